/*
 * Gathers the text helpers of the program and a few registry shortcuts. The text routines keep no
 * state and mostly answer a miss with an empty text, so callers can't tell "not found" from "found
 * but empty". The service functions build on one key path and check the name before the registry
 * is reached; the start value is written only for a key that exists.
 */
#include "foundation/quib_strings.h"

#include "foundation/ProjectMessages.h"
#include "foundation/quib_REG.h"
#include "platform/Locale.h"
#include "platform/OsInfo.h"

#include <QLocale>
#include <QObject>
#include <QVariant>


namespace quib_strings {

namespace {

constexpr int kMaxExpanded = 2047;

// A service name never holds a backslash; one that does would reach another key.
bool validServiceName(const QString& name) {
  return !name.isEmpty() && !name.contains(u'\\') && !name.contains(u'/');
}

} // namespace

bool Str_MatchMask(const QString& text, const QString& mask) {
  // Iterative match with one backtrack point: linear in practice, no recursion depth.
  qsizetype t = 0, m = 0, star = -1, mark = 0;
  while (t < text.size()) {
    // A star in the mask is kept out of the literal comparison. Otherwise a star in the text would
    // use it up as one ordinary character and the wildcard would be lost.
    if (m < mask.size() && (mask.at(m) == u'?' || (mask.at(m) != u'*' && mask.at(m) == text.at(t)))) {
      ++t;
      ++m;
    } else if (m < mask.size() && mask.at(m) == u'*') {
      // The star first stands for nothing: star remembers its place in the mask, mark the text
      // position where its run begins.
      star = m++;
      mark = t;
    } else if (star >= 0) {
      // On a mismatch the last star takes one more character and the rest of the mask is tried
      // again. For "abcbd" and "a*bd", the "b" at 1 fits but "c" is not "d", so the star grows to
      // "bc" and "bd" then matches.
      m = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  // The text is used up here, so only stars, which can match nothing, may remain in the mask.
  while (m < mask.size() && mask.at(m) == u'*')
    ++m;
  return m == mask.size();
}

QString Path_BeforeLastPart(const QString& path) {
  const QChar separator = path.contains(u'\\') ? QChar(u'\\') : QChar(u'/');
  // Starting at the last but one character skips a trailing separator: "C:\A\B\" gives "C:\A".
  for (qsizetype i = path.size() - 2; i >= 0; --i)
    if (path.at(i) == separator)
      return path.left(i);
  return {};
}

QString Str_AfterLastChar(const QString& text, QChar ch) {
  if (text.size() < 2)
    return {};
  for (qsizetype i = text.size() - 2; i >= 0; --i)
    if (text.at(i) == ch)
      return text.mid(i + 1);
  return {};
}

QString Str_AfterLast(const QString& text, const QString& separator) {
  if (separator.size() == 1)
    return Str_AfterLastChar(text, separator.at(0));
  if (separator.isEmpty() || separator.size() >= text.size())
    return {};
  // The start leaves room for one character after the separator: "a::b" gives "b", while "a::"
  // gives nothing.
  for (qsizetype i = text.size() - separator.size() - 1; i >= 0; --i)
    if (QStringView(text).mid(i, separator.size()) == separator)
      return text.mid(i + separator.size());
  return {};
}

QString Str_Between(const QString& text, const QString& startMarker, const QString& endMarker) {
  const qsizetype start = text.indexOf(startMarker);
  if (start < 0)
    return {};
  const qsizetype from = start + startMarker.size();
  // The search begins behind the start marker, so equal markers work too: "%x%" between "%" and
  // "%" gives "x".
  const qsizetype end = text.indexOf(endMarker, from);
  if (end < 0)
    return {};
  return text.mid(from, end - from);
}

// A text shorter than n gives an empty result, not the whole text.
QString Str_Right(const QString& text, int n) {
  if (n < 0 || text.size() < n)
    return {};
  return text.right(n);
}

QString Str_IntZeroPadded(qint64 value, int n) {
  if (n <= 0)
    return {};
  return QString::number(value).left(n).rightJustified(n, u'0');
}

QString Str_IntWithThousands(qint64 value, const QString& separator) {
  // The minus is cut from the text because the smallest qint64 has no positive counterpart to
  // negate to.
  const QString digits = value < 0 ? QString::number(value).mid(1) : QString::number(value);
  const qsizetype n = digits.size();
  QString out;
  if (n <= 3) {
    out = digits;
  } else {
    // The head takes the 1 to 3 digits left over before full groups: 7 digits give 1, so 1234567
    // splits into 1, 234, 567; 6 digits give 3.
    const qsizetype head = ((n - 1) % 3) + 1;
    out = digits.left(head);
    for (qsizetype i = head; i < n; i += 3)
      out += separator + digits.mid(i, 3);
  }
  return value < 0 ? u'-' + out : out;
}

QString Str_IntWithThousands(qint64 value) {
  // The user's locale as the layer reports it.
  const win::LCID lcid = win::GetUserDefaultLCID();
  const QString language = win::GetLocaleInfoW(lcid, win::LOCALE_SISO639LANGNAME);
  const QString country = win::GetLocaleInfoW(lcid, win::LOCALE_SISO3166CTRYNAME);
  const QLocale locale(language.isEmpty() ? QStringLiteral("en_US") : language + u'_' + country);
  return Str_IntWithThousands(value, locale.groupSeparator());
}

void Str_SplitUpperTrim(const QString& text, const QString& separator, QStringList& list) {
  if (separator.isEmpty()) {
    const QString rest = text.toUpper().trimmed();
    if (!rest.isEmpty())
      list.append(rest);
    return;
  }
  QString remaining = text;
  qsizetype at = remaining.indexOf(separator);
  while (at >= 0) {
    // Empty items between separators are kept: "a,,b" appends "A", an empty text and "B".
    list.append(remaining.left(at).toUpper().trimmed());
    // Only the separator's first character goes with the item.
    remaining.remove(0, at + 1);
    at = remaining.indexOf(separator);
  }
  const QString rest = remaining.toUpper().trimmed();
  if (!rest.isEmpty())
    list.append(rest);
}

QString Env_Expand(const QString& text) {
  const QString expanded = platform::OsInfo::expandEnvironmentStrings(text);
  return expanded.size() > kMaxExpanded ? text : expanded;
}

// Two ways lead to the result: the word " version" cuts the rest of the name off, otherwise the
// first dotted number is taken out. With neither, mask and name both stay the full display name.
void Str_NameWithoutVersion(const QString& displayName, QString& mask, bool cleanUp, QString& name) {
  mask = displayName;
  name = displayName;
  if (displayName.isEmpty())
    return;
  const qsizetype version = displayName.toUpper().indexOf(QStringLiteral(" VERSION"));
  if (version >= 0) {
    // The space before the word stays: "Foo Version 3" gives name "Foo " and mask "Foo *". cleanUp
    // has no effect on this way.
    name = displayName.left(version + 1);
    mask = name + u'*';
    return;
  }

  QString candidate;
  QString run;
  const qsizetype last = displayName.size() - 1;
  // A run needs three characters and a dot: "1.2" counts, "12" and "7." do not.
  auto complete = [&] { return candidate.size() > 2 && candidate.contains(u'.'); };
  for (qsizetype i = 0; i <= last && run.isEmpty(); ++i) {
    const QChar c = displayName.at(i);
    // isDigit also accepts digits of other scripts, so the code limit keeps this to 0 to 9.
    if (c.isDigit() && c.unicode() < 128) {
      candidate += c;
    } else if (c == u'.' && !candidate.isEmpty()) {
      candidate += c;
    } else {
      // Only a space or the end of the name closes a version. The "1.2" in "1.2b" is dropped,
      // while in "v1.2" the letter before it does no harm.
      if (c == u' ' && complete())
        run = candidate;
      candidate.clear();
      continue;
    }
    if (i == last && complete())
      run = candidate;
  }
  if (run.isEmpty())
    return;

  const qsizetype at = displayName.indexOf(run, 0, Qt::CaseInsensitive);
  name = displayName;
  name.remove(at, run.size());
  mask = displayName;
  mask.replace(at, run.size(), QStringLiteral("*"));
  if (!cleanUp)
    return;
  mask = mask.trimmed();
  // After cleaning, a version at the end leaves no star: "Foo 1.2" gives the mask "Foo".
  if (mask.endsWith(u'*')) {
    mask.chop(1);
    mask = mask.trimmed();
  }
  // The dash comes last so that it is seen once the letter is gone: "Foo - v" becomes "Foo -",
  // then "Foo".
  for (const QString& tail : {QStringLiteral(" V"), QStringLiteral(" v"), QStringLiteral(" -")})
    if (mask.endsWith(tail))
      mask.chop(tail.size());
  const qsizetype star = mask.indexOf(QStringLiteral(" * "));
  if (star >= 0)
    mask.replace(star, 3, QStringLiteral(" "));
}

void CheckBox_SaveToRegistry(const QObject* checkBox, win::HKEY root, const QString& key,
                             const QString& valueName) {
  // A missing property reads as false, so an object without "enabled" also leaves the registry
  // untouched.
  if (!checkBox || !checkBox->property("enabled").toBool())
    return;
  quib_REG::Reg_DeleteValue(root, key, valueName);
  quib_REG::Reg_WriteDWord(root, key, valueName, checkBox->property("checked").toBool() ? 1 : 0);
}

// Joins without checking; the functions below test the name first.
QString Service_Key(const QString& serviceName) {
  return QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\") + serviceName;
}

bool Service_KeyExists(const QString& serviceName) {
  return validServiceName(serviceName) && quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, Service_Key(serviceName));
}

qint32 Service_ReadStartValue(const QString& serviceName) {
  if (!validServiceName(serviceName))
    return 0;
  return quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, Service_Key(serviceName), QStringLiteral("Start"));
}

void Service_WriteStartValue(const QString& serviceName, win::DWORD startType) {
  // 2, 3 and 4 are automatic, manual and disabled. Boot and system start, 0 and 1, belong to
  // drivers and are refused.
  if (startType < 2 || startType > 4 || !Service_KeyExists(serviceName))
    return;
  quib_REG::Reg_DeleteValue(win::HKEY_LOCAL_MACHINE, Service_Key(serviceName), QStringLiteral("Start"));
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, Service_Key(serviceName), QStringLiteral("Start"), startType);
}

} // namespace quib_strings
