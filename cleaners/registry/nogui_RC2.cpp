/*
 * Finds registry entries that are empty or that name files, folders or keys which are gone, and
 * deletes the chosen ones after saving them to a backup. Search shares the chosen sections out as
 * action numbers between two workers; Run_Action maps each number to its scans, their findings
 * gather in one locked list, and Wait_for_completion moves that list into the tree. The file lists
 * are built before the workers start and freed after they are joined, so scans read them unlocked.
 * The thread that made the engine must keep handling events meanwhile, because a progress step
 * holds its worker until that thread has run it.
 */
#include "cleaners/registry/nogui_RC2.h"

#include "cleaners/CleanerOutcome.h"
#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_cmdline.h"
#include "foundation/quib_files.h"
#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/RegistryStore.h"
#include "platform/WinReg.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "foundation/nogui_OptionsLists.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <thread>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using win::HKEY;
using win::HKEY_CLASSES_ROOT;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;
using win::HKEY_USERS;

namespace {

// The second and third characters decide: "C:\x" passes, while "x.dll", "C:x" and "\\server\x" do
// not. The letter itself is not tested here; Check_File compares it with the fixed drives.
bool isDrivePath(const QString& t) { return t.size() >= 3 && t.at(1) == u':' && t.at(2) == u'\\'; }

// A key this user may not change is no finding, as on Windows; but one in a hive whose file is
// read-only is listed all the same, so that its deletion names the file and the remedy instead of
// the finding going unsaid.
bool writable(HKEY root, const QString& key) {
  return quib_REG::Reg_KeyWritable(root, key) || !win::RegReadOnlyHiveFile(root, key).isEmpty();
}

// An empty name reads the key's default value. The scans take an empty text as nothing to follow
// up.
QString readStr(HKEY root, const QString& key, const QString& name) { return quib_REG::Reg_ReadString(root, key, name); }

// The call's result is not looked at: a key that yields no names simply gives the scan's loop
// nothing to do.
QStringList subKeys(HKEY root, const QString& key) {
  QStringList l;
  quib_REG::Reg_GetSubKeyNames(root, key, l);
  return l;
}

QStringList valueNames(HKEY root, const QString& key) {
  QStringList l;
  quib_REG::Reg_GetValueNames(root, key, l);
  return l;
}

// The key opens and holds neither a value nor a subkey.
bool keyEmpty(HKEY root, const QString& key) {
  win::DWORD values = 0, keys = 0;
  // A key that cannot be counted is reported as not empty, so an unreadable key is not offered for
  // deletion as an empty one.
  if (!quib_REG::Reg_CountValuesAndKeys(root, key, values, keys))
    return false;
  return values == 0 && keys == 0;
}

bool wow64() { return quib_REG::Reg_IsWow64(); }

win::DWORD windowsMajor() { return platform::OsInfo::version().major; }

// One flag for the whole program, which this engine only reads. Scans, workers and the deletion
// ask it between items, so work ends at the border of an item and not in its middle.
bool aborted() { return global::AbortRequested; }

// Besides returning the root, this changes key in place, since the redirection may move the
// current user's key elsewhere. Root and key belong together: a caller that kept the old path with
// the new root would look in the wrong place.
HKEY hkcu(QString& key) {
  HKEY root = HKEY_CURRENT_USER;
  global::Redirect_CurrentUser(root, key);
  return root;
}

// Closing line of a scan.
class Profiler {
public:
  // Measures from construction to destruction. The scans create it after their first early exits,
  // so a scan that was skipped logs no time.
  explicit Profiler(const QString& label) : m_label(label) { m_t.start(); }
  ~Profiler() {
    if (m_write)
      qDebug().noquote() << u"QX-Profiler["_s + QString::number(quintptr(QThread::currentThreadId())) + u"]:  "_s +
                                m_label + u" = "_s + QString::number(m_t.elapsed());
  }
  void cancel() { m_write = false; }

private:
  QString m_label;
  QElapsedTimer m_t;
  bool m_write = true;
};

// Drops the arguments of a command line: in "C:\a\b.exe /x" the first ".EXE" is at 6, so 10
// characters stay. A text without it gives an empty string, which isDrivePath then rejects.
QString cutAfterExe(const QString& text) {
  const qsizetype at = text.toUpper().indexOf(u".EXE"_s);
  return at < 0 ? QString() : text.left(at + 4);
}

// Nothing when there is no backslash at all. checkMmcValue uses it as the shown name unless the
// snap-in gives a better one.
QString lastPart(const QString& path) {
  const qsizetype at = path.lastIndexOf(u'\\');
  return at < 0 ? QString() : path.mid(at + 1);
}

bool isChecked(const TVirtualNode* n) {
  return n->checkState == TCheckState::csCheckedNormal || n->checkState == TCheckState::csCheckedPressed;
}

const TTreeData_RegCleaner* rec(const TVirtualNode* n) { return n ? n->Data<TTreeData_RegCleaner>() : nullptr; }

} // namespace

// ---- worker ---------------------------------------------------------------------------------

TRC2Thread::TRC2Thread(TRegistryCleaner2* rc, const TRegistryCleaner2_Options& options) : Options(options), RC(rc) {}

// Waits for the thread, so a worker should be destroyed only once Finished() is true: one that
// waits for a progress step from this very thread could not be served while it is blocked here.
TRC2Thread::~TRC2Thread() { Join(); }

void TRC2Thread::Start() {
  // The mark is set after Execute has returned. Once it is seen, no further progress step can come
  // from this worker, and joining it needs no event handling.
  m_thread = std::make_unique<std::thread>([this] {
    Execute();
    m_finished = true;
  });
}

// May be called again, as the destructor does after Wait_for_completion: a thread already joined
// is no longer joinable.
void TRC2Thread::Join() {
  if (m_thread && m_thread->joinable())
    m_thread->join();
}

void TRC2Thread::Execute() {
  qDebug().noquote() << u"TRC2Thread started"_s;
  // Actions run one after another in the order Search listed them, and some rely on it: action 11
  // looks for findings that action 7 has already added. A stop request skips the actions not yet
  // begun.
  for (qint32 action : Options.InternalActions) {
    if (m_terminated || aborted())
      break;
    RC->Run_Action(action, [this] { Update_GUI(); }, [this] { return m_terminated.load() || aborted(); });
  }
  qDebug().noquote() << u"TRC2Thread terminate now"_s;
}

void TRC2Thread::Update_GUI() { RC->stepFromWorker(); }

// ---- engine ---------------------------------------------------------------------------------

TRegistryCleaner2::TRegistryCleaner2(TVirtualTreeModel* tree) : FTree(tree), m_gui(new QObject) {
  // With this on, Check_File and Check_Folder answer "present" for a drive that is not in HDDS, so
  // an unplugged disk or a network share does not turn its entries into findings.
  Options.FLAG_CHECK_ONLY_HDDS = true;
  Options.FLAG_CHECK_ONLY_FOR_FILES_IN_THIS_UPPEDDIR.clear();
  // The letters of the fixed drives in one string, such as "CD". The tests look up the upper-cased
  // first character of a path in it.
  Options.HDDS = QString::fromLatin1(quib_files::Drive_FixedLettersAnsi());
  QString w6432;
  quib_cmdline::Env_GetVariable(u"ProgramW6432"_s, w6432, false);
  // A blank variable is stored as empty, by which Fix_ProgramFiles_W6432 knows that it has nothing
  // to put in the place of %ProgramFiles%.
  Options.ProgramDir_W6432 = w6432.trimmed().isEmpty() ? QString() : w6432;
}

