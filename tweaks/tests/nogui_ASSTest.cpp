/*
 * Checks how TASS turns a user's answers and the machine's state into a list of proposals, and how
 * Optimize applies the ticked ones. The tests that search or apply first set up a simulated
 * machine, because its registry, services and tasks decide the result. Expected lists are compared
 * in order against the codes in Nodes. The long apply test goes full circle: it dumps the
 * registry, runs the proposals, reads single values back, restores the backup and expects the
 * first dump again.
 */
#include "tweaks/ass/nogui_ASS.h"

#include "foundation/ProjectMessages.h"
#include "foundation/nogui_Backups.h"
#include "foundation/nogui_WineUnread.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/nogui_Tasks.h"
#include "platform/ProcessRunner.h"
#include "platform/ServiceManager.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <gtest/gtest.h>

using tweaktest::State;
using win::HKEY_LOCAL_MACHINE;
namespace PM = ProjectMessages;

namespace {

// Order and duplicates are kept, so a comparison with codes() fails on a wrong order as well as on
// a wrong set.
QStringList sl(const std::vector<const char*>& l) {
  QStringList out;
  for (const char* s : l)
    out << QLatin1String(s);
  return out;
}

// The tests read through CurrentControlSet what service() seeds under ControlSet001, so they count
// on both paths leading to the same keys. The closing backslash lets a service name be appended
// directly.
const QString kAssSvc = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\");

// A service key; an empty display name leaves the value out.
QString service(const QString& name, int start, const QString& display = QStringLiteral("-")) {
  // Key names in this registry text need doubled backslashes, which the C++ literal doubles once
  // more.
  QString t = QStringLiteral("[System\\\\ControlSet001\\\\Services\\\\") + name + QStringLiteral("]\n");
  // The default "-" stands for the name plus " shown", so a title can prove where its text came
  // from: "WSearch" gets the display name "WSearch shown".
  if (!display.isEmpty())
    t += QStringLiteral("\"DisplayName\"=\"") + (display == QLatin1String("-") ? name + QStringLiteral(" shown") : display) +
         QStringLiteral("\"\n");
  // An expandable string; the program it points to is written to the machine by the AssMachine
  // constructor.
  t += QStringLiteral("\"ImagePath\"=str(2):\"%SystemRoot%\\\\System32\\\\svchost.exe -k test\"\n");
  // The start type is padded to eight hex digits, so 4 becomes dword:00000004. In Windows 2 means
  // automatic, 3 on demand and 4 disabled.
  t += QStringLiteral("\"Start\"=dword:%1\n\"Type\"=dword:00000020\n\n").arg(start, 8, 16, QLatin1Char('0'));
  return t;
}

QStringList codes(const TASS& a) {
  QStringList out;
  for (const TTreeData_ASS& n : a.Nodes)
    out << n.Code;
  return out;
}

// Gives null when no proposal has the code. The pointer leads into a.Nodes, so look the node up
// again after anything that adds or removes proposals.
const TTreeData_ASS* node(const TASS& a, const QString& code) {
  for (const TTreeData_ASS& n : a.Nodes)
    if (n.Code == code)
      return &n;
  return nullptr;
}

// A machine with these services, the listed ones running.
class AssMachine {
public:
  // The registry text must be in the options when m is constructed. The image file and the runner
  // follow, and the services are started last, once both are in place.
  AssMachine(const QString& systemReg, const QStringList& running) : m(opts(systemReg)) {
    tweaktest::DetectMachine();
    m.writeFile(QStringLiteral("C:\\Windows\\System32\\svchost.exe"), "MZ");
    // The first lambda accepts every service config and the second answers 0, the code that the
    // starts below expect.
    platform::ServiceManager::addRunner(QStringLiteral("ass"), [](const platform::ServiceConfig&) { return true; },
                                        {[](const platform::ServiceConfig&) { return win::DWORD(0); }, {}});
    // EXPECT is needed here: the ASSERT macros return from the function, which a constructor does
    // not allow. A failed start is reported by name and the others are still tried.
    for (const QString& s : running)
      EXPECT_EQ(platform::ServiceManager::start(s), 0u) << s.toStdString();
  }
  // The runner is registered through a static call and not in m, so it is removed by its name.
  // This body runs before m is destroyed.
  ~AssMachine() { platform::ServiceManager::removeRunner(QStringLiteral("ass")); }
  testkit::TestMachine m;

private:
  // Static because it is called from the initializer list, before m exists.
  static testkit::TestMachineOptions opts(const QString& systemReg) {
    testkit::TestMachineOptions o;
    o.systemReg = systemReg;
    return o;
  }
};

} // namespace

