/*
 * Pins down the edge cases of the text helpers and of the small registry helpers for service start
 * values and check boxes. The text tests are mostly tables that pass plain values in and compare
 * the result, so a new case is one more row. Only the registry test needs a test machine, and its
 * steps build on each other: each write is judged by the value the earlier ones left.
 */
#include "foundation/quib_strings.h"
#include "foundation/ProjectMessages.h"

#include "foundation/quib_REG.h"
#include "tests/testkit/TestMachine.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace quib_strings;

namespace {

TEST(quib_strings, MatchMask) {
  struct Case { const char* text; const char* mask; bool match; };
  // The mask has to cover the whole text: "*c" fails on "abcd" because of the d left over, and an
  // empty mask does not match "abc". A star may stand for nothing, as all five do in "*a*a*a*a*"
  // against "aaaa". Case counts.
  const Case cases[] = {{"mississippi", "m*iss*ppi", true}, {"abcd", "*c", false}, {"", "*", true},
                        {"abc", "a?c", true},                 {"ABC", "abc", false}, {"abc", "", false},
                        {"aaaa", "*a*a*a*a*", true},          {"ab", "a*b*c", false}};
  for (const Case& c : cases)
    EXPECT_EQ(Str_MatchMask(QString::fromUtf8(c.text), QString::fromUtf8(c.mask)), c.match) << c.text << " " << c.mask;
}

TEST(quib_strings, CuttingTexts) {
  EXPECT_EQ(Str_AfterLastChar(QStringLiteral("C:\\Temp\\"), u'\\'), QStringLiteral("Temp\\"));
  EXPECT_EQ(Str_AfterLastChar(QStringLiteral("a.b.c"), u'.'), QStringLiteral("c"));
  // A separator at the very end leaves nothing after it, the same result as for a separator that
  // is not found, as in the "abc" case below.
  EXPECT_EQ(Str_AfterLastChar(QStringLiteral("x"), u'x'), QString());
  EXPECT_EQ(Str_AfterLast(QStringLiteral("a::b::c"), QStringLiteral("::")), QStringLiteral("c"));
  EXPECT_EQ(Str_AfterLast(QStringLiteral("ab"), QStringLiteral("abc")), QString());
  EXPECT_EQ(Path_BeforeLastPart(QStringLiteral("C:\\Temp\\file.txt")), QStringLiteral("C:\\Temp"));
  // A closing backslash does not count as an empty last part: Temp is cut off together with it,
  // leaving "C:".
  EXPECT_EQ(Path_BeforeLastPart(QStringLiteral("C:\\Temp\\")), QStringLiteral("C:"));
  EXPECT_EQ(Path_BeforeLastPart(QStringLiteral("usr/lib/x")), QStringLiteral("usr/lib"));
  EXPECT_EQ(Path_BeforeLastPart(QStringLiteral("file")), QString());
  EXPECT_EQ(Str_Between(QStringLiteral("a[b]c]"), QStringLiteral("["), QStringLiteral("]")), QStringLiteral("b"));
  // The closing mark is looked for after the opening one, so a "]" that comes earlier does not
  // count.
  EXPECT_EQ(Str_Between(QStringLiteral("a]b["), QStringLiteral("["), QStringLiteral("]")), QString());
  EXPECT_EQ(Str_Right(QStringLiteral("abcdef"), 2), QStringLiteral("ef"));
  // Asking for more characters than the text has gives an empty text, not the whole one.
  EXPECT_EQ(Str_Right(QStringLiteral("a"), 2), QString());
}

TEST(quib_strings, NumberTexts) {
  EXPECT_EQ(Str_IntZeroPadded(5, 3), QStringLiteral("005"));
  // The width is also an upper limit: 12345 in three places keeps its first three digits.
  EXPECT_EQ(Str_IntZeroPadded(12345, 3), QStringLiteral("123"));
  struct Case { qint64 value; const char* text; };
  // The minus sign is no digit for the grouping: -100 must not become "-.100".
  const Case cases[] = {{-1234567, "-1.234.567"}, {999, "999"}, {1000, "1.000"}, {-100, "-100"},
                        {123456, "123.456"}, {0, "0"}};
  for (const Case& c : cases)
    EXPECT_EQ(Str_IntWithThousands(c.value, QStringLiteral(".")), QString::fromUtf8(c.text));
}

TEST(quib_strings, SplitUpperTrimKeepsAOneCharacterLastItem) {
  struct Case { const char* text; const char* sep; QStringList items; };
  // An empty item between two separators is kept, so "a;;b" gives three items, but nothing is
  // added after a closing separator, so "a;" gives one.
  const Case cases[] = {
      {"*.tmp; *.log;x", ";", {QStringLiteral("*.TMP"), QStringLiteral("*.LOG"), QStringLiteral("X")}},
      {"a;;b", ";", {QStringLiteral("A"), QString(), QStringLiteral("B")}},
      {"a;", ";", {QStringLiteral("A")}},
      {"only", ";", {QStringLiteral("ONLY")}},
  };
  for (const Case& c : cases) {
    // The item already in the list shows that the split appends and does not clear the list first.
    QStringList list{QStringLiteral("kept")};
    Str_SplitUpperTrim(QString::fromUtf8(c.text), QString::fromUtf8(c.sep), list);
    EXPECT_EQ(list, QStringList{QStringLiteral("kept")} + c.items) << c.text;
  }
}

TEST(quib_strings, NameWithoutVersion) {
  struct Case { const char* display; bool cleanUp; const char* name; const char* mask; };
  // The name only loses the version, so the blanks around it stay: "App 1.2.3 (x64)" keeps two.
  // The mask gets a star in that place. With cleanUp the star goes, along with a spare blank, a
  // "v" or a dash left before it, while the name comes out the same. A bare number inside the
  // text, as in "Player 12 Pro", is no version, but "Version 3" is.
  const Case cases[] = {
      {"App 1.2.3 (x64)", false, "App  (x64)", "App * (x64)"},
      {"App 1.2.3 (x64)", true, "App  (x64)", "App (x64)"},
      {"Foo Version 3", false, "Foo ", "Foo *"},
      {"Tool v2.10", true, "Tool v", "Tool"},
      {"Tool 2.10", true, "Tool ", "Tool"},
      {"Player 12 Pro", false, "Player 12 Pro", "Player 12 Pro"},
      {"Suite - 4.5.6", true, "Suite - ", "Suite"},
  };
  for (const Case& c : cases) {
    QString mask, name;
    Str_NameWithoutVersion(QString::fromUtf8(c.display), mask, c.cleanUp, name);
    EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.display;
    EXPECT_EQ(mask, QString::fromUtf8(c.mask)) << c.display;
  }
}

TEST(quib_strings, ServiceStartValues) {
  testkit::TestMachine machine;
  EXPECT_TRUE(Service_KeyExists(QStringLiteral("Spooler")));
  EXPECT_EQ(Service_ReadStartValue(QStringLiteral("Spooler")), 2);
  EXPECT_EQ(Service_ReadStartValue(QStringLiteral("NoSuch")), 0);
  // Names with a backslash would reach other keys.
  EXPECT_FALSE(Service_KeyExists(QStringLiteral("Spooler\\..\\BITS")));
  Service_WriteStartValue(QStringLiteral("Spooler"), 4);
  EXPECT_EQ(Service_ReadStartValue(QStringLiteral("Spooler")), 4);
  // 1 is not taken as a start value: the 4 written before stays.
  Service_WriteStartValue(QStringLiteral("Spooler"), 1);
  EXPECT_EQ(Service_ReadStartValue(QStringLiteral("Spooler")), 4);
  // Writing to a missing service must not create its key, or the service would seem to exist
  // afterwards.
  Service_WriteStartValue(QStringLiteral("NoSuch"), 3);
  EXPECT_FALSE(Service_KeyExists(QStringLiteral("NoSuch")));

  // A plain object with the two properties stands in for the check box, so no user interface is
  // needed.
  QObject box;
  box.setProperty("enabled", true);
  box.setProperty("checked", true);
  const QString key = QStringLiteral("SOFTWARE\\Vantrelle\\Vantrelle Trevanto 27\\Options");
  CheckBox_SaveToRegistry(&box, win::HKEY_LOCAL_MACHINE, key, QStringLiteral("X"));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("X")), 1);
  box.setProperty("checked", false);
  // A disabled box is not saved: it is unchecked now, yet the stored 1 must remain.
  box.setProperty("enabled", false);
  CheckBox_SaveToRegistry(&box, win::HKEY_LOCAL_MACHINE, key, QStringLiteral("X"));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("X")), 1);
}

} // namespace
