/*
 * Holds one pending pair of lists behind a mutex. Put replaces whatever was waiting; Take moves
 * the lists out and resets the flag, so a second Take returns false with empty lists.
 */
#include "foundation/FileWiper_HandOver.h"

#include <QMutex>
#include <utility>

namespace {
QMutex g_lock;
QStringList g_files, g_folders;
bool g_put = false;
} // namespace

namespace FileWiper_HandOver {

void Put(const QStringList& files, const QStringList& folders) {
  QMutexLocker lock(&g_lock);
  g_files = files;
  g_folders = folders;
  g_put = true;
}

bool Take(QStringList* files, QStringList* folders) {
  QMutexLocker lock(&g_lock);
  *files = std::exchange(g_files, {});
  *folders = std::exchange(g_folders, {});
  // The flag, not the list contents, decides the result: a Put with two empty lists still gives
  // true once.
  return std::exchange(g_put, false);
}

} // namespace FileWiper_HandOver
