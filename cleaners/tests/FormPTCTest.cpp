// The privacy-cleaner page under offscreen: grouping and header texts, the deletion with its
// backup, statistics, the exclusion and reset commands, the options menu and the registry
// editor command.
#include "cleaners/privacy/FormPTC.h"

#include "foundation/Backup_Registry.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stats.h"
#include "foundation/stripeskins.h"
#include "foundation/UnattendedRun.h"
#include "platform/Machine.h"
#include "foundation/ModulePages.h"
#include "platform/NotPicked.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/WarningLines.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

// Ends in a backslash so that a file name can be appended directly. The check after OpenExplorer()
// chops that last character off again to get the folder alone.
const QString kRecent = u"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\"_s;
// SetUp puts two values here, "a" and "MRUList". The filter * of the [REG-StreamMRU] section takes
// both, so this key accounts for 2 findings.
const QString kStream = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StreamMRU"_s;
// Belongs to a section without header texts of its own, which makes the page fall back to the
// general wording with the section's name filled in.
const QString kMystery = u"Software\\Test\\Mystery"_s;
// The order of the sections is the order of the headers in the result tree. With jump lists
// switched off they give 1 link file + 2 stream values + 1 mystery value = 4 findings, the number
// several tests start from. A change here or to the values written in SetUp shifts those counts.
const QString kIni =
    u"[Recent Documents]\nDir1=%APPDATA%\\Microsoft\\Windows\\Recent\nFilter1=*.lnk\n"
    "[REG-StreamMRU]\nRegRoot1=HKEY_CURRENT_USER\nRegKey1=Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
    "StreamMRU\nRegFilter1=*\nRegKegtyp1=VALUES\n"
    "[Mystery]\nStripeIndex=12\nRegRoot1=HKEY_CURRENT_USER\nRegKey1=Software\\Test\\Mystery\nRegFilter1=*\n"
    "RegKegtyp1=VALUES\n"
    "[Jumplists]\nDir1=%APPDATA%\\Microsoft\\Windows\\Recent\\AutomaticDestinations\nFilter1=*\n"_s;

// Gives each test its own data folder, its own machine with the shipped files and the same small
// set of traces. The page is not made in SetUp, because some tests first replace the definitions,
// reopen the machine or redirect a hook; they call makePage() when the ground is ready.
// Program-wide state such as MainStripe, AppFolder and the message box log is set or cleared in
// SetUp, so that one test does not read what another left.
class PTCPage : public ::testing::Test {
protected:
  QTemporaryDir data;
  // Read while the fixture is constructed, before SetUp overwrites the variable. An unset and an
  // empty variable both arrive here as an empty array, and TearDown unsets the variable in either
  // case.
  QByteArray previous = qgetenv("XDG_DATA_HOME");
  testkit::TestMachine machine;
  TStripeSkinner stripe;
  std::unique_ptr<TForm_PTC> page;
  QStringList opened;
  // Taken after Detect() and put back in TearDown, since NoBackupFileNoDeletion points the program
  // at a folder that does not exist.
  QString savedAppFolder;

