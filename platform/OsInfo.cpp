/*
 * Answers questions about the Windows system, its user and its folders from the current machine's
 * registry, falling back to built-in defaults, and takes memory and processor figures from the
 * host's /proc. Registry reads pass through readValue, which fails when there is no current
 * machine. Folder paths come from the registry or a default table and then go through the variable
 * expansion, which in turn asks for the profile, user and Windows folder. The profile folder must
 * therefore never be found through that expansion, or the two would call each other without end.
 * The only state kept here is the list of exit requests, guarded by a mutex.
 */
#include "platform/OsInfo.h"
#include "platform/ErrnoCodes.h"

#include "platform/HostFiles.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/NotPicked.h"
#include "platform/RegistryStore.h"
#include "platform/WinPath.h"
#include "platform/WinReg.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSysInfo>
#include <QThread>

#include <unistd.h>

namespace platform::OsInfo {

namespace {

const QString kCurrentVersionKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
// Built from kCurrentVersionKey, so it must stay below it: constants of one file are initialized
// in order. The trailing backslash lets a SID be appended directly.
const QString kProfileListKey = kCurrentVersionKey + u"\\ProfileList\\";
const QString kUserShellFolders =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");
const QString kShellFolders =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

// Opens and closes the key on each call, so nothing is cached and a changed registry shows at
// once. The view bits are added to the access mask; 0 leaves the default view.
bool readValue(win::HKEY root, const QString& subKey, const QString& name, win::REGSAM view,
               win::DWORD* type, QByteArray* data) {
  if (!Machine::current())
    return false;
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(root, subKey, 0, win::KEY_READ | view, &key) != win::ERROR_SUCCESS)
    return false;
  // The result is held back so that the key is closed whether or not the query succeeded.
  const win::LONG result = win::RegQueryValue(key, name, type, data);
  win::RegCloseKey(key);
  return result == win::ERROR_SUCCESS;
}

// Turns raw registry data into text: a DWORD becomes its decimal number, the string types their
// characters, and other types a null string. The bytes 0A 00 00 00 of a DWORD give "10".
QString decodeString(win::DWORD type, const QByteArray& data) {
  if (type == win::REG_DWORD && data.size() >= 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    // Joined byte by byte from the lowest, so the host's byte order and the buffer's alignment do
    // not matter: 01 02 00 00 is 1 + 2 * 256 = 513.
    return QString::number(win::DWORD(b[0]) | win::DWORD(b[1]) << 8 | win::DWORD(b[2]) << 16 |
                           win::DWORD(b[3]) << 24);
  }
  if (type != win::REG_SZ && type != win::REG_EXPAND_SZ && type != win::REG_MULTI_SZ)
    return {};
  // The length is passed because stored strings need not end in a null. Halving it drops an odd
  // last byte: 5 bytes give 2 characters.
  QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()),
                                    data.size() / 2);
  // Cuts at the first null, so a REG_MULTI_SZ yields only its first string.
  const qsizetype nul = text.indexOf(QChar(0));
  if (nul >= 0)
    text.truncate(nul);
  return text;
}

// A text value; *found tells a missing value from an empty one.
QString readString(win::HKEY root, const QString& subKey, const QString& name,
                   win::REGSAM view = 0, bool* found = nullptr) {
  win::DWORD type = 0;
  QByteArray data;
  const bool ok = readValue(root, subKey, name, view, &type, &data);
  if (found)
    *found = ok;
  // A value that exists with a type decodeString does not handle, such as REG_BINARY, sets *found
  // to true and still returns a null string.
  return ok ? decodeString(type, data) : QString();
}

// Writes *value only on success, so the caller's preset survives a failure. A number stored as
// text is refused here, not converted.
bool readDword(win::HKEY root, const QString& subKey, const QString& name, win::REGSAM view,
               win::DWORD* value) {
  win::DWORD type = 0;
  QByteArray data;
  if (!readValue(root, subKey, name, view, &type, &data) || type != win::REG_DWORD ||
      data.size() < 4)
    return false;
  const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
  *value = win::DWORD(b[0]) | win::DWORD(b[1]) << 8 | win::DWORD(b[2]) << 16 |
           win::DWORD(b[3]) << 24;
  return true;
}

// Trailing backslashes go first, so "C:\Users\guest\" gives "guest" and not an empty name. Without
// a backslash lastIndexOf is -1, and adding 1 returns the whole text.
QString lastComponent(const QString& path) {
  QString p = path;
  while (p.endsWith(u'\\'))
    p.chop(1);
  return p.mid(p.lastIndexOf(u'\\') + 1);
}

