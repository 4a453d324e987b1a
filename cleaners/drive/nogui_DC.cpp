/*
 * Finds files and empty folders by category or by user filter, lists them as rows of a tree, and
 * deletes the ticked ones. A category tree is filled by Load_Ini_into_Tree or the OwnFilters
 * methods; Search and Search_OwnFilters walk its ticked entries, and checkAndAdd decides on each
 * file that fits a mask. DeleteFiles then removes ticked rows by the device and inode noted during
 * the search, and MoveDeletedNodes takes the finished rows away. The walks share the upper-cased
 * exception lists, the index of listed paths and a buffer of pending rows, so these must be set up
 * before a walk begins. Recycle bin rows have their own path through Empty_RecycleBinRows.
 */
#include "cleaners/drive/nogui_DC.h"

#include "cleaners/CleanerOutcome.h"
#include "cleaners/drive/nogui_DC_Ini.h"
#include "cleaners/drive/nogui_RecyleBin2.h"
#include "foundation/ProjectMessages.h"
#include "foundation/PumpClock.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "foundation/quib_strings.h"
#include "platform/FolderWalk.h"
#include "platform/ListingRun.h"
#include "platform/MachineBounds.h"
#include "platform/Libraries.h"
#include "platform/NotPicked.h"
#include "platform/OsInfo.h"
#include "platform/Trash.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinFileOpsHost.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

#include <optional>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using quib_strings::Env_Expand;
using quib_strings::Str_SplitUpperTrim;
using platform::FolderWalk::Entry;
using platform::FolderWalk::Folder;

