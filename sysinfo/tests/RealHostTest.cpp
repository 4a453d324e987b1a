// The model against the host's own tools. Only what the host can give is compared; the rest is
// skipped with a message.
#include "platform/host/HostRoot.h"
#include "sysinfo/nogui_SystemInformation.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Output of a host tool, or a null string when it is missing or fails.
QString tool(const QString& program, const QStringList& args) {
  // The second search covers administrator tools in the sbin folders, which are often not on a
  // normal user's PATH.
  if (QStandardPaths::findExecutable(program).isEmpty() &&
      QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty())
    return {};
  QProcess p;
  p.start(program, args);
  // False on a timeout and also when the program could not be started; both end as a null string,
  // which the tests take as a reason to skip.
  if (!p.waitForFinished(20000)) {
    p.kill();
    p.waitForFinished(2000);
    return {};
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Value of the first line that begins with key and a colon, or a null string when there is none.
// The key is escaped because names such as "Socket(s)" contain regex characters, and the multiline
// option lets ^ and $ match at each line.
QString field(const QString& text, const QString& key) {
  const QRegularExpression re(QStringLiteral("^") + QRegularExpression::escape(key) + QStringLiteral(":\\s*(.*)$"),
                              QRegularExpression::MultilineOption);
  const auto m = re.match(text);
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// Size in KiB of one cache instance, or -1 when the text holds no size. lscpu gives the total over
// all instances, so "32 MiB (2 instances)" becomes 32 * 1024 / 2 = 16384. Without a count the
// total is taken as one instance.
qint64 sizeKB(const QString& text) {
  // lscpu: "1 MiB (1 instance)", "512 KiB", "32 MiB (2 instances)" -> per instance
  static const QRegularExpression re(QStringLiteral("([0-9.]+)\\s*(KiB|MiB|GiB|K|M)(?:\\s*\\((\\d+) instances?\\))?"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return -1;
  double v = m.captured(1).toDouble();
  if (m.captured(2).startsWith(u'M')) v *= 1024;
  if (m.captured(2).startsWith(u'G')) v *= 1024 * 1024;
  const int instances = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
  return qint64(v / instances);
}

// Points the host root at the real file system. SetUp runs after the machine member is
// constructed, so the root set here is the one in force when a test body begins.
class RealHost : public ::testing::Test {
protected:
  void SetUp() override { platform::HostRoot::setRoot(QStringLiteral("/")); }
  testkit::TestMachine machine;
};

} // namespace

TEST_F(RealHost, ProcessorAgreesWithLscpu) {
  const QString lscpu = tool(QStringLiteral("lscpu"), {});
  if (lscpu.isNull()) GTEST_SKIP() << "lscpu is not available";
  TSystemInformation s;
  s.Update_CPU(false);
  // Only the start has to match, so CPU_Name may carry more text after the model name.
  EXPECT_TRUE(s.CPU_Name.startsWith(field(lscpu, QStringLiteral("Model name")))) << s.CPU_Name.toStdString();
  // A field that lscpu does not print turns into 0 here, and the checks on positive values then
  // leave that comparison out.
  const int sockets = field(lscpu, QStringLiteral("Socket(s)")).toInt();
  if (sockets > 0) EXPECT_EQ(int(s.CPU_PhysicalCPUCount), sockets);
  const int cores = field(lscpu, QStringLiteral("Core(s) per socket")).toInt();
  const int threads = field(lscpu, QStringLiteral("Thread(s) per core")).toInt();
  if (cores > 0) EXPECT_EQ(int(s.CPU_Cores_Physical), cores);
  // The model's core counts are per socket, not for the whole machine: 8 cores with 2 threads each
  // must give 16, even on a host with two sockets.
  if (cores > 0 && threads > 0) EXPECT_EQ(int(s.CPU_Cores_Logical), cores * threads);
  const QString l2 = field(lscpu, QStringLiteral("L2 cache"));
  const QString l3 = field(lscpu, QStringLiteral("L3 cache"));
  if (l2.isEmpty()) std::cout << "[ INFO ] lscpu reports no L2 cache; not compared\n";
  else EXPECT_EQ(qint64(s.CPU_L2Cache), sizeKB(l2));
  if (l3.isEmpty()) std::cout << "[ INFO ] lscpu reports no L3 cache; not compared\n";
  else EXPECT_EQ(qint64(s.CPU_L3Cache), sizeKB(l3));
}

TEST_F(RealHost, MemoryAgreesWithFreeExactly) {
  const QString free = tool(QStringLiteral("free"), {QStringLiteral("-b")});
  if (free.isNull()) GTEST_SKIP() << "free is not available";
  TSystemInformation s;
  s.Update_Memory();
  // field() has already removed the "Mem:" label, so the first column left is the total; -b makes
  // it bytes, so the comparison can be exact.
  const QStringList mem = field(free, QStringLiteral("Mem")).split(u' ', Qt::SkipEmptyParts);
  ASSERT_FALSE(mem.isEmpty());
  EXPECT_EQ(qulonglong(s.Memory.ullTotalPhys), mem.first().toULongLong());
}

TEST_F(RealHost, NetworkAgreesWithIp) {
  const QString link = tool(QStringLiteral("ip"), {QStringLiteral("-o"), QStringLiteral("link")});
  const QString addr = tool(QStringLiteral("ip"), {QStringLiteral("-o"), QStringLiteral("addr")});
  if (link.isNull() || addr.isNull()) GTEST_SKIP() << "ip is not available";
  TSystemInformation s;
  s.Update_Network();
  // With -o each interface is on one line, so [^\n]* cannot run on into the next one. The name
  // stops at a colon or @, so "eth0@if5" yields eth0. Interfaces without link/ether, such as
  // loopback, do not match.
  static const QRegularExpression macRe(QStringLiteral("^\\d+: ([^:@]+)[^\\n]*link/ether ([0-9a-f:]{17})"),
                                        QRegularExpression::MultilineOption);
  for (auto it = macRe.globalMatch(link); it.hasNext();) {
    const auto m = it.next();
    // ip prints MAC addresses in lower case while the model holds them in upper case.
    EXPECT_TRUE(s.Network_MAC_Addresses.contains(m.captured(2).toUpper())) << m.captured(1).toStdString();
  }
  // Compared in one direction only: each address the model lists must exist on the host, but the
  // host may have others. The prefix length after the slash is not captured.
  QStringList hostAddresses;
  static const QRegularExpression addrRe(QStringLiteral("inet6? ([0-9a-f.:]+)/"));
  for (auto it = addrRe.globalMatch(addr); it.hasNext();) hostAddresses << it.next().captured(1);
  for (const QString& ours : s.Network_IP_Addresses)
    EXPECT_TRUE(hostAddresses.contains(ours)) << ours.toStdString();
}

TEST_F(RealHost, DeviceNamesAgreeWithLspci) {
  const QString lspci = tool(QStringLiteral("lspci"), {QStringLiteral("-vmm")});
  if (lspci.isNull()) GTEST_SKIP() << "lspci is not available";
  QStringList display, network;
  // lspci -vmm separates its records by a blank line, so each block describes one device. Since
  // field() matches at the start of a line, "Vendor" and "Device" do not pick up the SVendor and
  // SDevice lines.
  for (const QString& block : lspci.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
    const QString cls = field(block, QStringLiteral("Class"));
    const QString name = field(block, QStringLiteral("Vendor")) + u' ' + field(block, QStringLiteral("Device"));
    if (cls.contains(u"VGA") || cls.contains(u"Display") || cls.contains(u"3D")) display << name;
    if (cls.contains(u"Ethernet") || cls.contains(u"Network")) network << name;
  }
  TSystemInformation s;
  s.Update_VideoCard_List();
  // The whole lists are compared, order included, so the model has to follow lspci's order.
  // Without a display device the model's list must be empty too.
  EXPECT_EQ(s.VideoCard_Names, display);
  if (display.isEmpty()) std::cout << "[ INFO ] this host has no display device\n";
  s.Update_Network();
  for (const QString& name : network) {
    // An adapter may be listed by its bare name or behind the "Physical Adapter: " prefix. Further
    // entries in the model's list are not an error.
    const bool listed = s.Network_Adapters.contains(name) ||
                        s.Network_Adapters.contains(QStringLiteral("Physical Adapter: ") + name);
    EXPECT_TRUE(listed) << name.toStdString();
  }
}

TEST_F(RealHost, BoardAgreesWithDmidecodeWhereReadable) {
  const QString board = tool(QStringLiteral("dmidecode"), {QStringLiteral("-s"), QStringLiteral("baseboard-product-name")});
  const QString bios = tool(QStringLiteral("dmidecode"), {QStringLiteral("-s"), QStringLiteral("bios-vendor")});
  // An empty BIOS vendor counts as unreadable and skips the test, whereas an empty board name is
  // still compared.
  if (board.isNull() || bios.isNull() || bios.trimmed().isEmpty())
    GTEST_SKIP() << "dmidecode cannot read this host's firmware tables";
  TSystemInformation s;
  s.Update_Mainboard();
  // dmidecode ends its output with a newline, which trimmed() removes before the comparison.
  EXPECT_EQ(s.Mainboard_Modell, board.trimmed());
  EXPECT_EQ(s.BIOS_Manufacturer, bios.trimmed());
}

// Runs the updates one after another on a single object, as a smoke test without any host tool, so
// it has nothing to skip. The USB, IDE and driver results are collected, but their contents are
// not checked because they depend on the machine.
TEST_F(RealHost, WholeModelFillsWithoutHanging) {
  TSystemInformation s;
  s.Update_Memory();
  s.Update_OS();
  s.Update_Hardware_RAM();
  s.Update_Network();
  s.Update_VideoCard_List();
  s.Update_Monitor();
  s.Update_Mainboard();
  s.Update_CPU(false);
  TNodeTree<TTreeData_USB> usb;
  s.Update_USB(usb);
  TNodeTree<TTreeData_IDE> ide;
  s.Update_IDE(ide);
  QStringList drivers;
  EXPECT_TRUE(s.Search_Installed_Drivers(drivers));
  // What any Linux host has: memory, a processor, a boot time in the past.
  EXPECT_GT(s.Memory.ullTotalPhys, 0u);
  EXPECT_FALSE(s.CPU_Name.isEmpty());
  EXPECT_GE(s.CPU_Cores_Logical, 1u);
  // The current time is read after Update_OS has run, so a correct boot time cannot lie beyond it.
  EXPECT_LE(s.OS_BootTime, QDateTime::currentDateTime());
}
