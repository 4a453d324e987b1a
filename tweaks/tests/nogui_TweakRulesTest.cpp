// The read rules and the rows with algorithms of their own, on small machines.
#include "tweaks/tw/nogui_TweakTable.h"

#include "foundation/Backup_Registry.h"
#include "foundation/nogui_Hibernation.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "tweaks/tw/nogui_TweakRows.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <functional>

using tweaktest::State;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace {

const QString kDesktop = QStringLiteral("Control Panel\\Desktop");
const QString kWinlogon = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
// Used below both roots: the drive masks can stand in the machine's hive and in the user's.
const QString kPolicies = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer");

// For "10" the default major and minor numbers stay. For an older version they are cleared, so
// that the text in currentVersion, such as "6.1", is what counts.
testkit::TestMachineOptions version(const char* v, const char* build) {
  testkit::TestMachineOptions o;
  if (QByteArray(v) != "10") {
    o.currentMajorVersionNumber.clear();
    o.currentMinorVersionNumber.clear();
    o.currentVersion = QLatin1String(v);
  }
  o.currentBuildNumber = QLatin1String(build);
  return o;
}

// Compares with the first control of a row. A companion such as TrackBar_CursorBlinkRate therefore
// finds nothing, and the result is nullptr.
const TTweakRow* rowOf(const char* control) {
  for (const TTweakRow& r : TTweakSettings::Rows())
    if (TTweakSettings::Controls(r).first() == QLatin1String(control))
      return &r;
  return nullptr;
}

QString newBackup() {
  const QString file = Backup_Registry::Backup_NewFileName(
      platform::Machine::appFolderWindowsPath() + QStringLiteral("\\Backups"), QStringLiteral("TW"));
  Backup_Registry::Backup_WriteInfo(file, QStringLiteral("TW"), QStringLiteral("TW_CHANGED"), QString(), true);
  return file;
}

// Returns the raw bytes without decoding them, so that a backup can be searched for a piece of
// text.
QByteArray fileText(const QString& windowsPath) {
  QByteArray data;
  platform::FileOps::readAll(windowsPath, &data);
  return data;
}

} // namespace

