#pragma once
// How the cleaners note what became of an item in their deletion's record (StepOutcome): the
// layer's answer for a listed file, the rules that keep an item; the registry's save through
// RegistryChanges. The one way every cleaner engine fills its record, so their counts, texts
// and exit codes agree.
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
