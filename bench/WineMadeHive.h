#pragma once
// A large system hive as Wine itself makes it: a prefix made by `wineboot -i` (the real-prefix
// fixture), a mix of what installers leave behind imported with Wine's own `reg import`, and the
// hive Wine saved as its server ended. At factor 1 the mix is 66,000 COM classes naming DLLs that
// are not there (each with InprocServer32, ToolboxBitmap32 and TypeLib), 11,000 App Paths, 19,800
// Uninstall entries and 8,800 deep keys with Unicode names: about 334,000 keys, 71 MB. Making it
// takes Wine minutes, so the hive is kept in TMPDIR under a name made of the mix and the Wine
// version, and every benchmark (and every later run) reads it from there.
#include "tests/testkit/RealPrefix.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <random>

namespace bench {

// What the mix holds, scaled by a factor (at least one of each).
struct WineHiveMix {
  double factor = 1;
  quint64 seed = 1;
  int classes() const { return scaled(66000); }
  int appPaths() const { return scaled(11000); }
  int uninstall() const { return scaled(19800); }
  int deepKeys() const { return scaled(8800); }

private:
  int scaled(int n) const { return std::max(1, int(std::lround(n * factor))); }
};

// The mix's factor for the benchmarks: TRV_BENCH_HIVE_FACTOR, 1 when not set.
inline double wineHiveFactor() {
  bool ok = false;
  const double f = qEnvironmentVariable("TRV_BENCH_HIVE_FACTOR").toDouble(&ok);
  return ok && f > 0 ? f : 1.0;
}

namespace wine_hive_detail {

// A .reg string with its backslashes and quotes escaped.
inline QString quoted(const QString& s) {
  QString q = s;
  q.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
  return u'"' + q + u'"';
}

// Comma-separated bytes as .reg text writes hex: and hex(7): data.
inline QString hexBytes(const QByteArray& bytes) {
  QStringList parts;
  for (char c : bytes) parts << QStringLiteral("%1").arg(uchar(c), 2, 16, QChar(u'0'));
  return parts.join(u',');
}

inline QByteArray utf16z(const QStringList& strings) {
  QByteArray out;
  for (const QString& s : strings) {
    out.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    out.append(2, '\0');
  }
  out.append(2, '\0');
  return out;
}

// The mix as .reg texts of a few tens of thousands of keys each (one `reg import` apiece), how
// many keys it adds to a prefix made by `wineboot -i`, and how many sections they add to the hive
// Wine saves (a key without values of its own but with subkeys has none: Wine leaves it to them).
struct MixText {
  QStringList pieces;
  qint64 keys = 0;
  qint64 sections = 0;
};

inline MixText mixText(const WineHiveMix& mix) {
  std::mt19937_64 rng(mix.seed);
  const auto guid = [&] {
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(quint32(rng()), 8, 16, QChar(u'0'))
        .arg(quint16(rng()), 4, 16, QChar(u'0'))
        .arg(quint16(rng()), 4, 16, QChar(u'0'))
        .arg(quint16(rng()), 4, 16, QChar(u'0'))
        .arg(rng() & 0xffffffffffffULL, 12, 16, QChar(u'0'))
        .toUpper();
  };
  const QStringList vendors = {QStringLiteral("Northwind Software"), QStringLiteral("Contoso Tools"),
                               QStringLiteral("Blue Harbor Labs"),   QStringLiteral("Fabrikam"),
                               QStringLiteral("Tailspin Systems"),   QStringLiteral("Litware Media"),
                               QStringLiteral("Adventure Works"),    QStringLiteral("Proseware")};
  const QString hklm = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\");
  MixText out;
  QString piece;
  qint64 pieceKeys = 0;
  const auto section = [&](const QString& key, const QString& values, bool hasSubkeys = false) {
    piece += u'[' + key + QStringLiteral("]\n") + values + u'\n';
    ++out.keys;
    if (!values.isEmpty() || !hasSubkeys) ++out.sections;
    // Wine's reg takes some thousands of keys a second: pieces well inside one command's time.
    if (++pieceKeys >= 30000) {
      out.pieces << QStringLiteral("Windows Registry Editor Version 5.00\n\n") + piece;
      piece.clear();
      pieceKeys = 0;
    }
  };
  const auto folder = [&](quint64 n) {
    return QStringLiteral("C:\\Program Files\\%1\\Product %2").arg(vendors.at(int(n % quint64(vendors.size())))).arg(n % 1500);
  };

  for (int i = 0; i < mix.classes(); ++i) {
    const QString clsid = guid();
    const QString key = hklm + QStringLiteral("Classes\\CLSID\\") + clsid;
    const QString dll = folder(rng()) + QStringLiteral("\\bin\\component%1.dll").arg(i);
    section(key, QStringLiteral("@=") + quoted(QStringLiteral("Component %1 Control Class").arg(i)) + u'\n');
    section(key + QStringLiteral("\\InprocServer32"),
            QStringLiteral("@=") + quoted(dll) + QStringLiteral("\n\"ThreadingModel\"=") +
                quoted(rng() & 1 ? QStringLiteral("Apartment") : QStringLiteral("Both")) + u'\n');
    section(key + QStringLiteral("\\ToolboxBitmap32"), QStringLiteral("@=") + quoted(dll + QStringLiteral(", 101")) + u'\n');
    section(key + QStringLiteral("\\TypeLib"), QStringLiteral("@=") + quoted(guid()) + u'\n');
  }
  for (int i = 0; i < mix.appPaths(); ++i) {
    const QString dir = folder(rng());
    const QString exe = QStringLiteral("tool%1.exe").arg(i);
    section(hklm + QStringLiteral("Microsoft\\Windows\\CurrentVersion\\App Paths\\") + exe,
            QStringLiteral("@=") + quoted(dir + u'\\' + exe) + QStringLiteral("\n\"Path\"=") + quoted(dir + u'\\') +
                (i % 3 ? QString() : QStringLiteral("\n\"UseUrl\"=dword:00000001")) + u'\n');
  }
  for (int i = 0; i < mix.uninstall(); ++i) {
    const QString id = i % 2 ? guid() : QStringLiteral("Product %1 Setup").arg(i);
    const QString dir = folder(rng());
    const QString vendor = vendors.at(int(rng() % quint64(vendors.size())));
    const QString version = QStringLiteral("%1.%2.%3").arg(rng() % 20).arg(rng() % 10).arg(rng() % 10000);
    QString v;
    v += QStringLiteral("\"DisplayName\"=") + quoted(QStringLiteral("%1 Product %2").arg(vendor).arg(i)) + u'\n';
    v += QStringLiteral("\"DisplayVersion\"=") + quoted(version) + u'\n';
    v += QStringLiteral("\"Publisher\"=") + quoted(vendor) + u'\n';
    v += QStringLiteral("\"InstallDate\"=") + quoted(QStringLiteral("2024%1%2").arg(1 + rng() % 12, 2, 10, QChar(u'0')).arg(1 + rng() % 28, 2, 10, QChar(u'0'))) + u'\n';
    v += QStringLiteral("\"InstallLocation\"=") + quoted(dir + u'\\') + u'\n';
    v += QStringLiteral("\"UninstallString\"=") + quoted(QStringLiteral("MsiExec.exe /X") + (i % 2 ? id : guid())) + u'\n';
    v += QStringLiteral("\"DisplayIcon\"=") + quoted(dir + QStringLiteral("\\app.exe,0")) + u'\n';
    v += QStringLiteral("\"HelpLink\"=") + quoted(QStringLiteral("https://support.example.com/product/%1").arg(i)) + u'\n';
    v += QStringLiteral("\"Readme\"=hex(2):") +
         hexBytes(utf16z({QStringLiteral("%ProgramFiles%\\Product %1\\readme.txt").arg(i)}).chopped(2)) + u'\n';
    v += QStringLiteral("\"Components\"=hex(7):") +
         hexBytes(utf16z({QStringLiteral("Core"), QStringLiteral("Help"), QStringLiteral("Samples %1").arg(i % 7)})) + u'\n';
    QByteArray productId(24, '\0');
    for (char& c : productId) c = char(rng());
    v += QStringLiteral("\"DigitalProductId\"=hex:") + hexBytes(productId) + u'\n';
    v += QStringLiteral("\"EstimatedSize\"=dword:%1\n").arg(quint32(rng() % 2000000), 8, 16, QChar(u'0'));
    v += QStringLiteral("\"Language\"=dword:00000409\n\"Version\"=dword:%1\n").arg(quint32(rng()), 8, 16, QChar(u'0'));
    v += QStringLiteral("\"VersionMajor\"=dword:%1\n\"VersionMinor\"=dword:%2\n")
             .arg(quint32(rng() % 20), 8, 16, QChar(u'0'))
             .arg(quint32(rng() % 10), 8, 16, QChar(u'0'));
    v += QStringLiteral("\"WindowsInstaller\"=dword:00000001\n\"NoModify\"=dword:00000001\n\"NoRepair\"=dword:00000001\n");
    section(hklm + QStringLiteral("Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + id, v);
  }
  // Deep keys with names in several scripts (one in twenty outside the basic plane), below
  // vendors, products and modules shared by many of them.
  const QStringList words = {QStringLiteral("Einstellungen \u00c4nderung"), QStringLiteral("Param\u00e8tres \u00e9tendus"),
                             QStringLiteral("\u041d\u0430\u0441\u0442\u0440\u043e\u0439\u043a\u0438"),
                             QStringLiteral("\u8a2d\u5b9a\u30c7\u30fc\u30bf"), QStringLiteral("Configuraci\u00f3n a\u00f1adida"),
                             QStringLiteral("\u0395\u03c0\u03b9\u03bb\u03bf\u03b3\u03ad\u03c2")};
  QSet<QString> made;
  for (int i = 0; i < mix.deepKeys(); ++i) {
    const QString word = words.at(i % words.size());
    QStringList levels = {QStringLiteral("Wellen\u00fc Software %1").arg(i / 400), QStringLiteral("Produkt \u00ab%1\u00bb").arg(i / 40),
                          QStringLiteral("Modul %1 %2").arg(words.at((i / 4) % words.size())).arg(i / 4), QStringLiteral("%1 %2").arg(word).arg(i),
                          QStringLiteral("Tiefe"), QStringLiteral("Blatt \u00f1 %1").arg(i)};
    if (i % 20 == 0) levels.last() += QStringLiteral(" \U0001D11E");
    QString key = hklm;
    key.chop(1);
    for (int l = 0; l < levels.size(); ++l) {
      key += u'\\' + levels.at(l);
      if (made.contains(key.toCaseFolded())) continue;
      made.insert(key.toCaseFolded());
      const bool leaf = l + 1 == levels.size();
      // Modules say what they are; the levels above and between hold nothing of their own.
      const QString values = leaf ? QStringLiteral("\"Wert %1\"=").arg(word) + quoted(QStringLiteral("Inhalt \u00fcber %1").arg(i)) +
                                        QStringLiteral("\n\"Z\u00e4hler\"=dword:%1\n").arg(quint32(i), 8, 16, QChar(u'0'))
                             : l == 2 ? QStringLiteral("\"Beschreibung\"=") + quoted(levels.at(l)) + u'\n'
                                      : QString();
      section(key, values, !leaf);
    }
  }
  if (pieceKeys) out.pieces << QStringLiteral("Windows Registry Editor Version 5.00\n\n") + piece;
  return out;
}

// The sections of a hive's text (a key's line "[...]" and what follows up to the next), after
// its header (everything before the first key).
struct Sections {
  QByteArray header;
  QByteArrayList sections;
};

inline Sections splitSections(const QByteArray& text) {
  Sections out;
  qsizetype at = text.startsWith('[') ? 0 : text.indexOf("\n[");
  if (at < 0) {
    out.header = text;
    return out;
  }
  if (at > 0) ++at;
  out.header = text.left(at);
  while (at < text.size()) {
    qsizetype next = text.indexOf("\n[", at);
    next = next < 0 ? text.size() : next + 1;
    out.sections << text.mid(at, next - at);
    at = next;
  }
  return out;
}

inline QByteArray sectionKey(const QByteArray& section) {
  const qsizetype end = section.indexOf("] ");
  return end < 0 ? section.left(section.indexOf('\n')) : section.left(end + 1);
}

inline QString wineVersion() {
  QProcess p;
  p.start(QStringLiteral("wine"), {QStringLiteral("--version")});
  if (!p.waitForFinished(60000))
    return {};
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

} // namespace wine_hive_detail

// The hives of one mix: the prefix's own system hive before the import, the one Wine saved after
// it (in Wine's order), and the same sections out of that order (those of the keys the prefix
// had before first, in Wine's order; the added ones shuffled after them).
struct WineMadeHive {
  QByteArray defaultText;
  QByteArray wineText;
  QByteArray shuffledText;
  QString error;  // why there is no hive (no Wine, an import that failed ...)
  bool ok() const { return error.isEmpty(); }
};

// The same sections, those of keys not in Before shuffled after the others.
inline QByteArray shuffledAfterDefault(const QByteArray& before, const QByteArray& after, quint64 seed) {
  using namespace wine_hive_detail;
  QSet<QByteArray> had;
  for (const QByteArray& s : splitSections(before).sections) had.insert(sectionKey(s).toLower());
  const Sections all = splitSections(after);
  QByteArrayList kept, added;
  for (const QByteArray& s : all.sections) (had.contains(sectionKey(s).toLower()) ? kept : added) << s;
  std::mt19937_64 rng(seed);
  std::shuffle(added.begin(), added.end(), rng);
  // A section that ended the file may lack its last line break.
  for (QByteArray* s : {kept.isEmpty() ? nullptr : &kept.last(), added.isEmpty() ? nullptr : &added.last()})
    if (s && !s->endsWith('\n')) s->append('\n');
  return all.header + kept.join() + added.join();
}

// Makes (or reads from TMPDIR) the hive of Mix. Several processes asking at once make it once.
inline WineMadeHive makeWineMadeHive(const WineHiveMix& mix) {
  using namespace wine_hive_detail;
  WineMadeHive h;
  QString why;
  if (!testkit::WineAvailable(&why)) {
    h.error = QStringLiteral("no Wine: ") + why;
    return h;
  }
  // The generator's own version is part of the name: a changed mix makes a new hive.
  const QByteArray key = QCryptographicHash::hash(QStringLiteral("mix 1 %1 %2 %3")
                                                      .arg(mix.factor, 0, 'g', 10)
                                                      .arg(mix.seed)
                                                      .arg(wineVersion())
                                                      .toUtf8(),
                                                  QCryptographicHash::Sha1)
                             .toHex()
                             .left(12);
  const QString base = QDir::tempPath() + QStringLiteral("/trv-wine-made-hive-") + QString::fromLatin1(key);
  const auto read = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  QLockFile lock(base + QStringLiteral(".lock"));
  lock.setStaleLockTime(0);  // held for minutes; a holder that died is still seen as gone
  if (!lock.lock()) {
    h.error = QStringLiteral("the lock on the hive in TMPDIR was not given");
    return h;
  }
  h.defaultText = read(base + QStringLiteral("-default.reg"));
  h.wineText = read(base + QStringLiteral("-wine.reg"));
  if (h.defaultText.isEmpty() || h.wineText.isEmpty()) {
    const MixText text = mixText(mix);
    testkit::RealPrefix real(testkit::PrefixVersion::Default);
    real.waitServerEnd();
    h.defaultText = read(real.prefix() + QStringLiteral("/system.reg"));
    for (int i = 0; i < text.pieces.size(); ++i) {
      const int code = real.regImport(text.pieces.at(i));
      if (code != 0) {
        h.error = QStringLiteral("wine reg import of part %1 of %2 ended with %3").arg(i + 1).arg(text.pieces.size()).arg(code);
        return h;
      }
    }
    // Wine writes the hive as its server ends.
    real.waitServerEnd();
    h.wineText = read(real.prefix() + QStringLiteral("/system.reg"));
    // Every key of the mix has its section (keys the prefix had may lose theirs to new subkeys).
    QSet<QByteArray> had;
    for (const QByteArray& s : splitSections(h.defaultText).sections) had.insert(sectionKey(s).toLower());
    qint64 added = 0;
    for (const QByteArray& s : splitSections(h.wineText).sections) added += had.contains(sectionKey(s).toLower()) ? 0 : 1;
    if (h.defaultText.isEmpty() || added != text.sections) {
      h.error = QStringLiteral("Wine's saved hive holds %1 new keys, %2 expected").arg(added).arg(text.sections);
      return h;
    }
    for (const auto& [suffix, bytes] : {std::pair{QStringLiteral("-default.reg"), &h.defaultText},
                                        std::pair{QStringLiteral("-wine.reg"), &h.wineText}}) {
      QSaveFile f(base + suffix);
      if (!f.open(QIODevice::WriteOnly) || f.write(*bytes) != bytes->size() || !f.commit()) {
        h.error = QStringLiteral("the hive was not kept in ") + f.fileName();
        return h;
      }
    }
  }
  h.shuffledText = shuffledAfterDefault(h.defaultText, h.wineText, mix.seed);
  return h;
}

// The benchmarks' hive (TRV_BENCH_HIVE_FACTOR), made once a process.
inline const WineMadeHive& wineMadeHive() {
  static const WineMadeHive h = [] {
    WineHiveMix mix;
    mix.factor = wineHiveFactor();
    return makeWineMadeHive(mix);
  }();
  return h;
}

} // namespace bench
