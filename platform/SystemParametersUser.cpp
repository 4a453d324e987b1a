/*
 * Answers get and set actions for wheel, pointer tracking, drop shadow, window dragging and
 * animation by translating them into registry values of the current user. SystemParametersInfoUser
 * picks the key, name and default; readNumber and writeNumber handle settings kept as numbers,
 * while maskBit and setMaskBit handle single bits of one shared binary value. All four go through
 * readValue and writeValue, which open and close the key on each call, so nothing is cached
 * between actions.
 */
#include "platform/SystemParametersUser.h"

#include "platform/Machine.h"
#include "platform/WinReg.h"

#include <QByteArray>
#include <QString>
#include <cstring>

namespace win {

namespace {

const QString kDesktop = QStringLiteral("Control Panel\\Desktop");
const QString kMouse = QStringLiteral("Control Panel\\Mouse");
const QString kMetrics = QStringLiteral("Control Panel\\Desktop\\WindowMetrics");
const QString kMask = QStringLiteral("UserPreferencesMask");

// False covers a missing key as well as a missing value; callers then use their own default or
// another source.
bool readValue(const QString& keyPath, const QString& name, DWORD* type, QByteArray* data) {
  HKEY key = 0;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  const LONG rc = RegQueryValue(key, name, type, data);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

bool writeValue(const QString& keyPath, const QString& name, DWORD type, const QByteArray& data) {
  HKEY key = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath, 0, KEY_ALL_ACCESS, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG rc = RegSetValueExW(key, name, type, reinterpret_cast<const BYTE*>(data.constData()),
                                 DWORD(data.size()));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// Registry text carries its terminator: "3" becomes 4 bytes, one two-byte digit and two zero
// bytes.
QByteArray textData(const QString& text) {
  QByteArray b(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  b.append(2, '\0');
  return b;
}

// A number kept as text (as Windows keeps most desktop settings) or as a DWORD.
bool readNumber(const QString& keyPath, const QString& name, qint64* out) {
  // Leaves *out alone on failure, so a caller can try a second name or keep its default.
  DWORD type = 0;
  QByteArray data;
  if (!readValue(keyPath, name, &type, &data))
    return false;
  if (type == REG_DWORD && data.size() == 4) {
    // Signed, so a stored 0xFFFFFFFF comes out as -1, which the wheel getter turns into
    // WHEEL_PAGESCROLL.
    qint32 v = 0;
    std::memcpy(&v, data.constData(), 4);
    *out = v;
    return true;
  }
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    bool ok = false;
    const qint64 v = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2)
                         .section(QChar(0), 0, 0)
                         .trimmed()
                         .toLongLong(&ok);
    if (ok)
      *out = v;
    return ok;
  }
  return false;
}

// A number in the type the value already has (Wine reads a REG_DWORD's bytes and a string's
// digits, each only in its own type); a new value takes newType, the one Windows uses for it.
bool writeNumber(const QString& keyPath, const QString& name, qint64 n, DWORD newType) {
  DWORD type = 0;
  QByteArray old;
  if (!readValue(keyPath, name, &type, &old))
    type = newType;
  if (type == REG_SZ || type == REG_EXPAND_SZ)
    return writeValue(keyPath, name, type, textData(QString::number(n)));
  // A value of any type other than text is written as REG_DWORD. The cast wraps -1 to 0xFFFFFFFF,
  // which readNumber turns back into -1.
  const DWORD v = DWORD(n);
  return writeValue(keyPath, name, REG_DWORD, QByteArray(reinterpret_cast<const char*>(&v), 4));
}

// A bit of UserPreferencesMask, in the mask as it stands (Windows keeps 4 or 8 bytes, Wine 8);
// a missing mask or byte reads as Wine's default mask does.
const QByteArray kWineDefaultMask = QByteArray::fromHex("3000008012000000");

bool maskBit(int index, quint8 bit) {
  DWORD type = 0;
  QByteArray data;
  if (!readValue(kDesktop, kMask, &type, &data) || data.isEmpty())
    data = kWineDefaultMask;
  if (index >= data.size())
    return false;
  return (quint8(data.at(index)) & bit) != 0;
}

// Changes one bit and keeps the others, since unrelated settings share the mask: 0x10 with bit
// 0x40 turned on becomes 0x50. Turning on a bit beyond the end of a short mask fails instead of
// growing it.
bool setMaskBit(int index, quint8 bit, bool on) {
  DWORD type = REG_BINARY;
  QByteArray data;
  if (!readValue(kDesktop, kMask, &type, &data) || data.isEmpty()) {
    data = kWineDefaultMask;
    type = REG_BINARY;
  }
  if (index >= data.size())
    return !on;  // a short mask holds the bit as off already
  const quint8 was = quint8(data.at(index));
  const quint8 b = on ? quint8(was | bit) : quint8(was & ~bit);
  if (b == was)
    return true;  // as asked already (a missing mask reads as the default): nothing to write
  data[index] = char(b);
  return writeValue(kDesktop, kMask, type, data);
}

// The return value tells whether pv could be filled, not the setting itself; the caller reads that
// from the int.
bool getBool(void* pv, bool value) {
  if (!pv)
    return false;
  *static_cast<int*>(pv) = value ? 1 : 0;
  return true;
}

} // namespace

bool SystemParametersInfoUser(UINT action, UINT uiParam, void* pvParam, UINT winIni) {
  if (!platform::Machine::current())
    return false;
  // Without SPIF_UPDATEINIFILE a setter given valid arguments reports success and stores nothing,
  // so a later get still returns the old value.
  const bool store = (winIni & SPIF_UPDATEINIFILE) != 0;
  qint64 n = 0;
  switch (action) {
    case SPI_GETWHEELSCROLLLINES:
      if (!pvParam)
        return false;
      if (!readNumber(kDesktop, QStringLiteral("WheelScrollLines"), &n))
        n = 3;
      *static_cast<UINT*>(pvParam) = n < 0 ? WHEEL_PAGESCROLL : UINT(n);
      return true;
    case SPI_SETWHEELSCROLLLINES:
      // WHEEL_PAGESCROLL is stored as -1; passed on unchanged it would end up in a text value as
      // 4294967295.
      return !store || writeNumber(kDesktop, QStringLiteral("WheelScrollLines"),
                                   uiParam == WHEEL_PAGESCROLL ? qint64(-1) : qint64(uiParam), REG_SZ);
    case SPI_GETACTIVEWNDTRKTIMEOUT:
      if (!pvParam)
        return false;
      // The second name is read only when the first holds no usable number; with neither, the
      // timeout is 0.
      if (!readNumber(kDesktop, QStringLiteral("ActiveWndTrackTimeout"), &n) &&
          !readNumber(kDesktop, QStringLiteral("ActiveWndTrkTimeout"), &n))
        n = 0;
      *static_cast<DWORD*>(pvParam) = DWORD(n);
      return true;
    case SPI_SETACTIVEWNDTRKTIMEOUT:
      if (!store)
        return true;
      // Windows' name and Wine's, side by side.
      return writeNumber(kDesktop, QStringLiteral("ActiveWndTrackTimeout"), uiParam, REG_DWORD) &&
             writeNumber(kDesktop, QStringLiteral("ActiveWndTrkTimeout"), uiParam, REG_DWORD);
    case SPI_GETACTIVEWINDOWTRACKING:
      // A readable number in the Mouse key decides alone; the mask bit counts only without one.
      // The setter therefore updates both, so the two sources agree.
      if (readNumber(kMouse, QStringLiteral("ActiveWindowTracking"), &n))
        return getBool(pvParam, n != 0);
      return getBool(pvParam, maskBit(0, 0x01));
    case SPI_SETACTIVEWINDOWTRACKING:
      if (!store)
        return true;
      // The new state is the pointer argument itself, not what it points to: null means off,
      // anything else on. The same holds for z-order and drop shadow, while wheel, timeout and
      // dragging use uiParam.
      return writeNumber(kMouse, QStringLiteral("ActiveWindowTracking"), pvParam ? 1 : 0, REG_DWORD) &&
             setMaskBit(0, 0x01, pvParam != nullptr);
    case SPI_GETACTIVEWNDTRKZORDER:
      return getBool(pvParam, maskBit(0, 0x40));
    case SPI_SETACTIVEWNDTRKZORDER:
      return !store || setMaskBit(0, 0x40, pvParam != nullptr);
    case SPI_GETDROPSHADOW:
      return getBool(pvParam, maskBit(2, 0x04));
    case SPI_SETDROPSHADOW:
      return !store || setMaskBit(2, 0x04, pvParam != nullptr);
    case SPI_GETDRAGFULLWINDOWS:
      if (!readNumber(kDesktop, QStringLiteral("DragFullWindows"), &n))
        n = 1;
      return getBool(pvParam, n != 0);
    case SPI_SETDRAGFULLWINDOWS:
      return !store || writeNumber(kDesktop, QStringLiteral("DragFullWindows"), uiParam ? 1 : 0, REG_SZ);
    case SPI_GETANIMATION: {
      auto* info = static_cast<ANIMATIONINFO*>(pvParam);
      if (!info || info->cbSize != sizeof(ANIMATIONINFO))
        return false;
      // Missing: off, as Wine reads it.
      if (!readNumber(kMetrics, QStringLiteral("MinAnimate"), &n))
        n = 0;
      info->iMinAnimate = n != 0 ? 1 : 0;
      return true;
    }
    case SPI_SETANIMATION: {
      auto* info = static_cast<ANIMATIONINFO*>(pvParam);
      if (!info || info->cbSize != sizeof(ANIMATIONINFO))
        return false;
      return !store || writeNumber(kMetrics, QStringLiteral("MinAnimate"), info->iMinAnimate ? 1 : 0, REG_SZ);
    }
    default:
      return false;
  }
}

} // namespace win
