#pragma once
// Shared set-up of the background-tuning tests: a temporary machine with the program's folder
// state detected, instant (recorded) pauses, IPC time-outs that a loaded machine keeps within
// (a test of a silent peer sets its own) and services the layer can run.
#include "foundation/quib_apptools2.h"
#include "foundation/quib_services.h"
#include "platform/Ipc.h"
#include "platform/ServiceManager.h"
#include "platform/WinPath.h"
#include "shell/Kinetra_Interface.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <memory>

namespace kintest {

inline const QString kAppFolder = QStringLiteral("C:\\Program Files\\Vantrelle\\Vantrelle Trevanto 27");
inline const QString kProductKey = QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 27");
constexpr quintptr HKLM = 0x80000002u;

inline void writeMachineFile(testkit::TestMachine& m, const QString& windowsPath, const QByteArray& bytes) {
  m.writeFile(windowsPath, bytes);
}

// Test services ("TestSvc...") run by a runner that only records the state change.
inline void registerTestServiceRunner() {
  platform::ServiceRunner runner;
  runner.start = [](const platform::ServiceConfig&) -> win::DWORD { return 0; };
  runner.stop = [](const platform::ServiceConfig&) {};
  platform::ServiceManager::addRunner(
      QStringLiteral("kin test services"),
      [](const platform::ServiceConfig& c) { return c.name.startsWith(QStringLiteral("TestSvc"), Qt::CaseInsensitive); },
      runner);
}

inline void createTestService(testkit::TestMachine& m, const QString& name, bool running) {
  const QString program = QStringLiteral("C:\\Windows\\System32\\") + name + QStringLiteral(".exe");
  m.writeFile(program, "svc");
  platform::ServiceConfig c;
  c.name = name;
  c.type = win::SERVICE_WIN32_OWN_PROCESS;
  c.startType = win::SERVICE_DEMAND_START;
  c.imagePath = program;
  c.displayName = name;
  platform::ServiceManager::create(c);
  if (running)
    platform::ServiceManager::start(name);
}

class Environment {
public:
  explicit Environment(bool win64 = true) : Environment(optionsFor(win64)) {}
  explicit Environment(const testkit::TestMachineOptions& options) {
    machine = std::make_unique<testkit::TestMachine>(options);
    quib_apptools2::Detect();
    platform::Ipc_SetTimeout(5000);
    Kinetra_Interface::SetPauseFunction([this](int ms) { pauses.append(ms); });
    quib_services::Service_SetPollPause([this](int ms) { pollPauses.append(ms); });
    platform::ServiceManager::setStartDelayMs(0);
    platform::ServiceManager::setStopDelayMs(0);
    registerTestServiceRunner();
  }
  ~Environment() {
    platform::ServiceManager::removeRunner(QStringLiteral("kin test services"));
    Kinetra_Interface::SetPauseFunction({});
    quib_services::Service_SetPollPause({});
    platform::Ipc_SetTimeout(10000);
  }
  static testkit::TestMachineOptions optionsFor(bool win64) {
    testkit::TestMachineOptions options;
    options.win64 = win64;
    return options;
  }
  // A 32-bit Windows XP machine.
  static testkit::TestMachineOptions windowsXP() {
    testkit::TestMachineOptions options;
    options.win64 = false;
    options.currentMajorVersionNumber.clear();
    options.currentVersion = QStringLiteral("5.1");
    options.currentBuildNumber = QStringLiteral("2600");
    options.productName = QStringLiteral("Microsoft Windows XP");
    return options;
  }

  std::unique_ptr<testkit::TestMachine> machine;
  // The pauses asked for, in order (none is slept): those between the steps of the
  // background-tuning control and those of the service start/stop polls.
  QList<int> pauses;
  QList<int> pollPauses;
};

} // namespace kintest
