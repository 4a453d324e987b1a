// The settings the program lists as unread by Wine, written into a real prefix the way the
// windows write them: a Windows program under Debian's wine sees the same before and after.
#include "tweaks/framework/nogui_WineUnread.h"

#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/WineProgram.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// A new socket's TTL and receive buffer, and the short name Wine gives a long name made now.
const char* const kProbeSource = R"(#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <stdio.h>
int main(void) {
  WSADATA wsa;
  char longName[MAX_PATH], shortName[MAX_PATH];
  int ttl = -1, rcvbuf = -1, len;
  SOCKET s;
  HANDLE f;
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
  return 0;
}
)";

QMap<QString, QString> probe(testkit::RealPrefix& p, QString* why) {
  QMap<QString, QString> seen;
  for (const QByteArray& line : testkit::RunWindowsProgram(p, QStringLiteral("unreadprobe"), kProbeSource,
                                                           {QStringLiteral("-lws2_32")}, why)
                                    .split('\n')) {
    const QString text = QString::fromLatin1(line).trimmed();
    const qsizetype space = text.indexOf(u' ');
    if (space > 0)
      seen.insert(text.left(space), text.mid(space + 1));
  }
  return seen;
}

} // namespace

TEST(WineUnreadRealPrefix, EveryListedSettingChangesNothingAWindowsProgramSees) {
  TRV_REQUIRE_WINE();
  // What each listed value would change, and the value a test writes.
  struct Probe {
    const char* seen;
    win::DWORD written;
  };
  const QMap<QString, Probe> probes = {
      {QStringLiteral("DefaultTTL"), {"ttl", 99}},
      {QStringLiteral("TcpWindowSize"), {"rcvbuf", 186880}},
      {QStringLiteral("GlobalMaxTcpWindowSize"), {"rcvbuf", 186880}},
      {QStringLiteral("NtfsDisable8dot3NameCreation"), {"short", 1}},
  };
  testkit::RealPrefix p;
  QString why;
  const QMap<QString, QString> before = probe(p, &why);
  ASSERT_FALSE(before.isEmpty()) << why.toStdString();
  ASSERT_TRUE(before.contains(QStringLiteral("short"))) << "no short name before";

  {
    auto machine = p.open();
    for (const WineUnread::Setting& s : WineUnread::Settings()) {
      ASSERT_TRUE(probes.contains(s.name)) << "no probe for " << s.name.toStdString();
      ASSERT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, s.key, s.name, probes[s.name].written));
    }
    QString error;
    ASSERT_TRUE(machine->flush(&error)) << error.toStdString();
    platform::Machine::setCurrent(nullptr);
  }

  const QMap<QString, QString> after = probe(p, &why);
  ASSERT_FALSE(after.isEmpty()) << why.toStdString();
  std::printf("before: ttl %s, rcvbuf %s, short %s; after: ttl %s, rcvbuf %s, short %s\n",
              qPrintable(before.value(QStringLiteral("ttl"))), qPrintable(before.value(QStringLiteral("rcvbuf"))),
              qPrintable(before.value(QStringLiteral("short"))), qPrintable(after.value(QStringLiteral("ttl"))),
              qPrintable(after.value(QStringLiteral("rcvbuf"))), qPrintable(after.value(QStringLiteral("short"))));
  EXPECT_EQ(after.value(QStringLiteral("ttl")), before.value(QStringLiteral("ttl")));
  EXPECT_NE(after.value(QStringLiteral("ttl")), QStringLiteral("99"));
  EXPECT_EQ(after.value(QStringLiteral("rcvbuf")), before.value(QStringLiteral("rcvbuf")));
  EXPECT_NE(after.value(QStringLiteral("rcvbuf")), QStringLiteral("186880"));
  // A long name made with short names switched off still gets one.
  EXPECT_TRUE(after.value(QStringLiteral("short")).contains(u'~')) << after.value(QStringLiteral("short")).toStdString();
}
