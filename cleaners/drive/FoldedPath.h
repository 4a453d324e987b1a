#pragma once
// A path as a set key that hashes and compares as its upper-cased text (QString::toUpper) without
// keeping an upper-cased copy: an ASCII path, what nearly every path is, shares the row's own
// text and is folded as it is read. Any other path keeps its upper-cased text.
#include <QHashFunctions>
#include <QString>
#include <QVarLengthArray>

class TFoldedPath {
public:
  TFoldedPath() = default;
  explicit TFoldedPath(const QString& path) : m_text(path), m_ascii(isAscii(path)) {
    if (!m_ascii)
      m_text = path.toUpper();
  }

  friend bool operator==(const TFoldedPath& a, const TFoldedPath& b) {
    const qsizetype n = a.m_text.size();
    if (n != b.m_text.size())
      return false;
    const QChar* x = a.m_text.constData();
    const QChar* y = b.m_text.constData();
    for (qsizetype i = 0; i < n; ++i)
      if (a.at(x[i]) != b.at(y[i]))
        return false;
    return true;
  }
  friend bool operator!=(const TFoldedPath& a, const TFoldedPath& b) { return !(a == b); }

  friend size_t qHash(const TFoldedPath& k, size_t seed = 0) noexcept {
    if (!k.m_ascii)
      return qHash(QStringView(k.m_text), seed);
    QVarLengthArray<char16_t, 400> upper(k.m_text.size());
    const QChar* in = k.m_text.constData();
    for (qsizetype i = 0; i < k.m_text.size(); ++i)
      upper[i] = k.at(in[i]);
    return qHash(QStringView(upper.constData(), upper.size()), seed);
  }

private:
  static bool isAscii(const QString& s) {
    for (const QChar c : s)
      if (c.unicode() >= 0x80)
        return false;
    return true;
  }
  char16_t at(QChar c) const {
    const char16_t u = c.unicode();
    return m_ascii && u >= u'a' && u <= u'z' ? char16_t(u - (u'a' - u'A')) : u;
  }

  QString m_text;  // the path (ASCII) or its upper-cased text
  bool m_ascii = true;
};
