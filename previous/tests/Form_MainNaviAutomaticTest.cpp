/*
 * Exercises the automatic page against a simulated service, registry, sc.exe and program launcher,
 * first through its pure text functions and then through whole page objects. The fixture builds
 * that environment, a test puts the service into a state, and the page is driven by calling its
 * click and timer handlers directly, so no test waits for a real timer interval. Results are read
 * from tile keywords, label texts, recorded request codes, registry values and files. Service and
 * page state must be prepared in order: start the service, set its words, options or history, then
 * open the page or call its timer handler.
 */
#include "foundation/FormYesNo.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_REG.h"
#include "foundation/stripeskins.h"
#include "foundation/quib_apptools2.h"
#include "platform/DriverHost.h"
#include "platform/Machine.h"
#include "platform/Ipc.h"
#include "platform/ProcessLookup.h"
#include "platform/ProcessRunner.h"
#include "platform/ServiceManager.h"
#include "platform/ShellExecute.h"
#include "platform/WinPath.h"
#include "platform/tools/ScExe.h"
#include "previous/Form_MainNaviAutomatic.h"
#include "previous/Kinetra_Options.h"
#include "previous/PreviousRelease.h"
#include "shell/Kinetra_Interface.h"
#include "shell/tests/KinetraServiceStandIn.h"
#include "shell/tests/KinetraTestSupport.h"
#include "tests/testkit/BarLayout.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using testkit::KinetraServiceStandIn;
namespace PM = ProjectMessages;

namespace {

// The predefined handle value of HKEY_LOCAL_MACHINE, wrapped in the registry module's own handle
// type so that the tests need no Windows header for it.
constexpr quib_REG::HKEY HKLMMainNaviAutomatic = quib_REG::HKEY(0x80000002u);
const QString kServiceKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\QX_KinService2");
// Together with kRunValue this names the autostart entry. It must exist once a feature has been
// switched on, and be gone after the last one is off or after a failed start.
const QString kRunKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kRunValue = QStringLiteral("Vantrelle Trevanto Kinetra3");

// Builds one history record from plain values. An invalid date, the default, leaves st_Time all
// zero, and the row text then carries no time prefix; the expected texts in the row table depend
// on that.
TKinetra2HistoryEntry entry(std::uint32_t action, std::uint32_t index, std::uint32_t kind = 0, std::uint64_t bytes = 0,
                            const QString& process = {}, QDateTime at = {}) {
  TKinetra2HistoryEntry e;
  // Zeroes the whole record, padding included, because historyBlock copies it as raw bytes and
  // because the name loop below writes no terminator of its own.
  std::memset(&e, 0, sizeof e);
  e.dw_Action = action;
  e.dw_TimeIndex = index;
  e.dw_Kind = kind;
  e.u64_Bytes = bytes;
  // Stops at the field's capacity. A name that fills the field completely therefore ends without a
  // terminating zero, while a shorter one is ended by the zeroes set above.
  for (int i = 0; i < process.size() && i < kinetra2::kProcessNameChars; ++i)
    e.ws_Process[i] = process.at(i).unicode();
  if (at.isValid()) {
    e.st_Time.wYear = std::uint16_t(at.date().year());
    e.st_Time.wMonth = std::uint16_t(at.date().month());
    e.st_Time.wDay = std::uint16_t(at.date().day());
    e.st_Time.wHour = std::uint16_t(at.time().hour());
    e.st_Time.wMinute = std::uint16_t(at.time().minute());
    e.st_Time.wSecond = std::uint16_t(at.time().second());
  }
  return e;
}

// Lays records out as the service delivers them: fixed slots of 560 bytes, so slot 9 begins at
// byte 5040. Slots not listed stay zero and the page leaves them out as empty. The slot number is
// not checked, so callers must keep it inside kHistorySize.
QByteArray historyBlock(const QList<QPair<int, TKinetra2HistoryEntry>>& slots) {
  QByteArray block(KinetraServiceStandIn::kHistorySize, '\0');
  for (const auto& s : slots)
    std::memcpy(block.data() + s.first * 560, &s.second, 560);
  return block;
}

// Builds an options record in which the two switches are 32-bit values, process tuning at byte 40
// and cleaning at byte 44. The remaining bytes hold 0x5A instead of zero, so code that reads a
// wrong offset gets a value that is neither 0 nor 1.
QByteArray optionsWith(bool tuning, bool cleaning) {
  QByteArray r(KinetraServiceStandIn::kOldOptionsSize, '\x5A');
  const std::uint32_t t = tuning ? 1 : 0, c = cleaning ? 1 : 0;
  std::memcpy(r.data() + 40, &t, 4);
  std::memcpy(r.data() + 44, &c, 4);
  return r;
}

// Owns the simulated machine, the service and the page for one test. Members are destroyed in
// reverse order of declaration, so the page, declared last, would go before the service and
// environment it talks to; TearDown already relies on the same order by resetting it first.
class PreviousAutomaticPage : public ::testing::Test {
protected:
  // Prepares everything a switch needs in order to succeed: driver files, a startable service, a
  // tray program on disk and a launcher. Neither the service nor the page is started here, so a
  // test can still remove one of these pieces first.
  void SetUp() override {
    global::AppClosing = false;
    appFolder = quib_apptools2::AppFolder;
    platform::DriverHost::registerRunner();
    platform::DriverHost::installDriverFiles(appFolder);
    // An empty list means that no process is found at all. That differs from the std::nullopt
    // passed in TearDown, which takes the substitute list away again.
    platform::ProcessLookup::setFakeProcesses(QStringList());
    service.registerAsService();
    // The content is arbitrary. The page refuses to switch on when this file is absent, so it has
    // to exist for the normal paths.
    env.machine->writeFile(appFolder + QStringLiteral("\\Kinetra2.exe"), "tray");
    wineScript = wineDir.path() + QStringLiteral("/wine");
    QFile f(wineScript);
    f.open(QIODevice::WriteOnly);
    // The launcher is a shell script that appends its arguments to started.txt. A program start
    // thus leaves a line that trayStarted can read and trayNeverStarted can look for.
    f.write("#!/bin/sh\necho \"$@\" >> '" + QString(wineDir.path() + QStringLiteral("/started.txt")).toUtf8() + "'\n");
    f.close();
    // The execute permission is needed because the script is started as a program in its own
    // right.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    platform::ProcessRunner::setWineProgram(wineScript);
    // Runs the simulated sc.exe but keeps each command line in scLines first, so a test can prove
    // that no service command was issued. The lambda holds this, which is why TearDown has to
    // remove the tool before the fixture dies.
    platform::ProcessRunner::setTool(QStringLiteral("sc.exe"), [this](platform::ToolInvocation& t) {
      scLines.append(t.argumentText);
      const auto r = platform::tools::ScExe_Run(t.arguments);
      t.console += r.console;
      return r.exitCode;
    });
    MessageBoxes::clearLog();
    MessageBoxes::clearAnswers();
    // The status block is shared by the whole process, so values read in an earlier test would
    // otherwise still be there when the next page opens.
    std::memset(&Kinetra_Options::StatusBlock(), 0, sizeof(TKinetra2StatusBlock));
  }
  // The page goes first, while the service and the tools it may use are still in place. The global
  // hooks are then put back one by one, since they outlive the fixture and would reach into the
  // next test.
  void TearDown() override {
    page.reset();
    MessageBoxes::clearAnswers();
    platform::ProcessRunner::resetTool(QStringLiteral("sc.exe"));
    platform::ProcessRunner::setWineProgram(QString());
    platform::ServiceManager::stop(QStringLiteral("Kinetra2PM"));
    platform::DriverHost::stopHost();
    platform::DriverHost::unregisterRunner();
    platform::ProcessLookup::setFakeProcesses(std::nullopt);
    KinetraServiceStandIn::unregisterService();
  }
  // Creates the page without showing it. Tests that use this therefore ask isVisibleTo an
  // ancestor, because isVisible would be false for every child of a window that is not shown.
  void openPage() {
    page = std::make_unique<TForm_MainNavi_Automatic>();
    page->resize(1024, 700);
  }
  // The service registered and running (as a previous switch left it).
  void runService() {
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with the
    // failure recorded. Clearing scLines afterwards drops the commands of this start, so later
    // checks see just what the page caused.
    ASSERT_TRUE(Kinetra_Interface::StartBackgroundTuning(lastError, true, true, false)) << lastError.toStdString();
    scLines.clear();
  }
  // The launcher runs as a separate process, so the file may appear late. The loop waits at most
  // 100 times 20 ms, two seconds; after that the open fails and an empty string is returned.
  QString trayStarted() const {
    QFile f(wineDir.path() + QStringLiteral("/started.txt"));
    for (int i = 0; i < 100 && !f.exists(); ++i)
      QThread::msleep(20);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
  }
  // Absence can only be observed for a limited time: this waits 100 ms and then looks once, so it
  // proves that nothing was started within that span.
  bool trayNeverStarted() const {
    QThread::msleep(100);
    return !QFile::exists(wineDir.path() + QStringLiteral("/started.txt"));
  }
  // Returns 0 when the status cannot be read. No Windows service state has that value, so an
  // unknown service is not mistaken for a stopped one.
  win::DWORD serviceState() const {
    platform::ServiceStatus s;
    return platform::ServiceManager::status(QStringLiteral("QX_KinService2"), &s) ? s.state : 0;
  }
  QString hostPath(const QString& windowsPath) const { return platform::WinPath::toHost(windowsPath); }

