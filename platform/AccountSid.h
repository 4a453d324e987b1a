#pragma once
// LookupAccountNameW over the account reader: the SID of a local account by name. Local
// accounts share the machine's domain (the prefix of the machine user's S-1-5-21 SID) and end
// in their RID; a profile's own SID from the ProfileList wins.
#include "platform/WinTypes.h"

#include <QString>

namespace win {

// sidText: "S-1-5-21-…"; domain: the computer name. False with *error NERR... / 1332
// (ERROR_NONE_MAPPED) for a name that is no account of this machine.
bool LookupAccountNameW(const QString& systemName, const QString& accountName, QString* sidText, QString* domain,
                        DWORD* error = nullptr);

} // namespace win

namespace platform::AccountSid {

// "S-1-5-21-a-b-c" of the machine; Wine's own "S-1-5-21-0-0-0" when the user's SID says nothing.
QString machineDomainSid();

} // namespace platform::AccountSid
