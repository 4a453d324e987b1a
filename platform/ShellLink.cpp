/*
 * Reads, edits and writes shell link (.lnk) files. Loading goes from a path to an open descriptor,
 * then through parse and parseBody, which fill the fields from the bytes or leave the object
 * empty. The target can be held in three forms at once: an ID list, the LinkInfo block and an
 * environment string; path() picks one of them by priority. The setters change the fields only,
 * and serialize() lays them out again in the order the parser expects, working out the presence
 * flags from what is filled. Reader and Writer do the little-endian work for both directions.
 */
#include "platform/ShellLink.h"

#include "platform/MachineFiles.h"

#include "platform/Locale.h"
#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kHeaderSize = 0x4C;
// 00021401-0000-0000-C000-000000000046 as stored.
const QByteArray kLinkClsid = QByteArray::fromHex("0114020000000000c000000000000046");
const QString kMyComputer = QStringLiteral("{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
constexpr win::DWORD kExtSignature = 0xBEEF0004;
// The block's 8 bytes of size and signature, 260 of ANSI text and 520 of UTF-16 text: 788, or
// 0x314.
constexpr int kEnvBlockSize = 0x314;
// The flags that serialize() derives from the fields. They are masked out of the loaded flags
// there, so a string that was cleared does not leave its flag behind; the other loaded flags are
// written back unchanged.
constexpr win::DWORD kComputedFlags = ShellLink::HasLinkTargetIDList | ShellLink::HasLinkInfo |
                                      ShellLink::HasName | ShellLink::HasRelativePath |
                                      ShellLink::HasWorkingDir | ShellLink::HasArguments |
                                      ShellLink::HasIconLocation | ShellLink::IsUnicode |
                                      ShellLink::HasExpString;

// Bounds-checked little-endian reads over one byte array.
struct Reader {
  const QByteArray& b;
  // Compares n with the room left instead of adding at and n, so a huge length cannot overflow the
  // sum. The number reads below do no such check: a caller has to call has() for the range first.
  bool has(qint64 at, qint64 n) const { return at >= 0 && n >= 0 && at <= b.size() && n <= b.size() - at; }
  quint8 u8(qint64 at) const { return quint8(b.at(at)); }
  quint16 u16(qint64 at) const { return quint16(u8(at) | (u8(at + 1) << 8)); }
  quint32 u32(qint64 at) const { return quint32(u16(at)) | (quint32(u16(at + 2)) << 16); }
  quint64 u64(qint64 at) const { return quint64(u32(at)) | (quint64(u32(at + 4)) << 32); }
  // A NUL-terminated ANSI string inside [at, end); false when it has no NUL there.
  bool ansiz(qint64 at, qint64 end, QString* out) const {
    if (at < 0 || end > b.size() || at >= end)
      return false;
    const qsizetype nul = b.indexOf('\0', at);
    if (nul < 0 || nul >= end)
      return false;
    *out = Locale::ansiToUnicode(b.mid(at, nul - at));
    return true;
  }
  // Steps in whole UTF-16 units from at, and a NUL unit has to lie completely before end. On
  // failure *out is left as it was, which the parser uses to keep a default.
  bool utf16z(qint64 at, qint64 end, QString* out) const {
    if (at < 0 || end > b.size())
      return false;
    for (qint64 p = at; p + 1 < end; p += 2) {
      if (u16(p) == 0) {
        *out = QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + at), (p - at) / 2);
        return true;
      }
    }
    return false;
  }
};

struct Writer {
  QByteArray b;
  void u8(quint8 v) { b.append(char(v)); }
  void u16(quint16 v) { u8(quint8(v)); u8(quint8(v >> 8)); }
  void u32(quint32 v) { u16(quint16(v)); u16(quint16(v >> 16)); }
  void u64(quint64 v) { u32(quint32(v)); u32(quint32(v >> 32)); }
  void ansiz(const QString& s) { b.append(Locale::unicodeToAnsi(s)); u8(0); }
  void utf16(const QString& s) { for (QChar c : s) u16(c.unicode()); }
  void utf16z(const QString& s) { utf16(s); u16(0); }
  // Overwrites four bytes that must already be there. It fills in sizes and offsets that are known
  // only after the data behind them was appended.
  void put32(qint64 at, quint32 v) {
    for (int i = 0; i < 4; ++i)
      b[at + i] = char(quint8(v >> (8 * i)));
  }
};

// True when the text survives the trip through the ANSI code page unchanged. The writing code adds
// or switches to UTF-16 when it does not.
bool ansiSafe(const QString& s) { return Locale::ansiToUnicode(Locale::unicodeToAnsi(s)) == s; }

