/*
 * Turns raw Windows codes, registry values and file versions into the texts and rows of the
 * information pages. The functions are independent of each other's state: some only format their
 * arguments, others read the registry or a file's version block on every call. Where several
 * sources can answer, they are asked in a fixed order. Missing data ends in an empty text, a
 * shorter list or an "unknown" wording, not in an error the caller must handle.
 */
#include "sysinfo/nogui_SIPages.h"

#include "foundation/ProjectMessages.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "foundation/ShownText.h"
#include "platform/WinFile.h"

#include <cmath>

using namespace ProjectMessages;
using namespace Qt::StringLiterals;

namespace nogui_SIPages {

QString PrivilegeText(win::DWORD privilege) {
  // Anything but 2 and 0 gets the normal-user text, so an unlisted level is never shown as
  // administrator.
  if (privilege == 2) return MESSAGE_PRIV_ADMIN;
  if (privilege == 0) return MESSAGE_PRIV_GUEST;
  return MESSAGE_PRIV_NORMAL;
}

QString PrinterStatusText(win::DWORD status) {
  static const std::pair<win::DWORD, const char*> flags[] = {
      {0x200, "Busy,"},
      {0x400000, "Door open, "},
      {0x2, "Error, "},
      {0x8000, "Initializing, "},
      {0x20, "manual feed, "},
      {0x40000, "out of toner, "},
      {0x1000, "not available, "},
      {0x200000, "out of memory, "},
      {0x800, "output bin is full"},
      {0x8, "paper is jammed, "},
      {0x10, "out of paper, "},
      {0x40, "paper problem, "},
      {0x1, "paused, "},
      {0x1000000, "power save mode, "},
      {0x400, "printing, "},
      {0x4000, "processing, "},
      {0x800000, "unknown, "},
      {0x20000, "low on toner"},
      {0x100000, "user intervention required, "},
      {0x2000, "waiting, "},
      {0x10000, "warming up, "},
  };
  QString text = MESSAGE_SI_PRINTERS_STATUS_OFF + u' ';
  // A status can carry several bits, and their texts follow the order of the table, not of the bit
  // values: 0x12 adds "Error, out of paper, ". A status of 0 adds nothing to the opening message.
  for (const auto& [flag, name] : flags)
    if (status & flag) text += QLatin1String(name);
  return text;
}

QString PrinterAvailableText(win::DWORD start, win::DWORD until) {
  if (start == 0 || until == 0) return MESSAGE_SI_PRINTERS_AVAIL_ALWAYS;
  auto hm = [](win::DWORD m) {
    // 1439 minutes give 23:59, and 1440 wraps to 00:00 through the % 24. Both parts are padded to
    // two digits.
    return u"%1:%2"_s.arg((m / 60) % 24, 2, 10, QChar(u'0')).arg(m % 60, 2, 10, QChar(u'0'));
  };
  return u"(GMT) "_s + hm(start) + u" - "_s + hm(until);
}

QString PaperSizeText(const QString& formName, int paperSize, int paperLength, int paperWidth) {
  // Tenths of a millimetre are rounded to whole ones: 2159 gives 216. Negative input is cut toward
  // zero instead.
  auto mm = [](int tenths) { return QString::number(tenths > 0 ? qRound(tenths / 10.0) : tenths / 10); };
  // Explicit measures win over the paper code, but only when both are set; with one missing the
  // tables below decide.
  if (paperLength != 0 && paperWidth != 0) return formName + u" , "_s + mm(paperLength) + u" * "_s + mm(paperWidth) + u" mm"_s;
  static const std::pair<int, const char*> sizes[] = {
      {1, " , 8.5 * 11 inch"},  {5, " , 8.5 * 14 inch"},  {44, " , 9 * 11 inch"},  {45, " , 10 * 11 inch"},
      {16, " , 10 * 14 inch"},  {46, " , 15 * 11 inch"},  {17, " , 11 * 17 inch"}, {90, " , 12 * 11 inch"},
      {66, " , 420 * 594 mm"},  {8, " , 297 * 420 mm"},   {9, " , 210 * 297 mm"},  {11, " , 148 * 210 mm"},
  };
  QString text = formName;
  for (const auto& [code, size] : sizes)
    if (code == paperSize) text += QLatin1String(size);
  // A leading blank here usually means that the form had no name and only a size was added. For
  // code 9 " , 210 * 297 mm" is then replaced by "A4 , 210 * 297 mm".
  if (text.startsWith(u' ')) {
    static const std::pair<int, const char*> named[] = {
        {66, "A2 , 420 * 594 mm"}, {8, "A3 , 297 * 420 mm"}, {9, "A4 , 210 * 297 mm"}, {11, "A5 , 148 * 210 mm"}};
    for (const auto& [code, name] : named)
      if (code == paperSize) text = QLatin1String(name);
  }
  return text;
}

QString OrientationText(int orientation) {
  if (orientation == 1) return MESSAGE_SI_PRINTERS_PORTRAIT;
  if (orientation == 2) return MESSAGE_SI_PRINTERS_LANDSCAPE;
  return u"Unknown"_s;
}

QString QualityText(int printQuality, int yResolution, int color) {
  QString text = QString::number(printQuality) + u" * "_s + QString::number(yResolution) + u" dpi"_s;
  // Any other colour value adds nothing, so the text then ends with the resolution.
  if (color == 2) text += u" Color"_s;
  else if (color == 1) text += u" Mono"_s;
  return text;
}

QString ShareTypeText(win::DWORD type) {
  // The mask drops the flag bits above the base type: a hidden administrative share, 0x80000000,
  // still reads as a folder and 0x80000003 as IPC.
  switch (type & 0xFF) {
    case 0: return MESSAGE_FOLDER;
    case 1: return MESSAGE_PRINTER;
    case 2: return MESSAGE_DEVICE;
    case 3: return u"IPC"_s;
    default: return u"Unknown"_s;
  }
}

QString AcmVersionText(win::DWORD version) {
  // Top byte, next byte and low word; only the middle part is padded, so 0x050A0001 gives
  // "5.10.1".
  return QString::number(version >> 24) + u'.' + u"%1"_s.arg((version >> 16) & 0xFF, 2, 10, QChar(u'0')) + u'.' +
         QString::number(version & 0xFFFF);
}

AudioCodecText AudioCodecTexts(const platform::AcmDrivers::DriverDetails& d) {
  // The pair "\r\n" must be replaced first, otherwise each of its characters would leave a blank
  // of its own.
  auto flat = [](QString t) { return t.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' ').trimmed(); };
  // A text of nothing but blanks goes to KnownOr as it came, not as the empty text flat would make
  // of it.
  auto known = [&flat](const QString& t) { return ShownText::KnownOr(t.trimmed().isEmpty() ? t : flat(t)); };
  AudioCodecText out;
  out.title = flat(d.longName);
  if (out.title.isEmpty())
    out.title = flat(d.file.section(u' ', 0, 0).section(u'\\', -1));
  if (out.title.isEmpty())
    out.title = flat(d.alias);
  out.lines << u"Copyright : "_s + known(d.copyright) << u"Features : "_s + known(d.features);
  if (!d.licensing.isEmpty())
    out.lines << u"License : "_s + flat(d.licensing);
  out.lines << u"Version : "_s + (d.version != 0 ? AcmVersionText(d.version) : MESSAGE_UNKNOWN);
  if (d.support & win::ACMDRIVERDETAILS_SUPPORTF_DISABLED)
    out.lines << u"Hint : This codec is disabled!"_s;
  return out;
}

