/*
 * Exercises the registry calls against a TestMachine's hives: stored bytes, handles and their
 * rights, key order, the 32-bit and 64-bit views, merged classes, read-only hives, and changes
 * seen by repeated reads. The helpers setSz, getSz, keyExists and subkeys each open a handle, do
 * one thing and close it, so what passes between steps is the machine's store and not an open key.
 * They ask for the 64-bit view by default; passing 0 gives what a 32-bit program sees. Tests that
 * call reopen() send the data through the hive files.
 */
#include "platform/WinReg.h"

#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/RegistryStore.h"
#include "tests/testkit/TestMachine.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <sys/stat.h>

using namespace win;

namespace {

// The registry stores text as raw UTF-16 bytes, with or without a terminator. The length is in
// bytes, two for each unit: "hello" gives 10, or 12 with nul set, which appends one zero unit.
QByteArray utf16(const QString& s, bool nul) {
  QByteArray b(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
  if (nul) b.append(2, '\0');
  return b;
}

// Creates missing keys along the path, writes the text with its terminator and returns the first
// error met. The view flag joins the access rights of the create call and so decides which key is
// made: by default the 64-bit one, with 0 the one a 32-bit program gets.
LONG setSz(HKEY root, const QString& key, const QString& name, const QString& text, REGSAM sam = KEY_WOW64_64KEY) {
  HKEY h = 0;
  LONG r = RegCreateKeyExW(root, key, 0, KEY_ALL_ACCESS | sam, &h, nullptr);
  if (r) return r;
  const QByteArray d = utf16(text, true);
  r = RegSetValueExW(h, name, REG_SZ, reinterpret_cast<const BYTE*>(d.constData()), DWORD(d.size()));
  RegCloseKey(h);
  return r;
}

// Failures come back as marker texts, one for a missing key and one for a missing value. A test
// can therefore expect either of them, and a failed comparison shows which one it met.
QString getSz(HKEY root, const QString& key, const QString& name, REGSAM sam = KEY_WOW64_64KEY) {
  HKEY h = 0;
  if (RegOpenKeyExW(root, key, 0, KEY_READ | sam, &h)) return QStringLiteral("<no key>");
  QByteArray d;
  DWORD type = 0;
  LONG r = RegQueryValue(h, name, &type, &d);
  RegCloseKey(h);
  if (r) return QStringLiteral("<no value>");
  // The data has to end in a terminator, as setSz writes it, since one unit is cut off: 12 bytes
  // are 6 units, of which 5 are text.
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(d.constData()), d.size() / 2 - 1);
}

bool keyExists(HKEY root, const QString& key, REGSAM sam = KEY_WOW64_64KEY) {
  HKEY h = 0;
  if (RegOpenKeyExW(root, key, 0, KEY_READ | sam, &h)) return false;
  RegCloseKey(h);
  return true;
}

// Asks for index 0, 1, 2 and so on until a call fails, and so returns the names in the order the
// registry gives them. An empty list means a key without subkeys; a key that can't be opened gives
// a list of one marker text.
QStringList subkeys(HKEY root, const QString& key, REGSAM sam = KEY_WOW64_64KEY) {
  QStringList out;
  HKEY h = 0;
  if (RegOpenKeyExW(root, key, 0, KEY_READ | sam, &h)) return {QStringLiteral("<no key>")};
  QString name;
  for (DWORD i = 0; RegEnumKeyExW(h, i, &name, nullptr) == ERROR_SUCCESS; ++i) out << name;
  RegCloseKey(h);
  return out;
}

// The 64-bit HKLM\Software\Acme, not its 32-bit view.
LONG deleteAcme64() {
  HKEY sw = 0;
  LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software"), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &sw);
  // RegDeleteTreeW has no parameter for the view; the handle opened with KEY_WOW64_64KEY leads it
  // to the 64-bit key.
  if (r == ERROR_SUCCESS) r = RegDeleteTreeW(sw, QStringLiteral("Acme"));
  RegCloseKey(sw);
  return r;
}

} // namespace

