/*
 * Checks how a command line is cut into arguments, how the program name is taken off its front,
 * and that joined arguments split back into the same list. The program name follows other rules
 * than what comes after it, so split takes a whole line while splitArguments takes the arguments
 * alone.
 */
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::CommandLine::join;
using platform::CommandLine::programToken;
using platform::CommandLine::split;
using platform::CommandLine::splitArguments;

namespace {

struct SplitCase {
  const char16_t* line;
  QStringList expected;
};

class CommandLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, SplitsAsTheSystemDoes) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(split(QString::fromUtf16(c.line)), c.expected) << QString::fromUtf16(c.line).toStdString();
}

// Before a quote, backslashes count in pairs: each pair gives one, and an odd one left over makes
// the quote literal. So three before a quote give one backslash and a quote character, while four
// give two backslashes and a quote that opens a quoted part.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineSplit,
    ::testing::Values(
        SplitCase{u"prog a b", {u"prog"_s, u"a"_s, u"b"_s}},
        SplitCase{u"\"C:\\Program Files\\x.exe\" /c", {u"C:\\Program Files\\x.exe"_s, u"/c"_s}},
        SplitCase{u"prog \"a b\" c", {u"prog"_s, u"a b"_s, u"c"_s}},
        // Backslashes are plain unless a quote follows them.
        SplitCase{u"prog a\\\\b C:\\x\\", {u"prog"_s, u"a\\\\b"_s, u"C:\\x\\"_s}},
        SplitCase{u"prog \"a\\\\\" b", {u"prog"_s, u"a\\"_s, u"b"_s}},
        SplitCase{u"prog a\\\"b", {u"prog"_s, u"a\"b"_s}},
        SplitCase{u"prog a\\\\\\\"b", {u"prog"_s, u"a\\\"b"_s}},
        SplitCase{u"prog a\\\\\\\\\"b c\"", {u"prog"_s, u"a\\\\b c"_s}},
        // "" inside quotes: a literal quote, and the quoted part ends.
        SplitCase{u"prog \"a\"\"b c\"", {u"prog"_s, u"a\"b"_s, u"c"_s}},
        SplitCase{u"prog \"\"\"a\"\"\"", {u"prog"_s, u"\"a\""_s}},
        SplitCase{u"prog \"\" x", {u"prog"_s, QString(), u"x"_s}},
        SplitCase{u"prog a\"b c\"d", {u"prog"_s, u"ab cd"_s}},
        SplitCase{u"prog \"open ended", {u"prog"_s, u"open ended"_s}},
        SplitCase{u"prog\ta\t\tb  ", {u"prog"_s, u"a"_s, u"b"_s}},
        // The program name knows no escapes and ends at its closing quote.
        SplitCase{u"\"C:\\dir\\\"x y", {u"C:\\dir\\"_s, u"x"_s, u"y"_s}},
        SplitCase{u"\"a b\"c", {u"a b"_s, u"c"_s}},
        // A leading blank leaves an empty program name.
        SplitCase{u" prog", {QString(), u"prog"_s}},
        SplitCase{u"", {}}));

TEST(CommandLine, ProgramTokenKeepsTheRestAsWritten) {
  const auto token = programToken(u"cmd.exe   /c \"exit 3\""_s);
  EXPECT_EQ(token.program, u"cmd.exe"_s);
  EXPECT_FALSE(token.quoted);
  EXPECT_EQ(token.rest, u"/c \"exit 3\""_s);

  const auto quoted = programToken(u"\"C:\\Program Files\\a.exe\"x"_s);
  EXPECT_TRUE(quoted.quoted);
  EXPECT_EQ(quoted.program, u"C:\\Program Files\\a.exe"_s);
  // Nothing separates the closing quote from x, yet the rest starts there: the quote alone ends
  // the program name.
  EXPECT_EQ(quoted.rest, u"x"_s);
}

TEST(CommandLine, JoinRoundTripsThroughSplit) {
  // Each entry needs its own care when joined: an empty one must be quoted or it vanishes, and the
  // backslash ending a quoted one must be doubled or it would escape the closing quote.
  const QStringList args{u"plain"_s,        u"with space"_s,   QString(),
                         u"quote\"inside"_s, u"C:\\dir\\"_s,    u"C:\\dir with space\\"_s,
                         u"a\\\\\"b"_s,     u"\t"_s,           u"\"\""_s};
  EXPECT_EQ(splitArguments(join(args)), args) << join(args).toStdString();
}

} // namespace
