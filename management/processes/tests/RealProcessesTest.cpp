// The process model on the host's real /proc, with processes the test starts itself: what
// ps shows at the same instant, CPU shares, ending and renicing. Only the test's own children
// are ever ended or changed.
#include "foundation/VirtualTreeModel.h"
#include "management/processes/nogui_ProcessManager.h"
#include "platform/ProcessTable.h"
#include "tests/testkit/RealPrefix.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>
#include "tests/testkit/PrintQt.h"

namespace PT = platform::ProcessTable;

namespace {

// How long the test's sleepers sleep: until the test ends them. A run starved of processor time
// (niced, on a loaded machine) can take minutes to get to its readings.
const QString kForever = QStringLiteral("infinity");

// A child the test owns; killed and reaped when the object goes.
struct Child {
  QProcess process;
  Child(const QString& program, const QStringList& args) {
    process.setProgram(program);
    process.setArguments(args);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    process.waitForStarted(120000);
  }
  ~Child() {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished(120000);
    }
  }
  quint32 pid() const { return quint32(process.processId()); }
};

struct PsRow {
  quint32 ppid = 0;
  QString comm;
  quint64 rssKb = 0;
  int threads = 0;
  QString ni;
};

QHash<quint32, PsRow> psTable() {
  QProcess ps;
  ps.start(QStringLiteral("ps"), {QStringLiteral("-eo"), QStringLiteral("pid,ppid,comm,rss,nlwp,ni")});
  ps.waitForFinished(120000);
  QHash<quint32, PsRow> out;
  const QList<QByteArray> lines = ps.readAllStandardOutput().split('\n');
  for (const QByteArray& line : lines.mid(1)) {
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() < 6)
      continue;
    PsRow r;
    r.ppid = f.at(1).toUInt();
    r.comm = QString::fromUtf8(f.mid(2, f.size() - 5).join(' '));
    r.rssKb = f.at(f.size() - 3).toULongLong();
    r.threads = f.at(f.size() - 2).toInt();
    r.ni = QString::fromUtf8(f.last());
    out.insert(f.at(0).toUInt(), r);
  }
  return out;
}

// A program with eight threads: seven sleeping beside the main one.
QString threadedScript() {
  return QStringLiteral("import threading\n"
                        "for _ in range(7): threading.Thread(target=threading.Event().wait, daemon=True).start()\n"
                        "threading.Event().wait()\n");
}

// Sleeping: a started program has finished loading and no longer changes its figures.
bool asleep(quint32 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return false;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close > 0 && text.mid(close + 2, 1) == "S";
}

// Generous: a loaded machine can take seconds to start python.
bool waitFor(const std::function<bool()>& ok, int ms = 30000) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (ok())
      return true;
    QThread::msleep(20);
  }
  return ok();
}

// The list's priority (1 idle .. 5 high) of a nice value, by the bands the classes are
// renice'd to: idle 19, below normal 10, normal 0, above normal -5, high -10.
int priorityOfNice(int ni) {
  return ni >= 15 ? 1 : ni >= 5 ? 2 : ni >= -4 ? 3 : ni >= -9 ? 4 : 5;
}

int ownNice() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, 0);
}

// Processor time in clock ticks: one process's (utime + stime), the whole machine's.
quint64 processTicks(quint32 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
  return f.size() > 12 ? f.at(11).toULongLong() + f.at(12).toULongLong() : 0;
}

quint64 machineTicks() {
  QFile stat(QStringLiteral("/proc/stat"));
  if (!stat.open(QIODevice::ReadOnly))
    return 0;
  const QList<QByteArray> f = stat.readLine().simplified().split(' ');
  quint64 sum = 0;
  for (int i = 1; i <= 8 && i < f.size(); ++i)
    sum += f.at(i).toULongLong();
  return sum;
}

class RealProcesses : public ::testing::Test {
protected:
  TVirtualTreeModel tree;
  TProcessManager pm;
  TTreeData_Process* node(quint32 pid) { return TProcessManager::Data(pm.FindNode_ByID(&tree, pid)); }
};

