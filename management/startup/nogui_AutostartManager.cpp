/*
 * Lists what starts with Windows or the user's session, from Run keys, startup folders and Store
 * start-up tasks, and switches, deletes, edits or adds entries. Search fills the tree with one
 * node per entry; Search_UWP_StartUp and Check_BootLogs then work on that same tree. An entry with
 * a Filename is a shortcut and one with a key is a registry value, and the change methods branch
 * on that. Changes to listed entries re-read the registry, check that the entry still exists, save
 * the old state when BackupFile is set, and only then write. Results gather in Outcome,
 * RegistryDone, Gone and BackupFailures.
 */
#include "management/startup/nogui_AutostartManager.h"

#include "foundation/Backup_Registry.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_cmdline.h"
#include "foundation/quib_files.h"
#include "foundation/quib_strings.h"
#include "management/uninstall/nogui_apps.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/NotPicked.h"
#include "platform/RegistryStore.h"
#include "platform/OsInfo.h"
#include "platform/ShellFileOp.h"
#include "platform/ShellLink.h"
#include "platform/VersionInfo.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QTimeZone>

#include <algorithm>

using quib_REG::Reg_IsWow64;

// A flag carries the same value name as the Run entry it belongs to. switchRegistry looks in Run32
// first and falls back to Run.
const QString TAutoStartManager::ApprovedRun =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
const QString TAutoStartManager::ApprovedRun32 =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32");

namespace {

// Parked entries are recognised by this text alone: as a subkey of a Run key and, with 1 or 2
// appended, as a folder below Backups\ST. With another text, entries already switched off would
// drop out of the list and could not be switched on again.
const QString kNotActive = QStringLiteral("not active");
const QString kStoreTasks = QStringLiteral(
    "SOFTWARE\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\SystemAppData\\");
constexpr int CSIDL_STARTUP = 7;
constexpr int CSIDL_COMMON_STARTUP = 24;

bool win10() { return quib_apptools2::IsWin10OrLater; }

// WOW64 file-system redirection off while this lives, when asked and the program runs so.
struct NativeFiles {
  // Redirection is touched only if the caller wants it and the process runs under WOW64. The
  // destructor puts back the setting found on entry, so an outer scope's choice survives. Copies
  // are barred because each copy would restore once more.
  explicit NativeFiles(bool wanted) : active(wanted && quib_apptools2::RunningUnderWow64) {
    if (active)
      previous = platform::WinPath::setFsRedirection(false);
  }
  ~NativeFiles() {
    if (active)
      platform::WinPath::setFsRedirection(previous);
  }
  NativeFiles(const NativeFiles&) = delete;
  NativeFiles& operator=(const NativeFiles&) = delete;
  bool active;
  bool previous = true;
};

// Hands back type and bytes unconverted, which lets switchRegistry move a value without altering
// either. False covers both a key that cannot be opened and a missing value.
bool readRaw(win::HKEY root, const QString& key, const QString& name, win::DWORD* type, QByteArray* data) {
  win::HKEY h = 0;
  if (win::RegOpenKeyExW(root, key, 0, quib_REG::Reg_ReadAccess(), &h) != win::ERROR_SUCCESS)
    return false;
  const bool ok = win::RegQueryValue(h, name, type, data) == win::ERROR_SUCCESS;
  win::RegCloseKey(h);
  return ok;
}

// The layer's answer to writing or deleting one value: ERROR_SUCCESS, or why not.
win::LONG setRaw(win::HKEY root, const QString& key, const QString& name, win::DWORD type, const QByteArray& data) {
  win::HKEY h = 0;
  // Opens the key or makes it when it is missing, so parking the first value below a Run key needs
  // no step of its own. This is also why backupValue records a missing key beforehand.
  win::LONG rc = win::RegCreateKeyExW(root, key, win::REG_OPTION_NON_VOLATILE, quib_REG::Reg_FullAccess(), &h, nullptr);
  if (rc != win::ERROR_SUCCESS)
    return rc;
  rc = win::RegSetValueExW(h, name, type, reinterpret_cast<const win::BYTE*>(data.constData()), win::DWORD(data.size()));
  win::RegCloseKey(h);
  return rc;
}

// Opens without creating, so a delete in a missing key answers with an error and leaves no empty
// key behind.
win::LONG deleteRaw(win::HKEY root, const QString& key, const QString& name) {
  win::HKEY h = 0;
  win::LONG rc = win::RegOpenKeyExW(root, key, 0, quib_REG::Reg_FullAccess(), &h);
  if (rc != win::ERROR_SUCCESS)
    return rc;
  rc = win::RegDeleteValueW(h, name);
  win::RegCloseKey(h);
  return rc;
}

// A REG_BINARY flag value of 2..99 bytes, as the start-up flags are written.
bool readFlag(win::HKEY root, const QString& key, const QString& name, QByteArray* data) {
  // A value of another type or length counts as no flag and is left alone. The minimum length also
  // makes the caller's access to the first byte valid.
  win::DWORD type = 0;
  return readRaw(root, key, name, &type, data) && type == win::REG_BINARY && data->size() >= 2 &&
         data->size() <= 99;
}

// A text of a version block read before, in its first translation's table.
QString versionString(const QByteArray& block, const QString& name) {
  QByteArray translation;
  if (!platform::VersionInfo::queryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), &translation) ||
      translation.size() < 4)
    return {};
  // The block stores two little-endian words, language and code page, and the table name is both
  // as four hex digits. The bytes 09 04 B0 04 give the words 0409 and 04b0, so the table is
  // 040904b0.
  const auto word = [&](int at) {
    return quint16(quint8(translation.at(at)) | (quint16(quint8(translation.at(at + 1))) << 8));
  };
  const QString table = QStringLiteral("%1%2").arg(word(0), 4, 16, QLatin1Char('0')).arg(word(2), 4, 16, QLatin1Char('0'));
  QString text = platform::VersionInfo::queryString(block, QStringLiteral("\\StringFileInfo\\") + table +
                                                               QLatin1Char('\\') + name)
                     .trimmed();
  return text.startsWith(QLatin1Char('?')) ? QString() : text;
}

// Only names like this go through locateBareName. C:APP.EXE has a colon but no backslash and is
// therefore treated as a path.
bool isBareName(const QString& path) { return !path.contains(QLatin1Char('\\')) && !path.contains(QLatin1Char(':')); }

