// Which processes make a browser count as running: the machine's Wine processes and the
// holders of its profile locks, never a host program of the same name nor a stale lock; and
// what "close and repeat" ends.
#include "cleaners/tests/InternetCleanerTestKit.h"
#include "platform/MachineProcesses.h"
#include "platform/ProcessEnder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace ictest;
namespace MP = platform::MachineProcesses;

namespace {

// A child that optionally holds a file open (or a lock on it) until the test ends.
class Holder {
public:
  explicit Holder(const QString& script, const QStringList& args = {}) {
    p.start(u"/bin/sh"_s, QStringList{u"-c"_s, script + u"; echo ready; exec sleep 30"_s, u"sh"_s} + args);
    p.waitForReadyRead(60000);  // "ready": the file is held
  }
  ~Holder() {
    p.kill();
    p.waitForFinished(5000);
  }
  qint64 pid() const { return p.processId(); }
  QProcess p;
};

class BrowserLocks : public ICTest {
protected:
  void SetUp() override { MP::setFakeProcesses(std::nullopt); }
  QString userData() const { return host(local() + u"Google\\Chrome\\User Data"_s); }
  QString ffProfile() const { return host(roaming() + u"Mozilla\\Firefox\\Profiles\\abc.default"_s); }
  void link(const QString& target, const QString& at) {
    QFile::remove(at);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
  }
};

TEST_F(BrowserLocks, ChromiumSingletonLockCountsOnlyWhileItsProcessHoldsTheProfile) {
  file(local() + u"Google\\Chrome\\User Data\\Default\\Network\\Cookies"_s, "db");
  EXPECT_FALSE(MP::chromiumLockHolder(userData()));  // absent

  Holder holding(u"exec 3<\"$1\""_s, {userData() + u"/Default/Network/Cookies"_s});
  Holder idle(u"true"_s);
  struct Case {
    const char* what;
    QString target;
    bool held;
  } cases[] = {
      {"holder alive", u"myhost-"_s + QString::number(holding.pid()), true},
      {"pid alive, holds nothing of the profile", u"myhost-"_s + QString::number(idle.pid()), false},
      {"pid gone", u"myhost-999999999"_s, false},
      {"garbage", u"nonsense"_s, false},
  };
  for (const Case& c : cases) {
    link(c.target, userData() + u"/SingletonLock"_s);
    EXPECT_EQ(MP::chromiumLockHolder(userData()).has_value(), c.held) << c.what;
  }
  QFile::remove(userData() + u"/SingletonLock"_s);
  // The Windows form: a process holding "lockfile" open.
  file(local() + u"Google\\Chrome\\User Data\\lockfile"_s, "");
  EXPECT_FALSE(MP::chromiumLockHolder(userData()));
  Holder lockfile(u"exec 3<\"$1\""_s, {userData() + u"/lockfile"_s});
  std::optional<MP::Process> h = MP::chromiumLockHolder(userData());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->pid, lockfile.pid());
}

TEST_F(BrowserLocks, FirefoxParentLockAndLockLink) {
  file(roaming() + u"Mozilla\\Firefox\\Profiles\\abc.default\\.parentlock"_s, "");
  file(roaming() + u"Mozilla\\Firefox\\Profiles\\abc.default\\cookies.sqlite"_s, "db");
  EXPECT_FALSE(MP::firefoxLockHolder(ffProfile()));  // the file alone is no lock
  {
    QProcess locker;
    locker.start(u"flock"_s, {u"-n"_s, u"-F"_s, ffProfile() + u"/.parentlock"_s, u"sleep"_s, u"30"_s});
    ASSERT_TRUE(locker.waitForStarted(5000));
    // flock holds the lock once it has started: asked until then, however long that takes.
    std::optional<MP::Process> h;
    QElapsedTimer waited;
    waited.start();
    while (!(h = MP::firefoxLockHolder(ffProfile())) && waited.elapsed() < 60000)
      QThread::msleep(20);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->pid, locker.processId());
    locker.kill();
    locker.waitForFinished(5000);
  }
  EXPECT_FALSE(MP::firefoxLockHolder(ffProfile()));  // released when it ended
  Holder holding(u"exec 3<\"$1\""_s, {ffProfile() + u"/cookies.sqlite"_s});
  link(u"127.0.0.1:+"_s + QString::number(holding.pid()), ffProfile() + u"/lock"_s);
  EXPECT_TRUE(MP::firefoxLockHolder(ffProfile()));
  link(u"127.0.0.1:+999999999"_s, ffProfile() + u"/lock"_s);
  EXPECT_FALSE(MP::firefoxLockHolder(ffProfile()));
}

TEST_F(BrowserLocks, AHostProgramOfTheBrowsersNameIsNotTheMachinesBrowser) {
  QTemporaryDir bin;
  const QString fake = bin.path() + u"/firefox.exe"_s;
  ASSERT_TRUE(QFile::link(u"/bin/sleep"_s, fake));
  QProcess p;
  p.start(fake, {u"30"_s});
  ASSERT_TRUE(p.waitForStarted(5000));
  EXPECT_TRUE(MP::byImageName(machine.prefix(), u"firefox.exe"_s).isEmpty());
  p.kill();
  p.waitForFinished(5000);
}