TRegistryCleaner2::~TRegistryCleaner2() {
  // The order matters: the workers are asked to stop, the callback is taken away so that queued
  // steps do nothing, and events are served until the threads have ended. m_gui goes last, because
  // the queued steps are delivered to it.
  Stop_All_Threads();
  Progress = nullptr;
  // A worker may wait for a progress step on this thread: keep serving it until all end.
  for (;;) {
    bool all = true;
    for (auto& w : WorkerThreads)
      all = all && w->Finished();
    if (all)
      break;
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  WorkerThreads.clear();
  delete m_gui;
}

// Runs on a worker. The call is queued to the thread m_gui belongs to, and the worker waits until
// it has been carried out, so the page's progress code runs on the page's own thread. If that
// thread handled no events, the worker would stay blocked here.
void TRegistryCleaner2::stepFromWorker() {
  if (!Progress)
    return;
  QMetaObject::invokeMethod(
      m_gui,
      [this] {
        // Asked again on the receiving thread, because the callback may have been cleared between
        // queuing and delivery.
        if (Progress)
          Progress();
      },
      Qt::BlockingQueuedConnection);
}

// Leaves a mark and returns at once; Execute looks at it before each action. A caller that needs
// the workers ended has to wait for Finished() as well.
void TRegistryCleaner2::Stop_All_Threads() {
  for (auto& w : WorkerThreads)
    w->Terminate();
}

// The number of step() calls Run_Action will make for the chosen sections, counted by hand.
// Whoever adds a scan or a step has to change both places, or the bar stops short or runs past its
// end.
qint32 TRegistryCleaner2::Calc_Max_Progress() const {
  qint32 n = 0;
  for (qint32 s : Options.SearchFor) {
    switch (s) {
    case 3: n += 1; break;
    case 6: n += 3; break;
    case 7: n += 3; break;
    case 4: n += 1; break;
    case 5: n += 1; break;
    case 11: n += 1; break;
    case 10: n += 4; break;
    // Actions 21, 20 and 22 step once each, 12 twice per view and 16 once per view: 3 + 3 = 6 with
    // one view, 3 + 6 = 9 with two.
    case 9: n += wow64() ? 9 : 6; break;
    // Actions 880 and 881 step twice each, 34, 7 and 11 once each, which makes 7.
    case 1: n += 7; break;
    // Actions 50 and 51 step once per view and 892 once per view for each of the six class rules,
    // so 8 with one view and 16 with two.
    case 2: n += wow64() ? 16 : 8; break;
    default: break;
    }
  }
  return n;
}

// Lists the system folders once, so that entries naming files in them can be answered from memory.
// The lists hold upper-cased paths, which is why MyFileExists upper-cases its path before looking.
void TRegistryCleaner2::Build_FileCaches() {
  const QString sys = platform::OsInfo::systemFolder();
  const QStringList folders{sys + u"\\"_s, sys + u"\\oobe\\"_s, sys + u"\\wbem\\"_s};
  QElapsedTimer t;
  t.start();
  system32FileList = std::make_unique<QStringList>();
  for (const QString& f : folders)
    quib_files::Folder_ListFilesUpper(f, u"*.*"_s, *system32FileList);
  // inList searches by halving, which needs the list sorted by the same comparison it uses.
  std::sort(system32FileList->begin(), system32FileList->end());
  qDebug().noquote() << u"QX-Profiler: Get_FileList_NOTREK_v2 = "_s + QString::number(t.elapsed());
  qDebug().noquote() << u"QX-Profiler: Get_FileList_NOTREK_v2 count = "_s + QString::number(system32FileList->size());
  system32realFileList = std::make_unique<QStringList>();
  sysWOW64FileList = std::make_unique<QStringList>();
  // For a 32-bit process on 64-bit Windows, System32 is redirected to SysWOW64. The first list
  // then shows the redirected folder, so the real one is listed again with redirection off, and
  // SysWOW64 under its own name.
  if (quib_REG::Use64BitRegistryView()) {
    t.restart();
    // Windows keeps this setting per thread. The former state is put back right after the listing,
    // so the rest of this thread's file access sees the folders as before.
    const bool was = platform::WinPath::setFsRedirection(false);
    for (const QString& f : folders)
      quib_files::Folder_ListFilesUpper(f, u"*.*"_s, *system32realFileList);
    platform::WinPath::setFsRedirection(was);
    std::sort(system32realFileList->begin(), system32realFileList->end());
    qDebug().noquote() << u"QX-Profiler: Get_FileList_NOTREK_v2 system32realFileList count = "_s +
                              QString::number(system32realFileList->size());
    quib_files::Folder_ListFilesUpper(platform::OsInfo::windowsFolder() + u"\\SysWOW64\\"_s, u"*.*"_s,
                                      *sysWOW64FileList);
    std::sort(sysWOW64FileList->begin(), sysWOW64FileList->end());
    qDebug().noquote() << u"QX-Profiler: Get_FileList_NOTREK_v2 count WOW64 = "_s +
                              QString::number(sysWOW64FileList->size());
  }
}

void TRegistryCleaner2::Free_FileCaches() {
  {
    // The remembered answers hold for one search only, since files may come and go before the next
    // one.
    std::lock_guard lock(m_existsLock);
    m_exists.clear();
    m_folderMissing.clear();
  }
  // Resetting the first list also ends the remembering of answers: MyFileExists uses and fills its
  // map only while system32FileList is there.
  system32FileList.reset();
  system32realFileList.reset();
  sysWOW64FileList.reset();
}

void TRegistryCleaner2::Search() {
  // An earlier search may still be running. Its workers are waited for with events being handled,
  // because one of them may be blocked in a progress step, and are destroyed only after that.
  Stop_All_Threads();
  for (auto& w : WorkerThreads)
    while (!w->Finished()) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
  WorkerThreads.clear();
  QX20TEST_TOTAL_MYFILEEXISTS = 0;
  QX20TEST_HITS_SYSTEM32 = 0;
  QX20TEST_HITS_SYSTEM32_64BIT = 0;
  QX20TEST_HITS_SYSWOW64_64BIT = 0;
  QX20TEST_USED_WOW64 = 0;
  {
    // Findings of an earlier search that were not fetched must not mix with the new ones.
    std::lock_guard lock(CriticalSec);
    m_findings.clear();
  }
  // Has to be complete before the first worker starts, because the lists are read without a lock.
  Build_FileCaches();
  // Both workers get the same options and differ in their actions. Scans that look up each other's
  // findings have to stay together on one worker; only there is the earlier scan sure to be done.
  TRegistryCleaner2_Options first = Options, second = Options;
  first.InternalActions.clear();
  second.InternalActions.clear();
  for (qint32 s : Options.SearchFor) {
    switch (s) {
    case 3: first.InternalActions << 1; break;
    case 6: first.InternalActions << 2 << 13 << 15; break;
    case 7: first.InternalActions << 3; second.InternalActions << 14; break;
    case 4: first.InternalActions << 4; break;
    case 5: first.InternalActions << 5; break;
    case 10: first.InternalActions << 8 << 9 << 10 << 18; break;
    case 9: first.InternalActions << 21 << 20 << 22; second.InternalActions << 12 << 16; break;
    case 11: first.InternalActions << 60; break;
    // Action 7 has to stand before 11 on the same worker: 11 leaves out the keys that 7 has
    // listed, and it can see them only when 7 has finished.
    case 1: first.InternalActions << 880 << 34; second.InternalActions << 7 << 11 << 881; break;
    case 2: second.InternalActions << 50 << 51 << 892; break;
    default: break;
    }
  }
  // Both workers are started even when one has nothing to do; its loop then ends at once and it
  // reports itself finished.
  for (const TRegistryCleaner2_Options& o : {first, second}) {
    WorkerThreads.push_back(std::make_unique<TRC2Thread>(this, o));
    WorkerThreads.back()->Start();
  }
}

// Waits, joins, frees the caches and fills the tree, in this order: the caches may go only when no
// scan reads them any more, and the tree is filled on the calling thread, not on a worker.
void TRegistryCleaner2::Wait_for_completion() {
  for (;;) {
    bool all = true;
    for (auto& w : WorkerThreads)
      all = all && w->Finished();
    if (all)
      break;
    // Each turn handles the progress steps queued meanwhile. A plain join in this place would hang
    // as soon as a worker waited for one of them.
    QThread::msleep(25);
    QCoreApplication::processEvents();
  }
  for (auto& w : WorkerThreads)
    w->Join();
  Free_FileCaches();
  qDebug().noquote() << u"RC:PerformanceTest: QX20TEST_TOTAL_MYFILEEXISTS="_s + QString::number(QX20TEST_TOTAL_MYFILEEXISTS);
  qDebug().noquote() << u"RC:PerformanceTest: QX20TEST_HITS_SYSTEM32="_s + QString::number(QX20TEST_HITS_SYSTEM32);
  qDebug().noquote() << u"RC:PerformanceTest: QX20TEST_HITS_SYSTEM32_64BIT="_s +
                            QString::number(QX20TEST_HITS_SYSTEM32_64BIT);
  qDebug().noquote() << u"RC:PerformanceTest: QX20TEST_HITS_SYSWOW64_64BIT="_s +
                            QString::number(QX20TEST_HITS_SYSWOW64_64BIT);
  qDebug().noquote() << u"RC:PerformanceTest: QX20TEST_USED_WOW64="_s + QString::number(QX20TEST_USED_WOW64);
  // Without a tree the findings stay in the list, where Findings() can still fetch them.
  if (FTree)
    Apply_Findings_To_Tree(FTree);
}

// A copy made under the lock, so it may be asked for while workers are still adding. After the
// findings have been moved into a tree it is empty.
std::vector<TTreeData_RegCleaner> TRegistryCleaner2::Findings() const {
  std::lock_guard lock(CriticalSec);
  return {m_findings.begin(), m_findings.end()};
}

void TRegistryCleaner2::Apply_Findings_To_Tree(TVirtualTreeModel* tree) {
  std::deque<TTreeData_RegCleaner> found;
  {
    // The whole list is swapped out, so the lock is held only for a moment and the tree work is
    // done without it. The swap also leaves the shared list empty.
    std::lock_guard lock(CriticalSec);
    found.swap(m_findings);
  }
  for (TTreeData_RegCleaner& f : found) {
    // The rows go in at the top level and ticked; no headers are made here.
    TVirtualNode* n = tree->AddChild(nullptr, std::move(f), TCheckType::ctTriStateCheckBox);
    n->checkState = TCheckState::csCheckedNormal;
  }
}

// Maps an action number to its scans. Of the two numbers handed to a scan, the first is the group
// index, by which Get_ItemDescription_and_Icon picks text and icon, and the second is the section
// its findings are listed under. An unknown action does nothing and makes no step.
void TRegistryCleaner2::Run_Action(qint32 action, const std::function<void()>& OnStep,
                                   const std::function<bool()>& Stop) {
  (void)Stop;
  const bool wow = wow64();
  const auto step = [&] {
    if (OnStep)
      OnStep();
  };
  // Reads the class names once for the two scans that share them and counts them once. Actions 880
  // and 881 run on different workers, so each reads a list of its own.
  const auto classKeys = [this](const QString& key, const QString& label) {
    QElapsedTimer t;
    t.start();
    QStringList l = subKeys(HKEY_CLASSES_ROOT, key);
    Stat_KeysScanned += qint32(l.size());
    qDebug().noquote() << u"QX-Profiler["_s + QString::number(quintptr(QThread::currentThreadId())) +
                              u"]: GET_ALL_KEYS in "_s + label + u" = "_s + QString::number(t.elapsed());
    return l;
  };
  switch (action) {
  case 1:
    SEARCH_SHARED(1, 3, false);
    if (wow)
      SEARCH_SHARED(1, 3, true);
    step();
    break;
  case 2:
  case 13: {
    const qint32 g = action;
    // Up to four runs, two views times two keys, count as a single step. Action 2 lists entries
    // whose help file is missing, 13 those whose file exists with zero bytes, so the two cannot
    // list the same entry.
    for (bool w : {false, true}) {
      if (w && !wow)
        continue;
      for (const QString& sub : {u"Help"_s, u"HTML Help"_s}) {
        if (action == 2)
          SEARCH_HELPFILES(g, 6, w, sub);
        else
          SEARCH_HELPFILES_ZEROBYTES(g, 6, w, sub);
      }
    }
    step();
    break;
  }
  case 15: SEARCH_MMC(15, 6); step(); break;
  case 3:
    SEARCH_APPPATHS(3, 7);
    step();
    SEARCH_APPPATHS_VALUES(3, 7);
    step();
    break;
  case 14: SEARCH_APPPATHS_EMPTY(14, 7); step(); break;
  case 4: SEARCH_FONTS(4, 4); step(); break;
  case 5: SEARCH_MEDIA(5, 5); step(); break;
  case 21: SEARCH_INSTALLERARP(21, 9); step(); break;
  case 20: SEARCH_INSTALLERPATH(20, 9); step(); break;
  case 22:
    SEARCH_UNINSTALLKEYS_INSTALLPATH(22, 9, false);
    if (wow)
      SEARCH_UNINSTALLKEYS_INSTALLPATH(22, 9, true);
    step();
    break;
  case 8: SEARCH_WINDOWSHISTORY_USERASSIST(8, 10); step(); break;
  case 9: SEARCH_LOSTMRU(9, 10); step(); break;
  case 10: SEARCH_MUI_CACHE(10, 10); step(); break;
  case 18: {
    QString key = u"Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Wordpad\\Recent File List"_s;
    const HKEY root = hkcu(key);
    SEARCH_MRU_APPLETS(18, 10, root, key);
    step();
    break;
  }
  case 60: SEARCH_FIREWALL_RULES(60, 11); step(); break;
  case 880: {
    const QStringList L = classKeys(QString(), u"HKEY_CLASSES_ROOT"_s);
    SEARCH_FILEFORMAT_WRONGEXE(L, 30, 1);
    step();
    SEARCH_FILEFORMAT_WRONGICON(L, 33, 1);
    step();
    break;
  }
  case 34: SEARCH_FILEFORMAT_APPLICATIONS(34, 1); step(); break;
  case 892: SEARCH_COM_CLASSES(step); break;
  case 881: {
    const QStringList L = classKeys(QString(), u"HKEY_CLASSES_ROOT"_s);
    SEARCH_FILEFORMAT_EMPTY(L, 31, 1);
    step();
    SEARCH_FILEFORMAT_LINKMISSING(L, 32, 1);
    step();
    break;
  }
  case 7: SEARCH_EMPTYOPENWITH(7, 1); step(); break;
  case 11: SEARCH_INVALID_OPENWITH(11, 1); step(); break;
  case 12:
    // A step follows each scan even when the scan left early, so the number of steps stays the one
    // Calc_Max_Progress worked out.
    for (bool w : {false, true}) {
      if (w && !wow)
        continue;
      SEARCH_EMPTY_SOFTWAREKEYS(12, 9, HKEY_LOCAL_MACHINE, w);
      step();
      SEARCH_EMPTY_SOFTWAREKEYS(12, 9, HKEY_CURRENT_USER, w);
      step();
    }
    break;
  case 16:
  case 50:
  case 51:
    // The native view has to come first: in the second run these three scans leave out an entry
    // whose native twin is already listed.
    for (bool w : {false, true}) {
      if (w && !wow)
        continue;
      if (action == 16)
        SEARCH_EMPTY_UNINSTALLKEYS(16, 9, w);
      else if (action == 50)
        SEARCH_TYPELIB_EMPTY_HELPDIR(50, 2, w);
      else
        SEARCH_INTERFACE_TYPELIB_INVALID(51, 2, w);
      step();
    }
    break;
  default: break;
  }
}

// ---- shared routines ------------------------------------------------------------------------

QString TRegistryCleaner2::Clean_FilePath(const QString& text) const {
  // Turns a registry text into the file it names. An empty result means that no plain file path
  // could be made of it; the callers' isDrivePath test then drops the entry.
  if (text.isEmpty())
    return {};
  QString t = quib_cmdline::CmdLine_ExtractFile(text, false, true);
  // Short names are looked up only on the local fixed drives: nothing else is read.
  if (t.contains(u"~1"_s) && isDrivePath(t) && Options.HDDS.contains(t.at(0).toUpper()))
    t = quib_files::Path_ShortToLong(t);
  const QString u = t.toUpper();
  QString result = t;
  // Installer paths with a brace in them, and texts that go on behind a .dll, .exe or .ico name,
  // are given up. In "C:\a\b.dll\3" the part behind the file is no folder level, and a test of the
  // whole text would report a missing file.
  if ((u.contains(u'{') && u.contains(u"INSTALLER"_s)) || u.contains(u".DLL\\"_s) || u.contains(u".EXE\\"_s) ||
      u.contains(u".ICO\\"_s))
    result.clear();
  // The cut is the length of what follows the file's extension: ".FRIENDLYAPPNAME" has 16
  // characters, ".APPLICATIONCOMPANY" 19. So "C:\a\b.exe.FriendlyAppName" becomes "C:\a\b.exe".
  static const struct {
    const char16_t* suffix;
    int cut;
  } kSuffixes[] = {{u".EXE.FRIENDLYAPPNAME", 16},
                   {u".EXE.APPLICATIONCOMPANY", 19},
                   {u".DLL.FRIENDLYAPPNAME", 16},
                   {u".DLL.APPLICATIONCOMPANY", 19},
                   {u".BAT.FRIENDLYAPPNAME", 16}};
  for (const auto& s : kSuffixes)
    if (u.contains(QStringView(s.suffix))) {
      result = t.left(qMax<qsizetype>(0, t.size() - s.cut));
      break;
    }
  return result;
}

// The list has to be sorted and upper-cased, as Build_FileCaches leaves it, and the caller passes
// the path upper-cased. A list that was freed or not filled contains nothing.
bool TRegistryCleaner2::inList(const QStringList* list, const QString& upper) const {
  if (!list || list->isEmpty())
    return false;
  return std::binary_search(list->begin(), list->end(), upper);
}

// Asks the cheapest source first: the listed system folders, the remembered answers, a folder
// known to be missing, and last the disk. Both workers call it; m_existsLock guards the two maps,
// while the lists do not change during a search.
bool TRegistryCleaner2::MyFileExists(const QString& path) {
  const QString u = path.toUpper();
  ++QX20TEST_TOTAL_MYFILEEXISTS;
  // A hit settles the question, a miss does not: the lists cover three folders, so a file in some
  // other folder below System32 goes on to the next test.
  if (u.contains(u"SYSTEM32\\"_s)) {
    if (inList(system32FileList.get(), u)) {
      ++QX20TEST_HITS_SYSTEM32;
      return true;
    }
    if (inList(system32realFileList.get(), u)) {
      ++QX20TEST_HITS_SYSTEM32_64BIT;
      return true;
    }
  }
  if (u.contains(u"SYSWOW64\\"_s) && inList(sysWOW64FileList.get(), u)) {
    ++QX20TEST_HITS_SYSWOW64_64BIT;
    return true;
  }
  // Many entries name the same few files: answers are kept while the search runs (it only reads).
  if (system32FileList) {
    // The lock is let go before the disk is asked, so a slow drive does not hold up the other
    // worker. Both may then look up the same file at once, which costs a second look and stores
    // the answer twice.
    std::lock_guard lock(m_existsLock);
    const auto it = m_exists.constFind(u);
    if (it != m_exists.constEnd())
      return it.value();
  }
  // A file below a folder that is not there is not there either: on a machine whose entries
  // name thousands of files of a few removed programs, one look per folder.
  if (system32FileList && folderMissing(path)) {
    std::lock_guard lock(m_existsLock);
    m_exists.insert(u, false);
    return false;
  }
  bool exists = win::FileExists(path);
  // A miss with redirection on may only mean that a 32-bit process was led to the other system
  // folder. The file is looked up again with redirection off before it is called missing.
  if (!exists && quib_REG::Use64BitRegistryView()) {
    ++QX20TEST_USED_WOW64;
    const bool was = platform::WinPath::setFsRedirection(false);
    const win::DWORD attr = win::GetFileAttributesW(path);
    platform::WinPath::setFsRedirection(was);
    // A folder of that name does not count as the file.
    exists = attr != win::INVALID_FILE_ATTRIBUTES && !(attr & win::FILE_ATTRIBUTE_DIRECTORY);
  }
  if (system32FileList) {
    std::lock_guard lock(m_existsLock);
    m_exists.insert(u, exists);
  }
  return exists;
}

namespace {

// The folder of a plain drive path (C:\a\b for C:\a\b\f.dll): one whose every part is a name
// of its own, so that the file can only be there when the folder is. Empty for anything else
// (the drive's root, dot parts, short names, wildcards, streams).
QString plainFolderOf(const QString& path) {
  if (!isDrivePath(path))
    return {};
  // In "C:\f.dll" the last backslash is at 2, which leaves the bare drive, so there is no folder
  // to ask about. This is also where folderMissing's recursion ends.
  const qsizetype last = path.lastIndexOf(u'\\');
  if (last <= 2)
    return {};
  const QStringView folder = QStringView(path).left(last);
  // The test starts behind the drive's own colon. Any of these characters means that the text may
  // lead somewhere other than the folder it spells.
  for (const QChar c : folder.mid(2))
    if (c == u'/' || c == u':' || c == u'~' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|')
      return {};
  // Starts behind "C:\". Windows drops trailing dots and spaces, and ".." leads back up, so with
  // such a part the absence of the spelled folder would say nothing about the file.
  for (const QStringView part : folder.mid(3).split(u'\\')) {
    if (part.isEmpty() || part == u"." || part == u".." || part.endsWith(u'.') || part.endsWith(u' '))
      return {};
  }
  return folder.toString();
}

} // namespace

// True when the folder of path, or one above it, does not exist; false also stands for "cannot be
// told this way". It works down from the drive by calling itself: for C:\a\b\f.dll it settles
// C:\a, then C:\a\b, and remembers both.
bool TRegistryCleaner2::folderMissing(const QString& path) {
  const QString folder = plainFolderOf(path);
  if (folder.isEmpty())
    return false;
  {
    // This block has to end before the recursion below, which takes the same lock again.
    std::lock_guard lock(m_existsLock);
    const auto it = m_folderMissing.constFind(folder);
    if (it != m_folderMissing.constEnd())
      return it.value();
  }
  // The folders above first: below one that is missing, nothing needs a look of its own.
  bool missing = folderMissing(folder);
  if (!missing) {
    bool there = win::DirectoryExists(folder + u'\\');
    // As in MyFileExists, a folder is called missing only if it cannot be seen with redirection
    // off either.
    if (!there && quib_REG::Use64BitRegistryView()) {
      const bool was = platform::WinPath::setFsRedirection(false);
      there = win::DirectoryExists(folder + u'\\');
      platform::WinPath::setFsRedirection(was);
    }
    missing = !there;
  }
  std::lock_guard lock(m_existsLock);
  m_folderMissing.insert(folder, missing);
  return missing;
}

bool TRegistryCleaner2::Check_File(const QString& path) {
  // Paths on removable, optical, network or unknown drives count as present: never tested.
  if (Options.FLAG_CHECK_ONLY_HDDS && (path.isEmpty() || !Options.HDDS.contains(path.at(0).toUpper())))
    return true;
  return MyFileExists(path);
}

// Unlike Check_File this expands environment variables itself and remembers no answers. The
// closing backslash is added when it is missing, so "C:\a" and "C:\a\" are tested alike.
bool TRegistryCleaner2::Check_Folder(const QString& path) const {
  QString p = platform::OsInfo::expandEnvironmentStrings(path);
  if (!p.endsWith(u'\\'))
    p += u'\\';
  // An empty path and a lone backslash both end up here; they name no folder and count as present,
  // so no finding is made of them.
  if (p == u"\\"_s)
    return true;
  // A network path such as "\\server\share" begins with a backslash, which is no letter in HDDS,
  // and so counts as present too.
  if (Options.FLAG_CHECK_ONLY_HDDS && !Options.HDDS.contains(p.at(0).toUpper()))
    return true;
  return win::DirectoryExists(p);
}

QString TRegistryCleaner2::Fix_ProgramFiles_W6432(const QString& text) const {
  // In a 32-bit process on 64-bit Windows %ProgramFiles% expands to the x86 folder, while a native
  // entry means the other one. Unless all of these conditions hold, the text comes back unchanged.
  if (!quib_REG::Use64BitRegistryView() || windowsMajor() < 6 || !text.toUpper().contains(u"%PROGRAMFILES%"_s) ||
      Options.ProgramDir_W6432.isEmpty())
    return text;
  QString t = text;
  t.replace(u"%PROGRAMFILES%"_s, Options.ProgramDir_W6432, Qt::CaseInsensitive);
  // A leading "@" marks a resource reference, as in "@%ProgramFiles%\a\b.dll,-1". It has to go so
  // that the text starts with the drive. This point is reached only for texts that contained the
  // variable.
  if (t.startsWith(u'@'))
    t.remove(0, 1);
  return t;
}

bool TRegistryCleaner2::Add_Finding(const QString& FullPath, const QString& DisplayName, const QString& Value,
                                    const QString& Key, HKEY RootKey, qint32 ComboBoxIndex, qint32 GroupIndex,
                                    const std::function<void(TTreeData_RegCleaner&)>& Complete) {
  // False when the entry was turned down. The record is built before the lock is taken, so the
  // workers hold each other up only for the append.
  TTreeData_RegCleaner d;
  if (!makeFinding(FullPath, DisplayName, Value, Key, RootKey, ComboBoxIndex, GroupIndex, Complete, d))
    return false;
  std::lock_guard lock(CriticalSec);
  m_findings.push_back(std::move(d));
  return true;
}

// Fills d, or turns the entry down with false. Complete names what is to be deleted and may
// overwrite the fields set here. testClass calls this directly, because it collects its findings
// in lists of its own.
bool TRegistryCleaner2::makeFinding(const QString& FullPath, const QString& DisplayName, const QString& Value,
                                    const QString& Key, HKEY RootKey, qint32 ComboBoxIndex, qint32 GroupIndex,
                                    const std::function<void(TTreeData_RegCleaner&)>& Complete,
                                    TTreeData_RegCleaner& d) {
  if (aborted())
    return false;
  if (!FullPath.isEmpty()) {
    const QString u = FullPath.toUpper();
    // Pieces of upper-cased paths that are left out wherever they occur. The two wildcards at the
    // end keep out texts that name no single file.
    for (const QString& s : {u"\\INCREDIMAIL\\"_s, u"\\VBE\\"_s, u"\\ETRUST"_s, u"\\UMXEVENTCLI.DLL"_s,
                             u"\\UMXXMLSDP.DLL"_s, u"\\OLE32.DLL"_s, u"?"_s, u"*"_s})
      if (u.contains(s))
        return false;
  }
  d = TTreeData_RegCleaner();
  d.DisplayName = DisplayName;
  d.FullPath = FullPath;
  d.RootKey = RootKey;
  d.Key = Key;
  d.Value = Value;
  d.GroupIndex = GroupIndex;
  d.ComboBoxIndex = ComboBoxIndex;
  // "C:\a\b.dll" gives Filename "b.dll" and Folder "C:\a"; without a backslash both stay empty.
  // This has to come before Complete, since some callbacks take the display name from Filename.
  if (FullPath.contains(u'\\')) {
    const qsizetype at = FullPath.lastIndexOf(u'\\');
    d.Filename = FullPath.mid(at + 1);
    d.Folder = FullPath.left(at);
  }
  if (Complete)
    Complete(d);
  // Another cleaner of the same run (or this one, for another reason) listed the value first:
  // one value, one count.
  return !d.DeleteValue || quib_REG::Reg_ClaimValueForListing(d.Delete_Root, d.Delete_Key, d.Delete_Value);
}

// Looks through what both workers have added so far, so a "no" is dependable only when the scan in
// question ran earlier on the same worker. The comparison of keys respects case.
bool TRegistryCleaner2::Has_Finding_KeyToDelete(qint32 GroupIndex, HKEY root, const QString& key) const {
  std::lock_guard lock(CriticalSec);
  for (const TTreeData_RegCleaner& f : m_findings)
    if (!f.isHeader && f.GroupIndex == GroupIndex && f.Delete_Root == root && f.Delete_Key == key)
      return true;
  return false;
}

// The same look-up for a value: group, root, key and value name must all be equal.
bool TRegistryCleaner2::Has_Finding_ValueToDelete(qint32 GroupIndex, HKEY root, const QString& key,
                                                  const QString& value) const {
  std::lock_guard lock(CriticalSec);
  for (const TTreeData_RegCleaner& f : m_findings)
    if (!f.isHeader && f.GroupIndex == GroupIndex && f.Delete_Root == root && f.Delete_Key == key &&
        f.Delete_Value == value)
      return true;
  return false;
}

// Wine keeps keys that both views share (Software\Wow6432Node\Policies and the like) as links
// into the native view: such a key was seen in the native run already.
bool TRegistryCleaner2::isLinkedToNative(HKEY root, const QString& key) const {
  platform::Machine* m = platform::Machine::current();
  if (!m)
    return false;
  // Cutting out the 12 characters of "Wow6432Node\" gives the native twin:
  // "SOFTWARE\Wow6432Node\X" becomes "SOFTWARE\X". A key without that part has no twin to compare
  // with.
  QString native = key;
  const qsizetype at = native.indexOf(u"Wow6432Node\\"_s, 0, Qt::CaseInsensitive);
  if (at < 0)
    return false;
  native.remove(at, 12);
  platform::RegistryStore& reg = m->registry();
  platform::RegistryStore::KeyRef base, a, b;
  if (reg.rootKey(root, &base) != win::ERROR_SUCCESS)
    return false;
  // Both keys are opened in the 64-bit view, where the two paths are separate names. In the 32-bit
  // view the native path could itself be led to the 32-bit key, and the two would look the same.
  const win::REGSAM sam = win::KEY_READ | win::KEY_WOW64_64KEY;
  // When one of the two does not open, the key counts as separate and the 32-bit run goes on to
  // look at it.
  if (reg.openKey(base, key, sam, &a) != win::ERROR_SUCCESS || reg.openKey(base, native, sam, &b) != win::ERROR_SUCCESS)
    return false;
  // A key can have a node in the user's part, in the machine's part or in both. One shared node is
  // enough; two null nodes prove nothing, hence the test of a.
  const bool sameUser = a.node && a.node == b.node;
  const bool sameMachine = a.machineNode && a.machineNode == b.machineNode;
  return sameUser || sameMachine;
}

// ---- tree look-ups --------------------------------------------------------------------------

TVirtualNode* TRegistryCleaner2::Find_in_Tree_KeyToDelete(TVirtualTreeModel* tree, qint32 GroupIndex, HKEY root,
                                                          const QString& key) {
  // Returns the first match or null. Headers are passed over, because their records describe a
  // group and not something to delete.
  for (TVirtualNode* n : tree->AllNodes())
    if (const auto* r = rec(n); r && !r->isHeader && r->GroupIndex == GroupIndex && r->Delete_Root == root &&
                                r->Delete_Key == key)
      return n;
  return nullptr;
}

TVirtualNode* TRegistryCleaner2::Find_in_Tree_ValueToDelete(TVirtualTreeModel* tree, qint32 GroupIndex, HKEY root,
                                                            const QString& key, const QString& value) {
  for (TVirtualNode* n : tree->AllNodes())
    if (const auto* r = rec(n); r && !r->isHeader && r->GroupIndex == GroupIndex && r->Delete_Root == root &&
                                r->Delete_Key == key && r->Delete_Value == value)
      return n;
  return nullptr;
}

// Looks at the top level alone, where the headers stand, and does not walk their findings.
TVirtualNode* TRegistryCleaner2::Find_Header_for_ThisType(TVirtualTreeModel* tree, qint32 comboboxIndex) {
  for (const auto& n : tree->RootNode()->children)
    if (const auto* r = rec(n.get()); r && r->isHeader && r->ComboBoxIndex == comboboxIndex)
      return n.get();
  return nullptr;
}

// Counts findings, either all or the ticked ones. A header is a row of the tree but nothing that
// can be deleted, so its tick does not count.
quint32 TRegistryCleaner2::Count_Objects_without_Headers(TVirtualTreeModel* tree, bool checkedOnly) {
  quint32 c = 0;
  for (TVirtualNode* n : tree->AllNodes())
    if (const auto* r = rec(n); r && !r->isHeader && (!checkedOnly || isChecked(n)))
      ++c;
  return c;
}

// ---- scans: shared files, help ------------------------------------------------------------

void TRegistryCleaner2::SEARCH_SHARED(qint32 GroupIndex, qint32 ComboBoxIndex, bool wowRun) {
  // The pattern of the path scans: leave when stopped, when the key may not be changed, or when
  // the 32-bit key is the native one under another name; then clean each path and list those whose
  // file is missing. Here the value's name is the path, and the finding deletes that value.
  if (aborted())
    return;
  const QString key = wowRun ? u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS"_s
                             : u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS"_s;
  if (!writable(HKEY_LOCAL_MACHINE, key) || (wowRun && isLinkedToNative(HKEY_LOCAL_MACHINE, key)))
    return;
  Profiler p(u"SEARCH_SHARED"_s);
  const QStringList names = valueNames(HKEY_LOCAL_MACHINE, key);
  Stat_ValuesScanned += qint32(names.size());
  for (const QString& n : names) {
    if (aborted())
      break;
    // Only native entries get the 64-bit program folder put in, since the variable in an entry of
    // the 32-bit key means the x86 folder.
    const QString path = Clean_FilePath(wowRun ? n : Fix_ProgramFiles_W6432(n));
    if (!isDrivePath(path) || Check_File(path))
      continue;
    // The callback is run before Add_Finding returns, so it may hold references to the loop's
    // variables.
    Add_Finding(path, QString(), n, key, HKEY_LOCAL_MACHINE, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DisplayName = d.Filename;
      d.DeleteValue = true;
      d.Delete_Root = HKEY_LOCAL_MACHINE;
      d.Delete_Key = key;
      d.Delete_Value = n;
    });
  }
}

// The value's name is the file and its text the folder: "x.hlp" with "C:\Help" gives
// "C:\Help\x.hlp".
void TRegistryCleaner2::SEARCH_HELPFILES(qint32 GroupIndex, qint32 ComboBoxIndex, bool wowRun, const QString& SubKey) {
  if (aborted())
    return;
  const QString key = (wowRun ? u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\"_s : u"SOFTWARE\\Microsoft\\Windows\\"_s) + SubKey;
  if (!writable(HKEY_LOCAL_MACHINE, key) || (wowRun && isLinkedToNative(HKEY_LOCAL_MACHINE, key)))
    return;
  Profiler p(u"SEARCH_HELPFILES"_s);
  const QStringList names = valueNames(HKEY_LOCAL_MACHINE, key);
  Stat_ValuesScanned += qint32(names.size());
  for (const QString& n : names) {
    if (aborted())
      break;
    QString folder = readStr(HKEY_LOCAL_MACHINE, key, n);
    if (!folder.endsWith(u'\\'))
      folder += u'\\';
    // An empty text has become a lone backslash by now. No folder is known then, so the path stays
    // empty and the entry is dropped below.
    QString path = folder == u"\\"_s ? QString() : folder + n;
    if (!wowRun)
      path = Fix_ProgramFiles_W6432(path);
    if (!path.isEmpty())
      path = Clean_FilePath(path);
    if (!isDrivePath(path) || Check_File(path))
      continue;
    Add_Finding(path, n, n, key, HKEY_LOCAL_MACHINE, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteValue = true;
      d.Delete_Root = HKEY_LOCAL_MACHINE;
      d.Delete_Key = key;
      d.Delete_Value = n;
    });
  }
}

void TRegistryCleaner2::SEARCH_HELPFILES_ZEROBYTES(qint32 GroupIndex, qint32 ComboBoxIndex, bool wowRun,
                                                   const QString& SubKey) {
  if (aborted())
    return;
  const QString key = (wowRun ? u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\"_s : u"SOFTWARE\\Microsoft\\Windows\\"_s) + SubKey;
  if (!writable(HKEY_LOCAL_MACHINE, key) || (wowRun && isLinkedToNative(HKEY_LOCAL_MACHINE, key)))
    return;
  Profiler p(u"SEARCH_HELPFILES_ZEROBYTES"_s);
  const QStringList names = valueNames(HKEY_LOCAL_MACHINE, key);
  Stat_ValuesScanned += qint32(names.size());
  for (const QString& n : names) {
    if (aborted())
      break;
    QString folder = readStr(HKEY_LOCAL_MACHINE, key, n);
    if (!folder.endsWith(u'\\'))
      folder += u'\\';
    QString path = folder == u"\\"_s ? QString() : folder + n;
    if (!wowRun)
      path = Fix_ProgramFiles_W6432(path);
    if (!path.isEmpty())
      path = Clean_FilePath(path);
    // Here the file has to exist. The drive is tested directly, because Check_File would call a
    // file on another drive present without looking at it.
    if (!isDrivePath(path) || !Options.HDDS.contains(path.at(0).toUpper()) || !win::FileExists(path))
      continue;
    // Starts at 1, so a size that was not filled in cannot pass for zero.
    win::QWORD size = 1;
    if (!platform::FileOps::fileSize(path, &size) || size != 0)
      continue;  // a file that cannot be examined counts as not empty
    Add_Finding(path, n, n, key, HKEY_LOCAL_MACHINE, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteValue = true;
      d.Delete_Root = HKEY_LOCAL_MACHINE;
      d.Delete_Key = key;
      d.Delete_Value = n;
    });
  }
}

// Tests one value of one snap-in; SEARCH_MMC calls it for each of the three names it knows. A
// value that is missing or is no string is left alone.
void TRegistryCleaner2::checkMmcValue(qint32 GroupIndex, qint32 ComboBoxIndex, const QString& valueName,
                                      const QString& key, HKEY root) {
  win::DWORD size = 0, type = 0;
  if (!quib_REG::Reg_ValueInfo(root, key, valueName, size, type) || (type != win::REG_SZ && type != win::REG_EXPAND_SZ))
    return;
  const QString T = readStr(root, key, valueName);
  if (T.toUpper().contains(u"%PROGRAMFILES%"_s) || T.toUpper().contains(u"(X86)\\"_s))
    return;
  const QString path = Clean_FilePath(T);
  // Cleaning can turn a short folder name into its long form, so "(x86)" is looked for a second
  // time.
  if (path.toUpper().contains(u"(X86)\\"_s) || !isDrivePath(path) || Check_File(path))
    return;
  QString display = lastPart(path);
  // The snap-in's assembly name tells the user more than the file name, so it is shown when there
  // is one.
  const QString assembly = readStr(root, key, u"AssemblyName"_s);
  if (!assembly.isEmpty())
    display = assembly;
  Add_Finding(path, display, valueName, key, root, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
    d.DeleteValue = true;
    d.Delete_Root = root;
    d.Delete_Key = key;
    d.Delete_Value = valueName;
  });
}

