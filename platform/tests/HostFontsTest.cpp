// The Fonts key of a new machine: face names read from font files the test writes, the key the
// template writes from them, and the key against the one Debian's wine writes into a new prefix.
#include "platform/HostFonts.h"
#include "platform/Machine.h"
#include "platform/MachineTemplate.h"
#include "platform/WinReg.h"
#include "tests/testkit/RealPrefix.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace platform;

namespace {

// Keeps the low 16 bits and puts the high byte first, as sfnt fields are stored: 0x0409 becomes
// the bytes 04 09, and a value above 65535 loses its upper part.
QByteArray be16(int v) {
  QByteArray out(2, '\0');
  out[0] = char((v >> 8) & 0xFF);
  out[1] = char(v & 0xFF);
  return out;
}
QByteArray be32(quint32 v) { return be16(int(v >> 16)) + be16(int(v & 0xFFFF)); }
// Writes each UTF-16 unit with neither a byte order mark nor a terminator. A character outside the
// 16-bit range goes out as its two surrogates, so the byte count is always twice s.size().
QByteArray utf16be(const QString& s) {
  QByteArray out;
  for (QChar c : s) out += be16(c.unicode());
  return out;
}

// A name record before it is encoded. Face::build picks the byte form of the text from the
// platform: 1 is written as Latin-1, anything else as big-endian UTF-16.
struct Name {
  int platform, encoding, language, id;
  QString text;
};
// Platform 3 with encoding 1 is Windows Unicode. Of the ids used here, 1 is the family, 2 the
// style and 4 the full name; language 0x409 is US English and 0x407 German.
Name winName(int id, const QString& text, int language = 0x409) { return {3, 1, language, id, text}; }

// One face in the published sfnt layout: the name table and empty stand-ins of the others.
struct Face {
  // The tag at the start of the face: this value stands for TrueType outlines, and the CFF cases
  // replace it with 0x4F54544F, the letters OTTO.
  quint32 version = 0x00010000;
  std::vector<Name> names;
  // The tables besides "name", which build always adds itself. A test leaves one out of this list
  // to get a face that lacks it.
  QStringList tables = {QStringLiteral("head"), QStringLiteral("hhea"), QStringLiteral("OS/2")};
  int os2Version = 0;
  quint32 codePages1 = 0;  // OS/2 ulCodePageRange1, written from version 1 on

  // The face with its tables placed from `base` on (a collection's faces share one file).
  QByteArray build(quint32 base = 0) const {
    // Records and texts grow side by side because each record holds its text's offset within the
    // storage. That offset is the storage size before the text is appended: after the family "Test
    // Sans" (9 characters, 18 bytes) the next record says 18.
    QByteArray records, storage;
    for (const Name& n : names) {
      const QByteArray text = n.platform == 1 ? n.text.toLatin1() : utf16be(n.text);
      records += be16(n.platform) + be16(n.encoding) + be16(n.language) + be16(n.id) + be16(int(text.size())) +
                 be16(int(storage.size()));
      storage += text;
    }
    // The third field tells where the texts begin, counted from the start of this table: 6 bytes
    // of header plus 12 for each record, so 30 for a face with two names.
    const QByteArray name = be16(0) + be16(int(names.size())) + be16(6 + int(records.size())) + records + storage;
    const int count = int(tables.size()) + 1;
    // The three zeros after the table count are the binary search hints of the sfnt header, which
    // these faces leave unset.
    QByteArray dir = be32(version) + be16(count) + be16(0) + be16(0) + be16(0);
    QByteArray data;
    // Table offsets count from the start of the file, not of the face, hence the base. With four
    // tables the first body lies at base + 12 + 64 = base + 76.
    quint32 at = base + 12 + 16 * quint32(count);
    // Adds a directory entry and its body together, and moves the offset on only after the entry
    // has used it. Checksums stay zero and bodies follow each other without padding, so a table
    // may start at an address that is not a multiple of four.
    auto table = [&](const QByteArray& tag, const QByteArray& body) {
      dir += tag + be32(0) + be32(at) + be32(quint32(body.size()));
      data += body;
      at += quint32(body.size());
    };
    table("name", name);
    for (const QString& t : tables) {
      // From version 1 on the code page bits must sit at byte 78: 2 bytes of version and 76 of
      // filler come before them, and the whole body is 96 bytes. Otherwise the 64 zero bytes below
      // read as version 0, which has no such field.
      if (t == QStringLiteral("OS/2") && os2Version >= 1)
        table("OS/2", be16(os2Version) + QByteArray(76, '\0') + be32(codePages1) + be32(0) + QByteArray(10, '\0'));
      else
        table(t.toLatin1(), QByteArray(64, '\0'));
    }
    return dir + data;
  }
};

// The header takes 12 bytes and 4 more for each face, so with two faces the first begins at byte
// 20. The offset listed for a face and the base it is built with must be the same number; both are
// taken before the body grows.
QByteArray collection(const std::vector<Face>& faces) {
  const quint32 header = 12 + 4 * quint32(faces.size());
  QByteArray offsets, body;
  for (const Face& f : faces) {
    offsets += be32(header + quint32(body.size()));
    body += f.build(header + quint32(body.size()));
  }
  return QByteArray("ttcf") + be32(0x00010000) + be32(quint32(faces.size())) + offsets + body;
}

Face named(const QString& full, const QString& family = QStringLiteral("Test Sans")) {
  Face f;
  f.names = {winName(1, family), winName(4, full)};
  return f;
}

// A failed assertion here leaves only this helper, not the test that called it. The data reaches
// the disk at the latest when f closes on return, so callers can read the file straight away.
void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// Drops the order, which means nothing when the result is compared with values listed from a
// registry key. Where a value name comes twice, the later path wins.
QMap<QString, QString> asMap(const QList<HostFonts::RegisteredFont>& fonts) {
  QMap<QString, QString> m;
  for (const auto& f : fonts) m.insert(f.valueName, f.path);
  return m;
}

// Reads the values of one key through the chosen registry view. A key that can't be opened gives
// an empty map, so a comparison with the expected fonts fails and shows what is missing.
QMap<QString, QString> valuesOf(win::HKEY root, const QString& path, win::REGSAM view) {
  QMap<QString, QString> m;
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ | view, &key) != win::ERROR_SUCCESS) return m;
  QString name;
  win::DWORD type = 0;
  QByteArray data;
  // Indexes run from 0 until the first call that does not succeed. The data is UTF-16 in bytes, so
  // its size is halved, and the stored terminator is removed so that it can't spoil the
  // comparison.
  for (win::DWORD i = 0; win::RegEnumValueW(key, i, &name, &type, &data) == win::ERROR_SUCCESS; ++i)
    m.insert(name, QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2).remove(QChar(0)));
  win::RegCloseKey(key);
  return m;
}

