/*
 * Turns the boot and shutdown events of the Windows performance diagnostics log into timing
 * records with a ready display line. The reader fetches the channel's records, splits each one's
 * data into trimmed items and picks timings by fixed position. Text and list input share the same
 * parsers, so both follow the same acceptance rules. A record that fails them is skipped, and no
 * state is kept between calls.
 */
#include "management/startup/nogui_EventLogs_BootLog.h"

#include "foundation/ProjectMessages.h"
#include "foundation/ShownText.h"
#include "platform/EventLog.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace nogui_EventLogs_BootLog {

const QString Channel = QStringLiteral("Microsoft-Windows-Diagnostics-Performance/Operational");

namespace {

// An empty text still gives one empty item, which the parsers' size checks reject.
QStringList items(const QString& dataText) {
  QStringList parts = QString(dataText + QLatin1Char('\r')).split(QLatin1Char('\r'));
  parts.removeLast();  // after the appended CR
  // Trimming also drops the LF left where lines end in CR LF, so numbers convert and the first
  // item compares equal.
  for (QString& p : parts)
    p = p.trimmed();
  return parts;
}

// The same items from the record's list, without making the joined text: each item split at
// its own CRs gives what splitting the joined text would.
QStringList items(const QStringList& data) {
  QStringList parts;
  parts.reserve(data.size());
  for (const QString& d : data) {
    if (!d.contains(QLatin1Char('\r'))) {
      parts.append(d.trimmed());
      continue;
    }
    for (const QString& p : d.split(QLatin1Char('\r')))
      parts.append(p.trimmed());
  }
  return parts;
}

// A missing index, text that is no number and a value beyond 32 bits all give 0, so callers cannot
// tell these from a real zero.
qint32 num(const QStringList& it, int i) {
  bool ok = false;
  const qint32 v = it.value(i).toInt(&ok);
  return ok ? v : 0;
}

bool parseBoot(const QStringList& it, TBootEventData& out) {
  // Index 43 is the highest one read below, hence at least 44 items; this also keeps the direct
  // at() calls in range.
  if (it.size() < 44 || it.at(0) != QLatin1String("2"))
    return false;
  TBootEventData d;
  d.TotalTime = num(it, 5);
  d.MainPathTime = num(it, 6);
  d.KernelInitTime = num(it, 7);
  d.DriverInitTime = num(it, 8);
  d.DevicesInitTime = num(it, 9);
  d.PrefetchTime = num(it, 10);
  bool ok = false;
  // Read as 64 bits because a byte count can pass the 2147483647 that num() can hold.
  d.PrefetchBytes = it.at(11).toLongLong(&ok);
  if (!ok)
    d.PrefetchBytes = 0;
  d.AutoChkTime = num(it, 12);
  d.SmssTime = num(it, 13);
  d.CriticalServicesTime = num(it, 14);
  d.UserProfileTime = num(it, 15);
  d.MachineProfileTime = num(it, 16);
  d.ExplorerTime = num(it, 17);
  d.StartupAppCount = num(it, 18);
  d.PostBootTime = num(it, 19);
  d.OSLoaderTime = num(it, 31);
  d.PnpInitTime = num(it, 33);
  d.OtherKernelTime = num(it, 34);
  d.SystemPnpTime = num(it, 36);
  d.Session0Time = num(it, 38);
  d.Session1Time = num(it, 39);
  d.SessionOtherTime = num(it, 40);
  d.WinLogonStart = num(it, 41);
  d.OtherLogonTime = num(it, 42);
  d.UserLogonWaitTime = num(it, 43);
  // Unreadable totals arrive here as 0 too, so such a record is refused and out keeps its former
  // content.
  if (d.TotalTime == 0 || d.MainPathTime == 0)
    return false;
  out = d;
  return true;
}

bool parseShutdown(const QStringList& it, TShutdownEventData& out) {
  if (it.size() < 17 || it.at(0) != QLatin1String("1"))
    return false;
  TShutdownEventData d;
  d.ShutdownTime = num(it, 3);
  d.UserSessionTime = num(it, 4);
  d.SystemSessionsTime = num(it, 7);
  d.KernelTime = num(it, 10);
  if (d.ShutdownTime == 0)
    return false;
  out = d;
  return true;
}

} // namespace

bool Parse_BootEvent(const QString& dataText, TBootEventData& out) { return parseBoot(items(dataText), out); }
bool Parse_ShutdownEvent(const QString& dataText, TShutdownEventData& out) { return parseShutdown(items(dataText), out); }

QString FormatNumber(double value, int significant, int decimals) {
  if (value != 0 && std::isfinite(value)) {
    // Digits before the decimal point: 123.456 gives 3, so with 4 significant digits the scale is
    // 10 and the value becomes 123.5. Zero and non-finite values skip this, as their logarithm is
    // no usable magnitude.
    const int magnitude = int(std::floor(std::log10(std::fabs(value)))) + 1;
    const double scale = std::pow(10.0, significant - magnitude);
    value = std::round(value * scale) / scale;
  }
  return ShownText::Decimal(value, decimals);
}

QString BootItemText(const QDateTime& localTime, const TBootEventData& data) {
  return localTime.toString(QStringLiteral("dd/MM/yyyy hh:mm")) + QStringLiteral(" (") +
         FormatNumber(data.MainPathTime / 1000.0, 4, 1) + QLatin1Char(' ') + ProjectMessages::MESSAGE_SECONDS +
         QLatin1Char(')');
}

// Follows the default locale, unlike the boot line with its fixed day/month/year pattern.
QString ShutdownItemText(const QDateTime& localTime, const TShutdownEventData& data) {
  const QLocale locale;
  return locale.toString(localTime.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         locale.toString(localTime.time(), QLocale::LongFormat) + QStringLiteral(" (") +
         FormatNumber(data.ShutdownTime / 1000.0, 4, 1) + QLatin1Char(' ') + ProjectMessages::MESSAGE_SECONDS +
         QLatin1Char(')');
}

// Either pointer may be null to leave that kind out. Lists passed in are emptied first, so a
// failed read leaves them empty, not stale.
void Read_BootAndShutdownLogs(std::vector<TBootItem>* boots, std::vector<TShutdownItem>* shutdowns) {
  if (boots)
    boots->clear();
  if (shutdowns)
    shutdowns->clear();
  QList<platform::EventLog::Record> records;
  if (!platform::EventLog::Read(Channel, &records))
    return;
  for (const auto& r : records) {
    if (r.eventId == 100 && boots) {
      TBootEventData d;
      if (parseBoot(items(r.data), d))
        boots->push_back({BootItemText(r.timeCreated.toLocalTime(), d), d});
    } else if (r.eventId == 200 && shutdowns) {
      TShutdownEventData d;
      if (parseShutdown(items(r.data), d))
        shutdowns->push_back({ShutdownItemText(r.timeCreated.toLocalTime(), d), d});
    }
  }
}

} // namespace nogui_EventLogs_BootLog
