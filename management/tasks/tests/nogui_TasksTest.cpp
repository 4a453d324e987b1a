/*
 * Runs TTasks against the task files of a test machine and compares what it answers with what it
 * leaves on disk. The machine comes with one known definition, and the tests add others as raw
 * bytes, in UTF-16 with a mark or in plain UTF-8. Status questions go through GetTaskStatus,
 * switching through EnableDisableTask, and most checks then read the file back byte for byte. That
 * way a rewrite that touched more than the Enabled element would show, as would a write to the
 * wrong file.
 */
#include "management/tasks/nogui_Tasks.h"

#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

namespace {

const QString kTasks = QStringLiteral("C:\\Windows\\System32\\Tasks");
const QString kAppraiser = QStringLiteral("Microsoft Compatibility Appraiser");
const QString kAppraiserFile =
    kTasks + QStringLiteral("\\Microsoft\\Windows\\Application Experience\\") + kAppraiser;

// The two leading bytes are the UTF-16LE mark. The units are copied as they lie in memory, two
// bytes each, so the mark is only true on a little-endian host. Callers that need a fragment from
// the middle of a file cut the mark off with mid(2).
QByteArray utf16(const QString& text) {
  return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The settings text is pasted in unchanged before Actions, so it has to bring the whole Settings
// element and its line ends.
QString task(const QString& settings) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                        "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
                        "  <RegistrationInfo><Author>me</Author></RegistrationInfo>\r\n") +
         settings +
         QStringLiteral("  <Actions Context=\"Author\"><Exec><Command>a.exe</Command></Exec></Actions>\r\n"
                        "</Task>\r\n");
}

// The machine is declared before the tasks object, so it exists first and goes last. Each test
// gets its own pair.
class TasksTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  TTasks tasks;
  bool enabled(const QString& name) {
    bool on = false;
    // A name that is not found is recorded as a failure here, so the false returned for it cannot
    // pass quietly as "disabled".
    EXPECT_TRUE(tasks.GetTaskStatus(name, on)) << qPrintable(name);
    return on;
  }
};

} // namespace

TEST_F(TasksTest, DefaultMachineHasTheAppraiserEnabledAndStatusIgnoresCaseAndBlanks) {
  for (const QString& name : {kAppraiser, QStringLiteral("  microsoft COMPATIBILITY appraiser "), kAppraiser.toUpper()}) {
    bool on = false;
    EXPECT_TRUE(tasks.GetTaskStatus(name, on)) << qPrintable(name);
    EXPECT_TRUE(on);
  }
  // Starts as true, so a false written for an unknown name would be noticed.
  bool untouched = true;
  EXPECT_FALSE(tasks.GetTaskStatus(QStringLiteral("No Such Task"), untouched));
  EXPECT_TRUE(untouched);
}

TEST_F(TasksTest, SwitchNeedsTheExactNameAndRewritesOnlyTheEnabledElement) {
  const QByteArray original = machine.readFile(kAppraiserFile);
  ASSERT_TRUE(original.startsWith("\xFF\xFE"));
  // Wrong case, then a leading blank: GetTaskStatus accepts both kinds of difference, the switch
  // accepts neither.
  EXPECT_FALSE(tasks.EnableDisableTask(kAppraiser.toLower(), false));
  EXPECT_FALSE(tasks.EnableDisableTask(QLatin1Char(' ') + kAppraiser, false));
  EXPECT_EQ(machine.readFile(kAppraiserFile), original);

  ASSERT_TRUE(tasks.EnableDisableTask(kAppraiser, false));
  EXPECT_FALSE(enabled(kAppraiser));
  // The element went into Settings; every other byte is as it was, still UTF-16LE.
  const QByteArray off = machine.readFile(kAppraiserFile);
  const QByteArray end = utf16(QStringLiteral("</Settings>")).mid(2);
  const qsizetype at = original.indexOf(end);
  ASSERT_GT(at, 0);
  // The definition had no Enabled element, so the new one is expected directly before the closing
  // Settings tag.
  EXPECT_EQ(off, original.left(at) + utf16(QStringLiteral("<Enabled>false</Enabled>")).mid(2) + original.mid(at));

  // The second switch meets the element the first one added: its text changes from false to true
  // and no second element appears.
  ASSERT_TRUE(tasks.EnableDisableTask(kAppraiser, true));
  EXPECT_TRUE(enabled(kAppraiser));
  EXPECT_EQ(machine.readFile(kAppraiserFile),
            original.left(at) + utf16(QStringLiteral("<Enabled>true</Enabled>")).mid(2) + original.mid(at));
}

