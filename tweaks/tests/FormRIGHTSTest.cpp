/*
 * Drives the TForm_RIGHTS window against a test machine and checks three things: what the window
 * shows, what reaches the registry, and which account's hive is mounted. Each test builds its
 * GuiEnvironment first and the window second, then calls QuibThreadTimer_StarterTimer() by hand,
 * which fills the user list, reads the policies and enables Apply. Message box answers are queued
 * before the click that raises the box. The program picker is replaced through static hooks that
 * outlive a window, so a test that sets one also puts it back.
 */
#include "tweaks/rights/FormRIGHTS.h"

#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_folderpicker.h"
#include "platform/Machine.h"
#include "platform/RegistryStore.h"
#include "tweaks/tests/TweakGuiSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include "foundation/FormMachinePicker.h"
#include <QFileInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace PM = ProjectMessages;
using tweaktest::GuiEnvironment;
using tweaktest::State;

namespace {
// Empty while no account's hive is mounted; otherwise the name to compare with
// TRights::MountName().
QString mounted() { return platform::Machine::current()->registry().mountedHiveName(); }
const QString kExplorer = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer");
const QString kSystem = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");
}

// "Add" opens the machine's picker at the machine's drives, never in the program's host working
// folder; the program chosen there is listed by its file name.
TEST(FormRIGHTS, AddOpensAtTheMachinesDrives) {
  GuiEnvironment env;
  testkit::TestMachine* machine = env.machine.get();
  ASSERT_TRUE(QDir().mkpath(machine->hostPath(QStringLiteral("C:\\Games"))));
  machine->writeFile(QStringLiteral("C:\\Games\\Tetris.exe"), "MZ");
  // Only there to be filtered out: the picker's listing of C:\Games must not contain it.
  machine->writeFile(QStringLiteral("C:\\Games\\readme.txt"), "r");
  TForm_RIGHTS w;
  w.QuibThreadTimer_StarterTimer();
  // The box starts clear, so this click turns it on and enables Add. A disabled button ignores
  // click(), and the picker would then not open.
  w.Box(TRights::RowDisallowRun)->click();
  // Starts as a text that is not empty, so the isEmpty() check below also fails when the watcher
  // was never called.
  QString openedIn = QStringLiteral("not opened");
  QStringList drives, games;
  // The watcher plays the user while the click on Add is still running, and its return value is
  // the dialog's result. It holds references to the locals above, which is why it is cleared right
  // after the click.
  quib_folderpicker::Picker_SetWatcher([&](TForm_MachinePicker& picker) {
    openedIn = picker.Folder();
    drives = picker.ListedNames();
    EXPECT_TRUE(picker.Open(QStringLiteral("C:\\Games")));
    games = picker.ListedNames();
    EXPECT_TRUE(picker.Select(QStringLiteral("Tetris.exe")));
    return int(QDialog::Accepted);
  });
  w.Button_DisallowRun_Add->click();
  quib_folderpicker::Picker_SetWatcher({});
  // An empty folder is the level above the drives, which is why the names listed there include
  // "C:".
  EXPECT_TRUE(openedIn.isEmpty()) << openedIn.toStdString();
  EXPECT_TRUE(drives.contains(QStringLiteral("C:"))) << drives.join(u',').toStdString();
  // Programs only, as its filter says.
  EXPECT_EQ(games, (QStringList{QStringLiteral(".."), QStringLiteral("Tetris.exe")}));
  ASSERT_EQ(w.ListBox_DisallowRun->count(), 1);
  EXPECT_EQ(w.ListBox_DisallowRun->item(0)->text(), QStringLiteral("Tetris.exe"));
}

// The list and its buttons follow the box however it changes: a click, the keyboard, or an
// assistive tool that sets the state without a click.
TEST(FormRIGHTS, ListFollowsItsBoxHoweverItChanges) {
  GuiEnvironment env;
  TForm_RIGHTS w;
  w.QuibThreadTimer_StarterTimer();
  QCheckBox* box = w.Box(TRights::RowDisallowRun);
  ASSERT_FALSE(box->isChecked());
  // Starting from a clear box, each of the three values is a real change; Qt sends no signal when
  // the state stays the same. setChecked() emits toggled but not clicked, so a list wired to
  // clicked alone would fail here.
  for (const bool on : {true, false, true}) {
    box->setChecked(on);
    EXPECT_EQ(w.Button_DisallowRun_Add->isEnabled(), on);
    EXPECT_EQ(w.ListBox_DisallowRun->isEnabled(), on);
    EXPECT_EQ(w.Button_DisallowRun_DeleteAll->isEnabled(), on);
  }
  // The loop ends with the box on, so toggle() turns it off.
  box->toggle();
  EXPECT_FALSE(w.Button_DisallowRun_Add->isEnabled());
}

