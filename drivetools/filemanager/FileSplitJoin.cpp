#include "drivetools/filemanager/FileSplitJoin.h"

#include "foundation/quib_files.h"
#include "platform/Locale.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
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
    QDir().mkpath(h);
  return folder + QLatin1Char('\\') + fileNameOf(stem);
}

// Copies n bytes between two open files at the given offsets: in the kernel where the file
// systems allow it (no trip through user memory, shared extents where supported), else by
// reading and writing. False when the source ends early or a write fails.
bool copyRange(int inFd, qint64 inOff, int outFd, qint64 outOff, qint64 n, std::vector<char>& buffer) {
  static std::atomic<bool> kernelCopy{true};  // dropped for good once the kernel has no such call
  bool tryKernel = kernelCopy.load(std::memory_order_relaxed);
  while (n > 0) {
    if (tryKernel) {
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
      if (errno == ENOSYS)
        kernelCopy.store(false, std::memory_order_relaxed);
      tryKernel = false;
    }
    const ssize_t got = ::pread(inFd, buffer.data(), size_t(qMin<qint64>(n, qint64(buffer.size()))), inOff);
    if (got < 0 && errno == EINTR)
      continue;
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

ReplacingFile::ReplacingFile(const QString& hostPath) : m_target(hostPath) {}

ReplacingFile::~ReplacingFile() { cancel(); }

bool ReplacingFile::open() {
  const QFileInfo target(m_target);
  if (target.isSymLink() && target.exists())
    m_target = target.canonicalFilePath();
  const QFileInfo place(m_target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    setFileName(place.absolutePath() + QStringLiteral("/.") + place.fileName() + QStringLiteral(".trv") +
                QString::number(::getpid()) + QLatin1Char('-') + QString::number(attempt) + QStringLiteral(".tmp"));
    if (QFile::open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (place.exists())
        setPermissions(QFile::permissions(m_target));
      return true;
    }
    if (QFile::exists(fileName()))
      continue;
    return false;
  }
  return false;
}

bool ReplacingFile::commit() {
  if (!isOpen())
    return false;
  const bool written = flush();
  close();
  if (written && ::rename(QFile::encodeName(fileName()).constData(), QFile::encodeName(m_target).constData()) == 0) {
    setFileName(QString());
    return true;
  }
  QFile::remove(fileName());
  setFileName(QString());
  return false;
}

void ReplacingFile::cancel() {
  if (fileName().isEmpty())
    return;
  close();
  QFile::remove(fileName());
  setFileName(QString());
}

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
  const QFileInfo srcInfo(srcHost);
  if (srcHost.isEmpty() || !srcInfo.isFile())
    return {FM_Result::FileMissing, {}, {}};
  const qint64 size = srcInfo.size();
  if (size <= 0)
    return {FM_Result::SizeZero, {}, {}};
  const QString stem = targetStem(source, targetFolder);
  if (!enoughSpace(stem, size))
    return {FM_Result::NotEnoughSpace, {}, {}};
  if (pieceSize <= 0 || pieceSize >= size)
    return {FM_Result::FileTooSmall, {}, {}};
  QFile in(srcHost);
  if (!in.open(QIODevice::ReadOnly))
    return {FM_Result::SourceError, {}, {}};

  for (int i = 0;; ++i) {
    const QString old = host(PieceName(stem, i));
    if (!QFileInfo::exists(old))
      break;
    quib_files::File_Recycle(PieceName(stem, i));
  }
  if (QFileInfo::exists(host(stem + QStringLiteral(".partX"))))
    quib_files::File_Recycle(stem + QStringLiteral(".partX"));

  QStringList names;
  std::vector<char> buffer(FM_Step);
  qint64 written = 0;
  bool stop = false;
  auto fail = [&](FM_Result r, const QString& detail) {
    for (const auto& p : out.pieces)
      QFile::remove(host(p));
    return FM_Outcome{r, detail, {}};
  };
  for (int index = 0; written < size && !stop; ++index) {
    const QString piece = PieceName(stem, index);
    QFile pf(host(piece));
    if (!pf.open(QIODevice::WriteOnly | QIODevice::Truncate))
      return fail(FM_Result::PieceError, piece);
    out.pieces.append(piece);
    qint64 inPiece = 0;
    while (true) {
      const qint64 step = qMin(qMin(CopyStep, size - written), pieceSize - inPiece);
      if (step <= 0)
        break;
      if (!copyRange(in.handle(), written, pf.handle(), inPiece, step, buffer))
        return fail(QFileInfo(srcHost).size() < size ? FM_Result::ReadError : FM_Result::WriteError,
                    QFileInfo(srcHost).size() < size ? source : piece);
      inPiece += step;
      written += step;
      if (progress && !progress(written)) {
        stop = true;
        break;
      }
    }
    if (!pf.flush()) {
      return fail(FM_Result::WriteError, piece);
    }
    pf.close();
    names.append(fileNameOf(piece));
  }
  QString text = QStringLiteral("[Parts]\r\n");
  for (const auto& n : names)
    text += n + QStringLiteral("\r\n");
  text += QStringLiteral("\r\n[Split]\r\nPartCount=") + QString::number(names.size()) + QStringLiteral("\r\nOrgSize=") +
          QString::number(size) + QStringLiteral("\r\n");
  QFile info(host(stem + QStringLiteral(".partX")));
  if (!info.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      info.write(infoBytes(text)) < 0)
    return fail(FM_Result::WriteError, stem + QStringLiteral(".partX"));
  info.close();
  out.result = stop ? FM_Result::Aborted : FM_Result::Ok;
  return out;
}

JoinInfo ReadJoinInfo(const QString& field) {
  JoinInfo info;
  const QString path = field.trimmed();
  const QString h = host(path);
  if (path.isEmpty() || h.isEmpty() || !QFileInfo(h).isFile())
    return info;
  const int at = path.toUpper().lastIndexOf(QStringLiteral(".PART"));
  if (at < 0)
    return info;
  info.isPiece = true;
  info.stem = path.left(at);
  const QString folder = folderOf(info.stem);
  QFile infoFile(host(info.stem + QStringLiteral(".partX")));
  if (infoFile.open(QIODevice::ReadOnly)) {
    info.hasInfo = true;
    const QStringList lines = infoText(infoFile.read(1 << 20)).split(QRegularExpression(QStringLiteral("\r?\n")));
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
        const QString piece = folder + QLatin1Char('\\') + line;
        if (outside || !QFileInfo(host(piece)).isFile())
          info.missing = piece;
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
  int i = 0;
  for (;; ++i) {
    const QFileInfo fi(host(PieceName(info.stem, i)));
    if (!fi.isFile())
      break;
    info.orgSize += fi.size();
  }
  info.count = i;
  // A piece beyond the gap means the gap is a missing piece, not the end.
  const QString stemName = fileNameOf(info.stem);
  const QRegularExpression re(QStringLiteral("^") + QRegularExpression::escape(stemName) +
                              QStringLiteral("\\.part([0-9A-Fa-f]{5})$"), QRegularExpression::CaseInsensitiveOption);
  const auto names = QDir(QFileInfo(host(info.stem)).absolutePath()).entryList(QDir::Files | QDir::Hidden);
  for (const auto& n : names) {
    const auto m = re.match(n);
    if (m.hasMatch() && m.captured(1).toInt(nullptr, 16) > i) {
      info.missing = PieceName(info.stem, i);
      break;
    }
  }
  return info;
}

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
  if (targetHost.isEmpty() || !out.open() || !out.resize(info.orgSize))
    return {FM_Result::TargetError, target, {}};
  auto fail = [&](FM_Result r, const QString& d) {
    out.cancel();
    return FM_Outcome{r, d, {}};
  };
  std::vector<char> buffer(FM_Step);
  qint64 written = 0;
  bool stop = false;
  for (int i = 0; !stop; ++i) {
    const QString piece = PieceName(stem, i);
    QFile in(host(piece));
    if (!QFileInfo(in.fileName()).isFile())
      break;
    if (!in.open(QIODevice::ReadOnly))
      return fail(FM_Result::ReadError, piece);
    const qint64 pieceSize = in.size();
    for (qint64 done = 0; done < pieceSize;) {
      const qint64 n = qMin(CopyStep, pieceSize - done);
      if (written + n > info.orgSize)
        return fail(FM_Result::SizeMismatch, target);
      if (!copyRange(in.handle(), done, out.handle(), written, n, buffer))
        return fail(in.size() < pieceSize ? FM_Result::ReadError : FM_Result::WriteError, in.size() < pieceSize ? piece : target);
      done += n;
      written += n;
      if (progress && !progress(written)) {
        stop = true;
        break;
      }
    }
  }
  if (stop)
    return fail(FM_Result::Aborted, {});
  if (written != info.orgSize)
    return fail(FM_Result::SizeMismatch, target);
  if (!out.commit())
    return {FM_Result::WriteError, target, {}};
  return {FM_Result::Ok, target, {}};
}

} // namespace drivetools
