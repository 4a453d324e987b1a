// The HTTP client over its loaded module: what arrives, what the module's absence does, and the
// address rules both sides share.
#include "platform/HttpClient.h"
#include "platform/HttpEngine.h"
#include "tests/testkit/LoopbackHttpServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <link.h>

using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpTransfer;
using testkit::HttpAnswer;
using testkit::HttpRequestSeen;
using testkit::LoopbackHttpServer;

namespace {

// Starts the request and waits for its end; returns how often finished came.
int runToEnd(HttpTransfer* t) {
  int finished = 0;
  QObject::connect(t, &HttpTransfer::finished, [&] { ++finished; });
  // Connecting after start is early enough only because the end is never signalled from within
  // start itself, which this line checks.
  EXPECT_FALSE(t->isFinished()) << "finished comes from the event loop, after start returned";
  QEventLoop loop;
  QObject::connect(t, &HttpTransfer::finished, &loop, &QEventLoop::quit);
  // A transfer that never ends gives up after 60 seconds and is reported as a count of 0. With the
  // loop as its context, the timer can't fire into a loop that is already gone.
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  if (!t->isFinished())
    loop.exec();
  // A second finished would come from the same turns of the loop.
  QCoreApplication::processEvents();
  return finished;
}

// Only the address is set; the other fields keep their defaults.
HttpRequest requestTo(const QString& address) {
  HttpRequest r;
  r.url = QUrl(address + QStringLiteral("/file"));
  return r;
}

// Walks the libraries loaded in this process. The callback is a plain C function pointer and can't
// capture, so the result travels through the data argument; returning 0 lets the walk go on.
bool moduleMapped() {
  bool found = false;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (QByteArray(info->dlpi_name).endsWith("/libtrv_http.so"))
          *static_cast<bool*>(data) = true;
        return 0;
      },
      &found);
  return found;
}

// TearDown also runs after a failed assertion, so a module file set by one test can't leak into
// the next.
class HttpModuleLoading : public ::testing::Test {
protected:
  void TearDown() override { HttpClient::setModuleFileForTests({}); }
};

} // namespace

TEST_F(HttpModuleLoading, AnswersArriveThroughTheLoadedModule) {
  LoopbackHttpServer server([](const HttpRequestSeen&) { return HttpAnswer::ok("hello"); });
  QBuffer stored;
  stored.open(QIODevice::WriteOnly);
  QBuffer readOnly;
  // Opened for reading only, so each write to it fails, which stands in for a sink that can't
  // store the answer.
  readOnly.open(QIODevice::ReadOnly);
  struct Case {
    const char* what;
    QIODevice* sink;
    bool failed;
    QByteArray kept;
    QString errorText;
  } cases[] = {
      {"kept by the transfer", nullptr, false, "hello", {}},
      {"into the sink", &stored, false, {}, {}},
      {"sink refuses", &readOnly, true, {}, QStringLiteral("the answer could not be stored")},
  };
  // With a sink the body stays empty, since the bytes went there. When the sink refuses, the
  // status is still 200 and the 5 bytes of "hello" still count as received: the answer came, only
  // storing it failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<HttpTransfer> t(HttpClient::start(requestTo(server.address()), c.sink, nullptr));
    EXPECT_EQ(runToEnd(t.get()), 1);
    EXPECT_EQ(t->failed(), c.failed);
    EXPECT_EQ(t->errorText(), c.errorText);
    EXPECT_EQ(t->status(), 200);
    EXPECT_EQ(t->body(), c.kept);
    EXPECT_EQ(t->bytesReceived(), 5);
  }
  EXPECT_EQ(stored.data(), QByteArray("hello"));
  EXPECT_TRUE(moduleMapped());
}

// The server stays silent, so the transfers here end by abort or by deletion and not by an answer.
TEST_F(HttpModuleLoading, AbortAndDeleteWhileWaiting) {
  LoopbackHttpServer server([](const HttpRequestSeen&) {
    HttpAnswer a;
    a.silent = true;
    return a;
  });
  std::unique_ptr<HttpTransfer> t(HttpClient::start(requestTo(server.address()), nullptr, nullptr));
  QTimer::singleShot(0, t.get(), [&] {
    // Only once the request is on the wire.
    if (server.requests().isEmpty())
      QTimer::singleShot(20, t.get(), [&] { t->abort(); });
    else
      t->abort();
  });
  EXPECT_EQ(runToEnd(t.get()), 1);
  EXPECT_TRUE(t->aborted());
  EXPECT_TRUE(t->failed());
  // No answer had arrived before the abort, so there is no status to report.
  EXPECT_EQ(t->status(), 0);
  t->abort();  // no second finished
  QCoreApplication::processEvents();

  // Let go of a running request: no finished, nothing left behind to call back.
  int finished = 0;
  auto* running = HttpClient::start(requestTo(server.address()), nullptr, nullptr);
  QObject::connect(running, &HttpTransfer::finished, [&] { ++finished; });
  QEventLoop loop;
  QTimer poll;
  // Waits for two requests because the server still counts the aborted one.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (server.requests().size() >= 2)
      loop.quit();
  });
  poll.start(10);
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  loop.exec();
  delete running;
  // processEvents does not run deferred deletions by itself, so they are sent explicitly. Whatever
  // the deleted transfer left queued thus gets its chance to call back before the count is
  // checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  EXPECT_EQ(finished, 0);
}

