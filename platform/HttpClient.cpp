#include "platform/HttpClient.h"

#include <QHostAddress>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <atomic>

namespace {

std::atomic<bool> g_loopbackOnly{false};

// Errors of the transport (connection, proxy, protocol); the others stand for an HTTP status
// that came with an answer.
bool transportError(QNetworkReply::NetworkError e) {
  const int code = int(e);
  return (code >= 1 && code < 200) || (code >= 300 && code < 400);
}

} // namespace

namespace platform {

HttpTransfer::HttpTransfer(QObject* parent) : QObject(parent) {}

HttpTransfer::~HttpTransfer() {
  if (m_reply) {
    m_reply->disconnect(this);
    m_reply->abort();
  }
}

void HttpTransfer::abort() {
  if (m_finished)
    return;
  m_aborted = true;
  if (m_reply)
    m_reply->abort();  // finished follows
  else
    finish();
}

void HttpTransfer::finish() {
  if (m_finished)
    return;
  if (m_reply) {
    const QNetworkReply::NetworkError e = m_reply->error();
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (e != QNetworkReply::NoError && (transportError(e) || m_status == 0)) {
      m_failed = true;
      if (m_errorText.isEmpty())
        m_errorText = m_reply->errorString();
    }
    m_reply->disconnect(this);
    m_reply->deleteLater();
    m_reply = nullptr;
  }
  if (m_sinkFailed || m_aborted || m_tooLarge)
    m_failed = true;
  m_finished = true;
  Q_EMIT finished();
}

bool HttpClient::isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

bool HttpClient::allowed(const QUrl& url, QString* why) {
  auto refuse = [why](const QString& text) {
    if (why)
      *why = text;
    return false;
  };
  if (!url.isValid() || url.host().isEmpty())
    return refuse(QStringLiteral("invalid address"));
  const QString scheme = url.scheme().toLower();
  const bool loopback = isLoopbackHost(url.host());
  if (scheme == u"https") {
    if (g_loopbackOnly && !loopback)
      return refuse(QStringLiteral("only loopback hosts may be asked"));
    return true;
  }
  if (scheme == u"http") {
    if (!loopback)
      return refuse(QStringLiteral("plain http is only used on this machine"));
    return true;
  }
  return refuse(QStringLiteral("unsupported scheme"));
}

void HttpClient::setLoopbackOnly(bool on) { g_loopbackOnly = on; }
bool HttpClient::loopbackOnly() { return g_loopbackOnly; }

HttpTransfer* HttpClient::start(const HttpRequest& request, QIODevice* sink, QObject* parent) {
  auto* t = new HttpTransfer(parent);
  t->m_sink = sink;
  t->m_maxBytes = request.maxBytes;
  QString why;
  bool ok = allowed(request.url, &why);
  if (ok && !request.proxy.host.isEmpty() && g_loopbackOnly && !isLoopbackHost(request.proxy.host)) {
    ok = false;
    why = QStringLiteral("only loopback proxies may be used");
  }
  if (!ok) {
    t->m_errorText = why;
    t->m_failed = true;
    QMetaObject::invokeMethod(t, [t] { t->finish(); }, Qt::QueuedConnection);
    return t;
  }

  t->m_manager = std::make_unique<QNetworkAccessManager>();
  if (request.proxy.host.isEmpty()) {
    t->m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  } else {
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, request.proxy.host, request.proxy.port);
    // The proxy also carries requests to loopback addresses.
    proxy.setCapabilities(proxy.capabilities() | QNetworkProxy::TunnelingCapability);
    if (!request.proxy.user.isEmpty()) {
      proxy.setUser(request.proxy.user);
      proxy.setPassword(request.proxy.password);
    }
    t->m_manager->setProxy(proxy);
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
  QNetworkReply* reply = nullptr;
  if (request.method == "POST") {
    r.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    reply = t->m_manager->post(r, request.body);
  } else {
    reply = t->m_manager->get(r);
  }
  t->m_reply = reply;
  const bool wasHttps = request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  QObject::connect(reply, &QNetworkReply::redirected, t, [t, reply, wasHttps](const QUrl& target) {
    QString why;
    const bool downgrade = wasHttps && target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
    if (downgrade || !HttpClient::allowed(target, &why)) {
      t->m_errorText = downgrade ? QStringLiteral("redirect from https to http refused") : why;
      t->m_failed = true;
      reply->abort();
      return;
    }
    Q_EMIT reply->redirectAllowed();
  });
  auto refuseTooLarge = [t, reply] {
    t->m_tooLarge = true;
    t->m_errorText = QStringLiteral("the answer is larger than %1 bytes").arg(t->m_maxBytes);
    reply->abort();
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, t, [t, reply, refuseTooLarge] {
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > t->m_maxBytes)
      refuseTooLarge();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, t, [t, reply, refuseTooLarge] {
    if (t->m_tooLarge)
      return;
    // Read no more than one byte past the cap, so a huge answer never sits in memory here.
    const qint64 room = t->m_maxBytes - t->m_received;
    const QByteArray chunk = reply->read(qMin(reply->bytesAvailable(), room + 1));
    if (t->m_received + chunk.size() > t->m_maxBytes) {
      refuseTooLarge();
      return;
    }
    t->m_received += chunk.size();
    if (t->m_sink) {
      if (t->m_sink->write(chunk) != chunk.size()) {
        t->m_sinkFailed = true;
        t->m_errorText = QStringLiteral("the answer could not be stored");
        reply->abort();
      }
    } else {
      t->m_body += chunk;
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, t, [t] { t->finish(); });
  return t;
}

} // namespace platform
