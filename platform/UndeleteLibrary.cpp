#include "platform/UndeleteLibrary.h"

#include "platform/DeletedEntries.h"
#include "platform/FolderWalk.h"
#include "platform/HostFiles.h"
#include "platform/LargePages.h"
#include "platform/MachineFiles.h"
#include "platform/Trash.h"
#include "platform/VolumeDevice.h"
#include "platform/Libraries.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <string>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace undelete;

namespace platform::UndeleteLibrary {

namespace {

constexpr win::DWORD kErrorCallNotImplemented = 120;
constexpr win::DWORD kVersion = (1u << 16) | (0u << 8) | 3u;
constexpr qint64 kEpochDelta = 116444736000000000LL;
constexpr win::DWORD kDeletedEntries = 0x20;
// The disk-space explorer's snapshot (0x0D): a usage tree. Host attributes are Windows streams
// only where an NTFS volume is mounted through FUSE (ntfs-3g keeps named streams as user
// attributes); elsewhere they are the host's own notes (Wine's DOSATTRIB, desktop tags), and
// listing them per file cost as much as the rest of the walk.
constexpr win::DWORD kUsageTree = 0x08;
constexpr long kFuseMagic = 0x65735546;

// Writes a host name as the snapshot shows it (see nameFromHost) to Out, which has room for
// 3 × Length units; the number written.
std::size_t decodeHostName(const char* bytes, std::size_t length, char16_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  static const char hex[] = "0123456789ABCDEF";
  char16_t* o = out;
  std::size_t i = 0;
  while (i < length) {
    const unsigned char c = p[i];
    int need = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
      need = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      need = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
      need = 3;
      cp = c & 0x07;
    } else {
      need = -1;
    }
    bool ok = need >= 0 && i + std::size_t(need) < length;
    if (ok && need > 0) {
      for (int k = 1; ok && k <= need; ++k) {
        const unsigned char cc = p[i + std::size_t(k)];
        if ((cc & 0xC0) != 0x80)
          ok = false;
        else
          cp = (cp << 6) | (cc & 0x3F);
      }
      if (ok && ((need == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF))))
        ok = false;
    }
    if (!ok) {
      *o++ = char16_t(0xFFFD);
      *o++ = char16_t(hex[c >> 4]);
      *o++ = char16_t(hex[c & 15]);
      ++i;
      continue;
    }
    i += std::size_t(need) + 1;
    if (cp < 0x80 && (cp == '\\' || cp == ':' || cp == '*' || cp == '?' || cp == '"' || cp == '<' || cp == '>' ||
                      cp == '|' || cp < 0x20)) {
      *o++ = char16_t(0xF000 + cp);
    } else if (cp >= 0x10000) {
      *o++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
      *o++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      *o++ = char16_t(cp);
    }
  }
  return std::size_t(o - out);
}

win::FILETIME64 fileTime(const struct timespec& ts) {
  const qint64 v = qint64(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100 + kEpochDelta;
  return v < 0 ? 0 : win::FILETIME64(v);
}

// Blocks of the snapshots' arenas. Fresh memory is dear here: every page the kernel hands out
// is faulted in and cleared, which cost a search of 200,000 files more than its reading. So the
// blocks are 2 MiB, aligned for the kernel to back each with one huge page, and freed blocks are
// kept (up to a limit) for the next snapshot, cleared by us.
class BlockPool {
public:
  static constexpr std::size_t kBlock = 2 * 1024 * 1024;
  static BlockPool& instance() {
    static auto* pool = new BlockPool;  // never destroyed: snapshots may outlive static teardown
    return *pool;
  }
  void* take() {
    Kept k{nullptr, 0};
    {
      std::lock_guard lock(m_lock);
      if (!m_free.empty()) {
        k = m_free.back();
        m_free.pop_back();
      }
    }
    if (!k.data)
      return fresh(kBlock);
    std::memset(k.data, 0, k.used);
    return k.data;
  }
  // Used: how much of the block was written.
  void give(void* p, std::size_t used) {
    {
      std::lock_guard lock(m_lock);
      if (m_free.size() < kKept) {
        m_free.push_back({p, used});
        return;
      }
    }
    ::munmap(p, kBlock);
  }
  // Zeroed memory of Size bytes straight from the kernel (null when there is none).
  static void* fresh(std::size_t size) {
    const std::size_t extra = size >= kBlock ? kBlock : 0;
    void* raw = ::mmap(nullptr, size + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
      return nullptr;
    char* p = static_cast<char*>(raw);
    if (extra) {
      const std::size_t skip = (kBlock - reinterpret_cast<std::uintptr_t>(p) % kBlock) % kBlock;
      if (skip)
        ::munmap(p, skip);
      if (extra - skip)
        ::munmap(p + skip + size, extra - skip);
      p += skip;
    }
    platform::LargePages::fill(p, size);
    return p;
  }

private:
  struct Kept {
    void* data;
    std::size_t used;
  };
  static constexpr std::size_t kKept = 32;  // 64 MiB
  std::mutex m_lock;
  std::vector<Kept> m_free;
};

// Bump allocator for one worker's records; zeroed memory, freed with the snapshot.
class Arena {
public:
  ~Arena() {
    for (const Block& b : m_blocks) {
      if (b.pooled)
        BlockPool::instance().give(b.data, b.data == m_current ? m_used : BlockPool::kBlock);
      else
        ::munmap(b.data, b.size);
    }
  }
  void* alloc(std::size_t size) {
    size = (size + 7) & ~std::size_t(7);
    if (size > BlockPool::kBlock / 4) {
      // Whole pages of its own; never a pool block.
      const std::size_t pages = (size + 4095) & ~std::size_t(4095);
      void* big = BlockPool::fresh(pages);
      if (!big)
        throw std::bad_alloc();
      m_blocks.push_back({big, pages, false});
      return big;
    }
    if (!m_current || m_used + size > BlockPool::kBlock) {
      m_current = static_cast<char*>(BlockPool::instance().take());
      if (!m_current)
        throw std::bad_alloc();
      m_blocks.push_back({m_current, BlockPool::kBlock, true});
      m_used = 0;
    }
    void* p = m_current + m_used;
    m_used += size;
    return p;
  }
  // A host name as the snapshot shows it (see nameFromHost), written in place when plain;
  // others are decoded through a buffer the arena keeps, never a string of their own.
  const char16_t* hostName(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c < 0x20 || c >= 0x7F || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
          c == '|') {
        if (m_decoded.size() < 3 * length)
          m_decoded.resize(3 * length);
        const std::size_t n = decodeHostName(bytes, length, m_decoded.data());
        auto* p = make<char16_t>(n + 1);
        std::memcpy(p, m_decoded.data(), sizeof(char16_t) * n);
        return p;
      }
    }
    auto* p = make<char16_t>(length + 1);
    for (std::size_t i = 0; i < length; ++i)
      p[i] = char16_t(static_cast<unsigned char>(bytes[i]));
    return p;
  }
  template <class T> T* make(std::size_t n = 1) { return static_cast<T*>(alloc(sizeof(T) * n)); }
  const char16_t* text(const QString& s) {
    auto* p = make<char16_t>(std::size_t(s.size()) + 1);
    std::memcpy(p, s.utf16(), sizeof(char16_t) * std::size_t(s.size()));
    return p;
  }

private:
  struct Block {
    void* data;
    std::size_t size;
    bool pooled;
  };
  std::vector<Block> m_blocks;
  char* m_current = nullptr;
  std::size_t m_used = 0;
  std::vector<char16_t> m_decoded;
};