  // The order matters: the data folder is redirected before Detect() runs, and the shipped files
  // are installed before the skin folder is resolved and stripe.png is loaded from it.
  void SetUp() override {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    quib_apptools2::Detect();
    savedAppFolder = quib_apptools2::AppFolder;
    ASSERT_TRUE(machine.machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    global::AbortRequested = false;
    // Paths handed to the shell are recorded instead of opened, so a test can read from the list
    // what would have been shown.
    TCleanerPage::OpenWithShell = [this](const QString& p) { opened << p; };
    machine.writeFile(u"C:\\ptc.ini"_s, kIni.toUtf8());
    machine.writeFile(kRecent + u"one.lnk"_s, "lnk-one");
    // Lies ready for the [Jumplists] section from the start, so its absence from a search shows
    // the option at work and not a missing file.
    machine.writeFile(kRecent + u"AutomaticDestinations\\x.automaticDestinations-ms"_s, "jump");
    quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, kStream, u"a"_s, u"C:\\doc.txt"_s);
    quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, kStream, u"MRUList"_s, u"a"_s);
    quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, kMystery, u"x"_s, u"secret"_s);
  }
  // The page is destroyed while MainStripe still points at the living stripe; only then is the
  // pointer cleared. Clearing it first would leave the page without its stripe for the rest of its
  // life.
  void TearDown() override {
    quib_apptools2::AppFolder = savedAppFolder;
    page.reset();
    MainStripe = nullptr;
    MessageBoxes::clearAnswers();
    // The hook may hold a lambda that captures a test's local list by reference, and that list is
    // gone by now.
    TForm_PTC::StartRegEdit = nullptr;
    if (previous.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", previous);
  }
  // May be called again within a test: the new page is constructed before the assignment destroys
  // the old one. The definitions file and AutoStartSearch are set before show(), so that the
  // search runs when the test clicks and reads the small file.
  void makePage() {
    page = std::make_unique<TForm_PTC>();
    page->PTC->IniFileOverride = u"C:\\ptc.ini"_s;
    page->AutoStartSearch = false;
    page->resize(900, 620);
    page->show();
  }
  // Pending events are handled first so that layout and painting are up to date in the picture.
  // The result of save() is not checked; a picture that cannot be written does not fail the test.
  void grab(QWidget* w, const QString& name) {
    QCoreApplication::processEvents();
    w->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/") + name);
  }
  // Finds a header by its section name, not by its displayed text. The result is nullptr when the
  // section has no header, which the tests use to show that a group is gone.
  TVirtualNode* header(TVirtualTree* t, const QString& id) {
    return TPrivacyCleaner::Find_Header_for_ThisType(t->Model(), id);
  }
  // Dereferences the node without a check, so a header that may be missing has to be tested before
  // it is passed in.
  const TTreeData_PrivacyCleaner* rec(TVirtualNode* n) { return n->Data<TTreeData_PrivacyCleaner>(); }
  // Looks at the real file behind the machine's path, independent of what the page's trees say.
  bool exists(const QString& p) { return QFileInfo::exists(machine.hostPath(p)); }
  // Texts in the order the boxes were shown. SetUp clears the log, so last() is the latest box of
  // the running test; it needs at least one entry.
  QStringList boxTexts() {
    QStringList out;
    for (const MessageBoxes::Shown& s : MessageBoxes::log())
      out << s.text;
    return out;
  }
};