bool fileExists(const QString& path) {
  // With redirection on, a 32-bit process would be shown SysWOW64 in place of System32 and take a
  // 64-bit program for missing.
  NativeFiles native(path.toUpper().contains(QLatin1String("SYSTEM32")));
  return win::FileExists(path);
}

// Where a name without folder is found: the system folder, then the Windows folder.
QString locateBareName(const QString& name) {
  // The first hit wins, so a file present in both folders is reported from the system folder. An
  // unknown folder is skipped, or the name would be looked up in the root.
  for (const QString& dir : {quib_apptools2::SystemFolder, quib_apptools2::WindowsFolder}) {
    if (dir.isEmpty())
      continue;
    const QString full = dir + QLatin1Char('\\') + name;
    if (fileExists(full))
      return full;
  }
  return {};
}

QString realFileOf(const QString& command) {
  // The result is in capitals, on which Check_BootLogs relies. For rundll32 the library is wanted
  // and not the host: "rundll32.exe foo.dll,Start" loses its first 13 characters (the name and one
  // blank), and the cut after ".DLL" leaves FOO.DLL.
  QString text = quib_strings::Env_Expand(command.trimmed()).toUpper();
  if (!text.contains(QLatin1String("RUNDLL32.EXE")))
    return quib_cmdline::CmdLine_ExtractFile(text, true, false).trimmed();
  text.remove(0, 13);
  const qsizetype at = text.indexOf(QLatin1String(".DLL,"));
  if (at >= 0)
    text.truncate(at + 4);
  return text;
}

// A trace line's number: the text between its first ">" and the next "<"; 0 when no number.
qint64 lineNumber(const QString& line) {
  const qsizetype open = line.indexOf(QLatin1Char('>'));
  if (open < 0)
    return 0;
  const qsizetype close = line.indexOf(QLatin1Char('<'), open + 1);
  bool ok = false;
  // A length of -1 makes mid run to the end, so a number without a closing bracket is still read.
  // Zero stands for both "no number" and a real zero, which is why the callers add only values
  // above zero.
  const qint64 v = line.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed().toLongLong(&ok);
  return ok ? v : 0;
}

// Microseconds to milliseconds, halves to the even neighbour.
qint64 toMs(qint64 us) {
  qint64 q = us / 1000;
  const qint64 r = us % 1000;
  // 1500 gives q = 1 and r = 500; 1 is odd, so the result is 2. 2500 gives q = 2 and r = 500; 2 is
  // even and stays, while 2501 becomes 3. Callers pass positive values only.
  if (r > 500 || (r == 500 && (q & 1)))
    ++q;
  return q;
}

// Keeps App.lnk if neither a file nor a folder has that name, otherwise tries App (2).lnk, App
// (3).lnk and so on. The number goes before the last dot so that the .lnk ending survives, without
// which Search_StartupFolder would not find the shortcut again.
QString uniqueTarget(const QString& folder, const QString& fileName) {
  QString target = folder + QLatin1Char('\\') + fileName;
  if (!win::FileExists(target) && !win::DirectoryExists(target))
    return target;
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString base = dot < 0 ? fileName : fileName.left(dot);
  const QString suffix = dot < 0 || dot + 1 == fileName.size() ? QString() : fileName.mid(dot);
  for (int n = 2;; ++n) {
    target = folder + QLatin1Char('\\') + base + QStringLiteral(" (%1)").arg(n) + suffix;
    if (!win::FileExists(target) && !win::DirectoryExists(target))
      return target;
  }
}

// Serves registry keys and file paths alike: a key ending in \Run\not active gives the one ending
// in \Run. Without a backslash there is no parent and the answer is empty.
QString folderOf(const QString& path) {
  const qsizetype at = path.lastIndexOf(QLatin1Char('\\'));
  return at < 0 ? QString() : path.left(at);
}

QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1); }

} // namespace

// The tree may be null: then nothing can be listed or counted, but NewRunEntry still works. The
// comparison dereferences the node data unchecked, so each node in this tree needs a
// TTreeData_Autostart, as addNode gives it.
TAutoStartManager::TAutoStartManager(TVirtualTreeModel* tree) : FTree(tree) {
  if (FTree)
    FTree->OnCompareNodes = [](const TVirtualNode* a, const TVirtualNode* b, int column) {
      return CompareNodes(*a->Data<TTreeData_Autostart>(), *b->Data<TTreeData_Autostart>(), column);
    };
}

