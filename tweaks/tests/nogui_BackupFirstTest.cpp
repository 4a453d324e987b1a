// Every settings road of the tweak modules on a small machine with the backup store made to
// fail (no backup name; names but no writes; no file copies): nothing on the machine changes
// and the road reports the refusal, as its window then tells the user. With the store working,
// restoring the road's backup gives the registry and the files back as they were.
#include "foundation/Backup_Registry.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/HiveFile.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/ass/nogui_ASS.h"
#include "tweaks/framework/nogui_TweakFlows.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "tweaks/it/nogui_ITSettings.h"
#include "tweaks/privacy/nogui_PrivacySettings.h"
#include "tweaks/rights/nogui_Rights.h"
#include "tweaks/tests/TweakTestSupport.h"
#include "tweaks/tw/nogui_TweakTable.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;
using Backup_Registry::BackupFault;

namespace {

// Used under both HKLM and HKCU. The first road's setup creates values only under HKLM, so a
// restore must also take away what the road adds under HKCU.
const QString kKey = QStringLiteral("SOFTWARE\\BackupFirst");
// The first Firefox profile of the machine's user.
QString firefox() {
  // Asks the current machine for the folder, so call it only while a TestMachine exists. The roads
  // do so from inside their lambdas.
  return quib_apptools2::Get_SpecialFolder(nullptr, 26) + QStringLiteral("\\Mozilla\\Firefox\\Profiles\\x.default");
}
// The same SID must stand in the ProfileList key and in the header of the hive text, and the
// hive's path must lie in the folder that ProfileImagePath gives.
const QString kBfOtherSid = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1002");
const QString kBfOtherHive = QStringLiteral("C:\\Users\\other\\NTUSER.DAT");

// A second account with a hive of its own, for the rights window's loaded-hive road.
testkit::TestMachineOptions withOtherAccount() {
  testkit::TestMachineOptions o;
  // Two entries make the account: the ProfileList key gives its folder, and the SAM key gives the
  // name "other" by which the road finds it.
  o.systemReg = QStringLiteral("[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\ProfileList\\\\") + kBfOtherSid +
                QStringLiteral("]\n\"ProfileImagePath\"=str(2):\"C:\\\\Users\\\\other\"\n\n"
                               "[SAM\\\\SAM\\\\Domains\\\\Account\\\\Users\\\\Names\\\\other]\n\"FullName\"=\"Other\"\n"
                               "\"Privilege\"=dword:00000001\n\n");
  return o;
}

QByteArray bfOtherHive() {
  // Written as Wine registry text, then parsed and serialized into the bytes of a hive file. NoRun
  // starts at 1, so the account already has a policy that must survive the round trip.
  const QByteArray text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\" + kBfOtherSid.toLatin1() +
                          "\n\n#arch=win64\n\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Policies\\\\Explorer] 1700000000\n"
                          "#time=1d9f0a0b0c0d0e0\n\"NoRun\"=dword:00000001\n";
  platform::HiveData hd;
  QString error;
  EXPECT_TRUE(platform::HiveFile::parse(text, QStringLiteral("t"), &hd, &error));
  return platform::HiveFile::serialize(hd);
}

// One road: makes its machine, then changes it as its window would; true when the road
// reported that something was left for want of a backup (what its window shows).
struct Road {
  const char* name;
  // options, setup and files may be left empty and are tested before each call. run is called
  // without a test, so every road must supply it.
  std::function<testkit::TestMachineOptions()> options;
  // Runs before the state is recorded, so whatever it writes counts as the prior state.
  std::function<void(testkit::TestMachine&)> setup;
  std::function<bool()> run;
  std::function<QStringList()> files;  // files the road may change (asked on its machine)
};

// A tweak window's Apply: a backup, the categories' writes, the close.
bool tweakFlow(const std::function<void(TTweakFlows&)>& prepare) {
  TTweakFlows flows;
  prepare(flows);
  // The count of refused writes is kept outside flows, so it is taken once here to drop what an
  // earlier road left. The value taken at the end then belongs to this run alone.
  TweakWrites::TakeRefused();
  // Without a backup no category is run at all. Refusals of single writes after this point show up
  // in the count instead.
  if (!flows.OpenBackup(QStringLiteral("TW_CHANGED")))
    return true;
  flows.WriteAll();
  flows.CloseBackup();
  return TweakWrites::TakeRefused() > 0;
}

// Building the list touches no machine: all the work sits in lambdas, which the tests call once
// the road's machine is up.
QList<Road> roads() {
  QList<Road> out;
  out << Road{"tweaks: every write kind", {},
              [](testkit::TestMachine&) {
                // A and Sub\S start at 1 and become 2, T goes from "old" to "new", and D is
                // deleted. B and F are not created here, which covers backing up a value that does
                // not exist yet.
                quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("A"), 1);
                quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("T"), QStringLiteral("old"));
                quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("D"), 7);
                quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey + QStringLiteral("\\Sub"), QStringLiteral("S"), 1);
              },
              [] {
                return tweakFlow([](TTweakFlows& flows) {
                  flows.Categories = {{QStringLiteral("TEST"), {}, [&flows] {
                                         using namespace TweakWrites;
                                         // Read when the category runs, not when it is defined:
                                         // prepare() is called before OpenBackup, so there is no
                                         // backup name at that time.
                                         const QString& f = flows.backupfile;
                                         SetDWord(f, {HKEY_LOCAL_MACHINE, kKey, QStringLiteral("A"), true}, 2);
                                         TextIfChanged(f, {HKEY_LOCAL_MACHINE, kKey, QStringLiteral("T")}, QStringLiteral("new"));
                                         SetBinary(f, {HKEY_CURRENT_USER, kKey, QStringLiteral("B")}, QByteArray(2, 'b'));
                                         Flag(f, {HKEY_LOCAL_MACHINE, kKey, QStringLiteral("F")}, true);
                                         DeleteBacked(f, {HKEY_LOCAL_MACHINE, kKey, QStringLiteral("D")});
                                         // The callback writes straight to the registry and makes
                                         // no backup, so KeyBacked must back up the key first and
                                         // leave the callback out when it can't.
                                         KeyBacked(f, HKEY_LOCAL_MACHINE, kKey + QStringLiteral("\\Sub"),
                                                   [](win::HKEY r, const QString& k) { quib_REG::Reg_WriteDWord(r, k, QStringLiteral("S"), 2); });
                                         // Setup does not create this key, so the road also covers
                                         // deleting a key that may not be there.
                                         DeleteKeyBacked(f, HKEY_CURRENT_USER, QStringLiteral("Software\\Gone"));
                                       }}};
                });
              },
              {}};
  out << Road{"tweaks: Firefox preferences", {},
              [](testkit::TestMachine& m) {
                // The second preference is not touched by the road. Files are compared byte for
                // byte, so it and the line ends must come back exactly.
                m.writeFile(firefox() + QStringLiteral("\\prefs.js"),
                            "// prefs\r\nuser_pref(\"browser.blink_allowed\", true);\r\nuser_pref(\"other\", 5);\r\n");
                m.writeFile(firefox() + QStringLiteral("\\chrome\\userContent.css"), "* {}\r\n");
              },
              [] {
                TTweakSettings s;
                s.GetInfos(QStringLiteral("FIREFOX"), false);
                // Compared in lower case because Windows paths ignore case.
                EXPECT_EQ(s.FIREFOX_PATH.toLower(), firefox().toLower());
                s[QStringLiteral("CheckBox_Firefox_browser_blink_allowed")].checked = false;
                s[QStringLiteral("SpinEdit_Firefox_HTTP")].value = 12;
                s[QStringLiteral("CheckBox_FireFox_Marquee")].checked = false;
                return tweakFlow([&s](TTweakFlows& flows) {
                  flows.FIREFOX_PATH = s.FIREFOX_PATH;
                  flows.Categories = {{QStringLiteral("FIREFOX"), {}, [&s, &flows] {
                                         // Set inside the category for the same reason: the
                                         // backup's name is known only once OpenBackup has run.
                                         s.backupfile = flows.backupfile;
                                         s.SetInfos(QStringLiteral("FIREFOX"));
                                       }}};
                });
              },
              [] {
                // user.js is not created by setup. It is listed so that a road which creates it
                // must have it removed again by the restore.
                return QStringList{firefox() + QStringLiteral("\\prefs.js"), firefox() + QStringLiteral("\\user.js"),
                                   firefox() + QStringLiteral("\\chrome\\userContent.css")};
              }};
  out << Road{"user rights: the machine's policies", {}, {},
              [] {
                TRights r;
                r.Fill_Applets();
                // The list is filled before a row can be selected, and the box is changed only
                // after READ_FOR_THIS_USER, which would otherwise overwrite the tick.
                r.Fill_UserList();
                EXPECT_TRUE(r.Select(r.Users.size() - 1));
                r.READ_FOR_THIS_USER(false);
                r.Boxes[24].checked = true;
                return !r.SAVE_FOR_THIS_USER();
              },
              {}};
  out << Road{"user rights: another account's hive", withOtherAccount,
              [](testkit::TestMachine& m) { m.writeFile(kBfOtherHive, bfOtherHive()); },
              [] {
                TRights r;
                r.Fill_Applets();
                r.Fill_UserList();
                // The account is found by name, as its row is not fixed. If it is not listed,
                // other stays -1 and the selection below is reported as failed.
                int other = -1;
                for (int i = 0; i < r.Users.size(); ++i)
                  if (r.Users[i].UserName == QLatin1String("other"))
                    other = i;
                EXPECT_TRUE(r.Select(other));
                r.READ_FOR_THIS_USER(false);
                r.Boxes[16].checked = false;
                r.Boxes[6].checked = true;
                // The result is kept because the hive still has to be unloaded: the tests compare
                // NTUSER.DAT itself after run() returns.
                const bool saved = r.SAVE_FOR_THIS_USER();
                EXPECT_TRUE(r.Select(r.Users.size() - 1));  // unloads it
                return !saved;
              },
              [] { return QStringList{kBfOtherHive}; }};
  out << Road{"privacy manager", {},
              [](testkit::TestMachine&) {
                quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER,
                                         QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"),
                                         QStringLiteral("ClearRecentDocsOnExit"), 1);
              },
              [] {
                TPrivacySettings s;
                s.GET_INFOS(false);
                s.Box[4].checked = false;
                s.Box[26].checked = true;
                QString file;
                // file goes in empty and is handed on to FinishBackup, which is called even when
                // the write was refused, so that the backup is closed in either case.
                const bool written = s.SET_INFOS(file);
                TPrivacySettings::FinishBackup(file, QStringLiteral("MANUELL"));
                return !written;
              },
              {}};
  out << Road{"internet tuner", {},
              [](testkit::TestMachine&) {
                // Gives the key a definite earlier value, so the restore has a number to bring
                // back and not just a value to remove.
                quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, TITSettings::Parameters, QStringLiteral("DefaultTTL"), 100);
              },
              [] {
                TITSettings s;
                s.READ_ADAPTERS();
                s.GET_ADAPTER_SETTINGS();
                s.GET_SYSTEM();
                s.ApplyProfile(5, true);
                const QString file = TITSettings::OpenBackup(QStringLiteral("IT_MANUELL"));
                // An empty name means that no backup was opened, so the road leaves before either
                // SET call. Trouble after this point is reported by FinishBackup.
                if (file.isEmpty())
                  return true;
                s.SET_ADAPTER_SETTINGS(file);
                s.SET_SYSTEM(file);
                return !TITSettings::FinishBackup(file);
              },
              {}};
  out << Road{"tuning assistant", {}, {},
              [] {
                TASS a;
                for (const char* code : {"DOS1_OFF", "AutoShareWks", "REMOTE3_OFF", "CheckBox_AllowTelemetry_HKLM"})
                  a.Add_Proposal(QLatin1String(code), 0, {}, {}, {});
                const TASS::OptimizeResult r = a.Optimize();
                // SomeLeft does not count as a refusal here, so a proposal left over for another
                // reason would make the fault test fail.
                return r == TASS::OptimizeResult::NoBackup || r == TASS::OptimizeResult::BackupFailed;
              },
              {}};
  return out;
}

