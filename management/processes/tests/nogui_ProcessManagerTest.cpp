// The process model on performance data and process facts handed in by the test: CPU shares,
// the idle and System nodes, what is listed, ending and priorities, the parent/child tree,
// the classification, the compare handler and the cell texts.
#include "foundation/ShownText.h"
#include "foundation/ProjectMessages.h"
#include "foundation/VirtualTreeModel.h"
#include "management/processes/ProcessSource.h"
#include "management/processes/nogui_ProcessManager.h"
#include "platform/ProcessTable.h"
#include "management/processes/tests/FakeProcessSource.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "tests/testkit/PrintQt.h"

using platform::ProcessTable::Instance;
namespace PT = platform::ProcessTable;

namespace {

using namespace testpm;

// Every test edits the lists in src, calls Update on the model and then reads the nodes in tree.
// The model gets the same FakeSource object through the shared pointer, so a change made between
// two updates is what the second one sees. pm is declared last and therefore destroyed first,
// while tree still exists.
class ProcessModel : public ::testing::Test {
protected:
  std::shared_ptr<FakeSource> src = std::make_shared<FakeSource>();
  TVirtualTreeModel tree;
  std::unique_ptr<TProcessManager> pm;

  void SetUp() override {
    pm = std::make_unique<TProcessManager>(src);
    // The classification cases spell these folders in mixed case (C:\Windows\System32), so a match
    // there has to ignore case.
    pm->SystemFolder = QStringLiteral("C:\\WINDOWS\\SYSTEM32");
    pm->WindowsFolder = QStringLiteral("C:\\WINDOWS");
    pm->WOW64 = true;
    tree.OnCompareNodes = &TProcessManager::DefaultEvent_CompareNodes;
  }
  // Gives null for an id without a node, which some tests rely on. The pointer leads into the
  // node's own data and the node can go at the next Update, so look it up again after each one.
  TTreeData_Process* node(quint32 pid) { return TProcessManager::Data(pm->FindNode_ByID(&tree, pid)); }
  // Being a set, this hides two nodes with the same id; tests that must rule that out check
  // TotalCount as well.
  QSet<quint32> pids() {
    QSet<quint32> out;
    for (TVirtualNode* n : tree.AllNodes())
      out.insert(TProcessManager::Data(n)->PID);
    return out;
  }
};

TEST_F(ProcessModel, SharesOfTheWholeMachineWithIdleAsTheRest) {
  // Two instances with id 0 (as Windows gives one per processor) feed one node.
  Instance idleA;
  idleA.processorTime = 1000;
  Instance idleB = idleA;
  src->instances = {idleA, idleB};
  src->add(4, 0, {}, 1000);
  src->add(100, 4, QStringLiteral("C:\\Apps\\a.exe"), 1000);
  src->add(101, 4, QStringLiteral("C:\\Apps\\b.exe"), 1000);
  // The first update only stores the processor times, here 1000 each, as the base for the next
  // one's deltas.
  pm->Update(&tree);
  EXPECT_EQ(pids(), (QSet<quint32>{0, 4, 100, 101}));
  for (quint32 pid : {100u, 101u})
    EXPECT_EQ(node(pid)->CPUPercent, 0.0) << "first update has no delta";

  // Each id-0 instance enters its delta against the one before: 1150 - 1000 and 1300 - 1150.
  // With System 400, a 250 and b 50 the total is 1000.
  src->instances[0].processorTime = 1150;
  src->instances[1].processorTime = 1300;
  src->setTime(4, 1400);
  src->setTime(100, 1250);
  src->setTime(101, 1050);
  pm->Update(&tree);
  EXPECT_DOUBLE_EQ(node(100)->CPUPercent, 25.0);
  EXPECT_EQ(node(100)->CPUUsage, 25);
  EXPECT_EQ(node(101)->CPUUsage, 5);
  EXPECT_EQ(node(4)->CPUUsage, 40);
  // The used share is the sum of the rounded shares without idle: 40 + 25 + 5 = 70. The idle node
  // gets the remaining 30, which agrees with its own deltas of 150 + 150 out of 1000.
  EXPECT_EQ(pm->LAST_CPU_PERCENTUSED, 70);
  EXPECT_EQ(node(0)->CPUUsage, 100 - 70);
  // The test gives the id-0 instances no working set, yet the node must report 20000 bytes. 20000
  // / 1024 is 19.53, shown with one decimal as 19.5 KB.
  EXPECT_EQ(node(0)->WorkingSet, 20000u);
  EXPECT_EQ(pm->CellText(pm->FindNode_ByID(&tree, 0), 3), QStringLiteral("19.5 KB"));
}

TEST_F(ProcessModel, PercentagesRoundHalvesToEvenAndMaySumAbove100) {
  src->add(100, 1, QStringLiteral("C:\\a.exe"), 1);
  src->add(101, 1, QStringLiteral("C:\\b.exe"), 1);
  pm->Update(&tree);
  // 2.5 and 97.5 of 100: both round to even (2 and 98); 12.5/87.5 -> 12 and 88.
  src->setTime(100, 1 + 25);
  // The deltas are 25 and 975. No idle instance adds to them, so the total is 1000 and the shares
  // are exactly 2.5 and 97.5 percent. Rounding halves up would give 3 instead of 2 for the first.
  src->setTime(101, 1 + 975);
  pm->Update(&tree);
  EXPECT_EQ(node(100)->CPUUsage, 2);
  EXPECT_EQ(node(101)->CPUUsage, 98);
  // 50.5 + 49.5 rounds to 50 + 50; 0.5 + 99.5 to 0 + 100.
  src->setTime(100, 26 + 1);
  // The times stood at 26 and 976, so the deltas are 1 and 199 of 200: 0.5 and 99.5 percent. Half
  // to even turns these into 0 and 100, where rounding halves up would give 1 and 100, a sum of
  // 101.
  src->setTime(101, 976 + 199);
  pm->Update(&tree);
  EXPECT_EQ(node(100)->CPUUsage, 0);
  EXPECT_EQ(node(101)->CPUUsage, 100);
  EXPECT_EQ(pm->LAST_CPU_PERCENTUSED, 100);
}

TEST_F(ProcessModel, WhatIsListed) {
  src->add(0, 0, {});
  src->add(4, 0, {});
  src->add(6, 4, {});                                   // no path, id up to 8: "N/A"
  src->add(50, 4, {});                                  // cannot be opened at all
  src->processes[50].access = 0;
  src->add(60, 4, QStringLiteral("C:\\x\\limited.exe"));  // limited right: listed, critical
  src->processes[60].access = PT::PROCESS_QUERY_LIMITED_INFORMATION;
  src->add(70, 4, QStringLiteral("C:\\x\\ok.exe"));
  src->add(80, 4, QStringLiteral("noslash"));           // a path without a backslash has no name
  pm->Update(&tree);
  // 50 is missing because it cannot be opened and 80 because no file name can be taken from its
  // path. 6 has no path either but stays, since its id is not above 8.
  EXPECT_EQ(pids(), (QSet<quint32>{0, 4, 6, 60, 70}));
  EXPECT_EQ(node(6)->Description, QStringLiteral("N/A"));
  EXPECT_TRUE(node(6)->IsCriticalSystemProcess);
  EXPECT_EQ(node(4)->FileName, QStringLiteral("System"));
  EXPECT_TRUE(node(4)->IsCriticalSystemProcess);
  EXPECT_TRUE(node(60)->IsCriticalSystemProcess);
  EXPECT_EQ(node(60)->FileName, QStringLiteral("limited.exe"));
  EXPECT_EQ(node(70)->FileName, QStringLiteral("ok.exe"));
  EXPECT_EQ(node(70)->Folder, QStringLiteral("C:\\x\\"));
  EXPECT_FALSE(node(70)->IsCriticalSystemProcess);

  // Unlisted processes are not opened again on every update.
  const int opens = src->opens;
  // Neither the listed nor the unlisted processes may raise the counter. 50 and 80 have no node to
  // mark them as seen, so the model has to remember them apart from the tree; forgetting them
  // would open them again at every refresh.
  pm->Update(&tree);
  EXPECT_EQ(src->opens, opens);
}

// A stored time of 0 is a valid base and must not be taken for "no reading yet". The deltas are
// 300 and 100, which gives 75 and 25 percent; without the first one the busy process would show
// nothing.
TEST_F(ProcessModel, AProcessThatHadNotRunYetGetsItsShareOnTheSecondUpdate) {
  src->add(100, 1, QStringLiteral("C:\\fresh.exe"), 0);
  src->add(101, 1, QStringLiteral("C:\\other.exe"), 500);
  pm->Update(&tree);
  src->setTime(100, 300);
  src->setTime(101, 600);
  pm->Update(&tree);
  EXPECT_EQ(node(100)->CPUUsage, 75);
  EXPECT_EQ(node(101)->CPUUsage, 25);
}

TEST_F(ProcessModel, AProcessStartedSinceTheLastUpdateCountsIntoTheWholeMachine) {
  src->add(100, 1, QStringLiteral("C:\\busy.exe"), 1000);
  pm->Update(&tree);
  // 300 for the busy one, 100 for one that started in between: the busy one had 75 %.
  src->setTime(100, 1300);
  src->add(102, 1, QStringLiteral("C:\\newcomer.exe"), 100);
  pm->Update(&tree);
  // The newcomer's 100 ticks belong to the total, 300 / (300 + 100) = 75 percent; leaving them out
  // would show 100. Its own share stays 0 because it has no earlier reading to compare with.
  EXPECT_EQ(node(100)->CPUUsage, 75);
  EXPECT_EQ(node(102)->CPUUsage, 0);
}

TEST_F(ProcessModel, ReadFailureLeavesTheTreeAsItWas) {
  src->add(100, 1, QStringLiteral("C:\\a.exe"), 10);
  pm->Update(&tree);
  // 33 is a marker that no calculation here would produce, so finding it afterwards proves that
  // the failed update did not write the field.
  pm->LAST_CPU_PERCENTUSED = 33;
  src->failRead = true;
  // With the list empty as well, an update that ignored the failed read would take process 100 for
  // ended and drop its node.
  src->instances.clear();
  pm->Update(&tree);
  EXPECT_EQ(pids(), (QSet<quint32>{100}));
  EXPECT_TRUE(node(100)->Alive) << "a failed read marks nothing as gone";
  EXPECT_EQ(pm->LAST_CPU_PERCENTUSED, 33);
}

TEST_F(ProcessModel, AReusedIdGetsAFreshNode) {
  src->add(100, 1, QStringLiteral("C:\\old.exe"), 10, 4096, 500);
  pm->Update(&tree);
  TVirtualNode* before = pm->FindNode_ByID(&tree, 100);
  // The process ended and another one took its id.
  src->processes[100].path = QStringLiteral("C:\\new.exe");
  src->add(100, 1, {}, 10, 4096, 900);
  pm->Update(&tree);
  // The id is the same but the start time went from 500 to 900, which makes it another process.
  // The old node has to be replaced, not kept beside the new one and not reused with the old name.
  ASSERT_EQ(tree.TotalCount(), 1);
  EXPECT_EQ(node(100)->FileName, QStringLiteral("new.exe"));
  EXPECT_EQ(node(100)->StartTime, 900u);
  EXPECT_NE(pm->FindNode_ByID(&tree, 100), nullptr);
  (void)before;
  // Ending and repriorising name the process by its start time.
  pm->ChangePriority(&tree, pm->FindNode_ByID(&tree, 100), 2);
  EXPECT_TRUE(pm->TerminateProcess(&tree, pm->FindNode_ByID(&tree, 100)));
  ASSERT_EQ(src->ended.size(), 1);
  // The source is handed the start time along with the id, so a request meant for one process can
  // be told from one for a later holder of the same id.
  EXPECT_EQ(src->ended[0], (QPair<win::DWORD, win::QWORD>{100, 900}));
}

// A process that loads another program keeps id and start time but changes its name (Wine's
// loader becoming the Windows program): it is read again, also after being left unlisted.
TEST_F(ProcessModel, AProcessThatLoadsAnotherProgramIsReadAgain) {
  // Changes only the name in the process list. The path in src->processes is set separately, which
  // lets the test move the two at different moments.
  const auto rename = [&](win::DWORD pid, const QString& name) {
    for (PT::Instance& i : src->instances)
      if (i.pid == pid)
        i.name = name;
  };
  src->add(100, 1, QStringLiteral("Z:\\usr\\lib\\wine\\wine64"), 10, 4096, 500);
  rename(100, QStringLiteral("wine64"));
  src->add(101, 1, QString(), 10, 4096, 600);  // nothing to show yet
  pm->Update(&tree);
  ASSERT_EQ(node(100)->FileName, QStringLiteral("wine64"));
  ASSERT_EQ(node(101), nullptr);
  pm->Update(&tree);
  EXPECT_EQ(node(100)->FileName, QStringLiteral("wine64")) << "the same program is not read again";

  // The paths change one update ahead of the names. The update in between must still show the old
  // program, which proves that a changed name, not a changed path, is what triggers a new reading.
  src->processes[100].path = QStringLiteral("C:\\tools\\probe.exe");
  src->processes[101].path = QStringLiteral("C:\\tools\\late.exe");
  pm->Update(&tree);
  EXPECT_EQ(node(100)->FileName, QStringLiteral("wine64")) << "nor while its name stays";
  rename(100, QStringLiteral("probe.exe"));
  rename(101, QStringLiteral("late.exe"));
  pm->Update(&tree);
  ASSERT_EQ(tree.TotalCount(), 2);
  EXPECT_EQ(node(100)->FullPath, QStringLiteral("C:\\tools\\probe.exe"));
  // The start time is still 500: this is the same process under another program, unlike a reused
  // id, where the start time differs.
  EXPECT_EQ(node(100)->StartTime, 500u);
  ASSERT_NE(node(101), nullptr);
  EXPECT_EQ(node(101)->FileName, QStringLiteral("late.exe"));
}

// Ids 0 to 7 have paths and nodes like ordinary processes, so only the id can be the ground for
// refusing them. The refusal has to come before the source is called, hence the check that
// src->ended stays empty. 8 is added but not tried; 9 can be ended.
TEST_F(ProcessModel, LowIdsAreNeverEnded) {
  for (win::DWORD pid = 0; pid <= 9; ++pid)
    src->add(pid, 0, QStringLiteral("C:\\p%1.exe").arg(pid));
  pm->Update(&tree);
  for (win::DWORD pid = 0; pid < 8; ++pid) {
    TVirtualNode* n = pm->FindNode_ByID(&tree, pid);
    ASSERT_NE(n, nullptr) << pid;
    EXPECT_FALSE(pm->TerminateProcess(&tree, n)) << pid;
  }
  EXPECT_TRUE(src->ended.isEmpty());
  // A missing node or a missing tree gives false and ends nothing; process 9 is still there for
  // the call that succeeds.
  EXPECT_FALSE(pm->TerminateProcess(&tree, nullptr));
  EXPECT_FALSE(pm->TerminateProcess(nullptr, pm->FindNode_ByID(&tree, 9)));
  EXPECT_TRUE(pm->TerminateProcess(&tree, pm->FindNode_ByID(&tree, 9)));
  // The node goes as soon as the process is ended, without waiting for the next Update.
  EXPECT_EQ(pm->FindNode_ByID(&tree, 9), nullptr);
}

TEST_F(ProcessModel, ARefusedPriorityShowsUntilTheNextUpdate) {
  src->add(100, 1, QStringLiteral("C:\\a.exe"), 0, 4096, 0, PT::NORMAL_PRIORITY_CLASS);
  pm->Update(&tree);
  EXPECT_EQ(node(100)->Priority, 3);
  int changes = 0;
  // Set after the first update and read before the second, so the counter holds only what
  // ChangePriority itself reports.
  pm->OnChange = [&](TVirtualNode*) { ++changes; };
  src->refusePriority = true;
  pm->ChangePriority(&tree, pm->FindNode_ByID(&tree, 100), 5);
  // List priority 5 reaches the source as the high class. The source refuses it, but the node
  // takes the 5 and OnChange fires all the same; the following Update reads the normal class again
  // and puts back 3.
  EXPECT_EQ(src->priorities.value(0), (QPair<win::DWORD, win::DWORD>{100, PT::HIGH_PRIORITY_CLASS}));
  EXPECT_EQ(node(100)->Priority, 5);
  EXPECT_EQ(changes, 1);
  pm->Update(&tree);
  EXPECT_EQ(node(100)->Priority, 3);
}

TEST_F(ProcessModel, ConvertToTree) {
  // 10 <- 20 <- 30; 40's parent is gone; 50's parent is System; 60's parent id 70 is a
  // younger process (the id was reused); 80 and 90 name each other.
  src->add(10, 1, QStringLiteral("C:\\p10.exe"), 0, 1, 100);
  src->add(20, 10, QStringLiteral("C:\\p20.exe"), 0, 1, 200);
  src->add(30, 20, QStringLiteral("C:\\p30.exe"), 0, 1, 300);
  src->add(40, 999, QStringLiteral("C:\\p40.exe"), 0, 1, 400);
  src->add(50, 4, QStringLiteral("C:\\p50.exe"), 0, 1, 500);
  src->add(4, 0, {});
  src->add(60, 70, QStringLiteral("C:\\p60.exe"), 0, 1, 600);
  src->add(70, 1, QStringLiteral("C:\\p70.exe"), 0, 1, 700);
  src->add(80, 90, QStringLiteral("C:\\p80.exe"), 0, 1, 800);
  src->add(90, 80, QStringLiteral("C:\\p90.exe"), 0, 1, 800);
  pm->Update(&tree);
  pm->Convert_To_Tree(&tree);
  // -1 stands for a node at the root as well as for no node at all. The result is 64 bits wide and
  // signed, so -1 cannot collide with a 32-bit process id.
  auto parentOf = [&](quint32 pid) -> qint64 {
    TVirtualNode* n = pm->FindNode_ByID(&tree, pid);
    if (!n || n->parent == tree.RootNode())
      return -1;
    return TProcessManager::Data(n->parent)->PID;
  };
  EXPECT_EQ(parentOf(20), 10);
  EXPECT_EQ(parentOf(30), 20);
  EXPECT_EQ(parentOf(40), -1);
  EXPECT_EQ(parentOf(50), -1);
  // 70 started at 700, after 60 at 600, so it cannot have started 60. The ids alone would make it
  // the parent; the start times rule it out.
  EXPECT_EQ(parentOf(60), -1);
  // One of the pair goes below the other, never both.
  EXPECT_TRUE((parentOf(80) == 90) != (parentOf(90) == 80));
  // TotalCount includes nested nodes. Ten means that no process was lost when nodes moved, in
  // particular not the pair 80 and 90, which would hang free of the root if each were put below
  // the other.
  EXPECT_EQ(tree.TotalCount(), 10);

  // A parent that ends leaves its children in the list, at the root.
  src->instances.removeIf([](const Instance& i) { return i.pid == 10; });
  pm->Update(&tree);
  EXPECT_EQ(pm->FindNode_ByID(&tree, 10), nullptr);
  // Removing node 10 must first lift 20 to the root, or 20 and 30 would vanish with it. The
  // subtree stays whole: 30 is still below 20 without another Convert_To_Tree.
  EXPECT_EQ(parentOf(20), -1);
  EXPECT_EQ(parentOf(30), 20);
}

// One path under one Windows generation with the flags expected from Classify. Paths that appear
// twice with different versions (dwm, dllhost, conhost) pin the version at which the result
// changes.
struct ClassifyCase {
  const char* path;
  int major;  // 5 XP, 6 Vista/7, 10
  bool critical, system, svchost;
};

TEST_F(ProcessModel, ClassificationPerWindowsVersion) {
  const ClassifyCase cases[] = {
      {"C:\\Windows\\System32\\csrss.exe", 5, true, false, false},
      {"C:\\Windows\\System32\\lsass.exe", 10, true, false, false},
      {"C:\\Windows\\System32\\dwm.exe", 5, false, false, false},
      {"C:\\Windows\\System32\\dwm.exe", 6, true, false, false},
      {"C:\\Windows\\System32\\wbem\\WmiPrvSE.exe", 10, true, false, false},
      {"C:\\Windows\\explorer.exe", 5, false, true, false},
      {"C:\\Windows\\System32\\svchost.exe", 5, false, true, true},
      {"C:\\Windows\\SysWOW64\\svchost.exe", 10, false, false, false},
      {"C:\\Windows\\System32\\dllhost.exe", 5, false, false, false},
      {"C:\\Windows\\System32\\dllhost.exe", 6, false, true, false},
      {"C:\\Program Files\\Windows Defender\\MpCmdRun.exe", 6, false, true, false},
      {"C:\\Windows\\System32\\conhost.exe", 6, false, false, false},
      {"C:\\Windows\\System32\\conhost.exe", 10, false, true, false},
      {"C:\\Windows\\SystemApps\\Shell\\x.exe", 10, false, true, false},
      {"C:\\Program Files\\WindowsApps\\Microsoft.Windows.Cortana\\Cortana.exe", 10, false, true, false},
      {"C:\\Program Files\\Other\\Cortana.exe", 10, false, false, false},
      {"C:\\Windows\\System32\\csrss.exe.bak", 10, false, false, false},
      {"D:\\Windows\\System32\\csrss.exe", 10, false, false, false},
  };
  for (const ClassifyCase& c : cases) {
    // The version becomes two flags: 5 sets neither, 6 only the Vista one, 10 both. They are set
    // anew for each case because the same model serves the whole table.
    pm->is_Vista_or_newer = c.major > 5;
    pm->is_Win8_or_newer = c.major >= 10;
    TTreeData_Process d;
    d.FullPath = QString::fromUtf8(c.path);
    // Classify is called on a bare struct without an Update, so the name has to be cut from the
    // path here, as everything after the last backslash.
    d.FileName = d.FullPath.mid(d.FullPath.lastIndexOf(u'\\') + 1);
    pm->Classify(d);
    EXPECT_EQ(d.IsCriticalSystemProcess, c.critical) << c.path << " " << c.major;
    EXPECT_EQ(d.IsSystemProcess, c.system) << c.path << " " << c.major;
    EXPECT_EQ(d.IsSvcHost, c.svchost) << c.path << " " << c.major;
  }
}

TEST_F(ProcessModel, ServiceAccountsAnd32BitAndSvchostServices) {
  src->add(100, 1, QStringLiteral("C:\\Windows\\System32\\svchost.exe"));
  src->processes[100].sid = QStringLiteral("S-1-5-18");
  src->add(101, 1, QStringLiteral("C:\\Windows\\System32\\svchost.exe"));
  src->processes[101].sid = QStringLiteral("S-1-5-19");
  src->add(102, 1, QStringLiteral("C:\\Apps\\old.exe"));
  src->processes[102].is32 = true;
  // Id 100 has two entries, which are joined in list order with " ; ". 555 matches no process and
  // must not turn up anywhere, while 101 is a svchost without entries and keeps an empty text.
  src->services = {{100, QStringLiteral("Plug and Play")}, {100, QStringLiteral("Event Log")}, {555, QStringLiteral("Other")}};
  pm->Update(&tree);
  EXPECT_TRUE(node(100)->IsService);
  EXPECT_TRUE(node(101)->IsService);
  EXPECT_FALSE(node(102)->IsService);
  EXPECT_TRUE(node(102)->Is32Bit);
  EXPECT_EQ(node(100)->HostedServices, QStringLiteral("Plug and Play ; Event Log"));
  EXPECT_EQ(node(101)->HostedServices, QString());
  // The services follow the description in brackets. Nothing stands before them here, so the cell
  // text begins with the separating blank.
  EXPECT_EQ(pm->CellText(pm->FindNode_ByID(&tree, 100), 1), QStringLiteral(" (Plug and Play ; Event Log)"));
}

TEST_F(ProcessModel, CompareHandlerPerColumn) {
  auto make = [](const char* name, const char* desc, qint64 cpu, quint64 ws, int pri, quint32 pid) {
    TVirtualNode n;
    TTreeData_Process d;
    d.FileName = QString::fromUtf8(name);
    d.Description = QString::fromUtf8(desc);
    d.CPUUsage = cpu;
    d.WorkingSet = ws;
    d.Priority = quint8(pri);
    d.PID = pid;
    n.data = d;
    return n;
  };
  // The values are picked so that a careless comparison gives the wrong sign. Compared by case,
  // "BETA.exe" would come before "alpha.exe". The low 32 bits of 5 << 32 are 0, so a working set
  // cut to 32 bits would count as smaller than 4096.
  TVirtualNode a = make("alpha.exe", "beta", 5, 5ull << 32, 2, 20);
  TVirtualNode b = make("BETA.exe", "Alpha", -1, 4096, 3, 10);
  struct {
    int column;
    int sign;  // of compare(a, b)
  } cases[] = {{0, -1}, {1, 1}, {2, -1}, {3, -1}, {4, -1}, {5, 1}, {9, 0}};
  for (const auto& c : cases) {
    const int r = TProcessManager::DefaultEvent_CompareNodes(&a, &b, c.column);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << "column " << c.column;
    // Swapping the arguments must flip the sign, otherwise a sort built on the handler has no
    // consistent order. Only the sign is compared, since the size of the result means nothing.
    const int back = TProcessManager::DefaultEvent_CompareNodes(&b, &a, c.column);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << "column " << c.column;
  }
}

TEST_F(ProcessModel, CellTexts) {
  pm->STRING_DISPLAYNAME_IDLEPROC = QStringLiteral("Leerlauf");
  src->add(0, 0, {});
  src->add(4, 0, {});
  // 5 GiB plus 1536 bytes: cut to 32 bits this would be 1 GiB plus 1536 and show as 1.00 GB.
  src->add(100, 1, QStringLiteral("C:\\Apps\\big.exe"), 0, (5ull << 30) + 1536, 0, PT::BELOW_NORMAL_PRIORITY_CLASS);
  pm->Update(&tree);
  TTreeData_Process* d = node(100);
  // Written straight into the node, because after a single update the share would be 0.
  d->CPUPercent = 12.345;
  TVirtualNode* n = pm->FindNode_ByID(&tree, 100);
  EXPECT_EQ(pm->CellText(n, 0), QStringLiteral("big.exe"));
  EXPECT_EQ(pm->CellText(n, 2), QStringLiteral("12.35%"));
  EXPECT_EQ(pm->CellText(n, 3), QStringLiteral("5.00 GB")) << "no wrap at 4 GiB";
  EXPECT_EQ(pm->CellText(n, 4), ProjectMessages::MESSAGE_PM_PRIORITY_LOWER);
  EXPECT_EQ(pm->CellText(n, 5), QStringLiteral("100"));
  EXPECT_EQ(pm->CellText(pm->FindNode_ByID(&tree, 0), 0), QStringLiteral("Leerlauf"));
  EXPECT_EQ(pm->CellText(pm->FindNode_ByID(&tree, 4), 4), QStringLiteral("N/A"));
  const struct {
    int priority;
    const QString& text;
  } names[] = {{0, ProjectMessages::MESSAGE_PM_PRIORITY_UNKNOWN}, {1, ProjectMessages::MESSAGE_PM_PRIORITY_LOW},
               {2, ProjectMessages::MESSAGE_PM_PRIORITY_LOWER},   {3, ProjectMessages::MESSAGE_PM_PRIORITY_NORMAL},
               {4, ProjectMessages::MESSAGE_PM_PRIORITY_HIGHER},  {5, ProjectMessages::MESSAGE_PM_PRIORITY_HIGH},
               {6, ProjectMessages::MESSAGE_PM_PRIORITY_REALTIME}, {7, ProjectMessages::MESSAGE_PM_PRIORITY_UNKNOWN}};
  for (const auto& c : names)
    EXPECT_EQ(TProcessManager::PriorityName(c.priority), c.text) << c.priority;
}

TEST(DevicePathToDosPath, MapsThroughTheDrivesDevices) {
  // An empty answer means the drive has no device. It must be skipped: taken as a prefix, it would
  // match any path, and the HarddiskVolume9 case would no longer come out empty.
  auto devices = [](const QString& drive) -> QString {
    if (drive == QLatin1String("C:"))
      return QStringLiteral("\\Device\\HarddiskVolume3");
    if (drive == QLatin1String("D:"))
      return QStringLiteral("\\Device\\HarddiskVolume30");
    return {};
  };
  // The device of C: is a prefix of the device of D:, so a match has to end at a backslash;
  // otherwise \Device\HarddiskVolume30\x\y.exe would become C:0\x\y.exe. Case is ignored and a
  // doubled leading backslash accepted, while a path on no known device gives an empty string.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\\Device\\HarddiskVolume3\\Windows\\notepad.exe", "C:\\Windows\\notepad.exe"},
      {"\\device\\harddiskvolume3\\a.exe", "C:\\a.exe"},
      {"\\Device\\HarddiskVolume30\\x\\y.exe", "D:\\x\\y.exe"},
      {"\\\\Device\\HarddiskVolume3\\b.exe", "C:\\b.exe"},
      {"\\Device\\HarddiskVolume9\\b.exe", ""},
      {"\\Device\\HarddiskVolume", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TProcessManager::DevicePathToDosPath(QString::fromUtf8(c.in), devices), QString::fromUtf8(c.out)) << c.in;
}

TEST(ProcessTableStat, FieldsCountAfterTheLastParenthesis) {
  // The name may itself hold blanks, brackets and newlines, so only the last closing bracket ends
  // it. Counting from 0 after it, field 1 is the parent, 16 the nice value and 19 the start time:
  // 7, 10 and 555 in the first case. Stopping at the first bracket would shift the fields of the
  // second.
  const struct {
    QByteArray text;
    const char* comm;
    win::DWORD ppid;
    int nice;
    unsigned long long start;
  } cases[] = {
      {"12 (sleep) S 7 12 12 0 -1 4194304 1 0 0 0 3 4 0 0 20 10 1 0 555 1000 9 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0",
       "sleep", 7, 10, 555},
      {"13 (a (b) c) R 1 0 0 0 -1 0 0 0 0 0 0 0 0 0 20 -5 8 0 77 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "a (b) c", 1, -5, 77},
      {"14 (x)\ny) S 2 0 0 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 88 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "x)\ny", 2, 0, 88},
  };
  for (const auto& c : cases) {
    PT::StatFields f;
    ASSERT_TRUE(PT::parseStat(c.text, &f)) << c.comm;
    EXPECT_EQ(f.comm, QString::fromUtf8(c.comm));
    EXPECT_EQ(f.ppid, c.ppid);
    EXPECT_EQ(f.nice, c.nice);
    EXPECT_EQ(f.startTime, c.start);
  }
  PT::StatFields f;
  // Text without a closing bracket, with too few fields behind it or with nothing in it is refused
  // instead of yielding half-filled fields.
  EXPECT_FALSE(PT::parseStat("15 (cut", &f));
  EXPECT_FALSE(PT::parseStat("16 (short) S 1 2 3", &f));
  EXPECT_FALSE(PT::parseStat("", &f));
}

// A child that has ended but is not reaped yet is a zombie on the host; Windows lists no
// ended process.
TEST(ProcessTableRead, AnEndedProcessNotYetReapedIsNotListed) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit leaves at once, without running the exit handlers or flushing the output buffers the
  // child copied from the test program.
  if (child == 0)
    ::_exit(0);
  const QByteArray stat = "/proc/" + QByteArray::number(child) + "/stat";
  // Waits up to 500 times 10 ms, about five seconds, for the state after the name to become Z.
  // Reading the table sooner could catch the child while it still runs and is rightly listed.
  for (int i = 0; i < 500; ++i) {
    QFile f(QString::fromLatin1(stat));
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(") Z "))
      break;
    ::usleep(10000);
  }
  QList<PT::Instance> list;
  ASSERT_TRUE(PT::read(&list));
  bool listed = false;
  // Finding the test's own process shows that the list was really filled; an empty one would also
  // lack the child.
  bool self = false;
  for (const PT::Instance& i : list) {
    listed = listed || i.pid == win::DWORD(child);
    self = self || i.pid == win::DWORD(::getpid());
  }
  // Reaping has to wait until the table is read, because it removes the zombie from /proc and
  // would leave nothing to test.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(self);
  EXPECT_FALSE(listed);
}

