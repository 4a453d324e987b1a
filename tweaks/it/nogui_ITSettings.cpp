/*
 * Holds the TCP/IP values as plain fields and moves them between those fields and the registry.
 * READ_ADAPTERS comes first, because the adapter methods work on its list; the GET methods then
 * fill the fields and keep a copy in m_read. ApplyProfile and SetWindowsDefaults change only the
 * fields. To write, a caller takes a file name from OpenBackup, passes it to the SET methods,
 * which compare the fields with m_read and write just the differences, and ends with FinishBackup.
 * An empty file name makes the SET methods return without writing.
 */
#include "tweaks/it/nogui_ITSettings.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "tweaks/framework/nogui_TweakWrites.h"

#include <QDebug>
#include <QScopeGuard>
#include <optional>

namespace PM = ProjectMessages;
using win::HKEY_LOCAL_MACHINE;

// All these paths are relative to HKEY_LOCAL_MACHINE.
const QString TITSettings::Parameters = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters");
const QString TITSettings::Interfaces =
    QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces");
// Windows keeps the visible name of a connection below this key, in <interface GUID>\Connection;
// READ_ADAPTERS looks the names up there.
const QString TITSettings::Network =
    QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}");
const QString TITSettings::MSMQ = QStringLiteral("SOFTWARE\\Microsoft\\MSMQ\\Parameters");
const QString TITSettings::Psched = QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Psched");

namespace {

// A REG_DWORD of four bytes, as the signed number the controls take; none when the value is
// missing or of another type or size (it then reads as the table's default).
std::optional<qint32> dword(const QString& key, const char* name) {
  // Type and size are checked before the read, so a string stored under the same name counts as
  // missing instead of giving a random number.
  const QString n = QLatin1String(name);
  win::DWORD size = 0, type = 0;
  if (!quib_REG::Reg_ValueInfo(HKEY_LOCAL_MACHINE, key, n, size, type) || type != win::REG_DWORD || size != 4)
    return std::nullopt;
  return quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, key, n);
}

qint64 clampTo(qint64 v, qint64 lo, qint64 hi) { return qBound(lo, v, hi); }

// Backup entry first; the steps only run when it was written.
void backed(const QString& backup, const QString& key, const char* name,
            const std::function<void(const QString& key, const QString& name)>& steps) {
  TweakWrites::Rewrite(backup, {HKEY_LOCAL_MACHINE, key, QLatin1String(name)},
                       [&](win::HKEY, const QString& k, const QString& n) { steps(k, n); });
}

// With write false the value ends up missing, which is how "Windows decides" is stored; the value
// argument is then ignored, so callers may pass -1.
void deleteThenWrite(const QString& backup, const QString& key, const char* name, bool write, qint64 value) {
  backed(backup, key, name, [&](const QString& k, const QString& n) {
    quib_REG::Reg_DeleteValue(HKEY_LOCAL_MACHINE, k, n);
    if (write)
      quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, k, n, win::DWORD(value));
  });
}

// The settings for one connection type. 0 in mtu and -1 in ttlSpin are markers, not values to be
// written.
struct Profile {
  int mtu;      // 0: Windows decides, spin unchanged
  int ttlMode;  // TTL_Windows / TTL_Fixed
  int ttlSpin;  // -1: unchanged
  int rwin;
  bool tcp1323;
};

