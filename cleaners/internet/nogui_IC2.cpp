/*
 * Finds what browsers leave on the disk and in the registry, lists it as rows in a tree and
 * deletes the ticked rows. Create_Headers builds the header nodes first, because Search looks its
 * parent nodes up there and hands them to the per-browser search routines. Files reach the tree
 * through addFileAt, which claims each by device and inode, and then Add_Row, which may batch rows
 * until FlushRows. DeleteChecked walks the same rows, asks again whether their browser runs, and
 * gathers the results in DeleteOutcome. MoveDeletedNodes then carries the deleted rows over to a
 * second tree. NewSearch has to come before a repeated search, since claims and running-browser
 * answers last until then.
 */
#include "cleaners/internet/nogui_IC2.h"

#include "cleaners/CleanerOutcome.h"
#include "cleaners/internet/nogui_IC2_Chromium.h"
#include "cleaners/internet/nogui_IC2_EdgeLegacy.h"
#include "cleaners/internet/nogui_IC2_FireFox.h"
#include "cleaners/internet/nogui_IC2_IE.h"
#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "platform/ListingRun.h"
#include "platform/FolderWalk.h"
#include "platform/MachineDatabase.h"
#include "platform/MachineFiles.h"
#include "platform/MachineProcesses.h"
#include "platform/NotPicked.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <QHash>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace FW = platform::FolderWalk;

namespace nogui_IC2 {

// The pressed state counts as ticked too, while the mixed state of a header with some rows
// unticked does not.
bool IsChecked(const TVirtualNode* n) {
  return n->checkState == TCheckState::csCheckedNormal || n->checkState == TCheckState::csCheckedPressed;
}
// Null comes back for a null node, and callers also test the record itself before they read it.
TTreeData_InternetCleaner* Rec(TVirtualNode* n) { return n ? n->Data<TTreeData_InternetCleaner>() : nullptr; }
const TTreeData_InternetCleaner* Rec(const TVirtualNode* n) {
  return n ? n->Data<TTreeData_InternetCleaner>() : nullptr;
}
QString Host(const QString& windowsPath) { return platform::WinPath::toHost(windowsPath); }
bool IsFolder(const QString& windowsPath) { return !windowsPath.isEmpty() && win::DirectoryExists(windowsPath); }
bool FileExists(const QString& windowsPath) { return !windowsPath.isEmpty() && win::FileExists(windowsPath); }

// The first bytes of a regular file of the machine; false when it cannot be read.
bool ReadHead(const QString& windowsPath, int count, QByteArray* head, qint64* size = nullptr) {
  // Opened before it is examined, so the type, the size and the bytes all come from the same open
  // file even if the name is replaced meanwhile.
  platform::MachineFiles::Fd fd(platform::MachineFiles::openForRead(Host(windowsPath)));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  if (size)
    *size = st.st_size;
  head->resize(count);
  const ssize_t got = ::pread(fd.get(), head->data(), std::size_t(count), 0);
  if (got < 0)
    return false;
  // A file shorter than asked for gives a shorter head and still succeeds. A caller comparing with
  // a full signature must therefore compare lengths too, as QByteArray's == does.
  head->resize(qsizetype(got));
  return true;
}

// Tells whether a journal may be listed as a leftover. An unreadable file answers false, so in
// doubt it is treated as live. An empty file is cold, 28 zero bytes are cold, and one nonzero byte
// among them makes it live.
bool JournalIsCold(const QString& windowsPath) {
  QByteArray head;
  qint64 size = 0;
  if (!ReadHead(windowsPath, 28, &head, &size))
    return false;
  if (size == 0)
    return true;
  // A rollback journal is live only while its header carries the magic; PERSIST mode zeroes it.
  for (char c : head)
    if (c != 0)
      return false;
  return true;
}

// Builds two levels: a tristate header for each browser and below it one for each kind. With six
// browsers, six kinds and the one pair left out that is 6 + 35 = 41 headers. A second call adds
// none, because add returns a header that already stands.
void Create_Headers(TVirtualTreeModel* tree, bool checkBoxes) {
  namespace PM = ProjectMessages;
  struct Browser {
    TBrowserType type;
    int stripe;
    const QString* text;
  };
  const Browser browsers[] = {{bt_ie, 111, &PM::MESSAGE_IC_FILTER_BROWSER1},
                              {bt_Edge, 220, &PM::MESSAGE_IC_FILTER_BROWSER6},
                              {bt_FireFox, 112, &PM::MESSAGE_IC_FILTER_BROWSER2},
                              {bt_Chrome, 115, &PM::MESSAGE_IC_FILTER_BROWSER4},
                              {bt_EdgeChrome, 250, &PM::MESSAGE_IC_FILTER_BROWSER7},
                              {bt_opera, 113, &PM::MESSAGE_IC_FILTER_BROWSER3}};
  struct Kind {
    TObjectType type;
    int stripe;
    const QString* text;
  };
  const Kind kinds[] = {{bo_Cache, 123, &PM::MESSAGE_IC_FILTER_TYP1_QX8},
                        {bo_Cookie, 124, &PM::MESSAGE_IC_FILTER_TYP2_QX20},
                        {bo_History, 125, &PM::MESSAGE_IC_FILTER_TYP3_QX8},
                        {bo_Session, 57, &PM::MESSAGE_IC_FILTER_TYP5},
                        {bo_FormData, 122, &PM::MESSAGE_IC_FILTER_TYP6_QX20},
                        {bo_Other, 66, &PM::MESSAGE_IC_FILTER_TYP4}};
  auto add = [&](TVirtualNode* parent, TBrowserType b, TObjectType k, int stripe, const QString& t1,
                 const QString& t2) {
    // Asked for bo_Any the lookup returns the browser's top header, and asked for a kind the one
    // below it, so the same test serves both levels.
    if (TVirtualNode* existing = TInternetCleaner2::Find_RootNode_ForBrowser(tree, b, k))
      if (Rec(existing)->ObjectType == k)
        return existing;
    TTreeData_InternetCleaner r;
    r.BrowserType = b;
    r.ObjectType = k;
    r.IsHeader = true;
    r.StripeIndex = stripe;
    r.HeaderText1 = t1;
    r.HeaderText2 = t2;
    // Without check boxes the headers are plain captions, which suits a tree that only shows
    // results.
    TVirtualNode* n = tree->AddChild(parent, r, checkBoxes ? TCheckType::ctTriStateCheckBox : TCheckType::ctNone);
    if (checkBoxes)
      n->checkState = TCheckState::csCheckedNormal;
    return n;
  };
  for (const Browser& b : browsers) {
    TVirtualNode* top = add(nullptr, b.type, bo_Any, b.stripe, *b.text, PM::MESSAGE_IC_HEADERS_QX20);
    for (const Kind& k : kinds) {
      // Internet Explorer gets no session header, so a lookup for that pair answers null.
      if (b.type == bt_ie && k.type == bo_Session)
        continue;
      add(top, b.type, k.type, k.stripe, *k.text, QString());
    }
  }
}

} // namespace nogui_IC2

using namespace nogui_IC2;

namespace {

// An empty path stays empty: with a backslash added, an unknown folder would turn into the root of
// a drive.
QString withSlashIC2(const QString& p) { return p.isEmpty() || p.endsWith(u'\\') ? p : p + u'\\'; }

// Names of the direct subfolders, without those that begin with a dot. A folder that cannot be
// opened or listed gives the same empty list as one without subfolders.
QStringList subfolderNames(const QString& windowsFolder) {
  QStringList names;
  std::unique_ptr<FW::Folder> f = FW::Folder::open(windowsFolder);
  QList<FW::Entry> entries;
  if (!f || !f->list(&entries))
    return names;
  for (const FW::Entry& e : entries)
    if (e.isFolder() && !e.name.startsWith(u'.'))
      names << e.name;
  return names;
}

bool endsWithCI(const QString& s, const QString& tail) { return s.endsWith(tail, Qt::CaseInsensitive); }

// The explicit length of 16 keeps the zero byte that ends the signature, which a plain C string
// conversion would drop. A file of fewer than 16 bytes gives a shorter head and is no database.
bool isSqliteDatabase(const QString& windowsPath) {
  QByteArray head;
  return ReadHead(windowsPath, 16, &head) && head == QByteArray("SQLite format 3\0", 16);
}

// Opera history of the "default" folder stands below Opera's own headers.
TBrowserType headerBrowserOf(TBrowserType b) { return b == bt_Opera2024 ? bt_opera : b; }

} // namespace

