#include "foundation/StepOutcome.h"
#include "platform/ErrnoCodes.h"

#include "foundation/ProjectMessages.h"
#include "foundation/RegistryChanges.h"
#include "foundation/quib_REG.h"
#include "foundation/UnattendedRun.h"
#include "platform/NotPicked.h"
#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/RegistryStore.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/WarningLines.h"
#include "trv_appdata_dir.h"

#include <QFile>
#include <atomic>

#include <gtest/gtest.h>

namespace {

namespace stepoutcometest {
// The shipped English language file in C:\T, as the program loads it.
void putShippedEnglish(testkit::TestMachine& machine) {
  QFile english(QStringLiteral(TRV_APPDATA_DIR "/translation/en-us.nlang3"));
  ASSERT_TRUE(english.open(QIODevice::ReadOnly));
  machine.writeFile(QStringLiteral("C:\\T\\en-us.nlang3"), english.readAll());
  machine.writeFile(QStringLiteral("C:\\T\\index.txt"), QByteArray());
}
} // namespace stepoutcometest
using stepoutcometest::putShippedEnglish;

TEST(StepOutcome, CountsOnlyWhatTheMachineTookAndGroupsRefusalsByReason) {
  StepOutcome o;
  o.done(3, 300);
  o.refused(win::ERROR_ACCESS_DENIED, QStringLiteral("C:\\a.tmp"), 10);
  o.refused(win::ERROR_ACCESS_DENIED, QStringLiteral("C:\\b.tmp"), 20);
  o.refused(win::ERROR_WRITE_PROTECT, QStringLiteral("C:\\c.tmp"));
  o.kept(StepOutcome::Said::InUse, QStringLiteral("C:\\d.tmp"));
  EXPECT_EQ(o.doneCount(), 3);
  EXPECT_EQ(o.doneBytes(), 300);
  EXPECT_EQ(o.refusedCount(), 3);
  EXPECT_EQ(o.keptCount(), 1);
  ASSERT_EQ(o.refusals().size(), 2);
  EXPECT_EQ(o.refusals()[0].text, QStringLiteral("Access is denied."));
  EXPECT_EQ(o.refusals()[0].bytes, 30);
  // The log's lines in English, which every reader of a log shares.
  EXPECT_EQ(o.refusedLogText(), QStringLiteral("3 stayed, refused by the machine: Access is denied. (2: C:\\a.tmp, "
                                               "C:\\b.tmp); The media is write protected. (1: C:\\c.tmp)"));
  EXPECT_EQ(o.keptLogText(), QStringLiteral("1 kept: in use (1: C:\\d.tmp)"));
  // A window's lines in the interface's language (the built-in German here), the count's form
  // picked and the reasons too: "3 Objekte blieben, vom Rechner abgelehnt: Zugriff verweigert. ...".
  const QString reasons = QStringLiteral("Zugriff verweigert. (2: C:\\a.tmp, C:\\b.tmp); Der Datenträger ist "
                                         "schreibgeschützt. (1: C:\\c.tmp)");
  EXPECT_EQ(o.refusedText(), ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_REFUSED, 3).replace(QStringLiteral("%2"), reasons));
  EXPECT_TRUE(o.refusedText().startsWith(QStringLiteral("3 Objekte blieben"))) << o.refusedText().toStdString();
  EXPECT_EQ(o.keptText(), ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_KEPT, 1)
                              .replace(QStringLiteral("%2"), QStringLiteral("Wird von einem anderen Programm verwendet. (1: C:\\d.tmp)")));
}

