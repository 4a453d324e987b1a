/*
 * Exercises TTasks on task files in a simulated machine's Tasks folder: reading a task's state,
 * switching it, deleting it and filling the tree behind the tasks page. A task is named by its
 * path below that folder, so the tests write a file, act through that path and compare the bytes
 * afterwards. Each change is given the name of a backup, and the backup tests restore through
 * TBackups to show that the first state was saved. The list tests give TTasks a tree model and
 * look at the nodes that Read puts into it.
 */
#include "foundation/nogui_Tasks.h"

#include "foundation/Backup_Registry.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/WithoutFileRights.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const QString kTasks = QStringLiteral("C:\\Windows\\System32\\Tasks");
const QString kAppraiser = TTasks::TelemetryTaskPath;
// The task path begins with a backslash, so it is appended to the folder without a separator.
const QString kAppraiserFile = kTasks + kAppraiser;

// Puts the little-endian byte order mark before the text's own 16-bit units; size() counts units,
// hence the factor 2. "a" becomes FF FE 61 00. Where a test needs a piece from the middle of a
// file, it cuts the mark off with mid(2).
QByteArray utf16(const QString& text) {
  return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The settings text goes in as given, so a test decides whether an Enabled element exists at all
// and how the Settings are laid out.
QString task(const QString& settings) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                        "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
                        "  <RegistrationInfo><Author>me</Author></RegistrationInfo>\r\n") +
         settings +
         QStringLiteral("  <Actions Context=\"Author\"><Exec><Command>a.exe</Command></Exec></Actions>\r\n"
                        "</Task>\r\n");
}

class TasksTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  TTasks tasks;
  // Initialised after machine, in the order of declaration, so the name is made while the
  // simulated machine is already there.
  const QString bk = Backup_Registry::Backup_NewFileName(platform::Machine::appFolderWindowsPath() + QStringLiteral("\\Backups"),
                                                         QStringLiteral("ST"));
  // The check inside reports a task that was not found, which the returned false alone would make
  // look like a disabled one.
  bool enabled(const QString& name) {
    bool on = false;
    EXPECT_TRUE(tasks.GetTaskStatus(name, on)) << qPrintable(name);
    return on;
  }
};

} // namespace

TEST_F(TasksTest, DefaultMachineHasTheAppraiserEnabledAndStatusIgnoresCaseAndBlanks) {
  for (const QString& name : {kAppraiser, QStringLiteral("  \\Microsoft\\Windows\\Application Experience\\microsoft COMPATIBILITY appraiser "),
                              kAppraiser.toUpper()}) {
    bool on = false;
    EXPECT_TRUE(tasks.GetTaskStatus(name, on)) << qPrintable(name);
    EXPECT_TRUE(on);
  }
  // Its name alone is a task of the root folder, which has none of that name.
  for (const QString& name : {QStringLiteral("No Such Task"), QStringLiteral("Microsoft Compatibility Appraiser")}) {
    // Starts as true, so a lookup that fails but still writes false into the argument is noticed.
    bool untouched = true;
    EXPECT_FALSE(tasks.GetTaskStatus(name, untouched)) << qPrintable(name);
    EXPECT_TRUE(untouched);
  }
}