// Runs one page through search, report, two deletions and an empty search, because the totals and
// the deleted tree have to add up across the rounds. The numbers are 4 found, 3 deleted and 1
// kept, then 2 more deleted.
TEST_F(PTCPage, GroupsDeletesWithBackupAndAddsStatisticsOnce) {
  makePage();
  page->QuibButton_Search->Click();
  ASSERT_TRUE(page->SEARCH_COMPLETE);
  TVirtualTree* t = page->ResultTree;
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 4u);  // no jump list: the option is off
  ASSERT_EQ(t->Model()->RootNodeCount(), 3);
  for (const auto& n : t->Model()->RootNode()->children)
    EXPECT_TRUE(rec(n.get())->IsHeader);
  // Headers in the file's order, with their fixed texts.
  EXPECT_EQ(rec(t->Model()->RootNode()->children[0].get())->ID, u"Recent Documents"_s);
  const auto* stream = rec(header(t, u"REG-StreamMRU"_s));
  EXPECT_EQ(stream->HeaderText1, PM::MESSAGE_PTC_IDTYP_STREAMMRU_HEADER1);
  EXPECT_EQ(stream->HeaderText2, PM::MESSAGE_PTC_IDTYP_STREAMMRU_HEADER1);
  // The definitions give this section no StripeIndex, so 57 has to come from elsewhere than the
  // file; the 12 of the mystery section below is the one written there.
  EXPECT_EQ(stream->StripeIndex, 57);
  const auto* mystery = rec(header(t, u"Mystery"_s));
  // A copy is taken before %1 is filled in, so the shared message text keeps its placeholder for
  // the page.
  QString expected = PM::MESSAGE_PTC_IDTYP_DATA_HEADER1;
  expected.replace(u"%1"_s, u"Mystery"_s);
  EXPECT_EQ(mystery->HeaderText1, expected);
  EXPECT_EQ(mystery->HeaderText2, PM::MESSAGE_PTC_IDTYP_DATA_HEADER2);
  EXPECT_EQ(mystery->StripeIndex, 12);
  EXPECT_EQ(header(t, u"REG-StreamMRU"_s)->children.size(), 2u);
  EXPECT_EQ(rec(header(t, u"Recent Documents"_s))->HeaderText1, PM::MESSAGE_DC_FILTER_ID_7_QX8);
  EXPECT_TRUE(page->HTMLabel_Marked->HTMLText().contains(u"4"_s));
  t->expandAll();
  grab(page.get(), u"ptc_found.png"_s);

  // The report lists every row in tree order.
  page->Write_PTC_Report(true);
  // ReportFile() gets the same flag as Write_PTC_Report(), so that the file read back is the one
  // just written.
  const QString report = QString::fromUtf8(machine.readFile(page->ReportFile(true)));
  EXPECT_TRUE(report.contains(u"Objects found: 4"_s)) << qPrintable(report);
  EXPECT_TRUE(report.contains(kRecent + u"one.lnk"_s));

  // Keep the mystery value; delete the rest with a backup.
  t->Model()->SetCheckState(header(t, u"Mystery"_s), TCheckState::csUncheckedNormal);
  // The counters are running totals, so the checks compare differences from here and not absolute
  // values.
  const qint64 filesBefore = stats::Stats_Get(u"Files_deleted"_s);
  const qint64 valuesBefore = stats::Stats_Get(u"Registry_ValuesDeleted"_s);
  page->QuibButton_Delete->Click();
  EXPECT_FALSE(exists(kRecent + u"one.lnk"_s));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_CURRENT_USER, kStream, u"a"_s));
  EXPECT_TRUE(quib_REG::Reg_ValueExists(win::HKEY_CURRENT_USER, kMystery, u"x"_s));
  // One file and two stream values make 3 deleted; of the 4 found, the unticked mystery value
  // remains.
  EXPECT_EQ(page->CurrentStatus.Deleted_Objects, 3u);
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 1u);
  EXPECT_EQ(stats::Stats_Get(u"Files_deleted"_s) - filesBefore, 1);
  // The two stream values count as values deleted.
  EXPECT_EQ(stats::Stats_Get(u"Registry_ValuesDeleted"_s) - valuesBefore, 2);
  EXPECT_EQ(page->LastDelete.doneCount(), 3);
  // Two headers, Recent Documents and REG-StreamMRU. The section that was left out gets no empty
  // header in the deleted tree.
  ASSERT_EQ(page->VirtualDrawTree_Deleted->Model()->RootNodeCount(), 2);
  EXPECT_EQ(header(page->VirtualDrawTree_Deleted, u"Recent Documents"_s)->checkType, TCheckType::ctNone);
  EXPECT_EQ(header(t, u"Recent Documents"_s), nullptr);  // emptied headers leave the result tree
  TBackups store;
  // One deletion makes one backup entry, whose Display holds the number of objects as text.
  // ActionText() turns it into the sentence shown to the user.
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row(0).Modul, u"PTC"_s);
  EXPECT_EQ(store.Row(0).Action, u"PTC_DELETED"_s);
  EXPECT_EQ(store.Row(0).Display, u"3"_s);
  EXPECT_EQ(TBackups::ActionText(store.Row(0)), u"3 Nutzungsspuren gelöscht"_s);
  page->Show_DeletedObjects();
  page->VirtualDrawTree_Deleted->expandAll();
  grab(page.get(), u"ptc_deleted.png"_s);
  page->Show_FoundObjects();

  // A second deletion goes below the same header and counts only its own file.
  machine.writeFile(kRecent + u"two.lnk"_s, "lnk-two");
  // The new search finds two.lnk and the mystery value, and lists the latter ticked again: the
  // tick taken away earlier does not outlast a search. So this deletion takes 1 file and 1 value.
  page->QuibButton_Search->Click();
  page->QuibButton_Delete->Click();
  EXPECT_EQ(stats::Stats_Get(u"Files_deleted"_s) - filesBefore, 2);
  EXPECT_EQ(stats::Stats_Get(u"Registry_ValuesDeleted"_s) - valuesBefore, 3);
  EXPECT_EQ(page->VirtualDrawTree_Deleted->Model()->RootNodeCount(), 3);  // + Mystery this time
  // one.lnk from the first round and two.lnk from this one share a header; the tree of deleted
  // objects grows over the page's life instead of starting afresh.
  EXPECT_EQ(header(page->VirtualDrawTree_Deleted, u"Recent Documents"_s)->children.size(), 2u);

  // Nothing left: the success picture with the page's own text and what the last Delete took.
  page->QuibButton_Search->Click();
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 0u);
  ASSERT_GT(page->LastDelete.doneCount(), 0);
  // LastDelete covers the latest deletion alone, Deleted_Objects the page's total: 2 against 3 + 2
  // = 5. The success text below has to use the smaller number.
  EXPECT_LT(page->LastDelete.doneCount(), qint64(page->CurrentStatus.Deleted_Objects));
  EXPECT_TRUE(page->Label_Animation->text().startsWith(
      PM::MESSAGEHTML_OCO_SEARCHDONE_PTC_NOTHING + u"<br>"_s +
      PM::Counted(PM::MESSAGE_CLEANER_QX27_STATUS_DELETED, quint32(page->LastDelete.doneCount()))))
      << page->Label_Animation->text().toStdString();
}

