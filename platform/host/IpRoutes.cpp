/*
 * Reads the kernel's route table as text and turns each usable line into a record. ReadIp4Routes
 * splits lines into fields, passes the three address fields through DottedFromHex and finds the
 * interface's index in sysfs by its name. A line that fails a check is skipped, and the rest still
 * count.
 */
#include "platform/host/IpRoutes.h"

#include "platform/host/HostRoot.h"

namespace platform::IpRoutes {

QString DottedFromHex(const QString& hex) {
  bool ok = false;
  const quint32 v = hex.toUInt(&ok, 16);
  if (!ok || hex.size() != 8) return {};
  // The kernel prints the address in network order read as a little-endian word.
  return QStringLiteral("%1.%2.%3.%4").arg(v & 0xFF).arg((v >> 8) & 0xFF).arg((v >> 16) & 0xFF).arg(v >> 24);
}

QList<TIp4Route> ReadIp4Routes() {
  QList<TIp4Route> routes;
  const QStringList lines = HostRoot::readText(QStringLiteral("/proc/net/route")).split(u'\n', Qt::SkipEmptyParts);
  constexpr quint32 RTF_UP = 0x1;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QStringList f = lines[i].split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    if (f.size() < 8) continue;
    bool ok = false;
    const quint32 flags = f[3].trimmed().toUInt(&ok, 16);
    if (!ok || !(flags & RTF_UP)) continue;
    TIp4Route r;
    r.Interface = f[0].trimmed();
    r.Destination = DottedFromHex(f[1].trimmed());
    r.NextHop = DottedFromHex(f[2].trimmed());
    r.Metric1 = f[6].trimmed().toInt();
    r.Mask = DottedFromHex(f[7].trimmed());
    if (r.Destination.isEmpty() || r.NextHop.isEmpty() || r.Mask.isEmpty()) continue;
    r.InterfaceIndex = int(HostRoot::readNumber(QStringLiteral("/sys/class/net/") + r.Interface + QStringLiteral("/ifindex"), 0));
    routes << r;
  }
  return routes;
}

} // namespace platform::IpRoutes
