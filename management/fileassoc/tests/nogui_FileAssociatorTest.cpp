#include "management/fileassoc/nogui_FileAssociator.h"

#include "foundation/quib_REG.h"
#include "foundation/quib_cmdline.h"
#include "platform/WinReg.h"
#include "management/fileassoc/tests/FaFixture.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

using win::HKEY_CLASSES_ROOT;

namespace {

const TTreeData_FA* find(const TFileAssociator& fa, const QString& ext) {
  for (const TFileAssociator::Row& r : fa.Rows)
    if (r.data.Key_Endung.compare(ext, Qt::CaseInsensitive) == 0)
      return &r.data;
  return nullptr;
}

class FileAssociator : public ::testing::Test {
protected:
  testkit::TestMachine machine{fixture()};
  void SetUp() override {
    machine.writeFile(QStringLiteral("C:\\Program Files\\Player\\player.exe"), "MZ");
    machine.writeFile(QStringLiteral("C:\\Program Files\\Editor\\edit.exe"), "MZ");
    quib_cmdline::CmdLine_LoadPathFolders();
  }
};

} // namespace

TEST_F(FileAssociator, ReadTable) {
  TFileAssociator fa;
  fa.Read();
  struct Case {
    const char* ext;
    const char* format;       // Key_Format
    const char* display;      // Display_Format
    const char* command;
    bool defective;
  };
  const Case cases[] = {
      {".mp3", "mp3file", "MP3 Audio", R"("C:\Program Files\Player\player.exe" "%1")", false},
      // Format from OpenWithProgIDs: its default value, else its first value name.
      {".ogg", "oggfile", "Ogg Vorbis", "", false},
      {".oga", "oggfile", "Ogg Vorbis", "", false},
      // Verb: shell's default, else "open", else the first verb.
      {".doc", "docfile", "Document", R"(C:\windows\system32\write.exe "%1")", false},
      {".rtf", "rtffile", "Rich Text", R"(C:\windows\system32\wordpad.exe "%1")", false},
      {".xyz", "xyzfile", "XYZ", R"(C:\windows\system32\xyz.exe %1)", false},
      // A missing program is defective, except below System32.
      {".gone", "gonefile", "Gone", R"("C:\Program Files\Gone\app.exe" "%1")", true},
      {".sysgone", "sysgonefile", "Gone in System32", R"("C:\windows\system32\app.exe" "%1")", false},
      {".self", "selffile", "Runs itself", R"("%1" %*)", false},
      // Nothing to read, or a number where the format name belongs.
      {".empty", "", "", "", true},
      {".dw", "", "", "", true},
      // The user's class wins.
      {".txt", "usertext", "My Text", R"("C:\Program Files\Editor\edit.exe" "%1")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    const TTreeData_FA* d = find(fa, QLatin1String(c.ext));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Key_Format, QString::fromUtf8(c.format));
    EXPECT_EQ(d->Display_Format, QString::fromUtf8(c.display));
    EXPECT_EQ(d->Command, QString::fromUtf8(c.command));
    EXPECT_EQ(d->defekt, c.defective);
    EXPECT_EQ(d->Display_Endung, QString::fromUtf8(c.ext).mid(1));
    EXPECT_FALSE(TFileAssociator::is_Changed(*d));
  }
  for (const char* skipped : {".exe", ".lnk", ".BAT"})
    EXPECT_EQ(find(fa, QLatin1String(skipped)), nullptr) << skipped;
  int defective = 0;
  for (const auto& r : fa.Rows)
    defective += r.data.defekt;
  EXPECT_EQ(fa.Defekt, defective);
  EXPECT_EQ(fa.Defekt, 3);  // .gone, .empty, .dw
}

// The merged view shows the user's own classes over the machine's; Wine reads the machine's alone,
// so a type whose extension or format key lies in the user's classes is marked.
TEST_F(FileAssociator, TypesOfTheUsersOwnClassesAreMarked) {
  // Only the format key in the user's classes: Wine finds the extension and its format name,
  // but not this command.
  ASSERT_TRUE(quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\rtffile\\shell\\open\\command"),
                                        QString(), QStringLiteral("C:\\windows\\system32\\notepad.exe %1")));
  TFileAssociator fa;
  fa.Read();
  const struct {
    const char* ext;
    bool userClasses;
  } cases[] = {
      {".txt", true},   // extension and format
      {".both", true},  // the extension in both
      {".rtf", true},   // the format
      {".doc", false},
      {".mp3", false},  // Explorer's per-user choice is no class
      {".empty", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    const TTreeData_FA* d = find(fa, QLatin1String(c.ext));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->userClasses, c.userClasses);
  }
  // The mark is no defect: such a type works on Windows.
  EXPECT_EQ(fa.Defekt, 3);
}

