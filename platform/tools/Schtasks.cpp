/*
 * Deletes, creates and prints scheduled tasks by working on one XML file per task, and hands back
 * an exit code with console text. Schtasks_Run picks the operation from the first argument; the
 * operation parses the rest, gets a Windows path from Schtasks_TaskFile and only then touches the
 * disk. Redirection must be off before that path is turned into a host path, so each operation
 * holds a NativeTaskStore from there to its return. A new definition passes decodeTaskText and
 * acceptTaskXml before it is stored. No state is kept between calls.
 */
#include "platform/tools/Schtasks.h"

#include "platform/AtomicFile.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"

#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform::tools {

namespace {

const QString kTasksFolder = QStringLiteral("C:\\Windows\\System32\\Tasks");
const QString kCrLf = QStringLiteral("\r\n");

SchtasksResult fail(const QString& text) {
  return {1, QStringLiteral("ERROR: ") + text + kCrLf};
}

// For command lines that cannot be understood; fail is for readable requests that cannot be
// carried out. Both give exit code 1.
SchtasksResult invalidSchtasksSyntax(const QString& text) {
  return {1, QStringLiteral("ERROR: ") + text + kCrLf +
                 QStringLiteral("Type \"SCHTASKS /?\" for usage.") + kCrLf};
}

// The task store belongs to the scheduler service, which sees the real System32 whatever
// copy of the tool was started: file redirection is off while this lives.
struct NativeTaskStore {
  // The call switches redirection off and hands back the earlier setting, which the destructor
  // restores, so a guard taken while it was already off leaves it off.
  NativeTaskStore() : previous(WinPath::setFsRedirection(false)) {}
  ~NativeTaskStore() { WinPath::setFsRedirection(previous); }
  NativeTaskStore(const NativeTaskStore&) = delete;
  NativeTaskStore& operator=(const NativeTaskStore&) = delete;
  const bool previous;
};

SchtasksResult invalidTaskName(const QString& taskName) {
  return fail(QStringLiteral("The specified task name \"%1\" is invalid.").arg(taskName));
}

// The whole rest of the argument must match: /tn and -TN both match "TN", /TNX does not.
bool isSwitch(const QString& arg, const char* name) {
  if (arg.size() < 2 || (arg.at(0) != QLatin1Char('/') && arg.at(0) != QLatin1Char('-')))
    return false;
  return arg.mid(1).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

SchtasksResult runDelete(const QStringList& args) {
  QString taskName;
  bool haveName = false;
  bool force = false;
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (isSwitch(a, "TN")) {
      if (i + 1 >= args.size())
        return invalidSchtasksSyntax(QStringLiteral("Missing a value for option '/TN'."));
      // Taken as it stands even when it begins with a slash, because /Folder/Name is a valid name.
      // A repeated /TN replaces the earlier one.
      taskName = args.at(++i);
      haveName = true;
    } else if (isSwitch(a, "F")) {
      force = true;
    } else {
      return invalidSchtasksSyntax(QStringLiteral("Invalid argument/option - '%1'.").arg(a));
    }
  }
  if (!haveName)
    return invalidSchtasksSyntax(QStringLiteral("Invalid syntax. Mandatory option '/TN' is missing."));

  const QString file = Schtasks_TaskFile(taskName);
  if (file.isEmpty())
    return invalidTaskName(taskName);
  const NativeTaskStore nativeStore;
  const QString host = WinPath::toHost(file);
  struct stat st {};
  // Checked before /F, so a missing task is reported as an error and not as an unanswered
  // question. A directory is a task folder, not a task, and is refused too.
  if (!MachineFiles::statHost(host, &st, true) || S_ISDIR(st.st_mode))
    return fail(QStringLiteral("The system cannot find the file specified."));
  if (!force) {
    // No one answers the confirmation on a hidden console: the task stays.
    return {1, QStringLiteral("WARNING: Are you sure you want to remove the task \"%1\" (Y/N)? ")
                       .arg(taskName) + kCrLf};
  }
  // The entry itself, never what a link in its place names.
  const qsizetype slash = host.lastIndexOf(u'/');
  // The path is split at its last slash: for Tasks/Folder/Name the folder Tasks/Folder is opened,
  // and the entry Name is removed relative to that descriptor.
  MachineFiles::Fd folder(MachineFiles::openHost(host.left(slash), O_RDONLY | O_DIRECTORY));
  if (!folder.valid() || !MachineFiles::removeAt(folder.get(), QFile::encodeName(host.mid(slash + 1)).constData()))
    return fail(QStringLiteral("Access is denied."));
  return {0, QStringLiteral("SUCCESS: The scheduled task \"%1\" was successfully deleted.")
                     .arg(taskName) + kCrLf};
}

// --- /CREATE /XML and /QUERY /XML ---------------------------------------------------------

// Text of a task file: UTF-16 or UTF-8 by its byte-order mark, else UTF-8.
QString decodeTaskText(const QByteArray& bytes) {
  auto decoder = QStringDecoder::encodingForData(bytes);
  QStringDecoder decode(decoder.value_or(QStringDecoder::Utf8));
  QString text = decode(bytes);
  // The decoder normally consumes the mark itself. One still left must go, since runCreate puts
  // its own in front of the stored text.
  if (text.startsWith(QChar(0xFEFF)))
    text.remove(0, 1);
  return text;
}

// What the scheduler checks before it registers a definition: well-formed XML, a Task root,
// at least one Exec action with a command, and start boundaries it can read.
bool acceptTaskXml(const QString& text, QString* why) {
  QXmlStreamReader xml(text);
  bool sawRoot = false;
  bool sawCommand = false;
  // Names of the elements open at the current position, so an empty path at a start element means
  // the root.
  QStringList path;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (path.isEmpty()) {
        if (xml.name() != QLatin1String("Task")) {
          *why = QStringLiteral("The task XML is missing a required element or attribute.");
          return false;
        }
        sawRoot = true;
      }
      path.append(xml.name().toString());
      const QString name = path.last();
      if (name == QLatin1String("Command") || name == QLatin1String("StartBoundary")) {
        // readElementText also consumes the end tag, so the end-element branch does not see it and
        // the name is taken off path here. A child element inside a Command raises a reader error,
        // which ends the loop as malformed XML.
        const QString value = xml.readElementText().trimmed();
        path.removeLast();
        if (name == QLatin1String("Command")) {
          sawCommand = !value.isEmpty() || sawCommand;
        } else {
          QString plain = value;
          // A fraction is cut off for the test only: T08:30:00.1234567 is checked as T08:30:00,
          // while the stored text keeps it.
          const qsizetype dot = plain.indexOf(QLatin1Char('.'));
          if (dot > 0)
            plain.truncate(dot);
          if (!QDateTime::fromString(plain, Qt::ISODate).isValid()) {
            *why = QStringLiteral("The task XML contains a value which is incorrectly formatted or out of range.");
            return false;
          }
        }
      }
    } else if (xml.isEndElement()) {
      if (!path.isEmpty())
        path.removeLast();
    }
  }
  // A reader error also makes atEnd true, so broken input leaves the loop like complete input and
  // is told apart here.
  if (xml.hasError() || !sawRoot) {
    *why = QStringLiteral("The task XML is malformed.");
    return false;
  }
  if (!sawCommand) {
    *why = QStringLiteral("The task XML is missing a required element or attribute.");
    return false;
  }
  return true;
}