// Order matters here: the Firefox profiles need the roaming path, the cached copies need the Opera
// folders already chosen, and readUserFolders needs the local path.
TInternetCleaner2::TInternetCleaner2(TVirtualTreeModel* Tree) : fTree(Tree) {
  NewSearch();
  const QString roaming = withSlashIC2(quib_apptools2::Get_SpecialFolder(nullptr, 26));
  const QString local = withSlashIC2(quib_apptools2::Get_SpecialFolder(nullptr, 28));
  FUserDataPath_Roaming = roaming;
  FUserDataPath_Local = local;
  FUserDataPath_LocalLow = local.size() > 8 ? local.chopped(1) + u"Low\\"_s : QString();
  fillFireFoxProfiles();
  // The first folder that exists wins, so the more specific Opera\Opera\profile has to stand
  // before its parent Opera\Opera.
  for (const QString& p : QStringList{local + u"Opera\\Opera75\\profile"_s, local + u"Opera\\Opera7\\profile"_s,
                           local + u"Opera\\Opera\\profile"_s, local + u"Opera\\Opera"_s,
                           local + u"Opera Software\\Opera Stable"_s})
    if (!local.isEmpty() && IsFolder(p)) {
      OperaPath = p.trimmed();
      break;
    }
  if (!roaming.isEmpty()) {
    if (IsFolder(roaming + u"Opera\\Opera"_s))
      OperaPath_Roaming = roaming + u"Opera\\Opera"_s;
    else if (IsFolder(roaming + u"Opera Software\\Opera Stable"_s))
      OperaPath_Roaming = roaming + u"Opera Software\\Opera Stable"_s;
  }
  // These copies stay those of the user the program started with. Get_LocalPaths_forUser begins
  // from them each time, so it never has to know which user was set before.
  Cached_OperaPath = OperaPath;
  Cached_OperaPath_Roaming = OperaPath_Roaming;
  Cached_FUserDataPath_Roaming = FUserDataPath_Roaming;
  Cached_FUserDataPath_Local = FUserDataPath_Local;
  Cached_FUserDataPath_LocalLow = FUserDataPath_LocalLow;
  readUserFolders();
}

TInternetCleaner2::~TInternetCleaner2() = default;

// Takes the user's name and the folder of all users out of the local path.
// C:\Users\me\AppData\Local loses two parts and becomes C:\Users\me, which splits into the user
// "me" and the folder C:\Users. A path with too few parts leaves both empty, and then no other
// user's paths can be formed.
void TInternetCleaner2::readUserFolders() {
  QString p = FUserDataPath_Local;
  while (p.endsWith(u'\\'))
    p.chop(1);
  for (int i = 0; i < 2; ++i) {
    const int slash = int(p.lastIndexOf(u'\\'));
    if (slash < 0)
      return;
    p.truncate(slash);
  }
  const int slash = int(p.lastIndexOf(u'\\'));
  if (slash < 0)
    return;
  FCurrentUser = p.mid(slash + 1);
  FUsersDir = p.left(slash);
  debug(u"Dir="_s + FUsersDir);
  debug(u"CurrentUser="_s + FCurrentUser);
  // Each remaining subfolder is taken for a user, whatever it holds. The own folder is left out by
  // its exact spelling, "Default User" in any case.
  for (const QString& name : subfolderNames(FUsersDir + u'\\')) {
    if (name == FCurrentUser || name.compare(u"Default User"_s, Qt::CaseInsensitive) == 0)
      continue;
    FUserFolders << name;
    debug(name);
  }
}

// The list is emptied first, so a change of user cannot leave the earlier user's profiles in it.
// Without a roaming path the folder name would be a relative one, hence no lookup.
void TInternetCleaner2::fillFireFoxProfiles() {
  FireFox_ProfileDirs.clear();
  if (!FUserDataPath_Roaming.isEmpty())
    FireFox_ProfileDirs = subfolderNames(FireFox_ProfilesFolder());
}

QString TInternetCleaner2::FireFox_ProfilesFolder() const {
  return FUserDataPath_Roaming + u"Mozilla\\FireFox\\profiles\\"_s;
}

// A name is noted once, compared without regard to case, and the reason given first is the one
// that stays. The lock covers both containers, so a reader never sees the name without its reason.
void TInternetCleaner2::NoteNotCleaned(const QString& FileName, const QString& Reason) {
  {
    QMutexLocker locker(&m_notCleanedLock);
    if (m_notCleaned.contains(FileName, Qt::CaseInsensitive))
      return;
    m_notCleaned << FileName;
    if (!Reason.isEmpty())
      m_notCleanedReason.insert(FileName, Reason);
  }
  // Logged after the lock is released, so that a Debug handler may call NotCleaned or
  // NotCleanedLine without waiting for a lock its own thread holds.
  debug(NotCleanedText(FileName, Reason));
}

// Hands out a copy made under the lock, which the caller may walk while further names are noted.
QStringList TInternetCleaner2::NotCleaned() const {
  QMutexLocker locker(&m_notCleanedLock);
  return m_notCleaned;
}

std::unique_ptr<FW::Folder> TInternetCleaner2::OpenFolder(const QString& WindowsFolder) {
  std::unique_ptr<FW::Folder> f = FW::Folder::open(WindowsFolder);
  // The error code is read first in this condition, before IsFolder makes calls of its own that
  // could replace it. Of the failures only "not picked" on a folder that exists is noted; a folder
  // that is simply missing is nothing to report.
  if (!f && win::GetLastError() == platform::ERROR_NOT_PICKED && IsFolder(WindowsFolder))
    NoteNotCleaned(WindowsFolder, StepOutcome::reasonOf(platform::ERROR_NOT_PICKED));
  return f;
}

// False means missing, not opened or not listed. The folder is counted as scanned as soon as it
// exists, even when opening it then fails.
bool TInternetCleaner2::ListFolder(const QString& WindowsFolder, QList<FW::Entry>* entries) {
  if (!IsFolder(WindowsFolder))
    return false;
  ++Stat_ScannedFolders;
  std::unique_ptr<FW::Folder> f = OpenFolder(WindowsFolder);
  return f && f->list(entries);
}

// The reason is looked up by the exact spelling, so pass the name as NotCleaned returned it;
// another spelling gives the line without a reason.
QString TInternetCleaner2::NotCleanedLine(const QString& FileName) const {
  QMutexLocker locker(&m_notCleanedLock);
  return NotCleanedText(FileName, m_notCleanedReason.value(FileName));
}

QString TInternetCleaner2::NotCleanedText(const QString& FileName, const QString& Reason) {
  return u"not cleaned: "_s + FileName + (Reason.isEmpty() ? QString() : u": "_s + Reason);
}

// Forgets everything that belongs to one search. Were the claims in m_listed kept, a repeated
// search would take each file for already listed and leave it out. DeleteOutcome is not touched
// here; DeleteChecked clears that one itself.
void TInternetCleaner2::NewSearch() {
  {
    QMutexLocker locker(&m_notCleanedLock);
    m_notCleaned.clear();
    m_notCleanedReason.clear();
  }
  Stat_ScannedFiles = 0;
  Stat_ScannedFolders = 0;
  Stat_ScannedRegValues = 0;
  Stat_ScannedDBEntries = 0;
  SearchKept.clear();
  m_runningAtSearch.clear();
  Status_Search = false;
  Status_Delete = false;
  m_listed.clear();
}

