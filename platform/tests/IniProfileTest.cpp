/*
 * Checks the INI profile functions: how sections and keys are found, how a write edits the file,
 * which encodings survive, and when a parsed file may be reused. Tests put raw bytes at one
 * Windows path on a test machine, call the functions on that path and compare the answers or the
 * bytes left behind. Several lookups are asked both of the functions and of a snapshot, which must
 * agree. Other tests reach the host file itself with POSIX calls to set modes, times and contents
 * behind the functions' back. The settle time for kept files is shared by the whole process, so a
 * test that changes it must put it back.
 */
#include "platform/IniProfile.h"

#include "platform/WinFile.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace win;

namespace {

const QString kFile = QStringLiteral("C:\\Windows\\app.ini");

class IniProfile : public ::testing::Test {
protected:
  testkit::TestMachine machine;

  void write(const QByteArray& content) { machine.writeFile(kFile, content); }
  QByteArray content() const { return machine.readFile(kFile); }
  // The default is a marker no test file contains, so a key that is absent can be told from one
  // that is there with an empty value. Section and key go through Latin-1, so names beyond it need
  // a direct call.
  QString get(const char* section, const char* key, const QString& def = QStringLiteral("<def>")) {
    return GetPrivateProfileStringW(QString::fromLatin1(section), QString::fromLatin1(key), def, kFile);
  }
};

// One file carries all the lookup rules: blanks around names and values are dropped, and quotes go
// only as a matching pair. So "quoted value" loses both its quotes, while a lone opening quote and
// the mixed pair "a' stay as written.
TEST_F(IniProfile, LookupRules) {
  write("top=before any section\r\n"
        "[General]\r\n"
        "  Name  =  Value with spaces  \r\n"
        "dq=\"quoted value\"\r\n"
        "sq='single'\r\n"
        "half=\"open\r\n"
        "mixed=\"a'\r\n"
        "empty=\r\n"
        "dup=first\r\n"
        "DUP=second\r\n"
        ";comment=no\r\n"
        "bare line\r\n"
        "eq=a=b\r\n"
        "[ Spaced ]\r\n"
        "k=v\r\n"
        "[general]\r\n"
        "late=not seen\r\n");
  // In the dup row the first of two equal keys wins, whatever their case. In the eq row the line
  // splits at its first '=', so eq=a=b gives a=b.
  const struct { const char* section; const char* key; QString want; } cases[] = {
      {"GENERAL", "name", QStringLiteral("Value with spaces")},
      {"General", "dq", QStringLiteral("quoted value")},
      {"General", "sq", QStringLiteral("single")},
      {"General", "half", QStringLiteral("\"open")},
      {"General", "mixed", QStringLiteral("\"a'")},
      {"General", "empty", QString()},
      {"General", "dup", QStringLiteral("first")},
      {"General", ";comment", QStringLiteral("<def>")},
      {"General", "eq", QStringLiteral("a=b")},
      {"General", "late", QStringLiteral("<def>")},  // only the first section of a name counts
      {"General", "top", QStringLiteral("<def>")},
      {"Spaced", "k", QStringLiteral("v")},
      {"Missing", "k", QStringLiteral("<def>")},
  };
  // A snapshot of the file answers as the functions do.
  const ProfileSnapshot snapshot(kFile);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(get(c.section, c.key), c.want);
    EXPECT_EQ(snapshot.value(QString::fromLatin1(c.section), QString::fromLatin1(c.key), QStringLiteral("<def>")), c.want);
    // A key is there exactly when the key names list it.
    EXPECT_EQ(snapshot.contains(QString::fromLatin1(c.section), QString::fromLatin1(c.key)),
              GetPrivateProfileKeyNamesW(QString::fromLatin1(c.section), kFile).contains(QString::fromLatin1(c.key), Qt::CaseInsensitive));
  }
  // A key with nothing after its '=' still counts as present.
  EXPECT_TRUE(snapshot.contains(QStringLiteral("general"), QStringLiteral("EMPTY")));
  EXPECT_FALSE(snapshot.contains(QStringLiteral("General"), QStringLiteral("late")));
  // Qt compares a null and an empty QString as equal, so the table above cannot tell them apart.
  // An empty value that was found must come back empty but not null.
  EXPECT_FALSE(get("General", "empty").isNull());
  EXPECT_FALSE(snapshot.value(QStringLiteral("General"), QStringLiteral("empty"), QStringLiteral("<def>")).isNull());
  // The second [general] adds no entry, and the blanks inside [ Spaced ] are gone.
  EXPECT_EQ(GetPrivateProfileSectionNamesW(kFile),
            (QStringList{QStringLiteral("General"), QStringLiteral("Spaced")}));
  EXPECT_EQ(snapshot.sectionNames(), GetPrivateProfileSectionNamesW(kFile));
  // A line without '=' is listed as a key, while the comment, the repeated DUP and the keys of the
  // second [general] are left out.
  EXPECT_EQ(GetPrivateProfileKeyNamesW(QStringLiteral("general"), kFile),
            (QStringList{QStringLiteral("Name"), QStringLiteral("dq"), QStringLiteral("sq"),
                         QStringLiteral("half"), QStringLiteral("mixed"), QStringLiteral("empty"),
                         QStringLiteral("dup"), QStringLiteral("bare line"), QStringLiteral("eq")}));
  const QStringList section = GetPrivateProfileSectionW(QStringLiteral("Spaced"), kFile);
  EXPECT_EQ(section, QStringList{QStringLiteral("k=v")});
  EXPECT_TRUE(ProfileSectionExists(QStringLiteral("spaced"), kFile));
  EXPECT_FALSE(ProfileSectionExists(QStringLiteral("Nope"), kFile));
}

