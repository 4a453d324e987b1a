/*
 * Checks how a registry hive is saved to a file and how a saved copy takes the hive's place the
 * next time the machine opens. RegSaveKeyW writes the copy and RegReplaceKeyW records a pending
 * entry; reopening the machine, or calling applyPending on its prefix, then does the swap, writing
 * the backup first, the hive second and dropping the entry last. The tests compare file bytes
 * before and after, and read the list of skipped swaps to learn why a swap was dropped. Fault
 * injectors and the gap hook are process-wide, so a test that arms them also has to clear them.
 */
#include "platform/WinRegSave.h"

#include "platform/HiveFile.h"
#include "platform/HiveReplacement.h"
#include "platform/HiveTempFiles.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/RegistryStore.h"
#include "platform/WinReg.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace win;
using namespace Qt::StringLiterals;
using platform::HiveFile;
namespace HR = platform::HiveReplacement;

namespace {

// A file that can't be opened reads as empty, so a missing file and an empty one look alike here;
// tests that care about the difference ask QFile::exists as well.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// calling test is marked failed but carries on.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Empty input is rejected before parsing, so a hive that readAll could not open never counts as
// whole.
bool parses(const QByteArray& bytes) {
  platform::HiveData hd;
  QString e;
  return !bytes.isEmpty() && HiveFile::parse(bytes, QStringLiteral("t"), &hd, &e);
}

// A machine whose system.reg carries slack Wine never writes (comments, CR LF), so its compact
// copy differs from the file.
struct SlackMachine {
  // The machine is built unopened so that the constructor below can edit system.reg on disk before
  // anything has loaded it.
  testkit::TestMachine tm{[] {
    testkit::TestMachineOptions o;
    o.open = false;
    return o;
  }()};
  QString systemReg() const { return tm.prefix() + QStringLiteral("/system.reg"); }
  SlackMachine() {
    QByteArray text = readAll(systemReg());
    // Each blank line gains a comment line before it. The hive keeps its keys and values, but its
    // text grows, which is what lets a test tell the original from the copy by bytes alone.
    text.replace("\n\n", "\n;; a comment Wine never writes\n\n");
    writeAll(systemReg(), text);
    tm.reopen();
  }
  QString copyWin() const { return QStringLiteral("C:\\system.compact"); }
  QString copyHost() const { return tm.hostPath(copyWin()); }
  QString backupHost() const { return tm.hostPath(QStringLiteral("C:\\system.compact_QX9backup")); }
  // Returns the first error met: any non-zero result of the save ends the call before a
  // replacement is recorded, so ERROR_SUCCESS means that the copy exists and its entry is pending.
  LONG saveAndReplace() {
    if (LONG r = RegSaveKeyW(HKEY_LOCAL_MACHINE, copyWin())) return r;
    return RegReplaceKeyW(HKEY_LOCAL_MACHINE, QString(), copyWin(), QStringLiteral("C:\\system.compact_QX9backup"));
  }
  // The swap recorded and left to the next opening, the machine no longer current: the hive
  // before it and the copy it puts in place.
  bool pendSwap(QByteArray* old, QByteArray* copy) {
    *old = readAll(systemReg());
    // The old hive is read before this call and the copy after it, because the copy does not exist
    // until the save has run.
    if (saveAndReplace() != ERROR_SUCCESS) return false;
    *copy = readAll(copyHost());
    // Writes out what the machine still holds before it is let go, so that a test can then call
    // applyPending on the bare prefix and see the swap on its own.
    tm.machine()->flush();
    platform::Machine::setCurrent(nullptr);
    return true;
  }
};

} // namespace