QStringList TAutoStartManager::RunKeys(bool wow6432) {
  const QString base = wow6432 ? QStringLiteral("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\")
                               : QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\");
  QStringList keys;
  // Each key is followed by its parked subkey, eight keys in all. Search tells parked from active
  // by how the path ends, so the subkey has to stay the last component.
  for (const char* name : {"Run", "RunOnce", "RunServices", "RunServicesOnce"}) {
    keys << base + QLatin1String(name);
    keys << base + QLatin1String(name) + QLatin1Char('\\') + kNotActive;
  }
  return keys;
}

// The digit keeps where a shortcut came from: "not active1" for the common startup folder, "not
// active2" for other types. switchShortcut reads it back from the folder name when switching on,
// so the two must change together.
QString TAutoStartManager::ParkedFolder(qint32 autostartType) {
  return quib_apptools2::AppFolder + QStringLiteral("\\Backups\\ST\\") + kNotActive +
         (autostartType == atCommonFolder ? QStringLiteral("1") : QStringLiteral("2"));
}

// Root and path are redirected as a pair. Callers must go on with both results and not combine one
// of them with the value they started from.
void TAutoStartManager::userHive(win::HKEY& root, QString& key) const {
  root = win::HKEY_CURRENT_USER;
  global::Redirect_CurrentUser(root, key);
}

TVirtualNode* TAutoStartManager::addNode(const TTreeData_Autostart& d) {
  return FTree ? FTree->AddChild(nullptr, d) : nullptr;
}

// Picks up what other programs wrote to the registry since the last read, so that checks and
// backups see current values. A failure is only logged, and the caller goes on with the registry
// as it was last known.
void TAutoStartManager::readMachineAgain() {
  platform::Machine* machine = platform::Machine::current();
  QString error;
  if (machine && !machine->registry().readChangesFromDisk(&error))
    qWarning().noquote() << "*** registry not read again:" << error;
}

int TAutoStartManager::Search() {
  if (!FTree)
    return 0;
  readMachineAgain();
  // Node pointers kept from an earlier search are invalid from here on. The icons go as well,
  // because Fill_FileInfo asks for a new ImageIndex for each entry.
  FTree->Clear();
  if (ClearIcons)
    ClearIcons();
  // The commands' files are named in capitals: each is looked up in any case, folder by
  // folder. The search changes no file, so each folder's listing is read once for all.
  const platform::WinPath::LookupCache lookups;
  const QString common = platform::OsInfo::specialFolder(CSIDL_COMMON_STARTUP);
  // Without a known startup folder its parked shortcuts are not listed either; switchShortcut
  // would have no place to move them back to.
  if (!common.isEmpty()) {
    Search_StartupFolder(common, atCommonFolder, true);
    Search_StartupFolder(ParkedFolder(atCommonFolder), atCommonFolder, false);
  }
  const QString user = platform::OsInfo::specialFolder(CSIDL_STARTUP);
  if (!user.isEmpty()) {
    Search_StartupFolder(user, atUserFolder, true);
    Search_StartupFolder(ParkedFolder(atUserFolder), atUserFolder, false);
  }
  const bool wow = Reg_IsWow64();
  // Steps 0 and 1 read the machine's keys, 2 and 3 the user's; odd steps take the Wow6432Node
  // view, which is left out unless Reg_IsWow64 says so.
  for (int step = 0; step < 4; ++step) {
    const bool machine = step < 2;
    const bool wowView = step % 2 == 1;
    if (wowView && !wow)
      continue;
    for (const QString& k : RunKeys(wowView)) {
      win::HKEY root = win::HKEY_LOCAL_MACHINE;
      QString key = k;
      if (!machine)
        userHive(root, key);
      // Active or parked is judged from k, the path before any redirection, while the search
      // itself uses the redirected key.
      Search_RunKey(root, key, machine ? atMachineKey : atUserKey, !k.endsWith(kNotActive));
    }
  }
  // Runs after the entries are added, because Fill_FileInfo has set RealFile_Exists from the disk
  // by then and this overrides it. Switching, editing and deleting all pass over a locked entry.
  for (TVirtualNode* node : FTree->AllNodes()) {
    TTreeData_Autostart* d = node->Data<TTreeData_Autostart>();
    if (d && (d->Command.toUpper().contains(QLatin1String("\\WINDOWS DEFENDER\\")) ||
              d->Command.toUpper().contains(QLatin1String("SECURITYHEALTH")) ||
              d->DisplayName.toUpper().contains(QLatin1String("SECURITYHEALTH")))) {
      d->isLocked = true;
      d->RealFile_Exists = true;
    }
  }
  // Sorted once at the end with the column and direction in force, so a refresh keeps the user's
  // order.
  FTree->SortTree(SortColumn, SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
  return FTree->TotalCount();
}

// A key that cannot be read adds nothing, which is normal for parked subkeys that were never made.
// The entry keeps rootkey, key and Value as its address for later changes, and its Filename stays
// empty, which marks it as a registry entry.
void TAutoStartManager::Search_RunKey(win::HKEY root, const QString& key, qint32 type, bool active) {
  QStringList names;
  if (!quib_REG::Reg_GetValueNames(root, key, names))
    return;
  for (const QString& name : names) {
    TTreeData_Autostart d;
    d.AutostartType = type;
    d.isActive = active;
    d.DisplayName = name;
    d.Value = name;
    d.Command = quib_REG::Reg_ReadString(root, key, name);
    d.rootkey = root;
    d.key = key;
    Fill_FileInfo(d);
    // Wine starts every value of a Run key: a StartupApproved flag saying off would keep only
    // Windows from it, so the entry is listed as active, and switching it off parks it.
    addNode(d);
  }
}

// Only the key stays empty here, and Filename holds the full path: that pair marks a shortcut
// entry, whatever rootkey says. Subfolders whose names match the mask are skipped.
void TAutoStartManager::Search_StartupFolder(const QString& folder, qint32 type, bool active) {
  QList<platform::FileOps::FindData> found;
  if (!platform::FileOps::find(folder + QStringLiteral("\\*.lnk"), &found))
    return;
  for (const auto& f : found) {
    if (f.attributes & win::FILE_ATTRIBUTE_DIRECTORY)
      continue;
    TTreeData_Autostart d;
    d.AutostartType = type;
    d.isActive = active;
    d.Filename = folder + QLatin1Char('\\') + f.name;
    // The name ends at the first dot, not the last: "My.Tool.lnk" is shown as "My".
    d.DisplayName = f.name.left(f.name.indexOf(QLatin1Char('.')));
    d.rootkey = win::HKEY_LOCAL_MACHINE;
    platform::ShellLink link;
    // A shortcut that cannot be loaded is still listed, with an empty command, so it can be
    // switched or deleted.
    if (link.load(d.Filename))
      d.Command = link.path();
    Fill_FileInfo(d);
    addNode(d);
  }
}

// Resets and refills the fields derived from Command, so it can run again after ChangeCommandLine
// has stored a new one. AutostartType and isLocked must be set before the call, as they decide
// whether a missing file is reported.
void TAutoStartManager::Fill_FileInfo(TTreeData_Autostart& d) {
  d.FileDesc.clear();
  d.FileCompany.clear();
  d.RealFile_Full.clear();
  d.RealFile_Exists = true;
  d.ImageIndex = -1;
  QString real = realFileOf(d.Command);
  // With no file to be found in the command, the entry keeps RealFile_Exists true and is not shown
  // as missing.
  if (real.isEmpty())
    return;
  QString existing = isBareName(real) ? locateBareName(real) : (fileExists(real) ? real : QString());
  if (existing.isEmpty() && d.Command.contains(QLatin1String("%ProgramFiles%"), Qt::CaseInsensitive)) {
    // A 64-bit program written with %ProgramFiles% is found in the 64-bit folder.
    QString w6432 = quib_strings::Env_Expand(QStringLiteral("%ProgramW6432%")).trimmed();
    // A percent sign left after expansion means the variable is not defined, and the retry is
    // dropped. If it is C:\Program Files, then %ProgramFiles%\A\A.exe is tried again as C:\PROGRAM
    // FILES\A\A.EXE, and the entry takes that path only if the file exists.
    if (!w6432.contains(QLatin1Char('%')) && !w6432.isEmpty()) {
      QString again = d.Command;
      again.replace(QLatin1String("%ProgramFiles%"), w6432, Qt::CaseInsensitive);
      const QString other = realFileOf(again);
      if (!other.isEmpty() && fileExists(other)) {
        real = other;
        existing = other;
      }
    }
  }
  // Keeps the capitals of realFileOf, because Check_BootLogs compares it with trace lines turned
  // into capitals. A bare name is stored without a folder; only the reads below use the place
  // where it was found.
  d.RealFile_Full = real;
  const QString file = existing.isEmpty() ? real : existing;
  {
    NativeFiles native(file.toUpper().contains(QLatin1String("SYSTEM32")));
    // One read of the file for both texts.
    QByteArray block;
    if (platform::VersionInfo::read(file, &block)) {
      d.FileDesc = versionString(block, QStringLiteral("FileDescription"));
      d.FileCompany = versionString(block, QStringLiteral("CompanyName"));
    }
  }
  // Store apps have no file of their own here and locked entries are not judged by theirs, so both
  // keep the true set at the top.
  if (d.AutostartType != atStoreApp && !d.isLocked)
    d.RealFile_Exists = !existing.isEmpty();
  if (AddIcons) {
    NativeFiles native(file.toUpper().contains(QLatin1String("SYSTEM32")));
    d.ImageIndex = AddIcons(file);
  }
}

// Reduces a command to the one file whose properties can be shown. Empty means there is none: the
// command has at most three characters, its known file is missing, or no program or library ending
// occurs in it.
QString TAutoStartManager::PropertiesTarget(const TTreeData_Autostart& d) {
  if (d.Command.toUpper().size() <= 3 || (!d.RealFile_Full.isEmpty() && !fileExists(d.RealFile_Full)))
    return {};
  QString text = d.Command.trimmed();
  // Takes the text up to the closing quote and drops the arguments behind it. A doubled quote
  // inside stands for one quote character and does not end the text.
  if (text.startsWith(QLatin1Char('"'))) {
    QString quoted;
    for (qsizetype i = 1; i < text.size(); ++i) {
      if (text.at(i) == QLatin1Char('"')) {
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
          quoted += QLatin1Char('"');
          ++i;
          continue;
        }
        break;
      }
      quoted += text.at(i);
    }
    text = quoted;
  }
  text = quib_strings::Env_Expand(text);
  if (text.contains(QLatin1String("~1")))
    text = quib_files::Path_ShortToLong(text);
  const bool rundll = text.toUpper().startsWith(QLatin1String("RUNDLL"));
  if (!rundll) {
    const QString upper = text.toUpper();
    qsizetype at = -1;
    // The endings are tried in this order over the whole text, so an .EXE further right wins over
    // an earlier .DLL. "C:\A\B.exe /x" is cut after the four characters of the ending, to
    // C:\A\B.exe.
    for (const char* ext : {".EXE", ".DLL", ".OCX"}) {
      at = upper.indexOf(QLatin1String(ext));
      if (at >= 0)
        break;
    }
    if (at < 0)
      return {};
    text = text.left(at + 4).trimmed();
  } else {
    const qsizetype exe = text.toUpper().indexOf(QLatin1String(".EXE"));
    // Skips the four characters of ".EXE" and one separator: "rundll32.exe shell32.dll,Run"
    // becomes "shell32.dll,Run", and the cut at the comma leaves shell32.dll.
    if (exe >= 0)
      text = text.mid(exe + 5).trimmed();
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0)
      text.truncate(comma);
    text = text.trimmed();
  }
  // There is no early exit, so with a hit in both folders the system folder, tried last, wins.
  // Without a hit the text stays as it was.
  const auto tryIn = [&](const QString& name) {
    for (const QString& dir : {quib_apptools2::WindowsFolder, quib_apptools2::SystemFolder})
      if (!dir.isEmpty() && fileExists(dir + QLatin1Char('\\') + name))
        text = dir + QLatin1Char('\\') + name;
  };
  // A copy is needed because tryIn overwrites text; the second try must append .DLL to the plain
  // name, as in "shell32,Run", and not to a path just found.
  const QString name = text;
  tryIn(name);
  if (rundll)
    tryIn(name + QStringLiteral(".DLL"));
  return text;
}

