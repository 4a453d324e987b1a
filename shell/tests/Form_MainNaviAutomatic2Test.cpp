#include "foundation/Form_ToolTips.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/ShownText.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibImage.h"
#include "foundation/WindowSkinning.h"
#include "foundation/HTMLabel.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_INI.h"
#include "foundation/stripeskins.h"
#include "foundation/quib_REG.h"
#include "platform/DriverHost.h"
#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/ProcessLookup.h"
#include "platform/ProcessRunner.h"
#include "platform/ServiceManager.h"
#include "platform/tools/ScExe.h"
#include "shell/FormQX7.h"
#include "shell/Form_MainNaviAutomatic2.h"
#include "foundation/ModulePages.h"
#include "shell/IPCClient.h"
#include "shell/Kinetra_Interface.h"
#include "foundation/nogui_Dashboards.h"
#include "shell/nogui_KinetraProtocol.h"
#include "shell/nogui_ProfileBooster.h"
#include "shell/tests/KinetraServiceStandIn.h"
#include "shell/tests/KinetraTestSupport.h"
#include "tests/testkit/BarLayout.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QThread>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace kintest;
using testkit::KinetraServiceStandIn;

namespace {

// The tests read Start and DelayedAutostart here to see how the service would come up with
// Windows.
const QString kServiceKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\QX_KinService2");
// Machine-wide autostart entries; the tray program's entry must come and go with the tuning.
const QString kRunKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");

class AutomaticPage : public ::testing::Test {
protected:
  void SetUp() override {
    // Earlier window tests may leave the program "closing"; the page would then stay idle.
    global::AppClosing = false;
    // These two globals hold the last answer of a service and outlast a test, so the page could
    // otherwise show the previous test's state.
    std::memset(&LastKinetraStatus, 0, sizeof LastKinetraStatus);
    std::memset(&LastKinetraStats, 0, sizeof LastKinetraStats);
    // The runner must be known before a test starts the kernel driver through sc.exe, as that
    // start is carried out by the driver host.
    platform::DriverHost::registerRunner();
    platform::DriverHost::installDriverFiles(kAppFolder);
    // An empty list of processes, so no tray program seems to be running already, whatever runs on
    // the host.
    platform::ProcessLookup::setFakeProcesses(QStringList());
    service.registerAsService();
    // The content is a dummy: the file only has to exist, because the script below takes the place
    // of wine and does not run it.
    env.machine->writeFile(kAppFolder + QStringLiteral("\\Kinetra3.exe"), "tray");
    // The tray program "runs" through a host stand-in for wine that only records the start.
    wineScript = wineDir.path() + QStringLiteral("/wine");
    QFile f(wineScript);
    f.open(QIODevice::WriteOnly);
    // The script appends its arguments as one line to started.txt, which trayStarted() reads. The
    // path is in single quotes for the shell, so blanks in the temporary folder do no harm.
    f.write("#!/bin/sh\necho \"$@\" >> '" + QString(wineDir.path() + QStringLiteral("/started.txt")).toUtf8() + "'\n");
    f.close();
    // Closed first, then made executable: the system may refuse to run a script that is still open
    // for writing.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    platform::ProcessRunner::setWineProgram(wineScript);
    // Notes the command line and then passes the arguments to the emulated sc.exe, so services
    // really get created and started on the machine. The handler keeps a pointer to this fixture
    // and has to be removed in TearDown.
    platform::ProcessRunner::setTool(QStringLiteral("sc.exe"), [this](platform::ToolInvocation& t) {
      scLines.append(t.argumentText);
      const auto r = platform::tools::ScExe_Run(t.arguments);
      t.console += r.console;
      return r.exitCode;
    });
    MessageBoxes::clearLog();
  }
  void TearDown() override {
    page.reset();
    platform::ProcessRunner::resetTool(QStringLiteral("sc.exe"));
    platform::ProcessRunner::setWineProgram(QString());
    platform::ServiceManager::stop(QStringLiteral("Kinetra2PM"));
    platform::DriverHost::stopHost();
    platform::DriverHost::unregisterRunner();
    // No value, unlike the empty list in SetUp, ends the pretence and gives the real process
    // lookup back.
    platform::ProcessLookup::setFakeProcesses(std::nullopt);
    KinetraServiceStandIn::unregisterService();
  }
  // Separate from SetUp, because the page reads files, registry and skin when it is built; a test
  // prepares those first and then calls this.
  void openPage() {
    page = std::make_unique<TForm_MainNavi_Automatic2>();
    page->resize(1000, 700);
  }
  quib_REG::HKEY hklm() const { return quib_REG::HKEY(HKLM); }
  // Returns 0 when the service is not known. Windows counts its service states from 1 (stopped),
  // so 0 can't be mistaken for one of them.
  win::DWORD serviceState() const {
    platform::ServiceStatus s;
    return platform::ServiceManager::status(QStringLiteral("QX_KinService2"), &s) ? s.state : 0;
  }
  // The script runs as a process of its own, so this waits for its file: up to 150 times 20 ms,
  // about three seconds, and then 20 ms more for the line to be written. An empty result means
  // that nothing was started.
  QString trayStarted() const {
    QFile f(wineDir.path() + QStringLiteral("/started.txt"));
    for (int i = 0; i < 150 && !f.exists(); ++i)
      QThread::msleep(20);
    QThread::msleep(20);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
  }

