/*
 * Answers a bcdedit command line by reading and changing registry keys under BCD00000000, and
 * returns console text with an exit code. Bcdedit_Run picks the command, checks that the store
 * opens and passes the remaining arguments to runEnum, runSet or runDeleteValue. Typed identifiers
 * become GUIDs through Store::resolve and element names become 32-bit types through elementType;
 * bits 24..27 of the type then decide how data is encoded in runSet and printed in valueText.
 * Nothing is cached between calls: Store has no fields, and its queries reopen the keys they need.
 * Bcdedit_TemplateHive leaves the registry alone and builds a new store as text from the same
 * tables and encoders.
 */
#include "platform/tools/BcdeditExe.h"

#include "platform/HiveFile.h"
#include "platform/WinReg.h"

#include <QMap>
#include <QtEndian>

#include <algorithm>

namespace platform::tools {

namespace {

const QString kCrLfBcdeditExe = QStringLiteral("\r\n");
const QString kStore = QStringLiteral("BCD00000000");
const QString kObjects = QStringLiteral("BCD00000000\\Objects");
// Both masks carry the 64-bit view flag, so reads and writes through Key meet in the same registry
// view whatever the bitness of the process.
constexpr win::REGSAM kRead = win::KEY_READ | win::KEY_WOW64_64KEY;
constexpr win::REGSAM kWrite = win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY;

// Compared with the whole Description\Type number, so an object whose type differs in a single bit
// counts as none of these.
constexpr quint32 kTypeBootMgr = 0x10100002;
constexpr quint32 kTypeLoader = 0x10200003;
constexpr quint32 kTypeInherit = 0x20100000;
constexpr quint32 kDefaultObject = 0x23000003;

// Both name and guid must be lower case, because lookups compare them with text that was lowered
// first.
struct Alias {
  const char* name;
  const char* guid;
  const char* heading;
};

// The order is part of the contract: defaultLoader and runEnum take index 0 as the boot manager,
// and Bcdedit_TemplateHive picks entries by number up to 8. Add new rows at the end, or those
// numbers point at other objects.
const Alias kAliases[] = {
    {"{bootmgr}", "{9dea862c-5cdd-4e70-acc1-f32b344d4795}", "Windows Boot Manager"},
    {"{fwbootmgr}", "{a5a30fa2-3d06-4e9f-b5f4-a01df9d1fcba}", "Firmware Boot Manager"},
    {"{globalsettings}", "{7ea2e1ac-2e61-4728-aaa3-896d9d0a9f0e}", "Global Settings"},
    {"{dbgsettings}", "{4636856e-540f-4170-a130-a84776f4c654}", "Debugger Settings"},
    {"{emssettings}", "{0ce4991b-e6b3-4b16-b23c-5e0d9250e5d9}", "EMS Settings"},
    {"{badmemory}", "{5189b25c-5558-4bf2-bca4-289b11bd29e2}", "RAM Defects"},
    {"{bootloadersettings}", "{6efb52bf-1766-41db-a6b3-0ee5eff72bd7}", "Boot Loader Settings"},
    {"{resumeloadersettings}", "{1afa9c49-16ab-4a5c-901b-212802da9460}", "Resume Loader Settings"},
    {"{memdiag}", "{b2721d73-1db4-4c62-bf78-c548a880142d}", "Windows Memory Tester"},
};

// Element formats, from bits 24..27 of the type.
enum Format { Device = 1, String = 2, Object = 3, ObjectList = 4, Integer = 5, Boolean = 6, IntegerList = 7 };

// The type number holds the data format too: 0x25000020 shifted right by 24 and masked with 0xF
// gives 5, Integer.
struct ElementName {
  const char* name;
  quint32 type;
  // Null when the element has no named values; integers are then shown and accepted as plain
  // numbers.
  const char* values;  // enumerated integer values, "Name=0|Name=1"
};

// Names are lower case because elementType lowers its input before comparing. Two rows share
// kDefaultObject: either name leads to the same number, and knownElement chooses between them on
// the way back.
const ElementName kElements[] = {
    {"device", 0x11000001, nullptr},
    {"path", 0x12000002, nullptr},
    {"description", 0x12000004, nullptr},
    {"locale", 0x12000005, nullptr},
    {"inherit", 0x14000006, nullptr},
    {"recoveryenabled", 0x16000009, nullptr},
    {"advancedoptions", 0x16000040, nullptr},
    {"optionsedit", 0x16000041, nullptr},
    {"osdevice", 0x21000001, nullptr},
    {"systemroot", 0x22000002, nullptr},
    {"default", kDefaultObject, nullptr},
    {"resumeobject", kDefaultObject, nullptr},
    {"displayorder", 0x24000001, nullptr},
    {"toolsdisplayorder", 0x24000010, nullptr},
    {"timeout", 0x25000004, nullptr},
    {"nx", 0x25000020, "OptIn=0|OptOut=1|AlwaysOff=2|AlwaysOn=3"},
    {"bootmenupolicy", 0x250000c2, "Legacy=0|Standard=1"},
    {"bootstatuspolicy", 0x250000e0, "DisplayAllFailures=0|IgnoreAllFailures=1|IgnoreShutdownFailures=2|IgnoreBootFailures=3"},
};

// Callers pass text without a final line end; it is added here, together with exit code 1.
BcdeditResult fail(const QString& text) { return {1, text + kCrLfBcdeditExe}; }

BcdeditResult storeMissing() {
  return fail(QStringLiteral("The boot configuration data store could not be opened.\r\n"
                             "The system cannot find the file specified."));
}

BcdeditResult badCommand() {
  return fail(QStringLiteral("The command specified is not valid.\r\n"
                             "Run \"bcdedit /?\" for command line assistance.\r\n"
                             "The parameter is incorrect."));
}

// Owns one open key below HKEY_LOCAL_MACHINE and closes it on destruction. Copying is deleted
// because two owners would close the same handle twice. A failed open is no error by itself:
// subKeys then gives an empty list and value gives false, so readers can skip the ok() test.
class Key {
public:
  Key() = default;
  // Opening for writing creates the key, with its missing parents, when it does not exist. A mere
  // test for existence must therefore pass false, or it would make the very key it looks for.
  Key(const QString& path, bool write) {
    if (write)
      m_ok = win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, path, 0, kWrite, &m_key, nullptr) == win::ERROR_SUCCESS;
    else
      m_ok = win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, path, 0, kRead, &m_key) == win::ERROR_SUCCESS;
  }
  ~Key() {
    if (m_ok)
      win::RegCloseKey(m_key);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  bool ok() const { return m_ok; }
  win::HKEY handle() const { return m_key; }
  // Counts the index up until the enumeration fails, which is how the end of the list shows
  // itself.
  QStringList subKeys() const {
    QStringList names;
    QString name;
    for (win::DWORD i = 0; m_ok && win::RegEnumKeyExW(m_key, i, &name, nullptr) == win::ERROR_SUCCESS; ++i)
      names << name;
    return names;
  }
  bool value(const QString& name, win::DWORD* type, QByteArray* data) const {
    return m_ok && win::RegQueryValue(m_key, name, type, data) == win::ERROR_SUCCESS;
  }

private:
  // Meaningful only while m_ok is true.
  win::HKEY m_key = 0;
  bool m_ok = false;
};

// Registry strings may or may not carry their terminator, so the text is cut at the first NUL if
// there is one and taken whole otherwise. The halved size drops an odd last byte.
QString utf16Text(const QByteArray& data) {
  QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  const qsizetype nul = s.indexOf(QChar(0));
  return nul < 0 ? s : s.left(nul);
}

QStringList multiText(const QByteArray& data) {
  const QString all = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  // Skipping empty parts removes what the last string's terminator and the closing NUL leave
  // behind: A, NUL, B, NUL, NUL gives the two strings A and B.
  QStringList parts = all.split(QChar(0), Qt::SkipEmptyParts);
  return parts;
}

// The size counts UTF-16 units, hence the factor 2. The terminator is stored as well, so "ab"
// becomes 6 bytes.
QByteArray utf16Bytes(const QString& s) {
  QByteArray b(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
  b.append(2, '\0');
  return b;
}

// Inverse of multiText for lists without empty strings: every string ends in its own NUL and one
// more closes the list. An empty list is that closing NUL alone, 2 bytes.
QByteArray multiBytes(const QStringList& list) {
  QByteArray b;
  for (const QString& s : list)
    b += utf16Bytes(s);
  b.append(2, '\0');
  return b;
}

// Integers are written as 8 little-endian bytes however small they are, so 30 is 1E followed by
// seven zero bytes.
QByteArray integerBytes(quint64 v) {
  const quint64 le = qToLittleEndian(v);
  return QByteArray(reinterpret_cast<const char*>(&le), 8);
}

// Accepts data shorter than the 8 bytes integerBytes writes and ignores any beyond them. The bytes
// 2C 01 give 44 + (1 << 8) = 300; empty data gives 0.
quint64 integerOf(const QByteArray& data) {
  quint64 v = 0;
  for (int i = 0; i < qMin<qsizetype>(8, data.size()); ++i)
    v |= quint64(quint8(data.at(i))) << (8 * i);
  return v;
}

// Each x in the shape stands for a hex digit, and the other characters must match exactly. The
// length test comes first so that indexing the shape stays in range. Upper-case digits pass too,
// so the callers lower the text before they compare it further.
bool isGuid(const QString& s) {
  static const QString shape = QStringLiteral("{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}");
  if (s.size() != shape.size())
    return false;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (shape.at(i) == u'x' ? !isxdigit(s.at(i).toLatin1()) : s.at(i) != shape.at(i))
      return false;
  }
  return true;
}

// The store as far as this tool needs it.
class Store {
public:
  // Only tests that the root key can be read; the temporary Key closes it again at the end of the
  // expression.
  bool open() { return Key(kStore, false).ok(); }