// The machine's key is checked once for the right to change it, and each snap-in's three topic
// values are then tried in turn. Only the snap-ins are counted, as keys.
void TRegistryCleaner2::SEARCH_MMC(qint32 GroupIndex, qint32 ComboBoxIndex) {
  if (aborted())
    return;
  const QString key = u"SOFTWARE\\Microsoft\\MMC\\SnapIns"_s;
  if (!writable(HKEY_LOCAL_MACHINE, key))
    return;
  Profiler p(u"SEARCH_MMC"_s);
  const QStringList snaps = subKeys(HKEY_LOCAL_MACHINE, key);
  Stat_KeysScanned += qint32(snaps.size());
  for (const QString& s : snaps) {
    if (aborted())
      break;
    for (const QString& v : {u"HelpTopic"_s, u"LinkHelpTopic"_s, u"LinkedHelpTopics"_s})
      checkMmcValue(GroupIndex, ComboBoxIndex, v, key + u'\\' + s, HKEY_LOCAL_MACHINE);
  }
}

// ---- scans: application paths ------------------------------------------------------------

void TRegistryCleaner2::SEARCH_APPPATHS(qint32 GroupIndex, qint32 ComboBoxIndex) {
  // Takes the default value of each program's subkey as its path. When the file is gone the whole
  // subkey is offered for deletion, because without the program its other values serve nothing.
  if (aborted())
    return;
  const QString key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths"_s;
  if (!writable(HKEY_LOCAL_MACHINE, key))
    return;
  Profiler p(u"SEARCH_APPPATH"_s);
  const QStringList apps = subKeys(HKEY_LOCAL_MACHINE, key);
  Stat_KeysScanned += qint32(apps.size());
  for (const QString& a : apps) {
    if (aborted())
      break;
    // A subkey without a dot in its name is not taken for a program file.
    if (!a.contains(u'.'))
      continue;
    const QString sub = key + u'\\' + a;
    QString T = readStr(HKEY_LOCAL_MACHINE, sub, QString());
    // Texts that name the program folder by its variable or point into the x86 folder are passed
    // over, first as stored and again after the cleaning, which may have brought out the long
    // folder name.
    if (T.toUpper().contains(u"%PROGRAMFILES%"_s) || T.toUpper().contains(u"(X86)\\"_s))
      continue;
    if (!T.isEmpty())
      T = Clean_FilePath(T);
    if (T.toUpper().contains(u"(X86)\\"_s) || !isDrivePath(T) || Check_File(T))
      continue;
    Add_Finding(T, a, QString(), sub, HKEY_LOCAL_MACHINE, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteKey = true;
      d.Delete_Root = HKEY_LOCAL_MACHINE;
      d.Delete_Key = sub;
    });
  }
}

