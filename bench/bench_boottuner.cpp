// Start-up tuner speed: Search of 500 entries (400 Run values, 100 shortcuts) naming PE files
// with a version block, icons looked up at 16 and 32 px; TTasks.Read of 1,000 task files in 50
// folders; Check_BootLogs on a 20,000-line trace with 100 entries; 2,000 boot events; 100
// deactivate-activate pairs with a backup.
#include "bench/BenchFigures.h"
#include "foundation/Backup_Registry.h"
#include "foundation/VirtualTreeModel.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "management/startup/nogui_AutostartManager.h"
#include "management/startup/nogui_EventLogs_BootLog.h"
#include "foundation/nogui_Tasks.h"
#include "platform/EventLog.h"
#include "platform/OsInfo.h"
#include "platform/ShellIcons.h"
#include "platform/ShellLink.h"
#include "platform/tests/TinyPe.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <benchmark/benchmark.h>

namespace {

// Measures the start-up manager and its readers on generated machines. The benchmarks share one
// order: create a TestMachine, call Detect, write the input, then time the call. Entries and tasks
// land in a TVirtualTreeModel, which the manager and TTasks get at construction, while boot events
// go into plain vectors. The count given to bench::work is taken from the results, not from the
// input sizes, so a reader that finds too little shows up in the figures.
const QString kRun = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");

// Both places take the same number: exe(7) is C:\Programs\P7\app7.exe. The folder differs as well
// as the name, so no two entries share a program.
QString exe(int i) { return QStringLiteral("C:\\Programs\\P%1\\app%1.exe").arg(i); }

// A machine with 400 Run values and 100 Startup shortcuts, each naming its own program.
void fillEntries(testkit::TestMachine& machine) {
  const QByteArray pe = testhelpers::tinyPe(testhelpers::versionBlock(
      0x0409, 1200, {{QStringLiteral("FileDescription"), QStringLiteral("A program")}, {QStringLiteral("CompanyName"), QStringLiteral("Maker")}}));
  for (int i = 0; i < 500; ++i)
    machine.writeFile(exe(i), pe);
  // Entry 7 becomes "C:\Programs\P7\app7.exe" /tray, quotes included, so the value is a command
  // line and not the bare path that BM_Switch100PairsWithBackup writes.
  for (int i = 0; i < 400; ++i)
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Entry %1").arg(i), QLatin1Char('"') + exe(i) + QStringLiteral("\" /tray"));
  const QString startup = platform::OsInfo::specialFolder(7);
  // QDir works on the host's files, so the machine's path is translated for it, while link.save
  // below takes the untranslated one. The folder is made before the first link is saved into it.
  QDir().mkpath(machine.hostPath(startup));
  for (int i = 400; i < 500; ++i) {
    platform::ShellLink link;
    link.setPath(exe(i));
    link.save(startup + QStringLiteral("\\Link %1.lnk").arg(i));
  }
}

void BM_Search500(benchmark::State& state) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  fillEntries(machine);
  TVirtualTreeModel tree;
  TAutoStartManager st(&tree);
  QList<QByteArray> icons16, icons32;
  // Both lists are emptied together because AddIcons returns one index that has to fit both.
  st.ClearIcons = [&] {
    icons16.clear();
    icons32.clear();
  };
  // One entry is appended to each list per call, even if a lookup yields no data, so the lists
  // stay equally long. The first file gets 0, the next 1.
  st.AddIcons = [&](const QString& file) {
    icons16 << platform::ShellIcons::iconData(file, 0, 16);
    icons32 << platform::ShellIcons::iconData(file, 0, 32);
    return int(icons16.size() - 1);
  };
  st.Search();  // warm
  for (auto _ : state)
    benchmark::DoNotOptimize(st.Search());
  bench::work(state, "entries", tree.TotalCount());
}
BENCHMARK(BM_Search500)->Unit(benchmark::kMillisecond);

void BM_TasksRead1000(benchmark::State& state) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  const QString body = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
      "<RegistrationInfo><Author>Maker</Author><Description>Does things</Description></RegistrationInfo>"
      "<Triggers><BootTrigger/><CalendarTrigger><ScheduleByDay/></CalendarTrigger></Triggers>"
      "<Settings><Enabled>true</Enabled></Settings><Actions><Exec><Command>C:\\Programs\\x.exe</Command></Exec></Actions></Task>");
  // The text is stored as UTF-16 behind a byte order mark, matching its XML declaration. size()
  // counts 16-bit units, hence twice as many bytes.
  const QByteArray bytes = QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(body.utf16()), body.size() * 2);
  for (int f = 0; f < 50; ++f)
    for (int t = 0; t < 20; ++t)
      machine.writeFile(QStringLiteral("C:\\Windows\\System32\\Tasks\\F%1\\Task %2").arg(f).arg(t), bytes);
  TVirtualTreeModel tree;
  TTasks tasks(&tree);
  for (auto _ : state) {
    // Emptied before each read, so that the count after the loop is that of a single read however
    // many rounds ran. The clearing is part of the measured time.
    tree.Clear();
    benchmark::DoNotOptimize(tasks.Read());
  }
  bench::work(state, "tasks", tree.TotalCount());
}
BENCHMARK(BM_TasksRead1000)->Unit(benchmark::kMillisecond);

