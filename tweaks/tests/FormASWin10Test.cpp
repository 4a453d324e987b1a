/*
 * Runs the privacy window on a test machine: a test prepares registry values, services or files,
 * builds the window, clicks its buttons and compares registry, backups, hosts file and messages.
 * The window reads the settings while it is being constructed, so whatever it should find has to
 * be written before. Answers to its questions are set before the click that asks, because the
 * click returns only when the action is over. Messages pile up in a log, which is cleared where an
 * earlier text would disturb a later check.
 */
#include "tweaks/privacy/FormASWin10.h"

#include "tweaks/privacy/nogui_HostsBlock.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/nogui_Backups.h"
#include "foundation/nogui_WineUnread.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "tweaks/tests/TweakGuiSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QCoreApplication>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace PM = ProjectMessages;
using tweaktest::GuiEnvironment;
using tweaktest::State;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace {

const QString kMediaPlayer = QStringLiteral("Software\\Microsoft\\MediaPlayer\\Preferences");

// Tries the numbers 1 to 14 in ascending order. A number may have no button at all, so the pointer
// is tested before it is used; isVisibleTo gives the answer without the window being shown.
QList<int> visibleButtons(const TForm_ASWin10& w) {
  QList<int> numbers;
  for (int i = 1; i <= 14; ++i)
    if (w.NaviButton(i) && w.NaviButton(i)->isVisibleTo(&w))
      numbers << i;
  return numbers;
}

} // namespace

TEST(FormASWin10, PagesAsBeforeWindows10AndNoIePageFromWindows10On) {
  {
    // Each block has its own machine and window, and both are gone before the next machine is set
    // up.
    GuiEnvironment env;
    TForm_ASWin10 w;
    // Numbers 9 and 13 are absent on the default machine; 13 appears in the Windows 7 block below.
    EXPECT_EQ(visibleButtons(w), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 14}));
    EXPECT_EQ(w.PageControl1->currentWidget()->objectName(), QStringLiteral("TabSheet0"));
    // The button of the open page is disabled. Going to 10 and then to 14 shows that a button
    // comes back on when its page is left.
    EXPECT_FALSE(w.NaviButton(1)->isEnabled());
    w.NaviButton(10)->Click();
    w.NaviButton(14)->Click();
    EXPECT_EQ(w.PageControl1->currentWidget()->objectName(), QStringLiteral("TabSheet_MediaPlayer"));
    EXPECT_TRUE(w.NaviButton(10)->isEnabled());
    EXPECT_FALSE(w.NaviButton(14)->isEnabled());
  }
  {
    GuiEnvironment env(GuiEnvironment::windows7());
    TForm_ASWin10 w;
    EXPECT_EQ(visibleButtons(w), (QList<int>{10, 11, 12, 13, 14}));
    // The box exists on Windows 7 too and is merely hidden, so looking it up by name still works.
    EXPECT_FALSE(w.Win10BoxByName(QStringLiteral("CheckBox_DisableInventory"))->isVisibleTo(&w));
    // Button 13 sits right under 12: the column has no gaps.
    EXPECT_EQ(w.NaviButton(13)->y() - w.NaviButton(12)->y(), w.NaviButton(12)->y() - w.NaviButton(11)->y());
  }
}

TEST(FormASWin10, ReadsWhenCreatedAndShowsTheRows) {
  GuiEnvironment env;
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Microsoft\\PCHealth\\ErrorReporting"),
                           QStringLiteral("DoReport"), 0);
  quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("UsageTracking"), 0);
  // Built after the two values are written, since no Refresh follows that could pick them up
  // later.
  TForm_ASWin10 w;
  EXPECT_TRUE(w.RadioButton_Report2->isChecked());
  EXPECT_FALSE(w.Box(22)->isChecked());
  EXPECT_TRUE(w.Box(21)->isChecked());
  // The default machine has RasMan, as Windows 10 does: its box is on.
  EXPECT_TRUE(w.Box(3)->isEnabled());
  EXPECT_TRUE(w.QuibButton_Apply->isEnabled());
}

