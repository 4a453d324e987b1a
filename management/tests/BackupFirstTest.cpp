// The management roads that change a machine, each driven as its window drives it, on a small
// machine with the backup store made to fail (no backup name; names but no writes): the
// registry stays as it was and the road reports the refusal its window shows. With the store
// working, restoring the road's backup gives the registry back as it was.
#include "foundation/Backup_Registry.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_services.h"
#include "management/addons/nogui_Toolbars.h"
#include "management/fileassoc/nogui_FileAssociator.h"
#include "management/services/nogui_SM.h"
#include "management/startup/nogui_AutostartManager.h"
#include "management/uninstall/nogui_UninstallManager_QX26.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

using Backup_Registry::BackupFault;
using win::HKEY_LOCAL_MACHINE;

namespace {

const QString kRun = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");

// Each road finds its target in here: the App start-up value, the uninstall entry with a subkey,
// the toolbar with its class, the .mp3 association and the Fax service. Key names carry doubled
// backslashes because that is how this registry text format escapes them.
const char* const kSystemReg = R"(
[Software\\Microsoft\\Windows\\CurrentVersion\\Run] 1700000000
"App"="C:\\app.exe /tray"
[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool] 1700000000
"DisplayName"="Some Tool"
"UninstallString"="C:\\gone\\u.exe"
[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tool\\Sub] 1700000000
"x"="y"
[Software\\Microsoft\\Internet Explorer\\Toolbar] 1700000000
"{11111111-0000-0000-0000-000000000001}"="Toolbar"
[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000001}] 1700000000
@="A toolbar"
[Software\\Classes\\CLSID\\{11111111-0000-0000-0000-000000000001}\\InprocServer32] 1700000000
@="C:\\tb.dll"
[Software\\Classes\\.mp3] 1700000000
@="mp3file"
[Software\\Classes\\mp3file] 1700000000
@="MP3 Audio"
[Software\\Classes\\mp3file\\shell\\open\\command] 1700000000
@="\"C:\\player.exe\" \"%1\""
[System\\ControlSet001\\Services\\Fax] 1700000000
"DisplayName"="Fax display"
"ImagePath"=str(2):"%SystemRoot%\\System32\\svchost.exe -k test"
"Start"=dword:00000002
"Type"=dword:00000010
)";

// A window's backup: a new name and its companion file; empty when the store refused.
QString openBackup(const char* code) {
  // The store can refuse at two points: by giving no name, or by throwing when the companion file
  // is written. Both come back as an empty name, so a road has one check to make before it changes
  // anything.
  const QString name = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"),
                                                           QLatin1String(code));
  if (name.isEmpty())
    return {};
  try {
    Backup_Registry::Backup_WriteInfo(name, QLatin1String(code), QLatin1String(code), QString(), true);
  } catch (const Backup_Registry::BackupError&) {
    return {};
  }
  return name;
}

// One road: changes the machine as its window does; true when it reported a refusal.
struct Road {
  const char* name;
  // True means refused, so the failing-store test expects true and the restore test expects false.
  std::function<bool()> run;
};

