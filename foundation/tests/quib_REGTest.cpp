/*
 * Checks the Reg_ functions against a test machine's registry: typed reads, writes, enumeration,
 * deletion, renaming and the choice of registry view. Most tests store a value or a small key
 * tree, call one routine, and confirm the outcome through other Reg_ calls, so a fault in a reader
 * can show up in many tests. Tests that need a 32-bit, read-only or prefilled machine build their
 * own from options, since these must be set before the machine is constructed. A second fixture
 * plants marker values and checks that operations aimed at a root or a hive top leave them alone.
 * The last test covers claims on values during a listing run.
 */
#include "foundation/quib_REG.h"

#include "foundation/global.h"
#include "platform/ListingRun.h"
#include "platform/Machine.h"
#include "platform/WinReg.h"
#include "tests/testkit/TestMachine.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <cstring>

using namespace quib_REG;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\TrvTest");

// The caller counts the units, so a terminating NUL is included just when the count covers it.
// That is how the tests build unterminated strings.
QByteArray utf16(const char16_t* text, int units) {
  return QByteArray(reinterpret_cast<const char*>(text), units * 2);
}

// Opens the key through the Win32 call with an explicit view flag, not through the Reg_ layer, so
// the view tests do not rely on the very access flags they check.
bool openView(const QString& key, win::REGSAM view) {
  win::HKEY h = 0;
  if (win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, win::KEY_READ | view, &h) != win::ERROR_SUCCESS)
    return false;
  win::RegCloseKey(h);
  return true;
}

class RegLayer : public ::testing::Test {
protected:
  testkit::TestMachine machine;

  // Stores the bytes as given, adding no terminator and not checking that the length suits the
  // type. It also creates kKey when needed: the typed-read test makes no key beforehand.
  bool writeRaw(const QString& name, win::DWORD type, const QByteArray& data) {
    return Reg_WriteValue(HKEY_LOCAL_MACHINE, kKey, name, data.constData(),
                          static_cast<win::DWORD>(data.size()), type);
  }
};

TEST(RegRootNames, MatchExactlyAndBothWays) {
  const struct { const char16_t* name; win::HKEY root; } cases[] = {
      {u"HKEY_CLASSES_ROOT", win::HKEY_CLASSES_ROOT},
      {u"HKEY_CURRENT_USER", win::HKEY_CURRENT_USER},
      {u"HKEY_LOCAL_MACHINE", win::HKEY_LOCAL_MACHINE},
      {u"HKEY_USERS", win::HKEY_USERS},
      {u"HKEY_CURRENT_CONFIG", win::HKEY_CURRENT_CONFIG},
  };
  for (const auto& c : cases) {
    const QString name = QString::fromUtf16(c.name);
    EXPECT_EQ(Reg_RootKeyFromName(name), c.root) << name.toStdString();
    EXPECT_EQ(Reg_RootKeyToName(c.root), name);
  }
  // Lookup is case-sensitive and knows no short forms; 0 means not recognised. In the other
  // direction an unlisted root gives empty text.
  EXPECT_EQ(Reg_RootKeyFromName(QStringLiteral("hkey_users")), 0u);
  EXPECT_EQ(Reg_RootKeyFromName(QStringLiteral("HKLM")), 0u);
  EXPECT_EQ(Reg_RootKeyFromName(QString()), 0u);
  EXPECT_TRUE(Reg_RootKeyToName(win::HKEY_PERFORMANCE_DATA).isEmpty());
  EXPECT_TRUE(Reg_RootKeyToName(0).isEmpty());
}

