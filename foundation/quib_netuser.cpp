/*
 * Reads accounts through platform::Accounts and hands them out as a record, a callback walk or a
 * yes/no answer. The disabled check goes through the record lookup, so an empty name is handled in
 * both before the system is asked.
 */
#include "foundation/quib_netuser.h"

#include "platform/Accounts.h"

namespace quib_netuser {

win::DWORD NetUser_GetInfo(const QString& server, const QString& userName, NetUserRecord& record) {
  if (userName.isEmpty())
    return 0;
  platform::Accounts::Account a;
  // The record is touched only after a successful lookup; on an error the caller's fields keep
  // their earlier values.
  if (const win::DWORD e = platform::Accounts::find(server, userName, &a))
    return e;
  record.Name = a.name;
  record.PasswordAge = a.passwordAge;
  record.Privilege = a.privilege;
  record.HomeDir = a.homeDir;
  record.Comment = a.comment;
  record.Flags = a.flags;
  record.ScriptPath = a.scriptPath;
  record.FullName = a.fullName;
  record.LastLogon = a.lastLogon;
  record.AccountExpires = a.accountExpires;
  record.MaxStorage = a.maxStorage;
  record.BadPasswordCount = a.badPasswordCount;
  record.NumLogons = a.numLogons;
  record.UserId = a.userId;
  record.PasswordExpired = a.passwordExpired;
  return 0;
}

win::DWORD NetUser_Enum(const QString& server, win::DWORD filter, const NetUserEnumCallback& callback, void* data) {
  QList<platform::Accounts::Account> accounts;
  if (const win::DWORD e = platform::Accounts::list(server, &accounts))
    return e;
  // Every account here is a normal one; other kinds (trust accounts) are none.
  if (filter != 0 && !(filter & win::FILTER_NORMAL_ACCOUNT))
    accounts.clear();
  // The count is the size after filtering and stays the same for each call. An empty callback ends
  // the walk at the first account, still with 0.
  for (const platform::Accounts::Account& a : accounts)
    if (!callback || !callback(a.name, win::DWORD(accounts.size()), data))
      break;
  return 0;
}

bool NetUser_IsDisabled(const QString& server, const QString& userName, win::DWORD* error) {
  if (error)
    *error = 0;
  if (userName.isEmpty())
    return true;
  NetUserRecord record;
  const win::DWORD e = NetUser_GetInfo(server, userName, record);
  if (error)
    *error = e;
  // Without this, the default Flags of 0 would make an unreadable account look enabled.
  if (e != 0)
    return true;
  return record.Flags & win::UF_ACCOUNTDISABLE;
}

} // namespace quib_netuser
