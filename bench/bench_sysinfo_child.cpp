// One cold fill of the system information model in a fresh process, for bench_sysinfo: prints
// the physical memory it read (bytes) and the nanoseconds the fill took, a line each ("whole":
// every reader; otherwise the start page's three).
#include "foundation/quib_apptools2.h"
#include "sysinfo/nogui_SystemInformation.h"
#include "tests/testkit/TestMachine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool whole = argc > 1 && std::strcmp(argv[1], "whole") == 0;
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  QElapsedTimer t;
  t.start();
  TSystemInformation s;
  s.Update_Memory();
  s.Update_VideoCard_List();
  s.Update_Network();
  if (whole) {
    s.Update_OS();
    s.Update_Hardware_RAM();
    s.Update_Monitor();
    s.Update_Mainboard();
    s.Update_CPU(false);
    TNodeTree<TTreeData_USB> usb;
    s.Update_USB(usb);
    TNodeTree<TTreeData_IDE> ide;
    s.Update_IDE(ide);
    QStringList drivers;
    s.Search_Installed_Drivers(drivers);
  }
  const qint64 ns = t.nsecsElapsed();
  std::printf("%llu\n%lld\n", static_cast<unsigned long long>(s.Memory.ullTotalPhys), static_cast<long long>(ns));
  return 0;
}
