// The environment block and account SIDs on a prefix made by Wine itself, against what Wine's
// own programs show on the same prefix.
#include "platform/AccountSid.h"
#include "platform/EnvironmentBlock.h"
#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/WinReg.h"
#include "tests/testkit/RealPrefix.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QStringList valueNames(win::HKEY root, const QString& path) {
  QStringList names;
  win::HKEY key = 0;
  if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ | win::KEY_WOW64_64KEY, &key) != win::ERROR_SUCCESS) return names;
  QString name;
  win::DWORD type = 0;
  QByteArray data;
  for (win::DWORD i = 0; win::RegEnumValueW(key, i, &name, &type, &data) == win::ERROR_SUCCESS; ++i) names << name;
  win::RegCloseKey(key);
  return names;
}

} // namespace

TEST(RealPrefixSIPages, WindowsVariablesAndUserSidAgreeWithWine) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  // The 32-bit command interpreter: the program sees the 32-bit process's variables.
  const bool wow = QFile::exists(p.prefix() + QStringLiteral("/drive_c/windows/syswow64/cmd.exe"));
  QByteArray out;
  ASSERT_EQ(p.wine({wow ? QStringLiteral("C:\\windows\\syswow64\\cmd.exe") : QStringLiteral("cmd"), QStringLiteral("/c"),
                    QStringLiteral("set")},
                   &out),
            0);
  QHash<QString, QString> wine;
  for (const QString& line : QString::fromLocal8Bit(out).split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq > 0) wine.insert(line.left(eq).toUpper(), line.mid(eq + 1));
  }
  const QString profileList = p.regExport(QStringLiteral("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList"));
  const QRegularExpressionMatch userKey =
      QRegularExpression(QStringLiteral("ProfileList\\\\(S-1-5-21-[0-9-]+)\\]")).match(profileList);

  auto m = p.open();
  ASSERT_TRUE(m);
  QHash<QString, QString> ours;
  for (const QString& e : platform::EnvironmentBlock::build()) ours.insert(e.section(u'=', 0, 0).toUpper(), e.section(u'=', 1));
  // The Windows variables: those of the registry and those the logon sets.
  QStringList names = valueNames(win::HKEY_LOCAL_MACHINE, QStringLiteral("System\\CurrentControlSet\\Control\\Session Manager\\Environment"));
  names += valueNames(win::HKEY_CURRENT_USER, QStringLiteral("Environment"));
  names += valueNames(win::HKEY_CURRENT_USER, QStringLiteral("Volatile Environment"));
  names += {QStringLiteral("USERNAME"), QStringLiteral("USERPROFILE"), QStringLiteral("APPDATA"), QStringLiteral("LOCALAPPDATA"),
            QStringLiteral("ALLUSERSPROFILE"), QStringLiteral("PUBLIC"), QStringLiteral("ProgramData"), QStringLiteral("SystemRoot"),
            QStringLiteral("windir"), QStringLiteral("COMPUTERNAME")};
  ASSERT_GT(names.size(), 12);
  for (const QString& name : std::as_const(names)) {
    const QString n = name.toUpper();
    if (!wine.contains(n)) continue;  // set only for some processes (a 64-bit one, say)
    EXPECT_EQ(ours.value(n, QStringLiteral("<missing>")).toStdString(), wine.value(n).toStdString()) << n.toStdString();
  }

  ASSERT_TRUE(userKey.hasMatch()) << profileList.toStdString();
  QString sid;
  ASSERT_TRUE(win::LookupAccountNameW(QString(), platform::OsInfo::userName(), &sid, nullptr));
  EXPECT_EQ(sid, userKey.captured(1));
}
