/*
 * Builds one list of browser add-ons, Items, and removes single entries from it. Search_all runs
 * the searches, which append records from the registry, from extension folders with JSON
 * manifests, from Firefox profiles and from the app list, and afterwards attaches community
 * ratings to the result. Each record carries what its later removal needs: browser, id, folder or
 * file, and for Internet Explorer the registry root, key and view. UninstallThis picks the removal
 * by the record's Browser, adds to counters passed by reference and notes the result in Outcome.
 * Begin_RegistryBackup has to come before a removal whose registry entries should be saved,
 * End_RegistryBackup after it.
 */
#include "management/addons/nogui_Toolbars.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "foundation/quib_strings.h"
#include "management/addons/JsonEdit.h"
#include "management/ratings/nogui_Rating.h"
#include "management/uninstall/nogui_apps.h"
#include "platform/AtomicFile.h"
#include "platform/FolderWalk.h"
#include "platform/MachineFiles.h"
#include "platform/NotPicked.h"
#include "platform/VersionInfo.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>

#include <algorithm>

using namespace ProjectMessages;

namespace {

// An empty path stays empty, so callers can still test for "no folder". With a backslash added it
// would turn into the root of the current drive.
QString withSlash(QString path) {
  if (!path.isEmpty() && !path.endsWith(u'\\'))
    path += u'\\';
  return path;
}

// Folder listings contain these two names. Without this test Delete_FolderFiles would descend into
// the same folder again or climb into the parent.
bool isDotName(const QString& name) { return name == QLatin1String(".") || name == QLatin1String(".."); }

// Direct subfolders of a folder (links left out), with their last-write times.
QList<platform::FileOps::FindData> subfolders(const QString& folder) {
  QList<platform::FileOps::FindData> entries, out;
  // A folder that is missing or cannot be listed gives the same empty list as one without
  // subfolders.
  if (!platform::FileOps::find(withSlash(folder) + QStringLiteral("*.*"), &entries))
    return out;
  for (const auto& e : entries)
    if ((e.attributes & win::FILE_ATTRIBUTE_DIRECTORY) && !isDotName(e.name) &&
        !(e.attributes & win::FILE_ATTRIBUTE_REPARSE_POINT))
      out.append(e);
  return out;
}

// --- registry in a chosen view -------------------------------------------------------------

struct Key {
  // Zero means "not open"; the destructor and the bool test both rely on it.
  win::HKEY h = 0;
  // Holds the key open for the lifetime of the object. The view flag travels in sam, so 32-bit or
  // 64-bit is chosen per handle and not for the process. Use it as a local and do not copy it,
  // since both copies would close the same handle.
  Key(win::HKEY root, const QString& path, win::REGSAM sam) {
    // A missing key and a refused one look alike afterwards: h is set back to 0 and the object
    // tests false.
    if (win::RegOpenKeyExW(root, path, 0, sam, &h) != win::ERROR_SUCCESS)
      h = 0;
  }
  ~Key() {
    if (h)
      win::RegCloseKey(h);
  }
  explicit operator bool() const { return h != 0; }
};

// False means the key or value could not be read, and out is left as it was. True with an empty
// out means the value is there but holds no text. Search_IE_Toolbars needs the difference: a
// toolbar value with binary data is still a toolbar and can take its name from its class.
bool readString(win::HKEY root, const QString& path, const QString& name, win::REGSAM view, QString* out) {
  Key k(root, path, win::KEY_READ | view);
  if (!k)
    return false;
  win::DWORD type = 0;
  QByteArray data;
  if (win::RegQueryValue(k.h, name, &type, &data) != win::ERROR_SUCCESS)
    return false;
  if (type != win::REG_SZ && type != win::REG_EXPAND_SZ) {
    out->clear();
    return true;
  }
  // The size counts bytes and UTF-16 units take two, hence the division; a stray odd byte at the
  // end is dropped.
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  // Registry text may be stored with its closing null, with several or with none, so it is cut at
  // the first one. Eight bytes holding "ABC" and a null become four units and then "ABC".
  const qsizetype zero = text.indexOf(QChar(0));
  if (zero >= 0)
    text.truncate(zero);
  *out = text;
  return true;
}

// For callers to whom "missing" and "not text" are the same. An empty name reads the key's default
// value, which is where class names and server paths are kept.
QString stringOrEmpty(win::HKEY root, const QString& path, const QString& name, win::REGSAM view) {
  QString s;
  readString(root, path, name, view, &s);
  return s;
}

// Collects the names and closes the key before returning, so a caller can open or change the
// subkeys without shifting the index of a running enumeration.
QStringList subKeyNames(win::HKEY root, const QString& path, win::REGSAM view) {
  QStringList out;
  Key k(root, path, win::KEY_READ | view);
  if (!k)
    return out;
  QString name;
  // Stops at the first result other than success, so an error in the middle gives a shorter list
  // and not a failure.
  for (win::DWORD i = 0; win::RegEnumKeyExW(k.h, i, &name, nullptr) == win::ERROR_SUCCESS; ++i)
    out.append(name);
  return out;
}

// The default value, if set, appears here with an empty name; Search_IE_Toolbars skips it for that
// reason.
QStringList valueNames(win::HKEY root, const QString& path, win::REGSAM view) {
  QStringList out;
  Key k(root, path, win::KEY_READ | view);
  if (!k)
    return out;
  QString name;
  win::DWORD type = 0;
  QByteArray data;
  // Type and data are filled by the call but not used; readString fetches the value again with its
  // type check.
  for (win::DWORD i = 0; win::RegEnumValueW(k.h, i, &name, &type, &data) == win::ERROR_SUCCESS; ++i)
    out.append(name);
  return out;
}

// "Exists" means it can be opened for reading in this view; a key that denies access counts as
// absent. The temporary Key closes its handle at the end of the expression.
bool keyExists(win::HKEY root, const QString& path, win::REGSAM view) { return bool(Key(root, path, win::KEY_READ | view)); }

// Splits off the last component: "A\B\C" gives "A\B" with leaf "C". A key without a backslash is
// all leaf and its parent is empty. deleteRegKey needs the two halves because a tree is deleted by
// name from its opened parent.
QString parentOf(const QString& key, QString* leaf) {
  const qsizetype at = key.lastIndexOf(u'\\');
  *leaf = at < 0 ? key : key.mid(at + 1);
  return at < 0 ? QString() : key.left(at);
}

// Toolbars are values of this key, named by class id, so they are saved and deleted as values. The
// other two kinds are whole subkeys.
const QString ToolbarKey = QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar");
const QString BHOKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects");
// Relative to the current user. Search and removal both pass it through
// global::Redirect_CurrentUser together with the root before using it, and have to keep doing so
// to reach the same place.
const QString ExtStatsKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats");

QString classPath(const QString& clsid) { return QStringLiteral("CLSID\\") + clsid; }

// A text of a version block, in the table its first translation names.
QString blockText(const QByteArray& block, const QString& name) {
  QByteArray translation;
  if (!platform::VersionInfo::queryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), &translation) ||
      translation.size() < 4)
    return {};
  // The block starts with two little-endian words, language then code page. Bytes 09 04 B0 04 give
  // 0x0409 and 0x04B0, and the text is looked up below "\StringFileInfo\040904b0".
  const auto* w = reinterpret_cast<const uchar*>(translation.constData());
  const unsigned lang = w[0] | (w[1] << 8), codePage = w[2] | (w[3] << 8);
  // Both numbers are padded to four hex digits. Without the padding 0x0409 would become "409" and
  // name no table.
  const QString sub = QStringLiteral("\\StringFileInfo\\%1%2\\%3")
                          .arg(lang, 4, 16, QLatin1Char('0'))
                          .arg(codePage, 4, 16, QLatin1Char('0'))
                          .arg(name);
  return platform::VersionInfo::queryString(block, sub).trimmed();
}

// Drops a text that begins with a question mark, so such a field is shown empty.
// Toolbars_GetFileInfo calls blockText directly and keeps these texts.
QString Read_VersionInfo(const QByteArray& block, const QString& name) {
  QString v = blockText(block, name);
  return v.startsWith(u'?') ? QString() : v;
}

// The IE searches call this after their duplicate check, because reading the version block is the
// costly part of an entry.
void fillVersionFields(TTreeData_ToolBar& d, const QString& kind) {
  QByteArray block;
  // One read of the file for the three texts.
  if (!d.FullPath.isEmpty() && platform::VersionInfo::read(d.FullPath, &block)) {
    d.FileDesc = Read_VersionInfo(block, QStringLiteral("FileDescription"));
    d.FileCompany = Read_VersionInfo(block, QStringLiteral("CompanyName"));
    d.FileVersion = Read_VersionInfo(block, QStringLiteral("FileVersion"));
  }
  // The tag is set even when no file or version block was found: kind "BHO" with description
  // "Helper" gives "[BHO] Helper", without one "[BHO] ". SearchMatches looks at FileDesc, so the
  // kind can be searched for as well.
  d.FileDesc = u'[' + kind + QStringLiteral("] ") + d.FileDesc;
}

} // namespace

