// The group rows of the result trees by keyboard and screen reader: Space ticks or unticks a
// group with all its rows, as a click on its box does, and the row is named by what it paints.
#include "foundation/CleanerQX20.h"
#include "cleaners/drive/FormDC.h"
#include "cleaners/registry/FormRC.h"
#include "cleaners/tests/CleanerGuiTestKit.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"

#include <QAccessible>
#include <QCheckBox>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace resulttreekeys {

// The record each node of the test tree carries. The header flag alone decides whether the
// presenter treats a node as a group row, so a group is told by its record and not by its depth.
struct Row {
  bool header = false;
  QString text;
};

// Only the fully ticked state counts. A half-ticked group (csMixedNormal) reads as not ticked
// here, so a test that means "wholly unticked" has to count the rows as well.
bool ticked(const TVirtualNode* n) { return n->checkState == TCheckState::csCheckedNormal; }

// The name a screen reader reads for the row's first cell (the cell it lands on).
QString accessibleName(TVirtualTree* tree, TVirtualNode* node) {
  // The accessible child is found by its place on the screen: the centre of the row's first cell
  // is looked for in each child's rectangle. The row must therefore be laid out, with the window
  // shown and its parent expanded, before a name is asked for.
  const QModelIndex index = tree->Model()->IndexOf(node);
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(tree);
  if (!view || !view->tableInterface())
    return u"(no table)"_s;
  const QRect cell = tree->visualRect(index);
  for (int i = 0; i < view->childCount(); ++i) {
    QAccessibleInterface* child = view->child(i);
    // Accessible rectangles are in screen coordinates while visualRect counts from the viewport,
    // so the centre is mapped before the two are compared.
    if (child && child->rect().contains(tree->viewport()->mapToGlobal(cell.center())))
      return child->text(QAccessible::Name);
  }
  return u"(no cell)"_s;
}

// A tree as a cleaner page builds it: a group header with three rows below it.
struct GroupTree {
  // The tree stands before the presenter because the presenter is built with its address. Members
  // are destroyed in reverse order, so the tree outlives the presenter too.
  TVirtualTree tree;
  TCleanerQX20 presenter{&tree};
  TVirtualNode* header = nullptr;

  // Builds the whole tree with its rows ticked and shows it. Only the header's box varies between
  // tests: with ctNone there is nothing on the group row to tick.
  explicit GroupTree(TCheckType headerBox) {
    presenter.IsHeader = [](const TVirtualNode* n) { return n->Data<Row>() && n->Data<Row>()->header; };
    // The counts are taken from the children on each call and not stored, so the header text
    // follows a tick made at any time later.
    presenter.HeaderOf = [](TVirtualTree*, TVirtualNode* n) {
      TCleanerHeader h{-1, n->Data<Row>()->text, u"Found in the temp folders"_s, PM::MESSAGE_COUNT_FILES};
      for (const auto& c : n->children)
        h.checked += ticked(c.get()) ? 1 : 0;
      // Each ticked row stands for 1024 bytes, the "1 KB" of its size cell. Three ticked rows give
      // 3072, the figure the description is compared with further down.
      h.bytes = h.checked * 1024;
      h.total = qint64(n->children.size());
      return h;
    };
    TVirtualTreeModel* m = tree.Model();
    m->SetHeader({u"Name"_s, u"Size"_s});
    m->OnGetData = [](const TVirtualNode* n, int column, int role) -> QVariant {
      // A group row gets no display text from the model, so a name read for it cannot come from
      // the cell text.
      if (role != Qt::DisplayRole || n->Data<Row>()->header)
        return {};
      return column == 0 ? QVariant(n->Data<Row>()->text) : QVariant(u"1 KB"_s);
    };
    header = m->AddChild(nullptr, Row{true, u"Temporary files"_s}, headerBox);
    // The state is written straight into the node, as for the rows below. Header and rows have to
    // be given matching states by hand, here ticked throughout.
    header->checkState = TCheckState::csCheckedNormal;
    for (const char* name : {"a.tmp", "b.tmp", "c.log"})
      m->AddChild(header, Row{false, QLatin1String(name)}, TCheckType::ctCheckBox)->checkState =
          TCheckState::csCheckedNormal;
    presenter.SpanHeaders(&tree);
    tree.resize(500, 300);
    // Rows under a closed group have no visible rectangle, and accessibleName could not find their
    // cells.
    tree.expandAll();
    tree.show();
  }
  // The key goes to the tree and acts on its current row, so the header is made current first.
  // Calling it again toggles from whatever state the last call left.
  void space() {
    tree.setFocus(Qt::OtherFocusReason);
    tree.setCurrentIndex(tree.Model()->IndexOf(header));
    QTest::keyClick(&tree, Qt::Key_Space);
  }
  // Reads the rows' own states and leaves the header's out, so the tests can check that the two
  // agree.
  int tickedRows() const {
    int n = 0;
    for (const auto& c : header->children)
      n += ticked(c.get()) ? 1 : 0;
    return n;
  }
};

