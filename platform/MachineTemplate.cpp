/*
 * Builds a fresh Wine prefix on disk that looks like a newly installed Windows 10 machine.
 * HiveText collects registry text; systemReg, userReg and userdefReg fill one each from the same
 * Params, and writePrefix stores the three beside the folders, placeholder programs, task file,
 * hosts file and drive links. User name, SID and win64 flag have to be the same for all of them,
 * because keys in one hive describe folders and keys made elsewhere. The hives are written anew on
 * each call, while the other files and the links are left alone where they already stand, so a
 * repeated call resets the registry but not the rest.
 */
#include "platform/MachineTemplate.h"
#include "platform/ProductRelease.h"

#include <QUuid>

#include "platform/HiveFile.h"
#include "platform/HostFiles.h"
#include "platform/MachineFiles.h"
#include "platform/tools/BcdeditExe.h"

#include <QFile>
#include <QtEndian>
#include <cerrno>

namespace platform::MachineTemplate {

namespace {

// A fixed time for the template's keys (2023-01-01 UTC) so every new machine starts alike.
constexpr qint64 kTemplateSeconds = 1672531200;
// Windows file times count steps of 100 nanoseconds from 1601: 11644473600 seconds lie before
// 1970, times 10000000.
constexpr qint64 kTicks1601To1970 = 116444736000000000LL;

// Writes Wine's text form of a registry hive piece by piece. A value belongs to the key header
// last written, so key() comes before any value, and an added key() moves all values after it.
// Each method returns the object so that calls can be chained.
class HiveText {
public:
  // relativeTo goes in as it is, so the caller doubles the backslashes that the format wants
  // doubled. An empty arch leaves out the arch line.
  explicit HiveText(const QByteArray& relativeTo, const QByteArray& arch) {
    out = "WINE REGISTRY Version 2\n;; All keys relative to " + relativeTo + "\n";
    if (!arch.isEmpty()) out += "\n#arch=" + arch + "\n";
  }
  // Takes a path with single backslashes and doubles them for the file: Software\Classes becomes
  // [Software\\Classes]. Empty parts are dropped, so a leading or trailing backslash does no harm.
  HiveText& key(const QString& path) {
    QByteArray p;
    const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
      if (!p.isEmpty()) p += "\\\\";
      p += part.toUtf8();
    }
    // The header carries the time twice: as Unix seconds in decimal, and as a file time in hex.
    // Here 1672531200 seconds become 16725312000000000 steps, and with the offset
    // 133170048000000000.
    const quint64 ft = quint64(kTemplateSeconds * 10000000LL + kTicks1601To1970);
    out += "\n[" + p + "] " + QByteArray::number(kTemplateSeconds) + "\n#time=" +
           QByteArray::number(ft, 16) + "\n";
    return *this;
  }
  // Marks the key just opened as a symbolic link. The mark is part of the key's header, so it has
  // to come straight after key() and before the SymbolicLinkValue that names the target.
  HiveText& link() {
    out += "#link\n";
    return *this;
  }
  // The data is UTF-16 with a closing zero character, as the registry stores strings: "4" takes
  // four bytes, 34 00 00 00, and an empty string still takes two. size() counts UTF-16 units, so a
  // character outside the basic plane is counted as two and stays whole.
  HiveText& text(const QString& name, const QString& value, win::DWORD type = win::REG_SZ) {
    QByteArray data(reinterpret_cast<const char*>(value.utf16()), value.size() * 2);
    data.append(2, '\0');
    HiveFile::appendValueLine(out, RegValue{name, type, data});
    return *this;
  }
  // The same bytes as text(); just the type differs, and it tells readers to replace names such as
  // %SystemRoot%.
  HiveText& expand(const QString& name, const QString& value) { return text(name, value, win::REG_EXPAND_SZ); }
  // Registry numbers are stored with the low byte first on any host: 4 becomes 04 00 00 00.
  HiveText& dword(const QString& name, quint32 v) {
    quint32 le = qToLittleEndian(v);
    HiveFile::appendValueLine(out, RegValue{name, win::REG_DWORD, QByteArray(reinterpret_cast<const char*>(&le), 4)});
    return *this;
  }
  // Stores the bytes as given and adds no end mark, which link targets need to be without and
  // lists have to bring along themselves.
  HiveText& raw(const QString& name, win::DWORD type, const QByteArray& data) {
    HiveFile::appendValueLine(out, RegValue{name, type, data});
    return *this;
  }
  QByteArray out;
};

// Without a closing zero, unlike HiveText::text(): a registry link target is stored without one,
// and a list adds its own.
QByteArray utf16(const QString& s) { return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2); }

