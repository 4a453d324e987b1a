#pragma once
// Joining the trees of a hive text's parts into the tree one read of the whole text makes.
#include "platform/HiveFile.h"

#include <vector>

namespace platform::hive {

// Key A comes before key B in Wine's order.
bool keyBefore(const RegNode* a, const RegNode* b);
// Grafts the tail's tree onto the head's when the tail's keys all come after the head's; false
// when a subkey list would not stay sorted.
bool graft(RegNode* head, RegNode* tail);
// Takes the tail's tree into the head's, for two parts in any order.
void mergeTail(RegNode* head, RegNode* tail, const std::vector<const RegNode*>& own);

} // namespace platform::hive
