#include "platform/ProductRelease.h"

#include <atomic>

namespace platform {

namespace {
// 0: open; otherwise the release + 1, fixed.
std::atomic<int> g_state{0};

int encode(Release r) { return int(r) + 1; }
} // namespace

bool ChooseRelease(Release release) {
  int open = 0;
  return g_state.compare_exchange_strong(open, encode(release));
}

Release CurrentRelease() {
  int state = g_state.load(std::memory_order_acquire);
  if (state == 0) {
    int open = 0;
    g_state.compare_exchange_strong(open, encode(Release::QX27));
    state = g_state.load(std::memory_order_acquire);
  }
  return Release(state - 1);
}

QString ProductFolderName() {
  return CurrentRelease() == Release::QX26 ? QStringLiteral("Vantrelle Trevanto 26")
                                           : QStringLiteral("Vantrelle Trevanto 27");
}

} // namespace platform
