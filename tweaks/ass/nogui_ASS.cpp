/*
 * The assistant's rules. Search turns the answers into proposals by comparing each wish with the
 * registry and the services, and lists only what would change something; Optimize applies the
 * checked ones with one backup file and drops those that succeeded. The two halves are joined by
 * the proposal's Code alone: the Search_ methods compose it, apply() takes it apart or looks it up
 * to find what to write, and WarningText compares it as text. A new proposal therefore needs its
 * code in both halves. Nodes holds the state between the calls, and a new search empties it.
 */
#include "tweaks/ass/nogui_ASS.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/nogui_WineUnread.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_services.h"
#include "foundation/quib_strings.h"
#include "foundation/nogui_Tasks.h"
#include "platform/OsInfo.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "tweaks/privacy/nogui_PrivacySettings.h"

#include <QDebug>

namespace PM = ProjectMessages;
using win::HKEY_LOCAL_MACHINE;

namespace {

// Ends with a backslash because a service name is appended; the other keys are complete.
const QString kServicesKey = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\");
const QString kTerminal = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Terminal Server");
const QString kFileSystem = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem");
const QString kPrefetch =
    QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management\\PrefetchParameters");
const QString kLanman = QStringLiteral("System\\CurrentControlSet\\Services\\lanmanserver\\parameters");

bool exists(const QString& key, const QString& name) { return quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, key, name); }
qint32 readInt(const QString& key, const QString& name) { return quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, key, name); }

// Active unless the value exists and equals Off.
bool activeUnless(const QString& key, const QString& name, qint32 off) {
  // A missing value counts as active here. Existence is asked first, so what the read gives for a
  // missing value never decides.
  return !(exists(key, name) && readInt(key, name) == off);
}
// Active when the value exists and equals On.
bool activeWhen(const QString& key, const QString& name, qint32 on) {
  // A missing value counts as not active here, the opposite of activeUnless. The caller picks the
  // one that fits what Windows does without the value.
  return exists(key, name) && readInt(key, name) == on;
}

int privacyIcon() { return ModuleCodes::Module_StripeIndex(QStringLiteral("PRIVACY")); }
int ssdIcon() { return ModuleCodes::Module_StripeIndex(QStringLiteral("SSD")); }

// Writes a DWORD after its backup (a missing key is recorded too, so a restore removes it).
bool backedWrite(const QString& backup, const QString& key, const QString& name, win::DWORD value) {
  // Stays false when Rewrite does not call the lambda, so the result is true only for a write that
  // was tried and reported as done.
  bool written = false;
  TweakWrites::Rewrite(backup, {HKEY_LOCAL_MACHINE, key, name}, [&](win::HKEY root, const QString& k, const QString& n) {
    written = quib_REG::Reg_WriteDWord(root, k, n, value);
  });
  return written;
}

const QStringList& telemetryServices() {
  static const QStringList s = {QStringLiteral("DiagTrack"), QStringLiteral("dmwappushsvc")};
  return s;
}

} // namespace

// These names serve twice: as the control to ask the reader for, and as the proposal's Code. Six
// of them are found in the policies table in apply(), and the services and the task have their own
// branches there. A name added here alone would be proposed but could not be applied.
const QStringList& TASS::PrivacyControls() {
  static const QStringList names = {
      QStringLiteral("CheckBox_AllowTelemetry_HKLM"),          QStringLiteral("CheckBox_AITEnable"),
      QStringLiteral("CheckBox_Telemetry_Services"),           QStringLiteral("CheckBox_Telemetry_DisableTask"),
      QStringLiteral("CheckBox_PreventHandwritingDataSharing"), QStringLiteral("CheckBox_PreventHandwritingErrorReports"),
      QStringLiteral("CheckBox_AdvertisingInfo_HKLM"),         QStringLiteral("CheckBox_DisableInventory")};
  return names;
}

// Code is the identity: a second proposal with the same code is turned down and the first one
// keeps its texts. The result tells whether it was added.
bool TASS::Add_Proposal(const QString& code, int imageIndex, const QString& title, const QString& description,
                        const QString& effects) {
  for (const TTreeData_ASS& n : Nodes)
    if (n.Code == code)
      return false;
  TTreeData_ASS n;
  n.Code = code;
  n.ImageIndex = imageIndex;
  n.Title = title;
  n.Description = description;
  n.Effects = effects;
  Nodes.append(n);
  return true;
}

