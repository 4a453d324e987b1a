// The system information window offscreen on a test machine over a written host: the texts
// its pages derive, how the dashboard drives it, and pictures of every category.
#include "FixtureHost.h"
#include "foundation/ProjectMessages.h"
#include "foundation/nogui_skinSelector.h"
#include "platform/Machine.h"
#include "platform/Printers.h"
#include "platform/ServiceManager.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/QuibButton2.h"
#include "foundation/global.h"
#include "foundation/stripeskins.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "sysinfo/FormQX4_SI_Details.h"
#include "sysinfo/FormSI.h"
#include "foundation/AdvOfficeTabSet.h"
#include "foundation/AdvSmoothCircularProgress.h"
#include "foundation/DriveComboBoxEx.h"
#include "tests/testkit/OpenedDocuments.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"
#include "foundation/nogui_HTML_Report.h"
#include "platform/OsInfo.h"
#include "platform/ShellExecute.h"
#include "platform/WinPath.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTabBar>
#include "foundation/AdvSmoothCircularProgress.h"
#include "foundation/ProjectMessages.h"
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include "trv_appdata_dir.h"
#include "tests/testkit/PrintQt.h"

using namespace Qt::StringLiterals;

TEST(FormSITexts, MemoryVersionAndKeyTexts) {
  // Free and used shares come from one rounded figure, the one the ring shows, and add up to 100.
  const struct {
    quint64 avail, total;
    int used;
  } shares[] = {{897, 1000, 10}, {895, 1000, 11}, {0, 1000, 100}, {1000, 1000, 0}, {5, 0, 0}, {1234567, 8000000, 85}};
  for (const auto& c : shares) {
    EXPECT_EQ(TForm_SI::UsedPercent(c.avail, c.total), c.used) << c.avail << "/" << c.total;
    TAdvSmoothCircularProgress ring;
    ring.Maximum = qint64(c.total);
    ring.setPosition(qint64(c.total) - qint64(qMin(c.avail, c.total)));
    if (c.total > 0)
      EXPECT_EQ(ring.Percent(), TForm_SI::UsedPercent(c.avail, c.total)) << c.avail << "/" << c.total;
  }
  // The total is snapped first: a few MB the firmware keeps do not show.
  EXPECT_EQ(quib_apptools2::Snap_OffByOneToMultiple(8191, 256, 64), 8192u);
  EXPECT_EQ(quib_apptools2::Snap_OffByOneToMultiple(16385, 256, 64), 16384u);

  EXPECT_EQ(TForm_SI::MaskedProductKey(u"ABCDE-FGHIJ-KLMNO-PQRST-VWXYZ"_s), u"XXXXX-XXXXX-XXXXX-XXXXX-VWXYZ"_s);

  struct Win {
    QString product;
    bool win11;
    QString build;
    quint32 ubr;
    QString displayVersion;
    QString typ, version;
  };
  const Win cases[] = {
      {u"Windows 10 Pro"_s, false, u"19045"_s, 3803, u"22H2"_s, u"Windows 10 Pro"_s, u"22H2 (19045.3803)"_s},
      {u"Windows 10 Pro"_s, false, u"19045"_s, 0, QString(), u"Windows 10 Pro"_s, u"19045"_s},
      {u"Windows 10 Pro"_s, true, u"22631"_s, 2861, u"23H2"_s, u"Shown Name"_s, u"23H2 (22631.2861)"_s},
      {QString(), false, QString(), 0, QString(), u"Shown Name"_s, u"10240"_s},
  };
  for (const Win& c : cases) {
    QString typ, version;
    TForm_SI::Win10Labels(c.product, u"Shown Name"_s, c.win11, c.build, c.ubr, c.displayVersion, u"10240"_s, typ, version);
    EXPECT_EQ(typ, c.typ);
    EXPECT_EQ(version, c.version);
  }
}

namespace {

class SystemInfoWindow : public ::testing::Test {
protected:
  sysinfotest::FixtureHost host;
  std::unique_ptr<testkit::TestMachine> machine;

  void SetUp() override {
    host.buildDesktop();
    testkit::TestMachineOptions o;
    o.systemReg =
        u"[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\SoftwareProtectionPlatform] 1700000000\n"
        "\"BackupProductKeyDefault\"=\"AAAAA-BBBBB-CCCCC-DDDDD-EEEEE\"\n"_s;
    machine = std::make_unique<testkit::TestMachine>(o);
    quib_apptools2::Detect();
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    // The main window's icon stripe, which the tabs and page headers take their pictures from.
    if (!MainStripe) {
      MainStripe = new TStripeSkinner;
      ASSERT_TRUE(MainStripe->LoadFromStripeFile(QStringLiteral(TRV_APPDATA_DIR "/skins/default/stripe.png")));
    }
  }
  static QString shotDir() {
    const QString dir = qEnvironmentVariable("TRV_BUILD_DIR", QDir::tempPath()) + u"/screenshots"_s;
    QDir().mkpath(dir);
    return dir;
  }
  // No print scheduler on the host: the printers come from the machine's registry alone.
  static void noHostScheduler() {
    qputenv("CUPS_SERVER", QByteArray(QDir::tempPath().toUtf8() + "/no-such-scheduler.sock"));
  }
  static std::unique_ptr<TForm_SI> hidden() {
    auto w = std::make_unique<TForm_SI>();
    w->Dashboard_SetStartWork(false);
    return w;
  }
};

} // namespace

