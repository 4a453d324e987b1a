/*
 * Measures how much room the texts in the program's visible windows need against how much they
 * have, and writes the result as JSON on request. InstallFromEnvironment sets up a folder watch
 * and a timer; when the request file appears, writeReport applies the disturbance named in
 * TRV_LAYOUT_BREAK, if there is one, and then has Report collect the windows. For each window a
 * Walker descends the widget tree, picks a measuring function by widget class and appends flat
 * entries that refer to their parent by id. The Break functions change live widgets, and nothing
 * here puts them back.
 */
#include "foundation/LayoutReport.h"

#include "foundation/AdvOfficeTabSet.h"
#include "foundation/HTMLabel.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "platform/HostFiles.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

namespace {

// Negative because 0 is a possible measurement. Whoever compares need with have must first skip
// the values that are still -1.
constexpr int kNotMeasured = -1;

// What one control shows and the room it has for it, in pixels. A need greater than its have means
// that the text is cut; controls without text keep their sizes unmeasured.
struct Entry {
  QString kind = QStringLiteral("other");
  QString text;
  QString accessibleName;
  int needW = kNotMeasured, haveW = kNotMeasured, needH = kNotMeasured, haveH = kNotMeasured;
  // The pixel size the text is drawn at: a list whose texts differ shows one shrunk to fit.
  int fontPx = kNotMeasured;
  bool icon = false;
  // Marks a shortened text whose full form can be read in a tooltip. Without a tooltip it stays
  // false, even if the text is shortened.
  bool elides = false;
};

using QuibAccessibility::ShownCaption;

// Looks for the single ellipsis character as well as three separate dots.
bool showsEllipsis(const QString& text) {
  return text.contains(QChar(0x2026)) || text.contains(QStringLiteral("..."));
}

// QFont::pixelSize is -1 for a font set in points; QFontInfo reports the size of the font really
// used.
int drawnPixelSize(const QFont& font) { return QFontInfo(font).pixelSize(); }

void measureLabel(const QLabel* l, Entry& e) {
  e.kind = QStringLiteral("label");
  // A picture or an animation has no text to cut, so the label is marked as an icon and its sizes
  // stay unmeasured.
  if (!l->pixmap().isNull() || l->movie()) {
    e.icon = true;
    return;
  }
  e.fontPx = drawnPixelSize(l->font());
  // contentsRect does not take off QLabel's own margin, so it is subtracted here on all sides: a
  // width of 100 with a margin of 4 leaves 92.
  const QRect area = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
  e.haveW = area.width();
  e.haveH = area.height();
  // With AutoText, QLabel decides by the look of the text, so the same test is used to measure
  // what is really drawn.
  const bool rich = l->textFormat() == Qt::RichText ||
                    (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
  if (rich) {
    QTextDocument doc;
    doc.setDefaultFont(l->font());
    // A QTextDocument has a margin by default, which would be added to the needed size.
    doc.setDocumentMargin(0);
    doc.setHtml(l->text());
    e.text = doc.toPlainText();
    // The width has to be set before the sizes are read, since the height depends on where lines
    // break. In wrapped text the needed width exceeds the area only if something in it cannot be
    // broken.
    if (l->wordWrap())
      doc.setTextWidth(area.width());
    e.needW = int(std::ceil(doc.idealWidth()));
    e.needH = int(std::ceil(doc.size().height()));
  } else {
    e.text = l->text();
    const QFontMetrics fm(l->font());
    // 1 << 20 stands for unlimited room. Wrapped text gets the real width and an unlimited height,
    // so a caption with too many lines shows up in needH; a width of at least 1 keeps the
    // rectangle from being empty.
    const QRect r = l->wordWrap() ? fm.boundingRect(QRect(0, 0, std::max(area.width(), 1), 1 << 20),
                                                    Qt::TextWordWrap | int(l->alignment()), e.text)
                                  : fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), int(l->alignment() & Qt::AlignHorizontal_Mask), e.text);
    e.needW = r.width();
    e.needH = r.height();
  }
  e.elides = !l->toolTip().isEmpty() && showsEllipsis(e.text);
}

