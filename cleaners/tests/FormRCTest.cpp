// The registry-cleaner page: search into section headers, status texts with and without a
// filter, exceptions from a selected header, deletion with its backup, the report and the views.
#include "cleaners/registry/FormRC.h"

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
#include "platform/Machine.h"
#include "platform/RegistryStore.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_OptionsLists.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/WithoutFileRights.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace quib_REG;
namespace PM = ProjectMessages;

namespace {

// The values here are named after file paths. SetUp writes names whose files do not exist, and
// that makes them findings.
const QString kShared = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS"_s;
const QString kFonts = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"_s;

// Gives each test a machine with eight known findings, six in section 3 and two in section 4.
// Which sections are searched is decided by the option controls, so makePage() sets those before
// it builds the page. Calls that would start programs or open paths end up in one list, which a
// test can compare as a whole.
class RCPage : public ::testing::Test {
protected:
  QTemporaryDir data;
  QByteArray previous = qgetenv("XDG_DATA_HOME");
  testkit::TestMachine machine;
  TStripeSkinner stripe;
  testkit::OptionsRoad road;
  std::unique_ptr<TForm_RC> page;

  void SetUp() override {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    quib_apptools2::Detect();
    global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
    ASSERT_TRUE(machine.machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    global::AbortRequested = false;
    TCleanerPage::OpenWithShell = [this](const QString& p) { opened << p; };
    TForm_RC::StartProgram = [this](const QString& p) { opened << p; };
    // Six shared libraries, lib0.dll to lib5.dll, in a folder that is never created.
    for (int i = 0; i < 6; ++i)
      Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, kShared, u"C:\\Gone\\lib%1.dll"_s.arg(i), 1);
    Reg_WriteString(win::HKEY_LOCAL_MACHINE, kFonts, u"Gone Font"_s, u"gone.ttf"_s);
    // The Cyrillic name is there to show that names outside the ANSI range reach the report
    // unchanged.
    Reg_WriteString(win::HKEY_LOCAL_MACHINE, kFonts, u"Нет шрифта"_s, u"нет.ttf"_s);
  }
  // The page goes first, while the stripe that MainStripe points at is still valid.
  void TearDown() override {
    page.reset();
    MainStripe = nullptr;
    MessageBoxes::clearAnswers();
    if (previous.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", previous);
  }
  // Without the argument two sections are searched, which keeps the number of findings fixed at 6
  // + 2 = 8. With true all ten are ticked, and other findings may come from the fresh machine.
  void makePage(bool allSections = false) {
    TOptionsControls* o = road.options();
    for (QCheckBox* b : {o->CheckBox_RC_FileFormate_QX8, o->CheckBox_RC_COMOLEActiveX_QX8, o->CheckBox_RC_Shared_QX8,
                         o->CheckBox_RC_Fonts_QX8, o->CheckBox_RC_Media_QX8, o->CheckBox_RC_Help_QX8,
                         o->CheckBox_RC_AppPaths_QX8, o->CheckBox_RC_WindowsHistory_QX8, o->CheckBox_RC_Installer_QX8,
                         o->CheckBox_RC_WindowsFirewall_QX10})
      b->setChecked(allSections);
    // Set after the loop, which has just unticked these two in the default case.
    o->CheckBox_RC_Shared_QX8->setChecked(true);
    o->CheckBox_RC_Fonts_QX8->setChecked(true);
    page = std::make_unique<TForm_RC>();
    page->AutoStartSearch = false;
    page->resize(900, 620);
    page->show();
  }
  void grab(QWidget* w, const QString& name) {
    QCoreApplication::processEvents();
    w->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/") + name);
  }
  // Sections are looked up by number here, 3 for the shared libraries and 4 for the fonts; nullptr
  // means that the section has no header.
  TVirtualNode* header(int section) {
    return TRegistryCleaner2::Find_Header_for_ThisType(page->ResultTree->Model(), section);
  }
  QStringList opened;
};

} // namespace

// Follows the same findings through ticks, filter, report, deletion and restore, so the later
// counts depend on the ticks set early on.
TEST_F(RCPage, SearchGroupsFiltersDeletesAndRestores) {
  makePage();
  EXPECT_EQ(TForm_RC::SectionsFromOptions(), (QList<qint32>{3, 4}));
  page->QuibButton_Search->Click();
  ASSERT_TRUE(page->SEARCH_COMPLETE);
  // The bar counts sections, not findings: two are searched, so its end is 2.
  EXPECT_EQ(page->ProgressBar->maximum(), 2);
  TVirtualTreeModel* m = page->ResultTree->Model();
  ASSERT_EQ(m->RootNodeCount(), 2);
  ASSERT_NE(header(3), nullptr);
  ASSERT_NE(header(4), nullptr);
  EXPECT_EQ(header(3)->children.size(), 6u);
  EXPECT_EQ(header(4)->children.size(), 2u);
  EXPECT_EQ(m->RootNode()->children[0].get(), header(3));  // sections in number order
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 8u);
  EXPECT_EQ(page->HTMLabel_Marked->HTMLText(), PM::Counted(PM::MESSAGEHTML_RC_QX20_BIGSTATUS_ALL_SELECTED, 8));
  page->ResultTree->expandAll();
  grab(page.get(), u"rc_search.png"_s);

