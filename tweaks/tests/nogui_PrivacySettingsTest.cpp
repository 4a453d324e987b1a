/*
 * These tests run TPrivacySettings against a simulated machine and its registry. GET_INFOS fills
 * the boxes from the registry or, when passed true, from the reset preset; the test then changes
 * boxes or calls SecurePreset, and SET_INFOS writes the differences while recording a backup that
 * FinishBackup completes. Results are checked value by value with State or as a whole with
 * DumpRegistry, and two tests also restore the backup through TBackups. A machine must exist and
 * be detected before the settings are read, since the Windows version and the services present
 * decide which boxes are enabled.
 */
#include "tweaks/privacy/nogui_PrivacySettings.h"

#include "foundation/Backup_Registry.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using tweaktest::State;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace {

// Ends in a backslash so that a service name can be appended directly.
const QString kServices = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\");
const QString kMediaPlayer = QStringLiteral("Software\\Microsoft\\MediaPlayer\\Preferences");
const QString kAlexa = QStringLiteral(
    "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-00aa003c157a}");

// Passes the length explicitly, so zero bytes count as data: QByteArray(1, 0) is stored as one
// byte and not as an empty value.
void writeBytes(win::HKEY root, const QString& key, const QString& name, const QByteArray& bytes) {
  quib_REG::Reg_WriteValue(root, key, name, bytes.constData(), win::DWORD(bytes.size()), win::REG_BINARY);
}

// One Apply as the window runs it: the number of backed-up changes.
int apply(TPrivacySettings& s, const QString& action = QStringLiteral("MANUELL")) {
  QString file;
  // No backup could be opened. -1 keeps this apart from 0, an Apply that found nothing to change,
  // and makes a check for "greater than 0" fail as well.
  if (!s.SET_INFOS(file))
    return -1;
  // The count is static and not part of s, so it is read right after SET_INFOS and before
  // FinishBackup completes the backup.
  const int changes = TPrivacySettings::PendingChanges();
  TPrivacySettings::FinishBackup(file, action);
  return changes;
}

QStringList backupFiles(const testkit::TestMachine& m) {
  // A folder that does not exist gives an empty list, so "no backups" holds whether or not the
  // folder was ever created.
  return QDir(m.hostPath(platform::Machine::appFolderWindowsPath() + QStringLiteral("\\Backups")))
      .entryList(QDir::Files);
}

class PrivacySettingsTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  // The machine member is already built when SetUp runs, so detection sees the simulated registry.
  void SetUp() override { tweaktest::DetectMachine(); }
};

} // namespace

