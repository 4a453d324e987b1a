// The system-tools dashboard offscreen with stand-in source windows: the layout levels, the
// drive tiles and their temperatures, the network addresses, the font count, the benchmark
// lines, missing and failing sources, closing, and the process count against the host.
#include "drivetools/smart/TTreeData_SMART.h"
#include "foundation/ShownText.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibImage.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "shell/Form_MainNaviDashBoard2.h"
#include "shell/Form_MainNaviDashBoard3.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_Dashboards.h"
#include "shell/tests/DashboardStandIns.h"
#include "sysinfo/nogui_FontManager.h"
#include "tests/testkit/BarLayout.h"
#include "tests/testkit/TestMachine.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace DashboardSources;
using win::HKEY_LOCAL_MACHINE;

namespace {

// Fixture for all the tests below. Each test calls make() first and page() after it, because
// make() sets up the test machine and the stripe behind MainStripe. Pages are locals of the test
// body, so they are gone before TearDown clears the pointer.
class SystemToolsDashboard : public ::testing::Test {
protected:
  // Empty until make() runs, so a test can choose the machine's options, or change the registered
  // classes, before anything is built.
  std::unique_ptr<testkit::TestMachine> machine;
  TStripeSkinner stripe;

  // Builds the machine and the skin in a fixed order: the machine must exist before files are
  // installed on it, and the shipped files must be there before stripe.png is loaded from the skin
  // folder. A failed ASSERT leaves only this function, marks the test as failed and lets the test
  // body go on.
  void make(const testkit::TestMachineOptions& o = {}) {
    machine = std::make_unique<testkit::TestMachine>(o);
    quib_apptools2::Detect();
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    // The global points into the fixture object, which dies with the test. TearDown therefore sets
    // it back to null.
    MainStripe = &stripe;
  }
  void SetUp() override {
    standins::reset();
    standins::registerClasses({SmartClass, SystemInfoClass, UninstallClass, AddonsClass, BenchmarkClass});
    global::AbortRequested = false;
  }
  void TearDown() override {
    standins::unregisterAll();
    global::AbortRequested = false;
    MainStripe = nullptr;
  }
  // Makes a page of the given size and runs the timer's handler directly instead of waiting for
  // the timer, so the results can be checked on return. The resize comes before the load, so the
  // boxes are filled at the size under test. With load = false the page stays as it is before its
  // first read.
  std::unique_ptr<TForm_MainNavi_DashBoard3> page(int w, int h, bool load = true) {
    auto p = std::make_unique<TForm_MainNavi_DashBoard3>();
    p->resize(w, h);
    if (load)
      p->QuibThreadTimer1Timer();
    return p;
  }
  // Finds the tiles by their name prefix among the panel's direct children only. They come in the
  // order of the panel's child list, and the tests index the result as drive order.
  static QList<TImage*> diskTiles(TForm_MainNavi_DashBoard3* p) {
    QList<TImage*> out;
    for (auto* i : p->AdvSmoothPanel_HDDS->findChildren<TImage*>(Qt::FindDirectChildrenOnly))
      if (i->objectName().startsWith(QLatin1String("Image_Disk_")))
        out << i;
    return out;
  }
};

// The drives box's switch is named by the box's title; nothing pressable is nameless.
TEST_F(SystemToolsDashboard, SwitchIsNamedForScreenReaders) {
  QuibAccessibility::Install();
  make();
  auto p = page(1000, 700);
  p->show();
  QCoreApplication::processEvents();
  // Comparing the joined list with an empty text, not just its size with zero, makes a failure
  // print the names of the controls concerned.
  EXPECT_EQ(testkit::UnnamedControls(p.get()).join(u'\n').toStdString(), "");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(p->ZarnelMouseImage3State_HDDs)->text(QAccessible::Name),
            p->Label_Header_HDDS->text());
}

