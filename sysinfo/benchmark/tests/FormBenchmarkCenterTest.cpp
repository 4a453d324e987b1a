// The benchmark centre: both pages before, during and after a run, the notice, the stored
// results, the drive list after a restart and the online comparison.
#include "foundation/QuibButton2.h"
#include "tests/testkit/BarLayout.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/RawDisk.h"
#include "platform/ShellExecute.h"
#include "platform/TickClock.h"
#include "platform/host/Wmi.h"
#include "foundation/DashboardSources.h"
#include "sysinfo/benchmark/FormBenchmarkCenter.h"
#include "sysinfo/benchmark/HDDBenchmarkDiagram.h"
#include "sysinfo/crash/tests/SysinfoGuiEnvironment.h"
#include "tests/testkit/WithoutFileRights.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <iostream>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

// The same PnP ID goes into the WMI row and into Get_SmartDataKey, which is how the tests find the
// disk's stored results.
const QString kPnp = u"SCSI\\DISK&VEN_TEST&PROD_IMAGE\\4&2A&0&000000"_s;

// Returns nothing, so a caller that depends on the condition has to check it again afterwards. The
// default of 20 seconds is shorter than a real system run of three times 20 seconds, so such a run
// needs the fake clock.
void waitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QApplication::processEvents();
    QThread::msleep(2);
  }
}

// Gives each test a machine with one measurable disk and one card reader, both known only through
// the WMI tables below and a mapped image file.
class FormBenchmarkCenterTest : public ::testing::Test {
protected:
  FormBenchmarkCenterTest() {
    // A 20 MB image as disk 0, listed by WMI with the letter D:.
    image = dir.filePath(u"disk.img"_s);
    QFile f(image);
    f.open(QIODevice::WriteOnly);
    // A decimal megabyte of random bytes, written twenty times.
    QByteArray chunk(1000000, '\0');
    for (int i = 0; i < chunk.size(); ++i)
      chunk[i] = char(QRandomGenerator::global()->generate());
    for (int i = 0; i < 20; ++i)
      f.write(chunk);
    // The extra 256 bytes round the image up to whole sectors: 20000256 / 512 = 39063. The Size
    // column below has to name the same number.
    f.write(QByteArray(256, 'x'));
    f.close();
    platform::RawDisk::mapImage(0, image);
    platform::Wmi::query(platform::Wmi::CIMV2, u"SELECT * FROM Win32_DiskDrive"_s);
    platform::Wmi::registerClass(platform::Wmi::CIMV2, u"Win32_DiskDrive"_s, [] {
      // The first row holds the column names and the others are the disks. The reader has no size,
      // so the drive list must leave it out and show one entry.
      return platform::Wmi::Table{{u"DeviceID"_s, u"Index"_s, u"Model"_s, u"PNPDeviceID"_s, u"Size"_s},
                                  {u"\\\\.\\PHYSICALDRIVE0"_s, u"0"_s, u"Image Disk 20"_s, kPnp, u"20000256"_s},
                                  {u"\\\\.\\PHYSICALDRIVE1"_s, u"1"_s, u"Card reader"_s, u"USB\\READER"_s, u"NULL"_s}};
    });
    // This association links partition 0 of disk 0 to its letter. The centre has to follow it to
    // show D in the Partitionen field.
    platform::Wmi::registerClass(platform::Wmi::CIMV2, u"Win32_LogicalDiskToPartition"_s, [] {
      return platform::Wmi::Table{{u"Antecedent"_s, u"Dependent"_s},
                                  {u"\\\\PC\\root\\cimv2:Win32_DiskPartition.DeviceID=\"Disk #0, Partition #0\""_s,
                                   u"\\\\PC\\root\\cimv2:Win32_LogicalDisk.DeviceID=\"D:\""_s}};
    });
    TForm_BenchmarkCenter::PrepareSystemRun = nullptr;
  }
  // The hooks are shared by all tests and may hold lambdas that refer to locals of the finished
  // test, so each one is reset here.
  ~FormBenchmarkCenterTest() override {
    TForm_BenchmarkCenter::PrepareSystemRun = nullptr;
    platform::TickClock::setSource({});
    platform::RawDisk::clearImages();
    platform::Shell::setOpener({});
  }
  // Opens the centre as a user would see it, but with its timer switched off and the timer's
  // handler called once by hand. The page is then filled at a known point and no later tick
  // interferes with the checks.
  std::unique_ptr<TForm_BenchmarkCenter> open() {
    auto w = std::make_unique<TForm_BenchmarkCenter>();
    w->QuibThreadTimer1->setEnabled(false);
    w->resize(1000, 640);
    w->show();
    w->QuibThreadTimer1Timer();
    QApplication::processEvents();
    return w;
  }
  void shot(QWidget* w, const QString& name) {
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(sysinfotest::GuiEnvironment::shotPath(name)));
  }
  // A value that does not exist reads as 0, which the abort check below relies on.
  qint32 stored(const QString& name) { return quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::ProductKey, name); }

  // Members are built in this order and destroyed in reverse, so the environment exists before the
  // image folder and outlasts it.
  sysinfotest::GuiEnvironment env;
  QTemporaryDir dir{QDir::currentPath() + u"/bench-XXXXXX"_s};
  QString image;
};