// --- helpers of the unit ------------------------------------------------------------------

QString Get_LocalAppDataFolder() { return withSlash(quib_apptools2::Get_SpecialFolder(nullptr, 28)); }
// Comes back empty when the folder is unknown, since withSlash leaves an empty path alone. The
// searches and uninstallChromium test for that before building paths on it.
QString Get_AppDataFolder() { return withSlash(quib_apptools2::Get_SpecialFolder(nullptr, 26)); }

// Opens and reads the file on each call. For several texts of one file, reading the block once as
// fillVersionFields does is cheaper.
QString Toolbars_GetFileInfo(const QString& file, const QString& name) {
  QByteArray block;
  if (file.isEmpty() || !platform::VersionInfo::read(file, &block))
    return {};
  return blockText(block, name);
}

namespace nogui_Toolbars {

// Loads by path, for the removal code; the searches use loadJsonAt on an open folder. On false,
// doc must not be used or written back.
bool LoadJson(const QString& windowsPath, TJsonDocument& doc) {
  win::QWORD size = 0;
  if (!platform::FileOps::fileSize(windowsPath, &size))
    return false;
  // The size is tested before reading, so an oversized file never reaches memory. A file of
  // exactly the limit is still accepted.
  if (qint64(size) > MaxJsonFileBytes) {
    qDebug().noquote() << QStringLiteral("Toolbars: too large, not read:") << windowsPath;
    return false;
  }
  QByteArray data;
  if (!platform::FileOps::readAll(windowsPath, &data))
    return false;
  QString error;
  if (!doc.Parse(data, &error)) {
    qDebug().noquote() << QStringLiteral("Toolbars: broken JSON in") << windowsPath << error;
    return false;
  }
  return true;
}

// Puts the edited document in place of the browser's file. The order of the steps keeps the old
// file where it is until the new one is completely written.
bool ReplaceJsonFile(const QString& windowsPath, const TJsonDocument& doc, bool recycleOld) {
  // Tested before anything is created, so a file held by a running browser is left alone with no
  // temporary file beside it.
  if (platform::FileOps::inUseByOtherProcess(windowsPath)) {
    qDebug().noquote() << QStringLiteral("*** ERROR : file in use, left as it is:") << windowsPath;
    return false;
  }
  const QByteArray data = doc.Write();
  // Empty text is not a JSON document. Writing it would leave the browser with an empty profile
  // file.
  if (data.isEmpty())
    return false;
  // The functions of AtomicFile and MachineFiles used below take the host form of the path, while
  // the quib_files call keeps the Windows form.
  const QString host = platform::WinPath::toHost(windowsPath);
  if (host.isEmpty())
    return false;
  if (!recycleOld)
    return platform::AtomicFile::replace(host, data, true);
  // The old copy goes to the Recycle Bin: the new file is complete before the old one moves.
  const QString fresh = host + QStringLiteral(".trv-new");
  // A failure here costs nothing: the old file has not been touched yet.
  if (!platform::AtomicFile::replace(fresh, data, true))
    return false;
  // When the old copy cannot be recycled the finished new file is removed again, so the profile
  // keeps its old file and gains no leftover.
  if (!quib_files::File_RecycleSilent(windowsPath)) {
    platform::MachineFiles::removeHostEntry(fresh);
    return false;
  }
  // The name is free only once the old file has gone to the Recycle Bin, so the rename has to be
  // the last step.
  return platform::MachineFiles::renameHostEntry(fresh, host, true);
}

// Must stay in upper case: Search_FireFoxProfile looks for it in the upper-cased id, where
// lower-case letters could not match.
QString FireFoxSearchEngineSuffix() { return QStringLiteral("@SEARCH.MOZILLA.ORG"); }

// Compares prefixes, so longer locations count too: "app-system-defaults" is the browser's own,
// while "app-profile" is not and gets listed.
bool IsFireFoxOwnAddon(const QString& location) {
  return location.startsWith(QLatin1String("app-builtin"), Qt::CaseInsensitive) ||
         location.startsWith(QLatin1String("app-system"), Qt::CaseInsensitive);
}

// Needs a rating of at most 2.49 and at least three votes: 2.4 from two votes is not bad, nor is
// 2.5 from fifty. An unrated add-on has rating 0, and it is the vote count that keeps it out.
bool Is_BadRated(const TTreeData_ToolBar& data) {
  return double(data.Community_Rating) <= 2.49 && data.Community_Votes > 2;
}

// A new browser needs its own case here. A filter value without one ends at the last line and
// shows all entries.
bool FilterShows(const TTreeData_ToolBar& data, TAddonFilter filter) {
  switch (filter) {
  case TAddonFilter::All: return true;
  case TAddonFilter::IE: return data.Browser == browser_ie;
  case TAddonFilter::Chrome: return data.Browser == browser_Chrome;
  case TAddonFilter::FireFox: return data.Browser == browser_FireFox;
  case TAddonFilter::Edge: return data.Browser == browser_Edge;
  case TAddonFilter::EdgeChrome: return data.Browser == browser_EdgeChrome;
  case TAddonFilter::Opera: return data.Browser == browser_Opera;
  case TAddonFilter::BadRated: return Is_BadRated(data);
  }
  return true;
}

// The search text must arrive in upper case already, because only the fields are converted here.
// The length test saves converting fields too short to contain it.
bool SearchMatches(const TTreeData_ToolBar& data, const QString& upperSearch) {
  if (upperSearch.isEmpty())
    return true;
  for (const QString* field : {&data.DisplayName, &data.FileDesc, &data.FileCompany})
    if (field->size() >= upperSearch.size() && field->toUpper().contains(upperSearch))
      return true;
  return false;
}

// Turns a stored file reference into an existing file, or an empty string. The work is done in
// upper case because the tests for extensions and for RUNDLL below are case-sensitive; Windows
// file names do not mind.
QString PropertiesTarget(const QString& fullPath) {
  QString path = fullPath.toUpper();
  // Three characters or fewer, such as "C:\", can only be a drive and not a file worth showing.
  if (path.size() <= 3 || !win::FileExists(path))
    return {};
  path = path.trimmed();
  if (path.startsWith(u'"'))
    path.remove(0, 1);
  if (path.endsWith(u'"'))
    path.chop(1);
  path = quib_strings::Env_Expand(path);
  if (path.contains(QLatin1String("~1")))
    path = quib_files::Path_ShortToLong(path);
  const QString windows = quib_apptools2::WindowsFolder, system = quib_apptools2::SystemFolder;
  // Tries the Windows folder, then the system folder. A name found in neither comes back
  // unchanged, which also lets a full path pass through, and the check at the end decides whether
  // it exists.
  auto lookUp = [&](const QString& name) -> QString {
    if (win::FileExists(windows + u'\\' + name))
      return windows + u'\\' + name;
    if (win::FileExists(system + u'\\' + name))
      return system + u'\\' + name;
    return name;
  };
  if (!path.startsWith(QLatin1String("RUNDLL"))) {
    for (const char* ext : {".EXE", ".DLL", ".OCX"}) {
      const qsizetype at = path.indexOf(QLatin1String(ext));
      if (at >= 0) {
        path.truncate(at + 4);
        break;
      }
    }
    path = lookUp(path.trimmed());
  } else {
    const qsizetype exe = path.indexOf(QLatin1String(".EXE"));
    if (exe >= 0)
      path.remove(0, exe + 5);
    const qsizetype comma = path.indexOf(u',');
    if (comma >= 0)
      path.truncate(comma);
    const QString name = path.trimmed();
    path = lookUp(name);
    if (!win::FileExists(path))
      path = lookUp(name + QStringLiteral(".DLL"));
  }
  // Checked again because expansion and lookup may have changed the text since the first test.
  return win::FileExists(path) ? path : QString();
}

} // namespace nogui_Toolbars

// --- the model -----------------------------------------------------------------------------

TToolBars::TToolBars() = default;

// Search and removal must agree on the view, so both derive it here from the record's is_32Bit.
// Where Windows has a single registry view neither flag is wanted and the answer is 0.
win::REGSAM TToolBars::ViewFor(bool is32Bit) {
  if (!quib_REG::Reg_IsWow64())
    return 0;
  return is32Bit ? win::KEY_WOW64_32KEY : win::KEY_WOW64_64KEY;
}

// Returns -1, 0 or 1. Column 0 is the name, 1 the company, 2 the rating; for any other column all
// entries are equal and keep whatever order the sort gives them.
int TToolBars::CompareNodes(const TTreeData_ToolBar& a, const TTreeData_ToolBar& b, int column) {
  auto cmp = [](const QString& x, const QString& y) {
    const int r = QString::compare(x.toUpper(), y.toUpper(), Qt::CaseSensitive);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  };
  switch (column) {
  case 0: return cmp(a.DisplayName, b.DisplayName);
  case 1: return cmp(a.FileCompany, b.FileCompany);
  // Compared and not subtracted: ratings can be fractions, and 4.2 minus 3.9 cut to an int would
  // be 0, making different ratings look equal.
  case 2: return a.Community_Rating < b.Community_Rating ? -1 : a.Community_Rating > b.Community_Rating ? 1 : 0;
  default: return 0;
  }
}

