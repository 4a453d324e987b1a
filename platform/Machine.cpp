#include "platform/Machine.h"
#include "platform/UnixSocketAddress.h"

#include "platform/HiveReplacement.h"
#include "platform/HiveTempFiles.h"
#include "platform/HostFiles.h"
#include "platform/host/HardwareDescription.h"

#include "platform/MachineFiles.h"
#include "platform/MachineTemplate.h"
#include "platform/HostFonts.h"
#include "platform/PowrProf.h"
#include "platform/ProductRelease.h"
#include "platform/RegistryStore.h"
#include "platform/StateFolder.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <future>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include "trv_appdata_dir.h"

namespace platform {

namespace {

std::mutex g_currentMutex;
std::shared_ptr<Machine> g_current;
// The same machine for current(), read on every registry and file call without the lock.
std::atomic<Machine*> g_currentRaw{nullptr};
std::mutex g_serverRootMutex;
QString g_serverRoot = QStringLiteral("/tmp");

// A hive file the user cannot write makes its keys read-only: no write bit at all (which
// holds even for root), or no write access for this user. The save writes a new file beside
// the hive and renames it, so a folder the user cannot write counts the same; without that
// check a save would replace a file the user may not change. Asked of the hive as it is read:
// from its own folder, a link followed only while it stays there.
bool fileNotWritable(const QString& path) {
  const MachineFiles::Fd folder(HostFiles::open(HostFiles::folderOf(path), O_PATH | O_DIRECTORY));
  if (!folder.valid()) return true;
  const QByteArray name = QFile::encodeName(HostFiles::fileNameOf(path));
  struct stat st;
  if (MachineFiles::statEntry(folder.get(), name, &st, true)) {
    if ((st.st_mode & 0222) == 0 || !MachineFiles::accessEntry(folder.get(), name, W_OK)) return true;
  }
  return !MachineFiles::accessEntry(folder.get(), QByteArray(), W_OK | X_OK);
}

// The same for the prefix folder: no write bit at all is taken as the owner's wish even for
// root; a read-only file system answers the access check.
bool folderNotWritable(const QString& path) {
  const int root = MachineFiles::prefixRoot(path);
  struct stat st;
  if (root < 0) return true;
  if (MachineFiles::statEntry(root, QByteArray(), &st) && (st.st_mode & 0222) == 0) return true;
  return !MachineFiles::accessEntry(root, QByteArray(), W_OK | X_OK);
}

// "\\User\\S-1-5-21-…" (backslashes doubled or not, any case): read by hand, as a pattern it
// would be compiled on every start for one short line.
QString sidFromHeader(const QList<QByteArray>& header) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (const QByteArray& line : header) {
    const char* const end = line.constData() + line.size();
    for (const char* p = line.constData(); p < end; ++p) {
      if (*p != '\\' || (p > line.constData() && p[-1] == '\\')) continue;
      const char* q = p;
      while (q < end && *q == '\\') ++q;
      if (end - q < 4 || qstrnicmp(q, "user", 4) != 0) continue;
      q += 4;
      if (q == end || *q != '\\') continue;
      while (q < end && *q == '\\') ++q;
      // S-<digits> and then one or more -<digits>.
      const char* const sid = q;
      if (end - q < 3 || (*q != 'S' && *q != 's') || q[1] != '-' || !isDigit(q[2])) continue;
      q += 2;
      while (q < end && isDigit(*q)) ++q;
      int parts = 0;
      while (end - q >= 2 && *q == '-' && isDigit(q[1])) {
        ++q;
        while (q < end && isDigit(*q)) ++q;
        ++parts;
      }
      if (parts > 0) return QString::fromLatin1(sid, q - sid);
    }
  }
  return {};
}

// A user hive without its header line: the machine's one local user profile names the SID.
QString sidFromProfileList(const RegistryStore& store) {
  RegistryStore::KeyRef root, list;
  if (store.rootKey(win::HKEY_LOCAL_MACHINE, &root) != win::ERROR_SUCCESS ||
      store.openKey(root, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                    win::KEY_READ | win::KEY_WOW64_64KEY, &list) != win::ERROR_SUCCESS)
    return {};
  QString found;
  QString name;
  for (win::DWORD i = 0; store.enumKey(list, i, &name, nullptr) == win::ERROR_SUCCESS; ++i) {
    if (!name.startsWith(QStringLiteral("S-1-5-21-"))) continue;
    if (!found.isEmpty()) return {};  // more than one: no way to tell
    found = name;
  }
  return found;
}

// Copies the program's files below From (its own host folder) that are missing below To, a
// folder of the machine resolved from the prefix's folder Root: a folder on the way that is a
// link out of the machine is refused, and a name already taken (a link included) is left.
bool copyMissing(const QString& from, int root, const QByteArray& to, QString* error) {
  namespace MF = MachineFiles;
  // The program's own files below From, as paths relative to it: files (a link to one taken as
  // its file), and the folders below, not those a link names.
  QStringList files;
  QStringList folders{QString()};
  while (!folders.isEmpty()) {
    const QString folder = folders.takeFirst();
    for (const QString& name : HostFiles::list(from + u'/' + folder)) {
      const QString relative = folder.isEmpty() ? name : folder + u'/' + name;
      struct stat st;
      if (!HostFiles::status(from + u'/' + relative, &st, false)) continue;
      if (S_ISDIR(st.st_mode))
        folders << relative;
      else if (HostFiles::isFile(from + u'/' + relative))
        files << relative;
    }
  }
  bool ok = true;
  auto failed = [&](const QString& file, const QByteArray& dest) {
    const int err = errno;
    const QString where = QFile::decodeName(dest);
    if (err == EXDEV || err == ELOOP) qWarning().noquote() << "refused" << where + QStringLiteral(":") << MF::errorText(err);
    if (error) *error = QStringLiteral("cannot copy %1 to %2: %3").arg(file, where, MF::errorText(err));
    ok = false;
    errno = err;
  };
  for (const QString& relative : std::as_const(files)) {
    const QString file = from + u'/' + relative;
    const QByteArray dest = to + '/' + QFile::encodeName(relative);
    struct stat st;
    if (MF::statEntry(root, dest, &st)) continue;
    if (errno != ENOENT) {
      failed(file, dest);
      if (errno == EXDEV) break;  // the folder leads out: none of its files goes there
      continue;
    }
    const qsizetype cut = dest.lastIndexOf('/');
    QByteArray bytes;
    if (!MF::makeFolders(root, dest.left(cut))) {
      failed(file, dest);
      if (errno == EXDEV) break;
      continue;
    }
    MF::WriteOptions o;
    o.mode = 0644;
    o.durable = false;
    o.makeFolders = false;
    if (!HostFiles::read(file, MF::Cap::Cache, &bytes) || !MF::writeFile(root, dest, bytes, o)) failed(file, dest);
  }
  return ok;
}

// What tells a hive file changed between two looks: a save renames a new file over it.
struct HiveStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  bool operator==(const HiveStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// Hives are looked at as they are read: from their own folder, a link followed only while it
// stays there.
HiveStamp stampOf(const QString& path) {
  HiveStamp h;
  const MachineFiles::Fd fd(MachineFiles::openInOwnFolder(path, O_PATH));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return h;
  h.exists = true;
  h.dev = st.st_dev;
  h.ino = st.st_ino;
  h.size = st.st_size;
  h.mtime = st.st_mtim;
  h.ctime = st.st_ctim;
  return h;
}

// Something stands at a hive's name: its file, or a link that leads out of its folder (refused
// when read). A link to nothing inside counts as missing.
bool hiveThere(const QString& path) {
  const MachineFiles::Fd fd(MachineFiles::openInOwnFolder(path, O_PATH));
  return fd.valid() || errno == EXDEV || errno == ELOOP;
}

} // namespace

struct Machine::Impl {
  QString prefix;
  bool readOnly = false;
  QString readOnlyReason;
  ReadOnlyCause cause = ReadOnlyCause::None;
  bool win64 = false;
  bool wow64 = false;
  std::unique_ptr<RegistryStore> store = std::make_unique<RegistryStore>();
  int lockFd = -1;

