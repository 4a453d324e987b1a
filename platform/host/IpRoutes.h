#pragma once
// The host's IPv4 routing table (main table, as the kernel lists it in /proc/net/route) in the
// shape of the Win32_IP4RouteTable class: dotted addresses and the interface's index.
#include <QList>
#include <QString>

namespace platform::IpRoutes {

struct TIp4Route {
  QString Destination;  // "0.0.0.0"
  QString Mask;
  QString NextHop;
  QString Interface;    // host interface name
  int InterfaceIndex = 0;  // from /sys/class/net/<name>/ifindex; 0 when unknown
  int Metric1 = 0;
};

// Routes that are up, in the kernel's order; empty when the file cannot be read.
QList<TIp4Route> ReadIp4Routes();
// One line's hexadecimal address (host byte order of a little-endian machine) as dotted text.
QString DottedFromHex(const QString& hex);

} // namespace platform::IpRoutes
