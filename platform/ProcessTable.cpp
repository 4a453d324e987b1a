#include "platform/ProcessTable.h"

#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/MachineProcesses.h"
#include "platform/OsInfo.h"
#include "platform/ProcessEnder.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::ProcessTable {

namespace {

constexpr unsigned long long kPfKthread = 0x00200000;

// Reads a small /proc file in one go (no Qt file object: the list reads one per process).
QByteArray slurp(const char* path, int limit = 4096) {
  const int fd = HostFiles::open(QString::fromLatin1(path), O_RDONLY);
  if (fd < 0)
    return {};
  QByteArray out;
  char buf[4096];
  while (out.size() < limit) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0)
      break;
    out.append(buf, int(n));
  }
  ::close(fd);
  return out;
}

QByteArray procFile(win::DWORD pid, const char* what) {
  const QByteArray path = "/proc/" + QByteArray::number(pid) + '/' + what;
  return path;
}

QString readLink(const QByteArray& path, int* error = nullptr) {
  errno = 0;
  const QString target = HostFiles::linkTarget(QFile::decodeName(path));
  if (target.isEmpty() && error)
    *error = errno ? errno : ENOENT;
  return target;
}

qint64 ticksPerSecond() {
  static const qint64 hz = [] {
    const long v = ::sysconf(_SC_CLK_TCK);
    return v > 0 ? qint64(v) : qint64(100);
  }();
  return hz;
}

qint64 pageSize() {
  static const qint64 size = [] {
    const long v = ::sysconf(_SC_PAGESIZE);
    return v > 0 ? qint64(v) : qint64(4096);
  }();
  return size;
}

win::QWORD ticksTo100ns(unsigned long long ticks) { return win::QWORD(ticks) * (10000000ull / win::QWORD(ticksPerSecond())); }

