#pragma once
// What kind of medium each drive letter lies on, over which bus its disk is attached, and the
// disk's physical location: three process-wide tables filled by one pass over the storage
// provider (Windows 8 and later). -1 and empty text mean unknown.
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

namespace nogui_SSD_Detect {

// 1 when the physical-disk query answered at least one row, else 0 (also before Windows 8).
int Read_All();
int GetMediaType(QChar letter);
int GetBusType(QChar letter);
QString GetPhysicalLocation(QChar letter);

// Drive letters of a disk from a Win32_LogicalDiskToPartition table, upper-cased, in row order.
// Disk 1 does not take the letters of disk 10.
QString LettersOfDisk(const QList<QStringList>& logicalDiskToPartition, int diskNumber);

// Sets the tables back to unknown (the state after start-up); for tests.
void ResetTables();

} // namespace nogui_SSD_Detect
