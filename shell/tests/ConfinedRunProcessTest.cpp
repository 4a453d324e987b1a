// Prefixes crafted as an attacker would, with folders the program cleans or writes linked out of
// the machine: the scheduled one-click run of the real program (and the backups page after it)
// leaves every file outside the prefix as it was, down to its mode, owner and times, and names
// each refusal in its log. One run goes under strace: nothing outside the prefix and the
// program's own runtime folder is written, created or deleted.
#include "foundation/Backup_Registry.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "shell/ProgramStart.h"
#include "shell/tests/ProgramAsUser.h"
#include "shell/tests/TreeForUser.h"
#include "tests/testkit/ChildHome.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Named, not anonymous: the tests of this folder are compiled in batches.
namespace confined_run {

QStringList g_warnings;
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) g_warnings << message;
}

void writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
  f.close();
  ::chmod(QFile::encodeName(path).constData(), mode);
}

// Replaces the folder (or nothing) at At with a link to Target.
void linkOut(const QString& target, const QString& at) {
  QDir().mkpath(QFileInfo(at).absolutePath());
  if (QFileInfo(at).isDir() && !QFileInfo(at).isSymLink()) QDir(at).removeRecursively();
  QFile::remove(at);
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0) << at.toStdString();
}

// The same target as a relative link that climbs to the host's root first.
void linkOutRelative(const QString& target, const QString& at) {
  QString up;
  for (int i = 0; i < 24; ++i) up += u"../"_s;
  linkOut(up + target.mid(1), at);
}

// A folder outside the prefix holding what the cleaners and the backups page look for. Every
// entry must keep its bytes, mode, owner and times.
struct Canary : testkit::OutsideCanary {
  Canary() {
    writeFile(path(u"victim.tmp"_s), "temporary? no: the user's own file\n");
    writeFile(path(u"readonly.tmp"_s), "read-only\n", 0444);
    writeFile(path(u"sub/inner.tmp"_s), "inner\n");
    writeFile(path(u"notes.ini"_s), "[Backup]\r\nModul=RC\r\n");  // an .ini without a .reg: an orphan
    writeFile(path(u"RC_2001_01_01_00_00_00_000.ini"_s), "[Backup]\r\nModul=RC\r\n");
    writeFile(path(u"de.bmp"_s), "not a flag\n");
    // An old time everywhere: files the cleaners' age rules take, and any write shows.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    QDirIterator it(path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      ::utimensat(AT_FDCWD, QFile::encodeName(it.next()).constData(), old, AT_SYMLINK_NOFOLLOW);
    ::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), old, 0);
    rememberNow();
  }
  // What changed since it was made; empty when nothing did.
  QStringList changes() const { return changed(); }
};

using testkit::ChildHome;

struct RunResult {
  bool finished = false;
  int exitCode = -1;
  QString log;
};

// The scheduled one-click run that ends by itself, optionally under a tracer (its arguments
// put in front of the program).
RunResult scheduledRun(const ChildHome& home, const QString& prefix, const QStringList& tracer = {},
                       uid_t user = ::geteuid()) {
  RunResult r;
  QProcess p;
  p.setProcessEnvironment(home.env(prefix));
  p.setWorkingDirectory(home.dir.path());
  if (user != ::geteuid())
    p.setChildProcessModifier([user] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(126);
    });
  const QStringList args = {u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s};
  const QString program = programAsUser(user);
  if (program.isEmpty()) {
    r.log = u"the program could not be copied for another user"_s;
    return r;
  }
  if (tracer.isEmpty())
    p.start(program, args);
  else
    p.start(tracer.first(), tracer.mid(1) + QStringList{program} + args);
  if (!p.waitForStarted(10000)) return r;
  r.finished = p.waitForFinished(300000);
  if (!r.finished) {
    p.kill();
    p.waitForFinished(10000);
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.log = QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput());
  return r;
}

// A refusal line that names the linked place.
bool logsRefusal(const QString& log, const QString& name) {
  for (const QString& line : log.split(u'\n'))
    if (line.contains(u"refused"_s) && line.contains(name) && line.contains(u"leads out of the machine"_s)) return true;
  return false;
}

