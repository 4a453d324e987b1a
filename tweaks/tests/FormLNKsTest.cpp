// The shortcut checker's window: the start page's hidden run, deletion, sorting, filtering,
// the info bar and the properties window.
#include "tweaks/lnks/FormLNKs.h"

#include "foundation/FormLinkProperties.h"
#include "foundation/HTMLabel.h"
#include "foundation/LayoutReport.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/quib_apptools2.h"
#include "platform/ShellExecute.h"
#include "platform/MachineBounds.h"
#include "platform/ShellLink.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"
#include "foundation/quib_REG.h"
#include "tests/testkit/TestPicks.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/WarningLines.h"
#include "platform/WinFile.h"
#include "tweaks/tests/TweakGuiSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QProcess>
#include <gtest/gtest.h>
#include <unistd.h>

namespace PM = ProjectMessages;
using namespace Qt::StringLiterals;
using tweaktest::GuiEnvironment;

namespace {

// The system hive every test in the fixture starts with. Its Drives entry makes D: a CD drive,
// which is why a shortcut to D:\setup.exe ends up skipped instead of invalid.
testkit::TestMachineOptions options() {
  testkit::TestMachineOptions o;
  o.systemReg = QStringLiteral(
      "[Software\\\\Classes\\\\CLSID\\\\{21EC2020-3AEA-1069-A2DD-08002B30309D}] 1700000000\n"
      "@=\"Control Panel\"\n\n"
      "[Software\\\\Wine\\\\Drives] 1700000000\n"
      "\"d:\"=\"cdrom\"\n\n");
  return o;
}

// Shared ground for the window tests: a machine with two programs that exist, the folders that
// hold shortcuts, and helpers to make shortcuts, find nodes and read the list as the user sees it.
class FormLNKsTest : public ::testing::Test {
protected:
  // The two programs are written so that shortcuts to them count as valid. The folders are asked
  // for in the body, once env has set up the machine, because the answer depends on that machine's
  // registry.
  FormLNKsTest() : env(options()) {
    env.machine->writeFile(QStringLiteral("C:\\Program Files\\Editor\\editor.exe"), "MZ");
    env.machine->writeFile(QStringLiteral("C:\\Program Files\\Mailer\\mail.exe"), "MZ");
    commonMenu = quib_apptools2::Get_SpecialFolder(nullptr, 22);
    userMenu = quib_apptools2::Get_SpecialFolder(nullptr, 11);
    userDesktop = quib_apptools2::Get_SpecialFolder(nullptr, 16);
  }

  // Saves a shortcut and returns its Windows path. The target need not exist, so this also makes
  // the broken ones. The folder is created through its host path first, because a test may name
  // one that is not there yet, such as "\Old" below the common menu.
  QString link(const QString& folder, const QString& name, const QString& target) {
    QDir().mkpath(env.machine->hostPath(folder));
    platform::ShellLink l;
    l.setPath(target);
    const QString file = folder + u'\\' + name + QStringLiteral(".lnk");
    EXPECT_TRUE(l.save(file)) << file.toStdString();
    return file;
  }
  // Six shortcuts with known outcomes: Editor and Mailer are valid, Old Game, Gone Tool and Broken
  // Viewer point to missing files on C:, and Setup CD is skipped because D: is a CD drive. The
  // counts 6, 3 and 1 in the tests come from here.
  void standardSet() {
    link(commonMenu, QStringLiteral("Editor"), QStringLiteral("C:\\Program Files\\Editor\\editor.exe"));
    link(commonMenu + QStringLiteral("\\Old"), QStringLiteral("Old Game"), QStringLiteral("C:\\Games\\old.exe"));
    link(userMenu, QStringLiteral("Mailer"), QStringLiteral("C:\\Program Files\\Mailer\\mail.exe"));
    link(userMenu, QStringLiteral("Gone Tool"), QStringLiteral("C:\\Program Files\\Gone\\tool.exe"));
    link(userDesktop, QStringLiteral("Setup CD"), QStringLiteral("D:\\setup.exe"));
    link(userDesktop, QStringLiteral("Broken Viewer"), QStringLiteral("C:\\Viewer\\view.exe"));
  }
  // Created hidden as the start page creates it: no scan until asked.
  std::unique_ptr<TForm_LNKs> hidden() {
    auto w = std::make_unique<TForm_LNKs>();
    w->QuibThreadTimer_AutoStartSearch->setEnabled(false);
    return w;
  }
  // Searches all nodes, including those a filter hides, and returns the first whose display name
  // matches exactly, or null.
  TVirtualNode* nodeNamed(TForm_LNKs& w, const QString& name) {
    for (TVirtualNode* n : w.AllNodes())
      if (TForm_LNKs::NodeData(n)->Display == name)
        return n;
    return nullptr;
  }
  // Lists the names in the order and selection the tree shows, so both sorting and filtering can
  // be checked through it.
  QStringList shownNames(TForm_LNKs& w) {
    QStringList list;
    for (TVirtualNode* n : w.VisibleNodes())
      list << TForm_LNKs::NodeData(n)->Display;
    return list;
  }
  // Events are processed between show and grab so that the layout is done before the picture is
  // taken. The window stays shown afterwards.
  void shot(QWidget* w, const QString& name) {
    w->resize(900, 560);
    w->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->grab().save(GuiEnvironment::shotPath(name)));
  }

