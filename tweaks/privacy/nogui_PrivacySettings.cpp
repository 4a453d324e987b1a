/*
 * Translates registry values into tick boxes and back for 28 general privacy switches and the
 * error-report choice. A read fills Box and Report and remembers what it found in m_readBox and
 * m_readReport; a write touches only the rows that differ from that memory. GET_INFOS(false)
 * therefore has to run before SET_INFOS, or every enabled row counts as changed. In both
 * directions the Windows 10 half goes first, and on a write it hands its backup file on to this
 * half. SecurePreset only moves ticks in memory, and FinishBackup closes the backup once the
 * writes are over.
 */
#include "tweaks/privacy/nogui_PrivacySettings.h"

#include "foundation/Backup_Registry.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/OsInfo.h"
#include "tweaks/framework/nogui_TweakWrites.h"

#include <QDebug>

using TweakWrites::Loc;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace {

const QString kErrorReporting = QStringLiteral("Software\\Microsoft\\PCHealth\\ErrorReporting");
const QString kLsa = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\LSA");
const QString kRasMan = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters");
const QString kExplorerPolicies =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer");
const QString kMemory =
    QStringLiteral("System\\CurrentControlSet\\Control\\Session Manager\\Memory Management");
const QString kScriptHost = QStringLiteral("Software\\Microsoft\\Windows Script Host\\Settings");
const QString kTerminal = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Terminal Server");
const QString kCredUI = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\CredUI");
const QString kW32TimeParams =
    QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters");
const QString kWinlogon = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
const QString kLanman = QStringLiteral("System\\CurrentControlSet\\Services\\lanmanserver\\parameters");
// Ends in a backslash because callers append the service name directly, as in kServices +
// "W32Time".
const QString kServices = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\");
const QString kMediaPlayer = QStringLiteral("Software\\Microsoft\\MediaPlayer\\Preferences");
const QString kInternetSettings =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
const QString kIECache =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Cache");
const QString kIEMain = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main");
// For row 28 the presence of this key is the state: the key is created or deleted whole, and its
// values are not read back.
const QString kAlexa = QStringLiteral(
    "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-00aa003c157a}");

// The fixed facts of one row. How a row maps to the registry is not held here but in the switch of
// GET_INFOS and the matching statement of SET_INFOS, so a new row needs an entry in all three
// places and a higher LastRow.
struct RowDef {
  const char* control;
  bool defaultChecked;
  bool secure;  // the state the secure preset sets (when the row takes part)
};

// Rows 2..29 (index = row).
const RowDef kRows[TPrivacySettings::LastRow + 1] = {
    {"", false, false},
    {"RadioButton_Report", true, false},
    {"CheckBox_RestrictAnonymous", true, false},
    {"CheckBox_DisableSavePassword", false, false},
    {"CheckBox_ClearRecentDocsOnExit", false, true},
    {"Checkbox_ClearPageFileAtShutdown", false, false},
    {"CheckBox_Scripthost_Enable", true, false},
    {"CheckBox_fDenyTSConnections", false, false},
    {"CheckBox_fAllowToGetHelp", false, false},
    {"CheckBox_fAllowFullControl", true, false},
    {"CheckBox_EnableSecureCredentialPrompting_QX19", false, false},
    {"CheckBox_NTP", true, false},
    {"CheckBox_AllocateFloppies", false, false},
    {"CheckBox_AllocateCDRoms", false, false},
    {"CheckBox_AutoShareWks", true, false},
    {"CheckBox_Dienst_W32Time", false, false},
    {"CheckBox_Dienst_ERSVc", false, true},
    {"CheckBox_UpgradeCodecPrompt", true, false},
    {"CheckBox_SendUserGUID", true, false},
    {"CheckBox_SilentAcquisition", true, false},
    {"CheckBox_MediaPlayer_DisableMRU", true, false},
    {"CheckBox_MediaPlayer_MetadataRetrieval", true, false},
    {"CheckBox_MediaPlayer_UsageTracking", true, false},
    {"CheckBox_AutoAddMusicToLibrary", true, false},
    {"CheckBox_MediaPlayer_StartInMediaGuide", true, false},
    {"CheckBox_EnableNegotiate", true, false},
    {"CheckBox_Persistent", false, false},
    {"CheckBox_UseFormSuggest", true, false},
    {"CheckBox_Alexa", true, false},
    {"Checkbox_IEWatsonEnabled", true, false},
};

// The secure preset's order; rows 28, 25 and 29 are left out on Windows 11.
const int kSecureOrder[] = {16, 11, 9, 8, 7, 14, 2, 28, 25, 23, 20, 17, 19, 21, 22, 18, 4, 29, 24};

// A one-byte binary switch: checked when its single byte is On; any other size keeps Default.
bool readByte(const Loc& loc, char on, bool def) {
  // The size is tested first because at(0) needs a non-empty array. For DisableMRU, with On = 0
  // and Default = true, a lone byte 0 gives true and a lone byte 1 gives false, while four zero
  // bytes give true through Default and not through the comparison.
  const QByteArray b = TweakWrites::Binary(loc);
  return b.size() == 1 ? b.at(0) == on : def;
}

} // namespace