// Arguments, name, source file and XML are all checked before the store is changed, so a refused
// call leaves an existing task as it was.
SchtasksResult runCreate(const QStringList& args) {
  QString taskName;
  QString xmlFile;
  bool haveName = false;
  bool haveXml = false;
  bool force = false;
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (isSwitch(a, "TN") || isSwitch(a, "XML")) {
      if (i + 1 >= args.size())
        return invalidSchtasksSyntax(QStringLiteral("Missing a value for option '%1'.").arg(a));
      (isSwitch(a, "TN") ? taskName : xmlFile) = args.at(++i);
      (isSwitch(a, "TN") ? haveName : haveXml) = true;
    } else if (isSwitch(a, "F")) {
      force = true;
    } else {
      return invalidSchtasksSyntax(QStringLiteral("Invalid argument/option - '%1'.").arg(a));
    }
  }
  if (!haveName)
    return invalidSchtasksSyntax(QStringLiteral("Invalid syntax. Mandatory option '/TN' is missing."));
  if (!haveXml)
    return invalidSchtasksSyntax(QStringLiteral("Invalid syntax. Mandatory option '/SC' is missing."));
  const QString file = Schtasks_TaskFile(taskName);
  if (file.isEmpty())
    return invalidTaskName(taskName);

  QByteArray sourceBytes;
  // Read before the NativeTaskStore below exists, so the caller's path is resolved under the
  // caller's own redirection setting.
  if (!MachineFiles::readHostFile(WinPath::toHost(xmlFile), MachineFiles::Cap::Ini, &sourceBytes))
    return fail(QStringLiteral("The system cannot find the file specified."));
  const QString text = decodeTaskText(sourceBytes);
  QString why;
  if (!acceptTaskXml(text, &why))
    return fail(why);

  const NativeTaskStore nativeStore;
  const QString host = WinPath::toHost(file);
  if (host.isEmpty())
    return fail(QStringLiteral("The system cannot find the path specified."));
  struct stat st {};
  const bool exists = MachineFiles::statHost(host, &st, true);
  // /F replaces a task file, but not a folder of the same name.
  if ((exists && S_ISDIR(st.st_mode)) || (exists && !force))
    return fail(QStringLiteral("Cannot create a file when that file already exists."));
  MachineFiles::makeHostFolders(host.left(host.lastIndexOf(u'/')));
  // The scheduler keeps its definitions as UTF-16LE with a byte-order mark.
  QByteArray stored("\xFF\xFE", 2);
  // size() counts 16-bit units, hence two bytes each: 500 units add 1000 bytes after the mark.
  stored.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  if (!AtomicFile::replace(host, stored, true))
    return fail(QStringLiteral("Access is denied."));
  return {0, QStringLiteral("SUCCESS: The scheduled task \"%1\" has successfully been created.")
                     .arg(taskName) + kCrLf};
}

