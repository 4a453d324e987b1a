#pragma once
// The game mode of the background tuning service (its Ludrix feature), as the previous release
// sees it. Requests go over the service's queue and wait without blocking the window.
#include "previous/Kinetra2Types.h"

namespace Ludrix_Interface {

// Request 245. The record is zeroed first, so a failed read reads as everything off.
bool ReadServiceStatus(TKinetra2ServiceStatus& status);
// The status read succeeded and the game mode is on.
bool IsGameModeActive();
// Requests 246 (on) and 247 (off).
bool SwitchGameMode(bool on);

} // namespace Ludrix_Interface
