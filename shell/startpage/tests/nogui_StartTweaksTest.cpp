#include "shell/startpage/nogui_StartTweaks.h"

#include "foundation/Backup_Registry.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/nogui_Tasks.h"
#include "platform/IniProfile.h"
#include "platform/TaskFolder.h"
#include "tests/testkit/TestMachine.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace nogui_StartTweaks;
using namespace Qt::StringLiterals;
using nogui_StartStatus::TCurrentStatus;

namespace {

constexpr auto HKLM = win::HKEY_LOCAL_MACHINE;

bool taskEnabled() {
  bool on = false;
  return TTasks().GetTaskStatus(TelemetryTask, on) && on;
}

QString newBackup() {
  const QString f = Backup_Registry::Backup_NewFileName(u"C:\\Backups"_s, u"AUTO"_s);
  Backup_Registry::Backup_WriteInfo(f, u"AUTO"_s, u"AUTO"_s, QString(), true);
  return f;
}

class StartTweaks : public ::testing::Test {
protected:
  explicit StartTweaks(const testkit::TestMachineOptions& o = {}) : machine(o) { quib_apptools2::Detect(); }
  ~StartTweaks() override { quib_apptools2::Detect(); }
  testkit::TestMachine machine;
  TCurrentStatus s;
};

class StartTweaksWin81 : public StartTweaks {
protected:
  static testkit::TestMachineOptions win81() {
    testkit::TestMachineOptions o;
    o.currentMajorVersionNumber.clear();
    o.currentMinorVersionNumber.clear();
    o.currentBuildNumber = u"9600"_s;
    o.productName = u"Windows 8.1 Pro"_s;
    return o;
  }
  StartTweaksWin81() : StartTweaks(win81()) {}
};

} // namespace

TEST_F(StartTweaks, FreshWindows10FindsSharesTelemetryAndTask) {
  ASSERT_TRUE(quib_apptools2::IsWin10OrLater);
  Check_Tweaks(s);
  EXPECT_TRUE(s.AS_Found_AutoShareWks && s.AS_Checked_AutoShareWks);
  EXPECT_TRUE(s.AS_Found_AllowTelemetry && s.AS_Checked_AllowTelemetry);
  EXPECT_TRUE(s.AS_Found_TelemetryTask && s.AS_Checked_TelemetryTask);
  EXPECT_FALSE(s.AS_Found_RemoteRegistry);
  EXPECT_EQ(s.AS_TotalFound, 3);
  EXPECT_EQ(s.AS_Checked, 3);
}

TEST_F(StartTweaks, SwitchedOffValuesMissingServerAndRemoteRegistryAlone) {
  quib_REG::Reg_WriteDWord(HKLM, SharesKey, u"AutoShareWks"_s, 0);
  quib_REG::Reg_WriteDWord(HKLM, TelemetryKey, u"AllowTelemetry"_s, 0);
  ASSERT_TRUE(platform::TaskFolder::WriteEnabled(u"\\Microsoft\\Windows\\Application Experience"_s, u"Microsoft Compatibility Appraiser"_s, false));
  quib_REG::Reg_WriteDWord(HKLM, RemoteRegistryKey, u"Start"_s, 2);
  Check_Tweaks(s);
  EXPECT_FALSE(s.AS_Found_AutoShareWks);
  EXPECT_FALSE(s.AS_Found_AllowTelemetry);
  EXPECT_FALSE(s.AS_Found_TelemetryTask);
  // Listed, not ticked, not counted: its tile stays closed.
  EXPECT_TRUE(s.AS_Found_RemoteRegistry);
  EXPECT_FALSE(s.AS_Checked_RemoteRegistry);
  EXPECT_EQ(s.AS_TotalFound, 0);

  // A value that is no number reads as 0: not found. Without the server's key: not found either.
  quib_REG::Reg_WriteString(HKLM, SharesKey, u"AutoShareWks"_s, u"yes"_s);
  TCurrentStatus t;
  Check_Tweaks(t);
  EXPECT_FALSE(t.AS_Found_AutoShareWks);
  ASSERT_TRUE(quib_REG::Reg_DeleteKey(HKLM, SharesServiceKey));
  TCurrentStatus u;
  Check_Tweaks(u);
  EXPECT_FALSE(u.AS_Found_AutoShareWks);
}

TEST_F(StartTweaksWin81, OnlySharesAndRemoteRegistryAreLookedAt) {
  ASSERT_FALSE(quib_apptools2::IsWin10OrLater);
  Check_Tweaks(s);
  EXPECT_TRUE(s.AS_Found_AutoShareWks);
  EXPECT_FALSE(s.AS_Found_AllowTelemetry);
  EXPECT_FALSE(s.AS_Found_TelemetryTask);
  EXPECT_EQ(s.AS_TotalFound, 1);
}

