#pragma once
// The address of a Unix socket file, whatever the length of its path. An address holds about a
// hundred bytes, and a machine's run folder, the driver host's socket or a wineserver's folder
// can lie deeper than that (a long TMPDIR, a prefix in a deep folder): such a path is reached
// through a descriptor of its folder ("/proc/self/fd/N/name"), held as long as the address.
// The one way the program makes a socket address, so no binding or connecting fails on length.
// Plain C++: the driver host builds it too.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace platform {

class UnixSocketAddress {
public:
  explicit UnixSocketAddress(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos)
      return;
    if (path.size() < sizeof m_address.sun_path) {
      set(path);
      return;
    }
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size())
      return;
    // O_PATH: a folder the caller may pass through but not list is reached as by its path.
    m_folder = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folder >= 0)
      set("/proc/self/fd/" + std::to_string(m_folder) + path.substr(slash));
  }
  ~UnixSocketAddress() {
    if (m_folder >= 0)
      ::close(m_folder);
  }
  UnixSocketAddress(const UnixSocketAddress&) = delete;
  UnixSocketAddress& operator=(const UnixSocketAddress&) = delete;

  // False for an empty path, or one whose folder cannot be reached.
  bool valid() const { return m_valid; }
  const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&m_address); }
  socklen_t size() const { return socklen_t(sizeof m_address); }

private:
  void set(const std::string& path) {
    if (path.size() >= sizeof m_address.sun_path)
      return;
    m_address.sun_family = AF_UNIX;
    std::memcpy(m_address.sun_path, path.data(), path.size());
    m_valid = true;
  }
  sockaddr_un m_address{};
  int m_folder = -1;
  bool m_valid = false;
};

} // namespace platform