  kintest::Environment env;
  KinetraServiceStandIn service;
  QTemporaryDir wineDir;
  QString wineScript;
  QStringList scLines;
  QString appFolder;
  QString lastError;
  std::unique_ptr<TForm_MainNavi_Automatic> page;
};

} // namespace

TEST(PreviousAutomaticTexts, RunningTimeSwitchesUnitsAtTenSecondsAndFiveMinutes) {
  struct Case {
    std::uint64_t ms;
    QString text;
  };
  // The unit is chosen from the raw milliseconds and the number is rounded afterwards. So 299999
  // is still below the limit of 300000 and reads as 300 seconds, while one millisecond more gives
  // 5 minutes. The largest 64-bit value divided by 60000 is 307445734561825.86 and rounds up to
  // the number expected here, which shows that nothing overflows on the way.
  for (const Case& c : {Case{0, PM::MESSAGE_NEVER}, Case{9999, QStringLiteral("9999 ms")},
                        Case{10000, PM::Counted(PM::MESSAGE_COUNT_SECONDS, 10)},
                        Case{10500, PM::Counted(PM::MESSAGE_COUNT_SECONDS, 10)},  // half to even
                        Case{11500, PM::Counted(PM::MESSAGE_COUNT_SECONDS, 12)},
                        Case{299999, PM::Counted(PM::MESSAGE_COUNT_SECONDS, 300)},
                        Case{300000, PM::Counted(PM::MESSAGE_COUNT_MINUTES, 5)},
                        Case{0xFFFFFFFFFFFFFFFFull, PM::Counted(PM::MESSAGE_COUNT_MINUTES, 307445734561826)}})
    EXPECT_EQ(TForm_MainNavi_Automatic::RunningTimeText(c.ms), c.text) << c.ms;
}

