// The test-only layout report: what a text needs against the room its control gives it, and the
// test switch that pushes a bottom-bar button out of its bar.
#include "foundation/LayoutReport.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibUnicodeSTButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QJsonObject entryNamed(const QJsonArray& entries, const QString& name, const QString& kind = {}) {
  for (const auto& v : entries) {
    const QJsonObject o = v.toObject();
    if (o[QStringLiteral("name")].toString() == name && (kind.isEmpty() || o[QStringLiteral("kind")].toString() == kind))
      return o;
  }
  return {};
}

bool fits(const QJsonObject& o) {
  return o[QStringLiteral("needW")].toInt() <= o[QStringLiteral("haveW")].toInt();
}

bool insideParent(const QJsonArray& entries, const QJsonObject& o) {
  const QJsonObject p = entries.at(o[QStringLiteral("parent")].toInt()).toObject();
  const QRect r(o[QStringLiteral("x")].toInt(), o[QStringLiteral("y")].toInt(), o[QStringLiteral("w")].toInt(),
                o[QStringLiteral("h")].toInt());
  const QRect pr(p[QStringLiteral("x")].toInt(), p[QStringLiteral("y")].toInt(), p[QStringLiteral("w")].toInt(),
                 p[QStringLiteral("h")].toInt());
  return pr.contains(r);
}

} // namespace

TEST(LayoutReport, TellsTextsThatDoNotFitTheirControls) {
  QWidget window;
  window.resize(400, 200);
  auto* fitting = new QLabel(QStringLiteral("Size"), &window);
  fitting->setObjectName(QStringLiteral("Label_Fits"));
  fitting->setGeometry(10, 10, 200, 20);
  auto* cut = new QLabel(QStringLiteral("Stream is located in file"), &window);
  cut->setObjectName(QStringLiteral("Label_Cut"));
  cut->setGeometry(10, 40, 30, 20);
  auto* tile = new TQuibUnicodeSTButton(&window);
  tile->setObjectName(QStringLiteral("Tile"));
  tile->setAlignment(TQuibUnicodeSTButton::taCenter);
  tile->AutoWidth = false;
  tile->Caption = QStringLiteral("Broken shortcuts");
  tile->setGeometry(10, 70, 40, 20);
  auto* tabs = new QTabBar(&window);
  tabs->setObjectName(QStringLiteral("Tabs"));
  tabs->addTab(QStringLiteral("General"));
  tabs->move(10, 100);
  window.show();
  QCoreApplication::processEvents();

  const QJsonArray entries = LayoutReport::WindowEntries(&window);
  EXPECT_TRUE(fits(entryNamed(entries, QStringLiteral("Label_Fits"))));
  EXPECT_FALSE(fits(entryNamed(entries, QStringLiteral("Label_Cut"))));
  const QJsonObject t = entryNamed(entries, QStringLiteral("Tile"));
  EXPECT_EQ(t[QStringLiteral("text")].toString(), QStringLiteral("Broken shortcuts"));
  EXPECT_FALSE(fits(t));  // cut on both sides
  const QJsonObject tab = entryNamed(entries, QStringLiteral("Tabs"), QStringLiteral("tab"));
  EXPECT_EQ(tab[QStringLiteral("text")].toString(), QStringLiteral("General"));
  EXPECT_TRUE(fits(tab));
  EXPECT_TRUE(insideParent(entries, tab));
}

// A strip too narrow for its tabs scrolls by its arrows: a tab out of sight is reached by them
// (read as scrolled, not as outside its strip), and the arrows show a picture, not an empty face.
TEST(LayoutReport, TabsOfAScrollingStripAreScrolledAndItsArrowsArePictures) {
  QWidget window;
  window.resize(400, 100);
  auto* tabs = new QTabBar(&window);
  tabs->setObjectName(QStringLiteral("Tabs"));
  tabs->setUsesScrollButtons(true);
  tabs->setElideMode(Qt::ElideNone);
  for (const char* caption : {"Processor", "Memory", "Mainboard", "Connectors", "Printers", "Network"})
    tabs->addTab(QString::fromLatin1(caption));
  tabs->setGeometry(10, 10, 200, tabs->sizeHint().height());
  window.show();
  QCoreApplication::processEvents();

  const QJsonArray entries = LayoutReport::WindowEntries(&window);
  int outOfSight = 0, arrows = 0;
  for (const auto& v : entries) {
    const QJsonObject o = v.toObject();
    if (o[QStringLiteral("kind")].toString() == QStringLiteral("tab")) {
      EXPECT_TRUE(fits(o)) << o[QStringLiteral("text")].toString().toStdString();
      if (!insideParent(entries, o)) {
        ++outOfSight;
        EXPECT_TRUE(o[QStringLiteral("scrolled")].toBool()) << o[QStringLiteral("text")].toString().toStdString();
      }
    } else if (o[QStringLiteral("class")].toString() == QStringLiteral("QToolButton")) {
      ++arrows;
      EXPECT_TRUE(o[QStringLiteral("icon")].toBool());
    }
  }
  EXPECT_GT(outOfSight, 0);
  EXPECT_EQ(arrows, 2);
}