  // Follows the boot manager's default element to the loader it names. The result is lower case so
  // that display can compare it directly. A missing value or text that is no GUID gives an empty
  // string.
  QString defaultLoader() const {
    win::DWORD type = 0;
    QByteArray data;
    Key k(elementKey(QLatin1String(kAliases[0].guid), kDefaultObject), false);
    if (!k.value(QStringLiteral("Element"), &type, &data))
      return {};
    const QString guid = utf16Text(data).toLower();
    return isGuid(guid) ? guid : QString();
  }

  // The GUID of an identifier as typed ("{bootmgr}", "{default}", "{GUID}"); empty when unknown.
  QString resolve(const QString& id) const {
    // Here {default} and {current} mean the same object, the boot manager's default loader. A
    // well-formed GUID is returned without a look into the store, so callers that need the object
    // must ask exists as well.
    const QString lower = id.trimmed().toLower();
    if (lower == u"{default}" || lower == u"{current}")
      return defaultLoader();
    for (const Alias& a : kAliases)
      if (lower == QLatin1String(a.name))
        return QLatin1String(a.guid);
    return isGuid(lower) ? lower : QString();
  }

  // How an object is shown.
  QString display(const QString& guid, bool verbose) const {
    const QString lower = guid.toLower();
    if (verbose)
      return lower;
    // The test for empty text matters: with no default loader recorded, an empty reference would
    // equal the empty result of defaultLoader and be shown as {current}.
    if (!lower.isEmpty() && lower == defaultLoader())
      return QStringLiteral("{current}");
    for (const Alias& a : kAliases)
      if (lower == QLatin1String(a.guid))
        return QLatin1String(a.name);
    return lower;
  }

