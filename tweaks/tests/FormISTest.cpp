// The icon saver's window: the empty panel, the proposed names, new, restore and delete with
// their questions, and the buttons that follow the selection.
#include "tweaks/is/FormIS.h"

#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "platform/DesktopIcons.h"
#include "platform/OsInfo.h"
#include "platform/WinPath.h"
#include "tweaks/tests/TweakGuiSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using tweaktest::GuiEnvironment;

namespace {

class FormISTest : public ::testing::Test {
protected:
  FormISTest() {
    env.machine->writeFile(platform::OsInfo::specialFolder(0x10) + u"\\notes.txt"_s, "n");
    window = std::make_unique<TForm_IS>();
    window->QuibThreadTimer1->setEnabled(false);
    window->resize(900, 600);
    window->AdvToolBarButton_RefreshClick();
    TIconSaver::DesktopReachable = nullptr;
  }
  ~FormISTest() override {
    TForm_IS::AskName = saved;
    TIconSaver::DesktopReachable = nullptr;
  }
  void selectRows(const QList<int>& rows) {
    TVirtualTreeModel* model = window->VirtualDrawTree_IS->Model();
    QItemSelection selection;
    for (int r : rows)
      selection.select(model->index(r, 0), model->index(r, model->columnCount() - 1));
    window->VirtualDrawTree_IS->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  void create(const QString& name) {
    TForm_IS::AskName = [name](QWidget*, const QString&) { return name; };
    window->AdvToolBarButton_NewClick();
  }

  GuiEnvironment env;
  std::unique_ptr<TForm_IS> window;
  std::function<QString(QWidget*, const QString&)> saved = TForm_IS::AskName;
};

TEST_F(FormISTest, EmptyListShowsThePanelAndNamesCountUp) {
  EXPECT_FALSE(window->Panel_NothingDoneYet->isHidden());
  EXPECT_EQ(window->HTMLabel_InfoBar->HTMLText(), PM::MESSAGEHTML_IS_STARTED_QX15);
  const QString folder = TForm_IS::SavePointFolder();
  EXPECT_EQ(TForm_IS::ProposedName(folder), PM::MESSAGE_IS_NEW_DEFAULTNAME);
  create(PM::MESSAGE_IS_NEW_DEFAULTNAME);
  EXPECT_EQ(TForm_IS::ProposedName(folder), PM::MESSAGE_IS_NEW_DEFAULTNAME + u" 2"_s);
  create(PM::MESSAGE_IS_NEW_DEFAULTNAME + u" 2"_s);
  EXPECT_EQ(TForm_IS::ProposedName(folder), PM::MESSAGE_IS_NEW_DEFAULTNAME + u" 3"_s);
  EXPECT_TRUE(window->Panel_NothingDoneYet->isHidden());
  EXPECT_EQ(window->VirtualDrawTree_IS->Model()->RootNodeCount(), 2);
  window->show();
  EXPECT_TRUE(window->grab().save(GuiEnvironment::shotPath(u"is_list"_s)));
}

TEST_F(FormISTest, CancelledNameAndUnreachableDesktop) {
  create(QString());
  EXPECT_EQ(window->VirtualDrawTree_IS->Model()->RootNodeCount(), 0);
  MessageBoxes::clearLog();
  TIconSaver::DesktopReachable = [] { return false; };
  create(u"Gone"_s);
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(MessageBoxes::log().last().text, PM::MESSAGEHTML_IS_ERROR_CREATING);
  EXPECT_FALSE(window->QuibButton_New->isEnabled());
  EXPECT_FALSE(TIconSaver::SavePointExists(TForm_IS::SavePointFolder(), u"Gone"_s));
}

TEST_F(FormISTest, SelectionRestoreAndDeleteTwo) {
  create(u"One"_s);
  create(u"Two"_s);
  ASSERT_EQ(window->VirtualDrawTree_IS->Model()->RootNodeCount(), 2);
  selectRows({0, 1});
  EXPECT_TRUE(window->QuibButton_Delete->isEnabled());
  EXPECT_FALSE(window->QuibButton_Restore->isEnabled());
  selectRows({0});
  EXPECT_TRUE(window->QuibButton_Restore->isEnabled());

  const int notes = 1;  // after the Recycle Bin
  ASSERT_TRUE(platform::DesktopIcons::setPosition(notes, QPoint(300, 300)));
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  window->AdvGlowButton_RestoreClick();
  EXPECT_EQ(platform::DesktopIcons::items().value(notes).position, QPoint(300, 300));
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  window->AdvGlowButton_RestoreClick();
  EXPECT_NE(platform::DesktopIcons::items().value(notes).position, QPoint(300, 300));

  // A file outside the folder that a save point names is left alone.
  env.machine->writeFile(u"C:\\keep.ini"_s, "[a]\r\n");
  selectRows({0, 1});
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  window->AdvToolBarButton_DeleteClick();
  EXPECT_EQ(window->VirtualDrawTree_IS->Model()->RootNodeCount(), 0);
  EXPECT_FALSE(window->Panel_NothingDoneYet->isHidden());
  EXPECT_TRUE(QFile::exists(env.machine->hostPath(u"C:\\keep.ini"_s)));
}

} // namespace