bool win64Machine() {
  const Machine* machine = Machine::current();
  return machine && machine->isWin64();
}

// A major of 0 is what version() yields when it could read nothing, and it counts as the newer
// folder layout. So 5.1 gives false, while 6.0, 10.0 and an unknown version give true.
bool isVistaOrLater() { return version().major >= 6 || version().major == 0; }

// Names the system sets for a logged-on user, before the registry's environment.
QString builtinVariable(const QString& upperName) {
  // The comparisons below are exact, so the name must arrive in upper case, as lookupVariable
  // passes it.
  const bool vista = isVistaOrLater();
  if (upperName == u"SYSTEMDRIVE" || upperName == u"HOMEDRIVE")
    return QStringLiteral("C:");
  if (upperName == u"SYSTEMROOT" || upperName == u"WINDIR")
    return windowsFolder();
  if (upperName == u"USERPROFILE")
    return profileFolder();
  // Drops the two characters of the drive: "C:\Users\guest" becomes "\Users\guest".
  if (upperName == u"HOMEPATH")
    return profileFolder().mid(2);
  if (upperName == u"USERNAME")
    return userName();
  if (upperName == u"COMPUTERNAME")
    return computerName();
  if (upperName == u"APPDATA")
    return profileFolder() + (vista ? u"\\AppData\\Roaming" : u"\\Application Data");
  if (upperName == u"LOCALAPPDATA")
    return profileFolder() + (vista ? u"\\AppData\\Local" : u"\\Local Settings\\Application Data");
  if (upperName == u"ALLUSERSPROFILE")
    return vista ? QStringLiteral("C:\\ProgramData")
                 : QStringLiteral("C:\\Documents and Settings\\All Users");
  // On an older system the name falls through to the null result, which sends lookupVariable on to
  // the registry.
  if (upperName == u"PROGRAMDATA" && vista)
    return QStringLiteral("C:\\ProgramData");
  if (upperName == u"PUBLIC" && vista)
    return QStringLiteral("C:\\Users\\Public");
  // The program runs as a 32-bit process: on a win64 machine its ProgramFiles is the x86 one.
  if (upperName == u"PROGRAMFILES" || upperName == u"PROGRAMFILES(X86)")
    return win64Machine() ? QStringLiteral("C:\\Program Files (x86)")
                          : QStringLiteral("C:\\Program Files");
  if (upperName == u"PROGRAMW6432" && win64Machine())
    return QStringLiteral("C:\\Program Files");
  // Follows the choice made for PROGRAMFILES, so a win64 machine gets "C:\Program Files
  // (x86)\Common Files".
  if (upperName == u"COMMONPROGRAMFILES" || upperName == u"COMMONPROGRAMFILES(X86)")
    return builtinVariable(QStringLiteral("PROGRAMFILES")) + u"\\Common Files";
  // Null, as opposed to empty, tells the caller that the name is not built in.
  return {};
}

// Searches the built-in names, the user's environment, the machine's environment and last a
// default for the temp names. The first hit wins, so a registry value cannot override a built-in
// one. A null result means unknown; an empty, non-null one means defined as empty.
QString lookupVariable(const QString& name) {
  const QString upper = name.toUpper();
  QString value = builtinVariable(upper);
  if (!value.isNull())
    return value;
  bool found = false;
  // The registry is asked with the name as written; the upper-case form serves only the
  // comparisons in this file.
  value = readString(win::HKEY_CURRENT_USER, QStringLiteral("Environment"), name, 0, &found);
  if (found)
    return value;
  value = readString(win::HKEY_LOCAL_MACHINE,
                     QStringLiteral("System\\CurrentControlSet\\Control\\Session Manager\\Environment"),
                     name, win::KEY_WOW64_64KEY, &found);
  if (found)
    return value;
  // Reached only when neither environment defines the name. With a profile of C:\Users\guest on a
  // newer system this gives C:\Users\guest\AppData\Local\Temp.
  if (upper == u"TEMP" || upper == u"TMP")
    return builtinVariable(QStringLiteral("LOCALAPPDATA")) + u"\\Temp";
  return QString();
}