QList<VideoCodec> VideoCodecs() {
  QList<VideoCodec> rows;
  for (const QString& key : {u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32"_s,
                             u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32"_s}) {
    QStringList names;
    if (!quib_REG::Reg_GetValueNames(win::HKEY_LOCAL_MACHINE, key, names)) continue;
    for (const QString& name : std::as_const(names)) {
      if (!name.startsWith(u"VIDC."_s, Qt::CaseInsensitive)) continue;
      const QString file = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key, name);
      if (file.isEmpty()) continue;
      bool known = false;
      // The registered text is compared with every row so far, ignoring case. Two names for one
      // driver within the same view therefore also give a single row, and the first one found
      // stays.
      for (const VideoCodec& r : std::as_const(rows)) known = known || r.file.compare(file, Qt::CaseInsensitive) == 0;
      if (known) continue;
      // Only the path used for the version lookup is completed; the row keeps the file as
      // registered.
      const QString path = file.contains(u'\\') ? file : quib_apptools2::SystemFolder + u'\\' + file;
      VideoCodec row{file, {}, {}};
      quib_files::File_GetVersionString(path, u"FileVersion"_s, row.version);
      quib_files::File_GetVersionString(path, u"FileDescription"_s, row.description);
      row.version = row.version.trimmed();
      row.description = row.description.trimmed();
      rows << row;
    }
  }
  return rows;
}

