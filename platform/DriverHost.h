#pragma once
// The process-monitor driver on this machine: its kernel service (the one whose program is
// Kinetra32.sys or Kinetra64.sys) is run by the driver host program Kinetra32, which serves
// the device \\.\Kinetra2PM on a socket in the machine's run folder. The host keeps running
// after the program ends, as a loaded driver does; stopping the service ends it.
#include <QString>

namespace platform::DriverHost {

// Where the host program is: TRV_KINETRA32 from the environment, else "Kinetra32" beside the
// running program, else the path the build knows. Empty when none exists.
QString defaultHostProgram();

// Maps the driver service to HostProgram with the service manager (empty: defaultHostProgram()).
void registerRunner(const QString& hostProgram = {});
void unregisterRunner();
// Registers the default runner unless one is registered already (the program calls this
// before it starts the driver, so no start-up wiring is needed).
void ensureRunner();

// The driver files the installer puts into the program folder; the layer's host stands behind
// them. Writes AppFolder\Kinetra32.sys and \Kinetra64.sys where missing.
bool installDriverFiles(const QString& appFolderWindowsPath);

// Ends a host started for the current machine (tests clean up with it). True when none runs.
// A pid file naming any other process (another program, another user's) ends nothing: the
// refusal is logged and the file removed.
bool stopHost();
// Whether pid is a driver host of this user running program for the device at socketPath.
bool isOwnHost(qint64 pid, const QString& program, const QString& socketPath);

} // namespace platform::DriverHost