// The reasons a removal or a save reports read in the interface's language in a window, through
// the one function that says a code there; a code without a text of its own reads as the
// layer's, and the log keeps the layer's English words.
TEST(StepOutcome, AWindowSaysTheReasonsOfCodesInTheInterfaceLanguage) {
  struct Case {
    win::DWORD error;
    const char* german;
    const char* english;
  };
  const Case cases[] = {
      {win::ERROR_ACCESS_DENIED, "Zugriff verweigert.", "Access is denied."},
      {win::ERROR_SHARING_VIOLATION, "Die Datei wird von einem anderen Prozess verwendet.",
       "The process cannot access the file because it is being used by another process."},
      {win::ERROR_FILE_NOT_FOUND, "Die angegebene Datei wurde nicht gefunden.", "The system cannot find the file specified."},
      {win::ERROR_PATH_NOT_FOUND, "Der angegebene Pfad wurde nicht gefunden.", "The system cannot find the path specified."},
      {win::ERROR_WRITE_PROTECT, "Der Datenträger ist schreibgeschützt.", "The media is write protected."},
      {112, "Auf dem Datenträger ist nicht genügend Speicherplatz verfügbar.", "There is not enough space on the disk."},
      {39, "Auf dem Datenträger ist nicht genügend Speicherplatz verfügbar.", "There is not enough space on the disk."},
      {win::ERROR_DIR_NOT_EMPTY, "Das Verzeichnis ist nicht leer.", "The directory is not empty."},
      {win::ERROR_FILE_EXISTS, "Die Datei ist bereits vorhanden.", "The file exists."},
      {win::ERROR_ALREADY_EXISTS, "Die Datei ist bereits vorhanden.", "The file exists."},
      {1155, "Für diese Datei ist kein Programm zum Öffnen eingerichtet.",
       "No application is associated with the specified file for this operation."},
      {29, "Das System kann nicht auf das angegebene Gerät schreiben.", "The system cannot write to the specified device."},
      {121, "Das Zeitlimit für die Semaphore wurde erreicht.", "The semaphore timeout period has expired."},
      {1117, "Die Anforderung konnte wegen eines E/A-Gerätefehlers nicht ausgeführt werden.",
       "The request could not be performed because of an I/O device error."},
      {platform::ERROR_NOT_PICKED, "Der Pfad führt aus dem Rechner hinaus und wurde nicht vom Benutzer ausgewählt.",
       "The path leads out of the machine and was not picked by the user."},
      {platform::ERROR_REPLACED_SINCE_LISTED, "Die Datei wurde nach der Suche ersetzt und blieb unverändert.",
       "The file was replaced after the search and was left as it is."},
      {win::ERROR_INVALID_PARAMETER, "The parameter is incorrect.", "The parameter is incorrect."},
  };
  // English from the shipped language file, as the program loads it.
  testkit::TestMachine machine;
  putShippedEnglish(machine);
  ProjectMessages::Reset();
  for (const bool inEnglish : {false, true}) {
    if (inEnglish)
      ProjectMessages::Load_Translation_Only(QStringLiteral("C:\\T"), QStringLiteral("en-us"));
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.error << (inEnglish ? " English" : " German"));
      const QString want = QString::fromUtf8(inEnglish ? c.english : c.german);
      EXPECT_EQ(StepOutcome::shownReason(c.error), want);
      StepOutcome o;
      o.refused(c.error, QStringLiteral("C:\\a.tmp"));
      o.kept(c.error, QStringLiteral("C:\\b.tmp"));
      EXPECT_TRUE(o.refusedText().contains(want + QStringLiteral(" (1: C:\\a.tmp)"))) << o.refusedText().toStdString();
      EXPECT_TRUE(o.keptText().contains(want + QStringLiteral(" (1: C:\\b.tmp)"))) << o.keptText().toStdString();
      EXPECT_EQ(o.refusedLogText(), QStringLiteral("1 stayed, refused by the machine: ") + StepOutcome::reasonOf(c.error) +
                                        QStringLiteral(" (1: C:\\a.tmp)"));
    }
  }
  ProjectMessages::Reset();
  // A run's total keeps the code with its reason, so a window says the total in its language too.
  StepOutcome step, total;
  step.refused(win::ERROR_ACCESS_DENIED, QStringLiteral("C:\\a.tmp"));
  total.add(step);
  EXPECT_TRUE(total.refusedText().contains(QStringLiteral("Zugriff verweigert. (1: C:\\a.tmp)")));
  // A registry key a writable hive refused reads as its code too (a read-only hive has words
  // of its own, held by the cleaners' tests).
  StepOutcome key;
  key.refusedKey(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Test"), win::ERROR_ACCESS_DENIED, QStringLiteral("HKCU\\Software\\Test"));
  EXPECT_TRUE(key.refusedText().contains(QStringLiteral("Zugriff verweigert. (1: HKCU\\Software\\Test)"))) << key.refusedText().toStdString();
  EXPECT_TRUE(key.refusedLogText().contains(QStringLiteral("Access is denied. (1: HKCU\\Software\\Test)")));
}