// Checks three window sizes against the height of the hardware box, the tiles shown in it and the
// fonts box. 1300 x 850 gives 320 px with only the network tile, 1301 x 924 gives 440 px with all
// five, and 1200 x 700 gives 200 px with none and no fonts box.
TEST_F(SystemToolsDashboard, LayoutLevels) {
  make();
  const struct {
    int w, h;
    int sysHeight;
    QList<bool> tiles;  // CPU, network, graphics, Windows, USB
    bool fonts;
  } cases[] = {
      {1300, 850, 320, {false, true, false, false, false}, true},
      {1301, 924, 440, {true, true, true, true, true}, true},
      {1200, 700, 200, {false, false, false, false, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.w).arg(c.h).toStdString());
    auto p = page(c.w, c.h);
    EXPECT_EQ(p->AdvSmoothPanel_Hardware->height(), c.sysHeight);
    const QList<TImage*> tiles{p->Image_CPU, p->Image_Network, p->Image_GFX, p->Image_Windows, p->Image_USB};
    // isHidden() reads the widget's own flag, so it works although the page is never shown;
    // isVisible() would be false for every tile here.
    for (int i = 0; i < tiles.size(); ++i)
      EXPECT_EQ(!tiles.at(i)->isHidden(), c.tiles.at(i)) << i;
    EXPECT_EQ(!p->AdvSmoothPanel_Fonts->isHidden(), c.fonts);
    // The drives box starts 86 px below the hardware box's height: at 286, 406 or 526 for heights
    // of 200, 320 and 440.
    EXPECT_EQ(p->AdvSmoothPanel_HDDS->y(), c.sysHeight + 86);
    if (c.fonts) {
      // With the fonts box shown, software and fonts share the row: at 1300 px the software box is
      // (1300 - 64) / 2 = 618 wide. Without it the software box is as wide as the drives box, as
      // the other branch checks.
      EXPECT_EQ(p->AdvSmoothPanel_Software->width(), (c.w - 64) / 2);
      EXPECT_EQ(p->AdvSmoothPanel_Fonts->x() + p->AdvSmoothPanel_Fonts->width(),
                p->AdvSmoothPanel_HDDS->x() + p->AdvSmoothPanel_HDDS->width());
    } else {
      EXPECT_EQ(p->AdvSmoothPanel_Software->width(), p->AdvSmoothPanel_HDDS->width());
    }
  }
}

// Tiles stand 308 px apart across (x = 12, then 320) and 100 px apart down (y = 12, then 112). The
// page's width decides how many columns fit.
TEST_F(SystemToolsDashboard, DiskTilesFollowTheGrid) {
  make();
  using standins::smartDrive;
  standins::data().smartDrives = {smartDrive(0, QStringLiteral("A"), 30, QStringLiteral("C")),
                                  smartDrive(1, QStringLiteral("B"), 30, QStringLiteral("D"))};
  {
    // W = 1218 - 218 = 1000: three columns, one row.
    auto p = page(1266, 800);
    const auto tiles = diskTiles(p.get());
    // An ASSERT, because the at() calls below would run past the end of a shorter list.
    ASSERT_EQ(tiles.size(), 2);
    // A single row is centred rather than put at the top: 200 / 2 - 39 = 61, against y = 12 once
    // there are two rows.
    EXPECT_EQ(tiles.at(0)->pos(), QPoint(12, 200 / 2 - 39));
    EXPECT_EQ(tiles.at(1)->pos(), QPoint(320, 200 / 2 - 39));
    EXPECT_EQ(p->Label_Header_HDDS->text(), QStringLiteral("2 Festplatten"));
  }
  // Adds drives 2 to 4 to the two above, five in all, one more than the smaller grid can hold.
  for (int i = 2; i < 5; ++i)
    standins::data().smartDrives.append(smartDrive(i, QStringLiteral("X"), 30, QString()));
  {
    // W = 626: two columns, capacity four.
    auto p = page(892, 800);
    const auto tiles = diskTiles(p.get());
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles.at(0)->pos(), QPoint(12, 12));
    EXPECT_EQ(tiles.at(1)->pos(), QPoint(320, 12));
    EXPECT_EQ(tiles.at(2)->pos(), QPoint(12, 112));
    EXPECT_EQ(tiles.at(3)->pos(), QPoint(320, 112));
    // The fifth drive gets no tile at all; it is neither hidden nor laid over another one.
    EXPECT_EQ(p->AdvSmoothPanel_HDDS->findChild<TImage*>(QStringLiteral("Image_Disk_4")), nullptr);
  }
}

