// Boot costs from trace files in the line layout the reader relies on.
#include "foundation/VirtualTreeModel.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "management/startup/nogui_AutostartManager.h"
#include "tests/testkit/TestMachine.h"

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Both test programs are entered in the machine-wide Run key, so one Search() call turns them into
// the two entries whose costs are checked.
const QString kRunBootCosts = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString App = QStringLiteral("C:\\Program Files\\App\\app.exe");

// Gives one process as seven separate lines, because the reader works line by line. Disk and CPU
// are passed as text so that a test can put something other than a number there.
QStringList process(const QString& image, int pid, const QString& disk, const QString& cpu, int parent) {
  return {QStringLiteral("  <Process Name=\"%1\" PID=\"%2\" StartTime=\"1\">").arg(image).arg(pid),
          QStringLiteral("    <StartTime>1</StartTime>"),
          QStringLiteral("    <CommandLine>x</CommandLine>"),
          QStringLiteral("    <DiskUsage Unit=\"bytes\">%1</DiskUsage>").arg(disk),
          QStringLiteral("    <CPUUsage Unit=\"us\">%1</CPUUsage>").arg(cpu),
          QStringLiteral("    <ParentPID>%1</ParentPID>").arg(parent),
          QStringLiteral("  </Process>")};
}

// Puts the little-endian mark FF FE before the text. size() counts 16-bit units, hence the
// doubling for bytes.
QByteArray utf16(const QStringList& lines) {
  const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The members stand in the order they need: the machine first, then the tree, then the manager
// that keeps a pointer to that tree. Destruction runs the other way round.
class BootCosts : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  TVirtualTreeModel tree;
  TAutoStartManager st{&tree};

  void SetUp() override {
    quib_apptools2::Detect();
    machine.writeFile(App, "MZ");
    // The entry's command is quoted and has a switch, while the trace names the bare image path.
    // The costs match only if the path is taken out of the command first.
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, kRunBootCosts, QStringLiteral("App"), QLatin1Char('"') + App + QStringLiteral("\" /min"));
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, kRunBootCosts, QStringLiteral("Quiet"), QStringLiteral("C:\\quiet.exe"));
    st.Search();
  }
  QString trace(const QString& name) { return TAutoStartManager::TraceFolder() + QLatin1Char('\\') + name; }
  // Sets the file's modification time by hand, so that age is decided by secs and not by the order
  // of writing.
  void writeTrace(const QString& name, const QStringList& lines, qint64 secs) {
    machine.writeFile(trace(name), utf16(lines));
    QFile f(machine.hostPath(trace(name)));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime);
  }
  // Looks the entry up anew on each call, so no pointer is held across a Search(). It gives null
  // for an unknown name.
  const TTreeData_Autostart* entry(const char* name) {
    for (TVirtualNode* n : tree.AllNodes())
      if (n->Data<TTreeData_Autostart>()->DisplayName == QLatin1String(name))
        return n->Data<TTreeData_Autostart>();
    return nullptr;
  }
};

TEST_F(BootCosts, NoTraceGivesNothing) {
  EXPECT_TRUE(st.Check_BootLogs().isEmpty());
  // Starting at -1 shows that the zeros are written by the call.
  qint64 ms = -1, bytes = -1;
  st.Get_Total_BootDelay(ms, bytes);
  EXPECT_EQ(ms, 0);
  EXPECT_EQ(bytes, 0);
  // A broken trace: no costs either.
  machine.writeFile(trace(QStringLiteral("bad.xml")), QByteArray("\xFF\xFE\x41", 3));
  EXPECT_TRUE(st.Check_BootLogs().isEmpty());
  st.Get_Total_BootDelay(ms, bytes);
  EXPECT_EQ(ms, 0);
}

TEST_F(BootCosts, NewestTraceAddsOwnProcessesAndOtherProgramsTheyStarted) {
  const QString upper = App.toUpper();
  QStringList lines = {QStringLiteral("<D>123</D>"), QStringLiteral("<C>5000000</C>"),
                       QStringLiteral("<ParentPID>100</ParentPID>"),  // among the first five lines: ignored
                       QStringLiteral("<Trace>"), QStringLiteral("<Processes>")};
  lines += process(App, 100, QStringLiteral("5000"), QStringLiteral("1500500"), 4);           // 1500 ms (half to even)
  // Another image, but its parent is PID 100, which is App: its 1000 ms and 10 bytes count for
  // App.
  lines += process(QStringLiteral("C:\\other.exe"), 300, QStringLiteral("10"), QStringLiteral("1000000"), 100);
  lines += process(upper, 400, QStringLiteral("1"), QStringLiteral("999000"), 100);           // own image: once only
  lines += process(App, 200, QStringLiteral("7000"), QStringLiteral("2501500"), 4);           // started twice: 2502 ms
  // Values that are not numbers must count as 0.
  lines += process(QStringLiteral("C:\\quiet.exe"), 500, QStringLiteral("abc"), QStringLiteral("x1"), 4);
  lines += {QStringLiteral("</Processes>"), QStringLiteral("</Trace>")};
  writeTrace(QStringLiteral("new.xml"), lines, 1800000000);
  // This trace is written last and sorts first by name, so only its older time keeps its large
  // costs out.
  QStringList old = process(App, 1, QStringLiteral("99999999"), QStringLiteral("99999999"), 4);
  old.prepend(QStringLiteral("<Trace>"));
  writeTrace(QStringLiteral("a-old.xml"), old + QStringList{QStringLiteral("<a/>")}, 1700000000);

  EXPECT_EQ(st.Check_BootLogs(), trace(QStringLiteral("new.xml")));
  EXPECT_EQ(entry("App")->CPU_Usage, 1500 + 1000 + 999 + 2502);
  // 5000 + 10 + 1 + 7000 = 12011 bytes.
  EXPECT_EQ(entry("App")->Disk_Usage, 5000 + 10 + 1 + 7000);
  EXPECT_EQ(entry("Quiet")->CPU_Usage, 0);
  EXPECT_EQ(entry("Quiet")->Disk_Usage, 0);
  qint64 ms = 0, bytes = 0;
  st.Get_Total_BootDelay(ms, bytes);
  // Quiet adds nothing, so the total equals App's own 1500 + 1000 + 999 + 2502.
  EXPECT_EQ(ms, 6001);
  EXPECT_EQ(bytes, 12011);
  // Twice without a new search: twice the costs.
  st.Check_BootLogs();
  EXPECT_EQ(entry("App")->CPU_Usage, 2 * 6001);
  // A search starts the entries again at zero costs.
  st.Search();
  EXPECT_EQ(entry("App")->CPU_Usage, 0);
}

} // namespace