TEST(PreviousAutomaticTexts, HistoryRowsByActionCodeAndKind) {
  const QDateTime now(QDate(2026, 12, 15), QTime(15, 0));
  const QString size = ModuleCodes::Format_Size(123456);
  // Fills a template the way the page does for process rows: the name replaces %1, and %4, the
  // place of the size, becomes empty although the record does carry a size.
  auto with = [](QString t, const QString& p) { return t.replace(QStringLiteral("%1"), p).replace(QStringLiteral("%4"), QString()); };
  struct Case {
    std::uint32_t action;
    std::uint32_t kind;
    QString process;
    QString text;
  };
  // The table probes the edges of the code ranges. Codes 20 and 26 share one text and 27 has none;
  // 30 and 33 share the next, and 34 takes the text named ACTION40. For code 1 the kind picks the
  // text, with kind 2 giving none, and a path is cut to what follows its last backslash.
  const QList<Case> cases = {
      {1, 1, QStringLiteral("C:\\Games\\game.exe"), with(PM::MESSAGE_KINETRA2_TREE_ACTION1, QStringLiteral("game.exe"))},
      {1, 3, QStringLiteral("notepad.exe"), with(PM::MESSAGE_KINETRA2_TREE_ACTION3, QStringLiteral("notepad.exe"))},
      {1, 4, QStringLiteral("a\\b\\c.exe"), with(PM::MESSAGE_KINETRA2_TREE_ACTION4, QStringLiteral("c.exe"))},
      {1, 5, QStringLiteral("x.exe"), with(PM::MESSAGE_KINETRA2_TREE_ACTION5, QStringLiteral("x.exe"))},
      {1, 2, QStringLiteral("x.exe"), QString()},
      {10, 0, {}, PM::MESSAGE_KINETRA2_TREE_ACTION10},
      {11, 0, {}, PM::MESSAGE_KINETRA2_TREE_ACTION11},
      {20, 0, {}, QString(PM::MESSAGE_KINETRA2_TREE_ACTION20).replace(QStringLiteral("%4"), size)},
      {26, 0, {}, QString(PM::MESSAGE_KINETRA2_TREE_ACTION20).replace(QStringLiteral("%4"), size)},
      {27, 0, {}, QString()},
      {30, 0, {}, QString(PM::MESSAGE_KINETRA2_TREE_ACTION30).replace(QStringLiteral("%4"), size)},
      {33, 0, {}, QString(PM::MESSAGE_KINETRA2_TREE_ACTION30).replace(QStringLiteral("%4"), size)},
      {34, 0, {}, QString(PM::MESSAGE_KINETRA2_TREE_ACTION40).replace(QStringLiteral("%4"), size)},
      {40, 0, {}, PM::MESSAGEHTML_KN2_AUTOACTION_TYP_QUICKCLEAN_HEADER + QStringLiteral(" (") + size + u')'},
      {2, 0, {}, QString()},
      {99, 0, {}, QString()},
  };
  // The entries carry no time, so the whole string can be compared without a prefix. The size of
  // 123456 bytes goes into every record, and the expected text decides whether it may appear.
  for (const Case& c : cases)
    EXPECT_EQ(TForm_MainNavi_Automatic::HistoryRowText(entry(c.action, 1, c.kind, 123456, c.process), now), c.text)
        << "action " << c.action << " kind " << c.kind;

  // A process name without its terminating zero is read to its 256 characters.
  TKinetra2HistoryEntry full = entry(1, 1, 3);
  // Overwrites every character of the field, the final zero included, so that a reader looking for
  // a terminator would run on into the fields behind it.
  for (char16_t& ch : full.ws_Process)
    ch = u'p';
  // Counting one letter avoids spelling out the long name: the 256 from the record plus those the
  // template itself contains. Reading past the field or stopping early would change the total.
  EXPECT_EQ(TForm_MainNavi_Automatic::HistoryRowText(full, now).count(u'p'),
            256 + QString(PM::MESSAGE_KINETRA2_TREE_ACTION3).count(u'p') - 0);

  // The time prefix: the time alone today, day and month with the short time on another day.
  const QString today = TForm_MainNavi_Automatic::HistoryRowText(entry(10, 1, 0, 0, {}, QDateTime(now.date(), QTime(9, 8, 7))), now);
  EXPECT_TRUE(today.startsWith(u'[')) << today.toStdString();
  // Both spellings are accepted because the system's time format may or may not pad the hour.
  EXPECT_TRUE(today.contains(QStringLiteral("09:08:07")) || today.contains(QStringLiteral("9:08:07"))) << today.toStdString();
  EXPECT_TRUE(today.endsWith(QStringLiteral("] ") + PM::MESSAGE_KINETRA2_TREE_ACTION10));
  const QString earlier =
      TForm_MainNavi_Automatic::HistoryRowText(entry(10, 1, 0, 0, {}, QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7))), now);
  // The date is 4 March, so the day comes first as 04 and the month follows as 03. The absent
  // ":07" shows that the seconds are dropped for other days, although the record holds them.
  EXPECT_TRUE(earlier.startsWith(QStringLiteral("[04"))) << earlier.toStdString();
  EXPECT_TRUE(earlier.contains(QStringLiteral("03"))) << earlier.toStdString();
  EXPECT_FALSE(earlier.contains(QStringLiteral(":07"))) << earlier.toStdString();
  // No time, no prefix; an unknown code no text at all even with a time.
  EXPECT_EQ(TForm_MainNavi_Automatic::HistoryRowText(entry(10, 1), now), PM::MESSAGE_KINETRA2_TREE_ACTION10);
  // The time is valid here, so an empty result proves that the prefix is not added on its own to a
  // row without text.
  EXPECT_EQ(TForm_MainNavi_Automatic::HistoryRowText(entry(99, 1, 0, 0, {}, now), now), QString());
}

TEST_F(PreviousAutomaticPage, TimerRepaintsOnlyTilesWhoseStateChanged) {
  runService();
  openPage();
  struct Case {
    const char* name;
    // w1 is the word for the service being active, w0 the one for the game mode, and w7 is set
    // while the game mode is switching. They are kept apart from tuning and cleaning, which travel
    // in the options record.
    std::uint32_t w1, w0, w7;
    bool tuning, cleaning;
    const char* kn;
    const char* ac;
    const char* lx;
    bool lxVisible;
  };
  // The order matters, because each row is a transition from the state the row before it left on
  // the same page. With "service inactive" the options still say on, yet both feature tiles must
  // go off, as a feature counts just while the service is active.
  const Case cases[] = {
      {"all off", 1, 0, 0, false, false, "OFF", "OFF", "OFF", true},
      {"process tuning on", 1, 0, 0, true, false, "ON", "OFF", "OFF", true},
      {"cleaning on too", 1, 0, 0, true, true, "ON", "ON", "OFF", true},
      {"service inactive", 0, 0, 0, true, true, "OFF", "OFF", "OFF", true},
      {"game mode on", 1, 1, 0, false, false, "OFF", "OFF", "ON", true},
      {"game mode switching", 1, 1, 1, false, false, "OFF", "OFF", "ON", false},
      {"game mode off", 1, 0, 0, false, false, "OFF", "OFF", "OFF", true},
  };
  const QString marker = QStringLiteral("marker");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read before the service state changes, since the repaint check below compares the old
    // keyword with the new one.
    const QString knBefore = TForm_MainNavi_Automatic::Keyword(page->Image_Kinetra_Schalter);
    const QString acBefore = TForm_MainNavi_Automatic::Keyword(page->Image_Automatik_Schalter);
    // The marker is a text the page would not write itself. If it survives the tick, the tile was
    // left alone.
    for (THTMLabel* l : {page->HTMLabel_Status_KN, page->HTMLabel_Status_Automatic})
      l->setHTMLText(marker);
    service.setOldWord(1, c.w1);
    service.setOldWord(0, c.w0);
    service.setOldWord(7, c.w7);
    service.setOldOptions(optionsWith(c.tuning, c.cleaning));
    // Calling the handler directly performs one complete tick at a known moment.
    page->QuibThreadTimer_KinetraUpdatesTimer();
    EXPECT_EQ(TForm_MainNavi_Automatic::Keyword(page->Image_Kinetra_Schalter), QLatin1String(c.kn));
    EXPECT_EQ(TForm_MainNavi_Automatic::Keyword(page->Image_Automatik_Schalter), QLatin1String(c.ac));
    EXPECT_EQ(TForm_MainNavi_Automatic::Keyword(page->Image_Ludrix_Schalter), QLatin1String(c.lx));
    EXPECT_EQ(page->Image_Ludrix_Schalter->isVisibleTo(page->Panel_Content), c.lxVisible);
    // Neither position shows while the game mode switches.
    const auto* off = page->Panel_Content->findChild<TImage*>(QStringLiteral("Image_Ludrix_Schalter_Off"));
    // The off position is a separate picture, found by its object name. It has to disappear
    // together with the switch, or the tile would look off while it is still changing.
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->isVisibleTo(page->Panel_Content), c.lxVisible);
    // Only a changed tile is repainted.
    EXPECT_EQ(page->HTMLabel_Status_KN->HTMLText() == marker, knBefore == QLatin1String(c.kn));
    EXPECT_EQ(page->HTMLabel_Status_Automatic->HTMLText() == marker, acBefore == QLatin1String(c.ac));
    if (!c.lxVisible)
      EXPECT_EQ(page->HTMLabel_Status_LX->HTMLText(), PM::MESSAGEHTML_LUDRIX_STATUSTEXT_WAIT);
  }
}

