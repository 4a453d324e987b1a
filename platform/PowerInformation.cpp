// Battery state and power capabilities of the host, read below the host root.
#include "platform/PowrProf.h"

#include "platform/WinFile.h"
#include "platform/host/HostRoot.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::PowrProf {

using namespace win;

namespace {

const QString kSupplies = QStringLiteral("/sys/class/power_supply");

// A non-negative number from the file, -1 when missing, empty or not a number.
qint64 number(const QString& file) {
  // A negative number in the file also becomes -1, so callers need only one test for unknown.
  const qint64 v = HostRoot::readNumber(file, -1);
  return v < 0 ? -1 : v;
}

// Rounds to the nearest whole number. The top is 0xFFFFFFFE because batteryState uses 0xFFFFFFFF
// for an unknown time; both limits are tested before the conversion, which could not hold larger
// values.
DWORD clampDword(double v) {
  if (v <= 0) return 0;
  if (v >= 4294967294.0) return 0xFFFFFFFE;
  return static_cast<DWORD>(std::llround(v));
}

} // namespace

// Adds up all system batteries into one state, in mWh and mW, since the structure has room for
// only one. Files that are absent add nothing.
SYSTEM_BATTERY_STATE batteryState() {
  SYSTEM_BATTERY_STATE s;
  std::memset(&s, 0, sizeof s);
  bool anyMains = false, mainsOnline = false;
  double full = 0, now = 0, rate = 0;
  bool rateKnown = false;
  for (const QString& name : HostRoot::list(kSupplies)) {
    const QString dir = kSupplies + u'/' + name + u'/';
    const QString type = HostRoot::readText(dir + QStringLiteral("type"));
    if (type == QLatin1String("Mains")) {
      anyMains = true;
      // One connected supply is enough, however many others are offline.
      if (number(dir + QStringLiteral("online")) == 1) mainsOnline = true;
      continue;
    }
    // A mouse or headset battery is no battery of this machine.
    if (type != QLatin1String("Battery") || HostRoot::readText(dir + QStringLiteral("scope")) == QLatin1String("Device"))
      continue;
    s.BatteryPresent = 1;
    const QString status = HostRoot::readText(dir + QStringLiteral("status"));
    const bool charging = status == QLatin1String("Charging");
    const bool discharging = status == QLatin1String("Discharging");
    if (charging) s.Charging = 1;
    if (discharging) s.Discharging = 1;
    // Energy in µWh, or charge in µAh times the design voltage in µV; mWh for Windows.
    qint64 eFull = number(dir + QStringLiteral("energy_full"));
    qint64 eNow = number(dir + QStringLiteral("energy_now"));
    // One energy file is enough to choose this branch; energy and charge are not mixed for the
    // same battery.
    if (eFull >= 0 || eNow >= 0) {
      if (eFull > 0) full += eFull / 1000.0;
      if (eNow > 0) now += eNow / 1000.0;
    } else {
      const qint64 volts = number(dir + QStringLiteral("voltage_min_design"));
      const qint64 cFull = number(dir + QStringLiteral("charge_full"));
      const qint64 cNow = number(dir + QStringLiteral("charge_now"));
      if (volts > 0) {
        // µAh times µV divided by 1e9 gives mWh: 4,000,000 µAh at 11,400,000 µV is 45,600 mWh.
        if (cFull > 0) full += double(cFull) * double(volts) / 1e9;
        if (cNow > 0) now += double(cNow) * double(volts) / 1e9;
      }
    }
    const qint64 power = number(dir + QStringLiteral("power_now"));
    if (power >= 0 && (charging || discharging)) {
      // The sign comes from the status, negative while discharging, and µW become mW. A full or
      // idle battery leaves the rate unknown.
      rate += (discharging ? -1.0 : 1.0) * double(power) / 1000.0;
      rateKnown = true;
    }
  }
  // Neither mains nor battery (a desktop or a virtual machine): on mains.
  if (anyMains) s.AcOnLine = mainsOnline ? 1 : 0;
  else s.AcOnLine = s.Discharging ? 0 : 1;
  s.MaxCapacity = clampDword(full);
  s.RemainingCapacity = clampDword(now);
  // The rate is copied as four raw bytes, so a negative value keeps its bit pattern.
  const qint32 signedRate = rateKnown ? static_cast<qint32>(std::llround(rate)) : 0;
  std::memcpy(&s.Rate, &signedRate, 4);
  s.EstimatedTime = 0xFFFFFFFF;
  // Seconds left: 45,600 mWh at -15,200 mW gives 10,800, or three hours. The -0.5 limit keeps a
  // rate near zero out of the division.
  if (s.Discharging && rateKnown && rate < -0.5) s.EstimatedTime = clampDword(now * 3600.0 / -rate);
  return s;
}

SYSTEM_POWER_CAPABILITIES powerCapabilities() {
  SYSTEM_POWER_CAPABILITIES c;
  std::memset(&c, 0, sizeof c);
  for (const QString& dev : HostRoot::list(QStringLiteral("/sys/bus/acpi/devices"))) {
    // Matched by prefix because the device names carry an instance suffix, as in PNP0C0C:00.
    if (dev.startsWith(QLatin1String("PNP0C0C"))) c.PowerButtonPresent = 1;
    else if (dev.startsWith(QLatin1String("PNP0C0E"))) c.SleepButtonPresent = 1;
    else if (dev.startsWith(QLatin1String("PNP0C0D"))) c.LidPresent = 1;
  }
  // The kernel lists the sleep states it supports as words in one line, so whole words are
  // compared.
  const QStringList states = HostRoot::readText(QStringLiteral("/sys/power/state")).split(u' ', Qt::SkipEmptyParts);
  c.SystemS1 = states.contains(QLatin1String("standby"));
  c.SystemS3 = states.contains(QLatin1String("mem"));
  c.SystemS4 = states.contains(QLatin1String("disk"));
  c.SystemS5 = 1;
  c.HiberFilePresent = GetFileAttributesW(QStringLiteral("C:\\hiberfil.sys")) != INVALID_FILE_ATTRIBUTES;
  const QString freq = QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/");
  const qint64 maxFreq = number(freq + QStringLiteral("cpuinfo_max_freq"));
  const qint64 minFreq = number(freq + QStringLiteral("cpuinfo_min_freq"));
  if (maxFreq > 0) {
    c.ProcessorThrottle = 1;
    c.ProcessorMaxThrottle = 100;
    // Lowest clock as a rounded percentage of the highest: 800,000 of 4,200,000 gives 19. Without
    // a minimum it is 100, meaning no throttling range.
    c.ProcessorMinThrottle = minFreq > 0 ? static_cast<BYTE>(std::min<qint64>(100, (minFreq * 100 + maxFreq / 2) / maxFreq)) : 100;
  }
  // Taken from batteryState so that both calls agree on what counts as a battery, peripherals
  // excluded.
  c.SystemBatteriesPresent = batteryState().BatteryPresent;
  return c;
}

} // namespace platform::PowrProf
