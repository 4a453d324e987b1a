/*
 * Saves a hive on a worker thread, setting error before fertig.
 */
#include "management/regdefrag/TRegSaveThread.h"

#include "platform/WinRegSave.h"

void TRegSaveThread::run() {
  win::RegFlushKey(currentkey);
  error = win::RegSaveKeyW(currentkey, Filename, nullptr);
  fertig = true;
}