TEST_F(TasksTest, DepthFirstTasksBeforeSubfoldersHiddenIncluded) {
  const QString hidden = task(QStringLiteral("  <Settings>\r\n    <Hidden>true</Hidden>\r\n    <Enabled>false</Enabled>\r\n  </Settings>\r\n"));
  const QString plain = task(QStringLiteral("  <Settings>\r\n  </Settings>\r\n"));
  // "\A\Sub\Dup" comes before "\B\Dup"; "\A" has no Dup of its own.
  machine.writeFile(kTasks + QStringLiteral("\\A\\Other"), utf16(plain));
  machine.writeFile(kTasks + QStringLiteral("\\A\\Sub\\Dup"), utf16(hidden));
  machine.writeFile(kTasks + QStringLiteral("\\B\\Dup"), utf16(plain));
  // False proves the walk took "\A\Sub\Dup", which is disabled. "\B\Dup" has no Enabled element
  // and would have answered true.
  EXPECT_FALSE(enabled(QStringLiteral("dup")));
  const QByteArray second = machine.readFile(kTasks + QStringLiteral("\\B\\Dup"));
  ASSERT_TRUE(tasks.EnableDisableTask(QStringLiteral("Dup"), true));
  EXPECT_TRUE(enabled(QStringLiteral("Dup")));
  // Both files match the name, but only the first in walking order may be written.
  EXPECT_EQ(machine.readFile(kTasks + QStringLiteral("\\B\\Dup")), second);
}

TEST_F(TasksTest, WineUtf8FilesAndBrokenFiles) {
  // Wine's scheduler writes UTF-8 without a mark and may leave Settings self-closed.
  const QByteArray wine =
      "<?xml version=\"1.0\"?>\n<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
      "  <RegistrationInfo>\n    <Description>Überprüfung</Description>\n  </RegistrationInfo>\n"
      "  <Settings/>\n  <Actions>\n    <Exec>\n      <Command>x.exe</Command>\n    </Exec>\n  </Actions>\n</Task>\n";
  machine.writeFile(kTasks + QStringLiteral("\\WineTask"), wine);
  // Settings without an Enabled element counts as enabled.
  EXPECT_TRUE(enabled(QStringLiteral("WineTask")));
  ASSERT_TRUE(tasks.EnableDisableTask(QStringLiteral("WineTask"), false));
  QByteArray expected = wine;
  // A self-closed element has no inside to insert into, so it must be opened into a pair; the rest
  // stays as it was.
  expected.replace("<Settings/>", "<Settings><Enabled>false</Enabled></Settings>");
  EXPECT_EQ(machine.readFile(kTasks + QStringLiteral("\\WineTask")), expected);
  EXPECT_FALSE(enabled(QStringLiteral("WineTask")));

  // A file that does not parse counts as not found and is never written.
  const QByteArray broken = "<Task><Settings><Enabled>true</Enabled></Settings>";
  // Only the closing Task tag is absent, so a plain text search would still find the Enabled
  // element.
  machine.writeFile(kTasks + QStringLiteral("\\Broken"), broken);
  bool on = false;
  EXPECT_FALSE(tasks.GetTaskStatus(QStringLiteral("Broken"), on));
  EXPECT_FALSE(tasks.EnableDisableTask(QStringLiteral("Broken"), false));
  EXPECT_EQ(machine.readFile(kTasks + QStringLiteral("\\Broken")), broken);
  // This one parses, but its root element is not Task, which also counts as not found.
  machine.writeFile(kTasks + QStringLiteral("\\NotATask"), "<Other/>");
  EXPECT_FALSE(tasks.GetTaskStatus(QStringLiteral("NotATask"), on));
}