// Adds up the parts the button draws in a row. Kind and icon are filled in for every button, the
// sizes only when a text is shown.
void measureButton(const QAbstractButton* b, Entry& e) {
  e.text = ShownCaption(b->text());
  e.icon = !b->icon().isNull();
  const QFontMetrics fm(b->font());
  const QStyle* s = b->style();
  // A tool button may draw its icon above its text, or only one of the two (without an icon,
  // its text in any case).
  const auto* tool = qobject_cast<const QToolButton*>(b);
  // An arrow button (a tab strip's scroll buttons) shows its arrow as its picture.
  e.icon = e.icon || (tool && tool->arrowType() != Qt::NoArrow);
  // Buttons that are not tool buttons are taken to draw their icon beside the text.
  const Qt::ToolButtonStyle arrangement = tool ? tool->toolButtonStyle() : Qt::ToolButtonTextBesideIcon;
  // The text is not drawn in this arrangement, so it must not count as cut; the empty text leads
  // to the early return below.
  if (arrangement == Qt::ToolButtonIconOnly && e.icon)
    e.text.clear();
  const bool iconAbove = e.icon && arrangement == Qt::ToolButtonTextUnderIcon;
  const bool iconBeside = e.icon && !iconAbove && arrangement != Qt::ToolButtonTextOnly;
  // With a text of 60 and an icon of 16 pixels, side by side need 60 + 16 + 4 = 80. Stacked they
  // need the wider of the two, 60, and the icon's height goes into needH instead.
  int need = iconAbove ? std::max(fm.horizontalAdvance(e.text), b->iconSize().width())
                       : fm.horizontalAdvance(e.text) + (iconBeside ? b->iconSize().width() + 4 : 0);
  if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b)) {
    e.kind = QStringLiteral("check");
    // The indicator and its gap take room from the caption, so they belong to the needed width.
    need += s->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
            s->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
  } else {
    e.kind = QStringLiteral("button");
    need += s->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
  }
  // Has to follow the branches above, so that a button with only an icon still reports its kind.
  if (e.text.isEmpty())
    return;
  e.fontPx = drawnPixelSize(b->font());
  e.needW = need;
  e.haveW = b->width();
  e.needH = fm.height() + (iconAbove ? b->iconSize().height() : 0);
  e.haveH = b->height();
}

// The self-drawn controls: as their accessible role tells (button, switch, text or picture).
void measureQuib(const TQuibGraphicControl* c, Entry& e) {
  // The query takes a non-const object, hence the cast. Without an interface the role falls back
  // to Client, which ends up as "picture".
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<TQuibGraphicControl*>(c));
  const QAccessible::Role role = a ? a->role() : QAccessible::Client;
  e.kind = role == QAccessible::Button     ? QStringLiteral("button")
           : role == QAccessible::CheckBox ? QStringLiteral("check")
           : role == QAccessible::StaticText ? QStringLiteral("label")
                                             : QStringLiteral("picture");
  // The needed height is one font height plus a step for each further line: 14 pixels, three lines
  // and a step of 16 give 14 + 2 * 16 = 46. The available width is a parameter because a glyph on
  // the right can shorten it.
  auto measured = [&e, c](const QFont& font, int need, int have, int lines = 1, int step = 0) {
    e.needW = need;
    e.haveW = have;
    e.needH = QFontMetrics(font).height() + (lines - 1) * step;
    e.haveH = c->height();
    e.fontPx = drawnPixelSize(font);
  };
  if (auto* b2 = qobject_cast<const TQuibButton2*>(c)) {
    e.text = ShownCaption(b2->Caption());
    // An image list counts as a picture only with an index of 0 or more.
    e.icon = !b2->Glyph().isNull() || (b2->ImageList && b2->ImageIndex >= 0);
    if (!e.text.isEmpty())
      measured(b2->Font(), quibdraw::AutoWidthFor(b2->Font(), e.text, b2->Glyph(), b2->DropDownArrow(), 0), c->width());
  } else if (auto* b1 = qobject_cast<const TQuibButton*>(c)) {
    e.text = ShownCaption(b1->Caption());
    e.icon = !b1->Glyph().isNull() || (b1->ImageList && b1->ImageIndex >= 0);
    if (!e.text.isEmpty())
      measured(b1->Font(), quibdraw::AutoWidthFor(b1->Font(), e.text, b1->Glyph(), b1->DropDownArrow(), 0), c->width());
  } else if (auto* st = qobject_cast<const TQuibUnicodeSTButton*>(c)) {
    e.text = ShownCaption(st->Caption);
    e.icon = !st->Glyph().isNull() || !st->GlyphRightSide().isNull() || (st->ImageList && st->ImageIndex >= 0);
    if (!e.text.isEmpty()) {
      // Cut on the left (a centred caption wider than the control) counts as well as on the right;
      // a wrapped caption by its widest line.
      const int end = st->GlyphRightSide().isNull() ? st->width() : st->GlyphRightSide_OffsetX;
      // Negative when the caption begins to the left of the control; that part is cut too.
      const int start = st->CaptionX();
      const QStringList lines = st->CaptionLines();
      int widest = 0;
      for (const QString& line : lines)
        widest = std::max(widest, QFontMetrics(st->Font()).horizontalAdvance(line));
      // The need is the available width plus what sticks out on either side. With end 100, start
      // -10 and a widest line of 120, that is 100 + 10 + 10 = 120. A caption that fits gives
      // exactly end, so need and have are equal.
      measured(st->Font(), end + std::max(0, -start) + std::max(0, start + widest - end), end, int(lines.size()),
               st->LineStep());
    }
  } else if (auto* img = qobject_cast<const TImage*>(c)) {
    e.icon = !img->Picture().isNull();
  }
  // What assistive tools call it, apart from what it shows (an empty box stays empty).
  if (a)
    e.accessibleName = a->text(QAccessible::Name);
}

