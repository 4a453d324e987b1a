/*
 * Drives the backups page of the main window against a simulated machine and checks what it shows,
 * asks and leaves on disk. The fixture writes backup pairs (an .ini describing the backup and a
 * .reg holding its data), then a test builds the page, which lists them without further prompting.
 * Message boxes are answered from a queue, so answers have to be queued before the click that
 * needs them, and the log of boxes is read afterwards. Results are checked on two sides: the
 * page's widgets, and the registry or backup folder. Several tests swap process-wide hooks or
 * globals and put them back themselves.
 */
#include "shell/Form_MainNaviBackups.h"

#include "foundation/Backup_Registry.h"
#include "foundation/VirtualTree.h"
#include "foundation/HTMLabel.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/MessageBoxes.h"
#include "foundation/QuibImage.h"
#include "foundation/WindowSkinning.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/ModuleCodes.h"
#include "platform/RegFile.h"
#include "platform/RegistryStore.h"
#include "platform/ShellExecute.h"
#include "platform/WinPath.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestText.h"
#include "tests/testkit/WithoutFileRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScopeGuard>
#include <QTreeView>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// QImage equality also compares the pixel format, so both sides are brought to one format before
// their pixels are compared.
QImage argb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

} // namespace

// Googletest builds a new fixture object for each test, so each gets its own machine, while the
// message box queue, its log and OfferHasRun are static and have to be reset by hand.
class BackupsPage : public ::testing::Test {
protected:
  testkit::TestMachine machine;

  void SetUp() override {
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    TForm_MainNavi_Backups::OfferHasRun = true;  // each test opts in to the offer
  }
  // An answer that a test queued but did not use up must not reach a box of the next test.
  void TearDown() override { MessageBoxes::clearAnswers(); }

  // A backup pair made DaysAgo days ago, with one value entry in its registry file.
  QString makeBackup(int n, int daysAgo, const QString& user = QString()) {
    // The number is padded to three digits, so 7 gives SM_007. Using the same number again
    // addresses the same pair of files.
    const QString base = TBackups::BackupFolder() + QStringLiteral("\\SM_%1").arg(n, 3, 10, QLatin1Char('0'));
    // The extra 60 seconds put the age just past a whole number of days. With daysAgo 7 the backup
    // is 7 days and a minute old, which still counts as 7 whole days even if the test runs slowly.
    const QString ini = QStringLiteral("[Backup]\r\nModul=SM\r\nAction=SM_CHANGED\r\nDisplay=\r\nUser=%1\r\n"
                                       "DateTime=%2\r\nSavedKeys=0\r\nSavedValues=1\r\n")
                            .arg(user.isEmpty() ? Backup_Registry::Backup_UserName() : user,
                                 global::DateTimeToText(QDateTime::currentDateTime().addDays(-daysAgo).addSecs(-60)));
    machine.writeFile(base + QStringLiteral(".ini"), testkit::utf16WithBom(ini));
    // The value is n in eight hex digits, so backup 7 holds dword:00000007. A restore test can
    // tell from the number read back which backup it came from.
    machine.writeFile(base + QStringLiteral(".reg"),
                      platform::RegFile::headerBytes() +
                          platform::RegFile::toUtf16(QStringLiteral("[HKEY_CURRENT_USER\\Software\\P]\r\n\"v\"=dword:%1\r\n\r\n")
                                                         .arg(n, 8, 16, QLatin1Char('0'))));
    // The path comes back without an extension, so a test can replace one file of the pair.
    return base;
  }
  // Reads the folder through a store of its own, independent of the page, so it tells what is on
  // disk even if the page's list were out of date.
  int backupCount() const {
    TBackups store;
    store.Read_Backups();
    return store.RowCount();
  }
};

