// The start-up tuner window offscreen: created hidden and refreshed as the dashboard does it,
// the page handlers, the window's backup, and pictures of every view.
#include "foundation/Backup_Registry.h"
#include "foundation/CapacityBar.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "management/startup/FormBOOT.h"
#include "management/startup/FormPLVX_ST_NewEntry.h"
#include "foundation/nogui_Tasks.h"
#include "management/uninstall/FormPLVX_ST_CommandLine.h"
#include "platform/EventLog.h"
#include "platform/Machine.h"
#include "platform/MachineBounds.h"
#include "platform/OsInfo.h"
#include "platform/RegistryStore.h"
#include "platform/ShellFileOp.h"
#include "platform/ShellLink.h"
#include "platform/WinFile.h"
#include "platform/WinReg.h"
#include "tests/testkit/TestPicks.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "tests/testkit/PrintQt.h"

namespace {

using win::HKEY_LOCAL_MACHINE;
using win::HKEY_USERS;

// The user whose hive lies under HKEY_USERS. make() names the same SID as the interactive user, so
// the window reads and writes that hive.
const QString Sid = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1001");
// Relative to a hive: used as it stands under HKEY_LOCAL_MACHINE, and with the SID and a backslash
// before it under HKEY_USERS.
const QString kRun = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
// A task's definition file lies below this folder at the task's own path, so "\Vendor\Update at
// boot" is also the name by which GetTaskStatus() finds it.
const QString Tasks = QStringLiteral("C:\\Windows\\System32\\Tasks");

// The task XML declares UTF-16, so its bytes must be that, with the mark in front. The length is
// given in bytes, two for each unit.
QByteArray utf16(const QString& text) {
  return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The three texts are put in by one arg() call, so a "%1" inside a command would not be replaced
// again. They go into the XML unescaped: a caller has to pass text that is already valid there.
QString task(const QString& triggers, const QString& command, const QString& description = {}) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
                        "<RegistrationInfo><Description>%3</Description></RegistrationInfo><Triggers>%1</Triggers>"
                        "<Settings><Enabled>true</Enabled></Settings><Actions><Exec><Command>%2</Command></Exec></Actions></Task>")
      .arg(triggers, command, description);
}

// Fills 44 data items with the distinct numbers 100 to 143 and then overwrites the ones the tests
// look at. A value read from a wrong position therefore shows up as a small odd number and not as
// a plausible time.
QString bootEvent(int record, const QString& time, int total, int mainPath, int autoChk) {
  QStringList items;
  for (int i = 0; i < 44; ++i)
    items << QString::number(100 + i);
  items[0] = QStringLiteral("2");
  items[5] = QString::number(total);
  items[6] = QString::number(mainPath);
  items[12] = QString::number(autoChk);
  // Derived from the main path time: 45000 gives 22500.
  items[41] = QString::number(mainPath / 2);
  QString data;
  for (const QString& it : items)
    data += QStringLiteral("<Data Name=\"d\">%1</Data>").arg(it);
  // The data is inserted last, so nothing within it can be taken for a placeholder.
  return QStringLiteral("<Event><System><EventID>100</EventID><TimeCreated SystemTime=\"%1\"/><EventRecordID>%2</EventRecordID>"
                        "</System><EventData>%3</EventData></Event>")
      .arg(time)
      .arg(record)
      .arg(data);
}

// The parts add up to the whole: 4000 + 3000 + 2000 = 9000. The time is a day after the newer boot
// of fill(), and the other items stay 0.
QString shutdownEvent(int record) {
  QStringList items(17, QStringLiteral("0"));
  items[0] = QStringLiteral("1");
  items[3] = QStringLiteral("9000");
  items[4] = QStringLiteral("4000");
  items[7] = QStringLiteral("3000");
  items[10] = QStringLiteral("2000");
  QString data;
  for (const QString& it : items)
    data += QStringLiteral("<Data Name=\"d\">%1</Data>").arg(it);
  return QStringLiteral("<Event><System><EventID>200</EventID><TimeCreated SystemTime=\"2026-03-03T10:00:00Z\"/>"
                        "<EventRecordID>%1</EventRecordID></System><EventData>%2</EventData></Event>")
      .arg(record)
      .arg(data);
}

// A test calls make() for a machine with known contents and then open() for a refreshed window,
// and drives that window through its handlers. Boxes are answered from a queue filled before the
// click and are read back from a log afterwards. Tests that need several machines drop the form
// before they call make() again, since the window works on the machine of its time.
class BootWindow : public ::testing::Test {
protected:
  // Held by pointer so that make() can put a new machine in its place within one test.
  std::unique_ptr<testkit::TestMachine> machine;
  TStripeSkinner stripe;
  // Declared after the machine and the stripe, so it would be destroyed before them even without
  // the reset in TearDown().
  std::unique_ptr<TForm_BOOT> form;
  // Addresses the window wanted to open, in order; nothing reaches a browser.
  QStringList opened;

  // A failed ASSERT here leaves make() but not the test that called it. withData = false gives a
  // machine without the entries, tasks and events of fill().
  void make(bool withData = true) {
    machine = std::make_unique<testkit::TestMachine>();
    // Has to come before the window is made, as the user's entries are looked up under this SID.
    global::InteractiveUserSID.set(Sid);
    quib_apptools2::Detect();
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    // The folder is resolved first because the next line builds the stripe's path from it.
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    // A global pointer to a member of this fixture, so TearDown() has to clear it before the
    // fixture goes.
    MainStripe = &stripe;
    // An answer left in the queue by an earlier test would be given to the first question of this
    // one.
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    TForm_BOOT::OpenUrl = [this](const QString& url) { opened << url; };
    if (withData)
      fill();
  }
  // The window goes first, while the stripe and the machine still exist. The hooks, the backup
  // fault, the SID and the answers are global and would otherwise carry over into the next test.
  void TearDown() override {
    form.reset();
    MainStripe = nullptr;
    TForm_PLVX_ST_NewEntry::BeforeAsk = {};
    TForm_PLVX_ST_CommandLine::BeforeAsk = {};
    Backup_Registry::Backup_SetFaultForTests(Backup_Registry::BackupFault::None);
    global::InteractiveUserSID.clear();
    MessageBoxes::clearAnswers();
  }

