// The Windows 10 half of the privacy settings: policy values, the app permissions, the two
// telemetry services, network probing and the compatibility task.
#include "tweaks/privacy/nogui_PrivacySettings.h"

#include "foundation/Backup_Registry.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/nogui_Tasks.h"
#include "tweaks/framework/nogui_TweakWrites.h"

using TweakWrites::Loc;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace {

// Differs from the constant of the same name in the general half only in the case of one letter;
// registry key names ignore case, so both reach the same keys.
const QString kServices = QStringLiteral("SYSTEM\\CurrentControlSet\\services\\");
// Completed by the identifier in a row's key field, hence the backslash at the end.
const QString kDeviceAccess =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\DeviceAccess\\Global\\");
const QString kNlaInternet = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\NlaSvc\\Parameters\\Internet");

// Selects how a row is read in GET_INFOS_WIN10 and written in writeWin10Row; a new kind needs a
// branch in both switches.
enum Kind { Policy, Services, DeviceAccess, Probing, Task };

// One row of the Windows 10 half. Which fields count depends on the kind: a policy row uses them
// all, while the services and task rows carry empty strings for key and value because their
// targets are named in the code.
struct Win10Row {
  const char* control;
  int page;
  Kind kind;
  bool machine;  // HKLM, else HKCU
  // The full path for a policy, but only the last part of the path for an app permission. The
  // probing row leaves it empty and uses kNlaInternet.
  const char* key;
  const char* value;
  // The tick stands for exactly this number. DisableSettingSync has 2 here, so a stored 1 reads as
  // unticked, and ticking the box writes 2.
  int x;          // policy: the value that checks the box
  // Holds umlauts, so it has to be decoded as UTF-8; the Latin-1 view that serves for the control
  // names would garble it.
  const char* caption;
};

// Index = row.
const Win10Row kWin10[TPrivacySettings::Win10LastRow + 1] = {
    {"", 0, Policy, true, "", "", 0, ""},
    {"CheckBox_Telemetry_Services", 0, Services, true, "", "", 0,
     "Für Telemetrie benötigte Dienste deaktivieren (benötigt Neustart)"},
    {"CheckBox_AdvertisingInfo_HKLM", 8, Policy, true, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo",
     "Enabled", 0, "Werbe-ID für personalisierte Werbung abschalten"},
    {"CheckBox_AllowCortana_HKLM", 6, Policy, true, "SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Search",
     "AllowCortana", 0, "Cortana abschalten"},
    {"CheckBox_AllowTelemetry_HKLM", 0, Policy, true, "Software\\Policies\\Microsoft\\Windows\\DataCollection",
     "AllowTelemetry", 0, "Telemetrie (Diagnosedaten an den Hersteller) abschalten"},
    {"CheckBox_AITEnable", 0, Policy, true, "Software\\Policies\\Microsoft\\Windows\\AppCompat", "AITEnable", 0,
     "Programmkompatibilitäts-Telemetrie abschalten"},
    {"CheckBox_BingSearchEnabled_HKCU", 6, Policy, false, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Search",
     "BingSearchEnabled", 0, "Websuche im Startmenü abschalten"},
    {"CheckBox_DisableFileSyncNGSC", 7, Policy, true, "Software\\Policies\\Microsoft\\Windows\\OneDrive",
     "DisableFileSyncNGSC", 1, "Dateisynchronisierung mit dem Online-Speicher abschalten"},
    {"CheckBox_AllowSearchToUseLocation", 6, Policy, true, "SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Search",
     "AllowSearchToUseLocation", 0, "Suche darf den Standort nicht verwenden"},
    {"CheckBox_DisableOnline", 7, Policy, true, "Software\\Policies\\Microsoft\\WMDRM", "DisableOnline", 1,
     "Online-Abfragen der Medien-Rechteverwaltung abschalten"},
    {"CheckBox_LetAppsAccessMessaging", 1, DeviceAccess, false, "{992AFA70-6F47-4148-B3E9-3003349C1548}", "Value", 0,
     "Apps den Zugriff auf Nachrichten (SMS/MMS) verweigern"},
    {"CheckBox_LetAppsAccessCalendar", 1, DeviceAccess, false, "{D89823BA-7180-4B81-B50C-7E471E6121A3}", "Value", 0,
     "Apps den Zugriff auf den Kalender verweigern"},
    {"CheckBox_LetAppsAccessCamera", 1, DeviceAccess, false, "{E5323777-F976-4f5b-9B55-B94699C46E44}", "Value", 0,
     "Apps den Zugriff auf die Kamera verweigern"},
    {"CheckBox_LetAppsAccessMicrophone", 1, DeviceAccess, false, "{2EEF81BE-33FA-4800-9670-1CD474972C3F}", "Value", 0,
     "Apps den Zugriff auf das Mikrofon verweigern"},
    {"CheckBox_LetAppsAccessRadios", 1, DeviceAccess, false, "{A8804298-2D5F-42E3-9531-9C8C39EB29CE}", "Value", 0,
     "Apps die Steuerung von Funkverbindungen (Bluetooth, WLAN) verweigern"},
    {"CheckBox_LetAppsAccessLocation", 1, DeviceAccess, false, "{BFA794E4-F964-4FDB-90F6-51056BFE4B44}", "Value", 0,
     "Apps den Zugriff auf den Standort verweigern"},
    {"CheckBox_LetAppsAccessAccountInfo", 1, DeviceAccess, false, "{C1D23ACC-752B-43E5-8448-8D0E519CD6D6}", "Value", 0,
     "Apps den Zugriff auf Name, Bild und Kontoinformationen verweigern"},
    {"CheckBox_DODownloadMode", 2, Policy, true, "SOFTWARE\\Policies\\Microsoft\\Windows\\DeliveryOptimization",
     "DODownloadMode", 0, "Updates nicht an andere PCs im Internet verteilen (Übermittlungsoptimierung)"},
    {"CheckBox_AutoDownload", 2, Policy, true, "Software\\Policies\\Microsoft\\WindowsStore\\WindowsUpdate",
     "AutoDownload", 2, "Automatische Updates von Store-Apps abschalten"},
    {"CheckBox_DontSearchWindowsUpdate", 2, Policy, true, "Software\\Policies\\Microsoft\\Windows\\DriverSearching",
     "DontSearchWindowsUpdate", 1, "Treiber nicht über Windows Update suchen"},
    {"CheckBox_DisableLocation", 3, Policy, true, "Software\\Policies\\Microsoft\\Windows\\LocationAndSensors",
     "DisableLocation", 1, "Ortung abschalten"},
    {"CheckBox_DisableLocationScripting", 3, Policy, true, "Software\\Policies\\Microsoft\\Windows\\LocationAndSensors",
     "DisableLocationScripting", 1, "Ortung durch Skripte abschalten"},
    {"CheckBox_DisableSensors", 3, Policy, true, "Software\\Policies\\Microsoft\\Windows\\LocationAndSensors",
     "DisableSensors", 1, "Sensoren abschalten"},
    {"CheckBox_AutoConnectAllowedOEM", 4, Policy, true, "SOFTWARE\\Microsoft\\WcmSvc\\wifinetworkmanager\\config",
     "AutoConnectAllowedOEM", 0, "Nicht automatisch mit vorgeschlagenen offenen WLAN-Hotspots verbinden"},
    {"CheckBox_DisableSettingSync", 5, Policy, true, "Software\\Policies\\Microsoft\\Windows\\SettingSync",
     "DisableSettingSync", 2, "Synchronisierung der Einstellungen abschalten"},
    {"CheckBox_DisableAppSyncSettingSync", 5, Policy, true, "Software\\Policies\\Microsoft\\Windows\\SettingSync",
     "DisableAppSyncSettingSync", 2, "Synchronisierung der Apps abschalten"},
    {"CheckBox_DisableApplicationSettingSync", 5, Policy, true, "Software\\Policies\\Microsoft\\Windows\\SettingSync",
     "DisableApplicationSettingSync", 2, "Synchronisierung der App-Einstellungen abschalten"},
    {"CheckBox_DisableDesktopThemeSettingSync", 5, Policy, true, "Software\\Policies\\Microsoft\\Windows\\SettingSync",
     "DisableDesktopThemeSettingSync", 2, "Synchronisierung von Desktop und Design abschalten"},
    {"CheckBox_DisableWebBrowserSettingSync", 5, Policy, true, "Software\\Policies\\Microsoft\\Windows\\SettingSync",
     "DisableWebBrowserSettingSync", 2, "Synchronisierung der Browser-Einstellungen abschalten"},
    {"CheckBox_DisableCredentialsSettingSync", 5, Policy, true, "Software\\Policies\\Microsoft\\Windows\\SettingSync",
     "DisableCredentialsSettingSync", 2, "Synchronisierung der Kennwörter abschalten"},
    {"CheckBox_PreventHandwritingDataSharing", 7, Policy, true, "Software\\Policies\\Microsoft\\Windows\\TabletPC",
     "PreventHandwritingDataSharing", 1, "Handschriftdaten nicht an den Hersteller senden"},
    {"CheckBox_PreventHandwritingErrorReports", 7, Policy, true,
     "Software\\Policies\\Microsoft\\Windows\\HandwritingErrorReports", "PreventHandwritingErrorReports", 1,
     "Fehlerberichte der Handschrifterkennung nicht senden"},
    {"CheckBox_EnableActiveProbing", 4, Probing, true, "", "EnableActiveProbing", 0,
     "Internetverbindung nicht durch Abfragen beim Hersteller prüfen"},
    {"CheckBox_AllowInputPersonalization_HKLM", 6, Policy, true, "Software\\Policies\\Microsoft\\InputPersonalization",
     "AllowInputPersonalization", 0, "Eingabepersonalisierung für alle Benutzer abschalten"},
    {"CheckBox_AllowInputPersonalization_HKCR", 6, Policy, false, "Software\\Policies\\Microsoft\\InputPersonalization",
     "AllowInputPersonalization", 0, "Eingabepersonalisierung für diesen Benutzer abschalten"},
    {"CheckBox_DoNotShowFeedbackNotifications", 8, Policy, true, "Software\\Policies\\Microsoft\\Windows\\DataCollection",
     "DoNotShowFeedbackNotifications", 1, "Keine Feedback-Anfragen anzeigen"},
    {"CheckBox_NoLockScreenCamera", 8, Policy, true, "Software\\Policies\\Microsoft\\Windows\\Personalization",
     "NoLockScreenCamera", 1, "Kamera auf dem Sperrbildschirm abschalten"},
    {"CheckBox_DisablePasswordReveal", 8, Policy, true, "Software\\Policies\\Microsoft\\Windows\\CredUI",
     "DisablePasswordReveal", 1, "Schaltfläche zum Anzeigen des Kennworts ausblenden"},
    {"CheckBox_DisableInventory", 8, Policy, true, "SOFTWARE\\Policies\\Microsoft\\Windows\\AppCompat",
     "DisableInventory", 1, "Inventarsammler abschalten (sendet Daten über installierte Programme)"},
    {"CheckBox_RestrictImplicitTextCollection", 6, Policy, false, "SOFTWARE\\Microsoft\\InputPersonalization",
     "RestrictImplicitTextCollection", 1, "Keine Texteingaben zum Lernen sammeln"},
    {"CheckBox_RestrictImplicitInkCollection", 6, Policy, false, "SOFTWARE\\Microsoft\\InputPersonalization",
     "RestrictImplicitInkCollection", 1, "Keine Handschrift zum Lernen sammeln"},
    {"CheckBox_HarvestContacts", 6, Policy, false, "SOFTWARE\\Microsoft\\InputPersonalization\\TrainedDataStore",
     "HarvestContacts", 0, "Kontakte nicht zum Lernen sammeln"},
    {"CheckBox_Telemetry_DisableTask", 0, Task, true, "", "", 0, "Aufgabe deaktivieren"},
};

// The input-personalisation rows. They are listed by number, so the list must be adapted when rows
// of the table move.
bool win11Row(int row) { return row == 33 || row == 34 || row == 39 || row == 40 || row == 41; }

// Valid for policy rows only, since other kinds do not keep a full path in the key field. Read,
// write and delete all go through here and so cannot drift apart.
Loc policyLoc(int row) {
  const Win10Row& r = kWin10[row];
  return {r.machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, QLatin1String(r.key), QLatin1String(r.value)};
}

// Ignores the row's machine flag and value field: app permissions are addressed under the current
// user with the fixed value name.
Loc deviceLoc(int row) {
  return {HKEY_CURRENT_USER, kDeviceAccess + QLatin1String(kWin10[row].key), QStringLiteral("Value")};
}

// These two names make up row 1. Either service may be absent, so the code that uses them tests
// for each one separately.
const QString kDiagTrack = QStringLiteral("DiagTrack");
const QString kPush = QStringLiteral("dmwappushsvc");

} // namespace

