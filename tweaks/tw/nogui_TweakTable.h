#pragma once
// The settings of the tweaking window as data: one row per control (or radio group) with its
// registry place, read rule, default, write kind and gate. TTweakSettings holds the control
// states by object name and runs the rows of a category for GET_INFOS_ and SET_INFOS_; rows
// with an algorithm of their own carry engine functions. The window mirrors the states.
#include "platform/WinTypes.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TTweakSettings;
struct TTweakRow;

namespace TweakTable {

// The control of a row. A radio group is stored under its first button's name; its value
// is the index of the selected button.
enum class Ctl { Check, Radio, Spin, Edit };

// How the stored value turns into a check box state (n / s are the row's operands).
enum class Read {
  Skip,          // not read: the default stands
  Eq,            // = n
  NotEq,         // on unless = n
  Int,           // int n (missing reads 0)
  NotInt,        // on unless int n
  Text,          // text s (exact)
  TextUpper,     // upper-cased text is s
  NotTextUpper,  // on unless the upper-cased text is s (missing reads on)
  NotText,       // on unless the text is s
  Exists,        // the value exists
  NotEmpty,      // the text is not empty
  ExistsNonZero, // exists and does not read 0
  KeyExists,     // the key exists
  KeyMissing,    // the key does not exist
  RadioValue,    // radio: the button whose index + n the value reads, when it exists
  RadioSpin,     // radio of two: button 2 and the spin when the value exists and is not 0
  RadioExists,   // radio of two: button 2 and the spin when the value exists
  SpinIfExists,  // spin: the value when it exists, else n
  EditText,      // edit: the text
  EditExpand,    // edit: the text with variables expanded, taken when not empty
  Byte,          // on unless the value has exactly one byte that is not n
  Custom,        // the row's own function
};

// What a state writes.
struct Act {
  enum T { None, Delete, DWord, Text, Spin, EditText, Byte } t = None;
  quint32 v = 0;
  const char* s = nullptr;
};

// The write kinds of the settings windows (see TweakWrites).
enum class Kind {
  None,        // not written
  IfChanged,   // DWord/Spin if changed; Delete is delete-backed
  TextIfChanged,
  Flag,
  Rewrite,     // backup entry, then the act (delete first when the row says so)
  Guarded,
  Custom,
};

enum class Gate {
  Any,
  XPOnly,         // major version below 6
  VistaOrLater,   // major version 6 and up
  Win7Only,       // 7 but not 8
  Vista7Only,     // Vista or 7
  VistaBefore10,  // Vista to 8.1
  Win7OrLater,
  Win7NotWin11,
  Win8OrLater,
  Win8NotWin11,
  Before10,
  Win10OrLater,
  NotWin11,
  Win11,
  Office,         // an Office version was found
  Outlook,        // an Outlook version was found
  OldIE,          // before Windows 8 with Internet Explorer 9 or older
  OldIE7,         // the same with Internet Explorer 7 or older
};

constexpr int kRead = -2;  // default: read as in read mode
constexpr int kKept = -3;  // default: the control keeps its state

using Fn = void (*)(TTweakSettings& s, const TTweakRow& row, bool setToDefaults);
using WriteFn = void (*)(TTweakSettings& s, const TTweakRow& row);

} // namespace TweakTable

struct TTweakRow {
  const char* category = "";
  const char* control = "";  // radio: the button names joined by '|'
  TweakTable::Ctl ctl = TweakTable::Ctl::Check;
  win::HKEY root = 0;
  const char* key = "";
  const char* name = "";
  bool plusW = false;
  TweakTable::Read read = TweakTable::Read::Skip;
  qint32 n = 0;
  const char* s = "";
  int def = 0;          // check: 0/1, radio: index, spin: value; or kRead / kKept
  TweakTable::Kind kind = TweakTable::Kind::None;
  bool deleteFirst = false;  // rewrite / guarded: delete the value before writing
  TweakTable::Act acts[4] = {};  // check: off, on; radio: per button
  TweakTable::Gate gate = TweakTable::Gate::Any;
  int disabledState = -1;    // check state shown when the gate fails (-1: untouched)
  const char* spin = nullptr;  // companion spin edit or edit
  int spinDef = TweakTable::kKept;
  int lo = 0, hi = 0;        // spin range
  TweakTable::Fn get = nullptr;       // Read::Custom
  TweakTable::WriteFn set = nullptr;  // Kind::Custom
  TweakTable::Gate writeGate = TweakTable::Gate::Any;  // written only when this holds too
  bool skipEmpty = false;    // an empty edit writes nothing
  bool writeDisabled = false;  // written also while its control is disabled
  int keyBase = 0;           // key below: 0 as it stands, 1 Office, 2 Outlook, 3 Office policy
  const char* uses = nullptr;  // further controls the row's own functions read ('|'-joined)
  bool selfChecked = false;  // the row's writer compares its controls with the read itself