// FILETIME to the DOS date and time the shell items keep (UTC, two-second steps).
quint32 dosDateTime(win::FILETIME64 ft) {
  if (!ft)
    return 0;
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(FileOps::unixMsFromFileTime(ft), QTimeZone::utc());
  const QDate d = t.date();
  // The year has seven bits counted from 1980, so 2107 is the last one that fits; a time outside
  // the range is stored as 0, like a missing one.
  if (d.year() < 1980 || d.year() > 2107)
    return 0;
  const quint16 date = quint16(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
  const quint16 time = quint16((t.time().hour() << 11) | (t.time().minute() << 5) | (t.time().second() / 2));
  // The date is the low word. 2024-05-03 10:20:31 gives date 0x58A3 and time 0x528F (31 seconds
  // become 15 steps), together 0x528F58A3.
  return quint32(date) | (quint32(time) << 16);
}

QString readClsidDefault(const QString& clsid) {
  if (!Machine::current())
    return {};
  // The 32-bit view first, as the program sees the classes; then the machine's own.
  for (win::REGSAM view : {win::REGSAM(0), win::KEY_WOW64_64KEY}) {
    win::HKEY key = 0;
    if (win::RegOpenKeyExW(win::HKEY_CLASSES_ROOT, u"CLSID\\" + clsid, 0, win::KEY_READ | view, &key) != win::ERROR_SUCCESS)
      continue;
    win::DWORD type = 0;
    QByteArray data;
    QString text;
    if (win::RegQueryValue(key, QString(), &type, &data) == win::ERROR_SUCCESS &&
        (type == win::REG_SZ || type == win::REG_EXPAND_SZ)) {
      text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
      const qsizetype nul = text.indexOf(QChar(0));
      if (nul >= 0)
        text.truncate(nul);
    }
    win::RegCloseKey(key);
    // A class that exists in the first view but has no name there does not end the search; the
    // second view may name it.
    if (!text.isEmpty())
      return text;
  }
  return {};
}

// The shell's own folders, named as Wine registers them, for a machine whose classes do not
// name them (the shell names them from its resources then).
QString shellFolderName(const QString& clsid) {
  static const struct {
    const char* clsid;
    const char* name;
  } names[] = {
      {"{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "My Computer"},
      {"{21EC2020-3AEA-1069-A2DD-08002B30309D}", "Control Panel"},
      {"{645FF040-5081-101B-9F08-00AA002F954E}", "Trash"},
      {"{208D2C60-3AEA-1069-A2D7-08002B30309D}", "My Network Places"},
      {"{2227A280-3AEA-1069-A2DE-08002B30309D}", "Printers and Faxes"},
      {"{450D8FBA-AD25-11D0-98A8-0800361B1103}", "My Documents"},
      // The Control Panel's category view and the items a shortcut may point into.
      {"{26EE0668-A00A-44D7-9371-BEB064C98683}", "Control Panel"},
      {"{ED7BA470-8E54-465E-825C-99712043E01C}", "All Tasks"},
      {"{BB06C0E4-D293-4F75-8A90-CB05B6477EEE}", "System"},
      {"{025A5937-A6BE-4686-A844-36FE4BEC8B6D}", "Power Options"},
      {"{7007ACC7-3202-11D1-AAD2-00805FC1270E}", "Network Connections"},
      {"{D20EA4E1-3957-11D2-A40B-0C5020524153}", "Administrative Tools"},
      {"{60632754-C523-4B62-B45C-4172DA012619}", "User Accounts"},
      {"{A8A91A66-3A7D-4424-8D24-04E180695C7A}", "Devices and Printers"},
      {"{7B81BE6A-CE2B-4676-A29E-EB907A5126C5}", "Programs and Features"},
      {"{4026492F-2F69-46B8-B9BF-5654FC07E423}", "Windows Firewall"},
  };
  for (const auto& n : names)
    if (clsid.compare(QLatin1String(n.clsid), Qt::CaseInsensitive) == 0)
      return QLatin1String(n.name);
  return {};
}

// The high bits of the type byte give the family: 0x31 (folder), 0x32 (file) and 0x36 (file with a
// UTF-16 name) all count as file items here.
bool isFileItem(const QByteArray& item) { return !item.isEmpty() && (quint8(item.at(0)) & 0x70) == 0x30; }
bool isVolumeItem(const QByteArray& item) { return !item.isEmpty() && (quint8(item.at(0)) & 0x70) == 0x20; }
// 28 bytes are the twelve before the class id and the sixteen of the id, so the caller can cut it
// out without another check.
bool isControlPanelItem(const QByteArray& item) { return item.size() >= 28 && quint8(item.at(0)) == 0x71; }
bool isRootItem(const QByteArray& item) { return item.size() >= 18 && quint8(item.at(0)) == 0x1F; }

// The long name of a file item: from its 0xBEEF0004 extension block, else its primary name.
// Positions here are within the item without its size field.
QString fileItemName(const QByteArray& item) {
  const Reader r{item};
  // Twelve bytes stand before the name: type, a zero byte, size, date and time, and attributes.
  // With 13 there is room for at least the name's NUL.
  if (item.size() < 13)
    return {};
  const bool unicode = quint8(item.at(0)) & 0x04;
  QString primary;
  qint64 after = 12;
  if (unicode) {
    if (!r.utf16z(12, item.size(), &primary))
      return {};
    // The first byte behind the primary name and its NUL. An extension block cannot start earlier,
    // so a pointer below this is not believed.
    after = 12 + (primary.size() + 1) * 2;
  } else {
    if (!r.ansiz(12, item.size(), &primary))
      return {};
    after = 12 + Locale::unicodeToAnsi(primary).size() + 1;
  }
  // The extension block: where the item's last word points (offset counted with the size
  // field), else the first block signature after the primary name.
  qint64 ext = -1;
  if (item.size() >= 4) {
    // The stored offset counts the two size bytes that are not part of item, hence the 2 taken
    // off. For "a.txt" written by fileItem the last word is 20 and the block starts at 18,
    // directly after the name.
    const qint64 at = qint64(r.u16(item.size() - 2)) - 2;
    if (at >= after && r.has(at, 8) && r.u32(at + 4) == kExtSignature)
      ext = at;
  }
  // Goes on byte by byte, as a block found this way need not be aligned.
  for (qint64 p = after; ext < 0 && r.has(p, 8); ++p)
    if (r.u32(p + 4) == kExtSignature)
      ext = p;
  if (ext < 0)
    return primary;
  const quint16 size = r.u16(ext);
  const quint16 version = r.u16(ext + 2);
  // The name has to end inside its block, and a block that claims more than the item holds is cut
  // to the item.
  const qint64 end = qMin<qint64>(ext + size, item.size());
  qint64 nameAt = -1;
  // Newer versions put more fixed fields before the long name. Versions below 3 leave nameAt at
  // -1, so the primary name is returned.
  if (version >= 9)
    nameAt = ext + 46;
  else if (version >= 8)
    nameAt = ext + 42;
  else if (version >= 7)
    nameAt = ext + 38;
  else if (version >= 3)
    nameAt = ext + 18;
  QString name;
  if (nameAt >= 0 && r.utf16z(nameAt, end, &name) && !name.isEmpty())
    return name;
  return primary;
}

QString volumeItemRoot(const QByteArray& item) {
  QString root;
  const Reader r{item};
  // The root text starts right after the type byte. Only a letter and colon are kept, so "c:\" and
  // "c:" both become "C:\".
  if (!r.ansiz(1, item.size(), &root))
    return {};
  if (root.size() < 2 || !root.at(0).isLetter() || root.at(1) != u':')
    return {};
  return root.left(2).toUpper() + u'\\';
}

QString joinPath(const QString& base, const QString& suffix) {
  // An empty suffix adds no backslash, because the base is then the whole path, as in the links
  // setPath builds.
  if (suffix.isEmpty())
    return base;
  if (base.endsWith(u'\\'))
    return base + suffix;
  return base + u'\\' + suffix;
}

// A name as an 8.3 name keeps it; others get one by the usual numbering.
QString primaryNameFor(const QString& name, const QString& folder) {
  static const QString bad = QStringLiteral(" +,;=[]");
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString base = dot >= 0 ? name.left(dot) : name;
  const QString ext = dot >= 0 ? name.mid(dot + 1) : QString();
  // "readme.txt" fits and is kept with its case. "a.b.txt" does not, since its base still holds a
  // dot, and neither does ".profile", whose base is empty.
  bool fits = !base.isEmpty() && base.size() <= 8 && ext.size() <= 3 && !base.contains(u'.');
  for (QChar c : name)
    if (c.unicode() > 0x7E || c.unicode() < 0x21 || bad.contains(c))
      fits = false;
  if (fits)
    return name;
  QStringList entries;
  QList<FileOps::FindData> found;
  // The names already in the folder are handed to the numbering. With an empty folder nothing is
  // listed and the number is chosen without them.
  const QString pattern = folder.endsWith(u'\\') ? QString(folder + u'*') : QString(folder + QStringLiteral("\\*"));
  if (!folder.isEmpty() && FileOps::find(pattern, &found))
    for (const auto& e : found)
      if (e.name != u"." && e.name != u"..")
        entries << e.name;
  return FileOps::shortNameFor(name, entries);
}

} // namespace

ShellLink::ShellLink() = default;

void ShellLink::clear() { *this = ShellLink(); }

bool ShellLink::load(const QString& windowsPath) {
  clear();
  // The name as written opens without a lookup in any case; only a miss needs one.
  const QString asWritten = WinPath::toHostAsWritten(windowsPath);
  if (asWritten.isEmpty()) {
    win::SetLastError(win::ERROR_PATH_NOT_FOUND);
    return false;
  }
  // From here readOpenFile owns the descriptor and closes it on each way out.
  const int fd = MachineFiles::openHost(asWritten, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0)
    return readOpenFile(fd);
  // The second try resolves the name without regard to case, and loadHostFile sets the error code
  // if that fails too.
  const QString host = WinPath::toHost(windowsPath);
  if (host.isEmpty()) {
    win::SetLastError(win::ERROR_PATH_NOT_FOUND);
    return false;
  }
  return loadHostFile(host);
}

bool ShellLink::loadHostFile(const QString& hostPath) {
  clear();
  // Plain reads: a scan opens thousands of small files, and every call spared counts. A file of
  // the machine is never read through a link that leaves it, nor waited on as a pipe.
  const int fd = MachineFiles::openHost(hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // errno has to be read before another call can change it. A missing file or folder is reported
    // as not found, anything else as access denied.
    win::SetLastError(errno == ENOENT || errno == ENOTDIR ? win::ERROR_FILE_NOT_FOUND : win::ERROR_ACCESS_DENIED);
    return false;
  }
  return readOpenFile(fd);
}

bool ShellLink::readOpenFile(int fd) {
  // One byte past the limit tells a file that is too large.
  QByteArray bytes(4096, Qt::Uninitialized);
  qsizetype have = 0;
  for (;;) {
    // A full buffer has to grow before the next read: a read of zero bytes returns 0 and would
    // pass for the end of the file. The size goes 4096, 16384, 65536 and so on, up to one byte
    // over the limit.
    if (have == bytes.size())
      bytes.resize(qMin<qsizetype>(bytes.size() * 4, MaxFileSize + 1));
    const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      // A folder opens but does not read: not a file to load.
      ::close(fd);
      win::SetLastError(win::ERROR_ACCESS_DENIED);
      return false;
    }
    have += n;
    if (n == 0 || have > MaxFileSize)
      break;
  }
  ::close(fd);
  bytes.truncate(have);
  return parse(bytes);
}

