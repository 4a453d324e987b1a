// The association list against Wine's own view of a freshly made prefix.
#include "management/fileassoc/nogui_FileAssociator.h"

#include "foundation/quib_apptools2.h"
#include "foundation/quib_cmdline.h"
#include "platform/Machine.h"
#include "platform/PeIcons.h"
#include "tests/testkit/RealPrefix.h"

#include <QHash>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// "name=text" lines of Wine's assoc / ftype, keyed upper-cased.
QHash<QString, QString> pairs(const QByteArray& output) {
  QHash<QString, QString> map;
  for (const QString& line : QString::fromLocal8Bit(output).split(u'\n')) {
    const QString l = line.trimmed();
    const qsizetype eq = l.indexOf(u'=');
    if (eq > 0)
      map.insert(l.left(eq).toUpper(), l.mid(eq + 1));
  }
  return map;
}

} // namespace

TEST(RealPrefixFA, FormatsAndCommandsMatchWine) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  QByteArray assocOut, ftypeOut;
  ASSERT_EQ(prefix.wine({QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("assoc")}, &assocOut), 0);
  ASSERT_EQ(prefix.wine({QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("ftype")}, &ftypeOut), 0);
  const QHash<QString, QString> assoc = pairs(assocOut);
  const QHash<QString, QString> ftype = pairs(ftypeOut);
  ASSERT_FALSE(assoc.isEmpty());
  ASSERT_FALSE(ftype.isEmpty());

  prefix.open();
  quib_cmdline::CmdLine_LoadPathFolders();
  TFileAssociator fa;
  fa.Read();
  ASSERT_FALSE(fa.Rows.isEmpty());
  int compared = 0;
  int commands = 0;
  for (const TFileAssociator::Row& row : fa.Rows) {
    const TTreeData_FA& d = row.data;
    SCOPED_TRACE(d.Key_Endung.toStdString());
    const auto a = assoc.constFind(d.Key_Endung.toUpper());
    if (a != assoc.constEnd() && !d.Key_Format.isEmpty()) {
      EXPECT_EQ(d.Key_Format, *a);
      ++compared;
    }
    if (d.Key_ToCommandLine.endsWith(QLatin1String("\\shell\\open\\command"), Qt::CaseInsensitive)) {
      EXPECT_EQ(d.Command, ftype.value(d.Key_Format.toUpper()));
      ++commands;
    }
    // A fresh prefix misses no program it registers: a missing program marked is a false
    // positive (keys with no data at all are defective by the rule and only listed).
    if (d.defekt && !d.Command_ForIcon.isEmpty())
      ADD_FAILURE() << "marked as missing: " << d.Command.toStdString();
    if (d.defekt)
      std::printf("defective without data: %s\n", qPrintable(d.Key_Endung));
  }
  EXPECT_GT(compared, 10);
  EXPECT_GT(commands, 5);
}

TEST(RealPrefixFA, WineSeesAnAppliedCommand) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  auto machine = prefix.open();
  TTreeData_FA d;
  ASSERT_TRUE(TFileAssociator::Read_Extension(QStringLiteral(".txt"), d));
  ASSERT_FALSE(d.Key_Format.isEmpty());
  d.Command = QStringLiteral("C:\\windows\\write.exe \"%1\"");
  ASSERT_TRUE(TFileAssociator::Write(d));
  ASSERT_TRUE(machine->flush());
  QByteArray out;
  ASSERT_EQ(prefix.wine({QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("ftype"), d.Key_Format}, &out), 0);
  EXPECT_EQ(pairs(out).value(d.Key_Format.toUpper()), d.Command) << out.constData();
}

TEST(RealPrefixFA, NotepadIcons) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  prefix.open();
  quib_apptools2::Detect();
  // The real System32, as the window reads icons there.
  void* state = nullptr;
  const bool off = quib_apptools2::Wow64_DisableRedirectionEx(&state);
  const QString notepad = QStringLiteral("C:\\windows\\system32\\notepad.exe");
  EXPECT_GT(platform::PeIcons::count(notepad), 0);
  const QByteArray icon = platform::PeIcons::icon(notepad, 0, 32);
  EXPECT_FALSE(icon.isEmpty());
  if (off)
    quib_apptools2::Wow64_RevertRedirection(state);
  // Truncated copies of a real program give no icon or a whole one, and never crash.
  QFile f(prefix.prefix() + QStringLiteral("/drive_c/windows/system32/notepad.exe"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray image = f.readAll();
  for (int n = 0; n < image.size(); n += qMax(1, int(image.size() / 500)))
    platform::PeIcons::iconFromImage(image.left(n), 0, 32);
}

// Wine's classes are the machine's alone: a type registered in the user's own classes is not
// associated under Wine (cmd's assoc, as ShellExecute, finds nothing), and the list marks it;
// the same type in the machine's classes is found and not marked.
TEST(RealPrefixFA, WineDoesNotSeeTheUsersOwnClassesAndTheListSaysSo) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  const struct {
    const char* root;
    const char* ext;
    bool marked;
  } cases[] = {{"HKCU", ".revu", true}, {"HKLM", ".revm", false}};
  for (const auto& c : cases) {
    const QString classes = QLatin1String(c.root) + QStringLiteral("\\Software\\Classes\\");
    const QString format = QLatin1String(c.ext).mid(1) + QStringLiteral("file");
    ASSERT_EQ(prefix.reg({QStringLiteral("add"), classes + QLatin1String(c.ext), QStringLiteral("/ve"), QStringLiteral("/d"),
                          format, QStringLiteral("/f")}),
              0);
    ASSERT_EQ(prefix.reg({QStringLiteral("add"), classes + format + QStringLiteral("\\shell\\open\\command"),
                          QStringLiteral("/ve"), QStringLiteral("/d"), QStringLiteral("C:\\windows\\notepad.exe %1"),
                          QStringLiteral("/f")}),
              0);
  }
  QByteArray assocOut;
  ASSERT_EQ(prefix.wine({QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("assoc")}, &assocOut), 0);
  const QHash<QString, QString> assoc = pairs(assocOut);
  prefix.open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    EXPECT_EQ(assoc.contains(QString::fromLatin1(c.ext).toUpper()), !c.marked) << assocOut.constData();
    TTreeData_FA d;
    ASSERT_TRUE(TFileAssociator::Read_Extension(QLatin1String(c.ext), d));
    EXPECT_EQ(d.Key_Format, QLatin1String(c.ext).mid(1) + QStringLiteral("file"));  // the program's merged view
    EXPECT_EQ(d.userClasses, c.marked);
  }
}
