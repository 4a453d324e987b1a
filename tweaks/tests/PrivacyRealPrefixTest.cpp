// The privacy manager on a real Wine prefix (switched to Windows 10): the secure preset and the
// reset through the window, every written row read back with Wine's own reg.exe, and the two
// backups imported with Wine's reg.exe giving the touched keys back as they were.
#include "tweaks/privacy/FormASWin10.h"

#include "foundation/MessageBoxes.h"
#include "foundation/QuibButton2.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/RealPrefix.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QCheckBox>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString kLsa = QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\Lsa");
const QString kTerminal = QStringLiteral("HKLM\\System\\CurrentControlSet\\Control\\Terminal Server");
const QString kLanman = QStringLiteral("HKLM\\System\\CurrentControlSet\\Services\\LanmanServer\\Parameters");
const QString kWinlogon = QStringLiteral("HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
const QString kExplorer = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer");
const QString kMedia = QStringLiteral("HKCU\\Software\\Microsoft\\MediaPlayer\\Preferences");
const QString kInet = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
const QString kIEMain = QStringLiteral("HKCU\\Software\\Microsoft\\Internet Explorer\\Main");
const QString kAlexa = QStringLiteral(
    "HKLM\\Software\\Microsoft\\Internet Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-00aa003c157a}");

// "TYPE DATA" of a value in what Wine's `reg query <key>` printed (the key's values, then its
// subkeys' names); "missing" when the key or the value is not there.
QString valueIn(const QString& listing, const QString& name) {
  if (listing.isNull())
    return QStringLiteral("missing");
  const QRegularExpression line(QStringLiteral("^\\s+") + QRegularExpression::escape(name) +
                                    QStringLiteral("\\s+(REG_\\w+)\\s+(.*?)\\s*$"),
                                QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  const auto m = line.match(listing);
  if (!m.hasMatch())
    return QStringLiteral("missing");
  return m.captured(1) + QLatin1Char(' ') + m.captured(2);
}

struct Row {
  QString key;
  const char* name;
  const char* state;
};

// One reg query per key (a Wine process start each), all its rows read from that.
void expectRows(testkit::RealPrefix& p, const QList<Row>& rows) {
  QHash<QString, QString> listings;
  for (const Row& r : rows) {
    if (!listings.contains(r.key)) {
      QString out;
      EXPECT_TRUE(p.regQuery({r.key}, &out)) << "Wine did not answer the query of " << qPrintable(r.key);
      listings.insert(r.key, out);
    }
    EXPECT_EQ(valueIn(listings.value(r.key), QLatin1String(r.name)), QLatin1String(r.state))
        << qPrintable(r.key) << " " << r.name;
  }
}

QString readRegFile(const QString& host) {
  QFile f(host);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  const QByteArray raw = f.readAll();
  const int skip = raw.startsWith("\xFF\xFE") ? 2 : 0;
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + skip), (raw.size() - skip) / 2);
}

} // namespace