QString baseName(const QString& path) {
  const int cut = int(qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')));
  return path.mid(cut + 1);
}

QString stripDeleted(QString path) {
  if (path.endsWith(QLatin1String(" (deleted)")))
    path.chop(10);
  return path;
}

QByteArray firstArg(win::DWORD pid) {
  const QByteArray all = slurp(procFile(pid, "cmdline").constData(), 8192);
  return all.left(all.indexOf('\0'));
}

QString envValue(const QByteArray& environ, const QByteArray& name) {
  for (const QByteArray& kv : environ.split('\0'))
    if (kv.startsWith(QByteArray(name + '=')))
      return QFile::decodeName(kv.mid(name.size() + 1));
  return {};
}

bool isWineLoader(const QString& exe) {
  const QString name = baseName(exe);
  return name.startsWith(QLatin1String("wine")) && !name.startsWith(QLatin1String("wineserver"));
}

bool looksWindows(const QString& arg) {
  return arg.size() >= 3 && arg.at(1) == u':' && (arg.at(2) == u'\\' || arg.at(2) == u'/');
}

QString currentPrefix() {
  const Machine* m = Machine::current();
  return m ? HostFiles::realPath(m->prefix()) : QString();
}

// The Windows path Wine put into argv[0]: a bare name lives in the system folder; a path of
// another prefix is mapped through that prefix's drives to the host and back.
QString wineImage(win::DWORD pid, const QString& arg0) {
  if (arg0.isEmpty())
    return {};
  if (!arg0.contains(u'\\') && !arg0.contains(u'/')) {
    const QString sys = OsInfo::systemFolder();
    return (sys.isEmpty() ? QStringLiteral("C:\\windows\\system32") : sys) + u'\\' + arg0;
  }
  if (!looksWindows(arg0))
    return WinPath::toWindows(arg0);
  const QString windowsPath = WinPath::normalize(arg0);
  const QByteArray env = slurp(procFile(pid, "environ").constData(), 1 << 20);
  QString prefix = envValue(env, "WINEPREFIX");
  if (prefix.isEmpty() && !envValue(env, "HOME").isEmpty())
    prefix = envValue(env, "HOME") + QStringLiteral("/.wine");
  const QString canonicalPrefix = HostFiles::realPath(prefix);
  if (canonicalPrefix.isEmpty() || canonicalPrefix == currentPrefix())
    return windowsPath;
  const QString host = WinPath::toHost(canonicalPrefix, windowsPath);
  return host.isEmpty() ? QString() : WinPath::toWindows(host);
}

// A bare program name found on the usual host folders.
QString hostProgram(const QString& name) {
  if (name.isEmpty())
    return {};
  if (name.startsWith(u'/'))
    return name;
  for (const char* dir : {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const QString candidate = QLatin1String(dir) + u'/' + name;
    if (HostFiles::isFile(candidate))
      return candidate;
  }
  return QStringLiteral("/") + name;
}

int driveNumber(QChar letter) { return letter.toUpper().unicode() - u'A' + 1; }

} // namespace

namespace {

// The fields of a stat text in place: the command name's bytes and the numbers after its last
// ")". Fields are split at single blanks, as the kernel writes them.
bool parseStatInPlace(const char* text, qsizetype size, StatFields* out, QByteArrayView* comm) {
  const char* end = text + size;
  const char* open = static_cast<const char*>(std::memchr(text, '(', size_t(size)));
  const char* close = nullptr;
  for (const char* p = end; p > text;)
    if (*--p == ')') {
      close = p;
      break;
    }
  if (!open || !close || close < open)
    return false;
  *comm = QByteArrayView(open + 1, close - open - 1);
  // f[0] is field 3 (state); fields 3..41 are needed.
  constexpr int kNeeded = 39;
  const char* fieldStart[kNeeded];
  const char* fieldEnd[kNeeded];
  int count = 0;
  const char* p = close + 2;
  if (p > end)
    return false;
  while (count < kNeeded) {
    const char* q = p;
    while (q < end && *q != ' ')
      ++q;
    fieldStart[count] = p;
    fieldEnd[count] = q;
    ++count;
    if (q >= end)
      break;
    p = q + 1;
  }
  if (count < kNeeded || fieldStart[0] == fieldEnd[0])
    return false;
  // A field with anything but digits reads as 0, as QByteArray::toULongLong gives it.
  auto u = [&](int field) -> unsigned long long {
    const char* a = fieldStart[field - 3];
    const char* b = fieldEnd[field - 3];
    while (b > a && (b[-1] == '\n' || b[-1] == '\r' || b[-1] == '\t' || b[-1] == '\v' || b[-1] == '\f'))
      --b;
    if (a == b)
      return 0;
    if (*a == '+')
      ++a;
    unsigned long long v = 0;
    for (; a < b; ++a) {
      if (*a < '0' || *a > '9')
        return 0;
      const unsigned long long d = unsigned(*a - '0');
      if (v > (~0ull - d) / 10)
        return 0;
      v = v * 10 + d;
    }
    return v;
  };
  auto s = [&](int field) -> int {
    const char* a = fieldStart[field - 3];
    const char* b = fieldEnd[field - 3];
    const bool negative = a < b && *a == '-';
    if (a < b && (*a == '-' || *a == '+'))
      ++a;
    if (a == b)
      return 0;
    long long v = 0;
    for (; a < b; ++a) {
      if (*a < '0' || *a > '9' || v > INT_MAX)
        return 0;
      v = v * 10 + (*a - '0');
    }
    v = negative ? -v : v;
    return v < INT_MIN || v > INT_MAX ? 0 : int(v);
  };
  out->state = fieldStart[0][0];
  out->ppid = win::DWORD(u(4));
  out->flags = u(9);
  out->utime = u(14);
  out->stime = u(15);
  out->nice = s(19);
  out->threads = int(u(20));
  out->startTime = u(22);
  out->rssPages = u(24);
  out->policy = int(u(41));
  return true;
}

} // namespace

bool parseStat(const QByteArray& text, StatFields* out) {
  // The command name may hold blanks, parentheses and newlines: fields count after its last ")".
  QByteArrayView comm;
  if (!parseStatInPlace(text.constData(), text.size(), out, &comm))
    return false;
  out->comm = QString::fromUtf8(comm);
  return true;
}

namespace {

// What one update keeps of each process for the next: its stat file held open (a read at
// offset 0 gives the numbers of now without looking the path up again), its name, and its
// processor time for the System figure. A held file of a process that ended reads nothing,
// so an id taken over by a new process is opened afresh by its path.
//
// Processes that ended took their processor time out of the list, while the machine's busy
// time keeps it: System is the busy time the listed processes do not account for, so that the
// shares of one snapshot to the next still add up to the whole machine.
struct Known {
  int fd = -1;
  quint64 startTime = 0;
  quint64 ticks = 0;
  bool listed = false;  // in the last snapshot's list
  bool kernelThread = false;
  unsigned pass = 0;
  QByteArray comm;
  QString name;
};

struct Reader {
  QMutex lock;
  QHash<ulong, Known> known;
  int heldFiles = 0;
  int fileBudget = -1;
  unsigned pass = 0;
  // The machine's count of created tasks at the last read: while it stays, no process can
  // have appeared, and the known ones are all there is to read (no walk of /proc).
  quint64 forks = 0;
  quint64 endedTicks = 0;
  quint64 lastSystemTicks = 0;

  // Held files stay well inside the descriptor limit; beyond it files are opened per read.
  int budget() {
    if (fileBudget < 0) {
      rlimit rl{};
      const rlim_t soft = ::getrlimit(RLIMIT_NOFILE, &rl) == 0 ? rl.rlim_cur : 1024;
      fileBudget = int(qBound<rlim_t>(0, soft == RLIM_INFINITY ? 8192 : soft / 4, 8192));
    }
    return fileBudget;
  }
  void release(Known& k) {
    if (k.fd >= 0) {
      ::close(k.fd);
      --heldFiles;
      k.fd = -1;
    }
  }
};

Reader& reader() {
  static Reader* r = new Reader;  // held files live as long as the program
  return *r;
}

// Reads the stat text of pid into buf through its held file or its path; the length read.
qsizetype readStat(Reader& r, Known& k, unsigned long pid, char* buf, size_t size) {
  if (k.fd >= 0) {
    const ssize_t n = ::pread(k.fd, buf, size, 0);
    if (n > 0)
      return n;
    r.release(k);  // ended: the id may name another process now
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%lu/stat", pid);
  const int fd = HostFiles::open(QString::fromLatin1(path), O_RDONLY);
  if (fd < 0)
    return -1;
  ssize_t n = ::read(fd, buf, size);
  if (n > 0 && r.heldFiles < r.budget()) {
    k.fd = fd;
    ++r.heldFiles;
  } else {
    ::close(fd);
  }
  return n > 0 ? n : -1;
}

} // namespace

bool read(QList<Instance>* instances) {
  instances->clear();
  Reader& r = reader();
  const QMutexLocker lock(&r.lock);
  const unsigned pass = ++r.pass;
  Instance idle;
  idle.name = QStringLiteral("Idle");
  Instance system;
  system.name = QStringLiteral("System");
  system.pid = 4;
  // The whole text: "processes" comes after the long interrupt line.
  const QByteArray cpu = slurp("/proc/stat", 1 << 18);
  quint64 forks = 0;
  if (const qsizetype at = cpu.indexOf("\nprocesses "); at >= 0) {
    const qsizetype begin = at + 11;
    const qsizetype end = cpu.indexOf('\n', begin);
    forks = cpu.mid(begin, end < 0 ? -1 : end - begin).trimmed().toULongLong();
  }
  const bool noNewTasks = forks != 0 && forks == r.forks && !r.known.isEmpty();
  r.forks = forks;
  quint64 busyTicks = 0;
  {
    const QList<QByteArray> f = cpu.left(cpu.indexOf('\n')).simplified().split(' ');
    auto at = [&](int i) { return i < f.size() ? f.at(i).toULongLong() : 0ull; };
    // cpu user nice system idle iowait irq softirq steal
    idle.processorTime = ticksTo100ns(at(4) + at(5));
    busyTicks = at(1) + at(2) + at(3) + at(6) + at(7) + at(8);
  }
  instances->reserve(qMax<qsizetype>(512, r.known.size() + 64));
  instances->append(idle);
  instances->append(system);
  quint64 listedTicks = 0;
  const qint64 page = pageSize();
  char buf[1024];
  std::vector<unsigned long> pids;
  if (noNewTasks) {
    pids.reserve(size_t(r.known.size()));
    for (auto it = r.known.cbegin(); it != r.known.cend(); ++it)
      pids.push_back(it.key());
    std::sort(pids.begin(), pids.end());  // in the folder's order, as a walk gives them
  } else {
    // The host's own process folder: never empty while it is there (this process is in it).
    const QStringList names = HostFiles::list(QStringLiteral("/proc"));
    if (names.isEmpty()) {
      instances->clear();
      return false;
    }
    for (const QString& name : names) {
      if (name.isEmpty() || name.at(0) < u'1' || name.at(0) > u'9')
        continue;
      bool numeric = false;
      const unsigned long pid = name.toULong(&numeric);
      if (numeric)
        pids.push_back(pid);
    }
  }
  for (const unsigned long pid : pids) {
    Known& k = r.known[pid];
    // Without a new task no id was taken over: a kernel thread seen before is still one, or
    // gone, and never listed either way.
    if (noNewTasks && k.kernelThread) {
      k.pass = pass;
      continue;
    }
    StatFields f;
    QByteArrayView comm;
    // A process that vanished since the folder was listed is skipped.
    const qsizetype n = readStat(r, k, pid, buf, sizeof buf);
    // A known process that ended is forgotten below, as one the walk no longer finds.
    if (!noNewTasks || n > 0)
      k.pass = pass;
    const bool parsed = n > 0 && parseStatInPlace(buf, n, &f, &comm);
    // Kernel threads are threads of System, as on Windows; an id that is System's too. A
    // process that has ended but is not yet reaped is gone for Windows' lists.
    k.kernelThread = parsed && (f.flags & kPfKthread);
    const bool listed =
        parsed && !((f.flags & kPfKthread) || pid == 4 || f.state == 'Z' || f.state == 'X');
    if (k.listed && (!listed || quint64(f.startTime) != k.startTime))
      r.endedTicks += k.ticks;  // the process listed last time is gone
    k.listed = listed;
    if (!listed)
      continue;
    k.startTime = quint64(f.startTime);
    k.ticks = quint64(f.utime + f.stime);
    if (k.name.isNull() || k.comm.size() != comm.size() || std::memcmp(k.comm.constData(), comm.data(), size_t(comm.size())) != 0) {
      k.comm = comm.toByteArray();
      k.name = QString::fromUtf8(comm);
    }
    listedTicks += quint64(f.utime + f.stime);
    Instance i;
    i.name = k.name;
    i.pid = win::DWORD(pid);
    i.parentPid = f.ppid;
    i.processorTime = ticksTo100ns(f.utime + f.stime);
    i.workingSet = win::QWORD(f.rssPages) * win::QWORD(page);
    i.startTime = f.startTime;
    i.priorityClass = priorityClassOfNice(f.nice, f.policy == SCHED_FIFO || f.policy == SCHED_RR);
    instances->append(std::move(i));
  }
  for (auto it = r.known.begin(); it != r.known.end();) {
    if (it->pass == pass) {
      ++it;
      continue;
    }
    if (it->listed)
      r.endedTicks += it->ticks;
    r.release(*it);
    it = r.known.erase(it);
  }
  const quint64 accounted = listedTicks + r.endedTicks;
  const quint64 systemTicks = busyTicks > accounted ? busyTicks - accounted : 0;
  // Never backwards: the counters are read at slightly different instants.
  r.lastSystemTicks = qMax(r.lastSystemTicks, systemTicks);
  (*instances)[1].processorTime = ticksTo100ns(r.lastSystemTicks);
  return true;
}

win::DWORD openAccess(win::DWORD pid) {
  if (pid == 0)
    return 0;
  int error = 0;
  if (!readLink(procFile(pid, "exe"), &error).isEmpty())
    return PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION;
  // Kernel threads and zombies have no executable but may still be queried for their status.
  if (error != ENOENT && MachineFiles::Fd(HostFiles::open(QFile::decodeName(procFile(pid, "stat")), O_RDONLY)).valid())
    return error == EACCES || error == EPERM ? PROCESS_QUERY_LIMITED_INFORMATION
                                             : PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION;
  return 0;
}

QString imagePath(win::DWORD pid, bool limited) {
  StatFields f;
  if (!parseStat(slurp(procFile(pid, "stat").constData()), &f) || f.state == 'Z' || f.state == 'X')
    return {};
  const QString arg0 = QFile::decodeName(firstArg(pid));
  if (!limited) {
    const QString exe = stripDeleted(readLink(procFile(pid, "exe")));
    if (exe.isEmpty())
      return {};
    if (isWineLoader(exe) && !arg0.isEmpty() && baseName(arg0) != baseName(exe))
      return wineImage(pid, arg0);
    return WinPath::toWindows(exe);
  }
  if (looksWindows(arg0) || (arg0.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) && !arg0.startsWith(u'/')))
    return wineImage(pid, arg0);
  const QString name = arg0.isEmpty() ? f.comm : arg0;
  return WinPath::toWindows(hostProgram(name.startsWith(u'-') ? name.mid(1) : name));
}

QString imageFileName(win::DWORD pid, bool limited) {
  const QString path = imagePath(pid, limited);
  if (path.size() < 3 || path.at(1) != u':')
    return {};
  return QStringLiteral("\\Device\\HarddiskVolume") + QString::number(driveNumber(path.at(0))) + path.mid(2);
}

QString queryDosDevice(const QString& drive) {
  if (drive.size() != 2 || drive.at(1) != u':' || !drive.at(0).isLetter() || drive.at(0).unicode() > 127)
    return {};
  const QChar letter = drive.at(0).toUpper();
  bool known = letter == u'Z';
  if (!known) {
    if (const Machine* m = Machine::current()) {
      // The machine's own entries, looked at from its folder.
      const int root = MachineFiles::prefixRoot(m->prefix());
      struct stat st;
      known = (MachineFiles::statEntry(root, "dosdevices/" + QByteArray(1, char(letter.toLower().unicode())) + ':', &st) &&
               (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode))) ||
              (letter == u'C' && MachineFiles::statEntry(root, "drive_c", &st, true) && S_ISDIR(st.st_mode));
    }
  }
  return known ? QStringLiteral("\\Device\\HarddiskVolume") + QString::number(driveNumber(letter)) : QString();
}