// True for the first caller that names a file, so each file becomes one row however many searches
// come across it. This search's own set is asked first, then the one of the whole run.
bool TInternetCleaner2::claimForListing(quint64 device, quint64 inode) {
  // A pair of zeros means the identity is unknown. It must not enter the set, or the second
  // unknown file would pass for a duplicate of the first.
  if (device != 0 || inode != 0) {
    // A set does not grow when the value is in it already: inserting the same pair twice leaves
    // the size at 1, and that second call answers false.
    const qsizetype before = m_listed.size();
    m_listed.insert({device, inode});
    if (m_listed.size() == before)
      return false;
  }
  return FW::claimForListing(device, inode);
}

// Points all paths at another user's folders, or back at the own ones when the name is empty. The
// running answers go because they rest partly on lock files below the old paths.
void TInternetCleaner2::Get_LocalPaths_forUser(const QString& UserName) {
  m_runningAtSearch.clear();
  OperaPath = Cached_OperaPath;
  OperaPath_Roaming = Cached_OperaPath_Roaming;
  FUserDataPath_Roaming = Cached_FUserDataPath_Roaming;
  FUserDataPath_Local = Cached_FUserDataPath_Local;
  FUserDataPath_LocalLow = Cached_FUserDataPath_LocalLow;
  if (!UserName.isEmpty() && !FCurrentUser.isEmpty()) {
    const QString from = u'\\' + FCurrentUser + u'\\';
    const QString to = u'\\' + UserName + u'\\';
    for (QString* s : {&OperaPath, &OperaPath_Roaming, &FUserDataPath_Roaming, &FUserDataPath_Local,
                       &FUserDataPath_LocalLow}) {
      const int at = int(s->indexOf(from));
      if (at >= 0)
        s->replace(at, from.size(), to);
    }
  }
  // Comes last because it lists the profiles below the roaming path just set.
  fillFireFoxProfiles();
}

// Any one of the three flags ends a scan. scanDir asks before each entry, so rows added up to then
// remain in place.
bool TInternetCleaner2::stopped() const { return ABORT_NOW || global::AbortRequested || global::AppClosing; }

void TInternetCleaner2::debug(const QString& line) const {
  if (Debug)
    Debug(line);
  else
    qDebug().noquote() << line;
}

// Without a runner the work is done at once on the calling thread, which then has to be the one
// that owns the tree.
void TInternetCleaner2::onTree(const std::function<void()>& f) {
  if (RunOnTreeThread)
    RunOnTreeThread(f);
  else
    f();
}

// Decides whether a browser's data must be left alone. Where a browser has no data folder here,
// the answer is false even if its program runs, as there is nothing to protect.
// FLAG_IGNORE_WHEN_BROWSERS_ARE_OPEN turns the check off for all of them.
bool TInternetCleaner2::is_Browser_running(TBrowserType BrowserTyp) {
  if (FLAG_IGNORE_WHEN_BROWSERS_ARE_OPEN)
    return false;
  namespace MP = platform::MachineProcesses;
  switch (BrowserTyp) {
  case bt_FireFox: {
    if (FireFox_ProfileDirs.isEmpty())
      return false;
    if (!MP::byImageName(u"firefox.exe"_s).isEmpty())
      return true;
    // The profile's lock also finds a Firefox that runs under another image name, which the search
    // by name above misses.
    for (const QString& f : FireFox_ProfileDirs)
      if (MP::firefoxLockHolder(Host(FUserDataPath_Roaming + u"Mozilla\\Firefox\\Profiles\\"_s + f)))
        return true;
    return false;
  }
  case bt_opera: {
    if (OperaPath.isEmpty() && OperaPath_Roaming.isEmpty())
      return false;
    if (!MP::byImageName(u"opera.exe"_s).isEmpty())
      return true;
    for (const QString& p : {OperaPath, OperaPath_Roaming})
      if (!p.isEmpty() && MP::chromiumLockHolder(Host(p)))
        return true;
    return false;
  }
  case bt_Chrome:
  case bt_EdgeChrome: {
    const QString userData = FUserDataPath_Local + (BrowserTyp == bt_Chrome ? u"Google\\Chrome\\User Data"_s
                                                                            : u"Microsoft\\Edge\\User Data"_s);
    // The Default folder stands for a browser in use on this account; the lock, however, is looked
    // up on User Data, one level higher.
    if (!IsFolder(userData + u"\\Default"_s))
      return false;
    if (!MP::byImageName(BrowserTyp == bt_Chrome ? u"chrome.exe"_s : u"msedge.exe"_s).isEmpty())
      return true;
    return MP::chromiumLockHolder(Host(userData)).has_value();
  }
  case bt_Edge: {
    const qsizetype n = MP::byImageName(u"MicrosoftEdgeCP.exe"_s).size();
    debug(u"Detect EdgeCP procs ; Count="_s + QString::number(n));
    // A single process does not count as an open browser; from two on it does.
    return n > 1;
  }
  // Internet Explorer ends up here, so its rows are never held back for a running browser.
  default:
    return false;
  }
}

// The processes with that image name come first, followed by holders of a profile lock not among
// them yet. Unlike is_Browser_running it looks neither at the ignore flag nor at whether the data
// folder exists.
QList<platform::MachineProcesses::Process> TInternetCleaner2::Browser_Processes(TBrowserType BrowserTyp,
                                                                              const QString& exeName) {
  namespace MP = platform::MachineProcesses;
  QList<MP::Process> list = MP::byImageName(exeName);
  auto add = [&](const std::optional<MP::Process>& p) {
    if (!p)
      return;
    // Compared by process id, since a browser found by name usually holds the lock as well and
    // would otherwise stand in the list twice.
    for (const MP::Process& q : list)
      if (q.pid == p->pid)
        return;
    list << *p;
  };
  switch (BrowserTyp) {
  case bt_FireFox:
    for (const QString& f : FireFox_ProfileDirs)
      add(MP::firefoxLockHolder(Host(FUserDataPath_Roaming + u"Mozilla\\Firefox\\Profiles\\"_s + f)));
    break;
  case bt_Chrome:
    add(MP::chromiumLockHolder(Host(FUserDataPath_Local + u"Google\\Chrome\\User Data"_s)));
    break;
  case bt_EdgeChrome:
    add(MP::chromiumLockHolder(Host(FUserDataPath_Local + u"Microsoft\\Edge\\User Data"_s)));
    break;
  case bt_opera:
    for (const QString& p : {OperaPath, OperaPath_Roaming})
      if (!p.isEmpty())
        add(MP::chromiumLockHolder(Host(p)));
    break;
  default:
    break;
  }
  return list;
}

// Every row passes through here. With RunOnTreeThread set it is only queued and null comes back,
// so callers cannot count on getting the node.
TVirtualNode* TInternetCleaner2::Add_Row(TVirtualNode* RootNode, const TTreeData_InternetCleaner& rec) {
  TTreeData_InternetCleaner row = rec;
  // What a running browser holds is listed as kept, as its deletion would keep it.
  const int browser = headerBrowserOf(row.BrowserType);
  // Asked once per browser and remembered, as the check looks through processes and lock files and
  // there may be thousands of rows. The answer holds until NewSearch or a change of user.
  auto running = m_runningAtSearch.constFind(browser);
  if (running == m_runningAtSearch.constEnd())
    running = m_runningAtSearch.insert(browser, is_Browser_running(TBrowserType(browser)));
  if (running.value()) {
    row.KeptBrowserOpen = true;
    SearchKept.kept(StepOutcome::Said::BrowserOpen, row.FullPath.isEmpty() ? row.EntryText : row.FullPath, row.Size);
  }
  if (RunOnTreeThread) {
    m_pending.emplace_back(RootNode, std::move(row));
    // Passing rows on in blocks of 512 saves a change of thread per row. What is left below that
    // number waits for an explicit FlushRows.
    if (m_pending.size() >= 512)
      FlushRows();
    return nullptr;
  }
  return placeRow(RootNode, std::move(row));
}

TVirtualNode* TInternetCleaner2::placeRow(TVirtualNode* RootNode, TTreeData_InternetCleaner&& rec) {
  // Read before the record is moved into the tree, after which rec must not be used.
  const bool kept = rec.KeptBrowserOpen;
  TVirtualNode* added = fTree->AddChild(RootNode, std::move(rec), kept ? TCheckType::ctNone : TCheckType::ctCheckBox);
  // A kept row has neither a box nor a tick, so it cannot be chosen for deletion.
  added->checkState = kept ? TCheckState::csUncheckedNormal : TCheckState::csCheckedNormal;
  return added;
}