// Replaces %NAME% references from left to right, so "%SystemRoot%\Fonts" becomes
// "C:\Windows\Fonts". Unknown references stay in the text, and callers look for a remaining % to
// see that a path was not fully resolved. The depth says how many more levels of references inside
// values are followed.
QString expand(const QString& text, int depth) {
  QString out;
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype start = text.indexOf(u'%', i);
    if (start < 0) {
      out += text.mid(i);
      break;
    }
    const qsizetype end = text.indexOf(u'%', start + 1);
    // A single % without a partner is plain text: "50% full" comes out unchanged.
    if (end < 0) {
      out += text.mid(i);
      break;
    }
    out += text.mid(i, start - i);
    const QString name = text.mid(start + 1, end - start - 1);
    // "%%" encloses an empty name, which is treated as unknown, so both signs are kept.
    const QString value = name.isEmpty() ? QString() : lookupVariable(name);
    if (value.isNull()) {
      // Left as written; the closing % may open the next reference.
      out += text.mid(start, end - start);
      // Moves to the closing % and not past it. In "%NOPE%SystemRoot%" the first pass copies
      // "%NOPE", and the second reads SystemRoot, giving "%NOPEC:\Windows". As end lies beyond
      // start, the loop still advances.
      i = end;
      continue;
    }
    // A value may hold references itself, such as a TEMP of "%USERPROFILE%\Temp". At depth 0 it is
    // inserted as it is, which ends the recursion for variables that refer to themselves or each
    // other.
    out += depth > 0 && value.contains(u'%') ? expand(value, depth - 1) : value;
    i = end + 1;
  }
  return out;
}

// Ties a CSIDL number to its registry value name and to the paths used when that value is missing
// or empty. The defaults may hold % references, so they must be expanded before use.
struct FolderEntry {
  int csidl;
  const char16_t* valueName;  // under (User) Shell Folders
  bool common;                // HKLM instead of the user's hive
  // Chosen when isVistaOrLater() is true, which includes an unknown version; otherwise xpDefault
  // applies.
  const char16_t* vistaDefault;
  const char16_t* xpDefault;
};

// Shell folders kept in the registry, with the system's defaults when a value is missing.
const FolderEntry kFolders[] = {
    {0x00, u"Desktop", false, u"%USERPROFILE%\\Desktop", u"%USERPROFILE%\\Desktop"},
    {0x02, u"Programs", false, u"%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs",
     u"%USERPROFILE%\\Start Menu\\Programs"},
    {0x05, u"Personal", false, u"%USERPROFILE%\\Documents", u"%USERPROFILE%\\My Documents"},
    {0x06, u"Favorites", false, u"%USERPROFILE%\\Favorites", u"%USERPROFILE%\\Favorites"},
    {0x07, u"Startup", false, u"%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
     u"%USERPROFILE%\\Start Menu\\Programs\\Startup"},
    {0x08, u"Recent", false, u"%APPDATA%\\Microsoft\\Windows\\Recent", u"%USERPROFILE%\\Recent"},
    {0x09, u"SendTo", false, u"%APPDATA%\\Microsoft\\Windows\\SendTo", u"%USERPROFILE%\\SendTo"},
    {0x0b, u"Start Menu", false, u"%APPDATA%\\Microsoft\\Windows\\Start Menu",
     u"%USERPROFILE%\\Start Menu"},
    {0x0d, u"My Music", false, u"%USERPROFILE%\\Music", u"%USERPROFILE%\\My Documents\\My Music"},
    {0x0e, u"My Video", false, u"%USERPROFILE%\\Videos", u"%USERPROFILE%\\My Documents\\My Videos"},
    {0x10, u"Desktop", false, u"%USERPROFILE%\\Desktop", u"%USERPROFILE%\\Desktop"},
    {0x13, u"NetHood", false, u"%APPDATA%\\Microsoft\\Windows\\Network Shortcuts",
     u"%USERPROFILE%\\NetHood"},
    {0x14, u"Fonts", false, u"%SystemRoot%\\Fonts", u"%SystemRoot%\\Fonts"},
    {0x15, u"Templates", false, u"%APPDATA%\\Microsoft\\Windows\\Templates",
     u"%USERPROFILE%\\Templates"},
    {0x16, u"Common Start Menu", true, u"%ProgramData%\\Microsoft\\Windows\\Start Menu",
     u"%ALLUSERSPROFILE%\\Start Menu"},
    {0x17, u"Common Programs", true, u"%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs",
     u"%ALLUSERSPROFILE%\\Start Menu\\Programs"},
    {0x18, u"Common Startup", true,
     u"%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp",
     u"%ALLUSERSPROFILE%\\Start Menu\\Programs\\Startup"},
    {0x19, u"Common Desktop", true, u"%PUBLIC%\\Desktop", u"%ALLUSERSPROFILE%\\Desktop"},
    {0x1a, u"AppData", false, u"%USERPROFILE%\\AppData\\Roaming",
     u"%USERPROFILE%\\Application Data"},
    {0x1b, u"PrintHood", false, u"%APPDATA%\\Microsoft\\Windows\\Printer Shortcuts",
     u"%USERPROFILE%\\PrintHood"},
    {0x1c, u"Local AppData", false, u"%USERPROFILE%\\AppData\\Local",
     u"%USERPROFILE%\\Local Settings\\Application Data"},
    {0x1f, u"Common Favorites", true, u"%USERPROFILE%\\Favorites",
     u"%ALLUSERSPROFILE%\\Favorites"},
    {0x20, u"Cache", false, u"%LOCALAPPDATA%\\Microsoft\\Windows\\INetCache",
     u"%USERPROFILE%\\Local Settings\\Temporary Internet Files"},
    {0x21, u"Cookies", false, u"%LOCALAPPDATA%\\Microsoft\\Windows\\INetCookies",
     u"%USERPROFILE%\\Cookies"},
    {0x22, u"History", false, u"%LOCALAPPDATA%\\Microsoft\\Windows\\History",
     u"%USERPROFILE%\\Local Settings\\History"},
    {0x23, u"Common AppData", true, u"%ProgramData%", u"%ALLUSERSPROFILE%\\Application Data"},
    {0x27, u"My Pictures", false, u"%USERPROFILE%\\Pictures",
     u"%USERPROFILE%\\My Documents\\My Pictures"},
    {0x2d, u"Common Templates", true, u"%ProgramData%\\Microsoft\\Windows\\Templates",
     u"%ALLUSERSPROFILE%\\Templates"},
    {0x2e, u"Common Documents", true, u"%PUBLIC%\\Documents", u"%ALLUSERSPROFILE%\\Documents"},
    {0x2f, u"Common Administrative Tools", true,
     u"%ProgramData%\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools",
     u"%ALLUSERSPROFILE%\\Start Menu\\Programs\\Administrative Tools"},
    {0x30, u"Administrative Tools", false,
     u"%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools",
     u"%USERPROFILE%\\Start Menu\\Programs\\Administrative Tools"},
    {0x35, u"CommonMusic", true, u"%PUBLIC%\\Music", u"%ALLUSERSPROFILE%\\Documents\\My Music"},
    {0x36, u"CommonPictures", true, u"%PUBLIC%\\Pictures",
     u"%ALLUSERSPROFILE%\\Documents\\My Pictures"},
    {0x37, u"CommonVideo", true, u"%PUBLIC%\\Videos", u"%ALLUSERSPROFILE%\\Documents\\My Videos"},
    {0x3b, u"CD Burning", false, u"%LOCALAPPDATA%\\Microsoft\\Windows\\Burn\\Burn",
     u"%USERPROFILE%\\Local Settings\\Application Data\\Microsoft\\CD Burning"},
};

