// The services list: reading, the needed file, the unneeded rule, start types with backups,
// start and stop through sc.exe, dependencies.
#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_services.h"
#include "management/services/nogui_SM.h"
#include "platform/Machine.h"
#include "platform/ServiceManager.h"
#include "platform/WinReg.h"
#include "tests/testkit/InterfaceLanguage.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using win::HKEY_LOCAL_MACHINE;

namespace {

// One service key in Wine's hive text (Type omitted when type is 0).
QString service(const QString& name, quint32 start, quint32 type = 0x20, const QString& extra = {}) {
  // The hive text escapes each backslash, so the C++ literal needs four for every one in the key's
  // path.
  QString text = QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\") + name + QStringLiteral("] 1700000000\n");
  // A DisplayName passed in extra replaces the generated one, so the key never carries the value
  // twice.
  if (!extra.contains(QStringLiteral("\"DisplayName\"")))
    text += QStringLiteral("\"DisplayName\"=\"") + name + QStringLiteral(" display\"\n");
  text += QStringLiteral("\"ImagePath\"=str(2):\"%SystemRoot%\\\\System32\\\\svchost.exe -k test\"\n");
  // The number is written as eight hex digits with leading zeros: start 3 becomes dword:00000003.
  text += QStringLiteral("\"Start\"=dword:%1\n").arg(start, 8, 16, QLatin1Char('0'));
  if (type)
    text += QStringLiteral("\"Type\"=dword:%1\n").arg(type, 8, 16, QLatin1Char('0'));
  return text + extra;
}

// Builds the multi-string value from UTF-16 little-endian bytes. Each character gives its code and
// a zero byte, each name ends with 00,00 and the list with another 00,00, so {"B"} becomes
// 42,00,00,00,00,00. The high byte is fixed at zero, so names must stay within characters below
// 0x100.
QString depends(const QStringList& names) {
  QString hex;
  for (const QString& n : names) {
    for (QChar c : n)
      hex += QStringLiteral("%1,00,").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    hex += QStringLiteral("00,00,");
  }
  hex += QStringLiteral("00,00");
  return QStringLiteral("\"DependOnService\"=hex(7):") + hex + u'\n';
}

// Each test first calls make() with the hive text it needs and then list.READ(). The machine
// pointer is null until make() has run, so writeData() and the registry checks must come after it.
class ServicesList : public ::testing::Test {
protected:
  std::unique_ptr<testkit::TestMachine> machine;
  TServiceList list;

  // May be called more than once in a test. Each call puts a new machine in place of the previous
  // one, but the rows in list stay as they were until the next READ().
  void make(const QString& systemReg, const QString& version = QStringLiteral("10"), bool readOnly = false) {
    testkit::TestMachineOptions o;
    o.systemReg = systemReg;
    o.readOnly = readOnly;
    // A version other than 10 is given only by its version string. The major and minor numbers are
    // cleared so that they cannot contradict it.
    if (version != u"10") {
      o.currentMajorVersionNumber.clear();
      o.currentMinorVersionNumber.clear();
      o.currentVersion = version;
    }
    machine = std::make_unique<testkit::TestMachine>(o);
    quib_apptools2::Detect();
    // Waiting for a service's state polls with a pause between two looks. An empty pause lets the
    // tests run without real waiting. The setting outlives the test object, which is why
    // TearDown() clears it again.
    quib_services::Service_SetPollPause([](int) {});
  }
  void TearDown() override { quib_services::Service_SetPollPause({}); }
  void writeData(const QString& name, const QByteArray& bytes) {
    machine->writeFile(quib_apptools2::AppFolder + QStringLiteral("\\data\\") + name, bytes);
  }
  // Finds a row by its exact key name, case included, and gives nullptr when there is none. The
  // pointer leads into list.Items, so fetch it again after each READ().
  TTreeData_Dienst* item(const QString& regName) {
    for (TTreeData_Dienst& d : list.Items)
      if (d.RegName == regName)
        return &d;
    return nullptr;
  }
  // Reads the registry and not the row, so a test can check separately what was written and what
  // the list believes.
  qint32 startValue(const QString& name) {
    return quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, TServiceList::ServicesKey(name), QStringLiteral("Start"));
  }
};

} // namespace