TEST(HiveSave, WritesTheStoresHiveTextAndRefusesExistingFilesAndInnerKeys) {
  testkit::TestMachine tm;
  HKEY k = 0;
  // The key is created but not flushed, so it lives in the store alone when the hive is saved
  // further down.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Unsaved"), 0, KEY_ALL_ACCESS, &k, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  const QString sid = tm.machine()->userSid();
  HKEY user = 0;
  // HKEY_USERS with the user's SID names the root of the user hive, which RegSaveKeyW accepts; a
  // key below a root, such as Software further down, is refused.
  ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, sid, 0, KEY_READ, &user), ERROR_SUCCESS);
  ASSERT_EQ(RegSaveKeyW(user, QStringLiteral("C:\\user.copy")), ERROR_SUCCESS);
  // Unsaved changes are part of the copy: it is the store's hive, not the file.
  const QByteArray copy = tm.readFile(QStringLiteral("C:\\user.copy"));
  EXPECT_EQ(copy, tm.machine()->registry().serializeHive(platform::RegistryStore::UserHive));
  // The hive text doubles the backslash in key names, and C++ doubles each again, hence four here
  // for the two in the file.
  EXPECT_TRUE(copy.contains("[Software\\\\Unsaved]"));
  EXPECT_EQ(RegSaveKeyW(user, QStringLiteral("C:\\user.copy")), ERROR_ALREADY_EXISTS);
  RegCloseKey(user);

  HKEY inner = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software"), 0, KEY_READ, &inner), ERROR_SUCCESS);
  EXPECT_EQ(RegSaveKeyW(inner, QStringLiteral("C:\\inner.copy")), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegReplaceKeyW(inner, QString(), QStringLiteral("C:\\user.copy"), QStringLiteral("C:\\b")), ERROR_INVALID_PARAMETER);
  RegCloseKey(inner);
  // The new key has left the user hive dirty, and saving a copy is no flush; only this call is
  // expected to clear the mark.
  EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_FALSE(tm.machine()->registry().isDirty(platform::RegistryStore::UserHive));
}

// Saves killed half-way leave their new hive beside the old one ("<hive>.trv<pid>-<n>.tmp"),
// swaps a place-holder (".<hive>.trv-place<pid>").
// The next opening removes those of processes that are gone, and nothing else: no other name,
// no link (nor what it names), no folder, nothing of a running process, nothing below.
TEST(HiveSave, OpeningRemovesWhatKilledSavesLeftAndNothingElse) {
  // Ties the names spelled out by hand below to the real format. If nameFor changed its pattern,
  // the cases would otherwise test names that no save produces.
  const QByteArray own = platform::HiveTempFiles::nameFor("/p/system.reg");
  const QByteArray start = QByteArray("/p/system.reg.trv") + QByteArray::number(qint64(::getpid())) + '-';
  ASSERT_TRUE(own.startsWith(start)) << own.constData();
  ASSERT_TRUE(own.endsWith(".tmp"));
  // A child that exits at once provides the pid of a process that really existed and is now gone.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    ::_exit(0);
  // The child must be reaped: until then it stays as a zombie, and its pid still counts as an
  // existing process.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const QString dead = QString::number(child);
  const QString mine = QString::number(::getpid());

  testkit::TestMachine tm;
  const QString prefix = tm.prefix();
  QTemporaryDir outside;
  const QString outsideFile = outside.filePath(QStringLiteral("keep.txt"));
  enum Kind { File, Link, Folder };
  // Each name that must stay differs from a removable one in a single respect: a live pid (this
  // process, or 1, which always runs), an unknown hive name, extra characters after the pid or the
  // suffix, a leading zero, a link or folder instead of a file, or a place in a subfolder.
  const struct {
    QString name;
    Kind kind;
    bool removed;
  } cases[] = {
      {u"system.reg.trv"_s + dead + u"-0.tmp"_s, File, true},
      {u"user.reg.trv"_s + dead + u"-17.tmp"_s, File, true},
      {u"system.reg.trv"_s + mine + u"-3.tmp"_s, File, false},
      {u"system.reg.trv1-3.tmp"_s, File, false},
      {u"notes.txt.trv"_s + dead + u"-0.tmp"_s, File, false},
      {u"system.reg.trv"_s + dead + u"-0.tmp.keep"_s, File, false},
      {u"system.reg.trv"_s + dead + u"x-0.tmp"_s, File, false},
      {u".reg.trv"_s + dead + u"-0.tmp"_s, File, false},
      {u"system.reg.trv"_s + dead + u"-5.tmp"_s, Link, false},
      {u"userdef.reg.trv"_s + dead + u"-6.tmp"_s, Folder, false},
      {u"drive_c/x.reg.trv"_s + dead + u"-0.tmp"_s, File, false},
      // A hive swap's place-holders (".<name>.trv-place<pid>").
      {u".system.reg.trv-place"_s + dead, File, true},
      {u".system.reg_QX9backup.trv-place"_s + dead, File, true},
      {u".system.reg.trv-place"_s + mine, File, false},
      {u".user.reg.trv-place"_s + dead, Link, false},
      {u".userdef.reg.trv-place"_s + dead, Folder, false},
      {u"system.reg.trv-place"_s + dead, File, false},
      {u".system.reg.trv-place0"_s + dead, File, false},
      {u".system.reg.trv-place"_s + dead + u"x"_s, File, false},
      {u".trv-place"_s + dead, File, false},
      {u"drive_c/.system.reg.trv-place"_s + dead, File, false},
  };
  {
    QFile f(outsideFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("outside");
  }
  for (const auto& c : cases) {
    const QString path = prefix + u'/' + c.name;
    if (c.kind == File) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.name.toStdString();
      f.write(QByteArray(4096, 'x'));
    } else if (c.kind == Link) {
      ASSERT_TRUE(QFile::link(outsideFile, path));
    } else {
      ASSERT_TRUE(QDir().mkpath(path));
    }
  }
  tm.reopen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QFileInfo info(prefix + u'/' + c.name);
    // exists() follows links, so a link whose target had been deleted would look removed;
    // isSymLink() sees the link itself.
    EXPECT_EQ(!info.exists() && !info.isSymLink(), c.removed);
  }
  QFile f(outsideFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("outside"));
}