  // Declared before the folder strings, so it is built first and destroyed last.
  GuiEnvironment env;
  QString commonMenu, userMenu, userDesktop;
};

TEST_F(FormLNKsTest, StartPageStepsRunHiddenAndOpenNoWindow) {
  standardSet();
  auto w = hidden();
  // 1. Creating runs no scan.
  EXPECT_TRUE(w->AllNodes().isEmpty());
  EXPECT_FALSE(w->AutoStartSearch_Done);
  // 2. The whole scan before the click returns.
  w->MenuItem_LNKs_RefreshNow->trigger();
  EXPECT_EQ(w->AllNodes().size(), 6);
  // 3. and 4. Tick the invalid ones and count them.
  w->AdvGlowButton_MarkInvalidClick();
  // The first argument limits the count to selected nodes, the second to ticked ones. Here it asks
  // for the ticked invalid shortcuts of the whole list.
  EXPECT_EQ(w->Count_Invalid(false, true), 3);
  EXPECT_EQ(w->CheckedCount(), 3);
  EXPECT_EQ(w->Label_Invalid->text(), QStringLiteral("3"));
  // 6. The silent deletion: no box, the broken ones are in the Recycle Bin (beside what tests
  // before this one left there).
  QStringList inTrash;
  // Names already in the bin are noted first, since it may hold files from earlier tests.
  for (const platform::Trash::Item& i : platform::Trash::items())
    inTrash << i.name;
  MessageBoxes::clearLog();
  // With the flag set, neither the question nor the result box appears, so no answer has to be
  // queued. It is taken back right after the click.
  w->FLAG_DELETE_SILENT = true;
  w->QuibButton_Delete->OnClick(w->QuibButton_Delete);
  w->FLAG_DELETE_SILENT = false;
  EXPECT_EQ(w->Count_Invalid(false, true), 0);
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
  EXPECT_FALSE(w->isVisible());
  // Deleted shortcuts leave the list without a new scan. Editor, Mailer and Setup CD remain.
  EXPECT_EQ(w->AllNodes().size(), 3);
  EXPECT_FALSE(win::FileExists(userMenu + QStringLiteral("\\Gone Tool.lnk")));
  EXPECT_TRUE(win::FileExists(userMenu + QStringLiteral("\\Mailer.lnk")));
  QStringList trashed;
  for (const platform::Trash::Item& i : platform::Trash::items())
    if (!inTrash.removeOne(i.name))
      trashed << i.name;
  trashed.sort();
  EXPECT_EQ(trashed, (QStringList{QStringLiteral("Broken Viewer.lnk"), QStringLiteral("Gone Tool.lnk"), QStringLiteral("Old Game.lnk")}));
}

