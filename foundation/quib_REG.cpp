/*
 * Reads, writes, counts, renames and deletes registry keys and values, given a root, a key path
 * and a value name. Keys are opened for the length of a call, with masks from Reg_ReadAccess or
 * Reg_FullAccess, so reads and writes meet in the same registry view. Typed readers fetch raw
 * bytes through readValue and decode them by the stored type; typed writers encode bytes and end
 * in Reg_WriteValue, which creates a missing key. Reg_ReadBinary and Reg_WriteBinary share one
 * global buffer, so its content must be used before the next read replaces it. Renaming and
 * deleting work through the parent key.
 */
#include "foundation/quib_REG.h"

#include "foundation/global.h"
#include "platform/ListingRun.h"
#include "platform/Machine.h"
#include "platform/WinReg.h"

#include <QByteArray>
#include <QTimeZone>
#include <cstring>
#include <limits>

namespace quib_REG {

using win::BYTE;
using win::ERROR_SUCCESS;
using win::LONG;

// Filled by Reg_ReadBinary and sent by Reg_WriteBinary. Bytes past the size of the last read are
// left over from earlier use, so the returned count has to be respected.
BYTE Reg_BinaryBuffer[Reg_BinaryBufferSize] = {};

namespace {

// Closes the handle it holds when it goes out of scope.
class Key {
public:
  Key() = default;
  // Each handle has one owner; a copy would close the same handle twice.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { close(); }

  // Closing first lets one object be reused for several keys without leaking the earlier handle.
  bool open(HKEY root, const QString& path, REGSAM sam) {
    close();
    return win::RegOpenKeyExW(root, path, 0, sam, &m_handle) == ERROR_SUCCESS;
  }
  // Opens with full access, creating the key and its parents when it does not open.
  bool openOrCreate(HKEY root, const QString& path) {
    if (this->open(root, path, Reg_FullAccess()))
      return true;
    close();
    return win::RegCreateKeyExW(root, path, win::REG_OPTION_NON_VOLATILE, Reg_FullAccess(),
                                &m_handle, nullptr) == ERROR_SUCCESS;
  }
  // The handle is reset to 0, so a second call, or the destructor after an explicit close, does
  // nothing.
  void close() {
    if (m_handle)
      win::RegCloseKey(m_handle);
    m_handle = 0;
  }
  HKEY handle() const { return m_handle; }

private:
  HKEY m_handle = 0;
};

// Includes REG_MULTI_SZ, but unitsToText stops at the first zero unit, so such a value yields its
// first string.
bool isStringType(DWORD type) {
  return type == win::REG_SZ || type == win::REG_EXPAND_SZ || type == win::REG_MULTI_SZ;
}

bool isBinaryType(DWORD type) { return type == win::REG_BINARY || type == win::REG_NONE; }

// Data taken as UTF-16 code units up to the first zero unit. An odd last byte counts as one
// more unit; data without a terminating NUL keeps its last character.
QString unitsToText(const QByteArray& data) {
  const qsizetype bytes = data.size();
  const auto* raw = reinterpret_cast<const unsigned char*>(data.constData());
  QString text;
  text.reserve((bytes + 1) / 2);
  // Units are low byte first. The bytes 41 00 42 give 0x0041 and then, with no partner for the
  // last byte, 0x0042: the text "AB".
  for (qsizetype i = 0; i < bytes; i += 2) {
    const char16_t unit = char16_t(raw[i] | (i + 1 < bytes ? raw[i + 1] << 8 : 0));
    if (unit == 0)
      break;
    text.append(QChar(unit));
  }
  return text;
}

// Works from the last byte down, so 01 02 becomes 0x0201 = 513, and data shorter than 8 bytes is
// zero-extended. More than 8 bytes would push the highest ones out, which is why callers check the
// size first.
quint64 littleEndian(const QByteArray& data) {
  quint64 value = 0;
  for (qsizetype i = data.size() - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(data.at(i));
  return value;
}

// Integer text as the usual string-to-integer conversion takes it: leading blanks, a sign,
// decimal digits or "$"/"0x" followed by hex digits, nothing after. Hex may fill all bits of
// the target width (so "$FFFFFFFF" is -1 as a 32-bit number); decimal must fit the range.
bool parseInteger(const QString& text, int bits, qint64* result) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && (text.at(i) == u' ' || text.at(i) == u'\t'))
    ++i;
  bool negative = false;
  if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) {
    negative = text.at(i) == u'-';
    ++i;
  }
  bool hex = false;
  if (i < n && text.at(i) == u'$') {
    hex = true;
    ++i;
  } else if (i + 1 < n && text.at(i) == u'0' && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n)
    return false;
  // A shift by 64 is undefined for a 64-bit number, so the full width takes its limit from
  // numeric_limits.
  const quint64 limitHex = bits == 64 ? std::numeric_limits<quint64>::max()
                                      : (quint64(1) << bits) - 1;
  // The negative side holds one more value: for 32 bits the limit is 2147483648 with a minus sign
  // and 2147483647 without.
  const quint64 limitDec = negative ? (quint64(1) << (bits - 1)) : (quint64(1) << (bits - 1)) - 1;
  quint64 value = 0;
  for (; i < n; ++i) {
    const char16_t c = text.at(i).unicode();
    int digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return false;
    const quint64 base = hex ? 16 : 10;
    const quint64 limit = hex ? limitHex : limitDec;
    // Tested before multiplying, so the value cannot overflow. With limit 2147483647 and 214748364
    // read so far, a digit 7 passes because (limit - 7) / 10 is 214748364, while a digit 8 lowers
    // the quotient to 214748363 and is refused.
    if (value > (limit - quint64(digit)) / base)
      return false;
    value = value * base + quint64(digit);
  }
  qint64 signedValue;
  // Hex of 32 bits is sign-extended here. The negation below runs unsigned, so the lowest 64-bit
  // number, which has no positive counterpart, keeps its value instead of overflowing.
  if (hex && bits == 32)
    signedValue = static_cast<qint32>(static_cast<quint32>(value));
  else
    signedValue = static_cast<qint64>(value);
  *result = negative ? qint64(0 - quint64(signedValue)) : signedValue;
  return true;
}

