/*
 * Keeps a tree of owned nodes and serves it to Qt views as an item model. Parents own their
 * children through unique pointers, an index carries the raw node pointer, and a node's row is
 * found through a cached hint that is checked before use. Changes to the tree are bracketed by
 * Qt's row, reset or layout signals. Bulk deletes, moves and sorts that use a layout change
 * remember the nodes behind persistent indexes and map them to new rows afterwards. Check changes
 * run down tri-state subtrees and back up to their parents, while texts and sort order come from
 * the owner's callbacks.
 */
#include "foundation/VirtualTreeModel.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace {

// The pressed variants count as their settled state, so a box held down neither shows as mixed nor
// turns its parent mixed.
bool isChecked(TCheckState s) { return s == TCheckState::csCheckedNormal || s == TCheckState::csCheckedPressed; }
bool isUnchecked(TCheckState s) {
  return s == TCheckState::csUncheckedNormal || s == TCheckState::csUncheckedPressed;
}

// Whatever is neither checked nor unchecked falls through to partially checked, the mixed states
// included.
Qt::CheckState toQt(TCheckState s) {
  if (isChecked(s)) return Qt::Checked;
  if (isUnchecked(s)) return Qt::Unchecked;
  return Qt::PartiallyChecked;
}

// The picked children of a few parents, as flags by row: a long list picked whole costs no hash
// set of its rows. Past kMaxParents, add() refuses and the caller takes the hashed road.
class PickedRows {
public:
  // Lookup is a plain scan over the parents, which is why their number is kept small. The 17th
  // different parent makes add() return {-1, -1}.
  static constexpr size_t kMaxParents = 16;
  // The parent's slot and the node's row, or {-1, -1} when one parent too many.
  std::pair<int, int> add(const TVirtualNode* n) {
    int slot = find(n->parent);
    if (slot < 0) {
      if (m_parents.size() == kMaxParents) return {-1, -1};
      // The flags are sized once, from the child count at this moment. If children are added to or
      // removed from this parent while the object is in use, rows and flags no longer match.
      m_parents.push_back({n->parent, std::vector<char>(n->parent->children.size(), 0)});
      slot = int(m_parents.size()) - 1;
      m_last = size_t(slot);
    }
    const int row = n->indexInParent();
    // Picking the same node again only sets the same flag, so duplicates leave no trace here. A
    // caller that cares must ask contains() before add().
    if (row >= 0) m_parents[size_t(slot)].picked[size_t(row)] = 1;
    return {slot, row};
  }
  // Asks the node's row: only while the lists are as they were when picked.
  bool contains(const TVirtualNode* n) const {
    if (!n || !n->parent) return false;
    const int slot = find(n->parent);
    if (slot < 0) return false;
    const int row = n->indexInParent();
    return row >= 0 && m_parents[size_t(slot)].picked[size_t(row)];
  }
  size_t size() const { return m_parents.size(); }
  TVirtualNode* parent(size_t slot) const { return m_parents[slot].node; }
  const std::vector<char>& picked(size_t slot) const { return m_parents[slot].picked; }
  // The slot of a parent, or -1.
  int find(const TVirtualNode* p) const {
    // Lists tend to name siblings in a row, so the slot of the last hit is tried first. The const
    // lookup writes m_last, so one object must not be queried from several threads.
    if (m_last < m_parents.size() && m_parents[m_last].node == p) return int(m_last);
    for (size_t i = 0; i < m_parents.size(); ++i)
      if (m_parents[i].node == p) {
        m_last = i;
        return int(i);
      }
    return -1;
  }

private:
  struct Parent {
    TVirtualNode* node;
    std::vector<char> picked;
  };
  std::vector<Parent> m_parents;
  mutable size_t m_last = 0;
};

} // namespace

// Returns the row by trying the remembered one first. The hint counts only if that slot still
// holds this node, so inserts, removals and sorts need not update it. On a miss the whole sibling
// list is scanned and renumbered: after row 0 of 1000 is deleted, the first sibling asked pays for
// one scan and the others then hit at once. The root answers 0, and a node absent from its
// parent's list answers -1.
int TVirtualNode::indexInParent() const {
  if (!parent) return 0;
  const auto& siblings = parent->children;
  const int hint = rowHint.row.load(std::memory_order_relaxed);
  if (hint >= 0 && size_t(hint) < siblings.size() && siblings[size_t(hint)].get() == this) return hint;
  int found = -1;
  for (size_t i = 0; i < siblings.size(); ++i) {
    // Mid-sort a sibling may be out of the list (an empty slot): an owner's compare asks rows.
    TVirtualNode* sibling = siblings[i].get();
    if (!sibling) continue;
    sibling->rowHint.row.store(int(i), std::memory_order_relaxed);
    if (sibling == this) found = int(i);
  }
  // The scan does not stop at the match, because the hints of the siblings behind it are refreshed
  // in the same pass.
  return found;
}

