/*
 * Checks how network settings travel from the registry into a settings object and back. Reading
 * goes in order: the adapter list first, then the values of the chosen adapter, then the
 * system-wide ones. Writing needs an open backup file, and its entries are counted before the
 * backup is finished. An untouched setting is not written, so many tests apply a freshly read
 * object and expect no change. The helpers here store raw registry values of right and wrong
 * types, run one whole apply and compare what the registry holds afterwards, up to restoring the
 * backup.
 */
#include "tweaks/it/nogui_ITSettings.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

using tweaktest::State;
using win::HKEY_LOCAL_MACHINE;
using S = TITSettings;

namespace {

// The adapter that the test machine has from the start; the first test below pins this down.
const QString kEthernet = QStringLiteral("{6B1D4A2E-5C3F-4E8A-9B71-2D0C8E4F5A13}");

QString iface(const QString& guid) { return S::Interfaces + QLatin1Char('\\') + guid; }

// Writing EnableDHCP is what creates the interface key. A null name leaves the Connection key out
// altogether, while a name of blanks is stored, so both sorts of unnamed adapter can be made.
void addAdapter(const QString& guid, const QString& name) {
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, iface(guid), QStringLiteral("EnableDHCP"), 1);
  if (!name.isNull())
    quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, S::Network + QLatin1Char('\\') + guid + QStringLiteral("\\Connection"),
                              QStringLiteral("Name"), name);
}

void dw(const QString& key, const char* name, quint32 v) {
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, key, QLatin1String(name), v);
}
void sz(const QString& key, const char* name, const char* v) {
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, key, QLatin1String(name), QLatin1String(v));
}
// With sz() this stores a value under the right name but with the wrong type, which the reader
// must treat as absent.
void qw(const QString& key, const char* name, quint64 v) {
  quib_REG::Reg_WriteQWord(HKEY_LOCAL_MACHINE, key, QLatin1String(name), v);
}
QString st(const QString& key, const char* name) { return State(HKEY_LOCAL_MACHINE, key, QLatin1String(name)); }

// The adapter list has to come first, because the adapter settings are read from the keys that the
// list and the selection give.
S readAll() {
  S s;
  s.READ_ADAPTERS();
  s.GET_ADAPTER_SETTINGS();
  s.GET_SYSTEM();
  return s;
}

// One manual Apply: the number of backup entries it made.
int apply(S& s, const QString& action = QStringLiteral("IT_MANUELL")) {
  const QString file = S::OpenBackup(action);
  // Without a backup file nothing is applied, and -1 cannot be taken for an apply that changed
  // nothing, which gives 0.
  if (file.isEmpty())
    return -1;
  s.SET_ADAPTER_SETTINGS(file);
  s.SET_SYSTEM(file);
  // Has to be asked before FinishBackup(), while the entries of this backup are still pending.
  const int n = S::PendingChanges();
  EXPECT_TRUE(S::FinishBackup(file));
  return n;
}

// The states of s on settings that never read the registry: an Apply writes every value.
S unread(const S& s) {
  // Copies the choices but not what was read from the registry, so every setting looks changed to
  // the SET_ methods. A choice that is not copied here would be written with its default instead
  // of the one in s.
  S out;
  out.TCP_IP_INTERFACES = s.TCP_IP_INTERFACES;
  out.TCP_IP_ADAPTERNAMES = s.TCP_IP_ADAPTERNAMES;
  out.Adapter = s.Adapter;
  out.MTU = s.MTU;
  out.MTUValue = s.MTUValue;
  out.Nagle = s.Nagle;
  out.RWIN = s.RWIN;
  out.RWINValue = s.RWINValue;
  out.TTL = s.TTL;
  out.TTLValue = s.TTLValue;
  out.PMTUDiscovery = s.PMTUDiscovery;
  out.PMTUBlackHole = s.PMTUBlackHole;
  out.SackOpts = s.SackOpts;
  out.Tcp1323Opts = s.Tcp1323Opts;
  out.QoS = s.QoS;
  out.QoSValue = s.QoSValue;
  return out;
}

class ITSettingsTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  void SetUp() override { tweaktest::DetectMachine(); }
};

} // namespace

