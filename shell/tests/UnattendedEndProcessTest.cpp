// Every unattended run started as the real program on a machine it may work on ends by itself
// after its work, whatever the work found, with the exit code of the README's table; without
// "-CLOSE" its result window stays until it is closed, in every case alike; a run that meets
// another instance, a person's window included, says what holds the machine and ends non-zero
// with nothing done. A scheduled run's last "***" line is its outcome, in the words of its exit
// code. Each case runs twice in a row on the same machine: the second run behaves as the first.
#include "foundation/UnattendedRun.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "platform/MachineTemplate.h"
#include "platform/SingleInstance.h"
#include "platform/WinPath.h"
#include "shell/ProgramStart.h"
#include "shell/nogui_Startup.h"
#include "tests/testkit/ChildHome.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/RealPrefix.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Named: the build joins test files, whose helpers have the same names.
namespace unattended_end {

// The watchdog of every run: only a run that hangs reaches it (a loaded machine takes seconds
// to start a Qt program; no result depends on how long a run took).
constexpr int kLimitMs = 180000;
const QString kInstance = u"Vantrelle_Trevanto27"_s;
// In the user's profile.
const QString kJunk = u"AppData/Local/Temp/left-over.tmp"_s;
const QString kChrome = u"AppData/Local/Google/Chrome/User Data/"_s;
const QString kChromeCache = kChrome + u"Default/Cache/Cache_Data/f_000001"_s;

enum class Kind { OneClick, StartPage, NoRun, Installer };

// The last line of a run's log that starts with "*** ".
QString lastStarLine(const QString& log) {
  const QStringList lines = log.split(u'\n');
  for (auto it = lines.crbegin(); it != lines.crend(); ++it)
    if (it->startsWith(u"*** "_s))
      return *it;
  return {};
}

struct Switch {
  QStringList args;
  Kind kind;
  bool closes() const { return kind == Kind::Installer || UnattendedRun::ClosesWhenDone(args); }
  QString name() const { return args.join(u' '); }
};

enum class Situation {
  Findings,            // a temporary file the drive cleaner finds
  NothingFound,        // after a run that cleaned up
  OneModuleOn,         // each module of the run alone (the others switched off)
  AllOff,              // every module of the run switched off
  BackupFails,         // the program folder's backup folder cannot be made
  BrowserRunning,      // a browser holds its profile, whose cache holds findings
  AnotherScheduled,    // a scheduled run's result window holds the machine
  AnotherInteractive,  // a person's window holds the machine
};

const char* situationName(Situation s) {
  switch (s) {
  case Situation::Findings: return "findings";
  case Situation::NothingFound: return "nothing found";
  case Situation::OneModuleOn: return "one module on";
  case Situation::AllOff: return "all modules off";
  case Situation::BackupFails: return "backup fails";
  case Situation::BrowserRunning: return "browser running";
  case Situation::AnotherScheduled: return "another scheduled run";
  case Situation::AnotherInteractive: return "another interactive start";
  }
  return "";
}

// The option that switches each module of a run on; empty for a run without modules.
QStringList moduleOptions(Kind kind) {
  switch (kind) {
  case Kind::OneClick: return {u"CheckBox_OCO_IC"_s, u"CheckBox_OCO_DC"_s, u"CheckBox_OCO_RC"_s, u"CheckBox_OCO_PTC"_s};
  case Kind::StartPage:
    return {u"CheckBox_Overview_IC_QX16"_s, u"CheckBox_Overview_DC_QX16"_s,  u"CheckBox_Overview_RC_QX16"_s,
            u"CheckBox_Overview_PTC"_s,     u"CheckBox_Overview_LNK_QX16"_s, u"CheckBox_Overview_SM_QX16"_s,
            u"CheckBox_Overview_OptimizeTweaks_QX16"_s, u"CheckBox_Overview_RecycleBin"_s};
  default: return {};
  }
}

// The exit code a run of Kind ends with in Situation; -1: the case does not apply.
int expectedExit(Kind kind, Situation s, bool setsUpBackgroundTuning) {
  using namespace UnattendedRun;
  switch (s) {
  case Situation::AnotherScheduled:
  case Situation::AnotherInteractive: return ExitRefused;
  default: break;
  }
  switch (kind) {
  case Kind::Installer:
    // The test machine has no service program for -SETUPKN2 to set up.
    return s == Situation::Findings || s == Situation::NothingFound ? (setsUpBackgroundTuning ? ExitRefused : ExitDone) : -1;
  case Kind::NoRun:
    return s == Situation::OneModuleOn || s == Situation::BrowserRunning ? -1 : ExitNothingToDo;
  case Kind::OneClick:
  case Kind::StartPage:
    return s == Situation::AllOff ? ExitNothingToDo : s == Situation::BackupFails ? ExitFailed : ExitDone;
  }
  return -1;
}

using testkit::ChildHome;

// The program as a child; killed if the test leaves it running.
class Program {
public:
  Program(const ChildHome& home, const QString& prefix, const QStringList& args) {
    m_process.setProcessEnvironment(home.env(prefix));
    m_process.start(QStringLiteral(TRV_QX27_BINARY), args);
    m_started = m_process.waitForStarted(kLimitMs);
  }
  ~Program() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(kLimitMs);
    }
  }
  bool started() const { return m_started; }
  bool running() const { return m_process.state() == QProcess::Running; }
  // Waits until the log holds Line or the program ended; false when the watchdog went off or
  // the program ended without the line.
  bool waitForLine(const QString& line) {
    QElapsedTimer t;
    t.start();
    while (!m_log.contains(line) && m_process.state() == QProcess::Running && t.elapsed() < kLimitMs) {
      m_process.waitForReadyRead(1000);
      m_log += QString::fromLocal8Bit(m_process.readAllStandardError());
    }
    m_log += QString::fromLocal8Bit(m_process.readAllStandardError());
    return m_log.contains(line);
  }
  // Waits for the end under the watchdog; false when it went off.
  bool waitForEnd() {
    const bool ended = m_process.waitForFinished(kLimitMs);
    m_log += QString::fromLocal8Bit(m_process.readAllStandardError());
    return ended;
  }
  int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }
  const QString& log() const { return m_log; }