// Each stored value read through the three typed readers.
TEST_F(RegLayer, TypedReadsOfStoredValues) {
  // The literal's own NUL makes five units: a, NUL, b, NUL, NUL. The string reader stops at the
  // first NUL and returns "a".
  const char16_t multi[] = u"a\0b\0";
  const char16_t sz[] = u"hello";
  const char16_t odd[] = u"ab";  // 2 units + the low byte of 'c' below
  // Five bytes, 61 00 62 00 63: the last unit lacks its high byte. The reader is expected to
  // complete it with zero, giving "abc".
  QByteArray oddUnterminated = utf16(odd, 2);
  oddUnterminated.append('c');
  QByteArray oddTerminated = utf16(odd, 2);
  // Here the odd fifth byte is half a NUL, which must end the text and not add a character.
  oddTerminated.append('\0');
  const QByteArray six("\x01\x02\x03\x04\x05\x06", 6);
  // Eight bytes stored under a type that normally has four, to show how each reader treats data
  // longer than its type.
  const QByteArray eightDword("\x01\x00\x00\x00\x00\x00\x00\x00", 8);
  const QByteArray qwordMinus2("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
  // Adds one to the size so that the terminating NUL, which utf16() provides, is stored as well.
  auto text = [](const char16_t* s) {
    const QString t = QString::fromUtf16(s);
    return QByteArray(reinterpret_cast<const char*>(t.utf16()), (t.size() + 1) * 2);
  };

  // One stored value with the result expected from each reader. The readers differ in range and
  // signedness, so one row may hold three seemingly unrelated results.
  const struct Case {
    const char* what;
    win::DWORD type;
    QByteArray data;
    // Numbers are turned into decimal text, a DWORD as unsigned and a QWORD as signed. Binary data
    // is taken as UTF-16 units, so bytes 01 02 become U+0201. Variables such as %TEMP% stay
    // unexpanded.
    QString asString;
    // Text must be a number as a whole and fit 32 bits, otherwise the result is 0: "12abc" and
    // "5000000000" both fail. Binary data or a DWORD longer than four bytes also gives 0, but a
    // QWORD is cut to its low half.
    qint32 asInt;
    // A DWORD is widened without its sign, so four FF bytes give 4294967295 here and -1 in the
    // 32-bit reader. Shorter data is filled up with zeros: six bytes 01 to 06 give 0x060504030201.
    qint64 asInt64;
  } cases[] = {
      {"sz", win::REG_SZ, text(u"hello"), QStringLiteral("hello"), 0, 0},
      {"sz unterminated even", win::REG_SZ, utf16(sz, 5), QStringLiteral("hello"), 0, 0},
      {"sz unterminated odd", win::REG_SZ, oddUnterminated, QStringLiteral("abc"), 0, 0},
      {"sz odd after NUL", win::REG_SZ, oddTerminated, QStringLiteral("ab"), 0, 0},
      {"sz number and junk", win::REG_SZ, text(u"12abc"), QStringLiteral("12abc"), 0, 0},
      {"sz five thousand million", win::REG_SZ, text(u"5000000000"), QStringLiteral("5000000000"),
       0, 5000000000LL},
      {"sz negative", win::REG_SZ, text(u"-42"), QStringLiteral("-42"), -42, -42},
      {"sz hex", win::REG_SZ, text(u"$FF"), QStringLiteral("$FF"), 255, 255},
      {"expand sz unexpanded", win::REG_EXPAND_SZ, text(u"%TEMP%\\x"), QStringLiteral("%TEMP%\\x"),
       0, 0},
      {"multi sz first string", win::REG_MULTI_SZ, utf16(multi, 5), QStringLiteral("a"), 0, 0},
      {"dword all bits", win::REG_DWORD, QByteArray("\xFF\xFF\xFF\xFF", 4),
       QStringLiteral("4294967295"), -1, 4294967295LL},
      {"dword of 2 bytes", win::REG_DWORD, QByteArray("\x34\x12", 2), QStringLiteral("4660"),
       0x1234, 0x1234},
      {"dword too long", win::REG_DWORD, eightDword, QString(), 0, 1},
      {"qword negative", win::REG_QWORD, qwordMinus2, QStringLiteral("-2"), -2, -2},
      {"binary of 6 bytes", win::REG_BINARY, six, QString::fromUtf16(u"\u0201\u0403\u0605"), 0,
       0x060504030201LL},
      {"binary of 2 bytes", win::REG_BINARY, QByteArray("\x10\x00", 2), QString::fromUtf16(u"\u0010"),
       16, 16},
      {"none of 4 bytes", win::REG_NONE, QByteArray("\x01\x00\x00\x80", 4),
       QString::fromUtf16(u"\u0001\u8000"), qint32(0x80000001u), 0x80000001LL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString name = QString::fromLatin1(c.what);
    // The label doubles as the value name, so the rows sit side by side in one key without
    // overwriting each other.
    ASSERT_TRUE(writeRaw(name, c.type, c.data));
    EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, kKey, name), c.asString);
    EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, kKey, name), c.asInt);
    EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, kKey, name), c.asInt64);
  }
}

