/*
 * Checks how Windows command lines are resolved, split and started, either by a tool function
 * inside this process or by a program handed to Wine, and how the shell layer opens documents and
 * addresses. A test puts files and links on the test machine, calls run, resolve or
 * Shell::execute, and then compares the result with what the probe tool recorded, what an opener
 * was given or what lies on the host's disk. Tools, the Wine program, openers and questions are
 * set through static functions and outlive a test, so they have to be put back afterwards.
 */
#include "platform/ProcessRunner.h"

#include "platform/Machine.h"
#include "platform/ShellExecute.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"
#include "platform/tools/FontTools.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace Qt::StringLiterals;
using platform::ProcessRunner;
using platform::RunResult;
using platform::ToolInvocation;

namespace {

// A tool that records what it was given.
struct Recorder {
  // A copy, so that it can be compared after the run has returned. The next probe call overwrites
  // it, which is why tests look at it right after the run they mean.
  ToolInvocation last;
  int calls = 0;
  // Read when probe runs, not when it is registered, so a test sets it before the run whose result
  // it checks.
  int exitCode = 0;
};

class Runner : public ::testing::Test {
protected:
  // The tool holds a pointer to this fixture and writes into its recorder. The copy is taken
  // before the console line is added, so recorder.last does not contain that line, while the
  // RunResult does unless the command redirects it.
  void SetUp() override {
    ProcessRunner::setTool(u"probe.exe"_s, [this](ToolInvocation& t) {
      recorder.last = t;
      ++recorder.calls;
      t.console += u"probe says hi\r\n"_s;
      return recorder.exitCode;
    });
  }
  // Takes back hooks that would otherwise point into a finished test: the probe tool holds this
  // fixture, and the openers and questions hold references to local variables of a test body. It
  // also runs after a failed ASSERT has left the body early. Other tools a test sets are not
  // covered and have to be reset by that test.
  void TearDown() override {
    ProcessRunner::resetTool(u"probe.exe"_s);
    ProcessRunner::setWineProgram(QString());
    platform::Shell::setOpener({});
    platform::Shell::setOpenQuestion({});
    platform::tools::FontTools_SetOpener({});
  }
  // Passes no RunOptions, so there is no question to ask: a host program started this way is
  // refused. Tests that need a question or a start without waiting call ProcessRunner::run
  // themselves.
  RunResult run(const QString& line, const QString& folder = u"C:\\Work"_s) {
    return ProcessRunner::run(line, folder);
  }

