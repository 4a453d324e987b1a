#include "cleaners/drive/FormDC.h"
#include "cleaners/drive/FormDC_MaxFolderLevel.h"
#include "cleaners/drive/FormDC_OwnFilter.h"

#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/VTree_Kram.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stats.h"
#include "foundation/stripeskins.h"
#include "foundation/OptionsControls.h"
#include "platform/Machine.h"
#include "platform/MachineBounds.h"
#include "platform/WinPath.h"
#include "platform/Trash.h"
#include "platform/tests/HeldFile.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_OptionsLists.h"
#include "cleaners/tests/CleanerGuiTestKit.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/WarningLines.h"
#include "tests/testkit/WithoutFileRights.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace Qt::StringLiterals;

namespace {

const QString kTemp = u"C:\\Users\\tester\\AppData\\Local\\Temp\\"_s;

class DCPage : public ::testing::Test {
protected:
  QTemporaryDir data;
  QByteArray previous = qgetenv("XDG_DATA_HOME");
  testkit::TestMachine machine;
  TStripeSkinner stripe;
  testkit::OptionsRoad road;
  std::unique_ptr<TForm_DC> page;

  void SetUp() override {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    road.onLoad = cleanertest::LoadDriveCleanerLists;
    quib_apptools2::Detect();
    ASSERT_TRUE(machine.machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    global::AbortRequested = false;
    TCleanerPage::OpenWithShell = [this](const QString& p) { opened << p; };
  }
  void TearDown() override {
    page.reset();
    MainStripe = nullptr;
    MessageBoxes::clearAnswers();
    if (previous.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", previous);
  }
  void file(const QString& p, const QByteArray& content = "data") { machine.writeFile(p, content); }
  bool exists(const QString& p) { return QFileInfo::exists(machine.hostPath(p)); }
  void makePage() {
    road.options()->CheckBox_DC4_DC->setChecked(true);
    page = std::make_unique<TForm_DC>();
    page->AutoStartSearch = false;
    page->resize(900, 620);
    page->show();
  }
  void grab(QWidget* w, const QString& name) {
    QCoreApplication::processEvents();
    w->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/") + name);
  }
  QStringList opened;
};

TEST_F(DCPage, SearchGroupsDeletesAndShowsSuccess) {
  file(kTemp + u"a.tmp"_s, "aaaa");
  file(kTemp + u"b.log"_s, "bb");
  file(kTemp + u"c.log"_s, "c");
  file(u"C:\\Windows\\Logs\\CBS\\CBS.log"_s, "old log");
  {
    QFile log(machine.hostPath(u"C:\\Windows\\Logs\\CBS\\CBS.log"_s));
    ASSERT_TRUE(log.open(QIODevice::ReadWrite));
    log.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
  }
  QDir().mkpath(machine.hostPath(u"C:\\ProgramData\\Stale\\Empty"_s));
  makePage();
  page->QuibButton_Search->Click();
  ASSERT_TRUE(page->SEARCH_COMPLETE);
  EXPECT_GE(page->CurrentStatus.Found_Objects, 4u);
  EXPECT_EQ(page->CurrentStatus.Checked_Objects, page->CurrentStatus.Found_Objects);
  // Rows sit below one header per category.
  TVirtualTreeModel* m = page->ResultTree->Model();
  ASSERT_GT(m->RootNodeCount(), 0);
  for (const auto& n : m->RootNode()->children)
    EXPECT_TRUE(n->Data<TTreeData_DriveCleaner>()->IsHeader);
  TVirtualNode* temp = page->DC->Find_Header_for_ThisType(m, 5);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->children.size(), 3u);
  EXPECT_NE(page->DC->Find_Header_for_ThisType(m, 996), nullptr);
  // Two .log rows share one icon.
  const auto* b = page->DC->Find_Node_By_Path(m, kTemp + u"b.log"_s)->Data<TTreeData_DriveCleaner>();
  const auto* c = page->DC->Find_Node_By_Path(m, kTemp + u"c.log"_s)->Data<TTreeData_DriveCleaner>();
  EXPECT_GE(b->ImageIndex, 0);
  EXPECT_EQ(b->ImageIndex, c->ImageIndex);
  page->ResultTree->expand(m->IndexOf(temp));
  grab(page.get(), u"dc_grouped.png"_s);

  // The filter counts only what it shows; the status keeps all.
  page->CurvyEdit_Filter->setText(u"b.log"_s);
  page->Refresh_Filter();
  EXPECT_GE(page->CurrentStatus.Found_Objects, 4u);
  EXPECT_TRUE(page->HTMLabel_Marked->HTMLText().contains(u"<br>"_s));
  page->CurvyEdit_Filter->clear();
  page->Refresh_Filter();

  // Untick one row, delete the rest.
  page->ResultTree->Model()->SetCheckState(page->DC->Find_Node_By_Path(m, kTemp + u"c.log"_s),
                                           TCheckState::csUncheckedNormal);
  int checked = 0;
  for (TVirtualNode* n : m->AllNodes())
    if (!n->Data<TTreeData_DriveCleaner>()->IsHeader && n->checkState == TCheckState::csCheckedNormal)
      ++checked;
  page->QuibButton_Delete->Click();
  // The worker's steps reach the bar, however few events carried them.
  QCoreApplication::processEvents();
  EXPECT_EQ(page->ProgressBar->value(), checked);
  EXPECT_FALSE(exists(kTemp + u"a.tmp"_s));
  EXPECT_TRUE(exists(kTemp + u"c.log"_s));
  EXPECT_FALSE(exists(u"C:\\ProgramData\\Stale"_s));
  EXPECT_GE(page->CurrentStatus.Deleted_Objects, 3u);
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 1u);
  // The deleted rows went whole to the deleted list, below a header of their category.
  TVirtualTreeModel* deleted = page->VirtualDrawTree_Deleted->Model();
  const auto tempRowsOf = [&](TVirtualTreeModel* tree) {
    QStringList paths;
    int headers = 0;
    for (const auto& h : tree->RootNode()->children) {
      EXPECT_TRUE(h->Data<TTreeData_DriveCleaner>()->IsHeader);
      if (h->Data<TTreeData_DriveCleaner>()->TypeID != 5)
        continue;
      ++headers;
      for (const auto& row : h->children) {
        const auto* r = row->Data<TTreeData_DriveCleaner>();
        EXPECT_FALSE(r->Deleted);
        EXPECT_EQ(r->TypeID, 5);
        paths << r->FullPath;
      }
    }
    EXPECT_LE(headers, 1);
    return paths;
  };
  EXPECT_EQ(tempRowsOf(deleted), (QStringList{kTemp + u"a.tmp"_s, kTemp + u"b.log"_s}));
  EXPECT_EQ(tempRowsOf(m), QStringList{kTemp + u"c.log"_s});
  page->Show_DeletedObjects();
  grab(page.get(), u"dc_deleted.png"_s);
  page->Show_FoundObjects();

