/*
 * Drives the task page on an emulated Windows machine and checks two things: what its controls
 * show, and whether a task file lies on the machine's disk. The fixture puts the shipped template
 * in place before each test, and one helper looks for the task file directly, so the page's own
 * report is checked against the disk. Most tests set radio buttons and fields without showing the
 * page, click Create or Delete, and then let a second page read the status back. The keyboard test
 * differs: it needs an active window, and it registers the page as a module which it unregisters
 * at the end.
 */
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/ModulePages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "shell/FormQX7.h"
#include "shell/FormTASKPLANER.h"
#include "shell/tests/KinetraTestSupport.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <tuple>
#include <gtest/gtest.h>
#include "trv_appdata_dir.h"
#include "tests/testkit/PrintQt.h"

using namespace kintest;

namespace {

class TaskPlanerPage : public ::testing::Test {
protected:
  // The answer queue is static and outlasts a test, so it is emptied here; a leftover answer would
  // otherwise be taken for the delete question of the next test. If the shipped template can't be
  // opened, the ASSERT fails the test before its body runs.
  void SetUp() override {
    QFile shipped(QStringLiteral(TRV_APPDATA_DIR "/data/TASK.xml"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    env.machine->writeFile(nogui_TaskPlaner::TemplatePath(), shipped.readAll());
    MessageBoxes::clearAnswers();
  }
  // Looks for the file under the host path that stands for the Windows path, without asking the
  // page. The task file has no extension, so its name is exactly the last part of the path.
  bool taskExists() const {
    return QFile::exists(env.machine->hostPath(QStringLiteral("C:\\Windows\\System32\\Tasks\\Vantrelle Trevanto")));
  }
  // A fixture member, so each test gets a new machine and no task survives from one test to the
  // next.
  Environment env;
};

} // namespace

TEST_F(TaskPlanerPage, StartsWithNeverAndNoTask) {
  TForm_TASKPLANER page;
  EXPECT_TRUE(page.RadioButton_Never->isChecked());
  // The "Run" choices mean nothing while Never is chosen; ChosenIntervalShowsItsPanel checks that
  // they open up with an interval.
  EXPECT_FALSE(page.RadioButton_OCO->isEnabled());
  EXPECT_TRUE(page.Shape_never->isHidden());
  EXPECT_TRUE(page.Label_Selected_BIG->text().isEmpty());
  EXPECT_EQ(page.TntDateTimePicker_Daily->time(), QTime(16, 0));
  // This box is ticked from the start, which is why ApplyReadBackAndDelete unticks it: only then
  // does the read-back differ from the defaults.
  EXPECT_TRUE(page.CheckBox_Weekly[4]->isChecked());
  EXPECT_EQ(page.AdvSpinEdit_Monthly->value(), 15);
  // The info text is compared only after this call, which looks for the task on the machine.
  page.READ_CURRENT_STATUS();
  EXPECT_EQ(page.HTMLabel_Info->HTMLText(), ProjectMessages::MESSAGEHTML_TASKPLANER_INFO_NOTASK);
}

TEST_F(TaskPlanerPage, ChosenIntervalShowsItsPanel) {
  TForm_TASKPLANER page;
  page.RadioButton_Weekly->setChecked(true);
  // isHidden() rather than isVisible(): the page itself is not shown, so isVisible() would be
  // false for all its children, while isHidden() tells what was set on the panel itself.
  EXPECT_FALSE(page.Panel_Weekly->isHidden());
  EXPECT_TRUE(page.Panel_Daily->isHidden());
  EXPECT_EQ(page.Label_Selected_BIG->text(), page.RadioButton_Weekly->text());
  EXPECT_EQ(page.Panel_Weekly->y(), page.Label_Selected_BIG->y() + page.Label_Selected_BIG->height());
  // Heading and controls line up with the interval column above them.
  EXPECT_EQ(page.Label_Selected_BIG->x(), page.Label_Interval_BIG->x());
  // Each entry holds the radio button, its panel (used for the failure text) and the first control
  // in that panel.
  for (auto [radio, panel, first] : {std::tuple<QRadioButton*, QFrame*, QWidget*>{page.RadioButton_Weekly, page.Panel_Weekly,
                                                                                   page.TntDateTimePicker_Weekly},
                                     {page.RadioButton_Daily, page.Panel_Daily, page.TntDateTimePicker_Daily},
                                     {page.RadioButton_Once, page.Panel_Once, page.TntMonthCalendar_Once},
                                     {page.RadioButton_Monthly, page.Panel_Monthly, page.TntDateTimePicker_Monthly}}) {
    radio->setChecked(true);
    // The control's own x() counts from its parent, so it is mapped to the page before it is
    // compared with the radio button.
    EXPECT_EQ(first->mapTo(&page, QPoint(0, 0)).x(), radio->x()) << panel->objectName().toStdString();
  }
  // The loop ends on Monthly; the checks below are about Weekly and need it chosen again.
  page.RadioButton_Weekly->setChecked(true);
  EXPECT_EQ(page.Panel_Weekly->width(), page.HTMLabel_Oben1->width() + 48);
  EXPECT_TRUE(page.RadioButton_OCO->isEnabled());
  EXPECT_FALSE(page.Shape_never->isHidden());
  // The rule stands under the chosen interval's heading, over its settings; nothing of the
  // options column (its last check box) has a line of its own under it.
  const QRect rule = page.Shape_never->geometry(), heading = page.Label_Selected_BIG->geometry();
  EXPECT_EQ(rule.left(), heading.left());
  EXPECT_GE(rule.top(), heading.top());
  // bottom() is the last pixel row inside the rectangle, so "less than" means the rule ends above
  // the panel's first row.
  EXPECT_LT(rule.bottom(), page.Panel_Weekly->y());
  EXPECT_LE(rule.right(), page.Panel_Weekly->geometry().right());
  const QRect options = page.CheckBox_CloseExeWhenDone->geometry();
  // Fails when the rule overlaps the check box sideways and starts 1 to 47 px below it. With the
  // check box ending at row 300, a rule at 301 to 347 is refused and one at 348 passes.
  EXPECT_FALSE(rule.right() >= options.left() && rule.left() <= options.right() && rule.top() > options.bottom() &&
               rule.top() - options.bottom() < 48)
      << "a line under " << page.CheckBox_CloseExeWhenDone->text().toStdString();
}

TEST_F(TaskPlanerPage, ApplyReadBackAndDelete) {
  {
    // This page lives in its own block and is gone before the next one is built, so the settings
    // can reach the second page only through the stored task.
    TForm_TASKPLANER page;
    page.RadioButton_Weekly->setChecked(true);
    page.TntDateTimePicker_Weekly->setTime(QTime(7, 45));
    // One default box goes off and two others go on, so the read-back has to clear boxes as well
    // as tick them.
    page.CheckBox_Weekly[4]->setChecked(false);
    page.CheckBox_Weekly[1]->setChecked(true);
    page.CheckBox_Weekly[6]->setChecked(true);
    page.RadioButton_Startseite->setChecked(true);
    page.CheckBox_CloseExeWhenDone->setChecked(true);
    page.QuibButton_Create->Click();
    EXPECT_TRUE(taskExists());
    EXPECT_EQ(page.HTMLabel_Info->HTMLText(), ProjectMessages::MESSAGEHTML_TASKPLANER_INFO_TASK_EXISTS);
  }
  // A new page shows the task it finds.
  TForm_TASKPLANER page;
  // A new page starts on Never, so a checked Weekly button after this call comes from the task.
  page.READ_CURRENT_STATUS();
  EXPECT_TRUE(page.RadioButton_Weekly->isChecked());
  EXPECT_FALSE(page.Panel_Weekly->isHidden());
  EXPECT_EQ(page.TntDateTimePicker_Weekly->time(), QTime(7, 45));
  EXPECT_TRUE(page.CheckBox_Weekly[1]->isChecked());
  EXPECT_TRUE(page.CheckBox_Weekly[6]->isChecked());
  EXPECT_FALSE(page.CheckBox_Weekly[4]->isChecked());
  EXPECT_TRUE(page.RadioButton_Startseite->isChecked());
  EXPECT_TRUE(page.CheckBox_CloseExeWhenDone->isChecked());

  // "No" keeps it, "yes" removes it.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  // The answer must be queued before the click, because the question is asked and answered inside
  // it.
  page.QuibButton_Delete->Click();
  EXPECT_TRUE(taskExists());
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  page.QuibButton_Delete->Click();
  EXPECT_FALSE(taskExists());
  // The page returns to Never by itself after the removal; the test makes no new status call.
  EXPECT_TRUE(page.RadioButton_Never->isChecked());
  EXPECT_EQ(page.HTMLabel_Info->HTMLText(), ProjectMessages::MESSAGEHTML_TASKPLANER_INFO_NOTASK);
}

TEST_F(TaskPlanerPage, NeverWithApplyDeletesTheTask) {
  TForm_TASKPLANER page;
  page.RadioButton_Once->setChecked(true);
  // Day and month differ, so a date stored with the two swapped would be noticed.
  page.TntMonthCalendar_Once->setSelectedDate(QDate(2031, 2, 3));
  page.TntDateTimePicker_Once->setTime(QTime(9, 30));
  page.QuibButton_Create->Click();
  // An ASSERT, because the last check would pass for nothing if no task had been written at all.
  ASSERT_TRUE(taskExists());
  TForm_TASKPLANER again;
  again.READ_CURRENT_STATUS();
  EXPECT_TRUE(again.RadioButton_Once->isChecked());
  EXPECT_EQ(again.TntMonthCalendar_Once->selectedDate(), QDate(2031, 2, 3));
  EXPECT_EQ(again.TntDateTimePicker_Once->time(), QTime(9, 30));
  again.RadioButton_Never->setChecked(true);
  // The same button writes or removes the task; the chosen interval decides which.
  again.QuibButton_Create->Click();
  EXPECT_FALSE(taskExists());
}

// In the main window the bottom panel carries a copy of the size grip in its corner.
TEST_F(TaskPlanerPage, BottomPanelGetsTheSizeGrip) {
  // The main window is completed first and stays alive while the page is built, since the page
  // copies its grip. The page gets no parent here.
  TForm_QX7 main{nogui_Startup::StartArgs{}};
  main.Perform_EveryThingAfterOnCreate();
  ASSERT_NE(main.Image_SizeGrip, nullptr);
  TForm_TASKPLANER page;
  const QSize grip = main.Image_SizeGrip->size();
  bool found = false;
  // Only pictures placed directly on the panel count. bottomRight() is the last pixel inside, so
  // width - 3 leaves two columns free: on a panel 600 px wide the grip ends at 597, with 598 and
  // 599 empty.
  for (TImage* image : page.Panel_Unten->findChildren<TImage*>(Qt::FindDirectChildrenOnly))
    if (image->size() == grip &&
        image->geometry().bottomRight() == QPoint(page.Panel_Unten->width() - 3, page.Panel_Unten->height() - 3))
      found = true;
  EXPECT_TRUE(found);
}

// A keyboard user chooses when, then what runs: Tab forward from the chosen interval reaches the
// "Run" choices before Apply, on the page alone and docked in the main window on a small screen.
TEST_F(TaskPlanerPage, TabForwardReachesTheRunChoices) {
  QuibAccessibility::Install();
  TForm_TASKPLANER::RegisterPage();
  for (const bool docked : {false, true}) {
    SCOPED_TRACE(docked ? "docked" : "alone");
    {
      // The two pointers own the window of this round and destroy it at the end of the block;
      // "page" and "window" only borrow it.
      std::unique_ptr<TForm_QX7> main;
      std::unique_ptr<TForm_TASKPLANER> alone;
      TForm_TASKPLANER* page = nullptr;
      QWidget* window = nullptr;
      if (docked) {
        main = std::make_unique<TForm_QX7>();
        main->Perform_EveryThingAfterOnCreate();
        main->show();
        main->resize(1024, 737);
        main->ChangeModule_Real(ModulePages::TaskPlanner, false);
        // The cast gives null if another module was opened, which the ASSERT below catches.
        page = qobject_cast<TForm_TASKPLANER*>(main->CurrentModuleForm);
        window = main.get();
      } else {
        alone = std::make_unique<TForm_TASKPLANER>();
        alone->resize(878, 800);
        alone->show();
        page = alone.get();
        window = page;
      }
      ASSERT_NE(page, nullptr);
      window->activateWindow();
      // Without an active window there is no focus widget, and the key clicks below would have no
      // target.
      ASSERT_TRUE(QTest::qWaitForWindowActive(window));
      // Chosen as a person chooses: the focus on the interval, which keeps its group's Tab stop.
      page->RadioButton_Daily->setFocus(Qt::TabFocusReason);
      page->RadioButton_Daily->setChecked(true);
      // Tab skips disabled widgets, so a "Run" choice that is still greyed could not be reached
      // whatever the order.
      ASSERT_TRUE(page->RadioButton_OCO->isEnabled());
      QStringList road;
      bool reached = false, passed = false;
      // Tab wraps around inside a window; the limit of 60 steps ends the loop if neither goal is
      // met.
      for (int step = 0; step < 60 && !reached && !passed; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        road << (at ? at->objectName() : QStringLiteral("none"));
        reached = at == page->RadioButton_OCO || at == page->RadioButton_Startseite;
        // Arriving at Apply or leaving the page first counts as failure, and "road" then lists the
        // stops in order.
        passed = at == page->QuibButton_Create || (at && !page->isAncestorOf(at));
      }
      EXPECT_TRUE(reached) << road.join(u' ').toStdString();
    }
  }
  // The registration is held outside the fixture, so it has to be taken back by hand.
  ModulePages::Unregister(ModulePages::TaskPlanner);
}
