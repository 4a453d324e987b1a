/*
 * Checks the .reg text format in both directions, then the export and import commands that use it.
 * The first tests need no machine: valueLine turns a name, a type and raw bytes into text, and
 * parse turns the bytes of a whole file into an ordered list of operations, or refuses it with a
 * reason. The tests after them run on a fresh test machine, where setValue puts data into the
 * registry and dump reads a tree back as export text. Comparing two such dumps is how they tell
 * that a tree was restored or left alone. Both helpers use the 64-bit view, so they look at the
 * same keys.
 */
#include "platform/RegFile.h"
#include "platform/WinReg.h"
#include "platform/tools/RegExe.h"
#include "tests/testkit/TestMachine.h"

#include "platform/Machine.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using win::DWORD;
using win::LONG;

namespace {

// Registry strings are stored with their terminator counted in the data, and in UTF-16 that is two
// zero bytes: "AB" becomes 41 00 42 00 00 00.
QByteArray utf16z(const QString& text) {
  return RegFile::toUtf16(text) + QByteArray(2, '\0');
}

// Takes int and not char, so that values above 0x7f such as 0xff can stand in the braces without a
// narrowing error.
QByteArray bytes(std::initializer_list<int> list) {
  QByteArray b;
  for (int v : list)
    b.append(char(v));
  return b;
}

QByteArray regFile(const QString& body) {
  return RegFile::headerBytes() + RegFile::toUtf16(body);
}

} // namespace

