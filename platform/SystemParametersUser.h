#pragma once
// The user's input and window settings of SystemParametersInfoW, each kept where Windows keeps
// it in HKCU\Control Panel\Desktop and Control Panel\Mouse, and in the values Wine reads where
// Wine keeps its own (read first, written too); every write keeps the value's type.
#include "platform/SystemParameters.h"

namespace win {

constexpr UINT SPI_GETDRAGFULLWINDOWS = 0x0026;
constexpr UINT SPI_SETDRAGFULLWINDOWS = 0x0025;
constexpr UINT SPI_GETANIMATION = 0x0048;
constexpr UINT SPI_SETANIMATION = 0x0049;
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;
constexpr UINT SPI_SETWHEELSCROLLLINES = 0x0069;
constexpr UINT SPI_GETACTIVEWINDOWTRACKING = 0x1000;
constexpr UINT SPI_SETACTIVEWINDOWTRACKING = 0x1001;
constexpr UINT SPI_GETACTIVEWNDTRKZORDER = 0x100C;
constexpr UINT SPI_SETACTIVEWNDTRKZORDER = 0x100D;
constexpr UINT SPI_GETDROPSHADOW = 0x1024;
constexpr UINT SPI_SETDROPSHADOW = 0x1025;
constexpr UINT SPI_GETACTIVEWNDTRKTIMEOUT = 0x2002;
constexpr UINT SPI_SETACTIVEWNDTRKTIMEOUT = 0x2003;
constexpr UINT WHEEL_PAGESCROLL = 0xFFFFFFFFu;

struct ANIMATIONINFO {
  UINT cbSize = sizeof(ANIMATIONINFO);
  int iMinAnimate = 0;
};

// The actions above; false for any other (and when no machine is open).
bool SystemParametersInfoUser(UINT action, UINT uiParam, void* pvParam, UINT winIni);

} // namespace win