bool ShellLink::parse(const QByteArray& bytes) {
  clear();
  // parseBody fills the fields as it goes and appends to the lists, so it needs an empty object
  // before it, and after a failure the half-filled one is cleared again.
  if (bytes.size() <= MaxFileSize && parseBody(bytes))
    return true;
  clear();
  win::SetLastError(win::ERROR_INVALID_DATA);
  return false;
}

bool ShellLink::parseBody(const QByteArray& b) {
  const Reader r{b};
  if (!r.has(0, kHeaderSize) || r.u32(0) != kHeaderSize || b.mid(4, 16) != kLinkClsid)
    return false;
  m_flags = r.u32(0x14);
  m_attributes = r.u32(0x18);
  m_created = r.u64(0x1C);
  m_accessed = r.u64(0x24);
  m_written = r.u64(0x2C);
  m_fileSize = r.u32(0x34);
  // The index is stored as 32 bits and may be negative, which means a resource id.
  m_iconIndex = int(r.u32(0x38));
  m_showCommand = r.u32(0x3C);
  m_hotKey = r.u16(0x40);
  qint64 pos = kHeaderSize;

  if (m_flags & HasLinkTargetIDList) {
    if (!r.has(pos, 2))
      return false;
    // The list size counts the items and the two-byte zero that ends them. For "C:\" alone
    // serialize() writes 20 for the root item, 25 for the volume item and 2 for the end: 47.
    const qint64 listSize = r.u16(pos);
    pos += 2;
    if (!r.has(pos, listSize) || listSize < 2)
      return false;
    const qint64 end = pos + listSize;
    qint64 p = pos;
    for (;;) {
      if (p + 2 > end)
        return false;
      const qint64 itemSize = r.u16(p);
      if (itemSize == 0) {
        // The end mark has to sit exactly at the end of the list; bytes left over make the link
        // invalid.
        if (p + 2 != end)
          return false;
        break;
      }
      // An item's size includes its own two bytes, so 3 is the smallest with content, and the item
      // must leave room for the end mark.
      if (itemSize < 3 || p + itemSize > end - 2)
        return false;
      // Items are kept without their size field, which is why positions inside them are two less
      // than the stored offsets.
      m_idList.append(b.mid(p + 2, itemSize - 2));
      p += itemSize;
    }
    pos = end;
  }

  if (m_flags & HasLinkInfo) {
    if (!r.has(pos, 4))
      return false;
    const qint64 size = r.u32(pos);
    if (size < 0x1C || !r.has(pos, size))
      return false;
    // Offsets in this block count from its start, so it is cut out and read with its own reader;
    // no string can then run on into the data behind it.
    const QByteArray info = b.mid(pos, size);
    const Reader i{info};
    const qint64 headerSize = i.u32(4);
    // A header of 0x1C has only the ANSI offsets. One of at least 0x24 also holds the UTF-16
    // offsets at 28 and 32, and sizes in between are refused.
    if ((headerSize != 0x1C && headerSize < 0x24) || headerSize > size)
      return false;
    const win::DWORD infoFlags = i.u32(8);
    const qint64 volumeOffset = i.u32(12), baseOffset = i.u32(16), netOffset = i.u32(20),
                 suffixOffset = i.u32(24);
    const bool wide = headerSize >= 0x24;
    m_hasInfo = true;
    if (infoFlags & 1) {
      if (!i.has(volumeOffset, 0x10))
        return false;
      const qint64 volumeSize = i.u32(volumeOffset);
      if (volumeSize < 0x10 || !i.has(volumeOffset, volumeSize))
        return false;
      const qint64 volumeEnd = volumeOffset + volumeSize;
      m_info.hasVolume = true;
      m_info.driveType = i.u32(volumeOffset + 4);
      m_info.driveSerial = i.u32(volumeOffset + 8);
      const qint64 labelOffset = i.u32(volumeOffset + 12);
      // A label offset of 0x14 means that the label is UTF-16 and its real offset is in the next
      // field, so the volume part must be long enough to hold that field.
      if (labelOffset == 0x14) {
        if (volumeSize < 0x14 || !i.utf16z(volumeOffset + i.u32(volumeOffset + 16), volumeEnd, &m_info.volumeLabel))
          return false;
      } else if (!i.ansiz(volumeOffset + labelOffset, volumeEnd, &m_info.volumeLabel)) {
        return false;
      }
      if (!i.ansiz(baseOffset, size, &m_info.localBasePath))
        return false;
      if (wide && headerSize >= 0x24) {
        const qint64 wideBase = i.u32(28);
        // The UTF-16 path replaces the ANSI one, which may have lost characters. An offset of 0
        // means there is none and the ANSI path stays.
        if (wideBase && !i.utf16z(wideBase, size, &m_info.localBasePath))
          return false;
      }
    }
    if (infoFlags & 2) {
      if (!i.has(netOffset, 0x14))
        return false;
      const qint64 netSize = i.u32(netOffset);
      if (netSize < 0x14 || !i.has(netOffset, netSize))
        return false;
      const qint64 netEnd = netOffset + netSize;
      const win::DWORD netFlags = i.u32(netOffset + 4);
      const qint64 nameOffset = i.u32(netOffset + 8), deviceOffset = i.u32(netOffset + 12);
      m_info.hasNetwork = true;
      m_info.networkProviderType = i.u32(netOffset + 16);
      // A name that starts beyond the 0x14 bytes of the short header leaves room for two more
      // offsets, at 0x14 and 0x18, which lead to the UTF-16 names. They need 0x1C bytes in all.
      if (nameOffset > 0x14) {
        if (netSize < 0x1C)
          return false;
        if (!i.utf16z(netOffset + i.u32(netOffset + 0x14), netEnd, &m_info.netName))
          return false;
        // Bit 0 of the network flags tells that a device name such as "Z:" is present; without it
        // the offset is not looked at.
        if ((netFlags & 1) && !i.utf16z(netOffset + i.u32(netOffset + 0x18), netEnd, &m_info.deviceName))
          return false;
      } else {
        if (!i.ansiz(netOffset + nameOffset, netEnd, &m_info.netName))
          return false;
        if ((netFlags & 1) && !i.ansiz(netOffset + deviceOffset, netEnd, &m_info.deviceName))
          return false;
      }
    }
    if (infoFlags & 3) {
      // The suffix is needed with either part, even if it is empty: then it is a single NUL, and a
      // missing one fails the parse.
      if (!i.ansiz(suffixOffset, size, &m_info.commonPathSuffix))
        return false;
      if (wide && headerSize >= 0x24) {
        const qint64 wideSuffix = i.u32(32);
        if (wideSuffix && !i.utf16z(wideSuffix, size, &m_info.commonPathSuffix))
          return false;
      }
    }
    // Moves on by the stated size, not by what was read, so fields this code does not know are
    // skipped.
    pos += size;
  }

  const bool unicode = m_flags & IsUnicode;
  const auto readString = [&](win::DWORD flag, QString* out) {
    // An absent string is no failure and takes up no bytes, so pos stays where it is.
    if (!(m_flags & flag))
      return true;
    if (!r.has(pos, 2))
      return false;
    const qint64 count = r.u16(pos);
    pos += 2;
    // The count is in characters: 5 take 10 bytes in a Unicode link and 5 in an ANSI one.
    const qint64 bytes = unicode ? count * 2 : count;
    if (!r.has(pos, bytes))
      return false;
    *out = unicode ? QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + pos), count)
                   : Locale::ansiToUnicode(b.mid(pos, bytes));
    // Some writers count the terminating NUL; the string ends there.
    const qsizetype nul = out->indexOf(QChar(0));
    if (nul >= 0)
      out->truncate(nul);
    // Moves over all counted bytes, including those cut off after a NUL, as the next string starts
    // behind them.
    pos += bytes;
    return true;
  };
  // The strings are stored in this order with nothing to tell them apart but the flags, so the
  // calls must keep it.
  if (!readString(HasName, &m_name) || !readString(HasRelativePath, &m_relativePath) ||
      !readString(HasWorkingDir, &m_workingDir) || !readString(HasArguments, &m_arguments) ||
      !readString(HasIconLocation, &m_iconLocation))
    return false;

  // ExtraData up to its terminal block.
  for (;;) {
    if (!r.has(pos, 4))
      return false;
    const qint64 size = r.u32(pos);
    // A size below 4 is the terminal block. Data that ends without one is refused by the check
    // above.
    if (size < 4)
      break;
    if (size < 8 || !r.has(pos, size))
      return false;
    const win::DWORD signature = r.u32(pos + 4);
    if (signature == EnvironmentBlock) {
      if (size != kEnvBlockSize)
        return false;
      QString ansi, wide;
      // Either read may fail and leave its text empty; the link stays valid. The UTF-16 text wins
      // when there is one.
      r.ansiz(pos + 8, pos + 8 + 260, &ansi);
      r.utf16z(pos + 268, pos + 268 + 520, &wide);
      m_envTarget = wide.isEmpty() ? ansi : wide;
    } else {
      if ((signature == KnownFolderBlock && size != 0x1C) || (signature == SpecialFolderBlock && size != 0x10) ||
          (signature == TrackerBlock && size != 0x60))
        return false;
      // Blocks other than the environment one are kept as raw bytes without size and signature, so
      // that serialize() can write them back in the same order.
      m_extra.append({signature, b.mid(pos + 8, size - 8)});
    }
    pos += size;
  }
  return true;
}

