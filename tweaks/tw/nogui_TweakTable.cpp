/*
 * Carries the states of the tweaking window's controls to and from the registry, driven by the
 * rows of a table. GetInfos reads a category row by row through ReadRow and keeps a copy of the
 * result in ReadStates. SetInfos compares the present states with that copy and gives the changed
 * rows to WriteRow, which uses the TweakWrites functions or the row's own setter. Gates tie a row
 * to the Windows version or to programs found, so both must be known before it is read. A category
 * should be read before it is applied, since a control without a read state counts as changed.
 */
#include "tweaks/tw/nogui_TweakTable.h"

#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "platform/OsInfo.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "tweaks/tw/nogui_TweakRows.h"

#include <algorithm>

using namespace TweakTable;
namespace TW = TweakWrites;

namespace {

// Goes through KeyOf, so rows below a detected Office or Outlook version get their full key.
TW::Loc loc(const TTweakSettings& s, const TTweakRow& r) {
  return {r.root, s.KeyOf(r), QString::fromLatin1(r.name), r.plusW};
}

bool checkRule(const TTweakSettings& s, const TTweakRow& r) {
  const TW::Loc l = loc(s, r);
  const QString text = QString::fromLatin1(r.s);
  switch (r.read) {
    case Read::Eq: return TW::Equals(l, r.n);
    case Read::NotEq: return !TW::Equals(l, r.n);
    case Read::Int: return TW::Int(l) == r.n;
    case Read::NotInt: return TW::Int(l) != r.n;
    case Read::Text: return TW::Text(l) == text;
    // Only the stored text is upper-cased, so the row's own text has to be in capitals to match.
    case Read::TextUpper: return TW::Text(l).toUpper() == text;
    case Read::NotTextUpper: return TW::Text(l).toUpper() != text;
    case Read::NotText: return TW::Text(l) != text;
    case Read::Exists: return TW::Exists(l);
    case Read::NotEmpty: return !TW::Text(l).isEmpty();
    case Read::ExistsNonZero: return TW::Exists(l) && TW::Int(l) != 0;
    case Read::KeyExists: return TW::KeyExists(r.root, l.key);
    case Read::KeyMissing: return !TW::KeyExists(r.root, l.key);
    case Read::Byte: {
      // With 1 as the row's number, a stored byte 01 is on and 00 is off. A missing value or one
      // of another length is on whatever the number.
      const QByteArray b = TW::Binary(l);
      return !TW::Exists(l) || b.size() != 1 || quint8(b.at(0)) == quint32(r.n);
    }
    default: return false;
  }
}

// The steps of an act on one place; a value rewritten keeps the type it had.
void runAct(const TTweakRow& r, const Act& a, const TTweakSettings& s, win::HKEY root,
            const QString& key, const QString& name) {
  // Asked before the delete below, which would leave no type to keep.
  const win::DWORD type = TW::TypeOf(root, key, name);
  if (r.deleteFirst || a.t == Act::Delete)
    quib_REG::Reg_DeleteValue(root, key, name);
  // The number or text comes from the companion where the row has one, else from the row's own
  // control.
  const QString control = QLatin1String(r.spin ? r.spin : r.control);
  switch (a.t) {
    case Act::DWord: TW::PutDWord(root, key, name, a.v, type); break;
    case Act::Spin: TW::PutDWord(root, key, name, win::DWORD(s.C.value(control).value), type); break;
    case Act::Text: TW::PutText(root, key, name, QString::fromUtf8(a.s), type); break;
    case Act::EditText: TW::PutText(root, key, name, s.C.value(control).text, type); break;
    case Act::Byte: {
      // One byte of binary data whatever the old type was, because the Byte rule compares only
      // values of that length.
      const char byte = char(a.v);
      quib_REG::Reg_WriteValue(root, key, name, &byte, 1, win::REG_BINARY);
      break;
    }
    default: break;
  }
}

} // namespace

TTweakSettings::TTweakSettings() {
  TakeVersion();
  TweakRows::FillUserAgentDefaults(*this);
}