TVirtualTreeModel::TVirtualTreeModel(QObject* parent) : QAbstractItemModel(parent) {}
TVirtualTreeModel::~TVirtualTreeModel() = default;

// The number of captions decides columnCount(), so a reset is announced and views read the whole
// structure again.
void TVirtualTreeModel::SetHeader(const QStringList& captions) {
  beginResetModel();
  m_header = captions;
  endResetModel();
}

void TVirtualTreeModel::SetHeaderIcon(int section, const QVariant& icon) {
  m_headerIcons.insert(section, icon);
  Q_EMIT headerDataChanged(Qt::Horizontal, section, section);
}

void TVirtualTreeModel::SetColumnAlignment(int section, Qt::Alignment alignment) {
  m_alignments.insert(section, alignment);
  Q_EMIT headerDataChanged(Qt::Horizontal, section, section);
}

// Appends one node per record under a single insert signal. A null parent means the top level.
void TVirtualTreeModel::AddChildren(TVirtualNode* parent, std::vector<std::any>&& data, TCheckType checkType,
                                    TCheckState checkState) {
  // An empty batch must leave here: the range given to beginInsertRows() would end before it
  // starts.
  if (data.empty()) return;
  if (!parent) parent = &m_root;
  const int first = int(parent->children.size());
  beginInsertRows(parent == &m_root ? QModelIndex() : IndexOf(parent), first, first + int(data.size()) - 1);
  // Room grows by half at least: a list filled folder by folder is not copied whole each time.
  auto& children = parent->children;
  // Reserving exactly the needed size on each call would reallocate on each call. With 100 nodes
  // in a capacity of 100 and 10 more to come, room is made for max(110, 150) = 150.
  if (const size_t need = children.size() + data.size(); need > children.capacity())
    children.reserve(std::max(need, children.capacity() + children.capacity() / 2));
  for (std::any& d : data) {
    auto node = std::make_unique<TVirtualNode>();
    node->data = std::move(d);
    node->checkType = checkType;
    node->checkState = checkState;
    node->parent = parent;
    parent->children.push_back(std::move(node));
  }
  endInsertRows();
}

// The returned pointer stays owned by the parent's list and is valid until the node or one of its
// ancestors is deleted, or the model is cleared.
TVirtualNode* TVirtualTreeModel::AddChild(TVirtualNode* parent, std::any data, TCheckType checkType) {
  if (!parent) parent = &m_root;
  auto node = std::make_unique<TVirtualNode>();
  node->data = std::move(data);
  node->checkType = checkType;
  node->parent = parent;
  const int row = int(parent->children.size());
  beginInsertRows(parent == &m_root ? QModelIndex() : IndexOf(parent), row, row);
  TVirtualNode* raw = node.get();
  parent->children.push_back(std::move(node));
  endInsertRows();
  return raw;
}

void TVirtualTreeModel::DeleteNode(TVirtualNode* node) {
  if (!node || node == &m_root || !node->parent) return;
  TVirtualNode* parent = node->parent;
  const int row = node->indexInParent();
  beginRemoveRows(parent == &m_root ? QModelIndex() : IndexOf(parent), row, row);
  // Erasing the owning pointer frees the node with its whole subtree, so pointers to its
  // descendants die here too.
  parent->children.erase(parent->children.begin() + row);
  endRemoveRows();
}

// Tries to hand the nodes themselves over and falls back to building new ones. handNodesTo()
// changes nothing before it returns false, so the fallback starts from an untouched tree. Without
// a target the records are dropped and the nodes deleted.
void TVirtualTreeModel::MoveRecordsTo(const std::vector<TVirtualNode*>& nodes, TVirtualTreeModel* target,
                                      TCheckType checkType) {
  if (!target || !handNodesTo(nodes, target, checkType))
    MoveRecordsToNewNodes(nodes, target, checkType);
}