// Builds a path only from a list of the form My Computer, volume, then file items. A list with
// another kind of item in it gives an empty path and not a part of one.
QString ShellLink::idListPath() const {
  if (m_idList.size() < 2 || !isRootItem(m_idList.at(0)) ||
      clsidText(m_idList.at(0).mid(2, 16)).compare(kMyComputer, Qt::CaseInsensitive) != 0 ||
      !isVolumeItem(m_idList.at(1)))
    return {};
  QString path = volumeItemRoot(m_idList.at(1));
  if (path.isEmpty())
    return {};
  for (int n = 2; n < m_idList.size(); ++n) {
    if (!isFileItem(m_idList.at(n)))
      return {};
    const QString name = fileItemName(m_idList.at(n));
    // A name with a backslash would add a level of its own to the path, so the list is refused.
    if (name.isEmpty() || name.contains(u'\\'))
      return {};
    path = joinPath(path, name);
  }
  return path;
}

// Names the object the list ends at, whatever stands before it. The more specific item types are
// tested first, because the class id of the last case is taken from its position alone.
QString ShellLink::idListDisplayName() const {
  if (m_idList.isEmpty())
    return {};
  const QByteArray& last = m_idList.last();
  if (isFileItem(last))
    return fileItemName(last);
  if (isVolumeItem(last))
    return volumeItemRoot(last);
  // A Control Panel item: its class id follows twelve bytes of type and padding.
  if (isControlPanelItem(last)) {
    const QString clsid = clsidText(last.mid(12, 16));
    const QString name = readClsidDefault(clsid);
    return name.isEmpty() ? shellFolderName(clsid) : name;
  }
  // Root folders and the other items that carry a class id right after their type bytes.
  if (last.size() >= 18) {
    const QString clsid = clsidText(last.mid(2, 16));
    const QString name = readClsidDefault(clsid);
    if (!name.isEmpty())
      return name;
    return shellFolderName(clsid);
  }
  return {};
}

