/*
 * Builds the desktop's item list from the registry and the Desktop folders, then gives each item a
 * grid position. A listing starts without positions; stored ones are looked up by a case-folded
 * key, and the rest get free cells that are not written back until something is moved. A move
 * loads the whole stored map, fills in the places shown, applies the changes and rewrites the
 * file. Whether the shell is up is kept in memory per machine prefix, under a mutex, and gates
 * both listing and moving.
 */
#include "platform/DesktopIcons.h"

#include "platform/FolderWalk.h"
#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/StateFolder.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <algorithm>

#include <sys/stat.h>

namespace platform::DesktopIcons {

namespace {

const QString kRecycleName = QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}");
const QString kRecycleClsid = QStringLiteral("{645FF040-5081-101B-9F08-00AA002F954E}");

// Gives a value as text whatever its type: a REG_DWORD's little-endian bytes become decimal, so 01
// 00 00 00 reads "1" and one comparison serves both a number and a string. Other data is taken as
// UTF-16 and cut at the first NUL. Found tells an existing but empty value from a missing one, as
// both return an empty string.
QString readString(win::HKEY root, const QString& key, const QString& name, bool* found = nullptr) {
  if (found)
    *found = false;
  win::HKEY k = 0;
  if (win::RegOpenKeyExW(root, key, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &k) != win::ERROR_SUCCESS)
    return {};
  win::DWORD type = 0;
  QByteArray data;
  const bool ok = win::RegQueryValue(k, name, &type, &data) == win::ERROR_SUCCESS;
  win::RegCloseKey(k);
  if (!ok)
    return {};
  if (found)
    *found = true;
  if (type == win::REG_DWORD && data.size() >= 4)
    return QString::number(quint32(quint8(data[0]) | quint8(data[1]) << 8 | quint8(data[2]) << 16 | quint32(quint8(data[3])) << 24));
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
  const int nul = text.indexOf(QChar(0));
  return nul >= 0 ? text.left(nul) : text;
}

bool keyExists(win::HKEY root, const QString& key) {
  win::HKEY k = 0;
  if (win::RegOpenKeyExW(root, key, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &k) != win::ERROR_SUCCESS)
    return false;
  win::RegCloseKey(k);
  return true;
}

const QString kStateFile = QStringLiteral("desktop-icons.ini");

QString machinePrefix() {
  const Machine* m = Machine::current();
  return m ? m->prefix() : QString();
}

// Lower case makes the key match however the name is cased on disk. The Recycle Bin has no folder,
// so its key begins with '|'.
QString itemKey(const Item& item) { return item.folder.toLower() + QLatin1Char('|') + item.name.toLower(); }

// Stored positions: one line "folder|name=x,y" per item.
QHash<QString, QPoint> loadPositions() {
  QHash<QString, QPoint> positions;
  QByteArray bytes;
  if (machinePrefix().isEmpty() || !StateFolder::read(machinePrefix(), kStateFile, &bytes, 16 << 20))
    return positions;
  for (const QByteArray& raw : bytes.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    // A file name may hold '=', so the last one splits the line: "c:\d|a=b.txt=75,150" gives the
    // key "c:\d|a=b.txt" and the point (75, 150). Blank lines, the section header and lines
    // without two whole numbers are dropped.
    const int eq = line.lastIndexOf(QLatin1Char('='));
    if (eq <= 0 || line.startsWith(QLatin1Char('[')))
      continue;
    const QStringList xy = line.mid(eq + 1).split(QLatin1Char(','));
    bool okX = false, okY = false;
    const int x = xy.value(0).toInt(&okX), y = xy.value(1).toInt(&okY);
    if (okX && okY)
      positions.insert(line.left(eq), QPoint(x, y));
  }
  return positions;
}

bool savePositions(const QHash<QString, QPoint>& positions) {
  // A hash has no fixed order; sorting keeps the file the same for the same positions.
  QStringList keys = positions.keys();
  keys.sort();
  QByteArray out = "[Positions]\n";
  for (const QString& k : keys)
    out += (k + QLatin1Char('=') + QString::number(positions[k].x()) + QLatin1Char(',') +
            QString::number(positions[k].y()) + QLatin1Char('\n')).toUtf8();
  return !machinePrefix().isEmpty() && StateFolder::write(machinePrefix(), kStateFile, out);
}

bool hideFileExt() {
  return readString(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced"),
                    QStringLiteral("HideFileExt")) == QLatin1String("1");
}

// The shell hides an extension whose class has NeverShowExt, or any registered one while
// HideFileExt is 1.
bool extensionHidden(const QString& ext, bool hideRegistered) {
  // The unnamed value of the extension's key names its class. For NeverShowExt its mere presence
  // in that class counts, not its data.
  const QString cls = readString(win::HKEY_CLASSES_ROOT, ext, QString());
  if (!cls.isEmpty()) {
    bool never = false;
    readString(win::HKEY_CLASSES_ROOT, cls, QStringLiteral("NeverShowExt"), &never);
    if (never)
      return true;
  }
  return hideRegistered && keyExists(win::HKEY_CLASSES_ROOT, ext);
}

QList<Item> listItems() {
  QList<Item> list;
  // The rules looked up once per listing and extension, not per item.
  const bool hideRegistered = hideFileExt();
  QHash<QString, bool> hiddenByExt;
  const auto captionOf = [&](const QString& fileName, bool isFolder) {
    // A dot at index 0 starts no extension, so ".x" stays whole, while "notes.txt" splits at 5
    // into "notes" and ".txt". A folder keeps its full name even with a dot in it.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (isFolder || dot <= 0)
      return fileName;
    const QString ext = fileName.mid(dot);
    // Keyed in lower case, so ".TXT" and ".txt" share one registry lookup.
    auto it = hiddenByExt.find(ext.toLower());
    if (it == hiddenByExt.end())
      it = hiddenByExt.insert(ext.toLower(), extensionHidden(ext, hideRegistered));
    return *it ? fileName.left(dot) : fileName;
  };
  const QString hideKey =
      QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel");
  if (readString(win::HKEY_CURRENT_USER, hideKey, kRecycleClsid) != QLatin1String("1")) {
    QString name = readString(win::HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\") + kRecycleClsid, QString());
    list.append({QString(), kRecycleName, name.isEmpty() ? QStringLiteral("Recycle Bin") : name, {}});
  }
  for (int csidl : {0x10, 0x19}) {
    const QString folder = OsInfo::specialFolder(csidl);
    if (folder.isEmpty())
      continue;
    // What the Desktop shows, also behind Wine's profile link into the home: read only.
    const std::unique_ptr<FolderWalk::Folder> dir = FolderWalk::Folder::openFollowing(folder);
    QList<FolderWalk::Entry> entries;
    if (!dir || !dir->list(&entries))
      continue;
    std::sort(entries.begin(), entries.end(), [](const FolderWalk::Entry& a, const FolderWalk::Entry& b) {
      return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    for (const FolderWalk::Entry& e : entries) {
      if (e.name.startsWith(QLatin1Char('.')))
        continue;
      // A link is resolved to learn whether it leads to a folder, because then its caption must
      // keep whatever follows a dot.
      const FolderWalk::Folder::Kind kind = e.isLink() ? dir->kindOf(e.name) : FolderWalk::Folder::Kind::None;
      if (e.isLink() && kind == FolderWalk::Folder::Kind::None)
        continue;  // a link to nothing
      if (e.attributes & win::FILE_ATTRIBUTE_HIDDEN)
        continue;
      const bool isDir = e.isFolder() || kind == FolderWalk::Folder::Kind::Folder;
      list.append({folder, e.name, captionOf(e.name, isDir), {}});
    }
  }
  return list;
}

} // namespace

int gridStep() {
  bool found = false;
  const QString text = readString(win::HKEY_CURRENT_USER, QStringLiteral("Control Panel\\Desktop\\WindowMetrics"),
                                  QStringLiteral("IconSpacing"), &found);
  bool ok = false;
  int value = text.toInt(&ok);
  if (!found || !ok || value == 0)
    return 75;
  // Negative values are twips (-15 per pixel), as Windows stores them.
  if (value < 0)
    value = -value / 15;
  // -1125 gives 75, but -10 / 15 truncates to 0 and falls back to 75 here. The result must stay
  // above zero, since callers divide by it.
  return value > 0 ? value : 75;
}

QString caption(const QString& fileName, bool isFolder) {
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (isFolder || dot <= 0)
    return fileName;
  return extensionHidden(fileName.mid(dot), hideFileExt()) ? fileName.left(dot) : fileName;
}

namespace {
QMutex g_shellLock;
// Holds the ended shells, not the running ones, so a machine nobody has touched counts as running.
QSet<QString> g_shellDown;  // prefixes whose shell was ended

QString currentPrefix() {
  const Machine* machine = Machine::current();
  return machine ? machine->prefix() : QString();
}
} // namespace

bool shellRunning() {
  const QString prefix = currentPrefix();
  QMutexLocker lock(&g_shellLock);
  return !prefix.isEmpty() && !g_shellDown.contains(prefix);
}

void endShell() {
  const QString prefix = currentPrefix();
  QMutexLocker lock(&g_shellLock);
  if (!prefix.isEmpty())
    g_shellDown.insert(prefix);
}

void startShell() {
  const QString prefix = currentPrefix();
  QMutexLocker lock(&g_shellLock);
  g_shellDown.remove(prefix);
}

namespace {

// The first cell column by column (8 rows) not in Held, which it then holds.
QPoint freeCell(QSet<QPair<int, int>>& held, int step) {
  const int rows = 8;
  // Cells count down a column first: cell 9 is column 1, row 1, which at step 75 is the point (75,
  // 75). Held is finite, so the search ends.
  for (int cell = 0;; ++cell) {
    const QPair<int, int> c{cell / rows, cell % rows};
    if (!held.contains(c)) {
      held.insert(c);
      return QPoint(c.first * step, c.second * step);
    }
  }
}

} // namespace

QList<Item> items() {
  if (!Machine::current() || !shellRunning())
    return {};
  QList<Item> list = listItems();
  const QHash<QString, QPoint> stored = loadPositions();
  QSet<QPair<int, int>> taken;
  const int step = gridStep();
  // All stored places are marked before any new item gets one; otherwise a new item early in the
  // list could take the cell of a later one. At step 75, (75, 150) marks column 1, row 2, while an
  // off-grid place such as (80, 150) marks none and may be overlapped.
  for (Item& item : list) {
    const auto it = stored.constFind(itemKey(item));
    if (it != stored.constEnd()) {
      item.position = *it;
      if (it->x() % step == 0 && it->y() % step == 0)
        taken.insert({it->x() / step, it->y() / step});
    } else {
      item.position = QPoint(-1, -1);
    }
  }
  // New items: the first free cell, column by column.
  for (Item& item : list) {
    // (-1, -1) marks an item without a place, but it could also be a stored position; the lookup
    // tells the two apart.
    if (item.position != QPoint(-1, -1) || stored.contains(itemKey(item)))
      continue;
    item.position = freeCell(taken, step);
  }
  return list;
}

// Works from the caller's positions alone and reads no stored ones. Positions off the grid hold no
// cell here either.
QPoint firstFreeCell(const QList<QPoint>& taken) {
  const int step = gridStep();
  QSet<QPair<int, int>> held;
  for (const QPoint& p : taken)
    if (p.x() % step == 0 && p.y() % step == 0)
      held.insert({p.x() / step, p.y() / step});
  return freeCell(held, step);
}

bool setPosition(int index, const QPoint& position) { return setPositions({{index, position}}); }

bool setPositions(const QList<QPair<int, QPoint>>& moves) { return setPositions(items(), moves); }

// Indexes outside the list are skipped while the valid moves still go through; if an index comes
// twice, the last position wins. With no valid move nothing is written. The list must be the one
// the indexes were taken from, as they are not checked against a new listing.
bool setPositions(const QList<Item>& list, const QList<QPair<int, QPoint>>& moves) {
  if (!Machine::current() || !shellRunning())
    return false;
  // Say A and B have no stored place and show at (0, 0) and (0, 75). If only A's move to (300, 0)
  // were saved, the next listing would put B into the freed cell (0, 0). Entries of items no
  // longer on the desktop stay in the map and are written back too.
  QHash<QString, QPoint> stored = loadPositions();
  // Every item keeps the place it is shown at, so a move never shifts the others.
  for (const Item& item : list)
    if (!stored.contains(itemKey(item)))
      stored.insert(itemKey(item), item.position);
  bool moved = false;
  for (const auto& [index, position] : moves) {
    if (index < 0 || index >= list.size())
      continue;
    stored.insert(itemKey(list[index]), position);
    moved = true;
  }
  return moved && savePositions(stored);
}

} // namespace platform::DesktopIcons
