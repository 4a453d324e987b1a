// The two dashboards with the real drive-tool windows as their sources (no stand-ins): the
// maintenance dashboard's defrag box over the defrag window's drive list, the system-tools
// dashboard's drives box over the S.M.A.R.T. window on fixture hosts, and in the main window the
// box buttons opening the kept windows with their data already read, and the disk-space explorer.
#include "drivetools/tests/DriveHosts.h"
#include "drivetools/defrag/FormDEFRAG.h"
#include "drivetools/diskspace/FormDSP.h"
#include "drivetools/diskspace/nogui_DiskSpaceExplorer.h"
#include "drivetools/smart/FormSMART.h"
#include "drivetools/smart/nogui_SmartReport.h"
#include "foundation/AdvProgressBar.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "shell/FormQX7.h"
#include "shell/Form_MainNaviDashBoard2.h"
#include "shell/Form_MainNaviDashBoard3.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_Dashboards.h"
#include "tests/testkit/TestMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace DashboardSources;
using namespace drivetest;
namespace PM = ProjectMessages;

namespace {

// Registers the three real tool windows, but not the dashboards: two tests build a dashboard
// directly and call its timer handler, and the main-window test that needs one registers it
// itself. TearDown unregisters both dashboard names whichever test ran.
class DriveToolsDashboards : public ::testing::Test {
protected:
  std::unique_ptr<testkit::TestMachine> machine;
  TStripeSkinner stripe;

  void SetUp() override {
    global::AbortRequested = false;
    machine = std::make_unique<testkit::TestMachine>();
    quib_apptools2::Detect();
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    // Needs the folder found by Skin_ResolveFolder just before, because the path starts with it.
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    MainStripe = &stripe;
    TForm_DEFRAG::RegisterPage();
    TForm_SMART::RegisterPage();
    TForm_DSP::RegisterPage();
  }
  void TearDown() override {
    for (const QString& c : {DefragClass, SmartClass, DiskSpaceClass, ModulePages::Dashboard2, ModulePages::Dashboard3})
      ModulePages::Unregister(c);
    // The pointer refers to the fixture's own stripe and must not outlive it.
    MainStripe = nullptr;
    global::AbortRequested = false;
  }
  // Collects the images that sit directly in the box and whose object name starts with the prefix.
  // They come in the box's child order, and the tests compare position i with drive i, so a
  // dashboard must create its tiles in drive order.
  static QList<TImage*> tiles(QWidget* box, const char* prefix) {
    QList<TImage*> out;
    for (auto* i : box->findChildren<TImage*>(Qt::FindDirectChildrenOnly))
      if (i->objectName().startsWith(QLatin1String(prefix)))
        out << i;
    return out;
  }
  // Gives timers and queued events up to ten seconds to make the condition true, sleeping 5 ms
  // between passes. The return value is the condition's state at the end, so callers can assert on
  // it directly.
  static bool pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    return done();
  }
  // Creates the folder on demand; mkpath also succeeds when it already exists, so callers can use
  // this for each picture.
  static QString screenshots() {
    const QString dir = QStringLiteral(TRV_TEST_OUTPUT_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
  }
};

// A disk that answers with good values but runs hot.
void addHotDisk(DriveHost& host) {
  Identify id = hddIdentify();
  id.model = QStringLiteral("HOT HD-4000");
  id.serial = QStringLiteral("HOT000001");
  QList<Attribute> attributes = hddAttributes(false);
  for (Attribute& a : attributes)
    if (a.id == 194) {
      a.value = 60;
      // The raw value holds 60 in its low 16 bits and 22 in the bits above them: 22 * 65536 + 60 =
      // 1441852. The other attributes stay as hddAttributes made them, so heat is what sets this
      // disk apart.
      a.raw = 60 | (22ull << 16);
    }
  host.addAtaDisk(QStringLiteral("sdd"), 4, id, attributes, 4000787030016, true);
}

} // namespace

