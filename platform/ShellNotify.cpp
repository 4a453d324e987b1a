/*
 * Keeps the event ids passed to SHChangeNotify in one mutex-guarded list, which recorded() copies
 * out and clearRecorded() empties.
 */
#include "platform/ShellNotify.h"

#include <QMutex>

namespace {

QMutex g_notifyLock;
QList<win::LONG> g_events;

} // namespace

namespace win {

void SHChangeNotify(LONG eventId, DWORD flags, const void* item1, const void* item2) {
  Q_UNUSED(flags);
  Q_UNUSED(item1);
  Q_UNUSED(item2);
  QMutexLocker g(&g_notifyLock);
  g_events.append(eventId);
  // The 101st id pushes out the oldest, so the list stays bounded.
  while (g_events.size() > 100)
    g_events.removeFirst();
}

} // namespace win

namespace platform::ShellNotify {

QList<win::LONG> recorded() {
  QMutexLocker g(&g_notifyLock);
  return g_events;
}

void clearRecorded() {
  QMutexLocker g(&g_notifyLock);
  g_events.clear();
}

} // namespace platform::ShellNotify