// The same on the page: the status names the hive and the remedy, and a scheduled run ends
// with the code for work the machine took in part.
// Every trace the shipped definitions hold is headed by words of the interface's language, in
// German and in English, never by the section's own name.
TEST_F(PTCPage, EveryShippedTraceIsHeadedByWordsNotItsSectionName) {
  // No IniFileOverride is set here, so the cleaner loads its default definitions and not the small
  // file of the fixture.
  TPrivacyCleaner shipped;
  QStringList ids;
  ASSERT_TRUE(shipped.Load_Available_ID_from_ini(ids));
  // Guards the exact comparison further down, which would say little if the section were no longer
  // defined.
  ASSERT_TRUE(ids.contains(u"REG-TypedPaths"_s));
  for (const char* language : {"de-de", "en-us"}) {
    SCOPED_TRACE(language);
    // As the program loads them: from the shipped language files.
    ProjectMessages::Reset();
    // Loaded on top of freshly reset messages, so English does not inherit German texts that it
    // lacks itself.
    ProjectMessages::Load_Translation_Only(quib_apptools2::AppFolder + u"\\translation"_s, QString::fromLatin1(language));
    for (const QString& id : ids) {
      QString one, two;
      TForm_PTC::HeaderTexts(id, one, two);
      // Compared without regard to case, so a header that merely repeats the section name in other
      // letters fails too.
      EXPECT_FALSE(one.contains(id, Qt::CaseInsensitive)) << id.toStdString() << ": " << one.toStdString();
      // The general second line marks the fallback. A section that ends up with it has no wording
      // of its own.
      EXPECT_NE(two, PM::MESSAGE_PTC_IDTYP_DATA_HEADER2) << id.toStdString();
      EXPECT_FALSE(one.isEmpty() || two.isEmpty()) << id.toStdString();
    }
    QString typed, typedTwo;
    TForm_PTC::HeaderTexts(u"REG-TypedPaths"_s, typed, typedTwo);
    // One exact text per language shows that the language really changed; the checks in the loop
    // would also pass if both rounds used the same texts.
    EXPECT_EQ(typed, QString::fromLatin1(language) == u"de-de" ? u"In den Explorer eingegebene Adressen"_s
                                                                 : u"Addresses typed into Explorer"_s);
  }
  // The messages are shared by the whole test program, so the English ones must not stay for the
  // next test.
  ProjectMessages::Reset();
}

