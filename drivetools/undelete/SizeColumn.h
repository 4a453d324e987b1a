#pragma once
// The size column of the deleted-file and stream lists: every row in the same unit, whole
// kilobytes rounded up, so that a file of a few bytes never reads as empty.
#include <QLocale>
#include <QString>

inline QString SizeColumnText(qint64 size) {
  const qint64 kilobytes = size <= 0 ? 0 : (size - 1) / 1024 + 1;
  return QLocale().toString(kilobytes) + QStringLiteral(" KB");
}

// The size of the checked rows: GB and MB with two decimals (six significant digits); below
// 1 MiB in the rows' own unit, so one checked row reads as its row does.
inline QString SizeTotalText(qint64 size) {
  const QLocale l;
  const auto six = [&l](double v) { return l.toString(QString::number(v, 'g', 6).toDouble(), 'f', 2); };
  if (size >= 1048576000LL)
    return six(double(size) / 1073741824.0) + QStringLiteral(" GB");
  if (size >= 1048576)
    return six(double(size) / 1048576.0) + QStringLiteral(" MB");
  return SizeColumnText(size);
}
