/*
 * Exchanges history and options with the tuning service over one IPC queue, each request opening
 * with a 4-byte code. History lands in a single process-wide block handed out by reference, while
 * options travel through the caller's own record. Since that record is written back whole, a
 * caller changes fields in one that ReadOptions has just filled, or the service's other bytes are
 * lost.
 */
#include "previous/Kinetra_Options.h"

#include "shell/IPCClient.h"

#include <cstring>

namespace Kinetra_Options {

TKinetra2StatusBlock& StatusBlock() {
  static TKinetra2StatusBlock block{};
  return block;
}

bool ReadServiceStatus() {
  // Read into a copy: a failed exchange must not leave half an answer in the shared block.
  TKinetra2StatusBlock fresh;
  std::memset(&fresh, 0, sizeof fresh);
  const std::uint32_t code = kinetra2::REQ_READ_HISTORY;
  if (!IPCClient::Send(IPCClient::QueueName, &code, 4, &fresh, sizeof fresh))
    return false;
  StatusBlock() = fresh;
  return true;
}

// StatusBlock() keeps its old rows until the next successful ReadServiceStatus.
bool ClearHistory() {
  const std::uint32_t code = kinetra2::REQ_CLEAR_HISTORY;
  return IPCClient::Send(IPCClient::QueueName, &code, 4, nullptr, 0);
}

// The answer goes straight into the caller's record, so its contents count only after true.
bool ReadOptions(TKinetra2Options& options) {
  const std::uint32_t code = kinetra2::REQ_READ_OPTIONS;
  return IPCClient::Send(IPCClient::QueueName, &code, 4, &options, sizeof options);
}

QByteArray BuildWriteOptionsRequest(const TKinetra2Options& options) {
  QByteArray request(int(4 + sizeof options), '\0');
  const std::uint32_t code = kinetra2::REQ_WRITE_OPTIONS;
  std::memcpy(request.data(), &code, 4);
  std::memcpy(request.data() + 4, &options, sizeof options);
  return request;
}

bool WriteOptions(const TKinetra2Options& options) {
  const QByteArray request = BuildWriteOptionsRequest(options);
  std::uint32_t answer = 0;
  return IPCClient::Send(IPCClient::QueueName, request.constData(), std::uint32_t(request.size()), &answer, 4);
}

} // namespace Kinetra_Options
