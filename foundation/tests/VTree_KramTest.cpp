#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "tests/testkit/TestMachine.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <random>

using namespace VTree_Kram;

namespace {

const win::HKEY HKLM = win::HKEY_LOCAL_MACHINE;
#define kKey global::OptionsKey.get()

template <class T> T* named(QWidget* parent, const char* name) {
  auto* w = new T(parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

} // namespace

TEST(OptionStore, SingleControlsRoundTrip) {
  testkit::TestMachine machine;
  QWidget form;
  auto* box = named<QCheckBox>(&form, "CheckBox_A");
  auto* spin = named<QSpinBox>(&form, "SpinEdit_A");
  spin->setRange(0, 1000);
  auto* edit = named<QLineEdit>(&form, "Edit_A");
  box->setChecked(true);
  spin->setValue(42);
  edit->setText(QStringLiteral("hello"));
  SaveCheckedToReg(HKLM, kKey, box);
  SaveSpinValueToReg(HKLM, kKey, spin);
  SaveEditTextToReg(HKLM, kKey, edit);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, kKey, QStringLiteral("CheckBox_A")), 1);
  box->setChecked(false);
  spin->setValue(0);
  edit->clear();
  LoadCheckedFromReg(HKLM, kKey, box);
  LoadSpinValueFromReg(HKLM, kKey, spin);
  LoadEditTextFromReg(HKLM, kKey, edit);
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(spin->value(), 42);
  EXPECT_EQ(edit->text(), QStringLiteral("hello"));
  // A value of 2 and a missing value leave the design state.
  quib_REG::Reg_WriteDWord(HKLM, kKey, QStringLiteral("CheckBox_A"), 2);
  LoadCheckedFromReg(HKLM, kKey, box);
  EXPECT_TRUE(box->isChecked());
  auto* other = named<QCheckBox>(&form, "CheckBox_Missing");
  other->setChecked(true);
  LoadCheckedFromReg(HKLM, kKey, other);
  EXPECT_TRUE(other->isChecked());
  // Numbers load into edits as decimal text.
  quib_REG::Reg_WriteDWord(HKLM, kKey, QStringLiteral("Edit_A"), 77);
  LoadEditTextFromReg(HKLM, kKey, edit);
  EXPECT_EQ(edit->text(), QStringLiteral("77"));
}

TEST(OptionStore, InvertedCheckBoxAndMenuItem) {
  testkit::TestMachine machine;
  QCheckBox box;
  box.setChecked(true);
  SaveCheckBoxToReg(HKLM, kKey, QStringLiteral("HideThing"), true, &box);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, kKey, QStringLiteral("HideThing")), 0);
  box.setChecked(false);
  LoadCheckBoxFromReg(HKLM, kKey, QStringLiteral("HideThing"), true, &box);
  EXPECT_TRUE(box.isChecked());
  QAction item;
  item.setObjectName(QStringLiteral("MenuItem_X"));
  item.setCheckable(true);
  EXPECT_FALSE(LoadMenuCheckFromReg(HKLM, kKey, &item));
  item.setChecked(true);
  EXPECT_TRUE(SaveMenuCheckToReg(HKLM, kKey, &item));
  item.setChecked(false);
  EXPECT_TRUE(LoadMenuCheckFromReg(HKLM, kKey, &item));
  EXPECT_TRUE(item.isChecked());
  // A plain menu item (not toggling itself) still takes the stored check mark.
  QAction plainItem;
  plainItem.setObjectName(QStringLiteral("MenuItem_X"));
  EXPECT_TRUE(LoadMenuCheckFromReg(HKLM, kKey, &plainItem));
  EXPECT_TRUE(plainItem.isChecked());
}

TEST(OptionStore, RadioGroupUnderFirstDashLast) {
  testkit::TestMachine machine;
  QWidget form;
  auto* a = named<QRadioButton>(&form, "RadioButton_A");
  auto* b = named<QRadioButton>(&form, "RadioButton_B");
  auto* c = named<QRadioButton>(&form, "RadioButton_C");
  const QList<QAbstractButton*> group{a, b, c};
  const QString name = QStringLiteral("RadioButton_A-RadioButton_C");
  quib_REG::Reg_WriteString(HKLM, kKey, name, QStringLiteral("radiobutton_b"));
  a->setChecked(true);
  LoadRadioGroupFromReg(HKLM, kKey, group);
  EXPECT_TRUE(b->isChecked());
  EXPECT_FALSE(a->isChecked());
  c->setChecked(true);
  SaveRadioGroupToReg(HKLM, kKey, group);
  EXPECT_EQ(quib_REG::Reg_ReadString(HKLM, kKey, name), QStringLiteral("RadioButton_C"));
  // Nothing checked: the stored name stays.
  c->setAutoExclusive(false);
  c->setChecked(false);
  SaveRadioGroupToReg(HKLM, kKey, group);
  EXPECT_EQ(quib_REG::Reg_ReadString(HKLM, kKey, name), QStringLiteral("RadioButton_C"));
  // A text matching no button changes nothing.
  quib_REG::Reg_WriteString(HKLM, kKey, name, QStringLiteral("Nope"));
  b->setChecked(true);
  LoadRadioGroupFromReg(HKLM, kKey, group);
  EXPECT_TRUE(b->isChecked());
}

