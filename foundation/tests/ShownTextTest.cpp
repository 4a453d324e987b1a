#include "foundation/ShownText.h"

#include "foundation/ProjectMessages.h"
#include "foundation/ModuleCodes.h"
#include "foundation/quib_strings.h"
#include "tests/testkit/InterfaceLanguage.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {


TEST(ShownText, NumbersAndSizesFollowTheShownTextLanguage) {
  const struct {
    const char* language;
    qint64 count;
    QString countText;
    double amount;
    int decimals;
    QString sizeText;
  } cases[] = {
      // One grouping in one language: never "24.103 MB" beside "252.0 GB".
      {"de-de", 24103, u"24.103"_s, 252.0, 1, u"252,0 GB"_s},
      {"de-de", 1048576, u"1.048.576"_s, 1234.5, 1, u"1.234,5 GB"_s},
      {"de-de", -1234, u"-1.234"_s, 0.004, 2, u"0,00 GB"_s},
      {"de", 999, u"999"_s, 4.875, 2, u"4,88 GB"_s},
      {"en-us", 24103, u"24,103"_s, 252.0, 1, u"252.0 GB"_s},
      {"en-us", 1048576, u"1,048,576"_s, 1234.5, 1, u"1,234.5 GB"_s},
      {"en-gb", 1000, u"1,000"_s, 24103.0, 0, u"24,103 GB"_s},
      // No language chosen yet, or a file named after no language Qt knows: English, grouped.
      {"", 24103, u"24,103"_s, 252.0, 1, u"252.0 GB"_s},
      {"xx-yy", 24103, u"24,103"_s, 252.0, 1, u"252.0 GB"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const testkit::InterfaceLanguage language(QString::fromLatin1(c.language));
    EXPECT_EQ(ShownText::Count(c.count), c.countText);
    EXPECT_EQ(ShownText::Size(c.amount, c.decimals, u"GB"), c.sizeText);
    // The locale handed in is the same as the interface's.
    EXPECT_EQ(ShownText::Size(c.amount, c.decimals, u"GB", ShownText::LocaleOfLanguage(QString::fromLatin1(c.language))),
              c.sizeText);
  }
}

// The one byte size text: the same drive reads the same in every window, one rounding and unit.
TEST(ShownText, BytesTakeOneUnitAndThreeSignificantDigits) {
  const QString bytes = ProjectMessages::MESSAGE_BYTES;
  const struct {
    qint64 bytes;
    QString german, english;
  } cases[] = {
      {0, u"0 "_s + bytes, u"0 "_s + bytes},
      {1, u"1 "_s + ProjectMessages::MESSAGE_BYTE, u"1 "_s + ProjectMessages::MESSAGE_BYTE},
      {1000, u"1.000 "_s + bytes, u"1,000 "_s + bytes},
      {1023, u"1.023 "_s + bytes, u"1,023 "_s + bytes},
      {1024, u"1,00 KB"_s, u"1.00 KB"_s},
      {10188, u"9,95 KB"_s, u"9.95 KB"_s},
      // 9.995 KB rounds to ten: one digit fewer after the mark, never "10,00 KB".
      {10235, u"10,0 KB"_s, u"10.0 KB"_s},
      {102349, u"100 KB"_s, u"100 KB"_s},
      {1048063, u"1.023 KB"_s, u"1,023 KB"_s},
      // What would read "1.024 KB" is the next unit.
      {1048575, u"1,00 MB"_s, u"1.00 MB"_s},
      {1048576, u"1,00 MB"_s, u"1.00 MB"_s},
      {10349445, u"9,87 MB"_s, u"9.87 MB"_s},
      // One drive once read 252.0 GB, 251 GB and 252.00 GB in three windows.
      {270553174016LL, u"252 GB"_s, u"252 GB"_s},
      {56371445760LL, u"52,5 GB"_s, u"52.5 GB"_s},
      {2LL << 40, u"2,00 TB"_s, u"2.00 TB"_s},
      {-1, ProjectMessages::MESSAGE_UNKNOWN, ProjectMessages::MESSAGE_UNKNOWN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    {
      const testkit::InterfaceLanguage language(u"de-de"_s);
      EXPECT_EQ(ShownText::Bytes(c.bytes), c.german);
    }
    EXPECT_EQ(ShownText::Bytes(c.bytes, ShownText::LocaleOfLanguage(u"en-us"_s)), c.english);
  }
}

TEST(ShownText, TheSizeFormattersWriteTheShownTextLanguagesNumbers) {
  const struct {
    const char* language;
    QString module;
  } cases[] = {
      {"de-de", u"23,5 GB"_s},
      {"en-us", u"23.5 GB"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const testkit::InterfaceLanguage language(QString::fromLatin1(c.language));
    EXPECT_EQ(ModuleCodes::Format_Size(24103LL * 1048576), c.module);
  }
}

TEST(ShownText, BlankOrUnmeasuredValuesSayUnknown) {
  const QString unknown = ProjectMessages::MESSAGE_UNKNOWN;
  ASSERT_FALSE(unknown.isEmpty());
  const struct {
    QString value;
    bool known;
    QString shown;
  } cases[] = {
      {u"ASUSTeK P8Z77-V"_s, true, u"ASUSTeK P8Z77-V"_s},
      {u" LGA1155 "_s, true, u" LGA1155 "_s},  // a known value stays as it came
      {QString(), true, unknown},
      {u"   "_s, true, unknown},
      {u"\t\n"_s, true, unknown},
      {u"0\u00A0MHz"_s, false, unknown},  // a clock of 0 is no measurement
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShownText::KnownOr(c.value, c.known), c.shown) << qPrintable(c.value);
    if (c.known) {
      EXPECT_EQ(ShownText::KnownOr(c.value), c.shown) << qPrintable(c.value);
    }
  }
}

} // namespace
