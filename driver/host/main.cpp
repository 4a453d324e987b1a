// Kinetra32 driver host: runs the process-monitor driver over the user-mode kernel layer, feeds
// it the host's process events and serves its device on a local socket until SIGINT or SIGTERM,
// or until its socket (with the machine folder it lies in) goes away.
#include "driver/DeviceProtocol.h"
#include "driver/Driver.h"
#include "driver/host/DeviceServer.h"
#include "driver/host/HostOptions.h"
#include "driver/host/ProcessEventSource.h"
#include "driver/kernel/KernelHost.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <sys/stat.h>

int main(int argc, char** argv) {
  // Every thread started below inherits the block; only sigwait sees the signals.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  drvhost::HostOptions options;
  std::string error;
  if (!drvhost::parseHostOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "Kinetra32: %s\n%s", error.c_str(), drvhost::kHostUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(drvhost::kHostUsage, stdout);
    return 0;
  }
  if (options.socketPath.empty())
    options.socketPath = drvhost::defaultSocketPath(drvhost::processEnvironment());
  if (options.socketPath.empty()) {
    std::fputs("Kinetra32: no machine is named (neither WINEPREFIX nor HOME is set); give --socket\n", stderr);
    return 2;
  }

  DRIVER_OBJECT* driver = nullptr;
  const NTSTATUS loaded = kl::loadDriver(DriverEntry, &driver);
  if (!NT_SUCCESS(loaded)) {
    std::fprintf(stderr, "Kinetra32: the driver did not load (status 0x%08X)\n", static_cast<unsigned>(loaded));
    return 1;
  }

  std::string note;
  auto source = drvhost::startProcessEventSource(
      options.source, options.pollIntervalMs,
      [](std::uint32_t parent, std::uint32_t pid, bool create) { kl::notifyProcess(parent, pid, create); }, &note,
      &error);
  if (!source) {
    std::fprintf(stderr, "Kinetra32: no process events: %s\n", error.c_str());
    kl::unloadDriver(driver);
    return 1;
  }
  if (!note.empty())
    std::fprintf(stderr, "Kinetra32: %s\n", note.c_str());

  drvhost::DeviceServer server(options.socketPath, pmwire::kDeviceName);
  if (!server.start(&error)) {
    std::fprintf(stderr, "Kinetra32: %s\n", error.c_str());
    source->stop();
    kl::unloadDriver(driver);
    return 1;
  }
  std::fprintf(stderr, "Kinetra32: serving \\\\.\\Kinetra2PM on %s (process events: %s)\n",
               options.socketPath.c_str(), source->name().c_str());

  // The socket is the host's tie to its machine: removed, replaced, or gone with the machine
  // folder, nothing can reach the host any more and it ends.
  struct stat served {};
  lstat(options.socketPath.c_str(), &served);
  const timespec tick{1, 0};
  for (;;) {
    if (sigtimedwait(&signals, nullptr, &tick) >= 0)
      break;
    if (errno != EAGAIN && errno != EINTR)
      break;
    struct stat now {};
    if (lstat(options.socketPath.c_str(), &now) != 0 || now.st_ino != served.st_ino || now.st_dev != served.st_dev) {
      std::fprintf(stderr, "Kinetra32: %s went away; ending\n", options.socketPath.c_str());
      break;
    }
  }

  server.stop();
  source->stop();
  kl::unloadDriver(driver);
  return 0;
}
