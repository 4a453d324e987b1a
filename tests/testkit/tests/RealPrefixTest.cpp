// The real-prefix fixture itself: a copy that is private, Wine's reg.exe on it, and a server
// that is ended with the copy.
#include "tests/testkit/RealPrefix.h"

#include "platform/Machine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

// Live processes that carry the prefix in their environment (Wine passes it to all of them).
int processesOn(const QString& prefix) {
  const QByteArray needle = "WINEPREFIX=" + QFile::encodeName(prefix);
  int n = 0;
  for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const qint64 pid = e.toLongLong(&ok);
    if (!ok || pid == ::getpid()) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray s = stat.readAll();
    if (s.mid(s.lastIndexOf(')') + 2, 1) == "Z") continue;
    QFile env(QStringLiteral("/proc/%1/environ").arg(pid));
    if (env.open(QIODevice::ReadOnly) && env.readAll().split('\0').contains(needle)) ++n;
  }
  return n;
}

TEST(RealPrefix, CopyIsPrivateAndOpensAsAMachine) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  EXPECT_TRUE(QFileInfo::exists(p.prefix() + QStringLiteral("/system.reg")));
  // The test main keeps HOME away from the developer's.
  if (const passwd* pw = ::getpwuid(::getuid())) EXPECT_NE(QDir::homePath(), QString::fromLocal8Bit(pw->pw_dir));
  // Every profile link that points into a home points into this copy's.
  const QDir users(p.prefix() + QStringLiteral("/drive_c/users"));
  int links = 0;
  for (const QString& user : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    for (const QFileInfo& fi : QDir(users.filePath(user)).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
      if (!fi.isSymLink()) continue;
      ++links;
      EXPECT_TRUE(fi.symLinkTarget().startsWith(p.home())) << fi.filePath().toStdString() << " -> "
                                                           << fi.symLinkTarget().toStdString();
    }
  }
  EXPECT_GT(links, 0);
  auto m = p.open();
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->isReadOnly()) << m->readOnlyReason().toStdString();
  EXPECT_TRUE(m->isWin64());
  EXPECT_EQ(platform::Machine::current(), m.get());
}

TEST(RealPrefix, Win10CopyCarriesTheVersion) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  const QString key = QStringLiteral("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion");
  EXPECT_TRUE(p.regExport(key).contains(QStringLiteral("\"CurrentMajorVersionNumber\"=dword:0000000a")));
  testkit::RealPrefix def(testkit::PrefixVersion::Default);
  EXPECT_FALSE(def.regExport(key).contains(QStringLiteral("\"CurrentMajorVersionNumber\"")));
}

TEST(RealPrefix, RegImportExportAndAServerEndedByItsPid) {
  TRV_REQUIRE_WINE();
  QString prefix;
  {
    testkit::RealPrefix p;
    prefix = p.prefix();
    ASSERT_EQ(p.regImport(QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                         "[HKEY_CURRENT_USER\\Software\\TrvFixture]\n"
                                         "\"Name\"=\"Grüße\"\n"
                                         "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n")),
              0);
    const QString text = p.regExport(QStringLiteral("HKCU\\Software\\TrvFixture"));
    EXPECT_TRUE(text.contains(QStringLiteral("\"Name\"=\"Grüße\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"Big\"=hex(b):01,00,00,00,00,00,00,00"))) << text.toStdString();

    const qint64 pid = p.startServer();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid_t(pid), 0), 0);
    EXPECT_TRUE(QFileInfo::exists(p.serverFolder() + QStringLiteral("/socket")));
    ASSERT_EQ(p.reg({QStringLiteral("add"), QStringLiteral("HKCU\\Software\\TrvFixture\\Sub"), QStringLiteral("/f")}), 0);
    p.stopServer();
    EXPECT_FALSE(QFileInfo::exists(p.serverFolder() + QStringLiteral("/socket")));
    // The server saved on its way out.
    QFile user(p.prefix() + QStringLiteral("/user.reg"));
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_TRUE(user.readAll().contains("[Software\\\\TrvFixture\\\\Sub]"));
    // Wine left running: the copy's end ends it.
    ASSERT_EQ(p.wine({QStringLiteral("reg"), QStringLiteral("query"), QStringLiteral("HKCU\\Software\\TrvFixture")}), 0);
  }
  EXPECT_EQ(processesOn(prefix), 0);
  EXPECT_FALSE(QFileInfo::exists(prefix));
}

// The whole-registry export stands in for `reg export` of each key: the same text, byte for byte,
// for keys of both roots and the user's, keys given in another case than stored, a key whose name
// another key's name starts with, values whose data runs over several lines, and keys that are
// missing.
TEST(RealPrefix, WholeRegistryExportGivesWhatRegExportGivesForEachKey) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p;
  ASSERT_EQ(p.regImport(QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                       "[HKEY_CURRENT_USER\\Software\\Trv]\n"
                                       "\"Short\"=\"[not a key]\"\n"
                                       "[HKEY_CURRENT_USER\\Software\\TrvLonger\\Sub]\n"
                                       "@=\"default\"\n"
                                       "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,19,"
                                       "1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29\n"
                                       "\"Lines\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
                                       "[HKEY_LOCAL_MACHINE\\Software\\Trv]\n"
                                       "\"Q\"=hex(b):01,00,00,00,00,00,00,00\n")),
            0);
  const QStringList keys = {
      QStringLiteral("HKCU"),
      QStringLiteral("HKU"),
      QStringLiteral("HKCU\\Software\\Trv"),
      QStringLiteral("HKCU\\Software\\TrvLonger"),
      QStringLiteral("HKCU\\software\\trvlonger\\SUB"),
      QStringLiteral("HKLM\\Software\\Trv"),
      QStringLiteral("HKLM\\System\\CurrentControlSet\\Services\\lanmanserver"),
      QStringLiteral("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion"),
      QStringLiteral("HKLM\\Software\\Classes\\*"),
      QStringLiteral("HKCU\\Software\\TrvMissing"),
      QStringLiteral("HKLM\\Software\\TrvMissing"),
  };
  p.startServer();
  const testkit::RegistryExport whole = p.exportRegistry();
  ASSERT_FALSE(whole.isEmpty());
  for (const QString& key : keys) {
    SCOPED_TRACE(key.toStdString());
    const QString own = p.regExport(key);
    EXPECT_EQ(whole.of(key).toStdString(), own.toStdString());
    EXPECT_EQ(own.isEmpty(), key.endsWith(QLatin1String("Missing")));
  }
  p.stopServer();
}

} // namespace
