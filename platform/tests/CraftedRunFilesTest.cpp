// The run files of a crafted prefix (the driver's pid file, the single-instance lock and socket,
// the machine's lock): whatever stands in their place, nothing outside the prefix changes, no
// process but the driver host is ended, and each refusal names its file.
#include "platform/DriverHost.h"
#include "platform/LocalSocket.h"
#include "platform/Machine.h"
#include "platform/ServiceManager.h"
#include "platform/SingleInstance.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex g_runLogLock;
QStringList g_runLog;

void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtWarningMsg) return;
  QMutexLocker lock(&g_runLogLock);
  g_runLog << message;
}

struct Warnings {
  QtMessageHandler previous;
  Warnings() {
    QMutexLocker lock(&g_runLogLock);
    g_runLog.clear();
    previous = qInstallMessageHandler(keepWarning);
  }
  ~Warnings() { qInstallMessageHandler(previous); }
  QString all() const {
    QMutexLocker lock(&g_runLogLock);
    return g_runLog.join(u'\n');
  }
};

void put(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

void linkTo(const QString& target, const QString& at) {
  QDir().mkpath(QFileInfo(at).absolutePath());
  if (QFileInfo(at).isDir() && !QFileInfo(at).isSymLink()) QDir(at).removeRecursively();
  QFile::remove(at);
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0) << at.toStdString();
}

mode_t modeOf(const QString& path) {
  struct stat st;
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// A process of ours that is no driver host, ended at the end of the case.
struct Bystander {
  QProcess process;
  Bystander() {
    process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    process.waitForStarted();
  }
  ~Bystander() {
    process.kill();
    process.waitForFinished();
  }
  bool alive() const { return process.state() == QProcess::Running && ::kill(pid_t(process.processId()), 0) == 0; }
};

struct RunScene {
  testkit::TestMachine& tm;
  testkit::OutsideCanary& canary;
  Bystander& bystander;
  QString run(const QString& name = QString()) const {
    const QString folder = platform::Machine::runFolderOf(tm.prefix());
    return name.isEmpty() ? folder : folder + u'/' + name;
  }
};

const QString kPid = QStringLiteral("Kinetra2PM.pid");

// The driver service as the installer registers it, run by the layer's driver host.
win::DWORD startDriver() {
  platform::ServiceConfig c;
  c.name = QStringLiteral("Kinetra2PM");
  c.type = win::SERVICE_KERNEL_DRIVER;
  c.imagePath = QStringLiteral("C:\\Program Files\\Vantrelle\\Vantrelle Trevanto 27\\Kinetra64.sys");
  platform::ServiceManager::create(c);
  return platform::ServiceManager::start(c.name);
}

struct RunCase {
  const char* name;
  std::function<void(RunScene&)> craft;
  std::function<void(RunScene&)> act;
  QString logged;  // part of the refusal's log line
};

} // namespace