// Follows one window from the console user to all users. Boxes are first filled from
// HKEY_CURRENT_USER and Apply writes there; choosing the second entry moves the root to
// HKEY_LOCAL_MACHINE and reads the boxes again.
TEST(FormRIGHTS, StartsOnTheConsoleUserAndAppliesThere) {
  GuiEnvironment env;
  // Stored before the starter runs, because that is when the boxes are read; Box(24) shows it
  // below.
  quib_REG::Reg_WriteDWord(win::HKEY_CURRENT_USER, kSystem, QStringLiteral("DisableTaskMgr"), 1);
  TForm_RIGHTS w;
  // Apply stays disabled until the starter has read the machine, so boxes that were never filled
  // cannot be written.
  EXPECT_FALSE(w.QuibButton_Apply->isEnabled());
  w.QuibThreadTimer_StarterTimer();
  ASSERT_EQ(w.ComboBox_User->count(), 2);
  EXPECT_EQ(w.ComboBox_User->itemText(1), PM::MESSAGE_USERS_ALLUSERS);
  EXPECT_EQ(w.ComboBox_User->currentIndex(), 0);
  EXPECT_TRUE(w.QuibButton_Apply->isEnabled());
  EXPECT_TRUE(w.Box(24)->isChecked());
  EXPECT_FALSE(w.Box(15)->isEnabled());  // Windows 10
  // The window is never shown in this test, so isVisible() would be false for every control.
  // isVisibleTo() asks whether the list would show along with its window.
  EXPECT_FALSE(w.ListView_ControlPanel->isVisibleTo(&w));
  EXPECT_FALSE(w.ListBox_DisallowRun->isEnabled());

  w.Box(TRights::RowDisallowRun)->click();
  EXPECT_TRUE(w.ListBox_DisallowRun->isEnabled());
  // PickProgram is static and shared by all windows, so the real one is kept and put back after
  // the clicks.
  const auto saved = TForm_RIGHTS::PickProgram;
  TForm_RIGHTS::PickProgram = [](QWidget*) { return QStringLiteral("C:/Games/Tetris.exe"); };
  w.Button_DisallowRun_Add->click();
  // The same program picked a second time must not be listed twice, hence the count of 1.
  w.Button_DisallowRun_Add->click();
  TForm_RIGHTS::PickProgram = saved;
  EXPECT_EQ(w.ListBox_DisallowRun->count(), 1);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_Apply->Click();
  // Programs are stored as numbered values below the DisallowRun key, by file name only:
  // C:/Games/Tetris.exe becomes value "1" with the text Tetris.exe.
  EXPECT_EQ(State(win::HKEY_CURRENT_USER, kExplorer + QStringLiteral("\\DisallowRun"), QStringLiteral("1")),
            QStringLiteral("sz:Tetris.exe"));

  // All users: the hint once, remembered when ticked.
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK, true);
  // The handler runs inside this call, so the hint's answer and its tick have to be queued
  // beforehand.
  w.ComboBox_User->setCurrentIndex(1);
  EXPECT_EQ(w.Rights.CURRENT_ROOT, win::HKEY_LOCAL_MACHINE);
  // DisableTaskMgr was set for the console user only, so the box clears once the machine-wide root
  // is read.
  EXPECT_FALSE(w.Box(24)->isChecked());
  EXPECT_EQ(State(win::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 27\\Options"),
                  QStringLiteral("UserManager_HideHintAllUsers")), QStringLiteral("dword:1"));
}

// The user's hive read-only: Apply names the file and the remedy, and the restriction is not
// said as set.
TEST(FormRIGHTS, ApplyOnAReadOnlyHiveNamesTheFile) {
  GuiEnvironment env;
  const QStringList hives = env.readOnlyHives();
  TForm_RIGHTS w;
  w.QuibThreadTimer_StarterTimer();
  ASSERT_TRUE(w.QuibButton_Apply->isEnabled());
  // Flipping the box gives Apply something to write; without a change no write could be refused.
  w.Box(24)->setChecked(!w.Box(24)->isChecked());
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_Apply->Click();
  const QStringList errors = GuiEnvironment::shown(QStringLiteral("System"));
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_TRUE(GuiEnvironment::namesReadOnlyHive(errors.last(), hives)) << errors.join(u'|').toStdString();
  // filter() matches part of a text, so the restart hint would be found inside a longer message
  // too.
  EXPECT_TRUE(GuiEnvironment::shown(QStringLiteral("Ok")).filter(PM::MESSAGEHTML_REBOOT_NEEDED_V2).isEmpty());
  env.writableHives();
}

// Saves a picture of each of the four pages, named after the page. Only the saving is checked, not
// the content.
TEST(FormRIGHTS, PagesOffscreen) {
  GuiEnvironment env(GuiEnvironment::windows7());
  TForm_RIGHTS w;
  w.resize(900, 620);
  w.show();
  w.QuibThreadTimer_StarterTimer();
  for (int i = 1; i <= 4; ++i) {
    w.NaviButtons[i]->Click();
    // Lets pending layout and paint work finish before the picture is taken.
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.grab().toImage().save(GuiEnvironment::shotPath(QStringLiteral("rights_") + w.PageControl1->currentWidget()->objectName())));
  }
}

