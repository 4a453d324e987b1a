#pragma once
// Size and emptying of the Recycle Bin of all drives (the desktop's trash on this machine).
#include "foundation/StepOutcome.h"

#include <QString>

namespace quib_recyclebin {

// Items and bytes in the Recycle Bins; both 0 first; false when the query fails.
bool RecycleBin_Query(qint64& itemCount, qint64& totalBytes);
// Empties them without asking, item by item: each one that went is done in Outcome, each one
// the machine kept is refused with the layer's reason, named by its original path.
void RecycleBin_Empty(StepOutcome& outcome);
// The same without a record; true when nothing stayed.
bool RecycleBin_EmptySilently();
// Why the Recycle Bin is left out on this machine (another user's); empty when it is not.
QString RecycleBin_LeftOut();

} // namespace quib_recyclebin
