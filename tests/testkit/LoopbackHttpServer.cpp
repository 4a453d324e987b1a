#include "tests/testkit/LoopbackHttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testkit {

namespace {

// A throw-away self-signed certificate for 127.0.0.1, made for these tests only.
const char kKey[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgcfW8wJ6IgY9sTUx8\n"
    "0xnS/v91PlwOEmu3LMmIsY8sJnShRANCAAR1wyGHXDScH8Sx679o/Ydhe2r54Ji/\n"
    "DwRRyZuglMhsh5cssoHN4lDkXE4wK6a1yoExof4h9bHdvBhwI0DyTs8e\n"
    "-----END PRIVATE KEY-----\n";
const char kCert[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBjzCCATagAwIBAgIUYR4iAXbMNoWSWeIIYPGBbfqFUO8wCgYIKoZIzj0EAwIw\n"
    "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNDEyNDkzMFoYDzIxMjYxMTIw\n"
    "MTI0OTMwWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAAR1wyGHXDScH8Sx679o/Ydhe2r54Ji/DwRRyZuglMhsh5cssoHN4lDk\n"
    "XE4wK6a1yoExof4h9bHdvBhwI0DyTs8eo2QwYjAdBgNVHQ4EFgQUIcp46jlFOWRU\n"
    "n7QYWWx8pEU4W+swHwYDVR0jBBgwFoAUIcp46jlFOWRUn7QYWWx8pEU4W+swDwYD\n"
    "VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0cAMEQC\n"
    "IGuV7I4KjuEA63euCKaOAKJd/ILMN9Jiir8neziDsqQdAiA9MbtvMg2QrHncZMW6\n"
    "7ARjM6nr6EV8lvLEkuihaI6j/Q==\n"
    "-----END CERTIFICATE-----\n";

QByteArray build(const HttpAnswer& a) {
  if (!a.raw.isEmpty())
    return a.raw;
  QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
  bool hasLength = false;
  for (const auto& h : a.headers) {
    out += h.first + ": " + h.second + "\r\n";
    hasLength = hasLength || h.first.toLower() == "content-length";
  }
  if (!hasLength)
    out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  return out;
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler, bool tls, int lifetimeMs)
    : m_handler(std::move(handler)), m_tls(tls) {
  if (tls) {
    auto* ssl = new QSslServer;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(QByteArray(kCert), QSsl::Pem));
    config.setPrivateKey(QSslKey(QByteArray(kKey), QSsl::Ec, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    ssl->setSslConfiguration(config);
    m_server.reset(ssl);
  } else {
    m_server = std::make_unique<QTcpServer>();
  }
  m_server->listen(QHostAddress::LocalHost, 0);
  connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* s = m_server->nextPendingConnection())
      onConnection(s);
  });
  // Bounded: the server stops by itself.
  QTimer::singleShot(lifetimeMs, this, [this] { m_server->close(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  m_server->close();
  for (QTcpSocket* s : m_buffers.keys()) {
    s->disconnect(this);
    s->abort();
    s->deleteLater();
  }
}

quint16 LoopbackHttpServer::port() const { return m_server->serverPort(); }

QString LoopbackHttpServer::address() const {
  return (m_tls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) + QString::number(port());
}

void LoopbackHttpServer::onConnection(QTcpSocket* socket) {
  ++m_connections;
  socket->setParent(this);
  m_buffers.insert(socket, {});
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
    m_buffers[socket] += socket->readAll();
    tryAnswer(socket);
  });
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    m_buffers.remove(socket);
    socket->deleteLater();
  });
}

void LoopbackHttpServer::tryAnswer(QTcpSocket* socket) {
  QByteArray& buffer = m_buffers[socket];
  const qsizetype end = buffer.indexOf("\r\n\r\n");
  if (end < 0)
    return;
  HttpRequestSeen request;
  const QList<QByteArray> lines = buffer.left(end).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  request.target = first.value(1);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0)
      request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
  }
  const int length = request.headers.value("content-length").toInt();
  if (buffer.size() < end + 4 + length)
    return;
  request.body = buffer.mid(end + 4, length);
  buffer.remove(0, end + 4 + length);
  m_requests.append(request);

  const HttpAnswer answer = m_handler ? m_handler(request) : HttpAnswer::ok({});
  if (answer.silent)
    return;
  QPointer<QTcpSocket> guard(socket);
  auto send = [guard, answer] {
    if (!guard)
      return;
    QByteArray body = answer.body;
    if (answer.cutAfterBytes >= 0)
      body.truncate(answer.cutAfterBytes);
    guard->write(build(answer));
    if (answer.raw.isEmpty())
      guard->write(body);
    guard->flush();
    guard->disconnectFromHost();
  };
  if (answer.delayMs > 0)
    QTimer::singleShot(answer.delayMs, this, send);
  else
    send();
}

quint16 ClosedLoopbackPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

} // namespace testkit
