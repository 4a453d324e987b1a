// Every unattended run started as the real program on a machine it may work on ends by itself
// after its work, whatever the work found, with the exit code of the README's table; without
// "-CLOSE" its result window stays until it is closed, in every case alike; and a run that meets
// another instance says so and ends non-zero unless an interactive start took it over. Each
// case runs twice in a row on the same machine: the second run behaves as the first.
#include "foundation/UnattendedRun.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "platform/MachineTemplate.h"
#include "platform/SingleInstance.h"
#include "shell/ProgramStart.h"
#include "tests/testkit/ChildHome.h"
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
int expectedExit(Kind kind, Situation s) {
  using namespace UnattendedRun;
  const bool task = kind != Kind::Installer;
  switch (s) {
  case Situation::AnotherScheduled: return ExitRefused;
  case Situation::AnotherInteractive: return task ? ExitDone : ExitRefused;
  default: break;
  }
  switch (kind) {
  case Kind::Installer:
    return s == Situation::Findings || s == Situation::NothingFound ? ExitDone : -1;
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
  const int expected = expectedExit(sw.kind, s);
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
    if (otherHolds) {
      EXPECT_TRUE(r.log.contains(s == Situation::AnotherInteractive && sw.kind != Kind::Installer
                                     ? u"took this scheduled run over"_s
                                     : u"Another instance of"_s))
          << r.log.toStdString();
      EXPECT_FALSE(r.log.contains(u"MainForm -> OnShow Done"_s)) << "a window came up";
    } else if (sw.kind == Kind::OneClick || sw.kind == Kind::StartPage) {
      EXPECT_TRUE(r.log.contains(UnattendedRun::WorkDoneLine())) << r.log.right(3000).toStdString();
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
    EXPECT_TRUE(r.log.contains(round == 1 ? u"1 objects deleted"_s : u"nothing was found to delete"_s))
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

} // namespace unattended_end