TEST_F(FileAssociator, IconStringAndProgramFile) {
  TFileAssociator fa;
  fa.Read();
  const TTreeData_FA* mp3 = find(fa, QStringLiteral(".mp3"));
  ASSERT_NE(mp3, nullptr);
  // Variables are expanded into the parts, the stored string keeps them.
  EXPECT_EQ(mp3->IconFile_FullString, QStringLiteral("%SystemRoot%\\system32\\imageres.dll,-102"));
  EXPECT_TRUE(mp3->IconFile_File.endsWith(QStringLiteral("\\system32\\imageres.dll"), Qt::CaseInsensitive));
  EXPECT_FALSE(mp3->IconFile_File.contains(u'%'));
  EXPECT_EQ(mp3->IconFile_Index, -102);
  EXPECT_EQ(mp3->Command_ForIcon, QStringLiteral("C:\\Program Files\\Player\\player.exe"));
  const TTreeData_FA* self = find(fa, QStringLiteral(".self"));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->IconFile_Index, -1);

  TTreeData_FA d;
  d.IconFile_FullString = QStringLiteral("file,abc");
  d.Command = QStringLiteral("\"%1\"");
  TFileAssociator::Update_IconInfos(d);
  EXPECT_EQ(d.IconFile_File, QStringLiteral("file"));
  EXPECT_EQ(d.IconFile_Index, -1);
  EXPECT_TRUE(d.Command_ForIcon.isEmpty());
}

TEST_F(FileAssociator, FilterAndCompare) {
  TFileAssociator fa;
  fa.Read();
  fa.Filter(QStringLiteral(" MP3, ogg ,,"));
  int visible = 0;
  for (const auto& r : fa.Rows) {
    visible += r.visible;
    if (r.visible) {
      EXPECT_TRUE(r.data.Display_Endung == QLatin1String("mp3") || r.data.Display_Endung == QLatin1String("ogg"));
    }
  }
  EXPECT_EQ(visible, 2);
  fa.Filter(QString());
  for (const auto& r : fa.Rows)
    EXPECT_TRUE(r.visible);

  TTreeData_FA a, b;
  a.Display_Endung = QStringLiteral("abc");
  b.Display_Endung = QStringLiteral("ABD");
  a.Command = b.Command = QStringLiteral("X");
  EXPECT_EQ(TFileAssociator::DefaultEvent_CompareNodes(a, b, 0), -1);
  EXPECT_EQ(TFileAssociator::DefaultEvent_CompareNodes(b, a, 0), 1);
  EXPECT_EQ(TFileAssociator::DefaultEvent_CompareNodes(a, b, 2), 0);
}

TEST_F(FileAssociator, TypeAheadResetsAfterASecond) {
  TFileAssociator fa;
  fa.Read();
  qint64 now = 10000;
  fa.Clock = [&now] { return now; };
  // An extension that starts with p besides .mp3.
  TFileAssociator::Row p;
  p.data.Display_Endung = QStringLiteral("png");
  fa.Rows.append(p);
  QList<int> order;
  for (int i = 0; i < fa.Rows.size(); ++i)
    order.append(i);
  std::sort(order.begin(), order.end(), [&](int x, int y) {
    return TFileAssociator::DefaultEvent_CompareNodes(fa.Rows[x].data, fa.Rows[y].data, 0) < 0;
  });
  auto ext = [&](int row) { return row < 0 ? QString() : fa.Rows.at(row).data.Display_Endung; };

  EXPECT_EQ(ext(fa.DefaultEvent_KeyPress(u'm', order)), QStringLiteral("mp3"));
  now += 200;
  EXPECT_EQ(ext(fa.DefaultEvent_KeyPress(u'p', order)), QStringLiteral("mp3"));
  now += 200;
  EXPECT_EQ(ext(fa.DefaultEvent_KeyPress(u'3', order)), QStringLiteral("mp3"));
  EXPECT_EQ(fa.TREE_CURRENT_SEARCHSTRING, QStringLiteral("mp3"));

  now += 1500;
  EXPECT_EQ(ext(fa.DefaultEvent_KeyPress(u'm', order)), QStringLiteral("mp3"));
  now += 1000;
  EXPECT_EQ(ext(fa.DefaultEvent_KeyPress(u'p', order)), QStringLiteral("png"));
  // Ignored keys and an empty tree select nothing.
  EXPECT_EQ(fa.DefaultEvent_KeyPress(QChar(13), order), -1);
  EXPECT_EQ(fa.DefaultEvent_KeyPress(u'm', {}), -1);
}

