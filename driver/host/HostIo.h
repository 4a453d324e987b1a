#pragma once
// Small I/O pieces the driver host's threads share.
#include <string>

namespace drvhost {

// "what: <text of errno>", for the error a failed start reports.
std::string errnoText(const std::string& what);

// A pipe that ends a thread's wait: the thread polls readFd() beside its own handle, and
// wake() makes that poll return. Once woken it stays readable until closed.
class WakePipe {
public:
  WakePipe() = default;
  ~WakePipe() { close(); }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  bool open(std::string* error);
  void wake();
  void close();
  int readFd() const { return read_; }

private:
  int read_ = -1;
  int write_ = -1;
};

} // namespace drvhost