// Both buttons depend on nothing but the protocol file's existence, which the timer checks again
// on each tick. The file is created and deleted behind the page's back, and the help context has
// to change along with the Clear button.
TEST_F(PreviousAutomaticPage, HistoryButtonsFollowTheProtocolFile) {
  openPage();
  const QString file = hostPath(appFolder + QStringLiteral("\\automatic_protocol.txt"));
  EXPECT_FALSE(page->Image_Clear->isEnabled());
  EXPECT_EQ(page->ClearHelpContext(), 0);
  env.machine->writeFile(appFolder + QStringLiteral("\\automatic_protocol.txt"), "log");
  page->QuibThreadTimer_KinetraUpdatesTimer();
  EXPECT_TRUE(page->Image_Clear->isEnabled());
  EXPECT_TRUE(page->Image_Export->isEnabled());
  EXPECT_EQ(page->ClearHelpContext(), 1);
  QFile::remove(file);
  page->QuibThreadTimer_KinetraUpdatesTimer();
  EXPECT_FALSE(page->Image_Clear->isEnabled());
  EXPECT_FALSE(page->Image_Export->isEnabled());
  EXPECT_EQ(page->ClearHelpContext(), 0);
}

// Each switch is named by its tile's caption and shows a picture in either position: off is
// no empty box over the picture behind it.
TEST_F(PreviousAutomaticPage, SwitchesAreNamedAndShowTheirPosition) {
  QuibAccessibility::Install();
  // The switch pictures come from these files, so they must be installed before the page is built
  // for the picture check below to mean anything.
  ASSERT_TRUE(env.machine->machine()->installShippedFiles());
  openPage();
  // This test needs a page that is really shown: isVisible and the label geometry used below are
  // meaningful only after the events of showing have been processed.
  page->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(testkit::UnnamedControls(page.get()).join(u'\n').toStdString(), "");
  const std::pair<TImage*, QLabel*> tiles[] = {{page->Image_Automatik_Schalter, page->Label_AC},
                                               {page->Image_Kinetra_Schalter, page->Label_KN},
                                               {page->Image_Ludrix_Schalter, page->Label_LX}};
  // The picture check skips a switch that is not visible at the moment, but the accessible name is
  // required either way.
  for (const auto& [sw, caption] : tiles) {
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sw)->text(QAccessible::Name), caption->text());
    if (sw->isVisible())
      EXPECT_FALSE(sw->Picture().isNull()) << qPrintable(sw->objectName()) << " "
                                           << qPrintable(TForm_MainNavi_Automatic::Keyword(sw));
  }
  // The statistics' left values end before the right column's descriptions begin.
  for (const QSize size : {QSize(1024, 700), QSize(894, 698)}) {
    page->resize(size);
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i)
      EXPECT_LT(page->QuibLabelGDIP_Stats[i]->geometry().right(), page->QuibLabelGDIP_Stats_DESC[i + 3]->x()) << size.width();
  }
}

TEST_F(PreviousAutomaticPage, UnreachableServiceTurnsEveryTileOffAndShowsNoHistory) {
  // Everything is on and one history row exists before the failure. Without that start the OFF
  // tiles and the empty list below would prove nothing.
  runService();
  service.setOldOptions(optionsWith(true, true));
  service.setOldWord(0, 1);
  service.setHistory(historyBlock({{9, entry(10, 5)}}));
  openPage();
  ASSERT_EQ(TForm_MainNavi_Automatic::Keyword(page->Image_Kinetra_Schalter), QStringLiteral("ON"));
  ASSERT_TRUE(page->VirtualDrawTree_History->isVisibleTo(page.get()));
  struct Case {
    const char* name;
    KinetraServiceStandIn::Mode mode;
  };
  for (const Case c : {Case{"answer of the wrong size", KinetraServiceStandIn::Mode::WrongSize},
                       Case{"silent", KinetraServiceStandIn::Mode::Silent}}) {
    SCOPED_TRACE(c.name);
    // A silent service costs the full timeout for a request, so it is shortened for the failing
    // tick and set to 5000 again before the service answers normally.
    platform::Ipc_SetTimeout(300);
    service.setMode(c.mode);
    page->QuibThreadTimer_KinetraUpdatesTimer();
    for (TImage* sw : {page->Image_Automatik_Schalter, page->Image_Kinetra_Schalter, page->Image_Ludrix_Schalter})
      EXPECT_EQ(TForm_MainNavi_Automatic::Keyword(sw), QStringLiteral("OFF"));
    EXPECT_FALSE(page->VirtualDrawTree_History->isVisibleTo(page.get()));
    EXPECT_TRUE(page->HTMLabel_History_Empty_QX15->isVisibleTo(page.get()));
    service.setMode(KinetraServiceStandIn::Mode::Normal);
    platform::Ipc_SetTimeout(5000);
    // The same page must recover by its next tick alone. This also puts the tiles back to ON, so
    // the second case begins from the same state as the first.
    page->QuibThreadTimer_KinetraUpdatesTimer();
    EXPECT_EQ(TForm_MainNavi_Automatic::Keyword(page->Image_Kinetra_Schalter), QStringLiteral("ON"));
  }
}

TEST_F(PreviousAutomaticPage, HistoryIsRebuiltOnlyWhenTheTimeIndexChanges) {
  runService();
  // The three records use separate slots with gaps between them, and their time indexes 1, 2 and 7
  // rise with the slot. The row order expected below is the reverse.
  service.setHistory(historyBlock({{0, entry(10, 1)}, {3, entry(11, 2)}, {9, entry(34, 7)}}));
  openPage();
  // Opening the page counts as the first build, so the later counts of 1 and 2 stand for no
  // further rebuild and one further rebuild.
  ASSERT_EQ(page->HistoryRebuilds(), 1);
  auto rows = page->HistoryRows();
  ASSERT_EQ(rows.size(), 3);  // empty slots left out
  EXPECT_EQ(rows[0].dw_Action, 34u);  // newest first
  EXPECT_EQ(rows[1].dw_Action, 11u);
  EXPECT_EQ(rows[2].dw_Action, 10u);
  EXPECT_EQ(page->VirtualDrawTree_History->Model()->RootNodeCount(), 3);
  EXPECT_TRUE(page->VirtualDrawTree_History->isVisibleTo(page.get()));
  EXPECT_FALSE(page->Image_History_Empty->isVisibleTo(page.get()));

  // Other content, same index of the newest: no rebuild.
  service.setHistory(historyBlock({{9, entry(40, 7)}}));
  // The newest record still has index 7, so the page takes the history as known and keeps its
  // three rows, even though the block now holds a single record with another action.
  page->QuibThreadTimer_KinetraUpdatesTimer();
  EXPECT_EQ(page->HistoryRebuilds(), 1);
  EXPECT_EQ(page->HistoryRows().size(), 3);

  // Now the newest index is 8. That triggers the rebuild, and the rows come entirely from the new
  // block instead of being added to the old three.
  service.setHistory(historyBlock({{8, entry(20, 7)}, {9, entry(40, 8)}}));
  page->QuibThreadTimer_KinetraUpdatesTimer();
  EXPECT_EQ(page->HistoryRebuilds(), 2);
  rows = page->HistoryRows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].dw_Action, 40u);
  EXPECT_EQ(page->Last_Kinetra_TimeIndex, 8u);
}