// The size is 2 bytes of byte-order mark plus 40 characters of 2 bytes: 36 for the title and 4 for
// the two line ends. The export test relies on it when it skips 82 bytes to reach the body.
TEST(RegFile, HeaderIs82Bytes) {
  const QByteArray h = RegFile::headerBytes();
  ASSERT_EQ(h.size(), 82);
  EXPECT_EQ(h.left(2), QByteArray("\xFF\xFE", 2));
  EXPECT_EQ(h.mid(2), RegFile::toUtf16(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n")));
}

// Only data that fits its type exactly gets the readable form. A string must end in its terminator
// and hold no line break, and a dword must have 4 bytes; otherwise the line falls back to hex(n)
// with the type number in hexadecimal, so that no byte is lost or made up.
TEST(RegFile, ValueLinesAsTheRegistryEditorWritesThem) {
  struct Case {
    const char* what;
    // An empty name is the key's default value, which is written as @ without quotes.
    QString name;
    DWORD type;
    QByteArray data;
    QString line;
  };
  // Dword bytes are little-endian, so 00 01 00 00 reads 00000100. In the wrapped cases the name
  // and "=hex(7):" or "=hex(2):" take 26 columns, and 17 bytes of 3 columns each plus the
  // backslash make 78; an 18th byte would make 81.
  const Case cases[] = {
      {"string", QStringLiteral("String"), win::REG_SZ, utf16z(QStringLiteral("Your text here...")),
       QStringLiteral("\"String\"=\"Your text here...\"")},
      {"escapes", QStringLiteral("double\"quote"), win::REG_SZ, utf16z(QStringLiteral("a\\b\"c")),
       QStringLiteral("\"double\\\"quote\"=\"a\\\\b\\\"c\"")},
      {"default", QString(), win::REG_SZ, utf16z(QStringLiteral("x")), QStringLiteral("@=\"x\"")},
      {"dword", QStringLiteral("DWORD"), win::REG_DWORD, bytes({0, 1, 0, 0}),
       QStringLiteral("\"DWORD\"=dword:00000100")},
      {"default dword", QString(), win::REG_DWORD, bytes({0x78, 0x56, 0x34, 0x12}),
       QStringLiteral("@=dword:12345678")},
      {"binary", QStringLiteral("Binary"), win::REG_BINARY, bytes({0x11, 0x22, 0x33, 0x44}),
       QStringLiteral("\"Binary\"=hex:11,22,33,44")},
      {"empty binary", QStringLiteral("B"), win::REG_BINARY, QByteArray(), QStringLiteral("\"B\"=hex:")},
      {"none", QStringLiteral("Zero data type"), win::REG_NONE, QByteArray("Value", 6),
       QStringLiteral("\"Zero data type\"=hex(0):56,61,6c,75,65,00")},
      {"odd type", QStringLiteral("43981"), 0xabcd, QByteArray("Value", 6),
       QStringLiteral("\"43981\"=hex(abcd):56,61,6c,75,65,00")},
      {"qword", QStringLiteral("Q"), win::REG_QWORD, bytes({1, 2, 3, 4, 5, 6, 7, 8}),
       QStringLiteral("\"Q\"=hex(b):01,02,03,04,05,06,07,08")},
      {"dword of 2 bytes", QStringLiteral("D"), win::REG_DWORD, bytes({1, 2}),
       QStringLiteral("\"D\"=hex(4):01,02")},
      {"string without terminator", QStringLiteral("S"), win::REG_SZ, RegFile::toUtf16(QStringLiteral("ab")),
       QStringLiteral("\"S\"=hex(1):61,00,62,00")},
      {"string with line break", QStringLiteral("S"), win::REG_SZ, utf16z(QStringLiteral("a\nb")),
       QStringLiteral("\"S\"=hex(1):61,00,0a,00,62,00,00,00")},
      {"multi-sz wrapped at 80 columns", QStringLiteral("Multiple strings"), win::REG_MULTI_SZ,
       RegFile::toUtf16(QStringLiteral("Line1")) + QByteArray(2, '\0') +
           RegFile::toUtf16(QStringLiteral("Line2")) + QByteArray(2, '\0') +
           RegFile::toUtf16(QStringLiteral("Line3")) + QByteArray(4, '\0'),
       QStringLiteral("\"Multiple strings\"=hex(7):4c,00,69,00,6e,00,65,00,31,00,00,00,4c,00,69,00,6e,\\\r\n"
                      "  00,65,00,32,00,00,00,4c,00,69,00,6e,00,65,00,33,00,00,00,00,00")},
      {"expand-sz wrapped", QStringLiteral("String expansion"), win::REG_EXPAND_SZ,
       utf16z(QStringLiteral("%HOME%\\%PATH%")),
       QStringLiteral("\"String expansion\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,5c,00,25,00,50,\\\r\n"
                      "  00,41,00,54,00,48,00,25,00,00,00")},
  };
  // A mismatch is reported with the name of its case and the loop goes on, so one run shows every
  // form that differs.
  for (const Case& c : cases)
    EXPECT_EQ(RegFile::valueLine(c.name, c.type, c.data), c.line) << c.what;
}

// A continuation line is 2 spaces, 25 bytes of 3 columns each and a backslash, 78 columns in all.
// A 26th byte would make it 81.
TEST(RegFile, LongBinaryLinesStayWithin80Columns) {
  const QByteArray data(1000, '\x5a');
  const QString line = RegFile::valueLine(QStringLiteral("Big"), win::REG_BINARY, data);
  const QStringList lines = line.split(QStringLiteral("\r\n"));
  ASSERT_GT(lines.size(), 10);
  for (int i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 80) << i;
    // The first line starts with the value's name, so only the lines after it are indented.
    if (i > 0)
      EXPECT_TRUE(lines[i].startsWith(QStringLiteral("  "))) << i;
    // The last line must not end in a backslash: parse would look for a line that never comes and
    // refuse the file for a dangling continuation.
    if (i + 1 < lines.size())
      EXPECT_TRUE(lines[i].endsWith(QStringLiteral(",\\"))) << i;
  }
  // Continuation lines carry 25 bytes each.
  EXPECT_EQ(lines[1], QStringLiteral("  ") + QStringLiteral("5a,").repeated(25) + QLatin1Char('\\'));
}

// The way back matters because an export is only useful if an import restores the same bytes. Type
// and data are compared as well as the name, so a string that had to be written as hex must still
// come back as REG_SZ.
TEST(RegFile, EveryValueLineParsesBackToTheSameTypeAndData) {
  struct Case {
    QString name;
    DWORD type;
    QByteArray data;
  };
  // The cases sit at the edges of the format: quotes and backslashes in names and text, characters
  // outside ASCII, and 9000 bytes that spread over many continuation lines. The string with no
  // bytes at all must come back with none, not as an empty string with its two terminator bytes.
  const Case cases[] = {
      {QStringLiteral("s"), win::REG_SZ, utf16z(QStringLiteral("C:\\Program Files\\\"x\""))},
      {QString(), win::REG_SZ, utf16z(QStringLiteral("default"))},
      {QStringLiteral("a\\b"), win::REG_SZ, utf16z(QStringLiteral("Grüße ✓"))},
      {QStringLiteral("s0"), win::REG_SZ, QByteArray()},
      // A leading U+FEFF is text, not a byte-order mark.
      {QStringLiteral("bom"), win::REG_SZ, utf16z(QString(QChar(0xFEFF)) + QStringLiteral("lead"))},
      {QStringLiteral("boms"), win::REG_SZ, utf16z(QString(2, QChar(0xFEFF)))},
      {QStringLiteral("e"), win::REG_EXPAND_SZ, utf16z(QStringLiteral("%SystemRoot%\\x"))},
      {QStringLiteral("m"), win::REG_MULTI_SZ, utf16z(QStringLiteral("a")) + QByteArray(2, '\0')},
      {QStringLiteral("d"), win::REG_DWORD, bytes({0xff, 0xff, 0xff, 0xff})},
      {QStringLiteral("q"), win::REG_QWORD, bytes({1, 0, 0, 0, 0, 0, 0, 0x80})},
      {QStringLiteral("b"), win::REG_BINARY, QByteArray(9000, '\x01')},
      {QStringLiteral("n"), win::REG_NONE, QByteArray()},
      {QStringLiteral("r"), win::REG_RESOURCE_LIST, bytes({1, 2, 3})},
  };
  for (const Case& c : cases) {
    const QString body = QStringLiteral("[HKEY_CURRENT_USER\\Software\\T]\r\n") +
                         RegFile::valueLine(c.name, c.type, c.data) + QStringLiteral("\r\n\r\n");
    QList<RegFile::Operation> ops;
    QString error;
    ASSERT_TRUE(RegFile::parse(regFile(body), &ops, &error)) << qPrintable(error);
    // The key line gives the first operation and the value line the second, which is why the
    // checks look at ops[1].
    ASSERT_EQ(ops.size(), 2);
    EXPECT_EQ(ops[1].kind, RegFile::Operation::SetValue);
    EXPECT_EQ(ops[1].valueName, c.name);
    EXPECT_EQ(ops[1].type, c.type) << qPrintable(c.name);
    EXPECT_EQ(ops[1].data, c.data) << qPrintable(c.name);
  }
}

// Operations come out in the order of the file, and the comment and the blank line give none, so
// the ten lines below make six operations: two for keys and four for values.
TEST(RegFile, ParsesDeletionsCommentsAndContinuations) {
  // The hex value is spread over three lines, once with a space before the backslash and with
  // different indents. Joined, it is 41 00 42 00 00 00, which is "AB" with its terminator. The
  // second root is in lower case and must still be recognised.
  const QString body = QStringLiteral(
      "; a comment\r\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\Gone]\r\n"
      "\r\n"
      "[hkey_current_user\\Software\\T]\r\n"
      "\"Old\"=-\r\n"
      "@=-\r\n"
      "\"Hex\"=hex(2):41,00, \\\r\n"
      "    42,00,\\\r\n"
      "  00,00\r\n"
      "\"Dw\"=dword:ff\r\n");
  QList<RegFile::Operation> ops;
  QString error;
  ASSERT_TRUE(RegFile::parse(regFile(body), &ops, &error)) << qPrintable(error);
  ASSERT_EQ(ops.size(), 6);
  EXPECT_EQ(ops[0].kind, RegFile::Operation::DeleteKey);
  EXPECT_EQ(ops[0].root, win::HKEY_LOCAL_MACHINE);
  // The root is split off into its own field, so key starts below it and can be passed to the
  // registry calls together with root.
  EXPECT_EQ(ops[0].key, QStringLiteral("Software\\Gone"));
  EXPECT_EQ(ops[1].kind, RegFile::Operation::CreateKey);
  EXPECT_EQ(ops[1].root, win::HKEY_CURRENT_USER);
  EXPECT_EQ(ops[2].kind, RegFile::Operation::DeleteValue);
  EXPECT_EQ(ops[3].kind, RegFile::Operation::DeleteValue);
  // @ names the default value here too, so deleting it gives an empty value name.
  EXPECT_TRUE(ops[3].valueName.isEmpty());
  EXPECT_EQ(ops[4].type, win::REG_EXPAND_SZ);
  EXPECT_EQ(ops[4].data, utf16z(QStringLiteral("AB")));
  // A dword may have fewer than 8 digits: ff is 0x000000ff, stored little-endian as ff 00 00 00.
  EXPECT_EQ(ops[5].data, bytes({0xff, 0, 0, 0}));
}

// A refusal has three parts that callers can build on: parse returns false, the list is empty, and
// the error text says what was wrong.
TEST(RegFile, RefusesBrokenFilesWithAReason) {
  struct Case {
    const char* what;
    QByteArray file;
    // Only a piece of the reason is compared, so the wording around it can change without touching
    // the table.
    const char* reasonPart;
  };
  // Base for the two cut files. One byte less leaves half a UTF-16 character; 8 bytes less drops
  // the last four characters, b, the quote and the line end, so the text stops right after an
  // opening quote.
  const QByteArray good = regFile(QStringLiteral("[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=\"b\"\r\n"));
  // Byte arrays with a zero inside are given their length, as the literal would otherwise end
  // there. Short root names such as HKLM are refused in a file, although the command line of reg
  // export takes them. A deleted key does not become the current key, so a value after it belongs
  // nowhere.
  const Case cases[] = {
      {"garbage", QByteArray("\x13\x37garbage\x00\x01", 11), "binary data"},
      {"garbage text", QByteArray("hello world\r\n"), "header"},
      {"no header", QByteArray("\xFF\xFE", 2) + RegFile::toUtf16(QStringLiteral("[HKEY_USERS\\x]\r\n")),
       "header"},
      {"truncated UTF-16", good.left(good.size() - 1), "truncated"},
      {"cut inside a string", good.left(good.size() - 8), "closing quote"},
      {"outside the roots", regFile(QStringLiteral("[HKEY_DYN_DATA\\x]\r\n")), "root keys"},
      {"short root name", regFile(QStringLiteral("[HKLM\\Software]\r\n")), "root keys"},
      {"value before any key", regFile(QStringLiteral("\"a\"=\"b\"\r\n")), "outside a key"},
      {"value after a deleted key", regFile(QStringLiteral("[-HKEY_USERS\\x]\r\n\"a\"=\"b\"\r\n")),
       "outside a key"},
      {"bad dword", regFile(QStringLiteral("[HKEY_USERS\\x]\r\n\"a\"=dword:123456789\r\n")), "dword"},
      {"bad hex", regFile(QStringLiteral("[HKEY_USERS\\x]\r\n\"a\"=hex:1g\r\n")), "hexadecimal"},
      {"dangling continuation", regFile(QStringLiteral("[HKEY_USERS\\x]\r\n\"a\"=hex:01,\\\r\n")),
       "continuation"},
      {"junk line", regFile(QStringLiteral("[HKEY_USERS\\x]\r\nrm -rf /\r\n")), "Unexpected"},
      {"unclosed key", regFile(QStringLiteral("[HKEY_USERS\\x\r\n")), "]"},
      {"root deletion", regFile(QStringLiteral("[-HKEY_CURRENT_USER]\r\n")), "root key"},
  };
  for (const Case& c : cases) {
    QList<RegFile::Operation> ops;
    QString error;
    EXPECT_FALSE(RegFile::parse(c.file, &ops, &error)) << c.what;
    // Several of these files have a good key line before the broken one. What was gathered up to
    // there must be dropped, or a caller could apply half a file.
    EXPECT_TRUE(ops.isEmpty()) << c.what;
    EXPECT_TRUE(error.contains(QLatin1String(c.reasonPart))) << c.what << ": " << qPrintable(error);
  }
}

// The older format has no byte-order mark and holds 8-bit text, and that goes for the bytes of
// hex(2) strings as well. Here 41,00 is "A" with a one-byte terminator, which parse widens to 41
// 00 00 00; in a version 5.00 file the same two bytes would be a single UTF-16 character without a
// terminator.
TEST(RegFile, ReadsRegedit4AnsiFiles) {
  const QByteArray file("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\T]\r\n\"a\"=\"b\"\r\n"
                        "\"e\"=hex(2):41,00\r\n");
  QList<RegFile::Operation> ops;
  QString error;
  ASSERT_TRUE(RegFile::parse(file, &ops, &error)) << qPrintable(error);
  ASSERT_EQ(ops.size(), 3);
  EXPECT_EQ(ops[2].data, RegFile::toUtf16(QStringLiteral("A")) + QByteArray(2, '\0'));
}

// ---- On a machine ----

namespace {

// Makes the key if it is not there yet and returns the first error, or 0. The 64-bit view is asked
// for by name so that dump, which does the same, finds what was written here.
LONG setValue(win::HKEY root, const QString& key, const QString& name, DWORD type,
              const QByteArray& data) {
  win::HKEY h = 0;
  LONG rc = win::RegCreateKeyExW(root, key, 0, win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &h,
                                 nullptr);
  if (rc != win::ERROR_SUCCESS)
    return rc;
  rc = win::RegSetValueExW(h, name, type, reinterpret_cast<const win::BYTE*>(data.constData()),
                           DWORD(data.size()));
  // The handle is closed whether or not the value was set; rc still holds the result of the set.
  win::RegCloseKey(h);
  return rc;
}

// Returns the export text without the file header. A failed export gives "<missing" and the error
// code instead, which cannot be mistaken for a tree, since an exported one starts with "[".
QString dump(win::HKEY root, const QString& key) {
  QString text;
  const LONG rc = RegFile::exportKey(root, key, win::KEY_WOW64_64KEY, &text);
  return rc == win::ERROR_SUCCESS ? text : QStringLiteral("<missing %1>").arg(rc);
}

} // namespace

// GoogleTest builds a new fixture for each test, so each one starts on its own machine and nothing
// set by one test is seen by the next.
class RegExeTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  const QString base = QStringLiteral("Software\\RegExeTest");

  // Lays out a tree three levels deep with data that is easy to spoil: quotes and backslashes, a
  // default value, a string list and 300 bytes that need continuation lines. The key called Empty
  // does hold a value. A failing ASSERT leaves only this function, not the test that called it.
  void fill() {
    ASSERT_EQ(setValue(win::HKEY_CURRENT_USER, base, QStringLiteral("s"), win::REG_SZ,
                       utf16z(QStringLiteral("text \"q\" \\ x"))), 0);
    ASSERT_EQ(setValue(win::HKEY_CURRENT_USER, base, QString(), win::REG_SZ,
                       utf16z(QStringLiteral("def"))), 0);
    ASSERT_EQ(setValue(win::HKEY_CURRENT_USER, base + QStringLiteral("\\Sub"), QStringLiteral("d"),
                       win::REG_DWORD, bytes({1, 2, 3, 4})), 0);
    ASSERT_EQ(setValue(win::HKEY_CURRENT_USER, base + QStringLiteral("\\Sub\\Deep"), QStringLiteral("m"),
                       win::REG_MULTI_SZ, utf16z(QStringLiteral("x")) + QByteArray(2, '\0')), 0);
    ASSERT_EQ(setValue(win::HKEY_CURRENT_USER, base + QStringLiteral("\\Sub\\Deep"), QStringLiteral("b"),
                       win::REG_BINARY, QByteArray(300, '\x7f')), 0);
    ASSERT_EQ(setValue(win::HKEY_CURRENT_USER, base + QStringLiteral("\\Empty"), QStringLiteral("q"),
                       win::REG_QWORD, bytes({9, 8, 7, 6, 5, 4, 3, 2})), 0);
  }
};

