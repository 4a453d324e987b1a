#pragma once
// What the previous release changes in the shared start: its automatic page in place of the
// current one, no crash analysis, and the start page's status from the old service request.
namespace PreviousRelease {

// Wraps ProgramStart::RegisterWindows (set by the shared registration) once.
void Install();
// The page changes themselves (also used by the tests).
void RegisterWindows();

} // namespace PreviousRelease
