#pragma once
// Tells whether anything opened or read a file, or a file in a folder, since the watch began.
// The kernel queues the event at the open itself, so the answer needs no wait after the code
// under test returned.
#include <QFile>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

namespace testkit {

class OpenWatch {
public:
  explicit OpenWatch(const QString& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_fd >= 0)
      m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
  }
  ~OpenWatch() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool watching() const { return m_watch >= 0; }
  // True when something was opened or read since the watch began or since the last call.
  bool opened() {
    alignas(inotify_event) char events[4096];
    bool any = false;
    while (::read(m_fd, events, sizeof events) > 0)
      any = true;
    return any;
  }

private:
  int m_fd;
  int m_watch = -1;
};

} // namespace testkit