  testkit::TestMachine machine;
  Recorder recorder;
};

// The rows vary what may stand around the command: letter case, further switches before /c,
// quotes, a full path in either system folder, leading blanks and a command glued to the switch,
// where /cexit 5 is read as exit 5. Every row expects a different code, so a value left from the
// row before cannot pass.
TEST_F(Runner, CmdExitGivesItsCode) {
  const struct {
    const char16_t* line;
    int exitCode;
  } cases[] = {
      {u"cmd.exe /c exit 3", 3},
      {u"CMD /C EXIT 7", 7},
      {u"cmd /c exit", 0},
      {u"cmd /c exit /b 12", 12},
      {u"cmd /d /s /c \"exit 4\"", 4},
      {u"cmd /cexit 5", 5},
      {u"C:\\Windows\\System32\\cmd.exe /c exit 6", 6},
      {u"\"c:\\windows\\syswow64\\CMD.EXE\" /c exit 8", 8},
      {u"   cmd.exe /c exit 9", 9},
  };
  for (const auto& c : cases) {
    const RunResult result = run(QString::fromUtf16(c.line));
    EXPECT_TRUE(result.started) << QString::fromUtf16(c.line).toStdString();
    EXPECT_EQ(result.exitCode, c.exitCode) << QString::fromUtf16(c.line).toStdString();
  }
}

TEST_F(Runner, TheLayersToolsAreRegistered) {
  // Names match without regard to case, and the .exe may be left out: CMD finds the tool
  // registered as cmd.exe.
  for (const QString& name : {u"cmd.exe"_s, u"CMD"_s, u"reg.exe"_s, u"SCHTASKS"_s, u"schtasks.EXE"_s})
    EXPECT_TRUE(ProcessRunner::findTool(name)) << name.toStdString();
  EXPECT_FALSE(ProcessRunner::findTool(u"notepad.exe"_s));

  // Removing a tool hides it until it is set again.
  ProcessRunner::setTool(u"cmd.exe"_s, {});
  EXPECT_FALSE(run(u"cmd /c exit 3"_s).started);
  ProcessRunner::setTool(u"cmd.exe"_s, [](ToolInvocation&) { return 11; });
  EXPECT_EQ(run(u"cmd /c exit 3"_s).exitCode, 11);
  // Resetting brings back the layer's own cmd, not an empty entry, and finds it under another
  // letter case. It has to happen here because TearDown resets only probe.exe; otherwise later
  // tests would get 11 where they expect the code given to exit.
  ProcessRunner::resetTool(u"CMD.EXE"_s);
  EXPECT_EQ(run(u"cmd /c exit 3"_s).exitCode, 3);
}

// Covers a bare name, a full path, an empty line and a quoted path with blanks. The last line
// names a tool's file outside the system folders, which does not reach the tool. An exit code of
// -1 together with started being false tells a failed start from a program that ran and returned a
// code.
TEST_F(Runner, MissingProgramDoesNotStart) {
  for (const QString& line : {u"nosuch.exe /x"_s, u"C:\\Windows\\nosuch.exe"_s, u""_s,
                              u"\"C:\\Program Files\\none\\x.exe\""_s, u"D:\\cmd.exe /c exit 3"_s}) {
    const RunResult result = run(line);
    EXPECT_FALSE(result.started) << line.toStdString();
    EXPECT_EQ(result.exitCode, -1) << line.toStdString();
    EXPECT_EQ(result.error, win::DWORD(win::ERROR_FILE_NOT_FOUND)) << line.toStdString();
  }
}

TEST_F(Runner, ToolGetsArgumentsSplitAsWindowsSplitsThem) {
  recorder.exitCode = 42;
  // The line reads probe "a b" c\"d  /x:"C:\dir\\". A backslash before a quote makes the quote
  // part of the argument, giving c"d, while two backslashes before the closing quote become one
  // and the quote still closes, giving /x:C:\dir\.
  const RunResult result = run(u"probe \"a b\" c\\\"d  /x:\"C:\\dir\\\\\""_s, u"C:\\Some Folder"_s);
  EXPECT_EQ(result.exitCode, 42);
  EXPECT_EQ(result.console, u"probe says hi\r\n"_s);
  EXPECT_EQ(recorder.last.arguments, (QStringList{u"a b"_s, u"c\"d"_s, u"/x:C:\\dir\\"_s}));
  // The raw text after the program name stays as typed, with its quotes and the double blank,
  // because a program may split its own command line differently.
  EXPECT_EQ(recorder.last.argumentText, u"\"a b\" c\\\"d  /x:\"C:\\dir\\\\\""_s);
  EXPECT_EQ(recorder.last.workingFolder, u"C:\\Some Folder"_s);
}

TEST_F(Runner, ToolsAreFoundOnlyInTheSystemFolders) {
  platform::ResolvedProgram program;
  win::DWORD error = 0;
  // The folder in the path decides which copy counts as started: SysWOW64 is the 32-bit one, and
  // Sysnative is the name under which a 32-bit program reaches the 64-bit one. The same file name
  // in C:\Temp is not the tool.
  ASSERT_TRUE(ProcessRunner::resolve(u"C:\\Windows\\SysWOW64\\probe.exe x"_s, {}, &program, &error));
  EXPECT_TRUE(program.tool);
  EXPECT_TRUE(program.started32Bit);
  EXPECT_EQ(program.argumentText, u"x"_s);

  ASSERT_TRUE(ProcessRunner::resolve(u"C:\\Windows\\Sysnative\\probe.exe"_s, {}, &program, &error));
  EXPECT_FALSE(program.started32Bit);

  EXPECT_FALSE(ProcessRunner::resolve(u"C:\\Temp\\probe.exe"_s, {}, &program, &error));
}

// The file lies in the native System32. With redirection on, the test's own lookup of that path
// goes to the 32-bit folder and misses it, while the same lookup inside a tool finds it, so the
// runner has to switch redirection off around the tool and restore it afterwards.
TEST_F(Runner, ToolsSeeTheNativeSystemFolder) {
  machine.writeFile(u"C:\\Windows\\System32\\Tasks\\native.xml"_s, "<Task/>");
  bool seen = false;
  ProcessRunner::setTool(u"lookup"_s, [&](ToolInvocation&) {
    seen = win::FileExists(u"C:\\Windows\\System32\\Tasks\\native.xml"_s);
    return 0;
  });
  ASSERT_TRUE(platform::WinPath::fsRedirectionEnabled());
  EXPECT_FALSE(win::FileExists(u"C:\\Windows\\System32\\Tasks\\native.xml"_s));
  run(u"lookup"_s);
  // The lookup tool refers to the local variable seen and TearDown does not know it, so it has to
  // go before this test returns.
  ProcessRunner::resetTool(u"lookup"_s);
  EXPECT_TRUE(seen);
  // The caller's switch is as it was.
  EXPECT_TRUE(platform::WinPath::fsRedirectionEnabled());

  // A bare name starts the copy the caller's redirection picks.
  platform::ResolvedProgram program;
  win::DWORD error = 0;
  ASSERT_TRUE(ProcessRunner::resolve(u"probe x"_s, {}, &program, &error));
  EXPECT_TRUE(program.started32Bit);
  platform::WinPath::setFsRedirection(false);
  ASSERT_TRUE(ProcessRunner::resolve(u"probe x"_s, {}, &program, &error));
  platform::WinPath::setFsRedirection(true);
  EXPECT_FALSE(program.started32Bit);
}

// An unquoted path may end at any blank. Here C:\Program, C:\Program Files\My and C:\Program
// Files\My App\run do not exist, so the name grows until run it.exe is found, and what follows
// becomes the argument text.
TEST_F(Runner, UnquotedPathWithBlanksTriesLongerNames) {
  machine.writeFile(u"C:\\Program Files\\My App\\run it.exe"_s, "MZ");
  platform::ResolvedProgram program;
  win::DWORD error = 0;
  ASSERT_TRUE(ProcessRunner::resolve(u"C:\\Program Files\\My App\\run it.exe -a -b"_s, {}, &program, &error));
  EXPECT_EQ(program.windowsPath, u"C:\\Program Files\\My App\\run it.exe"_s);
  EXPECT_EQ(program.argumentText, u"-a -b"_s);
  EXPECT_FALSE(program.tool);

  // Without an extension ".exe" is tried; relative paths start in the working folder.
  ASSERT_TRUE(ProcessRunner::resolve(u"\".\\run it\" x"_s, u"C:\\Program Files\\My App"_s, &program, &error));
  EXPECT_EQ(program.windowsPath, u"C:\\Program Files\\My App\\run it.exe"_s);
}

TEST_F(Runner, LongCommandLinesAreNotCut) {
  const QString longArgument(3000, u'x');
  run(u"probe "_s + longArgument);
  // Has to stop the test on a wrong count, because first() on an empty list is not allowed.
  ASSERT_EQ(recorder.last.arguments.size(), 1);
  EXPECT_EQ(recorder.last.arguments.first().size(), 3000);
}

TEST_F(Runner, CmdRunsOtherProgramsAndReportsUnknownOnes) {
  recorder.exitCode = 2;
  // Exit code and console text of the inner program pass through cmd unchanged, so 2 comes from
  // probe and not from the shell.
  RunResult result = run(u"cmd /c probe one \"two three\""_s);
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(recorder.last.arguments, (QStringList{u"one"_s, u"two three"_s}));
  EXPECT_EQ(result.console, u"probe says hi\r\n"_s);

  // The shell drops the outer quotes of a command that is not a quoted program path.
  result = run(u"cmd /c \"probe \"x y\"\""_s);
  // Without its outer quotes the command is probe "x y", and the inner pair still keeps the blank
  // inside one argument.
  EXPECT_EQ(recorder.last.arguments, (QStringList{u"x y"_s}));

  result = run(u"cmd.exe /c nothing.exe arg"_s);
  // The shell itself did start, so a command it does not know is reported through its exit code
  // 9009 and its console text, not as a failed start. Compare MissingProgramDoesNotStart, where
  // the runner finds nothing to start.
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 9009);
  EXPECT_EQ(result.console, u"'nothing.exe' is not recognized as an internal or external command,\r\n"
                            u"operable program or batch file.\r\n"_s);

