// The program run as a child process against a temporary machine: which modes end without a
// window, what they count and write, the refusals and the single instance.
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/stats.h"
#include "platform/Machine.h"
#include "platform/SingleInstance.h"
#include "shell/ProgramStart.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kInstance = QStringLiteral("Vantrelle_Trevanto27");

// Ceilings that only stop a run that hangs: a loaded or niced machine can take many seconds to
// start a Qt program, and no result depends on how long it took.
constexpr int kHangMs = 180000;

struct Child {
  int exitCode = -1;
  bool finished = false;
  QString err;
};

QProcessEnvironment childEnv(const QString& prefix) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("WINEPREFIX"), prefix);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

void startChild(QProcess& p, const QString& prefix, const QStringList& args) {
  // Installed in the machine, as a scheduled run finds it.
  ASSERT_TRUE(QDir().mkpath(ProgramStart::ProgramFolderOf(prefix)));
  p.setProcessEnvironment(childEnv(prefix));
  p.start(QStringLiteral(TRV_QX27_BINARY), args);
  ASSERT_TRUE(p.waitForStarted(kHangMs));
}

Child finish(QProcess& p, int ms = kHangMs) {
  Child c;
  c.finished = p.waitForFinished(ms);
  if (!c.finished) {
    p.kill();
    p.waitForFinished(2000);
  }
  c.exitCode = p.exitCode();
  c.err = QString::fromLocal8Bit(p.readAllStandardError());
  return c;
}

Child run(const QString& prefix, const QStringList& args) {
  QProcess p;
  startChild(p, prefix, args);
  return finish(p);
}

// Interactive runs end when asked through the single-instance socket, once the window is up.
Child runInteractive(const QString& prefix, const QStringList& args) {
  QProcess p;
  startChild(p, prefix, args);
  const QString run = platform::Machine::runFolderOf(prefix);
  QElapsedTimer t;
  t.start();
  QByteArray answer;
  while (t.elapsed() < kHangMs && p.state() == QProcess::Running) {
    answer = platform::SingleInstance::send(run, kInstance, platform::SingleInstance::RequestRestore, 10000);
    if (answer == "OK")
      break;
    QThread::msleep(20);
  }
  EXPECT_EQ(answer, QByteArray("OK")) << args.join(QLatin1Char(' ')).toStdString();
  platform::SingleInstance::send(run, kInstance, platform::SingleInstance::RequestClose, 60000);
  return finish(p);
}

// The machine's state after a run, read in this process.
struct After {
  explicit After(const QString& prefix) {
    QString error;
    machine = platform::Machine::open(prefix, {}, &error);
    EXPECT_TRUE(machine) << error.toStdString();
    platform::Machine::setCurrent(machine);
  }
  ~After() { platform::Machine::setCurrent(nullptr); }
  qint64 counter(const char* name) const { return stats::Stats_Get(QLatin1String(name)); }
  std::shared_ptr<platform::Machine> machine;
};

testkit::TestMachineOptions filesOnly() {
  testkit::TestMachineOptions o;
  o.open = false;
  o.makeCurrent = false;
  return o;
}

} // namespace

TEST(StartupProcess, MaintenanceModesEndWithoutAWindow) {
  struct Case {
    const char* arg;
    bool inetShutdownLine;  // the library is shut down at the end unless the mode said not to
    int exitCode;
  };
  // The test machine has no service program for -SETUPKN2 to set up: refused.
  const Case cases[] = {{"-REMOVEPLANNEDTASKS", false, 0}, {"-setupkn2", false, 1}, {"-AddOcoTask", false, 0},
                        {"-REMOVECONTEXT", false, 0},      {"-setupcontext", false, 0}, {"-SAVE", true, 0}};
  testkit::TestMachine m(filesOnly());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const Child r = run(m.prefix(), {QString::fromLatin1(c.arg)});
    ASSERT_TRUE(r.finished) << "a maintenance mode must end by itself";
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    EXPECT_EQ(r.err.contains(QLatin1String("InetLib: shut down")), c.inetShutdownLine) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("MainForm -> OnShow Done")));
  }
  After after(m.prefix());
  // Only interactive starts count.
  EXPECT_EQ(after.counter("QX_Starts"), 0);
  // The test write of the rights left nothing behind.
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("CheckRights")));
  EXPECT_TRUE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, global::OptionsKey));
}

