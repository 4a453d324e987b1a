// The power plans window on a real Wine prefix: Wine keeps no plans, so the first refresh
// writes the shipped store; Wine's own reg.exe then sees the plan the window activated.
#include "tweaks/energy/FormEnergy.h"

#include "foundation/MessageBoxes.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "platform/Machine.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/RealPrefix.h"
#include "platform/PowrProf.h"
#include "tweaks/energy/EnergyRows.h"
#include "tweaks/energy/quib_PowrProf.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>

// Goes the way a click would: refresh, pick a tile, activate. The result is then read through Wine
// and not through our own registry code.
TEST(EnergyRealPrefix, ProvisionsFourPlansAndWineSeesTheActivatedOne) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Win10);
  auto machine = p.open();
  tweaktest::DetectMachine();
  machine->installShippedFiles();
  MessageBoxes::clearAnswers();
  auto main = std::make_unique<testkit::HostStandIn>();
  ASSERT_TRUE(quib_PowrProf::Load_PowrProf());
  TForm_Energy w;
  // With the timer off, the refresh called below is the one that fills the window, at a known
  // moment.
  w.QuibThreadTimer1->setEnabled(false);
  w.SettleMs = 0;
  w.MenuItem_RefreshClick();
  ASSERT_EQ(w.Plans().size(), 4);
  // Tiles are matched by the plan's name, which sits in the tree node that ExtraData points to. If
  // no tile has that name, high stays null and the assertion below ends the test before the click.
  TQuibNaviImage* high = nullptr;
  for (TQuibNaviImage* t : w.Tiles)
    if (static_cast<TVirtualNode*>(t->ExtraData)->Data<TTreeData_Energy>()->Name == QStringLiteral("High performance"))
      high = t;
  ASSERT_NE(high, nullptr);
  // The click picks the tile; the activate handler takes no argument and works on that choice.
  w.QuibNaviImage_DummyClick(high);
  w.QuibButton_ActivateClick();
  // Our changes must be in the prefix's files before reg.exe runs, since Wine loads the registry
  // from them.
  ASSERT_TRUE(machine->flush());
  const QString exported = p.regExport(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes"));
  // This is the GUID that Windows' headers call GUID_MIN_POWER_SAVINGS, as the second test checks
  // against the probe.
  EXPECT_TRUE(exported.contains(QStringLiteral("\"ActivePowerScheme\"=\"8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c\"")))
      << exported.left(400).toStdString();
  // Looks for a plan that was not activated, which shows that the store itself was written and not
  // just the active scheme's value.
  EXPECT_TRUE(exported.contains(QStringLiteral("Vantrelle balanced Power-Saver")));
}

namespace {

// A program built with Debian's mingw-w64 against Windows' own headers: the size and field
// offsets of both power records, the power GUIDs it names, and the battery state (level 5) as
// Wine answers it on this host.
const char* const kProbeSource = R"(#include <initguid.h>
#include <windows.h>
#include <powrprof.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#define OFF(T, F) printf("off " #T "." #F " %u\n", (unsigned)offsetof(T, F))
#define G(N) printf("guid " #N " %08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x\n", (unsigned long)N.Data1, N.Data2, N.Data3, \
  N.Data4[0], N.Data4[1], N.Data4[2], N.Data4[3], N.Data4[4], N.Data4[5], N.Data4[6], N.Data4[7])
