#pragma once
// The dialog behind the settings tile: one panel per setting the analysis found, each with its
// icon, description and a check box that says whether the optimisation changes it.
#include "shell/startpage/nogui_StartStatus.h"

#include <QDialog>

class QCheckBox;
class QFrame;
class TImage;
class THTMLabel;
class TQuibButton2;

class TForm_Start_QX16Tweaks : public QDialog {
  Q_OBJECT
public:
  explicit TForm_Start_QX16Tweaks(QWidget* parent = nullptr);

  QFrame* AdvToolPanel_AS_RemoteRegistry;
  QFrame* AdvToolPanel_AS_AllowTelemetry;
  QFrame* AdvToolPanel_AS_TelemetryTask;
  QFrame* AdvToolPanel_AS_AutoShareWks;
  TImage* Image_AS_RemoteRegistry;
  TImage* Image_AS_AllowTelemetry;
  TImage* Image_AS_TelemetryTask;
  TImage* Image_AS_AutoShareWks;
  QCheckBox* CheckBox_AS_RemoteRegistry;
  QCheckBox* CheckBox_AS_AllowTelemetry;
  QCheckBox* CheckBox_AS_TelemetryTask;
  QCheckBox* CheckBox_AS_AutoShareWks;
  QFrame* Shape2;
  TQuibButton2* QuibButton_Ok;

  static constexpr int PanelHeight = 120;
  static constexpr int ShapeBottomMargin = 56;
  // Panels shown by the last Fill.
  int ShownCount = 0;

  // Shows the panels of the found settings with their ticks and sizes the dialog.
  void Fill(const nogui_StartStatus::TCurrentStatus& s);
  // The ticks back into the record (hidden boxes read unticked).
  void ReadBack(nogui_StartStatus::TCurrentStatus& s) const;
  void QuibButton_OkClick() { accept(); }

protected:
  void resizeEvent(QResizeEvent*) override;

private:
  void layoutPanels();
};