// A missing or empty value gives the fallback exactly as passed, without expansion, so callers
// hand over a finished path.
QString programFilesValue(const QString& name, const QString& fallback) {
  bool found = false;
  const QString value = readString(win::HKEY_LOCAL_MACHINE,
                                   QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion"),
                                   name, 0, &found);
  return found && !value.isEmpty() ? expandEnvironmentStrings(value) : fallback;
}

// Stops at three characters so that a drive root keeps its backslash: "C:\Temp\" becomes "C:\Temp"
// but "C:\" stays, since "C:" alone would mean the drive's current directory.
QString withoutTrailingBackslash(QString path) {
  while (path.size() > 3 && path.endsWith(u'\\'))
    path.chop(1);
  return path;
}

// The text carries no line ending because errorText adds it. The table is searched from the top
// and the first match is taken, so a code should appear once; the order does not matter otherwise.
struct ErrorEntry {
  win::DWORD code;
  const char16_t* text;
};

// English texts as the system's message table gives them.
const ErrorEntry kErrorTexts[] = {
    {0, u"The operation completed successfully."},
    {1, u"Incorrect function."},
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {4, u"The system cannot open the file."},
    {5, u"Access is denied."},
    {6, u"The handle is invalid."},
    {8, u"Not enough memory resources are available to process this command."},
    {11, u"An attempt was made to load a program with an incorrect format."},
    {12, u"The access code is invalid."},
    {13, u"The data is invalid."},
    {14, u"Not enough memory resources are available to complete this operation."},
    {15, u"The system cannot find the drive specified."},
    {16, u"The directory cannot be removed."},
    {17, u"The system cannot move the file to a different disk drive."},
    {18, u"There are no more files."},
    {19, u"The media is write protected."},
    {21, u"The device is not ready."},
    {23, u"Data error (cyclic redundancy check)."},
    {25, u"The drive cannot locate a specific area or track on the disk."},
    {27, u"The drive cannot find the sector requested."},
    {29, u"The system cannot write to the specified device."},
    {30, u"The system cannot read from the specified device."},
    {31, u"A device attached to the system is not functioning."},
    {32, u"The process cannot access the file because it is being used by another process."},
    {33, u"The process cannot access the file because another process has locked a portion of the file."},
    {38, u"Reached the end of the file."},
    {39, u"The disk is full."},
    {50, u"The request is not supported."},
    {53, u"The network path was not found."},
    {67, u"The network name cannot be found."},
    {80, u"The file exists."},
    {82, u"The directory or file cannot be created."},
    {87, u"The parameter is incorrect."},
    {112, u"There is not enough space on the disk."},
    {120, u"This function is not supported on this system."},
    {121, u"The semaphore timeout period has expired."},
    {122, u"The data area passed to a system call is too small."},
    {123, u"The filename, directory name, or volume label syntax is incorrect."},
    {126, u"The specified module could not be found."},
    {127, u"The specified procedure could not be found."},
    {145, u"The directory is not empty."},
    {161, u"The specified path is invalid."},
    {170, u"The requested resource is in use."},
    {183, u"Cannot create a file when that file already exists."},
    {193, u"%1 is not a valid Win32 application."},
    {203, u"The system could not find the environment option that was entered."},
    {206, u"The filename or extension is too long."},
    {231, u"All pipe instances are busy."},
    {232, u"The pipe is being closed."},
    {234, u"More data is available."},
    {258, u"The wait operation timed out."},
    {259, u"No more data is available."},
    {267, u"The directory name is invalid."},
    {740, u"The requested operation requires elevation."},
    {998, u"Invalid access to memory location."},
    {1008, u"An attempt was made to reference a token that does not exist."},
    {1009, u"The configuration registry database is corrupt."},
    {1010, u"The configuration registry key is invalid."},
    {1011, u"The configuration registry key could not be opened."},
    {1012, u"The configuration registry key could not be read."},
    {1013, u"The configuration registry key could not be written."},
    {1018, u"Illegal operation attempted on a registry key that has been marked for deletion."},
    {1021, u"Cannot create a stable subkey under a volatile parent key."},
    {1051, u"A stop control has been sent to a service that other running services are dependent on."},
    {1052, u"The requested control is not valid for this service."},
    {1053, u"The service did not respond to the start or control request in a timely fashion."},
    {1056, u"An instance of the service is already running."},
    {1058, u"The service cannot be started, either because it is disabled or because it has no enabled devices associated with it."},
    {1060, u"The specified service does not exist as an installed service."},
    {1062, u"The service has not been started."},
    {1072, u"The specified service has been marked for deletion."},
    {1073, u"The specified service already exists."},
    {1115, u"A system shutdown is in progress."},
    {1117, u"The request could not be performed because of an I/O device error."},
    {1155, u"No application is associated with the specified file for this operation."},
    {1167, u"The device is not connected."},
    {1168, u"Element not found."},
    {1223, u"The operation was canceled by the user."},
    {1300, u"Not all privileges or groups referenced are assigned to the caller."},
    {1313, u"A specified privilege does not exist."},
    {1314, u"A required privilege is not held by the client."},
    {1326, u"The user name or password is incorrect."},
    {1332, u"No mapping between account names and security IDs was done."},
    {1337, u"The security ID structure is invalid."},
    {1392, u"The file or directory is corrupted and unreadable."},
    {1450, u"Insufficient system resources exist to complete the requested service."},
    {1460, u"This operation returned because the timeout period expired."},
    {1920, u"The file cannot be accessed by the system."},
    {platform::ERROR_NOT_PICKED, u"The path leads out of the machine and was not picked by the user."},
    {platform::ERROR_REPLACED_SINCE_LISTED, u"The file was replaced after the search and was left as it is."},
};