TEST_F(PrivacySettingsTest, RowsReadAndWriteAsStored) {
  using namespace quib_REG;
  struct Case {
    const char* what;
    std::function<void()> setup;
    int row;
    bool shown;              // box state after the read
    int setTo;               // -1 keep, else the box state before Apply
    win::HKEY root;
    QString key, name;
    const char* after;       // State() after Apply
  };
  const QList<Case> cases = {
      {"AutoShareWks stored as text", [] {
         // The text "0" reads as off just like a number, but once the box has been changed and set
         // back the value is written as a DWORD.
         Reg_WriteString(HKEY_LOCAL_MACHINE, kServices + QStringLiteral("lanmanserver\\parameters"),
                         QStringLiteral("AutoShareWks"), QStringLiteral("0"));
       }, 14, false, -1, HKEY_LOCAL_MACHINE, kServices + QStringLiteral("lanmanserver\\parameters"),
       QStringLiteral("AutoShareWks"), "dword:0"},
      {"AutoShareWks checked deletes", [] {
         // Ticked is the state without a value, so ticking deletes it instead of writing 1.
         Reg_WriteDWord(HKEY_LOCAL_MACHINE, kServices + QStringLiteral("lanmanserver\\parameters"),
                        QStringLiteral("AutoShareWks"), 0);
       }, 14, false, 1, HKEY_LOCAL_MACHINE, kServices + QStringLiteral("lanmanserver\\parameters"),
       QStringLiteral("AutoShareWks"), "missing"},
      {"SendUserGUID of two bytes", [] {
         // Two zero bytes read as ticked, while the single zero byte of the next case reads as
         // unticked. Writing always leaves one byte, here 01.
         writeBytes(HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("SendUserGUID"), QByteArray("\x00\x00", 2));
       }, 18, true, -1, HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("SendUserGUID"), "hex:01"},
      {"SilentAcquisition one zero byte", [] {
         writeBytes(HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("SilentAcquisition"), QByteArray(1, 0));
       }, 19, false, -1, HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("SilentAcquisition"), "hex:00"},
      {"DisableMRU is inverted", [] {
         // The value says "disable" and the box says the opposite: 00 shows a tick, and removing
         // the tick writes 01.
         writeBytes(HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("DisableMRU"), QByteArray(1, 0));
       }, 20, true, 0, HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("DisableMRU"), "hex:01"},
      {"NTP off in any case", [] {
         // Lower case is recognised as off; a write by the program uses the spelling NoSync.
         Reg_WriteString(HKEY_LOCAL_MACHINE, kServices + QStringLiteral("W32Time\\Parameters"),
                         QStringLiteral("Type"), QStringLiteral("nosync"));
       }, 11, false, -1, HKEY_LOCAL_MACHINE, kServices + QStringLiteral("W32Time\\Parameters"),
       QStringLiteral("Type"), "sz:NoSync"},
      {"Use FormSuggest text is exact", [] {
         Reg_WriteString(HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main"),
                         QStringLiteral("Use FormSuggest"), QStringLiteral("No"));
       }, 27, false, -1, HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main"),
       QStringLiteral("Use FormSuggest"), "sz:no"},
      {"Persistent inverted", [] {}, 26, false, 1, HKEY_CURRENT_USER,
       QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Cache"),
       QStringLiteral("Persistent"), "dword:0"},
      {"error reporting service stopped", [] {
         // Start 4 means a disabled service and shows as a tick; unticking sets 2, automatic
         // start.
         Reg_WriteDWord(HKEY_LOCAL_MACHINE, kServices + QStringLiteral("WERSVc"), QStringLiteral("Start"), 4);
       }, 16, true, 0, HKEY_LOCAL_MACHINE, kServices + QStringLiteral("WERSVc"), QStringLiteral("Start"), "dword:2"},
      {"row 28 missing stays missing", [] {}, 28, false, -1, HKEY_LOCAL_MACHINE, kAlexa,
       QStringLiteral("clsid"), "missing"},
      {"ClearRecentDocsOnExit unchecked deletes", [] {
         // Here unticked is the state without a value, the reverse of AutoShareWks.
         Reg_WriteDWord(HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"),
                        QStringLiteral("ClearRecentDocsOnExit"), 1);
       }, 4, true, 0, HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"),
       QStringLiteral("ClearRecentDocsOnExit"), "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh machine, so values left by one case cannot reach the next. The setup
    // must run after this line and before GET_INFOS.
    testkit::TestMachine m;
    tweaktest::DetectMachine();
    c.setup();
    TPrivacySettings s;
    s.GET_INFOS(false);
    EXPECT_TRUE(s.Box[c.row].enabled);
    EXPECT_EQ(s.Box[c.row].checked, c.shown);
    // An untouched box writes nothing: the value stays as stored (or missing).
    if (c.setTo < 0 || (c.setTo == 1) == c.shown) {
      // Taken when the case leaves the box as read. The first Apply must change nothing; then the
      // box is flipped, applied and flipped back, so that the final Apply has something to write.
      // That shows the program's own form of the value: "nosync" stays as it is at first and ends
      // as "NoSync".
      const QString stored = State(c.root, c.key, c.name);
      EXPECT_EQ(apply(s), 0);
      EXPECT_EQ(State(c.root, c.key, c.name), stored);
      s.Box[c.row].checked = !c.shown;
      EXPECT_GT(apply(s), 0);
      s.Box[c.row].checked = c.shown;
    } else {
      s.Box[c.row].checked = c.setTo == 1;
    }
    // Shared by both branches: here the box always differs from the registry, so at least one
    // change must be recorded.
    EXPECT_GT(apply(s), 0);
    EXPECT_EQ(State(c.root, c.key, c.name), QLatin1String(c.after));
  }
}

TEST_F(PrivacySettingsTest, ServiceRowsActOnlyWhenTheServiceExists) {
  // A machine with W32Time but without RasMan, lanmanserver and WERSVc (the default machine
  // has all four, as Windows 10 does).
  for (const char* service : {"RasMan", "lanmanserver", "WERSVc"})
    ASSERT_TRUE(quib_REG::Reg_DeleteKey(HKEY_LOCAL_MACHINE, kServices + QLatin1String(service))) << service;
  TPrivacySettings s;
  s.GET_INFOS(false);
  EXPECT_FALSE(s.Box[3].enabled);
  EXPECT_FALSE(s.Box[14].enabled);
  EXPECT_FALSE(s.Box[16].enabled);
  // Rows 11 and 15 depend on W32Time, which this machine still has.
  EXPECT_TRUE(s.Box[11].enabled);
  EXPECT_TRUE(s.Box[15].enabled);
  // The greyed boxes are changed by force. Apply must ignore them, since writing a value would
  // create the key of a service that is not installed.
  s.Box[3].checked = s.Box[16].checked = true;
  s.Box[14].checked = false;
  apply(s);
  for (const char* service : {"RasMan", "lanmanserver", "WERSVc"})
    EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, kServices + QLatin1String(service))) << service;
}