TEST_F(SystemInfoWindow, DashboardReadingDefersTheDiskTree) {
  auto w = hidden();
  w->Dashboard_ReadQuick();
  EXPECT_FALSE(w->FLAG_DONT_READ_CRITICAL_STUFF);
  EXPECT_FALSE(w->IDE_READ_DONE);
  EXPECT_EQ(w->VirtualDrawTree_IDE->Model()->RootNodeCount(), 0);
  EXPECT_EQ(w->Dashboard_Caption(u"Label_CPU_Name"_s), u"Intel(R) Core(TM) i5-10400 CPU @ 2.90GHz"_s);
  EXPECT_EQ(w->Dashboard_Caption(u"Label_DCPUTyp_Name"_s), w->findChild<QLabel*>(u"Label_DCPUTyp_Name"_s)->text());
  EXPECT_TRUE(QRegularExpression(u"^[0-9.,]+ (KB|MB|GB|TB)$"_s).match(w->Dashboard_Caption(u"Label_RAM_Phy_TOTAL"_s)).hasMatch())
      << w->Dashboard_Caption(u"Label_RAM_Phy_TOTAL"_s).toStdString();
  EXPECT_EQ(w->Dashboard_Caption(u"No_Such_Label"_s), QString());
  EXPECT_EQ(w->Dashboard_IPAddresses(), w->SI.Network_IP_Addresses);

  // Opening on the fonts page: the deferred reading fills the disk tree once.
  w->Dashboard_PreparePage(7);
  EXPECT_EQ(w->CurrentCategory, 7);
  EXPECT_TRUE(w->QuibButton_View->isVisibleTo(w.get()));
  EXPECT_FALSE(w->QuibButton_Report->isVisibleTo(w.get()));
  EXPECT_EQ(w->PageControl1->currentIndex(), 22);
  w->QuibThreadTimer_Read_CriticalStuff_OnlyTimer();
  EXPECT_TRUE(w->IDE_READ_DONE);
  const int disks = w->VirtualDrawTree_IDE->Model()->TotalCount();
  EXPECT_GT(disks, 0);
  w->VirtualDrawTree_IDE->Model()->Clear();
  w->QuibThreadTimer_Read_CriticalStuff_Only->setEnabled(true);
  w->QuibThreadTimer_Read_CriticalStuff_OnlyTimer();
  EXPECT_EQ(w->VirtualDrawTree_IDE->Model()->TotalCount(), 0);  // read before: not again

  w->Dashboard_PreparePage(1);
  EXPECT_EQ(w->CurrentCategory, 1);
  EXPECT_EQ(w->PageControl1->currentIndex(), 6);
  EXPECT_EQ(w->AdvOfficeTabSet1->count(), 7);
}

TEST_F(SystemInfoWindow, ProductKeyShownMaskedOnly) {
  auto w = hidden();
  w->Dashboard_ReadQuick();
  EXPECT_EQ(w->Value("Label_WIN_Key")->text(), u"XXXXX-XXXXX-XXXXX-XXXXX-EEEEE"_s);
  for (QLabel* l : w->findChildren<QLabel*>()) EXPECT_FALSE(l->text().contains(u"AAAAA"_s)) << l->objectName().toStdString();
}

TEST_F(SystemInfoWindow, NavigationColumnOfSkinnedPictureButtons) {
  auto w = hidden();
  w->resize(1024, 768);
  w->show();
  QApplication::processEvents();
  // The skin's background fills the column, which runs from the top down to the button bar.
  const auto* bottom = w->findChild<QWidget*>(u"Panel_Unten"_s);
  ASSERT_TRUE(bottom);
  EXPECT_EQ(w->Panel_Navi->geometry(), QRect(0, 0, TForm_SI::NaviWidth, bottom->y()));
  EXPECT_EQ(w->Image_Navi_Back->geometry(), w->Panel_Navi->rect());
  const QImage back = w->Image_Navi_Back->Picture();
  ASSERT_FALSE(back.isNull());
  ASSERT_EQ(back.width(), TForm_SI::NaviWidth);

  ASSERT_EQ(w->NaviButtons.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    TZarnelMouseImage3State* b = w->NaviButtons[size_t(i)];
    SCOPED_TRACE(i);
    EXPECT_EQ(b->parentWidget(), w->Panel_Navi);
    EXPECT_EQ(b->geometry(), QRect(0, TForm_SI::NaviTop + i * TForm_SI::NaviStep, TForm_SI::NaviWidth, TForm_SI::NaviStep));
    for (const QImage& picture : {b->Picture_Normal(), b->Picture_Highlight(), b->Picture_Pressed()})
      EXPECT_EQ(picture.size(), b->size());
    // Three different states, each over the part of the background that lies under the button.
    EXPECT_NE(b->Picture_Normal(), b->Picture_Highlight());
    EXPECT_NE(b->Picture_Normal(), b->Picture_Pressed());
    EXPECT_NE(b->Picture_Highlight(), b->Picture_Pressed());
    // The caption (drawn from 42 down) ends inside the button: descenders show, and the icon
    // and caption sit in the middle of the cell.
    QFont font(u"Tahoma"_s);
    font.setPixelSize(13);
    const int textBottom = 42 + QFontMetrics(font).height();
    EXPECT_LE(textBottom, b->height() - 2);
    EXPECT_LE(std::abs((b->height() - textBottom) - 5), 4);
    const QPoint plain(TForm_SI::NaviWidth - 3, 2);  // right of the caption, above it
    EXPECT_EQ(b->Picture_Normal().pixel(plain), back.pixel(plain + b->pos())) << b->y();
    // The category's icon at (8, 5), 32 px: not the background.
    EXPECT_NE(b->Picture_Normal().pixel(24, 21), back.pixel(QPoint(24, 21) + b->pos()));
  }

  // The chosen category is disabled and pressed; the others are normal and light up under the
  // mouse.
  const auto shows = [](TZarnelMouseImage3State* b, const QImage& picture) { return b->Picture() == picture; };
  for (int chosen = 1; chosen <= 7; ++chosen) {
    TZarnelMouseImage3State* target = w->NaviButtons[size_t(chosen - 1)];
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 20));
    QApplication::processEvents();
    EXPECT_EQ(w->CurrentCategory, chosen);
    EXPECT_EQ(w->PageControl1->currentIndex(), TForm_SI::CategoryPages()[size_t(chosen - 1)].front());
    for (int i = 0; i < 7; ++i) {
      TZarnelMouseImage3State* b = w->NaviButtons[size_t(i)];
      EXPECT_EQ(b->isEnabled(), i + 1 != chosen) << chosen << ' ' << i;
      EXPECT_TRUE(shows(b, i + 1 == chosen ? b->Picture_Pressed() : b->Picture_Normal())) << chosen << ' ' << i;
    }
  }
  TZarnelMouseImage3State* other = w->NaviButtons[0];
  TZarnelMouseImage3State* chosen = w->NaviButtons[6];
  for (auto* b : {other, chosen}) {
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(b, &enter);
  }
  EXPECT_TRUE(shows(other, other->Picture_Highlight()));
  EXPECT_TRUE(shows(chosen, chosen->Picture_Pressed()));
  for (auto* b : {other, chosen}) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
  }
  EXPECT_TRUE(shows(other, other->Picture_Normal()));
  EXPECT_TRUE(shows(chosen, chosen->Picture_Pressed()));

  // A reading locks the column and gives the chosen category its pressed picture back.
  w->ZarnelMouseImage3State1Click(2);
  bool lockedWhileReading = true;
  int steps = 0;
  QObject::connect(w->ProgressBar1, &QProgressBar::valueChanged, w.get(), [&](int value) {
    if (value == 0) return;  // the bar's reset before the steps
    ++steps;
    for (auto* b : w->NaviButtons) lockedWhileReading = lockedWhileReading && !b->isEnabled();
  });
  w->FLAG_DONT_READ_CRITICAL_STUFF = true;
  w->QuibButton_Refresh->Click();
  w->FLAG_DONT_READ_CRITICAL_STUFF = false;
  EXPECT_GT(steps, 0);
  EXPECT_TRUE(lockedWhileReading);
  for (int i = 0; i < 7; ++i) {
    TZarnelMouseImage3State* b = w->NaviButtons[size_t(i)];
    EXPECT_EQ(b->isEnabled(), i != 1);
    EXPECT_TRUE(shows(b, i == 1 ? b->Picture_Pressed() : b->Picture_Normal())) << i;
  }
}