// A file that does not exist gets a marker instead of its content, so creating or deleting one
// shows as a difference. A road without files gives an empty map, which equals itself.
QMap<QString, QByteArray> fileStates(const testkit::TestMachine& m, const std::function<QStringList()>& files) {
  QMap<QString, QByteArray> out;
  for (const QString& f : files ? files() : QStringList())
    out[f] = QFile::exists(m.hostPath(f)) ? m.readFile(f) : QByteArray("<missing>");
  return out;
}

class BackupFirst : public ::testing::Test {
protected:
  // The fault is global state. Resetting it here works even when a test ends early, so no later
  // test starts with a failing store.
  void TearDown() override { Backup_Registry::Backup_SetFaultForTests(BackupFault::None); }
};

TEST_F(BackupFirst, NoRoadChangesTheMachineWhenTheStoreFails) {
  const std::pair<BackupFault, const char*> faults[] = {
      {BackupFault::NoFileName, "no backup name"}, {BackupFault::WritesFail, "backup writes fail"},
      {BackupFault::CopiesFail, "file copies fail"}};
  for (const Road& road : roads()) {
    for (const auto& [fault, faultName] : faults) {
      // Copies fail only where the road copies files.
      if (fault == BackupFault::CopiesFail && !road.files)
        continue;
      SCOPED_TRACE(std::string(road.name) + ", " + faultName);
      // A new machine for every pair of road and fault, so a change that slips through in one pair
      // cannot disturb the next.
      testkit::TestMachine m(road.options ? road.options() : testkit::TestMachineOptions{});
      tweaktest::DetectMachine();
      if (road.setup)
        road.setup(m);
      const QString before = tweaktest::DumpRegistry();
      const auto filesBefore = fileStates(m, road.files);
      // Switched on only around run(): setup and both snapshots work with a store that is not
      // failing.
      Backup_Registry::Backup_SetFaultForTests(fault);
      EXPECT_TRUE(road.run());
      Backup_Registry::Backup_SetFaultForTests(BackupFault::None);
      // The dumps are compared inside EXPECT_TRUE, so a failure does not print two whole
      // registries; the trace names the road and the fault.
      EXPECT_TRUE(tweaktest::DumpRegistry() == before);
      EXPECT_TRUE(fileStates(m, road.files) == filesBefore);
    }
  }
}

