// Downloads and votes against a loopback server: what is replaced, what is kept, what is sent.
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "management/ratings/nogui_Rating.h"
#include "platform/DataProtection.h"
#include "platform/HttpClient.h"
#include "tests/testkit/LoopbackHttpServer.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace nogui_Rating;
using testkit::HttpAnswer;
using testkit::HttpRequestSeen;
using testkit::LoopbackHttpServer;
using win::HKEY_LOCAL_MACHINE;

namespace {

// Gives each test a machine with an old services.dat, so that every outcome can be read from that
// file: replaced or still the old text.
class RatingDownloads : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  // Shared with the running download, so a timer or callback of the test can abort it while
  // download() has not yet returned.
  std::shared_ptr<TDownloadSlot> slot = std::make_shared<TDownloadSlot>();
  // Counts the calls of the callback given to RatingDownload, which may come only when the file
  // was really replaced.
  int marks = 0;

  void SetUp() override {
    // Detection comes before servicesDat() is used, since that path is built from the program's
    // data folder.
    quib_apptools2::Detect();
    DownloadTimeLimitMs = 1500;
    machine.writeFile(servicesDat(), "Old;3;1.0\r\n");
  }
  void TearDown() override { DownloadTimeLimitMs = DefaultDownloadTimeLimitMs; }

  QString servicesDat() const { return DataFolder() + QStringLiteral("\\services.dat"); }
  QByteArray current() const { return machine.readFile(servicesDat()); }
  void setBenchmark(const QString& address) {
    quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, global::OptionsKey, BenchmarkAddressValue, address);
  }
  void setRatings(const QString& address) {
    quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, global::OptionsKey, RatingsAddressValue, address);
  }
  // Only the server's address varies; the path and the file name are fixed. Without onTimeout
  // nothing presses the abort button when the limit is reached.
  TRatingDownloadResult download(const QString& address, const std::function<void()>& onTimeout = {}) {
    return RatingDownload(ServiceUrl(address, QStringLiteral("/export/services.dat")), QStringLiteral("services.dat"),
                          [this] { ++marks; }, slot, onTimeout);
  }
};

// Lines such as "Svc0;3;2.5", with the middle number running from 3 to 52 and then starting again.
// Two thousand of them take well over 20000 bytes, so a cut after 1000 falls inside the body.
QByteArray bigList(int lines) {
  QByteArray out;
  for (int i = 0; i < lines; ++i)
    out += "Svc" + QByteArray::number(i) + ";" + QByteArray::number(3 + i % 50) + ";2.5\r\n";
  return out;
}

} // namespace

