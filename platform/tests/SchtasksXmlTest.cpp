/*
 * Takes a scheduled task through its life by way of an XML definition: /CREATE reads the
 * definition from a file and stores it in the Tasks folder, /QUERY prints it, /CREATE with /F
 * replaces it and /DELETE removes it. The second test feeds in definitions that have to be refused
 * and compares the stored file byte for byte. Within a test the order of commands matters, since
 * each works on what the earlier ones stored.
 */
#include "platform/tools/Schtasks.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using platform::tools::Schtasks_Run;

namespace {

const QString kXml = QStringLiteral("C:\\def.xml");
const QString kStored = QStringLiteral("C:\\Windows\\System32\\Tasks\\Job");

// The caller picks the start time and the rest stays valid, so a bad date is the one thing wrong
// with such a definition. The quotes and the &amp; entity in the command show whether escaping
// survives storing and printing.
QByteArray task(const char* start) {
  return QByteArray("<?xml version=\"1.0\"?>\r\n<Task><Triggers><TimeTrigger><StartBoundary>") + start +
         "</StartBoundary></TimeTrigger></Triggers><Principals/><Actions><Exec><Command>\"C:\\A &amp; B\\x.exe\""
         "</Command></Exec></Actions></Task>\r\n";
}

// Splits at each space, so it suits only lines whose arguments hold none.
QStringList args(const char* line) { return QString::fromLatin1(line).split(u' '); }

} // namespace

TEST(SchtasksXml, CreateQueryReplaceDelete) {
  testkit::TestMachine m;
  m.writeFile(kXml, task("2030-01-02T03:04:05.0000000"));
  auto created = Schtasks_Run(QStringList{QStringLiteral("/CREATE"), QStringLiteral("/TN"), QStringLiteral("Job"),
                                          QStringLiteral("/XML"), kXml});
  EXPECT_EQ(created.exitCode, 0) << created.console.toStdString();
  EXPECT_TRUE(created.console.startsWith(QStringLiteral("SUCCESS:")));
  // Kept as UTF-16LE with a byte-order mark.
  EXPECT_TRUE(m.readFile(kStored).startsWith(QByteArray("\xFF\xFE<\0", 4)));

  auto query = Schtasks_Run(args("/QUERY /TN Job /XML"));
  EXPECT_EQ(query.exitCode, 0);
  EXPECT_TRUE(query.console.contains(QStringLiteral("<StartBoundary>2030-01-02T03:04:05.0000000</StartBoundary>")));
  // The entity has to come out still escaped, as a bare & would make the printed XML malformed.
  EXPECT_TRUE(query.console.contains(QStringLiteral("A &amp; B")));
  EXPECT_TRUE(query.console.endsWith(QStringLiteral("\r\n")));

  // An existing task is replaced only with /F.
  m.writeFile(kXml, task("2031-01-02T03:04:05"));
  auto again = Schtasks_Run(QStringList{QStringLiteral("/CREATE"), QStringLiteral("/TN"), QStringLiteral("Job"),
                                        QStringLiteral("/XML"), kXml});
  EXPECT_EQ(again.exitCode, 1);
  // The definition file already says 2031, so the 2030 date proves that the refused command left
  // the stored task as it was.
  EXPECT_TRUE(Schtasks_Run(args("/QUERY /TN Job /XML")).console.contains(QStringLiteral("2030-01-02")));
  // Lower case and a dash in place of the slash name the same options.
  auto forced = Schtasks_Run(QStringList{QStringLiteral("/create"), QStringLiteral("-tn"), QStringLiteral("Job"),
                                         QStringLiteral("/xml"), kXml, QStringLiteral("/f")});
  EXPECT_EQ(forced.exitCode, 0);
  EXPECT_TRUE(Schtasks_Run(args("/QUERY /TN Job /XML")).console.contains(QStringLiteral("2031-01-02")));

  EXPECT_EQ(Schtasks_Run(args("/DELETE /TN Job /F")).exitCode, 0);
  auto missing = Schtasks_Run(args("/QUERY /TN Job /XML"));
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.console.startsWith(QStringLiteral("ERROR:")));
}

TEST(SchtasksXml, RefusedDefinitionsLeaveTheTaskAlone) {
  testkit::TestMachine m;
  m.writeFile(kXml, task("2030-01-02T03:04:05"));
  ASSERT_EQ(Schtasks_Run(QStringList{QStringLiteral("/CREATE"), QStringLiteral("/TN"), QStringLiteral("Job"),
                                     QStringLiteral("/XML"), kXml}).exitCode, 0);
  // Taken only after the create is known to have worked; with no task stored, the comparisons
  // below would have nothing to protect.
  const QByteArray before = m.readFile(kStored);
  const QByteArray bad[] = {
      "<Task><Actions><Exec><Command>x</Command></Exec></Actions>",          // not well-formed
      "<Other><Actions><Exec><Command>x</Command></Exec></Actions></Other>",  // not a task
      "<Task><Actions><Exec><Command></Command></Exec></Actions></Task>",     // no command
      task("2030-13-45T99:00:00"),                                            // a date it cannot read
  };
  for (const QByteArray& xml : bad) {
    SCOPED_TRACE(xml.constData());
    m.writeFile(kXml, xml);
    // With /F given, the refusal can't come from the task being there already, only from the
    // definition.
    auto r = Schtasks_Run(QStringList{QStringLiteral("/CREATE"), QStringLiteral("/TN"), QStringLiteral("Job"),
                                      QStringLiteral("/XML"), kXml, QStringLiteral("/F")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(m.readFile(kStored), before);
  }
  // A missing definition file.
  EXPECT_EQ(Schtasks_Run(QStringList{QStringLiteral("/CREATE"), QStringLiteral("/TN"), QStringLiteral("Job"),
                                     QStringLiteral("/XML"), QStringLiteral("C:\\none.xml"), QStringLiteral("/F")})
                .exitCode,
            1);
}
