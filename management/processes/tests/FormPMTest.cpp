// The process manager page offscreen on processes handed in by the test: filters and their
// counts, the search box, tree and flat view, what may be done to which node, ending after the
// question, the charts' pixels, and pictures of the page, the details and the charts.
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/W7ProgressBar.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "management/processes/FormPM.h"
#include "management/processes/FormPM_Details.h"
#include "management/processes/ProcessManager_Live.h"
#include "management/processes/tests/FakeProcessSource.h"
#include "platform/Machine.h"
#include "tests/testkit/BarLayout.h"
#include "tests/testkit/TestMachine.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace ProjectMessages;
using namespace testpm;

namespace {

// Gives each test a new machine, skin and process list. The page shares src with the test, so a
// test can change the processes after the page is built and read back what the page asked the
// source to do.
class ProcessPage : public ::testing::Test {
protected:
  std::unique_ptr<testkit::TestMachine> machine;
  TStripeSkinner stripe;
  std::shared_ptr<FakeSource> src = std::make_shared<FakeSource>();

  void SetUp() override {
    machine = std::make_unique<testkit::TestMachine>();
    quib_apptools2::Detect();
    // A failed ASSERT here ends SetUp, and gtest then skips the test body but still runs TearDown.
    // The stripe below is read from the skin folder, so the files have to be installed and the
    // folder resolved first.
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    MainStripe = &stripe;
    // Answers and log are reached through static calls and outlive a test; without clearing, a
    // leftover answer could reply to the next test's question.
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();

    // Idle, System, a critical and a Windows process, an svchost service, two programs (one
    // the child of the other), a 32-bit program and a process of a system account.
    src->add(0, 0, {}, 1000);
    src->add(4, 0, {}, 100);
    src->add(300, 4, QStringLiteral("C:\\windows\\system32\\csrss.exe"), 10, 3 << 20);
    src->add(400, 300, QStringLiteral("C:\\windows\\explorer.exe"), 10, 40 << 20);
    src->add(500, 300, QStringLiteral("C:\\windows\\system32\\svchost.exe"), 10, 8 << 20);
    // S-1-5-18 is the local system account, while the default SID of a FakeProcess is an ordinary
    // user's. This is what sets svchost.exe and winedevice.exe apart in filter 4.
    src->processes[500].sid = QStringLiteral("S-1-5-18");
    src->add(600, 400, QStringLiteral("C:\\Program Files\\Editor\\editor.exe"), 10, 20 << 20);
    src->add(700, 600, QStringLiteral("C:\\Program Files\\Editor\\helper.exe"), 10, 1 << 20);
    src->add(800, 400, QStringLiteral("C:\\Old\\legacy32.exe"), 10, 2 << 20);
    src->processes[800].is32 = true;
    // Parent 1 is not in the list, so this node stays at the root and shows without rows above it
    // when it matches.
    src->add(900, 1, QStringLiteral("C:\\windows\\system32\\winedevice.exe"), 10, 1 << 20);
    src->processes[900].sid = QStringLiteral("S-1-5-18");
    src->services = {{500, QStringLiteral("Plug and Play")}};
  }
  // MainStripe points at a member of the fixture and would dangle once the fixture is destroyed.
  void TearDown() override { MainStripe = nullptr; }

