// The maintenance dashboard offscreen with stand-in source windows: boot box height and entry
// list, the box switches, the defrag tiles, the privacy switches with their backups, the
// bad-rated button, failing and missing sources, the first load under the stop flag.
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibImage.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_services.h"
#include "management/services/FormSM.h"
#include "shell/FormOptions.h"
#include "shell/FormQX7.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "shell/Form_MainNaviDashBoard2.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_Dashboards.h"
#include "shell/tests/DashboardStandIns.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/BarLayout.h"
#include "tests/testkit/TestMachine.h"

#include <QCoreApplication>
#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "tests/testkit/PrintQt.h"

using namespace DashboardSources;
using win::HKEY_LOCAL_MACHINE;

namespace {

class MaintenanceDashboard : public ::testing::Test {
protected:
  std::unique_ptr<testkit::TestMachine> machine;
  TStripeSkinner stripe;

  // The order matters: the machine has to exist before Detect() looks at it, and the Windows 10
  // flag is set after Detect() so that the test's choice wins. The skin folder is resolved before
  // its path is used for the stripe. A failed ASSERT here leaves only make(), not the calling
  // test.
  void make(const testkit::TestMachineOptions& o = {}, bool win10 = true) {
    machine = std::make_unique<testkit::TestMachine>(o);
    quib_apptools2::Detect();
    quib_apptools2::IsWin10OrLater = win10;
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    // The global points into this fixture object, so TearDown clears it before the object goes
    // away.
    MainStripe = &stripe;
  }
  // Runs before make(), so a test that wants other sources can unregister these four and register
  // its own set before it builds a page.
  void SetUp() override {
    standins::reset();
    standins::registerClasses({ServicesClass, StartupClass, DefragClass, PrivacyClass});
    global::AbortRequested = false;
  }
  // Registrations and the stop flag are process-wide and would leak into the next test; pages are
  // locals of the test body and are already gone here.
  void TearDown() override {
    standins::unregisterAll();
    global::AbortRequested = false;
    MainStripe = nullptr;
  }
  // A page of the size, with its first load run.
  std::unique_ptr<TForm_MainNavi_DashBoard2> page(int w, int h, bool load = true) {
    // The size is set before the load because the boot box's height and the number of drive tiles
    // depend on it. The timer's handler is called directly, so the load is over when page()
    // returns and no event loop is needed. With load = false the test gets the page before its
    // first load.
    auto p = std::make_unique<TForm_MainNavi_DashBoard2>();
    p->resize(w, h);
    if (load)
      p->QuibThreadTimer1Timer();
    return p;
  }
  // Numbers run from 1 to n, so the last entry's name and the number in its icon's name both equal
  // the count: entries(10) ends with "Entry 10" and Image_ST_Icon10.
  static QList<TDashboardStartupEntry> entries(int n) {
    QList<TDashboardStartupEntry> list;
    for (int i = 1; i <= n; ++i)
      list.append({QStringLiteral("Entry %1").arg(i), {}, {}, {}, 0});
    return list;
  }
  // The default size is 256 GiB; the LL suffix keeps the shift in 64 bits, where an int would
  // overflow. A default-constructed date stands for a drive without a last run.
  static TDashboardDefragDrive drive(QChar c, qint64 size = 256LL << 30, int media = 3, QDateTime last = {}) {
    return {c, QStringLiteral("Drive ") + c, size, media, last};
  }
  // Looks at direct children only and picks the tiles by their name prefix, leaving out the
  // panel's other images. The result keeps the order of the panel's child list, which the position
  // checks rely on when they index it.
  static QList<TImage*> driveTiles(TForm_MainNavi_DashBoard2* p) {
    QList<TImage*> out;
    for (auto* i : p->AdvSmoothPanel_Defrag->findChildren<TImage*>(Qt::FindDirectChildrenOnly))
      if (i->objectName().startsWith(QLatin1String("Image_Drive_")))
        out << i;
    return out;
  }
  int regInt(const QString& key, const QString& name) { return quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, key, name); }
  // Backup files are found by their code, as in PRIVACY_*.reg, in the machine's folder on the
  // host, so the machine has to be alive.
  QStringList backups(const QString& code) {
    QDir dir(machine->hostPath(quib_apptools2::AppFolder + QStringLiteral("\\Backups")));
    return dir.entryList({code + QStringLiteral("_*.reg")}, QDir::Files);
  }
};

// The box switches are named by their boxes' titles, the privacy switches by their rows' texts.
TEST_F(MaintenanceDashboard, SwitchesAreNamedForScreenReaders) {
  QuibAccessibility::Install();
  make();
  auto p = page(1000, 700);
  p->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(testkit::UnnamedControls(p.get()).join(u'\n').toStdString(), "");
  // Each control is paired with the label that names it and compared with that label's current
  // text, so a reworded caption does not break the test.
  const std::pair<QWidget*, QLabel*> named[] = {{p->ZarnelMouseImage3State_Boot, p->Label_Header_Boot},
                                                {p->ZarnelMouseImage3State_Defrag, p->Label_Header_Defrag},
                                                {p->Image_Button_Telemetry, p->Label_Privacy_Telemetry}};
  for (const auto& [control, label] : named)
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name), label->text());
}

