// Renders every control in each of its states, and the shipped icon stripe, into
// $TRV_BUILD_DIR/gallery so a reviewer can look at them.
#include "LookTestUtil.h"
#include "foundation/AdvOfficeTabSet.h"
#include "foundation/AdvProgressBar.h"
#include "foundation/AdvSmoothGauge.h"
#include "foundation/AdvSmoothCircularProgress.h"
#include "foundation/AnimatedImage.h"
#include "foundation/global.h"
#include "foundation/HTMLabel.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/stripeskins.h"

#include <QDir>
#include <QMovie>
#include <QPainter>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include "trv_appdata_dir.h"

using namespace looktest;

namespace {

// Falls back to the system temp folder only when TRV_BUILD_DIR is unset. mkpath creates missing
// parents and succeeds if the folder already exists, so each test can call this on its own and in
// any order.
QString galleryDir() {
  const QString build = qEnvironmentVariable("TRV_BUILD_DIR", QDir::tempPath());
  const QString dir = build + QStringLiteral("/gallery");
  QDir().mkpath(dir);
  return dir;
}

// Lays the pictures out in a row on a light page with their state names.
QImage sheet(const QList<QPair<QString, QImage>>& shots) {
  // Each picture gets a column of at least 90 pixels, so a short caption fits under a narrow
  // control, plus a gap of 10. Pictures 190 and 80 wide give 10 + 200 + 100 = 310.
  int w = 10, h = 0;
  for (const auto& s : shots) {
    w += qMax(s.second.width(), 90) + 10;
    h = qMax(h, s.second.height());
  }
  // The 34 extra pixels hold the 6 above the pictures and the caption, which runs from h + 10 to h
  // + 30. An empty list still gives a valid 10 by 34 image.
  QImage out(w, h + 34, QImage::Format_ARGB32);
  out.fill(QColor(0xF3, 0xF5, 0xF8));
  QPainter p(&out);
  int x = 10;
  for (const auto& s : shots) {
    p.drawImage(x, 6, s.second);
    p.setPen(QColor(0x5B, 0x66, 0x73));
    p.drawText(QRect(x, h + 10, 120, 20), Qt::AlignLeft, s.first);
    // Must advance by the same formula as the width loop above, or the last pictures run off the
    // page.
    x += qMax(s.second.width(), 90) + 10;
  }
  return out;
}

// Renders the host rather than the button, so the shot includes the background around it. The
// mouse leaves before the button is disabled, which keeps the hover look out of the third shot,
// and the button is enabled again at the end because callers go on using it. Returns three shots,
// in the order normal, hover, disabled.
template <class Button> QList<QPair<QString, QImage>> states(Button* b, QWidget* host) {
  QList<QPair<QString, QImage>> shots;
  shots << qMakePair(QStringLiteral("normal"), render(host));
  enter(b);
  shots << qMakePair(QStringLiteral("hover"), render(host));
  leave(b);
  b->setEnabled(false);
  shots << qMakePair(QStringLiteral("disabled"), render(host));
  b->setEnabled(true);
  return shots;
}

} // namespace