// --- Store apps -----------------------------------------------------------------------------

QString TAutoStartManager::PackageFamilyName(const QString& fullName) {
  const qsizetype dd = fullName.lastIndexOf(QLatin1String("__"));
  if (dd < 0)
    return fullName;
  // Version and architecture lie between the first underscore and the double one and are dropped:
  // Foo_1.0_x64__abc gives "Foo_" plus "abc", so Foo_abc.
  const qsizetype first = fullName.indexOf(QLatin1Char('_'));
  return fullName.left(first + 1) + fullName.mid(dd + 2);
}

QString TAutoStartManager::StoreTaskKey(const QString& packageFullName, const QString& taskId) {
  return kStoreTasks + PackageFamilyName(packageFullName) + QLatin1Char('\\') + taskId;
}

// Adds to the tree without clearing or sorting it, so it belongs after Search, which would remove
// these nodes again. Before Windows 10 it adds nothing.
void TAutoStartManager::Search_UWP_StartUp() {
  if (!FTree || !win10())
    return;
  TApps apps(false);
  apps.FLAG_DONT_CALCULATE_SIZE = true;
  apps.FLAG_FIND_ONLY_STARTUPTASKS = true;
  apps.Search(true, true, false);
  for (const TTreeData_Apps& a : apps.Items) {
    TTreeData_Autostart d;
    d.AutostartType = atStoreApp;
    d.DisplayName = a.UWP_StartUp_Display;
    d.FileDesc = a.FileDesc;
    d.FileCompany = a.FileCompany;
    d.UWP_TaskID = a.UWP_StartUp_TaskID;
    d.UWP_PackageName = a.ID;
    d.UWP_Logo_FileName = a.Logo_FileName;
    d.UWP_Logo_BackGroundColor = a.Logo_BackGroundColor;
    d.RealFile_Exists = true;
    d.rootkey = win::HKEY_LOCAL_MACHINE;
    // The node has to exist first, since the state is read into its data. Where no known state is
    // stored, isActive keeps its initial value.
    TVirtualNode* node = addNode(d);
    UWP_GetCurrentEnabledState(node);
  }
}