TEST_F(PTCPage, AReadOnlyHiveIsSaidOnThePageAndInTheRunsExitCode) {
  // SetUp's values have to be in the hive file before it is locked, or the reopened machine would
  // not find them.
  ASSERT_TRUE(machine.machine()->flush());
  const QString hive = machine.prefix() + u"/user.reg"_s;
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);
  // Reopened after the change of mode, so the machine meets the hive as read-only when it loads
  // it.
  machine.reopen();
  // The run's totals are program-wide. They are reset here and at the end, so that neither earlier
  // pages nor this one spoil another test's exit code.
  UnattendedRun::Reset();
  makePage();
  page->Unattended = true;
  page->QuibButton_Search->Click();
  ASSERT_EQ(page->CurrentStatus.Found_Objects, 4u);
  const qint64 filesBefore = stats::Stats_Get(u"Files_deleted"_s);
  const qint64 valuesBefore = stats::Stats_Get(u"Registry_ValuesDeleted"_s);
  page->QuibButton_Delete->Click();
  EXPECT_FALSE(exists(kRecent + u"one.lnk"_s));  // the file went; the values stay
  EXPECT_TRUE(quib_REG::Reg_ValueExists(win::HKEY_CURRENT_USER, kStream, u"a"_s));
  // The statistics count what the disk and the hive hold now: the file, no value.
  EXPECT_EQ(stats::Stats_Get(u"Files_deleted"_s) - filesBefore, 1);
  EXPECT_EQ(stats::Stats_Get(u"Registry_ValuesDeleted"_s) - valuesBefore, 0);
  EXPECT_EQ(page->CurrentStatus.Deleted_Objects, 1u);
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 3u);
  // A status longer than its room shows its first lines and the whole in its tooltip.
  const QString status =
      page->HTMLabel_Marked->toolTip().isEmpty() ? page->HTMLabel_Marked->HTMLText() : page->HTMLabel_Marked->toolTip();
  // Said once, as every cleaner page says what stayed.
  const QString refusal = QString(ProjectMessages::MESSAGE_REG_HIVE_READONLY).replace(u"%1"_s, hive);
  // The expected sentence is built as the page builds it: the count 3, then the reason in place of
  // %2, then escaped, because the label holds HTML.
  EXPECT_TRUE(status.contains(ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_REFUSED, 3)
                                  .replace(u"%2"_s, refusal)
                                  .toHtmlEscaped()))
      << qPrintable(status);
  // Three values were refused for the same reason, yet the reason appears once; refusals with
  // equal reasons are gathered under one count.
  EXPECT_EQ(status.count(refusal.toHtmlEscaped()), 1) << qPrintable(status);
  // 1 step done and 3 refused is neither a full success nor a full failure, hence the code for a
  // partial run.
  EXPECT_EQ(UnattendedRun::ExitCode(), UnattendedRun::ExitPartly);
  EXPECT_EQ(UnattendedRun::Total().refusedCount(), 3);
  EXPECT_EQ(UnattendedRun::Total().doneCount(), 1);
  // An unattended run has nobody to answer a box, so the refusal may be told in the status and the
  // exit code alone.
  EXPECT_TRUE(boxTexts().isEmpty()) << qPrintable(boxTexts().join(u'\n'));
  UnattendedRun::Reset();
}

TEST_F(PTCPage, NoBackupFileNoDeletion) {
  makePage();
  page->QuibButton_Search->Click();
  // With the program folder on a drive that is not there, the backup cannot be written. The folder
  // is put back right after the click, so the checks and the second half work normally.
  quib_apptools2::AppFolder = u"Q:\\nowhere"_s;
  page->QuibButton_Delete->Click();
  quib_apptools2::AppFolder = savedAppFolder;
  EXPECT_TRUE(boxTexts().contains(Backup_Registry::Backup_ErrorText()));
  EXPECT_TRUE(exists(kRecent + u"one.lnk"_s));
  EXPECT_TRUE(quib_REG::Reg_ValueExists(win::HKEY_CURRENT_USER, kStream, u"a"_s));
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 4u);
  // The aborted deletion has to release the page, otherwise the second click on Delete below could
  // not start.
  EXPECT_FALSE(page->Busy());

  // Without the backup option nothing is saved, and no backup file is made.
  page->MenuItem_Options_RegBackup->trigger();
  EXPECT_FALSE(page->MenuItem_Options_RegBackup->isChecked());
  // Works on the findings of the earlier search; the failed attempt left the list as it was, so no
  // new search is needed.
  page->QuibButton_Delete->Click();
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_CURRENT_USER, kStream, u"a"_s));
  TBackups store;
  store.Read_Backups();
  EXPECT_EQ(store.RowCount(), 0);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::ProductKey + u"\\Options\\PTC"_s,
                                      u"MenuItem_Options_RegBackup"_s),
            0);
}