// The one test that leaves the starter timer running and lets the scan begin by itself.
TEST_F(FormLNKsTest, FirstShowStartsTheScanOnce) {
  standardSet();
  TForm_LNKs w;
  w.show();
  // The timer needs a running event loop, so events are pumped by hand. The loop ends as soon as
  // the scan is done and gives up after 50 rounds of 10 ms, about half a second of waiting.
  for (int i = 0; i < 50 && !w.AutoStartSearch_Done; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  EXPECT_TRUE(w.AutoStartSearch_Done);
  EXPECT_EQ(w.AllNodes().size(), 6);
}

// Three shortcuts, all with missing targets: a read-only one that must go, an immutable one that
// must stay, and one left unticked that must not be touched.
TEST_F(FormLNKsTest, DeletionRecyclesReadOnlyDeletesWhatTheBinRefusesAndKeepsWhatCannotGo) {
  const QString readOnly = link(userMenu, QStringLiteral("ReadOnly"), QStringLiteral("C:\\Gone\\a.exe"));
  const QString stuck = link(userMenu, QStringLiteral("Stuck"), QStringLiteral("C:\\Gone\\b.exe"));
  link(userMenu, QStringLiteral("Kept"), QStringLiteral("C:\\Gone\\c.exe"));
  win::SetFileAttributesW(readOnly, win::FILE_ATTRIBUTE_READONLY);
  // chattr +i holds the file even for root; without it the test cannot make a file stay.
  const QString stuckHost = env.machine->hostPath(stuck);
  // Any result but 0 means the flag was not set, be it a missing tool, missing rights or a file
  // system without such flags. The test is then skipped, since nothing would hold the file.
  if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), stuckHost}) != 0)
    GTEST_SKIP() << "chattr +i not available here";
  auto w = hidden();
  w->AdvToolBarButton_RefreshClick();
  ASSERT_EQ(w->AllNodes().size(), 3);
  TVirtualTreeModel* model = w->VirtualDrawTree_LNKs->Model();
  // Ticked one by one instead of through the mark button, which would tick Kept as well.
  model->SetCheckState(nodeNamed(*w, QStringLiteral("ReadOnly")), TCheckState::csCheckedNormal);
  model->SetCheckState(nodeNamed(*w, QStringLiteral("Stuck")), TCheckState::csCheckedNormal);
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w->AdvGlowButton_DeleteClick();
  // The flag comes off before any ASSERT can leave the test, or the file would stay undeletable
  // for the cleanup too.
  QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), stuckHost});
  EXPECT_FALSE(win::FileExists(readOnly));
  EXPECT_TRUE(win::FileExists(stuck));
  EXPECT_TRUE(win::FileExists(userMenu + QStringLiteral("\\Kept.lnk")));  // not ticked
  // Stuck, because it could not be deleted, and Kept, because it was never ticked.
  ASSERT_EQ(w->AllNodes().size(), 2);
  EXPECT_TRUE(nodeNamed(*w, QStringLiteral("Stuck")));
  // Kept is invalid too but has no tick, so only Stuck is counted. Its tick survives the failed
  // deletion.
  EXPECT_EQ(w->Count_Invalid(false, true), 1);
  const QList<MessageBoxes::Shown> boxes = MessageBoxes::log();
  ASSERT_EQ(boxes.size(), 2);
  // The first box is the question and names the two ticked files; the second one is the result.
  EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("2")));
  // The box reads the record: one went, one stayed, named with the machine's reason.
  EXPECT_EQ(w->LastDelete.doneCount(), 1);
  ASSERT_EQ(w->LastDelete.refusedCount(), 1);
  EXPECT_EQ(w->LastDelete.refusals().first().items, QStringList{stuck});
  // The inner Counted fills in the number deleted, the outer one the number that stayed, as the
  // second value of the text. The reasons are plain text, so they are escaped before joining the
  // HTML message.
  EXPECT_EQ(boxes[1].text, PM::Counted(PM::Counted(PM::MESSAGEHTML_LNKS_DELETE_DONE_ERROR, 1), 1, 2) +
                               QStringLiteral("<br>") + w->LastDelete.refusedText().toHtmlEscaped());
  EXPECT_TRUE(boxes[1].text.contains(stuck.toHtmlEscaped())) << boxes[1].text.toStdString();

  // The silent run says nothing, also when a file stays.
  QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), stuckHost});
  MessageBoxes::clearLog();
  w->FLAG_DELETE_SILENT = true;
  // Stuck is still ticked from the first run, so this run tries that file alone.
  w->AdvGlowButton_DeleteClick();
  QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), stuckHost});
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(w->Count_Invalid(false, true), 1);
  // The record covers the latest run only: the one deletion of the first run is no longer in it.
  EXPECT_EQ(w->LastDelete.doneCount(), 0);
  EXPECT_EQ(w->LastDelete.refusedCount(), 1);
}

