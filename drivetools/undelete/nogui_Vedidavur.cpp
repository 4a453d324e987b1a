/*
 * Finds deleted files through the undelete library and writes the checked ones into a target
 * folder. A search fills the tree with rows that point into the library's snapshots, so those
 * snapshots and their volumes must stay alive until the rows are cleared. Restoring reads each
 * row's streams cluster by cluster from the volume of its drive letter, writes them to the host
 * file system and removes what it wrote if the file could not be completed. Both jobs report
 * through callbacks, pump messages while they run and watch the same global abort flag. Restored
 * rows leave the tree only after the whole run.
 */
#include "drivetools/undelete/nogui_Vedidavur.h"

#include "foundation/ProjectMessages.h"
#include "foundation/StepOutcome.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/ShownText.h"
#include "platform/AltStreams.h"
#include "platform/HostFiles.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace undelete;

namespace {

// One read takes at most this many bytes: 262144, which is 64 clusters of 4096 bytes.
constexpr win::DWORD kBufferSize = 0x40000;
constexpr win::DWORD kFlagsDeletedEntries = 0x22;

TTreeData_VEDIDAVUR* rec(TVirtualNode* n) { return n ? n->Data<TTreeData_VEDIDAVUR>() : nullptr; }
const TTreeData_VEDIDAVUR* rec(const TVirtualNode* n) { return n ? n->Data<TTreeData_VEDIDAVUR>() : nullptr; }

bool checked(const TVirtualNode* n) {
  return n->checkState == TCheckState::csCheckedNormal || n->checkState == TCheckState::csCheckedPressed;
}

bool stopped() { return global::AbortRequested.load(); }

// Gives a host path in cleaned form, so that two paths can be compared as text. An empty
// conversion stays empty instead of being passed to cleanPath.
QString hostClean(const QString& windowsPath) {
  const QString host = platform::WinPath::toHost(windowsPath);
  return host.isEmpty() ? QString() : QDir::cleanPath(host);
}

} // namespace

// If the DLL or its entry point is missing, the object still exists, but table() has nothing to
// return, so searches return false and UndeleteFiles leaves early.
TVedidavur::TVedidavur(TVirtualTreeModel* Tree, const std::function<void(const QString&)>& OnLoadError) : FTree(Tree) {
  DLLHandle = win::LoadLibraryW(quib_apptools2::AppFolder + u"\\undelete.dll"_s);
  if (!DLLHandle) {
    if (OnLoadError)
      OnLoadError(u"Error loading Undelete-DLL! Handle=0 ?"_s);
    return;
  }
  Vedidavur = reinterpret_cast<TUndeleteDLLEntryW>(win::GetProcAddress(DLLHandle, "UndeleteDLLEntryW"));
  if (!Vedidavur && OnLoadError)
    OnLoadError(u"Error in accessing Undelete.dll!"_s);
  if (FTree) {
    FTree->OnCompareNodes = [this](const TVirtualNode* a, const TVirtualNode* b, int column) {
      return DefaultEvent_CompareNodes(a, b, column);
    };
  }
}

// Snapshots and volumes are released by functions of the DLL, so it may be unloaded only
// afterwards.
TVedidavur::~TVedidavur() {
  Free_VolumesAndSnapshots();
  if (DLLHandle)
    win::FreeLibrary(DLLHandle);
}

// Frees a snapshot before its volume. Tree rows keep Record pointers into the snapshots, so
// callers that keep the tree must clear it first.
void TVedidavur::Free_VolumesAndSnapshots() {
  for (int i = 0; i < 26; ++i) {
    if (table()) {
      if (SNAPSHOTS[i])
        table()->FreeSnapshot(SNAPSHOTS[i]);
      if (VOLUMES[i]) {
        table()->CloseVolume(VOLUMES[i]);
        table()->FreeVolume(VOLUMES[i]);
      }
    }
    SNAPSHOTS[i] = nullptr;
    VOLUMES[i] = nullptr;
  }
}

// The lost flag outranks the condition bits: a record carrying both counts as 4, and otherwise the
// masked bits are the condition itself.
quint32 TVedidavur::ConditionOfFlags(quint32 Flags) {
  if (Flags & FLAG_DATA_LOST)
    return 4;
  return Flags & FLAG_CONDITION_MASK;
}

