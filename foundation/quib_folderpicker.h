#pragma once
// The one way a window picks folders and files: the machine's picker (TForm_MachinePicker),
// which opens at the machine's drives and answers Windows paths of the machine. What a person
// picks there is his choice, made for the purpose its caller states (to look, or to change), and
// may lead out of the machine (MachineBounds::markPicked); such a path is shown as the host path
// it is (Shown). Tests answer through the two hooks below.
#include "platform/MachineBounds.h"

#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class QObject;
class QListWidgetItem;
class QTreeWidgetItem;
class QWidget;
class TForm_MachinePicker;

namespace quib_folderpicker {

using Purpose = platform::MachineBounds::Purpose;

// The one way a person's choice becomes a pick: the picker's answers, and a path a person chose
// in a window of his own accord (a drive he ticked, a folder he typed, an item he agreed to change
// after being shown where it really lies). Never for what the machine's data name. The pick is
// Holder's, the window or dialog that acts on it, and ends when Holder is destroyed (a drive
// chosen there is no longer held open); without a holder nothing is picked. The same path picked
// again for the same purpose by the same holder replaces its earlier pick.
void Chosen(const QString& windowsPath, Purpose purpose, QObject* holder);

// The chosen folder (at most 260 characters), or empty when cancelled or not a folder of the
// machine. What the pickers below answer is Owner's pick (Chosen).
void BrowseForFolder(Purpose purpose, const QString& title, const QString& startFolder, QWidget* owner, QString& path);
// The same without the picker's new-folder button.
void BrowseForFolder_NoNewFolder(Purpose purpose, const QString& title, const QString& startFolder, QWidget* owner,
                                 QString& path);

// The start folder of the picker that is open (set by each call).
QString BrowseForFolder_StartFolder();

// What a test sees of a folder picker and answers in its place (a Windows path, or empty to
// cancel).
struct BrowseRequest {
  QString title;
  QString startFolder;
  bool newFolderButton = true;
};
using BrowseAnswer = std::function<QString(const BrowseRequest&)>;
void BrowseForFolder_SetAnswer(BrowseAnswer answer);

// One file chosen (Filter as "Text (*.txt)"; for saving when Save): its Windows path, empty when
// cancelled. The picker opens in the start folder when the machine has it, else at the drives.
QString PickFile(QWidget* owner, Purpose purpose, const QString& filter, bool save = false, const QString& windowsStartFolder = QString(),
                 const QString& title = QString());
// Several files chosen at once.
QStringList PickFiles(QWidget* owner, Purpose purpose, const QString& filter = QString(), const QString& windowsStartFolder = QString());

// Tests: the picker as it would open is handed to the watcher instead of shown; the watcher
// answers with the dialog's result (after choosing through Open, Select and the file name).
using PickerWatcher = std::function<int(TForm_MachinePicker&)>;
void Picker_SetWatcher(PickerWatcher watcher);

// How a Windows path is shown to the user: as written inside the machine, as the host path it
// really is where it leads out (Z:\home\ann is shown as /home/ann).
QString Shown(const QString& windowsPath);

// The one way a list entry names a stored path (an option list, a folder to search): it shows
// the path as Shown names it and keeps the stored text untouched under StoredPathRole, which is
// what is saved and compared. Texts that are no path (masks, names) show as they are stored.
constexpr int StoredPathRole = 0x0100 + 60;  // Qt::UserRole + 60
void SetStoredPath(QListWidgetItem* item, const QString& stored);
void SetStoredPath(QTreeWidgetItem* item, int column, const QString& stored);
// The stored text; an entry made without SetStoredPath gives its shown text.
QString StoredPath(const QListWidgetItem* item);
QString StoredPath(const QTreeWidgetItem* item, int column);
// What a stored path shows as: Shown, keeping a closing backslash as a closing slash.
QString ShownStored(const QString& stored);
// What a shown or typed path stores as, the way back of ShownStored: a host path ("/home/ann",
// "/home/ann/") is the machine's path of it (Z:\home\ann, Z:\home\ann\); anything else (a
// drive path, a share, a relative path, "//server/share") stays as typed. Trimmed.
QString StoredOfShown(const QString& text);

// The one way an editable path field shows a stored path and hands back what to save: the field
// shows ShownStored and takes a path typed in either form (StoredOfShown). A field left as shown
// gives the stored text back unchanged, so confirming a field never rewrites what was stored
// (a profile folder linked into the home stays C:\users\..., not the host path it shows).
void SetStoredPath(QLineEdit* edit, const QString& stored);
QString StoredPath(const QLineEdit* edit);

} // namespace quib_folderpicker