// Blocks every place the bin could use, so the deletion has to fall back to removing the file
// itself.
TEST_F(FormLNKsTest, FileTheBinRefusesIsDeletedDirectly) {
  const QString file = link(userMenu, QStringLiteral("NoBin"), QStringLiteral("C:\\Gone\\x.exe"));
  // Files where the user's trash folder and the trash of the machine's own volume would be: the
  // bin cannot take anything. The machine's folder is a mount of its own, so no trash outside
  // the test's folders is ever tried.
  const QString trash = platform::Trash::homeTrash();
  QDir().mkpath(QFileInfo(trash).path());
  // The folder has to go first, because a plain file cannot be created under a name a directory
  // holds.
  QDir(trash).removeRecursively();
  QFile blocker(trash);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The resolved path, since a mount table lists real paths and a symbolic link in the prefix
  // would not match.
  const QString top = QDir(env.machine->prefix()).canonicalPath();
  // On a volume other than the home's, the trash folder is .Trash- plus the user's id at the top
  // of the volume.
  QFile volumeBlocker(top + QStringLiteral("/.Trash-") + QString::number(::getuid()));
  ASSERT_TRUE(volumeBlocker.open(QIODevice::WriteOnly));
  volumeBlocker.close();
  QTemporaryDir tableDir;
  const QString table = tableDir.path() + QStringLiteral("/mountinfo");
  {
    // The inner block closes the file, so the table is fully written before anything reads it.
    QFile f(table);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n");
    // Gives the machine's folder its own device number, 8:17 against 8:1 for the root, which makes
    // it a separate volume. Mount tables write a space as \040, so "/tmp/a b" becomes
    // "/tmp/a\040b".
    f.write("40 22 8:17 / " + QFile::encodeName(top).replace(" ", "\\040") + " rw,relatime - ext4 /dev/sdb1 rw\n");
  }
  platform::Volumes::setMountInfoPath(table);
  auto w = hidden();
  w->AdvToolBarButton_RefreshClick();
  w->AdvGlowButton_MarkInvalidClick();
  w->FLAG_DELETE_SILENT = true;
  w->AdvGlowButton_DeleteClick();
  // The usual table returns and both blockers go before the checks, so that later tests have a
  // working bin again.
  platform::Volumes::setMountInfoPath(testkit::TestMountTable());
  volumeBlocker.remove();
  blocker.remove();
  EXPECT_FALSE(win::FileExists(file));
  EXPECT_TRUE(w->AllNodes().isEmpty());
}

