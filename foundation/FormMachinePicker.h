#pragma once
// The picker of folders and files on the machine, the one every window uses (through
// quib_folderpicker). It opens at the machine's drives as the user knows them (C:, D:, ...),
// lists folders through the layer and answers Windows paths of the machine. A place outside the
// machine (the host's root behind Z:, a profile folder linked into the home, a drive mapped
// outside the prefix) is shown as the host path it is. A folder picker may offer to make a new
// folder in the folder shown, under the same rules as every change of the machine.
#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TForm_MachinePicker : public QDialog {
  Q_OBJECT
public:
  enum class Kind { Folder, OpenFile, OpenFiles, SaveFile };
  // Filter as "Text files (*.txt *.log)"; empty lists every file. newFolder shows the button
  // that makes a folder (folder pickers only).
  TForm_MachinePicker(QWidget* owner, Kind kind, const QString& title, const QString& filter,
                      bool newFolder = false);

  // Shows the drives (an empty path) or a folder (a Windows path, or a host path of the machine).
  // False when it is no folder that can be listed; the view stays where it was.
  bool Open(const QString& path);
  // The Windows folder shown; empty while the drives are shown.
  QString Folder() const { return m_folder; }
  // The names listed, folders first ("C:" etc. for the drives).
  QStringList ListedNames() const;
  // Selects the listed entry of that name; false when none is listed so.
  bool Select(const QString& name);
  // What OK would answer now (Windows paths); empty when nothing is chosen.
  QStringList Chosen() const;
  // Makes the folder Name in the folder shown, through the layer, and selects it. False, with
  // why in the interface language, for a name Windows refuses, an existing entry, a place
  // outside the machine not picked this session, or when the layer refused.
  bool NewFolder(const QString& name, QString* reason = nullptr);
  // The name the button offers: the usual one, numbered while the folder shown has it.
  QString NewFolderName() const;

  // How a Windows path is shown to the user: as written inside the machine, as the real host
  // path where it leads out of it.
  static QString Shown(const QString& windowsPath);
  // The way back, for a path a person typed: a host path is the machine's path of it (a closing
  // slash kept as a closing backslash); anything else stays as typed. Trimmed.
  static QString Stored(const QString& typed);
  // The folder above a Windows folder; empty above a drive's root (the drives).
  static QString Parent(const QString& folder);

  QLabel* Label_LookIn = nullptr;
  QLineEdit* Edit_Path = nullptr;
  QListWidget* List_Drives = nullptr;
  QTreeWidget* Tree_Items = nullptr;
  QLabel* Label_FileName = nullptr;
  QLineEdit* Edit_FileName = nullptr;
  QLabel* Label_Filter = nullptr;
  QPushButton* Button_NewFolder = nullptr;
  QPushButton* Button_Ok = nullptr;
  QPushButton* Button_Cancel = nullptr;

protected:
  void keyPressEvent(QKeyEvent* e) override;

private:
  void fill();
  void updateOk();
  void newFolderClick();
  void enter(QTreeWidgetItem* item);
  bool matches(const QString& name) const;

  Kind m_kind;
  QStringList m_patterns;
  QString m_folder;
};
