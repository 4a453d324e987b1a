/*
 * Answers the power plan calls of powrprof.dll from a tree of plans and setting definitions kept
 * in the machine's registry. Reads go through store(), which picks the registry, installs the
 * shipped tree there when it has none, or falls back to that tree parsed in memory. Changes pass
 * forWrite first, which accepts only the registry, and then use the registry functions directly.
 * GUIDs are turned into one text form by guidText, so they serve as key names and can be compared
 * as strings. registerBuiltIn publishes the functions under their export names.
 */
#include "platform/PowrProf.h"

#include "platform/HiveFile.h"
#include "platform/HostFiles.h"
#include "platform/Libraries.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/RegFile.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QUuid>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include "trv_appdata_dir.h"

namespace win {

void* LocalAlloc(ULONG flags, std::size_t bytes) {
  // Zero bytes still allocate one, because malloc(0) may return null and callers would take that
  // for a lack of memory.
  void* p = std::malloc(bytes ? bytes : 1);
  if (p && (flags & LMEM_ZEROINIT)) std::memset(p, 0, bytes);
  return p;
}

// Counterpart of LocalAlloc, whose blocks come from malloc. The null result means success, and a
// null argument does nothing.
void* LocalFree(void* memory) {
  std::free(memory);
  return nullptr;
}

} // namespace win

