/*
 * Starts and stops services by running sc.exe and then watching the service manager for the wanted
 * state. Both directions share one routine, and success is judged by the state seen; the exit code
 * is only logged and kept in a shared atomic. The registry questions are passed on to
 * quib_strings.
 */
#include "foundation/quib_services.h"

#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "platform/CommandLine.h"
#include "platform/ServiceManager.h"

#include <QDebug>
#include <QThread>

namespace quib_services {

std::atomic<qint32> Service_LastExitCode{0};

namespace {

// A function-local static is built on first use, so the default sleep exists whenever the first
// poll comes. The setter assigns through the returned reference; replace the pause only while no
// start or stop is polling.
std::function<void(int)>& pollPause() {
  static std::function<void(int)> pause = [](int ms) { QThread::msleep(ms); };
  return pause;
}

bool runAndPoll(const QString& command, const QString& serviceName, bool wantRunning) {
  const int exitCode = quib_apptools2::Run_AndWait(Service_CommandLine(command, serviceName),
                                                   quib_apptools2::AppFolder, 0);
  Service_LastExitCode = exitCode;
  qDebug().noquote() << (wantRunning ? QStringLiteral("Start Service ") : QStringLiteral("Stop Service ")) +
                            serviceName + QStringLiteral(" -> errorcode=") + QString::number(exitCode);
  // A look now and after each of three pauses.
  for (int poll = 0; poll <= Service_Polls; ++poll) {
    // A stop is met by whatever state is not running, including the 0 of a failed query.
    if (Service_IsRunning(serviceName) == wantRunning)
      return true;
    if (poll < Service_Polls)
      pollPause()(Service_PollMs);
  }
  return false;
}

} // namespace

void Service_SetPollPause(std::function<void(int)> pause) {
  pollPause() = pause ? std::move(pause) : [](int ms) { QThread::msleep(ms); };
}

// Only the name is quoted; command goes in as it is and must be a plain sc.exe verb.
QString Service_CommandLine(const QString& command, const QString& serviceName) {
  return QStringLiteral("sc.exe ") + command + u' ' + platform::CommandLine::quote(serviceName);
}

bool Service_IsInstalled(const QString& serviceName) { return quib_strings::Service_KeyExists(serviceName); }

qint32 Service_GetStartMode(const QString& serviceName) { return quib_strings::Service_ReadStartValue(serviceName); }

// 0 lies outside the real states, so it can stand for failure.
win::DWORD Service_GetState(const QString& serviceName) {
  platform::ServiceStatus status;
  if (serviceName.isEmpty() || !platform::ServiceManager::status(serviceName, &status))
    return 0;
  return status.state;
}

bool Service_IsRunning(const QString& serviceName) { return Service_GetState(serviceName) == win::SERVICE_RUNNING; }

bool Service_Start(const QString& serviceName) { return runAndPoll(QStringLiteral("start"), serviceName, true); }

bool Service_Stop(const QString& serviceName) { return runAndPoll(QStringLiteral("stop"), serviceName, false); }

// An empty text can mean a failed query as well as an empty display name.
QString Service_GetDisplayName(const QString& serviceName) {
  platform::ServiceConfig config;
  if (serviceName.isEmpty() || !platform::ServiceManager::config(serviceName, &config))
    return {};
  return config.displayName;
}

} // namespace quib_services
