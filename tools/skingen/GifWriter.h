#pragma once
// Writes small animated GIF files (Qt reads GIF but has no writer). Frames of at most 256
// colours in all keep their exact colours in one global table sized to fit; others take the
// nearest of 256 colours cut from their own (median cut). Pixels are LZW-coded with code widths up to 12 bits.
#include <QImage>
#include <QList>
#include <QString>

bool WriteGif(const QString& fileName, const QList<QImage>& frames, int delayCentiseconds);
