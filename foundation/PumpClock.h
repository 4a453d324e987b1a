#pragma once
#include <QElapsedTimer>

// Whether a long search on the GUI thread should pass pending messages now: at its first entry
// (lastPump starts far back) and then every 30 ms. A pass over the event loop after every file
// costs more than the file.
inline bool PumpDue(qint64& lastPump) {
  static thread_local QElapsedTimer clock;
  if (!clock.isValid())
    clock.start();
  const qint64 now = clock.elapsed();
  if (now - lastPump < 30 && now >= lastPump)
    return false;
  lastPump = now;
  return true;
}
