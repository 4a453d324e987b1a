/*
 * Finds the files and registry values that the sections of an ini file describe, lists them as
 * checked rows in a tree, and later deletes the rows that are still checked. Search reads the
 * sections, works out the user profiles and hands each Dir and RegKey entry to a folder or key
 * walk, which adds one record per find. Delete works from those records alone: it saves the
 * registry data first, deletes row by row, tidies emptied folders and keys, and then confirms the
 * registry saves. MoveDeletedNodes belongs after Delete, because Delete only flags its rows. The
 * walks share sets of names already listed, and the loops poll one common stop state.
 */
#include "cleaners/privacy/nogui_PTC.h"

#include "cleaners/drive/nogui_DC.h"
#include "cleaners/drive/nogui_DC_Ini.h"
#include "foundation/Backup_Registry.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "foundation/quib_strings.h"
#include "cleaners/CleanerOutcome.h"
#include "foundation/ShownText.h"
#include "platform/FolderWalk.h"
#include "platform/ListingRun.h"
#include "platform/MachineBounds.h"
#include "platform/NotPicked.h"
#include "platform/WinReg.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"

#include <QCoreApplication>
#include <vector>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <cmath>

using namespace Qt::StringLiterals;
using platform::FolderWalk::Entry;
using platform::FolderWalk::Folder;

namespace {

// Turns an empty path into a lone backslash, the root of the current drive, so callers rule out an
// empty path before they call it.
QString withSlash(const QString& p) { return p.endsWith(u'\\') ? p : p + u'\\'; }

// PTC.ini's folders are the machine's data: walked and cleaned only on its own drives, whatever
// the user picked elsewhere this session. One left out is a refusal of Record, with the layer's
// reason, so the page and the run's output say why.
bool ownDriveOrRefused(const QString& folder, StepOutcome& record) {
  if (platform::MachineBounds::ownDrive(folder))
    return true;
  platform::MachineBounds::tellNotPicked(folder);
  record.refused(platform::ERROR_NOT_PICKED, folder);
  return false;
}

// The result can be null, so callers test it before use; only rows that Delete has already
// filtered are used without a test.
TTreeData_PrivacyCleaner* rowOf(TVirtualNode* n) { return n ? n->Data<TTreeData_PrivacyCleaner>() : nullptr; }
const TTreeData_PrivacyCleaner* rowOf(const TVirtualNode* n) {
  return n ? n->Data<TTreeData_PrivacyCleaner>() : nullptr;
}

// Only the plain checked state counts.
bool isCheckedPTC(const TVirtualNode* n) { return n->checkState == TCheckState::csCheckedNormal; }

// Only the exact text 1 switches a flag on; "true" or "01" leaves it off.
bool flagSet(const nogui_DC_Ini::IniText& ini, const QString& id, const QString& key) {
  return ini.value(id, key) == u"1"_s;
}

// Bounds the recursion of the folder and key walks, in the search as well as in the tidying after
// a deletion, so that a very deep tree cannot exhaust the stack.
constexpr int kMaxDepth = 256;

// Registry key names ignore case, hence the upper-casing. The root is part of the identity, so the
// same path under two roots counts as two keys.
QString keyIdentity(win::HKEY root, const QString& key) {
  return QString::number(quintptr(root)) + u'|' + key.toUpper();
}

// Store-app sub-folders: mask, recursion, and whether their emptied sub-folders go afterwards.
struct AppFolder {
  // Ends in a backslash, because Search_Special_App appends it to the base folder and uses the
  // result as a folder path.
  const char16_t* sub;
  const char16_t* mask;
  bool recurse;
  bool removeEmpty;
};
// Rows may overlap: a .log file in LocalState\PhotosAppTile matches both the recursive *.log row
// and the later * row. walkFolder lists it once, for the row that comes first, and the record
// takes that row's removeEmpty setting.
const AppFolder kAppFolders[] = {
    {u"AC\\AppCache\\", u"*", true, true},
    {u"AC\\INetCookies\\", u"*", true, true},
    {u"AC\\INetHistory\\", u"*", true, true},
    {u"AC\\Microsoft\\Internet Explorer\\DOMStore\\", u"*", true, true},
    {u"AC\\Microsoft\\CryptnetUrlCache\\", u"*", true, false},
    {u"AC\\Temp\\", u"*", true, true},
    {u"AC\\BackgroundTransferAPI\\", u"*", true, false},
    {u"TempState\\", u"*", false, true},
    {u"LocalState\\", u"*.log", true, false},
    {u"LocalState\\", u"*.etl", true, false},
    {u"LocalState\\", u"*.xml", false, false},
    {u"LocalState\\", u"MediaDB*", false, false},
    {u"LocalState\\PhotosAppTile\\", u"*", true, false},
    {u"LocalState\\TargetedContentCache\\", u"*", true, false},
    {u"LocalState\\OneSettingsResponseCache\\", u"*", false, false},
    {u"LocalCache\\", u"*", true, true},
};

} // namespace

TPrivacyCleaner::TPrivacyCleaner() = default;
TPrivacyCleaner::~TPrivacyCleaner() = default;