QString ShellLink::path(win::DWORD flags, FindData* findData) const {
  QString result;
  // The environment string comes first, then LinkInfo unless the link forbids its use, then the ID
  // list.
  if ((m_flags & HasExpString) && !m_envTarget.isEmpty()) {
    result = (flags & SLGP_RAWPATH) ? m_envTarget : OsInfo::expandEnvironmentStrings(m_envTarget);
  } else if (m_hasInfo && !(m_flags & ForceNoLinkInfo) &&
             (!m_info.localBasePath.isEmpty() || !m_info.netName.isEmpty())) {
    if (m_info.hasNetwork && !m_info.netName.isEmpty() &&
        ((flags & SLGP_UNCPRIORITY) || m_info.localBasePath.isEmpty())) {
      // Without SLGP_UNCPRIORITY a mapped drive is preferred: device "Z:" and suffix "docs\a.txt"
      // give "Z:\docs\a.txt". With it, the share's name is the root.
      const QString root = !(flags & SLGP_UNCPRIORITY) && !m_info.deviceName.isEmpty() ? m_info.deviceName : m_info.netName;
      result = joinPath(root, m_info.commonPathSuffix);
    } else {
      result = joinPath(m_info.localBasePath, m_info.commonPathSuffix);
    }
  } else {
    result = idListPath();
  }
  if (findData) {
    *findData = FindData{};
    // These values are the ones stored in the link, not the present state of the target on disk.
    findData->attributes = m_attributes;
    findData->creationTime = m_created;
    findData->lastAccessTime = m_accessed;
    findData->lastWriteTime = m_written;
    findData->fileSize = m_fileSize;
    QString p = result;
    // Trailing backslashes go first, or the name after the last one would be empty: "C:\docs\"
    // gives "docs", and "C:\" gives "C:".
    while (p.endsWith(u'\\'))
      p.chop(1);
    findData->fileName = p.mid(p.lastIndexOf(u'\\') + 1);
  }
  return result;
}