// Key and value are written as Software\T and v but asked for as software\t and V, so the lookups
// must ignore case. The size parameter goes both ways: room in the buffer on entry, bytes of the
// value on return, here 12 for "hello" with its terminator.
TEST(WinReg, QueryWithSmallBufferGivesMoreDataAndSize) {
  testkit::TestMachine m;
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\T"), QStringLiteral("v"), QStringLiteral("hello")), ERROR_SUCCESS);
  HKEY h = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("software\\t"), 0, KEY_READ | KEY_WOW64_64KEY, &h), ERROR_SUCCESS);
  BYTE buf[64];
  std::memset(buf, 0xcc, sizeof buf);
  DWORD type = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(h, QStringLiteral("V"), &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(buf[0], 0xcc);  // nothing copied
  // With no buffer the call is a question for the size: it succeeds where a buffer of 4 bytes got
  // ERROR_MORE_DATA, and fills in the type as well.
  size = 0;
  EXPECT_EQ(RegQueryValueExW(h, QStringLiteral("v"), &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(type, REG_SZ);
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueExW(h, QStringLiteral("v"), &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buf), 12), utf16(QStringLiteral("hello"), true));
  EXPECT_EQ(RegQueryValueExW(h, QStringLiteral("missing"), &type, buf, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
}

// A closed handle stays closed when a later open is given its place: it never names the new
// key, and closing it again leaves the new handle working.
TEST(WinReg, AClosedHandleNeverNamesTheKeyOpenedAfterIt) {
  testkit::TestMachine m;
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\A"), QStringLiteral("v"), QStringLiteral("a")), ERROR_SUCCESS);
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\B"), QStringLiteral("v"), QStringLiteral("b")), ERROR_SUCCESS);
  const auto open = [](const QString& path) {
    HKEY h = 0;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &h), ERROR_SUCCESS);
    return h;
  };
  // A dash stands for every failed read. It is one byte long and can't be mistaken for a value,
  // whose UTF-16 bytes come in pairs.
  const auto text = [](HKEY h) {
    QByteArray data;
    return RegQueryValue(h, QStringLiteral("v"), nullptr, &data) == ERROR_SUCCESS ? data : QByteArray("-");
  };
  // Several rounds, because the mix-up looked for needs a place in the table that has been used
  // before: b may be given the place a has just left, yet the two must differ as handles.
  for (int round = 0; round < 3; ++round) {
    const HKEY a = open(QStringLiteral("Software\\A"));
    ASSERT_EQ(RegCloseKey(a), ERROR_SUCCESS);
    const HKEY b = open(QStringLiteral("Software\\B"));
    EXPECT_NE(a, b);
    EXPECT_EQ(text(a), QByteArray("-"));
    EXPECT_EQ(RegQueryValue(a, QStringLiteral("v"), nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(a), ERROR_INVALID_HANDLE);
    EXPECT_EQ(text(b), utf16(QStringLiteral("b"), true));
    // Handles never fall into the predefined roots' range, which a call would take as a root.
    EXPECT_TRUE((b & 0xffffffffu) < HKEY_CLASSES_ROOT) << std::hex << b;
    ASSERT_EQ(RegCloseKey(b), ERROR_SUCCESS);
  }
  // Many open at once, then closed in another order: each still names its own key.
  std::vector<HKEY> handles;
  for (int i = 0; i < 64; ++i) handles.push_back(open(i % 2 ? QStringLiteral("Software\\B") : QStringLiteral("Software\\A")));
  // Closes 0, 3, 6 and so on up to 63, which is 22 of the 64 handles, and leaves 42 open.
  for (int i = 0; i < 64; i += 3) ASSERT_EQ(RegCloseKey(handles[std::size_t(i)]), ERROR_SUCCESS);
  for (int i = 0; i < 64; ++i) {
    // Place 3 was closed and expects the dash, 4 is A and expects "a", 5 is B and expects "b".
    const QByteArray want = i % 3 == 0 ? QByteArray("-") : utf16(i % 2 ? QStringLiteral("b") : QStringLiteral("a"), true);
    EXPECT_EQ(text(handles[std::size_t(i)]), want) << i;
  }
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(RegCloseKey(handles[std::size_t(i)]), i % 3 == 0 ? ERROR_INVALID_HANDLE : ERROR_SUCCESS) << i;
}

// The registry keeps the bytes a program hands over and doesn't repair them: no terminator is
// added, an empty value stays empty and an odd length stays odd. The same must hold after the data
// has been written to the hive file and read back.
TEST(WinReg, StringsKeepTheBytesWrittenAcrossASave) {
  testkit::TestMachine m;
  HKEY h = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\S"), 0, KEY_ALL_ACCESS, &h, nullptr), ERROR_SUCCESS);
  // The two "abc" entries are 8 and 6 bytes long. The odd one has 3 bytes, not a whole number of
  // UTF-16 units. The last holds the strings a and b, each with its terminator, and the one that
  // closes the list, 10 bytes in all. The lengths are given outright, as one measured from the
  // literal would stop at the first zero byte.
  const struct { const char* name; DWORD type; QByteArray data; } cases[] = {
      {"withNul", REG_SZ, utf16(QStringLiteral("abc"), true)},
      {"withoutNul", REG_SZ, utf16(QStringLiteral("abc"), false)},
      {"empty", REG_SZ, QByteArray()},
      {"odd", REG_EXPAND_SZ, QByteArray("abc", 3)},
      {"multi", REG_MULTI_SZ, QByteArray("a\0\0\0b\0\0\0\0\0", 10)},
  };
  for (const auto& c : cases)
    ASSERT_EQ(RegSetValueExW(h, QLatin1String(c.name), c.type, reinterpret_cast<const BYTE*>(c.data.constData()),
                             DWORD(c.data.size())), ERROR_SUCCESS);
  // The handle belongs to the store that reopen() gives up, so it is closed before and a new one
  // is opened after.
  RegCloseKey(h);
  m.reopen();
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\S"), 0, KEY_READ, &h), ERROR_SUCCESS);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD type = 0;
    QByteArray data;
    ASSERT_EQ(RegQueryValue(h, QLatin1String(c.name), &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, c.data);
  }
  RegCloseKey(h);
}

// RegDeleteKeyW takes only a key without subkeys, so Software\D with a\b below it is refused and
// keeps what it had. The leaf b can go, and a remains after it. RegDeleteTreeW then takes D with
// everything below, but not the parent Software.
TEST(WinReg, DeleteKeyRefusesSubkeysAndDeleteTreeTakesAll) {
  testkit::TestMachine m;
  ASSERT_EQ(setSz(HKEY_CURRENT_USER, QStringLiteral("Software\\D\\a\\b"), QStringLiteral("x"), QStringLiteral("1")), ERROR_SUCCESS);
  ASSERT_EQ(setSz(HKEY_CURRENT_USER, QStringLiteral("Software\\D"), QStringLiteral("y"), QStringLiteral("2")), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, QStringLiteral("Software\\D")), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\D\\a\\b")));
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, QStringLiteral("Software\\D\\a\\b")), ERROR_SUCCESS);
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\D\\a\\b")));
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, QStringLiteral("Software\\D\\a\\b")), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(setSz(HKEY_CURRENT_USER, QStringLiteral("Software\\D\\a\\c"), QStringLiteral("x"), QStringLiteral("1")), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, QStringLiteral("Software\\D")), ERROR_SUCCESS);
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\D")));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, QStringLiteral("Software")));
}

// A handle stands for the key it was opened on, not for the path. Once that key is deleted,
// reading, writing and enumerating through the handle give ERROR_KEY_DELETED, which differs from
// the ERROR_INVALID_HANDLE of a closed one.
TEST(WinReg, HandleOfDeletedKeyAnswersKeyDeleted) {
  testkit::TestMachine m;
  ASSERT_EQ(setSz(HKEY_CURRENT_USER, QStringLiteral("Software\\Gone\\child"), QStringLiteral("x"), QStringLiteral("1")), ERROR_SUCCESS);
  HKEY h = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Gone\\child"), 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, QStringLiteral("Software\\Gone")), ERROR_SUCCESS);
  // Even a new key of the same name does not bring the old handle back.
  ASSERT_EQ(setSz(HKEY_CURRENT_USER, QStringLiteral("Software\\Gone\\child"), QStringLiteral("x"), QStringLiteral("2")), ERROR_SUCCESS);
  QByteArray d;
  EXPECT_EQ(RegQueryValue(h, QStringLiteral("x"), nullptr, &d), ERROR_KEY_DELETED);
  const QByteArray one = utf16(QStringLiteral("1"), true);
  EXPECT_EQ(RegSetValueExW(h, QStringLiteral("x"), REG_SZ, reinterpret_cast<const BYTE*>(one.constData()), 4), ERROR_KEY_DELETED);
  QString name;
  EXPECT_EQ(RegEnumKeyExW(h, 0, &name, nullptr), ERROR_KEY_DELETED);
  RegCloseKey(h);
  EXPECT_EQ(getSz(HKEY_CURRENT_USER, QStringLiteral("Software\\Gone\\child"), QStringLiteral("x")), QStringLiteral("2"));
}