void TTweakSettings::TakeVersion() {
  const auto v = platform::OsInfo::version();
  major = int(v.major);
  minor = int(v.minor);
  win7 = quib_apptools2::IsWin7OrLater;
  win8 = quib_apptools2::IsWin8OrLater;
  win10 = quib_apptools2::IsWin10OrLater;
  win11 = quib_apptools2::IsWin11;
  win64 = quib_apptools2::Is_Wow64();
  ie = quib_apptools2::IEMajorVersion;
}

// The version gates rest on what TakeVersion stored; Office and Outlook rest on the last run of
// the detecting row and change with it.
bool TTweakSettings::GateHolds(Gate g) const {
  switch (g) {
    case Gate::Any: return true;
    case Gate::XPOnly: return major < 6;
    case Gate::VistaOrLater: return major >= 6;
    case Gate::Win7Only: return win7 && !win8;
    case Gate::Vista7Only: return major >= 6 && !win8;
    case Gate::VistaBefore10: return major >= 6 && !win10;
    case Gate::Win7OrLater: return win7;
    case Gate::Win7NotWin11: return win7 && !win11;
    case Gate::Win8OrLater: return win8;
    case Gate::Win8NotWin11: return win8 && !win11;
    case Gate::Before10: return !win10;
    case Gate::Win10OrLater: return win10;
    case Gate::NotWin11: return !win11;
    case Gate::Win11: return win11;
    case Gate::Office: return OFFICE_FOUND;
    case Gate::Outlook: return OUTLOOK_FOUND;
    case Gate::OldIE: return !win8 && ie <= 9;
    case Gate::OldIE7: return !win8 && ie <= 7;
  }
  return true;
}

// Base 2 with "\Security" and Outlook 16.0 gives Software\Microsoft\Office\16.0\Outlook\Security.
// Without a found version the front part is empty, so such rows need the Office or Outlook gate.
QString TTweakSettings::KeyOf(const TTweakRow& r) const {
  const QString key = QString::fromLatin1(r.key);
  switch (r.keyBase) {
    case 1: return OFFICE_VERSIONKEY + key;
    case 2: return OUTLOOK_VERSIONKEY + key;
    case 3: return POLICYOFFICE_VERSIONKEY + key;
    default: return key;
  }
}

QStringList TTweakSettings::Controls(const TTweakRow& row) {
  return QString::fromLatin1(row.control).split(QLatin1Char('|'));
}

// Keeps the table's order, which detection relies on. The pointers lead into the table itself, so
// it must not be altered while they are in use.
QList<const TTweakRow*> TTweakSettings::RowsOf(const QString& category) {
  QList<const TTweakRow*> out;
  for (const TTweakRow& r : Rows())
    if (category == QLatin1String(r.category))
      out << &r;
  return out;
}

QStringList TTweakSettings::StateNames(const TTweakRow& row) {
  QStringList names = Controls(row);
  if (row.ctl == Ctl::Radio)
    names = names.mid(0, 1);  // the group's state lives under its first button
  if (row.spin)
    names << QLatin1String(row.spin);
  if (row.uses)
    names << QString::fromLatin1(row.uses).split(QLatin1Char('|'));
  return names;
}

// A control that was never read counts as changed, so its row is written. The enabled state is not
// compared.
bool TTweakSettings::Changed(const QString& control) const {
  const auto it = ReadStates.constFind(control);
  if (it == ReadStates.constEnd())
    return true;
  const TTweakControl now = C.value(control);
  return now.checked != it->checked || now.value != it->value || now.text != it->text;
}

bool TTweakSettings::RowChanged(const TTweakRow& row) const {
  const QStringList names = StateNames(row);
  return std::any_of(names.cbegin(), names.cend(), [this](const QString& n) { return Changed(n); });
}

// Makes the present states the ones to compare with. Names not read before are not added, so they
// still count as changed.
void TTweakSettings::KeepReadStates() {
  for (auto it = ReadStates.begin(); it != ReadStates.end(); ++it)
    it.value() = C.value(it.key());
}