// The record is 40 bytes: three 32-bit counts at 0, 4 and 8, then 64-bit values at 16, 24 and 32
// for objects, bytes and milliseconds. Bytes 12 to 15 are not filled with anything, so the copies
// below go by offset.
TEST_F(PreviousAutomaticPage, StatisticsFromTheStoredRecordAndAShortOneReadsAsZeros) {
  std::uint8_t stats[40] = {};
  const std::uint32_t counts[3] = {3, 4, 5};
  std::memcpy(stats, counts, 12);
  const std::uint64_t objects = 17, bytes = 2048000, ms = 300000;
  std::memcpy(stats + 16, &objects, 8);
  std::memcpy(stats + 24, &bytes, 8);
  std::memcpy(stats + 32, &ms, 8);
  const QString key = global::ProductKey + QStringLiteral("\\Stats\\Kinetra2");
  quib_REG::Reg_WriteValue(HKLMMainNaviAutomatic, key, QStringLiteral("KN2stats"), stats, 40, 3);
  // The page reads the record while it opens, so the value has to be in the registry before this
  // call.
  openPage();
  EXPECT_EQ(page->QuibLabelGDIP_Stats[0]->text(), PM::Counted(PM::MESSAGE_COUNTS, 3));
  EXPECT_EQ(page->QuibLabelGDIP_Stats[2]->text(), PM::Counted(PM::MESSAGE_COUNTS, 5));
  EXPECT_EQ(page->QuibLabelGDIP_Stats[3]->text(), QStringLiteral("17"));
  EXPECT_EQ(page->QuibLabelGDIP_Stats[4]->text(), ModuleCodes::Format_Size(2048000));
  EXPECT_EQ(page->QuibLabelGDIP_Stats[5]->text(), PM::Counted(PM::MESSAGE_COUNT_MINUTES, 5));

  // Only six bytes are stored now and the missing ones count as zero. The first count is complete
  // and stays 3. Of the second, the two low bytes 04 00 are present, which still makes 4 in
  // little-endian order. Everything behind them becomes 0, and a running time of 0 shows the text
  // for never.
  quib_REG::Reg_WriteValue(HKLMMainNaviAutomatic, key, QStringLiteral("KN2stats"), stats, 6, 3);
  page->QuibThreadTimer_KinetraUpdatesTimer();
  EXPECT_EQ(page->QuibLabelGDIP_Stats[0]->text(), PM::Counted(PM::MESSAGE_COUNTS, 3));
  EXPECT_EQ(page->QuibLabelGDIP_Stats[1]->text(), PM::Counted(PM::MESSAGE_COUNTS, 4));  // its first two bytes
  EXPECT_EQ(page->QuibLabelGDIP_Stats[2]->text(), PM::Counted(PM::MESSAGE_COUNTS, 0));
  EXPECT_EQ(page->QuibLabelGDIP_Stats[3]->text(), QStringLiteral("0"));
  EXPECT_EQ(page->QuibLabelGDIP_Stats[5]->text(), PM::MESSAGE_NEVER);
}

// Follows one life of the service through the clicks. The first feature switched on starts it, a
// second feature keeps it alive when the first goes off, and the last one off stops it. The same
// handler serves both directions, depending on what the tile shows.
TEST_F(PreviousAutomaticPage, SwitchingOnStartsTheServiceAndTrayAndTheLastOffStopsIt) {
  openPage();
  page->Image_Automatik_Schalter2Click();
  EXPECT_EQ(serviceState(), win::SERVICE_RUNNING);
  // The path must be quoted because it may contain spaces. The -TRAY argument belongs to the
  // autostart entry; the direct start checked next ends with the program's name.
  EXPECT_EQ(quib_REG::Reg_ReadString(HKLMMainNaviAutomatic, kRunKey, kRunValue),
            u'"' + appFolder + QStringLiteral("\\Kinetra2.exe\" -TRAY"));
  EXPECT_TRUE(trayStarted().endsWith(QStringLiteral("Kinetra2.exe"))) << trayStarted().toStdString();
  const QByteArray options = service.oldOptions();
  std::uint32_t cleaning = 0;
  // Reads the switch back from the service's own record at byte 44, the offset optionsWith uses,
  // so this checks what was really sent and not what the page displays.
  std::memcpy(&cleaning, options.constData() + 44, 4);
  EXPECT_EQ(cleaning, 1u);
  EXPECT_TRUE(page->QuibThreadTimer_KinetraUpdates->Enabled());
  // A tick between two clicks brings the tile in line with the service. A click on a tile that
  // disagrees with the stored state changes nothing, as the stale click test shows, so leaving
  // these ticks out would break the sequence.
  page->QuibThreadTimer_KinetraUpdatesTimer();
  ASSERT_EQ(TForm_MainNavi_Automatic::Keyword(page->Image_Automatik_Schalter), QStringLiteral("ON"));

  // Process tuning on, then cleaning off: the service keeps running.
  page->Image_Kinetra_Schalter2Click();
  page->QuibThreadTimer_KinetraUpdatesTimer();
  page->Image_Automatik_Schalter2Click();
  // Process tuning is still on at this point, so one feature going off must not stop the service.
  EXPECT_EQ(serviceState(), win::SERVICE_RUNNING);
  page->QuibThreadTimer_KinetraUpdatesTimer();
  // The last feature off stops it and removes the Run value.
  page->Image_Kinetra_Schalter2Click();
  // Checked directly after the click, with no tick in between: the stop is complete when the
  // handler returns, and the tile below already shows it.
  EXPECT_EQ(serviceState(), win::SERVICE_STOPPED);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKLMMainNaviAutomatic, kRunKey, kRunValue));
  EXPECT_EQ(TForm_MainNavi_Automatic::Keyword(page->Image_Kinetra_Schalter), QStringLiteral("OFF"));
  EXPECT_TRUE(page->Image_Kinetra_Schalter->isVisibleTo(page->Panel_Content));
}

TEST_F(PreviousAutomaticPage, StaleClickAndFailedOptionsReadLeaveThePageAsItWas) {
  runService();
  openPage();
  // The service switched cleaning on meanwhile: the tile still shows off.
  service.setOldOptions(optionsWith(false, true));
  // Empties the record of requests, so that the codes checked next can only come from the click.
  service.clearReceived();
  page->Image_Automatik_Schalter2Click();
  // Code 310 reads the options before a change. Its absence shows that the click was dropped
  // earlier, when the page found that the state no longer matched its tile, and cleaning was
  // therefore not switched back off.
  EXPECT_FALSE(service.codes().contains(310u));
  EXPECT_TRUE(page->Image_Automatik_Schalter->isVisibleTo(page->Panel_Content));
  page->QuibThreadTimer_KinetraUpdatesTimer();
  EXPECT_EQ(TForm_MainNavi_Automatic::Keyword(page->Image_Automatik_Schalter), QStringLiteral("ON"));

  // The options cannot be read: nothing written, switch shown, timer running.
  service.setModeCodes({310});
  // The failure is limited to code 310, so the status can still be read and the click gets as far
  // as reading the options.
  service.setMode(KinetraServiceStandIn::Mode::WrongSize);
  service.clearReceived();
  page->Image_Kinetra_Schalter2Click();
  // Code 311 writes the options. Without a valid record to start from there is nothing to change
  // and send back, so it must not follow the failed read.
  EXPECT_FALSE(service.codes().contains(311u));
  EXPECT_TRUE(page->Image_Kinetra_Schalter->isVisibleTo(page->Panel_Content));
  EXPECT_EQ(TForm_MainNavi_Automatic::Keyword(page->Image_Kinetra_Schalter), QStringLiteral("OFF"));
  EXPECT_TRUE(page->QuibThreadTimer_KinetraUpdates->Enabled());
}