TEST_F(RegLayer, MissingKeyOrValueGivesFailureResults) {
  // With kKey present, the first pass covers a missing value in an existing key and the second a
  // missing key.
  ASSERT_TRUE(Reg_CreateKey(HKEY_LOCAL_MACHINE, kKey));
  for (const QString& key : {kKey, QStringLiteral("SOFTWARE\\NoSuchKey")}) {
    EXPECT_TRUE(Reg_ReadString(HKEY_LOCAL_MACHINE, key, QStringLiteral("x")).isEmpty());
    EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, key, QStringLiteral("x")), 0);
    EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, key, QStringLiteral("x")), 0);
    EXPECT_EQ(Reg_ReadBinary(HKEY_LOCAL_MACHINE, key, QStringLiteral("x")), 0);
    EXPECT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, key, QStringLiteral("x")));
    // Reg_ReadInteger gives 0 for a missing value, yet the comparison with 0 is false. It tells
    // absence from a stored zero, which the plain reader cannot do.
    EXPECT_FALSE(Reg_ValueEqualsInteger(HKEY_LOCAL_MACHINE, key, QStringLiteral("x"), 0));
    EXPECT_FALSE(Reg_ValueEqualsText(HKEY_LOCAL_MACHINE, key, QStringLiteral("x"), QString()));
    // Odd starting numbers show that a failed call leaves both output arguments untouched.
    win::DWORD size = 77, type = 99;
    EXPECT_FALSE(Reg_ValueInfo(HKEY_LOCAL_MACHINE, key, QStringLiteral("x"), size, type));
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(type, 99u);
  }
  EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\NoSuchKey")));
  EXPECT_FALSE(Reg_KeyTime(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\NoSuchKey")).isValid());
}

TEST_F(RegLayer, StringWritesSizeAndEmptyText) {
  ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Empty"), QString()));
  win::DWORD size = 99, type = 0;
  ASSERT_TRUE(Reg_ValueInfo(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Empty"), size, type));
  // Empty text is stored as zero bytes, without even a terminator, and must still read back and
  // compare as empty.
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(type, win::REG_SZ);
  EXPECT_TRUE(Reg_ReadString(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Empty")).isEmpty());
  EXPECT_TRUE(Reg_ValueEqualsText(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Empty"), QString()));

  ASSERT_TRUE(Reg_WriteExpandString(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Path"),
                                    QStringLiteral("%SystemRoot%")));
  ASSERT_TRUE(Reg_ValueInfo(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Path"), size, type));
  // The text has 12 characters, so 24 bytes plus 2 for the NUL make 26.
  EXPECT_EQ(size, 2u * 12 + 2);
  EXPECT_EQ(type, win::REG_EXPAND_SZ);

  // Neither Deep nor Er exists yet, so the write has to create the whole path. The empty name
  // addresses the key's default value.
  ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, kKey + QStringLiteral("\\Deep\\Er"),
                              QString(), QStringLiteral("Grüße")));
  EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, kKey + QStringLiteral("\\Deep\\Er"), QString()),
            QStringLiteral("Grüße"));
}

TEST_F(RegLayer, NumbersRoundTrip) {
  ASSERT_TRUE(Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("D"), 0xFFFFFFFFu));
  EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("D")),
            QStringLiteral("4294967295"));
  EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("D")), -1);
  // The comparison uses the signed 32-bit reading, so a stored 0xFFFFFFFF equals -1.
  EXPECT_TRUE(Reg_ValueEqualsInteger(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("D"), -1));

  ASSERT_TRUE(Reg_WriteQWord(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Q"), 0x123456789ULL));
  win::DWORD size = 0, type = 0;
  ASSERT_TRUE(Reg_ValueInfo(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Q"), size, type));
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(type, win::REG_QWORD);
  EXPECT_EQ(Reg_ReadInt64(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Q")), 0x123456789LL);
  // The value needs 33 bits; the 32-bit reader drops the leading 1 and keeps 0x23456789.
  EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Q")), 0x23456789);
}

TEST_F(RegLayer, TextComparisonIgnoresCaseOfAsciiLettersOnly) {
  ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("T"), QStringLiteral("Hello ä")));
  EXPECT_TRUE(Reg_ValueEqualsText(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("T"), QStringLiteral("HELLO ä")));
  // Only the letters A to Z are folded, so ä and Ä differ. The next check shows that a matching
  // beginning is not enough either.
  EXPECT_FALSE(Reg_ValueEqualsText(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("T"), QStringLiteral("HELLO Ä")));
  EXPECT_FALSE(Reg_ValueEqualsText(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("T"), QStringLiteral("Hello")));
}

TEST_F(RegLayer, BinaryBufferLimits) {
  // One byte more than the shared buffer takes, so its first 8192 bytes test the exact limit and
  // the whole array the first size beyond it.
  QByteArray big(8193, '\0');
  // Since 7 is odd, the pattern runs through all 256 byte values before repeating, so a small
  // shift in the copied data would be noticed.
  for (int i = 0; i < big.size(); ++i)
    big[i] = char(i * 7);
  ASSERT_TRUE(writeRaw(QStringLiteral("Full"), win::REG_BINARY, big.left(8192)));
  ASSERT_TRUE(writeRaw(QStringLiteral("Over"), win::REG_BINARY, big));
  ASSERT_TRUE(writeRaw(QStringLiteral("Text"), win::REG_SZ, QByteArray("a\0\0\0", 4)));

  // Clearing first makes sure the comparison sees bytes delivered by this read and not leftovers.
  std::memset(Reg_BinaryBuffer, 0, sizeof Reg_BinaryBuffer);
  EXPECT_EQ(Reg_ReadBinary(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Full")), 8192);
  EXPECT_EQ(std::memcmp(Reg_BinaryBuffer, big.constData(), 8192), 0);
  // Data that is too long gives 0 and not a shortened result. The REG_SZ value fits easily but is
  // refused because of its type.
  EXPECT_EQ(Reg_ReadBinary(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Over")), 0);
  EXPECT_EQ(Reg_ReadBinary(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Text")), 0);

  char small[16] = {};
  // The limit passed by the caller counts here, not the size of the shared buffer: 8192 bytes do
  // not fit into 16.
  EXPECT_EQ(Reg_ReadBinaryTo(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Full"), 16, small), 0);
  ASSERT_TRUE(writeRaw(QStringLiteral("Six"), win::REG_BINARY, big.left(6)));
  EXPECT_EQ(Reg_ReadBinaryTo(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Six"), 16, small), 6);
  EXPECT_EQ(std::memcmp(small, big.constData(), 6), 0);

  // Writing from the shared buffer.
  std::memcpy(Reg_BinaryBuffer, "\x01\x02\x03", 3);
  // The call takes just a length; the data comes from Reg_BinaryBuffer. Fill the buffer right
  // before writing, because a Reg_ReadBinary in between replaces its content.
  ASSERT_TRUE(Reg_WriteBinary(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("FromBuffer"), 3));
  std::memset(Reg_BinaryBuffer, 0, 3);
  EXPECT_EQ(Reg_ReadBinary(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("FromBuffer")), 3);
  EXPECT_EQ(Reg_BinaryBuffer[2], 3);
  // A length beyond the buffer must be refused, or the write would read past its end.
  EXPECT_FALSE(Reg_WriteBinary(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("TooMuch"), 8193));
}

TEST_F(RegLayer, EnumerationAndCounts) {
  ASSERT_TRUE(Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("V1"), 1));
  ASSERT_TRUE(Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("V2"), 2));
  ASSERT_TRUE(Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey + QStringLiteral("\\A"), QStringLiteral("x"), 1));
  ASSERT_TRUE(Reg_CreateKey(HKEY_LOCAL_MACHINE, kKey + QStringLiteral("\\A\\Inner")));
  ASSERT_TRUE(Reg_CreateKey(HKEY_LOCAL_MACHINE, kKey + QStringLiteral("\\B")));

  // The names are added to what the list already holds, whereas Reg_GetSubKeyNames below replaces
  // the content. Callers that reuse a list depend on this difference.
  QStringList names{QStringLiteral("kept")};
  EXPECT_TRUE(Reg_GetValueNames(HKEY_LOCAL_MACHINE, kKey, names));
  // Sorting makes the check independent of enumeration order; ignoring case puts "kept" before
  // "V1".
  names.sort(Qt::CaseInsensitive);
  EXPECT_EQ(names, (QStringList{QStringLiteral("kept"), QStringLiteral("V1"), QStringLiteral("V2")}));

  QStringList keys{QStringLiteral("dropped")};
  EXPECT_TRUE(Reg_GetSubKeyNames(HKEY_LOCAL_MACHINE, kKey, keys));
  keys.sort(Qt::CaseInsensitive);
  EXPECT_EQ(keys, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
  EXPECT_FALSE(Reg_GetSubKeyNames(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Nope"), keys));

  // Both counts cover direct children alone: A\Inner and the value in A are left out.
  EXPECT_EQ(Reg_CountValues(HKEY_LOCAL_MACHINE, kKey), 2u);
  EXPECT_EQ(Reg_CountSubKeys(HKEY_LOCAL_MACHINE, kKey), 2u);
  // Unlike Reg_ValueInfo, a failed count overwrites its outputs with 0.
  win::DWORD values = 9, subKeys = 9;
  EXPECT_FALSE(Reg_CountValuesAndKeys(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Nope"), values, subKeys));
  EXPECT_EQ(values, 0u);
  EXPECT_EQ(subKeys, 0u);

  // The tree count adds to the numbers passed in, so a caller can sum several trees but has to
  // initialise both. The starting key itself is not counted, though its own values are.
  qint64 treeKeys = 10, treeValues = 100;
  Reg_CountTree(HKEY_LOCAL_MACHINE, kKey, treeKeys, treeValues);
  EXPECT_EQ(treeKeys, 10 + 3);     // A, A\Inner, B
  EXPECT_EQ(treeValues, 100 + 3);  // V1, V2, A\x
}

TEST_F(RegLayer, DeleteKeyRemovesTheSubtreeButNeverARoot) {
  ASSERT_TRUE(Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey + QStringLiteral("\\A\\B"), QStringLiteral("x"), 1));
  EXPECT_TRUE(Reg_DeleteKey(HKEY_LOCAL_MACHINE, kKey));
  EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, kKey));
  EXPECT_TRUE(Reg_DeleteKey(HKEY_LOCAL_MACHINE, kKey));  // already gone
  // An empty path means the root itself, so the request is refused.
  EXPECT_FALSE(Reg_DeleteKey(HKEY_LOCAL_MACHINE, QString()));
  EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE")));

  ASSERT_TRUE(Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("v"), 1));
  EXPECT_TRUE(Reg_DeleteValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("v")));
  EXPECT_FALSE(Reg_ValueExists(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("v")));
  // Deleting a value that is gone fails, while deleting a key that is gone counts as success.
  EXPECT_FALSE(Reg_DeleteValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("v")));
}

TEST_F(RegLayer, RenameKeyMovesTheSubtree) {
  const QString parent = kKey;
  ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, parent + QStringLiteral("\\Old\\Sub"), QStringLiteral("s"), QStringLiteral("v")));
  // A value directly in the renamed key and another one level deeper show that both levels are
  // carried over.
  ASSERT_TRUE(Reg_WriteDWord(HKEY_LOCAL_MACHINE, parent + QStringLiteral("\\Old"), QStringLiteral("d"), 5));

  EXPECT_TRUE(Reg_RenameKey(HKEY_LOCAL_MACHINE, parent, QStringLiteral("Old"), QStringLiteral("New")));
  EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, parent + QStringLiteral("\\Old")));
  EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, parent + QStringLiteral("\\New"), QStringLiteral("d")), 5);
  EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, parent + QStringLiteral("\\New\\Sub"), QStringLiteral("s")),
            QStringLiteral("v"));

  // A change of spelling only must not lose the key.
  EXPECT_TRUE(Reg_RenameKey(HKEY_LOCAL_MACHINE, parent, QStringLiteral("New"), QStringLiteral("NEW")));
  QStringList keys;
  Reg_GetSubKeyNames(HKEY_LOCAL_MACHINE, parent, keys);
  // Key names ignore case, so the target "NEW" already exists as the source itself and must not be
  // taken for a conflict. The exact comparison proves that the new spelling was stored.
  EXPECT_EQ(keys, QStringList{QStringLiteral("NEW")});
  EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, parent + QStringLiteral("\\NEW"), QStringLiteral("d")), 5);

  // Never merged into a key that is already there; missing source or parent fails.
  ASSERT_TRUE(Reg_CreateKey(HKEY_LOCAL_MACHINE, parent + QStringLiteral("\\Other")));
  EXPECT_FALSE(Reg_RenameKey(HKEY_LOCAL_MACHINE, parent, QStringLiteral("NEW"), QStringLiteral("Other")));
  // After the refusal the source must still be complete, including its subkey.
  EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, parent + QStringLiteral("\\NEW\\Sub")));
  EXPECT_FALSE(Reg_RenameKey(HKEY_LOCAL_MACHINE, parent, QStringLiteral("Missing"), QStringLiteral("X")));
  EXPECT_FALSE(Reg_RenameKey(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Nope"), QStringLiteral("a"), QStringLiteral("b")));
}

TEST_F(RegLayer, DeleteEmptyKeysKeepsTheStopKeyAndFilledBranches) {
  auto path = [](const char* sub) -> QString { return kKey + u'\\' + QString::fromLatin1(sub); };
  // Three kinds of branch: A\B\C holds no values at all, D holds a value but no subkeys, and E has
  // one filled and one empty child.
  ASSERT_TRUE(Reg_CreateKey(HKEY_LOCAL_MACHINE, path("A\\B\\C")));
  ASSERT_TRUE(Reg_WriteDWord(HKEY_LOCAL_MACHINE, path("D"), QStringLiteral("v"), 1));
  ASSERT_TRUE(Reg_WriteDWord(HKEY_LOCAL_MACHINE, path("E\\F"), QStringLiteral("v"), 1));
  ASSERT_TRUE(Reg_CreateKey(HKEY_LOCAL_MACHINE, path("E\\G")));

  // kKey is both the starting point and the stop key. A can go only after C and B have gone, so
  // removal must work from the bottom up; E stays because F holds a value.
  Reg_DeleteEmptyKeys(HKEY_LOCAL_MACHINE, kKey, kKey);
  EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, path("A")));
  EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, path("D")));
  EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, path("E\\F")));
  EXPECT_FALSE(Reg_KeyExists(HKEY_LOCAL_MACHINE, path("E\\G")));

  // Emptied completely, the stop key itself stays.
  ASSERT_TRUE(Reg_DeleteKey(HKEY_LOCAL_MACHINE, path("D")));
  ASSERT_TRUE(Reg_DeleteKey(HKEY_LOCAL_MACHINE, path("E")));
  // With D and E gone, this empty branch is all that is left, so the clean-up leaves kKey without
  // subkeys or values.
  ASSERT_TRUE(Reg_CreateKey(HKEY_LOCAL_MACHINE, path("H\\I")));
  Reg_DeleteEmptyKeys(HKEY_LOCAL_MACHINE, kKey, kKey);
  EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, kKey));
  EXPECT_EQ(Reg_CountSubKeys(HKEY_LOCAL_MACHINE, kKey), 0u);
}

