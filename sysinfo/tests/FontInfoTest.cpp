/*
 * Tests the readers of font names and styles, first on bytes, then on files, and at last through
 * the font list that is filled from the registry. FontBuilder turns a list of name records into a
 * small font in memory, with overrides that make its fields disagree with the data, and
 * collection() joins several such fonts. The same bytes go to the Data functions and, written to a
 * temporary file, to the functions that take a path, and both must agree. Damaged input comes from
 * generators with fixed seeds, so a failing round comes back in the next run.
 */
#include "foundation/VirtualTreeModel.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "sysinfo/FontInfo.h"
#include "sysinfo/nogui_FontManager.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Fonts store numbers with the high byte first: 0x0409 becomes 04 09. Higher bits are dropped.
QByteArray be16(int v) {
  QByteArray out(2, '\0');
  out[0] = char((v >> 8) & 0xFF);
  out[1] = char(v & 0xFF);
  return out;
}
QByteArray be32(quint32 v) { return be16(int(v >> 16)) + be16(int(v & 0xFFFF)); }
// Works on UTF-16 units, so a character outside the basic plane gives four bytes.
QByteArray utf16be(const QString& s) {
  QByteArray out;
  for (QChar c : s) out += be16(c.unicode());
  return out;
}

// The first four members stand in the order of the file's own record, which the brace lists below
// rely on. The text holds the bytes as they will be stored, already encoded.
struct NameRecord {
  int platform, encoding, language, nameId;
  QByteArray text;
  int lengthOverride = -1;  // a length field that lies about the string
};

// A font file assembled table by table, in the published layout.
struct FontBuilder {
  quint32 version = 0x00010000;
  std::vector<NameRecord> names;
  int nameFormat = 0;
  int fsSelection = -1;  // -1: no OS/2 table
  QByteArray extraAfterNames;  // bytes of a following table, right after the records
  // Replaces the number of records in the table's header when it is not negative; the records
  // written stay the same.
  int countOverride = -1;

  // Base: where the face starts in its file (a collection's later faces lie further on).
  QByteArray build(quint32 base = 0) const {
    QByteArray nameTable;
    QByteArray records, storage;
    for (const auto& r : names) {
      // The record's string offset is taken before its text is added to the storage, and counts
      // from the pad byte: texts of 10 and 6 bytes get the offsets 1 and 11.
      const int length = r.lengthOverride >= 0 ? r.lengthOverride : int(r.text.size());
      records += be16(r.platform) + be16(r.encoding) + be16(r.language) + be16(r.nameId) + be16(length) +
                 be16(int(storage.size()) + 1);  // offset 0 is never used, so one pad byte first
      storage += r.text;
    }
    const int count = countOverride >= 0 ? countOverride : int(names.size());
    // The header takes 6 bytes and a record 12, so two records without extra bytes put the storage
    // at 30 and the first string at 31.
    const int storageOffset = 6 + int(records.size()) + int(extraAfterNames.size());
    nameTable = be16(nameFormat) + be16(count) + be16(storageOffset) + records + extraAfterNames + QByteArray(1, '\0') + storage;

    QByteArray os2;
    // fsSelection sits at offset 62 of the OS/2 table. The 30 bytes after it bring the table to
    // 94.
    if (fsSelection >= 0) os2 = QByteArray(62, '\0') + be16(fsSelection) + QByteArray(30, '\0');

    const int tables = fsSelection >= 0 ? 2 : 1;
    QByteArray out = be32(version) + be16(tables) + be16(16) + be16(0) + be16(0);
    // 12 bytes of header and 16 per directory entry: the data begins at 28 with one table and at
    // 44 with two.
    const int dataStart = 12 + 16 * tables;
    // Table offsets count from the start of the file and not of the face, which is why base is
    // added. Checksums are left at 0.
    out += QByteArray("name") + be32(0) + be32(base + dataStart) + be32(quint32(nameTable.size()));
    if (fsSelection >= 0)
      out += QByteArray("OS/2") + be32(0) + be32(quint32(base + dataStart + nameTable.size())) + be32(quint32(os2.size()));
    return out + nameTable + os2;
  }
};

