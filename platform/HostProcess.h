#pragma once
// A host program the layer starts and waits for (Wine, its server, Wine's sc.exe). The object
// never outlives its program: whoever stops waiting ends it here, asking it to end first and
// killing it only when it will not, and in every case reaps it, so no program is left running
// behind a destroyed handle and none is left as a zombie.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QProcess;

namespace platform {

class HostProcess {
public:
  HostProcess();
  ~HostProcess();  // end()
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  void setProgram(const QString& program, const QStringList& arguments);
  void setEnvironment(const QProcessEnvironment& environment);
  void setWorkingFolder(const QString& hostFolder);
  // Standard output and error read as one (the default) or only standard output.
  void setMergedOutput(bool merged);

  // False when it could not be started.
  bool start();
  // Started and left alone (no-wait starts): it is no child of this object to end.
  bool startDetached();

  // Waits for the program's end up to timeoutMs (negative: no limit), calling whileWaiting
  // between waits of pollMs (a GUI pumps its events there). True once it has ended.
  bool waitForEnd(int timeoutMs, const std::function<void()>& whileWaiting = {}, int pollMs = 100);
  // Asks a running program to end (SIGTERM), kills it after graceMs, and reaps it either way.
  void end(int graceMs = 3000);

  bool running() const;
  qint64 processId() const;
  int exitCode() const;
  bool crashed() const;
  QByteArray readAll();

private:
  std::unique_ptr<QProcess> m_process;
};

} // namespace platform
