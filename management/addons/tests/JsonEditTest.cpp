// The JSON editor: reads what browsers write, refuses what is broken, and writes back only
// the deletions.
#include "management/addons/JsonEdit.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The name becomes part of the gtest case name, so it must be unique in its list and hold only
// letters, digits and underscores.
struct ParseCase {
  const char* name;
  QByteArray text;
  bool ok;
};

class JsonParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(JsonParse, AcceptsOnlyOneCompleteValue) {
  TJsonDocument doc;
  QString error;
  // Streaming the message makes a wrongly refused text show the parser's own reason.
  EXPECT_EQ(doc.Parse(GetParam().text, &error), GetParam().ok) << qPrintable(error);
  if (!GetParam().ok)
    EXPECT_FALSE(error.isEmpty());
}

// Most refusals differ from valid JSON in one detail: the byte order mark precedes a valid object,
// and control_char holds a real tab byte because its literal is not raw. The 100000 open brackets
// must end in an error, not in an exhausted stack.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonParse,
    ::testing::Values(ParseCase{"object", R"({"a":1,"b":[true,false,null],"c":{"d":"x"}})", true},
                      ParseCase{"whitespace", " \n\t{ \"a\" : [ ] , \"b\" : { } }\r\n", true},
                      ParseCase{"scalar", "42", true},
                      ParseCase{"numbers", "[0,-1,1.5e10,2E-3,-0.0,9223372036854775807]", true},
                      ParseCase{"empty", "", false},
                      ParseCase{"truncated", R"({"a":{"b":[1,2)", false},
                      ParseCase{"trailing_comma", R"({"a":1,})", false},
                      ParseCase{"two_values", "{} {}", false},
                      ParseCase{"bom", "\xEF\xBB\xBF{}", false},
                      ParseCase{"bad_escape", R"(["\x"])", false},
                      ParseCase{"control_char", "[\"a\tb\"]", false},
                      ParseCase{"leading_zero", "[01]", false},
                      ParseCase{"bare_word", "[tru]", false},
                      ParseCase{"unterminated_string", "[\"abc", false},
                      ParseCase{"deep", QByteArray(100000, '['), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonRead, StringsBooleansAndArraysByPath) {
  TJsonDocument doc;
  // The raw literal leaves the escapes for the parser to decode. The pair d83d, de00 has to join
  // into one character, U+1F600, which is F0 9F 98 80 in UTF-8.
  ASSERT_TRUE(doc.Parse(R"({"a":{"b":{"c":"t\u00e4\"x\ud83d\ude00"}},"f":false,"t":true,"n":5,"arr":["x","y"]})"));
  EXPECT_EQ(doc.StringAt(u"a.b.c"_s), u"tä\"x"_s + QString::fromUtf8("\xF0\x9F\x98\x80"));
  bool present = true;
  // The value alone can't tell a stored false from a missing member; the flag does. A number
  // counts as not present, just like a name that isn't there.
  EXPECT_FALSE(doc.BoolAt(u"f"_s, &present));
  EXPECT_TRUE(present);
  EXPECT_TRUE(doc.BoolAt(u"t"_s, &present));
  EXPECT_FALSE(doc.BoolAt(u"n"_s, &present));
  EXPECT_FALSE(present);
  EXPECT_FALSE(doc.BoolAt(u"missing"_s, &present));
  EXPECT_FALSE(present);
  // Wrong types read as empty.
  EXPECT_TRUE(doc.StringAt(u"n"_s).isEmpty());
  EXPECT_TRUE(doc.StringAt(u"a.b"_s).isEmpty());
  // Elements hands out node numbers, which String and DeleteElement take; they are not positions
  // in the array.
  const std::vector<int> elements = doc.Elements(doc.Find(u"arr"_s));
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(doc.String(elements[1]), QStringLiteral("y"));
  EXPECT_TRUE(doc.Elements(doc.Find(u"a"_s)).empty());
  // The flag separates two kinds of -1: n.x fails because n is a number and can't have members,
  // a.zz because the object a lacks that name. The second call must also clear the true left by
  // the first.
  bool through = false;
  EXPECT_EQ(doc.Find(u"n.x"_s, &through), -1);
  EXPECT_TRUE(through);
  EXPECT_EQ(doc.Find(u"a.zz"_s, &through), -1);
  EXPECT_FALSE(through);
}

struct EditCase {
  const char* name;
  QByteArray text;
  // Deleted in this order, and before the array element.
  std::vector<const char*> deleteMembers;
  // Array path and index of an element to delete (null: none).
  const char* array;
  // A position counted from 0, read only when array is set.
  int element;
  QByteArray expected;
};

class JsonEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(JsonEditing, WritesTheOriginalLessTheDeletions) {
  const EditCase& c = GetParam();
  TJsonDocument doc;
  ASSERT_TRUE(doc.Parse(c.text));
  for (const char* path : c.deleteMembers)
    EXPECT_EQ(doc.DeleteMember(QString::fromLatin1(path)), TJsonDocument::Delete::Deleted) << path;
  if (c.array) {
    // The array is looked up after the member deletions, and the position is turned into a node
    // number; at() throws if the case names a position that isn't there.
    const int array = doc.Find(QString::fromLatin1(c.array));
    ASSERT_TRUE(doc.DeleteElement(array, doc.Elements(array).at(size_t(c.element))));
  }
  const QByteArray out = doc.Write();
  // Compared byte for byte, so spacing, escapes and number spelling count too.
  EXPECT_EQ(out, c.expected);
  // What comes out is valid JSON again, for us and for an independent reader.
  TJsonDocument again;
  EXPECT_TRUE(again.Parse(out));
  QJsonParseError qtError;
  QJsonDocument::fromJson(out, &qtError);
  EXPECT_EQ(qtError.error, QJsonParseError::NoError);
}

// A deletion takes exactly one comma with it: the one after a first member, the one before a last
// member. In nested_keeps_numbers, reading 12345678901234567890 as a double would lose digits, and
// rewriting values would turn 1.50 into 1.5, so untouched text must be copied as it stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonEditing,
    ::testing::Values(
        EditCase{"middle_member", R"({"a":1, "b":2, "c":3})", {"b"}, nullptr, 0, R"({"a":1, "c":3})"},
        EditCase{"first_member", R"({"a":1, "b":2})", {"a"}, nullptr, 0, R"({"b":2})"},
        EditCase{"last_member", "{\n  \"a\": 1,\n  \"b\": 2\n}\n", {"b"}, nullptr, 0, "{\n  \"a\": 1\n}\n"},
        EditCase{"only_member", R"({"x":{"a":1},"y":0})", {"x.a"}, nullptr, 0, R"({"x":{},"y":0})"},
        EditCase{"two_neighbours", R"({"a":1,"b":2,"c":3,"d":4})", {"b", "c"}, nullptr, 0, R"({"a":1,"d":4})"},
        EditCase{"nested_keeps_numbers",
                 R"({"big":12345678901234567890,"f":1.50,"e":1E+2,"s":"\u0041\/","o":{"z":1,"k":[1,2]}})",
                 {"o.z"}, nullptr, 0, R"({"big":12345678901234567890,"f":1.50,"e":1E+2,"s":"\u0041\/","o":{"k":[1,2]}})"},
        EditCase{"array_element", R"({"ids":["x", "y", "z"]})", {}, "ids", 1, R"({"ids":["x", "z"]})"},
        EditCase{"array_first", R"({"ids":[ "x","y" ]})", {}, "ids", 0, R"({"ids":[ "y" ]})"},
        EditCase{"array_last", R"({"ids":["x","y"]})", {}, "ids", 1, R"({"ids":["x"]})"},
        EditCase{"member_and_element", R"({"p":{"q":1,"r":2},"ids":["x","y"]})", {"p.r"}, "ids", 0,
                 R"({"p":{"q":1},"ids":["y"]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonDelete, MissingMembersAndPathsThroughValues) {
  TJsonDocument doc;
  const QByteArray text = R"({"a":{"b":1},"s":"x","arr":[1]})";
  ASSERT_TRUE(doc.Parse(text));
  // A name absent at any level is Missing, even when its parent is absent too. Stepping into a
  // string or an array is an Error; arr.0 shows that paths don't index arrays.
  EXPECT_EQ(doc.DeleteMember(u"a.zz"_s), TJsonDocument::Delete::Missing);
  EXPECT_EQ(doc.DeleteMember(u"nothere.zz"_s), TJsonDocument::Delete::Missing);
  EXPECT_EQ(doc.DeleteMember(u"s.x"_s), TJsonDocument::Delete::Error);
  EXPECT_EQ(doc.DeleteMember(u"arr.0"_s), TJsonDocument::Delete::Error);
  // None of the four failed deletions may mark the document as changed or alter a byte of it.
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(doc.Write(), text);
  // A deleted member is gone for later reads and a second delete.
  EXPECT_EQ(doc.DeleteMember(u"a.b"_s), TJsonDocument::Delete::Deleted);
  EXPECT_EQ(doc.Find(u"a.b"_s), -1);
  EXPECT_EQ(doc.DeleteMember(u"a.b"_s), TJsonDocument::Delete::Missing);
}

TEST(JsonDelete, DuplicateNamesDeleteTheFirstThenTheNext) {
  TJsonDocument doc;
  ASSERT_TRUE(doc.Parse(R"({"a":1,"a":2})"));
  // One call removes one member, the first match, so the value 2 stays.
  EXPECT_EQ(doc.DeleteMember(u"a"_s), TJsonDocument::Delete::Deleted);
  EXPECT_EQ(doc.Write(), QByteArray(R"({"a":2})"));
}

} // namespace