TEST_F(SystemInfoWindow, CategoriesPutTheirPagesOnTheStrip) {
  auto w = hidden();
  for (int b = 1; b <= 7; ++b) {
    w->ZarnelMouseImage3State1Click(b);
    const auto& pages = TForm_SI::CategoryPages()[size_t(b - 1)];
    ASSERT_EQ(w->AdvOfficeTabSet1->count(), int(pages.size()));
    for (int t = 0; t < int(pages.size()); ++t) {
      EXPECT_EQ(w->AdvOfficeTabSet1->tabData(t).toInt(), pages[size_t(t)]);
      // The picture is the page's: image index = page index; the fonts page, alone on its
      // hidden strip, has none.
      EXPECT_EQ(w->AdvOfficeTabSet1->TabImageIndex(t), pages[size_t(t)]);
      EXPECT_EQ(w->PngImageList_Pages->image(pages[size_t(t)]).isNull(), pages[size_t(t)] == 22) << pages[size_t(t)];
      EXPECT_EQ(w->AdvOfficeTabSet1->tabText(t), w->PageControl1->tabText(pages[size_t(t)]));
    }
    EXPECT_EQ(w->PageControl1->currentIndex(), pages.front());
    for (int i = 0; i < 7; ++i) EXPECT_EQ(w->NaviButtons[size_t(i)]->isEnabled(), i + 1 != b);
    if (b == 2) {
      w->AdvOfficeTabSet1->setCurrentIndex(1);
      EXPECT_EQ(w->PageControl1->currentIndex(), 5);
    }
  }
  // Every page but the fonts has its header picture; the connectors page a combined one.
  ASSERT_EQ(w->PngImageList_Pages->count(), TForm_SI::PageCount);
  for (int page = 0; page < TForm_SI::PageCount; ++page) {
    const auto* picture = w->PageControl1->widget(page)->findChild<QLabel*>(
        u"Image_Header_"_s + w->PageControl1->widget(page)->objectName());
    ASSERT_TRUE(picture) << page;
    EXPECT_EQ(picture->pixmap().isNull(), page == 22) << page;
  }
  EXPECT_NE(w->PngImageList_Pages->image(11), MainStripe->GetOnePngImage(16, 135, false, 1.0f));

  // After a reading the strip is back with the category's tabs.
  w->ZarnelMouseImage3State1Click(1);
  w->show();
  w->FLAG_DONT_READ_CRITICAL_STUFF = true;
  w->QuibButton_Refresh->Click();
  EXPECT_TRUE(w->AdvOfficeTabSet1->isVisible());
  EXPECT_EQ(w->AdvOfficeTabSet1->count(), 7);
  w->AdvOfficeTabSet1->setCurrentIndex(5);
  EXPECT_EQ(w->PageControl1->currentIndex(), 10);
}

// In the room a 1024 screen leaves beside the navigation, the strip shows every page's whole
// name (the German ones are the longest); what does not fit scrolls into sight.
TEST_F(SystemInfoWindow, TabsShowWholeNamesAndScrollInTheRoomOfASmallScreen) {
  auto w = hidden();
  w->resize(1024 - 228, 720 - 39);
  w->show();
  TAdvOfficeTabSet* strip = w->AdvOfficeTabSet1;
  for (int b = 1; b <= 7; ++b) {
    w->ZarnelMouseImage3State1Click(b);
    QCoreApplication::processEvents();
    if (!strip->isVisible())
      continue;  // the fonts page has no strip
    for (int t = 0; t < strip->count(); ++t)
      EXPECT_EQ(strip->tabRect(t).width(), strip->tabSizeHint(t).width()) << qPrintable(strip->tabText(t));
    const int last = strip->count() - 1;
    strip->setCurrentIndex(last);
    QCoreApplication::processEvents();
    EXPECT_TRUE(strip->rect().intersects(strip->tabRect(last))) << qPrintable(strip->tabText(last));
  }
}

