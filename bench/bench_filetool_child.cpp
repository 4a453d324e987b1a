// One file-tool job as a whole process, so the benchmark compares processes with processes:
//   bench_filetool_child <prefix> crypt|decrypt <windows file> <password>
//   bench_filetool_child <prefix> join <windows piece or info file> <windows target folder>
// The machine is opened read-only (the benchmark's own machine keeps its writer lock). Exit 0
// when the job succeeded.
#include "drivetools/filemanager/FileCrypt.h"
#include "drivetools/filemanager/FileSplitJoin.h"
#include "platform/Machine.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments();
  if (a.size() < 5)
    return 2;
  platform::MachineOpenOptions options;
  options.readOnly = true;
  QString error;
  auto machine = platform::Machine::open(a[1], options, &error);
  if (!machine)
    return 2;
  platform::Machine::setCurrent(machine);
  using namespace drivetools;
  if (a[2] == QLatin1String("crypt")) {
    CryptOptions o;
    o.password = o.password2 = a[4];
    return DO_CRYPT(a[3], o) == FC_Result::Ok ? 0 : 1;
  }
  if (a[2] == QLatin1String("decrypt"))
    return DO_DECRYPT(a[3], a[4]) == FC_Result::Ok ? 0 : 1;
  if (a[2] == QLatin1String("join"))
    return DO_JOIN(ReadJoinInfo(a[3]), a[4]).result == FM_Result::Ok ? 0 : 1;
  return 2;
}
