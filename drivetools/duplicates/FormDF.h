#pragma once
// The duplicate finder's module window (module "DF"): searches the roots the options name on
// a worker, shows the groups with check boxes, filters them by category and name, moves the
// ticked copies to the Recycle Bin after a warning and writes the report DF_export.txt.
#include "drivetools/duplicates/DuplicateFinder.h"

#include <QSet>
#include <QWidget>
#include <atomic>
#include <mutex>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
class TOptionsControls;
class TQuibButton;
class TQuibButton2;

class TForm_DF : public QWidget {
  Q_OBJECT
public:
  explicit TForm_DF(QWidget* parent = nullptr);
  ~TForm_DF() override;
  static void RegisterPage();

  QLabel* Image_Info;
  QLabel* HTMLabel_Status;
  QLabel* Label_Filter;
  QLineEdit* AdvEdit_Filter;
  QComboBox* AdvComboBox_Filter;
  QWidget* Panel_Hint;
  QTreeWidget* VirtualDrawTree_DF;
  QLabel* Label_DC_Result_Found;
  QLabel* Label_Status_Visible;
  QLabel* Label_DC_Result_Selected;
  QLabel* Label_DC_Result_MB;
  QProgressBar* ProgressBar_DF;
  TQuibButton2* QuibButton_MainMenu;
  TQuibButton* QuibButton_Options;
  TQuibButton* QuibButton_SelectNone;
  TQuibButton* QuibButton_Explorer;
  TQuibButton* QuibButton_Report;
  TQuibButton* QuibButton_Stop;
  TQuibButton* QuibButton_Delete;
  TQuibButton* QuibButton_Search;

  drivetools::DuplicateFinder Finder;
  // Roots of the last search and whether the name alone was compared.
  QStringList Roots;
  bool NameOnly = false;
  // Extension lists of the six categories (options), in the order of the filter box.
  QStringList CategoryLists[6];

  // Settings and roots from the options dialog's controls.
  void ReadSettings(TOptionsControls* options);
  void AdvToolBarButton_SearchClick();
  void AdvToolBarButton_StopClick();
  void AdvGlowButton_DeleteClick();
  void AdvToolBarButton_SelectNoneClick();
  void AdvGlowButton_ReportClick();
  // Writes DF_export.txt into the program folder; its Windows path (empty without lines).
  QString WriteReport();
  void QuibButton_ExplorerClick();
  void AdvGlowButton_OptionsClick();
  void AdvGlowButton_MainmenuClick();
  void ApplyFilter();
  void Refresh_Status_DF();
  void VirtualDrawTree_DFChange();
  static QStringList SplitExtensionList(const QString& list);
  // The file line of a list item (-1 for a header).
  int LineOf(const QTreeWidgetItem* item) const;
  QList<QTreeWidgetItem*> FileItems() const;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void FillList(const QSet<QString>& checkedPaths);
  void CheckedChanged(QTreeWidgetItem* item);
  void setStatus(const QString& html, int picture);
  void setBusy(bool busy);
  bool m_filling = false;
  std::mutex m_folderLock;
  QString m_folder;
  bool m_folderChanged = false;
};