// The answer to each question is queued before the command is triggered, because the box takes it
// the moment it is shown.
TEST_F(PTCPage, ExcludeAsksThenSearchesWithoutAndResetIsOfferedOnlyWithExceptions) {
  makePage();
  page->QuibButton_Search->Click();
  // Called directly to bring the menu entries up to date without opening the menu.
  page->OptionsPopup();
  EXPECT_FALSE(page->MenuItem_Options_DeleteAusnahmen->isEnabled());
  TVirtualTree* t = page->ResultTree;
  // Here a finding is selected and further down its header; in both cases the question concerns
  // the whole section.
  t->SetSelected(header(t, u"Mystery"_s)->children[0].get(), true);
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  page->MenuItem_AddAusnahme->trigger();
  EXPECT_NE(header(t, u"Mystery"_s), nullptr);
  EXPECT_TRUE(boxTexts().last().contains(u"Mystery"_s));
  t->SetSelected(header(t, u"Mystery"_s), true);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  page->MenuItem_AddAusnahme->trigger();
  EXPECT_EQ(header(t, u"Mystery"_s), nullptr);
  // 4 findings less the mystery value. No click on Search is needed, the command searches again by
  // itself.
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 3u);
  page->OptionsPopup();
  EXPECT_TRUE(page->MenuItem_Options_DeleteAusnahmen->isEnabled());
  // popup() returns at once, so the picture can be taken while the menu is open.
  page->AdvPopupMenu_Options->popup(page->mapToGlobal(QPoint(40, 40)));
  grab(page->AdvPopupMenu_Options, u"ptc_options_menu.png"_s);
  page->AdvPopupMenu_Options->hide();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  page->MenuItem_Options_DeleteAusnahmen->trigger();
  EXPECT_EQ(TPrivacyCleaner::Ausnahmen_Count(), 0);
  // The reset searches again too: the section is back without a click.
  EXPECT_NE(header(t, u"Mystery"_s), nullptr);
}

// The start key is exported in the deletion's worker; the store's restore gives it all back.
TEST_F(PTCPage, StartKeyBackupFromTheWorkerRestoresTheKey) {
  const QString docs = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RecentDocs"_s;
  // Replaces the fixture's definitions before the page is made. Recursion brings in the value of
  // the .txt subkey, and the subkey is to be removed once it is empty.
  machine.writeFile(u"C:\\ptc.ini"_s,
                    "[REG-RecentDocs]\nRegRoot1=HKEY_CURRENT_USER\nRegKey1=Software\\Microsoft\\Windows\\"
                    "CurrentVersion\\Explorer\\RecentDocs\nRegFilter1=*\nRegRecurse1=1\nRegRemoveEmptySubKeys1=1\n"
                    "RegBackupStartKeyOnly1=1\nRegKegtyp1=VALUES\n");
  quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, docs, u"MRUListEx"_s, u"a"_s);
  quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, docs + u"\\.txt"_s, u"0"_s, u"notes.txt"_s);
  makePage();
  page->QuibButton_Search->Click();
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 2u);
  page->QuibButton_Delete->Click();
  EXPECT_EQ(page->CurrentStatus.Deleted_Objects, 2u);
  EXPECT_FALSE(page->LastDelete.anyRefused()) << page->LastDelete.refusedLogText().toStdString();
  // The start key stays although its value is gone; the emptied subkey below it is removed.
  EXPECT_TRUE(quib_REG::Reg_KeyExists(win::HKEY_CURRENT_USER, docs));
  EXPECT_FALSE(quib_REG::Reg_KeyExists(win::HKEY_CURRENT_USER, docs + u"\\.txt"_s));
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(quib_REG::Reg_ReadString(win::HKEY_CURRENT_USER, docs, u"MRUListEx"_s), u"a"_s);
  // Restoring has to create the deleted subkey again before its value can return.
  EXPECT_EQ(quib_REG::Reg_ReadString(win::HKEY_CURRENT_USER, docs + u"\\.txt"_s, u"0"_s), u"notes.txt"_s);
}

TEST_F(PTCPage, JumpListOptionWarnsOnlyWhenSwitchedOn) {
  makePage();
  page->QuibButton_Search->Click();
  EXPECT_EQ(header(page->ResultTree, u"Jumplists"_s), nullptr);
  page->MenuItem_Options_JumpLists->trigger();
  // The option starts switched off, so the first trigger turns it on, warns once and searches
  // again.
  EXPECT_EQ(boxTexts().count(PM::MESSAGEHTML_PTC_JUMPLISTS), 1);
  EXPECT_NE(header(page->ResultTree, u"Jumplists"_s), nullptr);
  page->MenuItem_Options_JumpLists->trigger();
  // Still 1: switching off adds no second warning, but it does search again and drops the header.
  EXPECT_EQ(boxTexts().count(PM::MESSAGEHTML_PTC_JUMPLISTS), 1);
  EXPECT_EQ(header(page->ResultTree, u"Jumplists"_s), nullptr);
  // The choice survives a new page.
  page->MenuItem_Options_JumpLists->trigger();
  // The new page has no link to the old one, so the tick must come from the stored option.
  makePage();
  EXPECT_TRUE(page->MenuItem_Options_JumpLists->isChecked());
}