// Four rows picked so that each column shows its rule. Names compare by character code, so "C"
// comes before "a"; targets ignore case, so "C:\gone\z.exe" sorts right after "C:\Gone\a.exe". C
// and d share a folder, while a and d are invalid and b and C valid, which gives equal keys.
TEST_F(FormLNKsTest, SortingByEachColumnBothWaysKeepsEqualRowsInOrder) {
  link(commonMenu, QStringLiteral("b"), QStringLiteral("C:\\Program Files\\Editor\\editor.exe"));
  link(userMenu, QStringLiteral("a"), QStringLiteral("C:\\gone\\z.exe"));
  link(userDesktop, QStringLiteral("C"), QStringLiteral("C:\\PROGRAM FILES\\MAILER\\MAIL.EXE"));
  link(userDesktop, QStringLiteral("d"), QStringLiteral("C:\\Gone\\a.exe"));
  auto w = hidden();
  w->AdvToolBarButton_RefreshClick();
  // The rows build on each other and must keep their order. Column 3 ascending starts from "C b a
  // d" and gives "b a C d": C stays ahead of d within the same folder. Column 0 ascending then
  // gives "a d b C", the invalid pair before the valid pair, each in its previous order.
  struct Case {
    int column;
    Qt::SortOrder order;
    const char* names;
  } cases[] = {
      {1, Qt::AscendingOrder, "C a b d"},
      {1, Qt::DescendingOrder, "d b a C"},
      {2, Qt::AscendingOrder, "d a b C"},
      {2, Qt::DescendingOrder, "C b a d"},
      // Equal keys keep the order the previous sort left.
      {3, Qt::AscendingOrder, "b a C d"},
      {0, Qt::AscendingOrder, "a d b C"},
      {0, Qt::DescendingOrder, "b C a d"},
      {3, Qt::DescendingOrder, "C d a b"},
  };
  for (const Case& c : cases) {
    // Names the failing case by column and direction: 21 is column 2 descending.
    SCOPED_TRACE(c.column * 10 + int(c.order));
    w->VirtualDrawTree_LNKs->SortTree(c.column, c.order);
    EXPECT_EQ(shownNames(*w).join(u' '), QString::fromLatin1(c.names));
  }
}

TEST_F(FormLNKsTest, FilterAndSearchHideNodesThatCountInvalidStillCounts) {
  standardSet();
  auto w = hidden();
  w->AdvToolBarButton_RefreshClick();
  w->ComboBoxEx_Filter->setCurrentIndex(nogui_LNKs::FilterInvalid);
  QStringList names = shownNames(*w);
  // Sorted because the order the scan finds the folders in is not what is tested here.
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Broken Viewer"), QStringLiteral("Gone Tool"), QStringLiteral("Old Game")}));
  w->CurvyEdit_Search->setText(QStringLiteral("game"));
  EXPECT_EQ(shownNames(*w), QStringList{QStringLiteral("Old Game")});
  w->ComboBoxEx_Filter->setCurrentIndex(nogui_LNKs::FilterSkipped);
  // Filter and search both apply: Setup CD passes the filter but does not contain "game". Clearing
  // the search brings it back.
  EXPECT_TRUE(shownNames(*w).isEmpty());
  w->CurvyEdit_Search->clear();
  EXPECT_EQ(shownNames(*w), QStringList{QStringLiteral("Setup CD")});
  // The list shows only Setup CD at this point, yet the three invalid shortcuts behind the filter
  // are still counted.
  EXPECT_EQ(w->Count_Invalid(false, false), 3);
  // Selection counts the selected invalid ones, ticks or not.
  w->SelectNodes({nodeNamed(*w, QStringLiteral("Old Game")), nodeNamed(*w, QStringLiteral("Mailer"))});
  EXPECT_EQ(w->Count_Invalid(true, true), 1);
}

// A shortcut found outside the machine (Wine's Desktop is a link into the home) is not tested,
// and the reason given is where the shortcut lies, not where its target lies.
TEST_F(FormLNKsTest, ShortcutOutsideTheMachineIsSkippedForWhereItLies) {
  // outside is an input, the last three fields are the expected results. A skipped shortcut also
  // counts as valid, so it is never offered as broken. Lying outside matters only when the target
  // is missing, and a target that is on no hard disk is the reason given first, even for a
  // shortcut outside.
  struct Case {
    const char* name;
    QString target;
    bool outside;
    bool valid, skipped, outsideReason;
  };
  const QString letters = nogui_LNKs::HardDiskLetters();
  // The cases on C: mean something only if C: counts as a hard disk; otherwise they would be
  // skipped for their drive.
  ASSERT_TRUE(letters.contains(u'C'));
  const Case cases[] = {
      {"broken inside", QStringLiteral("C:\\Games\\gone.exe"), false, false, false, false},
      {"broken outside", QStringLiteral("C:\\Games\\gone.exe"), true, true, true, true},
      {"working outside", QStringLiteral("C:\\Program Files\\Editor\\editor.exe"), true, true, false, false},
      {"no hard disk, outside", QStringLiteral("R:\\setup.exe"), true, true, true, false},
  };
  TLNKs_Options options;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTreeData_LNKs node;
    node.Target = c.target;
    // Called directly, without a window or a scan, so where the shortcut lies can simply be passed
    // in.
    nogui_LNKs::DecideValidity(node, options, letters, c.outside);
    EXPECT_EQ(node.Valid, c.valid);
    EXPECT_EQ(node.Skipped, c.skipped);
    EXPECT_EQ(node.OutsideMachine, c.outsideReason);
  }
}

