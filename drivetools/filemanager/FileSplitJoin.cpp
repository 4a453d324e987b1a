/*
 * Cuts a file into numbered pieces plus a text info file, and puts such pieces together again.
 * DO_SPLIT checks the source, clears away pieces of an earlier run, copies the bytes out piece by
 * piece and writes the info file last. ReadJoinInfo works back from one piece's path to the stem,
 * the expected size and the first missing piece; DO_JOIN takes that result and copies the pieces
 * in index order into a ReplacingFile, which is renamed into place at the end. Both copy through
 * CopyBytes and reach their files by name through a ToolFolder.
 */
#include "drivetools/filemanager/FileSplitJoin.h"

#include "foundation/quib_files.h"
#include "platform/HostChange.h"
#include "platform/HostFiles.h"
#include "platform/Locale.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace drivetools {

namespace {

QString host(const QString& windowsPath) { return platform::WinPath::toHost(windowsPath); }

QString fileNameOf(const QString& windowsPath) {
  return windowsPath.mid(windowsPath.lastIndexOf(QLatin1Char('\\')) + 1);
}

QString folderOf(const QString& windowsPath) {
  return windowsPath.left(windowsPath.lastIndexOf(QLatin1Char('\\')));
}

// Host folder of the file a Windows path names.
QString hostFolderOf(const QString& windowsPath) {
  return host(windowsPath.left(windowsPath.lastIndexOf(QLatin1Char('\\')) + 1));
}

QByteArray local(const QString& name) { return QFile::encodeName(name); }

namespace MF = platform::MachineFiles;
namespace HF = platform::HostFiles;

// A path without a drive letter and colon gives false, which the callers report as too little
// space. When the free space cannot be read, the drive passes if its root, such as "C:\", maps to
// a host path.
bool enoughSpace(const QString& windowsPath, qint64 needed) {
  if (windowsPath.size() < 2 || windowsPath.at(1) != QLatin1Char(':'))
    return false;
  qint64 freeBytes = 0, total = 0;
  if (!quib_files::Drive_GetFreeSpace(windowsPath.at(0), freeBytes, total))
    return host(windowsPath.left(3)).isEmpty() ? false : true;
  return freeBytes >= needed;
}

// Target folder field: trimmed, trailing "\" removed, created with parents.
QString targetStem(const QString& stem, const QString& targetFolder) {
  QString folder = targetFolder.trimmed();
  while (folder.endsWith(QLatin1Char('\\')))
    folder.chop(1);
  if (folder.isEmpty() || !folder.contains(QLatin1Char('\\')))
    return stem;
  const QString h = host(folder);
  if (!h.isEmpty())
    platform::HostChange::makeFolders(h, 0777);
  // With the stem "C:\a\film.avi" and the field "D:\out\", the result is "D:\out\film.avi": the
  // folder changes, the file name is kept.
  return folder + QLatin1Char('\\') + fileNameOf(stem);
}

std::atomic<CopyWay> g_copyWay{CopyWay::Kernel};
std::atomic<bool> g_kernelCopy{true};  // dropped for good once the kernel has no such call

// The plain twin: through a buffer, a megabyte at a time.
bool copyPlain(int inFd, qint64 inOff, int outFd, qint64 outOff, qint64 n) {
  // Allocated on a thread's first copy and kept for its later ones, so two threads copying at once
  // do not share it.
  thread_local std::vector<char> buffer(2 * FM_Step);
  while (n > 0) {
    const ssize_t got = ::pread(inFd, buffer.data(), size_t(qMin<qint64>(n, qint64(buffer.size()))), inOff);
    if (got < 0 && errno == EINTR)
      continue;
    // Zero means the source ended before n bytes were read; the caller asked for an exact count,
    // so that is a failure and not a short success.
    if (got <= 0)
      return false;
    for (ssize_t put = 0; put < got;) {
      const ssize_t w = ::pwrite(outFd, buffer.data() + put, size_t(got - put), outOff + put);
      if (w < 0 && errno == EINTR)
        continue;
      if (w <= 0)
        return false;
      put += w;
    }
    inOff += got;
    outOff += got;
    n -= got;
  }
  return true;
}

// Progress is reported this often; larger steps let the kernel copy more at once.
constexpr qint64 CopyStep = 16 * FM_Step;

// The info file is ANSI text; names the code page cannot spell make it UTF-8 with a byte order
// mark, so the pieces of such a file can still be found.
QByteArray infoBytes(const QString& text) {
  const QByteArray ansi = platform::Locale::unicodeToAnsi(text);
  if (platform::Locale::ansiToUnicode(ansi) == text)
    return ansi;
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString infoText(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF"))
    return QString::fromUtf8(bytes.mid(3));
  return platform::Locale::ansiToUnicode(bytes);
}

} // namespace

void SetCopyWay(CopyWay way) { g_copyWay.store(way, std::memory_order_relaxed); }

// In the kernel where the file systems allow it (no trip through user memory, shared extents
// where supported), else through the plain twin.
bool CopyBytes(int inFd, qint64 inOff, int outFd, qint64 outOff, qint64 n) {
  if (g_copyWay.load(std::memory_order_relaxed) == CopyWay::Plain || !g_kernelCopy.load(std::memory_order_relaxed))
    return copyPlain(inFd, inOff, outFd, outOff, n);
  while (n > 0) {
    // The call moves the offsets it is given, so it gets copies, made afresh each round; inOff and
    // outOff advance by the returned count alone.
    loff_t from = inOff, to = outOff;
    const ssize_t r = ::copy_file_range(inFd, &from, outFd, &to, size_t(n), 0);
    if (r > 0) {
      inOff += r;
      outOff += r;
      n -= r;
      continue;
    }
    if (r == 0)
      return false;
    if (errno == EINTR)
      continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
      return false;
    // The other three errors depend on this pair of files, so the next call may try the kernel
    // again; a missing system call is remembered for the whole process.
    if (errno == ENOSYS)
      g_kernelCopy.store(false, std::memory_order_relaxed);
    // The offsets already count what the kernel copied, so the plain copy carries on from there
    // and repeats nothing.
    return copyPlain(inFd, inOff, outFd, outOff, n);
  }
  return true;
}

qint64 ReadFull(int fd, char* data, qint64 n) {
  qint64 have = 0;
  while (have < n) {
    const ssize_t r = ::read(fd, data + have, size_t(n - have));
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0)
      return -1;
    if (r == 0)
      break;
    have += r;
  }
  return have;
}