win::DWORD priorityClassOfNice(int nice, bool realtime) {
  if (realtime)
    return REALTIME_PRIORITY_CLASS;
  if (nice >= 15)
    return IDLE_PRIORITY_CLASS;
  if (nice >= 5)
    return BELOW_NORMAL_PRIORITY_CLASS;
  if (nice >= -4)
    return NORMAL_PRIORITY_CLASS;
  if (nice >= -9)
    return ABOVE_NORMAL_PRIORITY_CLASS;
  return HIGH_PRIORITY_CLASS;
}

int niceOfPriorityClass(win::DWORD priorityClass) {
  switch (priorityClass) {
  case IDLE_PRIORITY_CLASS: return 19;
  case BELOW_NORMAL_PRIORITY_CLASS: return 10;
  case NORMAL_PRIORITY_CLASS: return 0;
  case ABOVE_NORMAL_PRIORITY_CLASS: return -5;
  case HIGH_PRIORITY_CLASS: return -10;
  default: return INT_MIN;
  }
}

win::DWORD priorityClass(win::DWORD pid) {
  StatFields f;
  if (pid == 0 || !parseStat(slurp(procFile(pid, "stat").constData()), &f))
    return 0;
  return priorityClassOfNice(f.nice, f.policy == SCHED_FIFO || f.policy == SCHED_RR);
}

