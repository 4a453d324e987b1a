/*
 * Carries the state of controls to and from the registry, and does bulk work on trees: checking,
 * showing, counting and fitting columns. Loaders and savers come in pairs that must agree on the
 * value name, often the control's object name, so renaming a control loses its stored setting. A
 * missing value leaves a single control as it was, while the list loaders start from an empty
 * list. TVTree_DefaultEvents ties clicks on a tree's header to sorting.
 */
#include "foundation/VTree_Kram.h"

#include "foundation/VirtualTree.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_folderpicker.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QScopeGuard>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVariant>
#include <cmath>

namespace VTree_Kram {

namespace {

bool exists(win::HKEY root, const QString& key, const QString& name) {
  return quib_REG::Reg_ValueExists(root, key, name);
}

// Only 0 and 1 are understood; any other number leaves the control unchanged. With invert a stored
// 0 means checked. Setting the property by name lets buttons and menu actions share this code, as
// they have no common class with a checked state.
void setCheckedFromValue(QObject* control, qint32 v, bool invert) {
  if (v == 0) control->setProperty("checked", invert);
  else if (v == 1) control->setProperty("checked", !invert);
}

// A list kept as one DWORD value per item, named by the item's text.
template <typename SetUp>
void loadItems(win::HKEY root, const QString& key, QListWidget* list, SetUp setUp) {
  // The list is emptied before the key is looked for, so a missing key means an empty list and any
  // items set up beforehand are gone.
  list->clear();
  if (!quib_REG::Reg_KeyExists(root, key)) return;
  QStringList names;
  quib_REG::Reg_GetValueNames(root, key, names);
  for (const QString& name : names) {
    // The empty name is the key's default value and stands for no item.
    if (name.isEmpty()) continue;
    // Giving the list to the constructor appends the item and makes the list its owner.
    auto* item = new QListWidgetItem(list);
    quib_folderpicker::SetStoredPath(item, name);
    setUp(item, quib_REG::Reg_ReadInteger(root, key, name));
  }
}

template <typename ValueOf>
void saveItems(win::HKEY root, const QString& key, QListWidget* list, ValueOf valueOf) {
  // The whole key goes first, or items removed from the list would come back at the next load. The
  // key must therefore hold nothing but this one list. Two items with the same stored path share
  // one value, and the later one wins.
  quib_REG::Reg_DeleteKey(root, key);
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    quib_REG::Reg_WriteDWord(root, key, quib_folderpicker::StoredPath(item), valueOf(item));
  }
}

// The shared walk behind the four check functions. The direct flag decides two things at once:
// hidden nodes are left out, and the state is set through SetCheckStateDirect instead of
// SetCheckState. Nodes without a check box are passed over in both cases.
void checkWalk(TVirtualTree* tree, bool onlySelected, bool check, bool direct) {
  if (!tree || tree->Model()->RootNodeCount() == 0) return;
  TVirtualTreeModel* model = tree->Model();
  const TCheckState state = check ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
  for (TVirtualNode* n : model->AllNodes()) {
    if (n->checkType == TCheckType::ctNone) continue;
    if (direct && !n->visible) continue;
    if (onlySelected && !tree->IsSelected(n)) continue;
    if (direct) model->SetCheckStateDirect(n, state);
    else model->SetCheckState(n, state);
  }
  tree->viewport()->update();
}

// A hidden column keeps its width for when it is shown again; the header reports 0 for it.
int columnWidth(QHeaderView* h, int column) {
  if (!h->isSectionHidden(column))
    return h->sectionSize(column);
  // The column is shown for a moment to read its width. With the header's signals blocked,
  // listeners do not see it appear, change size and vanish again.
  const QSignalBlocker blocker(h);
  h->showSection(column);
  const int width = h->sectionSize(column);
  h->hideSection(column);
  return width;
}

// Scales the listed columns by one common factor so that they fill what the other columns leave.
// In a tree 828 wide, 800 can be shared out; an unlisted column of 200 leaves 600. Listed columns
// of 100 and 200 add up to 300, so the factor is 2 and they become 200 and 400.
void fit(TVirtualTree* tree, const QList<int>& columns, bool visibleOnly) {
  if (!tree || columns.isEmpty()) return;
  QHeaderView* h = tree->header();
  // A stretched last section would count with the width it took to fill the row, and each
  // fit would shrink the listed columns further: measure it at its own size.
  const bool stretch = h->stretchLastSection();
  if (stretch) h->setStretchLastSection(false);
  // The guard puts the stretching back on each way out, including the early return below.
  const auto restore = qScopeGuard([h, stretch] {
    if (stretch) h->setStretchLastSection(true);
  });
  int available = tree->width() - 28;
  int sum = 0;
  for (int c = 0; c < h->count(); ++c) {
    // A listed column counts here even when it is hidden. The visibleOnly flag only decides
    // whether hidden columns that are not listed take up room.
    if (columns.contains(c)) {
      sum += columnWidth(h, c);
    } else if (!visibleOnly || !h->isSectionHidden(c)) {
      available -= columnWidth(h, c);
    }
  }
  // Listed columns of no width cannot be scaled.
  if (sum <= 0) return;
  const double factor = double(available) / double(sum);
  // Numbers outside the header are ignored. Each column is to be listed once, as a second mention
  // would scale it again. Qt keeps the size set for a hidden section until it is shown. Each width
  // is rounded by itself, so the total can be off by a few pixels.
  for (int c : columns)
    if (c >= 0 && c < h->count())
      h->resizeSection(c, int(std::nearbyint(columnWidth(h, c) * factor)));
}

} // namespace