// Lets the host handle its messages during long loops, at most about every 30 ms. The clock is
// kept per thread and shared by all instances on that thread; the start value of -1000 lets the
// very first call through.
void TPrivacyCleaner::pump() {
  if (!ProcessMessages)
    return;
  static thread_local QElapsedTimer clock;
  static thread_local qint64 last = -1000;
  if (!clock.isValid())
    clock.start();
  const qint64 now = clock.elapsed();
  if (now - last >= 30 || now < last) {
    last = now;
    ProcessMessages();
  }
}

void TPrivacyCleaner::debug(const QString& line) const {
  if (Debug)
    Debug(line);
}

// Polled by the loops. A stop raises no error: each loop just ends, and what was listed or deleted
// up to then stays as it is.
bool TPrivacyCleaner::stopped() const { return global::AbortRequested.load() || global::AppClosing.load(); }

// ---- definitions and exceptions -----------------------------------------------------------------

QString TPrivacyCleaner::IniFile() const {
  return IniFileOverride.isEmpty() ? quib_apptools2::AppFolder + u"\\data\\PTC.ini"_s : IniFileOverride;
}

// True means that the section exists. StripeIndex is still -1 when the section lacks that entry,
// so -1 alone does not tell the two cases apart.
bool TPrivacyCleaner::Read_From_Ini(const QString& ID, int& StripeIndex) const {
  StripeIndex = -1;
  nogui_DC_Ini::IniText ini;
  if (!ini.load(IniFile()) || !ini.section(ID))
    return false;
  StripeIndex = ini.integer(ID, u"StripeIndex"_s, -1);
  return true;
}

// False covers both an ini that cannot be loaded and one without a named section; Sections is
// empty in both cases.
bool TPrivacyCleaner::Load_Available_ID_from_ini(QStringList& Sections) const {
  Sections.clear();
  nogui_DC_Ini::IniText ini;
  if (!ini.load(IniFile()))
    return false;
  for (const QString& s : ini.sections())
    if (!s.isEmpty())
      Sections << s;
  return !Sections.isEmpty();
}

// Each excluded ID is one value under this key. It lies in HKEY_LOCAL_MACHINE, so an exclusion
// holds for the whole machine and not for one user.
QString TPrivacyCleaner::ExceptionsKey() { return global::ProductKey + u"\\Options\\PTC\\Exceptions"_s; }

// Only the number 1 excludes an ID; a value that exists with other data does not.
bool TPrivacyCleaner::Ausnahmen_is_Set(const QString& ID) {
  if (!quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, ExceptionsKey(), ID))
    return false;
  return quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, ExceptionsKey(), ID) == 1;
}

bool TPrivacyCleaner::Ausnahmen_Set(const QString& ID) {
  return quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, ExceptionsKey(), ID, 1);
}

int TPrivacyCleaner::Ausnahmen_Count() {
  if (!quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, ExceptionsKey()))
    return 0;
  return int(quib_REG::Reg_CountValues(win::HKEY_LOCAL_MACHINE, ExceptionsKey()));
}

bool TPrivacyCleaner::Ausnahmen_DeleteAll() { return quib_REG::Reg_DeleteKey(win::HKEY_LOCAL_MACHINE, ExceptionsKey()); }

// ---- search -------------------------------------------------------------------------------------

QString TPrivacyCleaner::Expand_PathMacros(const QString& Text) {
  // The macros and their rules are the drive cleaner's.
  static const TDriveCleaner macros;
  return macros.Expand_PathMacros(Text);
}

// Derives the profiles from the local app data folder by cutting three parts off its end.
// C:\Users\Anna\AppData\Local loses Local, AppData and Anna, so FCurrentUser becomes Anna and
// FUsersDir becomes C:\USERS\. With fewer than three separators FUsersDir stays empty, which keeps
// searchSection from trying other profiles.
void TPrivacyCleaner::determineProfiles() {
  FUsersDir.clear();
  FCurrentUser.clear();
  FUserFolders.clear();
  QString p = nogui_DC::Get_LocalAppDataFolder();
  while (p.endsWith(u'\\'))
    p.chop(1);
  QString cut;
  for (int i = 0; i < 3; ++i) {
    const int slash = int(p.lastIndexOf(u'\\'));
    if (slash < 0) {
      p.clear();
      break;
    }
    cut = p.mid(slash + 1);
    p.truncate(slash);
  }
  if (!cut.isEmpty())
    FCurrentUser = cut;
  debug(u"Dir="_s + p);
  debug(u"CurrentUser="_s + FCurrentUser);
  if (p.isEmpty())
    return;
  QStringList names;
  quib_files::Folder_ListSubfolderNames(withSlash(p), names);
  // Kept in upper case because searchSection compares it with the upper-cased folder.
  FUsersDir = withSlash(p).toUpper();
  for (const QString& n : names) {
    // The current user is left out because that profile is searched through the expanded path
    // itself; listing it here would walk it twice.
    if (n.startsWith(u'.') || n.compare(FCurrentUser, Qt::CaseInsensitive) == 0 ||
        n.compare(u"Default User"_s, Qt::CaseInsensitive) == 0)
      continue;
    FUserFolders << n;
    debug(n);
  }
}