TEST(PrivacyRealPrefix, SecurePresetThenResetReadBackAndRestoredByWine) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Win10);
  auto machine = p.open();
  tweaktest::DetectMachine();
  ASSERT_TRUE(quib_apptools2::IsWin10OrLater);
  machine->installShippedFiles();
  MessageBoxes::clearAnswers();
  MessageBoxes::clearLog();
  auto main = std::make_unique<testkit::HostStandIn>();
  ASSERT_TRUE(machine->flush());

  const QStringList touched = {kLsa, kTerminal, kLanman, kWinlogon, kExplorer, kMedia, kInet, kIEMain, kAlexa,
                               QStringLiteral("HKLM\\Software\\Microsoft\\PCHealth"),
                               QStringLiteral("HKLM\\Software\\Microsoft\\Windows Script Host")};
  // The whole registry in one Wine process, each key as reg export writes it.
  const testkit::RegistryExport first = p.exportRegistry();
  ASSERT_FALSE(first.isEmpty());
  QStringList before;
  for (const QString& key : touched)
    before << first.of(key);

  // Wine keeps the registry in its server while one runs: let it end before our writes, and
  // again between our writes and Wine's reads, so each side sees the other's files.
  const auto letWineGo = [&p] {
    p.startServer();
    p.stopServer();
  };
  letWineGo();
  {
    TForm_ASWin10 w;
    const bool lanman = w.Box(14)->isEnabled();
    MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
    w.QuibButton_SetToSecureSettings->Click();
    ASSERT_TRUE(machine->flush());
    // Boxes the preset found at its choice already are not written: their values stay missing.
    QList<Row> secure = {
        {kLsa, "RestrictAnonymous", "REG_DWORD 0x1"},          {kLsa, "RestrictAnonymousSam", "REG_DWORD 0x1"},
        {kTerminal, "fDenyTSConnections", "missing"},         {kTerminal, "fAllowToGetHelp", "missing"},
        {kTerminal, "fAllowFullControl", "REG_DWORD 0x0"},    {kWinlogon, "AllocateFloppies", "missing"},
        {kExplorer, "ClearRecentDocsOnExit", "REG_DWORD 0x1"}, {kMedia, "UpgradeCodecPrompt", "REG_DWORD 0x0"},
        {kMedia, "SendUserGUID", "REG_BINARY 00"},            {kMedia, "SilentAcquisition", "REG_BINARY 00"},
        {kMedia, "DisableMRU", "REG_BINARY 01"},              {kMedia, "MetadataRetrieval", "REG_DWORD 0x0"},
        {kMedia, "UsageTracking", "REG_DWORD 0x0"},           {kMedia, "AutoAddMusicToLibrary", "REG_DWORD 0x0"},
        {kMedia, "StartInMediaGuide", "REG_DWORD 0x0"},       {kInet, "EnableNegotiate", "REG_DWORD 0x0"},
        {kIEMain, "Use FormSuggest", "missing"},              {kIEMain, "IEWatsonEnabled", "REG_DWORD 0x0"},
    };
    if (lanman)
      secure.append({kLanman, "AutoShareWks", "REG_DWORD 0x0"});
    expectRows(p, secure);
    // Services the prefix lacks got no key of their own.
    for (int row : {3, 11, 15, 16})
      if (!w.Box(row)->isEnabled()) {
        QString listing;
        EXPECT_TRUE(p.regQuery({QStringLiteral("HKLM\\System\\CurrentControlSet\\Services\\") +
                                (row == 3 ? QStringLiteral("RasMan") : row == 16 ? QStringLiteral("WERSVc") : QStringLiteral("W32Time"))},
                               &listing)) << row;
        EXPECT_TRUE(listing.isNull()) << row;
      }

    letWineGo();
    MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
    w.QuibButton_SetToDefaults->Click();
    ASSERT_TRUE(machine->flush());
    QList<Row> reset = {
        {kLsa, "RestrictAnonymous", "REG_DWORD 0x0"},          {kTerminal, "fDenyTSConnections", "missing"},
        {kTerminal, "fAllowFullControl", "REG_DWORD 0x1"},    {kExplorer, "ClearRecentDocsOnExit", "missing"},
        {kMedia, "SendUserGUID", "REG_BINARY 01"},            {kMedia, "DisableMRU", "REG_BINARY 00"},
        {kMedia, "UsageTracking", "REG_DWORD 0x1"},           {kInet, "EnableNegotiate", "REG_DWORD 0x1"},
        {kAlexa, "ButtonText", "REG_SZ @shdoclc.dll,-866"},
        {kAlexa, "clsid", "REG_SZ {1FBA04EE-3024-11D2-8F1F-0000F87ABD16}"},
        {kAlexa, "HotIcon", "REG_SZ ,4"},                     {kAlexa, "Icon", "REG_SZ ,4"},
        {kAlexa, "MenuStatusBar", "REG_SZ @shdoclc.dll,-865"}, {kAlexa, "MenuText", "REG_SZ @shdoclc.dll,-864"},
        {kAlexa, "Script", "REG_BINARY 2553797374656D526F6F74255C7765625C72656C617465642E68746D00"},
    };
    if (lanman)
      reset.append({kLanman, "AutoShareWks", "missing"});
    expectRows(p, reset);
  }
  main.reset();

  // The two backups, newest first, through Wine's reg import.
  const QString folder = platform::WinPath::toHost(platform::Machine::appFolderWindowsPath() + QStringLiteral("\\Backups"));
  QStringList regs = QDir(folder).entryList({QStringLiteral("PRIVACY_*.reg")}, QDir::Files, QDir::Name);
  ASSERT_EQ(regs.size(), 2);
  std::reverse(regs.begin(), regs.end());
  for (const QString& r : regs)
    ASSERT_EQ(p.regImport(readRegFile(folder + QLatin1Char('/') + r)), 0) << qPrintable(r);
  const testkit::RegistryExport restored = p.exportRegistry();
  ASSERT_FALSE(restored.isEmpty());
  for (int i = 0; i < touched.size(); ++i)
    EXPECT_EQ(restored.of(touched[i]), before[i]) << qPrintable(touched[i]);
}