TEST_F(RegLayer, KeyTimeHasDosResolution) {
  // DOS times count in steps of two seconds, so the stored time may lie before the real one. Three
  // seconds of slack on both sides cover the rounding.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-3);
  ASSERT_TRUE(Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("v"), 1));
  const QDateTime written = Reg_KeyTime(HKEY_LOCAL_MACHINE, kKey);
  ASSERT_TRUE(written.isValid());
  EXPECT_EQ(written.time().second() % 2, 0);
  EXPECT_EQ(written.time().msec(), 0);
  EXPECT_GE(written, before);
  EXPECT_LE(written, QDateTime::currentDateTime().addSecs(3));
}

// The program is a 32-bit process: its machine-wide writes must land in the 64-bit view.
TEST_F(RegLayer, WritesOnWin64LandInThe64BitView) {
  // The remaining checks mean something only under WOW64, so the test stops here if the default
  // test machine does not report it.
  ASSERT_TRUE(Reg_IsWow64());
  EXPECT_TRUE(Use64BitRegistryView());
  EXPECT_EQ(Reg_ReadAccess(), win::KEY_READ | win::KEY_WOW64_64KEY);
  EXPECT_EQ(Reg_FullAccess(), win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY);

  ASSERT_TRUE(Reg_WriteString(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Vendor64"),
                              QStringLiteral("v"), QStringLiteral("x")));
  EXPECT_TRUE(openView(QStringLiteral("SOFTWARE\\Vendor64"), win::KEY_WOW64_64KEY));
  // A 32-bit process without a view flag would be redirected to the 32-bit branch, which the
  // 64-bit view shows below Wow6432Node. Both places must stay empty.
  EXPECT_FALSE(openView(QStringLiteral("SOFTWARE\\Vendor64"), win::KEY_WOW64_32KEY));
  EXPECT_FALSE(openView(QStringLiteral("SOFTWARE\\Wow6432Node\\Vendor64"), win::KEY_WOW64_64KEY));
  EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Vendor64")));
  EXPECT_TRUE(Reg_DeleteKey(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Vendor64")));
  // Deletion has to use the same view as the write; otherwise it could report success for a key it
  // did not find.
  EXPECT_FALSE(openView(QStringLiteral("SOFTWARE\\Vendor64"), win::KEY_WOW64_64KEY));
}

TEST(RegLayerWin32, NoViewFlagOnA32BitMachine) {
  testkit::TestMachineOptions options;
  // Without WOW64 there is no second view, so the access mask must be plain KEY_READ, and ordinary
  // reads and writes must still work.
  options.win64 = false;
  testkit::TestMachine machine(options);
  EXPECT_FALSE(Reg_IsWow64());
  EXPECT_EQ(Reg_ReadAccess(), win::KEY_READ);
  EXPECT_TRUE(Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("v"), 3));
  EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("v")), 3);
}

