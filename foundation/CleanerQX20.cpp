/*
 * Draws and drives the tall header rows of one or more virtual trees. Init_Tree hooks a tree up:
 * HeaderDelegate paints, sizes and ticks the rows that IsHeader accepts, with texts and counts
 * from HeaderOf, and an event filter on the viewport serves the expand button. Painting and the
 * accessible texts share HeaderLine1 and RightText, so what is read matches what is seen. Painting
 * also records where the button was drawn, and the mouse handlers depend on that. The remaining
 * methods remove, hide, collapse or span nodes, mostly one tree level at a time.
 */
#include "foundation/CleanerQX20.h"

#include <functional>

#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include "foundation/MachinePictures.h"
#include "foundation/ShellIcon.h"
#include "platform/WinPath.h"

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using ModuleCodes::Format_Size;

namespace {

// Any state other than the two checked ones counts as not checked, so ToggleHeader turns a partly
// ticked header into a checked one.
bool checked(TCheckState s) { return s == TCheckState::csCheckedNormal || s == TCheckState::csCheckedPressed; }

// Paints header rows through the presenter; other rows as the tree would.
class HeaderDelegate : public QStyledItemDelegate {
public:
  // The tree is the QObject parent and deletes the delegate, because setItemDelegate does not take
  // ownership.
  HeaderDelegate(TCleanerQX20* presenter, TVirtualTree* tree)
      : QStyledItemDelegate(tree), m_presenter(presenter), m_tree(tree) {}

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    TVirtualNode* n = m_tree->Model()->NodeFromIndex(index);
    if (n && index.column() == 0 && m_presenter->IsHeader && m_presenter->IsHeader(n) && m_presenter->HeaderOf) {
      QRect r = option.rect;
      // The row is widened to the whole viewport, which drops the tree's own indentation;
      // CleanerTree_PaintHeader adds it back for nested headers after filling the background.
      r.setLeft(0);
      r.setRight(m_tree->viewport()->width() - 1);
      const TCleanerHeader h = m_presenter->HeaderOf(m_tree, n);
      // The painter is shared with the other rows, and the header code changes its font, pen and
      // brush.
      p->save();
      m_presenter->CleanerTree_PaintHeader(m_tree, *p, n, r, h.stripeIndex, h.text1, h.text2, h.unitText, h.checked,
                                           h.bytes, h.total, h.iconPath);
      p->restore();
      return;
    }
    QStyledItemDelegate::paint(p, option, index);
  }

  // The fixed 48 pixels go with the text offsets in CleanerTree_PaintHeader, whose second line
  // spans 25 to 43. Differing heights work only because Init_Tree turns uniform row heights off.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    TVirtualNode* n = m_tree->Model()->NodeFromIndex(index);
    if (n && m_presenter->IsHeader && m_presenter->IsHeader(n))
      return {option.rect.width(), 48};
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(qMax(s.height(), 20));
    return s;
  }

  bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    TVirtualNode* n = m_tree->Model()->NodeFromIndex(index);
    if (n && m_presenter->IsHeader && m_presenter->IsHeader(n)) {
      // The header's check box sits at the left; the tree does not know where we drew it.
      if (e->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(e);
        // Takes off the same single indentation step that painting adds below the top level,
        // however deep the node is. With an indentation of 20, a click at 30 on a nested header
        // gives 10 and hits the box area; one at 60 gives 40 and misses. The 36 must match the box
        // space L in CleanerTree_PaintHeader.
        const int x = me->position().toPoint().x() - m_tree->indentation() * (n->parent && n->parent->parent ? 1 : 0);
        return x >= 0 && x < 36 && m_presenter->ToggleHeader(m_tree, n);
      }
      // Space on the row ticks the group as a click on its box does.
      if (e->type() == QEvent::KeyPress) {
        const auto* ke = static_cast<QKeyEvent*>(e);
        if ((ke->key() == Qt::Key_Space || ke->key() == Qt::Key_Select) && ke->modifiers() == Qt::NoModifier)
          return m_presenter->ToggleHeader(m_tree, n);
      }
      // The base class is kept out for headers, as it would look for a check box at the standard
      // place instead of the painted one.
      return false;
    }
    return QStyledItemDelegate::editorEvent(e, model, option, index);
  }

