/*
 * Signals a process after checking that it still runs; a replaceable ender, guarded by a mutex,
 * takes over terminate but not quit.
 */
#include "platform/ProcessEnder.h"

#include <QMutex>

#include <csignal>
#include <sys/types.h>

namespace platform::ProcessEnder {

namespace {
QMutex g_mutex;
Ender g_ender;
} // namespace

Ender setEnder(Ender ender) {
  QMutexLocker lock(&g_mutex);
  Ender previous = std::move(g_ender);
  g_ender = std::move(ender);
  return previous;
}

bool terminate(const MachineProcesses::Process& p) {
  {
    QMutexLocker lock(&g_mutex);
    // The ender runs with the lock held, so it must not call setEnder or terminate.
    if (g_ender)
      return g_ender(p);
  }
  if (!MachineProcesses::stillRunning(p))
    return true;
  return ::kill(pid_t(p.pid), SIGKILL) == 0;
}

bool quit(const MachineProcesses::Process& p) {
  if (!MachineProcesses::stillRunning(p))
    return false;
  return ::kill(pid_t(p.pid), SIGTERM) == 0;
}

} // namespace platform::ProcessEnder
