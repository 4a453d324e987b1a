#include "platform/HiveMerge.h"

#include <QStringView>

#include <algorithm>

namespace platform::hive {

namespace {

// The names from the root down to Node.
std::vector<QStringView> pathOf(const RegNode* node) {
  std::vector<QStringView> path;
  for (; node && node->parent; node = node->parent) path.push_back(node->name);
  std::reverse(path.begin(), path.end());
  return path;
}

} // namespace


// Key A comes before key B in Wine's order: by name at the first place they differ, a
// parent before its subkeys.
bool keyBefore(const RegNode* a, const RegNode* b) {
  const std::vector<QStringView> pa = pathOf(a), pb = pathOf(b);
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i)
    if (const int r = regNameCompare(pa[i], pb[i]); r != 0) return r < 0;
  return pa.size() < pb.size();
}

// Grafts the tail's tree onto the head's, both in Wine's order and the tail's keys all after
// the head's: the two share at most the path down to the head's last key, which the tail
// has only as parents of its own keys (their times are the head's where it had one). False,
// with the head's lists left sorted but incomplete, when a subkey list would not stay sorted.
bool graft(RegNode* head, RegNode* tail) {
  if (head->modified == 0) head->modified = tail->modified;
  auto& from = tail->subkeys;
  std::size_t first = 0;
  if (!from.empty() && !head->subkeys.empty() && regNameEquals(head->subkeys.back()->name, from.front()->name)) {
    // The tail has it only as a parent: a key line of its own would be read twice.
    const RegNode& shared = *from.front();
    if (!shared.values.empty() || shared.hasClass || shared.isLink) return false;
    if (!graft(head->subkeys.back().get(), from.front().get())) return false;
    first = 1;
  }
  for (std::size_t k = first; k < from.size(); ++k) {
    if (!head->subkeys.empty() && regNameCompare(head->subkeys.back()->name, from[k]->name) >= 0) return false;
    from[k]->parent = head;
    head->subkeys.push_back(std::move(from[k]));
  }
  from.clear();
  return true;
}
// Takes the tail's tree into the head's as one read of the whole text would have made it, for
// two parts in any order: the tail came later, so its values replace the head's of the same
// name, its key lines set the keys' times, and a key both name keeps the head's spelling. Own
// holds the tail's keys that have a key line of their own, sorted.
void mergeTail(RegNode* head, RegNode* tail, const std::vector<const RegNode*>& own) {
  for (RegValue& v : tail->values) {
    std::size_t idx = 0;
    if (RegValue* kept = head->findValue(v.name, &idx)) {
      kept->type = v.type;
      kept->data = std::move(v.data);
    } else {
      head->values.insert(head->values.begin() + qsizetype(idx), std::move(v));
    }
  }
  if (head->modified == 0 || std::binary_search(own.begin(), own.end(), tail)) head->modified = tail->modified;
  if (tail->hasClass) {
    head->className = tail->className;
    head->hasClass = true;
  }
  head->isLink = head->isLink || tail->isLink;
  // Both lists are sorted: the head's own subkeys are searched from where the last one was
  // found on, in steps that double (a class list of tens of thousands takes a tail's few
  // hundred in a walk along it, not a search of the whole for each). The tail's new ones go to
  // the end, already in order, and are merged into place at once.
  auto& subs = head->subkeys;
  const std::size_t mine = subs.size();
  const auto before = [](const std::shared_ptr<RegNode>& k, const QString& n) { return regNameCompare(k->name, n) < 0; };
  std::size_t from = 0;
  for (auto& sub : tail->subkeys) {
    std::size_t step = 1, to = from;
    while (to < mine && before(subs[to], sub->name)) {
      from = to + 1;
      to = std::min(mine, to + step);
      step *= 2;
    }
    const std::size_t at = std::size_t(std::lower_bound(subs.begin() + qsizetype(from), subs.begin() + qsizetype(to), sub->name, before) - subs.begin());
    from = at;
    if (at < mine && regNameEquals(subs[at]->name, sub->name)) {
      mergeTail(subs[at].get(), sub.get(), own);
      from = at + 1;
    } else {
      sub->parent = head;
      subs.push_back(std::move(sub));
    }
  }
  if (subs.size() > mine)
    std::inplace_merge(subs.begin(), subs.begin() + qsizetype(mine), subs.end(),
                       [](const auto& a, const auto& b) { return regNameCompare(a->name, b->name) < 0; });
  tail->subkeys.clear();
}

} // namespace platform::hive