// The whole value of an opened key; false when it cannot be queried.
bool queryValue(HKEY key, const QString& valueName, DWORD* type, QByteArray* data) {
  return win::RegQueryValue(key, valueName, type, data) == ERROR_SUCCESS;
}

// Reads the value of Root\Key; false when the key does not open, the query fails or the value
// is empty.
bool readValue(HKEY root, const QString& key, const QString& valueName, DWORD* type,
               QByteArray* data) {
  Key k;
  if (!k.open(root, key, Reg_ReadAccess()))
    return false;
  if (!queryValue(k.handle(), valueName, type, data))
    return false;
  // An empty value counts as nothing read, so the typed readers return their defaults for it.
  // Reg_ValueExists is what tells an empty value from a missing one.
  return !data->isEmpty();
}

// Folds a to z and nothing else, independent of locale: "Abc" equals "aBC", but accented letters
// must match exactly.
bool asciiEqualsIgnoreCase(const QString& a, const QString& b) {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a.at(i).unicode();
    char16_t y = b.at(i).unicode();
    if (x >= u'a' && x <= u'z')
      x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z')
      y = char16_t(y - 32);
    if (x != y)
      return false;
  }
  return true;
}

QStringList subKeyNames(HKEY handle) {
  QStringList names;
  DWORD count = 0;
  if (win::RegQueryInfoKeyW(handle, &count, nullptr, nullptr, nullptr, nullptr, nullptr) !=
      ERROR_SUCCESS)
    return names;
  // The count is taken once before the loop. An index that cannot be read is skipped, so the list
  // can be shorter than the count.
  for (DWORD i = 0; i < count; ++i) {
    QString name;
    if (win::RegEnumKeyExW(handle, i, &name, nullptr) == ERROR_SUCCESS)
      names.append(name);
  }
  return names;
}

// An empty key stands for the root itself; a leading backslash would make a path that splitKey
// refuses.
QString childPath(const QString& key, const QString& name) {
  return key.isEmpty() ? name : key + u'\\' + name;
}

// Splits a key below a root into its parent path and last name. False for a key that names
// the root itself ("", "\\") or starts with a backslash, which Windows refuses as well.
bool splitKey(const QString& key, QString* parent, QString* name) {
  if (key.startsWith(u'\\'))
    return false;
  QString k = key;
  // Trailing backslashes are dropped so that the last name is not empty: "Software\Foo\" splits
  // into "Software" and "Foo".
  while (k.endsWith(u'\\'))
    k.chop(1);
  if (k.isEmpty())
    return false;
  // Without a backslash the index is -1: the parent becomes empty, meaning the root, and the name
  // is the whole text from position 0.
  const qsizetype slash = k.lastIndexOf(u'\\');
  *parent = slash < 0 ? QString() : k.left(slash);
  *name = k.mid(slash + 1);
  return !name->isEmpty();
}