TEST_F(PreviousAutomaticPage, AFailedStartShowsItsTextAndLeavesTheSwitch) {
  // Without a runner for the service it cannot start.
  KinetraServiceStandIn::unregisterService();
  // The program file is still there, so the page gets past its check for missing programs and
  // fails at the start itself, which is reported in a message box and not in the tile.
  openPage();
  page->Image_Kinetra_Schalter2Click();
  const auto log = MessageBoxes::log();
  // The log was emptied in SetUp, so a count of one means that a single failure is reported once.
  ASSERT_EQ(log.size(), 1);
  EXPECT_FALSE(log[0].text.isEmpty());
  EXPECT_EQ(log[0].caption, QStringLiteral("Vantrelle Trevanto 26"));
  EXPECT_TRUE(page->Image_Kinetra_Schalter->isVisibleTo(page->Panel_Content));
  EXPECT_TRUE(page->QuibThreadTimer_KinetraUpdates->Enabled());
  // A failed start must leave no autostart entry, or the tray program would be launched at the
  // next logon for a feature that is not on.
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKLMMainNaviAutomatic, kRunKey, kRunValue));
}

TEST_F(PreviousAutomaticPage, GameModeOnWhileStoppedSwitchesProcessTuningFirstAndWaits) {
  // Keeps the first-activation notice from appearing, since a dialog in the middle of the click
  // would need an answer.
  quib_REG::Reg_WriteDWord(HKLMMainNaviAutomatic, global::OptionsKey, QStringLiteral("Ludrix_HideFirstActivation"), 1);
  openPage();
  page->Image_Ludrix_Schalter2Click();
  const auto codes = service.codes();
  // The game mode needs an active service, and switching process tuning on is what brings it up.
  // So the options write 311 has to come before the game mode request 246. A missing code has the
  // index -1, which both assertions below reject.
  const qsizetype write = codes.indexOf(311u);
  const qsizetype game = codes.indexOf(246u);
  ASSERT_GE(write, 0);
  ASSERT_GT(game, write);
  std::uint32_t tuning = 0;
  // Byte 40 holds the process tuning switch, which the game mode click has to set although the
  // user did not touch that tile.
  std::memcpy(&tuning, service.oldOptions().constData() + 40, 4);
  EXPECT_EQ(tuning, 1u);
  EXPECT_FALSE(page->Image_Ludrix_Schalter->isVisibleTo(page->Panel_Content));
  // The timer shows the busy phase, then the new state.
  page->QuibThreadTimer_KinetraUpdatesTimer();
  page->QuibThreadTimer_KinetraUpdatesTimer();
  EXPECT_EQ(TForm_MainNavi_Automatic::Keyword(page->Image_Ludrix_Schalter), QStringLiteral("ON"));
  EXPECT_TRUE(page->Image_Ludrix_Schalter->isVisibleTo(page->Panel_Content));
}

TEST_F(PreviousAutomaticPage, GameModeWaitEndsAfterAHundredReads) {
  quib_REG::Reg_WriteDWord(HKLMMainNaviAutomatic, global::OptionsKey, QStringLiteral("Ludrix_HideFirstActivation"), 1);
  // The service answers but never reports itself active.
  runService();
  // Word 1 at zero makes the service answer every status request without ever being active, so the
  // wait can end only by its own limit.
  service.setOldWord(1, 0);
  openPage();
  // Pauses made while starting the service and opening the page must not be counted.
  env.pauses.clear();
  service.clearReceived();
  page->Image_Ludrix_Schalter2Click();
  // The argument is the length of a pause and the expected value is how often it occurred. The
  // wait is thus bounded by a number of reads, so a service that never gets ready cannot hold the
  // page for good.
  EXPECT_EQ(env.pauses.count(100), 100);
  // Process tuning was switched on first, and the game mode asked for after the wait.
  const auto codes = service.codes();
  EXPECT_GE(codes.indexOf(246u), 0);
  EXPECT_LT(codes.indexOf(311u), codes.indexOf(246u));
  // The listed parts add up to 1 + 1 + 2 + 100 = 104. It is a lower bound because a timer tick
  // during the wait may add further reads.
  EXPECT_GE(codes.count(245u), 104);  // active?, status, the switch's two reads, 100 waits (and any tick)
  // isHidden looks at the switch's own flag and not at its parents, so it holds although the page
  // itself was never shown.
  EXPECT_TRUE(page->Image_Ludrix_Schalter->isHidden());
}

TEST_F(PreviousAutomaticPage, ClearSendsItsRequestAndDeletesOnlyTheProtocol) {
  runService();
  // One history record and two files exist at the start, so both answers to the question can be
  // told apart by what is left of them.
  service.setHistory(historyBlock({{9, entry(10, 3)}}));
  env.machine->writeFile(appFolder + QStringLiteral("\\automatic_protocol.txt"), "log");
  env.machine->writeFile(appFolder + QStringLiteral("\\automatic_protocol.bak"), "keep");
  openPage();
  ASSERT_EQ(page->VirtualDrawTree_History->Model()->RootNodeCount(), 1);
  // No: nothing happens.
  MessageBoxes::setNextAnswer(7);
  page->ZarnelMouseImage4State_ClearClick();
  EXPECT_FALSE(service.codes().contains(103u));
  EXPECT_TRUE(QFile::exists(hostPath(appFolder + QStringLiteral("\\automatic_protocol.txt"))));
  MessageBoxes::setNextAnswer(6);
  page->ZarnelMouseImage4State_ClearClick();
  EXPECT_TRUE(service.codes().contains(103u));
  // The list is empty directly after the click, without waiting for a tick to read the cleared
  // history.
  EXPECT_EQ(page->VirtualDrawTree_History->Model()->RootNodeCount(), 0);
  EXPECT_FALSE(QFile::exists(hostPath(appFolder + QStringLiteral("\\automatic_protocol.txt"))));
  EXPECT_TRUE(QFile::exists(hostPath(appFolder + QStringLiteral("\\automatic_protocol.bak"))));
}