// The counterpart of SEARCH_APPPATHS on the other worker. They cannot list the same key: that scan
// needs a path in the default value, this one a key without any value.
void TRegistryCleaner2::SEARCH_APPPATHS_EMPTY(qint32 GroupIndex, qint32 ComboBoxIndex) {
  if (aborted())
    return;
  const QString key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths"_s;
  if (!writable(HKEY_LOCAL_MACHINE, key))
    return;
  Profiler p(u"SEARCH_APPPATH_EMPTY"_s);
  const QStringList apps = subKeys(HKEY_LOCAL_MACHINE, key);
  Stat_KeysScanned += qint32(apps.size());
  for (const QString& a : apps) {
    if (aborted())
      break;
    const QString sub = key + u'\\' + a;
    if (!a.toUpper().endsWith(u".EXE"_s) || !keyEmpty(HKEY_LOCAL_MACHINE, sub) ||
        !readStr(HKEY_LOCAL_MACHINE, sub, QString()).isEmpty())
      continue;
    // The program's name stands in for a path. It holds no backslash, so the finding's Filename
    // and Folder stay empty.
    Add_Finding(a.toUpper(), a, QString(), sub, HKEY_LOCAL_MACHINE, ComboBoxIndex, GroupIndex,
                [&](TTreeData_RegCleaner& d) {
                  d.DeleteKey = true;
                  d.Delete_Root = HKEY_LOCAL_MACHINE;
                  d.Delete_Key = sub;
                });
  }
}

// The value names are full paths and are tested as they stand, without cleaning. A name has to
// contain a dot, which passes over folders without one.
void TRegistryCleaner2::appPathsValuesHelper(HKEY root, const QString& key, qint32 ComboBoxIndex, qint32 GroupIndex) {
  if (aborted() || !writable(root, key))
    return;
  Profiler p(u"SEARCH_APPPATHS_VALUES_HELPER"_s);
  const QStringList names = valueNames(root, key);
  Stat_ValuesScanned += qint32(names.size());
  for (const QString& n : names) {
    if (aborted())
      break;
    if (!isDrivePath(n.toUpper()) || !n.contains(u'.') || Check_File(n))
      continue;
    Add_Finding(n, n, n, key, root, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteValue = true;
      d.Delete_Root = root;
      d.Delete_Key = key;
      d.Delete_Value = n;
    });
  }
}

// The first two keys are looked at under the machine and under the user, the third under the user
// alone. hkcu changes the text it is given, so each call gets a copy and the machine's path stays
// intact.
void TRegistryCleaner2::SEARCH_APPPATHS_VALUES(qint32 GroupIndex, qint32 ComboBoxIndex) {
  if (aborted())
    return;
  const QString layers = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers"_s;
  const QString persisted = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted"_s;
  const QString store = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Store"_s;
  for (const QString& k : {layers, persisted}) {
    appPathsValuesHelper(HKEY_LOCAL_MACHINE, k, ComboBoxIndex, GroupIndex);
    QString u = k;
    const HKEY r = hkcu(u);
    appPathsValuesHelper(r, u, ComboBoxIndex, GroupIndex);
  }
  QString u = store;
  const HKEY r = hkcu(u);
  appPathsValuesHelper(r, u, ComboBoxIndex, GroupIndex);
}

// ---- scans: fonts, sounds -----------------------------------------------------------------

void TRegistryCleaner2::SEARCH_FONTS(qint32 GroupIndex, qint32 ComboBoxIndex) {
  if (aborted())
    return;
  const QString key = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"_s;
  const QString fonts = platform::OsInfo::specialFolder(0x14);
  // Without the fonts folder a bare file name could not be placed, so the scan does not start.
  if (!writable(HKEY_LOCAL_MACHINE, key) || fonts.trimmed().isEmpty())
    return;
  Profiler p(u"SEARCH_FONTS"_s);
  const QStringList names = valueNames(HKEY_LOCAL_MACHINE, key);
  Stat_ValuesScanned += qint32(names.size());
  for (const QString& n : names) {
    if (aborted())
      break;
    const QString D = readStr(HKEY_LOCAL_MACHINE, key, n);
    // The data is either a full path or a bare name: "D:\f\x.ttf" is taken as it stands, "x.ttf"
    // is looked for in the fonts folder.
    QString path = D.contains(u":\\"_s) ? D : fonts + u'\\' + D;
    path = Clean_FilePath(path);
    if (!isDrivePath(path) || Check_File(path))
      continue;
    Add_Finding(path, n, n, key, HKEY_LOCAL_MACHINE, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteValue = true;
      d.Delete_Root = HKEY_LOCAL_MACHINE;
      d.Delete_Key = key;
      d.Delete_Value = n;
    });
  }
}

// Walks from application to event to the entries .Current and .Default, and follows the default
// value of each. The finding leaves Delete_Value empty, which means just that default value: the
// event's key stays.
void TRegistryCleaner2::SEARCH_MEDIA(qint32 GroupIndex, qint32 ComboBoxIndex) {
  if (aborted())
    return;
  QString base = u"AppEvents\\Schemes\\Apps"_s;
  const HKEY root = hkcu(base);
  if (!quib_REG::Reg_KeyExists(root, base))
    return;
  Profiler p(u"SEARCH_MEDIA"_s);
  for (const QString& A : subKeys(root, base)) {
    if (aborted())
      break;
    const QString appKey = base + u'\\' + A;
    const QStringList events = subKeys(root, appKey);
    Stat_KeysScanned += qint32(events.size());
    for (const QString& E : events) {
      for (const QString& which : {u".Current"_s, u".Default"_s}) {
        if (aborted())
          break;
        const QString k = appKey + u'\\' + E + u'\\' + which;
        QString t = readStr(root, k, QString());
        if (which == u".Current"_s)
          t = Fix_ProgramFiles_W6432(t);
        t = Clean_FilePath(t);
        // The right to change the key is asked last, so this look at the registry is made for real
        // candidates alone.
        if (!isDrivePath(t) || Check_File(t) || !writable(root, k))
          continue;
        // The name of the application's subkey is shown unless that key has a readable name as its
        // default value.
        QString info = A;
        const QString appName = readStr(root, appKey, QString());
        if (!appName.trimmed().isEmpty())
          info = appName;
        Add_Finding(t, E + u"\\"_s + which, QString(), k, root, ComboBoxIndex, GroupIndex,
                    [&](TTreeData_RegCleaner& d) {
                      d.AdditionalInfo = info;
                      d.DeleteValue = true;
                      d.Delete_Root = root;
                      d.Delete_Key = k;
                    });
      }
    }
  }
}

// ---- scans: software -----------------------------------------------------------------------

void TRegistryCleaner2::SEARCH_INSTALLERARP(qint32 GroupIndex, qint32 ComboBoxIndex) {
  // Reads a program's path out of a binary value and lists the whole entry when the program is
  // gone.
  if (aborted())
    return;
  const QString key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache"_s;
  Profiler p(u"SEARCH_INSTALLERARP"_s);
  const QStringList entries = subKeys(HKEY_LOCAL_MACHINE, key);
  Stat_KeysScanned += qint32(entries.size());
  for (const QString& S : entries) {
    if (aborted())
      break;
    const QString sub = key + u'\\' + S;
    win::DWORD size = 0, type = 0;
    if (!quib_REG::Reg_ValueInfo(HKEY_LOCAL_MACHINE, sub, u"SlowInfoCache"_s, size, type) || type != win::REG_BINARY)
      continue;
    // At most 8192 bytes are fetched. The tests below go by n, the number really read, so the
    // zeros behind it are not taken for data.
    QByteArray data(8192, '\0');
    const int n = quib_REG::Reg_ReadBinaryTo(HKEY_LOCAL_MACHINE, sub, u"SlowInfoCache"_s, 8192, data.data());
    // The path starts at byte 28, so byte 30 is the low byte of its second character and must be
    // 58, the colon in "C:\". The three characters of "C:\" fill bytes 28 to 33, hence at least 34
    // bytes.
    if (n < 34 || quint8(data.at(30)) != 58)
      continue;
    // The path is UTF-16 from byte 28 on, up to a zero unit or the end of the data.
    QString path;
    // The bound i + 1 < n keeps a single byte left at the end from being read as half a character.
    for (int i = 28; i + 1 < n; i += 2) {
      // The low byte comes first: 0x43 followed by 0x00 gives 0x0043, the letter C. The casts to
      // quint8 keep bytes above 127 from turning negative.
      const char16_t unit = char16_t(quint8(data.at(i)) | (quint8(data.at(i + 1)) << 8));
      if (unit == 0)
        break;
      path.append(QChar(unit));
    }
    if (!path.toUpper().endsWith(u".EXE"_s))
      continue;
    path = Clean_FilePath(path);
    if (!isDrivePath(path) || Check_File(path))
      continue;
    Add_Finding(path, S, QString(), sub, HKEY_LOCAL_MACHINE, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteKey = true;
      d.Delete_Root = HKEY_LOCAL_MACHINE;
      d.Delete_Key = sub;
    });
  }
}

void TRegistryCleaner2::SEARCH_INSTALLERPATH(qint32 GroupIndex, qint32 ComboBoxIndex) {
  // The value's name is the folder itself, known by its closing backslash, and is used without
  // cleaning. For "C:\a\b\" the finding gets an empty Filename and the Folder "C:\a\b".
  if (aborted())
    return;
  const QString key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\Folders"_s;
  if (!writable(HKEY_LOCAL_MACHINE, key))
    return;
  Profiler p(u"SEARCH_INSTALLERPATH"_s);
  const QStringList names = valueNames(HKEY_LOCAL_MACHINE, key);
  Stat_ValuesScanned += qint32(names.size());
  for (const QString& n : names) {
    if (aborted())
      break;
    if (!n.endsWith(u'\\') || !isDrivePath(n))
      continue;
    // Folders on drives that are not local fixed ones are not looked at (no removable media,
    // no host paths behind Z:).
    if (!Options.HDDS.contains(n.at(0).toUpper()) || win::DirectoryExists(n))
      continue;
    Add_Finding(n, n, n, key, HKEY_LOCAL_MACHINE, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteValue = true;
      d.Delete_Root = HKEY_LOCAL_MACHINE;
      d.Delete_Key = key;
      d.Delete_Value = n;
    });
  }
}

