#include "platform/TaskFolder.h"

#include "platform/AtomicFile.h"
#include "platform/Machine.h"
#include "platform/MachineBounds.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <QFile>
#include <QStringConverter>
#include <QXmlStreamReader>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform::TaskFolder {

namespace {

QString hostFolder(const QString& folder) {
  QString path = RootFolder();
  const QString rel = QString(folder).replace(QLatin1Char('/'), QLatin1Char('\\'));
  for (const QString& part : rel.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".") || part == QLatin1String(".."))
      return {};
    path += QLatin1Char('\\') + part;
  }
  // The scheduler's own store: the real System32, not the 32-bit view of it.
  const bool previous = WinPath::setFsRedirection(false);
  const QString host = WinPath::toHost(path);
  WinPath::setFsRedirection(previous);
  // The store is the machine's own: on a C: that leads out of the prefix (a crafted c: -> /) it
  // is neither listed, written nor emptied.
  const Machine* machine = Machine::current();
  // No person picks it, so no pick opens it either.
  if (machine && !host.isEmpty() && !MachineFiles::placeOfHost(machine->prefix(), host).inPrefix()) {
    platform::MachineBounds::tellNotPicked(host);
    return {};
  }
  return host;
}

QString hostFile(const QString& folder, const QString& name) {
  if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')) ||
      name == QLatin1String(".") || name == QLatin1String(".."))
    return {};
  const QString dir = hostFolder(folder);
  return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + name;
}

namespace MF = MachineFiles;

// Files or folders of a task folder, never listed through a link that leaves the machine; a
// link inside counts as what it leads to.
QStringList entries(const QString& folder, bool folders) {
  const QString dir = hostFolder(folder);
  MF::Fd fd(dir.isEmpty() ? -1 : MF::openHost(dir, O_RDONLY | O_DIRECTORY));
  QList<MF::Entry> listed;
  if (!fd.valid() || !MF::listOpenFolder(fd.get(), &listed))
    return {};
  QStringList names;
  for (const MF::Entry& e : listed) {
    struct stat st = e.st;
    if (S_ISLNK(st.st_mode)) {
      MF::Fd target(MF::openHost(dir + QLatin1Char('/') + QFile::decodeName(e.name), O_PATH));
      if (!target.valid() || ::fstat(target.get(), &st) != 0)
        continue;
    }
    if (folders ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))
      names.append(QFile::decodeName(e.name));
  }
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

// A definition file as text plus what it takes to write it back the same way. The text is the
// file after its byte-order marks, character for character: every offset found in it is an
// offset into the bytes once the text is encoded again.
struct Definition {
  QByteArray head;  // the byte-order marks, all of them, written back as they were
  QStringConverter::Encoding encoding = QStringConverter::Utf8;
  QString text;
  // Character offsets into text: the Enabled element's content, or where to add one.
  qsizetype enabledFrom = -1, enabledTo = -1;  // content of Settings/Enabled
  qsizetype settingsEnd = -1;                  // start of "</Settings>"
  qsizetype settingsTagEnd = -1;               // just after "<Settings/>" (self-closed)
  qsizetype settingsTagFrom = -1;
  qsizetype taskEnd = -1;                      // start of "</Task>"
  QString enabledText;

  bool enabled() const {
    return enabledFrom < 0 || enabledText.trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
  }
};

QByteArray encode(QStringConverter::Encoding encoding, const QString& text) {
  QStringEncoder encoder(encoding, QStringConverter::Flag::Stateless);
  return encoder.encode(text);
}

// The file's encoding by its first bytes. Windows writes UTF-16LE with a mark, Wine UTF-8 without.
QStringConverter::Encoding encodingOf(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE") || (bytes.size() >= 2 && bytes.at(0) == '<' && bytes.at(1) == '\0'))
    return QStringConverter::Utf16LE;
  if (bytes.startsWith("\xFE\xFF"))
    return QStringConverter::Utf16BE;
  return QStringConverter::Utf8;
}

