#pragma once
// Process events from the kernel's process connector (netlink). Subscribing needs the right to
// administer the network in the first namespace; start() proves the subscription with a child
// of its own and fails when no event for it arrives, so the caller can fall back.
#include "driver/host/HostIo.h"
#include "driver/host/ProcessEventSource.h"

#include <thread>

namespace drvhost {

class ProcessConnector : public ProcessEventSource {
public:
  ProcessConnector() = default;
  ~ProcessConnector() override;

  bool start(Sink sink, std::string* error) override;
  void stop() override;
  std::string name() const override { return "process connector"; }

  // Reads one datagram of the connector as the kernel sends it: each process start and end goes
  // to Sink (when set); returns the pid of the last start seen, else 0.
  static std::uint32_t Read(const unsigned char* data, std::size_t length, const Sink& sink);

private:
  bool subscribe(bool listen);
  void run();
  // Handles one datagram; returns the pid of a process start it saw, else 0.
  std::uint32_t handle(const unsigned char* data, std::size_t length, bool deliver);

  Sink sink_;
  int socket_ = -1;
  WakePipe wake_;
  std::thread thread_;
};

} // namespace drvhost