TEST_F(MaintenanceDashboard, BootBoxGrowsWithEntriesOnlyWhenThePageIsHighEnough) {
  make();
  standins::data().entries = entries(10);
  const struct {
    int height;
    int boxHeight;
    bool listed;
  } cases[] = {{1200, 200 + 7 * 20 + 16, true}, {800, 200, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    auto p = page(892, c.height);
    EXPECT_EQ(p->AdvSmoothPanel_Boot->height(), c.boxHeight);
    EXPECT_EQ(p->SHOW_ST_ENTRIES, c.listed);
    EXPECT_EQ(!p->HTMLabel_ST_Active->isHidden(), c.listed);
    // Counting the tenth icon shows that the rows were really built, and exactly once; without the
    // list it must not exist at all.
    const auto icons = p->AdvSmoothPanel_Boot->findChildren<TImage*>(QStringLiteral("Image_ST_Icon10"));
    EXPECT_EQ(icons.size(), c.listed ? 1 : 0);
    // The defrag box follows the boot box.
    EXPECT_EQ(p->AdvSmoothPanel_Defrag->y(), c.boxHeight + 86);
  }
}

TEST_F(MaintenanceDashboard, FewEntriesAreListedInTheDefaultHeight) {
  make();
  standins::data().entries = entries(3);
  // This page is lower than the 800 px one that hides ten entries, yet three are listed because
  // the box does not have to grow for them.
  auto p = page(892, 700);
  EXPECT_EQ(p->AdvSmoothPanel_Boot->height(), 200);
  EXPECT_TRUE(p->SHOW_ST_ENTRIES);
  EXPECT_TRUE(p->HTMLabel_ST_Active->HTMLText().contains(QStringLiteral("Entry 3")));
}

TEST_F(MaintenanceDashboard, BootSwitchOffShowsTheOffTextAndOnAgainShowsDataWithoutReading) {
  make();
  standins::data().entries = entries(10);
  auto p = page(892, 1200);
  ASSERT_TRUE(p->DONE_SM && p->DONE_ST);
  // Remembered so that switching on again can be shown to use the data already held: the count
  // must not move.
  const int reads = standins::data().reads[ServicesClass];
  // The handler takes the switch it acts on as its argument and serves more than one box; a later
  // test passes it the defrag switch.
  p->ZarnelMouseImage3State_BootClick(p->ZarnelMouseImage3State_Boot);
  EXPECT_EQ(p->AdvSmoothPanel_Boot->height(), 148);
  EXPECT_FALSE(p->Label_Off_Boot->isHidden());
  EXPECT_EQ(p->Label_Off_Boot->text(), QStringLiteral("Dieses Dashboard ist deaktiviert"));
  EXPECT_TRUE(p->HTMLabel_SM->HTMLText().isEmpty());
  // Button and text go together: with the box off there is no count to show and no way into the
  // module from here.
  EXPECT_FALSE(p->QuibButton_SM->isEnabled());
  // The state is kept under the switch's name.
  EXPECT_EQ(regInt(global::OptionsKey, QStringLiteral("ZarnelMouseImage3State_Boot")), 0);

  p->ZarnelMouseImage3State_BootClick(p->ZarnelMouseImage3State_Boot);
  EXPECT_EQ(standins::data().reads[ServicesClass], reads);
  // Back at 356, the height for ten entries on a high page, so the layout is worked out again from
  // the kept data.
  EXPECT_EQ(p->AdvSmoothPanel_Boot->height(), 356);
  EXPECT_TRUE(p->Label_Off_Boot->isHidden());
  EXPECT_TRUE(p->HTMLabel_SM->HTMLText().contains(QStringLiteral("120")));
  EXPECT_FALSE(p->HTMLabel_ST_Active->isHidden());
}

TEST_F(MaintenanceDashboard, BootBoxSwitchedOffAtStartReadsNothing) {
  // Seeds the same registry value a click on the switch writes, so the page finds the box off
  // before its first load.
  testkit::TestMachineOptions o;
  o.systemReg = QStringLiteral("[Software\\\\Vantrelle\\\\Vantrelle Trevanto 27\\\\Options] 1700000000\n"
                               "\"ZarnelMouseImage3State_Boot\"=dword:00000000\n");
  make(o);
  auto p = page(892, 800);
  EXPECT_EQ(standins::data().reads[ServicesClass], 0);
  EXPECT_FALSE(p->Image_HEADER_Boot->isEnabled());
  EXPECT_EQ(p->AdvSmoothPanel_Boot->height(), 148);
  // A box that is off still counts as finished; otherwise whoever waits for DONE_ALL would wait
  // for a read that does not come.
  EXPECT_TRUE(p->DONE_ALL);
}

TEST_F(MaintenanceDashboard, DefragTilesFollowTheGrid) {
  make();
  standins::data().defragDrives = {drive(u'C'), drive(u'D'), drive(u'E')};
  {
    // Box 844 x 200 with its 202-px button 24 px inside the edge: the tiles end 8 px before it
    // (W 610), one column; H 184 two rows.
    auto p = page(892, 800);
    ASSERT_EQ(p->AdvSmoothPanel_Defrag->width(), 844);
    ASSERT_EQ(p->QuibButton_Defrag->width(), 202);
    // W is 844 - 24 - 202 - 8 = 610. The rows start at 12 and 100, 88 px apart, so a third would
    // start at 188, past the 184 px of H. Drive E therefore gets no tile, while the header still
    // counts all three partitions.
    const auto tiles = driveTiles(p.get());
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles.at(0)->objectName(), QStringLiteral("Image_Drive_C"));
    EXPECT_EQ(tiles.at(0)->pos(), QPoint(150, 12));
    EXPECT_EQ(tiles.at(1)->pos(), QPoint(150, 100));
    EXPECT_EQ(p->Label_Header_Defrag->text(), QStringLiteral("Defragmentierung (3 Partitionen)"));
  }
  standins::data().defragDrives = {drive(u'C'), drive(u'D')};
  {
    // W = 1160 - 234 = 926: two columns, two drives in one row.
    auto p = page(1208, 800);
    const auto tiles = driveTiles(p.get());
    ASSERT_EQ(tiles.size(), 2);
    // A single row stands around the middle instead of at the top: 92 - 39 = 53 for both tiles.
    // The second column starts 314 px to the right of the first, at 326.
    EXPECT_EQ(tiles.at(0)->pos(), QPoint(12, 184 / 2 - 39));
    EXPECT_EQ(tiles.at(1)->pos(), QPoint(326, 184 / 2 - 39));
  }
}