// Appends the listed nodes to the target's top level without allocating new ones, and returns
// false when the list does not qualify. Callers may keep no assumption about the old state of a
// node: check type, check state, visibility and children are set anew.
bool TVirtualTreeModel::handNodesTo(const std::vector<TVirtualNode*>& nodes, TVirtualTreeModel* target,
                                    TCheckType checkType) {
  // Only where handing over leaves what the plain way leaves: each node once, of a few parents,
  // none below another listed node (the plain way moves such a record out of its subtree).
  PickedRows picked;
  std::vector<std::pair<int, int>> at;
  at.reserve(nodes.size());
  for (TVirtualNode* n : nodes) {
    // The duplicate test must come before add(), since afterwards the node would count as picked
    // in any case.
    if (!n || n == &m_root || !n->parent || picked.contains(n))
      return false;
    at.push_back(picked.add(n));
    if (at.back().first < 0 || at.back().second < 0)
      return false;
  }
  if (at.empty())
    return true;
  std::vector<TVirtualNode*> parents;
  for (size_t s = 0; s < picked.size(); ++s) {
    // The climb starts at the parent itself, so a listed parent with a listed child is refused as
    // well as a more distant pair.
    for (const TVirtualNode* up = picked.parent(s); up; up = up->parent)
      if (picked.contains(up))
        return false;
    // Parents are pushed in slot order, so the first index of the taken lists is the slot number
    // stored in the pairs.
    parents.push_back(picked.parent(s));
  }
  std::vector<std::vector<std::unique_ptr<TVirtualNode>>> taken;
  // The predicate depends on unchanged rows. That holds because removeRows() asks it for its last
  // answer before it moves the first node.
  removeRows(parents, [&](const TVirtualNode* n) { return picked.contains(n); }, &taken);

  TVirtualNode* root = &target->m_root;
  auto& children = root->children;
  // Counted only after the removal, so the number is right even when the target is this same
  // model.
  const int first = int(children.size());
  target->beginInsertRows(QModelIndex(), first, first + int(at.size()) - 1);
  if (const size_t need = children.size() + at.size(); need > children.capacity())
    children.reserve(std::max(need, children.capacity() + children.capacity() / 2));
  // Walks the pairs in the order of the caller's list, not in row order: rows 5 and 2 of one
  // parent, listed that way, arrive as 5 and then 2.
  for (const auto& [slot, row] : at) {
    std::unique_ptr<TVirtualNode> owned = std::move(taken[size_t(slot)][size_t(row)]);
    owned->children.clear();  // a row's subtree stays behind, as with a new node
    owned->parent = root;
    owned->checkType = checkType;
    owned->checkState = TCheckState::csUncheckedNormal;
    owned->visible = true;
    children.push_back(std::move(owned));
  }
  target->endInsertRows();
  return true;
}

// The plain way: the records move into fresh nodes and the emptied old nodes are deleted. The
// records must be taken first, because DeleteNodes() frees the nodes that held them.
void TVirtualTreeModel::MoveRecordsToNewNodes(const std::vector<TVirtualNode*>& nodes, TVirtualTreeModel* target,
                                              TCheckType checkType) {
  std::vector<std::any> records;
  records.reserve(nodes.size());
  for (TVirtualNode* n : nodes)
    records.push_back(std::move(n->data));
  if (target)
    target->AddChildren(nullptr, std::move(records), checkType);
  DeleteNodes(nodes);
}

// Deletes a list that may hold nulls, the root, duplicates and nodes nested in each other. A node
// below another listed one is left out, because it is freed with its ancestor and must not be
// touched again. For A and its child a1, only A is removed as a row.
void TVirtualTreeModel::DeleteNodes(const std::vector<TVirtualNode*>& nodes) {
  // What goes (a listed node below no other listed node), asked per node, and the parents that
  // lose children. Rows of a few parents are told by flags; more parents take hashed sets.
  std::function<bool(const TVirtualNode*)> isGone;
  // Parents that themselves lie below a listed node must stay out of this list, or removeRows()
  // would reach into children that are already freed.
  std::vector<TVirtualNode*> parents;

  PickedRows picked;
  std::vector<char> goneSlot;  // per parent slot: its picked children go (nothing listed above)
  bool few = true;
  for (TVirtualNode* n : nodes)
    if (n && n != &m_root && n->parent && picked.add(n).first < 0) {
      // The flags gathered so far are abandoned and the list is read again from its start into
      // hash sets.
      few = false;
      break;
    }
  std::unordered_set<TVirtualNode*> gone;
  if (few) {
    bool any = false;
    goneSlot.assign(picked.size(), 0);
    for (size_t s = 0; s < picked.size(); ++s) {
      bool above = false;
      // One climb per parent answers for all its picked children, since siblings share their
      // ancestors.
      for (const TVirtualNode* up = picked.parent(s); up && !above; up = up->parent) above = picked.contains(up);
      const std::vector<char>& rows = picked.picked(s);
      if (above || std::find(rows.begin(), rows.end(), char(1)) == rows.end()) continue;
      goneSlot[s] = 1;
      parents.push_back(picked.parent(s));
      any = true;
    }
    if (!any) return;
    isGone = [&](const TVirtualNode* n) {
      // Being picked is not enough: the slot must also be one whose children go by themselves. A
      // picked child under a picked parent answers false here, and removeRows() finds it through
      // its ancestor.
      const int s = n ? picked.find(n->parent) : -1;
      return s >= 0 && goneSlot[size_t(s)] && picked.contains(n);
    };
  } else {
    std::unordered_set<TVirtualNode*> listed;
    for (TVirtualNode* n : nodes)
      if (n && n != &m_root && n->parent) listed.insert(n);
    // Looks at the ancestors only, so a node does not count as lying under itself.
    const auto underListed = [&](const TVirtualNode* n) {
      for (const TVirtualNode* up = n->parent; up; up = up->parent)
        if (listed.count(const_cast<TVirtualNode*>(up))) return true;
      return false;
    };
    std::unordered_set<TVirtualNode*> parentSet;
    for (TVirtualNode* n : listed) {
      if (underListed(n)) continue;
      gone.insert(n);
      if (parentSet.insert(n->parent).second) parents.push_back(n->parent);
    }
    if (gone.empty()) return;
    isGone = [&](const TVirtualNode* n) { return gone.count(const_cast<TVirtualNode*>(n)) > 0; };
  }

  removeRows(parents, isGone);
}

