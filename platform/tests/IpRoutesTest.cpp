/*
 * Checks how the kernel's IPv4 route table becomes a list of routes with dotted addresses,
 * interface numbers and metrics. A temporary folder takes the place of the host's root, so each
 * test decides which /proc and /sys files the reader finds.
 */
#include "platform/host/HostRoot.h"
#include "platform/host/IpRoutes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::IpRoutes;

namespace {

// The root is set for the whole process, so the destructor puts "/" back for the tests that
// follow.
struct Root {
  QTemporaryDir dir;
  Root() { platform::HostRoot::setRoot(dir.path()); }
  ~Root() { platform::HostRoot::setRoot(QStringLiteral("/")); }
  void write(const QString& absolute, const QByteArray& content) {
    const QString path = dir.path() + absolute;
    // Opening a file for writing does not create its folders, so they are made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  }
};

} // namespace

TEST(IpRoutes, KernelTableAsDottedRoutes) {
  Root root;
  root.write(QStringLiteral("/proc/net/route"),
             "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
             "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
             "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
             "wg9\t0000000A\t00000000\t0000\t0\t0\t0\t000000FF\t0\t0\t0\n"   // down: left out
             "tun7\t0001A8C0\t00000000\t0001\t0\t0\t5\t00FFFFFF\t0\t0\t0\n"   // no ifindex file
             "bad\tzz\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n");
  root.write(QStringLiteral("/sys/class/net/eth0/ifindex"), "2\n");
  const auto routes = ReadIp4Routes();
  // Three of the five rows remain: the one with flags 0 and the one whose destination is not
  // hexadecimal are dropped.
  ASSERT_EQ(routes.size(), 3);
  EXPECT_EQ(routes[0].Destination, QStringLiteral("0.0.0.0"));
  // The table's hex has the lowest byte first: 0100A8C0 read from its end is C0 A8 00 01, or
  // 192.168.0.1.
  EXPECT_EQ(routes[0].NextHop, QStringLiteral("192.168.0.1"));
  EXPECT_EQ(routes[0].Mask, QStringLiteral("0.0.0.0"));
  EXPECT_EQ(routes[0].InterfaceIndex, 2);
  EXPECT_EQ(routes[0].Metric1, 100);
  EXPECT_EQ(routes[1].Destination, QStringLiteral("192.168.0.0"));
  EXPECT_EQ(routes[1].Mask, QStringLiteral("255.255.255.0"));
  EXPECT_EQ(routes[2].Interface, QStringLiteral("tun7"));
  // A route whose interface number cannot be found is kept, with index 0.
  EXPECT_EQ(routes[2].InterfaceIndex, 0);
}

TEST(IpRoutes, NoTableNoRoutes) {
  Root root;
  EXPECT_TRUE(ReadIp4Routes().isEmpty());
}