// The program's own reasons (the rules that keep an item, a change seen to fail, a registry save
// that failed) read in the interface's language in a window; the log and what is stored or
// compared keep the English words, the store's reason included.
TEST(StepOutcome, AWindowSaysTheProgramsOwnReasonsInTheInterfaceLanguage) {
  struct Case {
    StepOutcome::Said said;
    const char* log;
    const char* german;
    const char* english;
  };
  const Case cases[] = {
      {StepOutcome::Said::InUse, "in use", "Wird von einem anderen Programm verwendet.", "In use by another program."},
      {StepOutcome::Said::BrowserOpen, "browser open", "Der Browser ist geöffnet.", "The browser is open."},
      {StepOutcome::Said::NoLongerEmpty, "no longer empty", "Der Ordner ist nicht mehr leer.",
       "The folder is no longer empty."},
      {StepOutcome::Said::RegistryNotSaved, "the registry could not be saved",
       "Die Änderungen an der Registrierung konnten nicht gespeichert werden.",
       "The changes to the registry could not be saved."},
      {StepOutcome::Said::DatabaseNotChanged, "the database could not be changed",
       "Die Datenbank konnte nicht geändert werden.", "The database could not be changed."},
      {StepOutcome::Said::NotDeleted, "not deleted", "Nicht gelöscht.", "Not deleted."},
      {StepOutcome::Said::NoBackup, "no backup could be made", "Es konnte keine Sicherung angelegt werden.",
       "No backup could be made."},
  };
  testkit::TestMachine machine;
  putShippedEnglish(machine);
  ProjectMessages::Reset();
  for (const bool inEnglish : {false, true}) {
    if (inEnglish)
      ProjectMessages::Load_Translation_Only(QStringLiteral("C:\\T"), QStringLiteral("en-us"));
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.log << (inEnglish ? " English" : " German"));
      const QString want = QString::fromUtf8(inEnglish ? c.english : c.german);
      const QString log = QString::fromUtf8(c.log);
      EXPECT_EQ(StepOutcome::logWords(c.said), log);
      EXPECT_EQ(StepOutcome::shownWords(c.said), want);
      StepOutcome o;
      if (c.said == StepOutcome::Said::RegistryNotSaved) {
        o.done(2);
        o.undone(log + QStringLiteral(": /m/system.reg: write failed: No space left on device"));
        EXPECT_EQ(o.refusedText(), ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_REFUSED, 2)
                                       .replace(QStringLiteral("%2"), want + QStringLiteral(" (2)")));
        EXPECT_EQ(o.refusedLogText(), QStringLiteral("2 stayed, refused by the machine: ") + log +
                                          QStringLiteral(": /m/system.reg: write failed: No space left on device (2)"));
      } else if (c.said == StepOutcome::Said::DatabaseNotChanged || c.said == StepOutcome::Said::NotDeleted) {
        o.refused(c.said, QStringLiteral("C:\\b.tmp"));
        o.refused(c.said, QStringLiteral("C:\\c.tmp"));
        EXPECT_EQ(o.refusedText(), ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_REFUSED, 2)
                                       .replace(QStringLiteral("%2"), want + QStringLiteral(" (2: C:\\b.tmp, C:\\c.tmp)")));
        EXPECT_EQ(o.refusedLogText(), QStringLiteral("2 stayed, refused by the machine: ") + log +
                                          QStringLiteral(" (2: C:\\b.tmp, C:\\c.tmp)"));
      } else if (c.said == StepOutcome::Said::NoBackup) {
        o.skipped(QString(), QStringLiteral("C:\\b.tmp"));
        o.skipped(QString(), QStringLiteral("C:\\c.tmp"));
        EXPECT_EQ(o.skippedText(), ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_SKIPPED, 2)
                                       .replace(QStringLiteral("%2"), want + QStringLiteral(" (2: C:\\b.tmp, C:\\c.tmp)")));
        EXPECT_EQ(o.skippedLogText(), QStringLiteral("2 skipped without a backup: ") + log +
                                          QStringLiteral(" (2: C:\\b.tmp, C:\\c.tmp)"));
        EXPECT_TRUE(o.refusedText().isEmpty());
      } else {
        o.kept(c.said, QStringLiteral("C:\\b.tmp"));
        o.kept(c.said, QStringLiteral("C:\\c.tmp"));
        EXPECT_EQ(o.keptText(), ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_KEPT, 2)
                                    .replace(QStringLiteral("%2"), want + QStringLiteral(" (2: C:\\b.tmp, C:\\c.tmp)")));
        EXPECT_EQ(o.keptLogText(), QStringLiteral("2 kept: ") + log + QStringLiteral(" (2: C:\\b.tmp, C:\\c.tmp)"));
        ASSERT_EQ(o.keeps().size(), 1);
        EXPECT_EQ(o.keeps().first().text, log);
      }
      // A run's total keeps the reason's kind, so its window says it in the same words.
      StepOutcome total;
      total.add(o);
      EXPECT_EQ(total.refusedText(), o.refusedText());
      EXPECT_EQ(total.keptText(), o.keptText());
      EXPECT_EQ(total.skippedText(), o.skippedText());
    }
  }
  ProjectMessages::Reset();
}