  result = run(u"cmd /c echo hello there"_s);
  EXPECT_EQ(result.console, u"hello there\r\n"_s);
}

TEST_F(Runner, CmdSendsConsoleTextToAFile) {
  // Creates C:\out, which the relative log.txt in the rows needs as its folder.
  machine.writeFile(u"C:\\out\\keep.txt"_s, "");
  struct Case {
    QString command;
    QByteArray file;    // what C:\out\log.txt holds afterwards
    QString console;    // what stays on the console
    int exitCode;
  };
  // A blank before the sign belongs to echo's text: echo one>log.txt writes "one", echo two >>
  // log.txt writes "two " with the blank. A digit directly before the sign names the stream and is
  // not text. With 2> the file is emptied although the line stays on the console, a sign inside
  // quotes is plain text, and nul swallows the output without touching the file.
  const Case cases[] = {
      {u"cmd /c probe a > C:\\out\\log.txt"_s, "probe says hi\r\n", {}, 2},
      {u"cmd /c echo one>log.txt"_s, "one\r\n", {}, 0},
      {u"cmd /c echo two >> log.txt"_s, "old\r\ntwo \r\n", {}, 0},
      {u"cmd /c echo three 1> \"log.txt\""_s, "three \r\n", {}, 0},
      {u"cmd /c echo four 2> log.txt"_s, "", u"four \r\n"_s, 0},
      {u"cmd /c echo \"a > b\""_s, "old\r\n", u"\"a > b\"\r\n"_s, 0},
      {u"cmd /c echo gone > nul"_s, "old\r\n", {}, 0},
  };
  // Only the probe row expects 2; it shows that redirecting the output does not replace the
  // program's own exit code.
  recorder.exitCode = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.toStdString());
    // Written anew for each row, so the result shows whether the command replaced the old line,
    // added to it or left the file alone.
    machine.writeFile(u"C:\\out\\log.txt"_s, "old\r\n");
    const RunResult result = ProcessRunner::run(c.command, u"C:\\out"_s, {});
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.console, c.console);
    QByteArray file;
    file = machine.readFile(u"C:\\out\\log.txt"_s);
    EXPECT_EQ(file, c.file);
  }
  // A folder that does not exist fails like the shell does.
  EXPECT_EQ(ProcessRunner::run(u"cmd /c echo x > C:\\none\\log.txt"_s, {}, {}).exitCode, 1);
}

