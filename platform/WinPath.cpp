#include "platform/WinPath.h"
#include "platform/DeviceNames.h"

#include "platform/Machine.h"
#include "platform/MachineFiles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::WinPath {

// One folder's names, sorted, and the first of them for each case-folded form.
struct Listing {
  QStringList names;
  QHash<QString, qsizetype> firstByFolded;
  QSet<QString> exact;  // the names as they are, for a quick "there as written"
};

struct LookupCache::Data {
  QHash<QString, Listing> listings;   // by host folder
  QHash<QString, QString> drives;     // by prefix + letter
};

namespace {

thread_local bool t_redirection = true;
thread_local LookupCache::Data* t_cache = nullptr;

namespace MF = platform::MachineFiles;

// Every entry but "." and "..", sorted by name as written (the order decides between names
// that differ only in case). Read bare: each lookup of a name not as written lists a folder.
QStringList listFolder(const QString& host) {
  QStringList names;
  MF::Fd dir(MF::openHost(host, O_RDONLY | O_DIRECTORY));
  QList<MF::Entry> entries;
  if (!dir.valid() || !MF::listOpenFolder(dir.get(), &entries))
    return names;
  names.reserve(entries.size());
  for (const MF::Entry& e : entries)
    names.append(QFile::decodeName(e.name));
  std::sort(names.begin(), names.end());
  return names;
}

// Where a host path really is (links followed, below the prefix only while they stay inside);
// empty when it cannot be reached.
QString canonicalOnHost(const QString& host) {
  MF::Fd fd(MF::openHost(host, O_PATH));
  return fd.valid() ? MF::realPathOf(fd.get()) : QString();
}

const Listing& cachedListing(const QString& host) {
  auto it = t_cache->listings.find(host);
  if (it == t_cache->listings.end()) {
    Listing l;
    l.names = listFolder(host);
    l.firstByFolded.reserve(l.names.size());
    l.exact = QSet<QString>(l.names.cbegin(), l.names.cend());
    // Keep the first name of each folded form, as the sorted search would find it.
    for (qsizetype i = l.names.size() - 1; i >= 0; --i)
      l.firstByFolded.insert(l.names.at(i).toCaseFolded(), i);
    it = t_cache->listings.insert(host, std::move(l));
  }
  return *it;
}

// Whether a host path exists, a dangling link included.
bool presentOnHost(const QString& host) {
  struct stat st;
  return MF::statHost(host, &st, false);
}

bool isFolderOnHost(const QString& host) {
  MF::Fd fd(MF::openHost(host, O_PATH | O_DIRECTORY));
  return fd.valid();
}

QString hostChild(const QString& folder, const QString& name) {
  return (folder == u"/" ? QString() : folder) + u'/' + name;
}

// The entry a lookup of name takes in folder: the name as written when it is there, else the
// first name in any case of the sorted listing (read here unless given); empty when none.
QString entryOnHost(const QString& folder, const QString& name, const QStringList* listing = nullptr) {
  const QString asWritten = hostChild(folder, name);
  if (presentOnHost(asWritten))
    return asWritten;
  const QStringList names = listing ? *listing : listFolder(folder);
  for (const QString& entry : names)
    if (entry.compare(name, Qt::CaseInsensitive) == 0)
      return hostChild(folder, entry);
  return {};
}

bool isDriveLetter(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSeparator(QChar c) { return c == u'\\' || c == u'/'; }

// Host folder a drive letter stands for: the target of dosdevices/<x>: (relative targets are
// relative to dosdevices/). Read on every call so a changed link is seen at once (once per
// lookup cache while one lives).
QString readDriveTarget(const QString& prefix, QChar letter);

QString driveTarget(const QString& prefix, QChar letter) {
  if (!t_cache)
    return readDriveTarget(prefix, letter);
  const QString key = prefix + u'|' + letter.toLower();
  auto it = t_cache->drives.constFind(key);
  if (it == t_cache->drives.cend())
    it = t_cache->drives.insert(key, readDriveTarget(prefix, letter));
  return *it;
}

QString readDriveTarget(const QString& prefix, QChar letter) {
  const QString devices = prefix + u"/dosdevices/";
  const QString link = devices + letter.toLower() + u':';
  // The prefix's own folder, whatever leads to it; the drive's entry read below it.
  MF::Fd devicesFd;
  if (const int root = MF::prefixRoot(prefix); root >= 0)
    devicesFd.reset(MF::openBeneath(root, "dosdevices", O_PATH | O_DIRECTORY | O_NOFOLLOW));
  const QByteArray name = QFile::encodeName(QString(letter.toLower()) + u':');
  QByteArray target;
  if (devicesFd.valid() && MF::linkTargetAt(devicesFd.get(), name.constData(), &target)) {
    if (target.isEmpty())
      return {};
    const QString text = QFile::decodeName(target);
    return QDir::cleanPath(QDir::isRelativePath(text) ? devices + text : text);
  }
  struct stat st;
  if (devicesFd.valid() && MF::statAt(devicesFd.get(), name.constData(), &st) && S_ISDIR(st.st_mode))
    return QDir::cleanPath(link);
  // A prefix without dosdevices/ still has its system drive.
  if (letter.toLower() == u'c' && isFolderOnHost(prefix + u"/drive_c"))
    return QDir::cleanPath(prefix + u"/drive_c");
  return {};
}

// A prefix whose System32 the program sees redirected: the current machine's, when it has WOW64.
bool isWow64Prefix(const QString& prefix) {
  const Machine* machine = Machine::current();
  if (!machine)
    return false;
  return QDir::cleanPath(machine->prefix()) == QDir::cleanPath(prefix) && machine->hasWow64();
}

// The path as written below its drive's folder; false when it cannot be mapped.
bool splitToHost(const QString& prefix, const QString& windowsPath, bool win64, QString* root, QStringList* parts) {
  if (prefix.isEmpty() || !isAbsolute(windowsPath))
    return false;
  const QString path = applyFsRedirection(windowsPath, win64);
  *root = driveTarget(prefix, path.at(0));
  if (root->isEmpty())
    return false;
  *parts = path.mid(3).split(u'\\', Qt::SkipEmptyParts);
  return true;
}

QString joinHost(const QString& root, const QStringList& parts) {
  if (parts.isEmpty())
    return root;
  return hostChild(root, parts.join(u'/'));
}

QString mapToHost(const QString& prefix, const QString& windowsPath, bool win64) {
  if (prefix.isEmpty() || !isAbsolute(windowsPath))
    return {};
  // Normalized: "X:\" then components without empty ones.
  const QString path = applyFsRedirection(windowsPath, win64);
  const QString root = driveTarget(prefix, path.at(0));
  if (root.isEmpty())
    return {};
  if (path.size() <= 3)
    return root;
  // The whole path as written first: when it is there, so is every folder on the way. With
  // a cache the folders' listings answer without a call.
  if (!t_cache) {
    QString below = path.mid(3);
    below.replace(u'\\', u'/');
    const QString whole = hostChild(root, below);
    if (presentOnHost(whole))
      return whole;
  }
  const QStringList parts = path.mid(3).split(u'\\', Qt::SkipEmptyParts);
  QString host = root;
  bool missing = false;
  for (const QString& part : parts) {
    const QString asWritten = hostChild(host, part);
    if (missing) {
      host = asWritten;
      continue;
    }
    QString found;
    if (t_cache) {
      const Listing& listing = cachedListing(host);
      const auto hit = listing.firstByFolded.constFind(part.toCaseFolded());
      if (hit != listing.firstByFolded.cend()) {
        const QString& first = listing.names.at(*hit);
        // As written when there; else the first name in any case.
        if (first == part || listing.exact.contains(part)) {
          host = asWritten;
          continue;
        }
        if (first.compare(part, Qt::CaseInsensitive) == 0)
          found = first;
      }
      if (found.isEmpty()) {
        for (const QString& entry : listing.names)
          if (entry.compare(part, Qt::CaseInsensitive) == 0) {
            found = entry;
            break;
          }
      }
      // A folder that may be entered but not listed still has what it has.
      if (found.isEmpty() && presentOnHost(asWritten)) {
        host = asWritten;
        continue;
      }
    } else {
      // Sorted, so the choice between names that differ only in case is always the same one.
      if (const QString entry = entryOnHost(host, part); !entry.isEmpty()) {
        host = entry;
        continue;
      }
    }
    if (found.isEmpty()) {
      host = asWritten;
      missing = true;
    } else {
      host = hostChild(host, found);
    }
  }
  return host;
}

// Folders below System32 that a WOW64 process sees unredirected.
bool isExemptFromRedirection(const QStringList& below) {
  if (below.isEmpty())
    return false;
  const QString first = below.at(0).toUpper();
  if (first == u"CATROOT" || first == u"CATROOT2" || first == u"DRIVERSTORE" ||
      first == u"LOGFILES" || first == u"SPOOL")
    return true;
  return first == u"DRIVERS" && below.size() > 1 && below.at(1).toUpper() == u"ETC";
}

} // namespace

bool isDeviceName(const QString& fileName) {
  // The name before the first dot, trailing blanks dropped, is what Windows compares.
  QString base = fileName.section(u'.', 0, 0);
  while (base.endsWith(u' '))
    base.chop(1);
  base = base.toUpper();
  if (base == u"CON" || base == u"PRN" || base == u"AUX" || base == u"NUL")
    return true;
  return base.size() == 4 && (base.startsWith(u"COM") || base.startsWith(u"LPT")) && base.at(3) >= u'1' &&
         base.at(3) <= u'9';
}

NameFault nameFault(const QString& name) {
  if (name.isEmpty() || name == u"." || name == u"..")
    return NameFault::Empty;
  for (QChar c : name)
    if (c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c))
      return NameFault::Character;
  if (name.endsWith(u'.') || name.endsWith(u' '))
    return NameFault::Trailing;
  return isDeviceName(name) ? NameFault::Device : NameFault::None;
}

