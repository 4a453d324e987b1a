#pragma once
// The drive-cleaner page (module "DC"): the cleaner frame over TDriveCleaner, with the engine
// settings taken from the options dialog, the live display of the empty-folder search, the
// file-type icons of the rows, the recycle-bin group and the exception commands.
#include "cleaners/CleanerPage.h"
#include "cleaners/drive/nogui_DC.h"

#include <QHash>
#include <QIcon>
#include <memory>

class QTimer;

class TForm_DC : public TCleanerPage {
  Q_OBJECT
public:
  explicit TForm_DC(QWidget* parent = nullptr);
  ~TForm_DC() override;

  static void RegisterPage();

  std::unique_ptr<TDriveCleaner> DC;
  bool TEMPORARY_ALLOW_UNCHECKING_RECYCLEBIN_NOW = false;
  QList<QIcon> ImageList_DC;
  QImage Image_EmptyFolder;
  QTimer* QuibThreadTimer_EmptyFolders = nullptr;
  QAction* MenuItem_DC_AddAusnahme_FullPath = nullptr;
  QAction* MenuItem_DC_AddAusnahme_Filename = nullptr;
  QAction* MenuItem_DC_AddAusnahme_Ordner = nullptr;
  QAction* MenuItem_DC_Explorer = nullptr;

  void Refresh_Status_DC() { Refresh_Status(); }
  void AddExceptions(int kind);  // 0 full path, 1 file name, 2 folder
  void OpenFolderOfSelected();
  // The icon of a file type: the class's DefaultIcon, else the theme's for its MIME type,
  // else a generic one.
  static QIcon Get_FileTypeIcon(const QString& extension);

protected:
  TCleanerRowInfo rowInfo(const TVirtualNode* node) const override;
  TCleanerRowFigures rowFigures(const TVirtualNode* node) const override;
  std::any headerRecord(const TCleanerGroup& group) const override;
  QList<TCleanerGroup> Groups() const override;
  void runSearch() override;
  void runDelete() override;
  void moveDeleted() override;
  int searchProgressMaximum() const override;
  void postSearch() override;
  void beforeDelete() override;
  void afterDelete() override;
  QString unitText(int groupId) const override;
  bool folderGroup(int groupId) const override;
  void headerCounts(TVirtualTree* tree, TVirtualNode* header, qint64& checked, qint64& bytes) const override;
  void popupExtras(bool deletedView, int selected, bool singleHeader) override;
  StepOutcome deleteOutcome() const override { return DC->DeleteOutcome; }
  QString statusNote() const override;

private:
  void installDrawHandlers(TVirtualTree* tree);
  void takeEngineSettings();
  int m_fontSize = 0;
};
