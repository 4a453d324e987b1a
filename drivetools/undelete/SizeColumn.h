#pragma once
// The size column of the deleted-file and stream lists: every row in the same unit, whole
// kilobytes rounded up, so that a file of a few bytes never reads as empty.
#include "foundation/ShownText.h"

#include <QString>

inline QString SizeColumnText(qint64 size) {
  const qint64 kilobytes = size <= 0 ? 0 : (size - 1) / 1024 + 1;
  return ShownText::Size(double(kilobytes), 0, u"KB");
}

// The size of the checked rows: GB and MB with two decimals (six significant digits); below
// 1 MiB in the rows' own unit, so one checked row reads as its row does.
inline QString SizeTotalText(qint64 size) {
  const auto six = [](double v, QStringView unit) { return ShownText::Size(QString::number(v, 'g', 6).toDouble(), 2, unit); };
  if (size >= 1048576000LL)
    return six(double(size) / 1073741824.0, u"GB");
  if (size >= 1048576)
    return six(double(size) / 1048576.0, u"MB");
  return SizeColumnText(size);
}