private:
  QProcess m_process;
  QString m_log;
  bool m_started = false;
};

// A new user's machine (the one the program makes when there is none) with the program
// installed, its options and files as a case wants them, written while no program runs.
struct Machine {
  Machine() {
    QString error;
    EXPECT_TRUE(platform::Machine::createFromTemplate(prefix(), &error)) << error.toStdString();
    // Installed in the machine, as a scheduled run finds it.
    EXPECT_TRUE(QDir().mkpath(ProgramStart::ProgramFolderOf(prefix())));
  }
  QString prefix() const { return dir.path() + u"/machine"_s; }
  QString profile(const QString& path) const {
    return prefix() + u"/drive_c/Users/"_s + platform::MachineTemplate::hostUserName() + u'/' + path;
  }
  void write(const QString& path, const QByteArray& content) const {
    QDir().mkpath(QFileInfo(profile(path)).absolutePath());
    QFile f(profile(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
  }
  // Changes the registry through a machine of this process, closed again before a run.
  void inRegistry(const std::function<void()>& change) const {
    QString error;
    auto machine = platform::Machine::open(prefix(), {}, &error);
    ASSERT_TRUE(machine) << error.toStdString();
    const auto previous = platform::Machine::currentShared();
    platform::Machine::setCurrent(machine);
    change();
    platform::Machine::setCurrent(previous);
    ASSERT_TRUE(machine->flush(&error)) << error.toStdString();
  }
  void setOptions(const QStringList& names, bool on) const {
    inRegistry([&] {
      for (const QString& name : names)
        EXPECT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, name, on ? 1 : 0));
    });
  }
  void plantJunk() const { write(kJunk, QByteArray("junk")); }
  bool junkThere() const { return QFileInfo::exists(profile(kJunk)); }
  // A trace the privacy cleaner deletes only into a backup.
  static QString runHistoryKey() {
    return platform::MachineTemplate::defaultSid() + u"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMRU"_s;
  }
  void plantRunHistory() const {
    inRegistry([] {
      EXPECT_TRUE(quib_REG::Reg_WriteString(win::HKEY_USERS, runHistoryKey(), u"a"_s, u"notepad\\1"_s));
      EXPECT_TRUE(quib_REG::Reg_WriteString(win::HKEY_USERS, runHistoryKey(), u"MRUList"_s, u"a"_s));
    });
  }
  bool runHistoryThere() const {
    bool there = false;
    inRegistry([&there] { there = quib_REG::Reg_ValueExists(win::HKEY_USERS, runHistoryKey(), u"MRUList"_s); });
    return there;
  }
  // A file where the backup folder goes: no backup can be made, so nothing that needs one
  // may be changed.
  void blockBackups() const {
    const QString folder = ProgramStart::ProgramFolderOf(prefix()) + u"/Backups"_s;
    QDir(folder).removeRecursively();
    QFile f(folder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // The browser's cache with an entry, and its lock file held open by this process, as a
  // running browser holds it.
  std::unique_ptr<QFile> runBrowser() const {
    write(kChromeCache, QByteArray("cache entry"));
    write(kChrome + u"Default/Cache/Cache_Data/index"_s, QByteArray("idx"));
    auto lock = std::make_unique<QFile>(profile(kChrome + u"lockfile"_s));
    EXPECT_TRUE(lock->open(QIODevice::WriteOnly));
    return lock;
  }
  bool browserCacheThere() const { return QFileInfo::exists(profile(kChromeCache)); }
  QTemporaryDir dir;
};

struct Outcome {
  bool ended = false;
  int exitCode = -1;
  QString log;
};

// One run: a run that closes must end by itself; one that does not must say its work is done
// and keep its window until it is asked to close, then end with the same code.
Outcome runOnce(const ChildHome& home, const QString& prefix, const Switch& sw, bool otherHolds) {
  Outcome o;
  Program p(home, prefix, sw.args);
  EXPECT_TRUE(p.started());
  if (!p.started())
    return o;
  if (!sw.closes() && !otherHolds) {
    // The work is over, the window stays for the person.
    EXPECT_TRUE(p.waitForLine(UnattendedRun::WindowStaysLine())) << "the run did not tell its end:\n"
                                                                  << p.log().right(3000).toStdString();
    EXPECT_TRUE(p.running()) << "the result window did not stay";
    const QString run = platform::Machine::runFolderOf(prefix);
    EXPECT_EQ(platform::SingleInstance::send(run, kInstance, platform::SingleInstance::RequestClose, kLimitMs),
              QByteArray("OK"));
  }
  o.ended = p.waitForEnd();
  o.exitCode = p.exitCode();
  o.log = p.log();
  return o;
}

// Another instance that holds the machine while the case runs.
std::unique_ptr<Program> startOther(const ChildHome& home, const QString& prefix, Situation s) {
  if (s == Situation::AnotherScheduled) {
    auto other = std::make_unique<Program>(home, prefix, QStringList{u"-TASK"_s, u"-OCO"_s});
    EXPECT_TRUE(other->waitForLine(UnattendedRun::WindowStaysLine())) << other->log().toStdString();
    return other;
  }
  auto other = std::make_unique<Program>(home, prefix, QStringList{});
  // Up once its window answers.
  const QString run = platform::Machine::runFolderOf(prefix);
  QElapsedTimer t;
  t.start();
  while (other->running() && t.elapsed() < kLimitMs &&
         platform::SingleInstance::send(run, kInstance, platform::SingleInstance::RequestRestore, kLimitMs) != "OK")
    other->waitForLine(u"MainForm -> OnShow Done"_s);
  return other;
}

void endOther(std::unique_ptr<Program>& other, const QString& prefix) {
  if (!other)
    return;
  platform::SingleInstance::send(platform::Machine::runFolderOf(prefix), kInstance,
                                 platform::SingleInstance::RequestClose, kLimitMs);
  EXPECT_TRUE(other->waitForEnd()) << "the other instance did not close";
  other.reset();
}

// Runs one case twice on one machine prepared for it.
void runCase(const Switch& sw, Situation s, const QString& module = {}) {
  const int expected = expectedExit(sw.kind, s, sw.args.value(0) == u"-SETUPKN2"_s);
  if (expected < 0)
    return;
  SCOPED_TRACE(std::string(situationName(s)) + (module.isEmpty() ? "" : " " + module.toStdString()));
  Machine m;
  ChildHome home;
  const QStringList modules = moduleOptions(sw.kind);
  if (s == Situation::OneModuleOn) {
    m.setOptions(modules, false);
    m.setOptions({module}, true);
  } else if (s == Situation::AllOff) {
    m.setOptions(modules, false);
  } else if (s == Situation::BackupFails) {
    m.blockBackups();
  }
  std::unique_ptr<QFile> browser;
  if (s == Situation::BrowserRunning)
    browser = m.runBrowser();
  if (s == Situation::NothingFound) {
    // A first run that cleans up what there was.
    const Outcome first = runOnce(home, m.prefix(), {{u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s}, Kind::OneClick}, false);
    ASSERT_TRUE(first.ended) << first.log.toStdString();
  }
  std::unique_ptr<Program> other;
  const bool otherHolds = s == Situation::AnotherScheduled || s == Situation::AnotherInteractive;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("run " + std::to_string(round));
    if (s == Situation::Findings || s == Situation::BackupFails || s == Situation::OneModuleOn)
      m.plantJunk();
    if (s == Situation::BackupFails)
      m.plantRunHistory();
    if (otherHolds && !other)
      other = startOther(home, m.prefix(), s);
    const Outcome r = runOnce(home, m.prefix(), sw, otherHolds);
    ASSERT_TRUE(r.ended) << "the run did not end by itself:\n" << r.log.right(3000).toStdString();
    EXPECT_EQ(r.exitCode, expected) << r.log.right(3000).toStdString();
    const QString last = lastStarLine(r.log);
    if (otherHolds) {
      // Says what holds the machine, and that nothing was done.
      EXPECT_TRUE(last.startsWith(u"*** Another instance of"_s)) << r.log.toStdString();
      EXPECT_TRUE(last.contains(s == Situation::AnotherInteractive ? u"open in a person's window"_s
                                                                     : u"a scheduled run of it"_s))
          << last.toStdString();
      EXPECT_TRUE(last.contains(sw.kind == Kind::Installer ? u"this run did nothing"_s : u"nothing was cleaned"_s))
          << last.toStdString();
      EXPECT_FALSE(r.log.contains(u"MainForm -> OnShow Done"_s)) << "a window came up";
    } else if (sw.kind != Kind::Installer) {
      if (sw.kind != Kind::NoRun)
        EXPECT_TRUE(r.log.contains(UnattendedRun::WorkDoneLine())) << r.log.right(3000).toStdString();
      // The last line is the outcome, in the words of the exit code it ends with.
      EXPECT_TRUE(last.startsWith(u"*** "_s + UnattendedRun::OutcomeLead())) << r.log.right(3000).toStdString();
      EXPECT_TRUE(last.contains(u"(exit code %1)"_s.arg(r.exitCode))) << last.toStdString();
    }
    if (s == Situation::Findings && sw.kind == Kind::OneClick)
      EXPECT_FALSE(m.junkThere()) << "deleted without asking";
    if (s == Situation::BackupFails)
      EXPECT_TRUE(m.runHistoryThere()) << "deleted without its backup";
    if (s == Situation::BrowserRunning) {
      EXPECT_TRUE(r.log.contains(u"browser running, its data skipped: chrome.exe"_s)) << r.log.right(3000).toStdString();
      EXPECT_TRUE(m.browserCacheThere()) << "a running browser's data were deleted";
    }
    if (s == Situation::NothingFound && sw.kind == Kind::OneClick)
      EXPECT_TRUE(r.log.contains(u"nothing was found to delete"_s)) << r.log.right(3000).toStdString();
  }
  endOther(other, m.prefix());
}

const QList<Switch>& allSwitches() {
  static const QList<Switch> list = {
      {{u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s}, Kind::OneClick},
      {{u"-TASK"_s, u"-OCO"_s}, Kind::OneClick},
      {{u"-task"_s, u"-startpage"_s, u"-close"_s}, Kind::StartPage},
      {{u"-TASK"_s, u"-STARTPAGE"_s}, Kind::StartPage},
      {{u"-TASK"_s, u"-CLOSE"_s}, Kind::NoRun},
      {{u"-TASK"_s, u"-DEFRAG"_s, u"-CLOSE"_s}, Kind::NoRun},
      {{u"-REMOVEPLANNEDTASKS"_s}, Kind::Installer},
      {{u"-SETUPKN2"_s}, Kind::Installer},
      {{u"-ADDOCOTASK"_s}, Kind::Installer},
      {{u"-REMOVECONTEXT"_s}, Kind::Installer},
      {{u"-SETUPCONTEXT"_s}, Kind::Installer},
  };
  return list;
}

// One case per switch (they run side by side), each over every situation that applies.
class UnattendedEndProcess : public ::testing::TestWithParam<int> {};

TEST_P(UnattendedEndProcess, EndsAfterItsWorkWhateverItFound) {
  const Switch& sw = allSwitches().at(GetParam());
  SCOPED_TRACE(sw.name().toStdString());
  for (Situation s : {Situation::Findings, Situation::NothingFound, Situation::AllOff, Situation::BackupFails,
                      Situation::BrowserRunning, Situation::AnotherScheduled, Situation::AnotherInteractive})
    runCase(sw, s);
  // Each module alone, only for a run that closes (the ones that stay differ only in their end).
  if (sw.closes())
    for (const QString& module : moduleOptions(sw.kind))
      runCase(sw, Situation::OneModuleOn, module);
}

INSTANTIATE_TEST_SUITE_P(Switches, UnattendedEndProcess, ::testing::Range(0, int(allSwitches().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           QString name = allSwitches().at(info.param).name();
                           name.remove(u'-');
                           name.replace(u' ', u'_');
                           return name.toStdString();
                         });

// Three scheduled one-click runs in a row on one machine, the two that find nothing included:
// each ends by itself with exit code 0.
TEST(UnattendedEndProcess, ThreeScheduledOneClickRunsInARowEachEnd) {
  Machine m;
  ChildHome home;
  m.plantJunk();
  const Switch sw{{u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s}, Kind::OneClick};
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("run " + std::to_string(round));
    const Outcome r = runOnce(home, m.prefix(), sw, false);
    ASSERT_TRUE(r.ended) << r.log.right(3000).toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.log.right(3000).toStdString();
    EXPECT_FALSE(m.junkThere());
    EXPECT_TRUE(r.log.contains(round == 1 ? u"1 object deleted"_s : u"nothing was found to delete"_s))
        << r.log.right(3000).toStdString();
  }
}

// The same on a prefix Wine made itself.
TEST(UnattendedEndProcess, ThreeScheduledOneClickRunsInARowEndOnARealPrefix) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  ASSERT_TRUE(QDir().mkpath(ProgramStart::ProgramFolderOf(p.prefix())));
  ChildHome home;
  const Switch sw{{u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s}, Kind::OneClick};
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("run " + std::to_string(round));
    const Outcome r = runOnce(home, p.prefix(), sw, false);
    ASSERT_TRUE(r.ended) << r.log.right(3000).toStdString();
    EXPECT_EQ(r.exitCode, 0) << r.log.right(3000).toStdString();
  }
}