  // Makes five start-up entries (App, Gone, SecurityHealth, Helper and the shortcut Notes), two
  // tasks and three events. The numbers expected in the tests below follow from this set, so an
  // addition here changes them.
  void fill() {
    machine->writeFile(QStringLiteral("C:\\Program Files\\App\\app.exe"), "MZ");
    quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("App"), QStringLiteral("\"C:\\Program Files\\App\\app.exe\" /tray"));
    // No such file is made, so this entry stands for a program that is no longer there.
    quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Gone"), QStringLiteral("C:\\gone\\gone.exe"));
    // The entry the window must not let the user change; the button test relies on it.
    quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("SecurityHealth"),
                              QStringLiteral("%windir%\\system32\\SecurityHealthSystray.exe"));
    // The one registry entry in the user's own hive, which is why the tests that watch user.reg
    // work with it.
    quib_REG::Reg_WriteString(HKEY_USERS, Sid + QLatin1Char('\\') + kRun, QStringLiteral("Helper"), QStringLiteral("C:\\helper.exe"));
    platform::ShellLink link;
    link.setPath(QStringLiteral("C:\\Program Files\\App\\app.exe"));
    const QString startup = platform::OsInfo::specialFolder(7);
    // The folder has to exist on the host before the shortcut can be saved into it.
    QDir().mkpath(machine->hostPath(startup));
    ASSERT_TRUE(link.save(startup + QStringLiteral("\\Notes.lnk")));
    // The description is what the text filter of the tasks page is later tried on, and the boot
    // trigger is what its first preset looks for.
    machine->writeFile(Tasks + QStringLiteral("\\Vendor\\Update at boot"),
                       utf16(task(QStringLiteral("<BootTrigger/>"), QStringLiteral("C:\\Program Files\\App\\app.exe"), QStringLiteral("Keeps the app new"))));
    // Its command does not exist, which makes it a lost task as well as the one daily task.
    machine->writeFile(Tasks + QStringLiteral("\\Vendor\\Daily clean"),
                       utf16(task(QStringLiteral("<CalendarTrigger><ScheduleByDay/></CalendarTrigger>"), QStringLiteral("C:\\gone\\clean.exe"))));
    // The two boots differ in each time, so newest and average can be told apart: totals 40000 and
    // 60000 average 50000, while the newest main path time is 45000. Only the second boot has a
    // disk check.
    const QString events = QStringLiteral("<Events>") +
                           bootEvent(1, QStringLiteral("2026-03-01T08:00:00Z"), 40000, 30000, 0) +
                           bootEvent(2, QStringLiteral("2026-03-02T08:00:00Z"), 60000, 45000, 5000) + shutdownEvent(3) +
                           QStringLiteral("</Events>");
    // The events are plain UTF-8 in the file that stands for the channel, unlike the task files.
    machine->writeFile(platform::EventLog::ChannelFile(QStringLiteral("Microsoft-Windows-Diagnostics-Performance/Operational")),
                       events.toUtf8());
  }

  // As the dashboard does it: hidden, starter timer off, refresh pressed.
  void open() {
    // Leaves the window hidden. With the starter timer off, the click below is what begins the
    // refresh, and the test can look at the result as soon as it returns.
    form = std::make_unique<TForm_BOOT>();
    form->QuibThreadTimer_Starter->setEnabled(false);
    form->QuibButton_Refresh->Click();
  }
  // Gives the first node with this display name, or null. A refresh may rebuild the tree, so the
  // tests ask again and keep no node across one.
  TVirtualNode* node(const QString& name) {
    for (TVirtualNode* n : form->VirtualDrawTree_ST->Model()->AllNodes())
      if (n->Data<TTreeData_Autostart>()->DisplayName == name)
        return n;
    return nullptr;
  }
  // Replaces the selection by the named entries, in the order given. Each name must be in the
  // tree, because the result of node() is passed on unchecked.
  void select(const QStringList& names) {
    form->VirtualDrawTree_ST->clearSelection();
    for (const QString& n : names)
      form->VirtualDrawTree_ST->SetSelected(node(n), true);
  }
  int page() const { return form->PageControl1->currentIndex(); }
  // Pictures go below the build folder if TRV_BUILD_DIR is set and below the temporary folder if
  // not.
  static QString shotDir() {
    const QString dir = qEnvironmentVariable("TRV_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
  }
};

TEST_F(BootWindow, DashboardReadsOverviewAndTreeAfterARefreshOfAHiddenWindow) {
  make();
  open();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(page(), 0);
  // The five entries of fill(); none has been switched off, so the active count is the same.
  EXPECT_EQ(form->Label_Overview_AutostartTotal->text(), QStringLiteral("5"));
  EXPECT_EQ(form->Label_Overview_AutostartActive->text(), QStringLiteral("5"));
  // The machine may bring tasks of its own, so the total is taken from the tree and not written as
  // a number.
  const int total = form->VirtualDrawTree_Tasks->Model()->TotalCount();
  EXPECT_EQ(form->Label_Overview_TasksTotal->text(), QString::number(total));
  EXPECT_EQ(form->Label_Overview_TasksDaily->text(), QStringLiteral("1"));
  EXPECT_EQ(form->Label_Overview_TasksBoot->text(), QStringLiteral("1"));
  // "Daily clean" is lost (so may be a task of the machine itself).
  EXPECT_GE(form->TASKS->CountLost(), 1);
  EXPECT_EQ(form->Label_Overview_TasksLost->text(), QString::number(form->TASKS->CountLost()));
  // Two boots: the shutdown event in the same channel must not be counted.
  EXPECT_EQ(form->Label_Overview_BootProtsTotal->text(), QStringLiteral("2"));
  // 45 seconds is the newest boot's main path time, 45000 ms, and not its total of 60000 ms.
  EXPECT_TRUE(form->Label_Overview_LastBootMS->text().startsWith(QStringLiteral("45")));
  // No entry was measured: no made-up "0.00" delay, the line is left out.
  EXPECT_EQ(form->Label_Overview_AutostartLastDelay->text(), QString());
  EXPECT_TRUE(form->Label_Overview_AutostartLastDelay_DESC->isHidden());
  // The average is taken over the totals: (40000 + 60000) / 2. Main path times would give 37500.
  EXPECT_EQ(form->KNOWN_AVERAGE_BOOTTIME, 50000);
  // No trace: the impact column is gone.
  EXPECT_TRUE(form->VirtualDrawTree_ST->isColumnHidden(2));
  // The tree's records and their 16-px icons.
  int withIcon = 0;
  for (TVirtualNode* n : form->VirtualDrawTree_ST->Model()->AllNodes()) {
    const TTreeData_Autostart* d = n->Data<TTreeData_Autostart>();
    // An index below zero means no icon and passes this check; any other must lie within the image
    // list, or at() below would fail.
    ASSERT_LT(d->ImageIndex, form->ImageList_ST.size());
    if (d->ImageIndex >= 0) {
      ++withIcon;
      EXPECT_EQ(form->ImageList_ST.at(d->ImageIndex).width(), 16);
    }
  }
  // Without this the loop would also pass if no entry had an icon at all.
  EXPECT_GT(withIcon, 0);
  EXPECT_EQ(node(QStringLiteral("Helper"))->Data<TTreeData_Autostart>()->AutostartType, 2);
  EXPECT_FALSE(node(QStringLiteral("Gone"))->Data<TTreeData_Autostart>()->RealFile_Exists);
  // The newest boot is shown; its disk check gives the hint.
  EXPECT_EQ(form->ComboBoxEx_EventLogs->count(), 2);
  // The newest boot's 45000 ms, so the list starts with record 2 and not with record 1.
  EXPECT_TRUE(form->Label_BootTime_MainPath->text().startsWith(QStringLiteral("45")));
  EXPECT_FALSE(form->Panel_InfoBar_BootTime->isHidden());
}