// A plain key name: no separator, not empty.
bool isPlainName(const QString& name) { return !name.isEmpty() && !name.contains(u'\\'); }

// Moves Parent\OldName to Parent\NewName (copy of the whole subtree, then delete). Either
// the key has moved or nothing has changed.
bool moveKey(HKEY parent, const QString& oldName, const QString& newName) {
  const REGSAM sam = Reg_FullAccess();
  // Opening the source with full access comes first, so a key that is missing or refuses that
  // access stops the move before anything is created.
  Key source;
  if (!source.open(parent, oldName, sam))
    return false;
  Key dest;
  if (dest.open(parent, newName, Reg_ReadAccess()))
    return false;  // never merge into a key that is already there
  DWORD disposition = 0;
  HKEY destHandle = 0;
  if (win::RegCreateKeyExW(parent, newName, win::REG_OPTION_NON_VOLATILE, sam, &destHandle,
                           &disposition) != ERROR_SUCCESS)
    return false;
  const LONG copied = win::RegCopyTreeW(parent, oldName, destHandle);
  win::RegCloseKey(destHandle);
  // Windows keeps a deleted key until its last handle is closed, so both handles are released
  // before the tree is deleted.
  source.close();
  if (copied != ERROR_SUCCESS || win::RegDeleteTreeW(parent, oldName) != ERROR_SUCCESS) {
    win::RegDeleteTreeW(parent, newName);  // leave the source as it was
    return false;
  }
  return true;
}

} // namespace

// False as well when there is no current machine, in which case the access masks carry no view
// flag.
bool Reg_IsWow64() {
  const platform::Machine* machine = platform::Machine::current();
  return machine && machine->isWin64();
}

bool Use64BitRegistryView() { return Reg_IsWow64(); }

// KEY_WOW64_64KEY makes a 32-bit process see the 64-bit keys instead of being redirected. Reading
// and full access must agree on it, or a value written through one would not be found through the
// other.
REGSAM Reg_ReadAccess() {
  return win::KEY_READ | (Use64BitRegistryView() ? win::KEY_WOW64_64KEY : 0);
}

REGSAM Reg_FullAccess() {
  return win::KEY_ALL_ACCESS | (Use64BitRegistryView() ? win::KEY_WOW64_64KEY : 0);
}

// Exact, case-sensitive match on the long names; "HKLM" and other spellings give 0, which is no
// root.
HKEY Reg_RootKeyFromName(const QString& name) {
  if (name == u"HKEY_CLASSES_ROOT")
    return win::HKEY_CLASSES_ROOT;
  if (name == u"HKEY_CURRENT_USER")
    return win::HKEY_CURRENT_USER;
  if (name == u"HKEY_USERS")
    return win::HKEY_USERS;
  if (name == u"HKEY_CURRENT_CONFIG")
    return win::HKEY_CURRENT_CONFIG;
  if (name == u"HKEY_LOCAL_MACHINE")
    return win::HKEY_LOCAL_MACHINE;
  return 0;
}

QString Reg_RootKeyToName(HKEY root) {
  switch (root) {
  case win::HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
  case win::HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
  case win::HKEY_USERS: return QStringLiteral("HKEY_USERS");
  case win::HKEY_CURRENT_CONFIG: return QStringLiteral("HKEY_CURRENT_CONFIG");
  case win::HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
  default: return QString();
  }
}

bool Reg_ClaimValueForListing(HKEY root, const QString& key, const QString& valueName) {
  // Redirection works on local copies, so the caller's root and key stay as they were. The claim
  // is then made under the resulting path, led by the root's long name.
  QString path = key;
  global::Redirect_CurrentUser(root, path);
  return platform::FolderWalk::claimForListing(Reg_RootKeyToName(root) + u'\\' + path, valueName);
}

bool Reg_KeyExists(HKEY root, const QString& key) {
  Key k;
  return k.open(root, key, Reg_ReadAccess());
}

// Tries to open with full access and changes nothing. A key that grants only part of those rights
// counts as not writable.
bool Reg_KeyWritable(HKEY root, const QString& key) {
  Key k;
  return k.open(root, key, Reg_FullAccess());
}