  std::unique_ptr<TForm_PM> makePage() {
    auto page = std::make_unique<TForm_PM>(nullptr, src);
    // With the starter off, the tests decide when the list is refreshed, by calling the click and
    // timer handlers themselves.
    page->QuibThreadTimer_Starter->setEnabled(false);
    page->resize(1000, 700);
    page->show();
    page->RefreshClick();
    return page;
  }
  // The rows a person sees: a row shows when neither it nor any row above it is hidden.
  static QStringList visibleNames(TForm_PM& page) {
    TVirtualTree* view = page.VirtualDrawTree_PM_QX20;
    QStringList names;
    for (TVirtualNode* node : view->Model()->AllNodes()) {
      bool shown = true;
      // Qt keeps the hidden flag per row and does not set it on the children of a hidden row, so
      // the walk has to go up to the root, where parent() turns invalid.
      for (QModelIndex i = view->Model()->IndexOf(node); i.isValid(); i = i.parent())
        shown = shown && !view->isRowHidden(i.row(), i.parent());
      if (shown)
        names << page.PM->CellText(node, 0);
    }
    // Sorting makes the result independent of the tree's order. The comparison is case-sensitive
    // with capitals first, so System comes before csrss.exe in the expected lists.
    names.sort();
    return names;
  }
  static void select(TForm_PM& page, quint32 pid) {
    TVirtualNode* node = page.PM->FindNode_ByID(page.VirtualDrawTree_PM_QX20->Model(), pid);
    // A failed ASSERT returns from this helper alone; the calling test goes on with the selection
    // it had before.
    ASSERT_NE(node, nullptr);
    page.VirtualDrawTree_PM_QX20->clearSelection();
    page.VirtualDrawTree_PM_QX20->SetSelected(node, true);
  }
  static QString shotDir() {
    const QString dir = qEnvironmentVariable("TRV_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
  }
};

// Every control a person can press has a name for assistive tools, the glyph-only filter
// button too.
TEST_F(ProcessPage, EveryPressableControlIsNamed) {
  QuibAccessibility::Install();
  auto page = makePage();
  QCoreApplication::processEvents();
  // Comparing the joined names with an empty string, instead of a count with 0, makes a failure
  // print which controls lack a name.
  EXPECT_EQ(testkit::UnnamedControls(page.get()).join(u'\n').toStdString(), "");
  QAccessibleInterface* filter = QAccessible::queryAccessibleInterface(page->QuibButton2_Filter);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->text(QAccessible::Name), ProjectMessages::MESSAGE_FILTER_BUTTON);
}

TEST_F(ProcessPage, FiltersWithTheirCounts) {
  auto page = makePage();
  page->Update_PM_ComboBoxen();
  // Counts are matches, not visible rows. Filters 1 to 4 add up to 10 for 9 processes because
  // svchost.exe counts both as a Windows process and as a service. The empty list of filter 0 is
  // not compared; there the number of rows is checked.
  const struct {
    int filter;
    int count;
    QStringList names;
  } cases[] = {
      {0, 9, {}},
      {1, 3, {MESSAGE_PM_IDLE_PROC_NAME, QStringLiteral("System"), QStringLiteral("csrss.exe")}},
      // Each match shows with the rows above it in the tree (csrss.exe, explorer.exe).
      {2, 2, {QStringLiteral("csrss.exe"), QStringLiteral("explorer.exe"), QStringLiteral("svchost.exe")}},
      {3, 3,
       {QStringLiteral("csrss.exe"), QStringLiteral("editor.exe"), QStringLiteral("explorer.exe"),
        QStringLiteral("helper.exe"), QStringLiteral("legacy32.exe")}},
      {4, 2, {QStringLiteral("csrss.exe"), QStringLiteral("svchost.exe"), QStringLiteral("winedevice.exe")}},
  };
  const QString captions[5] = {MESSAGE_PM_FILTER0, MESSAGE_PM_FILTER1, MESSAGE_PM_FILTER2, MESSAGE_PM_FILTER3,
                               MESSAGE_PM_FILTER4};
  // The filters run one after another on the same page, so each step also shows that rows hidden
  // by the filter before it come back.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(page->MenuItem_Filter_Filter[c.filter]->text(),
              captions[c.filter] + QStringLiteral(" (") + QString::number(c.count) + u')');
    page->MenuItem_Filter_Filter[c.filter]->trigger();
    const QStringList names = visibleNames(*page);
    if (c.filter == 0) {
      EXPECT_EQ(names.size(), 9);
      EXPECT_EQ(page->Label_Filter->text(), Counted(MESSAGE_PROCESSES, 9));
    } else {
      EXPECT_EQ(names, c.names);
      // The label sets matches against the total: filter 3 shows five rows but reads 3/9, since
      // csrss.exe and explorer.exe are there as parents.
      EXPECT_EQ(page->Label_Filter->text(), Counted(MESSAGE_PROCESSES, 9, 1, QString::number(c.count) + QStringLiteral("/9")));
    }
  }
}

