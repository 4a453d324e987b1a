/*
 * Fills the box with one row per logical drive and keeps two values behind each: the letter in the
 * default user role and the drive type in Qt::UserRole + 1. Drive, SetDrive and Letters work on
 * the first, RemoveTypes on the second. Refresh rebuilds every row, so a type filter has to be
 * applied again after it.
 */
#include "foundation/DriveComboBoxEx.h"

#include "platform/ShellInfo.h"
#include "platform/Volumes.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

TDriveComboBoxEx::TDriveComboBoxEx(QWidget* parent) : QComboBox(parent) {
  Refresh();
}

void TDriveComboBoxEx::Refresh() {
  clear();
  for (const QChar letter : platform::Volumes::logicalDrives()) {
    const QString root = QString(letter) + QStringLiteral(":\\");
    QString name = platform::ShellInfo::displayName(root);
    if (name.isEmpty())
      name = QString(letter) + u':';
    QImage icon;
    const QByteArray bytes = platform::ShellInfo::icon(root, false, false);
    if (!bytes.isEmpty())
      icon.loadFromData(bytes);
    addItem(icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon)), name, QVariant(QString(letter)));
    setItemData(count() - 1, unsigned(platform::Volumes::driveType(root)), Qt::UserRole + 1);
  }
}

void TDriveComboBoxEx::RemoveTypes(const QList<unsigned>& types) {
  // Runs from the end because removing a row shifts the ones after it; the indexes still to be
  // checked stay valid.
  for (int i = count() - 1; i >= 0; --i)
    if (types.contains(itemData(i, Qt::UserRole + 1).toUInt()))
      removeItem(i);
}

QChar TDriveComboBoxEx::Drive() const {
  const QString s = currentData().toString();
  return s.isEmpty() ? QChar() : s[0];
}

bool TDriveComboBoxEx::SetDrive(QChar letter) {
  // Only the argument is raised to upper case, so a match relies on the stored letters being
  // capitals. Without one the selection stays as it was.
  const int i = findData(QString(letter.toUpper()));
  if (i < 0)
    return false;
  setCurrentIndex(i);
  return true;
}

QString TDriveComboBoxEx::Letters() const {
  QString out;
  for (int i = 0; i < count(); ++i)
    out += itemData(i).toString();
  return out;
}