bool Reg_ValueExists(HKEY root, const QString& key, const QString& valueName) {
  Key k;
  if (!k.open(root, key, Reg_ReadAccess()))
    return false;
  DWORD type = 0;
  DWORD size = 0;
  // With no data buffer the query returns just type and size, so the content is not copied and an
  // empty value still counts as existing.
  return win::RegQueryValueExW(k.handle(), valueName, &type, nullptr, &size) == ERROR_SUCCESS;
}

// The two outputs are assigned only after the query succeeds; on false they keep what the caller
// put there.
bool Reg_ValueInfo(HKEY root, const QString& key, const QString& valueName, DWORD& dataSize,
                   DWORD& dataType) {
  Key k;
  if (!k.open(root, key, Reg_ReadAccess()))
    return false;
  DWORD type = 0;
  DWORD size = 0;
  if (win::RegQueryValueExW(k.handle(), valueName, &type, nullptr, &size) != ERROR_SUCCESS)
    return false;
  dataSize = size;
  dataType = type;
  return true;
}

QDateTime Reg_KeyTime(HKEY root, const QString& key) {
  Key k;
  if (!k.open(root, key, Reg_ReadAccess()))
    return {};
  win::FILETIME64 written = 0;
  if (win::RegQueryInfoKeyW(k.handle(), nullptr, nullptr, nullptr, nullptr, nullptr, &written) !=
      ERROR_SUCCESS)
    return {};
  // FILETIME counts 100 ns from 1601-01-01 UTC; the Unix epoch is 11644473600 s later.
  constexpr qint64 epochOffset = 116444736000000000LL;
  const qint64 ticks = static_cast<qint64>(written);
  // Times beyond the signed 64-bit range are refused, since the signed copy above would be
  // negative for them.
  if (written > static_cast<win::FILETIME64>(std::numeric_limits<qint64>::max()))
    return {};
  // 10000 ticks make one millisecond. A written time of 0 lands in 1601 and falls out at the year
  // check, which looks at the local date rather than the UTC one.
  const QDateTime local =
      QDateTime::fromMSecsSinceEpoch((ticks - epochOffset) / 10000, QTimeZone::utc()).toLocalTime();
  // A DOS date-time holds 1980..2107 with 2-second steps.
  const QDate date = local.date();
  if (!date.isValid() || date.year() < 1980 || date.year() > 2107)
    return {};
  const QTime time = local.time();
  // Clearing the lowest bit rounds odd seconds down, 59 to 58, and the milliseconds are dropped.
  return QDateTime(date, QTime(time.hour(), time.minute(), time.second() & ~1));
}

// Appends to the list, unlike Reg_GetSubKeyNames, so the caller clears it when old entries are
// unwanted. True means the key opened, even if its values could not be counted.
bool Reg_GetValueNames(HKEY root, const QString& key, QStringList& list) {
  Key k;
  if (!k.open(root, key, Reg_ReadAccess()))
    return false;
  DWORD count = 0;
  if (win::RegQueryInfoKeyW(k.handle(), nullptr, nullptr, &count, nullptr, nullptr, nullptr) !=
      ERROR_SUCCESS)
    return true;
  for (DWORD i = 0; i < count; ++i) {
    QString name;
    if (win::RegEnumValueW(k.handle(), i, &name, nullptr, nullptr) == ERROR_SUCCESS)
      list.append(name);
  }
  return true;
}

// Replaces the list's content, but leaves it untouched when the key does not open.
bool Reg_GetSubKeyNames(HKEY root, const QString& key, QStringList& list) {
  Key k;
  if (!k.open(root, key, Reg_ReadAccess()))
    return false;
  list = subKeyNames(k.handle());
  return true;
}

// 0 can mean a key without values or one that could not be opened; Reg_CountValuesAndKeys tells
// them apart by its result.
DWORD Reg_CountValues(HKEY root, const QString& key) {
  DWORD values = 0;
  DWORD subKeys = 0;
  Reg_CountValuesAndKeys(root, key, values, subKeys);
  return values;
}

DWORD Reg_CountSubKeys(HKEY root, const QString& key) {
  DWORD values = 0;
  DWORD subKeys = 0;
  Reg_CountValuesAndKeys(root, key, values, subKeys);
  return subKeys;
}

