// The stream scanner: attributes and Wine's stream files of a test machine, a stream a Windows
// program writes under Wine on a real prefix, and deleting streams while files stay.
#include "drivetools/undelete/nogui_ADS.h"

#include "foundation/global.h"
#include "platform/Machine.h"
#include "platform/WinFileOps.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <sys/xattr.h>

using namespace Qt::StringLiterals;

namespace {

// Keys each root row as path, colon, stream name, such as "C:\data\b.doc:secret". Two rows with
// the same key would fold into one entry. The values point into the tree's own node data, so the
// map must not be used once those rows are gone.
QMap<QString, const TTreeData_ADS*> rowsOf(TVirtualTreeModel& tree) {
  QMap<QString, const TTreeData_ADS*> out;
  for (auto& n : tree.RootNode()->children) {
    const auto* d = n->Data<TTreeData_ADS>();
    out.insert(d->FullPath + u':' + d->StreamName, d);
  }
  return out;
}

// The attribute name goes to the kernel as given, so callers write the "user." prefix themselves.
// Flags of 0 create the attribute or replace an existing one; false means the file system refused
// it.
bool setAttr(const QString& path, const char* name, const QByteArray& value) {
  return ::setxattr(QFile::encodeName(path).constData(), name, value.constData(), std::size_t(value.size()), 0) == 0;
}

} // namespace

TEST(ADSScanner, ListsAttributesAndWineStreamFilesOfFilesOnly) {
  testkit::TestMachine machine;
  machine.writeFile(u"C:\\data\\a.txt"_s, "file a");
  // 26 bytes: 14 for the header, 8 for "ZoneId=3" and two line ends of 2. The expected row below
  // relies on this length.
  machine.writeFile(u"C:\\data\\a.txt:Zone.Identifier"_s, "[ZoneTransfer]\r\nZoneId=3\r\n");
  machine.writeFile(u"C:\\data\\b.doc"_s, "file b");
  // The file has one byte; it is its attribute, set further down, that is empty and must still be
  // listed with size 0.
  machine.writeFile(u"C:\\data\\empty.bin"_s, "x");
  machine.writeFile(u"C:\\$Recycle.Bin\\r.txt"_s, "recycled");
  const QString b = machine.hostPath(u"C:\\data\\b.doc"_s);
  // This first attribute doubles as a probe: where it cannot be set the test is skipped, so the
  // later ones can be hard assertions.
  if (!setAttr(b, "user.secret", "12345"))
    GTEST_SKIP() << "the test folder's file system keeps no user attributes";
  ASSERT_TRUE(setAttr(b, "user.DOSATTRIB", "0x20"));
  ASSERT_TRUE(setAttr(machine.hostPath(u"C:\\data\\empty.bin"_s), "user.nothing", ""));
  ASSERT_TRUE(setAttr(machine.hostPath(u"C:\\data"_s), "user.folderstream", "f"));
  ASSERT_TRUE(setAttr(machine.hostPath(u"C:\\$Recycle.Bin\\r.txt"_s), "user.inbin", "b"));

  TVirtualTreeModel tree;
  TADS_Scanner s(&tree);
  ASSERT_TRUE(s.SearchDriveLetters(u"C:\\"_s));
  const auto rows = rowsOf(tree);
  struct Row {
    QString key;
    qint64 size;
    bool known;
  } const expected[] = {{u"C:\\data\\a.txt:Zone.Identifier"_s, 26, true},
                        {u"C:\\data\\b.doc:secret"_s, 5, false},
                        {u"C:\\data\\empty.bin:nothing"_s, 0, false}};
  // The key is asserted before its value is used, because value() gives a null pointer for a
  // missing key and the next lines dereference it.
  for (const Row& r : expected) {
    SCOPED_TRACE(r.key.toStdString());
    ASSERT_TRUE(rows.contains(r.key)) << QStringList(rows.keys()).join(u", "_s).toStdString();
    EXPECT_EQ(rows.value(r.key)->Size, r.size);
    EXPECT_EQ(rows.value(r.key)->Known, r.known);
  }
  // The loop above only proves that the expected rows exist; the count proves that nothing else
  // was listed.
  EXPECT_EQ(rows.size(), int(std::size(expected))) << "no DOSATTRIB, no folder stream, nothing in the Recycle Bin: "
                                                   << QStringList(rows.keys()).join(u", "_s).toStdString();
  // "secret" and "nothing" are the two unknown ones; Zone.Identifier is known and does not count.
  EXPECT_EQ(TADS_Scanner::ADS_Count_UnknownStreams(&tree), 2);

  // Deleting a stream takes the stream only, in whichever form it is kept.
  EXPECT_TRUE(win::DeleteFileW(u"C:\\data\\a.txt:Zone.Identifier"_s));
  EXPECT_TRUE(win::DeleteFileW(u"C:\\data\\b.doc:secret"_s));
  EXPECT_FALSE(win::DeleteFileW(u"C:\\data\\b.doc:secret"_s)) << "gone already";
  EXPECT_EQ(machine.readFile(u"C:\\data\\a.txt"_s), "file a");
  EXPECT_EQ(machine.readFile(u"C:\\data\\b.doc"_s), "file b");
  EXPECT_FALSE(QFile::exists(machine.hostPath(u"C:\\data"_s) + u"/a.txt:Zone.Identifier"_s));
  // With a null buffer and size 0, getxattr returns the length of the value, or -1 when the
  // attribute is missing. So below 0 means deleted, and above 0 means the 4-byte DOSATTRIB
  // survived.
  EXPECT_LT(::getxattr(QFile::encodeName(b).constData(), "user.secret", nullptr, 0), 0);
  EXPECT_GT(::getxattr(QFile::encodeName(b).constData(), "user.DOSATTRIB", nullptr, 0), 0);
}