TEST_F(TasksTest, SwitchNeedsTheExactNameAndRewritesOnlyTheEnabledElement) {
  const QByteArray original = machine.readFile(kAppraiserFile);
  // The splices below are built from UTF-16LE pieces and would compare nonsense if the file had
  // another encoding.
  ASSERT_TRUE(original.startsWith("\xFF\xFE"));
  // Only the status lookup is lenient. A change with other case or a leading blank is refused as
  // Missing, and the file keeps its bytes.
  EXPECT_EQ(tasks.EnableDisableTask(bk, kAppraiser.toLower(), false), TTaskChange::Missing);
  EXPECT_EQ(tasks.EnableDisableTask(bk, QLatin1Char(' ') + kAppraiser, false), TTaskChange::Missing);
  EXPECT_EQ(machine.readFile(kAppraiserFile), original);

  ASSERT_EQ(tasks.EnableDisableTask(bk, kAppraiser, false), TTaskChange::Done);
  EXPECT_FALSE(enabled(kAppraiser));
  // The element went into Settings; every other byte is as it was, still UTF-16LE.
  const QByteArray off = machine.readFile(kAppraiserFile);
  const QByteArray end = utf16(QStringLiteral("</Settings>")).mid(2);
  const qsizetype at = original.indexOf(end);
  // indexOf gives -1 when the tag is absent, and the expected bytes could not be put together from
  // that.
  ASSERT_GT(at, 0);
  // The file had no Enabled element in its Settings, which counts as enabled, so switching off has
  // to add one just before the closing tag.
  EXPECT_EQ(off, original.left(at) + utf16(QStringLiteral("<Enabled>false</Enabled>")).mid(2) + original.mid(at));

  ASSERT_EQ(tasks.EnableDisableTask(bk, kAppraiser, true), TTaskChange::Done);
  EXPECT_TRUE(enabled(kAppraiser));
  // Switching on again changes the value in place. The file does not go back to its original
  // bytes, as the element stays with an explicit true.
  EXPECT_EQ(machine.readFile(kAppraiserFile),
            original.left(at) + utf16(QStringLiteral("<Enabled>true</Enabled>")).mid(2) + original.mid(at));
}

// Tasks of one name in several folders: each is found at its own path only, hidden ones too.
TEST_F(TasksTest, ATaskIsFoundAtItsOwnPathOnly) {
  // The two namesakes differ in state, one switched off and one enabled for want of an Enabled
  // element, so the answer tells which file was read.
  const QString hidden = task(QStringLiteral("  <Settings>\r\n    <Hidden>true</Hidden>\r\n    <Enabled>false</Enabled>\r\n  </Settings>\r\n"));
  const QString plain = task(QStringLiteral("  <Settings>\r\n  </Settings>\r\n"));
  machine.writeFile(kTasks + QStringLiteral("\\A\\Other"), utf16(plain));
  machine.writeFile(kTasks + QStringLiteral("\\A\\Sub\\Dup"), utf16(hidden));
  machine.writeFile(kTasks + QStringLiteral("\\B\\Dup"), utf16(plain));
  bool on = true;
  // A name without a folder means the root, so the tasks called Dup in A\Sub and B are not found
  // by it.
  EXPECT_FALSE(tasks.GetTaskStatus(QStringLiteral("Dup"), on));
  EXPECT_FALSE(enabled(QStringLiteral("\\a\\sub\\dup")));
  EXPECT_TRUE(enabled(QStringLiteral("\\B\\Dup")));
  EXPECT_EQ(tasks.EnableDisableTask(bk, QStringLiteral("Dup"), true), TTaskChange::Missing);
  // Kept to show that switching \A\Sub\Dup leaves the other Dup untouched.
  const QByteArray second = machine.readFile(kTasks + QStringLiteral("\\B\\Dup"));
  ASSERT_EQ(tasks.EnableDisableTask(bk, QStringLiteral("\\A\\Sub\\Dup"), true), TTaskChange::Done);
  EXPECT_TRUE(enabled(QStringLiteral("\\A\\Sub\\Dup")));
  EXPECT_EQ(machine.readFile(kTasks + QStringLiteral("\\B\\Dup")), second);
}