TEST_F(BackupsPage, CompactViewShowsTheTwelveNewestFullViewAll) {
  for (int i = 0; i < 20; ++i)
    makeBackup(i, i);
  // The page is built after the backups are written: the checks below run without any refresh, so
  // the list has to be read during construction.
  TForm_MainNavi_Backups page;
  page.resize(900, 600);
  EXPECT_FALSE(page.FullView());
  EXPECT_EQ(page.ShownRowCount(), 12);
  // The total counts all 20 backups, not just the 12 rows on view.
  EXPECT_TRUE(page.Label_Status_Total->text().endsWith(QStringLiteral("20")));
  EXPECT_TRUE(page.VirtualDrawTree_Backups_QX15->isHeaderHidden());
  // Newest first: the first shown row is backup 0.
  EXPECT_TRUE(page.Backups->Row(0).FullPath_Inifile.endsWith(QStringLiteral("SM_000.ini")));
  EXPECT_FALSE(page.QuibButton_Restore->isEnabled());
  EXPECT_EQ(page.HTMLabel_Selected->HTMLText(), ProjectMessages::MESSAGE_MAIN_BACKUPS_NONESELECTED_QX15);

  page.QuibButton_ChangeView->Click();
  EXPECT_TRUE(page.FullView());
  EXPECT_EQ(page.ShownRowCount(), 20);
  EXPECT_FALSE(page.VirtualDrawTree_Backups_QX15->isHeaderHidden());
}

// No Backups folder yet is no backup yet; a folder the program may not read is said so, with
// the machine's reason, never as "no backups".
TEST_F(BackupsPage, ARefusedBackupsFolderIsSaidNotShownEmpty) {
  const QString host = machine.hostPath(TBackups::BackupFolder());
  // Starts from a missing folder, which is the harmless case: the "no backups" text and no read
  // error.
  QDir(host).removeRecursively();
  {
    TForm_MainNavi_Backups page;
    EXPECT_EQ(page.HTMLabel_Selected->HTMLText(), ProjectMessages::MESSAGEHTML_BACKUP_NOBACKUPS);
    EXPECT_TRUE(page.Backups->ReadError().isEmpty());
  }
  // Writes a backup into the folder again, so the refused read below concerns a folder that does
  // hold something.
  makeBackup(1, 1);
  const QByteArray folder = QFile::encodeName(host);
  ASSERT_EQ(::chmod(folder.constData(), 0), 0);
  // Locals are destroyed in reverse order: the page goes first, then the dropped rights, then this
  // guard opens the folder again, all before the fixture's machine. It also runs when an ASSERT
  // leaves the test early.
  const auto restore = qScopeGuard([&] { ::chmod(folder.constData(), 0755); });
  const testkit::WithoutFileRights user;  // root reads any folder; a user meets the refusal
  ASSERT_TRUE(user.active());
  TForm_MainNavi_Backups page;
  EXPECT_EQ(page.Backups->RowCount(), 0);
  const QString error = page.Backups->ReadError();
  // Only the start is fixed, since the reason after the colon comes from the system.
  EXPECT_TRUE(error.startsWith(QStringLiteral("The backup folder ") + TBackups::BackupFolder() +
                               QStringLiteral(" could not be read: ")))
      << qPrintable(error);
  // The label shows HTML, so the plain error text has to arrive there escaped.
  EXPECT_EQ(page.HTMLabel_Selected->HTMLText(), error.toHtmlEscaped());
  EXPECT_NE(page.HTMLabel_Selected->HTMLText(), ProjectMessages::MESSAGEHTML_BACKUP_NOBACKUPS);
}