bool isAbsolute(const QString& windowsPath) {
  const QString p = stripLongPrefix(windowsPath);
  return p.size() >= 3 && isDriveLetter(p.at(0)) && p.at(1) == u':' && isSeparator(p.at(2));
}

QString stripLongPrefix(const QString& windowsPath) {
  QString p = windowsPath;
  if (p.startsWith(u"\\\\?\\UNC\\", Qt::CaseInsensitive))
    return u"\\\\" + p.mid(8);
  if (p.startsWith(u"\\\\?\\") || p.startsWith(u"\\??\\"))
    return p.mid(4);
  // The device namespace form is the same as the long form for a drive path.
  if (p.startsWith(u"\\\\.\\") && p.size() >= 6 && isDriveLetter(p.at(4)) && p.at(5) == u':')
    return p.mid(4);
  return p;
}

namespace {

// A drive path already in normal form: "X:\" and components that are neither empty, "." nor
// "..", with no "/". Most paths the program builds are; they need no taking apart.
bool isNormalDrivePath(const QString& p) {
  const qsizetype n = p.size();
  if (n < 3 || !isDriveLetter(p.at(0)) || p.at(1) != u':' || p.at(2) != u'\\')
    return false;
  qsizetype start = 3;
  for (qsizetype i = 3; i <= n; ++i) {
    if (i < n && p.at(i) == u'/')
      return false;
    if (i < n && p.at(i) != u'\\')
      continue;
    const qsizetype length = i - start;
    if (length == 0)
      return n == 3;
    if (p.at(start) == u'.' && (length == 1 || (length == 2 && p.at(start + 1) == u'.')))
      return false;
    start = i + 1;
  }
  return true;
}

} // namespace

