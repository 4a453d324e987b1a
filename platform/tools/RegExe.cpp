/*
 * Dispatches on the first argument to an export or an import; both check their switches before
 * they touch the registry or a file. Export gathers the key's text in memory and writes the file
 * last; import reads and parses the file and applies the result last. The registry view is chosen
 * at the entry from the bitness of the caller, and a switch can replace it. Failures become a
 * console text with exit code 1.
 */
#include "platform/tools/RegExe.h"

#include "platform/AtomicFile.h"
#include "platform/MachineFiles.h"
#include "platform/RegFile.h"
#include "platform/WinPath.h"
#include "platform/WinTypes.h"

#include <QFile>
#include <fcntl.h>

namespace platform::tools {

namespace {

const QString kOk = QStringLiteral("The operation completed successfully.\r\n");
const QString kFileError =
    QStringLiteral("ERROR: Error opening the file. There may be a disk or file system error.\r\n");

RegExeResult done(int code, const QString& console) { return {code, console}; }

RegExeResult invalidSyntax(const QString& op) {
  return done(1, QStringLiteral("ERROR: Invalid syntax.\r\nType \"REG %1 /?\" for usage.\r\n")
                     .arg(op.toUpper()));
}

bool isSwitch(const QString& a) {
  return a.startsWith(QLatin1Char('/')) || a.startsWith(QLatin1Char('-'));
}

bool isHelp(const QString& a) {
  return a == QLatin1String("/?") || a.compare(QLatin1String("/h"), Qt::CaseInsensitive) == 0 ||
         a.compare(QLatin1String("-h"), Qt::CaseInsensitive) == 0;
}

// A file argument as a host path: absolute, or relative to the working folder.
QString hostFile(const QString& arg, const QString& workingFolder) {
  // A relative name needs a working folder; without one the result is empty. With "C:\Temp" and
  // "a.reg" the path is "C:\Temp\a.reg" before it is normalized and turned into a host path.
  QString windowsPath = arg;
  if (!WinPath::isAbsolute(arg)) {
    if (workingFolder.isEmpty())
      return {};
    QString base = workingFolder;
    if (!base.endsWith(QLatin1Char('\\')))
      base += QLatin1Char('\\');
    windowsPath = base + arg;
  }
  return WinPath::toHost(WinPath::normalize(windowsPath));
}

// Parses the trailing switches; false on anything unknown or repeated.
bool readSwitches(const QStringList& switches, bool allowY, bool* overwrite, win::REGSAM* view) {
  bool seenView = false;
  for (const QString& s : switches) {
    // *overwrite doubles as the mark for a /y already seen, so callers must pass it in as false.
    // Where /y is not allowed, it falls through to the last branch and is refused.
    if (allowY && s.compare(QLatin1String("/y"), Qt::CaseInsensitive) == 0) {
      if (*overwrite)
        return false;
      *overwrite = true;
    } else if (s.compare(QLatin1String("/reg:32"), Qt::CaseInsensitive) == 0 ||
               s.compare(QLatin1String("/reg:64"), Qt::CaseInsensitive) == 0) {
      // A second /reg is refused even when it names the same view.
      if (seenView)
        return false;
      seenView = true;
      *view = s.endsWith(QLatin1String("32")) ? win::KEY_WOW64_32KEY : win::KEY_WOW64_64KEY;
    } else {
      return false;
    }
  }
  return true;
}

RegExeResult runExport(const QStringList& args, const QString& workingFolder, win::REGSAM view) {
  const QString op = QStringLiteral("EXPORT");
  if (args.size() == 2 && isHelp(args.at(1)))
    return done(0, QStringLiteral("REG EXPORT KeyName FileName [/y] [/reg:32 | /reg:64]\r\n"));
  // The size is tested first so that at(2) exists. A file name that begins with "/" or "-" counts
  // as a switch and is refused.
  if (args.size() < 3 || isSwitch(args.at(1)) || isSwitch(args.at(2)))
    return invalidSyntax(op);
  bool overwrite = false;
  if (!readSwitches(args.mid(3), true, &overwrite, &view))
    return invalidSyntax(op);

  const QString keyArg = args.at(1);
  // "HKLM\Software\X" splits at 4 into the root "HKLM" and the subkey "Software\X". A bare "HKLM"
  // gives -1, so the whole argument is the root and the subkey is empty.
  const int slash = keyArg.indexOf(QLatin1Char('\\'));
  // A leading double backslash would name another computer; root 0 turns it into the invalid key
  // error.
  const win::HKEY root =
      keyArg.startsWith(QLatin1String("\\\\"))
          ? 0
          : RegFile::rootFromCommandLineName(slash < 0 ? keyArg : keyArg.left(slash));
  if (!root)
    return done(1, QStringLiteral("ERROR: Invalid key name.\r\nType \"REG EXPORT /?\" for usage.\r\n"));
  const QString subKey = slash < 0 ? QString() : keyArg.mid(slash + 1);

  QString body;
  // The export runs before the file is looked at, so a missing key leaves an existing file as it
  // was.
  const win::LONG rc = RegFile::exportKey(root, subKey, view, &body);
  if (rc == win::ERROR_FILE_NOT_FOUND)
    return done(1, QStringLiteral(
                       "ERROR: The system was unable to find the specified registry key or value.\r\n"));
  if (rc != win::ERROR_SUCCESS)
    return done(1, QStringLiteral("ERROR: Error accessing the registry.\r\n"));

  const QString host = hostFile(args.at(2), workingFolder);
  if (host.isEmpty())
    return done(1, kFileError);
  // O_PATH tests for the name without needing read permission on the file itself.
  if (MachineFiles::Fd(MachineFiles::openHost(host, O_PATH)).valid() && !overwrite) {
    // Nobody can answer the question here: the answer counts as No.
    return done(1, QStringLiteral("File %1 already exists. Overwrite (Yes/No)?\r\n"
                                  "The operation was cancelled by the user.\r\n")
                       .arg(args.at(2)));
  }
  // A read-only file is refused as by every write of the layer.
  if (!AtomicFile::replace(host, RegFile::headerBytes() + RegFile::toUtf16(body), true))
    return done(1, kFileError);
  return done(0, kOk);
}

RegExeResult runImport(const QStringList& args, const QString& workingFolder, win::REGSAM view) {
  const QString op = QStringLiteral("IMPORT");
  if (args.size() == 2 && isHelp(args.at(1)))
    return done(0, QStringLiteral("REG IMPORT FileName [/reg:32 | /reg:64]\r\n"));
  if (args.size() < 2 || isSwitch(args.at(1)))
    return invalidSyntax(op);
  // No switch sets this here: import does not allow /y, and readSwitches just needs the argument.
  bool overwrite = false;
  if (!readSwitches(args.mid(2), false, &overwrite, &view))
    return invalidSyntax(op);

  const QString host = hostFile(args.at(1), workingFolder);
  QByteArray bytes;
  if (!MachineFiles::readHostFile(host, MachineFiles::Cap::Hive, &bytes))
    return done(1, kFileError);

  // Parsing fills this list and is not given the view; the registry is written by apply, which is
  // reached only when parse has accepted the bytes.
  QList<RegFile::Operation> ops;
  QString why;
  if (!RegFile::parse(bytes, &ops, &why))
    return done(1, QStringLiteral("ERROR: The specified file is not a registry file. You can "
                                  "import only registry files.\r\n") +
                       why + QStringLiteral("\r\n"));
  if (RegFile::apply(ops, view, &why) != win::ERROR_SUCCESS)
    return done(1, QStringLiteral("ERROR: Error accessing the registry.\r\n") + why +
                       QStringLiteral("\r\n"));
  return done(0, kOk);
}

} // namespace

RegExeResult RegExe_Run(const QStringList& args, const QString& workingFolder,
                        bool started32Bit) {
  if (args.isEmpty())
    return done(1, QStringLiteral("ERROR: Invalid syntax.\r\nType \"REG /?\" for usage.\r\n"));
  const win::REGSAM view = started32Bit ? win::KEY_WOW64_32KEY : win::KEY_WOW64_64KEY;
  const QString op = args.at(0).toUpper();
  if (op == QLatin1String("EXPORT"))
    return runExport(args, workingFolder, view);
  if (op == QLatin1String("IMPORT"))
    return runImport(args, workingFolder, view);
  // Help for the tool as a whole; the two operations above answer a "/?" that follows their own
  // name.
  if (isHelp(args.at(0)))
    return done(0, QStringLiteral("REG Operation [Parameter List]\r\n"
                                  "  Operation  [ EXPORT | IMPORT ]\r\n"));
  return done(1, QStringLiteral("ERROR: Invalid syntax.\r\nType \"REG /?\" for usage.\r\n"));
}

} // namespace platform::tools
