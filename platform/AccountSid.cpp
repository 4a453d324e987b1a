/*
 * Makes the SID of a local account from the machine user's SID without its last part, followed by
 * the account's user id.
 */
#include "platform/AccountSid.h"

#include "platform/Accounts.h"
#include "platform/OsInfo.h"

namespace platform::AccountSid {

QString machineDomainSid() {
  const QStringList parts = OsInfo::interactiveUserSid().split(u'-');
  // S-1-5-21-a-b-c-1001 splits into eight parts, of which the first seven are kept; a shorter or
  // differently built SID gives the fallback.
  if (parts.size() == 8 && parts.at(0) == u"S" && parts.at(2) == u"5" && parts.at(3) == u"21")
    return parts.mid(0, 7).join(u'-');
  return QStringLiteral("S-1-5-21-0-0-0");
}

} // namespace platform::AccountSid

namespace win {

bool LookupAccountNameW(const QString& systemName, const QString& accountName, QString* sidText, QString* domain,
                        DWORD* error) {
  constexpr DWORD ERROR_NONE_MAPPED = 1332;
  platform::Accounts::Account account;
  const DWORD found = platform::Accounts::find(systemName, accountName, &account);
  if (found != 0) {
    // Other lookup errors are passed on unchanged.
    if (error) *error = found == NERR_UserNotFound ? ERROR_NONE_MAPPED : found;
    return false;
  }
  if (sidText) *sidText = platform::AccountSid::machineDomainSid() + u'-' + QString::number(account.userId);
  if (domain) *domain = platform::OsInfo::computerName();
  if (error) *error = 0;
  return true;
}

} // namespace win