// Collects the entries of one window in a flat array, parents before their children. All positions
// are relative to the window's client area.
struct Walker {
  QWidget* window;
  QJsonArray out;

  // mapTo requires window to be an ancestor of w, which holds because the walk starts at window
  // and goes down through children.
  QRect inWindow(const QWidget* w, const QRect& r) const {
    return QRect(w->mapTo(window, r.topLeft()), r.size());
  }

  // The id is the entry's index in the array, read before appending. The same number is returned,
  // for the caller to pass on as the parent of further entries.
  int add(const QWidget* w, int parent, const QRect& rect, const QString& className, const Entry& e,
          bool scrolled, const QString& tip) {
    QJsonObject o;
    o[QStringLiteral("id")] = int(out.size());
    o[QStringLiteral("parent")] = parent;
    o[QStringLiteral("class")] = className;
    o[QStringLiteral("name")] = w->objectName();
    o[QStringLiteral("kind")] = e.kind;
    o[QStringLiteral("x")] = rect.x();
    o[QStringLiteral("y")] = rect.y();
    o[QStringLiteral("w")] = rect.width();
    o[QStringLiteral("h")] = rect.height();
    o[QStringLiteral("text")] = e.text;
    o[QStringLiteral("accName")] = e.accessibleName;
    o[QStringLiteral("needW")] = e.needW;
    o[QStringLiteral("haveW")] = e.haveW;
    o[QStringLiteral("needH")] = e.needH;
    o[QStringLiteral("haveH")] = e.haveH;
    o[QStringLiteral("fontPx")] = e.fontPx;
    o[QStringLiteral("icon")] = e.icon;
    o[QStringLiteral("elides")] = e.elides;
    // Reports whether there is a tooltip, not what it says.
    o[QStringLiteral("tooltip")] = !tip.isEmpty();
    o[QStringLiteral("scrolled")] = scrolled;
    o[QStringLiteral("enabled")] = w->isEnabled();
    o[QStringLiteral("focus")] = w->hasFocus();
    // Tests the Tab bit, so StrongFocus and WheelFocus count as well.
    o[QStringLiteral("tabStop")] = bool(w->focusPolicy() & Qt::TabFocus);
    out.append(o);
    return int(out.size()) - 1;
  }