// Lists the InstallSource value of uninstall entries whose source folder is gone. The finding
// deletes that value alone; the entry needed to remove the program stays.
void TRegistryCleaner2::SEARCH_UNINSTALLKEYS_INSTALLPATH(qint32 GroupIndex, qint32 ComboBoxIndex, bool wowRun) {
  if (aborted())
    return;
  const QString native = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"_s;
  const QString key = wowRun ? u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"_s : native;
  if (wowRun && isLinkedToNative(HKEY_LOCAL_MACHINE, key))
    return;
  Profiler p(u"SEARCH_UNINSTALLKEYS_INSTALLPATH"_s);
  const QStringList entries = subKeys(HKEY_LOCAL_MACHINE, key);
  Stat_KeysScanned += qint32(entries.size());
  for (const QString& U : entries) {
    if (aborted())
      break;
    const QString sub = key + u'\\' + U;
    const QString src = readStr(HKEY_LOCAL_MACHINE, sub, u"InstallSource"_s).trimmed();
    // Check_Folder calls folders on other drives present, so a program installed from a disc or a
    // network share is not listed.
    if (src.isEmpty() || Check_Folder(src))
      continue;
    // An entry of the same name that the native run has listed is not offered a second time. This
    // works because Run_Action scans the native view first and on the same worker.
    if (wowRun && Has_Finding_ValueToDelete(GroupIndex, HKEY_LOCAL_MACHINE, native + u'\\' + U, u"InstallSource"_s))
      continue;
    QString display = U;
    const QString dn = readStr(HKEY_LOCAL_MACHINE, sub, u"DisplayName"_s);
    if (!dn.isEmpty())
      display = dn;
    Add_Finding(src, display, u"InstallSource"_s, sub, HKEY_LOCAL_MACHINE, ComboBoxIndex, GroupIndex,
                [&](TTreeData_RegCleaner& d) {
                  d.DeleteValue = true;
                  d.Delete_Root = HKEY_LOCAL_MACHINE;
                  d.Delete_Key = sub;
                  d.Delete_Value = u"InstallSource"_s;
                });
  }
}

// Looks one level below Software for keys that hold neither a value nor a subkey. A vendor's key
// with so much as one empty subkey is kept.
void TRegistryCleaner2::SEARCH_EMPTY_SOFTWAREKEYS(qint32 GroupIndex, qint32 ComboBoxIndex, HKEY Scanroot, bool wowRun) {
  if (aborted())
    return;
  QString key = wowRun ? u"SOFTWARE\\Wow6432Node"_s : u"Software"_s;
  HKEY root = Scanroot;
  global::Redirect_CurrentUser(root, key);
  Profiler p(u"SEARCH_EMPTY_SOFTWAREKEYS"_s);
  const QStringList vendors = subKeys(root, key);
  Stat_KeysScanned += qint32(vendors.size());
  for (const QString& V : vendors) {
    if (aborted())
      break;
    const QString upper = V.toUpper();
    // Software\Classes is the classes root, no vendor's key: the registry keeps it even empty.
    if (upper == u"WOW6432NODE"_s || upper == u"CLASSES"_s || QStringLiteral("BITDEFENDER").contains(upper))
      continue;
    const QString sub = key + u'\\' + V;
    if (!keyEmpty(root, sub) || !readStr(root, sub, QString()).isEmpty() || !writable(root, sub))
      continue;
    // Tested for each key, because a single key below Wow6432Node may be a link while the branch
    // around it is not.
    if (wowRun && isLinkedToNative(root, sub))
      continue;
    Add_Finding(QString(), V, QString(), sub, root, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteKey = true;
      d.Delete_Root = root;
      d.Delete_Key = sub;
    });
  }
}

// An uninstall entry without values and subkeys describes no program. The whole entry is deleted,
// in contrast to SEARCH_UNINSTALLKEYS_INSTALLPATH, which takes one value.
void TRegistryCleaner2::SEARCH_EMPTY_UNINSTALLKEYS(qint32 GroupIndex, qint32 ComboBoxIndex, bool wowRun) {
  if (aborted())
    return;
  const QString native = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"_s;
  const QString key = wowRun ? u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"_s : native;
  if (wowRun && isLinkedToNative(HKEY_LOCAL_MACHINE, key))
    return;
  Profiler p(u"SEARCH_EMPTY_UNINSTALLKEYS"_s);
  const QStringList entries = subKeys(HKEY_LOCAL_MACHINE, key);
  Stat_KeysScanned += qint32(entries.size());
  for (const QString& U : entries) {
    if (aborted())
      break;
    const QString sub = key + u'\\' + U;
    if (!keyEmpty(HKEY_LOCAL_MACHINE, sub) || !readStr(HKEY_LOCAL_MACHINE, sub, QString()).isEmpty())
      continue;
    if (wowRun && Has_Finding_KeyToDelete(GroupIndex, HKEY_LOCAL_MACHINE, native + u'\\' + U))
      continue;
    if (!writable(HKEY_LOCAL_MACHINE, sub))
      continue;
    // Both views can hold an entry of the same name, so the 32-bit one is marked in the list. Only
    // the display changes; the key to delete is kept apart in sub.
    const QString display = wowRun ? U + u" (32Bit)"_s : U;
    Add_Finding(QString(), display, QString(), sub, HKEY_LOCAL_MACHINE, ComboBoxIndex, GroupIndex,
                [&](TTreeData_RegCleaner& d) {
                  d.DeleteKey = true;
                  d.Delete_Root = HKEY_LOCAL_MACHINE;
                  d.Delete_Key = sub;
                });
  }
}

// ---- scans: history lists -----------------------------------------------------------------

void TRegistryCleaner2::SEARCH_WINDOWSHISTORY_USERASSIST(qint32 GroupIndex, qint32 ComboBoxIndex) {
  // The value names are stored in ROT13: "P:\n.rkr" reads "C:\a.exe". The finding keeps the stored
  // spelling, since that is the name to delete.
  if (aborted())
    return;
  QString base = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist"_s;
  const HKEY root = hkcu(base);
  Profiler p(u"SEARCH_WINDOWSHISTORY_USERASSIST"_s);
  for (const QString& G : subKeys(root, base)) {
    if (aborted())
      break;
    const QString K = base + u'\\' + G + u"\\Count"_s;
    const QStringList names = valueNames(root, K);
    Stat_ValuesScanned += qint32(names.size());
    for (const QString& N : names) {
      if (aborted())
        break;
      const QString D = nogui_RC2::Rot13(N);
      // Two readings are tried: what follows the first colon, for names such as "label:C:\a.exe",
      // and the whole text. For plain "C:\a.exe" the first gives "\a.exe", which is no drive path,
      // and the second is used. Should both pass, the claim in makeFinding lets the value in once.
      QStringList candidates;
      if (D.contains(u':'))
        candidates << Clean_FilePath(D.mid(D.indexOf(u':') + 1));
      candidates << Clean_FilePath(D);
      for (const QString& path : candidates) {
        if (!isDrivePath(path) || Check_File(path) || !writable(root, K))
          continue;
        Add_Finding(path, QString(), N, K, root, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
          d.DisplayName = d.Filename;
          d.DeleteValue = true;
          d.Delete_Root = root;
          d.Delete_Key = K;
          d.Delete_Value = N;
        });
      }
    }
  }
}

// Each subkey is a list of its own, usually for one file extension. Its name serves as the display
// name, and the values hold the paths.
void TRegistryCleaner2::SEARCH_LOSTMRU(qint32 GroupIndex, qint32 ComboBoxIndex) {
  if (aborted())
    return;
  QString base = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ComDlg32\\OpenSaveMRU"_s;
  const HKEY root = hkcu(base);
  Profiler p(u"SEARCH_LOSTMRU"_s);
  const QStringList lists = subKeys(root, base);
  Stat_KeysScanned += qint32(lists.size());
  for (const QString& E : lists) {
    if (aborted())
      break;
    const QString K = base + u'\\' + E;
    for (const QString& v : valueNames(root, K)) {
      if (aborted())
        break;
      // This value keeps the order of the others and holds no path.
      if (v.compare(u"MRULIST"_s, Qt::CaseInsensitive) == 0)
        continue;
      const QString path = Clean_FilePath(Fix_ProgramFiles_W6432(readStr(root, K, v)));
      if (!isDrivePath(path) || Check_File(path) || !writable(root, K))
        continue;
      Add_Finding(path, E, v, K, root, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
        d.DeleteValue = true;
        d.Delete_Root = root;
        d.Delete_Key = K;
        d.Delete_Value = v;
      });
    }
  }
}

// The value names are program paths. From major version 6 on the cache lies below the user's
// classes, before that below ShellNoRoam; either key is redirected like other keys of the user.
void TRegistryCleaner2::SEARCH_MUI_CACHE(qint32 GroupIndex, qint32 ComboBoxIndex) {
  if (aborted())
    return;
  QString key = windowsMajor() >= 6 ? u"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache"_s
                                    : u"Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache"_s;
  const HKEY root = hkcu(key);
  if (!writable(root, key))
    return;
  Profiler p(u"SEARCH_MUI_CACHE"_s);
  const QStringList names = valueNames(root, key);
  Stat_ValuesScanned += qint32(names.size());
  for (const QString& N : names) {
    if (aborted())
      break;
    const QString path = Clean_FilePath(Fix_ProgramFiles_W6432(N));
    if (!isDrivePath(path) || Check_File(path))
      continue;
    Add_Finding(path, N, N, key, root, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteValue = true;
      d.Delete_Root = root;
      d.Delete_Key = key;
      d.Delete_Value = N;
    });
  }
}

// Works for any list whose values hold paths. The caller passes root and key already redirected,
// so hkcu is not called here.
void TRegistryCleaner2::SEARCH_MRU_APPLETS(qint32 GroupIndex, qint32 ComboBoxIndex, HKEY rootkey, const QString& Key) {
  if (aborted() || !writable(rootkey, Key))
    return;
  Profiler p(u"SEARCH_MRU_APPLETS"_s);
  const QStringList names = valueNames(rootkey, Key);
  Stat_ValuesScanned += qint32(names.size());
  for (const QString& v : names) {
    if (aborted())
      break;
    const QString path = Clean_FilePath(Fix_ProgramFiles_W6432(readStr(rootkey, Key, v)));
    if (!isDrivePath(path) || Check_File(path))
      continue;
    Add_Finding(path, QString(), v, Key, rootkey, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DisplayName = d.Filename;
      d.DeleteValue = true;
      d.Delete_Root = rootkey;
      d.Delete_Key = Key;
      d.Delete_Value = v;
    });
  }
}

// ---- scans: firewall -----------------------------------------------------------------------

void TRegistryCleaner2::SEARCH_FIREWALL_RULES(qint32 GroupIndex, qint32 ComboBoxIndex) {
  // Gathers the rules of all control sets first and then tests them one by one. A rule stored in
  // two control sets gives two findings, as each set has a value of its own.
  if (aborted())
    return;
  Profiler p(u"SEARCH_FIREWALL_RULES"_s);
  QList<QPair<QString, QString>> rules;
  for (int i = 1; i <= 9; ++i) {
    // The control sets are named ControlSet001 to ControlSet009; those that do not exist or may
    // not be changed are passed over.
    const QString key = u"SYSTEM\\ControlSet00"_s + QString::number(i) +
                        u"\\services\\SharedAccess\\Parameters\\FirewallPolicy\\FirewallRules"_s;
    if (!quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, key) || !writable(HKEY_LOCAL_MACHINE, key))
      continue;
    for (const QString& n : valueNames(HKEY_LOCAL_MACHINE, key))
      rules.append({key, n});
  }
  Stat_KeysScanned += qint32(rules.size());
  for (const auto& rule : rules) {
    const QString& key = rule.first;
    const QString& name = rule.second;
    if (aborted())
      break;
    const QString R = readStr(HKEY_LOCAL_MACHINE, key, name);
    const qsizetype at = R.toUpper().indexOf(u"|APP="_s);
    if (R.isEmpty() || at < 0)
      continue;
    // The five characters of "|APP=" are skipped and the rest is cut at the next bar:
    // "x|App=C:\a\b.exe|Name=y|" gives "C:\a\b.exe". Without a further bar the path runs to the
    // end of the text.
    QString P = R.mid(at + 5);
    const qsizetype bar = P.indexOf(u'|');
    if (bar >= 0)
      P.truncate(bar);
    if (P.isEmpty())
      continue;
    if (P.toUpper().contains(u"%SYSTEMROOT%"_s))
      P = platform::OsInfo::expandEnvironmentStrings(P);
    // The shortest path that passes has 8 characters, as in "C:\a.exe". Names without a drive,
    // such as a bare "System", are no files to look for and drop out here.
    if (P.size() <= 7 || !isDrivePath(P) || !P.right(4).toUpper().endsWith(u".EXE"_s) || Check_File(P))
      continue;
    Add_Finding(P, name, name, key, HKEY_LOCAL_MACHINE, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteValue = true;
      d.Delete_Root = HKEY_LOCAL_MACHINE;
      d.Delete_Key = key;
      d.Delete_Value = name;
    });
  }
}

// ---- scans: file formats -------------------------------------------------------------------

namespace {

// "." + K, or the last extension key of the list whose default value names K. The extensions'
// types are read once per routine, on the first finding.
class ExtensionIndex {
public:
  // Keeps a reference, so the list has to outlive the index. In the two scans that use it, the
  // list belongs to the caller and does.
  explicit ExtensionIndex(const QStringList& list) : m_list(list) {}
  // Builds the table at the first question. With ".abc" pointing to "abcfile", the class "abcfile"
  // gives ".abc"; a class that no extension names gets a dot put before its own name.
  QString extensionFor(const QString& K) {
    if (!m_built) {
      m_built = true;
      for (const QString& e : m_list)
        if (e.startsWith(u'.'))
          m_byType.insert(readStr(HKEY_CLASSES_ROOT, e, QString()).toUpper(), e);
    }
    return m_byType.value(K.toUpper(), u"."_s + K);
  }

private:
  const QStringList& m_list;
  bool m_built = false;
  QHash<QString, QString> m_byType;  // later extensions replace earlier ones
};

} // namespace

// Lists a class when the program behind its default action is gone. The finding deletes the whole
// class key, so the right to change is asked for K itself.
void TRegistryCleaner2::SEARCH_FILEFORMAT_WRONGEXE(const QStringList& KeyListe, qint32 GroupIndex, qint32 ComboBoxIndex) {
  if (aborted())
    return;
  Profiler p(u"SEARCH_FILEFORMAT_WRONGEXE"_s);
  ExtensionIndex extensions(KeyListe);
  const bool vista = windowsMajor() >= 6;
  for (const QString& K : KeyListe) {
    if (aborted())
      break;
    if (K.startsWith(u'{') || (vista && K.compare(u".JNT"_s, Qt::CaseInsensitive) == 0))
      continue;
    // The default value of shell names the action to use; when it is empty, "open" is taken.
    QString verb = readStr(HKEY_CLASSES_ROOT, K + u"\\shell"_s, QString());
    if (verb.isEmpty())
      verb = u"open"_s;
    const QString cmd = readStr(HKEY_CLASSES_ROOT, K + u"\\shell\\"_s + verb + u"\\command"_s, QString());
    if (cmd.isEmpty())
      continue;
    // The variable is replaced before the cleaning, and the cut comes last to drop what still
    // follows the program. A command without ".exe" comes out empty and fails the drive test
    // below.
    const QString prog = cutAfterExe(Clean_FilePath(Fix_ProgramFiles_W6432(cmd)));
    const QString up = prog.toUpper();
    if (up.contains(u"\\DVD MAKER\\DVDMAKER.EXE"_s) ||
        (K.compare(u"HTMLFILE"_s, Qt::CaseInsensitive) == 0 && up.contains(u"\\IEXPLORE.EXE"_s)))
      continue;
    if (!isDrivePath(prog) || Check_File(prog) || !writable(HKEY_CLASSES_ROOT, K))
      continue;
    // Asked only after all tests have passed, so the extension table is not built for a scan that
    // finds nothing.
    const QString info = extensions.extensionFor(K);
    Add_Finding(prog, K, QString(), K, HKEY_CLASSES_ROOT, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteKey = true;
      d.Delete_Root = HKEY_CLASSES_ROOT;
      d.Delete_Key = K;
      d.Filename = prog;
      d.AdditionalInfo = info;
    });
  }
}

