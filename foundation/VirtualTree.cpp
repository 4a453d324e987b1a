#include "foundation/VirtualTree.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSet>

#include <functional>

TVirtualTree::TVirtualTree(QWidget* parent) : QTreeView(parent), m_model(new TVirtualTreeModel(this)) {
  setModel(m_model);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformRowHeights(true);
  header()->setSectionsClickable(true);
  connect(m_model, &TVirtualTreeModel::VisibilityChanged, this, [this](TVirtualNode* n) {
    const QModelIndex i = m_model->IndexOf(n);
    setRowHidden(i.row(), i.parent(), !n->visible);
  });
  connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
    for (int r = first; r <= last; ++r) {
      TVirtualNode* n = m_model->NodeFromIndex(m_model->index(r, 0, parent));
      if (n && !n->visible) setRowHidden(r, parent, true);
    }
  });
  connect(m_model, &QAbstractItemModel::layoutChanged, this, &TVirtualTree::SyncHiddenRows);
  connect(m_model, &QAbstractItemModel::modelReset, this, &TVirtualTree::SyncHiddenRows);
}

bool TVirtualTree::IsSelected(const TVirtualNode* node) const {
  return selectionModel() && selectionModel()->isSelected(m_model->IndexOf(node));
}

void TVirtualTree::SetSelected(TVirtualNode* node, bool selected) {
  selectionModel()->select(m_model->IndexOf(node), (selected ? QItemSelectionModel::Select
                                                            : QItemSelectionModel::Deselect) |
                                                       QItemSelectionModel::Rows);
}

QList<TVirtualNode*> TVirtualTree::SelectedNodes() const {
  QList<TVirtualNode*> out;
  for (TVirtualNode* n : m_model->AllNodes())
    if (IsSelected(n)) out << n;
  return out;
}

void TVirtualTree::SortTree(int column, Qt::SortOrder order) {
  m_sortColumn = column;
  m_sortDirection = order;
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(column, order);
  m_model->SortTree(column, order);
}

void TVirtualTree::syncNode(TVirtualNode* node) {
  // Rows by their position: looking each child up in its parent costs a scan per row.
  const QModelIndex parent = m_model->IndexOf(node);
  int row = 0;
  for (auto& c : node->children) {
    // Only rows that change: each call makes the view lay out all rows again.
    if (isRowHidden(row, parent) != !c->visible)
      setRowHidden(row, parent, !c->visible);
    ++row;
    if (!c->children.empty())
      syncNode(c.get());
  }
}

void TVirtualTree::SyncHiddenRows() { syncNode(m_model->RootNode()); }

// Each call of the view's own setter makes and drops a persistent index of the row: asking every
// row of a long list cost more than the rest of the grouping.
void TVirtualTree::SpanFirstColumnOnly(const QModelIndexList& rows) {
  QSet<QPersistentModelIndex> now;
  now.reserve(rows.size());
  for (const QModelIndex& i : rows)
    now.insert(i.siblingAtColumn(0));
  for (const QPersistentModelIndex& was : std::as_const(m_spanned))
    if (was.isValid() && !now.contains(was))
      setFirstColumnSpanned(was.row(), was.parent(), false);
  m_spanned.clear();
  for (const QPersistentModelIndex& i : std::as_const(now)) {
    setFirstColumnSpanned(i.row(), i.parent(), true);
    m_spanned.append(i);
  }
}

void TVirtualTree::SpanFirstColumnOnlyPlain(const QModelIndexList& rows) {
  QSet<QPersistentModelIndex> now;
  for (const QModelIndex& i : rows)
    now.insert(i.siblingAtColumn(0));
  std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
    for (int r = 0; r < m_model->rowCount(parent); ++r) {
      const QModelIndex i = m_model->index(r, 0, parent);
      setFirstColumnSpanned(r, parent, now.contains(i));
      walk(i);
    }
  };
  walk(QModelIndex());
  m_spanned = QList<QPersistentModelIndex>(now.cbegin(), now.cend());
}

// Space ticks the row's box from whichever column has the focus, as a click on the box does:
// the view alone toggles it only when the box's own column is the current one.
void TVirtualTree::keyPressEvent(QKeyEvent* event) {
  const QModelIndex current = currentIndex();
  if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) && event->modifiers() == Qt::NoModifier &&
      current.isValid() && current.column() != 0) {
    const QModelIndex box = current.siblingAtColumn(0);
    if (m_model->flags(box) & Qt::ItemIsUserCheckable) {
      const auto state = Qt::CheckState(box.data(Qt::CheckStateRole).toInt());
      m_model->setData(box, state == Qt::Checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
      event->accept();
      return;
    }
  }
  QTreeView::keyPressEvent(event);
}
