// The path-MTU probe on real paths: network namespaces made by the test (a user namespace with
// its own mount and network namespaces, `ip netns` inside), nothing reaching beyond them:
//   a (10.1.0.2) -- veth -- r (router, forwarding) -- veth of MTU 1400 -- b (10.2.0.2)
// Skipped with the reason where the host lets no namespaces be made.
#include "foundation/ProjectMessages.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace PM = ProjectMessages;

namespace {

// `set -e` ends the shell at the first set-up step that fails, so no body runs on a half-built
// network; `set +e` lifts it again because bodies run commands that are meant to fail. The tmpfs
// over /run gives `ip netns` a private place for its name files. Only the r to b link is lowered
// to 1400, so a still sends up to 1500 and the router is the one to refuse. With icmp_ratelimit at
// 0 the router answers every refused probe, however fast they follow each other.
const char* kSetup = R"SH(
set -e
mount -t tmpfs none /run
for n in a r b; do ip netns add $n; ip -n $n link set lo up; done
ip link add va type veth peer name ra
ip link set va netns a
ip link set ra netns r
ip link add rb type veth peer name vb
ip link set rb netns r
ip link set vb netns b
ip -n a addr add 10.1.0.2/24 dev va
ip -n r addr add 10.1.0.1/24 dev ra
ip -n r addr add 10.2.0.1/24 dev rb
ip -n b addr add 10.2.0.2/24 dev vb
ip -n r link set rb mtu 1400
ip -n b link set vb mtu 1400
for l in "a va" "r ra" "r rb" "b vb"; do set -- $l; ip -n $1 link set $2 up; done
ip -n a route add 10.2.0.0/24 via 10.1.0.1
ip -n b route add 10.1.0.0/24 via 10.2.0.1
ip netns exec r sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward; echo 0 > /proc/sys/net/ipv4/icmp_ratelimit'
set +e
)SH";

// Filled in by namespacesPossible() when it returns false, and shown by REQUIRE_NAMESPACES as the
// skip reason.
QString why;

// True when this host lets the test make its namespaces (checked once).
bool namespacesPossible() {
  // The static initialiser runs on the first call only, so later tests reuse both the result and
  // the reason left in `why`.
  static const bool possible = [] {
    // `ip` is looked up in the sbin directories by name, as a normal user's PATH often leaves them
    // out.
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                             QStringLiteral("/usr/bin"), QStringLiteral("/bin")})
            .isEmpty()) {
      why = QStringLiteral("unshare or ip (iproute2) is missing");
      return false;
    }
    // A small rehearsal with the same unshare flags as runInNamespaces: a mount, a named namespace
    // and a veth pair, each of which a host may refuse. Nothing needs removing, since it all goes
    // when the shell ends.
    QProcess p;
    p.start(QStringLiteral("unshare"), {QStringLiteral("-rnm"), QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("mount -t tmpfs none /run && ip netns add t && ip link add x type veth peer name y")});
    // waitForFinished is also false when the program did not start. The kill and second wait
    // matter after a timeout, so that no running process is left to the QProcess destructor.
    if (!p.waitForFinished(20000) || p.exitCode() != 0) {
      why = QStringLiteral("network namespaces cannot be made here: ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
      p.kill();
      p.waitForFinished();
      return false;
    }
    return true;
  }();
  return possible;
}

// A macro, not a function, because GTEST_SKIP returns from the function it stands in, which has to
// be the test itself.
#define REQUIRE_NAMESPACES()                                                         \
  do {                                                                               \
    if (!namespacesPossible())                                                       \
      GTEST_SKIP() << why.toStdString();                                             \
  } while (0)

// Runs the set-up and Body in fresh namespaces; TOOL is the probe tool. Body's output.
QString runInNamespaces(const QString& body, const QStringList& env = {}) {
  // Removed with its contents on return, so whatever a body writes to $WORK must be printed by the
  // body to reach the test.
  QTemporaryDir dir;
  QProcess p;
  QStringList e = QProcess::systemEnvironment();
  e << QStringLiteral("TOOL=" TRV_IT_PROBE_TOOL) << QStringLiteral("WORK=") + dir.path()
    << QStringLiteral("PATH=/usr/sbin:/sbin:/usr/bin:/bin") << env;
  p.setEnvironment(e);
  // Errors of the shell and the tool land among the output, which the expectations print when they
  // fail.
  p.setProcessChannelMode(QProcess::MergedChannels);
  // `timeout` ends the shell after 120 s, before the 150 s wait below runs out, so a hanging body
  // still hands back what it printed.
  p.start(QStringLiteral("timeout"), {QStringLiteral("120"), QStringLiteral("unshare"), QStringLiteral("-rnm"),
                                      QStringLiteral("sh"), QStringLiteral("-c"), QLatin1String(kSetup) + body});
  if (!p.waitForFinished(150000)) {
    p.kill();
    p.waitForFinished();
  }
  // The exit status is not passed on: a failed set-up shows as expected lines that are absent.
  return QString::fromUtf8(p.readAll());
}