// Indexed by connection type, in the same order as the texts in ConnectionTypeText; a new type
// needs a row in both at the same position. Each rwin is a whole multiple of the packet size less
// 40 bytes of IP and TCP headers: 4288 is 8 * 536 for MTU 576, 11616 is 8 * 1452 for 1492, and
// 186880 is 128 * 1460 for the usual 1500. Windows above 65535 bytes depend on TCP window scaling,
// so those rows have tcp1323 set.
const Profile kProfiles[TITSettings::ConnectionTypes] = {
    {576, TITSettings::TTL_Windows, 32, 4288, false},    {576, TITSettings::TTL_Windows, 32, 6432, false},
    {1492, TITSettings::TTL_Windows, -1, 11616, true},   {1492, TITSettings::TTL_Fixed, 64, 34848, true},
    {1492, TITSettings::TTL_Fixed, 64, 46464, true},     {1492, TITSettings::TTL_Fixed, 64, 58080, true},
    {1492, TITSettings::TTL_Fixed, 64, 69696, true},     {1492, TITSettings::TTL_Fixed, 64, 92928, true},
    {1492, TITSettings::TTL_Fixed, 64, 185856, true},    {1492, TITSettings::TTL_Fixed, 64, 371712, true},
    {1492, TITSettings::TTL_Fixed, 64, 743424, true},    {0, TITSettings::TTL_Fixed, 64, 186880, true},
    {0, TITSettings::TTL_Fixed, 64, 186880, true},       {0, TITSettings::TTL_Fixed, 64, 186880, true},
    {0, TITSettings::TTL_Fixed, 64, 186880, true},       {0, TITSettings::TTL_Fixed, 64, 186880, true},
};

// Counts only real changes, so applying a profile that is already set gives 0. Field and value
// must have exactly the same type for T to be deduced, hence the int and qint64 casts in
// ApplyProfile.
template <class T>
void change(T& field, T value, int& count) {
  if (field != value) {
    field = value;
    ++count;
  }
}

} // namespace

// Rebuilds the two parallel lists, where entry i of both belongs to the same adapter, and
// preselects one. Without the Interfaces key both lists stay empty and Adapter stays 0.
void TITSettings::READ_ADAPTERS() {
  TCP_IP_INTERFACES.clear();
  TCP_IP_ADAPTERNAMES.clear();
  Adapter = 0;
  QStringList guids;
  if (!quib_REG::Reg_KeyExists(HKEY_LOCAL_MACHINE, Interfaces) ||
      !quib_REG::Reg_GetSubKeyNames(HKEY_LOCAL_MACHINE, Interfaces, guids))
    return;
  for (const QString& guid : guids) {
    const QString name = quib_REG::Reg_ReadString(
        HKEY_LOCAL_MACHINE, Network + QLatin1Char('\\') + guid + QStringLiteral("\\Connection"),
        QStringLiteral("Name")).trimmed();
    // An interface without a connection name is left out of both lists, which keeps their indexes
    // aligned.
    if (name.isEmpty())
      continue;
    TCP_IP_INTERFACES << guid;
    TCP_IP_ADAPTERNAMES << name;
  }
  // The last name containing WLAN wins, in upper or lower case; only without one does the last
  // name containing "LAN-" count.
  int pick = -1;
  for (int i = 0; i < TCP_IP_ADAPTERNAMES.size(); ++i)
    if (TCP_IP_ADAPTERNAMES[i].toUpper().contains(QLatin1String("WLAN")))
      pick = i;
  if (pick < 0)
    for (int i = 0; i < TCP_IP_ADAPTERNAMES.size(); ++i)
      if (TCP_IP_ADAPTERNAMES[i].toUpper().contains(QLatin1String("LAN-")))
        pick = i;
  // 0 stands for all adapters, so list positions are shifted by one. For "Ethernet" and "WLAN"
  // pick is 1 and Adapter becomes 2; with no match pick is -1 and Adapter becomes 0.
  Adapter = pick + 1;
}

// The entry for all adapters comes first, so a row number in this list equals the value of
// Adapter.
QStringList TITSettings::AdapterEntries(const QString& allAdapters) const {
  if (TCP_IP_INTERFACES.isEmpty())
    return {};
  return QStringList{allAdapters} + TCP_IP_ADAPTERNAMES;
}

QStringList TITSettings::TargetKeys() const {
  // The bare Interfaces key is read by neither Windows nor Wine: without an adapter there is no
  // key for the adapter's values.
  if (TCP_IP_INTERFACES.isEmpty())
    return {};
  QStringList keys;
  // 0 and any number outside the list mean every adapter; Adapter 2 gives the single key of
  // TCP_IP_INTERFACES[1].
  if (Adapter <= 0 || Adapter > TCP_IP_INTERFACES.size()) {
    for (const QString& guid : TCP_IP_INTERFACES)
      keys << Interfaces + QLatin1Char('\\') + guid;
  } else {
    keys << Interfaces + QLatin1Char('\\') + TCP_IP_INTERFACES[Adapter - 1];
  }
  return keys;
}