int main(void) {
  SYSTEM_BATTERY_STATE b;
  NTSTATUS rc;
  printf("size SYSTEM_BATTERY_STATE %u\n", (unsigned)sizeof(SYSTEM_BATTERY_STATE));
  printf("size SYSTEM_POWER_CAPABILITIES %u\n", (unsigned)sizeof(SYSTEM_POWER_CAPABILITIES));
  OFF(SYSTEM_BATTERY_STATE, AcOnLine); OFF(SYSTEM_BATTERY_STATE, BatteryPresent); OFF(SYSTEM_BATTERY_STATE, Charging);
  OFF(SYSTEM_BATTERY_STATE, Discharging); OFF(SYSTEM_BATTERY_STATE, MaxCapacity); OFF(SYSTEM_BATTERY_STATE, RemainingCapacity);
  OFF(SYSTEM_BATTERY_STATE, Rate); OFF(SYSTEM_BATTERY_STATE, EstimatedTime); OFF(SYSTEM_BATTERY_STATE, DefaultAlert1);
  OFF(SYSTEM_BATTERY_STATE, DefaultAlert2);
  OFF(SYSTEM_POWER_CAPABILITIES, PowerButtonPresent); OFF(SYSTEM_POWER_CAPABILITIES, SleepButtonPresent);
  OFF(SYSTEM_POWER_CAPABILITIES, LidPresent); OFF(SYSTEM_POWER_CAPABILITIES, SystemS1); OFF(SYSTEM_POWER_CAPABILITIES, SystemS3);
  OFF(SYSTEM_POWER_CAPABILITIES, SystemS4); OFF(SYSTEM_POWER_CAPABILITIES, SystemS5); OFF(SYSTEM_POWER_CAPABILITIES, HiberFilePresent);
  OFF(SYSTEM_POWER_CAPABILITIES, ThermalControl); OFF(SYSTEM_POWER_CAPABILITIES, ProcessorThrottle);
  OFF(SYSTEM_POWER_CAPABILITIES, ProcessorMinThrottle); OFF(SYSTEM_POWER_CAPABILITIES, ProcessorMaxThrottle);
  OFF(SYSTEM_POWER_CAPABILITIES, FastSystemS4); OFF(SYSTEM_POWER_CAPABILITIES, DiskSpinDown);
  OFF(SYSTEM_POWER_CAPABILITIES, SystemBatteriesPresent); OFF(SYSTEM_POWER_CAPABILITIES, BatteriesAreShortTerm);
  OFF(SYSTEM_POWER_CAPABILITIES, BatteryScale); OFF(SYSTEM_POWER_CAPABILITIES, AcOnLineWake);
  OFF(SYSTEM_POWER_CAPABILITIES, SoftLidWake); OFF(SYSTEM_POWER_CAPABILITIES, RtcWake);
  OFF(SYSTEM_POWER_CAPABILITIES, MinDeviceWakeState); OFF(SYSTEM_POWER_CAPABILITIES, DefaultLowLatencyWake);
  G(GUID_MAX_POWER_SAVINGS); G(GUID_MIN_POWER_SAVINGS); G(GUID_TYPICAL_POWER_SAVINGS);
  G(GUID_SYSTEM_BUTTON_SUBGROUP); G(GUID_POWERBUTTON_ACTION); G(GUID_SLEEP_SUBGROUP); G(GUID_STANDBY_TIMEOUT);
  G(GUID_HIBERNATE_TIMEOUT); G(GUID_DISK_SUBGROUP); G(GUID_DISK_POWERDOWN_TIMEOUT); G(GUID_VIDEO_SUBGROUP);
  G(GUID_VIDEO_POWERDOWN_TIMEOUT); G(GUID_PCIEXPRESS_SETTINGS_SUBGROUP); G(GUID_PCIEXPRESS_ASPM_POLICY);
  G(GUID_PROCESSOR_SETTINGS_SUBGROUP); G(GUID_PROCESSOR_THROTTLE_MINIMUM); G(GUID_PROCESSOR_THROTTLE_MAXIMUM);
  G(GUID_SYSTEM_COOLING_POLICY);
  memset(&b, 0, sizeof b);
  rc = CallNtPowerInformation(SystemBatteryState, NULL, 0, &b, sizeof b);
  printf("battery %ld %u %u %u %u %lu %lu\n", (long)rc, b.AcOnLine, b.BatteryPresent, b.Charging, b.Discharging,
         (unsigned long)b.MaxCapacity, (unsigned long)b.RemainingCapacity);
  return 0;
}
)";