TEST_F(BackupsPage, SelectionDrivesButtonsAndDetails) {
  for (int i = 0; i < 4; ++i)
    makeBackup(i, i);
  TForm_MainNavi_Backups page;
  // Three of four rows: deleting works on several backups, restoring does not, and the detail
  // panel turns into a count.
  page.SelectShownRows({0, 1, 2});
  EXPECT_FALSE(page.QuibButton_Restore->isEnabled());
  EXPECT_TRUE(page.QuibButton_Delete->isEnabled());
  EXPECT_TRUE(page.HTMLabel_Selected->HTMLText().contains(QStringLiteral("3 Backups")));
  EXPECT_TRUE(page.Label_Status_Selected->text().endsWith(QStringLiteral("3")));

  // Rows run from newest to oldest, so row 1 is the backup made one day ago, hence "(vor 1 Tag)".
  // The one saved value comes from SavedValues=1 in the .ini.
  page.SelectShownRows({1});
  EXPECT_TRUE(page.QuibButton_Restore->isEnabled());
  const QString details = page.HTMLabel_Selected->HTMLText();
  EXPECT_TRUE(details.contains(ProjectMessages::MESSAGE_BACKUPACTION_SM_CHANGED)) << qPrintable(details);
  EXPECT_TRUE(details.contains(QStringLiteral("(vor 1 Tag)"))) << qPrintable(details);
  EXPECT_TRUE(details.contains(QStringLiteral("Gesicherte Werte: 1"))) << qPrintable(details);
}

TEST_F(BackupsPage, RestoreAsksThenRestoresAndMayDeleteTheBackup) {
  makeBackup(7, 1);
  // ReadOptions is a static hook shared by all pages. It is kept here and put back right after the
  // click, before any ASSERT could leave the test.
  auto saved = TForm_MainNavi_Backups::ReadOptions;
  TForm_MainNavi_Backups::ReadOptions = [] {
    TForm_MainNavi_Backups::Options o;
    o.deleteAfterSuccessfulRestore = true;
    return o;
  };
  TForm_MainNavi_Backups page;
  page.SelectShownRows({0});
  // Answers are used in the order queued: the first goes to the question, the second to the
  // closing message.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);  // restore?
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);   // restored
  page.QuibButton_Restore->Click();
  TForm_MainNavi_Backups::ReadOptions = saved;
  // Backup 7 wrote dword:00000007, so reading 7 shows that its .reg file reached the registry.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_CURRENT_USER, QStringLiteral("Software\\P"), QStringLiteral("v")), 7);
  const auto log = MessageBoxes::log();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[1].text, ProjectMessages::MESSAGEHTML_BACKUPS_RESTORE_OK);
  EXPECT_EQ(page.ShownRowCount(), 0);  // deleted after the restore
}

// While Wine holds the registry the restore waits for its end: the page says so, and the backup
// is not deleted after a restore that has not reached the disk.
TEST_F(BackupsPage, ARestoreWaitingForWineKeepsItsBackupAndSaysSo) {
  makeBackup(7, 1);
  auto saved = TForm_MainNavi_Backups::ReadOptions;
  TForm_MainNavi_Backups::ReadOptions = [] {
    TForm_MainNavi_Backups::Options o;
    o.deleteAfterSuccessfulRestore = true;
    return o;
  };
  // The gate returns the reason why the registry may not be saved now. The same words have to turn
  // up in the message to the user.
  machine.machine()->registry().setSaveGate([] { return QStringLiteral("Wine runs"); });
  TForm_MainNavi_Backups page;
  page.SelectShownRows({0});
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);  // restore?
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);   // what became of it
  page.QuibButton_Restore->Click();
  TForm_MainNavi_Backups::ReadOptions = saved;
  // An empty gate lifts the hold again before the machine is torn down.
  machine.machine()->registry().setSaveGate({});
  const auto log = MessageBoxes::log();
  ASSERT_EQ(log.size(), 2);
  // Restored, and waiting for Wine's end, in the holder's words.
  EXPECT_NE(log[1].text, ProjectMessages::MESSAGEHTML_BACKUPS_RESTORE_OK);
  // Together with the inequality above, this demands the success text followed by something more.
  EXPECT_TRUE(log[1].text.startsWith(ProjectMessages::MESSAGEHTML_BACKUPS_RESTORE_OK)) << log[1].text.toStdString();
  EXPECT_TRUE(log[1].text.contains(QStringLiteral("Wine runs"))) << log[1].text.toStdString();
  EXPECT_EQ(page.ShownRowCount(), 1);  // kept until the restore is on the disk
  EXPECT_EQ(backupCount(), 1);
}