bool WriteFull(int fd, const char* data, qint64 n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, size_t(n));
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return false;
    data += w;
    n -= w;
  }
  return true;
}

// fd is opened once and serves as the starting point for the look-ups by name. names is a cache
// filled on the first listing; the methods that create, remove or rename entries reset listed so
// that the next look-up reads the folder again.
struct ToolFolder::Impl {
  MF::Fd fd;
  mutable bool listed = false;
  mutable QStringList names;  // sorted, for the look-up by case
};

ToolFolder::ToolFolder(const QString& hostFolder) : d(std::make_unique<Impl>()) {
  if (!hostFolder.isEmpty())
    d->fd.reset(HF::open(hostFolder, O_PATH | O_DIRECTORY));
}
ToolFolder::ToolFolder(ToolFolder&&) noexcept = default;
ToolFolder::~ToolFolder() = default;

bool ToolFolder::valid() const { return d->fd.valid(); }
int ToolFolder::handle() const { return d->fd.get(); }

QStringList ToolFolder::names() const {
  if (!d->listed) {
    d->listed = true;
    d->names.clear();
    QList<MF::Entry> entries;
    if (valid() && MF::listFolder(handle(), QByteArray(), &entries))
      for (const auto& e : entries)
        d->names << QFile::decodeName(e.name);
    d->names.sort();
  }
  return d->names;
}

bool ToolFolder::exists(const QString& name) const {
  struct stat st;
  return valid() && !name.isEmpty() && MF::statEntry(handle(), local(name), &st, false);
}

// The exact name is tested with a single stat; the folder is listed only when that fails. Since
// the list is sorted, two names that differ from the request in case alone are settled the same
// way each time: for "a.part0000a", "A.part0000A" comes before "a.part0000A".
QString ToolFolder::resolve(const QString& name) const {
  if (exists(name))
    return name;
  for (const QString& n : names())
    if (n.compare(name, Qt::CaseInsensitive) == 0)
      return n;
  return name;
}

