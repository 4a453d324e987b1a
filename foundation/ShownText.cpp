#include "foundation/ShownText.h"

#include "foundation/ProjectMessages.h"
#include "foundation/global.h"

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

QString KnownOr(const QString& value, bool known) {
  return known && !value.trimmed().isEmpty() ? value : ProjectMessages::MESSAGE_UNKNOWN;
}

QString KnownOr(const QString& value) { return KnownOr(value, true); }

} // namespace ShownText
