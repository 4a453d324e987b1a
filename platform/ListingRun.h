#pragma once
// Claims of the files cleaners list, for a run of several of them.
#include <QString>

namespace platform::FolderWalk {

// A run of several cleaners (the start page's analysis, the one-click search) lists a file once:
// the first cleaner of the run that lists it claims it and the later ones leave it out, so every
// count of the run (found, ticked, deleted) has it once. Outside a run every cleaner lists what
// it finds. Runs nest: the outermost one starts and ends the claims.
class ListingRun {
public:
  ListingRun();
  ~ListingRun();
  ListingRun(const ListingRun&) = delete;
  ListingRun& operator=(const ListingRun&) = delete;
};
// True when a cleaner may list the file: outside a run, a file of unknown identity (0, 0), or
// the first claim of it in the run. A removal of the same identity this process made before is
// forgotten: the identity names a new file now, and that file going before its turn is no
// removal of ours.
bool claimForListing(quint64 device, quint64 inode);
// The same for a registry value, named by its key's full path ("HKEY_USERS\<sid>\...": the
// current user's hive by its own name) and its name, in any case.
bool claimForListing(const QString& keyPath, const QString& valueName);

} // namespace platform::FolderWalk