TEST_F(RealProcesses, AgreesWithPs) {
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  Child sleeper(QStringLiteral("sleep"), {kForever});
  Child niced(QStringLiteral("nice"), {QStringLiteral("-n"), QStringLiteral("10"), QStringLiteral("sleep"), kForever});
  std::unique_ptr<Child> threaded;
  if (!python.isEmpty())
    threaded = std::make_unique<Child>(python, QStringList{QStringLiteral("-c"), threadedScript()});
  ASSERT_TRUE(waitFor([&] { return PT::threadCount(niced.pid()) > 0; }));
  if (threaded)
    ASSERT_TRUE(waitFor([&] { return PT::threadCount(threaded->pid()) == 8; }));
  // nice replaced itself with sleep.
  ASSERT_TRUE(waitFor([&] { return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(niced.pid())).endsWith(QLatin1String("sleep")); }));
  ASSERT_TRUE(waitFor([&] { return asleep(sleeper.pid()) && asleep(niced.pid()); }));

  // Read ps on both sides of the update: a child still faulting in pages grows in between.
  const QHash<quint32, PsRow> before = psTable();
  pm.Update(&tree);
  const QHash<quint32, PsRow> ps = psTable();
  QList<quint32> ours = {sleeper.pid(), niced.pid()};
  if (threaded)
    ours << threaded->pid();
  for (quint32 pid : ours) {
    SCOPED_TRACE(pid);
    const TTreeData_Process* d = node(pid);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(ps.contains(pid));
    const PsRow& row = ps[pid];
    EXPECT_EQ(d->ParentPID, row.ppid);
    EXPECT_TRUE(d->FileName.startsWith(row.comm)) << d->FileName.toStdString() << " vs " << row.comm.toStdString();
    EXPECT_TRUE(d->FullPath.startsWith(QLatin1String("Z:\\")) || d->FullPath.startsWith(QLatin1String("C:\\")))
        << d->FullPath.toStdString();
    const double rss = double(row.rssKb) * 1024.0;
    const double rssBefore = before.contains(pid) ? double(before[pid].rssKb) * 1024.0 : rss;
    // The kernel folds a task's resident-page counts in lazily (up to 64 events per thread),
    // so two readers of a small process can differ by a few hundred KB.
    const double slack = std::max(std::max(rss, rssBefore) * 0.1, 512.0 * 1024);
    EXPECT_GE(double(d->WorkingSet), std::min(rss, rssBefore) - slack);
    EXPECT_LE(double(d->WorkingSet), std::max(rss, rssBefore) + slack);
    EXPECT_EQ(PT::threadCount(pid), row.threads);
    EXPECT_EQ(d->Priority, priorityOfNice(row.ni.toInt())) << row.ni.toStdString();
  }
  // The run itself may be niced: the niced child sits ten steps below the other, up to 19.
  EXPECT_EQ(ps[niced.pid()].ni.toInt(), std::min(19, ps[sleeper.pid()].ni.toInt() + 10));
  if (threaded)
    EXPECT_EQ(ps[threaded->pid()].threads, 8);
}

TEST_F(RealProcesses, BusyChildShowsItsShareSleepersNone) {
  Child busy(QStringLiteral("yes"), {});
  Child sleeper(QStringLiteral("sleep"), {kForever});
  ASSERT_TRUE(waitFor([&] { return PT::threadCount(busy.pid()) > 0; }));
  // The sleeper is asleep (its start-up no longer runs) before the first reading.
  ASSERT_TRUE(waitFor([&] { return asleep(sleeper.pid()); }));
  // The share the busy child gets depends on the machine's load and on the run's nice value:
  // the bounds come from the kernel's own counters read on both sides of each update.
  const quint64 c0 = processTicks(busy.pid()), t0 = machineTicks();
  pm.Update(&tree);
  const quint64 c1 = processTicks(busy.pid()), t1 = machineTicks();
  // Enough processor time for the tick counts to say something, however little it is given.
  waitFor([&] { return processTicks(busy.pid()) >= c1 + 30; });
  const quint64 c2 = processTicks(busy.pid()), t2 = machineTicks();
  pm.Update(&tree);
  const quint64 c3 = processTicks(busy.pid()), t3 = machineTicks();
  ASSERT_NE(node(busy.pid()), nullptr);
  ASSERT_NE(node(sleeper.pid()), nullptr);
  ASSERT_GT(c2, c1);
  ASSERT_GT(t2, t1);
  // Per-task and per-processor counters are sampled apart: a tick either way, and some slack.
  const double low = 100.0 * double(c2 - c1 - 1) / double(t3 - t0) * 0.8;
  const double high = 100.0 * double(c3 - c0 + 1) / double(t2 - t1) * 1.25;
  EXPECT_GE(node(busy.pid())->CPUPercent, low);
  EXPECT_LE(node(busy.pid())->CPUPercent, high);
  EXPECT_LE(node(busy.pid())->CPUPercent, 100.0 / double(pm.CPUCOUNT) * 1.3) << "one processor at most";
  EXPECT_EQ(node(sleeper.pid())->CPUPercent, 0.0);
}

