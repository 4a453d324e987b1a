#pragma once
// Windows command lines: split the way the system splits them (CommandLineToArgvW), so a
// tool of the layer sees the same arguments a Windows program would, and built back.
#include <QString>
#include <QStringList>

namespace platform::CommandLine {

// The program token of a command line and the raw text after it.
struct ProgramToken {
  QString program;  // without its quotes
  QString rest;     // the text after the program, leading blanks skipped
  bool quoted = false;
};

// argv[0] by the program-name rules: a leading quote runs to the next quote (backslashes are
// plain characters there); otherwise up to the first blank or control character.
ProgramToken programToken(const QString& commandLine);

// The whole command line as CommandLineToArgvW gives it; empty for an empty line.
QStringList split(const QString& commandLine);

// Arguments after the program name: blanks separate outside quotes; 2n backslashes before a
// quote give n and the quote opens or closes; 2n+1 give n and a literal quote; inside quotes
// "" gives a literal quote and closes the quoted part; other backslashes are plain.
QStringList splitArguments(const QString& text);

// One argument quoted so that splitArguments gives it back unchanged.
QString quote(const QString& argument);
QString join(const QStringList& arguments);

} // namespace platform::CommandLine
