#pragma once
// The TCP/IP values of the internet tuner: the adapter list, the state of every control as
// read from the registry, writing them back through the open backup, the connection-type
// profiles and the backup of a run. The window mirrors these states in its controls.
#include <QString>
#include <QStringList>

class TITSettings {
public:
  // Radio choices, numbered as the window's radio buttons.
  enum MTUChoice { MTU_Windows = 1, MTU_Fixed = 2 };
  enum NagleChoice { Nagle_Default = 1, Nagle_Off = 2, Nagle_On = 3 };
  enum RWINChoice { RWIN_Windows = 1, RWIN_FromMTU = 2, RWIN_Fixed = 3 };
  enum TTLChoice { TTL_Windows = 1, TTL_Fixed = 2 };

  // Spin ranges of the window; read values are clamped into them as the spins would.
  static constexpr qint64 MTUMin = 44, MTUMax = 2000000000;
  static constexpr qint64 RWINMin = 44, RWINMax = 999999999;
  static constexpr qint64 TTLMin = 1, TTLMax = 9999;
  static constexpr qint64 QoSMin = 1, QoSMax = 80;

  static constexpr int ConnectionTypes = 16;

  static const QString Parameters;  // SYSTEM\CurrentControlSet\Services\Tcpip\Parameters
  static const QString Interfaces;  // ...\Parameters\Interfaces
  static const QString Network;     // SYSTEM\CurrentControlSet\Control\Network\{4D36E972-...}
  static const QString MSMQ;        // SOFTWARE\Microsoft\MSMQ\Parameters
  static const QString Psched;      // SOFTWARE\Policies\Microsoft\Windows\Psched

  // Adapters: interface GUIDs (subkeys of Interfaces) and their names at the same index.
  QStringList TCP_IP_INTERFACES;
  QStringList TCP_IP_ADAPTERNAMES;
  // The adapter combo's entry: 0 all adapters, k > 0 interface k - 1.
  int Adapter = 0;

  int MTU = MTU_Windows;
  qint64 MTUValue = 1500;
  int Nagle = Nagle_Default;
  int RWIN = RWIN_Windows;
  qint64 RWINValue = 8760;
  int TTL = TTL_Windows;
  qint64 TTLValue = 32;
  bool PMTUDiscovery = false;
  bool PMTUBlackHole = false;
  bool SackOpts = false;
  bool Tcp1323Opts = false;
  bool QoS = true;
  qint64 QoSValue = 20;

  // Makes the adapter lists anew; names are trimmed and unnamed interfaces dropped. Sets
  // Adapter to the preselected entry (the last "WLAN" one, else the last "LAN-" one, else 0).
  void READ_ADAPTERS();
  // The combo texts: allAdapters first, then the names; empty when there is no interface.
  QStringList AdapterEntries(const QString& allAdapters) const;
  // The keys of the selected entry that the adapter values are read from (the first) and
  // written to; none when there is no interface, so nothing is written then.
  QStringList TargetKeys() const;
  bool HasAdapter() const { return !TCP_IP_INTERFACES.isEmpty(); }

  // Controls from the registry (first the defaults, then the values found). A missing switch
  // shows what Windows does without it: path-MTU discovery, SACK and the RFC 1323 options on,
  // black-hole detection off.
  void GET_ADAPTER_SETTINGS();
  void GET_SYSTEM();
  // Writes into the open backup what differs from the last read (everything when nothing was
  // read). A value whose backup entry could not be written is left as it is.
  // SET_ADAPTER_SETTINGS reads the Nagle choice back from the first target key.
  void SET_ADAPTER_SETTINGS(const QString& backupFile);
  void SET_SYSTEM(const QString& backupFile);

  // The receive window a write uses: (MTU - 40) * 4 for RWIN_FromMTU, else RWINValue.
  qint64 RWINToWrite() const;

  // The message text of a connection type (0..15), in the dialog's order.
  static QString ConnectionTypeText(int type);
  // Index of a combo text among the connection types; -1 when none.
  static int ConnectionTypeOf(const QString& text);
  // Puts a connection type's profile on the values; with disableQoS a checked QoS is cleared
  // too. The number of values it changed.
  int ApplyProfile(int type, bool disableQoS);
  // The Windows defaults of a reset: Windows decides MTU, RWIN and TTL; QoS on with 20 %.
  void SetWindowsDefaults();

  // A new backup of module "IT" with its action ("IT_MANUELL", "IT_RESET", "IT_AUTO") and
  // display text; empty when none could be made.
  [[nodiscard]] static QString OpenBackup(const QString& action, const QString& display = QString());
  // Completes the backup (one that saved nothing leaves no companion file).
  // False when a setting was left as it was because its old state could not be saved.
  [[nodiscard]] static bool FinishBackup(const QString& backupFile);
  // What the run backed up so far.
  static int PendingChanges();

  // The last automatic run's choices under Options; -1 / empty when not stored.
  static int LastAutoOption();
  static QString LastAutoAdapter(bool* exists = nullptr);
  static void StoreLastAuto(int option, const QString& adapter);

private:
  // The values as the last read found them (or the last write left them): a write changes
  // only what differs from them, so an untouched control leaves its value, or its absence.
  struct Values {
    int MTU = MTU_Windows;
    qint64 MTUValue = 1500;
    int Nagle = Nagle_Default;
    int RWIN = RWIN_Windows;
    qint64 RWINValue = 8760;
    int TTL = TTL_Windows;
    qint64 TTLValue = 32;
    bool PMTUDiscovery = false, PMTUBlackHole = false, SackOpts = false, Tcp1323Opts = false, QoS = true;
    qint64 QoSValue = 20;
  };
  Values current() const;
  Values m_read;
  bool m_adapterRead = false;
  bool m_systemRead = false;
};