win::QWORD startTimeOf(win::DWORD pid) {
  return win::QWORD(MachineProcesses::processOf(qint64(pid)).value_or(MachineProcesses::Process{}).startTime);
}

bool setPriorityClass(win::DWORD pid, win::QWORD startTime, win::DWORD cls) {
  const int nice = niceOfPriorityClass(cls);
  if (nice == INT_MIN || pid == 0)
    return false;
  if (startTime != 0 && startTimeOf(pid) != startTime)
    return false;
  const QStringList tasks = HostFiles::list(QFile::decodeName(procFile(pid, "task")));
  if (tasks.isEmpty())
    return false;
  bool ok = true;
  for (const QString& t : tasks) {
    const id_t tid = id_t(t.toUInt());
    if (::setpriority(PRIO_PROCESS, tid, nice) != 0 && errno != ESRCH)
      ok = false;
  }
  return ok;
}

bool endProcess(win::DWORD pid, win::QWORD startTime) {
  if (pid == 0)
    return false;
  MachineProcesses::Process p;
  p.pid = qint64(pid);
  p.startTime = startTime;
  if (!MachineProcesses::stillRunning(p))
    return false;
  if (ProcessEnder::quit(p))
    return true;
  return ProcessEnder::terminate(p) && !MachineProcesses::stillRunning(p);
}