struct Volume {
  QString root;        // Windows path as opened
  QByteArray hostRoot; // canonical host folder
  bool open = false;
  win::DWORD error = 0;
  // The drive's raw volume, read for deleted entries (opened by the first such scan).
  std::unique_ptr<DeletedEntries::RawVolume> raw;
  win::DWORD clusterSize = 0;
};

struct Snapshot {
  Volume* volume = nullptr;
  std::vector<std::unique_ptr<Arena>> arenas;
  TFILE_RECORD* root = nullptr;
  // What the streams' Ptrs point to.
  std::vector<std::shared_ptr<DeletedEntries::StreamSource>> sources;
};

struct Reader {
  std::unique_ptr<DeletedEntries::StreamReader> reader;
};

struct DirFd {
  int fd;
  explicit DirFd(int f) : fd(f) {}
  ~DirFd() {
    if (fd >= 0)
      ::close(fd);
  }
};

struct Task {
  std::shared_ptr<DirFd> parent;  // null for the root
  QByteArray name;                // in the parent
  QByteArray hostPath;            // of this folder
  TFILE_RECORD* record = nullptr;
};

struct Listed {
  std::uint32_t at = 0, length = 0;  // the name in the folder's name pool
  struct stat st;
  bool linkToFolder = false;
  bool streamOfSibling = false;
};

// Extended attributes of a folder's entry by the folder's descriptor and the entry's name: the
// kernel's *xattrat calls where it has them, else the entry reached through the descriptor's
// /proc link (the folder's path is never looked up again).
namespace HostXattr {
#ifdef SYS_getxattrat
constexpr long kGetXattrAt = SYS_getxattrat;
constexpr long kListXattrAt = SYS_listxattrat;
#else
constexpr long kGetXattrAt = 464;  // the same number on every architecture
constexpr long kListXattrAt = 465;
#endif
struct Args {
  quint64 value;
  quint32 size;
  quint32 flags;
};
std::atomic<bool> g_noAtCalls{false};

// Older kernels do not know the calls; some sandboxes refuse calls they do not know.
bool unavailable(int error) { return error == ENOSYS || error == EPERM; }

ssize_t list(int dirFd, const char* name, char* out, std::size_t size) {
  if (!g_noAtCalls.load(std::memory_order_relaxed)) {
    const long n = ::syscall(kListXattrAt, dirFd, name, AT_SYMLINK_NOFOLLOW, out, size);
    if (n >= 0 || !unavailable(errno))
      return n;
    g_noAtCalls = true;
  }
  return platform::MachineFiles::attributeNamesAt(dirFd, name, out, size);
}

ssize_t size(int dirFd, const char* name, const char* attribute) {
  if (!g_noAtCalls.load(std::memory_order_relaxed)) {
    Args args{0, 0, 0};
    const long n = ::syscall(kGetXattrAt, dirFd, name, AT_SYMLINK_NOFOLLOW, attribute, &args, sizeof args);
    if (n >= 0 || !unavailable(errno))
      return n;
    g_noAtCalls = true;
  }
  return platform::MachineFiles::attributeAt(dirFd, name, attribute, nullptr, 0);
}
} // namespace HostXattr

// One walk over a snapshot's root; workers share a stack of folders still to read.
class Walk {
public:
  Walk(Snapshot* s, const QSet<QByteArray>& closed, bool attributesOnFuseOnly)
      : m_snapshot(s), m_closed(closed), m_attributesOnFuseOnly(attributesOnFuseOnly) {
    for (const QByteArray& c : closed) {
      const qsizetype slash = c.lastIndexOf('/');
      if (slash >= 0)
        m_closedParents.insert(slash == 0 ? QByteArray("/") : c.left(slash));
    }
  }