TEST_F(SystemInfoWindow, DetailBoxesListTheFeaturesAndModes) {
  auto w = hidden();
  w->Dashboard_ReadQuick();
  ASSERT_FALSE(w->SI.CPU_Features.isEmpty());
  ASSERT_EQ(w->SI.Monitor_AvailableResolutions.size(), 5);  // six host modes, one twice at the same rate
  // The counts in their design texts.
  EXPECT_EQ(w->Value("HTMLabel_CPUFeatures")->text(),
            u"Der Prozessor unterstützt <b>%1</b> Befehlssatzerweiterungen."_s.arg(w->SI.CPU_Features.size()));
  EXPECT_EQ(w->Value("Label_GFX_Modes")->text(), u"<b>5</b> Anzeigemodi verfügbar"_s);
  w->Refresh_Display();  // a second reading counts again, from the design text
  EXPECT_EQ(w->Value("Label_GFX_Modes")->text(), u"<b>5</b> Anzeigemodi verfügbar"_s);
  // Each button sits on its page next to its count.
  w->resize(1024, 768);
  w->show();
  for (auto [tab, button] : {std::pair{0, w->Button_CPU_Details}, std::pair{4, w->Button_DisplayDetails}}) {
    w->AdvOfficeTabSet1->setCurrentIndex(tab);
    QApplication::processEvents();
    EXPECT_FALSE(button->geometry().isEmpty());
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(w->PageControl1->currentWidget()->rect().contains(button->geometry()));
  }
  EXPECT_TRUE(w->grab().save(shotDir() + u"/si_1024_display.png"_s));

  struct Box {
    QString form, list, label;
    QStringList items;
    TQuibButton2* button;
  };
  const Box boxes[] = {
      {u"Form_QX4_SI_CPUDetails"_s, u"ListBox_CPU_Features"_s, ProjectMessages::MESSAGE_SI_CPUDETAILSLABEL_QX15,
       w->SI.CPU_Features, w->Button_CPU_Details},
      {u"Form_QX4_SI_Display"_s, u"ListBox_DisplayModes"_s, ProjectMessages::MESSAGE_SI_DISPLAYDETAILSLABEL_QX15,
       w->SI.Monitor_AvailableResolutions, w->Button_DisplayDetails},
  };
  for (const Box& b : boxes) {
    int shown = 0;
    TForm_SI::ShowDetailsBox = [&](TSIDetailsBox& box) {
      ++shown;
      EXPECT_EQ(box.objectName(), b.form);
      EXPECT_EQ(box.windowTitle(), QString(global::ProductCaption));
      EXPECT_EQ(box.HTMLabel1->HTMLText(), b.label);
      EXPECT_EQ(box.Button_Ok->Caption(), ProjectMessages::MESSAGE_OK);
      auto* list = box.findChild<QListWidget*>(b.list);
      ASSERT_TRUE(list);
      QStringList items;
      for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
      EXPECT_EQ(items, b.items);
      box.show();
      QApplication::processEvents();
      EXPECT_FALSE(box.Button_Ok->geometry().isEmpty());  // laid out where it can be clicked
      EXPECT_TRUE(box.rect().contains(box.Button_Ok->geometry()));
      EXPECT_TRUE(box.grab().save(shotDir() + u"/si_box_%1.png"_s.arg(b.form)));
      box.Button_Ok->Click();  // OK closes the box
      EXPECT_FALSE(box.isVisible());
      EXPECT_EQ(box.result(), QDialog::Accepted);
    };
    b.button->Click();
    EXPECT_EQ(shown, 1) << b.form.toStdString();
  }
  // The real showing never waits in a run without a desktop.
  TForm_SI::ShowDetailsBox = [](TSIDetailsBox& box) { box.ShowModal(); };
  MessageBoxes::clearLog();
  w->Button_DisplayDetails->Click();
  ASSERT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_EQ(MessageBoxes::log().front().text, ProjectMessages::MESSAGE_SI_DISPLAYDETAILSLABEL_QX15);
}

TEST_F(SystemInfoWindow, PicturesOfEveryCategory) {
  // A few of the host's fonts registered by their Z: paths, so the font page has previews; one
  // with CFF outlines where it is installed.
  const QString dejavu = u"/usr/share/fonts/truetype/dejavu/"_s;
  using Font = std::pair<QString, QString>;
  for (const auto& [value, file] : {Font{u"DejaVu Sans (TrueType)"_s, dejavu + u"DejaVuSans.ttf"_s},
                                    Font{u"DejaVu Sans Bold (TrueType)"_s, dejavu + u"DejaVuSans-Bold.ttf"_s},
                                    Font{u"DejaVu Sans Oblique (TrueType)"_s, dejavu + u"DejaVuSans-Oblique.ttf"_s},
                                    Font{u"DejaVu Sans Mono (TrueType)"_s, dejavu + u"DejaVuSansMono.ttf"_s},
                                    Font{u"NimbusSans-Bold (TrueType)"_s,
                                         u"/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf"_s}})
    if (QFile::exists(file))
      quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, TFontManager::FontsKey, value,
                                u"Z:"_s + QString(file).replace(u'/', u'\\'));
  auto w = hidden();
  w->Dashboard_Read();
  for (int width : {1024, 1280}) {
    w->resize(width, width * 3 / 4);
    for (int b = 1; b <= 7; ++b) {
      w->ZarnelMouseImage3State1Click(b);
      QApplication::processEvents();
      EXPECT_TRUE(w->grab().save(shotDir() + u"/si_%1_cat%2.png"_s.arg(width).arg(b)));
    }
  }
  w->ZarnelMouseImage3State1Click(1);
  w->Panel_Wait->show();
  w->PageControl1->hide();
  w->ProgressBar1->setRange(0, 16);
  w->ProgressBar1->setValue(5);
  w->Label_Progress->setText(u"Analysing CPU"_s);
  EXPECT_TRUE(w->grab().save(shotDir() + u"/si_wait.png"_s));
}

TEST_F(SystemInfoWindow, ReportTablesInOrderWithoutTheKey) {
  auto w = hidden();
  w->Dashboard_ReadQuick();
  // A driver name from the machine is text in the report, never markup.
  w->ListView_Treiber->addTopLevelItem(new QTreeWidgetItem({u"<b>evil&.sys"_s, u"Windows\\System32"_s}));
  const QString path = w->CreateReport();
  ASSERT_FALSE(path.isEmpty());
  const QString html = QString::fromUtf8(machine->readFile(path));
  QStringList titles;
  for (int page : {6, 7, 8, 0, 9, 2, 3}) titles << w->PageControl1->tabText(page);
  qsizetype at = 0;
  for (const QString& t : titles) {
    const qsizetype found = html.indexOf(u">"_s + t + u"</th>"_s, at);
    EXPECT_GE(found, 0) << t.toStdString();
    at = std::max(at, found);
  }
  EXPECT_FALSE(html.contains(u"EEEEE"_s));
  EXPECT_FALSE(html.contains(u"<b>evil"_s));
  EXPECT_TRUE(html.contains(u"&lt;b&gt;evil&amp;.sys"_s));
  EXPECT_TRUE(html.contains(w->Value("Label_CPU_Name")->text()));

  // A second report replaces the first.
  w->ListView_Treiber->clear();
  EXPECT_EQ(w->CreateReport(), path);
  EXPECT_FALSE(QString::fromUtf8(machine->readFile(path)).contains(u"evil"_s));
}