// --- writing ---------------------------------------------------------------------------------

QByteArray ShellLink::clsidBytes(const QString& text) {
  QString t = text;
  t.remove(u'{').remove(u'}');
  const QStringList parts = t.split(u'-');
  if (parts.size() != 5 || parts[0].size() != 8 || parts[1].size() != 4 || parts[2].size() != 4 ||
      parts[3].size() != 4 || parts[4].size() != 12)
    return {};
  bool ok1 = false, ok2 = false, ok3 = false;
  const quint32 d1 = parts[0].toUInt(&ok1, 16);
  const quint16 d2 = quint16(parts[1].toUInt(&ok2, 16));
  const quint16 d3 = quint16(parts[2].toUInt(&ok3, 16));
  // fromHex skips characters that are not hex digits, so a bad digit shows as a result shorter
  // than eight bytes.
  const QByteArray tail = QByteArray::fromHex((parts[3] + parts[4]).toLatin1());
  if (!ok1 || !ok2 || !ok3 || tail.size() != 8)
    return {};
  Writer w;
  // The first three groups are stored little-endian and the last two as written:
  // {20D04FE0-3AEA-1069-A2D8-08002B30309D} starts with E0 4F D0 20 EA 3A 69 10 and goes on with A2
  // D8.
  w.u32(d1);
  w.u16(d2);
  w.u16(d3);
  w.b.append(tail);
  return w.b;
}

// The reverse of clsidBytes, with braces and in upper case. Input that is not 16 bytes long gives
// an empty text.
QString ShellLink::clsidText(const QByteArray& bytes16) {
  if (bytes16.size() != 16)
    return {};
  const Reader r{bytes16};
  const QByteArray tail = bytes16.mid(8).toHex().toUpper();
  return QStringLiteral("{%1-%2-%3-%4-%5}")
      .arg(r.u32(0), 8, 16, QLatin1Char('0'))
      .arg(r.u16(4), 4, 16, QLatin1Char('0'))
      .arg(r.u16(6), 4, 16, QLatin1Char('0'))
      .arg(QString::fromLatin1(tail.left(4)), QString::fromLatin1(tail.mid(4)))
      .toUpper();
}

QByteArray ShellLink::rootItem(const QByteArray& clsid16, quint8 sortIndex) {
  QByteArray item;
  item.append(char(0x1F));
  item.append(char(sortIndex));
  // Filled up with zeros to 16 bytes, so the item has the 18 bytes that isRootItem asks for,
  // whatever was passed in.
  item.append(clsid16.left(16).leftJustified(16, '\0'));
  return item;
}

QByteArray ShellLink::volumeItem(const QString& driveRoot) {
  QByteArray item;
  item.append(char(0x2F));
  // The root stands from byte 1, where volumeItemRoot looks for it, and the padding supplies its
  // NUL.
  item.append(Locale::unicodeToAnsi(driveRoot.left(3)));
  // The shell's volume items are 25 bytes long with their size field.
  return item.leftJustified(23, '\0');
}

QByteArray ShellLink::fileItem(const QString& name, bool folder, win::DWORD size, win::FILETIME64 lastWrite,
                               const QString& primaryName) {
  return [&] {
    // Without a primary name one is made up with no folder to compare with, so a caller that knows
    // the folder should pass the name, as setPath does.
    const QString primary = primaryName.isEmpty() ? primaryNameFor(name, QString()) : primaryName;
    const bool wide = !ansiSafe(primary);
    Writer w;
    // Bit 0x04 tells fileItemName that the primary name is UTF-16; it is set only when the ANSI
    // code page cannot hold that name.
    w.u8(quint8((folder ? 0x31 : 0x32) | (wide ? 0x04 : 0)));
    w.u8(0);
    w.u32(folder ? 0 : size);
    w.u32(dosDateTime(lastWrite));
    w.u16(folder ? 0x10 : 0x20);
    if (wide)
      w.utf16z(primary);
    else
      w.ansiz(primary);
    // The extension block starts at an even offset counted with the size field.
    if (w.b.size() % 2)
      w.u8(0);
    const quint16 extAt = quint16(w.b.size() + 2);
    // 46 bytes of fixed fields, the long name with its NUL in UTF-16, and the closing offset word.
    // For "a.txt" that is 46 + 12 + 2 = 60.
    const int extSize = 46 + (int(name.size()) + 1) * 2 + 2;
    w.u16(quint16(extSize));
    // Version 9 and the fixed fields up to the name belong together: fileItemName looks for the
    // name 46 bytes into such a block. Adding or dropping a field here would break that.
    w.u16(9);
    w.u32(kExtSignature);
    w.u32(dosDateTime(lastWrite));
    w.u32(dosDateTime(lastWrite));
    w.u16(0x2E);
    w.u16(0);
    w.u64(0);
    w.u64(0);
    w.u16(0);
    w.u32(0);
    w.u32(0);
    w.utf16z(name);
    // The item's last word leads back to the extension block.
    w.u16(extAt);
    return w.b;
  }();
}