TEST_F(TasksTest, WineUtf8FilesAndBrokenFiles) {
  // Wine's scheduler writes UTF-8 without a mark and may leave Settings self-closed.
  const QByteArray wine =
      "<?xml version=\"1.0\"?>\n<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
      "  <RegistrationInfo>\n    <Description>Überprüfung</Description>\n  </RegistrationInfo>\n"
      "  <Settings/>\n  <Actions>\n    <Exec>\n      <Command>x.exe</Command>\n    </Exec>\n  </Actions>\n</Task>\n";
  machine.writeFile(kTasks + QStringLiteral("\\WineTask"), wine);
  EXPECT_TRUE(enabled(QStringLiteral("WineTask")));
  ASSERT_EQ(tasks.EnableDisableTask(bk, QStringLiteral("WineTask"), false), TTaskChange::Done);
  // A self-closed Settings has to be opened to hold the new element. The umlauts in the
  // description would come out as other bytes if the file were saved in a different encoding.
  QByteArray expected = wine;
  expected.replace("<Settings/>", "<Settings><Enabled>false</Enabled></Settings>");
  EXPECT_EQ(machine.readFile(kTasks + QStringLiteral("\\WineTask")), expected);
  EXPECT_FALSE(enabled(QStringLiteral("WineTask")));

  // A file that does not parse counts as not found and is never written.
  const QByteArray broken = "<Task><Settings><Enabled>true</Enabled></Settings>";
  // The closing Task tag is missing, so the whole file is rejected although its Settings would
  // read as enabled on their own.
  machine.writeFile(kTasks + QStringLiteral("\\Broken"), broken);
  bool on = false;
  EXPECT_FALSE(tasks.GetTaskStatus(QStringLiteral("Broken"), on));
  EXPECT_EQ(tasks.EnableDisableTask(bk, QStringLiteral("Broken"), false), TTaskChange::Missing);
  EXPECT_EQ(machine.readFile(kTasks + QStringLiteral("\\Broken")), broken);
  // This one parses, but its root element is not Task, and that also counts as not found.
  machine.writeFile(kTasks + QStringLiteral("\\NotATask"), "<Other/>");
  EXPECT_FALSE(tasks.GetTaskStatus(QStringLiteral("NotATask"), on));
}

// --- every change goes into a backup first ---------------------------------------------------