QString arg1(const QString& t, int v) { return PM::Counted(t, v, 1, QString::number(v)); }

// The closing lines name the payload and the whole packet: 28 is 20 bytes of IPv4 header plus 8 of
// ICMP header, so 1372 gives 1400.
QStringList doneLines(int payload) {
  return {PM::MESSAGE_IT_MESSUNG_PINGALLDONE, arg1(PM::MESSAGE_IT_MESSUNG_PINGDONE1, payload),
          arg1(PM::MESSAGE_IT_MESSUNG_PINGDONE2, payload + 28)};
}

// The lines of one section (sections are split by "---" lines).
QStringList section(const QString& out, int i) {
  // "x\n---\ny\n" gives {x} for 0 and {y} for 1. A section that was never printed gives an empty
  // list, so expectations fail instead of reading out of range.
  return out.split(QStringLiteral("\n---\n")).value(i).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The size check comes first to keep the start passed to mid() from going negative.
bool endsWith(const QStringList& lines, const QStringList& tail) {
  return lines.size() >= tail.size() && lines.mid(lines.size() - tail.size()) == tail;
}

// True when both tools are there. Otherwise the caller leaves out its cross-check, and on CI the
// test is marked failed as well but runs on.
bool needIputils() {
  if (!QStandardPaths::findExecutable(QStringLiteral("tracepath")).isEmpty() &&
      !QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty())
    return true;
  if (qEnvironmentVariableIsSet("CI"))
    ADD_FAILURE() << "tracepath and ping (iputils) are required on CI";
  return false;
}

} // namespace

TEST(MTUProbeNetns, PathOf1400AndThenRaisedTo1500) {
  REQUIRE_NAMESPACES();
  const bool iputils = needIputils();
  // All three sections share one set of namespaces, so the last run starts with what a's kernel
  // learned about the 1400 path in the first two.
  const QString out = runInNamespaces(QStringLiteral(R"SH(
ip netns exec a $TOOL 10.2.0.2
echo ---
ip netns exec a tracepath -n 10.2.0.2
ip netns exec a ping -n -q -c 1 -W 2 -M do -s 1372 10.2.0.2 >/dev/null 2>&1 && echo ping1372 passes
ip netns exec a ping -n -q -c 1 -W 2 -M do -s 1373 10.2.0.2 >/dev/null 2>&1 || echo ping1373 fails
echo ---
ip -n r link set rb mtu 1500
ip -n b link set vb mtu 1500
ip netns exec a $TOOL 10.2.0.2
)SH"));
  const QStringList first = section(out, 0);
  EXPECT_TRUE(endsWith(first, doneLines(1372))) << out.toStdString();
  // 40 bytes, then the 11 search probes of the 1372 limit, none of a size already answered.
  EXPECT_EQ(first.filter(PM::Counted(PM::MESSAGE_IT_MESSUNG_PINGING, 2).section(QStringLiteral("2"), 0, 0)).size(), 12) << out.toStdString();
  // This count depends on the sizes the search tries, so another search order can change it while
  // the result stays 1372.
  EXPECT_EQ(first.filter(PM::MESSAGE_IT_MESSUNG_PINGFAILED).size(), 4) << out.toStdString();
  // Confirms the network itself independently of the tool: 1372 + 28 just fits 1400, 1373 makes
  // 1401, and `-M do` forbids fragmenting.
  if (iputils) {
    const QString checks = section(out, 1).join(QLatin1Char('\n'));
    EXPECT_TRUE(checks.contains(QStringLiteral("pmtu 1400"))) << checks.toStdString();
    EXPECT_TRUE(checks.contains(QStringLiteral("ping1372 passes"))) << checks.toStdString();
    EXPECT_TRUE(checks.contains(QStringLiteral("ping1373 fails"))) << checks.toStdString();
  }
  // The path grew: measured as it is now, not as the kernel remembers it.
  EXPECT_TRUE(endsWith(section(out, 2), doneLines(1472))) << out.toStdString();
}

TEST(MTUProbeNetns, TtlOfOneEndsAfterThe40ByteProbe) {
  REQUIRE_NAMESPACES();
  // The router is the first hop and drops a packet whose TTL of 1 runs out there, so even the
  // smallest probe never reaches b.
  const QString out = runInNamespaces(QStringLiteral("ip netns exec a $TOOL --ttl 1 10.2.0.2\n"));
  const QStringList lines = section(out, 0);
  EXPECT_EQ(lines.value(lines.size() - 1), PM::MESSAGE_IT_MESSUNG_PING40FAILED) << out.toStdString();
  // An error code is a name, not an amount: written without group marks.
  EXPECT_TRUE(lines.value(lines.size() - 2).endsWith(QString(PM::MESSAGE_IT_MESSUNG_PINGERRORCODE).replace(QStringLiteral("%1"), QStringLiteral("11013"))))
      << out.toStdString();
}

TEST(MTUProbeNetns, SilentServerTimesOutUntilStop) {
  REQUIRE_NAMESPACES();
  // Only the fixed text before the first placeholder, so grep finds a reply line whatever values
  // were filled in.
  const QString reply = PM::MESSAGE_IT_MESSUNG_PINGREPLY.section(QStringLiteral("%1"), 0, 0);
  // Three replies show the run is under way before b is silenced, and three timeouts show it keeps
  // trying before USR1 stops it. Each loop gives up after 1000 sleeps of 10 ms. `wait` lets the
  // tool write its last lines before `cat` reads them.
  const QString out = runInNamespaces(QStringLiteral(R"SH(
: > $WORK/out
ip netns exec a $TOOL --timeout 500 10.2.0.2 > $WORK/out 2>&1 &
n=0
while [ $(grep -c "$REPLY_TEXT" $WORK/out) -lt 3 ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n+1)); done
ip netns exec b sh -c 'echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all'
n=0
while [ $(grep -c "$TIMEOUT_TEXT" $WORK/out) -lt 3 ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n+1)); done
kill -USR1 $(sed -n 's/^pid //p' $WORK/out)
wait
cat $WORK/out
)SH"),
                                      {QStringLiteral("REPLY_TEXT=") + reply,
                                       QStringLiteral("TIMEOUT_TEXT=") + PM::MESSAGE_IT_MESSUNG_PINGTIMEOUT});
  const QStringList lines = section(out, 0);
  EXPECT_EQ(lines.value(lines.size() - 1), PM::MESSAGE_IT_MESSUNG_PINGABORTED) << out.toStdString();
  // At least three, as more can arrive between the last count and the signal.
  EXPECT_GE(lines.filter(PM::MESSAGE_IT_MESSUNG_PINGTIMEOUT).size(), 3) << out.toStdString();
  EXPECT_FALSE(lines.contains(PM::MESSAGE_IT_MESSUNG_PINGALLDONE));
}

