/*
 * Serves the two caret width actions from the current user's registry and fails the rest. Both
 * directions go through readCaretWidth: the getter returns its result, and the setter uses it to
 * skip a write that would change nothing. Every action first needs a current machine.
 */
#include "platform/SystemParameters.h"

#include "platform/Machine.h"
#include "platform/WinReg.h"

#include <QByteArray>
#include <QString>

namespace win {

namespace {

const QString kDesktopKey = QStringLiteral("Control Panel\\Desktop");
const QString kCaretWidth = QStringLiteral("CaretWidth");

// Yields 1 whenever the key, the value or its type is unusable, so the caller cannot tell a
// missing width from a stored 1.
DWORD readCaretWidth() {
  HKEY key = 0;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return 1;
  DWORD type = 0;
  QByteArray data;
  const LONG rc = RegQueryValue(key, kCaretWidth, &type, &data);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS)
    return 1;
  if (type == REG_DWORD && data.size() == 4) {
    DWORD v = 0;
    memcpy(&v, data.constData(), 4);
    return v;
  }
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // Older profiles keep it as text.
    bool ok = false;
    // The data holds UTF-16 units, usually with a closing NUL. Cutting at the first NUL keeps it
    // out of toUInt, so "2" plus its terminator (4 bytes) reads as 2, while "2px" fails and gives
    // 1.
    const uint v = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()),
                                      data.size() / 2)
                       .section(QChar(0), 0, 0)
                       .trimmed()
                       .toUInt(&ok);
    return ok ? DWORD(v) : 1;
  }
  return 1;
}

} // namespace

bool SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT winIni) {
  if (!platform::Machine::current())
    return false;
  if (action == SPI_GETCARETWIDTH) {
    if (!pvParam)
      return false;
    *static_cast<DWORD*>(pvParam) = readCaretWidth();
    return true;
  }
  if (action == SPI_SETCARETWIDTH) {
    if (uiParam < 1 || uiParam > 100)
      return false;
    if (!(winIni & SPIF_UPDATEINIFILE))
      return true;
    // Setting the width it already has (a missing value counts as 1) leaves the hive alone:
    // callers set it again only to make Windows announce a change.
    if (readCaretWidth() == uiParam)
      return true;
    HKEY key = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_ALL_ACCESS, &key, nullptr) !=
        ERROR_SUCCESS)
      return false;
    const DWORD v = uiParam;
    const LONG rc = RegSetValueExW(key, kCaretWidth, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
  }
  return false;
}

} // namespace win
