// The icon saver on a desktop of 500 icons: a save point written, and restored; and the list
// of a folder holding 1,000 save points.
#include "bench/BenchFigures.h"
#include "foundation/VirtualTreeModel.h"
#include "platform/DesktopIcons.h"
#include "platform/OsInfo.h"
#include "platform/WinPath.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/is/nogui_IconSaver.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>

namespace {

// A machine whose desktop shows Icons items (the Recycle Bin, shortcuts, documents and
// folders of both Desktop folders), each in a cell of its own.
struct Desktop {
  testkit::TestMachine machine;
  // The machine must exist before the body runs, since the folder lookups and file writes need it
  // as the current machine. The member initialiser calls options() before any member is built,
  // which is why that method is static.
  explicit Desktop(int icons) : machine(options()) {
    tweaktest::DetectMachine();
    const QString user = platform::OsInfo::specialFolder(0x10);
    const QString common = platform::OsInfo::specialFolder(0x19);
    // Starting at 1 writes icons - 1 items; the Recycle Bin is the remaining one. For 500 icons
    // the loop creates 499.
    for (int i = 1; i < icons; ++i) {
      const QString folder = i % 5 == 0 ? common : user;
      // The divisors 5 and 3 share no factor, so each kind lands in both folders: i = 3 is a
      // shortcut in the user's folder, i = 15 a shortcut in the common one, i = 10 a document
      // there and i = 5 a folder there.
      switch (i % 3) {
      case 0: machine.writeFile(folder + QStringLiteral("\\Program %1.lnk").arg(i), "L"); break;
      case 1: machine.writeFile(folder + QStringLiteral("\\Document %1.txt").arg(i), "d"); break;
      default: QDir().mkpath(machine.hostPath(folder + QStringLiteral("\\Folder %1").arg(i))); break;
      }
    }
  }
  static testkit::TestMachineOptions options() {
    testkit::TestMachineOptions o;
    o.systemReg = QStringLiteral("[Software\\\\Classes\\\\.lnk] 1700000000\n@=\"lnkfile\"\n\n"
                                 "[Software\\\\Classes\\\\lnkfile] 1700000000\n\"NeverShowExt\"=\"\"\n\n");
    return o;
  }
};

// Outside both Desktop folders, so a written save point does not itself become another icon.
const QString kDir = QStringLiteral("C:\\Saves");

void BM_IS_SavePoint500(benchmark::State& state) {
  Desktop d(500);
  TVirtualTreeModel model;
  TIconSaver saver(&model);
  // Checked before the loop: an error set here keeps the timed rounds from running, so no figure
  // is reported for a wrong number of icons.
  if (platform::DesktopIcons::items().size() != 500)
    state.SkipWithError("not 500 icons");
  qint64 bytes = 0;
  for (auto _ : state) {
    QString file;
    if (!saver.CreateNewSavePoint(kDir, QStringLiteral("Bench"), &file))
      state.SkipWithError("no save point");
    // Reading the size and removing the file are not timed. The removal lets the next round write
    // under the same name without the previous file in the way.
    bench::pause(state);
    bytes = QFileInfo(d.machine.hostPath(file)).size();
    QFile::remove(d.machine.hostPath(file));
    bench::resume(state);
  }
  bench::work(state, "bytes", double(bytes));
}
BENCHMARK(BM_IS_SavePoint500)->Unit(benchmark::kMillisecond);

// Every icon moved away first, so each restore moves all 500 back.
void BM_IS_Restore500(benchmark::State& state) {
  Desktop d(500);
  TVirtualTreeModel model;
  TIconSaver saver(&model);
  QString file;
  if (!saver.CreateNewSavePoint(kDir, QStringLiteral("Bench"), &file))
    state.SkipWithError("no save point");
  // Taken after the save point was written and before anything moves, so these are the positions a
  // restore has to bring back.
  const QList<platform::DesktopIcons::Item> before = platform::DesktopIcons::items();
  TDesktopIconInfoArray away;
  // The shift is the same for every icon: one at (100, 200) goes to (105, 205), so none is left at
  // its saved position.
  for (const auto& item : before)
    away.append({item.caption, item.position + QPoint(5, 5)});
  for (auto _ : state) {
    bench::pause(state);
    // Moving the icons away is set-up for the round and stays outside the timing; only
    // RestoreSavePoint is measured.
    TIconSaver::SetDesktopIconPositions(away);
    bench::resume(state);
    if (!saver.RestoreSavePoint(file))
      state.SkipWithError("restore failed");
  }
  const QList<platform::DesktopIcons::Item> after = platform::DesktopIcons::items();
  int restored = 0;
  // Compares by index, so it relies on items() listing the same icons in the same order both
  // times. Each match adds 1. Only the state after the last round is checked.
  for (int i = 0; i < after.size(); ++i)
    restored += after[i].position == before[i].position;
  if (restored != after.size())
    state.SkipWithError("not restored");
  bench::work(state, "icons", restored);
}
BENCHMARK(BM_IS_Restore500)->Unit(benchmark::kMillisecond);

// 1,000 save points of a desktop of 30 icons.
void BM_IS_List1000(benchmark::State& state) {
  Desktop d(30);
  TVirtualTreeModel model;
  TIconSaver saver(&model);
  const QString dir = QStringLiteral("C:\\List");
  QString first;
  // The saver writes one real save point; the other 999 are byte copies of it with a new name,
  // which spares a full save for each.
  saver.CreateNewSavePoint(dir, QStringLiteral("Point 0"), &first);
  QFile source(d.machine.hostPath(first));
  source.open(QIODevice::ReadOnly);
  const QByteArray bytes = source.readAll();
  // "Name=Point 0" in UTF-16LE: 12 characters, 24 bytes. The length is given because the text
  // contains zero bytes. The literal is split before the last "0" because a digit directly after
  // \0 would be read as part of the octal escape.
  const QByteArray name = QByteArray("N\0a\0m\0e\0=\0P\0o\0i\0n\0t\0 \0" "0\0", 24);
  for (int i = 1; i < 1000; ++i) {
    QByteArray copy = bytes;
    QByteArray number;
    for (QChar c : QString::number(i))
      number.append(char(c.unicode())).append('\0');
    // chopped(2) drops the two bytes of the old "0" and the new digits follow, each with its zero
    // byte. For i = 12 the entry grows from 24 to 26 bytes and reads "Name=Point 12".
    copy.replace(name, QByteArray(QByteArray(name).chopped(2) + number));
    QFile out(d.machine.hostPath(dir + QStringLiteral("\\Point %1.ini").arg(i)));
    out.open(QIODevice::WriteOnly);
    out.write(copy);
  }
  for (auto _ : state)
    saver.Read_Tree_FromDir(dir);
  // The same tree is read into in every round, so exactly 1,000 nodes also shows that a read
  // replaces the earlier list and does not add to it. The icon count is checked on the last node
  // only.
  if (model.RootNodeCount() != 1000 || TIconSaver::Data(model.RootNode()->children.back().get())->Count != 30)
    state.SkipWithError("not 1,000 save points of 30 icons");
  bench::work(state, "points", model.RootNodeCount());
}
BENCHMARK(BM_IS_List1000)->Unit(benchmark::kMillisecond);

} // namespace
