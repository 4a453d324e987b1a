// Task definition files: a file that reads is switched off and on and reads back with the flag
// written and everything else as it was, and switching it again gives the same bytes; a file
// that does not read is never written.
#include "platform/TaskFolder.h"
#include "platform/fuzz/FuzzDriver.h"
#include "tests/testkit/TestMachine.h"

#include <QFile>
#include <QStringEncoder>

#include <memory>

namespace {

using platform::TaskFolder::TaskInfo;

const QString kFolder = QStringLiteral("\\");
const QString kName = QStringLiteral("Fuzz");

QByteArray describe(const TaskInfo& t) {
  return QByteArray(t.enabled ? "on" : "off") + '|' + t.description.toUtf8() + '|' + t.author.toUtf8() + '|' +
         t.version.toUtf8() + '|' + t.command.toUtf8() + '|' + t.arguments.toUtf8() + '|' +
         char('0' + t.bootTrigger) + char('0' + t.logonTrigger) + char('0' + t.dailyTrigger);
}

// The flag and all else the store shows of the task, or empty when it does not read.
QByteArray shown() {
  bool on = false;
  TaskInfo info;
  const bool read = platform::TaskFolder::ReadEnabled(kFolder, kName, &on);
  if (read != platform::TaskFolder::ReadInfo(kFolder, kName, &info))
    fuzz::fail("the flag and the task's details disagree on whether it reads");
  if (!read)
    return {};
  if (on != info.enabled)
    fuzz::fail("the flag and the task's details disagree on the flag");
  return describe(info);
}

} // namespace

namespace fuzz {

QList<QByteArray> seeds() {
  const QString task = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
      "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
      "  <RegistrationInfo><Author>me</Author><Description>\u00dcberpr\u00fcfung \U0001F600</Description>"
      "<Version>1.0</Version></RegistrationInfo>\r\n"
      "  <Triggers><BootTrigger/><CalendarTrigger><ScheduleByDay/></CalendarTrigger></Triggers>\r\n"
      "  <Settings><Hidden>true</Hidden><Enabled>false</Enabled></Settings>\r\n"
      "  <Actions Context=\"Author\"><Exec><Command>a.exe</Command><Arguments>-x</Arguments></Exec></Actions>\r\n"
      "</Task>\r\n");
  const QString wine = QStringLiteral(
      "<?xml version=\"1.0\"?>\n<Task>\n  <Settings/>\n  <Actions>\n    <Exec>\n      <Command>x.exe</Command>\n"
      "    </Exec>\n  </Actions>\n</Task>\n");
  const QString bare = QStringLiteral("<Task><Settings><Enabled> TRUE </Enabled></Settings></Task>");
  const QString mark(QChar(0xFEFF));
  QStringEncoder le(QStringConverter::Utf16LE), be(QStringConverter::Utf16BE);
  return {
      task.toUtf8(),
      (mark + task).toUtf8(),
      (mark + mark + task).toUtf8(),
      le.encode(mark + task),
      le.encode(mark + mark + task),
      be.encode(mark + task),
      wine.toUtf8(),
      le.encode(mark + wine),
      bare.toUtf8(),
      QByteArray("<Task></Task>"),
  };
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto machine = std::make_unique<testkit::TestMachine>();
  const QString file = platform::TaskFolder::RootFolder() + u'\\' + kName;
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  machine->writeFile(file, input);
  const QByteArray before = shown();
  if (before.isEmpty()) {
    for (bool flag : {false, true})
      if (platform::TaskFolder::WriteEnabled(kFolder, kName, flag) || machine->readFile(file) != input)
        fuzz::fail("a file that does not read was written");
    return 0;
  }
  // Off, on, off, on: each switch reads back, the rest of the task is shown as before, and the
  // second round writes the very bytes of the first.
  QByteArray written[4];
  for (int k = 0; k < 4; ++k) {
    const bool flag = k % 2 == 1;
    if (!platform::TaskFolder::WriteEnabled(kFolder, kName, flag))
      fuzz::fail("a file that reads was not switched", before);
    written[k] = machine->readFile(file);
    QByteArray expected = before;
    expected.replace(0, expected.indexOf('|'), flag ? "on" : "off");
    const QByteArray after = shown();
    if (after != expected)
      fuzz::fail("the task reads back otherwise than written", expected + "\n" + after + "\n" + written[k]);
  }
  if (written[2] != written[0] || written[3] != written[1])
    fuzz::fail("switching again wrote other bytes", written[0] + "\n" + written[2]);
  QFile::remove(machine->hostPath(file));
  return 0;
}
