#pragma once
// Shell_GetIcon: the icon of a file at an index in 16 or 32 px (any size), as the shell shows
// it; a file without such an icon gets the default icon of its kind (folder, program,
// document). Cached per file, index and size; GUI thread.
#include <QImage>
#include <QString>

QImage Shell_GetIcon(const QString& windowsPath, int index, int size);
// The file's own icon only: a null image when it has none.
QImage Shell_GetOwnIcon(const QString& windowsPath, int index, int size);
void Shell_ClearIconCache();
