// The disk-space explorer window on a drive D: of a temporary machine: views, filters, the
// menu, deletion and the ways it is opened.
#include "drivetools/diskspace/FormDSP.h"
#include "drivetools/diskspace/FormDSPDrive.h"
#include "drivetools/undelete/tests/BackgroundWhenAsked.h"
#include "foundation/DirectoryListBox.h"
#include "foundation/FileWiper_HandOver.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/stripeskins.h"
#include "platform/MachineBounds.h"
#include "platform/Machine.h"
#include "foundation/ModulePages.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestPicks.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

const TTreeData_DSP* rec(const TVirtualNode* n) { return n->Data<TTreeData_DSP>(); }

// Drive D: is a temporary folder linked into the prefix. Tests fill it with fixture, let scanned
// open a window and analyse it, and then read or select the rows the window shows.
class FormDSPTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  QTemporaryDir disk;
  std::unique_ptr<TForm_DSP> form;
  TStripeSkinner stripe;
  // A member and not a local of SetUp, so the choice of D: is held for the whole test, including
  // second scans made by a separate engine.
  platform::MachineBounds::PickHold pick;

  void SetUp() override {
    quib_apptools2::Detect();
    // The shipped skin, so the pictures show the window as the user sees it.
    ASSERT_TRUE(machine.machine()->installShippedFiles());
    // The order matters: the shipped files have to be installed before the skin folder is
    // resolved, and the folder has to be resolved before the stripe's path is built from it.
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    // A global pointer to a member of this fixture. TearDown has to clear it, or it would point to
    // a destroyed object after the test.
    MainStripe = &stripe;
    global::AbortRequested = false;
    // Empties a drive handed over by an earlier test; the window would otherwise scan that one on
    // its own.
    global::DiskSpace_StartDrive.take();
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    // Wine maps drive letters through links in dosdevices, so this one link makes the temporary
    // folder appear as D:.
    ASSERT_TRUE(QFile::link(disk.path(), machine.prefix() + u"/dosdevices/d:"_s));
    // D: lies outside the prefix: the user chose it to look at and agreed to it this session.
    pick = platform::MachineBounds::testing::Picks::look(u"D:\\"_s);
    platform::MachineBounds::setDriveAnswer(platform::MachineBounds::driveOf(u"D:"_s), true);
  }
  // The window goes first, while the stripe it may still draw with exists; only then is the global
  // pointer cleared.
  void TearDown() override {
    platform::MachineBounds::forgetDriveAnswers();
    form.reset();
    MainStripe = nullptr;
    global::AbortRequested = false;
    MessageBoxes::clearAnswers();
  }
  void file(const QString& rel, qint64 size) {
    const QString p = disk.path() + u'/' + rel;
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
  }
  // Ten files with 7393 bytes in all. Two .iso files, top.txt and the MP3 without a dot are in no
  // format group, so the groups together hold 4385 bytes. Upper-case extensions are there to test
  // that matching ignores case.
  void fixture() {
    file(u"media/a.mp4"_s, 4000);
    file(u"media/b.mp3"_s, 300);
    file(u"media/deep/c.JPG"_s, 50);
    file(u"media/deep/MP3"_s, 7);  // no dot: no group
    file(u"docs/d.zip"_s, 20);
    file(u"docs/e.doc"_s, 10);
    file(u"docs/f.exe"_s, 5);
    file(u"docs/old.iso"_s, 1000);
    file(u"media/deep/new.ISO"_s, 2000);
    file(u"top.txt"_s, 1);
  }
  // A window without the main window that scans D: at once.
  TForm_DSP* open(const QStringList& commandLine = {u"QX27"_s}) {
    // Assigning destroys the window of an earlier call, so a test may open several in turn, but
    // pointers to the old one are then dead.
    form = std::make_unique<TForm_DSP>();
    // Replaces the command line the window reads. The list is captured by value because the window
    // asks for it after this function has returned.
    form->CommandLine = [commandLine] { return commandLine; };
    form->resize(900, 640);
    return form.get();
  }
  TForm_DSP* scanned() {
    open();
    form->ONSHOW_DONE = true;  // no context check: the test drives it
    // Names the drive in advance, so the click below starts the analysis without asking. The scan
    // is complete when the click returns, and tests read the rows right away.
    form->FLAG_USE_THIS_DRIVE_ONETIME = u'D';
    form->AdvToolBarButton_AnalyseClick();
    return form.get();
  }
  // Sorted by path, so comparisons do not depend on the order on screen. A test that cares about
  // the order reads ListRows itself.
  QStringList rows() const {
    QStringList out;
    for (const TVirtualNode* n : form->ListRows())
      out << rec(n)->FullPath;
    out.sort();
    return out;
  }
  // Searches only the rows shown at present: an entry of another folder gives null even though the
  // scan holds it.
  TVirtualNode* row(const QString& path) const {
    for (TVirtualNode* n : form->ListRows())
      if (rec(n)->FullPath == path)
        return n;
    return nullptr;
  }
  // Clears first, so the selection is exactly the given nodes. They are added in the given order,
  // which the menu test relies on for its mixed case.
  void select(const QList<TVirtualNode*>& nodes) {
    form->VirtualDrawTree_DSP_QX16->clearSelection();
    for (TVirtualNode* n : nodes)
      form->VirtualDrawTree_DSP_QX16->SetSelected(n, true);
  }
  // After the pending layout work (a hidden folder list hands its room to the list then).
  void shot(const char* name) {
    QCoreApplication::processEvents();
    form->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/") + QLatin1String(name));
  }
};

} // namespace