TEST_F(PTCPage, ContextCommandsActOnTheShownTree) {
  QStringList started;
  // An empty result means the editor started, any other text is the reason it did not. The first
  // call succeeds and the second fails.
  TForm_PTC::StartRegEdit = [&]() -> QString {
    started << u"regedit"_s;
    return started.size() == 1 ? QString() : u"not found"_s;
  };
  makePage();
  page->QuibButton_Search->Click();
  TVirtualTree* t = page->ResultTree;
  TVirtualNode* value = header(t, u"Mystery"_s)->children[0].get();
  t->SetSelected(value, true);
  page->OpenInRegEdit();
  EXPECT_EQ(started.size(), 1);
  win::HKEY root = win::HKEY_CURRENT_USER;
  QString key = u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit"_s;
  // Adjusts root and key in place, so the test reads LastKey from where the current user's data
  // really lies.
  global::Redirect_CurrentUser(root, key);
  EXPECT_EQ(quib_REG::Reg_ReadString(root, key, u"LastKey"_s), u"HKEY_CURRENT_USER\\"_s + kMystery);
  page->OpenInRegEdit();  // the editor is missing now: said so
  EXPECT_TRUE(boxTexts().last().contains(u"not found"_s));

  // In the deleted view the commands take the deleted tree's row.
  t->Model()->SetCheckState(header(t, u"Mystery"_s), TCheckState::csUncheckedNormal);
  // With both registry sections unticked, one.lnk is the sole object deleted.
  t->Model()->SetCheckState(header(t, u"REG-StreamMRU"_s), TCheckState::csUncheckedNormal);
  page->QuibButton_Delete->Click();
  page->Show_DeletedObjects();
  TVirtualTree* d = page->VirtualDrawTree_Deleted;
  d->SetSelected(header(d, u"Recent Documents"_s)->children[0].get(), true);
  page->OpenExplorer();
  // The deleted file cannot be shown any more, so its folder is opened, without the trailing
  // backslash.
  EXPECT_EQ(opened.last(), kRecent.chopped(1));
}


// A folder of the definitions outside the machine: the page names it with the reason in the
// interface's language, and the run's output says it in English on a line of its own.
TEST_F(PTCPage, AFolderOutsideTheMachineIsNamedOnThePageAndInTheOutput) {
  testkit::OutsideCanary canary;
  // Turns the host path into one on Z:, for example /tmp/x into Z:\tmp\x\. The canonical form is
  // used so that links in the path do not make the text differ from what is reported.
  const QString outside = u"Z:"_s + QFileInfo(canary.path()).canonicalFilePath().replace(u'/', u'\\') + u'\\';
  machine.writeFile(u"C:\\ptc.ini"_s, (kIni + u"[Outside]\nDir1="_s + outside + u"\nFilter1=*\nRecurse1=1\n"_s).toUtf8());
  makePage();
  // Starts collecting before the click, since the line is written during the search.
  testkit::WarningLines output;
  page->QuibButton_Search->Click();
  ASSERT_TRUE(page->SEARCH_COMPLETE);
  const QString said = page->HTMLabel_Marked->HTMLText();
  EXPECT_TRUE(said.contains(PM::MESSAGE_OUTCOME_REASON_NOT_PICKED.toHtmlEscaped() + u" (1: "_s + outside.toHtmlEscaped()))
      << said.toStdString();
  // The literal German text backs up the check above, which would also pass if the message itself
  // were in the wrong language.
  EXPECT_TRUE(said.contains(u"Der Pfad führt aus dem Rechner hinaus"_s)) << said.toStdString();
  const QStringList lines = output.with(u"*** PTC: not searched: "_s);
  ASSERT_EQ(lines.size(), 1) << output.lines().join(u'\n').toStdString();
  EXPECT_TRUE(lines.front().contains(StepOutcome::reasonOf(platform::ERROR_NOT_PICKED) + u" (1: "_s + outside))
      << lines.front().toStdString();
  // The folder outside must be left exactly as it was, not merely be missing from the results.
  EXPECT_EQ(canary.changed(), QStringList());
}
} // namespace