TEST(StartupProcess, RemovePlannedTasksDeletesTheTask) {
  testkit::TestMachine m(filesOnly());
  m.writeFile(QStringLiteral("C:\\Windows\\System32\\Tasks\\Vantrelle Trevanto"), QByteArray("<Task/>"));
  m.writeFile(QStringLiteral("C:\\Windows\\System32\\Tasks\\Other"), QByteArray("<Task/>"));
  const Child r = run(m.prefix(), {QStringLiteral("-removeplannedtasks")});
  ASSERT_TRUE(r.finished);
  EXPECT_TRUE(m.readFile(QStringLiteral("C:\\Windows\\System32\\Tasks\\Vantrelle Trevanto")).isEmpty());
  EXPECT_EQ(m.readFile(QStringLiteral("C:\\Windows\\System32\\Tasks\\Other")), QByteArray("<Task/>"));
}

TEST(StartupProcess, InteractiveStartsCountOnceEach) {
  testkit::TestMachine m(filesOnly());
  const char* const runs[][2] = {{"", nullptr},       {"-noversion", nullptr}, {"-fake", nullptr},
                                 {"-oco", nullptr},   {"-CONTEXTDL", "C:\\"},  {"-task", "-startpage"},
                                 {"-unknown", nullptr}};
  for (const auto& r : runs) {
    QStringList args;
    if (*r[0])
      args << QString::fromLatin1(r[0]);
    if (r[1])
      args << QString::fromLatin1(r[1]);
    SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
    const Child c = runInteractive(m.prefix(), args);
    ASSERT_TRUE(c.finished);
    EXPECT_EQ(c.exitCode, 0);
    EXPECT_TRUE(c.err.contains(QLatin1String("MainForm -> OnShow Done"))) << c.err.toStdString();
    EXPECT_TRUE(c.err.contains(QLatin1String("InetLib: shut down")));
  }
  After after(m.prefix());
  EXPECT_EQ(after.counter("QX_Starts"), 7);
  // The two Explorer starts.
  EXPECT_EQ(after.counter("Contextmenu_Used"), 2);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("CheckRights")));
}

TEST(StartupProcess, ScheduledOneClickRunEndsByItself) {
  testkit::TestMachine m(filesOnly());
  const QString junk = QStringLiteral("C:\\Users\\tester\\AppData\\Local\\Temp\\left-over.tmp");
  m.writeFile(junk, QByteArray("junk"));
  const Child r = run(m.prefix(), {QStringLiteral("-TASK"), QStringLiteral("-oco"), QStringLiteral("-close")});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_FALSE(QFileInfo::exists(m.hostPath(junk))) << "deleted without asking";
  After after(m.prefix());
  EXPECT_EQ(after.counter("QX_Starts"), 1);
  EXPECT_EQ(after.counter("Contextmenu_Used"), 0);
}

// A machine the program may not change is refused with the real reason and its remedy, not
// the administrator-rights text, and nothing is left in a folder that is no machine.
TEST(StartupProcess, MachineThatCannotBeChangedIsRefusedWithTheRealReason) {
  enum class Why { OtherCopy, ReadOnlyFolder, WineRunning, NoMachine };
  struct Case { Why why; int exitCode; const char* text; } cases[] = {
      {Why::OtherCopy, 1, "Another copy of the program is working on the machine"},
      {Why::ReadOnlyFolder, 1, "is read-only"},
      {Why::WineRunning, 1, "run \"wineserver -k\""},
      {Why::NoMachine, 2, "no Windows machine here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.why));
    testkit::TestMachineOptions o = filesOnly();
    o.open = c.why == Why::OtherCopy;  // this process holds the machine's writer lock
    testkit::TestMachine m(o);
    QString prefix = m.prefix();
    QTemporaryDir tmp;
    QProcessEnvironment env = childEnv(prefix);
    int lockFd = -1;
    if (c.why == Why::ReadOnlyFolder)
      QFile::setPermissions(prefix, QFile::ReadOwner | QFile::ExeOwner);
    if (c.why == Why::NoMachine) prefix = tmp.path();
    if (c.why == Why::WineRunning) {
      // Debian's Wine: the server folder is named in the prefix and lies in $TMPDIR.
      struct stat st;
      ASSERT_EQ(::stat(QFile::encodeName(prefix).constData(), &st), 0);
      QFile named(prefix + QStringLiteral("/wineserver"));
      ASSERT_TRUE(named.open(QIODevice::WriteOnly));
      named.write("wine-TeSt42");
      named.close();
      const QString dir = QStringLiteral("%1/wine-TeSt42/server-%2-%3")
                              .arg(tmp.path())
                              .arg(qulonglong(st.st_dev), 0, 16)
                              .arg(qulonglong(st.st_ino), 0, 16);
      ASSERT_TRUE(QDir().mkpath(dir));
      lockFd = ::open(QFile::encodeName(dir + QStringLiteral("/lock")).constData(), O_RDWR | O_CREAT, 0600);
      ASSERT_GE(lockFd, 0);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      ASSERT_EQ(::fcntl(lockFd, F_OFD_SETLK, &fl), 0);
      env.insert(QStringLiteral("TMPDIR"), tmp.path());
    }
    QProcess p;
    p.setProcessEnvironment(env);
    env.insert(QStringLiteral("WINEPREFIX"), prefix);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TRV_QX27_BINARY), {});
    ASSERT_TRUE(p.waitForStarted(kHangMs));
    const Child r = finish(p);
    if (lockFd >= 0) ::close(lockFd);
    QFile::setPermissions(m.prefix(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String(c.text))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("administrator-rights"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QLatin1String("MainForm -> OnShow Done")));
    if (c.why != Why::OtherCopy)
      EXPECT_FALSE(QFileInfo::exists(platform::Machine::runFolderOf(prefix)));
  }
}