TEST_F(StartTweaks, ApplyBacksUpThenWritesAndClearsWhatItChanged) {
  quib_REG::Reg_WriteDWord(HKLM, RemoteRegistryKey, u"Start"_s, 2);
  Check_Tweaks(s);
  s.AS_Checked_RemoteRegistry = true;  // ticked in the dialog, which counts the ticks
  s.AS_Checked = 4;
  const QString taskFile = TTasks().TaskFile(TelemetryTask, true);
  const QByteArray taskBefore = machine.readFile(u"C:\\Windows\\System32\\Tasks"_s + TelemetryTask);
  ASSERT_FALSE(taskBefore.isEmpty());
  const QString backup = newBackup();
  StepOutcome outcome;
  EXPECT_EQ(Apply_Tweaks(s, backup, outcome), 4);
  EXPECT_EQ(outcome.doneCount(), 4);
  EXPECT_FALSE(outcome.anyRefused() || outcome.anySkipped()) << outcome.refusedLogText().toStdString();
  Backup_Registry::Backup_UpdateInfo(backup);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, SharesKey, u"AutoShareWks"_s), 0);
  EXPECT_TRUE(quib_REG::Reg_ValueExists(HKLM, SharesKey, u"AutoShareWks"_s));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, TelemetryKey, u"AllowTelemetry"_s), 0);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, RemoteRegistryKey, u"Start"_s), 3);
  EXPECT_FALSE(taskEnabled());
  EXPECT_FALSE(s.AS_Found_AutoShareWks || s.AS_Checked_AutoShareWks || s.AS_Found_TelemetryTask || s.AS_Checked_AllowTelemetry);
  EXPECT_EQ(s.AS_Checked, 0);
  // The old state of the three values is in the backup: the missing ones as deletions.
  const QString reg = QString::fromUtf16(reinterpret_cast<const char16_t*>(machine.readFile(backup).constData() + 2),
                                         (machine.readFile(backup).size() - 2) / 2);
  EXPECT_TRUE(reg.contains(u"\"AutoShareWks\"=-"_s)) << qPrintable(reg);
  // The telemetry value's key was not there either: its absence is what a restore gives back.
  EXPECT_TRUE(reg.contains(u"[-HKEY_LOCAL_MACHINE\\Software\\Policies]"_s)) << qPrintable(reg);
  EXPECT_TRUE(reg.contains(u"\"Start\"=dword:00000002"_s)) << qPrintable(reg);
  // The task's definition file went into the same backup, as it was, and is listed for restore.
  EXPECT_EQ(machine.readFile(backup.chopped(4) + u".task1"_s), taskBefore);
  EXPECT_EQ(win::GetPrivateProfileStringW(u"Files"_s, u"task1"_s, QString(), backup.chopped(4) + u".ini"_s), taskFile);
}

TEST_F(StartTweaks, WithoutBackupNothingChangesTheTaskIncluded) {
  Check_Tweaks(s);
  EXPECT_TRUE(NeedsBackup(s));
  StepOutcome outcome;
  EXPECT_EQ(Apply_Tweaks(s, QString(), outcome), 0);
  // Each ticked setting is said as left for want of the backup, none as refused by the machine.
  EXPECT_EQ(outcome.skippedCount(), 3);
  EXPECT_EQ(outcome.doneCount(), 0);
  EXPECT_FALSE(outcome.anyRefused());
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKLM, SharesKey, u"AutoShareWks"_s));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKLM, TelemetryKey, u"AllowTelemetry"_s));
  EXPECT_TRUE(taskEnabled());
  EXPECT_TRUE(s.AS_Found_AutoShareWks && s.AS_Checked_AutoShareWks);
  EXPECT_TRUE(s.AS_Found_AllowTelemetry && s.AS_Checked_AllowTelemetry);
  EXPECT_TRUE(s.AS_Found_TelemetryTask && s.AS_Checked_TelemetryTask);
  EXPECT_EQ(s.AS_TotalFound, 3);
  EXPECT_EQ(s.AS_Checked, 3);

  // The task alone ticked still asks for the backup.
  s.AS_Checked_AutoShareWks = s.AS_Checked_AllowTelemetry = false;
  EXPECT_TRUE(NeedsBackup(s));
}

// A machine whose system.reg this user may not write: the values are refused with the registry's
// reason, nothing counts as done, and the settings stay found and ticked for the next run.
class StartTweaksReadOnly : public StartTweaks {
protected:
  static testkit::TestMachineOptions readOnly() {
    testkit::TestMachineOptions o;
    o.readOnly = true;
    return o;
  }
  StartTweaksReadOnly() : StartTweaks(readOnly()) {}
};

TEST_F(StartTweaksReadOnly, RefusedValuesAreRecordedAndStayTicked) {
  Check_Tweaks(s);
  s.AS_Checked_TelemetryTask = false;  // the task's file is no registry value
  --s.AS_Checked;
  const qint64 ticked = s.AS_Checked;
  ASSERT_EQ(ticked, 2);
  StepOutcome outcome;
  EXPECT_EQ(Apply_Tweaks(s, newBackup(), outcome), 0);
  EXPECT_EQ(outcome.doneCount(), 0);
  EXPECT_EQ(outcome.refusedCount() + outcome.skippedCount(), ticked)
      << outcome.refusedLogText().toStdString() << " / " << outcome.skippedLogText().toStdString();
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKLM, TelemetryKey, u"AllowTelemetry"_s));
  EXPECT_TRUE(s.AS_Checked_AutoShareWks && s.AS_Checked_AllowTelemetry);
  EXPECT_EQ(s.AS_Checked, ticked);
}