void LoadCheckedFromReg(win::HKEY root, const QString& key, QObject* control) {
  if (!control || !exists(root, key, control->objectName())) return;
  setCheckedFromValue(control, quib_REG::Reg_ReadInteger(root, key, control->objectName()), false);
}

// The rule of LoadCheckedFromReg without a control: the given default is returned when the value
// is missing and also when it is neither 0 nor 1, so a stored 5 changes nothing.
bool ReadCheckedFromReg(win::HKEY root, const QString& key, const QString& name, bool checked) {
  if (!exists(root, key, name)) return checked;
  const qint32 v = quib_REG::Reg_ReadInteger(root, key, name);
  return v == 0 ? false : v == 1 ? true : checked;
}

void SaveCheckedToReg(win::HKEY root, const QString& key, QObject* control) {
  if (!control) return;
  quib_REG::Reg_WriteDWord(root, key, control->objectName(), control->property("checked").toBool() ? 1 : 0);
}

void LoadSpinValueFromReg(win::HKEY root, const QString& key, QObject* control) {
  if (!control || !exists(root, key, control->objectName())) return;
  // A spin box forces the number into its current range, so the range has to be set before
  // loading.
  control->setProperty("value", quib_REG::Reg_ReadInteger(root, key, control->objectName()));
}

void SaveSpinValueToReg(win::HKEY root, const QString& key, QObject* control) {
  if (!control) return;
  // A negative number is stored as its 32-bit pattern: -1 becomes 4294967295.
  quib_REG::Reg_WriteDWord(root, key, control->objectName(), win::DWORD(control->property("value").toInt()));
}

void LoadEditTextFromReg(win::HKEY root, const QString& key, QObject* control) {
  if (!control || !exists(root, key, control->objectName())) return;
  win::DWORD size = 0, type = 0;
  QString text;
  // A value stored as a number is shown as its digits. SaveEditTextToReg always writes text, so
  // after the first save the value is a string.
  if (quib_REG::Reg_ValueInfo(root, key, control->objectName(), size, type) &&
      (type == win::REG_DWORD || type == win::REG_QWORD))
    text = QString::number(quib_REG::Reg_ReadInt64(root, key, control->objectName()));
  else
    text = quib_REG::Reg_ReadString(root, key, control->objectName());
  control->setProperty("text", text);
}

void SaveEditTextToReg(win::HKEY root, const QString& key, QObject* control) {
  if (!control) return;
  quib_REG::Reg_WriteString(root, key, control->objectName(), control->property("text").toString());
}

void LoadCheckBoxFromReg(win::HKEY root, const QString& key, const QString& valueName, bool invert,
                         QObject* checkBox) {
  if (!checkBox || !exists(root, key, valueName)) return;
  setCheckedFromValue(checkBox, quib_REG::Reg_ReadInteger(root, key, valueName), invert);
}

