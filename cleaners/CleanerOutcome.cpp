/*
 * Turns the result of a file's removal into an entry in the deletion's record and a yes or no for
 * the caller, recording access denied when a failure brings no error code.
 */
#include "cleaners/CleanerOutcome.h"

namespace CleanerOutcome {

bool note(StepOutcome& outcome, platform::FolderWalk::Removal removal, win::DWORD error, const QString& item,
          qint64 bytes) {
  using platform::FolderWalk::Removal;
  switch (removal) {
  case Removal::Removed:
  case Removal::Gone:
    outcome.done(1, bytes, StepOutcome::Kind::File);
    return true;
  case Removal::RemovedEarlier:
    return true;
  case Removal::InUse:
    outcome.kept(StepOutcome::Said::InUse, item, bytes);
    return false;
  case Removal::Failed:
    outcome.refused(error ? error : win::DWORD(win::ERROR_ACCESS_DENIED), item, bytes);
    return false;
  }
  return false;
}

} // namespace CleanerOutcome