TEST_F(RealProcesses, EndingOwnChildEndsItAndDropsTheNode) {
  Child sleeper(QStringLiteral("sleep"), {kForever});
  ASSERT_TRUE(waitFor([&] { return PT::threadCount(sleeper.pid()) > 0; }));
  const quint32 pid = sleeper.pid();
  pm.Update(&tree);
  TVirtualNode* n = pm.FindNode_ByID(&tree, pid);
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(pm.TerminateProcess(&tree, n));
  EXPECT_EQ(pm.FindNode_ByID(&tree, pid), nullptr);
  EXPECT_TRUE(sleeper.process.waitForFinished(120000));
  EXPECT_EQ(sleeper.process.exitStatus(), QProcess::CrashExit);
  pm.Update(&tree);
  EXPECT_EQ(pm.FindNode_ByID(&tree, pid), nullptr);
}

TEST_F(RealProcesses, ANodeOfAnEndedProcessEndsNothing) {
  Child first(QStringLiteral("sleep"), {kForever});
  ASSERT_TRUE(waitFor([&] { return PT::threadCount(first.pid()) > 0; }));
  pm.Update(&tree);
  TVirtualNode* n = pm.FindNode_ByID(&tree, first.pid());
  ASSERT_NE(n, nullptr);
  // The node claims another start time: the process it names is gone.
  TProcessManager::Data(n)->StartTime += 1;
  EXPECT_FALSE(pm.TerminateProcess(&tree, n));
  EXPECT_EQ(first.process.state(), QProcess::Running);
}

TEST_F(RealProcesses, LowerRenicesEveryThread) {
  const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
  if (python.isEmpty())
    GTEST_SKIP() << "python3 is needed for a child with eight threads";
  Child threaded(python, {QStringLiteral("-c"), threadedScript()});
  ASSERT_TRUE(waitFor([&] { return PT::threadCount(threaded.pid()) == 8; }));
  pm.Update(&tree);
  TVirtualNode* n = pm.FindNode_ByID(&tree, threaded.pid());
  ASSERT_NE(n, nullptr);
  // Lower than the child runs: below normal, or idle where the run itself is niced past 10
  // (going back up needs a right the test may not have).
  const bool below = ownNice() <= 10 || ::geteuid() == 0;
  const int lower = below ? 2 : 1;
  const int lowerNice = below ? 10 : 19;
  pm.ChangePriority(&tree, n, lower);
  const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(threaded.pid())).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(tasks.size(), 8);
  for (const QString& t : tasks) {
    errno = 0;
    EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(t.toUInt())), lowerNice) << t.toStdString();
  }
  pm.Update(&tree);
  EXPECT_EQ(node(threaded.pid())->Priority, lower);

  // Raising back needs the right to lower a nice value.
  pm.ChangePriority(&tree, pm.FindNode_ByID(&tree, threaded.pid()), 5);
  EXPECT_EQ(node(threaded.pid())->Priority, 5) << "the requested class shows until the next update";
  pm.Update(&tree);
  if (::geteuid() == 0)
    EXPECT_EQ(node(threaded.pid())->Priority, 5);
  else
    EXPECT_EQ(node(threaded.pid())->Priority, lower) << "refused: the next update reads the real class";
}

