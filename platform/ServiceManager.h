#pragma once
// The service control manager of the layer. Services are the keys below
// HKLM\System\CurrentControlSet\Services (type, start type, image path, names, description,
// dependencies, delayed start); their run states live in the machine's run folder, so every
// process on the machine sees the same states. A start checks what Windows checks (known,
// not disabled, not running, program present, dependencies) and runs only services the layer
// knows how to run (a runner registered for them); the rest fail as a program that never
// answers the manager does (1053). Start and stop take a configurable delay (pending states).
// While Wine runs on the prefix, its own service manager runs the automatic services it started:
// their states (status, runState) are then read from Wine's sc.exe.
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace win {

constexpr DWORD SERVICE_KERNEL_DRIVER = 0x1;
constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x2;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x20;
constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x100;

constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;

constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;

constexpr DWORD ERROR_DEPENDENT_SERVICES_RUNNING = 1051;
constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr DWORD ERROR_SERVICE_DEPENDENCY_FAIL = 1068;
constexpr DWORD ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
constexpr DWORD ERROR_SERVICE_EXISTS = 1073;
constexpr DWORD ERROR_INVALID_SERVICE_NAME = 123;

} // namespace win

namespace platform {

struct ServiceConfig {
  QString name;         // key name, as stored
  win::DWORD type = win::SERVICE_WIN32_OWN_PROCESS;
  win::DWORD startType = win::SERVICE_DEMAND_START;
  win::DWORD errorControl = 1;
  QString imagePath;    // as stored (may hold %SystemRoot% or \SystemRoot\)
  QString displayName;
  QString description;
  QStringList dependencies;
  QString objectName;
  bool delayedAutoStart = false;
};

struct ServiceStatus {
  win::DWORD type = 0;
  win::DWORD state = win::SERVICE_STOPPED;
  win::DWORD win32ExitCode = 0;
  win::DWORD processId = 0;
};

// What a service does when the layer runs it. Start returns 0 or the error that ends it.
// HostProcess names the host process that serves the service once started (0: none); without
// it the process that started the service serves it. A service whose host process has ended
// is stopped, whatever its run state says.
struct ServiceRunner {
  std::function<win::DWORD(const ServiceConfig&)> start;
  std::function<void(const ServiceConfig&)> stop;
  std::function<qint64()> hostProcess;
};

class ServiceManager {
public:
  // Service keys, in registry order.
  static QStringList serviceNames();
  // EnumServicesStatus for Win32 services: keys whose Type has SERVICE_WIN32_OWN_PROCESS or
  // SERVICE_WIN32_SHARE_PROCESS (drivers and keys without Type are no services), every one.
  static QList<ServiceConfig> win32Services();
  // EnumDependentServices: the key names of the services whose DependOnService names Name.
  static QStringList dependents(const QString& name);
  static bool exists(const QString& name);
  // False with *error (ERROR_SERVICE_DOES_NOT_EXIST) for an unknown service.
  static bool config(const QString& name, ServiceConfig* config, win::DWORD* error = nullptr);
  static bool status(const QString& name, ServiceStatus* status, win::DWORD* error = nullptr);
  // The run state of a service known by its key name (no look-up of the key; for lists).
  static win::DWORD runState(const QString& keyName);

  // 0 or a Windows error code.
  static win::DWORD create(const ServiceConfig& config);
  // Changes what is set in Fields (names as in ServiceConfig: "type", "start", "binPath",
  // "displayName", "depend", "obj", "error", "delayed", "description").
  static win::DWORD changeConfig(const QString& name, const ServiceConfig& config, const QStringList& fields);
  // Deletes the key now when the service is stopped, else when it stops.
  static win::DWORD remove(const QString& name);
  static win::DWORD start(const QString& name);
  static win::DWORD stop(const QString& name);

  // The Windows path of a service's program from its image path ("\SystemRoot\", "\??\",
  // "system32\drivers\x.sys", quotes and arguments handled); empty when there is none.
  static QString programPath(const ServiceConfig& config);

  // How long a start and a stop stay pending (0 by default).
  static void setStartDelayMs(int ms);
  static void setStopDelayMs(int ms);
  // The clock those delays run by, in ms since the epoch; an empty function restores the
  // host's. A test moves it on to end a pending state when it chooses, whatever the load.
  using Clock = std::function<qint64()>;
  static void setClock(Clock clock);
  // Registers (or with an empty runner removes) what runs a service. Match gets the
  // service's configuration; the first runner that matches is used. The driver's host
  // (platform/DriverHost) registers the driver service's runner here.
  using Matcher = std::function<bool(const ServiceConfig&)>;
  static void addRunner(const QString& id, Matcher match, ServiceRunner runner);
  static void removeRunner(const QString& id);
};

} // namespace platform
