#pragma once
// The folder picker with a preset start folder: a folder dialog over the machine's folders,
// speaking Windows paths. Tests answer it through BrowseForFolder_SetAnswer.
#include <QString>
#include <functional>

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

} // namespace quib_folderpicker