void SaveCheckBoxToReg(win::HKEY root, const QString& key, const QString& valueName, bool invert,
                       QObject* checkBox) {
  if (!checkBox) return;
  const bool on = checkBox->property("checked").toBool();
  // The counterpart of setCheckedFromValue: with invert a checked box is stored as 0, and loading
  // 0 with invert checks it again. Both sides must be given the same flag.
  quib_REG::Reg_WriteDWord(root, key, valueName, (on != invert) ? 1 : 0);
}

// The group's value is named after its first and last button, for example "RB_One-RB_Three".
// Changing which buttons stand at the ends makes an already stored choice unfindable. The list
// must not be empty; both callers return earlier for fewer than two buttons.
static QString groupName(const QList<QAbstractButton*>& buttons) {
  return buttons.first()->objectName() + QLatin1Char('-') + buttons.last()->objectName();
}

void LoadRadioGroupFromReg(win::HKEY root, const QString& key, const QList<QAbstractButton*>& buttons) {
  if (buttons.size() < 2) return;
  const QString name = groupName(buttons);
  if (!exists(root, key, name)) return;
  const QString chosen = quib_REG::Reg_ReadString(root, key, name);
  // A stored name that fits no button changes nothing, so the group keeps the choice it had.
  for (QAbstractButton* b : buttons)
    if (b->objectName().compare(chosen, Qt::CaseInsensitive) == 0)
      b->setChecked(true);
}

// Answers from names alone what LoadRadioGroupFromReg would choose. The names must come in the
// same order as the buttons do there, since the first and last form the value name.
QString ReadRadioGroupFromReg(win::HKEY root, const QString& key, const QStringList& buttonNames,
                              const QString& chosen) {
  if (buttonNames.size() < 2) return chosen;
  const QString name = buttonNames.first() + QLatin1Char('-') + buttonNames.last();
  if (!exists(root, key, name)) return chosen;
  const QString stored = quib_REG::Reg_ReadString(root, key, name);
  // The last match wins, as the loader checks each matching button in turn.
  QString result = chosen;
  for (const QString& b : buttonNames)
    if (b.compare(stored, Qt::CaseInsensitive) == 0) result = b;
  return result;
}

void SaveRadioGroupToReg(win::HKEY root, const QString& key, const QList<QAbstractButton*>& buttons) {
  if (buttons.size() < 2) return;
  QString checked;
  for (QAbstractButton* b : buttons)
    if (b->isChecked()) checked = b->objectName();
  // With no button checked nothing is written, and an earlier stored choice stays in the registry.
  if (!checked.isEmpty())
    quib_REG::Reg_WriteString(root, key, groupName(buttons), checked);
}

void LoadCheckListFromReg(win::HKEY root, const QString& key, QListWidget* list) {
  if (!list) return;
  // An item needs the user-checkable flag for the user to be able to toggle it. Any stored number
  // other than 1 loads as unchecked.
  loadItems(root, key, list, [](QListWidgetItem* item, qint32 value) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(value == 1 ? Qt::Checked : Qt::Unchecked);
  });
}

void SaveCheckListToReg(win::HKEY root, const QString& key, QListWidget* list) {
  if (!list) return;
  // Only a full check is stored as 1; a partly checked item becomes 0.
  saveItems(root, key, list,
            [](const QListWidgetItem* item) { return win::DWORD(item->checkState() == Qt::Checked ? 1 : 0); });
}

void LoadListViewFromReg(win::HKEY root, const QString& key, QListWidget* list) {
  if (!list) return;
  loadItems(root, key, list,
            [](QListWidgetItem* item, qint32 value) { item->setData(ImageIndexRole, value); });
}

void SaveListViewToReg(win::HKEY root, const QString& key, QListWidget* list) {
  if (!list) return;
  // An item that never got an image index is stored as 0, because an empty QVariant converts to 0.
  saveItems(root, key, list,
            [](const QListWidgetItem* item) { return win::DWORD(item->data(ImageIndexRole).toInt()); });
}

// True means that the value exists, even when its number is neither 0 nor 1 and the item was left
// alone.
bool LoadMenuCheckFromReg(win::HKEY root, const QString& key, QAction* item) {
  if (!item || !exists(root, key, item->objectName())) return false;
  const qint32 v = quib_REG::Reg_ReadInteger(root, key, item->objectName());
  // A menu item shows its check mark whether or not it toggles itself; an action must be
  // checkable to hold the state.
  if (v == 0 || v == 1) item->setCheckable(true);
  setCheckedFromValue(item, v, false);
  return true;
}