// Stored values and what the controls show.
TEST(TweakReadRules, StoredValuesGiveTheControlStates) {
  using Put = std::function<void()>;
  using namespace quib_REG;
  // The three helpers write nothing themselves but return a closure that does. The table of cases
  // is built before any machine exists, so the writing has to wait until the loop has made one.
  // Capturing by copy keeps the key alive until then.
  const auto sz = [](win::HKEY root, const QString& key, const char* name, const char* text) -> Put {
    return [=] { Reg_WriteString(root, key, QLatin1String(name), QLatin1String(text)); };
  };
  const auto dw = [](win::HKEY root, const QString& key, const char* name, quint32 v) -> Put {
    return [=] { Reg_WriteDWord(root, key, QLatin1String(name), v); };
  };
  const auto bin = [](win::HKEY root, const QString& key, const char* name, const char* hex) -> Put {
    return [=] {
      // Two hex digits make one byte, so "9e1e0780" stores four bytes and "3000" just two.
      const QByteArray b = QByteArray::fromHex(hex);
      Reg_WriteValue(root, key, QLatin1String(name), b.constData(), win::DWORD(b.size()), win::REG_BINARY);
    };
  };
  const QString boot = QStringLiteral("SOFTWARE\\Microsoft\\Dfrg\\BootOptimizeFunction");
  const QString fs = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem");
  const QString ua = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\5.0\\User Agent");
  const QString explorer = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer");
  // One stored value and what the control should show for it. An empty put means that nothing is
  // stored and the rule for a missing value applies.
  struct Case {
    const char* os;
    const char* control;
    Put put;
    bool checked;
    int value = -1;  // companion or own number, -1: not checked
    // Must be given whenever value is set, because it names the control whose number is compared.
    const char* companion = nullptr;
  };
  // Many rules compare exactly. For BootDefrag "n" unticks the box, but "No" is not that text and
  // leaves it ticked. The user agent box is unticked by "compatible", not by " COMPATIBLE " with
  // spaces and capitals. The shortcut box goes off for four zero bytes and stays on for three. The
  // last-access value 0x80000001 counts as on in version 10, while in 6.1 the same number is off.
  const Case cases[] = {
      {"10", "CheckBox_BootDefrag", nullptr, true},
      {"10", "CheckBox_BootDefrag", sz(HKEY_LOCAL_MACHINE, boot, "Enable", "n"), false},
      {"10", "CheckBox_BootDefrag", sz(HKEY_LOCAL_MACHINE, boot, "Enable", "No"), true},
      // The shadow bit in the mask as it stands (4 or 8 bytes); Wine's own mask has it off, and
      // a missing mask reads as Wine's.
      {"10", "CheckBox_MenuSchatten", bin(HKEY_CURRENT_USER, kDesktop, "UserPreferencesMask", "9e1e078012000000"), true},
      {"10", "CheckBox_MenuSchatten", bin(HKEY_CURRENT_USER, kDesktop, "UserPreferencesMask", "9e1e038012000000"), false},
      {"10", "CheckBox_MenuSchatten", bin(HKEY_CURRENT_USER, kDesktop, "UserPreferencesMask", "9e1e0780"), true},
      {"10", "CheckBox_MenuSchatten", bin(HKEY_CURRENT_USER, kDesktop, "UserPreferencesMask", "9e1e0380"), false},
      {"10", "CheckBox_MenuSchatten", bin(HKEY_CURRENT_USER, kDesktop, "UserPreferencesMask", "3000008012000000"), false},
      {"10", "CheckBox_MenuSchatten", bin(HKEY_CURRENT_USER, kDesktop, "UserPreferencesMask", "3000"), false},
      {"10", "CheckBox_MenuSchatten", nullptr, false},
      // A missing value reads as off, as Wine reads it.
      {"10", "CheckBox_MinAnimate", nullptr, false},
      {"10", "CheckBox_MinAnimate", sz(HKEY_CURRENT_USER, kDesktop + QStringLiteral("\\WindowMetrics"), "MinAnimate", "1"), true},
      {"10", "CheckBox_MinAnimate", sz(HKEY_CURRENT_USER, kDesktop + QStringLiteral("\\WindowMetrics"), "MinAnimate", "0"), false},
      {"10", "CheckBox_LNKsmit", bin(HKEY_CURRENT_USER, explorer, "link", "00000000"), false},
      {"10", "CheckBox_LNKsmit", bin(HKEY_CURRENT_USER, explorer, "link", "000000"), true},
      {"10", "CheckBox_NTFSDisableLastAccessUpdate", dw(HKEY_LOCAL_MACHINE, fs, "NTFSDisableLastAccessUpdate", 0x80000001u), true},
      {"10", "CheckBox_NTFSDisableLastAccessUpdate", dw(HKEY_LOCAL_MACHINE, fs, "NTFSDisableLastAccessUpdate", 0x80000002u), false},
      {"6.1", "CheckBox_NTFSDisableLastAccessUpdate", dw(HKEY_LOCAL_MACHINE, fs, "NTFSDisableLastAccessUpdate", 0x80000001u), false},
      {"10", "CheckBox_CursorBlinkRate", sz(HKEY_CURRENT_USER, kDesktop, "CursorBlinkRate", "9999999"), false},
      {"10", "CheckBox_CursorBlinkRate", sz(HKEY_CURRENT_USER, kDesktop, "CursorBlinkRate", "-1"), false},
      {"10", "CheckBox_CursorBlinkRate", sz(HKEY_CURRENT_USER, kDesktop, "CursorBlinkRate", "blink"), true, 530, "TrackBar_CursorBlinkRate"},
      {"10", "CheckBox_CursorBlinkRate", sz(HKEY_CURRENT_USER, kDesktop, "CursorBlinkRate", "700"), true, 700, "TrackBar_CursorBlinkRate"},
      {"10", "CheckBox_AutoEndTasks", sz(HKEY_CURRENT_USER, kDesktop, "WaitToKillAppTimeout", "12x"), false, 10000, "SpinEdit_AutoEndTasks"},
      {"10", "CheckBox_AutoEndTasks", sz(HKEY_CURRENT_USER, kDesktop, "AutoEndTasks", "1"), true},
      {"10", "CheckBox_EnableAutoTray", nullptr, true},
      {"6.0", "CheckBox_EnableAutoTray", nullptr, false},
      {"10", "CheckBox_EnableAutoTray", dw(HKEY_CURRENT_USER, explorer, "EnableAutoTray", 2), false},
      {"6.1", "Checkbox_IE_UserAgent_Compatible", sz(HKEY_CURRENT_USER, ua, "Compatible", "compatible"), false},
      {"6.1", "Checkbox_IE_UserAgent_Compatible", sz(HKEY_CURRENT_USER, ua, "Compatible", " COMPATIBLE "), true},
      {"6.1", "Checkbox_IE_UserAgent_Compatible", nullptr, true},
      {"10", "CheckBox_Network_NonBestEffortLimit", dw(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Psched"), "NonBestEffortLimit", 0), false},
      {"10", "CheckBox_Network_NonBestEffortLimit", dw(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Psched"), "NonBestEffortLimit", 35), true, 35, "AdvSpinEdit_Network_NonBestEffortLimit"},
      // Text where a number belongs: read as the registry layer reads it.
      {"10", "CheckBox_ShutdownWithoutLogon", sz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"), "ShutdownWithoutLogon", "yes"), false},
      {"10", "CheckBox_Administrator", dw(HKEY_LOCAL_MACHINE, kWinlogon + QStringLiteral("\\SpecialAccounts\\UserList"), "Administrator", 1), false},
      {"5.1", "CheckBox_Administrator", dw(HKEY_LOCAL_MACHINE, kWinlogon + QStringLiteral("\\SpecialAccounts\\UserList"), "Administrator", 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " on " + c.os);
    // Each case gets its own machine, so a value stored by one cannot reach the next.
    testkit::TestMachine machine(version(c.os, QByteArray(c.os) == "10" ? "19045" : "7601"));
    tweaktest::DetectMachine();
    // The value has to be in place before ReadRow, which is where the control takes its state
    // from.
    if (c.put)
      c.put();
    const TTweakRow* r = rowOf(c.control);
    ASSERT_NE(r, nullptr);
    TTweakSettings s;
    s.ReadRow(*r, false);
    // Some results depend on the version alone: with nothing stored EnableAutoTray is on in 10 and
    // off in 6.0, and an Administrator value of 1 ticks its box in 5.1 but not in 10.
    EXPECT_EQ(s.On(QLatin1String(c.control)), c.checked);
    // The companion number follows the same text. A blink rate of "700" gives 700, while "blink"
    // is no number and gives the fallback of 530; likewise "12x" gives 10000 for the waiting time.
    if (c.value >= 0)
      EXPECT_EQ(s[QLatin1String(c.companion)].value, c.value);
  }
}

// Outlook's blocked types match whole items: "jse" unblocks "jse" only; a substring test
// would have unblocked "js" too.
TEST(TweakReadRules, BlockedAttachmentTypesMatchWholeItems) {
  testkit::TestMachine machine;
  tweaktest::DetectMachine();
  const QString outlook = QStringLiteral("Software\\Microsoft\\Office\\16.0\\Outlook");
  // "EXE" is in capitals to show that the comparison ignores case while still matching whole
  // items.
  quib_REG::Reg_WriteString(HKEY_CURRENT_USER, outlook + QStringLiteral("\\Security"), QStringLiteral("Level1Remove"),
                            QStringLiteral("jse;EXE"));
  // A second, older Outlook key, so that the choice of version is put to the test.
  quib_REG::Reg_CreateKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Office\\14.0\\Outlook\\Security"));
  TTweakSettings s;
  s.GetInfos(QStringLiteral("MSOFFICE"), false);
  EXPECT_EQ(s.OUTLOOK_VERSIONKEY, outlook);  // 16.0 over 14.0
  // The list's state is a string with one character for each type, at the same index as in this
  // list: '1' for blocked, '0' for unblocked.
  const QStringList types = TweakRows::Level1Types();
  const QString state = s[QStringLiteral("CheckListBox_OutlookXP_Level1Remove")].text;
  // An assertion, because the indexes used next are valid only if both have the same length.
  ASSERT_EQ(state.size(), types.size());
  EXPECT_EQ(state.at(types.indexOf(QStringLiteral("js"))), QLatin1Char('1'));
  EXPECT_EQ(state.at(types.indexOf(QStringLiteral("jse"))), QLatin1Char('0'));
  EXPECT_EQ(state.at(types.indexOf(QStringLiteral("exe"))), QLatin1Char('0'));
  // Unblocking "js" as well writes the off items in list order.
  s[QStringLiteral("CheckListBox_OutlookXP_Level1Remove")].text[types.indexOf(QStringLiteral("js"))] = QLatin1Char('0');
  s.backupfile = newBackup();
  s.SetInfos(QStringLiteral("MSOFFICE"));
  // The value is built anew from the list, so the order is the list's and the stored "EXE" comes
  // back as "exe".
  EXPECT_EQ(State(HKEY_CURRENT_USER, outlook + QStringLiteral("\\Security"), QStringLiteral("Level1Remove")),
            QStringLiteral("sz:exe;js;jse"));
}

// The menu shadow changes its one bit of the mask as it stands: the mask keeps its length, type
// and every other bit; a box set as the mask already has it writes nothing; a missing mask reads
// and grows as Wine's own.
TEST(TweakAlgorithms, MenuShadowChangesItsBitOfTheMaskAsItStands) {
  struct Case {
    const char* mask;  // nullptr: missing
    bool tick;
    const char* after;  // nullptr: still missing
  };
  // The shadow is bit 0x04 of the third byte. Ticking turns 03 into 07 and 00 into 04, unticking
  // turns 07 into 03. The two four-byte masks stay four bytes long, and the ffff at the start of
  // one shows that the neighbouring bits are kept.
  const Case cases[] = {
      {"3000008012000000", true, "3000048012000000"},
      {"9e1e078012000000", false, "9e1e038012000000"},
      {"9e1e0380", true, "9e1e0780"},
      {"ffff0780", false, "ffff0380"},
      {nullptr, true, "3000048012000000"},
      {nullptr, false, nullptr},
  };
  const QString desktop = QStringLiteral("Control Panel\\Desktop");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask ? c.mask : "missing") + (c.tick ? " ticked" : " unticked"));
    testkit::TestMachine machine;
    tweaktest::DetectMachine();
    // Removes any value the machine came with, so that the missing cases really start without one.
    quib_REG::Reg_DeleteValue(HKEY_CURRENT_USER, desktop, QStringLiteral("UserPreferencesMask"));
    if (c.mask) {
      const QByteArray b = QByteArray::fromHex(c.mask);
      quib_REG::Reg_WriteValue(HKEY_CURRENT_USER, desktop, QStringLiteral("UserPreferencesMask"), b.constData(),
                               win::DWORD(b.size()), win::REG_BINARY);
    }
    const TTweakRow* r = rowOf("CheckBox_MenuSchatten");
    ASSERT_NE(r, nullptr);
    TTweakSettings s;
    // Read first, so that the row knows the state before the box is set. Where the two agree,
    // nothing is to be written.
    s.ReadRow(*r, false);
    s[QStringLiteral("CheckBox_MenuSchatten")].checked = c.tick;
    s.backupfile = newBackup();
    s.WriteRow(*r);
    Backup_Registry::Backup_UpdateInfo(s.backupfile);
    if (!c.after) {
      EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_CURRENT_USER, desktop, QStringLiteral("UserPreferencesMask")));
      // An untouched value must leave no record either, or a restore would have something to undo.
      EXPECT_TRUE(Backup_Registry::Backup_IsEmpty(s.backupfile));
      // There is no mask to compare or read back in this case.
      continue;
    }
    // State writes binary data as "hex:" and bytes separated by commas, such as
    // 30,00,04,80,12,00,00,00. Comparing the whole string checks type, length and content at once.
    EXPECT_EQ(State(HKEY_CURRENT_USER, desktop, QStringLiteral("UserPreferencesMask")),
              QStringLiteral("hex:") + QString::fromLatin1(QByteArray::fromHex(c.after).toHex(',')));
    // Reads through the same object again, so the box now shows what was stored and not what was
    // set above.
    s.ReadRow(*r, false);
    EXPECT_EQ(s.On(QStringLiteral("CheckBox_MenuSchatten")), c.tick);
  }
}

// Set to defaults on a machine without the values: controls that already showed their default
// write nothing (no value, no policy key, no empty key), with a backup left empty.
TEST(TweakAlgorithms, DefaultsWriteNothingWhereTheControlsShowedThemAlready) {
  testkit::TestMachine machine;
  tweaktest::DetectMachine();
  const QString psched = QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Psched");
  const QString metrics = kDesktop + QStringLiteral("\\WindowMetrics");
  // With the values removed, the controls show what the rules make of a missing value.
  quib_REG::Reg_DeleteValue(HKEY_CURRENT_USER, kDesktop, QStringLiteral("CursorBlinkRate"));
  quib_REG::Reg_DeleteValue(HKEY_CURRENT_USER, metrics, QStringLiteral("MinAnimate"));
  // The key must be missing at the start, or its absence at the end would say nothing about the
  // writes.
  ASSERT_FALSE(quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, psched));
  const struct {
    const char* category;
    const char* control;
  } rows[] = {{"SYSTEMSTEUERUNG", "CheckBox_Network_NonBestEffortLimit"},
              {"INPUT", "CheckBox_CursorBlinkRate"},
              {"EXPLORER", "CheckBox_MinAnimate"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.control);
    const TTweakRow* r = rowOf(row.control);
    ASSERT_NE(r, nullptr);
    TTweakSettings s;
    // The stored state comes first and is copied into ReadStates, which RowChanged compares with
    // the current controls.
    s.ReadRow(*r, false);
    // StateNames covers the row's companions as well as its box, so a differing number would also
    // count as a change.
    for (const QString& n : TTweakSettings::StateNames(*r))
      s.ReadStates.insert(n, s.C.value(n));
    const bool shown = s.On(QLatin1String(row.control));
    // Puts the defaults into the controls but leaves ReadStates alone, so the two can be compared.
    s.ReadRow(*r, true);
    if (s.On(QLatin1String(row.control)) != shown)
      continue;  // a real change: not this test's case
    EXPECT_FALSE(s.RowChanged(*r));
  }
  // The whole window's defaults, as its button runs them.
  for (const char* category : {"SYSTEMSTEUERUNG", "INPUT", "EXPLORER"}) {
    TTweakSettings s;
    // The order matters: the first call records what the window showed, the second puts the
    // defaults over it. SetInfos then writes the rows in which the two differ.
    s.GetInfos(QLatin1String(category), false);
    s.GetInfos(QLatin1String(category), true);
    s.backupfile = newBackup();
    s.SetInfos(QLatin1String(category));
    Backup_Registry::Backup_UpdateInfo(s.backupfile);
  }
  // The key itself is checked, not just the value, since creating it and writing nothing would
  // also leave a trace.
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, psched));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_CURRENT_USER, kDesktop, QStringLiteral("CursorBlinkRate")));
  // A missing MinAnimate reads as off, so its default (on) is a real change.
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_CURRENT_USER, metrics, QStringLiteral("MinAnimate")), QStringLiteral("1"));
}