  // 3 of 8 ticked; a filter that shows 4 rows of which 1 is ticked.
  for (int i = 0; i < 6; ++i)
    if (i >= 1)
      m->SetCheckState(header(3)->children[size_t(i)].get(), i < 3 ? TCheckState::csCheckedNormal
                                                                   : TCheckState::csUncheckedNormal);
  // After the loop and these calls, rows 1 and 2 of section 3 are the ones still ticked: 2 of 8.
  m->SetCheckState(header(4)->children[0].get(), TCheckState::csUncheckedNormal);
  m->SetCheckState(header(4)->children[1].get(), TCheckState::csUncheckedNormal);
  m->SetCheckState(header(3)->children[0].get(), TCheckState::csUncheckedNormal);
  // The ticks were set in the model directly, so the counts are refreshed by hand before they are
  // read.
  page->Refresh_Status();
  EXPECT_EQ(page->CurrentStatus.Checked_Objects, 2u);
  // Typed in capitals while the names hold "lib" in small letters: the filter ignores case and
  // leaves the 6 library rows.
  page->CurvyEdit_Filter->setText(u"LIB"_s);
  page->Refresh_Filter();
  // The first line speaks of all findings, 2 of 8 ticked, the second of the filtered rows, 2 of 6.
  const QString line1 = PM::Counted(PM::Counted(PM::MESSAGEHTML_RC_QX27_BIGSTATUS_NOT_ALL_SELECTED, 2), 8, 2);
  QString line2 = PM::MESSAGEHTML_DC_QX27_BIGSTATUS_FILTERED2;
  line2.replace(u"%3"_s, u"2"_s).replace(u"%4"_s, u"6"_s);
  EXPECT_EQ(page->HTMLabel_Marked->HTMLText(), line1 + u"<br>"_s + line2);
  grab(page.get(), u"rc_filtered.png"_s);
  page->CurvyEdit_Filter->clear();
  page->Refresh_Filter();

  // The report numbers rows with header rows counted: the first finding is #0002.
  ASSERT_TRUE(page->Write_Report_RC(u"C:\\report.txt"_s, page->ResultTree, true));
  const QString report = QString::fromUtf8(machine.readFile(u"C:\\report.txt"_s));
  EXPECT_TRUE(report.contains(u"Entries found: 8"_s)) << report.toStdString();
  EXPECT_TRUE(report.contains(u"#0002 "_s));
  // The value's name is itself a file path; the key it lies in follows after "in".
  EXPECT_TRUE(report.contains(u"Delete value \"C:\\Gone\\lib0.dll\" in HKEY_LOCAL_MACHINE\\"_s + kShared));
  EXPECT_TRUE(report.contains(u"Нет шрифта"_s));  // non-ANSI name kept
  EXPECT_FALSE(report.contains(u"#0001 "_s));