// Reads one key only: when all adapters are selected, the first one stands for all of them.
void TITSettings::GET_ADAPTER_SETTINGS() {
  MTU = MTU_Windows;
  MTUValue = 1500;
  Nagle = Nagle_Default;
  // Runs on every way out, so the early return without an adapter also leaves a valid copy for the
  // later comparison.
  const auto keep = qScopeGuard([this] {
    m_read.MTU = MTU;
    m_read.MTUValue = MTUValue;
    m_read.Nagle = Nagle;
    m_adapterRead = true;
  });
  if (TCP_IP_INTERFACES.isEmpty())
    return;  // no adapter: the choices show the Windows defaults
  const QString key = TargetKeys().constFirst();
  // A stored 0 is treated like a missing value: Windows decides.
  if (const auto v = dword(key, "MTU"); v && *v != 0) {
    MTU = MTU_Fixed;
    MTUValue = clampTo(*v, MTUMin, MTUMax);
  }
  // 1 means Nagle off and anything above 1 means on; a missing value, 0 or a negative number
  // leaves the default.
  if (const auto v = dword(key, "TcpAckFrequency")) {
    if (*v == 1)
      Nagle = Nagle_Off;
    else if (*v > 1)
      Nagle = Nagle_On;
  }
}

// The order must follow the members of Values. Many of them have compatible types, so a swapped
// pair could compile unnoticed.
TITSettings::Values TITSettings::current() const {
  return {MTU, MTUValue, Nagle, RWIN, RWINValue, TTL, TTLValue, PMTUDiscovery, PMTUBlackHole, SackOpts, Tcp1323Opts,
          QoS, QoSValue};
}

// Sets the Windows defaults first and then overrides them with what the registry holds, so no
// field keeps a value from an earlier read.
void TITSettings::GET_SYSTEM() {
  RWIN = RWIN_Windows;
  RWINValue = 8760;
  TTL = TTL_Windows;
  TTLValue = 32;
  QoS = true;
  QoSValue = 20;
  if (const auto v = dword(Parameters, "TcpWindowSize"); v && *v != 0) {
    RWIN = RWIN_Fixed;
    RWINValue = clampTo(*v, RWINMin, RWINMax);
  }
  if (const auto v = dword(Parameters, "DefaultTTL")) {
    TTL = TTL_Fixed;
    TTLValue = clampTo(*v, TTLMin, TTLMax);
  }
  // A missing switch reads as Windows' own default.
  PMTUDiscovery = dword(Parameters, "EnablePMTUDiscovery").value_or(1) == 1;
  PMTUBlackHole = dword(Parameters, "EnablePMTUBHDetect").value_or(0) == 1;
  SackOpts = dword(Parameters, "SackOpts").value_or(1) == 1;
  // Any number except 0 counts as on. A stored 1 therefore shows as on and stays 1 until the
  // switch itself is changed.
  Tcp1323Opts = dword(Parameters, "Tcp1323Opts").value_or(3) != 0;
  // 0 switches QoS off, but QoSValue keeps 20, so the field still has a usable number when QoS is
  // switched on again.
  if (const auto v = dword(Psched, "NonBestEffortLimit")) {
    QoS = *v != 0;
    if (QoS)
      QoSValue = clampTo(*v, QoSMin, QoSMax);
  }
  // Only the global values are copied. MTU and Nagle in m_read belong to GET_ADAPTER_SETTINGS, and
  // overwriting them here would hide a pending adapter change from SET_ADAPTER_SETTINGS.
  const Values read = current();
  m_read.RWIN = read.RWIN;
  m_read.RWINValue = read.RWINValue;
  m_read.TTL = read.TTL;
  m_read.TTLValue = read.TTLValue;
  m_read.PMTUDiscovery = read.PMTUDiscovery;
  m_read.PMTUBlackHole = read.PMTUBlackHole;
  m_read.SackOpts = read.SackOpts;
  m_read.Tcp1323Opts = read.Tcp1323Opts;
  m_read.QoS = read.QoS;
  m_read.QoSValue = read.QoSValue;
  m_systemRead = true;
}

