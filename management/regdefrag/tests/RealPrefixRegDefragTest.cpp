// Compaction against Wine itself: a prefix made by wineboot holds hives exactly as Wine writes
// them, so nothing can be saved; slack added by hand compacts back to Wine's own bytes, and
// after the swap Wine reads the same registry.
#include "management/regdefrag/nogui_RegDefrag.h"

#include "foundation/quib_apptools2.h"
#include "platform/HiveReplacement.h"
#include "platform/Machine.h"
#include "platform/WinReg.h"
#include "platform/WinRegSave.h"
#include "tests/testkit/RealPrefix.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace nogui_RegDefrag;

namespace {

// A file that cannot be opened reads as empty bytes, so a missing file fails any comparison with
// known content instead of stopping the test.
QByteArray readAllRealPrefixRegDefrag(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The whole file is replaced, and the bytes are on disk once the QFile closes at the end of the
// function. A failed ASSERT leaves only this helper, and the calling test runs on with the failure
// recorded.
void writeAllRealPrefixRegDefrag(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QStringList exports(testkit::RealPrefix& p) {
  return {p.regExport(QStringLiteral("HKEY_CURRENT_USER")),
          p.regExport(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion")),
          p.regExport(QStringLiteral("HKEY_USERS\\.Default"))};
}

// Every "name"="text" line without escapes becomes hex(1): UTF-16 with its terminator.
QByteArray withHex1Strings(const QByteArray& text, int* changed) {
  QList<QByteArray> lines = text.split('\n');
  for (QByteArray& l : lines) {
    // A backslash marks an escape or a continued line. Leaving such lines alone means the text
    // between the quotes can be taken literally.
    if (!l.startsWith('"') || l.contains('\\') || !l.endsWith('"')) continue;
    const int eq = l.indexOf("\"=\"");
    if (eq < 0) continue;
    // For "S"="abc" the separator is found at 2 and the line is 9 bytes long, so the value is the
    // 3 bytes from position 5. The name with its equals sign is kept, and the line becomes
    // "S"=hex(1):61,00,62,00,63,00,00,00.
    const QByteArray value = l.mid(eq + 3, l.size() - eq - 4);
    if (value.contains('"')) continue;
    QByteArray hex = l.left(eq + 2) + "hex(1):";
    const QString s = QString::fromUtf8(value);
    QStringList bytes;
    // Each UTF-16 code unit goes out low byte first, so a character outside the basic plane
    // becomes two units, that is four bytes.
    for (QChar c : s) bytes << QString::asprintf("%02x", c.unicode() & 0xff) << QString::asprintf("%02x", c.unicode() >> 8);
    bytes << QStringLiteral("00") << QStringLiteral("00");
    hex += bytes.join(u',').toLatin1();
    l = hex;
    ++*changed;
  }
  return lines.join('\n');
}

} // namespace

TEST(RealPrefixRegDefrag, FreshPrefixHasNoSavingAndEveryCopyIsWinesOwnFile) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  auto machine = p.open();
  ASSERT_FALSE(machine->isReadOnly()) << machine->readOnlyReason().toStdString();
  quib_apptools2::Detect();
  ASSERT_TRUE(CreateRegDefragFolder());
  QList<TTreeData_RegDefrag> list = ListHives(true);
  ASSERT_EQ(list.size(), 3);
  // The entries are taken by reference because SaveHiveCompact writes Analysed and NewSize into
  // them, and Analyse reads those fields after the loop.
  for (TTreeData_RegDefrag& e : list) {
    SCOPED_TRACE(e.HiveName.toStdString());
    // False here means there was nothing to gain: the entry still counts as analysed, and its new
    // size equals the old one.
    EXPECT_FALSE(SaveHiveCompact(e));
    EXPECT_TRUE(e.Analysed);
    EXPECT_EQ(e.NewSize, e.HiveSize);
    win::HKEY key = 0;
    ASSERT_EQ(win::RegOpenKeyExW(e.HiveRoot, e.KeyName, 0, win::KEY_READ, &key), win::ERROR_SUCCESS);
    // The extra suffix keeps this raw save apart from the name SaveHiveCompact uses for its own
    // copy.
    const QString copy = e.CompactFile + QStringLiteral(".copy");
    ASSERT_EQ(win::RegSaveKeyW(key, copy), win::ERROR_SUCCESS);
    win::RegCloseKey(key);
    const QString hive = e.HiveFile.section(u'\\', -1);
    EXPECT_EQ(readAllRealPrefixRegDefrag(p.prefix() + u'/' + hive), readAllRealPrefixRegDefrag(p.prefix() + QStringLiteral("/drive_c/Program Files/Vantrelle/Vantrelle Trevanto 27/RegDefrag/") + hive + QStringLiteral(".copy")));
  }
  EXPECT_DOUBLE_EQ(Analyse(list).Saving, 0.0);
}

TEST(RealPrefixRegDefrag, SlackCompactsBackToWinesBytesAndWineReadsTheSameRegistry) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  const QStringList before = exports(p);
  ASSERT_FALSE(before[0].isEmpty());
  // The exports started Wine, whose server holds the registry in memory and writes it out when it
  // ends. Reading or changing user.reg before that would work on stale text.
  p.waitServerEnd();
  const QString userReg = p.prefix() + QStringLiteral("/user.reg");
  const QByteArray wines = readAllRealPrefixRegDefrag(userReg);
  int changed = 0;
  QByteArray slack = withHex1Strings(wines, &changed);
  // Guards the test itself: without enough rewritten lines the later comparisons would prove
  // little about the conversion back.
  ASSERT_GT(changed, 10);
  // Between the key sections; comments before the first key are the header, which is kept.
  const int first = slack.indexOf("\n[");
  // The kept part ends with the newline before the first key, so the remainder begins with its
  // bracket. The pattern therefore matches only from the second key on, and the header gains no
  // comment.
  slack = slack.left(first + 1) + slack.mid(first + 1).replace("\n\n[", "\n;; added by hand\n\n[");
  writeAllRealPrefixRegDefrag(userReg, slack);

  auto machine = p.open();
  ASSERT_FALSE(machine->isReadOnly()) << machine->readOnlyReason().toStdString();
  quib_apptools2::Detect();
  ASSERT_TRUE(CreateRegDefragFolder());
  QList<TTreeData_RegDefrag> list = ListHives(true);
  ASSERT_EQ(list.size(), 3);
  TTreeData_RegDefrag& user = list[2];
  ASSERT_TRUE(SaveHiveCompact(user));
  const QString copyHost =
      p.prefix() + QStringLiteral("/drive_c/Program Files/Vantrelle/Vantrelle Trevanto 27/RegDefrag/user.reg");
  EXPECT_EQ(readAllRealPrefixRegDefrag(copyHost), wines);
  EXPECT_GT(Analyse(list).Saving, 0.0);
  // This only hands the copy over. The hive file changes when the machine is next opened, so the
  // old machine has to go first.
  ASSERT_TRUE(ReplaceHive(user));
  machine.reset();
  machine = p.open();  // the swap
  EXPECT_EQ(readAllRealPrefixRegDefrag(userReg), wines);
  // The backup holds the slack version byte for byte, which shows that the swap keeps the file it
  // replaced.
  EXPECT_EQ(readAllRealPrefixRegDefrag(copyHost + QStringLiteral("_QX9backup")), slack);
  machine.reset();
  // The machine is released before Wine runs again, so that the exports show what Wine itself
  // reads from the swapped file.
  platform::Machine::setCurrent(nullptr);
  EXPECT_EQ(exports(p), before);
}

// Wine run on the prefix between the replacement and the next opening writes user.reg anew: the
// swap would undo what it wrote, so the opening keeps Wine's file and says why.
TEST(RealPrefixRegDefrag, WineWritingTheHiveBeforeTheNextOpeningKeepsItAndTellsTheStart) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  p.waitServerEnd();
  const QString userReg = p.prefix() + QStringLiteral("/user.reg");
  int changed = 0;
  QByteArray slack = withHex1Strings(readAllRealPrefixRegDefrag(userReg), &changed);
  ASSERT_GT(changed, 10);
  writeAllRealPrefixRegDefrag(userReg, slack);

