/*
 * Reads and writes policy restrictions for one account or for all users, driven by a table of rows
 * that each name a registry key and value. Fill_UserList collects the accounts, and Select turns
 * one into a root and key prefix, mounting its hive file when it is not the interactive user's.
 * READ_FOR_THIS_USER and SAVE_FOR_THIS_USER build their registry paths on that prefix, so Select
 * has to succeed before either can do its work. A save prepares a backup before it writes, and
 * Unload must follow every mount.
 */
#include "tweaks/rights/nogui_Rights.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Accounts.h"
#include "platform/MachineFiles.h"
#include "platform/OsInfo.h"
#include "platform/UserProfiles.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "platform/WinRegHive.h"
#include "tweaks/framework/nogui_TweakWrites.h"

#include <QDebug>
#include <QFile>
#include <sys/stat.h>

namespace PM = ProjectMessages;
using win::HKEY_LOCAL_MACHINE;
using win::HKEY_USERS;

namespace {

// Paths without a root: Get_PolicyLocation puts the prefix of the chosen account in front.
const char* const kSystem = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const char* const kExplorer = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
const char* const kNetwork = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Network";

// Names the Windows version from which a row no longer applies; None means it applies everywhere.
enum Gate { None, Major6, Win8 };

// One restriction. A DWORD of 1 under key and value means it is on.
struct Row {
  const char* control;
  int page;  // 0 hardware, 1 control panel, 2 applications, 3 Explorer
  const char* key;
  const char* value;
  Gate gate;
  const char* caption;
};

// The empty first entry makes the row number the index. Other code refers to rows by number, as
// the window does for row 24, so new rows belong at the end and RowCount has to grow with them.
const Row kRows[TRights::RowCount + 1] = {
    {"", 0, "", "", None, ""},
    {"CheckBox_NoDispCPL", 1, kSystem, "NoDispCPL", None, "Anzeige-Einstellungen sperren"},
    {"CheckBox_NoDispScrSavPage", 1, kSystem, "NoDispScrSavPage", None, "Bildschirmschoner-Einstellungen ausblenden"},
    {"CheckBox_NoDispBackgroundPage_QX15", 1, kSystem, "NoDispBackgroundPage", None, "Hintergrundbild nicht ändern lassen"},
    {"CheckBox_NoDispAppearancePage", 1, kSystem, "NoDispAppearancePage", None, "Farben und Darstellung nicht ändern lassen"},
    {"CheckBox_NoDispSettingsPage_QX10", 1, kSystem, "NoDispSettingsPage", None, "Bildschirmauflösung nicht ändern lassen"},
    {"CheckBox_NoAddPrinter", 0, kExplorer, "NoAddPrinter", None, "Keine Drucker hinzufügen"},
    {"CheckBox_NoDeletePrinter", 0, kExplorer, "NoDeletePrinter", None, "Keine Drucker entfernen"},
    {"CheckBox_WriteProtect", 0, "SYSTEM\\CurrentControlSet\\Control\\StorageDevicePolicies", "WriteProtect", Major6,
     "USB-Speicher schreibgeschützt"},
    {"CheckBox_NoCDBurning", 0, kExplorer, "NoCDBurning", None, "Kein Brennen von CDs und DVDs"},
    {"CheckBox_NoHardwareTab", 0, kExplorer, "NoHardwareTab", None, "Registerkarte \"Hardware\" ausblenden"},
    {"CheckBox_NoControlPanel", 3, kExplorer, "NoControlPanel", None, "Systemsteuerung sperren"},
    {"CheckBox_RestrictToPermittedSnapins", 3, "Software\\Policies\\Microsoft\\MMC", "RestrictToPermittedSnapins", None,
     "Nur erlaubte Verwaltungskonsolen-Snap-Ins zulassen"},
    {"CheckBox_DisallowRun", 2, kExplorer, "DisallowRun", None, "Folgende Programme nicht starten lassen:"},
    {"CheckBox_NoFavoritesMenu", 3, kExplorer, "NoFavoritesMenu", Win8, "Favoriten im Startmenü ausblenden"},
    {"CheckBox_NoFind", 3, kExplorer, "NoFind", Win8, "Suche im Startmenü ausblenden"},
    {"CheckBox_NoRun", 3, kExplorer, "NoRun", Win8, "\"Ausführen\" im Startmenü ausblenden"},
    {"CheckBox_StartMenuLogoff", 3, kExplorer, "StartMenuLogoff", Win8, "\"Abmelden\" im Startmenü ausblenden"},
    {"CheckBox_NoClose", 3, kExplorer, "NoClose", Win8, "\"Herunterfahren\" im Startmenü ausblenden"},
    {"CheckBox_NoEntireNetwork", 0, kNetwork, "NoEntireNetwork", Major6, "\"Gesamtes Netzwerk\" ausblenden"},
    {"CheckBox_NoWorkgroupContents", 0, kNetwork, "NoWorkgroupContents", None, "Computer der Arbeitsgruppe ausblenden"},
    {"CheckBox_NoFileMenu", 3, kExplorer, "NoFileMenu", None, "Menü \"Datei\" im Explorer ausblenden"},
    {"CheckBox_NoViewContextMenu", 3, kExplorer, "NoViewContextMenu", None, "Kontextmenü im Explorer sperren"},
    {"CheckBox_NoTrayContextMenu", 3, kExplorer, "NoTrayContextMenu", None, "Kontextmenü der Taskleiste sperren"},
    {"CheckBox_DisableTaskMgr", 2, kSystem, "DisableTaskMgr", None, "Task-Manager sperren"},
};

// An applet that can be hidden. An icon of -1 means none, and the caption is held by address so
// that its text is read when the list is filled.
struct KnownApplet {
  const char* file;
  const QString* caption;
  int icon;
};

// File names must be in capitals here, because Fill_Applets compares them with the name turned to
// upper case.
const KnownApplet kApplets[] = {
    {"ACCESS.CPL", &PM::MESSAGE_RIGHTS_CPLDESC_ACCESS, -1}, {"APPWIZ.CPL", &PM::MESSAGE_RIGHTS_CPLDESC_APPWIZ, 130},
    {"BTHPROPS.CPL", &PM::MESSAGE_RIGHTS_CPLDESC_BTHPROPS, -1}, {"DESK.CPL", &PM::MESSAGE_RIGHTS_CPLDESC_DESK, -1},
    {"FIREWALL.CPL", &PM::MESSAGE_RIGHTS_CPLDESC_FIREWALL, 170}, {"WSCUI.CPL", &PM::MESSAGE_RIGHTS_CPLDESC_WSCUI, 165}};

// Room for 255 characters and an end mark: a name of 256 or more is too long.
constexpr qsizetype kFieldChars = 256;

} // namespace

