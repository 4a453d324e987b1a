#pragma once
// The file tools' module window (module "FM"): split a file into pieces, join them, encrypt a
// file (optionally into a self-decrypting program) and decrypt it, chosen from a navigation
// strip. The work runs on a worker; Abort stops it between steps.
#include <QWidget>
#include <atomic>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TPathEdit;
class TQuibButton;
class TQuibButton2;
class TQuibThreadTimer;

class TForm_FM : public QWidget {
  Q_OBJECT
public:
  explicit TForm_FM(QWidget* parent = nullptr);
  ~TForm_FM() override;
  static void RegisterPage();

  enum Page { PageSplit = 0, PageJoin = 1, PageWorking = 2, PageCrypt = 3, PageDecrypt = 4 };

  QToolButton* ZarnelMouseImage3State[4];
  QStackedWidget* PageControl1;
  // Split
  TPathEdit* AdvFileNameEdit_Split;
  TPathEdit* AdvDirectoryEdit_Split;
  QRadioButton* RadioButton_SplitDISK;
  QRadioButton* RadioButton_Split100;
  QRadioButton* RadioButton_Split650;
  QRadioButton* RadioButton_Split700;
  QRadioButton* RadioButton_SplitUSER;
  QSpinBox* SpinEdit_KB;
  // Join
  TPathEdit* AdvFileNameEdit_Join;
  TPathEdit* AdvDirectoryEdit_Join;
  QLabel* HTMLabel_Join_Info;
  // Working
  QLabel* Image_Working;
  QLabel* HTMLabel_Working;
  QProgressBar* ProgressBar1;
  // Crypt
  TPathEdit* AdvFileNameEdit_Crypt;
  QLineEdit* Edit_Crypt_Passwort;
  QLineEdit* Edit_Crypt_Passwort2;
  QCheckBox* CheckBox_CreateEXE;
  QLabel* Label_StubMissing;
  QCheckBox* CheckBox_DeleteOrginal;
  // Decrypt
  TPathEdit* AdvFileNameEdit_Decrypt;
  QLineEdit* Edit_Decrypt;
  // Bottom
  TQuibButton2* QuibButton_MainMenu;
  TQuibButton* QuibButton_Start;
  TQuibButton* QuibButton_Abort;
  TQuibThreadTimer* QuibThreadTimer_ContextCheck;

  QString JOIN_ORGFILE;
  int JOIN_FILECOUNT = 0;
  qint64 JOIN_ORGSIZE = 0;

  void ZarnelMouseImage3State1Click(int index);
  int SelectedTool() const;  // the page of the selected tool
  void AdvGlowButton_StartClick();
  void AdvGlowButton_AbortClick();
  void AdvGlowButton_MainmenuClick();
  void AdvFileNameEdit_JoinChange();
  void QuibThreadTimer_ContextCheckTimer();
  // Applies a context start ("-CONTEXTSPLIT" and the others, then the file).
  void ContextStart(const QStringList& args);
  void DO_SPLIT();
  void DO_JOIN();
  void DO_CRYPT();
  void DO_DECRYPT();
  qint64 PieceSize() const;
  // Windows path of the decryption program beside the main program.
  static QString StubPath();
  void UpdateStubState();

protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  // Empties the password fields: once a job has them, and when the window is left.
  void ClearPasswords();
  void beginWork(int picture);
  void endWork(int page);
  bool runWork(const std::function<void(const std::function<bool(qint64)>&)>& work, qint64 total);
  bool m_showDone = false;
  std::atomic<qint64> m_done{0};
};