// Deletes the DefaultIcon subkey and leaves the class in place. Names in braces and extensions are
// passed over; the classes the extensions point to are in the same list.
void TRegistryCleaner2::SEARCH_FILEFORMAT_WRONGICON(const QStringList& KeyListe, qint32 GroupIndex, qint32 ComboBoxIndex) {
  if (aborted())
    return;
  Profiler p(u"SEARCH_FILEFORMAT_WRONGICON"_s);
  ExtensionIndex extensions(KeyListe);
  for (const QString& K : KeyListe) {
    if (aborted())
      break;
    if (K.startsWith(u'{') || K.startsWith(u'.'))
      continue;
    const QString iconKey = K + u"\\DefaultIcon"_s;
    QString I = readStr(HKEY_CLASSES_ROOT, iconKey, QString());
    // The icon index has to go before the file is looked for, since "b.dll,3" is no file's name.
    // False means that the text names no file of an icon kind, and the entry is skipped.
    if (I.isEmpty() || !nogui_RC2::CutIconIndex(I))
      continue;
    I = Clean_FilePath(Fix_ProgramFiles_W6432(I));
    if (!isDrivePath(I) || Check_File(I) || !writable(HKEY_CLASSES_ROOT, iconKey))
      continue;
    const QString info = extensions.extensionFor(K);
    Add_Finding(I, K, QString(), iconKey, HKEY_CLASSES_ROOT, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteKey = true;
      d.Delete_Root = HKEY_CLASSES_ROOT;
      d.Delete_Key = iconKey;
      d.Filename = I;
      d.AdditionalInfo = info;
    });
  }
}

void TRegistryCleaner2::SEARCH_FILEFORMAT_APPLICATIONS(qint32 GroupIndex, qint32 ComboBoxIndex) {
  if (aborted())
    return;
  const QString key = u"Applications"_s;
  if (!writable(HKEY_CLASSES_ROOT, key))
    return;
  Profiler p(u"SEARCH_FILEFORMAT_APPLICATIONS"_s);
  const QStringList apps = subKeys(HKEY_CLASSES_ROOT, key);
  Stat_KeysScanned += qint32(apps.size());
  // True when a key holds exactly so many values and subkeys; a key that cannot be counted gives
  // false.
  const auto shape = [](const QString& k, win::DWORD wantValues, win::DWORD wantKeys) {
    win::DWORD v = 0, s = 0;
    return quib_REG::Reg_CountValuesAndKeys(HKEY_CLASSES_ROOT, k, v, s) && v == wantValues && s == wantKeys;
  };
  for (const QString& A : apps) {
    if (aborted())
      break;
    if (!A.toUpper().endsWith(u".EXE"_s))
      continue;
    const QString a = key + u'\\' + A;
    // Only a bare skeleton is listed: Applications\x.exe, shell and open with nothing but the next
    // key in them, and command with a single value. Deleting the program's key then loses nothing
    // except that one command.
    if (!shape(a, 0, 1) || !shape(a + u"\\shell"_s, 0, 1) || !shape(a + u"\\shell\\open"_s, 0, 1) ||
        !shape(a + u"\\shell\\open\\command"_s, 1, 0))
      continue;
    const QString cmd = readStr(HKEY_CLASSES_ROOT, a + u"\\shell\\open\\command"_s, QString());
    if (cmd.isEmpty())
      continue;
    const QString prog = cutAfterExe(Clean_FilePath(Fix_ProgramFiles_W6432(cmd)));
    if (prog.toUpper().contains(u"\\DVD MAKER\\DVDMAKER.EXE"_s) || !isDrivePath(prog) || Check_File(prog))
      continue;
    // The key shown is the one with the command, while the key deleted is the program's own, three
    // levels above it.
    Add_Finding(prog, A, QString(), a + u"\\shell\\open\\command"_s, HKEY_CLASSES_ROOT, ComboBoxIndex, GroupIndex,
                [&](TTreeData_RegCleaner& d) {
                  d.DeleteKey = true;
                  d.Delete_Root = HKEY_CLASSES_ROOT;
                  d.Delete_Key = a;
                  d.Filename = prog;
                });
  }
}

// Lists class keys that have no value, no subkey and no default text. The names compared here are
// kept even when they are empty.
void TRegistryCleaner2::SEARCH_FILEFORMAT_EMPTY(const QStringList& KeyListe, qint32 GroupIndex, qint32 ComboBoxIndex) {
  if (aborted())
    return;
  Profiler p(u"SEARCH_FILEFORMAT_EMPTY"_s);
  const bool vista = windowsMajor() >= 6;
  for (const QString& K : KeyListe) {
    if (aborted())
      break;
    const QString up = K.toUpper();
    if (K.startsWith(u'{') || (vista && up == u".JNT"_s) || up == u"CLSID"_s || up == u"SYMANTEC.NORTON.UIWEBHOST"_s ||
        up == u"SYMANTEC.NORTON.UIWEBHOST.1"_s || up == u"HTMLFILE"_s)
      continue;
    win::DWORD v = 0, s = 0;
    if (quib_REG::Reg_CountValuesAndKeys(HKEY_CLASSES_ROOT, K, v, s) && (v > 0 || s > 0))
      continue;
    if (!readStr(HKEY_CLASSES_ROOT, K, QString()).isEmpty() || !writable(HKEY_CLASSES_ROOT, K))
      continue;
    Add_Finding(QString(), K, QString(), K, HKEY_CLASSES_ROOT, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteKey = true;
      d.Delete_Root = HKEY_CLASSES_ROOT;
      d.Delete_Key = K;
    });
  }
}

void TRegistryCleaner2::SEARCH_FILEFORMAT_LINKMISSING(const QStringList& KeyListe, qint32 GroupIndex,
                                                      qint32 ComboBoxIndex) {
  // The default value of an extension's key names its class. When ".abc" says "abcfile" and no
  // such class exists, the extension's key is listed, with "abcfile" as the missing key for the
  // description. An extension without a class is left alone.
  if (aborted())
    return;
  Profiler p(u"SEARCH_FILEFORMAT_LINKMISSING"_s);
  const bool vista = windowsMajor() >= 6;
  for (const QString& K : KeyListe) {
    if (aborted())
      break;
    const QString up = K.toUpper();
    if (!K.startsWith(u'.') || (vista && (up == u".JNT"_s || up == u".PANO"_s)))
      continue;
    const QString P = readStr(HKEY_CLASSES_ROOT, K, QString());
    if (P.trimmed().isEmpty() || quib_REG::Reg_KeyExists(HKEY_CLASSES_ROOT, P) || !writable(HKEY_CLASSES_ROOT, K))
      continue;
    Add_Finding(QString(), K, QString(), K, HKEY_CLASSES_ROOT, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteKey = true;
      d.Delete_Root = HKEY_CLASSES_ROOT;
      d.Delete_Key = K;
      d.MissingKey = P;
    });
  }
}

// Lists a per-user extension key that no longer says anything: no default text, no ProgID, and no
// value in its subkeys. SEARCH_INVALID_OPENWITH relies on having run after this.
void TRegistryCleaner2::SEARCH_EMPTYOPENWITH(qint32 GroupIndex, qint32 ComboBoxIndex) {
  if (aborted())
    return;
  QString base = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts"_s;
  const HKEY root = hkcu(base);
  Profiler p(u"SEARCH_EMPTYOPENWITH"_s);
  const QStringList exts = subKeys(root, base);
  Stat_KeysScanned += qint32(exts.size());
  static const QStringList skip{u".MANIFEST"_s, u".KEY"_s, u".EXE"_s, u".XHT"_s, u"."_s, u".XHTML"_s, u".JSON"_s};
  for (const QString& E : exts) {
    if (aborted())
      break;
    if (!E.startsWith(u'.') || skip.contains(E.toUpper()))
      continue;
    const QString k = base + u'\\' + E;
    if (!readStr(root, k, QString()).isEmpty() || quib_REG::Reg_ValueExists(root, k, u"ProgID"_s))
      continue;
    // The direct subkeys are looked at, not what may lie below them. One value in any of them is
    // enough to keep the extension.
    bool anyValue = false;
    for (const QString& s : subKeys(root, k))
      if (quib_REG::Reg_CountValues(root, k + u'\\' + s) > 0) {
        anyValue = true;
        break;
      }
    if (anyValue || !writable(root, k))
      continue;
    Add_Finding(QString(), E, QString(), k, root, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteKey = true;
      d.Delete_Root = root;
      d.Delete_Key = k;
    });
  }
}

// Lists per-user extension keys whose extension is unknown to HKEY_CLASSES_ROOT, whatever values
// they hold.
void TRegistryCleaner2::SEARCH_INVALID_OPENWITH(qint32 GroupIndex, qint32 ComboBoxIndex) {
  if (aborted())
    return;
  QString base = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts"_s;
  const HKEY root = hkcu(base);
  Profiler p(u"SEARCH_INVALID_OPENWITH"_s);
  const QStringList exts = subKeys(root, base);
  Stat_KeysScanned += qint32(exts.size());
  static const QStringList skip{u".MANIFEST"_s, u".XHT"_s, u".KEY"_s, u".EXE"_s, u".CHM"_s, u".EPUB"_s, u".EML"_s};
  for (const QString& E : exts) {
    if (aborted())
      break;
    if (!E.startsWith(u'.') || skip.contains(E.toUpper()) || E.contains(u'"'))
      continue;
    if (quib_REG::Reg_KeyExists(HKEY_CLASSES_ROOT, E))
      continue;
    const QString k = base + u'\\' + E;
    // 7 is the group SEARCH_EMPTYOPENWITH was given in Run_Action. A key it has listed is not
    // listed again for this second reason; if that number changes there, it has to change here.
    if (Has_Finding_KeyToDelete(7, root, k) || !writable(root, k))
      continue;
    Add_Finding(QString(), E, QString(), k, root, ComboBoxIndex, GroupIndex, [&](TTreeData_RegCleaner& d) {
      d.DeleteKey = true;
      d.Delete_Root = root;
      d.Delete_Key = k;
    });
  }
}

// ---- scans: COM ----------------------------------------------------------------------------

namespace {

// Ends with a backslash, ready for the class name. The native form has to match the text testClass
// builds for its look-up in nativeTypeLibs.
QString classRoot(bool wowRun) { return wowRun ? u"WOW6432Node\\CLSID\\"_s : u"CLSID\\"_s; }

// One registration in either view is enough, so a class or interface is listed only when its
// library is missing from both.
bool typeLibRegistered(const QString& G) {
  return quib_REG::Reg_KeyExists(HKEY_CLASSES_ROOT, u"TypeLib\\"_s + G) ||
         quib_REG::Reg_KeyExists(HKEY_CLASSES_ROOT, u"Wow6432Node\\TypeLib\\"_s + G);
}

} // namespace

// Walks the libraries and their versions and lists HELPDIR keys that name no folder. The library
// and its other keys stay.
void TRegistryCleaner2::SEARCH_TYPELIB_EMPTY_HELPDIR(qint32 GroupIndex, qint32 ComboBoxIndex, bool wowRun) {
  if (aborted())
    return;
  const QString lib = wowRun ? u"Wow6432Node\\TypeLib"_s : u"TypeLib"_s;
  if (wowRun && isLinkedToNative(HKEY_CLASSES_ROOT, lib))
    return;
  Profiler p(u"SEARCH_TYPELIB_EMPTY_HELPDIR"_s);
  const QStringList libs = subKeys(HKEY_CLASSES_ROOT, lib);
  Stat_KeysScanned += qint32(libs.size());
  for (const QString& L : libs) {
    if (aborted())
      break;
    if (L == u"{957191F2-F78B-41C6-87D6-87D562930EA9}"_s || L == u"{C2EF276A-4D20-44E9-B9D2-29F129EB826B}"_s)
      continue;
    for (const QString& V : subKeys(HKEY_CLASSES_ROOT, lib + u'\\' + L)) {
      const QString H = lib + u'\\' + L + u'\\' + V + u"\\HELPDIR"_s;
      win::DWORD values = 0, keys = 0;
      // One value is allowed, since the default value may be there with an empty text. More
      // values, any subkey or a text in the default value keep the key; so does a key that cannot
      // be counted.
      if (!quib_REG::Reg_CountValuesAndKeys(HKEY_CLASSES_ROOT, H, values, keys) || values > 1 || keys > 0 ||
          !readStr(HKEY_CLASSES_ROOT, H, QString()).isEmpty())
        continue;
      if (wowRun && Has_Finding_KeyToDelete(GroupIndex, HKEY_CLASSES_ROOT, u"TypeLib\\"_s + L + u'\\' + V + u"\\HELPDIR"_s))
        continue;
      // The library's GUID with its version is shown unless the version key has a readable name,
      // which is its default value.
      QString display = L + u'\\' + V;
      const QString name = readStr(HKEY_CLASSES_ROOT, lib + u'\\' + L + u'\\' + V, QString());
      if (!name.isEmpty())
        display = name;
      if (!writable(HKEY_CLASSES_ROOT, H))
        continue;
      Add_Finding(QString(), display, QString(), H, HKEY_CLASSES_ROOT, ComboBoxIndex, GroupIndex,
                  [&](TTreeData_RegCleaner& d) {
                    d.DeleteKey = true;
                    d.Delete_Root = HKEY_CLASSES_ROOT;
                    d.Delete_Key = H;
                    d.AdditionalInfo = V + u"\\HELPDIR"_s;
                  });
    }
  }
}

// An interface's TypeLib subkey names a library by its GUID. When that library is registered
// nowhere, the subkey is listed and the interface itself stays.
void TRegistryCleaner2::SEARCH_INTERFACE_TYPELIB_INVALID(qint32 GroupIndex, qint32 ComboBoxIndex, bool wowRun) {
  if (aborted())
    return;
  const QString base = wowRun ? u"Wow6432Node\\Interface"_s : u"Interface"_s;
  if (wowRun && isLinkedToNative(HKEY_CLASSES_ROOT, base))
    return;
  Profiler p(u"SEARCH_INTERFACE_TYPELIB_INVALID"_s);
  const QStringList ifaces = subKeys(HKEY_CLASSES_ROOT, base);
  Stat_KeysScanned += qint32(ifaces.size());
  for (const QString& I : ifaces) {
    if (aborted())
      break;
    const QString k = base + u'\\' + I + u"\\TypeLib"_s;
    const QString G = readStr(HKEY_CLASSES_ROOT, k, QString());
    if (G.isEmpty() || !G.startsWith(u'{') || typeLibRegistered(G))
      continue;
    // In the 32-bit run an interface is left out when the native run has listed the subkey of the
    // same interface.
    if (wowRun && Has_Finding_KeyToDelete(GroupIndex, HKEY_CLASSES_ROOT, u"Interface\\"_s + I + u"\\TypeLib"_s))
      continue;
    QString display = I;
    const QString name = readStr(HKEY_CLASSES_ROOT, base + u'\\' + I, QString());
    if (!name.isEmpty())
      display = name;
    const QString up = display.toUpper();
    if (up == u"IBACKUPLOCATIONSSHELLFOLDERIMPL"_s || up == u"IFILEINFORMATIONPROVIDER"_s ||
        up == u"IITEMACTIVITYCALLBACK"_s || up == u"ISYNCINFORMATIONLOOKUPCALLBACK"_s || !writable(HKEY_CLASSES_ROOT, k))
      continue;
    Add_Finding(QString(), display, QString(), k, HKEY_CLASSES_ROOT, ComboBoxIndex, GroupIndex,
                [&](TTreeData_RegCleaner& d) {
                  d.DeleteKey = true;
                  d.Delete_Root = HKEY_CLASSES_ROOT;
                  d.Delete_Key = k;
                  d.AdditionalInfo = u"HKEY_CLASSES_ROOT\\TypeLib\\"_s + G;
                });
  }
}

