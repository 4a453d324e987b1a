// One path-MTU measurement from the command line, for the network tests:
//   it_probe_tool [--ttl N] [--timeout MS] [--kind] SERVER
// prints the memo lines (and with --kind the socket kind first). SIGUSR1 stops the run as the
// window's Stop button does.
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "tweaks/it/nogui_MTUProbe.h"

#include <QCoreApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>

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
  QString server;
  while (!args.isEmpty()) {
    const QString a = args.takeFirst();
    if (a == QLatin1String("--ttl") && !args.isEmpty())
      ttl = args.takeFirst().toInt();
    else if (a == QLatin1String("--timeout") && !args.isEmpty())
      timeout = args.takeFirst().toUInt();
    else if (a == QLatin1String("--kind"))
      kind = true;
    else
      server = a;
  }
  std::signal(SIGUSR1, stop);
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
  probe.Run(server);
  if (!pending.isNull())
    print(pending);
  return 0;
}