QString TPrivacySettings::Win10ControlName(int row) {
  // The range test also keeps out row 0, the empty filler that lets the index equal the row
  // number.
  return row >= 1 && row <= Win10LastRow ? QLatin1String(kWin10[row].control) : QString();
}

QString TPrivacySettings::Win10Caption(int row) {
  return row >= 1 && row <= Win10LastRow ? QString::fromUtf8(kWin10[row].caption) : QString();
}

int TPrivacySettings::Win10RowOfControl(const QString& name) {
  // Skips the filler row, whose control name is empty, and includes the task row.
  for (int r = 1; r <= Win10LastRow; ++r)
    if (name == QLatin1String(kWin10[r].control))
      return r;
  return 0;
}

int TPrivacySettings::Win10Page(int row) {
  // An unknown row gives -1 and not 0, because 0 is a real page.
  return row >= 1 && row <= Win10LastRow ? kWin10[row].page : -1;
}

QString TPrivacySettings::TelemetryTaskName() {
  return TTasks::TelemetryTaskPath;
}

// Rows under a service's key act only while that service is installed (writing them would
// make a service key holding one value); the input-personalisation rows stay off on Windows 11.
bool TPrivacySettings::win10RowApplies(int row) const {
  // Decides before the service tests; the two groups of rows do not overlap, so the order has no
  // effect on the result.
  if (win11Row(row))
    return !m_win11;
  // One of the two services is enough to offer the row, as writeWin10Row leaves out the one that
  // is missing.
  if (row == 1)
    return serviceExists(kDiagTrack) || serviceExists(kPush);
  if (row == 32)
    return serviceExists(QStringLiteral("NlaSvc"));
  return true;
}

