/*
 * Loads and saves the settings kept in text lists, ini files and the registry. File input passes
 * through ReadTextList, which decodes by byte-order mark and hands out plain lines; readIni and
 * the list loaders build on it. File output passes through WriteTextList, which settles one
 * encoding for the whole text before writing. Nothing is cached between calls: the caller owns the
 * lists and passes them in. No writer here calls EnsureDataFolder, so that step stays with the
 * caller.
 */
#include "foundation/nogui_OptionsLists.h"

#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/DataProtection.h"
#include "platform/Locale.h"
#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"

#include <QStringDecoder>

namespace OptionsLists {

namespace {

// Falls back to the platform's folder while AppFolder is empty. Trailing backslashes go because
// DataFolder appends its own: "C:\App\" must give "C:\App\data", not a doubled separator.
QString appFolder() {
  QString folder = quib_apptools2::AppFolder;
  if (folder.isEmpty())
    folder = platform::Machine::appFolderWindowsPath();
  while (folder.endsWith(QLatin1Char('\\')))
    folder.chop(1);
  return folder;
}

// Round trip through the code page: text that does not come back identical would be altered by an
// ANSI file.
bool fitsAnsi(const QString& text) {
  return platform::Locale::ansiToUnicode(platform::Locale::unicodeToAnsi(text)) == text;
}

// A small INI reader for the files this unit owns: [section] lines and key=value lines.
struct IniSection {
  QString name;
  QList<QPair<QString, QString>> values;
  // The first match wins when a key is repeated. The found flag tells a missing key from one with
  // empty text, which both return an empty string.
  QString value(const QString& key, bool* found = nullptr) const {
    for (const auto& kv : values)
      if (kv.first.compare(key, Qt::CaseInsensitive) == 0) {
        if (found)
          *found = true;
        return kv.second;
      }
    if (found)
      *found = false;
    return {};
  }
  // A missing key and text that is no whole number, such as "yes" or nothing, both give def.
  int integer(const QString& key, int def) const {
    bool found = false;
    const QString v = value(key, &found).trimmed();
    bool ok = false;
    const int n = v.toInt(&ok);
    return found && ok ? n : def;
  }
};

// Sections stay in file order and repeated names stay separate. Lines before the first section,
// lines without "=" and lines with an empty key are dropped. The exists flag tells an unreadable
// file from one that has no sections.
QList<IniSection> readIni(const QString& windowsPath, bool* exists) {
  QStringList lines;
  QList<IniSection> sections;
  const bool ok = ReadTextList(windowsPath, &lines);
  if (exists)
    *exists = ok;
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
      continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      sections.append({line.mid(1, line.size() - 2), {}});
      continue;
    }
    // The split is at the first "=", so "Dir=C:\a=b" keeps "C:\a=b" as its value.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0 || sections.isEmpty())
      continue;
    sections.last().values.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
  }
  return sections;
}

QString bit(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

// ---- text lists ----------------------------------------------------------------------------

QString DataFolder() { return appFolder() + QStringLiteral("\\data"); }
QString DataFile(const QString& name) { return DataFolder() + QLatin1Char('\\') + name; }

bool EnsureDataFolder() {
  const QString target = DataFolder();
  if (win::DirectoryExists(target))
    return true;
  // Each missing folder on the way, from the drive down.
  const QStringList parts = target.split(QLatin1Char('\\'));
  // The first part is the drive, such as "C:", which cannot be created, so the loop starts at the
  // folder after it.
  QString path = parts.first();
  for (int i = 1; i < parts.size(); ++i) {
    path += QLatin1Char('\\') + parts.at(i);
    if (!win::DirectoryExists(path))
      win::CreateDirectoryW(path);
  }
  // Single creation results are ignored; what counts is whether the target exists in the end.
  return win::DirectoryExists(target);
}

// Both output pointers may be null. The encoding is set only on success, so a caller that wants to
// write the file back in the same form must check the result first.
bool ReadTextList(const QString& windowsPath, QStringList* lines, ListEncoding* encoding) {
  if (lines)
    lines->clear();
  QByteArray bytes;
  if (!win::FileExists(windowsPath) || !platform::FileOps::readAll(windowsPath, &bytes))
    return false;
  QString text;
  ListEncoding enc = ListEncoding::Ansi;
  // The mark is cut off before decoding, otherwise it would become part of the first line and
  // spoil comparisons with it.
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    enc = ListEncoding::Utf8;
    text = QString::fromUtf8(bytes.mid(3));
  } else if (bytes.startsWith("\xFF\xFE")) {
    enc = ListEncoding::Utf16LE;
    QStringDecoder dec(QStringDecoder::Utf16LE);
    text = dec(bytes.mid(2));
  } else if (bytes.startsWith("\xFE\xFF")) {
    enc = ListEncoding::Utf16BE;
    QStringDecoder dec(QStringDecoder::Utf16BE);
    text = dec(bytes.mid(2));
  } else {
    text = platform::Locale::ansiToUnicode(bytes);
  }
  if (encoding)
    *encoding = enc;
  // Pairs must be replaced before single CRs; the other way round each CR LF would turn into two
  // breaks and add an empty line.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList out = text.split(QLatin1Char('\n'));
  // "a", CR LF, "b", CR LF splits into "a", "b" and an empty text, which is dropped here. An empty
  // file therefore gives no lines, while blank lines further up are kept.
  if (!out.isEmpty() && out.last().isEmpty())
    out.removeLast();
  if (lines)
    *lines = out;
  return true;
}