namespace {

// One change of a task into a fresh backup; the backup is completed as a window completes it.
TTaskChange changeInBackup(const QString& name, bool remove, bool enable, QString* backup) {
  *backup = Backup_Registry::Backup_NewFileName(TBackups::BackupFolder(), QStringLiteral("ST"));
  // When the info cannot be written, the change is still attempted with an empty backup name.
  // TTasks has to answer NotSaved to that instead of changing the file.
  try {
    Backup_Registry::Backup_WriteInfo(*backup, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
  } catch (const Backup_Registry::BackupError&) {
    backup->clear();  // as the windows do: no backup, no change
  }
  TTasks tasks;
  // The enable argument has no effect when remove is set.
  const TTaskChange result = remove ? tasks.DeleteTask(*backup, name) : tasks.EnableDisableTask(*backup, name, enable);
  // Runs whatever the change returned, since a backup is complete only after its info is updated.
  // Changes come between Backup_WriteInfo and this call.
  Backup_Registry::Backup_UpdateInfo(*backup);
  return result;
}

// Insists on exactly one listed backup, so row 0 is surely the one just made. None or two give
// false, which makes the caller's check fail as well. The row must be selected before
// Restore_Selected.
bool restoreOnly() {
  TBackups store;
  store.Read_Backups();
  if (store.RowCount() != 1)
    return false;
  store.SetSelected(0, true);
  return store.Restore_Selected();
}

} // namespace

// Switching off, switching on and deleting, in the root and in a subfolder, on a machine with
// WOW64 and on one without (a prefix of a Wine built without 32-bit support, where the program
// runs as a 64-bit one and has no Sysnative): with the store failing nothing changes; with it
// working the backup is listed and its restore gives the file back byte for byte.
TEST(TaskBackups, EveryChangeIsSavedFirstAndRestoredExactly) {
  struct Case {
    const char* what;
    // Written without a leading backslash; the test adds one for the task name and one for the
    // file path.
    const char* path;  // below the store
    bool enabledBefore;
    bool remove;
    bool enable;
  };
  // The two switching cases ask for the opposite of enabledBefore, as asking for the present state
  // would end in Unchanged and make no backup.
  const Case cases[] = {
      {"off in the root", "Root", true, false, false},
      {"on in a subfolder", "Vendor\\Deep\\Sub", false, false, true},
      {"delete in a subfolder", "Vendor\\Gone", true, true, false},
  };
  for (const bool wow64 : {true, false}) {
    for (const Case& c : cases) {
      // Two kinds of machine, three changes and four fault settings make 24 runs, each on a
      // machine of its own, so no backup is left over from the run before.
      for (const auto fault : {Backup_Registry::BackupFault::NoFileName, Backup_Registry::BackupFault::WritesFail,
                               Backup_Registry::BackupFault::CopiesFail, Backup_Registry::BackupFault::None}) {
        SCOPED_TRACE(std::string(c.what) + (wow64 ? ", WOW64" : ", no WOW64") + ", fault " + std::to_string(int(fault)));
        testkit::TestMachine machine;
        // The native system in System32 and none in SysWOW64: a machine without WOW64.
        machine.writeFile(QStringLiteral("C:\\Windows\\System32\\ntdll.dll"), "MZ");
        if (wow64)
          machine.writeFile(QStringLiteral("C:\\Windows\\SysWOW64\\ntdll.dll"), "MZ");
        // The two DLLs were written after the machine was set up, so it is opened again before
        // hasWow64 is asked.
        machine.reopen();
        ASSERT_EQ(machine.machine()->hasWow64(), wow64);
        const QString file = kTasks + QLatin1Char('\\') + QLatin1String(c.path);
        const QString name = QLatin1Char('\\') + QLatin1String(c.path);
        machine.writeFile(file, utf16(task(c.enabledBefore ? QStringLiteral("<Settings><Enabled>true</Enabled></Settings>")
                                                           : QStringLiteral("<Settings><Enabled>false</Enabled></Settings>"))));
        const QByteArray before = machine.readFile(file);
        // Under WOW64 a 32-bit program is redirected from System32 to SysWOW64 and reaches the
        // native folder through the Sysnative alias. Without WOW64 that alias does not exist, so
        // the path must not contain it.
        EXPECT_EQ(TTasks().TaskFile(name, true).contains(QLatin1String("\\Sysnative\\"), Qt::CaseInsensitive), wow64);

        QString backup;
        // The fault is set for the process and not for one object, so it is switched off right
        // after the change. Otherwise it would reach the following runs.
        Backup_Registry::Backup_SetFaultForTests(fault);
        const TTaskChange result = changeInBackup(name, c.remove, c.enable, &backup);
        Backup_Registry::Backup_SetFaultForTests(Backup_Registry::BackupFault::None);
        // A failed save must come back as NotSaved with the file as it was. There is nothing to
        // restore then, so the run ends here.
        if (fault != Backup_Registry::BackupFault::None) {
          EXPECT_EQ(result, TTaskChange::NotSaved);
          EXPECT_EQ(machine.readFile(file), before);
          continue;
        }
        ASSERT_EQ(result, TTaskChange::Done);
        if (c.remove) {
          EXPECT_FALSE(QFileInfo::exists(machine.hostPath(file)));
        } else {
          // Starts as the opposite of the wanted state, so the check fails if GetTaskStatus leaves
          // it alone.
          bool on = !c.enable;
          ASSERT_TRUE(TTasks().GetTaskStatus(name, on));
          EXPECT_EQ(on, c.enable);
        }
        ASSERT_TRUE(restoreOnly());
        // Compares bytes and not the state, so a restore that rebuilt the XML with a different
        // layout or encoding would fail.
        EXPECT_EQ(machine.readFile(file), before);
      }
    }
  }
}

// A task already as asked is left alone: nothing written, no backup made; the same file switched
// twice in one backup keeps its first state; a task another program removed is Missing.
TEST(TaskBackups, UnchangedWritesNothingAndTheFirstStateStays) {
  testkit::TestMachine machine;
  const QString file = kTasks + QStringLiteral("\\Mine");
  machine.writeFile(file, utf16(task(QStringLiteral("<Settings><Enabled>true</Enabled></Settings>"))));
  const QByteArray before = machine.readFile(file);
  QString backup;
  // The task is already enabled and is asked to be enabled, so there is nothing to do.
  EXPECT_EQ(changeInBackup(QStringLiteral("Mine"), false, true, &backup), TTaskChange::Unchanged);
  EXPECT_EQ(machine.readFile(file), before);
  {
    // changeInBackup did start and finish a backup, but with no task saved in it there is nothing
    // to list.
    TBackups store;
    store.Read_Backups();
    EXPECT_EQ(store.RowCount(), 0);
  }

  backup = Backup_Registry::Backup_NewFileName(TBackups::BackupFolder(), QStringLiteral("ST"));
  Backup_Registry::Backup_WriteInfo(backup, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
  TTasks tasks;
  // Three switches go into one backup. If the second saved its own starting point, the restore
  // would bring back a file with Enabled set to false instead of the first text.
  EXPECT_EQ(tasks.EnableDisableTask(backup, QStringLiteral("Mine"), false), TTaskChange::Done);
  EXPECT_EQ(tasks.EnableDisableTask(backup, QStringLiteral("Mine"), true), TTaskChange::Done);
  EXPECT_EQ(tasks.EnableDisableTask(backup, QStringLiteral("Mine"), false), TTaskChange::Done);
  // Removes the file without TTasks, as another program would. The copy saved by the first switch
  // stays in the backup.
  ASSERT_TRUE(QFile::remove(machine.hostPath(file)));
  EXPECT_EQ(tasks.EnableDisableTask(backup, QStringLiteral("Mine"), true), TTaskChange::Missing);
  EXPECT_EQ(tasks.DeleteTask(backup, QStringLiteral("Mine")), TTaskChange::Missing);
  Backup_Registry::Backup_UpdateInfo(backup);
  // The restore also has to create the file again, since it no longer exists at this point.
  ASSERT_TRUE(restoreOnly());
  EXPECT_EQ(machine.readFile(file), before);
}

// --- the list the tasks page shows ------------------------------------------------------------

namespace {

// The markers are numbered by argument and not by position, so %4, the enabled state, stands
// before %3. One arg() call with all four texts replaces them in a single pass, and a percent sign
// inside an inserted command is not taken for a marker.
QString fullTask(const QString& registration, const QString& triggers, const QString& actions, bool enabled = true) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                        "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
                        "  <RegistrationInfo>%1</RegistrationInfo>\r\n  <Triggers>%2</Triggers>\r\n"
                        "  <Settings><Enabled>%4</Enabled></Settings>\r\n  <Actions Context=\"Author\">%3</Actions>\r\n</Task>\r\n")
      .arg(registration, triggers, actions, enabled ? QStringLiteral("true") : QStringLiteral("false"));
}

QString exec(const QString& command, const QString& arguments = {}) {
  return QStringLiteral("<Exec><Command>%1</Command><Arguments>%2</Arguments></Exec>").arg(command, arguments);
}

class TaskList : public TasksTest {
protected:
  TVirtualTreeModel tree;
  // Fills the tree above, which is declared first because its address is needed here. The
  // inherited tasks object has no tree, so both ways of using TTasks can be compared in one test.
  TTasks listed{&tree};