// The machine's own hive read-only for this user: the start names the file and the remedy, in
// the interface's language, instead of asking for administrator rights.
TEST(StartupProcess, ReadOnlySystemHiveIsNamedNotTakenForMissingRights) {
  testkit::TestMachine m(filesOnly());
  const QString hive = m.prefix() + QStringLiteral("/system.reg");
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);
  const Child r = run(m.prefix(), {});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(hive)) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains(QLatin1String("administrator-rights"))) << r.err.toStdString();
}

TEST(StartupProcess, WindowsOlderThanXPIsRefused) {
  testkit::TestMachineOptions o = filesOnly();
  o.currentMajorVersionNumber.clear();
  o.currentMinorVersionNumber.clear();
  o.currentVersion = QStringLiteral("4.0");
  o.currentBuildNumber = QStringLiteral("1381");
  testkit::TestMachine m(o);
  const Child r = run(m.prefix(), {});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(QLatin1String("This software requires Windows XP or higher!"))) << r.err.toStdString();
}

TEST(StartupProcess, SecondStartRaisesTheFirstAndEnds) {
  testkit::TestMachine m(filesOnly());
  QProcess first;
  startChild(first, m.prefix(), {});
  const QString run = platform::Machine::runFolderOf(m.prefix());
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < kHangMs &&
         platform::SingleInstance::send(run, kInstance, platform::SingleInstance::RequestRestore, 10000) != "OK")
    QThread::msleep(20);

  const Child c = ::run(m.prefix(), {QStringLiteral("-oco")});
  ASSERT_TRUE(c.finished);
  EXPECT_EQ(c.exitCode, 0);
  EXPECT_FALSE(c.err.contains(QLatin1String("MainForm -> OnShow Done")));

  platform::SingleInstance::send(run, kInstance, platform::SingleInstance::RequestClose, 60000);
  const Child f = finish(first);
  ASSERT_TRUE(f.finished);
  // Once for the poll above, once for the second start.
  EXPECT_EQ(f.err.count(QLatin1String("MainForm -> Restore")), 2) << f.err.toStdString();
  After after(m.prefix());
  // The second start counted nothing.
  EXPECT_EQ(after.counter("QX_Starts"), 1);
  EXPECT_EQ(after.counter("Contextmenu_Used"), 0);
}

// Run on a prefix named through a stranger's link, the program refuses before it reads or makes
// anything there, names the real folder and its owner, and ends with 1.
TEST(StartupProcess, APrefixReachedThroughAStrangersLinkIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other users need root";
  constexpr uid_t kOwner = 1234, kStranger = 4321;
  testkit::TestMachine m(filesOnly());
  const QString real = QDir(m.prefix()).canonicalPath();
  ASSERT_TRUE(QDir().mkpath(ProgramStart::ProgramFolderOf(real)));
  ASSERT_EQ(::chown(QFile::encodeName(real).constData(), kOwner, kOwner), 0);
  QTemporaryDir links;
  const QString link = QDir(links.path()).canonicalPath() + QStringLiteral("/prefix");
  ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
  ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), kStranger, kStranger), 0);
  for (const QStringList& args : {QStringList{QStringLiteral("-TASK"), QStringLiteral("-OCO"), QStringLiteral("-CLOSE")},
                                  QStringList{QStringLiteral("-REMOVEPLANNEDTASKS")}}) {
    SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
    QProcess p;
    p.setProcessEnvironment(childEnv(link));
    p.start(QStringLiteral(TRV_QX27_BINARY), args);
    ASSERT_TRUE(p.waitForStarted(kHangMs));
    const Child r = finish(p);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QString line = r.err.split(QLatin1Char('\n')).filter(QStringLiteral("is reached through the link")).value(0);
    EXPECT_TRUE(line.startsWith(QLatin1String("***"))) << r.err.toStdString();
    for (const QString& part : {real, link, QStringLiteral("uid 1234"), QStringLiteral("uid 4321")})
      EXPECT_TRUE(line.contains(part)) << part.toStdString() << " in " << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(platform::Machine::runFolderOf(real)));
  }
}
