#include "tweaks/rights/FormRIGHTS.h"

#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/quib_REG.h"
#include "tweaks/tests/TweakGuiSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace PM = ProjectMessages;
using tweaktest::GuiEnvironment;
using tweaktest::State;

namespace {
const QString kExplorer = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer");
const QString kSystem = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");
}

TEST(FormRIGHTS, StartsOnTheConsoleUserAndAppliesThere) {
  GuiEnvironment env;
  quib_REG::Reg_WriteDWord(win::HKEY_CURRENT_USER, kSystem, QStringLiteral("DisableTaskMgr"), 1);
  TForm_RIGHTS w;
  EXPECT_FALSE(w.QuibButton_Apply->isEnabled());
  w.QuibThreadTimer_StarterTimer();
  ASSERT_EQ(w.ComboBox_User->count(), 2);
  EXPECT_EQ(w.ComboBox_User->itemText(1), PM::MESSAGE_USERS_ALLUSERS);
  EXPECT_EQ(w.ComboBox_User->currentIndex(), 0);
  EXPECT_TRUE(w.QuibButton_Apply->isEnabled());
  EXPECT_TRUE(w.Box(24)->isChecked());
  EXPECT_FALSE(w.Box(15)->isEnabled());  // Windows 10
  EXPECT_FALSE(w.ListView_ControlPanel->isVisibleTo(&w));
  EXPECT_FALSE(w.ListBox_DisallowRun->isEnabled());

  w.Box(TRights::RowDisallowRun)->click();
  EXPECT_TRUE(w.ListBox_DisallowRun->isEnabled());
  const auto saved = TForm_RIGHTS::PickProgram;
  TForm_RIGHTS::PickProgram = [](QWidget*) { return QStringLiteral("C:/Games/Tetris.exe"); };
  w.Button_DisallowRun_Add->click();
  w.Button_DisallowRun_Add->click();
  TForm_RIGHTS::PickProgram = saved;
  EXPECT_EQ(w.ListBox_DisallowRun->count(), 1);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_Apply->Click();
  EXPECT_EQ(State(win::HKEY_CURRENT_USER, kExplorer + QStringLiteral("\\DisallowRun"), QStringLiteral("1")),
            QStringLiteral("sz:Tetris.exe"));

  // All users: the hint once, remembered when ticked.
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK, true);
  w.ComboBox_User->setCurrentIndex(1);
  EXPECT_EQ(w.Rights.CURRENT_ROOT, win::HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(w.Box(24)->isChecked());
  EXPECT_EQ(State(win::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 27\\Options"),
                  QStringLiteral("UserManager_HideHintAllUsers")), QStringLiteral("dword:1"));
}

TEST(FormRIGHTS, PagesOffscreen) {
  GuiEnvironment env(GuiEnvironment::windows7());
  TForm_RIGHTS w;
  w.resize(900, 620);
  w.show();
  w.QuibThreadTimer_StarterTimer();
  for (int i = 1; i <= 4; ++i) {
    w.NaviButtons[i]->Click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.grab().toImage().save(GuiEnvironment::shotPath(QStringLiteral("rights_") + w.PageControl1->currentWidget()->objectName())));
  }
}
