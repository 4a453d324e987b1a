/*
 * Saves the positions of the desktop icons to an .ini file, applies them again, and fills the
 * list's model with the save points of a folder. A save point has one section per caption with x
 * and y, and an info section with count, name and date; CreateNewSavePoint writes this form and
 * ReadSavePoint and Read_Tree_FromDir rely on it. Failures come back as false or an empty list, so
 * a caller can simply try again. The rest supports that retry and the cache cleaning: stopping and
 * starting the theme service and deleting icon cache files, with all pauses going through Wait.
 */
#include "tweaks/is/nogui_IconSaver.h"

#include "foundation/VirtualTreeModel.h"
#include "foundation/quib_services.h"
#include "platform/DesktopIcons.h"
#include "platform/IniProfile.h"
#include "platform/MachineFiles.h"
#include "platform/OsInfo.h"
#include "platform/ShellFileOp.h"
#include "platform/SystemParameters.h"
#include "platform/ServiceManager.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/DeviceNames.h"
#include "platform/WinPath.h"

#include <QDebug>
#include <QThread>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <sys/stat.h>
#include <QHash>
#include <QLocale>
#include <QMap>

// Decides whether the desktop's icon list can be used. Left empty, it counts as reachable.
std::function<bool()> TIconSaver::DesktopReachable;

namespace {

bool reachable() { return !TIconSaver::DesktopReachable || TIconSaver::DesktopReachable(); }

bool exists(const QString& windowsPath) {
  return win::GetFileAttributesW(windowsPath) != win::INVALID_FILE_ATTRIBUTES;
}

// A position travels as two 16-bit halves.
int half(int v) { return qint16(quint16(v & 0xFFFF)); }

// Anything that is no whole number gives -1, the same value ReadSavePoint uses for a missing
// entry: " 12 " gives 12, "12a" gives -1.
int number(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : -1;
}

// Section names cannot hold line breaks or a closing bracket at their start and end.
QString sectionName(QString caption) {
  // A line break would split the [section] line of the file. Each character becomes one blank, so
  // CR and LF together leave two.
  caption.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return caption;
}

} // namespace

TIconSaver::TIconSaver(TVirtualTreeModel* tree) : FTree(tree) {}

// An empty result stands for an unreachable desktop as well as for one without icons;
// CreateNewSavePoint treats both as a failure.
TDesktopIconInfoArray TIconSaver::GetDesktopIconInfo() {
  TDesktopIconInfoArray icons;
  if (!reachable()) {
    qDebug().noquote() << "GetDesktopIconInfo : ListView=0";
    return icons;
  }
  const QList<platform::DesktopIcons::Item> items = platform::DesktopIcons::items();
  qDebug().noquote() << QStringLiteral("GetDesktopIconInfo : IconCount=") + QString::number(items.size());
  for (const auto& item : items)
    icons.append({item.caption, item.position});
  return icons;
}

namespace {

// Whether a restored icon goes to Cell.
bool wantedCell(const QList<QPair<int, QPoint>>& moves, const QPoint& cell) {
  // Cells are compared by their exact pixel position.
  for (const auto& m : moves)
    if (m.second == cell)
      return true;
  return false;
}

} // namespace

// Works in two rounds: first the icons the save point names, matched by exact caption, then the
// ones it doesn't name but whose place is needed. Captions without an icon on the desktop are
// ignored.
bool TIconSaver::SetDesktopIconPositions(const TDesktopIconInfoArray& icons) {
  if (!reachable())
    return false;
  const QList<platform::DesktopIcons::Item> items = platform::DesktopIcons::items();
  // The later entry of a caption wins, as it would moving the icons one after the other.
  QHash<QString, QPoint> wanted;
  // Reducing to 16 bits with a sign keeps positions left of or above the primary screen: 65530
  // becomes -6, and -6 stays -6.
  for (const TDesktopIconInfo& icon : icons)
    wanted.insert(icon.Caption, QPoint(half(icon.Position.x()), half(icon.Position.y())));
  QList<QPair<int, QPoint>> moves;
  QList<QPoint> taken;
  QList<int> others;
  for (int i = 0; i < items.size(); ++i) {
    const auto it = wanted.constFind(items[i].caption);
    if (it != wanted.constEnd()) {
      moves.append({i, *it});
      taken.append(*it);
    } else {
      others.append(i);
    }
  }
  // An icon the save point does not name keeps its place, unless a restored icon takes that
  // cell: then it goes to a free one, so no two icons end on one cell.
  for (int i : std::as_const(others))
    if (!taken.contains(items[i].position))
      taken.append(items[i].position);
  // If a restored icon goes to the cell where an unnamed one stands, the unnamed one moves to the
  // first cell not in taken. That cell joins the list at once, so the next displaced icon gets
  // another. Cells that restored icons leave are free unless somebody else needs them.
  for (int i : std::as_const(others)) {
    if (!wantedCell(moves, items[i].position))
      continue;
    const QPoint cell = platform::DesktopIcons::firstFreeCell(taken);
    moves.append({i, cell});
    taken.append(cell);
  }
  // One write for all of them; a desktop of 500 icons was written 500 times.
  return platform::DesktopIcons::setPositions(items, moves);
}

