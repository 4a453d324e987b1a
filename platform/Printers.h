#pragma once
// EnumPrintersW at level 2 over the machine, read-only: the printers under the key
// HKLM\System\CurrentControlSet\Control\Print\Printers\<name> as Wine keeps them, then
// each host print queue not listed there (libcups), and the default printer from HKCU ...\Windows NT\CurrentVersion\Windows "Device" (the text before its comma).
// None of it needs the "Spooler" service: nothing here starts it or records it as started.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform::Printers {

// The fields of a DEVMODE the system information shows.
struct DevMode {
  bool valid = false;
  QString deviceName;
  QString formName;
  qint16 orientation = 0;
  qint16 paperSize = 0;
  qint16 paperLength = 0;  // tenths of mm
  qint16 paperWidth = 0;
  qint16 printQuality = 0;
  qint16 color = 0;
  qint16 yResolution = 0;
};
// DEVMODEW or DEVMODEA (told apart by their size fields); invalid when too short.
DevMode parseDevMode(const QByteArray& data);

struct PrinterInfo2 {
  QString serverName;
  QString printerName;
  QString shareName;
  QString portName;
  QString driverName;
  QString comment;
  QString location;
  QString printProcessor;
  QString datatype;
  win::DWORD attributes = 0;
  win::DWORD priority = 0;
  win::DWORD defaultPriority = 0;
  win::DWORD startTime = 0;  // minutes after midnight, UTC
  win::DWORD untilTime = 0;
  win::DWORD status = 0;
  win::DWORD jobs = 0;
  DevMode devMode;
};

constexpr win::DWORD PRINTER_ATTRIBUTE_SHARED = 0x8;

// The machine's printers; 0, or ERROR_ACCESS_DENIED without a machine.
win::DWORD EnumPrintersW(QList<PrinterInfo2>* printers);
// The default printer's name; empty when none is set.
QString defaultPrinter();
// True when the host's print queues can be asked for: the print library, loaded on this first
// call, has every function the queues need.
bool hostQueuesReadable();

} // namespace platform::Printers