TEST(RegLayerReadOnly, WritesFailAndLeaveTheRegistryAsItWas) {
  testkit::TestMachineOptions options;
  // The hive is supplied as text because a read-only machine cannot be filled through the Reg_
  // writers. Backslashes in key names are doubled in that format and doubled again for C++.
  options.systemReg = QStringLiteral("[Software\\\\TrvTest] 1700000000\n\"v\"=dword:00000007\n");
  options.readOnly = true;
  testkit::TestMachine machine(options);
  EXPECT_TRUE(Reg_KeyExists(HKEY_LOCAL_MACHINE, kKey));
  EXPECT_FALSE(Reg_KeyWritable(HKEY_LOCAL_MACHINE, kKey));
  EXPECT_FALSE(Reg_WriteDWord(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("v"), 8));
  EXPECT_FALSE(Reg_CreateKey(HKEY_LOCAL_MACHINE, kKey + QStringLiteral("\\New")));
  EXPECT_FALSE(Reg_DeleteKey(HKEY_LOCAL_MACHINE, kKey));
  // Still 7 and not 8: the refused write and the refused deletion both left the value as it was.
  EXPECT_EQ(Reg_ReadInteger(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("v")), 7);
}

} // namespace

// Values as a Wine prefix stores them: a REG_EXPAND_SZ written without its closing NUL is kept
// as hex(2) data and reads whole; the merged classes view lists both sides once.
TEST(RegLayerPrefix, WineStoredValuesAndMergedClasses) {
  testkit::TestMachineOptions o;
  // The hex list holds the text's UTF-16 bytes, low byte first, and ends with the "s" of "Files"
  // without a closing 00,00.
  o.systemReg = QStringLiteral(
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1700000003\n"
      "\"CommonW6432Dir\"=hex(2):25,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,57,00,\\\n"
      "  36,00,34,00,33,00,32,00,25,00,5c,00,43,00,6f,00,6d,00,6d,00,6f,00,6e,00,20,\\\n"
      "  00,46,00,69,00,6c,00,65,00,73,00\n"
      "\"Services\"=str(7):\"RPCSS\\0http\\0\"\n"
      "[Software\\\\Classes\\\\.both] 0\n@=\"m\"\n[Software\\\\Classes\\\\.m] 0\n@=\"m\"\n");
  o.userReg = QStringLiteral("[Software\\\\Classes\\\\.both] 0\n@=\"u\"\n[Software\\\\Classes\\\\.u] 0\n@=\"u\"\n");
  testkit::TestMachine machine(o);
  const QString cv = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion");
  EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, cv, QStringLiteral("CommonW6432Dir")),
            QStringLiteral("%ProgramW6432%\\Common Files"));
  win::DWORD size = 0, type = 0;
  ASSERT_TRUE(Reg_ValueInfo(HKEY_LOCAL_MACHINE, cv, QStringLiteral("CommonW6432Dir"), size, type));
  EXPECT_EQ(type, win::REG_EXPAND_SZ);
  // The text has 27 characters, so 54 bytes is the bare text; a stored NUL would make it 56.
  EXPECT_EQ(size, 54u);
  EXPECT_EQ(Reg_ReadString(HKEY_LOCAL_MACHINE, cv, QStringLiteral("Services")), QStringLiteral("RPCSS"));
  QStringList names;
  // The empty path lists the root itself. HKEY_CLASSES_ROOT merges the machine's and the user's
  // Classes keys, so .m and .u come from different sides.
  ASSERT_TRUE(Reg_GetSubKeyNames(win::HKEY_CLASSES_ROOT, QString(), names));
  EXPECT_EQ(names.count(QStringLiteral(".both")), 1);
  EXPECT_TRUE(names.contains(QStringLiteral(".m")) && names.contains(QStringLiteral(".u")));
  // Where both sides define a key, the user's value hides the machine's "m".
  EXPECT_EQ(Reg_ReadString(win::HKEY_CLASSES_ROOT, QStringLiteral(".both"), QString()), QStringLiteral("u"));
}