void TITSettings::SET_ADAPTER_SETTINGS(const QString& backupFile) {
  if (backupFile.isEmpty())
    return;  // nothing is written without a backup
  if (!HasAdapter()) {
    GET_ADAPTER_SETTINGS();  // nothing to write to: the choices show what the machine does
    return;
  }
  // A fixed 1500 is handled like "Windows decides": the value is removed, not written.
  const bool fixedMtu = MTU == MTU_Fixed && MTUValue != 1500;
  // Compares the effect, not the choice: going from Windows to a fixed 1500 is no change, from
  // 1492 to 1400 it is. Before the first read there is nothing to compare with, so everything
  // counts as changed.
  const bool mtuChanged = !m_adapterRead || fixedMtu != (m_read.MTU == MTU_Fixed && m_read.MTUValue != 1500) ||
                          (fixedMtu && MTUValue != m_read.MTUValue);
  const bool nagleChanged = !m_adapterRead || Nagle != m_read.Nagle;
  for (const QString& key : TargetKeys()) {
    if (mtuChanged)
      deleteThenWrite(backupFile, key, "MTU", fixedMtu, MTUValue);
    if (!nagleChanged)
      continue;
    backed(backupFile, key, "TcpAckFrequency", [this](const QString& k, const QString& n) {
      if (Nagle == Nagle_Default)
        quib_REG::Reg_DeleteValue(HKEY_LOCAL_MACHINE, k, n);
      else
        quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, k, n, Nagle == Nagle_Off ? 1 : 2);
    });
    // This value lies under the MSMQ key, not under the adapter, and has other numbers: off is 1
    // and on is 0, while TcpAckFrequency gets 1 and 2.
    backed(backupFile, MSMQ, "TCPNoDelay", [this](const QString& k, const QString& n) {
      if (Nagle == Nagle_Default)
        quib_REG::Reg_DeleteValue(HKEY_LOCAL_MACHINE, k, n);
      else
        quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, k, n, Nagle == Nagle_Off ? 1 : 0);
    });
  }
  m_read.MTU = MTU;
  m_read.MTUValue = MTUValue;
  // The Nagle choice as the first target now holds it.
  Nagle = Nagle_Default;
  const auto keep = qScopeGuard([this] {
    m_read.Nagle = Nagle;
    m_adapterRead = true;
  });
  if (TCP_IP_INTERFACES.isEmpty())
    return;
  // Read back from the registry instead of kept from the choice, so a write that did not take
  // effect shows in the field.
  if (const auto v = dword(TargetKeys().constFirst(), "TcpAckFrequency")) {
    if (*v == 1)
      Nagle = Nagle_Off;
    else if (*v > 1)
      Nagle = Nagle_On;
  }
}

// Four packets of MTU less 40 bytes of headers each: MTU 1500 gives 5840, MTU 1492 gives 5808.
qint64 TITSettings::RWINToWrite() const { return RWIN == RWIN_FromMTU ? MTUValue * 4 - 160 : RWINValue; }