  // A second deletion joins the category's header already in the deleted list.
  page->ResultTree->Model()->SetCheckState(page->DC->Find_Node_By_Path(m, kTemp + u"c.log"_s),
                                           TCheckState::csCheckedNormal);
  page->QuibButton_Delete->Click();
  EXPECT_FALSE(exists(kTemp + u"c.log"_s));
  EXPECT_EQ(tempRowsOf(deleted), (QStringList{kTemp + u"a.tmp"_s, kTemp + u"b.log"_s, kTemp + u"c.log"_s}));
  EXPECT_EQ(m->RootNodeCount(), 0);

  // Nothing left: the success picture.
  QFile::remove(machine.hostPath(kTemp + u"c.log"_s));
  page->QuibButton_Search->Click();
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 0u);
  EXPECT_TRUE(page->Image_Animation->isVisible());
  // What the last Delete removed (c.log, not the session's three) is still said beside it.
  EXPECT_EQ(page->LastDelete.doneCount(), 1);
  EXPECT_TRUE(page->Label_Animation->text().startsWith(
      ProjectMessages::MESSAGEHTML_OCO_SEARCHDONE_DC_NOTHING + u"<br>"_s +
      ProjectMessages::Counted(ProjectMessages::MESSAGE_CLEANER_QX27_STATUS_DELETED, 1) + u" ("_s))
      << page->Label_Animation->text().toStdString();
  grab(page.get(), u"dc_success.png"_s);
}

// A type's icon is the one the machine registers for it; a type without one still gets an icon.
TEST_F(DCPage, FileTypeIconIsTheMachinesOwnFirst) {
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  QDir().mkpath(machine.hostPath(u"C:\\icons"_s));
  ASSERT_TRUE(red.save(machine.hostPath(u"C:\\icons\\red.ico"_s), "ICO"));
  ASSERT_TRUE(quib_REG::Reg_WriteString(win::HKEY_CLASSES_ROOT, u".trvx"_s, QString(), u"trvxfile"_s));
  ASSERT_TRUE(quib_REG::Reg_WriteString(win::HKEY_CLASSES_ROOT, u"trvxfile\\DefaultIcon"_s, QString(), u"C:\\icons\\red.ico,0"_s));
  const QImage shown = TForm_DC::Get_FileTypeIcon(u"trvx"_s).pixmap(16, 16).toImage();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.pixelColor(8, 8), QColor(Qt::red));
  // A broken icon path and an unknown type fall back to a generic picture.
  ASSERT_TRUE(quib_REG::Reg_WriteString(win::HKEY_CLASSES_ROOT, u"trvxfile\\DefaultIcon"_s, QString(), u"C:\\icons\\gone.ico,0"_s));
  EXPECT_NE(TForm_DC::Get_FileTypeIcon(u"trvx"_s).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
  EXPECT_FALSE(TForm_DC::Get_FileTypeIcon(u"nosuchtype"_s).isNull());
}