QString TVedidavur::NotSearchableText(QChar letter, win::DWORD libraryError) {
  const QString drive = QString(letter) + u':';
  // A volume the library does not recognize gets a message of its own without an error reason;
  // other errors show the system's reason in place of %2.
  if (libraryError == undelete::kErrorUnrecognizedVolume)
    return QString(ProjectMessages::MESSAGE_VEDIDAVUR_NO_DELETED_ENTRIES).replace(u"%1"_s, drive);
  return QString(ProjectMessages::MESSAGE_VEDIDAVUR_DRIVE_NOT_READ)
      .replace(u"%1"_s, drive)
      .replace(u"%2"_s, StepOutcome::reasonOf(libraryError));
}

// Returns true when at least one drive was read, even if it held no deleted files. A drive that
// cannot be opened ends the search with false, and rows of earlier drives stay listed. A drive
// that was opened but reported an error is noted in NotSearchable and the search goes on.
bool TVedidavur::SearchDriveLetters(const QString& SearchOnThisDrives) {
  NotSearchable.clear();
  // The rows must go before the snapshots: their Record pointers lead into the memory released
  // next.
  if (FTree)
    FTree->Clear();
  Free_VolumesAndSnapshots();
  if (!table())
    return false;
  QString letters = SearchOnThisDrives.toUpper();
  if (letters.size() >= 2 && letters[1] == u':')
    letters = letters.left(1);
  bool any = false;
  for (int i = 0; i < letters.size(); ++i) {
    const QChar letter = letters[i];
    if (letter < u'A' || letter > u'Z')
      continue;
    const int slot = letter.unicode() - u'A';
    // The bar gives each character 1000 steps: with "CDE", drive E starts at 2000 of 3000.
    Progress_CurrentStartPosition = i * 1000;
    m_barMaximum = int(letters.size()) * 1000;
    VOLUMES[slot] = table()->NewVolume();
    if (!VOLUMES[slot]) {
      if (OnError)
        OnError(u"NewVolume failed!"_s);
      return false;  // said why; no "nothing found" after it
    }
    const std::u16string rootPath = QString(QString(letter) + u":\\"_s).toStdU16String();
    if (!table()->OpenVolume(VOLUMES[slot], rootPath.c_str())) {
      if (OnWarning)
        OnWarning(QString(ProjectMessages::MESSAGE_VEDIDAVUR_DRIVEFAILED).replace(u"%1"_s, QString(letter) + u':'));
      return false;  // said why; no "nothing found" after it
    }
    SNAPSHOTS[slot] = table()->NewSnapshot(VOLUMES[slot]);
    if (!SNAPSHOTS[slot]) {
      if (OnWarning)
        OnWarning(QString(ProjectMessages::MESSAGE_VEDIDAVUR_DRIVEFAILED).replace(u"%1"_s, QString(letter) + u':'));
      // The snapshot could not be made, so the volume is released here, and the null slot keeps
      // Free_VolumesAndSnapshots from releasing it a second time.
      table()->CloseVolume(VOLUMES[slot]);
      table()->FreeVolume(VOLUMES[slot]);
      VOLUMES[slot] = nullptr;
      return false;  // said why; no "nothing found" after it
    }
    // Must be cleared before the scan, since a leftover stop would make the callback and the walk
    // below end at once.
    global::AbortRequested = false;
    if (ProgressBar)
      ProgressBar(Progress_CurrentStartPosition, m_barMaximum);
    pump();
    TFILE_RECORD* root = nullptr;
    table()->UpdateSnapshot(SNAPSHOTS[slot], kFlagsDeletedEntries, &root, &TVedidavur::Vedidavur_UpdateProgress,
                            reinterpret_cast<quintptr>(this), nullptr);
    if (!root)
      qDebug().noquote() << u"No deleted files found. root=nil"_s;
    else
      Add_DeletedFilesToTree(root, QString(letter) + u":\\"_s);
    // Read after the scan, because it reports how that scan went. The table may lack GetError,
    // which then counts as no error.
    if (const win::DWORD error = table()->GetError ? table()->GetError(VOLUMES[slot]) : 0)
      NotSearchable << NotSearchableText(letter, error);
    any = true;
  }
  // Position 0 with maximum -1 is a pair that no running drive reports, so it marks the end of the
  // search.
  if (ProgressBar)
    ProgressBar(0, -1);
  return any;
}

