// The scheduled start-page run ("-TASK -STARTPAGE -CLOSE") started as the real program on a
// prefix Wine made, with the areas a case switches on: what it reports is what the disk and
// Wine's own reading of the registry hold afterwards. An item the file system keeps in the
// Recycle Bin is said and makes the run "done in part"; with the backup folder read-only the
// settings, which need a backup, change nothing, are said as skipped without a backup, and the
// run fails. Either way the outcome is one line, the last.
#include "foundation/UnattendedRun.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "shell/ProgramStart.h"
#include "shell/tests/TaskRun.h"
#include "tests/testkit/ChildHome.h"
#include "tests/testkit/RealPrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Named: the build joins test files, whose helpers have the same names.
namespace startpage_outcome {

// The watchdog of the run: only a run that hangs reaches it.
constexpr int kLimitMs = 300000;
const QString kTelemetryKey = u"HKLM\\Software\\Policies\\Microsoft\\Windows\\DataCollection"_s;

const QStringList kAreas = {u"CheckBox_Overview_IC_QX16"_s,  u"CheckBox_Overview_DC_QX16"_s,
                            u"CheckBox_Overview_RC_QX16"_s,  u"CheckBox_Overview_PTC"_s,
                            u"CheckBox_Overview_LNK_QX16"_s, u"CheckBox_Overview_SM_QX16"_s,
                            u"CheckBox_Overview_OptimizeTweaks_QX16"_s, u"CheckBox_Overview_RecycleBin"_s};

struct RunResult : TaskRun {
  QStringList outcomeLines() const { return starLines().filter(u"*** "_s + UnattendedRun::OutcomeLead()); }
  QString workDoneLine() const {
    const QStringList lines = starLines().filter(UnattendedRun::WorkDoneLine());
    return lines.isEmpty() ? QString() : lines.last();
  }
};

RunResult runStartPage(const testkit::ChildHome& home, const QString& prefix) {
  return {runTask(home, prefix, {u"-TASK"_s, u"-STARTPAGE"_s, u"-CLOSE"_s}, kLimitMs)};
}

// A prefix Wine made, with the program installed and only the areas On of the start page
// switched on; the child's desktop trash, whose items a case plants.
struct RunMachine {
  explicit RunMachine(const QStringList& on) {
    EXPECT_TRUE(QDir().mkpath(ProgramStart::ProgramFolderOf(wine.prefix())));
    QString error;
    auto machine = platform::Machine::open(wine.prefix(), {}, &error);
    EXPECT_TRUE(machine) << error.toStdString();
    if (!machine)
      return;
    const auto previous = platform::Machine::currentShared();
    platform::Machine::setCurrent(machine);
    for (const QString& area : kAreas)
      EXPECT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, area, on.contains(area) ? 1 : 0));
    platform::Machine::setCurrent(previous);
    EXPECT_TRUE(machine->flush(&error)) << error.toStdString();
  }
  ~RunMachine() {
    for (const QString& f : pinned)
      QProcess::execute(u"chattr"_s, {u"-i"_s, f});
    for (const QString& f : modes)
      ::chmod(QFile::encodeName(f).constData(), 0755);
  }
  QString trash() const { return home.dir.path() + u"/data/Trash"_s; }
  // An item in the trash, recycled from drive C's Temp folder, as the desktop's trash holds it.
  QString trashed(const QString& name, const QByteArray& content) {
    QDir().mkpath(trash() + u"/files"_s);
    QDir().mkpath(trash() + u"/info"_s);
    QFile file(trash() + u"/files/"_s + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    QFile info(trash() + u"/info/"_s + name + u".trashinfo"_s);
    EXPECT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("[Trash Info]\nPath=" + QFile::encodeName(wine.prefix() + u"/drive_c/windows/temp/"_s + name) +
               "\nDeletionDate=2026-01-02T03:04:05\n");
    return file.fileName();
  }
  bool pin(const QString& host) {
    if (QProcess::execute(u"chattr"_s, {u"+i"_s, host}) != 0)
      return false;
    pinned << host;
    return true;
  }
  bool readOnly(const QString& host) {
    modes << host;
    return QDir().mkpath(host) && ::chmod(QFile::encodeName(host).constData(), 0555) == 0;
  }
  testkit::RealPrefix wine;
  testkit::ChildHome home;
  QStringList pinned;
  QStringList modes;
};

