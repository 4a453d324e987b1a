#pragma once
// Control of the three parts of background tuning: the process-monitor driver (kernel
// service Kinetra2PM), the background service QX_KinService2 and its tray program.
#include "platform/ProductRelease.h"
#include "shell/KinetraTypes.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace Treiber {

inline const QString DriverServiceName = QStringLiteral("Kinetra2PM");
inline const QString DriverServiceKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Kinetra2PM");
inline const QString DriverDisplayName = QStringLiteral("Vantrelle Kinetra 2 Driver");
inline const QString DriverDevicePath = QStringLiteral("\\\\.\\Kinetra2PM");

// AppFolder\Kinetra32.sys, or Kinetra64.sys under WOW64.
QString DriverFile();
// Demand-start on a machine Wine itself starts (a prefix made by wineboot): Wine's own start
// would otherwise try to load the layer's stand-in driver file.
QString DriverInstallCommand();
bool Driver_IsInstalled();
bool Driver_Install();
bool Driver_IsRunning();
bool Driver_Start();

} // namespace Treiber

namespace Kinetra_Interface {

inline const QString ServiceName = QStringLiteral("QX_KinService2");
inline const QString ServiceKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\QX_KinService2");
inline const QString ServiceDisplayName = QStringLiteral("Vantrelle Kinetra 2 Service");
inline const QString OldServiceName = QStringLiteral("QX_KinService");
inline const QString OldServiceKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\QX_KinService");
inline const QString RunKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
inline const QString OldTrayValue = QStringLiteral("Vantrelle Trevanto Kinetra");
inline const QString TrayValue = QStringLiteral("Vantrelle Trevanto Kinetra3");
// The tray program of the release.
inline const platform::ReleaseText TrayExe{QStringLiteral("Kinetra3.exe"), QStringLiteral("Kinetra2.exe")};

QString ServiceProgramPath();    // "<AppFolder>\KinetraService.exe" in double quotes
// The service program ships apart from this program: without it nothing of background tuning
// is registered or started.
bool ServiceProgramPresent();
QString ServiceProgramMissingText();
QString ServiceCreateCommand();  // the sc.exe line that registers the service
QString TrayProgram();           // AppFolder\<TrayExe>
QString ExpectedTrayText();      // "<AppFolder>\<TrayExe>" -TRAY

bool IsActive();
bool StartBackgroundTuning(QString& errorText, bool withService, bool withDriver, bool withTray);
bool StopBackgroundTuning(QString& errorText);
void SetTrayAutostart(bool on);
bool SetServiceStartType(std::uint32_t startType);
// Request 310: the service's options block.
bool ReadOptions(TKinetra3Options& options);

// The maintenance mode -SETUPKN2: installs and starts the driver, registers the service
// without starting it. Sets InetLibShutDown. What the machine holds afterwards is told to
// UnattendedRun: without the service program it registers nothing (refused), a part that is
// not in place afterwards failed.
void Setup_KN2();

// The pauses between steps (tests make them instant).
void SetPauseFunction(std::function<void(int milliseconds)> pause);
// One such pause; pages that wait on the service use it too.
void Pause(int milliseconds);

} // namespace Kinetra_Interface
