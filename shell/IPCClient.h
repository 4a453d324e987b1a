#pragma once
// Requests to the background tuning service over its named IPC queue. Every exchange is one
// request block and at most one fixed-size answer; a missing or silent service is an exchange
// that failed. All calls block the calling thread (the GUI keeps pumping its messages).
#include "shell/KinetraTypes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace IPCClient {

inline const QString QueueName = QStringLiteral("IPC_QX_Kinetra2_Service");
inline const QString OldQueueName = QStringLiteral("IPC_QX_Kinetra_Service");

// A failed Get leaves the caller's record as it was.
bool GetStatus(TKinetra3Status& status);
bool SetStatus(const TKinetra3Status& status);
bool GetStats(TKinetra3Stats& stats);
bool SetStats(const TKinetra3Stats& stats);
bool PrepareServiceStop();
// Root is a predefined handle value (0x80000002). Data may be null; then only the length is sent.
bool RegistryOperation(std::uint32_t operation, std::uint32_t rootKey, const QString& key,
                       const QString& valueName, std::uint32_t valueType, std::uint32_t dataLength,
                       const void* data, std::uint32_t& result);
std::uint32_t Profile_HandleProcess(const QString& exeName);
bool Profile_StopService(const QString& serviceName);
bool Profile_StartService(const QString& serviceName);

// Block builders (also used by the tests' stand-in to check what arrives).
QByteArray BuildCodeRequest(std::uint32_t code);
TKinetraRegistryRequest BuildRegistryRequest(std::uint32_t operation, std::uint32_t rootKey,
                                             const QString& key, const QString& valueName,
                                             std::uint32_t valueType, std::uint32_t dataLength,
                                             const void* data);
TKinetraNameRequest BuildNameRequest(std::uint32_t code, const QString& name);
// Text of a zero-terminated UTF-16 field.
QString FieldText(const char16_t* field, int capacity);

// One raw exchange on a queue (the request's first word is its code).
bool Send(const QString& queue, const void* request, std::uint32_t requestSize, void* answer,
          std::uint32_t answerSize);

} // namespace IPCClient
