#pragma once
// Local user accounts of the machine, as the network-management functions report them. An
// account is a user profile of the ProfileList (S-1-5-21-…-RID, name from its folder), or one
// of the built-in accounts Windows 10 always has (Administrator, Guest, DefaultAccount, all
// disabled). The layer's account data below HKLM\SAM\SAM\Domains\Account\Users\Names\<name>
// adds accounts and sets their fields (DWORD "Flags", "Privilege", "UserId", "LastLogon",
// "NumLogons", "BadPasswordCount", "PasswordAge", "PasswordExpired"; texts "FullName",
// "Comment", "HomeDir", "ScriptPath").
#include "platform/WinTypes.h"

#include <QList>
#include <QString>

namespace win {

constexpr DWORD UF_SCRIPT = 0x0001;
constexpr DWORD UF_ACCOUNTDISABLE = 0x0002;
constexpr DWORD UF_NORMAL_ACCOUNT = 0x0200;
constexpr DWORD UF_DONT_EXPIRE_PASSWD = 0x10000;
constexpr DWORD USER_PRIV_GUEST = 0;
constexpr DWORD USER_PRIV_USER = 1;
constexpr DWORD USER_PRIV_ADMIN = 2;
constexpr DWORD FILTER_NORMAL_ACCOUNT = 0x0002;
constexpr DWORD NERR_UserNotFound = 2221;
constexpr DWORD TIMEQ_FOREVER = 0xFFFFFFFF;
constexpr DWORD USER_MAXSTORAGE_UNLIMITED = 0xFFFFFFFF;

} // namespace win

namespace platform::Accounts {

struct Account {
  QString name;
  QString fullName;
  QString comment;
  QString homeDir;
  QString scriptPath;
  win::DWORD flags = win::UF_SCRIPT | win::UF_NORMAL_ACCOUNT;
  win::DWORD privilege = win::USER_PRIV_USER;
  win::DWORD userId = 0;  // the RID
  win::DWORD passwordAge = 0;  // seconds
  win::DWORD lastLogon = 0;    // seconds since 1970, 0 for never
  win::DWORD accountExpires = win::TIMEQ_FOREVER;
  win::DWORD maxStorage = win::USER_MAXSTORAGE_UNLIMITED;
  win::DWORD badPasswordCount = 0;
  win::DWORD numLogons = 0;
  win::DWORD passwordExpired = 0;
};

// All accounts, by name. 0, or a Windows error: ERROR_BAD_NETPATH for another server,
// ERROR_INVALID_DATA when the account data cannot be read.
win::DWORD list(const QString& server, QList<Account>* accounts);
// One account by name (case-insensitive). NERR_UserNotFound when there is none.
win::DWORD find(const QString& server, const QString& name, Account* account);

} // namespace platform::Accounts
