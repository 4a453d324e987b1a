/*
 * Runs single command lines and batch files in the manner of the Windows shell and returns their
 * console text and exit code. CmdExe_Run takes off the switches and outer quotes, while
 * CmdExe_RunBatch goes through a file line by line; both hand one command at a time to runCommand.
 * That removes an output redirection, lets runPlain do the work and then sends the text to the
 * file. runPlain handles exit, echo, rd and rmdir itself and starts anything else through
 * ProcessRunner. No state passes from one batch line to the next but the collected result.
 */
#include "platform/tools/CmdExe.h"

#include "platform/CommandLine.h"
#include "platform/Locale.h"
#include "platform/WinFileOps.h"
#include "platform/ProcessRunner.h"
#include "platform/WinPath.h"
#include "platform/tools/CmdRd.h"

namespace platform::tools {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Returns the text's size when nothing but blanks is left, which mid() accepts and turns into an
// empty string.
qsizetype skipBlanks(const QString& text, qsizetype i) {
  while (i < text.size() && isBlank(text.at(i)))
    ++i;
  return i;
}

// The shell's own test for keeping the quotes of a /c command: exactly two quotes, no special
// characters between them, a blank between them, and the quoted text names a program.
bool keepsQuotes(const QString& command, const QString& workingFolder) {
  if (command.count(u'"') != 2)
    return false;
  // Relies on the command starting with a quote, which CmdExe_Run checks before it calls; the
  // search from index 1 therefore finds the closing one.
  const qsizetype close = command.indexOf(u'"', 1);
  const QString inner = command.mid(1, close - 1);
  for (QChar c : inner) {
    if (QStringView(u"&<>()@^|").contains(c))
      return false;
  }
  if (!inner.contains(u' ') && !inner.contains(u'\t'))
    return false;
  ResolvedProgram program;
  win::DWORD error = 0;
  return ProcessRunner::resolve(u'"' + inner + u'"', workingFolder, &program, &error);
}

// Leading digits of a number as the shell reads "exit N" (a sign allowed, anything else 0).
int leadingNumber(const QString& text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
    negative = text.at(i++) == u'-';
  qint64 value = 0;
  // Stopping once the value exceeds 32 bits keeps the multiplication far from overflowing 64 bits.
  // The cast then wraps, so 4294967295 becomes -1; "12abc" gives 12.
  while (i < text.size() && text.at(i).isDigit() && value <= 0xFFFFFFFFll)
    value = value * 10 + text.at(i++).digitValue();
  return int(quint32(negative ? -value : value));
}

// The word must end there or be followed by a blank or a slash, so "rd/s" counts as rd but
// "remove" does not count as rem. The size is compared first because at() needs a valid index.
bool startsWithWord(const QString& text, QStringView word) {
  if (!text.startsWith(word, Qt::CaseInsensitive))
    return false;
  return text.size() == word.size() || isBlank(text.at(word.size())) ||
         text.at(word.size()) == u'/' || (word == u"echo" && text.at(word.size()) == u'.');
}

struct Redirection {
  QString target;     // empty: none
  bool append = false;
  bool errorStream = false;  // "2>": the console text stays on the console
};

// Takes a trailing "> file", ">> file", "1> file" or "2> file" (outside quotes) off the command.
Redirection takeRedirection(QString* command) {
  Redirection r;
  bool quoted = false;
  qsizetype at = -1;
  // Finds the first ">" outside quotes. A caret outside quotes hides the character after it, so
  // "^>" is no redirection.
  for (qsizetype i = 0; i < command->size(); ++i) {
    const QChar c = command->at(i);
    if (c == u'"')
      quoted = !quoted;
    else if (c == u'^' && !quoted)
      ++i;
    else if (c == u'>' && !quoted) {
      at = i;
      break;
    }
  }
  if (at < 0)
    return r;
  qsizetype start = at;
  // The digit names a stream only at the start or after a blank: "echo a 2> f" redirects stream 2,
  // but in "echo a2> f" the 2 belongs to the text.
  if (start > 0 && (command->at(start - 1) == u'1' || command->at(start - 1) == u'2') &&
      (start == 1 || isBlank(command->at(start - 2)))) {
    r.errorStream = command->at(start - 1) == u'2';
    --start;
  }
  qsizetype i = at + 1;
  if (i < command->size() && command->at(i) == u'>') {
    r.append = true;
    ++i;
  }
  const QStringList words = CommandLine::splitArguments(command->mid(i));
  r.target = words.isEmpty() ? QString() : words.first();
  if (r.target.isEmpty())
    r.target = QStringLiteral("nul");  // an empty target is refused below
  *command = command->left(start);  // echo keeps the blank before ">", as the shell does
  return r;
}

CmdExeResult runPlain(QString command, const QString& workingFolder);

CmdExeResult runCommand(QString command, const QString& workingFolder) {
  command = command.trimmed();
  const Redirection r = takeRedirection(&command);
  if (r.target.isEmpty())
    return runPlain(command, workingFolder);
  // A bare ">" arrives as an empty command with the target nul and ends here. With a real file
  // name the empty command goes on, and its empty output is written to the file.
  if (command.isEmpty() && r.target == u"nul")
    return {1, QStringLiteral("The syntax of the command is incorrect.\r\n")};
  CmdExeResult result = runPlain(command, workingFolder);
  if (r.target.compare(u"nul", Qt::CaseInsensitive) == 0) {
    // With "2>nul" the console text is kept, since it counts as standard output.
    if (!r.errorStream)
      result.console.clear();
    return result;
  }
  QString path = r.target;
  if (!WinPath::isAbsolute(path) && !workingFolder.isEmpty())
    path = workingFolder + u'\\' + path;
  QByteArray data;
  // Appending reads the old content and writes the whole file again. The result is ignored, so a
  // file that does not exist yet is no error.
  if (r.append)
    FileOps::readAll(path, &data);
  // For "2>" no text is added: the file is written empty, or with its old content when appending.
  if (!r.errorStream) {
    data += Locale::unicodeToAnsi(result.console);
    result.console.clear();
  }
  // The command has already run by now; its output and exit code give way to this error.
  if (!FileOps::writeAll(path, data))
    return {1, QStringLiteral("The system cannot find the path specified.\r\n")};
  return result;
}

CmdExeResult runPlain(QString command, const QString& workingFolder) {
  if (command.isEmpty())
    return {};

  // Built-in words are tried before any program, so a program called echo is not started through
  // its bare name.
  if (startsWithWord(command, u"exit")) {
    QStringList words = CommandLine::splitArguments(command.mid(4));
    if (!words.isEmpty() && words.first().compare(u"/b", Qt::CaseInsensitive) == 0)
      words.removeFirst();
    return {words.isEmpty() ? 0 : leadingNumber(words.first()), {}};
  }
  if (startsWithWord(command, u"echo")) {
    // "echo." prints an empty line; the character after the word is not echoed.
    const QString after = command.mid(4);
    // Just one separator is dropped, so further blanks before the text are printed.
    const QString text = after.isEmpty() ? QStringLiteral("ECHO is on.") : after.mid(1);
    return {0, text + u"\r\n"};
  }

  // The rest is passed on with its leading blank or slash, so "rd/s x" hands over "/s x".
  if (startsWithWord(command, u"rd"))
    return CmdExe_Rd(command.mid(2), workingFolder);
  if (startsWithWord(command, u"rmdir"))
    return CmdExe_Rd(command.mid(5), workingFolder);

  RunOptions options;
  options.wait = true;
  const RunResult run = ProcessRunner::run(command, workingFolder, options);
  if (!run.started) {
    const QString name = CommandLine::programToken(command).program;
    return {9009, u'\'' + name +
                      u"' is not recognized as an internal or external command,\r\n"
                      u"operable program or batch file.\r\n"};
  }
  return {run.exitCode, run.console};
}

} // namespace