TEST(MTUProbeNetns, NameFromAPrivateHostsFileResolves) {
  REQUIRE_NAMESPACES();
  // The bind mount exists only in the test's mount namespace, so the host's own /etc/hosts stays
  // as it is.
  const QString out = runInNamespaces(QStringLiteral(R"SH(
printf '127.0.0.1 localhost\n10.2.0.2 probe-b.test\n' > $WORK/hosts
mount --bind $WORK/hosts /etc/hosts
ip netns exec a $TOOL probe-b.test
)SH"));
  const QStringList lines = section(out, 0);
  EXPECT_TRUE(lines.contains(QStringLiteral("IP = 10.2.0.2"))) << out.toStdString();
  EXPECT_TRUE(endsWith(lines, doneLines(1372))) << out.toStdString();
}

// A fresh namespace's ping_group_range is empty: raw socket (root's CAP_NET_RAW), and without
// that capability no handle at all. Widened to group 0: the datagram socket, which needs no
// capability.
TEST(MTUProbeNetns, BothSocketKindsAndNeither) {
  REQUIRE_NAMESPACES();
  // Order matters: the first two runs need the group range still empty, and the widened range
  // stays for the last two. The capability leaves the bounding set too, since root would otherwise
  // regain it when the tool is executed.
  const QString out = runInNamespaces(QStringLiteral(R"SH(
ip netns exec a $TOOL --kind 10.2.0.2
echo ---
ip netns exec a setpriv --inh-caps=-net_raw --bounding-set=-net_raw $TOOL --kind 10.2.0.2
echo "exit $?"
echo ---
ip netns exec a sh -c 'echo "0 0" > /proc/sys/net/ipv4/ping_group_range'
ip netns exec a $TOOL --kind 10.2.0.2
echo ---
ip netns exec a setpriv --inh-caps=-net_raw --bounding-set=-net_raw $TOOL --kind 10.2.0.2
)SH"));
  const QStringList raw = section(out, 0), neither = section(out, 1), datagram = section(out, 2),
                    unprivileged = section(out, 3);
  EXPECT_EQ(raw.value(0), QStringLiteral("kind raw")) << out.toStdString();
  EXPECT_TRUE(endsWith(raw, doneLines(1372))) << out.toStdString();
  EXPECT_EQ(neither.value(0), QStringLiteral("kind none")) << out.toStdString();
  // "exit 0" is the shell's echo of the tool's status: having no handle is reported as text, not
  // as a failing exit code.
  EXPECT_TRUE(endsWith(neither, {QStringLiteral("*** ERROR: Handle failed!!!"), QStringLiteral("exit 0")}))
      << out.toStdString();
  // The raw socket's capability is still held in this run, so the result shows that the datagram
  // socket is preferred when both are possible.
  EXPECT_EQ(datagram.value(0), QStringLiteral("kind datagram")) << out.toStdString();
  EXPECT_TRUE(endsWith(datagram, doneLines(1372))) << out.toStdString();
  EXPECT_EQ(unprivileged.value(0), QStringLiteral("kind datagram")) << out.toStdString();
  EXPECT_TRUE(endsWith(unprivileged, doneLines(1372))) << out.toStdString();
}
