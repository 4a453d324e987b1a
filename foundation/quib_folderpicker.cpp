#include "foundation/quib_folderpicker.h"

#include "platform/MachineBounds.h"
#include "platform/MachineFiles.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <QFileDialog>
#include <QMutex>
#include <sys/stat.h>
#include <QUrl>

namespace quib_folderpicker {

namespace {

constexpr int kMaxPath = 260;

QMutex g_lock;
QString g_startFolder;
BrowseAnswer g_answer;
FileDialogWatcher g_watcher;

void browse(const QString& title, const QString& startFolder, QWidget* owner, QString& path, bool newFolder) {
  path.clear();
  BrowseAnswer answer;
  {
    QMutexLocker lock(&g_lock);
    g_startFolder = startFolder;
    answer = g_answer;
  }
  QString chosen;
  if (answer) {
    chosen = answer({title, startFolder, newFolder});
  } else {
    QFileDialog dialog(owner, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Without a new-folder button the view is read-only, as the shell's picker is then.
    dialog.setOption(QFileDialog::ReadOnly, !newFolder);
    if (RunFileDialog(dialog, startFolder) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return;
    chosen = platform::WinPath::toWindows(dialog.selectedFiles().constFirst());
  }
  // Only folders of the machine, and only what fits the picker's path; never a cut path.
  if (chosen.isEmpty() || chosen.size() > kMaxPath || !win::DirectoryExists(chosen))
    return;
  // Picked by a person: it may lead out of the machine, after the drive's question.
  platform::MachineBounds::markPicked(chosen);
  path = chosen;
}

} // namespace

void BrowseForFolder(const QString& title, const QString& startFolder, QWidget* owner, QString& path) {
  browse(title, startFolder, owner, path, true);
}

void BrowseForFolder_NoNewFolder(const QString& title, const QString& startFolder, QWidget* owner, QString& path) {
  browse(title, startFolder, owner, path, false);
}

QString BrowseForFolder_StartFolder() {
  QMutexLocker lock(&g_lock);
  return g_startFolder;
}

void BrowseForFolder_SetAnswer(BrowseAnswer answer) {
  QMutexLocker lock(&g_lock);
  g_answer = std::move(answer);
}

QString StartFolderHost(const QString& windowsFolder) {
  for (const QString& folder : {windowsFolder, QStringLiteral("C:\\")}) {
    if (folder.trimmed().isEmpty())
      continue;
    const QString host = platform::WinPath::toHost(folder.trimmed());
    struct stat st {};
    if (platform::MachineFiles::statHost(host, &st) && S_ISDIR(st.st_mode))
      return host;
  }
  return {};
}

QList<QUrl> MachineDrivePlaces() {
  QList<QUrl> places;
  for (const QChar letter : platform::Volumes::logicalDrives()) {
    const QString root = QString(letter) + QStringLiteral(":\\");
    const QString host = platform::WinPath::toHost(root);
    if (!host.isEmpty() && win::DirectoryExists(root))
      places.append(QUrl::fromLocalFile(host));
  }
  return places;
}

int RunFileDialog(QFileDialog& dialog, const QString& windowsStartFolder) {
  // The dialog's own places are the machine's drives, not the host's home and folders; the
  // desktop's dialog would bring those back.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setSidebarUrls(MachineDrivePlaces());
  const QString host = StartFolderHost(windowsStartFolder);
  if (!host.isEmpty())
    dialog.setDirectory(host);
  // No folder of an earlier dialog (the host's, kept in the desktop's settings) to go back to.
  dialog.setHistory({});
  FileDialogWatcher watcher;
  {
    QMutexLocker lock(&g_lock);
    watcher = g_watcher;
  }
  const int result = watcher ? watcher(dialog) : dialog.exec();
  // What a person chose here may lead out of the machine, after the drive's question.
  if (result == QDialog::Accepted)
    for (const QString& host : dialog.selectedFiles())
      platform::MachineBounds::markPicked(platform::WinPath::toWindows(host));
  return result;
}

QString PickFile(QWidget* owner, const QString& filter, bool save, const QString& windowsStartFolder) {
  QFileDialog dialog(owner, QString(), QString(), filter);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (RunFileDialog(dialog, windowsStartFolder) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  return platform::WinPath::toWindows(dialog.selectedFiles().constFirst());
}

void FileDialog_SetWatcher(FileDialogWatcher watcher) {
  QMutexLocker lock(&g_lock);
  g_watcher = std::move(watcher);
}

} // namespace quib_folderpicker