// ---- Runs that end before or without their work: each says why on its last "***" line ----

// The English text the language file gives (the test machine's interface language).
const QString kServiceProgramMissing =
    u"Background tuning needs the service program KinetraService.exe, which is not installed."_s;
const QString kTaskFile = u"C:\\Windows\\System32\\Tasks\\Vantrelle Trevanto"_s;

struct Ended {
  bool finished = false;
  int exitCode = -1;
  QString log;
};

// A run that must end by itself. WithoutFileRights: the child (and all it starts) keeps no
// right that passes over file modes, so root meets a read-only folder as any user does.
Ended runToEnd(const QProcessEnvironment& env, const QStringList& args, const QString& workingFolder = {},
               bool withoutFileRights = false) {
  Ended e;
  QProcess p;
  p.setProcessEnvironment(env);
  if (!workingFolder.isEmpty())
    p.setWorkingDirectory(workingFolder);
  if (withoutFileRights)
    p.setChildProcessModifier([] {
      for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    });
  p.start(QStringLiteral(TRV_QX27_BINARY), args);
  if (!p.waitForStarted(kLimitMs))
    return e;
  e.finished = p.waitForFinished(kLimitMs);
  if (!e.finished) {
    p.kill();
    p.waitForFinished(kLimitMs);
  }
  e.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  e.log = QString::fromLocal8Bit(p.readAllStandardError());
  return e;
}