// A row the user's read-only hive refused stays a change: the record names the hive, and once
// the hive takes writes again the next Apply writes the row instead of taking it as done.
TEST(TweakAlgorithms, ARowAReadOnlyHiveRefusedIsWrittenByTheNextApply) {
  testkit::TestMachine machine;
  tweaktest::DetectMachine();
  const TTweakRow* r = rowOf("CheckBox_CursorBlinkRate");
  ASSERT_NE(r, nullptr);
  TTweakSettings s;
  // Loads the category and with it the states that RowChanged compares against.
  s.GetInfos(QStringLiteral("INPUT"), false);
  const QString before = tweaktest::State(HKEY_CURRENT_USER, kDesktop, QStringLiteral("CursorBlinkRate"));
  // Flips the box whichever way it stands, so the test does not depend on the stored blink rate.
  s[QStringLiteral("CheckBox_CursorBlinkRate")].checked = !s.On(QStringLiteral("CheckBox_CursorBlinkRate"));
  ASSERT_TRUE(s.RowChanged(*r));
  // The hive is brought to disk first, because reopening the machine reads it back from the file.
  ASSERT_TRUE(machine.machine()->flush());
  // The user hive is a file of its own in the prefix, so the machine's hive stays writable.
  const QByteArray hive = QFile::encodeName(machine.prefix() + QStringLiteral("/user.reg"));
  ASSERT_EQ(::chmod(hive.constData(), 0444), 0);
  // Reopened so that the machine meets the file in its read-only state. The settings object lives
  // apart from it and keeps the flipped box.
  machine.reopen();
  tweaktest::DetectMachine();
  // The outcome is collected outside the settings object. Taking it here throws away earlier
  // entries, so that refused holds those of the next Apply.
  TweakWrites::TakeOutcome();
  s.backupfile = newBackup();
  s.SetInfos(QStringLiteral("INPUT"));
  Backup_Registry::Backup_UpdateInfo(s.backupfile);
  const StepOutcome refused = TweakWrites::TakeOutcome();
  EXPECT_EQ(tweaktest::State(HKEY_CURRENT_USER, kDesktop, QStringLiteral("CursorBlinkRate")), before);
  // An assertion, because the next line takes the first refusal and there must be one.
  ASSERT_TRUE(refused.anyRefused());
  EXPECT_TRUE(refused.refusals().first().text.contains(QString::fromLocal8Bit(hive))) << refused.refusals().first().text.toStdString();
  // The refused write must not be recorded as the new state, or the next Apply would pass the row
  // over.
  EXPECT_TRUE(s.RowChanged(*r));

  ASSERT_EQ(::chmod(hive.constData(), 0644), 0);
  // Opened again now that the file takes writes; the box is not touched in between.
  machine.reopen();
  tweaktest::DetectMachine();
  // The second Apply gets a backup of its own, with the state before this write.
  s.backupfile = newBackup();
  s.SetInfos(QStringLiteral("INPUT"));
  Backup_Registry::Backup_UpdateInfo(s.backupfile);
  const StepOutcome written = TweakWrites::TakeOutcome();
  EXPECT_FALSE(written.anyRefused());
  EXPECT_GT(written.doneCount(), 0);
  EXPECT_NE(tweaktest::State(HKEY_CURRENT_USER, kDesktop, QStringLiteral("CursorBlinkRate")), before);
  // After a successful write the row counts as done, so a further Apply would have nothing to do
  // for it.
  EXPECT_FALSE(s.RowChanged(*r));
}