// A reset leaves ReadStates alone on purpose of the comparison: the next Apply then sees each
// default that differs from the registry's state as a change and writes it.
void TTweakSettings::GetInfos(const QString& category, bool setToDefaults) {
  const QList<const TTweakRow*> rows = RowsOf(category);
  for (const TTweakRow* r : rows)
    ReadRow(*r, setToDefaults);
  if (setToDefaults)
    return;
  // Copied only after all rows are read, so a control filled by more than one row is kept with its
  // final state.
  for (const TTweakRow* r : rows)
    for (const QString& n : StateNames(*r))
      ReadStates.insert(n, C.value(n));
}

void TTweakSettings::SetInfos(const QString& category) {
  for (const TTweakRow* r : RowsOf(category)) {
    if (!r->selfChecked && !RowChanged(*r))
      continue;
    // Only the rise of the two counters during this row matters, so a refusal of an earlier row is
    // not held against it.
    const qint64 refusedBefore = TW::Refused() + TW::Outcome().refusedCount();
    WriteRow(*r);
    // What was written is what the next Apply compares with; a row the registry refused (or
    // whose backup failed) stays a change, so the next Apply writes it again.
    if (TW::Refused() + TW::Outcome().refusedCount() == refusedBefore)
      for (const QString& n : StateNames(*r))
        if (ReadStates.contains(n))
          ReadStates.insert(n, C.value(n));
  }
}

void TTweakSettings::ReadRow(const TTweakRow& r, bool setToDefaults) {
  const QString name = Controls(r).first();
  TTweakControl& c = C[name];
  // A row of a file class the machine lacks is off limits: the writes leave it alone, by the
  // same check, rather than make the class.
  c.missingClass = TweakWrites::MissingClass(r.root, QString::fromLatin1(r.key));
  const bool gateOk = GateHolds(r.gate) && c.missingClass.isEmpty();
  c.enabled = gateOk;
  TTweakControl* companion = r.spin ? &C[QLatin1String(r.spin)] : nullptr;
  if (companion) {
    companion->enabled = gateOk;
    companion->missingClass = c.missingClass;
    // Lo below hi marks a companion that holds a number. With a range from 1 to 999, one still at
    // 0 is lifted to 1.
    if (r.lo < r.hi && r.ctl != Ctl::Edit && companion->value < r.lo)
      companion->value = r.lo;
  }
  if (!gateOk) {
    // Not read where it does not apply; some rows show a fixed state there.
    if (r.disabledState >= 0)
      c.checked = r.disabledState == 1;
    return;
  }
  // A kRead row is read even on a reset, because its default is not a fixed number; a getter
  // learns of the reset from setToDefaults.
  const bool doRead = !setToDefaults || r.def == kRead;
  if (!doRead) {
    // Only the field the control shows: Apply compares every field with the read, so a
    // default that touched another one would write a row whose control already showed it.
    if (r.def != kKept) {
      if (r.ctl == Ctl::Check)
        c.checked = r.def == 1;
      else if (r.ctl == Ctl::Edit)
        c.text.clear();
      else
        c.value = r.def;
    }
    if (companion && r.spinDef != kKept) {
      if (r.lo < r.hi)
        companion->value = r.spinDef;  // a spin edit or slider
      else
        companion->text.clear();       // an edit
    }
    return;
  }
  if (r.read == Read::Custom) {
    if (r.get)
      r.get(*this, r, setToDefaults);
    return;
  }
  const TW::Loc l = loc(*this, r);
  switch (r.ctl) {
    case Ctl::Check:
      if (r.read == Read::Skip)
        break;
      c.checked = checkRule(*this, r);
      // A companion spin edit takes the stored number while the box is on.
      if (companion && c.checked && r.ctl == Ctl::Check && r.lo < r.hi)
        companion->value = TW::Int(l);
      break;
    case Ctl::Radio: {
      const int buttons = Controls(r).size();
      if (r.read == Read::RadioValue) {
        c.value = r.def >= 0 ? r.def : 0;
        if (TW::Exists(l)) {
          // Taken as unsigned and widened, so a large stored number cannot turn negative or wrap.
          // With a first number of 1 and three buttons, a stored 2 picks button 1, while 0 gives
          // -1 and leaves the default button.
          const qint64 i = qint64(quint32(TW::Int(l))) - r.n;
          if (i >= 0 && i < buttons)
            c.value = int(i);
        }
      } else if (r.read == Read::RadioSpin || r.read == Read::RadioExists) {
        c.value = 0;
        const qint32 v = TW::Int(l);
        // RadioSpin treats a stored 0 like a missing value and picks the first button; RadioExists
        // picks the second and shows the 0.
        if (TW::Exists(l) && (v != 0 || r.read == Read::RadioExists)) {
          c.value = 1;
          if (companion)
            companion->value = v;
        }
      }
      break;
    }
    case Ctl::Spin:
      if (r.read == Read::SpinIfExists)
        c.value = TW::Exists(l) ? TW::Int(l) : r.n;
      break;
    case Ctl::Edit:
      if (r.read == Read::EditText) {
        c.text = TW::Text(l);
      } else if (r.read == Read::EditExpand) {
        // A blank result leaves the edit as it was.
        const QString t = quib_strings::Env_Expand(TW::Text(l));
        if (!t.trimmed().isEmpty())
          c.text = t;
      }
      break;
  }
}

