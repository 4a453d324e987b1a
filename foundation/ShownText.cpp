#include "foundation/ShownText.h"

#include "foundation/ProjectMessages.h"
#include "foundation/global.h"

#include <cmath>
#include <iterator>

namespace ShownText {

QLocale LocaleOfLanguage(const QString& languageCode) {
  QString name = languageCode.trimmed();
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  const QLocale locale(name);
  // Qt falls back to the C locale, which writes no group marks at all.
  if (name.isEmpty() || locale.language() == QLocale::C)
    return QLocale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

QLocale InterfaceLocale() {
  // Built once per language: the lists call this for every row they paint.
  static thread_local QString code;
  static thread_local QLocale locale = LocaleOfLanguage(QString());
  const QString current = global::LanguageCode.get();
  if (current != code) {
    code = current;
    locale = LocaleOfLanguage(current);
  }
  return locale;
}

namespace {
QLocale withGroupMarks(QLocale locale) {
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale;
}
} // namespace

QString Count(qint64 n, const QLocale& locale) { return withGroupMarks(locale).toString(n); }

QString Count(qint64 n) { return Count(n, InterfaceLocale()); }

QString Decimal(double value, int decimals, const QLocale& locale) {
  return withGroupMarks(locale).toString(value, 'f', decimals);
}

QString Decimal(double value, int decimals) { return Decimal(value, decimals, InterfaceLocale()); }

QString Size(double amount, int decimals, QStringView unit, const QLocale& locale) {
  return Decimal(amount, decimals, locale) + QLatin1Char(' ') + unit;
}

QString Size(double amount, int decimals, QStringView unit) {
  return Size(amount, decimals, unit, InterfaceLocale());
}

QString Bytes(qint64 bytes, const QLocale& locale) {
  if (bytes < 0)
    return ProjectMessages::MESSAGE_UNKNOWN;
  if (bytes < 1024)
    return Count(bytes, locale) + QLatin1Char(' ') +
           (bytes == 1 ? ProjectMessages::MESSAGE_BYTE : ProjectMessages::MESSAGE_BYTES);
  static constexpr char16_t kUnits[][3] = {u"KB", u"MB", u"GB", u"TB", u"PB", u"EB"};
  double amount = double(bytes) / 1024.0;
  size_t unit = 0;
  while (amount >= 1024.0 && unit + 1 < std::size(kUnits)) {
    amount /= 1024.0;
    ++unit;
  }
  // The digits after the mark that keep three significant ones; a value that rounds up to the
  // next power of ten takes one fewer, and one that reaches 1024 the next unit.
  const auto roundedAt = [](double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::floor(v * f + 0.5) / f;
  };
  int decimals = amount < 10.0 ? 2 : amount < 100.0 ? 1 : 0;
  double shown = roundedAt(amount, decimals);
  if (decimals > 0 && shown >= (decimals == 2 ? 10.0 : 100.0))
    shown = roundedAt(amount, --decimals);
  if (shown >= 1024.0 && unit + 1 < std::size(kUnits)) {
    shown = 1.0;
    decimals = 2;
    ++unit;
  }
  return Size(shown, decimals, QStringView(kUnits[unit]), locale);
}

QString Bytes(qint64 bytes) { return Bytes(bytes, InterfaceLocale()); }

QString KnownOr(const QString& value, bool known) {
  return known && !value.trimmed().isEmpty() ? value : ProjectMessages::MESSAGE_UNKNOWN;
}

QString KnownOr(const QString& value) { return KnownOr(value, true); }

} // namespace ShownText