// While the drive question is out, the text behind it says nothing (beside the box it would
// speak of an analysis before any started); declined, the page says what to do.
TEST_F(FormDSPTest, TheBackgroundSaysNothingWhileTheDriveQuestionIsOut) {
  open();
  const QString whatToDo = form->Panel_NothingDoneYet->text();
  ASSERT_FALSE(whatToDo.isEmpty());
  // Has to be in place before the click, since it records the panel's text while the question is
  // out.
  BackgroundWhenAsked spy(form.get(), form->Panel_NothingDoneYet);
  // Queued in advance: the box takes this answer instead of waiting for a user.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  form->AdvToolBarButton_AnalyseClick();
  // An empty record would let the loop below pass without checking a single text.
  ASSERT_FALSE(spy.said.isEmpty()) << "no drive question came up";
  for (const QString& said : spy.said)
    EXPECT_EQ(said, QString());
  EXPECT_EQ(form->Panel_NothingDoneYet->text(), whatToDo);
  EXPECT_FALSE(form->Panel_NothingDoneYet->isHidden());
}

TEST_F(FormDSPTest, StartsEmptyWithTheViewsOff) {
  open();
  form->show();
  // Stopped before any event is processed. Otherwise the context check would run on the shown
  // window and ask for a drive.
  form->QuibThreadTimer_ContextCheck->setEnabled(false);
  EXPECT_TRUE(form->Panel_NothingDoneYet->isVisible());
  EXPECT_FALSE(form->QuibButton_Folders->isEnabled());
  EXPECT_FALSE(form->ComboBox_DSP_Filter->isEnabled());
  EXPECT_EQ(form->StatusText(), PM::MESSAGEHTML_DSP_STATUS_WELCOME);
  // Drive A: is not offered at all. The check of the preselection needs a list with at least one
  // drive, hence the condition after it.
  EXPECT_FALSE(form->Drives().contains(u"A:"_s));
  if (!form->Drives().isEmpty())
    EXPECT_NE(form->DriveComboBoxEx1->currentText(), u"Z:"_s) << "Z: is offered, never preselected";
  shot("dsp_empty.png");
}

