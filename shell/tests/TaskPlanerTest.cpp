/*
 * Tests the round trip of a scheduled task: settings become task XML, SCHTASKS registers it, and
 * the queried definition is parsed back into settings. The plain tests hand text straight to the
 * formatting and parsing functions, while the TaskPlanerFixture tests create, query and delete
 * through the environment's machine and look at the files left there. A create reads its template
 * from that machine, so SetUp has to place it first. Refused definitions, a missing template, a
 * read-only folder and links leading out are covered by comparing results, task file and outside
 * files.
 */
#include "foundation/quib_apptools2.h"
#include "platform/ProcessRunner.h"
#include "platform/WinPath.h"
#include "shell/nogui_TaskPlaner.h"
#include "shell/tests/KinetraTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include "trv_appdata_dir.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/PrintQt.h"
#include "tests/testkit/WithoutFileRights.h"

#include <QFileInfo>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace nogui_TaskPlaner;
using namespace kintest;

namespace {

// The last part of the path is the task's name, the same one that /TN takes in the SCHTASKS
// command below.
const QString kTaskFile = QStringLiteral("C:\\Windows\\System32\\Tasks\\Vantrelle Trevanto");

class TaskPlanerFixture : public ::testing::Test {
protected:
  Environment env;
  // A create without the template fails, so the shipped one is copied in for every test. A fatal
  // failure here keeps the test body from running.
  void SetUp() override {
    QFile shipped(QStringLiteral(TRV_APPDATA_DIR "/data/TASK.xml"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    env.machine->writeFile(TemplatePath(), shipped.readAll());
  }
  // Looks at the file on the host directly, so the answer does not depend on the query code under
  // test.
  bool taskFileExists() const { return QFile::exists(env.machine->hostPath(kTaskFile)); }
};

// Builds local time, since no time zone is given; seconds default to 0.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

} // namespace

TEST(TaskDate, Format) {
  EXPECT_EQ(FormatTaskDate(at(2024, 3, 5, 14, 7)), QStringLiteral("2024-03-05T14:07:00.0000000"));
  EXPECT_EQ(FormatTaskDate(at(2031, 12, 31, 0, 0, 9)), QStringLiteral("2031-12-31T00:00:09.0000000"));
  // Years 999 and 10000 lie just outside the accepted range: the year alone turns into 2019, while
  // month, day and time stay.
  EXPECT_EQ(FormatTaskDate(at(999, 1, 2, 3, 4)), QStringLiteral("2019-01-02T03:04:00.0000000"));
  EXPECT_EQ(FormatTaskDate(at(10000, 1, 2, 3, 4)), QStringLiteral("2019-01-02T03:04:00.0000000"));
}

TEST(TaskDate, Parse) {
  const struct { const char* text; bool valid; QDateTime expected; } cases[] = {
      {"2024-03-05T14:07:00.0000000", true, at(2024, 3, 5, 14, 7)},
      {"2024-03-05T14:07:09", true, at(2024, 3, 5, 14, 7, 9)},
      {"2024-03-05 14:07:00", false, {}},       // no "T"
      {"2024-03-05T14:07", false, {}},          // too short
      {"0000-03-05T14:07:00", false, {}},       // year 0
      {"2024-00-05T14:07:00", false, {}},       // month 0
      {"2024-03-xxT14:07:00", false, {}},       // day not a number
      {"2024-03-05T1x:07:00", false, {}},       // hour not a number
      {"2024-03-05T14:07:99", false, {}},       // second 99
      {"2024-02-30T14:07:00", false, {}},       // no such day
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Text that cannot be parsed yields the clock's time, which no table entry can hold, so the
    // result is bracketed between this reading and a later one, with a second to spare on each
    // side.
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime got = ParseTaskDate(QString::fromLatin1(c.text));
    if (c.valid) {
      EXPECT_EQ(got, c.expected);
    } else {
      EXPECT_GE(got, before.addSecs(-1));  // the current time
      EXPECT_LE(got, QDateTime::currentDateTime().addSecs(1));
    }
  }
}

TEST(TaskTemplate, PlaceholdersAnyCaseAndEscaped) {
  TaskSettings s;
  s.interval = Interval::Daily;
  s.daily = at(2024, 1, 2, 16, 0);
  s.dailyInterval = 3;
  s.action = Action::StartPage;
  s.closeWhenDone = true;
  const QString templ = QStringLiteral("<a>%taskname%</a><c>%CommandLine%</c><s>%SID%</s><u>%USER%</u>"
                                       "<g>%ARGUMENTS%</g><d>%DATECREATE%</d><t>%TRIGGER%</t><c2>%COMMANDLINE%</c2>");
  // The program path is put in quotes before escaping, so both the quotes and the "&" appear as
  // entities. The user's angle brackets are escaped too.
  const QString out = FillTemplate(templ, s, QStringLiteral("C:\\Tools & More\\QX27.exe"), QStringLiteral("S-1-5-21-1"),
                                   QStringLiteral("PC\\Ann<B>"), at(2024, 3, 5, 14, 7));
  EXPECT_TRUE(out.contains(QStringLiteral("<a>Vantrelle Trevanto</a>")));
  EXPECT_TRUE(out.contains(QStringLiteral("<c>&quot;C:\\Tools &amp; More\\QX27.exe&quot;</c>")));
  EXPECT_TRUE(out.contains(QStringLiteral("<c2>&quot;C:\\Tools &amp; More")));
  EXPECT_TRUE(out.contains(QStringLiteral("<u>PC\\Ann&lt;B&gt;</u>")));
  // -TASK comes first, then the switch for the action, then -CLOSE because closeWhenDone is set.
  EXPECT_TRUE(out.contains(QStringLiteral("<g>-TASK -STARTPAGE -CLOSE</g>")));
  EXPECT_TRUE(out.contains(QStringLiteral("<d>2024-03-05T14:07:00.0000000</d>")));
  EXPECT_TRUE(out.contains(QStringLiteral("<DaysInterval>3</DaysInterval>")));
  // None of the values passed in holds a percent sign, so one left over would be an unfilled
  // placeholder.
  EXPECT_FALSE(out.contains(u'%'));
}

TEST(TaskTemplate, TriggerLines) {
  TaskSettings s;
  s.interval = Interval::Weekly;
  s.weekly = at(2024, 1, 2, 16, 0);
  // Index 0 is Monday: the flags at 0, 4 and 6 give Monday, Friday and Sunday below.
  s.weekDays = {true, false, false, false, true, false, true};
  EXPECT_EQ(TriggerText(s),
            QStringLiteral("  <CalendarTrigger>\r\n    <StartBoundary>2024-01-02T16:00:00.0000000</StartBoundary>\r\n"
                           "    <Enabled>true</Enabled>\r\n    <ScheduleByWeek>\r\n      <DaysOfWeek>\r\n"
                           "        <Monday />\r\n        <Friday />\r\n        <Sunday />\r\n      </DaysOfWeek>\r\n"
                           "      <WeeksInterval>1</WeeksInterval>\r\n    </ScheduleByWeek>\r\n  </CalendarTrigger>"));
  s.interval = Interval::Once;
  s.once = at(2025, 7, 8, 9, 10);
  EXPECT_EQ(TriggerText(s), QStringLiteral("  <TimeTrigger>\r\n    <StartBoundary>2025-07-08T09:10:00.0000000"
                                           "</StartBoundary>\r\n  </TimeTrigger>"));
  s.interval = Interval::Monthly;
  // Day 31 goes into the trigger as it is, although shorter months lack it.
  s.monthDay = 31;
  const QString monthly = TriggerText(s);
  EXPECT_TRUE(monthly.contains(QStringLiteral("        <Day>31</Day>")));
  EXPECT_TRUE(monthly.indexOf(QStringLiteral("<January />")) < monthly.indexOf(QStringLiteral("<December />")));
  // The exact number of line breaks catches a dropped month or an added trailing break, which the
  // searches above would miss.
  EXPECT_EQ(monthly.count(QStringLiteral("\r\n")), 22);
}

TEST(TaskQuery, ReadBack) {
  auto parse = [](const QString& xml, TaskSettings& s) {
    return ParseQueryOutput(xml.split(QStringLiteral("\n")), s);
  };
  // Puts the text over the parser's minimum length, so that the next refusal comes from the absent
  // Principals and not from shortness.
  const QString pad(120, u' ');
  TaskSettings s;
  EXPECT_FALSE(parse(QStringLiteral("ERROR: The system cannot find the file specified."), s));
  EXPECT_FALSE(parse(pad + QStringLiteral("<Task></Task>"), s));  // no Principals
  // Set to something other than Never, to show that a refused parse resets the interval and does
  // not leave the old one standing.
  s.interval = Interval::Daily;
  EXPECT_FALSE(parse(QStringLiteral("<Principals>"), s));  // too short
  EXPECT_EQ(s.interval, Interval::Never);

  // At most two characters of the number are read, so "365" gives 36. With "x" there is no number
  // and the preset 5 stays.
  const struct { const char* days; int expected; } intervals[] = {{"7</DaysInterval>", 7}, {"14</DaysInterval>", 14},
                                                                   {"365</DaysInterval>", 36}, {"x</DaysInterval>", 5}};
  for (const auto& c : intervals) {
    SCOPED_TRACE(c.days);
    TaskSettings d;
    d.dailyInterval = 5;
    QString xml = pad + QStringLiteral("<Principals/><Arguments>-TASK</Arguments><CalendarTrigger><StartBoundary>"
                                             "2024-01-02T16:30:00</StartBoundary><ScheduleByDay><DaysInterval>") +
                        QLatin1String(c.days) + QStringLiteral("</ScheduleByDay></CalendarTrigger>");
    // replace changes xml in place and returns it, so the parser sees the opening tag.
    ASSERT_TRUE(parse(xml.replace(QStringLiteral("<Principals/>"), QStringLiteral("<Principals>")), d));
    EXPECT_EQ(d.interval, Interval::Daily);
    EXPECT_EQ(d.dailyInterval, c.expected);
    EXPECT_EQ(d.daily, at(2024, 1, 2, 16, 30));
    EXPECT_EQ(d.action, Action::OCO);  // neither -STARTPAGE nor -OCO
    EXPECT_FALSE(d.closeWhenDone);
  }
}

// Create, read back and delete, through the layer's SCHTASKS, for every interval.
TEST_F(TaskPlanerFixture, CreateReadBackDeleteEveryInterval) {
  TaskSettings s;
  // Each interval has its own date field with its own time, so reading back into the wrong field
  // shows up.
  s.once = at(2030, 5, 6, 7, 8);
  s.daily = at(2030, 1, 1, 16, 0);
  s.dailyInterval = 2;
  s.weekly = at(2030, 1, 1, 17, 15);
  s.weekDays = {false, true, false, true, false, false, false};
  s.monthly = at(2030, 1, 1, 18, 45);
  s.monthDay = 9;
  const Interval intervals[] = {Interval::Once, Interval::Daily, Interval::Weekly, Interval::Monthly};
  for (Interval interval : intervals) {
    SCOPED_TRACE(int(interval));
    s.interval = interval;
    // Only Weekly uses StartPage and only Monthly closes when done, so both settings are read back
    // in both states.
    s.action = interval == Interval::Weekly ? Action::StartPage : Action::OCO;
    s.closeWhenDone = interval == Interval::Monthly;
    // No delete comes between the passes: from the second on, the create has to replace the task
    // of the pass before.
    ASSERT_TRUE(TASKPLANER_CREATE_TASK(s));
    EXPECT_FALSE(QFile::exists(env.machine->hostPath(WorkFilePath())));  // the working file is gone
    // A fresh object each time, so nothing read in an earlier pass can make a comparison succeed.
    TaskSettings back;
    ASSERT_TRUE(TASKPLANER_TASK_EXISTS(back));
    EXPECT_EQ(back.interval, interval);
    EXPECT_EQ(back.action, s.action);
    EXPECT_EQ(back.closeWhenDone, s.closeWhenDone);
    // A definition carries one trigger, so only the fields belonging to its interval can be
    // compared.
    switch (interval) {
    case Interval::Once: EXPECT_EQ(back.once, s.once); break;
    case Interval::Daily:
      EXPECT_EQ(back.daily, s.daily);
      EXPECT_EQ(back.dailyInterval, 2);
      break;
    case Interval::Weekly:
      EXPECT_EQ(back.weekly, s.weekly);
      EXPECT_EQ(back.weekDays, s.weekDays);
      break;
    case Interval::Monthly:
      EXPECT_EQ(back.monthly, s.monthly);
      EXPECT_EQ(back.monthDay, 9);
      break;
    default: break;
    }
  }
  TASKPLANER_DELETE_TASK();
  TaskSettings gone;
  EXPECT_FALSE(TASKPLANER_TASK_EXISTS(gone));
  EXPECT_FALSE(taskFileExists());
}

TEST_F(TaskPlanerFixture, NeverDeletesTheTask) {
  TaskSettings s;
  s.interval = Interval::Daily;
  s.daily = at(2030, 1, 1, 16, 0);
  ASSERT_TRUE(TASKPLANER_CREATE_TASK(s));
  ASSERT_TRUE(taskFileExists());
  s.interval = Interval::Never;
  // With Never the create call acts as a delete, and it reports success once the task is gone.
  EXPECT_TRUE(TASKPLANER_CREATE_TASK(s));
  EXPECT_FALSE(taskFileExists());
}

// Mend: a program path with "&" is escaped, and a definition the scheduler refuses leaves the
// old task in place.
TEST_F(TaskPlanerFixture, RejectedDefinitionKeepsTheOldTask) {
  TaskSettings s;
  s.interval = Interval::Weekly;
  s.weekly = at(2030, 1, 1, 9, 0);
  ASSERT_TRUE(TASKPLANER_CREATE_TASK(s));
  // Kept as raw bytes: the old definition must survive unchanged, not merely with the same
  // meaning.
  const QByteArray before = env.machine->readFile(kTaskFile);

  // A broken template: the scheduler refuses it.
  env.machine->writeFile(TemplatePath(), "<Task><Triggers>%TRIGGER%</Triggers><Actions>");
  // Differs from the registered Weekly task, so the read-back below tells which of the two
  // definitions stands.
  s.interval = Interval::Daily;
  // A refusal by the scheduler still returns true. To learn which definition is in force, a caller
  // has to read the task back.
  EXPECT_TRUE(TASKPLANER_CREATE_TASK(s));
  EXPECT_EQ(env.machine->readFile(kTaskFile), before);
  TaskSettings back;
  ASSERT_TRUE(TASKPLANER_TASK_EXISTS(back));
  EXPECT_EQ(back.interval, Interval::Weekly);

  // A missing template changes nothing either.
  QFile::remove(env.machine->hostPath(TemplatePath()));
  QString error;
  // Without a template there is nothing to hand to the scheduler, so this case returns false and
  // fills in the error text.
  EXPECT_FALSE(TASKPLANER_CREATE_TASK(s, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(env.machine->readFile(kTaskFile), before);
}

TEST_F(TaskPlanerFixture, RemovePlannedTasksCommandRemovesIt) {
  TaskSettings s;
  s.interval = Interval::Once;
  s.once = at(2030, 1, 1, 9, 0);
  ASSERT_TRUE(TASKPLANER_CREATE_TASK(s));
  ASSERT_TRUE(taskFileExists());
  // The command line of -REMOVEPLANNEDTASKS, as the start-up runs it.
  EXPECT_EQ(quib_apptools2::Run_AndWait(QStringLiteral("SCHTASKS /DELETE /TN \"Vantrelle Trevanto\" /F"),
                                        quib_apptools2::AppFolder, 0),
            0);
  EXPECT_FALSE(taskFileExists());
}

// The delete says whether the task is gone: a task that was never there is gone too, one the
// machine keeps (its folder read-only) is not, in the scheduler's words.
TEST_F(TaskPlanerFixture, DeleteSaysWhetherTheTaskIsGone) {
  // The order matters: "no task" plants nothing and relies on the first case having removed its
  // task.
  const struct {
    const char* name;
    bool planted;
    bool readOnlyFolder;
    bool gone;
  } cases[] = {{"task", true, false, true}, {"no task", false, false, true}, {"folder read-only", true, true, false}};
  TaskSettings s;
  s.interval = Interval::Once;
  s.once = at(2030, 1, 1, 9, 0);
  // The folder and not the file is what gets locked, because removing a file needs write
  // permission on the directory that holds it.
  const QByteArray tasks = QFile::encodeName(QFileInfo(env.machine->hostPath(kTaskFile)).absolutePath());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.planted)
      ASSERT_TRUE(TASKPLANER_CREATE_TASK(s));
    // Locked only after the create, which has to write into this same folder.
    if (c.readOnlyFolder)
      ASSERT_EQ(::chmod(tasks.constData(), 0555), 0);
    QString error;
    bool deleted = false;
    {
      // Root passes over file modes, so the read-only folder alone would not stop a test run as
      // root. The scope ends right after the delete, before the folder is unlocked.
      testkit::WithoutFileRights plainUser;
      deleted = TASKPLANER_DELETE_TASK(&error);
    }
    ::chmod(tasks.constData(), 0755);
    EXPECT_EQ(deleted, c.gone);
    // The returned value is checked against the disk, so a delete cannot claim success while the
    // file is still there.
    EXPECT_EQ(taskFileExists(), !c.gone);
    EXPECT_EQ(error.contains(u"Access is denied"_s), !c.gone) << error.toStdString();
    // "Never" deletes it the same way.
    TaskSettings never;
    // The folder is writable again by now, so the task kept by the read-only case can go; with no
    // task left the answer is true as well.
    EXPECT_EQ(TASKPLANER_CREATE_TASK(never), true);
  }
}

// Values are put in once: a value holding another placeholder's name stays as it is.
TEST(TaskTemplate, ValuesHoldingPlaceholderNamesStay) {
  TaskSettings s;
  s.interval = Interval::Never;
  // Each value names a placeholder that a second pass would fill: with user Ann,
  // C:\%USER%\QX27.exe would turn into C:\Ann\QX27.exe.
  const struct { const char16_t* program; const char16_t* user; } cases[] = {
      {u"C:\\%USER%\\QX27.exe", u"Ann"},
      {u"C:\\%sid%\\%TRIGGER%\\QX27.exe", u"Ann"},
      {u"C:\\Tools\\QX27.exe", u"%COMMANDLINE%"},
      {u"C:\\%ARGUMENTS%%DATECREATE%\\QX27.exe", u"%TASKNAME%"},
  };
  for (const auto& c : cases) {
    const QString program = QString::fromUtf16(c.program);
    const QString user = QString::fromUtf16(c.user);
    SCOPED_TRACE(program.toStdString());
    const QString out = FillTemplate(QStringLiteral("<c>%COMMANDLINE%</c><u>%USER%</u><s>%SID%</s>"), s, program,
                                     QStringLiteral("S-1"), user, at(2024, 3, 5, 14, 7));
    // The values hold no characters that XML escapes, so they must appear exactly as given, apart
    // from the quotes added around the program.
    EXPECT_EQ(out, QStringLiteral("<c>&quot;") + program + QStringLiteral("&quot;</c><u>") + user +
                       QStringLiteral("</u><s>S-1</s>"));
  }
}

// The template and the working file are the machine's: a template linked out is not read into
// the task, a working file linked out is replaced, never written through.
TEST_F(TaskPlanerFixture, LinksThatLeadOutAreNotFollowed) {
  testkit::OutsideCanary canary;
  const struct {
    const char* what;
    QString linked;
    bool created;
  } cases[] = {
      {"template", TemplatePath(), false},
      {"working file", WorkFilePath(), true},
  };
  TaskSettings s;
  s.interval = Interval::Daily;
  s.daily = at(2030, 1, 1, 16, 0);
  // Saved up front, because the template case removes the file from the machine.
  const QByteArray shipped = env.machine->readFile(TemplatePath());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the task left by the case before, so that the file check below speaks for this create
    // alone.
    TASKPLANER_DELETE_TASK();
    const QString host = env.machine->hostPath(c.linked);
    // QFile::link does not replace an existing file, so the name has to be free first.
    QFile::remove(host);
    ASSERT_TRUE(QFile::link(canary.path(QStringLiteral("victim")), host));
    QString error;
    // A linked template makes the create fail, while a linked working file does not stop it.
    EXPECT_EQ(TASKPLANER_CREATE_TASK(s, &error), c.created) << error.toStdString();
    EXPECT_EQ(taskFileExists(), c.created);
    // An empty list means that nothing outside the machine was altered, whether the create
    // succeeded or not.
    EXPECT_EQ(canary.changed(), QStringList());
    // The link has to go before the template is written back, or the write could meet the link
    // instead of a plain file.
    QFile::remove(host);
    env.machine->writeFile(TemplatePath(), shipped);
  }
}
