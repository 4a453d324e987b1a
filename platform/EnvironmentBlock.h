#pragma once
// The environment block of a program started on the machine, built the way Wine builds it:
// the host's variables, overridden by the registry's (machine, then user, then volatile;
// REG_EXPAND_SZ expanded against what is set so far), then the logon values.
#include <QProcessEnvironment>
#include <QStringList>

namespace platform::EnvironmentBlock {

// "NAME=value" entries sorted by name without regard to case, as a new process sees them.
// host: the host's environment (the program's own by default).
QStringList build(const QProcessEnvironment& host = QProcessEnvironment::systemEnvironment());

} // namespace platform::EnvironmentBlock