// Walks the system page through a refused start, a run on fake kernels, a second run and a
// reopened window. The later steps build on what the earlier ones left in the registry.
TEST_F(FormBenchmarkCenterTest, SystemRunOnInjectedKernels) {
  // Plants an old disk score, so that the 0 expected after the run shows it was overwritten and
  // not merely missing.
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::ProductKey, u"Benchmark_Last_Disk"_s, 55);
  auto w = open();
  EXPECT_EQ(w->Label_Punktzahl->text(), PM::MESSAGE_SB_NEVER);
  EXPECT_EQ(w->Label_Dhrystones->text(), PM::MESSAGE_SB_UNCHECKED);
  EXPECT_FALSE(w->QuibButton_Online->isEnabled());
  // The Windows drive C: is on none of the listed disks.
  EXPECT_EQ(w->Label_HDD->text(), PM::MESSAGE_SB_UNCHECKED);
  shot(w.get(), u"benchmark_system_before"_s);

  // Abort on the notice changes nothing.
  MessageBoxes::setNextAnswer(7);
  // The answer 7 is IDNO, so the start ends at the notice and no worker is started.
  w->AdvToolBarButton_StartClick();
  EXPECT_FALSE(w->SystemRunning());
  EXPECT_EQ(w->Label_Dhrystones->text(), PM::MESSAGE_SB_UNCHECKED);
  EXPECT_TRUE(w->QuibButton_Start->isEnabled());
  EXPECT_EQ(stored(u"Benchmark_LastResult"_s), 0);

  // Fake kernels on a fake clock; the memory phase holds until the picture is taken.
  std::atomic<quint64> now{1000};
  // Both variables are atomic because the kernels use them on the run's worker while this thread
  // reads or sets them.
  std::atomic<bool> release{false};
  platform::TickClock::setSource([&now] { return now.load(); });
  // The core count appears in brackets behind the two processor scores.
  w->CPUCOUNT = 2;
  // Called with the run before it starts, so the kernels can still be exchanged.
  TForm_BenchmarkCenter::PrepareSystemRun = [&](nogui_SystemBenchmark::TSystemBenchmarkRun& run) {
    // Each pass moves the clock by 5000 ms, so four passes fill a phase of 20000 ms without any
    // real waiting.
    run.IntegerPass = [&] { now += 5000; return 1000.0; };
    run.FloatPass = [&] { now += 5000; return 2000.0; };
    // Holding the worker here keeps the run in its third phase until release is set, so the checks
    // during the run cannot come too late.
    run.MemoryWork = [&] {
      while (!release)
        QThread::msleep(1);
      now += 100;
    };
  };
  // The answer 6 is IDYES, and true also ticks the box that hides the notice in future, which is
  // stored as SB_Hide_Message_RunningApps.
  MessageBoxes::setNextAnswer(6, true);
  // On the system page the click returns while the worker is still busy, unlike on the drive page,
  // where it returns after the run.
  w->AdvToolBarButton_StartClick();
  EXPECT_TRUE(w->SystemRunning());
  // The bar runs from 0 to 60 over three phases, so 40 means that the integer and floating point
  // phases are over.
  waitFor([&] { return w->ProgressBar1->value() >= 40; });
  EXPECT_FALSE(w->QuibButton_Start->isEnabled());
  // The page switch is refused during a run.
  w->ZarnelMouseImage3State1Click(w->ZarnelMouseImage3State2);
  EXPECT_FALSE(w->Panel_System->isHidden());
  shot(w.get(), u"benchmark_system_running"_s);
  release = true;
  // The end of the run reaches the window through the event loop, so waiting without processing
  // events would not get there.
  waitFor([&] { return !w->SystemRunning(); });
  ASSERT_FALSE(w->SystemRunning());
  EXPECT_EQ(w->Label_Dhrystones->text(), u"18 ("_s + PM::Counted(PM::MESSAGE_SB_CORES, 2) + u')');
  EXPECT_EQ(w->Label_Whetstones->text(), u"35 ("_s + PM::Counted(PM::MESSAGE_SB_CORES, 2) + u')');
  EXPECT_EQ(w->Label_RAMMark->text(), u"29"_s);
  // The total is the sum of the parts: 18 + 35 + 29 = 82, with 0 for the disk.
  EXPECT_EQ(w->Label_Punktzahl->text(), u"82"_s);
  EXPECT_EQ(stored(u"Benchmark_LastResult"_s), 82);
  EXPECT_EQ(stored(u"Benchmark_Last_Dhry"_s), 18);
  EXPECT_EQ(stored(u"Benchmark_Last_Whet"_s), 35);
  EXPECT_EQ(stored(u"Benchmark_Last_Ram"_s), 29);
  // The system run measures no disk, so its DiskMark of 0 replaces the 55 planted above.
  EXPECT_EQ(stored(u"Benchmark_Last_Disk"_s), 0);
  EXPECT_EQ(w->Label_LastDate->text(),
            quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::ProductKey, u"Benchmark_LastDate"_s));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"SB_Hide_Message_RunningApps"_s), 1);
  EXPECT_TRUE(w->QuibButton_Start->isEnabled());
  EXPECT_FALSE(w->QuibButton_Online->isEnabled());  // no comparison site set
  // ... and the status says comparing is off until one is set, naming the setting.
  EXPECT_EQ(w->HTMLabel_Status->HTMLText(), PM::MESSAGEHTML_SB_DONE_NO_COMPARE);
  EXPECT_TRUE(w->HTMLabel_Status->HTMLText().contains(u"Benchmark_CompareAddress"_s));
  shot(w.get(), u"benchmark_system_after"_s);

  // The remembered notice is not asked again; with a site set, the run ends inviting the comparison.
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"Benchmark_CompareAddress"_s, u"http://127.0.0.1:9"_s);
  // Empties the log, so a notice from the first start is not taken for a new one.
  MessageBoxes::clearLog();
  // The fake clock and kernels are still in place and release is still true, so this run passes
  // through without a hold.
  w->AdvToolBarButton_StartClick();
  waitFor([&] { return !w->SystemRunning(); });
  EXPECT_TRUE(sysinfotest::GuiEnvironment::shown(u"OkAbort"_s).isEmpty());
  EXPECT_EQ(w->HTMLabel_Status->HTMLText(), PM::MESSAGEHTML_SB_DONE);
  // The address was written while this window was already open, so the button's state must be
  // worked out again at the end of a run.
  EXPECT_TRUE(w->QuibButton_Online->isEnabled());

  // A new window shows the stored points.
  w.reset();
  auto again = open();
  EXPECT_EQ(again->Label_Punktzahl->text(), u"82"_s);
  // The core count is not among the stored values, so the label shows the bare score after a
  // restart.
  EXPECT_EQ(again->Label_Dhrystones->text(), u"18"_s);
}