// Every text of the boot and defrag boxes lies inside its box, off the buttons and off the other
// texts, and is high enough for its lines: in the narrowest page and a wide one, with the entry
// list beside the start-up text or under it, long names, a measured delay and many drives.
TEST_F(MaintenanceDashboard, BoxTextsStayClearOfTheButtons) {
  make();
  const QString longName = QStringLiteral("A start-up entry with a rather long display name");
  const struct {
    int width, height, entries;
    bool longNames;
    QString delay;
    int drives;
  } cases[] = {
      {892, 700, 1, false, {}, 2},
      {892, 700, 3, true, QStringLiteral("12.75 Sekunden"), 3},
      {892, 1200, 10, false, QStringLiteral("3.50 Sekunden"), 1},
      {1208, 800, 3, false, {}, 2},
      {1600, 1200, 8, true, QStringLiteral("3.50 Sekunden"), 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.entries << " entries");
    auto list = entries(c.entries);
    if (c.longNames)
      for (auto& e : list)
        e.DisplayName = longName + QStringLiteral(" ") + e.DisplayName;
    standins::data().entries = list;
    standins::data().bootCaptions[QStringLiteral("Label_Overview_AutostartLastDelay")] = c.delay;
    standins::data().defragDrives.clear();
    for (int i = 0; i < c.drives; ++i)
      standins::data().defragDrives << drive(QChar(u'C' + i));
    auto p = page(c.width, c.height);
    EXPECT_FALSE(p->HTMLabel_ST_Active->isHidden());
    for (QWidget* box : {static_cast<QWidget*>(p->AdvSmoothPanel_Boot), static_cast<QWidget*>(p->AdvSmoothPanel_Defrag)}) {
      // Hidden and empty texts are left out, since they may lie under others without being seen.
      // The ASSERT after the loop keeps the checks from passing on an empty list.
      QList<THTMLabel*> texts;
      for (auto* t : box->findChildren<THTMLabel*>(Qt::FindDirectChildrenOnly))
        if (!t->isHidden() && !t->HTMLText().isEmpty())
          texts << t;
      ASSERT_FALSE(texts.isEmpty());
      for (int i = 0; i < texts.size(); ++i) {
        const THTMLabel* t = texts.at(i);
        SCOPED_TRACE(t->objectName().toStdString());
        const QRect g = t->geometry();
        EXPECT_TRUE(box->rect().contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height()
                                             << " in a box of " << box->width() << "x" << box->height();
        // A text that wraps into more lines than its label holds would be cut off, even when the
        // label itself is placed well.
        EXPECT_LE(t->TextHeight(), t->height());
        for (auto* b : box->findChildren<TQuibButton*>(Qt::FindDirectChildrenOnly))
          EXPECT_FALSE(t->geometry().intersects(b->geometry())) << b->objectName().toStdString();
        // Starting at i + 1 compares each pair once and no text with itself. Rectangles that only
        // touch share no pixel and pass.
        for (int j = i + 1; j < texts.size(); ++j)
          EXPECT_FALSE(t->geometry().intersects(texts.at(j)->geometry())) << texts.at(j)->objectName().toStdString();
      }
    }
    // Each entry's icon stands at the start of its line in the list.
    auto* last = p->AdvSmoothPanel_Boot->findChild<TImage*>(QStringLiteral("Image_ST_Icon%1").arg(c.entries));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->x(), p->HTMLabel_ST_Active->x());
    EXPECT_LE(last->geometry().bottom(), p->HTMLabel_ST_Active->geometry().bottom());
  }
}