bool Reg_CountValuesAndKeys(HKEY root, const QString& key, DWORD& values, DWORD& subKeys) {
  // Cleared before anything can fail, because Reg_CountValues and Reg_CountSubKeys ignore the
  // result and return these numbers.
  values = 0;
  subKeys = 0;
  Key k;
  if (!k.open(root, key, Reg_ReadAccess()))
    return false;
  DWORD v = 0;
  DWORD s = 0;
  if (win::RegQueryInfoKeyW(k.handle(), &s, nullptr, &v, nullptr, nullptr, nullptr) !=
      ERROR_SUCCESS)
    return false;
  values = v;
  subKeys = s;
  return true;
}

// Adds to the caller's counters, so they must start at 0. The key itself is not counted as a
// subkey, but its values are: a key with 2 values and one child with 3 adds 1 and 5. A child that
// does not open still counts as a subkey.
void Reg_CountTree(HKEY root, const QString& key, qint64& subKeys, qint64& values) {
  QStringList children;
  {
    Key k;
    if (!k.open(root, key, Reg_ReadAccess()))
      return;
    DWORD v = 0;
    if (win::RegQueryInfoKeyW(k.handle(), nullptr, nullptr, &v, nullptr, nullptr, nullptr) ==
        ERROR_SUCCESS)
      values += v;
    children = subKeyNames(k.handle());
  }
  // The handle is closed before descending, so a deep tree never holds a chain of handles.
  for (const QString& child : children) {
    ++subKeys;
    Reg_CountTree(root, childPath(key, child), subKeys, values);
  }
}

QString Reg_ReadString(HKEY root, const QString& key, const QString& valueName) {
  DWORD type = 0;
  QByteArray data;
  if (!readValue(root, key, valueName, &type, &data))
    return {};
  return Reg_ValueText(type, data);
}

// Numbers become decimal text, REG_DWORD unsigned and REG_QWORD signed: four FF bytes give
// "4294967295", eight give "-1". Shorter data is zero-extended, longer data gives empty text.
QString Reg_ValueText(DWORD type, const QByteArray& data) {
  if (data.isEmpty())
    return {};
  if (isStringType(type) || isBinaryType(type))
    return unitsToText(data);
  if (type == win::REG_DWORD)
    return data.size() <= 4 ? QString::number(static_cast<quint32>(littleEndian(data))) : QString();
  if (type == win::REG_QWORD)
    return data.size() <= 8 ? QString::number(static_cast<qint64>(littleEndian(data))) : QString();
  return {};
}

// Returns 0 for whatever cannot be read as a number, including text with a trailing blank such as
// "12 ". A REG_DWORD of FFFFFFFF comes back as -1.
qint32 Reg_ReadInteger(HKEY root, const QString& key, const QString& valueName) {
  DWORD type = 0;
  QByteArray data;
  if (!readValue(root, key, valueName, &type, &data))
    return 0;
  if (isStringType(type)) {
    qint64 value = 0;
    return parseInteger(unitsToText(data), 32, &value) ? static_cast<qint32>(value) : 0;
  }
  if (type == win::REG_DWORD || isBinaryType(type))
    return data.size() <= 4 ? static_cast<qint32>(static_cast<quint32>(littleEndian(data))) : 0;
  // Keeps the low 32 bits, so 0x100000001 reads as 1.
  if (type == win::REG_QWORD)
    return data.size() <= 8 ? static_cast<qint32>(static_cast<quint32>(littleEndian(data))) : 0;
  return 0;
}

qint64 Reg_ReadInt64(HKEY root, const QString& key, const QString& valueName) {
  DWORD type = 0;
  QByteArray data;
  if (!readValue(root, key, valueName, &type, &data))
    return 0;
  if (isStringType(type)) {
    qint64 value = 0;
    return parseInteger(unitsToText(data), 64, &value) ? value : 0;
  }
  // Shorter data is zero-extended, not sign-extended: a REG_DWORD of FFFFFFFF is 4294967295 here,
  // while Reg_ReadInteger gives -1.
  if (type == win::REG_QWORD || type == win::REG_DWORD || isBinaryType(type))
    return data.size() <= 8 ? static_cast<qint64>(littleEndian(data)) : 0;
  return 0;
}