TEST_F(BrowserLocks, RunningChromeIsSkippedAndCloseAndRepeatEndsItsProcesses) {
  const QString P = local() + u"Google\\Chrome\\User Data\\Default\\"_s;
  chromiumCookies(P + u"Network\\Cookies"_s, {{u"a.example"_s, u"1"_s, u""_s, 1}});
  file(P + u"Cache\\Cache_Data\\f1"_s);
  // Found while Chrome was closed, deleted after it started: the profile stays as it is.
  search(bt_Chrome, bo_Any);
  ASSERT_EQ(rows().size(), 2u);
  const QByteArray cookiesBefore = Bytes(host(P + u"Network\\Cookies"_s));
  {
    Holder started(u"exec 3<\"$1\""_s, {host(P + u"Cache\\Cache_Data\\f1"_s)});
    link(u"h-"_s + QString::number(started.pid()), userData() + u"/SingletonLock"_s);
    int steps = 0;
    engine().OnDeleteProgress = [&] { ++steps; };
    engine().DeleteChecked(nullptr, bt_Any, bo_Any);
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(exists(P + u"Cache\\Cache_Data\\f1"_s));
    EXPECT_EQ(Bytes(host(P + u"Network\\Cookies"_s)), cookiesBefore);
    for (TVirtualNode* n : rows())
      EXPECT_TRUE(nogui_IC2::IsChecked(n) && !nogui_IC2::Rec(n)->Deleted);
  }
  Holder browser(u"exec 3<\"$1\""_s, {host(P + u"Network\\Cookies"_s)});
  link(u"h-"_s + QString::number(browser.pid()), userData() + u"/SingletonLock"_s);
  const MP::Process wine{4242, 77, u"chrome.exe"_s};
  MP::setFakeProcesses(QList<MP::Process>{wine, MP::Process{4343, 1, u"firefox.exe"_s}});
  EXPECT_TRUE(engine().is_Browser_running(bt_Chrome));
  search(bt_Chrome, bo_Any);
  for (TVirtualNode* n : rows())
    EXPECT_NE(nogui_IC2::Rec(n)->ObjectType, bo_Cookie);
  QList<MP::Process> ended;
  platform::ProcessEnder::setEnder([&](const MP::Process& p) {
    ended << p;
    return true;
  });
  for (const MP::Process& p : engine().Browser_Processes(bt_Chrome, u"chrome.exe"_s))
    platform::ProcessEnder::terminate(p);
  platform::ProcessEnder::setEnder(nullptr);
  ASSERT_EQ(ended.size(), 2);
  EXPECT_EQ(ended[0].pid, 4242);
  EXPECT_EQ(ended[1].pid, browser.pid());
  // Nothing holds the profile once the machine runs no Chrome: it is searched again.
  MP::setFakeProcesses(QList<MP::Process>{});
  QFile::remove(userData() + u"/SingletonLock"_s);
  EXPECT_FALSE(engine().is_Browser_running(bt_Chrome));
}

TEST(ProcessEnder, EndsOnlyTheProcessThatStartedThen) {
  QProcess p;
  p.start(u"/bin/sleep"_s, {u"30"_s});
  ASSERT_TRUE(p.waitForStarted(5000));
  std::optional<MP::Process> me = MP::processOf(p.processId());
  ASSERT_TRUE(me);
  MP::Process stale = *me;
  stale.startTime += 1;  // the pid now names another process
  EXPECT_TRUE(platform::ProcessEnder::terminate(stale));
  EXPECT_FALSE(p.waitForFinished(300));
  EXPECT_TRUE(platform::ProcessEnder::terminate(*me));
  EXPECT_TRUE(p.waitForFinished(5000));
  EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
}

} // namespace

#include "tests/testkit/RealPrefix.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>

namespace {

// Wine shows a program it runs by its Windows image path in argv[0] and runs it from its own
// loader with the prefix in the environment: that is what tells the machine's browser from a
// host program, and the process of another prefix from this one's.
TEST(MachineProcessesRealWine, FindsTheMachinesWineProgramByImageNameAndEndsIt) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix rp;
  testkit::RealPrefix other;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"WINEPREFIX"_s, rp.prefix());
  env.insert(u"HOME"_s, rp.home());
  env.insert(u"WINEDEBUG"_s, u"-all"_s);
  env.insert(u"WINEDLLOVERRIDES"_s, u"winemenubuilder.exe=d"_s);
  p.setProcessEnvironment(env);
  p.start(u"wine"_s, {u"ping"_s, u"-n"_s, u"120"_s, u"127.0.0.1"_s});
  ASSERT_TRUE(p.waitForStarted(10000));
  QList<MP::Process> found;
  QElapsedTimer t;
  t.start();
  while (found.isEmpty() && t.elapsed() < 90000) {
    QThread::msleep(200);
    found = MP::byImageName(rp.prefix(), u"PING.EXE"_s);
  }
  ASSERT_EQ(found.size(), 1);
  EXPECT_TRUE(MP::byImageName(other.prefix(), u"ping.exe"_s).isEmpty());
  EXPECT_TRUE(platform::ProcessEnder::terminate(found.first()));
  t.restart();
  while (MP::stillRunning(found.first()) && t.elapsed() < 10000)
    QThread::msleep(50);
  EXPECT_FALSE(MP::stillRunning(found.first()));
  p.waitForFinished(10000);
}

} // namespace