void TInternetCleaner2::FlushRows() {
  if (m_pending.empty())
    return;
  std::vector<std::pair<TVirtualNode*, TTreeData_InternetCleaner>> batch;
  // The queue is emptied before the tree work starts, so a row that arrives meanwhile goes into a
  // new batch and none is placed twice.
  batch.swap(m_pending);
  // The lambda refers to the local batch, so RunOnTreeThread has to return only after the work is
  // done.
  onTree([&] {
    for (auto& [parent, rec] : batch)
      placeRow(parent, std::move(rec));
  });
}

namespace {
// The files SQLite keeps beside a database of that name.
const QString companionTails[] = {u"-journal"_s, u"-wal"_s, u"-shm"_s};

// Case counts here, because the names are later looked up as the exact database name plus the
// tail.
bool isCompanionName(const QString& name) {
  for (const QString& tail : companionTails)
    if (name.endsWith(tail))
      return true;
  return false;
}

// The plain files of a folder's listing that are named as a database's companions.
using CompanionEntries = QHash<QString, FW::Entry>;
// Keyed by the full name, so that a database finds its companions without asking the disk again.
// Links are left out: a link's target is not a file SQLite put beside the database.
CompanionEntries companionEntriesOf(const QList<FW::Entry>& entries) {
  CompanionEntries out;
  for (const FW::Entry& e : entries)
    if (!e.isFolder() && !e.isLink() && isCompanionName(e.name))
      out.insert(e.name, e);
  return out;
}

// A database row takes the companions found beside it, each claimed as the file it is: a
// companion another row of the run lists (a cold journal the cache lists) stays that row's.
void takeCompanions(TInternetCleaner2* ic, TTreeData_InternetCleaner& r, const CompanionEntries* listed) {
  QList<TTreeData_InternetCleaner::Companion> found;
  for (const QString& tail : companionTails) {
    TTreeData_InternetCleaner::Companion c;
    c.path = r.FullPath + tail;
    // Inside a folder scan the listing already has size and identity. For a single file there is
    // no listing, and each possible name is looked up on the disk.
    if (listed) {
      const auto it = listed->constFind(r.EntryText + tail);
      if (it == listed->constEnd())
        continue;
      c.device = it->device;
      c.inode = it->inode;
      c.size = it->size;
    } else {
      struct stat st {};
      if (!platform::MachineFiles::statHost(Host(c.path), &st, false) || !S_ISREG(st.st_mode))
        continue;
      c.device = quint64(st.st_dev);
      c.inode = quint64(st.st_ino);
      c.size = st.st_size;
    }
    found << c;
  }
  // The signature is read only when a companion was found, which spares opening every ordinary
  // file. A file that merely has such a neighbour but is no database takes none.
  if (found.isEmpty() || !isSqliteDatabase(r.FullPath))
    return;
  for (const auto& c : found)
    if (ic->claimForListing(c.device, c.inode)) {
      // The row then stands for all of them: a database of 1000 bytes with a WAL of 200 and a
      // shared-memory file of 32 gets a Size of 1232, and Objects grows by 2. deleteFileRow relies
      // on that sum.
      r.Companions << c;
      ++r.Objects;
      r.Size += c.size;
    }
}

// Turns one file into a row, or answers false when it is left out. The tests by name and state
// come before the claim, so a file turned away by them remains free for another search. A negative
// FileSize and a zero identity mean "not known yet" and are looked up here.
bool addFileAt(TInternetCleaner2* ic, TVirtualNode* RootNode, const QString& FullFileName, qint64 FileSize,
               TBrowserType BrowserType, TObjectType objTyp, bool checkInUse, const QString& extra,
               const QString& root, quint64 dev, quint64 ino, const CompanionEntries* listed,
               const TTreeData_InternetCleaner::SiteFolder* site = nullptr) {
  if (checkInUse && !FileExists(FullFileName))
    return false;
  if (checkInUse && platform::FileOps::inUseByOtherProcess(FullFileName)) {
    // Left out as Windows would refuse it, and said: the search names what it keeps.
    struct stat st {};
    const qint64 bytes = FileSize >= 0 ? FileSize
                         : platform::MachineFiles::statHost(Host(FullFileName), &st) ? qint64(st.st_size) : 0;
    ic->SearchKept.kept(StepOutcome::Said::InUse, FullFileName, bytes);
    return false;
  }
  // Counts what was looked at, so files turned away further down are included; those in use are
  // not.
  ++ic->Stat_ScannedFiles;
  const int slash = int(FullFileName.lastIndexOf(u'\\'));
  const QString name = slash < 0 ? FullFileName : FullFileName.mid(slash + 1);
  const QString folder = slash < 0 ? FullFileName : FullFileName.left(slash);
  if (BrowserType == bt_ie && name.toUpper() == u"CONTAINER.DAT"_s)
    return false;
  // A WAL or shared-memory file is part of its live database; a journal only when cold.
  if (endsWithCI(name, u"-wal"_s) || endsWithCI(name, u"-shm"_s))
    return false;
  if (endsWithCI(name, u"-journal"_s) && !JournalIsCold(FullFileName))
    return false;
  TTreeData_InternetCleaner r;
  r.BrowserType = BrowserType;
  r.ObjectType = objTyp;
  if (FileSize < 0) {
    struct stat st {};
    FileSize = platform::MachineFiles::statHost(Host(FullFileName), &st) ? st.st_size : 0;
  }
  r.Size = FileSize;
  r.FullPath = FullFileName;
  r.LocationText = folder;
  r.EntryText = name;
  // The extra text is a cookie's host; for other kinds it is dropped.
  if (!extra.isEmpty() && (objTyp == bo_Cookie || objTyp == bo_CookieHTML5))
    r.CookieHost = extra;
  // Removal is later given this folder together with the file's path. A file added singly has its
  // own folder as root.
  r.SearchRoot = root.isEmpty() ? folder : root;
  // Without an identity neither the claim nor the later deletion could tell this file from another
  // one of the same path, so it is not listed.
  if (dev == 0 && ino == 0 && !FW::identityOf(FullFileName, &dev, &ino))
    return false;
  // Listed already by this search or by another cleaner of the same run: one file, one count.
  if (!ic->claimForListing(dev, ino))
    return false;
  r.Device = dev;
  r.Inode = ino;
  if (site)
    r.OwnFolder = *site;
  takeCompanions(ic, r, listed);
  ic->Add_Row(RootNode, r);
  return true;
}

// Handles the files of one folder first and then goes down into its subfolders. The counter added
// runs on through the whole recursion.
void scanDir(TInternetCleaner2* ic, FW::Folder& f, const QString& dir, const QString& filter, TVirtualNode* RootNode,
             TBrowserType Browser, TObjectType ObjectType, bool recursive, bool checkInUse, quint32& added,
             const QString& extra, const QString& root, int depth,
             const TTreeData_InternetCleaner::SiteFolder* site = nullptr) {
  QList<FW::Entry> entries;
  if (!f.list(&entries))
    return;
  const QString mask = filter.toUpper();
  // Both masks mean every file. Taken literally, "*.*" could miss names without a dot, which are
  // common in browser caches.
  const bool all = filter == u"*.*"_s || filter == u"*"_s;
  // Built from the whole listing before the mask applies: with a mask such as *.sqlite the WAL
  // file does not match itself but is still found for its database.
  const CompanionEntries companions = companionEntriesOf(entries);
  for (const FW::Entry& e : entries) {
    if (ic->stopped())
      return;
    // Links are not followed, so the scan neither leaves the folder nor runs in circles.
    if (e.isFolder() || e.isLink())
      continue;
    if (!all && !quib_strings::Str_MatchMask(e.name.toUpper(), mask))
      continue;
    if (addFileAt(ic, RootNode, dir + e.name, e.size, Browser, ObjectType, checkInUse, extra, root, e.device, e.inode,
                  &companions, site))
      ++added;
  }
  // The starting folder has depth 0. A folder at depth 64 still opens its children, and those at
  // 65 have their files listed but go no deeper.
  if (!recursive || depth > 64)
    return;
  for (const FW::Entry& e : entries) {
    if (!e.isFolder() || e.name.startsWith(u'.'))
      continue;
    // Opened from the parent that is already open, not by its path again. A subfolder that cannot
    // be opened is passed over and the scan goes on.
    std::unique_ptr<FW::Folder> child = f.openChild(e.name);
    if (child)
      scanDir(ic, *child, dir + e.name + u'\\', filter, RootNode, Browser, ObjectType, true, checkInUse, added, extra,
              root, depth + 1, site);
  }
}
} // namespace