// Fahrenheit is Celsius * 9 / 5 + 32, rounded: 45 gives 81 + 32 = 113, and 37 gives 66.6 + 32 =
// 98.6, shown as 99. Both 0 and -1 stand for no reading, so a real 0 °C cannot be told apart from
// a missing one.
TEST_F(SystemToolsDashboard, TemperatureTexts) {
  const struct {
    int celsius;
    const char* text;
  } cases[] = {{0, "(n/a - SSD/no sensor)"}, {-1, "(n/a - SSD/no sensor)"}, {45, "45 °C (113 °F)"},
               {60, "60 °C (140 °F)"},        {37, "37 °C (99 °F)"}};  // 98.6 rounds up
  for (const auto& c : cases)
    EXPECT_EQ(TForm_MainNavi_DashBoard3::TemperatureText(c.celsius), QString::fromUtf8(c.text)) << c.celsius;
}

// One drive at a time, each on a new page. The third drive is as hot as the first but has also
// failed, and it must show the failure's overlay and header text: failure takes precedence over
// temperature.
TEST_F(SystemToolsDashboard, HotAndFailedDrivesMarkTheTileAndTheHeader) {
  make();
  using standins::smartDrive;
  const struct {
    TTreeData_SMART drive;
    int overlay;
    QString suffix;
    bool action;
  } cases[] = {
      {smartDrive(0, QStringLiteral("Hot"), 60, QStringLiteral("D")), 202,
       QStringLiteral(" ; ") + ProjectMessages::MESSAGE_DASHBOARD_HDDS_HEADER_TEMPISSUES, true},
      {smartDrive(0, QStringLiteral("Cold"), -1, QStringLiteral("D")), 0, QString(), false},
      {smartDrive(0, QStringLiteral("Broken"), 60, QStringLiteral("D"), 500, true), 4,
       QStringLiteral(" ; ") + ProjectMessages::MESSAGE_DASHBOARD_HDDS_HEADER_ISSUES, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drive.Model.toStdString());
    standins::data().smartDrives = {c.drive};
    auto p = page(1266, 800);
    const auto tiles = diskTiles(p.get());
    ASSERT_EQ(tiles.size(), 1);
    // OverlayIndex is a dynamic property. An unset one converts to 0, so the cold drive passes
    // whether the page writes 0 or nothing.
    EXPECT_EQ(tiles.at(0)->property("OverlayIndex").toInt(), c.overlay);
    EXPECT_EQ(p->Label_Header_HDDS->text(), QString(QStringLiteral("1 Festplatte") + c.suffix));
    EXPECT_EQ(p->QuibButton_SMART->ActionButton(), c.action);
  }
}

// Three drives cover the tile's texts: one with markup characters and two letters, one with a
// reading but no letters, and one that could not be opened.
TEST_F(SystemToolsDashboard, DiskTileTextsAndTheSystemDisk) {
  make();
  // The label shows HTML, so a model name with <, > and & must arrive escaped. The letters "CE"
  // must come out as "C,E".
  auto d0 = standins::smartDrive(0, QStringLiteral("Sys <SSD> & Co"), 0, QStringLiteral("CE"));
  auto d1 = standins::smartDrive(1, QStringLiteral("Data"), 45, QString(), 0);
  // A decimal size in megabytes: 800 * 1000000 = 800000000 bytes is what the label must format.
  d1.SizeMB = 800;
  // No access to the drive: its temperature is unknown, not "no sensor".
  auto d2 = standins::smartDrive(2, QStringLiteral("Closed"), 0, QString(), 0);
  d2.AttributeCount = 0;
  d2.AccessDenied = true;
  standins::data().smartDrives = {d0, d1, d2};
  auto p = page(1266, 800);
  auto* t0 = p->AdvSmoothPanel_HDDS->findChild<TImage*>(QStringLiteral("Image_Disk_0"));
  auto* t1 = p->AdvSmoothPanel_HDDS->findChild<TImage*>(QStringLiteral("Image_Disk_1"));
  ASSERT_TRUE(t0 && t1);
  // The drive holding C gets picture 46 and the one without letters picture 47, which is how the
  // system disk stands out.
  EXPECT_EQ(t0->property("StripeIndex").toInt(), 46);
  EXPECT_EQ(t1->property("StripeIndex").toInt(), 47);
  const QString l0 = p->AdvSmoothPanel_HDDS->findChild<THTMLabel*>(QStringLiteral("HTMLabel_Disk_0"))->HTMLText();
  const QString l1 = p->AdvSmoothPanel_HDDS->findChild<THTMLabel*>(QStringLiteral("HTMLabel_Disk_1"))->HTMLText();
  EXPECT_TRUE(l0.contains(QStringLiteral("Sys &lt;SSD&gt; &amp; Co")));
  EXPECT_TRUE(l0.contains(QStringLiteral(">C,E<")));
  // The disk's decimal size written as every size, as its partitions are.
  EXPECT_TRUE(l0.contains(ShownText::Bytes(d0.SizeMB * 1000000))) << l0.toStdString();
  EXPECT_TRUE(l0.contains(QStringLiteral("(n/a - SSD/no sensor)")));
  EXPECT_TRUE(l1.contains(ShownText::Bytes(800LL * 1000000))) << l1.toStdString();
  EXPECT_TRUE(l1.contains(QStringLiteral(">Keine<")));
  EXPECT_TRUE(l1.contains(QString::fromUtf8("45 °C (113 °F)")));
  const QString l2 = p->AdvSmoothPanel_HDDS->findChild<THTMLabel*>(QStringLiteral("HTMLabel_Disk_2"))->HTMLText();
  // The brackets around the word tie the match to a whole value between two tags, not to a word
  // inside a longer text.
  EXPECT_TRUE(l2.contains(QStringLiteral(">") + ProjectMessages::MESSAGE_UNKNOWN + QStringLiteral("<"))) << l2.toStdString();
  EXPECT_FALSE(l2.contains(QStringLiteral("n/a"))) << l2.toStdString();
}

