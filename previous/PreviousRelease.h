#pragma once
// What the previous release changes in the shared start: its automatic page in place of the
// current one, no crash analysis, and the start page's status from the old service request.
struct TKinetra3Status;

namespace PreviousRelease {

// Wraps ProgramStart::RegisterWindows (set by the shared registration) once.
void Install();
// The page changes themselves (also used by the tests).
void RegisterWindows();
// The start page's automatic status from the old status request (words 1, 9, 10 and 0 as
// process tuning, cleaning and the game-mode profile); false when the service does not answer.
bool ReadStartPageStatus(TKinetra3Status& status);

} // namespace PreviousRelease
