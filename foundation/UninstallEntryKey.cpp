/*
 * Holds one registry key open for the life of the object and reads typed values from it. The
 * constructor opens the key and the destructor closes it. If opening fails the handle stays 0,
 * which each read tests first, so callers get false, empty text or 0 and no error.
 */
#include "foundation/UninstallEntryKey.h"

#include "foundation/quib_REG.h"
#include "platform/WinReg.h"

#include <QByteArray>
#include <cstring>

TUninstallEntryKey::TUninstallEntryKey(win::HKEY root, const QString& key) {
  if (win::RegOpenKeyExW(root, key, 0, quib_REG::Reg_ReadAccess(), &m_key) != win::ERROR_SUCCESS)
    m_key = 0;
}

TUninstallEntryKey::~TUninstallEntryKey() {
  if (m_key)
    win::RegCloseKey(m_key);
}

// With no data buffer the query returns only type and size, so a value of any type counts as
// existing.
bool TUninstallEntryKey::ValueExists(const QString& name) const {
  win::DWORD type = 0, size = 0;
  return m_key && win::RegQueryValueExW(m_key, name, &type, nullptr, &size) == win::ERROR_SUCCESS;
}

QString TUninstallEntryKey::ReadString(const QString& name, win::DWORD* typeOut) const {
  if (!m_key)
    return {};
  win::DWORD type = 0;
  QByteArray data;
  if (win::RegQueryValue(m_key, name, &type, &data) != win::ERROR_SUCCESS)
    return {};
  // The type is handed out before it is checked, so the caller learns it even when the value is no
  // text. If the read fails, the caller's variable is left untouched.
  if (typeOut)
    *typeOut = type;
  if (type != win::REG_SZ && type != win::REG_EXPAND_SZ)
    return {};
  // Registry text need not end with a NUL, so the length comes from the byte count, and an odd
  // last byte is dropped by the division.
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0)
    text.truncate(nul);
  return text;
}

quint32 TUninstallEntryKey::ReadDWord(const QString& name) const {
  if (!m_key)
    return 0;
  win::DWORD type = 0;
  QByteArray data;
  if (win::RegQueryValue(m_key, name, &type, &data) != win::ERROR_SUCCESS || type != win::REG_DWORD ||
      data.size() != 4)
    return 0;
  quint32 v = 0;
  std::memcpy(&v, data.constData(), 4);
  return v;
}

quint64 TUninstallEntryKey::ReadQWord(const QString& name) const {
  if (!m_key)
    return 0;
  win::DWORD type = 0;
  QByteArray data;
  if (win::RegQueryValue(m_key, name, &type, &data) != win::ERROR_SUCCESS || type != win::REG_QWORD ||
      data.size() != 8)
    return 0;
  quint64 v = 0;
  std::memcpy(&v, data.constData(), 8);
  return v;
}
