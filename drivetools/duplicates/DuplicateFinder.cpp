/*
 * Finds files with the same name, and by choice the same size and content, and turns them into
 * report text. Scan_Folder walks the tree and sends each file through the filters into m_temp.
 * BuildDuplicateGroups then turns m_temp into m_lines, where a header is followed directly by its
 * file lines, and empties m_temp. RemoveFileLine, RemoveSmallGroups and ReportText work on m_lines
 * and rely on that order. Call clear() before a new search, because m_seenFiles and m_temp
 * otherwise carry over.
 */
#include "drivetools/duplicates/DuplicateFinder.h"

#include "foundation/global.h"
#include "foundation/quib_files.h"
#include "platform/FolderWalk.h"
#include "platform/WinFile.h"
#include "platform/Locale.h"
#include "platform/MachineFiles.h"
#include "platform/WinPath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>

namespace drivetools {

// Greedy match that goes back only to the last "*". For "A.TAR.GZ" against "*.GZ" the star first
// takes "A"; ".T" then fails against ".G", so the star takes one more character and the rest is
// tried again, until ".GZ" fits at the end. An empty mask fits only an empty text.
bool MatchWildcard(const QString& text, const QString& mask) {
  qsizetype t = 0, m = 0, starM = -1, starT = 0;
  while (t < text.size()) {
    if (m < mask.size() && (mask[m] == QLatin1Char('?') || (mask[m] != QLatin1Char('*') && mask[m] == text[t]))) {
      ++t;
      ++m;
    } else if (m < mask.size() && mask[m] == QLatin1Char('*')) {
      starM = m++;
      starT = t;
    } else if (starM >= 0) {
      m = starM + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  // The text is used up, so only stars, which may stand for nothing, can remain in the mask.
  while (m < mask.size() && mask[m] == QLatin1Char('*'))
    ++m;
  return m == mask.size();
}

// Both flags are global, so one stop ends every level of the Scan_Folder recursion as well as the
// grouping.
bool DuplicateFinder::stopped() { return global::AbortRequested.load() || global::AppClosing.load(); }

// A substring test, so an entry may match anywhere in the path. Entries have to be upper case
// already, as only the folder is raised here.
bool DuplicateFinder::FolderAllowed(const QString& folder) const {
  const QString up = folder.toUpper();
  for (const auto& ex : settings.Flag_Ausnahmen_FoldersUpped)
    if (!ex.isEmpty() && up.contains(ex))
      return false;
  return true;
}

bool DuplicateFinder::AddFileToTempTree(win::DWORD attributes, const QString& name, const QString& folder,
                                        qint64 size) {
  const auto& s = settings;
  if (s.Flag_IgnoreWriteProtected && (attributes & win::FILE_ATTRIBUTE_READONLY))
    return false;
  if (s.Flag_IgnoreSysFiles && (attributes & win::FILE_ATTRIBUTE_SYSTEM))
    return false;
  if (s.Flag_IgnoreZeroByteFiles && size <= 0)
    return false;
  // 0 switches the limit off. With 4, files below 4096 bytes are dropped; the cast keeps a large
  // KB value from overflowing 32 bits.
  if (s.Flag_MinSizeKB != 0 && size < qint64(s.Flag_MinSizeKB) * 1024)
    return false;
  const QString up = name.toUpper();
  // An empty include list lets every name through; otherwise one fitting mask is enough.
  if (!s.Flag_UppedFilters_Include.isEmpty() &&
      std::none_of(s.Flag_UppedFilters_Include.begin(), s.Flag_UppedFilters_Include.end(),
                   [&](const QString& m) { return MatchWildcard(up, m); }))
    return false;
  if (std::any_of(s.Flag_UppedFilters_Exclude.begin(), s.Flag_UppedFilters_Exclude.end(),
                  [&](const QString& m) { return MatchWildcard(up, m); }))
    return false;
  // Compared as a whole with the bare file name, neither as a mask nor as a path.
  if (s.Flag_Ausnahmen_FilesUpped.contains(up))
    return false;
  TTreeData_DF d;
  d.Size = size;
  d.Folder = folder;
  d.Name = name;
  d.Attributes = attributes;
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  // "a.tar.gz" gives "GZ"; a name without a dot keeps an empty Ext.
  if (dot >= 0)
    d.Ext = name.mid(dot + 1).left(8).toUpper();
  m_temp.push_back(std::move(d));
  return true;
}

bool DuplicateFinder::AddFoundFile(win::DWORD attributes, const QString& name, const QString& folder, qint64 size,
                                   quint64 device, quint64 inode) {
  // An inode of 0 means the file has no usable identity, so it is neither looked up nor
  // remembered.
  if (inode != 0 && m_seenFiles.count({device, inode}))
    return false;
  if (!AddFileToTempTree(attributes, name, folder, size))
    return false;
  // Remembered only once listed: if a filter refuses one name of a file, another hard link with a
  // fitting name can still get in.
  if (inode != 0)
    m_seenFiles.insert({device, inode});
  return true;
}

void DuplicateFinder::Scan_Folder(const QString& folderIn) {
  QString folder = folderIn;
  if (!folder.endsWith(QLatin1Char('\\')))
    folder += QLatin1Char('\\');
  // Tested before the folder is opened, so an excluded folder takes its whole subtree out of the
  // search.
  if (!FolderAllowed(folder))
    return;
  if (OnProgress && !OnProgress(folder))
    global::AbortRequested = true;
  if (stopped())
    return;
  auto handle = platform::FolderWalk::Folder::openFollowing(folder);
  if (!handle)
    return;
  QList<platform::FolderWalk::Entry> entries;
  handle->list(&entries);
  int n = 0;
  for (const auto& e : entries) {
    if (e.isFolder())
      continue;
    if (e.isLink() && (e.attributes & win::FILE_ATTRIBUTE_DIRECTORY))
      continue;  // a folder link is neither listed nor entered
    // Listed with 0 bytes and without an identity, so a link never takes the place of a real file
    // in m_seenFiles.
    if (e.isLink())
      AddFileToTempTree(e.attributes, e.name, folder, 0);
    else
      AddFoundFile(e.attributes, e.name, folder, e.size, e.device, e.inode);
    if (++n % 6 == 0 && OnProgress && !OnProgress(folder))
      global::AbortRequested = true;
    if (stopped())
      return;
  }
  // Subfolders come after all files of this folder; those whose name starts with a dot are not
  // entered.
  for (const auto& e : entries) {
    if (stopped())
      return;
    if (e.isFolder() && !e.name.startsWith(QLatin1Char('.')))
      Scan_Folder(folder + e.name + QLatin1Char('\\'));
  }
}

namespace {

// Reads up to Size bytes (less only at the end of the file); -1 on an error.
qint64 readBlock(int fd, char* data, qint64 size) {
  // read() may deliver less than asked for. Filling the block keeps both files in step, otherwise
  // MyCompareFiles would take a short read for a difference.
  qint64 got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, data + got, size_t(size - got));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return -1;
    if (n == 0)
      break;
    got += n;
  }
  return got;
}

} // namespace

// True only when every byte was read and is equal. Any failure counts as different, so an
// unreadable file never joins a group by content.
bool DuplicateFinder::MyCompareFiles(const QString& a, const QString& b) {
  namespace MF = platform::MachineFiles;
  // The drives searched are the machine's: below the prefix never through a link that leaves it,
  // and only regular files (a pipe put in a file's place is not waited on).
  const MF::Fd fa(MF::openForRead(a)), fb(MF::openForRead(b));
  struct stat sa {}, sb {};
  if (!fa.valid() || !fb.valid() || ::fstat(fa.get(), &sa) != 0 || ::fstat(fb.get(), &sb) != 0 ||
      !S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode))
    return false;
  if (sa.st_size != sb.st_size)
    return false;
  constexpr qint64 Block = 2 * 1024 * 1024;
  // One pair per thread, kept between calls, so that comparing many files does not allocate 4 MiB
  // each time.
  static thread_local std::vector<char> b1(Block), b2(Block);
  for (;;) {
    const qint64 n1 = readBlock(fa.get(), b1.data(), Block);
    const qint64 n2 = readBlock(fb.get(), b2.data(), Block);
    if (n1 < 0 || n2 < 0 || n1 != n2)
      return false;
    // Both counts are equal here, so both files ended together; two empty files get here at once.
    if (n1 == 0)
      return true;
    if (std::memcmp(b1.data(), b2.data(), size_t(n1)) != 0)
      return false;
  }
}

