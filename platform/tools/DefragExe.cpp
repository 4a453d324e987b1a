/*
 * Measures how fragmented the files of an ext4 drive are, rewrites the fragmented ones in place,
 * or discards free space. DefragExe_Run checks the switches, the drive and the file system, then
 * either retrims or walks the tree from one root handle. The walk fills a Walk with counters and a
 * list of fragmented files. That list is worked through one file at a time by moveFile, and a
 * second walk then supplies the figures for the report. Stop requests are polled at each folder
 * entry, move step and trim step.
 */
#include "platform/tools/DefragExe.h"

#include "platform/ConsoleHost.h"
#include "platform/ExtVolume.h"
#include "platform/FileExtents.h"
#include "platform/HostFiles.h"
#include "platform/MachineFiles.h"
#include "platform/VolumeDevice.h"
#include "platform/WinReg.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::tools {
namespace {

// Argument of ext4's move-extent ioctl. The layout is fixed by the kernel and its size, 40 bytes,
// is part of the ioctl number below, so no field may be added or reordered. Starts and lengths are
// in blocks, not bytes; movedLen is filled in by the kernel.
struct MoveExtent {
  std::uint32_t reserved;
  std::uint32_t donorFd;
  std::uint64_t origStart;
  std::uint64_t donorStart;
  std::uint64_t len;
  std::uint64_t movedLen;
};
constexpr unsigned long kMoveExt = _IOWR('f', 15, MoveExtent);
// Bits of the flag word that FS_IOC_GETFLAGS returns.
constexpr int kImmutable = 0x10, kAppend = 0x20, kExtents = 0x80000;
// Upper limit for one move ioctl, and so for the work between two stop checks: 8 MiB, or 2048
// blocks of 4096 bytes.
constexpr std::uint64_t kStepBytes = 8u << 20;

QMutex g_hookLock;
DefragStepHook g_hook;

using ConsoleIo = platform::ConsoleHost::ConsoleIo;

namespace MF = platform::MachineFiles;

// Snapshot taken by the walk. No handle is kept, so the file may have changed or gone when its
// turn comes; moveFile opens and checks it again.
struct FileRef {
  QByteArray path;      // host path, for messages
  QByteArray relative;  // below the drive's folder, opened from its handle
  int fragments = 0;
  std::uint64_t size = 0;
  // Taken from st_blocks rather than the size, so the holes of a sparse file do not count as space
  // the donor needs.
  std::uint64_t allocated = 0;
};

// One object is passed by reference through the whole recursion, so the counters add up over the
// tree. device and io must be set before walkFolder is called; io is used there without a null
// check.
struct Walk {
  dev_t device = 0;
  // Keyed by device and inode, so a swap file is recognised under any of its names. DefragExe_Run
  // looks here before a move; the walk itself does not.
  QSet<QPair<dev_t, ino_t>> swaps;
  DefragAnalysis result;
  QList<FileRef> fragmented;
  ConsoleIo* io = nullptr;
  bool stopped = false;
};

QSet<QPair<dev_t, ino_t>> swapFiles() {
  QSet<QPair<dev_t, ino_t>> out;
  QByteArray table;
  if (!platform::HostFiles::read(QStringLiteral("/proc/swaps"), 1 << 20, &table))
    return out;
  const QList<QByteArray> lines = table.split('\n');
  for (int i = 1; i < lines.size(); ++i) {
    const QByteArray name = lines[i].simplified().split(' ').value(0);
    struct stat st {};
    if (!name.isEmpty() && platform::HostFiles::status(QFile::decodeName(name), &st) && S_ISREG(st.st_mode))
      out.insert({st.st_dev, st.st_ino});
  }
  return out;
}

// Regular files below Dir (open, at Relative below the drive's folder) on the walk's device;
// links are never followed.
void walkFolder(int dirFd, const QByteArray& path, const QByteArray& relative, Walk& w) {
  // Goes depth first with one open handle per level. A folder that cannot be opened or listed is
  // still in the folder count, but nothing below it is.
  QList<MF::Entry> entries;
  if (!MF::listOpenFolder(dirFd, &entries))
    return;
  for (const MF::Entry& e : entries) {
    if (w.io->stopRequested()) {
      w.stopped = true;
      // Leaves this level only; the levels above ask for the stop again at their next entry.
      break;
    }
    const struct stat& st = e.st;
    // Another device number means another file system is mounted here; it is neither counted nor
    // entered.
    if (st.st_dev != w.device)
      continue;
    const QByteArray child = path + '/' + e.name;
    const QByteArray childRelative = relative.isEmpty() ? e.name : relative + '/' + e.name;
    if (S_ISDIR(st.st_mode)) {
      ++w.result.folders;
      MF::Fd fd(MF::openAt(dirFd, e.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
      if (fd.valid())
        walkFolder(fd.get(), child, childRelative, w);
      continue;
    }
    if (!S_ISREG(st.st_mode))
      continue;
    // Counted per name: a file with two hard links in the tree adds its size and fragments twice.
    ++w.result.files;
    w.result.fileBytes += std::uint64_t(st.st_size);
    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place since the
    // listing.
    MF::Fd fd(MF::openAt(dirFd, e.name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) {
      ++w.result.unmovable;
      continue;
    }
    QList<platform::FileExtents::Extent> extents;
    const bool ok = platform::FileExtents::read(fd.get(), &extents);
    fd.reset();
    if (!ok) {
      ++w.result.unmovable;
      continue;
    }
    const int frags = platform::FileExtents::fragments(extents);
    w.result.totalFragments += std::uint64_t(frags);
    if (frags > 1) {
      ++w.result.fragmentedFiles;
      w.result.fragmentedBytes += std::uint64_t(st.st_size);
      // st_blocks is in units of 512 bytes, whatever the block size of the file system is.
      w.fragmented.append(
          {child, childRelative, frags, std::uint64_t(st.st_size), std::uint64_t(st.st_blocks) * 512});
    }
  }
}

QString sizeText(double bytes) {
  static const char* units[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
  int u = 0;
  // 1023 stays "1023 bytes" and 1536 becomes "1.50 KB". The limit of 5 keeps the index inside
  // units, so larger values remain in PB.
  while (bytes >= 1024 && u < 5) {
    bytes /= 1024;
    ++u;
  }
  return u == 0 ? QStringLiteral("%1 bytes").arg(qint64(bytes))
                : QStringLiteral("%1 %2").arg(bytes, 0, 'f', 2).arg(QLatin1String(units[u]));
}

QString row(const char* label, const QString& value) {
  return QStringLiteral("\t\t%1= %2\r\n").arg(QString::fromLatin1(label).leftJustified(28), value);
}

void progress(ConsoleIo& io, const char* stage, int percent) {
  // The carriage return in front and the missing line feed make each call overwrite the row before
  // it.
  io.write(QStringLiteral("\r\t%1: %2% complete...").arg(QLatin1String(stage)).arg(percent));
}

struct FreeRuns {
  std::uint64_t count = 0, largest = 0, total = 0;
};
// Turns the cluster bitmap into runs of free clusters. If the bitmap cannot be read, all three
// figures stay 0. largest and total are counted in clusters and become bytes only at the end.
FreeRuns freeRuns(QChar letter) {
  FreeRuns r;
  platform::VolumeDevice::Bitmap bm;
  win::DWORD error = 0;
  if (!platform::VolumeDevice::readBitmap(letter, &bm, &error))
    return r;
  std::uint64_t run = 0;
  auto close = [&] {
    if (run) {
      ++r.count;
      r.largest = std::max(r.largest, run);
      r.total += run;
    }
    run = 0;
  };
  for (std::int64_t c = 0; c < bm.clusters; ++c) {
    // A set bit is a used cluster, lowest bit first: cluster 10 is bit 2 of byte 1. The states
    // used, free, free, used, free give count 2, largest 2 and total 3.
    if (bm.bits[qsizetype(c / 8)] & (1 << (c % 8)))
      close();
    else
      ++run;
  }
  // Counts a run that reaches the end of the volume, where no used cluster closes it.
  close();
  r.largest *= bm.clusterSize;
  r.total *= bm.clusterSize;
  return r;
}

void report(ConsoleIo& io, QChar letter, const QString& folder, const DefragAnalysis& a) {
  struct statvfs vfs {};
  // The drive's file system through a handle the layer resolved, never the path again.
  const platform::MachineFiles::Fd handle(platform::MachineFiles::openPathOf(folder));
  if (handle.valid())
    ::fstatvfs(handle.get(), &vfs);
  const double cluster = double(vfs.f_frsize);
  // f_bfree includes the blocks reserved for root, so this can be more than the f_bavail that
  // moveFile goes by.
  const double size = double(vfs.f_blocks) * cluster, free = double(vfs.f_bfree) * cluster;
  const FreeRuns runs = freeRuns(letter);
  // Stays in use when the raw volume cannot be found or opened.
  std::uint32_t inodeSize = 256;
  platform::ExtVolume ext;
  const QString raw = platform::VolumeDevice::rawVolumeOf(letter);
  if (!raw.isEmpty() && ext.open(raw))
    inodeSize = ext.info().inodeSize;
  const std::uint64_t inodesUsed = vfs.f_files - vfs.f_ffree;
  QString t = QStringLiteral("\r\n\r\nPost Defragmentation Report:\r\n\r\n");
  t += QStringLiteral("\tVolume Information:\r\n");
  t += row("Volume size", sizeText(size));
  t += row("Cluster size", sizeText(cluster));
  t += row("Used space", sizeText(size - free));
  t += row("Free space", sizeText(free));
  t += QStringLiteral("\r\n\tFragmentation:\r\n");
  t += row("Total fragmented space", QStringLiteral("%1%").arg(a.percent()));
  t += row("Average fragments per file",
           QString::number(a.files ? double(a.totalFragments) / double(a.files) : 0.0, 'f', 2));
  t += row("Movable files and folders", QString::number(a.files + a.folders - a.unmovable));
  t += row("Unmovable files and folders", QString::number(a.unmovable));
  t += QStringLiteral("\r\n\tFiles:\r\n");
  t += row("Fragmented files", QString::number(a.fragmentedFiles));
  t += row("Total file fragments", QString::number(a.totalFragments));
  t += row("Skipped files", QString::number(a.unmovable));
  t += QStringLiteral("\r\n\tFolders:\r\n");
  t += row("Total folders", QString::number(a.folders));
  // Fixed at 0, since the walk reads the extents of regular files only.
  t += row("Fragmented folders", QStringLiteral("0"));
  t += row("Total folder fragments", QStringLiteral("0"));
  t += QStringLiteral("\r\n\tFree space:\r\n");
  t += row("Free space count", QString::number(runs.count));
  t += row("Average free space size", sizeText(runs.count ? double(runs.total) / double(runs.count) : 0));
  t += row("Largest free space size", sizeText(double(runs.largest)));
  t += QStringLiteral("\r\n\tInode table (Master File Table):\r\n");
  // Covers the whole inode table, used or not: 65536 inodes of 256 bytes show as "16.00 MB".
  t += row("MFT size", sizeText(double(vfs.f_files) * inodeSize));
  t += row("MFT record count", QString::number(inodesUsed));
  t += row("MFT usage",
           QStringLiteral("%1%").arg(vfs.f_files ? qRound(100.0 * double(inodesUsed) / double(vfs.f_files)) : 0));
  t += QStringLiteral("\r\n");
  io.write(t);
}

void writeLastRunTime(QChar letter) {
  const QString guid = platform::VolumeDevice::volumeGuid(letter);
  if (guid.isEmpty())
    return;
  win::HKEY key = 0;
  if (win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE,
                           QStringLiteral("SOFTWARE\\Microsoft\\Dfrg\\Statistics\\Volume") + guid, 0,
                           win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &key, nullptr) != win::ERROR_SUCCESS)
    return;
  const QDateTime now = QDateTime::currentDateTime();
  // Eight 16-bit words in SYSTEMTIME order, in local time. Qt numbers Sunday 7 where Windows has
  // 0, hence the % 7.
  const win::WORD st[8] = {win::WORD(now.date().year()), win::WORD(now.date().month()),
                           win::WORD(now.date().dayOfWeek() % 7), win::WORD(now.date().day()),
                           win::WORD(now.time().hour()), win::WORD(now.time().minute()),
                           win::WORD(now.time().second()), win::WORD(now.time().msec())};
  win::RegSetValueExW(key, QStringLiteral("LastRunTime"), win::REG_BINARY,
                      reinterpret_cast<const win::BYTE*>(st), sizeof st);
  win::RegCloseKey(key);
}

bool stepAllowed(const QByteArray& path, int step) {
  QMutexLocker lock(&g_hookLock);
  // The hook runs with the lock held, so it must not call DefragExe_SetStepHook itself: that would
  // deadlock. Without a hook each step is allowed.
  return !g_hook || g_hook(QFile::decodeName(path), step);
}

// Stopped and Failed end the whole run. Skipped adds to the unmovable count, while NotBetter
// leaves the file alone without counting it there.
enum class MoveResult { Moved, NotBetter, Skipped, Failed, Stopped };

// Moves one file into a fresh donor; the kernel swaps data blocks, so the file's content and
// inode stay as they are whatever happens between two steps.
MoveResult moveFile(int root, const FileRef& file, std::uint32_t blockSize, ConsoleIo& io) {
  // From the drive's folder again, never through a link put in the way since the walk.
  const int fd = MF::openBeneath(root, file.relative, O_RDWR | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return MoveResult::Skipped;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closeFile{fd};
  int flags = 0;
  // The ioctl works on extent-mapped files only, so a file without that flag is skipped like an
  // immutable or append-only one.
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags & (kImmutable | kAppend)) || !(flags & kExtents))
    return MoveResult::Skipped;
  struct statvfs vfs {};
  // The donor needs its own blocks while the file still holds the old ones, so there must be room
  // for a second copy.
  if (::fstatvfs(fd, &vfs) != 0 || std::uint64_t(vfs.f_bavail) * vfs.f_frsize <= file.allocated)
    return MoveResult::Skipped;
  QList<platform::FileExtents::Extent> extents;
  // Read afresh, as the walk's figures may be out of date. The check for an empty list also
  // protects runs.last() below.
  if (!platform::FileExtents::read(fd, &extents) || extents.isEmpty())
    return MoveResult::Skipped;
  const int before = platform::FileExtents::fragments(extents);
  const int slash = file.relative.lastIndexOf('/');
  // "a/b/c" gives the folder "a/b" and the name "c". For "c" alone slash is -1: the folder is the
  // root and mid(0) is the whole name.
  MF::Fd folder(MF::openBeneath(root, slash > 0 ? file.relative.left(slash) : QByteArray(), O_RDONLY | O_DIRECTORY));
  struct stat held {}, inFolder {};
  // The donor goes beside the very file that was opened.
  if (!folder.valid() || ::fstat(fd, &held) != 0 ||
      !MF::statAt(folder.get(), file.relative.mid(slash + 1).constData(), &inFolder) || held.st_ino != inFolder.st_ino ||
      held.st_dev != inFolder.st_dev)
    return MoveResult::Skipped;
  const int donor = MF::openAt(folder.get(), ".", O_TMPFILE | O_RDWR, 0600);
  if (donor < 0)
    return MoveResult::Skipped;
  // After the swap the donor holds the file's old blocks; as it has no name, closing it frees them
  // on each way out.
  Closer closeDonor{donor};
  // Data runs of the file, in blocks.
  struct Run {
    std::uint64_t start, blocks;
  };
  QList<Run> runs;
  for (const auto& e : extents) {
    // Extents that adjoin in the file become one run even if they lie apart on disk, so a single
    // fallocate can ask for them in one piece. With 4096-byte blocks, extents at 0 (8192 bytes)
    // and 8192 (4096 bytes) make the run {0, 3}; one at 20480 starts a new run at block 5, and the
    // hole between stays unallocated.
    const std::uint64_t s = e.logical / blockSize;
    const std::uint64_t n = (e.logical + e.length + blockSize - 1) / blockSize - s;
    if (!runs.isEmpty() && runs.last().start + runs.last().blocks == s)
      runs.last().blocks += n;
    else
      runs.append({s, n});
  }
  const std::uint64_t endBytes = (runs.last().start + runs.last().blocks) * blockSize;
  if (::ftruncate(donor, off_t(std::max<std::uint64_t>(endBytes, file.size))) != 0)
    return MoveResult::Skipped;
  for (const Run& r : runs)
    if (::fallocate(donor, 0, off_t(r.start * blockSize), off_t(r.blocks * blockSize)) != 0)
      return MoveResult::Skipped;  // too little free space in one piece
  QList<platform::FileExtents::Extent> donorExtents;
  // Up to here the file has not been touched. The donor must have strictly fewer fragments, so 4
  // against 4 is not worth a move.
  if (!platform::FileExtents::read(donor, &donorExtents) ||
      platform::FileExtents::fragments(donorExtents) >= before)
    return MoveResult::NotBetter;
  // At least one block, or the loop below could not advance.
  const std::uint64_t stepBlocks = std::max<std::uint64_t>(1, kStepBytes / blockSize);
  int step = 0;
  for (const Run& r : runs) {
    for (std::uint64_t at = r.start; at < r.start + r.blocks;) {
      if (io.stopRequested())
        return MoveResult::Stopped;
      if (!stepAllowed(file.path, step++))
        return MoveResult::Failed;
      // Both starts are the same block number because the donor was allocated at the file's own
      // offsets. A run of 5000 blocks goes as 2048, 2048 and 904 when the kernel moves all it is
      // asked to.
      MoveExtent me{0, std::uint32_t(donor), at, at, std::min(stepBlocks, r.start + r.blocks - at), 0};
      // Success with nothing moved counts as a failure; otherwise at would stand still and the
      // loop would not end.
      if (::ioctl(fd, kMoveExt, &me) != 0 || me.movedLen == 0)
        return MoveResult::Failed;
      at += me.movedLen;
    }
  }
  ::fsync(fd);
  return MoveResult::Moved;
}

void idlePriority() {
  // The thread's own id is used, so the other threads of the process keep their priority.
  const pid_t tid = pid_t(::syscall(SYS_gettid));
  ::setpriority(PRIO_PROCESS, id_t(tid), 19);
  // ioprio_set(IOPRIO_WHO_PROCESS, tid, IOPRIO_CLASS_IDLE << 13)
  ::syscall(SYS_ioprio_set, 1, tid, 3 << 13);
}

void normalPriority() {
  const pid_t tid = pid_t(::syscall(SYS_gettid));
  ::setpriority(PRIO_PROCESS, id_t(tid), 0);
  ::syscall(SYS_ioprio_set, 1, tid, 0);
}

int retrim(int folderFd, ConsoleIo& io, bool showProgress) {
  struct statvfs vfs {};
  if (::fstatvfs(folderFd, &vfs) != 0)
    return 1;
  const std::uint64_t total = std::uint64_t(vfs.f_blocks) * vfs.f_frsize;
  constexpr int kSteps = 32;
  // The + 1 makes 32 steps reach past the end despite the rounding down. Small volumes take fewer
  // steps: 8 MiB goes in 8 steps of 1 MiB.
  const std::uint64_t step = std::max<std::uint64_t>(total / kSteps + 1, 1u << 20);
  for (std::uint64_t at = 0; at < total; at += step) {
    if (io.stopRequested()) {
      io.write(QStringLiteral("\r\nThe operation was cancelled.\r\n"));
      return 1;
    }
    // Built anew for each step, because the kernel writes the number of trimmed bytes back into
    // it.
    fstrim_range range{at, step, 0};
    if (::ioctl(folderFd, FITRIM, &range) != 0) {
      io.write(errno == EOPNOTSUPP
                   ? QStringLiteral("\r\nThe volume does not support retrim.\r\n")
                   : QStringLiteral("\r\nRetrim failed: %1\r\n").arg(QString::fromLocal8Bit(strerror(errno))));
      return 1;
    }
    // The last step can reach past the end, so the percentage is capped at 100.
    if (showProgress)
      progress(io, "Retrim", int(std::min<std::uint64_t>(100, (at + step) * 100 / total)));
  }
  if (showProgress)
    progress(io, "Retrim", 100);
  io.write(QStringLiteral("\r\n"));
  return 0;
}

} // namespace

int DefragAnalysis::percent() const {
  // With no file bytes the answer is 0. Small shares round down to 0 as well, so 0% does not prove
  // that no file is fragmented.
  return fileBytes ? int(std::llround(100.0 * double(fragmentedBytes) / double(fileBytes))) : 0;
}

void DefragExe_SetStepHook(DefragStepHook hook) {
  QMutexLocker lock(&g_hookLock);
  g_hook = std::move(hook);
}

int DefragExe_Run(const QStringList& arguments, ConsoleIo& io) {
  QChar letter;
  bool analyse = false, freeSpace = false, trim = false, high = false, progressOn = false;
  for (const QString& a : arguments) {
    const QString u = a.toUpper();
    // If several drives are given, the last one counts. /X is answered before the drive is looked
    // up, and /L takes precedence over /A.
    if (u.size() == 2 && u[1] == u':' && u[0].isLetter())
      letter = u[0];
    else if (u == u"/A") analyse = true;
    else if (u == u"/X") freeSpace = true;
    else if (u == u"/L") trim = true;
    else if (u == u"/H") high = true;
    else if (u == u"/U") progressOn = true;
    else if (u == u"/V") {}
    else {
      io.write(QStringLiteral("Invalid parameter: %1\r\n").arg(a));
      return 1;
    }
  }
  if (letter.isNull()) {
    io.write(QStringLiteral("No volume was given.\r\n"));
    return 1;
  }
  const QString drive = QString(letter) + u':';
  if (freeSpace) {
    io.write(QStringLiteral("Free space consolidation of %1 is not supported.\r\n").arg(drive));
    return 1;
  }
  const QString folder = platform::VolumeDevice::driveFolder(letter);
  if (folder.isEmpty()) {
    io.write(QStringLiteral("The volume %1 was not found.\r\n").arg(drive));
    return 1;
  }
  if (folder == u"/") {
    io.write(QStringLiteral("%1 is the host's root folder and is not analysed.\r\n").arg(drive));
    return 1;
  }
  platform::VolumeDevice::MountFacts mount;
  // Applies to analysis and retrim too, not just to moving files.
  if (!platform::VolumeDevice::mountOf(folder, &mount) || mount.type != u"ext4") {
    io.write(QStringLiteral("The file system of %1 (%2) is not supported.\r\n")
                 .arg(drive, mount.type.isEmpty() ? QStringLiteral("unknown") : mount.type));
    return 1;
  }
  const QByteArray hostFolder = QFile::encodeName(folder);
  MF::Fd root(MF::openHost(folder, O_RDONLY | O_DIRECTORY));
  // Analysis gets by with read access; the other modes also need write access to the drive's
  // folder.
  if (!root.valid() || (!analyse && !MF::accessAt(root.get(), ".", W_OK))) {
    io.write(QStringLiteral("Access is denied to %1.\r\n").arg(drive));
    return 1;
  }
  if (!high)
    idlePriority();
  // Runs on each return from here on, cancelled and failed runs included. With /H the priority was
  // not lowered, so there is nothing to undo.
  struct Restore {
    bool on;
    ~Restore() {
      if (on)
        normalPriority();
    }
  } restore{!high};
  io.write(QStringLiteral("Invoking %1 on (%2)...\r\n\r\n")
               .arg(trim ? QStringLiteral("retrim") : analyse ? QStringLiteral("analysis")
                                                              : QStringLiteral("defragmentation"),
                    drive));
  if (trim) {
    const int code = retrim(root.get(), io, progressOn);
    if (code == 0) {
      io.write(QStringLiteral("The operation completed successfully.\r\n"));
      writeLastRunTime(letter);
    }
    return code;
  }
  struct stat st {};
  ::fstat(root.get(), &st);
  Walk walk;
  walk.device = st.st_dev;
  walk.swaps = swapFiles();
  walk.io = &io;
  if (progressOn)
    progress(io, "Analysis", 0);
  walkFolder(root.get(), hostFolder, QByteArray(), walk);
  if (walk.stopped) {
    io.write(QStringLiteral("\r\nThe operation was cancelled.\r\n"));
    return 1;
  }
  if (progressOn)
    progress(io, "Analysis", 100);
  if (!analyse) {
    platform::ExtVolume ext;
    struct statvfs vfs {};
    ::fstatvfs(root.get(), &vfs);
    const std::uint32_t blockSize = std::uint32_t(vfs.f_bsize ? vfs.f_bsize : 4096);
    int done = 0;
    for (const FileRef& f : walk.fragmented) {
      struct stat fs {};
      MoveResult r = MoveResult::Skipped;
      // The status is taken again so that the swap check applies to the file now under this name.
      // A file that has gone stays Skipped.
      if (MF::statEntry(root.get(), f.relative, &fs) && !walk.swaps.contains({fs.st_dev, fs.st_ino}))
        r = moveFile(root.get(), f, blockSize, io);
      if (r == MoveResult::Stopped) {
        io.write(QStringLiteral("\r\nThe operation was cancelled.\r\n"));
        return 1;
      }
      // One failed move ends the run, without a report or LastRunTime; files moved before it keep
      // their new place.
      if (r == MoveResult::Failed) {
        io.write(QStringLiteral("\r\nMoving %1 failed; its data is unchanged.\r\n").arg(QFile::decodeName(f.path)));
        return 1;
      }
      if (r == MoveResult::Skipped)
        ++walk.result.unmovable;
      ++done;
      // Progress goes by number of files, not bytes: 3 of 8 shows 37.
      if (progressOn)
        progress(io, "Defragmentation", int(done * 100 / std::max<qsizetype>(1, walk.fragmented.size())));
    }
    if (progressOn)
      progress(io, "Defragmentation", 100);
    // The report shows the drive as it is now.
    const std::uint64_t skipped = walk.result.unmovable;
    // swaps stays empty here, since walkFolder does not use it.
    Walk after;
    after.device = st.st_dev;
    after.io = &io;
    walkFolder(root.get(), hostFolder, QByteArray(), after);
    walk.result = after.result;
    // The second walk counts only files it could not read, not those moveFile skipped. With 2
    // unreadable and 3 skipped, skipped is 5 against 2, and 5 is reported.
    walk.result.unmovable = std::max(walk.result.unmovable, skipped);
  }
  io.write(QStringLiteral("\r\nThe operation completed successfully.\r\n"));
  report(io, letter, folder, walk.result);
  if (!analyse)
    writeLastRunTime(letter);
  return 0;
}

} // namespace platform::tools
