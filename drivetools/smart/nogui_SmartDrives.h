#pragma once
// Finds the physical drives (WMI Win32_DiskDrive), one record each, probes which interface
// answers IDENTIFY DEVICE and which answers S.M.A.R.T., and reads the S.M.A.R.T. values and
// thresholds into the record, by ATA command or from WMI.
#include "drivetools/smart/TTreeData_SMART.h"

#include <QList>
#include <QString>
#include <functional>

using TSmartDriveList = QList<TTreeData_SMART>;

namespace nogui_SmartDrives {

// The complete drive reading: partition map, Read_DiskDrives_WMI, Detect_DriveInterfaces.
void Read_AllDrives(TSmartDriveList& list);
void Read_DiskDrives_WMI(TSmartDriveList& list);
// Index of the drive with that PNP id (also with or without a trailing "_0"); -1 when none.
int FindDriveNode_ByName(const TSmartDriveList& list, const QString& pnpId);
// Index of another drive with the same (trimmed) serial number; -1 when none.
int FindDriveNode_BySerial(const TSmartDriveList& list, const QString& serial, const TTreeData_SMART* self);
bool Probe_IdentifyInterface(TTreeData_SMART& drive);
bool Detect_DriveInterfaces(TSmartDriveList& list, int index);
bool Read_Smart_WMI();
bool Read_SmartValues(TTreeData_SMART& drive);
int Count_SmartAttributes(const TTreeData_SMART& drive);

// The 200 ms waits between re-reads; tests count them instead of sleeping.
void SetSleepFunction(std::function<void(int ms)> sleep);
// Rounds to the nearest integer, halves to even.
qint64 RoundHalfEven(double value);

} // namespace nogui_SmartDrives