// Goes the full way round: dump, export to a file, delete the tree, import the file, dump again.
// It also covers both ways to name a file, relative to the folder passed in and as a full path,
// and a command word in capitals.
TEST_F(RegExeTest, ExportThenImportGivesTheSameTree) {
  fill();
  const QString before = dump(win::HKEY_CURRENT_USER, base);
  const QString folder = QStringLiteral("C:\\");
  auto r = tools::RegExe_Run({QStringLiteral("export"), QStringLiteral("HKCU\\") + base,
                              QStringLiteral("out.reg")}, folder);
  ASSERT_EQ(r.exitCode, 0) << qPrintable(r.console);
  EXPECT_EQ(r.console, QStringLiteral("The operation completed successfully.\r\n"));
  const QByteArray file = machine.readFile(QStringLiteral("C:\\out.reg"));
  EXPECT_TRUE(file.startsWith(RegFile::headerBytes()));
  // Behind the 82 header bytes the file must hold the same text that exportKey gives, so the
  // command adds nothing of its own.
  EXPECT_EQ(file.mid(82), RegFile::toUtf16(before));
  EXPECT_TRUE(before.startsWith(QStringLiteral("[HKEY_CURRENT_USER\\Software\\RegExeTest]\r\n")));

  ASSERT_EQ(win::RegDeleteTreeW(win::HKEY_CURRENT_USER, base), 0);
  // Without this check the last comparison would also pass if neither the deletion nor the import
  // had done anything.
  ASSERT_TRUE(dump(win::HKEY_CURRENT_USER, base).startsWith(QStringLiteral("<missing")));

  r = tools::RegExe_Run({QStringLiteral("IMPORT"), QStringLiteral("C:\\out.reg")}, QString());
  ASSERT_EQ(r.exitCode, 0) << qPrintable(r.console);
  EXPECT_EQ(dump(win::HKEY_CURRENT_USER, base), before);
}