// Sets an environment variable for the length of a scope. The old state is read in the
// initialisers, before the body overwrites it. Only the pointer to the name is kept, so the name
// must outlive the object, as a literal does.
class EnvSet {
public:
  EnvSet(const char* name, const QString& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
    qputenv(name, QFile::encodeName(value));
  }
  // A variable that was unset is unset again, not left behind as an empty one.
  ~EnvSet() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

private:
  const char* m_name;
  bool m_had;
  QByteArray m_old;
};

const QString FontsKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");

} // namespace

// The names given for a face depend on the language asked for, the platform of each record and the
// tables present. A face that can't be used gives no name, and an expected empty list stands for
// that.
TEST(HostFonts, FaceNamesAsWineTakesThem) {
  Face german = named(QStringLiteral("Test Sans Bold"));
  german.names.push_back(winName(4, QStringLiteral("Test Sans Fett"), 0x407));
  Face familyOnly;
  familyOnly.names = {winName(1, QStringLiteral("Only Family")), winName(2, QStringLiteral("Regular"))};
  Face macOnly;
  macOnly.names = {{1, 0, 0, 4, QStringLiteral("Mac Name")}};
  Face macThenWindows = named(QStringLiteral("Windows Name"));
  // The Macintosh record goes in front, so a reader that takes the first record with id 4 would
  // return the wrong name.
  macThenWindows.names.insert(macThenWindows.names.begin(), Name{1, 0, 0, 4, QStringLiteral("Mac Name")});
  Face symbol;
  symbol.names = {{3, 0, 0x409, 4, QStringLiteral("Symbol Face")}};
  Face otherLanguageOnly;
  otherLanguageOnly.names = {winName(4, QStringLiteral("Nur Deutsch"), 0x407)};
  Face cff = named(QStringLiteral("Test Sans CFF"));
  cff.version = 0x4F54544F;
  Face noOs2 = named(QStringLiteral("No OS2"));
  noOs2.tables = {QStringLiteral("head"), QStringLiteral("hhea")};
  Face noHhea = named(QStringLiteral("No hhea"));
  noHhea.tables = {QStringLiteral("head"), QStringLiteral("OS/2")};
  const QByteArray whole = named(QStringLiteral("Whole")).build();
  QByteArray pastEnd = whole;
  // The last table is OS/2 with 64 bytes, of which 24 remain, while the directory still claims all
  // 64.
  pastEnd.chop(40);  // the last table's bytes cut off

  struct Case {
    const char* what;
    QByteArray data;
    quint16 language;
    QStringList names;
  };
  // The damaged inputs are cut at chosen places. 30 bytes hold the 12-byte header, one directory
  // entry of 16 and 2 bytes of the next, though four are announced. 16 bytes of a two-face
  // collection hold one offset of two. In the good collection the middle face lacks OS/2 and is
  // passed over without losing the face after it.
  const Case cases[] = {
      {"TrueType outlines", named(QStringLiteral("Test Sans Bold")).build(), 0x409, {QStringLiteral("Test Sans Bold")}},
      {"CFF outlines", cff.build(), 0x409, {QStringLiteral("Test Sans CFF")}},
      {"the system's language first", german.build(), 0x407, {QStringLiteral("Test Sans Fett")}},
      {"US English when the language has none", german.build(), 0x40C, {QStringLiteral("Test Sans Bold")}},
      {"no full name: the family", familyOnly.build(), 0x409, {QStringLiteral("Only Family")}},
      {"Macintosh names do not count", macOnly.build(), 0x409, {}},
      {"a Macintosh record before the Windows one", macThenWindows.build(), 0x409, {QStringLiteral("Windows Name")}},
      {"symbol encoding", symbol.build(), 0x409, {QStringLiteral("Symbol Face")}},
      {"only another language", otherLanguageOnly.build(), 0x409, {}},
      {"no OS/2 table", noOs2.build(), 0x409, {}},
      {"no hhea table", noHhea.build(), 0x409, {}},
      {"a table past the end", pastEnd, 0x409, {}},
      {"cut in the table directory", whole.left(30), 0x409, {}},
      {"a Type 1 font", QByteArray("%!PS-AdobeFont-1.0: Test 001.000\n"), 0x409, {}},
      {"empty", QByteArray(), 0x409, {}},
      {"collection", collection({named(QStringLiteral("Face One")), noOs2, named(QStringLiteral("Face Two"))}), 0x409,
       {QStringLiteral("Face One"), QStringLiteral("Face Two")}},
      {"collection claiming 100000 faces", QByteArray("ttcf") + be32(0x00010000) + be32(100000) + QByteArray(64, '\0'), 0x409, {}},
      {"collection cut after its first offset", collection({named(QStringLiteral("Face One")), named(QStringLiteral("Face Two"))}).left(16),
       0x409, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(HostFonts::faceNames(c.data, c.language), c.names) << c.what;
}

TEST(HostFonts, KeyValuesOneNamePerFace) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("a.ttf")), b = dir.filePath(QStringLiteral("b b.otf")),
                c = dir.filePath(QStringLiteral("c.ttc")), dup = dir.filePath(QStringLiteral("d.ttf")),
                text = dir.filePath(QStringLiteral("e.ttf")), kanji = dir.filePath(QStringLiteral("f.ttf")),
                latin = dir.filePath(QStringLiteral("g.ttf"));
  writeFile(a, named(QStringLiteral("Alpha")).build());
  Face beta = named(QStringLiteral("Beta Italic"));
  beta.version = 0x4F54544F;
  writeFile(b, beta.build());
  writeFile(c, collection({named(QStringLiteral("Gamma")), named(QStringLiteral("Gamma Bold"))}));
  writeFile(dup, named(QStringLiteral("ALPHA")).build());  // the registry's names ignore case
  writeFile(text, "not a font");
  // A face covering a double-byte code page (here Japanese) also gets Wine's vertical "@" name.
  Face cjk = named(QStringLiteral("Kanji Gothic"));
  // The code page bits count only from table version 1 on, so both fields have to be set; bit 17
  // is the Japanese code page.
  cjk.os2Version = 1;
  cjk.codePages1 = 1u << 17;
  writeFile(kanji, cjk.build());
  Face western = named(QStringLiteral("Latin Serif"));
  western.os2Version = 4;
  western.codePages1 = 1u;  // Latin 1 only
  writeFile(latin, western.build());
  const auto fonts =
      HostFonts::registeredFonts({a, b, c, dup, text, dir.filePath(QStringLiteral("missing.ttf")), kanji, latin});
  // The expected paths are built on the converted folder, so the file names are joined with
  // backslashes below.
  const QString z = HostFonts::zPath(dir.path());
  ASSERT_TRUE(z.startsWith(QStringLiteral("Z:\\")));
  QStringList got;
  for (const auto& f : fonts) got << f.valueName + u'=' + f.path;
  // Lists are compared, so order counts too: files as passed in, faces as they lie in the
  // collection, and the "@" name before the plain one. The repeated name in d.ttf, the text file
  // and the missing file add nothing.
  EXPECT_EQ(got, (QStringList{QStringLiteral("Alpha (TrueType)=") + z + QStringLiteral("\\a.ttf"),
                              QStringLiteral("Beta Italic (TrueType)=") + z + QStringLiteral("\\b b.otf"),
                              QStringLiteral("Gamma (TrueType)=") + z + QStringLiteral("\\c.ttc"),
                              QStringLiteral("Gamma Bold (TrueType)=") + z + QStringLiteral("\\c.ttc"),
                              QStringLiteral("@Kanji Gothic (TrueType)=") + z + QStringLiteral("\\f.ttf"),
                              QStringLiteral("Kanji Gothic (TrueType)=") + z + QStringLiteral("\\f.ttf"),
                              QStringLiteral("Latin Serif (TrueType)=") + z + QStringLiteral("\\g.ttf")}));
}