// One fixed name for mounting, addressing and unmounting, so only one hive can be mounted at a
// time.
QString TRights::MountName() { return QStringLiteral("DummyMountedKey_Trevanto"); }

TRights::TRights() = default;
TRights::~TRights() { Unload(); }

// Row 0 and numbers outside the table give an empty string, and Page gives -1 for them.
QString TRights::ControlName(int row) { return row >= 1 && row <= RowCount ? QLatin1String(kRows[row].control) : QString(); }
QString TRights::Caption(int row) { return row >= 1 && row <= RowCount ? QString::fromUtf8(kRows[row].caption) : QString(); }
int TRights::Page(int row) { return row >= 1 && row <= RowCount ? kRows[row].page : -1; }

// Version 6.1 still has the Win8 rows but no longer the Major6 rows; 5.1 has both and 10.0 has
// neither. The row is not checked, so callers must pass 1 to RowCount.
bool TRights::rowApplies(int row) const {
  const auto v = platform::OsInfo::version();
  switch (kRows[row].gate) {
    case Major6: return v.major < 6;
    case Win8: return v.major < 6 || (v.major == 6 && v.minor < 2);
    case None: break;
  }
  return true;
}

// Takes the full name if it has 1 to 31 characters after trimming, otherwise the user name. An
// administrator "kiosk" with the full name "Front Desk" shows as Front Desk with the administrator
// suffix; accounts named Admin or Administrator go without it, as the name already says so.
QString TRights::DisplayText(const TRightsUserData& u) {
  const QString full = u.FullName.trimmed();
  QString text = full.size() >= 1 && full.size() <= 31 ? full : u.UserName;
  const QString upper = u.UserName.toUpper();
  if (u.IsAdmin && upper != QLatin1String("ADMIN") && upper != QLatin1String("ADMINISTRATOR"))
    text += QStringLiteral(" (") + PM::MESSAGE_PRIV_ADMIN + QLatin1Char(')');
  if (u.IsGuest)
    text += QStringLiteral(" (") + PM::MESSAGE_PRIV_GUEST + QLatin1Char(')');
  return text;
}