// Builds the probe and runs it under Wine on the prefix; its output lines by first two words.
QMap<QString, QStringList> runProbe(testkit::RealPrefix& p, QString* why) {
  // The probe needs the compiler alone, not windres, as it has no resources. Each way out that
  // fails returns an empty map with the reason in *why, and the caller takes an empty map as
  // "could not run".
  const QString gcc = QStandardPaths::findExecutable(QStringLiteral("x86_64-w64-mingw32-gcc"));
  if (gcc.isEmpty()) {
    *why = QStringLiteral("x86_64-w64-mingw32-gcc is not installed (scripts/test installs mingw-w64)");
    return {};
  }
  // The folder lies in the prefix's drive_c, so the program built here is C:\probe\probe.exe for
  // Wine.
  const QString dir = p.prefix() + QStringLiteral("/drive_c/probe");
  QDir().mkpath(dir);
  QFile src(dir + QStringLiteral("/probe.c"));
  if (!src.open(QIODevice::WriteOnly) || src.write(kProbeSource) < 0) {
    *why = QStringLiteral("cannot write ") + src.fileName();
    return {};
  }
  // QFile buffers what it writes; closing it puts the whole source on disk before the compiler
  // reads it.
  src.close();
  QProcess cc;
  cc.start(gcc, {src.fileName(), QStringLiteral("-o"), dir + QStringLiteral("/probe.exe"), QStringLiteral("-lpowrprof")});
  // waitForFinished comes first because the exit code means something only once the compiler has
  // ended. A compiler that did not start or hangs past two minutes ends up here too, and the
  // message is cut to 2000 bytes.
  if (!cc.waitForFinished(120000) || cc.exitCode() != 0) {
    *why = QStringLiteral("mingw-w64 build failed: ") + QString::fromLocal8Bit(cc.readAllStandardError().left(2000));
    cc.kill();
    cc.waitForFinished(5000);
    return {};
  }
  QByteArray out;
  const int code = p.wine({QStringLiteral("C:\\probe\\probe.exe")}, &out);
  // The caller opens the prefix for our own code afterwards, so the server started for the probe
  // must have ended by then.
  p.waitServerEnd();
  if (code != 0) {
    *why = QStringLiteral("the probe ended with %1 under wine").arg(code);
    return {};
  }
  QMap<QString, QStringList> lines;
  for (const QByteArray& raw : out.split('\n')) {
    // simplified also drops the carriage return that a Windows program puts before each line feed.
    const QStringList words = QString::fromLatin1(raw).simplified().split(u' ', Qt::SkipEmptyParts);
    // The first two words are the key and the rest are the values: "off SYSTEM_BATTERY_STATE.Rate
    // 16" is stored under "off SYSTEM_BATTERY_STATE.Rate" with the one value "16". Blank lines and
    // single words are passed over.
    if (words.size() >= 2) lines.insert(words[0] + u' ' + words[1], words.mid(2));
  }
  return lines;
}

} // namespace

// The probe's answers are the reference for three things: the layout of our two power records, the
// GUIDs we ship and show, and the battery state. One run of the probe serves them all.
TEST(EnergyRealPrefix, RecordsAndGuidsMatchWindowsHeadersAndWineReadsTheSameBattery) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  QString why;
  const QMap<QString, QStringList> probe = runProbe(p, &why);
  if (probe.isEmpty()) {
    // On CI the probe has to run; elsewhere a missing compiler or a failed build merely skips the
    // test, with the reason shown.
    if (qEnvironmentVariableIsSet("CI")) FAIL() << why.toStdString();
    GTEST_SKIP() << why.toStdString();
  }
  // A key the probe did not print gives -1, which no size or offset can be, so a missing line
  // fails its comparison and does not pass unnoticed.
  auto number = [&](const QString& key) {
    const QStringList v = probe.value(key);
    return v.isEmpty() ? -1 : v.first().toInt();
  };
  EXPECT_EQ(number(QStringLiteral("size SYSTEM_BATTERY_STATE")), int(sizeof(win::SYSTEM_BATTERY_STATE)));
  EXPECT_EQ(number(QStringLiteral("size SYSTEM_POWER_CAPABILITIES")), int(sizeof(win::SYSTEM_POWER_CAPABILITIES)));
