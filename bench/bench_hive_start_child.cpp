// The program's start up to its machine's registry, in a fresh process, for bench_registry: the
// same memory set-up, the same preload thread (and its second parse thread for a large hive)
// and the same open as the start. Prints the milliseconds from the preload to the opened
// machine, the CLSID keys the opened registry holds and the peak memory (KiB), a line each.
// With --small-pages first, the memory is left as the system and the allocator set it up.
#include "platform/LargePages.h"
#include "platform/Machine.h"
#include "platform/RegistryStore.h"
#include "platform/WinReg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool smallPages = argc > 1 && std::strcmp(argv[1], "--small-pages") == 0;
  if (argc < 2 + int(smallPages))
    return 2;
  QElapsedTimer t;
  t.start();
  if (smallPages)
    platform::LargePages::turnOff();
  platform::LargePages::setUpHeap();
  const QString prefix = QString::fromLocal8Bit(argv[1 + int(smallPages)]);
  const platform::HivePreload hives(platform::Machine::hiveFilesOf(prefix));
  QCoreApplication app(argc, argv);
  platform::MachineOpenOptions options;
  options.readOnly = true;
  QString error;
  auto machine = platform::Machine::open(prefix, options, &error);
  if (!machine) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  platform::Machine::setCurrent(machine);
  win::HKEY key = 0;
  win::DWORD subKeys = 0;
  if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\CLSID"), 0,
                         win::KEY_READ | win::KEY_WOW64_64KEY, &key) == win::ERROR_SUCCESS) {
    win::RegQueryInfoKeyW(key, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr);
    win::RegCloseKey(key);
  }
  const qint64 ns = t.nsecsElapsed();
  // The peak of this program alone (the rusage figure keeps its parent's across the exec).
  qint64 peakKb = 0;
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmHWM:"))
        peakKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
  std::printf("%lld\n%lu\n%lld\n", static_cast<long long>(ns / 1000000), static_cast<unsigned long>(subKeys),
              static_cast<long long>(peakKb));
  std::fflush(stdout);
  platform::Machine::setCurrent(nullptr);
  return 0;
}