// A box whose setting the machine lacks is greyed and shows no tick, whatever its default
// (rows 11 and 14 are ticked by default), when read and under the reset preset.
TEST_F(PrivacySettingsTest, BoxesOfMissingServicesAreGreyedAndUnticked) {
  for (const char* service : {"RasMan", "lanmanserver", "WERSVc", "W32Time"})
    ASSERT_TRUE(quib_REG::Reg_DeleteKey(HKEY_LOCAL_MACHINE, kServices + QLatin1String(service))) << service;
  for (bool defaults : {false, true}) {
    SCOPED_TRACE(defaults ? "reset preset" : "read");
    TPrivacySettings s;
    s.GET_INFOS(defaults);
    for (int row : {3, 11, 14, 15, 16}) {
      EXPECT_FALSE(s.Box[row].enabled) << row;
      EXPECT_FALSE(s.Box[row].checked) << row;
    }
  }
}

TEST_F(PrivacySettingsTest, ApplyWithoutChangeLeavesNoBackupPair) {
  TPrivacySettings s;
  s.GET_INFOS(false);
  // A dump of the whole registry also catches writes to places the test does not name.
  const QString before = tweaktest::DumpRegistry();
  // Missing values stay missing, right after the read and after a second read.
  EXPECT_EQ(apply(s), 0);
  EXPECT_TRUE(backupFiles(machine).isEmpty());
  // Reading again into the same object must not leave old state behind that would look like a
  // change.
  s.GET_INFOS(false);
  EXPECT_EQ(apply(s), 0);
  EXPECT_TRUE(backupFiles(machine).isEmpty());
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}