namespace platform::PowrProf {

using namespace win;

namespace {

// All three paths are relative to storeKey(). A plan keeps its own values at
// <plan>\<subgroup>\<setting> below kSchemes, kDefaults holds the copies the restore functions
// start from, and kSettings defines each setting with its range, choices and per-plan defaults.
const QString kSchemes = QStringLiteral("User\\PowerSchemes");
const QString kDefaults = QStringLiteral("User\\Default\\PowerSchemes");
const QString kSettings = QStringLiteral("PowerSettings");
// The plan made active after all the defaults are restored.
const QString kBalanced = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");

// Read access to the store, keys relative to the store key.
class Reader {
public:
  virtual ~Reader() = default;
  virtual bool exists(const QString& rel) const = 0;
  virtual QStringList subKeys(const QString& rel) const = 0;
  virtual bool value(const QString& rel, const QString& name, DWORD* type, QByteArray* data) const = 0;
};

// Opens and closes the key within each call, so it holds no handles and sees changes made by the
// write functions at once.
class RegistryReader final : public Reader {
public:
  bool exists(const QString& rel) const override {
    HKEY k = 0;
    if (openKey(rel, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }
  QStringList subKeys(const QString& rel) const override {
    QStringList out;
    HKEY k = 0;
    if (openKey(rel, &k) != ERROR_SUCCESS) return out;
    QString name;
    // The first result other than success ends the list, so an error looks like the end of the
    // keys.
    for (DWORD i = 0; RegEnumKeyExW(k, i, &name, nullptr) == ERROR_SUCCESS; ++i) out << name;
    RegCloseKey(k);
    return out;
  }
  bool value(const QString& rel, const QString& name, DWORD* type, QByteArray* data) const override {
    HKEY k = 0;
    if (openKey(rel, &k) != ERROR_SUCCESS) return false;
    const bool ok = RegQueryValue(k, name, type, data) == ERROR_SUCCESS;
    RegCloseKey(k);
    return ok;
  }

private:
  static LONG openKey(const QString& rel, HKEY* k) {
    // An empty path means the store key itself, so no backslash is added. The 64-bit view matches
    // the one writeValue and copyTree use.
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, storeKey() + (rel.isEmpty() ? QString() : u'\\' + rel), 0,
                         KEY_READ | KEY_WOW64_64KEY, k);
  }
};

// The shipped file held in memory, for a machine that may not be written.
class FileReader final : public Reader {
public:
  // Keeps only what lies at or below the store key. When the bytes do not parse, the reader stays
  // empty and every lookup fails.
  explicit FileReader(const QByteArray& bytes) {
    QList<RegFile::Operation> ops;
    QString error;
    if (!RegFile::parse(bytes, &ops, &error)) return;
    const QString base = storeKey().toLower();
    for (const RegFile::Operation& op : ops) {
      if (op.root != HKEY_LOCAL_MACHINE) continue;
      const QString lower = op.key.toLower();
      // The backslash in the comparison keeps out a sibling key whose name merely begins with the
      // same text.
      if (lower != base && !lower.startsWith(base + u'\\')) continue;
      // Drops the base and its separator: the store key followed by \PowerSettings becomes
      // "PowerSettings", and the store key itself becomes an empty path.
      const QString rel = op.key.mid(base.size() + (lower == base ? 0 : 1));
      addKey(rel);
      if (op.kind == RegFile::Operation::SetValue)
        m_keys[rel.toLower()].values.insert(op.valueName.toLower(), {op.type, op.data});
    }
  }
  // Lookups use lower case because registry names ignore case; the lists of children keep the
  // spelling of the file.
  bool exists(const QString& rel) const override { return m_keys.contains(rel.toLower()); }
  QStringList subKeys(const QString& rel) const override { return m_keys.value(rel.toLower()).children; }
  bool value(const QString& rel, const QString& name, DWORD* type, QByteArray* data) const override {
    const auto k = m_keys.constFind(rel.toLower());
    if (k == m_keys.constEnd()) return false;
    const auto v = k->values.constFind(name.toLower());
    if (v == k->values.constEnd()) return false;
    if (type) *type = v->first;
    if (data) *data = v->second;
    return true;
  }

private:
  // Adds the key and any ancestors not yet there, so "A\B" also creates "A" and the root. The
  // early return for a known key ends the recursion and keeps a child from being listed twice
  // under its parent. Children stay in the order of the file.
  void addKey(const QString& rel) {
    if (m_keys.contains(rel.toLower())) return;
    m_keys.insert(rel.toLower(), {});
    if (rel.isEmpty()) return;
    const qsizetype cut = rel.lastIndexOf(u'\\');
    const QString parent = cut < 0 ? QString() : rel.left(cut);
    addKey(parent);
    m_keys[parent.toLower()].children << rel.mid(cut + 1);
  }
  struct Key {
    QHash<QString, std::pair<DWORD, QByteArray>> values;
    QStringList children;
  };
  QHash<QString, Key> m_keys;
};

bool writable() {
  // Without a current machine nothing can be written.
  Machine* m = Machine::current();
  return m && !m->isReadOnly();
}

// There is a single instance so that forWrite can tell by its address whether store() chose the
// registry.
RegistryReader& registryReader() {
  static RegistryReader registry;
  return registry;
}

// The store to read: the machine's own, after it got the shipped one when it had none.
const Reader* store() {
  RegistryReader& registry = registryReader();
  // Null is returned only here, so callers can take it to mean that no machine is current.
  if (!Machine::current()) return nullptr;
  // The PowerSettings key marks a store that is already there. It is looked up on each call, so a
  // change of the current machine is noticed.
  if (registry.exists(kSettings)) return &registry;
  const QByteArray shipped = shippedStore();
  if (writable()) {
    QList<RegFile::Operation> ops;
    QString error;
    // If parsing or writing fails, control falls through to the copy in memory and reading still
    // works.
    if (RegFile::parse(shipped, &ops, &error) && RegFile::apply(ops, KEY_WOW64_64KEY, &error) == ERROR_SUCCESS)
      return &registry;
  }
  static QByteArray cachedBytes;
  static std::unique_ptr<FileReader> file;
  // Parsed again only when the bytes differ. That replaces the old reader, so a pointer from an
  // earlier store() call must not be kept.
  if (!file || cachedBytes != shipped) {
    cachedBytes = shipped;
    file = std::make_unique<FileReader>(shipped);
  }
  return file.get();
}

// The store for a change: only the machine's own registry takes one.
DWORD forWrite(const Reader** out) {
  // Tested before store(), so a machine that may not be written is refused without reading the
  // shipped file.
  if (!writable()) return ERROR_ACCESS_DENIED;
  const Reader* r = store();
  if (!r) return ERROR_FILE_NOT_FOUND;
  // store() can still return the reader in memory after a failed installation. A change then would
  // be checked against one store and written to another.
  if (r != &registryReader()) return ERROR_ACCESS_DENIED;
  *out = r;
  return ERROR_SUCCESS;
}

// "@file,-id,Text" is the text; anything else as it stands.
QString resolveText(const QString& s) {
  // "@%SystemRoot%\system32\powrprof.dll,-15,Balanced" gives "Balanced". A reference without a
  // text gives an empty string, since the resource itself is not loaded.
  if (!s.startsWith(u'@')) return s;
  const qsizetype id = s.indexOf(QStringLiteral(",-"));
  if (id < 0) return s;
  // The search starts behind the ",-" so that its comma is not found again.
  const qsizetype text = s.indexOf(u',', id + 2);
  return text < 0 ? QString() : s.mid(text + 1);
}

bool stringValue(const Reader& r, const QString& rel, const QString& name, QString* out) {
  DWORD type = 0;
  QByteArray data;
  // An odd number of bytes cannot be UTF-16 text, so it is refused along with other value types.
  if (!r.value(rel, name, &type, &data) || (type != REG_SZ && type != REG_EXPAND_SZ) || data.size() % 2)
    return false;
  QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  const qsizetype nul = s.indexOf(QChar(0));
  // Stored strings normally include their terminating zero, which must not become part of the
  // text.
  if (nul >= 0) s.truncate(nul);
  *out = resolveText(s);
  return true;
}

bool dwordValue(const Reader& r, const QString& rel, const QString& name, DWORD* out) {
  DWORD type = 0;
  QByteArray data;
  // On failure *out keeps its old value. The size is checked because the copy below takes exactly
  // four bytes.
  if (!r.value(rel, name, &type, &data) || type != REG_DWORD || data.size() != 4) return false;
  std::memcpy(out, data.constData(), 4);
  return true;
}

// The terminating zero is part of the bytes and counts in the size: "AC" gives 6 bytes.
QByteArray textBytes(const QString& s) {
  QByteArray b(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
  b.append(2, '\0');
  return b;
}

// Size protocol shared by the reading functions. A null buffer asks for the size and succeeds; a
// buffer that is too small gets ERROR_MORE_DATA and the needed size, so 8 bytes offered for a GUID
// come back as 16. In both cases no data is copied.
DWORD copyOut(const QByteArray& bytes, UCHAR* buffer, DWORD* size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  const DWORD needed = static_cast<DWORD>(bytes.size());
  if (!buffer) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, bytes.constData(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// Skips subkeys whose names are not GUIDs, so that positions in the list have no gaps for
// PowerEnumerate, and brings the others into the form guidText gives.
QStringList guidKeys(const Reader& r, const QString& rel) {
  QStringList out;
  GUID g;
  for (const QString& k : r.subKeys(rel))
    if (parseGuid(k, &g)) out << guidText(g);
  return out;
}

// The pointers in these path helpers are dereferenced unchecked; planExists and settingExists test
// for null first.
QString planKey(const GUID* g) { return kSchemes + u'\\' + guidText(*g); }
QString settingKey(const GUID* sub, const GUID* setting) {
  return kSettings + u'\\' + guidText(*sub) + u'\\' + guidText(*setting);
}

bool planExists(const Reader& r, const GUID* g) { return g && r.exists(planKey(g)); }
bool settingExists(const Reader& r, const GUID* sub, const GUID* setting) {
  return sub && setting && r.exists(settingKey(sub, setting));
}

QString indexName(bool ac) { return ac ? QStringLiteral("ACSettingIndex") : QStringLiteral("DCSettingIndex"); }

// The plan's own value, else the setting's default for that plan.
bool effectiveValue(const Reader& r, const QString& plan, const QString& sub, const QString& setting, bool ac,
                    DWORD* out) {
  // A plan stores only values that were set for it. When it has none for this power source, the
  // default the setting defines for that plan applies.
  if (dwordValue(r, kSchemes + u'\\' + plan + u'\\' + sub + u'\\' + setting, indexName(ac), out)) return true;
  return dwordValue(r, kSettings + u'\\' + sub + u'\\' + setting + QStringLiteral("\\DefaultPowerSchemeValues\\") + plan,
                    indexName(ac), out);
}

LONG writeValue(const QString& rel, const QString& name, DWORD type, const QByteArray& data) {
  HKEY k = 0;
  // Creates the key when needed: a plan has no key for a setting until its first own value is
  // written.
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, storeKey() + u'\\' + rel, 0, KEY_WRITE | KEY_WOW64_64KEY, &k, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExW(k, name, type, reinterpret_cast<const BYTE*>(data.constData()), static_cast<DWORD>(data.size()));
  RegCloseKey(k);
  return rc;
}

// Same byte order as the copy in dwordValue, so a value written here reads back unchanged.
QByteArray dwordBytes(DWORD v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }

// Copies the tree from one store key to another (the target is replaced).
LONG copyTree(const QString& from, const QString& to) {
  HKEY src = 0, dst = 0;
  // The source is opened before the target is deleted, so a source that cannot be opened leaves
  // the target as it was.
  LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, storeKey() + u'\\' + from, 0, KEY_READ | KEY_WOW64_64KEY, &src);
  if (rc != ERROR_SUCCESS) return rc;
  // The result is ignored because the target may not exist yet.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, storeKey() + u'\\' + to);
  rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, storeKey() + u'\\' + to, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &dst, nullptr);
  if (rc == ERROR_SUCCESS) rc = RegCopyTreeW(src, QString(), dst);
  RegCloseKey(src);
  // Still 0 when the target could not be created.
  if (dst) RegCloseKey(dst);
  return rc;
}

// Goes through GUID and back so that the result can be compared with guidText whatever spelling
// was stored. Empty when the value is absent or no GUID.
QString activeScheme(const Reader& r) {
  QString s;
  GUID g;
  if (!stringValue(r, kSchemes, QStringLiteral("ActivePowerScheme"), &s) || !parseGuid(s, &g)) return {};
  return guidText(g);
}

// ---- the exports ----

NTSTATUS CallNtPowerInformationImpl(ULONG level, void*, ULONG, void* output, ULONG outputLength) {
  if (level == SystemBatteryState) {
    if (!output) return STATUS_INVALID_PARAMETER;
    if (outputLength < sizeof(SYSTEM_BATTERY_STATE)) return STATUS_BUFFER_TOO_SMALL;
    const SYSTEM_BATTERY_STATE s = batteryState();
    std::memcpy(output, &s, sizeof s);
    return STATUS_SUCCESS;
  }
  if (level == SystemPowerCapabilities) {
    if (!output) return STATUS_INVALID_PARAMETER;
    if (outputLength < sizeof(SYSTEM_POWER_CAPABILITIES)) return STATUS_BUFFER_TOO_SMALL;
    const SYSTEM_POWER_CAPABILITIES c = powerCapabilities();
    std::memcpy(output, &c, sizeof c);
    return STATUS_SUCCESS;
  }
  return STATUS_INVALID_PARAMETER;
}

// The caller counts index up from 0 until ERROR_NO_MORE_ITEMS. The list is built anew on each
// call, so adding or deleting a plan in between can shift the positions.
DWORD PowerEnumerateImpl(HKEY, const GUID*, const GUID* subGroup, ULONG flags, ULONG index, UCHAR* buffer,
                         DWORD* size) {
  const Reader* r = store();
  if (!r) return ERROR_FILE_NOT_FOUND;
  QStringList keys;
  if (flags == ACCESS_SCHEME) keys = guidKeys(*r, kSchemes);
  else if (flags == ACCESS_SUBGROUP) keys = guidKeys(*r, kSettings);
  else if (flags == ACCESS_INDIVIDUAL_SETTING && subGroup) keys = guidKeys(*r, kSettings + u'\\' + guidText(*subGroup));
  else return ERROR_INVALID_PARAMETER;
  if (index >= static_cast<ULONG>(keys.size())) return ERROR_NO_MORE_ITEMS;
  GUID g;
  // Cannot fail, because guidKeys has kept only names that parse.
  parseGuid(keys.at(index), &g);
  return copyOut(QByteArray(reinterpret_cast<const char*>(&g), sizeof g), buffer, size);
}

// Name or description of a plan, subgroup or setting: the most specific level given.
DWORD readText(const QString& valueName, const GUID* scheme, const GUID* subGroup, const GUID* setting, UCHAR* buffer,
               DWORD* size) {
  const Reader* r = store();
  if (!r) return ERROR_FILE_NOT_FOUND;
  QString key;
  // A setting needs its subgroup too, as settingExists refuses a null one. The plan is not looked
  // at once a deeper level is given.
  if (setting) {
    if (!settingExists(*r, subGroup, setting)) return ERROR_FILE_NOT_FOUND;
    key = settingKey(subGroup, setting);
  } else if (subGroup) {
    key = kSettings + u'\\' + guidText(*subGroup);
    if (!r->exists(key)) return ERROR_FILE_NOT_FOUND;
  } else {
    if (!planExists(*r, scheme)) return ERROR_FILE_NOT_FOUND;
    key = planKey(scheme);
  }
  QString text;
  if (!stringValue(*r, key, valueName, &text)) return ERROR_FILE_NOT_FOUND;
  return copyOut(textBytes(text), buffer, size);
}

DWORD PowerReadFriendlyNameImpl(HKEY, const GUID* scheme, const GUID* subGroup, const GUID* setting, UCHAR* buffer,
                                DWORD* size) {
  return readText(QStringLiteral("FriendlyName"), scheme, subGroup, setting, buffer, size);
}

DWORD PowerReadDescriptionImpl(HKEY, const GUID* scheme, const GUID* subGroup, const GUID* setting, UCHAR* buffer,
                               DWORD* size) {
  return readText(QStringLiteral("Description"), scheme, subGroup, setting, buffer, size);
}

// On success the caller owns the returned GUID and releases it with LocalFree. On failure *active
// is left alone.
DWORD PowerGetActiveSchemeImpl(HKEY, GUID** active) {
  if (!active) return ERROR_INVALID_PARAMETER;
  const Reader* r = store();
  if (!r) return ERROR_FILE_NOT_FOUND;
  GUID g;
  // An empty text from activeScheme fails here as well, so a missing active plan is reported as
  // not found.
  if (!parseGuid(activeScheme(*r), &g)) return ERROR_FILE_NOT_FOUND;
  auto* out = static_cast<GUID*>(LocalAlloc(LMEM_FIXED, sizeof(GUID)));
  if (!out) return ERROR_NOT_ENOUGH_MEMORY;
  *out = g;
  *active = out;
  return ERROR_SUCCESS;
}

// Shared by the AC and DC functions. Both the plan and the setting must exist before a value is
// looked up, so a default is not returned for an unknown plan.
DWORD readValue(bool ac, const GUID* scheme, const GUID* subGroup, const GUID* setting, ULONG* type, UCHAR* buffer,
                DWORD* size) {
  const Reader* r = store();
  if (!r) return ERROR_FILE_NOT_FOUND;
  if (!planExists(*r, scheme) || !settingExists(*r, subGroup, setting)) return ERROR_FILE_NOT_FOUND;
  DWORD v = 0;
  if (!effectiveValue(*r, guidText(*scheme), guidText(*subGroup), guidText(*setting), ac, &v))
    return ERROR_FILE_NOT_FOUND;
  // Set before copyOut, so a call that only asks for the size learns the type as well.
  if (type) *type = REG_DWORD;
  return copyOut(dwordBytes(v), buffer, size);
}

DWORD PowerReadACValueImpl(HKEY, const GUID* scheme, const GUID* sub, const GUID* setting, ULONG* type, UCHAR* buffer,
                           DWORD* size) {
  return readValue(true, scheme, sub, setting, type, buffer, size);
}

DWORD PowerReadDCValueImpl(HKEY, const GUID* scheme, const GUID* sub, const GUID* setting, ULONG* type, UCHAR* buffer,
                           DWORD* size) {
  return readValue(false, scheme, sub, setting, type, buffer, size);
}

DWORD PowerReadValueUnitsSpecifierImpl(HKEY, const GUID* sub, const GUID* setting, UCHAR* buffer, DWORD* size) {
  const Reader* r = store();
  if (!r || !settingExists(*r, sub, setting)) return ERROR_FILE_NOT_FOUND;
  QString units;
  if (!stringValue(*r, settingKey(sub, setting), QStringLiteral("ValueUnits"), &units)) return ERROR_FILE_NOT_FOUND;
  return copyOut(textBytes(units), buffer, size);
}

// A setting described by a list of choices has no such value and gives ERROR_FILE_NOT_FOUND, by
// which a caller can tell it from one with a range.
DWORD readBound(const QString& name, const GUID* sub, const GUID* setting, DWORD* value) {
  if (!value) return ERROR_INVALID_PARAMETER;
  const Reader* r = store();
  if (!r || !settingExists(*r, sub, setting)) return ERROR_FILE_NOT_FOUND;
  return dwordValue(*r, settingKey(sub, setting), name, value) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

DWORD PowerReadValueMinImpl(HKEY, const GUID* sub, const GUID* setting, DWORD* value) {
  return readBound(QStringLiteral("ValueMin"), sub, setting, value);
}
DWORD PowerReadValueMaxImpl(HKEY, const GUID* sub, const GUID* setting, DWORD* value) {
  return readBound(QStringLiteral("ValueMax"), sub, setting, value);
}
DWORD PowerReadValueIncrementImpl(HKEY, const GUID* sub, const GUID* setting, DWORD* value) {
  return readBound(QStringLiteral("ValueIncrement"), sub, setting, value);
}

QString choiceKey(const GUID* sub, const GUID* setting, ULONG index) {
  // Choices are subkeys named by their decimal number, so index 2 is PossibleValues\2.
  return settingKey(sub, setting) + QStringLiteral("\\PossibleValues\\") + QString::number(index);
}

DWORD PowerReadPossibleValueImpl(HKEY, const GUID* sub, const GUID* setting, ULONG* type, ULONG index, UCHAR* buffer,
                                 DWORD* size) {
  const Reader* r = store();
  if (!r || !settingExists(*r, sub, setting) || !r->exists(choiceKey(sub, setting, index))) return ERROR_FILE_NOT_FOUND;
  if (type) *type = REG_DWORD;
  // The choice's number is itself the value; the store is only asked whether that choice exists.
  return copyOut(dwordBytes(index), buffer, size);
}

DWORD PowerReadPossibleFriendlyNameImpl(HKEY, const GUID* sub, const GUID* setting, ULONG index, UCHAR* buffer,
                                        DWORD* size) {
  const Reader* r = store();
  if (!r || !settingExists(*r, sub, setting)) return ERROR_FILE_NOT_FOUND;
  QString name;
  // A choice that does not exist fails in stringValue, so it needs no test of its own.
  if (!stringValue(*r, choiceKey(sub, setting, index), QStringLiteral("FriendlyName"), &name)) return ERROR_FILE_NOT_FOUND;
  return copyOut(textBytes(name), buffer, size);
}

DWORD PowerSetActiveSchemeImpl(HKEY, const GUID* scheme) {
  const Reader* r = nullptr;
  // ERROR_SUCCESS is 0, so the condition holds only for an error. The other writing functions use
  // the same form.
  if (const DWORD rc = forWrite(&r)) return rc;
  if (!r || !planExists(*r, scheme)) return ERROR_FILE_NOT_FOUND;
  return static_cast<DWORD>(writeValue(kSchemes, QStringLiteral("ActivePowerScheme"), REG_SZ, textBytes(guidText(*scheme))));
}

// The value must lie in the setting's range, or name one of its choices.
bool valueAllowed(const Reader& r, const GUID* sub, const GUID* setting, DWORD v) {
  DWORD lo = 0, hi = 0;
  const QString key = settingKey(sub, setting);
  const bool hasLo = dwordValue(r, key, QStringLiteral("ValueMin"), &lo);
  const bool hasHi = dwordValue(r, key, QStringLiteral("ValueMax"), &hi);
  // With limits 0 and 100, 101 is refused. When only one limit is stored, only that side is
  // checked; with neither, the value must be the number of an existing choice.
  if (hasLo || hasHi) return (!hasLo || v >= lo) && (!hasHi || v <= hi);
  return r.exists(choiceKey(sub, setting, v));
}

// Shared by the AC and DC functions. It writes below the plan and leaves the setting's definition
// and defaults alone, so effectiveValue finds the new value first.
DWORD writeIndex(bool ac, const GUID* scheme, const GUID* sub, const GUID* setting, DWORD v) {
  const Reader* r = nullptr;
  if (const DWORD rc = forWrite(&r)) return rc;
  if (!r || !planExists(*r, scheme) || !settingExists(*r, sub, setting)) return ERROR_FILE_NOT_FOUND;
  if (!valueAllowed(*r, sub, setting, v)) return ERROR_INVALID_PARAMETER;
  return static_cast<DWORD>(writeValue(planKey(scheme) + u'\\' + guidText(*sub) + u'\\' + guidText(*setting),
                                       indexName(ac), REG_DWORD, dwordBytes(v)));
}

DWORD PowerWriteACValueIndexImpl(HKEY, const GUID* scheme, const GUID* sub, const GUID* setting, DWORD v) {
  return writeIndex(true, scheme, sub, setting, v);
}
DWORD PowerWriteDCValueIndexImpl(HKEY, const GUID* scheme, const GUID* sub, const GUID* setting, DWORD v) {
  return writeIndex(false, scheme, sub, setting, v);
}

DWORD PowerRestoreIndividualDefaultPowerSchemeImpl(const GUID* scheme) {
  const Reader* r = nullptr;
  if (const DWORD rc = forWrite(&r)) return rc;
  if (!r || !scheme) return ERROR_FILE_NOT_FOUND;
  const QString g = guidText(*scheme);
  if (!r->exists(kDefaults + u'\\' + g)) return ERROR_FILE_NOT_FOUND;
  // The whole plan is replaced, so values set since then disappear along with a changed name.
  // Which plan is active does not change.
  return static_cast<DWORD>(copyTree(kDefaults + u'\\' + g, kSchemes + u'\\' + g));
}

DWORD PowerRestoreDefaultPowerSchemesImpl() {
  const Reader* r = nullptr;
  if (const DWORD rc = forWrite(&r)) return rc;
  if (!r) return ERROR_FILE_NOT_FOUND;
  // Removes all plans, including duplicates made by the user. The names are collected in full
  // before the first deletion, so deleting cannot disturb the enumeration. Any error stops the
  // work and leaves the steps already done.
  for (const QString& k : r->subKeys(kSchemes)) {
    const LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, storeKey() + u'\\' + kSchemes + u'\\' + k);
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  }
  for (const QString& g : guidKeys(*r, kDefaults)) {
    const LONG rc = copyTree(kDefaults + u'\\' + g, kSchemes + u'\\' + g);
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  }
  // The plan that was active may have just been deleted, so a known default takes its place.
  return static_cast<DWORD>(writeValue(kSchemes, QStringLiteral("ActivePowerScheme"), REG_SZ, textBytes(kBalanced)));
}

// When *destination is null a new GUID is made and returned in memory the caller releases with
// LocalFree; otherwise the GUID it points to is used for the copy.
DWORD PowerDuplicateSchemeImpl(HKEY, const GUID* source, GUID** destination) {
  if (!destination) return ERROR_INVALID_PARAMETER;
  const Reader* r = nullptr;
  if (const DWORD rc = forWrite(&r)) return rc;
  if (!r || !planExists(*r, source)) return ERROR_FILE_NOT_FOUND;
  GUID target;
  if (*destination) {
    target = **destination;
  } else {
    const QUuid u = QUuid::createUuid();
    parseGuid(u.toString(QUuid::WithoutBraces), &target);
  }
  const QString to = planKey(&target);
  // An existing plan is not overwritten, which also covers a target equal to the source.
  if (r->exists(to)) return ERROR_ALREADY_EXISTS;
  const QString src = guidText(*source), from = planKey(source);
  // Name and description as they stand, then every value the source has in effect, so the
  // copy keeps them when the source changes later.
  QList<std::tuple<QString, QString, DWORD, QByteArray>> writes;
  for (const char* name : {"FriendlyName", "Description"}) {
    DWORD type = 0;
    QByteArray data;
    // Read raw instead of through stringValue, so the type and a text reference beginning with "@"
    // survive in the copy.
    if (r->value(from, QLatin1String(name), &type, &data)) writes.append({to, QString(QLatin1String(name)), type, data});
  }
  // Makes sure there is at least one write, since the plan's key comes into being only through
  // writeValue.
  if (writes.isEmpty()) writes.append({to, QStringLiteral("FriendlyName"), REG_SZ, textBytes(QString())});
  // Goes through all defined settings rather than the keys of the source plan, to include values
  // it takes from defaults. Those defaults are stored by plan GUID, so a new plan could not find
  // them by its own.
  for (const QString& sub : guidKeys(*r, kSettings)) {
    for (const QString& setting : guidKeys(*r, kSettings + u'\\' + sub)) {
      for (bool ac : {true, false}) {
        DWORD v = 0;
        if (effectiveValue(*r, src, sub, setting, ac, &v))
          writes.append({to + u'\\' + sub + u'\\' + setting, indexName(ac), REG_DWORD, dwordBytes(v)});
      }
    }
  }
  for (const auto& [key, name, type, data] : writes) {
    const LONG rc = writeValue(key, name, type, data);
    if (rc != ERROR_SUCCESS) {
      // Removes the partly written plan, so a failed copy does not show up in the list of plans.
      RegDeleteTreeW(HKEY_LOCAL_MACHINE, storeKey() + u'\\' + to);
      return static_cast<DWORD>(rc);
    }
  }
  // Done only after all writes succeeded, so *destination never names a plan that was rolled back.
  if (!*destination) {
    auto* out = static_cast<GUID*>(LocalAlloc(LMEM_FIXED, sizeof(GUID)));
    if (!out) return ERROR_NOT_ENOUGH_MEMORY;
    *out = target;
    *destination = out;
  }
  return ERROR_SUCCESS;
}

// The size is in bytes and must be even for UTF-16. The target is chosen as in readText: setting
// before subgroup before plan.
DWORD PowerWriteFriendlyNameImpl(HKEY, const GUID* scheme, const GUID* sub, const GUID* setting, UCHAR* buffer,
                                 DWORD size) {
  if (!buffer || size % 2) return ERROR_INVALID_PARAMETER;
  const Reader* r = nullptr;
  if (const DWORD rc = forWrite(&r)) return rc;
  if (!r) return ERROR_FILE_NOT_FOUND;
  QString key;
  if (setting) {
    if (!settingExists(*r, sub, setting)) return ERROR_FILE_NOT_FOUND;
    key = settingKey(sub, setting);
  } else if (sub) {
    key = kSettings + u'\\' + guidText(*sub);
    if (!r->exists(key)) return ERROR_FILE_NOT_FOUND;
  } else {
    if (!planExists(*r, scheme)) return ERROR_FILE_NOT_FOUND;
    key = planKey(scheme);
  }
  // The size counts the characters without the terminating zero; a zero inside ends the name.
  QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), size / 2);
  const qsizetype nul = name.indexOf(QChar(0));
  if (nul >= 0) name.truncate(nul);
  // textBytes adds the terminating zero that the given size leaves out.
  return static_cast<DWORD>(writeValue(key, QStringLiteral("FriendlyName"), REG_SZ, textBytes(name)));
}

DWORD PowerDeleteSchemeImpl(HKEY, const GUID* scheme) {
  const Reader* r = nullptr;
  if (const DWORD rc = forWrite(&r)) return rc;
  if (!r || !planExists(*r, scheme)) return ERROR_FILE_NOT_FOUND;
  // The active plan is refused, as deleting it would leave ActivePowerScheme naming a plan that no
  // longer exists. Both sides are in guidText form, so plain comparison works.
  if (activeScheme(*r) == guidText(*scheme)) return ERROR_ACCESS_DENIED;
  return static_cast<DWORD>(RegDeleteTreeW(HKEY_LOCAL_MACHINE, storeKey() + u'\\' + planKey(scheme)));
}

QString appDataFolder() {
  // The program's folder can only be asked for once an application object exists; without one the
  // folder set at build time is used.
  const QString beside = QCoreApplication::instance()
                             ? QCoreApplication::applicationDirPath() + QStringLiteral("/appdata")
                             : QString();
  if (!beside.isEmpty() && HostFiles::isFolder(beside)) return beside;
  return QStringLiteral(TRV_APPDATA_DIR);
}

} // namespace

// Has neither a root nor an outer backslash; callers pass HKEY_LOCAL_MACHINE and add the separator
// themselves.
QString storeKey() { return QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Power"); }

QByteArray shippedStore() {
  // The machine's own copy goes first, so a store changed there is the one installed. The
  // program's copy serves when that cannot be read or no machine is current.
  if (Machine* m = Machine::current()) {
    // The machine's copy, never through a link that leaves the prefix.
    QByteArray own;
    const QString host = WinPath::toHost(m->prefix(), Machine::appFolderWindowsPath() + QStringLiteral("\\data\\PowerStore.reg"));
    if (MachineFiles::readHostFile(host, MachineFiles::Cap::Ini, &own)) return own;
  }
  QByteArray shipped;
  HostFiles::read(appDataFolder() + QStringLiteral("/data/PowerStore.reg"), MachineFiles::Cap::Ini, &shipped);
  return shipped;
}

// Turns the program's own copy, not the machine's, into registry hive text, so it works without a
// current machine. Empty when the file cannot be read or parsed.
QByteArray shippedStoreHiveText() {
  QByteArray shipped;
  QList<RegFile::Operation> ops;
  QString error;
  if (!HostFiles::read(appDataFolder() + QStringLiteral("/data/PowerStore.reg"), MachineFiles::Cap::Ini, &shipped) ||
      !RegFile::parse(shipped, &ops, &error))
    return {};
  const QString ccs = QStringLiteral("SYSTEM\\CurrentControlSet\\");
  QByteArray text;
  QString current;
  for (const RegFile::Operation& op : ops) {
    if (op.root != HKEY_LOCAL_MACHINE || !op.key.startsWith(ccs, Qt::CaseInsensitive)) continue;
    // Hive text names the real control set, to which CurrentControlSet is only a link:
    // SYSTEM\CurrentControlSet\Control\Power becomes System\ControlSet001\Control\Power.
    const QString key = QStringLiteral("System\\ControlSet001\\") + op.key.mid(ccs.size());
    if (key != current) {
      // Backslashes are doubled because the hive format escapes them in key names. The number
      // after the bracket is fixed, so the same input gives the same text.
      text += "\n[" + key.split(u'\\', Qt::SkipEmptyParts).join(QStringLiteral("\\\\")).toUtf8() + "] 1700000000\n";
      current = key;
    }
    // Other operations add no line, so a key without values still gets its header.
    if (op.kind == RegFile::Operation::SetValue) HiveFile::appendValueLine(text, RegValue{op.valueName, op.type, op.data});
  }
  return text;
}

// Gives 36 lower-case characters without braces, the form used for all key names built here.
QString guidText(const GUID& g) {
  return QUuid(g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
               g.Data4[6], g.Data4[7])
      .toString(QUuid::WithoutBraces);
}

bool parseGuid(const QString& text, GUID* g) {
  // Takes the plain form (36 characters) or the one with braces (38). The all-zero GUID is refused
  // too, and *g is written only on success.
  if (text.size() != 36 && text.size() != 38) return false;
  const QUuid u(text);
  if (u.isNull()) return false;
  g->Data1 = u.data1;
  g->Data2 = u.data2;
  g->Data3 = u.data3;
  std::memcpy(g->Data4, u.data4, 8);
  return true;
}

// The pointers lose their types here, so each function's signature must match the type a caller
// casts its export to; the compiler cannot check it.
void registerBuiltIn() {
  Libraries::Exports e;
  e.insert("CallNtPowerInformation", reinterpret_cast<void*>(&CallNtPowerInformationImpl));
  e.insert("PowerEnumerate", reinterpret_cast<void*>(&PowerEnumerateImpl));
  e.insert("PowerReadFriendlyName", reinterpret_cast<void*>(&PowerReadFriendlyNameImpl));
  e.insert("PowerGetActiveScheme", reinterpret_cast<void*>(&PowerGetActiveSchemeImpl));
  e.insert("PowerReadACValue", reinterpret_cast<void*>(&PowerReadACValueImpl));
  e.insert("PowerReadDCValue", reinterpret_cast<void*>(&PowerReadDCValueImpl));
  e.insert("PowerReadValueUnitsSpecifier", reinterpret_cast<void*>(&PowerReadValueUnitsSpecifierImpl));
  e.insert("PowerReadPossibleValue", reinterpret_cast<void*>(&PowerReadPossibleValueImpl));
  e.insert("PowerReadPossibleFriendlyName", reinterpret_cast<void*>(&PowerReadPossibleFriendlyNameImpl));
  e.insert("PowerReadValueMin", reinterpret_cast<void*>(&PowerReadValueMinImpl));
  e.insert("PowerReadValueMax", reinterpret_cast<void*>(&PowerReadValueMaxImpl));
  e.insert("PowerReadValueIncrement", reinterpret_cast<void*>(&PowerReadValueIncrementImpl));
  e.insert("PowerRestoreDefaultPowerSchemes", reinterpret_cast<void*>(&PowerRestoreDefaultPowerSchemesImpl));
  e.insert("PowerSetActiveScheme", reinterpret_cast<void*>(&PowerSetActiveSchemeImpl));
  e.insert("PowerReadDescription", reinterpret_cast<void*>(&PowerReadDescriptionImpl));
  e.insert("PowerWriteACValueIndex", reinterpret_cast<void*>(&PowerWriteACValueIndexImpl));
  e.insert("PowerWriteDCValueIndex", reinterpret_cast<void*>(&PowerWriteDCValueIndexImpl));
  e.insert("PowerRestoreIndividualDefaultPowerScheme",
           reinterpret_cast<void*>(&PowerRestoreIndividualDefaultPowerSchemeImpl));
  e.insert("PowerDuplicateScheme", reinterpret_cast<void*>(&PowerDuplicateSchemeImpl));
  e.insert("PowerWriteFriendlyName", reinterpret_cast<void*>(&PowerWriteFriendlyNameImpl));
  e.insert("PowerDeleteScheme", reinterpret_cast<void*>(&PowerDeleteSchemeImpl));
  Libraries::registerLibrary(QStringLiteral("powrprof.dll"), e);
}

} // namespace platform::PowrProf
