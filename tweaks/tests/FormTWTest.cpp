/*
 * Tests the TForm_TW window: which groups and tabs a Windows version gets, and how Refresh, Apply
 * and "Set to defaults" move settings between controls, registry, backups and message boxes. Tests
 * of the flow itself swap the real entries of Flows.Categories for one small pair of read and
 * write callbacks; tests of the table keep the real ones. A test that works step by step stops
 * QuibThreadTimer_Starter right after creation, so that the delayed first refresh cannot cut in,
 * and refreshes by hand where it needs to. Answers to message boxes are queued before the click
 * that raises them. Hooks, the program folder and the language are global, so they are put back
 * before the test ends.
 */
#include "tweaks/tw/FormTW.h"

#include "foundation/Backup_Registry.h"
#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/nogui_Backups.h"
#include "foundation/nogui_WineUnread.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/IniProfile.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "tweaks/tests/TweakGuiSupport.h"
#include "tests/testkit/BarLayout.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace PM = ProjectMessages;
using tweaktest::GuiEnvironment;
using tweaktest::State;
using win::HKEY_LOCAL_MACHINE;

namespace {

// A key used by these tests alone, so the window's real settings do not mix with the checks.
const QString kKey = QStringLiteral("SOFTWARE\\TwTest");

// Names the pages behind the tabs now on show, in tab order. A tab's position changes with the
// group, so each tab carries the index of its page in PageControl1 as its data, and the lookup
// goes through that.
QStringList tabs(const TForm_TW& w) {
  QStringList names;
  for (int t = 0; t < w.AdvOfficeTabSet1->count(); ++t)
    names << w.PageControl1->widget(w.AdvOfficeTabSet1->tabData(t).toInt())->objectName();
  return names;
}

// One test category: a flag row (rewritten on every Apply) and an if-changed row.
struct Category {
  // Counts runs of the read callback, which tells a test whether and how often a refresh took
  // place.
  int reads = 0;
  // These take the place of check boxes: reading sets them, a test changes them as a user would,
  // and writing stores them.
  bool flag = false, value = false;
  // Both callbacks keep this object's address and a reference to the window's flows. After this
  // call the object must not be moved or copied in place of the original, and it must exist for as
  // long as the flows can run.
  void addTo(TForm_TW& w) {
    TTweakFlows& flows = w.Flows;
    // The frame alone: the table's categories have tests of their own.
    flows.Categories.clear();
    flows.Categories.append({QStringLiteral("TEST"),
                             [this](bool defaults) {
                               // With defaults set, both states become true without a look at the
                               // registry, since || stops at the first true operand. Otherwise a
                               // state is true only when the stored value equals 1.
                               ++reads;
                               flag = defaults || TweakWrites::Equals({HKEY_LOCAL_MACHINE, kKey, QStringLiteral("F")}, 1);
                               value = defaults || TweakWrites::Equals({HKEY_LOCAL_MACHINE, kKey, QStringLiteral("V")}, 1);
                             },
                             [this, &flows] {
                               // The backup file is reached through the flows at the moment of
                               // writing, so the callback uses the one belonging to the run in
                               // progress, not the one from when it was added.
                               TweakWrites::Flag(flows.backupfile, {HKEY_LOCAL_MACHINE, kKey, QStringLiteral("F")}, flag);
                               TweakWrites::IfChanged(flows.backupfile, {HKEY_LOCAL_MACHINE, kKey, QStringLiteral("V")},
                                                      value, 1, 0);
                             }});
  }
};

} // namespace