// One host serves three controls in turn. Each is deleted before the next is made, since they sit
// at nearly the same place and would otherwise overlap in the shots.
TEST(LookGallery, ButtonsInEveryState) {
  TStripeSkinner stripe;
  ASSERT_TRUE(stripe.LoadFromStripeFile(QStringLiteral(TRV_APPDATA_DIR "/skins/default/stripe.png")));
  TPngImageList icons(16);
  // Stripe cell 15 becomes entry 0 of the list, which is why ImageIndex is 0 below and not 15. The
  // button gets the list's address, so the list has to live as long as the button does.
  stripe.AddOneToImageList(icons, 15, false, 1.0f);

  QList<QPair<QString, QImage>> all;
  QWidget host;
  host.setAutoFillBackground(true);
  host.resize(190, 45);
  auto* b2 = new TQuibButton2(&host);
  b2->move(6, 6);
  b2->setCaption(QStringLiteral("Search"));
  b2->ImageList = &icons;
  b2->ImageIndex = 0;
  for (auto& s : states(b2, &host)) all << qMakePair(QStringLiteral("Button2 ") + s.first, s.second);
  b2->setActionButton(true);
  b2->setCaption(QStringLiteral("Clean now"));
  b2->ImageIndex = -1;
  for (auto& s : states(b2, &host)) all << qMakePair(QStringLiteral("action ") + s.first, s.second);
  // The action look is switched off first, so the single drop-down shot shows the arrow on an
  // ordinary button.
  b2->setActionButton(false);
  b2->setDropDownArrow(true);
  b2->setCaption(QStringLiteral("More"));
  all << qMakePair(QStringLiteral("drop-down"), render(&host));
  delete b2;

  auto* b1 = new TQuibButton(&host);
  b1->move(6, 6);
  b1->setCaption(QStringLiteral("Details"));
  for (auto& s : states(b1, &host)) all << qMakePair(QStringLiteral("Button ") + s.first, s.second);
  b1->setActionButton(true);
  for (auto& s : states(b1, &host)) all << qMakePair(QStringLiteral("flat action ") + s.first, s.second);
  delete b1;

  auto* link = new TQuibUnicodeSTButton(&host);
  link->move(6, 10);
  link->Caption = QStringLiteral("Drive Cleaner");
  // Cell 85 is the stripe index that ModuleCodesTest expects for DC, the module captioned Drive
  // Cleaner.
  link->setGlyph(stripe.GetOnePngImage(16, 85, false, 1.0f));
  // A copy of the link's own font, so the hot font differs from the normal one only by the
  // underline.
  QFont hot = link->Font();
  hot.setUnderline(true);
  link->setFontHOT(hot);
  link->setFontHOTColor(QColor(0x1E, 0x78, 0xD2));
  link->setShadow(true);
  link->setShadowColor(QColor(0, 0, 0, 40));
  for (auto& s : states(link, &host)) all << qMakePair(QStringLiteral("link ") + s.first, s.second);
  delete link;

  // The first seven shots are the three of Button2, its three action states and the drop-down; the
  // remaining nine come from the flat button and the link. Adding a shot above shifts this split.
  const QImage out = sheet(all.mid(0, 7));
  const QImage out2 = sheet(all.mid(7));
  EXPECT_TRUE(out.save(galleryDir() + QStringLiteral("/buttons1.png")));
  EXPECT_TRUE(out2.save(galleryDir() + QStringLiteral("/buttons2.png")));
}