// Gives the general boxes their default ticks without reading any setting. The boxes of the
// Windows 10 half keep the struct's own defaults, unticked and enabled, until GET_INFOS_WIN10
// runs.
TPrivacySettings::TPrivacySettings() {
  m_major = int(platform::OsInfo::version().major);
  m_win10 = quib_apptools2::IsWin10OrLater;
  m_win11 = quib_apptools2::IsWin11;
  for (int r = FirstBox; r <= LastRow; ++r)
    Box[r].checked = kRows[r].defaultChecked;
  // With -1 changed() is true whatever the tick. A 0 would claim that the row was found unticked,
  // and a write before the first read would then skip unticked boxes.
  m_readBox.fill(-1);
  m_readWin10Box.fill(-1);
}

QString TPrivacySettings::ControlName(int row) {
  // The range is tested before the table is indexed. Row 1 has a table entry but gives an empty
  // name here, because it is a choice and not a box.
  if (row < FirstBox || row > LastRow)
    return {};
  return QLatin1String(kRows[row].control);
}

int TPrivacySettings::RowOfControl(const QString& name) {
  // Starting at row 2 means that the control of row 1 gives 0, the same as an unknown name.
  for (int r = FirstBox; r <= LastRow; ++r)
    if (name == QLatin1String(kRows[r].control))
      return r;
  return 0;
}

// The row test, the read and the write of row 16 all take the name from here, so they address the
// same service key. Major 5 gives ERSvc, major 6 and later WERSVc.
QString TPrivacySettings::errorReportingService() const {
  return m_major >= 6 ? QStringLiteral("WERSVc") : QStringLiteral("ERSvc");
}

// Looks only at whether the service's key is there; a disabled service still counts as existing,
// which row 15 and row 16 need in order to switch it back on.
bool TPrivacySettings::serviceExists(const QString& service) const {
  return quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, kServices + service);
}

// Whether a row is read and written on this machine. Rows below a service's key act only
// while that service is installed: writing them would create a service key holding nothing
// but one value.
bool TPrivacySettings::rowApplies(int row) const {
  switch (row) {
    case 3: return serviceExists(QStringLiteral("RasMan"));
    // The credential prompt row is offered from major version 6 on, the same limit that selects
    // the newer error-reporting service.
    case 10: return m_major >= 6;
    case 11:
    case 15: return serviceExists(QStringLiteral("W32Time"));
    case 14: return serviceExists(QStringLiteral("lanmanserver"));
    case 16: return serviceExists(errorReportingService());
    case 25: case 26: case 27: case 28: case 29: return !m_win11;
    default: return true;
  }
}


