#pragma once
// The layer's powercfg.exe: "-h on" / "-h off" (also "/h", "-hibernate") switch hibernation:
// HibernateEnabled under HKLM\SYSTEM\CurrentControlSet\Control\Power, and an empty hidden,
// system hiberfil.sys at the root of the system drive made or removed. Any other switch
// prints a line and ends with exit code 1.
#include <QString>
#include <QStringList>

namespace platform::tools {

struct PowercfgResult {
  int exitCode = 0;
  QString console;  // lines ended by CR LF
};

PowercfgResult Powercfg_Run(const QStringList& arguments);

} // namespace platform::tools