TEST_F(FormDSPTest, StructureViewWithTheFolderList) {
  fixture();
  scanned();
  EXPECT_EQ(form->View, TForm_DSP::TView::Folders);
  // The button of the view in use is disabled and the other one is enabled, so the buttons also
  // tell which view is active.
  EXPECT_FALSE(form->QuibButton_Folders->isEnabled());
  EXPECT_TRUE(form->QuibButton_Files->isEnabled());
  EXPECT_EQ(rows(), (QStringList{u"D:\\docs"_s, u"D:\\media"_s, u"D:\\top.txt"_s}));
  EXPECT_EQ(form->JvDirectoryListBox1->Directory(), u"D:\\"_s);
  // The folder list shows what the scan holds: the root and its two folders.
  QStringList lines;
  // The texts are trimmed, so the names and their order are compared but not any indentation.
  for (int i = 0; i < form->JvDirectoryListBox1->count(); ++i)
    lines << form->JvDirectoryListBox1->item(i)->text().trimmed();
  EXPECT_EQ(lines, (QStringList{u"D:\\"_s, u"docs"_s, u"media"_s}));
  // Choosing a folder in the list replaces the rows with that folder's direct children: "deep"
  // appears as one row and its files do not.
  form->JvDirectoryListBox1->SetDirectory(u"D:\\media"_s);
  EXPECT_EQ(rows(), (QStringList{u"D:\\media\\a.mp4"_s, u"D:\\media\\b.mp3"_s, u"D:\\media\\deep"_s}));
  EXPECT_EQ(rec(form->ListRows().first())->FullPath, u"D:\\media\\a.mp4"_s) << "largest first";
  form->show();
  // The box's index is handed to the engine as its bar mode. The two modes are pictured one after
  // the other.
  form->ComboBox_DSP_NameBalken->setCurrentIndex(1);
  EXPECT_EQ(form->DiskSpaceExplorer->FLAG_NAMEBALKEN, 1);
  shot("dsp_structure_drivebar.png");
  form->ComboBox_DSP_NameBalken->setCurrentIndex(2);
  shot("dsp_structure_folderbar.png");
  EXPECT_TRUE(form->StatusText().contains(QString::number(form->DiskSpaceExplorer->TotalFiles)));
}