// Two clicks on the drives switch: the first must show the off picture and text and disable both
// buttons, the second must bring the tile back.
TEST_F(SystemToolsDashboard, DrivesSwitchOffShowsTheOffTextAndOnReadsAgain) {
  make();
  standins::data().smartDrives = {standins::smartDrive(0, QStringLiteral("A"), 30, QStringLiteral("C"))};
  auto p = page(892, 800);
  ASSERT_TRUE(p->DONE_SMART);
  p->ZarnelMouseImage3State_HDDsClick();
  EXPECT_FALSE(p->Image_Off_HDDS->isHidden());
  EXPECT_EQ(p->Label_Off_HDDS->text(), QStringLiteral("Dieses Dashboard ist deaktiviert"));
  EXPECT_FALSE(p->QuibButton_SMART->isEnabled());
  EXPECT_FALSE(p->QuibButton_HDDBenchmark->isEnabled());
  // Taken after switching off and compared after switching on. An unchanged count shows that the
  // tiles came from the data the page still held, without a second read of the source.
  const int reads = standins::data().reads[SmartClass];
  p->ZarnelMouseImage3State_HDDsClick();
  EXPECT_EQ(standins::data().reads[SmartClass], reads);  // data were still there
  EXPECT_TRUE(p->Image_Off_HDDS->isHidden());
  EXPECT_EQ(diskTiles(p.get()).size(), 1);
}

// The first three addresses share a line, and the fourth to ninth follow after one break. The page
// is made at the size at which the layout test expects the network tile.
TEST_F(SystemToolsDashboard, NineAddressesSplitThreeAndSix) {
  make();
  for (int i = 1; i <= 9; ++i)
    standins::data().ips << QStringLiteral("10.0.0.%1").arg(i);
  auto p = page(1301, 924);
  const QString t = p->HTMLabel_Network->HTMLText();
  EXPECT_TRUE(t.contains(QStringLiteral("10.0.0.1 ; 10.0.0.2 ; 10.0.0.3<br>10.0.0.4 ; ")));
  EXPECT_TRUE(t.endsWith(QStringLiteral("10.0.0.4 ; 10.0.0.5 ; 10.0.0.6 ; 10.0.0.7 ; 10.0.0.8 ; 10.0.0.9</FONT></div>")));
  // Three or fewer: the window's address caption, no second line.
  standins::data().ips = {QStringLiteral("10.0.0.1")};
  standins::data().siCaptions[QStringLiteral("Label_NET_IPs")] = QStringLiteral("10.0.0.1");
  // A click on the box's header reads the hardware again, so the same page picks up the single
  // address set above.
  p->Image_HEADER_HardwareClick();
  EXPECT_TRUE(p->HTMLabel_Network->HTMLText().endsWith(QStringLiteral("10.0.0.1</FONT></div>")));
}