// Name and file must both match, in any case. The IE searches use it to drop an add-on that the
// second registry view reports again; two add-ons of the same name with different files both stay.
bool TToolBars::Is_AlreadyListed(const QString& name, const QString& fullPath) const {
  for (const TTreeData_ToolBar& d : Items)
    if (d.DisplayName.compare(name, Qt::CaseInsensitive) == 0 && d.FullPath.compare(fullPath, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

// Makes room for a batch without giving up doubling, since exact reservations for one profile
// after another could move the whole list each time. With 100 items, capacity 128 and 40 to come,
// 28 free places are too few and max(140, 256) = 256 is reserved.
void TToolBars::reserveItems(size_t count) {
  if (Items.capacity() - Items.size() < count)
    Items.reserve(std::max(Items.size() + count, 2 * Items.capacity()));
}

// Takes the record by value so that it can be moved into the list. Browser is set here for all
// three IE searches, as UninstallThis chooses the removal by it.
void TToolBars::addIE(TTreeData_ToolBar d) {
  d.Browser = browser_ie;
  Items.push_back(std::move(d));
}

void TToolBars::Search_all() {
  {
    // The search changes nothing on the way: each folder is listed once for names in another
    // case, and the drive link read once, instead of for every path.
    const platform::WinPath::LookupCache lookups;
    searchBrowsers();
  }
  // Runs after the last search because it rates all of Items in one pass and reads the ratings
  // file once for that.
  Calc_Community_Stuff();
}

// The order of the calls is the order of Items before any sorting. Nothing is cleared here; the
// searches append.
void TToolBars::searchBrowsers() {
  if (!quib_apptools2::IsWin11) {
    if (quib_REG::Reg_IsWow64()) {
      // The 32-bit view goes first, so an add-on registered in both views is listed with is_32Bit
      // set and the 64-bit duplicate is dropped.
      for (bool is32 : {true, false}) {
        Search_IE_Toolbars(is32);
        Search_IE_BHO(is32);
        Search_IE_ActiveX(is32);
      }
    } else {
      // With a single view one pass is enough. The flag merely marks the entries, since ViewFor
      // ignores it on such a system.
      Search_IE_Toolbars(true);
      Search_IE_BHO(true);
      Search_IE_ActiveX(true);
    }
  }
  Search_Chrome_Extensions();
  Search_FireFox();
  Search_Edge();
  Search_EdgeChrome();
  Search_Opera();
}

// Goes from the names of the values to the class of the same id, which supplies the better name
// and the file. The record remembers key, value and view so that uninstallIE can find the entry
// again.
void TToolBars::Search_IE_Toolbars(bool is32Bit) {
  const win::REGSAM view = ViewFor(is32Bit);
  for (const QString& valueName : valueNames(win::HKEY_LOCAL_MACHINE, ToolbarKey, view)) {
    // The trimmed copy serves just to recognise blank names. The record keeps the name as
    // enumerated, because the value has to be deleted under exactly that name.
    const QString clsid = valueName.trimmed();
    if (clsid.isEmpty())
      continue;
    TTreeData_ToolBar d;
    if (!readString(win::HKEY_LOCAL_MACHINE, ToolbarKey, valueName, view, &d.DisplayName))
      continue;
    const QString className = stringOrEmpty(win::HKEY_CLASSES_ROOT, classPath(valueName), QString(), view);
    if (!className.isEmpty())
      d.DisplayName = className;
    // Neither the value nor the class gave a name, so there is nothing to show the user.
    if (d.DisplayName.isEmpty())
      continue;
    d.CLSID = valueName;
    d.FullPath = stringOrEmpty(win::HKEY_CLASSES_ROOT, classPath(valueName) + QStringLiteral("\\InprocServer32"), QString(), view);
    d.TypeInfo = typ_Toolbar;
    d.RootKey = win::HKEY_LOCAL_MACHINE;
    d.Key = ToolbarKey;
    // Only toolbars fill Value. Their Key is shared with the other toolbars, so uninstallIE
    // removes this one value and leaves the key.
    d.Value = valueName;
    d.is_32Bit = is32Bit;
    // Listed by the other view already: its file is not read again.
    if (Is_AlreadyListed(d.DisplayName, d.FullPath))
      continue;
    fillVersionFields(d, MESSAGE_TOOLBARS_IETYP_TOOLBAR);
    addIE(std::move(d));
  }
}

// Differs from the toolbar search in that each subkey is one entry. Key is therefore the whole
// subkey, which uninstallIE removes as a tree, and Value stays empty.
void TToolBars::Search_IE_BHO(bool is32Bit) {
  const win::REGSAM view = ViewFor(is32Bit);
  for (const QString& sub : subKeyNames(win::HKEY_LOCAL_MACHINE, BHOKey, view)) {
    TTreeData_ToolBar d;
    const QString key = BHOKey + u'\\' + sub;
    d.DisplayName = stringOrEmpty(win::HKEY_LOCAL_MACHINE, key, QString(), view);
    const QString className = stringOrEmpty(win::HKEY_CLASSES_ROOT, classPath(sub), QString(), view);
    if (!className.isEmpty())
      d.DisplayName = className;
    if (d.DisplayName.isEmpty())
      continue;
    d.CLSID = sub;
    d.FullPath = stringOrEmpty(win::HKEY_CLASSES_ROOT, classPath(sub) + QStringLiteral("\\InprocServer32"), QString(), view);
    d.TypeInfo = typ_BHO;
    d.RootKey = win::HKEY_LOCAL_MACHINE;
    d.Key = key;
    d.is_32Bit = is32Bit;
    // Listed by the other view already: its file is not read again.
    if (Is_AlreadyListed(d.DisplayName, d.FullPath))
      continue;
    fillVersionFields(d, MESSAGE_TOOLBARS_IETYP_BHO);
    addIE(std::move(d));
  }
}

// Starts from the user's usage statistics and not from a list of installed controls. Unlike the
// other two kinds, an entry without a class name is still listed; here the file is what it cannot
// do without.
void TToolBars::Search_IE_ActiveX(bool is32Bit) {
  const win::REGSAM view = ViewFor(is32Bit);
  win::HKEY root = win::HKEY_CURRENT_USER;
  QString stats = ExtStatsKey;
  // Root and path are handed over as a pair and both are stored in the record afterwards.
  // uninstallIE makes the same call for the statistics keys.
  global::Redirect_CurrentUser(root, stats);
  for (const QString& sub : subKeyNames(root, stats, view)) {
    const QString key = stats + u'\\' + sub;
    // The id must have an "iexplore" subkey; ids recorded without one are passed over.
    if (!keyExists(root, key + QStringLiteral("\\iexplore"), view))
      continue;
    TTreeData_ToolBar d;
    d.DisplayName = stringOrEmpty(win::HKEY_CLASSES_ROOT, classPath(sub), QString(), view);
    d.FullPath = stringOrEmpty(win::HKEY_CLASSES_ROOT, classPath(sub) + QStringLiteral("\\InprocServer32"), QString(), view);
    // Without a server file there is no control to name, and MSHTML.DLL is the browser's own
    // engine, not an add-on.
    if (d.FullPath.isEmpty() || d.FullPath.toUpper().contains(QLatin1String("MSHTML.DLL")))
      continue;
    d.CLSID = sub;
    d.TypeInfo = typ_ActiveX;
    d.RootKey = root;
    d.Key = key;
    d.is_32Bit = is32Bit;
    // Listed by the other view already: its file is not read again.
    if (Is_AlreadyListed(d.DisplayName, d.FullPath))
      continue;
    fillVersionFields(d, MESSAGE_TOOLBARS_IETYP_ACTIVEX);
    addIE(std::move(d));
  }
}

namespace {

using platform::FolderWalk::Folder;

// A sub-folder by name in any case, never through a link; a name that is not one component
// (it may come from a manifest) names none.
std::unique_ptr<Folder> openChildAnyCase(const Folder* folder, const QString& name) {
  // A null folder is accepted, so calls can be chained: a missing "_locales" simply yields no
  // locale folder either.
  if (!folder || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/') ||
      name.contains(u'\\'))
    return nullptr;
  // The exact name is tried first; the name on disk is asked for only when that fails.
  if (auto child = folder->openChild(name))
    return child;
  const QString onDisk = folder->entryName(name);
  // If the name on disk is the one already tried, opening failed for another reason and a second
  // try would fail the same way.
  return onDisk.isEmpty() || onDisk == name ? nullptr : folder->openChild(onDisk);
}

// The newest direct sub-folder by last write (not a link, not a dot name); the first listed
// wins a tie.
QString newestSubfolder(const Folder& folder) {
  QList<platform::FolderWalk::Entry> entries;
  if (!folder.list(&entries))
    return {};
  QString best;
  win::FILETIME64 bestTime = 0;
  // Marks that a candidate exists, so a folder whose time is 0 can still be chosen when it is the
  // first or the only one.
  bool have = false;
  for (const auto& e : entries) {
    if (!e.isFolder() || e.name.startsWith(u'.'))
      continue;
    if (!have || e.lastWrite > bestTime) {
      best = e.name;
      bestTime = e.lastWrite;
      have = true;
    }
  }
  return best;
}

// Absent and Unusable are kept apart for loadLocaleMessages: a missing file falls back to English,
// a broken one does not.
enum class JsonLoad { Loaded, Absent, Unusable };

// A JSON file of an open folder, its name in any case, read in one go. Absent: no such file
// to read; Unusable: too large or broken (with a debug line naming WindowsPath).
JsonLoad loadJsonAt(const Folder* folder, const QString& name, const QString& windowsPath, TJsonDocument& doc) {
  // Lets callers pass the result of a failed open straight in, without a test of their own.
  if (!folder)
    return JsonLoad::Absent;
  QByteArray data;
  bool tooLarge = false;
  bool read = folder->readFile(name, nogui_Toolbars::MaxJsonFileBytes, &data, &tooLarge);
  // A second try makes sense just for "not found"; another spelling does not cure a denied access.
  // The error has to be read directly after the failed read, before a further call can replace it.
  if (!read && !tooLarge && win::GetLastError() == win::ERROR_FILE_NOT_FOUND) {
    const QString onDisk = folder->entryName(name);
    if (!onDisk.isEmpty() && onDisk != name)
      read = folder->readFile(onDisk, nogui_Toolbars::MaxJsonFileBytes, &data, &tooLarge);
  }
  if (tooLarge) {
    qDebug().noquote() << QStringLiteral("Toolbars: too large, not read:") << windowsPath;
    return JsonLoad::Unusable;
  }
  if (!read)
    return JsonLoad::Absent;
  QString error;
  if (!doc.Parse(data, &error)) {
    qDebug().noquote() << QStringLiteral("Toolbars: broken JSON in") << windowsPath << error;
    return JsonLoad::Unusable;
  }
  return JsonLoad::Loaded;
}

// The messages file of a locale, else the English one when the locale has none.
bool loadLocaleMessages(const Folder& version, const QString& versionPath, const QString& locale, TJsonDocument& doc) {
  // The folders are walked through open handles; the path strings built alongside serve the debug
  // lines.
  const auto locales = openChildAnyCase(&version, QStringLiteral("_locales"));
  const QString base = withSlash(versionPath) + QStringLiteral("_locales\\");
  const auto own = openChildAnyCase(locales.get(), locale);
  const JsonLoad r = loadJsonAt(own.get(), QStringLiteral("messages.json"), base + locale + QStringLiteral("\\messages.json"), doc);
  // A file that was found decides the result, even when it is broken. The English one is tried
  // only if the locale has none.
  if (r != JsonLoad::Absent)
    return r == JsonLoad::Loaded;
  const auto en = openChildAnyCase(locales.get(), QStringLiteral("en"));
  return loadJsonAt(en.get(), QStringLiteral("messages.json"), base + QStringLiteral("en\\messages.json"), doc) == JsonLoad::Loaded;
}

// Message names are matched without regard to case in Chromium, so a key "AppName" is looked up as
// "AppName.message" and then as "appname.message". Empty when neither is there.
QString localeMessage(const TJsonDocument& doc, const QString& key) {
  QString text = doc.StringAt(key + QStringLiteral(".message"));
  if (text.isEmpty())
    text = doc.StringAt(key.toLower() + QStringLiteral(".message"));
  return text;
}

} // namespace

// Path version of newestSubfolder for callers without an open folder; empty when the folder cannot
// be opened or has no candidate.
QString TToolBars::Find_NewestSubfolder(const QString& folder) {
  const auto open = Folder::openForSearch(withSlash(folder));
  return open ? newestSubfolder(*open) : QString();
}

// Expects the bare key, "appName" and not "__MSG_appName__". It reads the messages file on each
// call, whereas Search_Chromium keeps it for both texts of an extension.
QString TToolBars::Get_ChromiumLocaleMessage(const QString& versionFolder, const QString& locale, const QString& key) {
  const auto version = Folder::openForSearch(withSlash(versionFolder));
  TJsonDocument doc;
  if (!version || !loadLocaleMessages(*version, versionFolder, locale, doc))
    return {};
  return localeMessage(doc, key);
}

// Each profile folder is opened once and walked through its handles: the files of 40
// extensions cost no path mapping each.
void TToolBars::Search_Chromium(const QString& extensionsFolder, TBrowser browser) {
  // Entries must be written in upper case, because the folder name is upper-cased before it is
  // compared.
  static const QStringList skipped = {QStringLiteral("TEMP"), QStringLiteral("PKEDCJKDEFGPDELPBCMBMEOMCJBEEMFM"),
                                      QStringLiteral("NMMHKKEGCCAGDLDGIIMEDPICCMGMIEDA")};
  const QString base = withSlash(extensionsFolder);
  const auto folder = Folder::openForSearch(base);
  QList<platform::FolderWalk::Entry> entries;
  if (!folder || !folder->list(&entries))
    return;
  reserveItems(size_t(entries.size()));
  for (const auto& e : entries) {
    const QString id = e.name;
    if (!e.isFolder() || skipped.contains(id.toUpper()))
      continue;
    const auto ext = folder->openChild(id);
    if (!ext)
      continue;
    // Below the id lies one subfolder per version. The one written last is taken as the installed
    // version, which does not depend on comparing version numbers.
    const QString version = newestSubfolder(*ext);
    if (version.isEmpty())
      continue;
    const auto versionFolder = ext->openChild(version);
    const QString extFolder = base + id + u'\\';
    const QString versionPath = extFolder + version + u'\\';
    TJsonDocument manifest;
    // A version folder that could not be opened is null and counts as Absent here. Past this point
    // it is therefore known to be open, and the message lambda below dereferences it on that
    // ground.
    if (loadJsonAt(versionFolder.get(), QStringLiteral("manifest.json"), versionPath + QStringLiteral("manifest.json"), manifest) !=
        JsonLoad::Loaded)
      continue;
    TTreeData_ToolBar d;
    d.CLSID = id;
    // The folder of the id, not of the version, so that a removal takes older versions along.
    d.RelevantFolder = extFolder;
    // The id stands in as the name until the manifest supplies one.
    d.DisplayName = id;
    d.Browser = browser;
    d.TypeInfo = typ_Chrome;
    d.FileCompany = manifest.StringAt(QStringLiteral("author"));
    d.FileVersion = manifest.StringAt(QStringLiteral("version"));
    d.FileDesc = manifest.StringAt(QStringLiteral("description"));
    const QString name = manifest.StringAt(QStringLiteral("name"));
    if (!name.isEmpty())
      d.DisplayName = name;
    // English is set only when the member is missing. A default_locale that is not a string leaves
    // the locale empty, which opens no folder, and loadLocaleMessages then turns to English by
    // itself.
    QString locale = manifest.StringAt(QStringLiteral("default_locale"));
    if (manifest.Find(QStringLiteral("default_locale")) < 0)
      locale = QStringLiteral("en");
    // Cuts the wrapper off: six characters in front and two behind, eight in all.
    // "__MSG_appName__" has 15 characters, so 7 are taken from position 6, giving "appName".
    auto messageKey = [](const QString& text) { return text.mid(6, text.size() - 8); };
    // The messages file is read once for the name and the description.
    TJsonDocument messages;
    // The third state keeps a missing or broken file from being tried, and reported, a second time
    // for the description.
    int messagesState = 0;  // 0 not read, 1 read, -1 unreadable
    auto message = [&](const QString& key) {
      if (messagesState == 0)
        messagesState = loadLocaleMessages(*versionFolder, versionPath, locale, messages) ? 1 : -1;
      return messagesState > 0 ? localeMessage(messages, key) : QString();
    };
    // If no translation is found the name keeps its placeholder, so the entry is not left
    // nameless.
    if (d.DisplayName.contains(QLatin1String("__MSG"), Qt::CaseInsensitive)) {
      const QString text = message(messageKey(d.DisplayName));
      if (!text.isEmpty())
        d.DisplayName = text;
    }
    if (d.FileDesc.contains(QLatin1String("__MSG"), Qt::CaseInsensitive)) {
      const QString text = message(messageKey(d.FileDesc));
      // A description is treated more strictly than a name: without a translation, or with one
      // that is itself a placeholder, it is left empty.
      d.FileDesc = text.contains(QLatin1String("__MSG"), Qt::CaseInsensitive) ? QString() : text;
    }
    Items.push_back(std::move(d));
  }
}

namespace {
// Looks at "Default" and "Profile 1", the same two profiles whose preferences UninstallThis edits
// for these browsers. An extension present in both is listed twice, with different RelevantFolder.
// A missing "Default" is worth a debug line, a missing second profile is ordinary.
void searchChromiumProfiles(TToolBars& model, const QString& userData, TBrowser browser) {
  const QString local = Get_LocalAppDataFolder();
  if (local.isEmpty()) {
    qDebug().noquote() << QStringLiteral("!!!Toolbars:AppDataLocal is empty???");
    return;
  }
  const QString def = local + userData + QStringLiteral("Default\\Extensions\\");
  if (win::DirectoryExists(def))
    model.Search_Chromium(def, browser);
  else
    qDebug().noquote() << QStringLiteral("!!!Toolbars:Search_Chromium:default\\Extensions not found=") + def;
  const QString p1 = local + userData + QStringLiteral("Profile 1\\Extensions\\");
  if (win::DirectoryExists(p1))
    model.Search_Chromium(p1, browser);
}
} // namespace

void TToolBars::Search_Chrome_Extensions() {
  searchChromiumProfiles(*this, QStringLiteral("Google\\Chrome\\User Data\\"), browser_Chrome);
}

void TToolBars::Search_EdgeChrome() {
  searchChromiumProfiles(*this, QStringLiteral("Microsoft\\Edge\\User Data\\"), browser_EdgeChrome);
}

// Opera keeps its extensions in the roaming folder and without a profile level, so
// searchChromiumProfiles does not fit and the folder is passed on directly.
void TToolBars::Search_Opera() {
  const QString roaming = Get_AppDataFolder();
  if (roaming.isEmpty()) {
    qDebug().noquote() << QStringLiteral("!!!Toolbars:AppDataRoam is empty???");
    return;
  }
  const QString folder = roaming + QStringLiteral("Opera Software\\Opera Stable\\Extensions\\");
  if (win::DirectoryExists(folder))
    Search_Chromium(folder, browser_Opera);
}

void TToolBars::Search_FireFox() {
  // Rebuilt on each search. It lists the profile folders found, including those whose
  // extensions.json turns out to be missing or broken.
  fFireFox_ProfileDirs.clear();
  const QString roaming = Get_AppDataFolder();
  if (roaming.isEmpty()) {
    qDebug().noquote() << QStringLiteral("!!!Toolbars:AppDataRoam is empty???");
    return;
  }
  const QString profiles = roaming + QStringLiteral("Mozilla\\FireFox\\profiles\\");
  for (const auto& e : subfolders(profiles))
    fFireFox_ProfileDirs.append(e.name);
  // The const view keeps the loop from detaching the shared Qt list, which would copy it.
  for (const QString& name : std::as_const(fFireFox_ProfileDirs)) {
    qDebug().noquote() << QStringLiteral("FireFoxProfileDir=") + name;
    Search_FireFoxProfile(profiles + name + u'\\');
  }
}

// Reads one profile's extensions.json and adds the add-ons a user could have installed. The file
// alone tells which add-ons exist; the disk is asked only whether an entry's path is a file or a
// folder.
void TToolBars::Search_FireFoxProfile(const QString& profileFolder) {
  const QString file = withSlash(profileFolder) + QStringLiteral("extensions.json");
  const auto profile = Folder::openForSearch(withSlash(profileFolder));
  TJsonDocument doc;
  if (loadJsonAt(profile.get(), QStringLiteral("extensions.json"), file, doc) != JsonLoad::Loaded)
    return;
  // The add-ons' files mostly lie in the profile's extensions folder: that folder is opened
  // once and asked by name; any other path is looked up on its own.
  const QString extensionsPrefix = withSlash(platform::WinPath::normalize(profileFolder)) + QStringLiteral("extensions\\");
  std::unique_ptr<Folder> extensions;
  bool extensionsOpened = false;
  // A path exactly one level below the extensions folder, such as "extensions\a.xpi", is answered
  // through the opened folder. A deeper path or one elsewhere, such as "D:\a.xpi", takes the
  // ordinary lookup, and so does any path when that folder could not be opened.
  auto kindOf = [&](const QString& path) {
    const QString normal = platform::WinPath::normalize(path);
    if (normal.size() > extensionsPrefix.size() && normal.startsWith(extensionsPrefix, Qt::CaseInsensitive) &&
        normal.indexOf(u'\\', extensionsPrefix.size()) < 0) {
      // A separate flag and not a test for null, so that a folder that fails to open is not tried
      // again for each add-on.
      if (!extensionsOpened) {
        extensions = openChildAnyCase(profile.get(), QStringLiteral("extensions"));
        extensionsOpened = true;
      }
      if (extensions)
        return extensions->kindOf(normal.mid(extensionsPrefix.size()));
    }
    return win::FileExists(path) ? Folder::Kind::File : win::DirectoryExists(path) ? Folder::Kind::Folder : Folder::Kind::None;
  };
  const QString suffix = nogui_Toolbars::FireFoxSearchEngineSuffix();
  const std::vector<int> addons = doc.Elements(doc.Find(QStringLiteral("addons")));
  reserveItems(addons.size());
  for (int addon : addons) {
    const int locale = doc.Member(addon, QStringLiteral("defaultLocale"));
    const QString id = doc.String(doc.Member(addon, QStringLiteral("id")));
    const QString name = doc.String(doc.Member(locale, QStringLiteral("name")));
    // The id is needed to find the entry again for removal and the name to show it; an entry
    // lacking either is passed over.
    if (id.isEmpty() || name.isEmpty())
      continue;
    // Themes, search engines and the browser's own add-ons are sorted out before the path is
    // examined, so no disk lookup is spent on them.
    if (doc.String(doc.Member(addon, QStringLiteral("type"))).toUpper() == QLatin1String("THEME"))
      continue;
    if (id.toUpper().contains(suffix))
      continue;
    if (nogui_Toolbars::IsFireFoxOwnAddon(doc.String(doc.Member(addon, QStringLiteral("location")))))
      continue;
    TTreeData_ToolBar d;
    d.CLSID = id;
    d.DisplayName = name;
    // Ties the add-on to its profile: uninstallFireFox edits this file and permits deletions only
    // below the folder it lies in.
    d.FireFox_ConfigFile = file;
    d.FileVersion = doc.String(doc.Member(addon, QStringLiteral("version")));
    d.FileCompany = doc.String(doc.Member(locale, QStringLiteral("creator")));
    d.FileDesc = doc.String(doc.Member(locale, QStringLiteral("description")));
    const QString path = doc.String(doc.Member(addon, QStringLiteral("path")));
    if (!path.isEmpty()) {
      // At most one of RelevantFolder and FullPath gets filled. If both stay empty, nothing was
      // found on disk, and uninstallFireFox then accepts the removal of the entry alone as
      // success.
      const Folder::Kind kind = kindOf(path);
      if (kind == Folder::Kind::Folder)
        d.RelevantFolder = path;
      // A path leading out of the machine cannot be looked at: its file is taken as there,
      // so a removal says it stays rather than dropping the entry alone.
      else if (kind == Folder::Kind::File || platform::NotPicked::refused(path))
        d.FullPath = path;
    }
    // An entry without an "active" member reads as false and is shown as deactivated.
    d.Deactivated = !doc.Bool(doc.Member(addon, QStringLiteral("active")), false);
    d.Browser = browser_FireFox;
    d.TypeInfo = typ_FireFox;
    Items.push_back(std::move(d));
  }
}

// These add-ons are apps, so the search is left to TApps and its records are copied. CLSID takes
// the app's ID, and UninstallThis hands it back to TApps with the folder.
void TToolBars::Search_Edge() {
  TApps apps(false);
  apps.Search(false, false, true);
  for (const TTreeData_Apps& a : apps.Items) {
    TTreeData_ToolBar d;
    d.CLSID = a.ID;
    d.RelevantFolder = a.RelevantFolder;
    d.DisplayName = a.DisplayName;
    d.FileCompany = a.FileCompany;
    d.FileVersion = a.FileVersion;
    d.FileDesc = a.FileDesc;
    d.Browser = browser_Edge;
    d.TypeInfo = typ_Edge;
    Items.push_back(std::move(d));
  }
}

// Joins the list with the community ratings by rating id. The lines are hashed by name first, so
// each add-on costs one lookup and not a pass through the file.
void TToolBars::Calc_Community_Stuff() {
  if (Items.empty())
    return;
  // First line of a name wins, as in a hashed name=value list.
  QHash<QString, QString> lines;
  for (const QString& line : nogui_Rating::ReadCommunityLines(nogui_Rating::DataFolder() + QStringLiteral("\\ratings_Plugins.dat"))) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
      continue;
    // The name ends at the first "="; anything after it, further equal signs included, belongs to
    // the value. Upper case here matches the upper-cased id in the lookup below.
    const QString name = line.left(eq).toUpper();
    if (!lines.contains(name))
      lines.insert(name, line);
  }
  TRatingHelper helper(TRatingType::ratingType_ToolBars);
  for (TTreeData_ToolBar& d : Items) {
    d.Community_InternalID = nogui_Rating::AddOnRatingID(d.CLSID);
    // Reset first, so an add-on without a line ends at zero even if an earlier run had given it a
    // rating.
    d.Community_Rating = 0;
    d.Community_Votes = 0;
    const auto it = lines.constFind(d.Community_InternalID.toUpper());
    if (it != lines.cend()) {
      // Only the matching line is handed over, not the whole file. The browser goes along as part
      // of the question.
      const nogui_Rating::TRatingValue r = nogui_Rating::LookupPluginRating({*it}, d.Community_InternalID, int(d.Browser));
      d.Community_Rating = r.average;
      // A negative count is raised to 0 before the conversion: as an unsigned number -1 would be
      // 4294967295 and satisfy the vote test in Is_BadRated.
      d.Community_Votes = quint32(qMax(0, r.votes));
    }
    d.Community_ThisUsersVote = quint32(qMax(0, helper.Rating_ReadRatingFromThisUser(d.Community_InternalID, int(d.Browser))));
  }
}

// --- removal -------------------------------------------------------------------------------

void TToolBars::status(const QString& text) {
  // Without a callback events are not processed either. With one, user input and other handlers
  // can run in the middle of a removal, so nothing here may assume that the program's state stands
  // still across a call.
  if (StatusLabel_Uninstall) {
    StatusLabel_Uninstall(text);
    QCoreApplication::processEvents();
  }
}

// Deletes the files of a folder, then those of its subfolders, and leaves the folders standing for
// deleteFolder to clear. The counters rise only for files that really went, so they stay correct
// after a failure or an abort.
void TToolBars::Delete_FolderFiles(const QString& folder, qint64& files, qint64& bytes) {
  QList<platform::FileOps::FindData> entries;
  const QString base = withSlash(folder);
  if (!platform::FileOps::find(base + QStringLiteral("*.*"), &entries))
    return;
  for (const auto& e : entries) {
    // Asked before each entry, so an abort takes effect between two files and never halfway
    // through one.
    if (AbortRequested)
      return;
    if (e.attributes & win::FILE_ATTRIBUTE_DIRECTORY)
      continue;
    const QString path = base + e.name;
    const bool done = FLAG_RECYLE_FILES ? quib_files::File_RecycleSilent(path) : quib_files::File_DeleteForce(path);
    if (done) {
      ++files;
      bytes += qint64(e.size);
    }
  }
  for (const auto& e : entries) {
    if (AbortRequested)
      return;
    // A link is not followed, because deleting through it would remove files outside the add-on's
    // folder. Folders whose names begin with a dot are left out as well.
    if (!(e.attributes & win::FILE_ATTRIBUTE_DIRECTORY) || isDotName(e.name) || e.name.startsWith(u'.') ||
        (e.attributes & win::FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    Delete_FolderFiles(base + e.name + u'\\', files, bytes);
  }
}

void TToolBars::deleteFolder(const QString& folder, qint64& files, qint64& bytes) {
  if (!win::DirectoryExists(folder))
    return;
  // Files must go before folders, as the two calls after this remove empty folders only. Whatever
  // could not be deleted keeps its folder, and uninstallFireFox recognises an incomplete removal
  // by that.
  Delete_FolderFiles(folder, files, bytes);
  quib_files::Folder_RemoveEmptySubfolders(folder);
  quib_files::Folder_RemoveTreeIfEmpty(folder);
}

// Removes the id from three lists and from the settings member, all in memory, and writes the file
// once at the end. Any return before that leaves the file on disk untouched.
bool TToolBars::Edit_ChromiumPreferences(const QString& file, const QString& clsid) {
  TJsonDocument doc;
  if (!win::FileExists(file) || !nogui_Toolbars::LoadJson(file, doc)) {
    qDebug().noquote() << QStringLiteral("*** ERROR : Uninstall ChromeExt -> preferences-file not loaded");
    return false;
  }
  qDebug().noquote() << QStringLiteral("Uninstall ChromeExt -> loaded preferences-file");
  for (const QString& path : {QStringLiteral("extensions.toolbar"), QStringLiteral("extensions.install_signature.ids"),
                              QStringLiteral("one_click_install_disabled_extensions")}) {
    const int array = doc.Find(path);
    // Elements returns a list of its own, so deleting from the document does not disturb the loop.
    // One match per array is removed.
    for (int e : doc.Elements(array)) {
      if (doc.String(e).compare(clsid, Qt::CaseInsensitive) == 0) {
        doc.DeleteElement(array, e);
        qDebug().noquote() << path + QStringLiteral(" : DELETED");
        break;
      }
    }
  }
  // Missing is fine, since many add-ons have no such member; just Error gives up the edit. The id
  // becomes the last step of the dotted path, which works because Chromium ids consist of letters.
  if (doc.DeleteMember(QStringLiteral("extensions.opsettings.") + clsid) == TJsonDocument::Delete::Error) {
    qDebug().noquote() << QStringLiteral("*** ERROR : Uninstall ChromeExt -> extensions.opsettings");
    return false;
  }
  if (!nogui_Toolbars::ReplaceJsonFile(file, doc, FLAG_RECYLE_FILES)) {
    qDebug().noquote() << QStringLiteral("*** ERROR : Uninstall ChromeExt -> preferences-file not written");
    return false;
  }
  return true;
}

// An extension's settings and the check value the browser stores for them are separate members.
// Both are deleted before the single write, so the file does not end up with just one of the two
// edits made.
bool TToolBars::Edit_ChromiumSecurePreferences(const QString& file, const QString& clsid) {
  if (!win::FileExists(file)) {
    qDebug().noquote() << QStringLiteral("*** ERROR : Uninstall ChromeExt -> Secure Preferences-file not found");
    return false;
  }
  TJsonDocument doc;
  if (!nogui_Toolbars::LoadJson(file, doc))
    return false;
  for (const QString& path : {QStringLiteral("extensions.settings."), QStringLiteral("protection.macs.extensions.settings.")}) {
    const TJsonDocument::Delete r = doc.DeleteMember(path + clsid);
    if (r == TJsonDocument::Delete::Error) {
      qDebug().noquote() << QStringLiteral("*** ERROR : Uninstall ChromeExt -> ") + path;
      return false;
    }
    if (r == TJsonDocument::Delete::Deleted)
      qDebug().noquote() << path + clsid + QStringLiteral(" : DELETED");
  }
  return nogui_Toolbars::ReplaceJsonFile(file, doc, FLAG_RECYLE_FILES);
}

// True only if an entry with this id was found and the file was written. uninstallFireFox uses the
// answer to tell whether the browser's list still names the add-on.
bool TToolBars::Edit_FireFoxExtensionsJson(const QString& file, const QString& clsid) {
  if (file.isEmpty())
    return false;
  if (!win::FileExists(file)) {
    qDebug().noquote() << QStringLiteral("*** ERROR : Uninstall FireFoxExt -> Extensions-file not found");
    return false;
  }
  TJsonDocument doc;
  if (!nogui_Toolbars::LoadJson(file, doc))
    return false;
  const int addons = doc.Find(QStringLiteral("addons"));
  const std::vector<int> elements = doc.Elements(addons);
  if (elements.empty())
    return false;
  for (int e : elements) {
    if (doc.String(doc.Member(e, QStringLiteral("id"))).compare(clsid, Qt::CaseInsensitive) == 0) {
      doc.DeleteElement(addons, e);
      // Written at once and returned from, so one entry per call is removed and the loop does not
      // go on over a changed array.
      return nogui_Toolbars::ReplaceJsonFile(file, doc, FLAG_RECYLE_FILES);
    }
  }
  return false;
}

// Shared by Chrome, Edge and Opera, which differ in the folders passed in. Configuration is edited
// first, then the extension's files go, then its stored settings. True means the steps were
// carried out; how much was removed is in the counters.
bool TToolBars::uninstallChromium(const TTreeData_ToolBar& data, const QString& base, const QString& extensionsPrefix,
                                  const QStringList& profileFolders, const QStringList& settingsFolders, qint64& files,
                                  qint64& bytes, qint64& other) {
  // An empty id would make the settings path below name the parent folder of all extensions. The
  // length test turns away a folder no longer than the Extensions folder itself, so a record must
  // point to something beneath it.
  if (data.RelevantFolder.isEmpty() || data.CLSID.isEmpty() || base.isEmpty() ||
      data.RelevantFolder.size() <= base.size() + extensionsPrefix.size())
    return false;
  status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_CHANGECONFIGFILE);
  for (const QString& profile : profileFolders) {
    // A failed edit does not stop the removal: a profile may lack the file or never have known the
    // extension. Each file written counts as one other action.
    if (Edit_ChromiumPreferences(base + profile + QStringLiteral("preferences"), data.CLSID))
      ++other;
    if (Edit_ChromiumSecurePreferences(base + profile + QStringLiteral("Secure Preferences"), data.CLSID))
      ++other;
  }
  status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_DELETE);
  deleteFolder(data.RelevantFolder, files, bytes);
  status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_DELETE_CONFIG);
  for (const QString& settings : settingsFolders)
    deleteFolder(base + settings + data.CLSID + u'\\', files, bytes);
  return true;
}

// Deletes a key with everything beneath it and counts it as one. The caller is responsible for
// saving it first.
void TToolBars::deleteRegKey(win::HKEY root, const QString& key, win::REGSAM view, qint64& regKeys) {
  if (!keyExists(root, key, view))
    return;
  QString leaf;
  const QString parent = parentOf(key, &leaf);
  // RegDeleteTreeW has no view parameter, so the view has to come from the handle of the parent.
  // Deleting a tree also needs rights to list and delete, hence the full access.
  Key p(root, parent, win::KEY_ALL_ACCESS | view);
  if (p && win::RegDeleteTreeW(p.h, leaf) == win::ERROR_SUCCESS)
    ++regKeys;
}

// A missing key or value is no work and no error. The counter rises only when the value was there
// and has gone, and uninstallIE reads success from that.
void TToolBars::deleteRegValue(win::HKEY root, const QString& key, const QString& value, win::REGSAM view,
                               qint64& regValues) {
  Key k(root, key, win::KEY_ALL_ACCESS | view);
  if (!k)
    return;
  win::DWORD type = 0;
  QByteArray data;
  if (win::RegQueryValue(k.h, value, &type, &data) != win::ERROR_SUCCESS)
    return;
  if (win::RegDeleteValueW(k.h, value) == win::ERROR_SUCCESS)
    ++regValues;
}

// True means "go ahead", not "saved": with no backup file set there is nothing to do and the
// deletion may proceed. With one, a failed save is counted and must stop the caller.
bool TToolBars::backedUpKey(win::HKEY root, const QString& key) {
  if (RegistryBackupFile.isEmpty() || Backup_Registry::Backup_RegistryKey(root, key, RegistryBackupFile))
    return true;
  ++BackupFailures;
  return false;
}

bool TToolBars::backedUpValue(win::HKEY root, const QString& key, const QString& value) {
  if (RegistryBackupFile.isEmpty() ||
      Backup_Registry::Backup_RegistryValue(root, key, value, false, RegistryBackupFile))
    return true;
  ++BackupFailures;
  return false;
}

// Checks the paths, saves and deletes the registry entries, deletes the files and last edits
// extensions.json. Each step that fails returns before the next begins.
bool TToolBars::uninstallFireFox(const TTreeData_ToolBar& data, qint64& filesDeleted, qint64& bytesDeleted,
                                 qint64& regKeys, qint64& regValues, qint64& other) {
  RESULT_FIREFOX_NEED_RESTART = false;
  // Files are removed only inside the profile folder that lists the add-on: the paths come
  // from the profile file, and a built-in add-on or a damaged entry may point anywhere.
  QString profile = data.FireFox_ConfigFile;
  // Keeps the text up to and including the last backslash: "C:\P\extensions.json" becomes "C:\P\".
  // Without a backslash lastIndexOf gives -1, the text is cut to nothing, and insideProfile then
  // rejects all paths.
  profile.truncate(profile.lastIndexOf(u'\\') + 1);
  auto insideProfile = [&profile](const QString& path) {
    // The comparison below looks at text only, so a path that climbs out with ".." could begin
    // with the profile and still lead elsewhere.
    if (profile.isEmpty() || path.contains(QLatin1String("\\..\\")) || path.endsWith(QLatin1String("\\..")))
      return false;
    // The path must be longer than the profile folder, so the profile itself never counts as being
    // inside.
    return path.size() > profile.size() && path.startsWith(profile, Qt::CaseInsensitive);
  };
  // An add-on whose files would stay is left whole, its registry entries and its
  // extensions.json entry with them: its file outside the machine, or outside its profile.
  if (!data.FullPath.isEmpty() && platform::NotPicked::refused(data.FullPath)) {
    platform::NotPicked::refuse(data.FullPath);
    Outcome.refused(platform::ERROR_NOT_PICKED, data.DisplayName);
    return false;
  }
  const QString upper = data.RelevantFolder.toUpper();
  // An empty path passes, as nothing would be deleted for it. A folder has to meet more than a
  // file does: its path must also contain the Mozilla and extensions folders.
  if ((!data.FullPath.isEmpty() && !insideProfile(data.FullPath)) ||
      (!data.RelevantFolder.isEmpty() &&
       (!upper.contains(QLatin1String("MOZILLA\\")) || !upper.contains(QLatin1String("EXTENSIONS\\")) ||
        !insideProfile(withSlash(data.RelevantFolder))))) {
    Outcome.kept(StepOutcome::Said::NotInProfile, data.DisplayName);
    return false;
  }
  if (!data.CLSID.isEmpty()) {
    status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_REGISTRY);
    const std::pair<win::HKEY, const char*> keys[] = {
        {win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Mozilla\\Firefox\\Extensions"},
        {win::HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Mozilla\\Firefox\\Extensions"},
        {win::HKEY_CURRENT_USER, "SOFTWARE\\Mozilla\\Firefox\\Extensions"},
        {win::HKEY_CURRENT_USER, "SOFTWARE\\Wow6432Node\\Mozilla\\Firefox\\Extensions"},
    };
    // Explicit Wow6432Node paths: read in the 64-bit view, as the backup reads them.
    const win::REGSAM view = quib_REG::Reg_IsWow64() ? win::KEY_WOW64_64KEY : 0;
    // Everything is saved before anything goes: the add-on stays whole when one entry fails.
    for (const auto& [root, path] : keys) {
      const QString key = QLatin1String(path);
      const QString sub = key + u'\\' + data.CLSID;
      // An extension may be registered as a subkey or as a value named by its id, so both forms
      // are saved here and removed below.
      if ((keyExists(root, sub, view) && !backedUpKey(root, sub)) ||
          (quib_REG::Reg_ValueExists(root, key, data.CLSID) && !backedUpValue(root, key, data.CLSID)))
        return false;
    }
    for (const auto& [root, path] : keys) {
      const QString key = QLatin1String(path);
      const QString sub = key + u'\\' + data.CLSID;
      if (keyExists(root, sub, view))
        deleteRegKey(root, sub, view, regKeys);
      if (quib_REG::Reg_ValueExists(root, key, data.CLSID))
        deleteRegValue(root, key, data.CLSID, view, regValues);
    }
  }
  // The add-on's files go first and its extensions.json entry only once they went: an entry
  // taken away while its file stays is an add-on the browser no longer lists but still has.
  qint64 files = 0, bytes = 0;
  bool fileDeleted = false;
  status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_DELETE);
  if (!data.FullPath.isEmpty()) {
    // Taken before the deletion, since afterwards there is no file left to measure.
    win::QWORD size = 0;
    platform::FileOps::fileSize(data.FullPath, &size);
    const bool done = FLAG_RECYLE_FILES ? quib_files::File_RecycleSilent(data.FullPath) : quib_files::File_DeleteForce(data.FullPath);
    // Read at once, before another call can overwrite it.
    const win::DWORD error = done ? 0 : win::GetLastError();
    // A deletion reported as done is still checked on disk. If the file remains, there is no error
    // code to show, so access denied stands in for it.
    if (!done || win::FileExists(data.FullPath)) {
      Outcome.refused(error ? error : win::DWORD(win::ERROR_ACCESS_DENIED), data.DisplayName);
      return false;
    }
    ++files;
    bytes += qint64(size);
    fileDeleted = true;
  }
  bool folderDeleted = false;
  if (!data.RelevantFolder.isEmpty()) {
    // Remembers the count so that folderDeleted speaks for the folder alone and not for the single
    // file deleted above.
    const qint64 before = files;
    deleteFolder(withSlash(data.RelevantFolder), files, bytes);
    folderDeleted = files > before;
    // The folder survives if something in it could not be deleted or the user aborted. What did go
    // is still counted, and the return comes before extensions.json is touched.
    if (win::DirectoryExists(data.RelevantFolder)) {
      filesDeleted += files;
      bytesDeleted += bytes;
      Outcome.refused(StepOutcome::Said::NotDeleted, data.DisplayName, bytes);
      return false;
    }
  }
  filesDeleted += files;
  bytesDeleted += bytes;
  status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_CHANGECONFIGFILE);
  const bool edited = Edit_FireFoxExtensionsJson(data.FireFox_ConfigFile, data.CLSID);
  if (edited)
    ++other;
  bool result = fileDeleted || folderDeleted;
  // An add-on with neither file nor folder consists of its entry alone, so removing that is the
  // complete removal.
  if (!result && edited && data.FullPath.isEmpty() && data.RelevantFolder.isEmpty()) {
    result = true;
    ++other;
  }
  // The files are gone but extensions.json still lists the add-on; the flag tells the caller so.
  if (files > 0 && !edited)
    RESULT_FIREFOX_NEED_RESTART = true;
  if (result)
    Outcome.done(1, bytes);
  else
    Outcome.refused(StepOutcome::Said::NotDeleted, data.DisplayName);
  return result;
}