namespace nogui_DC {

// Running total of the bytes found, atomic so that another thread may read it during a search.
// Search sets it back to zero, while Search_OwnFilters adds to what is there.
std::atomic<qint64> DC_SearchFoundBytes{0};

// Matches the whole name against a mask of "*" and "?", remembering one star to fall back on. Case
// counts, so callers pass both sides upper-cased. "A.TMP" fits "*.TMP": the star first takes
// nothing, "A" fails against ".", the star takes "A", and the rest matches. The dot is an ordinary
// character here, so "README" does not fit "*.*".
bool Wildcard_Match(const QString& name, const QString& mask) {
  int n = 0, m = 0, star = -1, mark = 0;
  while (n < name.size()) {
    // A star in the mask is kept out of the literal comparison, even when the name itself contains
    // that character.
    if (m < mask.size() && (mask.at(m) == u'?' || (mask.at(m) != u'*' && mask.at(m) == name.at(n)))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask.at(m) == u'*') {
      star = m++;
      mark = n;
    } else if (star >= 0) {
      // Lets the last star take one more character and tries the mask behind it again. Earlier
      // stars need no second try, as they already matched the shortest stretch that worked.
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  // Stars left at the end of the mask stand for nothing and are passed over.
  while (m < mask.size() && mask.at(m) == u'*')
    ++m;
  return m == mask.size();
}

int StringList_IndexOfText(const QStringList& list, const QString& text) {
  for (int i = 0; i < list.size(); ++i)
    if (list.at(i).compare(text, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

// Gives the folder with a backslash at its end, but leaves an unknown folder empty, so that it
// cannot turn into a lone backslash that looks like a path.
QString Get_LocalAppDataFolder() {
  QString f = quib_apptools2::Get_SpecialFolder(nullptr, 28);
  if (f.isEmpty())
    return {};
  return f.endsWith(u'\\') ? f : f + u'\\';
}

// "a.tar.gz" gives "gz". A name whose only dot comes first, like ".profile", or that ends in a dot
// has no extension.
QString ExtensionOf(const QString& fileName) {
  const int dot = int(fileName.lastIndexOf(u'.'));
  if (dot <= 0 || dot == fileName.size() - 1)
    return {};
  return fileName.mid(dot + 1);
}

} // namespace nogui_DC

namespace {

// An empty path comes out as a lone backslash, which is why searchPair tests for an empty folder
// before calling this.
QString withSlash(const QString& p) { return p.endsWith(u'\\') ? p : p + u'\\'; }

// Where a category may walk and delete. dc.ini's categories are the machine's data: only on the
// machine's own drives, whatever the user picked elsewhere this session. The user's own filters
// by the layer's rule: also where he typed or picked the folder this session.
bool walkAllowed(const TTreeData_DC_Type& t, const QString& folder) {
  if (t.ID == 999 ? platform::MachineBounds::mayChange(folder) : platform::MachineBounds::ownDrive(folder))
    return true;
  // The refusal is reported here, so a caller only has to skip the folder.
  platform::MachineBounds::tellNotPicked(folder);
  return false;
}

// Appends Text upper-cased as QString::toUpper gives it; ASCII, what nearly every name is,
// needs no case table.
void appendUpper(QString& to, QStringView text) {
  // Nothing is appended before the whole text has been looked at: the first character beyond ASCII
  // sends all of it through toUpper, which may change the length ("ß" becomes "SS").
  const qsizetype at = to.size();
  for (const QChar c : text)
    if (c.unicode() >= 0x80) {
      to += text.toString().toUpper();
      return;
    }
  to.resize(at + text.size());
  // The pointer is taken after the resize, since growing the string may move its buffer.
  char16_t* out = reinterpret_cast<char16_t*>(to.data()) + at;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    *out++ = u >= u'a' && u <= u'z' ? char16_t(u - (u'a' - u'A')) : u;
  }
}

QString upperCased(const QString& text) {
  QString out;
  appendUpper(out, text);
  return out;
}

// Log folders whose youngest files are still being written.
bool inLogFolder(const QString& upperPath) {
  // Expects an upper-cased folder that ends in a backslash; without the final backslash the log
  // folder itself would not match.
  return upperPath.contains(u"\\WINDOWS\\LOGS\\WINDOWSUPDATE\\"_s) || upperPath.contains(u"\\WINDOWS\\LOGS\\CBS\\"_s) ||
         upperPath.contains(u"\\WINDOWS\\SOFTWAREDISTRIBUTION\\DATASTORE\\LOGS\\"_s);
}

TTreeData_DriveCleaner* rowOf(TVirtualNode* n) { return n ? n->Data<TTreeData_DriveCleaner>() : nullptr; }
const TTreeData_DriveCleaner* rowOf(const TVirtualNode* n) { return n ? n->Data<TTreeData_DriveCleaner>() : nullptr; }

// A partly checked state counts as unchecked. The node must not be null.
bool isChecked(const TVirtualNode* n) {
  return n->checkState == TCheckState::csCheckedNormal || n->checkState == TCheckState::csCheckedPressed;
}

QString shortDescriptionFor(int id) {
  switch (id) {
  case 1: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_2;
  case 3: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_3;
  case 4: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_4;
  case 5: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_5;
  case 7: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_7_QX20;
  case 8: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_8;
  case 9: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_9_QX20;
  case 10: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_10;
  case 11: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_11_QX20;
  case 12: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_12_QX20;
  case 20: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_20;
  case 21: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_21;
  case 997: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_RECYCLEBIN_QX16;
  case 998: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_FINDER_QX15;
  case 999: return PM::MESSAGEHTML_DC_ZUSAMMENFASSUNG_TEXT_ID_OWNFILTER_QX15;
  default: return {};
  }
}

// Profile folders, temp folders and the shell's folders of the user and of all users: never
// listed as empty and never removed as such (on a Wine prefix they are empty; programs need them).
QStringList shellFolderKeys() {
  // The second key usually holds paths with variables such as %USERPROFILE%, which
  // collectProtectedFolders expands.
  return {u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"_s,
          u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"_s};
}

} // namespace

// A folder of a walk: its path as rows show it, upper-cased once for all of its files, and its
// names among the listed paths.
struct TDriveCleaner::ScanContext {
  // Room for Expected more names and rows is made at once: a folder of many files does not grow
  // its set of names and its pending rows step by step.
  ScanContext(const QString& folder, const QString& root, TFoldedPathSet& listed, std::vector<std::any>& rows,
              qsizetype expected)
      : folder(folder), root(root), upperFolder(upperCased(folder)), logFolder(inLogFolder(upperFolder)),
        listedNames(listed.folder(folder)) {
    listedNames.reserve(listedNames.size() + expected);
    rows.reserve(rows.size() + size_t(expected));
  }
  // The folder and root are references to the walking method's strings, so a context must not
  // outlive that call.
  const QString& folder;
  const QString& root;
  // Must stay declared before logFolder: members are initialised in order of declaration, and
  // logFolder is computed from this one.
  QString upperFolder;
  bool logFolder;
  TFoldedPathSet::Names& listedNames;
};

TDriveCleaner::TDriveCleaner() = default;
TDriveCleaner::~TDriveCleaner() = default;

// PumpDue limits how often messages are really processed, so the loops may call this for each
// file.
void TDriveCleaner::pump() {
  if (ProcessMessages && PumpDue(m_lastPump))
    ProcessMessages();
}

void TDriveCleaner::debug(const QString& line) const {
  if (Debug)
    Debug(line);
}

bool TDriveCleaner::stopped() const { return global::AbortRequested.load() || global::AppClosing.load(); }

// By the entry's identity: mapping each file's Windows path again (Wine's folders are lower case,
// the Windows spelling is not) listed its parent folders for every file.
bool TDriveCleaner::inUse(const Entry& e) {
  // The set of files in use is built at the first question and then kept. Both searches drop it
  // when they start, so a new search does not answer from an old state.
  if (!m_held)
    m_held = std::make_unique<platform::FileOps::HeldFiles>(platform::FileOps::HeldFiles::Renewal::Once);
  return m_held->held(e.device, e.inode);
}

// ---- categories -------------------------------------------------------------------------------

int TDriveCleaner::Load_Ini_into_Tree(TVirtualTreeModel* Tree, const QString& IniFile, win::HKEY regkey_root,
                                      const QString& Regkey_for_onOff) {
  // Stays true when the file cannot be loaded; it turns false only when the version section is
  // missing or too old. A return of 0 alone therefore does not tell the two cases apart.
  IniValid = true;
  if (!Tree)
    return 0;
  Tree->Clear();
  nogui_DC_Ini::IniText ini;
  if (!ini.load(IniFile))
    return 0;
  const QString* versionSection = ini.section(u"ThisINI"_s);
  if (!versionSection || ini.integer(u"ThisINI"_s, u"MinVersion"_s, -1) < 10) {
    IniValid = false;
    return 0;
  }
  int count = 0;
  for (const QString& name : ini.sections()) {
    if (name.trimmed().isEmpty())
      continue;
    // Sections without a positive ID are no categories. This also passes over ThisINI as long as
    // it carries no ID.
    const int id = ini.integer(name, u"ID"_s, -1);
    if (id <= 0)
      continue;
    TTreeData_DC_Type t;
    t.Display = name;
    t.ID = id;
    t.UseTranslation = ini.integer(name, u"Translate"_s, -1) == 1;
    // Hidden only when the key is there and reads 0; a missing key leaves the category visible.
    t.VisibleInOptions = !(ini.has(name, u"VisibleInOptions"_s) && ini.integer(name, u"VisibleInOptions"_s, -1) == 0);
    t.ShortDescription = shortDescriptionFor(id);
    t.StripeIndex = ini.integer(name, u"StripeIndex"_s, -1);
    t.Hardcoded = ini.integer(name, u"Hardcoded"_s, -1) == 1;
    if (!t.Hardcoded) {
      // Reads Dir1 with Filter1, Dir2 with Filter2 and so on, and stops at the first pair with a
      // gap: with Dir1, Dir2 and Dir4 given, Dir4 is not read.
      for (int n = 1; n < 10000; ++n) {
        const QString dir = ini.value(name, u"Dir"_s + QString::number(n));
        const QString filter = ini.value(name, u"Filter"_s + QString::number(n));
        if (dir.isEmpty() || filter.isEmpty())
          break;
        auto flag = [&](const QString& key) { return ini.integer(name, key + QString::number(n), 0) == 1; };
        // The five lists grow together, so that index i means the same entry in each of them.
        // searchPair relies on this.
        t.Dirs << dir;
        t.Filters << filter;
        t.Rekursiv << flag(u"Recurse"_s);
        t.RemoveEmptySubDirs << flag(u"RemoveEmptySubDirs"_s);
        t.DontAddTo_ManualScan_IgnoreThisFolders << flag(u"DontAddTo_ManualScan_IgnoreThisFolders"_s);
      }
    }
    if (id == 5) {
      // TEMP and TMP pointing elsewhere than the known temp folders are searched too.
      QStringList seen = {quib_apptools2::WindowsTempFolder, quib_apptools2::UserTempFolder};
      for (const QString& var : {u"%TEMP%"_s, u"%TMP%"_s}) {
        QString v = Env_Expand(var);
        // A variable that comes back unchanged is not set, so it names no folder.
        if (v == var)
          v.clear();
        // A short name such as "ADMINI~1" is made long first; otherwise the same folder under its
        // long name would not be recognised in the comparison below.
        if (v.contains(u'~'))
          v = platform::FileOps::longPathName(v);
        debug(u"*"_s + var + u" = "_s + v);
        // Trailing backslashes go, but a drive root such as "C:\" keeps its own.
        while (v.endsWith(u'\\') && v.size() > 3)
          v.chop(1);
        if (v.isEmpty() || nogui_DC::StringList_IndexOfText(seen, v) >= 0)
          continue;
        seen << v;
        t.Dirs << v;
        t.Filters << u"*.*"_s;
        t.Rekursiv << true;
        t.RemoveEmptySubDirs << true;
        t.DontAddTo_ManualScan_IgnoreThisFolders << false;
      }
    }
    TVirtualNode* node = Tree->AddChild(nullptr, t, TCheckType::ctCheckBox);
    // The recycle bin starts unticked and the other categories ticked. A stored 0 or 1 replaces
    // this default, and any other stored number leaves it alone.
    bool on = id != 997;
    const QString value = QString::number(id);
    if (quib_REG::Reg_ValueExists(regkey_root, Regkey_for_onOff, value)) {
      const qint32 v = quib_REG::Reg_ReadInteger(regkey_root, Regkey_for_onOff, value);
      if (v == 0)
        on = false;
      else if (v == 1)
        on = true;
    }
    node->checkState = on ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
    // Hiding affects the view only: Search goes by the check mark and walks a hidden category too.
    node->visible = t.VisibleInOptions;
    ++count;
  }
  Tree->InvalidateAll();
  return count;
}

void TDriveCleaner::SaveTypesOnOff_From_Tree(TVirtualTreeModel* Tree, win::HKEY regkey_root,
                                             const QString& Regkey_for_onOff) {
  if (!Tree)
    return;
  // The key is removed first, so values of categories that are no longer in the tree do not
  // remain. The test above keeps a missing tree from wiping the stored choice.
  quib_REG::Reg_DeleteKey(regkey_root, Regkey_for_onOff);
  for (const auto& n : Tree->RootNode()->children)
    if (const auto* t = n->Data<TTreeData_DC_Type>())
      quib_REG::Reg_WriteDWord(regkey_root, Regkey_for_onOff, QString::number(t->ID), isChecked(n.get()) ? 1 : 0);
}

// ---- search -----------------------------------------------------------------------------------

QString TDriveCleaner::Expand_PathMacros(const QString& Text) const {
  // Environment variables are expanded first; the macros below cover what is still left. The
  // result is empty when a macro has no usable value, and callers must treat that as no folder.
  QString s = Env_Expand(Text);
  struct Macro {
    QString name;
    std::function<QString()> value;
    int minLength;
  };
  const QList<Macro> macros = {
      {u"%LOCALAPPDATA%"_s, []() -> QString { return quib_apptools2::Get_SpecialFolder(nullptr, 28); }, 4},
      {u"%APPDATA%"_s, []() -> QString { return quib_apptools2::Get_SpecialFolder(nullptr, 26); }, 4},
      {u"%WINDIR%"_s, []() -> QString { return quib_apptools2::WindowsFolder; }, 4},
      {u"%SYSDIR%"_s, []() -> QString { return quib_apptools2::SystemFolder; }, 4},
      {u"%ROOTDRIVE%"_s, []() -> QString { return quib_apptools2::WindowsFolder.left(1) + QLatin1Char(':'); }, 2},
      {u"%TEMPDIR_ALL%"_s, []() -> QString { return quib_apptools2::WindowsTempFolder; }, 4},
      {u"%TEMPDIR_USER%"_s, []() -> QString { return quib_apptools2::UserTempFolder; }, 4},
  };
  for (const Macro& m : macros) {
    if (!s.contains(m.name, Qt::CaseInsensitive))
      continue;
    QString v = m.value();
    if (m.name == u"%ROOTDRIVE%"_s && quib_apptools2::WindowsFolder.isEmpty())
      v.clear();
    // A value that is too short spoils the whole path. Without this, "%LOCALAPPDATA%\Temp" with an
    // unknown folder would become "\Temp", a different place. %ROOTDRIVE% needs two characters, as
    // its value looks like "C:".
    if (v.size() < m.minLength)
      return {};
    s.replace(m.name, v, Qt::CaseInsensitive);
  }
  return s;
}

// Derives the profile folders from the local application data folder by cutting three steps off
// its end. "C:\Users\Me\AppData\Local" loses "Local", "AppData" and "Me", which leaves "Me" as the
// current user and "C:\USERS\" as the parent folder. If the path has too few steps, all three
// results stay empty.
void TDriveCleaner::determineProfiles() {
  FUsersDir.clear();
  FCurrentUser.clear();
  FUserFolders.clear();
  QString p = nogui_DC::Get_LocalAppDataFolder();
  while (p.endsWith(u'\\'))
    p.chop(1);
  QString cut;
  for (int i = 0; i < 3 && !p.isEmpty(); ++i) {
    const int slash = int(p.lastIndexOf(u'\\'));
    if (slash < 0)
      return;
    cut = p.mid(slash + 1);
    p.truncate(slash);
  }
  if (p.isEmpty())
    return;
  FCurrentUser = cut;
  // Upper-cased because searchPair compares it with the beginning of an upper-cased path.
  FUsersDir = withSlash(p).toUpper();
  debug(u"Dir="_s + p);
  debug(u"CurrentUser="_s + FCurrentUser);
  QStringList names;
  quib_files::Folder_ListSubfolderNames(withSlash(p), names);
  for (const QString& n : names) {
    if (n.compare(FCurrentUser, Qt::CaseInsensitive) == 0 || n.compare(u"Default User"_s, Qt::CaseInsensitive) == 0)
      continue;
    FUserFolders << n;
    debug(n);
  }
}

// Builds the set of folders that must not be listed as empty or removed. Entries are normalised,
// upper-cased and end in a backslash, and isProtectedFolder expects the same form.
void TDriveCleaner::collectProtectedFolders() {
  m_protected.clear();
  auto add = [&](const QString& path) {
    QString p = path.trimmed();
    if (p.contains(u'%'))
      p = Env_Expand(p);
    // Drive roots and relative paths are left out of the set.
    if (p.size() > 3 && platform::WinPath::isAbsolute(p))
      m_protected.insert(withSlash(platform::WinPath::normalize(p)).toUpper());
  };
  for (const QString& key : shellFolderKeys()) {
    for (win::HKEY root : {win::HKEY_CURRENT_USER, win::HKEY_LOCAL_MACHINE}) {
      win::HKEY r = root;
      QString k = key;
      // Works on copies of the root and key, because the redirection changes both and the loop
      // needs the original key again for the next root.
      if (root == win::HKEY_CURRENT_USER)
        global::Redirect_CurrentUser(r, k);
      QStringList names;
      quib_REG::Reg_GetValueNames(r, k, names);
      for (const QString& n : names)
        add(quib_REG::Reg_ReadString(r, k, n));
    }
  }
  add(quib_apptools2::UserTempFolder);
  add(quib_apptools2::WindowsTempFolder);
  add(Env_Expand(u"%TEMP%"_s));
  add(Env_Expand(u"%TMP%"_s));
  add(Env_Expand(u"%USERPROFILE%"_s));
  add(Env_Expand(u"%PUBLIC%"_s));
  // Needs determineProfiles to have run before; without it the profile folders are missing from
  // the set.
  if (!FUsersDir.isEmpty()) {
    add(FUsersDir);
    add(FUsersDir + FCurrentUser);
    for (const QString& u : FUserFolders)
      add(FUsersDir + u);
    add(FUsersDir + u"Default"_s);
  }
}

// An exact match of the whole path: folders below a protected one are not covered by it.
bool TDriveCleaner::isProtectedFolder(const QString& upperWithSlash) const { return m_protected.contains(upperWithSlash); }

// Takes the thread's last error, so it has to come straight after the failed call, before anything
// else can change that error.
void TDriveCleaner::noteNotSearched(const QString& folder) { noteNotSearched(folder, win::GetLastError()); }

// An error of 0 is shown as access denied, so that each line carries a reason. A line that is
// already noted is not added again.
void TDriveCleaner::noteNotSearched(const QString& folder, win::DWORD error) {
  const QString line = folder + u": "_s + StepOutcome::shownReason(error ? error : win::DWORD(win::ERROR_ACCESS_DENIED));
  if (!NotSearched.contains(line))
    NotSearched << line;
  debug(u"not searched: "_s + line);
}

// Indexes the rows that are already in the tree, so that a search adding to them does not list a
// path twice. Headers are group rows and stand for no file.
void TDriveCleaner::rebuildPathIndex(TVirtualTreeModel* Tree) {
  m_pathsUpper.clear();
  for (TVirtualNode* n : Tree->AllNodes())
    if (const auto* r = rowOf(n); r && !r->IsHeader)
      m_pathsUpper.insert(r->FullPath);
}

// Rebuilds the result tree: the ticked categories first, then the recycle bin, then the empty
// folders if asked for. An abort does not leave at once; the loops skip their remaining work, so
// the status flags at the end are still reset.
void TDriveCleaner::Search(TVirtualTreeModel* Tree, TVirtualTreeModel* TypeTree) {
  if (!Tree)
    return;
  Tree->Clear();
  m_pathsUpper.clear();
  // Has to precede the walks: they read the upper-cased lists, and the lookup of file exceptions
  // needs them sorted.
  Update_UpperCased_Ausnahmen();
  if (!TypeTree || TypeTree->RootNodeCount() == 0)
    return;
  // The profiles come first, since the protected folders are partly built from them.
  determineProfiles();
  collectProtectedFolders();
  m_held.reset();
  m_walked.clear();
  // One clock reading serves the whole search, so all files are measured against the same moment.
  m_searchNow = Now();
  m_searchNowMs = m_searchNow.toMSecsSinceEpoch();
  Status_Search = true;
  Status_Delete = false;
  Stat_Scanned_Folders = 0;
  Stat_Scanned_Files = 0;
  NotSearched.clear();
  SearchKept.clear();
  m_keptInUse.clear();
  RecycleBinLeftOut.clear();
  nogui_DC::DC_SearchFoundBytes = 0;
  for (const auto& node : TypeTree->RootNode()->children) {
    pump();
    const auto* t = node->Data<TTreeData_DC_Type>();
    if (!t || !isChecked(node.get()) || stopped())
      continue;
    if (t->ID == 997)
      continue;  // listed below, after the folders
    QElapsedTimer took;
    took.start();
    if (OnSearchTypeChange)
      OnSearchTypeChange(t);
    // Bounded by the shorter of the two lists, since a folder without a mask cannot be searched.
    for (int i = 0; i < t->Dirs.size() && i < t->Filters.size(); ++i) {
      pump();
      searchPair(Tree, *t, i);
    }
    debug(u"DC_Type="_s + t->Display + u" took ms="_s + QString::number(took.elapsed()));
  }
  if (!FLAG_SKIP_RECYCLEBIN && !stopped()) {
    for (const auto& node : TypeTree->RootNode()->children) {
      const auto* t = node->Data<TTreeData_DC_Type>();
      if (!t || t->ID != 997 || !isChecked(node.get()))
        continue;
      if (OnSearchTypeChange)
        OnSearchTypeChange(t);
      TRecycleBin bin;
      RecycleBinLeftOut = platform::Trash::leftOutText();
      for (const TRecycleBinFile& f : bin.Files()) {
        TTreeData_DriveCleaner r;
        r.FullPath = f.FilePath;
        const int slash = int(f.FilePath.lastIndexOf(u'\\'));
        r.FileName = slash >= 0 ? f.FilePath.mid(slash + 1) : QString();
        r.Size = f.Size;
        r.TypeID = 997;
        // The folder and name inside the trash are the pair by which Empty_RecycleBinRows finds
        // this item again.
        r.Rare.edit().TrashFolder = f.TrashFolder;
        r.Rare.edit().TrashName = f.TrashName;
        TVirtualNode* n = Tree->AddChild(nullptr, r, TCheckType::ctCheckBox);
        n->checkState = TCheckState::csCheckedNormal;
      }
    }
  }
  if (FLAG_SEARCH_EMPTYFOLDERS && !EMPTYFOLDERS_LIST.isEmpty()) {
    EMPTYFOLDERS_TIMER_COUNT = 0;
    for (int i = 0; i < EMPTYFOLDERS_LIST.size() && !stopped(); ++i) {
      int level = 0;
      bool ok = false;
      // A depth that is no number counts as 0, which means no limit.
      const int max = EMPTYFOLDERS_LIST_MAXLEVEL.value(i).toInt(&ok);
      Search_EmptyFolders(Tree, nullptr, EMPTYFOLDERS_LIST.at(i), ok ? max : 0, level);
    }
    EMPTYFOLDERS_TIMER_COUNT = 0;
  }
  Status_Search = false;
  Status_Delete = false;
}

void TDriveCleaner::searchPair(TVirtualTreeModel* Tree, const TTreeData_DC_Type& t, int i) {
  const QString rawDir = t.Dirs.at(i);
  const QString mask = t.Filters.at(i);
  if (rawDir.isEmpty() || mask.isEmpty() || stopped())
    return;
  QString folder = Expand_PathMacros(rawDir);
  // Very short paths, drive roots above all, are refused, so that a category cannot sweep a whole
  // drive. The mask FILE*.CHK is the exception.
  if (folder.size() <= 3 && mask.toUpper() != u"FILE*.CHK"_s)
    return;
  if (folder.isEmpty())
    return;
  folder = withSlash(folder);
  if (!walkAllowed(t, folder)) {
    noteNotSearched(folder, platform::ERROR_NOT_PICKED);
    return;
  }
  const bool recurse = t.Rekursiv.value(i);
  const bool addToManual = !t.DontAddTo_ManualScan_IgnoreThisFolders.value(i);
  const bool noRedirect = folder.toUpper().contains(u"\\SYSTEM32\\"_s);
  // File system redirection is switched off for System32 paths, so that a 32-bit process sees the
  // real folder. The former state is put back at the end of this method, so no return may be added
  // in between.
  const bool previous = noRedirect ? platform::WinPath::setFsRedirection(false) : true;
  if (mask.toUpper() != u"ID21_HARDCODED_ACTION"_s) {
    // Two entries of a category that name one folder (%TEMPDIR_USER% and %LOCALAPPDATA%\Temp
    // on a current Windows) are walked once: the second walk could only find the same files.
    const QString walkKey = QString::number(t.ID) + u'|' + folder.toUpper() + u'|' + mask.toUpper() +
                            (recurse ? u"|1"_s : u"|0"_s);
    // The key joins category, folder, mask and recursion, for example "5|C:\WINDOWS\TEMP\|*.*|1".
    // The same folder under another category or mask is walked again.
    const bool walkedAlready = m_walked.contains(walkKey);
    if (walkedAlready) {
      if (addToManual)
        ManualScan_IgnoreThisFolders << folder;
    } else if (win::DirectoryExists(folder)) {
      m_walked.insert(walkKey);
      ++Stat_Scanned_Folders;
      Scan_Folder(Tree, t, recurse, mask, folder);
      if (addToManual)
        ManualScan_IgnoreThisFolders << folder;
    }
    const QString upper = folder.toUpper();
    // Repeats the walk for the other profiles by exchanging the user's step in the path:
    // "C:\Users\Me\AppData\Local\Temp\" becomes "C:\Users\Other\AppData\Local\Temp\". A folder
    // that was skipped as already walked is not repeated for them either.
    if (!walkedAlready && FLAG_SEARCHOTHERUSERFOLDERS_DC && !FUsersDir.isEmpty() && upper.size() > FUsersDir.size() &&
        upper.startsWith(FUsersDir)) {
      const QString mine = u"\\"_s + FCurrentUser + u"\\"_s;
      const int at = int(folder.indexOf(mine));
      if (at >= 0) {
        for (const QString& other : FUserFolders) {
          QString f = folder;
          f.replace(at, mine.size(), u"\\"_s + other + u"\\"_s);
          if (win::DirectoryExists(f)) {
            ++Stat_Scanned_Folders;
            Scan_Folder(Tree, t, recurse, mask, f);
          }
        }
      }
    }
  } else {
    // This filter text is a marker and no mask: the folders are worked out here, not taken from
    // the Dir entry. That entry must still expand to more than three characters and be allowed, or
    // the method has returned before this point.
    ID21_InstallerCache_Detected_Folders.clear();
    QStringList candidates;
    const QString programData = withSlash(Env_Expand(u"%ProgramData%"_s));
    // A percent sign that is left over means the variable is not set, so there is no folder to
    // look in.
    if (!programData.contains(u'%')) {
      QStringList names;
      quib_files::Folder_ListSubfolderNames(programData, names);
      for (const QString& n : names)
        if (n.startsWith(u'{') && n.endsWith(u'}'))
          candidates << programData + n + u'\\';
    }
    candidates << u"C:\\NVIDIA\\DisplayDriver\\"_s << u"C:\\ATI\\Support\\"_s << u"C:\\AMD\\Support\\"_s;
    for (const QString& c : candidates) {
      if (!walkAllowed(t, c) || !win::DirectoryExists(c))
        continue;
      // Remembered for Remove_EmptySubDirs_AfterDelete, which later removes these folders once
      // they are empty.
      ID21_InstallerCache_Detected_Folders << c;
      ++Stat_Scanned_Folders;
      Scan_Folder(Tree, t, true, u"*.*"_s, c);
      if (addToManual)
        ManualScan_IgnoreThisFolders << c;
    }
  }
  if (noRedirect)
    platform::WinPath::setFsRedirection(previous);
}

// True tells the caller to skip the folder; the reason has then already been noted for the page.
bool TDriveCleaner::LeadsOutOfMachine(const QString& Folder) {
  // A folder the user picked this session on a drive whose folder lies outside the prefix:
  // searched once the user was told which host folder that drive is (asked once a session).
  // One the machine's data name (DC_OwnFilters.ini, the saved lists) never leaves the prefix.
  // Either way a folder left out is named on the page with the layer's reason.
  const bool picked = platform::MachineBounds::picked(Folder, platform::MachineBounds::Purpose::Change);
  // Has to come before the test below, because the answer to this question may decide whether the
  // folder may be changed.
  if (picked)
    platform::MachineBounds::mayUseDrive(Folder);
  if (!platform::MachineBounds::mayChange(Folder)) {
    platform::NotPicked::refuse(Folder);
    noteNotSearched(withSlash(Folder), platform::ERROR_NOT_PICKED);
    return true;
  }
  const platform::MachineBounds::Reach reach = platform::MachineBounds::reach(Folder);
  if (!reach.leadsOutThroughLink())
    return false;
  debug(u"Not searched, leads out of the machine: "_s + Folder + u" -> "_s + reach.hostPath);
  // The reason shown depends on the origin: a picked folder is reported as access denied, one from
  // stored data as not picked.
  noteNotSearched(withSlash(Folder), picked ? win::DWORD(win::ERROR_ACCESS_DENIED) : platform::ERROR_NOT_PICKED);
  return true;
}

void TDriveCleaner::Scan_Folder(TVirtualTreeModel* Tree, const TTreeData_DC_Type& TypeRecord, bool Recurse,
                                const QString& Mask, const QString& Folder) {
  pump();
  // Tested with and without a final backslash, because exceptions are matched as parts of the
  // path: one written as "\CACHE\" is found only in the second form.
  if (!Tree || !Folder_NotExcepted(Folder) || !Folder_NotExcepted(Folder + u'\\'))
    return;
  auto f = Folder::open(Folder);
  if (!f) {
    noteNotSearched(withSlash(Folder));
    return;
  }
  scanFolderAt(Tree, TypeRecord, *f, withSlash(Folder), Mask, Recurse, withSlash(Folder), false, {});
}

// Takes the files of a folder first and its sub-folders afterwards, calling itself for each. With
// classicDrive set, a name may fit any of the masks in the list and the single mask is not used;
// otherwise the single mask counts.
void TDriveCleaner::scanFolderAt(TVirtualTreeModel* Tree, const TTreeData_DC_Type& t, Folder& f, const QString& folder,
                                 const QString& mask, bool recurse, const QString& root, bool classicDrive,
                                 const QStringList& masks) {
  // The listing of each depth keeps its room for the next folder of that depth.
  if (m_listings.size() <= size_t(m_listingDepth))
    m_listings.emplace_back();
  // This reference stays in use while deeper calls append to m_listings, so that container must
  // not move its elements when it grows.
  QList<Entry>& entries = m_listings[size_t(m_listingDepth)];
  ++m_listingDepth;
  // Runs on each way out, so the depth fits the call level again after an abort or a failed
  // listing.
  const auto up = qScopeGuard([&] {
    entries.clear();
    --m_listingDepth;
  });
  if (!f.list(&entries)) {
    noteNotSearched(folder);
    return;
  }
  // Covers the early returns: rows found before an abort still reach the tree.
  const auto flush = qScopeGuard([&] { flushRows(Tree); });
  // Built at the first file that fits, so a folder without a match costs neither the upper-casing
  // nor the reserved room.
  std::optional<ScanContext> at;
  for (const Entry& e : entries) {
    if (stopped())
      return;
    if (e.attributes & win::FILE_ATTRIBUTE_DIRECTORY)
      continue;
    if (e.isLink())
      continue;  // a link is not the file it names
    if (classicDrive) {
      const QString upper = upperCased(e.name);
      bool hit = false;
      for (const QString& m : masks)
        if (nogui_DC::Wildcard_Match(upper, m)) {
          hit = true;
          break;
        }
      if (!hit)
        continue;
    } else if (!platform::FileOps::matchesMask(e.name, mask)) {
      continue;
    }
    if (!at)
      at.emplace(folder, root, m_pathsUpper, m_pendingRows, entries.size());
    checkAndAdd(Tree, t, e, *at);
    pump();
  }
  // Written out before descending, as the sub-folders use the same buffer. The folder's own rows
  // thus come before those below it and stay together, which DeleteFiles makes use of.
  flushRows(Tree);
  if (!recurse || stopped())
    return;
  for (const Entry& e : entries) {
    if (stopped())
      return;
    // Folders whose name starts with a dot are not entered.
    if (!e.isFolder() || e.name.startsWith(u'.'))
      continue;
    const QString sub = folder + e.name + u'\\';
    if (!Folder_NotExcepted(sub))
      continue;
    // On a whole drive the trash folders and the system's restore data are passed over. The ":\"
    // in front ties the match to the top level of the drive.
    if (classicDrive) {
      const QString upper = sub.toUpper();
      if (upper.contains(u":\\RECYCLER"_s) || upper.contains(u":\\RECYCLED"_s) ||
          upper.contains(u":\\$RECYCLE.BIN"_s) || upper.contains(u":\\SYSTEM VOLUME INFORMATION"_s))
        continue;
      ++Stat_Scanned_Folders;
    }
    auto child = f.openChild(e.name);
    if (!child) {
      noteNotSearched(sub);
      continue;
    }
    pump();
    scanFolderAt(Tree, t, *child, sub, mask, recurse, root, classicDrive, masks);
  }
}

// Passes a file through the rules and, if none holds it back, turns it into a pending row. The
// order is name and exceptions, use by a program, write protection, age, and duplicates last, so a
// file that is refused earlier does not occupy its path in the index.
void TDriveCleaner::checkAndAdd(TVirtualTreeModel* Tree, const TTreeData_DC_Type& t, const Entry& e,
                                const ScanContext& at) {
  const QString& name = e.name;
  if (name.isEmpty() || !Tree || stopped())
    return;
  ++Stat_Scanned_Files;
  const int id = t.ID;
  // The upper-cased path only where a rule reads it: the listing's key folds case itself.
  QString upperPath;
  // Makes the upper-cased path at the first call and gives back the same string afterwards.
  const auto upper = [&]() -> const QString& {
    if (upperPath.isEmpty()) {
      upperPath.reserve(at.upperFolder.size() + name.size());
      upperPath += at.upperFolder;
      appendUpper(upperPath, name);
    }
    return upperPath;
  };
  // Cut at the length of the upper-cased folder, not of the original one, because upper-casing can
  // change the length. Both parts were upper-cased separately, so the cut is exact.
  const auto upperName = [&] { return QStringView(upper()).sliced(at.upperFolder.size()); };
  if ((id == 5 || id == 7) && upperName() == u"DESKTOP.INI")
    return;
  const QString path = at.folder + name;
  // An exception may be a bare name, which then holds in each folder, or a full path. The binary
  // search depends on the list being sorted by Update_UpperCased_Ausnahmen.
  if (!UpperCased_Ausnahmen_Files.isEmpty()) {
    if (std::binary_search(UpperCased_Ausnahmen_Files.cbegin(), UpperCased_Ausnahmen_Files.cend(), upperName().toString()) ||
        std::binary_search(UpperCased_Ausnahmen_Files.cbegin(), UpperCased_Ausnahmen_Files.cend(), upper()))
      return;
  }
  bool check = false;
  // Chooses which files are tested for use: 0 tests all, 1 only those of categories 5, 9 and 12, 2
  // none, and any other value all but those of 7, 8, 20 and 21.
  switch (OPTION_MODUS_CheckInUse) {
  case 0: check = true; break;
  case 1: check = id == 5 || id == 9 || id == 12; break;
  case 2: check = false; break;
  default: check = !(id == 7 || id == 8 || id == 20 || id == 21); break;
  }
  if (check && inUse(e)) {
    // A file reached by two categories is reported as kept once.
    if (!m_keptInUse.contains(upper())) {
      m_keptInUse.insert(upper());
      SearchKept.kept(StepOutcome::Said::InUse, path, e.size);
    }
    return;
  }
  if ((e.attributes & win::FILE_ATTRIBUTE_READONLY) && FLAG_IGNOREWRITEPROTECTED)
    return;
  // Local-time conversions are costly: the clock is read once per search, the age only when
  // a rule needs it.
  auto ageMinutes = [&] {
    // Without a search time the clock is read on the spot. The distance is taken without its sign,
    // so a file dated ten minutes ahead counts as ten minutes old.
    const qint64 nowMs = m_searchNow.isValid() ? m_searchNowMs : Now().toMSecsSinceEpoch();
    return qAbs(nowMs - platform::FileOps::unixMsFromFileTime(e.lastWrite)) / 60000;
  };
  // The folder answers for all of its files, unless a name holds a backslash of its own.
  const bool ownBackslash = name.contains(u'\\');
  const bool logFile = at.logFolder || (ownBackslash && inLogFolder(upper()));
  if (e.lastWrite != 0 && logFile) {
    const qint64 minutes = ageMinutes();
    debug(u"filename="_s + path + u" minutes="_s + QString::number(minutes));
    // Whole minutes are compared after rounding down: a log written 5 minutes and 59 seconds ago
    // gives 5 and is still left alone, and at 6 minutes it is listed.
    if (minutes <= 5) {
      debug(u"--- file too young ; filename="_s + path + u" minutes="_s + QString::number(minutes));
      return;
    }
  }
  if (FLAG_MIN_FILEAGE > 0) {
    // With a minimum age set, a file without a time stamp is left out, since its age cannot be
    // shown. The log rule above lets such a file pass.
    if (e.lastWrite == 0)
      return;
    const qint64 minutes = ageMinutes();
    if (minutes < qint64(FLAG_MIN_FILEAGE)) {
      debug(u"filename="_s + path + u" too young, minutes="_s + QString::number(minutes));
      return;
    }
  }
  // The same file reached by two categories is listed once, under the first; the found bytes
  // count it again except for the logs and the user's filters.
  // A name with a backslash of its own is split where the whole path's last one is.
  const bool added = ownBackslash ? m_pathsUpper.insert(path) : m_pathsUpper.insert(at.listedNames, name);
  if (!added) {
    if (id != 9 && id != 999)
      nogui_DC::DC_SearchFoundBytes += e.size;
    return;
  }
  // Another cleaner of the same run listed it first: one file, one count.
  if (!platform::FolderWalk::claimForListing(e.device, e.inode)) {
    // The path was entered just before. It is taken out again because no row follows, and a path
    // in the index has to mean a listed row.
    if (ownBackslash)
      m_pathsUpper.forget(path);
    else
      m_pathsUpper.forget(at.listedNames, name);
    return;
  }
  nogui_DC::DC_SearchFoundBytes += e.size;
  TTreeData_DriveCleaner r;
  r.FullPath = path;
  r.FileName = name;
  // Holds the full path with the file name. The comparison for column 2 and the later check of
  // exceptions in the tree read this field.
  r.Folder = path;
  r.Extension = nogui_DC::ExtensionOf(name);
  r.Size = e.size;
  r.TypeID = id;
  // The search root, device and inode go with the row so that the deletion can check that it meets
  // the same file, and Regular decides which removal call it uses.
  r.SearchRoot = at.root;
  r.Device = e.device;
  r.Inode = e.inode;
  r.Regular = e.regular;
  m_pendingRows.emplace_back(std::move(r));
}

// A folder's rows go into the tree in one insertion: one per file cost more than finding it.
void TDriveCleaner::flushRows(TVirtualTreeModel* Tree) {
  if (m_pendingRows.empty())
    return;
  Tree->AddChildren(nullptr, std::move(m_pendingRows), TCheckType::ctCheckBox, TCheckState::csCheckedNormal);
  // A vector that was moved from is left in an unspecified state, so it is cleared before the next
  // folder uses it.
  m_pendingRows.clear();
}

// ---- empty folders ------------------------------------------------------------------------------

int TDriveCleaner::Add_EmptyFoldersList(const QList<TEmptyFolderRoot>& roots, const QString& unlimitedText) {
  EMPTYFOLDERS_LIST.clear();
  EMPTYFOLDERS_LIST_MAXLEVEL.clear();
  for (const TEmptyFolderRoot& r : roots) {
    if (!r.checked)
      continue;
    EMPTYFOLDERS_LIST << withSlash(r.folder);
    const QString d = r.depthText.trimmed();
    EMPTYFOLDERS_LIST_MAXLEVEL << (d.isEmpty() || d == unlimitedText ? u"0"_s : d);
  }
  return 0;
}

// Can be called without a preceding Search, so it prepares the protected folders and the path
// index if they are empty. It does not refresh the upper-cased exceptions; the caller has to do
// that. The result lies in the rows added, as the return value is 0 in each case.
int TDriveCleaner::Search_EmptyFolders(TVirtualTreeModel* Tree, TVirtualNode* RootNode, const QString& Dir,
                                       int MaxLevel, int& CurrentLevel) {
  if (stopped() || !Tree)
    return 0;
  if (m_protected.isEmpty()) {
    if (FUsersDir.isEmpty())
      determineProfiles();
    collectProtectedFolders();
  }
  if (m_pathsUpper.isEmpty())
    rebuildPathIndex(Tree);
  if (LeadsOutOfMachine(Dir))
    return 0;
  auto f = Folder::open(Dir);
  if (!f) {
    noteNotSearched(withSlash(Dir));
    return 0;
  }
  emptyFoldersAt(Tree, RootNode, *f, withSlash(Dir), MaxLevel, CurrentLevel, withSlash(Dir));
  return 0;
}

// Tells whether something other than folders lies in or below this folder. Folders that hold
// nothing but empty folders count as empty. Each doubtful case, such as an unreadable folder, an
// abort or a depth beyond 256, answers true, so that it is not offered for deletion.
bool TDriveCleaner::hasContent(Folder& f, const QString& folder, int depth) {
  QList<Entry> entries;
  if (!f.list(&entries))
    return true;  // what cannot be read is not known to be empty
  for (const Entry& e : entries)
    if (!e.isFolder())
      return true;
  for (const Entry& e : entries) {
    if (stopped())
      return true;
    const QString sub = folder + e.name + u'\\';
    // A protected folder counts as content, which keeps its parents from being listed as empty.
    if (isProtectedFolder(sub.toUpper()))
      return true;
    auto child = f.openChild(e.name);
    if (!child || depth > 256 || hasContent(*child, sub, depth + 1))
      return true;
  }
  return false;
}

// Lists the empty folders directly below Dir and descends into those with content. An empty folder
// becomes one row and is not entered, so the empty folders inside it get no rows of their own.
void TDriveCleaner::emptyFoldersAt(TVirtualTreeModel* Tree, TVirtualNode* RootNode, Folder& f, const QString& Dir,
                                   int MaxLevel, int& CurrentLevel, const QString& root) {
  if (stopped())
    return;
  const QString upperDir = Dir.toUpper();
  static const QStringList skipped = {
      u":\\SYSTEM VOLUME INFORMATION\\"_s, u":\\$RECYCLE.BIN\\"_s,        u"\\USERS\\DEFAULT\\"_s,
      u"\\GOOGLE\\CHROME\\USER DATA\\"_s,  u"\\MICROSOFT\\EDGE\\USER DATA\\"_s, u"\\MOZILLA\\FIREFOX\\PROFILES\\"_s,
      u"\\THUNDERBIRD\\PROFILES\\"_s,      u"\\WINDOWS DEFENDER\\"_s,     u"\\OPERA SOFTWARE\\"_s};
  if (upperDir == withSlash(quib_apptools2::WindowsFolder).toUpper())
    return;
  // The places in this list are left out together with all that lies below them, unlike those in
  // the next list, which are merely not offered as rows themselves.
  for (const QString& s : skipped)
    if (upperDir.endsWith(s))
      return;
  static const QStringList neverListed = {
      u"\\DOCUMENTS\\DOWNLOADS\\"_s, u"\\DOCUMENTS\\MY GAMES\\"_s, u"\\PROGRAM FILES\\WINDOWS SIDEBAR\\"_s,
      u"\\PROGRAM FILES\\UNINSTALL INFORMATION\\"_s, u"\\PROGRAM FILES\\MODIFIABLEWINDOWSAPPS\\"_s,
      u"\\PROGRAM FILES (X86)\\WINDOWS SIDEBAR\\"_s, u"\\PROGRAM FILES (X86)\\UNINSTALL INFORMATION\\"_s,
      u"\\PROGRAM FILES (X86)\\MODIFIABLEWINDOWSAPPS\\"_s, u"\\PROGRAM FILES\\TEMP\\"_s,
      u"\\PROGRAM FILES (X86)\\TEMP\\"_s, u"\\PROGRAMDATA\\TEMP\\"_s, u"\\PROGRAMDATA\\SSH\\"_s,
      u"\\APPDATA\\LOCAL\\APPS\\"_s, u"\\APPDATA\\LOCAL\\DBG\\"_s, u"\\APPDATA\\LOCAL\\DEPLOYMENT\\"_s,
      u"\\APPDATA\\LOCAL\\DIAGNOSTICS\\"_s, u"\\APPDATA\\ROAMING\\PROGRAMS\\"_s, u"\\APPDATA\\LOCAL\\PEERDISTREPUB\\"_s,
      u"\\APPDATA\\LOCAL\\PLACEHOLDERTILELOGOFOLDER\\"_s, u"\\APPDATA\\LOCAL\\VIRTUALSTORE\\"_s,
      u"\\APPDATA\\LOCAL\\ELEVATEDDIAGNOSTICS\\"_s, u"\\APPDATA\\LOCAL\\CRASHRPT\\"_s, u"\\PROGRAMDATA\\DBG\\"_s,
      u"\\SOFTWAREDISTRIBUTION\\"_s, u"\\WINDOWSHOLOGRAPHICDEVICES\\"_s};
  EMPTYFOLDERS_CURRENT_DIR = Dir;
  QList<Entry> entries;
  if (!f.list(&entries)) {
    noteNotSearched(Dir);
    return;
  }
  int counter = 0;
  for (const Entry& e : entries) {
    if (stopped())
      return;
    if (++counter % 4 == 0)
      pump();
    if (!e.isFolder() || e.name.startsWith(u'.'))
      continue;
    const QString S = Dir + e.name + u'\\';
    if (!Folder_NotExcepted(S))
      continue;
    auto child = f.openChild(e.name);
    if (!child) {
      noteNotSearched(S);
      continue;
    }
    const QString upperS = S.toUpper();
    const bool content = isProtectedFolder(upperS) || hasContent(*child, S, 0);
    if (content) {
      // The counter is shared by reference through the whole walk, so raising and lowering must
      // stay paired. With MaxLevel 1 the folders directly below the root are checked but not
      // entered, as 1 < 1 fails; with 2, one more level is checked.
      ++CurrentLevel;
      if (MaxLevel == 0 || CurrentLevel < MaxLevel)
        emptyFoldersAt(Tree, RootNode, *child, S, MaxLevel, CurrentLevel, root);
      --CurrentLevel;
      continue;
    }
    bool listed = false;
    for (const QString& n : neverListed)
      if (upperS.endsWith(n)) {
        listed = true;
        break;
      }
    // The path may already be listed when two of the chosen roots overlap.
    if (listed || m_pathsUpper.contains(S))
      continue;
    TTreeData_DriveCleaner r;
    r.FullPath = S;
    r.Folder = S;
    r.FileName = e.name;
    // Marks the row as a folder; DeleteFiles goes by this number to remove it as an empty folder
    // and not as a file.
    r.TypeID = 996;
    r.SearchRoot = root;
    r.Device = child->device();
    r.Inode = child->inode();
    TVirtualNode* n = Tree->AddChild(RootNode, r, TCheckType::ctCheckBox);
    n->checkState = TCheckState::csCheckedNormal;
    m_pathsUpper.insert(S);
  }
}

// ---- user filters ------------------------------------------------------------------------------

QString TDriveCleaner::LocalHardDiskLetters() {
  // The result is a plain string of letters such as "CD". Letters that lead to no folder on the
  // host are left out.
  QString out;
  for (const QChar c : quib_files::Drive_FixedLetters()) {
    const QString host = platform::WinPath::toHost(QString(c) + u":\\"_s);
    if (host.isEmpty())
      continue;
    if (platform::MachineBounds::driveOf(QString(c) + u":\\"_s).hostRoot)
      continue;  // the host's root is offered, never searched by default
    out += c;
  }
  return out;
}

// The display text is the name of a message, as the translation flag is set. The filters start
// unticked, so they take part only after the user ticks them.
void TDriveCleaner::OwnFilters_AddDefaults(TVirtualTreeModel* Tree) {
  OwnFilters_AddFilter(Tree, u"MESSAGE_DC_OWNFILTER_DEFAULT_TMP"_s, u"C:\\"_s, u"*.TMP|*._MP|*.~MP"_s, true, true, false, true);
  OwnFilters_AddFilter(Tree, u"MESSAGE_DC_OWNFILTER_DEFAULT_BACKUP1"_s, u"C:\\"_s, u"*.OLD|*.1ST|*.BAK|*.WBK"_s, true, true,
                       false, true);
  OwnFilters_AddFilter(Tree, u"MESSAGE_DC_OWNFILTER_DEFAULT_BACKUP2"_s, u"C:\\"_s, u"*.??~|*.~*|*~.*"_s, true, true, false,
                       true);
  OwnFilters_AddFilter(Tree, u"MESSAGE_DC_OWNFILTER_DEFAULT_OTHER"_s, u"C:\\"_s, u"MSCREATE.DIR|*.$$$"_s, true, true, false,
                       true);
}

TVirtualNode* TDriveCleaner::OwnFilters_AddFilter(TVirtualTreeModel* Tree, const QString& Display, const QString& Dir,
                                                  const QString& Filters, bool UseTranslation, bool Rekursiv,
                                                  bool RemoveEmptySubDirs, bool All_HDDs) {
  if (!Tree)
    return nullptr;
  TVirtualNode* n = Tree->AddChild(nullptr, TTreeData_DC_Type{}, TCheckType::ctCheckBox);
  n->checkState = TCheckState::csUncheckedNormal;
  OwnFilters_EditFilter(Tree, n, Display, Dir, Filters, UseTranslation, Rekursiv, RemoveEmptySubDirs, All_HDDs);
  return n;
}

bool TDriveCleaner::OwnFilters_EditFilter(TVirtualTreeModel* Tree, TVirtualNode* Node, const QString& Display,
                                          const QString& Dir, const QString& Filters, bool UseTranslation, bool Rekursiv,
                                          bool RemoveEmptySubDirs, bool All_HDDs) {
  auto* t = Node ? Node->Data<TTreeData_DC_Type>() : nullptr;
  if (!t)
    return true;
  t->Display = Display;
  t->ShortDescription.clear();
  t->ID = 999;
  t->StripeIndex = -1;
  t->UseTranslation = UseTranslation;
  t->Hardcoded = true;
  t->All_HDDs = All_HDDs;
  // With all disks the Dir argument is not used: letters "CD" give the folders "C:\" and "D:\". If
  // no letter is found, the folders the record held before remain.
  if (All_HDDs) {
    const QString letters = LocalHardDiskLetters();
    if (!letters.isEmpty()) {
      t->Dirs.clear();
      for (const QChar c : letters)
        t->Dirs << QString(c) + u":\\"_s;
    }
  } else {
    t->Dirs = QStringList{Dir};
  }
  t->Filters.clear();
  // "*.TMP|*._MP" becomes two masks. Empty pieces, as from a doubled separator, are dropped.
  Str_SplitUpperTrim(Filters, u"|"_s, t->Filters);
  t->Filters.removeAll(QString());
  // These lists get a single entry each, however many folders there are, so code that handles user
  // filters reads index 0 and not the folder's index.
  t->Rekursiv = {Rekursiv};
  t->RemoveEmptySubDirs = {RemoveEmptySubDirs};
  t->DontAddTo_ManualScan_IgnoreThisFolders = {false};
  if (Tree)
    Tree->InvalidateNode(Node);
  return true;
}

// Works in two stages: whole drives first, with the masks of all filters joined so that each drive
// is walked once, then the filters that name a folder. The tree is not cleared; rows of an earlier
// search stay and the index is rebuilt from them to prevent duplicates.
void TDriveCleaner::Search_OwnFilters(TVirtualTreeModel* Tree, TVirtualTreeModel* TypeTree) {
  Update_UpperCased_Ausnahmen();
  if (!Tree || !TypeTree || TypeTree->RootNodeCount() == 0)
    return;
  if (m_protected.isEmpty())
    collectProtectedFolders();
  rebuildPathIndex(Tree);
  m_held.reset();
  m_searchNow = Now();
  m_searchNowMs = m_searchNow.toMSecsSinceEpoch();
  Status_Search = true;
  Status_Delete = false;
  const QString hdds = LocalHardDiskLetters();
  debug(u"AllHDDS="_s + hdds);
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    const QString root = QString(QChar(letter)) + u":\\"_s;
    QStringList masks;
    for (const auto& node : TypeTree->RootNode()->children) {
      pump();
      if (stopped())
        break;
      const auto* t = node->Data<TTreeData_DC_Type>();
      if (!t || !isChecked(node.get()))
        continue;
      // A filter belongs to the drive walk if it covers all disks and the letter is among them, or
      // if its one folder is exactly the drive's root.
      const bool whole = (t->All_HDDs && hdds.contains(QChar(letter))) ||
                         (!t->All_HDDs && t->Dirs.value(0).toUpper() == root);
      if (whole)
        for (const QString& m : t->Filters)
          if (!masks.contains(m))
            masks << m;
    }
    if (!masks.isEmpty() && !stopped())
      searchDriveOwnFilters(Tree, root, masks);
  }
  for (const auto& node : TypeTree->RootNode()->children) {
    pump();
    const auto* t = node->Data<TTreeData_DC_Type>();
    if (!t || !isChecked(node.get()) || stopped())
      continue;
    QElapsedTimer took;
    took.start();
    if (OnSearchTypeChange)
      OnSearchTypeChange(t);
    for (const QString& d : t->Dirs) {
      const QString folder = Expand_PathMacros(d);
      // Drive roots were handled in the first stage, and a folder whose macros gave no value is
      // empty and ends here too.
      if (folder.size() <= 3)
        continue;
      debug(u"DC_OWNFILTER ; Dir="_s + folder);
      if (LeadsOutOfMachine(folder))
        continue;
      // Each mask is a walk of its own here. A file that fits two of them still gets one row, as
      // the path index refuses the second.
      for (const QString& m : t->Filters) {
        const QString f = withSlash(folder);
        if (win::DirectoryExists(f) && !stopped()) {
          ++Stat_Scanned_Folders;
          Scan_Folder(Tree, *t, t->Rekursiv.value(0), m, f);
        }
      }
    }
    debug(u"DC_Type_OWNFILTER="_s + t->Display + u" took ms="_s + QString::number(took.elapsed()));
  }
  Status_Search = false;
  Status_Delete = false;
}

// Searches one drive for the joined masks, by the library's snapshot if that is switched on and
// its entry point is found, otherwise by an ordinary walk. Once the entry point is found, the
// ordinary walk does not follow, even if the snapshot gave no rows.
void TDriveCleaner::searchDriveOwnFilters(TVirtualTreeModel* Tree, const QString& root, const QStringList& masks) {
  debug(u"Dir="_s + root);
  if (LeadsOutOfMachine(root))
    return;
  for (const QString& m : masks)
    debug(u"Filter="_s + m);
  debug(FLAG_OWNFILTERS_USE_VEDIDAVURDLL ? u"use Vedidavur.dll"_s : u"Do NOT use Vedidavur.dll"_s);
  if (FLAG_OWNFILTERS_USE_VEDIDAVURDLL) {
    if (win::HMODULE library = win::LoadLibraryW(quib_apptools2::AppFolder + u"\\undelete.dll"_s)) {
      const auto entry = reinterpret_cast<undelete::TUndeleteDLLEntryW>(win::GetProcAddress(library, "UndeleteDLLEntryW"));
      if (entry)
        Scan_Drive_Snapshot(Tree, root, masks, entry);
      win::FreeLibrary(library);
      // The library is already unloaded at this point: entry serves as a mere flag and must not be
      // called any more.
      if (entry)
        return;
    }
  }
  if (!Folder_NotExcepted(root))
    return;
  auto f = Folder::open(root);
  if (!f)
    return;
  // A stand-alone record for the checks. The masks of several filters are joined, so a hit is tied
  // to the common number 999 and not to one filter.
  TTreeData_DC_Type t;
  t.ID = 999;
  t.Hardcoded = true;
  ++Stat_Scanned_Folders;
  scanFolderAt(Tree, t, *f, root, QString(), true, root, true, masks);
}

// Static because the library takes a plain function; the object's address travels in userdata.
// Commands 0 and 2 keep messages flowing, and the answer to command 0 says whether a stop was
// requested.
undelete::LongBool TDriveCleaner::Snapshot_ProgressCallback(win::DWORD cmd, const char16_t*, win::DWORD,
                                                            quintptr userdata) {
  auto* self = reinterpret_cast<TDriveCleaner*>(userdata);
  if (self && (cmd == 0 || cmd == 2))
    self->pump();
  switch (cmd) {
  case 0: return self && self->stopped();
  case 1:
  case 2:
  case 3: return true;
  default: return false;
  }
}

// Takes a snapshot of the drive through the library and releases each object in reverse order.
// CloseVolume is called only after OpenVolume succeeded; after a failure there is just the volume
// object to free.
void TDriveCleaner::Scan_Drive_Snapshot(TVirtualTreeModel* Tree, const QString& DriveRoot, const QStringList& Masks,
                                        undelete::TUndeleteDLLEntryW Entry) {
  // The table may change between calls: it is asked for again every time.
  auto table = [&]() -> const undelete::TUNDELETE_EXPORT_TABLE* { return Entry ? Entry() : nullptr; };
  const auto* t0 = table();
  if (!t0 || !t0->NewVolume)
    return;
  void* volume = t0->NewVolume();
  if (!volume)
    return;
  const std::u16string root = DriveRoot.toStdU16String();
  if (!table()->OpenVolume(volume, root.c_str())) {
    table()->FreeVolume(volume);
    return;
  }
  if (void* snapshot = table()->NewSnapshot(volume)) {
    undelete::TFILE_RECORD* rootRecord = nullptr;
    table()->UpdateSnapshot(snapshot, 5, &rootRecord, &TDriveCleaner::Snapshot_ProgressCallback,
                            reinterpret_cast<quintptr>(this), nullptr);
    TTreeData_DC_Type t;
    t.ID = 999;
    t.Hardcoded = true;
    // Has to finish before the snapshot is freed, since the records belong to it. A root record
    // that was not filled in stays null and is turned away by the called method.
    scanSnapshotFolder(Tree, t, rootRecord, withSlash(DriveRoot), Masks, withSlash(DriveRoot));
    table()->FreeSnapshot(snapshot);
  }
  table()->CloseVolume(volume);
  table()->FreeVolume(volume);
}

// The counterpart of scanFolderAt for snapshot records: it skips the same system folders, matches
// the masks itself and hands each hit to checkAndAdd, so the same rules decide in both ways of
// searching.
void TDriveCleaner::scanSnapshotFolder(TVirtualTreeModel* Tree, const TTreeData_DC_Type& t,
                                       const undelete::TFILE_RECORD* record, const QString& path,
                                       const QStringList& masks, const QString& root) {
  pump();
  if (stopped() || !record || !record->DirItems || record->NumDirItems == 0)
    return;
  const QString upper = path.toUpper();
  if (upper.contains(u"{ALL DELETED"_s) || upper.contains(u":\\RECYCLER"_s) || upper.contains(u":\\RECYCLED"_s) ||
      upper.contains(u":\\$RECYCLE.BIN"_s) || upper.contains(u":\\SYSTEM VOLUME INFORMATION"_s) ||
      !Folder_NotExcepted(path))
    return;
  const auto flush = qScopeGuard([&] { flushRows(Tree); });
  std::optional<ScanContext> at;
  for (quint32 i = 0; i < record->NumDirItems; ++i) {
    if (stopped())
      return;
    const undelete::TDIR_ITEM& item = record->DirItems[i];
    const undelete::TFILE_RECORD* r = item.aRecord;
    if (!r || r->Flags & undelete::FLAG_DELETED || !item.FileName || !item.FileName->Name)
      continue;
    const QString name = QString::fromUtf16(item.FileName->Name).trimmed();
    if (name.isEmpty() || name == u"."_s || name == u".."_s || name.contains(u'\\') || name.contains(u'/'))
      continue;  // a name that is no single path step never leads anywhere else
    if (r->IsDir) {
      ++Stat_Scanned_Folders;
      // The rows gathered so far go out first, because the sub-folder fills the same buffer.
      flushRows(Tree);
      scanSnapshotFolder(Tree, t, r, path + name + u'\\', masks, root);
      continue;
    }
    const QString upperName = upperCased(name);
    bool hit = false;
    for (const QString& m : masks)
      if (nogui_DC::Wildcard_Match(upperName, m)) {
        hit = true;
        break;
      }
    if (!hit)
      continue;
    Entry e;
    e.name = name;
    e.attributes = r->Attr;
    e.size = qint64(undelete::DataSize(r));
    // Deletion goes by the identity of what is on disk now; a name the snapshot lists but the
    // disk does not hold (or holds as a link) is not offered.
    if (!platform::FolderWalk::identityOf(path + name, &e.device, &e.inode) || e.isLink())
      continue;
    // Files and folders are mixed in this listing, so the context may be used again after
    // sub-folders have added their names to the index; the reference it holds must stay valid
    // through that.
    if (!at)
      at.emplace(path, root, m_pathsUpper, m_pendingRows, 1);
    checkAndAdd(Tree, t, e, *at);
  }
}

// ---- tree helpers ------------------------------------------------------------------------------

int TDriveCleaner::Count_FilesInThisGroup(TVirtualTreeModel* Tree, int ID, qint64& CheckedCount,
                                          qint64& CheckedMB) const {
  // Both sums are set before the tree is tested, so the caller gets zeros even without one.
  // CheckedMB receives the plain sum of the sizes, with no conversion.
  CheckedCount = 0;
  CheckedMB = 0;
  int count = 0;
  if (!Tree)
    return 0;
  for (TVirtualNode* n : Tree->AllNodes()) {
    const auto* r = rowOf(n);
    if (!r || r->IsHeader || r->TypeID != ID)
      continue;
    ++count;
    if (isChecked(n)) {
      ++CheckedCount;
      CheckedMB += r->Size;
    }
  }
  return count;
}

TVirtualNode* TDriveCleaner::Find_Header_for_ThisType(TVirtualTreeModel* Tree, int TypeID) const {
  if (!Tree)
    return nullptr;
  // Headers are looked for at the top level only, and a negative TypeID matches none.
  for (const auto& n : Tree->RootNode()->children)
    if (const auto* r = rowOf(n.get()); r && r->IsHeader && r->TypeID >= 0 && r->TypeID == TypeID)
      return n.get();
  return nullptr;
}

int TDriveCleaner::Count_Objects_without_Headers(TVirtualTreeModel* Tree, bool checkedOnly) const {
  int count = 0;
  if (!Tree)
    return 0;
  for (TVirtualNode* n : Tree->AllNodes())
    if (const auto* r = rowOf(n); r && !r->IsHeader && (!checkedOnly || isChecked(n)))
      ++count;
  return count;
}

TVirtualNode* TDriveCleaner::Find_Node_By_Path(TVirtualTreeModel* Tree, const QString& Path) const {
  if (!Tree)
    return nullptr;
  for (TVirtualNode* n : Tree->AllNodes())
    if (const auto* r = rowOf(n); r && r->FullPath.compare(Path, Qt::CaseInsensitive) == 0)
      return n;
  return nullptr;
}

// Answers -1, 0 or 1. Text is compared without regard to case and the size as a number, so 9 comes
// before 10. A node without a record, or an unknown column, counts as equal.
int TDriveCleaner::DefaultEvent_CompareNodes(const TVirtualNode* a, const TVirtualNode* b, int column) {
  const auto* x = rowOf(a);
  const auto* y = rowOf(b);
  if (!x || !y)
    return 0;
  auto cmp = [](const QString& p, const QString& q) {
    const int c = p.toUpper().compare(q.toUpper());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  switch (column) {
  case 0: return cmp(x->FileName, y->FileName);
  case 1: return cmp(x->Extension, y->Extension);
  case 2: return cmp(x->Folder, y->Folder);
  case 3: return x->Size < y->Size ? -1 : x->Size > y->Size ? 1 : 0;
  default: return 0;
  }
}

// ---- deletion ----------------------------------------------------------------------------------

void TDriveCleaner::DeleteFiles(TVirtualTreeModel* Tree, TVirtualTreeModel* TypeTree, bool VisibleNodesOnly) {
  if (!Tree)
    return;
  Status_Search = false;
  Status_Delete = true;
  DeleteOutcome.clear();
  // Messages are processed only when this runs on the application's main thread; a worker thread
  // must not do that.
  const bool onGuiThread = QCoreApplication::instance() &&
                           QThread::currentThread() == QCoreApplication::instance()->thread();
  // A folder's rows follow each other: its files go through one handle of it.
  platform::FolderWalk::ListedRemoval removal(FLAG_RECYCLEFILES);
  // A list of bare pointers taken before the loop: rows must not be removed from the tree while it
  // runs, not even by a handler that is called during pump.
  const std::vector<TVirtualNode*> rows = Tree->AllNodes();
  removal.expectFiles(qsizetype(rows.size()));
  for (TVirtualNode* n : rows) {
    if (stopped())
      break;
    if (onGuiThread)
      pump();
    auto* r = rowOf(n);
    if (!r || !isChecked(n) || (VisibleNodesOnly && !n->visible))
      continue;
    // Headers stand for no file, and recycle bin rows are left to Empty_RecycleBinRows.
    if (r->IsHeader || r->TypeID == 997)
      continue;
    if (OnDeleteProgress)
      OnDeleteProgress();
    bool done = false;
    win::DWORD error = 0;
    // A folder that has received something since the search is noted as kept and not as an error.
    if (r->TypeID == 996) {
      done = platform::FolderWalk::removeEmptyFolderIfSame(r->SearchRoot, r->FullPath, r->Device, r->Inode,
                                                           FLAG_RECYCLEFILES, &error);
      if (done)
        DeleteOutcome.done(1, r->Size, StepOutcome::Kind::Folder);
      else if (error == win::ERROR_DIR_NOT_EMPTY)
        DeleteOutcome.kept(StepOutcome::Said::NoLongerEmpty, r->FullPath);
      else
        DeleteOutcome.refused(error ? error : win::DWORD(win::ERROR_ACCESS_DENIED), r->FullPath);
    } else {
      const platform::FolderWalk::Removal answer =
          r->Regular ? removal.removeRegular(r->SearchRoot, r->FullPath, r->Device, r->Inode, &error)
                     : removal.remove(r->SearchRoot, r->FullPath, r->Device, r->Inode, &error);
      done = CleanerOutcome::note(DeleteOutcome, answer, error, r->FullPath, r->Size);
      if (!done)
        debug(u"***[Error "_s + QString::number(error) + u"] unable to delete file="_s + r->FullPath);
    }
    if (done)
      r->Deleted = true;
  }
  // After an abort no folders are tidied up either.
  if (!stopped())
    Remove_EmptySubDirs_AfterDelete(TypeTree);
  Status_Search = false;
  Status_Delete = false;
}

void TDriveCleaner::Remove_EmptySubDirs_AfterDelete(TVirtualTreeModel* TypeTree) {
  if (!TypeTree)
    return;
  if (m_protected.isEmpty()) {
    if (FUsersDir.isEmpty())
      determineProfiles();
    collectProtectedFolders();
  }
  for (const auto& node : TypeTree->RootNode()->children) {
    const auto* t = node->Data<TTreeData_DC_Type>();
    if (!t || !isChecked(node.get()))
      continue;
    for (int i = 0; i < t->Dirs.size(); ++i) {
      if (t->RemoveEmptySubDirs.value(i)) {
        // The length test turns away drive roots as well as the empty text that a macro without a
        // value gives.
        const QString f = Expand_PathMacros(t->Dirs.at(i));
        // The category's folder itself stays: only the empty folders that left below it count.
        if (f.size() > 3 && walkAllowed(*t, f))
          Remove_EmptyFolders_Below(withSlash(f), withSlash(f));
      }
      if (t->Filters.value(i).toUpper() == u"ID21_HARDCODED_ACTION"_s) {
        for (const QString& F : ID21_InstallerCache_Detected_Folders) {
          Remove_EmptyFolders_Below(F, F);
          if (!isProtectedFolder(F.toUpper()) && Folder_NotExcepted(F)) {
            // A read-only mark would make the removal fail, so the attributes are reset first.
            // RemoveDirectoryW takes away empty folders only, so one that still holds files stays.
            win::SetFileAttributesW(F, win::FILE_ATTRIBUTE_NORMAL);
            if (win::RemoveDirectoryW(F))
              DeleteOutcome.emptiedFolders(1);
          }
          // The driver folders lie one level below the vendor's folder, as with
          // "C:\NVIDIA\DisplayDriver\", so the vendor's folder is tried too once its contents are
          // gone.
          for (const QString& vendor : {u"C:\\NVIDIA\\"_s, u"C:\\ATI\\"_s, u"C:\\AMD\\"_s})
            if (F.toUpper().contains(vendor)) {
              Remove_EmptyFolders_Below(vendor, vendor);
              if (win::RemoveDirectoryW(vendor))
                DeleteOutcome.emptiedFolders(1);
            }
        }
      }
    }
  }
}

// Removes the empty folders below Path. Path itself goes only if it differs from StartPath; the
// calls in this code pass the same folder for both and thereby keep it.
int TDriveCleaner::Remove_EmptyFolders_Below(const QString& Path, const QString& StartPath) {
  auto f = Folder::open(Path);
  if (!f)
    return 0;
  const bool self = withSlash(Path).compare(withSlash(StartPath), Qt::CaseInsensitive) != 0;
  int removed = removeEmptyBelow(*f, withSlash(Path));
  // The handle is given up before the folder is removed, so that no open handle of this process
  // stands in the way.
  f.reset();
  if (self && Folder_NotExcepted(Path) && !isProtectedFolder(withSlash(Path).toUpper()) && win::RemoveDirectoryW(Path))
    ++removed;
  DeleteOutcome.emptiedFolders(removed);
  return removed;
}

// Goes to the deepest folders first, so a chain A\B\C without files disappears in one pass: C is
// gone when B is tried, and B when A is, which makes 3.
int TDriveCleaner::removeEmptyBelow(Folder& f, const QString& path) {
  QList<Entry> entries;
  if (!f.list(&entries))
    return 0;
  int removed = 0;
  for (const Entry& e : entries) {
    if (!e.isFolder() || e.name.startsWith(u'.'))
      continue;
    const QString sub = path + e.name + u'\\';
    auto child = f.openChild(e.name);
    if (!child)
      continue;
    removed += removeEmptyBelow(*child, sub);
    // Closed before its removal is tried through the parent's handle.
    child.reset();
    // A folder still holding something is simply not removed.
    if (Folder_NotExcepted(sub) && !isProtectedFolder(sub.toUpper()) && f.removeEmptyChild(e.name))
      ++removed;
  }
  return removed;
}

int TDriveCleaner::Delete_AfterOwnFilters(TVirtualTreeModel* Tree, TVirtualTreeModel* TypeTree) {
  if (!TypeTree || TypeTree->RootNodeCount() == 0)
    return 0;
  for (const auto& node : TypeTree->RootNode()->children) {
    if (stopped())
      break;
    const auto* t = node->Data<TTreeData_DC_Type>();
    if (!t || !isChecked(node.get()))
      continue;
    debug(u"OwnFilter: Check RemoveEmptySubDirs for "_s + t->Display);
    // Filters for all disks are left out, and the single flag at index 0 holds for the whole
    // filter.
    if (t->All_HDDs || !t->RemoveEmptySubDirs.value(0))
      continue;
    for (const QString& d : t->Dirs) {
      const QString f = Expand_PathMacros(d);
      if (f.size() <= 3 || LeadsOutOfMachine(f))
        continue;
      debug(u"OwnFilter: RemoveEmptySubDirs="_s + f);
      Remove_EmptyFolders_Below(withSlash(f), withSlash(f));
    }
  }
  return 0;
}

// Removes the listed recycle bin items if the group's header is ticked; the check marks of the
// single rows are not read. The number removed is returned, and their size goes into bytes if the
// caller gave it.
int TDriveCleaner::Empty_RecycleBinRows(TVirtualTreeModel* Tree, qint64* bytes) {
  if (bytes)
    *bytes = 0;
  TVirtualNode* header = Find_Header_for_ThisType(Tree, 997);
  if (!header || !isChecked(header))
    return 0;
  // The bin is read anew, and only items that match a row's folder and name are removed. What was
  // thrown away after the search has no row and stays.
  const QList<platform::Trash::Item> items = platform::Trash::items();
  int removed = 0;
  std::vector<TVirtualNode*> gone;
  for (const auto& child : header->children) {
    const auto* r = rowOf(child.get());
    if (!r || r->TypeID != 997)
      continue;
    for (const platform::Trash::Item& it : items) {
      if (it.trashFolder == r->Rare.get().TrashFolder && it.name == r->Rare.get().TrashName) {
        // Cleared so that an error from an earlier call is not reported as the reason. If the
        // failed removal sets none, access denied is noted instead.
        win::SetLastError(0);
        if (platform::Trash::remove(it)) {
          ++removed;
          if (bytes)
            *bytes += r->Size;
          gone.push_back(child.get());
          DeleteOutcome.done(1, r->Size, StepOutcome::Kind::File);
        } else {
          const win::DWORD error = win::GetLastError();
          DeleteOutcome.refused(error ? error : win::DWORD(win::ERROR_ACCESS_DENIED), r->FullPath, r->Size);
        }
        break;
      }
    }
  }
  // Done after the loop, because deleting a node inside it would change the list of children being
  // walked.
  Tree->DeleteNodes(gone);
  if (header->children.empty())
    Tree->DeleteNode(header);
  return removed;
}

void TDriveCleaner::MoveDeletedNodes(TVirtualTreeModel* Tree, TVirtualTreeModel* TreeDeleted) {
  if (!Tree || !TreeDeleted)
    return;
  std::vector<TVirtualNode*> gone;
  for (TVirtualNode* n : Tree->AllNodes()) {
    auto* r = rowOf(n);
    if (!r || !r->Deleted)
      continue;
    // The flag is cleared before the move, so the record does not arrive in the other tree still
    // marked. The nodes are gathered first because moving them changes the tree.
    r->Deleted = false;
    gone.push_back(n);
  }
  Tree->MoveRecordsTo(gone, TreeDeleted, TCheckType::ctNone);
}

// ---- exceptions --------------------------------------------------------------------------------

bool TDriveCleaner::Add_To_Ausnahmen(const QString& add, QStringList* Liste) {
  if (!Liste)
    return false;
  const QString t = add.trimmed();
  if (t.isEmpty() || nogui_DC::StringList_IndexOfText(*Liste, t) >= 0)
    return false;
  Liste->append(t);
  return true;
}

// Replaces both lists. The upper-cased copies that the rules read are not touched here; they
// follow with the next Update_UpperCased_Ausnahmen, which each of the two searches calls at its
// start.
void TDriveCleaner::Load_AusnahmeListen_FromFiles(const QString& Filename_FileListe, const QString& Filename_OrdnerListe) {
  Ausnahmen_Files.clear();
  Ausnahmen_Ordner.clear();
  for (const QString& l : nogui_DC_Ini::ReadLines(Filename_FileListe))
    Add_To_Ausnahmen(l, &Ausnahmen_Files);
  for (const QString& l : nogui_DC_Ini::ReadLines(Filename_OrdnerListe))
    Add_To_Ausnahmen(l, &Ausnahmen_Ordner);
}

void TDriveCleaner::Sync_Ausnahmen_From_Items(const QList<TAusnahmeItem>& items) {
  Ausnahmen_Files.clear();
  Ausnahmen_Ordner.clear();
  // Image index 1 stands for a file and 0 for a folder, the same numbers that
  // Sync_Ausnahmen_To_Items gives out. Items with another index are dropped.
  for (const TAusnahmeItem& i : items) {
    if (i.imageIndex == 1)
      Add_To_Ausnahmen(i.caption, &Ausnahmen_Files);
    else if (i.imageIndex == 0)
      Add_To_Ausnahmen(i.caption, &Ausnahmen_Ordner);
  }
}

QList<TAusnahmeItem> TDriveCleaner::Sync_Ausnahmen_To_Items() const {
  QList<TAusnahmeItem> out;
  for (const QString& f : Ausnahmen_Files)
    out.append({f, 1});
  for (const QString& f : Ausnahmen_Ordner)
    out.append({f, 0});
  // The sort is stable, so where a file and a folder have the same caption, the file stays first.
  std::stable_sort(out.begin(), out.end(), [](const TAusnahmeItem& a, const TAusnahmeItem& b) {
    return a.caption.localeAwareCompare(b.caption) < 0;
  });
  return out;
}

void TDriveCleaner::Update_UpperCased_Ausnahmen() {
  UpperCased_Ausnahmen_Files.clear();
  UpperCased_Ausnahmen_Ordner.clear();
  for (const QString& f : Ausnahmen_Files)
    UpperCased_Ausnahmen_Files << f.toUpper();
  for (const QString& f : Ausnahmen_Ordner)
    UpperCased_Ausnahmen_Ordner << f.toUpper();
  // The file list must be sorted for the binary searches in checkAndAdd and
  // Update_Ausnahmen_in_Tree. It is sorted after upper-casing, since the lookups compare
  // upper-cased text.
  UpperCased_Ausnahmen_Files.sort();
  UpperCased_Ausnahmen_Ordner.sort();
}

// An exception holds wherever it occurs in the path, so "C:\TEMP" also covers "C:\TEMPLATES\",
// while "C:\TEMP\" does not.
bool TDriveCleaner::Folder_NotExcepted(const QString& Path) const {
  if (UpperCased_Ausnahmen_Ordner.isEmpty())
    return true;
  const QString upper = Path.toUpper();
  // Empty entries are skipped, because each string contains the empty one and all folders would be
  // excepted.
  for (const QString& e : UpperCased_Ausnahmen_Ordner)
    if (!e.isEmpty() && upper.contains(e))
      return false;
  return true;
}

// Unticks the rows that an exception now covers. It works in one direction: rows that are already
// unticked are passed over, so taking an exception back does not tick them again.
void TDriveCleaner::Update_Ausnahmen_in_Tree(TVirtualTreeModel* Tree) {
  Update_UpperCased_Ausnahmen();
  if (!Tree)
    return;
  auto isFileException = [&](const QString& s) {
    return std::binary_search(UpperCased_Ausnahmen_Files.cbegin(), UpperCased_Ausnahmen_Files.cend(), s.toUpper());
  };
  for (TVirtualNode* n : Tree->AllNodes()) {
    const auto* r = rowOf(n);
    if (!r || r->IsHeader || !isChecked(n))
      continue;
    if (isFileException(r->FileName) || isFileException(r->FullPath) || !Folder_NotExcepted(r->Folder) ||
        !Folder_NotExcepted(r->Folder + u'\\'))
      Tree->SetCheckStateDirect(n, TCheckState::csUncheckedNormal);
  }
}