// One line that does not fit switches the whole file to UTF-8. The Unicode encodings need no such
// test and are returned as wanted.
ListEncoding EncodingFor(const QStringList& lines, ListEncoding wanted) {
  if (wanted != ListEncoding::Ansi)
    return wanted;
  for (const QString& l : lines)
    if (!fitsAnsi(l))
      return ListEncoding::Utf8;
  return ListEncoding::Ansi;
}

// The last line gets its CR LF too, matching the one empty end that ReadTextList drops. Nothing is
// checked for ANSI here, so the encoding should come from EncodingFor.
QByteArray EncodeLines(const QStringList& lines, ListEncoding encoding) {
  QString text;
  for (const QString& l : lines)
    text += l + QStringLiteral("\r\n");
  switch (encoding) {
    case ListEncoding::Utf8:
      return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case ListEncoding::Utf16LE: {
      // The encoder does not write a byte-order mark by default, so it is put in front by hand;
      // ReadTextList needs it to recognise the file.
      QStringEncoder enc(QStringEncoder::Utf16LE);
      return QByteArray("\xFF\xFE") + QByteArray(enc(text));
    }
    case ListEncoding::Utf16BE: {
      QStringEncoder enc(QStringEncoder::Utf16BE);
      return QByteArray("\xFE\xFF") + QByteArray(enc(text));
    }
    case ListEncoding::Ansi:
      break;
  }
  return platform::Locale::unicodeToAnsi(text);
}

bool WriteTextList(const QString& windowsPath, const QStringList& lines, ListEncoding wanted) {
  return platform::FileOps::writeAll(windowsPath, EncodeLines(lines, EncodingFor(lines, wanted)));
}

// ---- empty-folder roots --------------------------------------------------------------------

bool ParseEmptyFolderLine(const QString& line, const QString& unlimitedText, EmptyFolderEntry* entry) {
  // Start values for a line without "*": 100 means ticked with unlimited depth.
  int n = 100;
  QString depth = unlimitedText;
  QString path = line;
  if (line.contains(QLatin1Char('*'))) {
    // The number follows the last "*" while the path ends at the first, so anything between two
    // stars is ignored.
    depth = line.mid(line.lastIndexOf(QLatin1Char('*')) + 1);
    bool ok = false;
    n = depth.trimmed().toInt(&ok);
    if (!ok)
      n = 100;
    path = line.left(line.indexOf(QLatin1Char('*')));
    // Above 100 the line is ticked and the rest is the depth: "C:\Temp*103" gives depth 3, ticked,
    // while "C:\Temp*3" gives depth 3, unticked.
    if (n > 100)
      depth = QString::number(n - 100);
    // 0 and 100 are the unticked and ticked forms of unlimited. Text that is no number was set to
    // 100 above and so also ends up ticked and unlimited.
    if (depth.isEmpty() || n == 100 || n == 0)
      depth = unlimitedText;
  }
  path = platform::OsInfo::expandEnvironmentStrings(path);
  // A "%" still present means a variable was not resolved. The entry is left untouched in that
  // case.
  if (path.isEmpty() || path.contains(QLatin1Char('%')))
    return false;
  entry->path = path;
  entry->depthText = depth;
  entry->ticked = n > 99;
  return true;
}