// What is read without the controls is what loading puts into them, for every stored state.
TEST(OptionStore, ReadingWithoutControlsGivesWhatLoadingSets) {
  testkit::TestMachine machine;
  const QString box = QStringLiteral("CheckBox_Read");
  const std::function<void()> boxStates[] = {
      [&] { quib_REG::Reg_DeleteValue(HKLM, kKey, box); },
      [&] { quib_REG::Reg_WriteDWord(HKLM, kKey, box, 0); },
      [&] { quib_REG::Reg_WriteDWord(HKLM, kKey, box, 1); },
      [&] { quib_REG::Reg_WriteDWord(HKLM, kKey, box, 7); },
      [&] { quib_REG::Reg_WriteString(HKLM, kKey, box, QStringLiteral("1")); },
  };
  for (std::size_t i = 0; i < std::size(boxStates); ++i) {
    boxStates[i]();
    for (bool before : {false, true}) {
      SCOPED_TRACE(testing::Message() << "box state " << i << ", checked before " << before);
      QWidget form;
      auto* b = named<QCheckBox>(&form, "CheckBox_Read");
      b->setChecked(before);
      LoadCheckedFromReg(HKLM, kKey, b);
      EXPECT_EQ(ReadCheckedFromReg(HKLM, kKey, box, before), b->isChecked());
    }
  }
  const QString group = QStringLiteral("RadioButton_A-RadioButton_C");
  const QStringList names = {QStringLiteral("RadioButton_A"), QStringLiteral("RadioButton_B"), QStringLiteral("RadioButton_C")};
  for (const char* stored : {"", "radiobutton_b", "RADIOBUTTON_C", "Nope"}) {
    if (*stored)
      quib_REG::Reg_WriteString(HKLM, kKey, group, QString::fromLatin1(stored));
    else
      quib_REG::Reg_DeleteValue(HKLM, kKey, group);
    for (int before : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "stored '" << stored << "', chosen before " << before);
      QWidget form;
      QList<QAbstractButton*> buttons;
      for (const QString& n : names)
        buttons << named<QRadioButton>(&form, qPrintable(n));
      buttons.at(before)->setChecked(true);
      LoadRadioGroupFromReg(HKLM, kKey, buttons);
      QString checked;
      for (QAbstractButton* b : buttons)
        if (b->isChecked()) checked = b->objectName();
      EXPECT_EQ(ReadRadioGroupFromReg(HKLM, kKey, names, names.at(before)), checked);
    }
  }
}

TEST(OptionStore, CheckListsAndListViewsAreRewrittenOnSave) {
  testkit::TestMachine machine;
  const QString key = kKey + QStringLiteral("\\CheckList");
  quib_REG::Reg_WriteDWord(HKLM, key, QString(), 1);  // unnamed default value is skipped
  quib_REG::Reg_WriteDWord(HKLM, key, QStringLiteral("Stale"), 1);
  QListWidget list;
  for (const char* t : {"One", "Two"}) {
    auto* item = new QListWidgetItem(QString::fromLatin1(t), &list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(t[1] == 'n' ? Qt::Checked : Qt::Unchecked);
  }
  SaveCheckListToReg(HKLM, key, &list);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKLM, key, QStringLiteral("Stale")));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, key, QStringLiteral("One")), 1);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, key, QStringLiteral("Two")), 0);
  quib_REG::Reg_WriteDWord(HKLM, key, QString(), 1);
  QListWidget loaded;
  LoadCheckListFromReg(HKLM, key, &loaded);
  ASSERT_EQ(loaded.count(), 2);
  EXPECT_EQ(loaded.findItems(QStringLiteral("One"), Qt::MatchExactly).first()->checkState(), Qt::Checked);
  EXPECT_EQ(loaded.findItems(QStringLiteral("Two"), Qt::MatchExactly).first()->checkState(), Qt::Unchecked);
  QListWidget empty;
  SaveCheckListToReg(HKLM, key, &empty);
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKLM, key));

  const QString viewKey = kKey + QStringLiteral("\\ListView");
  QListWidget view;
  auto* f = new QListWidgetItem(QStringLiteral("C:\\Temp"), &view);
  f->setData(ImageIndexRole, 0);
  auto* g = new QListWidgetItem(QStringLiteral("C:\\a.txt"), &view);
  g->setData(ImageIndexRole, 1);
  SaveListViewToReg(HKLM, viewKey, &view);
  QListWidget view2;
  LoadListViewFromReg(HKLM, viewKey, &view2);
  ASSERT_EQ(view2.count(), 2);
  const auto found = view2.findItems(QStringLiteral("C:\\a.txt"), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found.first()->data(ImageIndexRole).toInt(), 1);
}

