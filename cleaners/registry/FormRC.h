#pragma once
// The registry-cleaner page (module "RC"): the cleaner frame over TRegistryCleaner2, with the
// sections taken from the options dialog, two-line finding rows with their icons, the
// exceptions and regedit commands, and the deletion with a backup the backups page restores.
#include "cleaners/CleanerPage.h"
#include "cleaners/registry/nogui_RC2.h"
#include "foundation/nogui_OptionsLists.h"

#include <QIcon>
#include <memory>

class TForm_RC : public TCleanerPage {
  Q_OBJECT
public:
  explicit TForm_RC(QWidget* parent = nullptr);
  ~TForm_RC() override;

  static void RegisterPage();

  std::unique_ptr<TRegistryCleaner2> RC;
  QList<QIcon> PngImageList_RC32;
  QAction* MenuItem_RC_AddToExceptions = nullptr;
  QAction* MenuItem_RC_OpenInRegEdit = nullptr;
  bool ANY_SEARCH_DONE = false;

  void Refresh_Status_RC() { Refresh_Status(); }
  // The sections ticked in the options dialog, in the order the page searches them.
  static QList<qint32> SectionsFromOptions();
  void AddSelectedToExceptions();
  // The options dialog's exception list: read, and items appended.
  static QList<OptionsLists::RcException> ExceptionRows();
  static void AddExceptionItems(const QList<OptionsLists::RcException>& rows);
  void OpenSelectedInRegEdit();
  bool Write_Report_RC(const QString& FileName, TVirtualTree* Tree, bool found);
  // Tests: the last backup made by Delete.
  QString LastBackupFile() const { return m_backup; }

  // Tests and the regedit item: starting a program goes through here.
  static std::function<void(const QString& program)> StartProgram;

protected:
  TCleanerRowInfo rowInfo(const TVirtualNode* node) const override;
  std::any headerRecord(const TCleanerGroup& group) const override;
  QList<TCleanerGroup> Groups() const override;
  void runSearch() override;
  void runDelete() override;
  void moveDeleted() override;
  int searchProgressMaximum() const override;
  void beforeSearch() override;
  void postSearch() override;
  void beforeDelete() override;
  void afterDelete() override;
  StepOutcome deleteOutcome() const override { return RC->DeleteOutcome; }
  QString unitText(int groupId) const override;
  QString foundStatusText(quint32 checked, qint64 checkedBytes) const override;
  QString nothingFoundText() const override;
  bool countsOnlyStatus() const override { return true; }
  void popupExtras(bool deletedView, int selected, bool singleHeader) override;

private:
  void RC_DeleteClick();
  void closeBackup();
  void installRowDelegate(TVirtualTree* tree);
  void buildIcons();
  QString m_backup;
  bool m_backupOpen = false;
  std::vector<TTreeData_RegCleaner*> m_entries;
  qint32 m_removed = 0;
};
