// Internet tuner speed: reading 16 adapters, a manual apply to 16 adapters with its backup,
// and the path-MTU probe between network namespaces (a -- router -- b over a 1400 link): the
// whole measurement with its 100 ms pauses, and one probe's median time beside ping's average
// round trip in the same namespaces. The probe figures need `unshare` and iproute2.
#include "bench/BenchFigures.h"
#include "foundation/Backup_Registry.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/it/nogui_ITSettings.h"

#include <QProcess>
#include <QRegularExpression>
#include <benchmark/benchmark.h>

namespace {

// The loop adds fifteen adapters, {X00} to {X14}, so a total of sixteen needs one that the test
// machine already has. Each adapter is written in two places, its settings under Interfaces and
// its name under Network; the shared id ties them together.
void sixteenAdapters() {
  for (int i = 0; i < 15; ++i) {
    // Padded to two digits with zeros: 7 gives {X07}.
    const QString guid = QStringLiteral("{X%1}").arg(i, 2, 10, QLatin1Char('0'));
    quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, TITSettings::Interfaces + QLatin1Char('\\') + guid,
                             QStringLiteral("EnableDHCP"), 1);
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE,
                              TITSettings::Network + QLatin1Char('\\') + guid + QStringLiteral("\\Connection"),
                              QStringLiteral("Name"), QStringLiteral("LAN-Verbindung %1").arg(i));
  }
}

// Needs a live TestMachine, because the registry writes go to the current machine; both callers
// create theirs first.
void setUp() {
  quib_apptools2::Detect();
  global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
  sixteenAdapters();
}

void BM_ITRefresh16(benchmark::State& state) {
  testkit::TestMachine m;
  setUp();
  qsizetype adapters = 0;
  for (auto _ : state) {
    // A new object each round, so every round reads from the registry into empty settings.
    TITSettings s;
    s.READ_ADAPTERS();
    s.GET_ADAPTER_SETTINGS();
    s.GET_SYSTEM();
    benchmark::DoNotOptimize(s.MTUValue);
    adapters = s.TCP_IP_INTERFACES.size();
  }
  bench::work(state, "adapters", double(adapters));
}
BENCHMARK(BM_ITRefresh16)->Unit(benchmark::kMillisecond);

void BM_ITManualApply16(benchmark::State& state) {
  testkit::TestMachine m;
  setUp();
  TITSettings s;
  s.READ_ADAPTERS();
  s.Adapter = 0;
  s.GET_ADAPTER_SETTINGS();
  s.GET_SYSTEM();
  // Two profiles in turn: a write changes only what differs from the last one.
  int round = 0, changed = 0;
  for (auto _ : state) {
    bench::pause(state);
    // Round 0 applies profile 9, round 1 profile 3, and so on in turn. Choosing the profile is not
    // timed; opening the backup, writing and finishing it are.
    s.ApplyProfile(round++ % 2 ? 3 : 9, true);
    bench::resume(state);
    const QString file = TITSettings::OpenBackup(QStringLiteral("IT_MANUELL"));
    s.SET_ADAPTER_SETTINGS(file);
    s.SET_SYSTEM(file);
    // Read before FinishBackup, while the changes of this round are still pending. The sum runs
    // over all rounds.
    changed += TITSettings::PendingChanges();
    (void)TITSettings::FinishBackup(file);
  }
  bench::work(state, "changes", changed);
}
BENCHMARK(BM_ITManualApply16)->Unit(benchmark::kMillisecond)->Iterations(50);

// Run by sh ahead of each measurement. "set -e" ends the script at the first set-up step that
// fails, so nothing is measured on a half-built network; "set +e" at the end lets the commands
// after it run even if one fails. The tmpfs on /run gives "ip netns" a writable place for its
// names. Only the link between r and b is cut to 1400, so a's own link does not reveal the limit.
// The router's ICMP rate limit is switched off.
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

// Returns all output as text, error messages included. Failure is not reported separately: the
// caller notices it when its pattern finds no figure.
QString inNamespaces(const QString& body) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  // "unshare -rnm" maps the user to root inside new user, network and mount namespaces, so the
  // set-up needs no real root rights and leaves the host's network and mounts alone. timeout ends
  // the command after 120 s, before the 150 s wait below runs out.
  p.start(QStringLiteral("timeout"), {QStringLiteral("120"), QStringLiteral("unshare"), QStringLiteral("-rnm"),
                                      QStringLiteral("sh"), QStringLiteral("-c"), QLatin1String(kSetup) + body});
  p.waitForFinished(150000);
  return QString::fromUtf8(p.readAll());
}

// Gives the first captured group of the first match, or -1 without a match. Callers take a
// negative value as "no result", so patterns should capture only figures that cannot be negative.
double number(const QString& text, const QString& pattern) {
  const auto m = QRegularExpression(pattern).match(text);
  return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

void BM_ITProbeRun1400(benchmark::State& state) {
  for (auto _ : state) {
    const QString out = inNamespaces(QStringLiteral("ip netns exec a " TRV_IT_PROBE_TOOL " --time 10.2.0.2\n"));
    // The tool's own figure is used, so building the namespaces does not count towards the time.
    const double ms = number(out, QStringLiteral("run_ms (\\d+)"));
    if (ms < 0) {
      state.SkipWithError("no namespaces or no result");
      return;
    }
    // The library expects seconds: 250 ms becomes 0.25.
    state.SetIterationTime(ms / 1000.0);
    bench::work(state, "probes", double(out.count(QStringLiteral("Ping mit"))));
  }
}
BENCHMARK(BM_ITProbeRun1400)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ITProbeOverPing(benchmark::State& state) {
  for (auto _ : state) {
    // Both commands run in one call and so over the same links, one after the other. At 2 ms
    // intervals, ping's 1,000 packets take about two seconds.
    const QString out = inNamespaces(QStringLiteral(
        "ip netns exec a " TRV_IT_PROBE_TOOL " --probes 1000 10.2.0.2\n"
        "ip netns exec a ping -n -q -i 0.002 -c 1000 10.2.0.2\n"));
    const double median = number(out, QStringLiteral("median_us ([0-9.]+)"));
    // Skips the minimum in ping's summary and captures the average: "= 0.030/0.045/0.100/0.010 ms"
    // gives 0.045, which is 45 µs below.
    const double pingAvgMs = number(out, QStringLiteral("= [0-9.]+/([0-9.]+)/"));
    if (median < 0 || pingAvgMs < 0) {
      state.SkipWithError("no namespaces, no ping, or no result");
      return;
    }
    state.SetIterationTime(median / 1e6);
    state.counters["probe_median_us"] = median;
    state.counters["ping_avg_us"] = pingAvgMs * 1000.0;
    // Both in microseconds: a median of 60 against an average of 45 gives 15.
    state.counters["cost_over_rtt_us"] = median - pingAvgMs * 1000.0;
    bench::work(state, "replies", number(out, QStringLiteral("(\\d+) (packets )?received")));
  }
}
BENCHMARK(BM_ITProbeOverPing)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);

} // namespace