TEST_F(PrivacySettingsTest, ResetKeepsReportAndErrorServiceAndRecreatesRow28) {
  using namespace quib_REG;
  const QString er = QStringLiteral("Software\\Microsoft\\PCHealth\\ErrorReporting");
  // These values differ from what the reset preset shows, so a write by Apply would be noticed.
  // UsageTracking is the counterpart that reset does have to change.
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, er, QStringLiteral("DoReport"), 0);
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, er, QStringLiteral("ShowUI"), 0);
  Reg_WriteDWord(HKEY_LOCAL_MACHINE, kServices + QStringLiteral("WERSVc"), QStringLiteral("Start"), 4);
  Reg_WriteDWord(HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("UsageTracking"), 0);
  TPrivacySettings s;
  s.GET_INFOS(true);
  // The preset shows 3 and a tick in row 16, yet Apply leaves DoReport, ShowUI and the service's
  // Start value as stored.
  EXPECT_EQ(s.Report, 3);
  EXPECT_TRUE(s.Box[16].checked);
  EXPECT_TRUE(s.Box[22].checked);
  EXPECT_TRUE(s.Box[28].checked);
  // Taken after the test's own writes and before Apply, so it is the state the restore has to
  // bring back.
  const QString before = tweaktest::DumpRegistry();
  EXPECT_GT(apply(s, QStringLiteral("RESET")), 0);
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, er, QStringLiteral("DoReport")), QStringLiteral("dword:0"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, er, QStringLiteral("ShowUI")), QStringLiteral("dword:0"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kServices + QStringLiteral("WERSVc"), QStringLiteral("Start")), QStringLiteral("dword:4"));
  EXPECT_EQ(State(HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("UsageTracking")), QStringLiteral("dword:1"));
  // Row 28 stands for a whole key: ticking it writes these seven values, six as strings and Script
  // as binary.
  const struct { const char* name; const char* state; } alexa[] = {
      {"ButtonText", "sz:@shdoclc.dll,-866"}, {"clsid", "sz:{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}"},
      {"HotIcon", "sz:,4"}, {"Icon", "sz:,4"}, {"MenuStatusBar", "sz:@shdoclc.dll,-865"},
      {"MenuText", "sz:@shdoclc.dll,-864"},
      {"Script", "hex:25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,77,65,62,5c,72,65,6c,61,74,65,64,2e,68,74,6d,00"}};
  for (const auto& v : alexa)
    EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kAlexa, QLatin1String(v.name)), QLatin1String(v.state)) << v.name;
  QStringList names;
  quib_REG::Reg_GetValueNames(HKEY_LOCAL_MACHINE, kAlexa, names);
  // The loop proves that the seven values are there, the count that there is no other.
  EXPECT_EQ(names.size(), 7);

  // Restoring that backup from the store gives the hives back as they were.
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row(0).Modul, QStringLiteral("PRIVACY"));
  EXPECT_EQ(store.Row(0).Action, QStringLiteral("RESET"));
  // Only selected rows are restored, and rows exist only after Read_Backups.
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}

TEST_F(PrivacySettingsTest, SecurePresetChangesFourteenBoxesAndRestoresWhole) {
  // A machine without RasMan, lanmanserver and WERSVc (the default machine has them).
  for (const char* service : {"RasMan", "lanmanserver", "WERSVc"})
    ASSERT_TRUE(quib_REG::Reg_DeleteKey(HKEY_LOCAL_MACHINE, kServices + QLatin1String(service))) << service;
  TPrivacySettings s;
  s.GET_INFOS(false);
  // 14 general boxes, and 8 of the Windows 10 half (its services box is off: no such services).
  EXPECT_EQ(s.SecurePreset(), 22);
  // Row 4 and row 16 become checked (16 is off here: no WERSVc), all others of the preset unchecked.
  for (int row : {2, 4, 7, 8, 9, 11, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28, 29})
    EXPECT_EQ(s.Box[row].checked, row == 4) << row;
  EXPECT_EQ(s.SecurePreset(), 0);  // already secure

  const QString before = tweaktest::DumpRegistry();
  EXPECT_GT(apply(s, QStringLiteral("AS_SECURE")), 0);
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kServices + QStringLiteral("W32Time\\Parameters"), QStringLiteral("Type")),
            QStringLiteral("sz:NoSync"));
  EXPECT_EQ(State(HKEY_CURRENT_USER, kMediaPlayer, QStringLiteral("SendUserGUID")), QStringLiteral("hex:00"));
  // A new object knows only what is in the registry. If the preset finds nothing to change there,
  // every secure setting was written in a form that reads back the same.
  TPrivacySettings again;
  again.GET_INFOS(false);
  EXPECT_EQ(again.SecurePreset(), 0);

  TBackups store;
  store.Read_Backups();
  // All changes of one Apply form one backup, so restoring a single row undoes the whole preset.
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}