// A tool is a function called in this process, so its exit code is known when run returns, even
// though the options ask not to wait.
TEST_F(Runner, NoWaitStartOfAToolHasItsExitCode) {
  platform::RunOptions options;
  options.wait = false;
  const RunResult result = ProcessRunner::run(u"cmd /c exit 5"_s, {}, options);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 5);
}

TEST_F(Runner, WindowsProgramWithoutWineFailsToStart) {
  machine.writeFile(u"C:\\Apps\\tool.exe"_s, "MZ");
  // The program itself exists and can be resolved; what fails is starting Wine, and that too is
  // reported as a program that did not start.
  ProcessRunner::setWineProgram(machine.prefix() + u"/no-such-wine"_s);
  const RunResult result = run(u"C:\\Apps\\tool.exe /q"_s);
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.exitCode, -1);
}

TEST_F(Runner, WindowsProgramRunsThroughWineWithArgumentsAndSavedRegistry) {
  // A stand-in for wine: prints its arguments and the prefix, and what the saved hive holds.
  const QString fake = machine.prefix() + u"/fake-wine"_s;
  {
    // The block closes the file before the script is run. Linux refuses to execute a file that is
    // still open for writing, and buffered text might not be on disk yet.
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Line one of the output shows each argument in brackets, line two the prefix, line three how
    // many lines of system.reg contain RunnerMarker. Code 17 can come from nowhere but the script.
    script.write("#!/bin/sh\n"
                 "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n"
                 "printf '\\n%s\\n' \"$WINEPREFIX\"\n"
                 "grep -c RunnerMarker \"$WINEPREFIX/system.reg\"\n"
                 "exit 17\n");
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ProcessRunner::setWineProgram(fake);
  machine.writeFile(u"C:\\Apps\\tool.exe"_s, "MZ");

  win::HKEY key = 0;
  // The key is made through the registry functions, while the script greps the hive file. The
  // count of 1 therefore holds only if the runner writes the registry to disk before it starts
  // Wine.
  ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\RunnerMarker"_s, 0,
                                 win::KEY_ALL_ACCESS, &key, nullptr),
            win::ERROR_SUCCESS);
  win::RegCloseKey(key);

  // The name has other letter case and no extension, yet resolves to C:\Apps\tool.exe, which Wine
  // receives as a host path. The semicolon and $(echo no) have to arrive as plain arguments split
  // at blanks, which shows that no host shell reads the line.
  const RunResult result = run(u"c:\\apps\\TOOL \"a b\" ; $(echo no)"_s, u"C:\\Apps"_s);
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 17);
  const QStringList lines = result.console.split(u'\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.at(0), u"["_s + machine.hostPath(u"C:\\Apps\\tool.exe"_s) + u"][a b][;][$(echo][no)]"_s);
  EXPECT_EQ(lines.at(1), machine.prefix());
  EXPECT_EQ(lines.at(2), u"1"_s);
}

