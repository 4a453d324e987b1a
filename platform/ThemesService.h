#pragma once
// The theme service ("Themes") of the machine. Wine draws its windows without one, so the layer
// runs it as a state only: no host process, it starts and stops as the service manager records
// it, and nothing stored changes. Programs stop and start it around desktop work.
namespace platform::ThemesService {

// Maps "Themes" to the state-only runner with the service manager unless that was done already.
void ensureRunner();
void unregisterRunner();

} // namespace platform::ThemesService
