#pragma once
// What a request of the layer's HTTP client carries: plain data, shared by the client and the
// module that sends it.
#include <QByteArray>
#include <QString>
#include <QUrl>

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

} // namespace platform