TEST(FormASWin10, ApplyWithoutChangeSaysSoAndLeavesNoBackup) {
  GuiEnvironment env;
  TForm_ASWin10 w;
  // The whole registry is compared as text, so a default written in place of a missing value would
  // be noticed.
  const QString before = tweaktest::DumpRegistry();
  w.QuibButton_Apply->Click();  // missing values stay missing
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("Ok")), QStringList{PM::MESSAGEHTML_BACKUP_NIX});
  EXPECT_TRUE(env.backups().isEmpty());
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
  // Without this the log would hold the message twice, and the comparison with a list of one would
  // fail.
  MessageBoxes::clearLog();
  // Reading again must not make untouched controls count as changed, so the second Apply ends like
  // the first.
  w.QuibButton_Refresh->Click();
  w.QuibButton_Apply->Click();
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("Ok")), QStringList{PM::MESSAGEHTML_BACKUP_NIX});
  EXPECT_TRUE(env.backups().isEmpty());
}

// The backup made before an applied change is listed by what changed, as the other modules
// list theirs, not as a manual backup.
TEST(FormASWin10, AppliedChangeIsListedAsAChangeOfPrivacySettings) {
  GuiEnvironment env;
  // Keeps the restart hint from appearing after Apply.
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("HideNeedRebootMessage"), 1);
  TForm_ASWin10 w;
  // Turns the box to the opposite of what was read, so there is a real change whatever state the
  // machine starts in.
  w.Box(25)->setChecked(!w.Box(25)->isChecked());
  w.QuibButton_Apply->Click();
  ASSERT_FALSE(env.backups().isEmpty());
  // A separate list reads the backups afresh, so the check covers what was stored and not what the
  // window knows.
  TBackups list;
  list.Read_Backups();
  // Row(0) below needs a row, hence ASSERT. Exactly one is expected for one Apply.
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.Row(0).Modul, QStringLiteral("PRIVACY"));
  EXPECT_EQ(TBackups::ActionText(list.Row(0)), PM::MESSAGE_BACKUPACTION_AS_CHANGED);
}

// Hives the user may not write: Apply names the file and the remedy, and neither asks for a
// restart nor says nothing was changed; the setting stays as it was.
TEST(FormASWin10, ApplyOnReadOnlyHivesNamesTheFileAndAsksNoRestart) {
  GuiEnvironment env;
  const QStringList hives = env.readOnlyHives();
  TForm_ASWin10 w;
  // Taken after the window is built, so the comparison at the end covers the click on Apply and
  // not the construction.
  const QString before = tweaktest::DumpRegistry();
  // Gives Apply something to write; without a change it would stop at its nothing-changed message
  // and never meet the read-only hives.
  w.Box(25)->setChecked(!w.Box(25)->isChecked());
  MessageBoxes::clearLog();
  w.QuibButton_Apply->Click();
  const QStringList errors = GuiEnvironment::shown(QStringLiteral("System"));
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_TRUE(GuiEnvironment::namesReadOnlyHive(errors.first(), hives)) << errors.first().toStdString();
  EXPECT_TRUE(GuiEnvironment::shown(QStringLiteral("Ok")).isEmpty()) << GuiEnvironment::shown(QStringLiteral("Ok")).join(u'|').toStdString();
  env.writableHives();
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}

