#pragma once
// The editor of one user file filter: name, masks (separated by ";"), one folder or all local
// hard disks, sub-folders, removal of emptied sub-folders. OK checks the input rules.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TQuibButton2;
struct TOwnFilterEdit;

class TForm_DC_OwnFilter : public QDialog {
  Q_OBJECT
public:
  explicit TForm_DC_OwnFilter(QWidget* parent = nullptr);

  QLabel* Label_Top = nullptr;
  QLineEdit* Edit_DisplayName = nullptr;
  QLineEdit* Edit_Filter = nullptr;
  QLineEdit* AdvDirectoryEdit_Folder = nullptr;
  QPushButton* Button_Browse = nullptr;
  QCheckBox* CheckBox_Recursive = nullptr;
  QCheckBox* CheckBox_DeleteEmptySubFolders = nullptr;
  QCheckBox* CheckBox_All_HDDs = nullptr;
  TQuibButton2* Button_Ok = nullptr;
  TQuibButton2* QuibButton_Cancel = nullptr;
  bool OK = false;

  // The OK button's checks; the error text shown, empty when the input is accepted.
  QString Validate() const;
  void OkClick();
  void CheckBox_All_HDDsClick();

  // Fills the dialog from Edit; gives its input back into Edit (the folder as it is stored,
  // whichever way it was typed), marking the folder as the person's pick.
  void Load(const TOwnFilterEdit& edit);
  void Take(TOwnFilterEdit& edit) const;

  // The options dialog's hook.
  static bool Edit(QWidget* parent, TOwnFilterEdit& edit);

protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

private:
  QImage m_background;
  QPoint m_dragFrom;
  QString m_loadedFolder;  // the folder as the filter held it (the machine's data)
};