// The bottom bar as a person sees it: every button inside it, none over another, and the back
// button drawn whole in its own area.
TEST_F(FormBenchmarkCenterTest, BottomBarEveryButtonInsideTheBackButtonWhole) {
  auto w = open();
  // A narrow and a wide window, since the buttons' places depend on the width of the bar.
  for (const QSize size : {QSize(900, 600), QSize(1280, 800)}) {
    w->resize(size);
    QApplication::processEvents();
    // The helper returns one text for each problem, so an empty string means none, and a failure
    // prints what is wrong.
    EXPECT_EQ(testkit::BarProblems(w->Panel_Unten).join(u'\n').toStdString(), "") << size.width();
    EXPECT_EQ(testkit::LopsidedPainting(w->QuibButton_MainMenu).toStdString(), "") << size.width();
  }
}

// A disk that cannot be opened was never measured: the user sees its error alone, not a stop
// with zeros first, and the disk keeps the run it had.
TEST_F(FormBenchmarkCenterTest, DiskThatCannotBeReadShowsItsErrorAlone) {
  const struct {
    const char* name;
    bool removed;  // else there, without the right to read it (also for root)
    QString error;
  } cases[] = {{"image gone", true, u"Error accessing PhysicalDrive. Error=2\r\nDie angegebene Datei wurde nicht gefunden."_s},
               {"no right to read", false, u"Error accessing PhysicalDrive. Error=5\r\nZugriff verweigert."_s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case deletes the image, so the second needs a new one. An empty file will do,
    // because the size comes from WMI and the open is meant to fail.
    if (!QFile::exists(image)) {
      ASSERT_TRUE(QFile(image).open(QIODevice::WriteOnly));
    }
    // Each opening of the centre uses the flag up, so it is set again for every case.
    DashboardSources::Benchmark_StartOnDriveBenchmark = true;
    auto w = open();
    ASSERT_EQ(w->VirtualDrawTree_HDDS->Model()->RootNodeCount(), 1);
    TVirtualNode* disk = w->VirtualDrawTree_HDDS->Model()->RootNode()->children[0].get();
    auto* d = disk->Data<TTreeData_HDDBenchmark>();
    // The run the disk had before.
    d->Benchmark_completly_done = true;
    // Values that no failed run could produce by itself, so any reset or partial overwrite shows
    // up below.
    std::fill(std::begin(d->read), std::end(d->read), 42.0f);
    d->accesstime[0] = 7;
    // Copies the selected disk's run into the diagram, as a change of selection would.
    w->VirtualDrawTree_HDDSChange();
    if (c.removed) {
      ASSERT_TRUE(QFile::remove(image));
    } else {
      ASSERT_TRUE(QFile::setPermissions(image, QFileDevice::Permissions()));
    }
    MessageBoxes::clearLog();
    {
      // Clearing the file mode does not stop root, so the thread also gives up its right to pass
      // over it. This works because the drive run takes place on the calling thread, inside the
      // click.
      testkit::WithoutFileRights noRights;
      ASSERT_TRUE(noRights.active());
      w->AdvToolBarButton_StartClick();
    }
    const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
    // Exactly one box: a second one would be the stop message with zeros.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, u"System"_s);
    EXPECT_EQ(shown[0].text, c.error);  // the reason in the interface's language (the built-in German)
    EXPECT_FALSE(shown[0].text.contains(PM::MESSAGEHTML_HDDBENCHMARK_ABORTED));
    EXPECT_TRUE(w->QuibButton_Start->isEnabled());
    EXPECT_TRUE(d->Benchmark_completly_done);
    EXPECT_EQ(d->read[0], 42.0f);
    EXPECT_EQ(d->accesstime[0], 7.0f);
    // The diagram's own engine did the failed run, so it has to be filled again from the disk's
    // kept values.
    EXPECT_EQ(w->HDDBenchmark->read[399], 42.0f) << "the diagram shows the disk's run";
    shot(w.get(), c.removed ? u"benchmark_drive_gone"_s : u"benchmark_drive_denied"_s);
    // Deleting the file also gets rid of its cleared permissions before the next case.
    QFile::remove(image);
  }
}

// Takes one disk through a stopped run, a full run, a change of selection and a restart, and
// checks at each step what is kept in the node, the diagram and the registry.
TEST_F(FormBenchmarkCenterTest, DrivePageRunStopAndRestart) {
  DashboardSources::Benchmark_StartOnDriveBenchmark = true;
  auto w = open();
  EXPECT_FALSE(DashboardSources::Benchmark_StartOnDriveBenchmark);  // consumed
  EXPECT_FALSE(w->Panel_HDD->isHidden());
  TVirtualTreeModel* m = w->VirtualDrawTree_HDDS->Model();
  ASSERT_EQ(m->RootNodeCount(), 1);  // the disk without a size is not listed
  const auto* d = m->RootNode()->children[0]->Data<TTreeData_HDDBenchmark>();
  EXPECT_EQ(d->Partitionen, u"D"_s);
  EXPECT_EQ(d->SizeMB, 20);
  EXPECT_TRUE(w->QuibButton_Start->isEnabled());
  shot(w.get(), u"benchmark_drive_before"_s);

  // Stop in the sequential phase: warning, nothing stored.
  int samples = 0;
  // The callback runs inside the measurement, so clicking Stop from it acts like a user's click
  // during the run. Sample 20 is still in the sequential phase.
  w->HDDBenchmark->OnSample = [&] {
    if (++samples == 20)
      w->AdvToolBarButton_StopClick();
  };
  MessageBoxes::clearLog();
  // Returns only when the drive run has ended, so the results can be checked at once.
  w->AdvToolBarButton_StartClick();
  EXPECT_FALSE(d->Benchmark_completly_done);
  EXPECT_FALSE(w->QuibButton_Online->isEnabled());
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, Get_SmartDataKey(kPnp), u"Last_Benchmarked_avg"_s));
  // Calling last() on an empty list is undefined, so this has to stop the test first.
  ASSERT_FALSE(MessageBoxes::log().isEmpty());

  EXPECT_TRUE(MessageBoxes::log().last().text.startsWith(PM::MESSAGEHTML_HDDBENCHMARK_ABORTED));
  EXPECT_TRUE(MessageBoxes::log().last().text.contains(u"x=\"120\""_s));

  // A full run, with a picture half way.
  samples = 0;
  // Replaces the callback that pressed Stop. Sample 600 is the middle of the 1200 samples of a
  // full run.
  w->HDDBenchmark->OnSample = [&] {
    QApplication::processEvents();
    if (++samples == 600) {
      w->PaintBox32_Benchmark->Repaint();
      shot(w.get(), u"benchmark_drive_running"_s);
    }
  };
  w->AdvToolBarButton_StartClick();
  EXPECT_TRUE(d->Benchmark_completly_done);
  EXPECT_FALSE(d->Text_avg.isEmpty());
  // The registry keeps the same text as the list shows, so it can be displayed after a restart
  // without being worked out again.
  EXPECT_EQ(quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, Get_SmartDataKey(kPnp), u"Last_Benchmarked_avg"_s), d->Text_avg);
  EXPECT_TRUE(MessageBoxes::log().last().text.startsWith(PM::MESSAGEHTML_HDDBENCHMARK_DONE_QX15));
  EXPECT_TRUE(MessageBoxes::log().last().text.contains(d->Text_avg + u" MB/sec"_s));
  shot(w.get(), u"benchmark_drive_after"_s);

  // The selection switches the diagram: none clears it, the disk brings its run back.
  TVirtualNode* disk = m->RootNode()->children[0].get();
  ASSERT_GT(d->read[0], 0);
  w->PaintBox32_Benchmark->Repaint();
  // The copy keeps these pixels when the buffer is painted anew, so both later pictures can be
  // compared with it.
  const QImage measured = w->PaintBox32_Benchmark->Buffer;
  // Deselecting empties only the diagram's engine; the node keeps its measured values, and
  // selecting it again copies them back.
  w->VirtualDrawTree_HDDS->SetSelected(disk, false);
  EXPECT_EQ(w->HDDBenchmark->read[0], 0);
  EXPECT_EQ(w->HDDBenchmark->accesstime[THDDBenchmark::kAccesses - 1], 0);
  EXPECT_NE(w->PaintBox32_Benchmark->Buffer, measured);
  w->VirtualDrawTree_HDDS->SetSelected(disk, true);
  EXPECT_EQ(w->HDDBenchmark->read[THDDBenchmark::kReads - 1], d->read[THDDBenchmark::kReads - 1]);
  EXPECT_EQ(w->HDDBenchmark->accesstime[7], d->accesstime[7]);
  // An equal picture shows that everything the painting needs has come back, not just the samples
  // checked above.
  EXPECT_EQ(w->PaintBox32_Benchmark->Buffer, measured);

  // After a restart the stored texts are listed, the diagram is empty and Online needs a new run.
  w.reset();
  DashboardSources::Benchmark_StartOnDriveBenchmark = true;
  auto again = open();
  const auto* n = again->VirtualDrawTree_HDDS->Model()->RootNode()->children[0]->Data<TTreeData_HDDBenchmark>();
  // Only the result texts are stored, not the single samples, so the disk has a speed to show but
  // does not count as measured in this session.
  EXPECT_FALSE(n->Text_avg.isEmpty());
  EXPECT_FALSE(n->Benchmark_completly_done);
  EXPECT_EQ(again->HDDBenchmark->read[0], 0);
  // The next opening shows the system page.
  again.reset();
  auto third = open();
  EXPECT_FALSE(third->Panel_System->isHidden());
}