// The steps build on one another in a single window: make secure, find nothing left to do, decline
// the reset, accept it. Moving one changes what the following ones find.
TEST(FormASWin10, SecurePresetThenResetThroughTheWindow) {
  GuiEnvironment env;
  // A machine without RasMan, lanmanserver and WERSVc (the default machine has them).
  for (const char* service : {"RasMan", "lanmanserver", "WERSVc"})
    ASSERT_TRUE(quib_REG::Reg_DeleteKey(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\") +
                                                            QLatin1String(service)));
  // With the restart hint left on, the lists of Ok messages compared below would hold more than
  // expected.
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("HideNeedRebootMessage"), 1);
  TForm_ASWin10 w;
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_SetToSecureSettings->Click();
  // 14 general boxes and 8 of the Windows 10 half (no telemetry service here), counted as the
  // registry took them: 23 places.
  const QString done = PM::Counted(PM::MESSAGE_AS_ASSISTENT_DONE_QX14, 23);
  // 14 and 8 make 22 boxes but 23 places, so at least one box writes to more than one place and
  // counting boxes would give the wrong number.
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("Ok")), QStringList{done});
  EXPECT_FALSE(w.Box(25)->isChecked());
  // One byte of binary data in the notation of .reg files: 00 after the secure preset, 01 after
  // the reset at the end.
  EXPECT_EQ(State(HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("SendUserGUID")), QStringLiteral("hex:00"));

  // Nothing left to make secure.
  MessageBoxes::clearLog();
  // The answer is set anew before each click that asks.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_SetToSecureSettings->Click();
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("Ok")), QStringList{PM::MESSAGE_AS_ASSISTENT_DONE_NIX_QX14});

  // Declining the reset changes nothing; accepting it writes the defaults (the restart hint
  // is switched off here).
  const int before = env.backups().size();
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  w.QuibButton_SetToDefaults->Click();
  EXPECT_EQ(env.backups().size(), before);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_SetToDefaults->Click();
  // Compared with the count taken before the reset, because the secure preset came earlier. One
  // accepted reset adds two entries to the folder.
  EXPECT_EQ(env.backups().size(), before + 2);
  EXPECT_TRUE(GuiEnvironment::shown(QStringLiteral("Ok")).isEmpty());
  EXPECT_TRUE(w.Box(25)->isChecked());
  EXPECT_EQ(State(HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("SendUserGUID")), QStringLiteral("hex:01"));
}

TEST(FormASWin10, NoBackupFolderShowsTheErrorAndChangesNothing) {
  GuiEnvironment env;
  TForm_ASWin10 w;
  const QString before = tweaktest::DumpRegistry();
  const QString saved = quib_apptools2::AppFolder;
  // AppFolder is shared by the whole program. It points to an unusable place for this one click
  // and is put back straight after it, before the checks, so that later tests find their folder
  // again.
  quib_apptools2::AppFolder = QStringLiteral("Q:\\nowhere");
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_SetToSecureSettings->Click();
  quib_apptools2::AppFolder = saved;
  // The backup comes before the first write, so its failure stops the action with the registry
  // untouched. The user has said Yes by then and gets both the error and the nothing-changed
  // message.
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("System")), QStringList{Backup_Registry::Backup_ErrorText()});
  // The text is compared to the letter, line breaks and spacing included.
  EXPECT_EQ(Backup_Registry::Backup_ErrorText(),
            QStringLiteral("Error creating backup-file! Operation aborted.\r\nPossible causes:\r\n- Disk full\r\n"
                           "-Insufficient rights\r\n- Operation blocked by another Software (Security-Software)"));
  // Not "14 settings were changed": nothing was.
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("Ok")), QStringList{PM::MESSAGEHTML_BACKUP_NIX});
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}

TEST(FormASWin10, PagesOffscreen) {
  // On this machine the five buttons 10 to 14 are all visible, number 13 included.
  GuiEnvironment env(GuiEnvironment::windows7());
  TForm_ASWin10 w;
  w.resize(900, 620);
  w.show();
  for (int button : {10, 11, 12, 13, 14}) {
    w.NaviButton(button)->Click();
    QCoreApplication::processEvents();
    const QImage shot = w.grab().toImage();
    // Named after the open page, so each page gets its own image. The images are saved for viewing
    // and not compared with anything.
    ASSERT_TRUE(shot.save(GuiEnvironment::shotPath(QStringLiteral("privacy_") + w.PageControl1->currentWidget()->objectName())));
  }
}


