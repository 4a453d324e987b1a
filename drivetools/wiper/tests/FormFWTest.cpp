// The wiper window: hand-over and drops fill the list (paths whole, not while a run goes on),
// the confirmation stores the method only on Yes and a run wipes, reports and writes the
// protocol; the context start with an empty bin starts nothing; pictures of the list, the
// dialog and a run.
#include "drivetools/wiper/FormFW.h"
#include "drivetools/wiper/FormFWAsk.h"
#include "drivetools/wiper/nogui_FileWiper.h"
#include "drivetools/wiper/tests/SmallVolumeIo.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinPath.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

// The pictures are only saved: no expectation reads them back, so one that looks wrong or cannot
// be written fails no test.
const QString kShots = QStringLiteral(TRV_TEST_OUTPUT_DIR);

// Gives column 0 of the top-level rows from top to bottom, so a comparison checks the order of the
// list as well as its content.
QStringList rows(QTreeWidget* tree) {
  QStringList out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    out << tree->topLevelItem(i)->text(0);
  return out;
}

// Reads the setting anew on each call, so a test can compare its value before and after a click.
qint32 storedMethod() {
  return quib_REG::Reg_ReadInteger(win::HKEY_CURRENT_USER, global::OptionsKey, u"FW_Method"_s);
}

// Each test gets its own fixture and with it a fresh TestMachine. The box answers and log,
// AbortRequested and BeforeAsk outlive a test, so they are reset around each one.
class FormFWTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  void SetUp() override {
    quib_apptools2::Detect();
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    global::AbortRequested = false;
  }
  void TearDown() override {
    // A hook left set would still run in the dialog of a later test and choose a method there.
    TForm_FW_Ask::BeforeAsk = nullptr;
    MessageBoxes::clearAnswers();
  }
};

} // namespace

TEST_F(FormFWTest, HandOverAndDropsFillTheListWholeAndNotDuringARun) {
  machine.writeFile(u"C:\\work\\one.txt"_s, "1");
  QDir().mkpath(machine.hostPath(u"C:\\work\\folder"_s));
  // A path longer than 260 characters is taken whole, never cut into another path.
  const QString longName = u"C:\\work\\"_s + QString(270, u'n') + u".txt"_s;
  // The hand-over has to be put before the window is built, because the window takes it while it
  // is being created.
  drivetools::FW_HandOver_Put({u"C:\\work\\one.txt"_s}, {u"C:\\work\\folder"_s});
  TForm_FW form;
  form.resize(900, 600);
  form.show();
  EXPECT_EQ(rows(form.VirtualDrawTree_FW), (QStringList{u"C:\\work\\one.txt"_s, u"C:\\work\\folder"_s}));
  // Taken once: a second window gets nothing.
  {
    TForm_FW second;
    EXPECT_EQ(second.VirtualDrawTree_FW->topLevelItemCount(), 0);
    // This window is never shown, so isVisible would be false in any case. isVisibleTo tells
    // whether the panel would appear if its window were shown.
    EXPECT_TRUE(second.Panel_NothingDoneYet->isVisibleTo(&second));
  }
  // The long path has 8 + 270 + 4 = 282 characters. No such file exists on the disk, and it is
  // still listed as a file.
  form.DropPaths({u"C:\\work\\FOLDER"_s, longName});
  ASSERT_EQ(form.FW->items().size(), 3);  // the folder differs only in case: not added twice
  EXPECT_EQ(form.FW->items()[2].FullPath, longName);
  EXPECT_EQ(form.FW->items()[2].Typ, drivetools::FW_File);
  EXPECT_EQ(form.FW->items()[1].Typ, drivetools::FW_Folder);
  // The two files are one.txt and the long path; the folder is not part of this number.
  EXPECT_EQ(form.Label_FW_Files->text(), PM::Counted(PM::MESSAGE_FW_COUNT_FILES, 2));
  EXPECT_TRUE(form.QuibButton_Start->isEnabled());
  EXPECT_FALSE(form.Panel_NothingDoneYet->isVisibleTo(&form));
  form.grab().save(kShots + u"/fw_list.png"_s);

  // The enabled Stop button is what stands for a run here, so DropPaths can be tested without
  // wiping anything.
  form.QuibButton_Stop->setEnabled(true);  // a run goes on
  form.DropPaths({u"C:\\work\\other.txt"_s});
  EXPECT_EQ(form.FW->items().size(), 3);
  form.QuibButton_Stop->setEnabled(false);

  // Rows 0 and 2 are chosen with an unselected one between them. Removing row 0 first moves the
  // other to row 1, so a removal that trusted the old indexes would take the wrong item.
  form.VirtualDrawTree_FW->topLevelItem(0)->setSelected(true);
  form.VirtualDrawTree_FW->topLevelItem(2)->setSelected(true);
  ASSERT_TRUE(form.QuibButton_DeleteSelectedFromList->isEnabled());
  form.AdvToolBarButton_FW_DeleteSelectedFromListClick();
  EXPECT_EQ(rows(form.VirtualDrawTree_FW), QStringList{u"C:\\work\\folder"_s});
}