// Subkeys and values come back sorted by name without regard to case, whatever order they were
// made in. The underscore tells which way case is folded: its code 0x5F lies below a, 0x61, but
// above Z, 0x5A, so _under comes first only when names are compared in lower case.
TEST(WinReg, EnumerationIsSortedCaseInsensitivelyAndStable) {
  testkit::TestMachine m;
  for (const char* k : {"zeta", "Beta", "alpha", "_under", "Gamma"})
    ASSERT_EQ(setSz(HKEY_CURRENT_USER, QStringLiteral("Software\\E\\") + QLatin1String(k), QString(), QStringLiteral("x")), ERROR_SUCCESS);
  const QStringList expected{QStringLiteral("_under"), QStringLiteral("alpha"), QStringLiteral("Beta"),
                             QStringLiteral("Gamma"), QStringLiteral("zeta")};
  EXPECT_EQ(subkeys(HKEY_CURRENT_USER, QStringLiteral("Software\\E")), expected);
  // Same order after a save and load.
  m.reopen();
  EXPECT_EQ(subkeys(HKEY_CURRENT_USER, QStringLiteral("Software\\E")), expected);

  HKEY h = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\E\\alpha"), 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
  // alpha already has an unnamed value, written by setSz above with an empty name. With b, A and c
  // added it has four.
  for (const char* v : {"b", "A", "c"}) {
    const QByteArray d("\1\0\0\0", 4);
    ASSERT_EQ(RegSetValueExW(h, QLatin1String(v), REG_DWORD, reinterpret_cast<const BYTE*>(d.constData()), 4), ERROR_SUCCESS);
  }
  QStringList names;
  QString n;
  for (DWORD i = 0; RegEnumValueW(h, i, &n, nullptr, nullptr) == ERROR_SUCCESS; ++i) names << n;
  // The unnamed value sorts first, since an empty name is less than any other.
  EXPECT_EQ(names, (QStringList{QString(), QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")}));
  DWORD sub = 9, vals = 0, maxName = 0, maxData = 0;
  EXPECT_EQ(RegQueryInfoKeyW(h, &sub, nullptr, &vals, &maxName, &maxData, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(sub, 0u);
  EXPECT_EQ(vals, 4u);
  // The longest name is counted in characters, 1 here. The longest data is counted in bytes: the
  // unnamed "x" takes 4 with its terminator, as much as a REG_DWORD.
  EXPECT_EQ(maxName, 1u);
  EXPECT_EQ(maxData, 4u);
  EXPECT_EQ(RegEnumValueW(h, 4, &n, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(h);
}

TEST(WinReg, LastWriteTimeMovesOnChange) {
  testkit::TestMachine m;
  HKEY h = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"), 0,
                          KEY_ALL_ACCESS | KEY_WOW64_64KEY, &h), ERROR_SUCCESS);
  FILETIME64 before = 0, after = 0;
  ASSERT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, &before), ERROR_SUCCESS);
  const QByteArray d = utf16(QStringLiteral("x.exe"), true);
  ASSERT_EQ(RegSetValueExW(h, QStringLiteral("X"), REG_SZ, reinterpret_cast<const BYTE*>(d.constData()), DWORD(d.size())), ERROR_SUCCESS);
  ASSERT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, &after), ERROR_SUCCESS);
  // The comparison is strict: a write that left the stamp equal would fail, however soon after the
  // first query it comes.
  EXPECT_GT(after, before);
  RegCloseKey(h);
}

// The flags of each call choose the view: 0 and KEY_WOW64_32KEY mean the 32-bit one,
// KEY_WOW64_64KEY the 64-bit one. In HKLM\Software the 32-bit view lives under Wow6432Node, a key
// that the 64-bit view can read by its full path; this is how the test tells where a write has
// landed.
TEST(WinReg, Wow64ViewOnWin64Machine) {
  testkit::TestMachine m;
  // Without KEY_WOW64_64KEY the 32-bit program lands in Wow6432Node.
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme\\App"), QStringLiteral("v"), QStringLiteral("32"), 0), ERROR_SUCCESS);
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Wow6432Node\\Acme\\App"), QStringLiteral("v")), QStringLiteral("32"));
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme")));
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme\\App"), QStringLiteral("v"), 0), QStringLiteral("32"));
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme\\App"), QStringLiteral("v"), KEY_WOW64_32KEY), QStringLiteral("32"));
  // With it, the 64-bit key.
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme\\App"), QStringLiteral("v"), QStringLiteral("64")), ERROR_SUCCESS);
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme\\App"), QStringLiteral("v")), QStringLiteral("64"));
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme\\App"), QStringLiteral("v"), 0), QStringLiteral("32"));
  // A relative open from HKLM\Software follows the same rule.
  HKEY sw = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software"), 0, KEY_READ | KEY_WOW64_64KEY, &sw), ERROR_SUCCESS);
  // sw was opened in the 64-bit view, yet an open relative to it with 0 lands on the 32-bit key.
  // The view isn't inherited from the handle; each open has to pass the flag itself.
  EXPECT_EQ(getSz(sw, QStringLiteral("Acme\\App"), QStringLiteral("v"), 0), QStringLiteral("32"));
  EXPECT_EQ(getSz(sw, QStringLiteral("Acme\\App"), QStringLiteral("v")), QStringLiteral("64"));
  RegCloseKey(sw);
  // Version values are there in both views.
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"), QStringLiteral("ProductName"), 0),
            QStringLiteral("Windows 10 Pro"));

  // Classes: only the COM lists are split, the rest shared.
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\CLSID\\{1}"), QString(), QStringLiteral("c32"), 0), ERROR_SUCCESS);
  // For classes the node sits below Classes, not above it: the path is Classes\Wow6432Node\CLSID.
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\Wow6432Node\\CLSID\\{1}"), QString()), QStringLiteral("c32"));
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\CLSID\\{1}")));
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\.abc"), QString(), QStringLiteral("abcfile"), 0), ERROR_SUCCESS);
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\.abc"), QString()), QStringLiteral("abcfile"));
  ASSERT_EQ(setSz(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\Interface\\{2}"), QString(), QStringLiteral("i"), 0), ERROR_SUCCESS);
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\Wow6432Node\\Interface\\{2}")));
  // The user's Software is shared.
  ASSERT_EQ(setSz(HKEY_CURRENT_USER, QStringLiteral("Software\\Acme"), QStringLiteral("u"), QStringLiteral("1"), 0), ERROR_SUCCESS);
  EXPECT_EQ(getSz(HKEY_CURRENT_USER, QStringLiteral("Software\\Acme"), QStringLiteral("u")), QStringLiteral("1"));
  // Deleting without the 64-bit flag takes the 32-bit key only.
  EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme\\App"), 0, 0), ERROR_SUCCESS);
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Wow6432Node\\Acme\\App")));
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme\\App")));
}

// On a 32-bit machine the view flag changes nothing: a write with 0 and a read with the 64-bit
// flag meet at the plain path, for the COM lists too, and no Wow6432Node comes into being.
TEST(WinReg, NoRedirectionOnWin32Machine) {
  testkit::TestMachineOptions o;
  o.win64 = false;
  testkit::TestMachine m(o);
  EXPECT_FALSE(m.machine()->isWin64());
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme"), QStringLiteral("v"), QStringLiteral("1"), 0), ERROR_SUCCESS);
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Wow6432Node")));
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme"), QStringLiteral("v"), 0), QStringLiteral("1"));
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\CLSID\\{1}"), QString(), QStringLiteral("c"), 0), ERROR_SUCCESS);
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\CLSID\\{1}")));
}

// HKEY_CLASSES_ROOT shows the user's and the machine's Software\Classes as one tree. Keys are
// joined by name, and within a key the values are joined too, with the user's winning where both
// have one.
TEST(WinReg, ClassesRootMergesUserOverMachine) {
  testkit::TestMachineOptions o;
  // Hive text doubles every backslash in a path, and the C++ literal doubles it again, hence four.
  // The sign @ stands for the unnamed value of a key.
  o.systemReg = QStringLiteral("[Software\\\\Classes\\\\.both] 0\n@=\"machine\"\n\"m\"=\"1\"\n"
                               "[Software\\\\Classes\\\\.machineonly] 0\n@=\"m\"\n");
  o.userReg = QStringLiteral("[Software\\\\Classes\\\\.both] 0\n@=\"user\"\n"
                             "[Software\\\\Classes\\\\.useronly] 0\n@=\"u\"\n");
  testkit::TestMachine m(o);
  EXPECT_EQ(getSz(HKEY_CLASSES_ROOT, QStringLiteral(".both"), QString()), QStringLiteral("user"));
  // The user's .both has no value m, so the machine's shows through; the user's key doesn't hide
  // the whole machine key.
  EXPECT_EQ(getSz(HKEY_CLASSES_ROOT, QStringLiteral(".both"), QStringLiteral("m")), QStringLiteral("1"));
  EXPECT_EQ(getSz(HKEY_CLASSES_ROOT, QStringLiteral(".machineonly"), QString()), QStringLiteral("m"));
  const QStringList all = subkeys(HKEY_CLASSES_ROOT, QString());
  EXPECT_EQ(all.count(QStringLiteral(".both")), 1);
  EXPECT_TRUE(all.contains(QStringLiteral(".useronly")));
  EXPECT_TRUE(all.contains(QStringLiteral(".machineonly")));
  EXPECT_TRUE(all.contains(QStringLiteral("txtfile")));
  // Writes go to the user's key where it exists, else to the machine's.
  ASSERT_EQ(setSz(HKEY_CLASSES_ROOT, QStringLiteral(".both"), QStringLiteral("w"), QStringLiteral("x")), ERROR_SUCCESS);
  EXPECT_EQ(getSz(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\.both"), QStringLiteral("w")), QStringLiteral("x"));
  ASSERT_EQ(setSz(HKEY_CLASSES_ROOT, QStringLiteral(".machineonly"), QStringLiteral("w"), QStringLiteral("y")), ERROR_SUCCESS);
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\.machineonly"), QStringLiteral("w")), QStringLiteral("y"));
  ASSERT_EQ(setSz(HKEY_CLASSES_ROOT, QStringLiteral(".new"), QString(), QStringLiteral("n")), ERROR_SUCCESS);
  // .new was on neither side, and such a key is made in the machine's classes.
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\.new")));
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, QStringLiteral(".useronly")), ERROR_SUCCESS);
  EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, QStringLiteral(".useronly")));
}

