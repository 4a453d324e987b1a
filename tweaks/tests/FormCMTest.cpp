// The context-menu manager's window: the list as read, the buttons that follow the selection
// and the ticks, the counters, Apply with its question, backup and refresh.
#include "tweaks/cm/FormCM.h"

#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/nogui_WineUnread.h"
#include "foundation/quib_REG.h"
#include "platform/ShellExecute.h"
#include "tweaks/tests/TweakGuiSupport.h"

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using tweaktest::GuiEnvironment;

namespace {

// Wine's registry files write a backslash as two, in key names as well as in values, so
// Software\Classes becomes Software\\Classes. Text that already contains escapes must not go
// through here, as they would be doubled too.
QString wine(QString text) { return text.replace(u"\\"_s, u"\\\\"_s); }

// A has a title and a library, B has a rundll32 line and no title, and S has a title, a library
// and a ShellFolder key, as optionsCM registers them.
const QString A = u"{B0000000-0000-0000-0000-000000000001}"_s;
const QString B = u"{B0000000-0000-0000-0000-000000000002}"_s;
const QString S = u"{B0000000-0000-0000-0000-000000000003}"_s;

// A machine with four entries from three classes. A is registered for all files twice, the second
// time under WOW6432Node, which gives the row marked 32Bit. Viewer refers to B with a question
// mark before the id, which means switched off. S has no handler key and is listed because of its
// ShellFolder key.
testkit::TestMachineOptions optionsCM() {
  testkit::TestMachineOptions o;
  o.systemReg = wine(
      u"[Software\\Classes\\CLSID\\%1] 1700000000\n@=\"Archive tool\"\n\n"
      "[Software\\Classes\\CLSID\\%1\\InProcServer32] 1700000000\n@=\"C:\\Tools\\archive.dll\"\n\n"
      "[Software\\Classes\\CLSID\\%2\\InProcServer32] 1700000000\n@=\"rundll32.exe viewer,Show\"\n\n"
      "[Software\\Classes\\CLSID\\%3] 1700000000\n@=\"Cloud folder\"\n\n"
      "[Software\\Classes\\CLSID\\%3\\ShellFolder] 1700000000\n\n"
      "[Software\\Classes\\CLSID\\%3\\InProcServer32] 1700000000\n@=\"C:\\Tools\\cloud.dll\"\n\n"
      "[Software\\Classes\\*\\shellex\\ContextMenuHandlers\\%1] 1700000000\n\n"
      "[Software\\Classes\\WOW6432Node\\*\\shellex\\ContextMenuHandlers\\%1] 1700000000\n\n"
      "[Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\Viewer] 1700000000\n@=\"?%2\"\n\n"_s.arg(A, B, S));
  return o;
}

// A handler key of the user's own classes, and a machine handler whose library is registered
// in the user's own classes only: Wine sees neither.
const QString U = u"{B0000000-0000-0000-0000-000000000004}"_s;
// Adds two entries to the four of optionsCM: UserLib, a machine key whose library is registered
// for the user, and UserDrive, a user key that refers to the machine's class A.
testkit::TestMachineOptions optionsUserClasses() {
  testkit::TestMachineOptions o = optionsCM();
  o.systemReg += wine(u"[Software\\Classes\\Folder\\shellex\\ContextMenuHandlers\\UserLib] 1700000000\n@=\"%1\"\n\n"_s.arg(U));
  o.userReg = wine(
      u"[Software\\Classes\\Drive\\shellex\\ContextMenuHandlers\\UserDrive] 1700000000\n@=\"%1\"\n\n"
      "[Software\\Classes\\CLSID\\%2\\InProcServer32] 1700000000\n@=\"C:\\Tools\\user.dll\"\n\n"_s.arg(A, U));
  return o;
}

class FormCMTest : public ::testing::Test {
protected:
  explicit FormCMTest(const testkit::TestMachineOptions& options = optionsCM()) : env(options) {
    window = std::make_unique<TForm_CM>();
    // With the starter timer off, the list is read by the direct call below, before the test body
    // begins and not at some later tick.
    window->QuibThreadTimer_Starter->setEnabled(false);
    window->resize(1000, 640);
    window->AdvToolBarButton_RefreshClick();
  }
  // The viewer belongs to the whole program, and the one set in a test refers to a local variable
  // of that test, so it must not stay behind.
  ~FormCMTest() override { platform::Shell::setPropertiesViewer(nullptr); }