  // Delete the two ticked, then restore from the backups page.
  const int before = int(Reg_CountValues(win::HKEY_LOCAL_MACHINE, kShared));
  // The filter was cleared before, and the two ticked values are what goes: 8 findings become 6,
  // and 2 are listed as deleted.
  page->QuibButton_Delete->Click();
  EXPECT_EQ(int(Reg_CountValues(win::HKEY_LOCAL_MACHINE, kShared)), before - 2);
  EXPECT_EQ(page->CurrentStatus.Deleted_Objects, 2u);
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 6u);
  // Counted by kind, so the 2 are known to be registry values and not some other step of the
  // deletion.
  EXPECT_EQ(page->LastDelete.doneCount(StepOutcome::Kind::RegistryValue), 2);
  page->Show_DeletedObjects();
  // The label follows the view: it tells the number deleted here and the number ticked in the
  // other view.
  EXPECT_EQ(page->HTMLabel_Marked->HTMLText(), PM::Counted(PM::MESSAGE_CLEANER_QX27_STATUS_DELETED, 2));
  ASSERT_NE(TRegistryCleaner2::Find_Header_for_ThisType(page->VirtualDrawTree_Deleted->Model(), 3), nullptr);
  page->VirtualDrawTree_Deleted->expandAll();
  grab(page.get(), u"rc_deleted.png"_s);
  page->Show_FoundObjects();

  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row(0).Display, u"2"_s);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  // Back to the count from before the deletion, which shows that the one backup held both values.
  EXPECT_EQ(int(Reg_CountValues(win::HKEY_LOCAL_MACHINE, kShared)), before);
}

TEST_F(RCPage, HeaderSelectionAddsItsFindingsAsExceptions) {
  testkit::HostStandIn host;
  makePage();
  page->QuibButton_Search->Click();
  ASSERT_NE(header(4), nullptr);
  // A selected header stands for the findings below it, so the question has to name 2 and not 1.
  page->ResultTree->SetSelected(header(4), true);
  // Asked first: No leaves the findings and the list alone.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  page->AddSelectedToExceptions();
  ASSERT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_EQ(MessageBoxes::log().last().text, PM::Counted(PM::MESSAGEHTML_RC_SURETO_ADDEXCEPTIONS, 2));
  // A brace in the shown text would mean that part of the message's template was left unfilled.
  EXPECT_FALSE(MessageBoxes::log().last().text.contains(u'{'));
  ASSERT_NE(header(4), nullptr);
  EXPECT_TRUE(TForm_RC::ExceptionRows().isEmpty());
  // Selected again, so the second attempt does not depend on what the refused one left selected.
  page->ResultTree->SetSelected(header(4), true);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  page->AddSelectedToExceptions();
  // The findings leave the tree at once, before another search has run.
  EXPECT_EQ(header(4), nullptr);
  const QList<OptionsLists::RcException> rows = TForm_RC::ExceptionRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_FALSE(rows.at(0).isKey);
  EXPECT_EQ(rows.at(0).root, u"HKEY_LOCAL_MACHINE"_s);
  EXPECT_EQ(rows.at(0).path, kFonts);
  // Reads the file back on its own, since the list in memory alone would not prove that the
  // exceptions were saved.
  EXPECT_EQ(nogui_RC2::Load_Exceptions_FromFile(OptionsLists::DataFile(u"rc_exceptions.txt"_s)).size(), 2);
  // The next search leaves them out.
  page->QuibButton_Search->Click();
  EXPECT_EQ(header(4), nullptr);
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 6u);
  // The page is a member and would outlive the local host; it is destroyed here while the host
  // still exists.
  page.reset();
}

TEST_F(RCPage, NoBackupShowsTheErrorAndChangesNothing) {
  makePage();
  page->QuibButton_Search->Click();
  const int before = int(Reg_CountValues(win::HKEY_LOCAL_MACHINE, kShared));
  const QString saved = quib_apptools2::AppFolder;
  quib_apptools2::AppFolder = u"Q:\\nowhere"_s;
  page->QuibButton_Delete->Click();
  // Restored before the first ASSERT, which leaves the test on failure; this fixture's TearDown
  // does not put the folder back.
  quib_apptools2::AppFolder = saved;
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(MessageBoxes::log().last().text.startsWith(u"Error creating backup-file! Operation aborted."_s));
  EXPECT_EQ(int(Reg_CountValues(win::HKEY_LOCAL_MACHINE, kShared)), before);
  // The findings stay listed, so the user can try again without a new search.
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 8u);
  EXPECT_EQ(page->CurrentStatus.Deleted_Objects, 0u);
}

