// Our message template against Wine's own FormatMessageW: a message library built here from a
// .mc file with mingw-w64's windmc and windres, read by a small program under Debian's wine.
#include "platform/Machine.h"
#include "sysinfo/crash/nogui_CA.h"
#include "tests/testkit/RealPrefix.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Covers the escapes %n, %r, %t, %%, %. and %0 as well as an insert with a format, %13!s!. A line
// holding only a dot ends each message. Severity=Success adds no severity bits, and the printer
// asks for plain 1000 and 1001.
const char kMc[] = "LanguageNames=(English=0x409:MSG00409)\n"
                   "MessageId=1000\nSeverity=Success\nLanguage=English\n"
                   "Faulting application name: %1, version: %2, time stamp: 0x%3%n"
                   "Faulting module name: %4, version: %5%n"
                   "Exception code: 0x%7%rFault offset: 0x%8 100%% sure%.\n"
                   "Report Id: %13!s!\n.\n"
                   "MessageId=1001\nSeverity=Success\nLanguage=English\n"
                   "Fault bucket %1, type %2%tEvent Name: %3%0 never shown\n.\n";

// Prints one line per id: M, then four hex digits for each UTF-16 unit, so CR LF arrives as
// 000d000a and no code page or line-end conversion can change the text.
// FORMAT_MESSAGE_IGNORE_INSERTS leaves %1 and the like in place. A failed lookup prints a bare M,
// which keeps the number of lines right.
const char kPrinter[] = R"(#include <windows.h>
#include <stdio.h>
int wmain(int argc, wchar_t** argv) {
  HMODULE m = LoadLibraryExW(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return 2;
  for (int i = 2; i < argc; ++i) {
    wchar_t buf[4096];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                             m, (DWORD)_wtoi(argv[i]), 0, buf, 4096, NULL);
    printf("M");
    for (DWORD k = 0; k < n; ++k) printf("%04x", (unsigned)buf[k]);
    printf("\n");
  }
  FreeLibrary(m);
  return 0;
}
)";

// Succeeds only when the program ends within two minutes with exit code 0. Otherwise why receives
// its name and up to 2000 bytes of its error output; on success why is left alone.
bool run(const QString& program, const QStringList& args, const QString& dir, QString* why) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.start(program, args);
  if (!p.waitForFinished(120000) || p.exitCode() != 0) {
    *why = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError().left(2000));
    // After a timeout the process is still running, and it has to be gone before its QProcess is
    // destroyed.
    p.kill();
    p.waitForFinished(5000);
    return false;
  }
  return true;
}

TEST(MessageTableWine, TemplateEqualsWinesFormatMessage) {
  TRV_REQUIRE_WINE();
  QString why;
  const QString tool = QStringLiteral("x86_64-w64-mingw32-");
  for (const char* t : {"windmc", "windres", "gcc"})
    if (QStandardPaths::findExecutable(tool + QLatin1String(t)).isEmpty()) {
      why = tool + QLatin1String(t) + QStringLiteral(" is not installed (scripts/test installs mingw-w64)");
      // On CI a missing tool fails the test, so the comparison cannot drop out unnoticed;
      // elsewhere it is skipped.
      if (qEnvironmentVariableIsSet("CI"))
        FAIL() << why.toStdString();
      GTEST_SKIP() << why.toStdString();
    }
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  const QString dir = p.prefix() + QStringLiteral("/drive_c/msg");
  QDir().mkpath(dir);
  // The file is closed when the lambda returns, so its content is on disk before a tool reads it.
  // A short write counts as failure.
  auto write = [&dir](const char* name, const QByteArray& text) {
    QFile f(dir + u'/' + QLatin1String(name));
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
  };
  ASSERT_TRUE(write("msg.mc", kMc) && write("printer.c", kPrinter) && write("stub.c", "int msg_stub;\n"));
  // The order matters: windmc turns msg.mc into msg.rc, windres makes an object file of that, and
  // gcc links the object into msg.dll. The stub source gives the library something to compile.
  ASSERT_TRUE(run(tool + QStringLiteral("windmc"), {QStringLiteral("-U"), QStringLiteral("msg.mc")}, dir, &why)) << why.toStdString();
  ASSERT_TRUE(run(tool + QStringLiteral("windres"), {QStringLiteral("msg.rc"), QStringLiteral("-O"), QStringLiteral("coff"),
                                                      QStringLiteral("-o"), QStringLiteral("msg.res.o")}, dir, &why))
      << why.toStdString();
  ASSERT_TRUE(run(tool + QStringLiteral("gcc"), {QStringLiteral("-shared"), QStringLiteral("-o"), QStringLiteral("msg.dll"),
                                                  QStringLiteral("stub.c"), QStringLiteral("msg.res.o")}, dir, &why))
      << why.toStdString();
  // The printer's entry point is wmain, which mingw-w64 links only with -municode.
  ASSERT_TRUE(run(tool + QStringLiteral("gcc"), {QStringLiteral("-municode"), QStringLiteral("-o"), QStringLiteral("printer.exe"),
                                                  QStringLiteral("printer.c")}, dir, &why))
      << why.toStdString();
  QByteArray out;
  ASSERT_EQ(p.wine({QStringLiteral("C:\\msg\\printer.exe"), QStringLiteral("C:\\msg\\msg.dll"), QStringLiteral("1000"),
                    QStringLiteral("1001")}, &out), 0);
  QStringList wine;
  for (const QByteArray& line : out.split('\n')) {
    // trimmed() drops the CR that the Windows program puts before each LF. Lines without the
    // leading M are other output and are passed over.
    const QByteArray t = line.trimmed();
    if (!t.startsWith('M'))
      continue;
    QString text;
    // Starts behind the M and takes four digits per character: M0041000d gives "A" and a CR.
    for (int i = 1; i + 4 <= t.size(); i += 4)
      text += QChar(t.mid(i, 4).toUShort(nullptr, 16));
    wine << text;
  }
  ASSERT_EQ(wine.size(), 2) << out.toStdString();
  p.open();
  // Makes line ends visible in a failure message, where a missing CR could not be seen otherwise.
  auto shown = [](QString t) { return t.replace(u'\r', QStringLiteral("<CR>")).replace(u'\n', QStringLiteral("<LF>")).toStdString(); };
  for (int id : {1000, 1001}) {
    const QString ours = nogui_CA::CA_FormatMessageTemplate(QStringLiteral("C:\\msg\\msg.dll"), id, {});
    // The index id - 1000 relies on the order of the ids on the printer's command line. Wine's
    // text is trimmed because our template comes back trimmed.
    EXPECT_EQ(ours, wine[id - 1000].trimmed()) << shown(ours) << "\n" << shown(wine[id - 1000]);
  }
  // Two empty texts would compare equal too; this shows that Wine really found message 1000 and
  // left its inserts alone.
  EXPECT_TRUE(wine[0].contains(QStringLiteral("%13!s!"))) << wine[0].toStdString();
}

} // namespace
