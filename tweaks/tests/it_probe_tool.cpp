// One path-MTU measurement from the command line, for the network tests:
//   it_probe_tool [--ttl N] [--timeout MS] [--kind] [--time] SERVER
// prints the memo lines (and with --kind the socket kind first, with --time the run's length).
// SIGUSR1 stops the run as the window's Stop button does.
//   it_probe_tool --probes N SERVER
// sends N probes of 40 bytes and prints the median time of one in microseconds (benchmark).
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "tweaks/it/nogui_MTUProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <csignal>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void stop(int) { global::AbortRequested.store(true); }

void print(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  int ttl = 48;
  win::DWORD timeout = 4000;
  bool kind = false;
  bool time = false;
  int probes = 0;
  QString server;
  while (!args.isEmpty()) {
    const QString a = args.takeFirst();
    if (a == QLatin1String("--ttl") && !args.isEmpty())
      ttl = args.takeFirst().toInt();
    else if (a == QLatin1String("--timeout") && !args.isEmpty())
      timeout = args.takeFirst().toUInt();
    else if (a == QLatin1String("--kind"))
      kind = true;
    else if (a == QLatin1String("--time"))
      time = true;
    else if (a == QLatin1String("--probes") && !args.isEmpty())
      probes = args.takeFirst().toInt();
    else
      server = a;
  }
  std::signal(SIGUSR1, stop);
  if (probes > 0) {
    TIPAddr address{};
    const win::HANDLE h = win::IcmpCreateFile();
    if (h == win::INVALID_HANDLE_VALUE || !ResolveHostIPv4(server.toLatin1(), address))
      return 1;
    std::vector<qint64> ns;
    QElapsedTimer t;
    for (int i = 0; i < probes; ++i) {
      t.start();
      const auto a = TMTUProbe::SendEcho(h, address, ttl, 40, timeout);
      ns.push_back(t.nsecsElapsed());
      if (a.status != win::IP_SUCCESS)
        return 2;
    }
    win::IcmpCloseHandle(h);
    std::nth_element(ns.begin(), ns.begin() + ns.size() / 2, ns.end());
    print(QStringLiteral("median_us %1").arg(double(ns[ns.size() / 2]) / 1000.0, 0, 'f', 1));
    return 0;
  }
  TMTUProbe probe;
  probe.TimeoutMs = timeout;
  probe.CurrentTTL = [ttl] { return ttl; };
  QString memo;
  // Lines are printed once complete: a probe's line gets its outcome appended first.
  QString pending;
  probe.AddLine = [&](const QString& line) {
    if (!pending.isNull())
      print(pending);
    pending = line;
  };
  probe.ExtendLine = [&](const QString& text) { pending += text; };
  if (kind) {
    const win::HANDLE h = win::IcmpCreateFile();
    const auto k = win::IcmpHandleKind(h);
    print(k == win::IcmpSocketKind::Datagram ? QStringLiteral("kind datagram")
          : k == win::IcmpSocketKind::Raw    ? QStringLiteral("kind raw")
                                             : QStringLiteral("kind none"));
    if (h != win::INVALID_HANDLE_VALUE)
      win::IcmpCloseHandle(h);
  }
  print(QStringLiteral("pid %1").arg(QCoreApplication::applicationPid()));
  QElapsedTimer run;
  run.start();
  probe.Run(server);
  const qint64 ms = run.elapsed();
  if (!pending.isNull())
    print(pending);
  if (time)
    print(QStringLiteral("run_ms %1").arg(ms));
  return 0;
}