  bool exists(const QString& guid) const { return Key(kObjects + u'\\' + guid, false).ok(); }

  // Gives 0 when the value is missing or shorter than four bytes. That matches none of the kType
  // constants, so heading falls back to its default title.
  quint32 objectType(const QString& guid) const {
    win::DWORD type = 0;
    QByteArray data;
    Key k(kObjects + u'\\' + guid + QStringLiteral("\\Description"), false);
    if (!k.value(QStringLiteral("Type"), &type, &data) || data.size() < 4)
      return 0;
    return qFromLittleEndian<quint32>(data.constData());
  }

  QStringList objects() const { return Key(kObjects, false).subKeys(); }

  // Single place where element key names are made: eight hex digits padded with zeros, such as
  // ...\Elements\250000c2. elements() parses the names back with base 16, so both must keep the
  // same notation.
  static QString elementKey(const QString& guid, quint32 type) {
    return kObjects + u'\\' + guid + QStringLiteral("\\Elements\\") + QStringLiteral("%1").arg(type, 8, 16, QLatin1Char('0'));
  }

  // Element types of an object, in ascending order.
  QList<quint32> elements(const QString& guid) const {
    QList<quint32> types;
    for (const QString& name : Key(kObjects + u'\\' + guid + QStringLiteral("\\Elements"), false).subKeys()) {
      bool ok = false;
      // Subkeys whose names are not hex numbers are passed over.
      const quint32 t = name.toUInt(&ok, 16);
      if (ok)
        types << t;
    }
    // Sorted by number, so the printed order does not depend on how the registry enumerates the
    // keys.
    std::sort(types.begin(), types.end());
    return types;
  }
};

// The object type matters for kDefaultObject alone. For a boot manager the "default" row passes
// the test; for a loader that row is skipped and "resumeobject" is returned. Null means the type
// has no name in the table, and enumObject then prints it as custom.
const ElementName* knownElement(quint32 type, quint32 objectType) {
  for (const ElementName& e : kElements) {
    if (e.type != type)
      continue;
    // One number, two names: the default entry of a boot manager, the resume object elsewhere.
    if (type == kDefaultObject && (QLatin1String(e.name) == u"default") != (objectType == kTypeBootMgr))
      continue;
    return &e;
  }
  return nullptr;
}

// Element type by name or "custom:XXXXXXXX"; 0 when unknown.
quint32 elementType(const QString& name) {
  const QString lower = name.toLower();
  if (lower.startsWith(u"custom:")) {
    bool ok = false;
    const quint32 t = lower.mid(7).toUInt(&ok, 16);
    // The format must be one of 1 to 7 and the text 15 characters long, 7 for the prefix and 8 for
    // the digits. So custom:26000010 is accepted as a Boolean, while custom:28000001 has format 8
    // and gives 0.
    const int format = (t >> 24) & 0xF;
    return ok && lower.size() == 15 && format >= Device && format <= IntegerList ? t : 0;
  }
  for (const ElementName& e : kElements)
    if (lower == QLatin1String(e.name))
      return e.type;
  return 0;
}

// Returns the text for the element's first line; further entries of an object list go to *more,
// which is left untouched for the other formats.
QString valueText(const Store& store, quint32 type, const ElementName* known, win::DWORD regType,
                  const QByteArray& data, bool verbose, QStringList* more) {
  switch ((type >> 24) & 0xF) {
    case Boolean:
      // Any non-zero first byte counts as Yes; empty data counts as No.
      return !data.isEmpty() && data.at(0) != 0 ? QStringLiteral("Yes") : QStringLiteral("No");
    case Integer: {
      const quint64 v = integerOf(data);
      // Looks the number up among the named values: 2 for nx prints AlwaysOff, while 7 has no name
      // there and is printed as 7.
      if (known && known->values) {
        for (const QString& pair : QString::fromLatin1(known->values).split(u'|'))
          if (pair.section(u'=', 1).toULongLong() == v)
            return pair.section(u'=', 0, 0);
      }
      return QString::number(v);
    }
    case String:
      // Data stored under another registry type is not read as text, and the element then shows an
      // empty value.
      return regType == win::REG_SZ || regType == win::REG_EXPAND_SZ ? utf16Text(data) : QString();
    case Object:
      return store.display(utf16Text(data), verbose);
    case ObjectList: {
      const QStringList ids = multiText(data);
      QStringList shown;
      for (const QString& id : ids)
        shown << store.display(id, verbose);
      // Must come before first(), which may not be called on an empty list.
      if (shown.isEmpty())
        return {};
      *more = shown.mid(1);
      return shown.first();
    }
    case IntegerList: {
      QStringList numbers;
      // Takes whole groups of 8 bytes; 20 bytes give two numbers and the last 4 are ignored.
      for (qsizetype i = 0; i + 8 <= data.size(); i += 8)
        numbers << QString::number(integerOf(data.mid(i, 8)));
      return numbers.join(u' ');
    }
    // Device elements end up here, since format 1 has no case of its own.
    default:
      return QStringLiteral("unknown");
  }
}

QString line(const QString& name, const QString& value) {
  // 23 columns for the name and one blank put the value after 24 characters, the indent enumObject
  // uses for continuation lines. Longer names are not cut.
  return name.leftJustified(23) + u' ' + value + kCrLfBcdeditExe;
}

// The alias table wins over the object type, so {bootloadersettings} keeps its own title although
// other objects of the inherit type are headed Global Settings. The GUID must already be lower
// case to match.
QString heading(const Store& store, const QString& guid) {
  for (const Alias& a : kAliases)
    if (guid == QLatin1String(a.guid))
      return QLatin1String(a.heading);
  switch (store.objectType(guid)) {
    case kTypeBootMgr: return QStringLiteral("Windows Boot Manager");
    case kTypeLoader: return QStringLiteral("Windows Boot Loader");
    case 0x10200004: return QStringLiteral("Resume from Hibernate");
    case kTypeInherit: return QStringLiteral("Global Settings");
    default: return QStringLiteral("Boot Application");
  }
}

// Prints one object: a blank line, the title underlined to its own length, the identifier, then
// the elements by ascending type. The GUID comes in lower case from runEnum.
QString enumObject(const Store& store, const QString& guid, bool verbose) {
  const QString title = heading(store, guid);
  QString out = kCrLfBcdeditExe + title + kCrLfBcdeditExe + QString(title.size(), u'-') + kCrLfBcdeditExe;
  out += line(QStringLiteral("identifier"), store.display(guid, verbose));
  const quint32 objectType = store.objectType(guid);
  for (quint32 type : store.elements(guid)) {
    Key k(Store::elementKey(guid, type), false);
    win::DWORD regType = 0;
    QByteArray data;
    // An element key without its Element value is left out of the listing altogether.
    if (!k.value(QStringLiteral("Element"), &regType, &data))
      continue;
    const ElementName* known = knownElement(type, objectType);
    const QString name = known ? QString::fromLatin1(known->name)
                               : QStringLiteral("custom:%1").arg(type, 8, 16, QLatin1Char('0'));
    QStringList more;
    out += line(name, valueText(store, type, known, regType, data, verbose, &more));
    // The 24 blanks line up with the value column made by line().
    for (const QString& m : more)
      out += QString(24, u' ') + m + kCrLfBcdeditExe;
  }
  return out;
}

BcdeditResult runEnum(Store& store, QStringList args) {
  bool verbose = false;
  // Walks backwards so that removeAt does not shift arguments still to be visited; /v may stand
  // before or after the entry type.
  for (qsizetype i = args.size() - 1; i >= 0; --i) {
    if (args.at(i).compare(u"/v", Qt::CaseInsensitive) == 0) {
      verbose = true;
      args.removeAt(i);
    }
  }
  if (args.size() > 1)
    return badCommand();
  // Upper case makes the entry types case-insensitive. It does no harm to an identifier, as
  // resolve lowers it again.
  const QString what = args.isEmpty() ? QStringLiteral("ACTIVE") : args.first().toUpper();
  QStringList guids;
  const QString bootmgr = QLatin1String(kAliases[0].guid);
  if (what == u"ACTIVE") {
    // Active means the boot manager followed by the entries of its display order (0x24000001), in
    // that order. Entries whose object is gone are skipped rather than reported.
    if (store.exists(bootmgr))
      guids << bootmgr;
    Key k(Store::elementKey(bootmgr, 0x24000001), false);
    win::DWORD type = 0;
    QByteArray data;
    if (k.value(QStringLiteral("Element"), &type, &data))
      for (const QString& id : multiText(data))
        if (store.exists(id.toLower()))
          guids << id.toLower();
  } else if (what == u"ALL" || what == u"BOOTMGR" || what == u"OSLOADER") {
    for (const QString& g : store.objects()) {
      // Key names may come back in either case, so they are lowered before they meet the alias
      // table and the boot manager's GUID.
      const quint32 t = store.objectType(g.toLower());
      if (what == u"ALL" || (what == u"BOOTMGR" && t == kTypeBootMgr) || (what == u"OSLOADER" && t == kTypeLoader))
        guids << g.toLower();
    }
    // Brings the boot manager to the front and, being stable, keeps the remaining objects in
    // registry order.
    std::stable_sort(guids.begin(), guids.end(), [&](const QString& a, const QString& b) {
      return (a == bootmgr) > (b == bootmgr);
    });
  } else if (what.startsWith(u'{')) {
    // The result is also empty for {current} or {default} when the boot manager names no default
    // loader, so that case is reported as an invalid identifier.
    const QString guid = store.resolve(what);
    if (guid.isEmpty())
      return fail(QStringLiteral("The entry identifier specified is not valid.\r\nRun \"bcdedit /?\" for command line assistance.\r\n"
                                 "The parameter is incorrect."));
    if (!store.exists(guid))
      return fail(QStringLiteral("The specified entry identifier could not be found.\r\n"
                                 "The system cannot find the file specified."));
    guids << guid;
  } else {
    return fail(QStringLiteral("The specified entry type is not valid.\r\nRun \"bcdedit /?\" for command line assistance.\r\n"
                               "The parameter is incorrect."));
  }
  QString out;
  for (const QString& g : guids)
    out += enumObject(store, g, verbose);
  return {0, out};
}

BcdeditResult badValue() {
  return fail(QStringLiteral("The data value specified is not valid.\r\n"
                             "Run \"bcdedit /?\" for command line assistance.\r\n"
                             "The parameter is incorrect."));
}

BcdeditResult badElement() {
  return fail(QStringLiteral("The element data type specified is not recognized, or does not apply to the specified entry.\r\n"
                             "Run \"bcdedit /?\" for command line assistance.\r\n"
                             "Element not found."));
}

// Finds the object of an identifier argument; an error result when there is none.
bool objectOf(const Store& store, const QString& id, QString* guid, BcdeditResult* error) {
  *guid = store.resolve(id);
  // Separates an identifier that cannot be turned into a GUID from a proper GUID without an object
  // in the store. *error is filled only when false is returned, and callers hand it on as their
  // result.
  if (guid->isEmpty()) {
    *error = fail(QStringLiteral("The entry identifier specified is not valid.\r\n"
                                 "Run \"bcdedit /?\" for command line assistance.\r\n"
                                 "The parameter is incorrect."));
    return false;
  }
  if (!store.exists(*guid)) {
    *error = fail(QStringLiteral("An error occurred while attempting to reference the specified entry.\r\n"
                                 "The system cannot find the file specified."));
    return false;
  }
  return true;
}

// Checks everything before it writes, so a rejected command leaves the store as it was.
BcdeditResult runSet(Store& store, QStringList args) {
  if (args.size() < 2)
    return badCommand();
  // Without an identifier the running system's entry is meant.
  if (!args.first().startsWith(u'{'))
    args.prepend(QStringLiteral("{current}"));
  // Counted again after the identifier was filled in: "nx AlwaysOn" has become three arguments,
  // whereas "{default} nx" still has two and lacks a value.
  if (args.size() < 3)
    return badCommand();
  QString guid;
  BcdeditResult error;
  if (!objectOf(store, args.at(0), &guid, &error))
    return error;
  const quint32 type = elementType(args.at(1));
  if (type == 0)
    return badElement();
  const ElementName* known = knownElement(type, store.objectType(guid));
  const QStringList values = args.mid(2);
  // A description typed as several words is put together again with single blanks; the list
  // formats use the separate words instead.
  const QString value = values.join(u' ');
  // Stays in force for Boolean, Integer and IntegerList; the text and object formats replace it
  // below.
  win::DWORD regType = win::REG_BINARY;
  QByteArray data;
  switch ((type >> 24) & 0xF) {
    case Boolean: {
      const QString v = value.toLower();
      if (v == u"yes" || v == u"on" || v == u"true" || v == u"1")
        data = QByteArray(1, '\1');
      else if (v == u"no" || v == u"off" || v == u"false" || v == u"0")
        data = QByteArray(1, '\0');
      else
        return badValue();
      break;
    }
    case Integer: {
      bool ok = false;
      // A number is tried first, hex after 0x and decimal otherwise, so 0x1e is 30. Names are
      // looked up only when that fails: AlwaysOn for nx gives 3.
      quint64 v = value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? value.mid(2).toULongLong(&ok, 16)
                                                                             : value.toULongLong(&ok, 10);
      if (!ok && known && known->values) {
        for (const QString& pair : QString::fromLatin1(known->values).split(u'|'))
          if (pair.section(u'=', 0, 0).compare(value, Qt::CaseInsensitive) == 0) {
            v = pair.section(u'=', 1).toULongLong();
            ok = true;
          }
      }
      if (!ok)
        return badValue();
      data = integerBytes(v);
      break;
    }
    case String:
      regType = win::REG_SZ;
      data = utf16Bytes(value);
      break;
    case Object: {
      // The GUID is stored, not the alias, so {default} records the loader that is the default at
      // this moment and does not follow later changes. The target need not exist.
      const QString target = store.resolve(value);
      if (target.isEmpty())
        return badValue();
      regType = win::REG_SZ;
      data = utf16Bytes(target);
      break;
    }
    case ObjectList: {
      QStringList targets;
      // The new list replaces the old one as a whole. One unknown identifier ends the command
      // before anything is written.
      for (const QString& v : values) {
        const QString target = store.resolve(v);
        if (target.isEmpty())
          return badValue();
        targets << target;
      }
      regType = win::REG_MULTI_SZ;
      data = multiBytes(targets);
      break;
    }
    case IntegerList: {
      for (const QString& v : values) {
        bool ok = false;
        const quint64 n = v.toULongLong(&ok);
        if (!ok)
          return badValue();
        data += integerBytes(n);
      }
      break;
    }
    default:
      return badValue();  // devices are not set here
  }
  // Opening for writing creates the element key, which is why this waits until the value has been
  // accepted; earlier, a bad value would leave an empty key behind.
  Key k(Store::elementKey(guid, type), true);
  if (!k.ok() || win::RegSetValueExW(k.handle(), QStringLiteral("Element"), regType,
                                     reinterpret_cast<const win::BYTE*>(data.constData()),
                                     win::DWORD(data.size())) != win::ERROR_SUCCESS)
    return fail(QStringLiteral("An error occurred while attempting to set the element data.\r\nAccess is denied."));
  return {0, QStringLiteral("The operation completed successfully.") + kCrLfBcdeditExe};
}

BcdeditResult runDeleteValue(Store& store, QStringList args) {
  // A single argument is taken as the element name and applied to the default loader.
  if (args.size() == 1)
    args.prepend(QStringLiteral("{current}"));
  if (args.size() != 2)
    return badCommand();
  QString guid;
  BcdeditResult error;
  if (!objectOf(store, args.at(0), &guid, &error))
    return error;
  const quint32 type = elementType(args.at(1));
  if (type == 0)
    return badElement();
  const QString key = Store::elementKey(guid, type);
  // Looked at with read access first, so that a missing element gets its own message and is not
  // reported as denied access.
  if (!Key(key, false).ok())
    return fail(QStringLiteral("An error occurred while attempting to delete the specified data element.\r\nElement not found."));
  // The second call runs only if the first fails, and an error is reported only if both do.
  if (win::RegDeleteTreeW(win::HKEY_LOCAL_MACHINE, key) != win::ERROR_SUCCESS &&
      win::RegDeleteKeyExW(win::HKEY_LOCAL_MACHINE, key, win::KEY_WOW64_64KEY, 0) != win::ERROR_SUCCESS)
    return fail(QStringLiteral("An error occurred while attempting to delete the specified data element.\r\nAccess is denied."));
  return {0, QStringLiteral("The operation completed successfully.") + kCrLfBcdeditExe};
}

// system.reg text of one key with its values.
void hiveKey(QByteArray& out, const QString& path, const QList<RegValue>& values) {
  QByteArray p = path.toUtf8();
  // Key paths are written with doubled backslashes, so callers pass ordinary single ones.
  p.replace("\\", "\\\\");
  out += "\n[" + p + "] 1672531200\n";
  for (const RegValue& v : values)
    HiveFile::appendValueLine(out, v);
}

void hiveObject(QByteArray& out, const QString& guid, quint32 objectType, const QList<QPair<quint32, RegValue>>& elements) {
  // Four little-endian bytes, the form in which objectType reads the number back.
  const quint32 le = qToLittleEndian(objectType);
  hiveKey(out, kObjects + u'\\' + guid + QStringLiteral("\\Description"),
          {RegValue{QStringLiteral("Type"), win::REG_DWORD, QByteArray(reinterpret_cast<const char*>(&le), 4)}});
  for (const auto& e : elements) {
    RegValue v = e.second;
    // Every element keeps its data under this one value name, so the helpers below can leave the
    // name empty.
    v.name = QStringLiteral("Element");
    hiveKey(out, Store::elementKey(guid, e.first), {v});
  }
}

// These three use the same registry types and encodings as runSet, so valueText prints elements
// from the template and elements set later alike.
RegValue text(const QString& s) { return {QString(), win::REG_SZ, utf16Bytes(s)}; }
RegValue list(const QStringList& l) { return {QString(), win::REG_MULTI_SZ, multiBytes(l)}; }
RegValue integer(quint64 v) { return {QString(), win::REG_BINARY, integerBytes(v)}; }

} // namespace