// Takes the rows the predicate names out of the given parents. No parent may lie below a row that
// goes. With taken, the removed nodes are handed out under [parent position][old row] and the
// other slots stay null; without it they are freed. The predicate may ask for rows, since it is
// called only while the lists are still whole.
void TVirtualTreeModel::removeRows(const std::vector<TVirtualNode*>& parents,
                                   const std::function<bool(const TVirtualNode*)>& isGone,
                                   std::vector<std::vector<std::unique_ptr<TVirtualNode>>>* taken) {
  if (taken) {
    taken->clear();
    taken->resize(parents.size());
    for (size_t p = 0; p < parents.size(); ++p)
      (*taken)[p].resize(parents[p]->children.size());
  }
  // Few runs of rows: each run is removed as rows, so views keep everything else as it is.
  constexpr size_t fewRuns = 8;
  // Runs are counted over all parents together, since each one costs the views a separate removal.
  size_t totalRuns = 0;
  std::vector<std::vector<std::pair<int, int>>> runsOf(parents.size());
  // The answers are kept per row, because the compacting loop further down shifts nodes and could
  // no longer ask the predicate.
  std::vector<std::vector<char>> goneRows(parents.size());
  for (size_t p = 0; p < parents.size(); ++p) {
    const auto& kids = parents[p]->children;
    goneRows[p].assign(kids.size(), 0);
    for (size_t i = 0; i < kids.size(); ++i) {
      if (!isGone(kids[i].get())) continue;
      goneRows[p][i] = 1;
      // A row directly behind the last run extends it: rows 2, 3, 4 and 7 become the runs 2 to 4
      // and 7 to 7.
      if (!runsOf[p].empty() && runsOf[p].back().second == int(i) - 1)
        runsOf[p].back().second = int(i);
      else
        runsOf[p].push_back({int(i), int(i)});
    }
    totalRuns += runsOf[p].size();
  }
  if (totalRuns <= fewRuns) {
    for (size_t p = 0; p < parents.size(); ++p) {
      TVirtualNode* parent = parents[p];
      // Runs are removed from the back, so the row numbers of the runs still to come stay true.
      for (auto run = runsOf[p].rbegin(); run != runsOf[p].rend(); ++run) {
        beginRemoveRows(parent == &m_root ? QModelIndex() : IndexOf(parent), run->first, run->second);
        if (taken)
          for (int i = run->first; i <= run->second; ++i)
            (*taken)[p][size_t(i)] = std::move(parent->children[size_t(i)]);
        parent->children.erase(parent->children.begin() + run->first, parent->children.begin() + run->second + 1);
        endRemoveRows();
      }
    }
    return;
  }

  // Many runs: one layout change; the views' indexes of deleted rows become invalid.
  Q_EMIT layoutAboutToBeChanged();
  // Read after the signal, because views may create persistent indexes while they react to it.
  const QModelIndexList before = persistentIndexList();
  std::vector<TVirtualNode*> persistent;
  persistent.reserve(size_t(before.size()));
  for (const QModelIndex& i : before) {
    TVirtualNode* n = NodeFromIndex(i);
    bool removed = isGone(n);
    // A persistent index deep inside a removed subtree has to go as well, so its ancestors are
    // asked too.
    for (const TVirtualNode* up = n ? n->parent : nullptr; up && !removed; up = up->parent) removed = isGone(up);
    // Nodes that go are remembered as null now, as their pointers may dangle once the lists are
    // compacted.
    persistent.push_back(removed ? nullptr : n);
  }
  for (size_t p = 0; p < parents.size(); ++p) {
    auto& kids = parents[p]->children;
    size_t keep = 0;
    for (size_t i = 0; i < kids.size(); ++i)
      if (!goneRows[p][i]) {
        // Kept nodes slide forward over the gaps in one pass. Without taken, a removed node is
        // freed when a kept one is moved onto its slot or when the tail is erased.
        if (keep != i) kids[keep] = std::move(kids[i]);
        ++keep;
      } else if (taken) {
        (*taken)[p][i] = std::move(kids[i]);
      }
    kids.erase(kids.begin() + std::ptrdiff_t(keep), kids.end());
  }
  QModelIndexList after;
  for (size_t i = 0; i < persistent.size(); ++i)
    after << (persistent[i] ? IndexOf(persistent[i], before[int(i)].column()) : QModelIndex());
  // Both lists must match position by position. An invalid index in the second tells Qt that the
  // row is gone.
  changePersistentIndexList(before, after);
  Q_EMIT layoutChanged();
}

