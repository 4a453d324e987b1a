#pragma once
// Test helper: another process that holds a host file open (and optionally locked) until the
// object dies, as a program keeping a document open does.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testhelpers {

class HeldFile {
public:
  enum class Hold { Open, Lock };
  explicit HeldFile(const QString& hostPath, Hold hold = Hold::Open) {
    const QByteArray path = QFile::encodeName(hostPath);
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0)
      return;
    m_pid = ::fork();
    if (m_pid == 0) {
      // Only async-signal-safe calls in the child.
      // Only this holder's own pipe ends stay open: another holder's release end kept here would
      // keep that holder from ever being let go.
      for (int other = 3; other < 4096; ++other)
        if (other != ready[1] && other != release[0])
          ::close(other);
      const int fd = ::open(path.constData(), O_RDONLY);
      if (fd >= 0 && hold == Hold::Lock)
        ::flock(fd, LOCK_SH);
      const char ok = fd >= 0 ? '1' : '0';
      (void)!::write(ready[1], &ok, 1);
      char c;
      while (::read(release[0], &c, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char ok = '0';
    m_holding = ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
  }
  ~HeldFile() { release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool holding() const { return m_holding; }
  void release() {
    if (m_pid <= 0)
      return;
    ::close(m_release);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    m_holding = false;
  }

private:
  pid_t m_pid = -1;
  int m_release = -1;
  bool m_holding = false;
};

} // namespace testhelpers
