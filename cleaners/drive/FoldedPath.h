#pragma once
// A path as a set key that hashes and compares as its upper-cased text (QString::toUpper) without
// keeping an upper-cased copy: an ASCII path, what nearly every path is, shares the row's own
// text and is folded as it is read. Any other path keeps its upper-cased text.
#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <QVarLengthArray>

#include <unordered_map>
#include <utility>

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

// Full paths as a set of TFoldedPath, kept by folder: a file is looked up among its folder's
// names, so it costs the hash of its name and a look into a small set instead of the hash of its
// whole path and a look into one large set. A path is split at its last backslash; as no other
// character upper-cases to or from a backslash, two paths fold equal exactly when their folders
// and their names do.
class TFoldedPathSet {
public:
  using Names = QSet<TFoldedPath>;
  // The names of a folder (its path up to and with its last backslash), made when new. Stays
  // where it is while other folders come.
  Names& folder(const QString& folderWithSlash) { return m_folders[TFoldedPath(folderWithSlash)]; }
  // Adds Name (no backslash in it) to Folder's names: false when it was there.
  bool insert(Names& folder, const QString& name) {
    const qsizetype before = folder.size();
    folder.insert(TFoldedPath(name));
    if (folder.size() == before)
      return false;
    ++m_count;
    return true;
  }
  bool insert(const QString& path) {
    const qsizetype at = path.lastIndexOf(u'\\') + 1;
    return insert(folder(path.left(at)), path.mid(at));
  }
  bool contains(const QString& path) const {
    const qsizetype at = path.lastIndexOf(u'\\') + 1;
    const auto f = m_folders.find(TFoldedPath(path.left(at)));
    return f != m_folders.end() && f->second.contains(TFoldedPath(path.mid(at)));
  }
  void forget(Names& folder, const QString& name) {
    if (folder.remove(TFoldedPath(name)))
      --m_count;
  }
  void forget(const QString& path) {
    const qsizetype at = path.lastIndexOf(u'\\') + 1;
    const auto f = m_folders.find(TFoldedPath(path.left(at)));
    if (f != m_folders.end())
      forget(f->second, path.mid(at));
  }
  void clear() {
    m_folders.clear();
    m_count = 0;
  }
  bool isEmpty() const { return m_count == 0; }
  qsizetype size() const { return m_count; }

private:
  struct Hash {
    size_t operator()(const TFoldedPath& k) const noexcept { return qHash(k); }
  };
  std::unordered_map<TFoldedPath, Names, Hash> m_folders;  // nodes stay put: a folder's names may be held
  qsizetype m_count = 0;
};