// Each block builds its machine before its window, because the groups and tabs are settled by the
// Windows version found at creation. The blocks also keep the two machines from existing at the
// same time.
TEST(FormTW, GroupsAndTabsFollowTheWindowsVersion) {
  {
    GuiEnvironment env;  // Windows 10
    TForm_TW w;
    EXPECT_EQ(w.NaviButtons.size(), 10);
    // The button still exists and can be looked up by name; it is only hidden on Windows 10.
    EXPECT_FALSE(w.NaviButton(QStringLiteral("ZarnelMouseImage3State7"))->isVisibleTo(&w));
    // No button has been clicked yet, so these are the tabs of the group the window opens with.
    EXPECT_EQ(tabs(w), (QStringList{QStringLiteral("TabSheet_Anmeldung1"), QStringLiteral("TabSheet_Anmeldung2"),
                                    QStringLiteral("TabSheet_Anmeldung3")}));
    w.NaviButton(QStringLiteral("ZarnelMouseImage3State9"))->Click();
    EXPECT_EQ(tabs(w), (QStringList{QStringLiteral("TabSheet_Firefox_QX20"), QStringLiteral("TabSheet_MediaPlayer1"),
                                    QStringLiteral("TabSheet_MSOffice1"), QStringLiteral("TabSheet_Outlook1")}));
    EXPECT_EQ(w.AdvOfficeTabSet1->tabText(0), PM::MESSAGE_TW_NAVI8);
    w.NaviButton(QStringLiteral("ZarnelMouseImage3State5"))->Click();
    // Windows 10 has four tabs in this group. Windows 7 has five, with the Aero sheet added at the
    // end, as the second block checks.
    EXPECT_EQ(tabs(w).size(), 4);
    // A tab shows its page.
    w.AdvOfficeTabSet1->setCurrentIndex(2);
    EXPECT_EQ(w.PageControl1->currentWidget()->objectName(), QStringLiteral("TabSheet_Superbar1"));
    // The button of the group on show is disabled, which marks it as the current one.
    EXPECT_FALSE(w.NaviButton(QStringLiteral("ZarnelMouseImage3State5"))->isEnabled());
  }
  {
    GuiEnvironment env(GuiEnvironment::windows7());
    TForm_TW w;
    EXPECT_TRUE(w.NaviButton(QStringLiteral("ZarnelMouseImage3State7"))->isVisibleTo(&w));
    w.NaviButton(QStringLiteral("ZarnelMouseImage3State5"))->Click();
    EXPECT_EQ(tabs(w).last(), QStringLiteral("TabSheet_Aero"));
    EXPECT_EQ(tabs(w).size(), 5);
    w.NaviButton(QStringLiteral("ZarnelMouseImage3State9"))->Click();
    EXPECT_TRUE(tabs(w).contains(QStringLiteral("TabSheet_WindowsMail")));
  }
}

// The short-name switch writes a value Wine does not read: its check box says so.
TEST(FormTW, ControlOfAValueWineDoesNotReadSaysSo) {
  GuiEnvironment env;
  TForm_TW w;
  auto* box = qobject_cast<QAbstractButton*>(w.Controls.Control(QStringLiteral("CheckBox_NtfsDisable8dot3NameCreation")));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().endsWith(QStringLiteral(" (") + PM::MESSAGE_WINE_UNREAD_SHORT + u')')) << box->text().toStdString();
  EXPECT_EQ(box->toolTip(), WineUnread::Note({QStringLiteral("NtfsDisable8dot3NameCreation")}));
  // The counter-check: the remark must not end up on a control that does not need it.
  auto* other = qobject_cast<QAbstractButton*>(w.Controls.Control(QStringLiteral("CheckBox_NTFSDisableLastAccessUpdate")));
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(other->text().contains(PM::MESSAGE_WINE_UNREAD_SHORT));
}

// Lets the starter fire from the event loop instead of stopping it. One refresh must follow, after
// which the timer is off and Apply is enabled.
TEST(FormTW, StarterTimerRefreshesOnceAfterCreation) {
  GuiEnvironment env;
  TForm_TW w;
  Category cat;
  cat.addTo(w);
  // No events have been processed since creation, so the timer cannot have fired yet.
  EXPECT_EQ(cat.reads, 0);
  QElapsedTimer t;
  t.start();
  // The timer needs a running event loop, so events are processed by hand. The limit of 60 seconds
  // turns a starter that never fires into a failed check below instead of an endless wait.
  while (cat.reads == 0 && t.elapsed() < 60000) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  EXPECT_EQ(cat.reads, 1);
  EXPECT_FALSE(w.QuibThreadTimer_Starter->Enabled());
  EXPECT_TRUE(w.QuibButton_Apply->isEnabled());
}