private:
  TCleanerQX20* m_presenter;
  TVirtualTree* m_tree;
};

// The longest prefix of Text that fits Width with "..." appended (halving); empty when not
// even "..." fits.
QString shortened(const QFontMetrics& fm, const QString& text, int width) {
  if (fm.horizontalAdvance(text) <= width)
    return text;
  const QString dots = u"..."_s;
  if (fm.horizontalAdvance(dots) > width)
    return {};
  // The first lo characters with the dots always fit, which holds at 0 because the dots alone were
  // tested above. mid is rounded up so that the search ends: with lo 3 and hi 4, rounding down
  // would try 3 again and again.
  int lo = 0, hi = int(text.size());
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (fm.horizontalAdvance(text.left(mid) + dots) <= width)
      lo = mid;
    else
      hi = mid - 1;
  }
  return text.left(lo) + dots;
}

// The root, which has no parent, gives -1, its children 0 and their children 1. Level arguments in
// this class count the same way.
int levelOf(const TVirtualNode* n) {
  int level = -1;
  for (const TVirtualNode* p = n; p && p->parent; p = p->parent)
    ++level;
  return level;
}

// The result is a separate list, so callers can hide or collapse nodes while walking it. Its
// pointers hold only until the nodes are deleted.
std::vector<TVirtualNode*> nodesOfLevel(TVirtualTree* tree, int level) {
  std::vector<TVirtualNode*> out;
  for (TVirtualNode* n : tree->Model()->AllNodes())
    if (levelOf(n) == level)
      out.push_back(n);
  return out;
}

} // namespace

// The first tree becomes the presenter's parent and so ends its life; further trees are added
// through Init_Tree.
TCleanerQX20::TCleanerQX20(TVirtualTree* Tree) : QObject(Tree) { Init_Tree(Tree); }

void TCleanerQX20::Init_Tree(TVirtualTree* Tree) {
  // Calling this again for a tree already served does nothing, so the delegate and the event
  // filter are installed once per tree.
  if (!Tree || m_trees.contains(Tree))
    return;
  m_trees << Tree;
  Tree->setRootIsDecorated(false);
  Tree->setItemDelegate(new HeaderDelegate(this, Tree));
  // Without tracking, move events come only while a button is held, and the hand cursor over the
  // expand button would not appear.
  Tree->viewport()->setMouseTracking(true);
  Tree->viewport()->installEventFilter(this);
  Tree->setUniformRowHeights(false);
  // A header row has no cell texts of its own: it is read by what it paints.
  // The presenter may go before a second tree it serves (it lives in the first).
  Tree->Model()->OnGetPaintedText = [self = QPointer<TCleanerQX20>(this), Tree](const TVirtualNode* n, int role) {
    if (!self)
      return QString();
    return role == Qt::AccessibleTextRole ? self->HeaderName(Tree, n) : self->HeaderDescription(Tree, n);
  };
}

// Builds the header's text as up to three lines in a fixed order: title with count, second text,
// right-hand text. Blank ones are dropped, so the positions are not fixed; a row that is no header
// gives an empty list.
QStringList TCleanerQX20::headerLines(TVirtualTree* Tree, const TVirtualNode* Node) const {
  if (!Node || !IsHeader || !HeaderOf || !IsHeader(Node))
    return {};
  const TCleanerHeader h = HeaderOf(Tree, const_cast<TVirtualNode*>(Node));
  const bool checkSupport = Node->checkType != TCheckType::ctNone;
  QString second = h.text2;
  // Markup is stripped as in painting: "<b>3 items</b>" becomes "3 items".
  second.remove(QRegularExpression(u"<[^>]*>"_s));
  QStringList lines;
  for (const QString& line : {HeaderLine1(checkSupport, h.text1, h.unitText, h.checked, h.total), second,
                              RightText(checkSupport, h.unitText, h.checked, h.bytes, h.total)})
    if (!line.trimmed().isEmpty())
      lines << line;
  return lines;
}

