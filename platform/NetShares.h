#pragma once
// NetShareEnum of the machine: the shares under the Server service's key
// (HKLM\System\CurrentControlSet\Services\LanmanServer\Shares: REG_MULTI_SZ of "Path=",
// "Remark=", "Type=" lines), the administrative ones (IPC$, ADMIN$, one per fixed drive)
// while the Server service runs, and the host's Samba shares (smb.conf below the host root) as Z: paths. Read-only.
#include "platform/WinTypes.h"

#include <QList>
#include <QString>

namespace win {
constexpr DWORD STYPE_DISKTREE = 0;
constexpr DWORD STYPE_PRINTQ = 1;
constexpr DWORD STYPE_DEVICE = 2;
constexpr DWORD STYPE_IPC = 3;
constexpr DWORD STYPE_SPECIAL = 0x80000000;
} // namespace win

namespace platform::NetShares {

struct Share {
  QString name;
  win::DWORD type = win::STYPE_DISKTREE;
  QString path;
  QString remark;
};

// Shares of the machine in the order above; another server gives ERROR_BAD_NETPATH (53).
win::DWORD NetShareEnum(const QString& server, QList<Share>* shares);

// The Samba shares of an smb.conf text ("[name]" sections with "path ="; global, homes and
// printers sections and "browseable"/"available = no" ones left out), their paths as Z: paths.
QList<Share> sambaShares(const QString& smbConf);

} // namespace platform::NetShares