void TITSettings::SET_SYSTEM(const QString& backupFile) {
  if (backupFile.isEmpty())
    return;
  // What each value would hold now and after the last read; only a difference is written.
  const Values was = m_read;
  // -1 means that the value should be missing. The default 8760 gives -1 as well, so choosing it
  // by hand removes the value just as the Windows choice does.
  const auto rwinOf = [](const Values& v) -> qint64 {
    const qint64 rwin = v.RWIN == RWIN_FromMTU ? v.MTUValue * 4 - 160 : v.RWINValue;
    return v.RWIN != RWIN_Windows && rwin != 8760 ? rwin : -1;
  };
  const auto ttlOf = [](const Values& v) -> qint64 { return v.TTL == TTL_Fixed && v.TTLValue != 32 ? v.TTLValue : -1; };
  // Off and the limit share one number: off is 0, on is the limit itself. A changed limit while
  // QoS is off is therefore no difference.
  const auto qosOf = [](const Values& v) -> qint64 { return v.QoS ? v.QoSValue : 0; };
  const Values now = current();
  // Without an earlier GET_SYSTEM, m_read says nothing about the machine, so every value is
  // written.
  const bool all = !m_systemRead;
  if (all || rwinOf(now) != rwinOf(was)) {
    const qint64 rwin = rwinOf(now);
    // Both window values always change together; with rwin at -1 both are deleted and the -1
    // itself is never stored.
    deleteThenWrite(backupFile, Parameters, "TcpWindowSize", rwin >= 0, rwin);
    deleteThenWrite(backupFile, Parameters, "GlobalMaxTcpWindowSize", rwin >= 0, rwin);
  }
  if (all || ttlOf(now) != ttlOf(was))
    deleteThenWrite(backupFile, Parameters, "DefaultTTL", ttlOf(now) >= 0, TTLValue);
  // The switches are written as 1 or 0 in either state, never left missing once changed.
  if (all || now.PMTUDiscovery != was.PMTUDiscovery)
    deleteThenWrite(backupFile, Parameters, "EnablePMTUDiscovery", true, PMTUDiscovery ? 1 : 0);
  if (all || now.PMTUBlackHole != was.PMTUBlackHole)
    deleteThenWrite(backupFile, Parameters, "EnablePMTUBHDetect", true, PMTUBlackHole ? 1 : 0);
  if (all || now.SackOpts != was.SackOpts)
    deleteThenWrite(backupFile, Parameters, "SackOpts", true, SackOpts ? 1 : 0);
  if (all || now.Tcp1323Opts != was.Tcp1323Opts)
    backed(backupFile, Parameters, "Tcp1323Opts", [this](const QString& k, const QString& n) {
      quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, k, n, Tcp1323Opts ? 3 : 0);
    });
  if (all || qosOf(now) != qosOf(was))
    backed(backupFile, Psched, "NonBestEffortLimit", [this](const QString& k, const QString& n) {
      quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, k, n, QoS ? win::DWORD(QoSValue) : 0);
    });
  // The adapter part of m_read is put back because this method did not write it. Otherwise an MTU
  // or Nagle change still waiting would look as if it were stored, and SET_ADAPTER_SETTINGS would
  // skip it.
  const Values adapter = m_read;
  m_read = now;
  m_read.MTU = adapter.MTU;
  m_read.MTUValue = adapter.MTUValue;
  m_read.Nagle = adapter.Nagle;
  m_systemRead = true;
}

QString TITSettings::ConnectionTypeText(int type) {
  // Pointers instead of copies, so the texts are taken at each call and follow a later change of
  // the message strings.
  static const QString* const texts[ConnectionTypes] = {
      &PM::MESSAGE_IT_AUTO_TYP_ANALOG,   &PM::MESSAGE_IT_AUTO_TYP_ISDN,     &PM::MESSAGE_IT_AUTO_TYP_WLAN,
      &PM::MESSAGE_IT_AUTO_TYP_DSL768,   &PM::MESSAGE_IT_AUTO_TYP_DSL1000,  &PM::MESSAGE_IT_AUTO_TYP_DSL2000,
      &PM::MESSAGE_IT_AUTO_TYP_DSL4000,  &PM::MESSAGE_IT_AUTO_TYP_DSL6000,  &PM::MESSAGE_IT_AUTO_TYP_DSL12000,
      &PM::MESSAGE_IT_AUTO_TYP_DSL16000, &PM::MESSAGE_IT_AUTO_TYP_VDSL,     &PM::MESSAGE_IT_AUTO_TYP_30K,
      &PM::MESSAGE_IT_AUTO_TYP_100K,     &PM::MESSAGE_IT_AUTO_TYP_200K,     &PM::MESSAGE_IT_AUTO_TYP_LTE,
      &PM::MESSAGE_IT_AUTO_TYP_LAN};
  return type >= 0 && type < ConnectionTypes ? *texts[type] : QString();
}

