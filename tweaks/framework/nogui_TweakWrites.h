#pragma once
// The write kinds of the settings windows, so that a settings row is one line. Every kind
// records the old state into the open backup first and changes the registry only when that
// entry was written; a row whose control is disabled writes nothing. HKCU locations are
// redirected to the interactive user's hive at every access; a "+W" location is also written
// below Wow6432Node on win64, with its own entry first.
#include "foundation/StepOutcome.h"
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace TweakWrites {

using win::DWORD;
using win::HKEY;

// One registry value. An empty name is the key's default value.
struct Loc {
  HKEY root = 0;
  QString key;
  QString name;
  bool plusW = false;  // also below Wow6432Node on win64 (the machine's keys only)
};

// The key with "Wow6432Node" after its first segment ("Software\A" -> "Software\Wow6432Node\A").
QString Wow6432Key(const QString& key);

// The value's registry type; 0 when it is missing.
DWORD TypeOf(HKEY root, const QString& key, const QString& name);
// Writes a number or a text in the type oldType names (the value's type before the write, 0
// for none): a number into a string value as its digits, whole-number text into a REG_DWORD as
// its number, text into a REG_EXPAND_SZ as such. A value of no type takes REG_DWORD for a
// number and REG_SZ for a text, as Windows keeps them.
bool PutDWord(HKEY root, const QString& key, const QString& name, DWORD value, DWORD oldType);
bool PutText(HKEY root, const QString& key, const QString& name, const QString& text, DWORD oldType);

// Read rules.
bool Exists(const Loc& loc);                        // exists
bool KeyExists(HKEY root, const QString& key);      // exists (a key)
bool Equals(const Loc& loc, qint32 n);              // = n
qint32 Int(const Loc& loc);                         // int n (missing reads 0)
QString Text(const Loc& loc);                       // text s
// REG_BINARY / REG_NONE bytes; empty when missing or of another type.
QByteArray Binary(const Loc& loc);

// Steps of a rewrite, guarded or key-backed row, called with the (redirected) place to act on.
using ValueSteps = std::function<void(HKEY root, const QString& key, const QString& name)>;
using KeySteps = std::function<void(HKEY root, const QString& key)>;

// if-changed a/b: the number a when on, b when off, written only when missing or holding
// another number; a value kept as text keeps its type.
void IfChanged(const QString& backup, const Loc& loc, bool on, DWORD a, DWORD b,
               bool enabled = true);
// The same with the value itself.
void SetDWord(const QString& backup, const Loc& loc, DWORD value, bool enabled = true);
// text-if-changed: written only when missing or of other text; a REG_DWORD value takes a
// whole number as its number, a REG_EXPAND_SZ stays one.
void TextIfChanged(const QString& backup, const Loc& loc, const QString& text,
                   bool enabled = true);
// REG_BINARY written only when missing, of another type or other bytes.
void SetBinary(const QString& backup, const Loc& loc, const QByteArray& bytes,
               bool enabled = true);
// flag: backup entry, then the value deleted and written anew as REG_DWORD 1 / 0; nothing
// when every location reads as asked already.
void Flag(const QString& backup, const Loc& loc, bool on, bool enabled = true);
// rewrite: backup entry, then the row's steps. guarded: the same; both act only when the
// entry was written. True when the steps ran (for every location of the row).
bool Rewrite(const QString& backup, const Loc& loc, const ValueSteps& steps, bool enabled = true);
bool Guarded(const QString& backup, const Loc& loc, const ValueSteps& steps, bool enabled = true);
// delete-backed: when the value exists, backup entry, then deleted.
void DeleteBacked(const QString& backup, const Loc& loc, bool enabled = true);
// key-backed: backup of the whole key, then the steps (only when the backup was written).
bool KeyBacked(const QString& backup, HKEY root, const QString& key, const KeySteps& steps,
               bool enabled = true);
// Deletes a key with its subtree after backing it up; nothing when it does not exist.
void DeleteKeyBacked(const QString& backup, HKEY root, const QString& key, bool enabled = true);

// Places left as they were because their backup entry (or the write) failed, counted since
// the last call; a window takes the count after its run and tells the user when it is not 0.
int TakeRefused();
// The same count without taking it.
int Refused();
// Counts one such place (for rows that save and write by themselves).
void CountRefused();
// What the writes since the last call did to the machine, as the registry answered: each place
// whose value (or key) really changed is done (a rewrite that wrote what was there already is
// no change), each write the registry refused is noted with its reason (a read-only hive names
// its file and the remedy). A window takes it after its run and says what it holds: a refusal,
// a restart for a change, or that nothing changed.
StepOutcome TakeOutcome();
// The same once the registry saved the changes: those of a hive whose save failed become
// refusals with its reason.
StepOutcome TakeConfirmedOutcome();
// The same without taking it.
const StepOutcome& Outcome();
// Notes one write of Root\Key (value Name) the registry refused (for rows that write by
// themselves).
void CountRefusedWrite(HKEY root, const QString& key, const QString& name);
// A place in a file class the machine does not have (HKCR\Piffile on a machine without it):
// the writes leave it alone rather than make the class for one value, and a window shows its
// control off limits.
bool ClassMissing(HKEY root, const QString& key);
// The same answer as the class's name ("Piffile"); empty when the place may be written.
QString MissingClass(HKEY root, const QString& key);
// Counts one change of Root\Key (for rows that write by themselves), by its hive's save.
void CountChanged(HKEY root, const QString& key);
// Notes a change that is no registry write (a task's definition file) as the layer answered
// it: done, or refused with Reason.
void CountFileChange(bool done, const QString& item, win::DWORD reason = 0);

} // namespace TweakWrites