// CurrentControlSet is a link to ControlSet001, and HKEY_CURRENT_CONFIG leads to the hardware
// profile 0001 below it. The test writes by one path and reads by the other, so both must reach
// the same key and not two copies.
TEST(WinReg, LinkedControlSetAndCurrentConfig) {
  testkit::TestMachine m;
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("System\\CurrentControlSet\\Services\\Spooler"), QStringLiteral("DisplayName")),
            QStringLiteral("Print Spooler"));
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("System\\CurrentControlSet\\Services\\NewSvc"), QStringLiteral("DisplayName"), QStringLiteral("N")), ERROR_SUCCESS);
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("System\\ControlSet001\\Services\\NewSvc"), QStringLiteral("DisplayName")), QStringLiteral("N"));
  ASSERT_EQ(setSz(HKEY_CURRENT_CONFIG, QStringLiteral("Software"), QStringLiteral("c"), QStringLiteral("cfg")), ERROR_SUCCESS);
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("System\\ControlSet001\\Hardware Profiles\\0001\\Software"), QStringLiteral("c")),
            QStringLiteral("cfg"));
  // Enumeration shows the link key itself, and it survives a save and load.
  EXPECT_TRUE(subkeys(HKEY_LOCAL_MACHINE, QStringLiteral("System")).contains(QStringLiteral("CurrentControlSet")));
  m.reopen();
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("System\\CurrentControlSet\\Services\\NewSvc"), QStringLiteral("DisplayName")), QStringLiteral("N"));
  EXPECT_TRUE(m.hiveText(QStringLiteral("system.reg")).contains("[System\\\\CurrentControlSet]"));
}

