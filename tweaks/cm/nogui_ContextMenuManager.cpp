/*
 * Reads context-menu handlers and shell folders from the merged classes view into tree nodes and
 * writes changed ticks back to the registry. Read fills the tree through ReadHandlerKey and
 * AddEntry; each node keeps the state it was read with, and a tick that differs from it is a
 * change. The filters touch visibility alone, so a hidden node still counts as changed and is
 * still written. Apply hands each changed node to applyOne, which makes the backup entry before it
 * writes. Neither of them updates InitialState, so Read has to run again before changes are
 * counted anew.
 */
#include "tweaks/cm/nogui_ContextMenuManager.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/nogui_WineUnread.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_cmdline.h"
#include "foundation/quib_files.h"
#include "platform/OsInfo.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QDebug>

namespace PM = ProjectMessages;
using win::HKEY;

const QString TContextMenuManager::BlockedKey =
    QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked");
std::function<bool(const TTreeData_CM&)> TContextMenuManager::BackupFailsFor;

namespace {

const QString kHandlers = QStringLiteral("\\shellex\\ContextMenuHandlers");

// The two halves of HKEY_CLASSES_ROOT; the user's wins in the merged view.
struct Side {
  HKEY root;
  const char16_t* prefix;
};
// The order matters for Kind 2: applyOne stops at the first half that holds the key, which has to
// be the user's. Kind 1 goes through both.
const Side kSides[] = {{win::HKEY_CURRENT_USER, u"Software\\Classes\\"},
                       {win::HKEY_LOCAL_MACHINE, u"Software\\Classes\\"}};

// The key is closed before the caller gets the names, so nothing is enumerated while handler keys
// are being read. A key that cannot be opened gives the same empty list as one without subkeys.
QStringList subKeys(HKEY root, const QString& key) {
  QStringList list;
  HKEY k = 0;
  if (win::RegOpenKeyExW(root, key, 0, quib_REG::Reg_ReadAccess(), &k) != win::ERROR_SUCCESS)
    return list;
  QString name;
  for (win::DWORD i = 0; win::RegEnumKeyExW(k, i, &name, nullptr) == win::ERROR_SUCCESS; ++i)
    list << name;
  win::RegCloseKey(k);
  return list;
}

// A folder does not count as a hit, so a folder named like the library does not end the search in
// LibraryPath.
bool fileExists(const QString& windowsPath) {
  const win::DWORD a = win::GetFileAttributesW(windowsPath);
  return a != win::INVALID_FILE_ATTRIBUTES && !(a & win::FILE_ATTRIBUTE_DIRECTORY);
}

QString firstPart(const QString& keyPath) { return keyPath.section(QLatin1Char('\\'), 0, 0).toUpper(); }

// Only the field is converted here; the caller has to pass the search text in capitals already, as
// FilterBy does.
bool containsUpper(const QString& field, const QString& searchUpper) {
  return field.size() >= searchUpper.size() && field.toUpper().contains(searchUpper);
}

QString versionText(const QString& library, const char* key) {
  QString text;
  if (library.isEmpty() || !quib_files::File_GetVersionString(library, QLatin1String(key), text))
    return {};
  return text.contains(QLatin1String("TODO:"), Qt::CaseInsensitive) ? QString() : text;
}

// Wine reads the machine's classes alone: a key only the user's own classes hold it does not see.
bool unseenByWine(const QString& classesKey) {
  return WineUnread::InUserClasses(classesKey) &&
         !quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\") + classesKey);
}

} // namespace

TContextMenuManager::TContextMenuManager(TVirtualTreeModel* tree) : FTree(tree) {}

TTreeData_CM* TContextMenuManager::Data(TVirtualNode* node) { return node ? node->Data<TTreeData_CM>() : nullptr; }
const TTreeData_CM* TContextMenuManager::Data(const TVirtualNode* node) {
  return node ? node->Data<TTreeData_CM>() : nullptr;
}

// The pressed state is a ticked box with the mouse button still down, so it counts as ticked.
bool TContextMenuManager::IsActive(const TVirtualNode* node) {
  return node->checkState == TCheckState::csCheckedNormal || node->checkState == TCheckState::csCheckedPressed;
}

// Compares the tick with the state found by Read, so ticking and unticking again leaves no change.
// The test of d comes first because IsActive dereferences the node.
bool TContextMenuManager::IsChanged(const TVirtualNode* node) {
  const TTreeData_CM* d = Data(node);
  return d && IsActive(node) != (d->InitialState != 0);
}