TEST_F(RatingDownloads, AnswersDecideWhatHappensToTheOldFile) {
  struct Case {
    const char* what;
    HttpAnswer answer;
    TRatingDownloadResult::Kind kind;
    bool replaced;
    // The expected error code; -1 means it is not compared, because a broken transfer has no code
    // of its own to expect.
    int code;
  } cases[] = {
      {"200", HttpAnswer::ok("New;9;1.0\r\n"), TRatingDownloadResult::Replaced, true, 0},
      {"200 empty", HttpAnswer::ok({}), TRatingDownloadResult::Empty, false, 0},
      {"404", HttpAnswer::status_(404, "Not Found", "nope"), TRatingDownloadResult::Failed, false, 404},
      {"cut mid-body", [] { HttpAnswer a = HttpAnswer::ok(bigList(2000)); a.cutAfterBytes = 1000; return a; }(),
       TRatingDownloadResult::Failed, false, -1},
      {"garbage headers", [] { HttpAnswer a; a.raw = "HTTP/1.1 2x0 \x01\x02\r\nbroken\r\n\r\nNew;9;1.0"; return a; }(),
       TRatingDownloadResult::Failed, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again for each case, since the first one replaces the file.
    machine.writeFile(servicesDat(), "Old;3;1.0\r\n");
    marks = 0;
    LoopbackHttpServer server([&](const HttpRequestSeen&) { return c.answer; });
    const TRatingDownloadResult r = download(server.address());
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(current(), c.replaced ? QByteArray("New;9;1.0\r\n") : QByteArray("Old;3;1.0\r\n"));
    // An empty answer and a failure must not call back, otherwise the day would count as
    // downloaded although the old list is still in place.
    EXPECT_EQ(marks, c.replaced ? 1 : 0);
    if (c.code >= 0)
      EXPECT_EQ(r.code, c.code);
    // (Qt's client may try a broken answer again.)
    ASSERT_GE(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, QByteArray("/export/services.dat"));
    EXPECT_EQ(server.requests().first().headers.value("cache-control"), QByteArray("no-cache"));
  }
  // The error box of a 404 names the file, the code and the reason.
  LoopbackHttpServer server([](const HttpRequestSeen&) { return HttpAnswer::status_(404, "Not Found"); });
  const TRatingDownloadResult r = download(server.address());
  // The answer first goes to services_new.dat beside the old file, and that is the name the box
  // shows. The last argument asks for the File line.
  EXPECT_EQ(DownloadErrorText(QStringLiteral("Fehler"), r.newFile, r.code, r.reason, true),
            QStringLiteral("Fehler\r\nFile: C:\\Program Files\\Vantrelle\\Vantrelle Trevanto 27\\data\\services_new.dat"
                           "\r\nCode: 404\r\nReason: Not Found"));
}

TEST_F(RatingDownloads, SlowSilentAndAbortedDownloadsEndQuietly) {
  // Slower than the limit: the services window presses its abort button, the old file stays.
  {
    LoopbackHttpServer server([](const HttpRequestSeen&) {
      // Far later than the limit, so only the limit can end the wait however loaded the machine.
      HttpAnswer a = HttpAnswer::ok("Late;9;1.0\r\n");
      // Twenty times the limit of 1500 ms.
      a.delayMs = 30000;
      return a;
    });
    bool pressed = false;
    QElapsedTimer clock;
    clock.start();
    // The callback does what the services window does at the limit: it aborts the slot, and that
    // turns the outcome into Silent instead of Failed.
    const TRatingDownloadResult r = download(server.address(), [&] {
      pressed = true;
      slot->Abort();
    });
    // A little under 1500 to allow for coarse timers, but late enough to show that the download
    // did wait.
    EXPECT_GE(clock.elapsed(), 1400);
    EXPECT_LT(clock.elapsed(), 30000) << "ended by the limit, not by the answer";
    EXPECT_TRUE(pressed);
    EXPECT_EQ(r.kind, TRatingDownloadResult::Silent);
    EXPECT_EQ(current(), QByteArray("Old;3;1.0\r\n"));
  }
  // The helper's copy (no abort at the limit) fails with code 0 and no reason.
  {
    LoopbackHttpServer server([](const HttpRequestSeen&) { HttpAnswer a; a.silent = true; return a; });
    // Both output values start with something wrong, so the checks below prove that the call sets
    // them.
    QString reason = QStringLiteral("x");
    int code = -1;
    EXPECT_FALSE(DownloadFile(ServiceUrl(server.address(), QStringLiteral("/x")), DataFolder() + QStringLiteral("\\a.dat"),
                              reason, code, slot));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(reason.isEmpty());
    // The slot must not keep pointing to a request that has ended, or a later abort would reach
    // for it.
    EXPECT_EQ(slot->CURRENT_HTTP, nullptr);
  }
  // The abort button while waiting; a GUI timer keeps ticking throughout.
  {
    LoopbackHttpServer server([](const HttpRequestSeen&) { HttpAnswer a; a.silent = true; return a; });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    // No limit to end the wait: only the button can.
    DownloadTimeLimitMs = 600000;
    // Runs from the event loop inside the download; if the download blocked that loop, neither
    // this abort nor the ticker would ever fire.
    QTimer::singleShot(300, [this] { slot->Abort(); });
    QElapsedTimer clock;
    clock.start();
    const TRatingDownloadResult r = download(server.address());
    EXPECT_LT(clock.elapsed(), 300000);
    // In 300 ms a 20 ms timer can tick about 15 times; five are enough to prove the loop is alive
    // and leave room for a busy machine.
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(r.kind, TRatingDownloadResult::Silent);
    EXPECT_EQ(current(), QByteArray("Old;3;1.0\r\n"));
  }
}

TEST_F(RatingDownloads, AnswersAboveTheCapStopWhileArriving) {
  // Taken from a default request and not written as a number, so the test follows when the cap
  // changes.
  const qint64 cap = platform::HttpRequest().maxBytes;
  const QByteArray huge(int(cap + 1024 * 1024), 'x');
  QByteArray chunked;
  // Cuts the body into pieces of 1048576 bytes, each with its size in hex before it, so a full
  // piece starts with "100000". The last one may be shorter.
  for (qsizetype at = 0; at < huge.size(); at += 1 << 20) {
    const QByteArray piece = huge.mid(at, 1 << 20);
    chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
  }
  // The chunk of size zero ends the body.
  chunked += "0\r\n\r\n";
  struct Case {
    const char* what;
    HttpAnswer answer;
  } cases[] = {
      {"announced", HttpAnswer::ok(huge)},
      {"no length", [&] { HttpAnswer a; a.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + huge; return a; }()},
      {"chunked under a small length",
       [&] {
         // The announced length of 10 is far under the cap, but HTTP lets the chunked encoding
         // override it. Only counting the bytes as they arrive notices the excess.
         HttpAnswer a;
         a.raw = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                 chunked;
         return a;
       }()},
  };
  // Longer than the fixture's limit, so the cap and not the clock ends these large transfers.
  DownloadTimeLimitMs = 10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine.writeFile(servicesDat(), "Old;3;1.0\r\n");
    marks = 0;
    LoopbackHttpServer server([&](const HttpRequestSeen&) { return c.answer; });
    const TRatingDownloadResult r = download(server.address());
    EXPECT_EQ(r.kind, TRatingDownloadResult::Failed);
    EXPECT_EQ(current(), QByteArray("Old;3;1.0\r\n"));
    EXPECT_EQ(marks, 0);
    // Even the partly written new file may not grow beyond the cap.
    EXPECT_LE(machine.readFile(r.newFile).size(), cap);
  }
}

