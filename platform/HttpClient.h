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
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

struct HttpProxy {
  QString host;  // empty: no proxy
  quint16 port = 0;
  QString user;  // empty: no authentication
  QString password;
};

struct HttpRequest {
  QUrl url;
  QByteArray method = "GET";  // "GET" or "POST"
  QByteArray body;
  QByteArray contentType = "application/x-www-form-urlencoded";
  QByteArray userAgent = "Mozilla/4.0";
  bool noCache = true;
  bool keepAlive = true;
  HttpProxy proxy;
  // Answers larger than this are refused while they arrive (also when no length is announced).
  qint64 maxBytes = 16 * 1024 * 1024;
};

// One request under way. Finished is emitted once, also after abort() and after a refusal
// (then with an error and status 0).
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
  explicit HttpTransfer(QObject* parent);
  void finish();

  std::unique_ptr<QNetworkAccessManager> m_manager;
  QPointer<QNetworkReply> m_reply;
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
  bool m_tooLarge = false;
  qint64 m_maxBytes = 0;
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
};

} // namespace platform
