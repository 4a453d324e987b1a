#pragma once
// A drive combo box: one row per drive letter of the machine with its display name and the
// icon of its type; the drive tools pick a drive with it.
#include <QComboBox>

class TDriveComboBoxEx : public QComboBox {
  Q_OBJECT
public:
  explicit TDriveComboBoxEx(QWidget* parent = nullptr);
  // Reads the drives again.
  void Refresh();
  // Removes every drive whose root has one of these types (DRIVE_*).
  void RemoveTypes(const QList<unsigned>& types);
  // The selected drive letter; a null character without one.
  QChar Drive() const;
  bool SetDrive(QChar letter);
  QString Letters() const;  // in list order
};
