#include "tweaks/it/nogui_MTUProbe.h"

#include "foundation/ProjectMessages.h"
#include "platform/IcmpEcho.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace PM = ProjectMessages;

namespace {

// Puts v into placeholder 1 of a message and also hands it over as a number, so v has to be
// numeric text; toLongLong gives 0 for anything else.
QString arg1(const QString& text, const QString& v) { return PM::Counted(text, v.toLongLong(), 1, v); }

// A path that passes payloads up to Limit and answers larger ones with "packet too big";
// Script, when set, decides instead. Records every size sent.
struct ScriptedPath {
  // Inclusive: with 1472, a payload of 1472 passes and 1473 is too big.
  int limit = 1472;
  // The call number starts at 1, which is the 40-byte probe, because the size is recorded before
  // the script is asked.
  std::function<win::DWORD(int size, int call)> script;
  QList<int> sizes;
  QStringList lines;
  int pauses = 0;
  std::function<void(int pauses)> onPause;
  std::atomic<bool> abort{false};

  // The callbacks keep this and the address of abort, so the path must stay in place for as long
  // as the probe may run. The tests declare the path before the probe, which destroys it after the
  // probe.
  void wire(TMTUProbe& p) {
    p.Abort = &abort;
    p.OpenHandle = [] { return win::HANDLE(1); };
    p.CloseHandle = [](win::HANDLE) {};
    p.Resolve = [](const QByteArray& name, TIPAddr& a) {
      if (name != "probe.test")
        return false;
      a.S_addr = htonl(0x0A000202);
      return true;
    };
    p.Send = [this](win::HANDLE, const TIPAddr&, int, int size) {
      sizes << size;
      TMTUProbe::Answer a;
      a.status = script ? script(size, int(sizes.size())) : size <= limit ? win::IP_SUCCESS : win::IP_PACKET_TOO_BIG;
      a.roundTrip = 3;
      a.dataSize = size;
      return a;
    };
    p.ClearLines = [this] { lines.clear(); };
    p.AddLine = [this](const QString& l) { lines << l; };
    // Appends to the last line, so a line must have been added since the last clear; last() on an
    // empty list is not allowed.
    p.ExtendLine = [this](const QString& t) { lines.last() += t; };
    p.Pause = [this](int ms) {
      // Pauses of zero length are not counted, and without onPause the counter stays at 0.
      if (ms > 0 && onPause)
        onPause(++pauses);
    };
  }
  // Drops the opening 40-byte probe, leaving the sizes the search chose itself.
  QList<int> searchProbes() const { return sizes.mid(1); }
};

} // namespace