// Fills rows 1 to 41 from the registry and row 42 from the task scheduler. Before Windows 10 it
// returns at once, so the boxes keep the state they had.
void TPrivacySettings::GET_INFOS_WIN10(bool setToDefaults) {
  if (!m_win10)
    return;
  // The bound is exclusive, which leaves out the task row; it is handled after the loop.
  for (int r = 1; r < Win10RowTask; ++r) {
    TPrivacyBox& b = Win10Box[r];
    // Unticked is both the Windows default of this half and the state of a row that does not
    // apply, so the reset preset needs no table of defaults here.
    b.checked = false;
    b.enabled = win10RowApplies(r);
    if (setToDefaults || !b.enabled)
      continue;
    const Win10Row& d = kWin10[r];
    switch (d.kind) {
      case Services: {
        const Loc push{HKEY_LOCAL_MACHINE, kServices + kPush, QStringLiteral("Start")};
        // The push service decides when it has a Start value, and the other one is asked only when
        // it has none. With push at 3 and DiagTrack at 4 the box is therefore unticked; with no
        // push service and DiagTrack at 4 it is ticked.
        b.checked = TweakWrites::Exists(push)
                        ? TweakWrites::Equals(push, 4)
                        : TweakWrites::Equals({HKEY_LOCAL_MACHINE, kServices + kDiagTrack, QStringLiteral("Start")}, 4);
        break;
      }
      case DeviceAccess:
        // Compared in upper case because the write stores the word as Deny. Any other text, Allow
        // included, leaves the box unticked.
        b.checked = TweakWrites::Text(deviceLoc(r)).toUpper() == QLatin1String("DENY");
        break;
      case Probing:
        b.checked = TweakWrites::Equals({HKEY_LOCAL_MACHINE, kNlaInternet, QLatin1String(d.value)}, 0);
        break;
      case Policy:
        // Any number other than the row's own reads as unticked, just as a policy set to its
        // opposite does.
        b.checked = TweakWrites::Equals(policyLoc(r), d.x);
        break;
      case Task:
        break;
    }
  }

  // The task box is read for the reset preset too; a task that is not there leaves it
  // unticked and disabled: nothing is disabled.
  TPrivacyBox& task = Win10Box[Win10RowTask];
  task.checked = false;
  task.enabled = false;
  // Set together with the box in both outcomes, so that after a read the two agree and a write
  // does not touch the task until the user moves the tick.
  TelemetryTaskCheckBoxChecked = false;
  bool enabled = false;
  if (TTasks().GetTaskStatus(TelemetryTaskName(), enabled)) {
    task.enabled = true;
    // The caption speaks of disabling, so the tick is the reverse of the task's state: an enabled
    // task gives an unticked box.
    task.checked = !enabled;
    TelemetryTaskCheckBoxChecked = task.checked;
  }
  // As in the general half, a reset must not overwrite the remembered states, otherwise the write
  // after it would find nothing to do.
  if (setToDefaults)
    return;
  // The entry of row 42 stays at -1 for good, so changedWin10 is of no use for the task;
  // TelemetryTaskCheckBoxChecked takes its place.
  for (int r = 1; r < Win10RowTask; ++r)
    m_readWin10Box[size_t(r)] = Win10Box[size_t(r)].checked ? 1 : 0;
}