QString normalize(const QString& windowsPath) {
  if (isNormalDrivePath(windowsPath)) {
    if (windowsPath.at(0) >= u'a' && windowsPath.at(0) <= u'z') {
      QString p = windowsPath;
      p[0] = p.at(0).toUpper();
      return p;
    }
    return windowsPath;
  }
  QString p = stripLongPrefix(windowsPath);
  p.replace(u'/', u'\\');

  QString root;
  QString rest;
  bool rooted = false;
  if (p.startsWith(u"\\\\")) {
    // \\server\share is the root of a UNC path.
    const QStringList parts = p.mid(2).split(u'\\', Qt::SkipEmptyParts);
    root = u"\\\\" + parts.mid(0, 2).join(u'\\');
    rest = parts.mid(2).join(u'\\');
    rooted = true;
  } else if (p.size() >= 2 && isDriveLetter(p.at(0)) && p.at(1) == u':') {
    root = p.left(1).toUpper() + u':';
    rest = p.mid(2);
    rooted = rest.startsWith(u'\\');
    if (rooted)
      root += u'\\';
  } else if (p.startsWith(u'\\')) {
    root = QStringLiteral("\\");
    rest = p;
    rooted = true;
  } else {
    rest = p;
  }

  QStringList out;
  const QStringList parts = rest.split(u'\\', Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    if (part == u".")
      continue;
    if (part == u"..") {
      if (!out.isEmpty() && out.last() != u"..")
        out.removeLast();
      else if (!rooted)
        out.append(part);
      continue;
    }
    out.append(part);
  }

  const QString joined = out.join(u'\\');
  if (root.startsWith(u"\\\\"))
    return joined.isEmpty() ? root : root + u'\\' + joined;
  return root + joined;
}

QString applyFsRedirection(const QString& windowsPath, bool win64Machine) {
  const QString path = normalize(windowsPath);
  // Only paths below C:\Windows\ can change.
  if (!win64Machine || path.size() < 12 || !path.startsWith(u"C:\\Windows\\", Qt::CaseInsensitive))
    return path;
  QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
  if (parts.size() < 3 || parts.at(0).compare(u"C:", Qt::CaseInsensitive) != 0 ||
      parts.at(1).compare(u"Windows", Qt::CaseInsensitive) != 0)
    return path;
  if (parts.at(2).compare(u"Sysnative", Qt::CaseInsensitive) == 0) {
    parts[2] = QStringLiteral("System32");
  } else if (t_redirection && parts.at(2).compare(u"System32", Qt::CaseInsensitive) == 0 &&
             !isExemptFromRedirection(parts.mid(3))) {
    parts[2] = QStringLiteral("SysWOW64");
  } else {
    return path;
  }
  parts[0] += u'\\';
  return parts.at(0) + parts.mid(1).join(u'\\');
}

