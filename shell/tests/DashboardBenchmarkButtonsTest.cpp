// The system-tools dashboard's benchmark buttons in the main window with the real benchmark
// centre (no stand-in): "Benchmark" opens it on its system page, "HDD-Benchmark" on its drive
// page, and the box shows the points and date of a stored system run.
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "foundation/DashboardSources.h"
#include "shell/FormQX7.h"
#include "shell/Form_MainNaviDashBoard3.h"
#include "foundation/ModulePages.h"
#include "shell/tests/DashboardStandIns.h"
#include "sysinfo/benchmark/FormBenchmarkCenter.h"
#include "sysinfo/benchmark/nogui_SystemBenchmark.h"
#include "tests/testkit/TestMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The tests work on process-wide state: the abort flag, the drive-page start flag, the page
// registry and MainStripe. What SetUp changes there, TearDown puts back, so that one test can't
// leak into the next.
class DashboardBenchmarkButtons : public ::testing::Test {
protected:
  std::unique_ptr<testkit::TestMachine> machine;
  TStripeSkinner stripe;

  void SetUp() override {
    global::AbortRequested = false;
    DashboardSources::Benchmark_StartOnDriveBenchmark = false;
    machine = std::make_unique<testkit::TestMachine>();
    quib_apptools2::Detect();
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    // The path is built from global::SkinFolder, so the skin folder must be resolved first;
    // hostPath turns the machine's path into one on the host.
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    // MainStripe is a bare pointer to a member of this fixture, which is why TearDown sets it to
    // null before the member dies.
    MainStripe = &stripe;
    // The drives box, whose "HDD-Benchmark" button opens the drive page, needs a drive-health
    // source; a stand-in will do.
    standins::reset();
    standins::registerClasses({DashboardSources::SmartClass});
    TForm_MainNavi_DashBoard3::RegisterPage();
    TForm_BenchmarkCenter::RegisterPage();
  }
  void TearDown() override {
    for (const QString& c : {DashboardSources::BenchmarkClass, ModulePages::Dashboard3})
      ModulePages::Unregister(c);
    standins::unregisterAll();
    MainStripe = nullptr;
    global::AbortRequested = false;
    DashboardSources::Benchmark_StartOnDriveBenchmark = false;
  }
  // Runs the event loop in short steps until the condition holds or ten seconds have passed. The
  // condition is evaluated once more at the end, so a change made by the last pass still counts.
  static bool pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    return done();
  }
};

TEST_F(DashboardBenchmarkButtons, OpenTheBenchmarkCentreOnEachPage) {
  nogui_SystemBenchmark::Points points;
  points.Dhry = 900;
  points.Whet = 700;
  points.RamMark = 400;
  points.Complete = 2000;
  // The run is stored before any window exists, so the first read of the dashboard finds it. The
  // returned date text is what both the dashboard and the centre must show.
  const QString date = nogui_SystemBenchmark::StoreResult(points, QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)));

  auto w = std::make_unique<TForm_QX7>();
  w->Perform_EveryThingAfterOnCreate();
  // Opens the dashboard and waits until it has loaded. It returns null if the page is of another
  // type, is deleted while events run, or isn't done in time; the QPointer notices the deletion.
  const auto openDashboard = [&]() -> TForm_MainNavi_DashBoard3* {
    w->ChangeModule_Real(ModulePages::Dashboard3, true);
    QPointer<TForm_MainNavi_DashBoard3> page = qobject_cast<TForm_MainNavi_DashBoard3*>(w->CurrentModuleForm.data());
    if (!page || !pumpUntil([&] { return page && page->DONE_ALL; }))
      return nullptr;
    return page;
  };
  // Each button, what it must open: the system page or the drive page.
  const struct {
    // The system page comes a second time after the drive page on purpose: a start flag left set
    // by the second case would make the third one open the drive page.
    const char* button;
    bool drivePage;
  } cases[] = {{"QuibButton_BENCHMARK", false}, {"QuibButton_HDDBenchmark", true}, {"QuibButton_BENCHMARK", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    TForm_MainNavi_DashBoard3* page = openDashboard();
    ASSERT_TRUE(page);
    const QString lines = page->HTMLabel_Benchmark->HTMLText();
    EXPECT_TRUE(lines.contains(QStringLiteral("2000"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(date.toHtmlEscaped())) << lines.toStdString();
    // The "never" text stands for a missing date, so it must not appear once a run is stored.
    EXPECT_EQ(lines.count(ProjectMessages::MESSAGE_SB_NEVER), 0);
    auto* button = page->findChild<TQuibButton*>(QString::fromLatin1(c.button));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled()) << "the benchmark centre is in the build";
    button->Click();
    // The page change is waited for through the event loop. From here on the dashboard pointer
    // isn't used again; the next round fetches a new one.
    ASSERT_TRUE(pumpUntil([&] { return w->CurrentModuleClass == DashboardSources::BenchmarkClass; }));
    auto* centre = qobject_cast<TForm_BenchmarkCenter*>(w->CurrentModuleForm.data());
    ASSERT_TRUE(centre);
    EXPECT_FALSE(centre->isHidden()) << "docked and shown";
    // Exactly one of the two panels may be shown: with drivePage true, Panel_HDD is not hidden and
    // Panel_System is.
    EXPECT_EQ(centre->Panel_HDD->isHidden(), !c.drivePage);
    EXPECT_EQ(centre->Panel_System->isHidden(), c.drivePage);
    EXPECT_FALSE(DashboardSources::Benchmark_StartOnDriveBenchmark) << "the start flag is used once";
    // Its start reads the stored run as the dashboard showed it.
    pumpUntil([&] { return !centre->Label_LastDate->text().isEmpty() && centre->Label_LastDate->text() != ProjectMessages::MESSAGE_SB_NEVER; });
    // The result of the wait above is ignored, so a timeout shows up here as a wrong label text.
    EXPECT_EQ(centre->Label_Punktzahl->text(), QStringLiteral("2000"));
    EXPECT_EQ(centre->Label_LastDate->text(), date);
    if (c.drivePage) {
      QDir().mkpath(QStringLiteral(TRV_TEST_OUTPUT_DIR "/screenshots"));
      w->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/screenshots/dashboard3_hdd_benchmark_opened.png"));
    }
  }
  // Drops the kept pages while the main window, the stripe and the registrations still exist; the
  // window goes at the end of this body and the rest in TearDown.
  w->KeepFormLoaded_ClearAll();
}

} // namespace
