// The drive cleaner's floor: the system calls its removal keeps for each file, and nothing else.
// Each folder is listed (getdents, statx of every entry as the listing asks it: type, mode,
// owner, identity, size, time and the special flags), then each regular file listed is opened
// without following a link, checked by its handle's status to be the file listed, given a
// lease that says nobody else has it open (F_SETSIG, F_SETLEASE), unlinked by its folder's
// handle and closed; then the sub-folders the same way. Folders are kept.
//   bench_dc_floor_child <folder>...
// Prints the number of files removed; exit 0 when every listed file went.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

struct Listed {
  std::string name;
  unsigned long long device = 0, inode = 0;
};

long long g_removed = 0;
bool g_failed = false;

void clean(int folder) {
  DIR* dir = ::fdopendir(folder);
  if (!dir) {
    ::close(folder);
    g_failed = true;
    return;
  }
  std::vector<Listed> files;
  std::vector<std::string> folders;
  while (const struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
      continue;
    struct statx sx {};
    if (::statx(folder, e->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_MTIME, &sx) != 0)
      continue;
    if (S_ISDIR(sx.stx_mode))
      folders.emplace_back(e->d_name);
    else if (S_ISREG(sx.stx_mode))
      files.push_back({e->d_name, (unsigned long long)makedev(sx.stx_dev_major, sx.stx_dev_minor),
                       (unsigned long long)sx.stx_ino});
  }
  for (const Listed& f : files) {
    const int fd = ::openat(folder, f.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      g_failed = true;
      continue;
    }
    struct stat st {};
    const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (unsigned long long)st.st_dev == f.device &&
                      (unsigned long long)st.st_ino == f.inode;
    const bool unheld = same && ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (unheld && ::unlinkat(folder, f.name.c_str(), 0) == 0)
      ++g_removed;
    else
      g_failed = true;
    ::close(fd);
  }
  for (const std::string& name : folders) {
    const int sub = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0)
      clean(sub);
  }
  ::closedir(dir);
}

} // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "%s: %s\n", argv[i], std::strerror(errno));
      return 1;
    }
    clean(fd);
  }
  std::printf("%lld\n", g_removed);
  return g_failed ? 1 : 0;
}