// Sorts by upper-cased name and searches each run of equal names for partners. A stop keeps the
// groups finished so far.
void DuplicateFinder::BuildDuplicateGroups() {
  m_lines.clear();
  if (m_temp.empty())
    return;
  std::vector<int> order(m_temp.size());
  std::vector<QString> upper(m_temp.size());
  for (size_t i = 0; i < m_temp.size(); ++i) {
    order[i] = int(i);
    upper[i] = m_temp[i].Name.toUpper();
  }
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return upper[x] < upper[y]; });
  size_t runStart = 0;
  int runs = 0;
  while (runStart < order.size() && !stopped()) {
    size_t runEnd = runStart + 1;
    while (runEnd < order.size() && upper[order[runEnd]] == upper[order[runStart]])
      ++runEnd;
    if (runEnd - runStart >= 2) {
      std::vector<int> run(order.begin() + qsizetype(runStart), order.begin() + qsizetype(runEnd));
      // By size, then in the order found. With sizes 10, 10 and 20 and size comparison on, the
      // first two form a group and the third leaves no line.
      std::stable_sort(run.begin(), run.end(), [&](int x, int y) { return m_temp[x].Size < m_temp[y].Size; });
      for (int s : run) {
        if (m_temp[s].Grouped)
          continue;
        int header = -1;
        for (int p : run) {
          if (p == s || m_temp[p].Grouped)
            continue;
          if (settings.Flag_Compare_Size && m_temp[p].Size != m_temp[s].Size)
            continue;
          // Content is read only for files of equal size, as this is the costly step.
          if (settings.Flag_Compare_Size && settings.Flag_Compare_Content) {
            const QString hp = platform::WinPath::toHost(m_temp[p].Folder + m_temp[p].Name);
            const QString hs = platform::WinPath::toHost(m_temp[s].Folder + m_temp[s].Name);
            if (!MyCompareFiles(hp, hs))
              continue;
          }
          // The header is made at the first partner, so a file without one never produces an empty
          // group.
          if (header < 0) {
            TTreeData_DF h;
            h.Kind = 1;
            h.Size = m_temp[s].Size;
            h.Name = m_temp[s].Name;
            h.Ext = m_temp[s].Ext;
            m_lines.push_back(h);
            header = int(m_lines.size() - 1);
            TTreeData_DF f = m_temp[s];
            f.Group = header;
            m_lines.push_back(f);
            // Reached by index, because push_back may move the lines in memory.
            ++m_lines[size_t(header)].Count;
            m_temp[s].Grouped = true;
          }
          TTreeData_DF f = m_temp[p];
          f.Group = header;
          m_lines.push_back(f);
          ++m_lines[size_t(header)].Count;
          m_temp[p].Grouped = true;
        }
      }
    }
    runStart = runEnd;
    if (++runs % 3 == 0 && OnProgress && !OnProgress(QString()))
      global::AbortRequested = true;
  }
  m_temp.clear();
}