TEST(ProcessTablePriority, NiceAndClassesBothWays) {
  const struct {
    int nice;
    win::DWORD cls;
  } read[] = {{19, PT::IDLE_PRIORITY_CLASS},         {15, PT::IDLE_PRIORITY_CLASS},
              {14, PT::BELOW_NORMAL_PRIORITY_CLASS}, {5, PT::BELOW_NORMAL_PRIORITY_CLASS},
              {4, PT::NORMAL_PRIORITY_CLASS},        {-4, PT::NORMAL_PRIORITY_CLASS},
              {-5, PT::ABOVE_NORMAL_PRIORITY_CLASS}, {-9, PT::ABOVE_NORMAL_PRIORITY_CLASS},
              {-10, PT::HIGH_PRIORITY_CLASS},        {-20, PT::HIGH_PRIORITY_CLASS}};
  for (const auto& c : read)
    EXPECT_EQ(PT::priorityClassOfNice(c.nice, false), c.cls) << c.nice;
  // The second argument outweighs the nice value: 0 would otherwise read as normal.
  EXPECT_EQ(PT::priorityClassOfNice(0, true), PT::REALTIME_PRIORITY_CLASS);
  // Setting and reading back give the same class.
  for (win::DWORD cls : {PT::IDLE_PRIORITY_CLASS, PT::BELOW_NORMAL_PRIORITY_CLASS, PT::NORMAL_PRIORITY_CLASS,
                         PT::ABOVE_NORMAL_PRIORITY_CLASS, PT::HIGH_PRIORITY_CLASS})
    EXPECT_EQ(PT::priorityClassOfNice(PT::niceOfPriorityClass(cls), false), cls);
  // Realtime has no nice value. INT_MIN lies far outside the range -20 to 19, so it cannot be
  // mistaken for one.
  EXPECT_EQ(PT::niceOfPriorityClass(PT::REALTIME_PRIORITY_CLASS), INT_MIN);
}

} // namespace