TEST(LookGallery, ImageControlsAndHtmlLabel) {
  TStripeSkinner stripe;
  ASSERT_TRUE(stripe.LoadFromStripeFile(QStringLiteral(TRV_APPDATA_DIR "/skins/default/stripe.png")));
  QWidget host;
  host.resize(80, 80);
  auto* img = new TZarnelMouseImage3State(&host);
  img->setGeometry(8, 8, 64, 64);
  // All three pictures come from cell 47 and differ only in how they are drawn, so the shots show
  // which one the control picked.
  img->setPicture_Normal(stripe.GetOnePngImage(64, 47, true, 0.5f));
  img->setPicture_Highlight(stripe.GetOnePngImage(64, 47, false, 1.0f));
  img->setPicture_Pressed(stripe.CombinedImage(64, 47, 0, 1.0f, 0, 0));
  QList<QPair<QString, QImage>> shots;
  shots << qMakePair(QStringLiteral("3state normal"), render(&host));
  enter(img);
  shots << qMakePair(QStringLiteral("highlight"), render(&host));
  // The press follows the enter without a leave between them, so this shot shows pressed winning
  // over highlight.
  press(img);
  shots << qMakePair(QStringLiteral("pressed"), render(&host));
  release(img);
  auto* navi = new TQuibNaviImage(&host);
  navi->setGeometry(8, 8, 64, 64);
  navi->setPicture_Normal(stripe.GetOnePngImage(64, 26, false, 0.5f));
  navi->setPicture_Hover(stripe.GetOnePngImage(64, 26, false, 1.0f));
  navi->setPicture_Active(stripe.CombinedImage(64, 26, 82, 1.0f, 0, 0));
  navi->setPicture_Disabled(stripe.GetOnePngImage(64, 26, true, 0.25f));
  // Both controls cover the same rectangle, so the first must be hidden or it would show through
  // behind the second.
  img->hide();
  shots << qMakePair(QStringLiteral("navi normal"), render(&host));
  navi->setActive(true);
  shots << qMakePair(QStringLiteral("active"), render(&host));
  // The control is still active at this point, so the shot shows which picture is used when active
  // and disabled meet.
  navi->setEnabled(false);
  shots << qMakePair(QStringLiteral("disabled"), render(&host));
  // The label is 252 pixels wide and needs a larger host than the 80 pixel one used for the
  // pictures.
  QWidget labelHost;
  labelHost.resize(260, 80);
  auto* label = new THTMLabel(&labelHost);
  label->setGeometry(4, 4, 252, 72);
  label->setHTMLText(QStringLiteral("<b>3 problems</b> found<br><IND x=\"20\"><FONT color=\"#D9363E\">12 MB</FONT> to free"));
  shots << qMakePair(QStringLiteral("HTML label"), render(&labelHost));
  EXPECT_TRUE(sheet(shots).save(galleryDir() + QStringLiteral("/images.png")));
}