  Environment env;
  KinetraServiceStandIn service;
  QTemporaryDir wineDir;
  QString wineScript;
  QStringList scLines;
  // Declared last, so it would be destroyed before the members above that it depends on, even
  // without the reset in TearDown.
  std::unique_ptr<TForm_MainNavi_Automatic2> page;
};

} // namespace

// The switches and profile buttons show no text: each is named by the caption beside it.
TEST_F(AutomaticPage, SwitchesAreNamedByTheirCaptions) {
  QuibAccessibility::Install();
  openPage();
  page->show();
  QCoreApplication::processEvents();
  // The names are joined and compared with an empty text, so a failure lists the controls that
  // have none.
  EXPECT_EQ(testkit::UnnamedControls(page.get()).join(u'\n').toStdString(), "");
  const std::pair<TZarnelMouseImage3State*, const char*> named[] = {
      {page->ZarnelMouseImage3State_KN_Boost, "Label_KN_Boost"},
      {page->ZarnelMouseImage3State_AutoClean_Custom, "Label_AutoClean_Custom"},
      {page->ZarnelMouseImage3State_Radio_Gaming, "Label_Profile_Gaming"}};
  // The label is looked up by its object name and its current text is compared, so the check holds
  // in any interface language.
  for (const auto& [control, caption] : named) {
    const QLabel* label = page->findChild<QLabel*>(QString::fromLatin1(caption));
    ASSERT_TRUE(label) << caption;
    EXPECT_EQ(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name), label->text()) << caption;
  }
}

// The three (i) explanations are no mouse-only hover: Tab stops at each, Enter shows its text,
// and a screen reader reads the text as the picture's description.
TEST_F(AutomaticPage, TheExplanationsAreReachedAndReadByKeyboard) {
  QuibAccessibility::Install();
  openPage();
  page->show();
  page->activateWindow();
  // Focus and key clicks need an active window; without one, hasFocus() below would be false for a
  // reason that has nothing to do with the page.
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  // The widgets in the order Tab visits them, taken once for all three pictures.
  const QList<QWidget*> stops = QuibAccessibility::ReadingOrder(page.get());
  const struct {
    TImage* info;
    QLabel* header;
    QString text;
  } cases[] = {{page->Image_Info1, page->Label_HEADER_KN, ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_KN},
               {page->Image_Info2, page->Label_HEADER_AutoClean, ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_AUTOCLEAN},
               {page->Image_Info3, page->Label_HEADER_Profile, ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_PROFILE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info->objectName().toStdString());
    EXPECT_TRUE(stops.contains(c.info)) << "Tab passes the explanation by";
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.info);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), c.header->text());
    // The screen reader gets the text without its HTML, while the box opened by Enter is checked
    // against the text with it.
    EXPECT_EQ(a->text(QAccessible::Description), QuibAccessibility::PlainText(c.text));
    // Cleared for each picture, so the last entry can only come from the key press that follows.
    MessageBoxes::clearLog();
    c.info->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(c.info->hasFocus());
    QTest::keyClick(c.info, Qt::Key_Return);
    const QList<MessageBoxes::Shown> boxes = MessageBoxes::log();
    ASSERT_FALSE(boxes.isEmpty()) << "Enter showed nothing";
    EXPECT_EQ(boxes.last().text, c.text);
  }
}