// Must be held for every access to g_exitRequests, which may be reached from several threads.
QMutex g_exitMutex;
QList<win::DWORD> g_exitRequests;

QByteArray readProcFile(const char* path) {
  // /proc files report no size; read until the end.
  return HostFiles::readSmall(QString::fromLatin1(path), 1 << 20);
}

} // namespace

// Reads the registry afresh on each call. The numeric major value is tried first because Windows
// 10 and later keep "6.3" in the CurrentVersion text, which would give the wrong major.
Version version() {
  Version v;
  // The program counts as a 32-bit process, so the 64-bit view is asked for explicitly to reach
  // the system's own key on a win64 machine.
  const win::REGSAM view = win::KEY_WOW64_64KEY;
  win::DWORD major = 0;
  win::DWORD minor = 0;
  if (readDword(win::HKEY_LOCAL_MACHINE, kCurrentVersionKey, QStringLiteral("CurrentMajorVersionNumber"),
                view, &major)) {
    v.major = major;
    if (readDword(win::HKEY_LOCAL_MACHINE, kCurrentVersionKey,
                  QStringLiteral("CurrentMinorVersionNumber"), view, &minor))
      v.minor = minor;
  } else {
    const QString text = readString(win::HKEY_LOCAL_MACHINE, kCurrentVersionKey,
                                    QStringLiteral("CurrentVersion"), view).trimmed();
    // "6.1" gives major 6 and minor 1. A missing part or a text that is no number gives 0, so an
    // unreadable registry ends as 0.0, which isVistaOrLater relies on.
    const QStringList parts = text.split(u'.');
    v.major = parts.value(0).toUInt();
    v.minor = parts.value(1).toUInt();
  }
  bool found = false;
  QString build = readString(win::HKEY_LOCAL_MACHINE, kCurrentVersionKey,
                             QStringLiteral("CurrentBuildNumber"), view, &found);
  // The second name is tried only if the first value is missing, not if it is present but empty.
  if (!found)
    build = readString(win::HKEY_LOCAL_MACHINE, kCurrentVersionKey, QStringLiteral("CurrentBuild"), view);
  v.build = build.trimmed().toUInt();
  return v;
}

