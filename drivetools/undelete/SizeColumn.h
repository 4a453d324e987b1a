#pragma once
// The size column of the deleted-file and stream lists: every row in the same unit, whole
// kilobytes rounded up, so that a file of a few bytes never reads as empty.
#include <QLocale>
#include <QString>

inline QString SizeColumnText(qint64 size) {
  const qint64 kilobytes = size <= 0 ? 0 : (size - 1) / 1024 + 1;
  return QLocale().toString(kilobytes) + QStringLiteral(" KB");
}