// The finds are in Tree and the files and folders passed over are in SearchOutcome; the return
// value is 0 in every case. Everything from an earlier search is dropped first, since a leftover
// name in m_filesUpper or m_regTexts would hide the same item this time.
int TPrivacyCleaner::Search(TVirtualTreeModel* Tree) {
  if (Tree)
    Tree->Clear();
  m_filesUpper.clear();
  m_regTexts.clear();
  SearchOutcome.clear();
  m_leftOut.clear();
  determineProfiles();
  // One fixed time for the whole search, so the age test in walkFolder measures every file against
  // the same moment.
  m_searchNow = Now();
  Status_Search = true;
  Status_Delete = false;
  Stat_Scanned_Folders = 0;
  Stat_Scanned_Files = 0;
  nogui_DC_Ini::IniText ini;
  QStringList sections;
  if (ini.load(IniFile())) {
    for (const QString& s : ini.sections())
      if (!s.isEmpty())
        sections << s;
  }
  // One more than the number of steps reported below: with 20 sections the maximum is 21 and the
  // loop reports 20.
  if (OnProgressMax)
    OnProgressMax(int(sections.size()) + 1);
  // There is no stop test here. After a stop Search_Folder and walkKey return at once, so the
  // remaining sections run through quickly and still report their steps.
  for (const QString& id : sections) {
    pump();
    // An excluded section is skipped but still counts as a progress step, since the maximum was
    // set from all sections.
    if (!Ausnahmen_is_Set(id) && !(id.compare(u"JUMPLISTS"_s, Qt::CaseInsensitive) == 0 && !FLAG_SEARCH_JUMPLISTS))
      searchSection(Tree, ini, id);
    if (OnProgressStep)
      OnProgressStep();
  }
  Status_Search = false;
  Status_Delete = false;
  return 0;
}

// Entries are numbered from 1 without gaps: with Dir1, Dir2 and Dir4 the loop ends at the missing
// Dir3 and never reads Dir4. An entry that is present but empty is only skipped and does not end
// the loop.
void TPrivacyCleaner::searchSection(TVirtualTreeModel* Tree, const nogui_DC_Ini::IniText& ini, const QString& ID) {
  if (!ini.section(ID))
    return;
  auto num = [](const char16_t* key, int n) -> QString { return QStringView(key).toString() + QString::number(n); };
  for (int n = 1; ini.has(ID, num(u"SpecialTyp", n)); ++n)
    if (ini.value(ID, num(u"SpecialTyp", n)).toUpper() == u"APP"_s)
      Search_Special_App(Tree, ID, ini.value(ID, num(u"SpecialDir", n)));
  for (int n = 1; ini.has(ID, num(u"Dir", n)); ++n) {
    const QString dir = ini.value(ID, num(u"Dir", n));
    if (dir.isEmpty())
      continue;
    const QString mask = ini.value(ID, num(u"Filter", n));
    const bool recurse = flagSet(ini, ID, num(u"Recurse", n));
    const bool removeEmpty = flagSet(ini, ID, num(u"DirRemoveEmptySubDirs", n));
    const QString expanded = Expand_PathMacros(dir);
    if (expanded.isEmpty())
      continue;  // a macro without a value: never the bare rest of the path
    const QString D = withSlash(expanded);
    // An empty last argument means that emptied sub-folders stay. Otherwise the folder goes into
    // each record, where PerformActions_AfterDelete finds it.
    Search_Folder(Tree, ID, D, mask, recurse, removeEmpty ? D : QString());
    const QString upper = D.toUpper();
    // Repeats the entry for the other profiles, but only when the folder lies below the users
    // folder; the size test rules out the users folder itself.
    if (FLAG_SEARCHOTHERUSERFOLDERS && !FUsersDir.isEmpty() && upper.size() > FUsersDir.size() &&
        upper.startsWith(FUsersDir) && !FUserFolders.isEmpty() && !FCurrentUser.isEmpty()) {
      const QString mine = u"\\"_s + FCurrentUser + u"\\"_s;
      const int at = int(D.indexOf(mine));
      if (at < 0)
        continue;
      for (const QString& other : FUserFolders) {
        QString copy = D;
        copy.replace(at, mine.size(), u"\\"_s + other + u"\\"_s);
        // Search_Folder counts a folder before it opens it, so a profile without this folder would
        // otherwise raise the number of scanned folders.
        if (win::DirectoryExists(copy))
          Search_Folder(Tree, ID, copy, mask, recurse, removeEmpty ? copy : QString());
      }
    }
  }
  for (int n = 1; ini.has(ID, num(u"RegRoot", n)); ++n) {
    const win::HKEY root = quib_REG::Reg_RootKeyFromName(ini.value(ID, num(u"RegRoot", n)));
    const QString key = ini.value(ID, num(u"RegKey", n));
    const QString filter = ini.value(ID, num(u"RegFilter", n));
    const bool recurse = flagSet(ini, ID, num(u"RegRecurse", n));
    // R and B are either the start key or empty, and empty switches the step off. With B set, the
    // whole start key is saved once before the deletion in place of each single value.
    const QString R = flagSet(ini, ID, num(u"RegRemoveEmptySubKeys", n)) ? key : QString();
    const QString B = flagSet(ini, ID, num(u"RegBackupStartKeyOnly", n)) ? key : QString();
    if (ini.value(ID, num(u"RegKegtyp", n)).toUpper() == u"VALUES"_s)
      Search_RegValues(Tree, ID, root, key, filter, recurse, R, B);
  }
}