  void run(TFILE_RECORD* root, TUpdateProgressCallback cb, quintptr userdata, bool* cancelled) {
    push(Task{nullptr, {}, m_snapshot->volume->hostRoot, root});
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < n; ++i) {
      m_snapshot->arenas.push_back(std::make_unique<Arena>());
      Arena* arena = m_snapshot->arenas.back().get();
      threads.emplace_back([this, arena] { work(arena); });
    }
    std::unique_lock lock(m_lock);
    while (m_pending > 0) {
      m_doneSignal.wait_for(lock, std::chrono::milliseconds(40));
      if (m_pending == 0)
        break;
      const quint64 found = m_found.load(), done = m_done.load();
      lock.unlock();
      bool stop = false;
      if (cb) {
        stop = cb(0, u"", 0, userdata) != 0;
        cb(2, u"", win::DWORD(found ? std::min<quint64>(999, done * 1000 / found) : 0), userdata);
      }
      lock.lock();
      if (stop) {
        m_stop = true;
        *cancelled = true;
        m_tasks.clear();
        m_pending = m_busy;
        m_work.notify_all();
      }
    }
    m_stop = true;
    m_work.notify_all();
    lock.unlock();
    for (std::thread& t : threads)
      t.join();
    if (cb)
      cb(2, u"", 1000, userdata);
  }