// Rebuilds Users and DisplayTexts side by side, so one index serves both and the window's user
// box. If the accounts cannot be read, the entry for all users is still added.
void TRights::Fill_UserList() {
  Unload();
  Users.clear();
  DisplayTexts.clear();
  QList<platform::Accounts::Account> accounts;
  if (platform::Accounts::list(QString(), &accounts) != 0)
    qDebug() << "USERMANAGER : the accounts could not be read";
  const QString interactive = global::InteractiveUserSID.get();
  for (const platform::Accounts::Account& a : accounts) {
    // Disabled accounts and those without a profile are left out; without a profile there is no
    // hive to change.
    if (a.name.isEmpty() || (a.flags & win::UF_ACCOUNTDISABLE))
      continue;
    platform::UserProfiles::Profile p;
    if (!platform::UserProfiles::find(a.name, &p))
      continue;
    // A name cut to the record's size would name another account: such accounts are left out.
    if (a.name.size() >= kFieldChars || p.sid.size() >= kFieldChars || p.hiveFile.size() >= kFieldChars)
      continue;
    // The hive file has to exist as a regular file, or Select would have nothing to mount.
    struct stat hive {};
    if (!platform::MachineFiles::statHost(platform::WinPath::toHost(p.hiveFile), &hive) || !S_ISREG(hive.st_mode))
      continue;
    TRightsUserData u;
    u.UserName = a.name;
    // The full name is only for display, so unlike the names above it may be cut, here to 255
    // characters.
    u.FullName = a.fullName.left(kFieldChars - 1);
    u.IsAdmin = a.privilege == win::USER_PRIV_ADMIN;
    u.IsGuest = a.privilege == win::USER_PRIV_GUEST;
    u.SidString = p.sid;
    u.HiveFile = p.hiveFile;
    u.IsInteractiveUser = p.sid.compare(interactive, Qt::CaseInsensitive) == 0;
    Users.append(u);
    DisplayTexts.append(DisplayText(u));
  }
  TRightsUserData all;
  all.IsAllUsers = true;
  Users.append(all);
  DisplayTexts.append(PM::MESSAGE_USERS_ALLUSERS);

  // The interactive user is preferred, found by SID. Failing that, the account with the current
  // user name is taken, and then entry 0, which exists because the entry for all users is always
  // added.
  int pick = -1;
  for (int i = 0; i < Users.size(); ++i)
    if (Users[i].IsInteractiveUser)
      pick = i;
  if (pick < 0) {
    const QString me = quib_apptools2::Get_UserName();
    for (int i = 0; i < Users.size(); ++i)
      if (!Users[i].IsAllUsers && Users[i].UserName.compare(me, Qt::CaseInsensitive) == 0)
        pick = i;
  }
  Selected = pick < 0 ? 0 : pick;
}

// Lists only the applets of the known table whose files are in the system folder. From Windows 10
// on the list stays empty, and reading and saving then have no applets to go through.
void TRights::Fill_Applets() {
  Applets.clear();
  if (quib_apptools2::IsWin10OrLater)
    return;
  const QString folder = platform::WinPath::toHost(quib_apptools2::SystemFolder);
  if (folder.isEmpty())
    return;
  QList<platform::MachineFiles::Entry> entries;
  platform::MachineFiles::listHostFolder(folder, &entries);
  for (const platform::MachineFiles::Entry& e : entries) {
    const QString f = QFile::decodeName(e.name);
    if (!S_ISREG(e.st.st_mode) || !platform::FileOps::matchesMask(f, QStringLiteral("*.cpl")))
      continue;
    // No applet code runs here: every file takes the way of a file that does not load.
    const QString upper = f.trimmed().toUpper();
    for (const KnownApplet& k : kApplets)
      if (upper == QLatin1String(k.file))
        Applets.append({*k.caption, QLatin1String(k.file), k.icon, false});
  }
  // The window builds its rows from this order and pairs them by index, so the list must not be
  // sorted again afterwards.
  std::sort(Applets.begin(), Applets.end(), [](const Applet& a, const Applet& b) {
    return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
  });
}

// Does nothing unless Select mounted a hive, so it can be called at any time and more than once. A
// failed unload is only logged.
void TRights::Unload() {
  if (!m_mounted)
    return;
  const win::LONG r = win::RegUnLoadKeyW(HKEY_USERS, MountName());
  if (r != win::ERROR_SUCCESS)
    qDebug() << "USERMANAGER : UnloadKey failed" << r;
  m_mounted = false;
}