// Makes a proposal for a service, with its display name in place of %1, or else the fallback, or
// else the service name. The code is built as Service_, the name and the suffix, for example
// Service_lmhosts_OFF. apply() splits it again at the last underscore, and WarningText compares it
// with exact case, so the spelling in the callers' tables matters.
void TASS::serviceProposal(const QString& service, const QString& fallback, const QString& suffix, int icon,
                           const QString& title, const QString& description, const QString& effects) {
  QString name = quib_services::Service_GetDisplayName(service);
  if (name.isEmpty())
    name = fallback.isEmpty() ? service : fallback;
  QString t = title;
  t.replace(QStringLiteral("%1"), name);
  Add_Proposal(QStringLiteral("Service_") + service + QLatin1Char('_') + suffix, icon, t, description, effects);
}

// Starts from an empty list, so earlier proposals and their ticks are gone. An answer of 0 skips
// its subject; 1 becomes true and 2 false, so Network = 2 calls Search_Network(false). The order
// of the calls is the order of the rows in the window.
void TASS::Search(const TASSAnswers& a, const PrivacyReader& reader) {
  Nodes.clear();
  if (a.Network > 0) Search_Network(a.Network == 1);
  if (a.Remote > 0) Search_Remote(a.Remote == 1);
  if (a.DOS > 0) Search_DOS(a.DOS == 1);
  if (a.WindowsSearch > 0) Search_WindowsSearch(a.WindowsSearch == 1);
  if (a.Laptop > 0) Search_Laptop(a.Laptop);
  if (a.SSD) Search_SSD();
  if (a.Privacy) Search_Privacy(reader);
  Search_Other();
}

// Proposes a start for a stopped service when the answer is yes, and a stop for a running one when
// it is no. What counts is whether the service runs now, not its start type: with no, a stopped
// service set to automatic gives no proposal.
void TASS::Search_Network(bool yes) {
  const struct { const char* name; const char* fallback; } services[] = {
      {"SharedAccess", "Shared Access"}, {"RemoteRegistry", "Remote Registry"}, {"lmhosts", "TCP/IP-NetBIOS-Helper"},
      {"Browser", "Computer Browser"}, {"netlogon", "Netlogon"}};
  for (const auto& s : services) {
    const QString name = QLatin1String(s.name);
    if (!quib_strings::Service_KeyExists(name))
      continue;
    const bool running = quib_services::Service_IsRunning(name);
    if (yes && !running)
      serviceProposal(name, QLatin1String(s.fallback), QStringLiteral("ON"), 126, PM::MESSAGE_ASS_SERVICE_ON,
                      PM::MESSAGE_ASS_NETWORK_DESC, PM::MESSAGE_ASS_ADDON_SECURITY_DEC);
    else if (!yes && running)
      serviceProposal(name, QLatin1String(s.fallback), QStringLiteral("OFF"), 126, PM::MESSAGE_ASS_SERVICE_OFF,
                      PM::MESSAGE_ASS_NETWORK_DESC, PM::MESSAGE_ASS_ADDON_SECURITY_INC);
  }
}