// A backup over both hives with the user's hive read-only: the machine's part is put back,
// and the error says how much, which file refused the rest and what to do.
TEST_F(BackupsPage, RestoreOnAReadOnlyHiveSaysWhatWasRestoredAndWhichFileRefused) {
  const QString base = makeBackup(3, 1);
  // Replaces the .reg file with one that has a key in each hive, the machine's first and the
  // user's second, so one part can succeed while the other is refused.
  machine.writeFile(base + QStringLiteral(".reg"),
                    platform::RegFile::headerBytes() +
                        platform::RegFile::toUtf16(QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\P]\r\n\"v\"=dword:00000003\r\n\r\n"
                                                                  "[HKEY_CURRENT_USER\\Software\\P]\r\n\"v\"=dword:00000003\r\n\r\n")));
  // The hive file has to be on disk before its mode can be changed.
  ASSERT_TRUE(machine.machine()->flush());
  const QString hive = machine.prefix() + QStringLiteral("/user.reg");
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);
  // Opening the machine again after the mode change makes it meet user.reg as a read-only file.
  machine.reopen();
  TForm_MainNavi_Backups page;
  page.SelectShownRows({0});
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);  // restore?
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);   // what became of it
  page.QuibButton_Restore->Click();
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\P"), QStringLiteral("v")), 3);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_CURRENT_USER, QStringLiteral("Software\\P"), QStringLiteral("v")));
  const auto log = MessageBoxes::log();
  ASSERT_EQ(log.size(), 2);
  const QString said = log[1].text;
  EXPECT_NE(said, ProjectMessages::MESSAGEHTML_BACKUPS_RESTORE_FAILED);
  EXPECT_TRUE(said.startsWith(ProjectMessages::Counted(ProjectMessages::MESSAGEHTML_BACKUPS_RESTORE_PART, 2)))
      << said.toStdString();
  // replace() works in place, so it is applied to a temporary copy of the message. The path is
  // filled in first and the whole is then escaped, as the box text is HTML.
  EXPECT_TRUE(said.contains(QString(ProjectMessages::MESSAGE_REG_HIVE_READONLY).replace(QStringLiteral("%1"), hive).toHtmlEscaped()))
      << said.toStdString();
  EXPECT_EQ(page.ShownRowCount(), 1);  // kept: not all of it is back
}

TEST_F(BackupsPage, RestoreOfAnotherUsersBackupIsRefused) {
  // The user name in the .ini differs from the current one, which is all that sets this backup
  // apart.
  makeBackup(1, 1, QStringLiteral("somebodyelse"));
  TForm_MainNavi_Backups page;
  page.SelectShownRows({0});
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  page.QuibButton_Restore->Click();
  // A single box means that the refusal comes instead of the restore question, not after it.
  ASSERT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_EQ(MessageBoxes::log()[0].text, ProjectMessages::MESSAGEHTML_BACKUPS_WRONG_USER);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_CURRENT_USER, QStringLiteral("Software\\P"), QStringLiteral("v")));
}

TEST_F(BackupsPage, DeleteSelectedAndByAge) {
  makeBackup(1, 1);
  makeBackup(2, 7);
  makeBackup(3, 8);
  TForm_MainNavi_Backups page;
  // Nothing older than 30 days: the question shows 0, and Yes deletes nothing.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  // The ages are 1, 7 and 8 days, so a limit of 30 matches none of them.
  page.Delete_OlderThan(30);
  EXPECT_EQ(MessageBoxes::log().last().text,
            ProjectMessages::Counted(ProjectMessages::MESSAGE_BACKUPS_ASK_DELETE_OLD, 0));
  EXPECT_EQ(backupCount(), 3);
  // Exactly 7 whole days old stays; 8 goes.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  // The 7-day backup is really 7 days and a minute old, so this also checks that ages are compared
  // in whole days. Only backup 3 goes, leaving 2.
  page.Menu_DeleteOld_7days->trigger();
  EXPECT_EQ(backupCount(), 2);
  EXPECT_EQ(page.VirtualDrawTree_Backups_QX15->selectionMode(), QAbstractItemView::ExtendedSelection);

  // Answering No must leave both backups in place; the same selection answered with Yes then
  // removes one.
  page.SelectShownRows({0});
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  page.QuibButton_Delete->Click();
  EXPECT_EQ(backupCount(), 2);
  page.SelectShownRows({0});
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  page.QuibButton_Delete->Click();
  EXPECT_EQ(backupCount(), 1);
  EXPECT_EQ(page.ShownRowCount(), 1);
}

