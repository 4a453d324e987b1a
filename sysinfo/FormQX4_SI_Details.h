#pragma once
// The two detail boxes of the system information window: the processor's feature list and the
// display's modes. Both are the same small box (an HTML label over a list, an OK button), so
// they share their frame here.
#include <QDialog>

class QListWidget;
class THTMLabel;
class TQuibButton2;

class TSIDetailsBox : public QDialog {
  Q_OBJECT
public:
  THTMLabel* HTMLabel1;
  TQuibButton2* Button_Ok;
  QListWidget* List() const { return m_list; }

  // Modal; without a desktop (tests, offscreen) it closes at once.
  void ShowModal();

protected:
  TSIDetailsBox(QWidget* parent, const char* formName, const char* listName, const QString& label);

private:
  QListWidget* m_list;
};

class TForm_QX4_SI_CPUDetails : public TSIDetailsBox {
  Q_OBJECT
public:
  explicit TForm_QX4_SI_CPUDetails(QWidget* parent = nullptr);
  QListWidget* ListBox_CPU_Features;
};

class TForm_QX4_SI_Display : public TSIDetailsBox {
  Q_OBJECT
public:
  explicit TForm_QX4_SI_Display(QWidget* parent = nullptr);
  QListWidget* ListBox_DisplayModes;
};