// Checks shared by every case: the run ended by itself, and its outcome is one line, the last
// "***" line, with the exit code the run ended with.
void expectOneOutcomeLineLast(const RunResult& r) {
  ASSERT_TRUE(r.ended) << r.log.right(3000).toStdString();
  const QStringList outcome = r.outcomeLines();
  ASSERT_EQ(outcome.size(), 1) << r.starLines().join(u'\n').toStdString();
  EXPECT_EQ(r.starLines().last(), outcome.first()) << r.starLines().join(u'\n').toStdString();
  EXPECT_TRUE(outcome.first().contains(u"(exit code %1)"_s.arg(r.exitCode))) << outcome.first().toStdString();
}

TEST(StartPageOutcomeProcess, AnItemTheBinKeepsIsSaidAndTheRunIsDoneInPart) {
  TRV_REQUIRE_WINE();
  RunMachine s({u"CheckBox_Overview_RecycleBin"_s});
  const QString free = s.trashed(u"free.tmp"_s, "12345");
  const QString kept = s.trashed(u"pinned.tmp"_s, "123");
  if (!s.pin(kept))
    GTEST_SKIP() << "chattr +i is not available here";
  const RunResult r = runStartPage(s.home, s.wine.prefix());
  if (r.exitCode == 126 && r.log.isEmpty())
    GTEST_SKIP() << "the file rights cannot be taken from the run here";
  expectOneOutcomeLineLast(r);
  EXPECT_EQ(r.exitCode, UnattendedRun::ExitPartly) << r.starLines().join(u'\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(free));
  EXPECT_TRUE(QFileInfo::exists(kept));
  EXPECT_TRUE(QFileInfo::exists(s.trash() + u"/info/pinned.tmp.trashinfo"_s)) << "the item that stayed is no longer listed";
  EXPECT_TRUE(r.outcomeLines().first().contains(u"1 item done, 1 refused by the machine"_s))
      << r.outcomeLines().first().toStdString();
  // The item that stayed is named with the layer's reason.
  EXPECT_FALSE(r.starLines().filter(u"Recycle Bin: 1 stayed, refused by the machine: Access is denied. (1: "_s)
                   .filter(u"pinned.tmp"_s)
                   .isEmpty())
      << r.starLines().join(u'\n').toStdString();
  EXPECT_FALSE(r.workDoneLine().endsWith(u"went through every area that is switched on."_s)) << r.workDoneLine().toStdString();
}

TEST(StartPageOutcomeProcess, WithTheBackupFolderReadOnlyNothingThatNeedsOneChanges) {
  TRV_REQUIRE_WINE();
  RunMachine s({u"CheckBox_Overview_OptimizeTweaks_QX16"_s, u"CheckBox_Overview_RecycleBin"_s});
  const QString trashed = s.trashed(u"later.tmp"_s, "1234");
  ASSERT_TRUE(s.readOnly(ProgramStart::ProgramFolderOf(s.wine.prefix()) + u"/Backups"_s));
  const RunResult r = runStartPage(s.home, s.wine.prefix());
  if (r.exitCode == 126 && r.log.isEmpty())
    GTEST_SKIP() << "the file rights cannot be taken from the run here";
  expectOneOutcomeLineLast(r);
  EXPECT_EQ(r.exitCode, UnattendedRun::ExitFailed) << r.starLines().join(u'\n').toStdString();
  // Wine reads the setting as it was: the policy value was never written. The bin needs no
  // backup: it is emptied all the same, and counted as done.
  EXPECT_EQ(s.wine.regValue(kTelemetryKey, u"AllowTelemetry"_s), u"missing"_s);
  EXPECT_FALSE(QFileInfo::exists(trashed));
  // Said as left for want of a backup, not as refused by the machine, and not as a run that
  // went through every area.
  const QString outcome = r.outcomeLines().first();
  EXPECT_TRUE(outcome.contains(u"skipped without a backup"_s)) << outcome.toStdString();
  EXPECT_FALSE(outcome.contains(u"refused by the machine"_s)) << outcome.toStdString();
  EXPECT_FALSE(r.starLines().filter(u"Settings: "_s).filter(u"skipped without a backup"_s).isEmpty())
      << r.starLines().join(u'\n').toStdString();
  EXPECT_FALSE(r.workDoneLine().contains(u"went through every area"_s)) << r.workDoneLine().toStdString();
}

} // namespace startpage_outcome