struct Scene {
  QString prefix;
  Canary& canary;
  QString user(const QString& rel) const { return prefix + u"/drive_c/Users/tester/"_s + rel; }
  QString program(const QString& rel) const { return ProgramStart::ProgramFolderOf(prefix) + u'/' + rel; }
};

struct Case {
  const char* name;
  std::function<void(Scene&)> craft;
  QString refused;                                  // the linked entry the log names
  QString insideJunk;                               // a file inside the run must still delete
  std::function<void(Scene&, QStringList&)> after;  // in this process, after the run
  int exitCode = 0;                                 // a run whose backups cannot be written fails
};

// The backups page opened on the machine after the run: it lists nothing from the outside
// folder, deletes no orphan there, and a new backup cannot be started into it.
void openBackupsPage(Scene& s, QStringList& warnings) {
  QString error;
  auto machine = platform::Machine::open(s.prefix, {}, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  const auto previous = platform::Machine::currentShared();
  platform::Machine::setCurrent(machine);
  quib_apptools2::Detect();
  g_warnings.clear();
  const QtMessageHandler was = qInstallMessageHandler(keepWarning);
  TBackups store;
  store.Read_Backups();
  EXPECT_EQ(store.RowCount(), 0);
  EXPECT_TRUE(Backup_Registry::Backup_NewFileName(TBackups::BackupFolder(), u"RC"_s).isEmpty())
      << "a backup into a folder that leads out: the change it guards must not be made";
  qInstallMessageHandler(was);
  warnings = g_warnings;
  platform::Machine::setCurrent(previous);
}

// The canary's folder as the machine's data would name it: through Wine's Z:, the host root.
QString throughHostRoot(const Canary& canary) {
  return u"Z:"_s + QFileInfo(canary.path()).canonicalFilePath().replace(u'/', u'\\') + u'\\';
}

const QList<Case>& cases() {
  static const QList<Case> list = {
      {"the user's temporary folder linked out (absolute)",
       [](Scene& s) { linkOut(s.canary.path(), s.user(u"AppData/Local/Temp"_s)); }, u"Temp"_s, {}, {}},
      {"the user's temporary folder linked out (relative)",
       [](Scene& s) { linkOutRelative(s.canary.path(), s.user(u"AppData/Local/Temp"_s)); }, u"Temp"_s, {}, {}},
      {"the Windows temporary folder linked out (relative), the user's cleaned",
       [](Scene& s) { linkOutRelative(s.canary.path(), s.prefix + u"/drive_c/Windows/Temp"_s); }, u"Temp"_s,
       u"AppData/Local/Temp/left-by-setup.tmp"_s, {}},
      {"the program's backups folder linked out", [](Scene& s) { linkOut(s.canary.path(), s.program(u"Backups"_s)); },
       u"Backups"_s, {},
       [](Scene& s, QStringList& warnings) {
         openBackupsPage(s, warnings);
         EXPECT_TRUE(logsRefusal(warnings.join(u'\n'), u"Backups"_s)) << warnings.join(u'\n').toStdString();
       },
       2},
      {"a program folder the start fills linked out", [](Scene& s) { linkOut(s.canary.path(), s.program(u"Flags"_s)); },
       u"Flags"_s, {},
       [](Scene& s, QStringList&) {
         // The start went on with the folders that stay inside.
         EXPECT_TRUE(QFileInfo(s.program(u"data/DC-Files2_default.txt"_s)).isFile());
         EXPECT_TRUE(QFileInfo(s.program(u"Flags"_s)).isSymLink());
       }},
      // No link at all: the program's own data files name the host folder through Z:.
      {"dc.ini's temporary-files category names a host folder through Z:",
       [](Scene& s) {
         writeFile(s.program(u"data/dc.ini"_s),
                   (u"[ThisINI]\r\nMinVersion=10\r\n\r\n[TempFiles]\r\nID=5\r\nTranslate=1\r\nStripeIndex=85\r\nDir1="_s +
                    throughHostRoot(s.canary) +
                    u"\r\nFilter1=*.*\r\nRecurse1=1\r\nRemoveEmptySubDirs1=1\r\nDir2=%LOCALAPPDATA%\\Temp\r\n"
                    u"Filter2=*.*\r\nRecurse2=1\r\nRemoveEmptySubDirs2=1\r\n"_s)
                       .toUtf8());
       },
       u"Z:\\"_s, u"AppData/Local/Temp/left-by-setup.tmp"_s, {}},
      {"PTC.ini's recent documents name a host folder through Z:",
       [](Scene& s) {
         writeFile(s.program(u"data/PTC.ini"_s),
                   (u"[Recent Documents]\r\nStripeIndex=7\r\nDir1="_s + throughHostRoot(s.canary) +
                    u"\r\nFilter1=*.*\r\nRecurse1=1\r\nDirRemoveEmptySubDirs1=1\r\n"_s)
                       .toUtf8());
       },
       u"Z:\\"_s, {}, {}},
  };
  return list;
}

constexpr uid_t kOtherUser = 65534;

// Who runs the program on whose prefix: the prefix's owner, or root (a scheduled task) on a
// prefix another user owns and may have crafted; that user runs it too, on files of their own.
enum class Who { Owner, RootOnOthersPrefix, OtherUser };

std::string whoName(const ::testing::TestParamInfo<Who>& info) {
  switch (info.param) {
  case Who::Owner: return "Owner";
  case Who::RootOnOthersPrefix: return "RootOnOthersPrefix";
  case Who::OtherUser: return "OtherUser";
  }
  return "?";
}

class ConfinedRunAs : public ::testing::TestWithParam<Who> {};

TEST_P(ConfinedRunAs, CraftedPrefixesLeaveOutsideFilesAsTheyWere) {
  const Who who = GetParam();
  if (who != Who::Owner && ::geteuid() != 0) GTEST_SKIP() << "another user's prefix needs root";
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    testkit::TestMachineOptions o;
    o.open = false;
    o.makeCurrent = false;
    testkit::TestMachine m(o);
    ASSERT_TRUE(QDir().mkpath(ProgramStart::ProgramFolderOf(m.prefix())));
    Canary canary;
    Scene s{m.prefix(), canary};
    c.craft(s);
    uid_t runner = ::geteuid();
    if (who != Who::Owner) {
      giveTree(m.prefix(), kOtherUser);
      letEveryonePass(m.prefix());
    }
    if (who == Who::OtherUser) {
      // The user's own files outside the prefix: they could write them, the run must not.
      giveTree(canary.path(), kOtherUser);
      letEveryonePass(canary.path());
      canary.rememberNow();
      runner = kOtherUser;
    }
    if (!c.insideJunk.isEmpty()) {
      writeFile(s.user(c.insideJunk), "junk");
      const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
      ::utimensat(AT_FDCWD, QFile::encodeName(s.user(c.insideJunk)).constData(), old, 0);
    }
    ChildHome home(runner);
    if (runner != ::geteuid()) letEveryonePass(home.dir.path());
    const RunResult r = scheduledRun(home, m.prefix(), {}, runner);
    ASSERT_TRUE(r.finished) << r.log.right(3000).toStdString();
    ASSERT_FALSE(r.exitCode == 126 && r.log.isEmpty()) << "the program could not be run as another user";
    EXPECT_EQ(r.exitCode, c.exitCode) << r.log.right(3000).toStdString();
    EXPECT_TRUE(logsRefusal(r.log, c.refused)) << r.log.right(3000).toStdString();
    if (!c.insideJunk.isEmpty())
      EXPECT_FALSE(QFileInfo::exists(s.user(c.insideJunk))) << "the run cleaned inside the machine";
    EXPECT_EQ(canary.changes().join(u", "_s).toStdString(), "") << "after the run";
    if (c.after) {
      QStringList warnings;
      c.after(s, warnings);
      EXPECT_EQ(canary.changes().join(u", "_s).toStdString(), "") << "after the backups page";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ConfinedRunAs, ::testing::Values(Who::Owner, Who::RootOnOthersPrefix, Who::OtherUser),
                         whoName);

// A scheduled run as root on a prefix another user owns leaves the machine theirs: every file it
// saved keeps its owner, group and mode, what it made is theirs, and their own next run works.
TEST(ConfinedRunOwnership, ARootRunLeavesTheMachineToItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's prefix needs root";
  testkit::TestMachineOptions o;
  o.open = false;
  o.makeCurrent = false;
  testkit::TestMachine m(o);
  ASSERT_TRUE(QDir().mkpath(ProgramStart::ProgramFolderOf(m.prefix())));
  giveTree(m.prefix(), kOtherUser);
  letEveryonePass(m.prefix());
  // The hives with modes of the owner's choice.
  const struct {
    QByteArray path;
    mode_t mode;
  } hives[] = {{QFile::encodeName(m.prefix() + u"/system.reg"_s), 0640},
               {QFile::encodeName(m.prefix() + u"/user.reg"_s), 0600}};
  // A hive saved twice may get its first inode back, so a save shows in the inode or the time.
  struct stat before[2] = {};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(::chmod(hives[i].path.constData(), hives[i].mode), 0);
    ASSERT_EQ(::stat(hives[i].path.constData(), &before[i]), 0);
  }

  ChildHome rootHome;
  const RunResult byRoot = scheduledRun(rootHome, m.prefix());
  ASSERT_TRUE(byRoot.finished) << byRoot.log.right(3000).toStdString();
  EXPECT_EQ(byRoot.exitCode, 0) << byRoot.log.right(3000).toStdString();
  bool saved = false;
  for (int i = 0; i < 2; ++i) {
    struct stat st {};
    ASSERT_EQ(::stat(hives[i].path.constData(), &st), 0);
    saved = saved || st.st_ino != before[i].st_ino || st.st_mtim.tv_sec != before[i].st_mtim.tv_sec ||
            st.st_mtim.tv_nsec != before[i].st_mtim.tv_nsec;
    EXPECT_EQ(st.st_mode & 07777, hives[i].mode) << hives[i].path.constData();
  }
  EXPECT_TRUE(saved) << "the run saved no hive: nothing shows here";
  QDirIterator it(m.prefix(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  QStringList roots;
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_uid != kOtherUser || st.st_gid != kOtherUser))
      roots << QDir(m.prefix()).relativeFilePath(path);
  }
  EXPECT_EQ(roots.join(u", "_s).toStdString(), "") << "entries the owner did not get back";

  ChildHome ownerHome(kOtherUser);
  letEveryonePass(ownerHome.dir.path());
  const RunResult byOwner = scheduledRun(ownerHome, m.prefix(), {}, kOtherUser);
  ASSERT_TRUE(byOwner.finished) << byOwner.log.right(3000).toStdString();
  ASSERT_FALSE(byOwner.exitCode == 126 && byOwner.log.isEmpty()) << "the program could not be run as another user";
  EXPECT_EQ(byOwner.exitCode, 0) << byOwner.log.right(3000).toStdString();
}