TEST_F(AutomaticPage, SwitchingOnStartsEverythingAndOffStopsTheService) {
  openPage();
  // HelpContext holds a switch's state: 0 is off and 1 is on. The ASSERT makes sure that the click
  // below switches on and not off.
  ASSERT_EQ(page->ZarnelMouseImage3State_KN_Boost->HelpContext, 0);
  page->ZarnelMouseImage3State_KN_Boost->Click();

  // One click gives four commands in a fixed order: the kernel driver is created and started
  // before the service is. The paths differ from machine to machine, so the create lines are
  // compared only up to the opening quote.
  ASSERT_EQ(scLines.size(), 4);
  EXPECT_TRUE(scLines[0].startsWith(QStringLiteral("create Kinetra2PM type= kernel start= auto binPath= \"")));
  EXPECT_EQ(scLines[1], QStringLiteral("start Kinetra2PM"));
  EXPECT_TRUE(scLines[2].startsWith(QStringLiteral("create QX_KinService2 type= share start= auto binPath= \"")));
  EXPECT_EQ(scLines[3], QStringLiteral("start QX_KinService2"));
  // In the Windows registry 2 stands for automatic start, and DelayedAutostart = 1 puts it after
  // the other automatic services.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), kServiceKey, QStringLiteral("Start")), 2);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), kServiceKey, QStringLiteral("DelayedAutostart")), 1);
  // The quotes belong to the entry, since the folder may contain blanks; -TRAY stands outside
  // them.
  EXPECT_EQ(quib_REG::Reg_ReadString(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3")),
            u'"' + kAppFolder + QStringLiteral("\\Kinetra3.exe\" -TRAY"));
  // This start has the bare program path as its last argument; -TRAY appears only in the Run
  // entry.
  EXPECT_TRUE(trayStarted().endsWith(QStringLiteral("Kinetra3.exe")));
  EXPECT_EQ(service.status().dw_Active_Kinetra, 1u);

  // The next tick shows what the service reports.
  page->QuibThreadTimer_KinetraUpdatesTimer();
  EXPECT_EQ(page->ZarnelMouseImage3State_KN_Boost->HelpContext, 1);
  // Partial, because only one of the functions in this column has been switched on.
  EXPECT_EQ(page->Label_Status_KN->text(), ProjectMessages::MESSAGE_AUTOPAGE_STATUS_ACTIVE_PARTIAL);

  // Off again with a profile still active: the last function off stops the service.
  TKinetra3Status st = service.status();
  // The status is copied and only the profile changed, so the boost stays the one function that is
  // on besides an active profile.
  st.dw_Active_Profile = 2;
  service.setStatus(st);
  // Drops the codes of the first click; 1601 must come from the second one.
  service.clearReceived();
  page->ZarnelMouseImage3State_KN_Boost->Click();
  EXPECT_TRUE(service.codes().contains(1601u));
  EXPECT_EQ(serviceState(), win::SERVICE_STOPPED);
  // 3 is start on demand: the service stays registered but no longer comes up with Windows.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), kServiceKey, QStringLiteral("Start")), 3);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3")));
}

TEST_F(AutomaticPage, ProfilesApplyAndRestoreThroughTheService) {
  createTestService(*env.machine, QStringLiteral("TestSvcGame"), true);
  // The leading digit tells whether an entry is checked; P marks a process and S a service. A file
  // whose entries all begin with 0 counts as empty, as ProfileWithoutEntriesOnlyTellsSo shows.
  env.machine->writeFile(kAppFolder + QStringLiteral("\\data\\PB_Game.ini"), "1Pgame.exe\r\n1STestSvcGame\r\n");
  service.setProcessCount(QStringLiteral("game.exe"), 1);
  QString error;
  // The service is started first and its codes are cleared below, so those checked later belong to
  // the profile click alone.
  ASSERT_TRUE(Kinetra_Interface::StartBackgroundTuning(error, true, false, false));
  openPage();
  service.clearReceived();

  page->ZarnelMouseImage3State_Radio_Gaming->Click();
  const QList<std::uint32_t> codes = service.codes();
  EXPECT_TRUE(codes.contains(3001u));
  EXPECT_TRUE(codes.contains(3011u));
  EXPECT_TRUE(codes.contains(2002u));
  const QString ring = nogui_ProfileBooster::ProtocolKey(QStringLiteral("PB"));
  // "last" is the number of the newest record in the history ring: 1 after this change and 2 after
  // the way back to Standard.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), ring, QStringLiteral("last")), 1);
  // 4 is the Windows state "running". The profile stores the state it found, so that Standard
  // knows which services to start again.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), nogui_ProfileBooster::SavedServicesKey(), QStringLiteral("TestSvcGame")), 4);
  EXPECT_EQ(service.status().dw_Active_Profile, 1u);
  // The flag marks a change in progress and has to be down again when the click returns.
  EXPECT_FALSE(page->PB_CHANGING_PROFILE_NOW);

  // The click has changed the service, but the marks and the history are compared only after this
  // tick.
  page->QuibThreadTimer_KinetraUpdatesTimer();
  EXPECT_EQ(page->ZarnelMouseImage3State_Radio_Gaming->HelpContext, 1);
  EXPECT_TRUE(page->HTMLabel_History_Profile->HTMLText().contains(ProjectMessages::MESSAGE_KN3_STATUS_PROFIL_GAME));

  // The selected profile again: nothing happens.
  service.clearReceived();
  page->ZarnelMouseImage3State_Radio_Gaming->Click();
  EXPECT_TRUE(service.codes().isEmpty());

  // Standard starts the stopped service again.
  page->ZarnelMouseImage3State_Radio_Off->Click();
  EXPECT_TRUE(service.codes().contains(3012u));
  // Once the services are restored the list must be gone, or the next way back would work with old
  // states.
  EXPECT_FALSE(quib_REG::Reg_KeyExists(hklm(), nogui_ProfileBooster::SavedServicesKey()));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(hklm(), ring, QStringLiteral("last")), 2);
  EXPECT_EQ(service.status().dw_Active_Profile, 0u);
}

TEST_F(AutomaticPage, ProfileWithoutEntriesOnlyTellsSo) {
  env.machine->writeFile(kAppFolder + QStringLiteral("\\data\\PB_Custom.ini"), "0Px.exe\r\n");
  openPage();
  page->ZarnelMouseImage3State_Radio_Custom->Click();
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(MessageBoxes::log().last().text.contains(ProjectMessages::MESSAGE_KN3_CUSTOMPROFILE_NO_FILTERS));
  // The refusal comes before the service is touched: no code is sent and nothing is registered.
  EXPECT_TRUE(service.codes().isEmpty());
  EXPECT_TRUE(scLines.isEmpty());
}

TEST_F(AutomaticPage, CustomCleanNeedsACheckedFilter) {
  env.machine->writeFile(kAppFolder + QStringLiteral("\\data\\KN3_CustomClean.ini"), "[A]\r\nchecked=0\r\n[B]\r\nchecked=0\r\n");
  openPage();
  page->ZarnelMouseImage3State_AutoClean_Custom->Click();
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  // The message continues after a blank, so only its beginning is compared.
  EXPECT_TRUE(MessageBoxes::log().last().text.startsWith(ProjectMessages::MESSAGE_KN3_CUSTOMCLEAN_NO_FILTERS + u' '));
  EXPECT_TRUE(scLines.isEmpty());

  // The file is rewritten while the page is open; the next click has to read it again instead of
  // using what it found before.
  env.machine->writeFile(kAppFolder + QStringLiteral("\\data\\KN3_CustomClean.ini"), "[A]\r\nchecked=1\r\n");
  page->ZarnelMouseImage3State_AutoClean_Custom->Click();
  // With one checked entry the same click also brings the service up, as no other step here has
  // started it.
  EXPECT_EQ(service.status().dw_Active_CustomClean, 1u);
}