  // Tabs are painted by the bar and are not widgets of their own, so the walk over child widgets
  // would miss them. Each visible one gets an entry below the bar's.
  void tabs(const QTabBar* bar, int parent, bool scrolled) {
    // A strip with its scroll arrows shown brings every tab into sight by them.
    bool arrows = false;
    // The scroll buttons are direct children of the bar and are told from other tool buttons by
    // their arrow type.
    for (const QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
      arrows = arrows || (b->isVisible() && b->arrowType() != Qt::NoArrow);
    for (int i = 0; i < bar->count(); ++i) {
      if (!bar->isTabVisible(i))
        continue;
      Entry e;
      e.kind = QStringLiteral("tab");
      e.text = ShownCaption(bar->tabText(i));
      e.icon = !bar->tabIcon(i).isNull();
      if (auto* adv = qobject_cast<const TAdvOfficeTabSet*>(bar))
        e.needW = adv->tabSizeHint(i).width();  // both include the gap to the next tab
      else
        e.needW = QFontMetrics(bar->font()).horizontalAdvance(e.text) + (e.icon ? bar->iconSize().width() + 4 : 0) +
                  bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
      e.haveW = bar->tabRect(i).width();
      e.elides = bar->elideMode() != Qt::ElideNone && !bar->tabToolTip(i).isEmpty();
      // With the arrows shown, a tab that lies even partly outside the bar counts as scrolled,
      // like content in a scroll box.
      add(bar, parent, inWindow(bar, bar->tabRect(i)), QStringLiteral("tab"), e,
          scrolled || (arrows && !bar->rect().contains(bar->tabRect(i))), bar->tabToolTip(i));
    }
  }

  // Like tabs, header sections are painted and not widgets, so they are read from the model.
  // Vertical headers are left out.
  void sections(const QHeaderView* h, int parent) {
    if (!h->model() || h->orientation() != Qt::Horizontal)
      return;
    const QFontMetrics fm(h->font());
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    for (int logical = 0; logical < h->count(); ++logical) {
      if (h->isSectionHidden(logical) || h->sectionSize(logical) <= 0)
        continue;
      Entry e;
      e.kind = QStringLiteral("header");
      e.text = h->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
      e.icon = !h->model()->headerData(logical, Qt::Horizontal, Qt::DecorationRole).isNull();
      const QString tip = h->model()->headerData(logical, Qt::Horizontal, Qt::ToolTipRole).toString();
      // A text of 50 with a margin of 4 needs 58. The column that shows the sort arrow needs the
      // mark and another margin on top: with a mark of 8 that makes 70.
      int need = fm.horizontalAdvance(e.text) + 2 * margin;
      if (h->isSortIndicatorShown() && h->sortIndicatorSection() == logical)
        need += h->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h) + margin;
      e.needW = need;
      e.haveW = h->sectionSize(logical);
      e.elides = h->textElideMode() != Qt::ElideNone && !tip.isEmpty();
      // The viewport position takes scrolling into account, so x can be negative. Sections are
      // passed on as scrolled in any case.
      const QRect r(h->sectionViewportPosition(logical), 0, h->sectionSize(logical), h->height());
      add(h, parent, QRect(h->viewport()->mapTo(window, r.topLeft()), r.size()), QStringLiteral("header"), e, true, tip);
    }
  }

  // Measures w, adds its entry, then its tabs or sections, then its children. The entry has to
  // come first because its id is the parent of all the others. The first class that matches
  // decides how w is measured.
  void walk(QWidget* w, int parent, bool scrolled) {
    Entry e;
    if (auto* c = qobject_cast<TQuibGraphicControl*>(w))
      measureQuib(c, e);
    else if (auto* l = qobject_cast<QLabel*>(w))
      measureLabel(l, e);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
      measureButton(b, e);
    else if (auto* h = qobject_cast<THTMLabel*>(w)) {
      e.kind = QStringLiteral("label");
      // Only the height is compared for these labels; the widths stay unmeasured.
      e.text = QuibAccessibility::PlainText(THTMLabel::ToRichText(h->HTMLText()));
      e.needH = h->TextHeight();
      e.haveH = h->height();
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      e.kind = QStringLiteral("group");
      e.text = ShownCaption(g->title());
      if (!e.text.isEmpty()) {
        e.needW = QFontMetrics(g->font()).horizontalAdvance(e.text) + 16;
        e.haveW = g->width();
      }
    } else if (qobject_cast<QTabBar*>(w)) {
      e.kind = QStringLiteral("tabbar");
    } else if (w->property("Caption").userType() == QMetaType::QString) {
      // Any other widget with a string property "Caption" reports that text as a panel, without
      // sizes.
      e.kind = QStringLiteral("panel");
      e.text = w->property("Caption").toString();
    }
    const QRect r = w == window ? w->rect() : inWindow(w, w->rect());
    const int id = add(w, parent, r, QString::fromLatin1(w->metaObject()->className()), e, scrolled, w->toolTip());
    if (auto* bar = qobject_cast<QTabBar*>(w))
      tabs(bar, id, scrolled);
    if (auto* h = qobject_cast<QHeaderView*>(w))
      sections(h, id);
    // A scroll box whose page fits shows all of it: its controls are checked as laid out.
    bool scrolls = qobject_cast<QAbstractScrollArea*>(w) != nullptr;
    // Other scroll areas count as scrolling whatever their content. For a QScrollArea the page
    // decides: 400 x 300 in a viewport of 400 x 280 scrolls because of its height.
    if (auto* box = qobject_cast<QScrollArea*>(w); box && box->widget())
      scrolls = box->widget()->width() > box->viewport()->width() || box->widget()->height() > box->viewport()->height();
    // Passed down the tree, so everything inside a scrolling area stays marked, however deep it
    // lies.
    const bool inScroll = scrolled || scrolls;
    for (QObject* o : w->children()) {
      auto* child = qobject_cast<QWidget*>(o);
      // A child that is a window of its own is skipped here because Report finds it among the
      // top-level widgets. A hidden child is left out with its whole subtree.
      if (!child || child->isWindow() || !child->isVisible())
        continue;
      walk(child, id, inScroll);
    }
  }
};

