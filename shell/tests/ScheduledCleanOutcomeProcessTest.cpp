// The scheduled one-click run started as the real program, the drive cleaner alone on, on a
// machine that refuses some of its files for real: the run names what stayed and why, its
// summary counts only what went, the statistics agree, and the exit code says "done in part"
// when the machine refused an item. A folder the search may not read is named in its output.
#include "foundation/UnattendedRun.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/stats.h"
#include "platform/Machine.h"
#include "platform/MachineTemplate.h"
#include "shell/ProgramStart.h"
#include "shell/tests/TaskRun.h"
#include "tests/testkit/ChildHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Named: the build joins test files, whose helpers have the same names.
namespace scheduled_clean_outcome {

// The watchdog of every run: only a run that hangs reaches it.
constexpr int kLimitMs = 180000;
const QString kTemp = u"AppData/Local/Temp/"_s;

enum class Refusal { None, ReadOnlyInReadOnlyFolder, FolderWithoutWrite, Immutable, UnreadableFolder };

struct Case {
  const char* what;
  Refusal refusal;
  int exitCode;
  const char* line;  // a "***" line the run writes
};

// A new user's machine with the program installed and the one-click run set to the drive
// cleaner alone, its files as the case wants them.
struct Machine {
  Machine() {
    QString error;
    EXPECT_TRUE(platform::Machine::createFromTemplate(prefix(), &error)) << error.toStdString();
    EXPECT_TRUE(QDir().mkpath(ProgramStart::ProgramFolderOf(prefix())));
    inRegistry([] {
      for (const char* box : {"CheckBox_OCO_IC", "CheckBox_OCO_RC", "CheckBox_OCO_PTC", "CheckBox_DC4_OCO"})
        EXPECT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QString::fromLatin1(box), 0));
      EXPECT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"CheckBox_OCO_DC"_s, 1));
      // Read-only files are listed too, so the machine has one to refuse.
      EXPECT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey,
                                           u"CheckBox_Optionen_DC_IgnoreWriteProtected"_s, 0));
    });
  }
  ~Machine() {
    for (const QString& f : immutable)
      QProcess::execute(u"chattr"_s, {u"-i"_s, f});
    for (const QString& f : modes)
      ::chmod(QFile::encodeName(f).constData(), 0755);
  }
  QString prefix() const { return dir.path() + u"/machine"_s; }
  QString profile(const QString& path) const {
    return prefix() + u"/drive_c/Users/"_s + platform::MachineTemplate::hostUserName() + u'/' + path;
  }
  void write(const QString& path) const {
    QDir().mkpath(QFileInfo(profile(path)).absolutePath());
    QFile f(profile(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("junk");
  }
  bool there(const QString& path) const { return QFileInfo::exists(profile(path)); }
  bool chmod(const QString& host, mode_t mode) {
    modes << host;
    return ::chmod(QFile::encodeName(host).constData(), mode) == 0;
  }
  bool makeImmutable(const QString& host) {
    if (QProcess::execute(u"chattr"_s, {u"+i"_s, host}) != 0)
      return false;
    immutable << host;
    return true;
  }
  void inRegistry(const std::function<void()>& work) const {
    QString error;
    auto machine = platform::Machine::open(prefix(), {}, &error);
    ASSERT_TRUE(machine) << error.toStdString();
    const auto previous = platform::Machine::currentShared();
    platform::Machine::setCurrent(machine);
    work();
    platform::Machine::setCurrent(previous);
    ASSERT_TRUE(machine->flush(&error)) << error.toStdString();
  }
  qint64 stat(const QString& counter) const {
    qint64 n = 0;
    inRegistry([&] { n = stats::Stats_Get(counter); });
    return n;
  }
  QTemporaryDir dir;
  QStringList modes;
  QStringList immutable;
};

struct RunResult : TaskRun {
  QStringList lines() const { return starLines(); }
  bool says(const QString& text, const QString& naming) const {
    for (const QString& l : lines())
      if (l.contains(text) && l.contains(naming))
        return true;
    return false;
  }
};

RunResult runScheduled(const testkit::ChildHome& home, const QString& prefix) {
  return {runTask(home, prefix, {u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s}, kLimitMs)};
}

class ScheduledCleanOutcome : public ::testing::TestWithParam<Case> {};

TEST_P(ScheduledCleanOutcome, TheRunSaysWhatStayedAndEndsWithItsCode) {
  const Case& c = GetParam();
  Machine m;
  testkit::ChildHome home;
  const QString freeFile = kTemp + u"free.tmp"_s;
  m.write(freeFile);
  QString stays;  // the file that stays, profile-relative
  switch (c.refusal) {
  case Refusal::None: break;
  case Refusal::ReadOnlyInReadOnlyFolder:
    stays = kTemp + u"ro/locked.tmp"_s;
    m.write(stays);
    ASSERT_TRUE(m.chmod(m.profile(stays), 0444));
    ASSERT_TRUE(m.chmod(QFileInfo(m.profile(stays)).absolutePath(), 0555));
    break;
  case Refusal::FolderWithoutWrite:
    stays = kTemp + u"closed/plain.tmp"_s;
    m.write(stays);
    ASSERT_TRUE(m.chmod(QFileInfo(m.profile(stays)).absolutePath(), 0555));
    break;
  case Refusal::Immutable:
    stays = kTemp + u"pinned.tmp"_s;
    m.write(stays);
    if (!m.makeImmutable(m.profile(stays)))
      GTEST_SKIP() << "chattr +i is not available here";
    break;
  case Refusal::UnreadableFolder:
    stays = kTemp + u"sealed/hidden.tmp"_s;
    m.write(stays);
    ASSERT_TRUE(m.chmod(QFileInfo(m.profile(stays)).absolutePath(), 0));
    break;
  }
  const qint64 filesBefore = m.stat(u"Files_deleted"_s);
  const RunResult r = runScheduled(home, m.prefix());
  if (r.exitCode == 126 && r.log.isEmpty())
    GTEST_SKIP() << "the file rights cannot be taken from the run here";
  ASSERT_TRUE(r.ended) << r.log.right(3000).toStdString();
  EXPECT_EQ(r.exitCode, c.exitCode) << r.lines().join(u'\n').toStdString();
  EXPECT_FALSE(m.there(freeFile)) << "the free file was not deleted";
  if (!stays.isEmpty()) {
    EXPECT_TRUE(m.there(stays) || c.refusal == Refusal::UnreadableFolder);
  }
  // The line names the item that stayed (or the folder not searched).
  const QString line = QString::fromUtf8(c.line);
  if (!line.isEmpty()) {
    const QString name = c.refusal == Refusal::UnreadableFolder ? u"\\sealed\\: "_s
                                                               : u"\\"_s + QFileInfo(stays).fileName() + u')';
    EXPECT_TRUE(r.says(line, name)) << "no line \"" << line.toStdString() << "\" naming " << name.toStdString()
                                    << " in:\n" << r.lines().join(u'\n').toStdString();
  }
  // The summary counts what went, says what stayed as the exit code does, and the statistics
  // grew by the files that went.
  static const QRegularExpression done(QRegularExpression::escape(UnattendedRun::WorkDoneLine()) +
                                       u": (\\d+) objects? deleted"_s);
  qint64 deleted = -1;
  bool staySaid = false;
  for (const QString& l : r.lines())
    if (const QRegularExpressionMatch match = done.match(l); match.hasMatch()) {
      deleted = match.captured(1).toLongLong();
      staySaid = l.contains(u"stayed, refused by the machine"_s);
    }
  ASSERT_GE(deleted, 1) << r.lines().join(u'\n').toStdString();
  EXPECT_EQ(staySaid, c.exitCode == UnattendedRun::ExitPartly) << r.lines().join(u'\n').toStdString();
  EXPECT_EQ(m.stat(u"Files_deleted"_s) - filesBefore, deleted);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ScheduledCleanOutcome,
    ::testing::Values(
        Case{"AllGo", Refusal::None, UnattendedRun::ExitDone, ""},
        Case{"ReadOnlyFileInReadOnlyFolder", Refusal::ReadOnlyInReadOnlyFolder, UnattendedRun::ExitPartly,
             "DC: 1 stayed, refused by the machine: Access is denied. (1: "},
        Case{"FolderWithoutWritePermission", Refusal::FolderWithoutWrite, UnattendedRun::ExitPartly,
             "DC: 1 stayed, refused by the machine: Access is denied. (1: "},
        Case{"ImmutableFile", Refusal::Immutable, UnattendedRun::ExitPartly,
             "DC: 1 stayed, refused by the machine: Access is denied. (1: "},
        // Windows would not read it either: named, no failure of the deletion.
        Case{"FolderTheSearchMayNotRead", Refusal::UnreadableFolder, UnattendedRun::ExitDone,
             "DC: not searched: "}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

} // namespace scheduled_clean_outcome