bool parse(const QByteArray& bytes, Definition* d) {
  d->encoding = encodingOf(bytes);
  // Every mark at the start goes into the head: a second one is no text for the XML reader,
  // which would drop it unseen and count its offsets without it.
  const QByteArray mark = encode(d->encoding, QString(QChar(0xFEFF)));
  qsizetype at = 0;
  while (bytes.mid(at, mark.size()) == mark)
    at += mark.size();
  d->head = bytes.left(at);
  const QByteArray body = bytes.mid(at);
  QStringDecoder decoder(d->encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  d->text = decoder.decode(body);
  // A text that does not give the same bytes back (a broken sequence, an odd byte) has no
  // offsets that can be trusted: such a file is not read.
  if (decoder.hasError() || encode(d->encoding, d->text) != body)
    return false;

  // QXmlStreamReader's offsets count the characters of the text it was given.
  QXmlStreamReader xml(d->text);
  QStringList path;
  bool sawTask = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      path.append(xml.name().toString());
      if (path.size() == 1) {
        if (path.first() != QLatin1String("Task"))
          return false;
        sawTask = true;
      }
      if (path.size() == 2 && path.at(1) == QLatin1String("Settings")) {
        d->settingsTagFrom = d->text.lastIndexOf(QLatin1Char('<'), xml.characterOffset() - 1);
        d->settingsTagEnd = xml.characterOffset();
      }
      if (path.size() == 3 && path.at(1) == QLatin1String("Settings") &&
          path.at(2) == QLatin1String("Enabled")) {
        d->enabledFrom = xml.characterOffset();
        d->enabledText = xml.readElementText();
        if (xml.hasError())
          return false;
        d->enabledTo = d->text.lastIndexOf(QLatin1Char('<'), xml.characterOffset() - 1);
        path.removeLast();
      }
    } else if (token == QXmlStreamReader::EndElement) {
      if (path.size() == 2 && path.at(1) == QLatin1String("Settings")) {
        const qsizetype end = xml.characterOffset();
        const qsizetype open = d->text.lastIndexOf(QLatin1Char('<'), end - 1);
        // "<Settings/>" reports its end at the same place as its start tag.
        d->settingsEnd = d->text.mid(open, 2) == QLatin1String("</") ? open : -1;
      }
      if (path.size() == 1)
        d->taskEnd = d->text.lastIndexOf(QLatin1Char('<'), xml.characterOffset() - 1);
      if (!path.isEmpty())
        path.removeLast();
    }
  }
  return sawTask && !xml.hasError();
}

bool load(const QString& host, Definition* d) {
  QByteArray bytes;
  return MF::readHostFile(host, MF::Cap::Ini, &bytes) && parse(bytes, d);
}

} // namespace

QString RootFolder() { return QStringLiteral("C:\\Windows\\System32\\Tasks"); }

QStringList Tasks(const QString& folder) { return entries(folder, false); }
QStringList Subfolders(const QString& folder) { return entries(folder, true); }

bool ReadEnabled(const QString& folder, const QString& name, bool* enabled) {
  Definition d;
  if (!load(hostFile(folder, name), &d))
    return false;
  if (enabled)
    *enabled = d.enabled();
  return true;
}

