#pragma once
// Local user accounts through the network-management functions of the layer.
#include "platform/WinTypes.h"

#include <QString>
#include <functional>

namespace quib_netuser {

// The filled fields of the level-3 account information.
struct NetUserRecord {
  QString Name;
  win::DWORD PasswordAge = 0;
  win::DWORD Privilege = 0;
  QString HomeDir;
  QString Comment;
  win::DWORD Flags = 0;
  QString ScriptPath;
  QString FullName;
  win::DWORD LastLogon = 0;
  win::DWORD AccountExpires = 0;
  win::DWORD MaxStorage = 0;
  win::DWORD BadPasswordCount = 0;
  win::DWORD NumLogons = 0;
  win::DWORD UserId = 0;
  win::DWORD PasswordExpired = 0;
};

// 0 on success, else the system's error code; an empty user name gives 0 and fills nothing.
win::DWORD NetUser_GetInfo(const QString& server, const QString& userName, NetUserRecord& record);

// Called with each user name, the number of accounts and the caller's data; false stops.
using NetUserEnumCallback = std::function<bool(const QString& userName, win::DWORD count, void* data)>;
// Filter 0 or FILTER_NORMAL_ACCOUNT (2) lists the accounts.
win::DWORD NetUser_Enum(const QString& server, win::DWORD filter, const NetUserEnumCallback& callback, void* data);

// The account is disabled; true also for an empty name and for an account that does not
// exist or cannot be read. Error (when given) tells those apart: 0 for an account that was
// read (and for an empty name), else the system's error code.
bool NetUser_IsDisabled(const QString& server, const QString& userName, win::DWORD* error = nullptr);

} // namespace quib_netuser