TEST_F(MaintenanceDashboard, DriveTileTexts) {
  make();
  // C has media type 5, a size and no date, which gives SCM, 512 and "Noch nie". D has type 4, a
  // date and size 0, which gives SSD and no size at all instead of "0 GB".
  standins::data().defragDrives = {drive(u'C', 512LL << 30, 5), drive(u'D', 0, 4, QDateTime(QDate(2024, 5, 1), QTime(10, 0)))};
  auto p = page(1208, 800);
  auto* c = p->AdvSmoothPanel_Defrag->findChild<THTMLabel*>(QStringLiteral("HTMLabel_Drive_C"));
  auto* d = p->AdvSmoothPanel_Defrag->findChild<THTMLabel*>(QStringLiteral("HTMLabel_Drive_D"));
  ASSERT_TRUE(c && d);
  // The angle brackets in the pattern tie the match to the whole text of one element, so the
  // letters inside a longer word would not do.
  EXPECT_TRUE(c->HTMLText().contains(QStringLiteral(">SCM<")));
  EXPECT_TRUE(c->HTMLText().contains(QStringLiteral(">Noch nie<")));
  EXPECT_TRUE(c->HTMLText().contains(QStringLiteral("512")));
  EXPECT_TRUE(d->HTMLText().contains(QStringLiteral(">SSD<")));
  EXPECT_FALSE(d->HTMLText().contains(QStringLiteral("Noch nie")));
  EXPECT_FALSE(d->HTMLText().contains(QStringLiteral(" GB")));  // no size
  // The drive icon by kind: the Windows drive, a drive the machine does not have.
  EXPECT_EQ(p->AdvSmoothPanel_Defrag->findChild<TImage*>(QStringLiteral("Image_Drive_C"))->property("StripeIndex").toInt(), 46);
  EXPECT_EQ(p->AdvSmoothPanel_Defrag->findChild<TImage*>(QStringLiteral("Image_Drive_D"))->property("StripeIndex").toInt(), 47);
}

TEST_F(MaintenanceDashboard, TextsFromSourcesAreEscaped) {
  make();
  // Names come from outside the program and end up in HTML labels, so markup in them has to show
  // as text. The ampersand is included because it must be escaped as well.
  standins::data().entries = {{QStringLiteral("<b>Tom & Jerry</b>"), {}, {}, {}, 0}};
  standins::data().defragDrives = {{u'C', QStringLiteral("Data<br>&"), 1LL << 30, 3, {}}};
  standins::data().smTotal = QStringLiteral("<i>7</i>");
  auto p = page(1208, 800);
  EXPECT_TRUE(p->HTMLabel_ST_Active->HTMLText().contains(QStringLiteral("&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;")));
  // The escaped form alone would not prove much if the raw name stood somewhere else in the same
  // text, so its absence is checked too.
  EXPECT_FALSE(p->HTMLabel_ST_Active->HTMLText().contains(QStringLiteral("<b>Tom")));
  EXPECT_TRUE(p->HTMLabel_SM->HTMLText().contains(QStringLiteral("&lt;i&gt;7")));
  auto* c = p->AdvSmoothPanel_Defrag->findChild<THTMLabel*>(QStringLiteral("HTMLabel_Drive_C"));
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->HTMLText().contains(QStringLiteral("Data&lt;br&gt;&amp;")));
}

// The start-up delay line under the Boot Center button: shown when measured, left out (no
// empty value, no "0.00") when the start-up window has none.
TEST_F(MaintenanceDashboard, StartupDelayLineOnlyWhenMeasured) {
  make();
  // The page is built anew for each delay because the caption is read during the load. With the
  // null string both the line's wording and its value have to be gone, not the value alone.
  for (const auto& [delay, shown] : {std::pair{QStringLiteral("3.50 Sekunden"), true}, std::pair{QString(), false}}) {
    standins::data().bootCaptions[QStringLiteral("Label_Overview_AutostartLastDelay")] = delay;
    auto p = page(1208, 800);
    const QString t = p->HTMLabel_ST->HTMLText();
    EXPECT_EQ(t.contains(ProjectMessages::MESSAGE_DASHBOARD_ST_3), shown) << qPrintable(t);
    EXPECT_EQ(t.contains(QStringLiteral("3.50 Sekunden")), shown) << qPrintable(t);
  }
}

TEST_F(MaintenanceDashboard, PrivacyBoxOnWindows10AndBefore) {
  // Before Windows 10 the Telemetry and WiFi Sense switches are hidden and the box is 60 px lower,
  // 88 instead of 148; Remote Desktop stays in both cases.
  const struct {
    bool win10;
    int height;
    bool telemetryShown;
  } cases[] = {{true, 148, true}, {false, 88, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.win10);
    make({}, c.win10);
    auto p = page(892, 800);
    EXPECT_EQ(p->AdvSmoothPanel_Privacy->height(), c.height);
    EXPECT_EQ(!p->Image_Button_Telemetry->isHidden(), c.telemetryShown);
    EXPECT_EQ(!p->Image_Button_WiFiSense->isHidden(), c.telemetryShown);
    EXPECT_FALSE(p->Image_Button_RemoteDesktop->isHidden());
    // The next make() builds its new machine before the assignment drops the old one, so the old
    // one is released here to keep two from existing at a time.
    machine.reset();
  }
}