// The start page's automatic status from the old status words: a feature counts only while the
// service reports itself active; the game mode stands for the profile.
TEST_F(PreviousAutomaticPage, StartPageStatusFromTheOldStatusWords) {
  TKinetra3Status s{};
  // Nothing has started the service yet, so the read has to report failure to its caller.
  EXPECT_FALSE(PreviousRelease::ReadStartPageStatus(s));  // no service
  runService();
  struct Case {
    std::uint32_t w1, w0;
    bool tuning, cleaning;
    std::uint32_t kinetra, autoclean, profile;
  };
  // The first four numbers and flags go in, the last three come out. With word 1 at zero both
  // features read 0 although the options say on. The last case has word 0 alone set and still
  // reports a profile, so that value does not depend on the service being active.
  for (const Case c : {Case{1, 0, false, false, 0, 0, 0}, Case{1, 0, true, false, 1, 0, 0}, Case{1, 0, false, true, 0, 1, 0},
                       Case{1, 1, true, true, 1, 1, 1}, Case{0, 0, true, true, 0, 0, 0}, Case{0, 1, false, false, 0, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.w1 << c.w0 << c.tuning << c.cleaning);
    service.setOldWord(1, c.w1);
    service.setOldWord(0, c.w0);
    service.setOldOptions(optionsWith(c.tuning, c.cleaning));
    // Fills the result with ones beforehand. A field that the function leaves untouched would then
    // read 0xFFFFFFFF and fail, where a zeroed struct would hide it.
    std::memset(&s, 0xFF, sizeof s);
    ASSERT_TRUE(PreviousRelease::ReadStartPageStatus(s));
    EXPECT_EQ(s.dw_Active_Kinetra, c.kinetra);
    EXPECT_EQ(s.dw_Active_AutoClean_Temp, c.autoclean);
    EXPECT_EQ(s.dw_Active_Profile, c.profile);
    // The old service has no counterpart for this field, so it must be set to zero explicitly in
    // every case.
    EXPECT_EQ(s.dw_Active_Rules, 0u);
  }
}

// Export opens a copy in the user's temporary folder; when the copy cannot be made, the
// service's own file.
TEST_F(PreviousAutomaticPage, ExportOpensACopyOrElseTheOriginal) {
  env.machine->writeFile(appFolder + QStringLiteral("\\automatic_protocol.txt"), "log");
  QList<QUrl> opened;
  // Records the address in place of opening it, and returns true as a successful opening would. It
  // refers to the local list, so it has to be removed before this test returns.
  platform::Shell::setOpener([&opened](const QUrl& u) {
    opened << u;
    return true;
  });
  platform::Shell::setOpenQuestion([](const QString&) { return true; });
  openPage();
  const QString copy = hostPath(quib_apptools2::UserTempFolder + QStringLiteral("\\automatic_protocol.txt"));
  ASSERT_FALSE(copy.isEmpty());
  page->ZarnelMouseImage4State_ExportClick();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].toLocalFile(), copy);
  // Reads the content as well, because a file of the right name could still be empty.
  QFile f(copy);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("log"));
  f.close();

  // A folder of that name stands in the way of the copy.
  ASSERT_TRUE(QFile::remove(copy));
  // A directory with the file's exact name makes the copy fail without touching permissions or the
  // original.
  ASSERT_TRUE(QDir().mkpath(copy));
  page->ZarnelMouseImage4State_ExportClick();
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[1].toLocalFile(), hostPath(appFolder + QStringLiteral("\\automatic_protocol.txt")));
  platform::Shell::setOpener(nullptr);
  platform::Shell::setOpenQuestion(nullptr);
  // The blocking folder is removed so that a later export finds its target name free.
  QDir(copy).removeRecursively();
}

// Takes away one of the two programs at a time. The click has to notice this before it registers,
// writes or starts anything, and it names the missing program in the tile.
TEST_F(PreviousAutomaticPage, WithoutServiceOrTrayProgramNothingIsRegisteredOrStarted) {
  struct Case {
    const char* name;
    const char* missing;
    QString status;
  };
  for (const Case& c : {Case{"service program", "KinetraService.exe", Kinetra_Interface::ServiceProgramMissingText()},
                        Case{"tray program", "Kinetra2.exe", PM::MESSAGEHTML_KN2_TRAYPROGRAM_MISSING}}) {
    SCOPED_TRACE(c.name);
    QFile::remove(hostPath(appFolder + u'\\' + QLatin1String(c.missing)));
    openPage();
    // Stops the page's own timer, so that a tick cannot replace the tile's text between the click
    // and the check.
    page->QuibThreadTimer_KinetraUpdates->setEnabled(false);
    page->Image_Automatik_Schalter2Click();
    EXPECT_EQ(page->HTMLabel_Status_Automatic->HTMLText(), c.status);
    EXPECT_FALSE(quib_REG::Reg_ValueExists(HKLMMainNaviAutomatic, kRunKey, kRunValue));
    EXPECT_TRUE(trayNeverStarted());
    if (QLatin1String(c.missing) == QLatin1String("KinetraService.exe")) {
      // The key is absent at the start too, since SetUp makes the service startable without
      // registering it in the registry. Its absence together with an empty command list means that
      // no registration was even tried.
      EXPECT_FALSE(quib_REG::Reg_KeyExists(HKLMMainNaviAutomatic, kServiceKey));
      EXPECT_TRUE(scLines.isEmpty());
      // The timer says so too.
      page->QuibThreadTimer_KinetraUpdatesTimer();
      EXPECT_EQ(page->HTMLabel_Status_KN->HTMLText(), c.status);
    }
    // Close the page and restore the file before the next case, so that each case misses exactly
    // one program.
    page.reset();
    env.machine->writeFile(appFolder + u'\\' + QLatin1String(c.missing), "x");
    if (QLatin1String(c.missing) == QLatin1String("KinetraService.exe"))
      service.registerAsService();
  }
}

// Deletes the page from inside its own click handler. When the late answer arrives, control
// returns to a method whose object is gone, so the handler must notice this before it touches a
// member.
TEST_F(PreviousAutomaticPage, PageClosedWhileARequestWaitsDoesNotCrash) {
  runService();
  openPage();
  service.setModeCodes({245});
  // The answer is held back for 400 ms and the deletion is due after 50 ms, so it falls well
  // inside the wait.
  service.setMode(KinetraServiceStandIn::Mode::Late, 400);
  // Gives up ownership, because the timer deletes the page. Had the fixture kept its pointer,
  // TearDown would delete it a second time.
  TForm_MainNavi_Automatic* raw = page.release();
  // The deletion can run only from an event loop, so it happens during the click because the
  // waiting request goes on processing events.
  QTimer::singleShot(50, [raw] { delete raw; });
  raw->Image_Automatik_Schalter2Click();
  SUCCEED();
  // Back to prompt answers, so that the clean-up in TearDown does not meet a delayed one.
  service.setMode(KinetraServiceStandIn::Mode::Normal);
}