TEST_F(FormBenchmarkCenterTest, OnlineComparisonAddressAndMachineId) {
  const auto root = win::HKEY_LOCAL_MACHINE;
  // The total is 50 + 40 + 30 = 120, and the processor part sent later is 50 + 40 = 90.
  quib_REG::Reg_WriteDWord(root, global::ProductKey, u"Benchmark_LastResult"_s, 120);
  quib_REG::Reg_WriteDWord(root, global::ProductKey, u"Benchmark_Last_Dhry"_s, 50);
  quib_REG::Reg_WriteDWord(root, global::ProductKey, u"Benchmark_Last_Whet"_s, 40);
  quib_REG::Reg_WriteDWord(root, global::ProductKey, u"Benchmark_Last_Ram"_s, 30);
  // Records each address in place of opening a browser, so opened.size() counts the comparisons
  // sent.
  QList<QUrl> opened;
  platform::Shell::setOpener([&opened](const QUrl& u) { opened << u; return true; });

  // No comparison site: Online off, nothing opened.
  auto w = open();
  EXPECT_FALSE(w->QuibButton_Online->isEnabled());
  EXPECT_TRUE(w->CompareOnline_System().isEmpty());
  EXPECT_TRUE(opened.isEmpty());

  quib_REG::Reg_WriteString(root, global::OptionsKey, u"Benchmark_CompareAddress"_s, u"http://127.0.0.1:9"_s);
  quib_REG::Reg_WriteString(root, global::OptionsKey, u"Benchmark_ProductID"_s, u"4711"_s);
  quib_REG::Reg_WriteDWord(root, global::ProductKey, u"PartnerID"_s, 17);
  // The button's state is decided on opening, so the new settings need a new window.
  w = open();
  EXPECT_TRUE(w->QuibButton_Online->isEnabled());
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  const QString address = w->CompareOnline_System();
  ASSERT_EQ(opened.size(), 1);
  ASSERT_TRUE(address.startsWith(u"http://127.0.0.1:9/qx7/?encoded="_s));
  // The text starts after the first equals sign; later ones can be base64 padding and belong to
  // the data.
  const QString text = QString::fromLatin1(QByteArray::fromBase64(address.mid(address.indexOf(u'=') + 1).toLatin1()));
  const QStringList lines = text.split(u"\r\n"_s);
  QStringList keys;
  for (const QString& l : lines) {
    ASSERT_TRUE(l.startsWith(u"&*"_s)) << l.toStdString();
    // Drops the two leading marks and keeps the part before the first equals sign.
    keys << l.mid(2).section(u'=', 0, 0);
  }
  // Comparing whole lists fixes the order of the fields as well as their names.
  EXPECT_EQ(keys, (QStringList{u"uniqueid"_s, u"cpu"_s, u"mainboard"_s, u"ram"_s, u"harddisk"_s, u"points_cpu"_s, u"points_ram"_s,
                               u"points_hd"_s, u"points_total"_s, u"OS"_s, u"QX_Version"_s, u"Language"_s, u"PartnerID"_s,
                               u"ProductID"_s}));
  EXPECT_TRUE(lines.contains(u"&*points_cpu=90"_s));
  EXPECT_TRUE(lines.contains(u"&*points_total=120"_s));
  EXPECT_TRUE(lines.contains(u"&*OS=10.0"_s));
  EXPECT_TRUE(lines.contains(u"&*PartnerID=17"_s));
  // The last field ends without a line break, otherwise the split would leave an empty entry here.
  EXPECT_EQ(lines.last(), u"&*ProductID=4711"_s);

  // Machine id: MachineGuid, then the Preloading ID, then a new GUID kept there.
  const QString guid = quib_REG::Reg_ReadString(root, u"SOFTWARE\\Microsoft\\Cryptography"_s, u"MachineGuid"_s);
  EXPECT_FALSE(guid.isEmpty());
  EXPECT_EQ(lines.first(), u"&*uniqueid="_s + guid);
  // A value of blanks alone counts as missing, so the next source is used.
  quib_REG::Reg_WriteString(root, u"SOFTWARE\\Microsoft\\Cryptography"_s, u"MachineGuid"_s, u"  "_s);
  const QString preloading = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Preloading"_s;
  const QString made = TForm_BenchmarkCenter::MachineId();
  // A GUID has 36 characters, and the two braces make 38.
  EXPECT_TRUE(made.startsWith(u'{') && made.endsWith(u'}') && made.size() == 38) << made.toStdString();
  EXPECT_EQ(quib_REG::Reg_ReadString(root, preloading, u"ID"_s), made);
  EXPECT_EQ(TForm_BenchmarkCenter::MachineId(), made);
  // A kept ID is returned as it stands, even if it does not look like a GUID.
  quib_REG::Reg_WriteString(root, preloading, u"ID"_s, u"kept-id"_s);
  EXPECT_EQ(TForm_BenchmarkCenter::MachineId(), u"kept-id"_s);

  // Cancelling the privacy box sends nothing.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  EXPECT_TRUE(w->CompareOnline_System().isEmpty());
  // Still the one address from the confirmed comparison above.
  EXPECT_EQ(opened.size(), 1);
}

