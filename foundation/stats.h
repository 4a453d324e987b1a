#pragma once
// Lifetime usage counters of the program: REG_QWORD values below HKLM\<ProductKey>\Stats, and
// module starts below Stats_ModuleStarts.
#include <QString>

class StepOutcome;

namespace stats {

// Key paths below HKEY_LOCAL_MACHINE.
QString StatsKey();
QString ModuleStartsKey();

// Adds Amount to the counter (created with Amount when missing; 64-bit wrap-around). The
// read and the write happen under one lock, so concurrent additions are never lost.
// False when the counter could not be written (it is then unchanged).
bool Stats_Add(const QString& counterName, qint64 amount);
// The stored number (QWORD, DWORD, up to 8 binary bytes or a decimal text); 0 when missing.
qint64 Stats_Get(const QString& counterName);
// What a cleaner's deletion got done, as its record holds it, joins the counters: Files_deleted,
// Folders_deleted (the folders left empty that went after it too), Registry_ValuesDeleted,
// Registry_KeysDeleted, DBEntries_deleted and Deleted_Bytes, each only when it grew, and
// TotalCounter (when named) by every item done. The one way a deletion is counted.
void Stats_AddDeletion(const StepOutcome& outcome, const QString& totalCounter = QString());
// Deletes the whole Stats key with its subkeys; true when it is gone.
bool Stats_Reset();
// Counts one start of the module: <code>_Count and TotalStartCount grow by one, <code>_Last
// gets the current local date and time.
void Stats_CountModuleStart(const QString& moduleCode);

} // namespace stats
