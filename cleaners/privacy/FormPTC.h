#pragma once
// The privacy-cleaner page (module "PTC"): the cleaner frame over TPrivacyCleaner, grouped per
// trace ID, with its own options menu (jump lists, registry backup, other profiles, read-only
// files, Recycle Bin, reset of the excluded categories) kept under Options\PTC.
#include "cleaners/CleanerPage.h"
#include "cleaners/privacy/nogui_PTC.h"

#include <QIcon>
#include <memory>

class TForm_PTC : public TCleanerPage {
  Q_OBJECT
public:
  explicit TForm_PTC(QWidget* parent = nullptr);
  ~TForm_PTC() override;

  static void RegisterPage();
  // Starts the registry editor; tests replace it. Returns an error text, empty when started.
  static std::function<QString()> StartRegEdit;

  std::unique_ptr<TPrivacyCleaner> PTC;
  QList<QIcon> ImageList_PTC;
  QIcon RegistryIcon;
  QMenu* AdvPopupMenu_Options = nullptr;
  QAction* MenuItem_Options_DeleteAusnahmen = nullptr;
  QAction* MenuItem_Options_JumpLists = nullptr;
  QAction* MenuItem_Options_RegBackup = nullptr;
  QAction* MenuItem_Options_OtherUsers = nullptr;
  QAction* MenuItem_Options_IgnoreWriteProtected = nullptr;
  QAction* MenuItem_Options_RecycleBin = nullptr;
  QAction* MenuItem_AddAusnahme = nullptr;
  QAction* MenuItem_Explorer = nullptr;
  QAction* MenuItem_Open_in_RegEdit = nullptr;
  // The backup file of the running deletion (empty without the backup option); it stays
  // readable after the deletion.
  QString BackupFileName;

  void Refresh_Status_PTC() { Refresh_Status(); }
  void QX20Grouping(TVirtualTree* Tree) { Grouping(Tree); }
  // The two header lines of a trace ID.
  static void HeaderTexts(const QString& ID, QString& text1, QString& text2);
  void PTCDeleteClick();
  void AddAusnahme();
  void OpenExplorer();
  void OpenInRegEdit();
  void OptionsPopup();  // before the options menu shows
  void Write_PTC_Report(bool found);
  QString ReportFile(bool found) const { return reportFile(found); }

protected:
  TCleanerRowInfo rowInfo(const TVirtualNode* node) const override;
  std::any headerRecord(const TCleanerGroup& group) const override;
  QList<TCleanerGroup> Groups() const override;
  void runSearch() override;
  void runDelete() override;
  void moveDeleted() override;
  void beforeSearch() override;
  void postSearch() override;
  void beforeDelete() override;
  void afterDelete() override;
  // What the last deletion left because the machine refused it, and why.
  StepOutcome deleteOutcome() const override;
  void afterDeleteStatistics() override;
  QString unitText(int groupId) const override;
  void headerCounts(TVirtualTree* tree, TVirtualNode* header, qint64& checked, qint64& bytes) const override;
  QString foundStatusText(quint32 checked, qint64 checkedBytes) const override;
  QString nothingFoundText() const override;
  // The folders the search left out, and why.
  QString statusNote() const override;
  void popupExtras(bool deletedView, int selected, bool singleHeader) override;
  void resizeEvent(QResizeEvent* e) override;

private:
  void installDrawHandlers(TVirtualTree* tree);
  void takeFlags(bool search);
  void saveOptions();
  int groupOf(const QString& id) const;
  mutable QStringList m_groupIds;  // trace IDs by group number
  bool m_backupOpen = false;       // BackupFileName belongs to the deletion about to run
};