// Saves the entry and its statistics keys, then deletes them in the view where the search found
// them. Success is judged by the entry itself, not by the statistics.
bool TToolBars::uninstallIE(const TTreeData_ToolBar& data, qint64& regKeys, qint64& regValues) {
  if (data.Key.isEmpty())
    return false;
  status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_REGISTRY);
  // The view is chosen per call; nothing process-wide is switched.
  const win::REGSAM view = ViewFor(data.is_32Bit);
  const bool wow64 = quib_REG::Reg_IsWow64();
  // The backup wants the 32-bit branch spelled out, while the deletion selects it by view flag.
  // "SOFTWARE\Microsoft" becomes "SOFTWARE\Wow6432Node\Microsoft", nine characters being replaced.
  // ActiveX entries lie under the current user's Software key, which Windows does not split this
  // way, so their path stays.
  auto backupKey = [&](const QString& key) {
    QString k = key;
    if (wow64 && data.is_32Bit && data.TypeInfo != typ_ActiveX) {
      const qsizetype at = k.indexOf(QLatin1String("SOFTWARE\\"), 0, Qt::CaseInsensitive);
      if (at >= 0)
        k.replace(at, 9, QStringLiteral("SOFTWARE\\Wow6432Node\\"));
    }
    return k;
  };
  // Delete_IEExtKeys: the add-on's statistics keys go with it.
  win::HKEY statsRoot = win::HKEY_CURRENT_USER;
  QString stats = ExtStatsKey;
  // Has to match the call in Search_IE_ActiveX, or the keys would be looked for under another
  // user's branch than the one searched.
  global::Redirect_CurrentUser(statsRoot, stats);
  QStringList extKeys;
  if (!data.CLSID.isEmpty())
    for (const QString& key : QStringList{stats + u'\\' + data.CLSID, stats + QStringLiteral("\\PreApproved\\") + data.CLSID,
                                           stats + QStringLiteral("\\Settings\\") + data.CLSID})
      if (keyExists(statsRoot, key, view))
        extKeys << key;
  // Everything is saved before anything goes: the add-on stays whole when one entry fails.
  const bool isValue = data.TypeInfo == typ_Toolbar;
  if (isValue ? !backedUpValue(data.RootKey, backupKey(data.Key), data.Value)
              : !backedUpKey(data.RootKey, backupKey(data.Key)))
    return false;
  for (const QString& key : extKeys)
    if (!backedUpKey(statsRoot, key))
      return false;
  bool result = false;
  if (isValue) {
    // The delete functions return nothing, so a rise of the counter is the sign of success, here
    // and in the other branch.
    const qint64 before = regValues;
    deleteRegValue(data.RootKey, data.Key, data.Value, view, regValues);
    result = regValues > before;
  } else {
    const qint64 before = regKeys;
    deleteRegKey(data.RootKey, data.Key, view, regKeys);
    result = regKeys > before;
  }
  // For an ActiveX entry the first of these keys is data.Key itself and is gone by now;
  // deleteRegKey finds it missing and does not count it twice.
  for (const QString& key : extKeys)
    deleteRegKey(statsRoot, key, view, regKeys);
  return result;
}