// Builds the same key text as the probe's OFF macro and pairs it with our own offset.
// TRV_OFF(SYSTEM_BATTERY_STATE, Rate) looks up "off SYSTEM_BATTERY_STATE.Rate". A field has to
// bear the same name in win:: as in Windows' headers, or this does not compile.
#define TRV_OFF(T, F) {QStringLiteral("off " #T "." #F), int(offsetof(win::T, F))}
  // Equal sizes alone would not reveal two swapped fields of the same width, so the offsets are
  // checked one by one.
  const QList<std::pair<QString, int>> offsets = {
      TRV_OFF(SYSTEM_BATTERY_STATE, AcOnLine), TRV_OFF(SYSTEM_BATTERY_STATE, BatteryPresent),
      TRV_OFF(SYSTEM_BATTERY_STATE, Charging), TRV_OFF(SYSTEM_BATTERY_STATE, Discharging),
      TRV_OFF(SYSTEM_BATTERY_STATE, MaxCapacity), TRV_OFF(SYSTEM_BATTERY_STATE, RemainingCapacity),
      TRV_OFF(SYSTEM_BATTERY_STATE, Rate), TRV_OFF(SYSTEM_BATTERY_STATE, EstimatedTime),
      TRV_OFF(SYSTEM_BATTERY_STATE, DefaultAlert1), TRV_OFF(SYSTEM_BATTERY_STATE, DefaultAlert2),
      TRV_OFF(SYSTEM_POWER_CAPABILITIES, PowerButtonPresent), TRV_OFF(SYSTEM_POWER_CAPABILITIES, SleepButtonPresent),
      TRV_OFF(SYSTEM_POWER_CAPABILITIES, LidPresent), TRV_OFF(SYSTEM_POWER_CAPABILITIES, SystemS1),
      TRV_OFF(SYSTEM_POWER_CAPABILITIES, SystemS3), TRV_OFF(SYSTEM_POWER_CAPABILITIES, SystemS4),
      TRV_OFF(SYSTEM_POWER_CAPABILITIES, SystemS5), TRV_OFF(SYSTEM_POWER_CAPABILITIES, HiberFilePresent),
      TRV_OFF(SYSTEM_POWER_CAPABILITIES, ThermalControl), TRV_OFF(SYSTEM_POWER_CAPABILITIES, ProcessorThrottle),
      TRV_OFF(SYSTEM_POWER_CAPABILITIES, ProcessorMinThrottle), TRV_OFF(SYSTEM_POWER_CAPABILITIES, ProcessorMaxThrottle),
      TRV_OFF(SYSTEM_POWER_CAPABILITIES, FastSystemS4), TRV_OFF(SYSTEM_POWER_CAPABILITIES, DiskSpinDown),
      TRV_OFF(SYSTEM_POWER_CAPABILITIES, SystemBatteriesPresent), TRV_OFF(SYSTEM_POWER_CAPABILITIES, BatteriesAreShortTerm),
      TRV_OFF(SYSTEM_POWER_CAPABILITIES, BatteryScale), TRV_OFF(SYSTEM_POWER_CAPABILITIES, AcOnLineWake),
      TRV_OFF(SYSTEM_POWER_CAPABILITIES, SoftLidWake), TRV_OFF(SYSTEM_POWER_CAPABILITIES, RtcWake),
      TRV_OFF(SYSTEM_POWER_CAPABILITIES, MinDeviceWakeState), TRV_OFF(SYSTEM_POWER_CAPABILITIES, DefaultLowLatencyWake),
  };