// Takes the path from the profile list entry of the user's SID, and otherwise builds one from the
// host's USER variable. The result is null when both are missing.
QString profileFolder() {
  const QString sid = interactiveUserSid();
  if (!sid.isEmpty()) {
    const QString path = readString(win::HKEY_LOCAL_MACHINE, kProfileListKey + sid,
                                    QStringLiteral("ProfileImagePath"), win::KEY_WOW64_64KEY);
    if (!path.isEmpty()) {
      // The profile path itself uses only system variables; expand them without recursing
      // into USERPROFILE.
      QString expanded = path;
      // Only these two variables are replaced, in any letter case: "%SystemDrive%\Users\guest"
      // becomes "C:\Users\guest". Another reference would stay in the path.
      expanded.replace(QStringLiteral("%SystemDrive%"), QStringLiteral("C:"), Qt::CaseInsensitive);
      expanded.replace(QStringLiteral("%SystemRoot%"), windowsFolder(), Qt::CaseInsensitive);
      return withoutTrailingBackslash(expanded);
    }
  }
  const QString user = qEnvironmentVariable("USER");
  if (user.isEmpty())
    return {};
  return (isVistaOrLater() ? u"C:\\Users\\" : u"C:\\Documents and Settings\\") + user;
}

// The name is the last folder of the profile path, so it follows the folder and not a separately
// stored account name.
QString userName() {
  const QString sid = interactiveUserSid();
  if (!sid.isEmpty()) {
    const QString path = readString(win::HKEY_LOCAL_MACHINE, kProfileListKey + sid,
                                    QStringLiteral("ProfileImagePath"), win::KEY_WOW64_64KEY);
    const QString name = lastComponent(path);
    // A part with a % is an unexpanded reference such as "%USERPROFILE%" and no user name, so the
    // host's USER is taken instead.
    if (!name.isEmpty() && !name.contains(u'%'))
      return name;
  }
  return qEnvironmentVariable("USER");
}

QString computerName() {
  const QString name = readString(
      win::HKEY_LOCAL_MACHINE,
      QStringLiteral("System\\CurrentControlSet\\Control\\ComputerName\\ComputerName"),
      QStringLiteral("ComputerName"), win::KEY_WOW64_64KEY).trimmed();
  if (!name.isEmpty())
    return name;
  // A NetBIOS name: the host part, at most 15 characters, upper case.
  QString host = QSysInfo::machineHostName();
  // Cuts at the first dot before the length is limited: "workstation-office-12.lan" becomes
  // "workstation-office-12" and then "WORKSTATION-OFF". Without a dot indexOf is -1 and the whole
  // name is kept.
  host = host.left(host.indexOf(u'.') < 0 ? host.size() : host.indexOf(u'.'));
  return host.left(15).toUpper();
}

// Empty without a current machine; the profile and user lookups then skip the registry and use the
// host's USER.
QString interactiveUserSid() {
  const Machine* machine = Machine::current();
  return machine ? machine->userSid() : QString();
}

// Rights are judged by what can be changed: there must be a machine, it must not be read-only, and
// its system hive must be writable.
bool isAdmin() {
  const Machine* machine = Machine::current();
  if (!machine || machine->isReadOnly())
    return false;
  // The store knows from the hive file's mode whether the machine's hive may be written.
  return !const_cast<Machine*>(machine)->registry().isHiveReadOnly(RegistryStore::SystemHive);
}

