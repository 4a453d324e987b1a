/*
 * Answers the Windows library calls from a process-wide table of exports keyed by lower-case file
 * name, which is read and written under g_lock. The first load also registers the layer's own
 * libraries; every load then looks up the name and hands out a heap object with its own copy of
 * the exports. GetProcAddress therefore needs no lock, and FreeLibrary ends that one handle
 * without touching the table.
 */
#include "platform/Libraries.h"

#include "platform/PowrProf.h"
#include "platform/UndeleteLibrary.h"
#include "platform/WinFile.h"

#include <QMutex>
#include <mutex>

struct win::BuiltInLibrary {
  platform::Libraries::Exports exports;
};

namespace {

QMutex g_lock;
QHash<QString, platform::Libraries::Exports> g_libraries;  // lower-case file name

QString fileNameOf(const QString& path) {
  // Without a separator both searches give -1 and the whole name is kept; "C:\Sys/Abc.DLL" gives
  // "abc.dll".
  const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
  return path.mid(cut + 1).toLower();
}

} // namespace

namespace platform::Libraries {

void registerLibrary(const QString& fileName, const Exports& exports) {
  QMutexLocker lock(&g_lock);
  g_libraries.insert(fileNameOf(fileName), exports);
}

void unregisterLibrary(const QString& fileName) {
  QMutexLocker lock(&g_lock);
  g_libraries.remove(fileNameOf(fileName));
}

} // namespace platform::Libraries

namespace win {

HMODULE LoadLibraryW(const QString& path) {
  // The libraries the layer itself provides.
  static std::once_flag builtIns;
  std::call_once(builtIns, [] {
    // What a caller registered before the first load stays (tests script their own).
    QHash<QString, platform::Libraries::Exports> earlier;
    {
      QMutexLocker lock(&g_lock);
      earlier = g_libraries;
    }
    // g_lock is released by now: registerLibrary takes it, and a QMutex taken twice by one thread
    // would deadlock.
    platform::PowrProf::registerBuiltIn();
    platform::UndeleteLibrary::registerBuiltIn();
    QMutexLocker lock(&g_lock);
    for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
      g_libraries.insert(it.key(), it.value());
  });
  QMutexLocker lock(&g_lock);
  const auto it = g_libraries.constFind(fileNameOf(path));
  if (path.isEmpty() || it == g_libraries.constEnd()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return new BuiltInLibrary{it.value()};
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name)
    return nullptr;
  return module->exports.value(QByteArray(name), nullptr);
}

bool FreeLibrary(HMODULE module) {
  if (!module)
    return false;
  delete module;
  return true;
}

} // namespace win