void TASS::Search_Remote(bool yes) {
  // The state is read while the table is built, once for each switch. REMOTE3 looks at a value
  // that denies, so 0 there means that connections are allowed. Without the value it counts as
  // off.
  const struct { const char* code; bool active; const QString* on; const QString* off; const QString* desc; } switches[] = {
      {"REMOTE1", activeUnless(kTerminal, QStringLiteral("fAllowFullControl"), 0), &PM::MESSAGE_ASS_REMOTE1_ON,
       &PM::MESSAGE_ASS_REMOTE1_OFF, &PM::MESSAGE_ASS_REMOTE1_DESC},
      {"REMOTE2", activeWhen(kTerminal, QStringLiteral("fAllowToGetHelp"), 1), &PM::MESSAGE_ASS_REMOTE2_ON,
       &PM::MESSAGE_ASS_REMOTE2_OFF, &PM::MESSAGE_ASS_REMOTE2_DESC},
      {"REMOTE3", activeWhen(kTerminal, QStringLiteral("fDenyTSConnections"), 0), &PM::MESSAGE_ASS_REMOTE3_ON,
       &PM::MESSAGE_ASS_REMOTE3_OFF, &PM::MESSAGE_ASS_REMOTE2_DESC},
  };
  for (const auto& s : switches) {
    if (yes && !s.active)
      Add_Proposal(QLatin1String(s.code) + QStringLiteral("_ON"), 140, *s.on, *s.desc, PM::MESSAGE_ASS_ADDON_SECURITY_DEC);
    else if (!yes && s.active)
      Add_Proposal(QLatin1String(s.code) + QStringLiteral("_OFF"), 140, *s.off, *s.desc, PM::MESSAGE_ASS_ADDON_SECURITY_INC);
  }
  // An empty fallback makes serviceProposal use the service name when there is no display name.
  const struct { const char* name; const char* fallback; } services[] = {
      {"TermService", "Terminal Service"}, {"UmRdpService", ""}, {"SessionEnv", ""}};
  for (const auto& s : services) {
    const QString name = QLatin1String(s.name);
    if (!quib_strings::Service_KeyExists(name))
      continue;
    const bool running = quib_services::Service_IsRunning(name);
    if (yes && !running)
      serviceProposal(name, QLatin1String(s.fallback), QStringLiteral("ON"), 140, PM::MESSAGE_ASS_SERVICE_ON,
                      PM::MESSAGE_ASS_TERMSERVICE_DESC, PM::MESSAGE_ASS_ADDON_SECURITY_DEC);
    else if (!yes && running)
      serviceProposal(name, QLatin1String(s.fallback), QStringLiteral("OFF"), 140, PM::MESSAGE_ASS_SERVICE_OFF,
                      PM::MESSAGE_ASS_TERMSERVICE_DESC, PM::MESSAGE_ASS_ADDON_SECURITY_INC);
  }
}

// The registry value disables the short names, so active means that it is missing or not 1. Yes
// then leads to DOS1_ON, for which apply() writes 0, and no leads to DOS1_OFF, which writes 1.
void TASS::Search_DOS(bool yes) {
  const QString name = QStringLiteral("NtfsDisable8dot3NameCreation");
  const bool active = activeUnless(kFileSystem, name, 1);
  // Offered as Windows offers it, saying what it does under Wine.
  const bool unread = WineUnread::IsUnread(kFileSystem, name);
  // Only the title and the effects get the remark; the code and what is written stay the same.
  const auto title = [&](const QString& t) -> QString { return unread ? t + QStringLiteral(" (") + PM::MESSAGE_WINE_UNREAD_SHORT + u')' : t; };
  const auto effects = [&](const QString& e) -> QString { return unread ? e + u' ' + WineUnread::Note({name}) : e; };
  if (yes && !active)
    Add_Proposal(QStringLiteral("DOS1_ON"), 184, title(PM::MESSAGE_ASS_DOS1_ON), PM::MESSAGE_ASS_DOS1_DESC,
                 effects(PM::MESSAGE_ASS_ADDON_PERFORMANCE_DEC));
  else if (!yes && active)
    Add_Proposal(QStringLiteral("DOS1_OFF"), 184, title(PM::MESSAGE_ASS_DOS1_OFF), PM::MESSAGE_ASS_DOS1_DESC,
                 effects(PM::MESSAGE_ASS_ADDON_PERFORMANCE_INC));
}

// The same rule as in Search_Network for a single service: a proposal comes up only when the wish
// and the running state differ.
void TASS::Search_WindowsSearch(bool yes) {
  const QString name = QStringLiteral("WSearch");
  if (!quib_strings::Service_KeyExists(name))
    return;
  const bool running = quib_services::Service_IsRunning(name);
  if (yes && !running)
    serviceProposal(name, QStringLiteral("Windows Search"), QStringLiteral("ON"), 197, PM::MESSAGE_ASS_SERVICE_ON,
                    PM::MESSAGE_ASS_WSEARCH_DESC, PM::MESSAGE_ASS_ADDON_PERFORMANCE_DEC);
  else if (!yes && running)
    serviceProposal(name, QStringLiteral("Windows Search"), QStringLiteral("OFF"), 197, PM::MESSAGE_ASS_SERVICE_OFF,
                    PM::MESSAGE_ASS_WSEARCH_DESC, PM::MESSAGE_ASS_ADDON_PERFORMANCE_INC);
}

