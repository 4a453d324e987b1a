#pragma once
// The extended analysis page: one row per item of TOptionalAnalysis, searched as soon as the
// page shows, ticked by the user, with a details list per item and the optimisation on a
// worker thread, searched again afterwards. The page only shows the engine.
#include "cleaners/optional/nogui_Optional.h"

#include <QWidget>
#include <atomic>

class QFrame;
class QLabel;
class QMovie;
class QTimer;
class THTMLabel;
class TImage;
class TQuibButton2;

class TForm_MainNavi_Optional : public QWidget {
  Q_OBJECT
public:
  enum TStatus { Status_Searching, Status_SearchDone, Status_Optimizing, Status_AllDone };

  explicit TForm_MainNavi_Optional(QWidget* parent = nullptr);
  ~TForm_MainNavi_Optional() override;

  static void RegisterPage();

  struct Row {
    QString id;
    TImage* check = nullptr;
    TImage* icon = nullptr;
    THTMLabel* text = nullptr;
    THTMLabel* status = nullptr;
    TQuibButton2* details = nullptr;
    QFrame* line = nullptr;
    bool checked = false;
    // How far the last search got with this item: a stopped search leaves items it never
    // reached, and one it left partway, whose list is not the item's whole.
    enum Searched { NotSearched, SearchStopped, SearchComplete } searched = NotSearched;
  };

  QLabel* Label_Header = nullptr;
  QFrame* Shape_Header = nullptr;
  QLabel* Image_Animation = nullptr;
  QLabel* Label_Progress = nullptr;
  // Beside the header after a search the user stopped.
  QLabel* Label_Stopped = nullptr;
  TQuibButton2* QuibButton_Stop = nullptr;
  TQuibButton2* QuibButton_Options = nullptr;
  TQuibButton2* QuibButton_Optimize = nullptr;
  QTimer* QuibThreadTimer_Start = nullptr;

  TOptionalAnalysis Analysis;
  bool FLAG_RECYCLEFILES = false;
  TStatus CurrentStatus = Status_Searching;
  QList<Row> Rows;

  // The settings as the options dialog holds them now.
  static TOptionalSettings ReadSettings();
  // The row text of an item (the prefetch text with its days).
  static QString RowText(const QString& id, const TOptionalSettings& settings);

  void Search_All();
  void ResetRow(Row& row);
  void ShowRowResult(Row& row);
  void Image_CheckBoxClick(const QString& id);
  void QuibButton2_DetailsClick(const QString& id);
  void QuibButton_OptimizeClick();
  void QuibButton_StopClick();
  int CountCheckedRows() const;
  bool IsRowChecked(const QString& id) const;
  Row* RowOf(const QString& id);

  // Tests: the details window is handed here instead of being shown modally.
  static std::function<void(QWidget* details)> ShowDetails;

protected:
  void resizeEvent(QResizeEvent*) override;

private:
  void AddRow(const QString& id);
  void layoutPage();
  void setRowChecked(Row& row, bool on);
  QImage stripe(int index, int size, float opacity = 1.0f) const;

  QColor m_text1{Qt::white};
  QString m_text2 = QStringLiteral("#C0C0C0");
  QString m_nothingFound = QStringLiteral("#20FF20");
  QColor m_line{0x3C, 0x4A, 0x5A};
  QMovie* m_movie = nullptr;
};
