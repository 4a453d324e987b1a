// Internet Explorer add-ons on a prefix made by Wine itself, registered by Wine's own reg.exe
// and naming Wine's own libraries: listed once per view with the texts of their version
// resources when the layer finds them, and removed from the view they were found in.
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/VirtualTree.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/stripeskins.h"
#include "management/addons/FormZQ7Toolbars.h"
#include "management/addons/nogui_Toolbars.h"
#include "management/ratings/nogui_Rating.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/RealPrefix.h"

#include <QCryptographicHash>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Registers one helper in the 64-bit view and one toolbar in the 32-bit view, then checks that the
// model finds both, reads their texts and removes the toolbar from the 32-bit view.
TEST(RealPrefixAddons, InternetExplorerEntriesOfWinesReg) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  // Made-up class ids, by which the test picks its own entries out of whatever else the prefix
  // lists.
  const QString bho = QStringLiteral("{5C1A7E1B-0000-4000-8000-00000000B401}");
  const QString toolbar = QStringLiteral("{5C1A7E1B-0000-4000-8000-00000000B402}");
  const QString bhoKey = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects\\") + bho;
  // Each entry needs two registrations: its place in Internet Explorer's list and the
  // InprocServer32 key that names its DLL. The helper is a key of its own, with its text as the
  // default value (/ve), while the toolbar is a value named by its id (/v). Removal therefore
  // counts a value for the toolbar. The /f switch keeps reg from asking before it overwrites.
  const QList<QStringList> adds = {
      {QStringLiteral("reg"), QStringLiteral("add"), bhoKey, QStringLiteral("/ve"), QStringLiteral("/d"), QStringLiteral("Helper"), QStringLiteral("/f"), QStringLiteral("/reg:64")},
      {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKLM\\Software\\Classes\\CLSID\\") + bho + QStringLiteral("\\InprocServer32"),
       QStringLiteral("/ve"), QStringLiteral("/d"), QStringLiteral("C:\\windows\\system32\\shdocvw.dll"), QStringLiteral("/f"), QStringLiteral("/reg:64")},
      {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKLM\\Software\\Microsoft\\Internet Explorer\\Toolbar"), QStringLiteral("/v"),
       toolbar, QStringLiteral("/d"), QStringLiteral("Wine toolbar"), QStringLiteral("/f"), QStringLiteral("/reg:32")},
      {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKLM\\Software\\Classes\\CLSID\\") + toolbar + QStringLiteral("\\InprocServer32"),
       QStringLiteral("/ve"), QStringLiteral("/d"), QStringLiteral("C:\\windows\\syswow64\\ieframe.dll"), QStringLiteral("/f"), QStringLiteral("/reg:32")},
  };
  for (const QStringList& args : adds)
    ASSERT_EQ(prefix.wine(args), 0) << qPrintable(args.join(u' '));
  // The Wine server keeps registry changes in memory and saves them to the prefix's files at the
  // latest when it ends, so the prefix is opened only after that.
  prefix.waitServerEnd();

  auto machine = prefix.open();
  quib_apptools2::Detect();
  // This is process-wide state; a user id left by another test would carry over into the searches.
  global::InteractiveUserSID.clear();
  TToolBars m;
  // Each search runs once per flag value so that both registry views are covered; the results
  // gather in m.Items.
  m.Search_IE_Toolbars(true);
  m.Search_IE_BHO(true);
  m.Search_IE_Toolbars(false);
  m.Search_IE_BHO(false);
  const TTreeData_ToolBar* foundBho = nullptr;
  const TTreeData_ToolBar* foundToolbar = nullptr;
  // The pointers lead into m.Items and hold only while that list isn't changed.
  for (const TTreeData_ToolBar& d : m.Items) {
    if (d.CLSID == bho)
      foundBho = &d;
    if (d.CLSID == toolbar)
      foundToolbar = &d;
  }
  ASSERT_NE(foundBho, nullptr);
  ASSERT_NE(foundToolbar, nullptr);
  EXPECT_FALSE(foundBho->is_32Bit);
  EXPECT_TRUE(foundToolbar->is_32Bit);
  EXPECT_EQ(foundBho->DisplayName, QStringLiteral("Helper"));
  EXPECT_EQ(foundToolbar->DisplayName, QStringLiteral("Wine toolbar"));
  std::printf("BHO: %s | %s | %s\n", qPrintable(foundBho->FileDesc), qPrintable(foundBho->FileCompany), qPrintable(foundBho->FileVersion));
  // The 64-bit entry's texts are those of Wine's own System32 file, whether or not the prefix
  // has WOW64 (Debian's 64-bit Wine leaves SysWOW64 empty; the program then reads as a 64-bit
  // process would).
  const bool previous = platform::WinPath::setFsRedirection(false);
  const QString nativeDesc = Toolbars_GetFileInfo(QStringLiteral("C:\\windows\\system32\\shdocvw.dll"), QStringLiteral("FileDescription"));
  const QString nativeVersion = Toolbars_GetFileInfo(QStringLiteral("C:\\windows\\system32\\shdocvw.dll"), QStringLiteral("FileVersion"));
  platform::WinPath::setFsRedirection(previous);
  // An empty description would make the endsWith check below pass on the bracket and space alone.
  ASSERT_FALSE(nativeDesc.isEmpty());
  if (!machine->hasWow64()) {
    // The listed description carries a bracketed prefix before the text from the file, so only its
    // end is compared; the version has no prefix and must match in full.
    EXPECT_TRUE(foundBho->FileDesc.endsWith(u"] " + nativeDesc)) << qPrintable(foundBho->FileDesc);
    EXPECT_EQ(foundBho->FileVersion, nativeVersion);
  }

  qint64 files = 0, bytes = 0, keys = 0, values = 0, other = 0;
  // A copy, so that the entry stays valid whatever the removal does to m.Items.
  const TTreeData_ToolBar tb = *foundToolbar;
  EXPECT_TRUE(m.UninstallThis(tb, files, bytes, keys, values, other));
  // The toolbar is a single registry value, so the count must be exactly one.
  EXPECT_EQ(values, 1);
  // The 32-bit view of HKLM\Software is stored under Wow6432Node, so this looks at the place that
  // reg filled with /reg:32.
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Wow6432Node\\Microsoft\\Internet Explorer\\Toolbar"), toolbar));
}

} // namespace