  void SetUp() override { quib_apptools2::Detect(); }
  // Compares the path exactly, case included, and gives null when no node has it. The data belongs
  // to the node, so the pointer must not be used after that node is deleted.
  const TTreeData_Task* node(const QString& path) {
    for (TVirtualNode* n : tree.AllNodes())
      if (n->Data<TTreeData_Task>()->Path == path)
        return n->Data<TTreeData_Task>();
    return nullptr;
  }
  // Sorted by name, so the expected lists do not depend on the order of the nodes in the tree.
  QStringList visible() {
    QStringList names;
    for (TVirtualNode* n : tree.AllNodes())
      if (n->visible)
        names << n->Data<TTreeData_Task>()->Name;
    names.sort();
    return names;
  }
};

} // namespace

TEST_F(TaskList, ReadsWindowsAndWineFilesInFullAndSkipsBrokenOnes) {
  // The simulated machine brings tasks of its own, so the later counts are compared with this
  // number plus the new ones.
  const int before = tasks.Read();  // no tree: only counts
  // The trigger has its own Enabled set to true while the Settings say false, so a reader that
  // takes the first Enabled element it meets gets the state wrong. The second Exec must not
  // replace the first.
  machine.writeFile(kTasks + QStringLiteral("\\Vendor\\Updater"),
                    utf16(fullTask(QStringLiteral("<Version>1.0</Version><Author>Vendor Inc</Author><Description>Keeps it new</Description>"),
                                   QStringLiteral("<BootTrigger><Enabled>true</Enabled></BootTrigger>"
                                                  "<CalendarTrigger><StartBoundary>2020-01-01T00:00:00</StartBoundary><ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger>"),
                                   exec(QStringLiteral("\"C:\\Program Files\\Vendor\\up.exe\""), QStringLiteral("/silent")) +
                                       exec(QStringLiteral("C:\\second.exe")),
                                   false)));
  // As Wine's task service writes it: UTF-8 with a mark, a comment first, empty Triggers and Exec.
  machine.writeFile(kTasks + QStringLiteral("\\WineMade"),
                    "\xEF\xBB\xBF<!-- written by the task service -->\n<?xml-stylesheet type=\"x\"?>\n"
                    "<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
                    "  <RegistrationInfo>\n    <Author>wine</Author>\n  </RegistrationInfo>\n  <Triggers/>\n"
                    "  <Principals/>\n  <Settings>\n    <Enabled>true</Enabled>\n    <Hidden>true</Hidden>\n  </Settings>\n"
                    "  <Actions>\n    <Exec/>\n  </Actions>\n</Task>\n");
  machine.writeFile(kTasks + QStringLiteral("\\Broken"), "<Task><Actions>");
  // Updater and WineMade count, Broken does not. Without a tree Read returns the same number but
  // makes no nodes.
  EXPECT_EQ(tasks.Read(), before + 2);
  EXPECT_EQ(tree.TotalCount(), 0);

  EXPECT_EQ(listed.Read(), before + 2);
  EXPECT_EQ(tree.TotalCount(), before + 2);
  const TTreeData_Task* up = node(QStringLiteral("\\Vendor\\Updater"));
  ASSERT_TRUE(up);
  EXPECT_EQ(up->Name, QStringLiteral("Updater"));
  EXPECT_FALSE(up->Enabled);
  EXPECT_FALSE(up->isActive);
  EXPECT_EQ(up->Status, TTaskState::tsDisabled);
  EXPECT_EQ(up->Description, QStringLiteral("Keeps it new"));
  EXPECT_EQ(up->Company, QStringLiteral("Vendor Inc"));
  EXPECT_EQ(up->Version, QStringLiteral("1.0"));
  // The path keeps the quotes it has in the file. The program was never written to the machine,
  // which is why isLost is true below.
  EXPECT_EQ(up->ImagePath, QStringLiteral("\"C:\\Program Files\\Vendor\\up.exe\""));
  EXPECT_EQ(up->Arguments, QStringLiteral("/silent"));
  EXPECT_TRUE(up->Trigger_onBoot);
  EXPECT_FALSE(up->Trigger_onLogOn);
  EXPECT_TRUE(up->Trigger_Daily);
  EXPECT_TRUE(up->isLost);
  const TTreeData_Task* wine = node(QStringLiteral("\\WineMade"));
  ASSERT_TRUE(wine);
  EXPECT_TRUE(wine->Enabled);
  EXPECT_EQ(wine->Status, TTaskState::tsReady);
  EXPECT_EQ(wine->Company, QStringLiteral("wine"));
  // An empty Exec gives no program path, and a task without one is not reported as lost.
  EXPECT_TRUE(wine->ImagePath.isEmpty());
  EXPECT_FALSE(wine->isLost);
  EXPECT_FALSE(wine->Trigger_onBoot || wine->Trigger_onLogOn || wine->Trigger_Daily);
  EXPECT_FALSE(node(QStringLiteral("\\Broken")));
}

