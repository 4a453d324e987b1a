#include "tweaks/framework/nogui_TweakWrites.h"

#include "foundation/Backup_Registry.h"
#include "foundation/RegistryChanges.h"
#include "foundation/global.h"
#include "foundation/nogui_WineUnread.h"
#include "foundation/quib_REG.h"
#include "platform/RegFile.h"
#include "platform/WinReg.h"
#include "foundation/quib_apptools2.h"

#include <QList>
#include <QStringList>
#include <cstdint>
#include <cstring>
#include <utility>

namespace TweakWrites {

namespace {

int g_refused = 0;     // GUI thread only, as the backup store
StepOutcome g_outcome;  // the same
RegistryChanges g_changes(g_outcome);  // its registry changes, each by its hive's save

// A value as it stands: missing, or its type and bytes.
QByteArray valueState(HKEY root, const QString& key, const QString& name) {
  HKEY h = 0;
  if (win::RegOpenKeyExW(root, key, 0, quib_REG::Reg_ReadAccess(), &h) != win::ERROR_SUCCESS)
    return QByteArrayLiteral("-");
  DWORD type = 0;
  QByteArray data;
  const win::LONG r = win::RegQueryValue(h, name, &type, &data);
  win::RegCloseKey(h);
  return r == win::ERROR_SUCCESS ? QByteArray::number(type) + ':' + data : QByteArrayLiteral("-");
}

// A key with its values and subkeys as it stands; "-" when it is missing.
QByteArray keyState(HKEY root, const QString& key) {
  HKEY h = 0;
  if (win::RegOpenKeyExW(root, key, 0, quib_REG::Reg_ReadAccess(), &h) != win::ERROR_SUCCESS)
    return QByteArrayLiteral("-");
  QByteArray out = "[";
  QString name;
  DWORD type = 0;
  QByteArray data;
  for (DWORD i = 0; win::RegEnumValueW(h, i, &name, &type, &data) == win::ERROR_SUCCESS; ++i)
    out += name.toUtf8() + '=' + QByteArray::number(type) + ':' + data + '\n';
  QStringList subKeys;
  for (DWORD i = 0; win::RegEnumKeyExW(h, i, &name, nullptr) == win::ERROR_SUCCESS; ++i)
    subKeys << name;
  win::RegCloseKey(h);
  for (const QString& s : subKeys)
    out += s.toUtf8() + keyState(root, key + QLatin1Char('\\') + s);
  return out + ']';
}

// A value of a file class goes only into a class the machine has: a class made for one value
// (HKCR\Piffile holding only IsShortCut) is one that machine never had.
QString missingClassAt(HKEY root, const QString& key) {
  if (root != win::HKEY_CLASSES_ROOT)
    return QString();
  const QString cls = key.section(QLatin1Char('\\'), 0, 0);
  return cls.isEmpty() || quib_REG::Reg_KeyExists(root, cls) ? QString() : cls;
}

bool ClassMissingAt(HKEY root, const QString& key) { return !missingClassAt(root, key).isEmpty(); }

// The places a location stands for: itself, and its Wow6432Node twin for +W on win64; each
// redirected when it lies in HKCU. Only the machine's branch has a 32-bit twin: the current
// user's Software is one key for both views on Windows, a twin there is read by nothing, and
// Wine sends every 32-bit program into it once it exists.
QList<Loc> places(const Loc& loc) {
  if (ClassMissingAt(loc.root, loc.key))
    return {};
  QList<Loc> out{loc};
  if (loc.plusW && loc.root == win::HKEY_LOCAL_MACHINE && quib_apptools2::Is_Wow64()) {
    Loc w = loc;
    w.key = Wow6432Key(loc.key);
    out.append(w);
  }
  for (Loc& l : out)
    global::Redirect_CurrentUser(l.root, l.key);
  return out;
}

Loc redirected(const Loc& loc) {
  Loc l = loc;
  global::Redirect_CurrentUser(l.root, l.key);
  return l;
}

// A write into a key that does not exist creates it with its missing parents. The backup
// then also records the first missing one as absent, so a restore removes what was created
// and the hive is as before. False when that entry could not be written.
bool guardMissingKeys(const QString& backup, HKEY root, const QString& key) {
  const QString missing = Backup_Registry::Backup_FirstMissingKey(root, key);
  if (missing.isEmpty())
    return true;
  if (!Backup_Registry::Backup_AppendToRegFile(Backup_Registry::Backup_EntryForMissingKey(root, missing), backup))
    return false;
  ++Backup_Registry::PendingSavedKeys;
  return true;
}

bool backupValue(const QString& backup, const Loc& l) {
  return guardMissingKeys(backup, l.root, l.key) &&
         Backup_Registry::Backup_RegistryValue(l.root, l.key, l.name, true, backup);
}

// Steps that write by themselves say nothing of their writes: a place they left as it was in a
// hive this user may not write was refused by it.
void noteSteps(bool changed, HKEY root, const QString& key, const QString& name) {
  if (changed)
    CountChanged(root, key);
  else if (!win::RegReadOnlyHiveFile(root, key).isEmpty())
    CountRefusedWrite(root, key, name);
}

bool backedSteps(const QString& backup, const Loc& loc, const ValueSteps& steps, bool enabled) {
  if (!enabled)
    return false;
  bool all = true;
  for (const Loc& l : places(loc)) {
    if (!backupValue(backup, l)) {
      all = false;  // left as it is: nothing changes without its entry
      CountRefused();
      continue;
    }
    if (steps) {
      const QByteArray before = valueState(l.root, l.key, l.name);
      steps(l.root, l.key, l.name);
      const bool changed = valueState(l.root, l.key, l.name) != before;
      noteSteps(changed, l.root, l.key, l.name);
      // A message names only what the registry took.
      if (changed && l.root == win::HKEY_LOCAL_MACHINE)
        WineUnread::NoteWrite(l.key, l.name);
    }
  }
  return all;
}

// One entry that deletes the key and then makes it again as it is now: what the steps add to
// an existing key goes with the restore too (an import alone only merges).
bool wholeKeyEntry(const QString& backup, HKEY root, const QString& key) {
  if (backup.isEmpty())
    return Backup_Registry::Backup_RegistryKey(root, key, backup);
  const QString rootText = quib_REG::Reg_RootKeyToName(root);
  QString body;
  if (rootText.isEmpty() || !platform::RegFile::nameFits(key) ||
      platform::RegFile::exportKey(root, key, win::KEY_WOW64_64KEY, &body) != win::ERROR_SUCCESS)
    return false;
  if (!Backup_Registry::Backup_AppendToRegFile(
          QStringLiteral("[-") + rootText + QLatin1Char('\\') + key + QStringLiteral("]\r\n\r\n") + body, backup))
    return false;
  ++Backup_Registry::PendingSavedKeys;
  return true;
}

// A setter's answer: a place left because its entry could not be saved is counted; a change
// goes into the record as done, a write the registry refused with its reason.
void note(Backup_Registry::BackedChange change, HKEY root, const QString& key, const QString& name) {
  switch (change) {
  case Backup_Registry::BackedChange::NotSaved: CountRefused(); break;
  case Backup_Registry::BackedChange::Changed: CountChanged(root, key); break;
  case Backup_Registry::BackedChange::WriteFailed: CountRefusedWrite(root, key, name); break;
  case Backup_Registry::BackedChange::Unchanged: break;
  }
}

bool isText(DWORD type) { return type == win::REG_SZ || type == win::REG_EXPAND_SZ; }

// A whole number that fits a REG_DWORD, as text.
bool dwordText(const QString& text, DWORD* v) {
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  if (!ok || n < qint64(INT32_MIN) || n > qint64(UINT32_MAX))
    return false;
  *v = DWORD(n);
  return true;
}

// The backed write of a number or a text in the type the value has.
Backup_Registry::BackedChange setKeepingType(const QString& backup, const Loc& l, bool number, DWORD v,
                                             const QString& text) {
  using Backup_Registry::BackedChange;
  const DWORD type = TypeOf(l.root, l.key, l.name);
  DWORD n = v;
  if (number ? !isText(type) : (type == win::REG_DWORD && dwordText(text, &n)))
    return Backup_Registry::Backup_SetDWord(backup, l.root, l.key, l.name, n);
  const QString t = number ? QString::number(v) : text;
  if (type != win::REG_EXPAND_SZ)
    return Backup_Registry::Backup_SetString(backup, l.root, l.key, l.name, t);
  if (quib_REG::Reg_ReadString(l.root, l.key, l.name) == t)
    return BackedChange::Unchanged;
  if (!Backup_Registry::Backup_RegistryValue(l.root, l.key, l.name, true, backup))
    return BackedChange::NotSaved;
  return quib_REG::Reg_WriteExpandString(l.root, l.key, l.name, t) ? BackedChange::Changed : BackedChange::WriteFailed;
}

} // namespace

int TakeRefused() { return std::exchange(g_refused, 0); }

int Refused() { return g_refused; }

void CountRefused() { ++g_refused; }

StepOutcome TakeOutcome() {
  g_changes.forget();
  return std::exchange(g_outcome, StepOutcome());
}

StepOutcome TakeConfirmedOutcome() {
  g_changes.confirm();
  return TakeOutcome();
}

const StepOutcome& Outcome() { return g_outcome; }

void CountRefusedWrite(HKEY root, const QString& key, const QString& name) {
  // The registry's setters answer yes or no; a no is what Windows answers a write it refuses.
  g_outcome.refusedKey(root, key, win::ERROR_ACCESS_DENIED, name.isEmpty() ? key : key + QLatin1Char('\\') + name);
}

bool ClassMissing(HKEY root, const QString& key) { return ClassMissingAt(root, key); }

QString MissingClass(HKEY root, const QString& key) { return missingClassAt(root, key); }

void CountChanged(HKEY root, const QString& key) { g_changes.done(root, key); }

void CountFileChange(bool done, const QString& item, win::DWORD reason) {
  if (done)
    g_outcome.done();
  else
    g_outcome.refused(reason ? reason : win::DWORD(win::ERROR_ACCESS_DENIED), item);
}

DWORD TypeOf(HKEY root, const QString& key, const QString& name) {
  DWORD size = 0, type = 0;
  return quib_REG::Reg_ValueInfo(root, key, name, size, type) ? type : 0;
}

bool PutDWord(HKEY root, const QString& key, const QString& name, DWORD value, DWORD oldType) {
  if (oldType == win::REG_EXPAND_SZ)
    return quib_REG::Reg_WriteExpandString(root, key, name, QString::number(value));
  if (oldType == win::REG_SZ)
    return quib_REG::Reg_WriteString(root, key, name, QString::number(value));
  return quib_REG::Reg_WriteDWord(root, key, name, value);
}

bool PutText(HKEY root, const QString& key, const QString& name, const QString& text, DWORD oldType) {
  DWORD n = 0;
  if (oldType == win::REG_DWORD && dwordText(text, &n))
    return quib_REG::Reg_WriteDWord(root, key, name, n);
  if (oldType == win::REG_EXPAND_SZ)
    return quib_REG::Reg_WriteExpandString(root, key, name, text);
  return quib_REG::Reg_WriteString(root, key, name, text);
}

QString Wow6432Key(const QString& key) {
  const int slash = key.indexOf(QLatin1Char('\\'));
  if (slash < 0)
    return key + QStringLiteral("\\Wow6432Node");
  return key.left(slash) + QStringLiteral("\\Wow6432Node") + key.mid(slash);
}

bool Exists(const Loc& loc) {
  const Loc l = redirected(loc);
  return quib_REG::Reg_ValueExists(l.root, l.key, l.name);
}

bool KeyExists(HKEY root, const QString& key) {
  QString k = key;
  global::Redirect_CurrentUser(root, k);
  return quib_REG::Reg_KeyExists(root, k);
}

bool Equals(const Loc& loc, qint32 n) {
  const Loc l = redirected(loc);
  return quib_REG::Reg_ValueEqualsInteger(l.root, l.key, l.name, n);
}

qint32 Int(const Loc& loc) {
  const Loc l = redirected(loc);
  return quib_REG::Reg_ReadInteger(l.root, l.key, l.name);
}

QString Text(const Loc& loc) {
  const Loc l = redirected(loc);
  return quib_REG::Reg_ReadString(l.root, l.key, l.name);
}

QByteArray Binary(const Loc& loc) {
  const Loc l = redirected(loc);
  const int n = quib_REG::Reg_ReadBinary(l.root, l.key, l.name);
  return QByteArray(reinterpret_cast<const char*>(quib_REG::Reg_BinaryBuffer), n);
}

void IfChanged(const QString& backup, const Loc& loc, bool on, DWORD a, DWORD b, bool enabled) {
  SetDWord(backup, loc, on ? a : b, enabled);
}

void SetDWord(const QString& backup, const Loc& loc, DWORD value, bool enabled) {
  if (!enabled)
    return;
  for (const Loc& l : places(loc)) {
    if (guardMissingKeys(backup, l.root, l.key))
      note(setKeepingType(backup, l, true, value, QString()), l.root, l.key, l.name);
    else
      CountRefused();
  }
}

void TextIfChanged(const QString& backup, const Loc& loc, const QString& text, bool enabled) {
  if (!enabled)
    return;
  for (const Loc& l : places(loc)) {
    if (guardMissingKeys(backup, l.root, l.key))
      note(setKeepingType(backup, l, false, 0, text), l.root, l.key, l.name);
    else
      CountRefused();
  }
}

void SetBinary(const QString& backup, const Loc& loc, const QByteArray& bytes, bool enabled) {
  if (!enabled || bytes.size() > quib_REG::Reg_BinaryBufferSize)
    return;
  for (const Loc& l : places(loc)) {
    // The shared buffer is filled anew for each place: a backup may have used it meanwhile.
    if (!guardMissingKeys(backup, l.root, l.key)) {
      CountRefused();
      continue;
    }
    std::memcpy(quib_REG::Reg_BinaryBuffer, bytes.constData(), size_t(bytes.size()));
    note(Backup_Registry::Backup_SetBinary(backup, l.root, l.key, l.name, int(bytes.size())), l.root, l.key, l.name);
  }
}

void Flag(const QString& backup, const Loc& loc, bool on, bool enabled) {
  // A flag that already reads as asked is left as it is: no write and no backup entry, so an
  // Apply that changes nothing leaves nothing behind.
  bool same = enabled;
  for (const Loc& l : places(loc))
    same = same && TypeOf(l.root, l.key, l.name) == win::REG_DWORD &&
           quib_REG::Reg_ValueEqualsInteger(l.root, l.key, l.name, on ? 1 : 0);
  if (same)
    return;
  backedSteps(backup, loc, [on](HKEY root, const QString& key, const QString& name) {
    const DWORD type = TypeOf(root, key, name);
    quib_REG::Reg_DeleteValue(root, key, name);
    PutDWord(root, key, name, on ? 1 : 0, type);
  }, enabled);
}

bool Rewrite(const QString& backup, const Loc& loc, const ValueSteps& steps, bool enabled) {
  return backedSteps(backup, loc, steps, enabled);
}

bool Guarded(const QString& backup, const Loc& loc, const ValueSteps& steps, bool enabled) {
  return backedSteps(backup, loc, steps, enabled);
}

void DeleteBacked(const QString& backup, const Loc& loc, bool enabled) {
  if (!enabled)
    return;
  for (const Loc& l : places(loc))
    note(Backup_Registry::Backup_DeleteValue(backup, l.root, l.key, l.name), l.root, l.key, l.name);
}

bool KeyBacked(const QString& backup, HKEY root, const QString& key, const KeySteps& steps,
               bool enabled) {
  if (!enabled)
    return false;
  if (ClassMissingAt(root, key))
    return false;
  QString k = key;
  global::Redirect_CurrentUser(root, k);
  const bool backedUp = quib_REG::Reg_KeyExists(root, k) ? wholeKeyEntry(backup, root, k)
                                                         : guardMissingKeys(backup, root, k);
  if (!backedUp) {
    CountRefused();
    return false;
  }
  if (steps) {
    const QByteArray before = keyState(root, k);
    steps(root, k);
    noteSteps(keyState(root, k) != before, root, k, QString());
  }
  return true;
}

void DeleteKeyBacked(const QString& backup, HKEY root, const QString& key, bool enabled) {
  if (!enabled)
    return;
  QString k = key;
  global::Redirect_CurrentUser(root, k);
  note(Backup_Registry::Backup_DeleteKey(backup, root, k), root, k, QString());
}

} // namespace TweakWrites