TEST_F(FormFWTest, NoKeepsMethodAndFilesYesWipesStoresMethodAndReports) {
  machine.writeFile(u"C:\\work\\secret.txt"_s, QByteArray(10000, 'S'));
  machine.writeFile(u"C:\\work\\tree\\a.txt"_s, "aaa");
  machine.writeFile(u"C:\\work\\tree\\sub\\b.txt"_s, "bbb");
  machine.writeFile(u"C:\\work\\keep.txt"_s, "keep");
  ASSERT_TRUE(machine.machine()->installShippedFiles());  // the report template
  TForm_FW form;
  form.resize(900, 600);
  form.show();
  form.DropPaths({u"C:\\work\\secret.txt"_s, u"C:\\work\\tree"_s});
  const qint32 before = storedMethod();

  // "No": nothing stored, nothing wiped, no box.
  TForm_FW_Ask::BeforeAsk = [](TForm_FW_Ask& ask) { ask.RadioButton_FW_Methode3->setChecked(true); };
  // The answer has to be in place before the click, because the call returns only when the
  // question has been answered and, after a Yes, the run is over.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  form.AdvToolBarButton_FW_StartClick();
  // The hook had picked another method in the dialog, so an unchanged value shows that the choice
  // was dropped with the No.
  EXPECT_EQ(storedMethod(), before);
  EXPECT_TRUE(QFileInfo::exists(machine.hostPath(u"C:\\work\\secret.txt"_s)));
  EXPECT_EQ(form.FW->items().size(), 2);

  // "Yes" with the fast method: stored as 1, everything wiped, the rest untouched.
  TForm_FW_Ask::BeforeAsk = [](TForm_FW_Ask& ask) {
    ask.RadioButton_FW_Methode0->setChecked(true);
    ask.grab().save(kShots + u"/fw_ask.png"_s);
  };
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  MessageBoxes::clearLog();
  form.AdvToolBarButton_FW_StartClick();
  // The stored number is the one the wiper's method table uses, where 1 is a single pass of 0x00.
  // It is not the number in the radio button's name.
  EXPECT_EQ(storedMethod(), 1);
  EXPECT_FALSE(QFileInfo::exists(machine.hostPath(u"C:\\work\\secret.txt"_s)));
  EXPECT_FALSE(QFileInfo::exists(machine.hostPath(u"C:\\work\\tree"_s)));
  EXPECT_EQ(machine.readFile(u"C:\\work\\keep.txt"_s), "keep");
  // The three files are secret.txt, a.txt and b.txt. The folders tree and sub are removed too but
  // not counted.
  EXPECT_EQ(form.LastFilesDeleted, 3);
  EXPECT_EQ(form.LastErrors, 0);
  EXPECT_EQ(form.FW->items().size(), 0);
  EXPECT_EQ(form.Protocol_Methode, QString(PM::MESSAGE_FW_SUREDIALOG_METHOD0));
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(MessageBoxes::log().constLast().text, PM::Counted(PM::MESSAGE_FW_RESULT_ALLDONE, 3));
  EXPECT_FALSE(form.QuibButton_Stop->isEnabled());
  EXPECT_FALSE(form.ProgressBar_FW->isVisible());
  ASSERT_TRUE(form.QuibButton2_ShowProtocol->isEnabled());
  form.grab().save(kShots + u"/fw_after_run.png"_s);

  // The protocol's path comes back as a Windows path and must be turned into a host path before
  // QFile can open it.
  const QString protocol = form.WriteProtocol();
  QFile html(platform::WinPath::toHost(protocol));
  ASSERT_TRUE(html.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(html.readAll());
  EXPECT_TRUE(text.contains(u"C:\\work\\secret.txt"_s));
  EXPECT_TRUE(text.contains(u"C:\\work\\tree"_s));
  EXPECT_TRUE(text.contains(QString(PM::MESSAGE_FW_SUREDIALOG_METHOD0).toHtmlEscaped()) ||
              text.contains(u"Schnell"_s));
}

// A wipe of free space alone deletes no file of the user's, yet it ends with a closing box that
// names what was wiped.
TEST_F(FormFWTest, AFreeSpaceWipeEndsWithAClosingBox) {
  TForm_FW form;
  const auto entries = form.FreeSpaceEntries();
  ASSERT_FALSE(entries.isEmpty());
  const QString root = machine.hostPath(QString(entries.constFirst().drive) + u":\\"_s);
  // The simulated volume has to watch the same folder the dummy files are written to, or they
  // would not count against its size. One block of room (4 MiB) ends the fill quickly instead of
  // filling the real disk.
  form.FW->setIo(std::make_unique<SmallVolumeIo>(root, drivetools::TFileWiper::BlockSize));
  form.MenuItem_FreeSpace_DummyClick(entries.constFirst().caption);
  ASSERT_EQ(form.FW->items().size(), 1);
  // For a free-space item FullPath holds the display text. It is kept now because the closing box
  // names it after the run.
  const QString shown = form.FW->items()[0].FullPath;
  TForm_FW_Ask::BeforeAsk = [](TForm_FW_Ask& ask) { ask.RadioButton_FW_Methode0->setChecked(true); };
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  MessageBoxes::clearLog();
  form.AdvToolBarButton_FW_StartClick();
  // Dummy files are deleted as well, but they do not count as deleted files.
  EXPECT_EQ(form.LastFilesDeleted, 0);
  EXPECT_EQ(form.LastErrors, 0);
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(MessageBoxes::log().constLast().text, QString(PM::MESSAGE_FW_RESULT_OTHERSDONE).replace(u"%1"_s, shown));
  EXPECT_EQ(QDir(root).entryList({u"crappydata_*"_s}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(FormFWTest, ContextStartWithAnEmptyBinShowsTheBoxAndStartsNothing) {
  TForm_FW form;
  form.AdvToolBarButton_FW_AddRecycleBinClick();
  // Exactly one box is expected, which relies on the log having been cleared in SetUp.
  ASSERT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_EQ(MessageBoxes::log().constFirst().text, QString(PM::MESSAGE_FW_RECYLEBIN_EMPTY));
  EXPECT_EQ(form.FW->items().size(), 0);
  EXPECT_FALSE(form.QuibButton_Start->isEnabled());
}

TEST_F(FormFWTest, FreeSpaceEntryOfAListedDriveIsDisabled) {
  TForm_FW form;
  const auto entries = form.FreeSpaceEntries();
  ASSERT_FALSE(entries.isEmpty());
  for (const auto& e : entries)
    EXPECT_TRUE(e.enabled);
  form.MenuItem_FreeSpace_DummyClick(entries.constFirst().caption);
  ASSERT_EQ(form.FW->items().size(), 1);
  EXPECT_EQ(form.FW->items()[0].Typ, drivetools::FW_FreeSpace);
  EXPECT_EQ(form.FW->items()[0].Drive, entries.constFirst().drive);
  // The entries are asked for again because the list taken before the click is a copy of the
  // earlier state.
  EXPECT_FALSE(form.FreeSpaceEntries().constFirst().enabled);
  // The drive of Windows (C:) gets the warning first.
  if (entries.constFirst().drive == u'C') {
    ASSERT_FALSE(MessageBoxes::log().isEmpty());
    EXPECT_EQ(MessageBoxes::log().constFirst().text, QString(PM::MESSAGEHTML_FW_INFO_WIPEFREESPACE_WINDRV));
  }
}