// Writes one row of the registry part. It does not report failure itself: SET_INFOS_WIN10 compares
// the count of refusals before and after its loop.
void TPrivacySettings::writeWin10Row(const QString& f, int r) {
  using namespace TweakWrites;
  const TPrivacyBox& b = Win10Box[r];
  // Leaves untouched rows exactly as found. An unticked policy row whose value is, say, 1 instead
  // of 0 keeps that 1 unless the user has moved the tick.
  if (!b.enabled || !changedWin10(r))
    return;
  const Win10Row& d = kWin10[r];
  switch (d.kind) {
    case Services: {
      // The existence test is repeated for each service because the row is enabled when just one
      // of them is there; without it a key would be made for the missing one.
      const auto start = [&](const QString& service, DWORD v) {
        if (serviceExists(service))
          SetDWord(f, {HKEY_LOCAL_MACHINE, kServices + service, QStringLiteral("Start")}, v);
      };
      if (b.checked) {
        start(kDiagTrack, 4);
        start(kPush, 4);
      } else {
        // The two services go back to different start types: 2 is automatic, 3 is started on
        // demand. These are fixed values, not the ones found before the tick was set.
        start(kDiagTrack, 2);
        start(kPush, 3);
        // Written only on the way back; ticking the box changes Start alone and leaves this value
        // as it is.
        if (serviceExists(kPush))
          SetDWord(f, {HKEY_LOCAL_MACHINE, kServices + kPush, QStringLiteral("DelayedAutostart")}, 1);
      }
      break;
    }
    case DeviceAccess:
      // Unticking stores Allow and does not delete the value, unlike the policy rows.
      TextIfChanged(f, deviceLoc(r), b.checked ? QStringLiteral("Deny") : QStringLiteral("Allow"));
      break;
    case Probing:
      SetDWord(f, {HKEY_LOCAL_MACHINE, kNlaInternet, QLatin1String(d.value)}, b.checked ? 0 : 1);
      break;
    case Policy:
      // Unticking removes the value instead of writing an opposite number, so the policy counts as
      // not configured and Windows falls back to its own behaviour.
      if (b.checked)
        SetDWord(f, policyLoc(r), DWORD(d.x));
      else
        DeleteBacked(f, policyLoc(r));
      break;
    // Not reached from SET_INFOS_WIN10, whose loop ends before the task row; the task is switched
    // there.
    case Task:
      break;
  }
}