QList<QStringList> EnvironmentRows(const QStringList& block) {
  QList<QStringList> rows;
  for (const QString& entry : block) {
    // A drive's current folder ("=C:=C:\...") has an empty name; it is skipped.
    const qsizetype eq = entry.indexOf(u'=', entry.startsWith(u'=') ? 1 : 0);
    // An entry without "=" ends the reading: nothing behind it is looked at.
    if (eq < 0) break;
    if (entry.startsWith(u'=')) continue;
    // The split is at the first "=", so "A=b=c" gives the name "A" and the value "b=c".
    rows << QStringList{entry.left(eq), entry.mid(eq + 1)};
  }
  return rows;
}

QString JavaVersionText(const QString& fullVersion) {
  QString v = fullVersion;
  if (v.startsWith(u"1."_s)) v.remove(0, 2);
  // Without an underscore there is no update number to show, so "11.0.2" yields an empty text.
  if (!v.contains(u'_')) return {};
  const qsizetype lastUnderscore = v.lastIndexOf(u'_');
  const qsizetype dashB = v.indexOf(u"-b"_s, lastUnderscore);
  const QString version = v.left(v.indexOf(u'_'));
  // In "8.0_291-b10" the underscore is at 3 and "-b" at 7, so 7 - 3 - 1 = 3 characters are taken:
  // "291". Without "-b" the length -1 takes the whole rest.
  const QString update = v.mid(lastUnderscore + 1, dashB < 0 ? -1 : dashB - lastUnderscore - 1);
  const qsizetype lastB = v.lastIndexOf(u'b');
  const QString build = lastB < 0 ? QString() : v.mid(lastB + 1);
  return u"Version "_s + version + u" ; Update "_s + update + u" ; Build "_s + build;
}

QString JavaVersionUnder(const QString& key) {
  QStringList subs;
  if (!quib_REG::Reg_GetSubKeyNames(win::HKEY_LOCAL_MACHINE, key, subs)) return {};
  for (const QString& s : std::as_const(subs)) {
    const QString full = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key + u'\\' + s + u"\\MSI"_s, u"FullVersion"_s);
    if (!full.isEmpty()) return JavaVersionText(full);
  }
  return {};
}

QString DotNetText() {
  const QString ndp = u"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP"_s;
  QStringList subs;
  quib_REG::Reg_GetSubKeyNames(win::HKEY_LOCAL_MACHINE, ndp, subs);
  auto versionOf = [](const QString& key) -> QString {
    const QString v = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key, u"Version"_s);
    if (v.isEmpty()) return {};
    // Three characters hold major and minor: "3.5.30729" becomes "v3.5". A service pack is added
    // only when its value exists and is not 0.
    QString text = u'v' + v.left(3);
    if (quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, key, u"SP"_s)) {
      const qint32 sp = quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, key, u"SP"_s);
      if (sp != 0) text += u" SP"_s + QString::number(sp);
    }
    return text;
  };
  QStringList parts;
  for (const QString& s : std::as_const(subs)) {
    if (!s.startsWith(u'V', Qt::CaseInsensitive)) continue;
    const QString key = ndp + u'\\' + s;
    // Version 4 keeps its versions in the Full and Client subkeys while 3.5 keeps its own on the
    // key itself, so all three places are read. Each one that has a Version adds a part.
    if (quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, key + u"\\Full"_s)) {
      const QString t = versionOf(key + u"\\Full"_s);
      if (!t.isEmpty()) parts << t + u" Full"_s;
    }
    if (quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, key + u"\\Client"_s)) {
      const QString t = versionOf(key + u"\\Client"_s);
      if (!t.isEmpty()) parts << t + u" Client"_s;
    }
    const QString t = versionOf(key);
    if (!t.isEmpty()) parts << t;
  }
  return parts.join(u" , "_s);
}