TEST_F(SystemInfoWindow, AccountsOnceAndTheirFlags) {
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, u"SAM\\SAM\\Domains\\Account\\Users\\Names\\kiosk"_s, u"Flags"_s,
                           0x1 | 0x20 | 0x40 | 0x200 | 0x800000);
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, u"SAM\\SAM\\Domains\\Account\\Users\\Names\\kiosk"_s, u"UserId"_s, 1005);
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, u"SAM\\SAM\\Domains\\Account\\Users\\Names\\kiosk"_s, u"FullName"_s,
                            u"Kiosk <Lobby>"_s);
  auto w = hidden();
  w->Refresh_Users();
  const int first = w->ComboBox_User->count();
  w->Refresh_Users();  // a second reading lists each account once
  ASSERT_EQ(w->ComboBox_User->count(), first);
  QStringList names;
  for (int i = 0; i < first; ++i) names << w->ComboBox_User->itemText(i);
  EXPECT_EQ(names.count(u"tester"_s), 1);
  const int kiosk = names.indexOf(u"kiosk"_s);
  ASSERT_GE(kiosk, 0);
  w->ComboBox_User->setCurrentIndex(kiosk);
  EXPECT_EQ(w->Value("Label_Users_FullName")->text(), u"Kiosk <Lobby>"_s);
  EXPECT_EQ(w->Value("Label_Users_Comment")->text(), ProjectMessages::MESSAGE_SI_USERS_EMPTY);
  EXPECT_EQ(w->Value("Label_Users_SID")->text(), u"S-1-5-21-1111111111-2222222222-3333333333-1005"_s);
  auto ticked = [&](const char* n) { return w->findChild<QCheckBox*>(QLatin1String(n))->isChecked(); };
  EXPECT_TRUE(ticked("CheckBox_Users_Flags_Script"));
  EXPECT_FALSE(ticked("CheckBox_Users_Flags_Disabled"));
  EXPECT_FALSE(ticked("CheckBox_Users_Flags_PassReq"));  // 0x20: no password needed
  EXPECT_TRUE(ticked("CheckBox_Users_Flags_PassCanChange"));
  EXPECT_TRUE(ticked("CheckBox_Users_Flags_PassExpired"));
  w->ComboBox_User->setCurrentIndex(names.indexOf(u"Administrator"_s));
  EXPECT_TRUE(ticked("CheckBox_Users_Flags_Disabled"));
  EXPECT_TRUE(ticked("CheckBox_Users_Flags_PassReq"));
  EXPECT_EQ(w->Value("Label_Users_Priv")->text(), ProjectMessages::MESSAGE_PRIV_ADMIN);
}

// A machine without a printer says so in the printer list; no column of blank cells stands below.
TEST_F(SystemInfoWindow, NoPrinterSaysSoInsteadOfBlankCells) {
  noHostScheduler();
  auto w = hidden();
  w->Refresh_Printers();
  ASSERT_EQ(w->ComboBox_Printer->count(), 0);
  EXPECT_EQ(w->ComboBox_Printer->placeholderText(), ProjectMessages::MESSAGE_SI_PRINTERS_NONE);
  EXPECT_FALSE(w->ComboBox_Printer->isEnabled());
  for (const char* cell : {"Label_Printer_Status_Status", "Label_Printer_Port", "Label_DPrinter_Port", "Label_Printer_Paper_Quality"})
    EXPECT_TRUE(w->findChild<QLabel*>(QLatin1String(cell))->isHidden()) << cell;
}

TEST_F(SystemInfoWindow, PrintersMarkTheDefaultAlsoWhenFirst) {
  const QString root = u"System\\CurrentControlSet\\Control\\Print\\Printers\\"_s;
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, root + u"Alpha"_s, u"Port"_s, u"LPT1:"_s);
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, root + u"Alpha"_s, u"Status"_s, 0x1 | 0x10);
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, root + u"Alpha"_s, u"Attributes"_s, 0x8);
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, root + u"Beta"_s, u"Port"_s, u"FILE:"_s);
  quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows"_s, u"Device"_s,
                            u"alpha,winspool,LPT1:"_s);
  noHostScheduler();
  auto w = hidden();
  w->Refresh_Printers();
  ASSERT_EQ(w->ComboBox_Printer->count(), 2);
  EXPECT_EQ(w->ComboBox_Printer->itemText(0), u"Alpha "_s + ProjectMessages::MESSAGE_SI_PRINTERS_DEFAULT);
  EXPECT_EQ(w->ComboBox_Printer->itemText(1), u"Beta"_s);
  EXPECT_EQ(w->Value("Label_Printer_Port")->text(), u"LPT1:"_s);
  EXPECT_FALSE(w->Value("Label_Printer_Port")->isHidden());
  EXPECT_TRUE(w->ComboBox_Printer->isEnabled());
  EXPECT_EQ(w->Value("Label_Printer_ShareName")->text(), u"Alpha"_s);
  EXPECT_EQ(w->Value("Label_Printer_Status_Status")->text(),
            ProjectMessages::MESSAGE_SI_PRINTERS_STATUS_OFF + u" out of paper, paused, "_s);
  EXPECT_EQ(w->Value("Label_Printer_Paper_Size")->text(), QString());  // no device mode: left empty
  w->ComboBox_Printer->setCurrentIndex(1);
  EXPECT_EQ(w->Value("Label_Printer_ShareName")->text(), ProjectMessages::MESSAGE_SI_PRINTERS_NOTSHARED);
  EXPECT_EQ(w->Value("Label_Printer_Available")->text(), ProjectMessages::MESSAGE_SI_PRINTERS_AVAIL_ALWAYS);
}

// The printer page lists the printers whatever state the spooler is in, and starts no service:
// a start would be counted by the runner, and the state every window shows stays stopped.
TEST_F(SystemInfoWindow, PrinterPageStartsNoSpooler) {
  const QString root = u"System\\CurrentControlSet\\Control\\Print\\Printers\\"_s;
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, root + u"Alpha"_s, u"Port"_s, u"LPT1:"_s);
  noHostScheduler();
  const struct {
    const char* name;
    bool serviceKey, program;
  } cases[] = {{"stopped, could start", true, true}, {"program missing", true, false}, {"no service", false, false}};
  int starts = 0;
  platform::ServiceRunner counting;
  counting.start = [&](const platform::ServiceConfig&) -> win::DWORD {
    ++starts;
    return 0;
  };
  platform::ServiceManager::addRunner(u"printer page test"_s,
                                      [](const platform::ServiceConfig& c) { return c.name.compare(u"Spooler"_s, Qt::CaseInsensitive) == 0; },
                                      counting);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ServiceConfig spooler;
    spooler.name = u"Spooler"_s;
    spooler.imagePath = u"%SystemRoot%\\System32\\spoolsv.exe"_s;
    if (c.serviceKey && !platform::ServiceManager::exists(spooler.name)) ASSERT_EQ(platform::ServiceManager::create(spooler), 0u);
    if (!c.serviceKey && platform::ServiceManager::exists(spooler.name)) ASSERT_EQ(platform::ServiceManager::remove(spooler.name), 0u);
    if (c.program)
      machine->writeFile(u"C:\\Windows\\System32\\spoolsv.exe"_s, "MZ");
    else
      QFile::remove(machine->hostPath(u"C:\\Windows\\System32\\spoolsv.exe"_s));
    auto w = hidden();
    w->ComboBox_Printer->addItem(u"from an earlier reading"_s);
    w->Refresh_Printers();
    ASSERT_EQ(w->ComboBox_Printer->count(), 1);
    EXPECT_EQ(w->ComboBox_Printer->itemText(0), u"Alpha"_s);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(platform::ServiceManager::runState(u"Spooler"_s), win::SERVICE_STOPPED);
  }
  platform::ServiceManager::removeRunner(u"printer page test"_s);
}