// Counterpart of ParseEmptyFolderLine: the unlimited text is no number and becomes 0, so it is
// stored as "*100" when ticked and "*0" when not. Depth "3" ticked becomes "*103".
QString FormatEmptyFolderLine(const QString& path, const QString& depthText, bool ticked) {
  bool ok = false;
  int n = depthText.trimmed().toInt(&ok);
  if (!ok)
    n = 0;
  if (ticked)
    n += 100;
  return path + QLatin1Char('*') + QString::number(n);
}

QList<EmptyFolderEntry> LoadEmptyFolders(const QString& unlimitedText, bool* unreadable) {
  QList<EmptyFolderEntry> out;
  QStringList lines;
  const QString own = DataFile(QStringLiteral("DC-EmptyFolders.txt"));
  if (unreadable)
    *unreadable = false;
  // The shipped list stands in only for a missing list, never for one that failed to read.
  if (win::FileExists(own)) {
    if (!ReadTextList(own, &lines)) {
      if (unreadable)
        *unreadable = true;
      return out;
    }
  } else if (!ReadTextList(DataFile(QStringLiteral("DC-EmptyFolders_default.txt")), &lines)) {
    // With neither file readable the list is empty but unreadable stays false, since no list of
    // the user's was lost.
    return out;
  }
  for (const QString& line : lines) {
    EmptyFolderEntry e;
    if (!ParseEmptyFolderLine(line, unlimitedText, &e))
      continue;
    bool dup = false;
    // Paths are compared after expansion, so a variable and the folder written out count as the
    // same root. The earlier line keeps its depth and tick.
    for (const EmptyFolderEntry& o : out)
      dup = dup || o.path == e.path;
    if (!dup)
      out.append(e);
  }
  return out;
}

// ---- drive-cleaner exceptions --------------------------------------------------------------

bool Add_To_Ausnahmen(const QString& text, QStringList& list) {
  const QString t = text.trimmed();
  if (t.isEmpty())
    return false;
  for (const QString& e : list)
    if (e.compare(t, Qt::CaseInsensitive) == 0)
      return false;
  list.append(text);
  return true;
}

void Load_AusnahmeListen_FromFiles(const QString& filesPath, const QString& foldersPath,
                                   QStringList& files, QStringList& folders) {
  files.clear();
  folders.clear();
  QStringList lines;
  // Going through Add_To_Ausnahmen drops blank lines and repeats. The buffer can serve both files
  // because ReadTextList clears it first.
  if (ReadTextList(filesPath, &lines))
    for (const QString& l : lines)
      Add_To_Ausnahmen(l, files);
  if (ReadTextList(foldersPath, &lines))
    for (const QString& l : lines)
      Add_To_Ausnahmen(l, folders);
}

// ---- registry-cleaner exceptions -----------------------------------------------------------

QList<RcException> Load_RcExceptions(const QString& windowsPath) {
  QList<RcException> rows;
  QStringList lines;
  if (!ReadTextList(windowsPath, &lines))
    return rows;
  // A group is read only when four lines are left: with 9 lines, groups start at 0 and 4 and the
  // ninth line is dropped. Blank lines count, because an empty value name takes up a line of its
  // own.
  for (int i = 0; lines.size() - i > 3; i += 4)
    rows.append({lines.at(i).trimmed() == QLatin1String("1"), lines.at(i + 1), lines.at(i + 2), lines.at(i + 3)});
  return rows;
}

bool Save_RcExceptions(const QString& windowsPath, const QList<RcException>& rows) {
  // The new list replaces the old in one step, so a failed write keeps the old one.
  if (rows.isEmpty())
    return !win::FileExists(windowsPath) || win::DeleteFileW(windowsPath);
  QStringList lines;
  // The order of the four fields must match the one Load_RcExceptions reads, as the file has no
  // field names.
  for (const RcException& r : rows)
    lines << bit(r.isKey) << r.root << r.path << r.value;
  return WriteTextList(windowsPath, lines);
}

// ---- user file filters ---------------------------------------------------------------------

QList<OwnFilter> OwnFilters_Defaults() {
  // The display field holds a message key, not a caption; OwnFilters_GetCaption looks up the text.
  // The ticked state keeps its struct default, false.
  auto make = [](const char* key, const char* masks) {
    OwnFilter f;
    f.display = QLatin1String(key);
    f.useTranslation = true;
    f.allHDDs = true;
    f.recurse = true;
    f.removeEmptySubDirs = false;
    f.filters = QString::fromLatin1(masks).split(QLatin1Char('|'));
    f.dir = QStringLiteral("C:\\");
    return f;
  };
  return {make("MESSAGE_DC_OWNFILTER_DEFAULT_TMP", "*.TMP|*._MP|*.~MP"),
          make("MESSAGE_DC_OWNFILTER_DEFAULT_BACKUP1", "*.OLD|*.1ST|*.BAK|*.WBK"),
          make("MESSAGE_DC_OWNFILTER_DEFAULT_BACKUP2", "*.??~|*.~*|*~.*"),
          make("MESSAGE_DC_OWNFILTER_DEFAULT_OTHER", "MSCREATE.DIR|*.$$$")};
}

