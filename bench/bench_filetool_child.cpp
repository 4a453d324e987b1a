// One file-tool job as a whole process, started as the program starts a file tool: the memory
// set-up of the program's start, then the machine's files alone (a file tool reads no hive), then
// the engine. The benchmark compares processes with processes:
//   bench_filetool_child <prefix> crypt|decrypt <windows file> <password>
//   bench_filetool_child <prefix> split <windows file> <windows target folder> <piece bytes>
//   bench_filetool_child <prefix> join <windows piece or info file> <windows target folder>
// Exit 0 when the job succeeded.
#include "drivetools/filemanager/FileCrypt.h"
#include "drivetools/filemanager/FileSplitJoin.h"
#include "platform/Machine.h"
#include "shell/nogui_HeapReserve.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
  HeapReserve::ReserveForProgram();
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments();
  if (a.size() < 5)
    return 2;
  platform::MachineOpenOptions options;
  options.filesOnly = true;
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
  if (a[2] == QLatin1String("split") && a.size() > 5)
    return DO_SPLIT(a[3], a[4], a[5].toLongLong()).result == FM_Result::Ok ? 0 : 1;
  if (a[2] == QLatin1String("join"))
    return DO_JOIN(ReadJoinInfo(a[3]), a[4]).result == FM_Result::Ok ? 0 : 1;
  return 2;
}