bool TPrivacySettings::SET_INFOS_WIN10(QString& backupFile) {
  // Any name passed in is dropped, so that after the call the name is non-empty only when this
  // half has made a backup. SET_INFOS uses this to decide whether it needs one of its own.
  backupFile.clear();
  if (!m_win10)
    return true;
  backupFile = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"),
                                                   QStringLiteral("PRIVACY"));
  if (backupFile.isEmpty())
    return false;
  // Reads the count without clearing it, because SET_INFOS still has to see the refusals of this
  // half in its own test at the end.
  const int refusedBefore = TweakWrites::Refused();
  for (int r = 1; r < Win10RowTask; ++r)
    writeWin10Row(backupFile, r);
  // All or nothing: if one of five changed rows was refused, the remembered states of all rows
  // stay old and the next write goes over the five again.
  if (TweakWrites::Refused() == refusedBefore)
    for (int r = 1; r < Win10RowTask; ++r)
      m_readWin10Box[size_t(r)] = Win10Box[size_t(r)].checked ? 1 : 0;

  const TPrivacyBox& task = Win10Box[Win10RowTask];
  // Comes after the states are moved on, so a refused task does not hold back the registry rows of
  // this half. A missing task has a disabled box and is skipped.
  if (task.enabled && task.checked != TelemetryTaskCheckBoxChecked) {
    // Its definition file goes into the same backup as the values.
    const TTaskChange result = TTasks().EnableDisableTask(backupFile, TelemetryTaskName(), !task.checked);
    // An unsaved definition file joins the refusals, which makes SET_INFOS return false. Done and
    // Failed are passed on as a file change with its outcome instead.
    if (result == TTaskChange::NotSaved)
      TweakWrites::CountRefused();
    else if (result == TTaskChange::Done || result == TTaskChange::Failed)
      TweakWrites::CountFileChange(result == TTaskChange::Done, TelemetryTaskName());
  }
  // True says only that a backup was available. Refused rows show in the count, not in this
  // result.
  return true;
}
