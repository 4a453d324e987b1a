/*
 * Checks how skin colours and pictures reach widgets, how an image is pinned to a panel's corner,
 * how tabs are built from pages and how long captions are wrapped. The fixture writes a skin.ini
 * and three PNG files below the test machine's application folder, resolves the skin folder and
 * clears the caches, so its cases start from the same known skin. A case then calls the skinning
 * functions on plain widgets and compares colours, positions, captions or pixels with the values
 * it set up. The wrapping test at the end needs no skin and stands outside the fixture.
 */
#include "foundation/AdvOfficeTabSet.h"
#include "foundation/FormParts.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace WindowSkinning;

namespace {

// Encodes a one-colour picture in memory, so a case can later tell from a single pixel or from the
// size which file was used.
QByteArray png(const QColor& c, int w = 16, int h = 16) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(c);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes;
}

class Skinning : public ::testing::Test {
protected:
  void SetUp() override {
    const QString skins = platform::Machine::appFolderWindowsPath() + QStringLiteral("\\skins");
    // The digits after the dollar sign are read as red, green, blue: $112233 is expected back as
    // QColor(0x11, 0x22, 0x33). Keys left out here and the text "no colour" exercise the fallback
    // to black.
    machine.writeFile(skins + QStringLiteral("\\default\\skin.ini"),
                      "[QuibButtons]\r\nFontColor=$112233\r\nBorderColor_Normal=$FF0000\r\n"
                      "[QuibButtons2]\r\nFaceColor_Normal=$00FF00\r\nBorderColor=$0000FF\r\nFaceColor_ActionButton=$123456\r\n"
                      "FontColor_ActionButton=$FEDCBA\r\nBorderColor_Hover=no colour\r\n"
                      "[QuibButtons2_Startpages]\r\nFaceColor_Normal=$ABCDEF\r\n"
                      "[Infobar]\r\nColor=$102030\r\n"
                      "[Navi]\r\nFont_Normal=$FF102030\r\n");
    // Lies beside the default folder, not in it, and is 24 by 24 where the other pictures are 16
    // by 16, so the glyph size identifies it.
    machine.writeFile(skins + QStringLiteral("\\back.png"), png(Qt::magenta, 24, 24));
    machine.writeFile(skins + QStringLiteral("\\default\\menu_active.png"), png(Qt::blue));
    machine.writeFile(skins + QStringLiteral("\\default\\menu_hover.png"), png(Qt::cyan));
    // The files must exist before the folder is resolved. The caches are dropped last so that
    // nothing kept from an earlier case's machine is used.
    nogui_skinSelector::Skin_ResolveFolder();
    ResetCaches();
  }
  // As a fixture member it is built anew for each test and outlives the widgets created in the
  // test body.
  testkit::TestMachine machine;
};

} // namespace