// The reverse of ConnectionTypeText. It needs the exact text in the current language; anything
// else gives -1.
int TITSettings::ConnectionTypeOf(const QString& text) {
  for (int i = 0; i < ConnectionTypes; ++i)
    if (ConnectionTypeText(i) == text)
      return i;
  return -1;
}

// Changes fields only and returns how many differed; an unknown type changes nothing and gives 0.
// Type 2, for example, sets MTU 1492 and RWIN 11616 and leaves the TTL to Windows without touching
// TTLValue.
int TITSettings::ApplyProfile(int type, bool disableQoS) {
  if (type < 0 || type >= ConnectionTypes)
    return 0;
  const Profile& p = kProfiles[type];
  int count = 0;
  if (p.mtu) {
    change(MTU, int(MTU_Fixed), count);
    change(MTUValue, qint64(p.mtu), count);
  } else {
    change(MTU, int(MTU_Windows), count);
  }
  change(TTL, p.ttlMode, count);
  if (p.ttlSpin > 0)
    change(TTLValue, qint64(p.ttlSpin), count);
  change(RWIN, int(RWIN_Fixed), count);
  change(RWINValue, qint64(p.rwin), count);
  change(PMTUDiscovery, true, count);
  change(Tcp1323Opts, p.tcp1323, count);
  // False leaves QoS as it is; it does not switch it on.
  if (disableQoS)
    change(QoS, false, count);
  return count;
}

// Changes only the fields; the registry follows with the next SET calls. The MTU, RWIN and TTL
// numbers stay, as they are not written while the choice is Windows.
void TITSettings::SetWindowsDefaults() {
  MTU = MTU_Windows;
  RWIN = RWIN_Windows;
  TTL = TTL_Windows;
  QoS = true;
  QoSValue = 20;
}

// Returns the file name for the SET methods, or an empty string when no backup can be made, which
// stops them from writing.
QString TITSettings::OpenBackup(const QString& action, const QString& display) {
  const QString file = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"),
                                                           QStringLiteral("IT"));
  if (file.isEmpty())
    return {};
  // The result is dropped on purpose: taking the count here clears refusals of earlier work, so
  // FinishBackup reports on this run alone.
  TweakWrites::TakeRefused();
  // The companion file first: a folder that takes no file fails here, before any change.
  try {
    Backup_Registry::Backup_WriteInfo(file, QStringLiteral("IT"), action, display, true);
  } catch (const Backup_Registry::BackupError& e) {
    qDebug().noquote() << QStringLiteral("*** IT: ") + QString::fromStdString(e.what());
    return {};
  }
  return file;
}

// True when no write was refused since OpenBackup. Reading the count also clears it, so a second
// call cannot repeat the answer.
bool TITSettings::FinishBackup(const QString& backupFile) {
  if (!backupFile.isEmpty())
    Backup_Registry::Backup_UpdateInfo(backupFile);
  return TweakWrites::TakeRefused() == 0;
}

int TITSettings::PendingChanges() { return Backup_Registry::PendingSavedKeys + Backup_Registry::PendingSavedValues; }

// -1 means nothing stored yet; 0 could not serve for that, as it is a valid type number.
int TITSettings::LastAutoOption() {
  if (!quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("IT_LastAuto_OptionUsed")))
    return -1;
  return quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("IT_LastAuto_OptionUsed"));
}

// exists may be null; it lets a caller tell a missing value from a stored empty name.
QString TITSettings::LastAutoAdapter(bool* exists) {
  const bool there =
      quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("IT_LastAuto_AdapterUsed"));
  if (exists)
    *exists = there;
  return there ? quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("IT_LastAuto_AdapterUsed"))
               : QString();
}

// Written directly and not through backed(), so these two values get no entry in the backup of the
// run.
void TITSettings::StoreLastAuto(int option, const QString& adapter) {
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("IT_LastAuto_OptionUsed"),
                           win::DWORD(option));
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("IT_LastAuto_AdapterUsed"), adapter);
}