bool TInternetCleaner2::Add_File_To_Tree(TVirtualNode* RootNode, const QString& FullFileName, qint64 FileSize,
                                         TBrowserType BrowserType, TObjectType objTyp, bool Check_if_FileInUse,
                                         const QString& ExtraInformation) {
  // addFileAt tests for existence only together with the in-use check, so the other case is
  // covered here.
  if (!Check_if_FileInUse && !FileExists(FullFileName))
    return false;
  return addFileAt(this, RootNode, FullFileName, FileSize, BrowserType, objTyp, Check_if_FileInUse, ExtraInformation,
                   QString(), 0, 0, nullptr);
}

void TInternetCleaner2::Add_FilesFromDir(const QString& dir, const QString& Filter, TVirtualNode* RootNode,
                                         TBrowserType Browser, TObjectType ObjectType, bool recursive,
                                         bool Check_if_FileInUse, quint32& FilesAdded,
                                         const QString& ExtraInformation) {
  // A folder that does not open adds no rows; OpenFolder has noted it if it was not picked.
  // FilesAdded is only counted up, so callers may sum over several folders but have to set it to
  // zero first.
  std::unique_ptr<FW::Folder> f = OpenFolder(dir);
  if (!f)
    return;
  const QString root = dir.endsWith(u'\\') ? dir.chopped(1) : dir;
  scanDir(this, *f, withSlashIC2(dir), Filter, RootNode, Browser, ObjectType, recursive, Check_if_FileInUse, FilesAdded,
          ExtraInformation, root, 0);
}

// Lists all files of one site's folder and remembers the folder on each row, so that it can go too
// once emptied. Parent C:\p and folder "site" give the scan path C:\p\site\, the removal root C:\p
// and the folder C:\p\site.
void TInternetCleaner2::Add_SiteFolder(const QString& Parent, const FW::Entry& Folder, TVirtualNode* RootNode,
                                       TBrowserType Browser, TObjectType ObjectType, quint32& FilesAdded,
                                       const QString& Host) {
  if (!Folder.isFolder())
    return;
  const QString parent = withSlashIC2(Parent);
  const QString dir = parent + Folder.name + u'\\';
  std::unique_ptr<FW::Folder> f = OpenFolder(dir);
  // Still the folder the parent's listing saw, not one a link or a swap put in its place.
  if (!f || f->device() != Folder.device || f->inode() != Folder.inode)
    return;
  const TTreeData_InternetCleaner::SiteFolder site{parent.chopped(1), dir.chopped(1), Folder.device, Folder.inode};
  scanDir(this, *f, dir, u"*.*"_s, RootNode, Browser, ObjectType, true, false, FilesAdded, Host, dir.chopped(1), 0,
          &site);
}

// Create_Headers makes no header for these kinds, so a lookup with them unmapped would answer
// null. Their rows therefore share a related header but keep their own kind.
TObjectType TInternetCleaner2::HeaderKindOf(TObjectType kind) {
  switch (kind) {
  case bo_CookieHTML5:
    return bo_Cookie;
  case bo_DownloadHistory:
  case bo_IE_TypedURLs:
    return bo_History;
  case bo_Passwords:
    return bo_FormData;
  default:
    return kind;
  }
}

TVirtualNode* TInternetCleaner2::Find_RootNode_ForBrowser(TVirtualTreeModel* Tree, TBrowserType Browser,
                                                          TObjectType ObjectType) {
  if (!Tree)
    return nullptr;
  // Rows of the newer Opera folder have no header of their own and are sent to Opera's.
  Browser = headerBrowserOf(Browser);
  for (const auto& n : Tree->RootNode()->children) {
    const TTreeData_InternetCleaner* r = Rec(n.get());
    if (!r || !r->IsHeader || r->BrowserType != Browser)
      continue;
    if (r->ObjectType == ObjectType || ObjectType == bo_Any)
      return n.get();
    for (const auto& c : n->children) {
      const TTreeData_InternetCleaner* cr = Rec(c.get());
      if (cr && cr->IsHeader && cr->BrowserType == Browser && cr->ObjectType == ObjectType)
        return c.get();
    }
    // There is one top header per browser, so once its children lack the kind the search is over.
    return nullptr;
  }
  return nullptr;
}

// Runs the routines for the browser and kind asked for, with bt_Any and bo_Any meaning all. A file
// two routines come across goes to the one called first, since the claim refuses it the second
// time; changing the order can thus move files between headers.
void TInternetCleaner2::Search(TVirtualNode*, TBrowserType Browser, TObjectType ObjectType) {
  if (ABORT_NOW)
    return;
  auto want = [&](TBrowserType b) { return Browser == b || Browser == bt_Any; };
  auto kind = [&](TObjectType k) { return ObjectType == k || ObjectType == bo_Any; };
  auto header = [&](TBrowserType b, TObjectType k) { return Find_RootNode_ForBrowser(fTree, b, HeaderKindOf(k)); };
  const QString chrome = FUserDataPath_Local + u"Google\\Chrome\\"_s;
  const QString edge = FUserDataPath_Local + u"Microsoft\\Edge\\"_s;
  const QString L = FUserDataPath_Local + u"Opera Software\\Opera Stable\\"_s;
  const QString R = FUserDataPath_Roaming + u"Opera Software\\Opera Stable\\"_s;
  const QStringList operaCache = {L, L + u"Default\\"_s, R, R + u"Default\\"_s};
  const QStringList operaOther = {L, R, L + u"Default\\"_s, R + u"Default\\"_s};
  using namespace nogui_IC2_Chromium;
  if (want(bt_ie)) {
    if (kind(bo_Cache))
      nogui_IC2_IE::IE_Search_Cache(this, header(bt_ie, bo_Cache));
    if (kind(bo_Cookie))
      nogui_IC2_IE::IE_Search_Cookies(this, header(bt_ie, bo_Cookie));
    if (kind(bo_History))
      nogui_IC2_IE::IE_Search_History(this, header(bt_ie, bo_History));
  }
  if (want(bt_Edge)) {
    namespace E = nogui_IC2_EdgeLegacy;
    if (kind(bo_Cache))
      E::EdgeLegacy_Search_Cache(this, header(bt_Edge, bo_Cache));
    if (kind(bo_Cookie))
      E::EdgeLegacy_Search_Cookies(this, header(bt_Edge, bo_Cookie));
    if (kind(bo_History))
      E::EdgeLegacy_Search_History(this, header(bt_Edge, bo_History));
    if (kind(bo_DownloadHistory))
      E::EdgeLegacy_Search_DownloadHistory(this, header(bt_Edge, bo_DownloadHistory));
    if (kind(bo_Other))
      E::EdgeLegacy_Search_Other(this, header(bt_Edge, bo_Other));
  }
  if (want(bt_FireFox)) {
    namespace F = nogui_IC2_FireFox;
    if (kind(bo_Cache))
      F::FireFox_Search_Cache(this, header(bt_FireFox, bo_Cache));
    if (kind(bo_Cookie))
      F::FireFox_Search_Cookies(this, header(bt_FireFox, bo_Cookie));
    if (kind(bo_History))
      F::FireFox_Search_History(this, header(bt_FireFox, bo_History));
    if (kind(bo_DownloadHistory))
      F::FireFox_Search_DownloadHistory(this, header(bt_FireFox, bo_DownloadHistory));
    if (kind(bo_FormData))
      F::FireFox_Search_FormData(this, header(bt_FireFox, bo_FormData));
    if (kind(bo_Passwords))
      F::FireFox_Search_Passwords(this, header(bt_FireFox, bo_Passwords));
    if (kind(bo_Session))
      F::FireFox_Search_Session(this, header(bt_FireFox, bo_Session));
    if (kind(bo_Other))
      F::FireFox_Search_Other(this, header(bt_FireFox, bo_Other));
  }
  // Chrome and the newer Edge share the same routines and differ only in the type on the rows and
  // in the base folder.
  for (const auto& [b, base] : {std::pair{bt_Chrome, chrome}, std::pair{bt_EdgeChrome, edge}}) {
    if (!want(b))
      continue;
    if (kind(bo_Cache))
      Chromium_Search_Cache(b, this, header(b, bo_Cache), base);
    if (kind(bo_Cookie))
      Chromium_Search_Cookies(b, this, header(b, bo_Cookie), base);
    if (kind(bo_History))
      Chromium_Search_History(b, this, header(b, bo_History), base);
    if (kind(bo_DownloadHistory))
      Chromium_Search_DownloadHistory(b, this, header(b, bo_DownloadHistory), base);
    if (kind(bo_Passwords))
      Chromium_Search_Passwords(b, this, header(b, bo_Passwords), base);
    if (kind(bo_Session))
      Chromium_Search_Session(b, this, header(b, bo_Session), base);
    if (kind(bo_Other))
      Chromium_Search_Other(b, this, header(b, bo_Other), base);
  }
  if (want(bt_opera)) {
    if (kind(bo_Cache))
      for (const QString& f : operaCache)
        Chromium_Search_Cache(bt_opera, this, header(bt_opera, bo_Cache), f);
    if (kind(bo_Cookie))
      for (const QString& f : operaOther)
        Chromium_Search_Cookies(bt_opera, this, header(bt_opera, bo_Cookie), f);
    if (kind(bo_History)) {
      // The same roaming base is searched under both Opera types, and both use the one history
      // header.
      Chromium_Search_History(bt_opera, this, header(bt_opera, bo_History), R);
      Chromium_Search_History(bt_Opera2024, this, header(bt_opera, bo_History), R);
    }
    if (kind(bo_DownloadHistory))
      for (const QString& f : operaOther)
        Chromium_Search_DownloadHistory(bt_opera, this, header(bt_opera, bo_DownloadHistory), f);
    if (kind(bo_Passwords))
      for (const QString& f : operaOther)
        Chromium_Search_Passwords(bt_opera, this, header(bt_opera, bo_Passwords), f);
    if (kind(bo_Session))
      Chromium_Search_Session(bt_opera, this, header(bt_opera, bo_Session), R);
  }
  // Places the last block, which is below 512 rows and would otherwise never reach the tree.
  FlushRows();
}

