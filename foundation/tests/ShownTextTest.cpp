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

TEST(ShownText, TheSizeFormattersWriteTheShownTextLanguagesNumbers) {
  const struct {
    const char* language;
    QString wide, module, decimal;
  } cases[] = {
      {"de-de", u"10.240 KB"_s, u"24.103 MB"_s, u"9.999 MB"_s},
      {"en-us", u"10,240 KB"_s, u"24,103 MB"_s, u"9,999 MB"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const testkit::InterfaceLanguage language(QString::fromLatin1(c.language));
    EXPECT_EQ(quib_strings::Format_SizeWide(u"Bytes"_s, 10485759), c.wide);
    EXPECT_EQ(ModuleCodes::Format_Size(24103LL * 1048576), c.module);
    EXPECT_EQ(ModuleCodes::Format_SizeDecimal(9999499499LL), c.decimal);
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