TEST_F(Runner, ShellOpensAddressesAndDocumentsThroughTheOpener) {
  QList<QUrl> opened;
  platform::Shell::setOpener([&](const QUrl& url) {
    opened.append(url);
    return true;
  });
  // Web addresses open without this question, but a local document needs a yes, so without it
  // Report.html would not reach the opener.
  platform::Shell::setOpenQuestion([](const QString&) { return true; });
  machine.writeFile(u"C:\\Docs\\Report.html"_s, "<html/>");

  EXPECT_EQ(platform::Shell::execute(u"open"_s, u"https://example.org/x?a=1"_s, {}, {}).error, 0u);
  EXPECT_EQ(platform::Shell::execute(u"open"_s, u"c:\\docs\\report.HTML"_s, {}, {}).error, 0u);
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened.at(0), QUrl(u"https://example.org/x?a=1"_s));
  EXPECT_EQ(opened.at(1), QUrl::fromLocalFile(machine.hostPath(u"C:\\Docs\\Report.html"_s)));

  // The missing file is reported before the opener is involved, even though the question would be
  // answered with yes.
  EXPECT_EQ(platform::Shell::execute(u"open"_s, u"C:\\Docs\\missing.txt"_s, {}, {}).error,
            win::DWORD(win::ERROR_FILE_NOT_FOUND));

  // Programs run through the runner; runas is the same start.
  recorder.exitCode = 3;
  platform::RunOptions wait;
  const auto started = platform::Shell::execute(u"runas"_s, u"probe.exe"_s, u"-x"_s, {}, wait);
  EXPECT_EQ(started.error, 0u);
  EXPECT_EQ(started.exitCode, 3);
  EXPECT_EQ(recorder.last.arguments, QStringList{u"-x"_s});

  platform::Shell::setOpener({});
  // Even a web address depends on an opener being set: with none, the result is the same error as
  // for a kind of file nobody handles.
  EXPECT_EQ(platform::Shell::execute(u"open"_s, u"https://example.org"_s, {}, {}).error,
            platform::Shell::ERROR_NO_ASSOCIATION);
}

} // namespace

// rd /S /Q removes a tree inside the machine; a link in it goes as a link, its target stays.
TEST_F(Runner, CmdRdRemovesTreeWithoutFollowingLinks) {
  machine.writeFile(u"C:\\Old\\a\\b\\deep.txt"_s, "x");
  machine.writeFile(u"C:\\Old\\top.txt"_s, "x");
  machine.writeFile(u"C:\\Outside\\keep.txt"_s, "keep");
  // The link sits two levels down and points at C:\Outside. If the removal walked into it,
  // keep.txt would be lost, so that file is checked after each removal.
  ASSERT_TRUE(QFile::link(machine.hostPath(u"C:\\Outside"_s), machine.hostPath(u"C:\\Old\\a\\link"_s)));
  // Named through the shell's runas verb, as the extended analysis starts it.
  const auto started = platform::Shell::execute(u"runas"_s, u"cmd.exe"_s, u"/C \"rd /S /Q C:\\old\""_s, {});
  EXPECT_TRUE(started.started);
  EXPECT_EQ(started.exitCode, 0);
  EXPECT_FALSE(QFile::exists(machine.hostPath(u"C:\\Old"_s)));
  EXPECT_EQ(machine.readFile(u"C:\\Outside\\keep.txt"_s), "keep");

  // A link named as the folder goes itself.
  ASSERT_TRUE(QFile::link(machine.hostPath(u"C:\\Outside"_s), machine.hostPath(u"C:\\Jump"_s)));
  EXPECT_EQ(run(u"cmd /c rmdir /s /q C:\\Jump"_s).exitCode, 0);
  EXPECT_EQ(machine.readFile(u"C:\\Outside\\keep.txt"_s), "keep");

  struct Case {
    QString line;
    int exitCode;
    QString console;
  };
  // The exit codes are the Win32 error numbers, each with its system message: 2 for a missing
  // path, 145 for a folder with content when /S is absent, 267 for a file named where a folder is
  // needed.
  const QList<Case> cases = {
      {u"cmd /c rd /S /Q C:\\Missing"_s, 2, u"The system cannot find the file specified.\r\n"_s},
      {u"cmd /c rd C:\\Outside"_s, 145, u"The directory is not empty.\r\n"_s},
      {u"cmd /c rd C:\\Outside\\keep.txt"_s, 267, u"The directory name is invalid.\r\n"_s},
  };
  for (const Case& c : cases) {
    const RunResult result = run(c.line);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.line.toStdString();
    EXPECT_EQ(result.console, c.console) << c.line.toStdString();
  }
  // The refused calls must not have removed anything on their way to the error.
  EXPECT_TRUE(QFile::exists(machine.hostPath(u"C:\\Outside\\keep.txt"_s)));
}