// The file goes, and with a database its companions: those listed with it by the identity the
// search saw, any other beside it now because a stale journal or WAL would meet the browser's
// new database of that name. A cold journal listed on a row of its own is that row's (it harms
// no new database). Objects and Size become what went and was counted here.
TInternetCleaner2::FileRowRemoval TInternetCleaner2::deleteFileRow(TTreeData_InternetCleaner* r) {
  using FW::Removal;
  // Settled before the removal, because afterwards there is no file left to read the signature
  // from.
  const bool database = !r->Companions.isEmpty() || isSqliteDatabase(r->FullPath);
  // Size covers the companions as well, so they are taken off again: 1232 - 200 - 32 leaves 1000
  // for the file itself.
  qint64 ownBytes = r->Size;
  for (const auto& c : std::as_const(r->Companions))
    ownBytes -= c.size;
  win::DWORD error = 0;
  const Removal file =
      FW::removeListedFile(r->SearchRoot, r->FullPath, r->Device, r->Inode, FLAG_RECYCLEFILES, &error);
  // When the main file stays, its companions stay as well, since a database without its WAL can
  // lose what was not yet written back.
  if (!CleanerOutcome::note(DeleteOutcome, file, error, r->FullPath, ownBytes))
    return FileRowRemoval::Stays;
  qint64 objects = 0, bytes = 0;
  if (file != Removal::RemovedEarlier) {
    objects = 1;
    bytes = ownBytes;
  }
  for (const QString& tail : companionTails) {
    TTreeData_InternetCleaner::Companion c;
    c.path = r->FullPath + tail;
    bool listed = false;
    for (const auto& l : std::as_const(r->Companions))
      if (l.path == c.path) {
        c = l;
        listed = true;
      }
    struct stat st {};
    const bool present = platform::MachineFiles::statHost(Host(c.path), &st, false) && S_ISREG(st.st_mode);
    // A file of the same name with another identity was created after the search and is not the
    // one that was listed.
    const bool same = present && quint64(st.st_dev) == c.device && quint64(st.st_ino) == c.inode;
    // Covers companions that are new or were replaced. They go only beside a real database, with
    // the identity they have now. A listed companion that is missing skips this block and keeps
    // its old identity for the call below.
    if (!listed || (present && !same)) {
      if (!database || !present || (tail == companionTails[0] && JournalIsCold(c.path)))
        continue;
      c.device = quint64(st.st_dev);
      c.inode = quint64(st.st_ino);
      c.size = st.st_size;
    }
    // A listed companion already gone is as good as deleted.
    const Removal answer = FW::removeListedFile(r->SearchRoot, c.path, c.device, c.inode, FLAG_RECYCLEFILES, &error);
    // A companion that stays does not undo the row: the main file is gone, and the refusal is
    // recorded in DeleteOutcome.
    if (!CleanerOutcome::note(DeleteOutcome, answer, error, c.path, c.size)) {
      debug(u"companion stays: "_s + c.path);
    } else if (answer != Removal::RemovedEarlier) {
      ++objects;
      bytes += c.size;
    }
  }
  // The row now reports what really went. With the file of 1000 and the shared-memory file of 32
  // removed but the WAL refused, that is 2 objects and 1032 bytes.
  r->Objects = qint32(objects);
  r->Size = bytes;
  return objects == 0 ? FileRowRemoval::CountedElsewhere : FileRowRemoval::Counted;
}