namespace {

struct WriteCase {
  const char* name;
  const char* ext;
  const char* newCommand;  // null: unchanged
  const char* newIcon;     // null: unchanged
  bool expected;
  const char* checkKey;    // a key below HKCR whose default value is checked afterwards
  const char* checkText;
};

} // namespace

TEST_F(FileAssociator, WriteTable) {
  const WriteCase cases[] = {
      {"REG_SZ command", ".mp3", "player2.exe \"%1\"", nullptr, true, "mp3file\\shell\\open\\command", "player2.exe \"%1\""},
      {"REG_EXPAND_SZ command", ".txt", nullptr, nullptr, true, nullptr, nullptr},
      {"format without command", ".ogg", "ogg.exe \"%1\"", nullptr, true, "oggfile\\shell\\open\\command", "ogg.exe \"%1\""},
      {"no format", ".empty", "e.exe \"%1\"", nullptr, true, "emptyfile\\shell\\open\\command", "e.exe \"%1\""},
      {"icon only", ".doc", nullptr, "C:\\icons\\doc.ico,0", true, "docfile\\DefaultIcon", "C:\\icons\\doc.ico,0"},
      {"icon without format", ".dw", nullptr, "C:\\icons\\dw.ico,2", true, "dwfile\\DefaultIcon", "C:\\icons\\dw.ico,2"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TestMachine m(fixture());
    TTreeData_FA d;
    ASSERT_TRUE(TFileAssociator::Read_Extension(QString::fromUtf8(c.ext), d));
    if (c.newCommand)
      d.Command = QString::fromUtf8(c.newCommand);
    if (c.newIcon)
      d.IconFile_FullString = QString::fromUtf8(c.newIcon);
    TFileAssociator::Update_IconInfos(d);
    EXPECT_EQ(TFileAssociator::Write(d), c.expected);
    if (c.checkKey) {
      EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_CLASSES_ROOT, QString::fromUtf8(c.checkKey), QString()),
                QString::fromUtf8(c.checkText));
    }
  }
}

TEST_F(FileAssociator, CommandKeepsItsType) {
  // .mp3: REG_SZ; .log: the machine's txtfile, REG_EXPAND_SZ; .txt: the user's usertext.
  for (const char* ext : {".mp3", ".log", ".txt"}) {
    SCOPED_TRACE(ext);
    TTreeData_FA d;
    ASSERT_TRUE(TFileAssociator::Read_Extension(QLatin1String(ext), d));
    win::DWORD size = 0, before = 0, after = 0;
    ASSERT_TRUE(quib_REG::Reg_ValueInfo(HKEY_CLASSES_ROOT, d.Key_ToCommandLine, QString(), size, before));
    d.Command = QStringLiteral("%ProgramFiles%\\New\\new.exe \"%1\" ") + QLatin1String(ext);
    EXPECT_TRUE(TFileAssociator::Write(d));
    ASSERT_TRUE(quib_REG::Reg_ValueInfo(HKEY_CLASSES_ROOT, d.Key_ToCommandLine, QString(), size, after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_CLASSES_ROOT, d.Key_ToCommandLine, QString()), d.Command);
  }
  win::DWORD size = 0, type = 0;
  ASSERT_TRUE(quib_REG::Reg_ValueInfo(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\txtfile\\shell\\open\\command"),
                                      QString(), size, type));
  EXPECT_EQ(type, win::REG_EXPAND_SZ);
  // The user's key took the .txt write; the machine's txtfile has the .log command.
  EXPECT_TRUE(quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\txtfile\\shell\\open\\command"),
                                       QString()).endsWith(QLatin1String(".log")));
  EXPECT_TRUE(quib_REG::Reg_ReadString(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\usertext\\shell\\open\\command"),
                                       QString()).endsWith(QLatin1String(".txt")));
}

TEST_F(FileAssociator, NewFormatNamesAndExtensionPointer) {
  // .empty has no format: emptyfile is made; for .mp3-like names an existing key gets _QX.
  TTreeData_FA d;
  ASSERT_TRUE(TFileAssociator::Read_Extension(QStringLiteral(".empty"), d));
  EXPECT_EQ(TFileAssociator::NewFormatName(d), QStringLiteral("emptyfile"));
  ASSERT_TRUE(quib_REG::Reg_CreateKey(HKEY_CLASSES_ROOT, QStringLiteral("emptyfile")));
  EXPECT_EQ(TFileAssociator::NewFormatName(d), QStringLiteral("emptyfile_QX"));
  d.Command = QStringLiteral("e.exe \"%1\"");
  ASSERT_TRUE(TFileAssociator::Write(d));
  EXPECT_EQ(d.Key_Format, QStringLiteral("emptyfile_QX"));
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_CLASSES_ROOT, QStringLiteral(".empty"), QString()), QStringLiteral("emptyfile_QX"));
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_CLASSES_ROOT, QStringLiteral("emptyfile_QX\\shell"), QString()), QStringLiteral("open"));
  // Read back, the extension now has a command and is no longer defective.
  TTreeData_FA again;
  ASSERT_TRUE(TFileAssociator::Read_Extension(QStringLiteral(".empty"), again));
  EXPECT_EQ(again.Command, d.Command);
  EXPECT_FALSE(again.defekt);
}