// A Desktop the registry puts outside the machine is not walked, and the page and the output
// say so with the layer's reason, instead of an empty list that reads as "no shortcuts".
TEST_F(FormLNKsTest, ADesktopOutsideTheMachineIsNamedAsNotPicked) {
  standardSet();
  testkit::OutsideCanary canary;
  // Written through Z:, which Wine maps to the root of the host's file system, from the resolved
  // path of the watched folder.
  const QString outside = u"Z:"_s + QFileInfo(canary.path()).canonicalFilePath().replace(u'/', u'\\');
  {
    platform::ShellLink l;
    l.setPath(QStringLiteral("C:\\Games\\gone.exe"));
    // Made where the user put it, before the registry sent the machine there.
    const platform::MachineBounds::PickHold pick = platform::MachineBounds::testing::Picks::change(outside);
    ASSERT_TRUE(l.save(outside + u"\\Outside.lnk"_s));
    platform::MachineBounds::forgetDriveAnswers();
  }
  // Taken after the shortcut was saved, so that only changes made by the scan would be reported at
  // the end.
  canary.rememberNow();
  ASSERT_TRUE(quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER,
                                        u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"_s,
                                        u"Desktop"_s, outside));
  // Confirms that the registry value took effect; without it the scan would walk the old Desktop
  // and the test would prove nothing.
  ASSERT_EQ(quib_apptools2::Get_SpecialFolder(nullptr, 16), outside);
  // Starts collecting before the window exists, so the line written during the scan is caught.
  testkit::WarningLines output;
  TForm_LNKs w;
  // Marks the first automatic scan as already done, so the refresh below is the only one.
  w.AutoStartSearch_Done = true;
  w.AdvToolBarButton_RefreshClick();
  const QString line = outside + u": "_s + PM::MESSAGE_OUTCOME_REASON_NOT_PICKED;
  EXPECT_EQ(w.NotSearched, QStringList{line});
  // The count goes in first, then the folder with its reason replaces %2. The whole is escaped
  // because the info bar holds HTML.
  EXPECT_TRUE(w.HTMLabel_InfoBar->HTMLText().contains(
      PM::Counted(PM::MESSAGE_LNKS_NOT_SEARCHED, 1).replace(u"%2"_s, line).toHtmlEscaped()))
      << w.HTMLabel_InfoBar->HTMLText().toStdString();
  EXPECT_EQ(output.with(u"*** LNKs: not searched: "_s + line).size(), 1) << output.lines().join(u'\n').toStdString();
  // The folders the machine keeps are listed as before.
  EXPECT_NE(nodeNamed(w, QStringLiteral("Editor")), nullptr);
  EXPECT_EQ(nodeNamed(w, QStringLiteral("Outside")), nullptr);
  // Comparing the joined list with an empty string makes a failure print the changed files.
  EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");
}