TEST_F(RealProcesses, OddNamesAndDeletedExecutables) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A copy of sleep named with blanks, parentheses and a newline, deleted while it runs.
  const QString odd = dir.path() + QStringLiteral("/a (b) c)\nd");
  ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), odd));
  Child child(odd, {kForever});
  ASSERT_TRUE(waitFor([&] { return PT::threadCount(child.pid()) > 0; }));
  ASSERT_TRUE(QFile::remove(odd));
  Child other(QStringLiteral("sleep"), {kForever});
  ASSERT_TRUE(waitFor([&] { return PT::threadCount(other.pid()) > 0; }));
  pm.Update(&tree);
  const TTreeData_Process* d = node(child.pid());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->FileName, QStringLiteral("a (b) c)\nd"));
  EXPECT_FALSE(d->FullPath.contains(QLatin1String("(deleted)")));
  const TTreeData_Process* o = node(other.pid());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->FileName, QStringLiteral("sleep"));
  EXPECT_EQ(o->ParentPID, quint32(::getpid()));
  EXPECT_EQ(d->ParentPID, quint32(::getpid()));
}

// What a user sees of a process of another user: critical (no executable to read), not ended,
// not repriorised; the process keeps running and the next update reads its real class.
void checkOthersProcess(quint32 pid) {
  TVirtualTreeModel tree;
  TProcessManager pm;
  pm.Update(&tree);
  TVirtualNode* n = pm.FindNode_ByID(&tree, pid);
  ASSERT_NE(n, nullptr);
  TTreeData_Process* d = TProcessManager::Data(n);
  EXPECT_TRUE(d->IsCriticalSystemProcess);
  EXPECT_EQ(PT::openAccess(pid), PT::PROCESS_QUERY_LIMITED_INFORMATION);
  const quint64 start = d->StartTime;
  const quint8 priority = d->Priority;
  EXPECT_FALSE(pm.TerminateProcess(&tree, n));
  EXPECT_FALSE(PT::endProcess(pid, start));
  EXPECT_EQ(PT::startTimeOf(pid), start) << "still running";
  ASSERT_EQ(pm.FindNode_ByID(&tree, pid), n);
  EXPECT_FALSE(PT::setPriorityClass(pid, start, PT::IDLE_PRIORITY_CLASS));
  EXPECT_FALSE(PT::setPriorityClass(pid, start, PT::HIGH_PRIORITY_CLASS));
  pm.ChangePriority(&tree, n, 5);
  pm.Update(&tree);
  EXPECT_EQ(TProcessManager::Data(pm.FindNode_ByID(&tree, pid))->Priority, priority);
}

// Run by the next test as another user, never on its own (it needs the process to look at).
TEST(RealProcessesAsAnotherUser, DISABLED_OthersProcessIsCriticalAndStays) {
  const quint32 pid = qEnvironmentVariable("TRV_PM_OTHER_PID").toUInt();
  ASSERT_NE(pid, 0u);
  ASSERT_NE(::geteuid(), 0u);
  checkOthersProcess(pid);
}

