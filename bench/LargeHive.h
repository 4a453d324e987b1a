#pragma once
// A large system hive for the benchmarks: a real prefix's hive with many COM classes added.
#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <random>

namespace bench {

// Keys as an installer's COM classes make them, each with its subkeys, added to Base until the
// text is Megabytes long, appended at its end in no order (as a merged or hand-edited hive has
// them). Returns the text and the number of classes added.
inline QByteArray withClassesAppended(const QByteArray& base, double megabytes, int* classes) {
  std::mt19937_64 rng(7);
  const auto hexBytes = [&](int n) {
    QByteArray h;
    for (int i = 0; i < n; ++i) {
      if (i) h += i % 25 ? "," : ",\\\n  ";
      h += QByteArray::number(int(rng() & 0xff) | 0x100, 16).mid(1);
    }
    return h;
  };
  QList<QByteArray> groups;
  qsizetype size = base.size();
  for (int i = 0; size < qsizetype(megabytes * 1e6); ++i) {
    const QByteArray guid = QStringLiteral("{%1-%2-%3-%4-%5}")
                                .arg(quint32(rng()), 8, 16, QChar(u'0'))
                                .arg(quint16(rng()), 4, 16, QChar(u'0'))
                                .arg(quint16(rng()), 4, 16, QChar(u'0'))
                                .arg(quint16(rng()), 4, 16, QChar(u'0'))
                                .arg(rng() & 0xffffffffffffULL, 12, 16, QChar(u'0'))
                                .toUpper()
                                .toLatin1();
    const QByteArray key = "\n[Software\\\\Classes\\\\CLSID\\\\" + guid;
    const QByteArray stamp = "] " + QByteArray::number(1700000000 + i) + "\n#time=1da" +
                             QByteArray::number(qulonglong(rng() >> 12), 16).rightJustified(13, '0') + "\n";
    const QByteArray n = QByteArray::number(i);
    QByteArray g = key + stamp + "@=\"Component " + n + " Class\"\n\"AppID\"=\"" + guid + "\"\n\"Description\"=\"" +
                   QByteArray("Component " + n + " of a product, a class made for the benchmark of a large hive. ").repeated(3) + "\"\n";
    g += key + "\\\\InprocServer32" + stamp + "@=\"C:\\\\Program Files\\\\Vendor" + QByteArray::number(i % 97) +
         "\\\\bin\\\\component" + n + ".dll\"\n\"ThreadingModel\"=\"Both\"\n\"Signature\"=hex:" + hexBytes(100) + "\n";
    g += key + "\\\\ProgID" + stamp + "@=\"Vendor.Component" + n + ".1\"\n";
    g += key + "\\\\Implemented Categories\\\\{7DD95801-9882-11CF-9FA9-00AA006C42C4}" + stamp;
    g += key + "\\\\TypeLib" + stamp + "@=\"" + guid + "\"\n\"Data\"=hex:" + hexBytes(200) + "\n";
    g += key + "\\\\Version" + stamp + "@=\"1." + QByteArray::number(i % 10) + "\"\n";
    size += g.size();
    groups << g;
  }
  std::shuffle(groups.begin(), groups.end(), rng);
  *classes = int(groups.size());
  QByteArray text = base;
  if (!text.endsWith('\n')) text += '\n';
  return text + groups.join();
}

} // namespace bench