QString TCleanerQX20::HeaderName(TVirtualTree* Tree, const TVirtualNode* Node) const {
  // value(0) gives an empty string for an empty list, so rows that are no headers need no test
  // here.
  return headerLines(Tree, Node).value(0);
}

QString TCleanerQX20::HeaderDescription(TVirtualTree* Tree, const TVirtualNode* Node) const {
  return headerLines(Tree, Node).mid(1).join(u", "_s);
}

// Works only where a check box is drawn, hence the refusal for ctNone and under FLAG_CA_MODE. The
// result tells editorEvent whether the event was used.
bool TCleanerQX20::ToggleHeader(TVirtualTree* Tree, TVirtualNode* Node) {
  if (!Tree || !Node || Node->checkType == TCheckType::ctNone || FLAG_CA_MODE || !IsHeader || !IsHeader(Node))
    return false;
  Tree->Model()->SetCheckState(Node, checked(Node->checkState) ? TCheckState::csUncheckedNormal
                                                               : TCheckState::csCheckedNormal);
  return true;
}

bool TCleanerQX20::eventFilter(QObject* watched, QEvent* event) {
  for (TVirtualTree* t : std::as_const(m_trees)) {
    if (watched != t->viewport())
      continue;
    if (event->type() == QEvent::MouseMove)
      CleanerTree_OnMouseMove(t, static_cast<QMouseEvent*>(event)->position().toPoint());
    else if (event->type() == QEvent::MouseButtonRelease)
      CleanerTree_OnMouseUp(t, static_cast<QMouseEvent*>(event)->button(),
                            static_cast<QMouseEvent*>(event)->position().toPoint());
  }
  // Events are only watched: returning true would keep clicks and moves from the tree's own
  // selection and delegate handling.
  return false;
}

// With check support, 3 of 5 ticked passes "3/5" to Counted, while all 5 ticked gives the plain
// count. Under FLAG_RC_MODE such a header keeps its bare title, because RightText shows the count
// instead. Without check support the count is added even when it is 0, except under FLAG_CA_MODE.
QString TCleanerQX20::HeaderLine1(bool checkSupport, const QString& HeaderText1, const QString& UnitText,
                                  qint64 CheckedCount, qint64 TotalCount) const {
  if (checkSupport && TotalCount > 0 && !FLAG_RC_MODE && !FLAG_CA_MODE) {
    if (CheckedCount == TotalCount)
      return HeaderText1 + u" ("_s + PM::Counted(UnitText, TotalCount) + u')';
    return HeaderText1 + u" ("_s +
           PM::Counted(UnitText, TotalCount, 1, QString::number(CheckedCount) + u'/' + QString::number(TotalCount)) + u')';
  }
  if (!checkSupport && !FLAG_CA_MODE)
    return HeaderText1 + u" ("_s + PM::Counted(UnitText, TotalCount) + u')';
  return HeaderText1;
}

// Outside FLAG_RC_MODE this is the size of what is ticked, and empty when nothing is. CheckedMB
// receives the bytes field of TCleanerHeader, both from painting and from headerLines. An empty
// total or the folder unit gives no text in either mode.
QString TCleanerQX20::RightText(bool checkSupport, const QString& UnitText, qint64 CheckedCount, qint64 CheckedMB,
                                qint64 TotalCount) const {
  if (TotalCount <= 0 || UnitText == PM::MESSAGE_COUNT_FOLDERS)
    return {};
  if (FLAG_RC_MODE) {
    if (!checkSupport || CheckedCount == TotalCount)
      return PM::Counted(UnitText, TotalCount);
    return PM::Counted(UnitText, TotalCount, 1, QString::number(CheckedCount) + u'/' + QString::number(TotalCount));
  }
  return CheckedCount > 0 ? Format_Size(CheckedMB) : QString();
}