TEST_F(AutomaticPage, WithoutServiceShowsTheStoredCopies) {
  // The first five fields are the functions, all on; the last is the profile, where 2 is Office.
  // The checks below show the two treated differently when no service runs: the switches show off,
  // the profile stays.
  TKinetra3Status stored{1, 1, 1, 1, 1, 2};
  // The record is stored byte for byte as REG_BINARY (type 3), so its size and field order must
  // match what the page reads.
  quib_REG::Reg_WriteValue(hklm(), kProductKey + QStringLiteral("\\Options\\Kinetra3"), QStringLiteral("KN3status"), &stored,
                           sizeof stored, 3);
  TKinetra3Stats stats{};
  stats.dw_Stats_KN_Boosted = 17;
  stats.dw_Stats_Profile_ServicesChanged = 4;
  stats.u64_Stats_AutoClean_Bytes = 20480;
  quib_REG::Reg_WriteValue(hklm(), kProductKey + QStringLiteral("\\Stats\\Kinetra3"), QStringLiteral("KN3Stats"), &stats,
                           sizeof stats, 3);
  openPage();
  EXPECT_EQ(page->ZarnelMouseImage3State_Radio_Office->HelpContext, 1);
  EXPECT_EQ(page->ZarnelMouseImage3State_Radio_Off->HelpContext, 0);
  EXPECT_EQ(page->ZarnelMouseImage3State_KN_Boost->HelpContext, 0);  // switches show off
  EXPECT_EQ(page->ZarnelMouseImage3State_AutoClean_Temp->HelpContext, 0);
  EXPECT_EQ(page->Label_Status_KN->text(), ProjectMessages::MESSAGE_AUTOPAGE_STATUS_INACTIVE);
  EXPECT_EQ(page->Label_Status_Profile->text(), ProjectMessages::MESSAGE_AUTOPAGE_STATUS_ACTIVE);
  EXPECT_EQ(page->Label_Stats_KN_Boosted->text(), QStringLiteral("17"));
  EXPECT_EQ(page->Label_Stats_Profile_ServicesChanged->text(), QStringLiteral("4"));
  // 20480 bytes / 1024 = 20, shown with one decimal. The decimal point comes from the interface's
  // locale, so the test works with "20.0 KB" and "20,0 KB" alike.
  EXPECT_EQ(page->Label_Stats_AutoClean_Bytes->text(), QStringLiteral("20") + ShownText::InterfaceLocale().decimalPoint() + QStringLiteral("0 KB"));
  EXPECT_EQ(page->HTMLabel_History_KN->HTMLText(), ProjectMessages::MESSAGE_KN3_PROT_EMPTY);
}

TEST_F(AutomaticPage, LayoutShowsStatisticsOnlyOnTallColumns) {
  openPage();
  page->resize(900, 780 + 48);  // column height exactly 780
  page->FormResize();
  EXPECT_EQ(page->AdvSmoothPanel_Kinetra->height(), 780);
  // The limit is exclusive: at a height of 780 the statistics are hidden, and one pixel more
  // brings them in.
  for (QFrame* stats : {page->Panel_Stats_KN, page->Panel_Stats_AutoClean, page->Panel_Stats_Profile})
    EXPECT_TRUE(stats->isHidden());
  // Without statistics the history boxes keep a top margin of 236.
  for (QFrame* history : {page->Panel_History_KN, page->Panel_History_AutoClean, page->Panel_History_Profile})
    EXPECT_EQ(history->y(), 236);
  page->resize(900, 781 + 48);
  page->FormResize();
  EXPECT_FALSE(page->Panel_Stats_KN->isHidden());
  EXPECT_FALSE(page->Panel_Stats_Profile->isHidden());
  // With them, the history boxes follow the statistics directly (top margin 0).
  EXPECT_EQ(page->Panel_History_KN->y(), page->Panel_Stats_KN->geometry().bottom() + 1);
  EXPECT_GT(page->Panel_History_KN->y(), 236);
  // (900 - 48) / 3 = 284. The 48 px are the outer margins of 16 on both sides and the two gaps of
  // 8 between the columns.
  EXPECT_EQ(page->AdvSmoothPanel_Kinetra->width(), 284);
  EXPECT_EQ(page->AdvSmoothPanel_AutoClean->x(), 16 + 284 + 8);
  EXPECT_EQ(page->AdvSmoothPanel_Profile->x(), 16 + 2 * (284 + 8));
  // Width 1000: (1000 - 48) / 3 = 317.33 rounds to 317.
  page->resize(1000, 700);
  page->FormResize();
  EXPECT_EQ(page->AdvSmoothPanel_Kinetra->width(), 317);
  // 16 px above and 32 px below the column are left free, as in the 780 + 48 used earlier.
  EXPECT_EQ(page->AdvSmoothPanel_Kinetra->height(), 700 - 16 - 32);
}