// The result says whether a state was recognised, not whether the app is on. States 2 and 4 count
// as on only if UserEnabledStartupOnce is 1 as well; 0, 1 and 3 are off. Otherwise isActive is
// left untouched.
bool TAutoStartManager::UWP_GetCurrentEnabledState(TVirtualNode* node) {
  TTreeData_Autostart* d = node ? node->Data<TTreeData_Autostart>() : nullptr;
  if (!d || d->AutostartType != atStoreApp)
    return false;
  const QString key = StoreTaskKey(d->UWP_PackageName, d->UWP_TaskID);
  if (!quib_REG::Reg_ValueExists(win::HKEY_CURRENT_USER, key, QStringLiteral("State")))
    return false;
  switch (quib_REG::Reg_ReadInteger(win::HKEY_CURRENT_USER, key, QStringLiteral("State"))) {
  case 0:
  case 1:
  case 3:
    d->isActive = false;
    return true;
  case 2:
  case 4:
    d->isActive =
        quib_REG::Reg_ReadInteger(win::HKEY_CURRENT_USER, key, QStringLiteral("UserEnabledStartupOnce")) == 1;
    return true;
  default:
    return false;
  }
}

bool TAutoStartManager::UWP_SetNewEnabledState(TVirtualNode* node, bool enable) {
  TTreeData_Autostart* d = node ? node->Data<TTreeData_Autostart>() : nullptr;
  if (!d || d->AutostartType != atStoreApp)
    return false;
  const QString key = StoreTaskKey(d->UWP_PackageName, d->UWP_TaskID);
  const win::HKEY hkcu = win::HKEY_CURRENT_USER;
  // All three values are saved whichever way the switch goes, and before the first write, so a
  // failed backup leaves the task unchanged.
  for (const char* v : {"State", "UserEnabledStartupOnce", "LastDisabledTime"})
    if (!backupValue(hkcu, key, QLatin1String(v)))
      return false;
  const auto number = [](auto n) { return QByteArray(reinterpret_cast<const char*>(&n), sizeof n); };
  QList<std::pair<QString, QByteArray>> writes;
  // Runs parallel to writes: entry i gives the registry type for the bytes of write i, so both
  // lists must be filled in the same order and length.
  QList<win::DWORD> types;
  if (enable) {
    writes = {{QStringLiteral("State"), number(quint32(2))}, {QStringLiteral("UserEnabledStartupOnce"), number(quint32(1))}};
    types = {win::REG_DWORD, win::REG_DWORD};
  } else {
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 secs = QDateTime(now.date(), now.time(), Qt::UTC).toSecsSinceEpoch();
    writes = {{QStringLiteral("State"), number(quint32(1))}, {QStringLiteral("LastDisabledTime"), number(quint64(secs))}};
    types = {win::REG_DWORD, win::REG_QWORD};
  }
  for (qsizetype i = 0; i < writes.size(); ++i)
    if (const win::LONG rc = setRaw(hkcu, key, writes[i].first, types[i], writes[i].second); rc != win::ERROR_SUCCESS) {
      Outcome.refusedKey(hkcu, key, rc, d->DisplayName);
      return false;
    }
  RegistryDone.done(hkcu, key);
  return true;
}

// --- switching, deleting, editing -----------------------------------------------------------

bool TAutoStartManager::backupValue(win::HKEY root, const QString& key, const QString& name) {
  // No backup file means the caller wants no backup, which counts as success and lets the change
  // go on.
  if (BackupFile.isEmpty())
    return true;
  // A write into a key that is not there makes it: its absence goes first, so a restore takes
  // away what the change made.
  QString first;
  // Finds the topmost part that is missing. For A\B\C with only A present the loop stops at A\B,
  // and recording that one as absent covers C too. If the whole key exists, first ends as the full
  // path and is not used.
  for (const QString& part : key.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
    first = first.isEmpty() ? part : first + QLatin1Char('\\') + part;
    if (!quib_REG::Reg_KeyExists(root, first))
      break;
  }
  const bool keySaved = quib_REG::Reg_KeyExists(root, key) || Backup_Registry::Backup_RegistryKey(root, first, BackupFile);
  if (keySaved && Backup_Registry::Backup_RegistryValue(root, key, name, true, BackupFile))
    return true;
  // The change waits for its entry: it is left undone, and the window says so.
  ++BackupFailures;
  return false;
}

bool TAutoStartManager::backupFile(const QString& windowsPath) {
  if (BackupFile.isEmpty())
    return true;
  if (Backup_Registry::Backup_AddFirstFileState(BackupFile, windowsPath, QStringLiteral("lnk")))
    return true;
  ++BackupFailures;
  return false;
}

// Catches entries another program removed after the list was read. Their names go to Gone, apart
// from refusals in Outcome, so the caller can tell the user and read the list again. Store apps
// are not checked and never count as gone.
bool TAutoStartManager::gone(const TTreeData_Autostart& d) {
  bool missing = false;
  if (d.AutostartType == atStoreApp)
    missing = false;
  else if (!d.Filename.isEmpty())
    missing = !win::FileExists(d.Filename);
  else if (!d.key.isEmpty())
    missing = !quib_REG::Reg_ValueExists(d.rootkey, d.key, d.Value);
  if (missing)
    Gone << d.DisplayName;
  return missing;
}

// Chooses the mechanism by kind of entry: state values for a Store app, a moved file for a
// shortcut, a moved value for a registry entry. isActive follows only after success, so the list
// keeps showing the old state when a switch fails.
bool TAutoStartManager::ChangeActiveStatus(TVirtualNode* node, bool enable) {
  TTreeData_Autostart* d = node ? node->Data<TTreeData_Autostart>() : nullptr;
  if (!d || d->isLocked)
    return false;
  readMachineAgain();
  if (gone(*d))
    return false;
  bool done = false;
  if (d->AutostartType == atStoreApp)
    done = UWP_SetNewEnabledState(node, enable);
  else if (!d->Filename.isEmpty())
    done = switchShortcut(*d, enable);
  else if (!d->key.isEmpty())
    done = switchRegistry(*d, enable);
  if (done) {
    d->isActive = enable;
    if (FTree)
      FTree->InvalidateNode(node);
  }
  return done;
}