void TTweakSettings::WriteRow(const TTweakRow& r) {
  const QString name = Controls(r).first();
  const TTweakControl c = C.value(name);
  // A greyed control is not written unless the row asks for it. The write gate is separate from
  // the read gate, so a row can be shown where it may not be written.
  if ((!c.enabled && !r.writeDisabled) || !GateHolds(r.writeGate) || r.kind == Kind::None)
    return;
  if (r.kind == Kind::Custom) {
    if (r.set)
      r.set(*this, r);
    return;
  }
  int index = 0;
  switch (r.ctl) {
    case Ctl::Check: index = c.checked ? 1 : 0; break;
    // The result indexes the row's acts, so a value outside 0 to 3 is pulled to the nearer end.
    case Ctl::Radio: index = qBound(0, c.value, 3); break;
    default: index = 0; break;
  }
  const Act a = r.acts[index];
  // None together with deleteFirst still has work to do: runAct then only deletes the value.
  if (a.t == Act::None && !r.deleteFirst)
    return;
  if (a.t == Act::EditText && r.skipEmpty) {
    const QString text = C.value(QLatin1String(r.spin ? r.spin : r.control)).text;
    if (text.isEmpty())
      return;
  }
  const TW::Loc l = loc(*this, r);
  const QString& b = backupfile;
  switch (r.kind) {
    // A Byte act has no branch here and deleteFirst is not looked at; rows that need either must
    // be Rewrite or Guarded, which go through runAct.
    case Kind::IfChanged:
      if (a.t == Act::Delete)
        TW::DeleteBacked(b, l);
      else if (a.t == Act::DWord)
        TW::SetDWord(b, l, a.v);
      else if (a.t == Act::Spin)
        TW::SetDWord(b, l, win::DWORD(C.value(QLatin1String(r.spin ? r.spin : r.control)).value));
      else if (a.t == Act::Text)
        TW::TextIfChanged(b, l, QString::fromUtf8(a.s));
      else if (a.t == Act::EditText)
        TW::TextIfChanged(b, l, C.value(QLatin1String(r.spin ? r.spin : r.control)).text);
      break;
    case Kind::TextIfChanged:
      if (a.t == Act::Text)
        TW::TextIfChanged(b, l, QString::fromUtf8(a.s));
      else if (a.t == Act::EditText)
        TW::TextIfChanged(b, l, C.value(QLatin1String(r.spin ? r.spin : r.control)).text);
      break;
    case Kind::Flag:
      TW::Flag(b, l, c.checked);
      break;
    case Kind::Rewrite:
    case Kind::Guarded: {
      const TTweakSettings& self = *this;
      // The act has to use the place it is handed, not the row's own.
      TW::Rewrite(b, l, [&](win::HKEY root, const QString& key, const QString& n) {
        runAct(r, a, self, root, key, n);
      });
      break;
    }
    default:
      break;
  }
}