// Deletes the ticked rows below RootNode, or in the whole tree when it is null. The result counts
// file rows only; typed addresses and database entries are not in it, so take the full account
// from DeleteOutcome.
quint32 TInternetCleaner2::DeleteChecked(TVirtualNode* RootNode, TBrowserType Browser, TObjectType ObjectType) {
  if (ABORT_NOW)
    return 0;
  quint32 result = 0;
  // The loop below passes over nodes in this set, so entries left from an earlier walk would make
  // it skip rows.
  m_handledThisWalk.clear();
  std::vector<TVirtualNode*> nodes;
  if (RootNode) {
    // A node belongs to the range when RootNode is among its ancestors at any depth; RootNode
    // itself is not included.
    for (TVirtualNode* n : fTree->AllNodes())
      for (TVirtualNode* p = n->parent; p; p = p->parent)
        if (p == RootNode) {
          nodes.push_back(n);
          break;
        }
  } else {
    nodes = fTree->AllNodes();
  }
  // A browser that runs now holds its profile: nothing of it is touched, whether it ran at the
  // search or not (deleting its cache or databases under it corrupts them).
  QHash<int, bool> running;
  // One answer per browser serves the whole walk, so all its rows are treated alike and the
  // processes are not searched for each row.
  auto runs = [&](TBrowserType b) {
    b = headerBrowserOf(b);
    auto it = running.constFind(b);
    if (it == running.constEnd())
      it = running.insert(b, is_Browser_running(b));
    return it.value();
  };
  auto wanted = [&](TVirtualNode* n) {
    const TTreeData_InternetCleaner* r = Rec(n);
    return r && IsChecked(n) && !r->IsHeader && !r->Deleted && !r->KeptBrowserOpen &&
           (Browser == bt_Any || r->BrowserType == Browser) &&
           (ObjectType == bo_Any || r->ObjectType == ObjectType);
  };
  // The typed addresses live in the registry: they go only into a backup, and when that cannot
  // be made this deletion deletes nothing.
  BackupRefused = false;
  DeleteOutcome.clear();
  bool typedUrls = false;
  // Only addresses that would really be deleted call for a backup, so those of a running browser
  // do not count.
  for (TVirtualNode* n : nodes)
    typedUrls = typedUrls || (wanted(n) && Rec(n)->ObjectType == bo_IE_TypedURLs && !runs(Rec(n)->BrowserType));
  if (typedUrls && !nogui_IC2_IE::IE_Backup_TypedURLs(BackupFile)) {
    BackupRefused = true;
    const QString why = Backup_Registry::Backup_ErrorText().section(u"\r\n"_s, 0, 0);
    // Each chosen row is reported as skipped with the reason, files included, since this walk
    // deletes none of them. Only the first line of the error text is used.
    for (TVirtualNode* n : nodes)
      if (wanted(n)) {
        DeleteOutcome.skipped(why, Rec(n)->FullPath.isEmpty() ? Rec(n)->EntryText : Rec(n)->FullPath, Rec(n)->Size);
      }
    return 0;
  }
  QList<TTreeData_InternetCleaner::SiteFolder> emptiedSites;
  for (TVirtualNode* n : nodes) {
    if (ABORT_NOW || global::AbortRequested)
      break;
    TTreeData_InternetCleaner* r = Rec(n);
    // Tested again at this point because the state of a row can change while earlier rows are
    // handled.
    if (!wanted(n) || m_handledThisWalk.contains(n))
      continue;
    if (runs(r->BrowserType)) {
      // Listed and ticked, but its browser runs now: said, not silently left.
      for (qint32 i = 0; i < r->Objects; ++i)
        DeleteOutcome.kept(StepOutcome::Said::BrowserOpen, i == 0 ? (r->FullPath.isEmpty() ? r->EntryText : r->FullPath) : QString(),
                           i == 0 ? r->Size : 0);
      if (OnDeleteProgress)
        OnDeleteProgress();
      continue;
    }
    // A typed-address row is known by having neither a file nor a database, as it lives in the
    // registry alone.
    if (r->ObjectType == bo_IE_TypedURLs && r->FullPath.isEmpty() && r->DBFile.isEmpty()) {
      // Deleted once the registry saved it: a failed save leaves the addresses on the disk.
      StepOutcome typed;
      RegistryChanges changes(typed);
      const int count = nogui_IC2_IE::IE_Delete_TypedURLs(this);
      win::HKEY typedRoot = 0;
      QString typedKey;
      nogui_IC2_IE::IE_TypedURLsKey(&typedRoot, &typedKey);
      changes.done(typedRoot, typedKey, count, count > 0 ? r->Size : 0, StepOutcome::Kind::RegistryValue);
      // Each value that was not deleted counts as refused. With 3 of 5 gone, i runs over 3 and 4,
      // and only the first of the two carries the name.
      if (count < r->Objects)
        for (qint32 i = count; i < r->Objects; ++i)
          typed.refused(win::ERROR_ACCESS_DENIED, i == count ? r->EntryText : QString());
      if (changes.confirm() && count > 0)
        r->Deleted = true;
      DeleteOutcome.add(typed);
    } else if (!r->FullPath.isEmpty()) {
      if (deleteFileRow(r) != FileRowRemoval::Stays) {
        r->Deleted = true;
        ++result;
        // Only remembered here, because later rows may still have files in the same folder.
        if (!r->OwnFolder.path.isEmpty())
          emptiedSites << r->OwnFolder;
      }
    } else if (!r->DBFile.isEmpty() && !r->DBKeyValue.isEmpty()) {
      // Rows with a key value go through the database's own entries. This has to be tested before
      // the whole-table case below, or a single entry would take its table with it.
      Delete_DBRows(r->BrowserType, r->ObjectType, r->DBTable, r->DBFile);
      continue;  // the rows' progress is stepped there
    } else if (!r->DBFile.isEmpty() && !r->DBTable.isEmpty()) {
      if (Delete_DBTable(r->DBFile, r->DBTable))
        r->Deleted = true;
    }
    if (OnDeleteProgress)
      OnDeleteProgress();
  }
  // After a stop the folders are left, as rows not reached may still have files in them.
  if (!ABORT_NOW && !global::AbortRequested)
    removeEmptiedSiteFolders(emptiedSites);
  return result;
}

// Many rows name the same folder: a site with 200 deleted files gives 200 entries but one attempt.
// Device and inode identify it, not the path.
void TInternetCleaner2::removeEmptiedSiteFolders(const QList<TTreeData_InternetCleaner::SiteFolder>& folders) {
  QSet<QPair<quint64, quint64>> done;
  for (const TTreeData_InternetCleaner::SiteFolder& f : folders) {
    if (done.contains({f.device, f.inode}))
      continue;
    done.insert({f.device, f.inode});
    // Only a tree that holds no file any more goes: a file of the site that stayed (unticked,
    // refused, added since) keeps it, and the deletion said so for that file.
    win::DWORD error = 0;
    if (FW::removeEmptyFolderIfSame(f.root, f.path, f.device, f.inode, FLAG_RECYCLEFILES, &error))
      DeleteOutcome.emptiedFolders(1);
    else
      debug(u"site folder stays ("_s + QString::number(error) + u"): "_s + f.path);
  }
}

// Works in two passes, so the tree is not changed while it is being walked.
void TInternetCleaner2::MoveDeletedNodes(TVirtualTreeModel* Tree, TVirtualTreeModel* TreeDeleted) {
  std::vector<TVirtualNode*> gone;
  for (TVirtualNode* n : Tree->AllNodes()) {
    const TTreeData_InternetCleaner* r = Rec(n);
    if (r && r->Deleted && !r->IsHeader)
      gone.push_back(n);
  }
  for (TVirtualNode* n : gone) {
    auto* r = n->Data<TTreeData_InternetCleaner>();
    // Cleared before the move, as the second tree gets the record as it stands.
    r->Deleted = false;
    TVirtualNode* parent = Find_RootNode_ForBrowser(TreeDeleted, r->BrowserType, HeaderKindOf(r->ObjectType));
    // The data leaves the node here, so r is not to be used afterwards; the parent is looked up
    // above for that reason. The emptied nodes are removed together at the end.
    TreeDeleted->AddChild(parent, std::move(n->data), TCheckType::ctNone);
  }
  Tree->DeleteNodes(gone);
}

// Returns the objects of all matching rows and gives the ticked share in the two out values.
// CheckedMB receives the plain sum of Size, which for files is bytes. Browser has to be an exact
// type, as bt_Any is not treated as "all" here.
qint32 TInternetCleaner2::Count_Objects(TVirtualNode* StartNode, TBrowserType Browser, TObjectType ObjectType,
                                        quint32& CheckedCount, qint64& CheckedMB) const {
  CheckedCount = 0;
  CheckedMB = 0;
  qint32 count = 0;
  auto visit = [&](const TVirtualNode* n) {
    const TTreeData_InternetCleaner* r = Rec(n);
    if (!r || r->IsHeader || r->BrowserType != Browser || (ObjectType != bo_Any && r->ObjectType != ObjectType))
      return;
    count += r->Objects;
    if (IsChecked(n)) {
      CheckedCount += quint32(r->Objects);
      CheckedMB += r->Size;
    }
  };
  // With a start node only its direct children count, so pass a kind's header, not the browser's
  // top one.
  if (StartNode) {
    for (const auto& c : StartNode->children)
      visit(c.get());
  } else {
    for (TVirtualNode* n : fTree->AllNodes())
      visit(n);
  }
  return count;
}