// Writes are refused at two points. Opening or creating with a right to write fails at once; where
// no such open took place, through a read handle or a predefined root, the write or delete itself
// fails. Reading goes on as usual.
TEST(WinReg, ReadOnlyHivesRefuseWritesAndChangeNothing) {
  testkit::TestMachineOptions o;
  o.readOnly = true;
  testkit::TestMachine m(o);
  const QByteArray before = m.hiveText(QStringLiteral("system.reg"));
  HKEY h = 0;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\New"), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &h, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vantrelle\\Vantrelle Trevanto 27\\Options"), 0,
                          KEY_SET_VALUE | KEY_WOW64_64KEY, &h), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Vantrelle\\Vantrelle Trevanto 27\\Options"), 0,
                          KEY_READ | KEY_WOW64_64KEY, &h), ERROR_SUCCESS);
  const QByteArray d("\1\0\0\0", 4);
  EXPECT_EQ(RegSetValueExW(h, QStringLiteral("CheckRights"), REG_DWORD, reinterpret_cast<const BYTE*>(d.constData()), 4), ERROR_ACCESS_DENIED);
  RegCloseKey(h);
  EXPECT_EQ(RegSetValueExW(HKEY_LOCAL_MACHINE, QStringLiteral("x"), REG_DWORD, reinterpret_cast<const BYTE*>(d.constData()), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, QStringLiteral("System\\ControlSet001\\Services\\Spooler")), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, QStringLiteral("x"), REG_DWORD, reinterpret_cast<const BYTE*>(d.constData()), 4), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("System\\ControlSet001\\Services\\Spooler")));
  // With nothing changed, flushing a read-only machine is a success and not an error, and the file
  // keeps its bytes.
  EXPECT_TRUE(m.machine()->flush());
  EXPECT_EQ(m.hiveText(QStringLiteral("system.reg")), before);
}

// A user.reg without write bits (which binds root too) makes its keys read-only: a refused
// change names that file and what to do, the classes the user keeps included; a key of a hive
// that takes changes, and any other error, read as the system's words.
TEST(WinReg, ARefusalOfAReadOnlyHiveNamesItsFile) {
  testkit::TestMachineOptions o;
  o.userReg = QStringLiteral("[Software\\\\Test] 0\n\"a\"=\"1\"\n[Software\\\\Classes\\\\.mine] 0\n@=\"minefile\"\n");
  testkit::TestMachine m(o);
  const QString hive = m.prefix() + QStringLiteral("/user.reg");
  // The mode is changed before reopen(), so the store opens the hive with the write bits already
  // gone.
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0444), 0);
  m.reopen();
  HKEY h = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\Test"), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &h),
            ERROR_ACCESS_DENIED);
  const QString denied = platform::OsInfo::errorText(DWORD(ERROR_ACCESS_DENIED)).trimmed();
  // The answer turns on the hive a path leads to, not on the root it starts from: user.reg is
  // reached from HKEY_CURRENT_USER, from HKEY_USERS by the user's SID, and from HKEY_CLASSES_ROOT
  // for .mine, which the user keeps. The last row leads to the same hive but has an error other
  // than a refusal, so the file isn't named.
  const struct {
    HKEY root;
    const char* key;
    LONG error;
    // True where the text must name user.reg and the remedy; false where it must be the system's
    // plain text for the error.
    bool namesHive;
  } cases[] = {
      {HKEY_CURRENT_USER, "Software\\Test", ERROR_ACCESS_DENIED, true},
      // A key not there yet is refused by the hive it would be made in.
      {HKEY_CURRENT_USER, "Software\\Test\\New\\Deeper", ERROR_ACCESS_DENIED, true},
      {HKEY_LOCAL_MACHINE, "Software\\New", ERROR_ACCESS_DENIED, false},
      {HKEY_USERS, "S-1-5-21-1111111111-2222222222-3333333333-1001\\Software\\Test", ERROR_ACCESS_DENIED, true},
      {HKEY_CLASSES_ROOT, ".mine", ERROR_ACCESS_DENIED, true},
      {HKEY_CLASSES_ROOT, "txtfile", ERROR_ACCESS_DENIED, false},  // the machine's classes take changes
      {HKEY_LOCAL_MACHINE, "Software", ERROR_ACCESS_DENIED, false},
      {HKEY_CURRENT_USER, "Software\\Test", ERROR_FILE_NOT_FOUND, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const QString text = RegRefusalText(c.root, QString::fromUtf8(c.key), c.error);
    if (c.namesHive) {
      EXPECT_TRUE(text.contains(hive)) << text.toStdString();
      EXPECT_TRUE(text.contains(QStringLiteral("Make the file writable for this user"))) << text.toStdString();
    } else {
      EXPECT_EQ(text, platform::OsInfo::errorText(DWORD(c.error)).trimmed());
    }
  }
  EXPECT_NE(RegRefusalText(HKEY_CURRENT_USER, QStringLiteral("Software\\Test"), ERROR_ACCESS_DENIED), denied);

  // A machine opened read-only as a whole gives its own reason.
  testkit::TestMachineOptions later;
  later.open = false;
  testkit::TestMachine whole(later);
  platform::MachineOpenOptions readOnly;
  readOnly.readOnly = true;
  QString error;
  const auto opened = platform::Machine::open(whole.prefix(), readOnly, &error);
  ASSERT_TRUE(opened) << error.toStdString();
  // RegRefusalText takes no machine and answers for the current one, so the read-only machine is
  // made current for this call and m's is put back right after it.
  platform::Machine::setCurrent(opened);
  const QString text = RegRefusalText(HKEY_CURRENT_USER, QStringLiteral("Software"), ERROR_ACCESS_DENIED);
  platform::Machine::setCurrent(m.machine());
  // Checked first, because two empty texts would pass the comparison below without proving
  // anything.
  EXPECT_FALSE(opened->readOnlyReason().isEmpty());
  EXPECT_EQ(text, opened->readOnlyReason());
}

// A handle carries the rights asked for when it was opened, and later calls are held to them even
// where the key itself could be written.
TEST(WinReg, HandleNeedsTheAccessItWasOpenedWith) {
  testkit::TestMachine m;
  HKEY h = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Environment"), 0, KEY_READ, &h), ERROR_SUCCESS);
  const QByteArray d("\1\0\0\0", 4);
  EXPECT_EQ(RegSetValueExW(h, QStringLiteral("x"), REG_DWORD, reinterpret_cast<const BYTE*>(d.constData()), 4), ERROR_ACCESS_DENIED);
  HKEY sub = 0;
  // The rights of h count here, not the KEY_ALL_ACCESS asked for the new key.
  EXPECT_EQ(RegCreateKeyExW(h, QStringLiteral("new"), 0, KEY_ALL_ACCESS, &sub, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(h);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Nope"), 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
  // h still held the closed handle's value before the failed open, so 0 shows that the call clears
  // it.
  EXPECT_EQ(h, HKEY(0));
  EXPECT_EQ(RegQueryValue(HKEY(0x12345), QString(), nullptr, nullptr), ERROR_INVALID_HANDLE);
}

// Copying a key into its own child must come to an end. C holds a and copy when the copying
// begins, so C\copy receives a and one key copy. Following the keys while they are being made
// would go on into copy\copy\copy and deeper.
TEST(WinReg, CopyTreeCopiesIntoItsOwnSubtree) {
  testkit::TestMachine m;
  ASSERT_EQ(setSz(HKEY_CURRENT_USER, QStringLiteral("Software\\C\\a"), QStringLiteral("v"), QStringLiteral("1")), ERROR_SUCCESS);
  HKEY src = 0, dst = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\C"), 0, KEY_ALL_ACCESS, &src), ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("Software\\C\\copy"), 0, KEY_ALL_ACCESS, &dst, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegCopyTreeW(src, QString(), dst), ERROR_SUCCESS);
  EXPECT_EQ(getSz(HKEY_CURRENT_USER, QStringLiteral("Software\\C\\copy\\a"), QStringLiteral("v")), QStringLiteral("1"));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\C\\copy\\copy")));
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, QStringLiteral("Software\\C\\copy\\copy\\copy")));
  RegCloseKey(src);
  RegCloseKey(dst);
}