// Walks one folder record and its subfolders. Each level gathers its own rows; Path must end with
// a backslash because names are appended directly.
void TVedidavur::Add_DeletedFilesToTree(const TFILE_RECORD* Record, const QString& Path) {
  if (stopped() || !Record || !FTree)
    return;
  std::vector<std::any> rows;
  // The folder's own tests, once for all its entries.
  const QString upperPath = Path.toUpper();
  const bool passedOverFolder = upperPath.contains(u"{ALL DELETED FILES}"_s) ||
                                upperPath.contains(u"SYSTEM VOLUME INFORMATION"_s) ||
                                upperPath.contains(u"TEMPORARY INTERNET FILES"_s);
  // Uppercasing makes "C:\$Recycle.Bin\" match, and the open end of ":\RECYCLE" covers both
  // "RECYCLER" and "RECYCLED". This decides whether a file is listed when only Recycle Bin files
  // are wanted.
  const bool recyclerFolder = upperPath.contains(u":\\RECYCLE"_s) || upperPath.contains(u":\\$RECYCLE"_s);
  for (win::DWORD i = 0; i < Record->NumDirItems && Record->DirItems; ++i) {
    const TDIR_ITEM& item = Record->DirItems[i];
    const TFILE_RECORD* r = item.aRecord;
    if (!r || !item.FileName || !item.FileName->Name)
      continue;
    if (r->Flags & FLAG_DELETED) {
      const QString name = QString::fromUtf16(item.FileName->Name).trimmed();
      if (passedOverFolder || name.toUpper() == u"THUMBS.DB") {
        // passed over, but its folder is still walked below
      } else if (!r->IsDir) {
        const qint64 size = qint64(DataSize(r));
        // Each option only removes rows: files of zero bytes, lost files, and files outside the
        // Recycle Bin folders.
        const bool listed = (!FLAG_DontShowZeroBytes || size != 0) && (!FLAG_DontShowLost || !(r->Flags & FLAG_DATA_LOST)) &&
                            (!FLAG_RECYCLERFILES_ONLY || recyclerFolder);
        if (listed) {
          TTreeData_VEDIDAVUR d;
          d.FullPath = Path + name;
          // The last dot counts: "a.tar.GZ" gives "gz", and a name without a dot gives an empty
          // extension.
          const qsizetype dot = name.lastIndexOf(u'.');
          d.Extension = dot >= 0 ? name.mid(dot + 1).toLower() : QString();
          d.Size = size;
          // Points into the library's snapshot and is not owned by the row; it is valid until
          // Free_VolumesAndSnapshots runs.
          d.Record = const_cast<TFILE_RECORD*>(r);
          d.Condition = ConditionOfFlags(r->Flags);
          rows.emplace_back(std::move(d));
        }
      }
    }
    // Folders are entered whether deleted or not, since an existing folder can hold deleted files.
    // Rows found so far are added first, so they stand before those of the subfolder.
    if (r->IsDir) {
      if (!rows.empty()) {
        addRows(&rows);
      }
      Add_DeletedFilesToTree(r, Path + QString::fromUtf16(item.FileName->Name) + u'\\');
    }
  }
  addRows(&rows);
}

// Moves the collected rows into the tree and leaves the vector empty for reuse by the caller's
// loop. Only nodes from the former row count onward are new and need a check box.
void TVedidavur::addRows(std::vector<std::any>* rows) {
  if (rows->empty())
    return;
  const int first = FTree->RootNodeCount();
  FTree->AddChildren(nullptr, std::move(*rows));
  rows->clear();
  TVirtualNode* root = FTree->RootNode();
  for (std::size_t k = std::size_t(first); k < root->children.size(); ++k)
    root->children[k]->checkType = TCheckType::ctCheckBox;
}

// Sums the checked top-level rows. A null pointer skips that result; UndeleteFiles, for instance,
// asks just for the count.
void TVedidavur::GetCurrent_Checked_Values(qint64* checkedItems, qint64* checkedBytes) const {
  qint64 items = 0, bytes = 0;
  if (FTree)
    for (const auto& n : const_cast<TVirtualTreeModel*>(FTree)->RootNode()->children)
      if (checked(n.get())) {
        ++items;
        bytes += rec(n.get())->Size;
      }
  if (checkedItems)
    *checkedItems = items;
  if (checkedBytes)
    *checkedBytes = bytes;
}