// x and y give the client area's corner on the screen, so an entry at x 10 in a window at x 200
// lies at 210. The frame contributes only its size, as frameW and frameH.
QJsonObject windowObject(QWidget* w) {
  QJsonObject o;
  o[QStringLiteral("class")] = QString::fromLatin1(w->metaObject()->className());
  o[QStringLiteral("name")] = w->objectName();
  o[QStringLiteral("title")] = w->windowTitle();
  const QRect g = w->frameGeometry();
  o[QStringLiteral("x")] = w->mapToGlobal(QPoint(0, 0)).x();
  o[QStringLiteral("y")] = w->mapToGlobal(QPoint(0, 0)).y();
  o[QStringLiteral("w")] = w->width();
  o[QStringLiteral("h")] = w->height();
  o[QStringLiteral("frameW")] = g.width();
  o[QStringLiteral("frameH")] = g.height();
  o[QStringLiteral("modal")] = w->isModal();
  o[QStringLiteral("active")] = w->isActiveWindow();
  o[QStringLiteral("widgets")] = LayoutReport::WindowEntries(w);
  return o;
}

// The buttons pushed out and the bars they belong to; moved again whenever the layout puts
// them back.
class BarBreaker : public QObject {
public:
  using QObject::QObject;
  // The move is put off until control returns to the event loop, because the layout may still be
  // placing the button during the event. The button can be deleted meanwhile, which the QPointer
  // detects.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)
      QTimer::singleShot(0, watched, [w = QPointer<QWidget>(qobject_cast<QWidget*>(watched))] {
        // The test also ends the cycle: the move sends another Move event, but by then x lies
        // beyond the parent's width and nothing more happens.
        if (w && w->parentWidget() && w->x() < w->parentWidget()->width())
          w->move(w->parentWidget()->width() + 8, w->y());
      });
    // The events are only observed; the button still handles them itself.
    return false;
  }
};

// Applies the disturbance before the report is built, so the report shows it. This is repeated for
// each request and so reaches windows opened since the last one; an unknown name changes nothing.
void writeReport(const QString& file) {
  const QString broken = qEnvironmentVariable("TRV_LAYOUT_BREAK");
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible())
      continue;
    if (broken == QLatin1String("bottombar"))
      LayoutReport::BreakBottomBars(w);
    else if (broken == QLatin1String("focus"))
      LayoutReport::BreakBottomBarFocus(w);
    else if (broken == QLatin1String("shrink"))
      LayoutReport::BreakWrappedCaptions(w);
  }
  // The report goes where whoever started the program asked for it: a host file.
  platform::HostFiles::write(file, QJsonDocument(LayoutReport::Report()).toJson(QJsonDocument::Compact), 0644);
}

} // namespace

namespace LayoutReport {

// A null or hidden window gives an empty array. The window's own entry has id 0 and parent -1.
QJsonArray WindowEntries(QWidget* window) {
  Walker walker{window, {}};
  if (window && window->isVisible())
    walker.walk(window, -1, false);
  return walker.out;
}

QJsonObject Report() {
  QJsonArray windows;
  bool locked = false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Desktop)
      continue;
    // One locked window is enough to make the whole program busy. Windows skipped above are not
    // asked.
    locked = locked || w->property(NavigationLockedProperty).toBool();
    windows.append(windowObject(w));
  }
  QJsonObject o;
  o[QStringLiteral("windows")] = windows;
  // Long work on the GUI thread shows the wait cursor or locks the navigation: the suite
  // waits for either to go, as a press meanwhile is ignored.
  o[QStringLiteral("busy")] = QApplication::overrideCursor() != nullptr || locked;
  // The screen's free area in the same units as the windows (scaled screens report less).
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The available area leaves out taskbars and the like. Without a primary screen the report has
    // no "screen" key.
    const QRect free = screen->availableGeometry();
    o[QStringLiteral("screen")] = QJsonObject{{QStringLiteral("x"), free.x()}, {QStringLiteral("y"), free.y()},
                                              {QStringLiteral("w"), free.width()}, {QStringLiteral("h"), free.height()},
                                              {QStringLiteral("scale"), screen->devicePixelRatio()}};
  }
  return o;
}

