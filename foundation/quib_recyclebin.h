#pragma once
// Size and emptying of the Recycle Bin of all drives (the desktop's trash on this machine).
#include <QString>

namespace quib_recyclebin {

// Items and bytes in the Recycle Bins; both 0 first; false when the query fails.
bool RecycleBin_Query(qint64& itemCount, qint64& totalBytes);
// Empties them without asking; true on success.
bool RecycleBin_EmptySilently();
// Why the Recycle Bin is left out on this machine (another user's); empty when it is not.
QString RecycleBin_LeftOut();

} // namespace quib_recyclebin