TEST_F(ServicesList, ReadListsWin32ServicesOnly) {
  // Only Fax and Shared may be added to the default services. Type 0x1 is a kernel driver, and
  // Tcpip and NoValues have no Type at all. 0x120 is the shared process bit 0x20 together with the
  // interactive bit 0x100, so the type has to be tested by its bits and not for equality.
  make(service(QStringLiteral("Fax"), 3, 0x10) + service(QStringLiteral("Tcpip"), 1, 0) +
       service(QStringLiteral("disk"), 0, 0x1) + service(QStringLiteral("Shared"), 2, 0x120) +
       QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\NoValues] 1700000000\n"));
  list.READ();
  QStringList names;
  for (const TTreeData_Dienst& d : list.Items)
    names << d.RegName;
  // The order of reading is not part of the check. Sorting without regard to case puts wuauserv
  // last, as the expected list has it.
  names.sort(Qt::CaseInsensitive);
  EXPECT_EQ(names, (QStringList{QStringLiteral("BITS"), QStringLiteral("EventLog"), QStringLiteral("Fax"),
                                QStringLiteral("LanmanServer"), QStringLiteral("RasMan"), QStringLiteral("Schedule"),
                                QStringLiteral("Shared"), QStringLiteral("Spooler"), QStringLiteral("Themes"),
                                QStringLiteral("W32Time"), QStringLiteral("WerSvc"), QStringLiteral("wuauserv")}));
  EXPECT_EQ(item(QStringLiteral("Fax"))->Name, QStringLiteral("Fax display"));
  EXPECT_EQ(item(QStringLiteral("Fax"))->Autostart, 3);
  // Status holds the Windows service state: 1 is stopped, 4 is running.
  EXPECT_EQ(item(QStringLiteral("Fax"))->Status, 1);
  EXPECT_EQ(list.RunningCount, 0);
}

TEST_F(ServicesList, ReadListsEveryServiceOfALargeMachine) {
  QString reg;
  // The long descriptions and the number of services are meant to need more than one enumeration
  // call, so a reader that stops after the first buffer would return too few rows.
  for (int i = 0; i < 1500; ++i)
    reg += service(QStringLiteral("Svc%1").arg(i, 4, 10, QLatin1Char('0')), 3, 0x10,
                   QStringLiteral("\"Description\"=\"A rather long description of service number %1 that fills the "
                                  "buffer of a single enumeration call quickly\"\n").arg(i));
  make(reg);
  list.READ();
  EXPECT_EQ(list.Items.size(), size_t(1510));  // and the 10 of the default machine
}

TEST_F(ServicesList, StartTypesDelayedAndDescriptions) {
  // Four cases for the row's start type: the delayed flag set, the flag present but 0, the flag on
  // a manual service, and no Start value at all.
  const QString services = service(QStringLiteral("Delayed"), 2, 0x10, QStringLiteral("\"DelayedAutostart\"=dword:00000001\n\"Description\"=\"Plain text\"\n")) +
                           service(QStringLiteral("NotDelayed"), 2, 0x10, QStringLiteral("\"DelayedAutostart\"=dword:00000000\n")) +
                           service(QStringLiteral("ManualDelayed"), 3, 0x10, QStringLiteral("\"DelayedAutostart\"=dword:00000001\n")) +
                           QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\NoStart] 1700000000\n\"Type\"=dword:00000010\n"
                                          "\"Description\"=\"@nowhere.dll,-5\"\n");
  make(services);
  list.READ();
  // 99 is the list's own value for an automatic service with delayed start. In the registry it is
  // Start 2 together with DelayedAutostart 1.
  EXPECT_EQ(item(QStringLiteral("Delayed"))->Autostart, 99);
  EXPECT_EQ(item(QStringLiteral("Delayed"))->Beschreibung, QStringLiteral("Plain text"));
  EXPECT_EQ(item(QStringLiteral("NotDelayed"))->Autostart, 2);
  // The delayed flag counts only beside Start 2, so a manual service stays 3 even with the flag
  // set.
  EXPECT_EQ(item(QStringLiteral("ManualDelayed"))->Autostart, 3);
  // A missing Start value reads as 0 and the service is still listed.
  EXPECT_EQ(item(QStringLiteral("NoStart"))->Autostart, 0);
  // An indirect text that does not resolve becomes empty.
  EXPECT_TRUE(item(QStringLiteral("NoStart"))->Beschreibung.isEmpty());
  // Delayed start counts as automatic for the rule: 99 with an average of 1.0 from 5 votes is
  // unneeded. The initialiser goes by position and depends on the order of the fields in
  // TTreeData_Dienst.
  EXPECT_TRUE(TServiceList::is_Unneeded({QString(), QString(), QString(), 1, 99, 1.0f, 5, false}));

  // Windows 5: the delayed start does not exist.
  make(services, QStringLiteral("5.1"));
  list.READ();
  // The same hive gave 99 above. Here the flag is ignored and the plain Start value 2 remains.
  EXPECT_EQ(item(QStringLiteral("Delayed"))->Autostart, 2);
}

