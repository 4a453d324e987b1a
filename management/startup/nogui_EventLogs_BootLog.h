#pragma once
// The boot and shutdown phase times Windows records in the channel
// "Microsoft-Windows-Diagnostics-Performance/Operational" (event 100 per boot, 200 per
// shutdown), as list items for the start-up tuner's boot and shutdown views.
#include <QDateTime>
#include <QString>
#include <vector>

struct TBootEventData {
  qint32 TotalTime = 0;
  qint32 MainPathTime = 0;
  qint32 KernelInitTime = 0;
  qint32 DriverInitTime = 0;
  qint32 DevicesInitTime = 0;
  qint32 PrefetchTime = 0;
  qint64 PrefetchBytes = 0;
  qint32 AutoChkTime = 0;
  qint32 SmssTime = 0;
  qint32 CriticalServicesTime = 0;
  qint32 UserProfileTime = 0;
  qint32 MachineProfileTime = 0;
  qint32 ExplorerTime = 0;
  qint32 StartupAppCount = 0;
  qint32 PostBootTime = 0;
  qint32 Reserved1 = 0;
  qint32 OSLoaderTime = 0;
  qint32 PnpInitTime = 0;
  qint32 OtherKernelTime = 0;
  qint32 SystemPnpTime = 0;
  qint32 Session0Time = 0;
  qint32 Session1Time = 0;
  qint32 SessionOtherTime = 0;
  qint32 WinLogonStart = 0;
  qint32 OtherLogonTime = 0;
  qint32 UserLogonWaitTime = 0;
  qint32 Reserved2 = 0;
};

struct TShutdownEventData {
  qint32 ShutdownTime = 0;
  qint32 UserSessionTime = 0;
  qint32 SystemSessionsTime = 0;
  qint32 KernelTime = 0;
};

namespace nogui_EventLogs_BootLog {

extern const QString Channel;

// The event's data items as one text, separated by CR.
bool Parse_BootEvent(const QString& dataText, TBootEventData& out);
bool Parse_ShutdownEvent(const QString& dataText, TShutdownEventData& out);

struct TBootItem {
  QString text;
  TBootEventData data;
};
struct TShutdownItem {
  QString text;
  TShutdownEventData data;
};
// One item per accepted event, newest first; both empty when the channel cannot be read.
void Read_BootAndShutdownLogs(std::vector<TBootItem>* boots, std::vector<TShutdownItem>* shutdowns);

// Number format: rounded to Significant digits, then Decimals places, thousands grouped.
QString FormatNumber(double value, int significant, int decimals);
// The item texts.
QString BootItemText(const QDateTime& localTime, const TBootEventData& data);
QString ShutdownItemText(const QDateTime& localTime, const TShutdownEventData& data);

} // namespace nogui_EventLogs_BootLog
