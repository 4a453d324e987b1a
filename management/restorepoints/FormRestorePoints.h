#pragma once
// The restore-points page (module "RP"): the machine's restore points, newest first, with
// New, Delete and Restore. Every action reads the list again; the data lives in RestorePoint.
#include "management/restorepoints/RestorePoint.h"

#include <QWidget>
#include <functional>

class QFrame;
class THTMLabel;
class TImage;
class TQuibButton2;
class TQuibThreadTimer;
class TVirtualTree;
class TVirtualNode;

struct TTreeData_RestorePoint {
  QString Description;
  QString CreationTime;
  QDateTime dtCreationTime;
  quint32 SequenceNumber = 0;
};

class TForm_RestorePoints : public QWidget {
  Q_OBJECT
public:
  explicit TForm_RestorePoints(QWidget* parent = nullptr);
  ~TForm_RestorePoints() override;

  static void RegisterPage();

  TVirtualTree* VirtualDrawTree_RP;
  QFrame* Panel_Unten;
  QFrame* Panel_InfoBar;
  TImage* Image_InfoBar;
  THTMLabel* HTMLabel_Status;
  TQuibButton2* QuibButton_Refresh;
  TQuibButton2* QuibButton_New;
  TQuibButton2* QuibButton_Delete;
  TQuibButton2* QuibButton_Restore;
  TQuibButton2* QuibButton_MainMenu;
  TQuibThreadTimer* QuibThreadTimer_Starter;

  void AdvToolBarButton_RefreshClick();
  void AdvGlowButton_NewClick();
  void AdvGlowButton_DeleteClick();
  void AdvGlowButton_RestoreClick();
  void VirtualDrawTree_RPChange();

  // The rows in tree order.
  QList<TTreeData_RestorePoint> Rows() const;
  QString StatusText() const { return m_status; }
  // Test hook: the text the New dialog answers with (null: the dialog runs).
  std::function<bool(QString* text)> AskDescription;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void FormCreate();
  void setStatus(const QString& html);
  QList<TVirtualNode*> selectedInOrder() const;
  int ask(const QString& text);
  void info(const QString& text);
  void error(const QString& text);

  QString m_status;
  bool m_refreshing = false;
};