// Real browsers: Debian's chromium installs a packed extension with localised texts into its own
// profile, firefox-esr records an add-on in its own; both profiles go where the Windows browsers
// keep theirs inside a Wine prefix, IE entries come from Wine's reg.exe. The model lists each
// with the texts the browsers recorded, removes them, and the browsers open their profiles again.
// The browsers run headless with their proxy on loopback and background networking off.
namespace {

// The browsers are not part of the test machine's packages (two runs of each take minutes on a
// loaded machine): without them the check is skipped, on CI as well.
#define TRV_REQUIRE_BROWSERS()                                                                   \
  do {                                                                                           \
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty() ||                \
        QStandardPaths::findExecutable(QStringLiteral("firefox-esr")).isEmpty() ||             \
        QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())                   \
      GTEST_SKIP() << "chromium, firefox-esr or openssl is not installed";                     \
  } while (0)

// Creates missing parent folders first, so callers can name paths in folders that don't exist yet.
// A failed assertion here leaves only this helper, not the test that called it.
void writeText(const QString& file, const QByteArray& text) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(file);
  f.write(text);
}

// A missing or unreadable file reads as empty. The polling in firefox() relies on this, because it
// asks for files the browser hasn't written yet.
QByteArray readText(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Copies recursively and stops at the first failure, leaving what was copied so far. QFile::copy
// doesn't overwrite, so the target must not already hold files of the same name.
bool copyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  // Hidden and System are needed to get dot files and special entries as well, which a plain
  // listing leaves out.
  const QFileInfoList entries = QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& e : entries) {
    const QString target = to + u'/' + e.fileName();
    // Tested before isDir, because isDir follows a link to its target.
    if (e.isSymLink())
      continue;  // the browsers' lock links
    if (e.isDir()) {
      if (!copyTree(e.filePath(), target))
        return false;
    } else if (!QFile::copy(e.filePath(), target)) {
      return false;
    }
  }
  return true;
}

// Starts both browsers with one shared environment and keeps the output of the last run for
// failure messages. chromium() and firefox() only add their arguments and, for Firefox, the
// condition that ends the run; run() does the waiting and stopping.
class Browsers {
public:
  explicit Browsers(const QString& root) : root(root) {
    QDir().mkpath(root + QStringLiteral("/home"));
    // The environment starts out empty, so a browser sees just the variables inserted here and
    // nothing else of the caller's session. Home and the XDG folders point below the test's root,
    // which keeps the user's own profiles out of reach.
    env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/home/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home/.local/share"));
    // Without it, the browsers' start scripts could not find the tools they call.
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
  }

