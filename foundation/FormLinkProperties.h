#pragma once
// The properties window of a shortcut file: what the shortcut holds (target, arguments, start
// folder, description, icon) and the file's size, times and attributes. The shell's
// "properties" verb opens it for any file; other files show the file part only.
#include <QDialog>

class QFormLayout;

class TForm_LinkProperties : public QDialog {
  Q_OBJECT
public:
  explicit TForm_LinkProperties(const QString& windowsPath, QWidget* owner = nullptr);

  // Shown normally (not modal), freed when closed. False when the file does not exist.
  static bool Show(const QString& windowsPath, QWidget* owner = nullptr);
  // Plugs Show into the layer's "properties" verb.
  static void Install();

  QString FieldText(const QString& objectName) const;

private:
  void addRow(QFormLayout* form, const char* name, const QString& caption, const QString& value);
};
