#pragma once
// The named IPC queue of the background service: a local stream socket named after the queue
// in the machine's run folder. One exchange is one connection: the caller sends one request
// block and waits, for a finite time, for one answer block of the size it expects.
//
// Wire (little-endian u32 fields):
//   request:  requestSize, answerSize, then requestSize bytes
//   answer:   answerLength, then answerLength bytes (answerLength 0 acknowledges a request
//             that wants no answer)
// An answer of another length than answerSize, a connection closed before the answer, or no
// answer within the time-out make the exchange fail. The server closes each connection once
// its answer is written, so one caller never holds up the next.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace platform {

// <run folder>/<queue name>; empty without a current machine.
QString Ipc_SocketPath(const QString& queueName);

// Sends Request and fills Answer (AnswerSize bytes; may be 0). True only when the request was
// delivered and answered with exactly AnswerSize bytes. Answer is left untouched on failure.
bool Ipc_SendRequest(const QString& queueName, const void* request, quint32 requestSize,
                     void* answer, quint32 answerSize);

// Longest wait for the peer in one exchange (default 10000 ms); time spent in the pump below
// does not count.
void Ipc_SetTimeout(int milliseconds);
int Ipc_Timeout();
// Called every few milliseconds while a caller waits (a GUI thread pumps its messages here).
void Ipc_SetWhileWaiting(std::function<void()> pump);

// The listening end of a queue, run on a thread of its own. The handler gets each request and
// the answer size the caller expects; it fills *Answer and returns true, or returns false to
// leave the caller without an answer (the connection is dropped).
class IpcServer {
public:
  using Handler = std::function<bool(const QByteArray& request, quint32 answerSize, QByteArray* answer)>;

  IpcServer(const QString& queueName, Handler handler);
  ~IpcServer();
  IpcServer(const IpcServer&) = delete;
  IpcServer& operator=(const IpcServer&) = delete;

  // Listens on the queue's socket of the current machine. False with *Error when it cannot.
  bool start(QString* error = nullptr);
  void stop();
  bool isRunning() const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

} // namespace platform
