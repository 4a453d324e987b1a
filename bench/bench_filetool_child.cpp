// One file-tool job as a whole process, started as the program starts a file tool: the memory
// set-up of the program's start, then the machine's files alone (a file tool reads no hive), then
// the engine. The benchmark compares processes with processes:
//   bench_filetool_child <prefix> crypt|decrypt <windows file> <password>
//   bench_filetool_child <prefix> split <windows file> <windows target folder> <piece bytes>
//   bench_filetool_child <prefix> join <windows piece or info file> <windows target folder>
//   bench_filetool_child <prefix> start    (the start and the machine's opening alone)
// Exit 0 when the job succeeded.
#include "drivetools/filemanager/FileCrypt.h"
#include "drivetools/filemanager/FileSplitJoin.h"
#include "platform/LargePages.h"
#include "platform/Machine.h"

#include <QStringList>
#include <cstdlib>

namespace {

int job(const QStringList& a) {
  if (a.size() < 2 || (a.size() < 4 && a[1] != QLatin1String("start")))
    return 2;
  platform::MachineOpenOptions options;
  options.filesOnly = true;
  QString error;
  auto machine = platform::Machine::open(a[0], options, &error);
  if (!machine)
    return 2;
  platform::Machine::setCurrent(machine);
  using namespace drivetools;
  if (a[1] == QLatin1String("start"))
    return 0;
  if (a[1] == QLatin1String("crypt")) {
    CryptOptions o;
    o.password = o.password2 = a[3];
    return DO_CRYPT(a[2], o) == FC_Result::Ok ? 0 : 1;
  }
  if (a[1] == QLatin1String("decrypt"))
    return DO_DECRYPT(a[2], a[3]) == FC_Result::Ok ? 0 : 1;
  if (a[1] == QLatin1String("split") && a.size() > 4)
    return DO_SPLIT(a[2], a[3], a[4].toLongLong()).result == FM_Result::Ok ? 0 : 1;
  if (a[1] == QLatin1String("join"))
    return DO_JOIN(ReadJoinInfo(a[2]), a[3]).result == FM_Result::Ok ? 0 : 1;
  return 2;
}

} // namespace

// A file tool needs no application object (no event loop, no translation, no settings): the
// job runs on the arguments, and the process ends without running the destructors of the
// libraries' statics (its outputs are closed and in place by then).
int main(int argc, char** argv) {
  platform::LargePages::setUpHeap();
  QStringList a;
  for (int i = 1; i < argc; ++i)
    a << QString::fromLocal8Bit(argv[i]);
  std::_Exit(job(a));
}