TEST(HostFonts, NewMachineRegistersTheHostFontsInBothViews) {
  // The expectation comes from the same functions the template relies on, so the DejaVu check
  // below pins one entry to a literal value on hosts that have that font.
  const auto expected = asMap(HostFonts::registeredFonts(HostFonts::hostFontFiles()));
  const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (QFile::exists(dejaVu))
    EXPECT_EQ(expected.value(QStringLiteral("DejaVu Sans (TrueType)")), QStringLiteral("Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf"));

  QTemporaryDir dir;
  QString error;
  MachineOpenOptions o;
  o.createFromTemplate = true;
  auto machine = Machine::open(dir.filePath(QStringLiteral("m")), o, &error);
  ASSERT_TRUE(machine) << error.toStdString();
  // The registry calls in valuesOf name no machine and work on the current one, so it is set
  // before them and cleared at the end for the tests that follow.
  Machine::setCurrent(machine);
  // The program runs as a 32-bit process: its view reaches the same key through Wine's link.
  EXPECT_EQ(valuesOf(win::HKEY_LOCAL_MACHINE, FontsKey, win::KEY_WOW64_64KEY), expected);
  EXPECT_EQ(valuesOf(win::HKEY_LOCAL_MACHINE, FontsKey, 0), expected);
  EXPECT_EQ(valuesOf(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Wine\\Fonts\\External Fonts"), 0), expected);
  Machine::setCurrent(nullptr);
}

TEST(HostFonts, HostFilesFollowTheUsersFontFolder) {
  const QString dejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!QFile::exists(dejaVu)) GTEST_SKIP() << "needs fonts-dejavu-core";
  QTemporaryDir home;
  // The variables are changed before the fonts are listed, and the earlier values return when the
  // test ends.
  EnvSet h("HOME", home.path()), d("XDG_DATA_HOME", home.filePath(QStringLiteral("share"))),
      c("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache"))), g("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
  ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("share/fonts"))));
  const QString mine = home.filePath(QStringLiteral("share/fonts/Mine.ttf"));
  ASSERT_TRUE(QFile::copy(dejaVu, mine));
  const QStringList files = HostFonts::hostFontFiles();
  EXPECT_TRUE(files.contains(mine)) << files.join(u'\n').toStdString();
  // The user's folder adds to the system's fonts and does not replace them.
  EXPECT_TRUE(files.contains(dejaVu));
}

