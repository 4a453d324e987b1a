// The system-tools dashboard in the main window with the real benchmark centre behind it: its
// two buttons open the centre on the right page, and a stored system run shows in its lines.
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "shell/DashboardSources.h"
#include "shell/FormQX7.h"
#include "shell/Form_MainNaviDashBoard3.h"
#include "shell/ModulePages.h"
#include "sysinfo/benchmark/FormBenchmarkCenter.h"
#include "sysinfo/benchmark/nogui_SystemBenchmark.h"
#include "tests/testkit/TestMachine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

using namespace DashboardSources;
namespace PM = ProjectMessages;

namespace {

// Keeps the event loop turning until done holds or ten seconds have passed. It asks done once more
// at the end, so the result is the state at return and not whether time ran out.
bool pumpUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10000) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  return done();
}

} // namespace

TEST(BenchmarkDashboard, ButtonsOpenTheCentreAndTheLinesShowTheStoredRun) {
  global::AbortRequested = false;
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  ASSERT_TRUE(machine.machine()->installShippedFiles());
  nogui_skinSelector::Skin_ResolveFolder();
  TStripeSkinner stripe;
  stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
  MainStripe = &stripe;
  MessageBoxes::clearAnswers();
  TForm_BenchmarkCenter::RegisterPage();
  TForm_MainNavi_DashBoard3::RegisterPage();

  // A run stored as the centre stores it.
  nogui_SystemBenchmark::Points points;
  // The total 489 is 321 + 123 + 45, with DiskMark left at 0.
  points.Dhry = 321;
  points.Whet = 123;
  points.RamMark = 45;
  points.Complete = 489;
  // The date text depends on the locale, so the test later looks for this returned string and not
  // for a literal.
  const QString date = nogui_SystemBenchmark::StoreResult(points, QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12)));
  {
    // The block destroys the window before the pages are unregistered and the stripe is cleared
    // below.
    auto w = std::make_unique<TForm_QX7>();
    w->Perform_EveryThingAfterOnCreate();
    // A QPointer turns null if the window deletes the page on a module change, which is why the
    // waits below test the pointer before DONE_ALL.
    auto openDashboard = [&] {
      w->ChangeModule_Real(ModulePages::Dashboard3, true);
      return QPointer<TForm_MainNavi_DashBoard3>(qobject_cast<TForm_MainNavi_DashBoard3*>(w->CurrentModuleForm.data()));
    };
    QPointer<TForm_MainNavi_DashBoard3> page = openDashboard();
    ASSERT_TRUE(page);
    // The lines are read only once the page reports that it has finished filling itself.
    ASSERT_TRUE(pumpUntil([&] { return page && page->DONE_ALL; }));
    const QString lines = page->HTMLabel_Benchmark->HTMLText();
    EXPECT_TRUE(lines.contains(QStringLiteral("489"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(date)) << lines.toStdString();
    // This text stands for a machine without a stored run, so finding it would mean the stored
    // values were not picked up.
    EXPECT_FALSE(lines.contains(PM::MESSAGE_SB_NEVER)) << lines.toStdString();

    ASSERT_TRUE(page->QuibButton_BENCHMARK->isEnabled());
    page->QuibButton_BENCHMARK->Click();
    // The module may change only after further events, so the test waits for the class before it
    // casts the current form.
    ASSERT_TRUE(pumpUntil([&] { return w->CurrentModuleClass == BenchmarkClass; }));
    auto* centre = qobject_cast<TForm_BenchmarkCenter*>(w->CurrentModuleForm.data());
    ASSERT_TRUE(centre);
    EXPECT_FALSE(centre->Panel_System->isHidden());
    EXPECT_TRUE(centre->Panel_HDD->isHidden());

    // The centre has replaced the dashboard by now, so the page is opened again and the pointer
    // taken anew.
    page = openDashboard();
    ASSERT_TRUE(page);
    ASSERT_TRUE(pumpUntil([&] { return page && page->DONE_ALL; }));
    ASSERT_TRUE(page->QuibButton_HDDBenchmark->isEnabled());
    page->QuibButton_HDDBenchmark->Click();
    ASSERT_TRUE(pumpUntil([&] { return w->CurrentModuleClass == BenchmarkClass; }));
    centre = qobject_cast<TForm_BenchmarkCenter*>(w->CurrentModuleForm.data());
    ASSERT_TRUE(centre);
    EXPECT_FALSE(centre->Panel_HDD->isHidden()) << "the drive page";
    EXPECT_TRUE(centre->Panel_System->isHidden());
    // The centre has to reset this flag when it opens, otherwise the next plain opening would land
    // on the drive page too.
    EXPECT_FALSE(Benchmark_StartOnDriveBenchmark);
    w->KeepFormLoaded_ClearAll();
  }
  ModulePages::Unregister(BenchmarkClass);
  ModulePages::Unregister(ModulePages::Dashboard3);
  // MainStripe points at the local stripe, so it must not outlive this function.
  MainStripe = nullptr;
}