TEST_F(TaskList, LostOnlyForAMissingProgramOnADrivePath) {
  machine.writeFile(QStringLiteral("C:\\Program Files\\Here\\here.exe"), "MZ");
  struct Row {
    const char* command;
    bool lost;
  };
  // A row is lost if its path, after variables are expanded and quotes and arguments removed, is
  // an .exe on a drive that does not exist. notepad.exe has no drive, script.cmd is not an .exe,
  // and the unknown variable stays unexpanded, so these three are not lost.
  const Row rows[] = {{"C:\\Program Files\\Here\\here.exe", false},
                      {"\"%SystemDrive%\\Program Files\\Here\\here.exe\"", false},
                      {"%ProgramFiles%\\Gone\\gone.exe", true},
                      {"\"C:\\Gone\\a.exe\" -x", true},
                      {"c:\\gone\\b.EXE", true},
                      {"notepad.exe", false},
                      {"C:\\Gone\\script.cmd", false},
                      {"%NoSuchVariable%\\x.exe", false}};
  int i = 0;
  // Names the tasks T0 to T7 in the order of the rows; the loop that checks them starts again from
  // 0 to find the same names.
  for (const Row& r : rows)
    machine.writeFile(kTasks + QStringLiteral("\\Lost\\T%1").arg(i++),
                      utf16(fullTask({}, {}, exec(QString::fromUtf8(r.command)))));
  listed.Read();
  // Takes the machine's own tasks out of the tree, so CountLost can be compared with the rows
  // alone.
  for (TVirtualNode* n : tree.AllNodes())
    if (!n->Data<TTreeData_Task>()->Path.startsWith(QLatin1String("\\Lost\\")))
      tree.DeleteNode(n);
  i = 0;
  int lost = 0;
  for (const Row& r : rows) {
    const TTreeData_Task* d = node(QStringLiteral("\\Lost\\T%1").arg(i++));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->isLost, r.lost) << r.command;
    // Adds 1 for a lost row and 0 for another, which makes 3 for this table.
    lost += r.lost;
  }
  EXPECT_EQ(listed.CountLost(), lost);
  // A TTasks without a tree has no nodes to count.
  EXPECT_EQ(TTasks().CountLost(), 0);
}