TEST(HiveReplace, NextOpeningSwapsTheHiveAndKeepsTheOldOneAsBackup) {
  SlackMachine m;
  const QByteArray old = readAll(m.systemReg());
  ASSERT_EQ(m.saveAndReplace(), ERROR_SUCCESS);
  const QByteArray copy = readAll(m.copyHost());
  // Guards the comparisons below: were the two texts equal, a swap that never happened would pass
  // as well.
  ASSERT_LT(copy.size(), old.size());
  // Nothing happens before the next opening.
  EXPECT_EQ(readAll(m.systemReg()), old);
  // Taking the list also empties it, so what is read after the reopening comes from that opening
  // alone.
  HR::takeSkipped();
  m.tm.reopen();
  EXPECT_EQ(readAll(m.systemReg()), copy);
  EXPECT_EQ(readAll(m.backupHost()), old);
  EXPECT_TRUE(HR::takeSkipped().isEmpty());
  EXPECT_FALSE(QFile::exists(m.copyHost()));
  EXPECT_TRUE(HR::pending(m.tm.prefix()).isEmpty());
}

TEST(HiveReplace, RefusedOnReadOnlyMachineAndForBrokenCopies) {
  testkit::TestMachineOptions o;
  o.readOnly = true;
  testkit::TestMachine ro(o);
  // Saving a copy works even on a read-only machine, so the denial that follows concerns the
  // replacement and not a missing copy.
  ASSERT_EQ(RegSaveKeyW(HKEY_LOCAL_MACHINE, QStringLiteral("C:\\s.copy")), ERROR_SUCCESS);
  EXPECT_EQ(RegReplaceKeyW(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("C:\\s.copy"), QStringLiteral("C:\\s.bak")),
            ERROR_ACCESS_DENIED);

  testkit::TestMachine tm;
  tm.writeFile(QStringLiteral("C:\\garbage.copy"), "not a hive\n");
  // The copy is examined when the replacement is requested: unreadable text and a missing file
  // each get their own error at once, without waiting for the next opening.
  EXPECT_EQ(RegReplaceKeyW(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("C:\\garbage.copy"), QStringLiteral("C:\\b")),
            ERROR_BADDB);
  EXPECT_EQ(RegReplaceKeyW(HKEY_LOCAL_MACHINE, QString(), QStringLiteral("C:\\missing.copy"), QStringLiteral("C:\\b")),
            ERROR_FILE_NOT_FOUND);
}