// Pushes the first visible button of each visible bar 8 pixels beyond the bar's right edge and has
// the filter keep it there.
void BreakBottomBars(QWidget* window) {
  // One filter serves all buttons and belongs to the application object, which must exist at the
  // first call.
  static BarBreaker* breaker = new BarBreaker(qApp);
  for (QWidget* bar : window->findChildren<QWidget*>(QStringLiteral("Panel_Unten"))) {
    if (!bar->isVisible())
      continue;
    for (QObject* o : bar->children()) {
      auto* button = qobject_cast<QWidget*>(o);
      if (!button || !button->isVisible() ||
          !(qobject_cast<TQuibGraphicControl*>(button) || qobject_cast<QAbstractButton*>(button)))
        continue;
      // The property remembers that the filter is in place, since each request comes through here
      // again.
      if (!button->property("LayoutReportBroken").toBool()) {
        button->setProperty("LayoutReportBroken", true);
        button->installEventFilter(breaker);
      }
      // Moved at once, because the filter acts only on later events and the report is built right
      // after this.
      button->move(bar->width() + 8, button->y());
      // Leaves the loop over the children, so one button per bar is affected.
      break;
    }
  }
}

// Takes the first button of each bar out of the Tab order, so its entry reports tabStop as false.
// Unlike BreakBottomBars it does not ask whether bar or button is visible.
void BreakBottomBarFocus(QWidget* window) {
  for (QWidget* bar : window->findChildren<QWidget*>(QStringLiteral("Panel_Unten"))) {
    for (QObject* o : bar->children()) {
      auto* button = qobject_cast<QWidget*>(o);
      if (!button || !(qobject_cast<TQuibGraphicControl*>(button) || qobject_cast<QAbstractButton*>(button)))
        continue;
      button->setProperty("QuibFocusFixed", true);
      button->setFocusPolicy(Qt::NoFocus);
      break;
    }
  }
}

// Puts captions of two or more lines on a single line in a smaller font. A tile treated once is
// skipped on the next request, as its WordWrap is then off.
void BreakWrappedCaptions(QWidget* window) {
  for (TQuibUnicodeSTButton* tile : window->findChildren<TQuibUnicodeSTButton*>()) {
    if (!tile->isVisible() || !tile->WordWrap || tile->CaptionLines().size() < 2)
      continue;
    // A smaller size until the caption fits its one line.
    QFont font = tile->Font();
    // Fixes the size in pixels. For a font set in points pixelSize would be -1 and the loop below
    // would not start.
    font.setPixelSize(QFontInfo(font).pixelSize());
    const int room = tile->CaptionRoom();
    // Goes down one pixel at a time and stops at 6, even if the caption is still wider than the
    // room.
    while (font.pixelSize() > 6 && QFontMetrics(font).horizontalAdvance(tile->Caption) > room)
      font.setPixelSize(font.pixelSize() - 1);
    tile->WordWrap = false;
    tile->setFont(font);
    // Both fonts of the tile get the reduced size, so they do not differ.
    tile->setFontHOT(font);
  }
}

// Does nothing unless TRV_LAYOUT_REPORT names a file. The application object must exist, as the
// watch and the timer hang on it.
void InstallFromEnvironment() {
  const QString file = qEnvironmentVariable("TRV_LAYOUT_REPORT");
  if (file.isEmpty() || !qApp)
    return;
  // Holds its own copy of the path because it is called long after this function has returned.
  const auto answer = [file] {
    const QString request = file + QStringLiteral(".request");
    if (!platform::HostFiles::exists(request))
      return;
    writeReport(file);
    // Removed only after the report has been written, so the request's disappearance shows that
    // writing is over. It also lets watch and timer share this function: the second to come finds
    // no request and returns.
    platform::HostFiles::remove(request);
  };
  // A request is answered as soon as it appears in the folder; a slow look twice a second
  // covers a folder the watch cannot follow.
  const qsizetype slash = file.lastIndexOf(u'/');
  platform::HostFiles::watchFolder(slash > 0 ? file.left(slash) : slash == 0 ? QStringLiteral("/") : QStringLiteral("."),
                                   qApp, answer);
  auto* timer = new QTimer(qApp);
  timer->setInterval(500);
  QObject::connect(timer, &QTimer::timeout, qApp, answer);
  timer->start();
}

} // namespace LayoutReport