TEST(LookGallery, StripeIconsAtEverySize) {
  TStripeSkinner stripe;
  ASSERT_TRUE(stripe.LoadFromStripeFile(QStringLiteral(TRV_APPDATA_DIR "/skins/default/stripe.png")));
  // The highest cell named in the next test is 265, so the stripe needs at least 266.
  ASSERT_GE(stripe.Count(), 266);
  const int sizes[] = {16, 24, 32, 48};
  const int cols = 20;
  // Rounds up so that a part-filled last row is kept: 266 cells give (266 + 19) / 20 = 14 rows,
  // and the page becomes 1210 by 1046.
  const int rows = (stripe.Count() + cols - 1) / cols;
  QImage out(cols * 60 + 10, rows * 74 + 10, QImage::Format_ARGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.setPen(QColor(0x5B, 0x66, 0x73));
  for (int i = 0; i < stripe.Count(); ++i) {
    // Cells run left to right, then down. Cell 45 is in column 5 of row 2, so it lands at x = 310,
    // y = 158.
    const int x = 10 + (i % cols) * 60, y = 10 + (i / cols) * 74;
    p.drawImage(x, y, stripe.GetOnePngImage(48, i, false, 1.0f));
    // The label box is 56 wide and starts 4 pixels left of the 48 pixel picture, which puts the
    // number exactly under its middle.
    p.drawText(QRect(x - 4, y + 50, 56, 14), Qt::AlignCenter, QString::number(i));
  }
  p.end();
  EXPECT_TRUE(out.save(galleryDir() + QStringLiteral("/stripe48.png")));
  // One column per size and two rows, at y 10 and 60. The largest icon in the lower row ends at
  // 108, just inside the height of 110.
  QImage small(4 * 60 + 10, 110, QImage::Format_ARGB32);
  small.fill(Qt::white);
  QPainter q(&small);
  for (int s = 0; s < 4; ++s) {
    q.drawImage(10 + s * 60, 10, stripe.GetOnePngImage(sizes[s], 85, false, 1.0f));
    q.drawImage(10 + s * 60, 60, stripe.GetOnePngImage(sizes[s], 4, true, 0.5f));
  }
  q.end();
  EXPECT_TRUE(small.save(galleryDir() + QStringLiteral("/stripe_sizes.png")));
}

// The cells the windows and dialogs name; each must hold an icon of its own, not the placeholder
// that unused cells get.
TEST(LookGallery, EveryNamedStripeCellHasItsOwnIcon) {
  TStripeSkinner stripe;
  ASSERT_TRUE(stripe.LoadFromStripeFile(QStringLiteral(TRV_APPDATA_DIR "/skins/default/stripe.png")));
  // Each number may appear only once: a second entry would be compared with its own earlier
  // picture and reported as a repeat.
  const int named[] = {
      0,   1,   2,   3,   4,   5,   6,   7,   10,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,
      25,  26,  27,  28,  29,  30,  31,  36,  37,  40,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,
      55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  66,  68,  69,  70,  71,  72,  73,  75,  76,  78,  82,
      83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103,
      104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 119, 121, 122, 123, 124, 125, 126,
      127, 128, 129, 130, 132, 133, 135, 136, 137, 139, 140, 141, 142, 143, 144, 145, 146, 148, 149, 150, 151,
      152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 164, 165, 166, 167, 168, 169, 170, 172, 173, 175, 177,
      178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 189, 196, 197, 198, 202, 203, 204, 205, 206, 210, 211,
      212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 233,
      236, 237, 238, 239, 240, 241, 242, 244, 247, 248, 249, 250, 251, 252, 253, 254, 260, 265};
  // Cell 8 has to stay unused and out of the list above, because every named cell is compared with
  // its picture.
  const QImage placeholder = stripe.GetOnePngImage(64, 8, false, 1.0f);  // an unused cell
  QList<QImage> seen;
  for (int index : named) {
    // Stops the test before a cell beyond the end of the stripe is fetched.
    ASSERT_LT(index, stripe.Count());
    const QImage cell = stripe.GetOnePngImage(64, index, false, 1.0f);
    EXPECT_NE(cell, placeholder) << "cell " << index << " holds no icon";
    // The pictures in seen are added in the order of named, so position k means the same cell in
    // both and the message can name the earlier twin. Expectations are used here rather than
    // assertions, so one run reports every bad cell.
    for (int k = 0; k < seen.size(); ++k)
      EXPECT_NE(cell, seen.at(k)) << "cell " << index << " repeats cell " << named[k];
    seen << cell;
  }
}

// The start page's gauge, the level bar at each level and a GIF picture control.
TEST(LookGallery, GaugeLevelBarAndAnimatedPicture) {
  QList<QPair<QString, QImage>> shots;
  // A fresh host for each value, so no shot depends on what an earlier gauge left behind.
  for (int v : {0, 35, 100}) {
    QWidget host;
    host.resize(112, 112);
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, QColor(0x1B, 0x26, 0x33));
    host.setPalette(pal);
    auto* g = new TAdvSmoothGauge(&host);
    g->setGeometry(0, 0, 112, 112);
    g->setValue(v);
    shots << qMakePair(QStringLiteral("gauge %1").arg(v), render(&host));
  }
  // With the default thresholds, positions 0 and 50 fall in level 0, 80 in level 1 and 95 in level
  // 2. The caption prints the level, not the position, so two shots read "level 0".
  for (int pos : {0, 50, 80, 95}) {
    QWidget host;
    host.resize(110, 16);
    auto* b = new TAdvProgressBar(&host);
    b->setGeometry(5, 4, 100, 8);
    b->setPosition(pos);
    shots << qMakePair(QStringLiteral("level %1").arg(b->CurrentLevel()), render(&host));
  }
  {
    QWidget host;
    host.resize(80, 80);
    auto* a = new TAnimatedImage(&host);
    a->setAutoSize(true);
    EXPECT_TRUE(a->LoadFromFile(QStringLiteral(TRV_APPDATA_DIR "/skins/default/startseite/status_ok.gif")));
    shots << qMakePair(QStringLiteral("gif"), render(&host));
  }
  for (qint64 used : {0, 37, 100}) {
    QWidget host;
    host.resize(120, 120);
    auto* ring = new TAdvSmoothCircularProgress(&host);
    ring->setGeometry(0, 0, 120, 120);
    ring->setPosition(used);
    shots << qMakePair(QStringLiteral("ring %1").arg(used), render(&host));
  }
  EXPECT_TRUE(sheet(shots).save(galleryDir() + QStringLiteral("/gauge_levels.png")));
}