int TPrivacyCleaner::Search_Special_App(TVirtualTreeModel* Tree, const QString& ID, const QString& BaseDir) {
  const QString expanded = Expand_PathMacros(BaseDir);
  debug(u"Special_App="_s + expanded);
  // Without this test an empty base would become a lone backslash, and the sub-folders of the
  // table would be looked for at the root of the current drive.
  if (expanded.isEmpty() || BaseDir.isEmpty())
    return 0;
  const QString A = withSlash(expanded);
  for (const AppFolder& f : kAppFolders) {
    const QString sub = A + QStringView(f.sub).toString();
    Search_Folder(Tree, ID, sub, QStringView(f.mask).toString(), f.recurse, f.removeEmpty ? sub : QString());
  }
  return 0;
}

void TPrivacyCleaner::Search_Folder(TVirtualTreeModel* Tree, const QString& ID, const QString& Dir, const QString& Mask,
                                    bool Recurse, const QString& RemoveEmptyDir) {
  pump();
  if (!Tree || Dir.size() <= 4 || stopped())
    return;
  ++Stat_Scanned_Folders;
  // A mask with a folder part ("sub\*.x") lists that sub-folder.
  QString folder = withSlash(Dir);
  QString mask = Mask;
  const int slash = int(mask.lastIndexOf(u'\\'));
  if (slash >= 0) {
    folder += mask.left(slash + 1);
    mask = mask.mid(slash + 1);
  }
  // A mask that ends in a backslash leaves no file part and finds nothing.
  if (mask.isEmpty() || m_leftOut.contains(folder.toUpper()))
    return;
  if (!ownDriveOrRefused(folder, SearchOutcome)) {
    m_leftOut.insert(folder.toUpper());  // said once, however many masks name it
    return;
  }
  auto f = Folder::open(folder);
  // A folder that does not open, for instance because the program it belongs to was never
  // installed, is no error and leaves no note.
  if (!f)
    return;
  walkFolder(Tree, ID, *f, folder, mask, Recurse, folder, RemoveEmptyDir, 0);
}

// Handles the files of one folder first and then its sub-folders, both from the same listing.
// folder ends in a backslash at every level; root and removeEmptyDir are passed down unchanged, so
// each record names the start of its walk however deep the file lies.
void TPrivacyCleaner::walkFolder(TVirtualTreeModel* Tree, const QString& ID, Folder& f, const QString& folder,
                                 const QString& mask, bool recurse, const QString& root,
                                 const QString& removeEmptyDir, int depth) {
  QList<Entry> entries;
  if (!f.list(&entries))
    return;
  // Files of these two IDs skip the in-use test below and are listed even while another process
  // holds them.
  const bool recentId = ID.compare(u"RECENT"_s, Qt::CaseInsensitive) == 0 ||
                        ID.compare(u"RECENT DOCUMENTS"_s, Qt::CaseInsensitive) == 0;
  for (const Entry& e : entries) {
    if (stopped())
      return;
    if ((e.attributes & win::FILE_ATTRIBUTE_DIRECTORY) || e.isLink() || e.name.isEmpty())
      continue;  // a link is not the file it names
    if (!platform::FileOps::matchesMask(e.name, mask))
      continue;
    pump();
    ++Stat_Scanned_Files;
    const QString path = folder + e.name;
    // Never listed, so it survives the deletion. A folder that holds one is therefore not empty
    // and stays when the emptied sub-folders are removed.
    if (e.name.compare(u"DESKTOP.INI"_s, Qt::CaseInsensitive) == 0)
      continue;
    if (!recentId && platform::FileOps::inUseByOtherProcessHost(f.hostPath() + u'/' + e.name)) {
      // Left out as Windows would refuse it, and said.
      SearchOutcome.kept(StepOutcome::Said::InUse, path, e.size);
      continue;
    }
    if ((e.attributes & win::FILE_ATTRIBUTE_READONLY) && !FLAG_FINDWRITEPROTECTED)
      continue;
    const QString upper = path.toUpper();
    // Overlapping entries and masks can reach the same file again; the first record wins, with its
    // ID and its RemoveEmptyDir.
    if (m_filesUpper.contains(upper))
      continue;
    // In these two packages a recently written file is left alone. A file without a write time
    // cannot be judged and is listed.
    if (upper.contains(u"PACKAGES\\MICROSOFT.WINDOWSCOMMUNICATIONSAPPS_8WEKYB3D8BBWE\\"_s) ||
        upper.contains(u"PACKAGES\\MICROSOFT.WINDOWS.CONTENTDELIVERYMANAGER_CW5N1H2TXYEWY\\"_s)) {
      if (e.lastWrite != 0) {
        const QDateTime now = m_searchNow.isValid() ? m_searchNow : Now();
        const qint64 ms = now.toMSecsSinceEpoch() - platform::FileOps::unixMsFromFileTime(e.lastWrite);
        // The limit is 300000 ms, inclusive. A file written 250000 ms before the search began is
        // skipped and logged with 4 minutes. One written after that moment has a negative age and
        // is skipped as well.
        if (ms <= 5 * 60000) {
          debug(u"--- file too young ; filename="_s + path + u" minutes="_s + QString::number(ms / 60000));
          continue;
        }
      }
    }
    // Another cleaner of the same run listed it first: one file, one count.
    if (!platform::FolderWalk::claimForListing(e.device, e.inode))
      continue;
    TTreeData_PrivacyCleaner r;
    r.ID = ID;
    r.Kind = 2;
    // Filled for files only. Delete and backupBeforeDelete tell a file from a registry value by
    // whether this is empty, not by Kind.
    r.FileName = path;
    r.DisplayText = path;
    r.Size = e.size;
    r.RemoveEmptyDir = removeEmptyDir;
    r.SearchRoot = root;
    // Device and inode as seen at the listing go back to removeListedFile in deleteFileRow, so the
    // deletion has more to go by than the path.
    r.Device = e.device;
    r.Inode = e.inode;
    TVirtualNode* n = Tree->AddChild(nullptr, std::move(r), TCheckType::ctCheckBox);
    n->checkState = TCheckState::csCheckedNormal;
    m_filesUpper.insert(upper);
  }
  if (!recurse || stopped() || depth >= kMaxDepth)
    return;
  for (const Entry& e : entries) {
    if (stopped())
      return;
    // Folders whose names start with a dot are not entered, and removeEmptyBelow applies the same
    // test, so they are not removed either.
    if (!e.isFolder() || e.name.startsWith(u'.'))
      continue;
    auto child = f.openChild(e.name);
    if (!child)
      continue;
    ++Stat_Scanned_Folders;
    walkFolder(Tree, ID, *child, folder + e.name + u'\\', mask, recurse, root, removeEmptyDir, depth + 1);
  }
}