namespace {

struct TTreeData_Test {
  QString name;
  int size;
};

class Tree : public ::testing::Test {
protected:
  void SetUp() override {
    tree.Model()->SetHeader({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Info")});
    tree.Model()->OnGetData = [](const TVirtualNode* n, int column, int role) -> QVariant {
      if (role != Qt::DisplayRole) return {};
      const auto* d = n->Data<TTreeData_Test>();
      return column == 0 ? QVariant(d->name) : QVariant(d->size);
    };
    tree.Model()->OnCompareNodes = [](const TVirtualNode* a, const TVirtualNode* b, int column) {
      const auto *x = a->Data<TTreeData_Test>(), *y = b->Data<TTreeData_Test>();
      return column == 1 ? x->size - y->size : x->name.compare(y->name);
    };
    header = tree.Model()->AddChild(nullptr, TTreeData_Test{QStringLiteral("group"), 0}, TCheckType::ctTriStateCheckBox);
    for (int i = 0; i < 3; ++i)
      kids[i] = tree.Model()->AddChild(header, TTreeData_Test{QStringLiteral("k%1").arg(i), 3 - i}, TCheckType::ctTriStateCheckBox);
    plain = tree.Model()->AddChild(nullptr, TTreeData_Test{QStringLiteral("plain"), 9});
  }
  TVirtualTree tree;
  TVirtualNode* header = nullptr;
  TVirtualNode* kids[3] = {};
  TVirtualNode* plain = nullptr;
};

} // namespace

TEST_F(Tree, ModelIsConsistent) {
  QAbstractItemModelTester tester(tree.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  tree.Model()->AddChild(kids[0], TTreeData_Test{QStringLiteral("deep"), 1});
  tree.Model()->DeleteNode(kids[1]);
  tree.Model()->SortTree(1, Qt::AscendingOrder);
  EXPECT_EQ(tree.Model()->TotalCount(), 5);
}

// Sorting many rows, by their shown texts and by a comparer that asks for the rows' indexes as it
// goes: every row lands in order and each node's index is its new place.
TEST(TreeModel, SortingManyRowsKeepsEveryIndexSound) {
  for (const bool byComparer : {false, true}) {
    SCOPED_TRACE(byComparer ? "comparer" : "shown texts");
    TVirtualTreeModel m;
    m.OnGetData = [](const TVirtualNode* n, int, int role) -> QVariant {
      return role == Qt::DisplayRole ? QVariant(n->Data<TTreeData_Test>()->name) : QVariant();
    };
    if (byComparer)
      m.OnCompareNodes = [&m](const TVirtualNode* a, const TVirtualNode* b, int column) {
        EXPECT_TRUE(m.IndexOf(a, column).isValid());
        return a->Data<TTreeData_Test>()->size - b->Data<TTreeData_Test>()->size;
      };
    for (int i = 0; i < 300; ++i) {
      const int key = (i * 7919) % 300;
      m.AddChild(nullptr, TTreeData_Test{QStringLiteral("row %1").arg(key, 3, 10, QLatin1Char('0')), key});
    }
    m.SortTree(0, Qt::DescendingOrder);
    for (int row = 0; row < 300; ++row) {
      const QModelIndex at = m.index(row, 0);
      ASSERT_EQ(at.data().toString(), QStringLiteral("row %1").arg(299 - row, 3, 10, QLatin1Char('0')));
      EXPECT_EQ(m.IndexOf(m.NodeFromIndex(at), 0).row(), row);
    }
  }
}

// A search adds its rows folder by folder: they land in order after the rows there before, each
// insertion announced with its rows, with their check boxes; and the list grows in steps instead
// of being copied whole for every folder (which made a search of many folders grow with the
// square of its findings).
TEST(TreeModel, RowsAddedFolderByFolderKeepTheirOrderAndTheListGrowsInSteps) {
  TVirtualTreeModel m;
  TVirtualNode* first = m.AddChild(nullptr, TTreeData_Test{QStringLiteral("there before"), 0});
  // Each insertion is announced with exactly its rows, after the rows before it.
  int announced = 1;
  QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&](const QModelIndex& parent, int from, int to) {
    EXPECT_FALSE(parent.isValid());
    EXPECT_EQ(from, announced);
    announced = to + 1;
  });
  constexpr int kFolders = 2000, kPerFolder = 3;
  int grows = 0;
  size_t capacity = m.RootNode()->children.capacity();
  for (int folder = 0; folder < kFolders; ++folder) {
    std::vector<std::any> rows;
    for (int i = 0; i < kPerFolder; ++i)
      rows.emplace_back(TTreeData_Test{QString(), folder * kPerFolder + i});
    m.AddChildren(nullptr, std::move(rows), TCheckType::ctCheckBox, TCheckState::csCheckedNormal);
    if (m.RootNode()->children.capacity() != capacity) {
      capacity = m.RootNode()->children.capacity();
      ++grows;
    }
  }
  ASSERT_EQ(m.RootNodeCount(), 1 + kFolders * kPerFolder);
  EXPECT_EQ(announced, m.RootNodeCount());
  EXPECT_EQ(m.RootNode()->children.front().get(), first);
  for (int i = 0; i < kFolders * kPerFolder; ++i) {
    const TVirtualNode* n = m.RootNode()->children[size_t(1 + i)].get();
    ASSERT_EQ(n->Data<TTreeData_Test>()->size, i);
    EXPECT_EQ(n->parent, m.RootNode());
    EXPECT_EQ(n->checkState, TCheckState::csCheckedNormal);
  }
  EXPECT_LT(grows, 40) << "the list was copied for most of the " << kFolders << " folders";
}

namespace deletenodes {

// A random tree whose nodes carry their number, built the same way for each seed. Roots: the
// top level's row count (0: a random few).
std::vector<TVirtualNode*> buildTree(TVirtualTreeModel& m, std::mt19937& rng, int roots = 0) {
  std::vector<TVirtualNode*> all;
  int id = 0;
  std::function<void(TVirtualNode*, int)> fill = [&](TVirtualNode* parent, int depth) {
    const int count = depth == 0 ? (roots > 0 ? roots : int(rng() % 6) + 1) : depth < 3 ? int(rng() % 40) : 0;
    std::vector<std::any> rows;
    for (int i = 0; i < count; ++i) rows.emplace_back(TTreeData_Test{QString(), id++});
    m.AddChildren(parent, std::move(rows));
    TVirtualNode* p = parent ? parent : m.RootNode();
    for (const auto& c : p->children) {
      all.push_back(c.get());
      if (rng() % 3 == 0) fill(c.get(), depth + 1);
    }
  };
  fill(nullptr, 0);
  return all;
}

// Some seeds grow a wide tree, so a pick spans more parents than the model tells by flags and
// takes its hashed road.
std::vector<TVirtualNode*> buildForest(TVirtualTreeModel& m, std::mt19937& rng, unsigned seed) {
  return buildTree(m, rng, seed % 4 == 0 ? 40 : 0);
}

// Random picks: scattered rows for some seeds, one run for others, most rows for the rest, and
// the first one listed twice.
std::vector<size_t> pickRows(size_t count, unsigned seed) {
  std::mt19937 pick(seed * 7919u);
  const unsigned mode = seed % 3;
  const size_t from = pick() % count, length = pick() % 30 + 1;
  std::vector<size_t> picked;
  for (size_t i = 0; i < count; ++i) {
    const bool take = mode == 0 ? pick() % 4 == 0 : mode == 1 ? i >= from && i < from + length : pick() % 10 != 0;
    if (take) picked.push_back(i);
  }
  if (!picked.empty()) picked.push_back(picked.front());
  return picked;
}

QString shape(const TVirtualNode* n) {
  QString out;
  for (const auto& c : n->children) {
    EXPECT_EQ(c->parent, n);
    out += QString::number(c->Data<TTreeData_Test>()->size);
    if (!c->children.empty()) out += u'(' + shape(c.get()) + u')';
    out += u',';
  }
  return out;
}

// The same random forest twice, one model watched by Qt's model tester, and the rows picked.
struct TwinForests {
  explicit TwinForests(unsigned seed) : rngFast(seed), rngPlain(seed) {
    fast.SetHeader({QStringLiteral("name"), QStringLiteral("size")});
    fastAll = buildForest(fast, rngFast, seed);
    plainAll = buildForest(plain, rngPlain, seed);
    picked = pickRows(fastAll.size(), seed);
    for (size_t i = 0; i < fastAll.size(); i += 5) held.emplace_back(fast.IndexOf(fastAll[i], int(i % 2)));
    for (size_t i : picked) fastPicked.push_back(fastAll[i]);
  }
  std::mt19937 rngFast, rngPlain;
  TVirtualTreeModel fast, plain;
  QAbstractItemModelTester tester{&fast, QAbstractItemModelTester::FailureReportingMode::Fatal};
  std::vector<TVirtualNode*> fastAll, plainAll;
  std::vector<size_t> picked;
  // Every fifth row's index as a view holds it, and the picked rows of the watched model.
  std::vector<QPersistentModelIndex> held;
  std::vector<TVirtualNode*> fastPicked;
};

} // namespace deletenodes

// Every node, walked without a call per node, comes in the order a recursive depth-first walk
// gives: over random trees, an empty one and a deep chain with rows beside each link.
TEST(TreeModel, AllNodesListsEveryNodeDepthFirstAsARecursiveWalk) {
  const auto walked = [](const TVirtualNode* root) {
    std::vector<TVirtualNode*> out;
    std::function<void(const TVirtualNode*)> walk = [&](const TVirtualNode* n) {
      for (const auto& c : n->children) {
        out.push_back(c.get());
        walk(c.get());
      }
    };
    walk(root);
    return out;
  };
  for (unsigned seed = 0; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    TVirtualTreeModel m;
    std::mt19937 rng(seed);
    if (seed == 1) {
      TVirtualNode* link = nullptr;
      for (int depth = 0; depth < 300; ++depth) {
        std::vector<std::any> rows;
        for (int i = 0; i < 3; ++i) rows.emplace_back(TTreeData_Test{QString(), depth * 3 + i});
        m.AddChildren(link, std::move(rows));
        link = (link ? link : m.RootNode())->children[size_t(depth % 3)].get();
      }
    } else if (seed > 1) {
      deletenodes::buildTree(m, rng);
    }
    const std::vector<TVirtualNode*> expected = walked(m.RootNode());
    EXPECT_EQ(m.AllNodes(), expected);
    EXPECT_EQ(m.TotalCount(), int(expected.size()));
  }
}

// A column stands one way, its title with its cells: sizes to the right under a title that ends
// where they end. The row handler is not asked, so no cell can stand apart from its title.
TEST(TreeModel, ColumnTitlesStandAsTheirCells) {
  TVirtualTreeModel m;
  m.SetHeader({QStringLiteral("Object"), QStringLiteral("Size"), QStringLiteral("Share")});
  int asked = 0;
  m.OnGetData = [&asked](const TVirtualNode*, int column, int role) -> QVariant {
    if (role == Qt::TextAlignmentRole) {
      ++asked;
      return int(Qt::AlignLeft);
    }
    return role == Qt::DisplayRole ? QVariant(QString::number(column)) : QVariant();
  };
  m.SetColumnAlignment(1, Qt::AlignRight);
  m.SetColumnAlignment(2, Qt::AlignHCenter);
  TVirtualNode* parent = m.AddChild(nullptr, TTreeData_Test{});
  TVirtualNode* child = m.AddChild(parent, TTreeData_Test{});
  for (int column = 0; column < 3; ++column) {
    const QVariant title = m.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
    for (const TVirtualNode* n : {parent, child})
      EXPECT_EQ(m.data(m.IndexOf(n, column), Qt::TextAlignmentRole), title) << column;
  }
  EXPECT_FALSE(m.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).isValid());
  EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(m.headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
  EXPECT_EQ(asked, 0);
}

// Deleting many rows at once leaves the same tree as deleting them one by one, over random trees
// and random picks (runs of rows, scattered rows, nodes below other picked nodes, nodes picked
// twice); the views' indexes of kept rows follow them and those of deleted rows become invalid.
TEST(TreeModel, DeleteNodesLeavesWhatDeletingOneByOneLeaves) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    deletenodes::TwinForests twins(seed);
    TVirtualTreeModel& fast = twins.fast;
    TVirtualTreeModel& plain = twins.plain;
    const std::vector<TVirtualNode*>& fastAll = twins.fastAll;
    const std::vector<TVirtualNode*>& plainAll = twins.plainAll;
    ASSERT_EQ(fastAll.size(), plainAll.size());
    const std::vector<size_t>& picked = twins.picked;
    std::vector<QPersistentModelIndex>& held = twins.held;
    const std::vector<TVirtualNode*>& fastPicked = twins.fastPicked;