TEST_F(BackupFirst, EveryRoadsBackupGivesThePriorStateBack) {
  for (const Road& road : roads()) {
    SCOPED_TRACE(road.name);
    testkit::TestMachine m(road.options ? road.options() : testkit::TestMachineOptions{});
    tweaktest::DetectMachine();
    if (road.setup)
      road.setup(m);
    const QString before = tweaktest::DumpRegistry();
    const auto filesBefore = fileStates(m, road.files);
    EXPECT_FALSE(road.run());
    // Proves that the road really wrote something. A road that did nothing would pass the
    // comparison after the restore, and would leave the machine unchanged in the fault test too.
    const bool changed = tweaktest::DumpRegistry() != before || fileStates(m, road.files) != filesBefore;
    EXPECT_TRUE(changed);
    TBackups store;
    store.Read_Backups();
    ASSERT_GT(store.RowCount(), 0);
    // All rows are selected, so the check does not depend on how many backups a road makes.
    for (int i = 0; i < store.RowCount(); ++i)
      store.SetSelected(i, true);
    ASSERT_TRUE(store.Restore_Selected());
    EXPECT_TRUE(tweaktest::DumpRegistry() == before);
    EXPECT_TRUE(fileStates(m, road.files) == filesBefore);
  }
}

} // namespace