TEST_F(RatingDownloads, OfflineFailsAtOnceAndNoAddressSendsNothing) {
  // No limit that could end it: the refusal itself must.
  DownloadTimeLimitMs = 600000;
  QElapsedTimer clock;
  clock.start();
  const TRatingDownloadResult closed =
      download(QStringLiteral("http://127.0.0.1:") + QString::number(testkit::ClosedLoopbackPort()));
  // Half of the limit, which a refused connection must stay under.
  EXPECT_LT(clock.elapsed(), 300000);
  EXPECT_EQ(closed.kind, TRatingDownloadResult::Failed);
  EXPECT_EQ(current(), QByteArray("Old;3;1.0\r\n"));

  // An empty address is NotSet and not Failed, so callers can tell "no service" from "service not
  // reached".
  EXPECT_EQ(download(QString()).kind, TRatingDownloadResult::NotSet);
  setBenchmark(QString());
  TServiceVote vote;
  EXPECT_EQ(SendServiceVote(vote, slot).kind, TServiceVoteResult::NotSet);
  setRatings(QString());
  TRatingHelper helper(TRatingType::ratingType_Software);
  // The helper reports a missing address by returning false.
  EXPECT_FALSE(helper.RateThis(QStringLiteral("P"), 3, 0));
}

TEST_F(RatingDownloads, AddressesTheClientRefuses) {
  // Plain http off this machine, and (in tests) any other host, are refused before a lookup.
  EXPECT_FALSE(platform::HttpClient::allowed(QUrl(QStringLiteral("http://ratings.example.org/x"))));
  EXPECT_FALSE(platform::HttpClient::allowed(QUrl(QStringLiteral("https://ratings.example.org/x"))));
  // The host would be acceptable here; the scheme is what gets refused.
  EXPECT_FALSE(platform::HttpClient::allowed(QUrl(QStringLiteral("ftp://127.0.0.1/x"))));
  // The IPv6 loopback address counts as this machine too, with brackets and a port.
  EXPECT_TRUE(platform::HttpClient::allowed(QUrl(QStringLiteral("http://[::1]:80/x"))));
  const TRatingDownloadResult r = download(QStringLiteral("http://ratings.example.org"));
  // A refused address is an ordinary failure for the caller, and the old list stays.
  EXPECT_EQ(r.kind, TRatingDownloadResult::Failed);
  EXPECT_EQ(current(), QByteArray("Old;3;1.0\r\n"));

  // A self-signed certificate is refused; nothing is written.
  LoopbackHttpServer tls([](const HttpRequestSeen&) { return HttpAnswer::ok("Evil;9;1.0\r\n"); }, true);
  const TRatingDownloadResult t = download(tls.address());
  EXPECT_EQ(t.kind, TRatingDownloadResult::Failed);
  // The handshake fails before any HTTP is sent, so the server never gets to see a request.
  EXPECT_TRUE(tls.requests().isEmpty());
  EXPECT_EQ(current(), QByteArray("Old;3;1.0\r\n"));
  EXPECT_TRUE(machine.readFile(t.newFile).isEmpty());
}

