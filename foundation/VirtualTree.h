#pragma once
// The list and result trees of every page: a tree view over a model whose rows carry the
// page's fixed node records (TTreeData_...), with check boxes (plain and tri-state), hidden
// rows and owner-supplied texts, icons and sort order.
#include "foundation/VirtualTreeModel.h"

#include <QTreeView>

class TVirtualTree : public QTreeView {
  Q_OBJECT
public:
  explicit TVirtualTree(QWidget* parent = nullptr);

  TVirtualTreeModel* Model() const { return m_model; }
  bool IsSelected(const TVirtualNode* node) const;
  void SetSelected(TVirtualNode* node, bool selected);
  QList<TVirtualNode*> SelectedNodes() const;

  // Sort state of the header.
  int SortColumn() const { return m_sortColumn; }
  Qt::SortOrder SortDirection() const { return m_sortDirection; }
  void SortTree(int column, Qt::SortOrder order);

  // Applies every node's visible flag to the view's rows.
  void SyncHiddenRows();

  // Makes the first column of exactly these rows (an index of any cell of each) take the whole
  // row. Only the rows an earlier call spanned are unspanned: a long list of plain rows is not
  // asked row by row. Rows are spanned through here alone.
  void SpanFirstColumnOnly(const QModelIndexList& rows);
  // The same by telling every row of the model whether it spans.
  void SpanFirstColumnOnlyPlain(const QModelIndexList& rows);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void syncNode(TVirtualNode* node);

  QList<QPersistentModelIndex> m_spanned;  // the rows the last span call spanned

  TVirtualTreeModel* m_model;
  int m_sortColumn = -1;
  Qt::SortOrder m_sortDirection = Qt::AscendingOrder;
};