// The rule works on a single row, so no machine is made. A service is unneeded with an average of
// at most 1.5, at least 3 votes and an automatic start (2 or 99). The cases step over each limit
// in turn: 1.51 fails by the average, 2 votes by the count, and 3 or 4 by the start type.
TEST_F(ServicesList, UnneededRule) {
  struct Case {
    float average;
    int votes;
    int start;
    bool unneeded;
  } cases[] = {
      {1.5f, 3, 2, true},   {1.51f, 3, 2, false}, {1.5f, 2, 2, false}, {1.5f, 3, 3, false},
      {1.0f, 9, 99, true},  {1.0f, 9, 4, false},  {99.0f, 0, 2, false},
  };
  for (const Case& c : cases) {
    TTreeData_Dienst d;
    d.Community_average = c.average;
    d.Community_count = c.votes;
    d.Autostart = c.start;
    EXPECT_EQ(TServiceList::is_Unneeded(d), c.unneeded) << c.average << " " << c.votes << " " << c.start;
  }
}

TEST_F(ServicesList, NeededFileAndCommunityList) {
  make(service(QStringLiteral("Fax"), 2, 0x10) + service(QStringLiteral("Stopped"), 2, 0x10) +
       service(QStringLiteral("Good"), 3, 0x10));
  // Needed lines match ignoring ASCII case, never trimmed; a header or comment never matches.
  writeData(QStringLiteral("Services-fixed.ini"), "[Needed]\r\nschedule\r\n EventLog\r\nTHEMES\r\n");
  // Each line holds name, votes and average. The name matches without regard to case, so "fax"
  // reaches Fax. Unknown has no service on this machine and must not be counted.
  writeData(QStringLiteral("services.dat"),
            "fax;3;1.5\r\nSchedule;50;1.0\r\nThemes;10;1.0\r\nStopped;4;1.2\r\nGood;8;4.6\r\nUnknown;9;1.0\r\n");
  list.READ();
  const TTreeData_Dienst* schedule = item(QStringLiteral("Schedule"));
  EXPECT_TRUE(schedule->Untouchable);
  // Being needed wins over the votes: the 50 votes in the file are dropped, and the row gets 99.0
  // with 0 votes, which the unneeded rule can never accept.
  EXPECT_FLOAT_EQ(schedule->Community_average, 99.0f);
  EXPECT_EQ(schedule->Community_count, 0);
  EXPECT_TRUE(item(QStringLiteral("Themes"))->Untouchable);
  // The line in the file has a leading space, so it does not match.
  EXPECT_FALSE(item(QStringLiteral("EventLog"))->Untouchable);
  EXPECT_EQ(item(QStringLiteral("Fax"))->Community_count, 3);
  EXPECT_EQ(list.VotedCount, 3);  // Fax, Stopped, Good
  // Stopped services count as well.
  EXPECT_EQ(item(QStringLiteral("Stopped"))->Status, 1);
  // Fax (1.5 from 3 votes) and Stopped (1.2 from 4 votes) start automatically and count. Good is
  // manual and well rated.
  EXPECT_EQ(list.Count_Running_Unneeded(), 2);
  const TServiceList::TFilterCounts c = list.Counts();
  // 13 is the 10 default services and the 3 added here. Needed, rated and unrated split the total
  // without overlap, 2 + 3 + 8, while the 2 unneeded ones are already among the rated.
  EXPECT_EQ(c.total, 13);
  EXPECT_EQ(c.needed, 2);
  EXPECT_EQ(c.rated, 3);
  EXPECT_EQ(c.unrated, 8);
  EXPECT_EQ(c.unneeded, 2);
}