// The functions capture nothing and build their managers when run. They therefore read the machine
// that make() has just set up, not the one that existed when the list was made.
QList<Road> roads() {
  return {
      {"start-up tuner: delete",
       [] {
         TVirtualTreeModel tree;
         TAutoStartManager st(&tree);
         st.Search();
         TVirtualNode* app = nullptr;
         for (TVirtualNode* n : tree.AllNodes())
           if (n->Data<TTreeData_Autostart>()->DisplayName == QLatin1String("App"))
             app = n;
         EXPECT_TRUE(app);
         // The backup name is set before the delete, and with an empty name the road leaves
         // without touching the entry.
         st.BackupFile = openBackup("ST");
         if (st.BackupFile.isEmpty())
           return true;
         st.DeleteSelectedEntries({app});
         Backup_Registry::Backup_UpdateInfo(st.BackupFile);
         // The delete's own result is not looked at; a refusal during it shows only in this
         // counter.
         return st.BackupFailures > 0;
       }},
      {"start-up tuner: new entry over a name in use",
       [] {
         TVirtualTreeModel tree;
         TAutoStartManager st(&tree);
         st.BackupFile = openBackup("ST");
         if (st.BackupFile.isEmpty())
           return true;
         // App already exists in the Run key, so this overwrites "C:\app.exe /tray". The restore
         // must bring the old text back; merely deleting the new value would not be enough.
         st.NewRunEntry(HKEY_LOCAL_MACHINE, kRun, QStringLiteral("App"), QStringLiteral("C:\\other.exe"));
         Backup_Registry::Backup_UpdateInfo(st.BackupFile);
         return st.BackupFailures > 0;
       }},
      {"services: start type",
       [] {
         TServiceList list;
         list.READ();
         for (TTreeData_Dienst& d : list.Items)
           if (d.RegName == QLatin1String("Fax")) {
             // No backup is opened here, because the list makes its own and reports NoBackup when
             // that fails. Fax starts as 2, so 4 is a real change.
             QString error;
             return list.ChangeAutoStartType(d, 4, &error) == TServiceList::TChangeResult::NoBackup;
           }
         // Without this failure a service that was not found would return false, which the restore
         // test reads as a road that worked.
         ADD_FAILURE() << "no Fax service";
         return false;
       }},
      {"add-ons: an IE toolbar",
       [] {
         TToolBars m;
         m.Search_all();
         const TTreeData_ToolBar* tb = nullptr;
         for (const TTreeData_ToolBar& d : m.Items)
           if (d.Browser == browser_ie && d.CLSID == QLatin1String("{11111111-0000-0000-0000-000000000001}"))
             tb = &d;
         EXPECT_TRUE(tb);
         if (!tb || !m.Begin_RegistryBackup(tb->DisplayName))
           return true;
         qint64 files = 0, bytes = 0, keys = 0, values = 0, other = 0;
         // The counters are only there because the call needs them; the road judges by
         // BackupFailures, read after the backup is ended.
         m.UninstallThis(*tb, files, bytes, keys, values, other);
         m.End_RegistryBackup();
         return m.BackupFailures > 0;
       }},
      {"file associations",
       [] {
         TFileAssociator fa;
         fa.Read();
         // The row is taken by reference so that the edited command is the one Apply_Changes sees.
         for (TFileAssociator::Row& r : fa.Rows)
           if (r.data.Key_Endung.compare(QLatin1String(".mp3"), Qt::CaseInsensitive) == 0) {
             r.data.Command = QStringLiteral("C:\\other.exe \"%1\"");
             TFileAssociator::Update_IconInfos(r.data);
           }
         const QString file = openBackup("FA");
         if (file.isEmpty())
           return true;
         return fa.Apply_Changes(file).notSaved > 0;
       }},
      {"uninstall: delete the entry",
       [] {
         TUninstallManager m(true, true);
         // Set before Read so that it already holds while the entries are collected.
         m.FLAG_DO_NOT_USE_DB = true;
         m.Read();
         for (const TTreeData_Uninstall& d : m.Items)
           if (d.DisplayName == QLatin1String("Some Tool")) {
             StepOutcome outcome;
             // As with the services, the backup is made inside the call and a refusal comes back
             // as NoBackup.
             return Uninstall_DeleteEntry(&d, true, outcome) == nogui_UninstallManager_QX26::TDeleteResult::NoBackup;
           }
         ADD_FAILURE() << "no entry";
         return false;
       }},
  };
}

class BackupFirst : public ::testing::Test {
protected:
  std::unique_ptr<testkit::TestMachine> machine;
  void make() {
    testkit::TestMachineOptions o;
    o.systemReg = QString::fromUtf8(kSystemReg);
    // The old machine is destroyed first. With the assignment alone, the new one would be
    // constructed while the old one still existed.
    machine.reset();
    machine = std::make_unique<testkit::TestMachine>(o);
    tweaktest::DetectMachine();
    // Replaces the pause between service polls with nothing, so no road waits in real time.
    quib_services::Service_SetPollPause([](int) {});
  }
  // The fault and the user SID outlive a single test, so they are put back here even when an
  // assertion ended the test early.
  void TearDown() override {
    Backup_Registry::Backup_SetFaultForTests(BackupFault::None);
    global::InteractiveUserSID.clear();
  }
};

TEST_F(BackupFirst, NoRoadChangesTheRegistryWhenTheStoreFails) {
  for (const Road& road : roads()) {
    // Six roads with two faults each make twelve runs, every one on a fresh machine.
    for (const BackupFault fault : {BackupFault::NoFileName, BackupFault::WritesFail}) {
      SCOPED_TRACE(std::string(road.name) + (fault == BackupFault::NoFileName ? ", no backup name" : ", writes fail"));
      make();
      const QString before = tweaktest::DumpRegistry();
      // The fault is set after make() and the first dump, so it can only hit the road itself, and
      // it is lifted before the registry is dumped again.
      Backup_Registry::Backup_SetFaultForTests(fault);
      EXPECT_TRUE(road.run());
      Backup_Registry::Backup_SetFaultForTests(BackupFault::None);
      EXPECT_EQ(tweaktest::DumpRegistry(), before);
    }
  }
}

TEST_F(BackupFirst, EveryRoadsBackupGivesTheRegistryBack) {
  for (const Road& road : roads()) {
    SCOPED_TRACE(road.name);
    make();
    const QString before = tweaktest::DumpRegistry();
    EXPECT_FALSE(road.run());
    // Without this check a road that changed nothing would pass the comparison after the restore.
    ASSERT_NE(tweaktest::DumpRegistry(), before);
    TBackups store;
    store.Read_Backups();
    ASSERT_GT(store.RowCount(), 0);
    // All rows are selected because the test does not know how many backups a road leaves.
    for (int i = 0; i < store.RowCount(); ++i)
      store.SetSelected(i, true);
    ASSERT_TRUE(store.Restore_Selected());
    EXPECT_EQ(tweaktest::DumpRegistry(), before);
  }
}

} // namespace