void ShellLink::setArguments(const QString& text) { m_arguments = text; }
void ShellLink::setWorkingDirectory(const QString& folder) { m_workingDir = folder; }
void ShellLink::setDescription(const QString& text) { m_name = text; }
void ShellLink::setRelativePath(const QString& text) { m_relativePath = text; }
void ShellLink::setIconLocation(const QString& file, int index) {
  m_iconLocation = file;
  m_iconIndex = index;
}
void ShellLink::setShowCommand(win::DWORD show) { m_showCommand = show; }

// Makes the list the only description of the target. LinkInfo, the environment string, attributes,
// times and size belong to the former target, and path() would prefer the first two to the new
// list.
void ShellLink::setIdList(const QList<QByteArray>& items) {
  m_idList = items;
  m_hasInfo = false;
  m_info = LinkInfo{};
  m_envTarget.clear();
  m_attributes = 0;
  m_created = m_accessed = m_written = 0;
  m_fileSize = 0;
}

void ShellLink::setPath(const QString& pathIn) {
  // Clears the former target first, so an empty path, or one that is neither a share nor absolute,
  // leaves no ID list or LinkInfo behind.
  setIdList({});
  QString target = pathIn;
  if (pathIn.contains(u'%')) {
    // The text with its variables is kept as given, while the ID list and LinkInfo below are built
    // from the expanded path.
    m_envTarget = pathIn;
    target = OsInfo::expandEnvironmentStrings(pathIn);
  }
  if (target.isEmpty())
    return;
  target = WinPath::normalize(target);

  if (target.startsWith(u"\\\\")) {
    // A share: the network part of LinkInfo; the shell's network items are left out.
    const QStringList parts = target.mid(2).split(u'\\', Qt::SkipEmptyParts);
    // A server without a share is not a target. "\\srv\docs\a\b.txt" gives the net name
    // "\\srv\docs" and the suffix "a\b.txt".
    if (parts.size() < 2)
      return;
    m_hasInfo = true;
    m_info.hasNetwork = true;
    m_info.netName = u"\\\\" + parts.at(0) + u'\\' + parts.at(1);
    m_info.commonPathSuffix = parts.mid(2).join(u'\\');
    m_info.networkProviderType = 0x00020000;  // the Windows network provider
  } else if (WinPath::isAbsolute(target)) {
    const QString root = target.left(3);
    const QStringList parts = target.mid(3).split(u'\\', Qt::SkipEmptyParts);
    m_idList.append(rootItem(clsidBytes(kMyComputer)));
    m_idList.append(volumeItem(root));
    // Starts as "C:" without the backslash, as the loop puts one before each part.
    QString sofar = root.left(2);
    for (int n = 0; n < parts.size(); ++n) {
      sofar += u'\\' + parts.at(n);
      const win::DWORD attrs = win::GetFileAttributesW(sofar);
      const bool exists = attrs != win::INVALID_FILE_ATTRIBUTES;
      // The target need not exist. A missing part is taken for a folder if more parts follow, and
      // for a file if it is the last.
      const bool folder = exists ? (attrs & win::FILE_ATTRIBUTE_DIRECTORY) : n + 1 < parts.size();
      win::QWORD size = 0;
      win::FILETIME64 c = 0, a = 0, w = 0;
      if (exists) {
        if (!folder)
          FileOps::fileSize(sofar, &size);
        FileOps::fileTimes(sofar, &c, &a, &w);
      }
      // The parent of a first-level entry comes out as "C:", which gets its backslash back in the
      // call below, since "C:" alone does not mean the root folder.
      const QString parent = sofar.left(sofar.lastIndexOf(u'\\'));
      const QByteArray item = fileItem(parts.at(n), folder, win::DWORD(qMin<win::QWORD>(size, 0xFFFFFFFFu)), w,
                                       primaryNameFor(parts.at(n), parent.size() == 2 ? parent + u'\\' : parent));
      m_idList.append(item);
      // The link's header describes the target itself, so only the last part counts, and only if
      // it exists; otherwise the zeros from setIdList remain.
      if (n + 1 == parts.size() && exists) {
        m_attributes = attrs;
        // The link has 32 bits for the size, so a file of 4 GB or more is stored as 0xFFFFFFFF
        // instead of a wrapped value.
        m_fileSize = win::DWORD(qMin<win::QWORD>(size, 0xFFFFFFFFu));
        m_created = c;
        m_accessed = a;
        m_written = w;
      }
    }
    m_hasInfo = true;
    m_info.hasVolume = true;
    m_info.driveType = Volumes::driveType(root);
    Volumes::VolumeInfo v;
    if (Volumes::volumeInformation(root, &v)) {
      m_info.driveSerial = v.serialNumber;
      m_info.volumeLabel = v.volumeName;
    }
    // The base path holds the whole target and the suffix stays empty; path() joins them to the
    // same text.
    m_info.localBasePath = target;
  }
}