void TPrivacySettings::GET_INFOS(bool setToDefaults) {
  GET_INFOS_WIN10(setToDefaults);

  // Row 1 is read also for the reset preset.
  Report = 1;
  // ShowUI is looked at only when DoReport is 0. DoReport 0 with ShowUI 0 gives 3, DoReport 0 with
  // any other ShowUI gives 2, and DoReport 1 gives 1 even when ShowUI is 0.
  if (TweakWrites::Equals({HKEY_LOCAL_MACHINE, kErrorReporting, QStringLiteral("DoReport")}, 0)) {
    Report = 2;
    if (TweakWrites::Equals({HKEY_LOCAL_MACHINE, kErrorReporting, QStringLiteral("ShowUI")}, 0))
      Report = 3;
  }

  for (int r = FirstBox; r <= LastRow; ++r) {
    const bool applies = rowApplies(r);
    // Set on each call, for the reset preset too, so a service installed or removed since the last
    // read is noticed. SET_INFOS relies on this flag and does not ask rowApplies again.
    Box[r].enabled = applies;
    // A greyed box shows no tick: the setting it names does not exist on this machine.
    if (!applies) {
      Box[r].checked = false;
      continue;
    }
    // Row 16 goes on to the read below even for a reset. Its box then shows the service as it is,
    // so a reset does not switch error reporting unless the service changed since the last read.
    if (setToDefaults && r != 16) {
      Box[r].checked = kRows[r].defaultChecked;
      continue;
    }
    const auto eq = [](win::HKEY root, const QString& key, const char* name, qint32 n) {
      return TweakWrites::Equals({root, key, QLatin1String(name)}, n);
    };
    bool& c = Box[r].checked;
    // The form of a test follows the row's default. Rows ticked by default look for the one value
    // that unticks them, the others for the one value that ticks them, so an unexpected number
    // falls back to the default: Enabled = 5 leaves row 6 ticked, ClearPageFileAtShutdown = 5
    // leaves row 5 unticked. Row 28 is the exception, as it depends on a key.
    switch (r) {
      case 2: c = !eq(HKEY_LOCAL_MACHINE, kLsa, "RestrictAnonymous", 1); break;
      case 3: c = eq(HKEY_LOCAL_MACHINE, kRasMan, "DisableSavePassword", 1); break;
      case 4: c = eq(HKEY_CURRENT_USER, kExplorerPolicies, "ClearRecentDocsOnExit", 1); break;
      case 5: c = eq(HKEY_LOCAL_MACHINE, kMemory, "ClearPageFileAtShutdown", 1); break;
      case 6: c = !eq(HKEY_LOCAL_MACHINE, kScriptHost, "Enabled", 0); break;
      // The tick means the opposite of the value's name: it is set when connections are not
      // denied. SET_INFOS turns it round in the same way.
      case 7: c = eq(HKEY_LOCAL_MACHINE, kTerminal, "fDenyTSConnections", 0); break;
      case 8: c = eq(HKEY_LOCAL_MACHINE, kTerminal, "fAllowToGetHelp", 1); break;
      case 9: c = !eq(HKEY_LOCAL_MACHINE, kTerminal, "fAllowFullControl", 0); break;
      case 10: c = eq(HKEY_LOCAL_MACHINE, kCredUI, "EnableSecureCredentialPrompting", 1); break;
      case 11:
        // Any type other than NoSync, in whatever case, counts as ticked. A machine set to NT5DS
        // thus shows a tick, and its value stays NT5DS as long as the user leaves the box alone.
        c = TweakWrites::Text({HKEY_LOCAL_MACHINE, kW32TimeParams, QStringLiteral("Type")})
                .toUpper() != QLatin1String("NOSYNC");
        break;
      case 12:
        c = TweakWrites::Text({HKEY_LOCAL_MACHINE, kWinlogon, QStringLiteral("AllocateFloppies")}) ==
            QLatin1String("1");
        break;
      case 13:
        c = TweakWrites::Text({HKEY_LOCAL_MACHINE, kWinlogon, QStringLiteral("AllocateCDRoms")}) ==
            QLatin1String("1");
        break;
      case 14: c = !eq(HKEY_LOCAL_MACHINE, kLanman, "AutoShareWks", 0); break;
      // Start 4 is a disabled service, so the tick on this row and the next means that the service
      // is off.
      case 15: c = eq(HKEY_LOCAL_MACHINE, kServices + QStringLiteral("W32Time"), "Start", 4); break;
      case 16: c = eq(HKEY_LOCAL_MACHINE, kServices + errorReportingService(), "Start", 4); break;
      case 17: c = !eq(HKEY_CURRENT_USER, kMediaPlayer, "UpgradeCodecPrompt", 0); break;
      case 18: c = readByte({HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("SendUserGUID")}, 1, true); break;
      case 19: c = readByte({HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("SilentAcquisition")}, 1, true); break;
      case 20: c = readByte({HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("DisableMRU")}, 0, true); break;
      case 21: c = !eq(HKEY_CURRENT_USER, kMediaPlayer, "MetadataRetrieval", 0); break;
      case 22: c = !eq(HKEY_CURRENT_USER, kMediaPlayer, "UsageTracking", 0); break;
      case 23: c = !eq(HKEY_CURRENT_USER, kMediaPlayer, "AutoAddMusicToLibrary", 0); break;
      case 24: c = !eq(HKEY_CURRENT_USER, kMediaPlayer, "StartInMediaGuide", 0); break;
      case 25: c = !eq(HKEY_CURRENT_USER, kInternetSettings, "EnableNegotiate", 0); break;
      case 26: c = eq(HKEY_CURRENT_USER, kIECache, "Persistent", 0); break;
      case 27:
        c = TweakWrites::Text({HKEY_CURRENT_USER, kIEMain, QStringLiteral("Use FormSuggest")})
                .toUpper() != QLatin1String("NO");
        break;
      // Missing key: unchecked, so an Apply never creates it from nothing.
      case 28: c = TweakWrites::KeyExists(HKEY_LOCAL_MACHINE, kAlexa); break;
      case 29: c = !eq(HKEY_CURRENT_USER, kIEMain, "IEWatsonEnabled", 0); break;
      default: break;
    }
  }
  // The defaults must not become the remembered state. If they did, changed() would find no
  // difference and the following SET_INFOS would write none of them.
  if (setToDefaults)
    return;
  m_readReport = Report;
  for (int r = FirstBox; r <= LastRow; ++r)
    m_readBox[size_t(r)] = Box[size_t(r)].checked ? 1 : 0;
}