// A value longer than its label wraps on at the value's column (150 px), never back under its
// caption: the processor with its clock, the addresses past the third.
TEST_F(SystemToolsDashboard, LongValuesWrapAtTheirColumn) {
  make();
  standins::data().siCaptions[QStringLiteral("Label_CPU_Name")] =
      QStringLiteral("Intel(R) Core(TM) i7-4720HQ CPU @ 2.60GHz @ 2096\u00A0MHz");
  for (int i = 1; i <= 9; ++i)
    standins::data().ips << QStringLiteral("192.168.100.%1").arg(i);
  auto p = page(1266, 800);
  for (THTMLabel* label : {p->HTMLabel_SystemInfo, p->HTMLabel_CPU, p->HTMLabel_Network}) {
    SCOPED_TRACE(label->objectName().toStdString());
    // The label's own document is examined, so the wrapping checked is that of the HTML the page
    // really built.
    auto* doc = label->findChild<QTextDocument*>();
    ASSERT_NE(doc, nullptr);
    // A document wraps only against a set width, so it is laid out here at the label's width
    // before its lines are inspected.
    doc->setTextWidth(label->width());
    ASSERT_GT(doc->size().height(), 0);  // laid out
    int wrapped = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      const QTextLayout* layout = b.layout();
      for (int i = 1; i < layout->lineCount(); ++i) {
        ++wrapped;
        // The line's x counts from its block, so the block's position is added. The bound is 149
        // for a column at 150, leaving one pixel for rounding.
        EXPECT_GE(layout->position().x() + layout->lineAt(i).x(), 149) << b.text().toStdString();
      }
      if (layout->lineCount() > 0)
        EXPECT_LE(layout->position().x() + layout->lineAt(0).x(), 1) << b.text().toStdString();
    }
    // Without a single wrapped line the checks above would pass without having tested anything.
    EXPECT_GT(wrapped, 0) << label->HTMLText().toStdString();
  }
}

// The header counts its drives with the noun that fits the count.
TEST_F(SystemToolsDashboard, DriveHeaderDeclinesItsNoun) {
  make();
  for (const auto& [count, text] : {std::pair{1, "1 Festplatte"}, std::pair{2, "2 Festplatten"}}) {
    standins::data().smartDrives.clear();
    for (int i = 0; i < count; ++i)
      standins::data().smartDrives.append(standins::smartDrive(i, QStringLiteral("D%1").arg(i), 30, QString()));
    auto p = page(1266, 800);
    EXPECT_EQ(p->Label_Header_HDDS->text(), QString::fromUtf8(text));
  }
}

// A mainboard or graphics card the machine does not name shows as unknown, not as a blank.
TEST_F(SystemToolsDashboard, BlankHardwareNamesShowAsUnknown) {
  make();
  const struct {
    QString board, gfx;
    int unknowns;
  } cases[] = {{QString(), QStringLiteral("  "), 2}, {QStringLiteral("Board X"), QString(), 1},
               {QStringLiteral("Board X"), QStringLiteral("Card Y"), 0}};
  for (const auto& c : cases) {
    standins::data().siCaptions[QStringLiteral("Label_Mainboard_Modell")] = c.board;
    standins::data().siCaptions[QStringLiteral("Label_GFX_Name")] = c.gfx;
    auto p = page(1266, 800);
    const QString t = p->HTMLabel_SystemInfo->HTMLText();
    EXPECT_EQ(t.count(QStringLiteral(">") + ProjectMessages::MESSAGE_UNKNOWN + QStringLiteral("<")), c.unknowns)
        << qPrintable(t);
  }
}