// The merged list is read by index, so it must stay in step with both hives between calls. Here
// one side gains a key and the other loses one while the same root handle stays open.
TEST(WinReg, MergedClassesEnumerationFollowsEveryChange) {
  testkit::TestMachineOptions o;
  o.systemReg = QStringLiteral("[Software\\\\Classes\\\\.b] 0\n@=\"m\"\n\"mv\"=\"1\"\n[Software\\\\Classes\\\\.d] 0\n@=\"m\"\n");
  o.userReg = QStringLiteral("[Software\\\\Classes\\\\.b] 0\n@=\"u\"\n\"uv\"=\"2\"\n[Software\\\\Classes\\\\.c] 0\n@=\"u\"\n");
  testkit::TestMachine m(o);
  HKEY root = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, QString(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &root), ERROR_SUCCESS);
  // Keeps only names with a leading dot, as the machine brings class keys of its own, of which
  // .txt is the one that passes.
  auto names = [&] {
    QStringList out;
    QString name;
    for (DWORD i = 0; RegEnumKeyExW(root, i, &name, nullptr) == ERROR_SUCCESS; ++i)
      if (name.startsWith(u'.')) out << name;
    return out;
  };
  EXPECT_EQ(names(), (QStringList{QStringLiteral(".b"), QStringLiteral(".c"), QStringLiteral(".d"), QStringLiteral(".txt")}));
  // Changes on either side show at the next index, through the same handle.
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\.a"), QString(), QStringLiteral("m")), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\.c")), ERROR_SUCCESS);
  EXPECT_EQ(names(), (QStringList{QStringLiteral(".a"), QStringLiteral(".b"), QStringLiteral(".d"), QStringLiteral(".txt")}));
  DWORD subKeys = 0, values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(root, &subKeys, nullptr, &values, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // The count must match what a fresh enumeration returns, in which .b, present on both sides, is
  // one key.
  EXPECT_EQ(subKeys, DWORD(subkeys(HKEY_CLASSES_ROOT, QString()).size()));
  RegCloseKey(root);
  // Values merge the same way: the user's default over the machine's, names from both sides.
  HKEY b = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, QStringLiteral(".b"), 0, KEY_READ | KEY_WOW64_64KEY, &b), ERROR_SUCCESS);
  QStringList valueNames;
  QString name;
  QByteArray data;
  for (DWORD i = 0; RegEnumValueW(b, i, &name, nullptr, &data) == ERROR_SUCCESS; ++i) valueNames << name;
  // The unnamed value, mv from the machine and uv from the user, sorted by name: index 1 is mv.
  EXPECT_EQ(valueNames, (QStringList{QString(), QStringLiteral("mv"), QStringLiteral("uv")}));
  ASSERT_EQ(setSz(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\.b"), QStringLiteral("mv"), QStringLiteral("u")), ERROR_SUCCESS);
  // The user's new mv covers the machine's. The position stays 1, but the data read through the
  // older handle b must now be the user's.
  ASSERT_EQ(RegEnumValueW(b, 1, &name, nullptr, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, utf16(QStringLiteral("u"), true));
  RegCloseKey(b);
}

TEST(WinReg, Wow64RulesOfTheClassesAndTheMachinesSoftware) {
  testkit::TestMachine m;
  // Every redirected class list goes to Wow6432Node without the 64-bit flag; other classes
  // and the 64-bit view stay where they are.
  for (const char* list : {"CLSID", "Interface", "DirectShow", "Media Type", "MediaFoundation"}) {
    SCOPED_TRACE(list);
    const QString key = QStringLiteral("Software\\Classes\\") + QLatin1String(list) + QStringLiteral("\\Probe");
    // Both views are written before either is read, with different texts, so a write that landed
    // in the wrong view would overwrite the other and show below.
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, key, QString(), QStringLiteral("32"), 0), ERROR_SUCCESS);
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, key, QString(), QStringLiteral("64")), ERROR_SUCCESS);
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\Wow6432Node\\") + QLatin1String(list) + QStringLiteral("\\Probe"),
                    QString()), QStringLiteral("32"));
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, key, QString(), 0), QStringLiteral("32"));
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, key, QString()), QStringLiteral("64"));
    EXPECT_EQ(getSz(HKEY_CLASSES_ROOT, QLatin1String(list) + QStringLiteral("\\Probe"), QString(), 0), QStringLiteral("32"));
    EXPECT_EQ(getSz(HKEY_CLASSES_ROOT, QLatin1String(list) + QStringLiteral("\\Probe"), QString()), QStringLiteral("64"));
  }
  for (const char* shared : {"AppID", "TypeLib", "txtfile"}) {
    SCOPED_TRACE(shared);
    const QString key = QStringLiteral("Software\\Classes\\") + QLatin1String(shared) + QStringLiteral("\\Probe");
    // Written in the 32-bit view and read in the 64-bit one: the two meet in one key, and no twin
    // is made under Wow6432Node.
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, key, QString(), QStringLiteral("one"), 0), ERROR_SUCCESS);
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, key, QString()), QStringLiteral("one"));
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\Wow6432Node\\") + QLatin1String(shared)));
  }
  // A 64-bit key that has no 32-bit twin is not there for the 32-bit view.
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Only64"), QStringLiteral("v"), QStringLiteral("x")), ERROR_SUCCESS);
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Only64"), 0));
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\CLSID\\{64}"), QString(), QStringLiteral("x")), ERROR_SUCCESS);
  EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\{64}"), 0));
  EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\{64}")));
  // The machine's System branch and the user's hive are never split.
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("System\\Probe"), QStringLiteral("v"), QStringLiteral("s"), 0), ERROR_SUCCESS);
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("System\\Probe"), QStringLiteral("v")), QStringLiteral("s"));
}