    // What stays: not picked, and no picked node above it.
    std::vector<bool> stays(fastAll.size(), true);
    for (size_t i : picked) stays[i] = false;
    std::vector<int> idOf(fastAll.size());
    for (size_t i = 0; i < fastAll.size(); ++i) {
      idOf[i] = fastAll[i]->Data<TTreeData_Test>()->size;
      for (const TVirtualNode* up = fastAll[i]->parent; up && stays[i]; up = up->parent)
        for (size_t j : picked)
          if (fastAll[j] == up) stays[i] = false;
    }
    for (const TVirtualNode* n : fastAll) n->indexInParent();  // remembered rows go stale below
    fast.DeleteNodes(fastPicked);

    // The plain way: one by one, topmost first, skipping what went with its parent.
    std::vector<bool> plainGone(plainAll.size(), false);
    for (size_t i : picked) {
      if (plainGone[i]) continue;
      TVirtualNode* n = plainAll[i];
      std::function<void(const TVirtualNode*)> mark = [&](const TVirtualNode* under) {
        for (const auto& c : under->children) {
          const auto it = std::find(plainAll.begin(), plainAll.end(), c.get());
          plainGone[size_t(it - plainAll.begin())] = true;
          mark(c.get());
        }
      };
      mark(n);
      plainGone[i] = true;
      plain.DeleteNode(n);
    }
    ASSERT_EQ(deletenodes::shape(fast.RootNode()), deletenodes::shape(plain.RootNode()));
    // A node's row as remembered agrees with a plain search of its siblings.
    for (const TVirtualNode* n : fast.AllNodes()) {
      const auto& siblings = n->parent->children;
      const auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == n; });
      ASSERT_EQ(n->indexInParent(), int(at - siblings.begin()));
    }

    for (size_t k = 0, i = 0; i < fastAll.size(); i += 5, ++k) {
      if (!stays[i]) {
        EXPECT_FALSE(held[k].isValid()) << idOf[i];
        continue;
      }
      ASSERT_TRUE(held[k].isValid()) << idOf[i];
      EXPECT_EQ(fast.NodeFromIndex(held[k]), fastAll[i]);
      EXPECT_EQ(held[k].row(), fastAll[i]->indexInParent());
      EXPECT_EQ(held[k].column(), int(i % 2));
    }
  }
}