// Checks the page's count against the registry itself rather than against a fixed 3, since the
// machine may hold more fonts than the ones given here.
TEST_F(SystemToolsDashboard, FontCountIsTheNumberOfValuesUnderTheFontsKey) {
  testkit::TestMachineOptions o;
  // The backslashes are escaped twice, once for C++ and once for the registry text, where a key's
  // parts are separated by a doubled backslash.
  o.systemReg = QStringLiteral("[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Fonts] 1700000000\n"
                               "\"Arial (TrueType)\"=\"arial.ttf\"\n\"Arial Bold (TrueType)\"=\"arialbd.ttf\"\n"
                               "\"Tahoma (TrueType)\"=\"tahoma.ttf\"\n");
  make(o);
  QStringList names;
  ASSERT_TRUE(quib_REG::Reg_GetValueNames(HKEY_LOCAL_MACHINE, TFontManager::FontsKey, names));
  ASSERT_GE(names.size(), 3);
  auto p = page(1300, 850);
  EXPECT_EQ(p->FONTS_COUNT, int(names.size()));
  EXPECT_TRUE(p->HTMLabel_Fonts->HTMLText().contains(QStringLiteral(">%1</FONT>").arg(names.size())));
  // Counting again after a font went away.
  quib_REG::Reg_DeleteValue(HKEY_LOCAL_MACHINE, TFontManager::FontsKey, QStringLiteral("Tahoma (TrueType)"));
  // A header click counts again. With one value deleted, the result must be exactly one less than
  // before.
  p->Image_HEADER_FontsClick();
  EXPECT_EQ(p->FONTS_COUNT, int(names.size()) - 1);
}

// A missing key is a count of zero, not an error value the page would have to handle.
TEST_F(SystemToolsDashboard, FontManagerCountsNothingWithoutTheKey) {
  make();
  quib_REG::Reg_DeleteKey(HKEY_LOCAL_MACHINE, TFontManager::FontsKey);
  EXPECT_EQ(TFontManager().GetCount(), 0);
}

TEST_F(SystemToolsDashboard, BenchmarkLines) {
  make();
  {
    // With nothing stored, both the result line and the date line say never, hence two matches.
    // The scope ends this page before the values are written.
    auto p = page(892, 800);
    EXPECT_EQ(p->HTMLabel_Benchmark->HTMLText().count(ProjectMessages::MESSAGE_SB_NEVER), 2);
  }
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("Benchmark_LastResult"), 4711);
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("Benchmark_LastDate"),
                            QStringLiteral("01.05.2024"));
  // A new page, because the stored values are read while it loads.
  auto p = page(892, 800);
  EXPECT_EQ(p->HTMLabel_Benchmark->HTMLText().count(ProjectMessages::MESSAGE_SB_NEVER), 0);
  EXPECT_TRUE(p->HTMLabel_Benchmark->HTMLText().contains(QStringLiteral("4711")));
  EXPECT_TRUE(p->HTMLabel_Benchmark->HTMLText().contains(QStringLiteral("01.05.2024")));
}

TEST_F(SystemToolsDashboard, SoftwareCounts) {
  make();
  auto p = page(892, 800);
  ASSERT_TRUE(p->DONE_PM && p->DONE_UNINSTALL && p->DONE_TOOLBARS);
  const QString t = p->HTMLabel_Software->HTMLText();
  EXPECT_TRUE(t.contains(QStringLiteral(">37</FONT>")));
  EXPECT_TRUE(t.contains(QStringLiteral(">4</FONT>")));
  EXPECT_TRUE(t.contains(QStringLiteral(">%1</FONT>").arg(p->PM_Tree->TotalCount())));
  EXPECT_TRUE(p->Image_Wait_Software->isHidden());
}

TEST_F(SystemToolsDashboard, MissingSourcesAreOffAndNeverWait) {
  // Undoes the registration made in SetUp and leaves only two sources, before the page looks for
  // them.
  standins::unregisterAll();
  standins::registerClasses({UninstallClass, AddonsClass});
  make();
  auto p = page(1300, 850);
  // Sources that are not there must not hold up the end of the load. Their boxes show the off
  // picture instead of the waiting one, and their buttons and the drives switch are disabled.
  EXPECT_TRUE(p->DONE_ALL);
  EXPECT_FALSE(p->Image_Off_HDDS->isHidden());
  EXPECT_TRUE(p->Image_Wait_HDDS->isHidden());
  EXPECT_FALSE(p->ZarnelMouseImage3State_HDDs->isEnabled());
  EXPECT_TRUE(p->Image_Wait_Hardware->isHidden());
  for (TQuibButton* b : {p->QuibButton_SI, p->QuibButton_BENCHMARK, p->QuibButton_DSP, p->QuibButton_DD,
                         p->QuibButton_HDDBenchmark, p->QuibButton_SMART, p->QuibButton_FONTS})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  // The benchmark lines show what was stored all the same.
  EXPECT_EQ(p->HTMLabel_Benchmark->HTMLText().count(ProjectMessages::MESSAGE_SB_NEVER), 2);
}