namespace {

// The keys below a root that must never be deleted, renamed away or emptied.
struct RootLikeKey {
  win::HKEY root;
  // Does not own the text: the characters must outlive the struct.
  const char16_t* key;
};

// Plants a marker value below each of the two main roots, so that a deletion or rename that
// reaches too far shows up as a lost marker even if the call itself reports failure.
class RootLikeKeys : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  // The tests treat this as the hive behind HKEY_CURRENT_USER, so it has to match the user that
  // the test machine sets up.
  const QString sid = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1001");
  const QString marker = QStringLiteral("Software\\TrvMarker");

  // A fatal failure here keeps googletest from running the test body, which would mean nothing
  // without the markers.
  void SetUp() override {
    ASSERT_TRUE(Reg_WriteDWord(HKEY_CURRENT_USER, marker, QStringLiteral("m"), 1));
    ASSERT_TRUE(Reg_WriteDWord(HKEY_LOCAL_MACHINE, marker, QStringLiteral("m"), 1));
  }
  // A missing value reads as 0, so comparing with 1 also proves that the marker exists. The
  // Microsoft key, which the fixture does not create, reveals damage beyond the markers.
  bool markersStay() {
    return Reg_ReadInteger(HKEY_CURRENT_USER, marker, QStringLiteral("m")) == 1 &&
           Reg_ReadInteger(HKEY_LOCAL_MACHINE, marker, QStringLiteral("m")) == 1 &&
           Reg_KeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft"));
  }
  // If leading backslashes were simply dropped, these paths would name a root or a top-level key.
  // The .Default entry has no backslash and stands for a hive directly below HKEY_USERS.
  QList<RootLikeKey> cases() const {
    return {
        {HKEY_CURRENT_USER, u"\\"},
        {HKEY_CURRENT_USER, u"\\\\"},
        {HKEY_CURRENT_USER, u"\\Software"},
        {HKEY_LOCAL_MACHINE, u"\\"},
        {HKEY_LOCAL_MACHINE, u"\\\\SOFTWARE"},
        {win::HKEY_CLASSES_ROOT, u"\\"},
        {win::HKEY_CURRENT_CONFIG, u"\\"},
        {win::HKEY_USERS, u"\\"},
        {win::HKEY_USERS, u".Default"},
    };
  }
};

} // namespace

