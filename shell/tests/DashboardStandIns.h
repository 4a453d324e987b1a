#pragma once
// Stand-ins for the dashboards' source windows: small windows that implement the source
// interfaces with data a test sets, count their reads and their deaths, and can fail.
#include "drivetools/smart/nogui_DriveHealthSource.h"
#include "foundation/DashboardSources.h"

#include <QHash>
#include <QWidget>

namespace standins {

// What the stand-ins answer; tests set it before the page makes its windows.
struct Data {
  // Services.
  QString smTotal = QStringLiteral("120"), smRunning = QStringLiteral("45");
  int runningUnneeded = 0;
  // Start-up.
  QHash<QString, QString> bootCaptions;
  QList<TDashboardStartupEntry> entries;
  // Defrag.
  QList<TDashboardDefragDrive> defragDrives;
  // Drive health.
  TSmartDriveList smartDrives;
  // System information.
  QHash<QString, QString> siCaptions;
  QStringList ips;
  QString usbPower = QStringLiteral("500");
  // Software.
  QString uninstallTotal = QStringLiteral("37");
  int addons = 4;
  // Classes whose read throws.
  QStringList failing;
  // Reads and deaths by class; start-work switches by class (last value).
  QHash<QString, int> reads, deaths, made;
  QHash<QString, bool> startWork;
};
Data& data();
void reset();

// Registers a stand-in factory for each class (those not listed stay unregistered).
void registerClasses(const QStringList& classes);
void unregisterAll();

// A drive record as the drive-health window fills it.
TTreeData_SMART smartDrive(int index, const QString& model, int temperature, const QString& letters,
                           int sizeGB = 500, bool failed = false);

} // namespace standins