// What a machine's registry may hand to the shell: only web and mail addresses reach the
// desktop's opener by themselves; a document or folder only after the question naming its real
// host path was answered yes; the font viewer only font files.
TEST_F(Runner, MachineTextReachesTheDesktopOpenerOnlyAsWebAddressOrAfterAsking) {
  QTemporaryDir outside;
  const QString secret = outside.filePath(u"secret.txt"_s);
  // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
  // the statement.
  QFile(secret).open(QIODevice::WriteOnly);
  const QString launcher = outside.filePath(u"run.desktop"_s);
  QFile(launcher).open(QIODevice::WriteOnly);
  // A second drive onto the outside folder, and links in the machine that point out.
  ASSERT_TRUE(QFile::link(outside.path(), machine.prefix() + u"/dosdevices/y:"_s));
  machine.writeFile(u"C:\\Docs\\Report.html"_s, "<html/>");
  ASSERT_TRUE(QFile::link(secret, machine.hostPath(u"C:\\Docs\\notes.txt"_s)));
  ASSERT_TRUE(QFile::link(outside.path(), machine.hostPath(u"C:\\Docs\\App"_s)));

  QList<QUrl> opened;
  platform::Shell::setOpener([&](const QUrl& url) {
    opened.append(url);
    return true;
  });
  QStringList asked;
  // Captured by reference, so setting it to true further down changes the reply without installing
  // the question again.
  bool answer = false;
  platform::Shell::setOpenQuestion([&](const QString& host) {
    asked.append(host);
    return answer;
  });
  const QString report = QFileInfo(machine.hostPath(u"C:\\Docs\\Report.html"_s)).canonicalFilePath();
  // Addresses of other schemes, and http or https without a host, are refused without a question.
  // Local paths are put to the user under the real path behind drive Y: or a link: for notes.txt
  // the question names secret.txt. The row climbing with .. ends as a file not found, with no
  // question, so it does not arrive at the host's own folder of that name.
  const struct {
    QString file;
    win::DWORD error;
    QString askedAbout;  // the real host path put to the user, if any
  } cases[] = {
      {u"file:///etc/passwd"_s, platform::Shell::ERROR_NO_ASSOCIATION, {}},
      {u"FILE://localhost/etc/passwd"_s, platform::Shell::ERROR_NO_ASSOCIATION, {}},
      {u"smb://server/share/setup.exe"_s, platform::Shell::ERROR_NO_ASSOCIATION, {}},
      {u"sftp://server/x"_s, platform::Shell::ERROR_NO_ASSOCIATION, {}},
      {u"appx-launch:payload"_s, platform::Shell::ERROR_NO_ASSOCIATION, {}},
      {u"trash:///"_s, platform::Shell::ERROR_NO_ASSOCIATION, {}},
      {u"http:/etc/passwd"_s, platform::Shell::ERROR_NO_ASSOCIATION, {}},
      {u"https://"_s, platform::Shell::ERROR_NO_ASSOCIATION, {}},
      {u"C:\\Docs\\Report.html"_s, win::DWORD(win::ERROR_CANCELLED), report},
      {u"Y:\\run.desktop"_s, win::DWORD(win::ERROR_CANCELLED), QFileInfo(launcher).canonicalFilePath()},
      {u"C:\\Docs\\notes.txt"_s, win::DWORD(win::ERROR_CANCELLED), QFileInfo(secret).canonicalFilePath()},
      {u"C:\\Docs\\App"_s, win::DWORD(win::ERROR_CANCELLED), QFileInfo(outside.path()).canonicalFilePath()},
      {u"C:\\Docs\\..\\..\\..\\..\\etc\\passwd"_s, win::ERROR_FILE_NOT_FOUND, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    asked.clear();
    EXPECT_EQ(platform::Shell::execute(u"open"_s, c.file, {}, {}).error, c.error);
    EXPECT_EQ(asked, c.askedAbout.isEmpty() ? QStringList() : QStringList{c.askedAbout});
  }
  // Not cleared inside the loop, so one check covers all rows: a refused or declined item must not
  // reach the opener.
  EXPECT_TRUE(opened.isEmpty());

  // Agreed to: the opener gets the real path, never the link's.
  answer = true;
  EXPECT_EQ(platform::Shell::execute(u"open"_s, u"C:\\Docs\\notes.txt"_s, {}, {}).error, 0u);
  EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(secret).canonicalFilePath())});
  // Without anyone to ask, nothing local opens.
  opened.clear();
  platform::Shell::setOpenQuestion({});
  EXPECT_EQ(platform::Shell::execute(u"open"_s, u"C:\\Docs\\Report.html"_s, {}, {}).error,
            win::DWORD(win::ERROR_CANCELLED));
  EXPECT_EQ(platform::Shell::execute(u"open"_s, u"mailto:someone@example.org"_s, {}, {}).error, 0u);
  // The single entry proves two things: the mail address opened with nobody to ask, and the report
  // before it did not.
  EXPECT_EQ(opened, QList<QUrl>{QUrl(u"mailto:someone@example.org"_s)});

  // The font viewer, as a Fonts value names a file.
  QStringList fontsOpened;
  platform::tools::FontTools_SetOpener([&](const QString& host) {
    fontsOpened.append(host);
    return true;
  });
  // The length is given because the data starts with a zero byte, where a plain C string would
  // end: four leading bytes plus "rest" make 8.
  machine.writeFile(u"C:\\windows\\Fonts\\good.ttf"_s, QByteArray("\x00\x01\x00\x00rest", 8));
  machine.writeFile(u"C:\\windows\\Fonts\\good.otf"_s, "OTTOrest");
  machine.writeFile(u"C:\\windows\\Fonts\\good.fon"_s, "MZ\x90\x00");
  machine.writeFile(u"C:\\windows\\Fonts\\good.fnt"_s, QByteArray("\x00\x03\x10\x00", 4));
  machine.writeFile(u"C:\\windows\\Fonts\\fake.ttf"_s, "#!/bin/sh\n");
  machine.writeFile(u"C:\\windows\\Fonts\\font.desktop"_s, QByteArray("\x00\x01\x00\x00rest", 8));
  ASSERT_TRUE(QFile::link(secret, machine.hostPath(u"C:\\windows\\Fonts\\link.ttf"_s)));
  // Extension and content both have to fit. fake.ttf has the name but holds a script, font.desktop
  // has font bytes under another extension, and link.ttf leads to an empty file outside. The
  // folder itself is refused as well.
  const struct {
    QString file;
    bool opens;
  } fonts[] = {
      {u"C:\\windows\\Fonts\\good.ttf"_s, true},    {u"C:\\windows\\Fonts\\good.otf"_s, true},
      {u"C:\\windows\\Fonts\\good.fon"_s, true},    {u"C:\\windows\\Fonts\\good.fnt"_s, true},
      {u"C:\\windows\\Fonts\\fake.ttf"_s, false},   {u"C:\\windows\\Fonts\\font.desktop"_s, false},
      {u"C:\\windows\\Fonts\\link.ttf"_s, false},   {u"Y:\\run.desktop"_s, false},
      {u"C:\\windows\\Fonts"_s, false},
  };
  for (const auto& f : fonts) {
    SCOPED_TRACE(f.file.toStdString());
    fontsOpened.clear();
    const RunResult r = run(u"fontview.exe "_s + f.file);
    EXPECT_EQ(r.exitCode, f.opens ? 0 : 1);
    EXPECT_EQ(fontsOpened.size(), f.opens ? 1 : 0);
  }
}