TEST_F(SystemInfoWindow, DriveWithoutMediumAndPower) {
  // A letter whose target is gone: a drive without medium.
  ASSERT_TRUE(QFile::link(u"/nonexistent-medium"_s, machine->prefix() + u"/dosdevices/r:"_s));
  auto w = hidden();
  w->Dashboard_Read();
  w->DriveComboBoxEx1->Refresh();
  ASSERT_TRUE(w->DriveComboBoxEx1->SetDrive(u'R'));
  w->DriveComboBoxEx1Change();
  for (const char* n : {"Label_DriveSerial1", "Label_DriveCapacity1", "Label_DrivePercent1", "Label_DriveTC1"})
    EXPECT_EQ(w->Value(n)->text(), ProjectMessages::MESSAGE_NOMEDIA) << n;
  EXPECT_EQ(w->AdvSmoothCircularProgress_Drive->Percent(), 100);
  ASSERT_TRUE(w->DriveComboBoxEx1->SetDrive(u'C'));
  // Used is capacity less every free block, as df counts it, not less the space free to this
  // user: ext4 keeps blocks back for the administrator. Read before and after, as other
  // programs write to the same file system meanwhile.
  const auto usedByDf = [this] {
    struct statvfs v {};
    EXPECT_EQ(::statvfs((machine->prefix() + u"/drive_c"_s).toLocal8Bit().constData(), &v), 0);
    return TForm_SI::DriveSizeText(qint64(v.f_blocks - v.f_bfree) * qint64(v.f_frsize));
  };
  const QString usedBefore = usedByDf();
  w->DriveComboBoxEx1Change();
  const QString usedAfter = usedByDf();
  EXPECT_NE(w->Value("Label_DriveCapacity1")->text(), ProjectMessages::MESSAGE_NOMEDIA);
  EXPECT_TRUE(w->Value("Label_DriveCapacity1")->text().endsWith(u" Bytes)"_s));
  const QString used = w->Value("Label_DriveBytesUsed1")->text();
  EXPECT_TRUE(used.section(u" ("_s, 0, 0) == usedBefore.section(u" ("_s, 0, 0) ||
              used.section(u" ("_s, 0, 0) == usedAfter.section(u" ("_s, 0, 0))
      << used.toStdString() << " / " << usedBefore.toStdString();

  // The report lists the drive with its medium and leaves the other out.
  QString withMedium, without;
  for (int i = 0; i < w->DriveComboBoxEx1->count(); ++i) {
    if (w->DriveComboBoxEx1->itemText(i).startsWith(u"C:"_s)) withMedium = w->DriveComboBoxEx1->itemText(i);
    if (w->DriveComboBoxEx1->itemText(i).startsWith(u"R:"_s)) without = w->DriveComboBoxEx1->itemText(i);
  }
  ASSERT_FALSE(without.isEmpty());
  const QString html = QString::fromUtf8(machine->readFile(w->CreateReport()));
  EXPECT_TRUE(html.contains(u">"_s + withMedium.toHtmlEscaped() + u"</td>"_s)) << withMedium.toStdString();
  EXPECT_FALSE(html.contains(u">"_s + without.toHtmlEscaped() + u"</td>"_s));

  // Power, with and without a battery.
  win::SYSTEM_POWER_CAPABILITIES caps{};
  caps.PowerButtonPresent = 1;
  caps.SystemS3 = 1;
  caps.ProcessorThrottle = 1;
  caps.ProcessorMinThrottle = 30;
  caps.ProcessorMaxThrottle = 100;
  win::SYSTEM_BATTERY_STATE none{};
  none.AcOnLine = 1;
  w->ShowEnergy(caps, none);
  EXPECT_EQ(w->Value("Label_Energy1_Caps_Throttle")->text(), ProjectMessages::MESSAGE_YES + u" (Min=30% Max=100%)"_s);
  EXPECT_EQ(w->Value("Label_Energy1_Caps_S4")->text(), ProjectMessages::MESSAGE_NO);
  EXPECT_EQ(w->Value("Label_Energy2_Status")->text(), ProjectMessages::MESSAGE_SI_NO_BATTERY);
  EXPECT_EQ(w->Value("Label_Energy2_Time")->text(), ProjectMessages::MESSAGE_SI_NO_BATTERY);
  w->resize(1024, 768);
  w->ZarnelMouseImage3State1Click(6);
  w->AdvOfficeTabSet1->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(shotDir() + u"/si_1024_power_nobattery.png"_s));

  win::SYSTEM_BATTERY_STATE battery{};
  battery.BatteryPresent = 1;
  battery.MaxCapacity = 12345;
  battery.RemainingCapacity = 8200;
  battery.EstimatedTime = 0xFFFFFFFF;
  battery.DefaultAlert2 = 500;
  w->ShowEnergy(caps, battery);
  EXPECT_EQ(w->Value("Label_Energy2_Status")->text(), ProjectMessages::MESSAGE_SI_BATTERY_DISCHARGING);
  EXPECT_EQ(w->Value("Label_Energy2_RemainingCapacity")->text(), u"8,200 mWh"_s);
  EXPECT_EQ(w->Value("Label_Energy2_Time")->text(), ProjectMessages::MESSAGE_UNKNOWN);
  EXPECT_EQ(w->Value("Label_Energy2_Warning1")->text(), ProjectMessages::MESSAGE_UNKNOWN);
  EXPECT_EQ(w->Value("Label_Energy2_Warning2")->text(), u"500 mWh"_s);
  QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(shotDir() + u"/si_1024_power_battery.png"_s));
}

