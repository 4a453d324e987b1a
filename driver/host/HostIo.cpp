/*
 * Formats errno messages and wraps a close-on-exec pipe whose single byte ends a poll.
 */
#include "driver/host/HostIo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace drvhost {

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WakePipe::open(std::string* error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = errnoText("pipe");
    return false;
  }
  read_ = fds[0];
  write_ = fds[1];
  return true;
}

void WakePipe::wake() {
  const char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(write_, &byte, 1);
}

void WakePipe::close() {
  // Each end goes back to -1, so a second close cannot hit a descriptor number reused since.
  for (int* fd : {&read_, &write_}) {
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
  }
}

} // namespace drvhost