// The user's hive read-only: Apply says which file refused the change and what to do, never
// that nothing changed; the setting stays a change, so once the hive takes writes again the
// next Apply writes it.
TEST(FormTW, ApplyOnAReadOnlyHiveNamesTheFileAndWritesOnceItIsWritable) {
  GuiEnvironment env;
  const QString key = QStringLiteral("Software\\TwTest");
  ASSERT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_CURRENT_USER, key, QStringLiteral("F"), 1));
  // The value must be in user.reg before the file is locked and the machine is opened again,
  // otherwise the reopened registry would lack it.
  ASSERT_TRUE(env.machine->machine()->flush());
  const QString hive = env.machine->prefix() + QStringLiteral("/user.reg");
  const QByteArray hiveFile = QFile::encodeName(hive);
  ASSERT_EQ(::chmod(hiveFile.constData(), 0444), 0);
  // Opened again after the mode change, so the machine meets a hive that is read-only from the
  // start.
  env.machine->reopen();
  tweaktest::DetectMachine();
  TForm_TW w;
  bool flag = true;
  w.Flows.Categories.clear();
  w.Flows.Categories.append({QStringLiteral("TEST"),
                             [&](bool) { flag = TweakWrites::Equals({win::HKEY_CURRENT_USER, key, QStringLiteral("F")}, 1); },
                             [&] { TweakWrites::Flag(w.Flows.backupfile, {win::HKEY_CURRENT_USER, key, QStringLiteral("F")}, flag); }});
  w.QuibThreadTimer_Starter->setEnabled(false);
  w.QuibButton_Refresh->Click();
  // Refresh has just read the stored 1 as true; clearing the flag makes it a change that Apply
  // must try to write.
  flag = false;
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_Apply->Click();
  // The registry still reads 1, so the refused write is not shown as if it had taken effect.
  EXPECT_EQ(State(win::HKEY_CURRENT_USER, key, QStringLiteral("F")), QStringLiteral("dword:1"));
  const QStringList errors = GuiEnvironment::shown(QStringLiteral("System"));
  ASSERT_EQ(errors.size(), 1);
  // The message has %1 where the file goes; the expected text carries the host path of the hive.
  EXPECT_TRUE(errors.first().contains(QString(PM::MESSAGE_REG_HIVE_READONLY).replace(QStringLiteral("%1"), hive)))
      << errors.first().toStdString();
  EXPECT_FALSE(GuiEnvironment::shown(QStringLiteral("Ok")).contains(PM::MESSAGEHTML_TW_NOTHING_CHANGED));

  // Writable again: the same Apply writes the setting.
  ASSERT_EQ(::chmod(hiveFile.constData(), 0644), 0);
  // The same window and the same cleared flag go on, with no Refresh in between. The second Apply
  // therefore succeeds only if the refused change is still pending.
  env.machine->reopen();
  tweaktest::DetectMachine();
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_Apply->Click();
  EXPECT_EQ(State(win::HKEY_CURRENT_USER, key, QStringLiteral("F")), QStringLiteral("dword:0"));
  EXPECT_TRUE(GuiEnvironment::shown(QStringLiteral("System")).isEmpty());
}

