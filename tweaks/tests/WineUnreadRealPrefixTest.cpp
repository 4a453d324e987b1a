// The settings the program lists as unread by Wine, written into a real prefix the way the
// windows write them: a Windows program under Debian's wine sees the same before and after.
// Those no program can see (the host's TCP does as the host says) are held by Wine's own
// modules instead: none of them names the value, so nothing in Wine can read it.
#include "foundation/nogui_WineUnread.h"

#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/WineProgram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A new socket's TTL and receive buffer, the short name Wine gives a long name made now, what a
// name the hosts file blocks resolves to, the active power plan and the program that opens a
// ".revu" file.
const char* const kProbeSource = R"(#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <powrprof.h>
#include <shlwapi.h>
#include <stdio.h>
int main(void) {
  WSADATA wsa;
  char longName[MAX_PATH], shortName[MAX_PATH], command[1024];
  int ttl = -1, rcvbuf = -1, len, rc;
  SOCKET s;
  HANDLE f;
  struct addrinfo hints, *found = NULL;
  GUID* scheme = NULL;
  DWORD power, size = sizeof command;
  HRESULT hr;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  len = sizeof ttl;
  getsockopt(s, IPPROTO_IP, IP_TTL, (char*)&ttl, &len);
  len = sizeof rcvbuf;
  getsockopt(s, SOL_SOCKET, SO_RCVBUF, (char*)&rcvbuf, &len);
  closesocket(s);
  printf("ttl %d\nrcvbuf %d\n", ttl, rcvbuf);
  CreateDirectoryA("C:\\unread", NULL);
  sprintf(longName, "C:\\unread\\A long file name made at %lu.txt", GetTickCount());
  f = CreateFileA(longName, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  if (f != INVALID_HANDLE_VALUE && GetShortPathNameA(longName, shortName, MAX_PATH) > 0)
    printf("short %s\n", strrchr(shortName, '\\') + 1);
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  rc = getaddrinfo("blocked.example", NULL, &hints, &found);
  if (rc == 0)
    printf("hosts %s\n", inet_ntoa(((struct sockaddr_in*)found->ai_addr)->sin_addr));
  else
    printf("hosts unresolved-%d\n", rc);
  power = PowerGetActiveScheme(NULL, &scheme);
  if (power == ERROR_SUCCESS)
    printf("power %08lx\n", scheme->Data1);
  else
    printf("power error-%lu\n", power);
  hr = AssocQueryStringA(0, ASSOCSTR_COMMAND, ".revu", "open", command, &size);
  if (SUCCEEDED(hr))
    printf("assoc %s\n", command);
  else
    printf("assoc none-%08lx\n", (unsigned long)hr);
  return 0;
}
)";

QMap<QString, QString> probe(testkit::RealPrefix& p, QString* why) {
  QMap<QString, QString> seen;
  for (const QByteArray& line :
       testkit::RunWindowsProgram(p, QStringLiteral("unreadprobe"), kProbeSource,
                                  {QStringLiteral("-lws2_32"), QStringLiteral("-lpowrprof"), QStringLiteral("-lshlwapi")},
                                  why)
           .split('\n')) {
    const QString text = QString::fromLatin1(line).trimmed();
    const qsizetype space = text.indexOf(u' ');
    if (space > 0)
      seen.insert(text.left(space), text.mid(space + 1));
  }
  return seen;
}

// The folders of Debian's wine that hold its modules (the Windows side and the host side).
QStringList wineModuleFolders() {
  QStringList found;
  for (const char* d : {"/usr/lib/x86_64-linux-gnu/wine", "/usr/lib/i386-linux-gnu/wine", "/usr/lib/wine",
                        "/usr/lib64/wine", "/usr/lib32/wine"})
    if (QDir(QLatin1String(d)).exists())
      found << QLatin1String(d);
  return found;
}

// The names among names that some file below folders holds as a string of its own, in ASCII or
// UTF-16 and in any case: how a module names a registry value it reads.
QSet<QString> namesHeld(const QStringList& folders, const QStringList& names) {
  struct Pattern {
    QString name;
    QByteArray bytes;
  };
  QList<Pattern> patterns;
  for (const QString& n : names) {
    const QByteArray lower = n.toLower().toLatin1();
    patterns.append({n, '\0' + lower + '\0'});
    QByteArray wide(2, '\0');
    for (char c : lower)
      wide.append(c).append('\0');
    wide.append(2, '\0');
    patterns.append({n, wide});
  }
  QSet<QString> held;
  for (const QString& folder : folders) {
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      if (!f.open(QIODevice::ReadOnly))
        continue;
      QByteArray data = f.readAll();
      std::transform(data.begin(), data.end(), data.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
      for (const Pattern& p : patterns)
        if (!held.contains(p.name) &&
            std::search(data.cbegin(), data.cend(),
                        std::boyer_moore_horspool_searcher(p.bytes.cbegin(), p.bytes.cend())) != data.cend())
          held.insert(p.name);
    }
  }
  return held;
}

