#include "platform/MachineDatabase.h"

#include "platform/Machine.h"
#include "platform/MachineBounds.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

namespace MF = MachineFiles;

constexpr char kBeneathVfs[] = "trv-beneath";
constexpr char kHeldFolders[] = "/proc/self/fd/";
using OpenCall = int (*)(const char*, int, int);
OpenCall g_unixOpen = nullptr;

// One name directly below a folder this process holds open: /proc/self/fd/<folder>/<name>. The
// database, its journal, its WAL and its shared memory are all such names.
bool belowHeldFolder(const char* path) {
  if (std::strncmp(path, kHeldFolders, sizeof kHeldFolders - 1) != 0)
    return false;
  const char* p = path + sizeof kHeldFolders - 1;
  if (!std::isdigit(static_cast<unsigned char>(*p)))
    return false;
  while (std::isdigit(static_cast<unsigned char>(*p)))
    ++p;
  return *p == '/' && p[1] != '\0' && std::strchr(p + 1, '/') == nullptr;
}

// Below a held folder the name is never followed (a file swapped for a link after the check is
// not opened), a pipe or device swapped in is never waited on, and only a regular file is kept.
// SQLite opens every file of a database through this call.
int openBeneathHeld(const char* path, int flags, int mode) {
  if (!belowHeldFolder(path))
    return g_unixOpen(path, flags, mode);
  const int fd = g_unixOpen(path, flags | O_NOFOLLOW | O_NONBLOCK, mode);
  if (fd < 0)
    return fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  // Back to blocking, as SQLite opened it; a regular file reads the same either way.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The unix VFS resolves every link of a name into a path; a held folder's name must stay as it
// is, or the file would be reached by its path again. Any other name is not ours to open.
int keepHeldName(sqlite3_vfs*, const char* path, int size, char* out) {
  const std::size_t n = std::strlen(path);
  if (!belowHeldFolder(path) || n >= std::size_t(size))
    return SQLITE_CANTOPEN;
  std::memcpy(out, path, n + 1);
  return SQLITE_OK;
}

bool registerBeneathVfs() {
  static const bool registered = [] {
    sqlite3_vfs* base = sqlite3_vfs_find("unix");
    if (!base || base->iVersion < 3 || !base->xGetSystemCall || !base->xSetSystemCall)
      return false;
    static sqlite3_vfs beneath = *base;
    beneath.zName = kBeneathVfs;
    beneath.pNext = nullptr;
    beneath.xFullPathname = keepHeldName;
    g_unixOpen = reinterpret_cast<OpenCall>(base->xGetSystemCall(base, "open"));
    if (!g_unixOpen ||
        base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(openBeneathHeld)) != SQLITE_OK)
      return false;
    return sqlite3_vfs_register(&beneath, 0) == SQLITE_OK;
  }();
  return registered;
}

bool refuseOutside(const QString& hostPath) {
  MachineBounds::tellNotPicked(hostPath);
  return false;
}

} // namespace

MachineDatabase::~MachineDatabase() { close(); }

bool MachineDatabase::open(const QString& hostPath, bool writable, int busyTimeoutMs) {
  close();
  m_refusal = Refusal::Unreadable;
  if (hostPath.isEmpty())
    return false;
  const Machine* machine = Machine::current();
  const MF::Place place = machine ? MF::placeOfHost(machine->prefix(), hostPath) : MF::Place{};
  // Read and written (with its companions beside it) only where it really lies inside the
  // machine: SQLite gets the name below the folder held open here, so no folder on the way is
  // looked up again.
  QByteArray real;
  MF::Parent parent;
  if (!place.inPrefix() || !MF::realRelative(place.root, place.relative, &real) ||
      !MF::openParent(place.root, real, false, &parent)) {
    if (!place.inPrefix() || errno == EXDEV) {
      m_refusal = Refusal::Outside;
      return refuseOutside(hostPath);
    }
    return false;
  }
  struct stat st {};
  if (!MF::statEntry(parent.folder.get(), parent.name, &st) || !S_ISREG(st.st_mode) || !registerBeneathVfs())
    return false;
  m_folder = std::move(parent.folder);
  const QByteArray name = kHeldFolders + QByteArray::number(m_folder.get()) + '/' + parent.name;
  MF::atGap("browser-database");
  // No SQLITE_OPEN_CREATE: a file that vanished is never made anew.
  const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX |
                    SQLITE_OPEN_NOFOLLOW;
  if (sqlite3_open_v2(name.constData(), &m_db, flags, kBeneathVfs) != SQLITE_OK) {
    close();
    return false;
  }
  // The schema is the machine's: its triggers never run on our changes, its views and triggers
  // call no function with side effects. (A statement naming another file, ATTACH or VACUUM INTO,
  // finds no way there: the VFS takes held names only.)
  const bool hardened = sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) == SQLITE_OK &&
                        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) == SQLITE_OK &&
                        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) == SQLITE_OK;
  if (!hardened) {
    close();
    return false;
  }
  sqlite3_busy_timeout(m_db, busyTimeoutMs);
  // A foreign or corrupt file fails here rather than halfway through a walk.
  sqlite3_stmt* probe = nullptr;
  const bool ok = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr) == SQLITE_OK &&
                  sqlite3_step(probe) == SQLITE_ROW;
  sqlite3_finalize(probe);
  if (!ok) {
    close();
    return false;
  }
  m_refusal = Refusal::None;
  return true;
}

void MachineDatabase::close() {
  if (m_db) {
    sqlite3_close_v2(m_db);
    m_db = nullptr;
  }
  m_folder.reset();
}

} // namespace platform
