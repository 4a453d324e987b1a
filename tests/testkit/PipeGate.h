#pragma once
// A named pipe a stand-in program blocks on ("read line < gate") until the test lets it through:
// the test sees that the program waits there, and decides when it goes on.
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testkit {

class PipeGate {
public:
  explicit PipeGate(const QString& path) : m_path(path) {
    m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
  }
  PipeGate(const PipeGate&) = delete;
  PipeGate& operator=(const PipeGate&) = delete;

  bool made() const { return m_made; }
  const QString& path() const { return m_path; }
  // Writes Line when a program waits at the gate (has it open to read) and returns true; false
  // at once while none does.
  bool release(const QByteArray& line = "go\n") const {
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
      return false;
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    ::close(fd);
    return written;
  }

private:
  QString m_path;
  bool m_made = false;
};

} // namespace testkit
