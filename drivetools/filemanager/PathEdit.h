#pragma once
// A path edit with a button beside it that picks a file or a folder of the machine. Text and
// setText speak Windows paths; the line shows a place outside the machine by its host path and
// takes one typed in either form. Tests answer the picker through PickAnswer.
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

class TPathEdit : public QWidget {
  Q_OBJECT
public:
  enum class Kind { File, Folder };
  explicit TPathEdit(Kind kind, QWidget* parent = nullptr);

  QLineEdit* Edit;
  QToolButton* Button;
  Kind kind() const { return m_kind; }
  QString text() const;
  void setText(const QString& text);
  // Title of the picker.
  QString DialogTitle;
  // Opens the picker; a chosen path replaces the text.
  void Browse();

  // Answers the picker in place of a dialog (a Windows path, or empty to cancel).
  static std::function<QString(const TPathEdit&)> PickAnswer;

Q_SIGNALS:
  void textChanged(const QString& text);

private:
  Kind m_kind;
};