TEST_F(ProcessPage, SearchMatchesPathCompanyOrDescription) {
  auto page = makePage();
  // The matches rest on the paths, as FakeSource hands out no version block. "editor" finds
  // helper.exe too, through its folder, which makes 2, and the upper-case text shows that case is
  // ignored.
  const struct {
    const char* text;
    QStringList names;
    int matches;
  } cases[] = {
      // A match deep in the tree stands with the rows above it; the count holds the matches only.
      {"editor",
       {QStringLiteral("csrss.exe"), QStringLiteral("editor.exe"), QStringLiteral("explorer.exe"),
        QStringLiteral("helper.exe")},
       2},
      {"PROGRAM FILES\\EDITOR\\HELPER",
       {QStringLiteral("csrss.exe"), QStringLiteral("editor.exe"), QStringLiteral("explorer.exe"),
        QStringLiteral("helper.exe")},
       1},
      {"legacy", {QStringLiteral("csrss.exe"), QStringLiteral("explorer.exe"), QStringLiteral("legacy32.exe")}, 1},
      {"winedevice", {QStringLiteral("winedevice.exe")}, 1},
      // A search text longer than every field never matches.
      {"C:\\Program Files\\Editor\\editor.exe and more text than any path holds", {}, 0},
      {"nothing-like-this", {}, 0},
  };
  for (const auto& c : cases) {
    // Setting the text is enough to filter again; no button or timer is involved.
    page->CurvyEdit_Filter->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(visibleNames(*page), c.names) << c.text;
    EXPECT_EQ(page->Label_Filter->text(), Counted(MESSAGE_PROCESSES, 9, 1, QString::number(c.matches) + QStringLiteral("/9")))
        << c.text;
  }
  // The flat list shows the matches alone.
  page->MenuItem_Tree->trigger();
  page->CurvyEdit_Filter->setText(QStringLiteral("helper"));
  EXPECT_EQ(visibleNames(*page), QStringList{QStringLiteral("helper.exe")});
  // Tree view and an empty search are restored, because the expected names of the next step
  // include a parent row.
  page->MenuItem_Tree->trigger();
  page->CurvyEdit_Filter->clear();
  // With a category the search narrows it further.
  page->CurvyEdit_Filter->setText(QStringLiteral("system32"));
  page->MenuItem_Filter_Filter[2]->trigger();
  // Three paths contain system32, but of those only svchost.exe is in category 2. csrss.exe is
  // visible as its parent and is not counted, hence 1/9.
  EXPECT_EQ(visibleNames(*page), (QStringList{QStringLiteral("csrss.exe"), QStringLiteral("svchost.exe")}));
  EXPECT_EQ(page->Label_Filter->text(), Counted(MESSAGE_PROCESSES, 9, 1, QStringLiteral("1/9")));
  page->CurvyEdit_Filter->clear();
  // Clearing the search leaves the category in force, so explorer.exe returns as its second match.
  EXPECT_EQ(visibleNames(*page), (QStringList{QStringLiteral("csrss.exe"), QStringLiteral("explorer.exe"),
                                              QStringLiteral("svchost.exe")}));
}