// ---- scans: COM classes in one walk ------------------------------------------------------

namespace {

using KeyView = platform::RegistryStore::KeyView;

// writable() of a key as read: one this user may change, or one in a read-only hive file.
bool listable(const KeyView* k) { return k && k->opens && (k->changeable || k->inReadOnlyFile); }

// A key's default value as Reg_ReadString reads it: empty when the key does not open.
QString defaultText(const KeyView* k) {
  if (!k || !k->opens)
    return {};
  const platform::RegValue* v = k->value(u"");
  return v ? quib_REG::Reg_ValueText(v->type, v->data) : QString();
}

// What a rule tests on the subkey of a class it looks at.
enum class ClassTest { ServerMissing, IconMissing, Empty, TypeLibUnregistered };

// The rules on each class key, in the order their findings are listed.
struct ClassRule {
  // The group given to the rule's findings, which selects their description and icon.
  qint32 group;
  const char16_t* subKey;
  ClassTest test;
};
// The TypeLib rule has to stay last, because SEARCH_COM_CLASSES takes the last list for
// nativeTypeLibs. The number of rules is also part of Calc_Max_Progress: six steps here and one
// each for actions 50 and 51 make the 8 per view.
constexpr ClassRule kClassRules[] = {
    {41, u"ToolBoxBitmap32", ClassTest::IconMissing},
    {40, u"InprocServer32", ClassTest::ServerMissing},
    {42, u"InprocServer32", ClassTest::Empty},
    {44, u"InprocServer", ClassTest::Empty},
    {43, u"ToolBoxBitmap32", ClassTest::Empty},
    {46, u"TypeLib", ClassTest::TypeLibUnregistered},
};
constexpr int kClassRuleCount = int(std::size(kClassRules));

} // namespace

// Applies all rules to one class and puts each finding into the list of its rule, so out must have
// room for kClassRuleCount lists. The keys are taken as read into cls, which spares opening each
// class again for every rule.
void TRegistryCleaner2::testClass(const KeyView& cls, bool wowRun, const QSet<QString>& nativeTypeLibs,
                                  std::deque<TTreeData_RegCleaner>* out) {
  const QString& C = cls.name;
  QString name;
  bool named = false;
  // Worked out at the first use and then kept: the class's default text or, without one, its GUID.
  // A class without a finding usually does not need it.
  const auto displayName = [&] {
    if (!named) {
      named = true;
      name = defaultText(&cls);
      if (name.isEmpty())
        name = C;
    }
    return name;
  };
  // The key of a finding is only spelt out for a finding.
  const auto add = [&](int rule, const QString& path, const std::function<void(TTreeData_RegCleaner&)>& complete) {
    const QString k = classRoot(wowRun) + C + u'\\' + QStringView(kClassRules[rule].subKey);
    TTreeData_RegCleaner d;
    // Makes the record without adding it to the shared list: the caller adds all of a view at
    // once, so the workers' lock is not taken for each class.
    if (makeFinding(path, displayName(), QString(), k, HKEY_CLASSES_ROOT, 2, kClassRules[rule].group,
                    [&](TTreeData_RegCleaner& f) {
                      f.DeleteKey = true;
                      f.Delete_Root = HKEY_CLASSES_ROOT;
                      f.Delete_Key = k;
                      if (complete)
                        complete(f);
                    },
                    d))
      out[rule].push_back(std::move(d));
  };
  for (int rule = 0; rule < kClassRuleCount; ++rule) {
    const ClassRule& r = kClassRules[rule];
    // Null when the class did not open or has no such subkey. Each test below takes null as
    // nothing to find.
    const KeyView* sub = cls.opens ? cls.subkey(QStringView(r.subKey)) : nullptr;
    switch (r.test) {
    case ClassTest::ServerMissing:
    case ClassTest::IconMissing: {
      if (r.test == ClassTest::ServerMissing &&
          (C == u"{09D32393-10DA-4eca-91AA-AD11C69DB966}"_s || C == u"{FD7B051A-1E54-41f8-8A87-2F4349A8CCC8}"_s))
        break;
      QString S = defaultText(sub);
      if (S.isEmpty() || (r.test == ClassTest::IconMissing && !nogui_RC2::CutIconIndex(S)))
        break;
      if (!wowRun)
        S = Fix_ProgramFiles_W6432(S);
      S = Clean_FilePath(S);
      if (!isDrivePath(S) || Check_File(S) || !listable(sub))
        break;
      add(rule, S, [&](TTreeData_RegCleaner& d) { d.Filename = S; });
      break;
    }
    case ClassTest::Empty:
      // Any value at all keeps the key here, even an empty default value, as does any subkey.
      if (!sub || !sub->opens || !sub->values.empty() || sub->subkeyCount != 0 || !listable(sub))
        break;
      add(rule, QString(), {});
      break;
    case ClassTest::TypeLibUnregistered: {
      if (!sub || !sub->opens)
        break;
      const QString G = defaultText(sub);
      if (!G.startsWith(u'{') || typeLibRegistered(G))
        break;
      // The set holds full native key paths, such as "CLSID\{...}\TypeLib". A class whose native
      // twin is in it is left out of the 32-bit run.
      if (wowRun && nativeTypeLibs.contains(u"CLSID\\"_s + C + u"\\TypeLib"_s))
        break;
      const QString up = displayName().toUpper();
      if (up == u"SYMDGNHC"_s || up == u"PIPELINEREGISTRAR CLASS"_s || up == u"IETOEDGE BHO"_s || !listable(sub))
        break;
      add(rule, QString(), [&](TTreeData_RegCleaner& d) { d.AdditionalInfo = u"HKEY_CLASSES_ROOT\\TypeLib\\"_s + G; });
      break;
    }
    }
  }
}

// Replaces a separate scan per rule by one walk over the classes, first in the native and then in
// the 32-bit view. Without a machine, or when a view is linked or does not open, that view gives
// no findings but still makes its steps.
void TRegistryCleaner2::SEARCH_COM_CLASSES(const std::function<void()>& OnStep) {
  const bool wow = wow64();
  platform::Machine* m = platform::Machine::current();
  QSet<QString> nativeTypeLibs;  // keys the native run listed, left out of the 32-bit one
  for (bool w : {false, true}) {
    if (w && !wow)
      continue;
    // One list per rule: the walk goes class by class, but the findings are to be listed rule by
    // rule.
    std::deque<TTreeData_RegCleaner> found[kClassRuleCount];
    const bool linked = w && isLinkedToNative(HKEY_CLASSES_ROOT, u"WOW6432Node\\CLSID"_s);
    // A linked view is not walked a second time. Its classes are still counted, twice each, like
    // those of a view that was walked.
    if (linked)
      Stat_KeysScanned += 2 * qint32(quib_REG::Reg_CountSubKeys(HKEY_CLASSES_ROOT, u"WOW6432Node\\CLSID"_s));
    platform::RegistryStore::KeyRef classes;
    bool opened = false;
    if (m && !aborted() && !linked) {
      platform::RegistryStore& reg = m->registry();
      platform::RegistryStore::KeyRef base;
      opened = reg.rootKey(HKEY_CLASSES_ROOT, &base) == win::ERROR_SUCCESS &&
               reg.openKey(base, w ? u"WOW6432Node\\CLSID" : u"CLSID", quib_REG::Reg_ReadAccess(), &classes) ==
                   win::ERROR_SUCCESS;
    }
    if (opened) {
      Profiler p(u"SEARCH_COM_CLASSES"_s);
      platform::RegistryStore& reg = m->registry();
      // A thousand classes at a time, each read under the registry's lock once.
      constexpr win::DWORD kBatch = 1024;
      std::vector<KeyView> batch;
      qint32 seen = 0;
      // Goes on until a batch comes back empty: 2500 classes are read from 0, 1024 and 2048, and
      // the read from 3072 ends the loop. A failed read ends it as well, and what was found up to
      // then is kept.
      for (win::DWORD first = 0; !aborted(); first += kBatch) {
        if (reg.readChildren(classes, 2, first, kBatch, &batch) != win::ERROR_SUCCESS || batch.empty())
          break;
        seen += qint32(batch.size());
        for (const KeyView& cls : batch) {
          if (aborted())
            break;
          testClass(cls, w, nativeTypeLibs, found);
        }
      }
      // Each class was counted by the scans that looked at it apart.
      Stat_KeysScanned += 2 * seen;
    }
    // Has to happen before the lists are moved away below. The last list belongs to the TypeLib
    // rule, the one rule that compares the two views.
    if (!w)
      for (const TTreeData_RegCleaner& d : found[kClassRuleCount - 1])
        nativeTypeLibs.insert(d.Delete_Key);
    {
      std::lock_guard lock(CriticalSec);
      for (auto& list : found)
        for (TTreeData_RegCleaner& d : list)
          m_findings.push_back(std::move(d));
    }
    // The steps are made after the lock is released. A step waits for the page's thread, and if
    // that thread asked for the findings meanwhile, the two would block each other.
    for (int i = 0; i < kClassRuleCount; ++i)
      if (OnStep)
        OnStep();
  }
}

// ---- descriptions --------------------------------------------------------------------------

bool TRegistryCleaner2::Get_ItemDescription_and_Icon(const TTreeData_RegCleaner& d, int& imageindex, QString& Text1,
                                                     QString& Text2) {
  // Turns a finding's group into an icon number and two lines of text. The icon number is a
  // position in the page's PngImageList_RC32, so the two tables have to change together. For an
  // unknown group both texts are empty, imageindex keeps its old value and the result is false.
  Text1.clear();
  Text2.clear();
  int icon = -1;
  QString msg, detail;
  switch (d.GroupIndex) {
  case 1: icon = 1; msg = PM::MESSAGE_RC_DESC_GROUP_SHARED; detail = d.Folder; break;
  case 2: icon = 2; msg = PM::MESSAGE_RC_DESC_GROUP_HELP; detail = d.Folder; break;
  case 13: icon = 22; msg = PM::MESSAGE_RC_DESC_GROUP_HELP_ZEROBYTES; detail = d.Folder; break;
  case 3: icon = 3; msg = PM::MESSAGE_RC_DESC_GROUP_APPPATH; detail = d.Folder; break;
  case 14: icon = 3; msg = PM::MESSAGE_RC_DESC_GROUP_APPPATH_EMPTY; break;
  case 4: icon = 4; msg = PM::MESSAGE_RC_DESC_GROUP_FONTS; detail = d.Folder; break;
  case 5: icon = 5; msg = PM::MESSAGE_RC_DESC_MEDIA; detail = d.FullPath; break;
  case 7: icon = 8; msg = PM::MESSAGE_RC_DESC_GROUP_EMPTYOPENWITH; break;
  case 8: icon = 9; msg = PM::MESSAGE_RC_DESC_USERASSIST; detail = d.FullPath; break;
  case 9: icon = 10; msg = PM::MESSAGE_RC_DESC_GROUP_LOSTMRU; detail = d.Folder; break;
  case 10: icon = 10; msg = PM::MESSAGE_RC_DESC_GROUP_SHARED; detail = d.FullPath; break;
  case 11: icon = 20; msg = PM::MESSAGE_RC_DESC_GROUP_INVALIDOPENWITH; break;
  case 12: icon = 21; msg = PM::MESSAGE_RC_DESC_GROUP_EMPTYSOFTWAREKEY; detail = d.DisplayName; break;
  case 15: icon = 23; msg = PM::MESSAGE_RC_DESC_GROUP_MMC; detail = d.FullPath; break;
  case 16: icon = 21; msg = PM::MESSAGE_RC_DESC_GROUP_EMPTY_UNINSTALLKEY; detail = d.DisplayName; break;
  case 18: icon = 0; msg = PM::MESSAGE_RC_DESC_GROUP_MRU_WORDPAD; detail = d.FullPath; break;
  case 20: icon = 7; msg = PM::MESSAGE_RC_DESC_GROUP_INSTALLERPATH; detail = d.DisplayName; break;
  case 21: icon = 7; msg = PM::MESSAGE_RC_DESC_GROUP_INSTALLERARP; detail = d.FullPath; break;
  case 22: icon = 24; msg = PM::MESSAGE_RC_DESC_GROUP_UNINSTALLKEYS_INSTALLPATH; detail = d.FullPath; break;
  case 30: icon = 11; msg = PM::MESSAGE_RC_DESC_GROUP_FILEFORMAT2; detail = d.FullPath; break;
  case 31: icon = 12; msg = PM::MESSAGE_RC_DESC_GROUP_FILEFORMAT3; break;
  case 32: icon = 13; msg = PM::MESSAGE_RC_DESC_GROUP_FILEFORMAT; detail = d.MissingKey; break;
  case 33: icon = 14; msg = PM::MESSAGE_RC_DESC_GROUP_FILEFORMAT4; detail = d.FullPath; break;
  case 34: icon = 11; msg = PM::MESSAGE_RC_DESC_GROUP_FILEFORMAT_APPLICATIONS; detail = d.FullPath; break;
  case 40: icon = 16; msg = PM::MESSAGE_RC_DESC_COMOLE2; detail = d.FullPath; break;
  case 41: icon = 15; msg = PM::MESSAGE_RC_DESC_ICONS; detail = d.FullPath; break;
  case 42: icon = 18; msg = PM::MESSAGE_RC_DESC_GROUP_EMPTYSUBKEY; detail = u"InprocServer32"_s; break;
  case 43: icon = 17; msg = PM::MESSAGE_RC_DESC_GROUP_EMPTYSUBKEY; detail = u"ToolboxBitmap32"_s; break;
  case 44: icon = 18; msg = PM::MESSAGE_RC_DESC_GROUP_EMPTYSUBKEY; detail = u"InprocServer"_s; break;
  case 46: icon = 19; msg = PM::MESSAGE_RC_DESC_GROUP_INTERFACE_TYPELIB_INVALID; detail = d.AdditionalInfo; break;
  case 50: icon = 18; msg = PM::MESSAGE_RC_DESC_GROUP_TYPELIB_EMPTY_HELPDIR; detail = d.AdditionalInfo; break;
  case 51: icon = 19; msg = PM::MESSAGE_RC_DESC_GROUP_INTERFACE_TYPELIB_INVALID; detail = d.AdditionalInfo; break;
  case 60: icon = 0; msg = PM::MESSAGE_RC_DESC_GROUP_FIREWALL_RULEWRONG; detail = d.FullPath; break;
  default: return false;
  }
  imageindex = icon;
  const QString fullKey = quib_REG::Reg_RootKeyToName(d.RootKey) + u'\\' + d.Key;
  // Puts the finding's data in the place of the names, without regard to case. The second line is
  // filled without %Value, which would stay in the text as it is.
  const auto fill = [&](QString t, bool withValue) {
    t.replace(u"%DisplayName"_s, d.DisplayName, Qt::CaseInsensitive);
    t.replace(u"%FullPath"_s, d.FullPath, Qt::CaseInsensitive);
    t.replace(u"%Filename"_s, d.Filename, Qt::CaseInsensitive);
    t.replace(u"%Folder"_s, d.Folder, Qt::CaseInsensitive);
    t.replace(u"%FullKey"_s, fullKey, Qt::CaseInsensitive);  // before %Key, which is its prefix
    t.replace(u"%Key"_s, d.Key, Qt::CaseInsensitive);
    t.replace(u"%MissingKey"_s, d.MissingKey, Qt::CaseInsensitive);
    if (withValue)
      t.replace(u"%Value"_s, d.Value, Qt::CaseInsensitive);
    return t;
  };
  Text1 = fill(msg, true);
  Text2 = fill(detail, false);
  return true;
}