TEST(StepOutcome, ASaveThatFailedTakesBackWhatWasCountedDone) {
  StepOutcome o;
  o.done(89);
  o.undone(QStringLiteral("the registry could not be saved"));
  EXPECT_EQ(o.doneCount(), 0);
  EXPECT_EQ(o.refusedCount(), 89);
  EXPECT_TRUE(o.anyRefused());
  // Nothing done: nothing to take back, and no refusal appears.
  StepOutcome none;
  none.undone(QStringLiteral("x"));
  EXPECT_TRUE(none.isEmpty());
  // A save that carried only some of them (one hive saved, another not) takes back those alone.
  StepOutcome part;
  part.done(89, 1000);
  part.undone(QStringLiteral("the registry could not be saved"), 22, 300);
  EXPECT_EQ(part.doneCount(), 67);
  EXPECT_EQ(part.doneBytes(), 700);
  EXPECT_EQ(part.refusedCount(), 22);
  ASSERT_EQ(part.refusals().size(), 1);
  EXPECT_EQ(part.refusals().first().bytes, 300);
  EXPECT_EQ(part.refusals().first().said, StepOutcome::Said::RegistryNotSaved);
}

// Each done item keeps its kind, also when a save takes some back and when steps join; the
// total is always the kinds' sum.
TEST(StepOutcome, KindsFollowTheirItemsThroughTakeBackAndJoin) {
  using Kind = StepOutcome::Kind;
  const auto sum = [](const StepOutcome& o) {
    qint64 n = 0;
    for (int k = 0; k < StepOutcome::kKinds; ++k)
      n += o.doneCount(Kind(k));
    return n;
  };
  StepOutcome o;
  o.done(3, 30, Kind::File);
  o.done(2, 0, Kind::RegistryValue);
  o.done(1, 0, Kind::RegistryKey);
  o.done(1);
  o.emptiedFolders(2);
  EXPECT_EQ(o.doneCount(), 7);
  EXPECT_EQ(sum(o), o.doneCount());
  // A take-back of more than a kind holds stops at what that kind has.
  o.undone(QStringLiteral("not saved"), 5, 0, Kind::RegistryValue);
  EXPECT_EQ(o.doneCount(Kind::RegistryValue), 0);
  EXPECT_EQ(o.doneCount(Kind::File), 3);
  EXPECT_EQ(o.doneCount(), 5);
  EXPECT_EQ(o.refusedCount(), 2);
  StepOutcome total;
  total.done(1, 4, Kind::DatabaseEntry);
  total.add(o);
  EXPECT_EQ(total.doneCount(Kind::DatabaseEntry), 1);
  EXPECT_EQ(total.doneCount(Kind::File), 3);
  EXPECT_EQ(total.doneCount(Kind::RegistryKey), 1);
  EXPECT_EQ(total.emptiedFolderCount(), 2);
  EXPECT_EQ(sum(total), total.doneCount());
  // Folders left empty are no item: taking everything back leaves them.
  total.undone(QStringLiteral("not saved"));
  EXPECT_EQ(total.doneCount(), 0);
  EXPECT_EQ(sum(total), 0);
  EXPECT_EQ(total.doneBytes(), 0);
  EXPECT_EQ(total.refusedCount(), 2 + 6);
}

