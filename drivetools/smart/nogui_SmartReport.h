#pragma once
// What the S.M.A.R.T. window shows and writes about the drives, without the window: attribute
// names, the plain-text drive report, the failed and too-hot counts, the status of a drive,
// the temperature remark and the texts of the drive list.
#include "drivetools/smart/nogui_SmartDrives.h"

#include <QString>
#include <QStringList>

namespace nogui_SmartReport {

QString Get_AttributeName(int id);
// The report lines of every drive, appended to lines.
void Get_DrivesLogText(QStringList& lines, const TSmartDriveList& drives);
// Writes the lines to a Windows path in the machine's ANSI code page, CR LF after each line.
bool SaveLines(const QStringList& lines, const QString& windowsPath);
// Failed: drives with a failed attribute; too hot: among the others those above 54 °C.
// A drive without S.M.A.R.T. values counts neither way.
void ReturnErrors(const TSmartDriveList& drives, int& drivesFailed, int& drivesTooHot);

enum class DriveStatus { Good, Failed, TooHot, NoData, NoAccess };
DriveStatus StatusOf(const TTreeData_SMART& drive);
// Message name of the remark for a temperature (°C above 1).
QString TemperatureRemarkId(int celsius);
int Fahrenheit(int celsius);
// Thousand separators as the report and the attribute list show them ("1.234.567").
QString Thousands(quint64 value);
// The model for the drive list, with one of the known device endings removed.
QString ListModel(const QString& model);

} // namespace nogui_SmartReport