// ---- exceptions ----------------------------------------------------------------------------

OptionsLists::RcException TRegistryCleaner2::ExceptionFor(const TTreeData_RegCleaner& d) {
  // A finding that deletes a value makes a value exception, any other a key exception.
  // Apply_Exceptions works out the same kind with the same test; if the two differed, an exception
  // just added would not match its own finding.
  return {d.DeleteKey && !d.DeleteValue, quib_REG::Reg_RootKeyToName(d.Delete_Root), d.Delete_Key, d.Delete_Value};
}

// All four parts have to be equal, including their case. An exception for a key therefore covers
// neither the keys below it nor a single value in it.
bool TRegistryCleaner2::Is_Exception(bool isKey, const QString& rootName, const QString& key,
                                     const QList<OptionsLists::RcException>& exceptions, const QString& value) {
  for (const OptionsLists::RcException& e : exceptions)
    if (e.isKey == isKey && e.root == rootName && e.path == key && e.value == value)
      return true;
  return false;
}

quint32 TRegistryCleaner2::Apply_Exceptions(const QList<OptionsLists::RcException>& exceptions) {
  if (!FTree || exceptions.isEmpty())
    return 0;
  // The rows are collected first and deleted together, so the tree does not change while it is
  // being walked.
  std::vector<TVirtualNode*> excepted;
  for (TVirtualNode* n : FTree->AllNodes()) {
    const auto* r = rec(n);
    if (!r || r->isHeader)
      continue;
    if (Is_Exception(r->DeleteKey && !r->DeleteValue, quib_REG::Reg_RootKeyToName(r->Delete_Root), r->Delete_Key,
                     exceptions, r->Delete_Value))
      excepted.push_back(n);
  }
  FTree->DeleteNodes(excepted);
  const quint32 removed = quint32(excepted.size());
  return removed;
}

// ---- deletion ------------------------------------------------------------------------------

namespace {

// The hive key behind a key of HKEY_CLASSES_ROOT: the user's classes when it is there, else the
// machine's, so a backup names the place a restore has to put it back.
void resolveClasses(HKEY& root, QString& key) {
  // Other roots stay as they are. For ".abc" the user's Software\Classes\.abc is tried first,
  // redirected like the user's other keys; failing that, the machine's is taken without testing
  // whether it exists.
  if (root != HKEY_CLASSES_ROOT)
    return;
  QString user = u"Software\\Classes\\"_s + key;
  HKEY userRoot = HKEY_CURRENT_USER;
  global::Redirect_CurrentUser(userRoot, user);
  if (quib_REG::Reg_KeyExists(userRoot, user)) {
    root = userRoot;
    key = user;
  } else {
    root = HKEY_LOCAL_MACHINE;
    key = u"Software\\Classes\\"_s + key;
  }
}

} // namespace

// Works in passes: find each entry's real place, save them all, delete them one by one, then ask
// which hives were saved. A record is marked RemoveFromTree only after that last answer, and
// MoveDeletedNodes acts on the mark. The backup name comes from Open_Backup; an empty one refuses
// the whole deletion.
qint32 TRegistryCleaner2::DeleteEntries(const std::vector<TTreeData_RegCleaner*>& entries, const QString& backupfile,
                                        const std::function<void()>& OnProgress) {
  BackupRefused = false;
  DeleteOutcome.clear();
  struct Target {
    TTreeData_RegCleaner* d;
    HKEY root;
    QString key;
    bool there;  // the value or key is there to be backed up
  };
  std::vector<Target> targets;
  for (TTreeData_RegCleaner* d : entries) {
    // Callers may pass every ticked record, so headers and records without anything to delete are
    // sorted out here.
    if (!d || d->isHeader || !(d->DeleteValue || d->DeleteKey))
      continue;
    Target t{d, d->Delete_Root, d->Delete_Key, false};
    resolveClasses(t.root, t.key);
    // Something that has vanished since the search needs no backup and must not make one fail. The
    // deletion pass asks again, since an earlier entry may have taken it along.
    t.there = d->DeleteValue ? quib_REG::Reg_ValueExists(t.root, t.key, d->Delete_Value) : quib_REG::Reg_KeyExists(t.root, t.key);
    targets.push_back(std::move(t));
  }
  // Every change is in the backup before the first one is made: when one cannot be saved, this
  // deletion changes nothing at all.
  bool backedUp = !backupfile.isEmpty();
  for (const Target& t : targets) {
    // An abort leaves backedUp true and so counts as no refusal. The deletion pass below asks the
    // same flag before its first entry and stops there.
    if (!backedUp || aborted())
      break;
    if (!t.there)
      continue;
    backedUp = t.d->DeleteValue ? Backup_Registry::Backup_RegistryValue(t.root, t.key, t.d->Delete_Value, true, backupfile)
                                : Backup_Registry::Backup_RegistryKey(t.root, t.key, backupfile);
    if (!backedUp)
      qDebug().noquote() << u"Backup=false ; "_s + t.d->Delete_Key + u" ; Value="_s + t.d->Delete_Value;
  }
  if (!backedUp) {
    // The page reads this flag to tell the user. Each target is recorded as skipped with the first
    // line of the error text, so the outcome accounts for all of them.
    BackupRefused = true;
    const QString why = Backup_Registry::Backup_ErrorText().section(u"\r\n"_s, 0, 0);
    for (const Target& t : targets)
      DeleteOutcome.skipped(why, t.d->Delete_Key);
    return 0;
  }
  // Deleted is what the registry store saved, each finding by its own hive's save: a save that
  // fails (a full disk, Wine took the registry over) leaves that hive as it was, and its
  // findings stay in the list.
  RegistryChanges changes(DeleteOutcome);
  // A finding carried out, together with the hive whose save decides whether it counts as deleted.
  struct Done {
    TTreeData_RegCleaner* d;
    int hive;
  };
  std::vector<Done> done;
  for (const Target& t : targets) {
    if (aborted())
      break;
    TTreeData_RegCleaner* d = t.d;
    // Gone meanwhile (an earlier finding of this deletion took it): as good as deleted.
    const bool there = d->DeleteValue ? quib_REG::Reg_ValueExists(t.root, t.key, d->Delete_Value)
                                      : quib_REG::Reg_KeyExists(t.root, t.key);
    bool ok = true;
    win::DWORD error = 0;
    if (there && d->DeleteValue) {
      ok = quib_REG::Reg_DeleteValue(t.root, t.key, d->Delete_Value, &error);
      // An empty name means the key's default value. When it cannot be deleted it is overwritten
      // with an empty string, which has the same effect: it no longer names anything.
      if (!ok && d->Delete_Value.isEmpty()) {
        qDebug().noquote() << u"DeleteValue=false ; "_s + d->Delete_Key + u" ; Value="_s + d->Delete_Value;
        ok = quib_REG::Reg_WriteValue(t.root, t.key, QString(), nullptr, 0, win::REG_SZ);
      }
    } else if (there) {
      ok = quib_REG::Reg_DeleteKey(t.root, t.key, &error);
      if (!ok)
        qDebug().noquote() << u"DeleteKey=false ; "_s + d->Delete_Key;
    }
    if (ok) {
      using Kind = StepOutcome::Kind;
      // Something already gone is recorded as a plain item, because this step deleted neither a
      // value nor a key.
      const Kind kind = !there ? Kind::Item : d->DeleteValue ? Kind::RegistryValue : Kind::RegistryKey;
      done.push_back(Done{d, changes.done(t.root, t.key, 1, 0, kind)});
    } else {
      // A failure that left no error code is recorded as access denied, so the outcome does not
      // show a refusal with code 0.
      DeleteOutcome.refusedKey(t.root, t.key, win::LONG(error ? error : win::DWORD(win::ERROR_ACCESS_DENIED)), d->Delete_Key);
    }
    if (OnProgress && !aborted())
      OnProgress();
  }
  // Has to come before saved() is asked: until then a deletion is only known to have been
  // accepted, not to have been stored.
  changes.confirm();
  for (const Done& x : done)
    if (changes.saved(x.hive))
      x.d->RemoveFromTree = true;
  // The number comes from the outcome and not from the size of done, which may include findings
  // whose hive was not saved.
  return qint32(DeleteOutcome.doneCount());
}

// Ticked headers may be among the entries; DeleteEntries passes over them. Without a tree the list
// is empty, and the call still resets the outcome of the last deletion.
qint32 TRegistryCleaner2::DeleteCheckedEntries(const QString& backupfile, const std::function<void()>& OnProgress) {
  std::vector<TTreeData_RegCleaner*> entries;
  if (FTree)
    for (TVirtualNode* n : FTree->AllNodes())
      if (isChecked(n))
        entries.push_back(n->Data<TTreeData_RegCleaner>());
  return DeleteEntries(entries, backupfile, OnProgress);
}

void TRegistryCleaner2::MoveDeletedNodes(TVirtualTreeModel* Tree, TVirtualTreeModel* TreeDeleted) {
  // Collected first and moved together, so the walk does not run over a tree that is changing.
  std::vector<TVirtualNode*> gone;
  for (TVirtualNode* n : Tree->AllNodes()) {
    auto* r = n->Data<TTreeData_RegCleaner>();
    if (!r || !r->RemoveFromTree)
      continue;
    // The mark is taken off before the move, so the record does not arrive in the other tree still
    // marked as due for removal.
    r->RemoveFromTree = false;
    r->Header_Text2.clear();
    gone.push_back(n);
  }
  Tree->MoveRecordsTo(gone, TreeDeleted);
}

// Makes the name and writes the description at once, so a folder that cannot be written to shows
// up before anything is deleted. Both kinds of failure give an empty name, which DeleteEntries
// treats as a refusal.
QString TRegistryCleaner2::Open_Backup() {
  const QString file = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + u"\\Backups"_s, u"RC"_s);
  if (file.isEmpty())
    return {};
  try {
    Backup_Registry::Backup_WriteInfo(file, u"RC"_s, u"RC_DELETED"_s, u"0"_s, true);
  } catch (const Backup_Registry::BackupError&) {
    return {};
  }
  return file;
}

// Completes the description once the number of deleted entries is known. With an empty name, as
// after a failed Open_Backup, there is nothing to complete.
void TRegistryCleaner2::Close_Backup(const QString& backupfile, qint32 removed) {
  if (backupfile.isEmpty())
    return;
  // The extension is replaced: "C:\b\RC1.reg" leads to "C:\b\RC1.ini". A dot counts only behind
  // the last backslash, so "C:\b.old\RC1" gets ".ini" appended and is not cut at the folder's dot.
  const qsizetype dot = backupfile.lastIndexOf(u'.');
  const QString ini = (dot > backupfile.lastIndexOf(u'\\') ? backupfile.left(dot) : backupfile) + u".ini"_s;
  quib_INI::Ini_WriteString(ini, u"Backup"_s, u"Display"_s, QString::number(removed));
  Backup_Registry::Backup_UpdateInfo(backupfile);
}

// ---- helpers -------------------------------------------------------------------------------

namespace nogui_RC2 {

// The icon-index tail of "file.dll,3": cut when the upper-cased text after the last "\" names a
// file of the icon kinds. False when the entry is to be skipped.
bool CutIconIndex(QString& text) {
  // A text without a backslash is left as it is and not rejected here; the scans drop it
  // afterwards because it is no drive path.
  if (!text.contains(u'\\'))
    return true;
  const QString L = text.mid(text.lastIndexOf(u'\\') + 1).toUpper();
  // "C:\a\b.bmp" ends here with false. Only the part behind the last backslash is looked at, so a
  // folder called "x.dll" does not help.
  if (!L.contains(u".DLL"_s) && !L.contains(u".OCX"_s) && !L.contains(u".ICO"_s) && !L.contains(u".EXE"_s))
    return false;
  // The comma has to follow the extension directly: "C:\a\b.dll,3" becomes "C:\a\b.dll", while a
  // comma elsewhere in the name cuts nothing off.
  for (const QString& ext : {u".DLL,"_s, u".OCX,"_s, u".ICO,"_s, u".EXE,"_s}) {
    if (!L.contains(ext))
      continue;
    const qsizetype comma = text.lastIndexOf(u',');
    if (comma >= 0)
      text.truncate(comma);
  }
  return true;
}

// Shifts the letters A to Z by 13 places within their case and leaves all other characters alone:
// "P" is number 15, 15 + 13 = 28, and 28 % 26 = 2 gives "C". Applied twice it returns the original
// text.
QString Rot13(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z')
      c = QChar(char16_t(u'a' + (u - u'a' + 13) % 26));
    else if (u >= u'A' && u <= u'Z')
      c = QChar(char16_t(u'A' + (u - u'A' + 13) % 26));
  }
  return out;
}

// The measuring is passed in, so this works without knowing any font. A text that fits comes back
// unchanged.
QString ShortenToWidth(const QString& text, int width, const std::function<int(const QString&)>& measure) {
  if (measure(text) <= width)
    return text;
  // Shortens by one character at a time and measures the text together with its dots, so the first
  // result that fits is the longest possible.
  for (qsizetype n = text.size() - 1; n > 0; --n) {
    const QString t = text.left(n) + u"..."_s;
    if (measure(t) <= width)
      return t;
  }
  // Not even one character fits beside the dots. They are returned alone, even if they are wider
  // than the width asked for.
  return u"..."_s;
}

QList<OptionsLists::RcException> Load_Exceptions_FromFile(const QString& fileName) {
  return OptionsLists::Load_RcExceptions(fileName);
}

bool Save_Exceptions_ToFile(const QString& fileName, const QList<OptionsLists::RcException>& list) {
  return OptionsLists::Save_RcExceptions(fileName, list);
}

} // namespace nogui_RC2
