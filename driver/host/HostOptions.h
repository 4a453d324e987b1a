#pragma once
// Command line of the driver host.
#include "driver/host/ProcessEventSource.h"

#include <map>
#include <string>
#include <vector>

namespace drvhost {

struct HostOptions {
  std::string socketPath;  // empty: the machine's run folder
  SourceChoice source = SourceChoice::Auto;
  int pollIntervalMs = 10;
  bool help = false;
};

// False with *error on an unknown option or a missing or bad value.
bool parseHostOptions(const std::vector<std::string>& args, HostOptions* options, std::string* error);

// <prefix>/.trevanto/Kinetra2PM.sock. The prefix is found as the platform layer finds the
// machine: $WINEPREFIX, else ~/.wine when it holds a system.reg, else
// $XDG_DATA_HOME/trevanto/machine (~/.local/share when XDG_DATA_HOME is unset). Empty when
// neither WINEPREFIX nor an absolute HOME or XDG_DATA_HOME names a machine.
std::string defaultSocketPath(const std::map<std::string, std::string>& environment);
std::map<std::string, std::string> processEnvironment();

extern const char kHostUsage[];

} // namespace drvhost