// The control panel's applets are listed with their whole names (Windows 7, where the list shows).
TEST(FormRIGHTS, AppletNamesShowWhole) {
  GuiEnvironment env(GuiEnvironment::windows7());
  for (const char* folder : {"System32", "SysWOW64"})
    for (const char* cpl : {"appwiz.cpl", "firewall.cpl", "wscui.cpl", "bthprops.cpl", "access.cpl", "desk.cpl"})
      env.machine->writeFile(QStringLiteral("C:\\Windows\\") + QLatin1String(folder) + u'\\' + QLatin1String(cpl), "MZ");
  TForm_RIGHTS w;
  // The width matters: the last check below needs 100 pixels of the list left beside the name
  // column.
  w.resize(900, 620);
  w.show();
  w.QuibThreadTimer_StarterTimer();
  QTreeWidget* list = w.ListView_ControlPanel;
  ASSERT_GE(list->topLevelItemCount(), 6);
  // Room for the check box and icon (about 40 pixels) besides each name.
  const QFontMetrics fm(list->font());
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    EXPECT_GE(list->columnWidth(0), fm.horizontalAdvance(list->topLevelItem(i)->text(0)) + 40)
        << list->topLevelItem(i)->text(0).toStdString();
  EXPECT_GE(list->viewport()->width() - list->columnWidth(0), 100);
}

// Another account's hive is loaded only while that account is selected: the one before is
// unloaded (and saved) first, and closing or freeing the window leaves none behind.
TEST(FormRIGHTS, OneLoadedHiveAtATimeAndNoneAfterTheWindow) {
  testkit::TestMachineOptions o;
  // Each account carries a different policy, so the boxes tell whose hive is being read: "other"
  // ticks Box(6), "third" ticks Box(7).
  const struct { const char* name; const char* sid; const char* value; } accounts[] = {
      {"other", "S-1-5-21-1111111111-2222222222-3333333333-1002", "NoAddPrinter"},
      {"third", "S-1-5-21-1111111111-2222222222-3333333333-1003", "NoDeletePrinter"}};
  // An account needs both entries: the profile list leads from its SID to its folder, and the SAM
  // key holds its name. Backslashes are doubled once for the registry text and once more for the
  // C++ literal.
  for (const auto& a : accounts)
    o.systemReg += QStringLiteral("[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\ProfileList\\\\%1]\n"
                                  "\"ProfileImagePath\"=str(2):\"C:\\\\Users\\\\%2\"\n\n"
                                  "[SAM\\\\SAM\\\\Domains\\\\Account\\\\Users\\\\Names\\\\%2]\n\"Privilege\"=dword:00000001\n\n")
                       .arg(QLatin1String(a.sid), QLatin1String(a.name));
  GuiEnvironment env(o);
  for (const auto& a : accounts)
    env.machine->writeFile(QStringLiteral("C:\\Users\\%1\\NTUSER.DAT").arg(QLatin1String(a.name)),
                           "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\" + QByteArray(a.sid) +
                               "\n\n#arch=win64\n\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Policies\\\\Explorer] "
                               "1700000000\n\"" + QByteArray(a.value) + "\"=dword:00000001\n");
  // Looks the account up by name, so the test does not depend on the order of the list. Entries of
  // Rights.Users and of the combo box share one index.
  const auto select = [](TForm_RIGHTS& w, const char* name) {
    for (int i = 0; i < w.Rights.Users.size(); ++i)
      if (w.Rights.Users[i].UserName == QLatin1String(name))
        w.ComboBox_User->setCurrentIndex(i);
  };
  {
    TForm_RIGHTS w;
    w.QuibThreadTimer_StarterTimer();
    EXPECT_TRUE(mounted().isEmpty());  // the console user's hive is the machine's own
    select(w, "other");
    EXPECT_EQ(mounted(), TRights::MountName());
    EXPECT_TRUE(w.Box(6)->isChecked());
    EXPECT_FALSE(w.Box(7)->isChecked());
    // A change to "other" that has to survive the switch to "third" below.
    w.Box(9)->setChecked(true);
    MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
    w.QuibButton_Apply->Click();
    select(w, "third");
    EXPECT_EQ(mounted(), TRights::MountName());
    EXPECT_FALSE(w.Box(6)->isChecked());
    EXPECT_TRUE(w.Box(7)->isChecked());
    // Reads the file itself rather than the registry, which proves that unloading saved the
    // change.
    EXPECT_TRUE(env.machine->readFile(QStringLiteral("C:\\Users\\other\\NTUSER.DAT")).contains("\"NoCDBurning\"=dword:00000001"));
    w.close();
    EXPECT_TRUE(mounted().isEmpty());
  }
  {
    // Deleted without close(), so here the destructor alone has to unload the hive.
    auto* w = new TForm_RIGHTS;
    w->QuibThreadTimer_StarterTimer();
    select(*w, "third");
    EXPECT_EQ(mounted(), TRights::MountName());
    delete w;
    EXPECT_TRUE(mounted().isEmpty());
  }
}