// Moving many nodes at once leaves the same tree as moving them one by one in the given order,
// over random trees, picks and targets (a node with its parent, a node twice, a target below a
// picked node, when nothing moves); the views' indexes follow every node.
TEST(TreeModel, MoveNodesLeavesWhatMovingOneByOneLeaves) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    deletenodes::TwinForests twins(seed);
    TVirtualTreeModel& fast = twins.fast;
    TVirtualTreeModel& plain = twins.plain;
    const std::vector<TVirtualNode*>& fastAll = twins.fastAll;
    const std::vector<TVirtualNode*>& plainAll = twins.plainAll;
    ASSERT_EQ(fastAll.size(), plainAll.size());
    const std::vector<size_t>& picked = twins.picked;
    std::vector<QPersistentModelIndex>& held = twins.held;
    const std::vector<TVirtualNode*>& fastPicked = twins.fastPicked;
    // The top level for some seeds, a random node (maybe a picked one or below one) for others.
    const size_t target = seed % 2 ? fastAll.size() : std::mt19937(seed)() % fastAll.size();
    TVirtualNode* fastTarget = target < fastAll.size() ? fastAll[target] : nullptr;
    TVirtualNode* plainTarget = target < plainAll.size() ? plainAll[target] : nullptr;

    for (const TVirtualNode* n : fastAll) n->indexInParent();  // remembered rows go stale below
    fast.MoveNodes(fastPicked, fastTarget);

    // The plain way: nothing when the target is a picked node or lies below one, else one by
    // one in the given order, each node once.
    bool refused = false;
    for (const TVirtualNode* up = plainTarget; up && !refused; up = up->parent)
      for (size_t i : picked) refused = refused || plainAll[i] == up;
    std::vector<bool> moved(plainAll.size(), false);
    for (size_t i : picked) {
      if (refused || moved[i]) continue;
      moved[i] = true;
      ASSERT_TRUE(plain.MoveNode(plainAll[i], plainTarget));
    }
    ASSERT_EQ(deletenodes::shape(fast.RootNode()), deletenodes::shape(plain.RootNode()));
    for (const TVirtualNode* n : fast.AllNodes()) {
      const auto& siblings = n->parent->children;
      const auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == n; });
      ASSERT_EQ(n->indexInParent(), int(at - siblings.begin()));
    }
    for (size_t k = 0, i = 0; i < fastAll.size(); i += 5, ++k) {
      ASSERT_TRUE(held[k].isValid());
      EXPECT_EQ(fast.NodeFromIndex(held[k]), fastAll[i]);
      EXPECT_EQ(held[k].row(), fastAll[i]->indexInParent());
      EXPECT_EQ(held[k].column(), int(i % 2));
    }
  }
}

namespace moverecords {

// A model's top level as the moved records left it: each row's number (or "-" for a row without
// a record), box, state, whether it shows, and its child count.
QString topRows(TVirtualTreeModel& m) {
  QString out;
  for (const auto& c : m.RootNode()->children) {
    EXPECT_EQ(c->parent, m.RootNode());
    const auto* r = c->Data<TTreeData_Test>();
    out += (r ? QString::number(r->size) : QStringLiteral("-")) + u'/' + QString::number(int(c->checkType)) + u'/' +
           QString::number(int(c->checkState)) + u'/' + QString::number(c->visible) + u'/' +
           QString::number(c->children.size()) + u',';
  }
  return out;
}

// Rows a cleaner moves after a deletion: the children of a few parents, none below another
// picked one, in the tree's order or shuffled.
std::vector<size_t> pickFewParents(const std::vector<TVirtualNode*>& all, unsigned seed) {
  std::mt19937 pick(seed * 31337u);
  std::vector<const TVirtualNode*> parents;
  for (int k = int(pick() % 3) + 1; k > 0; --k) parents.push_back(all[pick() % all.size()]->parent);
  std::vector<size_t> picked;
  for (size_t i = 0; i < all.size(); ++i)
    if (std::find(parents.begin(), parents.end(), all[i]->parent) != parents.end() && pick() % 5 != 0)
      picked.push_back(i);
  const auto below = [&](size_t i) {
    for (const TVirtualNode* up = all[i]->parent; up; up = up->parent)
      for (size_t j : picked)
        if (all[j] == up) return true;
    return false;
  };
  std::vector<size_t> kept;
  for (size_t i : picked)
    if (!below(i)) kept.push_back(i);
  if (seed % 2) std::shuffle(kept.begin(), kept.end(), pick);
  return kept;
}

} // namespace moverecords