private:
  void push(Task&& t) {
    std::lock_guard lock(m_lock);
    m_tasks.push_back(std::move(t));
    ++m_pending;
    m_work.notify_one();
  }

  void work(Arena* arena) {
    std::vector<Task> local;
    Scratch scratch;
    for (;;) {
      Task task;
      {
        std::unique_lock lock(m_lock);
        m_work.wait(lock, [&] { return m_stop || !m_tasks.empty(); });
        if (m_tasks.empty())
          return;
        task = std::move(m_tasks.back());
        m_tasks.pop_back();
        ++m_busy;
      }
      local.clear();
      readFolder(task, arena, &local, &scratch);
      std::lock_guard lock(m_lock);
      --m_busy;
      if (!m_stop)
        for (Task& t : local) {
          m_tasks.push_back(std::move(t));
          ++m_pending;
          m_found.fetch_add(1);
        }
      if (!m_stop)
        --m_pending;
      else
        m_pending = m_busy;
      m_done.fetch_add(1);
      if (local.size() > 1)
        m_work.notify_all();
      else if (!local.empty())
        m_work.notify_one();
      if (m_pending == 0) {
        m_doneSignal.notify_all();
        m_work.notify_all();
      }
    }
  }

  // A worker's buffers, kept from folder to folder: freeing them each time made the allocator
  // hand their pages back to the kernel and fault them in again for the next folder.
  struct Scratch {
    std::string pool;
    std::vector<Listed> entries;
    std::vector<int> indexOf;
  };

  void readFolder(Task& task, Arena* arena, std::vector<Task>* out, Scratch* scratch) {
    // The drive's folder as the machine reaches it (below the prefix never through a link that
    // leaves it); below it each folder through its parent's descriptor, never through a link.
    const int fd = task.parent ? MachineFiles::openBeneath(task.parent->fd, task.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW)
                               : MachineFiles::openForRead(QFile::decodeName(task.hostPath));
    task.parent.reset();
    if (fd < 0)
      return;  // unreadable or gone: an empty folder
    auto self = std::make_shared<DirFd>(fd);
    struct stat own {};
    if (::fstat(fd, &own) != 0 || !S_ISDIR(own.st_mode))
      return;
    const quint64 folderId = quint64(own.st_ino);
    QList<MachineFiles::Entry> listed;
    if (!MachineFiles::listFolder(fd, QByteArray(), &listed))
      return;
    const bool mayHoldClosed = !m_closedParents.isEmpty() && m_closedParents.contains(task.hostPath);
    // Names go into one pool per folder (no allocation per entry).
    std::string& pool = scratch->pool;
    std::vector<Listed>& entries = scratch->entries;
    pool.clear();
    entries.clear();
    bool anyColon = false;
    for (const MachineFiles::Entry& e : listed) {
      if (m_stop)
        break;
      const char* n = e.name.constData();
      if (S_ISCHR(e.st.st_mode) || S_ISBLK(e.st.st_mode) || S_ISFIFO(e.st.st_mode) || S_ISSOCK(e.st.st_mode))
        continue;  // devices, pipes and sockets hold no data a drive list counts
      Listed l;
      l.length = std::uint32_t(std::strlen(n));
      l.at = std::uint32_t(pool.size());
      pool.append(n, l.length + 1);
      if (mayHoldClosed && m_closed.contains(childPath(task.hostPath, QByteArray(n, l.length)))) {
        // A mount no walk enters: listed as a folder left out, never looked into.
        std::memset(&l.st, 0, sizeof(l.st));
        l.st.st_mode = S_IFDIR;
        l.linkToFolder = false;
        l.streamOfSibling = false;
        entries.push_back(std::move(l));
        entries.back().st.st_nlink = 0;  // marks the closed mount
        continue;
      }
      l.st = e.st;
      if (S_ISLNK(l.st.st_mode)) {
        // Shown as what it stands for (a folder link as a folder), never entered.
        struct stat target {};
        l.linkToFolder = MachineFiles::statTarget(fd, e.name, &target) && S_ISDIR(target.st_mode);
      } else if (!S_ISDIR(l.st.st_mode) && !S_ISREG(l.st.st_mode)) {
        pool.resize(l.at);
        continue;
      }
      if (std::strchr(n, ':'))
        anyColon = true;
      entries.push_back(std::move(l));
    }

    auto nameOf = [&pool](const Listed& l) { return QByteArrayView(pool.data() + l.at, qsizetype(l.length)); };
    // Wine keeps a named stream as "name:stream" beside the file.
    QHash<QByteArrayView, int> regularFiles;
    if (anyColon) {
      for (int i = 0; i < int(entries.size()); ++i)
        if (S_ISREG(entries[i].st.st_mode))
          regularFiles.insert(nameOf(entries[i]), i);
      for (Listed& l : entries) {
        if (!S_ISREG(l.st.st_mode))
          continue;
        const QByteArrayView name = nameOf(l);
        const qsizetype colon = name.indexOf(':');
        if (colon > 0 && colon + 1 < name.size() && regularFiles.contains(name.first(colon)))
          l.streamOfSibling = true;
      }
    }

    int count = 0;
    for (const Listed& l : entries)
      count += l.streamOfSibling ? 0 : 1;
    TFILE_RECORD* parent = task.record;
    parent->DirItems = count ? arena->make<TDIR_ITEM>(std::size_t(count)) : nullptr;
    parent->NumDirItems = win::DWORD(count);
    auto* records = count ? arena->make<TFILE_RECORD>(std::size_t(count)) : nullptr;
    auto* names = count ? arena->make<TFILE_NAME>(std::size_t(count)) : nullptr;
    std::vector<int>& indexOf = scratch->indexOf;
    indexOf.assign(entries.size(), -1);
    bool xattrs = true;
    if (m_attributesOnFuseOnly) {
      struct statfs fs {};
      xattrs = ::fstatfs(fd, &fs) == 0 && long(fs.f_type) == kFuseMagic;
    }
    int k = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const Listed& l = entries[i];
      if (l.streamOfSibling)
        continue;
      indexOf[i] = k;
      TFILE_RECORD* r = &records[k];
      TFILE_NAME* fn = &names[k];
      const char* name = pool.data() + l.at;
      fn->Name = arena->hostName(name, l.length);
      fn->ParentRecord = folderId;
      r->FileNames = fn;
      r->TimeCreation = fileTime(l.st.st_ctim);
      r->TimeLastAccess = fileTime(l.st.st_atim);
      r->TimeLastWrite = fileTime(l.st.st_mtim);
      win::DWORD attr = 0;
      if (name[0] == '.')
        attr |= win::FILE_ATTRIBUTE_HIDDEN;
      if (S_ISDIR(l.st.st_mode)) {
        r->IsDir = 1;
        attr |= win::FILE_ATTRIBUTE_DIRECTORY;
        if (l.st.st_nlink == 0 && l.st.st_ino == 0)
          r->Flags |= FLAG_LEFT_OUT;
        else
          out->push_back(Task{self, QByteArray(name, l.length), childPath(task.hostPath, QByteArray(name, l.length)), r});
      } else if (S_ISLNK(l.st.st_mode)) {
        attr |= win::FILE_ATTRIBUTE_REPARSE_POINT;
        if (l.linkToFolder) {
          r->IsDir = 1;
          attr |= win::FILE_ATTRIBUTE_DIRECTORY;
        } else {
          r->Streams = arena->make<TDATA_STREAM>();  // 0 bytes: the link is not followed
        }
      } else {
        if (!(l.st.st_mode & S_IWUSR))
          attr |= win::FILE_ATTRIBUTE_READONLY;
        auto* s = arena->make<TDATA_STREAM>();
        s->Size = s->ValidSize = quint64(l.st.st_size);
        r->Streams = s;
        if (xattrs)
          xattrs = addAttributeStreams(fd, name, s, arena);
      }
      r->Attr = attr ? attr : win::FILE_ATTRIBUTE_NORMAL;
      parent->DirItems[k].FileName = fn;
      parent->DirItems[k].aRecord = r;
      ++k;
    }
    if (anyColon)
      for (const Listed& l : entries) {
        if (!l.streamOfSibling)
          continue;
        const QByteArrayView name = nameOf(l);
        const qsizetype colon = name.indexOf(':');
        const int owner = indexOf[std::size_t(regularFiles.value(name.first(colon)))];
        if (owner < 0)
          continue;
        QByteArrayView streamName = name.sliced(colon + 1);
        if (streamName.endsWith(":$DATA"))
          streamName.chop(6);
        auto* s = arena->make<TDATA_STREAM>();
        s->Name = arena->hostName(streamName.data(), std::size_t(streamName.size()));
        s->Size = s->ValidSize = quint64(l.st.st_size);
        TDATA_STREAM* last = records[owner].Streams;
        while (last->Next)
          last = last->Next;
        last->Next = s;
      }
  }

  // The file's user.* attributes as streams after First; false when the file system keeps none.
  static bool addAttributeStreams(int dirFd, const char* name, TDATA_STREAM* first, Arena* arena) {
    char list[4096];
    const ssize_t len = HostXattr::list(dirFd, name, list, sizeof(list));
    if (len < 0)
      return errno != ENOTSUP;
    TDATA_STREAM* last = first;
    for (ssize_t i = 0; i < len;) {
      const char* a = list + i;
      const std::size_t n = ::strnlen(a, std::size_t(len - i));
      i += ssize_t(n) + 1;
      if (std::strncmp(a, "user.", 5) != 0 || std::strcmp(a, "user.DOSATTRIB") == 0 || n <= 5)
        continue;
      const ssize_t size = HostXattr::size(dirFd, name, a);
      if (size < 0)
        continue;
      auto* s = arena->make<TDATA_STREAM>();
      s->Name = arena->hostName(a + 5, n - 5);
      s->Size = s->ValidSize = quint64(size);
      last->Next = s;
      last = s;
    }
    return true;
  }

  static QByteArray childPath(const QByteArray& folder, const QByteArray& name) {
    return folder == "/" ? QByteArray("/" + name) : QByteArray(folder + '/' + name);
  }

  Snapshot* m_snapshot;
  QSet<QByteArray> m_closed;
  bool m_attributesOnFuseOnly = false;
  QSet<QByteArray> m_closedParents;
  std::mutex m_lock;
  std::condition_variable m_work, m_doneSignal;
  std::vector<Task> m_tasks;
  qint64 m_pending = 0;
  qint64 m_busy = 0;
  bool m_stop = false;
  std::atomic<quint64> m_found{1}, m_done{0};
};

