/*
 * Packs each request to the service into a flat block, sends it and turns the reply into a bool or
 * a value. Every service call ends in Send, which hands the block to the platform queue and blocks
 * until the exchange is over. Requests start with a 32-bit code; the record, registry or name
 * fields follow it directly. The calls share no state except the waiting hook that the first Send
 * installs.
 */
#include "shell/IPCClient.h"

#include "platform/Ipc.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <cstring>

TKinetra3Status LastKinetraStatus{};
TKinetra3Stats LastKinetraStats{};
TKinetra3Options KinetraOptions{};

namespace IPCClient {

namespace {

// The field must hold at least kMaxTextChars + 1 = 256 units. A text of 300 characters is cut to
// 255 and the zero goes to index 255; an empty text writes only the zero at index 0.
void copyText(char16_t* field, const QString& text) {
  const int n = std::min<int>(int(text.size()), kinetra::kMaxTextChars);
  std::memcpy(field, text.utf16(), size_t(n) * 2);
  field[n] = 0;
}

} // namespace

bool Send(const QString& queue, const void* request, std::uint32_t requestSize, void* answer,
          std::uint32_t answerSize) {
  // The wait keeps the caller's window messages flowing, as the queue's send does on Windows.
  static const bool pumpInstalled = [] {
    // The static initialiser installs this hook once, on the first Send. Only the application's
    // own thread pumps events, up to 5 ms per call; other threads just wait. Since AllEvents
    // includes user input, a handler may run, and even call Send again, before the outer Send
    // returns.
    platform::Ipc_SetWhileWaiting([] {
      if (QCoreApplication::instance() && QCoreApplication::instance()->thread() == QThread::currentThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
    return true;
  }();
  (void)pumpInstalled;
  return platform::Ipc_SendRequest(queue, request, requestSize, answer, answerSize);
}

QByteArray BuildCodeRequest(std::uint32_t code) {
  return QByteArray(reinterpret_cast<const char*>(&code), 4);
}

QString FieldText(const char16_t* field, int capacity) {
  // Stops at the first zero or at capacity, so a field without a terminator is not read past its
  // end.
  int n = 0;
  while (n < capacity && field[n])
    ++n;
  return QString::fromUtf16(field, n);
}

TKinetraRegistryRequest BuildRegistryRequest(std::uint32_t operation, std::uint32_t rootKey,
                                             const QString& key, const QString& valueName,
                                             std::uint32_t valueType, std::uint32_t dataLength,
                                             const void* data) {
  TKinetraRegistryRequest r;
  // Clearing the whole record gives zeros behind the texts and the data, so no leftover stack
  // bytes travel with the request.
  std::memset(&r, 0, sizeof r);
  r.dw_Code = kinetra::REQ_REGISTRY;
  r.dw_Operation = operation;
  r.dw_ValueType = valueType;
  r.dw_RootKey = rootKey;
  r.dw_DataLength = dataLength;
  copyText(r.ws_Key, key);
  copyText(r.ws_ValueName, valueName);
  // The data field holds 512 bytes; a longer length never reads past the caller's data here.
  if (data)
    std::memcpy(r.b_Data, data, std::min<std::uint32_t>(dataLength, sizeof r.b_Data));
  return r;
}

TKinetraNameRequest BuildNameRequest(std::uint32_t code, const QString& name) {
  TKinetraNameRequest r;
  std::memset(&r, 0, sizeof r);
  r.dw_Code = code;
  copyText(r.ws_Name, name);
  return r;
}

bool GetStatus(TKinetra3Status& status) {
  const std::uint32_t code = kinetra::REQ_GET_STATUS;
  // The reply lands in a local record first and is copied out only after the exchange succeeded.
  TKinetra3Status answer{};
  if (!Send(QueueName, &code, 4, &answer, sizeof answer))
    return false;
  status = answer;
  return true;
}

bool SetStatus(const TKinetra3Status& status) {
  // 4 bytes of code plus the 24-byte record make 28 bytes in one block. No answer is requested, so
  // true means only that the exchange went through.
  std::uint8_t block[4 + sizeof(TKinetra3Status)] = {};
  const std::uint32_t code = kinetra::REQ_SET_STATUS;
  std::memcpy(block, &code, 4);
  std::memcpy(block + 4, &status, sizeof status);
  return Send(QueueName, block, sizeof block, nullptr, 0);
}

bool GetStats(TKinetra3Stats& stats) {
  const std::uint32_t code = kinetra::REQ_GET_STATS;
  TKinetra3Stats answer{};
  if (!Send(QueueName, &code, 4, &answer, sizeof answer))
    return false;
  stats = answer;
  return true;
}

bool SetStats(const TKinetra3Stats& stats) {
  std::uint8_t block[4 + sizeof(TKinetra3Stats)] = {};
  const std::uint32_t code = kinetra::REQ_SET_STATS;
  std::memcpy(block, &code, 4);
  std::memcpy(block + 4, &stats, sizeof stats);
  return Send(QueueName, block, sizeof block, nullptr, 0);
}

bool PrepareServiceStop() {
  const std::uint32_t code = kinetra::REQ_PREPARE_STOP;
  std::uint32_t answer = 0;
  // The answer word is received but not evaluated; the bool tells only whether the exchange
  // worked.
  return Send(QueueName, &code, 4, &answer, 4);
}

bool RegistryOperation(std::uint32_t operation, std::uint32_t rootKey, const QString& key,
                       const QString& valueName, std::uint32_t valueType, std::uint32_t dataLength,
                       const void* data, std::uint32_t& result) {
  const TKinetraRegistryRequest request =
      BuildRegistryRequest(operation, rootKey, key, valueName, valueType, dataLength, data);
  // Zero before sending: an exchange that fails counts as "not done" only by the bool, and a
  // zero result must then not be mistaken for success by callers that look at it.
  std::uint32_t answer = 0;
  const bool ok = Send(QueueName, &request, sizeof request, &answer, 4);
  // The service's answer 0 is success. An answer of 5 gives result 5 and false, while a failed
  // exchange gives 0xFFFFFFFF and false, so callers can tell the two apart.
  result = ok ? answer : 0xFFFFFFFFu;
  return ok && answer == 0;
}

// A return of 0 can mean a failed exchange as well as a service that answered 0.
std::uint32_t Profile_HandleProcess(const QString& exeName) {
  const TKinetraNameRequest request = BuildNameRequest(kinetra::REQ_PROFILE_PROCESS, exeName);
  std::uint32_t answer = 0;
  if (!Send(QueueName, &request, sizeof request, &answer, 4))
    return 0;
  return answer;
}

bool Profile_StopService(const QString& serviceName) {
  const TKinetraNameRequest request = BuildNameRequest(kinetra::REQ_PROFILE_STOP_SERVICE, serviceName);
  std::uint32_t answer = 0;
  // Here a nonzero answer means success, the opposite of RegistryOperation.
  return Send(QueueName, &request, sizeof request, &answer, 4) && answer != 0;
}

bool Profile_StartService(const QString& serviceName) {
  const TKinetraNameRequest request = BuildNameRequest(kinetra::REQ_PROFILE_START_SERVICE, serviceName);
  std::uint32_t answer = 0;
  return Send(QueueName, &request, sizeof request, &answer, 4) && answer != 0;
}

} // namespace IPCClient