// The Windows view of the folder that writePrefix makes as drive_c/Users/<userName>; the two have
// to stay in step.
QString profile(const Params& p) { return QStringLiteral("C:\\Users\\") + p.userName; }

// Describes the Windows version under the given key. systemReg calls it once for each registry
// view, so 32-bit and 64-bit programs read the same version. Several values are left out when
// their parameter is empty, so a reader finds them absent instead of blank or 0.
void versionKey(HiveText& h, const QString& key, const Params& p) {
  // The build number leads the lab string: "19045" gives "19045.vb_release.191206-1406".
  h.key(key)
      .text(QStringLiteral("BuildLab"), p.currentBuildNumber + QStringLiteral(".vb_release.191206-1406"))
      .text(QStringLiteral("CurrentBuild"), p.currentBuildNumber);
  if (!p.currentBuildNumber.isEmpty()) h.text(QStringLiteral("CurrentBuildNumber"), p.currentBuildNumber);
  // The parameter is text but the value is a number: "10" is stored as 10, and text that is no
  // number would become 0.
  if (!p.currentMajorVersionNumber.isEmpty())
    h.dword(QStringLiteral("CurrentMajorVersionNumber"), p.currentMajorVersionNumber.toUInt());
  if (!p.currentMinorVersionNumber.isEmpty())
    h.dword(QStringLiteral("CurrentMinorVersionNumber"), p.currentMinorVersionNumber.toUInt());
  h.text(QStringLiteral("CurrentType"), QStringLiteral("Multiprocessor Free"));
  if (!p.currentVersion.isEmpty()) h.text(QStringLiteral("CurrentVersion"), p.currentVersion);
  // These values are fixed and do not follow p, apart from the product name and the owner. Whoever
  // gives p another Windows version has to look at them too.
  h.text(QStringLiteral("DisplayVersion"), QStringLiteral("22H2"))
      .text(QStringLiteral("EditionID"), QStringLiteral("Professional"))
      .dword(QStringLiteral("InstallDate"), quint32(kTemplateSeconds))
      .text(QStringLiteral("InstallationType"), QStringLiteral("Client"))
      .text(QStringLiteral("PathName"), QStringLiteral("C:\\Windows"))
      .text(QStringLiteral("ProductId"), QStringLiteral("00330-80000-00000-AA000"));
  if (!p.productName.isEmpty()) h.text(QStringLiteral("ProductName"), p.productName);
  h.text(QStringLiteral("RegisteredOrganization"), QString())
      .text(QStringLiteral("RegisteredOwner"), p.userName)
      .text(QStringLiteral("ReleaseId"), QStringLiteral("2009"))
      .text(QStringLiteral("SystemRoot"), QStringLiteral("C:\\Windows"))
      .dword(QStringLiteral("UBR"), 2965);
}

// Writes one service entry. Start 2 means started with the system and 3 on demand; type 0x20 is a
// service that shares its process with others, as those run by svchost.exe do. The entry goes into
// ControlSet001, because CurrentControlSet is just a link to it. The new key stays open
// afterwards, so values added next would land in it.
void service(HiveText& h, const QString& name, const QString& display, const QString& image, quint32 start,
             quint32 type = 0x20) {
  h.key(QStringLiteral("System\\ControlSet001\\Services\\") + name)
      .text(QStringLiteral("DisplayName"), display)
      .dword(QStringLiteral("ErrorControl"), 1)
      .expand(QStringLiteral("ImagePath"), image)
      .text(QStringLiteral("ObjectName"), QStringLiteral("LocalSystem"))
      .dword(QStringLiteral("Start"), start)
      .dword(QStringLiteral("Type"), type);
}