// Takes one window through four Applies: declined, accepted with nothing to change, accepted with
// a change, and accepted with the restart hint switched off. Flag and registry carry over from
// step to step, so the order matters.
TEST(FormTW, ApplyAsksBacksUpWritesAndHints) {
  GuiEnvironment env;
  // Both values start as 1, so after Refresh the states already match what Apply would write.
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("F"), 1);
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("V"), 1);
  TForm_TW w;
  Category cat;
  cat.addTo(w);
  w.QuibThreadTimer_Starter->setEnabled(false);
  w.QuibButton_Refresh->Click();
  QStringList notices;
  // The hook is static and refers to the local list, so it has to be cleared before the test ends.
  TBackups::ShellNotice = [&](const QString& n) { notices << n; };

  // Declined: no backup, no change.
  const QString before = tweaktest::DumpRegistry();
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  w.QuibButton_Apply->Click();
  EXPECT_TRUE(env.backups().isEmpty());
  EXPECT_TRUE(notices.isEmpty());

  // Accepted right after Refresh: the flag reads as asked already, so nothing is written, no
  // backup is left, and the window says nothing changed instead of asking for a restart.
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_Apply->Click();
  EXPECT_TRUE(env.backups().isEmpty());
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
  // The shell is told even when no value was written, whereas the declined Apply above sent no
  // notice at all.
  EXPECT_EQ(notices, (QStringList{QStringLiteral("CARETWIDTH"), QStringLiteral("ASSOCCHANGED")}));
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("YesNo")), QStringList{PM::MESSAGE_TW_SURETOAPPLY});
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("Ok")), QStringList{PM::MESSAGEHTML_TW_NOTHING_CHANGED});

  // A setting that changes asks for the restart.
  MessageBoxes::clearLog();
  // Only F now differs from the registry; V still matches its state and gives nothing to write.
  cat.flag = false;
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_Apply->Click();
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("F")), QStringLiteral("dword:0"));
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("Ok")), QStringList{PM::MESSAGEHTML_REBOOT_NEEDED_V2});

  // The hint follows the user's choice.
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("HideNeedRebootMessage"), 1);
  MessageBoxes::clearLog();
  // The flag goes back to true so that this Apply really changes F from 0 to 1. Without a change
  // the window would say that nothing changed, and the check for no message would fail for the
  // wrong reason.
  cat.flag = true;
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_Apply->Click();
  EXPECT_TRUE(GuiEnvironment::shown(QStringLiteral("Ok")).isEmpty());
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("F")), QStringLiteral("dword:1"));
  TBackups::ShellNotice = nullptr;
}

// The backup comes before everything else in "Set to defaults". When it cannot be made, the error
// is shown and the run ends before any state or value is touched.
TEST(FormTW, DefaultsWithoutBackupFolderShowTheErrorAndChangeNothing) {
  GuiEnvironment env;
  TForm_TW w;
  Category cat;
  cat.addTo(w);
  w.QuibThreadTimer_Starter->setEnabled(false);
  const QString before = tweaktest::DumpRegistry();
  const QString saved = quib_apptools2::AppFolder;
  // Points the program at a folder where no backup can be made. The variable is global, so the old
  // value returns right after the click, ahead of the checks.
  quib_apptools2::AppFolder = QStringLiteral("Q:\\nowhere");
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_SetToDefaults->Click();
  quib_apptools2::AppFolder = saved;
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("System")), QStringList{Backup_Registry::Backup_ErrorText()});
  // Defaults are loaded through the read callback too, so a count of 0 proves that the run stopped
  // before them.
  EXPECT_EQ(cat.reads, 0);
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
  EXPECT_TRUE(GuiEnvironment::shown(QStringLiteral("Ok")).isEmpty());
}

// The tag decides: a label tagged 1 loses its breaks in either letter case, with no space put in
// their place, while an untagged label keeps its text.
TEST(FormTW, BreaksLeaveOnlyTaggedHtmlLabels) {
  GuiEnvironment env;
  TForm_TW w;
  QWidget* sheet = w.Sheet(QStringLiteral("TabSheet_System1"));
  // The sheet is the parent of both labels and deletes them with the window.
  auto* tagged = new THTMLabel(sheet);
  FormTranslation::SetTag(tagged, 1);
  tagged->setHTMLText(QStringLiteral("one<BR>two<br>three"));
  auto* untagged = new THTMLabel(sheet);
  untagged->setHTMLText(QStringLiteral("one<br>two"));
  // Started at the page control, so it has to find labels that lie deeper, on the sheets.
  TForm_TW::REMOVE_BR_FROM_HTMLLABELS(w.PageControl1);
  EXPECT_EQ(tagged->HTMLText(), QStringLiteral("onetwothree"));
  EXPECT_EQ(untagged->HTMLText(), QStringLiteral("one<br>two"));
}