// Takes 1 for desktop, 2 for laptop and 3 for tablet. Start types are the Windows numbers: 2
// automatic, 3 manual, 4 disabled.
void TASS::Search_Laptop(int index) {
  const bool desktop = index == 1, laptop = index == 2, tablet = index == 3;
  const auto off = [&](const QString& name) {
    serviceProposal(name, QString(), QStringLiteral("OFF"), 227, PM::MESSAGE_ASS_SERVICE_OFF,
                    PM::MESSAGE_ASS_DEVICEUSAGE_SERVICE_OFF_DESC, PM::MESSAGE_ASS_ADDON_PERFORMANCE_INC);
  };
  const QString tablets = QStringLiteral("TabletInputService");
  if (quib_strings::Service_KeyExists(tablets)) {
    const qint32 start = quib_strings::Service_ReadStartValue(tablets);
    const bool running = quib_services::Service_IsRunning(tablets);
    // A desktop wants the service disabled. A laptop gets MANUAL only if the service is stopped
    // and neither manual nor disabled: start type 2 and stopped is proposed, 2 and running is left
    // alone. A tablet wants it both automatic and running, so start type 3 gives a proposal even
    // while it runs.
    if (desktop && start != 4)
      off(tablets);
    else if (laptop && !running && start != 3 && start != 4)
      serviceProposal(tablets, QString(), QStringLiteral("MANUAL"), 227, PM::MESSAGE_ASS_SERVICE_MANUAL,
                      PM::MESSAGE_ASS_DEVICEUSAGE_SERVICE_MANUAL_DESC, PM::MESSAGE_ASS_ADDON_PERFORMANCE_INC);
    else if (tablet && (start != 2 || !running))
      serviceProposal(tablets, QString(), QStringLiteral("ON"), 227, PM::MESSAGE_ASS_SERVICE_ON,
                      PM::MESSAGE_ASS_DEVICEUSAGE_SERVICE_ON_DESC, PM::MESSAGE_ASS_ADDON_PERFORMANCE_DEC);
  }
  // The services below are turned off for a desktop only.
  if (!desktop)
    return;
  const QString location = QStringLiteral("lfsvc");
  // Unlike the two services after it, this one is proposed while it is running too.
  if (quib_strings::Service_KeyExists(location) && quib_strings::Service_ReadStartValue(location) != 4)
    off(location);
  for (const QString& name : {QStringLiteral("RmSvc"), QStringLiteral("PhoneSvc")}) {
    if (quib_strings::Service_KeyExists(name) && !quib_services::Service_IsRunning(name) &&
        quib_strings::Service_ReadStartValue(name) != 4)
      off(name);
  }
}

void TASS::Search_SSD() {
  // Start type 3 or 4 is taken as good enough, so a service already set to manual is not proposed,
  // although accepting the proposal would set 4.
  const auto manualOrOff = [](const QString& name) {
    const qint32 s = quib_strings::Service_ReadStartValue(name);
    return s == 3 || s == 4;
  };
  const QString sysMain = QStringLiteral("SysMain");
  if (platform::OsInfo::version().major >= 6 && quib_strings::Service_KeyExists(sysMain) && !manualOrOff(sysMain))
    serviceProposal(sysMain, QString(), QStringLiteral("OFF"), ssdIcon(), PM::MESSAGE_ASS_SUPERFETCH_OFF,
                    PM::MESSAGE_ASS_SUPERFETCH_DESC, PM::MESSAGE_ASS_ADDON_SSD_WRITES_DEC);
  // A missing value leads to the proposal as well; just an existing 0 keeps it away.
  if (!activeWhen(kPrefetch, QStringLiteral("EnablePrefetcher"), 0))
    Add_Proposal(QStringLiteral("PREFETCH_OFF"), ssdIcon(), PM::MESSAGE_ASS_PREFETCH_OFF, PM::MESSAGE_ASS_PREFETCH_DESC,
                 PM::MESSAGE_ASS_ADDON_SSD_WRITES_DEC);
  const QString defrag = QStringLiteral("defragsvc");
  if (quib_strings::Service_KeyExists(defrag) && !manualOrOff(defrag))
    serviceProposal(defrag, QString(), QStringLiteral("OFF"), ssdIcon(), PM::MESSAGE_ASS_DEFRAG_OFF,
                    PM::MESSAGE_ASS_DEFRAG_DESC, PM::MESSAGE_ASS_ADDON_SSD_WRITES_DEC);
}