TEST_F(MaintenanceDashboard, TelemetrySwitchWritesZeroThenDeletesWithABackupEachTime) {
  testkit::TestMachineOptions o;
  o.systemReg = QStringLiteral("[Software\\\\Policies\\\\Microsoft\\\\Windows\\\\DataCollection] 1700000000\n"
                               "\"AllowTelemetry\"=dword:00000001\n");
  make(o);
  auto p = page(892, 800);
  const QString key = TForm_MainNavi_DashBoard2::KeyDataCollection;
  // HelpContext carries the switch's state: 1 is off, 0 is on. The seeded value 1 allows
  // telemetry, so the protection counts as off.
  EXPECT_EQ(nogui_Dashboards::HelpContext(p->Image_Button_Telemetry), 1);  // off
  p->Image_Button_Telemetry->Click();
  // Existence is checked apart from the number, so the 0 in the next line is known to be a stored
  // value.
  EXPECT_TRUE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, key, QStringLiteral("AllowTelemetry")));
  EXPECT_EQ(regInt(key, QStringLiteral("AllowTelemetry")), 0);
  EXPECT_EQ(nogui_Dashboards::HelpContext(p->Image_Button_Telemetry), 0);  // on
  // Switching back deletes the value; it does not write the seeded 1 again. The switch shows off
  // for a missing value just as it did for 1.
  p->Image_Button_Telemetry->Click();
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, key, QStringLiteral("AllowTelemetry")));
  EXPECT_EQ(nogui_Dashboards::HelpContext(p->Image_Button_Telemetry), 1);
  // Every change left a backup the backups page lists.
  EXPECT_EQ(backups(QStringLiteral("PRIVACY")).size(), 2);
}

TEST_F(MaintenanceDashboard, RemoteDesktopSwitchesBetweenZeroAndOne) {
  make();
  auto p = page(892, 800);
  const QString key = TForm_MainNavi_DashBoard2::KeyTerminalServer;
  EXPECT_EQ(nogui_Dashboards::HelpContext(p->Image_Button_RemoteDesktop), 1);  // missing value: off
  p->Image_Button_RemoteDesktop->Click();
  EXPECT_EQ(regInt(key, QStringLiteral("fAllowFullControl")), 0);
  // Unlike telemetry, this switch goes back by writing 1, not by deleting, even though the value
  // was missing at the start.
  p->Image_Button_RemoteDesktop->Click();
  EXPECT_EQ(regInt(key, QStringLiteral("fAllowFullControl")), 1);
  EXPECT_EQ(nogui_Dashboards::HelpContext(p->Image_Button_RemoteDesktop), 1);
}

TEST_F(MaintenanceDashboard, ErrorReportingNeedsTheServiceKey) {
  {
    // As in a Wine prefix: no error reporting service.
    make();
    // The key is removed before the page is built, because the page then shows the switch
    // disabled.
    ASSERT_TRUE(quib_REG::Reg_DeleteKey(HKEY_LOCAL_MACHINE, TForm_MainNavi_DashBoard2::KeyWER));
    auto p = page(892, 800);
    EXPECT_FALSE(p->Image_Button_ErrorReporting->isEnabled());
    // Calling the handler directly gets past the disabled button. It must not create the key, or a
    // service that is not installed would seem to exist.
    p->Image_Button_ErrorReportingClick();
    EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, TForm_MainNavi_DashBoard2::KeyWER));
    machine.reset();
  }
  testkit::TestMachineOptions o;
  // In Windows' numbering Start 2 is automatic and 4 is disabled, so the click below turns the
  // service off by changing 2 to 4.
  o.systemReg = QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\WERSVc] 1700000000\n"
                               "\"Start\"=dword:00000002\n\"Type\"=dword:00000020\n");
  make(o);
  auto p = page(892, 800);
  ASSERT_TRUE(p->Image_Button_ErrorReporting->isEnabled());
  EXPECT_EQ(nogui_Dashboards::HelpContext(p->Image_Button_ErrorReporting), 1);
  p->Image_Button_ErrorReporting->Click();
  EXPECT_EQ(regInt(TForm_MainNavi_DashBoard2::KeyWER, QStringLiteral("Start")), 4);
  EXPECT_EQ(nogui_Dashboards::HelpContext(p->Image_Button_ErrorReporting), 0);
}

TEST_F(MaintenanceDashboard, ReadOnlyMachineKeepsTheSwitchOff) {
  testkit::TestMachineOptions o;
  o.readOnly = true;
  make(o);
  auto p = page(892, 800);
  // The write cannot succeed here, so the switch has to go on showing what the registry holds, not
  // what the click asked for.
  p->Image_Button_Telemetry->Click();
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, TForm_MainNavi_DashBoard2::KeyDataCollection,
                                         QStringLiteral("AllowTelemetry")));
  EXPECT_EQ(nogui_Dashboards::HelpContext(p->Image_Button_Telemetry), 1);
}

