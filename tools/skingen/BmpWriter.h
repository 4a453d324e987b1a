#pragma once
// Writes Windows bitmaps no bigger than they need to be: pictures of at most 256 colours become
// 8-bit palette bitmaps (run-length encoded when that is smaller), others 24-bit. Every file is
// read back and compared; a mismatch falls back to a plain 24-bit bitmap.
#include <QImage>
#include <QString>

bool WriteBmp(const QString& fileName, const QImage& image);