// Remembers the last folder chosen as the start of the next dialog. An empty answer is returned as
// it is and leaves the remembered folder unchanged.
QString TVedidavur::Ask_Folder(const QString& TitleCaption) {
  if (!PickFolder)
    return {};
  QString folder = PickFolder(TitleCaption, FLastAddedFolder).trimmed();
  // A dialog of the host hands back a host path: the machine names it by its drive (else Z:).
  if (folder.startsWith(u'/'))
    folder = platform::WinPath::toWindows(folder);
  if (!folder.isEmpty())
    FLastAddedFolder = folder.trimmed();
  return folder;
}

// Collects each drive letter once, in row order: checked files on C:, D: and C: again give "CD".
QString TVedidavur::GetDrivesVedidavurWillUndeleteFrom() const {
  QString out;
  if (FTree)
    for (const auto& n : const_cast<TVirtualTreeModel*>(FTree)->RootNode()->children)
      if (checked(n.get()) && !rec(n.get())->FullPath.isEmpty()) {
        const QChar letter = rec(n.get())->FullPath[0].toUpper();
        if (!out.contains(letter))
          out += letter;
      }
  return out;
}

void TVedidavur::Delete_ItemsFromTree_RemovedFlagSet() {
  if (!FTree)
    return;
  // The nodes are gathered first and deleted together, because deleting inside the loop would
  // change the list being walked.
  std::vector<TVirtualNode*> gone;
  for (const auto& n : FTree->RootNode()->children)
    if (rec(n.get()) && rec(n.get())->Restored)
      gone.push_back(n.get());
  FTree->DeleteNodes(gone);
}

// Turns one name from the deleted file system into a single path part: separators, colons and
// control characters become underscores, and so do double dots. "a:b..c" becomes "a_b__c", and an
// empty name or "." becomes "_".
QString TVedidavur::SafeName(const QString& Name) {
  QString out = Name;
  for (QChar& c : out)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'\\' || c == u'/' || c == u':')
      c = u'_';
  out.replace(u".."_s, u"__"_s);
  if (out.isEmpty() || out == u"."_s)
    out = u"_"_s;
  return out;
}

// Builds the Windows path a file is restored to, or returns an empty string when no usable name is
// left or the result falls outside the folder. RestoreOne treats the empty result as a failure.
QString TVedidavur::TargetPathOf(const QString& FullPath, const QString& TargetFolder) const {
  QString folder = TargetFolder.trimmed();
  if (!folder.endsWith(u'\\'))
    folder += u'\\';
  QString relative;
  if (FLAG_IgnoreFolderStructures) {
    relative = FullPath.mid(FullPath.lastIndexOf(u'\\') + 1);
  } else {
    // Drops the "C:\" of the source path, so the original folders are rebuilt below the target:
    // "C:\docs\a.txt" restored into "D:\out\" becomes "D:\out\docs\a.txt".
    QString path = folder + FullPath.mid(3);
    const QString upper = path.toUpper();
    // With a drive root as target, the old bin folder is left out: "D:\RECYCLER\x\a.txt" loses the
    // nine characters of "RECYCLER\" after the root and becomes "D:\x\a.txt". The next test does
    // the same with the 13 characters of "$RECYCLE.BIN\".
    if (upper.contains(u":\\RECYCLER\\"_s) || upper.contains(u":\\RECYCLED\\"_s))
      path.remove(3, 9);
    if (path.toUpper().contains(u":\\$RECYCLE.BIN\\"_s))
      path.remove(3, 13);
    relative = path.mid(folder.size());
  }
  QStringList parts;
  for (const QString& part : relative.split(u'\\', Qt::SkipEmptyParts))
    parts << SafeName(part);
  if (parts.isEmpty())
    return {};
  const QString target = folder + parts.join(u'\\');
  // The target must lie inside the chosen folder, whatever the names said.
  const QString hostFolder = hostClean(folder), hostTarget = hostClean(target);
  // The slash added to the folder keeps "/m/out2/a" from passing as a path inside "/m/out"; the
  // root already ends in one.
  if (hostFolder.isEmpty() || hostTarget.isEmpty() ||
      !hostTarget.startsWith(hostFolder == u"/"_s ? hostFolder : hostFolder + u'/'))
    return {};
  return target;
}

