#pragma once
// The automatic-tuning dialog of the internet tuner: a connection type, the adapter, whether
// QoS goes off; "Jetzt automatisch optimieren", "Manuell einstellen" or "Abbrechen".
#include <QDialog>
#include <QImage>

class QCheckBox;
class QComboBox;
class QLabel;
class TQuibButton2;

class TForm_IT_Auto : public QDialog {
  Q_OBJECT
public:
  explicit TForm_IT_Auto(QWidget* parent = nullptr);

  QLabel* Image_Icon = nullptr;
  QLabel* Label_Title = nullptr;
  QComboBox* ComboBox_Type = nullptr;
  QComboBox* ComboBox_Adapter = nullptr;
  QCheckBox* CheckBox_QoS = nullptr;
  TQuibButton2* QuibButton_Auto = nullptr;
  TQuibButton2* QuibButton_Manuell = nullptr;
  TQuibButton2* QuibButton2_Cancel = nullptr;
  bool OK = false;
  bool ABORT = false;

  void FormCreate();
  void QuibButton_AutoClick();
  void QuibButton_ManuellClick();
  void QuibButton2_CancelClick();

  // Shows the dialog modally. A queued answer stands for its buttons (IDOK / IDYES the
  // automatic one, IDNO manual, anything else cancel); without a desktop it ends as "manual".
  void ShowModal();

protected:
  void paintEvent(QPaintEvent* e) override;

private:
  QImage m_background;
};