TEST_F(DCPage, FolderExceptionIsTheParentFolder) {
  file(kTemp + u"Sub\\x.tmp"_s);
  file(kTemp + u"Sub\\y.tmp"_s);
  file(kTemp + u"z.tmp"_s);
  makePage();
  page->QuibButton_Search->Click();
  TVirtualTreeModel* m = page->ResultTree->Model();
  TVirtualNode* x = page->DC->Find_Node_By_Path(m, kTemp + u"Sub\\x.tmp"_s);
  ASSERT_NE(x, nullptr);
  page->ResultTree->SetSelected(x, true);
  page->AddExceptions(2);
  EXPECT_TRUE(road.options()->AusnahmenOrdner.contains(kTemp + u"Sub\\"_s));
  EXPECT_EQ(x->checkState, TCheckState::csUncheckedNormal);
  EXPECT_EQ(page->DC->Find_Node_By_Path(m, kTemp + u"Sub\\y.tmp"_s)->checkState, TCheckState::csUncheckedNormal);
  EXPECT_EQ(page->DC->Find_Node_By_Path(m, kTemp + u"z.tmp"_s)->checkState, TCheckState::csCheckedNormal);
  // Saved at once, and the options' list shows it as a folder.
  EXPECT_EQ(road.options()->Saves, 1);
  const auto rows = road.options()->ListView_DC_Ausnahmen->findItems(kTemp + u"Sub\\"_s, Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.first()->data(VTree_Kram::ImageIndexRole).toInt(), 0);
  page->ResultTree->SetSelected(x, false);
  page->ResultTree->SetSelected(page->DC->Find_Node_By_Path(m, kTemp + u"z.tmp"_s), true);
  page->OpenFolderOfSelected();
  EXPECT_EQ(opened, QStringList{kTemp.chopped(1)});

  // The full path makes a file exception: that row alone unticked, listed as a file.
  TVirtualNode* z = page->DC->Find_Node_By_Path(m, kTemp + u"z.tmp"_s);
  page->AddExceptions(0);
  EXPECT_EQ(z->checkState, TCheckState::csUncheckedNormal);
  EXPECT_EQ(road.options()->Saves, 2);
  const auto fileRows = road.options()->ListView_DC_Ausnahmen->findItems(kTemp + u"z.tmp"_s, Qt::MatchFixedString);
  ASSERT_EQ(fileRows.size(), 1);
  EXPECT_EQ(fileRows.first()->data(VTree_Kram::ImageIndexRole).toInt(), 1);
}

TEST_F(DCPage, IniWithoutVersionStopsTheCleanerNotTheProgram) {
  machine.writeFile(OptionsLists::DataFile(u"dc.ini"_s), "[Temp]\r\nID=5\r\nDir1=%TEMPDIR_USER%\r\nFilter1=*.*\r\n");
  file(kTemp + u"a.tmp"_s);
  makePage();
  page->QuibButton_Search->Click();
  EXPECT_EQ(page->CurrentStatus.Found_Objects, 0u);
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(MessageBoxes::log().last().text, ProjectMessages::MESSAGEHTML_DC_INI_INVALID);
  EXPECT_TRUE(exists(kTemp + u"a.tmp"_s));
}

struct FilterInput {
  const char* name;
  const char* masks;
  const char* folder;
  bool all;
  bool accepted;
};

class OwnFilterDialog : public DCPage, public ::testing::WithParamInterface<FilterInput> {};