// Unlike a missing source, a failing one is registered but delivers nothing. Its box keeps the
// waiting picture and an enabled header, and the other boxes load as usual.
TEST_F(SystemToolsDashboard, FailingSourceLeavesItsBoxWaiting) {
  make();
  standins::data().failing = {SmartClass};
  auto p = page(892, 800);
  // DONE_ALL says that the load has run to its end, not that each source succeeded; DONE_SMART
  // stays false beside it.
  EXPECT_TRUE(p->DONE_ALL);
  EXPECT_FALSE(p->DONE_SMART);
  EXPECT_FALSE(p->Image_Wait_HDDS->isHidden());
  EXPECT_TRUE(p->Image_HEADER_HDDs->isEnabled());
  EXPECT_TRUE(p->DONE_SI);
  EXPECT_TRUE(p->Image_Wait_Hardware->isHidden());
}

TEST_F(SystemToolsDashboard, StopFlagEndsTheFirstLoadEarlyButDone) {
  make();
  // Made without loading, so that the stop flag is already up when the first load begins.
  auto p = page(892, 800, false);
  global::AbortRequested = true;
  p->QuibThreadTimer1Timer();
  global::AbortRequested = false;
  EXPECT_TRUE(p->DONE_ALL);
  // No hidden window was even created, so the stop is seen before the first source. The load still
  // counts as done, and the software box keeps its waiting picture.
  EXPECT_EQ(standins::data().made.size(), 0);
  EXPECT_FALSE(p->Image_Wait_Software->isHidden());
}

TEST_F(SystemToolsDashboard, ClosingFreesEveryHiddenWindowOnce) {
  make();
  auto p = page(892, 800);
  // Closing and destroying are separate steps that could each free the windows. One death for each
  // window made rules out both a leak and a second free.
  p->close();
  p.reset();
  for (const QString& c : {SmartClass, SystemInfoClass, UninstallClass, AddonsClass}) {
    EXPECT_EQ(standins::data().made[c], 1) << c.toStdString();
    EXPECT_EQ(standins::data().deaths[c], 1) << c.toStdString();
  }
}

// The process count against the host's own list, taken while nothing else starts: ps -e
// without kernel threads and zombies, plus the two entries Windows always shows.
TEST_F(SystemToolsDashboard, RunningProcessesMatchTheHost) {
  make();
  // The host's processes by pid, without ps itself: equal sets before and after the page's
  // read mean nothing started or ended in between (equal counts alone can hide a swap).
  const auto hostPids = [] {
    QSet<QByteArray> pids;
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("pid=,ppid=,stat=")});
    // Without ps the result is an empty set both times. Such rounds count as steady, so a page
    // showing more than two processes fails the test at the end instead of passing unchecked.
    if (!ps.waitForStarted(10000))
      return pids;
    // Taken while ps is still running, because QProcess gives no pid once the process has
    // finished.
    const QByteArray self = QByteArray::number(ps.processId());
    if (!ps.waitForFinished(10000))
      return pids;
    for (const QByteArray& l : ps.readAllStandardOutput().split('\n')) {
      // ps pads its columns with spaces. simplified() reduces them to one, so that split() gives
      // exactly pid, parent and state; the empty last line falls out through the size check.
      const QList<QByteArray> f = l.simplified().split(' ');
      if (f.size() < 3 || f.at(0) == self)
        continue;
      // Kernel threads hang below kthreadd (pid 2) or are it.
      if (f.at(0) == "2" || f.at(1) == "2" || f.at(2).startsWith('Z'))
        continue;
      pids.insert(f.at(0));
    }
    return pids;
  };
  auto p = page(892, 800);
  // The two sets start out different, so that agrees() is false before the first round and the
  // loop runs at least once.
  QSet<QByteArray> before, after{"none"};
  int shown = 0;
  // Plus Idle and System. A process that starts and ends inside the read is seen by the page
  // alone, so a read counts only when it agrees; a host that never stands still gets the bound.
  const auto agrees = [&] { return before == after && shown == before.size() + 2; };
  int attempts = 0, steady = 0;
  for (; attempts < 40 && !agrees(); ++attempts) {
    before = hostPids();
    // The header click makes the page list the processes again, between the two host snapshots.
    p->Image_HEADER_SoftwareClick();
    shown = p->PM_Tree->TotalCount();
    after = hostPids();
    if (before == after) {
      ++steady;
      // Only a lower bound: a process that started and ended between the snapshots may add to the
      // page's count, but none that lived through both may be missing.
      EXPECT_GE(shown, before.size() + 2) << "a process that lived through the read is missing";
    }
  }
  if (!agrees()) {
    // Forty steady reads that never agree are a miscount, not a busy host.
    EXPECT_LT(steady, attempts) << "shown " << shown << " of " << before.size() + 2;
    // On a busy host only the pids in both snapshots are certain. With {10, 11, 12} before and
    // {10, 11, 13} after, two are certain, so at least 2 + 2 = 4 must be shown. The set is copied
    // because &= changes its left side.
    EXPECT_GE(shown, (QSet<QByteArray>(before) &= after).size() + 2);
  }
}