// Each level of the tree indents the name once more: the name column widens until the deepest
// name fits beside its icon, and a tree deeper than the room allows indents less, so no name
// is cut short at any depth.
TEST_F(ProcessPage, DeepNamesFitTheirColumn) {
  // The chain hangs below helper.exe, which is already on the fourth level, so 30 more processes
  // reach level 34.
  win::DWORD parent = 700;
  win::DWORD next = 1001;
  // next and parent live outside the loop, so the chain grows: 4 processes, then 8 more to make
  // 12, then 18 more to make 30.
  for (const int chain : {4, 12, 30}) {
    for (; next <= 1000u + win::DWORD(chain); ++next) {
      src->add(next, parent, QStringLiteral("C:\\Program Files\\Editor\\plugin-%1.exe").arg(next - 1000));
      parent = next;
    }
    for (const int width : {1000, 1100}) {
      SCOPED_TRACE(width);
      SCOPED_TRACE(chain);
      auto page = makePage();
      // The page was filled at a width of 1000, so the resize to 1100 also checks that the columns
      // are fitted again when the room changes.
      page->resize(width, 700);
      QCoreApplication::processEvents();
      TVirtualTree* view = page->VirtualDrawTree_PM_QX20;
      const QFontMetrics fm(view->font());
      int checked = 0;
      for (TVirtualNode* node : view->Model()->AllNodes()) {
        const QString name = page->PM->CellText(node, 0);
        // A row inside a collapsed branch has an empty rectangle and would fail the width check,
        // so this also requires the tree to be fully expanded.
        const QRect cell = view->visualRect(view->Model()->IndexOf(node));
        EXPECT_GE(cell.width() - 24, fm.horizontalAdvance(name)) << name.toStdString();
        // An indented cell could be wide enough and still run past its column, so its right edge
        // is checked as well.
        EXPECT_LE(cell.right(), view->header()->sectionPosition(0) + view->header()->sectionSize(0));
        ++checked;
      }
      // Guards against a loop that passes because it saw too few nodes: 13, 21 and 39 are expected
      // for the three chains.
      EXPECT_EQ(checked, 9 + chain);
      // The name column takes its extra width from its neighbours, and the description must keep
      // its minimum even at the deepest chain.
      EXPECT_GE(view->header()->sectionSize(1), TForm_PM::MinDescriptionWidth);
    }
  }
}

TEST_F(ProcessPage, TreeAndFlatView) {
  auto page = makePage();
  TVirtualTreeModel* model = page->VirtualDrawTree_PM_QX20->Model();
  // Returns -1 both for a node at the root and for a pid that has no node. For 1000 the last
  // check, which expects 600, shows that the node does exist.
  auto parentPid = [&](quint32 pid) -> qint64 {
    TVirtualNode* n = page->PM->FindNode_ByID(model, pid);
    return n && n->parent != model->RootNode() ? qint64(TProcessManager::Data(n->parent)->PID) : -1;
  };
  EXPECT_EQ(parentPid(700), 600);
  EXPECT_EQ(parentPid(600), 400);
  EXPECT_EQ(parentPid(300), -1) << "a parent up to 8 leaves the node at the root";
  // A process started after the refresh comes in at the root.
  src->add(1000, 600, QStringLiteral("C:\\Program Files\\Editor\\late.exe"));
  // A timer tick adds and updates nodes but does not arrange them again; that happens when the
  // tree view is switched on below.
  page->QuibThreadTimer_PMTimer();
  EXPECT_EQ(parentPid(1000), -1);
  page->MenuItem_Tree->trigger();  // off: a flat list
  EXPECT_FALSE(page->MenuItem_Tree->isChecked());
  // The list is flat exactly when the root's direct children are all the nodes there are.
  EXPECT_EQ(model->RootNodeCount(), model->TotalCount());
  page->MenuItem_Tree->trigger();
  EXPECT_EQ(parentPid(1000), 600);
}

TEST_F(ProcessPage, WhatMayBeDoneToWhichNode) {
  auto page = makePage();
  // Idle and System allow nothing, a critical process can be looked at but not changed, and an
  // ordinary program allows everything.
  const struct {
    quint32 pid;
    bool details, terminate, priority;
  } cases[] = {
      {0, false, false, false},
      {4, false, false, false},
      {300, true, false, false},  // critical
      {600, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pid);
    select(*page, c.pid);
    EXPECT_EQ(page->QuibButton_Details->isEnabled(), c.details);
    EXPECT_EQ(page->QuibButton_Terminate->isEnabled(), c.terminate);
    EXPECT_EQ(page->QuibButton_ChangePri->isEnabled(), c.priority);
    // The menu items get their state in the popup handler, so it is called after each selection;
    // the buttons follow the selection by themselves.
    page->AdvPopupMenu_PMPopup();
    EXPECT_EQ(page->MenuItem_Terminate->isEnabled(), c.terminate);
    EXPECT_EQ(page->MenuItem_PM_Pri_High->isEnabled(), c.priority);
    EXPECT_EQ(page->MenuItem_PM_Pri_Low->isEnabled(), c.priority);
  }
  // The item of the current class is disabled.
  select(*page, 600);
  page->AdvPopupMenu_PMPopup();
  // FakeSource::add gives every process the normal class unless told otherwise, so Normal is the
  // current one for 600.
  EXPECT_FALSE(page->MenuItem_PM_Pri_Normal->isEnabled());
  page->MenuItem_PM_Pri_Lower->trigger();
  // value(0) yields a pair of zeros when nothing was recorded, so a missing request fails the
  // comparison instead of reading past the list.
  EXPECT_EQ(src->priorities.value(0), (QPair<win::DWORD, win::DWORD>{600, PT::BELOW_NORMAL_PRIORITY_CLASS}));
  // The end handler ignores a critical process even when called.
  select(*page, 300);
  // Calling the handler directly goes around the disabled button. The empty log shows that it
  // stops before asking, not merely before ending.
  page->TerminateClick();
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(src->ended.isEmpty());
}