// Returns bytes, or 0 when the line is missing or its number cannot be read.
win::QWORD totalPhysicalMemory() {
  const QByteArray text = readProcFile("/proc/meminfo");
  for (const QByteArray& line : text.split('\n')) {
    if (!line.startsWith("MemTotal:"))
      continue;
    // The 9 characters of "MemTotal:" are cut off and the padding is collapsed, so "MemTotal:
    // 16384 kB" leaves "16384" as field 0, and 16384 * 1024 = 16777216 bytes.
    const QList<QByteArray> fields = line.mid(9).simplified().split(' ');
    bool ok = false;
    const win::QWORD kib = fields.value(0).toULongLong(&ok);
    return ok ? kib * 1024 : 0;
  }
  return 0;
}

// Counts the "cpu0", "cpu1" and following lines of /proc/stat.
int processorCount() {
  const QByteArray text = readProcFile("/proc/stat");
  int count = 0;
  for (const QByteArray& line : text.split('\n')) {
    // The digit test leaves out the summary line, which has a space after "cpu". The size test
    // comes first because at(3) needs a fourth character.
    if (line.size() > 3 && line.startsWith("cpu") && line.at(3) >= '0' && line.at(3) <= '9')
      ++count;
  }
  // With no such line, for instance when the file could not be read, Qt's own count is used.
  return count > 0 ? count : QThread::idealThreadCount();
}

// Fills the times since boot, summed over all processors, in units of 100 ns. On false *times is
// left untouched.
bool systemTimes(SystemTimes* times) {
  const QByteArray text = readProcFile("/proc/stat");
  const qsizetype end = text.indexOf('\n');
  // The summary line has two spaces after "cpu"; simplified() makes them one, without which split
  // would add an empty field and shift every index below.
  const QByteArray line = text.left(end < 0 ? text.size() : end).simplified();
  if (!line.startsWith("cpu "))
    return false;
  const QList<QByteArray> f = line.split(' ');
  // Field 0 is the word "cpu", so the counters start at 1. A column the kernel does not report
  // reads as 0.
  auto field = [&f](int i) { return f.value(i).toULongLong(); };
  // user nice system idle iowait irq softirq steal
  const win::QWORD user = field(1) + field(2);
  const win::QWORD idle = field(4) + field(5);
  // Idle time is part of kernel time, as in the Windows GetSystemTimes, so busy time is kernel +
  // user - idle.
  const win::QWORD kernel = field(3) + field(6) + field(7) + field(8) + idle;
  long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  // sysconf returns -1 on failure, and the division below needs a positive number.
  if (ticksPerSecond <= 0)
    ticksPerSecond = 100;
  // One second is 10000000 units of 100 ns. At 100 ticks per second a tick is 100000 units, so 250
  // ticks give 25000000, or 2.5 seconds.
  const win::QWORD unit = 10000000ull / win::QWORD(ticksPerSecond);
  times->idle = idle * unit;
  times->kernel = kernel * unit;
  times->user = user * unit;
  return true;
}

// A fixed path that reads nothing, so profileFolder and the variable lookup can call it without
// recursion.
QString windowsFolder() { return QStringLiteral("C:\\Windows"); }

QString systemFolder() { return QStringLiteral("C:\\Windows\\System32"); }