CmdExeResult CmdExe_Run(const QString& argumentText, const QString& workingFolder) {
  // Switches up to /c or /k; what follows that switch is the command, glued or not.
  bool stripAlways = false;
  qsizetype i = skipBlanks(argumentText, 0);
  while (i < argumentText.size() && argumentText.at(i) == u'/') {
    const QChar s = i + 1 < argumentText.size() ? argumentText.at(i + 1).toLower() : QChar();
    if (s == u'c' || s == u'k') {
      // Skips the slash and the letter, so "/cecho hi" yields "echo hi".
      QString command = argumentText.mid(skipBlanks(argumentText, i + 2));
      // Removes the first and the last quote, wherever the last one stands: "echo "a b"" becomes
      // echo "a b". Text after the last quote stays.
      if (command.startsWith(u'"') && (stripAlways || !keepsQuotes(command, workingFolder))) {
        command.remove(0, 1);
        const qsizetype last = command.lastIndexOf(u'"');
        if (last >= 0)
          command.remove(last, 1);
      }
      return runCommand(command, workingFolder);
    }
    // Counts only when it stands before /c or /k, as the loop returns there.
    if (s == u's')
      stripAlways = true;
    while (i < argumentText.size() && !isBlank(argumentText.at(i)))
      ++i;
    i = skipBlanks(argumentText, i);
  }
  // No command: an interactive shell, which here ends at once.
  return {};
}

CmdExeResult CmdExe_RunBatch(const QString& windowsPath, const QString& workingFolder) {
  QByteArray bytes;
  if (!FileOps::readAll(windowsPath, &bytes))
    return {1, QStringLiteral("The system cannot find the file specified.\r\n")};
  // Lines are split at LF; the CR of a CR LF pair goes with the trimming below.
  const QStringList lines = Locale::ansiToUnicode(bytes).split(u'\n');
  CmdExeResult result;
  for (QString line : lines) {
    line = line.trimmed();
    while (line.startsWith(u'@'))
      line = line.mid(1).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1String("::")) || startsWithWord(line, u"rem"))
      continue;
    // Runs of blanks are collapsed so that "echo   off" is recognised too; otherwise runPlain
    // would print the word.
    const QString lower = line.toLower().simplified();
    if (lower == u"echo off" || lower == u"echo on")
      continue;
    // Adds the prompt to the output without waiting, and leaves the exit code as it was.
    if (startsWithWord(line, u"pause")) {
      result.console += QStringLiteral("Press any key to continue . . . \r\n");
      continue;
    }
    // Noted before the line runs, because the result of runCommand does not tell an exit from
    // another command.
    const bool exit = startsWithWord(line, u"exit");
    const CmdExeResult one = runCommand(line, workingFolder);
    // The batch ends with the code of the last command that ran; skipped lines do not change it.
    result.exitCode = one.exitCode;
    result.console += one.console;
    if (exit)
      break;
  }
  return result;
}

} // namespace platform::tools