// Moving the records of many rows to another tree leaves both trees as making a new node for each
// record leaves them, over random trees and picks: rows of a few parents (handed over as they
// are), and rows listed twice, below another picked row or of many parents (the plain way); the
// views' indexes of rows that stay follow them.
TEST(TreeModel, MoveRecordsToLeavesWhatNewNodesLeave) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    for (const bool fewParents : {true, false}) {
      SCOPED_TRACE(testing::Message() << seed << (fewParents ? " few parents" : " as picked"));
      deletenodes::TwinForests twins(seed);
      const std::vector<size_t> picked = fewParents ? moverecords::pickFewParents(twins.fastAll, seed) : twins.picked;
      std::vector<TVirtualNode*> fastPicked, plainPicked;
      std::mt19937 marks(seed);
      for (size_t i = 0; i < twins.fastAll.size(); ++i) {
        // Boxes, states and hidden rows the move must not carry over.
        const auto state = TCheckState(marks() % 6);
        const bool visible = marks() % 4 != 0;
        for (TVirtualNode* n : {twins.fastAll[i], twins.plainAll[i]}) {
          n->checkType = TCheckType::ctCheckBox;
          n->checkState = state;
          n->visible = visible;
        }
      }
      for (size_t i : picked) {
        fastPicked.push_back(twins.fastAll[i]);
        plainPicked.push_back(twins.plainAll[i]);
      }
      std::vector<bool> stays(twins.fastAll.size(), true);
      for (size_t i = 0; i < twins.fastAll.size(); ++i)
        for (const TVirtualNode* up = twins.fastAll[i]; up && stays[i]; up = up->parent)
          stays[i] = std::find(fastPicked.begin(), fastPicked.end(), up) == fastPicked.end();

      TVirtualTreeModel fastTarget, plainTarget;
      QAbstractItemModelTester targetTester(&fastTarget, QAbstractItemModelTester::FailureReportingMode::Fatal);
      for (TVirtualTreeModel* t : {&fastTarget, &plainTarget}) t->AddChild(nullptr, TTreeData_Test{QString(), -7});
      for (const TVirtualNode* n : twins.fastAll) n->indexInParent();  // remembered rows go stale below
      twins.fast.MoveRecordsTo(fastPicked, &fastTarget, TCheckType::ctCheckBox);
      twins.plain.MoveRecordsToNewNodes(plainPicked, &plainTarget, TCheckType::ctCheckBox);

      ASSERT_EQ(deletenodes::shape(twins.fast.RootNode()), deletenodes::shape(twins.plain.RootNode()));
      ASSERT_EQ(moverecords::topRows(fastTarget), moverecords::topRows(plainTarget));
      if (fewParents)
        for (size_t k = 0; k < fastPicked.size(); ++k)
          ASSERT_EQ(fastTarget.RootNode()->children[k + 1].get(), fastPicked[k]) << "not handed over";
      for (const TVirtualNode* n : twins.fast.AllNodes()) {
        const auto& siblings = n->parent->children;
        const auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == n; });
        ASSERT_EQ(n->indexInParent(), int(at - siblings.begin()));
      }
      for (size_t k = 0, i = 0; i < twins.fastAll.size(); i += 5, ++k) {
        ASSERT_EQ(twins.held[k].isValid(), bool(stays[i]));
        if (stays[i]) EXPECT_EQ(twins.fast.NodeFromIndex(twins.held[k]), twins.fastAll[i]);
      }
    }
  }
}