bool WriteEnabled(const QString& folder, const QString& name, bool enabled) {
  const QString host = hostFile(folder, name);
  Definition d;
  if (!load(host, &d))
    return false;
  const QString flag = enabled ? QStringLiteral("true") : QStringLiteral("false");
  qsizetype from = 0, to = 0;
  QString insert;
  if (d.enabledFrom >= 0) {
    from = d.enabledFrom;
    to = d.enabledTo;
    insert = flag;
  } else if (enabled) {
    return true;  // absent already means enabled
  } else if (d.settingsEnd >= 0) {
    from = to = d.settingsEnd;
    insert = QStringLiteral("<Enabled>false</Enabled>");
  } else if (d.settingsTagFrom >= 0) {
    from = d.settingsTagFrom;
    to = d.settingsTagEnd;
    insert = QStringLiteral("<Settings><Enabled>false</Enabled></Settings>");
  } else if (d.taskEnd >= 0) {
    from = to = d.taskEnd;
    insert = QStringLiteral("<Settings><Enabled>false</Enabled></Settings>");
  } else {
    return false;
  }
  const QString text = d.text.left(from) + insert + d.text.mid(to);
  if (text == d.text)
    return true;
  const QByteArray out = d.head + encode(d.encoding, text);
  // What is written must read back as a task with the flag asked for; anything else leaves
  // the file as it was.
  Definition written;
  if (!parse(out, &written) || written.enabled() != enabled) {
    qWarning().noquote() << "task file not rewritten: its flag would not read back:" << host;
    return false;
  }
  return AtomicFile::replace(host, out, true);
}

bool ReadInfo(const QString& folder, const QString& name, TaskInfo* info) {
  Definition d;
  if (!load(hostFile(folder, name), &d))
    return false;
  TaskInfo out;
  out.enabled = d.enabled();
  QXmlStreamReader xml(d.text);
  QStringList path;
  bool haveExec = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::EndElement) {
      if (!path.isEmpty())
        path.removeLast();
      continue;
    }
    if (token != QXmlStreamReader::StartElement)
      continue;
    path.append(xml.name().toString());
    const int depth = int(path.size());
    const QString el = path.last();
    auto text = [&] {
      const QString t = xml.readElementText(QXmlStreamReader::SkipChildElements);
      path.removeLast();
      return t;
    };
    if (depth == 3 && path.at(1) == QLatin1String("RegistrationInfo")) {
      if (el == QLatin1String("Description"))
        out.description = text();
      else if (el == QLatin1String("Author"))
        out.author = text();
      else if (el == QLatin1String("Version"))
        out.version = text();
    } else if (depth == 3 && path.at(1) == QLatin1String("Triggers")) {
      if (el == QLatin1String("BootTrigger"))
        out.bootTrigger = true;
      else if (el == QLatin1String("LogonTrigger"))
        out.logonTrigger = true;
    } else if (depth == 4 && path.at(1) == QLatin1String("Triggers") &&
               path.at(2) == QLatin1String("CalendarTrigger") && el == QLatin1String("ScheduleByDay")) {
      out.dailyTrigger = true;
    } else if (depth == 3 && path.at(1) == QLatin1String("Actions") && el == QLatin1String("Exec") && !haveExec) {
      // Read this one's children now; later Exec actions are not looked at.
      while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("Exec"))
          break;
        if (t == QXmlStreamReader::StartElement) {
          const QString child = xml.name().toString();
          const QString value = xml.readElementText(QXmlStreamReader::SkipChildElements);
          if (child == QLatin1String("Command"))
            out.command = value;
          else if (child == QLatin1String("Arguments"))
            out.arguments = value;
        }
      }
      haveExec = true;
      path.removeLast();
    }
  }
  if (xml.hasError())
    return false;
  if (info)
    *info = out;
  return true;
}

bool Delete(const QString& folder, const QString& name) {
  // The entry itself, in its folder reached without a link that leaves the machine.
  const QString dir = hostFolder(folder);
  if (hostFile(folder, name).isEmpty())
    return false;
  MF::Fd fd(MF::openHost(dir, O_RDONLY | O_DIRECTORY));
  const QByteArray entry = QFile::encodeName(name);
  struct stat st {};
  if (!fd.valid() || !MF::statAt(fd.get(), entry.constData(), &st) || !S_ISREG(st.st_mode))
    return false;
  return MF::removeAt(fd.get(), entry.constData());
}

} // namespace platform::TaskFolder
