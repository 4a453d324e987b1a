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
// A temperature as windows show it: "38 °C (100 °F)", or "(n/a - SSD/no sensor)" for none.
QString TemperatureText(int celsius);
// The drive's temperature as windows show it: unknown when the drive gave no values (no
// access), since then nothing is known of a sensor either.
QString TemperatureShown(const TTreeData_SMART& drive);
// Thousand separators as the report and the attribute list show them ("1.234.567").
QString Thousands(quint64 value);
// The model for the drive list, with one of the known device endings removed.
QString ListModel(const QString& model);

} // namespace nogui_SmartReport