namespace {

// The page as the program shows it: the shipped default skin and icon stripe, with the
// skin's [AutomaticQX27] colours set to values a test can tell apart.
class AutomaticPageLook : public AutomaticPage {
protected:
  void SetUp() override {
    // The base comes first, since it prepares the machine that the shipped files are installed on.
    AutomaticPage::SetUp();
    ASSERT_TRUE(env.machine->machine()->installShippedFiles());
    // Everything after this line reads from the skin folder found here, so the order has to stay:
    // folder, stripe, then dashboard colours.
    nogui_skinSelector::Skin_ResolveFolder();
    ASSERT_FALSE(global::SkinFolder.get().isEmpty());
    stripe.LoadFromStripeFile(env.machine->hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    // The global points at a member of this fixture, so TearDown has to clear it before the
    // fixture dies.
    MainStripe = &stripe;
    // The tooltip registry is shared by the process; entries of earlier pages would otherwise be
    // found by name.
    TToolTips::Instance().Reset();
    nogui_Dashboards::LoadDashboardColors();
  }
  void TearDown() override {
    MainStripe = nullptr;
    TToolTips::Instance().Reset();
    AutomaticPage::TearDown();
  }
  // Writes to the machine's copy of the skin. Call it before openPage(), because the page takes
  // its colours when it is built.
  void setSkinKey(const char* key, const QString& value) {
    ASSERT_TRUE(quib_INI::Ini_WriteString(nogui_skinSelector::Skin_IniFile(), QStringLiteral("AutomaticQX27"),
                                          QLatin1String(key), value));
  }
  static QColor fontColor(const QWidget* w) { return w->palette().color(QPalette::WindowText); }
  static QColor fillColor(const QWidget* w) { return w->palette().color(QPalette::Window); }
  TShape* shape(const char* name) const { return page->findChild<TShape*>(QLatin1String(name)); }
  TStripeSkinner stripe;
};

} // namespace

// Every key of [AutomaticQX27] reaches the controls it names.
TEST_F(AutomaticPageLook, SkinKeysColourThePage) {
  // The digits are read as red, green, blue: $102030 becomes QColor(0x10, 0x20, 0x30). The three
  // parts differ, so a swap of red and blue would show.
  setSkinKey("ShapeTop", QStringLiteral("$102030"));
  setSkinKey("ShapeDown", QStringLiteral("$405060"));
  setSkinKey("HistoryBox", QStringLiteral("$F0E0D0"));
  setSkinKey("StatBoxFontColor", QStringLiteral("$112233"));
  setSkinKey("HistoryBoxHeader", QStringLiteral("$223344"));
  setSkinKey("HistoryBoxFontColor", QStringLiteral("$334455"));
  setSkinKey("HistoryBox_Right", QStringLiteral("20"));
  setSkinKey("HeaderFontColor", QStringLiteral("$445566"));
  setSkinKey("DashboardColor", QStringLiteral("$FAFBFC"));
  openPage();

  // Shapes whose names end in 1 take ShapeTop, those ending in 2 take ShapeDown. The ASSERT on the
  // pointer keeps a renamed shape from crashing the test.
  for (const char* name : {"Shape_KN_Status1", "Shape_AutoClean_Status1", "Shape_Profile_Status1", "Shape_KN_Stats1",
                           "Shape_AutoClean_Stats1", "Shape_Profile_Stats1"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(shape(name), nullptr);
    EXPECT_EQ(shape(name)->PenColor(), QColor(0x10, 0x20, 0x30));
  }
  for (const char* name : {"Shape_KN_Status2", "Shape_AutoClean_Status2", "Shape_Profile_Status2", "Shape_KN_Stats2",
                           "Shape_AutoClean_Stats2", "Shape_Profile_Stats2"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(shape(name), nullptr);
    EXPECT_EQ(shape(name)->PenColor(), QColor(0x40, 0x50, 0x60));
  }
  EXPECT_EQ(fillColor(page->Panel_History_Profile), QColor(0xF0, 0xE0, 0xD0));
  EXPECT_EQ(fontColor(page->Label_Stats_AutoClean_Bytes), QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(fontColor(page->Label_AutoClean_HistoryHeader), QColor(0x22, 0x33, 0x44));
  EXPECT_EQ(page->HTMLabel_History_KN->FontColor(), QColor(0x33, 0x44, 0x55));
  EXPECT_EQ(page->HistoryBox_Right, 20);
  for (QLabel* header : {page->Label_HEADER_KN, page->Label_HEADER_AutoClean, page->Label_HEADER_Profile})
    EXPECT_EQ(fontColor(header), QColor(0x44, 0x55, 0x66));
  // A single DashboardColor sets both ends of the gradient, so the column becomes one plain
  // colour.
  for (TAdvSmoothPanel* column : {page->AdvSmoothPanel_Kinetra, page->AdvSmoothPanel_AutoClean, page->AdvSmoothPanel_Profile}) {
    EXPECT_EQ(column->FillColor, QColor(0xFA, 0xFB, 0xFC));
    EXPECT_EQ(column->FillColorTo, QColor(0xFA, 0xFB, 0xFC));
  }
  EXPECT_EQ(fillColor(page->Panel_Stats_KN), QColor(0xFA, 0xFB, 0xFC));
  // The statistics captions take the colour of the status caption.
  EXPECT_EQ(fontColor(page->Label_StatDESC3), fontColor(page->Label_StatusDesc1));
  // Status texts stay silver whatever the skin says.
  EXPECT_EQ(fontColor(page->Label_Status_AutoClean), QColor(0xC0, 0xC0, 0xC0));

  // The right margin of the history boxes follows HistoryBox_Right.
  page->resize(1000, 700);
  page->FormResize();
  const QRect column = page->AdvSmoothPanel_Kinetra->rect();
  const QRect history = page->Panel_History_KN->geometry();
  EXPECT_EQ(history.x(), 8);
  // The history box has 8 px on its left, and the column keeps another 8 px on the right beside
  // the margin from the skin. In a column of 317 px the box ends at 288: 317 - 8 - 288 - 1 = 20.
  EXPECT_EQ(column.width() - 8 - history.right() - 1, 20);
}

// A skin without the section keeps the dashboard look of the columns.
TEST_F(AutomaticPageLook, WithoutTheSectionTheDashboardColoursStay) {
  const QString ini = nogui_skinSelector::Skin_IniFile();
  QFile file(env.machine->hostPath(ini));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray text = file.readAll();
  file.close();
  const qsizetype from = text.indexOf("[AutomaticQX27]");
  ASSERT_GE(from, 0);
  // The section ends at the next line that starts with a bracket. The removal takes the line break
  // before that bracket but not the bracket itself; if no section follows, everything to the end
  // of the file goes.
  const qsizetype next = text.indexOf("\n[", from);
  text.remove(from, next < 0 ? text.size() - from : next + 1 - from);
  // Truncate is needed because the new text is shorter; the old ending would otherwise remain
  // behind it.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  file.close();
  // Makes sure that the cut worked, since the colours below would say nothing if the section were
  // still there.
  ASSERT_FALSE(quib_INI::Ini_SectionExists(ini, QStringLiteral("AutomaticQX27")));
  openPage();
  const nogui_Dashboards::Colors& c = nogui_Dashboards::DashboardColors();
  EXPECT_EQ(page->AdvSmoothPanel_Profile->FillColor, c.boxStart);
  EXPECT_EQ(page->AdvSmoothPanel_Profile->FillColorTo, c.boxEnd);
  EXPECT_EQ(fillColor(page->Panel_Stats_AutoClean), c.boxStart);  // the fill of the first column
  EXPECT_EQ(fontColor(page->Label_HEADER_KN), QColor(Qt::white));
  // 8 is the right margin used when the skin names none; SkinKeysColourThePage sets 20.
  EXPECT_EQ(page->HistoryBox_Right, 8);
  // The page itself is coloured from [MainPages].
  EXPECT_EQ(fillColor(page.get()), WindowSkinning::Skin_Color(QStringLiteral("MainPages"), QStringLiteral("BackgroundColor")));
}

// The info icons and the options buttons are known to the program's tooltip registry.
TEST_F(AutomaticPageLook, TooltipsGoThroughTheRegistry) {
  openPage();
  // A reference to the registry's own list, so pointers returned by find() hold only while no
  // tooltip is added or removed.
  const QList<TToolTip>& list = TToolTips::Instance().List();
  auto find = [&list](const QString& name) -> const TToolTip* {
    for (const TToolTip& t : list)
      if (t.ControlName == name)
        return &t;
    return nullptr;
  };
  // The pictures take the heading of their column as caption, while the three option buttons share
  // one caption and one text.
  const struct { const char* control; QString caption; QString text; } expected[] = {
      {"Image_Info1", page->Label_HEADER_KN->text(), ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_KN},
      {"Image_Info2", page->Label_HEADER_AutoClean->text(), ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_AUTOCLEAN},
      {"Image_Info3", page->Label_HEADER_Profile->text(), ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_PROFILE},
      {"ZarnelMouseImage3State_options1", ProjectMessages::MESSAGE_OPTIONS, ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_OPTIONS},
      {"ZarnelMouseImage3State_Options2", ProjectMessages::MESSAGE_OPTIONS, ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_OPTIONS},
      {"ZarnelMouseImage3State_Options3", ProjectMessages::MESSAGE_OPTIONS, ProjectMessages::MESSAGEHTML_TOOLTIPS_AUTOMATIK_OPTIONS},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.control);
    const TToolTip* t = find(QLatin1String(e.control));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Caption, e.caption);
    EXPECT_EQ(t->Text, e.text);
  }
  EXPECT_TRUE(page->Image_Info1->toolTip().isEmpty());  // no plain tooltips beside them
}

// The page in the main window, with the service running and without it. The pictures are
// kept in the build folder for a look.
TEST_F(AutomaticPageLook, InTheMainWindowWithAndWithoutService) {
  // The window creates the page through this function and passes itself or a child of it as the
  // parent, which then owns the page.
  ModulePages::Register(ModulePages::AutomaticPage, [](QWidget* parent) { return new TForm_MainNavi_Automatic2(parent); });
  // Opens the page in the given window, saves a picture and returns the page, or null if it did
  // not come up. The page belongs to the window, so the pointer is good only while the window
  // lives.
  auto shoot = [](TForm_QX7& w, const char* file) {
    w.Label_BreadNavi_Big2Click();
    QElapsedTimer clock;
    clock.start();
    // The page may appear some time after the click, through the event loop. The loop keeps events
    // running until the page is the current module, for at most 60 seconds.
    while (clock.elapsed() < 60000 && !qobject_cast<TForm_MainNavi_Automatic2*>(w.CurrentModuleForm.data()))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    auto* shown = qobject_cast<TForm_MainNavi_Automatic2*>(w.CurrentModuleForm.data());
    EXPECT_NE(shown, nullptr);
    // One more round of events, so that layout and painting are done before the picture is taken.
    QCoreApplication::processEvents();
    const QImage shot = w.grab().toImage();
    EXPECT_TRUE(shot.save(QDir(QStringLiteral(TRV_TEST_OUTPUT_DIR)).filePath(QLatin1String(file))));
    return shown;
  };

  // Without a service: the stored copies of the last run.
  TKinetra3Status stored{0, 0, 0, 0, 0, 1};
  quib_REG::Reg_WriteValue(hklm(), kProductKey + QStringLiteral("\\Options\\Kinetra3"), QStringLiteral("KN3status"), &stored,
                           sizeof stored, 3);
  {
    // Each window has a block of its own, so the first is gone before the service starts and the
    // second is built.
    TForm_QX7 w{nogui_Startup::StartArgs{}};
    w.Perform_EveryThingAfterOnCreate();
    w.resize(1122, 737);
    w.show();
    TForm_MainNavi_Automatic2* shown = shoot(w, "automatic_page_no_service.png");
    ASSERT_NE(shown, nullptr);
    // The size grip's copy sits in the page's corner.
    ASSERT_NE(shown->Image_SizeGrip, nullptr);
    // The last pixel of the grip lies at width - 3, which leaves two free columns and rows at the
    // page's edge.
    EXPECT_EQ(shown->Image_SizeGrip->geometry().bottomRight(), QPoint(shown->width() - 3, shown->height() - 3));
    EXPECT_EQ(shown->ZarnelMouseImage3State_Radio_Gaming->HelpContext, 1);
    EXPECT_EQ(shown->Label_Status_KN->text(), ProjectMessages::MESSAGE_AUTOPAGE_STATUS_INACTIVE);
    w.close();
  }

  // With the service running, some functions on and a few actions in the rings.
  QString error;
  ASSERT_TRUE(Kinetra_Interface::StartBackgroundTuning(error, true, false, false)) << error.toStdString();
  // One of the cleaning functions is off, hence the partial status expected for that column below.
  service.setStatus(TKinetra3Status{1, 1, 1, 0, 1, 2});
  TKinetra3Stats stats{};
  stats.dw_Stats_KN_Boosted = 128;
  stats.dw_Stats_Rules_Applied = 12;
  stats.dw_Stats_AutoClean_Started = 7;
  stats.dw_Stats_AutoClean_ObjsDeleted = 1534;
  // 700 MB counted in steps of 1024: 700 * 1048576 = 734003200.
  stats.u64_Stats_AutoClean_Bytes = 734003200;
  stats.dw_Stats_Profile_Changed = 3;
  service.setStats(stats);
  const QString kn = nogui_KinetraProtocol::RingKey(nogui_KinetraProtocol::Ring::KN);
  const char16_t* const names[] = {u"chrome.exe", u"winword.exe", u"steam.exe", u"outlook.exe"};
  for (int i = 0; i < 4; ++i) {
    // All fields start at zero. The name is copied without its end mark, so these zeros are what
    // ends it.
    TProtocolRecord_KN r{};
    const QString name = QString::fromUtf16(names[i]);
    // UTF-16 takes two bytes per character, so size() is doubled to get bytes.
    std::memcpy(r.ws_Name, name.utf16(), size_t(name.size()) * 2);
    r.dw_InUse = 1;
    r.dw_Action = std::uint32_t(i % 2 ? 3 : 4);
    // Laid out like a Windows SYSTEMTIME: year, month, day of week, day, hour, minute. March 5,
    // 2024 was a Tuesday, which is 2. The hour runs from 9 to 12, so the records are in order of
    // time.
    r.st_Time = {2024, 3, 2, 5, std::uint16_t(9 + i), 14, 0, 0};
    // The records are named 1 to 4 while i runs from 0 to 3.
    quib_REG::Reg_WriteValue(hklm(), kn, QString::number(i + 1), &r, sizeof r, 3);
  }
  // Written after the records: it tells the reader that number 4 is the newest.
  quib_REG::Reg_WriteDWord(hklm(), kn, QStringLiteral("last"), 4);
  const QString ac = nogui_KinetraProtocol::RingKey(nogui_KinetraProtocol::Ring::AC);
  TProtocolRecord_AC a{11, 0, 212, 0, 48234496, {2024, 3, 2, 5, 10, 2, 0, 0}};
  quib_REG::Reg_WriteValue(hklm(), ac, QStringLiteral("1"), &a, sizeof a, 3);
  TProtocolRecord_AC b{13, 22, 37, 0, 3145728, {2024, 3, 2, 5, 11, 40, 0, 0}};
  quib_REG::Reg_WriteValue(hklm(), ac, QStringLiteral("2"), &b, sizeof b, 3);
  quib_REG::Reg_WriteDWord(hklm(), ac, QStringLiteral("last"), 2);
  // The third ring gets its record through the program's own function, which also keeps that
  // ring's "last" up to date.
  ASSERT_TRUE(nogui_ProfileBooster::PB_Protocol_Add(100, 2, 3, 2));
  {
    TForm_QX7 w{nogui_Startup::StartArgs{}};
    w.Perform_EveryThingAfterOnCreate();
    w.resize(1122, 737);
    w.show();
    TForm_MainNavi_Automatic2* shown = shoot(w, "automatic_page_service.png");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->ZarnelMouseImage3State_KN_Boost->HelpContext, 1);
    EXPECT_EQ(shown->Label_Status_AutoClean->text(), ProjectMessages::MESSAGE_AUTOPAGE_STATUS_ACTIVE_PARTIAL);
    // One of the four names is enough to show that the records were read and laid out as the page
    // expects.
    EXPECT_TRUE(shown->HTMLabel_History_KN->HTMLText().contains(QStringLiteral("steam.exe")));
    w.close();
  }
  // The registration is global and would otherwise serve windows of later tests.
  ModulePages::Unregister(ModulePages::AutomaticPage);
}

// Without the service program the page says so in its status area and its switches change
// nothing: no registration, no start, no Run entry. Each click says why.
TEST_F(AutomaticPage, WithoutTheServiceProgramTheSwitchesDoNothing) {
  // Removed before the page is built, so that the first display already shows the missing program.
  ASSERT_TRUE(QFile::remove(env.machine->hostPath(kAppFolder + QStringLiteral("\\KinetraService.exe"))));
  // A checked filter and, below, a checked profile entry: these two clicks could go ahead if the
  // service program were there, so the missing program is the one reason left to report. The
  // Custom profile has no file and must still give the same message.
  env.machine->writeFile(kAppFolder + QStringLiteral("\\data\\KN3_CustomClean.ini"), "[A]\r\nchecked=1\r\n");
  env.machine->writeFile(kAppFolder + QStringLiteral("\\data\\PB_Game.ini"), "1Pgame.exe\r\n");
  openPage();
  for (QLabel* l : {page->Label_Status_KN, page->Label_Status_AutoClean, page->Label_Status_Profile}) {
    EXPECT_EQ(l->text(), ProjectMessages::MESSAGE_AUTOPAGE_STATUS_UNAVAILABLE);
    EXPECT_EQ(l->toolTip(), ProjectMessages::MESSAGE_KN3_SERVICEPROGRAM_MISSING);
  }
  for (TZarnelMouseImage3State* s :
       {page->ZarnelMouseImage3State_KN_Boost, page->ZarnelMouseImage3State_KN_Rules, page->ZarnelMouseImage3State_AutoClean_Temp,
        page->ZarnelMouseImage3State_AutoClean_Browser, page->ZarnelMouseImage3State_AutoClean_Custom,
        page->ZarnelMouseImage3State_Radio_Gaming, page->ZarnelMouseImage3State_Radio_Office,
        page->ZarnelMouseImage3State_Radio_Custom, page->ZarnelMouseImage3State_Radio_Off}) {
    MessageBoxes::clearLog();
    // The profile shown as chosen (Standard, without a service) answers no click at all.
    const bool chosenProfile = s == page->ZarnelMouseImage3State_Radio_Off && s->HelpContext != 0;
    s->Click();
    const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
    if (chosenProfile) {
      EXPECT_TRUE(shown.isEmpty());
      continue;
    }
    // Exactly one box per click: a second one would mean that the page went on after the refusal.
    ASSERT_EQ(shown.size(), 1) << s->objectName().toStdString();
    EXPECT_EQ(shown[0].kind, QStringLiteral("System"));
    EXPECT_EQ(shown[0].text, ProjectMessages::MESSAGE_KN3_SERVICEPROGRAM_MISSING) << s->objectName().toStdString();
  }
  // A tick must not register or start anything either, nor replace the "unavailable" status, which
  // is checked last.
  page->QuibThreadTimer_KinetraUpdatesTimer();
  EXPECT_TRUE(scLines.isEmpty()) << scLines.join(u'|').toStdString();
  EXPECT_TRUE(service.codes().isEmpty());
  EXPECT_FALSE(quib_REG::Reg_KeyExists(hklm(), QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Kinetra2PM")));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), kServiceKey, QStringLiteral("Start")));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(hklm(), kRunKey, QStringLiteral("Vantrelle Trevanto Kinetra3")));
  EXPECT_EQ(page->Label_Status_KN->text(), ProjectMessages::MESSAGE_AUTOPAGE_STATUS_UNAVAILABLE);
}

// The settings gear without the tuning service: the tray program opens as always; when it is
// missing too, the system's reason is shown in the interface's language, and nothing is
// registered or started.
TEST_F(AutomaticPage, WithoutTheServiceTheGearOpensTheTrayOrShowsTheSystemError) {
  ASSERT_TRUE(QFile::remove(env.machine->hostPath(kAppFolder + QStringLiteral("\\KinetraService.exe"))));
  openPage();
  MessageBoxes::clearLog();
  page->ZarnelMouseImage3State_Options2->Click();
  // The script writes all arguments on one line, so the part after the last blank is the option
  // that tells the tray program which settings to open.
  EXPECT_EQ(trayStarted().section(u' ', -1), QStringLiteral("-OPTIONS_AC"));
  EXPECT_TRUE(MessageBoxes::log().isEmpty());

  // Now the tray program is missing as well, so the gears have nothing left to open.
  ASSERT_TRUE(QFile::remove(env.machine->hostPath(kAppFolder + QStringLiteral("\\Kinetra3.exe"))));
  for (TZarnelMouseImage3State* gear : {page->ZarnelMouseImage3State_options1, page->ZarnelMouseImage3State_Options3}) {
    MessageBoxes::clearLog();
    gear->Click();
    const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
    ASSERT_EQ(shown.size(), 1) << gear->objectName().toStdString();
    EXPECT_EQ(shown[0].text, ProjectMessages::MESSAGE_OUTCOME_REASON_FILE_NOT_FOUND);
    // Guards the comparison above: two empty texts would be equal, and the user would see a box
    // without a reason.
    EXPECT_FALSE(shown[0].text.isEmpty());
  }
  // Covers all three gears: opening the settings must not touch the services, whether the tray
  // program exists or not.
  EXPECT_TRUE(scLines.isEmpty()) << scLines.join(u'|').toStdString();
  EXPECT_TRUE(service.codes().isEmpty());
  EXPECT_EQ(page->Label_Status_KN->text(), ProjectMessages::MESSAGE_AUTOPAGE_STATUS_UNAVAILABLE);
}