TEST_F(MaintenanceDashboard, BadRatedButtonFollowsTheCount) {
  make();
  // The button needs at least one running service to act on, but the number is shown even when it
  // is 0.
  for (int count : {0, 2}) {
    standins::data().runningUnneeded = count;
    auto p = page(892, 800);
    EXPECT_EQ(p->QuibButton_Boot_DeactivateBadRated->isEnabled(), count > 0);
    EXPECT_TRUE(p->HTMLabel_SM->HTMLText().contains(QStringLiteral(">%1<").arg(count)));
  }
}

TEST_F(MaintenanceDashboard, FailingSourceLeavesItsBoxWaitingAndTheOthersWork) {
  make();
  // The class stays registered and its read fails, unlike the next test, where the class is not
  // there at all.
  standins::data().failing = {DefragClass};
  standins::data().defragDrives = {drive(u'C')};
  auto p = page(892, 800);
  // DONE_ALL means that the first load has run through, not that each box has its data;
  // DONE_DEFRAG tells the two apart.
  EXPECT_TRUE(p->DONE_ALL);
  EXPECT_FALSE(p->DONE_DEFRAG);
  EXPECT_FALSE(p->Image_Wait_Defrag->isHidden());
  EXPECT_TRUE(p->Image_HEADER_Defrag->isEnabled());
  EXPECT_TRUE(driveTiles(p.get()).isEmpty());
  EXPECT_TRUE(p->DONE_SM);
  EXPECT_FALSE(p->HTMLabel_SM->HTMLText().isEmpty());
  // It works again once the source does.
  standins::data().failing.clear();
  // A click on the box's header tries the load again. The header stayed enabled after the failure
  // for this reason, and drive C now gets its tile.
  p->Image_HEADER_DefragClick();
  EXPECT_TRUE(p->DONE_DEFRAG);
  EXPECT_EQ(driveTiles(p.get()).size(), 1);
}

TEST_F(MaintenanceDashboard, MissingSourceShowsTheBoxOffAndNeverWaits) {
  // SetUp has registered all four classes, so they are dropped first. Defrag and privacy are then
  // the ones without a window.
  standins::unregisterAll();
  standins::registerClasses({ServicesClass, StartupClass});
  make();
  auto p = page(892, 800);
  EXPECT_TRUE(p->DONE_ALL);
  EXPECT_TRUE(p->Form_DEFRAG.isNull());
  // No data can arrive from a source that is not registered, so a waiting picture would never go
  // away; the box shows its off state instead.
  EXPECT_TRUE(p->Image_Wait_Defrag->isHidden());
  EXPECT_FALSE(p->Image_Off_Defrag->isHidden());
  EXPECT_EQ(p->Label_Off_Defrag->text(), ProjectMessages::MESSAGE_DASHBOARD_OFF);
  EXPECT_FALSE(p->ZarnelMouseImage3State_Defrag->isEnabled());
  EXPECT_FALSE(p->QuibButton_Defrag->isEnabled());
  EXPECT_FALSE(p->QuibButton_AS->isEnabled());  // the privacy manager is not there either
  // A click on the disabled switch changes nothing.
  p->ZarnelMouseImage3State_BootClick(p->ZarnelMouseImage3State_Defrag);
  EXPECT_FALSE(p->Image_Off_Defrag->isHidden());
}

TEST_F(MaintenanceDashboard, StopFlagEndsTheFirstLoadEarlyButDone) {
  make();
  auto p = page(892, 800, false);
  // The flag goes up between building the page and its load, so the load meets it at the start. It
  // comes down again before the checks.
  global::AbortRequested = true;
  p->QuibThreadTimer1Timer();
  global::AbortRequested = false;
  EXPECT_TRUE(p->DONE_ALL);
  EXPECT_TRUE(p->Form_SM.isNull());
  EXPECT_TRUE(p->Form_DEFRAG.isNull());
  EXPECT_FALSE(p->Image_Wait_Boot->isHidden());
  // With the flag up no source window is even created, and DONE_ALL is still set so that the page
  // does not look unfinished.
  EXPECT_EQ(standins::data().made.value(ServicesClass), 0);
}

TEST_F(MaintenanceDashboard, ClosingFreesEveryHiddenWindowOnce) {
  make();
  auto p = page(892, 800);
  ASSERT_EQ(standins::data().made[ServicesClass], 1);
  // The page creates its source without letting it start its own work.
  ASSERT_EQ(standins::data().startWork[ServicesClass], false);
  p->close();
  p.reset();
  // Exactly one death for each window: 0 would be a leak, 2 a double delete.
  for (const QString& c : {ServicesClass, StartupClass, DefragClass})
    EXPECT_EQ(standins::data().deaths[c], 1) << c.toStdString();
}