TEST_F(FileAssociator, RefusedCommandReportsFalse) {
  // A command value that is a number is not replaced, and the refusal is reported.
  ASSERT_TRUE(quib_REG::Reg_WriteDWord(HKEY_CLASSES_ROOT, QStringLiteral("docfile\\shell\\edit\\command"), QString(), 5));
  TTreeData_FA d;
  ASSERT_TRUE(TFileAssociator::Read_Extension(QStringLiteral(".doc"), d));
  EXPECT_TRUE(d.Command.isEmpty());
  d.Command = QStringLiteral("new.exe");
  EXPECT_FALSE(TFileAssociator::Write(d));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_CLASSES_ROOT, QStringLiteral("docfile\\shell\\edit\\command"), QString()), 5);
  // A command key without a default value is refused as well.
  ASSERT_TRUE(quib_REG::Reg_DeleteValue(HKEY_CLASSES_ROOT, QStringLiteral("docfile\\shell\\edit\\command"), QString()));
  EXPECT_FALSE(TFileAssociator::Write(d));
}

TEST_F(FileAssociator, RemoveReportsWhetherTheKeyIsGone) {
  TTreeData_FA d;
  ASSERT_TRUE(TFileAssociator::Read_Extension(QStringLiteral(".mp3"), d));
  d.RemoveThis = true;
  EXPECT_TRUE(TFileAssociator::Write(d));
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_CLASSES_ROOT, QStringLiteral(".mp3")));
  // Only the extension key goes; its format stays.
  EXPECT_TRUE(quib_REG::Reg_KeyExists(HKEY_CLASSES_ROOT, QStringLiteral("mp3file")));

  // In both classes roots the extension goes from both, and the result says so.
  TTreeData_FA both;
  ASSERT_TRUE(TFileAssociator::Read_Extension(QStringLiteral(".both"), both));
  both.RemoveThis = true;
  EXPECT_TRUE(TFileAssociator::Write(both));
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_CLASSES_ROOT, QStringLiteral(".both")));
  EXPECT_FALSE(quib_REG::Reg_KeyExists(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\.both")));
  EXPECT_FALSE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes\\.both")));
}

TEST(FileAssociatorReadOnly, EveryWriteFails) {
  testkit::TestMachine machine(fixture(true));
  TFileAssociator fa;
  fa.Read();
  ASSERT_FALSE(fa.Rows.isEmpty());
  for (const char* ext : {".mp3", ".empty", ".doc"}) {
    SCOPED_TRACE(ext);
    TTreeData_FA d = *find(fa, QLatin1String(ext));
    d.Command = QStringLiteral("x.exe");
    d.IconFile_FullString = QStringLiteral("x.ico,0");
    TFileAssociator::Update_IconInfos(d);
    EXPECT_FALSE(TFileAssociator::Write(d));
    d.RemoveThis = true;
    EXPECT_FALSE(TFileAssociator::Write(d));
  }
}

TEST_F(FileAssociator, OddNamesAndTextsRoundTrip) {
  const QString longName = QStringLiteral(".") + QString(254, u'x');
  const QString names[] = {QStringLiteral(".quo\"te"), QStringLiteral(".\u00fcmlaut"), longName};
  for (const QString& name : names) {
    SCOPED_TRACE(qPrintable(name.left(20)));
    ASSERT_TRUE(quib_REG::Reg_CreateKey(HKEY_CLASSES_ROOT, name));
    TTreeData_FA d;
    ASSERT_TRUE(TFileAssociator::Read_Extension(name, d));
    d.Command = QStringLiteral("\"C:\\Pr\u00f6gram \\\"x\\\"\\a.exe\" \"%1\" ") + QString(200, u'y');
    // Whatever Write reports is what the registry holds afterwards (a 258-character format
    // name may be refused).
    const bool ok = TFileAssociator::Write(d);
    TTreeData_FA again;
    ASSERT_TRUE(TFileAssociator::Read_Extension(name, again));
    EXPECT_EQ(ok, again.Command == d.Command);
    if (name != longName) {
      EXPECT_TRUE(ok);
    }
  }
}