SchtasksResult runQuery(const QStringList& args) {
  QString taskName;
  bool haveName = false;
  bool xml = false;
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (isSwitch(a, "TN")) {
      if (i + 1 >= args.size())
        return invalidSchtasksSyntax(QStringLiteral("Missing a value for option '/TN'."));
      taskName = args.at(++i);
      haveName = true;
    } else if (isSwitch(a, "XML")) {
      xml = true;
      // An optional "ONE" may follow /XML.
      if (i + 1 < args.size() && args.at(i + 1).compare(QLatin1String("ONE"), Qt::CaseInsensitive) == 0)
        ++i;
    } else {
      return invalidSchtasksSyntax(QStringLiteral("Invalid argument/option - '%1'.").arg(a));
    }
  }
  if (!haveName || !xml)
    return invalidSchtasksSyntax(QStringLiteral("Invalid syntax."));
  const QString file = Schtasks_TaskFile(taskName);
  if (file.isEmpty())
    return invalidTaskName(taskName);
  const NativeTaskStore nativeStore;
  QByteArray storedBytes;
  if (!MachineFiles::readHostFile(WinPath::toHost(file), MachineFiles::Cap::Ini, &storedBytes))
    return fail(QStringLiteral("The system cannot find the file specified."));
  QString text = decodeTaskText(storedBytes);
  // Bringing line ends to LF first keeps the next step from turning CR LF into CR CR LF.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\n'), kCrLf);
  if (!text.endsWith(kCrLf))
    text += kCrLf;
  return {0, text};
}

} // namespace

// Both /Folder/Name and \Folder\Name give C:\Windows\System32\Tasks\Folder\Name. An empty result
// is the only sign of a bad name, so callers must test for it.
QString Schtasks_TaskFile(const QString& taskName) {
  QString name = taskName;
  name.replace(QLatin1Char('/'), QLatin1Char('\\'));
  // Only one leading backslash is dropped. A second one, a trailing one or a doubled one inside
  // leaves an empty part, which the loop rejects.
  if (name.startsWith(QLatin1Char('\\')))
    name.remove(0, 1);
  if (name.isEmpty())
    return {};
  static const QString forbidden = QStringLiteral("<>:\"|?*");
  const QStringList parts = name.split(QLatin1Char('\\'));
  for (const QString& part : parts) {
    if (part.trimmed().isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
      return {};
    for (QChar c : part)
      if (c.unicode() < 0x20 || forbidden.contains(c))
        return {};
  }
  return kTasksFolder + QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

SchtasksResult Schtasks_Run(const QStringList& args) {
  if (args.isEmpty())
    return invalidSchtasksSyntax(QStringLiteral("Invalid syntax."));
  const QString& op = args.first();
  if (isSwitch(op, "DELETE"))
    return runDelete(args);
  if (isSwitch(op, "CREATE"))
    return runCreate(args);
  if (isSwitch(op, "QUERY"))
    return runQuery(args);
  return invalidSchtasksSyntax(QStringLiteral("Invalid argument/option - '%1'.").arg(op));
}

} // namespace platform::tools