TEST(ResultTreeKeys, SpaceOnAGroupRowTicksTheGroupAsAClickOnItsBoxDoes) {
  GroupTree t(TCheckType::ctTriStateCheckBox);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.tree));
  t.space();
  // This would hold for a half-ticked group too; the count of 0 on the next line shows that every
  // row lost its tick.
  EXPECT_FALSE(ticked(t.header));
  EXPECT_EQ(t.tickedRows(), 0);
  t.space();
  EXPECT_TRUE(ticked(t.header));
  EXPECT_EQ(t.tickedRows(), 3);
  // From a half-ticked group Space ticks it whole, as the click does.
  t.tree.Model()->SetCheckState(t.header->children.front().get(), TCheckState::csUncheckedNormal);
  // One row of three was unticked through the model, which works out the header's mixed state.
  // Without that state the next Space would start from the wrong place and prove nothing.
  ASSERT_EQ(t.header->checkState, TCheckState::csMixedNormal);
  t.space();
  EXPECT_EQ(t.tickedRows(), 3);
  // Space on a file row still ticks that row alone.
  t.tree.setCurrentIndex(t.tree.Model()->IndexOf(t.header->children.back().get()));
  QTest::keyClick(&t.tree, Qt::Key_Space);
  // The three ticked rows less the last one, which Space has just unticked.
  EXPECT_EQ(t.tickedRows(), 2);
}

// Grabs the same rectangle twice, once with a file row current and once with the header current.
// The pictures must differ, or nothing painted on the row would show where the keyboard is.
TEST(ResultTreeKeys, TheGroupRowTheKeyboardIsOnIsMarked) {
  GroupTree t(TCheckType::ctTriStateCheckBox);
  t.tree.activateWindow();
  // Being exposed is not enough here: a widget has keyboard focus only while its window is the
  // active one.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&t.tree));
  const QRect row = t.tree.visualRect(t.tree.Model()->IndexOf(t.header));
  t.tree.setFocus(Qt::OtherFocusReason);
  t.tree.setCurrentIndex(t.tree.Model()->IndexOf(t.header->children.front().get()));
  const QImage elsewhere = t.tree.viewport()->grab(row).toImage();
  t.tree.setCurrentIndex(t.tree.Model()->IndexOf(t.header));
  t.tree.selectionModel()->clearSelection();  // current, not selected: as after Tab into the list
  EXPECT_NE(t.tree.viewport()->grab(row).toImage(), elsewhere);
}

TEST(ResultTreeKeys, AGroupWithoutABoxKeepsItsRowsOnSpace) {
  // Without a box the header still carries csCheckedNormal from the constructor, so the test looks
  // at the rows: the three ticks must outlast the key press.
  GroupTree t(TCheckType::ctNone);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.tree));
  t.space();
  EXPECT_EQ(t.tickedRows(), 3);
}