// Entry point for removing one record. The counters are added to, not reset, so a caller can total
// several removals; the copies taken at the start serve to work out what this one contributed.
bool TToolBars::UninstallThis(const TTreeData_ToolBar& data, qint64& filesDeleted, qint64& bytesDeleted,
                              qint64& regKeysDeleted, qint64& regValuesDeleted, qint64& otherActions) {
  qDebug().noquote() << QStringLiteral("Uninstalling Toolbar now:") << data.CLSID << data.DisplayName << data.RelevantFolder;
  bool result = false;
  const qint64 bytesBefore = bytesDeleted;
  // A copy for comparing the counts at the end, which shows whether the chosen branch noted a
  // result itself.
  const StepOutcome before = Outcome;
  const QString local = Get_LocalAppDataFolder();
  const QString roaming = Get_AppDataFolder();
  switch (data.Browser) {
  case browser_Edge: {
    // The status callback is passed on so that progress appears in the same place as for the other
    // browsers.
    TApps apps(false);
    apps.StatusLabel_Uninstall = StatusLabel_Uninstall;
    result = apps.UninstallThis(data.CLSID, data.RelevantFolder, filesDeleted, bytesDeleted, regKeysDeleted, regValuesDeleted);
    break;
  }
  case browser_Chrome: {
    const QString ud = QStringLiteral("Google\\Chrome\\User Data\\");
    result = uninstallChromium(data, local, ud + QStringLiteral("Default\\Extensions\\"),
                               {ud + QStringLiteral("Default\\"), ud + QStringLiteral("Profile 1\\")},
                               {ud + QStringLiteral("Default\\Local Extension Settings\\")}, filesDeleted, bytesDeleted,
                               otherActions);
    // Registry entries go only after the steps above were carried out. Both paths are written out,
    // Wow6432Node included, and so need the 64-bit view; the 32-bit view would redirect them once
    // more.
    if (result) {
      status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_REGISTRY);
      const win::REGSAM view = quib_REG::Reg_IsWow64() ? win::KEY_WOW64_64KEY : 0;
      for (const char* key : {"SOFTWARE\\Google\\Chrome\\Extensions\\", "SOFTWARE\\Wow6432Node\\Google\\Chrome\\Extensions\\"})
        deleteRegKey(win::HKEY_LOCAL_MACHINE, QLatin1String(key) + data.CLSID, view, regKeysDeleted);
    }
    break;
  }
  case browser_Opera: {
    const QString os = QStringLiteral("Opera Software\\Opera Stable\\");
    // The profile folder is the Opera folder itself, so the preferences, the extensions and their
    // settings all lie directly beneath it.
    result = uninstallChromium(data, roaming, os + QStringLiteral("Extensions\\"), {os},
                               {os + QStringLiteral("Local Extension Settings\\")}, filesDeleted, bytesDeleted, otherActions);
    break;
  }
  case browser_EdgeChrome: {
    const QString ud = QStringLiteral("Microsoft\\Edge\\User Data\\");
    result = uninstallChromium(data, local, ud + QStringLiteral("Default\\Extensions\\"),
                               {ud + QStringLiteral("Default\\"), ud + QStringLiteral("Profile 1\\")},
                               {ud + QStringLiteral("Default\\Local Extension Settings\\"),
                                ud + QStringLiteral("Default\\Managed Extension Settings\\")},
                               filesDeleted, bytesDeleted, otherActions);
    if (result) {
      status(MESSAGE_ZQ7_DOUNINSTALL_STATUS_REGISTRY);
      const QString macs = QStringLiteral("Software\\Microsoft\\Edge\\PreferenceMACs\\Default\\extensions.settings");
      const QString ext = QStringLiteral("Software\\Microsoft\\Edge\\Extensions");
      // No view flag is needed for these three, because the Software key of the current user is
      // shared by 32-bit and 64-bit programs.
      deleteRegValue(win::HKEY_CURRENT_USER, macs, data.CLSID, 0, regValuesDeleted);
      deleteRegValue(win::HKEY_CURRENT_USER, ext, data.CLSID, 0, regValuesDeleted);
      deleteRegKey(win::HKEY_CURRENT_USER, ext + u'\\' + data.CLSID, 0, regKeysDeleted);
    }
    break;
  }
  case browser_FireFox:
    result = uninstallFireFox(data, filesDeleted, bytesDeleted, regKeysDeleted, regValuesDeleted, otherActions);
    break;
  case browser_ie: result = uninstallIE(data, regKeysDeleted, regValuesDeleted); break;
  }
  // A removal that noted nothing of its own is noted by its result.
  if (Outcome.doneCount() == before.doneCount() && Outcome.refusedCount() == before.refusedCount() &&
      Outcome.keptCount() == before.keptCount()) {
    // Reached when none of the three counts moved. uninstallFireFox notes its own results, and
    // without the comparison such a removal would be entered twice.
    if (result)
      Outcome.done(1, bytesDeleted - bytesBefore);
    else
      Outcome.refused(StepOutcome::Said::NotDeleted, data.DisplayName, bytesDeleted - bytesBefore);
  }
  // Clears the status text whatever the result was.
  status(QString());
  return result;
}

