// The environment block, account SIDs, fonts and routes on a prefix made by Wine itself, against
// what Wine's own programs and the host's tools show for the same prefix and host.
#include "foundation/VirtualTreeModel.h"
#include "foundation/quib_apptools2.h"
#include "platform/AccountSid.h"
#include "platform/AcmDrivers.h"
#include "platform/EnvironmentBlock.h"
#include "platform/Machine.h"
#include "platform/OsInfo.h"
#include "platform/WinReg.h"
#include "platform/host/IpRoutes.h"
#include "platform/host/Wmi.h"
#include "sysinfo/FontInfo.h"
#include "sysinfo/nogui_FontManager.h"
#include "sysinfo/nogui_SIPages.h"
#include "tests/testkit/RealPrefix.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>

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

// A host tool's output; empty when it cannot run.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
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

// The faces fontconfig names in a font file (a collection has several; a variable font's named
// instances count as their face).
struct FcFace {
  QSet<QString> full, family, style;
};
QMap<int, FcFace> fontconfigFaces(const QString& hostFile) {
  QMap<int, FcFace> faces;
  const QString fc = run(QStringLiteral("fc-query"),
                         {QStringLiteral("-f"), QStringLiteral("%{index}\\t%{fullname}\\t%{family}\\t%{style}\\n"), hostFile});
  for (const QString& line : fc.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split(u'\t');
    if (f.size() != 4) continue;
    FcFace& face = faces[f[0].toInt() & 0xFFFF];
    for (const QString& n : f[1].split(u',')) face.full.insert(n);
    for (const QString& n : f[2].split(u',')) face.family.insert(n);
    for (const QString& n : f[3].split(u',')) face.style.insert(n);
  }
  return faces;
}

// The font page on a prefix Wine made: one row per value Wine's reg.exe lists under Fonts, the
// Z: files named as fontconfig names them, face by face; and every TrueType or CFF face that
// fontconfig lists in the machine's font folders is named by a row.
TEST(RealPrefixSIPages, FontRowsAreWinesAndNamesFontconfigs) {
  TRV_REQUIRE_WINE();
  if (QStandardPaths::findExecutable(QStringLiteral("fc-query")).isEmpty()) {
    if (qEnvironmentVariableIsSet("CI")) FAIL() << "fc-query is required on CI";
    GTEST_SKIP() << "fc-query (fontconfig) is not installed";
  }
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  QString out;
  ASSERT_EQ(p.reg({QStringLiteral("query"), QStringLiteral("HKLM\\") + TFontManager::FontsKey}, &out), 0) << out.toStdString();
  QMap<QString, QString> wine;
  for (const QString& line : out.split(u'\n')) {
    const QStringList parts = line.trimmed().split(QStringLiteral("    REG_SZ    "));
    if (parts.size() == 2) wine.insert(parts[0], parts[1].trimmed());
  }
  ASSERT_FALSE(wine.isEmpty()) << out.toStdString();

  auto m = p.open();
  ASSERT_TRUE(m);
  quib_apptools2::Detect();
  TFontManager manager;
  TVirtualTreeModel tree;
  manager.ReadAll(&tree);
  QMap<QString, QString> rows;
  QSet<QString> typeFaces;
  QHash<QString, QMap<int, FcFace>> fcFiles;
  int zFiles = 0;
  for (const auto& child : tree.RootNode()->children) {
    const TTreeData_Font* row = child->Data<TTreeData_Font>();
    ASSERT_TRUE(row);
    rows.insert(row->ValueName, row->FileName);
    typeFaces.insert(row->TypeFace);
    if (!row->FileName.startsWith(QStringLiteral("Z:\\"), Qt::CaseInsensitive)) continue;
    ++zFiles;
    const QString host = row->FileName.mid(2).replace(u'\\', u'/');
    if (!fcFiles.contains(host)) fcFiles.insert(host, fontconfigFaces(host));
    const FcFace fc = fcFiles.value(host).value(row->Face);
    ASSERT_FALSE(fc.full.isEmpty()) << host.toStdString() << " face " << row->Face;
    const std::string where = host.toStdString() + " face " + std::to_string(row->Face);
    EXPECT_TRUE(fc.full.contains(row->TypeFace)) << where << ": " << row->TypeFace.toStdString();
    TFontInfoRec info;
    ASSERT_TRUE(ReadFontInfo(row->FileName, 0x409, info, row->Face)) << where;
    EXPECT_TRUE(fc.family.contains(info.FontSysName)) << where << ": " << info.FontSysName.toStdString();
    EXPECT_TRUE(fc.style.contains(info.FontSubfamily)) << where << ": " << info.FontSubfamily.toStdString();
  }
  // A bare file name lies in the Windows folder's Fonts, as Wine reads it.
  QMap<QString, QString> expected;
  for (auto it = wine.cbegin(); it != wine.cend(); ++it) expected.insert(it.key(), TFontManager::FileNameOf(it.value()));
  EXPECT_EQ(rows, expected);
  EXPECT_GT(zFiles, 0) << "Wine registered no host font";

  // Fonts of other kinds (Type 1, bitmaps) Wine does not register; a face whose name another
  // file took first is named by that file's row.
  const QString listed = run(QStringLiteral("fc-list"), {QStringLiteral("-f"), QStringLiteral("%{file}\\t%{fontformat}\\t%{fullname}\\n")});
  ASSERT_FALSE(listed.isEmpty());
  QStringList unnamed;
  for (const QString& line : listed.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split(u'\t');
    if (f.size() != 3 || (f[1] != QStringLiteral("TrueType") && f[1] != QStringLiteral("CFF"))) continue;
    if (!f[0].startsWith(QStringLiteral("/usr/share/fonts/")) && !f[0].startsWith(QStringLiteral("/usr/local/share/fonts/")))
      continue;
    const QStringList names = f[2].split(u',');
    if (std::none_of(names.cbegin(), names.cend(), [&](const QString& n) { return typeFaces.contains(n); }))
      unnamed << f[0] + u" (" + f[2] + u')';
  }
  EXPECT_TRUE(unnamed.isEmpty()) << "no row names: " << unnamed.join(QStringLiteral("; ")).toStdString();
}