// Spanning only the rows a call names leaves every row spanned as telling every row does, over
// random trees whose rows are deleted, moved and added between calls (a spanned row deleted, a
// spanned row moved elsewhere, a row spanned twice, no row at all).
TEST(TreeView, SpanningTheNamedRowsLeavesWhatTellingEveryRowLeaves) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(seed);
    TVirtualTree fastTree, plainTree;
    std::mt19937 rngFast(seed), rngPlain(seed), pick(seed * 104729u);
    deletenodes::buildForest(*fastTree.Model(), rngFast, seed);
    deletenodes::buildForest(*plainTree.Model(), rngPlain, seed);
    const auto spans = [](TVirtualTree& t) {
      QString out;
      std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < t.Model()->rowCount(parent); ++r) {
          out += t.isFirstColumnSpanned(r, parent) ? u'S' : u'.';
          walk(t.Model()->index(r, 0, parent));
        }
        out += u'|';
      };
      walk(QModelIndex());
      return out;
    };
    for (int round = 0; round < 6; ++round) {
      SCOPED_TRACE(round);
      const std::vector<TVirtualNode*> fastAll = fastTree.Model()->AllNodes();
      const std::vector<TVirtualNode*> plainAll = plainTree.Model()->AllNodes();
      ASSERT_EQ(fastAll.size(), plainAll.size());
      QModelIndexList fastRows, plainRows;
      const unsigned share = round == 3 ? 0 : pick() % 4 + 1;  // round 3: no row
      for (size_t i = 0; i < fastAll.size(); ++i)
        if (share > 0 && pick() % (share * 2) == 0) {
          fastRows << fastTree.Model()->IndexOf(fastAll[i], int(pick() % 2));
          plainRows << plainTree.Model()->IndexOf(plainAll[i]);
        }
      if (!fastRows.isEmpty()) {
        fastRows << fastRows.front();
        plainRows << plainRows.front();
      }
      fastTree.SpanFirstColumnOnly(fastRows);
      plainTree.SpanFirstColumnOnlyPlain(plainRows);
      ASSERT_EQ(spans(fastTree), spans(plainTree));
      if (fastAll.empty())
        break;
      // The same changes to both: some rows deleted, some moved below another row, a few added.
      std::vector<TVirtualNode*> fastGone, plainGone, fastMoved, plainMoved;
      for (size_t i = 0; i < fastAll.size(); ++i) {
        const unsigned r = pick() % 10;
        if (r == 0) {
          fastGone.push_back(fastAll[i]);
          plainGone.push_back(plainAll[i]);
        } else if (r == 1) {
          fastMoved.push_back(fastAll[i]);
          plainMoved.push_back(plainAll[i]);
        }
      }
      const size_t target = pick() % (fastAll.size() + 1);
      fastTree.Model()->MoveNodes(fastMoved, target < fastAll.size() ? fastAll[target] : nullptr);
      plainTree.Model()->MoveNodes(plainMoved, target < plainAll.size() ? plainAll[target] : nullptr);
      fastTree.Model()->DeleteNodes(fastGone);
      plainTree.Model()->DeleteNodes(plainGone);
      for (int k = int(pick() % 3); k > 0; --k) {
        fastTree.Model()->AddChild(nullptr, TTreeData_Test{QString(), -k});
        plainTree.Model()->AddChild(nullptr, TTreeData_Test{QString(), -k});
      }
      ASSERT_EQ(deletenodes::shape(fastTree.Model()->RootNode()), deletenodes::shape(plainTree.Model()->RootNode()));
      ASSERT_EQ(spans(fastTree), spans(plainTree));
    }
  }
}