TEST_F(BackupsPage, TheOldBackupOfferRunsOncePerRun) {
  for (int i = 0; i < 5; ++i)
    makeBackup(i, 40 + i);
  makeBackup(9, 1);
  // Opts in to the offer, which SetUp marks as already made.
  TForm_MainNavi_Backups::OfferHasRun = false;
  {
    TForm_MainNavi_Backups page;
    MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
    // The timer's handler is called directly, so the test does not wait for the timer to fire.
    page.QuibThreadTimer_AutoDeleteOldBackupsTimer();
    ASSERT_EQ(MessageBoxes::log().size(), 1);
    // The five backups aged 40 to 44 days are offered; the one from yesterday is not counted and
    // survives.
    EXPECT_TRUE(MessageBoxes::log()[0].text.contains(QStringLiteral("5 Backups"))) << qPrintable(MessageBoxes::log()[0].text);
    EXPECT_EQ(backupCount(), 1);
    EXPECT_EQ(page.ShownRowCount(), 1);
  }
  for (int i = 0; i < 5; ++i)
    makeBackup(i, 40 + i);
  // A second page in the same run finds old backups again, yet asks nothing: the log keeps its one
  // entry, and all 6 backups stay (1 left over plus 5 new). The flag therefore outlives the page
  // that set it.
  TForm_MainNavi_Backups again;
  again.QuibThreadTimer_AutoDeleteOldBackupsTimer();
  EXPECT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_EQ(backupCount(), 6);
}

TEST_F(BackupsPage, NoWithDontAskAgainStoresNeverAndTheAskBoxOff) {
  makeBackup(1, 40);
  TForm_MainNavi_Backups::OfferHasRun = false;
  TForm_MainNavi_Backups page;
  // The second argument stands for the ticked "don't ask again" box.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO, true);
  page.QuibThreadTimer_AutoDeleteOldBackupsTimer();
  EXPECT_EQ(backupCount(), 1);
  // The real ReadOptions is used here, so this checks that the choice was stored and is read back,
  // with 0 days meaning never.
  const auto o = TForm_MainNavi_Backups::ReadOptions();
  EXPECT_FALSE(o.askBeforeAutoDelete);
  EXPECT_EQ(o.autoDeleteDays, 0);
  // The value's name joins the names of both radio buttons, and its data is the name of the chosen
  // one.
  EXPECT_EQ(quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey,
                                     QStringLiteral("RadioButton_Backups_AutoDelete_30-RadioButton_Backups_AutoDelete_Never")),
            QStringLiteral("RadioButton_Backups_AutoDelete_Never"));
}