// The real services window as the source: the bad-rated services go to manual start with an
// AUTO backup that gives their old values back.
TEST_F(MaintenanceDashboard, BadRatedServicesGoToManualWithAnAutoBackup) {
  standins::unregisterAll();
  standins::registerClasses({StartupClass, DefragClass});
  TForm_SM::RegisterPage();
  // Builds the registry text of one service. The first arg() fills both %1 with the name, the
  // second writes the start value as eight hex digits, so 2 becomes 00000002.
  const auto service = [](const char* name, int start) {
    return QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\%1] 1700000000\n\"DisplayName\"=\"%1\"\n"
                          "\"Start\"=dword:%2\n\"Type\"=dword:00000010\n")
        .arg(QLatin1String(name))
        .arg(start, 8, 16, QLatin1Char('0'));
  };
  testkit::TestMachineOptions o;
  o.systemReg = service("Fax", 2) + service("Delayed", 2) + service("Keep", 2);
  make(o);
  // Written after make(), which supplies the folder, and before the page reads it. Fax and Delayed
  // come out as bad-rated and Keep does not, so the count is 2 although all three services start
  // with 2.
  machine->writeFile(quib_apptools2::AppFolder + QStringLiteral("\\data\\services.dat"),
                     "Fax;5;1.0\r\nDelayed;4;1.5\r\nKeep;9;3.0\r\n");
  // An empty pause keeps the service polling from holding up the test. It is a process-wide
  // setting and is put back at the end.
  quib_services::Service_SetPollPause([](int) {});
  FormOptions::Ensure(nullptr);
  // Reads through CurrentControlSet what was seeded under ControlSet001, straight from the
  // registry and not from the page.
  const auto start = [](const char* name) {
    return quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE,
                                     QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\") + QLatin1String(name),
                                     QStringLiteral("Start"));
  };
  {
    auto p = page(892, 800);
    ASSERT_TRUE(p->DONE_SM);
    ASSERT_TRUE(p->QuibButton_Boot_DeactivateBadRated->isEnabled());
    EXPECT_TRUE(p->HTMLabel_SM->HTMLText().contains(QStringLiteral(">2</FONT>")));
    p->QuibButton_Boot_DeactivateBadRated->Click();
    EXPECT_EQ(start("Fax"), 3);
    EXPECT_EQ(start("Delayed"), 3);
    EXPECT_EQ(start("Keep"), 2);
  }
  // One click makes one backup that covers both changed services, so a single restore brings both
  // back from 3 to 2.
  ASSERT_EQ(backups(QStringLiteral("AUTO")).size(), 1);
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(start("Fax"), 2);
  EXPECT_EQ(start("Delayed"), 2);
  // A registry the user may not write: nothing changes, and the box names the hive and the remedy
  // instead of a silent click.
  machine->machine()->flush();
  const QString hive = machine->prefix() + QStringLiteral("/system.reg");
  ::chmod(QFile::encodeName(hive).constData(), 0444);
  machine->reopen();
  {
    auto p = page(892, 800);
    ASSERT_TRUE(p->QuibButton_Boot_DeactivateBadRated->isEnabled());
    MessageBoxes::clearLog();
    // The answer is queued before the click, so the message box does not wait for a user. The log
    // is cleared first so that it holds only the boxes of this click.
    MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
    p->QuibButton_Boot_DeactivateBadRated->Click();
    QStringList boxes;
    for (const MessageBoxes::Shown& b : MessageBoxes::log())
      boxes << b.text;
    // The message has to carry the hive's real path in place of %1, so the user learns which file
    // is in the way.
    EXPECT_TRUE(boxes.join(u'|').contains(QString(ProjectMessages::MESSAGE_REG_HIVE_READONLY).replace(QStringLiteral("%1"), hive)))
        << boxes.join(u'|').toStdString();
  }
  ::chmod(QFile::encodeName(hive).constData(), 0644);
  // Reopening reads the file itself, so the two values of 2 show that nothing reached the disk,
  // not merely that memory was left alone.
  machine->reopen();
  EXPECT_EQ(start("Fax"), 2);
  EXPECT_EQ(start("Delayed"), 2);
  // FormOptions, the poll pause and the real window's registration are global and not covered by
  // TearDown, so they are undone here.
  FormOptions::Free();
  quib_services::Service_SetPollPause({});
  ModulePages::Unregister(ServicesClass);
}

