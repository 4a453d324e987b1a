#pragma once
// Windows services: their state and display name from the service control manager, start and
// stop through sc.exe, and the start type in the service key.
#include "platform/WinTypes.h"

#include <QString>
#include <atomic>
#include <functional>

namespace quib_services {

// Exit code of the last sc.exe run by Service_Start or Service_Stop.
extern std::atomic<qint32> Service_LastExitCode;

bool Service_IsInstalled(const QString& serviceName);
// The DWORD Start of the service key; 0 when the key or the value is missing.
qint32 Service_GetStartMode(const QString& serviceName);

// 1 stopped .. 7 paused; 0 when the manager, the service or the query fails.
win::DWORD Service_GetState(const QString& serviceName);
bool Service_IsRunning(const QString& serviceName);
// sc.exe start/stop, then up to 300 ms of polling (a look every 100 ms) for the new state.
bool Service_Start(const QString& serviceName);
bool Service_Stop(const QString& serviceName);

// The wait after sc.exe: a look now and after each of Service_Polls pauses of Service_PollMs.
constexpr int Service_PollMs = 100;
constexpr int Service_Polls = 3;
// The pause between the looks (tests make it instant); an empty function restores the sleep.
void Service_SetPollPause(std::function<void(int milliseconds)> pause);
QString Service_GetDisplayName(const QString& serviceName);

// The sc.exe command line for a service: the name passed as one argument.
QString Service_CommandLine(const QString& command, const QString& serviceName);

} // namespace quib_services