void DuplicateFinder::RemoveFileLine(int index) {
  if (index < 0 || size_t(index) >= m_lines.size() || m_lines[size_t(index)].Kind != 0)
    return;
  const int header = m_lines[size_t(index)].Group;
  if (header >= 0)
    --m_lines[size_t(header)].Count;
  m_lines.erase(m_lines.begin() + index);
  for (auto& l : m_lines)
    if (l.Group > index)
      --l.Group;
}

// Copies the groups that still have two files and renumbers Group, since dropping a group moves
// all headers after it.
void DuplicateFinder::RemoveSmallGroups() {
  std::vector<TTreeData_DF> kept;
  int header = -1;
  bool keep = false;
  for (const auto& l : m_lines) {
    if (l.Kind == 1) {
      keep = l.Count >= 2;
      if (keep) {
        kept.push_back(l);
        header = int(kept.size() - 1);
      }
    } else if (keep) {
      TTreeData_DF f = l;
      f.Group = header;
      kept.push_back(f);
    }
  }
  m_lines = std::move(kept);
}

int DuplicateFinder::foundFiles() const {
  return int(std::count_if(m_lines.begin(), m_lines.end(), [](const TTreeData_DF& l) { return l.Kind == 0; }));
}

void DuplicateFinder::clear() {
  m_temp.clear();
  m_lines.clear();
  // Without this the next search would refuse every file the last one listed.
  m_seenFiles.clear();
}

QString DuplicateFinder::ReportText(const QString& createdText) const {
  QStringList out;
  out << QStringLiteral("Report created: ") + createdText;
  out << QStringLiteral("Duplicates found: ") + QString::number(foundFiles());
  out << QString();
  for (const auto& l : m_lines) {
    if (l.Kind == 1) {
      out << QString();
      out << QString::number(l.Count) + QStringLiteral(" Duplicates of file \"") + l.Name + QStringLiteral("\" (") +
                 QString::number(l.Size) + QStringLiteral(" Bytes each) in folders:");
    } else {
      out << l.Folder;
    }
  }
  return out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Converts to ANSI and back; if a character is lost on the way, the text goes out as UTF-8 with a
// BOM.
QByteArray DuplicateFinder::ReportBytes(const QString& text) {
  const QByteArray ansi = platform::Locale::unicodeToAnsi(text);
  if (platform::Locale::ansiToUnicode(ansi) == text)
    return ansi;
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QStringList DF_Roots(const QStringList& chosen) {
  QStringList roots;
  for (QString r : chosen) {
    r = r.trimmed();
    if (r.isEmpty())
      continue;
    if (!r.endsWith(QLatin1Char('\\')))
      r += QLatin1Char('\\');
    // The backslash is added first, so "C:" and "c:\" count as one root.
    if (!roots.contains(r, Qt::CaseInsensitive))
      roots << r;
  }
  roots.sort(Qt::CaseInsensitive);
  return roots;
}

QStringList DF_AllLocalDiskRoots() {
  QStringList roots;
  for (QChar c : quib_files::Drive_FixedLetters())
    if (c.toUpper() != QLatin1Char('Z'))
      roots << QString(c) + QStringLiteral(":\\");
  return DF_Roots(roots);
}

} // namespace drivetools
