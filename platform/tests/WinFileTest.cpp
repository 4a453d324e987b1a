/*
 * Checks how Windows file attributes map onto a Linux file. Hidden, system and archive are kept as
 * hex text in the extended attribute user.DOSATTRIB, while read-only lives in the permission bits.
 * The text format is tested by itself first; the fixture's tests then set attributes through the
 * Windows calls and look at the same file from the host side, or change the host side and ask the
 * Windows calls. They need a file system with user attributes and are skipped elsewhere.
 */
#include "platform/WinFile.h"

#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace win;

namespace {

TEST(DosAttrib, ParsesWhatWineWrites) {
  struct Case {
    QByteArray value;
    DWORD expected;
  };
  // The value must start with "0x" and go on with hex digits, or it counts as no attributes; a
  // closing NUL is accepted. In 0x13 the bits 0x10 (directory) and 0x1 (read-only) are masked off,
  // which leaves 0x2.
  const Case cases[] = {
      {"0x22", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
      {"0x6", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
      {QByteArray("0x2\0", 4), FILE_ATTRIBUTE_HIDDEN},
      // Only what the attribute may carry: no directory or read-only bits.
      {"0x13", FILE_ATTRIBUTE_HIDDEN},
      {"0x", 0},
      {"22", 0},
      {"0xZZ", 0},
      {QByteArray("\x03\x00\x03\x00", 4), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::DosAttrib::parse(c.value), c.expected) << c.value.toHex().constData();
  EXPECT_EQ(platform::DosAttrib::format(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), QByteArray("0x6"));
  // The same mask applies when writing: 0x21 goes out as "0x20".
  EXPECT_EQ(platform::DosAttrib::format(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY), QByteArray("0x20"));
}

class WinFileAttributes : public ::testing::Test {
protected:
  void SetUp() override {
    machine.writeFile(u"C:\\Data\\file.txt"_s, "x");
    host = QFile::encodeName(machine.hostPath(u"C:\\Data\\file.txt"_s));
    // Skip where the file system keeps no user attributes.
    if (::setxattr(host.constData(), "user.trv_probe", "1", 1, 0) != 0 && errno == ENOTSUP)
      GTEST_SKIP() << "no user extended attributes here";
    ::removexattr(host.constData(), "user.trv_probe");
  }
  // A missing attribute gives a null array, which `isNull` tells apart from one that is present
  // but empty.
  QByteArray rawDosAttrib() const {
    char buffer[64];
    const ssize_t n = ::getxattr(host.constData(), "user.DOSATTRIB", buffer, sizeof buffer);
    return n < 0 ? QByteArray() : QByteArray(buffer, int(n));
  }
  // Permission bits only, without the file type.
  mode_t mode() const {
    struct stat st {};
    ::stat(host.constData(), &st);
    return st.st_mode & 0777;
  }

  testkit::TestMachine machine;
  QByteArray host;
};

TEST_F(WinFileAttributes, PlainFileIsNormal) {
  // The path's case differs from the file's on purpose. NORMAL stands for "no other attribute" and
  // is not stored anywhere.
  EXPECT_EQ(GetFileAttributesW(u"C:\\data\\FILE.TXT"_s), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
}

TEST_F(WinFileAttributes, HiddenSystemArchiveGoToTheExtendedAttribute) {
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\file.txt"_s,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
  // 0x2 + 0x4 + 0x20.
  EXPECT_EQ(rawDosAttrib(), QByteArray("0x26"));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\file.txt"_s),
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);

  // Clearing them removes the attribute, as Wine does.
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\file.txt"_s, FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(rawDosAttrib().isNull());
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\file.txt"_s), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WinFileAttributes, ReadOnlyIsTheModeBits) {
  ::chmod(host.constData(), 0664);
  ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\file.txt"_s, FILE_ATTRIBUTE_READONLY));
  // All three write bits go, not just the owner's.
  EXPECT_EQ(mode(), mode_t(0444));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\file.txt"_s), FILE_ATTRIBUTE_READONLY);
  // Read-only stays out of the extended attribute.
  EXPECT_TRUE(rawDosAttrib().isNull());

  ASSERT_TRUE(SetFileAttributesW(u"C:\\Data\\file.txt"_s, FILE_ATTRIBUTE_ARCHIVE));
  // Not the 0664 from the start: the group's write bit is not remembered.
  EXPECT_EQ(mode(), mode_t(0644));
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\file.txt"_s), FILE_ATTRIBUTE_ARCHIVE);

  // The owner's write bit alone decides.
  ::chmod(host.constData(), 0466);
  // 0466 lets group and others write, yet the file reads as read-only.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\file.txt"_s) & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
}

TEST_F(WinFileAttributes, FoldersAndMissingPaths) {
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data"_s) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(DirectoryExists(u"C:\\DATA"_s));
  EXPECT_FALSE(FileExists(u"C:\\Data"_s));
  EXPECT_TRUE(FileExists(u"C:\\Data\\file.txt"_s));

  // A missing file in an existing folder and a missing folder give different errors; an unknown
  // drive counts as a missing path.
  EXPECT_EQ(GetFileAttributesW(u"C:\\Data\\none.txt"_s), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(u"C:\\NoFolder\\none.txt"_s), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(SetFileAttributesW(u"Q:\\x"_s, FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

  // Each thread has its own last error.
  DWORD seen = 99;
  std::thread([&] { seen = GetLastError(); }).join();
  EXPECT_EQ(seen, DWORD(0));
}

} // namespace