// Refusing means exit code 1 and the old content still in place; only /y lets the export replace
// it.
TEST_F(RegExeTest, ExportRefusesToOverwriteWithoutY) {
  fill();
  machine.writeFile(QStringLiteral("C:\\out.reg"), "old");
  auto r = tools::RegExe_Run({QStringLiteral("export"), QStringLiteral("HKEY_CURRENT_USER\\") + base,
                              QStringLiteral("C:\\out.reg")}, QString());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(machine.readFile(QStringLiteral("C:\\out.reg")), QByteArray("old"));
  r = tools::RegExe_Run({QStringLiteral("export"), QStringLiteral("HKEY_CURRENT_USER\\") + base,
                         QStringLiteral("C:\\out.reg"), QStringLiteral("/y")}, QString());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(machine.readFile(QStringLiteral("C:\\out.reg")).startsWith(RegFile::headerBytes()));
}

TEST_F(RegExeTest, ExitCodesAndTexts) {
  struct Case {
    QStringList args;
    int exit;
    const char* console;
  };
  // Once the command word is known the usage hint names it, as in REG EXPORT; an unknown word gets
  // the general REG hint. Order counts, so /y in place of the key is a syntax error, and so is
  // asking for both views at once. A root that does not exist and a key that is not found have
  // different texts.
  const Case cases[] = {
      {{QStringLiteral("export")}, 1, "ERROR: Invalid syntax.\r\nType \"REG EXPORT /?\" for usage.\r\n"},
      {{QStringLiteral("export"), QStringLiteral("/y"), QStringLiteral("HKCU\\x"), QStringLiteral("C:\\a.reg")},
       1, "ERROR: Invalid syntax.\r\nType \"REG EXPORT /?\" for usage.\r\n"},
      {{QStringLiteral("export"), QStringLiteral("HKCU\\Software\\Nope"), QStringLiteral("C:\\a.reg")}, 1,
       "ERROR: The system was unable to find the specified registry key or value.\r\n"},
      {{QStringLiteral("export"), QStringLiteral("HKEY_DYN_DATA\\x"), QStringLiteral("C:\\a.reg")}, 1,
       "ERROR: Invalid key name.\r\nType \"REG EXPORT /?\" for usage.\r\n"},
      {{QStringLiteral("export"), QStringLiteral("HKCU\\Software"), QStringLiteral("C:\\a.reg"),
        QStringLiteral("/reg:32"), QStringLiteral("/reg:64")},
       1, "ERROR: Invalid syntax.\r\nType \"REG EXPORT /?\" for usage.\r\n"},
      {{QStringLiteral("import"), QStringLiteral("C:\\missing.reg")}, 1,
       "ERROR: Error opening the file. There may be a disk or file system error.\r\n"},
      {{QStringLiteral("frobnicate")}, 1, "ERROR: Invalid syntax.\r\nType \"REG /?\" for usage.\r\n"},
  };
  for (const Case& c : cases) {
    const auto r = tools::RegExe_Run(c.args, QStringLiteral("C:\\"));
    EXPECT_EQ(r.exitCode, c.exit) << qPrintable(c.args.join(QLatin1Char(' ')));
    EXPECT_EQ(r.console, QString::fromUtf8(c.console)) << qPrintable(c.args.join(QLatin1Char(' ')));
  }
}

