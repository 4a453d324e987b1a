#pragma once
// What the self-reading pages of the system information window show: accounts, printers,
// shares, codecs, environment, frameworks and power, as texts and rows the window puts up.
#include "platform/AcmDrivers.h"
#include "platform/WinTypes.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace nogui_SIPages {

// Accounts.
QString PrivilegeText(win::DWORD privilege);

// Printers.
QString PrinterStatusText(win::DWORD status);
// Start and end minutes after midnight (UTC); both 0 means always.
QString PrinterAvailableText(win::DWORD startMinutes, win::DWORD untilMinutes);
// Form name and size from a device mode's paper fields (length and width in tenths of mm).
QString PaperSizeText(const QString& formName, int paperSize, int paperLength, int paperWidth);
QString OrientationText(int orientation);
QString QualityText(int printQuality, int yResolution, int color);

// Shares (STYPE_* in the low bits).
QString ShareTypeText(win::DWORD type);

// Codecs.
QString AcmVersionText(win::DWORD version);  // 0x01020003 -> "1.02.3"
// One audio codec as its page shows it: the long name its version block gives (else the
// driver's file), and detail lines in which whatever no version block told reads "unknown";
// never a made-up version. Line breaks become blanks.
struct AudioCodecText {
  QString title;
  QStringList lines;
};
AudioCodecText AudioCodecTexts(const platform::AcmDrivers::DriverDetails& driver);
struct VideoCodec {
  QString file;
  QString version;
  QString description;
};
// "VIDC." drivers of Drivers32, 32-bit view first; a file registered in both views once.
QList<VideoCodec> VideoCodecs();

// Environment: (name, value) rows of a block of "NAME=value" entries.
QList<QStringList> EnvironmentRows(const QStringList& block);

// Frameworks.
QString JavaVersionText(const QString& fullVersion);  // "1.8.0_291-b10" -> "Version 8.0 ; Update 291 ; Build 10"
// The first subkey of key whose "\MSI" has a FullVersion, as text; empty when none.
QString JavaVersionUnder(const QString& key);
// "v4.0 Full , v4.0 Client , v3.5 SP1" from the NDP key.
QString DotNetText();
QString InternetExplorerVersion();
QString FirefoxVersion();
// The launcher's file version: 64-bit program files first, then the 32-bit ones, then the
// folder of the user's last stable installation.
QString OperaVersion();
// The file version of the user's own installation, else the uninstall entry's Version.
QString ChromeVersion();

// Power.
QString CapacityText(win::DWORD mWh, const QLocale& locale);
QString EstimatedTimeText(qint32 seconds);

} // namespace nogui_SIPages