TEST_F(RCPage, NothingFoundShowsSuccessAndRegeditOpensTheKey) {
  makePage();
  page->QuibButton_Search->Click();
  TVirtualNode* first = header(3)->children[0].get();
  page->ResultTree->SetSelected(first, true);
  page->OpenSelectedInRegEdit();
  EXPECT_EQ(opened, QStringList{u"regedit.exe"_s});
  QString key = u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit"_s;
  win::HKEY root = win::HKEY_CURRENT_USER;
  global::Redirect_CurrentUser(root, key);
  // The path ends at the key. The selected value's name is not part of it.
  EXPECT_EQ(Reg_ReadString(root, key, u"LastKey"_s), u"HKEY_LOCAL_MACHINE\\"_s + kShared);

  // A search ticks what it finds, so this takes all eight and the next search comes back empty.
  page->QuibButton_Delete->Click();
  page->QuibButton_Search->Click();
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 0u);
  EXPECT_TRUE(page->Image_Animation->isVisible());
  // The registry cleaner counts only: no size.
  EXPECT_EQ(page->Label_Animation->text(), PM::MESSAGEHTML_OCO_SEARCHDONE_RC_NOTHING + u"<br>"_s +
                                               PM::Counted(PM::MESSAGE_CLEANER_QX27_STATUS_DELETED, page->CurrentStatus.Deleted_Objects));
  EXPECT_TRUE(page->QuibButton_SwitchView->isVisible());  // earlier deletions exist
  grab(page.get(), u"rc_success.png"_s);
}

// All ten sections run against the shipped files, mainly to show that the search reaches its end.
// The exact number of findings is open, but the eight from SetUp have to be among them, hence "at
// least".
TEST_F(RCPage, AllSectionsOnAFreshMachineAndRegistered) {
  TForm_RC::RegisterPage();
  makePage(true);
  page->QuibButton_Search->Click();
  EXPECT_TRUE(page->SEARCH_COMPLETE);
  EXPECT_EQ(page->ProgressBar->maximum(), page->RC->Calc_Max_Progress());
  EXPECT_GE(page->CurrentStatus.Found_Objects, 8u);
  // The list of registered pages is shared, so the entry must not remain for other tests.
  ModulePages::Unregister(u"TForm_RC"_s);
}

// Deletions whose save the machine refuses count nothing: the hive on disk is as before, the
// findings stay listed, the page says why they stayed, and the statistics do not grow.
TEST_F(RCPage, ADeletionWhoseSaveFailsCountsNothing) {
  makePage();
  machine.machine()->registry().stopAutoSave();  // the saves are the deletion's own
  page->QuibButton_Search->Click();
  ASSERT_EQ(page->CurrentStatus.Found_Objects, 8u);
  // Puts the eight values on disk, so that the copy taken next is the state the failed deletion
  // must leave behind.
  ASSERT_TRUE(machine.machine()->flush());
  // The hive file as it is on disk (hiveText would save first).
  const auto onDisk = [this] {
    QFile f(machine.prefix() + u"/system.reg"_s);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray before = onDisk();
  const qint64 statBefore = stats::Stats_Get(u"Registry_ValuesDeleted"_s);
  {
    testkit::WithoutFileRights lowered;  // the deletion's worker starts from this thread
    // A process whose rights override the permission bits could still write to the folder, the
    // save would succeed, and the test would check nothing.
    if (!lowered.active())
      GTEST_SKIP() << "the file rights cannot be lowered here";
    // The prefix folder refuses the new hive file every save writes.
    ASSERT_TRUE(QFile::setPermissions(machine.prefix(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    page->QuibButton_Delete->Click();
    // Given back inside the block, right after the click, so that later saves and the removal of
    // the machine's folder can write again.
    QFile::setPermissions(machine.prefix(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  EXPECT_EQ(onDisk(), before);
  EXPECT_EQ(page->LastDelete.doneCount(), 0);
  // The values share one hive, so its failed save turns all eight steps into refusals, although
  // each had been carried out in memory before.
  EXPECT_EQ(page->LastDelete.refusedCount(), 8);
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 8u);
  EXPECT_EQ(page->CurrentStatus.Deleted_Objects, 0u);
  EXPECT_EQ(stats::Stats_Get(u"Registry_ValuesDeleted"_s), statBefore);
  const QString said = page->HTMLabel_Marked->HTMLText();
  // In the interface's language (German here), without the store's English words.
  EXPECT_TRUE(said.contains(ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_REFUSED, 8)
                                .replace(u"%2"_s, u"Die Änderungen an der Registrierung konnten nicht gespeichert werden. (8)"_s)))
      << said.toStdString();
  // The reason has to appear in the interface's language alone, without the English wording
  // slipping in beside it.
  EXPECT_FALSE(said.contains(u"could not be saved"_s)) << said.toStdString();
}