TEST_F(ITSettingsTest, DefaultMachineHasOneEthernetAdapterWithTheWindowsDefaults) {
  S s = readAll();
  EXPECT_EQ(s.TCP_IP_INTERFACES, QStringList{kEthernet});
  EXPECT_EQ(s.TCP_IP_ADAPTERNAMES, QStringList{QStringLiteral("Ethernet")});
  EXPECT_EQ(s.Adapter, 0);
  // "all" takes place 0, so the selection is one higher than the place in the name and interface
  // lists: Adapter 1 is the first adapter.
  EXPECT_EQ(s.AdapterEntries(QStringLiteral("all")), (QStringList{QStringLiteral("all"), QStringLiteral("Ethernet")}));
  EXPECT_EQ(s.MTU, S::MTU_Windows);
  // While the Windows choice is selected, the number beside it shows the Windows default, although
  // the registry holds no such value.
  EXPECT_EQ(s.MTUValue, 1500);
  EXPECT_EQ(s.RWIN, S::RWIN_Windows);
  EXPECT_EQ(s.RWINValue, 8760);
  EXPECT_EQ(s.TTL, S::TTL_Windows);
  EXPECT_EQ(s.TTLValue, 32);
  EXPECT_TRUE(s.QoS);
  EXPECT_EQ(s.QoSValue, 20);
}

