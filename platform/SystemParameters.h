#pragma once
// The few system parameters the program sets, in the shape of SystemParametersInfoW, and the
// shell's change notification. The caret width lives where Windows keeps it for the user:
// HKCU\Control Panel\Desktop "CaretWidth" of the interactive user's hive.
#include "platform/WinTypes.h"

namespace win {

using UINT = std::uint32_t;

constexpr UINT SPI_GETCARETWIDTH = 0x2006;
constexpr UINT SPI_SETCARETWIDTH = 0x2007;
constexpr UINT SPIF_UPDATEINIFILE = 0x0001;
constexpr UINT SPIF_SENDCHANGE = 0x0002;

// SPI_GETCARETWIDTH: *pvParam (a DWORD) gets the width, 1 when none is stored.
// SPI_SETCARETWIDTH: uiParam is the width (1..100 pixels, as Windows accepts); it is stored only
// with SPIF_UPDATEINIFILE. Other actions fail. True on success.
bool SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT winIni);

} // namespace win