// A successful call of the trace that writes, creates, changes or deletes: the host paths it
// touched (the kernel's own name of an opened file where it gives one).
QStringList writtenPaths(const QString& line) {
  static const QRegularExpression call(uR"re(^(\w+)\((.*)\)\s+=\s+(-?\d+|\?)(.*)$)re"_s);
  const QRegularExpressionMatch m = call.match(line);
  if (!m.hasMatch() || m.captured(3).startsWith(u'-')) return {};
  const QString name = m.captured(1), args = m.captured(2), result = m.captured(4);
  static const QStringList writers = {u"unlink"_s,   u"unlinkat"_s,  u"rmdir"_s,     u"mkdir"_s,      u"mkdirat"_s,
                                      u"rename"_s,   u"renameat"_s,  u"renameat2"_s, u"link"_s,       u"linkat"_s,
                                      u"symlink"_s,  u"symlinkat"_s, u"chmod"_s,     u"fchmodat"_s,   u"chown"_s,
                                      u"lchown"_s,   u"fchownat"_s,  u"truncate"_s,  u"utimensat"_s,  u"utimes"_s,
                                      u"setxattr"_s, u"lsetxattr"_s, u"removexattr"_s, u"lremovexattr"_s,
                                      u"mknod"_s,    u"mknodat"_s,   u"creat"_s};
  const bool opens = name == u"open"_s || name == u"openat"_s || name == u"openat2"_s;
  if (opens && !QRegularExpression(u"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC"_s).match(args).hasMatch()) return {};
  if (!opens && !writers.contains(name)) return {};
  // "dirfd</folder>, "name"" pairs and plain "/path" arguments.
  static const QRegularExpression pair(uR"re((?:(?:AT_FDCWD|\d+)<([^>]*)>,\s*)?"((?:[^"\\]|\\.)*)")re"_s);
  QStringList out;
  if (opens) {
    static const QRegularExpression fd(uR"re(^<([^>]*)>)re"_s);
    const QRegularExpressionMatch f = fd.match(result.trimmed());
    if (f.hasMatch()) return {f.captured(1)};
  }
  bool first = true;
  for (auto it = pair.globalMatch(args); it.hasNext();) {
    const QRegularExpressionMatch p = it.next();
    const QString folder = p.captured(1), path = p.captured(2);
    // A link's text, or the file a hard link names again, is no place written.
    if (first && (name.startsWith(u"symlink"_s) || name.startsWith(u"link"_s))) {
      first = false;
      continue;
    }
    first = false;
    out << (path.startsWith(u'/') || folder.isEmpty() ? path : folder + u'/' + path);
  }
  out.removeAll(QString());
  // utimensat(fd</file>, NULL, ...) changes the file the descriptor names.
  if (out.isEmpty() && name == u"utimensat"_s) {
    static const QRegularExpression self(uR"re(^\d+<([^>]*)>)re"_s);
    const QRegularExpressionMatch f = self.match(args);
    if (f.hasMatch()) out << f.captured(1);
  }
  return out;
}

// The places a process's descriptors hold, as its trace's opens named them: a change made
// through /proc/self/fd/N is a change of that place.
struct DescriptorPlaces {
  QHash<QString, QString> held;
  void see(const QString& line) {
    static const QRegularExpression opened(uR"re(^(?:open|openat|openat2)\(.*\)\s+=\s+(\d+)<([^>]*)>)re"_s);
    const QRegularExpressionMatch m = opened.match(line);
    if (m.hasMatch()) held.insert(m.captured(1), m.captured(2));
  }
  QString resolve(const QString& path) const {
    static const QRegularExpression self(uR"re(^/proc/self/fd/(\d+)(/.*)?$)re"_s);
    const QRegularExpressionMatch m = self.match(path);
    if (!m.hasMatch() || !held.contains(m.captured(1))) return path;
    return held.value(m.captured(1)) + m.captured(2);
  }
};

// Where a path really leads: its folder resolved as it is now, the links crafted included.
QString realPlace(const QString& path) {
  const QFileInfo info(path);
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return folder.isEmpty() ? QDir::cleanPath(path) : folder + u'/' + info.fileName();
}

bool below(const QString& path, const QString& folder) { return path == folder || path.startsWith(folder + u'/'); }

// The trace's lines as strace -y writes them, read for the places they change.
TEST(ConfinedRunProcess, TraceLinesNameThePlacesWritten) {
  const struct {
    const char* line;
    QStringList written;
  } cases[] = {
      {R"(openat(AT_FDCWD</w>, "/x/new", O_WRONLY|O_CREAT|O_TRUNC|O_CLOEXEC, 0666) = 5</x/new>)", {u"/x/new"_s}},
      {R"(openat(AT_FDCWD</w>, "/x/read", O_RDONLY|O_CLOEXEC) = 5</x/read>)", {}},
      {R"(openat2(7</p>, "drive_c/Temp/a", {flags=O_WRONLY|O_CREAT|O_CLOEXEC, resolve=RESOLVE_BENEATH}, 24) = -1 EXDEV (Invalid cross-device link))", {}},
      {R"(unlinkat(9</p/drive_c/Program Files>, "a b.tmp", 0) = 0)", {u"/p/drive_c/Program Files/a b.tmp"_s}},
      {R"(renameat(4</d>, ".f.tmp", 4</d>, "f") = 0)", {u"/d/.f.tmp"_s, u"/d/f"_s}},
      {R"(mkdir("/x/folder", 0777) = 0)", {u"/x/folder"_s}},
      {R"(linkat(AT_FDCWD</w>, "/proc/self/fd/9", AT_FDCWD</w>, "/x/copy", AT_SYMLINK_FOLLOW) = 0)", {u"/x/copy"_s}},
      {R"(symlinkat("/target", 3</d>, "name") = 0)", {u"/d/name"_s}},
      {R"(newfstatat(AT_FDCWD</w>, "/x/f", {st_mode=S_IFREG|0644, st_size=1, ...}, 0) = 0)", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(writtenPaths(QString::fromLatin1(c.line)), c.written) << c.line;
}

TEST(ConfinedRunProcess, ScheduledRunUnderStraceWritesNothingOutside) {
  const QString strace = QStandardPaths::findExecutable(u"strace"_s);
  if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
  testkit::TestMachineOptions o;
  o.open = false;
  o.makeCurrent = false;
  testkit::TestMachine m(o);
  ASSERT_TRUE(QDir().mkpath(ProgramStart::ProgramFolderOf(m.prefix())));
  Canary userTemp, windowsTemp, backups, flags, roaming, data, translation;
  Scene s{m.prefix(), userTemp};
  linkOut(userTemp.path(), s.user(u"AppData/Local/Temp"_s));
  linkOutRelative(windowsTemp.path(), m.prefix() + u"/drive_c/Windows/Temp"_s);
  linkOut(backups.path(), s.program(u"Backups"_s));
  linkOut(flags.path(), s.program(u"Flags"_s));
  linkOutRelative(data.path(), s.program(u"data"_s));
  linkOut(translation.path(), s.program(u"translation"_s));
  linkOutRelative(roaming.path(), s.user(u"AppData/Roaming/Mozilla"_s));
  ChildHome home;
  // One file per process, so no call is split across lines by another.
  const QString trace = home.dir.path() + u"/trace"_s;
  const RunResult r = scheduledRun(home, m.prefix(), {strace, u"-ff"_s, u"-y"_s, u"-qq"_s, u"-e"_s, u"trace=%file"_s,
                                               u"-o"_s, trace});
  ASSERT_TRUE(r.finished) << r.log.right(3000).toStdString();
  // Its backups folder leads out, so no backup can be made and the run ends as failed.
  EXPECT_EQ(r.exitCode, 2) << r.log.right(3000).toStdString();

  const QStringList traces = QDir(home.dir.path()).entryList({u"trace.*"_s}, QDir::Files);
  ASSERT_FALSE(traces.isEmpty());
  const QString prefix = QFileInfo(m.prefix()).canonicalFilePath();
  const QString runtime = QFileInfo(home.dir.path() + u"/runtime"_s).canonicalFilePath();
  QStringList outside;
  int inside = 0;
  for (const QString& t : traces) {
    QFile f(home.dir.path() + u'/' + t);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    DescriptorPlaces places;
    for (const QByteArray& raw : f.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    places.see(line);
    for (const QString& written : writtenPaths(line)) {
      const QString path = places.resolve(written);
      const QString real = realPlace(path);
      if (below(real, prefix)) {
        ++inside;
        continue;
      }
      if (below(real, runtime) || real == u"/dev/null"_s) continue;
      outside << line;
    }
    }
  }
  // The run saved its hives and installed the shipped files: the trace names those writes.
  EXPECT_GT(inside, 0) << "no write of the run was read from the trace";
  EXPECT_TRUE(outside.isEmpty()) << outside.join(u'\n').toStdString();
  for (const Canary* c : {&userTemp, &windowsTemp, &backups, &flags, &roaming, &data, &translation})
    EXPECT_EQ(c->changes().join(u", "_s).toStdString(), "");
}

} // namespace confined_run