  // Runs a browser under `timeout`, which signals its whole process group; `done` ends it early.
  int run(const QString& program, const QStringList& args, int seconds, const std::function<bool()>& done = {}) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // With 90 seconds this runs "timeout -k 5 90 chromium ...": a polite end after 90 seconds and
    // a kill 5 seconds later. A browser that hangs thus gives timeout's own nonzero code, 124 in
    // the plain case, and fails a check for 0.
    p.start(QStringLiteral("timeout"), QStringList{QStringLiteral("-k"), QStringLiteral("5"), QString::number(seconds), program} + args);
    if (!p.waitForStarted(10000))
      return -1;
    // Wakes every 250 ms to ask done; without a done function it just waits until timeout or the
    // browser ends.
    while (!p.waitForFinished(250)) {
      if (done && done()) {
        QThread::msleep(1500);  // let it finish writing
        // This signals the timeout process, which passes it on to the browser. The exit code is
        // then that of a stopped run, so the callers of firefox() look at the profile's files
        // instead.
        p.terminate();
        p.waitForFinished(20000);
        break;
      }
    }
    // Reached with a live process only if the stop above took more than 20 seconds.
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished(5000);
    }
    // Standard output and errors are merged here. Each started run replaces the text, so it must
    // be used before the next one.
    lastOutput = p.readAll();
    // A crash gives -1, as does a program that couldn't be started, so neither can be taken for
    // exit code 0.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  // The caller's arguments come last and must be ones that make Chromium end by itself, such as a
  // screenshot or packing, since no done function is passed. Chromium refuses to run as root
  // unless --no-sandbox is given.
  int chromium(const QString& userData, const QStringList& more) {
    return run(QStringLiteral("chromium"),
               QStringList{QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--no-first-run"),
                           QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                           QStringLiteral("--disable-sync"), QStringLiteral("--no-pings"), QStringLiteral("--proxy-server=127.0.0.1:9"),
                           QStringLiteral("--user-data-dir=") + userData} +
                   more,
               90);
  }

  // Firefox runs until its start is done and, with an add-on named, until it has recorded that
  // add-on as active (the first save of a start still lists every add-on inactive).
  int firefox(const QString& profile, const QString& activeAddon = {}) {
    const QString checkpoints = profile + QStringLiteral("/sessionCheckpoints.json");
    const QString extensions = profile + QStringLiteral("/extensions.json");
    // The profile may have been started before, and a checkpoint file left from that run would end
    // the new one at once.
    QFile::remove(checkpoints);
    return run(QStringLiteral("firefox-esr"),
               {QStringLiteral("--headless"), QStringLiteral("--no-remote"), QStringLiteral("--profile"), profile, QStringLiteral("about:blank")}, 90,
               [checkpoints, extensions, activeAddon] {
                 // Firefox adds this name to the file once its start has got that far; until then
                 // the poll goes on.
                 if (!readText(checkpoints).contains("final-ui-startup"))
                   return false;
                 if (activeAddon.isEmpty())
                   return true;
                 // A file that is missing or only half written parses to an empty document, hence
                 // an empty list, and the next poll tries again.
                 const QJsonArray addons = QJsonDocument::fromJson(readText(extensions)).object().value(QStringLiteral("addons")).toArray();
                 for (const QJsonValue& a : addons)
                   if (a.toObject().value(QStringLiteral("id")).toString() == activeAddon)
                     return a.toObject().value(QStringLiteral("active")).toBool();
                 // The add-on isn't recorded yet. If it never is, the run ends at the 90-second
                 // limit and the caller's own check reports it.
                 return false;
               });
  }

  // Firefox applies user.js at each start, so the settings hold for the first run and again when
  // the profile is reopened. Most of them keep it off the network. The autoDisableScopes and
  // signature settings matter to the test itself: without them the unsigned add-on placed in the
  // profile would not become active, and firefox() would wait in vain.
  static void writeUserJs(const QString& profile) {
    writeText(profile + QStringLiteral("/user.js"), R"(user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1");
user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1");
user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.socks", "127.0.0.1");
user_pref("network.proxy.socks_port", 9);
user_pref("network.proxy.no_proxies_on", "");
user_pref("network.proxy.allow_hijacking_localhost", true);
user_pref("network.dns.disablePrefetch", true);
user_pref("network.prefetch-next", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("app.update.enabled", false);
user_pref("app.update.auto", false);
user_pref("app.normandy.enabled", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("toolkit.telemetry.unified", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("extensions.blocklist.enabled", false);
user_pref("extensions.systemAddon.update.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("services.settings.server", "http://127.0.0.1:9/");
user_pref("media.gmp-manager.url", "http://127.0.0.1:9/");
user_pref("browser.startup.page", 0);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("extensions.autoDisableScopes", 0);
user_pref("extensions.enabledScopes", 15);
user_pref("xpinstall.signatures.required", false);
)");
  }

  QString root;
  QProcessEnvironment env;
  // Streamed into the assertions, as a browser's exit code alone says little.
  QByteArray lastOutput;
};

// Chromium's id of a packed extension: the first 16 bytes of the SHA-256 of its public key, as a..p.
QString extensionId(const QString& pem) {
  QProcess p;
  // Chromium's key file holds the private key; openssl derives the public key from it and writes
  // it in binary form to standard output, which is what gets hashed.
  p.start(QStringLiteral("openssl"), {QStringLiteral("pkey"), QStringLiteral("-in"), pem, QStringLiteral("-pubout"), QStringLiteral("-outform"), QStringLiteral("DER")});
  // Any failure gives an empty id, which the caller's check for 32 characters catches.
  if (!p.waitForFinished(30000) || p.exitCode() != 0)
    return {};
  const QByteArray hash = QCryptographicHash::hash(p.readAllStandardOutput(), QCryptographicHash::Sha256).left(16);
  QString id;
  for (char c : hash) {
    // Each byte gives two letters, high half first: 0x3F becomes 3 and 15, hence "dp". Sixteen
    // bytes make 32 letters.
    id += QChar(u'a' + ((uchar(c) >> 4) & 15));
    id += QChar(u'a' + (uchar(c) & 15));
  }
  return id;
}

// The id alone is not enough, since the same extension sits in three browsers. The result points
// into m.Items, so it is valid only while that list is unchanged, and it is null if nothing
// matches.
const TTreeData_ToolBar* findItem(const TToolBars& m, const QString& id, TBrowser browser) {
  for (const TTreeData_ToolBar& d : m.Items)
    if (d.CLSID == id && d.Browser == browser)
      return &d;
  return nullptr;
}

} // namespace

// Goes through the whole life of an add-on: the browsers pack, install and record it, the profiles
// are copied into the prefix, the model and the page list it, the model removes it, and the
// browsers start on what is left. The early assertions check that each stage produced its input,
// so a later failure points at the code under test.
TEST(RealPrefixAddons, ProfilesOfRealBrowsersListedAndRemoved) {
  TRV_REQUIRE_WINE();
  TRV_REQUIRE_BROWSERS();
  // Holds the browsers' homes, profiles and packages, and deletes them all when the test ends.
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString root = tmp.path();
  Browsers b(root);

  // A packed extension whose name and description come from its default_locale catalogue.
  const QString src = root + QStringLiteral("/crane");
  // The manifest holds only placeholders for name and description. With "de" as default_locale the
  // German texts are expected; the English catalogue is there so that picking the wrong one shows.
  writeText(src + QStringLiteral("/manifest.json"), R"({
  "manifest_version": 3,
  "name": "__MSG_extName__",
  "description": "__MSG_extDesc__",
  "version": "1.2.3",
  "author": "Kranich Werkstatt",
  "default_locale": "de"
})");
  writeText(src + QStringLiteral("/_locales/de/messages.json"),
            R"({"extName":{"message":"Testerweiterung Kranich"},"extDesc":{"message":"Beschreibung aus dem deutschen Katalog"}})");
  writeText(src + QStringLiteral("/_locales/en/messages.json"),
            R"({"extName":{"message":"Crane test extension"},"extDesc":{"message":"Description from the English catalogue"}})");
  // Chromium writes the package and its new private key next to the source folder, as crane.crx
  // and crane.pem. It gets a user-data folder of its own, so the one used for installing starts
  // out fresh.
  ASSERT_EQ(b.chromium(root + QStringLiteral("/pack"), {QStringLiteral("--pack-extension=") + src}), 0) << b.lastOutput.constData();
  const QString crx = root + QStringLiteral("/crane.crx");
  ASSERT_TRUE(QFileInfo::exists(crx)) << b.lastOutput.constData();
  const QString id = extensionId(root + QStringLiteral("/crane.pem"));
  // The id names the file below, so a wrong or empty one would keep Chromium from installing
  // anything.
  ASSERT_EQ(id.size(), 32);

  // Chromium installs it itself, as an external extension of its user-data folder.
  const QString ud = root + QStringLiteral("/chromium");
  // Chromium looks here at start for files named by extension id. The version must agree with the
  // one in the package's manifest.
  writeText(ud + QStringLiteral("/External Extensions/") + id + QStringLiteral(".json"),
            QStringLiteral(R"({"external_crx":"%1","external_version":"1.2.3"})").arg(crx).toUtf8());
  // Taking a screenshot makes the headless run end by itself, after it has started with this
  // profile and installed the extension.
  ASSERT_EQ(b.chromium(ud, {QStringLiteral("--screenshot=") + root + QStringLiteral("/shot.png"), QStringLiteral("about:blank")}), 0)
      << b.lastOutput.constData();
  const QString installed = ud + QStringLiteral("/Default/Extensions/") + id;
  const QStringList versions = QDir(installed).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  // Exactly one version folder is expected below the id, so first() is the installed one.
  ASSERT_EQ(versions.size(), 1) << qPrintable(installed);
  // The installed manifest still has the placeholder, so the readable name listed later must have
  // been looked up in the catalogue.
  ASSERT_TRUE(readText(installed + u'/' + versions.first() + QStringLiteral("/manifest.json")).contains("__MSG_extName__"));
  ASSERT_TRUE(readText(ud + QStringLiteral("/Default/Preferences")).contains(id.toUtf8()));

  // Firefox records an unsigned add-on placed in its profile.
  const QString ffp = root + QStringLiteral("/firefox");
  const QString addonId = QStringLiteral("crane@kranich.test");
  // Has to be there before the first start, or Firefox would run with its default network
  // settings.
  Browsers::writeUserJs(ffp);
  {
    // The Python script doesn't create folders, so the target must exist first.
    QDir().mkpath(ffp + QStringLiteral("/extensions"));
    // A stored zip with the one manifest member: an unsigned .xpi.
    const QByteArray manifest = R"({"manifest_version":2,"name":"Crane add-on","version":"2.5.1",)"
                                R"("description":"An add-on for the add-ons page","author":"Kranich Werkstatt",)"
                                R"("browser_specific_settings":{"gecko":{"id":"crane@kranich.test"}}})";
    QProcess zip;
    zip.setWorkingDirectory(root);
    writeText(root + QStringLiteral("/xpi/manifest.json"), manifest);
    // Started inside the folder, the script adds manifest.json by its bare name, which puts it at
    // the root of the archive where Firefox looks for it.
    zip.setWorkingDirectory(root + QStringLiteral("/xpi"));
    // Firefox expects a packed add-on in this folder to be named after its id, the same one as in
    // the manifest.
    zip.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                          QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); z.write('manifest.json'); z.close()"),
                                          ffp + QStringLiteral("/extensions/") + addonId + QStringLiteral(".xpi")});
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0);
  }
  // The exit code is left aside because the run is normally stopped from outside; the recorded
  // path checked below shows whether it worked.
  b.firefox(ffp, addonId);
  QByteArray ffJson = readText(ffp + QStringLiteral("/extensions.json"));
  // Kept as bytes because it is searched for, and later replaced, in the raw JSON text.
  const QByteArray hostXpi = (ffp + QStringLiteral("/extensions/") + addonId + QStringLiteral(".xpi")).toUtf8();
  ASSERT_TRUE(ffJson.contains(QByteArray("\"path\":\"" + hostXpi + "\""))) << b.lastOutput.constData();

  // The prefix: the Chromium profile where Chrome, Edge and Opera keep theirs, the Firefox
  // profile with its paths as a Windows Firefox writes them, IE entries naming Wine's own DLLs.
  testkit::RealPrefix prefix;
  const QString bho = QStringLiteral("{5C1A7E1B-0000-4000-8000-00000000B411}");
  const QString toolbar = QStringLiteral("{5C1A7E1B-0000-4000-8000-00000000B412}");
  const QString clsid = QStringLiteral("HKLM\\Software\\Classes\\CLSID\\");
  // One helper key and one toolbar value, again in different views. The removal counts further
  // down rest on this: one key and one value.
  const QList<QStringList> adds = {
      {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects\\") + bho,
       QStringLiteral("/ve"), QStringLiteral("/d"), QStringLiteral("Wine helper"), QStringLiteral("/f"), QStringLiteral("/reg:64")},
      {QStringLiteral("reg"), QStringLiteral("add"), clsid + bho + QStringLiteral("\\InprocServer32"), QStringLiteral("/ve"), QStringLiteral("/d"),
       QStringLiteral("C:\\windows\\system32\\shdocvw.dll"), QStringLiteral("/f"), QStringLiteral("/reg:64")},
      {QStringLiteral("reg"), QStringLiteral("add"), QStringLiteral("HKLM\\Software\\Microsoft\\Internet Explorer\\Toolbar"), QStringLiteral("/v"), toolbar,
       QStringLiteral("/d"), QStringLiteral("Wine toolbar"), QStringLiteral("/f"), QStringLiteral("/reg:32")},
      {QStringLiteral("reg"), QStringLiteral("add"), clsid + toolbar + QStringLiteral("\\InprocServer32"), QStringLiteral("/ve"), QStringLiteral("/d"),
       QStringLiteral("C:\\windows\\syswow64\\ieframe.dll"), QStringLiteral("/f"), QStringLiteral("/reg:32")},
  };
  for (const QStringList& args : adds)
    ASSERT_EQ(prefix.wine(args), 0) << qPrintable(args.join(u' '));
  prefix.waitServerEnd();

  auto machine = prefix.open();
  quib_apptools2::Detect();
  global::InteractiveUserSID.clear();
  // Names are appended below without a separator, so both folders have to end in a backslash.
  const QString local = Get_LocalAppDataFolder();
  const QString roaming = Get_AppDataFolder();
  ASSERT_FALSE(local.isEmpty());
  ASSERT_FALSE(roaming.isEmpty());
  // The model works with Windows paths, while Qt's file classes here need the matching path on the
  // host.
  auto host = [](const QString& windowsPath) { return platform::WinPath::toHost(windowsPath); };
  const QString chromeProfile = local + QStringLiteral("Google\\Chrome\\User Data\\Default");
  const QString edgeProfile = local + QStringLiteral("Microsoft\\Edge\\User Data\\Default");
  // Opera keeps its profile files directly in this folder, under the roaming data and without a
  // Default level.
  const QString operaProfile = roaming + QStringLiteral("Opera Software\\Opera Stable");
  // The same profile goes in three times, so one id must be listed three times and told apart by
  // browser.
  for (const QString& p : {chromeProfile, edgeProfile, operaProfile})
    ASSERT_TRUE(copyTree(ud + QStringLiteral("/Default"), host(p))) << qPrintable(p);
  const QString ffWindows = roaming + QStringLiteral("Mozilla\\Firefox\\Profiles\\k3an1ch.default-release");
  ASSERT_TRUE(copyTree(ffp, host(ffWindows)));
  const QString winXpi = ffWindows + QStringLiteral("\\extensions\\") + addonId + QStringLiteral(".xpi");
  QByteArray winJson = ffJson;
  winJson.replace(QByteArray("\"path\":\"" + hostXpi + "\""),
                  QByteArray("\"path\":\"" + QString(winXpi).replace(u'\\', QStringLiteral("\\\\")).toUtf8() + "\""));
  winJson.replace(QByteArray("jar:file://" + hostXpi), QByteArray("jar:file:///" + QString(winXpi).replace(u'\\', u'/').toUtf8()));
  // If neither pattern matched, the profile would keep host paths and the later checks would
  // mislead.
  ASSERT_NE(winJson, ffJson);
  // Replaces the extensions.json that came along with the copied profile.
  writeText(host(ffWindows + QStringLiteral("\\extensions.json")), winJson);

  TToolBars m;
  // Run only now that profiles and registry entries are all in place.
  m.Search_all();
  for (TBrowser browser : {browser_Chrome, browser_EdgeChrome, browser_Opera}) {
    SCOPED_TRACE(int(browser));
    const TTreeData_ToolBar* d = findItem(m, id, browser);
    ASSERT_NE(d, nullptr);
    // The company comes from the manifest's author field, and name and description from the German
    // catalogue, though the manifest itself names neither.
    EXPECT_EQ(d->DisplayName, QStringLiteral("Testerweiterung Kranich"));
    EXPECT_EQ(d->FileDesc, QStringLiteral("Beschreibung aus dem deutschen Katalog"));
    EXPECT_EQ(d->FileVersion, QStringLiteral("1.2.3"));
    EXPECT_EQ(d->FileCompany, QStringLiteral("Kranich Werkstatt"));
  }
  const TTreeData_ToolBar* ff = findItem(m, addonId, browser_FireFox);
  ASSERT_NE(ff, nullptr);
  EXPECT_EQ(ff->DisplayName, QStringLiteral("Crane add-on"));
  EXPECT_EQ(ff->FileDesc, QStringLiteral("An add-on for the add-ons page"));
  EXPECT_EQ(ff->FileCompany, QStringLiteral("Kranich Werkstatt"));
  EXPECT_EQ(ff->FileVersion, QStringLiteral("2.5.1"));
  // Holds because firefox() waited until the add-on was recorded as active.
  EXPECT_FALSE(ff->Deactivated);
  // Windows paths don't depend on case, so a different spelling of a folder is accepted.
  EXPECT_EQ(ff->FullPath.compare(winXpi, Qt::CaseInsensitive), 0) << qPrintable(ff->FullPath);
  // Firefox's own add-ons, as firefox-esr recorded them in the profile, are not offered for
  // removal (Firefox loads them again whatever the profile says); nor is the default theme.
  EXPECT_EQ(findItem(m, QStringLiteral("default-theme@mozilla.org"), browser_FireFox), nullptr);
  int ownAddons = 0;
  {
    // Read from the JSON as Firefox wrote it; the later path changes don't touch ids or locations.
    const QJsonArray recorded = QJsonDocument::fromJson(ffJson).object().value(QStringLiteral("addons")).toArray();
    for (const QJsonValue& a : recorded) {
      const QString location = a.toObject().value(QStringLiteral("location")).toString();
      const QString recordedId = a.toObject().value(QStringLiteral("id")).toString();
      // This is the location of add-ons in the profile's own folder, such as the one under test;
      // everything else recorded here must be Firefox's own.
      if (location == QLatin1String("app-profile"))
        continue;
      ++ownAddons;
      EXPECT_TRUE(nogui_Toolbars::IsFireFoxOwnAddon(location)) << qPrintable(recordedId) << " " << qPrintable(location);
      EXPECT_EQ(findItem(m, recordedId, browser_FireFox), nullptr) << qPrintable(recordedId);
    }
  }
  // Without any such add-on the loop above would have checked nothing and still passed.
  EXPECT_GT(ownAddons, 0) << "firefox-esr recorded none of its own add-ons";
  std::printf("firefox's own add-ons left out: %d\n", ownAddons);
  const TTreeData_ToolBar* ieBho = findItem(m, bho, browser_ie);
  const TTreeData_ToolBar* ieToolbar = findItem(m, toolbar, browser_ie);
  ASSERT_NE(ieBho, nullptr);
  ASSERT_NE(ieToolbar, nullptr);
  EXPECT_EQ(ieBho->DisplayName, QStringLiteral("Wine helper"));
  EXPECT_EQ(ieToolbar->DisplayName, QStringLiteral("Wine toolbar"));
  EXPECT_TRUE(ieToolbar->is_32Bit);
  std::printf("chromium: %s | %s | %s | %s\nfirefox: %s | %s | %s\nIE helper: %s | %s | %s\n", qPrintable(id),
              qPrintable(findItem(m, id, browser_Chrome)->DisplayName), qPrintable(findItem(m, id, browser_Chrome)->FileDesc),
              qPrintable(findItem(m, id, browser_Chrome)->RelevantFolder), qPrintable(ff->DisplayName), qPrintable(ff->FullPath),
              qPrintable(ff->FileDesc), qPrintable(ieBho->FullPath), qPrintable(ieBho->FileDesc), qPrintable(ieBho->FileCompany));

  // The add-ons page lists the same texts. Its rating address is on loopback, downloads off.
  {
    // The skin folder and its stripe.png, loaded below, have to exist in the prefix first.
    ASSERT_TRUE(machine->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    TStripeSkinner stripe;
    stripe.LoadFromStripeFile(host(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    // A global pointer to a local object; it must outlive the form, and it is cleared before the
    // object goes out of scope.
    MainStripe = &stripe;
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, nogui_Rating::RatingsAddressValue,
                              QStringLiteral("http://127.0.0.1:9/"));
    testkit::OptionsRoad road;
    road.options()->CheckBox_AutoDownload_ToolBars->setChecked(false);
    {
      TForm_ZQ7Toolbars form;
      // Keeps the timer from firing while the loop below processes events, so the one Refresh is
      // what fills the list.
      form.QuibThreadTimer_Starter->setEnabled(false);
      form.MenuItem_Refresh->trigger();
      QElapsedTimer t;
      t.start();
      // Six entries are expected: three copies of the Chromium extension, one Firefox add-on and
      // two from Internet Explorer. Events must be processed for the list to fill. After 30
      // seconds the loop gives up, and the count below reports the shortage.
      while (form.NodeCount() < 6 && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QCoreApplication::processEvents();
      int seen = 0;
      for (TVirtualNode* n : form.VirtualDrawTree_ToolBars->Model()->AllNodes()) {
        const TTreeData_ToolBar* d = form.NodeData(n);
        // May be null for nodes the test didn't create, so it is asserted only after those are
        // skipped.
        const TTreeData_ToolBar* model = d ? findItem(m, d->CLSID, d->Browser) : nullptr;
        if (!d || (d->CLSID != id && d->CLSID != addonId && d->CLSID != bho && d->CLSID != toolbar))
          continue;
        ++seen;
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(d->DisplayName, model->DisplayName);
        EXPECT_EQ(d->FileDesc, model->FileDesc);
        EXPECT_EQ(d->FileCompany, model->FileCompany);
        EXPECT_EQ(d->FileVersion, model->FileVersion);
      }
      // Guards against the comparisons above being skipped because a node was absent.
      EXPECT_EQ(seen, 6);
    }
    MainStripe = nullptr;
  }

  // Removal, as the page does it: a registry backup first for IE and Firefox.
  std::vector<TTreeData_ToolBar> work;
  // Copies, not pointers: ids and browsers are needed after the removals, which may change
  // m.Items.
  for (TBrowser browser : {browser_Chrome, browser_EdgeChrome, browser_Opera})
    work.push_back(*findItem(m, id, browser));
  work.push_back(*ff);
  work.push_back(*ieBho);
  work.push_back(*ieToolbar);
  // Opened before the first removal and closed after the last, so one backup spans all six.
  ASSERT_TRUE(m.Begin_RegistryBackup(QStringLiteral("real browsers")));
  // The counters are passed by reference and add up over all the removals.
  qint64 files = 0, bytes = 0, keys = 0, values = 0, other = 0;
  for (const TTreeData_ToolBar& d : work)
    EXPECT_TRUE(m.UninstallThis(d, files, bytes, keys, values, other)) << qPrintable(d.DisplayName) << int(d.Browser);
  m.End_RegistryBackup();
  EXPECT_FALSE(m.RESULT_FIREFOX_NEED_RESTART);
  // The one key is the helper's and the one value is the toolbar's, so their InprocServer32
  // registrations add nothing to these counts.
  EXPECT_EQ(keys, 1);
  EXPECT_EQ(values, 1);
  // Each of the three extension copies has at least a manifest and two catalogues, and Firefox
  // adds its .xpi: 3 * 3 + 1 = 10. Chromium may have stored more files, so this is a lower bound.
  EXPECT_GE(files, 3 * 3 + 1);
  std::printf("removed: %lld files, %lld bytes, %lld keys, %lld values, %lld profile files\n", files, bytes, keys, values, other);
  // A fresh model has to search again, so it shows what is really left and not what the first one
  // remembers.
  TToolBars again;
  again.Search_all();
  for (const TTreeData_ToolBar& d : work)
    EXPECT_EQ(findItem(again, d.CLSID, d.Browser), nullptr) << qPrintable(d.DisplayName);
  EXPECT_FALSE(QFileInfo::exists(host(winXpi)));

  // The browsers open the profiles again. Chromium's copies go back into user-data folders.
  for (const QString& p : {chromeProfile, edgeProfile, operaProfile}) {
    SCOPED_TRACE(qPrintable(p));
    // The profile path has backslashes and spaces, so its hash names the folder; within one
    // process it is the same for the same path.
    const QString back = root + QStringLiteral("/reopen-") + QString::number(qHash(p));
    // Chromium looks for a Default folder in its user-data folder, so Opera's profile gets that
    // level here as well.
    ASSERT_TRUE(copyTree(host(p), back + QStringLiteral("/Default")));
    EXPECT_EQ(b.chromium(back, {QStringLiteral("--screenshot=") + back + QStringLiteral("/shot.png"), QStringLiteral("about:blank")}), 0)
        << b.lastOutput.constData();
    // The picture shows that the browser not only ended cleanly but also got as far as drawing a
    // page.
    EXPECT_TRUE(QFileInfo::exists(back + QStringLiteral("/shot.png")));
    // The new user-data folder has no External Extensions entry, so nothing tells Chromium to
    // install the extension again.
    EXPECT_FALSE(QFileInfo::exists(back + QStringLiteral("/Default/Extensions/") + id));
    // Only printed, not checked: Chromium may keep a trace of the id in its preferences.
    std::printf("chromium reopened %s: id in Preferences afterwards: %d\n", qPrintable(p),
                int(readText(back + QStringLiteral("/Default/Preferences")).contains(id.toUtf8())));
  }
  // Firefox's profile goes back to where it was made, its paths in the host form again.
  ASSERT_TRUE(QDir(ffp).removeRecursively());
  // The old folder had to be removed first, because copyTree can't overwrite files.
  ASSERT_TRUE(copyTree(host(ffWindows), ffp));
  QByteArray hostJson = readText(ffp + QStringLiteral("/extensions.json"));
  // Checked before Firefox starts, so it is the removal that took the id out and not Firefox
  // tidying up.
  EXPECT_FALSE(hostJson.contains(addonId.toUtf8()));
  // With no add-on named, the run ends once the start is done. The copied profile brought user.js
  // back, so the network settings still apply.
  b.firefox(ffp);
  const QByteArray after = readText(ffp + QStringLiteral("/extensions.json"));
  EXPECT_FALSE(after.isEmpty());
  EXPECT_FALSE(after.contains(addonId.toUtf8())) << b.lastOutput.constData();
  // Finding one of Firefox's own ids shows that the list still has its other add-ons, so the id
  // above isn't absent merely because the list is empty.
  EXPECT_TRUE(after.contains("formautofill@mozilla.org") || after.contains("default-theme@mozilla.org"));
}