TEST(FormSIRoutes, RoutesNameTheirAdapterOrTheLoopback) {
  const QList<QStringList> configs = {
      {u"Index"_s, u"Description"_s, u"IPAddress"_s, u"InterfaceIndex"_s},
      {u"2"_s, u"Intel Ethernet"_s, u"192.168.0.10|fe80::1"_s, u"2"_s},
      {u"3"_s, u"Tunnel"_s, u"NULL"_s, u"3"_s},
      {u"4"_s, u"NULL"_s, u"10.0.0.1"_s, u"4"_s},  // no description: not an adapter
  };
  const QList<QStringList> routes = {
      {u"Destination"_s, u"Mask"_s, u"NextHop"_s, u"InterfaceIndex"_s, u"Metric1"_s},
      {u"0.0.0.0"_s, u"0.0.0.0"_s, u"192.168.0.1"_s, u"2"_s, u"100"_s},
      {u"192.168.0.0"_s, u"255.255.255.0"_s, u"0.0.0.0"_s, u"2"_s, u"100"_s},
      {u"10.8.0.0"_s, u"255.255.0.0"_s, u"0.0.0.0"_s, u"3"_s, u"5"_s},
      {u"10.9.0.0"_s, u"255.255.0.0"_s, u"0.0.0.0"_s, u"4"_s, u"0"_s},
      {u"10.10.0.0"_s, u"255.255.0.0"_s, u"0.0.0.0"_s, u"77"_s, u"0"_s},
  };
  const QList<QStringList> expected = {
      {u"0.0.0.0"_s, u"0.0.0.0"_s, u"192.168.0.1"_s, u"100"_s, u"192.168.0.10 - Intel Ethernet"_s},
      {u"192.168.0.0"_s, u"255.255.255.0"_s, u"192.168.0.10"_s, u"100"_s, u"192.168.0.10 - Intel Ethernet"_s},
      {u"10.8.0.0"_s, u"255.255.0.0"_s, QString(), u"5"_s, u"Tunnel"_s},
      {u"10.9.0.0"_s, u"255.255.0.0"_s, u"127.0.0.1"_s, u"0"_s, u"127.0.0.1 - Loopback Interface"_s},
      {u"10.10.0.0"_s, u"255.255.0.0"_s, u"127.0.0.1"_s, u"0"_s, u"127.0.0.1 - Loopback Interface"_s},
  };
  EXPECT_EQ(TForm_SI::RouteRows(configs, routes), expected);
  EXPECT_TRUE(TForm_SI::RouteRows(configs, {{u"Destination"_s, u"Mask"_s}}).isEmpty());
}

// Each caption stands level with its value, also in rows a neighbour makes taller (the memory
// page's rings, the processor's details button).
TEST_F(SystemInfoWindow, CaptionsStandLevelWithTheirValues) {
  auto w = hidden();
  w->Dashboard_ReadQuick();
  w->resize(1024, 768);
  w->show();
  const struct {
    int tab;
    const char *caption, *value;
  } rows[] = {{1, "Label_DRAM_Phy_TOTAL", "Label_RAM_Phy_TOTAL"}, {1, "Label_DRAM_Phy_FREE", "Label_RAM_Phy_FREE"},
              {1, "Label_DRAM_PageFile_USED", "Label_RAM_PageFile_USED"}, {0, "Label_DCPUTyp_Name", "Label_CPU_Name"},
              {0, "Label_DCPU_Count", "Label_CPU_Count"}};
  const auto top = [&](const char* name) {
    const auto* l = w->findChild<QLabel*>(QLatin1String(name));
    return l ? l->mapTo(w.get(), QPoint(0, 0)).y() : -1000;
  };
  for (const auto& r : rows) {
    w->AdvOfficeTabSet1->setCurrentIndex(r.tab);
    QApplication::processEvents();
    EXPECT_EQ(top(r.caption), top(r.value)) << r.caption;
  }
  w->AdvOfficeTabSet1->setCurrentIndex(0);
  QApplication::processEvents();
  const auto* features = w->findChild<QLabel*>(u"HTMLabel_CPUFeatures"_s);
  const auto* caption = w->findChild<QLabel*>(u"Label_DCPU_Features"_s);
  ASSERT_TRUE(features && caption);
  const int middle = features->mapTo(w.get(), features->rect().center()).y();
  EXPECT_NEAR(caption->mapTo(w.get(), caption->rect().center()).y(), middle, 2);
}

// A host that lists no processor cache (a virtual machine's) shows it as unknown, not as a
// cache of 0 KB.
TEST_F(SystemInfoWindow, CacheLineIsUnknownWhenTheHostListsNone) {
  host.remove(u"/sys/devices/system/cpu/cpu0/cache"_s);
  auto w = hidden();
  w->Refresh_CPU();
  EXPECT_EQ(w->Value("Label_CPU_Cache")->text(), ProjectMessages::MESSAGE_UNKNOWN);
  // Plain punctuation between the counts: "1 processor, 8 physical cores, 8 logical cores".
  const QString count = w->Value("Label_CPU_Count")->text();
  EXPECT_EQ(count.count(u", "_s), 2) << count.toStdString();
  EXPECT_FALSE(count.contains(u" ;"_s) || count.contains(u" ,"_s)) << count.toStdString();
}

// A virtual machine's host without a firmware table or cache folders: the maker and the cache
// come from /proc/cpuinfo, and memory modules and their clock nobody lists read as unknown.
TEST_F(SystemInfoWindow, VirtualHostShowsCpuinfoAndUnknownModules) {
  host.buildVirtualMachine();
  host.remove(u"/sys/firmware/dmi"_s);
  host.remove(u"/sys/devices/system/cpu/cpu0/cache"_s);
  auto w = hidden();
  w->Refresh_CPU();
  EXPECT_EQ(w->Value("Label_CPU_Vendor")->text(), u"AuthenticAMD"_s);
  EXPECT_EQ(w->Value("Label_CPU_Cache")->text(), u"512 KB"_s);
  w->Refresh_OS();
  EXPECT_EQ(w->Value("Label_RAM_Anzahl")->text(), ProjectMessages::MESSAGE_UNKNOWN);
  EXPECT_EQ(w->Value("Label_RAM_Speed")->text(), ProjectMessages::MESSAGE_UNKNOWN);
  // Without a firmware table nobody names the board, its firmware or the socket: no blank cell.
  w->Refresh_Mainboard();
  for (const char* cell : {"Label_Mainboard_Hersteller", "Label_Mainboard_Modell", "Label_Mainboard_SN", "Label_BIOS_Hersteller",
                           "Label_BIOS_Version", "Label_BIOS_Date", "Label_CPU_Socket", "Label_CPU_Voltage"})
    EXPECT_EQ(w->Value(cell)->text(), ProjectMessages::MESSAGE_UNKNOWN) << cell;
  // No graphics card listed and no monitor data: the display page's cells are unknown, and no
  // empty card list stands above them.
  host.remove(u"/sys/bus/pci/devices/0000:01:00.0"_s);
  host.remove(u"/sys/class/drm"_s);
  w->Refresh_Display();
  for (const char* cell : {"Label_GFX_Name", "Label_GFX_RAM", "Label_GFX_Chipset", "Label_GFX_DriverVersion",
                           "Label_GFX_RefreshRates", "Label_GFX_Physical"})
    EXPECT_EQ(w->Value(cell)->text(), ProjectMessages::MESSAGE_UNKNOWN) << cell;
  EXPECT_TRUE(w->ComboBox_VideoCard->isHidden());
}

