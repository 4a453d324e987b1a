/*
 * Counts the files and folders of a tree depth first into the caller's TDiskDoctorWalk, which the
 * nested calls share. Each folder is listed once: its files are counted first, then its subfolders
 * are entered. The stop flag and the time limit are tested on entry too, so a walk that has run
 * out unwinds without listing further folders.
 */
#include "drivetools/defrag/nogui_DiskDoctor.h"

#include "platform/FolderWalk.h"
#include "platform/TickCount.h"
#include "platform/WinFile.h"

#include <QThread>

namespace {
qint64 nowOf(const TDiskDoctorWalk& w) {
  return w.now ? w.now() : qint64(platform::TickCount64());
}
bool abortedOf(const TDiskDoctorWalk& w) {
  return w.aborted && w.aborted();
}
void pumpOf(const TDiskDoctorWalk& w) {
  if (w.pump)
    w.pump();
}
} // namespace

void DiskDoctor_ScanFolder(const QString& folder, TDiskDoctorWalk& w) {
  pumpOf(w);
  if (abortedOf(w) || w.startTick + w.limitMs <= nowOf(w))
    return;
  const bool first = !w.begun;
  // Set once the entry checks are passed, so only the starting folder can set read or error.
  w.begun = true;
  // Folders below that cannot be read are passed over; the first one is the drive itself.
  const auto unread = [&] {
    if (first)
      w.error = win::GetLastError() ? win::GetLastError() : win::DWORD(win::ERROR_ACCESS_DENIED);
  };
  // Cleared so that unread cannot pick up a code left by an earlier call.
  win::SetLastError(0);
  const std::unique_ptr<platform::FolderWalk::Folder> dir = platform::FolderWalk::Folder::openFollowing(folder);
  if (!dir)
    return unread();
  QList<platform::FolderWalk::Entry> entries;
  if (!dir->list(&entries))
    return unread();
  if (first)
    w.read = true;
  for (const auto& e : entries) {
    if (e.isFolder() || e.isLink())
      continue;
    ++w.files;
    (void)e.size;  // the size came with the listing
    if (w.deep) {
      if (w.sleepMs)
        w.sleepMs(15);
      else
        QThread::msleep(15);
    }
    pumpOf(w);
    if (abortedOf(w))
      return;
  }
  if (w.startTick + w.limitMs <= nowOf(w))
    return;
  for (const auto& e : entries) {
    if (!e.isFolder() || e.name.startsWith(u'.'))
      continue;
    ++w.folders;
    DiskDoctor_ScanFolder(folder + e.name + u'\\', w);
    pumpOf(w);
    if (abortedOf(w))
      return;
  }
}
