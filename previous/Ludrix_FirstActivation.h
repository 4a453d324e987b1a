#pragma once
// The notice before the game mode is switched on for the first time.
namespace Ludrix_Interface {

// True when the user agreed, or when the notice is switched off (Ludrix_HideFirstActivation = 1).
// A ticked "do not show again" box switches it off whatever the answer.
bool ConfirmFirstActivation();

} // namespace Ludrix_Interface
