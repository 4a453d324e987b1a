#pragma once
// Shared routines of the pages: the option store that keeps a control's state in the registry
// under a value named after the control, and the tree routines (fitting columns, counting,
// checking and showing nodes, click-to-sort headers).
#include "platform/WinTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QAction;
class QListWidget;
class QObject;
class TVirtualTree;

namespace VTree_Kram {

// Item data role of a list view entry's image index.
constexpr int ImageIndexRole = 0x0100 + 41;  // Qt::UserRole + 41

// Single controls, by object name and their "checked", "value" or "text" property, so any
// control class with such a property takes part.
void LoadCheckedFromReg(win::HKEY root, const QString& key, QObject* control);
void SaveCheckedToReg(win::HKEY root, const QString& key, QObject* control);
void LoadSpinValueFromReg(win::HKEY root, const QString& key, QObject* control);
void SaveSpinValueToReg(win::HKEY root, const QString& key, QObject* control);
void LoadEditTextFromReg(win::HKEY root, const QString& key, QObject* control);
void SaveEditTextToReg(win::HKEY root, const QString& key, QObject* control);
// A check box under a value name of the caller's choice, optionally stored inverted.
void LoadCheckBoxFromReg(win::HKEY root, const QString& key, const QString& valueName, bool invert,
                         QObject* checkBox);
void SaveCheckBoxToReg(win::HKEY root, const QString& key, const QString& valueName, bool invert,
                       QObject* checkBox);
// Radio buttons in order, stored as "<first>-<last>" = name of the checked one.
void LoadRadioGroupFromReg(win::HKEY root, const QString& key, const QList<QAbstractButton*>& buttons);
// What the loaders above would set, read without the controls: a box stored under its name
// (checked: its state before loading), and the name of a group's chosen button (chosen: the
// one checked before loading).
bool ReadCheckedFromReg(win::HKEY root, const QString& key, const QString& name, bool checked);
QString ReadRadioGroupFromReg(win::HKEY root, const QString& key, const QStringList& buttonNames,
                              const QString& chosen);
void SaveRadioGroupToReg(win::HKEY root, const QString& key, const QList<QAbstractButton*>& buttons);
// Check lists and list views live in a subkey of their own, rewritten on every save; an entry
// shows a stored path as the pickers name it and saves it as stored (quib_folderpicker).
void LoadCheckListFromReg(win::HKEY root, const QString& key, QListWidget* list);
void SaveCheckListToReg(win::HKEY root, const QString& key, QListWidget* list);
void LoadListViewFromReg(win::HKEY root, const QString& key, QListWidget* list);
void SaveListViewToReg(win::HKEY root, const QString& key, QListWidget* list);
// False when the value is missing.
bool LoadMenuCheckFromReg(win::HKEY root, const QString& key, QAction* item);
bool SaveMenuCheckToReg(win::HKEY root, const QString& key, QAction* item);

// Tree routines.
void FitColumns(TVirtualTree* tree, const QList<int>& columns);
void FitColumnsVisible(TVirtualTree* tree, const QList<int>& columns);
int CountChecked(TVirtualTree* tree);
void ShowCheckNodes(TVirtualTree* tree, bool visible);
void CheckAll(TVirtualTree* tree, bool onlySelected);
void UncheckAll(TVirtualTree* tree, bool onlySelected);
void CheckAllVisible(TVirtualTree* tree, bool onlySelected);
void UncheckAllVisible(TVirtualTree* tree, bool onlySelected);
void ShowAllNodes(TVirtualTree* tree);

} // namespace VTree_Kram

// Click-to-sort for any tree: connect a header's click and double click to it.
class TVTree_DefaultEvents {
public:
  static void OnHeaderClick(TVirtualTree* tree, int column);
  // Wires both header signals of the tree to OnHeaderClick.
  static void Install(TVirtualTree* tree);
};