QString TContextMenuManager::LibraryPath(const QString& dllFile) {
  QString path = dllFile.trimmed();
  // Quotes go before the variables are expanded and the path is judged, otherwise a quoted UNC
  // path would pass the test for leading backslashes.
  path.remove(QLatin1Char('"'));
  path = platform::OsInfo::expandEnvironmentStrings(path).trimmed();
  if (path.isEmpty())
    return {};
  // UNC paths name another machine: nothing is read from there.
  if (path.startsWith(QLatin1String("\\\\")))
    return {};
  if (path.contains(QLatin1String("~1")))
    path = quib_files::Path_ShortToLong(path);
  // Such a path is returned without looking whether the file exists; only bare names are searched
  // for.
  if (path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')))
    return path;
  // A bare name: where the loader looks (system folder, 16-bit system folder, Windows
  // folder, PATH).
  const QString windows = platform::OsInfo::windowsFolder();
  QStringList folders = {platform::OsInfo::systemFolder(), windows + QStringLiteral("\\System"), windows};
  folders += quib_cmdline::CmdLine_PathFolders();
  // The first folder holding the file wins. Trailing backslashes are cut so that joining does not
  // double them, and an entry that is empty afterwards is skipped.
  for (QString folder : folders) {
    while (folder.endsWith(QLatin1Char('\\')))
      folder.chop(1);
    if (!folder.isEmpty() && fileExists(folder + QLatin1Char('\\') + path))
      return folder + QLatin1Char('\\') + path;
  }
  return {};
}

// Adds one node, or returns null and adds nothing when the CLSID or its registered library is
// empty. The tree gets its own node only at the end, after all fields of d are settled.
TVirtualNode* TContextMenuManager::AddEntry(const QString& keyPath, const QString& keyName, bool fromShellFolder) {
  const HKEY hkcr = win::HKEY_CLASSES_ROOT;
  TTreeData_CM d;
  bool active = true;
  // The name decides where the CLSID is. A key "Foo" with the default value "?{A}" becomes KeyName
  // "Foo", CLSID "{A}", Kind 2, switched off. A key named "?{A}" becomes KeyName and CLSID "{A}",
  // Kind 1, switched off.
  if (!keyName.contains(QLatin1Char('{'))) {
    QString clsid = quib_REG::Reg_ReadString(hkcr, keyPath + QLatin1Char('\\') + keyName, QString()).trimmed();
    if (clsid.startsWith(QLatin1Char('?'))) {
      active = false;
      clsid.remove(0, 1);
    }
    d.CLSID = clsid;
    d.DisplayName = keyName;
    d.KeyName = keyName;
    d.Kind = 2;
  } else {
    QString clsid = keyName;
    if (clsid.startsWith(QLatin1Char('?'))) {
      active = false;
      clsid.remove(0, 1);
    }
    d.CLSID = clsid;
    d.KeyName = clsid;
    d.DisplayName = quib_REG::Reg_ReadString(hkcr, QStringLiteral("CLSID\\") + clsid, QString());
    // The handler key is read under keyName, with its "?" if it has one, because that is the name
    // the registry knows.
    if (d.DisplayName.isEmpty())
      d.DisplayName = quib_REG::Reg_ReadString(hkcr, keyPath + QLatin1Char('\\') + keyName, QString());
    if (d.DisplayName.isEmpty())
      d.DisplayName = clsid;
    d.Kind = 1;
  }
  // For a shell folder the list of blocked extensions alone decides and replaces the state taken
  // from the name. The value's presence is enough; its data is not read.
  if (fromShellFolder)
    active = !quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, BlockedKey, d.CLSID);
  if (d.CLSID.isEmpty())
    return nullptr;
  d.DllFile = quib_REG::Reg_ReadString(hkcr, QStringLiteral("CLSID\\") + d.CLSID + QStringLiteral("\\InProcServer32"),
                                       QString());
  if (d.DllFile.isEmpty())
    return nullptr;
  d.KeyPath = keyPath;
  // Added once the name is settled, so the search and the sorting by name see the mark too.
  if (keyPath.toUpper().contains(QLatin1String("WOW6432NODE")) || keyName.toUpper().contains(QLatin1String("WOW6432NODE")))
    d.DisplayName += QStringLiteral(" (32Bit)");
  // The cache is used only during Read; a direct call reads the version afresh. It is keyed by the
  // text as stored, so two spellings of one path are read separately.
  const auto cached = FVersions.constFind(d.DllFile);
  if (FReading && cached != FVersions.constEnd()) {
    d.Company = cached->first;
    d.Description = cached->second;
  } else {
    const QString library = LibraryPath(d.DllFile);
    d.Company = versionText(library, "CompanyName");
    d.Description = versionText(library, "FileDescription");
    if (FReading)
      FVersions.insert(d.DllFile, {d.Company, d.Description});
  }
  // Replaces what the branch for names with a brace has set: Kind 3 sends applyOne to the blocked
  // list, and the bare "CLSID" path makes TypeText say "ShellFolder" and combo index 4 show the
  // entry.
  if (fromShellFolder) {
    d.KeyPath = QStringLiteral("CLSID");
    d.KeyName = d.CLSID;
    d.Kind = 3;
  }
  // The handler key or its library's registration as the merged view reads them.
  d.userClasses = unseenByWine(fromShellFolder ? keyPath : keyPath + QLatin1Char('\\') + keyName) ||
                  unseenByWine(QStringLiteral("CLSID\\") + d.CLSID + QStringLiteral("\\InProcServer32"));
  // InitialState and the tick come from the same flag, so a new node is never counted as changed.
  d.InitialState = active ? 1 : 0;
  TVirtualNode* node = FTree->AddChild(nullptr, d, TCheckType::ctCheckBox);
  FTree->SetCheckStateDirect(node, active ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal);
  return node;
}