// ---- deleted entries ----------------------------------------------------------------------------

// Orphaned entries of a raw volume (their folder is gone) are kept below this folder.
const QString kOrphans = QStringLiteral("{Orphaned files}");

// The tree of a deleted-entries snapshot before it becomes records: folders found by name
// (any case), files added as they come.
struct DNode {
  QString name, dosName;
  bool isDir = true, deleted = false, lost = false;
  win::DWORD condition = 0, attr = 0;
  win::FILETIME64 created = 0, accessed = 0, written = 0;
  std::vector<DeletedEntries::Stream> streams;
  std::vector<std::unique_ptr<DNode>> children;
  QHash<QString, DNode*> folders;  // upper-cased name → child folder

  DNode* folder(const QString& n, bool isDeleted) {
    const QString key = n.toUpper();
    if (DNode* f = folders.value(key)) {
      // A deleted folder and a live one of the same name stay apart.
      if (f->deleted == isDeleted)
        return f;
    }
    auto c = std::make_unique<DNode>();
    c->name = n;
    c->deleted = isDeleted;
    c->attr = win::FILE_ATTRIBUTE_DIRECTORY;
    DNode* raw = c.get();
    children.push_back(std::move(c));
    if (!folders.contains(key) || !isDeleted)
      folders.insert(key, raw);
    return raw;
  }
  DNode* file(const QString& n) {
    auto c = std::make_unique<DNode>();
    c->name = n;
    c->isDir = false;
    c->deleted = true;
    DNode* raw = c.get();
    children.push_back(std::move(c));
    return raw;
  }
};

void toRecords(const DNode& n, TFILE_RECORD* r, Arena* a, Snapshot* s) {
  r->IsDir = n.isDir ? 1 : 0;
  r->Attr = n.attr ? n.attr : win::FILE_ATTRIBUTE_NORMAL;
  if (n.isDir)
    r->Attr |= win::FILE_ATTRIBUTE_DIRECTORY;
  if (n.deleted) {
    r->Flags |= FLAG_DELETED;
    r->Flags |= n.lost ? FLAG_DATA_LOST : (n.condition & FLAG_CONDITION_MASK);
  }
  r->TimeCreation = n.created;
  r->TimeLastAccess = n.accessed;
  r->TimeLastWrite = n.written;
  TDATA_STREAM* last = nullptr;
  for (const DeletedEntries::Stream& st : n.streams) {
    auto* d = a->make<TDATA_STREAM>();
    d->Name = st.name.isEmpty() ? nullptr : a->text(st.name);
    d->Size = st.size;
    d->ValidSize = st.validSize;
    if (st.source && st.source->kind == DeletedEntries::StreamSource::Resident) {
      auto* bytes = a->make<char>(std::size_t(st.source->resident.size()) + 1);
      std::memcpy(bytes, st.source->resident.constData(), std::size_t(st.source->resident.size()));
      d->ResidentData = bytes;
    }
    if (st.source) {
      s->sources.push_back(st.source);
      d->Ptrs = st.source.get();
    }
    (last ? last->Next : r->Streams) = d;
    last = d;
  }
  const std::size_t count = n.children.size();
  if (!count)
    return;
  r->DirItems = a->make<TDIR_ITEM>(count);
  r->NumDirItems = win::DWORD(count);
  auto* records = a->make<TFILE_RECORD>(count);
  auto* names = a->make<TFILE_NAME>(count);
  for (std::size_t i = 0; i < count; ++i) {
    const DNode& c = *n.children[i];
    names[i].Name = a->text(c.name);
    names[i].DOSName = c.dosName.isEmpty() ? nullptr : a->text(c.dosName);
    records[i].FileNames = &names[i];
    r->DirItems[i].FileName = &names[i];
    r->DirItems[i].aRecord = &records[i];
    toRecords(c, &records[i], a, s);
  }
}

// The folder node of a Windows folder path below the root ("Dir\Sub"); live folders.
DNode* folderOfPath(DNode* root, const QString& relative) {
  DNode* n = root;
  for (const QString& part : relative.split(u'\\', Qt::SkipEmptyParts))
    n = n->folder(part, false);
  return n;
}

std::shared_ptr<DeletedEntries::StreamSource> hostSource(const QString& hostPath, qint64 size) {
  auto src = std::make_shared<DeletedEntries::StreamSource>();
  src->kind = DeletedEntries::StreamSource::HostFile;
  src->hostPath = hostPath;
  src->size = quint64(std::max<qint64>(size, 0));
  return src;
}