TEST_F(RatingDownloads, RedirectsStayOnAcceptableAddresses) {
  LoopbackHttpServer target([](const HttpRequestSeen&) { return HttpAnswer::ok("Moved;9;1.0\r\n"); });
  LoopbackHttpServer redirecting([&](const HttpRequestSeen& r) {
    // The usual download path leads on to the second loopback server, any other path to a foreign
    // host.
    HttpAnswer a = HttpAnswer::status_(302, "Found");
    a.headers.append(qMakePair(QByteArray("Location"), r.target == "/export/services.dat"
                                                            ? (target.address() + QStringLiteral("/moved")).toLatin1()
                                                            : QByteArray("http://ratings.example.org/x")));
    return a;
  });
  EXPECT_EQ(download(redirecting.address()).kind, TRatingDownloadResult::Replaced);
  EXPECT_EQ(current(), QByteArray("Moved;9;1.0\r\n"));
  ASSERT_EQ(target.requests().size(), 1);

  // A redirect off the machine is not followed.
  QString reason;
  int code = 0;
  // Calls DownloadFile directly because download() always asks for the usual path, which would be
  // redirected to the acceptable server.
  EXPECT_FALSE(DownloadFile(ServiceUrl(redirecting.address(), QStringLiteral("/elsewhere")),
                            DataFolder() + QStringLiteral("\\b.dat"), reason, code, slot));
  // Still the single request from the first half.
  EXPECT_EQ(target.requests().size(), 1);
}

TEST_F(RatingDownloads, ProxyWithBasicAuthenticationButNotForVotes) {
  int proxied = 0;
  LoopbackHttpServer proxy([&](const HttpRequestSeen& r) {
    // Without the expected credentials the proxy answers 407 and names the Basic scheme, so the
    // client has to ask again with them. Only the accepted requests are counted below.
    if (r.headers.value("proxy-authorization") != "Basic " + QByteArray("user:s3cret").toBase64()) {
      HttpAnswer a = HttpAnswer::status_(407, "Proxy Authentication Required");
      a.headers.append(qMakePair(QByteArray("Proxy-Authenticate"), QByteArray("Basic realm=\"proxy\"")));
      return a;
    }
    ++proxied;
    return HttpAnswer::ok("Proxied;9;1.0\r\n");
  });
  LoopbackHttpServer direct([](const HttpRequestSeen&) { return HttpAnswer::ok("Direct;9;1.0\r\n"); });
  const QString options = global::OptionsKey;
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, options, QStringLiteral("CheckBox_UseProxy"), 1);
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, options, QStringLiteral("Edit_Host"), QStringLiteral("127.0.0.1"));
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, options, QStringLiteral("Edit_Port"), QString::number(proxy.port()));
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, options, QStringLiteral("CheckBox_ProxyAuth"), 1);
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, options, QStringLiteral("Edit_Username"), QStringLiteral("user"));
  // The password is stored sealed and as a binary value, so the download has to unseal it before
  // it can answer the proxy.
  const QByteArray sealed = platform::DataProtection::protect("s3cret");
  ASSERT_FALSE(sealed.isEmpty());
  quib_REG::Reg_WriteValue(HKEY_LOCAL_MACHINE, options, QStringLiteral("Edit_Passwort"), sealed.constData(),
                           win::DWORD(sealed.size()), win::REG_BINARY);

  // The download is addressed to the direct server, which would answer "Direct". Getting "Proxied"
  // and no request there shows that the proxy settings were used.
  EXPECT_EQ(download(direct.address()).kind, TRatingDownloadResult::Replaced);
  EXPECT_EQ(current(), QByteArray("Proxied;9;1.0\r\n"));
  EXPECT_EQ(proxied, 1);
  EXPECT_TRUE(direct.requests().isEmpty());
  // The proxy saw the absolute address of the download.
  EXPECT_TRUE(proxy.requests().last().target.endsWith("/export/services.dat"));

  // Votes of the helper go straight to the service.
  setRatings(direct.address());
  TRatingHelper helper(TRatingType::ratingType_Software);
  ASSERT_TRUE(helper.RateThis(QStringLiteral("P"), 5, 0));
  QElapsedTimer clock;
  clock.start();
  // RateThis only starts the vote; the request leaves while messages are processed, so the test
  // keeps the loop running until it arrives.
  while (direct.requests().isEmpty() && clock.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(direct.requests().size(), 1);
  EXPECT_EQ(proxied, 1);
}