// Real: the TrueType values of the Fonts key Debian's wine wrote into a new prefix are the ones
// a new machine of ours gets on the same host (the same home, so the same user fonts).
TEST(RealWineFonts, NewMachineFontsKeyIsWines) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  // A value line has the name, the type and the data separated by four spaces. Splitting at the
  // whole type marker keeps names with single spaces intact; key headings and values of other
  // types don't yield two parts and drop out.
  auto trueType = [&](const QString& key) {
    QString out;
    EXPECT_EQ(p.reg({QStringLiteral("query"), key}, &out), 0) << out.toStdString();
    QMap<QString, QString> values;
    for (const QString& line : out.split(u'\n')) {
      const QStringList parts = line.trimmed().split(QStringLiteral("    REG_SZ    "));
      if (parts.size() == 2 && parts[0].endsWith(QStringLiteral(" (TrueType)"))) values.insert(parts[0], parts[1].trimmed());
    }
    return values;
  };
  const QMap<QString, QString> wine = trueType(QStringLiteral("HKLM\\") + FontsKey);
  // Without this, two empty maps would compare equal and the test would prove nothing.
  ASSERT_FALSE(wine.isEmpty()) << "Wine registered no TrueType font";
  // Wine's own list of them, which the template writes as well.
  EXPECT_EQ(trueType(QStringLiteral("HKCU\\Software\\Wine\\Fonts\\External Fonts")), wine);

  // Our side has to look for user fonts in the home the prefix uses, or the two lists could differ
  // by the fonts of whoever runs the test.
  EnvSet h("HOME", p.home()), d("XDG_DATA_HOME", p.home() + QStringLiteral("/.local/share")),
      c("XDG_CACHE_HOME", p.home() + QStringLiteral("/.cache")), g("XDG_CONFIG_HOME", p.home() + QStringLiteral("/.config"));
  EXPECT_EQ(asMap(HostFonts::registeredFonts(HostFonts::hostFontFiles())), wine);
}