// Clicks through the groups on Windows 7 and saves a picture of each. The test fails only when a
// picture cannot be saved.
TEST(FormTW, GroupsOffscreen) {
  GuiEnvironment env(GuiEnvironment::windows7());
  TForm_TW w;
  w.QuibThreadTimer_Starter->setEnabled(false);
  w.resize(900, 620);
  w.show();
  for (TZarnelMouseImage3State* b : w.NaviButtons) {
    b->Click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.grab().toImage().save(GuiEnvironment::shotPath(QStringLiteral("tw_") + b->objectName())));
  }
}

// The table's controls sit on their sheets under their own names: Refresh shows the stored
// state, a category's write takes the control's state.
TEST(FormTW, TableControlsAreReadAndWritten) {
  GuiEnvironment env;
  const QString key = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");
  // Differs from what the test writes later, so both directions show: 1 must tick the box on
  // Refresh, and the cleared box must store 0.
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, key, QStringLiteral("ShutdownWithoutLogon"), 1);
  TForm_TW w;
  w.QuibThreadTimer_Starter->setEnabled(false);
  w.AdvToolBarButton_RefreshClick();
  auto* box = w.findChild<QCheckBox*>(QStringLiteral("CheckBox_ShutdownWithoutLogon"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(w.Sheet(QStringLiteral("TabSheet_Anmeldung2"))->isAncestorOf(box));
  EXPECT_TRUE(box->isChecked());
  box->setChecked(false);
  // The category's write is called directly here, without Apply around it, so the test has to open
  // the backup before it and close it afterwards.
  ASSERT_TRUE(w.Flows.OpenBackup(QStringLiteral("TW_CHANGED")));
  w.SET_INFOS_ANMELDUNG();
  w.Flows.CloseBackup();
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, key, QStringLiteral("ShutdownWithoutLogon")), QStringLiteral("dword:0"));
  w.resize(900, 620);
  w.PageControl1->setCurrentWidget(w.Sheet(QStringLiteral("TabSheet_Anmeldung2")));
  EXPECT_TRUE(w.grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/tw_anmeldung2.png")));
}

// The whole table with a Firefox profile: an Apply right after Refresh and a second "Set to
// defaults" change nothing and leave no backup; the first "Set to defaults" makes no key that
// stays empty.
TEST(FormTW, NothingChangedLeavesNoBackupAndNoEmptyKey) {
  GuiEnvironment env;
  const QString profile = quib_apptools2::Get_SpecialFolder(nullptr, 26) + QStringLiteral("\\Mozilla\\Firefox\\Profiles\\x.default");
  // The profile has to exist before Refresh, which is when the window looks for it.
  env.machine->writeFile(profile + QStringLiteral("\\prefs.js"), "user_pref(\"browser.blink_allowed\", true);\r\n");
  TForm_TW w;
  w.QuibThreadTimer_Starter->setEnabled(false);
  w.AdvToolBarButton_RefreshClick();
  // Without a profile the Firefox settings would take no part and the checks below would prove
  // less than they claim.
  ASSERT_FALSE(w.Flows.FIREFOX_PATH.isEmpty());
  const QString before = tweaktest::DumpRegistry();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_Apply->Click();
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
  EXPECT_TRUE(env.backups().isEmpty()) << env.backups().join(u' ').toStdString();

  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_SetToDefaults->Click();
  // The state after the first run is the reference for the second, which must neither change it
  // nor add a backup.
  const QString defaults = tweaktest::DumpRegistry();
  // A key that the defaults made holds a value or a key of its own.
  const QStringList lines = defaults.split(u'\n');
  // In the dump a key stands in brackets on a line of its own, with its values indented by two
  // spaces below it. Keys that were there before the defaults are skipped.
  for (int i = 0; i < lines.size(); ++i) {
    if (!lines.at(i).startsWith(u'[') || before.contains(lines.at(i)))
      continue;
    // After "[A\B]" either an indented value or a line starting with "[A\B\" must follow, such as
    // "[A\B\C]". For the last line next is empty, so a new key at the very end counts as empty
    // too.
    const QString next = i + 1 < lines.size() ? lines.at(i + 1) : QString();
    EXPECT_TRUE(next.startsWith(QStringLiteral("  ")) || next.startsWith(lines.at(i).chopped(1) + u'\\'))
        << "empty key " << lines.at(i).toStdString();
  }
  // The first run may leave a backup because it can change values; comparing the lists shows
  // whether the second run added another.
  const QStringList first = env.backups();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_SetToDefaults->Click();
  EXPECT_EQ(tweaktest::DumpRegistry(), defaults);
  EXPECT_EQ(env.backups(), first);
}