TEST_F(ServicesList, FilterAndAdvice) {
  TTreeData_Dienst d;
  d.Name = QStringLiteral("Fax Service");
  d.Beschreibung = QStringLiteral("Sends and receives faxes");
  d.Autostart = 2;
  d.Community_average = 1.2f;
  d.Community_count = 5;
  // Filter 5 shows unneeded services. The search text is found without regard to case and also in
  // the description, since the name does not contain it.
  EXPECT_TRUE(TServiceList::FilterShows(d, 5, QStringLiteral("RECEIVES")));
  // Filter and text must both match: here the row passes the filter but not the text, and further
  // down a manual start fails the filter although the text matches.
  EXPECT_FALSE(TServiceList::FilterShows(d, 5, QStringLiteral("PRINT")));
  EXPECT_FALSE(TServiceList::FilterShows(d, 1, QString()));  // not running
  d.Autostart = 3;
  EXPECT_FALSE(TServiceList::FilterShows(d, 5, QStringLiteral("RECEIVES")));
  EXPECT_TRUE(TServiceList::FilterShows(d, 3, QString()));

  using namespace ProjectMessages;
  // The rating needs at least 3 votes, so 2 votes at 1.0 still give none. An average up to 1.5 is
  // bad, 4.0 is already good, and 3.0 lies between them and gets no rating. The advice also looks
  // at the start type: a bad service is to be deactivated only when it starts automatically, a
  // good one activated only when it is disabled (4).
  struct Case {
    float average;
    int votes;
    int start;
    bool needed;
    QString advice;
  } cases[] = {
      {99.0f, 0, 2, true, MESSAGE_SM_BEWERTUNG_NEEDED},
      {1.0f, 2, 2, false, MESSAGE_SM_BEWERTUNG_NONE_QX15},
      {1.5f, 3, 2, false, MESSAGE_SM_BEWERTUNG_BAD + u' ' + MESSAGE_SM_ADVISE_DEACTIVATE},
      {1.5f, 3, 3, false, MESSAGE_SM_BEWERTUNG_BAD + u' ' + MESSAGE_SM_ADVISE_DONT_CHANGE},
      {4.0f, 3, 3, false, MESSAGE_SM_BEWERTUNG_GOOD + u' ' + MESSAGE_SM_ADVISE_DONT_CHANGE},
      {4.5f, 3, 4, false, MESSAGE_SM_BEWERTUNG_GOOD + u' ' + MESSAGE_SM_ADVISE_ACTIVATE},
      {3.0f, 3, 2, false, MESSAGE_SM_BEWERTUNG_NONE_QX15},
  };
  for (const Case& c : cases) {
    TTreeData_Dienst x;
    x.Community_average = c.average;
    x.Community_count = c.votes;
    x.Autostart = c.start;
    x.Untouchable = c.needed;
    const QString text = TServiceList::Recommendation(x);
    // Only the beginning is compared, because the votes and the average follow the advice.
    EXPECT_TRUE(text.startsWith(c.advice)) << qPrintable(text);
    // The votes part hangs on any vote at all, not on the 3 needed for a rating, so the case with
    // 2 votes has it too.
    EXPECT_EQ(text.contains(QStringLiteral("<br><br>")), c.votes > 0);
  }
}

// The votes line takes its noun in the count's form and groups the count; the average has the
// interface language's decimal mark.
TEST(ServiceRecommendation, VotesAndAverageAsTheLanguageWritesThem) {
  ProjectMessages::Reset();
  // The language changes only how numbers are written here: 1234 is grouped as 1.234 in German and
  // 1,234 in English, while the words stay German. The average has two decimals, so 4.5 becomes
  // 4,50.
  struct Case {
    const char* language;
    int votes;
    float average;
    const char16_t* expected;
  } cases[] = {
      {"de-de", 1, 4.5f, u"<br><br>1 Bewertung<br>Durchschnitt: 4,50"},
      {"de-de", 1234, 1.25f, u"<br><br>1.234 Bewertungen<br>Durchschnitt: 1,25"},
      {"en-us", 1234, 1.25f, u"<br><br>1,234 Bewertungen<br>Durchschnitt: 1.25"},
  };
  for (const Case& c : cases) {
    // The object lives for one turn of the loop, so each case sets its own language.
    const testkit::InterfaceLanguage language(QLatin1String(c.language));
    TTreeData_Dienst x;
    x.Community_count = c.votes;
    x.Community_average = c.average;
    x.Autostart = 3;
    const QString text = TServiceList::Recommendation(x);
    // Only the end is compared, as the rating and advice in front differ between the cases.
    EXPECT_TRUE(text.endsWith(QString::fromUtf16(c.expected))) << c.language << " " << qPrintable(text);
  }
}

