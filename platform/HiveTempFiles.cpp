#include "platform/HiveTempFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <string_view>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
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
  const int folder = ::open(QFile::encodeName(hostFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0)
    return 0;
  const int listing = ::dup(folder);
  DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0)
      ::close(listing);
    ::close(folder);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    // Most names are no temporary file: the pattern (compiled on first use) is not asked.
    const std::string_view name(entry->d_name);
    if (!name.ends_with(".tmp") || name.find(".reg.trv") == std::string_view::npos)
      continue;
    const QRegularExpressionMatch match = pattern.match(QFile::decodeName(entry->d_name));
    if (!match.hasMatch() || processRuns(match.captured(1).toLongLong()))
      continue;
    // The entry itself, never what a link names.
    struct stat st {};
    if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (::unlinkat(folder, entry->d_name, 0) == 0)
      ++removed;
  }
  ::closedir(dir);
  ::close(folder);
  return removed;
}

} // namespace platform::HiveTempFiles