TEST(HiveReplace, CopyThatIsBrokenByTheNextOpeningIsNotApplied) {
  const struct {
    const char* name;
    std::function<void(const QString&)> spoil;
  } cases[] = {
      {"missing", [](const QString& p) { QFile::remove(p); }},
      {"empty", [](const QString& p) { writeAll(p, {}); }},
      {"truncated", [](const QString& p) { writeAll(p, readAll(p).left(40)); }},
      {"garbage", [](const QString& p) { writeAll(p, "WINE REGISTRY Version 2\n[unterminated\n"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlackMachine m;
    const QByteArray old = readAll(m.systemReg());
    // The copy is still good here, so the request is accepted; it is spoiled only afterwards,
    // which leaves the check at the next opening to catch it.
    ASSERT_EQ(m.saveAndReplace(), ERROR_SUCCESS);
    c.spoil(m.copyHost());
    HR::takeSkipped();
    m.tm.reopen();
    EXPECT_EQ(readAll(m.systemReg()), old);
    // The entry is dropped along with the failed swap, so later openings do not try it again.
    EXPECT_TRUE(HR::pending(m.tm.prefix()).isEmpty());
    // The start that was to replace the file says it did not.
    const QList<HR::Skipped> skipped = HR::takeSkipped();
    ASSERT_EQ(skipped.size(), 1);
    EXPECT_EQ(skipped[0].hiveFile, m.systemReg());
    EXPECT_EQ(skipped[0].why, HR::Skipped::Why::CopyUnusable);
  }
}

TEST(HiveReplace, HiveChangedAfterItsCopyIsKeptAndTheCopyDropped) {
  SlackMachine m;
  ASSERT_EQ(m.saveAndReplace(), ERROR_SUCCESS);
  HKEY k = 0;
  // This change is not in the copy already saved, so going ahead with the swap would lose it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Later"), 0, KEY_ALL_ACCESS, &k, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  HR::takeSkipped();
  m.tm.reopen();  // saves the change, then opens
  EXPECT_TRUE(readAll(m.systemReg()).contains("\\\\Later]"));
  EXPECT_FALSE(QFile::exists(m.copyHost()));
  // No backup appears because the swap is turned down before its first write.
  EXPECT_FALSE(QFile::exists(m.backupHost()));
  EXPECT_TRUE(HR::pending(m.tm.prefix()).isEmpty());
  const QList<HR::Skipped> skipped = HR::takeSkipped();
  ASSERT_EQ(skipped.size(), 1);
  EXPECT_EQ(skipped[0].hiveFile, m.systemReg());
  EXPECT_EQ(skipped[0].why, HR::Skipped::Why::HiveChanged);
  EXPECT_TRUE(HR::takeSkipped().isEmpty());
}

// A swap killed between the link of a place-holder and its rename leaves a whole copy of the
// hive under the place-holder's name, beside the backup or beside the hive, and its entry
// pending: the next opening removes it and finishes the swap.
TEST(HiveReplace, PlaceHoldersOfAKilledSwapGoAtTheNextOpening) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
    ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const QByteArray dead = QByteArray::number(qint64(child));
  // A failed ASSERT returns from the test early, so the hooks are cleared in a destructor; left
  // set, they would reach into later tests with references to dead locals.
  struct NoHooks {
    ~NoHooks() {
      platform::MachineFiles::setGapHook({});
      HiveFile::setSaveFaultInjector({});
    }
  } noHooks;
  const struct {
    const char* what;
    int place;  // the place-holder cut off: 0 the backup's, 1 the hive's
  } cases[] = {{"beside the backup", 0}, {"beside the hive", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SlackMachine m;
    QByteArray old, copy;
    ASSERT_TRUE(m.pendSwap(&old, &copy));
    const QString folder = c.place == 0 ? QFileInfo(m.backupHost()).absolutePath() : m.tm.prefix();
    const QByteArray name = QFile::encodeName(QFileInfo(c.place == 0 ? m.backupHost() : m.systemReg()).fileName());
    // Both names follow the same pattern and differ only in the pid: the one this process makes
    // itself, and the one a dead process would have left.
    const QString own = folder + u'/' + QFile::decodeName(platform::MachineFiles::placeHolderName(name, ::getpid()));
    const QString left = folder + u'/' + QFile::decodeName(platform::MachineFiles::placeHolderName(name, child));
    // What a process killed there leaves: the place-holder under its pid, the entry pending.
    int places = 0;
    bool cut = false;
    platform::MachineFiles::setGapHook([&](const char* gap) {
      // The counter moves only at the "place-rename" gap, since || stops at the first true
      // operand. For place 1, the first such gap compares 0 with 1 and returns; the second
      // compares 1 with 1 and goes on. For place 0 the first one matches.
      if (std::strcmp(gap, "place-rename") != 0 || places++ != c.place) return;
      ASSERT_TRUE(QFile::exists(own));
      // A hard link gives the finished place-holder a second name under the dead pid, which stays
      // behind when this process tidies up its own.
      ASSERT_EQ(::link(QFile::encodeName(own).constData(), QFile::encodeName(left).constData()), 0);
      cut = true;
    });
    // The rename fails only once the link has been made, so with place 1 the backup's rename goes
    // through and the hive's is the one stopped.
    HiveFile::setSaveFaultInjector([&](HiveFile::SaveStep s) { return cut && s == HiveFile::SaveStep::Rename; });
    HR::applyPending(m.tm.prefix());
    platform::MachineFiles::setGapHook({});
    HiveFile::setSaveFaultInjector({});
    // Without this, a gap that was never reached would leave the rest of the case testing an
    // ordinary swap.
    ASSERT_TRUE(cut);
    ASSERT_TRUE(QFile::exists(left));
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_EQ(readAll(m.systemReg()), old);
    EXPECT_FALSE(HR::pending(m.tm.prefix()).isEmpty());
    m.tm.reopen();
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_EQ(readAll(m.systemReg()), copy);
    EXPECT_EQ(readAll(m.backupHost()), old);
    EXPECT_TRUE(HR::pending(m.tm.prefix()).isEmpty());
    // The place-holders start with a dot, so QDir lists them only when asked for hidden entries.
    for (const QString& f : {m.tm.prefix(), QFileInfo(m.backupHost()).absolutePath()})
      EXPECT_EQ(QDir(f).entryList({QStringLiteral("*.trv-place*")}, QDir::AllEntries | QDir::Hidden | QDir::System),
                QStringList()) << f.toStdString();
  }
}

TEST(HiveReplace, InterruptionAtAnyStepLeavesAWholeHive) {
  // set(true) arms the fault and set(false) clears it, so the loop below can treat both kinds of
  // injector alike.
  struct Fault {
    const char* name;
    std::function<void(bool)> set;
  };
  // Fails one chosen occurrence of a save step. With Rename and skip 1, the first rename finds the
  // count at 0 and passes, the second finds it at 1 and fails, and later ones pass again.
  auto hiveStep = [](HiveFile::SaveStep s, int skip) {
    return [s, skip](bool on) {
      if (!on) return HiveFile::setSaveFaultInjector({});
      // The count sits behind a shared pointer because the lambda's own captures are const and
      // std::function may copy it; all copies then share one count, which starts afresh at each
      // arming.
      auto seen = std::make_shared<int>(0);
      HiveFile::setSaveFaultInjector([=](HiveFile::SaveStep x) { return x == s && (*seen)++ == skip; });
    };
  };
  auto swapStep = [](HR::Step s) {
    return [s](bool on) {
      if (!on) return HR::setStepFaultInjector({});
      HR::setStepFaultInjector([s](HR::Step x) { return x == s; });
    };
  };
  // The backup is the first atomic write, the hive the second.
  const Fault faults[] = {
      {"before backup", swapStep(HR::Step::BackupWritten)},
      {"before hive", swapStep(HR::Step::HiveWritten)},
      {"before entry dropped", swapStep(HR::Step::EntryDropped)},
      {"backup create", hiveStep(HiveFile::SaveStep::Create, 0)},
      {"backup write", hiveStep(HiveFile::SaveStep::Write, 0)},
      {"backup sync", hiveStep(HiveFile::SaveStep::Sync, 0)},
      {"backup rename", hiveStep(HiveFile::SaveStep::Rename, 0)},
      {"hive create", hiveStep(HiveFile::SaveStep::Create, 1)},
      {"hive write", hiveStep(HiveFile::SaveStep::Write, 1)},
      {"hive sync", hiveStep(HiveFile::SaveStep::Sync, 1)},
      {"hive rename", hiveStep(HiveFile::SaveStep::Rename, 1)},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    SlackMachine m;
    QByteArray old, copy;
    ASSERT_TRUE(m.pendSwap(&old, &copy));
    f.set(true);
    // The swap is run directly rather than through a reopening, so the fault hits this code alone
    // and is cleared before the machine opens again.
    HR::applyPending(m.tm.prefix());
    f.set(false);
    const QByteArray now = readAll(m.systemReg());
    // Which of the two it is depends on whether the fault came before or after the hive's rename;
    // a mixture or a cut-off file is what must not occur.
    EXPECT_TRUE(now == old || now == copy);
    // The next opening finishes the swap or drops it; the hive is whole either way.
    m.tm.reopen();
    const QByteArray after = readAll(m.systemReg());
    EXPECT_TRUE(after == old || after == copy);
    EXPECT_TRUE(parses(after));
    EXPECT_TRUE(HR::pending(m.tm.prefix()).isEmpty());
  }
}