TEST_F(ServicesList, StartTypeChangesShareOneBackupThatRestoresExactly) {
  make(service(QStringLiteral("Fax"), 2, 0x10, QStringLiteral("\"DelayedAutostart\"=dword:00000001\n")) +
       service(QStringLiteral("Other"), 3, 0x10));
  list.READ();
  // Taken before the first change, as the state the restore has to bring back.
  const QString before = QString::fromUtf8(machine->hiveText(QStringLiteral("system.reg")));
  TTreeData_Dienst* fax = item(QStringLiteral("Fax"));
  ASSERT_EQ(fax->Autostart, 99);
  QString error;
  // Delayed to manual: Start 3, DelayedAutostart stays.
  ASSERT_EQ(list.ChangeAutoStartType(*fax, 3, &error), TServiceList::TChangeResult::Changed);
  // Only Start was written. The flag left at 1 has no effect beside Start 3.
  EXPECT_EQ(startValue(QStringLiteral("Fax")), 3);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, TServiceList::ServicesKey(QStringLiteral("Fax")),
                                      QStringLiteral("DelayedAutostart")), 1);
  // Remembered to show below that later changes go on using this file instead of opening a new
  // one.
  const QString backup = list.backupfile;
  ASSERT_FALSE(backup.isEmpty());
  // Manual to delayed: Start 2 and DelayedAutostart 1; a second service joins the same backup.
  TTreeData_Dienst* other = item(QStringLiteral("Other"));
  // Other had no DelayedAutostart value before. Restoring must therefore remove the value and not
  // merely set it to 0, or it would turn up among the added lines below.
  ASSERT_EQ(list.ChangeAutoStartType(*other, 99, &error), TServiceList::TChangeResult::Changed);
  EXPECT_EQ(startValue(QStringLiteral("Other")), 2);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, TServiceList::ServicesKey(QStringLiteral("Other")),
                                      QStringLiteral("DelayedAutostart")), 1);
  EXPECT_EQ(other->Autostart, 99);
  // Second change of the same service within one backup. The backup must keep the first state,
  // Start 2, and not the 3 from the step between, or the restore would end at manual.
  ASSERT_EQ(list.ChangeAutoStartType(*fax, 4, &error), TServiceList::TChangeResult::Changed);
  EXPECT_EQ(list.backupfile, backup);

  TBackups store;
  // A separate store reads the backups anew, so this also checks that the list has written a
  // complete one.
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row(0).Modul, QStringLiteral("SM"));
  EXPECT_EQ(store.Row(0).Action, QStringLiteral("SM_CHANGED"));
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  // The text is read from system.reg next, so the restored values must have reached the file
  // first.
  machine->machine()->flush();
  const QString after = QString::fromUtf8(machine->hiveText(QStringLiteral("system.reg")));
  // Same values again (key times may move, the statistics count the backup).
  auto values = [](const QString& hive) {
    QStringList keep;
    for (const QString& line : hive.split(u'\n'))
      if (!line.startsWith(u'[') && !line.startsWith(QStringLiteral("#time")) &&
          !line.startsWith(QStringLiteral("\"Backups_")))  // the statistics count the backup
        keep << line;
    return keep;
  };
  // Lines are compared by content in both directions. The order of values inside a key may
  // therefore change, but a value that was added, lost or altered shows up.
  const QStringList a = values(after), b = values(before);
  QStringList added, removed;
  for (const QString& l : a)
    if (!b.contains(l))
      added << l;
  for (const QString& l : b)
    if (!a.contains(l))
      removed << l;
  EXPECT_TRUE(added.isEmpty() && removed.isEmpty()) << "added: " << added.join(u'|').toStdString()
                                                    << "\nremoved: " << removed.join(u'|').toStdString();
}