// The button-style tab strip with stripe pictures: first tab active, hover on the second,
// a disabled tab, the whole strip disabled, and squeezed so the captions are cut.
TEST(LookGallery, TabStripInEveryState) {
  TStripeSkinner stripe;
  ASSERT_TRUE(stripe.LoadFromStripeFile(QStringLiteral(TRV_APPDATA_DIR "/skins/default/stripe.png")));
  // Declared before the host, so it is destroyed after the tab strip that is given its address.
  TPngImageList icons(16);
  for (int index : {133, 136, 135, 132, 129}) stripe.AddOneToImageList(icons, index, false, 1.0f);
  QWidget host;
  host.setAutoFillBackground(true);
  auto* tabs = new TAdvOfficeTabSet(&host);
  tabs->setImages(&icons);
  int i = 0;
  // The pictures were added in tab order, so the running number serves as the picture index:
  // "Speicher" is tab 1 and takes entry 1, stripe cell 136.
  for (const char* c : {"Prozessor", "Speicher", "Mainboard", "Anzeige", "USB"}) tabs->addTab(QString::fromUtf8(c), i++);
  tabs->move(6, 6);
  tabs->resize(tabs->sizeHint().width() + 40, tabs->sizeHint().height());
  host.resize(tabs->width() + 12, tabs->height() + 12);
  QList<QPair<QString, QImage>> shots;
  shots << qMakePair(QStringLiteral("tabs normal"), render(&host));
  const QPoint over = tabs->tabRect(1).center();
  // Built by hand because the shared mouse helper always names the left button, while a plain
  // hover must carry no button at all.
  QMouseEvent move(QEvent::MouseMove, QPointF(over), tabs->mapToGlobal(QPointF(over)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(tabs, &move);
  shots << qMakePair(QStringLiteral("hover"), render(&host));
  // Ends the hover on the second tab, so the next shots show only the disabled and active looks.
  leave(tabs);
  // Tab numbers count from 0, so index 3 is "Anzeige", the fourth tab named in the caption below.
  tabs->setTabEnabled(3, false);
  tabs->setCurrentIndex(2);
  shots << qMakePair(QStringLiteral("tab 4 disabled"), render(&host));
  tabs->setEnabled(false);
  shots << qMakePair(QStringLiteral("strip disabled"), render(&host));
  tabs->setEnabled(true);
  tabs->setUsesScrollButtons(false);
  // Only the strip shrinks, say from 450 to 300. The host keeps its size, so all five shots stay
  // equally large, which the page height below relies on.
  tabs->resize(tabs->width() * 2 / 3, tabs->height());
  shots << qMakePair(QStringLiteral("squeezed"), render(&host));
  QImage out(shots.first().second.width() + 20, (shots.first().second.height() + 24) * int(shots.size()) + 10,
             QImage::Format_ARGB32);
  out.fill(QColor(0xF3, 0xF5, 0xF8));
  QPainter p(&out);
  int y = 6;
  for (const auto& s : shots) {
    p.drawImage(10, y, s.second);
    p.setPen(QColor(0x5B, 0x66, 0x73));
    p.drawText(QRect(10, y + s.second.height() + 2, 300, 18), Qt::AlignLeft, s.first);
    y += s.second.height() + 24;
  }
  p.end();
  EXPECT_TRUE(out.save(galleryDir() + QStringLiteral("/tabstrip.png")));
}

TEST(LookGallery, RingKeepsToItsRangeAndEndsItsAnimationAtThePosition) {
  TAdvSmoothCircularProgress ring;
  ring.Maximum = 8LL * 1024 * 1024 * 1024;  // byte counts beyond 32 bits
  // A quarter of the range is 2147483648, one more than a signed 32-bit number can hold, so a
  // position cut to 32 bits would not give 25.
  ring.setPosition(ring.Maximum / 4);
  EXPECT_EQ(ring.Percent(), 25);
  ring.setPosition(-5);
  EXPECT_EQ(ring.Position(), 0);
  ring.setPosition(ring.Maximum * 2);
  EXPECT_EQ(ring.Percent(), 100);
  // The position still holds the large value set above, so only the check for an empty range can
  // give 0 here.
  ring.Maximum = 0;  // an empty range shows 0, not a division by zero
  EXPECT_EQ(ring.Percent(), 0);
  ring.Maximum = 100;
  ring.resize(100, 100);
  ring.show();
  // The position jumps to its target at once while the drawn value catches up through the event
  // loop, hence the two different expectations.
  ring.AnimateTo(0, 60, 50);
  EXPECT_EQ(ring.Position(), 60);
  EXPECT_LT(ring.Shown(), 60.0);
  // The loop ends by itself after 60 seconds, so a stalled animation fails the last expectation
  // instead of hanging the run.
  QElapsedTimer t;
  t.start();
  while (ring.Shown() < 60.0 && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_DOUBLE_EQ(ring.Shown(), 60.0);
}

TEST(StartPageControls, GaugeRangeLevelsAndAnimationFollowTheOption) {
  TAdvSmoothGauge g;
  g.setValue(150);
  EXPECT_EQ(g.Value(), 100);
  g.setValue(-5);
  EXPECT_EQ(g.Value(), 0);
  // The angle shrinks as the value grows, and the whole range spans 240.
  EXPECT_DOUBLE_EQ(g.AngleFor(0) - g.AngleFor(100), 240.0);
  TAdvProgressBar b;
  // The pairs sit on both sides of each threshold: 70 is still level 0 and 71 is level 1, 90 is
  // level 1 and 91 is level 2. A level thus begins just above its threshold, and 250 stays in the
  // highest one.
  struct Case { int pos, level; } cases[] = {{0, 0}, {70, 0}, {71, 1}, {90, 1}, {91, 2}, {250, 2}};
  for (const Case& c : cases) {
    b.setPosition(c.pos);
    EXPECT_EQ(b.CurrentLevel(), c.level) << c.pos;
  }
  // Thresholds above 100 % keep every position in level 0 (the drive rows).
  b.Level1Perc = b.Level2Perc = 200;
  EXPECT_EQ(b.CurrentLevel(), 0);
  // A missing file leaves the control empty; a GIF animates only with the option on.
  TAnimatedImage a;
  EXPECT_FALSE(a.LoadFromFile(QStringLiteral("/nonexistent/x.gif")));
  EXPECT_TRUE(a.Picture().isNull());
  const QString gif = QStringLiteral(TRV_APPDATA_DIR "/skins/default/startseite/animation.gif");
  // The option is shared by the whole process, so the old value is kept and put back at the end.
  const bool before = global::Option_ShowAnimations;
  global::Option_ShowAnimations = false;
  ASSERT_TRUE(a.LoadFromFile(gif));
  a.setAnimate(true);
  // With the option off the request to animate is refused, yet the picture is still there as a
  // still image.
  EXPECT_FALSE(a.Animating());
  EXPECT_FALSE(a.Picture().isNull());
  global::Option_ShowAnimations = true;
  a.setAnimate(true);
  // A second reader of the same file tells what to expect: a GIF with exactly one frame cannot
  // animate. QMovie reports 0 when it does not know the count, so the test is for "not 1" rather
  // than "more than 1".
  QMovie probe(gif);
  EXPECT_EQ(a.Animating(), probe.frameCount() != 1);
  global::Option_ShowAnimations = before;
}
