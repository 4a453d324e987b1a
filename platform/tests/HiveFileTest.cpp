#include "platform/HiveFile.h"
#include "platform/FileStamp.h"

#include "bench/WineMadeHive.h"
#include "platform/tests/PrefixHives.h"
#include "tests/testkit/RealPrefix.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <random>
#include <sched.h>
#include <thread>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace platform;

namespace {

QByteArray utf16z(const QString& s) {
  QByteArray b(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
  b.append(2, '\0');
  return b;
}

HiveData oneValueHive(const RegValue& v) {
  HiveData h;
  h.root = std::make_shared<RegNode>();
  h.root->hiveRoot = true;
  h.root->modified = 0x1d62dbeb2d34487ULL;
  RegNode* k = h.root->addSubkey(QStringLiteral("Key"), 0);
  k->modified = 0x1d62dbeb2d34487ULL;
  k->values.push_back(v);
  h.headerComments.append(";; All keys relative to \\\\Machine");
  h.arch = "win64";
  return h;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A hive as Wine writes it: header, arch, key and time lines, escapes, class, link, wrapped
// hex data, keys implied by their subkeys left out.
static const char kWineHive[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n#arch=win64\n"
    "\n[Control Panel\\\\Desktop] 1589880012\n"
    "#time=1d62dbeb2d34487\n"
    "@=\"default\"\n"
    "\"DragFullWindows\"=\"0\"\n"
    "\"Pattern\"=\"\"\n"
    "\"Quote\\\"d\"=\"back\\\\slash \\\"q\\\" tab\\t nl\\n cr\\r esc\\e bell\\a \\x20aca caf\\xe9 \\x00e91 \\0015 \\1\"\n"
    "\n[Empty] 1700000000\n"
    "#time=1da1747c66d002a\n"
    "\n[Software\\\\Classes\\\\foo] 1589880012\n"
    "#time=1d62dbeb2d34487\n"
    "#class=\"My\\\"Class\"\n"
    "\"Bin\"=hex:\n"
    "\"Dw\"=dword:deadbeef\n"
    "\"Multi\"=str(7):\"a\\0b\\0\"\n"
    "\"NoNul\"=hex(1):41,00\n"
    "\"Path\"=str(2):\"%SystemRoot%\\\\system32\"\n"
    "\"Q\"=hex(b):01,02,03,04,05,06,07,08\n"
    "\"Settings\"=hex:30,00,00,00,fe,ff,ff,ff,02,00,00,00,03,00,00,00,3e,00,00,00,28,\\\n"
    "  00,00,00,00,00,00,00,d8,02,00,00,80,07,00,00,00,03,00,00,60,00,00,00,01,00,\\\n"
    "  00,00\n"
    "\"Short\"=hex(4):01,02,03\n"
    "\n[Software\\\\Classes\\\\foo\\\\br\\[ack\\]et] 1589880012\n"
    "#time=1d62dbeb2d34487\n"
    "\n[System\\\\CurrentControlSet] 1589880012\n"
    "#time=1d62dbeb2d34487\n"
    "#link\n"
    "\"SymbolicLinkValue\"=hex(6):5c,00,52,00\n";

TEST(HiveFile, WineWrittenHiveComesBackByteForByte) {
  HiveData h;
  QString error;
  ASSERT_TRUE(HiveFile::parse(QByteArray(kWineHive), QStringLiteral("user.reg"), &h, &error)) << error.toStdString();
  EXPECT_EQ(h.arch, QByteArray("win64"));
  EXPECT_EQ(HiveFile::serialize(h), QByteArray(kWineHive));

  // And the parsed values are what the text says.
  RegNode* desk = h.root->findSubkey(u"CONTROL PANEL")->findSubkey(u"desktop");
  ASSERT_NE(desk, nullptr);
  EXPECT_EQ(desk->modified, 0x1d62dbeb2d34487ULL);
  const RegValue* q = desk->findValue(u"quote\"D");
  ASSERT_NE(q, nullptr);
  const QString expected = QStringLiteral("back\\slash \"q\" tab\t nl\n cr\r esc") + QChar(27) +
                           QStringLiteral(" bell\a ") + QChar(0x20ac) + QStringLiteral("a caf") + QChar(0xe9) +
                           u' ' + QChar(0xe9) + QStringLiteral("1 ") + QChar(1) + QStringLiteral("5 ") + QChar(1);
  EXPECT_EQ(q->data, utf16z(expected));
  RegNode* foo = h.root->findSubkey(u"Software")->findSubkey(u"Classes")->findSubkey(u"FOO");
  ASSERT_NE(foo, nullptr);
  EXPECT_TRUE(foo->hasClass);
  EXPECT_EQ(foo->className, QStringLiteral("My\"Class"));
  EXPECT_EQ(foo->findValue(u"Settings")->data.size(), 48);
  EXPECT_EQ(foo->findValue(u"Multi")->data, QByteArray("a\0\0\0b\0\0\0\0\0", 10));
  EXPECT_EQ(foo->findValue(u"NoNul")->type, win::REG_SZ);
  EXPECT_EQ(foo->findValue(u"NoNul")->data, QByteArray("A\0", 2));
  EXPECT_EQ(foo->findValue(u"Dw")->data, QByteArray("\xef\xbe\xad\xde", 4));
  EXPECT_NE(foo->findSubkey(u"br[ack]et"), nullptr);
  EXPECT_TRUE(h.root->findSubkey(u"System")->findSubkey(u"CurrentControlSet")->isLink);
}

TEST(HiveFile, EveryValueFormRoundTrips) {
  QByteArray bin300(300, '\0');
  for (int i = 0; i < bin300.size(); ++i) bin300[i] = char(i * 7);
  const struct Case { const char* what; RegValue value; } cases[] = {
      {"plain sz", {QStringLiteral("a"), win::REG_SZ, utf16z(QStringLiteral("hello"))}},
      {"empty sz", {QStringLiteral("a"), win::REG_SZ, utf16z(QString())}},
      {"zero-byte sz", {QStringLiteral("a"), win::REG_SZ, QByteArray()}},
      {"sz without NUL", {QStringLiteral("a"), win::REG_SZ, QByteArray("h\0i\0", 4)}},
      {"sz of odd size", {QStringLiteral("a"), win::REG_SZ, QByteArray("h\0i", 3)}},
      {"sz with every escape", {QStringLiteral("a"), win::REG_SZ,
                                utf16z(QStringLiteral("\\\"[]\a\b\t\n\v\f\r") + QChar(27) + QChar(1) +
                                       u'7' + QChar(2) + QChar(0x7f) + QChar(0x80) + QChar(0xffff) +
                                       QChar(0xd83d) + QChar(0xde00) + u'f')}},
      {"sz with NUL inside", {QStringLiteral("a"), win::REG_SZ, QByteArray("a\0\0\0" "0\0\0\0", 8)}},
      {"expand sz", {QStringLiteral("a"), win::REG_EXPAND_SZ, utf16z(QStringLiteral("%TEMP%\\x"))}},
      {"multi sz", {QStringLiteral("a"), win::REG_MULTI_SZ, QByteArray("a\0\0\0b\0\0\0\0\0", 10)}},
      {"dword", {QStringLiteral("a"), win::REG_DWORD, QByteArray("\x01\x02\x03\x04", 4)}},
      {"short dword", {QStringLiteral("a"), win::REG_DWORD, QByteArray("\x01\x02", 2)}},
      {"qword", {QStringLiteral("a"), win::REG_QWORD, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8)}},
      {"empty binary", {QStringLiteral("a"), win::REG_BINARY, QByteArray()}},
      {"long binary", {QStringLiteral("a"), win::REG_BINARY, bin300}},
      {"none", {QStringLiteral("a"), win::REG_NONE, QByteArray("\xff", 1)}},
      {"odd type", {QStringLiteral("a"), 0x12345u, QByteArray("xy", 2)}},
      {"default value", {QString(), win::REG_SZ, utf16z(QStringLiteral("d"))}},
      {"escaped name", {QStringLiteral("n\"a\\m[e]") + QChar(0x263a), win::REG_DWORD, QByteArray(4, '\0')}},
      // A name has no terminator to imply: a NUL at its end is its own.
      {"name ending in NUL", {QStringLiteral("d") + QChar(0) + QChar(0), win::REG_DWORD, QByteArray(4, '\0')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray text = HiveFile::serialize(oneValueHive(c.value));
    HiveData back;
    QString error;
    ASSERT_TRUE(HiveFile::parse(text, QStringLiteral("t.reg"), &back, &error)) << error.toStdString() << "\n" << text.constData();
    const RegValue* v = back.root->findSubkey(u"Key")->findValue(c.value.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->name, c.value.name);
    EXPECT_EQ(v->type, c.value.type);
    EXPECT_EQ(v->data, c.value.data);
    EXPECT_EQ(HiveFile::serialize(back), text);
  }
}

TEST(HiveFile, KeysAndValuesSortLikeWine) {
  const QByteArray text =
      "WINE REGISTRY Version 2\n"
      "[B] 0\n\"b\"=\"1\"\n\"_\"=\"2\"\n\"A\"=\"3\"\n"
      "[ax] 0\n@=\"x\"\n"
      "[_x] 0\n@=\"y\"\n"
      "[AX\\\\sub] 0\n@=\"z\"\n";
  HiveData h;
  QString error;
  ASSERT_TRUE(HiveFile::parse(text, QStringLiteral("t.reg"), &h, &error)) << error.toStdString();
  QStringList keys;
  for (const auto& k : h.root->subkeys) keys << k->name;
  // Lower-case folding: '_' sorts before the letters; "ax" and "AX" are one key.
  EXPECT_EQ(keys, (QStringList{QStringLiteral("_x"), QStringLiteral("ax"), QStringLiteral("B")}));
  QStringList values;
  for (const RegValue& v : h.root->findSubkey(u"b")->values) values << v.name;
  EXPECT_EQ(values, (QStringList{QStringLiteral("_"), QStringLiteral("A"), QStringLiteral("b")}));
  EXPECT_NE(h.root->findSubkey(u"Ax")->findSubkey(u"SUB"), nullptr);
}

TEST(HiveFile, BrokenLinesNameFileAndLine) {
  const struct Case { const char* text; int line; } cases[] = {
      {"NOT A REGISTRY\n", 1},
      {"WINE REGISTRY Version 2\n\"a\"=\"b\"\n", 2},
      {"WINE REGISTRY Version 2\n[k] 0\n\"a\" \"b\"\n", 3},
      {"WINE REGISTRY Version 2\n[k] 0\n\"a\"=foo:1\n", 3},
      {"WINE REGISTRY Version 2\n[k] 0\n\"a\"=hex:zz\n", 3},
      {"WINE REGISTRY Version 2\n[k] 0\n\"a\"=hex:123\n", 3},
      {"WINE REGISTRY Version 2\n[k] 0\n\"a\"=dword:12x\n", 3},
      {"WINE REGISTRY Version 2\n[k] 0\n\"a\"=dword:123456789\n", 3},
      {"WINE REGISTRY Version 2\n[k] 0\n\"a\"=\"unterminated\n", 3},
      {"WINE REGISTRY Version 2\n[k] 0\n\"a\"=hex:01,\\\n", 3},
      {"WINE REGISTRY Version 2\n[k] 0\n\"a\"=hex:01,\\\n  02,zz\n", 4},
      {"WINE REGISTRY Version 2\n[k 0\n", 2},
      {"WINE REGISTRY Version 2\n#arch=win16\n", 2},
      {"WINE REGISTRY Version 2\n\n[k] 0\ngarbage\n", 4},
      // Bad groups inside a long run of hex: a letter past f, control bytes that differ
      // from digits only in one bit, a missing comma.
      {"WINE REGISTRY Version 2\n[k] 0\n\"a\"=hex:00,01,02,03,04,05,06,0g,08,09,0a,0b,0c\n", 3},
      {"WINE REGISTRY Version 2\n[k] 0\n\"a\"=hex:00,01,02,\x10\x11,04,05,06,07,08,09,0a,0b,0c\n", 3},
      {"WINE REGISTRY Version 2\n[k] 0\n\"a\"=hex:00,01,02,03,04;05,06,07,08,09,0a,0b,0c\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HiveData h;
    QString error;
    EXPECT_FALSE(HiveFile::parse(QByteArray(c.text), QStringLiteral("/p/system.reg"), &h, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("/p/system.reg:%1: ").arg(c.line))) << error.toStdString();
  }
}

// Hex data in every spelling the reader takes: what Wine writes and what hand-written files
// hold (single digits, spaces around commas, continuation lines, a trailing comma).
TEST(HiveFile, HexDataInEverySpelling) {
  const struct Case { const char* value; QByteArray bytes; } cases[] = {
      {"hex:01,02,ff", QByteArray("\x01\x02\xff", 3)},
      {"hex:01, 02 ,ff", QByteArray("\x01\x02\xff", 3)},
      {"hex:1,2,f", QByteArray("\x01\x02\x0f", 3)},
      {"hex:01,02,", QByteArray("\x01\x02", 2)},
      {"hex:01,02,\\\n  03,04", QByteArray("\x01\x02\x03\x04", 4)},
      {"hex:01,02,\\\n  03,\\\n  04", QByteArray("\x01\x02\x03\x04", 4)},
      {"hex:01,  \\\n03", QByteArray("\x01\x03", 2)},
      {"hex:aa,bb,cc,dd,ee,ff,00,11,22,33,44,55,66,77,88,99", QByteArray::fromHex("aabbccddeeff00112233445566778899")},
      {"hex:", QByteArray()},
      {"hex(7):41,00,00,00,00,00", QByteArray("A\0\0\0\0\0", 6)},
      // Long runs are read several groups at a time: upper case, and a group that breaks
      // the pattern (one digit, a space, a line end) at several places in the run.
      {"hex:AA,BB,CC,DD,EE,FF,0A,1B,2C,3D,4E,5F,6a,7b,8c,9d,Af,fA", QByteArray::fromHex("aabbccddeeff0a1b2c3d4e5f6a7b8c9dafFa")},
      {"hex:00,01,02,03,4,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10", QByteArray::fromHex("000102030405060708090a0b0c0d0e0f10")},
      {"hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,e,0f,10", QByteArray::fromHex("000102030405060708090a0b0c0d0e0f10")},
      {"hex:00,01,02,03,04,05,06,07,08, 09,0a,0b,0c,0d,0e,0f,10", QByteArray::fromHex("000102030405060708090a0b0c0d0e0f10")},
      {"hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,\\\n  11,12,13,14,15,16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22",
       QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    HiveData h;
    QString error;
    const QByteArray text = QByteArray("WINE REGISTRY Version 2\n[k] 0\n\"a\"=") + c.value + "\n\"b\"=dword:1\n";
    ASSERT_TRUE(HiveFile::parse(text, QStringLiteral("t"), &h, &error)) << error.toStdString();
    const RegNode* k = h.root->findSubkey(u"k");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->findValue(u"a")->data, c.bytes);
    EXPECT_EQ(k->findValue(u"b")->data, QByteArray("\x01\0\0\0", 4));
  }
}

// Names compare as Wine orders them, ASCII and the rest alike.
TEST(HiveFile, NameOrderOverAsciiAndBeyond) {
  const struct Case { const char16_t* a; const char16_t* b; int sign; } cases[] = {
      {u"Software", u"SOFTWARE", 0}, {u"a", u"B", -1}, {u"_", u"a", -1}, {u"Z", u"_", 1},
      {u"abc", u"ABCD", -1}, {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0}, {u"e", u"\u00e9", -1},
      {u"\u0416", u"\u0436", 0}, {u"x\u0416y", u"X\u0436Z", -1}, {u"", u"", 0}, {u"", u"a", -1},
  };
  for (const Case& c : cases) {
    const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
    SCOPED_TRACE(a.toStdString() + " / " + b.toStdString());
    const int r = regNameCompare(a, b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    const int back = regNameCompare(b, a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
}

TEST(HiveFile, ToleratesWhatWineTolerates) {
  // CRLF line ends, unknown options, comments between keys, spaces around '='.
  const QByteArray text = "WINE REGISTRY Version 2\r\n#unknown=1\r\n[k] 5\r\n#weird\r\n;c\r\n\"a\" = dword:1\r\n";
  HiveData h;
  QString error;
  ASSERT_TRUE(HiveFile::parse(text, QStringLiteral("t"), &h, &error)) << error.toStdString();
  EXPECT_EQ(h.root->findSubkey(u"k")->findValue(u"a")->data, QByteArray("\x01\0\0\0", 4));
}

class HiveSaveFault : public ::testing::TestWithParam<HiveFile::SaveStep> {
protected:
  void TearDown() override { HiveFile::setSaveFaultInjector({}); }
};

TEST_P(HiveSaveFault, OldHiveStaysWhole) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("system.reg"));
  const QByteArray oldText(kWineHive);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(oldText);
  }
  const HiveFile::SaveStep failing = GetParam();
  const QByteArray newText(100000, 'x');
  // The text whole, and handed on in pieces as the save at the program's end writes it.
  const struct {
    const char* road;
    std::function<bool(QString*)> write;
  } roads[] = {
      {"whole", [&](QString* e) { return HiveFile::writeAtomically(path, newText, e); }},
      {"in pieces", [&](QString* e) {
         return HiveFile::writeAtomically(
             path,
             [&](const HiveFile::Sink& sink) {
               for (qsizetype at = 0; at < newText.size(); at += 30000)
                 if (!sink(newText.constData() + at, std::min<qsizetype>(30000, newText.size() - at))) return false;
               return true;
             },
             e);
       }},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    HiveFile::setSaveFaultInjector([failing](HiveFile::SaveStep s) { return s == failing; });
    QString error;
    EXPECT_FALSE(r.write(&error));
    EXPECT_TRUE(error.contains(path));
    EXPECT_EQ(readAll(path), oldText);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("system.reg")});
  }

  HiveFile::setSaveFaultInjector({});
  QString error;
  EXPECT_TRUE(HiveFile::writeAtomically(path, QByteArray("new"), &error));
  EXPECT_EQ(readAll(path), QByteArray("new"));
}

INSTANTIATE_TEST_SUITE_P(EveryStep, HiveSaveFault,
                         ::testing::Values(HiveFile::SaveStep::Create, HiveFile::SaveStep::Write,
                                           HiveFile::SaveStep::Sync, HiveFile::SaveStep::Rename));

TEST(HiveFile, PrefixHivesComeBackByteForByte) {
  for (const char* text : {prefixhives::kSystemReg, prefixhives::kUserReg}) {
    HiveData h;
    QString error;
    ASSERT_TRUE(HiveFile::parse(QByteArray(text), QStringLiteral("p.reg"), &h, &error)) << error.toStdString();
    EXPECT_EQ(h.arch, QByteArray("win64"));
    EXPECT_EQ(HiveFile::serialize(h), QByteArray(text));
  }
  HiveData h;
  QString error;
  ASSERT_TRUE(HiveFile::parse(QByteArray(prefixhives::kSystemReg), QStringLiteral("system.reg"), &h, &error));
  auto key = [&](std::initializer_list<const char16_t*> path) {
    RegNode* n = h.root.get();
    for (const char16_t* c : path) n = n ? n->findSubkey(QStringView(c)) : nullptr;
    return n;
  };
  RegNode* cv = key({u"Software", u"Microsoft", u"Windows", u"CurrentVersion"});
  ASSERT_NE(cv, nullptr);
  // #time wins over the seconds; hex(2) data without its NUL stays as it was.
  EXPECT_EQ(cv->modified, 0x1da1747c836c3aaULL);
  const RegValue* w = cv->findValue(u"CommonW6432Dir");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->type, win::REG_EXPAND_SZ);
  const QString dir = QStringLiteral("%ProgramW6432%\\Common Files");
  EXPECT_EQ(w->data, QByteArray(reinterpret_cast<const char*>(dir.utf16()), dir.size() * 2));
  EXPECT_EQ(cv->findValue(u"ProgramFilesPath")->data, utf16z(QStringLiteral("%ProgramFiles%")));
  RegNode* spooler = key({u"System", u"ControlSet001", u"Services", u"Spooler"});
  ASSERT_NE(spooler, nullptr);
  EXPECT_EQ(spooler->findValue(u"DependOnService")->type, win::REG_MULTI_SZ);
  EXPECT_EQ(spooler->findValue(u"DependOnService")->data, QByteArray("R\0P\0C\0S\0S\0\0\0h\0t\0t\0p\0\0\0\0\0", 24));
  EXPECT_EQ(spooler->findValue(u"DependOnGroup")->data.size(), 58);
  RegNode* fonts = key({u"Software", u"Microsoft", u"Windows NT", u"CurrentVersion", u"Fonts"});
  ASSERT_NE(fonts, nullptr);
  EXPECT_NE(fonts->findValue(QString(QStringLiteral("D") + QChar(0xe9) + QStringLiteral("cor"))), nullptr);
  RegNode* display = key({u"System", u"ControlSet001", u"Control", u"Class", u"{4D36E968-E325-11CE-BFC1-08002BE10318}"});
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->className, QStringLiteral("Display"));
  EXPECT_TRUE(key({u"System", u"CurrentControlSet"})->isLink);
}

TEST(HiveFile, AKeysOwnLineSetsItsTimeAlsoAfterItsSubkeys) {
  // Hand-written files need not be sorted: the parent's line comes after its child's.
  const QByteArray text =
      "WINE REGISTRY Version 2\n"
      "\n[A\\\\B] 1600000000\n\"v\"=dword:00000001\n"
      "\n[A] 1500000000\n\"w\"=dword:00000002\n"
      "\n[C\\\\D] 1400000000\n#time=1d000000000000\n\"v\"=dword:00000001\n"
      "\n[C] 1300000000\n#time=1c000000000000\n\"w\"=dword:00000002\n";
  HiveData h;
  QString error;
  ASSERT_TRUE(HiveFile::parse(text, QStringLiteral("t.reg"), &h, &error)) << error.toStdString();
  auto secs = [](const RegNode* n) { return (qint64(n->modified) - 116444736000000000LL) / 10000000LL; };
  EXPECT_EQ(secs(h.root->findSubkey(u"A")), 1500000000);
  EXPECT_EQ(secs(h.root->findSubkey(u"A")->findSubkey(u"B")), 1600000000);
  EXPECT_EQ(h.root->findSubkey(u"C")->modified, 0x1c000000000000ULL);
  EXPECT_EQ(h.root->findSubkey(u"C")->findSubkey(u"D")->modified, 0x1d000000000000ULL);
}

// Strings are read sixteen plain characters at a time: an escape, a control character, a
// character beyond ASCII or the closing quote at every place around those steps.
TEST(HiveFile, EscapesAtEveryPlaceInALongString) {
  const QString specials[] = {QStringLiteral("\\"), QStringLiteral("\""), QStringLiteral("\n"), QString(QChar(1)),
                              QString(QChar(0x7f)), QString(QChar(0xe9)), QString(QChar(0x20ac)), QStringLiteral("]")};
  for (int at = 0; at < 40; ++at) {
    for (const QString& special : specials) {
      const QString text = QString(at, u'a') + special + QString(40 - at, u'b');
      SCOPED_TRACE(text.toStdString());
      HiveData h = oneValueHive({text, win::REG_SZ, utf16z(text)});
      // A backslash in a key's name would split it.
      const bool asKey = special != QStringLiteral("\\");
      if (asKey) h.root->addSubkey(text, 0);
      const QByteArray file = HiveFile::serialize(h);
      HiveData back;
      QString error;
      ASSERT_TRUE(HiveFile::parse(file, QStringLiteral("t.reg"), &back, &error)) << error.toStdString();
      const RegValue* v = back.root->findSubkey(u"Key")->findValue(text);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->name, text);
      EXPECT_EQ(v->data, utf16z(text));
      if (asKey) {
        ASSERT_NE(back.root->findSubkey(text), nullptr);
        EXPECT_EQ(back.root->findSubkey(text)->name, text);
      }
    }
  }
  // Hand-written files may hold UTF-8 anywhere in a line, a broken sequence taken byte by byte.
  for (int at = 0; at < 40; ++at) {
    const QByteArray raw = QByteArray(at, 'a') + "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xff" + QByteArray(20, 'b');
    SCOPED_TRACE(at);
    HiveData h;
    QString error;
    ASSERT_TRUE(HiveFile::parse("WINE REGISTRY Version 2\n[k] 0\n\"v\"=\"" + raw + "\"\n", QStringLiteral("t"), &h, &error))
        << error.toStdString();
    const QString expected = QString(at, u'a') + QChar(0xe9) + QChar(0x20ac) + QChar(0xd83d) + QChar(0xde00) +
                             QChar(0xff) + QString(20, u'b');
    EXPECT_EQ(h.root->findSubkey(u"k")->findValue(u"v")->data, utf16z(expected));
  }
}

// A key's section may come more than once, and a name more than once in a section: the later
// value wins, the others stay, and all come out sorted.
TEST(HiveFile, RepeatedSectionsAndNamesMerge) {
  const QByteArray text =
      "WINE REGISTRY Version 2\n"
      "[k] 0\n\"b\"=\"1\"\n\"d\"=\"2\"\n\"B\"=\"3\"\n"
      "[other] 0\n\"x\"=\"y\"\n"
      "[K] 0\n\"c\"=\"4\"\n\"d\"=dword:5\n\"a\"=\"6\"\n"
      "[k\\\\sub] 0\n@=\"s\"\n"
      "[k] 0\n@=\"7\"\n";
  HiveData h;
  QString error;
  ASSERT_TRUE(HiveFile::parse(text, QStringLiteral("t.reg"), &h, &error)) << error.toStdString();
  const RegNode* k = h.root->findSubkey(u"k");
  ASSERT_NE(k, nullptr);
  QStringList names;
  QList<QByteArray> data;
  for (const RegValue& v : k->values) {
    names << v.name;
    data << v.data;
  }
  EXPECT_EQ(names, (QStringList{QString(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
  EXPECT_EQ(data, (QList<QByteArray>{utf16z(QStringLiteral("7")), utf16z(QStringLiteral("6")), utf16z(QStringLiteral("3")),
                                     utf16z(QStringLiteral("4")), QByteArray("\x05\0\0\0", 4)}));
  EXPECT_EQ(k->findValue(u"d")->type, win::REG_DWORD);
  EXPECT_EQ(h.root->findSubkey(u"other")->values.size(), 1u);
  EXPECT_EQ(k->findSubkey(u"sub")->values.size(), 1u);
}

namespace hive_parts_twin {

// The readers that split the text: in two halves, and in every count of parts up to past the
// most a start uses (more parts than key lines too).
const int kPartCounts[] = {0, 2, 3, 4, 5, 7};

bool readSplit(int parts, const QByteArray& text, HiveData* out, QString* error) {
  return parts ? HiveFile::parseInParts(text, QStringLiteral("h.reg"), out, error, parts)
               : HiveFile::parseInTwo(text, QStringLiteral("h.reg"), out, error);
}

} // namespace hive_parts_twin

// Read in two halves or in more parts at once, a hive is the hive read whole: Wine's own files
// split at key lines, and files out of Wine's order or broken in any part, which are read whole.
TEST(HiveFile, ReadInPartsEqualsReadWhole) {
  const auto same = [](const QByteArray& text, const char* what) {
    SCOPED_TRACE(what);
    HiveData whole;
    QString wholeError;
    const bool wholeRead = HiveFile::parse(text, QStringLiteral("h.reg"), &whole, &wholeError);
    for (const int parts : hive_parts_twin::kPartCounts) {
      SCOPED_TRACE(parts ? "parts " + std::to_string(parts) : std::string("halves"));
      HiveData halves;
      QString halvesError;
      const bool halvesRead = hive_parts_twin::readSplit(parts, text, &halves, &halvesError);
      ASSERT_EQ(halvesRead, wholeRead);
      EXPECT_EQ(halvesError, wholeError);
      if (!wholeRead) return;
      EXPECT_EQ(HiveFile::serialize(halves), HiveFile::serialize(whole));
      EXPECT_EQ(halves.arch, whole.arch);
      EXPECT_EQ(halves.headerComments, whole.headerComments);
      EXPECT_EQ(halves.root->modified, whole.root->modified);
      // Parents are set all through the grafted tree.
      std::function<void(const RegNode*)> parents = [&](const RegNode* n) {
        for (const auto& c : n->subkeys) {
          EXPECT_EQ(c->parent, n);
          parents(c.get());
        }
      };
      parents(halves.root.get());
      // Every list stays sorted, so every key of the whole read is found by name.
      std::function<void(const RegNode*, const RegNode*)> found = [&](const RegNode* w, const RegNode* h) {
        for (std::size_t i = 1; i < h->subkeys.size(); ++i)
          EXPECT_LT(regNameCompare(h->subkeys[i - 1]->name, h->subkeys[i]->name), 0) << h->subkeys[i]->name.toStdString();
        for (const auto& c : w->subkeys) {
          const RegNode* other = h->findSubkey(c->name);
          ASSERT_TRUE(other) << c->name.toStdString();
          found(c.get(), other);
        }
      };
      found(whole.root.get(), halves.root.get());
    }
  };

  testkit::RealPrefix real(testkit::PrefixVersion::Default);
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    QFile f(real.prefix() + u'/' + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    const QByteArray text = f.readAll();
    same(text, name);
    // Another tool appended a key at the end, out of Wine's order, as Wine itself reads it.
    const QByteArray appended = text + "\n[Software\\\\Acme\\\\Settings] 1600000000\n\"x\"=dword:00000001\n";
    same(appended, "a key appended out of order");
    for (const int parts : hive_parts_twin::kPartCounts) {
      HiveData halves;
      QString error;
      ASSERT_TRUE(hive_parts_twin::readSplit(parts, appended, &halves, &error));
      const RegNode* software = halves.root->findSubkey(u"Software");
      ASSERT_TRUE(software);
      const RegNode* acme = software->findSubkey(u"Acme");
      ASSERT_TRUE(acme && acme->findSubkey(u"Settings"));
      if (QByteArray(name) == "system.reg") EXPECT_TRUE(software->findSubkey(u"Classes"));
    }
  }
  same(QByteArray(prefixhives::kSystemReg), "shipped system hive");

  // Two halves around their middle key line, each key with a time of its own.
  const auto hive = [](std::initializer_list<const char*> keys) {
    QByteArray t = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
    int n = 0;
    for (const char* k : keys)
      t += QByteArray("\n[") + k + "] 16000000" + QByteArray::number(10 + n) + "\n#time=1d62dbeb2d344" +
           QByteArray::number(10 + n++) + "\n\"v\"=dword:0000000" + QByteArray::number(n % 10) + "\n";
    return t;
  };
  same(hive({"A", "A\\\\B", "A\\\\B\\\\C", "A\\\\B\\\\D", "A\\\\E", "F", "F\\\\G", "H"}), "in order");
  same(hive({"A\\\\B\\\\C", "A\\\\B\\\\D", "A\\\\B\\\\D\\\\E", "A\\\\B\\\\D\\\\F", "A\\\\B\\\\D\\\\G", "A\\\\B\\\\D\\\\H"}),
       "a shared path with parents only made by their subkeys");
  same(hive({"A", "B", "C", "D", "E", "A"}), "a key again in the second half");
  same(hive({"A", "B", "C", "D", "E\\\\F", "E"}), "a parent after its subkey across the middle");
  same(hive({"A", "B", "C", "E", "D", "F"}), "out of order in the second half");
  same(hive({"B", "A", "C", "D", "E", "F"}), "out of order in the first half");
  same(hive({"A", "A\\\\B", "C", "C\\\\D", "C\\\\E", "A\\\\F"}), "an earlier parent again, its new subkey last");
  same(hive({"A\\\\B", "A\\\\C", "D", "E\\\\F", "E\\\\G", "B\\\\A\\\\Z"}), "an earlier top key made again deep down");
  same(hive({"A\\\\X", "B\\\\X", "C", "D\\\\X", "D\\\\Y", "A\\\\Y"}), "an earlier top key's new subkey");
  same(hive({"A", "B", "C", "D", "E", "F"}) + "garbage line\n", "broken in the second half");
  QByteArray brokenHead = hive({"A", "B", "C", "D", "E", "F"});
  brokenHead.insert(brokenHead.indexOf("[B]"), "\"x\"=bad:1\n");
  same(brokenHead, "broken in the first half");
  same(QByteArray("not a hive\n[A] 1\n"), "not a hive");
  // Joins of many parts, each part joined to all the ones before it.
  same(hive({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"}), "in order over many parts");
  same(hive({"A", "B", "C", "D", "F", "E", "G", "H", "I", "J", "K", "L"}), "out of order in a middle part");
  same(hive({"A", "B\\\\C", "C", "D", "B", "E", "F", "G", "B\\\\C", "H", "B\\\\D", "I"}),
       "a key again in later parts, its parent between");
  same(hive({"L", "K", "J", "I", "H", "G", "F", "E", "D", "C", "B", "A"}), "every part out of order");
  QByteArray brokenMiddle = hive({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"});
  brokenMiddle.insert(brokenMiddle.indexOf("[G]"), "garbage line\n");
  same(brokenMiddle, "broken in a middle part");
}

// The fast read keeps many names and values in one block of memory: each still reads, changes
// and outlives the tree as a text of its own, and ends in a zero as Qt's texts do.
TEST(HiveFile, NamesAndValuesReadTogetherStayApart) {
  QByteArray text = "WINE REGISTRY Version 2\n#arch=win64\n";
  for (int k = 0; k < 400; ++k) {
    text += "\n[Key " + QByteArray::number(k) + "\\\\Sub\\\\Long" + QByteArray(k % 50 ? 1 : 3000, 'n') + "] 1700000000\n";
    text += "\"Name " + QByteArray::number(k) + "\"=\"value " + QByteArray::number(k) + "\"\n";
    text += "\"Empty\"=\"\"\n\"Bin\"=hex:" + QByteArray::number(k % 256 + 256, 16).mid(1) + ",01\n";
    text += "\"Long\"=\"" + QByteArray(k % 40 ? 10 : 5000, char('a' + k % 26)) + "\"\n";
  }
  HiveData fast, plain;
  QString error;
  ASSERT_TRUE(HiveFile::parse(text, QStringLiteral("h.reg"), &fast, &error)) << error.toStdString();
  ASSERT_TRUE(HiveFile::parseByteWise(text, QStringLiteral("h.reg"), &plain, &error)) << error.toStdString();
  ASSERT_EQ(HiveFile::serialize(fast), HiveFile::serialize(plain));
  // Every text of the tree ends where it says.
  std::function<void(const RegNode*)> ends = [&](const RegNode* n) {
    EXPECT_EQ(n->name.constData()[n->name.size()], QChar(0));
    for (const RegValue& v : n->values) {
      EXPECT_EQ(v.name.constData()[v.name.size()], QChar(0));
      EXPECT_EQ(v.data.constData()[v.data.size()], '\0');
    }
    for (const auto& c : n->subkeys) ends(c.get());
  };
  ends(fast.root.get());

  const auto key = [](const HiveData& h, int k) {
    return h.root->findSubkey(QStringLiteral("Key %1").arg(k))->findSubkey(u"Sub")->subkeys.front().get();
  };
  const auto listing = [](const std::vector<RegValue>& values) {
    QStringList out;
    for (const RegValue& v : values) out << v.name + u'=' + QString::number(v.type) + u':' + QString::fromLatin1(v.data.toHex());
    return out.join(u'\n').toStdString();
  };
  // A change to one value or name leaves its neighbours as they were.
  for (RegValue& v : key(fast, 7)->values) v.data.data()[0] = 'X';
  key(fast, 8)->name[0] = u'Q';
  EXPECT_EQ(listing(key(fast, 6)->values), listing(key(plain, 6)->values));
  EXPECT_EQ(key(fast, 9)->name, key(plain, 9)->name);
  EXPECT_EQ(key(fast, 7)->values.front().data.at(0), 'X');
  // Texts taken from the tree outlive it, and grow as any text does.
  std::vector<RegValue> kept = key(fast, 40)->values;
  const std::vector<RegValue> expected = key(plain, 40)->values;
  const QString keptName = key(fast, 50)->name;
  fast = HiveData();
  EXPECT_EQ(listing(kept), listing(expected));
  EXPECT_EQ(keptName, key(plain, 50)->name);
  kept.back().data.append("more", 4);
  kept.front().name += QStringLiteral(" more");
  EXPECT_EQ(kept.back().data, expected.back().data + "more");
  EXPECT_EQ(kept.front().name, expected.front().name + QStringLiteral(" more"));
}

// Every byte of a hive file comes back in its place, below and above the size a start reads in
// parts and on both sides of the size whose text is laid out from the start of a large page.
TEST(HiveFile, AFileReadComesBackWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("system.reg"));
  std::mt19937 rng(5);
  // The text has room for 64 KiB more than the file, for the read that finds the end.
  const qsizetype largePage = qsizetype(2) << 20;
  for (const qsizetype size : {qsizetype(0), HiveFile::kPartsFrom - 1, HiveFile::kPartsFrom, largePage - 65537,
                               largePage - 65536, (qsizetype(6) << 20) + 3, qsizetype(8) << 20}) {
    SCOPED_TRACE(size);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) c = char(rng());
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(f.write(bytes), size);
    }
    QByteArray text;
    FileStamp stamp;
    QString error;
    ASSERT_EQ(HiveFile::readFile(path, &text, &stamp, &error), HiveFile::Read::Done) << error.toStdString();
    EXPECT_TRUE(text == bytes);
  }
}

// A hive is read in as many parts as the process has processors for, and a small one whole.
TEST(HiveFile, PartsFollowTheProcessorsAndTheSize) {
  EXPECT_EQ(HiveFile::partsFor(HiveFile::kPartsFrom - 1), 1);
  EXPECT_LE(HiveFile::partsFor(qsizetype(1) << 30), HiveFile::kMaxParts);
  // On one processor more threads would only take turns.
  int onOne = 0;
  std::thread([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    int first = 0;
    while (!CPU_ISSET(first, &set)) ++first;
    CPU_ZERO(&set);
    CPU_SET(first, &set);
    ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
    onOne = HiveFile::partsFor(qsizetype(1) << 30);
  }).join();
  EXPECT_EQ(onOne, 1);
}

// What Wine reads of a prefix is the same after the hives were read (in two halves or more
// parts, as the start reads them) and saved here, also with a key another tool appended out of
// Wine's order.
TEST(HiveFile, WineReadsTheSameRegistryAfterALoadAndSave) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix real(testkit::PrefixVersion::Default);
  const QString system = real.prefix() + QStringLiteral("/system.reg");
  {
    QFile f(system);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\n[Software\\\\Acme\\\\Settings] 1600000000\n#time=1d62dbeb2d34487\n\"x\"=dword:00000001\n");
    // Values whose hex lines wrap at every column a name can push them to, and long strings
    // with escapes between plain runs, written unwrapped as another tool may.
    for (int len : {0, 1, 9, 26, 40, 71, 75, 76, 77, 90}) {
      QByteArray hex;
      for (int i = 0; i < 37 + len; ++i) hex += (i ? "," : "") + QByteArray::number(0x100 | ((i * 37 + len) & 0xff), 16).mid(1);
      f.write("\"" + QByteArray(len, 'n') + "\"=hex:" + hex + "\n");
      f.write("\"s" + QByteArray(len, 's') + "\"=\"" + QByteArray(len, 'p') +
              " caf\\xe9 \\x20ac1 tab\\t \\\"quoted\\\" back\\\\slash \\x0041 nl\\n" + QByteArray(len, 'q') + "\"\n");
    }
  }
  const QString keys[] = {QStringLiteral("HKLM\\Software"), QStringLiteral("HKLM\\System\\CurrentControlSet\\Control"),
                          QStringLiteral("HKCU\\Software"), QStringLiteral("HKU\\.Default")};
  QStringList before;
  for (const QString& k : keys) before << real.regExport(k);
  ASSERT_TRUE(before.first().contains(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Acme\\Settings]")));
  ASSERT_TRUE(before.first().contains(QString(90, u'n') + QStringLiteral("\"=hex:"))) << "Wine did not read the long values";
  // Each hive read in another count of parts (two halves for the last).
  const struct {
    const char* name;
    int parts;
  } hives[] = {{"system.reg", 4}, {"user.reg", 3}, {"userdef.reg", 0}};
  for (const auto& [name, parts] : hives) {
    const QString path = real.prefix() + u'/' + QLatin1String(name);
    const QByteArray text = readAll(path);
    HiveData halves;
    QString error;
    ASSERT_TRUE(parts ? HiveFile::parseInParts(text, path, &halves, &error, parts) : HiveFile::parseInTwo(text, path, &halves, &error))
        << error.toStdString();
    ASSERT_TRUE(HiveFile::writeAtomically(path, HiveFile::serialize(halves), &error)) << error.toStdString();
  }
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i].toStdString());
    EXPECT_FALSE(before.at(qsizetype(i)).isEmpty());
    EXPECT_EQ(real.regExport(keys[i]), before.at(qsizetype(i)));
  }
}

namespace {

// The hive's key sections in another order (the text before the first key stays first), as a
// merged or hand-edited hive has them.
QByteArray shuffledSections(const QByteArray& text, unsigned seed) {
  QList<QByteArray> sections;
  qsizetype at = text.indexOf("\n[");
  const QByteArray head = text.left(at + 1);
  while (at >= 0) {
    const qsizetype next = text.indexOf("\n[", at + 1);
    QByteArray section = text.mid(at + 1, next < 0 ? -1 : next - at);
    if (!section.endsWith('\n')) section += '\n';
    sections << section;
    at = next;
  }
  for (qsizetype i = sections.size() - 1; i > 0; --i) {
    seed = seed * 1103515245u + 12345u;
    sections.swapItemsAt(i, qsizetype((seed >> 8) % quint32(i + 1)));
  }
  return head + sections.join();
}

// Every subkey list below Node in Wine's order, each subkey knowing its parent.
void sortedBelow(const RegNode* node) {
  for (std::size_t i = 0; i < node->subkeys.size(); ++i) {
    EXPECT_EQ(node->subkeys[i]->parent, node);
    if (i) EXPECT_LT(regNameCompare(node->subkeys[i - 1]->name, node->subkeys[i]->name), 0);
    sortedBelow(node->subkeys[i].get());
  }
}

} // namespace

// A hive whose keys come in any order reads into the tree of the same hive in Wine's order,
// and the fast read of it equals the plain one, which inserts each key in its place.
TEST(HiveFile, KeysInAnyOrderReadAsInWinesOrder) {
  const auto read = [](const QByteArray& text, bool plain) {
    HiveData h;
    QString error;
    const bool ok = plain ? HiveFile::parseByteWise(text, QStringLiteral("h.reg"), &h, &error)
                          : HiveFile::parse(text, QStringLiteral("h.reg"), &h, &error);
    EXPECT_TRUE(ok) << error.toStdString();
    return h;
  };
  testkit::RealPrefix real(testkit::PrefixVersion::Default);
  // A machine's hive as Wine makes it after many installs: thousands of classes below one key,
  // App Paths, Uninstall entries, deep keys with names in many scripts.
  bench::WineHiveMix mix;
  mix.factor = 0.02;
  const bench::WineMadeHive made = bench::makeWineMadeHive(mix);
  ASSERT_TRUE(made.ok()) << made.error.toStdString();
  const struct {
    const char* what;
    QByteArray text;
    bool oneSpelling;  // each name spelt one way: the order does not pick the spelling kept
  } hives[] = {
      {"system.reg", readAll(real.prefix() + QStringLiteral("/system.reg")), true},
      {"system.reg after many installs", made.wineText, true},
      {"user.reg", readAll(real.prefix() + QStringLiteral("/user.reg")), true},
      {"shipped system hive", QByteArray(prefixhives::kSystemReg), true},
      {"names that differ in case only", "WINE REGISTRY Version 2\n"
                                         "\n[B\\\\x] 3\n\"v\"=\"1\"\n\n[a\\\\Y] 4\n\"v\"=\"2\"\n\n[A] 1\n\"a\"=\"3\"\n"
                                         "\n[b\\\\X\\\\z] 5\n\n[b] 2\n\"b\"=\"4\"\n\n[\\xe9] 7\n\n[\\xc9\\\\q] 8\n", false},
      // Key lines out of order that share the start of a line before, up to a separator or
      // within a name (Bc, Bcd), once with an empty step.
      {"lines sharing their start", "WINE REGISTRY Version 2\n"
                                    "\n[Z] 1\n\n[A\\\\Bc\\\\X] 2\n\"v\"=\"1\"\n\n[A\\\\Bcd] 3\n\n[A\\\\Bc] 4\n\"v\"=\"2\"\n"
                                    "\n[A\\\\B] 5\n\n[A\\\\Bc\\\\X\\\\Y] 6\n\n[A\\\\\\\\Bc\\\\W] 7\n\n[A\\\\Bcd\\\\X] 8\n"
                                    "\n[A] 9\n\"a\"=\"3\"\n\n[A\\\\Bc\\\\X] 10\n\"w\"=\"4\"\n", false},
  };
  for (const auto& hive : hives) {
    SCOPED_TRACE(hive.what);
    ASSERT_FALSE(hive.text.isEmpty());
    const QByteArray inOrder = HiveFile::serialize(read(hive.text, true));
    // Seed 0: the text in its own order.
    for (unsigned seed : {0u, 1u, 2u, 3u}) {
      SCOPED_TRACE(seed);
      const QByteArray shuffled = seed ? shuffledSections(hive.text, seed) : hive.text;
      const HiveData fast = read(shuffled, false);
      const QByteArray plain = HiveFile::serialize(read(shuffled, true));
      EXPECT_EQ(HiveFile::serialize(fast), plain);
      if (hive.oneSpelling) EXPECT_EQ(plain, inOrder);
      // Read in parts at once, as the start reads a large hive, and joined.
      for (const int parts : hive_parts_twin::kPartCounts) {
        SCOPED_TRACE(parts);
        HiveData halves;
        QString error;
        ASSERT_TRUE(hive_parts_twin::readSplit(parts, shuffled, &halves, &error)) << error.toStdString();
        EXPECT_EQ(HiveFile::serialize(halves), plain);
        sortedBelow(halves.root.get());
      }
      sortedBelow(fast.root.get());
    }
  }
}

namespace hive_writer_twin {

// Units that each take another road through the writer: plain ASCII, the quote, bracket and
// backslash escapes, control characters before octal digits, DEL, Latin-1 and wider units before
// hex digits, a surrogate half and NUL.
const char16_t kUnits[] = {u'a', u'Z', u'0', u'7', u'8', u'f', u'F', u'g', u' ', u'~', u'"',  u'[',   u']',   u'\\',
                           1,    7,    9,    10,   13,   27,   31,   0x7f, 0x80, 0xe9, 0x100, 0x20ac, 0xd83d, 0};

QString fuzzedText(std::mt19937& rng, int maxLen, bool keyName) {
  // Long plain runs with a special unit here and there, as real names and paths have them.
  QString s;
  const int len = int(rng() % unsigned(maxLen + 1));
  for (int i = 0; i < len; ++i) {
    char16_t c = rng() % 4 ? char16_t(u'a' + rng() % 26) : kUnits[rng() % std::size(kUnits)];
    if (keyName && (c == u'\\' || c == 0)) c = u'_';  // a key's name cannot hold them
    s += QChar(c);
  }
  return s;
}

QByteArray fuzzedData(std::mt19937& rng, win::DWORD type) {
  const bool text = type == win::REG_SZ || type == win::REG_EXPAND_SZ || type == win::REG_MULTI_SZ;
  if (text && rng() % 5) return utf16z(fuzzedText(rng, 120, false));
  QByteArray d(qsizetype(rng() % 160), Qt::Uninitialized);
  for (char& c : d) c = char(rng());
  return d;
}

void fuzzedKeys(std::mt19937& rng, RegNode* node, int depth) {
  static const win::DWORD kTypes[] = {win::REG_SZ,     win::REG_EXPAND_SZ, win::REG_MULTI_SZ, win::REG_DWORD,
                                      win::REG_BINARY, win::REG_NONE,      11,                0x12345678};
  node->modified = (quint64(0x1d62dbe) << 32) | rng();
  node->hasClass = rng() % 9 == 0;
  if (node->hasClass) node->className = fuzzedText(rng, 20, false);
  node->isLink = rng() % 15 == 0;
  for (int i = int(rng() % 7); i > 0; --i) {
    // Names from none to past the 76 columns where hex lines wrap.
    RegValue v{fuzzedText(rng, rng() % 4 ? 12 : 90, false), kTypes[rng() % std::size(kTypes)], {}};
    v.data = v.type == win::REG_DWORD && rng() % 4 ? QByteArray::number(rng()).left(4).leftJustified(4, '\0')
                                                     : fuzzedData(rng, v.type);
    std::size_t at = 0;
    if (!node->findValue(v.name, &at)) node->values.insert(node->values.begin() + std::ptrdiff_t(at), v);
  }
  if (depth == 0) return;
  for (int i = int(rng() % 5); i > 0; --i) {
    const QString name = fuzzedText(rng, 16, true);
    std::size_t at = 0;
    if (!node->findSubkey(name, &at)) fuzzedKeys(rng, node->addSubkey(name, at), depth - 1);
  }
}

} // namespace hive_writer_twin

// The writer that takes plain runs and hex bytes in blocks writes the very text its plain twin
// writes, over fuzzed hives with every escape, value form and wrap column and over the hives of
// a real prefix.
TEST(HiveFile, FastWriterEqualsItsPlainTwin) {
  using namespace hive_writer_twin;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    HiveData h;
    h.root = std::make_shared<RegNode>();
    h.root->hiveRoot = true;
    h.arch = "win64";
    fuzzedKeys(rng, h.root.get(), 3);
    const QByteArray plain = HiveFile::serializeByteWise(h);
    EXPECT_EQ(HiveFile::serialize(h), plain);
  }
  testkit::RealPrefix real(testkit::PrefixVersion::Default);
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    SCOPED_TRACE(name);
    HiveData h;
    QString error;
    ASSERT_TRUE(HiveFile::parse(readAll(real.prefix() + u'/' + QLatin1String(name)), QString::fromLatin1(name), &h, &error))
        << error.toStdString();
    const QByteArray fast = HiveFile::serialize(h);
    EXPECT_EQ(fast, HiveFile::serializeByteWise(h));
    EXPECT_EQ(fast, readAll(real.prefix() + u'/' + QLatin1String(name)));
  }
}

// The text handed on in pieces, as the save at the program's end writes it without holding it
// whole, is the whole text byte for byte at any piece size, over fuzzed hives and the hives of a
// real prefix. A sink that refuses a piece is handed no more.
TEST(HiveFile, TextInPiecesEqualsTheWholeText) {
  using namespace hive_writer_twin;
  std::vector<std::pair<std::string, HiveData>> hives;
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    HiveData h;
    h.root = std::make_shared<RegNode>();
    h.root->hiveRoot = true;
    h.arch = "win64";
    h.headerComments << ";; All keys relative to \\\\Machine";
    fuzzedKeys(rng, h.root.get(), 3);
    hives.emplace_back("fuzzed " + std::to_string(seed), std::move(h));
  }
  testkit::RealPrefix real(testkit::PrefixVersion::Default);
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    HiveData h;
    QString error;
    ASSERT_TRUE(HiveFile::parse(readAll(real.prefix() + u'/' + QLatin1String(name)), QString::fromLatin1(name), &h, &error))
        << error.toStdString();
    hives.emplace_back(name, std::move(h));
  }
  hives.emplace_back("no keys", HiveData());
  for (const auto& [what, hive] : hives) {
    SCOPED_TRACE(what);
    const QByteArray whole = HiveFile::serialize(hive);
    for (qsizetype piece : {qsizetype(1), qsizetype(100), qsizetype(4096), HiveFile::kSavePiece}) {
      SCOPED_TRACE(piece);
      QByteArray joined;
      qsizetype largest = 0;
      EXPECT_TRUE(HiveFile::serializeTo(
          hive,
          [&](const char* bytes, qsizetype n) {
            EXPECT_GT(n, 0);
            joined.append(bytes, n);
            largest = std::max(largest, n);
            return true;
          },
          piece));
      EXPECT_EQ(joined, whole);
      if (what == "system.reg" && piece == 4096) EXPECT_LT(largest, whole.size() / 8);
    }
  }
  const HiveData& system = hives[20].second;
  int handed = 0;
  EXPECT_FALSE(HiveFile::serializeTo(system, [&](const char*, qsizetype) { return ++handed < 3; }, 100));
  EXPECT_EQ(handed, 3);
}

// A write in pieces whose producer finds the file already holds the text leaves the old file in
// place (the same file, nothing beside it); otherwise the pieces make the new file.
TEST(HiveFile, AWriteInPiecesKeepsTheOldFileWhenItHoldsTheText) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("system.reg"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kWineHive);
  }
  const auto inode = [&] {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  const ino_t before = inode();
  const auto pieces = [](bool replace) {
    return [replace](const HiveFile::Sink& sink) { return sink("new ", 4) && sink("text", 4) && replace; };
  };
  QString error;
  ASSERT_TRUE(HiveFile::writeAtomically(path, pieces(false), &error)) << error.toStdString();
  EXPECT_EQ(readAll(path), QByteArray(kWineHive));
  EXPECT_EQ(inode(), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("system.reg")});
  ASSERT_TRUE(HiveFile::writeAtomically(path, pieces(true), &error)) << error.toStdString();
  EXPECT_EQ(readAll(path), QByteArray("new text"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("system.reg")});
}