// A step that would leave the gap between the largest size known to pass and the smallest known
// to fail halves the gap instead, so no answer is asked for twice.
TEST(MTUProbeSearch, PathsOf1500And1400GiveTheKnownSequences) {
  struct Case {
    int limit;
    QList<int> probes;
  };
  // Each listed size is the rounded-down midpoint between the largest size that passed and the
  // smallest that failed, starting from 0 and 1500. For 1472: 1453 passes and 1476 fails, so 1464
  // follows, then 1470, then 1473, which fails, then 1471 and 1472.
  const QList<Case> cases = {
      {1472, {750, 1125, 1312, 1406, 1453, 1476, 1464, 1470, 1473, 1471, 1472}},
      {1372, {750, 1125, 1312, 1406, 1359, 1382, 1370, 1376, 1373, 1371, 1372}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    ScriptedPath path;
    path.limit = c.limit;
    TMTUProbe p;
    path.wire(p);
    p.Run(QStringLiteral("probe.test"));
    EXPECT_EQ(path.sizes.value(0), 40);
    EXPECT_EQ(path.searchProbes(), c.probes);
    EXPECT_EQ(p.Best, c.limit);
    // The three closing lines are cut from the end below, so a shorter list has to stop the test
    // here.
    ASSERT_GE(path.lines.size(), 3);
    // The second result is the payload plus 28 bytes, the 20-byte IPv4 header and the 8-byte ICMP
    // header: 1472 gives 1500 and 1372 gives 1400.
    EXPECT_EQ(path.lines.mid(path.lines.size() - 3),
              (QStringList{PM::MESSAGE_IT_MESSUNG_PINGALLDONE, arg1(PM::MESSAGE_IT_MESSUNG_PINGDONE1, QString::number(c.limit)),
                           arg1(PM::MESSAGE_IT_MESSUNG_PINGDONE2, QString::number(c.limit + 28))}));
    EXPECT_EQ(path.lines.value(0), PM::MESSAGE_IT_MESSUNG_PINGRESOLVING + QStringLiteral(" probe.test"));
    EXPECT_EQ(path.lines.value(1), QStringLiteral("IP = 10.0.2.2"));
    // The line starts with the size and is extended once the answer is in; 3 is the scripted round
    // trip and 40 the answered size.
    EXPECT_EQ(path.lines.value(2), arg1(PM::MESSAGE_IT_MESSUNG_PINGING, QStringLiteral("40")) + QStringLiteral(" ") +
                                       PM::Counted(PM::Counted(PM::MESSAGE_IT_MESSUNG_PINGREPLY, 3), 40, 2));
  }
}

TEST(MTUProbeSearch, EveryLimitIsFoundExactlyAndNoProbeFallsBelow40) {
  // Stops at 1499 because 1500 is the search's upper bound and is never sent itself.
  for (int limit = 40; limit <= 1499; ++limit) {
    ScriptedPath path;
    path.limit = limit;
    TMTUProbe p;
    path.wire(p);
    p.Run(QStringLiteral("probe.test"));
    ASSERT_EQ(p.Best, limit);
    const QList<int> probes = path.searchProbes();
    ASSERT_LE(probes.size(), 22) << limit;
    // A set drops duplicates, so equal sizes mean that no payload was sent twice, the opening 40
    // included.
    ASSERT_EQ(QSet<int>(path.sizes.begin(), path.sizes.end()).size(), path.sizes.size()) << limit;
    for (int s : probes) {
      ASSERT_GE(s, 40) << limit;
      ASSERT_LT(s, 1500) << limit;
    }
    // A result line only when more than the 40 bytes passed.
    ASSERT_EQ(path.lines.contains(arg1(PM::MESSAGE_IT_MESSUNG_PINGDONE1, QString::number(limit))), limit > 40) << limit;
  }
  // A path that passes everything still ends at 1499: the search closes in on 1500 from below
  // without trying it.
  ScriptedPath open;
  open.limit = 65000;
  TMTUProbe p;
  open.wire(p);
  p.Run(QStringLiteral("probe.test"));
  EXPECT_EQ(p.Best, 1499);
  EXPECT_FALSE(open.sizes.contains(1500));
}

TEST(MTUProbeSearch, TimeOutsRepeatTheSizeUntilStop) {
  ScriptedPath path;
  // Answers the first three probes, then stays silent.
  path.script = [](int size, int call) { return call <= 3 ? (size <= 1372 ? win::IP_SUCCESS : win::IP_PACKET_TOO_BIG) : win::IP_REQ_TIMED_OUT; };
  // The script is silent from the fourth probe on, so the run is ended from inside its own eighth
  // counted pause, on the same thread.
  path.onPause = [&path](int pauses) {
    if (pauses == 8)
      path.abort = true;
  };
  TMTUProbe p;
  path.wire(p);
  p.Run(QStringLiteral("probe.test"));
  ASSERT_GE(path.sizes.size(), 5);
  // Skips the answered sizes 40, 750 and 1125; what remains was sent into silence and must be one
  // single size.
  const QList<int> silent = path.sizes.mid(3);
  EXPECT_EQ(silent.count(silent.first()), silent.size()) << "the same size is repeated";
  EXPECT_EQ(path.lines.last(), PM::MESSAGE_IT_MESSUNG_PINGABORTED);
  EXPECT_FALSE(path.lines.contains(PM::MESSAGE_IT_MESSUNG_PINGALLDONE));
  EXPECT_TRUE(path.lines.value(5).endsWith(PM::MESSAGE_IT_MESSUNG_PINGTIMEOUT));
}

TEST(MTUProbeSearch, OtherErrorsAreShownWithTheirCodeAndRetried) {
  ScriptedPath path;
  path.script = [](int size, int call) {
    // The third call carries 1125. An error other than "too big" says nothing about the size, so
    // 1125 has to come again as the fourth call before the search moves on.
    if (call == 3)
      return win::IP_DEST_HOST_UNREACHABLE;
    return size <= 1472 ? win::IP_SUCCESS : win::IP_PACKET_TOO_BIG;
  };
  TMTUProbe p;
  path.wire(p);
  p.Run(QStringLiteral("probe.test"));
  EXPECT_EQ(p.Best, 1472);
  EXPECT_EQ(path.sizes.mid(0, 4), (QList<int>{40, 750, 1125, 1125}));
  EXPECT_TRUE(path.lines.value(4).endsWith(arg1(PM::MESSAGE_IT_MESSUNG_PINGERRORCODE, QStringLiteral("11003"))));
}

TEST(MTUProbeSearch, FailuresBeforeTheSearchEndWithOneLine) {
  struct Case {
    const char* what;
    QString server;
    bool handle;
    win::DWORD first;
    QString lastLine;
  };
  const QList<Case> cases = {
      {"no handle", QStringLiteral("probe.test"), false, 0, QStringLiteral("*** ERROR: Handle failed!!!")},
      {"TTL too small", QStringLiteral("probe.test"), true, win::IP_TTL_EXPIRED_TRANSIT, PM::MESSAGE_IT_MESSUNG_PING40FAILED},
      {"40 bytes time out", QStringLiteral("probe.test"), true, win::IP_REQ_TIMED_OUT, PM::MESSAGE_IT_MESSUNG_PING40FAILED},
      {"unresolvable", QStringLiteral("nothing.test"), true, 0, PM::MESSAGE_IT_MESSUNG_PINGRESOLVEFAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedPath path;
    // Every probe gets the same status. In the cases without a handle or an address it is never
    // used, as the run ends before sending.
    path.script = [&c](int, int) { return c.first; };
    TMTUProbe p;
    path.wire(p);
    if (!c.handle)
      p.OpenHandle = [] { return win::INVALID_HANDLE_VALUE; };
    QList<bool> running;
    p.Running = [&running](bool r) { running << r; };
    p.Run(c.server);
    EXPECT_EQ(path.lines.last(), c.lastLine);
    // At most the 40-byte probe may go out; if that fails, there is no search.
    EXPECT_LE(path.sizes.size(), 1);
    // The buttons end as they started.
    EXPECT_TRUE(running.isEmpty() || running.last() == false);
  }
}

TEST(MTUProbeResolve, NamesThatCannotBeLookedUpFailWithoutALookup) {
  TIPAddr a{};
  // Refused are an empty name, one of 300 characters (DNS allows 253), one with a byte outside
  // ASCII and one with a space.
  EXPECT_FALSE(ResolveHostIPv4(QByteArray(), a));
  EXPECT_FALSE(ResolveHostIPv4(QByteArray(300, 'a'), a));
  EXPECT_FALSE(ResolveHostIPv4(QStringLiteral("bücher.example").toLatin1(), a));
  EXPECT_FALSE(ResolveHostIPv4(QByteArray("two words"), a));
  ASSERT_TRUE(ResolveHostIPv4(QByteArray("127.0.0.1"), a));
  EXPECT_EQ(IPAddrText(a), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(a.S_un_b.s_b1, 127);
  EXPECT_EQ(a.S_un_b.s_b4, 1);

  // The measurement writes its line for each; nothing is sent.
  for (const QString& name : {QString(), QString(300, QLatin1Char('x')), QStringLiteral("bücher.example")}) {
    // Resolve is not replaced here, so the names go through the probe's own lookup.
    TMTUProbe p;
    std::atomic<bool> abort{false};
    p.Abort = &abort;
    QStringList lines;
    int sent = 0;
    p.OpenHandle = [] { return win::HANDLE(1); };
    p.CloseHandle = [](win::HANDLE) {};
    p.Send = [&sent](win::HANDLE, const TIPAddr&, int, int) { ++sent; return TMTUProbe::Answer{}; };
    p.AddLine = [&lines](const QString& l) { lines << l; };
    p.Pause = [](int) {};
    p.Run(name);
    EXPECT_EQ(lines.last(), PM::MESSAGE_IT_MESSUNG_PINGRESOLVEFAILED);
    EXPECT_EQ(sent, 0);
  }
}

// Real ICMP on the loopback interface; skipped where the host allows no ICMP socket.
class IcmpLoopback : public ::testing::Test {
protected:
  void SetUp() override {
    handle = win::IcmpCreateFile();
    if (handle == win::INVALID_HANDLE_VALUE)
      GTEST_SKIP() << "this host allows neither an ICMP datagram nor a raw socket";
    TIPAddr a{};
    ASSERT_TRUE(ResolveHostIPv4("127.0.0.1", a));
    loopback = a.S_addr;
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when there is no handle to close.
    if (handle != win::INVALID_HANDLE_VALUE)
      win::IcmpCloseHandle(handle);
  }
  // Copies the record out even when the call returns 0, because the status of a failed echo is
  // found there. The size must fit a WORD, so 65535 is the largest.
  win::DWORD send(win::HANDLE h, int size, win::DWORD timeout, win::ICMP_ECHO_REPLY* out) {
    std::vector<unsigned char> data(size_t(size), 0x5A);
    std::vector<unsigned char> reply(sizeof(win::ICMP_ECHO_REPLY) + size_t(size) + 8, 0);
    win::IP_OPTION_INFORMATION o;
    o.Ttl = 64;
    o.Flags = win::IP_FLAG_DF;
    const win::DWORD n = win::IcmpSendEcho(h, loopback, data.data(), win::WORD(size), &o, reply.data(),
                                           win::DWORD(reply.size()), timeout);
    std::memcpy(out, reply.data(), sizeof *out);
    return n;
  }
  win::HANDLE handle = win::INVALID_HANDLE_VALUE;
  win::DWORD loopback = 0;
};

TEST_F(IcmpLoopback, EchoReplyCarriesSizeAndStatus) {
  win::ICMP_ECHO_REPLY r;
  EXPECT_EQ(send(handle, 40, 2000, &r), 1u);
  EXPECT_EQ(r.Status, win::IP_SUCCESS);
  EXPECT_EQ(r.DataSize, 40);
  EXPECT_EQ(r.Address, loopback);
  // Bigger than the loopback MTU with don't-fragment: too big at once, status in the record.
  EXPECT_EQ(send(handle, 65535, 2000, &r), 0u);
  EXPECT_EQ(r.Status, win::IP_PACKET_TOO_BIG);
}

TEST_F(IcmpLoopback, LateAndForeignRepliesAreIgnored) {
  win::ICMP_ECHO_REPLY r;
  // No time to wait: the reply comes late and stays queued.
  EXPECT_EQ(send(handle, 100, 0, &r), 0u);
  EXPECT_EQ(r.Status, win::IP_REQ_TIMED_OUT);
  // Another handle's reply (a raw socket sees it too).
  const win::HANDLE other = win::IcmpCreateFile();
  ASSERT_NE(other, win::INVALID_HANDLE_VALUE);
  // The sizes 100, 200 and 40 differ on purpose: DataSize tells which request a reply belongs to.
  // The last send must pass over the queued 100-byte reply and return its own 40.
  EXPECT_EQ(send(other, 200, 2000, &r), 1u);
  EXPECT_EQ(r.DataSize, 200);
  win::IcmpCloseHandle(other);
  EXPECT_EQ(send(handle, 40, 2000, &r), 1u);
  EXPECT_EQ(r.DataSize, 40);
}

TEST_F(IcmpLoopback, BadHandleAndSmallBuffer) {
  // Eight bytes cannot hold an ICMP_ECHO_REPLY, so the call has to return 0 even with a valid
  // handle.
  unsigned char small[8];
  EXPECT_EQ(win::IcmpSendEcho(handle, loopback, nullptr, 0, nullptr, small, sizeof small, 100), 0u);
  EXPECT_EQ(win::IcmpSendEcho(win::HANDLE(12345), loopback, nullptr, 0, nullptr, small, sizeof small, 100), 0u);
  EXPECT_FALSE(win::IcmpCloseHandle(win::HANDLE(12345)));
  EXPECT_EQ(win::IcmpHandleKind(win::HANDLE(12345)), win::IcmpSocketKind::None);
  EXPECT_NE(win::IcmpHandleKind(handle), win::IcmpSocketKind::None);
}