// Paints from back to front: background, check box, icon, texts, expand button, separator and
// focus frame. ItemRect stays the full row, while R loses its indentation on the left after the
// fill, so the background still reaches the edge.
void TCleanerQX20::CleanerTree_PaintHeader(TVirtualTree* Tree, QPainter& p, TVirtualNode* Node, const QRect& ItemRect,
                                           int stripeIndex, const QString& HeaderText1, const QString& HeaderText2,
                                           const QString& UnitText, qint64 CheckedCount, qint64 CheckedMB,
                                           qint64 TotalCount, const QString& IconFullPath) {
  if (!Node || !Node->visible || !Tree)
    return;
  QRect R = ItemRect;
  const int h = R.height();
  const bool checkSupport = Node->checkType != TCheckType::ctNone;
  // Space kept at the left: 36 pixels with a check box, 4 without. Icon and texts are placed from
  // it.
  const int L = checkSupport && !FLAG_CA_MODE ? 36 : 4;
  const QModelIndex index = Tree->Model()->IndexOf(Node);
  const bool expanded = Tree->isExpanded(index);
  const bool selected = Tree->IsSelected(Node);
  QColor back = Qt::white;
  if (expanded)
    back = QColor(224, 224, 224);
  if (selected)
    back = QColor(205, 231, 255);
  p.fillRect(R, back);
  QFont font = Tree->font();
  font.setPointSize(10);
  p.setFont(font);
  if (Node->parent && Node->parent->parent)
    R.setLeft(R.left() + Tree->indentation());
  if (checkSupport && !FLAG_CA_MODE) {
    QStyleOptionButton box;
    const int size = Tree->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    box.rect = QRect(R.left() + 4 + 4, R.top() + (h - size) / 2, size, size);
    box.state = QStyle::State_Enabled;
    // A state that is neither checked nor unchecked is drawn as the partial mark.
    box.state |= checked(Node->checkState)                                     ? QStyle::State_On
                 : Node->checkState == TCheckState::csUncheckedNormal ||
                         Node->checkState == TCheckState::csUncheckedPressed ? QStyle::State_Off
                                                                             : QStyle::State_NoChange;
    Tree->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, Tree);
  }
  const QRect iconRect(R.left() + L + 2, R.top() + (h - 32) / 2, 32, 32);
  // An icon path wins over the stripe picture. With neither, the space stays empty and the texts
  // do not move.
  if (!IconFullPath.isEmpty()) {
    const QIcon icon(QPixmap::fromImage(Shell_GetIcon(IconFullPath, 0, 32)));
    icon.paint(&p, iconRect);
  } else if (MainStripe && stripeIndex >= 0) {
    p.drawImage(iconRect, MainStripe->GetOnePngImage(32, stripeIndex, false, 1.0f));
  }
  const QString line1 = HeaderLine1(checkSupport, HeaderText1, UnitText, CheckedCount, TotalCount);
  font.setPointSize(11);
  p.setFont(font);
  p.setPen(Qt::black);
  const int textX = R.left() + L + 38;
  // The title ends 128 pixels before the right edge: 48 for the button and its margin, 80 for the
  // right-hand text. A row 600 wide with L at 36 leaves 398. Narrow rows can make this negative,
  // hence the qMax below.
  const int textW = R.width() - 38 - L - 38 - 90;
  const QString t1 = shortened(p.fontMetrics(), line1, qMax(0, textW));
  // A title without a second line sits in the middle of the row; with one it moves up to make
  // room.
  if (!t1.isEmpty())
    p.drawText(QRect(textX, HeaderText2.isEmpty() ? R.top() + 14 : R.top() + 3, textW, 20),
               Qt::AlignLeft | Qt::AlignVCenter, t1);
  if (!HeaderText2.isEmpty()) {
    font.setPointSize(10);
    p.setFont(font);
    p.setPen(QColor(64, 64, 64));
    QString plain = HeaderText2;
    plain.remove(QRegularExpression(u"<[^>]*>"_s));
    const QString t2 = shortened(p.fontMetrics(), plain, qMax(0, textW));
    p.drawText(QRect(textX, R.top() + 25, textW, 18), Qt::AlignLeft | Qt::AlignVCenter, t2);
  }
  const QString right = RightText(checkSupport, UnitText, CheckedCount, CheckedMB, TotalCount);
  if (!right.isEmpty()) {
    font.setPointSize(11);
    p.setFont(font);
    p.setPen(Qt::black);
    // The text is measured so that it ends just before the button whatever its length.
    const int w = p.fontMetrics().horizontalAdvance(right);
    p.drawText(QRect(R.right() - w - 48, R.top() + 14, w + 2, 20), Qt::AlignLeft | Qt::AlignVCenter, right);
  }
  const QString picture = quib_apptools2::AppFolder +
                          (expanded ? u"\\skins\\button_collapse_normal.png"_s : u"\\skins\\button_expand_normal.png"_s);
  const QImage button = MachinePictures::Picture(platform::WinPath::toHost(picture));
  const int by = R.top() + (h - 30) / 2;
  // A drawn triangle stands in when the picture cannot be had, so the button stays visible and its
  // click area unchanged.
  if (!button.isNull())
    p.drawImage(QPoint(R.right() - 42, by), button);
  else
    p.drawText(QRect(R.right() - 42, by, 32, 30), Qt::AlignCenter, expanded ? u"\u25B2"_s : u"\u25BC"_s);
  // One set of fields serves all rows and trees and holds the header painted last. X is in
  // viewport coordinates and equal for all headers painted at the same viewport width; Y is
  // relative to the row, 9 for a height of 48.
  fLastHeaderButton_X = R.right() - 42;
  fLastHeaderButton_Y = (h - 30) / 2;
  fLastHeaderButton_Width = 32;
  fLastHeaderButton_height = 30;
  const int idx = Node->indexInParent();
  // Siblings are counted whether visible or not, so a header followed only by hidden ones still
  // gets its separator.
  const bool hasNext = Node->parent && idx + 1 < int(Node->parent->children.size());
  if (!expanded && !selected && hasNext) {
    p.setPen(QColor(240, 240, 240));
    p.drawLine(R.left() + 32, R.bottom(), R.right() - 32, R.bottom());
  }
  // The row the keyboard is on shows it, selected or not (Space ticks it).
  if (Tree->hasFocus() && Tree->currentIndex().isValid() && Tree->currentIndex().siblingAtColumn(0) == index) {
    p.setPen(QPen(Tree->palette().color(QPalette::Highlight), 2));
    p.setBrush(Qt::NoBrush);
    // Uses ItemRect, so the frame also surrounds the indentation. The inset of 1 keeps the pen, 2
    // wide, inside the row.
    p.drawRect(QRectF(ItemRect).adjusted(1, 1, -1, -1));
  }
}