// The values no Windows program sees the effect of under Wine: the host's TCP and the adapters
// are the host's, and Wine has no packet scheduler.
const QStringList kSeenByNoProgram = {
    QStringLiteral("EnablePMTUDiscovery"), QStringLiteral("EnablePMTUBHDetect"), QStringLiteral("SackOpts"),
    QStringLiteral("Tcp1323Opts"),         QStringLiteral("MTU"),                QStringLiteral("TcpAckFrequency"),
    QStringLiteral("TCPNoDelay"),          QStringLiteral("NonBestEffortLimit"),
};

} // namespace

TEST(WineUnreadRealPrefix, EveryListedSettingChangesNothingAWindowsProgramSees) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  // What each listed setting would change (the probe's line), how the test writes it, and what
  // the line would say if Wine read it.
  const QString highPerformance = QStringLiteral("8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
  const auto dword = [](win::DWORD v) {
    return [v](const WineUnread::Setting& s) { return quib_REG::Reg_WriteDWord(s.root, s.key, s.name, v); };
  };
  struct Probe {
    const char* seen;
    std::function<bool(const WineUnread::Setting&)> write;
    QString ifRead;  // empty: the line stays as it was (checked for every probe)
  };
  const QMap<QString, Probe> probes = {
      {QStringLiteral("DefaultTTL"), {"ttl", dword(99), QStringLiteral("99")}},
      {QStringLiteral("TcpWindowSize"), {"rcvbuf", dword(186880), QStringLiteral("186880")}},
      {QStringLiteral("GlobalMaxTcpWindowSize"), {"rcvbuf", dword(186880), QStringLiteral("186880")}},
      // A long name made with short names switched off still gets one (checked below).
      {QStringLiteral("NtfsDisable8dot3NameCreation"), {"short", dword(1), QString()}},
      {QStringLiteral("ActivePowerScheme"),
       {"power",
        [&](const WineUnread::Setting& s) { return quib_REG::Reg_WriteString(s.root, s.key, s.name, highPerformance); },
        QStringLiteral("8c5e7fda")}},
      {QStringLiteral("C:\\windows\\system32\\drivers\\etc\\hosts"),
       {"hosts",
        [&](const WineUnread::Setting& s) {
          QString path = s.key.mid(3);
          QFile f(p.prefix() + QStringLiteral("/drive_c/") + path.replace(u'\\', u'/'));
          return f.open(QIODevice::Append) && f.write("127.0.0.1 blocked.example\r\n") > 0;
        },
        QStringLiteral("127.0.0.1")}},
      {QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes"),
       {"assoc",
        [](const WineUnread::Setting& s) {
          return quib_REG::Reg_WriteString(s.root, s.key + QStringLiteral("\\.revu"), QString(), QStringLiteral("revufile")) &&
                 quib_REG::Reg_WriteString(s.root, s.key + QStringLiteral("\\revufile\\shell\\open\\command"), QString(),
                                           QStringLiteral("C:\\windows\\notepad.exe \"%1\""));
        },
        QStringLiteral("C:\\windows\\notepad.exe \"%1\"")}},
  };

  QString why;
  const QMap<QString, QString> before = probe(p, &why);
  ASSERT_FALSE(before.isEmpty()) << why.toStdString();
  ASSERT_TRUE(before.contains(QStringLiteral("short"))) << "no short name before";

  {
    auto machine = p.open();
    for (const WineUnread::Setting& s : WineUnread::Settings()) {
      if (kSeenByNoProgram.contains(s.name))
        continue;
      ASSERT_TRUE(probes.contains(s.name)) << "no probe for " << s.name.toStdString();
      ASSERT_TRUE(probes[s.name].write(s)) << s.name.toStdString();
    }
    QString error;
    ASSERT_TRUE(machine->flush(&error)) << error.toStdString();
    platform::Machine::setCurrent(nullptr);
  }

  const QMap<QString, QString> after = probe(p, &why);
  ASSERT_FALSE(after.isEmpty()) << why.toStdString();
  for (auto it = probes.cbegin(); it != probes.cend(); ++it) {
    const QString line = QLatin1String(it->seen);
    SCOPED_TRACE(it.key().toStdString() + ": before " + before.value(line).toStdString() + ", after " +
                 after.value(line).toStdString());
    ASSERT_TRUE(after.contains(line));
    // A new short name differs each run; what a resolver answers for a name nobody owns may too.
    if (line != QLatin1String("short") && line != QLatin1String("hosts"))
      EXPECT_EQ(after.value(line), before.value(line));
    if (!it->ifRead.isEmpty())
      EXPECT_FALSE(after.value(line).contains(it->ifRead));
  }
  EXPECT_TRUE(after.value(QStringLiteral("short")).contains(u'~')) << after.value(QStringLiteral("short")).toStdString();
}