// A change whose save waits for Wine's end is pending: neither done nor refused until its
// save lands (done then) or fails (refused then); a run's total carries it.
TEST(StepOutcome, AChangeWaitingForWineIsPendingUntilItsSaveLandsOrFails) {
  struct Case {
    const char* name;
    int landed, failed;  // of the 5 pending items
  };
  const Case cases[] = {{"still waiting", 0, 0}, {"all landed", 5, 0}, {"some of each", 2, 3}, {"all failed", 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StepOutcome o;
    o.done(7, 700);
    o.pending(QStringLiteral("Wine runs"), 5, 500);
    EXPECT_EQ(o.doneCount(), 2);
    EXPECT_EQ(o.doneBytes(), 200);
    EXPECT_EQ(o.pendingCount(), 5);
    EXPECT_FALSE(o.anyRefused());
    EXPECT_TRUE(o.pendingLogText().startsWith(QStringLiteral("5 wait to be saved: Wine runs (5"))) << o.pendingLogText().toStdString();
    o.landed(c.landed, c.landed * 100);
    o.notLanded(QStringLiteral("disk full"), c.failed, c.failed * 100);
    EXPECT_EQ(o.doneCount(), 2 + c.landed);
    EXPECT_EQ(o.doneBytes(), 200 + c.landed * 100);
    EXPECT_EQ(o.refusedCount(), c.failed);
    EXPECT_EQ(o.pendingCount(), 5 - c.landed - c.failed);
    EXPECT_EQ(o.pendingText().isEmpty(), o.pendingCount() == 0);
    StepOutcome total;
    total.add(o);
    EXPECT_EQ(total.pendingCount(), o.pendingCount());
  }
  // Never more than was done goes pending, nor more than waits lands.
  StepOutcome few;
  few.done(1);
  few.pending(QStringLiteral("w"), 3, 0);
  EXPECT_EQ(few.pendingCount(), 1);
  few.landed(4, 0);
  EXPECT_EQ(few.doneCount(), 1);
  EXPECT_EQ(few.pendingCount(), 0);
}

// Through the registry: a change made while Wine holds the registry is pending after the save,
// stays pending while Wine still runs, and is done, and on the disk, once Wine ended.
TEST(StepOutcome, ARegistryChangeHeldByWineLandsWhenWineEnds) {
  testkit::TestMachine machine;
  std::atomic<bool> wineRuns{true};  // asked on the saving thread too
  machine.machine()->registry().setSaveGate([&] { return wineRuns ? QStringLiteral("Wine runs") : QString(); });
  StepOutcome o;
  RegistryChanges changes(o);
  ASSERT_TRUE(quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Held"), QStringLiteral("v"), QStringLiteral("x")));
  changes.done(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Held"));
  EXPECT_TRUE(changes.confirm());
  EXPECT_EQ(o.pendingCount(), 1);
  EXPECT_EQ(o.doneCount(), 0);
  EXPECT_FALSE(o.anyRefused());
  EXPECT_TRUE(changes.waiting());
  EXPECT_FALSE(machine.hiveText(QStringLiteral("user.reg")).contains("Held"));
  EXPECT_TRUE(changes.confirm());  // Wine still runs
  EXPECT_EQ(o.pendingCount(), 1);
  wineRuns = false;
  EXPECT_TRUE(changes.confirm());
  EXPECT_EQ(o.pendingCount(), 0);
  EXPECT_EQ(o.doneCount(), 1);
  EXPECT_FALSE(changes.waiting());
  machine.machine()->registry().setSaveGate({});
  machine.reopen();
  EXPECT_EQ(quib_REG::Reg_ReadString(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Held"), QStringLiteral("v")), QStringLiteral("x"));
}

TEST(StepOutcome, ARunTotalJoinsStepsAndKeepsTheFirstItemsOfAReason) {
  StepOutcome a, b, total;
  a.done(1, 5);
  for (int i = 0; i < 3; ++i)
    a.refused(QStringLiteral("r"), QStringLiteral("a%1").arg(i));
  b.done(2, 7);
  b.refused(QStringLiteral("r"), QStringLiteral("b"));
  b.kept(StepOutcome::Said::BrowserOpen);
  total.add(a);
  total.add(b);
  EXPECT_EQ(total.doneCount(), 3);
  EXPECT_EQ(total.doneBytes(), 12);
  EXPECT_EQ(total.refusedCount(), 4);
  ASSERT_EQ(total.refusals().size(), 1);
  EXPECT_EQ(total.refusals()[0].items.size(), StepOutcome::kItemsKept);
  EXPECT_TRUE(total.refusedText().endsWith(QStringLiteral(", ...)")));
  EXPECT_EQ(total.keptCount(), 1);
}

// The exit code follows the worst thing that happened: a failed step over a partial one, a
// partial one over "nothing to do"; a keep alone is no failure.
TEST(UnattendedRunOutcome, ExitCodeFollowsTheRecordedOutcomes) {
  struct Case {
    const char* name;
    bool nothingToDo;
    bool refusal;
    bool keep;
    bool failed;
    int code;
  };
  const Case cases[] = {
      {"clean", false, false, false, false, UnattendedRun::ExitDone},
      {"kept only", false, false, true, false, UnattendedRun::ExitDone},
      {"refused", false, true, false, false, UnattendedRun::ExitPartly},
      {"refused after nothing to do", true, true, false, false, UnattendedRun::ExitPartly},
      {"failed and refused", false, true, false, true, UnattendedRun::ExitFailed},
      {"nothing to do", true, false, true, false, UnattendedRun::ExitNothingToDo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnattendedRun::Reset();
    if (c.nothingToDo)
      UnattendedRun::NothingToDo(QStringLiteral("off"));
    StepOutcome o;
    o.done();
    if (c.refusal)
      o.refused(win::ERROR_ACCESS_DENIED, QStringLiteral("C:\\x"));
    if (c.keep)
      o.kept(StepOutcome::Said::InUse);
    UnattendedRun::Record(QStringLiteral("Step"), o);
    if (c.failed)
      UnattendedRun::Failed(QStringLiteral("backup"));
    EXPECT_EQ(UnattendedRun::ExitCode(), c.code);
    EXPECT_EQ(UnattendedRun::Total().doneCount(), 1);
  }
  UnattendedRun::Reset();
  EXPECT_TRUE(UnattendedRun::Total().isEmpty());
}

// The run's last line says the outcome in the words of its exit code, with what the steps
// recorded; a run whose steps recorded nothing names no count.
TEST(UnattendedRunOutcome, OutcomeLineFollowsTheExitCodeAndTheTotal) {
  struct Case {
    const char* name;
    int done;
    bool refusal;
    bool keep;
    int skipped;  // items left for want of their backup
    bool nothingToDo;
    bool failed;
    const char* line;
  };
  const Case cases[] = {
      {"nothing recorded", 0, false, false, 0, false, false, "Outcome: done (exit code 0)."},
      {"done", 3, false, false, 0, false, false, "Outcome: done (exit code 0): 3 items done."},
      {"done, one kept", 2, false, true, 0, false, false, "Outcome: done (exit code 0): 2 items done, 1 kept."},
      {"in part", 2, true, false, 0, false, false,
       "Outcome: done in part (exit code 4): 2 items done, 1 refused by the machine."},
      {"nothing to do", 0, false, false, 0, true, false, "Outcome: nothing to do (exit code 3)."},
      {"failed", 1, false, false, 0, false, true, "Outcome: failed (exit code 2): before it failed, 1 item done."},
      // Left without a backup is no refusal of the machine: a word of its own, and the step
      // stopped, so the run failed.
      {"skipped without a backup", 1, false, false, 3, false, false,
       "Outcome: failed (exit code 2): before it failed, 1 item done, 3 skipped without a backup."},
      {"refused and skipped", 0, true, false, 2, false, false,
       "Outcome: failed (exit code 2): before it failed, 0 items done, 1 refused by the machine, 2 skipped without a backup."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnattendedRun::Reset();
    if (c.nothingToDo)
      UnattendedRun::NothingToDo(QStringLiteral("off"));
    StepOutcome o;
    if (c.done > 0)
      o.done(c.done);
    if (c.refusal)
      o.refused(win::ERROR_ACCESS_DENIED, QStringLiteral("C:\\x"));
    if (c.keep)
      o.kept(StepOutcome::Said::InUse);
    if (c.skipped > 0)
      o.skipped(QStringLiteral("Error creating backup-file! Operation aborted."), QStringLiteral("Services"), 0, c.skipped);
    if (!o.isEmpty())
      UnattendedRun::Record(QStringLiteral("Step"), o);
    if (c.failed)
      UnattendedRun::Failed(QStringLiteral("backup"));
    EXPECT_EQ(UnattendedRun::OutcomeLine(), QString::fromLatin1(c.line));
  }
  UnattendedRun::Reset();
  // A refusal before the work: nothing changed.
  UnattendedRun::Refused(QStringLiteral("missing"));
  EXPECT_EQ(UnattendedRun::ExitCode(), UnattendedRun::ExitRefused);
  EXPECT_EQ(UnattendedRun::OutcomeLine(), QStringLiteral("Outcome: refused, nothing was changed (exit code 1)."));
  UnattendedRun::Failed(QStringLiteral("save"));
  UnattendedRun::Refused(QStringLiteral("missing"));
  EXPECT_EQ(UnattendedRun::ExitCode(), UnattendedRun::ExitFailed);
  UnattendedRun::Reset();
}

// The outcome line is written once, when the program ends, and only for a run whose work told
// its end: a second call (the save at the end failed after the line was due) writes nothing
// more, and what that end changed is in the one line there is.
TEST(UnattendedRunOutcome, OneOutcomeLineWrittenLast) {
  UnattendedRun::Reset();
  {
    testkit::WarningLines log;
    UnattendedRun::TellOutcome();
    EXPECT_TRUE(log.with(UnattendedRun::OutcomeLead()).isEmpty()) << "a line before the work told its end";
  }
  StepOutcome o;
  o.refused(win::ERROR_ACCESS_DENIED, QStringLiteral("C:\\x"));
  UnattendedRun::Record(QStringLiteral("Step"), o);
  testkit::WarningLines log;
  EXPECT_TRUE(UnattendedRun::WorkDone({QStringLiteral("-TASK"), QStringLiteral("-STARTPAGE"), QStringLiteral("-CLOSE")},
                                      QStringLiteral("done.")));
  EXPECT_TRUE(log.with(UnattendedRun::OutcomeLead()).isEmpty()) << "written before the program's end";
  UnattendedRun::Failed(QStringLiteral("The changes could not be saved."));
  UnattendedRun::TellOutcome();
  UnattendedRun::TellOutcome();
  const QStringList lines = log.with(UnattendedRun::OutcomeLead());
  ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
  EXPECT_TRUE(lines.first().contains(QStringLiteral("(exit code 2)"))) << lines.first().toStdString();
  EXPECT_TRUE(log.lines().last().contains(UnattendedRun::OutcomeLead())) << "not the last line";
  UnattendedRun::Reset();
}

// A record's skips stand apart from its refusals and keeps: counted, joined, said in the log
// and in the window's language, and part of what stayed.
TEST(StepOutcome, SkipsWithoutABackupAreTheirOwnKind) {
  StepOutcome a;
  a.done(2, 10);
  a.skipped(QStringLiteral("Error creating backup-file! Operation aborted."), QStringLiteral("C:\\a.tmp"), 5);
  StepOutcome b;
  b.skipped(QStringLiteral("Error creating backup-file! Operation aborted."), QStringLiteral("Services"), 0, 3);
  b.skipped(QStringLiteral("Error creating backup-file! Operation aborted."), QString(), 0, 0);  // nothing left
  a.add(b);
  EXPECT_EQ(a.skippedCount(), 4);
  EXPECT_FALSE(a.anyRefused());
  EXPECT_EQ(a.refusedCount(), 0);
  EXPECT_EQ(a.doneCount(), 2);
  ASSERT_EQ(a.skips().size(), 1);
  EXPECT_EQ(a.skips().first().said, StepOutcome::Said::NoBackup);
  EXPECT_EQ(a.skips().first().bytes, 5);
  EXPECT_EQ(a.skips().first().items, (QStringList{QStringLiteral("C:\\a.tmp"), QStringLiteral("Services")}));
  EXPECT_EQ(a.skippedLogText(),
            QStringLiteral("4 skipped without a backup: Error creating backup-file! Operation aborted. (4: C:\\a.tmp, Services, ...)"));
  EXPECT_EQ(a.skippedText(), ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_SKIPPED, 4)
                                 .replace(QStringLiteral("%2"), ProjectMessages::MESSAGE_OUTCOME_REASON_NO_BACKUP +
                                                                    QStringLiteral(" (4: C:\\a.tmp, Services, ...)")));
  EXPECT_TRUE(a.leftText().contains(a.skippedText()));
  EXPECT_FALSE(a.isEmpty());
  a.clear();
  EXPECT_TRUE(a.isEmpty());
  EXPECT_TRUE(a.leftText().isEmpty());
}

} // namespace
