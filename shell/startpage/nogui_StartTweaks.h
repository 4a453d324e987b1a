#pragma once
// The four settings the one-click run looks at (administrative shares, remote registry,
// telemetry policy, telemetry task): finding them and changing the ticked ones, registry
// values only after their old state is in the backup.
#include "foundation/StepOutcome.h"
#include "foundation/nogui_Tasks.h"
#include "shell/startpage/nogui_StartStatus.h"

#include <QString>

namespace nogui_StartTweaks {

inline const QString SharesKey = QStringLiteral("System\\CurrentControlSet\\Services\\lanmanserver\\parameters");
inline const QString SharesServiceKey = QStringLiteral("System\\CurrentControlSet\\Services\\lanmanserver");
inline const QString RemoteRegistryKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\RemoteRegistry");
inline const QString TelemetryKey = QStringLiteral("Software\\Policies\\Microsoft\\Windows\\DataCollection");
inline const QString TelemetryTask = TTasks::TelemetryTaskPath;

// Sets the AS fields of the record.
void Check_Tweaks(nogui_StartStatus::TCurrentStatus& s);
// Changes what is found and ticked. Every tweak needs BackupFile (each is skipped without
// one, or without its entry in it); a tweak that could not be changed keeps its flags. Outcome
// gets what the machine took: a value once its hive saved it, refusals with the registry's
// reason, skips for want of the backup. Returns how many were changed.
int Apply_Tweaks(nogui_StartStatus::TCurrentStatus& s, const QString& backupFile, StepOutcome& outcome);
// Whether an AUTO backup is needed for the tweaks that are ticked (the telemetry task too).
bool NeedsBackup(const nogui_StartStatus::TCurrentStatus& s);

} // namespace nogui_StartTweaks
