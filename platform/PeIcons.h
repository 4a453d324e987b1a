#pragma once
// Icons inside Windows programs and libraries (the RT_GROUP_ICON / RT_ICON resources of a PE
// image) and icon files (.ico). An icon comes back as the bytes of a one-image icon file (or
// the PNG an entry holds), which any image reader takes. Damaged or hostile files give no
// icon: every offset and count is checked against the file.
#include <QByteArray>
#include <QString>

namespace platform::PeIcons {

// Number of icons: the icon groups of a PE image, 1 for an icon file with images, else 0.
int countInImage(const QByteArray& file);
// The image of the icon closest to Size pixels (the smallest at least that big, else the
// biggest). Index >= 0 counts the groups in resource order, a negative index names the group
// by its resource id (-Index). An icon file has only index 0. Empty when there is none.
QByteArray iconFromImage(const QByteArray& file, int index, int size);

// The same for a file of the machine (Windows path).
int count(const QString& windowsPath);
QByteArray icon(const QString& windowsPath, int index, int size);

} // namespace platform::PeIcons