// A path beginning with a backslash is refused by open, create and delete alike. Paths that lead
// to a root, to the top of a hive or to Software\Classes can't be deleted, with or without a
// trailing backslash.
TEST(WinRegRoots, LeadingBackslashIsABadPathAndRootsAreNeverEmptied) {
  testkit::TestMachine m;
  ASSERT_EQ(setSz(HKEY_CURRENT_USER, QStringLiteral("Software\\Keep"), QStringLiteral("v"), QStringLiteral("1")), ERROR_SUCCESS);
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Keep"), QStringLiteral("v"), QStringLiteral("1")), ERROR_SUCCESS);
  HKEY h = 0;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, QStringLiteral("\\Software"), 0, KEY_READ, &h), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, QStringLiteral("\\New"), 0, KEY_ALL_ACCESS, &h, nullptr), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, QStringLiteral("\\Software\\Keep")), ERROR_BAD_PATHNAME);
  const QString sid = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1001");
  const struct { HKEY root; const char16_t* key; } roots[] = {
      {HKEY_CURRENT_USER, u"\\"},      {HKEY_CURRENT_USER, u""},   {HKEY_LOCAL_MACHINE, u""},
      {HKEY_LOCAL_MACHINE, u"\\\\"},   {HKEY_CLASSES_ROOT, u""},   {HKEY_CURRENT_CONFIG, u""},
      {HKEY_USERS, u""},               {HKEY_USERS, u".Default"},  {HKEY_USERS, u".Default\\"},
      {HKEY_LOCAL_MACHINE, u"Software\\Classes"},
  };
  for (const auto& r : roots) {
    const QString key = QString::fromUtf16(r.key);
    SCOPED_TRACE(key.toStdString());
    EXPECT_NE(RegDeleteTreeW(r.root, key), ERROR_SUCCESS);
    EXPECT_NE(RegDeleteKeyW(r.root, key), ERROR_SUCCESS);
  }
  EXPECT_NE(RegDeleteTreeW(HKEY_USERS, sid), ERROR_SUCCESS);
  // A delete that reports failure could still have removed keys on its way, so a value below each
  // of the two roots is read back.
  EXPECT_EQ(getSz(HKEY_CURRENT_USER, QStringLiteral("Software\\Keep"), QStringLiteral("v")), QStringLiteral("1"));
  EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Keep"), QStringLiteral("v")), QStringLiteral("1"));
}

// Opening the same path again, right after a change of the tree, sees the change: whatever
// the last open found (the key, or that there is none) is not taken for granted.
TEST(WinReg, TheSameOpenAgainSeesEveryChangeSinceTheLast) {
  const QString key = QStringLiteral("Software\\Acme\\App");
  // before is what getSz reads first, act changes the tree, and after is what the same getSz must
  // read next. A before of "32" also selects the 32-bit view for the reads.
  const struct Case {
    const char* change;
    QString before;
    std::function<void(testkit::TestMachine&)> act;
    QString after;
  } cases[] = {
      {"key deleted", QStringLiteral("1"),
       [&](testkit::TestMachine&) { deleteAcme64(); },
       QStringLiteral("<no key>")},
      {"key deleted and made again", QStringLiteral("1"),
       [&](testkit::TestMachine&) {
         deleteAcme64();
         setSz(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), QStringLiteral("2"));
       },
       QStringLiteral("2")},
      {"missing key made", QStringLiteral("<no key>"),
       [&](testkit::TestMachine&) {
         deleteAcme64();
         // The open that finds nothing comes between the delete and the new key.
         EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, key));
         setSz(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), QStringLiteral("3"));
       },
       QStringLiteral("3")},
      {"key made again by another thread", QStringLiteral("1"),
       [&](testkit::TestMachine&) {
         std::thread other([&] {
           deleteAcme64();
           setSz(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), QStringLiteral("4"));
         });
         other.join();
       },
       QStringLiteral("4")},
      {"another machine made current", QStringLiteral("1"),
       [&](testkit::TestMachine&) {}, QStringLiteral("5")},
      {"machine switched to 32 bits (no more redirection)", QStringLiteral("32"),
       [&](testkit::TestMachine& m) { m.machine()->registry().setWin64(false); }, QStringLiteral("1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    testkit::TestMachine m;
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), QStringLiteral("1")), ERROR_SUCCESS);
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), QStringLiteral("32"), KEY_WOW64_32KEY), ERROR_SUCCESS);
    // Only the last case reads with 0. While the machine is a 64-bit one, this leads to the 32-bit
    // key and "32"; after setWin64(false) the same open leads to the plain key and "1".
    const REGSAM view = c.before == QStringLiteral("32") ? 0 : KEY_WOW64_64KEY;
    // The key is taken away before the first read, so what is repeated here is a failed open.
    if (c.before == QStringLiteral("<no key>")) deleteAcme64();
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), view), c.before);
    // Twice, so the second read is one the first could have served.
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), view), c.before);
    // Creating a second machine makes it the current one, so the case needs no act. The read has
    // to stand inside this block, while second lives; m and its "1" still exist meanwhile.
    if (QByteArray(c.change).startsWith("another machine")) {
      testkit::TestMachineOptions o;
      o.systemReg = QStringLiteral("[Software\\\\Acme\\\\App] 0\n\"v\"=\"5\"\n");
      testkit::TestMachine second(o);
      EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), view), c.after);
      continue;
    }
    c.act(m);
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, key, QStringLiteral("v"), view), c.after);
  }
}