bool ToolFolder::isFile(const QString& name, qint64* size) const {
  struct stat st;
  if (!valid() || name.isEmpty() || !MF::statEntry(handle(), local(name), &st, false) || !S_ISREG(st.st_mode))
    return false;
  if (size)
    *size = st.st_size;
  return true;
}

namespace {
// Keeps a descriptor only when it is a regular file; the pipe's non-blocking open is undone.
int regularOnly(int fd, struct stat* st) {
  struct stat own;
  struct stat* s = st ? st : &own;
  if (fd < 0)
    return -1;
  // The check is made on the open descriptor, so it concerns the very file that will be read or
  // written, whatever happens to the name meanwhile.
  if (::fstat(fd, s) != 0 || !S_ISREG(s->st_mode)) {
    ::close(fd);
    // Set after close(), which may change errno itself.
    errno = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}
} // namespace

int ToolFolder::openFile(const QString& name, struct stat* st) const {
  if (!valid() || name.isEmpty())
    return errno = ENOENT, -1;
  // O_NONBLOCK keeps the open from waiting on a pipe without a partner; regularOnly then turns the
  // pipe away.
  return regularOnly(MF::openBeneath(handle(), local(name), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY), st);
}

int ToolFolder::createFile(const QString& name, mode_t mode) const {
  if (!valid() || name.isEmpty())
    return errno = ENOENT, -1;
  d->listed = false;
  return regularOnly(
      MF::openBeneath(handle(), local(name), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode),
      nullptr);
}

int ToolFolder::createNew(const QString& name, mode_t mode) const {
  if (!valid() || name.isEmpty())
    return errno = ENOENT, -1;
  d->listed = false;
  // O_EXCL makes the open fail with EEXIST when the name is taken, which ReplacingFile::open
  // relies on to try its next name. A file opened this way is new and regular, so regularOnly is
  // not needed.
  return MF::openBeneath(handle(), local(name), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

bool ToolFolder::remove(const QString& name) const {
  d->listed = false;
  return valid() && MF::removeEntry(handle(), local(name));
}

bool ToolFolder::rename(const QString& from, const QString& to) const {
  d->listed = false;
  return valid() && MF::renameEntry(handle(), local(from), local(to), true);
}

ReplacingFile::ReplacingFile(const QString& hostPath) : m_target(hostPath) {}

ReplacingFile::~ReplacingFile() { cancel(); }

bool ReplacingFile::open() {
  cancel();
  // A link in the target's name is the user's: its file is the one replaced.
  struct stat st;
  if (HF::status(m_target, &st, false) && S_ISLNK(st.st_mode)) {
    // The proc entry of an open descriptor names the file at the end of the whole chain of links.
    // Without a usable absolute path from it, m_target stays as it was.
    MF::Fd real(HF::open(m_target, O_PATH));
    const QString through = real.valid() ? HF::linkTarget(QStringLiteral("/proc/self/fd/") + QString::number(real.get())) : QString();
    if (through.startsWith(QLatin1Char('/')))
      m_target = through;
  }
  const qsizetype cut = m_target.lastIndexOf(QLatin1Char('/'));
  if (cut < 0)
    return false;
  // For a file directly under the root, left(0) would be empty and ToolFolder would count it as no
  // folder, hence the "/".
  m_folder = std::make_unique<ToolFolder>(cut == 0 ? QStringLiteral("/") : m_target.left(cut));
  m_name = m_target.mid(cut + 1);
  if (!m_folder->valid() || m_name.isEmpty())
    return false;
  const bool replacing = MF::statEntry(m_folder->handle(), local(m_name), &st, false) && S_ISREG(st.st_mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For film.avi in process 4711 the first name tried is ".film.avi.trv4711-0.tmp". Sharing the
    // target's folder keeps both names on one file system, without which the closing rename could
    // not work.
    const QString temp = QStringLiteral(".") + m_name + QStringLiteral(".trv") + QString::number(::getpid()) +
                         QLatin1Char('-') + QString::number(attempt) + QStringLiteral(".tmp");
    m_fd = m_folder->createNew(temp);
    if (m_fd >= 0) {
      m_temp = temp;
      // fchmod sets the old mode exactly, because the mode given at creation is cut down by the
      // umask.
      if (replacing)
        ::fchmod(m_fd, st.st_mode & 07777);
      return true;
    }
    if (errno != EEXIST)
      return false;
  }
  return false;
}

bool ReplacingFile::commit() {
  if (m_fd < 0)
    return false;
  // close() can report a write error that came late, so its result decides whether the new file is
  // put in place. m_fd is cleared either way, which keeps cancel() from closing the number a
  // second time.
  const bool closed = ::close(m_fd) == 0;
  m_fd = -1;
  if (closed && m_folder->rename(m_temp, m_name)) {
    m_temp.clear();
    return true;
  }
  cancel();
  return false;
}

// Can be called repeatedly, also before open(): each step looks at whether there is something to
// undo and then resets it. m_folder is touched only when m_temp is set, and open() sets m_temp
// after m_folder.
void ReplacingFile::cancel() {
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
  if (!m_temp.isEmpty())
    m_folder->remove(m_temp);
  m_temp.clear();
}

// Index 10 gives ".part0000A" and 26 gives ".part0001A"; toUpper applies to the digits alone, so
// ".part" stays in lower case.
QString PieceName(const QString& stem, int index) {
  return stem + QStringLiteral(".part") + QStringLiteral("%1").arg(index, 5, 16, QLatin1Char('0')).toUpper();
}

qint64 SplitSizeUser(double kb) { return qint64(std::llround(kb)) * 1024; }

FM_Outcome DO_SPLIT(const QString& sourceField, const QString& targetFolder, qint64 pieceSize,
                    const FM_Progress& progress) {
  FM_Outcome out;
  const QString source = sourceField.trimmed();
  if (source.isEmpty() || !source.contains(QLatin1Char('\\')))
    return {FM_Result::NoFile, {}, {}};
  const QString srcHost = host(source);
  struct stat srcStat;
  if (srcHost.isEmpty() || !HF::status(srcHost, &srcStat) || !S_ISREG(srcStat.st_mode))
    return {FM_Result::FileMissing, {}, {}};
  // Fixed here for the whole run: a source that grows later is split up to this size, and one cut
  // short before its bytes are copied ends in ReadError.
  const qint64 size = srcStat.st_size;
  if (size <= 0)
    return {FM_Result::SizeZero, {}, {}};
  const QString stem = targetStem(source, targetFolder);
  if (!enoughSpace(stem, size))
    return {FM_Result::NotEnoughSpace, {}, {}};
  if (pieceSize <= 0 || pieceSize >= size)
    return {FM_Result::FileTooSmall, {}, {}};
  MF::Fd in(HF::open(srcHost, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!in.valid() || ::fstat(in.get(), &srcStat) != 0 || !S_ISREG(srcStat.st_mode))
    return {FM_Result::SourceError, {}, {}};

  // The loop clears old pieces up to the first free index. If five were left from an earlier split
  // and this one makes three, a join would go on into the old part00003 and part00004 and end in
  // SizeMismatch.
  for (int i = 0;; ++i) {
    if (!HF::exists(host(PieceName(stem, i))))
      break;
    quib_files::File_Recycle(PieceName(stem, i));
  }
  if (HF::exists(host(stem + QStringLiteral(".partX"))))
    quib_files::File_Recycle(stem + QStringLiteral(".partX"));

  // Pieces and the info file are made in the chosen folder by their own names.
  const ToolFolder folder(hostFolderOf(stem));
  const QString stemName = fileNameOf(stem);
  QStringList names;
  qint64 written = 0;
  bool stop = false;
  // A piece enters out.pieces once its file is created, so this also removes the one being written
  // at the time of the error.
  auto fail = [&](FM_Result r, const QString& detail) {
    for (const auto& p : out.pieces)
      folder.remove(fileNameOf(p));
    return FM_Outcome{r, detail, {}};
  };
  // CopyBytes returns false for both read and write errors; a source now shorter than size is what
  // tells a read error apart.
  auto sourceShrank = [&] {
    struct stat now;
    return ::fstat(in.get(), &now) != 0 || now.st_size < size;
  };
  for (int index = 0; written < size && !stop; ++index) {
    const QString piece = PieceName(stem, index);
    MF::Fd pf(folder.createFile(PieceName(stemName, index)));
    if (!pf.valid())
      return fail(FM_Result::PieceError, piece);
    out.pieces.append(piece);
    qint64 inPiece = 0;
    while (true) {
      // Whichever is least: the copy step, the rest of the file or the rest of the piece. With
      // 3000000 bytes and pieces of 1433600, the steps are 1433600, 1433600 and 132800; zero ends
      // the piece.
      const qint64 step = qMin(qMin(CopyStep, size - written), pieceSize - inPiece);
      if (step <= 0)
        break;
      if (!CopyBytes(in.get(), written, pf.get(), inPiece, step))
        return sourceShrank() ? fail(FM_Result::ReadError, source) : fail(FM_Result::WriteError, piece);
      inPiece += step;
      written += step;
      if (progress && !progress(written)) {
        stop = true;
        break;
      }
    }
    if (::close(pf.release()) != 0)
      return fail(FM_Result::WriteError, piece);
    names.append(fileNameOf(piece));
  }
  QString text = QStringLiteral("[Parts]\r\n");
  for (const auto& n : names)
    text += n + QStringLiteral("\r\n");
  text += QStringLiteral("\r\n[Split]\r\nPartCount=") + QString::number(names.size()) + QStringLiteral("\r\nOrgSize=") +
          QString::number(size) + QStringLiteral("\r\n");
  const QByteArray infoData = infoBytes(text);
  MF::Fd info(folder.createFile(stemName + QStringLiteral(".partX")));
  if (!info.valid() || !WriteFull(info.get(), infoData.constData(), infoData.size()) || ::close(info.release()) != 0)
    return fail(FM_Result::WriteError, stem + QStringLiteral(".partX"));
  // A stop keeps the finished pieces, the cut-off one and the info file. OrgSize still holds the
  // full size, so joining a set cut short this way ends in SizeMismatch.
  out.result = stop ? FM_Result::Aborted : FM_Result::Ok;
  return out;
}

JoinInfo ReadJoinInfo(const QString& field) {
  JoinInfo info;
  const QString path = field.trimmed();
  const QString h = host(path);
  if (path.isEmpty() || h.isEmpty() || !HF::isFile(h))
    return info;
  // ".PART" fits both ".part00003" and ".partX", and the last occurrence counts.
  // "C:\a\film.avi.part00003" gives the stem "C:\a\film.avi".
  const int at = path.toUpper().lastIndexOf(QStringLiteral(".PART"));
  if (at < 0)
    return info;
  info.isPiece = true;
  info.stem = path.left(at);
  const QString folder = folderOf(info.stem);
  const QString stemName = fileNameOf(info.stem);
  const ToolFolder pieces(hostFolderOf(info.stem));
  MF::Fd infoFile(pieces.openFile(pieces.resolve(stemName + QStringLiteral(".partX"))));
  if (infoFile.valid()) {
    info.hasInfo = true;
    // At most 1 MiB is read; a read error counts as zero bytes, which leaves hasInfo true but
    // count and orgSize at 0.
    QByteArray bytes(1 << 20, Qt::Uninitialized);
    bytes.truncate(qMax<qint64>(0, ReadFull(infoFile.get(), bytes.data(), bytes.size())));
    const QStringList lines = infoText(bytes).split(QRegularExpression(QStringLiteral("\r?\n")));
    QString section;
    for (const QString& raw : lines) {
      const QString line = raw.trimmed();
      if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
        section = line.mid(1, line.size() - 2).toLower();
        continue;
      }
      if (section == QStringLiteral("parts") && !line.isEmpty() && info.missing.isEmpty()) {
        // A name that would leave the folder counts as missing.
        const bool outside = line.contains(QLatin1Char('\\')) || line.contains(QLatin1Char('/')) ||
                             line == QStringLiteral("..") || line == QStringLiteral(".") || line.contains(QLatin1Char(':'));
        if (outside || !pieces.isFile(pieces.resolve(line)))
          info.missing = folder + QLatin1Char('\\') + line;
      } else if (section == QStringLiteral("split")) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
          continue;
        const QString key = line.left(eq).trimmed().toLower();
        bool ok = false;
        const qint64 v = line.mid(eq + 1).trimmed().toLongLong(&ok);
        if (key == QStringLiteral("partcount"))
          info.count = ok && v >= 0 && v <= 0xFFFFF ? int(v) : 0;
        else if (key == QStringLiteral("orgsize"))
          info.orgSize = ok && v >= 0 ? v : 0;
      }
    }
    return info;
  }
  // Without an info file the set is found by counting up from 0, and orgSize becomes the sum of
  // the pieces' sizes.
  int i = 0;
  for (;; ++i) {
    const QString name = pieces.resolve(PieceName(stemName, i));
    qint64 size = 0;
    if (!pieces.isFile(name, &size)) {
      // A piece's name held by a link or anything but a file is a piece missing, not the end.
      if (pieces.exists(name))
        info.missing = PieceName(info.stem, i);
      break;
    }
    info.orgSize += size;
  }
  info.count = i;
  if (!info.missing.isEmpty())
    return info;
  // A piece beyond the gap means the gap is a missing piece, not the end.
  const QRegularExpression re(QStringLiteral("^") + QRegularExpression::escape(stemName) +
                              QStringLiteral("\\.part([0-9A-Fa-f]{5})$"), QRegularExpression::CaseInsensitiveOption);
  for (const auto& n : pieces.names()) {
    const auto m = re.match(n);
    // With pieces 0, 1 and 3 the count stops at i = 2; finding 3 shows that 2 is missing rather
    // than that the set ends there.
    if (m.hasMatch() && m.captured(1).toInt(nullptr, 16) > i) {
      info.missing = PieceName(info.stem, i);
      break;
    }
  }
  return info;
}

// Not a pure look-up: targetStem also creates the target folder when one is given.
QString JoinTarget(const JoinInfo& info, const QString& targetFolder) {
  return targetStem(info.stem.trimmed(), targetFolder);
}

FM_Outcome DO_JOIN(const JoinInfo& info, const QString& targetFolder, const FM_Progress& progress) {
  const QString stem = info.stem.trimmed();
  if (stem.isEmpty() || !stem.contains(QLatin1Char('\\')))
    return {FM_Result::NoFile, {}, {}};
  const QString target = JoinTarget(info, targetFolder);
  if (!enoughSpace(target, info.orgSize))
    return {FM_Result::NotEnoughSpace, {}, {}};
  if (!info.missing.isEmpty())
    return {FM_Result::MissingPiece, info.missing, {}};
  const QString targetHost = host(target);
  // The joined file takes the target's place only when whole: a short or missing piece, an
  // error or a stop leave a file of that name as it was.
  ReplacingFile out(targetHost);
  if (targetHost.isEmpty() || !out.open())
    return {FM_Result::TargetError, target, {}};
  auto fail = [&](FM_Result r, const QString& d) {
    out.cancel();
    return FM_Outcome{r, d, {}};
  };
  const ToolFolder pieces(hostFolderOf(stem));
  const QString stemName = fileNameOf(stem);
  qint64 written = 0;
  bool stop = false;
  // Pieces are found by index, not from the info file's list; the first index with no entry of any
  // kind ends the set.
  for (int i = 0; !stop; ++i) {
    const QString piece = PieceName(stem, i);
    const QString name = pieces.resolve(PieceName(stemName, i));
    if (!pieces.exists(name))
      break;
    struct stat st;
    MF::Fd in(pieces.openFile(name, &st));
    if (!in.valid())
      return fail(FM_Result::ReadError, piece);
    const qint64 pieceSize = st.st_size;
    for (qint64 done = 0; done < pieceSize;) {
      const qint64 n = qMin(CopyStep, pieceSize - done);
      // Checked before the copy, so the output does not grow past the recorded size even when
      // surplus pieces lie in the folder.
      if (written + n > info.orgSize)
        return fail(FM_Result::SizeMismatch, target);
      if (!CopyBytes(in.get(), done, out.handle(), written, n)) {
        const bool shrank = ::fstat(in.get(), &st) != 0 || st.st_size < pieceSize;
        return shrank ? fail(FM_Result::ReadError, piece) : fail(FM_Result::WriteError, target);
      }
      done += n;
      written += n;
      if (progress && !progress(written)) {
        stop = true;
        break;
      }
    }
  }
  // Must come before the size check, or a stopped join would be reported as SizeMismatch.
  if (stop)
    return fail(FM_Result::Aborted, {});
  if (written != info.orgSize)
    return fail(FM_Result::SizeMismatch, target);
  // commit() has already cleaned up when it fails, so fail() is not needed.
  if (!out.commit())
    return {FM_Result::WriteError, target, {}};
  return {FM_Result::Ok, target, {}};
}

} // namespace drivetools