  // Builders, so that a row of the table stays one line.
  TTweakRow& W() { plusW = true; return *this; }
  TTweakRow& Del() { deleteFirst = true; return *this; }
  TTweakRow& G(TweakTable::Gate g, int shown = -1) { gate = g; disabledState = shown; return *this; }
  TTweakRow& WG(TweakTable::Gate g) { writeGate = g; return *this; }
  TTweakRow& With(const char* companion, int d, int from, int to) {
    spin = companion; spinDef = d; lo = from; hi = to; return *this;
  }
  TTweakRow& Own(TweakTable::Fn g, TweakTable::WriteFn w) {
    if (g) { get = g; read = TweakTable::Read::Custom; }
    if (w) { set = w; kind = TweakTable::Kind::Custom; }
    return *this;
  }
  TTweakRow& NoEmpty() { skipEmpty = true; return *this; }
  TTweakRow& Always() { writeDisabled = true; return *this; }
  TTweakRow& Base(int b) { keyBase = b; return *this; }
  TTweakRow& Uses(const char* names) { uses = names; return *this; }
  TTweakRow& SelfChecked() { selfChecked = true; return *this; }
  TTweakRow& N(qint32 v) { n = v; return *this; }
  TTweakRow& S(const char* v) { s = v; return *this; }
};

// One control's state.
struct TTweakControl {
  bool checked = false;
  int value = 0;  // spin value, radio index
  QString text;
  bool enabled = true;
  bool visible = true;
  // The file class the machine lacks that keeps the control off (the writes would make it).
  QString missingClass;
};

class TTweakSettings {
public:
  TTweakSettings();

  // Every row of every category, in category order and then row order.
  static const QList<TTweakRow>& Rows();
  static QList<const TTweakRow*> RowsOf(const QString& category);
  // The radio buttons of a row (one name for other controls).
  static QStringList Controls(const TTweakRow& row);
  // Every control whose state a row writes: its own, its companion and what it uses.
  static QStringList StateNames(const TTweakRow& row);

  // The states by control name.
  QHash<QString, TTweakControl> C;
  TTweakControl& operator[](const QString& name) { return C[name]; }
  bool On(const QString& name) const { return C.value(name).checked; }

  // The backup of the running Apply or Defaults.
  QString backupfile;

  // The states the last read showed (after the window's controls took them), by control name.
  // Apply and Defaults write a row only when one of its controls differs from them: a value the
  // user never touched keeps its form, or its absence. A control never read counts as changed.
  QHash<QString, TTweakControl> ReadStates;
  bool Changed(const QString& control) const;
  bool RowChanged(const TTweakRow& row) const;
  // Takes the current states of every control read so far as the read ones (the window calls
  // this once its controls show them).
  void KeepReadStates();

  // Version facts, taken from the machine at construction (or set by a test).
  int major = 10;
  int minor = 0;
  int servicePack = 0;
  bool win7 = true, win8 = true, win10 = true, win11 = false;
  bool win64 = true;
  int ie = 6;  // major version of Internet Explorer
  void TakeVersion();
  bool GateHolds(TweakTable::Gate g) const;

  // Fields of the window the rows share.
  bool Old_AutoLogON_Checked = false;
  QString Old_AutoLogON_Password;
  bool ANYTHING_CHANGED_FOR_BCDEDIT = false;
  // The boot store as the last read found it: -1 not read, 0 unreadable, 1 read; and the
  // boxes' states it gave (by control name).
  int bootStore = -1;
  QHash<QString, bool> bootStates;
  // The boot commands the last Apply ran, in order (for the log and the tests).
  QStringList bootCommands;
  // Office and Outlook of the last read (newest version first).
  QString OUTLOOK_VERSIONKEY;
  bool OUTLOOK_FOUND = false;
  QString OFFICE_VERSIONKEY;
  bool OFFICE_FOUND = false;
  QString POLICYOFFICE_VERSIONKEY;
  // The key of a row, after its base.
  QString KeyOf(const TTweakRow& row) const;
  // Firefox profile folder of the last read; empty when there is none.
  QString FIREFOX_PATH;
  // Before the first change to a Firefox file of this backup: the state of all four files
  // (a missing one recorded as absent). False when it could not be saved; nothing may change.
  bool SaveFirefoxFiles();
  // The backup that holds the Firefox files' state, and the one that could not take it.
  QString FirefoxSavedIn, FirefoxRefusedIn;
  // Set when a row needs a message (empty password of the auto logon).
  QString pendingWarning;

  void GetInfos(const QString& category, bool setToDefaults);
  void SetInfos(const QString& category);

  // One row (exposed for the table tests).
  void ReadRow(const TTweakRow& row, bool setToDefaults);
  void WriteRow(const TTweakRow& row);
};