TEST_P(OwnFilterDialog, InputRules) {
  const FilterInput& in = GetParam();
  TForm_DC_OwnFilter d;
  d.Edit_DisplayName->setText(QString::fromUtf8(in.name));
  d.Edit_Filter->setText(QString::fromUtf8(in.masks));
  d.AdvDirectoryEdit_Folder->setText(QString::fromUtf8(in.folder));
  d.CheckBox_All_HDDs->setChecked(in.all);
  EXPECT_EQ(d.Validate().isEmpty(), in.accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnFilterDialog,
                         ::testing::Values(FilterInput{"Logs", "*.log", "C:\\Logs", false, true},
                                           FilterInput{"Logs", "*.log", "", true, true},
                                           FilterInput{"Logs", "*.log", "", false, false},
                                           FilterInput{"a=b", "*.log", "C:\\x", false, false},
                                           FilterInput{"a[1]", "*.log", "C:\\x", false, false},
                                           FilterInput{"Logs", "", "C:\\x", false, false},
                                           FilterInput{"Logs", "*.log", "C:\\x*", false, false}));

// The filter's folder shows a place outside the machine by its host path, takes one typed in
// either form and stores the machine's path as the filter files always held it.
TEST_F(DCPage, OwnFilterFolderShowsOutsidePlacesByTheirHostPathAndStoresThemAsBefore) {
  namespace MB = platform::MachineBounds;
  MB::forgetDriveAnswers();
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  QDir().mkpath(outside.filePath(u"old logs"_s));
  const QString devices = machine.prefix() + u"/dosdevices/"_s;
  QFile::remove(devices + u"z:"_s);
  ASSERT_TRUE(QFile::link(u"/"_s, devices + u"z:"_s));
  const QString host = QFileInfo(outside.filePath(u"old logs"_s)).canonicalFilePath();
  const QString z = platform::WinPath::toWindows(host);
  ASSERT_TRUE(z.startsWith(u"Z:\\"_s));

  struct Case {
    QString stored;     // the filter's folder as the options hold it
    QString typed;      // what the person writes over it (empty: left as shown)
    QString shown;      // what the field shows first
    QString saved;      // what OK hands back
    bool picks;         // OK makes it the person's pick for a change
  };
  const Case cases[] = {
      {z, {}, host, z, false},
      {u"C:\\Logs"_s, host, u"C:\\Logs"_s, z, true},
      {u"C:\\Logs"_s, z, u"C:\\Logs"_s, z, true},
      {u"C:\\Logs"_s, u"  C:\\Temp Files\\ "_s, u"C:\\Logs"_s, u"C:\\Temp Files\\"_s, true},
  };
  for (const Case& c : cases) {
    MB::forgetDriveAnswers();
    TOwnFilterEdit e;
    e.displayName = u"Logs"_s;
    e.filter = u"*.log"_s;
    e.folder = c.stored;
    e.allHDDs = false;
    // Opened by the options window, which holds what is picked here.
    QWidget options;
    TForm_DC_OwnFilter d(&options);
    d.Load(e);
    EXPECT_EQ(d.AdvDirectoryEdit_Folder->text(), c.shown) << c.stored.toStdString();
    if (!c.typed.isEmpty())
      d.AdvDirectoryEdit_Folder->setText(c.typed);
    EXPECT_TRUE(d.Validate().isEmpty());
    d.Take(e);
    EXPECT_EQ(e.folder, c.saved) << c.typed.toStdString();
    // Typed here, the folder is the person's pick for the cleaner; the one the filter held is
    // the machine's data and picks nothing.
    EXPECT_EQ(MB::picked(c.saved, MB::Purpose::Change), c.picks) << c.typed.toStdString();
  }

  // Picked with the button: shown as the host folder it is, stored as the picker answered.
  MB::forgetDriveAnswers();
  const auto previousPick = TOptionsControls::PickFolder;
  TOptionsControls::PickFolder = [&](QWidget*, MB::Purpose) { return z; };
  TForm_DC_OwnFilter d;
  d.Load(TOwnFilterEdit{});
  d.CheckBox_All_HDDs->setChecked(false);
  d.Button_Browse->click();
  EXPECT_EQ(d.AdvDirectoryEdit_Folder->text(), host);
  TOwnFilterEdit e;
  d.Take(e);
  EXPECT_EQ(e.folder, z);
  // Every local disk: no folder is taken as picked.
  MB::forgetDriveAnswers();
  d.CheckBox_All_HDDs->setChecked(true);
  d.Take(e);
  EXPECT_FALSE(MB::picked(z, MB::Purpose::Look));
  TOptionsControls::PickFolder = previousPick;
  MB::forgetDriveAnswers();
}

TEST_F(DCPage, DialogsAndTheirRegistration) {
  TForm_DC_OwnFilter own;
  own.Label_Top->setText(ProjectMessages::MESSAGE_DC_OWNFILTER_OPTIONS_TOP_ADD);
  own.Edit_DisplayName->setText(u"Logs"_s);
  own.Edit_Filter->setText(u"*.log;*.dmp"_s);
  own.CheckBox_All_HDDs->setChecked(true);
  own.CheckBox_All_HDDsClick();
  EXPECT_FALSE(own.CheckBox_DeleteEmptySubFolders->isEnabled());
  EXPECT_FALSE(own.AdvDirectoryEdit_Folder->isEnabled());
  own.show();
  grab(&own, u"dc_ownfilter_dialog.png"_s);

  TForm_DC_MaxFolderLevel level;
  level.Label_Folder->setText(u"C:\\ProgramData"_s);
  level.show();
  grab(&level, u"dc_maxlevel_dialog.png"_s);

  // The hook takes the dialog's state on OK.
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  int depth = 5;
  EXPECT_TRUE(TForm_DC_MaxFolderLevel::Edit(nullptr, u"C:\\x"_s, depth));
  EXPECT_EQ(depth, 5);
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  EXPECT_FALSE(TForm_DC_MaxFolderLevel::Edit(nullptr, u"C:\\x"_s, depth));

  // Registered, the page is offered by class and the options' editors are its dialogs.
  const auto savedOwnFilter = TOptionsControls::EditOwnFilter;
  const auto savedMaxLevel = TOptionsControls::EditMaxFolderLevel;
  TOptionsControls::EditOwnFilter = nullptr;
  TOptionsControls::EditMaxFolderLevel = nullptr;
  TForm_DC::RegisterPage();
  EXPECT_TRUE(ModulePages::IsRegistered(u"TForm_DC"_s));
  EXPECT_TRUE(TOptionsControls::EditOwnFilter);
  ASSERT_TRUE(TOptionsControls::EditMaxFolderLevel);
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  depth = 7;
  EXPECT_TRUE(TOptionsControls::EditMaxFolderLevel(nullptr, u"C:\\x"_s, depth));
  EXPECT_EQ(depth, 7);
  TOptionsControls::EditOwnFilter = savedOwnFilter;
  TOptionsControls::EditMaxFolderLevel = savedMaxLevel;
  ModulePages::Unregister(u"TForm_DC"_s);
}

} // namespace