// Wine resolves names through the host and never reads the hosts file: the page and each
// message say so, and promise nothing after a restart.
TEST(FormASWin10, HostsButtonsAddRemoveRestore) {
  GuiEnvironment env;
  const QString hosts = QStringLiteral("C:\\Windows\\System32\\drivers\\etc\\hosts");
  // Kept byte for byte, to be compared with the file after the restore at the end.
  const QByteArray original = env.machine->readFile(hosts);
  const QString unread = WineUnread::Note({QStringLiteral("C:\\windows\\system32\\drivers\\etc\\hosts")});
  TForm_ASWin10 w;
  EXPECT_EQ(w.Label_Telemetry_Hostsfile_Unread->text(), unread);
  // At the start the hosts file has no added block and there is no saved copy, so Set is the one
  // action offered. Setting the block turns this round.
  EXPECT_TRUE(w.Button_Telemetry_Hostsfile_Set->isEnabled());
  EXPECT_FALSE(w.Button_Telemetry_Hostsfile_Remove->isEnabled());
  EXPECT_FALSE(w.Button_Telemetry_Hostsfile_Backup->isEnabled());
  // Unapplied boxes are read again after a hosts action.
  w.Win10Box(4)->setChecked(true);
  w.Button_Telemetry_Hostsfile_Set->Click();
  // The label holds the note as plain text while the message is HTML, so the note is escaped
  // before it is appended.
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("Ok")),
            QStringList{PM::MESSAGE_ASWIN10_HOSTS_CHANGED + QStringLiteral("<br><br>") + unread.toHtmlEscaped()});
  EXPECT_FALSE(w.Win10Box(4)->isChecked());
  EXPECT_FALSE(w.Button_Telemetry_Hostsfile_Set->isEnabled());
  EXPECT_TRUE(w.Button_Telemetry_Hostsfile_Remove->isEnabled());
  EXPECT_TRUE(w.Button_Telemetry_Hostsfile_Backup->isEnabled());
  EXPECT_TRUE(env.machine->readFile(hosts).contains("# added by Trevanto (begin)"));

  MessageBoxes::clearLog();
  // Remove asks first. After No the block is still in the file; after Yes it is gone and Set is
  // offered again.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  w.Button_Telemetry_Hostsfile_Remove->Click();
  EXPECT_TRUE(HostsBlock::HostsBlock_Exists());
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.Button_Telemetry_Hostsfile_Remove->Click();
  EXPECT_TRUE(GuiEnvironment::shown(QStringLiteral("Ok")).contains(PM::MESSAGE_ASWIN10_HOSTS_REVERT_CHANGED +
                                                                    QStringLiteral("<br><br>") + unread.toHtmlEscaped()));
  EXPECT_TRUE(w.Button_Telemetry_Hostsfile_Set->isEnabled());

  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  // This button puts the saved file back, after a question of its own. The bytes then equal those
  // read at the start and the button goes off.
  w.Button_Telemetry_Hostsfile_Backup->Click();
  EXPECT_EQ(env.machine->readFile(hosts), original);
  EXPECT_FALSE(w.Button_Telemetry_Hostsfile_Backup->isEnabled());
}

TEST(FormASWin10, Windows10PagesOffscreen) {
  GuiEnvironment env;
  TForm_ASWin10 w;
  w.resize(900, 620);
  w.show();
  for (int button = 1; button <= 8; ++button) {
    // Button 1 is disabled at first because its page is already open, so the first image shows
    // that page whether or not the click has an effect.
    w.NaviButton(button)->Click();
    QCoreApplication::processEvents();
    const QImage shot = w.grab().toImage();
    ASSERT_TRUE(shot.save(GuiEnvironment::shotPath(QStringLiteral("privacy10_") + w.PageControl1->currentWidget()->objectName())));
  }
  // This page is also photographed on the Windows 7 machine; the prefix privacy10_ keeps the two
  // images apart.
  w.NaviButton(12)->Click();
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.grab().toImage().save(GuiEnvironment::shotPath(QStringLiteral("privacy10_TabSheet_System"))));
}