QString tokenUserSid(win::DWORD pid) {
  struct stat st {};
  if (!HostFiles::status(QFile::decodeName(procFile(pid, "")), &st))
    return {};
  if (st.st_uid == ::getuid()) {
    if (const Machine* m = Machine::current())
      return m->userSid();
    return OsInfo::interactiveUserSid();
  }
  if (st.st_uid < 1000)
    return QStringLiteral("S-1-5-18");
  return QStringLiteral("S-1-5-21-1000-1000-1000-") + QString::number(st.st_uid);
}

bool is32Bit(win::DWORD pid) {
  const QString image = imagePath(pid);
  QByteArray head;
  const QString exe = readLink(procFile(pid, "exe"));
  if (isWineLoader(exe) && !image.isEmpty()) {
    // The image is the machine's file: read from the prefix's folder, never through a link out.
    const MachineFiles::Fd f(MachineFiles::openForRead(WinPath::toHost(image)));
    struct stat st;
    if (f.valid() && ::fstat(f.get(), &st) == 0 && S_ISREG(st.st_mode)) {
      char dos[64];
      if (::pread(f.get(), dos, sizeof dos, 0) == ssize_t(sizeof dos) && dos[0] == 'M' && dos[1] == 'Z') {
        const quint32 pe = quint32(uchar(dos[60])) | quint32(uchar(dos[61])) << 8 | quint32(uchar(dos[62])) << 16 |
                           quint32(uchar(dos[63])) << 24;
        head.resize(6);
        const ssize_t got = ::pread(f.get(), head.data(), 6, off_t(pe));
        if (got >= 0) {
          head.truncate(qsizetype(got));
          return head.size() == 6 && head.startsWith(QByteArray("PE\0\0", 4)) && uchar(head[4]) == 0x4c &&
                 uchar(head[5]) == 0x01;
        }
      }
    }
    return false;
  }
  head = slurp(procFile(pid, "exe").constData(), 5);
  return head.size() >= 5 && head.startsWith("\x7f" "ELF") && head.at(4) == 1;
}

