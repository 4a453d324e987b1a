#pragma once
// The settings dialog of one power plan: twelve rows, each a mains and a battery control
// (choice lists or spin edits with their units). The window fills and writes it.
#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QSpinBox;
class TImage;
class TQuibButton2;

class TForm_EnergyEdit : public QDialog {
  Q_OBJECT
public:
  explicit TForm_EnergyEdit(QWidget* parent = nullptr);

  // One row: its caption, hint picture and either two choice lists or two spin edits.
  struct Row {
    QLabel* Caption = nullptr;
    TImage* Hint = nullptr;
    QComboBox* AC = nullptr;  // choice rows
    QComboBox* DC = nullptr;
    QSpinBox* SpinAC = nullptr;  // range rows
    QSpinBox* SpinDC = nullptr;
    QLabel* Unit1 = nullptr;
    QLabel* Unit2 = nullptr;
  };
  QList<Row> Rows;  // in the window's row order
  QLabel* Label_AC = nullptr;
  QLabel* Label_DC = nullptr;
  TImage* Image_Icon = nullptr;
  TQuibButton2* QuibButton_ok = nullptr;
  TQuibButton2* QuibButton_Cancel = nullptr;
  bool OK = false;

  void FormCreate();
  void QuibButton_okClick();
  void QuibButton_CancelClick();
  // Shows or hides a whole row.
  void SetRowVisible(int row, bool visible);
  bool RowVisible(int row) const;
  // The choice number of the selected item (items keep their choice as data), -1 when none.
  static int SelectedChoice(const QComboBox* box);
  static void SelectChoice(QComboBox* box, int choice);

protected:
  void showEvent(QShowEvent* event) override;

private:
  void layoutRows();
  QList<bool> m_visible;
};
