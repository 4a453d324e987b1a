#pragma once
// acmDriverEnum with acmDriverDetails: the audio compression drivers of the machine, from the
// "msacm.*" values of Drivers32 (32-bit view first, then the 64-bit one) and of [drivers32] in
// C:\Windows\system.ini, each alias once, plus the built-in PCM converter. Names, copyright and
// version come from the driver file's version resource (empty and 0 where it has none, as in
// Wine's built-in drivers); a driver the user's priority list marks "0, <alias>" is disabled.
#include "platform/WinTypes.h"

#include <QList>
#include <QString>

namespace win {
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CODEC = 0x00000001;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CONVERTER = 0x00000002;
constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_DISABLED = 0x80000000;
} // namespace win

namespace platform::AcmDrivers {

struct DriverDetails {
  QString alias;  // "msacm.imaadpcm"
  QString file;   // as registered
  win::DWORD version = 0;  // major << 24 | minor << 16 | build
  win::DWORD support = 0;
  QString shortName;
  QString longName;
  QString copyright;
  QString licensing;
  QString features;
};

// With includeDisabled false the disabled ones are left out.
QList<DriverDetails> enumerate(bool includeDisabled);

} // namespace platform::AcmDrivers
