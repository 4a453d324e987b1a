#include "tweaks/privacy/nogui_HostsBlock.h"

#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_cmdline.h"
#include "platform/MachineFiles.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace HostsBlock {

namespace {

std::function<bool(const QString&)>& injector() {
  static std::function<bool(const QString&)> f;
  return f;
}

// How the file's text is stored: a byte-order mark, and 1- or 2-byte code units.
struct Form {
  int bom = 0;
  int unit = 1;
  bool bigEndian = false;
  bool utf8 = false;
};

Form detect(const QByteArray& b) {
  const auto at = [&](int i) { return uchar(b.at(i)); };
  if (b.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
    return {3, 1, false, true};
  if (b.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE)
    return {2, 2, false, false};
  if (b.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF)
    return {2, 2, true, false};
  return {};
}

struct Line {
  qsizetype start = 0;
  qsizetype end = 0;   // end of the text, before CR LF / LF
  qsizetype next = 0;  // after the line end
};

ushort unitAt(const QByteArray& b, const Form& f, qsizetype i) {
  if (f.unit == 1)
    return uchar(b.at(i));
  const ushort lo = uchar(b.at(f.bigEndian ? i + 1 : i));
  const ushort hi = uchar(b.at(f.bigEndian ? i : i + 1));
  return ushort(lo | (hi << 8));
}

// Lines split at LF (a CR before it belongs to the line end). A trailing byte that does not
// fill a UTF-16 unit stays with the last line.
QList<Line> splitLines(const QByteArray& b, const Form& f) {
  QList<Line> lines;
  const qsizetype size = b.size();
  qsizetype start = f.bom;
  if (f.unit == 1) {
    const char* data = b.constData();
    while (start < size) {
      const void* hit = std::memchr(data + start, '\n', size_t(size - start));
      if (!hit) {
        lines.append({start, size, size});
        break;
      }
      const qsizetype lf = static_cast<const char*>(hit) - data;
      const qsizetype end = (lf > start && data[lf - 1] == '\r') ? lf - 1 : lf;
      lines.append({start, end, lf + 1});
      start = lf + 1;
    }
    return lines;
  }
  qsizetype i = start;
  while (i + 1 < size) {
    if (unitAt(b, f, i) == '\n') {
      const qsizetype end = (i - 2 >= start && unitAt(b, f, i - 2) == '\r') ? i - 2 : i;
      lines.append({start, end, i + 2});
      start = i + 2;
    }
    i += 2;
  }
  if (start < size)
    lines.append({start, size, size});
  return lines;
}

QString lineText(const QByteArray& b, const Form& f, const Line& l) {
  const qsizetype n = l.end - l.start;
  if (f.unit == 1)
    return f.utf8 ? QString::fromUtf8(b.constData() + l.start, n) : QString::fromLatin1(b.constData() + l.start, n);
  QString s(n / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < n / 2; ++i)
    s[i] = QChar(unitAt(b, f, l.start + 2 * i));
  return s;
}

// Whole-line comparison, ignoring case; only lines of a length the marker can have are decoded.
bool isMarker(const QByteArray& b, const Form& f, const Line& l, const QString& upperMarker) {
  const qsizetype n = l.end - l.start;
  const qsizetype len = upperMarker.size();
  if (f.unit == 2 ? n != 2 * len : (f.utf8 ? (n < len || n > 3 * len) : n != len))
    return false;
  return lineText(b, f, l).toUpper() == upperMarker;
}

void appendAscii(QByteArray& out, const Form& f, const QString& text) {
  const QByteArray a = text.toLatin1() + "\r\n";
  if (f.unit == 1) {
    out += a;
    return;
  }
  for (char c : a) {
    if (f.bigEndian) {
      out += '\0';
      out += c;
    } else {
      out += c;
      out += '\0';
    }
  }
}

QString hostOf(const QString& windowsPath) { return platform::WinPath::toHost(windowsPath); }

bool readAll(const QString& hostPath, QByteArray* out, QString* error) {
  if (!platform::MachineFiles::readHostFile(hostPath, platform::MachineFiles::Cap::Text, out)) {
    if (error)
      *error = platform::MachineFiles::errorText(errno);
    return false;
  }
  return true;
}

// Path names the file as the user knows it (its Windows path).
bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
  const QString hostPath = hostOf(path);
  if (hostPath.isEmpty() || (injector() && injector()(hostPath))) {
    if (error)
      *error = QStringLiteral("Access denied: %1").arg(path);
    return false;
  }
  // A file of the machine only, never through a link that leads out of it; a read-only file
  // (its mode, the DOS attribute) is refused as Windows does.
  namespace MF = platform::MachineFiles;
  const MF::Place place = MF::placeOfWindows(path);
  if (!place.inPrefix() || !MF::replaceContent(place.root, place.relative, bytes, true)) {
    const bool out = !place.inPrefix() || errno == EXDEV;
    const win::DWORD attributes = out ? win::INVALID_FILE_ATTRIBUTES : win::GetFileAttributesW(path);
    if (error)
      *error = out ? path + QStringLiteral(": ") + MF::errorText(EXDEV)
               : (attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_READONLY))
                   ? QStringLiteral("The file is read-only: %1").arg(path)
                   : QStringLiteral("The file could not be replaced: %1").arg(path);
    return false;
  }
  return true;
}

} // namespace