bool TIconSaver::SavePointExists(const QString& directory, const QString& name) {
  return exists(directory + QLatin1Char('\\') + name + QStringLiteral(".ini"));
}

// An existing file is never chosen: with Desk.ini present the result is Desk_0.ini, and with that
// present too Desk_1.ini.
QString TIconSaver::NewFileName(const QString& directory, const QString& name) {
  QString file = directory + QLatin1Char('\\') + name + QStringLiteral(".ini");
  for (int i = 0; exists(file); ++i)
    file = directory + QLatin1Char('\\') + name + QLatin1Char('_') + QString::number(i) + QStringLiteral(".ini");
  return file;
}

// The path in fileName is set only after the file has been written, and callers use it as the sign
// of success. An empty desktop is refused, so a moment without icons can't produce a useless save
// point.
bool TIconSaver::CreateNewSavePoint(const QString& directory, const QString& name, QString* fileName) {
  fileName->clear();
  if (platform::WinPath::isDeviceName(name))
    return false;  // Windows could never open the file
  const QString file = NewFileName(directory, name);
  qDebug().noquote() << "CreateNewSavePoint 1";
  const TDesktopIconInfoArray icons = GetDesktopIconInfo();
  if (icons.isEmpty())
    return false;
  // One section per caption (the later icon wins), matched without case as the profile
  // functions match them. UTF-16 keeps captions outside the ANSI code page apart.
  QMap<QString, QPair<QString, QPoint>> sections;
  // The map sorts by its key; this list keeps the order in which the captions first came, and the
  // file is written in that order.
  QStringList order;
  for (const TDesktopIconInfo& icon : icons) {
    const QString section = sectionName(icon.Caption);
    const QString key = section.toLower();
    qDebug().noquote() << QStringLiteral("CreateNewSavePoint 1-2 ; ") + icon.Caption;
    if (!sections.contains(key))
      order.append(key);
    // The first spelling stays and the later position wins: Mail at x=10 and then MAIL at x=90
    // give one section [Mail] with x=90.
    sections[key] = {sections.contains(key) ? sections[key].first : section, icon.Position};
  }
  QString text;
  for (const QString& key : order) {
    const auto& s = sections[key];
    text += QLatin1Char('[') + s.first + QStringLiteral("]\r\nx=") + QString::number(s.second.x()) +
            QStringLiteral("\r\ny=") + QString::number(s.second.y()) + QStringLiteral("\r\n");
  }
  // Count is the number of icons, not of sections, so it is higher when captions repeat. The date
  // is written in the short format of the current locale, which matters when it is read back.
  text += QLatin1Char('[') + QLatin1String(InfoSection) + QStringLiteral("]\r\nCount=") + QString::number(icons.size()) +
          QStringLiteral("\r\nName=") + name + QStringLiteral("\r\nDate=") +
          QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) + QStringLiteral("\r\n");
  // FF FE marks the file as little-endian UTF-16. Each unit takes two bytes, so a text of 100
  // units makes a file of 202.
  QByteArray bytes("\xFF\xFE", 2);
  bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  const QString host = platform::WinPath::toHost(file);
  if (host.isEmpty())
    return false;
  platform::MachineFiles::makeHostFolders(host.section(QLatin1Char('/'), 0, -2));
  // Through the layer, which refuses a name Windows could not hold.
  if (!platform::FileOps::writeAll(file, bytes))
    return false;
  qDebug().noquote() << "CreateNewSavePoint 2";
  *fileName = file;
  return true;
}