int threadCount(win::DWORD pid) {
  StatFields f;
  return parseStat(slurp(procFile(pid, "stat").constData()), &f) ? f.threads : 0;
}

QList<Module> modules(win::DWORD pid) {
  QList<Module> out;
  QHash<QString, int> index;
  const QByteArray maps = slurp(procFile(pid, "maps").constData(), 1 << 24);
  for (const QByteArray& line : maps.split('\n')) {
    // "start-end perms offset dev inode   path"
    int field = 0, i = 0;
    while (i < line.size() && field < 5) {
      while (i < line.size() && line.at(i) != ' ')
        ++i;
      while (i < line.size() && line.at(i) == ' ')
        ++i;
      ++field;
    }
    if (field < 5 || i >= line.size() || line.at(i) != '/')
      continue;
    const QString host = stripDeleted(QFile::decodeName(line.mid(i)));
    const int dash = int(line.indexOf('-'));
    const int blank = int(line.indexOf(' '));
    const win::QWORD size = line.mid(dash + 1, blank - dash - 1).toULongLong(nullptr, 16) - line.left(dash).toULongLong(nullptr, 16);
    const auto it = index.constFind(host);
    if (it != index.constEnd()) {
      out[*it].size += size;
      continue;
    }
    index.insert(host, int(out.size()));
    out.append({WinPath::toWindows(host), size});
  }
  return out;
}

QList<Handle> handles(win::DWORD pid) {
  QList<Handle> out;
  const QByteArray dir = procFile(pid, "fd");
  for (const QString& name : HostFiles::list(QFile::decodeName(dir))) {
    if (name.isEmpty() || name.at(0) < u'0' || name.at(0) > u'9')
      continue;
    const QString target = stripDeleted(readLink(dir + '/' + QFile::encodeName(name)));
    if (!target.startsWith(u'/'))
      continue;  // sockets, pipes, anonymous objects
    // A file of the machine is looked at from the prefix's folder.
    struct stat st {};
    if (!MachineFiles::statHost(target, &st))
      continue;
    Handle h;
    h.value = win::DWORD(name.toULong());
    if (S_ISDIR(st.st_mode))
      h.type = 2;
    else if (S_ISREG(st.st_mode))
      h.type = 28;
    else
      continue;
    h.name = WinPath::toWindows(target);
    out.append(h);
  }
  std::sort(out.begin(), out.end(), [](const Handle& a, const Handle& b) { return a.value < b.value; });
  return out;
}

} // namespace platform::ProcessTable