// Automatic logon: the password rules and the password never in a backup.
TEST(TweakAlgorithms, AutoLogon) {
  // What the registry holds beforehand, what is entered in the window, and what should be stored
  // afterwards. The last two fields are in the notation of State, with "missing" for no value.
  struct Case {
    const char* os;
    bool storedOn;
    const char* storedPassword;  // nullptr: no value
    bool on;
    const char* user;
    const char* password;
    bool warned;
    const char* autoAdminLogon;  // expected state
    const char* passwordState;
  };
  // With an empty password version 6.1 warns and writes nothing, while 6.3 accepts it and stores
  // an empty text. Switching the logon off sets AutoAdminLogon to 0 and leaves the stored password
  // "alt" where it is.
  const Case cases[] = {
      // Empty password before Windows 8: refused, nothing written.
      {"6.1", false, nullptr, true, "anna", "", true, "missing", "missing"},
      {"6.3", false, nullptr, true, "anna", "", false, "sz:1", "sz:"},
      {"6.1", false, nullptr, true, "anna", "geheim", false, "sz:1", "sz:geheim"},
      // Only the user name changed: nothing is written.
      {"6.1", true, "alt", true, "bert", "alt", false, "sz:1", "sz:alt"},
      {"6.1", true, "alt", false, "anna", "alt", false, "sz:0", "sz:alt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.os) + " " + c.password);
    testkit::TestMachine machine(version(c.os, "7601"));
    tweaktest::DetectMachine();
    using namespace quib_REG;
    // The stored user is "anna" throughout, so "bert" in the fourth case is a changed name.
    Reg_WriteString(HKEY_LOCAL_MACHINE, kWinlogon, QStringLiteral("DefaultUserName"), QStringLiteral("anna"));
    if (c.storedOn)
      Reg_WriteString(HKEY_LOCAL_MACHINE, kWinlogon, QStringLiteral("AutoAdminLogon"), QStringLiteral("1"));
    if (c.storedPassword)
      Reg_WriteString(HKEY_LOCAL_MACHINE, kWinlogon, QStringLiteral("DefaultPassword"), QLatin1String(c.storedPassword));
    TTweakSettings s;
    // The row is read before the fields are set, so that WriteRow can tell which of them differ
    // from what is stored.
    s.ReadRow(*rowOf("CheckBox_AutoLogON"), false);
    s[QStringLiteral("CheckBox_AutoLogON")].checked = c.on;
    s[QStringLiteral("Edit_Konto")].text = QLatin1String(c.user);
    s[QStringLiteral("Edit_Kennwort")].text = QLatin1String(c.password);
    s.backupfile = newBackup();
    s.WriteRow(*rowOf("CheckBox_AutoLogON"));
    Backup_Registry::Backup_UpdateInfo(s.backupfile);
    // The warning is left in the settings object for the window to show; an empty text means there
    // is none.
    EXPECT_EQ(!s.pendingWarning.isEmpty(), c.warned);
    EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kWinlogon, QStringLiteral("AutoAdminLogon")), QLatin1String(c.autoAdminLogon));
    EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kWinlogon, QStringLiteral("DefaultPassword")), QLatin1String(c.passwordState));
    // An empty password is skipped, because contains() finds an empty text in any data and the
    // check would fail for no reason.
    if (*c.password)
      EXPECT_FALSE(fileText(s.backupfile).contains(QByteArray(c.password)));
    // The password stored earlier must stay out of the backup too, although it is part of the old
    // state.
    if (c.storedPassword)
      EXPECT_FALSE(fileText(s.backupfile).contains(QByteArray(c.storedPassword)));
  }
}