TEST_F(PrivacySettingsTest, NoBackupFolderWritesNothing) {
  TPrivacySettings s;
  s.GET_INFOS(true);
  // Preset on top of preset makes sure there is something to write; otherwise an unchanged
  // registry would prove nothing.
  s.SecurePreset();
  const QString before = tweaktest::DumpRegistry();
  // AppFolder is global and outlives this test, so it is put back right after the call.
  const QString saved = quib_apptools2::AppFolder;
  quib_apptools2::AppFolder = QStringLiteral("Q:\\nowhere");
  QString file;
  // The backup comes first: if it cannot be created, SET_INFOS returns false, leaves the file name
  // empty and does not touch the registry.
  EXPECT_FALSE(s.SET_INFOS(file));
  quib_apptools2::AppFolder = saved;
  EXPECT_TRUE(file.isEmpty());
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}

TEST(PrivacySettingsVersions, Windows11LeavesTheIeRowsAlone) {
  testkit::TestMachineOptions o;
  // Windows 11 keeps "Windows 10" in its product name, so only the build number, 22000 or higher,
  // tells the two apart.
  o.currentBuildNumber = QStringLiteral("22631");
  o.productName = QStringLiteral("Windows 10 Pro");
  testkit::TestMachine m(o);
  tweaktest::DetectMachine();
  ASSERT_TRUE(quib_apptools2::IsWin11);
  const QString ie = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
  // Must survive both presets: the reset values are loaded and the secure ones set on top, but
  // rows 25 to 29 are disabled and so are not written.
  quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, ie, QStringLiteral("EnableNegotiate"), 0);
  TPrivacySettings s;
  s.GET_INFOS(true);
  for (int row = 25; row <= 29; ++row) {
    EXPECT_FALSE(s.Box[row].enabled) << row;
    EXPECT_FALSE(s.Box[row].checked) << row;
  }
  s.SecurePreset();
  apply(s, QStringLiteral("RESET"));
  EXPECT_EQ(State(HKEY_CURRENT_USER, ie, QStringLiteral("EnableNegotiate")), QStringLiteral("dword:0"));
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, kAlexa));
}

TEST(PrivacySettingsVersions, BeforeVistaRow10IsOffAndTheOldServiceCounts) {
  testkit::TestMachineOptions o;
  // Windows has these two values only since version 10; an older system is recognised by
  // CurrentVersion, here 5.1.
  o.currentMajorVersionNumber.clear();
  o.currentMinorVersionNumber.clear();
  o.currentVersion = QStringLiteral("5.1");
  o.currentBuildNumber = QStringLiteral("2600");
  o.productName = QStringLiteral("Microsoft Windows XP");
  o.win64 = false;
  testkit::TestMachine m(o);
  tweaktest::DetectMachine();
  // On this system row 16 reads ERSvc instead of WERSVc, with the same rule: Start 4 shows as a
  // tick.
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, kServices + QStringLiteral("ERSvc"), QStringLiteral("Start"), 4);
  TPrivacySettings s;
  s.GET_INFOS(false);
  EXPECT_FALSE(s.Box[10].enabled);
  EXPECT_TRUE(s.Box[16].enabled);
  EXPECT_TRUE(s.Box[16].checked);
  EXPECT_EQ(s.errorReportingService(), QStringLiteral("ERSvc"));
}