// The same relative open from a handle, and a hive put in and taken out below HKEY_USERS.
TEST(WinReg, RelativeOpensAndLoadedHivesSeeChanges) {
  testkit::TestMachine m;
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme\\App"), QStringLiteral("v"), QStringLiteral("1")), ERROR_SUCCESS);
  HKEY sw = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, QStringLiteral("Software"), 0, KEY_READ | KEY_WOW64_64KEY, &sw), ERROR_SUCCESS);
  // sw stays open through the delete and the new write, so each relative open starts from the same
  // handle and differs only in what lies below it.
  EXPECT_EQ(getSz(sw, QStringLiteral("Acme\\App"), QStringLiteral("v")), QStringLiteral("1"));
  ASSERT_EQ(deleteAcme64(), ERROR_SUCCESS);
  EXPECT_EQ(getSz(sw, QStringLiteral("Acme\\App"), QStringLiteral("v")), QStringLiteral("<no key>"));
  ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme\\App"), QStringLiteral("v"), QStringLiteral("2")), ERROR_SUCCESS);
  EXPECT_EQ(getSz(sw, QStringLiteral("Acme\\App"), QStringLiteral("v")), QStringLiteral("2"));
  RegCloseKey(sw);

  QTemporaryDir dir;
  // The file object ends with the lambda, which closes it and writes out its buffer, so the
  // content is in the file before the path reaches mountHive.
  const auto hiveFile = [&](const char* name, const char* value) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("WINE REGISTRY Version 2\n\n[K] 0\n\"v\"=\"") + value + "\"\n");
    return path;
  };
  platform::RegistryStore& store = m.machine()->registry();
  ASSERT_EQ(store.mountHive(QStringLiteral("Loaded"), hiveFile("a.reg", "a")), ERROR_SUCCESS);
  EXPECT_EQ(getSz(HKEY_USERS, QStringLiteral("Loaded\\K"), QStringLiteral("v")), QStringLiteral("a"));
  ASSERT_EQ(store.unmountHive(QStringLiteral("Loaded")), ERROR_SUCCESS);
  EXPECT_EQ(getSz(HKEY_USERS, QStringLiteral("Loaded\\K"), QStringLiteral("v")), QStringLiteral("<no key>"));
  // A different file goes in under the same name, so an answer kept from the first hive, or from
  // the time without one, would show as "a" or as a missing key.
  ASSERT_EQ(store.mountHive(QStringLiteral("Loaded"), hiveFile("b.reg", "b")), ERROR_SUCCESS);
  EXPECT_EQ(getSz(HKEY_USERS, QStringLiteral("Loaded\\K"), QStringLiteral("v")), QStringLiteral("b"));
  ASSERT_EQ(store.unmountHive(QStringLiteral("Loaded")), ERROR_SUCCESS);
}

// Threads opening, reading and closing at once (the handle table grows meanwhile, and slots
// are handed from one thread's key to another's): every handle reads its own key, and a
// handle closed by one thread is refused to the next call.
TEST(WinReg, HandlesOfManyThreadsEachNameTheirOwnKey) {
  testkit::TestMachine m;
  constexpr int kThreads = 4;
  for (int t = 0; t < kThreads; ++t)
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\T%1").arg(t), QStringLiteral("v"), QString::number(t)),
              ERROR_SUCCESS);
  std::atomic<int> wrong{0};
  // Each thread reads only its own key, whose value is the thread's number, so data from another
  // thread's key is recognised at once.
  const auto work = [&](int t) {
    const QString path = QStringLiteral("Software\\T%1").arg(t);
    const QByteArray own = utf16(QString::number(t), true);
    std::vector<HKEY> held;
    for (int i = 0; i < 10000; ++i) {
      HKEY h = 0;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &h) != ERROR_SUCCESS) {
        ++wrong;
        continue;
      }
      QByteArray data;
      if (RegQueryValue(h, QStringLiteral("v"), nullptr, &data) != ERROR_SUCCESS || data != own) ++wrong;
      // Some stay open a while, so the table keeps growing and shrinking under the others.
      held.push_back(h);
      // After round i the list holds i handles, up to 36; from i = 37 on each round opens one and
      // closes the oldest. With four threads up to 148 handles are open at once.
      if (held.size() > std::size_t(i % 37)) {
        const HKEY c = held.front();
        held.erase(held.begin());
        // Another thread may have been given the slot between these two calls. The query on c must
        // still be refused and not read that thread's key.
        if (RegCloseKey(c) != ERROR_SUCCESS || RegQueryValue(c, QStringLiteral("v"), nullptr, nullptr) != ERROR_INVALID_HANDLE)
          ++wrong;
      }
    }
    for (HKEY c : held) RegCloseKey(c);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Reading the same value again through the same handle, right after a change, reads what is
// there now: also when values were added before it or the key's values moved in memory.
TEST(WinReg, TheSameReadAgainSeesEveryChangeSinceTheLast) {
  const QString key = QStringLiteral("Software\\Acme");
  const auto set = [&](const QString& name, const QString& text) {
    return setSz(HKEY_LOCAL_MACHINE, key, name, text);
  };
  // Opens a handle of its own, so the change doesn't pass through the handle that reads.
  const auto deleteValue = [&](const QString& name) {
    HKEY h = 0;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &h);
    RegDeleteValueW(h, name);
    RegCloseKey(h);
  };
  const struct Case {
    const char* change;
    std::function<void()> act;
    QString after;
  } cases[] = {
      {"value written anew", [&] { set(QStringLiteral("m"), QStringLiteral("2")); }, QStringLiteral("2")},
      {"value deleted", [&] { deleteValue(QStringLiteral("m")); }, QStringLiteral("<no value>")},
      {"a value added before it", [&] { set(QStringLiteral("a"), QStringLiteral("x")); }, QStringLiteral("1")},
      {"a value before it deleted", [&] { deleteValue(QStringLiteral("b")); }, QStringLiteral("1")},
      {"many values added, the list moved",
       [&] {
         // The names a000 to a199 sort before b and m, which moves m from index 1 to 201 in the
         // key's sorted order.
         for (int i = 0; i < 200; ++i) set(QStringLiteral("a%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("x"));
       },
       QStringLiteral("1")},
      {"value written by another thread",
       [&] {
         std::thread other([&] { set(QStringLiteral("m"), QStringLiteral("3")); });
         other.join();
       },
       QStringLiteral("3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    testkit::TestMachine m;
    // Three values with m in the middle: a new a moves it from index 1 to 2, and deleting b moves
    // it to 0. Its text must stay "1" in both cases.
    ASSERT_EQ(set(QStringLiteral("b"), QStringLiteral("0")), ERROR_SUCCESS);
    ASSERT_EQ(set(QStringLiteral("m"), QStringLiteral("1")), ERROR_SUCCESS);
    ASSERT_EQ(set(QStringLiteral("z"), QStringLiteral("9")), ERROR_SUCCESS);
    HKEY h = 0;
    // One handle serves all the reads of a case; with a new open for each, a stale answer tied to
    // the handle could not show.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_64KEY, &h), ERROR_SUCCESS);
    const auto read = [&] {
      QByteArray d;
      if (RegQueryValue(h, QStringLiteral("m"), nullptr, &d)) return QStringLiteral("<no value>");
      return QString::fromUtf16(reinterpret_cast<const char16_t*>(d.constData()), d.size() / 2 - 1);
    };
    EXPECT_EQ(read(), QStringLiteral("1"));
    EXPECT_EQ(read(), QStringLiteral("1"));
    c.act();
    EXPECT_EQ(read(), c.after);
    RegCloseKey(h);
  }
}