// Every sheet of the group after Refresh, as a picture; and no control of the table without a
// caption of its own (a check box or radio button with an empty text, a field without label).
TEST(FormTW, EverySheetAfterRefreshOffscreen) {
  for (bool win7 : {false, true}) {
    // The default options give a Windows 10 machine.
    GuiEnvironment env(win7 ? GuiEnvironment::windows7() : testkit::TestMachineOptions{});
    TForm_TW w;
    w.QuibThreadTimer_Starter->setEnabled(false);
    w.resize(1000, 700);
    w.show();
    w.QuibButton_Refresh->Click();
    QStringList uncaptioned;
    // The search covers all sheets at once, including those not on show.
    for (QAbstractButton* b : w.PageControl1->findChildren<QAbstractButton*>())
      if ((qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) && b->text().isEmpty())
        uncaptioned << b->objectName();
    for (QWidget* field : w.PageControl1->findChildren<QWidget*>()) {
      // Only these three kinds of field are expected to have a label beside them.
      if (!qobject_cast<QLineEdit*>(field) && !qobject_cast<QSpinBox*>(field) && !qobject_cast<QListWidget*>(field))
        continue;
      if (qobject_cast<QAbstractSpinBox*>(field->parentWidget()) || field->objectName().isEmpty())
        continue;  // the spin box's own line edit
      // Field and caption belong together by name: the label for a field is called "Label_" plus
      // the field's own name and shares its parent. A missing label counts the same as an empty
      // one.
      auto* label = field->parentWidget()->findChild<QLabel*>(QStringLiteral("Label_") + field->objectName());
      if (!label || label->text().isEmpty())
        uncaptioned << field->objectName();
    }
    // Comparing the joined names instead of a count makes a failure print which controls lack a
    // caption.
    EXPECT_EQ(uncaptioned.join(u' ').toStdString(), "");
    for (TZarnelMouseImage3State* b : w.NaviButtons) {
      // Groups that this Windows version does not offer have a hidden button and are left out.
      if (!b->isVisibleTo(&w))
        continue;
      b->Click();
      // Counted after the click, because the click fills the tab bar with the tabs of the new
      // group.
      for (int t = 0; t < w.AdvOfficeTabSet1->count(); ++t) {
        w.AdvOfficeTabSet1->setCurrentIndex(t);
        QCoreApplication::processEvents();
        const QString sheet = w.PageControl1->currentWidget()->objectName();
        // The part "7_" or "10_" keeps the pictures of one version from overwriting those of the
        // other.
        ASSERT_TRUE(w.grab().toImage().save(
            GuiEnvironment::shotPath(QStringLiteral("tw_sheet_") + (win7 ? QStringLiteral("7_") : QStringLiteral("10_")) + sheet)));
      }
    }
  }
}

