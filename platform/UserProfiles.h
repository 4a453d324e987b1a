#pragma once
// Where a local account's profile and registry hive are: the ProfileList entry whose profile
// folder is named after the account. The interactive user's hive is the machine's own user
// hive file, already loaded as HKEY_USERS\<SID>; another account's is NTUSER.DAT in its
// profile folder.
#include <QString>

namespace platform::UserProfiles {

struct Profile {
  QString sid;
  QString profilePath;  // Windows path
  QString hiveFile;     // Windows path
  bool loaded = false;  // the hive is the machine's own user hive
};

// False when the account has no profile.
bool find(const QString& accountName, Profile* out);

} // namespace platform::UserProfiles