// The refresh calls AddIcons while it is under way, so a replacement for it lets the test click in
// the middle of a refresh.
TEST_F(BootWindow, NavigationDuringARefreshIsIgnored) {
  make();
  form = std::make_unique<TForm_BOOT>();
  form->QuibThreadTimer_Starter->setEnabled(false);
  QList<int> pagesSeen;
  // Kept as a copy, since the replacement still has to return what the real function gives.
  const auto original = form->ST->AddIcons;
  form->ST->AddIcons = [&](const QString& file) {
    // Two clicks on different pages: neither may leave the page that is shown during the refresh.
    form->NaviButtons[2]->Click();
    form->NaviButtons[3]->Click();
    pagesSeen << page();
    EXPECT_FALSE(form->QuibButton_Refresh->isEnabled());
    EXPECT_FALSE(form->QuibButton_New->isEnabled());
    return original(file);
  };
  form->QuibButton_Refresh->Click();
  // Proves that the hook ran; with an empty list the loop below would check nothing.
  ASSERT_FALSE(pagesSeen.isEmpty());
  for (int p : pagesSeen)
    EXPECT_EQ(p, 4);
  // The clicks were dropped and not kept for later, or the window would now be on page 2 or 3.
  EXPECT_EQ(page(), 0);
  form->NaviButtons[2]->Click();
  EXPECT_EQ(page(), 2);
  // The button of the current page is disabled, so it cannot be clicked again.
  EXPECT_FALSE(form->NaviButtons[2]->isEnabled());
}

// Walks through the kinds of selection: none, a protected entry, an active one with its file and
// one whose file is gone.
TEST_F(BootWindow, ButtonAndMenuStatesFollowTheSelectedEntry) {
  make();
  open();
  form->NaviButtons[2]->Click();
  EXPECT_TRUE(form->QuibButton_New->isEnabled());
  EXPECT_FALSE(form->QuibButton_Delete->isEnabled());
  // All four buttons are off for this entry, and the info bar is shown in their place to tell the
  // user.
  select({QStringLiteral("SecurityHealth")});
  for (TQuibButton2* b : {form->QuibButton_Edit, form->QuibButton_Delete, form->QuibButton_Activate, form->QuibButton_Deactivate})
    EXPECT_FALSE(b->isEnabled()) << qPrintable(b->objectName());
  EXPECT_FALSE(form->Panel_InfoBar_ST->isHidden());
  // Calls the popup handler directly, which sets the menu items' states without a menu on the
  // screen.
  form->AdvPopupMenu_STPopup();
  EXPECT_FALSE(form->MenuItem_ST_Activate->isEnabled());
  EXPECT_FALSE(form->MenuItem_ST_Deactivate->isEnabled());

  select({QStringLiteral("App")});
  EXPECT_TRUE(form->Panel_InfoBar_ST->isHidden());
  EXPECT_TRUE(form->QuibButton_Edit->isEnabled());
  EXPECT_TRUE(form->QuibButton_Delete->isEnabled());
  // App is active, so it can be deactivated but not activated.
  EXPECT_FALSE(form->QuibButton_Activate->isEnabled());
  EXPECT_TRUE(form->QuibButton_Deactivate->isEnabled());
  form->AdvPopupMenu_STPopup();
  EXPECT_TRUE(form->MenuItem_ST_ShowProperties->isEnabled());
  EXPECT_TRUE(form->MenuItem_ST_SearchOnline->isEnabled());
  EXPECT_TRUE(form->MenuItem_ST_Deactivate->isEnabled());
  select({QStringLiteral("Gone")});
  form->AdvPopupMenu_STPopup();
  // There is no file whose properties could be shown.
  EXPECT_FALSE(form->MenuItem_ST_ShowProperties->isEnabled());

  // The web search text is encoded.
  select({QStringLiteral("App")});
  // Only the name in the tree's record is changed; the registry keeps "App". An "&" left as it is
  // would end the search text within the address, so it must become %26, and the blanks %20.
  node(QStringLiteral("App"))->Data<TTreeData_Autostart>()->DisplayName = QStringLiteral("A&B c");
  form->MenuItem_ST_SearchOnlineClick();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened.first().endsWith(QStringLiteral("A%26B%20c"))) << qPrintable(opened.first());
}

// One backup spans everything done in the window: a switch, then a delete of two registry values
// and a shortcut, and one restore that undoes them all.
TEST_F(BootWindow, DeleteNamesTheFirstDeletesAllSelectedAndTheBackupGivesThemBack) {
  make();
  open();
  form->NaviButtons[2]->Click();
  // Deactivating also goes into the window's backup.
  select({QStringLiteral("Helper")});
  form->MenuItem_ST_DeactivateClick();
  EXPECT_FALSE(node(QStringLiteral("Helper"))->Data<TTreeData_Autostart>()->isActive);
  // The file opened by the first change stays the window's backup, and the delete below adds to
  // it.
  ASSERT_FALSE(form->ST->BackupFile.isEmpty());
  // A shortcut deleted with them goes into the backup as a copy.
  const QString notes = platform::OsInfo::specialFolder(7) + QStringLiteral("\\Notes.lnk");
  // Kept to compare the restored shortcut byte by byte.
  const QByteArray notesBytes = machine->readFile(notes);
  ASSERT_FALSE(notesBytes.isEmpty());
  select({QStringLiteral("App"), QStringLiteral("Gone"), QStringLiteral("Notes")});
  // The answer has to be queued before the click, as the handler asks its question before it
  // returns.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form->AdvToolBarButton_ST_DeleteClick();
  EXPECT_FALSE(win::FileExists(notes));
  const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
  ASSERT_FALSE(shown.isEmpty());
  // The question names the first of the selected entries, App, and leaves out the others.
  EXPECT_TRUE(shown.last().text.contains(QStringLiteral("\"App\""))) << qPrintable(shown.last().text);
  EXPECT_FALSE(shown.last().text.contains(QStringLiteral("Gone")));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("App")));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Gone")));
  EXPECT_FALSE(node(QStringLiteral("App")));
  // The list was read again after the delete, and the user is still on the entries page.
  EXPECT_EQ(page(), 2);

  // A store of its own reads the backups from disk, as the backups page would, and does not use
  // what the window remembers.
  TBackups store;
  store.Read_Backups();
  // The switch and the delete share one backup, so there is one row and not two.
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row(0).Modul, QStringLiteral("ST"));
  EXPECT_EQ(store.Row(0).Action, QStringLiteral("ST_CHANGED"));
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("App")),
            QStringLiteral("\"C:\\Program Files\\App\\app.exe\" /tray"));
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Gone")), QStringLiteral("C:\\gone\\gone.exe"));
  EXPECT_EQ(machine->readFile(notes), notesBytes);
  // The deactivation was in the same backup, so no approval value for Helper may be left either.
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_USERS, Sid + QLatin1Char('\\') + TAutoStartManager::ApprovedRun, QStringLiteral("Helper")));
  // The window does not learn of the restore by itself; the refresh reads the entries again.
  form->QuibButton_Refresh->Click();
  EXPECT_TRUE(node(QStringLiteral("Helper"))->Data<TTreeData_Autostart>()->isActive);

  // Answering No changes nothing.
  select({QStringLiteral("App")});
  // App exists again after the restore, so the same delete can be tried with the other answer.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  form->AdvToolBarButton_ST_DeleteClick();
  EXPECT_TRUE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("App")));
}