// The report goes where the machine's environment names the temporary folder. A prefix made by
// Debian's wine keeps it at C:\users\<user>\Temp and never makes AppData\Local\Temp, where the
// report used to go and was lost: it is written there and handed to the desktop to open.
TEST(SystemInfoReport, WrittenAndOpenedOnAWinePrefix) {
  TRV_REQUIRE_WINE();
  sysinfotest::FixtureHost host;
  host.buildDesktop();
  testkit::RealPrefix prefix;
  QByteArray echoed;
  ASSERT_EQ(prefix.wine({u"cmd"_s, u"/c"_s, u"echo"_s, u"%TEMP%"_s}, &echoed), 0);
  prefix.waitServerEnd();
  const QString wineTemp = QString::fromLocal8Bit(echoed).trimmed();
  ASSERT_TRUE(wineTemp.endsWith(u"\\Temp"_s, Qt::CaseInsensitive)) << wineTemp.toStdString();

  auto machine = prefix.open();
  quib_apptools2::Detect();
  ASSERT_TRUE(machine->installShippedFiles());
  nogui_skinSelector::Skin_ResolveFolder();
  if (!MainStripe) {
    MainStripe = new TStripeSkinner;
    ASSERT_TRUE(MainStripe->LoadFromStripeFile(QStringLiteral(TRV_APPDATA_DIR "/skins/default/stripe.png")));
  }
  EXPECT_EQ(quib_apptools2::UserTempFolder.toUpper(), wineTemp.toUpper());
  testkit::OpenedDocuments desktop;
  MessageBoxes::clearLog();
  {
    auto w = std::make_unique<TForm_SI>();
    w->Dashboard_SetStartWork(false);
    w->Dashboard_ReadQuick();
    w->AdvToolBarButton_ReportClick();
  }
  const QString report = platform::WinPath::toHost(quib_apptools2::UserTempFolder + u"\\report.html"_s);
  QFile f(report);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << report.toStdString();
  EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(ProjectMessages::MESSAGE_REPORTS_TITLE_SYSTEMINFO));
  EXPECT_EQ(desktop.only(), QFileInfo(report).canonicalFilePath());
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
}

// The spooler's state the layer reads, which every window shows, is the one Wine's own service
// manager reports, before the printer page is read and after it.
TEST(SystemInfoPrinters, SpoolerStateIsWhatWineReports) {
  TRV_REQUIRE_WINE();
  sysinfotest::FixtureHost host;
  host.buildDesktop();
  qputenv("CUPS_SERVER", QByteArray(QDir::tempPath().toUtf8() + "/no-such-scheduler.sock"));
  testkit::RealPrefix prefix;
  const auto wineState = [&] {
    QByteArray out;
    EXPECT_EQ(prefix.wine({u"sc"_s, u"query"_s, u"Spooler"_s}, &out), 0);
    prefix.waitServerEnd();
    const QRegularExpressionMatch m = QRegularExpression(u"STATE\\s*:\\s*(\\d+)"_s).match(QString::fromLocal8Bit(out));
    EXPECT_TRUE(m.hasMatch()) << out.toStdString();
    return win::DWORD(m.captured(1).toUInt());
  };
  const win::DWORD wineBefore = wineState();
  win::DWORD layerBefore = 0, layerAfter = 0;
  {
    auto machine = prefix.open();
    ASSERT_FALSE(machine->isReadOnly()) << machine->readOnlyReason().toStdString();
    quib_apptools2::Detect();
    ASSERT_TRUE(machine->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    if (!MainStripe) {
      MainStripe = new TStripeSkinner;
      ASSERT_TRUE(MainStripe->LoadFromStripeFile(QStringLiteral(TRV_APPDATA_DIR "/skins/default/stripe.png")));
    }
    layerBefore = platform::ServiceManager::runState(u"Spooler"_s);
    auto w = std::make_unique<TForm_SI>();
    w->Dashboard_SetStartWork(false);
    w->Refresh_Printers();
    layerAfter = platform::ServiceManager::runState(u"Spooler"_s);
  }
  const win::DWORD wineAfter = wineState();
  EXPECT_EQ(layerBefore, wineBefore);
  EXPECT_EQ(layerAfter, wineAfter);
  EXPECT_EQ(wineAfter, wineBefore);
}

// A report that cannot be written says why on screen instead of leaving the user with nothing.
TEST_F(SystemInfoWindow, ReportThatCannotBeWrittenSaysWhy) {
  quib_REG::Reg_WriteExpandString(win::HKEY_CURRENT_USER, u"Environment"_s, u"TEMP"_s, u"%USERPROFILE%\\Blocked\\Temp"_s);
  machine->writeFile(platform::OsInfo::profileFolder() + u"\\Blocked"_s, "a file, not a folder");
  quib_apptools2::Detect();
  QList<QUrl> opened;
  platform::Shell::setOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  MessageBoxes::clearLog();
  auto w = hidden();
  w->AdvToolBarButton_ReportClick();
  platform::Shell::setOpener(nullptr);
  EXPECT_TRUE(opened.isEmpty());
  const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
  ASSERT_EQ(shown.size(), 1);
  const QString lead = ProjectMessages::MESSAGEHTML_REPORT_NOT_CREATED.section(u"%1"_s, 0, 0);
  EXPECT_TRUE(shown[0].text.startsWith(lead)) << shown[0].text.toStdString();
  EXPECT_TRUE(shown[0].text.contains(THTMLReport::Escape(quib_apptools2::UserTempFolder)));
  EXPECT_TRUE(w->QuibButton_Report->isEnabled());
}