TEST(WineUnreadRealPrefix, NoWineModuleNamesTheValuesNoProgramSees) {
  TRV_REQUIRE_WINE();
  const QStringList folders = wineModuleFolders();
  ASSERT_FALSE(folders.isEmpty()) << "no folder of Wine's modules";
  // Values Wine does read are found the same way: the search itself works.
  const QStringList readByWine = {QStringLiteral("DataBasePath"), QStringLiteral("Hostname")};
  const QSet<QString> held = namesHeld(folders, kSeenByNoProgram + readByWine);
  for (const QString& n : readByWine)
    EXPECT_TRUE(held.contains(n)) << "the search misses " << n.toStdString();
  for (const QString& n : kSeenByNoProgram) {
    EXPECT_FALSE(held.contains(n)) << "a module of Wine names " << n.toStdString();
    EXPECT_TRUE(std::any_of(WineUnread::Settings().cbegin(), WineUnread::Settings().cend(),
                            [&](const WineUnread::Setting& s) { return s.name == n; }))
        << n.toStdString() << " is not listed";
  }
}

// The README's paragraph on settings Wine does not read names every one of the list.
TEST(WineUnreadList, TheReadmeNamesEveryListedSetting) {
  QFile readme(QStringLiteral(TRV_SOURCE_DIR "/README.md"));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
  const QString text = QString::fromUtf8(readme.readAll());
  const qsizetype start = text.indexOf(QLatin1String("- Some settings are written as on Windows but Wine does not read them"));
  ASSERT_GE(start, 0) << "no paragraph on settings Wine does not read";
  const qsizetype end = text.indexOf(QLatin1String("\n- "), start + 2);
  const QString paragraph = text.mid(start, end < 0 ? -1 : end - start);
  for (const WineUnread::Setting& s : WineUnread::Settings())
    EXPECT_TRUE(paragraph.contains(u'`' + s.name + u'`', Qt::CaseInsensitive)) << s.name.toStdString();
}

TEST(WineUnreadList, SaysWhatItHolds) {
  struct Case {
    win::HKEY root;
    const char* key;
    const char* name;  // a value; empty: the key itself
    bool unread;
  };
  const Case cases[] = {
      {win::HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", "defaultttl", true},
      {win::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", "Hostname", false},
      // An adapter's values, not those of the bare key above the adapters.
      {win::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{1}", "MTU", true},
      {win::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces", "MTU", false},
      {win::HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\InterfacesX\\{1}", "MTU", false},
      {win::HKEY_CURRENT_USER, "Software\\Classes", "", true},
      {win::HKEY_CURRENT_USER, "software\\classes\\.revu", "", true},
      {win::HKEY_CURRENT_USER, "Software\\ClassesX\\.revu", "", false},
      {win::HKEY_LOCAL_MACHINE, "Software\\Classes\\.revu", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.name);
    if (*c.name)
      EXPECT_EQ(WineUnread::IsUnread(QLatin1String(c.key), QLatin1String(c.name)), c.unread);
    else
      EXPECT_EQ(WineUnread::IsUnreadKey(c.root, QLatin1String(c.key)), c.unread);
  }
  EXPECT_TRUE(WineUnread::IsUnreadFile(QStringLiteral("c:/Windows/System32/drivers/etc/HOSTS")));
  EXPECT_FALSE(WineUnread::IsUnreadFile(QStringLiteral("C:\\windows\\system32\\drivers\\etc\\networks")));
  // A write is named once, as the list names it.
  WineUnread::TakeWritten();
  WineUnread::NoteWrite(QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Psched"), QStringLiteral("nonbesteffortlimit"));
  WineUnread::NoteWrite(QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Psched"), QStringLiteral("NonBestEffortLimit"));
  WineUnread::NoteWrite(QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Psched"), QStringLiteral("Other"));
  EXPECT_EQ(WineUnread::TakeWritten(), QStringList{QStringLiteral("NonBestEffortLimit")});
}
