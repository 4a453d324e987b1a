#pragma once
// How the cleaners note the layer's answer for a listed file in their deletion's record
// (StepOutcome), so a removal, an item in use and a refusal count alike in every cleaner. The
// registry's save comes into the record through RegistryChanges; a refusal the engine saw itself
// (a backup that failed, a database that refused) it notes in the record directly.
#include "foundation/RegistryChanges.h"
#include "foundation/StepOutcome.h"
#include "platform/FolderWalk.h"

#include <QString>

namespace CleanerOutcome {

// A listed file's answer: Removed and Gone are done (Bytes counted, as a file), RemovedEarlier
// is done by the cleaner that removed it and counted there (nothing is added here), InUse is
// kept, Failed is refused with Error. True when the item is gone.
bool note(StepOutcome& outcome, platform::FolderWalk::Removal removal, win::DWORD error, const QString& item,
          qint64 bytes);

} // namespace CleanerOutcome
