#pragma once
// What the cleaner windows' tests need of the options: the options store is the shell's, so
// the stand-in options window gets the drive cleaner's lists from the data folder the way the
// store loads them, through the cleaner's own readers.
#include "tests/testkit/ModuleStandIns.h"

namespace cleanertest {

// As the store's load: the category tree from dc.ini (with the ticks kept in the registry),
// the exception lists and the empty-folder roots. Fit for OptionsRoad::onLoad.
void LoadDriveCleanerLists(testkit::OptionsStandIn& o, bool for_DC_only);

} // namespace cleanertest
