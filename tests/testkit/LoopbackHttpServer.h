#pragma once
// A small HTTP server on 127.0.0.1 for tests of downloads and votes: each request is answered
// by a handler the test gives (or held silent, cut mid-body, answered with garbage), and every
// request is kept as it arrived on the wire. It listens only while the object lives and stops
// itself after a bounded time, so no test leaves it running. With tls it speaks HTTPS with a
// self-signed certificate (which the program's client must refuse).
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace testkit {

struct HttpRequestSeen {
  QByteArray method;
  QByteArray target;  // path and query as sent
  QMap<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;
};

struct HttpAnswer {
  int status = 200;
  QByteArray reason = "OK";
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  int delayMs = 0;         // wait before answering
  bool silent = false;     // never answer (the connection stays open)
  int cutAfterBytes = -1;  // close the connection after this many body bytes (length stays)
  QByteArray raw;          // sent as it stands instead of a built answer

  static HttpAnswer ok(const QByteArray& body) { return status_(200, "OK", body); }
  static HttpAnswer status_(int code, const QByteArray& reason, const QByteArray& body = {}) {
    HttpAnswer a;
    a.status = code;
    a.reason = reason;
    a.body = body;
    return a;
  }
};

class LoopbackHttpServer : public QObject {
  Q_OBJECT
public:
  using Handler = std::function<HttpAnswer(const HttpRequestSeen&)>;
  explicit LoopbackHttpServer(Handler handler, bool tls = false, int lifetimeMs = 60000);
  ~LoopbackHttpServer() override;

  quint16 port() const;
  // "http://127.0.0.1:<port>" (https with tls).
  QString address() const;
  QList<HttpRequestSeen> requests() const { return m_requests; }
  int connections() const { return m_connections; }

private:
  void onConnection(QTcpSocket* socket);
  void tryAnswer(QTcpSocket* socket);

  std::unique_ptr<QTcpServer> m_server;
  Handler m_handler;
  bool m_tls;
  QList<HttpRequestSeen> m_requests;
  QMap<QTcpSocket*, QByteArray> m_buffers;
  int m_connections = 0;
};

// A port on 127.0.0.1 that nothing listens on (taken and released at once).
quint16 ClosedLoopbackPort();

} // namespace testkit