TEST_F(FormLNKsTest, InfoBarAndScreenshots) {
  standardSet();
  TForm_LNKs w;
  // The screenshots show the window and process events, which would otherwise start the automatic
  // scan and could replace the nodes selected here.
  w.AutoStartSearch_Done = true;
  w.AdvToolBarButton_RefreshClick();
  shot(&w, QStringLiteral("lnks_list"));
  w.SelectNodes({nodeNamed(w, QStringLiteral("Gone Tool"))});
  QString expected = PM::MESSAGEHTML_LNKS_SELECTED_ONE_INVALID + QStringLiteral("<br>") + PM::MESSAGE_LNK_TARGET_QX20 +
                     QStringLiteral(": C:\\Program Files\\Gone\\tool.exe");
  EXPECT_EQ(w.HTMLabel_InfoBar->HTMLText(), expected);
  EXPECT_TRUE(w.QuibButton_Info->isEnabled());
  shot(&w, QStringLiteral("lnks_selected_broken"));
  w.SelectNodes({nodeNamed(w, QStringLiteral("Setup CD"))});
  EXPECT_TRUE(w.HTMLabel_InfoBar->HTMLText().startsWith(PM::MESSAGEHTML_LNKS_SELECTED_ONE_SKIPPED));
  w.SelectNodes({nodeNamed(w, QStringLiteral("Gone Tool")), nodeNamed(w, QStringLiteral("Old Game")), nodeNamed(w, QStringLiteral("Editor"))});
  // Three are selected and two of them, Gone Tool and Old Game, are invalid. Editor is the valid
  // one.
  EXPECT_EQ(w.HTMLabel_InfoBar->HTMLText(), PM::Counted(PM::Counted(PM::MESSAGEHTML_LNKS_SELECTED_MULTIPLE, 3), 2, 2));
  w.ComboBoxEx_Filter->setCurrentIndex(nogui_LNKs::FilterInvalid);
  shot(&w, QStringLiteral("lnks_filter_invalid"));
}

// The status column has no caption of its own: its title shows the status picture, so no
// title of the list is an empty box; the titled columns keep their captions.
TEST_F(FormLNKsTest, EveryColumnTitleShowsACaptionOrThePicture) {
  standardSet();
  TForm_LNKs w;
  w.AutoStartSearch_Done = true;
  w.AdvToolBarButton_RefreshClick();
  w.resize(900, 560);
  w.show();
  QCoreApplication::processEvents();
  TVirtualTreeModel* model = w.VirtualDrawTree_LNKs->Model();
  EXPECT_TRUE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty());
  EXPECT_FALSE(model->headerData(0, Qt::Horizontal, Qt::DecorationRole).isNull());
  for (int c = 1; c <= 3; ++c)
    EXPECT_FALSE(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty()) << c;
  int sections = 0;
  // Checks what the window reports about its layout, not only what the model offers, and looks at
  // the header entries alone.
  for (const QJsonValue& v : LayoutReport::WindowEntries(&w)) {
    const QJsonObject e = v.toObject();
    if (e.value(u"kind"_s).toString() != u"header"_s)
      continue;
    ++sections;
    EXPECT_TRUE(!e.value(u"text"_s).toString().isEmpty() || e.value(u"icon"_s).toBool())
        << "an empty column title at x " << e.value(u"x"_s).toInt();
  }
  // Without this the loop would also pass if no header was reported. Four is the status column
  // plus the three with captions.
  EXPECT_GE(sections, 4);
}

TEST_F(FormLNKsTest, PropertiesVerbOpensOurPropertiesWindow) {
  const QString file = link(userMenu, QStringLiteral("Editor"), QStringLiteral("C:\\Program Files\\Editor\\editor.exe"));
  TForm_LinkProperties::Install();
  // The verb returns no window, so the new one is found by comparing the top-level widgets before
  // and after.
  const auto before = QApplication::topLevelWidgets();
  const platform::Shell::ExecuteResult r = platform::Shell::execute(QStringLiteral("properties"), file, QString(), QString());
  EXPECT_EQ(r.error, 0u);
  TForm_LinkProperties* form = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (!before.contains(t))
      form = qobject_cast<TForm_LinkProperties*>(t);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->FieldText(QStringLiteral("Edit_Target")), QStringLiteral("C:\\Program Files\\Editor\\editor.exe"));
  EXPECT_EQ(form->FieldText(QStringLiteral("Edit_Name")), QStringLiteral("Editor.lnk"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->grab().save(GuiEnvironment::shotPath(QStringLiteral("lnks_properties"))));
  form->close();
  // A missing shortcut gives the error code while the viewer is still installed, so this has to
  // come before it is removed.
  EXPECT_EQ(platform::Shell::execute(QStringLiteral("properties"), userMenu + QStringLiteral("\\none.lnk"), QString(), QString()).error,
            win::DWORD(win::ERROR_FILE_NOT_FOUND));
  // The viewer is set for the whole process; taking it out keeps it from answering in later tests.
  platform::Shell::setPropertiesViewer({});
}

} // namespace
