#include "foundation/quib_recyclebin.h"

#include "platform/Trash.h"

namespace quib_recyclebin {

bool RecycleBin_Query(qint64& itemCount, qint64& totalBytes) {
  itemCount = 0;
  totalBytes = 0;
  platform::Trash::query(&itemCount, &totalBytes);
  return true;
}

void RecycleBin_Empty(StepOutcome& outcome) {
  bool stayed = false;
  for (const platform::Trash::Item& item : platform::Trash::items()) {
    win::DWORD error = 0;
    if (platform::Trash::remove(item, &error)) {
      outcome.done(1, item.size);
    } else {
      stayed = true;
      outcome.refused(error ? error : win::DWORD(win::ERROR_ACCESS_DENIED), item.originalWindowsPath, item.size);
    }
  }
  // What no item names (a half without its other half, the size cache) goes too; while an
  // item stays, its info stays with it so that it is still listed.
  if (!stayed)
    platform::Trash::emptyAll();
}

bool RecycleBin_EmptySilently() {
  StepOutcome outcome;
  RecycleBin_Empty(outcome);
  return !outcome.anyRefused();
}

QString RecycleBin_LeftOut() { return platform::Trash::leftOutText(); }

} // namespace quib_recyclebin
