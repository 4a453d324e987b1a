#pragma once
// The folder picker with a preset start folder: a folder dialog over the machine's folders,
// speaking Windows paths. Tests answer it through BrowseForFolder_SetAnswer. Every file dialog
// of the program runs through RunFileDialog, so each opens on the machine's drives.
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QFileDialog;
class QWidget;

namespace quib_folderpicker {

// The chosen folder (at most 260 characters), or empty when cancelled or not a folder of the
// machine.
void BrowseForFolder(const QString& title, const QString& startFolder, QWidget* owner, QString& path);
// The same without the button that creates a new folder.
void BrowseForFolder_NoNewFolder(const QString& title, const QString& startFolder, QWidget* owner, QString& path);

// The start folder of the picker that is open (set by each call).
QString BrowseForFolder_StartFolder();

// What a test sees of a picker and answers in its place (a Windows path, or empty to cancel).
struct BrowseRequest {
  QString title;
  QString startFolder;
  bool newFolderButton = true;
};
using BrowseAnswer = std::function<QString(const BrowseRequest&)>;
void BrowseForFolder_SetAnswer(BrowseAnswer answer);

// The host folder a dialog opens in: the Windows folder when the machine has it, else the root
// of drive C:; never the program's host working folder.
QString StartFolderHost(const QString& windowsFolder = QString());
// Points the dialog at that folder and runs it modally; the dialog's result. While a watcher is
// set the dialog is handed to it instead of shown (a test sees where it would open and answers
// with a result, choosing files through the dialog's selectFile).
int RunFileDialog(QFileDialog& dialog, const QString& windowsStartFolder = QString());
// The places every such dialog lists beside its folders: the host folders of the machine's
// drives, in letter order.
QList<QUrl> MachineDrivePlaces();
// One file chosen in such a dialog (Filter as "Text (*.txt)"; for saving when Save): its
// Windows path, empty when cancelled.
QString PickFile(QWidget* owner, const QString& filter, bool save = false, const QString& windowsStartFolder = QString());
using FileDialogWatcher = std::function<int(QFileDialog&)>;
void FileDialog_SetWatcher(FileDialogWatcher watcher);

} // namespace quib_folderpicker