// The hand cursor depends on the row having children and on the recorded x range; IsHeader is not
// asked.
void TCleanerQX20::CleanerTree_OnMouseMove(TVirtualTree* Tree, const QPoint& pos) {
  TVirtualNode* n = Tree->Model()->NodeFromIndex(Tree->indexAt(pos));
  if (n && !n->children.empty() && pos.x() >= fLastHeaderButton_X &&
      pos.x() <= fLastHeaderButton_X + fLastHeaderButton_Width)
    Tree->viewport()->setCursor(Qt::PointingHandCursor);
  else
    Tree->viewport()->unsetCursor();
}

void TCleanerQX20::CleanerTree_OnMouseUp(TVirtualTree* Tree, Qt::MouseButton Button, const QPoint& pos) {
  if (Button != Qt::LeftButton && Button != Qt::MiddleButton)
    return;
  const QModelIndex index = Tree->indexAt(pos);
  TVirtualNode* n = Tree->Model()->NodeFromIndex(index);
  // A recorded X below 1 gives no usable button, and clicks in the left 100 pixels are left to the
  // check box and title. In a viewport 600 wide the button starts at 557, so 557 to 589 counts, at
  // any height within the row.
  if (!n || n->children.empty() || fLastHeaderButton_X < 1 || pos.x() <= 100 || pos.x() < fLastHeaderButton_X ||
      pos.x() > fLastHeaderButton_X + fLastHeaderButton_Width)
    return;
  // Expansion belongs to the index in column 0, while the click may have landed in another column.
  const QModelIndex first = Tree->Model()->IndexOf(n, 0);
  Tree->setExpanded(first, !Tree->isExpanded(first));
}