// The privacy switches on a prefix Wine made itself (switched to Windows 10): what a click
// writes reads back the same through Wine's own reg.exe.
TEST(MaintenanceDashboardRealPrefix, PrivacySwitchesReadBackThroughWine) {
  TRV_REQUIRE_WINE();
  standins::reset();
  standins::registerClasses({ServicesClass, StartupClass, DefragClass});
  testkit::RealPrefix p(testkit::PrefixVersion::Win10);
  auto machine = p.open();
  quib_apptools2::Detect();
  // The version is detected from the prefix, not forced as in make(). Without Windows 10 the
  // telemetry and WiFi Sense switches would be hidden.
  ASSERT_TRUE(quib_apptools2::IsWin10OrLater);
  machine->installShippedFiles();
  const QString terminal = QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\Terminal Server");
  const QString telemetry = QStringLiteral("HKLM\\Software\\Policies\\Microsoft\\Windows\\DataCollection");
  const QString wifi = QStringLiteral("HKLM\\Software\\Microsoft\\WcmSvc\\wifinetworkmanager\\config");
  // Wine keeps the registry in its server while one runs: let it end before our writes, and
  // again between our writes and Wine's reads, so each side sees the other's files.
  const auto letWineGo = [&p] {
    p.startServer();
    p.stopServer();
  };
  letWineGo();
  {
    TForm_MainNavi_DashBoard2 page;
    page.resize(892, 800);
    page.QuibThreadTimer1Timer();
    for (TZarnelMouseImage3State* sw : {page.Image_Button_RemoteDesktop, page.Image_Button_Telemetry, page.Image_Button_WiFiSense}) {
      // A fresh prefix has none of these protections on, so each switch starts at 1 and one click
      // brings it to 0.
      EXPECT_EQ(nogui_Dashboards::HelpContext(sw), 1) << sw->objectName().toStdString();
      sw->Click();
      EXPECT_EQ(nogui_Dashboards::HelpContext(sw), 0) << sw->objectName().toStdString();
    }
    // The writes have to be in the files before Wine is asked, because reg.exe sees only what its
    // server loads from them.
    ASSERT_TRUE(machine->flush());
    EXPECT_EQ(p.regValue(terminal, QStringLiteral("fAllowFullControl")), QStringLiteral("REG_DWORD 0x0"));
    EXPECT_EQ(p.regValue(telemetry, QStringLiteral("AllowTelemetry")), QStringLiteral("REG_DWORD 0x0"));
    EXPECT_EQ(p.regValue(wifi, QStringLiteral("AutoConnectAllowedOEM")), QStringLiteral("REG_DWORD 0x0"));
    // The queries above brought Wine's server up again. It has to end before the second round of
    // clicks, or it could write its own older copy over them.
    letWineGo();
    for (TZarnelMouseImage3State* sw : {page.Image_Button_RemoteDesktop, page.Image_Button_Telemetry, page.Image_Button_WiFiSense})
      sw->Click();
    ASSERT_TRUE(machine->flush());
  }
  // The second click differs by switch: Remote Desktop writes 1, the other two delete their value,
  // which reads as "missing".
  EXPECT_EQ(p.regValue(terminal, QStringLiteral("fAllowFullControl")), QStringLiteral("REG_DWORD 0x1"));
  EXPECT_EQ(p.regValue(telemetry, QStringLiteral("AllowTelemetry")), QStringLiteral("missing"));
  EXPECT_EQ(p.regValue(wifi, QStringLiteral("AutoConnectAllowedOEM")), QStringLiteral("missing"));
  standins::unregisterAll();
}

// In the main window: the page and its windows sit in the keep-loaded cache, a module opened
// from a box comes up with the data already read, and emptying the cache frees each once.
TEST_F(MaintenanceDashboard, InTheMainWindowsKeepLoadedCache) {
  make();
  // The main window creates pages by class name, so the dashboard has to be registered like its
  // sources.
  TForm_MainNavi_DashBoard2::RegisterPage();
  // Handles events until the condition holds or 60 seconds have passed. The last call to done()
  // gives the result, so a timeout returns false and the ASSERT around it reports it.
  const auto pumpUntil = [](const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    return done();
  };
  {
    auto w = std::make_unique<TForm_QX7>();
    w->Perform_EveryThingAfterOnCreate();
    w->ChangeModule_Real(ModulePages::Dashboard2, true);
    // A QPointer turns null when the page is deleted; the check after emptying the cache depends
    // on that.
    QPointer<TForm_MainNavi_DashBoard2> page = qobject_cast<TForm_MainNavi_DashBoard2*>(w->CurrentModuleForm.data());
    ASSERT_TRUE(page);
    // Here the page's own timer starts the load from the event loop, unlike in page(), so the test
    // has to wait for it.
    ASSERT_TRUE(pumpUntil([&] { return page && page->DONE_ALL; }));
    EXPECT_GE(w->KeepFormLoaded_isKeepForm(page), 0);
    for (const QString& c : {ServicesClass, StartupClass, DefragClass})
      EXPECT_GE(w->KeepFormLoaded_isKeepFormClass(c), 0) << c.toStdString();
    const int reads = standins::data().reads[ServicesClass];
    page->QuibButton_SM->Click();
    ASSERT_TRUE(pumpUntil([&] { return w->CurrentModuleClass == ServicesClass; }));
    // The module shown is the very window the dashboard had loaded, not a second one: one creation
    // and no further read.
    EXPECT_EQ(w->CurrentModuleForm.data(), page->Form_SM.data());
    EXPECT_EQ(standins::data().made[ServicesClass], 1);
    EXPECT_EQ(standins::data().reads[ServicesClass], reads);
    EXPECT_TRUE(page);  // kept behind the module
    w->ChangeModule_Real(ModulePages::Dashboard2, true);
    // Going back brings up the same page object, so its loaded data is still there.
    EXPECT_EQ(w->CurrentModuleForm.data(), page.data());
    // The cache owns the page and the source windows together. Each must die once, although the
    // page also points to the sources.
    w->KeepFormLoaded_ClearAll();
    EXPECT_TRUE(page.isNull());
    for (const QString& c : {ServicesClass, StartupClass, DefragClass})
      EXPECT_EQ(standins::data().deaths[c], 1) << c.toStdString();
  }
  ModulePages::Unregister(ModulePages::Dashboard2);
}

} // namespace