TEST_F(Skinning, ButtonsOnPanelTakeTheSkinColoursButNestedOnesDoNot) {
  QWidget panel;
  auto* flat = new TQuibButton(&panel);
  auto* round = new TQuibButton2(&panel);
  // A button inside this widget is a grandchild of the panel. It still has its white face after
  // the panel call, so that call stops at direct children.
  QWidget* inner = new QWidget(&panel);
  auto* nested = new TQuibButton2(inner);
  auto* back = new TQuibButton2(&panel);
  back->setObjectName(QStringLiteral("QuibButton_MainMenu"));
  // Same object name as the button before it; only the caption differs. The picture is expected on
  // the one without text.
  auto* backWithCaption = new TQuibButton2(&panel);
  backWithCaption->setObjectName(QStringLiteral("QuibButton_MainMenu"));
  backWithCaption->setCaption(QStringLiteral("Back"));
  // Size 7 is set first so that the 10 checked below must come from the skinning call.
  QFont small = round->Font();
  small.setPointSize(7);
  round->setFont(small);
  Skin_ButtonsOnPanel(&panel);
  EXPECT_EQ(flat->FontColor(), QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(flat->BorderColor, QColor(255, 0, 0));
  EXPECT_EQ(flat->BorderColorHover, QColor(0, 0, 0));  // missing key: black
  EXPECT_EQ(round->FaceColor_Normal, QColor(0, 255, 0));
  EXPECT_EQ(round->BorderColor, QColor(0, 0, 255));
  EXPECT_EQ(round->BorderColor_Hover, QColor(0, 0, 0));  // a text that is no colour: black
  EXPECT_EQ(round->FontColor_ActionButtonEnabled, QColor(0xFE, 0xDC, 0xBA));
  EXPECT_EQ(round->Font().pointSize(), 10);
  EXPECT_EQ(nested->FaceColor_Normal, QColor(Qt::white));
  EXPECT_EQ(back->Glyph().size(), QSize(24, 24));
  EXPECT_TRUE(backWithCaption->Glyph().isNull());
  // Here the button is passed in directly, so its depth does not matter, and the colour comes from
  // the Startpages section.
  Skin_StartpageButton(nested);
  EXPECT_EQ(nested->FaceColor_Normal, QColor(0xAB, 0xCD, 0xEF));
}

TEST_F(Skinning, TabStripTakesTheButtonColoursWithTheActiveTabAsActionButton) {
  TAdvOfficeTabSet tabs;
  Skin_TabSet(&tabs);
  EXPECT_EQ(tabs.FaceColor_Normal, QColor(0, 255, 0));
  EXPECT_EQ(tabs.BorderColor, QColor(0, 0, 255));
  EXPECT_EQ(tabs.FaceColor_Active, QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(tabs.FontColor_Active, QColor(0xFE, 0xDC, 0xBA));
  EXPECT_EQ(tabs.FaceColor_Hover, QColor(0, 0, 0));  // missing key: black, as the buttons
  // Null must be accepted; surviving the call is the whole check.
  Skin_TabSet(nullptr);
}

TEST_F(Skinning, InfobarAndLabels) {
  QWidget panel;
  auto* label = new QLabel(&panel);
  Skin_InfobarColor(&panel);
  EXPECT_EQ(panel.palette().color(QPalette::Window), QColor(0x10, 0x20, 0x30));
  // This colour comes from the caller, not from the ini, and lands in the WindowText role, which
  // QLabel draws its text with.
  Skin_LabelsColorOnPanel(&panel, Qt::red);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(Skinning, CornerCopyStaysInTheCorner) {
  QWidget panel;
  panel.resize(400, 300);
  // Qt postpones the resize event of a hidden widget, so the panel has to be visible for the
  // second resize to move the copy at once.
  panel.show();
  TImage grip;
  grip.resize(16, 16);
  TImage* copy = Clone_ImageToPanelCorner(&panel, &grip);
  ASSERT_NE(copy, nullptr);
  // The copy keeps 2 pixels from both edges: 400 - 16 - 2 = 382 and 300 - 16 - 2 = 282.
  EXPECT_EQ(copy->pos(), QPoint(382, 282));
  panel.resize(500, 350);
  EXPECT_EQ(copy->pos(), QPoint(482, 332));
  EXPECT_EQ(Clone_ImageToPanelCorner(nullptr, &grip), nullptr);
  EXPECT_EQ(Clone_ImageToPanelCorner(&panel, nullptr), nullptr);
}

// The grip lies over the bottom bar's last button unless the bar's layout keeps it clear; a bar
// whose buttons end above the grip or short of it keeps its margins.
TEST_F(Skinning, CornerCopyKeepsTheBarsLastButtonClear) {
  // In the first bar the button ends at x = 600 - 16 = 584 and the 24-pixel grip starts at 574, so
  // they would overlap and the margins must change. With a right margin of 40 the button ends at
  // 560, short of the grip, and the margins stay.
  const struct {
    const char* name;
    QMargins margins;
    int height;
    // Whether the layout's margins must be the same after the clone as before it.
    bool marginKept;
  } cases[] = {
      {"bottom bar of the benchmark centre", {16, 12, 16, 12}, 64, false},
      {"no margins", {0, 0, 0, 0}, 40, false},
      {"buttons end above the grip", {8, 8, 8, 40}, 100, true},
      {"a wide right margin", {8, 8, 40, 8}, 64, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget panel;
    panel.resize(600, c.height);
    auto* row = new QHBoxLayout(&panel);
    row->setContentsMargins(c.margins);
    row->addStretch(1);
    auto* last = new QWidget(&panel);
    last->setFixedSize(120, 36);
    row->addWidget(last);
    TImage grip;
    grip.resize(24, 24);
    TImage* copy = Clone_ImageToPanelCorner(&panel, &grip);
    ASSERT_NE(copy, nullptr);
    panel.show();
    // Runs the pending layout now, so the geometries compared below are final.
    row->activate();
    EXPECT_FALSE(last->geometry().intersects(copy->geometry()))
        << last->geometry().right() << "," << last->geometry().bottom();
    EXPECT_EQ(row->contentsMargins() == c.margins, c.marginKept);
    // The 26 is the grip's 24 pixels plus the gap of 2.
    EXPECT_EQ(copy->pos(), QPoint(600 - 26, c.height - 26));
  }
}

TEST_F(Skinning, NaviMenuButtonPictures) {
  QImage background(300, 300, QImage::Format_ARGB32);
  background.fill(QColor(200, 200, 200));
  QWidget form;
  auto* button = new TZarnelMouseImage3State(&form);
  button->setGeometry(10, 20, 120, 64);
  Skin_NaviMenuButton(background, button, QStringLiteral("Overview"), 3);
  EXPECT_FALSE(button->Move_If_MousePressed);
  EXPECT_EQ(button->Picture_Normal().size(), QSize(120, 64));
  // The skin pictures are 16 pixels wide, so blue and cyan at x = 100 show that they are spread
  // across the button. The normal state shows the background's grey there.
  EXPECT_EQ(button->Picture_Normal().pixel(100, 2), QColor(200, 200, 200).rgb());
  EXPECT_EQ(button->Picture_Pressed().pixel(100, 2), QColor(Qt::blue).rgb());
  EXPECT_EQ(button->Picture_Highlight().pixel(100, 2), QColor(Qt::cyan).rgb());
  EXPECT_EQ(button->Picture(), button->Picture_Normal());
}

TEST_F(Skinning, TabsFromPagesAndSheets) {
  QTabWidget pages;
  QWidget* sheets[3];
  for (int i = 0; i < 3; ++i) {
    sheets[i] = new QWidget;
    sheets[i]->setObjectName(QStringLiteral("TabSheet%1").arg(i));
    // The middle page gets no caption, which the last part of this case relies on.
    pages.addTab(sheets[i], i == 1 ? QString() : QStringLiteral("Page %1").arg(i));
  }
  QTabBar tabs;
  tabs.addTab(QStringLiteral("old"));
  // An empty list leaves the existing tab alone; the next call, with a real list, replaces it.
  Tabs_FromPageIndexes(&tabs, &pages, {});
  EXPECT_EQ(tabs.count(), 1);
  Tabs_FromPageIndexes(&tabs, &pages, {2, 0});
  ASSERT_EQ(tabs.count(), 2);
  EXPECT_EQ(tabs.tabText(0), QStringLiteral("Page 2"));
  // Each tab carries its page's index as data, because its own position follows the order of the
  // list: tab 0 stands for page 2.
  EXPECT_EQ(tabs.tabData(0).toInt(), 2);
  QWidget stranger;
  stranger.setObjectName(QStringLiteral("Elsewhere"));
  Tabs_FromSheets(&tabs, &pages, {sheets[2], &stranger, sheets[1], sheets[0]});
  ASSERT_EQ(tabs.count(), 2);  // the stranger and the caption-less sheet add nothing
  EXPECT_EQ(tabs.tabData(1).toInt(), 0);
  // QTabWidget starts on its first page, so finding the sheet of the first tab current shows that
  // the pages were switched.
  EXPECT_EQ(pages.currentWidget(), sheets[2]);
}

// A caption too long for its place is broken into lines at the same size: whole words where
// they fit, inside a word only where that word alone is wider; no line wider than the room,
// nothing lost.
TEST(FormPartsWrapLines, BreaksAtWordsWithinTheRoom) {
  QFont bold(QStringLiteral("Tahoma"));
  bold.setPixelSize(13);
  bold.setBold(true);
  // The widths in the cases are measured with this same font, so the expected breaks do not depend
  // on Tahoma being installed.
  const QFontMetrics fm(bold);
  const QString longest = QStringLiteral("Wiederherstellungspunkte verwalten");
  const QString hyphened = QStringLiteral("Sicherheits-Einstellungen prüfen");
  const QString word = QStringLiteral("Wiederherstellungspunkte");
  struct Case {
    const char* what;
    QString text;
    int width;
    QStringList lines;  // empty: only the general rules are checked
  };
  // A width of 0 means no limit and gives the text back as one line. The 2 extra pixels leave room
  // for the first word, but not for the next one as well.
  const Case cases[] = {
      {"fits", longest, fm.horizontalAdvance(longest), {longest}},
      {"no room given", longest, 0, {longest}},
      {"empty", QString(), 100, {}},
      {"two words", longest, fm.horizontalAdvance(word) + 2, {word, QStringLiteral("verwalten")}},
      {"after the hyphen", hyphened, fm.horizontalAdvance(QStringLiteral("Sicherheits-Einstellungen")) + 2,
       {QStringLiteral("Sicherheits-Einstellungen"), QStringLiteral("prüfen")}},
      {"a word wider than the room", longest, fm.horizontalAdvance(word) / 2, {}},
      {"three lines", QStringLiteral("Delete files securely and for good"), fm.horizontalAdvance(QStringLiteral("files secure")), {}},
  };
  for (const Case& c : cases) {
    const QStringList lines = FormParts::WrapLines(bold, c.text, c.width);
    // The empty text also has an empty expected list, so it is let through here and compared; the
    // other cases without lines are held to the general rules only.
    if (!c.lines.isEmpty() || c.text.isEmpty())
      EXPECT_EQ(lines, c.lines) << c.what;
    for (const QString& line : lines)
      if (c.width > 0)
        EXPECT_LE(fm.horizontalAdvance(line), c.width) << c.what << ": " << line.toStdString();
    // Spaces are taken out on both sides because a break between words swallows one.
    QString joined = lines.join(QString());
    joined.remove(QLatin1Char(' '));
    QString all = c.text;
    all.remove(QLatin1Char(' '));
    EXPECT_EQ(joined, all) << c.what;
  }
  // The room is half of the first word, so that word alone needs at least two pieces and the
  // caption more than two lines.
  EXPECT_GT(FormParts::WrapLines(bold, longest, fm.horizontalAdvance(word) / 2).size(), 2);
}