void TPrivacyCleaner::Search_RegValues(TVirtualTreeModel* Tree, const QString& ID, win::HKEY Root, const QString& Key,
                                       const QString& Filter, bool Recurse, const QString& RemoveEmptyKey,
                                       const QString& BackupStartKey) {
  // An empty key would be the whole root: never walked.
  if (Key.trimmed().isEmpty() || !Root)
    return;
  walkKey(Tree, ID, Root, Key, Filter, Recurse, RemoveEmptyKey, BackupStartKey, 0);
}

// Lists the matching values of one key and then goes through its sub-keys. RemoveEmptyKey and
// BackupStartKey are passed down unchanged, so all rows below one start key share them and the
// steps around the deletion can handle each start key once.
void TPrivacyCleaner::walkKey(TVirtualTreeModel* Tree, const QString& ID, win::HKEY Root, const QString& Key,
                              const QString& Filter, bool Recurse, const QString& RemoveEmptyKey,
                              const QString& BackupStartKey, int depth) {
  pump();
  if (!Tree || stopped())
    return;
  win::DWORD values = 0, subKeys = 0;
  if (!quib_REG::Reg_CountValuesAndKeys(Root, Key, values, subKeys))
    return;
  if (values > 0) {
    QStringList names;
    quib_REG::Reg_GetValueNames(Root, Key, names);
    const QString rootName = quib_REG::Reg_RootKeyToName(Root);
    for (const QString& name : names) {
      if (stopped())
        return;
      if (!quib_strings::Str_MatchMask(name, Filter))
        continue;
      // Serves as the shown text and also as the mark that keeps a value from being listed twice.
      const QString text = rootName + u'\\' + Key + u'\\' + name;
      if (m_regTexts.contains(text))
        continue;
      // Another cleaner of the same run listed it first: one value, one count.
      if (!quib_REG::Reg_ClaimValueForListing(Root, Key, name))
        continue;
      win::DWORD size = 0, type = 0;
      // A value whose size cannot be read is still listed, with size 0.
      if (!quib_REG::Reg_ValueInfo(Root, Key, name, size, type))
        size = 0;
      TTreeData_PrivacyCleaner r;
      r.ID = ID;
      r.Kind = 0;
      r.DisplayText = text;
      r.Size = size;
      r.RegRoot = Root;
      r.RegKey = Key;
      r.RegValue = name;
      r.RemoveEmptyKey = RemoveEmptyKey;
      r.BackupStartKey = BackupStartKey;
      TVirtualNode* n = Tree->AddChild(nullptr, std::move(r), TCheckType::ctCheckBox);
      n->checkState = TCheckState::csCheckedNormal;
      m_regTexts.insert(text);
    }
  }
  if (Recurse && subKeys > 0 && depth < kMaxDepth) {
    QStringList subs;
    quib_REG::Reg_GetSubKeyNames(Root, Key, subs);
    for (const QString& s : subs)
      walkKey(Tree, ID, Root, Key + u'\\' + s, Filter, Recurse, RemoveEmptyKey, BackupStartKey, depth + 1);
  }
}

// ---- deletion -----------------------------------------------------------------------------------

int TPrivacyCleaner::PerformActions_BeforeDelete(TVirtualTreeModel* Tree, const QString& BackupFileName) {
  // Saves each start key once, however many checked rows share it: 50 rows below one start key
  // cause one save. The result counts distinct start keys, including those whose save failed; the
  // failures are in m_failedStartKeys, which backupBeforeDelete checks.
  m_failedStartKeys.clear();
  if (!Tree)
    return 0;
  QSet<QString> done;
  for (TVirtualNode* n : Tree->AllNodes()) {
    if (stopped())
      break;
    const auto* r = rowOf(n);
    if (!r || r->IsHeader || n->checkType != TCheckType::ctCheckBox || !isCheckedPTC(n) || r->BackupStartKey.isEmpty())
      continue;
    const QString id = keyIdentity(r->RegRoot, r->BackupStartKey);
    if (done.contains(id))
      continue;
    done.insert(id);
    if (BackupFileName.isEmpty())
      continue;
    // A start key that could not be saved keeps its values.
    if (!Backup_Registry::Backup_RegistryKey(r->RegRoot, r->BackupStartKey, BackupFileName)) {
      debug(u"Registry: backup of start key failed="_s + r->BackupStartKey);
      m_failedStartKeys.insert(id);
    }
  }
  return int(done.size());
}

