// The model on a prefix made by Wine itself, against Wine's own wmic on the same prefix.
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/WinReg.h"
#include "platform/host/HostRoot.h"
#include "sysinfo/nogui_SystemInformation.h"
#include "tests/testkit/RealPrefix.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// The values of one property as `wmic <alias> get <property>` lists them, one per instance.
QStringList wmic(testkit::RealPrefix& p, const QString& alias, const QString& property, QByteArray* raw) {
  QByteArray out;
  p.wine({QStringLiteral("wmic"), alias, QStringLiteral("get"), property}, &out);
  if (raw) *raw += out;
  QString text = QString::fromUtf8(out);
  // Without the mark the UTF-8 reading above stands. With it, the two mark bytes are skipped and
  // the rest is counted in 16-bit units.
  if (out.startsWith("\xFF\xFE"))  // UTF-16 with byte-order mark
    text = QString::fromUtf16(reinterpret_cast<const char16_t*>(out.constData() + 2), (out.size() - 2) / 2);
  // A run of CR and LF is one break, so wholly blank lines vanish, while a line of padding spaces
  // stays and becomes an empty value.
  QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]+")));
  QStringList values;
  // Whatever comes before the line with the property's name is dropped. If that line does not
  // come, the list stays empty, which a caller can catch by its size.
  bool header = true;
  for (const QString& line : lines) {
    if (header) {
      if (line.trimmed().compare(property, Qt::CaseInsensitive) == 0) header = false;
      continue;
    }
    values << line.trimmed();
  }
  while (!values.isEmpty() && values.last().isEmpty()) values.removeLast();
  // Empty values between others keep their place, but those at the end are gone, so the list can
  // be shorter than the number of instances.
  return values;
}

// CPUID leaves 0x80000002 to 0x80000004 hold 16 bytes of the brand string each, in the order EAX,
// EBX, ECX, EDX. The result is empty when a leaf is not supported or the processor is not x86.
QString cpuidBrand() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned r[12] = {};
  for (unsigned i = 0; i < 3; ++i)
    if (!__get_cpuid(0x80000002 + i, &r[4 * i], &r[4 * i + 1], &r[4 * i + 2], &r[4 * i + 3])) return {};
  // One byte more than is copied, so a brand that fills all 48 still ends in a zero.
  char text[49] = {};
  std::memcpy(text, r, 48);
  return QString::fromLatin1(text).trimmed();
#else
  return {};
#endif
}

} // namespace

TEST(WineAgreement, OsFactsAndWmicAgree) {
  TRV_REQUIRE_WINE();
  platform::HostRoot::setRoot(QStringLiteral("/"));
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  QByteArray raw;
  // raw gathers the output of the seven queries, so a failing check can show what wmic printed.
  const QStringList domain = wmic(p, QStringLiteral("computersystem"), QStringLiteral("Domain"), &raw);
  const QStringList name = wmic(p, QStringLiteral("computersystem"), QStringLiteral("Name"), &raw);
  const QStringList cpuName = wmic(p, QStringLiteral("cpu"), QStringLiteral("Name"), &raw);
  const QStringList cores = wmic(p, QStringLiteral("cpu"), QStringLiteral("NumberOfCores"), &raw);
  const QStringList logical = wmic(p, QStringLiteral("cpu"), QStringLiteral("NumberOfLogicalProcessors"), &raw);
  const QStringList macs = wmic(p, QStringLiteral("nic"), QStringLiteral("MACAddress"), &raw);
  const QStringList ips = wmic(p, QStringLiteral("nicconfig"), QStringLiteral("IPAddress"), &raw);
  const std::string context = raw.toStdString();

  auto m = p.open();
  ASSERT_TRUE(m);
  quib_apptools2::Detect();
  TSystemInformation s;
  s.Update_OS();
  s.Update_Network();
  s.Update_CPU(false);
  EXPECT_EQ(s.OS_FullWindowsVersionText, u"Microsoft Windows 7 (Uniprocessor Free)");
  // Taken in UTC, or the day could shift with the host's time zone.
  EXPECT_EQ(s.OS_InstalledTime.toUTC().date(), QDate(2010, 5, 8));

  ASSERT_EQ(domain.size(), 1) << context;
  EXPECT_EQ(s.Network_Domain, domain.first());
  ASSERT_EQ(name.size(), 1) << context;
  EXPECT_EQ(s.Network_HostName, name.first());
  ASSERT_FALSE(cpuName.isEmpty()) << context;
  // Wine names the processor by its CPUID brand string, we by the kernel's name; on hosts where
  // the kernel renames the processor the two differ, and Wine must then agree with CPUID.
  const QString brand = cpuidBrand();
  // Our name may carry a clock suffix such as " @ 2450 MHz", so Wine's name need only be its
  // beginning.
  if (s.CPU_Name.startsWith(cpuName.first()))
    SUCCEED();
  else
    EXPECT_EQ(cpuName.first(), brand) << "ours: " << s.CPU_Name.toStdString();
  EXPECT_EQ(int(s.CPU_PhysicalCPUCount), cpuName.size());
  ASSERT_FALSE(cores.isEmpty()) << context;
  EXPECT_EQ(QString::number(s.CPU_Cores_Physical), cores.first());
  EXPECT_EQ(QString::number(s.CPU_Cores_Logical), logical.value(0));

  // Instances without a MAC address give empty values and are left out. Case and order may differ
  // between the two sides, so both lists are upper-cased and sorted before they are compared.
  QStringList wineMacs;
  for (const QString& mac : macs)
    if (!mac.isEmpty()) wineMacs << mac.toUpper();
  QStringList ours;
  for (const QString& mac : s.Network_MAC_Addresses) ours << mac.toUpper();
  wineMacs.sort();
  ours.sort();
  EXPECT_EQ(ours, wineMacs) << context;
  const QString allWineAddresses = ips.join(u' ');
  for (const QString& ip : s.Network_IP_Addresses)
    EXPECT_TRUE(allWineAddresses.contains(u'"' + ip + u'"')) << ip.toStdString() << " in " << context;
}

TEST(WineAgreement, HardwareKeysNeverReachTheHive) {
  TRV_REQUIRE_WINE();
  platform::HostRoot::setRoot(QStringLiteral("/"));
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  auto m = p.open();
  ASSERT_TRUE(m);
  // A read-only machine would not write the file that is examined at the end.
  ASSERT_FALSE(m->isReadOnly()) << m->readOnlyReason().toStdString();
  quib_apptools2::Detect();
  TSystemInformation s;
  s.Update_OS();
  s.Update_CPU(false);
  // Creating a key gives flush() a change to write. Finding the probe in the file then proves that
  // it was saved after the model had read the processor data.
  win::HKEY key = 0;
  ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\TrvProbe"), 0,
                                 win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &key, nullptr), win::ERROR_SUCCESS);
  win::RegCloseKey(key);
  ASSERT_TRUE(m->flush());
  QFile f(p.prefix() + QStringLiteral("/system.reg"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll().toLower();
  EXPECT_TRUE(text.contains("trvprobe"));
  // The line break before the bracket ties the match to the start of a key line.
  EXPECT_FALSE(text.contains("\n[hardware")) << "system.reg holds a HARDWARE key";
}