// Both pages to PNG at two sizes: boxes off, waiting for their sources and with data.
TEST_F(SystemToolsDashboard, PicturesOfBothPages) {
  // The other dashboard reads sources that SetUp does not register.
  standins::registerClasses({ServicesClass, StartupClass, DefragClass});
  make();
  standins::data().smartDrives = {standins::smartDrive(0, QStringLiteral("Samsung SSD 870"), 38, QStringLiteral("C")),
                                  standins::smartDrive(1, QStringLiteral("WDC WD20EZRZ"), 57, QStringLiteral("DE"), 2000)};
  // Sizes are in bytes: 256LL << 30 is 256 GiB. The LL is needed because the shift would overflow
  // a 32-bit int.
  standins::data().defragDrives = {{u'C', QStringLiteral("System"), 256LL << 30, 4, {}},
                                   {u'D', QStringLiteral("Daten"), 2000LL << 30, 3, QDateTime(QDate(2024, 5, 1), QTime(9, 30))}};
  standins::data().entries = {{QStringLiteral("OneDrive"), {}, {}, {}, 0}, {QStringLiteral("Steam"), {}, {}, {}, 0},
                              {QStringLiteral("Teams"), {}, {}, {}, 0}, {QStringLiteral("Spotify"), {}, {}, {}, 0}};
  for (int i = 1; i <= 5; ++i)
    standins::data().ips << QStringLiteral("192.168.1.%1").arg(i);
  const QString dir = QStringLiteral(TRV_TEST_OUTPUT_DIR) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  for (const QSize size : {QSize(1300, 850), QSize(1301, 924)}) {
    const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
    for (const char* state : {"waiting", "data", "off"}) {
      // New pages for each state, so that "waiting" really shows pages that have never loaded.
      TForm_MainNavi_DashBoard2 p2;
      TForm_MainNavi_DashBoard3 p3;
      p2.resize(size);
      p3.resize(size);
      if (QLatin1String(state) != QLatin1String("waiting")) {
        p2.QuibThreadTimer1Timer();
        p3.QuibThreadTimer1Timer();
      }
      if (QLatin1String(state) == QLatin1String("off")) {
        // One handler serves both switches and tells them apart by the sender passed in, so each
        // call names its switch.
        p2.ZarnelMouseImage3State_BootClick(p2.ZarnelMouseImage3State_Boot);
        p2.ZarnelMouseImage3State_BootClick(p2.ZarnelMouseImage3State_Defrag);
        p3.ZarnelMouseImage3State_HDDsClick();
      }
      // grab() renders the widget into a pixmap without showing it on a screen.
      EXPECT_TRUE(p2.grab().save(dir + QStringLiteral("/dashboard2_") + QLatin1String(state) + suffix + QStringLiteral(".png")));
      EXPECT_TRUE(p3.grab().save(dir + QStringLiteral("/dashboard3_") + QLatin1String(state) + suffix + QStringLiteral(".png")));
      if (QLatin1String(state) == QLatin1String("off")) {
        // Back on for the next page made.
        p2.ZarnelMouseImage3State_BootClick(p2.ZarnelMouseImage3State_Boot);
        p2.ZarnelMouseImage3State_BootClick(p2.ZarnelMouseImage3State_Defrag);
        p3.ZarnelMouseImage3State_HDDsClick();
      }
    }
  }
}

} // namespace