// Appends without clearing, so Read can call it for one key after another. Names for which
// AddEntry returns null leave no row.
void TContextMenuManager::ReadHandlerKey(const QString& keyPath) {
  for (const QString& name : subKeys(win::HKEY_CLASSES_ROOT, keyPath))
    AddEntry(keyPath, name, false);
}

// Builds every node anew from the registry, so ticks not yet applied are lost.
void TContextMenuManager::Read() {
  FTree->Clear();
  FReading = true;
  // The destructor runs on every way out, exceptions included. The next Read then starts with an
  // empty cache and sees libraries replaced in the meantime.
  struct Done {
    TContextMenuManager* cm;
    ~Done() {
      cm->FReading = false;
      cm->FVersions.clear();
    }
  } done{this};
  const bool win64 = quib_REG::Reg_IsWow64();
  // Read on its own because the pass over the classes looks only one level below its base, while
  // this key lies two levels down, under CLSID.
  const QString recycle = QStringLiteral("CLSID\\") + QLatin1String(RecycleBinClsid) + kHandlers;
  ReadHandlerKey(recycle);
  if (win64)
    ReadHandlerKey(QStringLiteral("WOW6432Node\\") + recycle);
  // An empty base walks HKEY_CLASSES_ROOT itself: "Folder" gives
  // "Folder\shellex\ContextMenuHandlers". With the base "WOW6432Node" the same class gives
  // "WOW6432Node\Folder\shellex\ContextMenuHandlers". Names starting with a dot, the file
  // extensions, are passed over.
  const auto classes = [this](const QString& base) {
    const QString prefix = base.isEmpty() ? QString() : base + QLatin1Char('\\');
    for (const QString& cls : subKeys(win::HKEY_CLASSES_ROOT, base)) {
      if (cls.startsWith(QLatin1Char('.')))
        continue;
      const QString key = prefix + cls + kHandlers;
      if (quib_REG::Reg_KeyExists(win::HKEY_CLASSES_ROOT, key))
        ReadHandlerKey(key);
    }
  };
  classes(QString());
  if (win64)
    classes(QStringLiteral("WOW6432Node"));
  for (const QString& key : subKeys(win::HKEY_CLASSES_ROOT, QStringLiteral("CLSID"))) {
    // Only names that start with a brace go on, so AddEntry takes the name itself as the CLSID.
    if (!key.startsWith(QLatin1Char('{')))
      continue;
    const QString shellFolder = QStringLiteral("CLSID\\") + key + QStringLiteral("\\ShellFolder");
    if (quib_REG::Reg_KeyExists(win::HKEY_CLASSES_ROOT, shellFolder))
      AddEntry(shellFolder, key, true);
  }
}