// A long list sorts by the owner's texts, also while the sort holds rows outside the list; an
// owner's compare that asks a row mid-sort gets no crash.
TEST(TreeModel, LongListsSortByTheOwnersTextsAndCompareMayAskRows) {
  for (const bool ownerAsksRows : {false, true}) {
    SCOPED_TRACE(ownerAsksRows);
    TVirtualTreeModel m;
    m.SetHeader({QStringLiteral("name")});
    m.OnGetData = [](const TVirtualNode* n, int, int role) -> QVariant {
      return role == Qt::DisplayRole ? QVariant(n->Data<TTreeData_Test>()->name) : QVariant();
    };
    if (ownerAsksRows)
      m.OnCompareNodes = [&m](const TVirtualNode* a, const TVirtualNode* b, int) {
        (void)m.IndexOf(a);
        (void)m.IndexOf(b);
        return a->Data<TTreeData_Test>()->name.compare(b->Data<TTreeData_Test>()->name);
      };
    std::vector<std::any> rows;
    for (int i = 199; i >= 0; --i)
      rows.emplace_back(TTreeData_Test{QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')), i});
    m.AddChildren(nullptr, std::move(rows));
    for (const auto& c : m.RootNode()->children) c->indexInParent();
    m.SortTree(0, Qt::AscendingOrder);
    for (int i = 0; i < 200; ++i) {
      const TVirtualNode* n = m.RootNode()->children[size_t(i)].get();
      ASSERT_EQ(n->Data<TTreeData_Test>()->size, i);
      ASSERT_EQ(n->indexInParent(), i);
    }
  }
}

TEST_F(Tree, MoveNodesKeepsTheNodesTheirOrderAndWhatTheViewHolds) {
  QAbstractItemModelTester tester(tree.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  TVirtualTreeModel* m = tree.Model();
  TVirtualNode* deep = m->AddChild(kids[2], TTreeData_Test{QStringLiteral("deep"), 1});
  kids[2]->checkState = TCheckState::csMixedNormal;
  const QPersistentModelIndex held(m->IndexOf(kids[2], 1));
  TVirtualNode* target = m->AddChild(nullptr, TTreeData_Test{QStringLiteral("target"), 0});

  // Taken from two parents, in the order given, the same objects with their subtrees.
  m->MoveNodes({kids[2], plain, kids[0]}, target);
  ASSERT_EQ(target->children.size(), 3u);
  EXPECT_EQ(target->children[0].get(), kids[2]);
  EXPECT_EQ(target->children[1].get(), plain);
  EXPECT_EQ(target->children[2].get(), kids[0]);
  EXPECT_EQ(kids[2]->parent, target);
  EXPECT_EQ(kids[2]->checkState, TCheckState::csMixedNormal);
  EXPECT_EQ(deep->parent, kids[2]);
  ASSERT_EQ(header->children.size(), 1u);
  EXPECT_EQ(header->children[0].get(), kids[1]);
  EXPECT_EQ(m->RootNodeCount(), 2);
  EXPECT_EQ(m->NodeFromIndex(held), kids[2]);
  EXPECT_EQ(held.column(), 1);

  // Never below itself: nothing moves.
  m->MoveNodes({target}, deep);
  EXPECT_EQ(target->parent, m->RootNode());
  EXPECT_EQ(m->TotalCount(), 7);
}

TEST_F(Tree, CheckAllPropagatesAndCountCheckedCountsOnlyCheckedNormal) {
  int events = 0;
  QObject::connect(tree.Model(), &TVirtualTreeModel::CheckStateChanged, [&](TVirtualNode*) { ++events; });
  CheckAll(&tree, false);
  EXPECT_EQ(CountChecked(&tree), 4);
  EXPECT_EQ(events, 4);
  tree.Model()->SetCheckState(kids[0], TCheckState::csUncheckedNormal);
  EXPECT_EQ(header->checkState, TCheckState::csMixedNormal);
  EXPECT_EQ(CountChecked(&tree), 2);
  kids[2]->checkState = TCheckState::csCheckedPressed;
  EXPECT_EQ(CountChecked(&tree), 1);
  UncheckAll(&tree, false);
  EXPECT_EQ(CountChecked(&tree), 0);
}

TEST_F(Tree, VisibleVariantsSkipHiddenNodesAndFireNothing) {
  int events = 0;
  QObject::connect(tree.Model(), &TVirtualTreeModel::CheckStateChanged, [&](TVirtualNode*) { ++events; });
  tree.Model()->SetVisible(kids[1], false);
  CheckAllVisible(&tree, false);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(kids[1]->checkState, TCheckState::csUncheckedNormal);
  EXPECT_EQ(CountChecked(&tree), 3);
  EXPECT_TRUE(tree.isRowHidden(1, tree.Model()->IndexOf(header)));
  ShowAllNodes(&tree);
  EXPECT_FALSE(tree.isRowHidden(1, tree.Model()->IndexOf(header)));
  ShowCheckNodes(&tree, false);
  EXPECT_FALSE(header->visible);
  EXPECT_TRUE(plain->visible);
}

TEST_F(Tree, OnlySelectedChecksTheSelection) {
  tree.SetSelected(kids[2], true);
  CheckAll(&tree, true);
  EXPECT_EQ(CountChecked(&tree), 1);
  EXPECT_EQ(kids[2]->checkState, TCheckState::csCheckedNormal);
}

TEST_F(Tree, FitColumnsScalesTheListedColumns) {
  tree.resize(600, 300);
  tree.header()->setStretchLastSection(false);
  tree.header()->resizeSection(0, 100);
  tree.header()->resizeSection(1, 200);
  tree.header()->resizeSection(2, 100);
  FitColumns(&tree, {0, 1});
  EXPECT_EQ(tree.header()->sectionSize(0), 157);
  EXPECT_EQ(tree.header()->sectionSize(1), 315);
  tree.header()->resizeSection(0, 100);
  tree.header()->resizeSection(1, 200);
  tree.header()->setSectionHidden(2, true);
  FitColumnsVisible(&tree, {0, 1});
  EXPECT_EQ(tree.header()->sectionSize(0), 191);  // 572 * 100 / 300 = 190.67
  FitColumns(&tree, {});
  EXPECT_EQ(tree.header()->sectionSize(0), 191);
  // FitColumns counts a hidden column's own width (the header reports 0 for it).
  tree.header()->resizeSection(0, 100);
  tree.header()->resizeSection(1, 200);
  FitColumns(&tree, {0, 1});
  EXPECT_EQ(tree.header()->sectionSize(0), 157);
  EXPECT_EQ(tree.header()->sectionSize(1), 315);
  EXPECT_TRUE(tree.header()->isSectionHidden(2));
  tree.header()->showSection(2);
  EXPECT_EQ(tree.header()->sectionSize(2), 100);
}

TEST_F(Tree, FitColumnsKeepsTheListedWidthsUnderAStretchedLastSection) {
  tree.resize(600, 300);
  tree.header()->setStretchLastSection(true);
  tree.header()->resizeSection(0, 100);
  tree.header()->resizeSection(1, 200);
  tree.header()->resizeSection(2, 100);
  // Fitting again and again (every resize does) must not shrink the listed column.
  for (int i = 0; i < 3; ++i)
    FitColumns(&tree, {0});
  EXPECT_EQ(tree.header()->sectionSize(0), 272);  // 600 - 28 - 200 - 100
  EXPECT_TRUE(tree.header()->stretchLastSection());
}

TEST_F(Tree, HeaderClicksToggleTheSortDirection) {
  tree.SortTree(0, Qt::AscendingOrder);
  TVTree_DefaultEvents::OnHeaderClick(&tree, 1);
  EXPECT_EQ(tree.SortDirection(), Qt::AscendingOrder);
  EXPECT_EQ(header->children.front().get(), kids[2]);  // size 1 first
  TVTree_DefaultEvents::OnHeaderClick(&tree, 1);
  EXPECT_EQ(tree.SortDirection(), Qt::DescendingOrder);
  EXPECT_EQ(header->children.front().get(), kids[0]);
  TVTree_DefaultEvents::OnHeaderClick(&tree, 1);
  EXPECT_EQ(tree.SortDirection(), Qt::AscendingOrder);
  TVTree_DefaultEvents::OnHeaderClick(&tree, 0);
  EXPECT_EQ(tree.SortColumn(), 0);
  EXPECT_EQ(tree.SortDirection(), Qt::AscendingOrder);
}

// Space ticks the current row's box from any of its columns; a row without a box stays as it is.
TEST(VirtualTreeKeys, SpaceTicksTheRowFromAnyColumn) {
  TVirtualTree tree;
  tree.Model()->SetHeader({QStringLiteral(""), QStringLiteral("Name"), QStringLiteral("Target")});
  TVirtualNode* boxed = tree.Model()->AddChild(nullptr, {}, TCheckType::ctCheckBox);
  TVirtualNode* plain = tree.Model()->AddChild(nullptr, {});
  tree.show();
  for (int column : {0, 1, 2}) {
    SCOPED_TRACE(column);
    tree.setCurrentIndex(tree.Model()->IndexOf(boxed).siblingAtColumn(column));
    const TCheckState before = boxed->checkState;
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_NE(boxed->checkState, before);
    QTest::keyClick(&tree, Qt::Key_Space);
    EXPECT_EQ(boxed->checkState, before);
  }
  tree.setCurrentIndex(tree.Model()->IndexOf(plain).siblingAtColumn(1));
  QTest::keyClick(&tree, Qt::Key_Space);
  EXPECT_EQ(plain->checkType, TCheckType::ctNone);
  EXPECT_FALSE(tree.Model()->data(tree.Model()->IndexOf(plain), Qt::CheckStateRole).isValid());
}
