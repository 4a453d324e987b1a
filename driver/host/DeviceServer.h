#pragma once
// Serves a device of the kernel layer on a local socket (wire format: driver/DeviceProtocol.h).
// Each connection is one open handle, served on its own thread; only the account the server
// runs as may connect.
#include "driver/host/HostIo.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace drvhost {

class DeviceServer {
public:
  DeviceServer(std::string socketPath, std::u16string deviceName);
  ~DeviceServer();

  // Creates missing folders (mode 0700), replaces a stale socket and listens. Fails when
  // another server answers on the path or something other than a socket is there.
  bool start(std::string* error);
  // Stops accepting, ends every connection (closing its handle) and removes the socket.
  void stop();

  const std::string& socketPath() const { return socketPath_; }

private:
  struct Connection {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void acceptLoop();
  void serve(int fd);
  bool readFull(int fd, void* buffer, std::size_t length);
  void reapFinished();

  std::string socketPath_;
  std::u16string deviceName_;
  int listen_ = -1;
  WakePipe wake_;
  std::thread acceptThread_;
  std::mutex connectionsMutex_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

} // namespace drvhost