int Reg_ReadBinaryTo(HKEY root, const QString& key, const QString& valueName, int maxSize,
                     void* buffer) {
  if (!buffer || maxSize <= 0)
    return 0;
  DWORD type = 0;
  QByteArray data;
  if (!readValue(root, key, valueName, &type, &data))
    return 0;
  // All or nothing: data larger than the buffer is refused rather than cut, and the buffer stays
  // unchanged.
  if (!isBinaryType(type) || data.size() > maxSize)
    return 0;
  std::memcpy(buffer, data.constData(), static_cast<size_t>(data.size()));
  return static_cast<int>(data.size());
}

int Reg_ReadBinary(HKEY root, const QString& key, const QString& valueName) {
  return Reg_ReadBinaryTo(root, key, valueName, Reg_BinaryBufferSize, Reg_BinaryBuffer);
}

bool Reg_ValueEqualsText(HKEY root, const QString& key, const QString& valueName,
                         const QString& text) {
  // The existence check matters for empty text, which a missing value would otherwise match.
  // Numbers are compared in decimal form, so a REG_DWORD of 5 equals "5".
  return Reg_ValueExists(root, key, valueName) &&
         asciiEqualsIgnoreCase(Reg_ReadString(root, key, valueName), text);
}

bool Reg_ValueEqualsInteger(HKEY root, const QString& key, const QString& valueName,
                            qint32 number) {
  // Without the existence check a missing value would equal 0. An existing text that is no number
  // still reads as 0 and matches it.
  return Reg_ValueExists(root, key, valueName) &&
         Reg_ReadInteger(root, key, valueName) == number;
}

bool Reg_WriteValue(HKEY root, const QString& key, const QString& valueName, const void* data,
                    DWORD size, DWORD type) {
  // Null data is accepted with size 0, which is how writeText stores an empty string.
  if (size > 0 && !data)
    return false;
  Key k;
  if (!k.openOrCreate(root, key))
    return false;
  return win::RegSetValueExW(k.handle(), valueName, type, static_cast<const BYTE*>(data), size) ==
         ERROR_SUCCESS;
}

namespace {
// Empty text is stored as zero bytes, without a terminator. Other text takes two bytes per unit
// plus two for the terminator, so "AB" is written as 6 bytes.
bool writeText(HKEY root, const QString& key, const QString& valueName, const QString& text,
               DWORD type) {
  if (text.isEmpty())
    return Reg_WriteValue(root, key, valueName, nullptr, 0, type);
  // QString's data is NUL-terminated, so the terminator is part of the bytes written.
  return Reg_WriteValue(root, key, valueName, text.utf16(),
                        static_cast<DWORD>(text.size() * 2 + 2), type);
}
} // namespace

bool Reg_WriteString(HKEY root, const QString& key, const QString& valueName, const QString& text) {
  return writeText(root, key, valueName, text, win::REG_SZ);
}

bool Reg_WriteExpandString(HKEY root, const QString& key, const QString& valueName,
                           const QString& text) {
  return writeText(root, key, valueName, text, win::REG_EXPAND_SZ);
}

bool Reg_WriteDWord(HKEY root, const QString& key, const QString& valueName, DWORD number) {
  BYTE bytes[4];
  // Shifting puts the lowest byte first whatever the host's byte order, matching littleEndian:
  // 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i)
    bytes[i] = BYTE(number >> (8 * i));
  return Reg_WriteValue(root, key, valueName, bytes, 4, win::REG_DWORD);
}

bool Reg_WriteQWord(HKEY root, const QString& key, const QString& valueName, win::QWORD number) {
  BYTE bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] = BYTE(number >> (8 * i));
  return Reg_WriteValue(root, key, valueName, bytes, 8, win::REG_QWORD);
}

bool Reg_WriteBinary(HKEY root, const QString& key, const QString& valueName, int count) {
  // The count must stay within the shared buffer, which the caller fills beforehand. A count of 0
  // writes an empty value.
  if (count < 0 || count > Reg_BinaryBufferSize)
    return false;
  return Reg_WriteValue(root, key, valueName, Reg_BinaryBuffer, static_cast<DWORD>(count),
                        win::REG_BINARY);
}

bool Reg_CreateKey(HKEY root, const QString& key) {
  Key k;
  return k.openOrCreate(root, key);
}

namespace {
// Stores the code and returns false, so a caller can report failure in one expression. On success
// the error variable is not touched.
bool failed(LONG rc, DWORD* error) {
  if (error)
    *error = DWORD(rc);
  return false;
}
} // namespace