BcdeditResult Bcdedit_Run(const QStringList& arguments) {
  // Without arguments the call repeats itself as /enum, which runEnum in turn reads as the active
  // entries.
  if (arguments.isEmpty())
    return Bcdedit_Run({QStringLiteral("/enum")});
  const QString command = arguments.first().toLower();
  // Checked before the store is opened, so an unknown command gets the usage message even where no
  // store exists.
  if (command != u"/enum" && command != u"/set" && command != u"/deletevalue")
    return badCommand();
  Store store;
  if (!store.open())
    return storeMissing();
  const QStringList rest = arguments.mid(1);
  if (command == u"/enum")
    return runEnum(store, rest);
  if (command == u"/set")
    return runSet(store, rest);
  return runDeleteValue(store, rest);
}

QByteArray Bcdedit_TemplateHive(const QString& description) {
  // Used for the boot manager's default element, its display order and the loader object itself.
  // The three must agree, or defaultLoader would name an object that is not there and {current}
  // would fail.
  const QString loader = QStringLiteral("{4f6c1a52-8d3e-11ed-a1eb-0242ac120002}");
  const auto alias = [](int i) { return QString::fromLatin1(kAliases[i].guid); };
  QByteArray out;
  hiveKey(out, QStringLiteral("BCD00000000\\Description"),
          {RegValue{QStringLiteral("KeyName"), win::REG_SZ, utf16Bytes(QStringLiteral("BCD00000000"))}});
  // The numbers given to alias are rows of kAliases: 2 is {globalsettings} and 8 is {memdiag}.
  // Objects that are merely referred to need no key of their own to be listed, because display
  // takes their names from the table.
  hiveObject(out, alias(0), kTypeBootMgr,
             {{0x12000002, text(QStringLiteral("\\EFI\\Microsoft\\Boot\\bootmgfw.efi"))},
              {0x12000004, text(QStringLiteral("Windows Boot Manager"))},
              {0x12000005, text(QStringLiteral("en-US"))},
              {0x14000006, list({alias(2)})},
              {kDefaultObject, text(loader)},
              {0x24000001, list({loader})},
              {0x24000010, list({alias(8)})},
              {0x25000004, integer(30)}});
  hiveObject(out, alias(2), kTypeInherit,
             {{0x12000005, text(QStringLiteral("en-US"))}, {0x14000006, list({alias(3), alias(4), alias(5)})}});
  // Listed afterwards, nx 0 reads OptIn and bootmenupolicy 1 reads Standard. The Boolean
  // recoveryenabled is spelled out because its data is one byte, not the eight that integer()
  // makes.
  hiveObject(out, loader, kTypeLoader,
             {{0x12000002, text(QStringLiteral("\\Windows\\system32\\winload.efi"))},
              {0x12000004, text(description)},
              {0x12000005, text(QStringLiteral("en-US"))},
              {0x14000006, list({alias(6)})},
              {0x16000009, {QString(), win::REG_BINARY, QByteArray(1, '\1')}},
              {0x22000002, text(QStringLiteral("\\Windows"))},
              {0x25000020, integer(0)},
              {0x250000c2, integer(1)}});
  return out;
}

} // namespace platform::tools