// Needs at least two sections, the info section and one icon; with fewer the file is no usable
// save point. An icon with a missing or unreadable coordinate is still returned, with -1 in its
// place.
bool TIconSaver::ReadSavePoint(const QString& savePointFile, TDesktopIconInfoArray* icons) {
  icons->clear();
  if (!exists(savePointFile))
    return false;
  const win::ProfileSnapshot ini(savePointFile);
  const QStringList sections = ini.sectionNames();
  if (sections.size() < 2)
    return false;
  for (const QString& section : sections) {
    if (section.compare(QLatin1String(InfoSection), Qt::CaseInsensitive) == 0 || section.trimmed().isEmpty())
      continue;
    const int x = number(ini.value(section, QStringLiteral("x"), QStringLiteral("-1")));
    const int y = number(ini.value(section, QStringLiteral("y"), QStringLiteral("-1")));
    icons->append({section, QPoint(x, y)});
  }
  return true;
}

bool TIconSaver::RestoreSavePoint(const QString& savePointFile) {
  TDesktopIconInfoArray icons;
  if (!ReadSavePoint(savePointFile, &icons))
    return false;
  return SetDesktopIconPositions(icons);
}

TTreeData_IS* TIconSaver::Data(TVirtualNode* node) { return node ? node->Data<TTreeData_IS>() : nullptr; }