// Drive masks: bit i for letter A + i; an all-clear autorun list removes both masks.
TEST(TweakAlgorithms, DriveMasks) {
  testkit::TestMachine machine;
  tweaktest::DetectMachine();
  // The machine's mask 0x91 is bits 0, 4 and 7, so drives A, E and H. The user's mask 0x4 is bit
  // 2, drive C.
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, kPolicies, QStringLiteral("NoDriveAutoRun"), 0x91);
  quib_REG::Reg_WriteDWord(HKEY_CURRENT_USER, kPolicies, QStringLiteral("NoDriveAutoRun"), 0x4);
  TTweakSettings s;
  s.GetInfos(QStringLiteral("DRIVES"), false);
  // The list shows the opposite of the stored mask: a set bit means autorun is allowed. Only C is
  // cleared, so the user's mask is used alone and the machine's 0x91 is not mixed in.
  EXPECT_EQ(s[QStringLiteral("ListView_AutorunDrives")].value, int(TweakRows::kAllDrives & ~0x4u));
  // This list is not inverted: no stored value means no bit set.
  EXPECT_EQ(s[QStringLiteral("ListView_NoDrives")].value, 0);
  // With autorun allowed for all drives the mask to store would be empty, so the values are
  // removed instead.
  s[QStringLiteral("ListView_AutorunDrives")].value = int(TweakRows::kAllDrives);
  s[QStringLiteral("ListView_NoDrives")].value = 1 << 2;  // C:
  s.backupfile = newBackup();
  s.SetInfos(QStringLiteral("DRIVES"));
  EXPECT_EQ(State(HKEY_CURRENT_USER, kPolicies, QStringLiteral("NoDrives")), QStringLiteral("dword:4"));
  EXPECT_EQ(State(HKEY_CURRENT_USER, kPolicies, QStringLiteral("NoDriveAutoRun")), QStringLiteral("missing"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kPolicies, QStringLiteral("NoDriveAutoRun")), QStringLiteral("missing"));
}

