/*
 * Runs schtasks command lines against a TestMachine and checks the exit code, the exact console
 * text and the files left behind. A task is one file under C:\Windows\System32\Tasks, so the tests
 * plant a task by writing that file and look for it by reading it back. The mapping from task name
 * to file is also tested alone.
 */
#include "platform/tools/Schtasks.h"

#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

using platform::tools::Schtasks_Run;
using platform::tools::Schtasks_TaskFile;

namespace {
QStringList args(std::initializer_list<const char*> raw) {
  QStringList l;
  for (const char* s : raw)
    l << QString::fromLatin1(s);
  return l;
}
const QString kTask = QStringLiteral("C:\\Windows\\System32\\Tasks\\Vantrelle Trevanto");
} // namespace

TEST(Schtasks, DeleteRemovesOnlyTheNamedTask) {
  testkit::TestMachine m;
  m.writeFile(kTask, "<Task/>");
  m.writeFile(QStringLiteral("C:\\Windows\\System32\\Tasks\\Sub\\Job"), "<Task/>");
  // The file was written with capitals and is asked for in lower case: the match ignores case,
  // while the message echoes the name as typed.
  const auto r = Schtasks_Run(args({"/delete", "/tn", "vantrelle trevanto", "/F"}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.console, QStringLiteral("SUCCESS: The scheduled task \"vantrelle trevanto\" was successfully deleted.\r\n"));
  EXPECT_TRUE(m.readFile(kTask).isEmpty());
  // A task in a folder is named with its path.
  EXPECT_EQ(Schtasks_Run(args({"/DELETE", "/TN", "\\Sub\\Job", "/F"})).exitCode, 0);
  EXPECT_TRUE(m.readFile(QStringLiteral("C:\\Windows\\System32\\Tasks\\Sub\\Job")).isEmpty());
}

TEST(Schtasks, DeleteRefusals) {
  testkit::TestMachine m;
  m.writeFile(kTask, "<Task/>");
  // One level above the Tasks folder, just where "..\secret.txt" would lead if it were joined to
  // that folder.
  m.writeFile(QStringLiteral("C:\\Windows\\System32\\secret.txt"), "x");
  struct Case {
    std::initializer_list<const char*> a;
    const char* console;
  };
  const Case cases[] = {
      {{"/DELETE", "/TN", "Missing", "/F"}, "ERROR: The system cannot find the file specified.\r\n"},
      // Nobody confirms on a hidden console.
      {{"/DELETE", "/TN", "Vantrelle Trevanto"}, "WARNING: Are you sure you want to remove the task \"Vantrelle Trevanto\" (Y/N)? \r\n"},
      // A name never reaches outside the Tasks folder.
      {{"/DELETE", "/TN", "..\\secret.txt", "/F"}, "ERROR: The specified task name \"..\\secret.txt\" is invalid.\r\n"},
      {{"/DELETE", "/F"}, "ERROR: Invalid syntax. Mandatory option '/TN' is missing.\r\nType \"SCHTASKS /?\" for usage.\r\n"},
      {{"/DELETE", "/TN"}, "ERROR: Missing a value for option '/TN'.\r\nType \"SCHTASKS /?\" for usage.\r\n"},
      {{"/RUN", "/TN", "x"}, "ERROR: Invalid argument/option - '/RUN'.\r\nType \"SCHTASKS /?\" for usage.\r\n"},
  };
  for (const Case& c : cases) {
    const auto r = Schtasks_Run(args(c.a));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.console, QString::fromLatin1(c.console));
  }
  // Checked once after the loop: if any case had removed or changed a file, it would show here.
  EXPECT_EQ(m.readFile(kTask), QByteArray("<Task/>"));
  EXPECT_EQ(m.readFile(QStringLiteral("C:\\Windows\\System32\\secret.txt")), QByteArray("x"));
}

TEST(Schtasks, TaskFileNames) {
  EXPECT_EQ(Schtasks_TaskFile(QStringLiteral("A")), QStringLiteral("C:\\Windows\\System32\\Tasks\\A"));
  // Forward slashes count as backslashes and a leading one is dropped.
  EXPECT_EQ(Schtasks_TaskFile(QStringLiteral("/F/B")), QStringLiteral("C:\\Windows\\System32\\Tasks\\F\\B"));
  // An empty result means the name is refused: no name at all, an empty part between two
  // separators, a dot part or a reserved character.
  for (const char* bad : {"", "\\", "a\\\\b", ".", "a\\..\\b", "a:b", "a*", "a|b", "a?"})
    EXPECT_TRUE(Schtasks_TaskFile(QString::fromLatin1(bad)).isEmpty()) << bad;
}
