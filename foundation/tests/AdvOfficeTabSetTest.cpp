#include "LookTestUtil.h"
#include "foundation/AdvOfficeTabSet.h"
#include "foundation/stripeskins.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace looktest;

namespace {

// Three plain-coloured 16 px pictures: red, green, blue.
TPngImageList pictures() {
  TPngImageList list(16);
  for (QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(c);
    list.add(img);
  }
  return list;
}

// The colour in the middle of the picture place of a tab.
QColor pictureColor(TAdvOfficeTabSet& tabs, int tab) {
  const QRect r = tabs.tabRect(tab);
  return render(&tabs).pixelColor(r.left() + 10 + 8, r.center().y());
}

} // namespace

TEST(AdvOfficeTabSet, PicturesFollowTheirTabsWhenTabsComeAndGo) {
  TPngImageList list = pictures();
  TAdvOfficeTabSet tabs;
  tabs.setImages(&list);
  tabs.addTab(QStringLiteral("Red"), 0);
  tabs.addTab(QStringLiteral("Blue"), 2);
  tabs.insertTab(1, QStringLiteral("Green"));  // a plain QTabBar insert: no picture until set
  EXPECT_EQ(tabs.TabImageIndex(1), -1);
  tabs.setTabImageIndex(1, 1);
  EXPECT_EQ(tabs.TabImageIndex(2), 2);
  tabs.resize(tabs.sizeHint());
  EXPECT_EQ(pictureColor(tabs, 0), QColor(Qt::red));
  EXPECT_EQ(pictureColor(tabs, 1), QColor(Qt::green));
  EXPECT_EQ(pictureColor(tabs, 2), QColor(Qt::blue));
  tabs.removeTab(0);
  EXPECT_EQ(tabs.TabImageIndex(0), 1);
  EXPECT_EQ(tabs.TabImageIndex(1), 2);
  EXPECT_EQ(tabs.TabImageIndex(2), -1);  // past the end
  tabs.setTabImageIndex(7, 0);           // no such tab: ignored
  while (tabs.count()) tabs.removeTab(0);
  tabs.addTab(QStringLiteral("Again"));
  EXPECT_EQ(tabs.TabImageIndex(0), -1);  // nothing left over from the removed tabs
}

TEST(AdvOfficeTabSet, WidthMakesRoomForAPictureOnlyWhenTheListHoldsIt) {
  TPngImageList list = pictures();
  TAdvOfficeTabSet tabs;
  tabs.addTab(QStringLiteral("Prozessor"), 1);
  const int plain = tabs.tabRect(0).width();  // no list yet
  tabs.setImages(&list);
  const int withPicture = tabs.tabRect(0).width();
  EXPECT_EQ(withPicture, plain + 16 + 6);
  tabs.setTabImageIndex(0, 3);  // beyond the list
  EXPECT_EQ(tabs.tabRect(0).width(), plain);
  tabs.setTabImageIndex(0, 1);
  EXPECT_GE(plain, QFontMetrics(tabs.font()).horizontalAdvance(QStringLiteral("Prozessor")) + 20);
  EXPECT_GE(tabs.tabRect(0).height(), TAdvOfficeTabSet::TabHeight);
  // With room for the strip no caption is cut (whole-pixel widths fall short by fractions).
  TAdvOfficeTabSet strip;
  strip.setImages(&list);
  const QStringList captions = {QStringLiteral("Prozessor"), QStringLiteral("Speicher"), QStringLiteral("Mainboard"),
                                QStringLiteral("Anschlüsse"), QStringLiteral("Audio-Codecs"), QStringLiteral("Umgebung")};
  for (const QString& c : captions) strip.addTab(c, 0);
  strip.resize(strip.sizeHint().width() + 100, 30);
  strip.show();  // a hidden bar lays its tabs out again only when shown
  for (int t = 0; t < strip.count(); ++t) {
    EXPECT_EQ(strip.tabRect(t).size(), strip.tabSizeHint(t));
    const int room = strip.tabRect(t).width() - TAdvOfficeTabSet::Spacing - 2 * 10 - 16 - 6;
    EXPECT_EQ(strip.fontMetrics().elidedText(captions[t], Qt::ElideRight, room), captions[t]);
  }
  // Squeezed, every caption stays whole and the strip scrolls to the tab chosen.
  strip.resize(strip.sizeHint().width() / 2, 30);
  QCoreApplication::processEvents();
  for (int t = 0; t < strip.count(); ++t)
    EXPECT_EQ(strip.tabRect(t).size(), strip.tabSizeHint(t)) << qPrintable(captions[t]);
  int arrows = 0;
  for (const QToolButton* b : strip.findChildren<QToolButton*>())
    arrows += b->isVisible() && b->arrowType() != Qt::NoArrow ? 1 : 0;
  EXPECT_EQ(arrows, 2);
  strip.setCurrentIndex(strip.count() - 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(strip.rect().intersects(strip.tabRect(strip.count() - 1)));
  // Told to cut, the caption is cut but the picture stays whole.
  tabs.setUsesScrollButtons(false);
  tabs.setElideMode(Qt::ElideRight);
  tabs.addTab(QStringLiteral("Another long caption"), 0);
  tabs.resize(120, 30);
  tabs.show();
  QCoreApplication::processEvents();
  EXPECT_LT(tabs.tabRect(1).width(), tabs.sizeHint().width());
  EXPECT_EQ(pictureColor(tabs, 1), QColor(Qt::red));
}

TEST(AdvOfficeTabSet, ActiveHoverAndDisabledButtonsLookApart) {
  TAdvOfficeTabSet tabs;
  for (const char* c : {"Eins", "Zwei", "Drei"}) tabs.addTab(QString::fromLatin1(c), -1);
  tabs.resize(tabs.sizeHint());
  auto face = [&](int tab) {
    const QRect r = tabs.tabRect(tab);
    return render(&tabs).pixelColor(r.left() + 4, r.center().y());
  };
  EXPECT_EQ(face(0), tabs.FaceColor_Active);
  EXPECT_EQ(face(1), tabs.FaceColor_Normal);

  // Hover follows the mouse and leaves with it.
  const QPoint over = tabs.tabRect(1).center();
  QMouseEvent move(QEvent::MouseMove, QPointF(over), tabs.mapToGlobal(QPointF(over)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(&tabs, &move);
  EXPECT_EQ(tabs.HoverTab(), 1);
  EXPECT_EQ(face(1), tabs.FaceColor_Hover);
  // A tab inserted in front moves the hovered one along.
  tabs.insertTab(0, QStringLiteral("Null"));
  EXPECT_EQ(tabs.HoverTab(), 2);
  tabs.removeTab(0);
  EXPECT_EQ(tabs.HoverTab(), 1);
  leave(&tabs);
  EXPECT_EQ(tabs.HoverTab(), -1);
  EXPECT_EQ(face(1), tabs.FaceColor_Normal);

  // A click is a tab change like any tab bar's.
  QSignalSpy changed(&tabs, &QTabBar::currentChanged);
  press(&tabs, tabs.tabRect(2).center());
  release(&tabs, tabs.tabRect(2).center());
  EXPECT_EQ(tabs.currentIndex(), 2);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.first().first().toInt(), 2);

  tabs.setTabEnabled(1, false);
  QCoreApplication::sendEvent(&tabs, &move);
  EXPECT_EQ(face(1), tabs.FaceColor_Disabled);  // no hover on a disabled tab
  tabs.setEnabled(false);
  EXPECT_NE(face(2), tabs.FaceColor_Active);  // the active one fades with the strip
}