QString BeginMarker() { return QStringLiteral("# added by Trevanto (begin)"); }
QString EndMarker() { return QStringLiteral("# added by Trevanto (end)"); }

const QStringList& HostNames() {
  // Telemetry and error-report collection only; nothing that updates, activation, the Store,
  // the time service or certificate checks reach.
  static const QStringList names = {
      QStringLiteral("vortex.data.microsoft.com"),
      QStringLiteral("vortex-win.data.microsoft.com"),
      QStringLiteral("vortex-sandbox.data.microsoft.com"),
      QStringLiteral("settings-win.data.microsoft.com"),
      QStringLiteral("settings-sandbox.data.microsoft.com"),
      QStringLiteral("telemetry.microsoft.com"),
      QStringLiteral("telecommand.telemetry.microsoft.com"),
      QStringLiteral("telecommand.telemetry.microsoft.com.nsatc.net"),
      QStringLiteral("sqm.telemetry.microsoft.com"),
      QStringLiteral("sqm.telemetry.microsoft.com.nsatc.net"),
      QStringLiteral("df.telemetry.microsoft.com"),
      QStringLiteral("reports.wes.df.telemetry.microsoft.com"),
      QStringLiteral("services.wes.df.telemetry.microsoft.com"),
      QStringLiteral("wes.df.telemetry.microsoft.com"),
      QStringLiteral("telemetry.urs.microsoft.com"),
      QStringLiteral("telemetry.appex.bing.net"),
      QStringLiteral("watson.telemetry.microsoft.com"),
      QStringLiteral("watson.telemetry.microsoft.com.nsatc.net"),
      QStringLiteral("watson.ppe.telemetry.microsoft.com"),
      QStringLiteral("watson.microsoft.com"),
      QStringLiteral("watson.live.com"),
      QStringLiteral("umwatsonc.events.data.microsoft.com"),
      QStringLiteral("kmwatsonc.events.data.microsoft.com"),
      QStringLiteral("oca.telemetry.microsoft.com"),
      QStringLiteral("oca.telemetry.microsoft.com.nsatc.net"),
      QStringLiteral("oca.microsoft.com"),
  };
  return names;
}

bool HasBeginMarker(const QByteArray& file) {
  const Form f = detect(file);
  const QString m = BeginMarker().toUpper();
  for (const Line& l : splitLines(file, f))
    if (isMarker(file, f, l, m))
      return true;
  return false;
}

QByteArray WithBlock(const QByteArray& file) {
  const Form f = detect(file);
  QByteArray out = file;
  // One CR LF: it ends a last line that has no end (the block then follows that line
  // directly), or else it is the empty line before the block. So the removal can tell the two
  // apart and give the file back byte for byte.
  appendAscii(out, f, QString());
  appendAscii(out, f, BeginMarker());
  for (const QString& host : HostNames())
    appendAscii(out, f, QStringLiteral("127.0.0.1 ") + host);
  appendAscii(out, f, EndMarker());
  return out;
}