// Sets the visibility of every node, which also undoes an earlier filter; FilterBy builds on that.
// An entry without a maker counts as other.
void TContextMenuManager::Filter(bool showSystementries, bool showOther) {
  for (const auto& n : FTree->RootNode()->children) {
    bool visible = true;
    if (!(showSystementries && showOther)) {
      const bool microsoft = Data(n.get())->Company.toUpper().contains(QLatin1String("MICROSOFT"));
      visible = microsoft ? showSystementries : showOther;
    }
    FTree->SetVisible(n.get(), visible);
  }
}

// Drive and folder entries are told by the first part of the path, so a path under WOW6432Node
// matches neither. Indexes 5 and 6 look for their text anywhere in the path and therefore take the
// 32-bit entries too. The recycle bin's handlers start with "CLSID" and show under 4 as well as 6.
bool TContextMenuManager::KindFilterShows(const TTreeData_CM& d, int comboIndex) {
  const QString upper = d.KeyPath.toUpper();
  switch (comboIndex) {
  case 3: return firstPart(d.KeyPath) == QLatin1String("DRIVE");
  case 4: {
    const QString first = firstPart(d.KeyPath);
    return first == QLatin1String("CLSID") || first == QLatin1String("FOLDER") || first == QLatin1String("DIRECTORY");
  }
  case 5: return upper.contains(QLatin1String("*\\SHELLEX\\CONTEXTMENUHANDLERS"));
  case 6: return upper.contains(QLatin1String(RecycleBinClsid) + QLatin1String("\\SHELLEX\\CONTEXTMENUHANDLERS"));
  default: return true;
  }
}

// Looks at four of the five columns; the type text is not searched.
bool TContextMenuManager::SearchShows(const TTreeData_CM& d, const QString& searchUpper) {
  if (searchUpper.isEmpty())
    return true;
  return containsUpper(d.DisplayName, searchUpper) || containsUpper(d.DllFile, searchUpper) ||
         containsUpper(d.Company, searchUpper) || containsUpper(d.Description, searchUpper);
}

// Filter runs first and resets every node, so the result does not depend on the filter set before.
// From index 3 on it shows everything and KindFilterShows then decides. The search can only
// narrow: index 3 with "zip" leaves the Drive entries that have "ZIP" in one of the searched
// fields.
void TContextMenuManager::FilterBy(int comboIndex, const QString& searchText) {
  switch (comboIndex) {
  case 1: Filter(true, false); break;
  case 2: Filter(false, true); break;
  default: Filter(true, true); break;
  }
  const QString search = searchText.toUpper();
  for (const auto& n : FTree->RootNode()->children) {
    const TTreeData_CM& d = *Data(n.get());
    bool visible = n->visible;
    if (comboIndex >= 3)
      visible = KindFilterShows(d, comboIndex);
    if (visible && !search.isEmpty())
      visible = SearchShows(d, search);
    if (visible != n->visible)
      FTree->SetVisible(n.get(), visible);
  }
}

int TContextMenuManager::Count_Current_Changes() const {
  int count = 0;
  for (const auto& n : FTree->RootNode()->children)
    if (IsChanged(n.get()))
      ++count;
  return count;
}

int TContextMenuManager::TotalCount() const {
  int count = 0;
  for (const auto& n : FTree->RootNode()->children)
    if (!Data(n.get())->userClasses)
      ++count;
  return count;
}

int TContextMenuManager::VisibleCount() const {
  int count = 0;
  for (const auto& n : FTree->RootNode()->children)
    if (n->visible && !Data(n.get())->userClasses)
      ++count;
  return count;
}

// The handler paths are tested before the first part is used: the recycle bin's path begins with
// "CLSID" and would otherwise be called "ShellFolder". Other handlers show their class,
// "Directory\shellex\ContextMenuHandlers" giving "Directory".
QString TContextMenuManager::TypeText(const TTreeData_CM& d) {
  const QString upper = d.KeyPath.toUpper();
  if (upper.contains(QLatin1String("*\\SHELLEX\\CONTEXTMENUHANDLERS")))
    return PM::MESSAGE_CM_HEADER0_QX7;
  if (upper.contains(QLatin1String("ALLFILESYSTEMOBJECTS\\SHELLEX\\CONTEXTMENUHANDLERS")))
    return PM::MESSAGE_CM_HEADER1_QX7;
  if (upper.contains(QLatin1String(RecycleBinClsid) + QLatin1String("\\SHELLEX\\CONTEXTMENUHANDLERS")))
    return PM::MESSAGE_CM_HEADER4_QX7;
  const QString first = d.KeyPath.section(QLatin1Char('\\'), 0, 0);
  return first == QLatin1String("CLSID") ? QStringLiteral("ShellFolder") : first;
}