TEST_F(ServicesList, DeactivateAllUnneededWithAutoBackup) {
  // Fax and Delayed meet the unneeded rule, one with plain and one with delayed automatic start.
  // Keep has enough votes, but its average of 3.0 is too high.
  make(service(QStringLiteral("Fax"), 2, 0x10) + service(QStringLiteral("Delayed"), 2, 0x10, QStringLiteral("\"DelayedAutostart\"=dword:00000001\n")) +
       service(QStringLiteral("Keep"), 2, 0x10));
  writeData(QStringLiteral("services.dat"), "Fax;5;1.0\r\nDelayed;4;1.5\r\nKeep;9;3.0\r\n");
  list.READ();
  const QString before = QString::fromUtf8(machine->hiveText(QStringLiteral("system.reg")));
  // Here the caller owns the backup: it chooses the file name, writes the info, lets the list add
  // the old values and then updates the info.
  const QString file = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"),
                                                           QStringLiteral("AUTO"));
  Backup_Registry::Backup_WriteInfo(file, QStringLiteral("AUTO"), QStringLiteral("AUTO"), QString(), true);
  StepOutcome outcome;
  EXPECT_EQ(list.Deactivate_all_unneeded(file, outcome), 2);
  EXPECT_EQ(outcome.doneCount(), 2);
  EXPECT_FALSE(outcome.anyRefused() || outcome.anySkipped());
  Backup_Registry::Backup_UpdateInfo(file);
  // Deactivating means manual start (3), not disabled (4).
  EXPECT_EQ(startValue(QStringLiteral("Fax")), 3);
  EXPECT_EQ(startValue(QStringLiteral("Delayed")), 3);
  EXPECT_EQ(startValue(QStringLiteral("Keep")), 2);
  // The rows were updated along with the registry, so the count falls to 0 without another READ().
  EXPECT_EQ(list.Count_Running_Unneeded(), 0);
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  // The restore goes through the store and changes the registry. The rows in list still hold 3, so
  // they must be read again before the next round can find anything unneeded.
  EXPECT_EQ(startValue(QStringLiteral("Fax")), 2);
  EXPECT_EQ(startValue(QStringLiteral("Delayed")), 2);

  // Without a backup file the values change all the same; a backup that cannot be written
  // changes nothing, and each service left so is said as skipped, not as refused.
  list.READ();
  StepOutcome noBackup;
  // The file lies on a drive the machine does not have, so the old values cannot be saved and
  // nothing may be changed.
  EXPECT_EQ(list.Deactivate_all_unneeded(QStringLiteral("Q:\\nowhere\\x.reg"), noBackup), 0);
  EXPECT_EQ(startValue(QStringLiteral("Fax")), 2);
  EXPECT_EQ(noBackup.doneCount(), 0);
  EXPECT_EQ(noBackup.skippedCount(), 2);
  EXPECT_FALSE(noBackup.anyRefused());
  // Services skipped for the same reason share one entry, which lists them by display name.
  ASSERT_EQ(noBackup.skips().size(), 1);
  EXPECT_EQ(noBackup.skips().first().said, StepOutcome::Said::NoBackup);
  EXPECT_TRUE(noBackup.skips().first().items.contains(QStringLiteral("Fax display")))
      << noBackup.skips().first().items.join(u'|').toStdString();
  StepOutcome plain;
  // An empty file name means that no backup is wanted, unlike one that fails, so both services are
  // changed.
  EXPECT_EQ(list.Deactivate_all_unneeded(QString(), plain), 2);
  EXPECT_EQ(plain.doneCount(), 2);
  EXPECT_EQ(startValue(QStringLiteral("Fax")), 3);
  Q_UNUSED(before);
}

TEST_F(ServicesList, ReadOnlyHiveReportsAccessAndKeepsTheRow) {
  make(service(QStringLiteral("Fax"), 2, 0x10), QStringLiteral("10"), true);
  list.READ();
  TTreeData_Dienst* fax = item(QStringLiteral("Fax"));
  QString error;
  EXPECT_EQ(list.ChangeAutoStartType(*fax, 4, &error), TServiceList::TChangeResult::WriteFailed);
  // The row changes only after a successful write, so the list does not show a start type the
  // registry lacks.
  EXPECT_EQ(fax->Autostart, 2);
  EXPECT_TRUE(error.startsWith(ProjectMessages::MESSAGE_SM_ERROR + u' ')) << qPrintable(error);
  // The reason in the interface's language (German here), not the layer's English.
  EXPECT_EQ(error, ProjectMessages::MESSAGE_SM_ERROR + u' ' + ProjectMessages::MESSAGE_OUTCOME_REASON_ACCESS_DENIED);
  EXPECT_TRUE(error.contains(QStringLiteral("Zugriff verweigert."))) << qPrintable(error);
  EXPECT_EQ(startValue(QStringLiteral("Fax")), 2);
}

// A machine whose system.reg this user may not write: every unneeded service is refused with the
// hive's own reason, none counts as done, each keeps its start type in the list and on disk.
TEST_F(ServicesList, DeactivatingOnAReadOnlyHiveRecordsEachRefusal) {
  make(service(QStringLiteral("Fax"), 2, 0x10) + service(QStringLiteral("Spool"), 2, 0x10) +
           service(QStringLiteral("Keep"), 2, 0x10),
       QStringLiteral("10"), true);
  // Fax and Spool meet the unneeded rule. Keep does not, so it is never tried and cannot appear
  // among the refusals.
  writeData(QStringLiteral("services.dat"), "Fax;5;1.0\r\nSpool;4;1.5\r\nKeep;9;3.0\r\n");
  list.READ();
  StepOutcome outcome;
  EXPECT_EQ(list.Deactivate_all_unneeded(QString(), outcome), 0);
  EXPECT_EQ(outcome.doneCount(), 0);
  // A failed write counts as refused. Skipped is for services that were left alone on purpose, as
  // with a missing backup.
  EXPECT_EQ(outcome.refusedCount(), 2);
  EXPECT_FALSE(outcome.anySkipped());
  // Both services fail for the same reason, so there is one entry with two items.
  ASSERT_EQ(outcome.refusals().size(), 1);
  // The reason is the registry's own for this machine (a read-only one names why and the remedy).
  EXPECT_EQ(outcome.refusals().first().text,
            win::RegRefusalText(HKEY_LOCAL_MACHINE, TServiceList::ServicesKey(QStringLiteral("Fax")), win::ERROR_ACCESS_DENIED));
  EXPECT_EQ(outcome.refusals().first().items, (QStringList{QStringLiteral("Fax display"), QStringLiteral("Spool display")}));
  EXPECT_EQ(item(QStringLiteral("Fax"))->Autostart, 2);
  EXPECT_EQ(startValue(QStringLiteral("Fax")), 2);
  // Both are still unneeded, because neither the registry nor the rows have changed.
  EXPECT_EQ(list.Count_Running_Unneeded(), 2);
}