// The shortcut prefix: the first byte by version; an existing non-zero value is kept.
TEST(TweakAlgorithms, ShortcutPrefix) {
  const QString explorer = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer");
  // The os field is the version, on tells whether the box is ticked, and expected is the value
  // afterwards in the notation of State.
  struct Case {
    const char* os;
    const char* stored;  // hex, nullptr: none
    bool on;
    const char* expected;
  };
  // A zero or missing value gets the first byte of its version: 28 for 5.1, 16 for 6.0 and 10, 1e
  // for 6.1, all in hex. The stored 17 is not zero and stays as it is while the box is ticked.
  // Unticking writes four zero bytes whatever stood there.
  const Case cases[] = {
      {"5.1", "00000000", true, "hex:28,00,00,00"},
      {"6.0", "00000000", true, "hex:16,00,00,00"},
      {"6.1", nullptr, true, "hex:1e,00,00,00"},
      {"10", "00000000", true, "hex:16,00,00,00"},
      {"10", "17000000", true, "hex:17,00,00,00"},
      {"10", "17000000", false, "hex:00,00,00,00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.os) + (c.stored ? c.stored : "-"));
    testkit::TestMachine machine(version(c.os, "7601"));
    tweaktest::DetectMachine();
    if (c.stored) {
      const QByteArray b = QByteArray::fromHex(c.stored);
      // The length is fixed at four, so a stored text in the table needs eight hex digits.
      quib_REG::Reg_WriteValue(HKEY_CURRENT_USER, explorer, QStringLiteral("link"), b.constData(), 4, win::REG_BINARY);
    }
    TTweakSettings s;
    // The box is set without reading the row first; whether an old value is kept is decided from
    // the registry during the write.
    s[QStringLiteral("CheckBox_LNKsmit")].checked = c.on;
    s.backupfile = newBackup();
    s.WriteRow(*rowOf("CheckBox_LNKsmit"));
    EXPECT_EQ(State(HKEY_CURRENT_USER, explorer, QStringLiteral("link")), QLatin1String(c.expected));
  }
}

// Firefox: a preference is found by its own name; written where it stands, else into
// user.js; user.js wins on read; the marquee rule is added and removed with the other bytes
// kept.
TEST(TweakAlgorithms, Firefox) {
  // The longer name comes first on purpose: a search for the mere beginning would stop at index 0
  // and return "false".
  QStringList lines{QStringLiteral("user_pref(\"network.prefetch-next-extra\", false);"),
                    QStringLiteral("user_pref(\"network.prefetch-next\", true);")};
  QString value;
  int index = -1;
  ASSERT_TRUE(TweakRows::Get_PrefValueFromList(lines, QStringLiteral("network.prefetch-next"), value, index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(value, QStringLiteral("true"));
  // The index still holds 1 from the search above, so this also shows that a failed search sets it
  // back to -1.
  EXPECT_FALSE(TweakRows::Get_PrefValueFromList({}, QStringLiteral("x"), value, index));
  EXPECT_EQ(index, -1);

  testkit::TestMachine machine;
  tweaktest::DetectMachine();
  const QString profile = quib_apptools2::Get_SpecialFolder(nullptr, 26) +
                          QStringLiteral("\\Mozilla\\Firefox\\Profiles\\ab.default");
  // Put together in steps, because the constructor from a C string would stop at the NUL byte in
  // the middle.
  QByteArray odd("user_pref(\"odd\", \"a");
  odd += '\0';
  odd += "b\");\n";
  // Mixes CRLF lines with one that ends in a bare LF, so that a rewrite that evens out line ends
  // would be noticed.
  const QByteArray prefs = "// Mozilla User Preferences\r\nuser_pref(\"browser.blink_allowed\", true);\r\n" + odd +
                           "user_pref(\"network.http.max-persistent-connections-per-server\", 9);\r\n";
  machine.writeFile(profile + QStringLiteral("\\prefs.js"), prefs);
  // Holds the opposite value of browser.blink_allowed, so the read shows which of the two files is
  // preferred.
  machine.writeFile(profile + QStringLiteral("\\user.js"), "user_pref(\"browser.search.openintab\", true);\r\n"
                                                           "user_pref(\"browser.blink_allowed\", false);\r\n");
  // The marquee rule stands between other content, and the end has no line break; both must
  // survive its removal.
  const QByteArray css = "a b { color: red }\r\nmarquee { -moz-binding: none; }\r\n/* tail */";
  machine.writeFile(profile + QStringLiteral("\\chrome\\userContent.css"), css);
  TTweakSettings s;
  s.GetInfos(QStringLiteral("FIREFOX"), false);
  // Without a profile there is nothing to check, so the test is skipped instead of failing.
  if (s.FIREFOX_PATH.isEmpty())
    GTEST_SKIP() << "no profile folder on this machine layout";
  EXPECT_FALSE(s.On(QStringLiteral("CheckBox_Firefox_browser_blink_allowed")));  // user.js wins
  EXPECT_TRUE(s.On(QStringLiteral("CheckBox_FireFox_browser_search_openintab")));
  EXPECT_EQ(s[QStringLiteral("SpinEdit_Firefox_HTTP")].value, 9);
  // The box works in reverse: it is unticked because the rule that stops marquees is present.
  EXPECT_FALSE(s.On(QStringLiteral("CheckBox_FireFox_Marquee")));

  s[QStringLiteral("CheckBox_Firefox_browser_blink_allowed")].checked = true;
  s[QStringLiteral("CheckBox_FireFox_Marquee")].checked = true;
  // This preference stands in neither file, so a new line has to be made for it.
  s[QStringLiteral("CheckBox_Firefox_network_prefetch_next")].checked = false;
  s.backupfile = newBackup();
  s.SetInfos(QStringLiteral("FIREFOX"));
  const QByteArray newPrefs = machine.readFile(profile + QStringLiteral("\\prefs.js"));
  // The NUL byte and the bare LF must come through the rewriting of the file unchanged.
  EXPECT_TRUE(newPrefs.contains(odd));  // untouched bytes
  EXPECT_TRUE(newPrefs.contains("user_pref(\"browser.blink_allowed\", true);\r\n"));
  const QByteArray user = machine.readFile(profile + QStringLiteral("\\user.js"));
  // The line in user.js has to change too; if it stayed false it would win over prefs.js on the
  // next read.
  EXPECT_TRUE(user.contains("user_pref(\"browser.blink_allowed\", true);\r\n"));
  // A changed preference in neither file goes into user.js only; an untouched one nowhere.
  EXPECT_TRUE(user.contains("user_pref(\"network.prefetch-next\", false);\r\n"));
  // The closing quote is part of the search, so that the exact name is looked for and not a longer
  // one.
  EXPECT_FALSE(newPrefs.contains("network.prefetch-next\""));
  EXPECT_FALSE(user.contains("layout.spellcheckDefault") || newPrefs.contains("layout.spellcheckDefault"));
  EXPECT_TRUE(newPrefs.contains("max-persistent-connections-per-server\", 9);"));
  // The rule disappears together with its line break, and the text before and after it is joined
  // without any other change.
  EXPECT_EQ(machine.readFile(profile + QStringLiteral("\\chrome\\userContent.css")),
            QByteArray("a b { color: red }\r\n/* tail */"));
}

// A preference's line is the first whose own name equals the key in any case: a longer name
// that begins with the key and a second line of the same key are left alone.
TEST(TweakAlgorithms, FirefoxLineOfAKeyInAFile) {
  testkit::TestMachine machine;
  tweaktest::DetectMachine();
  const QString profile = quib_apptools2::Get_SpecialFolder(nullptr, 26) +
                          QStringLiteral("\\Mozilla\\Firefox\\Profiles\\ab.default");
  // Four lines with a purpose each: a longer name, the key in other capitals, the same key again
  // with a bare LF, and a number.
  const QByteArray prefs = "user_pref(\"network.prefetch-next-extra\", false);\r\n"
                           "user_pref(\"Network.Prefetch-Next\", false);\r\n"
                           "user_pref(\"network.prefetch-next\", false);\n"
                           "user_pref(\"network.http.max-persistent-connections-per-server\", 12);\r\n";
  machine.writeFile(profile + QStringLiteral("\\prefs.js"), prefs);
  TTweakSettings s;
  s.GetInfos(QStringLiteral("FIREFOX"), false);
  if (s.FIREFOX_PATH.isEmpty())
    GTEST_SKIP() << "no profile folder on this machine layout";
  EXPECT_FALSE(s.On(QStringLiteral("CheckBox_Firefox_network_prefetch_next")));
  EXPECT_EQ(s[QStringLiteral("SpinEdit_Firefox_HTTP")].value, 12);
  s[QStringLiteral("CheckBox_Firefox_network_prefetch_next")].checked = true;
  s.backupfile = newBackup();
  s.SetInfos(QStringLiteral("FIREFOX"));
  // Just the second line changes. It is written anew with the name in the program's own spelling,
  // so the capitals are gone. The later line keeps both its "false" and its bare LF.
  EXPECT_EQ(machine.readFile(profile + QStringLiteral("\\prefs.js")),
            QByteArray("user_pref(\"network.prefetch-next-extra\", false);\r\n"
                       "user_pref(\"network.prefetch-next\", true);\r\n"
                       "user_pref(\"network.prefetch-next\", false);\n"
                       "user_pref(\"network.http.max-persistent-connections-per-server\", 12);\r\n"));
  // A preference found in prefs.js is changed there and must not be added to user.js as well.
  EXPECT_FALSE(machine.readFile(profile + QStringLiteral("\\user.js")).contains("prefetch"));
}

// Hibernation has no backup: the box switches the file and the registry value both ways, and
// powercfg refuses other switches.
TEST(TweakAlgorithms, HibernationByTheOppositeState) {
  testkit::TestMachine machine;
  tweaktest::DetectMachine();
  const QString power = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Power");
  // The file must be missing at the start, so that the first pass through the loop really has to
  // create it.
  ASSERT_FALSE(nogui_Hibernation::Is_HiberFilePresent());
  TTweakSettings s;
  // Switches on, off and on again. The last pass leaves the file in place, which the attribute
  // check after the loop needs.
  for (bool on : {true, false, true}) {
    s[QStringLiteral("CheckBox_Ruhezustand")].checked = on;
    s.WriteRow(*rowOf("CheckBox_Ruhezustand"));
    // The file and the registry value are checked separately, since they have to change together.
    EXPECT_EQ(nogui_Hibernation::Is_HiberFilePresent(), on);
    EXPECT_EQ(State(HKEY_LOCAL_MACHINE, power, QStringLiteral("HibernateEnabled")),
              on ? QStringLiteral("dword:1") : QStringLiteral("dword:0"));
    // Reads the row back from the machine, so that the box is compared with what was switched and
    // not with what was set above.
    s.ReadRow(*rowOf("CheckBox_Ruhezustand"), false);
    EXPECT_EQ(s.On(QStringLiteral("CheckBox_Ruhezustand")), on);
  }
  const win::DWORD attributes = win::GetFileAttributesW(QStringLiteral("C:\\hiberfil.sys"));
  // Masking with both flags and comparing with both means that one of them alone is not enough.
  EXPECT_EQ(attributes & (win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM),
            win::FILE_ATTRIBUTE_HIDDEN | win::FILE_ATTRIBUTE_SYSTEM);
  // An unknown switch, a wrong word after -h and no argument at all each have to end with exit
  // code 1.
  for (const char* command : {"powercfg -list", "powercfg -h maybe", "powercfg"})
    EXPECT_EQ(quib_apptools2::Run_AndWait(QLatin1String(command), quib_apptools2::SystemFolder, 0), 1) << command;
}