// Wine started while the window is open holds the registry's saves back: a switch is said as
// waiting for Wine's end, never as refused, and the disk holds it once the save went through.
// A hive the user may not write refuses the switch, and the box names the file and the remedy.
TEST_F(BootWindow, ASwitchHeldByWineIsPendingAndARefusedHiveIsNamed) {
  // The key below Run into which a deactivated entry's value is moved.
  const QString parked = Sid + QLatin1Char('\\') + kRun + QStringLiteral("\\not active");
  {
    SCOPED_TRACE("Wine holds the registry");
    make();
    open();
    form->NaviButtons[2]->Click();
    // Writes out what make() and open() left unsaved, so that the only thing held back later is
    // the switch itself.
    ASSERT_TRUE(machine->machine()->flush());
    std::atomic<bool> wineRuns{true};  // asked on the saving thread
    const QString wineText = QStringLiteral("Wine runs; run \"wineserver -k\"");
    // While the flag is set the gate gives Wine's text as the reason to wait. It refers to a local
    // variable, so it must be taken off before this block ends.
    machine->machine()->registry().setSaveGate([&] { return wineRuns ? wineText : QString(); });
    const QByteArray userBefore = machine->hiveText(QStringLiteral("user.reg"));
    select({QStringLiteral("Helper")});
    MessageBoxes::clearLog();
    form->MenuItem_ST_DeactivateClick();
    const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
    ASSERT_EQ(shown.size(), 1);
    // One change waits, for one reason: the counted message takes the 1, and the reason is
    // followed by its own count "(1)".
    EXPECT_EQ(shown.first().text, ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_PENDING, 1)
                                      .replace(QStringLiteral("%2"), wineText + QStringLiteral(" (1)")));
    // In memory the switch is done, while the file below still has its old bytes: that is what
    // pending means here.
    EXPECT_FALSE(node(QStringLiteral("Helper"))->Data<TTreeData_Autostart>()->isActive);
    EXPECT_EQ(machine->hiveText(QStringLiteral("user.reg")), userBefore);
    // From here the gate lets the save through, and the flush has to report success.
    wineRuns = false;
    ASSERT_TRUE(machine->machine()->flush());
    machine->machine()->registry().setSaveGate({});
    // Reads the hives again from disk, so the next two checks see what was saved and not what was
    // in memory.
    machine->reopen();
    EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_USERS, Sid + QLatin1Char('\\') + kRun, QStringLiteral("Helper")));
    EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_USERS, parked, QStringLiteral("Helper")), QStringLiteral("C:\\helper.exe"));
    // The second part makes a new machine, so the window of the first has to go before that.
    form.reset();
  }
  {
    SCOPED_TRACE("user.reg read-only");
    make();
    // The hive has to be on disk before it is made read-only, or Helper would not be in it.
    ASSERT_TRUE(machine->machine()->flush());
    const QString hive = machine->prefix() + QStringLiteral("/user.reg");
    ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);
    // The machine looks at the file anew and so meets it as read-only.
    machine->reopen();
    open();
    form->NaviButtons[2]->Click();
    select({QStringLiteral("Helper")});
    MessageBoxes::clearLog();
    form->MenuItem_ST_DeactivateClick();
    const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
    ASSERT_EQ(shown.size(), 1);
    // The box must hold the file's full host path, so the user knows which file to change.
    EXPECT_TRUE(shown.first().text.contains(QString(ProjectMessages::MESSAGE_REG_HIVE_READONLY).replace(QStringLiteral("%1"), hive)))
        << qPrintable(shown.first().text);
    // Unlike a pending switch, a refused one leaves the entry as it was in the list too.
    EXPECT_TRUE(node(QStringLiteral("Helper"))->Data<TTreeData_Autostart>()->isActive);
    ::chmod(QFile::encodeName(hive).constData(), 0644);
    machine->reopen();
    // After another read from disk the value is in its old place and nothing was put into the
    // parking key.
    EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_USERS, Sid + QLatin1Char('\\') + kRun, QStringLiteral("Helper")), QStringLiteral("C:\\helper.exe"));
    EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_USERS, parked, QStringLiteral("Helper")));
  }
}

// The user's Startup folder put outside the machine by the registry: deleting its entry asks
// nothing (neither the window's question nor the Recycle Bin's), and the one box says it stayed
// because it lies outside and was not picked, not "Access is denied".
TEST_F(BootWindow, DeletingAnEntryOutsideTheMachineAsksNothingAndSaysWhy) {
  make();
  testkit::OutsideCanary canary;
  // Writes the host folder as a path on drive Z:, with links resolved and backslashes, so that it
  // can stand in the registry.
  const QString outside = QStringLiteral("Z:") + QFileInfo(canary.path()).canonicalFilePath().replace(QLatin1Char('/'), QLatin1Char('\\'));
  ASSERT_TRUE(quib_REG::Reg_WriteString(
      HKEY_USERS, Sid + QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"),
      QStringLiteral("Startup"), outside));
  {
    // Made where the user put it, before the registry sent the machine there.
    platform::ShellLink link;
    link.setPath(QStringLiteral("C:\\l.exe"));
    // The hold lets the test write outside the machine for as long as it lives. It ends with this
    // block, so by the time of the delete the folder no longer counts as picked.
    const platform::MachineBounds::PickHold pick = platform::MachineBounds::testing::Picks::change(outside);
    ASSERT_TRUE(link.save(outside + QStringLiteral("\\L.lnk")));
    // Drops what was remembered about the drive while the pick was held, so that the delete is
    // judged afresh.
    platform::MachineBounds::forgetDriveAnswers();
  }
  // Taken after the shortcut was made, so that the shortcut belongs to the state that must not
  // change.
  canary.rememberNow();
  int asked = 0;
  // Counts a question and answers it with yes: if one were asked, the delete would go on and the
  // test would notice.
  platform::Shell::setConfirmer([&](const platform::Shell::FileOperation&) { return ++asked, true; });
  open();
  form->NaviButtons[2]->Click();
  ASSERT_NE(node(QStringLiteral("L")), nullptr);
  select({QStringLiteral("L")});
  MessageBoxes::clearLog();
  form->AdvToolBarButton_ST_DeleteClick();
  // The confirmer refers to a local counter, so it is taken off before the test ends.
  platform::Shell::setConfirmer(nullptr);
  EXPECT_EQ(asked, 0);
  const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
  // Just the one box: a question from the window would be in this log too.
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown.first().text.contains(ProjectMessages::MESSAGE_OUTCOME_REASON_NOT_PICKED)) << qPrintable(shown.first().text);
  EXPECT_FALSE(shown.first().text.contains(ProjectMessages::MESSAGE_OUTCOME_REASON_ACCESS_DENIED));
  EXPECT_TRUE(node(QStringLiteral("L")));
  // Compared as text, so that a failure prints the names of the changed files.
  EXPECT_EQ(canary.changed().join(QStringLiteral(", ")).toStdString(), "");
}