// Makes the node the last child of the new parent, or of the root for null. Returns false for
// null, the root, or a target that is the node itself or lies inside its subtree, which would cut
// the branch off from the tree.
bool TVirtualTreeModel::MoveNode(TVirtualNode* node, TVirtualNode* newParent) {
  if (!newParent) newParent = &m_root;
  if (!node || node == &m_root || !node->parent) return false;
  for (const TVirtualNode* p = newParent; p; p = p->parent)
    if (p == node) return false;
  TVirtualNode* oldParent = node->parent;
  const int row = node->indexInParent();
  // beginMoveRows() expects the destination in the numbering before the move. Moving A in A, B, C
  // gives row 0 and destination 3, and the result is B, C, A.
  const int dest = int(newParent->children.size());
  const QModelIndex from = oldParent == &m_root ? QModelIndex() : IndexOf(oldParent);
  const QModelIndex to = newParent == &m_root ? QModelIndex() : IndexOf(newParent);
  // The node is already last. Qt refuses a move to the place directly behind the row itself, so
  // this case ends before the signals.
  if (oldParent == newParent && row == dest - 1) return true;
  beginMoveRows(from, row, row, to, dest);
  std::unique_ptr<TVirtualNode> owned = std::move(oldParent->children[size_t(row)]);
  oldParent->children.erase(oldParent->children.begin() + row);
  owned->parent = newParent;
  newParent->children.push_back(std::move(owned));
  endMoveRows();
  return true;
}

