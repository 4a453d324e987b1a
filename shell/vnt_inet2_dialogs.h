#pragma once
// The internet library's two settings windows (information channels, usage statistics) and its
// problem-report window, plugged into the library. Each is a window of its own, translated
// from the language file and part of the translators' export.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTreeWidget;
class TQuibButton2;

class TForm_InetDialog : public QDialog {
  Q_OBJECT
public:
  enum class Kind { InfoChannels, Analytics, ProblemReport };
  explicit TForm_InetDialog(Kind kind, QWidget* parent = nullptr);

  Kind kind() const { return m_kind; }
  // What the features list shows for a counted feature ("QX14.DC" -> the module's caption).
  static QString FeatureDisplayName(const QString& feature);

  QLabel* Label_Text = nullptr;
  QCheckBox* CheckBox_Switch = nullptr;
  QTreeWidget* ListView_Features = nullptr;
  QPlainTextEdit* Memo_Report = nullptr;
  TQuibButton2* Button_Ok = nullptr;
  TQuibButton2* Button_Cancel = nullptr;

private:
  Kind m_kind;
};

namespace vnt_inet2 {
void InstallDialogs();
} // namespace vnt_inet2