bool SaveMenuCheckToReg(win::HKEY root, const QString& key, QAction* item) {
  if (!item) return false;
  return quib_REG::Reg_WriteDWord(root, key, item->objectName(), item->isChecked() ? 1 : 0);
}

void FitColumns(TVirtualTree* tree, const QList<int>& columns) { fit(tree, columns, false); }
void FitColumnsVisible(TVirtualTree* tree, const QList<int>& columns) { fit(tree, columns, true); }

// Counts over the whole model, hidden nodes included. A node in any state other than
// csCheckedNormal is not counted.
int CountChecked(TVirtualTree* tree) {
  if (!tree) return 0;
  int count = 0;
  for (TVirtualNode* n : tree->Model()->AllNodes())
    if (n->checkType != TCheckType::ctNone && n->checkState == TCheckState::csCheckedNormal) ++count;
  return count;
}

// Only nodes with a check box are shown or hidden; the others keep their own visibility.
void ShowCheckNodes(TVirtualTree* tree, bool visible) {
  if (!tree || tree->Model()->RootNodeCount() == 0) return;
  for (TVirtualNode* n : tree->Model()->AllNodes())
    if (n->checkType != TCheckType::ctNone) tree->Model()->SetVisible(n, visible);
  tree->viewport()->update();
}

void CheckAll(TVirtualTree* tree, bool onlySelected) { checkWalk(tree, onlySelected, true, false); }
void UncheckAll(TVirtualTree* tree, bool onlySelected) { checkWalk(tree, onlySelected, false, false); }
void CheckAllVisible(TVirtualTree* tree, bool onlySelected) { checkWalk(tree, onlySelected, true, true); }
void UncheckAllVisible(TVirtualTree* tree, bool onlySelected) { checkWalk(tree, onlySelected, false, true); }

void ShowAllNodes(TVirtualTree* tree) {
  if (!tree || tree->Model()->RootNodeCount() == 0) return;
  // Painting is held back during the walk. Switching it on again makes Qt repaint the tree, so no
  // separate update is needed as in ShowCheckNodes.
  tree->setUpdatesEnabled(false);
  for (TVirtualNode* n : tree->Model()->AllNodes()) tree->Model()->SetVisible(n, true);
  tree->setUpdatesEnabled(true);
}

} // namespace VTree_Kram

void TVTree_DefaultEvents::OnHeaderClick(TVirtualTree* tree, int column) {
  if (!tree) return;
  // A click on another column starts ascending; a click on the column already sorted ascending
  // turns it round, and the next one turns it back.
  const Qt::SortOrder order = (column == tree->SortColumn() && tree->SortDirection() == Qt::AscendingOrder)
                                  ? Qt::DescendingOrder
                                  : Qt::AscendingOrder;
  tree->SortTree(column, order);
  // Sorting can carry the selected row out of sight, so the first selected node is brought back
  // into view.
  const QList<TVirtualNode*> selected = tree->SelectedNodes();
  if (!selected.isEmpty()) {
    // Centred vertically; the horizontal position stays where the user left it.
    const int x = tree->horizontalScrollBar()->value();
    tree->scrollTo(tree->Model()->IndexOf(selected.first()), QAbstractItemView::PositionAtCenter);
    tree->horizontalScrollBar()->setValue(x);
  }
}

void TVTree_DefaultEvents::Install(TVirtualTree* tree) {
  if (!tree) return;
  // The tree is the context object, so Qt drops the connection when the tree is destroyed and the
  // captured pointer is not used after that. To be called once per tree: a second call would
  // connect again, and each click would sort twice, ending in the opposite order.
  QObject::connect(tree->header(), &QHeaderView::sectionClicked, tree,
                   [tree](int column) { OnHeaderClick(tree, column); });
  // Qt reports the second of two quick clicks as a double click and not as another click. Without
  // this connection, clicking fast would not turn the order round.
  QObject::connect(tree->header(), &QHeaderView::sectionDoubleClicked, tree,
                   [tree](int column) { OnHeaderClick(tree, column); });
}