bool TAutoStartManager::switchShortcut(TTreeData_Autostart& d, bool enable) {
  QString targetFolder;
  if (!enable) {
    targetFolder = ParkedFolder(d.AutostartType);
    if (!platform::MachineFiles::makeHostFolders(platform::WinPath::toHost(targetFolder))) {
      Outcome.refused(win::DWORD(win::ERROR_PATH_NOT_FOUND), d.DisplayName);
      return false;
    }
  } else {
    // The parking folder's name, not AutostartType, decides where the shortcut goes back: "not
    // active1" to the common startup folder, "not active2" to the user's.
    const QString parent = lastComponent(folderOf(d.Filename));
    if (parent.compare(kNotActive + QLatin1Char('1'), Qt::CaseInsensitive) == 0)
      targetFolder = platform::OsInfo::specialFolder(CSIDL_COMMON_STARTUP);
    else if (parent.compare(kNotActive + QLatin1Char('2'), Qt::CaseInsensitive) == 0)
      targetFolder = platform::OsInfo::specialFolder(CSIDL_STARTUP);
    else
      return true;  // in no parking folder: nothing to move
    if (targetFolder.isEmpty()) {
      Outcome.refused(win::DWORD(win::ERROR_PATH_NOT_FOUND), d.DisplayName);
      return false;
    }
  }
  // Never over another file: a name already there gets a number.
  const QString target = uniqueTarget(targetFolder, lastComponent(d.Filename));
  // The move goes into the backup as both its ends: the shortcut where it was, and that the
  // new place held nothing, so a restore puts it back where Wine starts it.
  if (!backupFile(d.Filename) || !backupFile(target))
    return false;
  platform::Shell::FileOperation op;
  op.function = win::FO_MOVE;
  op.from = {d.Filename};
  op.to = target;
  op.flags = win::FOF_ALLOWUNDO | win::FOF_NOCONFIRMATION | win::FOF_NOCONFIRMMKDIR;
  const win::DWORD rc = platform::Shell::fileOperation(op);
  // The return code alone does not settle it: the move counts only when the file is at the target
  // and no longer at its old place. If the shell gave no code, access denied is reported instead.
  if (rc != 0 || !win::FileExists(target) || win::FileExists(d.Filename)) {
    Outcome.refused(rc != 0 ? rc : win::DWORD(win::ERROR_ACCESS_DENIED), d.DisplayName);
    return false;
  }
  Outcome.done();
  // The entry must follow its file, because gone checks this path and the next switch reads the
  // parking folder from it.
  d.Filename = target;
  return true;
}

// Off is the value moved into the "not active" key below its Run key on every version: Wine
// starts what its Run keys hold and never reads the StartupApproved flags. On again, the value
// goes back, and on Windows 10 its flag, where there is one, says on as well, or Windows itself
// would keep it off.
bool TAutoStartManager::switchRegistry(TTreeData_Autostart& d, bool enable) {
  // Search already stored d.key in redirected form, so only the two flag paths still need
  // userHive.
  win::HKEY flagRoot = d.rootkey;
  QString run = ApprovedRun, run32 = ApprovedRun32;
  if (d.AutostartType == atUserKey) {
    userHive(flagRoot, run);
    userHive(flagRoot, run32);
  }
  const bool parked = lastComponent(d.key).compare(kNotActive, Qt::CaseInsensitive) == 0;
  const QString from = d.key;
  // Switching off turns ...\Run into ...\Run\not active, and switching on turns it back. If the
  // value is already on the wanted side, to equals from and no move follows.
  const QString to = enable ? (parked ? folderOf(d.key) : d.key) : (parked ? d.key : d.key + QLatin1Char('\\') + kNotActive);
  // Already where it belongs, and no flag to set on: nothing to do.
  if (to == from && !(win10() && enable))
    return true;
  // Everything that may be written is saved before the first write: the value at its source, what
  // its name holds at the target, and both flags when switching on under Windows 10.
  if (!backupValue(d.rootkey, from, d.Value) || (to != from && !backupValue(d.rootkey, to, d.Value)) ||
      (win10() && enable && (!backupValue(flagRoot, run, d.Value) || !backupValue(flagRoot, run32, d.Value))))
    return false;

  const auto refuse = [&](win::HKEY root, const QString& key, win::LONG rc) {
    Outcome.refusedKey(root, key, rc, d.DisplayName);
    return false;
  };
  if (to != from) {
    // Moved with its type and data, over a parked copy of the same name (saved above).
    win::DWORD type = 0;
    QByteArray data;
    if (!readRaw(d.rootkey, from, d.Value, &type, &data))
      return refuse(d.rootkey, from, win::ERROR_FILE_NOT_FOUND);
    if (const win::LONG rc = setRaw(d.rootkey, to, d.Value, type, data); rc != win::ERROR_SUCCESS)
      return refuse(d.rootkey, to, rc);
    // The copy is written before the original is deleted, so a refusal in between cannot lose the
    // value. If the delete is refused, the copy is taken away again.
    if (const win::LONG rc = deleteRaw(d.rootkey, from, d.Value); rc != win::ERROR_SUCCESS) {
      deleteRaw(d.rootkey, to, d.Value);  // not in both places
      return refuse(d.rootkey, from, rc);
    }
    // Set as soon as the move is complete, so the entry points to the value's real place even if
    // the flag write below is refused.
    d.key = to;
  }
  if (win10() && enable) {
    const QString flagKey = quib_REG::Reg_ValueExists(flagRoot, run32, d.Value) ? run32 : run;
    QByteArray flag;
    if (readFlag(flagRoot, flagKey, d.Value, &flag) && quint8(flag.at(0)) != 2) {
      // Only the first byte changes; the others are written back as they were read. A flag that
      // already starts with 2 is not written at all.
      flag[0] = char(2);
      if (const win::LONG rc = setRaw(flagRoot, flagKey, d.Value, win::REG_BINARY, flag); rc != win::ERROR_SUCCESS)
        return refuse(flagRoot, flagKey, rc);
    }
  }
  RegistryDone.done(d.rootkey, d.key);
  return true;
}