namespace {

// Adds the shipped files, a resolved skin and the global stripe to the base fixture, for tests
// that depend on how the page looks.
class PreviousAutomaticLook : public PreviousAutomaticPage {
protected:
  // The order is fixed: the base creates the machine, the files are installed on it, the skin
  // folder is resolved among those files, and the stripe is loaded from that folder.
  void SetUp() override {
    PreviousAutomaticPage::SetUp();
    ASSERT_TRUE(env.machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    ASSERT_FALSE(global::SkinFolder.get().isEmpty());
    stripe.LoadFromStripeFile(env.machine->hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    // The global points at a member of this fixture, so TearDown sets it back to null before the
    // object is destroyed.
    MainStripe = &stripe;
    // The tooltip list is shared by the process. Resetting it means that entries found later were
    // registered by this test's page.
    TToolTips::Instance().Reset();
  }
  void TearDown() override {
    MainStripe = nullptr;
    TToolTips::Instance().Reset();
    // The dialog background is global as well, and the picture test sets it.
    FormYesNo::AskerBackground() = QPixmap();
    PreviousAutomaticPage::TearDown();
  }
  // Pending layout and paint events are processed first, or the picture could show an unfinished
  // page. Only the saving is checked; the image is compared with nothing.
  void shoot(QWidget& w, const QString& name) {
    QCoreApplication::processEvents();
    const QImage shot = w.grab().toImage();
    EXPECT_TRUE(shot.save(QDir(QStringLiteral(TRV_TEST_OUTPUT_DIR)).filePath(name))) << name.toStdString();
  }
  TStripeSkinner stripe;
};

} // namespace

// The skin's sections colour the page, and its tooltips are the page's own texts.
TEST_F(PreviousAutomaticLook, SkinSectionsColourThePage) {
  const QString ini = nogui_skinSelector::Skin_IniFile();
  // The colours are written before the page opens, because it takes them while it is built. Four
  // different values in three sections make a mix-up of keys visible. "$102030" must come out as
  // red 0x10, green 0x20 and blue 0x30, so the first pair is red.
  ASSERT_TRUE(quib_INI::Ini_WriteString(ini, QStringLiteral("AutomatikPage"), QStringLiteral("FontColor_VerlaufHeader"), QStringLiteral("$102030")));
  ASSERT_TRUE(quib_INI::Ini_WriteString(ini, QStringLiteral("AutomatikPage"), QStringLiteral("FontColor_KachelnBig"), QStringLiteral("$203040")));
  ASSERT_TRUE(quib_INI::Ini_WriteString(ini, QStringLiteral("Optional_QX15_FontColors"), QStringLiteral("FontColor_AutomatikPage_Unten"), QStringLiteral("$304050")));
  ASSERT_TRUE(quib_INI::Ini_WriteString(ini, QStringLiteral("MainPages"), QStringLiteral("BackgroundColor"), QStringLiteral("$405060")));
  openPage();
  auto font = [](const QWidget* w) { return w->palette().color(QPalette::WindowText); };
  EXPECT_EQ(font(page->Label_Verlauf), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(font(page->Label_LX), QColor(0x20, 0x30, 0x40));
  EXPECT_EQ(font(page->QuibLabelGDIP_Stats[5]), QColor(0x30, 0x40, 0x50));
  EXPECT_EQ(page->palette().color(QPalette::Window), QColor(0x40, 0x50, 0x60));
  const TToolTip* clear = nullptr;
  // The entry is looked up by the control's object name. The null check after the loop guards the
  // two reads that follow it.
  for (const TToolTip& t : TToolTips::Instance().List())
    if (t.ControlName == QLatin1String("Image_Clear"))
      clear = &t;
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->Caption, PM::MESSAGE_AUTOMATIC_BUTTON_CLEAR);
  EXPECT_EQ(clear->Text, PM::MESSAGEHTML_TOOLTIPS_AUTOMATIK_DELETE);
}

// Pictures kept in the build folder for a look: service unreachable, all three on with ten
// history rows, the game mode switching, and the first-activation notice.
TEST_F(PreviousAutomaticLook, PicturesAtTwoWidths) {
  for (const int width : {1024, 1280}) {
    SCOPED_TRACE(width);
    {
      // A page of its own in a separate block, so that it is gone before the service starts. This
      // picture needs the service to be unreachable.
      TForm_MainNavi_Automatic p;
      p.resize(width, 700);
      p.show();
      p.QuibThreadTimer_KinetraUpdatesTimer();
      shoot(p, QStringLiteral("previous_automatic_unreachable_%1.png").arg(width));
    }
    runService();
    QList<QPair<int, TKinetra2HistoryEntry>> slots;
    const QDateTime now = QDateTime::currentDateTime();
    const std::uint32_t actions[10] = {1, 1, 10, 11, 20, 30, 34, 40, 1, 10};
    const std::uint32_t kinds[10] = {1, 3, 0, 0, 0, 0, 0, 0, 4, 0};
    // Entry i gets time index i + 1, a size of i + 1 MiB and a time 600 × (10 - i) seconds ago.
    // Entry 0 is thus 100 minutes old and entry 9 ten minutes, so time and index rise together.
    for (int i = 0; i < 10; ++i)
      slots.append({i, entry(actions[i], std::uint32_t(i + 1), kinds[i], 1024u * 1024u * std::uint64_t(i + 1),
                             QStringLiteral("C:\\Program Files\\Game\\game%1.exe").arg(i), now.addSecs(-600 * (10 - i)))});
    service.setHistory(historyBlock(slots));
    service.setOldOptions(optionsWith(true, true));
    service.setOldWord(0, 1);
    env.machine->writeFile(appFolder + QStringLiteral("\\automatic_protocol.txt"), "log");
    {
      TForm_MainNavi_Automatic p;
      p.resize(width, 700);
      p.show();
      p.QuibThreadTimer_KinetraUpdatesTimer();
      // All ten codes and kinds chosen above have a row text, and this makes sure that none was
      // dropped before the picture is taken.
      EXPECT_EQ(p.HistoryRows().size(), 10);
      shoot(p, QStringLiteral("previous_automatic_all_on_%1.png").arg(width));
      service.setOldWord(7, 1);
      p.QuibThreadTimer_KinetraUpdatesTimer();
      shoot(p, QStringLiteral("previous_automatic_game_switching_%1.png").arg(width));
      // Cleared so that the next width does not begin with the game mode still switching.
      service.setOldWord(7, 0);
    }
    // Stops the service again, since the next width starts with the unreachable picture.
    Kinetra_Interface::StopBackgroundTuning(lastError);
  }
  // The notice, as the game mode's first switch shows it.
  const QString host = platform::WinPath::toHost(appFolder + QStringLiteral("\\skins\\Ludrix.bmp"));
  FormYesNo::AskerBackground() = QPixmap(host);
  // The dialog is filled by hand and opened with show, which returns at once. Running it as a
  // question would wait for an answer that nobody gives here.
  TForm_YesNo dlg;
  dlg.setBackground(FormYesNo::AskerBackground());
  dlg.HTMLabel1->setText(PM::MESSAGEHTML_LUDRIX_FIRSTACTIVATEHINT);
  dlg.CheckBox_Remember->setText(PM::MESSAGE_REBOOT_NEEDED_CHECKBOX);
  dlg.CheckBox_Remember->setChecked(true);
  dlg.Button_Ok->hide();
  dlg.Button_Ja->setText(PM::MESSAGE_ASKER_YES);
  dlg.Button_Nein->setText(PM::MESSAGE_ASKER_NO);
  dlg.show();
  shoot(dlg, QStringLiteral("previous_ludrix_notice.png"));
  // Stores the No answer, the same 7 that the message boxes use, before closing, so the dialog
  // does not end without a result.
  dlg.RESULT = 7;
  dlg.close();
}
