/*
 * Overwrites files, folder trees, the Recycle Bin and the free space of drives, then deletes what
 * was overwritten. Items are collected in m_items, Prepare_CountFiles_and_TotalSize works out the
 * totals for progress, and Wipe processes the list and drops the finished items. Files of each
 * kind end up in Wipe_HostFile, which runs one Write_Pass per entry of the method's pass list
 * through the replaceable WipeIo. A program-wide abort flag is polled between steps, and
 * FSpecialMode_SkipFirstNullStep changes how Wipe_HostFile behaves while free space is being
 * filled.
 */
#include "drivetools/wiper/nogui_FileWiper.h"

#include "foundation/FileWiper_HandOver.h"
#include "foundation/global.h"
#include "foundation/quib_files.h"
#include "foundation/stats.h"
#include "platform/FolderWalk.h"
#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/MachineBounds.h"
#include "platform/Trash.h"
#include "platform/WinPath.h"
#include "platform/WriteThroughFile.h"

#include <QDateTime>
#include <QDebug>
#include <cerrno>
#include <chrono>
#include <functional>
#include <utility>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace drivetools {

namespace {

class WriteThroughIo final : public WipeIo {
public:
  bool open(const QString& hostPath, bool unbuffered) override {
    return m_file.open(hostPath, unbuffered, true);
  }
  bool create(const QString& hostPath, bool unbuffered) override { return m_file.create(hostPath, unbuffered); }
  qint64 write(qint64 offset, const char* data, qint64 length) override {
    return m_file.writeAt(offset, data, length);
  }
  bool flush() override { return m_file.flush(); }
  bool close() override { return m_file.close(); }
  bool freeSpace(const QString& hostFolder, qint64* bytes) override {
    struct statvfs st;
    // The figure is read through the opened folder, so it belongs to the file system that folder
    // lies on. f_bavail counts blocks open to ordinary users in units of f_frsize: 1000 blocks of
    // 4096 give 4,096,000 bytes.
    const platform::MachineFiles::Fd folder(platform::MachineFiles::openForRead(hostFolder));
    if (!folder.valid() || ::fstatvfs(folder.get(), &st) != 0)
      return false;
    *bytes = qint64(st.f_bavail) * qint64(st.f_frsize);
    return true;
  }

private:
  platform::WriteThrough::File m_file;
};

// One generator per thread, seeded on first use and then carried on, so repeated calls continue a
// sequence instead of restarting it.
std::mt19937& generator() {
  static thread_local std::mt19937 gen(
      unsigned(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  return gen;
}

// Rounds up, so a partly filled last block counts as one: BlockSize + 1 bytes make 2 blocks, 0
// bytes make 0.
qint64 blocksOf(qint64 size) {
  return size / TFileWiper::BlockSize + (size % TFileWiper::BlockSize ? 1 : 0);
}

QString hostOf(const QString& windowsPath) {
  return platform::WinPath::toHost(windowsPath);
}

namespace MF = platform::MachineFiles;
namespace HF = platform::HostFiles;

// Where the wiper reaches an entry: below the prefix from the prefix's folder, never through a
// link that leaves it; below an item of the machine's Recycle Bin from that trash's folder;
// elsewhere (an item the user confirmed after being shown where it really lies) beneath the pick
// that confirmation made. Never as a path names it.
bool placeOf(const QString& hostPath, platform::MachineBounds::Beneath* out) {
  return platform::Trash::beneathTrash(hostPath, out) || platform::MachineBounds::placeForChange(hostPath, out);
}

// The entry itself (a link is not followed).
bool entryStatus(const QString& hostPath, struct stat* st) {
  // False both when no permitted place is found for the path and when the entry cannot be read;
  // existsHost and sizeHost cannot tell the two apart.
  platform::MachineBounds::Beneath place;
  return placeOf(hostPath, &place) && MF::statEntry(place.root, place.relative, st);
}

bool removeEntry(const QString& hostPath) {
  platform::MachineBounds::Beneath place;
  return placeOf(hostPath, &place) && MF::removeEntry(place.root, place.relative);
}

// Within one folder: both names are resolved from their places and renamed between the folders
// that holds them, never over an existing entry.
bool renameEntry(const QString& from, const QString& to) {
  platform::MachineBounds::Beneath a, b;
  MF::Parent pa, pb;
  return placeOf(from, &a) && placeOf(to, &b) && MF::openParent(a.root, a.relative, false, &pa) &&
         MF::openParent(b.root, b.relative, false, &pb) &&
         MF::renameAt(pa.folder.get(), pa.name.constData(), pb.folder.get(), pb.name.constData(), false);
}

bool setEntryMode(const QString& hostPath, mode_t mode) {
  platform::MachineBounds::Beneath place;
  return placeOf(hostPath, &place) && MF::setMode(place.root, place.relative, mode);
}

bool isLinkHost(const QString& hostPath) {
  struct stat st;
  return entryStatus(hostPath, &st) && S_ISLNK(st.st_mode);
}

bool existsHost(const QString& hostPath) {
  struct stat st;
  return entryStatus(hostPath, &st);
}

// -1 stands for a missing entry and for one that is not a regular file, such as a link or folder;
// an empty file gives 0.
qint64 sizeHost(const QString& hostPath) {
  struct stat st;
  if (!entryStatus(hostPath, &st) || !S_ISREG(st.st_mode))
    return -1;
  return qint64(st.st_size);
}

// "/a/b" gives "/a" and "/a" gives "/". The root is its own parent, which WipeMayLeaveCopies uses
// to end its climb.
QString parentOf(const QString& hostPath) {
  const qsizetype slash = hostPath.lastIndexOf(QLatin1Char('/'));
  return slash <= 0 ? QStringLiteral("/") : hostPath.left(slash);
}

// Adds the separator once, so callers can append an entry name directly whether or not the folder
// came with one.
QString withBackslash(QString dir) {
  if (!dir.endsWith(QLatin1Char('\\')))
    dir += QLatin1Char('\\');
  return dir;
}

} // namespace

std::unique_ptr<WipeIo> makeWriteThroughIo() { return std::make_unique<WriteThroughIo>(); }

// Each entry is one pass over the file: the byte to write, or -1 for the random block. Method 1
// has 1 pass, method 2 has 7, method 3 has 35, and every other number, 0 included, falls back to
// 3.
QList<int> WipeMethodPasses(int method) {
  switch (method) {
  case 1:
    return {0x00};
  case 2:
    return {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, -1};
  case 3:
    return {-1, -1, -1, -1, 0x55, 0xAA, 0x92, 0x49, 0x24, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
            0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x92, 0x49, 0x24, 0x6D, 0xB6, 0xDB, -1, -1, -1, -1};
  default:
    return {0x00, 0xFF, 0x00};
  }
}

int WipeMethodPassCount(int method) { return int(WipeMethodPasses(method).size()); }

// Prepares the blocks once, because each pass writes the same block over and over. Zeros, 0xFF and
// random data get their own buffers; m_content is refilled by Write_Pass for other byte values.
// The buffers come from alignedBuffer, as unbuffered writes need aligned memory, and must go back
// through freeAligned.
TFileWiper::TFileWiper() : m_io(makeWriteThroughIo()) {
  using platform::WriteThrough::alignedBuffer;
  m_content = alignedBuffer(BlockSize);
  m_zeros = alignedBuffer(BlockSize);
  m_ff = alignedBuffer(BlockSize);
  m_random = alignedBuffer(BlockSize);
  std::memset(m_zeros, 0, BlockSize);
  std::memset(m_ff, 0xFF, BlockSize);
  std::uniform_int_distribution<quint32> dist(0, 0x7FFFFFFE);
  auto& gen = generator();
  // Each 32-bit number supplies four bytes, lowest first.
  for (qint64 i = 0; i < BlockSize / 4; ++i) {
    const quint32 v = dist(gen);
    m_random[i * 4] = char(v & 0xFF);
    m_random[i * 4 + 1] = char((v >> 8) & 0xFF);
    m_random[i * 4 + 2] = char((v >> 16) & 0xFF);
    m_random[i * 4 + 3] = char((v >> 24) & 0xFF);
  }
}

TFileWiper::~TFileWiper() {
  using platform::WriteThrough::freeAligned;
  freeAligned(m_content);
  freeAligned(m_zeros);
  freeAligned(m_ff);
  freeAligned(m_random);
}

// Takes ownership and destroys the previous I/O object, so it must not be called in the middle of
// a pass.
void TFileWiper::setIo(std::unique_ptr<WipeIo> io) { m_io = std::move(io); }

// The flag is shared by the whole program. A stop is not an error: the methods here leave early
// without raising the error count for it.
bool TFileWiper::stopped() const { return global::AbortRequested.load(); }

int TFileWiper::Exists(const QString& fullPath, int typ) const {
  for (int i = 0; i < m_items.size(); ++i) {
    if (m_items[i].Typ != typ)
      continue;
    // The Recycle Bin matches on its type alone, so it can be listed once whatever its text. Other
    // items match on their text without regard to case, as Windows paths do.
    if (typ == FW_RecycleBin || m_items[i].FullPath.compare(fullPath, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

// hostPath is filled even when the answer is no, so that Wipe can report where the item leads.
bool TFileWiper::ItemAllowed(const TTreeData_FW& item, QString* hostPath) {
  const platform::MachineBounds::Reach reach = platform::MachineBounds::reach(item.FullPath);
  if (hostPath)
    *hostPath = reach.hostPath;
  if (reach.safe())
    return true;
  // An item leading outside is accepted only if it still leads exactly where the user confirmed.
  // The check for an empty path matters: an unconfirmed item has an empty ConfirmedHostPath, and
  // two empty strings would match.
  return !reach.hostPath.isEmpty() && reach.hostPath == item.ConfirmedHostPath;
}

// Returns the new index, or -1 for an empty path, a duplicate or an item that is not allowed.
// Indexes hold only until Wipe removes finished items.
int TFileWiper::addItem(int typ, const QString& fullPath, const QString& confirmedHostPath) {
  if (fullPath.isEmpty() || Exists(fullPath, typ) >= 0)
    return -1;
  const TTreeData_FW item{typ, false, fullPath, QChar(), confirmedHostPath};
  if (!ItemAllowed(item))
    return -1;
  m_items.append(item);
  return int(m_items.size() - 1);
}

int TFileWiper::Add_File(const QString& fullPath, const QString& confirmedHostPath) {
  return addItem(FW_File, fullPath, confirmedHostPath);
}

int TFileWiper::Add_Folder(const QString& fullPath, const QString& confirmedHostPath) {
  return addItem(FW_Folder, fullPath, confirmedHostPath);
}

bool TFileWiper::refuse(const QString& fullPath, const QString& hostPath, int* errors) {
  qDebug().noquote() << QStringLiteral("***Refused, leads out of the machine: ") + fullPath + QStringLiteral(" -> ") +
                            hostPath;
  // Falls back to the path as given when there is no host path, so a refusal never leaves an empty
  // line in the list.
  RefusedHostPaths << (hostPath.isEmpty() ? fullPath : hostPath);
  ++*errors;
  // The constant false lets callers refuse and return in one statement.
  return false;
}

int TFileWiper::Add_RecycleBin(const QString& displayText) {
  if (Exists(displayText, FW_RecycleBin) >= 0)
    return -1;
  m_items.append({FW_RecycleBin, false, displayText, QChar()});
  return int(m_items.size() - 1);
}

int TFileWiper::Add_FreeDiskSpace(QChar drive, const QString& displayText) {
  if (Exists(displayText, FW_FreeSpace) >= 0)
    return -1;
  m_items.append({FW_FreeSpace, false, displayText, drive.toUpper()});
  return int(m_items.size() - 1);
}

void TFileWiper::Count_Items(int* files, int* folders) const {
  *files = 0;
  *folders = 0;
  // Everything that is not a single file, the Recycle Bin and free space included, goes into the
  // folder count.
  for (const auto& item : m_items)
    ++(item.Typ == FW_File ? *files : *folders);
}

// An empty or unreadable file still counts as a file but adds no bytes or blocks, since Write_Pass
// has nothing to write for it.
void TFileWiper::Count_File(const QString& hostPath, qint64* files, qint64* size, qint64* blocks) {
  const qint64 s = sizeHost(hostPath);
  if (s > 0) {
    *size += s;
    *blocks += blocksOf(s);
  }
  ++*files;
}

void TFileWiper::Count_Folder(const QString& dir, qint64* files, qint64* size, qint64* blocks) {
  const QString folder = withBackslash(dir);
  auto handle = platform::FolderWalk::Folder::openFollowing(folder);
  if (!handle)
    return;
  QList<platform::FolderWalk::Entry> entries;
  handle->list(&entries);
  // Two rounds over one listing, files before sub-folders, in the same order as Wipe_FolderTree.
  for (const auto& e : entries) {
    if (e.isLink()) {
      ++*files;  // removed as a link, nothing written
    } else if (!e.isFolder()) {
      Count_File(handle->hostPath() + QLatin1Char('/') + e.name, files, size, blocks);
    }
  }
  for (const auto& e : entries) {
    if (stopped())
      return;
    // Sub-folders whose names start with a dot are passed over; Wipe_FolderTree has the same test,
    // and the two must stay alike or the totals no longer fit the work.
    if (e.isFolder() && !e.name.startsWith(QLatin1Char('.')))
      Count_Folder(folder + e.name, files, size, blocks);
  }
}

// The block total is multiplied by the number of passes to match the calls of OnBlock. A file of
// BlockSize + 1 bytes has 2 blocks; with method 0 and its 3 passes that makes 6 calls. After a
// stop the totals cover just what was counted so far.
void TFileWiper::Prepare_CountFiles_and_TotalSize(qint64* totalfiles, qint64* totalsize,
                                                  qint64* totalblocksToWipe) {
  *totalfiles = 0;
  *totalsize = 0;
  *totalblocksToWipe = 0;
  for (const auto& item : m_items) {
    if (stopped())
      break;
    switch (item.Typ) {
    case FW_File:
      if (ItemAllowed(item))
        Count_File(hostOf(item.FullPath), totalfiles, totalsize, totalblocksToWipe);
      break;
    case FW_Folder:
      if (ItemAllowed(item))
        Count_Folder(item.FullPath, totalfiles, totalsize, totalblocksToWipe);
      break;
    case FW_RecycleBin: {
      QStringList files;
      RecycleBin_GetFiles(&files);
      for (const auto& f : files)
        Count_File(f, totalfiles, totalsize, totalblocksToWipe);
      break;
    }
    case FW_FreeSpace: {
      qint64 freeBytes = 0;
      const QString root = hostOf(QString(item.Drive) + QStringLiteral(":\\"));
      if (!root.isEmpty() && m_io->freeSpace(root, &freeBytes) && freeBytes > 0) {
        ++*totalfiles;
        *totalsize += freeBytes;
        *totalblocksToWipe += blocksOf(freeBytes);
      }
      break;
    }
    }
  }
  *totalblocksToWipe *= WipeMethodPassCount(USE_WIPE_METHOD);
}

// Overwrites the file once from start to end without changing its length. True also comes back
// after a stop, so callers must ask stopped() before they take the file as overwritten.
bool TFileWiper::Write_Pass(const QString& hostPath, qint64 size, int byte) {
  if (stopped() || size <= 0)
    return true;
  const char* block = m_content;
  if (byte < 0)
    block = m_random;
  else if (byte == 0x00)
    block = m_zeros;
  else if (byte == 0xFF)
    block = m_ff;
  else
    std::memset(m_content, byte, BlockSize);

  // Whole blocks go out unbuffered. With a size of 2 * BlockSize + 10, the loop writes at 0 and
  // BlockSize, and the last 10 bytes follow at 2 * BlockSize.
  if (!m_io->open(hostPath, true))
    return false;
  const qint64 full = size / BlockSize;
  qint64 written = 0;
  for (qint64 i = 0; i < full; ++i) {
    if (stopped())
      break;
    if (OnBlock)
      OnBlock();
    // Asked again because OnBlock runs the caller's code, which may have raised the flag in the
    // meantime.
    if (stopped())
      break;
    if (m_io->write(i * BlockSize, block, BlockSize) != BlockSize) {
      m_io->close();
      return false;
    }
    ++written;
  }
  const qint64 rest = size % BlockSize;
  // Reached without a stop only when the loop wrote each full block, so written equals full and
  // the tail lands at the right offset.
  if (rest > 0 && !stopped()) {
    if (OnBlock)
      OnBlock();
    if (!stopped()) {
      // Unbuffered writes need whole aligned lengths, which the tail does not have. The file is
      // closed and opened again with buffering for it, then flushed.
      m_io->close();
      if (!m_io->open(hostPath, false))
        return false;
      if (m_io->write(written * BlockSize, block, rest) != rest || !m_io->flush()) {
        m_io->close();
        return false;
      }
    }
  }
  return m_io->close();
}

// Stricter than Wipe: there is no confirmed path here, so a file that leads outside is refused.
bool TFileWiper::Wipe_File(const QString& fullPath, int* errors) {
  const platform::MachineBounds::Reach reach = platform::MachineBounds::reach(fullPath);
  if (!reach.safe())
    return refuse(fullPath, reach.hostPath, errors);
  return Wipe_HostFile(hostOf(fullPath), errors);
}

// Overwrites one file, renames it and deletes it. In the free-space mode it stops after the
// overwriting and leaves the file in place. True means the job was completed; false means an error
// or a stop, and only an error raises the count.
bool TFileWiper::Wipe_HostFile(const QString& hostPath, int* errors) {
  if (hostPath.isEmpty()) {
    ++*errors;
    return false;
  }
  // A link in place of the file is removed as a link; its target is never opened.
  if (isLinkHost(hostPath)) {
    if (!removeEntry(hostPath)) {
      ++*errors;
      return false;
    }
    return !stopped();
  }
  // The owner's read and write bits are added so that the file can be opened for writing: 0444
  // becomes 0644. Modes that already have both stay untouched.
  struct stat own;
  if (entryStatus(hostPath, &own) && S_ISREG(own.st_mode) && (own.st_mode & 0600) != 0600)
    setEntryMode(hostPath, (own.st_mode & 07777) | 0600);
  if (quib_files::File_IsLocked(platform::WinPath::toWindows(hostPath))) {
    ++*errors;
    return false;
  }
  // -1 becomes 0, with which Write_Pass succeeds without opening the file; the entry then goes
  // straight to renaming and removal.
  qint64 size = sizeHost(hostPath);
  if (size < 0)
    size = 0;
  const QList<int> passes = WipeMethodPasses(USE_WIPE_METHOD);
  for (int i = 0; i < passes.size(); ++i) {
    // The files that fill free space were created full of zeros, so a leading zero pass is already
    // done: method 0 has 2 passes left and method 1 none. Method 3 starts with random data, so
    // nothing is skipped there.
    if (i == 0 && FSpecialMode_SkipFirstNullStep && USE_WIPE_METHOD != 3)
      continue;
    if (!Write_Pass(hostPath, size, passes[i])) {
      ++*errors;
      return false;
    }
  }
  stats::Stats_Add(QStringLiteral("Files_wiped"), 1);
  stats::Stats_Add(QStringLiteral("Wiped_Bytes"), size);
  if (stopped())
    return false;
  // The fill files must keep occupying their space until the last of them is overwritten, so
  // WipeFreeSpace deletes them itself.
  if (FSpecialMode_SkipFirstNullStep)
    return true;

  // The file gets a random number as its name before it is deleted, so the old name is replaced in
  // the folder entry too. Three numbers are joined, for example 12, 345 and 6 to "123456", and
  // drawn again while the name is taken.
  const QString folder = parentOf(hostPath);
  std::uniform_int_distribution<int> dist(0, 999999);
  QString target;
  do {
    target = folder + QLatin1Char('/') + QString::number(dist(generator())) + QString::number(dist(generator())) +
             QString::number(dist(generator()));
  } while (existsHost(target));
  // If renaming fails, the file is still deleted under its old name.
  QString gone = hostPath;
  if (renameEntry(hostPath, target))
    gone = target;
  removeEntry(gone);
  // Success is judged by whether the entry is gone, not by the result of the removal call.
  if (existsHost(gone)) {
    ++*errors;
    return false;
  }
  return true;
}

// Like Wipe_File, accepts no confirmed path; Wipe calls Wipe_FolderTree directly after its own
// check.
bool TFileWiper::Wipe_Folder(const QString& dir, int* filesDeleted, int* errors) {
  const platform::MachineBounds::Reach reach = platform::MachineBounds::reach(dir);
  if (!reach.safe())
    return refuse(dir, reach.hostPath, errors);
  return Wipe_FolderTree(dir, filesDeleted, errors);
}

// Overwrites and deletes the files but leaves the folders standing; Wipe removes the empty ones
// afterwards. A failed file makes the result false, yet the rest of the tree is still processed.
bool TFileWiper::Wipe_FolderTree(const QString& dir, int* filesDeleted, int* errors) {
  if (stopped())
    return false;
  // The folder the user picked is opened as it really lies; below it each sub-folder is entered
  // through its parent's handle, so one swapped for a link after the listing is never followed.
  auto top = platform::FolderWalk::Folder::openFollowing(withBackslash(dir));
  if (!top)
    return true;
  // A std::function, because the lambda has to call itself. It carries two forms of the same
  // place: the open handle for the work and the Windows path for the protocol.
  const std::function<bool(const platform::FolderWalk::Folder&, const QString&)> wipeIn =
      [&](const platform::FolderWalk::Folder& handle, const QString& folder) {
        bool result = true;
        QList<platform::FolderWalk::Entry> entries;
        handle.list(&entries);
        for (const auto& e : entries) {
          if (stopped())
            return false;
          if (e.isFolder())
            continue;
          const QString host = handle.hostPath() + QLatin1Char('/') + e.name;
          if (Wipe_HostFile(host, errors)) {
            ++*filesDeleted;
            if (Protocol_Files)
              Protocol_Files->append(folder + e.name);
          } else {
            ++*errors;
            result = false;
          }
        }
        for (const auto& e : entries) {
          if (stopped())
            return false;
          if (!e.isFolder() || e.name.startsWith(QLatin1Char('.')))
            continue;
          // A sub-folder that cannot be opened through its parent makes the result false, so the
          // picked folder is not marked as done.
          const auto child = handle.openChild(e.name);
          if (!child || !wipeIn(*child, folder + e.name + QLatin1Char('\\')))
            result = false;
        }
        return result;
      };
  return wipeIn(*top, withBackslash(dir));
}

// Fills the drive with files of zeros, runs the remaining passes over them and then deletes them.
// Leaving before the fill starts keeps item.Done false, so the item stays in the list.
void TFileWiper::WipeFreeSpace(TTreeData_FW& item, int* errors) {
  // A drive leading out of the prefix that the user has not agreed to this session is not filled.
  if (!platform::MachineBounds::driveOpenToWalks(QString(item.Drive) + QStringLiteral(":\\"))) {
    ++*errors;
    return;
  }
  const QString root = hostOf(QString(item.Drive) + QStringLiteral(":\\"));
  qint64 freeBytes = 0;
  if (root.isEmpty() || !m_io->freeSpace(root, &freeBytes) || freeBytes <= 0 || stopped())
    return;
  qint64 remaining = freeBytes;
  qDebug().noquote() << QStringLiteral("FreeSize total is ") + QString::number(remaining);
  QStringList dummies;
  // From here on Wipe_HostFile skips a leading zero pass and keeps the file. The flag has to be
  // cleared again before ordinary files are wiped.
  FSpecialMode_SkipFirstNullStep = true;
  qint64 n = 0;
  qint64 chunk = BlockSize;
  // Each round creates one file of at most BlockSize: with 2.5 blocks free, two full files and one
  // half-sized file.
  do {
    const QString path = root + QStringLiteral("/crappydata_") + QString::number(n) + QStringLiteral(".dat");
    chunk = remaining <= BlockSize ? remaining : BlockSize;
    bool ok = false;
    for (;;) {
      ok = false;
      if (m_io->create(path, true)) {
        // Takes over what was really written, with an error counted as 0, so that remaining
        // shrinks only by space actually filled.
        chunk = qMax<qint64>(0, m_io->write(0, m_zeros, chunk));
        m_io->flush();
        m_io->close();
        ok = true;
      } else {
        qDebug().noquote() << QStringLiteral("***Error creating file ") + path;
        chunk = 0;
      }
      // Nothing could be written although space should be left. If there are earlier fill files,
      // the oldest one is finished and given up to make room for another try.
      if (chunk == 0 && remaining > 0) {
        if (!dummies.isEmpty() && !stopped()) {
          int ignored = 0;
          // Errors go to a local counter, so this attempt does not show up in the caller's total.
          if (Wipe_HostFile(dummies.first(), &ignored)) {
            // Needed because Wipe_HostFile leaves the file in place in this mode; without it no
            // space would be released.
            removeEntry(dummies.first());
            dummies.removeFirst();
            chunk = remaining > BlockSize + 512 ? BlockSize + 512 : remaining + 512;
            ok = false;
          }
        } else {
          ok = false;
        }
      }
      if (ok)
        break;
      chunk -= 512;
      qDebug().noquote() << QStringLiteral("***Reduce FreeSize to ") + QString::number(chunk);
      if (stopped() || chunk <= 512)
        break;
    }
    if (ok) {
      dummies.append(path);
      remaining -= chunk;
      if (OnBlock)
        OnBlock();
    } else {
      // A file that did not work out is not in dummies, so the clean-up below would miss it.
      removeEntry(path);
    }
    ++n;
  } while (!stopped() && remaining > 0 && chunk > 512);
  qDebug().noquote() << QStringLiteral("All dummy-files created and \"nulled\"");
  if (Protocol_Others)
    Protocol_Others->append(item.FullPath);

  if (!dummies.isEmpty()) {
    item.Done = true;
    // All fill files stay on the drive during this loop. Deleting each one straight after its
    // passes would free space while others are still waiting.
    for (const auto& d : dummies) {
      if (stopped())
        break;
      if (!Wipe_HostFile(d, errors))
        item.Done = false;
    }
    if (stopped())
      item.Done = false;
    if (OnDeleteDummyCrappyFiles)
      OnDeleteDummyCrappyFiles(int(dummies.size()));
    // Runs after a stop as well, so that the fill files do not stay behind and keep the drive
    // full.
    for (int i = 0; i < dummies.size(); ++i) {
      if (OnDummyProgress)
        OnDummyProgress(i, int(dummies.size()));
      removeEntry(dummies[i]);
    }
    if (OnDeleteDummyCrappyFilesDone)
      OnDeleteDummyCrappyFilesDone(0);
  }
  FSpecialMode_SkipFirstNullStep = false;
}

// Works in two rounds: the first wipes and marks items as Done, the second tidies up and removes
// those items. Refused, failed or stopped items stay in the list, where they can be tried again.
void TFileWiper::Wipe(int* errors, int* filesDeleted) {
  *errors = 0;
  *filesDeleted = 0;
  RefusedHostPaths.clear();
  for (auto& item : m_items) {
    if (stopped())
      break;
    // Checked again now: a link may have been put in place since the item was listed.
    QString hostPath;
    if ((item.Typ == FW_File || item.Typ == FW_Folder) && !ItemAllowed(item, &hostPath)) {
      refuse(item.FullPath, hostPath, errors);
      continue;
    }
    switch (item.Typ) {
    case FW_File:
      // Not through Wipe_File, which would refuse an item outside even though the user confirmed
      // it; ItemAllowed has just made that check.
      if (Wipe_HostFile(hostOf(item.FullPath), errors)) {
        ++*filesDeleted;
        item.Done = true;
        if (Protocol_Files)
          Protocol_Files->append(item.FullPath);
      }
      break;
    case FW_Folder:
      if (Wipe_FolderTree(item.FullPath, filesDeleted, errors)) {
        item.Done = true;
        if (Protocol_Folders)
          Protocol_Folders->append(item.FullPath);
      }
      break;
    case FW_RecycleBin: {
      QStringList files;
      RecycleBin_GetFiles(&files);
      for (const auto& f : files) {
        if (stopped())
          break;
        if (Wipe_HostFile(f, errors))
          ++*filesDeleted;
      }
      if (!files.isEmpty() && Protocol_Others)
        Protocol_Others->append(item.FullPath);
      // Done here only means the round was not stopped. Whether the item leaves the list depends
      // on the count after emptying.
      if (!stopped())
        item.Done = true;
      break;
    }
    case FW_FreeSpace:
      WipeFreeSpace(item, errors);
      break;
    }
  }
  FSpecialMode_SkipFirstNullStep = false;

  // The index moves on only when nothing was removed, because removeAt shifts the next item into
  // the current place.
  for (int i = 0; i < m_items.size();) {
    const TTreeData_FW& item = m_items[i];
    bool remove = false;
    if (item.Done) {
      switch (item.Typ) {
      case FW_File:
      case FW_FreeSpace:
        remove = true;
        break;
      case FW_Folder: {
        const QString folder = withBackslash(item.FullPath);
        // A drive root such as "C:\" has exactly 3 characters and must not be removed itself.
        if (folder.size() > 3) {
          quib_files::Folder_RemoveEmptySubfolders(folder);
          quib_files::Folder_RemoveTreeIfEmpty(folder);
          quib_files::Folder_RemoveTreeIfEmpty(folder.chopped(1));
        }
        remove = true;
        break;
      }
      case FW_RecycleBin:
        // The wiping above reaches files and links, not folders; emptying the trash deals with
        // what is left. The item goes only when no file remains.
        RecycleBin_EmptyNow();
        remove = RecycleBin_GetFileCount() == 0;
        break;
      }
    }
    if (remove)
      m_items.removeAt(i);
    else
      ++i;
  }
}

namespace {
// The Recycle Bin is the user's trash on the host.
void collectFiles(const QString& hostPath, QStringList* list) {
  struct stat st;
  if (!HF::status(hostPath, &st, false))
    return;
  if (!S_ISDIR(st.st_mode)) {
    list->append(hostPath);  // files and links (a link is removed as a link)
    return;
  }
  // A folder adds its contents but not itself, so an empty folder gives no entry. Sorting keeps
  // the order the same from run to run.
  QStringList names = HF::list(hostPath);
  names.sort();
  for (const auto& name : names)
    collectFiles(hostPath + QLatin1Char('/') + name, list);
}
} // namespace

void TFileWiper::RecycleBin_GetFiles(QStringList* list) {
  list->clear();
  for (const auto& item : platform::Trash::items())
    collectFiles(item.filesPath(), list);
}

int TFileWiper::RecycleBin_GetFileCount() {
  QStringList list;
  RecycleBin_GetFiles(&list);
  return int(list.size());
}

bool TFileWiper::RecycleBin_EmptyNow() { return platform::Trash::emptyAll(); }

// One hand-over for the whole program: the disk-space explorer puts through the foundation's.
void FW_HandOver_Put(const QStringList& files, const QStringList& folders) { FileWiper_HandOver::Put(files, folders); }

// True only if there is something to work on; a hand-over with two empty lists counts as none.
bool FW_HandOver_Take(QStringList* files, QStringList* folders) {
  return FileWiper_HandOver::Take(files, folders) && (!files->isEmpty() || !folders->isEmpty());
}

// Returns how many items really entered the list, so duplicates and paths that are not allowed are
// left out of the number.
int FW_HandOver_AddTo(TFileWiper& wiper, const MayAddItem& mayAdd) {
  QStringList files, folders;
  if (!FW_HandOver_Take(&files, &folders))
    return 0;
  int added = 0;
  const auto add = [&](const QString& path, bool folder) {
    QString confirmed;
    // Without a callback, each path is offered unconfirmed. With one, the place the user agreed to
    // goes on to ItemAllowed, which compares it with where the path leads.
    if (mayAdd && !mayAdd(path, &confirmed))
      return;
    added += (folder ? wiper.Add_Folder(path, confirmed) : wiper.Add_File(path, confirmed)) >= 0;
  };
  for (const auto& f : files)
    add(f, false);
  for (const auto& f : folders)
    add(f, true);
  return added;
}

// Tells whether overwriting in place may miss older copies: on copy-on-write file systems, and on
// drives without rotating disks, which may put new data into other cells. False also covers the
// cases where this cannot be found out.
bool WipeMayLeaveCopies(const QString& hostPath) {
  QString probe = hostPath;
  // Climbs to the nearest existing folder, so a path that does not exist yet is judged by where it
  // would lie. At the root the parent equals the path, and the empty string ends the loop.
  while (!probe.isEmpty() && !existsHost(probe))
    probe = parentOf(probe) == probe ? QString() : parentOf(probe);
  if (probe.isEmpty())
    return false;
  const MF::Fd at(MF::openForRead(probe));
  if (!at.valid())
    return false;
  struct statfs fs;
  if (::fstatfs(at.get(), &fs) == 0) {
    // The cast drops sign extension: the type of f_type differs between platforms, and values such
    // as the one for btrfs have the top bit set.
    const auto type = quint32(fs.f_type);
    if (type == 0x9123683EU /* btrfs */ || type == 0x2FC12FC1U /* zfs */ || type == 0xCA451A4EU /* bcachefs */)
      return true;
  }
  struct stat st;
  if (::fstat(at.get(), &st) != 0)
    return false;
  // For device 8:1 this gives "/sys/dev/block/8:1".
  const QString dev = QStringLiteral("/sys/dev/block/%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev));
  // Whole disks carry the queue themselves, partitions in their parent.
  const QString queues[] = {dev + QStringLiteral("/queue/rotational"), dev + QStringLiteral("/../queue/rotational")};
  // The first file that can be read decides; "0" means the drive does not rotate.
  for (const QString& q : queues) {
    QByteArray value;
    if (HF::read(q, 64, &value))
      return value.trimmed() == "0";
  }
  return false;
}

} // namespace drivetools