void addHostFile(DNode* folder, const QString& name, const QString& hostPath, const struct stat& info) {
  DNode* f = folder->file(name);
  f->condition = 1;
  f->attr = win::FILE_ATTRIBUTE_NORMAL;
  f->written = fileTime(info.st_mtim);
  f->created = f->accessed = f->written;
  DeletedEntries::Stream st;
  st.size = st.validSize = quint64(std::max<qint64>(info.st_size, 0));
  st.source = hostSource(hostPath, info.st_size);
  f->streams.push_back(std::move(st));
}

// The regular files below a folder of the Recycle Bin, by their folder below it (no link
// followed).
void addTrashFolder(DNode* into, const QString& hostFolder, const std::function<bool()>& stop) {
  QStringList names = HostFiles::list(hostFolder);
  names.sort();
  for (const QString& name : names) {
    if (stop())
      return;
    const QString path = hostFolder + u'/' + name;
    struct stat st {};
    if (!HostFiles::status(path, &st, false))
      continue;
    if (S_ISDIR(st.st_mode))
      addTrashFolder(into->folder(name, true), path, stop);
    else if (S_ISREG(st.st_mode))
      addHostFile(into, name, path, st);
  }
}

// The Recycle Bin's items that came from below Root (a Windows path ending with "\"). The bin is
// the user's trash on the host.
void addRecycled(DNode* top, const QString& root, const std::function<bool()>& stop) {
  DNode* bin = nullptr;
  for (const platform::Trash::Item& item : platform::Trash::items()) {
    if (stop())
      return;
    if (!item.originalWindowsPath.startsWith(root, Qt::CaseInsensitive))
      continue;
    if (!bin)
      bin = top->folder(QStringLiteral("$RECYCLE.BIN"), false);
    const QString files = item.filesPath();
    if (!item.isFolder) {
      struct stat st {};
      if (HostFiles::status(files, &st))
        addHostFile(bin, item.name, files, st);
      continue;
    }
    addTrashFolder(bin->folder(item.name, true), files, stop);
  }
}

