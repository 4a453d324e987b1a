// Unattended runs (the scheduled task and the installer's switches) started as the real
// program on a machine it cannot work on: each ends by itself, non-zero, within seconds, puts
// up no box and no window, leaves the machine's files as they were and names the reason in its
// log.
#include "platform/Machine.h"
#include "shell/ProgramStart.h"
#include "shell/tests/ProgramAsUser.h"
#include "tests/testkit/ChildHome.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

enum class Fault { DamagedHive, ReadOnlyForUser, WineServerRunning, ProgramFolderMissing };

const char* faultName(Fault f) {
  switch (f) {
  case Fault::DamagedHive: return "user.reg cut in half";
  case Fault::ReadOnlyForUser: return "read-only machine, run as another user";
  case Fault::WineServerRunning: return "wineserver holds the machine";
  case Fault::ProgramFolderMissing: return "program folder missing";
  }
  return "";
}

struct Switches {
  QStringList args;
  bool scheduled;  // -TASK; the others are the installer's maintenance switches
};

const QList<Switches>& allSwitches() {
  static const QList<Switches> list = {
      {{u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s}, true},   {{u"-TASK"_s, u"-OCO"_s}, true},
      {{u"-TASK"_s, u"-STARTPAGE"_s, u"-CLOSE"_s}, true}, {{u"-task"_s, u"-startpage"_s}, true},
      {{u"-TASK"_s}, true},                           {{u"-REMOVEPLANNEDTASKS"_s}, false},
      {{u"-SETUPKN2"_s}, false},                      {{u"-ADDOCOTASK"_s}, false},
      {{u"-REMOVECONTEXT"_s}, false},                 {{u"-SETUPCONTEXT"_s}, false},
  };
  return list;
}

constexpr uid_t kNobody = 65534;

using testkit::ChildHome;

struct Outcome {
  bool started = false;
  bool finished = false;
  int exitCode = -1;
  qint64 ms = 0;
  QString log;
};

Outcome runProgram(const ChildHome& home, const QString& prefix, const QStringList& args, bool asNobody) {
  Outcome o;
  QProcess p;
  p.setProcessEnvironment(home.env(prefix));
  p.setWorkingDirectory(home.dir.path());
  if (asNobody)
    p.setChildProcessModifier([] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ::_exit(126);
    });
  QElapsedTimer t;
  t.start();
  const QString program = programAsUser(asNobody ? kNobody : ::geteuid());
  if (program.isEmpty()) return o;
  p.start(program, args);
  o.started = p.waitForStarted(5000);
  if (!o.started)
    return o;
  o.finished = p.waitForFinished(20000);
  o.ms = t.elapsed();
  if (!o.finished) {
    p.kill();
    p.waitForFinished(5000);
  }
  o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  o.log = QString::fromLocal8Bit(p.readAllStandardError());
  return o;
}

// A box the run put up (or would have, on a desktop): its caption opens the line. Log lines
// of the run start with "*** ".
QStringList boxLines(const QString& log) {
  QStringList out;
  for (const QString& line : log.split(u'\n'))
    if (line.startsWith(u"Vantrelle Trevanto 27: "_s))
      out << line;
  return out;
}

// The run's log names the reason on a line of its own.
bool logNames(const QString& log, const QString& reason) {
  for (const QString& line : log.split(u'\n'))
    if (line.startsWith(u"*** "_s) && line.contains(reason))
      return true;
  return false;
}

// The machine's files with the identity of each; a link counts by its target's name (a prefix's
// dosdevices lead to devices and to the host's root). The layer's own run folder (its
// instance lock) is no part of the machine.
QMap<QString, QByteArray> machineFiles(const QString& prefix) {
  QMap<QString, QByteArray> files;
  const QString run = platform::Machine::runFolderOf(prefix);
  QDirIterator it(prefix, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo fi = it.fileInfo();
    if (path == run || path.startsWith(run + u'/'))
      continue;
    if (fi.isSymLink()) {
      files.insert(path, fi.symLinkTarget().toUtf8());
    } else if (fi.isFile()) {
      // A write leaves a new modification time, a replacement another inode: cheaper than
      // hashing a real prefix's hundreds of megabytes before and after every run. (Not the
      // change time: Wine's program files are hard links shared with other tests' copies.)
      struct stat st {};
      files.insert(path, ::lstat(QFile::encodeName(path).constData(), &st) == 0
                             ? QByteArray::number(quint64(st.st_ino)) + ' ' + QByteArray::number(qint64(st.st_size)) + ' ' +
                                   QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' +
                                   QByteArray::number(qint64(st.st_mtim.tv_nsec))
                             : QByteArray("unreadable"));
    } else if (fi.isDir()) {
      files.insert(path, QByteArray("folder"));
    }
  }
  return files;
}

// Every folder from `folder` up to the root readable and enterable by every user (the test's
// temporary folders are the test user's alone).
void openToEveryone(const QString& folder) {
  for (QString f = QFileInfo(folder).absoluteFilePath(); !f.isEmpty() && f != QDir::rootPath();
       f = QFileInfo(f).path()) {
    struct stat st {};
    const QByteArray path = QFile::encodeName(f);
    if (::stat(path.constData(), &st) == 0 && (st.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH))
      ::chmod(path.constData(), (st.st_mode & 07777) | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH);
  }
}

} // namespace