#undef TRV_OFF
  // EXPECT and not ASSERT, so one run names every field that is out of place.
  for (const auto& [key, ours] : offsets) EXPECT_EQ(number(key), ours) << key.toStdString();

  // Windows' names for the plans and the rows' settings against what we ship and show.
  const auto& rows = EnergyRows::Rows();
  // The first three are the plans' own GUIDs, the others come from the row table by position, so
  // reordering EnergyRows means changing these indexes. Rows 1 and 2 belong to the sleep subgroup
  // and rows 9 to 11 to the processor subgroup; the subgroup is taken from the first row of each
  // group.
  const QMap<QString, QString> ours = {
      {QStringLiteral("GUID_MAX_POWER_SAVINGS"), QStringLiteral("a1841308-3541-4fab-bc81-f71556f20b4a")},
      {QStringLiteral("GUID_MIN_POWER_SAVINGS"), QStringLiteral("8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c")},
      {QStringLiteral("GUID_TYPICAL_POWER_SAVINGS"), QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e")},
      {QStringLiteral("GUID_SYSTEM_BUTTON_SUBGROUP"), QLatin1String(rows[0].subgroup)},
      {QStringLiteral("GUID_POWERBUTTON_ACTION"), QLatin1String(rows[0].setting)},
      {QStringLiteral("GUID_SLEEP_SUBGROUP"), QLatin1String(rows[1].subgroup)},
      {QStringLiteral("GUID_STANDBY_TIMEOUT"), QLatin1String(rows[1].setting)},
      {QStringLiteral("GUID_HIBERNATE_TIMEOUT"), QLatin1String(rows[2].setting)},
      {QStringLiteral("GUID_DISK_SUBGROUP"), QLatin1String(rows[3].subgroup)},
      {QStringLiteral("GUID_DISK_POWERDOWN_TIMEOUT"), QLatin1String(rows[3].setting)},
      {QStringLiteral("GUID_VIDEO_SUBGROUP"), QLatin1String(rows[4].subgroup)},
      {QStringLiteral("GUID_VIDEO_POWERDOWN_TIMEOUT"), QLatin1String(rows[4].setting)},
      {QStringLiteral("GUID_PCIEXPRESS_SETTINGS_SUBGROUP"), QLatin1String(rows[5].subgroup)},
      {QStringLiteral("GUID_PCIEXPRESS_ASPM_POLICY"), QLatin1String(rows[5].setting)},
      {QStringLiteral("GUID_PROCESSOR_SETTINGS_SUBGROUP"), QLatin1String(rows[9].subgroup)},
      {QStringLiteral("GUID_PROCESSOR_THROTTLE_MINIMUM"), QLatin1String(rows[9].setting)},
      {QStringLiteral("GUID_PROCESSOR_THROTTLE_MAXIMUM"), QLatin1String(rows[10].setting)},
      {QStringLiteral("GUID_SYSTEM_COOLING_POLICY"), QLatin1String(rows[11].setting)},
  };
  // Opened only now, after the probe and its server have ended.
  auto machine = p.open();
  // The probe prints its GUIDs in lower case, and the search below is case-sensitive, so the store
  // is brought to lower case first.
  const QString store = QString::fromUtf8(platform::PowrProf::shippedStore()).toLower();
  // An empty store would make each search below fail; this stops with the one real cause.
  ASSERT_FALSE(store.isEmpty());
  for (auto it = ours.begin(); it != ours.end(); ++it) {
    const QStringList v = probe.value(QStringLiteral("guid ") + it.key());
    // first() must not be called on an empty list, so a GUID that the probe did not print ends the
    // test here.
    ASSERT_FALSE(v.isEmpty()) << it.key().toStdString();
    // Two separate checks: our GUID is the one in Windows' headers, and the shipped store really
    // contains it.
    EXPECT_EQ(v.first(), it.value()) << it.key().toStdString();
    EXPECT_TRUE(store.contains(it.value())) << it.key().toStdString() << " is in the shipped store";
  }

  // Level 5 of this host as Wine reads it, against ours.
  const QStringList battery = probe.value(QStringLiteral("battery 0"));
  // The six values follow the probe's printf: AcOnLine, BatteryPresent, Charging, Discharging,
  // MaxCapacity, RemainingCapacity. The indexes below rely on that order.
  ASSERT_EQ(battery.size(), 6) << "CallNtPowerInformation answered " << probe.contains(QStringLiteral("battery 0"));
  const win::SYSTEM_BATTERY_STATE mine = platform::PowrProf::batteryState();
  // The flags are compared as true or false, because any value other than zero counts as true.
  EXPECT_EQ(battery[0].toInt() != 0, mine.AcOnLine != 0);
  EXPECT_EQ(battery[1].toInt() != 0, mine.BatteryPresent != 0);
  EXPECT_EQ(battery[2].toInt() != 0, mine.Charging != 0);
  EXPECT_EQ(battery[3].toInt() != 0, mine.Discharging != 0);
  // The two readings are taken at different moments, so the capacities may differ by 1% of the
  // larger one, but by at least 1. For 50000 and 49600 the gap of 400 is within 500 and passes;
  // 49400 is 600 away and fails. The floor of 1 keeps small numbers from needing an exact match,
  // and two zeros pass as well.
  const auto near = [](double wine, double ours) { return std::abs(wine - ours) <= std::max(1.0, 0.01 * std::max(wine, ours)); };
  EXPECT_TRUE(near(battery[4].toDouble(), mine.MaxCapacity)) << battery[4].toStdString() << " / " << mine.MaxCapacity;
  EXPECT_TRUE(near(battery[5].toDouble(), mine.RemainingCapacity)) << battery[5].toStdString() << " / " << mine.RemainingCapacity;
}