QString OwnFilters_GetCaption(const QString& display) {
  // An unknown key and an empty message both fall back to the name, so a filter the user named
  // shows that name.
  if (const QString* text = ProjectMessages::FindMessage(display))
    if (!text->isEmpty())
      return *text;
  return display;
}

int OwnFilters_Find(const QList<OwnFilter>& list, const QString& name) {
  for (int i = 0; i < list.size(); ++i)
    if (list.at(i).display.compare(name, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

// A filter found by name is replaced as a whole: fields absent from the file become off or empty
// instead of keeping their old values. UseTranslation is the exception. Both counters are zeroed
// first, so they are also valid after a failure.
bool OwnFilters_LoadFromFile(const QString& windowsPath, QList<OwnFilter>& list, int* changed, int* added) {
  if (changed)
    *changed = 0;
  if (added)
    *added = 0;
  bool exists = false;
  const QList<IniSection> sections = readIni(windowsPath, &exists);
  if (!exists || sections.isEmpty())
    return false;
  for (const IniSection& s : sections) {
    OwnFilter f;
    f.display = s.name;
    f.dir = s.value(QStringLiteral("Dir"));
    if (f.dir.contains(QLatin1Char('%')))
      f.dir = platform::OsInfo::expandEnvironmentStrings(f.dir);
    f.filters = s.value(QStringLiteral("Filters")).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // A missing key reads as off here, although a new OwnFilter starts with recurse and allHDDs
    // on.
    f.recurse = s.integer(QStringLiteral("recurse"), 0) != 0;
    f.removeEmptySubDirs = s.integer(QStringLiteral("RemoveEmptySubDirs"), 0) != 0;
    f.allHDDs = s.integer(QStringLiteral("allHDDS"), 0) != 0;
    // Ticked needs exactly 1, while the other flags take any number but 0.
    f.checked = s.integer(QStringLiteral("checked"), 0) == 1;
    bool hasTranslation = false;
    // Called for the found flag alone; the value is read below.
    s.value(QStringLiteral("UseTranslation"), &hasTranslation);
    const int at = OwnFilters_Find(list, f.display);
    if (at >= 0) {
      // Without the key an existing filter keeps its setting, so a built-in one goes on counting
      // as translated.
      if (!hasTranslation)
        f.useTranslation = list.at(at).useTranslation;
      else
        f.useTranslation = s.integer(QStringLiteral("UseTranslation"), 0) != 0;
      list[at] = f;
      if (changed)
        ++*changed;
    } else {
      f.useTranslation = hasTranslation && s.integer(QStringLiteral("UseTranslation"), 0) != 0;
      // A section name repeated in the file finds this entry the next time round, overwrites it
      // and counts as changed.
      list.append(f);
      if (added)
        ++*added;
    }
  }
  return true;
}

bool OwnFilters_SaveToFile(const QString& windowsPath, const QList<OwnFilter>& list) {
  if (list.isEmpty()) {
    if (win::FileExists(windowsPath))
      win::DeleteFileW(windowsPath);
    return false;
  }
  QStringList lines;
  for (const OwnFilter& f : list) {
    lines << QLatin1Char('[') + f.display + QLatin1Char(']');
    lines << QStringLiteral("checked=") + bit(f.checked) << QStringLiteral("allHDDS=") + bit(f.allHDDs)
          << QStringLiteral("recurse=") + bit(f.recurse)
          << QStringLiteral("RemoveEmptySubDirs=") + bit(f.removeEmptySubDirs)
          << QStringLiteral("UseTranslation=") + bit(f.useTranslation)
          << QStringLiteral("Filters=") + f.filters.join(QLatin1Char('|'));
    // The folder matters only for a filter not set to all drives. Loading a section without Dir
    // gives an empty folder.
    if (!f.allHDDs)
      lines << QStringLiteral("Dir=") + f.dir;
    lines << QString();
  }
  return WriteTextList(windowsPath, lines);
}

// ---- drive-cleaner categories --------------------------------------------------------------

QList<DcCategory> Load_DcCategories(const QString& windowsPath, win::HKEY root, const QString& switchKey,
                                    bool* valid) {
  // A missing file stays valid with an empty list; only a file that was read but fails the version
  // test sets this to false.
  if (valid)
    *valid = true;
  QList<DcCategory> out;
  bool exists = false;
  const QList<IniSection> sections = readIni(windowsPath, &exists);
  if (!exists)
    return out;
  // MinVersion in the ThisINI section must be 10 or more; a missing or unreadable number counts as
  // -1 and fails. The whole file is searched first, so the section may stand anywhere.
  bool versioned = false;
  for (const IniSection& s : sections)
    if (s.name.compare(QLatin1String("ThisINI"), Qt::CaseInsensitive) == 0)
      versioned = s.integer(QStringLiteral("MinVersion"), -1) >= 10;
  if (!versioned) {
    if (valid)
      *valid = false;
    return out;
  }
  for (const IniSection& s : sections) {
    const int id = s.integer(QStringLiteral("ID"), -1);
    // Drops sections without a positive ID, among them a ThisINI section that has none.
    if (id <= 0)
      continue;
    DcCategory c;
    c.display = s.name;
    c.id = id;
    c.useTranslation = s.integer(QStringLiteral("Translate"), 0) == 1;
    c.visible = s.integer(QStringLiteral("VisibleInOptions"), 1) != 0;
    c.stripeIndex = s.integer(QStringLiteral("StripeIndex"), -1);
    c.checked = id != 997;
    const QString name = QString::number(id);
    // The registry overrides the default tick only with 0 or 1; another number leaves it as it
    // was.
    if (quib_REG::Reg_ValueExists(root, switchKey, name)) {
      const qint32 v = quib_REG::Reg_ReadInteger(root, switchKey, name);
      if (v == 0)
        c.checked = false;
      else if (v == 1)
        c.checked = true;
    }
    out.append(c);
  }
  return out;
}

void Save_DcCategorySwitches(const QList<DcCategory>& list, win::HKEY root, const QString& switchKey) {
  // Clearing the key first removes switches of categories no longer in the list. Afterwards every
  // listed ID has a stored value, so the defaults in Load_DcCategories no longer decide for them.
  quib_REG::Reg_DeleteKey(root, switchKey);
  for (const DcCategory& c : list)
    quib_REG::Reg_WriteDWord(root, switchKey, QString::number(c.id), c.checked ? 1 : 0);
}

// ---- proxy password ------------------------------------------------------------------------

namespace {
const QString kPasswordValue = QStringLiteral("Edit_Passwort");
// Used for sealing and unsealing alike; after a change, passwords already stored could no longer
// be unsealed.
const QByteArray kPasswordEntropy = QByteArrayLiteral("Trevanto proxy password");
} // namespace

bool Proxy_WritePassword(const QString& password) {
  const QByteArray blob = platform::DataProtection::protect(password.toUtf8(), kPasswordEntropy);
  // An empty result means sealing failed. Here and for a blob above the size limit the stored
  // value is left as it was.
  if (blob.isEmpty() || blob.size() > quib_REG::Reg_BinaryBufferSize)
    return false;
  return quib_REG::Reg_WriteValue(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kPasswordValue, blob.constData(),
                                  win::DWORD(blob.size()), win::REG_BINARY);
}

QString Proxy_ReadPassword() {
  win::DWORD size = 0, type = 0;
  if (!quib_REG::Reg_ValueInfo(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kPasswordValue, size, type))
    return {};
  // The value type tells the two forms apart: text is returned as it stands, anything else is
  // treated as a sealed blob.
  if (type == win::REG_SZ || type == win::REG_EXPAND_SZ)
    return quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kPasswordValue);
  QByteArray blob(int(size), Qt::Uninitialized);
  const int n = quib_REG::Reg_ReadBinaryTo(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kPasswordValue,
                                           blob.size(), blob.data());
  // Cuts the buffer to the bytes actually read, since the rest is uninitialised.
  blob.truncate(n);
  QByteArray plain;
  // A blob that cannot be unsealed gives the same empty text as a missing password, so the caller
  // cannot tell them apart.
  if (!platform::DataProtection::unprotect(blob, &plain, kPasswordEntropy))
    return {};
  return QString::fromUtf8(plain);
}

} // namespace OptionsLists