TEST_F(DriveToolsDashboards, DefragBoxShowsTheDefragWindowsDrives) {
  auto page = std::make_unique<TForm_MainNavi_DashBoard2>();
  page->resize(1208, 800);
  // Calling the timer handler directly loads the page within this call, so the DONE flags can be
  // checked at once without pumping events.
  page->QuibThreadTimer1Timer();
  ASSERT_TRUE(page->DONE_ALL);
  ASSERT_TRUE(page->DONE_DEFRAG);
  auto* defrag = qobject_cast<TForm_DEFRAG*>(page->Form_DEFRAG.data());
  ASSERT_TRUE(defrag);
  EXPECT_FALSE(defrag->QuibThreadTimer1->Enabled()) << "the dashboard reads, not the window's own start";
  const auto& drives = defrag->DEFRAG->Drives;
  ASSERT_FALSE(drives.isEmpty());
  // The header counts the drives in the window's list, so three drives give "Defragmentierung (3
  // Partitionen)".
  EXPECT_EQ(page->Label_Header_Defrag->text(), QStringLiteral("Defragmentierung (%1 Partitionen)").arg(drives.size()));
  EXPECT_TRUE(page->QuibButton_Defrag->isEnabled());
  const auto shown = tiles(page->AdvSmoothPanel_Defrag, "Image_Drive_");
  // The loop below walks the tiles and not the drives, so a box that shows fewer tiles than the
  // header counts still passes.
  ASSERT_FALSE(shown.isEmpty());
  // Each tile is one of the window's drives, in its order, with its kind.
  for (int i = 0; i < shown.size(); ++i) {
    // Tile and label are named by the upper-case drive letter: a drive whose DriveChar starts with
    // "c" belongs to Image_Drive_C and HTMLabel_Drive_C.
    const QString letter = drives.at(i).DriveChar.left(1).toUpper();
    EXPECT_EQ(shown.at(i)->objectName(), QStringLiteral("Image_Drive_") + letter);
    auto* label = page->AdvSmoothPanel_Defrag->findChild<THTMLabel*>(QStringLiteral("HTMLabel_Drive_") + letter);
    ASSERT_TRUE(label);
    // The angle brackets make the media text match as the whole content of an HTML element, and
    // not as part of a longer word.
    EXPECT_TRUE(label->HTMLText().contains(u'>' + TDefrag::MediaText(drives.at(i).MediaType) + u'<')) << label->HTMLText().toStdString();
  }
  page->grab().save(screenshots() + QStringLiteral("/dashboard2_real_defrag.png"));
  // The box button hands the window its own start back.
  page->QuibButton_Defrag->Click();
  EXPECT_TRUE(defrag->QuibThreadTimer1->Enabled());
  // Stops the timer that the click has just enabled, so the window's own start can't run when
  // events are processed later.
  defrag->QuibThreadTimer1->setEnabled(false);
}