TEST_F(RatingDownloads, ServiceVoteOnTheWireAndItsAnswers) {
  // The handler sends whatever this holds at the moment, so each case below sets it first.
  QByteArray answer;
  LoopbackHttpServer server([&](const HttpRequestSeen&) { return HttpAnswer::ok(answer); });
  // The address ends in a slash on purpose; the target checked further down must still have a
  // single one before "services".
  setBenchmark(server.address() + u'/');
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Cryptography"),
                            QStringLiteral("MachineGuid"), QStringLiteral("{GUID-1}"));
  TServiceVote vote = ServiceVoteFacts();
  EXPECT_EQ(vote.machineId, QStringLiteral("{GUID-1}"));
  EXPECT_EQ(vote.osVersion, QStringLiteral("10.0"));
  vote.serviceId = QStringLiteral("Fax");
  // The plus, the slash and the umlaut have to survive the encoding; they are compared after
  // decoding.
  vote.displayName = QStringLiteral("Fax + Scan/ä");
  vote.rating = 1;

  struct Case {
    QByteArray answer;
    TServiceVoteResult::Kind kind;
  } cases[] = {{"200\r\n", TServiceVoteResult::Accepted},
               {" 300 ", TServiceVoteResult::AlreadyRated},
               {"500", TServiceVoteResult::ServerError},
               {"hello", TServiceVoteResult::Other}};
  // The codes come with blanks or line ends around them, which must be ignored, and a text that is
  // no known code is Other.
  for (const Case& c : cases) {
    answer = c.answer;
    const TServiceVoteResult r = SendServiceVote(vote, slot);
    EXPECT_EQ(r.kind, c.kind) << c.answer.constData();
    // The answer file is gone afterwards.
    EXPECT_FALSE(QFile::exists(machine.hostPath(DataFolder() + QStringLiteral("\\ratingfile.dat"))));
  }
  const HttpRequestSeen seen = server.requests().last();
  EXPECT_EQ(seen.method, QByteArray("GET"));
  // Built with the program's own encoder, so this pins only the path and parameter name. The
  // decoding below checks the content independently.
  const QByteArray expected = "/services/?encoded=" + EncodeVote(ServiceVoteText(vote));
  EXPECT_EQ(seen.target, expected);
  // Cuts off the 19 characters of the path and parameter. The text is read as Latin-1, in which
  // the umlaut is one byte.
  const QString decoded = QString::fromLatin1(QByteArray::fromBase64(seen.target.mid(19)));
  EXPECT_TRUE(decoded.startsWith(QStringLiteral("&*uniqueid={GUID-1}\r\n&*Version=27.00.03\r\n")));
  EXPECT_TRUE(decoded.endsWith(QStringLiteral("&*ServiceID=Fax\r\n&*Displayname=Fax + Scan/ä&*Rating=1")));

  // A server error on the transport level is a failed vote with its code.
  LoopbackHttpServer broken([](const HttpRequestSeen&) { return HttpAnswer::status_(503, "Busy"); });
  setBenchmark(broken.address());
  const TServiceVoteResult failed = SendServiceVote(vote, slot);
  // Not the same as ServerError: that is an ordinary answer whose text says 500, this is an HTTP
  // status that is itself an error.
  EXPECT_EQ(failed.kind, TServiceVoteResult::Failed);
  EXPECT_EQ(failed.code, 503);
  // With false as the last argument and no file name, the File line is left out.
  EXPECT_EQ(DownloadErrorText(QStringLiteral("Vote"), {}, failed.code, failed.reason, false),
            QStringLiteral("Vote\r\nCode: 503\r\nReason: Busy"));
}