TEST_F(BootWindow, WithoutABackupFileNothingChanges) {
  make();
  open();
  form->NaviButtons[2]->Click();
  // The backup folder cannot be made: a file stands where it would be.
  QDir(machine->hostPath(quib_apptools2::AppFolder + QStringLiteral("\\Backups"))).removeRecursively();
  // The folder had to be removed first, as a file cannot be written where a folder stands.
  machine->writeFile(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), "x");
  select({QStringLiteral("App")});
  // Yes to the delete question, so what stops the delete is the backup and not the user. The
  // deactivation after it asks nothing.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form->AdvToolBarButton_ST_DeleteClick();
  form->MenuItem_ST_DeactivateClick();
  // Neither the delete nor the switch got through: the value is still there and the entry is still
  // active.
  EXPECT_TRUE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("App")));
  EXPECT_TRUE(node(QStringLiteral("App"))->Data<TTreeData_Autostart>()->isActive);
  const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_TRUE(shown.last().text.startsWith(QStringLiteral("Error creating backup-file! Operation aborted.")));
}

// The store gives no backup name, or gives one but cannot write its entries: each handler
// leaves the entries as they are and shows the backup error.
TEST_F(BootWindow, EveryHandlerLeavesTheEntriesWhenTheStoreFailsAndSaysSo) {
  // One row per handler. The two flags say which answers to queue, for a handler that meets an
  // unexpected box would take the wrong one.
  struct Handler {
    const char* what;
    std::function<void(TForm_BOOT&)> click;
    bool dialog;  // a dialog answered OK comes before the question
    bool question;
  };
  const Handler handlers[] = {
      {"delete", [](TForm_BOOT& f) { f.AdvToolBarButton_ST_DeleteClick(); }, false, true},
      {"deactivate", [](TForm_BOOT& f) { f.MenuItem_ST_DeactivateClick(); }, false, false},
      {"edit", [](TForm_BOOT& f) { f.AdvToolBarButton_ST_EditClick(); }, true, true},
      {"new over an existing name", [](TForm_BOOT& f) { f.AdvToolBarButton_ST_NewClick(); }, true, true},
  };
  // The command must really differ, since an edit that leaves the text alone asks nothing and
  // would not reach the backup.
  TForm_PLVX_ST_CommandLine::BeforeAsk = [](TForm_PLVX_ST_CommandLine& d) { d.Edit1->setText(QStringLiteral("C:\\other.exe")); };
  TForm_PLVX_ST_NewEntry::BeforeAsk = [](TForm_PLVX_ST_NewEntry& d) {
    d.Edit_CommandLine->setText(QStringLiteral("C:\\evil.exe"));
    d.Edit_Name->setText(QStringLiteral("Helper"));  // the user's existing entry
  };
  // Two faults times four handlers: eight runs, each with its own machine and window, so no run
  // sees the changes of another.
  for (const auto fault : {Backup_Registry::BackupFault::NoFileName, Backup_Registry::BackupFault::WritesFail}) {
    for (const Handler& h : handlers) {
      SCOPED_TRACE(std::string(h.what) + (fault == Backup_Registry::BackupFault::NoFileName ? ", no name" : ", writes fail"));
      make();
      open();
      form->NaviButtons[2]->Click();
      // The complete text of both hives, so a change anywhere is seen, not just one to Helper.
      const QByteArray system = machine->hiveText(QStringLiteral("system.reg"));
      const QByteArray user = machine->hiveText(QStringLiteral("user.reg"));
      select({QStringLiteral("Helper")});
      MessageBoxes::clearLog();
      // Answers are taken in the order they were queued, and the dialog comes before the question:
      // first OK, then Yes.
      if (h.dialog)
        MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
      if (h.question)
        MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
      // The fault is on for the click alone, so that setting up the machine and reading the
      // results are not hit by it.
      Backup_Registry::Backup_SetFaultForTests(fault);
      h.click(*form);
      Backup_Registry::Backup_SetFaultForTests(Backup_Registry::BackupFault::None);
      EXPECT_EQ(machine->hiveText(QStringLiteral("system.reg")), system);
      EXPECT_EQ(machine->hiveText(QStringLiteral("user.reg")), user);
      EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_USERS, Sid + QLatin1Char('\\') + kRun, QStringLiteral("Helper")), QStringLiteral("C:\\helper.exe"));
      const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
      ASSERT_FALSE(shown.isEmpty());
      EXPECT_TRUE(shown.last().text.startsWith(QStringLiteral("Error creating backup-file! Operation aborted."))) << qPrintable(shown.last().text);
      // The next round's make() replaces the machine, so this window may not outlive it.
      form.reset();
    }
  }
}

// An entry whose name the backup file cannot carry (a line break) is left by a delete within
// an open backup, and the user is told; the others of the selection go.
TEST_F(BootWindow, AnEntryWhoseBackupFailsIsLeftAndTheUserIsTold) {
  make();
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Line\nBreak"), QStringLiteral("C:\\gone\\lb.exe"));
  open();
  form->NaviButtons[2]->Click();
  // Both are selected, and one failing backup must not stop the other entry from being deleted.
  select({QStringLiteral("Gone"), QStringLiteral("Line\nBreak")});
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form->AdvToolBarButton_ST_DeleteClick();
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Gone")));
  // What cannot be given back must not be deleted, so the value stays with its command.
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Line\nBreak")), QStringLiteral("C:\\gone\\lb.exe"));
  const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_TRUE(shown.last().text.startsWith(QStringLiteral("Error creating backup-file! Operation aborted."))) << qPrintable(shown.last().text);
  EXPECT_TRUE(node(QStringLiteral("Line\nBreak")));
}