// One case per fault, each over every switch: the faults run side by side.
class UnattendedRunProcess : public ::testing::TestWithParam<Fault> {};

TEST_P(UnattendedRunProcess, FaultsEndTheRunWithoutABoxAndChangeNothing) {
  const bool root = ::getuid() == 0;
  std::unique_ptr<testkit::RealPrefix> wine;
  const Fault fault = GetParam();
  SCOPED_TRACE(faultName(fault));
  if (fault == Fault::ReadOnlyForUser && !root) {
    // The folder is the test user's own: only root can run the child as another user.
    GTEST_SKIP() << faultName(fault) << ": the tests do not run as root";
  }
  if (fault == Fault::WineServerRunning && !testkit::WineAvailable()) {
    if (qEnvironmentVariableIsSet("CI"))
      FAIL() << "wine is required on CI";
    GTEST_SKIP() << faultName(fault) << ": wine is not available";
  }
  for (const Switches& s : allSwitches()) {
    // The installer's switches install the program's files into the machine: for them a
    // missing program folder is no fault.
    if (fault == Fault::ProgramFolderMissing && !s.scheduled)
      continue;
    const QString what = s.args.join(u' ');
    SCOPED_TRACE(what.toStdString());
    testkit::TestMachineOptions o;
    o.open = false;
    o.makeCurrent = false;
    std::unique_ptr<testkit::TestMachine> m;
    QString prefix;
    if (fault == Fault::WineServerRunning) {
      if (!wine) {
        wine = std::make_unique<testkit::RealPrefix>(testkit::PrefixVersion::Default);
        ASSERT_GT(wine->startServer(), 0);
      }
      prefix = wine->prefix();
    } else {
      m = std::make_unique<testkit::TestMachine>(o);
      prefix = m->prefix();
    }
    if (fault != Fault::ProgramFolderMissing)
      ASSERT_TRUE(QDir().mkpath(ProgramStart::ProgramFolderOf(prefix)));
    QString reason;
    switch (fault) {
    case Fault::DamagedHive: {
      // Cut in half, inside the name of a key (as a crash or a full disk leaves it).
      QFile hive(prefix + u"/user.reg"_s);
      ASSERT_TRUE(hive.open(QIODevice::ReadWrite));
      const QByteArray text = hive.readAll();
      const qsizetype key = text.indexOf("\n[", text.size() / 2);
      ASSERT_GT(key, 0);
      ASSERT_TRUE(hive.resize(key + 5));
      reason = u"user.reg"_s;
      break;
    }
    case Fault::ReadOnlyForUser: {
      // Root's machine, readable by everyone, writable by root alone.
      QDirIterator it(prefix, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink())
          openToEveryone(it.filePath());
      }
      openToEveryone(prefix);
      reason = u"is read-only"_s;
      break;
    }
    case Fault::WineServerRunning: reason = u"wineserver -k"_s; break;
    case Fault::ProgramFolderMissing: reason = u"program folder"_s; break;
    }
    const QMap<QString, QByteArray> before = machineFiles(prefix);
    ASSERT_FALSE(before.isEmpty());
    const bool asNobody = fault == Fault::ReadOnlyForUser;
    ChildHome home(asNobody ? kNobody : ::getuid());
    if (asNobody)
      openToEveryone(home.dir.path());
    const Outcome r = runProgram(home, prefix, s.args, asNobody);
    ASSERT_TRUE(r.started);
    if (asNobody && r.exitCode == 126 && r.log.isEmpty()) {
      std::fprintf(stderr, "skipped (%s): the program cannot be run as nobody here\n", faultName(fault));
      break;
    }
    EXPECT_TRUE(r.finished) << "the run waited for a person: " << r.log.toStdString();
    EXPECT_LT(r.ms, 20000);
    EXPECT_NE(r.exitCode, 0) << r.log.toStdString();
    EXPECT_TRUE(boxLines(r.log).isEmpty()) << "a box: " << boxLines(r.log).join(u'\n').toStdString();
    EXPECT_FALSE(r.log.contains(u"MainForm -> OnShow Done"_s)) << "a window came up";
    EXPECT_TRUE(logNames(r.log, reason)) << r.log.toStdString();
    const QMap<QString, QByteArray> after = machineFiles(prefix);
    QStringList changed;
    for (auto it = before.begin(); it != before.end(); ++it)
      if (after.value(it.key()) != it.value())
        changed << it.key();
    for (auto it = after.begin(); it != after.end(); ++it)
      if (!before.contains(it.key()))
        changed << it.key();
    EXPECT_TRUE(changed.isEmpty()) << "the machine's files changed: " << changed.join(u", "_s).toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, UnattendedRunProcess,
                         ::testing::Values(Fault::DamagedHive, Fault::ReadOnlyForUser, Fault::WineServerRunning,
                                           Fault::ProgramFolderMissing),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           switch (info.param) {
                           case Fault::DamagedHive: return std::string("DamagedHive");
                           case Fault::ReadOnlyForUser: return std::string("ReadOnlyForUser");
                           case Fault::WineServerRunning: return std::string("WineServerRunning");
                           case Fault::ProgramFolderMissing: return std::string("ProgramFolderMissing");
                           }
                           return std::string("Unknown");
                         });