// Stored state to controls, and the controls written back unchanged by Apply.
TEST_F(ITSettingsTest, StoredStatesReadAsTheTableSaysAndApplyWritesThemBack) {
  const QString eth = iface(kEthernet);
  struct Case {
    // store prepares the registry, check looks at the choices read from it, and key with name says
    // which value is compared after a full write. That value need not be the stored one: several
    // cases store TcpAckFrequency or TcpWindowSize and look at a partner value.
    const char* what;
    std::function<void()> store;
    std::function<void(const S&)> check;
    QString key;
    const char* name;
    const char* after;  // State() after Apply
  };
  // Three rules recur. A value of the wrong type counts as absent. A number outside the range is
  // clamped, so MTU 1 becomes 44 and a limit of 95 becomes 80. A fixed MTU, window or TTL equal to
  // the Windows default is deleted instead of stored. Absent does not mean off everywhere:
  // path-MTU discovery, SackOpts and Tcp1323Opts read as on.
  const QList<Case> cases = {
      {"MTU absent", [] {}, [](const S& s) { EXPECT_EQ(s.MTU, S::MTU_Windows); EXPECT_EQ(s.MTUValue, 1500); },
       eth, "MTU", "missing"},
      {"MTU 0", [&] { dw(eth, "MTU", 0); }, [](const S& s) { EXPECT_EQ(s.MTU, S::MTU_Windows); }, eth, "MTU", "missing"},
      {"MTU 1 clamps", [&] { dw(eth, "MTU", 1); },
       [](const S& s) { EXPECT_EQ(s.MTU, S::MTU_Fixed); EXPECT_EQ(s.MTUValue, 44); }, eth, "MTU", "dword:44"},
      {"MTU 1400", [&] { dw(eth, "MTU", 1400); },
       [](const S& s) { EXPECT_EQ(s.MTU, S::MTU_Fixed); EXPECT_EQ(s.MTUValue, 1400); }, eth, "MTU", "dword:1400"},
      {"MTU 1500 fixed deletes", [&] { dw(eth, "MTU", 1500); },
       [](const S& s) { EXPECT_EQ(s.MTU, S::MTU_Fixed); }, eth, "MTU", "missing"},
      {"MTU as text", [&] { sz(eth, "MTU", "1400"); }, [](const S& s) { EXPECT_EQ(s.MTU, S::MTU_Windows); },
       eth, "MTU", "missing"},
      {"MTU as qword", [&] { qw(eth, "MTU", 1400); }, [](const S& s) { EXPECT_EQ(s.MTU, S::MTU_Windows); },
       eth, "MTU", "missing"},
      {"TcpAckFrequency 0", [&] { dw(eth, "TcpAckFrequency", 0); },
       [](const S& s) { EXPECT_EQ(s.Nagle, S::Nagle_Default); }, eth, "TcpAckFrequency", "missing"},
      {"TcpAckFrequency 1", [&] { dw(eth, "TcpAckFrequency", 1); },
       [](const S& s) { EXPECT_EQ(s.Nagle, S::Nagle_Off); }, eth, "TcpAckFrequency", "dword:1"},
      {"TcpAckFrequency 5", [&] { dw(eth, "TcpAckFrequency", 5); },
       [](const S& s) { EXPECT_EQ(s.Nagle, S::Nagle_On); }, eth, "TcpAckFrequency", "dword:2"},
      {"TcpAckFrequency as text", [&] { sz(eth, "TcpAckFrequency", "1"); },
       [](const S& s) { EXPECT_EQ(s.Nagle, S::Nagle_Default); }, eth, "TcpAckFrequency", "missing"},
      {"Nagle off writes TCPNoDelay 1", [&] { dw(eth, "TcpAckFrequency", 1); }, [](const S&) {}, S::MSMQ,
       "TCPNoDelay", "dword:1"},
      {"Nagle on writes TCPNoDelay 0", [&] { dw(eth, "TcpAckFrequency", 2); }, [](const S&) {}, S::MSMQ,
       "TCPNoDelay", "dword:0"},
      {"TcpWindowSize 0", [] { dw(S::Parameters, "TcpWindowSize", 0); },
       [](const S& s) { EXPECT_EQ(s.RWIN, S::RWIN_Windows); EXPECT_EQ(s.RWINValue, 8760); }, S::Parameters,
       "TcpWindowSize", "missing"},
      {"TcpWindowSize 64240", [] { dw(S::Parameters, "TcpWindowSize", 64240); },
       [](const S& s) { EXPECT_EQ(s.RWIN, S::RWIN_Fixed); EXPECT_EQ(s.RWINValue, 64240); }, S::Parameters,
       "GlobalMaxTcpWindowSize", "dword:64240"},
      {"TcpWindowSize 8760 fixed deletes", [] { dw(S::Parameters, "TcpWindowSize", 8760); },
       [](const S& s) { EXPECT_EQ(s.RWIN, S::RWIN_Fixed); }, S::Parameters, "TcpWindowSize", "missing"},
      {"TcpWindowSize as text", [] { sz(S::Parameters, "TcpWindowSize", "64240"); },
       [](const S& s) { EXPECT_EQ(s.RWIN, S::RWIN_Windows); }, S::Parameters, "TcpWindowSize", "missing"},
      {"DefaultTTL 0 is present", [] { dw(S::Parameters, "DefaultTTL", 0); },
       [](const S& s) { EXPECT_EQ(s.TTL, S::TTL_Fixed); EXPECT_EQ(s.TTLValue, 1); }, S::Parameters, "DefaultTTL",
       "dword:1"},
      {"DefaultTTL 32 fixed deletes", [] { dw(S::Parameters, "DefaultTTL", 32); },
       [](const S& s) { EXPECT_EQ(s.TTL, S::TTL_Fixed); }, S::Parameters, "DefaultTTL", "missing"},
      {"DefaultTTL 128", [] { dw(S::Parameters, "DefaultTTL", 128); },
       [](const S& s) { EXPECT_EQ(s.TTLValue, 128); }, S::Parameters, "DefaultTTL", "dword:128"},
      {"DefaultTTL as qword", [] { qw(S::Parameters, "DefaultTTL", 128); },
       [](const S& s) { EXPECT_EQ(s.TTL, S::TTL_Windows); }, S::Parameters, "DefaultTTL", "missing"},
      {"EnablePMTUDiscovery absent: Windows discovers", [] {}, [](const S& s) { EXPECT_TRUE(s.PMTUDiscovery); },
       S::Parameters, "EnablePMTUDiscovery", "dword:1"},
      {"EnablePMTUDiscovery 2", [] { dw(S::Parameters, "EnablePMTUDiscovery", 2); },
       [](const S& s) { EXPECT_FALSE(s.PMTUDiscovery); }, S::Parameters, "EnablePMTUDiscovery", "dword:0"},
      {"EnablePMTUDiscovery 1", [] { dw(S::Parameters, "EnablePMTUDiscovery", 1); },
       [](const S& s) { EXPECT_TRUE(s.PMTUDiscovery); }, S::Parameters, "EnablePMTUDiscovery", "dword:1"},
      {"EnablePMTUBHDetect text", [] { sz(S::Parameters, "EnablePMTUBHDetect", "1"); },
       [](const S& s) { EXPECT_FALSE(s.PMTUBlackHole); }, S::Parameters, "EnablePMTUBHDetect", "dword:0"},
      {"SackOpts 1", [] { dw(S::Parameters, "SackOpts", 1); }, [](const S& s) { EXPECT_TRUE(s.SackOpts); },
       S::Parameters, "SackOpts", "dword:1"},
      {"SackOpts absent: on", [] {}, [](const S& s) { EXPECT_TRUE(s.SackOpts); }, S::Parameters, "SackOpts", "dword:1"},
      {"Tcp1323Opts absent: on", [] {}, [](const S& s) { EXPECT_TRUE(s.Tcp1323Opts); }, S::Parameters, "Tcp1323Opts",
       "dword:3"},
      {"EnablePMTUBHDetect absent: off", [] {}, [](const S& s) { EXPECT_FALSE(s.PMTUBlackHole); }, S::Parameters,
       "EnablePMTUBHDetect", "dword:0"},
      {"Tcp1323Opts 1", [] { dw(S::Parameters, "Tcp1323Opts", 1); }, [](const S& s) { EXPECT_TRUE(s.Tcp1323Opts); },
       S::Parameters, "Tcp1323Opts", "dword:3"},
      {"Tcp1323Opts 0", [] { dw(S::Parameters, "Tcp1323Opts", 0); }, [](const S& s) { EXPECT_FALSE(s.Tcp1323Opts); },
       S::Parameters, "Tcp1323Opts", "dword:0"},
      {"NonBestEffortLimit absent", [] {}, [](const S& s) { EXPECT_TRUE(s.QoS); EXPECT_EQ(s.QoSValue, 20); },
       S::Psched, "NonBestEffortLimit", "dword:20"},
      {"NonBestEffortLimit 0", [] { dw(S::Psched, "NonBestEffortLimit", 0); },
       [](const S& s) { EXPECT_FALSE(s.QoS); }, S::Psched, "NonBestEffortLimit", "dword:0"},
      {"NonBestEffortLimit 95 clamps", [] { dw(S::Psched, "NonBestEffortLimit", 95); },
       [](const S& s) { EXPECT_TRUE(s.QoS); EXPECT_EQ(s.QoSValue, 80); }, S::Psched, "NonBestEffortLimit", "dword:80"},
      {"NonBestEffortLimit as text", [] { sz(S::Psched, "NonBestEffortLimit", "0"); },
       [](const S& s) { EXPECT_TRUE(s.QoS); EXPECT_EQ(s.QoSValue, 20); }, S::Psched, "NonBestEffortLimit", "dword:20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new machine for each case, so no stored value carries over; it has to be detected before
    // anything is stored.
    testkit::TestMachine m;
    tweaktest::DetectMachine();
    c.store();
    S s = readAll();
    c.check(s);
    // Untouched, Apply leaves every value as it is (or missing).
    const QString stored = st(c.key, c.name);
    // Reading may normalize a value, but that alone is no change. A stored TcpAckFrequency of 5
    // reads as "on" and must stay 5 here; only the full write further down turns it into 2.
    EXPECT_EQ(apply(s), 0);
    EXPECT_EQ(st(c.key, c.name), stored);
    // The same states on settings that read nothing are all written.
    S all = unread(s);
    // The count only shows that something was written; the line below checks the value this case
    // is about.
    EXPECT_GT(apply(all), 0);
    EXPECT_EQ(st(c.key, c.name), QLatin1String(c.after));
  }
}

TEST_F(ITSettingsTest, ControlsAreWrittenAsTheTableSays) {
  const QString eth = iface(kEthernet);
  struct Case {
    const char* what;
    std::function<void(S&)> set;
    // One case can name several values, because some choices are stored in two places, such as the
    // window size and its global maximum.
    QList<std::pair<QString, const char*>> values;  // key|name -> State()
  };
  const auto kv = [](const QString& key, const char* name) -> QString { return key + QLatin1Char('|') + QLatin1String(name); };
  // The window taken from the MTU is four segments, each being the MTU less 40 bytes of headers:
  // (1500 - 40) * 4 = 5840 and (1492 - 40) * 4 = 5808. The mode decides over the number, so an MTU
  // of 1400 under the Windows choice is not stored, and QoS switched off writes 0 whatever its
  // number says.
  const QList<Case> cases = {
      {"fixed MTU 1500 writes nothing", [](S& s) { s.MTU = S::MTU_Fixed; s.MTUValue = 1500; },
       {{kv(eth, "MTU"), "missing"}}},
      {"Windows MTU with spin 1400", [](S& s) { s.MTUValue = 1400; }, {{kv(eth, "MTU"), "missing"}}},
      {"RWIN from MTU 1500 is 5840", [](S& s) { s.RWIN = S::RWIN_FromMTU; },
       {{kv(S::Parameters, "TcpWindowSize"), "dword:5840"}, {kv(S::Parameters, "GlobalMaxTcpWindowSize"), "dword:5840"}}},
      {"RWIN from MTU 1492", [](S& s) { s.RWIN = S::RWIN_FromMTU; s.MTU = S::MTU_Fixed; s.MTUValue = 1492; },
       {{kv(S::Parameters, "TcpWindowSize"), "dword:5808"}, {kv(eth, "MTU"), "dword:1492"}}},
      {"fixed RWIN 8760 writes nothing", [](S& s) { s.RWIN = S::RWIN_Fixed; },
       {{kv(S::Parameters, "TcpWindowSize"), "missing"}, {kv(S::Parameters, "GlobalMaxTcpWindowSize"), "missing"}}},
      {"fixed TTL 32 writes nothing", [](S& s) { s.TTL = S::TTL_Fixed; }, {{kv(S::Parameters, "DefaultTTL"), "missing"}}},
      {"fixed TTL 64", [](S& s) { s.TTL = S::TTL_Fixed; s.TTLValue = 64; }, {{kv(S::Parameters, "DefaultTTL"), "dword:64"}}},
      {"Nagle default deletes both", [](S& s) { s.Nagle = S::Nagle_Default; },
       {{kv(eth, "TcpAckFrequency"), "missing"}, {kv(S::MSMQ, "TCPNoDelay"), "missing"}}},
      {"Nagle off", [](S& s) { s.Nagle = S::Nagle_Off; },
       {{kv(eth, "TcpAckFrequency"), "dword:1"}, {kv(S::MSMQ, "TCPNoDelay"), "dword:1"}}},
      {"Nagle on", [](S& s) { s.Nagle = S::Nagle_On; },
       {{kv(eth, "TcpAckFrequency"), "dword:2"}, {kv(S::MSMQ, "TCPNoDelay"), "dword:0"}}},
      {"QoS off writes 0", [](S& s) { s.QoS = false; s.QoSValue = 55; }, {{kv(S::Psched, "NonBestEffortLimit"), "dword:0"}}},
      {"QoS 55", [](S& s) { s.QoSValue = 55; }, {{kv(S::Psched, "NonBestEffortLimit"), "dword:55"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TestMachine m;
    tweaktest::DetectMachine();
    // Nagle starts as off in both places, so the default choice has something to delete and "on"
    // has something to change.
    dw(eth, "TcpAckFrequency", 1);
    dw(S::MSMQ, "TCPNoDelay", 1);
    S s = readAll();
    c.set(s);
    apply(s);
    for (const auto& [where, state] : c.values) {
      // Takes apart what kv() joined. None of the registry paths used here contains a "|", so the
      // first one ends the key.
      const QString key = where.section(QLatin1Char('|'), 0, 0);
      EXPECT_EQ(State(HKEY_LOCAL_MACHINE, key, where.section(QLatin1Char('|'), 1)), QLatin1String(state)) << where.toStdString();
    }
  }
}

// Subkeys come in name order, so these follow the machine's own "Ethernet" ({6B1D...}).
TEST_F(ITSettingsTest, AdapterListDropsUnnamedAndPreselects) {
  // The name is stored with blanks around it and must be listed trimmed. {XB} without a name and
  // {XD} with only blanks are dropped from both lists, which have to stay in step because one
  // index serves both.
  addAdapter(QStringLiteral("{XA}"), QStringLiteral("  LAN-Verbindung 1 "));
  addAdapter(QStringLiteral("{XB}"), QString());
  addAdapter(QStringLiteral("{XC}"), QStringLiteral("LAN-Verbindung 2"));
  addAdapter(QStringLiteral("{XD}"), QStringLiteral("   "));
  S s;
  s.READ_ADAPTERS();
  ASSERT_EQ(s.TCP_IP_ADAPTERNAMES, (QStringList{QStringLiteral("Ethernet"), QStringLiteral("LAN-Verbindung 1"),
                                                QStringLiteral("LAN-Verbindung 2")}));
  EXPECT_EQ(s.TCP_IP_INTERFACES, (QStringList{kEthernet, QStringLiteral("{XA}"), QStringLiteral("{XC}")}));
  EXPECT_EQ(s.Adapter, 3);  // the last "LAN-" one
  // A wireless adapter goes before any "LAN-" one, even though "LAN-Verbindung 3" comes later in
  // the list; of the two wireless ones the later is chosen.
  addAdapter(QStringLiteral("{XE}"), QStringLiteral("wlan 0"));
  addAdapter(QStringLiteral("{XF}"), QStringLiteral("Drahtloses WLAN"));
  addAdapter(QStringLiteral("{XG}"), QStringLiteral("LAN-Verbindung 3"));
  s.READ_ADAPTERS();
  EXPECT_EQ(s.TCP_IP_ADAPTERNAMES.value(s.Adapter - 1), QStringLiteral("Drahtloses WLAN"));
}

TEST_F(ITSettingsTest, AllAdaptersReadsTheFirstAndWritesEach) {
  addAdapter(QStringLiteral("{XA}"), QStringLiteral("Zweite"));
  addAdapter(QStringLiteral("{XB}"), QStringLiteral("Dritte"));
  dw(iface(kEthernet), "MTU", 1400);
  dw(iface(QStringLiteral("{XA}")), "MTU", 1300);
  dw(iface(QStringLiteral("{XA}")), "TcpAckFrequency", 1);
  S s = readAll();
  ASSERT_EQ(s.Adapter, 0);
  // With "all" selected the choices show the first adapter's values, so 1400 appears and not the
  // 1300 of {XA}.
  EXPECT_EQ(s.MTUValue, 1400);
  EXPECT_EQ(s.Nagle, S::Nagle_Default);
  s.Adapter = 2;
  // Changing the selection alone reads nothing; the choices follow once the settings are read
  // again.
  s.GET_ADAPTER_SETTINGS();
  EXPECT_EQ(s.MTUValue, 1300);
  EXPECT_EQ(s.Nagle, S::Nagle_Off);

  // The changed Nagle choice goes to every adapter; the MTU nobody touched stays each one's own.
  s.Adapter = 0;
  s.GET_ADAPTER_SETTINGS();
  s.Nagle = S::Nagle_On;
  // Nagle was changed and goes to all three adapters. The MTU still equals what was read from the
  // first one, so it is left out, and the three adapters keep 1400, 1300 and no value.
  apply(s);
  for (const QString& g : {kEthernet, QStringLiteral("{XA}"), QStringLiteral("{XB}")})
    EXPECT_EQ(st(iface(g), "TcpAckFrequency"), QStringLiteral("dword:2")) << g.toStdString();
  EXPECT_EQ(st(iface(kEthernet), "MTU"), QStringLiteral("dword:1400"));
  EXPECT_EQ(st(iface(QStringLiteral("{XA}")), "MTU"), QStringLiteral("dword:1300"));
  EXPECT_EQ(st(iface(QStringLiteral("{XB}")), "MTU"), QStringLiteral("missing"));
  // A changed MTU goes to every adapter.
  s.MTUValue = 1450;
  apply(s);
  for (const QString& g : {kEthernet, QStringLiteral("{XA}"), QStringLiteral("{XB}")})
    EXPECT_EQ(st(iface(g), "MTU"), QStringLiteral("dword:1450")) << g.toStdString();
  EXPECT_EQ(s.Nagle, S::Nagle_On);  // read back from the first target

  // One adapter selected: only its key.
  s.Adapter = 3;
  s.MTUValue = 1200;
  apply(s);
  EXPECT_EQ(st(iface(QStringLiteral("{XB}")), "MTU"), QStringLiteral("dword:1200"));
  EXPECT_EQ(st(iface(QStringLiteral("{XA}")), "MTU"), QStringLiteral("dword:1450"));
}

// The bare Interfaces key is read by neither Windows nor Wine: without an adapter the adapter
// values are neither read from nor written to it.
TEST_F(ITSettingsTest, WithoutInterfacesNothingIsWrittenToTheInterfacesKey) {
  ASSERT_TRUE(quib_REG::Reg_DeleteKey(HKEY_LOCAL_MACHINE, iface(kEthernet)));
  // Leaves values in the parent key itself, to show that they are neither taken for an adapter's
  // settings nor overwritten.
  dw(S::Interfaces, "MTU", 1400);
  dw(S::Interfaces, "TcpAckFrequency", 1);
  S s = readAll();
  EXPECT_FALSE(s.HasAdapter());
  EXPECT_TRUE(s.TargetKeys().isEmpty());
  EXPECT_TRUE(s.AdapterEntries(QStringLiteral("all")).isEmpty());
  EXPECT_EQ(s.MTU, S::MTU_Windows);
  EXPECT_EQ(s.Nagle, S::Nagle_Default);
  s.MTU = S::MTU_Fixed;
  s.MTUValue = 1300;
  s.Nagle = S::Nagle_Off;
  apply(s);
  EXPECT_EQ(st(S::Interfaces, "MTU"), QStringLiteral("dword:1400"));
  EXPECT_EQ(st(S::Interfaces, "TcpAckFrequency"), QStringLiteral("dword:1"));
  // TCPNoDelay is not below the Interfaces key, but it belongs to the Nagle choice and is not
  // written without an adapter either.
  EXPECT_EQ(st(S::MSMQ, "TCPNoDelay"), QStringLiteral("missing"));
  // The choices show what the machine does after the run.
  EXPECT_EQ(s.MTU, S::MTU_Windows);
  EXPECT_EQ(s.Nagle, S::Nagle_Default);
  // Applying must not have created a key for an adapter that does not exist.
  QStringList subs;
  quib_REG::Reg_GetSubKeyNames(HKEY_LOCAL_MACHINE, S::Interfaces, subs);
  EXPECT_TRUE(subs.isEmpty());
}

TEST_F(ITSettingsTest, ProfilesSetTheirValuesAndCountWhatChanged) {
  // The count takes a mode and its number as two changes. MTU, window and TTL give 2 each and QoS
  // gives 1, hence 7; without the TTL it is 5, and switching Tcp1323Opts off adds one, hence 6.
  // The window is a multiple of the MTU less 40: (576 - 40) * 8 = 4288, (1492 - 40) * 24 = 34848,
  // and (1500 - 40) * 128 = 186880 where the MTU is left alone.
  struct Row {
    int count;  // from the Windows defaults, QoS switched off too
    const char* mtu;
    const char* ttl;
    int rwin;
    const char* tcp1323;
  };
  // Path-MTU discovery and the RFC 1323 options are on without their values, as in Windows:
  // a profile that wants them on leaves those values alone.
  const Row rows[S::ConnectionTypes] = {
      {6, "dword:576", "missing", 4288, "dword:0"},    {6, "dword:576", "missing", 6432, "dword:0"},
      {5, "dword:1492", "missing", 11616, "missing"},  {7, "dword:1492", "dword:64", 34848, "missing"},
      {7, "dword:1492", "dword:64", 46464, "missing"}, {7, "dword:1492", "dword:64", 58080, "missing"},
      {7, "dword:1492", "dword:64", 69696, "missing"}, {7, "dword:1492", "dword:64", 92928, "missing"},
      {7, "dword:1492", "dword:64", 185856, "missing"}, {7, "dword:1492", "dword:64", 371712, "missing"},
      {7, "dword:1492", "dword:64", 743424, "missing"}, {5, "missing", "dword:64", 186880, "missing"},
      {5, "missing", "dword:64", 186880, "missing"},   {5, "missing", "dword:64", 186880, "missing"},
      {5, "missing", "dword:64", 186880, "missing"},   {5, "missing", "dword:64", 186880, "missing"},
  };
  for (int type = 0; type < S::ConnectionTypes; ++type) {
    SCOPED_TRACE(type);
    testkit::TestMachine m;
    tweaktest::DetectMachine();
    // The text of each type must lead back to its number, so no two types may share a text.
    EXPECT_EQ(S::ConnectionTypeOf(S::ConnectionTypeText(type)), type);
    S s = readAll();
    EXPECT_EQ(s.ApplyProfile(type, true), rows[type].count);
    apply(s, QStringLiteral("IT_AUTO"));
    EXPECT_EQ(st(iface(kEthernet), "MTU"), QLatin1String(rows[type].mtu));
    EXPECT_EQ(st(S::Parameters, "DefaultTTL"), QLatin1String(rows[type].ttl));
    EXPECT_EQ(st(S::Parameters, "TcpWindowSize"), QStringLiteral("dword:%1").arg(rows[type].rwin));
    EXPECT_EQ(st(S::Parameters, "GlobalMaxTcpWindowSize"), QStringLiteral("dword:%1").arg(rows[type].rwin));
    // Discovery is on without a value, so a profile that wants it on must not add one.
    EXPECT_EQ(st(S::Parameters, "EnablePMTUDiscovery"), QStringLiteral("missing"));
    EXPECT_EQ(st(S::Parameters, "Tcp1323Opts"), QLatin1String(rows[type].tcp1323));
    EXPECT_EQ(st(S::Psched, "NonBestEffortLimit"), QStringLiteral("dword:0"));
    // Read back, the same profile finds nothing to change.
    S again = readAll();
    // Shows that what a profile writes reads back as the same choices. A number that were clamped
    // or stored differently would count as a change here.
    EXPECT_EQ(again.ApplyProfile(type, true), 0);
  }
}

TEST_F(ITSettingsTest, ProfileLeavesNagleSackAndBlackHoleAlone) {
  S s = readAll();
  s.Nagle = S::Nagle_Off;
  s.SackOpts = true;
  s.PMTUBlackHole = true;
  s.TTLValue = 77;
  // The four are the mode and the number of both the MTU and the window. Passing false keeps QoS
  // out of the count and unchanged.
  EXPECT_EQ(s.ApplyProfile(2, false), 4);  // WLAN keeps the TTL spin and here QoS too
  EXPECT_EQ(s.Nagle, S::Nagle_Off);
  EXPECT_TRUE(s.SackOpts);
  EXPECT_TRUE(s.PMTUBlackHole);
  EXPECT_EQ(s.TTLValue, 77);
  EXPECT_TRUE(s.QoS);
}

TEST_F(ITSettingsTest, ResetChoosesWindowsAndKeepsTheRest) {
  dw(iface(kEthernet), "MTU", 1400);
  dw(S::Parameters, "DefaultTTL", 64);
  dw(S::Parameters, "TcpWindowSize", 64240);
  dw(S::Parameters, "SackOpts", 1);
  dw(S::Psched, "NonBestEffortLimit", 0);
  dw(iface(kEthernet), "TcpAckFrequency", 2);
  S s = readAll();
  // Only the choices change here; the registry follows with the apply below.
  s.SetWindowsDefaults();
  apply(s, QStringLiteral("IT_RESET"));
  EXPECT_EQ(st(iface(kEthernet), "MTU"), QStringLiteral("missing"));
  EXPECT_EQ(st(S::Parameters, "DefaultTTL"), QStringLiteral("missing"));
  EXPECT_EQ(st(S::Parameters, "TcpWindowSize"), QStringLiteral("missing"));
  EXPECT_EQ(st(S::Parameters, "SackOpts"), QStringLiteral("dword:1"));
  // The QoS limit goes back to 20 as a written value, unlike the MTU, TTL and window size, which
  // are deleted. SackOpts and the Nagle setting are not part of the reset and keep what was
  // stored.
  EXPECT_EQ(st(S::Psched, "NonBestEffortLimit"), QStringLiteral("dword:20"));
  EXPECT_EQ(st(iface(kEthernet), "TcpAckFrequency"), QStringLiteral("dword:2"));
}

TEST_F(ITSettingsTest, RestoringTheBackupGivesTheHivesBack) {
  addAdapter(QStringLiteral("{A}"), QStringLiteral("WLAN"));
  dw(iface(kEthernet), "MTU", 1400);
  // A text where a number belongs: the backup has to bring back the type as well as the contents.
  sz(S::Parameters, "DefaultTTL", "odd");
  const QString before = tweaktest::DumpRegistry();
  S s = readAll();
  // A WLAN adapter would be preselected, so "all" is chosen by hand to have both adapters changed
  // and restored.
  s.Adapter = 0;
  s.ApplyProfile(9, true);
  s.Nagle = S::Nagle_Off;
  s.SackOpts = true;
  ASSERT_GT(apply(s, QStringLiteral("IT_AUTO")), 0);
  // Without this the final comparison would also pass if nothing had been written.
  ASSERT_NE(tweaktest::DumpRegistry(), before);
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}

TEST_F(ITSettingsTest, NoBackupFolderChangesNothing) {
  const QString before = tweaktest::DumpRegistry();
  const QString saved = quib_apptools2::AppFolder;
  // AppFolder is shared by the whole program, so it is put back right after the one call that
  // needs the unreachable folder and before any check.
  quib_apptools2::AppFolder = QStringLiteral("Q:\\nowhere");
  const QString file = S::OpenBackup(QStringLiteral("IT_MANUELL"));
  quib_apptools2::AppFolder = saved;
  EXPECT_TRUE(file.isEmpty());
  S s = readAll();
  s.ApplyProfile(3, true);
  // The empty file name stands for "no backup"; the SET_ methods must then write nothing, although
  // the profile has changed several choices.
  s.SET_ADAPTER_SETTINGS(file);
  s.SET_SYSTEM(file);
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
}

// A value whose backup entry cannot be written stays as it is (no change without its entry).
TEST_F(ITSettingsTest, ValueWithoutBackupEntryIsLeftUnchanged) {
  dw(S::Parameters, "DefaultTTL", 100);
  const QString before = tweaktest::DumpRegistry();
  // The backup opens normally here, so unlike the test above the failure comes later, when the
  // single entries are to be added.
  const QString file = S::OpenBackup(QStringLiteral("IT_MANUELL"));
  ASSERT_FALSE(file.isEmpty());
  // The registry file cannot be appended to: a folder stands in its place.
  const QString host = machine.hostPath(file);
  // The file has to go first, since a folder cannot be made under a name that is taken.
  QFile::remove(host);
  ASSERT_TRUE(QDir().mkpath(host));
  S s = readAll();
  s.ApplyProfile(5, true);
  s.SET_ADAPTER_SETTINGS(file);
  s.SET_SYSTEM(file);
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
  QDir(host).removeRecursively();
}

TEST_F(ITSettingsTest, LastAutomaticChoicesAreStoredUnderOptions) {
  // Starts as true, so the false checked below must have been set by the call. The flag tells
  // "never stored" from a stored empty name, which the returned text alone cannot.
  bool exists = true;
  EXPECT_EQ(S::LastAutoOption(), -1);
  EXPECT_TRUE(S::LastAutoAdapter(&exists).isEmpty());
  EXPECT_FALSE(exists);
  S::StoreLastAuto(7, QStringLiteral("Ethernet"));
  EXPECT_EQ(S::LastAutoOption(), 7);
  EXPECT_EQ(S::LastAutoAdapter(&exists), QStringLiteral("Ethernet"));
  EXPECT_TRUE(exists);
}