// The model is cleared first, so a folder that can't be resolved leaves an empty list and no old
// rows. Folders are skipped even if their name ends in .ini.
void TIconSaver::Read_Tree_FromDir(const QString& directory) {
  FTree->Clear();
  const QString host = platform::WinPath::toHost(directory);
  if (host.isEmpty())
    return;
  QList<platform::MachineFiles::Entry> entries;
  platform::MachineFiles::listHostFolder(host, &entries);
  QStringList files;
  for (const platform::MachineFiles::Entry& e : entries) {
    const QString name = QFile::decodeName(e.name);
    if (S_ISREG(e.st.st_mode) && platform::FileOps::matchesMask(name, QStringLiteral("*.ini")))
      files << name;
  }
  // The listing order of a host folder isn't fixed; sorting keeps the rows steady from one refresh
  // to the next.
  std::sort(files.begin(), files.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  const QString info = QLatin1String(InfoSection);
  for (const QString& name : files) {
    TTreeData_IS d;
    d.FileName = directory + QLatin1Char('\\') + name;
    const win::ProfileSnapshot ini(d.FileName);
    d.Name = ini.value(info, QStringLiteral("Name"), QString());
    bool ok = false;
    // A failed conversion gives 0, which would look like a real count, so it is replaced by -1.
    d.Count = ini.value(info, QStringLiteral("Count"), QString()).trimmed().toInt(&ok);
    if (!ok)
      d.Count = -1;
    const QString date = ini.value(info, QStringLiteral("Date"), QString());
    d.Date = QLocale().toDateTime(date, QLocale::ShortFormat);
    // The text may come from another locale and fail to parse, or have a two-digit year that Qt
    // takes as 19xx, so that 26 becomes 1926. Both cases fall back to the file's creation time,
    // converted from UTC to local time.
    if (!d.Date.isValid() || d.Date.date().year() <= 2000) {
      win::FILETIME64 created = 0;
      if (platform::FileOps::fileTimes(d.FileName, &created, nullptr, nullptr))
        d.Date = QDateTime::fromMSecsSinceEpoch(platform::FileOps::unixMsFromFileTime(created), Qt::UTC).toLocalTime();
    }
    FTree->AddChild(nullptr, d);
  }
}

QString TIconSaver::CellText(const TTreeData_IS& d, int column) {
  switch (column) {
  case 0: return d.Name;
  case 1: return QString::number(d.Count);
  case 2: return QLocale().toString(d.Date, QLocale::ShortFormat);
  default: return {};
  }
}

// Counts compare as numbers, so 9 comes before 10; columns other than 1 and 2 compare by name.
int TIconSaver::DefaultEvent_CompareNodes(const TTreeData_IS& a, const TTreeData_IS& b, int column) {
  switch (column) {
  case 1: return a.Count < b.Count ? -1 : a.Count > b.Count ? 1 : 0;
  case 2: return a.Date < b.Date ? -1 : b.Date < a.Date ? 1 : 0;
  default: return a.Name.compare(b.Name, Qt::CaseInsensitive);
  }
}

// Blocks the calling thread. As a variable it can be exchanged, and every pause in this class goes
// with it.
std::function<void(int)> TIconSaver::Wait = [](int milliseconds) { QThread::msleep(milliseconds); };

// The folder must end in a backslash. The counters are only added to, so the caller sets them to
// zero and can sum several folders.
void TIconSaver::ClearIconCacheFiles(const QString& folder, int* scheduled, int* errors) {
  QList<platform::FileOps::FindData> entries;
  if (folder.isEmpty() || !platform::FileOps::find(folder + QStringLiteral("iconcache*.db"), &entries))
    return;
  for (const platform::FileOps::FindData& entry : entries) {
    if (entry.attributes & win::FILE_ATTRIBUTE_DIRECTORY)
      continue;
    const QString file = folder + entry.name;
    qDebug().noquote() << file;
    // Up to four tries with 100 ms between them, at most 300 ms per file. Success is judged by the
    // file being gone at the start of the next pass, which ends the loop without another wait.
    for (int attempt = 0; attempt < 4; ++attempt) {
      const win::DWORD attributes = win::GetFileAttributesW(file);
      if (attributes == win::INVALID_FILE_ATTRIBUTES)
        break;
      if (attempt > 0)
        Wait(100);
      // Windows refuses to delete a read-only file, so that attribute is taken off first and the
      // others are kept.
      if (attributes & win::FILE_ATTRIBUTE_READONLY)
        win::SetFileAttributesW(file, attributes & ~win::FILE_ATTRIBUTE_READONLY);
      platform::Shell::FileOperation op;
      op.function = win::FO_DELETE;
      op.from = {file};
      op.flags = win::FOF_ALLOWUNDO | win::FOF_NO_UI;
      platform::Shell::fileOperation(op);
    }
    if (win::GetFileAttributesW(file) == win::INVALID_FILE_ATTRIBUTES)
      continue;
    // A delayed move without a target is a deletion at the next restart. Only a file that can't
    // even be scheduled counts as an error.
    if (win::MoveFileExW(file, QString(), win::MOVEFILE_DELAY_UNTIL_REBOOT)) {
      ++*scheduled;
    } else {
      ++*errors;
      qDebug().noquote() << QStringLiteral("***ERROR Delete file on reboot, Error=") + platform::OsInfo::errorText(win::GetLastError()).trimmed();
    }
  }
}

namespace {
const QString kThemes = QStringLiteral("Themes");
} // namespace

bool TIconSaver::ThemesServiceRunning() {
  return quib_services::Service_IsRunning(kThemes);
}

// Waits for the stopped state only if the request was accepted, at most 50 x 100 ms or 5 seconds.
// It reports nothing back, so the caller goes on either way.
void TIconSaver::Stop_ThemesService(const std::function<void()>& repaint) {
  const bool stopped = quib_services::Service_Stop(kThemes);
  if (repaint)
    repaint();
  if (stopped) {
    for (int i = 0; i < 50 && quib_services::Service_GetState(kThemes) != win::SERVICE_STOPPED; ++i) {
      if (repaint)
        repaint();
      Wait(100);
    }
  }
  Wait(100);
}

// The result tells whether the start was accepted, not whether the service was running within the
// 5 seconds.
bool TIconSaver::Start_ThemesService(const std::function<void()>& repaint, const std::function<void()>& pump) {
  const auto pumpNow = [&] {
    if (pump)
      pump();
  };
  const bool started = quib_services::Service_Start(kThemes);
  if (repaint)
    repaint();
  Wait(100);
  pumpNow();
  if (started) {
    for (int i = 0; i < 50 && !quib_services::Service_IsRunning(kThemes); ++i) {
      if (repaint)
        repaint();
      Wait(100);
    }
  }
  // The caret width set to what it is, so that every window redraws in the theme (the same
  // width leaves the profile as it is).
  win::DWORD caret = 1;
  // Writes only after a successful read, so the 1 above never replaces the user's own width.
  if (win::SystemParametersInfoW(win::SPI_GETCARETWIDTH, 0, &caret, 0))
    win::SystemParametersInfoW(win::SPI_SETCARETWIDTH, caret, nullptr, win::SPIF_SENDCHANGE | win::SPIF_UPDATEINIFILE);
  Wait(100);
  pumpNow();
  pumpNow();
  // Gives the other windows a second to redraw before the caller takes the cover away; the pumps
  // around it let this program's own windows paint too.
  Wait(1000);
  pumpNow();
  return started;
}
