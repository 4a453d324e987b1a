#pragma once
// Size and emptying of the Recycle Bin of all drives (the desktop's trash on this machine).
#include <QtGlobal>

namespace quib_recyclebin {

// Items and bytes in the Recycle Bins; both 0 first; false when the query fails.
bool RecycleBin_Query(qint64& itemCount, qint64& totalBytes);
// Empties them without asking; true on success.
bool RecycleBin_EmptySilently();

} // namespace quib_recyclebin