TEST(ResultTreeKeys, AGroupRowIsNamedByWhatItPaints) {
  GroupTree t(TCheckType::ctTriStateCheckBox);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.tree));
  // The expected text comes from the presenter's own line function with 3 of 3 ticked. The check
  // of its beginning keeps the comparison from passing on two empty strings.
  const QString line1 = t.presenter.HeaderLine1(true, u"Temporary files"_s, PM::MESSAGE_COUNT_FILES, 3, 3);
  ASSERT_TRUE(line1.startsWith(u"Temporary files ("_s)) << line1.toStdString();
  EXPECT_EQ(accessibleName(&t.tree, t.header), line1);
  const QModelIndex index = t.tree.Model()->IndexOf(t.header);
  EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(),
            u"Found in the temp folders, "_s + ModuleCodes::Format_Size(3 * 1024));
  // The name follows the ticks, as the painted line does.
  t.tree.Model()->SetCheckState(t.header->children.front().get(), TCheckState::csUncheckedNormal);
  // One row has been unticked, so the same function is now asked for 2 of 3.
  EXPECT_EQ(accessibleName(&t.tree, t.header),
            t.presenter.HeaderLine1(true, u"Temporary files"_s, PM::MESSAGE_COUNT_FILES, 2, 3));
  // A file row keeps its own cell text.
  EXPECT_EQ(accessibleName(&t.tree, t.header->children.back().get()), u"c.log"_s);
}

// The cleaner pages: their group rows after a real search.
class CleanerPageGroupRows : public ::testing::Test {
protected:
  QTemporaryDir data;
  // Read while the fixture is being constructed, which is before SetUp overwrites the variable.
  QByteArray previous = qgetenv("XDG_DATA_HOME");
  testkit::TestMachine machine;
  TStripeSkinner stripe;
  testkit::OptionsRoad road;