// Names match whole and regardless of case: "zone.identifier" is known, while "Zone.Identifier2"
// is not, although it starts with a known name.
TEST(ADSScanner, KnownStreamsAndTheirOrder) {
  struct Row {
    const char16_t* name;
    bool known;
  } const rows[] = {{u"Zone.Identifier", true},  {u"zone.identifier", true}, {u"\u0005SummaryInformation", true},
                    {u"{4c8cc155-6c1e-11d1-8e41-00c04fb9386d}", true},     {u"favicon", true},
                    {u"AFP_AfpInfo", true},      {u"WofCompressedData", true}, {u"Zone.Identifier2", false},
                    {u"secret", false}};
  for (const Row& r : rows)
    EXPECT_EQ(TADS_Scanner::is_Known_Stream(QString::fromUtf16(r.name)), r.known) << QString::fromUtf16(r.name).toStdString();
}

TEST(ADSScanner, StopEndsTheSearch) {
  testkit::TestMachine machine;
  for (int i = 0; i < 50; ++i)
    machine.writeFile(u"C:\\many\\f%1.txt"_s.arg(i), "x");
  TVirtualTreeModel tree;
  TADS_Scanner s(&tree);
  // Raises the stop flag from inside the search, the first time the scanner lets messages be
  // processed.
  s.ProcessMessages = [] { global::AbortRequested = true; };
  s.SearchDriveLetters(u"C"_s);
  // The flag is global and would otherwise stay raised for the tests that run after this one.
  global::AbortRequested = false;
  EXPECT_EQ(tree.RootNodeCount(), 0);
}

// A Windows program writes a stream under Wine; the scanner lists it as known and deleting it
// removes Wine's file while the file stays.
TEST(ADSScannerRealPrefix, AStreamWineWroteIsListedAndDeleted) {
  TRV_REQUIRE_WINE();
  const QString gcc = QStandardPaths::findExecutable(u"x86_64-w64-mingw32-gcc"_s);
  if (gcc.isEmpty()) {
    // On a CI machine a missing compiler fails the test, so that it cannot go unnoticed as a skip.
    if (qEnvironmentVariableIsSet("CI"))
      FAIL() << "x86_64-w64-mingw32-gcc is not installed";
    GTEST_SKIP() << "x86_64-w64-mingw32-gcc is not installed (scripts/test installs mingw-w64)";
  }
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  const QString dir = p.prefix() + u"/drive_c/probe"_s;
  QDir().mkpath(dir);
  QFile src(dir + u"/streams.c"_s);
  ASSERT_TRUE(src.open(QIODevice::WriteOnly));
  // In a raw string the \r\n stay as escapes for the C compiler to turn into bytes, which makes
  // the stream 26 bytes long. The program's exit code is 0 only if both files could be opened.
  src.write(R"(#include <windows.h>
static int put(const wchar_t* path, const char* text) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  DWORD n = 0;
  if (h == INVALID_HANDLE_VALUE) return 1;
  WriteFile(h, text, (DWORD)lstrlenA(text), &n, NULL);
  CloseHandle(h);
  return 0;
}
int main(void) {
  return put(L"C:\\a.txt", "plain text") | put(L"C:\\a.txt:Zone.Identifier", "[ZoneTransfer]\r\nZoneId=3\r\n");
}
)");
  // Closing flushes the source to disk before the compiler reads it.
  src.close();
  QProcess cc;
  cc.start(gcc, {src.fileName(), u"-o"_s, dir + u"/streams.exe"_s});
  ASSERT_TRUE(cc.waitForFinished(120000));
  ASSERT_EQ(cc.exitCode(), 0) << cc.readAllStandardError().toStdString();
  ASSERT_EQ(p.wine({u"C:\\probe\\streams.exe"_s}), 0);
  p.stopServer();
  auto machine = p.open();

  TVirtualTreeModel tree;
  TADS_Scanner s(&tree);
  ASSERT_TRUE(s.SearchDriveLetters(u"C"_s));
  const auto rows = rowsOf(tree);
  ASSERT_TRUE(rows.contains(u"C:\\a.txt:Zone.Identifier"_s)) << QStringList(rows.keys()).join(u", "_s).toStdString();
  EXPECT_TRUE(rows.value(u"C:\\a.txt:Zone.Identifier"_s)->Known);
  EXPECT_EQ(rows.value(u"C:\\a.txt:Zone.Identifier"_s)->Size, 26);
  ASSERT_TRUE(win::DeleteFileW(u"C:\\a.txt:Zone.Identifier"_s));
  // Read through the host path, so the check does not depend on the Windows file layer that did
  // the deleting.
  QFile plain(p.prefix() + u"/drive_c/a.txt"_s);
  ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
  EXPECT_EQ(plain.readAll(), "plain text");
  // The pattern finds a leftover stream file of a.txt under any stream name, not just the deleted
  // one.
  EXPECT_TRUE(QDir(p.prefix() + u"/drive_c"_s).entryList({u"a.txt:*"_s}, QDir::Files | QDir::Hidden).isEmpty());
}