QString TContextMenuManager::CellText(const TTreeData_CM& d, int column) {
  switch (column) {
  case 0: return d.DisplayName;
  case 1: return d.Company;
  case 2: return TypeText(d);
  case 3: return d.Description;
  case 4: return d.DllFile;
  default: return {};
  }
}

// The type column sorts by the key path, not by the text shown, which keeps entries of one
// registry key together. For a column CellText does not know, both texts are empty and the nodes
// compare as equal.
int TContextMenuManager::DefaultEvent_CompareNodes(const TTreeData_CM& a, const TTreeData_CM& b, int column) {
  if (column == 2)
    return a.KeyPath.compare(b.KeyPath, Qt::CaseInsensitive);
  return CellText(a, column).compare(CellText(b, column), Qt::CaseInsensitive);
}

// Works in capitals so that "RUNDLL" and ".EXE" are found in whatever case they are stored. A text
// of three characters or fewer gives no path.
QString TContextMenuManager::PropertiesPath(const QString& dllFile) {
  QString path = dllFile.toUpper();
  if (path.size() <= 3)
    return {};
  path = path.trimmed();
  path.remove(QLatin1Char('"'));
  path = platform::OsInfo::expandEnvironmentStrings(path);
  if (path.contains(QLatin1String("~1")))
    path = quib_files::Path_ShortToLong(path);
  const QString windows = platform::OsInfo::windowsFolder();
  const QString system = platform::OsInfo::systemFolder();
  // A plain name is tried in the Windows folder, then in the system folder. A text found in
  // neither, such as a full path, goes back as it stands.
  if (!path.startsWith(QLatin1String("RUNDLL"))) {
    if (fileExists(windows + QLatin1Char('\\') + path))
      path = windows + QLatin1Char('\\') + path;
    else if (fileExists(system + QLatin1Char('\\') + path))
      path = system + QLatin1Char('\\') + path;
    return path;
  }
  // "rundll32.exe name,entry": the library after ".EXE" and one separator.
  const int exe = path.indexOf(QLatin1String(".EXE"));
  // Skips the four characters of ".EXE" and the separator. In "RUNDLL32.EXE SHELL32.DLL,CONTROL"
  // the ".EXE" is at 8, so the name starts at 13; cutting at the comma leaves "SHELL32.DLL".
  QString name = exe < 0 ? QString() : path.mid(exe + 5);
  const int comma = name.indexOf(QLatin1Char(','));
  if (comma >= 0)
    name = name.left(comma);
  name = name.trimmed();
  if (name.isEmpty())
    return {};
  QString result = name;
  // The loop does not stop at a hit, so the last existing candidate counts: the system folder
  // outranks the Windows folder, and a name with ".DLL" added outranks the name as given. Without
  // a hit the bare name is returned.
  for (const QString& candidate : QStringList{windows + QLatin1Char('\\') + name, system + QLatin1Char('\\') + name,
                                   windows + QLatin1Char('\\') + name + QStringLiteral(".DLL"),
                                   system + QLatin1Char('\\') + name + QStringLiteral(".DLL")})
    if (fileExists(candidate))
      result = candidate;
  return result;
}