  auto machine = p.open();
  ASSERT_FALSE(machine->isReadOnly()) << machine->readOnlyReason().toStdString();
  quib_apptools2::Detect();
  ASSERT_TRUE(CreateRegDefragFolder());
  QList<TTreeData_RegDefrag> list = ListHives(true);
  ASSERT_EQ(list.size(), 3);
  ASSERT_TRUE(SaveHiveCompact(list[2]));
  ASSERT_TRUE(ReplaceHive(list[2]));
  machine.reset();
  platform::Machine::setCurrent(nullptr);
  // Empties the list of skipped swaps, so that the single entry expected further down can only
  // come from the next opening.
  platform::HiveReplacement::takeSkipped();

  ASSERT_EQ(p.reg({QStringLiteral("add"), QStringLiteral("HKCU\\Software\\WrittenByWine"), QStringLiteral("/v"),
                   QStringLiteral("x"), QStringLiteral("/d"), QStringLiteral("1"), QStringLiteral("/f")}),
            0);
  p.waitServerEnd();
  const QByteArray wineWrote = readAllRealPrefixRegDefrag(userReg);
  // Proves the precondition: Wine has really rewritten user.reg since the replacement was handed
  // over. Without it, the kept file would say nothing about the change check.
  ASSERT_TRUE(wineWrote.contains("WrittenByWine"));

  machine = p.open();
  EXPECT_EQ(readAllRealPrefixRegDefrag(userReg), wineWrote);
  const QList<platform::HiveReplacement::Skipped> skipped = platform::HiveReplacement::takeSkipped();
  ASSERT_EQ(skipped.size(), 1);
  EXPECT_EQ(skipped[0].hiveFile, userReg);
  EXPECT_EQ(skipped[0].why, platform::HiveReplacement::Skipped::Why::HiveChanged);
  EXPECT_TRUE(platform::HiveReplacement::takeSkipped().isEmpty());  // told once
  machine.reset();
  platform::Machine::setCurrent(nullptr);
}