// Proposes each privacy setting whose box is enabled but not ticked. The state comes from the
// reader the caller gave, or, if that is empty, from a TPrivacySettings read here, which needs
// Windows 10 or later.
void TASS::Search_Privacy(const PrivacyReader& given) {
  PrivacyReader reader = given;
  // Declared outside the if because the lambda made there refers to it and is called in the loop
  // further down.
  TPrivacySettings settings;
  if (!reader) {
    if (!settings.win10OrLater())
      return;
    // Has to come before the lambda is used, which takes the boxes' state from settings.
    settings.GET_INFOS(false);
    reader = [&](const QString& control, PrivacyBox* box) {
      const int row = TPrivacySettings::Win10RowOfControl(control);
      // Row 0 stands for a control without a row, and the loop then skips it.
      if (row == 0)
        return false;
      box->enabled = settings.Win10Box[row].enabled;
      box->checked = settings.Win10Box[row].checked;
      box->caption = TPrivacySettings::Win10Caption(row);
      return true;
    };
  }
  for (const QString& control : PrivacyControls()) {
    PrivacyBox box;
    // A disabled box stands for a setting this machine does not have (no telemetry service,
    // no task): nothing to propose.
    if (!reader(control, &box) || !box.enabled || box.checked)
      continue;
    QString title = box.caption;
    QString description = PM::MESSAGE_ASS_PRIVACY_TELEMETRY_DESC;
    // Two captions carry an explanation in brackets that is too much for a title. The services
    // caption just loses it; the inventory caption has it moved to the description.
    const int paren = title.indexOf(QLatin1Char('('));
    if (control == QLatin1String("CheckBox_Telemetry_Services") && paren >= 0) {
      title = title.left(paren).trimmed();
    } else if (control == QLatin1String("CheckBox_DisableInventory") && paren >= 0) {
      // Takes what follows the bracket and cuts the last character, the closing one: "A (b c)"
      // gives "b c". The qMin keeps the cut at 0 when nothing follows the bracket; the rest is
      // then empty and the general description stays.
      const QString rest = box.caption.mid(paren + 1).chopped(qMin<qsizetype>(1, box.caption.size() - paren - 1));
      title = title.left(paren).trimmed();
      if (!rest.trimmed().isEmpty())
        description = rest.trimmed();
    }
    Add_Proposal(control, privacyIcon(), title, description, PM::MESSAGE_ASS_ADDON_PRIVACY_TELEMETRY);
  }
}

void TASS::Search_Other() {
  // Below the server service's key: only where that service is installed.
  if (!quib_strings::Service_KeyExists(QStringLiteral("lanmanserver")))
    return;
  // Only AutoShareWks decides whether this is proposed, while apply() sets AutoShareServer along
  // with it.
  if (!activeWhen(kLanman, QStringLiteral("AutoShareWks"), 0))
    Add_Proposal(QStringLiteral("AutoShareWks"), 126, PM::MESSAGE_ASS_AUTOSHAREWKS_OFF, PM::MESSAGE_ASS_AUTOSHAREWKS_DESC,
                 PM::MESSAGE_ASS_ADDON_SECURITY_INC);
}

int TASS::CheckedCount() const {
  int n = 0;
  for (const TTreeData_ASS& node : Nodes)
    n += node.Checked ? 1 : 0;
  return n;
}

QString TASS::StatusText() const {
  // Empty is tested first, because 0 checked of 0 would otherwise read as everything checked. The
  // two Counted calls then put in the checked count and the total, for example 3 and 5.
  QString t = Nodes.isEmpty() ? PM::MESSAGEHTML_ASS_STATUS_NONE
              : CheckedCount() == Nodes.size() ? PM::MESSAGEHTML_ASS_STATUS_CHECKED_ALL
                                               : PM::MESSAGEHTML_ASS_STATUS_CHECKED_NOT_ALL;
  t = PM::Counted(PM::Counted(t, CheckedCount()), qint64(Nodes.size()), 2);
  return t;
}

// Gives the text of the question to ask before Optimize, or an empty string if no checked proposal
// calls for one. Three network services and the short names do; with both, the network text comes
// first. The closing question is added once, and only when there is something before it.
QString TASS::WarningText() const {
  bool network = false, dos = false;
  for (const TTreeData_ASS& n : Nodes) {
    if (!n.Checked)
      continue;
    network = network || n.Code == QLatin1String("Service_SharedAccess_OFF") ||
              n.Code == QLatin1String("Service_Browser_OFF") || n.Code == QLatin1String("Service_netlogon_OFF");
    dos = dos || n.Code == QLatin1String("DOS1_OFF");
  }
  QString text;
  if (network)
    text = PM::MESSAGEHTML_ASS_SURE_TO_APPLY_NETWORK;
  if (dos) {
    if (!text.isEmpty())
      text += QStringLiteral("<br><br>");
    text += PM::MESSAGEHTML_ASS_SURE_TO_APPLY_DOS;
  }
  if (!text.isEmpty())
    text += QStringLiteral("<br><br><br>") + PM::MESSAGEHTML_ASS_SURE_TO_APPLY;
  return text;
}