// Like Count_Objects but regardless of ticks, so TotalCount equals the returned number. TotalMB is
// again the plain sum of Size.
qint32 TInternetCleaner2::Count_Objects_IgnoreChecked(TVirtualNode* StartNode, TBrowserType Browser,
                                                      TObjectType ObjectType, quint32& TotalCount,
                                                      qint64& TotalMB) const {
  TotalCount = 0;
  TotalMB = 0;
  qint32 count = 0;
  auto visit = [&](const TVirtualNode* n) {
    const TTreeData_InternetCleaner* r = Rec(n);
    if (!r || r->IsHeader || r->BrowserType != Browser || (ObjectType != bo_Any && r->ObjectType != ObjectType))
      return;
    count += r->Objects;
    TotalCount += quint32(r->Objects);
    TotalMB += r->Size;
  };
  if (StartNode) {
    for (const auto& c : StartNode->children)
      visit(c.get());
  } else {
    for (TVirtualNode* n : fTree->AllNodes())
      visit(n);
  }
  return count;
}

// Adds up Objects, not nodes, so a database with two companions counts as three. Here bt_Any does
// stand for all browsers.
quint32 TInternetCleaner2::Count_Objects_without_Headers(TVirtualTreeModel* Tree, TBrowserType Browser,
                                                         bool checkedOnly) {
  quint32 count = 0;
  for (TVirtualNode* n : Tree->AllNodes()) {
    const TTreeData_InternetCleaner* r = Rec(n);
    if (!r || r->IsHeader)
      continue;
    if (Browser != bt_Any && r->BrowserType != Browser)
      continue;
    if (checkedOnly && !IsChecked(n))
      continue;
    count += quint32(r->Objects);
  }
  return count;
}

// Turns the path of a storage file into the host it belongs to. Text without ":\" is taken for a
// host already and returned unchanged, as is a path that fits none of the patterns.
QString TInternetCleaner2::Get_Final_Cookie(TBrowserType Browser, TObjectType ObjectType,
                                            const QString& CookieHostServer) const {
  QString s = CookieHostServer;
  if (!s.contains(u":\\"_s))
    return s;
  if (Browser == bt_ie && ObjectType == bo_CookieHTML5) {
    s = s.mid(s.lastIndexOf(u'\\') + 1);
    if (s.contains(u'[') && s.contains(u']'))
      s = s.left(s.indexOf(u'[')) + s.mid(s.lastIndexOf(u']') + 1);
    const int xml = int(s.indexOf(u".xml"_s, 0, Qt::CaseInsensitive));
    if (xml >= 0)
      s.replace(xml, 4, u".com"_s);
    return s;
  }
  const QString upper = s.toUpper();
  for (const QString& scheme : {u"HTTPS_"_s, u"HTTP_"_s}) {
    const int at = int(upper.indexOf(scheme));
    if (at >= 0) {
      s = s.mid(at + scheme.size());
      const int cut = int(s.indexOf(u"_0."_s));
      return cut >= 0 ? s.left(cut) : s;
    }
  }
  // Folder names such as https+++example.com carry the host after the plus signs: from
  // C:\p\https+++example.com\ls\data.sqlite the part up to the next backslash remains,
  // example.com.
  const int plus = int(s.lastIndexOf(u"+++"_s));
  if (plus >= 0) {
    s = s.mid(plus + 3);
    const int cut = int(s.indexOf(u'\\'));
    return cut >= 0 ? s.left(cut) : s;
  }
  return s;
}

bool TInternetCleaner2::is_TrustedCookie(const QString& CookieHostServer) const {
  QString s = CookieHostServer.trimmed().toUpper();
  if (s.startsWith(u'.'))
    s.remove(0, 1);
  if (s.endsWith(u'/'))
    s.chop(1);
  if (s.startsWith(u"WWW."_s))
    s.remove(0, 4);
  if (s.isEmpty())
    return false;
  // Needs the list sorted and in upper case, as Add_to_TrustedCookies keeps it. Filling it in
  // another way without sorting would make entries impossible to find.
  if (std::binary_search(LIST_COOKIES_TRUST.cbegin(), LIST_COOKIES_TRUST.cend(), s))
    return true;
  // Entries with wildcards cannot be found by the binary search, so they are tried one by one
  // after it fails.
  for (const QString& mask : LIST_COOKIES_TRUST)
    if ((mask.contains(u'*') || mask.contains(u'?')) && quib_strings::Str_MatchMask(s, mask))
      return true;
  return false;
}

void TInternetCleaner2::Add_to_TrustedCookies(const QStringList& list) {
  for (const QString& line : list) {
    const QString u = line.trimmed().toUpper();
    if (u.isEmpty())
      continue;
    // The insertion point found keeps the list sorted, and an equal entry standing there means a
    // duplicate, which is dropped. Blank lines are left out.
    const auto it = std::lower_bound(LIST_COOKIES_TRUST.begin(), LIST_COOKIES_TRUST.end(), u);
    if (it == LIST_COOKIES_TRUST.end() || *it != u)
      LIST_COOKIES_TRUST.insert(it, u);
  }
}

// Takes the tick off cookies whose host is on the safe list; it never sets one. Rows of kind
// bo_CookieHTML5 are not looked at.
int TInternetCleaner2::Uncheck_Safe_Cookies_inTree() {
  for (TVirtualNode* n : fTree->AllNodes()) {
    const TTreeData_InternetCleaner* r = Rec(n);
    if (!r || r->IsHeader || r->ObjectType != bo_Cookie || !IsChecked(n) || r->LocationText.isEmpty())
      continue;
    QString s = r->LocationText;
    const int at = int(s.indexOf(u'@'));
    if (at >= 0)
      s = s.mid(at + 1);
    if (s.endsWith(u'\\'))
      s.chop(1);
    if (is_TrustedCookie(s)) {
      fTree->SetCheckStateDirect(n, TCheckState::csUncheckedNormal);
      // The header is set to mixed because not all rows below it are ticked any more. A row
      // directly under the tree's root has no header to change.
      if (n->parent && n->parent != fTree->RootNode())
        fTree->SetCheckStateDirect(n->parent, TCheckState::csMixedNormal);
    }
  }
  return 0;
}

// Gives rows the position of their file extension in FImageList_internal, or -1 for none. Names
// a.JPG, b.gif and c.jpg give the list jpg, gif and the indexes 0, 1, 0. The list is rebuilt each
// time, so indexes from an earlier run do not hold.
void TInternetCleaner2::Add_Images_To_ImagelistInternal_afterSearch() {
  FImageList_internal.clear();
  for (TVirtualNode* n : fTree->AllNodes()) {
    if (ABORT_NOW)
      break;
    TTreeData_InternetCleaner* r = Rec(n);
    if (!r)
      continue;
    r->ImageIndex = -1;
    // Firefox and Chrome rows draw their browser's icon; IE's sessions and other traces are
    // not files of a type.
    if (r->IsHeader || r->BrowserType == bt_FireFox || r->BrowserType == bt_Chrome)
      continue;
    if (r->BrowserType == bt_ie && (r->ObjectType == bo_Session || r->ObjectType == bo_Other))
      continue;
    const int dot = int(r->EntryText.lastIndexOf(u'.'));
    if (dot < 0)
      continue;
    const QString ext = r->EntryText.mid(dot + 1).toLower();
    int i = int(FImageList_internal.indexOf(ext));
    if (i < 0) {
      FImageList_internal << ext;
      i = int(FImageList_internal.size()) - 1;
    }
    r->ImageIndex = i;
  }
}

// Column 2 sorts by size, column 0 by name and any other by location, both without regard to case.
// Nodes without a record count as equal.
int TInternetCleaner2::DefaultEvent_CompareNodes(const TVirtualNode* a, const TVirtualNode* b, int column) {
  const TTreeData_InternetCleaner* ra = Rec(a);
  const TTreeData_InternetCleaner* rb = Rec(b);
  if (!ra || !rb)
    return 0;
  // Compared rather than subtracted: the difference of two 64-bit sizes may not fit the int that
  // is returned.
  if (column == 2)
    return ra->Size < rb->Size ? -1 : ra->Size > rb->Size ? 1 : 0;
  const QString x = (column == 0 ? ra->EntryText : ra->LocationText).toUpper();
  const QString y = (column == 0 ? rb->EntryText : rb->LocationText).toUpper();
  const int c = x.compare(y);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}