// A file another program holds is kept by a rule: the page says the rule in the interface's
// language (German here), while the log keeps its English words for scripts.
TEST_F(DCPage, AKeptFileIsSaidInTheInterfaceLanguage) {
  file(kTemp + u"held.tmp"_s, "held");
  makePage();
  page->QuibButton_Search->Click();
  ASSERT_NE(page->DC->Find_Node_By_Path(page->ResultTree->Model(), kTemp + u"held.tmp"_s), nullptr);
  testhelpers::HeldFile held(machine.hostPath(kTemp + u"held.tmp"_s));
  ASSERT_TRUE(held.holding());
  page->QuibButton_Delete->Click();
  EXPECT_TRUE(exists(kTemp + u"held.tmp"_s));
  ASSERT_EQ(page->LastDelete.keptCount(), 1);
  const QString said = page->HTMLabel_Marked->HTMLText();
  EXPECT_TRUE(said.contains(ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_KEPT, 1)
                                .replace(u"%2"_s, u"Wird von einem anderen Programm verwendet. (1: "_s + kTemp + u"held.tmp)"_s)))
      << said.toStdString();
  EXPECT_FALSE(said.contains(u"in use"_s)) << said.toStdString();
  EXPECT_EQ(page->LastDelete.keptLogText(), u"1 kept: in use (1: "_s + kTemp + u"held.tmp)"_s);
  grab(page.get(), u"dc_kept.png"_s);
}

// A file another program holds while the search looks is not listed for deletion, but the
// page says it as kept, in use, and the run's output names it.
TEST_F(DCPage, AFileHeldAtSearchTimeIsSaidAsKept) {
  file(kTemp + u"held.tmp"_s, "held");
  file(kTemp + u"free.tmp"_s, "free");
  testhelpers::HeldFile held(machine.hostPath(kTemp + u"held.tmp"_s));
  ASSERT_TRUE(held.holding());
  makePage();
  page->QuibButton_Search->Click();
  EXPECT_EQ(page->DC->Find_Node_By_Path(page->ResultTree->Model(), kTemp + u"held.tmp"_s), nullptr);
  EXPECT_NE(page->DC->Find_Node_By_Path(page->ResultTree->Model(), kTemp + u"free.tmp"_s), nullptr);
  const QString said = page->HTMLabel_Marked->HTMLText();
  EXPECT_TRUE(said.contains(ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_KEPT, 1)
                                .replace(u"%2"_s, u"Wird von einem anderen Programm verwendet. (1: "_s + kTemp + u"held.tmp)"_s)
                                .toHtmlEscaped()))
      << said.toStdString();
  EXPECT_EQ(page->DC->SearchKept.keptLogText(), u"1 kept: in use (1: "_s + kTemp + u"held.tmp)"_s);
  EXPECT_TRUE(exists(kTemp + u"held.tmp"_s));
}

// A file the machine refuses stays, and the page says how many stayed and why; its texts,
// counts and the statistics count what this Delete took, not the session's earlier ones.
TEST_F(DCPage, DeleteSaysWhatStayedAndCountsThisDeleteOnly) {
  file(kTemp + u"a.tmp"_s, "aaaa");
  file(kTemp + u"ro\\locked.tmp"_s, "locked");
  makePage();
  page->QuibButton_Search->Click();
  TVirtualTreeModel* m = page->ResultTree->Model();
  ASSERT_NE(page->DC->Find_Node_By_Path(m, kTemp + u"ro\\locked.tmp"_s), nullptr);
  const QString locked = machine.hostPath(kTemp + u"ro\\locked.tmp"_s);
  const QString folder = machine.hostPath(kTemp + u"ro"_s);
  const qint64 filesBefore = stats::Stats_Get(u"Files_deleted"_s);
  const qint64 bytesBefore = stats::Stats_Get(u"Deleted_Bytes"_s);
  {
    testkit::WithoutFileRights lowered;  // the deletion's worker starts from this thread
    if (!lowered.active())
      GTEST_SKIP() << "the file rights cannot be lowered here";
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner));
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    page->QuibButton_Delete->Click();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  EXPECT_TRUE(exists(kTemp + u"ro\\locked.tmp"_s));
  EXPECT_FALSE(exists(kTemp + u"a.tmp"_s));
  const StepOutcome first = page->LastDelete;
  EXPECT_EQ(first.refusedCount(), 1);
  EXPECT_GE(first.doneCount(), 1);
  EXPECT_EQ(qint64(page->CurrentStatus.Deleted_Objects), first.doneCount());
  // The statistics hold what went: each listed file the disk no longer holds, and none of the
  // refused one.
  qint64 goneFiles = 0;
  for (TVirtualNode* n : page->VirtualDrawTree_Deleted->Model()->AllNodes())
    if (const auto* r = n->Data<TTreeData_DriveCleaner>(); r && !r->IsHeader && !exists(r->FullPath))
      ++goneFiles;
  EXPECT_EQ(goneFiles, first.doneCount());
  EXPECT_EQ(stats::Stats_Get(u"Files_deleted"_s) - filesBefore, goneFiles);
  EXPECT_EQ(stats::Stats_Get(u"Deleted_Bytes"_s) - bytesBefore, first.doneBytes());
  // What stayed is said on the page, with the machine's reason in the interface's language
  // (German here), not in the layer's English.
  const QString said = page->HTMLabel_Marked->HTMLText();
  EXPECT_TRUE(said.contains(ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_REFUSED, 1)
                                .replace(u"%2"_s, u"Zugriff verweigert."_s)))
      << said.toStdString();
  EXPECT_FALSE(said.contains(u"Access is denied."_s)) << said.toStdString();
  EXPECT_TRUE(said.contains(kTemp + u"ro\\locked.tmp"_s)) << said.toStdString();
  grab(page.get(), u"dc_stayed.png"_s);

  // The next search lists it again without the old refusal; the next Delete counts itself.
  page->QuibButton_Search->Click();
  EXPECT_FALSE(page->HTMLabel_Marked->HTMLText().contains(u"stayed"_s));
  const quint32 marked = page->CurrentStatus.Checked_Objects;
  ASSERT_GE(marked, 1u);
  page->QuibButton_Delete->Click();
  EXPECT_FALSE(exists(kTemp + u"ro\\locked.tmp"_s));
  EXPECT_EQ(page->LastDelete.doneCount(), qint64(marked));
  EXPECT_FALSE(page->LastDelete.anyRefused());
  EXPECT_EQ(qint64(page->CurrentStatus.Deleted_Objects), first.doneCount() + marked);
  const QString thisDelete = ProjectMessages::Counted(ProjectMessages::MESSAGE_CLEANER_QX27_STATUS_DELETED, marked) + u" ("_s;
  EXPECT_TRUE(page->Label_Animation->text().contains(thisDelete)) << page->Label_Animation->text().toStdString();
  page->Show_DeletedObjects();
  EXPECT_TRUE(page->HTMLabel_Marked->HTMLText().startsWith(thisDelete)) << page->HTMLabel_Marked->HTMLText().toStdString();
}