// Turns the result of the removal into what Delete needs: whether the row is done and whether it
// counts here. Files that stay are entered in Outcome at this point, so the caller does not record
// them again.
TPrivacyCleaner::FileRemoval TPrivacyCleaner::deleteFileRow(TTreeData_PrivacyCleaner& r, win::DWORD& error) {
  error = 0;
  using platform::FolderWalk::Removal;
  switch (platform::FolderWalk::removeListedFile(r.SearchRoot, r.FileName, r.Device, r.Inode, FLAG_RECYCLEFILES,
                                                 &error)) {
  case Removal::Removed:
  case Removal::Gone:  // already gone: as good as deleted
    return FileRemoval::Counted;
  case Removal::RemovedEarlier:  // another cleaner of this run deleted and counted it
    return FileRemoval::CountedElsewhere;
  case Removal::InUse:
    debug(u"file is in use now? cant delete file="_s + r.FileName);
    Outcome.kept(win::DWORD(win::ERROR_SHARING_VIOLATION), r.FileName, r.Size);
    return FileRemoval::Stays;
  case Removal::Failed:
    break;
  }
  // A failure without an error code is recorded as access denied, so the refusal never carries
  // code 0, which Windows uses for success.
  Outcome.refused(error ? error : win::DWORD(win::ERROR_ACCESS_DENIED), r.FileName, r.Size);
  return FileRemoval::Stays;
}

QString TPrivacyCleaner::Open_Backup() {
  return Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + u"\\Backups"_s, u"PTC"_s);
}

void TPrivacyCleaner::Close_Backup(const QString& BackupFile) { Backup_Registry::Backup_UpdateInfo(BackupFile); }