// True only when the change was written. notSaved is only ever set, never cleared, so the caller
// passes it in as false; a false result without it means that nothing had to be written or that
// the write failed.
bool TContextMenuManager::applyOne(const TTreeData_CM& d, bool switchOn, const QString& backupFile,
                                   bool& notSaved) {
  namespace BR = Backup_Registry;
  // BackupFailsFor is empty unless it has been set, and calling an empty std::function throws,
  // hence the test before the call.
  const bool backupFails = BackupFailsFor && BackupFailsFor(d);
  switch (d.Kind) {
  case 3: {
    const HKEY hklm = win::HKEY_LOCAL_MACHINE;
    if (backupFails || !BR::Backup_RegistryValue(hklm, BlockedKey, d.CLSID, false, backupFile)) {
      notSaved = true;
      return false;
    }
    // Switching on removes the value and switching off writes an empty one under the CLSID, the
    // counterpart of AddEntry, which asks only whether the value exists.
    if (switchOn) {
      qDebug().noquote() << "ADD_VALUE_TO_BACKUP ok";
      return quib_REG::Reg_DeleteValue(hklm, BlockedKey, d.CLSID);
    }
    return quib_REG::Reg_WriteString(hklm, BlockedKey, d.CLSID, QString());
  }
  case 1: {
    // Switching "{A}" off renames it to "?{A}"; switching it on renames "?{A}" back to "{A}".
    const QString from = switchOn ? QString(QLatin1Char('?') + d.CLSID) : d.CLSID;
    const QString to = switchOn ? d.CLSID : QString(QLatin1Char('?') + d.CLSID);
    // Each half of the merged classes view that holds the key is renamed on its own.
    bool renamed = false;
    for (const Side& s : kSides) {
      const QString parent = QString::fromUtf16(s.prefix) + d.KeyPath;
      // A half is left alone when it already has the target name, which a rename would collide
      // with, or lacks the source name.
      if (quib_REG::Reg_KeyExists(s.root, parent + QLatin1Char('\\') + to) ||
          !quib_REG::Reg_KeyExists(s.root, parent + QLatin1Char('\\') + from))
        continue;
      // Both names go into the backup before the rename. A failure skips this half only and the
      // other is still tried, so one entry can be renamed in one half and reported as not saved in
      // the other.
      if (backupFails || !BR::Backup_RegistryKey(s.root, parent + QLatin1Char('\\') + from, backupFile) ||
          !BR::Backup_RegistryKey(s.root, parent + QLatin1Char('\\') + to, backupFile)) {
        notSaved = true;
        continue;
      }
      renamed |= quib_REG::Reg_RenameKey(s.root, parent, from, to);
    }
    // One renamed half is not enough: the new name must also show up in the merged view.
    return renamed && quib_REG::Reg_KeyExists(win::HKEY_CLASSES_ROOT, d.KeyPath + QLatin1Char('\\') + to);
  }
  case 2: {
    // The half the merged view reads the value from.
    for (const Side& s : kSides) {
      const QString key = QString::fromUtf16(s.prefix) + d.KeyPath + QLatin1Char('\\') + d.KeyName;
      if (!quib_REG::Reg_KeyExists(s.root, key))
        continue;
      const QString value = quib_REG::Reg_ReadString(s.root, key, QString());
      const bool marked = value.startsWith(QLatin1Char('?'));
      // The value is read again because it may have changed since Read. Switching on needs the "?"
      // and switching off needs it absent; otherwise the entry is already as wanted, and a write
      // would cut off a real character or add a second "?".
      if (marked != switchOn)
        return false;
      if (backupFails || !BR::Backup_RegistryValue(s.root, key, QString(), false, backupFile)) {
        notSaved = true;
        return false;
      }
      return quib_REG::Reg_WriteString(s.root, key, QString(), switchOn ? value.mid(1) : QString(QLatin1Char('?') + value));
    }
    return false;
  }
  default:
    return false;
  }
}

TContextMenuManager::ApplyResult TContextMenuManager::Apply(const QString& backupFolder) {
  ApplyResult result;
  result.backupFile = Backup_Registry::Backup_NewFileName(backupFolder, QStringLiteral("CM"));
  // Without a backup file nothing is written; the caller tells this from backupMade, which is
  // still false.
  if (result.backupFile.isEmpty())
    return result;
  result.backupMade = true;
  QStringList changed;
  for (const auto& n : FTree->RootNode()->children) {
    if (!IsChanged(n.get()))
      continue;
    bool notSaved = false;
    // An entry that fails for another reason than its backup is in neither count, so done and
    // notSaved together can be less than Count_Current_Changes.
    if (applyOne(*Data(n.get()), IsActive(n.get()), result.backupFile, notSaved)) {
      ++result.done;
      changed << Data(n.get())->DisplayName;
    }
    if (notSaved)
      ++result.notSaved;
  }
  try {
    // The backup list names the entries that changed, not their number.
    Backup_Registry::Backup_WriteInfo(result.backupFile, QStringLiteral("CM"), QStringLiteral("CM_CHANGED"),
                                      changed.join(QStringLiteral(", ")), true);
  } catch (const Backup_Registry::BackupError&) {
    // The registry file holds the entries; the backup list only lacks the description.
  }
  // Runs even when the description could not be written, since that exception has been caught
  // above.
  Backup_Registry::Backup_UpdateInfo(result.backupFile);
  return result;
}