  ~Impl() {
    store.reset();  // saves what changed while the lock is still held
    if (lockFd >= 0) ::close(lockFd);
  }
};

Machine::Machine() : d(std::make_unique<Impl>()) {}
Machine::~Machine() = default;

QString Machine::resolvePrefix(bool* isDefaultMachine) {
  if (isDefaultMachine) *isDefaultMachine = false;
  const QString env = qEnvironmentVariable("WINEPREFIX");
  if (!env.isEmpty()) return QDir::cleanPath(env);
  const QString home = HostFiles::userHome();
  const QString wine = home + QStringLiteral("/.wine");
  if (!home.isEmpty() && hiveThere(wine + QStringLiteral("/system.reg"))) return wine;
  const QString data = HostFiles::userDataFolder();
  if (data.isEmpty()) return {};
  if (isDefaultMachine) *isDefaultMachine = true;
  return QDir::cleanPath(data + QStringLiteral("/trevanto/machine"));
}

void Machine::setWineServerRoot(const QString& dir) {
  std::lock_guard<std::mutex> g(g_serverRootMutex);
  g_serverRoot = dir;
}

namespace {

// A server folder whose server is alive.
bool serverFolderLive(const QString& dir) {
  int fd = HostFiles::open(dir + QStringLiteral("/lock"), O_RDONLY);
  if (fd >= 0) {
    // Ask whether anyone holds a lock on it. An open-file-description query also sees a
    // classic lock held by this very process.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    bool held = false;
#ifdef F_OFD_GETLK
    if (::fcntl(fd, F_OFD_GETLK, &fl) == 0) held = fl.l_type != F_UNLCK;
#else
    if (::fcntl(fd, F_GETLK, &fl) == 0) held = fl.l_type != F_UNLCK;
#endif
    ::close(fd);
    return held;
  }
  struct stat st;
  if (!HostFiles::status(dir + QStringLiteral("/socket"), &st, false)) return false;
  if (!S_ISSOCK(st.st_mode)) return true;  // no way to ask: count it as running
  const UnixSocketAddress address(QFile::encodeName(dir + QStringLiteral("/socket")).toStdString());
  if (!address.valid()) return true;
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return true;
  const bool answered = ::connect(s, address.address(), address.size()) == 0;
  ::close(s);
  return answered;
}

// A wineserver process working in a folder named leaf (its server folder), wherever it is.
// Every start looks at all processes, so the working folder comes first: one look per
// process, the name is read only where the folder fits.
bool serverProcessIn(const QString& leaf) {
  const QString tail = u'/' + leaf;
  for (const QString& pid : HostFiles::list(QStringLiteral("/proc"))) {
    if (pid.isEmpty() || pid.at(0) < u'1' || pid.at(0) > u'9') continue;
    const QString process = QStringLiteral("/proc/") + pid;
    if (!HostFiles::linkTarget(process + QStringLiteral("/cwd")).endsWith(tail)) continue;
    if (HostFiles::readSmall(process + QStringLiteral("/comm"), 64).startsWith("wineserver")) return true;
  }
  return false;
}

// The server look on a thread kept for it: making a thread for each open costs the kernel
// about as much as the look itself.
std::future<bool> serverCheckAside(const QString& prefix) {
  static QThreadPool* const pool = [] {
    auto* p = new QThreadPool;  // never destroyed: a pool going away waits for its threads
    p->setMaxThreadCount(1);
    return p;
  }();
  auto task = std::make_shared<std::packaged_task<bool()>>([prefix] { return Machine::wineServerRunning(prefix); });
  std::future<bool> result = task->get_future();
  pool->start([task] { (*task)(); });
  return result;
}

} // namespace

bool Machine::wineServerRunning(const QString& prefix) {
  const int prefixFolder = MachineFiles::prefixRoot(prefix);
  struct stat st;
  if (prefixFolder < 0 || !MachineFiles::statEntry(prefixFolder, QByteArray(), &st)) return false;
  QString root;
  {
    std::lock_guard<std::mutex> g(g_serverRootMutex);
    root = g_serverRoot;
  }
  const QString leaf = QStringLiteral("server-%1-%2")
                           .arg(qulonglong(st.st_dev), 0, 16)
                           .arg(qulonglong(st.st_ino), 0, 16);
  QStringList folders{QStringLiteral("%1/.wine-%2/").arg(root).arg(uint(::getuid())) + leaf};
  // Debian's Wine: a folder of its own per prefix, named in the prefix.
  QByteArray named;
  if (MachineFiles::readFile(prefixFolder, "wineserver", 4096, &named)) {
    const QString name = QFile::decodeName(named.left(256)).trimmed();
    if (!name.isEmpty() && !name.contains(u'/') && name != QStringLiteral("..") && name != QStringLiteral(".")) {
      QStringList bases{root, qEnvironmentVariable("TMPDIR"), QStringLiteral("/tmp")};
      bases.removeAll(QString());
      bases.removeDuplicates();
      for (const QString& base : bases) folders << base + u'/' + name + u'/' + leaf;
    }
  }
  for (const QString& f : folders)
    if (serverFolderLive(f)) return true;
  return serverProcessIn(leaf);
}

bool Machine::createFromTemplate(const QString& prefix, QString* error) {
  const int root = MachineFiles::prefixRoot(prefix);
  QList<MachineFiles::Entry> entries;
  if (root >= 0 && MachineFiles::listFolder(root, QByteArray(), &entries) && !entries.isEmpty()) {
    if (error) *error = QStringLiteral("%1: the folder is not empty; no machine was created there").arg(prefix);
    return false;
  }
  MachineTemplate::Params p;
  p.userName = MachineTemplate::hostUserName();
  p.userSid = MachineTemplate::defaultSid();
  p.extraSystem = PowrProf::shippedStoreHiveText();  // the power plans Windows' setup writes
  for (const HostFonts::RegisteredFont& f : HostFonts::registeredFonts(HostFonts::hostFontFiles()))
    p.fonts.append({f.valueName, f.path});
  return MachineTemplate::writePrefix(prefix, p, error);
}

QString Machine::absolutePrefix(const QString& prefix) { return HostFiles::absolute(prefix); }

QString Machine::hostUserText(uint uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  QByteArray buffer(16384, '\0');
  if (::getpwuid_r(uid_t(uid), &entry, buffer.data(), std::size_t(buffer.size()), &found) == 0 && found &&
      found->pw_name && *found->pw_name)
    return QStringLiteral("%1 (uid %2)").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
  return QStringLiteral("uid %1").arg(uid);
}

namespace {
QString refusalOf(const QString& prefix, const MachineFiles::Road& road) {
  const MachineFiles::Road::Link* link = road.strangersLink();
  if (!link) return {};
  const uid_t owner = road.found ? road.realOwner : ::geteuid();
  const QString folder = road.found ? road.real : prefix;
  return QStringLiteral(
             "The machine %1 is reached through the link %2, which belongs to %3: neither to you (%4) nor to "
             "the owner of the machine's real folder %5, %6. The link's owner chooses which machine a run "
             "changes, so nothing was done. Name the machine by its real folder in WINEPREFIX, or remove the link.")
      .arg(prefix, link->path, Machine::hostUserText(link->owner), Machine::hostUserText(::geteuid()), folder,
           Machine::hostUserText(owner));
}
} // namespace

QString Machine::linkRefusalText(const QString& prefixIn) {
  const QString prefix = absolutePrefix(prefixIn);
  if (prefix.isEmpty())
    return {};
  // Checked by opening the machine's folder: the walk that checks the road is the one that opens
  // it, and every later use of the machine works on that very folder.
  MachineFiles::Road road;
  if (MachineFiles::prefixRoot(prefix, &road) >= 0)
    return {};
  // Nothing there yet: the road to where it will be made is checked.
  if (!road.found && errno != EPERM) road = MachineFiles::roadTo(prefix);
  return refusalOf(prefix, road);
}

uint Machine::ownerUid() const {
  struct stat st {};
  const int root = MachineFiles::prefixRoot(d->prefix);
  return root >= 0 && ::fstat(root, &st) == 0 ? uint(st.st_uid) : uint(-1);
}

bool Machine::isOwnMachine() const { return ownerUid() == uint(::geteuid()); }

QStringList Machine::hiveFilesOf(const QString& prefixIn) {
  const QString prefix = absolutePrefix(prefixIn);
  QStringList files;
  for (int id = 0; id < RegistryStore::HiveCount; ++id) files << prefix + u'/' + QLatin1String(hiveFileName(id));
  return files;
}

namespace {
// "#arch=win64" among the comments before the first key.
bool systemHiveIsWin64(const QString& prefix) {
  MachineFiles::Fd fd(MachineFiles::openBeneath(MachineFiles::prefixRoot(prefix), "system.reg",
                                                O_RDONLY | O_NONBLOCK | O_NOCTTY));
  char head[4096];
  const ssize_t n = fd.valid() ? ::read(fd.get(), head, sizeof head) : -1;
  if (n <= 0) return false;
  for (const QByteArray& line : QByteArray(head, n).split('\n')) {
    const QByteArray l = line.trimmed();
    if (l.startsWith('[')) break;
    if (l.startsWith("#arch=")) return l.mid(6) == "win64";
  }
  return false;
}
} // namespace

std::shared_ptr<Machine> Machine::open(const QString& prefixIn, const MachineOpenOptions& options, QString* error) {
  const QString prefix = absolutePrefix(prefixIn);
  if (const QString refusal = linkRefusalText(prefix); !refusal.isEmpty()) {
    if (error) *error = refusal;
    return nullptr;
  }
  const QString systemReg = prefix + QStringLiteral("/system.reg");
  if (!hiveThere(systemReg)) {
    if (!options.createFromTemplate) {
      if (error) *error = QStringLiteral("%1: no Windows machine here (system.reg is missing)").arg(prefix);
      return nullptr;
    }
    if (!createFromTemplate(prefix, error)) return nullptr;
  }

  std::shared_ptr<Machine> m(new Machine());
  Impl& d = *m->d;
  d.prefix = prefix;
  if (options.filesOnly) {
    // The paths' mapping needs only the architecture, named in the system hive's header.
    d.win64 = systemHiveIsWin64(prefix);
    d.wow64 = d.win64 && WinPath::hasWow64System(prefix);
    d.readOnly = true;
    d.cause = ReadOnlyCause::Requested;
    d.readOnlyReason = QStringLiteral("The machine was opened read-only.");
    d.store->setReadOnly(true);
    return m;
  }

  auto readOnly = [&](ReadOnlyCause cause, const QString& reason) {
    d.readOnly = true;
    d.cause = cause;
    d.readOnlyReason = reason;
  };
  const struct { RegistryStore::HiveId id; const char* file; } hives[] = {
      {RegistryStore::SystemHive, hiveFileName(RegistryStore::SystemHive)},
      {RegistryStore::UserHive, hiveFileName(RegistryStore::UserHive)},
      {RegistryStore::DefaultUserHive, hiveFileName(RegistryStore::DefaultUserHive)}};
  const auto stamps = [&] {
    std::array<HiveStamp, std::size(hives)> out;
    for (std::size_t i = 0; i < std::size(hives); ++i) out[i] = stampOf(prefix + u'/' + QLatin1String(hives[i].file));
    return out;
  };
  // The architecture decides the header of hives created later.
  const auto loadHives = [&](QString* loadError, bool again) {
    if (again) d.store = std::make_unique<RegistryStore>();
    RegistryStore& store = *d.store;
    for (const auto& h : hives) {
      const QString path = prefix + u'/' + QLatin1String(h.file);
      if (!store.loadHive(h.id, path, fileNotWritable(path), loadError)) return false;
      if (h.id == RegistryStore::SystemHive) {
        d.win64 = store.hiveArch(RegistryStore::SystemHive) == "win64";
        store.setWin64(d.win64);
        d.wow64 = d.win64 && WinPath::hasWow64System(prefix);
      }
      if (h.id == RegistryStore::UserHive) {
        // A user.reg made empty here carries the built-in SID in its header: ask the profiles.
        QString sid = hiveThere(path) ? sidFromHeader(store.hiveHeader(RegistryStore::UserHive)) : QString();
        if (sid.isEmpty()) sid = sidFromProfileList(store);
        if (!sid.isEmpty()) store.setUserSid(sid);
      }
    }
    return true;
  };

  // The look for a running server walks every process of the host; the hives load meanwhile.
  // Loaded before the lock and the work left for the next start, they are loaded again when
  // either changed a hive file (or the first load failed on a hive that work replaced).
  std::future<bool> serverCheck;
  if (!options.readOnly && !options.wineServerRunning) serverCheck = serverCheckAside(prefix);
  const auto before = stamps();
  QString firstError;
  const bool loaded = loadHives(&firstError, false);

  if (options.readOnly) {
    readOnly(ReadOnlyCause::Requested, QStringLiteral("The machine was opened read-only."));
  } else if (options.wineServerRunning ? *options.wineServerRunning : serverCheck.get()) {
    readOnly(ReadOnlyCause::WineRunning, wineRunningText(prefix));
  } else if (folderNotWritable(prefix)) {
    // Nothing is created in a folder the user may not change (or on a read-only file system).
    readOnly(ReadOnlyCause::FolderReadOnly, folderReadOnlyText(prefix));
  } else {
    // A linked layer folder is not used; a lock file in it that is a link or another name of
    // some file is made anew, so nothing outside the prefix is opened for writing.
    const int stateFolder = StateFolder::openFolder(prefix, QString(), true);
    if (stateFolder >= 0) {
      ::close(stateFolder);
      d.lockFd = StateFolder::openFile(prefix, QStringLiteral("machine.lock"), O_RDWR | O_CREAT);
    }
    const int lockError = errno;
    if (stateFolder < 0 && lockError != EACCES && lockError != EROFS) {
      readOnly(ReadOnlyCause::FolderReadOnly, stateFolderRefusedText(prefix));
    } else if (d.lockFd < 0 && lockError == EPERM) {
      // The lock file was refused (a link, no regular file, another name of some file) and could
      // not be made anew: the message names it, not the folder's rights.
      readOnly(ReadOnlyCause::FolderReadOnly, lockFileRefusedText(prefix));
    } else if (d.lockFd < 0) {
      readOnly(ReadOnlyCause::FolderReadOnly, folderReadOnlyText(prefix));
    } else if (::flock(d.lockFd, LOCK_EX | LOCK_NB) != 0) {
      ::close(d.lockFd);
      d.lockFd = -1;
      readOnly(ReadOnlyCause::OtherInstance, otherInstanceText(prefix));
    } else {
      // Written over the old number, and cut only where that was longer: emptying a file
      // that has data first is a journal step of its own on a busy disk.
      const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
      struct stat lockStat;
      const bool longer = ::fstat(d.lockFd, &lockStat) != 0 || lockStat.st_size > pid.size();
      if (::pwrite(d.lockFd, pid.constData(), std::size_t(pid.size()), 0) == ssize_t(pid.size()) && longer) {
        int ignored = ::ftruncate(d.lockFd, pid.size());
        Q_UNUSED(ignored);
      }
      // What was left for "the next start" happens now; hives it replaced are read again below.
      HiveReplacement::applyAtOpen(prefix);
      HiveTempFiles::removeAbandoned(prefix);
    }
  }

  if (!loaded || stamps() != before) {
    if (!loadHives(error, true)) return nullptr;
  }
  RegistryStore& store = *d.store;
  // Windows builds HKLM\\HARDWARE at boot from the hardware; so does the machine when it opens.
  HardwareDescription::build(store);
  store.setReadOnly(d.readOnly);
  if (!d.readOnly) {
    // Wine starting after the open only holds the saves back.
    store.setSaveGate([prefix]() -> QString { return wineServerRunning(prefix) ? wineRunningText(prefix) : QString(); });
    store.startAutoSave();
  }
  return m;
}

Machine* Machine::current() {
  return g_currentRaw.load(std::memory_order_acquire);
}

std::shared_ptr<Machine> Machine::currentShared() {
  std::lock_guard<std::mutex> g(g_currentMutex);
  return g_current;
}

void Machine::setCurrent(std::shared_ptr<Machine> machine) {
  std::shared_ptr<Machine> old;
  {
    std::lock_guard<std::mutex> g(g_currentMutex);
    old = std::move(g_current);
    g_current = std::move(machine);
    g_currentRaw.store(g_current.get(), std::memory_order_release);
  }
  // The old machine (if no one else holds it) saves and unlocks outside the lock.
}

QString Machine::prefix() const { return d->prefix; }
QString Machine::runFolder() const { return runFolderOf(d->prefix); }
QString Machine::runFolderOf(const QString& prefix) { return prefix + QStringLiteral("/.trevanto"); }

const char* Machine::hiveFileName(int hiveId) {
  static const char* const names[] = {"system.reg", "user.reg", "userdef.reg"};
  return hiveId >= 0 && hiveId < RegistryStore::HiveCount ? names[hiveId] : nullptr;
}
bool Machine::isReadOnly() const { return d->readOnly; }
Machine::ReadOnlyCause Machine::readOnlyCause() const { return d->cause; }
bool Machine::folderWritable(const QString& prefix) { return !folderNotWritable(prefix); }

QString Machine::wineRunningText(const QString& prefix) {
  return QStringLiteral(
             "Wine is running on the machine %1 and holds its registry; changes cannot be saved while it "
             "runs. Close its programs or run \"wineserver -k\", then try again.")
      .arg(prefix);
}

QString Machine::folderReadOnlyText(const QString& prefix) {
  return QStringLiteral(
             "The machine folder %1 is read-only (or on a read-only file system); changes cannot be saved "
             "there. Give your user write rights to it, or choose a machine you may change with WINEPREFIX.")
      .arg(prefix);
}

QString Machine::stateFolderRefusedText(const QString& prefix) {
  return QStringLiteral(
             "The machine folder %1 holds a program folder %2 that is a link, not a folder, or another user's; "
             "it is not used and changes cannot be saved. Remove it, then try again.")
      .arg(prefix, HostFiles::fileNameOf(runFolderOf(prefix)));
}

QString Machine::lockFileRefusedText(const QString& prefix) {
  return QStringLiteral(
             "The machine's lock file %1 is a link, not a regular file, another name of some file or another user's; it is "
             "not used and changes cannot be saved. Remove it, then try again.")
      .arg(runFolderOf(prefix) + QStringLiteral("/machine.lock"));
}

QString Machine::otherInstanceText(const QString& prefix) {
  return QStringLiteral("Another copy of the program is working on the machine %1. Close it first, then try again.")
      .arg(prefix);
}
QString Machine::readOnlyReason() const { return d->readOnlyReason; }
bool Machine::isWin64() const { return d->win64; }
bool Machine::hasWow64() const { return d->wow64; }
QString Machine::userSid() const { return d->store->userSid(); }
RegistryStore& Machine::registry() { return *d->store; }

QString Machine::appFolderWindowsPath() {
  return QStringLiteral("C:\\Program Files\\Vantrelle\\") + ProductFolderName();
}

bool Machine::installShippedFiles(QString* error) {
  QString source = QCoreApplication::instance()
                       ? QCoreApplication::applicationDirPath() + QStringLiteral("/appdata")
                       : QString();
  if (source.isEmpty() || !HostFiles::isFolder(source)) source = QStringLiteral(TRV_APPDATA_DIR);
  // Where the machine itself finds its program folder, through its drive C:, and only below the
  // prefix's folder: a drive leading out of the machine gets nothing (no folder is made there);
  // a program folder (or one of its folders) linked out gets nothing, the others still get theirs.
  const int root = MachineFiles::prefixRoot(d->prefix);
  const QString host = WinPath::toHost(d->prefix, appFolderWindowsPath());
  const MachineFiles::Place place = MachineFiles::placeOfHost(d->prefix, host);
  const QByteArray target = place.relative;
  bool ok = root >= 0;
  if (!ok && error) *error = QStringLiteral("cannot open %1").arg(d->prefix);
  if (ok && !place.inPrefix()) {
    const QString where = host.isEmpty() ? appFolderWindowsPath() : host;
    qWarning().noquote() << "refused" << where + QStringLiteral(":") << MachineFiles::errorText(EXDEV);
    if (error) *error = QStringLiteral("cannot install into %1: %2").arg(where, MachineFiles::errorText(EXDEV));
    return false;
  }
  for (const char* sub : {"data", "translation", "skins", "Flags"}) {
    const QString from = source + u'/' + QLatin1String(sub);
    if (!ok && root < 0) break;
    if (!HostFiles::isFolder(from)) continue;
    const QByteArray to = target + '/' + sub;
    if (!MachineFiles::makeFolders(root, to)) {
      const int err = errno;
      if (err == EXDEV || err == ELOOP)
        qWarning().noquote() << "refused" << d->prefix + u'/' + QFile::decodeName(to) + QStringLiteral(":")
                             << MachineFiles::errorText(err);
      if (error) *error = QStringLiteral("cannot create %1/%2").arg(d->prefix, QFile::decodeName(to));
      ok = false;
      continue;
    }
    if (!copyMissing(from, root, to, error)) ok = false;
  }
  return ok;
}

bool Machine::flush(QString* error) { return d->store->flush(error); }

} // namespace platform