TEST_F(ProcessPage, EndingAsksFirst) {
  auto page = makePage();
  select(*page, 700);
  // The question is asked and answered inside Click, so the answer has to be set beforehand, and
  // once per click.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  page->QuibButton_Terminate->Click();
  EXPECT_TRUE(src->ended.isEmpty());
  // ASSERT rather than EXPECT, because the next line reads element 0.
  ASSERT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_TRUE(MessageBoxes::log()[0].text.contains(QStringLiteral("helper.exe")));
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  page->QuibButton_Terminate->Click();
  ASSERT_EQ(src->ended.size(), 1);
  EXPECT_EQ(src->ended[0].first, 700u);
  // FakeSource still lists 700 after EndProcess, so the node is gone because ending removes it,
  // not because a refresh missed the process.
  EXPECT_EQ(page->PM->FindNode_ByID(page->VirtualDrawTree_PM_QX20->Model(), 700), nullptr);
}

TEST_F(ProcessPage, SearchAddressIsPercentEncoded) {
  // An unencoded & would end the q parameter and cut the name to "a b"; in the same way a # would
  // start a fragment and drop the rest.
  EXPECT_EQ(TForm_PM::SearchUrl(QStringLiteral("a b&c.exe")), QStringLiteral("https://duckduckgo.com/search?q=a%20b%26c.exe"));
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("WebSearch_Address"),
                            QStringLiteral("https://search.example/"));
  // The address from the registry replaces the default one. It ends in a slash, and the result
  // must still have a single slash before "search".
  EXPECT_EQ(TForm_PM::SearchUrl(QStringLiteral("x#y.exe")), QStringLiteral("https://search.example/search?q=x%23y.exe"));
}

TEST_F(ProcessPage, LoadBarsClampWhileTheChartTextDoesNot) {
  auto page = makePage();
  // 103 lies above the range of the bar; label, bar and LastCpu must all come out as 100.
  page->PM->LAST_CPU_PERCENTUSED = 103;
  page->MenuItem_Filter_ShowCharts->trigger();
  EXPECT_TRUE(page->Panel_InfoBar->isVisible());
  page->QuibThreadTimer_PMLiveTimer();
  EXPECT_EQ(page->Label_CPU->text(), QStringLiteral("CPU 100%"));
  EXPECT_EQ(page->W7ProgressBar_CPU->Position(), 100);
  // The figure depends on the machine running the test, so only the start of the text is fixed.
  EXPECT_TRUE(page->Label_RAM->text().startsWith(QLatin1String("RAM ")));
  EXPECT_EQ(page->LastCpu, 100);
  EXPECT_EQ(page->GridStep, 4);
  // The green text sits in the target's top right corner.
  const QImage target = page->Image32_Diagram_Core1_Target->Picture();
  // Counts pure green pixels in the top 20 rows of columns 200 to 319. Smoothed glyph edges have
  // mixed colours, so the test asks for some pixels and not for an exact number.
  int green = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 200; x < 320; ++x)
      green += target.pixel(x, y) == 0xFF00FF00;
  EXPECT_GT(green, 0);
  page->MenuItem_Filter_ShowCharts->trigger();
  EXPECT_FALSE(page->Panel_InfoBar->isVisible());
}