// True for the browsers whose removal asks backedUpKey and backedUpValue before deleting. For
// those, Begin_RegistryBackup and End_RegistryBackup belong around the call.
bool TToolBars::NeedsRegistryBackup(const TTreeData_ToolBar& data) {
  return data.Browser == browser_ie || data.Browser == browser_FireFox;
}

// The file name is stored only after the header was written. The result must be checked: if
// RegistryBackupFile stays empty, the backup helpers let deletions through unsaved.
bool TToolBars::Begin_RegistryBackup(const QString& display) {
  const QString name =
      Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), QStringLiteral("TOOLBARS"));
  if (name.isEmpty())
    return false;
  // Turns the backup's exception into a plain false, so callers have one kind of failure to
  // handle.
  try {
    Backup_Registry::Backup_WriteInfo(name, QStringLiteral("TOOLBARS"), QStringLiteral("TOOLBARS_DELETED"), display, true);
  } catch (const Backup_Registry::BackupError&) {
    return false;
  }
  RegistryBackupFile = name;
  return true;
}

// Does nothing when no backup is running, so it can be called in any case. The info is updated
// while the name is still known; clearing it then keeps later removals from writing into this
// finished backup.
void TToolBars::End_RegistryBackup() {
  if (RegistryBackupFile.isEmpty())
    return;
  Backup_Registry::Backup_UpdateInfo(RegistryBackupFile);
  RegistryBackupFile.clear();
}
