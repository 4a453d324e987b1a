#include "foundation/quib_recyclebin.h"

#include "platform/Trash.h"

namespace quib_recyclebin {

bool RecycleBin_Query(qint64& itemCount, qint64& totalBytes) {
  itemCount = 0;
  totalBytes = 0;
  platform::Trash::query(&itemCount, &totalBytes);
  return true;
}

bool RecycleBin_EmptySilently() { return platform::Trash::emptyAll(); }

QString RecycleBin_LeftOut() { return platform::Trash::leftOutText(); }

} // namespace quib_recyclebin
