// File associations: reading a machine with many extensions, and Apply of many changed rows
// with their backup.
#include "bench/BenchFigures.h"
#include "foundation/Backup_Registry.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_cmdline.h"
#include "management/fileassoc/nogui_FileAssociator.h"
#include "tests/testkit/TestMachine.h"

#include <benchmark/benchmark.h>

namespace {

// Extensions, each with a format, two verbs and an icon, in Wine's hive text.
QString generatedClasses(int count) {
  QString text;
  text.reserve(count * 420);
  for (int i = 0; i < count; ++i) {
    // Pads the number to five digits, so 7 becomes e00007 and the names keep one length.
    const QString ext = QStringLiteral("e%1").arg(i, 5, 10, QChar(u'0'));
    // Uses {E} and {I} as marks instead of arg(), because the %1 in the commands must reach the
    // hive as it stands. Four backslashes here are two in the text, which is how the hive writes
    // one.
    QString entry = QStringLiteral(
        "[Software\\\\Classes\\\\.{E}] 1700000000\n@=\"{E}file\"\n"
        "[Software\\\\Classes\\\\{E}file] 1700000000\n@=\"Type {E}\"\n"
        "[Software\\\\Classes\\\\{E}file\\\\DefaultIcon] 1700000000\n@=\"C:\\\\windows\\\\system32\\\\shell32.dll,{I}\"\n"
        "[Software\\\\Classes\\\\{E}file\\\\shell\\\\open\\\\command] 1700000000\n"
        "@=\"C:\\\\windows\\\\system32\\\\notepad.exe \\\"%1\\\"\"\n"
        "[Software\\\\Classes\\\\{E}file\\\\shell\\\\print\\\\command] 1700000000\n"
        "@=\"C:\\\\windows\\\\system32\\\\notepad.exe /p \\\"%1\\\"\"\n");
    // Icon numbers run from 0 to 49 and start again: extension 73 gets icon 23.
    entry.replace(QStringLiteral("{E}"), ext).replace(QStringLiteral("{I}"), QString::number(i % 50));
    text += entry;
  }
  return text;
}

testkit::TestMachineOptions options(int count) {
  testkit::TestMachineOptions o;
  // The classes go into the machine-wide hive, not the user's.
  o.systemReg = generatedClasses(count);
  return o;
}

void BM_FA_Read5000(benchmark::State& state) {
  testkit::TestMachine machine(options(5000));
  // Done once before the loop, so its cost stays out of the reading time.
  quib_cmdline::CmdLine_LoadPathFolders();
  TFileAssociator fa;
  for (auto _ : state) {
    fa.Read();
    benchmark::DoNotOptimize(fa.Rows.size());
  }
  bench::work(state, "rows", double(fa.Rows.size()));
}
BENCHMARK(BM_FA_Read5000)->Unit(benchmark::kMillisecond);

void BM_FA_Apply500(benchmark::State& state) {
  testkit::TestMachine machine(options(500));
  quib_apptools2::Detect();
  quib_cmdline::CmdLine_LoadPathFolders();
  TFileAssociator fa;
  int round = 0, written = 0;
  for (auto _ : state) {
    bench::pause(state);
    // Reads untimed, so each round starts from what the machine holds after the previous one.
    fa.Read();
    ++round;
    // The round number goes into every command, so each differs from what the last round wrote and
    // Apply has all the rows to write again.
    for (TFileAssociator::Row& r : fa.Rows)
      r.data.Command = QStringLiteral("C:\\windows\\system32\\write.exe %1 /r%2").arg(round);
    bench::resume(state);
    // The backup's name is chosen with the clock running, so it counts as part of applying.
    const QString file = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"),
                                                             QStringLiteral("FA"));
    const TFileAssociator::ApplyCount count = fa.Apply_Changes(file);
    written = count.successes;
    // A round that wrote fewer rows would look faster than it is, so one missing row or one error
    // ends the benchmark.
    if (count.successes != int(fa.Rows.size()) || count.errors != 0) {
      // Which rows the machine holds unchanged, read back as the page would.
      TFileAssociator after;
      // A second object reads the machine again, since the rows of fa hold the wanted commands
      // whether or not they were written.
      after.Read();
      QStringList failed;
      for (const TFileAssociator::Row& r : after.Rows)
        if (!r.data.Command.endsWith(QStringLiteral("/r%1").arg(round)))
          failed << r.data.Display_Endung + u'=' + r.data.Command;
      // Names at most 20 rows. Their text is put in last, so a percent mark inside a command is
      // not taken for a place to fill.
      qWarning().noquote() << QStringLiteral("round %1: %2 of %3 rows written, %4 errors (%5 without backup): %6")
                                  .arg(round).arg(count.successes).arg(fa.Rows.size()).arg(count.errors)
                                  .arg(count.notSaved).arg(failed.mid(0, 20).join(u", "));
      state.SkipWithError("not every row was written");
      // The library requires the loop to be left once an error has been set.
      break;
    }
  }
  bench::work(state, "rows", written);
}
// Five rounds are fixed, since each also costs an untimed read.
BENCHMARK(BM_FA_Apply500)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
