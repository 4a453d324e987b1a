/*
 * Takes Windows command lines apart and puts them together, following the backslash and quote
 * rules of the Microsoft C runtime. split cuts off the program name with programToken, where
 * backslashes have no special meaning, and passes the rest to splitArguments. join quotes its
 * items one by one so that splitArguments returns them unchanged.
 */
#include "platform/CommandLine.h"

namespace platform::CommandLine {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// The program name ends at any control character or space, not only at blanks.
bool endsProgramName(QChar c) { return c.unicode() >= 1 && c.unicode() <= 0x20; }

} // namespace

// A quoted name runs to the next quote, or to the end if there is none. An unquoted name can end
// at a control character such as a line feed, which then stays at the start of rest because only
// blanks are skipped.
ProgramToken programToken(const QString& commandLine) {
  ProgramToken token;
  qsizetype i = 0;
  const qsizetype n = commandLine.size();
  if (n > 0 && commandLine.at(0) == u'"') {
    token.quoted = true;
    i = 1;
    while (i < n && commandLine.at(i) != u'"')
      token.program += commandLine.at(i++);
    if (i < n)
      ++i;  // the closing quote
  } else {
    while (i < n && !endsProgramName(commandLine.at(i)))
      token.program += commandLine.at(i++);
  }
  while (i < n && isBlank(commandLine.at(i)))
    ++i;
  token.rest = commandLine.mid(i);
  return token;
}

QStringList split(const QString& commandLine) {
  if (commandLine.isEmpty())
    return {};
  const ProgramToken token = programToken(commandLine);
  QStringList result{token.program};
  result += splitArguments(token.rest);
  return result;
}

QStringList splitArguments(const QString& text) {
  QStringList args;
  QString current;
  bool inArgument = false;
  bool inQuotes = false;
  // Backslashes are only counted at first, because their meaning depends on whether a quote
  // follows the run.
  int backslashes = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c == u'\\') {
      ++backslashes;
      inArgument = true;
      continue;
    }
    if (c == u'"') {
      // Three backslashes and a quote give one backslash and a literal quote; two give one
      // backslash, and the quote opens or closes a quoted part.
      current += QString(backslashes / 2, u'\\');
      const bool escaped = backslashes % 2 == 1;
      backslashes = 0;
      inArgument = true;
      if (escaped) {
        current += u'"';
      } else if (!inQuotes) {
        inQuotes = true;
      } else {
        // A doubled quote inside quotes adds one quote and also ends the quoted part: "a""b c
        // yields a"b and c.
        if (i + 1 < n && text.at(i + 1) == u'"') {
          current += u'"';
          ++i;
        }
        inQuotes = false;
      }
      continue;
    }
    if (backslashes) {
      current += QString(backslashes, u'\\');
      backslashes = 0;
    }
    if (isBlank(c) && !inQuotes) {
      // Tested instead of the text's length, so that "" still counts as an empty argument.
      if (inArgument) {
        args.append(current);
        current.clear();
        inArgument = false;
      }
      continue;
    }
    current += c;
    inArgument = true;
  }
  if (backslashes)
    current += QString(backslashes, u'\\');
  if (inArgument)
    args.append(current);
  return args;
}

QString quote(const QString& argument) {
  bool needsQuotes = argument.isEmpty();
  for (QChar c : argument) {
    if (isBlank(c) || c == u'"') {
      needsQuotes = true;
      break;
    }
  }
  if (!needsQuotes)
    return argument;

  QString out = QStringLiteral("\"");
  int backslashes = 0;
  for (QChar c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      // Doubled plus one, so the quote reads back as literal: one backslash before it becomes
      // three.
      out += QString(backslashes * 2 + 1, u'\\');
      out += u'"';
    } else {
      out += QString(backslashes, u'\\');
      out += c;
    }
    backslashes = 0;
  }
  // Backslashes before the closing quote must not escape it.
  out += QString(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

QString join(const QStringList& arguments) {
  QStringList quoted;
  quoted.reserve(arguments.size());
  for (const QString& argument : arguments)
    quoted.append(quote(argument));
  return quoted.join(u' ');
}

} // namespace platform::CommandLine