// Sets CURRENT_ROOT and CURRENT_KEY for the calls that follow. The previous hive goes first, since
// both would use the same mount name, and Loaded stays false until the new account can be reached.
bool TRights::Select(int index) {
  Unload();
  Loaded = false;
  Selected = index;
  if (index < 0 || index >= Users.size())
    return false;
  const TRightsUserData& u = Users[index];
  // All users means the machine's own policies: the paths start directly below HKEY_LOCAL_MACHINE,
  // so the prefix is empty.
  if (u.IsAllUsers) {
    CURRENT_ROOT = HKEY_LOCAL_MACHINE;
    CURRENT_KEY.clear();
    Loaded = true;
    return true;
  }
  CURRENT_ROOT = HKEY_USERS;
  CURRENT_KEY = u.SidString;
  // This user's hive is already present under HKEY_USERS by its SID and needs no mounting.
  if (u.IsInteractiveUser) {
    Loaded = true;
    return true;
  }
  // Another account is reached through the mount name, so a policy path becomes
  // DummyMountedKey_Trevanto\Software\Microsoft and so on.
  CURRENT_KEY = MountName();
  const win::LONG r = win::RegLoadKeyW(HKEY_USERS, MountName(), u.HiveFile);
  if (r != win::ERROR_SUCCESS) {
    qDebug() << "USERMANAGER : LoadKey failed!" << r;
    return false;
  }
  // Set only after a successful load; it tells Unload that there is something to release and the
  // save that it works on a foreign hive.
  m_mounted = true;
  Loaded = true;
  return true;
}

// Joins prefix and policy path with a backslash, or returns the path alone when the prefix is
// empty, as it is for all users.
void TRights::Get_PolicyLocation(const QString& policyKey, win::HKEY* root, QString* key) const {
  *root = CURRENT_ROOT;
  *key = CURRENT_KEY.isEmpty() ? policyKey : CURRENT_KEY + QLatin1Char('\\') + policyKey;
}

void TRights::Get_AppletLocation(win::HKEY* root, QString* key) const {
  // For all users the list lives where Windows reads it for the machine.
  if (CURRENT_ROOT == HKEY_LOCAL_MACHINE) {
    *root = HKEY_LOCAL_MACHINE;
    *key = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\don't load");
    return;
  }
  Get_PolicyLocation(QStringLiteral("Control Panel\\don't load"), root, key);
}

// Fills Boxes, DisallowRun and the applet marks afresh. With setToDefaults, or when no account is
// loaded, nothing is read and everything comes out off.
void TRights::READ_FOR_THIS_USER(bool setToDefaults) {
  win::HKEY root = 0;
  QString key;
  for (int r = 1; r <= RowCount; ++r) {
    Box& b = Boxes[r];
    b.checked = false;
    b.enabled = rowApplies(r);
    if (!setToDefaults && b.enabled && Loaded) {
      Get_PolicyLocation(QLatin1String(kRows[r].key), &root, &key);
      // Only the value 1 counts as on; a row that does not apply here stays off without being
      // read.
      b.checked = quib_REG::Reg_ReadInteger(root, key, QLatin1String(kRows[r].value)) == 1;
    }
    // The program names and the applets are read once, during the pass for this row. The names are
    // taken even when the switch is off, so the list can still show them.
    if (r == RowDisallowRun) {
      DisallowRunEnabled = b.checked;
      DisallowRun.clear();
      if (!setToDefaults && Loaded) {
        Get_PolicyLocation(QLatin1String(kExplorer) + QStringLiteral("\\DisallowRun"), &root, &key);
        QStringList names;
        quib_REG::Reg_GetValueNames(root, key, names);
        for (const QString& n : names) {
          const QString text = quib_REG::Reg_ReadString(root, key, n);
          if (!text.isEmpty())
            DisallowRun << text;
        }
      }
      Get_AppletLocation(&root, &key);
      for (Applet& a : Applets)
        a.Checked = !setToDefaults && Loaded && !a.File.isEmpty() &&
                    quib_REG::Reg_ReadString(root, key, a.File).trimmed().toUpper() == QLatin1String("NO");
    }
  }
}