  // Finds a top-level row by its exact display name, including rows hidden by the filter, and
  // returns null if there is none. Look the row up again after Apply or Refresh, since the list is
  // then read anew.
  TVirtualNode* node(const QString& name) {
    for (const auto& n : window->VirtualDrawTree_CM_QX15->Model()->RootNode()->children)
      if (TContextMenuManager::Data(n.get())->DisplayName == name)
        return n.get();
    return nullptr;
  }
  // Goes through the view's selection model, so the window reacts as it does to a click.
  // ClearAndSelect leaves this row as the sole selection.
  void select(TVirtualNode* n) {
    TVirtualTreeModel* model = window->VirtualDrawTree_CM_QX15->Model();
    window->VirtualDrawTree_CM_QX15->selectionModel()->select(
        model->IndexOf(n, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Total, visible and changed, in this order, as the labels show them.
  QStringList counters() const {
    return {window->Label_Total->text(), window->Label_Visible->text(), window->Label_Changed->text()};
  }

  // Must stay declared before the window: members are built in this order and destroyed in
  // reverse, so the window never outlives its machine.
  GuiEnvironment env;
  std::unique_ptr<TForm_CM> window;
};

TEST_F(FormCMTest, ReadShowsEntriesCountersAndInfo) {
  EXPECT_EQ(counters(), QStringList({u"4"_s, u"4"_s, u"0"_s}));
  EXPECT_EQ(window->HTMLabel_InfoBar->HTMLText(), PM::MESSAGEHTML_CM_DONE_QX15);
  EXPECT_FALSE(window->QuibButton_Apply->isEnabled());
  EXPECT_TRUE(window->QuibButton_Refresh->isEnabled());
  ASSERT_NE(node(u"Archive tool (32Bit)"_s), nullptr);
  EXPECT_EQ(window->ComboBoxEx_Filter->count(), 7);
  EXPECT_EQ(window->ComboBoxEx_Filter->itemText(6), PM::MESSAGE_CM_HEADER4_QX7);
}

TEST_F(FormCMTest, SelectionDrivesTheButtonsAndTicksTheCounters) {
  EXPECT_FALSE(window->QuibButton_Activate->isEnabled());
  EXPECT_FALSE(window->QuibButton_Deactivate->isEnabled());
  EXPECT_FALSE(window->QuibButton_Info->isEnabled());
  TVirtualNode* viewer = node(u"Viewer"_s);
  ASSERT_NE(viewer, nullptr);
  // Viewer is switched off when read, so Activate is offered and Deactivate is not.
  select(viewer);
  EXPECT_TRUE(window->QuibButton_Activate->isEnabled());
  EXPECT_FALSE(window->QuibButton_Deactivate->isEnabled());
  EXPECT_TRUE(window->QuibButton_Info->isEnabled());
  // Changes the state in the list only; writing is left to Apply.
  window->AdvToolBarButton_ActivateClick();
  EXPECT_TRUE(TContextMenuManager::IsActive(viewer));
  EXPECT_FALSE(window->QuibButton_Activate->isEnabled());
  EXPECT_TRUE(window->QuibButton_Deactivate->isEnabled());
  EXPECT_EQ(window->Label_Changed->text(), u"1"_s);
  EXPECT_TRUE(window->QuibButton_Apply->isEnabled());
  // A changed row is drawn bold.
  const QModelIndex index = window->VirtualDrawTree_CM_QX15->Model()->IndexOf(viewer, 0);
  EXPECT_TRUE(index.data(Qt::FontRole).value<QFont>().bold());
  // Changed is measured against the state as read, not by counting clicks: off, on and off again
  // gives 0, and Apply has nothing to do.
  window->AdvGlowButton_DeactivateClick();
  EXPECT_EQ(window->Label_Changed->text(), u"0"_s);
  EXPECT_FALSE(window->QuibButton_Apply->isEnabled());
}

TEST_F(FormCMTest, FilterComboAndSearchUpdateTheVisibleCounter) {
  window->ComboBoxEx_Filter->setCurrentIndex(4);  // folders
  EXPECT_EQ(counters(), QStringList({u"4"_s, u"2"_s, u"0"_s}));
  // The search works on top of the filter: of the two folder entries one matches. Clearing both
  // brings back all four.
  window->CurvyEdit_Search->setText(u"cloud"_s);
  EXPECT_EQ(window->Label_Visible->text(), u"1"_s);
  window->ComboBoxEx_Filter->setCurrentIndex(0);
  window->CurvyEdit_Search->clear();
  EXPECT_EQ(window->Label_Visible->text(), u"4"_s);
}

class FormCMUserClassesTest : public FormCMTest {
protected:
  // The base constructor already reads the list, so the other machine has to be handed to it;
  // changing it afterwards would be too late.
  FormCMUserClassesTest() : FormCMTest(optionsUserClasses()) {}
};

TEST_F(FormCMUserClassesTest, EntriesWineDoesNotSeeAreMarkedAndLeftOutOfTheCounts) {
  struct Case {
    const char16_t* name;
    bool unseen;
  };
  // Two ordinary entries are checked as well, so marking everything would fail. They come last,
  // which also shows that the info bar returns to its usual text after an unseen entry.
  const Case cases[] = {{u"UserDrive", true}, {u"UserLib", true}, {u"Viewer", false}, {u"Archive tool", false}};
  for (const Case& c : cases) {
    const QString name = QString::fromUtf16(c.name);
    TVirtualNode* n = node(name);
    ASSERT_NE(n, nullptr) << name.toStdString();
    EXPECT_EQ(TContextMenuManager::Data(n)->userClasses, c.unseen) << name.toStdString();
    const QVariant colour = window->VirtualDrawTree_CM_QX15->Model()->IndexOf(n, 0).data(Qt::ForegroundRole);
    // A row without a colour of its own yields an invalid value, hence isValid first. Comparing
    // the result with c.unseen checks both directions.
    EXPECT_EQ(colour.isValid() && colour.value<QColor>() == QColor(QRgb(WineUnread::kUnseenRgb)), c.unseen)
        << name.toStdString();
    select(n);
    EXPECT_EQ(window->HTMLabel_InfoBar->HTMLText(),
              c.unseen ? PM::MESSAGEHTML_CM_SELECTEDINFO_USERCLASSES : PM::MESSAGEHTML_CM_DONE_QX15)
        << name.toStdString();
  }
  // Six rows, four that Wine sees; a filter showing only unseen ones counts none.
  EXPECT_EQ(window->VirtualDrawTree_CM_QX15->Model()->RootNodeCount(), 6);
  EXPECT_EQ(counters(), QStringList({u"4"_s, u"4"_s, u"0"_s}));
  window->ComboBoxEx_Filter->setCurrentIndex(3);  // drives
  EXPECT_TRUE(node(u"UserDrive"_s)->visible);
  EXPECT_EQ(counters(), QStringList({u"4"_s, u"0"_s, u"0"_s}));
  // Switching one off is still a change to apply.
  window->ComboBoxEx_Filter->setCurrentIndex(0);
  select(node(u"UserDrive"_s));
  window->AdvGlowButton_DeactivateClick();
  EXPECT_EQ(window->Label_Changed->text(), u"1"_s);
}

TEST_F(FormCMTest, ApplyAsksBacksUpWritesAndReadsAgain) {
  // The two entries are switched off in different ways: the first by a question mark in the name
  // of its handler key, the second, which has no such key, by a value named after its id under
  // Blocked.
  select(node(u"Archive tool"_s));
  window->AdvGlowButton_DeactivateClick();
  select(node(u"Cloud folder"_s));
  window->AdvGlowButton_DeactivateClick();
  // No: nothing happens.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  window->AdvGlowButton_ApplyClick();
  EXPECT_TRUE(env.backups().isEmpty());
  // After No the two changes are still pending, so the same Apply can be repeated below.
  EXPECT_EQ(window->Label_Changed->text(), u"2"_s);
  const QStringList asked = GuiEnvironment::shown(u"YesNo"_s);
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.first(), PM::Counted(PM::MESSAGE_CM_SURETOAPPLY, 2));

  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  window->AdvGlowButton_ApplyClick();
  // Both changes share one registry file; the filter leaves out whatever else the backup consists
  // of.
  EXPECT_EQ(env.backups().filter(u".reg"_s).size(), 1);
  EXPECT_TRUE(quib_REG::Reg_KeyExists(win::HKEY_CLASSES_ROOT, u"*\\shellex\\ContextMenuHandlers\\?"_s + A));
  EXPECT_TRUE(quib_REG::Reg_ValueExists(
      win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked"_s, S));
  // Read again: the new states are the initial ones now.
  EXPECT_EQ(counters(), QStringList({u"4"_s, u"4"_s, u"0"_s}));
  // The row keeps its display name although its key now begins with a question mark.
  EXPECT_FALSE(TContextMenuManager::IsActive(node(u"Archive tool"_s)));
}

TEST_F(FormCMTest, PropertiesOpenTheLibraryOfARundllLine) {
  // The line "rundll32.exe viewer,Show" names neither folder nor extension, so the library has to
  // be worked out as viewer.dll in the system folder. The file lies in SysWOW64 but is expected
  // under System32, the name by which a 32-bit program reaches that folder on 64-bit Windows.
  env.machine->writeFile(u"C:\\Windows\\SysWOW64\\viewer.dll"_s, "x");
  QString shown;
  // Stands in for the real properties window and notes the path it was asked to show.
  platform::Shell::setPropertiesViewer([&shown](const QString& path) {
    shown = path;
    return true;
  });
  select(node(u"Viewer"_s));
  window->AdvGlowButton_InfoClick();
  // Compared in capitals, because case does not matter in Windows paths.
  EXPECT_EQ(shown.toUpper(), u"C:\\WINDOWS\\SYSTEM32\\VIEWER.DLL"_s);
}

TEST_F(FormCMTest, Screenshot) {
  // One pending change, so that the saved image includes a bold row and a counter above zero.
  select(node(u"Archive tool"_s));
  window->AdvGlowButton_DeactivateClick();
  window->show();
  EXPECT_TRUE(window->grab().save(GuiEnvironment::shotPath(u"cm_list"_s)));
}

} // namespace
