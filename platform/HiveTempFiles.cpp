#include "platform/HiveTempFiles.h"

#include "platform/MachineFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <string_view>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::HiveTempFiles {

QByteArray nameFor(const QByteArray& target) {
  static std::atomic<unsigned> counter{0};
  return target + ".trv" + QByteArray::number(qint64(::getpid())) + "-" +
         QByteArray::number(counter.fetch_add(1)) + ".tmp";
}

namespace {

bool processRuns(qint64 pid) {
  if (pid <= 0 || pid != qint64(pid_t(pid)))
    return true;  // no pid of ours: keep the file
  if (pid == qint64(::getpid()))
    return true;
  // EPERM: it runs under another user.
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// A hive temp's or a place-holder's process, from its name; false for any other name.
bool ownerOf(const QByteArray& name, qint64* pid) {
  static const QRegularExpression pattern(QStringLiteral("^.+\\.reg\\.trv([0-9]{1,10})-[0-9]{1,10}\\.tmp$"));
  // Most names are neither: the pattern (compiled on first use) is not asked.
  const std::string_view view(name.constData(), std::size_t(name.size()));
  if (view.ends_with(".tmp") && view.find(".reg.trv") != std::string_view::npos) {
    const QRegularExpressionMatch match = pattern.match(QFile::decodeName(name));
    if (!match.hasMatch())
      return false;
    *pid = match.captured(1).toLongLong();
    return true;
  }
  return view.find(".trv-place") != std::string_view::npos && MachineFiles::placeHolderPid(name, pid);
}

// The entry itself, never what a link names, and only while it is the file looked at.
bool removeIfAbandoned(int folder, const MachineFiles::Entry& entry) {
  qint64 pid = 0;
  return ownerOf(entry.name, &pid) && !processRuns(pid) && S_ISREG(entry.st.st_mode) &&
         MachineFiles::removeIfSame(folder, entry.name, entry.st);
}

} // namespace

int removeAbandoned(const QString& hostFolder) {
  // The hives' folder is the prefix: opened as the machine's root, its entries seen as they are.
  const int folder = MachineFiles::prefixRoot(hostFolder);
  QList<MachineFiles::Entry> entries;
  if (folder < 0 || !MachineFiles::listFolder(folder, QByteArray(), &entries))
    return 0;
  int removed = 0;
  for (const MachineFiles::Entry& entry : std::as_const(entries))
    removed += removeIfAbandoned(folder, entry) ? 1 : 0;
  return removed;
}

int removeAbandonedPlaceHolders(int dir, const QByteArray& name) {
  QList<MachineFiles::Entry> entries;
  if (dir < 0 || !MachineFiles::listOpenFolder(dir, &entries))
    return 0;
  const QByteArray own = MachineFiles::placeHolderName(name, 0).chopped(1);  // without its pid
  int removed = 0;
  for (const MachineFiles::Entry& entry : std::as_const(entries)) {
    qint64 pid = 0;
    if (entry.name.startsWith(own) && MachineFiles::placeHolderPid(entry.name, &pid) &&
        entry.name.size() > own.size() && removeIfAbandoned(dir, entry))
      ++removed;
  }
  return removed;
}

} // namespace platform::HiveTempFiles