// Lists the user's folders below base. userReg calls it twice: with the full profile path as plain
// strings, and with %USERPROFILE% as strings still to be expanded. One table serves both, so the
// two keys cannot drift apart.
void shellFolders(HiveText& h, const QString& key, const QString& base, bool expand) {
  struct F { const char16_t* name; const char16_t* rel; };
  static const F folders[] = {
      {u"AppData", u"AppData\\Roaming"},
      {u"Cache", u"AppData\\Local\\Microsoft\\Windows\\INetCache"},
      {u"Cookies", u"AppData\\Local\\Microsoft\\Windows\\INetCookies"},
      {u"Desktop", u"Desktop"},
      {u"Favorites", u"Favorites"},
      {u"History", u"AppData\\Local\\Microsoft\\Windows\\History"},
      {u"Local AppData", u"AppData\\Local"},
      {u"My Music", u"Music"},
      {u"My Pictures", u"Pictures"},
      {u"My Video", u"Videos"},
      {u"Personal", u"Documents"},
      {u"Programs", u"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
      {u"Recent", u"AppData\\Roaming\\Microsoft\\Windows\\Recent"},
      {u"SendTo", u"AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
      {u"Start Menu", u"AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
      {u"Startup", u"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
      {u"Templates", u"AppData\\Roaming\\Microsoft\\Windows\\Templates"},
  };
  h.key(key);
  for (const F& f : folders) {
    const QString v = base + u'\\' + QString::fromUtf16(f.rel);
    if (expand) h.expand(QString::fromUtf16(f.name), v);
    else h.text(QString::fromUtf16(f.name), v);
  }
}

} // namespace

// A fixed account id in the usual form of a local user; 1000 is the number Windows gives to the
// first ordinary account.
QString defaultSid() { return QStringLiteral("S-1-5-21-2847520181-1960351812-3728045096-1000"); }

// Takes USER, then LOGNAME when the first is unset or empty. The name becomes part of a folder
// path and of registry values.
QString hostUserName() {
  QString u = qEnvironmentVariable("USER");
  if (u.isEmpty()) u = qEnvironmentVariable("LOGNAME");
  // A name that cannot be a Windows folder name falls back to a plain one.
  static const QString bad = QStringLiteral("\\/:*?\"<>|");
  // One unfit character drops the whole name instead of being cut out: "corp\joe" gives "user". An
  // empty name passes the loop untouched and is caught by the return below.
  for (QChar c : u)
    if (bad.contains(c) || c.unicode() < 32) return QStringLiteral("user");
  return u.isEmpty() ? QStringLiteral("user") : u;
}

// Returns the text of the machine hive. For the same parameters the keys written here are the same
// each time, except for the MachineGuid, which is drawn at random when p names none.
QByteArray systemReg(const Params& p) {
  HiveText h("\\\\Machine", p.win64 ? "win64" : "win32");
  const QString cs = QStringLiteral("System\\ControlSet001");
  // A value without a name is the key's default. This one sends .txt files to the class txtfile,
  // whose open command is set further down.
  h.key(QStringLiteral("Software\\Classes\\.txt")).text(QString(), QStringLiteral("txtfile"))
      .text(QStringLiteral("Content Type"), QStringLiteral("text/plain"));
  // A key can be written without values: programs that open it find it present and empty.
  h.key(QStringLiteral("Software\\Classes\\CLSID"));
  h.key(QStringLiteral("Software\\Classes\\txtfile")).text(QString(), QStringLiteral("Text Document"));
  if (p.win64) h.key(QStringLiteral("Software\\Classes\\Wow6432Node\\CLSID"));
  h.key(QStringLiteral("Software\\Classes\\txtfile\\shell\\open\\command"))
      .expand(QString(), QStringLiteral("%SystemRoot%\\system32\\NOTEPAD.EXE %1"));
  // Every machine its own id, as Windows setup makes one: never a value shared by all.
  h.key(QStringLiteral("Software\\Microsoft\\Cryptography"))
      .text(QStringLiteral("MachineGuid"), p.machineGuid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                                   : p.machineGuid);
  h.key(QStringLiteral("Software\\Microsoft\\Internet Explorer"))
      .text(QStringLiteral("svcVersion"), QStringLiteral("11.0.19041.1"))
      .text(QStringLiteral("Version"), QStringLiteral("11.0.19041.1"));
  h.key(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion"))
      .text(QStringLiteral("CommonFilesDir"), QStringLiteral("C:\\Program Files\\Common Files"))
      .text(QStringLiteral("ProgramFilesDir"), QStringLiteral("C:\\Program Files"))
      .text(QStringLiteral("ProgramFilesPath"), QStringLiteral("%ProgramFiles%"))
      .text(QStringLiteral("ProgramW6432Dir"), QStringLiteral("C:\\Program Files"))
      .text(QStringLiteral("SM_GamesName"), QStringLiteral("Games"))
      .text(QStringLiteral("SystemRoot"), QStringLiteral("C:\\Windows"));
  // Still adds to the CurrentVersion key opened above, so it has to stay before the next key()
  // call.
  if (p.win64)
    h.text(QStringLiteral("ProgramFilesDir (x86)"), QStringLiteral("C:\\Program Files (x86)"))
        .text(QStringLiteral("CommonFilesDir (x86)"), QStringLiteral("C:\\Program Files (x86)\\Common Files"));
  h.key(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"))
      .text(QStringLiteral("Common AppData"), QStringLiteral("C:\\ProgramData"))
      .text(QStringLiteral("Common Desktop"), QStringLiteral("C:\\Users\\Public\\Desktop"))
      .text(QStringLiteral("Common Documents"), QStringLiteral("C:\\Users\\Public\\Documents"))
      .text(QStringLiteral("Common Programs"), QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"))
      .text(QStringLiteral("Common Start Menu"), QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu"))
      .text(QStringLiteral("Common Startup"), QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"));
  // Empty lists of autostart entries and installed programs: a new machine has neither.
  h.key(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
  h.key(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  versionKey(h, QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion"), p);
  h.key(QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"));
  // Each font is a value of the Fonts key just opened by its own header. userReg repeats the same
  // names and paths in Wine's list, so both have to be fed from p.fonts.
  for (const Params::Font& f : p.fonts) h.text(f.valueName, f.path);
  h.key(QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList"))
      .expand(QStringLiteral("Default"), QStringLiteral("%SystemDrive%\\Users\\Default"))
      .expand(QStringLiteral("ProfilesDirectory"), QStringLiteral("%SystemDrive%\\Users"))
      .expand(QStringLiteral("ProgramData"), QStringLiteral("%SystemDrive%\\ProgramData"))
      .expand(QStringLiteral("Public"), QStringLiteral("%SystemDrive%\\Users\\Public"));
  // Ties the account to its folder. The SID has to be the one in the header of userReg, and the
  // path is the profile folder that writePrefix makes.
  h.key(QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\") + p.userSid)
      .dword(QStringLiteral("Flags"), 0)
      .expand(QStringLiteral("ProfileImagePath"), profile(p))
      .dword(QStringLiteral("State"), 0);
  h.key(QStringLiteral("Software\\Vantrelle\\") + ProductFolderName() + QStringLiteral("\\Options"));
  // The registry as 32-bit programs see it on a 64-bit machine. There ProgramFilesDir means the
  // (x86) folder, and ProgramW6432Dir is how such a program still finds the 64-bit one.
  if (p.win64) {
    h.key(QStringLiteral("Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion"))
        .text(QStringLiteral("CommonFilesDir"), QStringLiteral("C:\\Program Files (x86)\\Common Files"))
        .text(QStringLiteral("ProgramFilesDir"), QStringLiteral("C:\\Program Files (x86)"))
        .text(QStringLiteral("ProgramW6432Dir"), QStringLiteral("C:\\Program Files"))
        .text(QStringLiteral("SystemRoot"), QStringLiteral("C:\\Windows"));
    h.key(QStringLiteral("Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"));
    h.key(QStringLiteral("Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
    versionKey(h, QStringLiteral("Software\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion"), p);
    // One Fonts key for both views, as in a Wine prefix.
    h.key(QStringLiteral("Software\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"))
        .link()
        .raw(QStringLiteral("SymbolicLinkValue"), win::REG_LINK,
             utf16(QStringLiteral("\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts")));
  }
  h.key(cs + QStringLiteral("\\Control\\ComputerName\\ComputerName")).text(QStringLiteral("ComputerName"), p.computerName);
  // The environment for the whole machine. Its TEMP is the folder under Windows; userReg sets
  // another TEMP for the user, which takes precedence in the user's programs.
  h.key(cs + QStringLiteral("\\Control\\Session Manager\\Environment"))
      .expand(QStringLiteral("ComSpec"), QStringLiteral("%SystemRoot%\\system32\\cmd.exe"))
      .text(QStringLiteral("ComputerName"), p.computerName)
      .text(QStringLiteral("NUMBER_OF_PROCESSORS"), QStringLiteral("4"))
      .text(QStringLiteral("OS"), QStringLiteral("Windows_NT"))
      .expand(QStringLiteral("Path"), QStringLiteral("%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem;"
                                                     "%SystemRoot%\\System32\\WindowsPowerShell\\v1.0\\"))
      .text(QStringLiteral("PATHEXT"), QStringLiteral(".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"))
      .text(QStringLiteral("PROCESSOR_ARCHITECTURE"), p.win64 ? QStringLiteral("AMD64") : QStringLiteral("x86"))
      .text(QStringLiteral("SystemRoot"), QStringLiteral("C:\\Windows"))
      .expand(QStringLiteral("TEMP"), QStringLiteral("%SystemRoot%\\TEMP"))
      .expand(QStringLiteral("TMP"), QStringLiteral("%SystemRoot%\\TEMP"))
      .expand(QStringLiteral("windir"), QStringLiteral("%SystemRoot%"));
  h.key(cs + QStringLiteral("\\Control\\Windows")).dword(QStringLiteral("CSDVersion"), 0);
  h.key(cs + QStringLiteral("\\Hardware Profiles\\0001"));
  // The current hardware profile is a link to profile 0001, made just above. A link target is a
  // full path from \Registry\Machine on, not one relative to this hive.
  h.key(cs + QStringLiteral("\\Hardware Profiles\\Current"))
      .link()
      .raw(QStringLiteral("SymbolicLinkValue"), win::REG_LINK,
           utf16(QStringLiteral("\\Registry\\Machine\\System\\ControlSet001\\Hardware Profiles\\0001")));
  service(h, QStringLiteral("BITS"), QStringLiteral("Background Intelligent Transfer Service"),
          QStringLiteral("%SystemRoot%\\System32\\svchost.exe -k netsvcs -p"), 3);
  service(h, QStringLiteral("EventLog"), QStringLiteral("Windows Event Log"),
          QStringLiteral("%SystemRoot%\\System32\\svchost.exe -k LocalServiceNetworkRestricted -p"), 2);
  service(h, QStringLiteral("Schedule"), QStringLiteral("Task Scheduler"),
          QStringLiteral("%systemroot%\\system32\\svchost.exe -k netsvcs -p"), 2);
  // The one service here with a type of its own: 0x110 is a service in a process of its own (0x10)
  // that may interact with the desktop (0x100). Its program is spoolsv.exe, for which writePrefix
  // leaves a placeholder in every case.
  service(h, QStringLiteral("Spooler"), QStringLiteral("Print Spooler"),
          QStringLiteral("%SystemRoot%\\System32\\spoolsv.exe"), 2, 0x110);
  service(h, QStringLiteral("Themes"), QStringLiteral("Themes"),
          QStringLiteral("%SystemRoot%\\System32\\svchost.exe -k netsvcs -p"), 2);
  service(h, QStringLiteral("W32Time"), QStringLiteral("Windows Time"),
          QStringLiteral("%SystemRoot%\\system32\\svchost.exe -k LocalService"), 3);
  // Keys of a Windows 10 machine that the start page's settings read.
  service(h, QStringLiteral("LanmanServer"), QStringLiteral("Server"),
          QStringLiteral("%SystemRoot%\\system32\\svchost.exe -k netsvcs -p"), 2);
  // svchost.exe loads the service from this library, so srvsvc.dll is among the placeholder files
  // too.
  h.key(QStringLiteral("System\\ControlSet001\\Services\\LanmanServer\\Parameters"))
      .text(QStringLiteral("ServiceDll"), QStringLiteral("C:\\Windows\\system32\\srvsvc.dll"));
  service(h, QStringLiteral("WerSvc"), QStringLiteral("Windows Error Reporting Service"),
          QStringLiteral("%SystemRoot%\\System32\\svchost.exe -k WerSvcGroup"), 3);
  service(h, QStringLiteral("RasMan"), QStringLiteral("Remote Access Connection Manager"),
          QStringLiteral("%SystemRoot%\\System32\\svchost.exe -k netsvcs"), 3);
  service(h, QStringLiteral("wuauserv"), QStringLiteral("Windows Update"),
          QStringLiteral("%systemroot%\\system32\\svchost.exe -k netsvcs -p"), 3);
  // One wired adapter with DHCP, as a fresh installation has it.
  const QString adapter = QStringLiteral("{6B1D4A2E-5C3F-4E8A-9B71-2D0C8E4F5A13}");
  h.key(QStringLiteral("System\\ControlSet001\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\") +
        adapter + QStringLiteral("\\Connection"))
      .text(QStringLiteral("Name"), QStringLiteral("Ethernet"))
      .text(QStringLiteral("PnPInstanceId"), QStringLiteral("PCI\\VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02\\3&267A616A&0&18"));
  h.key(QStringLiteral("System\\ControlSet001\\Services\\Tcpip\\Parameters\\Interfaces\\") + adapter)
      .raw(QStringLiteral("DhcpDefaultGateway"), win::REG_MULTI_SZ, utf16(QStringLiteral("10.0.2.2")) + QByteArray(4, '\0'))
      .text(QStringLiteral("DhcpIPAddress"), QStringLiteral("10.0.2.15"))
      .text(QStringLiteral("DhcpServer"), QStringLiteral("10.0.2.2"))
      .text(QStringLiteral("DhcpSubnetMask"), QStringLiteral("255.255.255.0"))
      .text(QStringLiteral("Domain"), QString())
      .dword(QStringLiteral("EnableDHCP"), 1)
      .dword(QStringLiteral("Lease"), 86400)
      .text(QStringLiteral("NameServer"), QString());
  // Where the name resolver reads the hosts file, as Wine sets it.
  h.key(QStringLiteral("System\\ControlSet001\\Services\\Tcpip\\Parameters"))
      .expand(QStringLiteral("DataBasePath"), QStringLiteral("%SystemRoot%\\system32\\drivers\\etc"));
  // Programs ask for CurrentControlSet, and the link leads them to the services and settings
  // written once under ControlSet001.
  h.key(QStringLiteral("System\\CurrentControlSet"))
      .link()
      .raw(QStringLiteral("SymbolicLinkValue"), win::REG_LINK, utf16(QStringLiteral("\\Registry\\Machine\\System\\ControlSet001")));
  // Current 1 stands for ControlSet001 and so has to agree with the link above. Failed 0 says that
  // no control set has failed.
  h.key(QStringLiteral("System\\Select"))
      .dword(QStringLiteral("Current"), 1)
      .dword(QStringLiteral("Default"), 1)
      .dword(QStringLiteral("Failed"), 0)
      .dword(QStringLiteral("LastKnownGood"), 1);
  // The boot store, from Vista on.
  if (p.currentVersion.section(u'.', 0, 0).toInt() >= 6)
    h.out += tools::Bcdedit_TemplateHive(p.productName.section(u' ', 0, 1));
  // The extra text goes last and as it is. It has to open with a key header of its own, or its
  // values would fall into the last key written before it.
  return h.out + p.extraSystem;
}

// Returns the text of the user's hive. Its header names the account by SID, with the backslashes
// doubled as the format wants them.
QByteArray userReg(const Params& p) {
  HiveText h("\\\\User\\\\" + p.userSid.toLatin1(), p.win64 ? "win64" : "win32");
  const QString prof = profile(p);
  h.key(QStringLiteral("Control Panel\\Desktop")).text(QStringLiteral("Wallpaper"), QString());
  h.key(QStringLiteral("Control Panel\\International"))
      .text(QStringLiteral("Locale"), QStringLiteral("00000409"))
      .text(QStringLiteral("LocaleName"), QStringLiteral("en-US"));
  // Expands to AppData\Local\Temp in the profile, which writePrefix creates, so programs find
  // their temporary folder on first use.
  h.key(QStringLiteral("Environment"))
      .expand(QStringLiteral("TEMP"), QStringLiteral("%USERPROFILE%\\AppData\\Local\\Temp"))
      .expand(QStringLiteral("TMP"), QStringLiteral("%USERPROFILE%\\AppData\\Local\\Temp"));
  // The user's classes root: the layer keeps it as the top of the user's classes (it cannot be
  // deleted), so a backup never has to record its absence.
  h.key(QStringLiteral("Software\\Classes"));
  // The first key holds finished paths for programs that read it directly; the second holds the
  // form that Windows expands and takes as the source.
  shellFolders(h, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"), prof, false);
  shellFolders(h, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"),
               QStringLiteral("%USERPROFILE%"), true);
  h.key(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
  // Wine keeps the host fonts it registered in the Fonts key as a list of its own too.
  if (!p.fonts.isEmpty()) {
    h.key(QStringLiteral("Software\\Wine\\Fonts\\External Fonts"));
    for (const Params::Font& f : p.fonts) h.text(f.valueName, f.path);
  }
  // As in systemReg, the extra text needs its own key header; without one its values would join
  // the key written last.
  return h.out + p.extraUser;
}

// Returns the hive of the default user. It holds neither user name nor SID, so its paths rest on
// %USERPROFILE% alone.
QByteArray userdefReg(const Params& p) {
  HiveText h("\\\\User\\\\.Default", p.win64 ? "win64" : "win32");
  h.key(QStringLiteral("Control Panel\\International")).text(QStringLiteral("Locale"), QStringLiteral("00000409"));
  h.key(QStringLiteral("Environment"))
      .expand(QStringLiteral("TEMP"), QStringLiteral("%USERPROFILE%\\AppData\\Local\\Temp"))
      .expand(QStringLiteral("TMP"), QStringLiteral("%USERPROFILE%\\AppData\\Local\\Temp"));
  return h.out + p.extraUserdef;
}

// Creates the machine in the folder prefix, which may exist already. It stops at the first
// failure, puts the reason into error unless that is null, and returns false; what was made up to
// then stays on disk. The order matters: folders come first, since the hives, files and drive
// links are placed in them.
bool writePrefix(const QString& prefix, const Params& p, QString* error) {
  namespace MF = MachineFiles;
  auto fail = [&](const QString& what) {
    if (error) *error = what;
    return false;
  };
  // The folder is the user's choice; all below it is made from its opened folder, never through
  // a link that leads out.
  if (!HostFiles::makeFolders(prefix, 0777))
    return fail(QStringLiteral("%1: cannot create the machine folder").arg(prefix));
  const int root = MF::prefixRoot(prefix);
  if (root < 0) return fail(QStringLiteral("%1: cannot create the machine folder").arg(prefix));
  const auto enc = [](const QString& relative) { return QFile::encodeName(relative); };
  MF::WriteOptions o;
  o.mode = 0644;
  o.durable = false;
  // A file written only where no entry stands (a link in its place is left as it is).
  const auto writeNew = [&](const QString& relative, const QByteArray& bytes) {
    struct stat st;
    // Success when something already stands there, whatever it is. errno has to be read right
    // after the failed look: just ENOENT means a free place, while any other error, such as a
    // denied access, counts as a failure instead of leading to a write.
    if (MF::statEntry(root, enc(relative), &st)) return true;
    return errno == ENOENT && MF::writeFile(root, enc(relative), bytes, o);
  };
  const QString user = QStringLiteral("drive_c/Users/") + p.userName;
  // Parent folders are not listed on their own, as drive_c shows. dosdevices has to be here
  // because the drive links are placed in it at the end.
  QStringList folders = {
      QStringLiteral("drive_c/Windows/System32"), QStringLiteral("drive_c/Windows/Temp"),
      QStringLiteral("drive_c/Program Files"), QStringLiteral("drive_c/ProgramData"),
      user + QStringLiteral("/AppData/Local/Temp"), user + QStringLiteral("/AppData/Roaming"),
      user + QStringLiteral("/Desktop"), user + QStringLiteral("/Documents"),
      QStringLiteral("drive_c/Users/Public"), QStringLiteral("dosdevices")};
  if (p.win64) {
    folders << QStringLiteral("drive_c/Windows/SysWOW64") << QStringLiteral("drive_c/Program Files (x86)");
  }
  for (const QString& f : folders)
    if (!MF::makeFolders(root, enc(f))) return fail(QStringLiteral("%1: cannot create %2").arg(prefix, f));
  // All three texts are complete before the first is written. With no machineGuid in p, a second
  // call gives the machine a new id.
  const struct { const char* name; QByteArray text; } hives[] = {
      {"system.reg", systemReg(p)}, {"user.reg", userReg(p)}, {"userdef.reg", userdefReg(p)}};
  for (const auto& h : hives) {
    // Replaces a hive that is already there, unlike writeNew: registry changes made in an existing
    // prefix are lost.
    if (!MF::writeFile(root, h.name, h.text, o))
      return fail(QStringLiteral("%1: cannot write %2").arg(prefix, QLatin1String(h.name)));
  }
  // Placeholders, as a prefix keeps them for its built-in programs: the print spooler's always,
  // and those of the other programs the hives above name. They keep every cleaner from taking
  // the machine's own entries for leftovers of a removed program; a win64 machine has them in
  // both system folders, as Wine's 32- and 64-bit sides do.
  {
    // On a win64 machine with programPlaceholders set this comes to nine files: the spooler and
    // four names in each of two folders. A win32 machine gets five, and without the flag just the
    // spooler is left.
    QStringList files{QStringLiteral("drive_c/Windows/System32/spoolsv.exe")};
    if (p.programPlaceholders) {
      QStringList systemFolders{QStringLiteral("drive_c/Windows/System32")};
      if (p.win64) systemFolders << QStringLiteral("drive_c/Windows/SysWOW64");
      for (const QString& folder : std::as_const(systemFolders))
        for (const char* name : {"cmd.exe", "notepad.exe", "srvsvc.dll", "svchost.exe"})
          files << folder + u'/' + QLatin1String(name);
    }
    for (const QString& name : std::as_const(files)) {
      // "MZ" is the mark a Windows program file begins with. The two bytes make the file exist but
      // cannot run; a real program already in that place is kept.
      if (!writeNew(name, "MZ"))
        return fail(QStringLiteral("%1: cannot write %2").arg(prefix, name));
    }
  }
  // The scheduled task Windows 10 ships for its compatibility telemetry (the start page and
  // the privacy settings switch it), stored as the scheduler stores it: UTF-16LE with a mark.
  {
    // The folders below Tasks repeat the task's path: Windows keeps each task in a file named like
    // its URI, so folder, file name and the URI in the XML belong together.
    const QString folder = QStringLiteral("drive_c/Windows/System32/Tasks/Microsoft/Windows/Application Experience");
    if (!MF::makeFolders(root, enc(folder))) return fail(QStringLiteral("%1: cannot create %2").arg(prefix, folder));
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
        "<Task version=\"1.3\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\r\n"
        "  <RegistrationInfo>\r\n"
        "    <Source>$(@%SystemRoot%\\system32\\appraiser.dll,-501)</Source>\r\n"
        "    <Author>$(@%SystemRoot%\\system32\\appraiser.dll,-502)</Author>\r\n"
        "    <Description>$(@%SystemRoot%\\system32\\appraiser.dll,-503)</Description>\r\n"
        "    <URI>\\Microsoft\\Windows\\Application Experience\\Microsoft Compatibility Appraiser</URI>\r\n"
        "  </RegistrationInfo>\r\n"
        "  <Triggers>\r\n"
        "    <TimeTrigger>\r\n"
        "      <Repetition>\r\n"
        "        <Interval>P1D</Interval>\r\n"
        "      </Repetition>\r\n"
        "      <StartBoundary>2008-09-01T03:00:00</StartBoundary>\r\n"
        "    </TimeTrigger>\r\n"
        "  </Triggers>\r\n"
        "  <Principals>\r\n"
        "    <Principal id=\"LocalSystem\">\r\n"
        "      <UserId>S-1-5-18</UserId>\r\n"
        "    </Principal>\r\n"
        "  </Principals>\r\n"
        "  <Settings>\r\n"
        "    <StartWhenAvailable>true</StartWhenAvailable>\r\n"
        "    <AllowHardTerminate>true</AllowHardTerminate>\r\n"
        "    <ExecutionTimeLimit>PT96H</ExecutionTimeLimit>\r\n"
        "  </Settings>\r\n"
        "  <Actions Context=\"LocalSystem\">\r\n"
        "    <Exec>\r\n"
        "      <Command>%windir%\\system32\\compattelrunner.exe</Command>\r\n"
        "    </Exec>\r\n"
        "  </Actions>\r\n"
        "</Task>\r\n");
    // The XML header declares UTF-16, so the bytes have to be just that: FF FE to show that the
    // low byte comes first, then two bytes for each unit, without a closing zero.
    const QByteArray bytes = QByteArray("\xFF\xFE", 2) +
                             QByteArray(reinterpret_cast<const char*>(xml.utf16()), xml.size() * 2);
    if (!writeNew(folder + QStringLiteral("/Microsoft Compatibility Appraiser"), bytes))
      return fail(QStringLiteral("%1: cannot write the task files").arg(prefix));
  }
  // The hosts file, with a short header of ours.
  {
    // The folder that DataBasePath in systemReg points to; moving one without the other would hide
    // the hosts file from the resolver.
    const QString etc = QStringLiteral("drive_c/Windows/System32/drivers/etc");
    if (!MF::makeFolders(root, enc(etc))) return fail(QStringLiteral("%1: cannot create %2").arg(prefix, etc));
    const QByteArray text = "# Host names resolved on this machine before any name server is asked.\r\n"
                            "127.0.0.1 localhost\r\n::1 localhost\r\n";
    // An existing hosts file is kept, and with it any entries the user has added.
    if (!writeNew(etc + QStringLiteral("/hosts"), text))
      return fail(QStringLiteral("%1: cannot write the hosts file").arg(prefix));
  }
  // Looks at the entry itself and not at its target, so a link that leads nowhere counts as well.
  // A drive that was pointed elsewhere thus keeps its target.
  const auto isLink = [&](const char* relative) {
    struct stat st;
    return MF::statEntry(root, relative, &st) && S_ISLNK(st.st_mode);
  };
  // The target is relative to dosdevices, so the prefix can be moved or renamed and C: still leads
  // to its own drive_c.
  if (!isLink("dosdevices/c:") && !MF::makeLink(root, "dosdevices/c:", "../drive_c"))
    return fail(QStringLiteral("%1: cannot link dosdevices/c:").arg(prefix));
  // Z: shows the whole host file system, as Wine sets it up, so programs in the machine can reach
  // files outside drive_c.
  if (!isLink("dosdevices/z:") && !MF::makeLink(root, "dosdevices/z:", "/"))
    return fail(QStringLiteral("%1: cannot link dosdevices/z:").arg(prefix));
  return true;
}

} // namespace platform::MachineTemplate