// Works on bare images without the page. A value v is drawn at row 100 - v, and a new value
// occupies columns 316 to 319 of the 320.
TEST(LiveChart, ScrollGridAndStipple) {
  QImage chart;
  ProcessManager_Live::InitLiveChart(chart, QSize(320, 100), true);
  // Grid lines lie on row 20 and column 20, so (5, 20) and (20, 5) are lit and (5, 5) is
  // background. The flag picks the brighter or the darker grey.
  EXPECT_EQ(chart.pixel(5, 20), 0xFF303030u);
  EXPECT_EQ(chart.pixel(20, 5), 0xFF303030u);
  EXPECT_EQ(chart.pixel(5, 5), 0xFF000000u);
  ProcessManager_Live::InitLiveChart(chart, QSize(320, 100), false);
  EXPECT_EQ(chart.pixel(5, 20), 0xFF202020u);

  ProcessManager_Live::InitLiveChart(chart, QSize(320, 100), true);
  // A marker off the grid lines, in a colour the chart does not use, makes the shift visible:
  // column 100 becomes 96.
  chart.setPixel(100, 10, 0xFF123456);
  int last = 0;
  // last goes in as the start of the line and comes out as its end. This first line climbs from 0
  // to 50, rows 100 to 50, and leaves row 30 free for the background check.
  ProcessManager_Live::AddLiveChartValue(chart, 50, last, 4);
  EXPECT_EQ(chart.pixel(96, 10), 0xFF123456u) << "scrolled 4 pixels left";
  EXPECT_EQ(last, 50);
  // The new strip: grid rows, black elsewhere, no vertical line unless the step is 0.
  EXPECT_EQ(chart.pixel(317, 40), 0xFF303030u);
  EXPECT_EQ(chart.pixel(319, 30), 0xFF000000u);
  // Repeating 50 gives a flat line on row 50, and step 0 adds the vertical grid line at column
  // 319.
  ProcessManager_Live::AddLiveChartValue(chart, 50, last, 0);
  EXPECT_EQ(chart.pixel(319, 30), 0xFF303030u);
  // A flat line at 50 is yellow; at 0 and 100 it is red.
  EXPECT_EQ(chart.pixel(316, 50), 0xFFFFFF00u);
  EXPECT_EQ(ProcessManager_Live::StippleColor(0), 0xFFFF0000u);
  EXPECT_EQ(ProcessManager_Live::StippleColor(50), 0xFFFFFF00u);
  EXPECT_EQ(ProcessManager_Live::StippleColor(100), 0xFFFF0000u);
  // Out-of-range values repeat the last one.
  ProcessManager_Live::AddLiveChartValue(chart, 250, last, 4);
  EXPECT_EQ(last, 50);
  ProcessManager_Live::AddLiveChartValue(chart, -1, last, 4);
  EXPECT_EQ(last, 50);
  // A rising line covers the rows between the two values in the new strip.
  ProcessManager_Live::AddLiveChartValue(chart, 90, last, 4);
  // From 50 to 90 the line runs from row 50 up to row 10; the loop takes the rows strictly between
  // them.
  for (int y = 11; y <= 49; ++y) {
    bool lit = false;
    // One bright pixel in the four new columns is enough for a row. The grid's grey has a red part
    // of 0x30, below 0x7F, so rows 20 and 40 do not pass on their grid line alone.
    for (int x = 316; x < 320; ++x)
      lit = lit || (qRed(chart.pixel(x, y)) >= 0x7F && qBlue(chart.pixel(x, y)) < 0x40);
    EXPECT_TRUE(lit) << y;
  }
}

