#pragma once
// What the two dashboards ask of the module windows they keep hidden. A dashboard makes each
// window through ModulePages by its class name and talks to it only through the interface
// below that the window implements; a window that is not in the build (or does not implement
// its interface yet) leaves its box part switched off. Header only, no window classes.
#include "foundation/StepOutcome.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// Common to every source window.
class TDashboardSource {
public:
  virtual ~TDashboardSource() = default;
  // Switches the window's own start-up reading (its start timer) on or off; the dashboard
  // switches it off when it makes the window and reads through Dashboard_Read instead, and on
  // again when the user opens the module from a box.
  virtual void Dashboard_SetStartWork(bool on) = 0;
  // Reads the window's data again, as its refresh command does; returns when done.
  virtual void Dashboard_Read() = 0;
};

// A window whose values the dashboard shows as its labels' captions, by label name
// ("Label_SM_Total", "Label_Overview_TasksTotal", "Label_CPU_Name"); empty for an unknown name.
class TDashboardCaptions {
public:
  virtual ~TDashboardCaptions() = default;
  virtual QString Dashboard_Caption(const QString& labelName) const = 0;
};

// Services window ("TForm_SM"): captions "Label_SM_Total", "Label_SM_Running".
class TDashboardServicesSource : public TDashboardSource, public TDashboardCaptions {
public:
  virtual int Dashboard_CountRunningUnneeded() const = 0;
  // Sets every unneeded service that starts automatically to manual start, recording the old
  // values in backupFile; Outcome gets what the machine took, refused or left without a backup.
  // The number changed.
  virtual int Dashboard_DeactivateAllUnneeded(const QString& backupFile, StepOutcome& outcome) = 0;
};

// One start-up entry as the boot box lists it.
struct TDashboardStartupEntry {
  QString DisplayName;
  QImage Icon16;  // null: none (Store apps draw their logo instead)
  QString UWP_TaskID;
  QString UWP_Logo_FileName;
  quint32 UWP_Logo_BackGroundColor = 0;  // 0x00BBGGRR
};

// Start-up manager ("TForm_BOOT"): captions "Label_Overview_TasksTotal", "..._TasksDaily",
// "..._TasksBoot", "..._AutostartTotal", "..._AutostartActive", "..._AutostartLastDelay".
class TDashboardStartupSource : public TDashboardSource, public TDashboardCaptions {
public:
  // The entries in the manager's order.
  virtual QList<TDashboardStartupEntry> Dashboard_Entries() const = 0;
};

// One drive of the defrag window's drive list.
struct TDashboardDefragDrive {
  QChar DriveChar;
  QString Name;
  qint64 Size = 0;     // bytes
  int MediaType = 0;   // 4 SSD, 5 SCM, else HDD
  QDateTime LastDefragDateTime;  // invalid: never
};

// Defrag window ("TForm_DEFRAG"): Dashboard_Read refreshes its drive list.
class TDashboardDefragSource : public TDashboardSource {
public:
  virtual QList<TDashboardDefragDrive> Dashboard_Drives() const = 0;
};

// System information window ("TForm_SI"): captions of its value labels ("Label_CPU_Name",
// "Label_RAM_Phy_TOTAL", ...) and of its description labels ("Label_DCPUTyp_Name", ...).
class TDashboardSystemInfoSource : public TDashboardSource, public TDashboardCaptions {
public:
  // Dashboard_Read without the slow or risky parts (the window's "don't read critical stuff").
  virtual void Dashboard_ReadQuick() = 0;
  virtual QStringList Dashboard_IPAddresses() const = 0;
  virtual QString Dashboard_USBTotalMaxPower() const = 0;
  // Prepares the window to be shown on a page: 1 the first page, 7 the fonts page.
  virtual void Dashboard_PreparePage(int page) = 0;
};

// Installed programs ("TForm_ZQ7_Uninstall"): caption "Label_Total".
class TDashboardUninstallSource : public TDashboardSource, public TDashboardCaptions {};

// Browser add-ons ("TForm_ZQ7Toolbars").
class TDashboardAddonsSource : public TDashboardSource {
public:
  virtual int Dashboard_AddonCount() const = 0;
};

// The drive-health window ("TForm_SMART") answers TDriveHealthSource of the drive tools.

namespace DashboardSources {
inline const QString ServicesClass = QStringLiteral("TForm_SM");
inline const QString StartupClass = QStringLiteral("TForm_BOOT");
inline const QString DefragClass = QStringLiteral("TForm_DEFRAG");
inline const QString SmartClass = QStringLiteral("TForm_SMART");
inline const QString SystemInfoClass = QStringLiteral("TForm_SI");
inline const QString UninstallClass = QStringLiteral("TForm_ZQ7_Uninstall");
inline const QString AddonsClass = QStringLiteral("TForm_ZQ7Toolbars");
inline const QString BenchmarkClass = QStringLiteral("TForm_BenchmarkCenter");
inline const QString DuplicatesClass = QStringLiteral("TForm_DF");
inline const QString DiskSpaceClass = QStringLiteral("TForm_DSP");
inline const QString PrivacyClass = QStringLiteral("TForm_ASWin10");

// Set by the system-tools dashboard before it opens the benchmark window: open on the drive
// benchmark. The benchmark window clears it once read.
inline bool Benchmark_StartOnDriveBenchmark = false;
} // namespace DashboardSources