// Returns how many entries were really deleted. Those that were refused or could not be backed up
// are collected in kept, and their nodes stay in the tree; the loop goes on with the next entry
// either way.
int TAutoStartManager::DeleteSelectedEntries(const std::vector<TVirtualNode*>& selected) {
  readMachineAgain();
  int count = 0;
  std::vector<TVirtualNode*> kept;
  for (TVirtualNode* node : selected) {
    TTreeData_Autostart* d = node ? node->Data<TTreeData_Autostart>() : nullptr;
    if (!d || d->isLocked || gone(*d))
      continue;
    if (!d->key.isEmpty() && d->Filename.isEmpty()) {
      if (!backupValue(d->rootkey, d->key, d->Value)) {
        kept.push_back(node);
        continue;
      }
      if (const win::LONG rc = deleteRaw(d->rootkey, d->key, d->Value); rc == win::ERROR_SUCCESS) {
        ++count;
        RegistryDone.done(d->rootkey, d->key);
      } else {
        Outcome.refusedKey(d->rootkey, d->key, rc, d->DisplayName);
        kept.push_back(node);
      }
    } else if (!d->Filename.isEmpty()) {
      // A file the layer will not change (outside the machine, not picked) is neither backed
      // up nor asked about: it stays, with the layer's reason.
      if (platform::NotPicked::refused(d->Filename)) {
        platform::NotPicked::refuse(d->Filename);
        Outcome.refused(platform::ERROR_NOT_PICKED, d->DisplayName);
        kept.push_back(node);
        continue;
      }
      if (!backupFile(d->Filename)) {
        kept.push_back(node);
        continue;
      }
      win::DWORD rc = 0;
      // The recycle path passes no flag against confirmation, so the shell may ask the user.
      if (FLAG_RECYCLEFILES) {
        platform::Shell::FileOperation op;
        op.function = win::FO_DELETE;
        op.from = {d->Filename};
        op.flags = win::FOF_ALLOWUNDO;
        rc = platform::Shell::fileOperation(op);
      } else {
        // Windows will not delete a read-only file, so the attributes are cleared first.
        win::SetFileAttributesW(d->Filename, win::FILE_ATTRIBUTE_NORMAL);
        if (!win::DeleteFileW(d->Filename))
          rc = win::GetLastError();
      }
      // Success is judged by the file being gone, not by rc: an operation that ends without an
      // error but leaves the file is reported as access denied.
      if (!win::FileExists(d->Filename)) {
        ++count;
        Outcome.done();
      } else {
        Outcome.refused(rc != 0 ? rc : win::DWORD(win::ERROR_ACCESS_DENIED), d->DisplayName);
        kept.push_back(node);
      }
    }
  }
  if (FTree) {
    std::vector<TVirtualNode*> gone;
    // Nodes of entries that had already vanished are not in kept, so they leave the list too,
    // although they are not counted. Inside this block the local vector hides the method gone.
    for (TVirtualNode* node : selected)
      if (node && node->Data<TTreeData_Autostart>() && !node->Data<TTreeData_Autostart>()->isLocked &&
          std::find(kept.begin(), kept.end(), node) == kept.end())
        gone.push_back(node);
    FTree->DeleteNodes(gone);
  }
  return count;
}

// Changes only the command: the name, the place and the active state stay. The old value or
// shortcut goes into the backup before anything is touched.
bool TAutoStartManager::ChangeCommandLine(TVirtualNode* node, const QString& newCommandLine) {
  TTreeData_Autostart* d = node ? node->Data<TTreeData_Autostart>() : nullptr;
  if (!d || d->isLocked)
    return false;
  readMachineAgain();
  if (gone(*d))
    return false;
  if (d->Filename.isEmpty() && !d->key.isEmpty() && !backupValue(d->rootkey, d->key, d->Value))
    return false;
  if (!d->Filename.isEmpty() && !backupFile(d->Filename))
    return false;
  bool done = false;
  if (!d->Filename.isEmpty()) {
    platform::ShellLink link;
    // Loading first keeps the shortcut's other settings, since only the path is replaced before it
    // is saved back to the same file.
    if (link.load(d->Filename)) {
      link.setPath(newCommandLine);
      done = link.save(d->Filename);
    }
    if (!done)
      Outcome.refused(win::DWORD(win::ERROR_ACCESS_DENIED), d->DisplayName);
  } else if (!d->key.isEmpty()) {
    win::DWORD size = 0, type = win::REG_SZ;
    quib_REG::Reg_ValueInfo(d->rootkey, d->key, d->Value, size, type);
    // An expandable value stays expandable: %ProgramFiles% must keep working.
    if (type != win::REG_EXPAND_SZ)
      type = win::REG_SZ;
    // Registry texts are stored as UTF-16 with their terminator, two bytes a character: "abc"
    // takes (3 + 1) * 2 = 8 bytes.
    const QByteArray text(reinterpret_cast<const char*>(newCommandLine.utf16()), (newCommandLine.size() + 1) * 2);
    const win::LONG rc = setRaw(d->rootkey, d->key, d->Value, type, text);
    done = rc == win::ERROR_SUCCESS;
    if (!done)
      Outcome.refusedKey(d->rootkey, d->key, rc, d->DisplayName);
  }
  if (!done)
    return false;
  if (d->Filename.isEmpty())
    RegistryDone.done(d->rootkey, d->key);
  else
    Outcome.done();
  d->Command = newCommandLine;
  // File, texts and icon still belong to the old command and are derived again, so the list shows
  // at once whether the new file exists.
  Fill_FileInfo(*d);
  if (FTree)
    FTree->InvalidateNode(node);
  return true;
}

// Writes the value but adds no node, so the entry appears in the list only after another Search.
// An existing value of the same name is overwritten.
bool TAutoStartManager::NewRunEntry(win::HKEY root, const QString& key, const QString& name,
                                    const QString& command) {
  readMachineAgain();
  // The name may be one that exists already: its old value goes into the backup first.
  if (!backupValue(root, key, name))
    return false;
  const QByteArray text(reinterpret_cast<const char*>(command.utf16()), (command.size() + 1) * 2);
  const win::LONG rc = setRaw(root, key, name, win::REG_SZ, text);
  if (rc != win::ERROR_SUCCESS) {
    Outcome.refusedKey(root, key, rc, name);
    return false;
  }
  RegistryDone.done(root, key);
  return true;
}

// Successful registry changes are only noted in RegistryDone as they happen, whereas shortcut
// changes report to Outcome at once. Call this after a batch of changes to confirm the noted ones.
void TAutoStartManager::SaveChanges() { RegistryDone.confirm(); }

int TAutoStartManager::Count_Active() const {
  int n = 0;
  if (FTree)
    for (const TVirtualNode* node : FTree->AllNodes())
      if (const auto* d = node->Data<TTreeData_Autostart>(); d && d->isActive)
        ++n;
  return n;
}

// Negative, zero or positive as a comes before, with or after b, always in ascending sense;
// SortTree gets the direction separately. Columns without a case of their own sort by name,
// ignoring case.
int TAutoStartManager::CompareNodes(const TTreeData_Autostart& a, const TTreeData_Autostart& b, int column) {
  switch (column) {
  case 1: return int(a.isActive) - int(b.isActive);
  case 2: return a.CPU_Usage < b.CPU_Usage ? -1 : a.CPU_Usage > b.CPU_Usage ? 1 : 0;
  case 3: return a.AutostartType - b.AutostartType;
  default: return a.DisplayName.toUpper().compare(b.DisplayName.toUpper());
  }
}

