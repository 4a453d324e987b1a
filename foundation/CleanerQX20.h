#pragma once
// The result tree presenter every cleaner page shares (drive, registry, internet and privacy
// cleaners, and the crash analysis in a mode of its own).
//
// A cleaner page shows its findings in a TVirtualTree whose root rows are group headers (one
// per category, browser or kind of trace) with the found objects as their children, and keeps
// a second tree of the same layout for what was deleted. TCleanerQX20 paints the header rows
// (check box, 32-px icon, two lines of text with counts, a size or count at the right edge, an
// expand/collapse button), turns a click on that button into expanding or collapsing the group,
// and offers four housekeeping walks over one level of a tree. Ordinary rows are left to the
// page (its model's texts and icons).
//
// How a page uses it:
//   CleanerQX20 = new TCleanerQX20(resultTree);   // also installs the header delegate
//   CleanerQX20->Init_Tree(deletedTree);
//   CleanerQX20->IsHeader = [](const TVirtualNode* n) { ... };
//   CleanerQX20->HeaderOf = [this](TVirtualTree* t, TVirtualNode* n) { return TCleanerHeader{...}; };
//   after grouping: CleanerQX20->SpanHeaders(tree) so a header row takes the whole width.
//
// TCleanerStatus is the summary each page keeps in CurrentStatus; the start page and the
// one-click optimizer read it after pressing the page's Search or Delete button.
#include "foundation/VirtualTree.h"

#include <QObject>
#include <QRect>
#include <QStringList>
#include <functional>

class QPainter;

struct TCleanerStatus {
  quint32 Deleted_Objects = 0;
  qint64 Deleted_Bytes = 0;
  quint32 Found_Objects = 0;
  qint64 Found_Bytes = 0;
  quint32 Checked_Objects = 0;
  qint64 Checked_Bytes = 0;
};

// What a header row shows: its icon, two lines of text, the unit of its count and the counts.
// The painter draws it and a screen reader reads the same texts as the row's name.
struct TCleanerHeader {
  int stripeIndex = -1;
  QString text1;
  QString text2;
  QString unitText;
  qint64 checked = 0;
  qint64 bytes = 0;
  qint64 total = 0;
  QString iconPath;
};

class TCleanerQX20 : public QObject {
  Q_OBJECT
public:
  explicit TCleanerQX20(TVirtualTree* Tree);

  // Mouse handlers, the header delegate and the header rows' names on a tree; the tree draws no
  // expand buttons.
  void Init_Tree(TVirtualTree* Tree);

  void CleanerTree_PaintHeader(TVirtualTree* Tree, QPainter& TargetCanvas, TVirtualNode* Node, const QRect& ItemRect,
                               int stripeIndex, const QString& HeaderText1, const QString& HeaderText2,
                               const QString& UnitText, qint64 CheckedCount, qint64 CheckedMB, qint64 TotalCount,
                               const QString& IconFullPath);
  // UnitText is a count text ("{%1|%1 file|%1 files}"). The texts the painter writes, for a
  // header with these counts (tests and reports).
  QString HeaderLine1(bool checkSupport, const QString& HeaderText1, const QString& UnitText, qint64 CheckedCount,
                      qint64 TotalCount) const;
  QString RightText(bool checkSupport, const QString& UnitText, qint64 CheckedCount, qint64 CheckedMB,
                    qint64 TotalCount) const;

  void CleanerTree_OnMouseMove(TVirtualTree* Tree, const QPoint& pos);
  void CleanerTree_OnMouseUp(TVirtualTree* Tree, Qt::MouseButton Button, const QPoint& pos);

  int CleanerTree_Remove_empty_Headers(TVirtualTree* Tree, int Level);
  int CleanerTree_Collapse_if_all_Childs_invisible(TVirtualTree* Tree, int Level);
  int CleanerTree_MakeInvisible_if_all_Childs_invisible(TVirtualTree* Tree, int Level);
  int CleanerTree_Collapse_if_all_Childs_are_collapsed(TVirtualTree* Tree, int Level);

  // Makes every header row of the tree span all columns.
  void SpanHeaders(TVirtualTree* Tree);

  // A header row's texts as it paints them: the first that is not empty (the row's accessible
  // name), and the others, the size at its right last (the description). Empty for other rows.
  QString HeaderName(TVirtualTree* Tree, const TVirtualNode* Node) const;
  QString HeaderDescription(TVirtualTree* Tree, const TVirtualNode* Node) const;
  // Ticks a header with all its rows, or unticks them: a click on its box and Space on the row.
  // False when the row is no header with a box.
  bool ToggleHeader(TVirtualTree* Tree, TVirtualNode* Node);

  // The page tells which rows are headers and what each shows; the presenter paints them.
  std::function<bool(const TVirtualNode*)> IsHeader;
  std::function<TCleanerHeader(TVirtualTree*, TVirtualNode*)> HeaderOf;

  int fLastHeaderButton_X = 0;
  int fLastHeaderButton_Y = 0;
  int fLastHeaderButton_Width = 0;
  int fLastHeaderButton_height = 0;
  bool FLAG_RC_MODE = false;
  bool FLAG_CA_MODE = false;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The header's painted texts that are not empty: first line, second line, right text.
  QStringList headerLines(TVirtualTree* Tree, const TVirtualNode* Node) const;

  QList<TVirtualTree*> m_trees;
};
