#pragma once
// The node tree behind every page's list and result trees: node records (TTreeData_...) with
// check boxes (plain and tri-state), hidden rows and owner-supplied texts and sort order. Qt
// Core only, so the engines fill and read the same trees the windows show.
#include <QAbstractItemModel>
#include <QHash>
#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

enum class TCheckType { ctNone, ctCheckBox, ctTriStateCheckBox, ctRadioButton };
enum class TCheckState {
  csUncheckedNormal,
  csUncheckedPressed,
  csCheckedNormal,
  csCheckedPressed,
  csMixedNormal,
  csMixedPressed
};

struct TVirtualNode {
  std::any data;  // the node record
  TCheckType checkType = TCheckType::ctNone;
  TCheckState checkState = TCheckState::csUncheckedNormal;
  bool visible = true;
  TVirtualNode* parent = nullptr;
  std::vector<std::unique_ptr<TVirtualNode>> children;

  template <class T> T* Data() { return std::any_cast<T>(&data); }
  template <class T> const T* Data() const { return std::any_cast<T>(&data); }
  int indexInParent() const;

private:
  // Where the node stood when last looked up; a miss numbers all its siblings again, so walks
  // over a long list after it changed cost one pass, not one per row.
  struct RowHint {
    std::atomic<int> row{-1};
    RowHint() = default;
    RowHint(const RowHint&) {}  // a moved node looks itself up anew
    RowHint& operator=(const RowHint&) {
      row.store(-1, std::memory_order_relaxed);
      return *this;
    }
  };
  mutable RowHint rowHint;
};

class TVirtualTreeModel : public QAbstractItemModel {
  Q_OBJECT
public:
  explicit TVirtualTreeModel(QObject* parent = nullptr);
  ~TVirtualTreeModel() override;

  // Columns.
  void SetHeader(const QStringList& captions);
  QStringList Header() const { return m_header; }
  // A picture (an icon or pixmap) in a column's title: a column without a caption shows what
  // it holds.
  void SetHeaderIcon(int section, const QVariant& icon);
  // How a column's cells and its title stand (sizes and counts to the right): set here only, so
  // a title always stands over its values. OnGetData is not asked for an alignment.
  void SetColumnAlignment(int section, Qt::Alignment alignment);

  // Nodes. A null parent means the root.
  TVirtualNode* AddChild(TVirtualNode* parent, std::any data = {}, TCheckType checkType = TCheckType::ctNone);
  // Appends many children in one insertion (lists filled with thousands of rows), each with
  // the given check box and state.
  void AddChildren(TVirtualNode* parent, std::vector<std::any>&& data, TCheckType checkType = TCheckType::ctNone,
                   TCheckState checkState = TCheckState::csUncheckedNormal);
  void DeleteNode(TVirtualNode* node);
  // Deletes the nodes (with their subtrees) with one pass over each parent's children: many
  // rows deleted one by one cost a copy of the rest of the list each. Nodes listed twice or
  // below another listed node are taken care of.
  void DeleteNodes(const std::vector<TVirtualNode*>& nodes);
  // Appends the records of Nodes, in the given order, to Target's top level with the given
  // check box, then deletes the nodes here. Records are moved, not copied: a list of many
  // rows going to another tree costs no copy of each. Nodes of a few parents, each listed once
  // and none below another, are handed over themselves (their subtrees left behind): no node is
  // made anew for each row.
  void MoveRecordsTo(const std::vector<TVirtualNode*>& nodes, TVirtualTreeModel* target,
                     TCheckType checkType = TCheckType::ctNone);
  // The plain way of MoveRecordsTo: a new node in Target for each record.
  void MoveRecordsToNewNodes(const std::vector<TVirtualNode*>& nodes, TVirtualTreeModel* target,
                             TCheckType checkType = TCheckType::ctNone);
  // Makes the node the last child of newParent (null: the root); refused (false) when
  // newParent is the node itself or one of its descendants.
  bool MoveNode(TVirtualNode* node, TVirtualNode* newParent);
  // Moves the nodes (the same objects, in the given order, with their subtrees) to the end of
  // NewParent's children in one layout change; a null NewParent means the root. Nothing moves
  // when NewParent is one of the nodes or lies below one.
  void MoveNodes(const std::vector<TVirtualNode*>& nodes, TVirtualNode* newParent);
  void Clear();
  int RootNodeCount() const { return int(m_root.children.size()); }
  int TotalCount() const;
  TVirtualNode* RootNode() { return &m_root; }
  // Every node, depth first (hidden and collapsed ones included).
  std::vector<TVirtualNode*> AllNodes() const;

  TVirtualNode* NodeFromIndex(const QModelIndex& index) const;
  QModelIndex IndexOf(const TVirtualNode* node, int column = 0) const;

  // The tree's own state setter: fires CheckStateChanged and, for tri-state boxes, carries
  // the state to children and parents.
  void SetCheckState(TVirtualNode* node, TCheckState state);
  // Writes the state without events or propagation (the view is refreshed).
  void SetCheckStateDirect(TVirtualNode* node, TCheckState state);
  void SetVisible(TVirtualNode* node, bool visible);
  // Tells the views the node changed (repaint).
  void InvalidateNode(TVirtualNode* node);
  void InvalidateAll();

  // Sorts every level by the column.
  void SortTree(int column, Qt::SortOrder order);

  // Owner hooks: the texts and pictures of a cell (any role), and the sort order.
  std::function<QVariant(const TVirtualNode* node, int column, int role)> OnGetData;
  std::function<int(const TVirtualNode* a, const TVirtualNode* b, int column)> OnCompareNodes;
  // A row its owner paints whole (a group header) has no cell texts: what it paints is its name
  // (Qt::AccessibleTextRole) and description (Qt::AccessibleDescriptionRole) for screen readers,
  // asked before OnGetData. An empty text leaves the role to OnGetData.
  std::function<QString(const TVirtualNode* node, int role)> OnGetPaintedText;

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
  void CheckStateChanged(TVirtualNode* node);
  void VisibilityChanged(TVirtualNode* node);

private:
  // Takes the children of Parents that IsGone names out of the tree, telling the views as
  // DeleteNodes does. With Taken, (*Taken)[p][row] receives the node that stood at that row of
  // Parents[p] instead of its being freed.
  void removeRows(const std::vector<TVirtualNode*>& parents, const std::function<bool(const TVirtualNode*)>& isGone,
                  std::vector<std::vector<std::unique_ptr<TVirtualNode>>>* taken = nullptr);
  // MoveRecordsTo by handing the nodes over; false (nothing done) when the nodes do not allow it.
  bool handNodesTo(const std::vector<TVirtualNode*>& nodes, TVirtualTreeModel* target, TCheckType checkType);
  void propagateDown(TVirtualNode* node, TCheckState state);
  void updateParents(TVirtualNode* node);
  void sortChildren(TVirtualNode* node, int column, Qt::SortOrder order);

  TVirtualNode m_root;
  QStringList m_header;
  QHash<int, QVariant> m_headerIcons;
  QHash<int, Qt::Alignment> m_alignments;
};