TEST_F(DriveToolsDashboards, DrivesBoxFollowsTheHealthWindow) {
  // One set of disks and what the box must make of it: build fills an empty host, drives is the
  // expected count, suffix the end of the header, and action whether the S.M.A.R.T. button is
  // highlighted as an action.
  struct Case {
    const char* name;
    std::function<void(DriveHost&)> build;
    int drives;
    QString suffix;
    bool action;
  };
  // The cases cover the three header endings: a failed disk gives the issues text, a hot disk
  // without a failed one gives the temperature text, and disks without values give no ending and
  // no action. Disks that can't be read still count: the refused sdb is one of the five in the
  // first case.
  const Case cases[] = {
      // sda fails an attribute; sdb refuses the open, NVMe and virtio give no values.
      {"standard", [](DriveHost& h) { h.buildStandard(); h.drives.drive(QStringLiteral("sdb"))->refusal = platform::ScriptedDrive::Refusal::OpenDenied; },
       5, QStringLiteral(" ; ") + PM::MESSAGE_DASHBOARD_HDDS_HEADER_ISSUES, true},
      {"hot beside no data", [](DriveHost& h) { addHotDisk(h); h.addNvmeDisk(QStringLiteral("nvme0n1"), 512110190592); }, 2,
       QStringLiteral(" ; ") + PM::MESSAGE_DASHBOARD_HDDS_HEADER_TEMPISSUES, true},
      {"no data only", [](DriveHost& h) { h.addNvmeDisk(QStringLiteral("nvme0n1"), 512110190592); h.addVirtioDisk(QStringLiteral("vda"), 21474836480); },
       2, QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own host, declared before the page so that the page is destroyed first.
    DriveHost host;
    c.build(host);
    auto page = std::make_unique<TForm_MainNavi_DashBoard3>();
    page->resize(1301, 924);
    page->QuibThreadTimer1Timer();
    ASSERT_TRUE(page->DONE_ALL);
    ASSERT_TRUE(page->DONE_SMART);
    auto* smart = qobject_cast<TForm_SMART*>(page->Form_SMART.data());
    ASSERT_TRUE(smart);
    ASSERT_EQ(smart->Drives_List.size(), c.drives);
    // For the second case this is the count text for 2, followed by " ; " and the temperature
    // message; for the third it is the count text alone.
    EXPECT_EQ(page->Label_Header_HDDS->text(), PM::Counted(PM::MESSAGE_DASHBOARD_HDDS_HEADER_COUNT, c.drives) + c.suffix);
    EXPECT_EQ(page->QuibButton_SMART->ActionButton(), c.action);
    EXPECT_TRUE(page->QuibButton_SMART->isEnabled());
    EXPECT_TRUE(page->QuibButton_DSP->isEnabled()) << "the disk-space explorer is in the build";
    // Every tile carries its drive's state: 4 failed, 202 too hot, 0 otherwise (no data too).
    const auto shown = tiles(page->AdvSmoothPanel_HDDS, "Image_Disk_");
    ASSERT_FALSE(shown.isEmpty());
    for (int i = 0; i < shown.size(); ++i) {
      const auto status = nogui_SmartReport::StatusOf(smart->Drives_List.at(i));
      // A failed drive is tested before a hot one, and the remaining states share overlay 0.
      const int overlay = status == nogui_SmartReport::DriveStatus::Failed ? 4 : status == nogui_SmartReport::DriveStatus::TooHot ? 202 : 0;
      EXPECT_EQ(shown.at(i)->property("OverlayIndex").toInt(), overlay) << smart->Drives_List.at(i).Model.toStdString();
      auto* label = page->AdvSmoothPanel_HDDS->findChild<THTMLabel*>(QStringLiteral("HTMLabel_Disk_%1").arg(i));
      ASSERT_TRUE(label);
      // The label holds HTML, so the model is escaped before the search; a model with an ampersand
      // would not be found otherwise.
      EXPECT_TRUE(label->HTMLText().contains(smart->Drives_List.at(i).Model.toHtmlEscaped()));
    }
    // Comparing addresses picks out the first case, so one picture is saved and later cases don't
    // overwrite it.
    if (&c == &cases[0])
      page->grab().save(screenshots() + QStringLiteral("/dashboard3_real_smart.png"));
  }
}

// In the main window: "Gesundheitszustand" shows the kept S.M.A.R.T. window with its drives
// already listed, and "Speicherfresser aufspüren" opens the disk-space explorer.
TEST_F(DriveToolsDashboards, BoxButtonsOpenTheRealWindows) {
  DriveHost host;
  host.buildStandard();
  TForm_MainNavi_DashBoard3::RegisterPage();
  {
    // The window lives in an inner block, so it and its pages are gone before the host they read
    // from.
    auto w = std::make_unique<TForm_QX7>();
    w->Perform_EveryThingAfterOnCreate();
    w->ChangeModule_Real(ModulePages::Dashboard3, true);
    QPointer<TForm_MainNavi_DashBoard3> page = qobject_cast<TForm_MainNavi_DashBoard3*>(w->CurrentModuleForm.data());
    ASSERT_TRUE(page);
    // Nothing calls the timer handler by hand here, so events must run until the page has loaded
    // itself.
    ASSERT_TRUE(pumpUntil([&] { return page && page->DONE_ALL; }));
    ASSERT_TRUE(page->DONE_SMART);
    // The result is used as an index: zero or more means that the main window keeps this class
    // loaded.
    EXPECT_GE(w->KeepFormLoaded_isKeepFormClass(SmartClass), 0);
    // Remembered before the click, both to prove that the same window is shown afterwards and to
    // notice its deletion at the end.
    QPointer<QWidget> smart = page->Form_SMART;
    page->QuibButton_SMART->Click();
    ASSERT_TRUE(pumpUntil([&] { return w->CurrentModuleClass == SmartClass; }));
    // Compares the objects and not just the class, since a newly made window of the same class
    // would have lost the data already read.
    EXPECT_EQ(w->CurrentModuleForm.data(), smart.data());
    auto* form = qobject_cast<TForm_SMART*>(smart.data());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->VirtualDrawTree_HDDS->topLevelItemCount(), 5) << "its data were read while it was hidden";
    EXPECT_FALSE(form->isHidden()) << "docked and shown";
    w->ChangeModule_Real(ModulePages::Dashboard3, true);
    // The dashboard is kept too: going back must give the same object, and the next click relies
    // on this pointer.
    ASSERT_EQ(w->CurrentModuleForm.data(), page.data());
    page->QuibButton_DSP->Click();
    ASSERT_TRUE(pumpUntil([&] { return w->CurrentModuleClass == DiskSpaceClass; }));
    EXPECT_TRUE(qobject_cast<TForm_DSP*>(w->CurrentModuleForm.data()));
    w->KeepFormLoaded_ClearAll();
    // Clearing the kept forms has to delete them, which turns the QPointer null.
    EXPECT_TRUE(smart.isNull());
  }
}

