#pragma once
// The layer's HTTP client (in place of the internet component suite's asynchronous client),
// over Qt Network on the calling (GUI) thread. What it refuses, it refuses before anything is
// sent or looked up:
// - https with the system's certificate checks; plain http only to loopback hosts;
// - redirects only to addresses it would accept itself, and never from https to http;
// - no proxy unless the request names one (the host's proxy settings are not used);
// - in loopback-only mode (the test kit) every non-loopback host, so no test leaves the machine;
// - an answer above the request's size cap: announced, it is refused before its body is read;
//   not announced, the transfer stops once the cap is passed.
//
// Qt Network lives in a module (libtrv_http.so) loaded with the first request that is sent, so
// the program's start does not load it and the libraries it brings.
#include "platform/HttpRequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

class QIODevice;

namespace platform {

namespace http {
class Job;
}

// One request under way. Finished is emitted once, also after abort() and after a refusal or
// when the module cannot be loaded (then with an error and status 0).
class HttpTransfer : public QObject {
  Q_OBJECT
public:
  ~HttpTransfer() override;

  bool isFinished() const { return m_finished; }
  // HTTP status and reason phrase of the answer; 0 and empty when none came.
  int status() const { return m_status; }
  QString reason() const { return m_reason; }
  // Transport or refusal error; false for any answer with a status line (404 included).
  bool failed() const { return m_failed; }
  QString errorText() const { return m_errorText; }
  bool aborted() const { return m_aborted; }
  // Answer bytes received (into the sink when one was given, else kept here).
  qint64 bytesReceived() const { return m_received; }
  QByteArray body() const { return m_body; }

  void abort();

Q_SIGNALS:
  void finished();

private:
  friend class HttpClient;
  class Listener;
  explicit HttpTransfer(QObject* parent);
  void finish();

  std::unique_ptr<Listener> m_listener;
  http::Job* m_job = nullptr;  // the module's side of the request, released with the transfer
  QIODevice* m_sink = nullptr;
  QByteArray m_body;
  qint64 m_received = 0;
  int m_status = 0;
  QString m_reason;
  QString m_errorText;
  bool m_failed = false;
  bool m_aborted = false;
  bool m_finished = false;
  bool m_sinkFailed = false;
};

class HttpClient {
public:
  // Starts the request; the answer body goes to Sink when given (opened for writing by the
  // caller). The transfer is a child of Parent. Never null.
  static HttpTransfer* start(const HttpRequest& request, QIODevice* sink, QObject* parent);

  // True when the address may be asked: https anywhere (loopback only in loopback-only mode),
  // http on loopback hosts only; Why tells the refusal.
  static bool allowed(const QUrl& url, QString* why = nullptr);
  static bool isLoopbackHost(const QString& host);

  static void setLoopbackOnly(bool on);
  static bool loopbackOnly();

  // Tests only: the module is loaded from this file instead of being looked for (empty: looked
  // for again beside the program, then where the build put it).
  static void setModuleFileForTests(const QString& file);
};

} // namespace platform