TEST_F(BackupsPage, ListAndDetailsShowModuleIconsAndThePageWearsTheSkin) {
  quib_apptools2::Detect();
  // The shipped files have to be installed before the skin folder is resolved, and both come
  // before stripe.png is loaded from that folder.
  ASSERT_TRUE(machine.machine()->installShippedFiles());
  nogui_skinSelector::Skin_ResolveFolder();
  TStripeSkinner stripe;
  ASSERT_TRUE(stripe.LoadFromStripeFile(
      platform::WinPath::toHost(global::SkinFolder.get() + QStringLiteral("\\stripe.png"))));
  // The global now points to a local object, so it must be put back before the test ends. Use only
  // EXPECT from here to the last line: a failing ASSERT would return early and leave the pointer
  // dangling.
  TStripeSkinner* saved = std::exchange(MainStripe, &stripe);
  // Empties the shared tooltip list, so the entry found further down was registered by this page.
  TToolTips::Instance().Reset();
  makeBackup(1, 1);
  TForm_MainNavi_Backups page;
  page.resize(900, 600);
  // Column 0 carries the module's 32 px stripe icon; "ST" is the start-up manager, "AUTO" icon 0.
  const QModelIndex cell = page.VirtualDrawTree_Backups_QX15->model()->index(0, 0);
  const QPixmap icon = cell.data(Qt::DecorationRole).value<QPixmap>();
  EXPECT_EQ(argb(icon.toImage()),
            argb(stripe.GetOnePngImage(32, ModuleCodes::Module_StripeIndex(QStringLiteral("SM")), false, 1.0f)));
  // Codes are matched without regard to case: "st" gives the icon of BOOT, "Auto" gives 0, and an
  // unknown code gives -1.
  EXPECT_EQ(TForm_MainNavi_Backups::ModuleStripeIndex(QStringLiteral("st")),
            ModuleCodes::Module_StripeIndex(QStringLiteral("BOOT")));
  EXPECT_EQ(TForm_MainNavi_Backups::ModuleStripeIndex(QStringLiteral("Auto")), 0);
  EXPECT_EQ(TForm_MainNavi_Backups::ModuleStripeIndex(QStringLiteral("NOSUCH")), -1);
  // The detail panel shows the same icon for the one selected backup.
  EXPECT_TRUE(page.Image_SelectedBackup->isHidden());
  page.SelectShownRows({0});
  // The page is never shown, so isVisible() would be false either way; isHidden() tells whether
  // the image itself was hidden.
  EXPECT_FALSE(page.Image_SelectedBackup->isHidden());
  EXPECT_EQ(argb(page.Image_SelectedBackup->Picture()), argb(icon.toImage()));
  // Counter icons 59 and 20 at 16 px.
  EXPECT_EQ(page.Image_Status_Total->Picture(), stripe.GetOnePngImage(16, 59, false, 1.0f));
  EXPECT_EQ(page.Image_Status_Selected->Picture(), stripe.GetOnePngImage(16, 20, false, 1.0f));
  // Buttons of both panels in the skin's colours.
  const QColor border = WindowSkinning::Skin_Color(QStringLiteral("QuibButtons"), QStringLiteral("BorderColor_Normal"));
  // Without this, a lookup that merely yields black could let the two comparisons below pass.
  EXPECT_NE(border, QColor(Qt::black));
  EXPECT_EQ(page.QuibButton_Refresh->BorderColor, border);
  EXPECT_EQ(page.QuibButton_Restore->BorderColor, border);
  // The delete-old button has the program's tooltip, not a plain hint with markup.
  EXPECT_TRUE(page.QuibButton_DeleteOld->toolTip().isEmpty());
  bool registered = false;
  for (const TToolTip& t : TToolTips::Instance().List())
    registered = registered || (t.ControlName == QStringLiteral("QuibButton_DeleteOld") &&
                                t.Text == ProjectMessages::MESSAGEHTML_TOOLTIPS_BACKUPS_DELETEOLD);
  EXPECT_TRUE(registered);
  TToolTips::Instance().Reset();
  MainStripe = saved;
}

// The full view shows module, size, user and creation time whole (a date with its time runs
// longer than its design column); the description takes what is left.
TEST_F(BackupsPage, FullViewCutsNoModuleSizeUserOrDate) {
  // A long user name puts the width of the user column to the test.
  makeBackup(1, 1, QStringLiteral("Administrator of the workstation"));
  makeBackup(2, 3);
  TForm_MainNavi_Backups page;
  page.resize(1000, 600);
  page.show();
  page.QuibButton_ChangeView->Click();
  ASSERT_TRUE(page.FullView());
  // Lets pending show, resize and layout events run before the column widths are read.
  QApplication::processEvents();
  TVirtualTree* tree = page.VirtualDrawTree_Backups_QX15;
  const QFontMetrics metrics(tree->font());
  // Columns 0, 2, 3 and 4 must hold their text whole. Column 1, the description, is left out
  // because it may be cut.
  for (int row = 0; row < tree->model()->rowCount(); ++row)
    for (int column : {0, 2, 3, 4}) {
      const QModelIndex cell = tree->model()->index(row, column);
      const QString text = cell.data(Qt::DisplayRole).toString();
      ASSERT_FALSE(text.isEmpty()) << row << "," << column;
      // Column 0 also draws the module icon, so its width is taken off the room for text.
      const int room = tree->columnWidth(column) - (column == 0 ? tree->iconSize().width() : 0);
      EXPECT_LT(metrics.horizontalAdvance(text), room) << qPrintable(text);
    }
  // The description gives way to the others but keeps at least 60 pixels.
  EXPECT_GE(tree->columnWidth(1), 60);
}