// Keeps the part after the last backslash: C:\Tools\game.exe gives game.exe. Without a backslash
// the search returns -1 and the whole text is used. False means an empty name or one already
// listed in any case.
bool TRights::AddProgram(const QString& path) {
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
  if (name.isEmpty() || DisallowRun.contains(name, Qt::CaseInsensitive))
    return false;
  DisallowRun << name;
  return true;
}

// Writes the state in Boxes, DisallowRun and Applets to the selected account. Nothing is written
// before the backup has a file name and its information, and a failure up to that point returns
// false with the registry unchanged.
bool TRights::SAVE_FOR_THIS_USER(const QString& action) {
  if (Selected < 0 || Selected >= Users.size() || !Loaded)
    return false;
  const QString file = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"),
                                                           QStringLiteral("RIGHTS"));
  if (file.isEmpty())
    return false;
  try {
    Backup_Registry::Backup_WriteInfo(file, QStringLiteral("RIGHTS"), action, DisplayTexts.value(Selected), true);
  } catch (const Backup_Registry::BackupError& e) {
    qDebug().noquote() << QStringLiteral("*** RIGHTS: ") + QString::fromStdString(e.what());
    return false;
  }
  // A loaded hive of another account: its file is the backup (registry entries below the
  // mount name could not be put back once it is unloaded).
  const bool mounted = m_mounted;
  if (mounted) {
    // Without its copy the hive is not touched.
    if (!Backup_Registry::Backup_AddFile(file, Users[Selected].HiveFile, QStringLiteral("ntuser"))) {
      Backup_Registry::Backup_UpdateInfo(file);
      return false;
    }
    // The copied hive is counted here by hand, because the direct writes to a mounted hive do not
    // go through the backup helpers.
    ++Backup_Registry::PendingSavedKeys;
  }
  // Drops refusals left from earlier work, so that the count at the end speaks for this save
  // alone.
  TweakWrites::TakeRefused();
  const QString f = mounted ? QString() : file;
  using namespace TweakWrites;
  win::HKEY root = 0;
  QString key;
  // A restriction that is on is written as 1; one that is off has its value deleted, not set to 0.
  // A mounted hive is written directly, since its file copy is the backup.
  const auto plainOrBacked = [&](const Loc& loc, bool on) {
    if (mounted) {
      if (on)
        quib_REG::Reg_WriteDWord(loc.root, loc.key, loc.name, 1);
      else
        quib_REG::Reg_DeleteValue(loc.root, loc.key, loc.name);
    } else if (on) {
      SetDWord(f, loc, 1);
    } else {
      DeleteBacked(f, loc);
    }
  };
  for (int r = 1; r <= RowCount; ++r) {
    if (Boxes[r].enabled) {
      Get_PolicyLocation(QLatin1String(kRows[r].key), &root, &key);
      plainOrBacked({root, key, QLatin1String(kRows[r].value)}, Boxes[r].checked);
    }
    // With the switch off, the subkey holding the names is left untouched.
    if (r == RowDisallowRun && DisallowRunEnabled) {
      Get_PolicyLocation(QLatin1String(kExplorer) + QStringLiteral("\\DisallowRun"), &root, &key);
      const auto steps = [&](win::HKEY rt, const QString& k) {
        // The names are numbered from 1, so the key is emptied first. If three were stored and two
        // remain, value 3 would otherwise survive and be read back as a blocked program.
        quib_REG::Reg_DeleteKey(rt, k);
        for (int i = 0; i < DisallowRun.size(); ++i)
          quib_REG::Reg_WriteString(rt, k, QString::number(i + 1), DisallowRun[i]);
      };
      if (mounted)
        steps(root, key);
      else
        KeyBacked(f, root, key, steps);
    }
  }
  Get_AppletLocation(&root, &key);
  for (const Applet& a : Applets) {
    if (a.File.isEmpty())
      continue;
    const Loc loc{root, key, a.File};
    // A text value "no" under the file name hides the applet. For one that is not checked, the
    // value is deleted only if it exists.
    if (a.Checked) {
      if (mounted)
        quib_REG::Reg_WriteString(root, key, a.File, QStringLiteral("no"));
      else
        TextIfChanged(f, loc, QStringLiteral("no"));
    } else if (quib_REG::Reg_ValueExists(root, key, a.File)) {
      plainOrBacked(loc, false);
    }
  }
  // Comes after all the writes, when everything this save put into the backup is known.
  Backup_Registry::Backup_UpdateInfo(file);
  // A row whose old state could not be saved was left as it was.
  return TweakWrites::TakeRefused() == 0;
}
