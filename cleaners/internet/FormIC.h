#pragma once
// The internet-cleaner page (module "IC"): the cleaner frame over TInternetCleaner2 with a
// browser row and kind rows per browser, the search of every enabled browser, kind and user
// in a worker, the running-browser warning before searching and deleting, and the safe web
// sites whose cookies stay.
#include "cleaners/CleanerPage.h"
#include "cleaners/internet/nogui_IC2.h"

#include <memory>

class TOptionsControls;

// Warns about running browsers that are to be cleaned and, on request, ends them. Tree is the
// result tree before a deletion (browsers unticked there are left out), null otherwise. In an
// unattended run nothing is shown: running browsers are skipped and reported.
void Check_Running_Browsers(TInternetCleaner2* cleaner, TVirtualTreeModel* Tree, bool Unattended = false);

class TForm_IC : public TCleanerPage {
  Q_OBJECT
public:
  explicit TForm_IC(QWidget* parent = nullptr);
  ~TForm_IC() override;

  static void RegisterPage();

  std::unique_ptr<TInternetCleaner2> IC;
  TQuibButton2* QuibButton_Options_SafeWebSites = nullptr;
  QAction* MenuItem_IC_MakeSafeCookies_QX20 = nullptr;
  QList<QIcon> ImageList_Files;  // by the engine's extension index

  void Refresh_Status_IC() { Refresh_Status(); }
  void QuibButton_Options_SafeWebSitesClick();
  void MenuItem_IC_MakeSafeCookies_QX20Click();
  bool IC_Auswahl_Contains_FilterableCookies() const;
  // The report of a tree: "#nnnn entry address" per object row.
  bool Write_IC_Report(const QString& FileName, TVirtualTree* Tree, bool found);

  // Tests: the question before making cookies safe (true for yes).
  static std::function<bool(QWidget* parent)> AskMakeSafe;

protected:
  TCleanerRowInfo rowInfo(const TVirtualNode* node) const override;
  std::any headerRecord(const TCleanerGroup& group) const override;
  bool columnHeaderShown(TVirtualTree* tree, int visibleNodes) const override;
  QList<TCleanerGroup> Groups() const override { return {}; }
  void runSearch() override;
  void runDelete() override;
  void moveDeleted() override;
  int searchProgressMaximum() const override;
  void postSearch() override;
  void beforeDelete() override;
  void afterDelete() override;
  void afterDeleteStatistics() override;
  QString deletedTotalCounter() const override;
  QString unitText(int groupId) const override;
  // Cookies, history rows, typed addresses and cache files: objects, not files.
  QString foundStatusText(quint32 checked, qint64 checkedBytes) const override;
  QString nothingFoundText() const override;
  QString statusNote() const override;
  StepOutcome deleteOutcome() const override { return IC->DeleteOutcome; }
  void popupExtras(bool deletedView, int selected, bool singleHeader) override;

private:
  struct Plan;
  void installDrawHandlers(TVirtualTree* tree);
  TCleanerHeader headerOf(TVirtualTree* t, TVirtualNode* n) const;
  void takeEngineSettings(TOptionsControls* o);
  void Search_AllBrowsers(const Plan& plan);
  void runInWorker(const std::function<void()>& work);
  void removeEmptyHeaders(TVirtualTree* tree);
  // Names the databases not cleaned in the run's log, each once.
  void logNotCleaned();
  qsizetype m_notCleanedLogged = 0;
  QList<QIcon> m_browserIcons;  // by TBrowserType
};
