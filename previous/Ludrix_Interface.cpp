/*
 * Sends the game mode's status and switch requests to the service, reporting a failed exchange as
 * false.
 */
#include "previous/Ludrix_Interface.h"

#include "shell/IPCClient.h"

#include <cstring>

namespace Ludrix_Interface {

bool ReadServiceStatus(TKinetra2ServiceStatus& status) {
  std::memset(&status, 0, sizeof status);
  const std::uint32_t code = kinetra2::REQ_SERVICE_STATUS;
  if (IPCClient::Send(IPCClient::QueueName, &code, 4, &status, sizeof status))
    return true;
  // A failed exchange may have written part of the answer.
  std::memset(&status, 0, sizeof status);
  return false;
}

// False also covers a service that did not answer, so it does not prove the mode is off.
bool IsGameModeActive() {
  TKinetra2ServiceStatus status;
  return ReadServiceStatus(status) && status.dw_Words[kinetra2::WORD_GAMEMODE_ACTIVE] != 0;
}

// True means the exchange worked; the resulting state comes from a new status read.
bool SwitchGameMode(bool on) {
  const std::uint32_t code = on ? kinetra2::REQ_GAMEMODE_ON : kinetra2::REQ_GAMEMODE_OFF;
  return IPCClient::Send(IPCClient::QueueName, &code, 4, nullptr, 0);
}

} // namespace Ludrix_Interface
