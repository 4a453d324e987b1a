#pragma once
// The one way to the pictures, animations and fonts the program shows from files (skin pictures,
// flags, fonts of the machine): read as a regular file through the layer's confined access, up to
// the picture cap, and decoded from the bytes. A pipe, a device, a folder or a link out of the
// machine in a picture's place gives nothing instead of a window that waits on it.
#include <QImage>
#include <QPixmap>
#include <QString>

class QMovie;
class QObject;

namespace MachinePictures {

// The picture at a host path (read ahead at start where the last start listed it); null when it
// cannot be read or is no picture.
QImage Picture(const QString& hostPath);
QPixmap Pixmap(const QString& hostPath);
// An animation that plays from the bytes read once; null when the file cannot be read.
QMovie* Movie(const QString& hostPath, QObject* parent);
// A font file made available to the program (QFontDatabase's id); -1 when it cannot be read or
// is no font.
int AddFont(const QString& hostPath);

} // namespace MachinePictures