// Only this program's own windows can be known: they are listed, shown or hidden, with title
// and class; another process shows none.
TEST_F(ProcessPage, DetailsListTheWindowsOfThisProgramOnly) {
  auto page = makePage();
  QWidget shown;
  shown.setWindowTitle(QStringLiteral("Probe window"));
  shown.show();
  QDialog hidden;
  hidden.setWindowTitle(QStringLiteral("Hidden probe"));
  src->add(quint32(QCoreApplication::applicationPid()), 1, QStringLiteral("C:\\Tests\\self.exe"), 10, 5 << 20, 0);
  // add turns a start time of 0 into pid * 10, which would be a made-up time for a process that is
  // really running, so 0 is put back. last() is the right entry because add appends.
  src->instances.last().startTime = 0;
  page->QuibThreadTimer_PMTimer();
  struct Case {
    quint32 pid;
    bool own;
  } cases[] = {{quint32(QCoreApplication::applicationPid()), true}, {600, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pid);
    select(*page, c.pid);
    // A new form for each process, so no rows are carried over from the one before.
    TForm_PM_Details details;
    page->READ_DETAILS_FOR_SELECTED_PROCESS(&details);
    // Keyed by title, with visibility and class as the value. Windows sharing a title would fall
    // together and make the count differ from the label.
    QHash<QString, QStringList> rows;
    for (int i = 0; i < details.ListView_Fenster->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = details.ListView_Fenster->topLevelItem(i);
      rows.insert(item->text(1), {item->text(0), item->text(2)});
    }
    EXPECT_EQ(details.Label_Windows->text(), QString::number(rows.size()));
    EXPECT_TRUE(details.PageControl->tabText(details.PageControl->indexOf(details.TabSheet_Windows))
                    .endsWith(QStringLiteral("(%1)").arg(rows.size())));
    if (!c.own) {
      EXPECT_TRUE(rows.isEmpty());
      continue;
    }
    // Other windows of the test program may be listed too, so the two probes are looked up by
    // title instead of comparing the whole list.
    EXPECT_EQ(rows.value(QStringLiteral("Probe window")), (QStringList{MESSAGE_YES, QStringLiteral("QWidget")}));
    EXPECT_EQ(rows.value(QStringLiteral("Hidden probe")), (QStringList{MESSAGE_NO, QStringLiteral("QDialog")}));
  }
}

TEST_F(ProcessPage, Pictures) {
  auto page = makePage();
  select(*page, 600);
  page->MenuItem_Filter_ShowCharts->trigger();
  // The values rise in steps of 7 and wrap below 100 (0, 7, ... 98, 5, 12 ...), so the picture
  // shows both slopes and steep drops.
  for (int i = 0; i < 30; ++i) {
    page->PM->LAST_CPU_PERCENTUSED = (i * 7) % 100;
    page->QuibThreadTimer_PMLiveTimer();
  }
  // save returns false when the file cannot be written, so a missing folder fails the test here.
  EXPECT_TRUE(page->grab().save(shotDir() + QStringLiteral("/processes_page.png")));
  EXPECT_TRUE(page->Image32_Diagram_Core1_Target->Picture().save(shotDir() + QStringLiteral("/processes_chart.png")));
  // The details of the test's own process (it is alive and readable).
  TForm_PM_Details details;
  src->add(quint32(QCoreApplication::applicationPid()), 1, QStringLiteral("C:\\Tests\\self.exe"), 10, 5 << 20, 0);
  src->instances.last().startTime = 0;
  page->QuibThreadTimer_PMTimer();
  select(*page, quint32(QCoreApplication::applicationPid()));
  page->READ_DETAILS_FOR_SELECTED_PROCESS(&details);
  EXPECT_EQ(details.Label_PID->text(), QString::number(QCoreApplication::applicationPid()));
  // Which modules and handles the process has differs between machines and runs, so the lists must
  // merely not be empty.
  EXPECT_GT(details.ListView_Module_QX19->topLevelItemCount(), 0);
  EXPECT_GT(details.ListView_Handles->topLevelItemCount(), 0);
  details.resize(560, 520);
  details.PageControl->setCurrentWidget(details.TabSheet_Windows);
  details.show();
  EXPECT_TRUE(details.grab().save(shotDir() + QStringLiteral("/processes_details_windows.png")));
  details.PageControl->setCurrentWidget(details.TabSheet_Exe);
  details.show();
  EXPECT_TRUE(details.grab().save(shotDir() + QStringLiteral("/processes_details.png")));
  details.PageControl->setCurrentWidget(details.TabSheet_Modules);
  EXPECT_TRUE(details.grab().save(shotDir() + QStringLiteral("/processes_details_modules.png")));
}

} // namespace