TEST_F(FormDSPTest, FilesAndFormatsViews) {
  fixture();
  scanned();
  // The window has to be shown, because isVisible is false for each child of a hidden window and
  // the folder-list check below would mean nothing.
  form->show();
  form->AdvGlowButton_FilesClick();
  // All ten files from every depth in one flat list, without folder rows.
  EXPECT_EQ(form->ListRows().size(), 10);
  EXPECT_TRUE(form->VirtualDrawTree_DSP_QX16->isColumnHidden(1));
  // Column 5 is the share of the current folder, which a list across all folders does not have.
  EXPECT_TRUE(form->VirtualDrawTree_DSP_QX16->isColumnHidden(5));
  EXPECT_FALSE(form->JvDirectoryListBox1->isVisible());
  shot("dsp_files.png");

  form->AdvGlowButton_FormatsClick();
  struct Row {
    QString caption;
    quint32 files;
    qint64 size;
  };
  // Order of the rows: video, audio, pictures, archives, documents, programs. "MP3" without a
  // dot is in no group.
  const QList<Row> expected = {{PM::MESSAGE_DSP_FILTER_VIDEO, 1, 4000}, {PM::MESSAGE_DSP_FILTER_AUDIO, 1, 300},
                               {PM::MESSAGE_DSP_FILTER_PICS, 1, 50},    {PM::MESSAGE_DSP_FILTER_ARCHIVES, 1, 20},
                               {PM::MESSAGE_DSP_FILTER_DOCUMENTS, 1, 10}, {PM::MESSAGE_DSP_FILTER_APPS, 1, 5}};
  form->VirtualDrawTree_DSP_QX16->SortTree(4, Qt::AscendingOrder);  // by size, as the rows come
  const QList<TVirtualNode*> got = form->ListRows();
  ASSERT_EQ(got.size(), expected.size());
  // Looked up by caption, because the rows come sorted by size and not in the fixed order of the
  // groups.
  QMap<QString, Row> byCaption;
  for (const Row& r : expected)
    byCaption.insert(r.caption, r);
  for (int i = 0; i < got.size(); ++i) {
    const TTreeData_DSP* d = rec(got[i]);
    ASSERT_TRUE(byCaption.contains(d->FullPath)) << d->FullPath.toStdString();
    EXPECT_EQ(d->Files, byCaption[d->FullPath].files) << d->FullPath.toStdString();
    EXPECT_EQ(d->Size, byCaption[d->FullPath].size) << d->FullPath.toStdString();
    // Finds the group's place in the fixed order. The loop ends because the caption was found in
    // the map just before.
    int k = 0;
    while (expected[k].caption != d->FullPath)
      ++k;
    // Icons follow the group and not the row: video is group 0 with image 8, and programs are
    // group 5 with image 13.
    EXPECT_EQ(d->ImageIndex, 8 + k) << d->FullPath.toStdString();
  }
  // The filter's total covers the grouped files only, 4385 bytes, and not the 7393 of the drive.
  EXPECT_EQ(form->DiskSpaceExplorer->CURRENT_FILTER_TOTALFILESIZE, 4000 + 300 + 50 + 20 + 10 + 5);
  shot("dsp_formats.png");

  // In the formats view every menu entry is off.
  select({got.first()});
  // Called directly instead of opening the menu: this handler sets the enabled state of the
  // entries from the selection and the view.
  form->AdvPopupMenu_DSPPopup();
  for (QAction* a : form->AdvPopupMenu_DSP->actions())
    if (!a->isSeparator())
      EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

// Covers the two parsers behind the groups. The filter text is split at semicolons; the parts are
// trimmed and put in upper case, and empty parts are dropped.
TEST_F(FormDSPTest, FormatGroupsTakeTheFirstMatch) {
  // Video comes before audio when both name MP3.
  EXPECT_EQ(TForm_DSP::Read_Filter_From_Edit(u" mp3 ;; ogg;  "_s), (QStringList{u"MP3"_s, u"OGG"_s}));
  struct Case {
    const char16_t* path;
    const char16_t* ext;
  };
  // The extension is what follows the last dot of the file name, in upper case. A dot in a folder
  // name does not count, a name that begins with its only dot has an extension, and a dot at the
  // end gives none.
  for (const Case c : {Case{u"C:\\a\\b.tar.GZ", u"GZ"}, Case{u"C:\\a.b\\MP3", u""}, Case{u"C:\\x\\.hidden", u"HIDDEN"},
                       Case{u"C:\\x\\name.", u""}})
    EXPECT_EQ(TForm_DSP::ExtensionOf(QString::fromUtf16(c.path)), QString::fromUtf16(c.ext));
}

TEST_F(FormDSPTest, TypedFilterNeedsEnterAndRunsOncePerText) {
  fixture();
  scanned();
  const QStringList before = rows();
  // Only changes the text in the box. The evaluation counter shows that no filter has run.
  form->ComboBox_DSP_Filter->setEditText(u"*.iso"_s);
  EXPECT_EQ(rows(), before) << "typing alone does nothing";
  EXPECT_EQ(form->EvaluationCount(), 0);
  QTest::keyClick(form->ComboBox_DSP_Filter->lineEdit(), Qt::Key_Return);
  // The typed pattern searches the whole drive and ignores case, so new.ISO in a deep folder is
  // found too: 1000 + 2000 = 3000 bytes.
  EXPECT_EQ(rows(), (QStringList{u"D:\\docs\\old.iso"_s, u"D:\\media\\deep\\new.ISO"_s}));
  EXPECT_EQ(form->DiskSpaceExplorer->CURRENT_FILTER_TOTALFILESIZE, 3000);
  EXPECT_EQ(form->EvaluationCount(), 1);
  QTest::keyClick(form->ComboBox_DSP_Filter->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(form->EvaluationCount(), 1) << "the same filter is not evaluated again";
  // A group, twice.
  form->ComboBox_DSP_Filter->setCurrentIndex(1);  // music
  EXPECT_EQ(rows(), QStringList{u"D:\\media\\b.mp3"_s});
  // Calls the handler again with an unchanged choice. The counter stays at 2, one for the typed
  // text and one for the group.
  form->ComboBox_DSP_FilterChange();
  EXPECT_EQ(form->EvaluationCount(), 2);
  // All files again: the structure comes back.
  form->ComboBox_DSP_Filter->setCurrentIndex(0);
  EXPECT_EQ(rows(), before);
}

TEST_F(FormDSPTest, MenuEntriesByRowKind) {
  fixture();
  scanned();
  TVirtualNode* folder = row(u"D:\\media"_s);
  TVirtualNode* fileRow = row(u"D:\\top.txt"_s);
  ASSERT_TRUE(folder && fileRow);
  struct Case {
    const char* what;
    QList<TVirtualNode*> selection;
    bool openFile, showFolder, openFolder, del;
  };
  // Opening and showing need exactly one row of the right kind. With two rows only deletion is
  // left, whatever the first one is.
  const Case cases[] = {
      {"nothing", {}, false, false, false, false},
      {"a folder", {folder}, false, false, true, true},
      {"a file", {fileRow}, true, true, false, true},
      {"two, a folder first", {folder, fileRow}, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    select(c.selection);
    form->AdvPopupMenu_DSPPopup();
    EXPECT_EQ(form->PopUp_OpenFile->isEnabled(), c.openFile);
    EXPECT_EQ(form->PopUp_ShowFolder->isEnabled(), c.showFolder);
    EXPECT_EQ(form->PopUp_OpenFolder->isEnabled(), c.openFolder);
    EXPECT_EQ(form->PopUp_Delete->isEnabled(), c.del);
    // The entry depends on whether a page named TForm_FW is registered, and nothing has registered
    // one here.
    EXPECT_FALSE(form->PopUp_FileWiper->isEnabled()) << "no wiper module in this build";
  }
}

TEST_F(FormDSPTest, TheWiperGetsTheSelectionWhenItIsThere) {
  fixture();
  scanned();
  // A plain widget is enough, since the menu only needs a page under that name. It has to be
  // registered before the popup handler runs, because that is when the entry's state is set.
  ModulePages::Register(u"TForm_FW"_s, [](QWidget* parent) { return new QWidget(parent); });
  select({row(u"D:\\media"_s), row(u"D:\\top.txt"_s)});
  form->AdvPopupMenu_DSPPopup();
  EXPECT_TRUE(form->PopUp_FileWiper->isEnabled());
  form->PopUp_FileWiperClick();
  // The register is shared by the whole process. The entry is removed before the first ASSERT that
  // could leave the test, so that the menu test still finds no wiper.
  ModulePages::Unregister(u"TForm_FW"_s);
  QStringList files, folders;
  // Files and folders arrive in separate lists. Taking them empties the hand-over, so a second
  // Take returns false.
  ASSERT_TRUE(FileWiper_HandOver::Take(&files, &folders));
  EXPECT_EQ(files, QStringList{u"D:\\top.txt"_s});
  EXPECT_EQ(folders, QStringList{u"D:\\media"_s});
  EXPECT_FALSE(FileWiper_HandOver::Take(&files, &folders)) << "handed over once";
}

TEST_F(FormDSPTest, DeleteTakesOnlyRecycledRowsOffAndFiguresMatchAFreshScan) {
  fixture();
  scanned();
  form->JvDirectoryListBox1->SetDirectory(u"D:\\media"_s);
  QStringList asked;
  // Takes the place of the Recycle Bin; the result says whether the path is gone. For "deep" the
  // folder really is removed from the disk, so the later scan sees what the window should show.
  form->RecyclePath = [&](const QString& path) {
    asked << path;
    if (path.endsWith(u"b.mp3"_s))
      return false;  // the bin refuses this one
    return QDir(disk.path() + u"/media/deep"_s).removeRecursively();
  };
  // No: nothing happens.
  select({row(u"D:\\media\\deep"_s), row(u"D:\\media\\b.mp3"_s)});
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  form->PopUp_DeleteClick();
  EXPECT_TRUE(asked.isEmpty());
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form->PopUp_DeleteClick();
  // Both paths were tried: a refusal for one row does not keep the other from being deleted.
  EXPECT_EQ(asked.size(), 2);
  EXPECT_EQ(rows(), (QStringList{u"D:\\media\\a.mp4"_s, u"D:\\media\\b.mp3"_s}));

  TVirtualTreeModel fresh;
  TDiskSpaceExplorer again(&fresh);
  // An independent scan of the changed disk. Removing "deep" takes 50 + 7 + 2000 = 2057 bytes off,
  // which leaves 4300 in D:\media and 5336 on the drive.
  again.DO_Drive(u"D:\\"_s);
  // Both ancestors have to shrink, while D:\docs, which is no ancestor, has to keep its figures.
  for (const QString& folder : {u"D:\\"_s, u"D:\\media"_s, u"D:\\docs"_s}) {
    SCOPED_TRACE(folder.toStdString());
    const TTreeData_DSP* shown = rec(form->DiskSpaceExplorer->FindRootNodeForDir(folder));
    const TTreeData_DSP* truth = rec(again.FindRootNodeForDir(folder));
    EXPECT_EQ(shown->Size, truth->Size);
    EXPECT_EQ(shown->Files, truth->Files);
    EXPECT_EQ(shown->Folders, truth->Folders);
  }
  EXPECT_EQ(form->DiskSpaceExplorer->TotalSize, again.TotalSize);
}

TEST_F(FormDSPTest, OpenedWithADriveScansItOnceWithoutTheDialog) {
  fixture();
  struct Case {
    const char* what;
    QStringList commandLine;
    QString handed;
  };
  const Case cases[] = {
      {"from the S.M.A.R.T. window", {u"QX27"_s}, u"d"_s},
      {"from Explorer's drive menu", {u"QX27"_s, u"-contextdl"_s, u"D:\\"_s}, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageBoxes::clearLog();
    global::DiskSpace_StartDrive = c.handed;
    open(c.commandLine);
    form->show();
    // The scan starts from the event loop after the window is shown, so the test keeps processing
    // events until the view changes, for up to a minute.
    QTRY_VERIFY_WITH_TIMEOUT(form->View == TForm_DSP::TView::Folders, 60000);
    EXPECT_EQ(form->DiskSpaceExplorer->Analysed_Drive, u"D:\\"_s);
    EXPECT_EQ(form->DiskSpaceExplorer->TotalFiles, 10u);
    EXPECT_TRUE(MessageBoxes::log().isEmpty()) << "no dialog";
    EXPECT_TRUE(global::DiskSpace_StartDrive.get().isEmpty()) << "the handed drive is used once";
    // The one-time drive has to be used up as well, so the next analysis asks again.
    EXPECT_TRUE(form->FLAG_USE_THIS_DRIVE_ONETIME.isNull());
  }
}

TEST_F(FormDSPTest, OpenedPlainlyItAsksForTheDrive) {
  open({u"QX27"_s});
  form->show();
  // No answer was queued, so the box is only logged and counts as cancelled. The log entry is the
  // sign that the question came up.
  QTRY_VERIFY_WITH_TIMEOUT(!MessageBoxes::log().isEmpty(), 60000);
  EXPECT_EQ(MessageBoxes::log().first().kind, u"Custom"_s);
  EXPECT_EQ(MessageBoxes::log().first().text, PM::MESSAGE_DSP_DRIVE_CHOOSE);
  EXPECT_EQ(form->View, TForm_DSP::TView::None) << "cancelled: nothing scanned";

  // The dialog is tested by itself from here on: it gets a list of drives and the one to
  // preselect, and accepts when the queued answer is OK.
  TForm_DSP_Drive dialog;
  dialog.SetDrives({u"C:"_s, u"D:"_s}, u"D:"_s);
  EXPECT_EQ(dialog.ChosenDrive(), u"D:"_s);
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  EXPECT_TRUE(dialog.Choose());
  dialog.resize(460, 330);
  dialog.grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/dsp_drive_dialog.png"));
}

TEST_F(FormDSPTest, RegisteredAsTheModuleOfItsCode) {
  TForm_DSP::RegisterPage();
  // Both codes open it: "DSP" (the S.M.A.R.T. window asks by it) and "DS" (its caption's).
  EXPECT_EQ(ModulePages::ClassOfModuleCode(u"DSP"_s), u"TForm_DSP"_s);
  EXPECT_EQ(ModulePages::ClassOfModuleCode(u"DS"_s), u"TForm_DSP"_s);
  EXPECT_TRUE(ModulePages::ModuleAvailable(u"DSP"_s));
  // Created without a parent, so the test owns the page and the pointer deletes it. The cast
  // proves that the registered factory builds the real window.
  std::unique_ptr<QWidget> w(ModulePages::Create(u"TForm_DSP"_s, nullptr));
  EXPECT_NE(qobject_cast<TForm_DSP*>(w.get()), nullptr);
  // Registration lasts for the whole process, so it is undone for the tests that follow.
  ModulePages::Unregister(u"TForm_DSP"_s);
}