// A command line from the machine that names a program outside the prefix (Z:\..., a drive
// or a link leading out) starts only after a Yes to the question naming the host program; a
// start without a question refuses it; a program in the prefix starts unasked. The program
// here is a harmless host script that leaves a marker file.
TEST_F(Runner, HostProgramsStartOnlyAfterAYesNamingThem) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString wine = outside.filePath(u"wine"_s);
  const QString mark = outside.filePath(u"mark.exe"_s);
  for (const auto& [path, text] : {std::pair{wine, "#!/bin/sh\nexec \"$@\"\n"}, std::pair{mark, "#!/bin/sh\necho ran > \"$1\"\n"}}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ProcessRunner::setWineProgram(wine);
  const QString realMark = QFileInfo(mark).canonicalFilePath();
  // The same script reached through Z:, through a drive onto the outside folder (absolute and
  // relative), through a link in drive C:, and as a copy inside the prefix.
  ASSERT_TRUE(QFile::link(outside.path(), machine.prefix() + u"/dosdevices/y:"_s));
  ASSERT_TRUE(QFile::link(QDir(machine.prefix() + u"/dosdevices"_s).relativeFilePath(outside.path()),
                          machine.prefix() + u"/dosdevices/x:"_s));
  QDir().mkpath(machine.hostPath(u"C:\\Tools"_s));
  ASSERT_TRUE(QFile::link(mark, machine.hostPath(u"C:\\Tools\\mark.exe"_s)));
  machine.writeFile(u"C:\\Apps\\mark.exe"_s, "#!/bin/sh\necho ran > \"$1\"\n");
  QFile(machine.hostPath(u"C:\\Apps\\mark.exe"_s)).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Turns a host path such as /tmp/a/mark.exe into Z:\tmp\a\mark.exe.
  const QString viaZ = u"Z:"_s + QString(realMark).replace(u'/', u'\\');

  // None means that no question is installed at all, which is a different case from a question
  // answered with No and gives a different error.
  enum Ask { None, Yes, No };
  const struct {
    QString program;
    Ask ask;
    bool host;  // a program of the host: the question names it
  } cases[] = {
      {viaZ, None, true},           {viaZ, No, true},           {viaZ, Yes, true},
      {u"Y:\\mark.exe"_s, No, true}, {u"Y:\\mark.exe"_s, Yes, true}, {u"x:\\MARK.exe"_s, No, true},
      {u"C:\\Tools\\mark.exe"_s, None, true}, {u"C:\\Tools\\mark.exe"_s, No, true},
      {u"C:\\Apps\\mark.exe"_s, None, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString(c.program + u" ask "_s + QString::number(c.ask)).toStdString());
    const QString marker = outside.filePath(u"marker"_s);
    // Without this, a marker left by an earlier row would make a refused start look like one that
    // ran.
    QFile::remove(marker);
    QStringList asked;
    platform::RunOptions options;
    if (c.ask != None)
      options.askHostProgram = [&](const QString& windowsProgram, const QString& hostProgram) {
        asked << windowsProgram + u" -> "_s + hostProgram;
        return c.ask == Yes;
      };
    const RunResult result =
        ProcessRunner::run(u'"' + c.program + u"\" \""_s + marker + u'"', u"C:\\"_s, options);
    // A program in the prefix runs whatever the question says, a host program only after Yes:
    // C:\Apps\mark.exe with None runs, C:\Tools\mark.exe with None does not, although both lie on
    // drive C:.
    const bool runs = !c.host || c.ask == Yes;
    EXPECT_EQ(result.started, runs);
    EXPECT_EQ(QFileInfo::exists(marker), runs);
    if (!runs) {
      // A refusal by the user reads as cancelled, a start with nobody to ask as access denied, so
      // a caller can tell the two apart.
      EXPECT_EQ(result.error, c.ask == No ? win::DWORD(win::ERROR_CANCELLED) : win::DWORD(win::ERROR_ACCESS_DENIED));
    }
    if (c.host && c.ask != None) {
      // Joined, so a second question in the same start would fail the comparison. Both sides are
      // lowered because x:\MARK.exe may be reported in either letter case.
      EXPECT_EQ(asked.join(u'|').toLower(), QString(platform::WinPath::normalize(c.program) + u" -> "_s + realMark).toLower());
    } else {
      EXPECT_TRUE(asked.isEmpty());
    }
  }

  // cmd.exe /c started on a click asks with that click's question; started by the program alone
  // it refuses, as does a batch file outside the prefix.
  const QString marker = outside.filePath(u"marker"_s);
  QFile::remove(marker);
  platform::RunOptions no;
  int asks = 0;
  // Counts the question and then declines, through the comma operator.
  no.askHostProgram = [&](const QString&, const QString&) { return ++asks, false; };
  ProcessRunner::run(u"cmd /c \"\""_s + viaZ + u"\" \""_s + marker + u"\"\""_s, u"C:\\"_s, no);
  // One question for the program inside the command; cmd.exe, being a tool, must not cause
  // another.
  EXPECT_EQ(asks, 1);
  ProcessRunner::run(u"cmd /c \"\""_s + viaZ + u"\" \""_s + marker + u"\"\""_s, u"C:\\"_s);
  // Covers both runs above, the declined one and the one without a question; the marker may appear
  // only after the third run, with yes.
  EXPECT_FALSE(QFileInfo::exists(marker));
  platform::RunOptions yes;
  yes.askHostProgram = [](const QString&, const QString&) { return true; };
  ProcessRunner::run(u"cmd /c \"\""_s + viaZ + u"\" \""_s + marker + u"\"\""_s, u"C:\\"_s, yes);
  EXPECT_TRUE(QFileInfo::exists(marker));

  QFile::remove(marker);
  {
    QFile batch(outside.filePath(u"go.bat"_s));
    ASSERT_TRUE(batch.open(QIODevice::WriteOnly));
    // The batch file calls the program inside the prefix, which would start unasked. The refusal
    // can therefore only come from where the batch file itself lies.
    batch.write("C:\\Apps\\mark.exe \"" + QFile::encodeName(marker) + "\"\r\n");
  }
  const RunResult batch = ProcessRunner::run(u"Y:\\go.bat"_s, u"C:\\"_s);
  EXPECT_FALSE(batch.started);
  EXPECT_FALSE(QFileInfo::exists(marker));

  // Through the shell's open, as a click on a list's file.
  const auto opened = platform::Shell::execute(u"open"_s, viaZ, u'"' + marker + u'"', {}, no);
  // The options given to the shell have to reach the runner: a declined question comes back as the
  // same cancelled error that a direct run gives.
  EXPECT_EQ(opened.error, win::DWORD(win::ERROR_CANCELLED));
  EXPECT_FALSE(QFileInfo::exists(marker));
}