bool WithoutBlock(const QByteArray& file, QByteArray* out) {
  const Form f = detect(file);
  const QList<Line> lines = splitLines(file, f);
  const QString begin = BeginMarker().toUpper();
  const QString end = EndMarker().toUpper();
  qsizetype b = -1, e = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (isMarker(file, f, lines[i], begin))
      b = i;
    else if (isMarker(file, f, lines[i], end))
      e = i;
  }
  if (b < 0 || e < b)
    return false;
  // What the block brought along goes with it: the empty line before it, or, when it ends the
  // file right after a line of text, that line's end.
  qsizetype from = lines[b].start;
  if (b > 0 && lines[b - 1].start == lines[b - 1].end)
    from = lines[b - 1].start;
  else if (b > 0 && lines[e].next >= file.size())
    from = lines[b - 1].end;
  *out = file.left(from) + file.mid(lines[e].next);
  return true;
}

QString Get_HostsFilePath() {
  QString folder = quib_REG::Reg_ReadString(
      win::HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"),
      QStringLiteral("DataBasePath"));
  if (folder.trimmed().isEmpty())
    folder = quib_apptools2::SystemFolder + QStringLiteral("\\drivers\\etc");
  QString path = folder + QStringLiteral("\\hosts");
  quib_cmdline::Env_ExpandInPlace(path);
  // A hosts file behind a link that leads out stays named, so its change is refused with why.
  struct stat st {};
  if (!platform::MachineFiles::statHost(hostOf(path), &st) ? errno != EXDEV : !S_ISREG(st.st_mode))
    return {};
  return path;
}

QString Get_HostsBackupPath() { return quib_apptools2::AppFolder + QStringLiteral("\\data\\hostsfile-backup"); }

bool HostsBlock_Exists() {
  const QString path = Get_HostsFilePath();
  QByteArray bytes;
  return !path.isEmpty() && readAll(hostOf(path), &bytes, nullptr) && HasBeginMarker(bytes);
}

bool BackupExists() {
  struct stat st {};
  return platform::MachineFiles::statHost(hostOf(Get_HostsBackupPath()), &st) && S_ISREG(st.st_mode);
}

Result Add(QString* error) {
  const QString path = Get_HostsFilePath();
  if (path.isEmpty())
    return Result::NoHostsFile;
  QByteArray bytes;
  if (!readAll(hostOf(path), &bytes, error))
    return Result::ReadFailed;
  const Form f = detect(bytes);
  if ((bytes.size() - f.bom) % f.unit != 0) {
    if (error)
      *error = QStringLiteral("The hosts file is no whole UTF-16 text.");
    return Result::ReadFailed;
  }
  // The copy is made once: later blocks keep the file from before the first.
  const QString copy = hostOf(Get_HostsBackupPath());
  const bool madeCopy = !BackupExists();
  if (madeCopy) {
    if (copy.isEmpty() || !platform::MachineFiles::makeHostFolders(copy.section(QLatin1Char('/'), 0, -2)) ||
        !writeFile(Get_HostsBackupPath(), bytes, error))
      return Result::CopyFailed;
  }
  if (!writeFile(path, WithBlock(bytes), error)) {
    if (madeCopy)
      platform::MachineFiles::removeHostEntry(copy);  // a failed add leaves things as they were
    return Result::WriteFailed;
  }
  return Result::Done;
}

Result Remove(QString* error) {
  const QString path = Get_HostsFilePath();
  if (path.isEmpty())
    return Result::NoHostsFile;
  QByteArray bytes;
  if (!readAll(hostOf(path), &bytes, error))
    return Result::ReadFailed;
  QByteArray out;
  if (!WithoutBlock(bytes, &out))
    return Result::NoBlock;
  return writeFile(path, out, error) ? Result::Done : Result::WriteFailed;
}

Result Restore(QString* error) {
  const QString path = Get_HostsFilePath();
  if (path.isEmpty())
    return Result::NoHostsFile;
  if (!BackupExists())
    return Result::NoBackup;
  const QString copy = hostOf(Get_HostsBackupPath());
  QByteArray bytes;
  if (!readAll(copy, &bytes, error))
    return Result::ReadFailed;
  if (!writeFile(path, bytes, error))
    return Result::WriteFailed;
  if (!(injector() && injector()(copy)))
    platform::MachineFiles::removeHostEntry(copy);
  return Result::Done;
}

void SetFaultInjector(std::function<bool(const QString&)> f) { injector() = std::move(f); }

} // namespace HostsBlock