// A folder the search may not read is named under the page's status.
// Refusals for several reasons at once, or one reason for many files: the status keeps to its
// room of four lines, what does not fit gives way to "…" after the words that do (a refusal
// line longer than the room still shows its start), and the whole text is the label's tooltip.
TEST_F(DCPage, ManyRefusalReasonsKeepTheStatusInItsRoom) {
  file(kTemp + u"a.tmp"_s, "aaaa");
  makePage();
  page->QuibButton_Search->Click();
  ASSERT_GT(page->ResultTree->Model()->RootNodeCount(), 0);
  const QStringList several = {u"Access is denied."_s, u"The media is write protected."_s,
                               u"The process cannot access the file because it is being used by another process."_s,
                               u"The directory is not empty."_s};
  struct Refusals {
    const char* name;
    QStringList reasons;
    int filesEach;
  };
  const Refusals cases[] = {{"several reasons", several, 1}, {"one reason, many files", {u"Access is denied."_s}, 12}};
  for (const Refusals& c : cases) {
    for (int width : {900, 1024, 640}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
      page->resize(width, 620);
      page->LastDelete.clear();
      for (const QString& r : c.reasons)
        for (int i = 0; i < c.filesEach; ++i)
          page->LastDelete.refused(r, kTemp + u"some folder\\a file with a long name "_s + r.left(8) +
                                          QString::number(i) + u".tmp"_s);
      page->LastDelete.kept(StepOutcome::Said::InUse, kTemp + u"kept.tmp"_s);
      page->Refresh_Status();
      QCoreApplication::processEvents();
      const THTMLabel* label = page->HTMLabel_Marked;
      const int fourLines = 4 * label->fontMetrics().lineSpacing() + 4;
      EXPECT_LE(label->TextHeight(), label->height()) << label->HTMLText().toStdString();
      EXPECT_LE(label->height(), fourLines);
      for (const QString& r : c.reasons)
        EXPECT_TRUE(label->toolTip().contains(r.toHtmlEscaped())) << r.toStdString();
      EXPECT_TRUE(label->HTMLText().endsWith(u"\u2026"_s)) << label->HTMLText().toStdString();
      // Past the first line: the start of the refusals shows, not the count alone.
      EXPECT_TRUE(label->HTMLText().contains(c.reasons.first().toHtmlEscaped().left(6))) << label->HTMLText().toStdString();
      // Every reason reads whole without a mouse: the lines the status cut stand in the details
      // under it, which Tab takes and screen readers name.
      const QTextEdit* details = page->Memo_StatusDetails;
      ASSERT_TRUE(details->isVisibleTo(page.get()));
      EXPECT_TRUE(details->focusPolicy() & Qt::TabFocus);
      EXPECT_FALSE(details->accessibleName().isEmpty());
      const QString whole = details->toPlainText();
      for (const QString& r : c.reasons)
        EXPECT_TRUE(whole.contains(r)) << r.toStdString() << " not in " << whole.toStdString();
      EXPECT_TRUE(whole.contains(StepOutcome::shownWords(StepOutcome::Said::InUse))) << whole.toStdString();
      EXPECT_TRUE(whole.contains(kTemp + u"kept.tmp"_s)) << whole.toStdString();
      EXPECT_LE(details->height(), 4 * details->fontMetrics().lineSpacing() + 8 + 2 * details->frameWidth());
      EXPECT_TRUE(page->ResultTree->isVisibleTo(page.get()));
      EXPECT_GT(page->ResultTree->height(), 0);
    }
  }
  grab(page.get(), u"dc_many_refusals.png"_s);
  // A status with room for every line has no details.
  page->LastDelete.clear();
  page->Refresh_Status();
  EXPECT_FALSE(page->Memo_StatusDetails->isVisibleTo(page.get()));
}