// A screen reader reads each control of every sheet by the caption shown beside it: the slider,
// the notice's text and the lists too, whose captions stand left of their tops, never by the
// window's name or a neighbour's text.
TEST(FormTW, EveryControlOfEverySheetIsReadByItsOwnCaption) {
  // Comes before the window, because Qt keeps the accessible interface it first makes for a
  // widget; one made earlier would go on giving the plain name.
  QuibAccessibility::Install();
  GuiEnvironment env;
  TForm_TW w;
  w.QuibThreadTimer_Starter->setEnabled(false);
  w.resize(1000, 700);
  w.show();
  w.QuibButton_Refresh->Click();
  // Looks through the whole window for controls without a name of their own; the loop below then
  // compares five of them with the exact caption.
  EXPECT_EQ(testkit::ControlsWithoutOwnNameOnAnyPage(&w).join(u'\n').toStdString(), "");
  for (const char* name : {"TrackBar_CursorBlinkRate", "Memo_LegalNoticeText", "ListView_AutorunDrives",
                           "ListView_NoDrives", "ListView_Desktop"}) {
    // Adds the control's name to any failure inside the loop.
    SCOPED_TRACE(name);
    QWidget* control = w.PageControl1->findChild<QWidget*>(QLatin1String(name));
    ASSERT_NE(control, nullptr);
    auto* label = control->parentWidget()->findChild<QLabel*>(QStringLiteral("Label_") + QLatin1String(name));
    ASSERT_NE(label, nullptr);
    // Shown once, as a person opens its sheet.
    for (QWidget* sheet = control; sheet; sheet = sheet->parentWidget())
      if (w.PageControl1->indexOf(sheet) >= 0)
        w.PageControl1->setCurrentWidget(sheet);
    // The climb above goes from the control up through its parents until it meets the widget that
    // is a page, and brings that page to the front. Pending events then finish showing it.
    QCoreApplication::processEvents();
    // Line breaks and repeated spaces are folded and closing colons cut before comparing, so a
    // label "Text:" is expected to be read as "Text".
    QString caption = label->text().simplified();
    while (caption.endsWith(u':'))
      caption.chop(1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name), caption);
  }
}

// The boot and Windows 11 boxes mark the boot store for the next Apply; other boxes do not.
TEST(FormTW, BootBoxClickMarksTheStore) {
  GuiEnvironment env;
  TForm_TW w;
  w.QuibThreadTimer_Starter->setEnabled(false);
  w.QuibButton_Refresh->Click();
  // The mark is read both from the window and from its Settings in this test; either way it has to
  // give the same answer.
  EXPECT_FALSE(w.ANYTHING_CHANGED_FOR_BCDEDIT);
  // An ordinary box from the same table, to show that not every click sets the mark.
  w.findChild<QCheckBox*>(QStringLiteral("CheckBox_DragFullWindows"))->click();
  EXPECT_FALSE(w.Settings.ANYTHING_CHANGED_FOR_BCDEDIT);
  w.findChild<QCheckBox*>(QStringLiteral("CheckBox_Win8_bcdedit_advbootoptions"))->click();
  EXPECT_TRUE(w.Settings.ANYTHING_CHANGED_FOR_BCDEDIT);
  // Refresh brings the controls back to the stored state, so no boot change is pending any more
  // and the mark has to go.
  w.QuibButton_Refresh->Click();
  EXPECT_FALSE(w.Settings.ANYTHING_CHANGED_FOR_BCDEDIT);
  // Disabled here, as before Windows 11; its handler is the same.
  Q_EMIT w.findChild<QCheckBox*>(QStringLiteral("CheckBox_Win11_TaskbarDa"))->clicked(true);
  // A disabled box ignores click(), which is why its signal is sent directly above. Starting from
  // a cleared mark, only that signal can have set it.
  EXPECT_TRUE(w.ANYTHING_CHANGED_FOR_BCDEDIT);
}

