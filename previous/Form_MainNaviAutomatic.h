#pragma once
// The previous release's automatic page: three tiles with on/off switches (automatic cleaning,
// process tuning, game mode), six statistics and the service's last ten actions. The service's
// status is authoritative: a click that finds the tile stale does nothing, and every tile is
// repainted by the one-second timer from what the service reports.
#include "previous/Kinetra2Types.h"

#include <QDateTime>
#include <QWidget>
#include <cstdint>

class QLabel;
class QFrame;
class THTMLabel;
class TImage;
class TQuibThreadTimer;
class TVirtualTree;
class TShape26;

class TForm_MainNavi_Automatic : public QWidget {
  Q_OBJECT
public:
  explicit TForm_MainNavi_Automatic(QWidget* parent = nullptr);
  ~TForm_MainNavi_Automatic() override;

  static void RegisterPage();

  QLabel* Label_BigHeader;
  TShape26* Shape2;
  QFrame* Panel_Unten;
  QLabel* QuibLabelGDIP_Stats_DESC[6];
  QLabel* QuibLabelGDIP_Stats[6];
  TShape26* Shape1;
  QFrame* Panel_Content;
  TImage* Image_Background;
  TImage* Image_Automatik_Schalter;
  TImage* Image_Kinetra_Schalter;
  TImage* Image_Ludrix_Schalter;
  QLabel* Label_AC;
  QLabel* Label_KN;
  QLabel* Label_LX;
  THTMLabel* HTMLabel_Status_Automatic;
  THTMLabel* HTMLabel_Status_KN;
  THTMLabel* HTMLabel_Status_LX;
  THTMLabel* HTMLabel_NoHistory_AC_QX15;
  THTMLabel* HTMLabel_NoHistory_KN_QX15;
  THTMLabel* HTMLabel_NoHistory_LX_QX15;
  QLabel* Label_Verlauf;
  TVirtualTree* VirtualDrawTree_History;
  TImage* Image_History_Empty;
  THTMLabel* HTMLabel_History_Empty_QX15;
  TImage* Image_Clear;
  TImage* Image_Export;
  TQuibThreadTimer* QuibThreadTimer_KinetraUpdates;

  // Time index of the newest history entry shown.
  std::uint32_t Last_Kinetra_TimeIndex = 0;

  void Automatik_PaintStatus(bool isOn);
  void Kinetra_PaintStatus(bool isOn);
  void Ludrix_PaintStatus(bool isOn);
  void QuibThreadTimer_KinetraUpdatesTimer();
  void Image_Automatik_Schalter2Click();
  void Image_Kinetra_Schalter2Click();
  void Image_Ludrix_Schalter2Click();
  void ZarnelMouseImage4State_ClearClick();
  void ZarnelMouseImage4State_ExportClick();

  // A switch's state as its help keyword: "ON" or "OFF".
  static QString Keyword(const QWidget* control);
  // Image_Clear's enabled state as its help context (1 or 0).
  int ClearHelpContext() const;
  // The history rows shown, newest first.
  QList<TKinetra2HistoryEntry> HistoryRows() const;
  // How many times the history tree was rebuilt.
  int HistoryRebuilds() const { return m_rebuilds; }
  // Rebuilds the tree from the status block as it stands (the timer does so when the time index
  // of the newest entry changes).
  void RebuildHistory() { rebuildHistory(); }

  // The text of a history row ("" for unknown codes and kinds), with its time prefix.
  static QString HistoryRowText(const TKinetra2HistoryEntry& entry, const QDateTime& now);
  // The running time of the statistics: "Noch nie", milliseconds, seconds or minutes.
  static QString RunningTimeText(std::uint64_t milliseconds);

protected:
  void resizeEvent(QResizeEvent* e) override;

private:
  enum class Feature { AutoClean, ProcessTuning };
  void FormCreate();
  void FormResize();
  void switchFeature(Feature feature);
  void paintTile(Feature feature, bool isOn);
  void rebuildHistory();
  void showHistoryEmpty(bool empty);
  void setClearEnabled(bool on);
  void restartTimer();
  void showServiceMissing();
  QImage skinPicture(const QString& name) const;

  QList<TKinetra2HistoryEntry> m_rows;
  int m_rebuilds = 0;
};