// True means that the deletion may go ahead: everything needed is saved, or there is nothing to
// save because the option is off or no registry row is among the rows. False has to stop Delete
// before its first row.
bool TPrivacyCleaner::backupBeforeDelete(const std::vector<TVirtualNode*>& rows, TVirtualTreeModel* Tree,
                                         const QString& BackupFile) {
  bool registry = false;
  for (TVirtualNode* n : rows)
    registry = registry || rowOf(n)->FileName.isEmpty();
  if (!FLAG_REGBACKUP || !registry)
    return true;
  // With the option on and registry rows present, a missing backup file counts as a failed backup,
  // not as a wish to go without one.
  if (BackupFile.isEmpty())
    return false;
  PerformActions_BeforeDelete(Tree, BackupFile);
  if (!m_failedStartKeys.isEmpty())
    return false;
  for (TVirtualNode* n : rows) {
    // A stop also returns false; Delete asks stopped() to tell it from a failed backup.
    if (stopped())
      return false;
    const auto* r = rowOf(n);
    // Rows with a BackupStartKey are already covered by the save of that key. File rows have
    // nothing to save here.
    if (!r->FileName.isEmpty() || r->RegKey.isEmpty() || !r->RegRoot || !r->BackupStartKey.isEmpty())
      continue;
    if (!Backup_Registry::Backup_RegistryValue(r->RegRoot, r->RegKey, r->RegValue, true, BackupFile)) {
      debug(u"Registry: backup of value failed="_s + r->RegKey + u'\\' + r->RegValue);
      return false;
    }
  }
  // Listed only now that everything it has to give back is in it.
  try {
    // The count of traces this run deletes is the display text the action text names.
    Backup_Registry::Backup_WriteInfo(BackupFile, u"PTC"_s, u"PTC_DELETED"_s, QString::number(rows.size()), true);
  } catch (const Backup_Registry::BackupError& e) {
    debug(QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

// Works on checked rows that are not yet deleted, and on request only on visible ones. Rows are
// flagged and never taken out of the tree here, so the collected node pointers stay valid until
// the end.
void TPrivacyCleaner::Delete(TVirtualTreeModel* Tree, const QString& BackupFile, bool VisibleNodesOnly) {
  if (!Tree)
    return;
  Status_Search = false;
  Status_Delete = true;
  BackupRefused = false;
  Outcome.clear();
  m_failedStartKeys.clear();
  std::vector<TVirtualNode*> rows;
  for (TVirtualNode* n : Tree->AllNodes()) {
    const auto* r = rowOf(n);
    if (r && !r->IsHeader && !r->Deleted && isCheckedPTC(n) && (!VisibleNodesOnly || n->visible))
      rows.push_back(n);
  }
  // Every registry value is saved before anything goes; when one cannot be, nothing goes.
  if (!backupBeforeDelete(rows, Tree, BackupFile)) {
    // After a stop nothing is recorded as skipped and BackupRefused stays false, because the
    // backup was not refused.
    if (!stopped()) {
      BackupRefused = true;
      debug(u"Registry: no backup, nothing deleted"_s);
      const QString why = Backup_Registry::Backup_ErrorText().section(u"\r\n"_s, 0, 0);
      for (TVirtualNode* n : rows)
        Outcome.skipped(why, rowOf(n)->DisplayText, rowOf(n)->Size);
    }
    Status_Search = false;
    Status_Delete = false;
    return;
  }
  // Registry values count once the store saved them, each by its own hive's save.
  StepOutcome registry;
  // Keeps its counts in registry, which is declared before it so that it outlives it. They join
  // Outcome only after confirm(), when it is known what was saved.
  RegistryChanges changes(registry);
  std::vector<std::pair<TTreeData_PrivacyCleaner*, int>> registryRows;
  for (TVirtualNode* n : rows) {
    if (stopped())
      break;
    auto* r = rowOf(n);
    if (OnProgressStep)
      OnProgressStep();
    bool done = false;
    // done and counted differ for a file that another cleaner of the run removed: the row is
    // finished here, but its size is not added a second time.
    bool counted = true;
    if (!r->FileName.isEmpty()) {
      win::DWORD error = 0;
      const FileRemoval removal = deleteFileRow(*r, error);
      done = removal != FileRemoval::Stays;
      counted = removal == FileRemoval::Counted;
    } else if (!r->RegKey.isEmpty() && r->RegRoot) {
      win::DWORD error = 0;
      done = quib_REG::Reg_DeleteValue(r->RegRoot, r->RegKey, r->RegValue, &error);
      if (!done)
        Outcome.refusedKey(r->RegRoot, r->RegKey, win::LONG(error), r->DisplayText, r->Size);
    }
    if (done) {
      // Provisional for registry values: the loop after confirm() takes it back when the hive was
      // not saved.
      r->Deleted = true;
      if (counted) {
        if (r->FileName.isEmpty())
          registryRows.emplace_back(r, changes.done(r->RegRoot, r->RegKey, 1, r->Size, StepOutcome::Kind::RegistryValue));
        else
          Outcome.done(1, r->Size, StepOutcome::Kind::File);
      }
    }
  }
  // The tidying is left out after a stop, but the lines below still run, since values deleted
  // before the stop need their saves confirmed.
  if (!stopped())
    PerformActions_AfterDelete(Tree, FLAG_REGBACKUP ? BackupFile : QString());
  changes.confirm();
  // Has to follow confirm(), which settles what saved() reports for each hive.
  for (const auto& [r, hive] : registryRows) {
    if (changes.saved(hive))
      continue;
    // Its hive's save did not reach the disk: the row stays listed, a refusal in the record.
    r->Deleted = false;
  }
  Outcome.add(registry);
  Status_Search = false;
  Status_Delete = false;
}

// Tidies each named folder and start key once, however many rows name it. It goes by the check
// marks and not by Deleted, so a folder is also tidied when one of its files had to stay. The
// result counts folders and keys together.
int TPrivacyCleaner::PerformActions_AfterDelete(TVirtualTreeModel* Tree, const QString& BackupFileName) {
  if (!Tree)
    return 0;
  QSet<QString> handled;
  for (TVirtualNode* n : Tree->AllNodes()) {
    if (stopped())
      break;
    const auto* r = rowOf(n);
    if (!r || r->IsHeader || n->checkType != TCheckType::ctCheckBox || !isCheckedPTC(n))
      continue;
    if (!r->RemoveEmptyDir.isEmpty() && !handled.contains(r->RemoveEmptyDir.toUpper())) {
      handled.insert(r->RemoveEmptyDir.toUpper());
      debug(u"RemoveEmptySubDirs="_s + r->RemoveEmptyDir);
      removeEmptySubDirs(r->RemoveEmptyDir);
    }
    if (!r->RemoveEmptyKey.isEmpty() && !handled.contains(r->RemoveEmptyKey.toUpper())) {
      handled.insert(r->RemoveEmptyKey.toUpper());
      debug(u"Registry:RemoveEmptySubKeys="_s + r->RemoveEmptyKey);
      // Passes true for the start key, which therefore stays even when it ends up empty.
      removeEmptySubKeys(r->RegRoot, r->RemoveEmptyKey, true, BackupFileName, 0);
    }
  }
  return int(handled.size());
}

namespace {
// The count of folders removed.
qint64 removeEmptyBelow(Folder& f, int depth) {
  // Works from the bottom up, so a chain of empty folders goes in one pass: for a\b\c, first c is
  // removed, then the now empty b, then a, and the result is 3. f itself is left to the caller.
  QList<Entry> entries;
  if (!f.list(&entries) || depth > kMaxDepth)
    return 0;
  qint64 removed = 0;
  for (const Entry& e : entries) {
    if (!e.isFolder() || e.name.startsWith(u'.'))
      continue;
    auto child = f.openChild(e.name);
    if (!child)
      continue;
    removed += removeEmptyBelow(*child, depth + 1);
    // Closes the child before it is removed, since an open handle can keep Windows from deleting a
    // folder.
    child.reset();
    if (f.removeEmptyChild(e.name))  // refused while it holds anything
      ++removed;
  }
  return removed;
}
} // namespace

void TPrivacyCleaner::removeEmptySubDirs(const QString& folder) {
  // The named folder stays; only its emptied sub-folders go, never through a link.
  if (folder.size() <= 4 || !ownDriveOrRefused(folder, Outcome))
    return;
  auto f = Folder::open(withSlash(folder));
  if (f)
    Outcome.emptiedFolders(removeEmptyBelow(*f, 0));
}

// Deletes empty keys from the bottom up. With Key\A\B and no values in A or B, B goes first, then
// A is found empty and goes, and Key stays because it is the top.
void TPrivacyCleaner::removeEmptySubKeys(win::HKEY root, const QString& key, bool top, const QString& backupFile,
                                         int depth) {
  if (key.trimmed().isEmpty() || depth > kMaxDepth)
    return;
  QStringList children;
  // The names are read in full before the first deletion, because deleting keys during an
  // enumeration would shift the positions of the rest.
  quib_REG::Reg_GetSubKeyNames(root, key, children);
  for (const QString& c : children)
    removeEmptySubKeys(root, key + u'\\' + c, false, backupFile, depth + 1);
  if (top)
    return;
  win::DWORD values = 0, subKeys = 0;
  // Counted only after the sub-keys were handled, so a key that held nothing but empty ones now
  // counts as empty. A key that cannot be counted is kept.
  if (!quib_REG::Reg_CountValuesAndKeys(root, key, values, subKeys) || values != 0 || subKeys != 0)
    return;
  // Saved first, so a restore brings the empty key back too.
  if (!backupFile.isEmpty() && !Backup_Registry::Backup_RegistryKey(root, key, backupFile))
    return;
  win::DWORD error = 0;
  if (!quib_REG::Reg_DeleteKey(root, key, &error))
    Outcome.refusedKey(root, key, win::LONG(error), quib_REG::Reg_RootKeyToName(root) + u'\\' + key);
}

// Takes the rows that Delete flagged over to the list of deleted items, where they have no check
// box.
void TPrivacyCleaner::MoveDeletedNodes(TVirtualTreeModel* Tree, TVirtualTreeModel* TreeDeleted) {
  if (!Tree || !TreeDeleted)
    return;
  std::vector<TVirtualNode*> gone;
  for (TVirtualNode* n : Tree->AllNodes()) {
    auto* r = rowOf(n);
    if (!r || !r->Deleted)
      continue;
    // Reset before the move, so the flag marks only rows still waiting to be moved.
    r->Deleted = false;
    // Collected first and moved in one go, so the tree does not change while it is walked.
    gone.push_back(n);
  }
  Tree->MoveRecordsTo(gone, TreeDeleted, TCheckType::ctNone);
}

// ---- rows ---------------------------------------------------------------------------------------

int TPrivacyCleaner::Count_FilesInThisGroup(TVirtualTreeModel* Tree, const QString& ID, qint64& CheckedMB,
                                            qint64& CheckedCount) {
  // Both out values cover the checked rows only, while the result counts all rows of the ID.
  // CheckedMB is the plain sum of the Size fields, without any conversion to megabytes.
  CheckedMB = 0;
  CheckedCount = 0;
  if (!Tree)
    return 0;
  int count = 0;
  for (TVirtualNode* n : Tree->AllNodes()) {
    const auto* r = rowOf(n);
    if (!r || r->IsHeader || r->ID != ID)
      continue;
    ++count;
    if (isCheckedPTC(n)) {
      ++CheckedCount;
      CheckedMB += r->Size;
    }
  }
  return count;
}

// Looks only at the direct children of the root, so a header deeper in the tree is not found. The
// tree keeps ownership of the returned node.
TVirtualNode* TPrivacyCleaner::Find_Header_for_ThisType(TVirtualTreeModel* Tree, const QString& ID) {
  if (!Tree)
    return nullptr;
  for (const auto& n : Tree->RootNode()->children)
    if (const auto* r = rowOf(n.get()); r && r->IsHeader && r->ID == ID)
      return n.get();
  return nullptr;
}

// Searches all levels, unlike the header search, so it also finds rows that have been placed below
// a header.
TVirtualNode* TPrivacyCleaner::Find_FirstNode_for_ThisID(TVirtualTreeModel* Tree, const QString& ID) {
  if (!Tree)
    return nullptr;
  for (TVirtualNode* n : Tree->AllNodes())
    if (const auto* r = rowOf(n); r && !r->IsHeader && r->ID == ID)
      return n;
  return nullptr;
}

int TPrivacyCleaner::Count_Objects_without_Headers(TVirtualTreeModel* Tree, bool checkedOnly) {
  if (!Tree)
    return 0;
  int count = 0;
  for (TVirtualNode* n : Tree->AllNodes())
    if (const auto* r = rowOf(n); r && !r->IsHeader && (!checkedOnly || isCheckedPTC(n)))
      ++count;
  return count;
}

// Column 0 sorts by text without regard to case and column 1 by size; other columns, and nodes
// without a record, compare as equal. Sizes are compared and not subtracted, because a difference
// of 3 GB would not fit into the int result.
int TPrivacyCleaner::DefaultEvent_CompareNodes(const TVirtualNode* a, const TVirtualNode* b, int column) {
  const auto* x = rowOf(a);
  const auto* y = rowOf(b);
  if (!x || !y)
    return 0;
  if (column == 0) {
    const int c = x->DisplayText.toUpper().compare(y->DisplayText.toUpper());
    return c == 0 ? 0 : c < 0 ? -1 : 1;
  }
  if (column == 1)
    return x->Size < y->Size ? -1 : x->Size > y->Size ? 1 : 0;
  return 0;
}

QString TPrivacyCleaner::SizeText(qint64 bytes) {
  return ShownText::Bytes(bytes);
}