TEST_F(IniProfile, SectionsBeyondAsciiMatchWithoutCase) {
  // The byte order mark is what makes these bytes UTF-8. Capital and small omega differ only in
  // case, so the second header repeats the first one's name.
  write(QByteArray("\xEF\xBB\xBF") + QString::fromUtf16(u"[\u03A9mega]\nx=1\n[\u03C9MEGA]\nx=2\n[Stra\u00DFe]\nk=v\n").toUtf8());
  const ProfileSnapshot snapshot(kFile);
  const QStringList names{QString::fromUtf16(u"\u03A9mega"), QString::fromUtf16(u"Stra\u00DFe")};
  EXPECT_EQ(GetPrivateProfileSectionNamesW(kFile), names);
  EXPECT_EQ(snapshot.sectionNames(), names);
  // The first spelling is letter for letter the second header's, yet the answer must be 1: the
  // first header that matches without case wins over a later exact match.
  for (const QString& section : {QString::fromUtf16(u"\u03C9MEGA"), QString::fromUtf16(u"\u03A9MEGA")}) {
    EXPECT_EQ(GetPrivateProfileStringW(section, QStringLiteral("X"), QString(), kFile), QStringLiteral("1"));
    EXPECT_EQ(snapshot.value(section, QStringLiteral("X"), QString()), QStringLiteral("1"));
  }
  // The sharp s is the same character on both sides and only the letters around it change case, so
  // this does not ask for a match with "SS".
  EXPECT_EQ(snapshot.value(QString::fromUtf16(u"STRA\u00DFE"), QStringLiteral("k"), QString()), QStringLiteral("v"));
}

TEST_F(IniProfile, IntegerReads) {
  write("[N]\r\na=42\r\nb=-3\r\nc=12abc\r\nd=abc\r\n");
  const QString s = QStringLiteral("N");
  EXPECT_EQ(GetPrivateProfileIntW(s, QStringLiteral("a"), 7, kFile), 42u);
  // The result is unsigned, so -3 arrives wrapped around and the cast brings it back.
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(s, QStringLiteral("b"), 7, kFile)), -3);
  // Reading stops at the first character that is no digit, so 12abc gives 12.
  EXPECT_EQ(GetPrivateProfileIntW(s, QStringLiteral("c"), 7, kFile), 12u);
  // A value without leading digits gives 0, not the default of 7; the default is for a key that is
  // absent, as with e below.
  EXPECT_EQ(GetPrivateProfileIntW(s, QStringLiteral("d"), 7, kFile), 0u);
  EXPECT_EQ(GetPrivateProfileIntW(s, QStringLiteral("e"), 7, kFile), 7u);
}

