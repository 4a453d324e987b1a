#pragma once
// The statistics page: the program's lifetime counters in six dashboard boxes, and their reset.
#include <QList>
#include <QWidget>

class QLabel;
class TAdvSmoothPanel;
class TQuibButton2;

class TForm_MainNavi_Stats : public QWidget {
  Q_OBJECT
public:
  explicit TForm_MainNavi_Stats(QWidget* parent = nullptr);

  // Fills every value label from the counters and the options dialog's two lists.
  void READ_Stats();
  void QuibButton_ResetClick();
  void QuibButton_MainMenuClick();

  static constexpr int BoxWidth = 400;

  TAdvSmoothPanel* AdvSmoothPanel_Registry;
  TAdvSmoothPanel* AdvSmoothPanel_Folders;
  TAdvSmoothPanel* AdvSmoothPanel_Files;
  TAdvSmoothPanel* AdvSmoothPanel_Software;
  TAdvSmoothPanel* AdvSmoothPanel_DB;
  TAdvSmoothPanel* AdvSmoothPanel_Backups;
  QLabel* QuibLabelGDIP_Registry1;
  QLabel* QuibLabelGDIP_Registry2;
  QLabel* QuibLabelGDIP_Registry3;
  QLabel* QuibLabelGDIP_Registry4;
  QLabel* QuibLabelGDIP_Files1;
  QLabel* QuibLabelGDIP_Files2;
  QLabel* QuibLabelGDIP_Files3;
  QLabel* QuibLabelGDIP_Files4;
  QLabel* QuibLabelGDIP_Files5;
  QLabel* QuibLabelGDIP_Files6;
  QLabel* QuibLabelGDIP_Files7;
  QLabel* QuibLabelGDIP_Files8;
  QLabel* QuibLabelGDIP_Other1;
  QLabel* QuibLabelGDIP_Other2;
  QLabel* QuibLabelGDIP_Other3;
  QLabel* QuibLabelGDIP_Other4;
  QLabel* QuibLabelGDIP_DBEntries1;
  QLabel* QuibLabelGDIP_DBEntries2;
  QLabel* QuibLabelGDIP_Backups1;
  QLabel* QuibLabelGDIP_Backups2;
  QLabel* QuibLabelGDIP_Backups3;
  QLabel* QuibLabelGDIP_Backups4;
  QWidget* Panel_Unten;
  TQuibButton2* QuibButton_MainMenu;
  TQuibButton2* QuibButton_Reset;

  static void RegisterPage();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // Gives a box Width, its picture at the right edge and its values up to it.
  void fitBox(TAdvSmoothPanel* b, int width);
  TAdvSmoothPanel* box(const char* name, const QString& caption, int height, int icon,
                       const QList<QPair<QString, QLabel**>>& rows, const char* const* valueNames);
  QList<TAdvSmoothPanel*> m_left, m_right;
};