// An entry or task another program removed while the list was open: each handler names it as
// gone, writes nothing, and leaves no backup that the backups page would not list.
TEST_F(BootWindow, AnEntryOrTaskRemovedMeanwhileIsNamedAsGoneAndLeavesNoUnlistedBackup) {
  // The table of the test above with a flag added: task chooses the page, the way the item is
  // removed and the message expected.
  struct Handler {
    const char* what;
    bool task;
    std::function<void(TForm_BOOT&)> click;
    bool dialog;
    bool question;
  };
  const Handler handlers[] = {
      {"delete an entry", false, [](TForm_BOOT& f) { f.AdvToolBarButton_ST_DeleteClick(); }, false, true},
      {"deactivate an entry", false, [](TForm_BOOT& f) { f.MenuItem_ST_DeactivateClick(); }, false, false},
      {"edit an entry", false, [](TForm_BOOT& f) { f.AdvToolBarButton_ST_EditClick(); }, true, true},
      {"delete a task", true, [](TForm_BOOT& f) { f.AdvToolBarButton_ST_DeleteClick(); }, false, true},
      {"deactivate a task", true, [](TForm_BOOT& f) { f.MenuItem_ST_DeactivateClick(); }, false, false},
  };
  TForm_PLVX_ST_CommandLine::BeforeAsk = [](TForm_PLVX_ST_CommandLine& d) { d.Edit1->setText(QStringLiteral("C:\\other.exe")); };
  for (const Handler& h : handlers) {
    SCOPED_TRACE(h.what);
    make();
    open();
    if (h.task) {
      form->NaviButtons[3]->Click();
      // Preset 4 lists the tasks without a filter, so the row can be selected whatever the default
      // preset shows.
      form->ComboBoxEx_Tasks->setCurrentIndex(4);
      for (TVirtualNode* n : form->VirtualDrawTree_Tasks->Model()->AllNodes())
        if (n->Data<TTreeData_Task>()->Name == QStringLiteral("Update at boot"))
          form->VirtualDrawTree_Tasks->SetSelected(n, true);
      // Removed behind the window's back: the row stays selected in a list that no longer matches
      // the disk.
      ASSERT_TRUE(QFile::remove(machine->hostPath(Tasks + QStringLiteral("\\Vendor\\Update at boot"))));
    } else {
      form->NaviButtons[2]->Click();
      select({QStringLiteral("Helper")});
      // The same for an entry: the value goes, while the window still shows and selects it.
      ASSERT_TRUE(quib_REG::Reg_DeleteValue(HKEY_USERS, Sid + QLatin1Char('\\') + kRun, QStringLiteral("Helper")));
    }
    MessageBoxes::clearLog();
    if (h.dialog)
      MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
    if (h.question)
      MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
    h.click(*form);
    const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
    ASSERT_FALSE(shown.isEmpty());
    // The messages for tasks and entries differ, but both carry the item's name in the place of
    // %1.
    const QString expected = h.task ? QString(ProjectMessages::MESSAGE_BOOT_TASKS_GONE).replace(QStringLiteral("%1"), QStringLiteral("Update at boot"))
                                    : QString(ProjectMessages::MESSAGE_ST_ENTRY_GONE).replace(QStringLiteral("%1"), QStringLiteral("Helper"));
    EXPECT_EQ(shown.last().text, expected);
    // Nothing was made again nor changed: the entry stays gone, the others stay as they were.
    EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_USERS, Sid + QLatin1Char('\\') + kRun, QStringLiteral("Helper")) && !h.task);
    // App stands for the other entries, none of which may be touched by an action on a missing
    // one.
    EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("App")),
              QStringLiteral("\"C:\\Program Files\\App\\app.exe\" /tray"));
    // Every backup file written has its companion, so the backups page lists it.
    const QDir backups(machine->hostPath(quib_apptools2::AppFolder + QStringLiteral("\\Backups")));
    // Counts the backup files on disk and compares that with the rows the store can list. No file
    // and no row is a valid result as well.
    const QStringList regs = backups.entryList({QStringLiteral("*.reg")}, QDir::Files);
    TBackups store;
    store.Read_Backups();
    EXPECT_EQ(store.RowCount(), regs.size()) << qPrintable(regs.join(u' '));
    // The list was read again: the entry is not shown any more.
    if (h.task) {
      for (TVirtualNode* n : form->VirtualDrawTree_Tasks->Model()->AllNodes())
        EXPECT_NE(n->Data<TTreeData_Task>()->Name, QStringLiteral("Update at boot"));
    } else {
      EXPECT_FALSE(node(QStringLiteral("Helper")));
    }
    form.reset();
  }
}

// Goes through three dialogs: a complete new entry, one without a name and an edit that changes
// nothing.
TEST_F(BootWindow, NewEntryLandsInTheUsersHiveAndEditingTheSameTextAsksNothing) {
  make();
  open();
  form->NaviButtons[2]->Click();
  // The hook runs before the dialog is answered and stands in for the user's typing.
  TForm_PLVX_ST_NewEntry::BeforeAsk = [](TForm_PLVX_ST_NewEntry& d) {
    d.Edit_CommandLine->setText(QStringLiteral("C:\\new tool\\tool.exe -quiet"));
    d.Edit_Name->setText(QStringLiteral("New tool"));
  };
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  // The first answer closes the dialog, the second confirms the question that follows it.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form->AdvToolBarButton_ST_NewClick();
  // The new entry belongs to the interactive user, so it is written under the SID, and the check
  // below shows that the machine-wide key did not get it.
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_USERS, Sid + QLatin1Char('\\') + kRun, QStringLiteral("New tool")),
            QStringLiteral("C:\\new tool\\tool.exe -quiet"));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("New tool")));
  ASSERT_TRUE(node(QStringLiteral("New tool")));

  // An empty name: the warning, no entry.
  TForm_PLVX_ST_NewEntry::BeforeAsk = [](TForm_PLVX_ST_NewEntry& d) { d.Edit_CommandLine->setText(QStringLiteral("C:\\x.exe")); };
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  form->AdvToolBarButton_ST_NewClick();
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(MessageBoxes::log().first().text, ProjectMessages::MESSAGE_ST_COMMAND_OR_NAME_EMPTY);
  // The OK was used up by the dialog, so the dialog was really shown before the warning came.
  EXPECT_EQ(MessageBoxes::queuedAnswers(), 0);

  // The command-line dialog left as it was: no question.
  select({QStringLiteral("App")});
  MessageBoxes::clearLog();
  // No hook is set for this dialog, so OK returns the command just as it was loaded.
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  form->AdvToolBarButton_ST_EditClick();
  for (const MessageBoxes::Shown& s : MessageBoxes::log())
    EXPECT_NE(s.kind, QStringLiteral("YesNo"));
}

