#pragma once
// The safe-websites dialog: the hosts of all cookies on the machine beside the list of sites
// whose cookies the internet cleaner keeps, with adding, removing, export and import.
#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class TQuibButton2;
class TQuibThreadTimer;

class TForm_IC_SafeSites : public QDialog {
  Q_OBJECT
public:
  explicit TForm_IC_SafeSites(QWidget* parent = nullptr);

  QListWidget* ListBox_Sites = nullptr;
  QListWidget* ListBox_SafeCookies = nullptr;
  QLineEdit* Edit1 = nullptr;
  TQuibButton2* QuibButton_AddFromEdit = nullptr;
  TQuibButton2* QuibButton_AddFromList = nullptr;
  TQuibButton2* QuibButton_Remove = nullptr;
  TQuibButton2* QuibButton_Export = nullptr;
  TQuibButton2* QuibButton_Import = nullptr;
  TQuibButton2* QuibButton_Ok = nullptr;
  QLabel* Label_Desc1 = nullptr;
  QLabel* Label_Desc2 = nullptr;
  QLabel* Image_Wait = nullptr;
  QLabel* Label_Wait = nullptr;
  TQuibThreadTimer* QuibThreadTimer_Start = nullptr;
  bool SEARCH_DONE = false;
  bool OK = false;

  void Search_All_Cookies();
  void QuibButton_AddFromEditClick();
  void QuibButton_AddFromListClick();
  void QuibButton_RemoveClick();
  bool ExportTo(const QString& windowsFile);
  // The number of entries appended.
  int ImportFrom(const QString& windowsFile);

  // Tests and file pickers: Windows paths; empty means cancelled.
  static std::function<QString(QWidget* parent, bool save)> PickFile;
  // The options' editor in place of the stand-in: true on OK with the hosts edited.
  static bool Edit(QWidget* parent, QStringList& hosts);

protected:
  void resizeEvent(QResizeEvent* e) override;
};