// --- boot costs -----------------------------------------------------------------------------

QString TAutoStartManager::TraceFolder() {
  return quib_apptools2::SystemFolder + QStringLiteral("\\WDI\\LogFiles\\StartupInfo");
}

QString TAutoStartManager::Find_NewestFile(const QString& folder, const QString& mask) {
  QList<platform::FileOps::FindData> found;
  if (!platform::FileOps::find(folder + QLatin1Char('\\') + mask, &found))
    return {};
  QString best;
  win::FILETIME64 bestTime = 0;
  for (const auto& f : found) {
    if (f.attributes & win::FILE_ATTRIBUTE_DIRECTORY)
      continue;
    // The first file is taken whatever its time, even zero; after that only a strictly newer one
    // replaces it, so the earlier find wins a tie. The result is the name without its folder.
    if (best.isEmpty() || f.lastWriteTime > bestTime) {
      best = f.name;
      bestTime = f.lastWriteTime;
    }
  }
  return best;
}

// Adds CPU time and disk use from the newest start-up trace to the listed entries. The figures are
// added to what the nodes hold, so run it once after each Search. Returns the trace's path, or an
// empty text when there are no entries or no readable trace.
QString TAutoStartManager::Check_BootLogs() {
  if (!FTree || FTree->TotalCount() == 0)
    return {};
  NativeFiles native(true);
  const QString folder = TraceFolder();
  const QString newest = Find_NewestFile(folder, QStringLiteral("*.xml"));
  if (newest.isEmpty())
    return {};
  const QString path = folder + QLatin1Char('\\') + newest;
  qDebug().noquote() << QStringLiteral("Latest logfile for Bootlogs = ") + path;
  QByteArray bytes;
  const bool read =
      platform::MachineFiles::readHostFile(platform::WinPath::toHost(path), platform::MachineFiles::Cap::Text, &bytes);
  // The byte order mark goes before the length check and the conversion, so the first line starts
  // with its real text. An odd number of bytes cannot be UTF-16 and is treated like a failed read.
  if (bytes.startsWith("\xFF\xFE"))
    bytes.remove(0, 2);
  if (!read || bytes.size() % 2) {
    qDebug().noquote() << QStringLiteral("*** ERROR Loading latest XML for boot-times!");
    return {};
  }
  qDebug().noquote() << QStringLiteral("Loading latest XML for boot-times done");
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  // Trimming drops indentation and carriage returns, on which the startsWith and endsWith tests
  // depend. Capitals make the image paths match RealFile_Full.
  for (QString& l : lines)
    l = l.trimmed().toUpper();
  const qsizetype n = lines.size();

  // One pass over the trace: the process lines by image, the parent-id lines by id.
  static const QString processTag = QStringLiteral("<PROCESS NAME=\"");
  QHash<QString, QList<qsizetype>> byImage;
  // The figures are found by distance from the process line: disk at i + 3, CPU at i + 4. The
  // bound keeps i + 4 inside the list, so a record cut off at the end is ignored.
  for (qsizetype i = 0; i + 5 <= n; ++i) {
    const QString& l = lines.at(i);
    if (!l.contains(processTag))
      continue;
    const qsizetype q1 = l.indexOf(QLatin1Char('"'));
    const qsizetype q2 = l.indexOf(QLatin1Char('"'), q1 + 1);
    byImage[l.mid(q1 + 1, q2 < 0 ? -1 : q2 - q1 - 1)].append(i);
  }
  QHash<QString, QList<qsizetype>> byParent;
  static const QString parentOpen = QStringLiteral("<PARENTPID>");
  static const QString parentClose = QStringLiteral("</PARENTPID>");
  if (n > 5)
    for (qsizetype a = 5; a + 4 <= n; ++a) {
      const QString& l = lines.at(a);
      if (l.startsWith(parentOpen) && l.endsWith(parentClose))
        byParent[l.mid(parentOpen.size(), l.size() - parentOpen.size() - parentClose.size())].append(a);
    }

  for (TVirtualNode* node : FTree->AllNodes()) {
    TTreeData_Autostart* d = node->Data<TTreeData_Autostart>();
    if (!d || d->RealFile_Full.isEmpty())
      continue;
    // Only an exact match of the whole path counts, so an entry stored as a bare name gets nothing
    // from a trace line that carries a folder.
    const auto hit = byImage.constFind(d->RealFile_Full);
    if (hit == byImage.constEnd())
      continue;
    for (qsizetype i : *hit) {
      const QString& l = lines.at(i);
      qint64 pid = 0;
      const qsizetype p = l.indexOf(QLatin1String("PID=\""));
      if (p >= 0) {
        const qsizetype e = l.indexOf(QLatin1Char('"'), p + 5);
        pid = l.mid(p + 5, e < 0 ? -1 : e - p - 5).trimmed().toLongLong();
      }
      const qint64 cpu = lineNumber(lines.at(i + 4));
      if (cpu > 0)
        d->CPU_Usage += toMs(cpu);
      const qint64 disk = lineNumber(lines.at(i + 3));
      if (disk > 0)
        d->Disk_Usage += disk;
      // Without a process id there are no children to look up; the program's own figures are
      // already added.
      if (pid == 0)
        continue;
      // A child running the same image has its own place in byImage and is counted there, so
      // adding it here as well would count it twice. Only direct children are added, not theirs in
      // turn.
      const QString own = processTag + d->RealFile_Full + QLatin1Char('"');
      for (qsizetype a : byParent.value(QString::number(pid))) {
        if (lines.at(a - 5).startsWith(own))
          continue;  // another instance of the same program
        const qint64 childCpu = lineNumber(lines.at(a - 1));
        if (childCpu > 0)
          d->CPU_Usage += toMs(childCpu);
        const qint64 childDisk = lineNumber(lines.at(a - 2));
        if (childDisk > 0)
          d->Disk_Usage += childDisk;
      }
    }
  }
  return path;
}

// Sums the figures that Check_BootLogs stored in the nodes, so it belongs after that call. Both
// results are set to zero first and stay so without a tree.
void TAutoStartManager::Get_Total_BootDelay(qint64& ms, qint64& bytesIO) const {
  ms = 0;
  bytesIO = 0;
  if (!FTree)
    return;
  for (const TVirtualNode* node : FTree->AllNodes())
    if (const auto* d = node->Data<TTreeData_Autostart>()) {
      ms += d->CPU_Usage;
      bytesIO += d->Disk_Usage;
    }
}