// Appends the nodes to the new parent in list order under one layout change. Nulls and the root
// are skipped. If the new parent is a listed node or lies below one, nothing moves at all. When a
// node and its child are both listed, both end up as direct children of the new parent.
void TVirtualTreeModel::MoveNodes(const std::vector<TVirtualNode*>& nodes, TVirtualNode* newParent) {
  if (!newParent) newParent = &m_root;
  // Rows of a few parents are told by flags and taken into slots by row; more parents take the
  // hashed road below.
  {
    PickedRows moving;
    // One entry per listed node, so the caller's order survives. Skipped entries keep {-1, -1} and
    // are passed over when the nodes are put back.
    std::vector<std::pair<int, int>> at(nodes.size(), {-1, -1});
    bool few = true, any = false;
    for (size_t i = 0; i < nodes.size() && few; ++i) {
      TVirtualNode* n = nodes[i];
      if (!n || n == &m_root || !n->parent) continue;
      at[i] = moving.add(n);
      few = at[i].first >= 0;
      any = true;
    }
    if (few) {
      if (!any) return;
      for (TVirtualNode* up = newParent; up; up = up->parent)
        if (moving.contains(up)) return;

      Q_EMIT layoutAboutToBeChanged();
      const QModelIndexList before = persistentIndexList();
      std::vector<TVirtualNode*> persistent;
      persistent.reserve(size_t(before.size()));
      // Moved nodes keep their address, so the pointers remembered here are still good for finding
      // the new rows.
      for (const QModelIndex& i : before) persistent.push_back(NodeFromIndex(i));

      // One pass over each old parent's children, however many of them move.
      std::vector<std::vector<std::unique_ptr<TVirtualNode>>> taken(moving.size());
      size_t count = 0;
      for (size_t s = 0; s < moving.size(); ++s) {
        const std::vector<char>& picked = moving.picked(s);
        auto& kids = moving.parent(s)->children;
        // Slots are sized by the old child count, so the row noted in the pair finds its node
        // directly. The new parent may be one of the old ones; its moved children then go to its
        // end.
        taken[s].resize(kids.size());
        size_t keep = 0;
        for (size_t i = 0; i < kids.size(); ++i) {
          if (picked[i]) {
            taken[s][i] = std::move(kids[i]);
            ++count;
          } else {
            if (keep != i) kids[keep] = std::move(kids[i]);
            ++keep;
          }
        }
        kids.erase(kids.begin() + std::ptrdiff_t(keep), kids.end());
      }
      newParent->children.reserve(newParent->children.size() + count);
      for (const auto& [slot, row] : at) {
        if (slot < 0 || row < 0) continue;
        std::unique_ptr<TVirtualNode>& owned = taken[size_t(slot)][size_t(row)];
        if (!owned) continue;  // listed twice
        owned->parent = newParent;
        newParent->children.push_back(std::move(owned));
      }

      QModelIndexList after;
      for (size_t i = 0; i < persistent.size(); ++i)
        after << (persistent[i] ? IndexOf(persistent[i], before[int(i)].column()) : QModelIndex());
      changePersistentIndexList(before, after);
      Q_EMIT layoutChanged();
      return;
    }
  }
  std::unordered_set<TVirtualNode*> moving;
  for (TVirtualNode* n : nodes)
    if (n && n != &m_root && n->parent) moving.insert(n);
  if (moving.empty()) return;
  for (TVirtualNode* up = newParent; up; up = up->parent)
    if (moving.count(up)) return;

  Q_EMIT layoutAboutToBeChanged();
  const QModelIndexList before = persistentIndexList();
  std::vector<TVirtualNode*> persistent;
  persistent.reserve(size_t(before.size()));
  for (const QModelIndex& i : before) persistent.push_back(NodeFromIndex(i));

  // One pass over each old parent's children, however many of them move.
  std::unordered_map<TVirtualNode*, std::unique_ptr<TVirtualNode>> taken;
  std::unordered_set<TVirtualNode*> parents;
  for (TVirtualNode* n : moving) parents.insert(n->parent);
  // The set yields the parents in no fixed order. That does not matter, as the final order comes
  // from the walk over the caller's list.
  for (TVirtualNode* p : parents) {
    auto& kids = p->children;
    auto keep = kids.begin();
    for (auto it = kids.begin(); it != kids.end(); ++it) {
      if (moving.count(it->get())) {
        // The address is read before the pointer is moved out, since it serves as the key.
        TVirtualNode* raw = it->get();
        taken.emplace(raw, std::move(*it));
      } else {
        if (keep != it) *keep = std::move(*it);
        ++keep;
      }
    }
    kids.erase(keep, kids.end());
  }
  newParent->children.reserve(newParent->children.size() + taken.size());
  for (TVirtualNode* n : nodes) {
    auto found = taken.find(n);
    if (found == taken.end()) continue;  // listed twice
    found->second->parent = newParent;
    newParent->children.push_back(std::move(found->second));
    taken.erase(found);
  }

  QModelIndexList after;
  for (size_t i = 0; i < persistent.size(); ++i)
    after << (persistent[i] ? IndexOf(persistent[i], before[int(i)].column()) : QModelIndex());
  changePersistentIndexList(before, after);
  Q_EMIT layoutChanged();
}

void TVirtualTreeModel::Clear() {
  beginResetModel();
  m_root.children.clear();
  endResetModel();
}

// Lists a node before its children and in row order: A with child a1, followed by B, gives A, a1,
// B. The root is left out.
std::vector<TVirtualNode*> TVirtualTreeModel::AllNodes() const {
  // Without a call per node and with room for the top level made at once: lists of hundreds of
  // thousands of rows are walked whole several times a run.
  std::vector<TVirtualNode*> out;
  out.reserve(m_root.children.size());
  std::vector<std::pair<const TVirtualNode*, size_t>> open{{&m_root, 0}};  // a node, its next child
  while (!open.empty()) {
    // The entry's values are copied out, because the emplace_back below may reallocate the stack
    // and would invalidate a reference.
    const TVirtualNode* node = open.back().first;
    const size_t next = open.back().second++;
    if (next == node->children.size()) {
      open.pop_back();
      continue;
    }
    TVirtualNode* child = node->children[next].get();
    out.push_back(child);
    if (!child->children.empty())
      open.emplace_back(child, 0);
  }
  return out;
}

int TVirtualTreeModel::TotalCount() const { return int(AllNodes().size()); }

TVirtualNode* TVirtualTreeModel::NodeFromIndex(const QModelIndex& index) const {
  if (!index.isValid()) return nullptr;
  return static_cast<TVirtualNode*>(index.internalPointer());
}

// The root and a detached node give the invalid index, which is how Qt denotes the top level.
QModelIndex TVirtualTreeModel::IndexOf(const TVirtualNode* node, int column) const {
  if (!node || node == &m_root || !node->parent) return {};
  return createIndex(node->indexInParent(), column, const_cast<TVirtualNode*>(node));
}

// Stops at a child without a check box, so boxes below such a child keep their state.
void TVirtualTreeModel::propagateDown(TVirtualNode* node, TCheckState state) {
  for (auto& c : node->children) {
    if (c->checkType == TCheckType::ctNone) continue;
    c->checkState = state;
    propagateDown(c.get(), state);
  }
}

