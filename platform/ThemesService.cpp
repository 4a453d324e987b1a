/*
 * Registers one runner with the service manager whose start answers 0 and whose stop does nothing.
 * An atomic flag makes repeated ensureRunner() calls harmless, and unregisterRunner() clears it so
 * that a later call registers again.
 */
#include "platform/ThemesService.h"

#include "platform/ServiceManager.h"

#include <atomic>

namespace platform::ThemesService {

namespace {
const QString kRunnerId = QStringLiteral("Themes state");
std::atomic<bool> g_registered{false};
} // namespace

void ensureRunner() {
  if (g_registered.exchange(true))
    return;
  ServiceRunner runner;
  runner.start = [](const ServiceConfig&) -> win::DWORD { return 0; };
  runner.stop = [](const ServiceConfig&) {};
  ServiceManager::addRunner(
      kRunnerId, [](const ServiceConfig& c) { return c.name.compare(QStringLiteral("Themes"), Qt::CaseInsensitive) == 0; },
      runner);
}

void unregisterRunner() {
  ServiceManager::removeRunner(kRunnerId);
  g_registered = false;
}

} // namespace platform::ThemesService