  void SetUp() override {
    // Points the XDG data home at a temporary folder for the length of one test, so what is looked
    // up there does not depend on the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    road.onLoad = cleanertest::LoadDriveCleanerLists;
    quib_apptools2::Detect();
    ASSERT_TRUE(machine.machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    // The path is put together from global::SkinFolder, so the shipped files are installed and the
    // skin folder is resolved before this line.
    stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    // The flag belongs to the whole process. A stop left over from an earlier test would otherwise
    // meet this page's search.
    global::AbortRequested = false;
  }
  void TearDown() override {
    // MainStripe points at a member of this fixture, so it is cleared before that member is
    // destroyed.
    MainStripe = nullptr;
    // qgetenv gives an empty array both for an unset variable and for an empty one; either way the
    // variable is unset again.
    if (previous.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", previous);
  }
};

TEST_F(CleanerPageGroupRows, SpaceTicksTheTempGroupAndItsRowIsNamed) {
  const QString temp = u"C:\\Users\\tester\\AppData\\Local\\Temp\\"_s;
  for (const char* name : {"a.tmp", "b.tmp", "c.log"})
    machine.writeFile(temp + QLatin1String(name), "data");
  road.options()->CheckBox_DC4_DC->setChecked(true);
  TForm_DC page;
  // Switched off before the page is shown, so that the click below is what starts the search.
  page.AutoStartSearch = false;
  page.resize(900, 620);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  page.QuibButton_Search->Click();
  // Checked straight after the click, with no waiting: the click comes back only when the search
  // is over.
  ASSERT_TRUE(page.SEARCH_COMPLETE);
  TVirtualTree* tree = page.ResultTree;
  // The group is found by its category number, 5, and not by its text or place, as other
  // categories may have groups of their own.
  TVirtualNode* group = page.DC->Find_Header_for_ThisType(tree->Model(), 5);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->children.size(), 3u);

  const QString name = accessibleName(tree, group);
  // The name is checked for the group's own heading and for the number of its files, which leaves
  // the wording between them free.
  EXPECT_TRUE(name.startsWith(group->Data<TTreeData_DriveCleaner>()->Rare.get().HeaderText1)) << name.toStdString();
  EXPECT_TRUE(name.contains(u'3')) << name.toStdString();

  tree->setFocus(Qt::OtherFocusReason);
  tree->setCurrentIndex(tree->Model()->IndexOf(group));
  QTest::keyClick(tree, Qt::Key_Space);
  for (const auto& row : group->children)
    EXPECT_FALSE(ticked(row.get()));
  // Compared with Found_Objects less 3 and not with 0, since rows of other categories would stay
  // ticked. The second Space has to bring the three back.
  EXPECT_EQ(page.CurrentStatus.Checked_Objects, page.CurrentStatus.Found_Objects - 3);
  QTest::keyClick(tree, Qt::Key_Space);
  for (const auto& row : group->children)
    EXPECT_TRUE(ticked(row.get()));
  EXPECT_EQ(page.CurrentStatus.Checked_Objects, page.CurrentStatus.Found_Objects);
}

// The registry cleaner's page paints its finding rows too, and wraps the group rows' delegate.
TEST_F(CleanerPageGroupRows, TheRegistryCleanersRowsAreNamedAndItsGroupTakesSpace) {
  global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
  // Three shared DLL entries, lib0.dll to lib2.dll, whose value names are paths to files the test
  // does not create. They give the registry search something to find.
  for (int i = 0; i < 3; ++i)
    quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS"_s,
                             u"C:\\Gone\\lib%1.dll"_s.arg(i), 1);
  road.options()->CheckBox_RC_Shared_QX8->setChecked(true);
  TForm_RC page;
  page.AutoStartSearch = false;
  page.resize(900, 620);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  page.QuibButton_Search->Click();
  ASSERT_TRUE(page.SEARCH_COMPLETE);
  TVirtualTree* tree = page.ResultTree;
  ASSERT_GT(tree->Model()->RootNodeCount(), 0);
  // The first top-level row is taken as the group. The isHeader check below confirms it before its
  // name is compared.
  TVirtualNode* group = tree->Model()->RootNode()->children.front().get();
  ASSERT_FALSE(group->children.empty());
  // The finding rows need a cell on the screen before accessibleName can reach them.
  tree->expand(tree->Model()->IndexOf(group));

  ASSERT_TRUE(group->Data<TTreeData_RegCleaner>()->isHeader);
  EXPECT_EQ(accessibleName(tree, group), page.CleanerQX20->HeaderName(tree, group))
      << group->Data<TTreeData_RegCleaner>()->Header_Text1.toStdString();
  // The comparison above would also pass with two empty texts, so emptiness is ruled out
  // separately.
  EXPECT_FALSE(accessibleName(tree, group).isEmpty());
  TVirtualNode* finding = group->children.front().get();
  int icon = 0;
  QString line1, line2;
  // The expected texts are made from the finding's own record: the first line must be the
  // accessible name, the second the description.
  TRegistryCleaner2::Get_ItemDescription_and_Icon(*finding->Data<TTreeData_RegCleaner>(), icon, line1, line2);
  ASSERT_FALSE(line1.isEmpty());
  EXPECT_EQ(accessibleName(tree, finding), line1);
  EXPECT_EQ(tree->Model()->IndexOf(finding).data(Qt::AccessibleDescriptionRole).toString(), line2);

  tree->setFocus(Qt::OtherFocusReason);
  tree->setCurrentIndex(tree->Model()->IndexOf(group));
  // The state after a search is not taken for granted. Space must turn it round, and the rows must
  // follow the header whichever way it went.
  const bool was = ticked(group);
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_NE(ticked(group), was);
  for (const auto& row : group->children)
    EXPECT_EQ(ticked(row.get()), !was);
}

} // namespace resulttreekeys