TEST_F(TaskList, FiltersByTriggerProgramAndWindowsFolder) {
  const QString boot = QStringLiteral("<BootTrigger/>"), logon = QStringLiteral("<LogonTrigger/>");
  const QString daily = QStringLiteral("<CalendarTrigger><ScheduleByDay/></CalendarTrigger>");
  const QString weekly = QStringLiteral("<CalendarTrigger><ScheduleByWeek/></CalendarTrigger>");
  // An empty command leaves Actions without any Exec, a task that has no program to judge.
  const auto add = [&](const char* name, const QString& triggers, const QString& command) {
    machine.writeFile(kTasks + QStringLiteral("\\F\\") + QLatin1String(name),
                      utf16(fullTask({}, triggers, command.isEmpty() ? QString() : exec(command))));
  };
  add("BootDaily", boot + daily, QStringLiteral("C:\\Tools\\a.exe"));
  add("Logon", logon, QStringLiteral("C:\\Tools\\b.exe"));
  add("Weekly", weekly, QStringLiteral("C:\\Tools\\c.exe"));
  add("BootWin", boot, QStringLiteral("%windir%\\system32\\d.exe"));
  // The Windows folder stands in the middle of this path and not at its start, yet the filter
  // hides the task just like BootWin.
  add("BootMentionsWin", boot, QStringLiteral("D:\\Copy of C:\\Windows\\e.exe"));
  add("BootNoCommand", boot, QString());
  // A daily task outside F, which would turn up in the visible_Daily result if the removal below
  // missed it.
  machine.writeFile(kTasks + QStringLiteral("\\Other"), utf16(fullTask({}, daily, exec(QStringLiteral("x.exe")))));
  // Only the folder F is looked at: the rest of the machine's tasks are removed from the tree.
  listed.Read();
  for (TVirtualNode* n : tree.AllNodes())
    if (!n->Data<TTreeData_Task>()->Path.startsWith(QLatin1String("\\F\\")))
      tree.DeleteNode(n);

  // A logon trigger counts as boot here. With both flags set, the two tasks that mention the
  // Windows folder and the one without a command are hidden, which leaves two of five.
  listed.Set_Visible_Filter(TTasks_VisibleFilter::visible_Boot, true, true);
  EXPECT_EQ(visible(), (QStringList{QStringLiteral("BootDaily"), QStringLiteral("Logon")}));
  // With both flags off only the trigger decides, so the three hidden tasks come back and Weekly
  // stays out.
  listed.Set_Visible_Filter(TTasks_VisibleFilter::visible_Boot, false, false);
  EXPECT_EQ(visible(), (QStringList{QStringLiteral("BootDaily"), QStringLiteral("BootMentionsWin"), QStringLiteral("BootNoCommand"),
                                    QStringLiteral("BootWin"), QStringLiteral("Logon")}));
  // Weekly has a calendar trigger too, but only ScheduleByDay makes a task daily.
  listed.Set_Visible_Filter(TTasks_VisibleFilter::visible_Daily, true, true);
  EXPECT_EQ(visible(), QStringList{QStringLiteral("BootDaily")});
  listed.Set_Visible_Filter(TTasks_VisibleFilter::visible_all, false, false);
  EXPECT_EQ(visible().size(), 6);
}