TEST_F(BackupsPage, CompactViewAfterSortingShowsTheFirstTwelveInThatOrder) {
  // The letters run against the age: backup 0, the newest, belongs to "usern" and backup 13 to
  // "usera". Sorting by user thus reverses the default order, and the two cannot be confused.
  for (int i = 0; i < 14; ++i)
    makeBackup(i, i, QStringLiteral("user%1").arg(QChar(QLatin1Char('a' + (13 - i)))));
  TForm_MainNavi_Backups page;
  page.resize(900, 600);
  page.QuibButton_ChangeView->Click();
  ASSERT_TRUE(page.FullView());
  // sectionClicked is the header's signal; emitting it has the effect of a mouse click on that
  // column.
  page.VirtualDrawTree_Backups_QX15->header()->sectionClicked(3);  // "Benutzer", ascending
  page.SelectShownRows({0});
  EXPECT_EQ(page.Backups->Row(page.Backups->FirstSelected()).User, QStringLiteral("usera"));
  page.QuibButton_ChangeView->Click();
  ASSERT_FALSE(page.FullView());
  ASSERT_EQ(page.ShownRowCount(), 12);
  auto* model = page.VirtualDrawTree_Backups_QX15->model();
  EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("usera"));
  // Twelve rows from "usera" on end at "userl", so the compact view keeps the chosen order instead
  // of going back to the newest.
  EXPECT_EQ(model->index(11, 3).data().toString(), QStringLiteral("userl"));
  // The model still holds all rows; the compact view only hides those from the thirteenth on.
  EXPECT_TRUE(page.VirtualDrawTree_Backups_QX15->isRowHidden(12, {}));
}

// "Show backup folder" on a fresh machine makes the folder and shows it; a folder that cannot
// be made is a message, never the end of the program.
TEST_F(BackupsPage, ShowBackupFolderMakesItOrSaysWhyNot) {
  QList<QUrl> opened;
  // Records the URL instead of starting a file manager, and returns true as if it had opened.
  platform::Shell::setOpener([&](const QUrl& u) {
    opened << u;
    return true;
  });
  platform::Shell::setOpenQuestion([](const QString&) { return true; });
  const QString folder = TBackups::BackupFolder();
  const QString host = machine.hostPath(folder);
  ASSERT_FALSE(QFileInfo::exists(host));
  {
    TForm_MainNavi_Backups page;
    EXPECT_NO_THROW(page.QuibButton_ExplorerClick());
    EXPECT_TRUE(QFileInfo(host).isDir());
    EXPECT_EQ(opened.size(), 1);
  }
  // A file stands where the folder should be.
  ASSERT_TRUE(QDir(host).removeRecursively());
  // A plain file under the folder's name makes creating the folder impossible.
  machine.writeFile(folder, "not a folder");
  MessageBoxes::clearLog();
  {
    TForm_MainNavi_Backups page;
    EXPECT_NO_THROW(page.QuibButton_ExplorerClick());
  }
  // The opener refers to the local list, so it has to be removed before the test returns.
  platform::Shell::setOpener(nullptr);
  platform::Shell::setOpenQuestion(nullptr);
  // Still the one opening from the first part: the failed attempt opened nothing and reported the
  // folder's path in a message instead.
  EXPECT_EQ(opened.size(), 1);
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(MessageBoxes::log().last().text.contains(folder)) << MessageBoxes::log().last().text.toStdString();
}