// Writes both halves into one backup where it can. False means either that a backup could not be
// made or that some old state could not be saved; in the second case the other rows have been
// written all the same.
bool TPrivacySettings::SET_INFOS(QString& backupFile) {
  // The result is dropped on purpose: the call is there so that refusals from earlier work do not
  // enter the test at the end. It has to stay ahead of the Windows 10 half, whose refusals do
  // belong to this write.
  TweakWrites::TakeRefused();
  const bool win10Backed = SET_INFOS_WIN10(backupFile);
  // The name is empty before Windows 10, where the other half makes no backup, and also when that
  // half failed to make one. In the second case a success here still ends in false, through
  // win10Backed.
  if (backupFile.isEmpty()) {
    backupFile = Backup_Registry::Backup_NewFileName(
        quib_apptools2::AppFolder + QStringLiteral("\\Backups"), QStringLiteral("PRIVACY"));
    if (backupFile.isEmpty())
      return false;
  }
  const QString& f = backupFile;
  using namespace TweakWrites;
  // A row is written when it is enabled and the user changed it since the read.
  std::array<TPrivacyBox, LastRow + 1> write = Box;
  // Only the copy's enabled flags are narrowed. Box keeps its own flags, since the window and the
  // presets still need to know which rows apply.
  for (int r = FirstBox; r <= LastRow; ++r)
    write[size_t(r)].enabled = Box[size_t(r)].enabled && changed(r);
  // Passes the row's flag on as the last argument, so the statements below can run through all
  // rows without a test of their own. The row number given must match the one used for the value.
  const auto dw = [&](win::HKEY root, const QString& key, const char* name, win::DWORD v, int row) {
    SetDWord(f, {root, key, QLatin1String(name)}, v, write[row].enabled);
  };
  const auto on = [&](int row) { return Box[row].checked; };
  const auto byte = [&](const char* name, bool one, int row) {
    SetBinary(f, {HKEY_CURRENT_USER, kMediaPlayer, QLatin1String(name)},
              QByteArray(1, one ? 1 : 0), write[row].enabled);
  };

  // 1
  const bool report = m_readReport == 0 || Report != m_readReport;
  // The two values encode the choice together, as DoReport and ShowUI: 1 is written as 1 and 1, 2
  // as 0 and 1, 3 as 0 and 0. Both depend on the same flag, so they are not written singly.
  SetDWord(f, {HKEY_LOCAL_MACHINE, kErrorReporting, QStringLiteral("DoReport")}, Report == 1 ? 1 : 0, report);
  SetDWord(f, {HKEY_LOCAL_MACHINE, kErrorReporting, QStringLiteral("ShowUI")}, Report == 3 ? 0 : 1, report);
  // 2
  dw(HKEY_LOCAL_MACHINE, kLsa, "RestrictAnonymous", on(2) ? 0 : 1, 2);
  // Follows the first value but is not read back: GET_INFOS judges row 2 by RestrictAnonymous
  // alone.
  dw(HKEY_LOCAL_MACHINE, kLsa, "RestrictAnonymousSam", on(2) ? 0 : 1, 2);
  // 3, 4: 1 / deleted
  if (on(3)) dw(HKEY_LOCAL_MACHINE, kRasMan, "DisableSavePassword", 1, 3);
  else DeleteBacked(f, {HKEY_LOCAL_MACHINE, kRasMan, QStringLiteral("DisableSavePassword")}, write[3].enabled);
  if (on(4)) dw(HKEY_CURRENT_USER, kExplorerPolicies, "ClearRecentDocsOnExit", 1, 4);
  else DeleteBacked(f, {HKEY_CURRENT_USER, kExplorerPolicies, QStringLiteral("ClearRecentDocsOnExit")}, write[4].enabled);
  dw(HKEY_LOCAL_MACHINE, kMemory, "ClearPageFileAtShutdown", on(5) ? 1 : 0, 5);
  dw(HKEY_LOCAL_MACHINE, kScriptHost, "Enabled", on(6) ? 1 : 0, 6);
  dw(HKEY_LOCAL_MACHINE, kTerminal, "fDenyTSConnections", on(7) ? 0 : 1, 7);
  dw(HKEY_LOCAL_MACHINE, kTerminal, "fAllowToGetHelp", on(8) ? 1 : 0, 8);
  dw(HKEY_LOCAL_MACHINE, kTerminal, "fAllowFullControl", on(9) ? 1 : 0, 9);
  if (on(10)) dw(HKEY_LOCAL_MACHINE, kCredUI, "EnableSecureCredentialPrompting", 1, 10);
  else DeleteBacked(f, {HKEY_LOCAL_MACHINE, kCredUI, QStringLiteral("EnableSecureCredentialPrompting")}, write[10].enabled);
  TextIfChanged(f, {HKEY_LOCAL_MACHINE, kW32TimeParams, QStringLiteral("Type")},
                on(11) ? QStringLiteral("NTP") : QStringLiteral("NoSync"), write[11].enabled);
  TextIfChanged(f, {HKEY_LOCAL_MACHINE, kWinlogon, QStringLiteral("AllocateFloppies")},
                on(12) ? QStringLiteral("1") : QStringLiteral("0"), write[12].enabled);
  TextIfChanged(f, {HKEY_LOCAL_MACHINE, kWinlogon, QStringLiteral("AllocateCDRoms")},
                on(13) ? QStringLiteral("1") : QStringLiteral("0"), write[13].enabled);
  // Mirrors the read: the value 0 unticks the box, and the ticked state is stored as no value at
  // all.
  if (on(14)) DeleteBacked(f, {HKEY_LOCAL_MACHINE, kLanman, QStringLiteral("AutoShareWks")}, write[14].enabled);
  else dw(HKEY_LOCAL_MACHINE, kLanman, "AutoShareWks", 0, 14);
  // Unticking writes Start 2, automatic start, whatever the start type was before the service was
  // disabled.
  dw(HKEY_LOCAL_MACHINE, kServices + QStringLiteral("W32Time"), "Start", on(15) ? 4 : 2, 15);
  dw(HKEY_LOCAL_MACHINE, kServices + errorReportingService(), "Start", on(16) ? 4 : 2, 16);
  dw(HKEY_CURRENT_USER, kMediaPlayer, "UpgradeCodecPrompt", on(17) ? 1 : 0, 17);
  byte("SendUserGUID", on(18), 18);
  byte("SilentAcquisition", on(19), 19);
  // Inverted like the read: a ticked box stores the byte 0, an unticked one the byte 1.
  byte("DisableMRU", !on(20), 20);
  dw(HKEY_CURRENT_USER, kMediaPlayer, "MetadataRetrieval", on(21) ? 1 : 0, 21);
  dw(HKEY_CURRENT_USER, kMediaPlayer, "UsageTracking", on(22) ? 1 : 0, 22);
  dw(HKEY_CURRENT_USER, kMediaPlayer, "AutoAddMusicToLibrary", on(23) ? 1 : 0, 23);
  dw(HKEY_CURRENT_USER, kMediaPlayer, "StartInMediaGuide", on(24) ? 1 : 0, 24);
  dw(HKEY_CURRENT_USER, kInternetSettings, "EnableNegotiate", on(25) ? 1 : 0, 25);
  dw(HKEY_CURRENT_USER, kIECache, "Persistent", on(26) ? 0 : 1, 26);
  TextIfChanged(f, {HKEY_CURRENT_USER, kIEMain, QStringLiteral("Use FormSuggest")},
                on(27) ? QStringLiteral("yes") : QStringLiteral("no"), write[27].enabled);
  if (on(RowAlexa)) {
    // The writes inside carry no backup file of their own, so they belong within this callback,
    // where KeyBacked gets the whole key as one step.
    KeyBacked(f, HKEY_LOCAL_MACHINE, kAlexa, [](win::HKEY root, const QString& key) {
      const auto text = [&](const char* name, const char* value) {
        quib_REG::Reg_WriteString(root, key, QLatin1String(name), QLatin1String(value));
      };
      text("ButtonText", "@shdoclc.dll,-866");
      text("clsid", "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}");
      text("HotIcon", ",4");
      text("Icon", ",4");
      text("MenuStatusBar", "@shdoclc.dll,-865");
      text("MenuText", "@shdoclc.dll,-864");
      // The zero byte is added by hand because the value is stored as raw binary and size() does
      // not count a hidden terminator: 28 characters plus the zero make 29 bytes.
      const QByteArray script = QByteArrayLiteral("%SystemRoot%\\web\\related.htm") + '\0';
      quib_REG::Reg_WriteValue(root, key, QStringLiteral("Script"), script.constData(),
                               win::DWORD(script.size()), win::REG_BINARY);
    }, write[RowAlexa].enabled);
  } else {
    DeleteKeyBacked(f, HKEY_LOCAL_MACHINE, kAlexa, write[RowAlexa].enabled);
  }
  dw(HKEY_CURRENT_USER, kIEMain, "IEWatsonEnabled", on(29) ? 1 : 0, 29);
  // The general half got its own backup when the Windows 10 half could not make one.
  // A row whose old state could not be saved was left as it was.
  const bool allSaved = TweakWrites::TakeRefused() == 0;
  // The count covers both halves. After a single refusal the old memory stays for all general
  // rows, so the next write tries the changed ones again.
  if (allSaved) {
    m_readReport = Report;
    for (int r = FirstBox; r <= LastRow; ++r)
      m_readBox[size_t(r)] = Box[size_t(r)].checked ? 1 : 0;
  }
  return allSaved && win10Backed;
}