// Carries out one proposal, chosen by its code. True means done, and Optimize then removes the
// node; false leaves it in the list with its tick. Values go through a backup into the given file
// before they are written.
bool TASS::apply(TTreeData_ASS& node, const QString& backup) {
  const QString& code = node.Code;
  if (code.startsWith(QLatin1String("SERVICE_"), Qt::CaseInsensitive)) {
    // 8 is the length of the prefix. Service_lmhosts_OFF leaves lmhosts_OFF, which the last
    // underscore at 7 splits into lmhosts and OFF, giving start type 4. Searching from the end
    // keeps underscores inside a service name intact, and a cut at 0 or below means that the name
    // or the suffix is missing.
    const QString rest = code.mid(8);
    const int cut = rest.lastIndexOf(QLatin1Char('_'));
    if (cut <= 0)
      return false;
    const QString name = rest.left(cut);
    const QString suffix = rest.mid(cut + 1).toUpper();
    // 0 marks an unknown suffix and is turned away below; it must not get into the registry, where
    // it is a start type of its own.
    const win::DWORD start = suffix == QLatin1String("ON") ? 2 : suffix == QLatin1String("OFF") ? 4
                             : suffix == QLatin1String("MANUAL") ? 3 : 0;
    if (start == 0 || !quib_strings::Service_KeyExists(name))
      return false;
    // The lambda writes nothing and just notes that Rewrite got as far as calling it. Without that
    // the start type is not touched.
    bool backed = false;
    TweakWrites::Rewrite(backup, {HKEY_LOCAL_MACHINE, kServicesKey + name, QStringLiteral("Start")},
                         [&](win::HKEY, const QString&, const QString&) { backed = true; });
    if (!backed)
      return false;
    quib_strings::Service_WriteStartValue(name, start);
    // sc.exe's exit code does not count: the start type is what stays.
    if (start != 3)
      quib_apptools2::Run_AndWait(quib_services::Service_CommandLine(start == 2 ? QStringLiteral("start") : QStringLiteral("stop"), name),
                                  quib_apptools2::AppFolder, 0);
    return true;
  }
  if (code == QLatin1String("DOS1_ON") || code == QLatin1String("DOS1_OFF"))
    return backedWrite(backup, kFileSystem, QStringLiteral("NtfsDisable8dot3NameCreation"), code.endsWith(QLatin1String("_ON")) ? 0 : 1);
  if (code == QLatin1String("AutoShareWks")) {
    bool both = true;
    // Rewrite stands left of the && so that it also runs for the second value after the first has
    // failed. Neither value is written unless both calls succeeded.
    for (const QString& name : {QStringLiteral("AutoShareWks"), QStringLiteral("AutoShareServer")})
      both = TweakWrites::Rewrite(backup, {HKEY_LOCAL_MACHINE, kLanman, name}, {}) && both;
    if (!both)
      return false;
    return quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, kLanman, QStringLiteral("AutoShareWks"), 0) &&
           quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, kLanman, QStringLiteral("AutoShareServer"), 0);
  }
  if (code == QLatin1String("PREFETCH_OFF"))
    return backedWrite(backup, kPrefetch, QStringLiteral("EnablePrefetcher"), 0);
  // Must agree with the switches in Search_Remote. REMOTE3 is the reverse of the others, since its
  // value denies: ON writes 0 and OFF writes 1.
  const struct { const char* code; const char* value; win::DWORD v; } remote[] = {
      {"REMOTE1_ON", "fAllowFullControl", 1}, {"REMOTE1_OFF", "fAllowFullControl", 0},
      {"REMOTE2_ON", "fAllowToGetHelp", 1},   {"REMOTE2_OFF", "fAllowToGetHelp", 0},
      {"REMOTE3_ON", "fDenyTSConnections", 0}, {"REMOTE3_OFF", "fDenyTSConnections", 1}};
  for (const auto& r : remote)
    if (code == QLatin1String(r.code))
      return backedWrite(backup, kTerminal, QLatin1String(r.value), r.v);
  // The codes are the names from PrivacyControls. Whether 0 or 1 is the private choice depends on
  // the value: those that allow something get 0, those that prevent or disable something get 1.
  const struct { const char* control; const char* key; const char* value; win::DWORD v; } policies[] = {
      {"CheckBox_AllowTelemetry_HKLM", "Software\\Policies\\Microsoft\\Windows\\DataCollection", "AllowTelemetry", 0},
      {"CheckBox_AITEnable", "Software\\Policies\\Microsoft\\Windows\\AppCompat", "AITEnable", 0},
      {"CheckBox_PreventHandwritingDataSharing", "Software\\Policies\\Microsoft\\Windows\\TabletPC", "PreventHandwritingDataSharing", 1},
      {"CheckBox_PreventHandwritingErrorReports", "Software\\Policies\\Microsoft\\Windows\\HandwritingErrorReports", "PreventHandwritingErrorReports", 1},
      {"CheckBox_AdvertisingInfo_HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", "Enabled", 0},
      {"CheckBox_DisableInventory", "SOFTWARE\\Policies\\Microsoft\\Windows\\AppCompat", "DisableInventory", 1}};
  for (const auto& p : policies)
    if (code == QLatin1String(p.control))
      return backedWrite(backup, QLatin1String(p.key), QLatin1String(p.value), p.v);
  if (code == QLatin1String("CheckBox_Telemetry_Services")) {
    // Only the installed ones, and done only when each of them now starts disabled.
    bool done = false;
    for (const QString& s : telemetryServices()) {
      if (!quib_strings::Service_KeyExists(s))
        continue;
      if (Backup_Registry::Backup_SetDWord(backup, HKEY_LOCAL_MACHINE, kServicesKey + s, QStringLiteral("Start"), 4) ==
          Backup_Registry::BackedChange::NotSaved)
        TweakWrites::CountRefused();
      done = true;
    }
    // The registry is read again and has the last word: with one service at 4 and the other still
    // at 2 the result is false. If neither service is installed, done was never set and the result
    // is false too.
    for (const QString& s : telemetryServices())
      if (quib_strings::Service_KeyExists(s) && quib_strings::Service_ReadStartValue(s) != 4)
        done = false;
    return done;
  }
  if (code == QLatin1String("CheckBox_Telemetry_DisableTask")) {
    const TTaskChange result = TTasks().EnableDisableTask(backup, TPrivacySettings::TelemetryTaskName(), false);
    if (result == TTaskChange::NotSaved)
      TweakWrites::CountRefused();
    // A task that was already disabled counts as done, so the proposal leaves the list.
    return result == TTaskChange::Done || result == TTaskChange::Unchanged;
  }
  // An unknown code changes nothing, and its node stays in the list.
  return false;
}