// The starter is stopped and Refresh is not called, so the texts checked first must come from
// creating the window.
TEST(FormTW, CreationFillsTheScriptNameRangesAndUserAgentDefaults) {
  GuiEnvironment env;
  TForm_TW w;
  w.QuibThreadTimer_Starter->setEnabled(false);
  EXPECT_EQ(w.Edit_Win8_ShutDownWindows->text(), PM::MESSAGE_TW_WIN8_SHUTDOWNWINDOWS_FILENAME);
  // The allowed range is worked into the caption, and the second label has to show the same text.
  EXPECT_TRUE(w.Label_Win8_03_01->text().contains(QStringLiteral("1-1000 ;")));
  EXPECT_EQ(w.Label_Win8_03_02_dontTranslate->text(), w.Label_Win8_03_01->text());
  EXPECT_EQ(w.findChild<QLineEdit*>(QStringLiteral("Edit_IE_UserAgent_ID_Default"))->text(), QStringLiteral("Mozilla/4.0"));
  // The script button follows the edit; pressed twice it warns the second time.
  w.Edit_Win8_ShutDownWindows->clear();
  // Without a file name there is nothing to create, so an empty edit disables the button.
  EXPECT_FALSE(w.Button_Win8_ShutdownWindows->isEnabled());
  w.Edit_Win8_ShutDownWindows->setText(QStringLiteral("Aus"));
  EXPECT_TRUE(w.Button_Win8_ShutdownWindows->isEnabled());
  MessageBoxes::clearLog();
  w.Button_Win8_ShutdownWindows->click();
  // The first press creates the item and the second finds it already there. The same pair follows
  // for the other button.
  w.Button_Win8_ShutdownWindows->click();
  w.Button_Godmode->click();
  w.Button_Godmode->click();
  QStringList texts;
  for (const MessageBoxes::Shown& s : MessageBoxes::log())
    texts << s.text;
  // The log keeps the order of the clicks, and comparing the whole list also rules out any further
  // message.
  EXPECT_EQ(texts, (QStringList{PM::MESSAGE_TW_WIN8_SHUTDOWNWINDOWS_DONE, PM::MESSAGE_TW_WIN8_SHUTDOWNWINDOWS_ALREADY_EXISTS,
                                PM::MESSAGEHTML_TW_GODMODE_DONE, PM::MESSAGEHTML_TW_GODMODE_PRESENT}));
}

// In English too every tab shows its own sheet's caption (the page control's list of captions
// lacks one), and the arrow keys move from tab to tab.
TEST(FormTW, EveryTabCarriesItsOwnSheetsCaptionAndArrowsMoveOn) {
  GuiEnvironment env;
  // Messages and language are switched before the window is built, so that it is created with
  // English captions.
  ProjectMessages::Reset();
  global::LanguageCode.set(QStringLiteral("en-us"));
  {
    TForm_TW w;
    const auto captions = [&w] {
      QStringList l;
      for (int i = 0; i < w.AdvOfficeTabSet1->count(); ++i)
        l << w.AdvOfficeTabSet1->tabText(i);
      return l;
    };
    // The complete list is compared in order, so a caption that slipped to a neighbouring tab
    // would show.
    w.NaviButton(QStringLiteral("ZarnelMouseImage3State3"))->Click();
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("Media change"), QStringLiteral("Caches"), QStringLiteral("File system"),
                                       QStringLiteral("Hide drives"), QStringLiteral("MFT")}));
    w.NaviButton(QStringLiteral("ZarnelMouseImage3State4"))->Click();
    EXPECT_EQ(captions().first(), QStringLiteral("System"));
    w.NaviButton(QStringLiteral("ZarnelMouseImage3State8"))->Click();
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("Taskbar"), QStringLiteral("Other")}));

    w.NaviButton(QStringLiteral("ZarnelMouseImage3State2"))->Click();
    // The key presses below are sent straight to the tab bar whether or not it has the focus. This
    // check makes sure that a click gives it the focus, without which a user's arrow keys would go
    // elsewhere.
    EXPECT_TRUE(w.AdvOfficeTabSet1->focusPolicy() & Qt::ClickFocus);
    QTest::keyClick(w.AdvOfficeTabSet1, Qt::Key_Right);
    EXPECT_EQ(w.AdvOfficeTabSet1->currentIndex(), 1);
    // The page has to follow the tab on a key press just as on a click.
    EXPECT_EQ(w.PageControl1->currentWidget()->objectName(), QStringLiteral("TabSheet_Maus1"));
    QTest::keyClick(w.AdvOfficeTabSet1, Qt::Key_Left);
    EXPECT_EQ(w.PageControl1->currentWidget()->objectName(), QStringLiteral("TabSheet_Network1"));
  }
  // The window is gone by now, so the global messages and language can go back to German for the
  // tests that follow.
  ProjectMessages::Reset();
  global::LanguageCode.set(QStringLiteral("de-de"));
}