// A disabled box is neither set nor counted, and a box already in the wanted state does not count
// either, so running a preset twice gives 0 the second time.
void TPrivacySettings::Set_CheckBoxIfEnabled(TPrivacyBox& box, int& count, bool value) {
  if (box.enabled && box.checked != value) {
    box.checked = value;
    ++count;
  }
}

int TPrivacySettings::SecurePreset() {
  int count = 0;
  if (m_win10) {
    // In the Windows 10 half a tick switches something off, so these rows are all ticked. In the
    // general half the meaning varies by row, which is why the loop below takes the state from the
    // table.
    for (int row : {4, 5, 1, 17, 23, 2, 30, 31, 38})
      Set_CheckBoxIfEnabled(Win10Box[row], count, true);
  }
  for (int row : kSecureOrder) {
    // Needed besides the enabled flag, because boxes start out enabled and are only greyed by
    // GET_INFOS.
    if (m_win11 && (row == 28 || row == 25 || row == 29))
      continue;
    Set_CheckBoxIfEnabled(Box[row], count, kRows[row].secure);
  }
  return count;
}

// Both counters belong to Backup_Registry and not to an object, so every instance of this class
// sees the same sum.
int TPrivacySettings::PendingChanges() {
  return Backup_Registry::PendingSavedKeys + Backup_Registry::PendingSavedValues;
}

void TPrivacySettings::FinishBackup(const QString& backupFile, const QString& action) {
  if (backupFile.isEmpty())
    return;
  // A failed companion file is only logged, so that the backup is still completed below. Other
  // exception types pass through to the caller.
  try {
    Backup_Registry::Backup_WriteInfo(backupFile, QStringLiteral("PRIVACY"), action, QString(), true);
  } catch (const Backup_Registry::BackupError& e) {
    qDebug().noquote() << QStringLiteral("*** PRIVACY: ") + QString::fromStdString(e.what());
  }
  Backup_Registry::Backup_UpdateInfo(backupFile);
}