void BM_BootLogs20000Lines(benchmark::State& state) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  QStringList lines = {QStringLiteral("<Trace>")};
  int pid = 10;
  // Each process adds seven lines to the opening one, so the loop ends after 2,857 processes at
  // exactly 20,000 lines, with PIDs 10 to 2866.
  while (lines.size() < 20000) {
    // PID 10 belongs to app10, PID 100 to app100, which has no entry, and PID 150 starts again at
    // app0. Each of the 100 entries is thus named by 19 or 20 processes.
    const int n = pid % 150;  // a third of the processes belong to no entry
    lines << QStringLiteral("<Process Name=\"%1\" PID=\"%2\">").arg(exe(n).toUpper()).arg(pid)
          << QStringLiteral("<a/>") << QStringLiteral("<b/>") << QStringLiteral("<DiskUsage>%1</DiskUsage>").arg(pid * 7)
          << QStringLiteral("<CPUUsage>%1</CPUUsage>").arg(pid * 1000) << QStringLiteral("<ParentPID>%1</ParentPID>").arg(pid - 1)
          << QStringLiteral("</Process>");
    ++pid;
  }
  const QString text = lines.join(QStringLiteral("\r\n"));
  machine.writeFile(TAutoStartManager::TraceFolder() + QStringLiteral("\\trace.xml"),
                    QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
  TVirtualTreeModel tree;
  for (int i = 0; i < 100; ++i) {
    TTreeData_Autostart d;
    // Upper case like the names in the trace, so the two texts are equal character for character.
    d.RealFile_Full = exe(i).toUpper();
    tree.AddChild(nullptr, d);
  }
  TAutoStartManager st(&tree);
  for (auto _ : state)
    benchmark::DoNotOptimize(st.Check_BootLogs());
  // The entries the trace was matched to.
  int matched = 0;
  // Every process in the trace has a disk figure above 0 (PID 10 gives 70), so a node still at 0
  // was not matched.
  for (const TVirtualNode* node : tree.AllNodes())
    matched += node->Data<TTreeData_Autostart>()->Disk_Usage > 0;
  bench::work(state, "entries", matched);
}
BENCHMARK(BM_BootLogs20000Lines)->Unit(benchmark::kMillisecond);

void BM_BootEvents2000(benchmark::State& state) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  QString file = QStringLiteral("<Events>");
  for (int r = 0; r < 2000; ++r) {
    QString data = QStringLiteral("<Data>2</Data>");
    // With the leading 2 this makes 44 data fields per event. Adding r makes the values vary
    // between events: event 0 holds 1001 to 1043, event 1 holds 1002 to 1044.
    for (int i = 1; i < 44; ++i)
      data += QStringLiteral("<Data>%1</Data>").arg(1000 + i + r);
    file += QStringLiteral("<Event><System><EventID>100</EventID><TimeCreated SystemTime=\"2026-01-01T08:00:00Z\"/>"
                           "<EventRecordID>%1</EventRecordID></System><EventData>%2</EventData></Event>\r\n")
                .arg(r)
                .arg(data);
  }
  file += QStringLiteral("</Events>");
  machine.writeFile(platform::EventLog::ChannelFile(nogui_EventLogs_BootLog::Channel), file.toUtf8());
  std::vector<nogui_EventLogs_BootLog::TBootItem> boots;
  std::vector<nogui_EventLogs_BootLog::TShutdownItem> shutdowns;
  for (auto _ : state)
    nogui_EventLogs_BootLog::Read_BootAndShutdownLogs(&boots, &shutdowns);
  bench::work(state, "boots", double(boots.size()));
}
BENCHMARK(BM_BootEvents2000)->Unit(benchmark::kMillisecond);

void BM_Switch100PairsWithBackup(benchmark::State& state) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  for (int i = 0; i < 100; ++i)
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, kRun, QStringLiteral("Entry %1").arg(i), exe(i));
  TVirtualTreeModel tree;
  TAutoStartManager st(&tree);
  st.Search();
  // The backup file is named and given its info before the first switch, and the same file serves
  // all rounds.
  st.BackupFile = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), QStringLiteral("ST"));
  Backup_Registry::Backup_WriteInfo(st.BackupFile, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
  const auto nodes = tree.AllNodes();
  int switched = 0;
  for (auto _ : state) {
    switched = 0;
    // Switching off comes first and switching on runs only if that succeeded, so a pair counts
    // only when both did. A full pair leaves the entry active again, ready for the next round with
    // the same nodes.
    for (TVirtualNode* n : nodes)
      switched += st.ChangeActiveStatus(n, false) && st.ChangeActiveStatus(n, true);
  }
  bench::work(state, "pairs", switched);
  // Closing the backup's info stays outside the timed loop, unlike in BM_BackupAndRestore, where
  // it is part of write_ms.
  Backup_Registry::Backup_UpdateInfo(st.BackupFile);
}
BENCHMARK(BM_Switch100PairsWithBackup)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