TEST(RealProcessesAsAnotherUser, OthersProcessIsCriticalAndStays) {
  if (::geteuid() != 0) {
    // Unprivileged already: the first process of the machine belongs to someone else.
    QFileInfo init(QStringLiteral("/proc/1"));
    if (!init.exists() || init.ownerId() == ::geteuid())
      GTEST_SKIP() << "no process of another user to look at";
    checkOthersProcess(1);
    return;
  }
  const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
  if (setpriv.isEmpty())
    GTEST_SKIP() << "setpriv (util-linux) is needed to look at a root process as nobody";
  // The test binary must be reachable by nobody along its whole path.
  for (QString dir = QCoreApplication::applicationDirPath(); dir != u"/"; dir = QFileInfo(dir).path())
    if (!(QFileInfo(dir).permissions() & QFileDevice::ExeOther))
      GTEST_SKIP() << "nobody cannot reach the test binary: " << dir.toStdString();
  Child target(QStringLiteral("sleep"), {kForever});
  ASSERT_TRUE(waitFor([&] { return asleep(target.pid()); }));
  const quint64 start = PT::startTimeOf(target.pid());
  QProcess check;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TRV_PM_OTHER_PID"), QString::number(target.pid()));
  env.remove(QStringLiteral("HOME"));
  check.setProcessEnvironment(env);
  check.setWorkingDirectory(QDir::tempPath());
  check.setProcessChannelMode(QProcess::MergedChannels);
  check.start(setpriv, {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                        QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=RealProcessesAsAnotherUser.DISABLED_*")});
  ASSERT_TRUE(check.waitForFinished(60000));
  const QString out = QString::fromUtf8(check.readAll());
  EXPECT_EQ(check.exitCode(), 0) << out.toStdString();
  EXPECT_TRUE(out.contains(QLatin1String("[  PASSED  ] 1 test"))) << out.toStdString();
  EXPECT_EQ(PT::startTimeOf(target.pid()), start) << "the process of another user runs on";
}

#ifdef TRV_PM_PROBE_EXE
// A Windows program Wine runs is listed under its Windows path and the description of its
// version resource, not as Wine's loader.
TEST(RealProcessesUnderWine, WindowsProgramIsListedByItsWindowsName) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix real;
  auto machine = real.open();
  const QString tools = real.prefix() + QStringLiteral("/drive_c/tools");
  ASSERT_TRUE(QDir().mkpath(tools));
  ASSERT_TRUE(QFile::copy(QStringLiteral(TRV_PM_PROBE_EXE), tools + QStringLiteral("/pmprobe.exe")));
  // Runs until the stop file exists.
  std::thread run([&] { real.wine({QStringLiteral("C:\\tools\\pmprobe.exe"), QStringLiteral("C:\\tools\\stop")}); });
  const auto stop = [&] {
    QFile f(tools + QStringLiteral("/stop"));
    f.open(QIODevice::WriteOnly);
    f.close();
    run.join();
  };
  TVirtualTreeModel tree;
  TProcessManager pm;
  const TTreeData_Process* probe = nullptr;
  waitFor([&] {
    pm.Update(&tree);
    for (TVirtualNode* n : tree.AllNodes()) {
      const TTreeData_Process* d = TProcessManager::Data(n);
      if (d && d->FileName.compare(QLatin1String("pmprobe.exe"), Qt::CaseInsensitive) == 0)
        probe = d;
    }
    return probe != nullptr;
  }, 60000);
  if (!probe) {
    stop();
    FAIL() << "the program was not listed by its Windows name";
  }
  EXPECT_EQ(probe->FullPath.toLower(), QStringLiteral("c:\\tools\\pmprobe.exe"));
  EXPECT_EQ(probe->Description, QStringLiteral("Process list probe"));
  EXPECT_EQ(probe->Company, QStringLiteral("Trevanto Test Makers"));
  EXPECT_FALSE(probe->IsCriticalSystemProcess);
  stop();
}
#endif

TEST(ProcessTableHost, KernelThreadsAreSystemsAndIdleHoldsTheIdleTime) {
  QList<PT::Instance> list;
  ASSERT_TRUE(PT::read(&list));
  ASSERT_GE(list.size(), 3);
  EXPECT_EQ(list[0].pid, 0u);
  EXPECT_GT(list[0].processorTime, 0u);
  EXPECT_EQ(list[1].pid, 4u);
  QSet<win::DWORD> seen;
  for (const PT::Instance& i : list) {
    EXPECT_FALSE(seen.contains(i.pid)) << i.pid;
    seen.insert(i.pid);
    if (i.pid > 4) {
      // No kernel thread is listed on its own (kthreadd is pid 2 on a plain host).
      QFile stat(QStringLiteral("/proc/%1/stat").arg(i.pid));
      if (stat.open(QIODevice::ReadOnly)) {
        PT::StatFields f;
        if (PT::parseStat(stat.readAll(), &f))
          EXPECT_EQ(f.flags & 0x00200000ull, 0ull) << i.pid;
      }
    }
  }
  EXPECT_TRUE(seen.contains(win::DWORD(::getpid())));
}

} // namespace
