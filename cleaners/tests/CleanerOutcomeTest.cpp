// What the cleaners' deletions record is what the machine took: files it refused stay and are
// said with its reason, files in use and a running browser's data are kept by rule, folders
// the search could not read are named, only folders that left count, and registry deletions
// count once the store saved them.
#include "cleaners/CleanerOutcome.h"
#include "cleaners/registry/nogui_RC2.h"
#include "cleaners/tests/DriveCleanerTestKit.h"
#include "cleaners/tests/InternetCleanerTestKit.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/HiveFile.h"
#include "platform/Machine.h"
#include "platform/MachineProcesses.h"
#include "platform/RegistryStore.h"
#include "platform/tests/HeldFile.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/WithoutFileRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Named: the build joins test files, whose helpers have the same names.
namespace cleaner_outcome {

const QString kTemp = u"C:\\Users\\tester\\AppData\\Local\\Temp\\"_s;
const QString kTempCategory = u"[Temp]\nID=5\nDir1=%TEMPDIR_USER%\nFilter1=*.*\nRecurse1=1\nRemoveEmptySubDirs1=1\n"_s;

// Host modes and flags a case set, given back when it ends (a folder left unwritable or a file
// left immutable would outlive the test's temporary folder).
class Restore {
public:
  ~Restore() {
    for (const QString& f : m_immutable)
      QProcess::execute(u"chattr"_s, {u"-i"_s, f});
    for (const QString& f : m_modes)
      ::chmod(QFile::encodeName(f).constData(), 0755);
  }
  bool chmod(const QString& host, mode_t mode) {
    m_modes << host;
    return ::chmod(QFile::encodeName(host).constData(), mode) == 0;
  }
  // chattr +i holds a file even for root; false where this test cannot set it.
  bool immutable(const QString& host) {
    if (QProcess::execute(u"chattr"_s, {u"+i"_s, host}) != 0)
      return false;
    m_immutable << host;
    return true;
  }

private:
  QStringList m_modes;
  QStringList m_immutable;
};

// A hive file as it is on disk now (TestMachine::hiveText saves first).
QByteArray onDisk(const testkit::TestMachine& m, const QString& hive) {
  QFile f(m.prefix() + u'/' + hive);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using dctest::DriveCleanerTest;

// Each way a listed file stays, beside one that goes: the record says done, refused with the
// machine's reason, or kept in use; the statistics' counters follow it.
TEST_F(DriveCleanerTest, WhatStaysIsSaidWithTheMachinesReason) {
  enum class Way { Goes, ReadOnlyInReadOnlyFolder, FolderWithoutWrite, Immutable, InUse };
  struct Case {
    const char* what;
    QString path;
    Way way;
  };
  const QList<Case> cases = {
      {"a plain file", kTemp + u"free.tmp"_s, Way::Goes},
      {"read-only file in a read-only folder", kTemp + u"ro\\locked.tmp"_s, Way::ReadOnlyInReadOnlyFolder},
      {"folder without write permission", kTemp + u"closed\\plain.tmp"_s, Way::FolderWithoutWrite},
      {"immutable file", kTemp + u"pinned\\immutable.tmp"_s, Way::Immutable},
      {"file in use", kTemp + u"held.tmp"_s, Way::InUse},
  };
  for (const Case& c : cases)
    file(c.path, "12345");
  loadIni(kTempCategory);
  search();
  ASSERT_EQ(found().size(), cases.size());

  testkit::WithoutFileRights lowered;  // root meets the modes as any user does
  Restore restore;
  std::unique_ptr<testhelpers::HeldFile> held;
  QStringList refused, kept, gone;
  for (const Case& c : cases) {
    const QString hostFile = host(c.path);
    const QString hostFolder = QFileInfo(hostFile).absolutePath();
    switch (c.way) {
    case Way::Goes: gone << c.path; break;
    case Way::ReadOnlyInReadOnlyFolder:
    case Way::FolderWithoutWrite:
      if (!lowered.active()) {
        std::fprintf(stderr, "row skipped (%s): the file rights cannot be lowered here\n", c.what);
        gone << c.path;
        break;
      }
      if (c.way == Way::ReadOnlyInReadOnlyFolder)
        ASSERT_TRUE(restore.chmod(hostFile, 0444));
      ASSERT_TRUE(restore.chmod(hostFolder, 0555));
      refused << c.path;
      break;
    case Way::Immutable:
      if (!restore.immutable(hostFile)) {
        std::fprintf(stderr, "row skipped (%s): chattr +i is not available here\n", c.what);
        gone << c.path;
        break;
      }
      refused << c.path;
      break;
    case Way::InUse:
      held = std::make_unique<testhelpers::HeldFile>(hostFile);
      ASSERT_TRUE(held->holding());
      kept << c.path;
      break;
    }
  }
  dc.DeleteFiles(&results, &types, false);

  const StepOutcome& o = dc.DeleteOutcome;
  EXPECT_EQ(o.doneCount(), gone.size());
  EXPECT_EQ(o.doneBytes(), 5 * gone.size());
  EXPECT_EQ(o.refusedCount(), refused.size());
  EXPECT_EQ(o.keptCount(), kept.size());
  // The statistics count the files that went as files.
  EXPECT_EQ(o.doneCount(StepOutcome::Kind::File), gone.size());
  for (const QString& p : refused + kept) {
    EXPECT_TRUE(exists(p)) << p.toStdString();
    EXPECT_FALSE(row(p)->Data<TTreeData_DriveCleaner>()->Deleted) << p.toStdString();
  }
  for (const QString& p : gone)
    EXPECT_FALSE(exists(p)) << p.toStdString();
  if (!refused.isEmpty()) {
    ASSERT_EQ(o.refusals().size(), 1);
    EXPECT_EQ(o.refusals().first().text, StepOutcome::reasonOf(win::ERROR_ACCESS_DENIED));
    EXPECT_TRUE(o.refusedLogText().startsWith(QString::number(refused.size()) + u" stayed"_s)) << o.refusedLogText().toStdString();
  }
  ASSERT_EQ(o.keeps().size(), 1);
  EXPECT_EQ(o.keeps().first().said, StepOutcome::Said::InUse);
  EXPECT_EQ(o.keeps().first().text, u"in use"_s);
  EXPECT_EQ(o.keeps().first().items, QStringList{kTemp + u"held.tmp"_s});
}

// A folder the search may not read is named with the machine's reason, not passed over.
TEST_F(DriveCleanerTest, AFolderTheSearchMayNotReadIsNamed) {
  file(kTemp + u"seen.tmp"_s);
  file(kTemp + u"sealed\\hidden.tmp"_s);
  loadIni(kTempCategory);
  testkit::WithoutFileRights lowered;
  if (!lowered.active())
    GTEST_SKIP() << "the file rights cannot be lowered here";
  Restore restore;
  ASSERT_TRUE(restore.chmod(host(kTemp + u"sealed"_s), 0));
  search();
  EXPECT_EQ(found(), QStringList{kTemp + u"seen.tmp"_s});
  EXPECT_EQ(dc.NotSearched,
            QStringList{kTemp + u"sealed\\: "_s + StepOutcome::shownReason(win::ERROR_ACCESS_DENIED)});
  // A new search that reads everything names nothing.
  ASSERT_TRUE(restore.chmod(host(kTemp + u"sealed"_s), 0755));
  search();
  EXPECT_TRUE(dc.NotSearched.isEmpty());
  EXPECT_EQ(found().size(), 2);
}

// Folders deleted are the folders that left: the category's own folder, emptied and kept,
// is none of them.
TEST_F(DriveCleanerTest, FoldersDeletedAreTheFoldersThatLeft) {
  for (int emptied : {0, 2}) {
    SCOPED_TRACE(emptied);
    file(kTemp + u"top.tmp"_s);
    for (int i = 0; i < emptied; ++i)
      file(kTemp + u"sub%1\\x.tmp"_s.arg(i));
    loadIni(kTempCategory);
    search();
    dc.DeleteFiles(&results, &types, false);
    EXPECT_EQ(dc.DeleteOutcome.emptiedFolderCount(), emptied);
    EXPECT_EQ(dc.DeleteOutcome.doneCount(StepOutcome::Kind::Folder), 0);
    // The listed items alone are the deletion's count.
    EXPECT_EQ(dc.DeleteOutcome.doneCount(), 1 + emptied);
    EXPECT_TRUE(exists(kTemp));
  }
}

using ictest::ICTest;

// A browser that runs at the deletion keeps what was listed of it, and the record says so.
TEST_F(ICTest, ARunningBrowsersRowsAreKeptAndSaid) {
  const QString cache = local() + u"Google\\Chrome\\User Data\\Default\\Cache\\Cache_Data\\"_s;
  file(cache + u"f_000001"_s, "cache entry");
  file(cache + u"index"_s, "idx");
  search(bt_Chrome, bo_Cache);
  const size_t listed = rows().size();
  ASSERT_GT(listed, 0u);
  platform::MachineProcesses::setFakeProcesses(QList<platform::MachineProcesses::Process>{{101, 5, u"chrome.exe"_s}});
  engine().DeleteChecked(nullptr, bt_Any, bo_Any);
  const StepOutcome& o = engine().DeleteOutcome;
  EXPECT_EQ(o.doneCount(), 0);
  EXPECT_EQ(o.keptCount(), qint64(listed));
  ASSERT_EQ(o.keeps().size(), 1);
  EXPECT_EQ(o.keeps().first().said, StepOutcome::Said::BrowserOpen);
  EXPECT_EQ(o.keeps().first().text, u"browser open"_s);
  EXPECT_TRUE(exists(cache + u"f_000001"_s));
  // Closed again: the next deletion takes them.
  platform::MachineProcesses::setFakeProcesses(QList<platform::MachineProcesses::Process>{});
  engine().DeleteChecked(nullptr, bt_Any, bo_Any);
  EXPECT_EQ(engine().DeleteOutcome.doneCount(), qint64(listed));
  EXPECT_EQ(engine().DeleteOutcome.keptCount(), 0);
  EXPECT_FALSE(exists(cache + u"f_000001"_s));
}

// What a browser holds while it runs at the search is listed as kept: without a box, unticked,
// said, and no deletion takes it, not even once the browser ended. The next search lists it
// ticked again.
TEST_F(ICTest, WhatARunningBrowserHoldsAtTheSearchIsListedAsKept) {
  const QString profile = local() + u"Google\\Chrome\\User Data\\Default\\"_s;
  file(profile + u"Current Session"_s, "tabs");
  file(profile + u"Sessions\\Session_1"_s, "more tabs");
  platform::MachineProcesses::setFakeProcesses(QList<platform::MachineProcesses::Process>{{101, 5, u"chrome.exe"_s}});
  search(bt_Chrome, bo_Session);
  ASSERT_EQ(rows().size(), 2u);
  for (TVirtualNode* n : rows()) {
    EXPECT_TRUE(nogui_IC2::Rec(n)->KeptBrowserOpen) << nogui_IC2::Rec(n)->FullPath.toStdString();
    EXPECT_EQ(n->checkType, TCheckType::ctNone);
    EXPECT_EQ(n->checkState, TCheckState::csUncheckedNormal);
  }
  const StepOutcome& kept = engine().SearchKept;
  EXPECT_EQ(kept.keptCount(), 2);
  ASSERT_EQ(kept.keeps().size(), 1);
  EXPECT_EQ(kept.keeps().first().said, StepOutcome::Said::BrowserOpen);
  EXPECT_EQ(kept.doneCount() + kept.refusedCount(), 0);
  // Closed before the deletion, and ticked by other means: still kept as listed.
  platform::MachineProcesses::setFakeProcesses(QList<platform::MachineProcesses::Process>{});
  for (TVirtualNode* n : rows())
    n->checkState = TCheckState::csCheckedNormal;
  engine().DeleteChecked(nullptr, bt_Any, bo_Any);
  EXPECT_TRUE(engine().DeleteOutcome.isEmpty());
  EXPECT_TRUE(exists(profile + u"Current Session"_s));
  EXPECT_TRUE(exists(profile + u"Sessions\\Session_1"_s));
  // The next search, the browser closed: ticked and taken.
  search(bt_Chrome, bo_Session);
  ASSERT_EQ(rows().size(), 2u);
  for (TVirtualNode* n : rows()) {
    EXPECT_FALSE(nogui_IC2::Rec(n)->KeptBrowserOpen);
    EXPECT_EQ(n->checkState, TCheckState::csCheckedNormal);
  }
  EXPECT_TRUE(engine().SearchKept.isEmpty());
  engine().DeleteChecked(nullptr, bt_Any, bo_Any);
  EXPECT_EQ(engine().DeleteOutcome.doneCount(StepOutcome::Kind::File), 2);
  EXPECT_FALSE(exists(profile + u"Current Session"_s));
}

// Registry deletions count once the registry store saved them: a save the machine refuses
// leaves the hive on disk as it was, the findings stay listed and nothing counts as deleted.
TEST(RegistryCleanerSave, DeletionsCountOnlyOnceSaved) {
  testkit::TestMachine m;
  quib_apptools2::Detect();
  global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
  // The test saves when it means to.
  m.machine()->registry().stopAutoSave();
  const QString shared = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS"_s;
  for (bool saves : {true, false}) {
    SCOPED_TRACE(saves ? "the save works" : "the save fails");
    ASSERT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\a.dll"_s, 1));
    ASSERT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\b.dll"_s, 1));
    TVirtualTreeModel tree;
    TRegistryCleaner2 rc(&tree);
    for (const QString& value : {u"C:\\Gone\\a.dll"_s, u"C:\\Gone\\b.dll"_s}) {
      TTreeData_RegCleaner d;
      d.DeleteValue = true;
      d.Delete_Root = win::HKEY_LOCAL_MACHINE;
      d.Delete_Key = shared;
      d.Delete_Value = value;
      tree.AddChild(nullptr, d, TCheckType::ctTriStateCheckBox)->checkState = TCheckState::csCheckedNormal;
    }
    const QString backup = TRegistryCleaner2::Open_Backup();
    ASSERT_FALSE(backup.isEmpty());
    ASSERT_TRUE(m.machine()->flush());
    const QByteArray before = onDisk(m, u"system.reg"_s);
    qint32 removed = 0;
    {
      testkit::WithoutFileRights lowered;
      if (!lowered.active())
        GTEST_SKIP() << "the file rights cannot be lowered here";
      Restore restore;
      // The hive's folder refuses the new file every save writes.
      if (!saves)
        ASSERT_TRUE(restore.chmod(m.prefix(), 0555));
      removed = rc.DeleteCheckedEntries(backup);
    }
    TRegistryCleaner2::Close_Backup(backup, removed);
    const StepOutcome& o = rc.DeleteOutcome;
    if (saves) {
      EXPECT_EQ(removed, 2);
      EXPECT_EQ(o.doneCount(), 2);
      EXPECT_FALSE(o.anyRefused());
      EXPECT_EQ(o.doneCount(StepOutcome::Kind::RegistryValue), 2);
      EXPECT_NE(onDisk(m, u"system.reg"_s), before);
      TVirtualTreeModel deleted;
      TRegistryCleaner2::MoveDeletedNodes(&tree, &deleted);
      EXPECT_EQ(deleted.RootNodeCount(), 2);
    } else {
      EXPECT_EQ(removed, 0);
      EXPECT_EQ(o.doneCount(), 0);
      EXPECT_EQ(o.refusedCount(), 2);
      ASSERT_EQ(o.refusals().size(), 1);
      EXPECT_TRUE(o.refusals().first().text.startsWith(u"the registry could not be saved"_s))
          << o.refusals().first().text.toStdString();
      EXPECT_EQ(o.refusals().first().said, StepOutcome::Said::RegistryNotSaved);
      EXPECT_EQ(o.doneCount(StepOutcome::Kind::RegistryValue), 0);
      EXPECT_EQ(onDisk(m, u"system.reg"_s), before);
      TVirtualTreeModel deleted;
      TRegistryCleaner2::MoveDeletedNodes(&tree, &deleted);
      EXPECT_EQ(deleted.RootNodeCount(), 0);
      EXPECT_EQ(tree.RootNodeCount(), 2);
    }
  }
}

// Each deletion counts by the save of its own hive: where user.reg saves and system.reg does
// not (a disk that fills up between the two), the user's deletions are done and stay done,
// the machine's are refused with that save's reason and stay listed; and the other way round.
TEST(RegistryCleanerSave, EachDeletionCountsByItsOwnHivesSave) {
  const QString shared = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS"_s;
  const QString user = u"Software\\TrvUserFindings"_s;
  const struct {
    const char* what;
    bool systemSaves;
    bool userSaves;
  } cases[] = {
      {"both save", true, true},
      {"system.reg fails, user.reg saves", false, true},
      {"user.reg fails, system.reg saves", true, false},
      {"both fail", false, false},
  };
  struct NoFaults {
    ~NoFaults() { platform::HiveFile::setSaveFaultInjector({}); }
  } noFaults;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TestMachine m;
    quib_apptools2::Detect();
    global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
    m.machine()->registry().stopAutoSave();
    struct Finding {
      win::HKEY root;
      QString key;
      QString value;
    };
    const QList<Finding> findings = {{win::HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\a.dll"_s},
                                     {win::HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\b.dll"_s},
                                     {win::HKEY_CURRENT_USER, user, u"one"_s},
                                     {win::HKEY_CURRENT_USER, user, u"two"_s},
                                     {win::HKEY_CURRENT_USER, user, u"three"_s}};
    TVirtualTreeModel tree;
    TRegistryCleaner2 rc(&tree);
    for (const Finding& f : findings) {
      ASSERT_TRUE(quib_REG::Reg_WriteDWord(f.root, f.key, f.value, 1));
      TTreeData_RegCleaner d;
      d.DeleteValue = true;
      d.Delete_Root = f.root;
      d.Delete_Key = f.key;
      d.Delete_Value = f.value;
      tree.AddChild(nullptr, d, TCheckType::ctTriStateCheckBox)->checkState = TCheckState::csCheckedNormal;
    }
    const QString backup = TRegistryCleaner2::Open_Backup();
    ASSERT_FALSE(backup.isEmpty());
    ASSERT_TRUE(m.machine()->flush());
    const QByteArray systemBefore = onDisk(m, u"system.reg"_s);
    const QByteArray userBefore = onDisk(m, u"user.reg"_s);
    // The store saves its hives in order: system.reg's new file is written first, user.reg's
    // next; a write that stops halfway is a full disk.
    int writes = 0;
    platform::HiveFile::setSaveFaultInjector([&](platform::HiveFile::SaveStep s) {
      if (s != platform::HiveFile::SaveStep::Write)
        return false;
      const int hive = writes++;
      return hive == 0 ? !c.systemSaves : hive == 1 ? !c.userSaves : false;
    });
    const qint32 removed = rc.DeleteCheckedEntries(backup);
    platform::HiveFile::setSaveFaultInjector({});
    TRegistryCleaner2::Close_Backup(backup, removed);
    const qint64 saved = (c.systemSaves ? 2 : 0) + (c.userSaves ? 3 : 0);
    const StepOutcome& o = rc.DeleteOutcome;
    EXPECT_EQ(removed, saved);
    EXPECT_EQ(o.doneCount(), saved);
    EXPECT_EQ(o.refusedCount(), 5 - saved);
    for (const StepOutcome::Reason& r : o.refusals())
      EXPECT_EQ(r.said, StepOutcome::Said::RegistryNotSaved);
    // The values the statistics count are those of the hives that saved.
    EXPECT_EQ(o.doneCount(StepOutcome::Kind::RegistryValue), saved);
    EXPECT_EQ(onDisk(m, u"system.reg"_s) == systemBefore, !c.systemSaves);
    EXPECT_EQ(onDisk(m, u"user.reg"_s) == userBefore, !c.userSaves);
    TVirtualTreeModel deleted;
    TRegistryCleaner2::MoveDeletedNodes(&tree, &deleted);
    EXPECT_EQ(deleted.RootNodeCount(), saved);
    EXPECT_EQ(tree.RootNodeCount(), 5 - saved);
  }
}

// A backup that cannot be written for one finding stops the whole deletion before its first
// change: nothing changed, nothing counts.
TEST(RegistryCleanerSave, ABackupThatFailsChangesNothing) {
  testkit::TestMachine m;
  quib_apptools2::Detect();
  const QString shared = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS"_s;
  ASSERT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\a.dll"_s, 1));
  ASSERT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, u"Software\\EmptyVendor"_s, u"x"_s, 1));
  TVirtualTreeModel tree;
  TRegistryCleaner2 rc(&tree);
  for (bool key : {false, true}) {
    TTreeData_RegCleaner d;
    d.DeleteKey = key;
    d.DeleteValue = !key;
    d.Delete_Root = win::HKEY_LOCAL_MACHINE;
    d.Delete_Key = key ? u"Software\\EmptyVendor"_s : shared;
    d.Delete_Value = key ? QString() : u"C:\\Gone\\a.dll"_s;
    tree.AddChild(nullptr, d, TCheckType::ctTriStateCheckBox)->checkState = TCheckState::csCheckedNormal;
  }
  const QString backup = TRegistryCleaner2::Open_Backup();
  ASSERT_FALSE(backup.isEmpty());
  qint32 removed = -1;
  {
    testkit::WithoutFileRights lowered;
    if (!lowered.active())
      GTEST_SKIP() << "the file rights cannot be lowered here";
    Restore restore;
    // The backup's folder takes no entry.
    ASSERT_TRUE(restore.chmod(QFileInfo(m.hostPath(backup)).absolutePath(), 0555));
    removed = rc.DeleteCheckedEntries(backup);
  }
  TRegistryCleaner2::Close_Backup(backup, removed);
  EXPECT_EQ(removed, 0);
  EXPECT_TRUE(rc.BackupRefused);
  EXPECT_EQ(rc.DeleteOutcome.doneCount(), 0);
  // Left for want of the backup, which the machine did not refuse.
  EXPECT_FALSE(rc.DeleteOutcome.anyRefused());
  EXPECT_EQ(rc.DeleteOutcome.skippedCount(), 2);
  ASSERT_EQ(rc.DeleteOutcome.skips().size(), 1);
  EXPECT_TRUE(rc.DeleteOutcome.skips().first().text.startsWith(u"Error creating backup-file!"_s));
  EXPECT_TRUE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\a.dll"_s));
  EXPECT_TRUE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, u"Software\\EmptyVendor"_s));
}

} // namespace cleaner_outcome