// Files of the user's processes that were deleted while held open, at their old folder, from
// the host's /proc.
void addHeldOpen(DNode* top, const QString& root, const std::function<bool()>& stop) {
  const uid_t me = ::getuid();
  QSet<QPair<quint64, quint64>> seen;
  static constexpr char kSuffix[] = " (deleted)";
  constexpr qsizetype kSuffixLength = sizeof(kSuffix) - 1;
  for (const QString& pid : HostFiles::list(QStringLiteral("/proc"))) {
    if (stop())
      break;
    if (pid.isEmpty() || !std::all_of(pid.begin(), pid.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
      continue;
    const QString process = u"/proc/"_s + pid;
    struct stat ps {};
    if (!HostFiles::status(process, &ps) || ps.st_uid != me)
      continue;
    const QString fdFolder = process + u"/fd"_s;
    for (const QString& name : HostFiles::list(fdFolder)) {
      const QString fdPath = fdFolder + u'/' + name;
      const QByteArray target = QFile::encodeName(HostFiles::linkTarget(fdPath));
      const qsizetype len = target.size();
      const char* buf = target.constData();
      if (len <= kSuffixLength || buf[0] != '/' || !target.endsWith(kSuffix))
        continue;
      struct stat st {};
      if (!HostFiles::status(fdPath, &st) || !S_ISREG(st.st_mode) || st.st_nlink != 0)
        continue;
      if (seen.contains({quint64(st.st_dev), quint64(st.st_ino)}))
        continue;
      const QString hostPath = QFile::decodeName(QByteArray(buf, len - kSuffixLength));
      const QString windowsPath = platform::WinPath::toWindows(hostPath);
      if (!windowsPath.startsWith(root, Qt::CaseInsensitive))
        continue;
      seen.insert({quint64(st.st_dev), quint64(st.st_ino)});
      const QString rel = windowsPath.mid(root.size());
      const qsizetype slash = rel.lastIndexOf(u'\\');
      DNode* folder = folderOfPath(top, slash < 0 ? QString() : rel.left(slash));
      DNode* file = folder->file(rel.mid(slash + 1));
      file->condition = 1;
      file->written = fileTime(st.st_mtim);
      file->created = fileTime(st.st_ctim);
      file->accessed = fileTime(st.st_atim);
      DeletedEntries::Stream s;
      s.size = s.validSize = quint64(st.st_size);
      s.source = hostSource(fdPath, st.st_size);
      file->streams.push_back(std::move(s));
    }
  }
}

// Deleted entries of the raw volume of Root's drive.
// The volume's error tells why no raw volume was read (GetError): none there, or a file system
// that keeps no deleted entries this reads (ERROR_UNRECOGNIZED_VOLUME), or one not opened
// (ERROR_ACCESS_DENIED); so a caller can tell "nothing deleted" from "nothing searchable".
void addRawVolume(Volume* v, DNode* top, const std::function<bool()>& stop) {
  v->error = kErrorUnrecognizedVolume;
  if (v->root.size() != 3 || v->root[1] != u':')
    return;  // only whole drives have a volume of their own
  const QString rawPath = platform::VolumeDevice::rawVolumeOf(v->root[0]);
  if (rawPath.isEmpty())
    return;
  auto raw = std::make_unique<DeletedEntries::RawVolume>();
  if (!raw->open(rawPath)) {
    v->error = win::ERROR_ACCESS_DENIED;
    return;
  }
  DeletedEntries::Scan scan;
  if (!DeletedEntries::scan(*raw, &scan, stop))
    return;
  v->error = 0;
  v->clusterSize = scan.clusterSize;
  std::vector<DNode*> nodes(scan.entries.size(), nullptr);
  DNode* orphans = nullptr;
  for (std::size_t i = 0; i < scan.entries.size(); ++i) {
    DeletedEntries::Entry& e = scan.entries[i];
    DNode* parent = top;
    if (e.parent >= 0 && std::size_t(e.parent) < i && nodes[std::size_t(e.parent)])
      parent = nodes[std::size_t(e.parent)];
    else if (e.parent != -1) {
      if (!orphans)
        orphans = top->folder(kOrphans, false);
      parent = orphans;
    }
    DNode* n = e.isDir ? parent->folder(e.name, e.deleted) : parent->file(e.name);
    n->dosName = e.dosName;
    n->lost = e.lost;
    n->condition = e.condition;
    n->attr = e.attr;
    n->created = e.created;
    n->accessed = e.accessed;
    n->written = e.written;
    n->streams = std::move(e.streams);
    nodes[i] = n;
  }
  v->raw = std::move(raw);
}

TFILE_RECORD* deletedSnapshot(Snapshot* s, TUpdateProgressCallback cb, quintptr userdata, bool* cancelled) {
  Volume* v = s->volume;
  QString root = v->root;
  if (!root.endsWith(u'\\'))
    root += u'\\';
  auto stop = [&]() {
    if (*cancelled)
      return true;
    if (cb && cb(0, u"", 0, userdata) != 0)
      *cancelled = true;
    return *cancelled;
  };
  DNode top;
  top.name = v->root;
  addRawVolume(v, &top, stop);
  if (cb)
    cb(2, u"", 600, userdata);
  addRecycled(&top, root, stop);
  if (cb)
    cb(2, u"", 800, userdata);
  addHeldOpen(&top, root, stop);
  s->arenas.clear();
  s->sources.clear();
  s->arenas.push_back(std::make_unique<Arena>());
  Arena* a = s->arenas.front().get();
  auto* r = a->make<TFILE_RECORD>();
  auto* n = a->make<TFILE_NAME>();
  n->Name = a->text(v->root);
  r->FileNames = n;
  toRecords(top, r, a, s);
  return r;
}

// ---- the slots ----------------------------------------------------------------------------------

template <class R> R notImplemented(R value) {
  win::SetLastError(kErrorCallNotImplemented);
  return value;
}

void* NewVolumeImpl() { return new Volume; }

LongBool OpenVolumeImpl(void* v, const char16_t* rootPath) {
  auto* volume = static_cast<Volume*>(v);
  if (!volume || !rootPath)
    return 0;
  volume->root = QString::fromUtf16(rootPath);
  // The root is what the caller chose, so it opens on any file system (a drive the user added
  // as an ntfs-3g mount is a FUSE one); mounts below it are still left out.
  auto folder = platform::FolderWalk::Folder::openForSearch(volume->root);
  if (!folder) {
    volume->error = win::GetLastError();
    return 0;
  }
  volume->hostRoot = QFile::encodeName(folder->hostPath());
  volume->open = true;
  return 1;
}

void CloseVolumeImpl(void* v) {
  if (auto* volume = static_cast<Volume*>(v))
    volume->open = false;
}

void FreeVolumeImpl(void* v) { delete static_cast<Volume*>(v); }

void* NewSnapshotImpl(void* v) {
  auto* volume = static_cast<Volume*>(v);
  if (!volume || !volume->open)
    return nullptr;
  auto* s = new Snapshot;
  s->volume = volume;
  return s;
}

LongBool UpdateSnapshotImpl(void* snap, win::DWORD flags, PFILE_RECORD* root, TUpdateProgressCallback callback,
                            quintptr userdata, void** clusterMap) {
  auto* s = static_cast<Snapshot*>(snap);
  if (clusterMap)
    *clusterMap = nullptr;
  if (root)
    *root = nullptr;
  if (!s || !s->volume || !s->volume->open)
    return 0;
  if (flags & kDeletedEntries) {
    // Deleted entries: from the raw volume, the Recycle Bin and files held open; no walk.
    if (callback)
      callback(1, u"", 0, userdata);
    bool cancelled = false;
    TFILE_RECORD* r = deletedSnapshot(s, callback, userdata, &cancelled);
    if (callback) {
      callback(2, u"", 1000, userdata);
      callback(3, u"", 1000, userdata);
    }
    s->root = r;
    if (root)
      *root = r;
    return cancelled ? 0 : 1;
  }
  s->arenas.clear();
  s->sources.clear();
  s->arenas.push_back(std::make_unique<Arena>());
  Arena* a = s->arenas.front().get();
  auto* r = a->make<TFILE_RECORD>();
  auto* n = a->make<TFILE_NAME>();
  n->Name = a->text(s->volume->root);
  r->IsDir = 1;
  r->Attr = win::FILE_ATTRIBUTE_DIRECTORY;
  r->FileNames = n;
  struct stat st {};
  if (MachineFiles::Fd top(MachineFiles::openForRead(QFile::decodeName(s->volume->hostRoot)));
      top.valid() && ::fstat(top.get(), &st) == 0) {
    r->TimeCreation = fileTime(st.st_ctim);
    r->TimeLastAccess = fileTime(st.st_atim);
    r->TimeLastWrite = fileTime(st.st_mtim);
  }
  QSet<QByteArray> closed;
  for (const QString& c : platform::FolderWalk::closedMountPointList())
    closed.insert(QFile::encodeName(c));
  if (callback)
    callback(1, u"", 0, userdata);
  bool cancelled = false;
  Walk(s, closed, (flags & kUsageTree) != 0).run(r, callback, userdata, &cancelled);
  if (callback)
    callback(3, u"", 1000, userdata);
  s->root = r;
  if (root)
    *root = r;
  return cancelled ? 0 : 1;
}

void FreeSnapshotImpl(void* snap) { delete static_cast<Snapshot*>(snap); }

// The raw volume's cluster size after a scan of deleted entries; else the host folder's block.
win::DWORD GetVolumeClusterSizeImpl(void* v) {
  auto* volume = static_cast<Volume*>(v);
  if (!volume || !volume->open)
    return 0;
  if (volume->clusterSize)
    return volume->clusterSize;
  struct stat st {};
  if (MachineFiles::Fd top(MachineFiles::openForRead(QFile::decodeName(volume->hostRoot)));
      top.valid() && ::fstat(top.get(), &st) == 0 && st.st_blksize > 0)
    return win::DWORD(st.st_blksize);
  return 4096;
}

// Readers of the streams a deleted-entries snapshot made (their Ptrs); others have none.
void* NewStreamReaderImpl(void* v, PDATA_STREAM stream) {
  auto* volume = static_cast<Volume*>(v);
  if (!volume || !stream || !stream->Ptrs) {
    win::SetLastError(win::ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* source = static_cast<DeletedEntries::StreamSource*>(stream->Ptrs);
  // The reader shares the source; the snapshot keeps it alive, so no ownership is taken.
  std::shared_ptr<DeletedEntries::StreamSource> shared(source, [](DeletedEntries::StreamSource*) {});
  auto* r = new (std::nothrow) Reader;
  if (!r)
    return nullptr;
  r->reader = std::make_unique<DeletedEntries::StreamReader>(volume->raw.get(), GetVolumeClusterSizeImpl(volume),
                                                             std::move(shared));
  return r;
}

LongBool ReadStreamClustersImpl(void* reader, void* buffer, win::DWORD num) {
  auto* r = static_cast<Reader*>(reader);
  if (!r || !buffer)
    return 0;
  return r->reader->readClusters(buffer, num) ? 1 : 0;
}

TUNDELETE_EXPORT_TABLE makeTable() {
  TUNDELETE_EXPORT_TABLE t{};
  t.ListVolumes = [] { return notImplemented<void*>(nullptr); };
  t.FreeVolumeList = [](void*) { notImplemented(0); };
  t.NewVolume = &NewVolumeImpl;
  t.OpenVolume = &OpenVolumeImpl;
  t.GetVolumeClusterSize = &GetVolumeClusterSizeImpl;
  t.CloseVolume = &CloseVolumeImpl;
  t.FreeVolume = &FreeVolumeImpl;
  t.GetDriveIcon = [](void*) { return notImplemented<void*>(nullptr); };
  t.GetVolumeName = [](void*) { return notImplemented<const char16_t*>(nullptr); };
  t.NewSnapshot = &NewSnapshotImpl;
  t.UpdateSnapshot = &UpdateSnapshotImpl;
  t.FreeSnapshot = &FreeSnapshotImpl;
  t.NewStreamReader = &NewStreamReaderImpl;
  t.ReadStreamClusters = &ReadStreamClustersImpl;
  t.FreeStreamReader = [](void* r) { delete static_cast<Reader*>(r); };
  t.NewImportContext = [](void*, PDATA_STREAM, void*, win::DWORD, TImportProgressCallback, quintptr) {
    return notImplemented<void*>(nullptr);
  };
  t.EncryptedFileImportCallback = [](void*, void*, win::DWORD*) {
    return notImplemented<win::DWORD>(kErrorCallNotImplemented);
  };
  t.FreeImportContext = [](void*) { notImplemented(0); };
  t.GetFirstCluster = [](PDATA_STREAM) { return notImplemented<quint64>(0); };
  t.GetError = [](void* v) { return v ? static_cast<Volume*>(v)->error : win::DWORD(win::ERROR_INVALID_HANDLE); };
  t.GetSysError = [](void*) { return notImplemented<win::DWORD>(0); };
  t.FreeClusterMap = [](void*) { notImplemented(0); };
  t.ReadVolumeClusters = [](void*, quint64, void*, win::DWORD) { return notImplemented<LongBool>(0); };
  return t;
}

TUNDELETE_EXPORT_TABLE* entryW() { return table(); }
win::DWORD getVersion() { return kVersion; }

} // namespace

TUNDELETE_EXPORT_TABLE* table() {
  static TUNDELETE_EXPORT_TABLE t = makeTable();
  return &t;
}

win::DWORD version() { return kVersion; }

void registerBuiltIn() {
  Libraries::Exports e;
  e.insert("UndeleteDLLEntryW", reinterpret_cast<void*>(&entryW));
  e.insert("UndeleteDLLGetVersion", reinterpret_cast<void*>(&getVersion));
  Libraries::registerLibrary(u"undelete.dll"_s, e);
}

void useAttributeCallsAt(bool use) { HostXattr::g_noAtCalls = !use; }

QString nameFromHost(const char* bytes, qsizetype length) {
  if (length <= 0)
    return {};
  QString out(3 * length, Qt::Uninitialized);
  out.truncate(qsizetype(decodeHostName(bytes, std::size_t(length), reinterpret_cast<char16_t*>(out.data()))));
  return out;
}

} // namespace platform::UndeleteLibrary
