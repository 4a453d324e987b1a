/*
 * Turns the shortcut files below a folder into records with a target and a verdict, and supplies
 * the list's ordering, filtering, icons, counting and deletion. A scan loads a found file,
 * resolves its target, fills the record and only then decides the verdict, which needs the
 * finished target text. The verdict is two flags: Valid, and Skipped for a target that was not
 * tested; a skipped record keeps Valid true. Sorting, filtering and counting only read the
 * records, while deletion works on a file path and reports into the caller's outcome.
 */
#include "tweaks/lnks/nogui_LNKs.h"

#include "foundation/StepOutcome.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_cmdline.h"
#include "foundation/quib_files.h"
#include "platform/ShellLink.h"
#include "platform/ShortcutFolders.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QDebug>

namespace nogui_LNKs {

namespace {

using platform::ShortcutFolders::TargetState;

constexpr int kMaxPath = 260;

TargetState stateOf(const QString& path) { return platform::ShortcutFolders::targetState(path); }

// False sorts before true, so an ascending sort of the status column puts broken shortcuts first.
int compareBool(bool a, bool b) { return a == b ? 0 : (a ? 1 : -1); }

} // namespace

namespace {

void resolveLoaded(const platform::ShellLink& link, QString* target, bool* isIDList) {
  platform::ShellLink::FindData find;
  // Asks for the short 8.3 form, which is why a scan expands targets containing a tilde later on.
  // The find data passed here serves as a fallback below.
  QString t = link.path(platform::ShellLink::SLGP_SHORTPATH, &find).left(kMaxPath);
  if (t.isEmpty()) {
    t = link.path(platform::ShellLink::SLGP_RAWPATH);
    quib_cmdline::Env_ExpandInPlace(t);
  }
  if (t.isEmpty())
    t = find.fileName;
  if (t.isEmpty())
    t = link.arguments();
  // The flag is only ever raised here, so the caller must hand it in as false. It is raised even
  // if the display name turns out empty, which DecideValidity then treats as skipped.
  if (t.isEmpty() && link.hasIdList()) {
    *isIDList = true;
    t = link.idListDisplayName();
  }
  *target = t;
}

} // namespace

bool ResolveShortcut(const QString& file, QString* target, bool* isIDList) {
  target->clear();
  *isIDList = false;
  platform::ShellLink link;
  if (!link.load(file))
    return false;
  resolveLoaded(link, target, isIDList);
  return true;
}

QString HardDiskLetters() {
  QString letters;
  // Starts at B, so with IgnoreNonHDDs a target on A: is skipped.
  for (char16_t c = u'B'; c <= u'Z'; ++c) {
    const win::DWORD type = platform::Volumes::driveType(QString(QChar(c)) + QStringLiteral(":\\"));
    if (type == win::DRIVE_FIXED || type == win::DRIVE_RAMDISK)
      letters += QChar(c);
  }
  return letters;
}

void DecideValidity(TTreeData_LNKs& node, const TLNKs_Options& options, const QString& hardDiskLetters,
                    bool outsideMachine) {
  node.Valid = true;
  node.Skipped = false;
  node.OutsideMachine = false;
  // A shell item (Control Panel and the like) has no file to miss: named, it is valid; one the
  // checker cannot name is not tested, never broken.
  if (node.IsIDList) {
    node.Skipped = node.Target.isEmpty();
    return;
  }
  if (node.Target.isEmpty()) {
    node.Valid = !options.EmptyAsInvalid;
    return;
  }
  const QString& t = node.Target;
  // A shell namespace name ("::{CLSID}", as Wine stores a folder it has no path for) is no
  // file: the checker cannot test it.
  if (t.startsWith(u"::{")) {
    node.Skipped = true;
    return;
  }
  // With the letters "CD", "e:\tools\a.exe" is skipped; "\\server\x" has no ":\" after its first
  // character and goes on to the disk test.
  if (options.IgnoreNonHDDs && t.size() >= 3 && t.mid(1, 2) == u":\\" &&
      !hardDiskLetters.contains(t.at(0).toUpper())) {
    node.Skipped = true;
    return;
  }
  const QString upper = t.toUpper();
  if (quib_apptools2::RunningUnderWow64 && upper.contains(u"\\PROGRAM FILES (X86)\\")) {
    QString native = upper;
    // 21 is the length of the searched text with both backslashes; only its first occurrence is
    // replaced.
    native.replace(native.indexOf(u"\\PROGRAM FILES (X86)\\"), 21, QStringLiteral("\\PROGRAM FILES\\"));
    if (stateOf(native) == TargetState::Exists)
      return;
  }
  TargetState state = stateOf(upper);
  if (state == TargetState::Exists)
    return;
  if (quib_apptools2::RunningUnderWow64) {
    void* previous = nullptr;
    // Redirection shows a 32-bit process SysWOW64 in place of System32, so a target that exists
    // only in the real System32 looks missing until it is off. It is restored right after the one
    // test.
    if (quib_apptools2::Wow64_DisableRedirectionEx(&previous)) {
      const TargetState unredirected = stateOf(upper);
      quib_apptools2::Wow64_RevertRedirection(previous);
      if (unredirected == TargetState::Exists)
        return;
    }
  }
  // A share that is offline or a drive that is not there is not tested: the one-click
  // optimisation deletes broken shortcuts without asking. So is a shortcut of a desktop other
  // prefixes share, whose target may be on another machine.
  if (state == TargetState::Unreachable || outsideMachine) {
    node.Skipped = true;
    // Set only if the target itself was reachable, so the two reasons for skipping stay apart.
    node.OutsideMachine = state != TargetState::Unreachable;
    return;
  }
  node.Valid = false;
}

QList<TTreeData_LNKs> ScanFolder(const QString& dir, int location, const TLNKs_Options& options,
                                 std::uint32_t* notSearched) {
  if (notSearched)
    *notSearched = 0;
  QList<TTreeData_LNKs> nodes;
  if (dir.isEmpty())
    return nodes;
  // Targets share their folders: each folder is listed once for the whole scan.
  const platform::WinPath::LookupCache cache;
  const QString letters = HardDiskLetters();
  for (const platform::ShortcutFolders::Found& f : platform::ShortcutFolders::find(dir, QStringLiteral("*.lnk"), notSearched)) {
    TTreeData_LNKs node;
    platform::ShellLink link;
    if (!platform::ShortcutFolders::load(f, &link)) {
      qDebug().noquote() << QStringLiteral("***Exception:") + f.path;
      continue;
    }
    resolveLoaded(link, &node.Target, &node.IsIDList);
    node.FullPath = f.path;
    node.Location = location;
    // "PROGRA~1" must become its long form before DecideValidity, which searches for the
    // spelled-out Program Files folder.
    if (node.Target.contains(u'~'))
      node.Target = quib_files::Path_ShortToLong(node.Target);
    node.Display = f.path.mid(f.path.lastIndexOf(u'\\') + 1);
    if (node.Display.endsWith(u".lnk", Qt::CaseInsensitive))
      node.Display.chop(4);
    DecideValidity(node, options, letters, f.outsideMachine);
    nodes.append(node);
  }
  return nodes;
}

QString QuickLaunchFolder() {
  const QString appData = quib_apptools2::Get_SpecialFolder(nullptr, 26);
  if (appData.isEmpty())
    return {};
  return appData + QStringLiteral("\\Microsoft\\Internet Explorer\\Quick Launch");
}

int CompareNodes(const TTreeData_LNKs& a, const TTreeData_LNKs& b, int column) {
  switch (column) {
  case 0:
    return compareBool(a.Valid, b.Valid);
  case 1:
    // Case-sensitive, unlike the target column: "Zip" comes before "apple".
    return a.Display.compare(b.Display, Qt::CaseSensitive);
  case 2:
    return a.Target.compare(b.Target, Qt::CaseInsensitive);
  case 3:
    return a.Location < b.Location ? -1 : (a.Location > b.Location ? 1 : 0);
  default:
    return 0;
  }
}

bool FilterShows(const TTreeData_LNKs& node, int filter, const QString& searchUpper) {
  bool shown = true;
  switch (filter) {
  case FilterInvalid:
    shown = !node.Valid;
    break;
  case FilterValid:
    shown = node.Valid;
    break;
  case FilterSkipped:
    shown = node.Skipped;
    break;
  default:
    break;
  }
  // searchUpper must already be in upper case, because it is compared with upper-cased texts; a
  // lower-case letter in it would match nothing.
  if (shown && !searchUpper.isEmpty())
    shown = node.Display.toUpper().contains(searchUpper) || node.Target.toUpper().contains(searchUpper);
  return shown;
}

int StatusIcon(const TTreeData_LNKs& node) {
  // Tested first, since a skipped record is also Valid and would otherwise get the valid icon.
  if (node.Skipped)
    return IconSkipped;
  return node.Valid ? IconValid : IconInvalid;
}

int CountInvalid(const TVirtualTreeModel& model, const std::function<bool(const TVirtualNode*)>& isSelected,
                 bool inSelectedOnly, bool inCheckedOnly) {
  int count = 0;
  for (const TVirtualNode* node : model.AllNodes()) {
    const TTreeData_LNKs* d = node->Data<TTreeData_LNKs>();
    if (!d || d->Valid)
      continue;
    // The selection takes precedence: with both flags set the ticks are ignored, and without an
    // isSelected function the count is 0.
    if (inSelectedOnly) {
      if (!isSelected || !isSelected(node))
        continue;
    } else if (inCheckedOnly && node->checkState != TCheckState::csCheckedNormal &&
               node->checkState != TCheckState::csCheckedPressed) {
      continue;
    }
    ++count;
  }
  return count;
}

bool RemoveShortcut(const QString& file, StepOutcome& outcome) {
  // DeleteFileW refuses read-only files, so the attribute has to go before the fallback below can
  // work.
  const win::DWORD attrs = win::GetFileAttributesW(file);
  if (attrs != win::INVALID_FILE_ATTRIBUTES && (attrs & win::FILE_ATTRIBUTE_READONLY))
    win::SetFileAttributesW(file, attrs & ~win::DWORD(win::FILE_ATTRIBUTE_READONLY));
  bool gone = quib_files::File_RecycleSilent(file);
  win::DWORD error = 0;
  if (!gone) {
    win::SetLastError(0);
    gone = win::DeleteFileW(file);
    error = gone ? 0 : win::GetLastError();
  }
  // Gone is what the disk shows afterwards, not what a call answered.
  if (gone && win::GetFileAttributesW(file) == win::INVALID_FILE_ATTRIBUTES) {
    outcome.done(1, 0, StepOutcome::Kind::File);
    return true;
  }
  // If the recycle call reported success but the file is still there, error is 0 and the refusal
  // is noted as access denied.
  if (error == win::DWORD(win::ERROR_SHARING_VIOLATION))
    outcome.kept(error, file);
  else
    outcome.refused(error ? error : win::DWORD(win::ERROR_ACCESS_DENIED), file);
  return false;
}

} // namespace nogui_LNKs
