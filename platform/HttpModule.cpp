// The HTTP client's side that needs Qt Network, built as the module libtrv_http.so and loaded
// with the first request, so the program's start does not load Qt Network and what it brings
// (Kerberos, proxy discovery). Nothing but the entry point is exported.
#include "platform/HttpEngine.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <utility>

namespace {

using platform::HttpRequest;
namespace http = platform::http;

// Errors of the transport (connection, proxy, protocol); the others stand for an HTTP status
// that came with an answer.
bool transportError(QNetworkReply::NetworkError e) {
  const int code = int(e);
  return (code >= 1 && code < 200) || (code >= 300 && code < 400);
}

class Transfer final : public QObject, public http::Job {
public:
  Transfer(const HttpRequest& request, bool loopbackOnly, http::Events* events);

  void abort() override {
    if (m_reply)
      m_reply->abort();  // finished follows
  }
  void release() override {
    m_events = nullptr;
    if (m_reply) {
      m_reply->disconnect(this);
      m_reply->abort();
    }
    // The client may let go from within one of this object's own handlers.
    deleteLater();
  }

private:
  void fail(const QString& text) {
    m_stopped = true;
    m_failed = true;
    m_errorText = text;
    m_reply->abort();
  }
  void refuseTooLarge() { fail(QStringLiteral("the answer is larger than %1 bytes").arg(m_maxBytes)); }
  void read();
  void finish();

  QNetworkAccessManager m_manager;
  QPointer<QNetworkReply> m_reply;
  http::Events* m_events;
  qint64 m_maxBytes;
  qint64 m_received = 0;
  bool m_stopped = false;
  bool m_failed = false;
  QString m_errorText;
};

Transfer::Transfer(const HttpRequest& request, bool loopbackOnly, http::Events* events)
    : m_events(events), m_maxBytes(request.maxBytes) {
  if (request.proxy.host.isEmpty()) {
    m_manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  } else {
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, request.proxy.host, request.proxy.port);
    // The proxy also carries requests to loopback addresses.
    proxy.setCapabilities(proxy.capabilities() | QNetworkProxy::TunnelingCapability);
    if (!request.proxy.user.isEmpty()) {
      proxy.setUser(request.proxy.user);
      proxy.setPassword(request.proxy.password);
    }
    m_manager.setProxy(proxy);
  }

  QNetworkRequest r(request.url);
  r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  r.setMaximumRedirectsAllowed(5);
  r.setHeader(QNetworkRequest::UserAgentHeader, request.userAgent);
  if (request.noCache) {
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setRawHeader("Cache-Control", "no-cache");
    r.setRawHeader("Pragma", "no-cache");
  }
  if (request.keepAlive)
    r.setRawHeader("Connection", "Keep-Alive");
  if (request.method == "POST") {
    r.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    m_reply = m_manager.post(r, request.body);
  } else {
    m_reply = m_manager.get(r);
  }

  const QUrl original = request.url;
  connect(m_reply, &QNetworkReply::redirected, this, [this, original, loopbackOnly](const QUrl& target) {
    QString why;
    if (!http::redirectAllowed(original, target, loopbackOnly, &why))
      fail(why);
    else
      Q_EMIT m_reply->redirectAllowed();
  });
  connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
    bool known = false;
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > m_maxBytes)
      refuseTooLarge();
  });
  connect(m_reply, &QNetworkReply::readyRead, this, [this] { read(); });
  connect(m_reply, &QNetworkReply::finished, this, [this] { finish(); });
}

void Transfer::read() {
  if (m_stopped)
    return;
  // Read no more than one byte past the cap, so a huge answer never sits in memory here.
  const qint64 room = m_maxBytes - m_received;
  const QByteArray chunk = m_reply->read(qMin(m_reply->bytesAvailable(), room + 1));
  if (m_received + chunk.size() > m_maxBytes) {
    refuseTooLarge();
    return;
  }
  m_received += chunk.size();
  if (m_events && !m_events->received(chunk)) {
    m_stopped = true;
    m_reply->abort();
  }
}

void Transfer::finish() {
  http::Outcome outcome;
  const QNetworkReply::NetworkError e = m_reply->error();
  outcome.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  outcome.reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
  const bool replyFailed = e != QNetworkReply::NoError && (transportError(e) || outcome.status == 0);
  outcome.failed = m_failed || replyFailed;
  outcome.errorText = !m_errorText.isEmpty() ? m_errorText : replyFailed ? m_reply->errorString() : QString();
  m_reply->disconnect(this);
  m_reply->deleteLater();
  m_reply = nullptr;
  if (http::Events* events = std::exchange(m_events, nullptr))
    events->finished(outcome);
}

class Engine final : public http::Engine {
public:
  http::Job* start(const HttpRequest& request, bool loopbackOnly, http::Events* events) override {
    return new Transfer(request, loopbackOnly, events);
  }
};

} // namespace

extern "C" __attribute__((visibility("default"))) http::Engine* trv_http_engine(int abiVersion) {
  static Engine engine;
  return abiVersion == http::kAbiVersion ? &engine : nullptr;
}