QByteArray ShellLink::serialize() const {
  Writer w;
  // IsUnicode is always set because the strings below are written as UTF-16, even if the link was
  // loaded from an ANSI file.
  win::DWORD flags = (m_flags & ~kComputedFlags) | IsUnicode;
  if (!m_idList.isEmpty())
    flags |= HasLinkTargetIDList;
  if (m_hasInfo)
    flags |= HasLinkInfo;
  if (!m_name.isEmpty())
    flags |= HasName;
  if (!m_relativePath.isEmpty())
    flags |= HasRelativePath;
  if (!m_workingDir.isEmpty())
    flags |= HasWorkingDir;
  if (!m_arguments.isEmpty())
    flags |= HasArguments;
  if (!m_iconLocation.isEmpty())
    flags |= HasIconLocation;
  if (!m_envTarget.isEmpty())
    flags |= HasExpString;

  w.u32(kHeaderSize);
  w.b.append(kLinkClsid);
  w.u32(flags);
  w.u32(m_attributes);
  w.u64(m_created);
  w.u64(m_accessed);
  w.u64(m_written);
  w.u32(m_fileSize);
  w.u32(quint32(m_iconIndex));
  w.u32(m_showCommand);
  w.u16(m_hotKey);
  w.u16(0);
  w.u32(0);
  w.u32(0);

  if (!m_idList.isEmpty()) {
    // Two bytes for the end mark, then each item with its own size field.
    int total = 2;
    for (const QByteArray& item : m_idList)
      total += int(item.size()) + 2;
    w.u16(quint16(total));
    for (const QByteArray& item : m_idList) {
      w.u16(quint16(item.size() + 2));
      w.b.append(item);
    }
    w.u16(0);
  }

  if (m_hasInfo) {
    // The UTF-16 copies are added only if the ANSI texts would lose characters; otherwise the
    // short header is enough.
    const bool wide = !ansiSafe(m_info.localBasePath) || !ansiSafe(m_info.commonPathSuffix);
    const int headerSize = wide ? 0x24 : 0x1C;
    Writer i;
    // The header is reserved as zeros, and each offset is filled in when its part is appended,
    // from the size of the block at that moment. An offset that is never filled in stays 0, which
    // the parser reads as absent for the UTF-16 texts.
    i.b.resize(headerSize, '\0');
    i.put32(4, quint32(headerSize));
    i.put32(8, (m_info.hasVolume ? 1u : 0u) | (m_info.hasNetwork ? 2u : 0u));
    if (m_info.hasVolume) {
      i.put32(12, quint32(i.b.size()));
      Writer v;
      v.u32(0);
      v.u32(m_info.driveType);
      v.u32(m_info.driveSerial);
      // The label follows directly on the 16 bytes of this header. It must not become 0x14, which
      // would announce a UTF-16 label.
      v.u32(0x10);
      v.ansiz(m_info.volumeLabel);
      v.put32(0, quint32(v.b.size()));
      i.b.append(v.b);
      i.put32(16, quint32(i.b.size()));
      i.ansiz(m_info.localBasePath);
    }
    if (m_info.hasNetwork) {
      i.put32(20, quint32(i.b.size()));
      Writer n;
      n.u32(0);
      // Bit 0 announces the device name, whose offset is filled in below only when there is one.
      n.u32(m_info.deviceName.isEmpty() ? 2u : 3u);
      n.u32(0x14);
      n.u32(0);
      n.u32(m_info.networkProviderType);
      n.ansiz(m_info.netName);
      if (!m_info.deviceName.isEmpty()) {
        n.put32(12, quint32(n.b.size()));
        n.ansiz(m_info.deviceName);
      }
      n.put32(0, quint32(n.b.size()));
      i.b.append(n.b);
    }
    i.put32(24, quint32(i.b.size()));
    // Written even when empty, since the parser wants at least its NUL.
    i.ansiz(m_info.commonPathSuffix);
    if (wide) {
      if (m_info.hasVolume) {
        i.put32(28, quint32(i.b.size()));
        i.utf16z(m_info.localBasePath);
      }
      i.put32(32, quint32(i.b.size()));
      i.utf16z(m_info.commonPathSuffix);
    }
    // The total size comes last, once the optional UTF-16 texts are in.
    i.put32(0, quint32(i.b.size()));
    w.b.append(i.b);
  }

  // The same order as in parseBody. An empty string is left out completely, in step with its flag,
  // which was not set above.
  for (const QString* s : {&m_name, &m_relativePath, &m_workingDir, &m_arguments, &m_iconLocation}) {
    if (s->isEmpty())
      continue;
    // The count has 16 bits, so a longer text is cut to 65535 characters; no NUL is written or
    // counted.
    const QString text = s->left(0xFFFF);
    w.u16(quint16(text.size()));
    w.utf16(text);
  }

  if (!m_envTarget.isEmpty()) {
    const qint64 at = w.b.size();
    w.u32(kEnvBlockSize);
    w.u32(EnvironmentBlock);
    w.b.append(Locale::unicodeToAnsi(m_envTarget.left(259)).leftJustified(260, '\0'));
    Writer u;
    u.utf16(m_envTarget.left(259));
    // 259 characters take 518 bytes, so the padding to 520 leaves one NUL at the end, which utf16z
    // needs to accept the text.
    w.b.append(u.b.leftJustified(520, '\0'));
    Q_ASSERT(w.b.size() - at == kEnvBlockSize);
  }
  for (const ExtraBlock& block : m_extra) {
    // The stored size includes the 8 bytes of size and signature that parseBody took off.
    w.u32(quint32(block.body.size() + 8));
    w.u32(block.signature);
    w.b.append(block.body);
  }
  // The terminal block; parseBody refuses a link that lacks it.
  w.u32(0);
  return w.b;
}

bool ShellLink::save(const QString& windowsPath) const { return FileOps::writeAll(windowsPath, serialize()); }

} // namespace platform