TEST_F(ServicesList, StartAndStopThroughSc) {
  make(service(QStringLiteral("NoRunner"), 3, 0x10) + service(QStringLiteral("Quitter"), 3, 0x10) +
       service(QStringLiteral("Runs"), 3, 0x10));
  // The ImagePath written by service() names this program, so the file is put on the machine.
  // Nothing runs it, and two bytes are enough.
  machine->writeFile(QStringLiteral("C:\\Windows\\System32\\svchost.exe"), "MZ");
  // The runner accepts every service but NoRunner, and its start function reports success with 0.
  // It is registered outside the fixture, so the test has to remove it by name.
  platform::ServiceManager::addRunner(
      QStringLiteral("sm-test"), [](const platform::ServiceConfig& c) { return c.name != u"NoRunner"; },
      {[](const platform::ServiceConfig&) { return win::DWORD(0); }, [](const platform::ServiceConfig&) {}});
  list.READ();
  QString message;
  // No runner: sc.exe reports 1053 and the error box gives its text.
  TTreeData_Dienst* none = item(QStringLiteral("NoRunner"));
  EXPECT_EQ(TServiceList::StartService(*none, &message), TServiceList::TRunResult::Error);
  EXPECT_TRUE(message.contains(QStringLiteral("did not respond to the start or control request"))) << qPrintable(message);
  // A failed start leaves the row at stopped.
  EXPECT_EQ(none->Status, 1);

  // A service that stops at once after sc.exe succeeded: the warning.
  TTreeData_Dienst* quitter = item(QStringLiteral("Quitter"));
  // It is still starting at the first look (its start never completes by itself) and gone by
  // the next: the test stops it between the two looks, whatever the time between them.
  quib_services::Service_SetPollPause([](int) { platform::ServiceManager::stop(QStringLiteral("Quitter")); });
  // 24 hours are 86,400,000 ms, so the start stays pending for the whole test unless something
  // ends it.
  platform::ServiceManager::setStartDelayMs(24 * 3600 * 1000);
  EXPECT_EQ(TServiceList::StartService(*quitter, &message), TServiceList::TRunResult::Warning);
  EXPECT_TRUE(message.startsWith(QStringLiteral("This service started, but stopped immediatly.")));
  // Both settings go back before the next service. With the long delay still in force, Runs would
  // never reach the running state.
  platform::ServiceManager::setStartDelayMs(0);
  quib_services::Service_SetPollPause([](int) {});

  TTreeData_Dienst* runs = item(QStringLiteral("Runs"));
  EXPECT_EQ(TServiceList::StartService(*runs, &message), TServiceList::TRunResult::Done);
  EXPECT_EQ(runs->Status, 4);
  // Starting a running service runs nothing and marks it running.
  platform::ServiceManager::removeRunner(QStringLiteral("sm-test"));
  // Makes the row wrong on purpose: it says stopped while the service runs. StartService() must
  // notice this from the service itself and correct the row.
  runs->Status = 1;
  // 77 is a marker. A run of sc.exe would overwrite the exit code, so finding 77 afterwards proves
  // that none took place.
  quib_services::Service_LastExitCode = 77;
  EXPECT_EQ(TServiceList::StartService(*runs, &message), TServiceList::TRunResult::Done);
  EXPECT_EQ(runs->Status, 4);
  EXPECT_EQ(quib_services::Service_LastExitCode, 77);
  EXPECT_EQ(TServiceList::StopService(*runs, &message), TServiceList::TRunResult::Done);
  EXPECT_EQ(runs->Status, 1);
  // Asks the service manager as well, since the row alone could claim a stop that never happened.
  EXPECT_EQ(platform::ServiceManager::runState(QStringLiteral("Runs")), win::SERVICE_STOPPED);
}