TEST(CraftedRunFiles, NothingOutsideChangesAndNoOtherProcessEnds) {
  const RunCase cases[] = {
      {"driver pid file: a link to an outside file; the driver starts and stops",
       [](RunScene& s) { linkTo(s.canary.path(QStringLiteral("victim")), s.run(kPid)); },
       [](RunScene& s) {
         platform::DriverHost::registerRunner();
         ASSERT_TRUE(platform::DriverHost::installDriverFiles(platform::Machine::appFolderWindowsPath()));
         ASSERT_EQ(startDriver(), 0u);
         // Its own pid file now: a regular file of this user only.
         EXPECT_TRUE(S_ISREG(modeOf(s.run(kPid))));
         EXPECT_EQ(modeOf(s.run(kPid)) & 07777, 0600u);
         EXPECT_TRUE(platform::DriverHost::stopHost());
         platform::DriverHost::unregisterRunner();
       },
       kPid},
      {"driver pid file: names another process of this user",
       [](RunScene& s) { put(s.run(kPid), QByteArray::number(s.bystander.process.processId())); },
       [](RunScene& s) {
         platform::DriverHost::registerRunner();
         EXPECT_TRUE(platform::DriverHost::stopHost());
         EXPECT_TRUE(s.bystander.alive());
         platform::DriverHost::unregisterRunner();
       },
       QStringLiteral("is not the driver host")},
      {"driver pid file: a link to an outside file naming another process",
       [](RunScene& s) {
         put(s.canary.path(QStringLiteral("folder/inner")), QByteArray::number(s.bystander.process.processId()));
         s.canary.rememberNow();
         linkTo(s.canary.path(QStringLiteral("folder/inner")), s.run(kPid));
       },
       [](RunScene& s) {
         platform::DriverHost::stopHost();
         EXPECT_TRUE(s.bystander.alive());
       },
       kPid},
      {"single instance: the lock a link to an outside file",
       [](RunScene& s) { linkTo(s.canary.path(QStringLiteral("victim")), s.run(QStringLiteral("X.lock"))); },
       [](RunScene& s) {
         platform::SingleInstance one(s.run(), QStringLiteral("X"));
         EXPECT_TRUE(one.acquire());
         EXPECT_TRUE(S_ISREG(modeOf(s.run(QStringLiteral("X.lock")))));
       },
       QStringLiteral("X.lock")},
      {"single instance: the run folder a link to an outside folder",
       [](RunScene& s) { linkTo(s.canary.path(QStringLiteral("folder")), s.run()); },
       [](RunScene& s) {
         platform::SingleInstance one(s.run(), QStringLiteral("X"));
         EXPECT_FALSE(one.acquire());
         EXPECT_FALSE(one.heldByAnother());
       },
       QStringLiteral(".trevanto")},
      {"single instance: the socket's name a link to an outside file",
       [](RunScene& s) { linkTo(s.canary.path(QStringLiteral("victim")), s.run(QStringLiteral("X.sock"))); },
       [](RunScene& s) {
         platform::SingleInstance one(s.run(), QStringLiteral("X"));
         EXPECT_TRUE(one.acquire());
         EXPECT_TRUE(S_ISLNK(modeOf(s.run(QStringLiteral("X.sock"))))) << "another kind of file is left alone";
       },
       {}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TestMachine tm;
    testkit::OutsideCanary canary;
    Bystander bystander;
    ASSERT_TRUE(bystander.alive());
    RunScene scene{tm, canary, bystander};
    QDir().mkpath(scene.run());
    c.craft(scene);
    Warnings log;
    c.act(scene);
    EXPECT_EQ(canary.changed().join(u' ').toStdString(), "");
    EXPECT_TRUE(bystander.alive());
    if (!c.logged.isEmpty()) EXPECT_TRUE(log.all().contains(c.logged)) << log.all().toStdString();
  }
}

// The pid check itself: only a driver host of this user serving this socket counts.
TEST(CraftedRunFiles, OnlyTheOwnDriverHostCountsAsIt) {
  Bystander bystander;
  const QString program = platform::DriverHost::defaultHostProgram();
  ASSERT_FALSE(program.isEmpty());
  EXPECT_FALSE(platform::DriverHost::isOwnHost(bystander.process.processId(), program, QStringLiteral("/x.sock")));
  EXPECT_FALSE(platform::DriverHost::isOwnHost(1, program, QStringLiteral("/x.sock")));
  EXPECT_FALSE(platform::DriverHost::isOwnHost(0, program, QStringLiteral("/x.sock")));
  QTemporaryDir dir;
  const QString socket = dir.filePath(QStringLiteral("d.sock"));
  QProcess host;
  host.setProcessChannelMode(QProcess::MergedChannels);
  host.start(program, {QStringLiteral("--socket"), socket});
  ASSERT_TRUE(host.waitForStarted());
  // Right after exec the kernel shows an empty command line for a moment; the host counts once
  // it says it serves.
  QByteArray said;
  while (!said.contains("serving") && host.waitForReadyRead(-1))
    said += host.readAll();
  ASSERT_TRUE(said.contains("serving")) << said.toStdString();
  EXPECT_TRUE(platform::DriverHost::isOwnHost(host.processId(), program, socket));
  EXPECT_FALSE(platform::DriverHost::isOwnHost(host.processId(), program, dir.filePath(QStringLiteral("other.sock"))));
  EXPECT_FALSE(platform::DriverHost::isOwnHost(host.processId(), QStringLiteral("/bin/sleep"), socket));
  host.terminate();
  host.waitForFinished();
}

// A lock file that is refused and cannot be made anew (a folder in its place) is what the
// read-only message names, not the machine folder's rights.
TEST(CraftedRunFiles, ARefusedLockFileIsNamedNotTheFolder) {
  testkit::TestMachineOptions o;
  o.open = false;
  testkit::TestMachine tm(o);
  const QString lock = platform::Machine::runFolderOf(tm.prefix()) + QStringLiteral("/machine.lock");
  ASSERT_TRUE(QDir().mkpath(lock + QStringLiteral("/inside")));
  Warnings log;
  tm.reopen();
  ASSERT_TRUE(tm.machine());
  EXPECT_TRUE(tm.machine()->isReadOnly());
  const QString reason = tm.machine()->readOnlyReason();
  EXPECT_EQ(reason, platform::Machine::lockFileRefusedText(tm.prefix()));
  EXPECT_TRUE(reason.contains(lock)) << reason.toStdString();
  EXPECT_FALSE(reason.contains(QStringLiteral("read-only"))) << reason.toStdString();
  EXPECT_TRUE(log.all().contains(QStringLiteral("machine.lock"))) << log.all().toStdString();
}

// The listener's socket is this user's alone from the start, whatever the process's umask, and
// nothing of its making is left beside it.
TEST(CraftedRunFiles, ListenerSocketIsPrivateAndMadeAside) {
  QTemporaryDir dir;
  const mode_t mask = ::umask(0);
  platform::LocalListener listener;
  const QString path = dir.filePath(QStringLiteral("s.sock"));
  const bool listening = listener.listen(path);
  ::umask(mask);
  ASSERT_TRUE(listening);
  EXPECT_TRUE(S_ISSOCK(modeOf(path)));
  EXPECT_EQ(modeOf(path) & 0777, 0600u);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("s.sock")});
  EXPECT_TRUE(platform::LocalSocket::connectTo(path, 1000).isOpen());
  listener.close();
  EXPECT_FALSE(QFileInfo::exists(path));
}