// A tool button's caption needs the room its arrangement gives it: under the icon only its own
// width, beside the icon the icon's too, and with the icon alone no text is drawn at all.
TEST(LayoutReport, MeasuresAToolButtonsCaptionWhereItsIconLeavesIt) {
  const QString caption = QStringLiteral("Zusammenfügen");
  QWidget window;
  window.resize(600, 400);
  const int text = QFontMetrics(window.font()).horizontalAdvance(caption);
  const struct {
    const char* name;
    Qt::ToolButtonStyle arrangement;
    bool withIcon;
    int width;
    bool fits;
    bool textShown;
  } cases[] = {
      {"under, room for the text", Qt::ToolButtonTextUnderIcon, true, text + 12, true, true},
      {"under, narrower than the text", Qt::ToolButtonTextUnderIcon, true, text - 12, false, true},
      {"beside, room for the text alone", Qt::ToolButtonTextBesideIcon, true, text + 12, false, true},
      {"beside, room for icon and text", Qt::ToolButtonTextBesideIcon, true, text + 32 + 24, true, true},
      {"text only", Qt::ToolButtonTextOnly, true, text + 12, true, true},
      {"icon only", Qt::ToolButtonIconOnly, true, 40, true, false},
      // Without an icon the text is drawn whatever the arrangement.
      {"icon only, but none given", Qt::ToolButtonIconOnly, false, text - 12, false, true},
  };
  QPixmap icon(32, 32);
  icon.fill(Qt::red);
  int y = 0;
  for (const auto& c : cases) {
    auto* b = new QToolButton(&window);
    b->setObjectName(QString::fromLatin1(c.name));
    b->setText(caption);
    if (c.withIcon)
      b->setIcon(QIcon(icon));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(c.arrangement);
    b->setGeometry(0, y, c.width, 60);
    y += 60;
  }
  window.show();
  QCoreApplication::processEvents();
  const QJsonArray entries = LayoutReport::WindowEntries(&window);
  for (const auto& c : cases) {
    const QJsonObject o = entryNamed(entries, QString::fromLatin1(c.name));
    ASSERT_FALSE(o.isEmpty()) << c.name;
    EXPECT_EQ(fits(o), c.fits) << c.name << ": needs " << o[QStringLiteral("needW")].toInt() << ", has " << c.width;
    EXPECT_EQ(o[QStringLiteral("text")].toString() == caption, c.textShown) << c.name;
  }
}

TEST(LayoutReport, TheTestSwitchPushesABottomBarButtonOutOfItsBar) {
  QWidget window;
  window.resize(500, 300);
  auto* bar = new QWidget(&window);
  bar->setObjectName(QStringLiteral("Panel_Unten"));
  bar->setGeometry(0, 236, 500, 64);
  auto* row = new QHBoxLayout(bar);
  auto* start = new TQuibButton(bar);
  start->setObjectName(QStringLiteral("QuibButton_Start"));
  start->setCaption(QStringLiteral("Start"));
  row->addWidget(start);
  row->addStretch();
  window.show();
  QCoreApplication::processEvents();
  QJsonArray entries = LayoutReport::WindowEntries(&window);
  ASSERT_FALSE(entryNamed(entries, QStringLiteral("QuibButton_Start")).isEmpty());
  EXPECT_TRUE(insideParent(entries, entryNamed(entries, QStringLiteral("QuibButton_Start"))));

  LayoutReport::BreakBottomBars(&window);
  // The layout puts it back on a resize; the switch moves it out again.
  window.resize(520, 300);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  entries = LayoutReport::WindowEntries(&window);
  EXPECT_FALSE(insideParent(entries, entryNamed(entries, QStringLiteral("QuibButton_Start"))));
}

// A list of tiles, one caption too long for its line: wrapped, the report gives every tile the
// same drawn size and the caption's room as enough (two lines high); the test switch draws that
// caption on one line at a smaller size instead, and the report shows the smaller size.
TEST(LayoutReport, TellsTheDrawnSizeOfAWrappedListAndTheShrinkSwitch) {
  QWidget window;
  window.resize(300, 200);
  QFont font(QStringLiteral("Segoe UI"));
  font.setPixelSize(13);
  const QStringList captions = {QStringLiteral("Registry"), QStringLiteral("Wiederherstellungspunkte verwalten"),
                                QStringLiteral("Defrag")};
  int y = 0;
  for (int i = 0; i < captions.size(); ++i) {
    auto* tile = new TQuibUnicodeSTButton(&window);
    tile->setObjectName(QStringLiteral("Tile%1").arg(i));
    tile->AutoWidth = false;
    tile->WordWrap = true;
    tile->setFont(font);
    tile->setFontHOT(font);
    tile->Caption = captions.at(i);
    tile->setGeometry(10, y, 180, 24);
    tile->resize(180, 24 + (int(tile->CaptionLines().size()) - 1) * tile->LineStep());
    y += tile->height();
  }
  window.show();
  QCoreApplication::processEvents();

  QJsonArray entries = LayoutReport::WindowEntries(&window);
  const QJsonObject longOne = entryNamed(entries, QStringLiteral("Tile1"));
  EXPECT_TRUE(fits(longOne));
  EXPECT_LE(longOne[QStringLiteral("needH")].toInt(), longOne[QStringLiteral("haveH")].toInt());
  EXPECT_GT(longOne[QStringLiteral("needH")].toInt(), entryNamed(entries, QStringLiteral("Tile0"))[QStringLiteral("needH")].toInt());
  for (const QString& name : {QStringLiteral("Tile0"), QStringLiteral("Tile1"), QStringLiteral("Tile2")})
    EXPECT_EQ(entryNamed(entries, name)[QStringLiteral("fontPx")].toInt(), 13) << name.toStdString();

  LayoutReport::BreakWrappedCaptions(&window);
  entries = LayoutReport::WindowEntries(&window);
  EXPECT_LT(entryNamed(entries, QStringLiteral("Tile1"))[QStringLiteral("fontPx")].toInt(), 13);
  EXPECT_EQ(entryNamed(entries, QStringLiteral("Tile0"))[QStringLiteral("fontPx")].toInt(), 13);
}
