#include "platform/WinPath.h"

#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

#include <thread>
#include "tests/testkit/PrintQt.h"

using namespace Qt::StringLiterals;
namespace WinPath = platform::WinPath;

namespace {

struct TextCase {
  const char16_t* input;
  const char16_t* expected;
};

TEST(WinPath, NormalizeTable) {
  const TextCase cases[] = {
      {u"C:/a//b\\.\\c\\..\\d", u"C:\\a\\b\\d"},
      {u"c:\\", u"C:\\"},
      {u"C:\\Windows\\", u"C:\\Windows"},
      {u"C:\\..\\..\\x", u"C:\\x"},
      {u"\\\\?\\C:\\x\\..\\y", u"C:\\y"},
      {u"\\\\?\\UNC\\srv\\share\\a", u"\\\\srv\\share\\a"},
      {u"\\\\srv\\share\\a\\..\\b", u"\\\\srv\\share\\b"},
      {u"a\\..\\..\\b", u"..\\b"},
      {u"\\x\\.\\y", u"\\x\\y"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(WinPath::normalize(QString::fromUtf16(c.input)), QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.input).toStdString();
}

TEST(WinPath, AbsoluteAndLongPrefix) {
  EXPECT_TRUE(WinPath::isAbsolute(u"C:\\x"_s));
  EXPECT_TRUE(WinPath::isAbsolute(u"d:/x"_s));
  EXPECT_TRUE(WinPath::isAbsolute(u"\\\\?\\C:\\x"_s));
  EXPECT_FALSE(WinPath::isAbsolute(u"C:x"_s));
  EXPECT_FALSE(WinPath::isAbsolute(u"x\\y"_s));
  EXPECT_FALSE(WinPath::isAbsolute(u"\\\\srv\\share\\x"_s));
  EXPECT_EQ(WinPath::stripLongPrefix(u"\\\\?\\C:\\x"_s), u"C:\\x"_s);
  EXPECT_EQ(WinPath::stripLongPrefix(u"\\\\.\\C:\\x"_s), u"C:\\x"_s);
  // Device names stay devices.
  EXPECT_EQ(WinPath::stripLongPrefix(u"\\\\.\\PhysicalDrive0"_s), u"\\\\.\\PhysicalDrive0"_s);
}

TEST(WinPath, RedirectionTableOfA64BitMachine) {
  const TextCase cases[] = {
      {u"C:\\Windows\\System32\\a.dll", u"C:\\Windows\\SysWOW64\\a.dll"},
      {u"c:\\windows\\system32", u"C:\\windows\\SysWOW64"},
      {u"C:\\Windows\\System32\\drivers\\etc\\hosts", u"C:\\Windows\\System32\\drivers\\etc\\hosts"},
      {u"C:\\Windows\\System32\\drivers\\x.sys", u"C:\\Windows\\SysWOW64\\drivers\\x.sys"},
      {u"C:\\Windows\\System32\\spool\\PRINTERS", u"C:\\Windows\\System32\\spool\\PRINTERS"},
      {u"C:\\Windows\\Sysnative\\cmd.exe", u"C:\\Windows\\System32\\cmd.exe"},
      {u"C:\\Windows\\System32x\\a", u"C:\\Windows\\System32x\\a"},
      {u"D:\\Windows\\System32\\a", u"D:\\Windows\\System32\\a"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(WinPath::applyFsRedirection(QString::fromUtf16(c.input), true),
              QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.input).toStdString();
  EXPECT_EQ(WinPath::applyFsRedirection(u"C:\\Windows\\System32\\a.dll"_s, false),
            u"C:\\Windows\\System32\\a.dll"_s);

  const bool previous = WinPath::setFsRedirection(false);
  EXPECT_TRUE(previous);
  EXPECT_EQ(WinPath::applyFsRedirection(u"C:\\Windows\\System32\\a.dll"_s, true),
            u"C:\\Windows\\System32\\a.dll"_s);
  // The switch belongs to the thread that set it.
  bool otherThread = false;
  std::thread([&] { otherThread = WinPath::fsRedirectionEnabled(); }).join();
  EXPECT_TRUE(otherThread);
  WinPath::setFsRedirection(true);
}

// A prefix built by hand: drive C: relative, D: absolute, Z: the host root.
class WinPathPrefix : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    prefix = dir.path() + u"/prefix"_s;
    ASSERT_TRUE(QDir().mkpath(prefix + u"/drive_c/Program Files/Some App"_s));
    ASSERT_TRUE(QDir().mkpath(prefix + u"/dosdevices"_s));
    ASSERT_TRUE(QDir().mkpath(dir.path() + u"/other"_s));
    ASSERT_TRUE(QFile::link(u"../drive_c"_s, prefix + u"/dosdevices/c:"_s));
    ASSERT_TRUE(QFile::link(dir.path() + u"/other"_s, prefix + u"/dosdevices/d:"_s));
    ASSERT_TRUE(QFile::link(u"/"_s, prefix + u"/dosdevices/z:"_s));
    QFile file(prefix + u"/drive_c/Program Files/Some App/Data.INI"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QString drive(const QString& rest) const { return QDir::cleanPath(prefix + u"/drive_c/"_s + rest); }

  QTemporaryDir dir;
  QString prefix;
};

TEST_F(WinPathPrefix, MapsComponentsInAnyCase) {
  const TextCase cases[] = {
      {u"C:\\program files\\SOME APP\\data.ini", u"Program Files/Some App/Data.INI"},
      {u"c:/Program Files/Some App/Data.INI", u"Program Files/Some App/Data.INI"},
      {u"\\\\?\\C:\\PROGRAM FILES\\some app", u"Program Files/Some App"},
      // A missing name keeps its spelling, and so does everything below it.
      {u"C:\\Program Files\\some app\\New.txt", u"Program Files/Some App/New.txt"},
      {u"C:\\PROGRAM FILES\\Gone\\Sub\\x", u"Program Files/Gone/Sub/x"},
      // ".." stops at the drive's root.
      {u"C:\\..\\..\\Program Files", u"Program Files"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(WinPath::toHost(prefix, QString::fromUtf16(c.input)), drive(QString::fromUtf16(c.expected)))
        << QString::fromUtf16(c.input).toStdString();
  EXPECT_EQ(WinPath::toHost(prefix, u"C:\\"_s), QDir::cleanPath(prefix + u"/drive_c"_s));
}

TEST_F(WinPathPrefix, DrivesFollowTheirLinks) {
  EXPECT_EQ(WinPath::toHost(prefix, u"D:\\x.txt"_s), dir.path() + u"/other/x.txt"_s);
  EXPECT_EQ(WinPath::toHost(prefix, u"Z:\\etc\\hostname"_s), u"/etc/hostname"_s);
  EXPECT_TRUE(WinPath::toHost(prefix, u"Q:\\x"_s).isEmpty());
  EXPECT_TRUE(WinPath::toHost(prefix, u"\\\\server\\share\\x"_s).isEmpty());
  EXPECT_TRUE(WinPath::toHost(prefix, u"relative\\x"_s).isEmpty());

  // A link changed on disk is seen at once.
  ASSERT_TRUE(QFile::remove(prefix + u"/dosdevices/d:"_s));
  EXPECT_TRUE(WinPath::toHost(prefix, u"D:\\x.txt"_s).isEmpty());
}

// A scan's lookup cache answers as the disk does: the same host path for every kind of name,
// names differing only in case resolved to the same one, nested caches, and nothing cached
// once the scan's cache is gone.
TEST_F(WinPathPrefix, LookupCacheAnswersAsTheDiskDoes) {
  ASSERT_TRUE(QDir().mkpath(prefix + u"/drive_c/Twins/b"_s));
  ASSERT_TRUE(QDir().mkpath(prefix + u"/drive_c/Twins/B"_s));
  ASSERT_TRUE(QDir().mkpath(prefix + u"/drive_c/Straße/Ärger"_s));
  ASSERT_TRUE(QFile::link(u"/nonexistent-target"_s, prefix + u"/drive_c/Twins/Dangling"_s));
  const char16_t* inputs[] = {
      u"C:\\program files\\SOME APP\\data.ini", u"C:\\Program Files\\Some App\\Data.INI",
      u"C:\\PROGRAM FILES\\Gone\\Sub\\x",       u"C:\\twins\\b\\x",
      u"C:\\twins\\B\\x",                        u"C:\\TWINS\\b",
      u"C:\\twins\\dangling",                    u"C:\\Twins\\Dangling\\below",
      u"C:\\STRASSE\\x",                         u"C:\\straße\\ärger",
      u"C:\\STRAßE\\ÄRGER\\new.txt",             u"D:\\x.txt",
      u"Q:\\x",                                  u"C:\\",
  };
  QStringList uncached;
  for (const char16_t* in : inputs)
    uncached << WinPath::toHost(prefix, QString::fromUtf16(in));
  {
    const WinPath::LookupCache cache;
    for (int round = 0; round < 2; ++round)
      for (int i = 0; i < int(std::size(inputs)); ++i)
        EXPECT_EQ(WinPath::toHost(prefix, QString::fromUtf16(inputs[i])), uncached[i])
            << QString::fromUtf16(inputs[i]).toStdString() << " round " << round;
    {
      const WinPath::LookupCache inner;
      EXPECT_EQ(WinPath::toHost(prefix, u"C:\\straße\\ärger"_s), drive(u"Straße/Ärger"_s));
    }
    // Within the scan a folder made meanwhile may go unseen; after it, it is found.
    ASSERT_TRUE(QDir().mkpath(prefix + u"/drive_c/Later"_s));
    EXPECT_EQ(WinPath::toHost(prefix, u"C:\\later"_s), drive(u"later"_s));
  }
  EXPECT_EQ(WinPath::toHost(prefix, u"C:\\later"_s), drive(u"Later"_s));
  // Another thread does not see the cache of this one.
  const WinPath::LookupCache cache;
  EXPECT_EQ(WinPath::toHost(prefix, u"C:\\twins\\b"_s), drive(u"Twins/b"_s));
  ASSERT_TRUE(QDir().mkpath(prefix + u"/drive_c/Twins/Fresh"_s));
  QString seen;
  std::thread other([&] { seen = WinPath::toHost(prefix, u"C:\\TWINS\\fresh"_s); });
  other.join();
  EXPECT_EQ(seen, drive(u"Twins/Fresh"_s));
}

// Of names that differ only in case, none as written, the first by name is taken, whatever
// order the folder lists them in; with and without a scan's cache.
TEST_F(WinPathPrefix, NameInAnyCaseIsTheFirstOfItsTwinsByName) {
  for (const char16_t* name : {u"Ab", u"ab", u"aB"})
    ASSERT_TRUE(QDir().mkpath(prefix + u"/drive_c/Trio/"_s + QString::fromUtf16(name) + u"/x"_s));
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    std::optional<WinPath::LookupCache> cache;
    if (cached) cache.emplace();
    EXPECT_EQ(WinPath::toHost(prefix, u"C:\\TRIO\\AB\\X"_s), drive(u"Trio/Ab/x"_s));
    EXPECT_EQ(WinPath::toHost(prefix, u"C:\\trio\\aB\\X"_s), drive(u"Trio/aB/x"_s));
  }
}

TEST(WinPathMachine, ToWindowsPrefersTheLongestDrive) {
  testkit::TestMachine machine;
  const QString driveC = QDir::cleanPath(machine.prefix() + u"/drive_c"_s);
  EXPECT_EQ(WinPath::toWindows(driveC + u"/Users/tester/a.txt"_s), u"C:\\Users\\tester\\a.txt"_s);
  EXPECT_EQ(WinPath::toWindows(driveC), u"C:\\"_s);
  EXPECT_EQ(WinPath::toWindows(u"/usr/share/x"_s), u"Z:\\usr\\share\\x"_s);
  // Reached through the dosdevices link itself, it is still drive C:.
  EXPECT_EQ(WinPath::toWindows(machine.prefix() + u"/dosdevices/c:/Windows"_s), u"C:\\Windows"_s);
}

TEST(WinPathMachine, System32OfA64BitMachineIsSysWow64UnlessSwitchedOff) {
  testkit::TestMachineOptions options;
  options.win64 = true;
  testkit::TestMachine machine(options);
  const QString driveC = QDir::cleanPath(machine.prefix() + u"/drive_c"_s);
  QDir().mkpath(driveC + u"/Windows/System32"_s);
  QDir().mkpath(driveC + u"/Windows/SysWOW64"_s);

  EXPECT_EQ(WinPath::toHost(u"C:\\Windows\\System32\\x.dll"_s), driveC + u"/Windows/SysWOW64/x.dll"_s);
  WinPath::setFsRedirection(false);
  EXPECT_EQ(WinPath::toHost(u"C:\\Windows\\System32\\x.dll"_s), driveC + u"/Windows/System32/x.dll"_s);
  WinPath::setFsRedirection(true);
}

// Which System32 the program reads, by the kind of prefix: a 32-bit one, a 64-bit one with the
// 32-bit system in SysWOW64 (Windows, or Wine with 32-bit support), and a 64-bit one without it
// (Wine built without 32-bit support leaves SysWOW64 empty), where the program reads as the
// 64-bit process it would have to be.
TEST(WinPathMachine, RedirectionByKindOfPrefix) {
  struct Case {
    const char* name;
    bool win64;
    bool nativeNtdll;
    int wowFolder;  // 0 none, 1 empty, 2 with the 32-bit ntdll.dll
    bool redirected;
  };
  const Case cases[] = {
      {"win32", false, true, 0, false},
      {"win64 with SysWOW64", true, true, 2, true},
      {"win64, empty SysWOW64", true, true, 1, false},
      {"win64 without SysWOW64", true, true, 0, false},
      {"win64 with SysWOW64 alone", true, false, 2, true},
      {"win64 with neither", true, false, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TestMachineOptions options;
    options.win64 = c.win64;
    testkit::TestMachine machine(options);
    const QString windows = QDir::cleanPath(machine.prefix() + u"/drive_c/windows"_s);
    // Wine's spelling alone, so no second folder in another case answers.
    QDir(machine.prefix() + u"/drive_c/Windows"_s).removeRecursively();
    QDir(windows).removeRecursively();
    QDir().mkpath(windows + u"/system32"_s);
    if (c.nativeNtdll)
      machine.writeFile(u"C:\\windows\\system32\\ntdll.dll"_s, "MZ");
    machine.writeFile(u"C:\\windows\\system32\\shdocvw.dll"_s, "native");
    if (c.wowFolder > 0)
      QDir().mkpath(windows + u"/syswow64"_s);
    if (c.wowFolder == 2) {
      machine.writeFile(u"C:\\windows\\syswow64\\ntdll.dll"_s, "MZ");
      machine.writeFile(u"C:\\windows\\syswow64\\shdocvw.dll"_s, "wow");
    }
    machine.reopen();

    EXPECT_EQ(WinPath::hasWow64System(machine.prefix()), !c.nativeNtdll || c.wowFolder == 2);
    const QString host = WinPath::toHost(u"C:\\Windows\\System32\\shdocvw.dll"_s);
    EXPECT_EQ(host, windows + (c.redirected ? u"/syswow64/shdocvw.dll"_s : u"/system32/shdocvw.dll"_s));
    QFile f(host);
    if (c.wowFolder == 2 || !c.redirected) {
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), c.redirected ? QByteArray("wow") : QByteArray("native"));
    }
    // Sysnative is the 32-bit program's name for the native folder; a 64-bit one has none.
    EXPECT_EQ(WinPath::toHost(u"C:\\Windows\\Sysnative\\shdocvw.dll"_s),
              c.redirected ? windows + u"/system32/shdocvw.dll"_s : windows + u"/Sysnative/shdocvw.dll"_s);
    // Switching redirection off reads the native folder in every kind.
    const bool previous = WinPath::setFsRedirection(false);
    EXPECT_EQ(WinPath::toHost(u"C:\\Windows\\System32\\shdocvw.dll"_s), windows + u"/system32/shdocvw.dll"_s);
    WinPath::setFsRedirection(previous);
  }
}

TEST(WinPathMachine, A32BitMachineHasNoRedirection) {
  testkit::TestMachineOptions options;
  options.win64 = false;
  testkit::TestMachine machine(options);
  const QString driveC = QDir::cleanPath(machine.prefix() + u"/drive_c"_s);
  QDir().mkpath(driveC + u"/Windows/System32"_s);
  EXPECT_EQ(WinPath::toHost(u"C:\\Windows\\System32\\x.dll"_s), driveC + u"/Windows/System32/x.dll"_s);
}

} // namespace