// The routing page's table (WMI Win32_IP4RouteTable of the layer) against the kernel's main
// table as `ip` shows it; each interface index is the host's.
TEST(RealPrefixSIPages, RoutesAreTheHostsMainTable) {
  TRV_REQUIRE_WINE();
  QString ipTool = QStandardPaths::findExecutable(QStringLiteral("ip"));
  if (ipTool.isEmpty()) ipTool = QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
  if (ipTool.isEmpty()) {
    if (qEnvironmentVariableIsSet("CI")) FAIL() << "ip (iproute2) is required on CI";
    GTEST_SKIP() << "ip (iproute2) is not installed";
  }
  const QString ip = run(ipTool, {QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"),
                                                QStringLiteral("table"), QStringLiteral("main")});
  // Interface indexes as `ip -o link` numbers them ("2: eth0@if7: <...").
  QHash<QString, QString> indexOf;
  for (const QString& line : run(ipTool, {QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show")}).split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split(QStringLiteral(": "));
    if (f.size() > 1) indexOf.insert(f[1].section(u'@', 0, 0).trimmed(), f[0].trimmed());
  }
  ASSERT_FALSE(indexOf.isEmpty());
  QStringList expected;
  for (const QString& line : ip.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList w = line.split(u' ', Qt::SkipEmptyParts);
    if (w.isEmpty() || w[0] == QStringLiteral("unreachable") || w[0] == QStringLiteral("blackhole") ||
        w[0] == QStringLiteral("prohibit") || w[0] == QStringLiteral("throw"))
      continue;
    auto after = [&](const char* key) {
      const qsizetype at = w.indexOf(QLatin1String(key));
      return at >= 0 && at + 1 < w.size() ? w[at + 1] : QString();
    };
    const QString dest = w[0] == QStringLiteral("default") ? QStringLiteral("0.0.0.0/0")
                         : w[0].contains(u'/')             ? w[0]
                                                           : w[0] + QStringLiteral("/32");
    const int bits = dest.section(u'/', 1).toInt();
    const QString mask = QHostAddress(bits == 0 ? 0u : quint32(0xFFFFFFFFu << (32 - bits))).toString();
    const QString via = after("via").isEmpty() ? QStringLiteral("0.0.0.0") : after("via");
    const QString dev = after("dev");
    const QString metric = after("metric").isEmpty() ? QStringLiteral("0") : after("metric");
    expected << QStringList{dest.section(u'/', 0, 0), mask, via, indexOf.value(dev), metric}.join(u' ');
  }

  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  auto m = p.open();
  ASSERT_TRUE(m);
  const auto table = platform::Wmi::query(platform::Wmi::CIMV2, QStringLiteral("SELECT * FROM Win32_IP4RouteTable"));
  QStringList ours;
  if (!table.isEmpty()) {
    auto col = [&](const char* name) { return table[0].indexOf(QLatin1String(name)); };
    for (int r = 1; r < table.size(); ++r)
      ours << QStringList{table[r][col("Destination")], table[r][col("Mask")], table[r][col("NextHop")],
                          table[r][col("InterfaceIndex")], table[r][col("Metric1")]}
                  .join(u' ');
  }
  expected.sort();
  ours.sort();
  EXPECT_EQ(ours, expected);
}

// Wine's own audio codecs (built-in drivers without a version block): each shows its driver
// file and "unknown", never its bare alias or a version of 0.00.0.
TEST(RealPrefixSIPages, WinesAudioCodecsShowTheirFilesAndUnknownVersions) {
  using namespace Qt::StringLiterals;
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  auto m = p.open();
  const QList<platform::AcmDrivers::DriverDetails> drivers = platform::AcmDrivers::enumerate(true);
  QStringList aliases;
  for (const auto& d : drivers) {
    aliases << d.alias.toLower();
    const nogui_SIPages::AudioCodecText text = nogui_SIPages::AudioCodecTexts(d);
    EXPECT_FALSE(text.title.isEmpty()) << d.alias.toStdString();
    EXPECT_NE(text.title, d.alias.mid(6)) << d.alias.toStdString();
    for (const QString& line : text.lines) {
      EXPECT_NE(line, u"Version : 0.00.0"_s) << d.alias.toStdString();
      EXPECT_FALSE(line.endsWith(u" : "_s)) << d.alias.toStdString() << " " << line.toStdString();
    }
    if (d.alias.startsWith(u"msacm."_s, Qt::CaseInsensitive))
      EXPECT_TRUE(text.title.endsWith(u".acm"_s, Qt::CaseInsensitive)) << text.title.toStdString();
  }
  EXPECT_TRUE(aliases.contains(u"msacm.imaadpcm"_s)) << aliases.join(u' ').toStdString();
}