// A collection of these faces, each after the other behind the "ttcf" header.
QByteArray collection(const std::vector<FontBuilder>& faces) {
  // Two faces give a header of 20 bytes: 12 fixed ones and an offset of 4 for each face.
  const quint32 header = 12 + 4 * quint32(faces.size());
  QByteArray offsets, body;
  for (const FontBuilder& f : faces) {
    // The offset has to be taken before the face is appended, and build() must get the same value,
    // or the face's tables would point elsewhere.
    offsets += be32(header + quint32(body.size()));
    body += f.build(header + quint32(body.size()));
  }
  return QByteArray("ttcf") + be32(0x00010000) + be32(quint32(faces.size())) + offsets + body;
}

// Platform 3 with encoding 1 is Windows Unicode, and 0x409 is US English.
NameRecord wr(int nameId, const QString& text, int language = 0x409) { return {3, 1, language, nameId, utf16be(text)}; }
// Platform 1 with encoding 0 is Macintosh Roman, stored one byte per character, so the text goes
// in unchanged.
NameRecord mac(int nameId, const QByteArray& text, int language = 0) { return {1, 0, language, nameId, text}; }

} // namespace

// Name id 4 is the full name. A Macintosh one is taken only as the very first record; otherwise
// the Windows one counts. Whatever cannot be read gives an empty name rather than an error.
TEST(FontTypeFace, FirstRecordAndWindowsRecordsDecideTheName) {
  struct Case {
    const char* what;
    FontBuilder font;
    QString expected;
  };
  FontBuilder macFirst;
  macFirst.names = {mac(4, "Mac Full Name"), wr(4, u"Windows Full"_s)};
  FontBuilder windowsOnly;
  windowsOnly.names = {wr(1, u"Family"_s), wr(4, u"Windows Full"_s)};
  FontBuilder macNotFirst;  // a Macintosh full name later on is not taken
  macNotFirst.names = {wr(1, u"Family"_s), mac(4, "Mac Late"), wr(4, u"Win Late"_s)};
  FontBuilder tooLong;
  tooLong.names = {wr(4, QString(257, u'x'))};  // 514 bytes
  FontBuilder exactly512;
  // 256 characters are 512 bytes, the longest name still accepted; one character more gives an
  // empty result.
  exactly512.names = {wr(4, QString(256, u'y'))};
  FontBuilder emptyString;
  emptyString.names = {wr(4, QString())};
  FontBuilder wide;  // only the low byte of each character
  // U+0142 is cut to 0x42, the letter B, so the expected name is ABB.
  wide.names = {wr(4, QString::fromUtf16(u"A\u0142B"))};
  // A full-name record lying just after the counted records belongs to another table.
  FontBuilder beyondCount;
  beyondCount.names = {wr(1, u"Family"_s)};
  // A complete and valid-looking full-name record, so a reader that ran past the count would
  // return a name here instead of nothing.
  beyondCount.extraAfterNames = be16(3) + be16(1) + be16(0x409) + be16(4) + be16(2) + be16(1);
  FontBuilder cutString;
  cutString.names = {wr(4, u"Name"_s)};
  // The text has 8 bytes and the whole font has 55, so a length of 400 reaches far past the end.
  cutString.names[0].lengthOverride = 400;

  const std::vector<Case> cases = {
      {"Macintosh first", macFirst, u"Mac Full Name"_s},
      {"Windows only", windowsOnly, u"Windows Full"_s},
      {"Macintosh later", macNotFirst, u"Win Late"_s},
      {"over 512 bytes", tooLong, QString()},
      {"512 bytes", exactly512, QString(256, u'y')},
      {"empty string", emptyString, QString()},
      {"wide characters", wide, QString::fromLatin1("A\x42" "B")},
      {"record past the count", beyondCount, QString()},
      {"string past the end", cutString, QString()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadTypeFaceNameData(c.font.build()), c.expected) << c.what;
}

TEST(FontInfo, NamesByLanguageAndQuality) {
  FontBuilder font;
  // Bit 0 is italic and bit 5 bold, so 0x21 sets both.
  font.fsSelection = 0x21;
  font.names = {
      wr(1, u"Fam English"_s, 0x409), wr(1, u"Fam Deutsch"_s, 0x407), wr(1, u"Fam Neutral"_s, 0),
      mac(2, "Mac Style", 0),           wr(2, u"Win Style"_s, 0),      // equal quality: Unicode wins
      wr(4, u"Full <&>"_s, 0x409),
      {3, 1, 0x409, 8, utf16be(u"Manufacturer"_s)},                      // id above 7 ignored
      mac(0, "(c) Mac", 0x409),         wr(0, u"(c) Win"_s, 0x411),     // requested language beats neutral
  };
  struct Case {
    int language;
    QString family, copyright;
  };
  for (const Case& c : {Case{0x407, u"Fam Deutsch"_s, u"(c) Win"_s}, Case{0x409, u"Fam English"_s, u"(c) Mac"_s},
                        Case{0, u"Fam Neutral"_s, u"(c) Win"_s}, Case{0x411, u"Fam Neutral"_s, u"(c) Win"_s}}) {
    // A new record for each language, so that nothing from the previous pass can satisfy the
    // checks.
    TFontInfoRec info;
    ASSERT_TRUE(ReadFontInfoData(font.build(), std::uint16_t(c.language), info)) << c.language;
    EXPECT_EQ(info.FontSysName, c.family) << c.language;
    EXPECT_EQ(info.Copyright, c.copyright) << c.language;
    EXPECT_EQ(info.FontSubfamily, u"Win Style"_s);
    EXPECT_EQ(info.Fullfontname, u"Full <&>"_s);
    EXPECT_TRUE(HasStyle(info.FontStyles, TFontStyle::fsBold));
    EXPECT_TRUE(HasStyle(info.FontStyles, TFontStyle::fsItalic));
  }
}

TEST(FontInfo, StylesAndRejectedFiles) {
  struct Case {
    const char* what;
    FontBuilder font;
    bool ok;
    TFontStyles styles;
  };
  // Begins with a font that is accepted and applies one change, so a case fails or passes for that
  // change and nothing else.
  auto with = [](auto change) {
    FontBuilder f;
    f.names = {wr(1, u"F"_s)};
    change(f);
    return f;
  };
  // The two odd version words are the ASCII tags OTTO and true. Where the typeface reader returns
  // an empty name for a string past the end, this reader refuses the whole font. The count of 40
  // would need 480 bytes of records in a table of 21.
  const std::vector<Case> cases = {
      {"bold", with([](FontBuilder& f) { f.fsSelection = 0x20; }), true, std::uint8_t(TFontStyle::fsBold)},
      {"italic", with([](FontBuilder& f) { f.fsSelection = 0x01; }), true, std::uint8_t(TFontStyle::fsItalic)},
      {"regular", with([](FontBuilder& f) { f.fsSelection = 0x40; }), true, 0},
      {"no OS/2", with([](FontBuilder&) {}), true, 0},
      {"CFF outlines", with([](FontBuilder& f) { f.version = 0x4F54544F; f.fsSelection = 0x20; }), true,
       std::uint8_t(TFontStyle::fsBold)},
      {"older Apple outlines", with([](FontBuilder& f) { f.version = 0x74727565; }), true, 0},
      {"no font", with([](FontBuilder& f) { f.version = 0x00020000; }), false, 0},
      {"name format 1", with([](FontBuilder& f) { f.nameFormat = 1; }), false, 0},
      {"string past the end", with([](FontBuilder& f) { f.names[0].lengthOverride = 900; }), false, 0},
      {"records past the end", with([](FontBuilder& f) { f.countOverride = 40; }), false, 0},
  };
  for (const auto& c : cases) {
    TFontInfoRec info;
    EXPECT_EQ(ReadFontInfoData(c.font.build(), 0x409, info), c.ok) << c.what;
    // A refused font must leave the styles at 0 as well.
    EXPECT_EQ(info.FontStyles, c.styles) << c.what;
  }
}

TEST(FontInfo, CutAndDamagedFilesNeverReadPastTheirEnd) {
  FontBuilder font;
  font.fsSelection = 0x20;
  font.names = {mac(4, "Mac"), wr(1, u"Family"_s), wr(4, u"Full"_s)};
  const QByteArray whole = font.build();
  TFontInfoRec info;
  // The undamaged font has to be accepted first, or the cuts below would prove nothing.
  ASSERT_TRUE(ReadFontInfoData(whole, 0x409, info));
  for (qsizetype cut = 0; cut < whole.size(); ++cut) {
    // A copy of exactly that size, so a read past its end shows under the sanitizers.
    const QByteArray part(whole.constData(), cut);
    // The result does not matter here, since many cuts are refused; what counts is that no read
    // leaves the buffer.
    ReadFontInfoData(part, 0x409, info);
    ReadTypeFaceNameData(part);
  }
  // fsSelection and the 30 bytes after it are the last 32 of the file, so taking away 31 leaves
  // just one of its two bytes.
  EXPECT_FALSE(ReadFontInfoData(whole.first(whole.size() - 31), 0x409, info));  // fsSelection cut short
  QRandomGenerator random(41);
  for (int round = 0; round < 3000; ++round) {
    QByteArray damaged = whole;
    for (int i = 0; i < 4; ++i) damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
    // bounded() stays below its argument, so between 1 and all of the bytes remain.
    damaged.truncate(random.bounded(int(damaged.size())) + 1);
    ReadFontInfoData(damaged, 0x409, info);
    ReadTypeFaceNameData(damaged);
  }
}

// A collection names each of its faces; each face's details are its own, and a face that is
// cut off or lies past the file's end gives no name and no details.
TEST(FontInfo, CollectionsNameEachFace) {
  FontBuilder one;
  one.names = {wr(1, u"One"_s), wr(2, u"Regular"_s), wr(4, u"Face One"_s)};
  FontBuilder two;  // CFF outlines, as collections of OpenType faces have
  two.version = 0x4F54544F;
  two.fsSelection = 0x20;
  two.names = {wr(1, u"Two"_s), wr(2, u"Bold"_s), wr(4, u"Face Two Bold"_s)};
  // The typeface reader does not look at the version and still finds this face's name, while the
  // details are refused. The last case below expects just that.
  FontBuilder notAFont = one;
  notAFont.version = 0x00020000;
  const QByteArray pair = collection({one, two});
  // 20 bytes of header and offsets, then the first face. Its length does not depend on the base,
  // so building it alone gives the right size.
  const qsizetype secondAt = 12 + 2 * 4 + one.build().size();
  QByteArray pastTheEnd = pair;  // the second face's offset
  // The offsets begin at byte 12 with 4 bytes each, so the second one is at 16.
  pastTheEnd.replace(16, 4, be32(quint32(pair.size()) + 100));
  QByteArray hugeCount = pair;
  // The number of faces is at byte 8. A count that cannot fit must give no faces, not a list of
  // 100000 empty ones.
  hugeCount.replace(8, 4, be32(100000));

  // An empty Face among the expected ones is a face that still takes its place in the list, with
  // an empty name.
  struct Face {
    QString typeFace, family, subfamily;  // no family: no details
    TFontStyles styles = 0;
  };
  struct Case {
    const char* what;
    QByteArray bytes;
    std::vector<Face> faces;
  };
  const Face first{u"Face One"_s, u"One"_s, u"Regular"_s};
  const Face second{u"Face Two Bold"_s, u"Two"_s, u"Bold"_s, std::uint8_t(TFontStyle::fsBold)};
  // Cutting 30 bytes into the second face leaves its 12-byte header, the first directory entry and
  // 2 bytes of the second. With 14 bytes the cut falls into the first offset, and then no face is
  // known.
  const Case cases[] = {
      {"two faces", pair, {first, second}},
      {"one face", collection({one}), {first}},
      {"no face", collection({}), {}},
      {"the second face cut in its table directory", pair.first(secondAt + 30), {first, {}}},
      {"the second face past the end", pastTheEnd, {first, {}}},
      {"the offsets cut", pair.first(14), {}},
      {"a count no collection has", hugeCount, {}},
      {"a face of no font kind", collection({one, notAFont}), {first, {u"Face One"_s}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList typeFaces;
    for (const Face& f : c.faces) typeFaces << f.typeFace;
    EXPECT_EQ(ReadTypeFaceNamesData(c.bytes), typeFaces);
    // value(0) is an empty string for an empty list, which fits a collection without faces.
    EXPECT_EQ(ReadTypeFaceNameData(c.bytes), typeFaces.value(0));
    // Runs from one below to one above the valid numbers, so both kinds of wrong index must be
    // refused too.
    for (int face = -1; face <= int(c.faces.size()); ++face) {
      TFontInfoRec info;
      const bool known = face >= 0 && face < int(c.faces.size()) && !c.faces[size_t(face)].family.isEmpty();
      ASSERT_EQ(ReadFontInfoData(c.bytes, 0x409, info, face), known) << "face " << face;
      if (!known) continue;
      const Face& f = c.faces[size_t(face)];
      EXPECT_EQ(info.Fullfontname, f.typeFace) << "face " << face;
      EXPECT_EQ(info.FontSysName, f.family) << "face " << face;
      EXPECT_EQ(info.FontSubfamily, f.subfamily) << "face " << face;
      EXPECT_EQ(info.FontStyles, f.styles) << "face " << face;
    }
  }
  // Damaged collections are read within their bytes (the sanitizers show a read past the end).
  QRandomGenerator random(98);
  for (int round = 0; round < 3000; ++round) {
    QByteArray damaged = pair;
    for (int i = 0; i < 4; ++i) damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
    // Copied to its exact size, as truncating in place could leave spare memory behind the data
    // and hide a read past it.
    const QByteArray part(damaged.constData(), random.bounded(int(damaged.size())) + 1);
    TFontInfoRec info;
    // Face 2 does not exist in the undamaged pair, so a wrong index is tried on the damaged bytes
    // as well.
    for (int face = 0; face < 3; ++face) ReadFontInfoData(part, 0x409, info, face);
    ReadTypeFaceNamesData(part);
  }
}

TEST(FontInfo, FilesByPath) {
  QTemporaryDir dir;
  FontBuilder font;
  // There is no family record, and a full name alone is enough for the font to be accepted.
  font.names = {wr(4, u"On Disk"_s)};
  const QString path = dir.filePath(u"a.ttf"_s);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(font.build());
  // Closing writes out the buffered bytes, so the reader sees the whole file.
  f.close();
  TFontInfoRec info;
  EXPECT_TRUE(ReadFontInfo(path, 0x409, info));
  EXPECT_EQ(info.Fullfontname, u"On Disk"_s);
  EXPECT_EQ(ReadTypeFaceName(path), u"On Disk"_s);
  EXPECT_FALSE(ReadFontInfo(dir.filePath(u"missing.ttf"_s), 0x409, info));
  EXPECT_EQ(ReadTypeFaceName(dir.filePath(u"missing.ttf"_s)), QString());
  // Reverses the four bytes: 00 01 00 00 becomes 00 00 01 00.
  EXPECT_EQ(SwapLong(0x00010000u), 0x00000100u);
  EXPECT_EQ(SwapLong(0x12345678u), 0x78563412u);
}

// The typeface of a file is read in blocks, not from a mapping of the whole file: the same name
// as from its bytes, also where the name table lies past the first block or the file is cut.
TEST(FontTypeFace, FileReadInBlocksAgreesWithItsBytes) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"f.ttf"_s);
  auto namesFromFile = [&](const QByteArray& bytes) {
    QFile f(path);
    // A name no font here has, so a failed write shows as a mismatch and is not mistaken for a
    // font without names.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QStringList{u"<unwritten>"_s};
    f.write(bytes);
    f.close();
    return ReadTypeFaceNames(path);
  };
  // Checks on the way that the function for a single name returns the first entry of the list.
  auto fromFile = [&](const QByteArray& bytes) {
    const QStringList names = namesFromFile(bytes);
    EXPECT_EQ(ReadTypeFaceName(path), names.value(0));
    return names.value(0);
  };
  FontBuilder near;
  near.names = {wr(1, u"Family"_s), wr(4, u"Near Name"_s)};
  // 700 records before the full name: the records and strings run past 8 KB.
  FontBuilder far;
  // The 700 records alone take 8400 bytes, more than 8192, and the full name comes after them as
  // record 701.
  for (int i = 0; i < 700; ++i) far.names.push_back(wr(5, u"Version %1"_s.arg(i)));
  far.names.push_back(wr(4, u"Far Name"_s));
  FontBuilder mac;
  // The record is spelled out because the local variable mac hides the helper of that name.
  mac.names = {NameRecord{1, 0, 0, 4, QByteArray("Mac Full")}, wr(4, u"Windows Full"_s)};
  struct Case {
    const char* what;
    QByteArray bytes;
    QString name;
  };
  const Case cases[] = {
      {"near the start", near.build(), u"Near Name"_s},
      {"past the first blocks", far.build(), u"Far Name"_s},
      {"Macintosh first record", mac.build(), u"Mac Full"_s},
      {"empty file", QByteArray(), QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadTypeFaceNameData(c.bytes), c.name) << c.what;
    EXPECT_EQ(fromFile(c.bytes), c.name) << c.what;
  }
  const QByteArray whole = far.build();
  // Guards the premise: if the font ever shrank below this size, the rounds after it would no
  // longer reach past the first blocks.
  ASSERT_GT(whole.size(), 8192);
  QRandomGenerator random(7);
  for (int round = 0; round < 300; ++round) {
    QByteArray damaged = whole;
    for (int i = 0; i < 4; ++i) damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
    damaged.truncate(random.bounded(int(damaged.size())) + 1);
    // Damage may give any name or none. Only the agreement of the two ways of reading is tested.
    ASSERT_EQ(fromFile(damaged), ReadTypeFaceNameData(damaged)) << "round " << round;
  }
  // A collection whose second face's names lie past the first blocks.
  const QByteArray pair = collection({near, far});
  EXPECT_EQ(namesFromFile(pair), (QStringList{u"Near Name"_s, u"Far Name"_s}));
  for (int round = 0; round < 300; ++round) {
    QByteArray damaged = pair;
    for (int i = 0; i < 4; ++i) damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
    damaged.truncate(random.bounded(int(damaged.size())) + 1);
    ASSERT_EQ(namesFromFile(damaged), ReadTypeFaceNamesData(damaged)) << "collection, round " << round;
  }
}

TEST(FontManager, ReadAllNamesRowsFromTheFontsKey) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  // This font has no OS/2 table, yet its row is expected to be bold, so the style comes from the
  // value's name. Kursiv likewise makes the other row italic.
  FontBuilder arialBold;
  arialBold.names = {wr(4, u"Arial Bold"_s)};
  machine.writeFile(quib_apptools2::WindowsFolder + u"\\Fonts\\arialbd.ttf"_s, arialBold.build());
  FontBuilder elsewhere;
  elsewhere.names = {mac(4, "Elsewhere Face")};
  machine.writeFile(u"C:\\MyFonts\\other.ttf"_s, elsewhere.build());
  FontBuilder pairOne, pairTwo;
  pairOne.names = {wr(4, u"Pair One"_s)};
  pairTwo.names = {wr(4, u"Pair Two Bold"_s)};
  machine.writeFile(quib_apptools2::WindowsFolder + u"\\Fonts\\pair.ttc"_s, collection({pairOne, pairTwo}));

  const QString key = TFontManager::FontsKey;
  using quib_REG::Reg_WriteString;
  // Clears the key so that only the values written here are counted.
  quib_REG::Reg_DeleteKey(win::HKEY_LOCAL_MACHINE, key);
  // A bare file name is looked up in the Windows Fonts folder, while the next value has a full
  // path that is kept. The suffix in brackets is cut off, also in small letters and with a space
  // after it.
  Reg_WriteString(win::HKEY_LOCAL_MACHINE, key, u"Arial Bold (TrueType)"_s, u"arialbd.ttf"_s);
  Reg_WriteString(win::HKEY_LOCAL_MACHINE, key, u"Other Kursiv (truetype) "_s, u"C:\\MyFonts\\other.ttf"_s);
  Reg_WriteString(win::HKEY_LOCAL_MACHINE, key, u"Fonts\\tahoma_1.ttf"_s, u"tahoma_1.ttf"_s);
  // No such file is written, so the typeface can only come from the ScreenFonts list below. That
  // list also holds the shorter Sans, which must not be chosen.
  Reg_WriteString(win::HKEY_LOCAL_MACHINE, key, u"Missing Sans (TrueType)"_s, u"gone.ttf"_s);
  Reg_WriteString(win::HKEY_LOCAL_MACHINE, key, u"Courier 10,12,15"_s, u"coure.fon"_s);
  // Each face of a collection is a value of its own; a face for vertical writing too.
  Reg_WriteString(win::HKEY_LOCAL_MACHINE, key, u"Pair One (TrueType)"_s, u"pair.ttc"_s);
  // Both values name the same file, so the face has to be found by its name: this one is number 1.
  // The row with the @ keeps it in its display name but gets the same face and typeface.
  Reg_WriteString(win::HKEY_LOCAL_MACHINE, key, u"Pair Two Bold (TrueType)"_s, u"pair.ttc"_s);
  Reg_WriteString(win::HKEY_LOCAL_MACHINE, key, u"@Pair Two Bold (TrueType)"_s, u"pair.ttc"_s);

  TVirtualTreeModel tree;
  TFontManager manager(&tree);
  TFontManager::ScreenFonts = [] { return QStringList{u"Zeta"_s, u"Missing Sans"_s, u"Sans"_s}; };
  TVirtualNode* first = nullptr;
  manager.OnFirstNode = [&](TVirtualNode* n) { first = n; };
  manager.ReadAll(&tree);
  // The hook is static and would otherwise stay set for later tests.
  TFontManager::ScreenFonts = nullptr;

  struct Row {
    QString display, file, typeface;
    TFontStyles styles;
    int face = 0;
  };
  const QString fonts = quib_apptools2::WindowsFolder + u"\\Fonts\\"_s;
  // Sorted by display name, with the @ before the letters, and not in the order the values were
  // written.
  const Row expected[] = {
      {u"@Pair Two Bold"_s, fonts + u"pair.ttc"_s, u"Pair Two Bold"_s, std::uint8_t(TFontStyle::fsBold), 1},
      {u"Arial Bold"_s, fonts + u"arialbd.ttf"_s, u"Arial Bold"_s, std::uint8_t(TFontStyle::fsBold)},
      {u"Courier 10,12,15"_s, fonts + u"coure.fon"_s, QString(), 0},
      {u"Missing Sans"_s, fonts + u"gone.ttf"_s, u"Missing Sans"_s, 0},
      {u"Other Kursiv"_s, u"C:\\MyFonts\\other.ttf"_s, u"Elsewhere Face"_s, std::uint8_t(TFontStyle::fsItalic)},
      {u"Pair One"_s, fonts + u"pair.ttc"_s, u"Pair One"_s, 0, 0},
      {u"Pair Two Bold"_s, fonts + u"pair.ttc"_s, u"Pair Two Bold"_s, std::uint8_t(TFontStyle::fsBold), 1},
  };
  // Must stop the test on a mismatch, because the loop below indexes the children by the expected
  // rows.
  ASSERT_EQ(tree.RootNodeCount(), int(std::size(expected)));
  EXPECT_EQ(manager.GetCount(), int(std::size(expected)) + 1);  // the tahoma_1 value is no row
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto* row = tree.RootNode()->children[i]->Data<TTreeData_Font>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->DisplayName, expected[i].display);
    EXPECT_EQ(row->FileName, expected[i].file);
    EXPECT_EQ(row->TypeFace, expected[i].typeface) << row->DisplayName.toStdString();
    EXPECT_EQ(row->Styles, expected[i].styles) << row->DisplayName.toStdString();
    EXPECT_EQ(row->Face, expected[i].face) << row->DisplayName.toStdString();
  }
  // The callback has to report the first node after sorting, not the first value read.
  EXPECT_EQ(first, tree.RootNode()->children.front().get());

  quib_REG::Reg_DeleteKey(win::HKEY_LOCAL_MACHINE, key);
  // Reading again without the key must also remove the rows of the first run.
  manager.ReadAll(&tree);
  EXPECT_EQ(tree.RootNodeCount(), 0);
}