TEST_F(BootWindow, TasksPageFiltersSwitchesAndDeletes) {
  make();
  open();
  form->NaviButtons[3]->Click();
  EXPECT_EQ(page(), 3);
  // Tasks can be switched and deleted here but not edited or made, so both buttons are hidden and
  // not merely disabled.
  EXPECT_TRUE(form->QuibButton_Edit->isHidden());
  EXPECT_TRUE(form->QuibButton_New->isHidden());
  const int total = form->VirtualDrawTree_Tasks->Model()->TotalCount();
  // Preset 0: the boot task outside the Windows folder only.
  EXPECT_EQ(form->Label_Total->text(), ProjectMessages::Counted(ProjectMessages::MESSAGE_TASKS_HEADER, total) + QStringLiteral(" (") +
                                           ProjectMessages::MESSAGE_TASKS_HEADER_FILTERED.arg(1) + QLatin1Char(')'));
  form->ComboBoxEx_Tasks->setCurrentIndex(4);
  // With preset 4 the header is the bare total, without the filtered count in brackets.
  EXPECT_EQ(form->Label_Total->text(), ProjectMessages::Counted(ProjectMessages::MESSAGE_TASKS_HEADER, total));
  // The task's description begins "Keeps the app", so this finds one task only if descriptions are
  // searched and case is ignored.
  form->CurvyEdit_Filter->setText(QStringLiteral("keeps the"));
  EXPECT_EQ(form->Label_Total->text(), ProjectMessages::Counted(ProjectMessages::MESSAGE_TASKS_HEADER, total) + QStringLiteral(" (") +
                                           ProjectMessages::MESSAGE_TASKS_HEADER_FILTERED.arg(1) + QLatin1Char(')'));
  form->CurvyEdit_Filter->setText(QStringLiteral("no such text anywhere"));
  // The window itself is hidden, so isVisible() would be false in any case. isVisibleTo() tells
  // whether the panel would show together with its page.
  EXPECT_TRUE(form->Panel_NothingFound->isVisibleTo(form->TabSheet_Tasks));
  EXPECT_FALSE(form->VirtualDrawTree_Tasks->isVisibleTo(form->TabSheet_Tasks));
  // The tasks have to be listed again before one of them can be selected below.
  form->CurvyEdit_Filter->clear();

  TVirtualNode* boot = nullptr;
  for (TVirtualNode* n : form->VirtualDrawTree_Tasks->Model()->AllNodes())
    if (n->Data<TTreeData_Task>()->Name == QStringLiteral("Update at boot"))
      boot = n;
  ASSERT_TRUE(boot);
  form->VirtualDrawTree_Tasks->SetSelected(boot, true);
  EXPECT_TRUE(form->QuibButton_Deactivate->isEnabled());
  form->MenuItem_ST_DeactivateClick();
  // Starts as true, so that the false below must come from the task and not from the variable.
  bool on = true;
  // A new TTasks object reads the status on its own, so this checks the task itself and not the
  // window's list.
  ASSERT_TRUE(TTasks().GetTaskStatus(QStringLiteral("\\Vendor\\Update at boot"), on));
  EXPECT_FALSE(on);
  // The selection is kept after the switch, and the buttons now offer the opposite action.
  EXPECT_TRUE(form->QuibButton_Activate->isEnabled());

  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form->AdvToolBarButton_ST_DeleteClick();
  EXPECT_TRUE(MessageBoxes::log().first().text.contains(QStringLiteral("Update at boot")));
  // After the delete the status cannot be read, so the call itself returns false.
  EXPECT_FALSE(TTasks().GetTaskStatus(QStringLiteral("\\Vendor\\Update at boot"), on));
  // Compared with the total from before, since the machine may have other tasks of its own.
  EXPECT_EQ(form->VirtualDrawTree_Tasks->Model()->TotalCount(), total - 1);
}

// Two tasks of one name, in the root folder and in a subfolder: a row's buttons act on that
// row's task, whichever of the two comes first.
TEST_F(BootWindow, ATaskRowActsOnItsOwnTaskWhenAnotherFolderHasOneOfTheSameName) {
  // Two rows times two actions: four runs, so each task is once the one acted on and once the one
  // left alone, for both actions.
  for (const char* row : {"\\Sub\\T5Task", "\\T5Task"}) {
    for (const bool remove : {false, true}) {
      SCOPED_TRACE(std::string(row) + (remove ? ", delete" : ", deactivate"));
      make();
      const QString mine = Tasks + QLatin1String(row);
      // The counterpart of mine: the root task if the row is the one in Sub, and the other way
      // round.
      const QString other = Tasks + (QLatin1String(row) == QLatin1String("\\T5Task") ? QStringLiteral("\\Sub\\T5Task") : QStringLiteral("\\T5Task"));
      for (const QString& file : {mine, other})
        machine->writeFile(file, utf16(task(QStringLiteral("<LogonTrigger/>"), QStringLiteral("C:\\t5.exe"))));
      // Both files have the same contents, so a mix-up shows in which file changed and not in what
      // it holds.
      const QByteArray otherBefore = machine->readFile(other), mineBefore = machine->readFile(mine);
      open();
      form->NaviButtons[3]->Click();
      form->ComboBoxEx_Tasks->setCurrentIndex(4);
      TVirtualNode* selected = nullptr;
      // Found by path, since the two names are equal.
      for (TVirtualNode* n : form->VirtualDrawTree_Tasks->Model()->AllNodes())
        if (n->Data<TTreeData_Task>()->Path == QLatin1String(row))
          selected = n;
      ASSERT_TRUE(selected);
      form->VirtualDrawTree_Tasks->SetSelected(selected, true);
      MessageBoxes::clearLog();
      if (remove)
        MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
      remove ? form->AdvToolBarButton_ST_DeleteClick() : form->MenuItem_ST_DeactivateClick();
      // The point of the test: the task of the same name in the other folder keeps its bytes.
      EXPECT_EQ(machine->readFile(other), otherBefore);
      if (remove) {
        EXPECT_FALSE(QFileInfo::exists(machine->hostPath(mine)));
      } else {
        bool on = true;
        ASSERT_TRUE(TTasks().GetTaskStatus(QLatin1String(row), on));
        EXPECT_FALSE(on);
      }
      // The backup holds the task that changed, and gives it back.
      form.reset();
      TBackups store;
      store.Read_Backups();
      // One backup, and restoring it must change the file of the chosen row back without touching
      // the other.
      ASSERT_EQ(store.RowCount(), 1);
      store.SetSelected(0, true);
      ASSERT_TRUE(store.Restore_Selected());
      EXPECT_EQ(machine->readFile(mine), mineBefore);
      EXPECT_EQ(machine->readFile(other), otherBefore);
    }
  }
}