TEST_F(RegExeTest, ABrokenFileAppliesNothing) {
  // The first half is good; the file is refused as a whole before anything is changed.
  const QByteArray file = regFile(QStringLiteral(
      "[HKEY_CURRENT_USER\\Software\\Half]\r\n\"a\"=\"b\"\r\n\r\n[-HKEY_CURRENT_USER\\Software\\RegExeTest]\r\n"
      "[HKEY_NOWHERE\\x]\r\n"));
  fill();
  // The tree is filled first because the file asks for its deletion before the broken line; the
  // dump proves that this did not happen.
  const QString before = dump(win::HKEY_CURRENT_USER, base);
  machine.writeFile(QStringLiteral("C:\\bad.reg"), file);
  const auto r = tools::RegExe_Run({QStringLiteral("import"), QStringLiteral("bad.reg")},
                                   QStringLiteral("C:\\"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.console.startsWith(QStringLiteral("ERROR: The specified file is not a registry file.")));
  EXPECT_TRUE(r.console.contains(QStringLiteral("Line 7"))) << qPrintable(r.console);
  EXPECT_TRUE(dump(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Half")).startsWith(QStringLiteral("<missing")));
  EXPECT_EQ(dump(win::HKEY_CURRENT_USER, base), before);
}

// A file over two hives, the user's read-only: reg.exe import stops at the first refusal, as
// it does on Windows; the import that goes on answers for every operation, so the machine's
// part is taken and the refused ones are named.
TEST_F(RegExeTest, ARefusedHiveStopsTheImportOrIsAnsweredPerOperation) {
  // The user's key comes first on purpose: only then does a missing machine key show that the
  // import stopped at the refusal.
  const QByteArray file = regFile(QStringLiteral(
      "[HKEY_CURRENT_USER\\Software\\Split]\r\n\"u\"=\"1\"\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Split]\r\n\"m\"=\"1\"\r\n\r\n"));
  // Changes are written out while user.reg can still be written. The machine is then opened again,
  // so that it meets the file with its new mode.
  ASSERT_TRUE(machine.machine()->flush());
  ASSERT_EQ(::chmod(QFile::encodeName(machine.prefix() + QStringLiteral("/user.reg")).constData(), 0444), 0);
  machine.reopen();
  machine.writeFile(QStringLiteral("C:\\split.reg"), file);
  const auto r = tools::RegExe_Run({QStringLiteral("import"), QStringLiteral("split.reg")}, QStringLiteral("C:\\"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(dump(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Split")).startsWith(QStringLiteral("<missing")));

  // The same bytes give four operations, a key and a value for each root, and these are applied
  // one by one below.
  QList<RegFile::Operation> ops;
  QString why;
  ASSERT_TRUE(RegFile::parse(file, &ops, &why)) << qPrintable(why);
  QStringList answers;
  // The callback gets each operation with its result code. It returns true even after a refusal,
  // and the operations behind it are still carried out and answered.
  RegFile::applyEach(ops, win::KEY_WOW64_64KEY, [&](const RegFile::Operation& op, LONG rc) {
    answers << RegFile::fullPathOf(op) + QStringLiteral(": ") + QString::number(rc);
    return true;
  });
  // 5 is the Windows code for access denied. Each path appears twice, because fullPathOf names the
  // key both for the operation that creates it and for the one that sets its value.
  EXPECT_EQ(answers, (QStringList{QStringLiteral("HKEY_CURRENT_USER\\Software\\Split: 5"),
                                  QStringLiteral("HKEY_CURRENT_USER\\Software\\Split: 5"),
                                  QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Split: 0"),
                                  QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Split: 0")}));
  EXPECT_FALSE(dump(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Split")).startsWith(QStringLiteral("<missing")));
  EXPECT_TRUE(dump(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Split")).startsWith(QStringLiteral("<missing")));
}

TEST_F(RegExeTest, ViewSwitchesChooseTheRegistryView) {
  // A 32-bit view key of HKLM\Software lives below Wow6432Node on a win64 machine.
  ASSERT_EQ(setValue(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Wow6432Node\\V"),
                     QStringLiteral("x"), win::REG_DWORD, bytes({1, 0, 0, 0})), 0);
  // The path leaves out Wow6432Node: with /reg:32 the view itself leads Software\V to the key made
  // above.
  auto r = tools::RegExe_Run({QStringLiteral("export"), QStringLiteral("HKLM\\Software\\V"),
                              QStringLiteral("C:\\v.reg"), QStringLiteral("/reg:32")}, QString());
  EXPECT_EQ(r.exitCode, 0) << qPrintable(r.console);
  r = tools::RegExe_Run({QStringLiteral("export"), QStringLiteral("HKLM\\Software\\V"),
                         QStringLiteral("C:\\v64.reg"), QStringLiteral("/reg:64")}, QString());
  // In the 64-bit view Software\V is a key of its own that was never made. The failure shows that
  // the switch decides where the export looks.
  EXPECT_EQ(r.exitCode, 1);
}