TEST_F(IniProfile, MissingFileReadsEmptyAndAWriteCreatesItInAnsi) {
  EXPECT_EQ(get("S", "k"), QStringLiteral("<def>"));
  EXPECT_TRUE(GetPrivateProfileSectionNamesW(kFile).isEmpty());
  // A snapshot of a missing file is usable: it has no sections and answers with the default.
  EXPECT_TRUE(ProfileSnapshot(kFile).sectionNames().isEmpty());
  EXPECT_EQ(ProfileSnapshot(kFile).value(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("<def>")), QStringLiteral("<def>"));
  ASSERT_TRUE(WritePrivateProfileStringW(QStringLiteral("S"), QStringLiteral("k"),
                                         QStringLiteral("caf\u00e9"), kFile));
  // The new file has no byte order mark, ends its lines with CR LF and stores the accented letter
  // as the single byte E9.
  EXPECT_EQ(content(), QByteArray("[S]\r\nk=caf\xE9\r\n"));
}

TEST_F(IniProfile, WritesKeepEverythingElse) {
  write("; header comment\n[A]\nx=1\n; inside\n\n[B]\ny=2\n");
  // The names match without case and the line keeps the file's spelling: writing X changes x=1 to
  // x=10 and adds no second key.
  ASSERT_TRUE(WritePrivateProfileStringW(QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("10"), kFile));
  ASSERT_TRUE(WritePrivateProfileStringW(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("3"), kFile));
  ASSERT_TRUE(WritePrivateProfileStringW(QStringLiteral("C"), QStringLiteral("w"), QStringLiteral("4"), kFile));
  // Line breaks stay as the file had them; the new key sits before the blank separator.
  EXPECT_EQ(content(), QByteArray("; header comment\n[A]\nx=10\n; inside\nz=3\n\n[B]\ny=2\n[C]\nw=4\n"));

  // A null value removes the key, and a null key removes the whole section. Removing a section
  // that is not there succeeds and changes nothing.
  ASSERT_TRUE(WritePrivateProfileStringW(QStringLiteral("A"), QStringLiteral("x"), QString(), kFile));
  ASSERT_TRUE(WritePrivateProfileStringW(QStringLiteral("B"), QString(), QString(), kFile));
  ASSERT_TRUE(WritePrivateProfileStringW(QStringLiteral("Gone"), QString(), QString(), kFile));
  EXPECT_EQ(content(), QByteArray("; header comment\n[A]\n; inside\nz=3\n\n[C]\nw=4\n"));
}

