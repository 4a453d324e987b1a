#pragma once
// A folder list: the chosen folder's ancestors from the drive root down, the folder itself,
// then its sub-folders, each one step further in. It never reads the disk: the owner tells it
// a folder's sub-folders (SubFolders), so it shows exactly what the owner knows of the drive.
#include <QListWidget>
#include <functional>

class TDirectoryListBox : public QListWidget {
  Q_OBJECT
public:
  explicit TDirectoryListBox(QWidget* parent = nullptr);

  // Names of a folder's sub-folders ("C:\" or "C:\Users"); sorted by the list.
  std::function<QStringList(const QString& folder)> SubFolders;

  QString Directory() const { return m_directory; }
  // Shows Folder (a drive root keeps its backslash) and emits Changed when it differs.
  void SetDirectory(const QString& folder);
  // Rebuilds the lines of the current folder (after the owner's folders changed).
  void Refresh();
  // The full path a line stands for.
  QString PathOfRow(int row) const;

Q_SIGNALS:
  void Changed();

private:
  QString m_directory;
};