// Returns how many nodes were deleted. A parent emptied by this call stays, so several levels must
// be handled from the deepest up.
int TCleanerQX20::CleanerTree_Remove_empty_Headers(TVirtualTree* Tree, int Level) {
  std::vector<TVirtualNode*> empty;
  for (TVirtualNode* n : nodesOfLevel(Tree, Level))
    if (n->children.empty())
      empty.push_back(n);
  Tree->Model()->DeleteNodes(empty);
  return int(empty.size());
}

// A node without children counts as having none visible and is collapsed too. The result is 0
// whatever was collapsed, not a count.
int TCleanerQX20::CleanerTree_Collapse_if_all_Childs_invisible(TVirtualTree* Tree, int Level) {
  for (TVirtualNode* n : nodesOfLevel(Tree, Level)) {
    const QModelIndex i = Tree->Model()->IndexOf(n);
    if (!Tree->isExpanded(i))
      continue;
    bool anyVisible = false;
    for (const auto& c : n->children)
      anyVisible = anyVisible || c->visible;
    if (!anyVisible)
      Tree->collapse(i);
  }
  return 0;
}

// Only hides, and never shows a node again. A hidden header counts as an invisible child one level
// up, so deeper levels must be handled first: hiding the last visible node of level 1 lets the
// next call for level 0 hide its parent.
int TCleanerQX20::CleanerTree_MakeInvisible_if_all_Childs_invisible(TVirtualTree* Tree, int Level) {
  for (TVirtualNode* n : nodesOfLevel(Tree, Level)) {
    if (!n->visible)
      continue;
    bool anyVisible = false;
    for (const auto& c : n->children)
      anyVisible = anyVisible || c->visible;
    if (!anyVisible)
      Tree->Model()->SetVisible(n, false);
  }
  return 0;
}

// Only direct children are looked at, and a child without children counts as collapsed. An
// expanded node holding nothing but plain rows is therefore closed as well. For nested headers,
// start at the deepest level.
int TCleanerQX20::CleanerTree_Collapse_if_all_Childs_are_collapsed(TVirtualTree* Tree, int Level) {
  for (TVirtualNode* n : nodesOfLevel(Tree, Level)) {
    const QModelIndex i = Tree->Model()->IndexOf(n);
    if (!Tree->isExpanded(i))
      continue;
    bool anyExpanded = false;
    for (const auto& c : n->children)
      anyExpanded = anyExpanded || Tree->isExpanded(Tree->Model()->IndexOf(c.get()));
    if (!anyExpanded)
      Tree->collapse(i);
  }
  return 0;
}

void TCleanerQX20::SpanHeaders(TVirtualTree* Tree) {
  // Headers stand at every level (a browser, its kinds below it): each takes the whole row,
  // or its text is clipped to the first column once its parent opens.
  TVirtualTreeModel* m = Tree->Model();
  QModelIndexList headers;
  // A std::function, because the lambda has to call itself. It goes down only through headers, so
  // a header below an ordinary row is not reached.
  std::function<void(TVirtualNode*)> span = [&](TVirtualNode* parent) {
    // The root has no index of its own: an invalid QModelIndex is the parent of top-level rows.
    // The position in children serves as the row number.
    const QModelIndex at = parent == m->RootNode() ? QModelIndex() : m->IndexOf(parent);
    for (int r = 0; r < int(parent->children.size()); ++r) {
      TVirtualNode* child = parent->children[size_t(r)].get();
      if (IsHeader && IsHeader(child)) {
        headers.append(m->index(r, 0, at));
        span(child);
      }
    }
  };
  span(m->RootNode());
  // The headers are passed on in one list, which covers only the nodes present at this call.
  Tree->SpanFirstColumnOnly(headers);
}