namespace {

namespace HF = platform::HostFiles;

// Writes all of Data; false with errno set when the disk takes less.
bool writeWhole(int fd, const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    // A signal interrupted the call before anything was written, so the same piece is tried again.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, yet the caller needs a reason to show.
      if (n == 0)
        errno = ENOSPC;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// The first folder of Host's path that is missing (Host itself when only it is), or empty when
// all are there: what a failed restore removes again.
QString firstMissingFolder(const QString& hostFolder) {
  QString missing;
  // Climbs until a folder exists: for "/m/a/b" with only "/m" present, the result is "/m/a".
  for (QString p = QDir::cleanPath(hostFolder); !p.isEmpty() && !HF::exists(p);) {
    missing = p;
    const qsizetype slash = p.lastIndexOf(u'/');
    if (slash <= 0)
      break;
    p = p.left(slash);
  }
  return missing;
}

// The nearest folder of a host path that exists.
QString existingFolder(const QString& hostPath) {
  QString p = QDir::cleanPath(hostPath);
  while (!p.isEmpty() && !HF::isFolder(p)) {
    const qsizetype slash = p.lastIndexOf(u'/');
    // From "/x" the climb goes on to "/", and from "/" to an empty path, which ends the loop.
    p = slash > 0 ? p.left(slash) : (slash == 0 && p != u"/"_s ? u"/"_s : QString());
  }
  return p;
}

// Why nothing can be written below a host folder (the system's words), or empty.
QString FolderProblem(const QString& hostFolder) {
  const QString at = existingFolder(hostFolder);
  if (at.isEmpty())
    return QString::fromLocal8Bit(::strerror(ENOENT));
  // Creating an entry in a folder needs both write and search permission on it.
  if (!HF::accessible(at, W_OK | X_OK))
    return QString::fromLocal8Bit(::strerror(errno));
  return {};
}

// Removes the empty folders a failed restore made, from Folder up to Top.
void removeMadeFolders(const QString& hostFolder, const QString& top) {
  if (top.isEmpty())
    return;
  // Works from the deepest folder upward and stops after Top, which is itself removed. A folder
  // that cannot be removed ends the climb, so its parents stay too.
  for (QString p = QDir::cleanPath(hostFolder); p.size() >= top.size(); p = p.left(p.lastIndexOf(u'/'))) {
    if (!HF::isFolder(p) || !HF::remove(p) || p == top)
      break;
  }
}

} // namespace

// Restores one row and returns true when nothing failed. False has three meanings: a failure,
// counted in Result_Files_Failed; a file the user chose not to overwrite, which is not counted; or
// a stop, which sets StopAll. Buffer belongs to the caller and must hold kBufferSize bytes.
bool TVedidavur::RestoreOne(TVirtualNode* Node, const QString& TargetFolder, bool Target_supports_Encryption,
                            char* Buffer, bool* StopAll) {
  TTreeData_VEDIDAVUR* d = rec(Node);
  qDebug().noquote() << u"Undeleting="_s + d->FullPath;
  const QChar letter = d->FullPath.isEmpty() ? QChar() : d->FullPath[0].toUpper();
  // The volume opened by the last search is used again. A path without a drive letter, or a drive
  // whose slot is empty, leaves no volume to read from.
  void* volume = (letter >= u'A' && letter <= u'Z') ? VOLUMES[letter.unicode() - u'A'] : nullptr;
  auto fail = [&](const QString& text) {
    if (!text.isEmpty() && OnError)
      OnError(text);
    ++Result_Files_Failed;
  };
  if (!volume || !d->Record) {
    fail(u"Error while restoring file:\r\n"_s + d->FullPath);
    return false;
  }
  win::DWORD clusterSize = table()->GetVolumeClusterSize(volume);
  // The size divides the byte counts below, so it must not be zero, and a cluster larger than the
  // buffer would make perBuffer zero.
  if (clusterSize == 0 || clusterSize > kBufferSize)
    clusterSize = 4096;
  const QString target = TargetPathOf(d->FullPath, TargetFolder);
  if (target.isEmpty()) {
    fail(u"Error while writing to targetfile (Create):\r\n"_s + d->FullPath);
    return false;
  }
  const QString host = platform::WinPath::toHost(target);
  if (HF::exists(host)) {
    // Without an OnAsk callback the answer counts as no, and the existing file stays.
    const bool yes = OnAsk && OnAsk(QString(ProjectMessages::MESSAGE_VEDIDAVUR_ASK_OVERWRITEFILE).replace(u"%1"_s, target));
    if (!yes)
      return false;  // skipped: neither restored nor failed
    HF::remove(host);
  }
  // For a file directly under the root the last slash is at 0; the minimum of 1 keeps "/" as its
  // folder.
  const QString hostFolder = host.left(std::max<qsizetype>(1, host.lastIndexOf(u'/')));
  // Must be determined before makeFolders, since afterwards nothing would be missing and undo
  // could not tell new folders from old ones.
  const QString madeFolder = firstMissingFolder(hostFolder);
  // A file that could not be written whole leaves nothing behind: its target, the streams
  // written beside it and the folders made for it go again.
  QStringList written;
  auto undo = [&] {
    for (const QString& w : written)
      HF::remove(w);
    HF::remove(host);
    removeMadeFolders(hostFolder, madeFolder);
  };
  if (!HF::makeFolders(hostFolder, 0777)) {
    // The reason is looked up before undo runs, while the folders are still as the failed attempt
    // left them.
    fail(u"Error while writing to targetfile (Create):\r\n"_s + target + u"\r\n"_s + FolderProblem(hostFolder));
    undo();
    return false;
  }
  // An empty file has no clusters to read, so creating the target is the whole restore.
  if (d->Size == 0) {
    const int fd = HF::open(host, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      fail(u"Error while writing to targetfile(Empty File):\r\n"_s + target + u"\r\n"_s + QString::fromLocal8Bit(::strerror(errno)));
      undo();
      return false;
    }
    ::close(fd);
    return true;
  }
  if (d->Record->Attr & 0x4000) {
    // No drive here offers the raw encrypted-file import.
    Q_UNUSED(Target_supports_Encryption);
    // The empty text makes fail count the file without showing a message.
    fail(QString());
    undo();
    return false;
  }
  const int failedBefore = Result_Files_Failed;
  // Rounds up to whole clusters: 10000 bytes at 4096 per cluster give 9999 / 4096 + 1 = 3.
  const qint64 totalClusters = (d->Size - 1) / clusterSize + 1;
  qint64 clustersDone = 0;
  for (TDATA_STREAM* s = d->Record->Streams; s; s = s->Next) {
    const QString streamName = s->Name ? SafeName(QString::fromUtf16(s->Name)) : QString();
    const bool named = s->Name && *s->Name;
    // Empty streams are left out because there is nothing to read, and the rounding below would
    // wrap around at an unsigned size of 0.
    if (streamName.toUpper().contains(u"KAVICHS"_s) || s->Size == 0)
      continue;
    void* reader = table()->NewStreamReader(volume, s);
    if (!reader) {
      fail(u"Error allocating StreamReader! Not enough memory?"_s);
      *StopAll = true;
      break;
    }
    const QString shown = named ? target + u':' + streamName : target;
    // Unbuffered: a write the disk refuses fails at once, with the system's reason.
    platform::MachineFiles::Fd out;
    QByteArray streamData;
    // Only the unnamed stream opens the target file. A named one is collected in streamData and
    // written at once after its last cluster.
    if (!named && !(out = platform::MachineFiles::Fd(HF::open(host, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666))).valid()) {
      table()->FreeStreamReader(reader);
      fail(u"Error while writing to targetfile (Create):\r\n"_s + shown + u"\r\n"_s + QString::fromLocal8Bit(::strerror(errno)));
      break;
    }
    const win::DWORD perBuffer = kBufferSize / clusterSize;
    quint64 clustersLeft = (s->Size - 1) / clusterSize + 1;
    quint64 bytesLeft = s->Size;
    bool streamFailed = false;
    while (bytesLeft > 0) {
      const win::DWORD n = win::DWORD(std::min<quint64>(clustersLeft, perBuffer));
      if (!table()->ReadStreamClusters(reader, Buffer, n)) {
        fail(u"Error while restoring file:\r\n"_s + d->FullPath + (named ? u':' + streamName : QString()));
        streamFailed = true;
        break;
      }
      // The last read brings whole clusters, but just the stream's own bytes are kept: for 10000
      // bytes, three clusters deliver 12288 and 10000 are written.
      const qint64 chunk = qint64(std::min<quint64>(bytesLeft, quint64(n) * clusterSize));
      if (named) {
        streamData.append(Buffer, chunk);
      } else if (errno = 0; !writeWhole(out.get(), Buffer, chunk)) {
        const int error = errno ? errno : EIO;
        fail(u"Error while writing to targetfile (Write):\r\n"_s + shown + u"\r\n"_s + QString::fromLocal8Bit(::strerror(error)));
        streamFailed = true;
        break;
      }
      bytesLeft -= quint64(chunk);
      clustersLeft -= n;
      clustersDone += n;
      // Each file owns 100 steps. The share is capped because clusters of named streams are
      // counted in clustersDone while the total comes from the row's size alone.
      if (ProgressBar)
        ProgressBar(FCurrentRestore_FilesProcessed * 100 + int(std::min<qint64>(100, clustersDone * 100 / totalClusters)),
                    m_barMaximum);
      // Pumping handles a pending click on Stop, so the flag is tested right after it.
      pump();
      if (stopped())
        break;
    }
    table()->FreeStreamReader(reader);
    // Closes the target before undo may remove it or a named stream is written beside it.
    out.reset();
    if (stopped()) {
      // A file cut short is not restored: its partial target goes.
      undo();
      *StopAll = true;
      return false;
    }
    if (named && !streamFailed) {
      if (platform::AltStreams::writeStream(target, streamName, streamData))
        written << host + u':' + streamName;
      else
        fail(u"Error while writing to targetfile (Create):\r\n"_s + shown + u"\r\n"_s + FolderProblem(hostFolder));
    }
  }
  // The failure counter runs over all files, so only a change since this file began tells whether
  // one of its streams failed.
  const bool ok = Result_Files_Failed == failedBefore && !*StopAll;
  if (!ok)
    undo();
  return ok;
}

// An empty result means no obstacle was found. The folder itself need not exist, because the
// nearest existing parent is tested instead.
QString TVedidavur::TargetFolderProblem(const QString& TargetFolder) {
  const QString host = platform::WinPath::toHost(TargetFolder.trimmed());
  return host.isEmpty() ? QString::fromLocal8Bit(::strerror(ENOENT)) : FolderProblem(host);
}

// Measures the file system of the nearest existing parent, so a folder still to be made has an
// answer too. Returns -1 when it cannot be determined, which callers must keep apart from 0 bytes
// free.
qint64 TVedidavur::TargetFolderFreeBytes(const QString& TargetFolder) {
  const QString at = existingFolder(platform::WinPath::toHost(TargetFolder.trimmed()));
  struct statvfs vfs {};
  const platform::MachineFiles::Fd folder(at.isEmpty() ? -1 : HF::open(at, O_RDONLY | O_DIRECTORY | O_NONBLOCK));
  if (!folder.valid() || ::fstatvfs(folder.get(), &vfs) != 0)
    return -1;
  // Counts the blocks available to ordinary users, in fragment units: 1000 blocks of 4096 bytes
  // give 4096000. The block size stands in when no fragment size is reported.
  return qint64(vfs.f_bavail) * qint64(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
}

// Restores the checked rows in order. The counters start at zero each run and remain readable
// afterwards; a skipped file appears in neither of them.
void TVedidavur::UndeleteFiles(const QString& TargetFolder, bool Target_supports_Encryption) {
  Result_Files_Restored = 0;
  Result_Files_Failed = 0;
  FCurrentRestore_FilesProcessed = 0;
  global::AbortRequested = false;
  if (!FTree || !table())
    return;
  qint64 count = 0;
  GetCurrent_Checked_Values(&count, nullptr);
  // Three files give a maximum of 301 while the last position is 300, so the bar stops one step
  // short of full.
  m_barMaximum = int(count) * 100 + 1;
  if (ProgressBar)
    ProgressBar(0, m_barMaximum);
  std::vector<TVirtualNode*> rows;
  for (const auto& n : FTree->RootNode()->children)
    if (checked(n.get()))
      rows.push_back(n.get());
  bool stopAll = false;
  for (TVirtualNode* n : rows) {
    if (stopped() || stopAll)
      break;
    // The nothrow form returns null instead of throwing, so a lack of memory ends the run with a
    // message and the rows restored so far are still removed below.
    char* buffer = new (std::nothrow) char[kBufferSize];
    if (!buffer) {
      if (OnError)
        OnError(u"Error allocating buffer! Not enough memory?"_s);
      ++Result_Files_Failed;
      break;
    }
    if (RestoreOne(n, TargetFolder, Target_supports_Encryption, buffer, &stopAll)) {
      // A lost file's content is gone: what was written holds no data of it, so it counts as not
      // restored and stays listed.
      if (rec(n)->Condition == ConditionLost) {
        ++Result_Files_Failed;
      } else {
        rec(n)->Restored = true;
        ++Result_Files_Restored;
      }
    }
    delete[] buffer;
    // Counts failed and skipped files as well, so the bar moves on by 100 for each row handled.
    ++FCurrentRestore_FilesProcessed;
    if (ProgressBar)
      ProgressBar(FCurrentRestore_FilesProcessed * 100, m_barMaximum);
  }
  // Only now may nodes be deleted: the loop works on plain node pointers that would dangle
  // otherwise.
  Delete_ItemsFromTree_RemovedFlagSet();
}

// Works on the row data and not on CellText, so sizes compare as numbers and conditions by their
// code, while paths and extensions ignore case.
int TVedidavur::DefaultEvent_CompareNodes(const TVirtualNode* Node1, const TVirtualNode* Node2, int Column) const {
  const TTreeData_VEDIDAVUR* a = rec(Node1);
  const TTreeData_VEDIDAVUR* b = rec(Node2);
  if (!a || !b)
    return 0;
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : -1); };
  switch (Column) {
  case 0: return cmp(a->FullPath.toUpper(), b->FullPath.toUpper());
  case 1: return cmp(a->Extension.toUpper(), b->Extension.toUpper());
  case 2: return cmp(a->Size, b->Size);
  case 3: return cmp(a->Condition, b->Condition);
  default: return 0;
  }
}

