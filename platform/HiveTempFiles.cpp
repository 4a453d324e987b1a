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

} // namespace

int removeAbandoned(const QString& hostFolder) {
  static const QRegularExpression pattern(QStringLiteral("^.+\\.reg\\.trv([0-9]{1,10})-[0-9]{1,10}\\.tmp$"));
  // The hives' folder is the prefix: opened as the machine's root, its entries seen as they are.
  const int folder = MachineFiles::prefixRoot(hostFolder);
  QList<MachineFiles::Entry> entries;
  if (folder < 0 || !MachineFiles::listFolder(folder, QByteArray(), &entries))
    return 0;
  int removed = 0;
  for (const MachineFiles::Entry& entry : std::as_const(entries)) {
    // Most names are no temporary file: the pattern (compiled on first use) is not asked.
    const std::string_view name(entry.name.constData(), std::size_t(entry.name.size()));
    if (!name.ends_with(".tmp") || name.find(".reg.trv") == std::string_view::npos)
      continue;
    const QRegularExpressionMatch match = pattern.match(QFile::decodeName(entry.name));
    if (!match.hasMatch() || processRuns(match.captured(1).toLongLong()))
      continue;
    // The entry itself, never what a link names, and only while it is the file looked at.
    if (!S_ISREG(entry.st.st_mode))
      continue;
    if (MachineFiles::removeIfSame(folder, entry.name, entry.st))
      ++removed;
  }
  return removed;
}

} // namespace platform::HiveTempFiles
