#pragma once
// What the HTTP client and the module that holds Qt Network share. The module is opened with
// dlopen and finds nothing of the program by name: the client reaches it through the one
// C entry point and the classes below, and hears back through Events. The address rules are
// inline, so both sides decide alike.
#include "platform/HttpRequest.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <arpa/inet.h>
#include <netinet/in.h>

namespace platform::http {

// Raised whenever a class below changes, so a module of another build is not used.
inline constexpr int kAbiVersion = 1;
inline constexpr char kEntryPoint[] = "trv_http_engine";

struct Outcome {
  int status = 0;  // 0 when no status line came
  QString reason;
  bool failed = false;  // transport error or refusal; not a 404
  QString errorText;
};

// What the client hears of a request, on the thread that started it.
class Events {
public:
  // A piece of the answer body; false when it could not be kept, and the request stops.
  virtual bool received(const QByteArray& chunk) = 0;
  // Once, last.
  virtual void finished(const Outcome& outcome) = 0;

protected:
  ~Events() = default;
};

class Job {
public:
  // Stops the request; finished follows.
  virtual void abort() = 0;
  // The client is done with it: no event follows, a running request is stopped and the job
  // goes away at the next turn of the event loop.
  virtual void release() = 0;

protected:
  ~Job() = default;
};

class Engine {
public:
  // The request has passed the client's checks; redirects are checked here.
  virtual Job* start(const HttpRequest& request, bool loopbackOnly, Events* events) = 0;

protected:
  ~Engine() = default;
};

// Null when the module was built for another kAbiVersion.
using EntryPoint = Engine* (*)(int abiVersion);

// As Qt's address parser decides it: dotted IPv4 in its short and based forms, IPv6 with an
// optional scope, IPv4 mapped into IPv6.
inline bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  QByteArray text = host.simplified().toLatin1();
  if (text.contains(':')) {
    const qsizetype scope = text.lastIndexOf('%');
    in6_addr six{};
    if (::inet_pton(AF_INET6, (scope < 0 ? text : text.left(scope)).constData(), &six) == 1)
      return IN6_IS_ADDR_LOOPBACK(&six) || (IN6_IS_ADDR_V4MAPPED(&six) && six.s6_addr[12] == 127);
  }
  // inet_aton would take what follows a blank as a comment.
  in_addr four{};
  return !text.contains(' ') && ::inet_aton(text.constData(), &four) == 1 && (ntohl(four.s_addr) >> 24) == 127;
}

inline bool refuse(QString* why, const QString& text) {
  if (why)
    *why = text;
  return false;
}

inline bool allowed(const QUrl& url, bool loopbackOnly, QString* why) {
  if (!url.isValid() || url.host().isEmpty())
    return refuse(why, QStringLiteral("invalid address"));
  const QString scheme = url.scheme().toLower();
  const bool loopback = isLoopbackHost(url.host());
  if (scheme == u"https") {
    if (loopbackOnly && !loopback)
      return refuse(why, QStringLiteral("only loopback hosts may be asked"));
    return true;
  }
  if (scheme == u"http") {
    if (!loopback)
      return refuse(why, QStringLiteral("plain http is only used on this machine"));
    return true;
  }
  return refuse(why, QStringLiteral("unsupported scheme"));
}

// A redirect goes where the request itself could, and never from https to http.
inline bool redirectAllowed(const QUrl& original, const QUrl& target, bool loopbackOnly, QString* why) {
  const auto https = [](const QUrl& u) { return u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; };
  if (https(original) && !https(target))
    return refuse(why, QStringLiteral("redirect from https to http refused"));
  return allowed(target, loopbackOnly, why);
}

} // namespace platform::http
