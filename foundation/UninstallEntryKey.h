#pragma once
// One registry key opened once for many typed reads (64-bit view on a win64 machine). A value
// of the wrong type or size reads as empty text or 0.
#include "platform/WinTypes.h"

#include <QString>

class TUninstallEntryKey {
public:
  TUninstallEntryKey(win::HKEY root, const QString& key);
  ~TUninstallEntryKey();
  TUninstallEntryKey(const TUninstallEntryKey&) = delete;
  TUninstallEntryKey& operator=(const TUninstallEntryKey&) = delete;

  bool IsOpen() const { return m_key != 0; }
  bool ValueExists(const QString& name) const;
  // REG_SZ / REG_EXPAND_SZ (not expanded), up to the first NUL.
  QString ReadString(const QString& name, win::DWORD* type = nullptr) const;
  // REG_DWORD of 4 bytes.
  quint32 ReadDWord(const QString& name) const;
  // REG_QWORD of 8 bytes.
  quint64 ReadQWord(const QString& name) const;

private:
  win::HKEY m_key = 0;
};
