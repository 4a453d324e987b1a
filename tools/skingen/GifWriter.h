#pragma once
// Writes small animated GIF files (Qt reads GIF but has no writer). Colours are mapped onto a
// fixed 252-colour cube; the LZW stream restarts its table often enough to stay at 9-bit codes,
// which keeps the encoder trivial at the cost of size.
#include <QImage>
#include <QList>
#include <QString>

bool WriteGif(const QString& fileName, const QList<QImage>& frames, int delayCentiseconds);