TEST_F(TaskList, DeleteTakesTheTaskAtItsPathOnly) {
  const QByteArray body = utf16(fullTask({}, {}, exec(QStringLiteral("a.exe"))));
  machine.writeFile(kTasks + QStringLiteral("\\A\\Sub\\Dup"), body);
  machine.writeFile(kTasks + QStringLiteral("\\B\\Dup"), body);
  // Deleting is as strict as switching: "dup" in the wrong case and "Dup" without its folder both
  // name no task, and neither file is touched.
  EXPECT_EQ(tasks.DeleteTask(bk, QStringLiteral("\\A\\Sub\\dup")), TTaskChange::Missing);
  EXPECT_EQ(tasks.DeleteTask(bk, QStringLiteral("Dup")), TTaskChange::Missing);
  ASSERT_EQ(tasks.DeleteTask(bk, QStringLiteral("\\B\\Dup")), TTaskChange::Done);
  EXPECT_FALSE(QFileInfo::exists(machine.hostPath(kTasks + QStringLiteral("\\B\\Dup"))));
  EXPECT_EQ(machine.readFile(kTasks + QStringLiteral("\\A\\Sub\\Dup")), body);
  ASSERT_EQ(tasks.DeleteTask(bk, QStringLiteral("\\A\\Sub\\Dup")), TTaskChange::Done);
  // The file went with the call before, so a second deletion finds nothing and is Missing, not
  // Failed.
  EXPECT_EQ(tasks.DeleteTask(bk, QStringLiteral("\\A\\Sub\\Dup")), TTaskChange::Missing);

  // A deletion the file system refuses is an error for the caller (also for root, without the
  // rights that pass over file modes).
  machine.writeFile(kTasks + QStringLiteral("\\Locked\\Stay"), body);
  const QString dir = machine.hostPath(kTasks + QStringLiteral("\\Locked"));
  // Removing a file needs write permission on its directory and not on the file itself, so it is
  // the directory that loses it.
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  {
    testkit::WithoutFileRights noRights;
    // With root's rights still in force the deletion would succeed in spite of the mode, so the
    // test stops if they could not be dropped.
    ASSERT_TRUE(noRights.active());
    QString error;
    EXPECT_EQ(tasks.DeleteTask(bk, QStringLiteral("\\Locked\\Stay"), &error), TTaskChange::Failed);
    EXPECT_FALSE(error.isEmpty());
  }
  // Gives write permission back after the rights have returned; without it an ordinary user could
  // not remove the file in there later.
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_TRUE(QFileInfo::exists(machine.hostPath(kTasks + QStringLiteral("\\Locked\\Stay"))));
}