QString taskFileOf(const Machine& m) {
  QString host;
  // The scheduler's store is the real System32, never the 32-bit view of it.
  m.inRegistry([&host] {
    const bool previous = platform::WinPath::setFsRedirection(false);
    host = platform::WinPath::toHost(kTaskFile);
    platform::WinPath::setFsRedirection(previous);
  });
  return host;
}

void plantTask(const Machine& m) {
  const QString host = taskFileOf(m);
  ASSERT_FALSE(host.isEmpty());
  ASSERT_TRUE(QDir().mkpath(QFileInfo(host).absolutePath()));
  QFile f(host);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<?xml version=\"1.0\"?><Task><Actions><Exec><Command>QX27.exe</Command></Exec></Actions></Task>");
}

// The installer's switches end with the code of what the machine holds afterwards and say so.
TEST(UnattendedEndProcess, InstallerSwitchesTellWhatTheMachineHoldsAfterwards) {
  enum class Setup { None, Task, TaskInReadOnlyFolder };
  const struct Case {
    const char* name;
    QStringList args;
    Setup setup;
    int exitCode;
    QString lastLine;  // what the last "***" line holds; empty: there is none
    bool taskAfter;
  } cases[] = {
      {"task removed", {u"-REMOVEPLANNEDTASKS"_s}, Setup::Task, UnattendedRun::ExitDone, {}, false},
      {"no task to remove", {u"-REMOVEPLANNEDTASKS"_s}, Setup::None, UnattendedRun::ExitDone, {}, false},
      {"task stays", {u"-REMOVEPLANNEDTASKS"_s}, Setup::TaskInReadOnlyFolder, UnattendedRun::ExitFailed,
       u"could not be removed, it stays"_s, true},
      {"no service program", {u"-SETUPKN2"_s}, Setup::None, UnattendedRun::ExitRefused, kServiceProgramMissing, false},
      {"context menu registered", {u"-SETUPCONTEXT"_s}, Setup::None, UnattendedRun::ExitDone, {}, false},
      {"context menu removed", {u"-REMOVECONTEXT"_s}, Setup::None, UnattendedRun::ExitDone, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    ChildHome home;
    if (c.setup != Setup::None)
      plantTask(m);
    const QString tasks = QFileInfo(taskFileOf(m)).absolutePath();
    if (c.setup == Setup::TaskInReadOnlyFolder)
      ASSERT_EQ(::chmod(QFile::encodeName(tasks).constData(), 0555), 0);
    const Ended r = runToEnd(home.env(m.prefix()), c.args, {}, c.setup == Setup::TaskInReadOnlyFolder);
    ::chmod(QFile::encodeName(tasks).constData(), 0755);
    ASSERT_TRUE(r.finished) << r.log.toStdString();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.log.toStdString();
    const QString last = lastStarLine(r.log);
    if (c.lastLine.isEmpty())
      EXPECT_TRUE(last.isEmpty()) << last.toStdString();
    else
      EXPECT_TRUE(last.startsWith(u"*** "_s) && last.contains(c.lastLine)) << r.log.toStdString();
    EXPECT_EQ(QFileInfo::exists(taskFileOf(m)), c.taskAfter) << r.log.toStdString();
  }
}

// Without a display a run nobody waits at takes the offscreen platform; a person's start says
// why it cannot start instead of aborting.
TEST(UnattendedEndProcess, WithoutADisplayRunsNobodyWaitsAtStillRun) {
  const struct Case {
    const char* name;
    QStringList args;
    QString platform;  // QT_QPA_PLATFORM; empty: unset
    int exitCode;
    QString lastLinePrefix;
  } cases[] = {
      {"scheduled run", {u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s}, {}, UnattendedRun::ExitDone,
       u"*** "_s + UnattendedRun::OutcomeLead() + u"done"_s},
      {"scheduled run asking for X11", {u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s}, u"xcb"_s, UnattendedRun::ExitDone,
       u"*** "_s + UnattendedRun::OutcomeLead() + u"done"_s},
      {"installer's switch", {u"-SETUPCONTEXT"_s}, {}, UnattendedRun::ExitDone, {}},
      {"person's start", {}, {}, UnattendedRun::ExitRefused, u"*** "_s + nogui_Startup::TextNoDisplay()},
      {"person's start asking for Wayland", {}, u"wayland"_s, UnattendedRun::ExitRefused,
       u"*** "_s + nogui_Startup::TextNoDisplay()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    ChildHome home;
    QProcessEnvironment env = home.env(m.prefix());
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      env.remove(QLatin1String(name));
    if (!c.platform.isEmpty())
      env.insert(u"QT_QPA_PLATFORM"_s, c.platform);
    const Ended r = runToEnd(env, c.args);
    ASSERT_TRUE(r.finished) << r.log.toStdString();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.log.toStdString();
    const QString last = lastStarLine(r.log);
    if (c.lastLinePrefix.isEmpty())
      EXPECT_TRUE(last.isEmpty()) << last.toStdString();
    else
      EXPECT_TRUE(last.startsWith(c.lastLinePrefix)) << r.log.toStdString();
  }
}

// Without WINEPREFIX and without a HOME (or with relative ones) no machine is named: the run
// refuses before it creates anything, neither at the root of the file system nor below its
// working folder (a canary here).
TEST(UnattendedEndProcess, WithoutAHomeNothingIsCreated) {
  const struct Case {
    const char* name;
    QString home;  // empty: unset
    QString data;  // XDG_DATA_HOME; empty: unset
  } cases[] = {
      {"no home", {}, {}},
      {"relative home", u"home"_s, {}},
      {"relative data folder", {}, u"data"_s},
  };
  const QString atRoot = u"/.local/share/trevanto"_s;
  const bool atRootBefore = QFileInfo::exists(atRoot);
  for (const Case& c : cases) {
    for (const QStringList& args : {QStringList{u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s}, QStringList{}}) {
      SCOPED_TRACE(std::string(c.name) + " " + args.join(u' ').toStdString());
      QProcessEnvironment env;
      env.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
      env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
      if (!c.home.isEmpty())
        env.insert(u"HOME"_s, c.home);
      if (!c.data.isEmpty())
        env.insert(u"XDG_DATA_HOME"_s, c.data);
      {
        // The same environment names no machine in this process: were it to, the child would
        // make one at the root, so the run is not started at all.
        const QByteArray home = qgetenv("HOME"), data = qgetenv("XDG_DATA_HOME"), prefix = qgetenv("WINEPREFIX");
        const bool hadHome = qEnvironmentVariableIsSet("HOME"), hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME"),
                   hadPrefix = qEnvironmentVariableIsSet("WINEPREFIX");
        qunsetenv("WINEPREFIX");
        c.home.isEmpty() ? qunsetenv("HOME") : qputenv("HOME", c.home.toLocal8Bit());
        c.data.isEmpty() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", c.data.toLocal8Bit());
        const QString named = platform::Machine::resolvePrefix();
        hadHome ? qputenv("HOME", home) : qunsetenv("HOME");
        hadData ? qputenv("XDG_DATA_HOME", data) : qunsetenv("XDG_DATA_HOME");
        hadPrefix ? qputenv("WINEPREFIX", prefix) : qunsetenv("WINEPREFIX");
        ASSERT_TRUE(named.isEmpty()) << named.toStdString();
      }
      testkit::OutsideCanary canary;
      const Ended r = runToEnd(env, args, canary.path());
      ASSERT_TRUE(r.finished) << r.log.toStdString();
      EXPECT_EQ(r.exitCode, UnattendedRun::ExitRefused) << r.log.toStdString();
      EXPECT_EQ(lastStarLine(r.log), u"*** "_s + nogui_Startup::TextNoMachineNamed()) << r.log.toStdString();
      EXPECT_EQ(canary.changed(), QStringList());
      if (!atRootBefore)
        EXPECT_FALSE(QFileInfo::exists(atRoot)) << "a machine at the root of the file system";
    }
  }
}

} // namespace unattended_end