TEST(ASS, ProposalsPerAnswer) {
  // Start type and running state together steer the cases. SharedAccess runs, so "network no"
  // offers to turn it off; RemoteRegistry is stopped, so "network yes" offers to turn it on. lfsvc
  // is already disabled (4) and no case expects it.
  const QString reg = service(QStringLiteral("SharedAccess"), 2) + service(QStringLiteral("RemoteRegistry"), 3) +
                      service(QStringLiteral("lmhosts"), 2, QString()) + service(QStringLiteral("netlogon"), 3, QString()) +
                      service(QStringLiteral("TermService"), 3) + service(QStringLiteral("UmRdpService"), 3, QString()) +
                      service(QStringLiteral("WSearch"), 2) + service(QStringLiteral("TabletInputService"), 2) +
                      service(QStringLiteral("lfsvc"), 4) + service(QStringLiteral("RmSvc"), 3) +
                      service(QStringLiteral("PhoneSvc"), 3) + service(QStringLiteral("SysMain"), 2) +
                      service(QStringLiteral("defragsvc"), 3) +
                      QStringLiteral("[System\\\\ControlSet001\\\\Control\\\\Terminal Server]\n\"fAllowFullControl\"=dword:00000000\n"
                                     "\"fDenyTSConnections\"=dword:00000000\n\n");
  AssMachine fx(reg, {QStringLiteral("SharedAccess"), QStringLiteral("lmhosts"), QStringLiteral("WSearch"),
                      QStringLiteral("TabletInputService"), QStringLiteral("PhoneSvc")});
  // A machine without the server service.
  ASSERT_TRUE(quib_REG::Reg_DeleteKey(win::HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\LanmanServer")));
  struct Case {
    const char* what;
    TASSAnswers answers;
    std::vector<const char*> expected;  // in order; AutoShareWks never (no lanmanserver)
  };
  // Changes one field of a default TASSAnswers and leaves the others at their defaults. For the
  // yes/no questions 1 is yes and 2 is no; Laptop takes 1 for desktop, 2 for laptop and 3 for
  // tablet.
  const auto with = [](auto set) { TASSAnswers a; set(a); return a; };
  const QList<Case> cases = {
      {"network yes: the stopped ones", with([](TASSAnswers& a) { a.Network = 1; }),
       {"Service_RemoteRegistry_ON", "Service_netlogon_ON"}},
      {"network no: the running ones", with([](TASSAnswers& a) { a.Network = 2; }),
       {"Service_SharedAccess_OFF", "Service_lmhosts_OFF"}},
      {"remote yes", with([](TASSAnswers& a) { a.Remote = 1; }),
       {"REMOTE1_ON", "REMOTE2_ON", "Service_TermService_ON", "Service_UmRdpService_ON"}},
      {"remote no: fDenyTSConnections 0 is active", with([](TASSAnswers& a) { a.Remote = 2; }), {"REMOTE3_OFF"}},
      {"old programs no: 8.3 names are on when the value is missing", with([](TASSAnswers& a) { a.DOS = 2; }), {"DOS1_OFF"}},
      {"old programs yes", with([](TASSAnswers& a) { a.DOS = 1; }), {}},
      {"search no", with([](TASSAnswers& a) { a.WindowsSearch = 2; }), {"Service_WSearch_OFF"}},
      {"desktop", with([](TASSAnswers& a) { a.Laptop = 1; }), {"Service_TabletInputService_OFF", "Service_RmSvc_OFF"}},
      {"laptop: the running tablet service stays", with([](TASSAnswers& a) { a.Laptop = 2; }), {}},
      {"tablet: start 2 and running", with([](TASSAnswers& a) { a.Laptop = 3; }), {}},
      {"SSD", with([](TASSAnswers& a) { a.SSD = true; }), {"Service_SysMain_OFF", "PREFETCH_OFF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object per case, since the single searches add to Nodes, as the end of this test
    // shows, and proposals of one case must not reach the next.
    TASS a;
    a.Search(c.answers);
    EXPECT_EQ(codes(a), sl(c.expected));
    for (const TTreeData_ASS& n : a.Nodes)
      EXPECT_TRUE(n.Checked);
  }
  // Titles: the display name (the service manager gives the key's name when the key has
  // none; the table's fallback is for an empty answer).
  TASS a;
  // Both searches fill the same list, so the nodes of either can be looked up below.
  a.Search_Network(true);
  a.Search_Remote(true);
  EXPECT_EQ(node(a, QStringLiteral("Service_RemoteRegistry_ON"))->Title,
            QString(PM::MESSAGE_ASS_SERVICE_ON).replace(QStringLiteral("%1"), QStringLiteral("RemoteRegistry shown")));
  // netlogon was seeded without a DisplayName and shows its key name, while TermService shows the
  // text that service() made for it.
  EXPECT_TRUE(node(a, QStringLiteral("Service_netlogon_ON"))->Title.contains(QStringLiteral("\"netlogon\"")));
  EXPECT_TRUE(node(a, QStringLiteral("Service_TermService_ON"))->Title.contains(QStringLiteral("\"TermService shown\"")));
  EXPECT_EQ(node(a, QStringLiteral("Service_netlogon_ON"))->ImageIndex, 126);
  // The short-name proposal says that Wine does not read the value it writes.
  a.Search_DOS(false);
  const TTreeData_ASS* dos = node(a, QStringLiteral("DOS1_OFF"));
  ASSERT_NE(dos, nullptr);
  EXPECT_EQ(dos->Title, PM::MESSAGE_ASS_DOS1_OFF + QStringLiteral(" (") + PM::MESSAGE_WINE_UNREAD_SHORT + u')');
  EXPECT_TRUE(dos->Effects.endsWith(WineUnread::Note({QStringLiteral("NtfsDisable8dot3NameCreation")})));
  // A code already there is not added twice.
  EXPECT_FALSE(a.Add_Proposal(QStringLiteral("REMOTE1_ON"), 1, {}, {}, {}));
}

TEST(ASS, PrivacyAndSharesFollowTheMachine) {
  // lanmanserver exists here, so AutoShareWks ends the expected list; in the test above its key
  // was deleted and the code never appears.
  AssMachine fx(service(QStringLiteral("lanmanserver"), 2), {});
  TASSAnswers answers;
  answers.Privacy = true;
  TASS a;
  a.Search(answers);
  // No telemetry service here: that box is not proposed. The task is enabled: it is.
  EXPECT_EQ(codes(a), sl({"CheckBox_AllowTelemetry_HKLM", "CheckBox_AITEnable", "CheckBox_Telemetry_DisableTask",
                                   "CheckBox_PreventHandwritingDataSharing", "CheckBox_PreventHandwritingErrorReports",
                                   "CheckBox_AdvertisingInfo_HKLM", "CheckBox_DisableInventory", "AutoShareWks"}));
  const TTreeData_ASS* inventory = node(a, QStringLiteral("CheckBox_DisableInventory"));
  EXPECT_EQ(inventory->Title, QStringLiteral("Inventarsammler abschalten"));
  EXPECT_EQ(inventory->Description, QStringLiteral("sendet Daten über installierte Programme"));

  // A reader standing for the window: captions as shown, services box with its note cut off.
  TASS b;
  // Called with a control's name, it fills in the box and returns true. Every box is enabled and
  // only the services box is unticked, so one proposal is expected: a box already ticked leaves
  // nothing to offer.
  b.Search_Privacy([](const QString& control, TASS::PrivacyBox* box) {
    box->enabled = true;
    box->checked = control != QLatin1String("CheckBox_Telemetry_Services");
    box->caption = QStringLiteral("Disable services (needs restart)");
    return true;
  });
  ASSERT_EQ(codes(b), sl({"CheckBox_Telemetry_Services"}));
  // The bracketed note is cut off, so "Disable services (needs restart)" becomes "Disable
  // services", and the description comes from the message constant.
  EXPECT_EQ(b.Nodes[0].Title, QStringLiteral("Disable services"));
  EXPECT_EQ(b.Nodes[0].Description, PM::MESSAGE_ASS_PRIVACY_TELEMETRY_DESC);

  // The service is still there, so the empty list below is due to the value already being 0.
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, kAssSvc + QStringLiteral("lanmanserver\\parameters"), QStringLiteral("AutoShareWks"), 0);
  TASS c;
  c.Search_Other();
  EXPECT_TRUE(c.Nodes.isEmpty());
}

TEST(ASS, WindowsEightOneHasNoPrivacyProposals) {
  testkit::TestMachineOptions o;
  // Windows 8.1 does not have the two version number values, which came with Windows 10. They are
  // cleared so that detection sees what such a system would hold.
  o.currentMajorVersionNumber.clear();
  o.currentMinorVersionNumber.clear();
  o.currentBuildNumber = QStringLiteral("9600");
  o.productName = QStringLiteral("Windows 8.1");
  testkit::TestMachine m(o);
  tweaktest::DetectMachine();
  TASS a;
  a.Search_Privacy();
  EXPECT_TRUE(a.Nodes.isEmpty());
}

TEST(ASS, WarningTextNamesTheRiskyProposals) {
  TASS a;
  // No machine is set up, as the text depends on the codes of the ticked proposals. This one
  // brings no warning by itself.
  a.Add_Proposal(QStringLiteral("Service_RemoteRegistry_OFF"), 0, {}, {}, {});
  EXPECT_TRUE(a.WarningText().isEmpty());
  a.Add_Proposal(QStringLiteral("DOS1_OFF"), 0, {}, {}, {});
  a.Add_Proposal(QStringLiteral("Service_netlogon_OFF"), 0, {}, {}, {});
  // The network text comes first although DOS1_OFF was added before netlogon, so the order does
  // not follow the list.
  EXPECT_EQ(a.WarningText(), PM::MESSAGEHTML_ASS_SURE_TO_APPLY_NETWORK + QStringLiteral("<br><br>") +
                                 PM::MESSAGEHTML_ASS_SURE_TO_APPLY_DOS + QStringLiteral("<br><br><br>") +
                                 PM::MESSAGEHTML_ASS_SURE_TO_APPLY);
  // Nodes 1 and 2 are DOS1_OFF and netlogon. Node 0 stays ticked, which shows that a proposal
  // without a warning does not bring up the closing question either.
  a.Nodes[1].Checked = false;
  a.Nodes[2].Checked = false;
  EXPECT_TRUE(a.WarningText().isEmpty());
}

TEST(ASS, OptimizeAppliesInOrderBacksUpAndKeepsFailures) {
  AssMachine fx(service(QStringLiteral("SharedAccess"), 2) + service(QStringLiteral("TabletInputService"), 2) +
                    service(QStringLiteral("lanmanserver"), 2) + service(QStringLiteral("DiagTrack"), 2),
                {QStringLiteral("SharedAccess")});
  QStringList sc;
  platform::ProcessRunner::setTool(QStringLiteral("sc.exe"), [&](platform::ToolInvocation& call) {
    sc << call.arguments.join(QLatin1Char(' '));
    return 1062;  // refused: it does not count
  });
  const QString before = tweaktest::DumpRegistry();
  TASS a;
  // Eleven codes, of which three must stay: Service_Gone_ON names a service without a key,
  // Service__OFF has an empty name between its underscores, and PREFETCH_OFF is unticked below.
  for (const char* code : {"Service_SharedAccess_OFF", "Service_TabletInputService_MANUAL", "Service_Gone_ON", "DOS1_OFF",
                           "AutoShareWks", "REMOTE3_OFF", "CheckBox_Telemetry_Services", "CheckBox_Telemetry_DisableTask",
                           "CheckBox_AllowTelemetry_HKLM", "PREFETCH_OFF", "Service__OFF"})
    a.Add_Proposal(QLatin1String(code), 0, {}, {}, {});
  a.Nodes[9].Checked = false;  // PREFETCH_OFF is kept as it is
  // One of eleven is unticked, so 10 fills the first count of the message and 11 the second.
  EXPECT_EQ(a.StatusText(), PM::Counted(PM::Counted(PM::MESSAGEHTML_ASS_STATUS_CHECKED_NOT_ALL, 10), 11, 2));
  EXPECT_EQ(a.Optimize(), TASS::OptimizeResult::SomeLeft);
  // The handler writes to the local sc by reference, so it is taken out before sc goes out of
  // scope.
  platform::ProcessRunner::resetTool(QStringLiteral("sc.exe"));

  // SharedAccess is the one service the fixture started, so it is the only one stopped.
  // TabletInputService and DiagTrack get a new start type without a stop.
  EXPECT_EQ(sc, QStringList{QStringLiteral("stop SharedAccess")});
  EXPECT_EQ(codes(a), sl({"Service_Gone_ON", "PREFETCH_OFF", "Service__OFF"}));
  // OFF writes start type 4 and MANUAL writes 3. The refused stop does not hold back the write.
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kAssSvc + QStringLiteral("SharedAccess"), QStringLiteral("Start")), QStringLiteral("dword:4"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kAssSvc + QStringLiteral("TabletInputService"), QStringLiteral("Start")), QStringLiteral("dword:3"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kAssSvc + QStringLiteral("DiagTrack"), QStringLiteral("Start")), QStringLiteral("dword:4"));
  // Writing a start type to a service that is not installed would create its key, so both absent
  // services must still have none.
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, kAssSvc + QStringLiteral("dmwappushsvc")));
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, kAssSvc + QStringLiteral("Gone")));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, kAssSvc + QStringLiteral("lanmanserver\\parameters"), QStringLiteral("AutoShareServer")),
            QStringLiteral("dword:0"));
  EXPECT_EQ(State(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
                  QStringLiteral("NtfsDisable8dot3NameCreation")), QStringLiteral("dword:1"));
  // Starts at the opposite of the expected value, so the check cannot pass unless GetTaskStatus
  // has set it. The same holds after the restore, when it starts out false.
  bool taskOn = true;
  ASSERT_TRUE(TTasks().GetTaskStatus(TTasks::TelemetryTaskPath, taskOn));
  EXPECT_FALSE(taskOn);

  // One "ASS" backup; restoring it gives the registry and the task's file back.
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row(0).Modul, QStringLiteral("ASS"));
  EXPECT_EQ(store.Row(0).Action, QStringLiteral("AUTO"));
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
  ASSERT_TRUE(TTasks().GetTaskStatus(TTasks::TelemetryTaskPath, taskOn));
  EXPECT_TRUE(taskOn);
}

TEST(ASS, OptimizeWithoutBackupChangesNothing) {
  testkit::TestMachine m;
  tweaktest::DetectMachine();
  TASS a;
  a.Add_Proposal(QStringLiteral("DOS1_OFF"), 0, {}, {}, {});
  const QString before = tweaktest::DumpRegistry();
  // AppFolder is global. The old value is put back before the remaining checks, and only an EXPECT
  // stands between, so a failure cannot skip that.
  const QString saved = quib_apptools2::AppFolder;
  quib_apptools2::AppFolder = QStringLiteral("Q:\\nowhere");
  EXPECT_EQ(a.Optimize(), TASS::OptimizeResult::NoBackup);
  quib_apptools2::AppFolder = saved;
  // The proposal stays in the list, so it can be applied later.
  EXPECT_EQ(codes(a), sl({"DOS1_OFF"}));
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}