TEST_F(HttpModuleLoading, WithoutTheModuleNothingIsSent) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The text file carries the module's real name, so the failure has to come from its content.
  const QString notALibrary = dir.filePath(QStringLiteral("libtrv_http.so"));
  QFile text(notALibrary);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a library\n");
  text.close();
  const QString missing = dir.filePath(QStringLiteral("gone/libtrv_http.so"));
  struct Case {
    QString file;
    QString inError;
  } cases[] = {
      {missing, missing},
      {notALibrary, notALibrary},
      {QStringLiteral("libc.so.6"), QStringLiteral("trv_http_engine")},  // a library, but not ours
  };
  LoopbackHttpServer server([](const HttpRequestSeen&) { return HttpAnswer::ok("sent"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    HttpClient::setModuleFileForTests(c.file);
    std::unique_ptr<HttpTransfer> t(HttpClient::start(requestTo(server.address()), nullptr, nullptr));
    // A module that can't be loaded is reported like any other failure: once, and from the event
    // loop.
    EXPECT_EQ(runToEnd(t.get()), 1);
    EXPECT_TRUE(t->failed());
    EXPECT_EQ(t->status(), 0);
    EXPECT_TRUE(t->errorText().contains(c.inError)) << t->errorText().toStdString();
    EXPECT_TRUE(t->body().isEmpty());
  }
  // Counts connections and not requests, so even one opened and left unused would show.
  EXPECT_EQ(server.connections(), 0);

  // Found again the usual way.
  HttpClient::setModuleFileForTests({});
  std::unique_ptr<HttpTransfer> t(HttpClient::start(requestTo(server.address()), nullptr, nullptr));
  EXPECT_EQ(runToEnd(t.get()), 1);
  EXPECT_FALSE(t->failed()) << t->errorText().toStdString();
  EXPECT_EQ(t->body(), QByteArray("sent"));
  // The server has lived through all the attempts, so a total of 1 means that only the last
  // transfer sent anything.
  EXPECT_EQ(server.requests().size(), 1);
}

// The expected result is computed with QHostAddress, not written into the list, so the two parsers
// must agree on spellings such as 2130706433 and 017700000001, both 0x7F000001 or 127.0.0.1. The
// name localhost is matched apart from that, in any case but without a trailing dot.
TEST(HttpAddresses, LoopbackHostsAsQtsAddressParserSeesThem) {
  const char* hosts[] = {"localhost", "LocalHost", "127.0.0.1", "127.255.255.254", "127.1", "0x7f.1",
                         "2130706433", "017700000001", "128.0.0.1", "126.255.255.255", "08.0.0.1", "127.0.0.256",
                         "::1", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1", "::ffff:7f00:1", "::127.0.0.1", "::2",
                         "::1%lo", "fe80::1%eth0", " 127.0.0.1 ", "127.0.0.1 x", "127.0.0.1.", "127..1",
                         "127.0.0.1:80", "[::1]", "", "example.org", "127.example.org", "localhost.", "1.2.3.4"};
  for (const char* host : hosts) {
    const QString h = QString::fromLatin1(host);
    const bool expected = h.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(h).isLoopback();
    EXPECT_EQ(HttpClient::isLoopbackHost(h), expected) << host;
  }
}

// An https target is allowed from either scheme unless loopbackOnly is set, which then asks for a
// loopback host as well. QUrl lowercases the scheme, so HTTPS follows the same rule as https.
// Being on loopback does not help a target with another scheme, such as ftp.
TEST(HttpAddresses, RedirectsGoOnlyWhereTheRequestCould) {
  struct Case {
    const char* from;
    const char* to;
    bool loopbackOnly;
    bool allowed;
  } cases[] = {
      {"https://a.example.org/", "https://b.example.org/", false, true},
      {"https://a.example.org/", "http://127.0.0.1/", false, false},  // never down to plain http
      {"HTTPS://127.0.0.1/", "http://127.0.0.1/", false, false},
      {"http://127.0.0.1/", "https://b.example.org/", false, true},
      {"http://127.0.0.1/", "http://b.example.org/", false, false},
      {"http://127.0.0.1/", "https://b.example.org/", true, false},
      {"http://127.0.0.1/", "https://[::1]:8443/", true, true},
      {"http://127.0.0.1/", "ftp://127.0.0.1/", false, false},
  };
  for (const Case& c : cases) {
    QString why;
    EXPECT_EQ(platform::http::redirectAllowed(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to)),
                                              c.loopbackOnly, &why),
              c.allowed)
        << c.from << " -> " << c.to;
    // The reason is filled in exactly when the redirect is refused.
    EXPECT_EQ(why.isEmpty(), c.allowed);
  }
}