// A volume row's usage button of the S.M.A.R.T. window hands its drive to the disk-space
// explorer, which opens on it and scans it at once, without asking for the drive.
TEST_F(DriveToolsDashboards, UsageButtonOpensTheExplorerScanningThatDrive) {
  DriveHost host;
  host.buildStandard();
  // Drops a start drive that an earlier test may have left, so the explorer can only get the one
  // handed over by the button below.
  global::DiskSpace_StartDrive.take();
  auto w = std::make_unique<TForm_QX7>();
  w->Perform_EveryThingAfterOnCreate();
  w->show();
  w->ChangeModule_Real(SmartClass, true);
  QPointer<TForm_SMART> smart = qobject_cast<TForm_SMART*>(w->CurrentModuleForm.data());
  ASSERT_TRUE(smart);
  ASSERT_TRUE(pumpUntil([&] { return smart->VirtualDrawTree_HDDS->topLevelItemCount() == 5; }));
  // The fixture's first disk carries the machine's drive C:.
  smart->Drives_List[0].Partitions = QStringLiteral("C");
  smart->VirtualDrawTree_HDDS->setCurrentItem(smart->VirtualDrawTree_HDDS->topLevelItem(0));
  // Called by hand because Qt reports no change when row 0 is already the current one, and the
  // volume rows must be rebuilt from the partitions set above.
  smart->VirtualDrawTree_HDDSChange();
  // isVisibleTo asks for visibility relative to the S.M.A.R.T. window, so the answer doesn't
  // depend on whether its parents are on screen.
  EXPECT_TRUE(smart->AdvSmoothProgressBar_Partition[0]->isVisibleTo(smart));
  ASSERT_TRUE(smart->QuibUnicodeSTButton_Overview_DSP[0]->isVisibleTo(smart));
  // The partitions text "C" names one volume, so row 0 is filled and row 1 must stay hidden.
  EXPECT_FALSE(smart->QuibUnicodeSTButton_Overview_DSP[1]->isVisibleTo(smart)) << "one row per volume";
  smart->grab().save(screenshots() + QStringLiteral("/smart_overview_usage.png"));
  smart->QuibUnicodeSTButton_Overview_DSP[0]->Click();
  ASSERT_TRUE(pumpUntil([&] { return w->CurrentModuleClass == DiskSpaceClass; }));
  auto* dsp = qobject_cast<TForm_DSP*>(w->CurrentModuleForm.data());
  ASSERT_TRUE(dsp);
  // The test clicks nothing in the explorer, so the folder view can only appear if the scan
  // started by itself.
  ASSERT_TRUE(pumpUntil([&] { return dsp->View == TForm_DSP::TView::Folders; }));
  // The letter "C" from the partitions text has become the root path of the drive.
  EXPECT_EQ(dsp->DiskSpaceExplorer->Analysed_Drive, QStringLiteral("C:\\"));
  EXPECT_TRUE(global::DiskSpace_StartDrive.get().isEmpty()) << "the handed drive is used once";
  w->KeepFormLoaded_ClearAll();
}
