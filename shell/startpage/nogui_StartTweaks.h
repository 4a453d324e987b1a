#pragma once
// The four settings the one-click run looks at (administrative shares, remote registry,
// telemetry policy, telemetry task): finding them and changing the ticked ones, registry
// values only after their old state is in the backup.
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
// one); a tweak that could not be changed keeps its flags. Returns how many were changed.
int Apply_Tweaks(nogui_StartStatus::TCurrentStatus& s, const QString& backupFile);
// Whether an AUTO backup is needed for the tweaks that are ticked (the telemetry task too).
bool NeedsBackup(const nogui_StartStatus::TCurrentStatus& s);

} // namespace nogui_StartTweaks