// A write makes a new file and renames it over the old one: a reader (or a process killed
// half-way) sees the old or the new file, never one cut short. The file keeps its mode and DOS
// attributes, and nothing is left beside it.
TEST_F(IniProfile, WritesReplaceTheFileWholeAndKeepItsModeAndAttributes) {
  write("[A]\r\nx=1\r\n");
  const QByteArray host = QFile::encodeName(machine.hostPath(kFile));
  ASSERT_EQ(::chmod(host.constData(), 0640), 0);
  ASSERT_TRUE(SetFileAttributesW(kFile, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // This descriptor stays on the old file when another is renamed over its name. Had the write
  // changed the file in place, the read below would find x=22 through it.
  const int reader = ::open(host.constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(WritePrivateProfileStringW(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("22"), kFile));
  char old[64] = {};
  const ssize_t n = ::pread(reader, old, sizeof old, 0);
  ::close(reader);
  // A failed read gives -1, and QByteArray takes a negative length to mean text up to the first
  // zero byte, so it is raised to 0.
  EXPECT_EQ(QByteArray(old, int(qMax<ssize_t>(n, 0))), QByteArray("[A]\r\nx=1\r\n"));
  EXPECT_EQ(content(), QByteArray("[A]\r\nx=22\r\n"));
  struct stat st {};
  ASSERT_EQ(::stat(host.constData(), &st), 0);
  // The mask drops the file type bits that stat puts in the same field.
  EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
  EXPECT_EQ(GetFileAttributesW(kFile), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // The pattern also matches names that go on after app.ini, so a working file left there under
  // such a name would show up as a second entry.
  EXPECT_EQ(QDir(QFileInfo(QFile::decodeName(host)).path()).entryList({QStringLiteral("app.ini*")}, QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("app.ini")});
}

// Each part starts with a file in another encoding, reads it, writes one key and compares the
// whole file: UTF-16 with a mark, UTF-8 with a mark, then bytes without one.
TEST_F(IniProfile, EncodingsAreKept) {
  const QString wide = QString::fromUtf16(u"[Lang]\r\nName=\u0420\u0443\u0441\r\n");
  write(testkit::utf16WithBom(wide));
  EXPECT_EQ(get("lang", "name"), QString::fromUtf16(u"\u0420\u0443\u0441"));
  ASSERT_TRUE(WritePrivateProfileStringW(QStringLiteral("Lang"), QStringLiteral("Euro"),
                                         QString::fromUtf16(u"\u20AC"), kFile));
  EXPECT_EQ(content(), testkit::utf16WithBom(wide + QString::fromUtf16(u"Euro=\u20AC\r\n")));

  write("\xEF\xBB\xBF[U]\r\nk=\xC3\xA4\r\n");
  EXPECT_EQ(get("U", "k"), QStringLiteral("\u00e4"));
  ASSERT_TRUE(WritePrivateProfileStringW(QStringLiteral("U"), QStringLiteral("k"), QStringLiteral("\u00f6"), kFile));
  EXPECT_EQ(content(), QByteArray("\xEF\xBB\xBF[U]\r\nk=\xC3\xB6\r\n"));

  // Without a mark the bytes are read by the ANSI code page, where 80 is the euro sign; in Latin-1
  // it would be a control character.
  write("[A]\r\nk=\x80\xE9\r\n");
  EXPECT_EQ(get("A", "k"), QString::fromUtf16(u"\u20AC\u00e9"));
  // This character has no byte in that code page. The write still succeeds and stores '?', and the
  // bytes of the other line stay as they were.
  ASSERT_TRUE(WritePrivateProfileStringW(QStringLiteral("A"), QStringLiteral("j"),
                                         QString::fromUtf16(u"\u65E5"), kFile));
  EXPECT_EQ(content(), QByteArray("[A]\r\nk=\x80\xE9\r\nj=?\r\n"));
}

TEST_F(IniProfile, RefusedWrites) {
  write("[A]\r\nk=1\r\n");
  // Written as given, the first four rows would read back as something else: the value would open
  // a section [B], "A]x" would close its header early, a=b would become key a, and ;k a comment.
  // The last row names no section at all.
  const struct { QString section; QString key; QString value; } cases[] = {
      {QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("1\r\n[B]\r\nx=2")},
      {QStringLiteral("A]x"), QStringLiteral("k"), QStringLiteral("1")},
      {QStringLiteral("A"), QStringLiteral("a=b"), QStringLiteral("1")},
      {QStringLiteral("A"), QStringLiteral(";k"), QStringLiteral("1")},
      {QString(), QStringLiteral("k"), QStringLiteral("1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section.toStdString() + "/" + c.key.toStdString());
    EXPECT_FALSE(WritePrivateProfileStringW(c.section, c.key, c.value, kFile));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  // The arguments are valid from here on, so the refusal must come from the file's attribute and
  // carry another error code.
  ASSERT_TRUE(SetFileAttributesW(kFile, FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(WritePrivateProfileStringW(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2"), kFile));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(WritePrivateProfileStringW(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2"),
                                          QStringLiteral("C:\\No\\Such\\Folder\\x.ini")));
  // One check at the end covers all the refusals above: none of them may have changed a byte.
  EXPECT_EQ(content(), QByteArray("[A]\r\nk=1\r\n"));
}

TEST_F(IniProfile, ReadProfileTextDecodesByByteOrderMark) {
  write(testkit::utf16WithBom(QStringLiteral("a\r\nb")));
  QString text;
  ASSERT_TRUE(ReadProfileText(kFile, &text));
  // The mark is not part of the text, and the line breaks come through unchanged.
  EXPECT_EQ(text, QStringLiteral("a\r\nb"));
  EXPECT_FALSE(ReadProfileText(QStringLiteral("C:\\Windows\\none.ini"), &text));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

} // namespace

namespace {

// Sets access and modification time to a whole second with no nanoseconds, so that two files can
// be given exactly equal times. A failed ASSERT here leaves only this helper; the calling test
// goes on.
void setModified(const QByteArray& host, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, host.constData(), times, 0), 0);
}

// Truncating and writing keeps the file's inode, unlike a rename over it, so only size and times
// can give the change away. The write is checked with EXPECT so that the descriptor is closed even
// when it fails.
void rewriteInPlace(const QByteArray& host, const QByteArray& bytes) {
  const int fd = ::open(host.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
  ::close(fd);
}

} // namespace

// Reads may keep a parsed file, but every way the file can change is read anew: a kept file is
// never read stale.
TEST_F(IniProfile, ChangedFilesAreReadAnewAfterBeingKept) {
  // With no settle time a file written a moment ago may be kept at once; otherwise the first read
  // might keep nothing and the cases would prove little.
  SetProfileCacheSettleMs(0);
  // The guard also runs when an ASSERT leaves the test early, so later tests do not inherit the
  // zero.
  const auto restore = qScopeGuard([] { SetProfileCacheSettleMs(3000); });
  const QByteArray host = QFile::encodeName(machine.hostPath(kFile));
  // Each change leaves another trace: a later time at the same 13 bytes, another size, or another
  // file under the same name with size and modification time equal.
  const struct {
    const char* change;
    std::function<void()> apply;
  } cases[] = {
      {"same size, rewritten in place at a later time",
       [&] {
         rewriteInPlace(host, "[s]\r\nk=bbbb\r\n");
         setModified(host, 2000000000);
       }},
      {"another size", [&] { rewriteInPlace(host, "[s]\r\nk=bbbb-longer\r\n"); }},
      {"replaced by another file of the same size and time",
       [&] {
         struct stat st {};
         ASSERT_EQ(::stat(host.constData(), &st), 0);
         const QByteArray beside = host + ".new";
         QFile f(QFile::decodeName(beside));
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("[s]\r\nk=bbbb\r\n");
         f.close();
         // Whole seconds are enough here, because the loop below gave the original a time without
         // nanoseconds.
         setModified(beside, st.st_mtim.tv_sec);
         ASSERT_EQ(::rename(beside.constData(), host.constData()), 0);
       }},
      {"written through the profile functions",
       [&] { ASSERT_TRUE(WritePrivateProfileStringW(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("bbbb"), kFile)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // Every case starts from the same content and the same old time, whatever the case before it
    // left.
    write("[s]\r\nk=aaaa\r\n");
    setModified(host, 1000000000);
    // These two reads give the file its chance to be kept; without them the read after the change
    // would have nothing stale to return.
    ASSERT_EQ(get("s", "k"), QStringLiteral("aaaa"));
    ASSERT_EQ(GetPrivateProfileKeyNamesW(QStringLiteral("s"), kFile), QStringList{QStringLiteral("k")});
    c.apply();
    // Only the start is compared, since the case with another size writes a longer value.
    const QString now = get("s", "k");
    EXPECT_TRUE(now.startsWith(QStringLiteral("bbbb"))) << qPrintable(now);
  }
}

// A file changed moments ago is not kept: a rewrite in the same clock tick may leave its size
// and times as they were.
TEST_F(IniProfile, RecentlyChangedFilesAreNotKept) {
  const QByteArray host = QFile::encodeName(machine.hostPath(kFile));
  write("[s]\r\nk=aaaa\r\n");
  struct stat before {};
  ASSERT_EQ(::stat(host.constData(), &before), 0);
  ASSERT_EQ(get("s", "k"), QStringLiteral("aaaa"));
  rewriteInPlace(host, "[s]\r\nk=bbbb\r\n");
  // Puts the old times back to the nanosecond. Inode, size and modification time now all match
  // what the first read saw, so comparing those could not reveal the new content.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, host.constData(), times, 0), 0);
  EXPECT_EQ(get("s", "k"), QStringLiteral("bbbb"));
}
