#pragma once
// The icon picker: every icon of a program, library or icon file in a grid, the chosen one
// returned as file and index. It runs through the message-box wrapper, so a queued answer
// (the index to pick, or a negative one to cancel) answers it without showing it.
#include <QDialog>
#include <QString>

class QLineEdit;
class QListWidget;
class TFA_IconCache;
class TQuibButton;

class TPickIconDlg : public QDialog {
  Q_OBJECT
public:
  TPickIconDlg(QWidget* parent, TFA_IconCache* icons);

  QLineEdit* Edit_File;
  QListWidget* ListView_Icons;
  TQuibButton* Button_Ok;
  TQuibButton* Button_Cancel;

  // Shows the icons of File (a Windows path) and selects Index.
  void ShowFile(const QString& file, int index);
  int SelectedIndex() const;
  QString File() const { return m_file; }

private:
  TFA_IconCache* m_icons;
  QString m_file;
};

namespace PickIconDlg {

// True when the user chose an icon; File and Index carry it. File comes in as the start file
// (Windows path, variables expanded by the caller) and goes out as chosen.
bool Run(QWidget* parent, TFA_IconCache* icons, QString& file, int& index);

} // namespace PickIconDlg