// Works out the tri-state ancestors from their children, bottom up, and ends at the first ancestor
// that is not tri-state.
void TVirtualTreeModel::updateParents(TVirtualNode* node) {
  for (TVirtualNode* p = node->parent; p && p != &m_root; p = p->parent) {
    if (p->checkType != TCheckType::ctTriStateCheckBox) break;
    bool anyChecked = false, anyUnchecked = false;
    for (auto& c : p->children) {
      if (c->checkType == TCheckType::ctNone) continue;
      if (isChecked(c->checkState)) anyChecked = true;
      else if (isUnchecked(c->checkState)) anyUnchecked = true;
      else anyChecked = anyUnchecked = true;
    }
    const TCheckState s = anyChecked && anyUnchecked ? TCheckState::csMixedNormal
                          : anyChecked               ? TCheckState::csCheckedNormal
                                                     : TCheckState::csUncheckedNormal;
    // Ancestors further up depend on this one's state only, so an unchanged state ends the climb.
    if (p->checkState == s) break;
    p->checkState = s;
    InvalidateNode(p);
  }
}

// The full way to change a box: a tri-state node passes the state down, its parents are worked out
// again, and CheckStateChanged is sent once, for this node only, after the tree is consistent. A
// node without a box is ignored.
void TVirtualTreeModel::SetCheckState(TVirtualNode* node, TCheckState state) {
  if (!node || node->checkType == TCheckType::ctNone) return;
  node->checkState = state;
  if (node->checkType == TCheckType::ctTriStateCheckBox) {
    propagateDown(node, state);
    if (!node->children.empty()) {
      const int n = int(node->children.size());
      Q_EMIT dataChanged(index(0, 0, IndexOf(node)), index(n - 1, columnCount() - 1, IndexOf(node)));
    }
  }
  InvalidateNode(node);
  if (node->parent && node->parent->checkType == TCheckType::ctTriStateCheckBox)
    updateParents(node);
  Q_EMIT CheckStateChanged(node);
}

// Sets just this node and repaints it. Children, parents and CheckStateChanged are left alone, so
// the caller has to keep a tri-state tree consistent.
void TVirtualTreeModel::SetCheckStateDirect(TVirtualNode* node, TCheckState state) {
  if (!node) return;
  node->checkState = state;
  InvalidateNode(node);
}

// The model still counts and lists a hidden node; hiding the row is up to whoever listens to the
// signal, as TVirtualTree does.
void TVirtualTreeModel::SetVisible(TVirtualNode* node, bool visible) {
  if (!node || node->visible == visible) return;
  node->visible = visible;
  Q_EMIT VisibilityChanged(node);
}

void TVirtualTreeModel::InvalidateNode(TVirtualNode* node) {
  if (!node || node == &m_root) return;
  Q_EMIT dataChanged(IndexOf(node, 0), IndexOf(node, qMax(0, columnCount() - 1)));
}

// No row moves, so persistent indexes need no mapping. The signal pair alone makes views lay out
// their rows again.
void TVirtualTreeModel::InvalidateAll() {
  Q_EMIT layoutAboutToBeChanged();
  Q_EMIT layoutChanged();
}

void TVirtualTreeModel::sortChildren(TVirtualNode* node, int column, Qt::SortOrder order) {
  auto& kids = node->children;
  if (kids.size() > 1) {
    // The rows are ordered as a list of positions while the nodes stay where they are: a node's
    // index (and a comparison that asks for it) stays sound throughout, and each text is read once.
    std::vector<size_t> rows(kids.size());
    std::iota(rows.begin(), rows.end(), size_t(0));
    // Descending order tests for a positive result instead of negating the ascending test. Equal
    // rows thus compare as not ordered either way, as stable_sort requires, and keep their
    // sequence in both directions.
    const auto ordered = [order](int c) { return order == Qt::AscendingOrder ? c < 0 : c > 0; };
    if (OnCompareNodes) {
      std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
        return ordered(OnCompareNodes(kids[a].get(), kids[b].get(), column));
      });
    } else {
      std::vector<QString> texts(kids.size());
      for (size_t i = 0; i < kids.size(); ++i)
        texts[i] = data(IndexOf(kids[i].get(), column), Qt::DisplayRole).toString();
      std::stable_sort(rows.begin(), rows.end(),
                       [&](size_t a, size_t b) { return ordered(texts[a].localeAwareCompare(texts[b])); });
    }
    std::vector<std::unique_ptr<TVirtualNode>> sorted;
    sorted.reserve(kids.size());
    for (size_t r : rows)
      sorted.push_back(std::move(kids[r]));
    kids = std::move(sorted);  // the first lookup numbers the rows anew
  }
  // Runs for short lists too, since a single child can still have many children to sort.
  for (auto& c : kids) sortChildren(c.get(), column, order);
}