bool hasWow64System(const QString& prefix) {
  // Both folders lie in one Windows folder: it is found, and listed where need be, once.
  const QString windows = mapToHost(prefix, QStringLiteral("C:\\Windows"), false);
  if (windows.isEmpty())
    return true;
  QStringList windowsListing;
  bool listed = false;
  const auto present = [&](const QString& system) {
    QString folder = hostChild(windows, system);
    if (!presentOnHost(folder)) {
      if (!listed) {
        windowsListing = listFolder(windows);
        listed = true;
      }
      folder = entryOnHost(windows, system, &windowsListing);
    }
    MF::Fd found;
    if (!folder.isEmpty())
      found.reset(MF::openHost(entryOnHost(folder, QStringLiteral("ntdll.dll")), O_PATH));
    return found.valid();
  };
  return !present(QStringLiteral("System32")) || present(QStringLiteral("SysWOW64"));
}

LookupCache::LookupCache() : m_previous(t_cache), m_data(new Data) { t_cache = m_data; }

LookupCache::~LookupCache() {
  t_cache = m_previous;
  delete m_data;
}

bool fsRedirectionEnabled() { return t_redirection; }

bool setFsRedirection(bool enabled) {
  const bool previous = t_redirection;
  t_redirection = enabled;
  return previous;
}

QString toHost(const QString& windowsPath) {
  const Machine* machine = Machine::current();
  if (!machine)
    return {};
  return mapToHost(machine->prefix(), windowsPath, machine->hasWow64());
}

QString toHostAsWritten(const QString& windowsPath) {
  const Machine* machine = Machine::current();
  QString root;
  QStringList parts;
  if (!machine || !splitToHost(machine->prefix(), windowsPath, machine->hasWow64(), &root, &parts))
    return {};
  return joinHost(root, parts);
}

QString toHost(const QString& prefix, const QString& windowsPath) {
  return mapToHost(prefix, windowsPath, isWow64Prefix(prefix));
}

QString toWindows(const QString& hostPath) {
  if (hostPath.isEmpty())
    return {};
  const QString path = QDir::cleanPath(hostPath);
  const QString canonical = canonicalOnHost(path);

  struct Drive {
    QChar letter;
    QString target;
  };
  QList<Drive> drives;
  if (const Machine* machine = Machine::current()) {
    QList<MF::Entry> entries;
    const int root = MF::prefixRoot(machine->prefix());
    if (root < 0 || !MF::listFolder(root, "dosdevices", &entries))
      entries.clear();
    QStringList names;
    for (const MF::Entry& e : entries)
      names.append(QFile::decodeName(e.name));
    names.sort();
    for (const QString& name : names) {
      if (name.size() != 2 || name.at(1) != u':' || !isDriveLetter(name.at(0)))
        continue;
      const QString target = driveTarget(machine->prefix(), name.at(0));
      if (target.isEmpty())
        continue;
      drives.append({name.at(0).toUpper(), target});
      const QString canonicalTarget = canonicalOnHost(target);
      if (!canonicalTarget.isEmpty() && canonicalTarget != target)
        drives.append({name.at(0).toUpper(), canonicalTarget});
    }
  }

  // The longest drive target that covers the path wins (C: -> drive_c over Z: -> /).
  int bestLength = -1;
  QChar bestLetter;
  QString bestRest;
  for (const QString& candidate : {path, canonical}) {
    if (candidate.isEmpty())
      continue;
    for (const Drive& drive : drives) {
      QString rest;
      if (candidate == drive.target)
        rest = QString();
      else if (drive.target == u"/")
        rest = candidate.mid(1);
      else if (candidate.startsWith(drive.target + u'/'))
        rest = candidate.mid(drive.target.size() + 1);
      else
        continue;
      if (drive.target.size() > bestLength) {
        bestLength = int(drive.target.size());
        bestLetter = drive.letter;
        bestRest = rest;
      }
    }
  }
  if (bestLength < 0) {
    bestLetter = u'Z';
    bestRest = path.mid(1);
  }
  bestRest.replace(u'/', u'\\');
  return QString(bestLetter) + u":\\" + bestRest;
}

} // namespace platform::WinPath