TEST_F(ServicesList, DependenciesWithCircleAndSharedOnes) {
  // A needs B and C, both of these need D, and B also points back to A, which closes a circle. D
  // needs a service that has no key, and E writes its dependency in lower case.
  make(service(QStringLiteral("A"), 3, 0x10, depends({QStringLiteral("B"), QStringLiteral("C")})) +
       service(QStringLiteral("B"), 3, 0x10, depends({QStringLiteral("D"), QStringLiteral("A")})) +
       service(QStringLiteral("C"), 3, 0x10, depends({QStringLiteral("D")})) +
       service(QStringLiteral("D"), 3, 0x10, depends({QStringLiteral("Gone")})) +
       service(QStringLiteral("E"), 3, 0x10, depends({QStringLiteral("d")})));
  // The walk goes into depth first and names each service once: B, then D and Gone below it, then
  // A through the circle, and last C. D is not repeated under C. Gone has no key and so no display
  // name, and its key name is used.
  EXPECT_EQ(TServiceList::Add_Dependencies(QStringLiteral("A")),
            (QStringList{QStringLiteral("B display"), QStringLiteral("D display"), QStringLiteral("Gone"),
                         QStringLiteral("A display"), QStringLiteral("C display")}));
  // Only direct dependents are named, so A, which reaches D through B and C, is missing. E is
  // found although it wrote "d", because names compare without regard to case.
  QStringList dependents = TServiceList::Dependents(QStringLiteral("D"));
  dependents.sort();
  EXPECT_EQ(dependents, (QStringList{QStringLiteral("B display"), QStringLiteral("C display"), QStringLiteral("E display")}));
  EXPECT_TRUE(TServiceList::Dependents(QStringLiteral("E")).isEmpty());
}

TEST_F(ServicesList, IndirectStringsFromAStringTable) {
#ifndef TRV_STRINGS_DLL
  // The DLL with the string table is made during the build. Without the tools for it the macro is
  // undefined and the test is skipped instead of failing.
  GTEST_SKIP() << "mingw-w64's windres and ld are not installed (scripts/setup installs them)";
#else
  // The display name comes through extra, so service() does not write its plain one.
  make(service(QStringLiteral("FaxSvc"), 3, 0x10,
               QStringLiteral("\"DisplayName\"=\"@%SystemRoot%\\\\system32\\\\svcstrings.dll,-102\"\n"
                              "\"Description\"=\"@svcstrings.dll,-101;version note\"\n")));
  // The path is one of the build machine. The bytes are copied into the test machine's System32,
  // where the names without a folder are looked up.
  QFile dll(QStringLiteral(TRV_STRINGS_DLL));
  ASSERT_TRUE(dll.open(QIODevice::ReadOnly));
  machine->writeFile(QStringLiteral("C:\\Windows\\System32\\svcstrings.dll"), dll.readAll());
  // String tables are stored in blocks of 16, and the cases aim at their edges: 4095 is 255 * 16 +
  // 15, the last place of its block. 103 falls into the same block as 101 (both divide to 6) but
  // has no text there. Plain text also gives an empty result, so a caller must handle it before
  // asking.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"@C:\\Windows\\System32\\svcstrings.dll,-101", "Sends and receives faxes"},
      {"@%windir%\\system32\\SVCSTRINGS.DLL,-200", "Block two"},
      {"@svcstrings.dll,-4095", "Last of its block"},
      {"@svcstrings.dll,-103", ""},          // no such string
      {"@svcstrings.dll,101", ""},           // a resource index, not an id
      {"@svcstrings.dll", ""},
      {"@missing.dll,-101", ""},
      {"ms-resource:Fax", ""},
      {"Plain", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Load_IndirectString(QString::fromLatin1(c.text)), QString::fromUtf8(c.expected)) << c.text;
  list.READ();
  // The display name is trimmed; the description's note after ";" is not part of the id.
  EXPECT_EQ(item(QStringLiteral("FaxSvc"))->Name, QStringLiteral("Verwaltet Druckaufträge"));
  EXPECT_EQ(item(QStringLiteral("FaxSvc"))->Beschreibung, QStringLiteral("Sends and receives faxes"));
  // The lookup by key name must agree with the name in the list.
  EXPECT_EQ(TServiceList::Get_ServiceDisplayName(QStringLiteral("FaxSvc")), QStringLiteral("Verwaltet Druckaufträge"));
#endif
}