TEST_F(RootLikeKeys, DeleteKeyRefusesThemAndChangesNothing) {
  QList<RootLikeKey> all = cases();
  const QString userTop = sid;            // HKU\<SID>, where HKCU leads
  const QString userTopSlash = sid + u'\\';
  // The list keeps a pointer into userTop, so both strings are locals that stay alive and
  // unchanged until the loop ends.
  all.append({win::HKEY_USERS, reinterpret_cast<const char16_t*>(userTop.utf16())});
  all.append({win::HKEY_USERS, reinterpret_cast<const char16_t*>(userTopSlash.utf16())});
  for (const RootLikeKey& c : all) {
    const QString key = QString::fromUtf16(c.key);
    SCOPED_TRACE(Reg_RootKeyToName(c.root).toStdString() + " [" + key.toStdString() + "]");
    EXPECT_FALSE(Reg_DeleteKey(c.root, key));
    EXPECT_TRUE(markersStay());
    // No stop key is given, so the markers stay only if the routine itself spares these keys. It
    // is judged by the markers alone.
    Reg_DeleteEmptyKeys(c.root, key, QString());
    EXPECT_TRUE(markersStay());
  }
}

TEST_F(RootLikeKeys, EveryRoutineRefusesALeadingBackslash) {
  for (const RootLikeKey& c : cases()) {
    const QString key = QString::fromUtf16(c.key);
    // Skips .Default, which is a valid path for the operations below.
    if (!key.startsWith(u'\\'))
      continue;
    SCOPED_TRACE(Reg_RootKeyToName(c.root).toStdString() + " [" + key.toStdString() + "]");
    EXPECT_FALSE(Reg_KeyExists(c.root, key));
    EXPECT_FALSE(Reg_WriteDWord(c.root, key, QStringLiteral("x"), 1));
    EXPECT_FALSE(Reg_CreateKey(c.root, key + QStringLiteral("\\New")));
    // For the key "\" this path would hit the marker itself if its backslashes were dropped, and
    // the marker check would notice.
    EXPECT_FALSE(Reg_DeleteValue(c.root, key + QStringLiteral("\\Software\\TrvMarker"), QStringLiteral("m")));
    // Were "\" taken as the root, this would move the entire Software branch, markers included.
    EXPECT_FALSE(Reg_RenameKey(c.root, key, QStringLiteral("Software"), QStringLiteral("Gone")));
    EXPECT_TRUE(markersStay());
  }
}