// A value that is already missing is a failure with its error code, whereas Reg_DeleteKey counts a
// missing key as done.
bool Reg_DeleteValue(HKEY root, const QString& key, const QString& valueName, DWORD* error) {
  win::HKEY handle = 0;
  if (const LONG rc = win::RegOpenKeyExW(root, key, 0, Reg_FullAccess(), &handle); rc != ERROR_SUCCESS)
    return failed(rc, error);
  const LONG rc = win::RegDeleteValueW(handle, valueName);
  win::RegCloseKey(handle);
  return rc == ERROR_SUCCESS || failed(rc, error);
}

bool Reg_DeleteKey(HKEY root, const QString& key, DWORD* error) {
  // A key that names the root (or starts with a backslash) is refused: deleting "it" would
  // empty a whole hive. The store refuses the top of a hive reached by name as well.
  QString parentPath;
  QString name;
  if (!splitKey(key, &parentPath, &name))
    return failed(win::ERROR_INVALID_PARAMETER, error);
  if (!Reg_KeyExists(root, key))
    return true;
  win::HKEY parent = 0;
  // For a key directly below the root the parent path is empty, and this opens the root itself.
  if (const LONG rc = win::RegOpenKeyExW(root, parentPath, 0, Reg_FullAccess(), &parent); rc != ERROR_SUCCESS)
    return failed(rc, error);
  // One step for the whole subtree, in the parent's view: a refused key loses nothing.
  const LONG rc = win::RegDeleteTreeW(parent, name);
  win::RegCloseKey(parent);
  // The key is checked again after a refusal: if it no longer opens, the call still counts as a
  // success.
  return rc == ERROR_SUCCESS || !Reg_KeyExists(root, key) || failed(rc, error);
}

bool Reg_RenameKey(HKEY root, const QString& parentKey, const QString& oldName,
                   const QString& newName) {
  // Plain names only: "\\" or "Old\\Sub" would move the key into itself or name the parent.
  if (!isPlainName(oldName) || !isPlainName(newName))
    return false;
  // The later steps name keys relative to this handle, so they stay in the view it was opened
  // with.
  Key parent;
  if (!parent.open(root, parentKey, Reg_FullAccess()))
    return false;
  {
    // Proves that the old key exists before equal names count as success. The inner scope closes
    // the handle again before the key is moved.
    Key old;
    if (!old.open(parent.handle(), oldName, Reg_ReadAccess()))
      return false;
  }
  if (oldName == newName)
    return true;
  // A direct move would be refused, because moveKey finds the new name already there. For "foo" to
  // "Foo" the key goes to "Foo.rename0" first, or to the next free number, and from there to
  // "Foo".
  if (oldName.compare(newName, Qt::CaseInsensitive) == 0) {
    // Only the spelling changes: the names denote the same key, so go through a free name.
    QString temp;
    for (int i = 0;; ++i) {
      temp = newName + QStringLiteral(".rename") + QString::number(i);
      Key probe;
      if (!probe.open(parent.handle(), temp, Reg_ReadAccess()))
        break;
    }
    if (!moveKey(parent.handle(), oldName, temp))
      return false;
    // If the second step fails, the key is moved back from the temporary name to its old one.
    if (!moveKey(parent.handle(), temp, newName)) {
      moveKey(parent.handle(), temp, oldName);
      return false;
    }
  } else if (!moveKey(parent.handle(), oldName, newName)) {
    return false;
  }
  Key renamed;
  return renamed.open(parent.handle(), newName, Reg_ReadAccess());
}

// Children are handled before their parent, so a chain of empty keys disappears from the bottom up
// in one call. The stop key is kept although its children are still cleared; it must be spelled
// exactly as childPath builds it, including case.
void Reg_DeleteEmptyKeys(HKEY root, const QString& key, const QString& stopKey) {
  QStringList children;
  Reg_GetSubKeyNames(root, key, children);
  for (const QString& child : children)
    Reg_DeleteEmptyKeys(root, childPath(key, child), stopKey);
  if (key == stopKey)
    return;
  qint64 subKeys = 0;
  qint64 values = 0;
  Reg_CountTree(root, key, subKeys, values);
  // The tree was counted after the children were pruned, so a remaining subkey or value keeps the
  // key. A key that does not open also counts as 0 and 0, hence the existence check.
  if (subKeys == 0 && values == 0 && Reg_KeyExists(root, key))
    Reg_DeleteKey(root, key);
}

} // namespace quib_REG