// Applies the checked proposals one after another into a single new backup file. A failure does
// not stop the others. Without a file name it returns before anything is changed.
TASS::OptimizeResult TASS::Optimize() {
  LastBackupFile = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"),
                                                       QStringLiteral("ASS"));
  if (LastBackupFile.isEmpty())
    return OptimizeResult::NoBackup;
  // Throws away what earlier work left in the counter, so that the count taken after the loop
  // belongs to this run.
  TweakWrites::TakeRefused();
  for (TTreeData_ASS& n : Nodes)
    if (n.Checked)
      n.Done = apply(n, LastBackupFile);
  const bool refused = TweakWrites::TakeRefused() > 0;
  // The changes are made by now, so a failure to write the backup's description is logged and does
  // not end the run.
  try {
    Backup_Registry::Backup_WriteInfo(LastBackupFile, QStringLiteral("ASS"), QStringLiteral("AUTO"), QString(), true);
  } catch (const Backup_Registry::BackupError& e) {
    qDebug().noquote() << QStringLiteral("*** ASS: ") + QString::fromStdString(e.what());
  }
  Backup_Registry::Backup_UpdateInfo(LastBackupFile);
  // Nodes that failed stay with their tick, which is what CheckedCount finds below: 5 checked and
  // 1 failed leaves 1, so SomeLeft. Unchecked nodes stay too but do not count.
  Nodes.removeIf([](const TTreeData_ASS& n) { return n.Done; });
  // A refused backup is reported ahead of SomeLeft, even if other proposals went through.
  if (refused)
    return OptimizeResult::BackupFailed;
  return CheckedCount() > 0 ? OptimizeResult::SomeLeft : OptimizeResult::AllDone;
}