// Supplies the shown text per column. A condition outside 1 to 4 reads as unknown, and so does 0.
QString TVedidavur::CellText(const TVirtualNode* Node, int Column) const {
  const TTreeData_VEDIDAVUR* d = rec(Node);
  if (!d)
    return {};
  switch (Column) {
  case 0: return d->FullPath;
  case 1: return d->Extension;
  case 2: return ShownText::Bytes(d->Size);
  case 3:
    switch (d->Condition) {
    case 1: return ProjectMessages::MESSAGE_VEDIDAVUR_CONDITION_GOOD;
    case 2: return ProjectMessages::MESSAGE_VEDIDAVUR_CONDITION_FAIR;
    case 3: return ProjectMessages::MESSAGE_VEDIDAVUR_CONDITION_POOR;
    case ConditionLost: return ProjectMessages::MESSAGE_VEDIDAVUR_CONDITION_LOST;
    default: return ProjectMessages::MESSAGE_VEDIDAVUR_CONDITION_UNKNOWN;
    }
  default: return {};
  }
}

// Runs inside UpdateSnapshot, with the object passed as userdata. Command 0 answers 1 when the
// user has stopped; messages are pumped before the flag is read, so that a click just made counts.
LongBool TVedidavur::Vedidavur_UpdateProgress(win::DWORD cmd, const char16_t*, win::DWORD progress, quintptr userdata) {
  auto* self = reinterpret_cast<TVedidavur*>(userdata);
  switch (cmd) {
  case 0:
    if (self)
      self->pump();
    return stopped() ? 1 : 0;
  case 1:
    if (self)
      self->pump();
    return 1;
  case 2:
    // Shifts the library's value by the start of the current drive: 400 on the second of two
    // drives is shown as 1400 of 2000.
    if (self && self->ProgressBar)
      self->ProgressBar(self->Progress_CurrentStartPosition + int(progress), self->m_barMaximum);
    if (self)
      self->pump();
    return 1;
  case 3: return 1;
  default: return 0;
  }
}

LongBool TVedidavur::Vedidavur_ImportProgress(win::DWORD delta, quintptr userdata) {
  auto* self = reinterpret_cast<TVedidavur*>(userdata);
  if (self) {
    self->EncryptedFile_Written += delta;
    self->pump();
  }
  return stopped() ? 1 : 0;
}