TEST(HDDBenchmarkDiagram, EmptyAndMeasuredPictures) {
  THDDBenchmark e;
  e.SizeMB = 1000;
  QImage image(1280, 480, QImage::Format_ARGB32_Premultiplied);
  Paint_Benchmark_Diagram(image, e);
  EXPECT_EQ(image.pixel(0, 0), 0xFF000000u);  // the gradient's top colour
  EXPECT_EQ(image.pixel(0, 479), 0xFF222244u);
  // The speeds run from 100 to 149, just below the maximum of 150 set further down.
  for (int j = 0; j < THDDBenchmark::kReads; ++j)
    e.read[j] = float(100 + (j % 50));
  for (int k = 0; k < THDDBenchmark::kAccesses; ++k) {
    e.accesstime[k] = 10;
    e.accesstime_Distance[k] = qint64(k) * 1000000;
  }
  e.MAX_MB_SEC = 150;
  Paint_Benchmark_Diagram(image, e);
  // Access points at 10 ms: y = 20 + 80 % of the plot height.
  int red = 0;
  // 80 * 44.0 / 10 is 352, which is 80 % of a plot height of 440, so row 372 is searched for the
  // colour of the access points.
  for (int x = 0; x < image.width(); ++x)
    if (image.pixel(x, 20 + int(std::nearbyint(80 * 44.0 / 10))) == 0xFFF02000u)
      ++red;
  EXPECT_GT(red, 100);
  // An image this small has no room for a plot, so the painter must leave it as it was.
  QImage tiny(10, 1, QImage::Format_ARGB32_Premultiplied);
  tiny.fill(Qt::blue);
  Paint_Benchmark_Diagram(tiny, e);
  EXPECT_EQ(tiny.pixel(0, 0), QColor(Qt::blue).rgba());
}

} // namespace