// Handles the system and program folders by fixed rules and the rest through kFolders. An unknown
// id, or a path that cannot be resolved, gives a null string.
QString specialFolder(int csidl) {
  // Drops flag bits such as CSIDL_FLAG_CREATE (0x8000), so 0x801c is looked up as 0x1c.
  csidl &= 0xff;
  const bool win64 = win64Machine();
  switch (csidl) {
  case 0x24:
    return windowsFolder();
  case 0x25:
    return systemFolder();
  case 0x29:  // the folder of 32-bit system files
    return win64 ? QStringLiteral("C:\\Windows\\SysWOW64") : systemFolder();
  case 0x28:
    return profileFolder();
  case 0x38:
    return windowsFolder() + u"\\Resources";
  case 0x26:  // as a 32-bit process sees it: the registry view redirects on win64
    return programFilesValue(QStringLiteral("ProgramFilesDir"),
                             expandEnvironmentStrings(QStringLiteral("%ProgramFiles%")));
  // Names the x86 folder outright, so a win64 machine needs the value with "(x86)" in its name,
  // while a 32-bit machine has just the one ProgramFilesDir.
  case 0x2a:
    return win64 ? programFilesValue(QStringLiteral("ProgramFilesDir (x86)"),
                                     QStringLiteral("C:\\Program Files (x86)"))
                 : programFilesValue(QStringLiteral("ProgramFilesDir"),
                                     QStringLiteral("C:\\Program Files"));
  case 0x2b:
    return programFilesValue(QStringLiteral("CommonFilesDir"),
                             expandEnvironmentStrings(QStringLiteral("%CommonProgramFiles%")));
  case 0x2c:
    return win64 ? programFilesValue(QStringLiteral("CommonFilesDir (x86)"),
                                     QStringLiteral("C:\\Program Files (x86)\\Common Files"))
                 : programFilesValue(QStringLiteral("CommonFilesDir"),
                                     QStringLiteral("C:\\Program Files\\Common Files"));
  default:
    break;
  }

  for (const FolderEntry& entry : kFolders) {
    if (entry.csidl != csidl)
      continue;
    const win::HKEY root = entry.common ? win::HKEY_LOCAL_MACHINE : win::HKEY_CURRENT_USER;
    const QString name = QString::fromUtf16(entry.valueName);
    bool found = false;
    // "User Shell Folders" comes first, and "Shell Folders" is asked only when the first is
    // missing or empty.
    QString value = readString(root, kUserShellFolders, name, 0, &found);
    if (!found || value.isEmpty())
      value = readString(root, kShellFolders, name, 0, &found);
    if (!found || value.isEmpty()) {
      // The defaults describe a machine, so without one there is no folder to report.
      if (!Machine::current())
        return {};
      value = QString::fromUtf16(isVistaOrLater() ? entry.vistaDefault : entry.xpDefault);
    }
    const QString expanded = expandEnvironmentStrings(value);
    // A remaining % means a variable was unknown, and a path without a colon has no drive. Both
    // give null, so a folder redirected to "\\server\share" is not returned either.
    if (expanded.contains(u'%') || !expanded.contains(u':'))
      return {};
    return withoutTrailingBackslash(expanded);
  }
  return {};
}

// Eight further levels of references inside values are followed after the text itself.
QString expandEnvironmentStrings(const QString& text) { return expand(text, 8); }

// Tries TEMP, then TMP, then a folder derived from the user's local application data. The result
// is null if none of them is usable, so callers must check it.
QString tempFolder() {
  if (!Machine::current())
    return {};
  // The program writes its reports there: a value of a prefix from elsewhere that leads out of
  // the machine is not followed.
  auto usable = [](const QString& path) {
    // The path must be absolute, fully expanded and inside the prefix.
    return WinPath::isAbsolute(path) && !path.contains(u'%') && MachineFiles::placeOfWindows(path).inPrefix();
  };
  for (const char16_t* name : {u"%TEMP%", u"%TMP%"}) {
    const QString value = withoutTrailingBackslash(expandEnvironmentStrings(QString::fromUtf16(name)).trimmed());
    if (usable(value))
      return value;
  }
  const QString local = specialFolder(0x1c);
  if (local.isEmpty())
    return {};
  // Replaces the last folder: "C:\Users\guest\AppData\Local" becomes
  // "C:\Users\guest\AppData\Local\Temp", and on an older system "...\Local Settings\Application
  // Data" becomes "...\Local Settings\TEMP".
  const QString profile = local.left(local.lastIndexOf(u'\\')) + (isVistaOrLater() ? u"\\Local\\Temp" : u"\\TEMP");
  return usable(profile) ? profile : QString();
}

// Ends each text with a line break as the system's messages do, so callers that show it inline
// must trim it. The %1 in the text of code 193 is not filled in.
QString errorText(win::DWORD code) {
  for (const ErrorEntry& entry : kErrorTexts) {
    if (entry.code == code)
      return QString::fromUtf16(entry.text) + u"\r\n";
  }
  // Pads to eight hexadecimal digits: code 2000 gives "Unknown error (0x000007d0)."
  return QStringLiteral("Unknown error (0x%1).\r\n").arg(code, 8, 16, QLatin1Char('0'));
}

// Only records the flags and returns true; nothing is shut down here.
bool requestExitWindows(win::DWORD flags) {
  QMutexLocker lock(&g_exitMutex);
  g_exitRequests.append(flags);
  return true;
}

// Returns a copy made under the lock, so the caller can walk it while other threads add requests.
// Reading does not remove anything.
QList<win::DWORD> exitWindowsRequests() {
  QMutexLocker lock(&g_exitMutex);
  return g_exitRequests;
}

// Requests stay in the list, in the order they came, until this is called.
void clearExitWindowsRequests() {
  QMutexLocker lock(&g_exitMutex);
  g_exitRequests.clear();
}

} // namespace platform::OsInfo