// Sorts every level and maps the persistent indexes, so selection and expanded rows follow their
// nodes.
void TVirtualTreeModel::SortTree(int column, Qt::SortOrder order) {
  Q_EMIT layoutAboutToBeChanged();
  const QModelIndexList before = persistentIndexList();
  std::vector<TVirtualNode*> nodes;
  for (const QModelIndex& i : before) nodes.push_back(NodeFromIndex(i));
  sortChildren(&m_root, column, order);
  QModelIndexList after;
  for (size_t i = 0; i < nodes.size(); ++i)
    after << (nodes[i] ? IndexOf(nodes[i], before[int(i)].column()) : QModelIndex());
  changePersistentIndexList(before, after);
  Q_EMIT layoutChanged();
}

void TVirtualTreeModel::sort(int column, Qt::SortOrder order) { SortTree(column, order); }

QModelIndex TVirtualTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (row < 0 || column < 0 || column >= columnCount()) return {};
  const TVirtualNode* p = parent.isValid() ? NodeFromIndex(parent) : &m_root;
  if (!p || row >= int(p->children.size())) return {};
  return createIndex(row, column, p->children[size_t(row)].get());
}

// The index returned is in column 0, the only column rowCount() gives children to.
QModelIndex TVirtualTreeModel::parent(const QModelIndex& child) const {
  const TVirtualNode* n = NodeFromIndex(child);
  if (!n || !n->parent || n->parent == &m_root) return {};
  return createIndex(n->parent->indexInParent(), 0, n->parent);
}

int TVirtualTreeModel::rowCount(const QModelIndex& parent) const {
  // Qt's convention: children hang below the first column, so other cells of a row report none.
  if (parent.isValid() && parent.column() != 0) return 0;
  const TVirtualNode* p = parent.isValid() ? NodeFromIndex(parent) : &m_root;
  return p ? int(p->children.size()) : 0;
}

// At least one column, as index() refuses columns beyond the count and without captions no row
// could be reached.
int TVirtualTreeModel::columnCount(const QModelIndex&) const { return qMax(1, int(m_header.size())); }

QVariant TVirtualTreeModel::data(const QModelIndex& index, int role) const {
  const TVirtualNode* n = NodeFromIndex(index);
  if (!n) return {};
  if (role == Qt::CheckStateRole) {
    if (index.column() == 0 && n->checkType != TCheckType::ctNone) return toQt(n->checkState);
    return {};
  }
  // An empty answer does not end the request; it goes on to OnGetData like other roles.
  if ((role == Qt::AccessibleTextRole || role == Qt::AccessibleDescriptionRole) && index.column() == 0 &&
      OnGetPaintedText)
    if (QString text = OnGetPaintedText(n, role); !text.isEmpty())
      return text;
  if (role == Qt::TextAlignmentRole) {
    const auto a = m_alignments.constFind(index.column());
    // Vertical centring is added to the owner's alignment, because a purely horizontal flag would
    // leave the vertical placement open.
    return a == m_alignments.constEnd() ? QVariant() : QVariant(int(*a | Qt::AlignVCenter));
  }
  return OnGetData ? OnGetData(n, index.column(), role) : QVariant();
}

// Only check states can be edited. They go through SetCheckState(), so a click in the view updates
// children and parents like a call from code.
bool TVirtualTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TVirtualNode* n = NodeFromIndex(index);
  if (!n || role != Qt::CheckStateRole || n->checkType == TCheckType::ctNone) return false;
  const auto s = Qt::CheckState(value.toInt());
  SetCheckState(n, s == Qt::Checked ? TCheckState::csCheckedNormal
                   : s == Qt::Unchecked ? TCheckState::csUncheckedNormal
                                        : TCheckState::csMixedNormal);
  return true;
}

Qt::ItemFlags TVirtualTreeModel::flags(const QModelIndex& index) const {
  const TVirtualNode* n = NodeFromIndex(index);
  if (!n) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0 && n->checkType != TCheckType::ctNone) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant TVirtualTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Tests against the captions rather than columnCount(), which reports one column even when there
  // is no caption to read.
  if (orientation != Qt::Horizontal || section < 0 || section >= m_header.size())
    return {};
  if (role == Qt::DisplayRole)
    return m_header.at(section);
  if (role == Qt::DecorationRole && m_headerIcons.contains(section))
    return m_headerIcons.value(section);
  if (role == Qt::TextAlignmentRole && m_alignments.contains(section))
    return int(m_alignments.value(section) | Qt::AlignVCenter);
  return {};
}