TEST_F(DCPage, AFolderTheSearchMayNotReadIsNamed) {
  file(kTemp + u"a.tmp"_s);
  file(kTemp + u"sealed\\b.tmp"_s);
  makePage();
  const QString sealed = machine.hostPath(kTemp + u"sealed"_s);
  testkit::WithoutFileRights lowered;
  if (!lowered.active())
    GTEST_SKIP() << "the file rights cannot be lowered here";
  ASSERT_TRUE(QFile::setPermissions(sealed, QFileDevice::Permissions()));
  page->QuibButton_Search->Click();
  QFile::setPermissions(sealed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString said = page->HTMLabel_Marked->HTMLText();
  EXPECT_TRUE(said.contains(ProjectMessages::Counted(ProjectMessages::MESSAGE_DC_NOT_SEARCHED, 1)
                                .replace(u"%2"_s, kTemp + u"sealed\\: Zugriff verweigert."_s)
                                .toHtmlEscaped()))
      << said.toStdString();
}

// A pipe and a device node in Temp hold no data and go like the files beside them: unlinked,
// never opened, with no refusal on the page.
TEST_F(DCPage, APipeAndADeviceInTempGoWithoutBeingOpened) {
  file(kTemp + u"a.tmp"_s);
  const QByteArray pipe = QFile::encodeName(machine.hostPath(kTemp + u"pipe.tmp"_s));
  const QByteArray device = QFile::encodeName(machine.hostPath(kTemp + u"null.tmp"_s));
  ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
  const bool withDevice = ::mknod(device.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  makePage();
  page->QuibButton_Search->Click();
  TVirtualTreeModel* m = page->ResultTree->Model();
  ASSERT_NE(page->DC->Find_Node_By_Path(m, kTemp + u"pipe.tmp"_s), nullptr);
  if (withDevice)
    ASSERT_NE(page->DC->Find_Node_By_Path(m, kTemp + u"null.tmp"_s), nullptr);
  page->QuibButton_Delete->Click();
  EXPECT_FALSE(exists(kTemp + u"pipe.tmp"_s));
  EXPECT_FALSE(QFileInfo(QFile::decodeName(device)).exists() || QFileInfo(QFile::decodeName(device)).isSymLink());
  EXPECT_FALSE(exists(kTemp + u"a.tmp"_s));
  EXPECT_FALSE(page->LastDelete.anyRefused()) << page->LastDelete.refusedLogText().toStdString();
  EXPECT_FALSE(page->HTMLabel_Marked->HTMLText().contains(ProjectMessages::MESSAGE_OUTCOME_REASON_FILE_EXISTS))
      << page->HTMLabel_Marked->HTMLText().toStdString();
}

// An empty-folder entry of the machine's list that lies outside the machine is not searched,
// and the page and the output say why: it leads out and was not picked (not a missing path).
TEST_F(DCPage, AnEmptyFolderEntryOutsideTheMachineIsNamedAsNotPicked) {
  file(kTemp + u"a.tmp"_s);
  testkit::OutsideCanary canary;
  QDir().mkpath(canary.path(u"folder/empty"_s));
  canary.rememberNow();
  const QString outside = u"Z:"_s + QFileInfo(canary.path(u"folder"_s)).canonicalFilePath().replace(u'/', u'\\');
  machine.writeFile(OptionsLists::DataFile(u"DC-EmptyFolders.txt"_s), (outside + u"*100\r\n"_s).toUtf8());
  testkit::WarningLines output;
  makePage();
  page->QuibButton_Search->Click();
  const QString line = outside + u"\\: "_s + ProjectMessages::MESSAGE_OUTCOME_REASON_NOT_PICKED;
  const QString said = page->HTMLabel_Marked->HTMLText();
  EXPECT_TRUE(said.contains(
      ProjectMessages::Counted(ProjectMessages::MESSAGE_DC_NOT_SEARCHED, 1).replace(u"%2"_s, line).toHtmlEscaped()))
      << said.toStdString();
  EXPECT_FALSE(said.contains(ProjectMessages::MESSAGE_OUTCOME_REASON_PATH_NOT_FOUND)) << said.toStdString();
  EXPECT_EQ(output.with(u"*** DC: not searched: "_s + line).size(), 1) << output.lines().join(u'\n').toStdString();
  EXPECT_EQ(page->DC->Find_Node_By_Path(page->ResultTree->Model(), outside + u"\\empty\\"_s), nullptr);
  page->QuibButton_Delete->Click();
  EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");
}

// The count of what is marked names it (German here): files, folders when only empty folders are
// marked, objects when both are.
TEST_F(DCPage, TheMarkedCountNamesFilesFoldersOrObjects) {
  file(kTemp + u"a.tmp"_s, "aaaa");
  for (const QString& folder : {u"One"_s, u"Two"_s, u"Three"_s})
    QDir().mkpath(machine.hostPath(u"C:\\ProgramData\\Stale"_s + folder));
  makePage();
  page->QuibButton_Search->Click();
  ASSERT_TRUE(page->SEARCH_COMPLETE);
  TVirtualTreeModel* m = page->ResultTree->Model();
  TVirtualNode* folders = page->DC->Find_Header_for_ThisType(m, 996);
  ASSERT_NE(folders, nullptr);
  const qint64 folderRows = qint64(folders->children.size());
  ASSERT_GE(folderRows, 3);
  const auto markOnly = [&](bool fileRows, bool folderRowsToo) {
    for (const auto& h : m->RootNode()->children)
      m->SetCheckState(h.get(), (h.get() == folders ? folderRowsToo : fileRows) ? TCheckState::csCheckedNormal
                                                                              : TCheckState::csUncheckedNormal);
    page->Refresh_Status();
  };
  const struct {
    const char* what;
    bool files, folders;
    QString noun;  // after the count
  } cases[] = {
      {"folders only", false, true, u"Ordner markiert"_s},
      {"files only", true, false, u"Dateien markiert"_s},
      {"both", true, true, u"Objekte markiert"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    markOnly(c.files, c.folders);
    const qint64 marked = page->CurrentStatus.Checked_Objects;
    ASSERT_GT(marked, 0);
    if (!c.files)
      EXPECT_EQ(marked, folderRows);
    const QString text = page->HTMLabel_Marked->HTMLText();
    EXPECT_TRUE(text.contains(u"<b>"_s + QString::number(marked) + u"</b> "_s + (marked == 1 && c.files && !c.folders ? u"Datei markiert"_s : c.noun)))
        << text.toStdString();
  }
}

// The page's own figures of a row answer what its full row information answers: for the rows a
// real search and a Delete leave in both trees (headers, files, an empty folder), and for
// records of every shape.
TEST_F(DCPage, RowFiguresAreThoseOfTheRowInformation) {
  const auto expectSame = [&](const TVirtualNode* n) {
    const TCleanerRowFigures plain = page->RowInfo(n);
    const TCleanerRowFigures fast = page->RowFigures(n);
    EXPECT_EQ(fast.header, plain.header);
    EXPECT_EQ(fast.deleted, plain.deleted);
    EXPECT_EQ(fast.size, plain.size);
    EXPECT_EQ(fast.objects, plain.objects);
    EXPECT_EQ(fast.groupId, plain.groupId);
    EXPECT_EQ(fast.stripeIndex, plain.stripeIndex);
  };
  file(kTemp + u"a.tmp"_s, "aaaa");
  file(kTemp + u"sub\\b.log"_s, "bb");
  file(kTemp + u"c.tmp"_s, "c");
  QDir().mkpath(machine.hostPath(u"C:\\ProgramData\\Stale\\Empty"_s));
  makePage();
  page->QuibButton_Search->Click();
  ASSERT_TRUE(page->SEARCH_COMPLETE);
  TVirtualTreeModel* m = page->ResultTree->Model();
  page->ResultTree->Model()->SetCheckState(page->DC->Find_Node_By_Path(m, kTemp + u"c.tmp"_s),
                                           TCheckState::csUncheckedNormal);
  int headers = 0, rows = 0;
  for (const TVirtualNode* n : m->AllNodes()) {
    expectSame(n);
    (page->RowFigures(n).header ? headers : rows)++;
  }
  EXPECT_GE(headers, 2);
  EXPECT_GE(rows, 4);
  page->QuibButton_Delete->Click();
  for (TVirtualTree* t : {page->ResultTree, page->VirtualDrawTree_Deleted}) {
    ASSERT_GT(t->Model()->TotalCount(), 0);
    for (const TVirtualNode* n : t->Model()->AllNodes())
      expectSame(n);
  }

  // Records of every shape, a node without one and a node holding another page's record.
  TVirtualTreeModel fuzzed;
  std::mt19937 rng(20261217);
  for (int i = 0; i < 300; ++i) {
    TTreeData_DriveCleaner r;
    r.IsHeader = rng() % 3 == 0;
    r.Deleted = rng() % 2;
    r.Size = (qint64(rng()) << (rng() % 24)) * (rng() % 2 ? 1 : -1);
    r.TypeID = int(rng() % 1000) - 1;
    r.StripeIndex = int(rng() % 40) - 1;
    r.FullPath = kTemp + QString::number(rng());
    if (rng() % 2)
      r.Rare.edit().HeaderText1 = QString::number(rng());
    fuzzed.AddChild(nullptr, r);
  }
  fuzzed.AddChild(nullptr);
  fuzzed.AddChild(nullptr, QString(u"another record"_s));
  for (const TVirtualNode* n : fuzzed.AllNodes())
    expectSame(n);
}