QString InternetExplorerVersion() {
  const QString key = u"SOFTWARE\\Microsoft\\Internet Explorer"_s;
  // The order matters: from Internet Explorer 10 on, "Version" holds a 9.x number kept for
  // compatibility, and svcVersion holds the real one.
  for (const QString& name : {u"svcVersion"_s, u"svcUpdateVersion"_s, u"Version"_s}) {
    const QString v = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key, name);
    if (!v.isEmpty()) return v;
  }
  return {};
}

QString FirefoxVersion() {
  for (const QString& key : {u"SOFTWARE\\Wow6432Node\\Mozilla\\Mozilla Firefox"_s, u"SOFTWARE\\Mozilla\\Mozilla Firefox"_s}) {
    const QString v = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key, u"CurrentVersion"_s);
    if (!v.isEmpty()) return v;
  }
  return {};
}

namespace {

QString fileVersion(const QString& path) {
  QString v;
  quib_files::File_GetVersionString(path, u"FileVersion"_s, v);
  return v.trimmed();
}

// A folder and a file name joined with one backslash (install paths are kept with a final one).
QString joined(const QString& folder, const QString& file) {
  return folder.endsWith(u'\\') ? QString(folder + file) : QString(folder + u'\\' + file);
}

} // namespace

QString OperaVersion() {
  const QString launcher = quib_apptools2::Get_SpecialFolder(nullptr, 0x26) + u"\\Opera\\launcher.exe"_s;
  QString found = win::FileExists(launcher) ? launcher : QString();
  if (quib_apptools2::RunningUnderWow64) {
    QString native = launcher;
    // "C:\Program Files (x86)\Opera\launcher.exe" becomes "C:\Program Files\Opera\launcher.exe".
    // If both files exist, this one replaces the first.
    native.replace(u" (X86)\\"_s, u"\\"_s, Qt::CaseInsensitive);
    if (win::FileExists(native)) found = native;
  }
  // The user's registry entry counts only when neither program folder has a launcher.
  if (found.isEmpty()) {
    const QString folder = quib_REG::Reg_ReadString(win::HKEY_CURRENT_USER, u"Software\\Opera Software"_s, u"Last Stable Install Path"_s);
    if (folder.isEmpty()) return {};
    found = joined(folder, u"launcher.exe"_s);
  }
  return fileVersion(found);
}

QString ChromeVersion() {
  const QString local = quib_apptools2::Get_SpecialFolder(nullptr, 0x1C);
  if (!local.isEmpty()) {
    const QString v = fileVersion(local + u"\\Google\\Chrome\\Application\\chrome.exe"_s);
    // A missing file or one without a version falls through to the uninstall entries.
    if (!v.isEmpty()) return v;
  }
  for (const QString& key : {u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Google Chrome"_s,
                             u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Google Chrome"_s}) {
    const QString v = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key, u"Version"_s);
    if (!v.isEmpty()) return v;
  }
  return {};
}

QString CapacityText(win::DWORD mWh, const QLocale& locale) {
  // 9999 is still given in mWh, while 10000 is divided by 1000 and goes out as 10.0 Wh.
  if (mWh < 10000) return ShownText::Size(mWh, 0, u"mWh", locale);
  return ShownText::Size(mWh / 1000.0, 1, u"Wh", locale);
}

QString EstimatedTimeText(qint32 seconds) {
  // Both limits belong to the smaller unit: 7200 seconds read as 120 minutes and 0 seconds, 7201
  // as 2 hours and 0 minutes. Likewise 120 stays in seconds and 121 becomes 2 minutes and 1
  // second.
  if (seconds > 7200)
    return Counted(MESSAGE_COUNT_HOURS, seconds / 3600) + u" , "_s + Counted(MESSAGE_COUNT_MINUTES, (seconds % 3600) / 60);
  if (seconds > 120)
    return Counted(MESSAGE_COUNT_MINUTES, seconds / 60) + u" , "_s + Counted(MESSAGE_COUNT_SECONDS, seconds % 60);
  return Counted(MESSAGE_COUNT_SECONDS, seconds);
}

} // namespace nogui_SIPages
