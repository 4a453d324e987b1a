#pragma once
// The general privacy settings of the privacy manager: the error-reporting choice (row 1) and
// 28 switches (rows 2..29), read from the registry and the service configuration, written
// back through the backup, and the two presets. The window mirrors these states in its
// controls; the rows and their rules live here.
#include <QString>
#include <array>

struct TPrivacyBox {
  bool checked = false;
  bool enabled = true;
};

class TPrivacySettings {
public:
  static constexpr int FirstBox = 2;
  static constexpr int LastRow = 29;
  static constexpr int RowAlexa = 28;

  // Takes the version facts of the current machine (quib_apptools2 and the OS version).
  TPrivacySettings();

  // Error reporting: 1 for all errors, 2 for serious ones only, 3 not at all.
  int Report = 1;
  // Boxes by row number (2..29; 0 and 1 unused).
  std::array<TPrivacyBox, LastRow + 1> Box{};

  // Name of the window's control of a row (rows 2..29).
  static QString ControlName(int row);
  // Row of a control name, 0 when none.
  static int RowOfControl(const QString& name);

  // The Windows 10 half (rows 1..42 of its own numbering, kept in Win10Box). Before
  // Windows 10 both do nothing. SET_INFOS_WIN10 makes the shared "PRIVACY" backup and names it
  // in BackupFile; false when none could be made (then nothing of the half was written).
  static constexpr int Win10LastRow = 42;
  static constexpr int Win10RowTask = 42;
  std::array<TPrivacyBox, Win10LastRow + 1> Win10Box{};
  // The state of the telemetry-task box as last read; Apply switches the task only when the
  // box differs from it.
  bool TelemetryTaskCheckBoxChecked = true;
  void GET_INFOS_WIN10(bool setToDefaults);
  bool SET_INFOS_WIN10(QString& backupFile);
  // Control name and built-in (German) caption of a Windows 10 row; the row of a name, 0 when none.
  static QString Win10ControlName(int row);
  static QString Win10Caption(int row);
  static int Win10RowOfControl(const QString& name);
  // Page of a Windows 10 row: 0 telemetry, 1 apps, 2 update, 3 location, 4 network, 5 sync,
  // 6 Cortana, 7 internet, 8 the general System page.
  static int Win10Page(int row);
  // The task the telemetry-task box switches.
  static QString TelemetryTaskName();

  // Sets every box (and the report choice) from the system, or with SetToDefaults to the
  // Windows defaults (rows 1 and 16 are read anyway). Also enables or disables the boxes by
  // version and by the services the machine has.
  void GET_INFOS(bool setToDefaults);
  // Writes rows 1 to 29 into BackupFile (a new "PRIVACY" backup when it is empty), each only
  // when its state differs from the last read. False when no backup could be made: then
  // nothing was written and BackupFile stays empty.
  [[nodiscard]] bool SET_INFOS(QString& backupFile);

  // The secure preset on the boxes as they are: the number of boxes it changed.
  int SecurePreset();
  // When the box is enabled and differs from Value: set it and count it.
  static void Set_CheckBoxIfEnabled(TPrivacyBox& box, int& count, bool value);

  // What an Apply, reset or preset backed up so far (saved keys plus values).
  static int PendingChanges();
  // Writes the companion file of a finished write (action "MANUELL", "RESET", "AS_SECURE")
  // and completes the backup; a backup that saved nothing is removed again.
  static void FinishBackup(const QString& backupFile, const QString& action);

  // Version facts (exposed for the window's layout).
  bool win10OrLater() const { return m_win10; }
  bool win11() const { return m_win11; }
  bool ntVista() const { return m_major >= 6; }
  // The error-reporting service of this Windows ("WERSVc", or "ERSvc" before major 6).
  QString errorReportingService() const;

private:
  // The states the last read showed (-1: not read; the report choice 0). A write changes only
  // the rows whose state differs from them, so an untouched box leaves its value, or its
  // absence; each write moves them on.
  std::array<signed char, LastRow + 1> m_readBox;
  std::array<signed char, Win10LastRow + 1> m_readWin10Box;
  int m_readReport = 0;
  bool changed(int row) const { return m_readBox[size_t(row)] < 0 || bool(m_readBox[size_t(row)]) != Box[size_t(row)].checked; }
  bool changedWin10(int row) const {
    return m_readWin10Box[size_t(row)] < 0 || bool(m_readWin10Box[size_t(row)]) != Win10Box[size_t(row)].checked;
  }
  bool serviceExists(const QString& service) const;
  bool win10RowApplies(int row) const;
  void writeWin10Row(const QString& file, int row);
  bool rowApplies(int row) const;

  int m_major = 10;
  bool m_win10 = true;
  bool m_win11 = false;
};