TEST_F(RatingDownloads, HelperVotesArePostsPerType) {
  LoopbackHttpServer server([](const HttpRequestSeen&) { return HttpAnswer::ok("OK"); });
  setRatings(server.address());
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Cryptography"),
                            QStringLiteral("MachineGuid"), QStringLiteral("{M}"));
  struct Case {
    TRatingType type;
    const char* path;
    const char* text;
  } cases[] = {
      {TRatingType::ratingType_Software, "/rateSoftware", "&*uniqueid={M}\r\n&*ID=X\r\n&*Rating=4"},
      {TRatingType::ratingType_Apps, "/rateApp", "&*uniqueid={M}\r\n&*ID=X\r\n&*Rating=4"},
      {TRatingType::ratingType_ToolBars, "/rateAddOn", "&*uniqueid={M}\r\n&*ID=X\r\n&*Rating=4\r\n&*Browser=3"},
  };
  for (const Case& c : cases) {
    TRatingHelper helper(c.type);
    int status = 0;
    QObject::connect(&helper, &TRatingHelper::VoteDone, [&](int s) { status = s; });
    // Browser 3 is passed for every type, but only the toolbar text may contain it.
    ASSERT_TRUE(helper.RateThis(QStringLiteral("X"), 4, 3));
    QElapsedTimer clock;
    clock.start();
    // Zero means no answer yet; the signal sets the HTTP status, and the time limit keeps a lost
    // answer from hanging the test.
    while (status == 0 && clock.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(status, 200);
    const HttpRequestSeen seen = server.requests().last();
    EXPECT_EQ(seen.method, QByteArray("POST"));
    EXPECT_EQ(seen.target, QByteArray(c.path));
    // The body is the bare Base64 text without a parameter name, although the content type is that
    // of a form.
    EXPECT_EQ(seen.body, QByteArray(c.text).toBase64());
    EXPECT_EQ(seen.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(seen.headers.value("user-agent"), QByteArray("Mozilla/4.0"));
  }
  // The unknown type has no vote path: nothing is sent.
  TRatingHelper unknown(TRatingType::ratingType_Unknown);
  EXPECT_FALSE(unknown.RateThis(QStringLiteral("X"), 4, 0));
  // Three requests from the loop above and none for the unknown type.
  EXPECT_EQ(server.requests().size(), 3);
}

// The downloaded file and its folder are the machine's: a link in the new file's place is
// replaced (its target keeps bytes and mode), a data folder linked out is refused.
TEST_F(RatingDownloads, LinksThatLeadOutAreNeitherFollowedNorChanged) {
  testkit::OutsideCanary canary;
  // Links are made in the host's file system, so these are host paths and not the machine's own.
  const QString data = machine.hostPath(DataFolder());
  const QString fresh = machine.hostPath(DataFolder() + QStringLiteral("\\services_new.dat"));
  const struct {
    const char* what;
    std::function<void()> craft;
    bool replaced;
  } cases[] = {
      {"the new file", [&] { ASSERT_TRUE(QFile::link(canary.path(QStringLiteral("victim")), fresh)); }, true},
      {"the data folder", [&] {
         // The real folder has to go before a link can take its name. The old services.dat goes
         // with it, which is why its content is compared only in the case that is replaced.
         ASSERT_TRUE(QDir(data).removeRecursively());
         ASSERT_TRUE(QFile::link(canary.path(QStringLiteral("folder")), data));
       }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    machine.writeFile(servicesDat(), "Old;3;1.0\r\n");
    c.craft();
    LoopbackHttpServer server([](const HttpRequestSeen&) { return HttpAnswer::ok("New;9;1.0\r\n"); });
    const TRatingDownloadResult r = download(server.address());
    // The link in place of the file gives way to a real file; the link in place of the folder
    // makes the download fail.
    EXPECT_EQ(r.kind == TRatingDownloadResult::Replaced, c.replaced);
    if (c.replaced) {
      EXPECT_EQ(current(), QByteArray("New;9;1.0\r\n"));
    }
    // The decisive check for both cases: nothing outside the machine was written, replaced or
    // given another mode.
    EXPECT_EQ(canary.changed(), QStringList());
    // Removes the link and not what it points to. In the first case this is a real folder, which
    // QFile::remove does not delete, and mkpath then finds it already there.
    QFile::remove(data);  // a link
    QDir().mkpath(data);
  }
}