TEST_F(RootLikeKeys, RenameRefusesNamesThatAreNotPlainAndChangesNothing) {
  const QString parent = QStringLiteral("Software\\TrvRen");
  ASSERT_TRUE(Reg_WriteDWord(HKEY_CURRENT_USER, parent + QStringLiteral("\\Old\\Sub"), QStringLiteral("v"), 7));
  const struct { const char16_t* oldName; const char16_t* newName; } renames[] = {
      {u"Old", u"Old\\Sub"},       // into its own subkey
      {u"Old", u"Old\\New"},       // into a new subkey of itself
      {u"Old", u"old\\x"},         // the same, spelt otherwise
      {u"Old", u"\\"},
      {u"\\", u"X"},               // the parent itself
      {u"\\Old", u"X"},
      {u"Old", u""},
  };
  for (const auto& r : renames) {
    const QString oldName = QString::fromUtf16(r.oldName);
    const QString newName = QString::fromUtf16(r.newName);
    SCOPED_TRACE(oldName.toStdString() + " -> " + newName.toStdString());
    EXPECT_FALSE(Reg_RenameKey(HKEY_CURRENT_USER, parent, oldName, newName));
    // All cases share one tree, so its keys and value are checked after each of them; the result
    // alone would not reveal a half-finished copy or move.
    QStringList keys;
    Reg_GetSubKeyNames(HKEY_CURRENT_USER, parent, keys);
    EXPECT_EQ(keys, QStringList{QStringLiteral("Old")});
    QStringList sub;
    Reg_GetSubKeyNames(HKEY_CURRENT_USER, parent + QStringLiteral("\\Old"), sub);
    EXPECT_EQ(sub, QStringList{QStringLiteral("Sub")});
    EXPECT_EQ(Reg_ReadInteger(HKEY_CURRENT_USER, parent + QStringLiteral("\\Old\\Sub"), QStringLiteral("v")), 7);
  }
  // The top of a hive is never renamed either.
  EXPECT_FALSE(Reg_RenameKey(win::HKEY_USERS, QString(), sid, QStringLiteral("Moved")));
  EXPECT_TRUE(markersStay());
}

// A run of several cleaners lists a registry value once, however each names it: the current
// user by its root or by its own hive below HKEY_USERS, in any case. Outside a run every value
// is listed.
TEST(RegListingClaims, OneValueOneClaimInARun) {
  const QString sid = QStringLiteral("S-1-5-21-1-2-3-1000");
  // The SID is global to the process, so it is saved here and put back at the end for the tests
  // that follow.
  const QString previous = global::InteractiveUserSID.get();
  // Lets a path below HKEY_USERS that starts with this SID be recognised as the current user's.
  global::InteractiveUserSID = sid;
  const QString key = QStringLiteral("Software\\Trv\\OpenSaveMRU\\txt");
  EXPECT_TRUE(Reg_ClaimValueForListing(HKEY_CURRENT_USER, key, QStringLiteral("a")));
  EXPECT_TRUE(Reg_ClaimValueForListing(HKEY_CURRENT_USER, key, QStringLiteral("a")));  // no run
  {
    // The run lasts as long as this object, so the inner block decides when claims are remembered
    // and when they are forgotten.
    platform::FolderWalk::ListingRun run;
    // The claim that the rows below are measured against, hence a fatal check.
    ASSERT_TRUE(Reg_ClaimValueForListing(HKEY_CURRENT_USER, key, QStringLiteral("a")));
    const struct {
      const char* what;
      win::HKEY root;
      QString key, name;
      // The result expected from the claim: true for the first time in this run, false for a
      // repeat.
      bool listed;
    } cases[] = {
        {"the same again", HKEY_CURRENT_USER, key, QStringLiteral("a"), false},
        {"through the user's hive", win::HKEY_USERS, sid + u'\\' + key, QStringLiteral("a"), false},
        {"in other case", HKEY_CURRENT_USER, key.toUpper(), QStringLiteral("A"), false},
        {"another value", HKEY_CURRENT_USER, key, QStringLiteral("b"), true},
        {"the same name in the other root", HKEY_LOCAL_MACHINE, key, QStringLiteral("a"), true},
        // A value's name may hold a backslash: it never stands for a key below.
        {"a name with a backslash", HKEY_CURRENT_USER, QStringLiteral("Software\\Trv\\OpenSaveMRU"),
         QStringLiteral("txt\\a"), true},
    };
    // Claims add up from row to row, so their order matters. In the last row key and name joined
    // by a backslash would equal the first claim's path, so the two parts must be kept apart.
    for (const auto& c : cases)
      EXPECT_EQ(Reg_ClaimValueForListing(c.root, c.key, c.name), c.listed) << c.what;
  }
  EXPECT_TRUE(Reg_ClaimValueForListing(HKEY_CURRENT_USER, key, QStringLiteral("a")));  // the run ended
  global::InteractiveUserSID = previous;
}