// Switching and deleting a task copy its definition file into the window's backup first:
// with the store failing the file stays as it was and the user is told; with the store
// working, restoring the backup gives the file back byte for byte.
TEST_F(BootWindow, TaskChangesWaitForTheCopyOfTheirFileAndItsRestoreGivesItBack) {
  const QString file = Tasks + QStringLiteral("\\Vendor\\Update at boot");
  // Selects the task in the window of the moment; the form is made anew in each round, so it is
  // reached through this.
  const auto selectBoot = [this] {
    for (TVirtualNode* n : form->VirtualDrawTree_Tasks->Model()->AllNodes())
      if (n->Data<TTreeData_Task>()->Name == QStringLiteral("Update at boot"))
        form->VirtualDrawTree_Tasks->SetSelected(n, true);
  };
  // Four settings times two actions. The last setting is the working store, and only its rounds go
  // on to the restore.
  for (const auto fault : {Backup_Registry::BackupFault::NoFileName, Backup_Registry::BackupFault::WritesFail,
                           Backup_Registry::BackupFault::CopiesFail, Backup_Registry::BackupFault::None}) {
    for (const bool remove : {false, true}) {
      SCOPED_TRACE(std::string(remove ? "delete" : "deactivate") + ", fault " + std::to_string(int(fault)));
      make();
      open();
      form->NaviButtons[3]->Click();
      form->ComboBoxEx_Tasks->setCurrentIndex(4);
      selectBoot();
      // Read before the click; it is the measure both for "unchanged" after a fault and for "given
      // back" after a restore.
      const QByteArray before = machine->readFile(file);
      ASSERT_FALSE(before.isEmpty());
      MessageBoxes::clearLog();
      if (remove)
        MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
      Backup_Registry::Backup_SetFaultForTests(fault);
      remove ? form->AdvToolBarButton_ST_DeleteClick() : form->MenuItem_ST_DeactivateClick();
      Backup_Registry::Backup_SetFaultForTests(Backup_Registry::BackupFault::None);
      if (fault != Backup_Registry::BackupFault::None) {
        EXPECT_EQ(machine->readFile(file), before);
        ASSERT_FALSE(MessageBoxes::log().isEmpty());
        EXPECT_TRUE(MessageBoxes::log().last().text.startsWith(QStringLiteral("Error creating backup-file! Operation aborted.")));
        // The continue below skips the reset further down, so the window is dropped here.
        form.reset();
        continue;
      }
      // A deleted file counts as empty bytes. As before is known not to be empty, one comparison
      // serves for the delete and for the switch.
      EXPECT_NE(QFileInfo::exists(machine->hostPath(file)) ? machine->readFile(file) : QByteArray(), before);
      form.reset();
      TBackups store;
      store.Read_Backups();
      ASSERT_EQ(store.RowCount(), 1);
      store.SetSelected(0, true);
      ASSERT_TRUE(store.Restore_Selected());
      // Compared byte for byte, so the mark and the line ends must come back too.
      EXPECT_EQ(machine->readFile(file), before);
    }
  }
}

// A language file's unit of seconds is text beside the number on the boot bars, whatever it holds.
TEST_F(BootWindow, ALanguagesUnitOfSecondsIsNeverAFormat) {
  // The text is global, so it is put back at the end. It is changed before make() because the bars
  // get their format while the window is set up.
  const QString saved = ProjectMessages::MESSAGE_SECONDS;
  // Holds both printf and Qt placeholders, so that it would show or crash if either kind of
  // formatting were applied to it.
  ProjectMessages::MESSAGE_SECONDS = QStringLiteral("%s%s%s%s%s%s%n%n %1");
  make();
  open();
  form->resize(1000, 700);
  form->NaviButtons[1]->Click();
  for (TCapacityBar* bar : {form->AdvSmoothCapacityBar_BootTime, form->AdvSmoothCapacityBar_Shutdown}) {
    // The number gets its two decimals and the unit follows it letter for letter, with "%1" still
    // standing.
    EXPECT_EQ(TCapacityBar::FormatValue(bar->LegendFormat, 45), QStringLiteral("45.00 %s%s%s%s%s%s%n%n %1"));
    // Painting is tried as well, as the bar formats its legend there.
    EXPECT_FALSE(bar->grab().isNull());
  }
  EXPECT_FALSE(form->grab().isNull());
  ProjectMessages::MESSAGE_SECONDS = saved;
}

// The navigation's captions are painted below their icons: each button is tall enough for its
// caption, and the buttons neither overlap nor leave the column at the page's least size.
TEST_F(BootWindow, NavigationButtonsShowTheirCaptionsWhole) {
  make();
  open();
  form->resize(894, 698);
  const int least = WindowSkinning::NaviButtonLeastHeight();
  // The first row of pixels still free below the buttons seen so far.
  int below = 0;
  for (TZarnelMouseImage3State* b : form->NaviButtons) {
    SCOPED_TRACE(b->objectName().toStdString());
    EXPECT_GE(b->height(), least);
    // Relies on the buttons being stored from top to bottom: each must start at or below the end
    // of the one before.
    EXPECT_GE(b->y(), below);
    // bottom() is the last row inside the button, so one is added: a button at 0 with a height of
    // 80 ends at 79, and the next may start at 80.
    below = b->geometry().bottom() + 1;
    // Equality is allowed: the last button may end exactly at the column's lower edge.
    EXPECT_LE(below, b->parentWidget()->height());
  }
}

TEST_F(BootWindow, PicturesOfEveryView) {
  make();
  open();
  form->resize(1000, 700);
  // In the order of the navigation buttons, whose index is used for the names as well.
  const char* names[] = {"overview", "boot", "entries", "tasks", "shutdown"};
  for (int i = 0; i < 5; ++i) {
    form->NaviButtons[i]->Click();
    // With an entry selected the picture shows the page's buttons enabled.
    if (i == 2)
      select({QStringLiteral("App")});
    if (i == 3)
      form->ComboBoxEx_Tasks->setCurrentIndex(4);
    // The window is never shown; grab() paints it into a picture all the same. Saving gives false
    // if the file cannot be written.
    EXPECT_TRUE(form->grab().save(shotDir() + QStringLiteral("/boot_%1.png").arg(QLatin1String(names[i]))));
  }
  TForm_PLVX_ST_NewEntry dialog;
  dialog.Edit_CommandLine->setText(QStringLiteral("C:\\Program Files\\App\\app.exe"));
  EXPECT_TRUE(dialog.grab().save(shotDir() + QStringLiteral("/boot_newentry.png")));
  {
    // Its title speaks the interface's language as its other texts do.
    const QString before = global::LanguageCode.get();
    // The texts are set back before the language changes, so that none of the old language are
    // kept for the new dialog.
    ProjectMessages::Reset();
    global::LanguageCode.set(QStringLiteral("en-us"));
    TForm_PLVX_ST_NewEntry english;
    EXPECT_EQ(english.windowTitle(), QStringLiteral("New start-up entry"));
    // Language and texts are global, so both are put back for the views and tests that follow.
    global::LanguageCode.set(before);
    ProjectMessages::Reset();
  }

  // A machine without events or tasks of its own: the nothing-found views.
  form.reset();
  // Without fill() there are no boot events in the channel, which is what the next page needs.
  make(false);
  open();
  form->resize(1000, 700);
  form->NaviButtons[1]->Click();
  // The button for page 1 leads to page 6 when there is no boot to show.
  EXPECT_EQ(page(), 6);
  EXPECT_TRUE(form->grab().save(shotDir() + QStringLiteral("/boot_nothingfound.png")));
  form->NaviButtons[3]->Click();
  // A filter that matches nothing gives the tasks page its own nothing-found view, even if the
  // machine has tasks.
  form->CurvyEdit_Filter->setText(QStringLiteral("nothing matches this"));
  EXPECT_TRUE(form->grab().save(shotDir() + QStringLiteral("/boot_tasks_nothingfound.png")));
  // No entry is selected here, unlike in the earlier picture of this page.
  form->NaviButtons[2]->Click();
  EXPECT_TRUE(form->grab().save(shotDir() + QStringLiteral("/boot_entries_default.png")));
}

} // namespace
