// The add-on model over fixture profiles and registry entries on a test machine: what each
// browser's search lists, the community ratings, and removal per browser.
#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_apptools2.h"
#include "management/addons/JsonEdit.h"
#include "management/addons/nogui_Toolbars.h"
#include "management/ratings/nogui_Rating.h"
#include "platform/RegFile.h"
#include "platform/WinFile.h"
#include "platform/WinReg.h"
#include "platform/NotPicked.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include "tests/testkit/PrintQt.h"

namespace {

// The one user of the test machine. It becomes global::InteractiveUserSID in make(), and the tests
// build and check HKEY_USERS paths with it as the first part of the key.
const QString Sid = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1001");

// Shared ground for the tests below. Each test calls make() to get its own machine, lays out files
// by their Windows paths through write() and extension(), runs a search or a removal on a
// TToolBars, then looks at the records with find() and at the disk with read() and exists().
class Addons : public ::testing::Test {
protected:
  std::unique_ptr<testkit::TestMachine> machine;
  QString local, roaming;

  // Can be called more than once in a test, and each call starts from an empty machine with the
  // given registry text. The ASSERTs leave only this function when they fail, so the calling test
  // would go on with empty folder paths.
  void make(const testkit::TestMachineOptions& options = {}) {
    // The old machine has to be gone before the new one is set up. Without the reset, make_unique
    // would build the new one first and the assignment would destroy the old one after it.
    machine.reset();
    machine = std::make_unique<testkit::TestMachine>(options);
    global::InteractiveUserSID = Sid;
    quib_apptools2::Detect();
    // Read again for each machine, since a path kept from an earlier one need not fit. The tests
    // append folder names straight to both strings, so they count on a backslash at the end.
    local = Get_LocalAppDataFolder();
    roaming = Get_AppDataFolder();
    ASSERT_FALSE(local.isEmpty());
    ASSERT_FALSE(roaming.isEmpty());
  }
  // The SID is a global that outlives the fixture, so it is cleared here to keep one test's user
  // from showing up in the next.
  void TearDown() override { global::InteractiveUserSID.clear(); }

  // These helpers take Windows paths with backslashes; the machine maps them to real files on the
  // host. Code that calls Qt or the system directly has to go through hostPath() itself.
  void write(const QString& path, const QByteArray& data) { machine->writeFile(path, data); }
  QByteArray read(const QString& path) { return machine->readFile(path); }
  bool exists(const QString& path) { return QFileInfo::exists(machine->hostPath(path)); }
  // Sets access and modification time alike, to whole seconds. Call it after the folder's contents
  // are written, because creating a file in a folder moves the folder's modification time to now.
  void setTime(const QString& folder, qint64 seconds) {
    const QByteArray host = QFile::encodeName(machine->hostPath(folder));
    struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host.constData(), t, 0), 0);
  }

  // An extension's version folder with its manifest and locale files.
  void extension(const QString& extensions, const QString& id, const QString& version, const QByteArray& manifest,
                 const QList<std::pair<QString, QByteArray>>& locales = {}) {
    // The extensions path must already end in a backslash. With id newest and version 1.0_0 this
    // gives ...\Extensions\newest\1.0_0\.
    const QString folder = extensions + id + u'\\' + version + u'\\';
    // The test is for a null array, not an empty one: QByteArray() makes a version folder without
    // a manifest, while an empty but non-null array would still write an empty manifest.json.
    if (!manifest.isNull())
      write(folder + QStringLiteral("manifest.json"), manifest);
    else
      QDir().mkpath(machine->hostPath(folder));
    for (const auto& [locale, text] : locales)
      write(folder + QStringLiteral("_locales\\") + locale + QStringLiteral("\\messages.json"), text);
  }

  // Compares id and browser exactly, upper and lower case included, and returns the first match or
  // nullptr. A duplicate stays unseen here, which is why the tests also check the size of Items.
  // The pointer leads into m.Items and lasts only as long as that list is left unchanged.
  static const TTreeData_ToolBar* find(const TToolBars& m, const QString& id, TBrowser browser) {
    for (const TTreeData_ToolBar& d : m.Items)
      if (d.CLSID == id && d.Browser == browser)
        return &d;
    return nullptr;
  }
};

// Builds a well-formed manifest. The texts go in without JSON escaping, so they must not contain
// quotes or single backslashes, and extra must begin with a comma because it follows the author
// member directly, as in ,"default_locale":"de".
QByteArray manifest(const char* name, const char* desc, const char* extra = "") {
  return QStringLiteral(R"({"manifest_version":3,"name":"%1","description":"%2","version":"1.2","author":"Auth"%3})")
      .arg(QLatin1String(name), QLatin1String(desc), QLatin1String(extra))
      .toUtf8();
}

// Puts all folder variants side by side on one machine, runs the three Chromium-type searches into
// one list and compares it with a table of listed and unlisted ids.
TEST_F(Addons, ChromiumFamilyFolders) {
  make();
  const QString chrome = local + QStringLiteral("Google\\Chrome\\User Data\\Default\\Extensions\\");
  const QString chromeP1 = local + QStringLiteral("Google\\Chrome\\User Data\\Profile 1\\Extensions\\");
  const QString edgeP1 = local + QStringLiteral("Microsoft\\Edge\\User Data\\Profile 1\\Extensions\\");
  // Opera's extensions lie in the roaming folder and directly below Opera Stable, with no Default
  // or Profile level as in the two other browsers.
  const QString opera = roaming + QStringLiteral("Opera Software\\Opera Stable\\Extensions\\");

  // This folder and the two after it carry manifests as good as those of the listed extensions, so
  // their absence from the result can only come from the folder name.
  extension(chrome, QStringLiteral("Temp"), QStringLiteral("1"), manifest("Temp", ""));
  extension(chrome, QStringLiteral("pkedcjkdefgpdelpbcmbmeomcjbeemfm"), QStringLiteral("1"), manifest("Cast", ""));
  extension(chrome, QStringLiteral("nmmhkkegccagdldgiimedpiccmgmieda"), QStringLiteral("1"), manifest("Pay", ""));
  // Two versions: the folder changed last wins, whatever its name.
  extension(chrome, QStringLiteral("newest"), QStringLiteral("1.0_0"), manifest("Older name is newer", "one"));
  extension(chrome, QStringLiteral("newest"), QStringLiteral("2.0_0"), manifest("Newer name is older", "two"));
  extension(chrome, QStringLiteral("newest"), QStringLiteral(".hidden"), manifest("Dot folder", ""));
  // Times are set once all three version folders are filled. 1.0_0 is 900 seconds newer than 2.0_0
  // and must win against the higher number. The dot folder is the newest of all, so if it were
  // considered the name would come out as "Dot folder".
  setTime(chrome + QStringLiteral("newest\\1.0_0"), 1700000900);
  setTime(chrome + QStringLiteral("newest\\2.0_0"), 1700000000);
  setTime(chrome + QStringLiteral("newest\\.hidden"), 1800000000);
  // A version folder without a manifest, and next a folder without any version: neither gives an
  // entry.
  extension(chrome, QStringLiteral("nomanifest"), QStringLiteral("1"), QByteArray());
  QDir().mkpath(machine->hostPath(chrome + QStringLiteral("noversion")));
  // JSON cut off after the first member. It holds a readable name, yet the extension is not
  // listed, since the file as a whole does not parse.
  extension(chrome, QStringLiteral("broken"), QStringLiteral("1"), "{\"name\":\"Broken\",");
  // The same kind of manifest as elsewhere, only with a UTF-8 byte order mark in front, which is
  // enough to keep it off the list.
  extension(chrome, QStringLiteral("bom"), QStringLiteral("1"), "\xEF\xBB\xBF" + manifest("Bom", ""));
  // Valid JSON with members of the wrong type. The extension is still listed: the folder name
  // stands in for the numeric name, and the description is empty.
  extension(chrome, QStringLiteral("wrongtypes"), QStringLiteral("1"), R"({"name":7,"description":["x"],"version":{}})");
  // Both locales define both keys, so the German texts in the result show that default_locale
  // comes before en.
  extension(chrome, QStringLiteral("localized"), QStringLiteral("1"),
            manifest("__MSG_appName__", "__MSG_appDesc__", R"(,"default_locale":"de")"),
            {{QStringLiteral("de"), R"({"appName":{"message":"Deutscher Name"},"appDesc":{"message":"Beschreibung"}})"},
             {QStringLiteral("en"), R"({"appName":{"message":"English name"},"appDesc":{"message":"Description"}})"}});
  // The default locale fr has no folder, so the texts come from en. There the key is spelled
  // appname while the manifest asks for appName: keys match without regard to case.
  extension(chrome, QStringLiteral("fallback"), QStringLiteral("1"),
            manifest("__MSG_appName__", "__MSG_appDesc__", R"(,"default_locale":"fr")"),
            {{QStringLiteral("en"), R"({"appname":{"message":"Lower-case key"},"appDesc":{"message":"En desc"}})"}});
  // Without a default_locale the en messages are used, and a description that is not a placeholder
  // is taken as it stands.
  extension(chrome, QStringLiteral("nolocale"), QStringLiteral("1"), manifest("__MSG_appName__", "plain"),
            {{QStringLiteral("en"), R"({"appName":{"message":"From en"}})"}});
  // A placeholder with no message behind it is treated differently in the two fields: the name
  // keeps the raw __MSG_nothere__, the description becomes empty.
  extension(chrome, QStringLiteral("unresolved"), QStringLiteral("1"), manifest("__MSG_nothere__", "__MSG_nothere__"),
            {{QStringLiteral("en"), R"({"other":{"message":"x"}})"}});
  extension(chromeP1, QStringLiteral("profileone"), QStringLiteral("1"), manifest("Profile One", ""));
  extension(edgeP1, QStringLiteral("edgeonly"), QStringLiteral("1"), manifest("Edge Ext", ""));
  extension(opera, QStringLiteral("operaext"), QStringLiteral("1"), manifest("Opera Ext", ""));
  // A manifest far too large to be a manifest: left out without reading it.
  extension(chrome, QStringLiteral("huge"), QStringLiteral("1"), manifest("Huge", ""));
  {
    // Growing the file leaves the valid manifest at its start and adds filler up to 52,428,800
    // bytes, so a reader that looked only at the beginning would still find a name.
    QFile f(machine->hostPath(chrome + QStringLiteral("huge\\1\\manifest.json")));
    ASSERT_TRUE(f.resize(50 * 1024 * 1024));
  }

  // Names in another case, as Windows finds them.
  write(chrome + QStringLiteral("uppercase\\1\\MANIFEST.JSON"), manifest("__MSG_appName__", "upper"));
  // The host file system may tell upper from lower case, so _locales, en and messages.json must
  // each be found whatever their case. The manifest names no default locale, which leads to the en
  // folder.
  write(chrome + QStringLiteral("uppercase\\1\\_LOCALES\\EN\\Messages.json"), R"({"appName":{"message":"Found in any case"}})");
  // A locale that is not one folder name reads no messages file outside the extension.
  write(chrome + QStringLiteral("leak\\messages.json"), R"({"appName":{"message":"Leaked"}})");
  // One id writes the path with backslashes, the other with slashes. In the raw string the
  // backslashes are doubled for JSON. From Extensions\escape\1\_locales three steps up end in
  // Extensions, so the path would reach leak\messages.json written above and give the name
  // "Leaked".
  for (const char* id : {"escape", "escapeslash"}) {
    const QByteArray extra = QByteArray(R"(,"default_locale":")") +
                             (QByteArray(id) == "escape" ? R"(..\\..\\..\\leak)" : "../../../leak") + '"';
    // The extension's own en messages are there to fall back on, so the expected name is "Own
    // English" and not the placeholder.
    extension(chrome, QLatin1String(id), QStringLiteral("1"), manifest("__MSG_appName__", "", extra.constData()),
              {{QStringLiteral("en"), R"({"appName":{"message":"Own English"}})"}});
  }

  // A pipe posing as a manifest is not waited on.
  QDir().mkpath(machine->hostPath(chrome + QStringLiteral("pipe\\1")));
  // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here. A
  // search that opened it would therefore hang the test instead of failing it.
  const QByteArray pipe = QFile::encodeName(machine->hostPath(chrome + QStringLiteral("pipe\\1"))) + "/manifest.json";
  ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);

  // The three searches add to the same list, so the count at the end covers all of them together.
  TToolBars m;
  m.Search_Chrome_Extensions();
  m.Search_EdgeChrome();
  m.Search_Opera();

  struct Case {
    const char* id;
    TBrowser browser;
    const char* name;  // nullptr: not listed
    const char* desc;
  };
  // The folder leak appears here as well: it holds a messages.json but no version folder, so it is
  // not an extension itself.
  const Case cases[] = {
      {"Temp", browser_Chrome, nullptr, ""},
      {"pkedcjkdefgpdelpbcmbmeomcjbeemfm", browser_Chrome, nullptr, ""},
      {"nmmhkkegccagdldgiimedpiccmgmieda", browser_Chrome, nullptr, ""},
      {"newest", browser_Chrome, "Older name is newer", "one"},
      {"nomanifest", browser_Chrome, nullptr, ""},
      {"noversion", browser_Chrome, nullptr, ""},
      {"broken", browser_Chrome, nullptr, ""},
      {"bom", browser_Chrome, nullptr, ""},
      {"huge", browser_Chrome, nullptr, ""},
      {"wrongtypes", browser_Chrome, "wrongtypes", ""},
      {"localized", browser_Chrome, "Deutscher Name", "Beschreibung"},
      {"fallback", browser_Chrome, "Lower-case key", "En desc"},
      {"nolocale", browser_Chrome, "From en", "plain"},
      {"unresolved", browser_Chrome, "__MSG_nothere__", ""},
      {"profileone", browser_Chrome, "Profile One", ""},
      {"edgeonly", browser_EdgeChrome, "Edge Ext", ""},
      {"operaext", browser_Opera, "Opera Ext", ""},
      {"uppercase", browser_Chrome, "Found in any case", "upper"},
      {"escape", browser_Chrome, "Own English", ""},
      {"escapeslash", browser_Chrome, "Own English", ""},
      {"leak", browser_Chrome, nullptr, ""},
      {"pipe", browser_Chrome, nullptr, ""},
  };
  for (const Case& c : cases) {
    const TTreeData_ToolBar* d = find(m, QLatin1String(c.id), c.browser);
    // For an id that must not be listed the record is null, so the loop has to move on before the
    // field checks.
    if (!c.name) {
      EXPECT_EQ(d, nullptr) << c.id;
      continue;
    }
    // ASSERT rather than EXPECT, because the following lines dereference the pointer.
    ASSERT_NE(d, nullptr) << c.id;
    EXPECT_EQ(d->DisplayName, QString::fromUtf8(c.name)) << c.id;
    EXPECT_EQ(d->FileDesc, QString::fromUtf8(c.desc)) << c.id;
    EXPECT_EQ(d->TypeInfo, typ_Chrome);
    // The record points at the folder named after the id, not at the version folder in it, so a
    // removal takes every version.
    EXPECT_TRUE(d->RelevantFolder.endsWith(QLatin1String(c.id) + u'\\')) << c.id;
  }
  EXPECT_EQ(find(m, QStringLiteral("newest"), browser_Chrome)->FileCompany, QStringLiteral("Auth"));
  // Twelve rows of the table have a name. The exact count catches duplicates and entries nobody
  // asked for, such as one record per version of newest.
  EXPECT_EQ(m.Items.size(), 12u);
}

// Lays out three profiles, one of them with a cut-off extensions.json, and checks which add-ons
// are listed and whether a record gets a file, a folder or neither.
TEST_F(Addons, FireFoxProfiles) {
  make();
  const QString profile = roaming + QStringLiteral("Mozilla\\Firefox\\Profiles\\abc.default\\");
  write(profile + QStringLiteral("extensions\\file@x.xpi"), "PK");
  QDir().mkpath(machine->hostPath(profile + QStringLiteral("extensions\\folder@x")));
  // The path goes into JSON text, where each backslash has to be doubled. replace() changes the
  // string it is called on, so it works on a copy and profile stays usable.
  const QString esc = QString(profile).replace(u'\\', QStringLiteral("\\\\"));
  // Every %1 takes the escaped profile path. Each entry differs from the plain first one in a
  // single respect or two: a missing or wrong member, another type or location, or an odd way to
  // write the path.
  const QString json = QStringLiteral(R"({"schemaVersion":35,"addons":[
    {"id":"file@x","type":"extension","active":true,"version":"1.0","path":"%1extensions\\file@x.xpi",
     "defaultLocale":{"name":"File Addon","creator":"Me","description":"A file"}},
    {"id":"folder@x","type":"extension","active":false,"path":"%1extensions\\folder@x","defaultLocale":{"name":"Folder Addon"}},
    {"id":"nopath@x","type":"extension","defaultLocale":{"name":"No Path"}},
    {"id":"gone@x","type":"extension","active":true,"path":"%1extensions\\gone@x.xpi","defaultLocale":{"name":"Gone"}},
    {"id":"theme@x","type":"theme","active":true,"defaultLocale":{"name":"A theme"}},
    {"id":"ddg@Search.Mozilla.Org","type":"extension","active":true,"defaultLocale":{"name":"Engine"}},
    {"id":"noname@x","type":"extension","active":true,"defaultLocale":{}},
    {"id":"wrong@x","type":"extension","active":"yes","defaultLocale":{"name":"Wrong type"}},
    {"type":"extension","defaultLocale":{"name":"No id"}},
    {"id":"case@x","type":"extension","active":true,"path":"%1EXTENSIONS\\CASE@X.XPI","defaultLocale":{"name":"Case"}},
    {"id":"dots@x","type":"extension","active":true,"path":"%1extensions\\..\\extensions\\file@x.xpi","defaultLocale":{"name":"Dots"}},
    {"id":"nested@x","type":"extension","active":true,"path":"%1extensions\\sub\\nested.xpi","defaultLocale":{"name":"Nested"}},
    {"id":"outside@x","type":"extension","active":true,"path":"C:\\Addons\\outside.xpi","defaultLocale":{"name":"Outside"}},
    {"id":"newtab@mozilla.org","type":"extension","active":true,"location":"app-builtin","defaultLocale":{"name":"New Tab"}},
    {"id":"formautofill@mozilla.org","type":"extension","active":true,"location":"app-builtin-addons","defaultLocale":{"name":"Form Autofill"}},
    {"id":"pictureinpicture@mozilla.org","type":"extension","active":true,"location":"app-system-defaults","defaultLocale":{"name":"Picture-In-Picture"}},
    {"id":"updated@mozilla.org","type":"extension","active":true,"location":"app-system-addons","defaultLocale":{"name":"Updated system add-on"}},
    {"id":"shared@x","type":"extension","active":true,"location":"app-system-share","defaultLocale":{"name":"From the system's folder"}},
    {"id":"profile@x","type":"extension","active":true,"location":"app-profile","defaultLocale":{"name":"In the profile"}}]})")
                         .arg(esc);
  write(profile + QStringLiteral("extensions.json"), json.toUtf8());
  write(profile + QStringLiteral("extensions\\case@x.xpi"), "PK");
  write(profile + QStringLiteral("extensions\\sub\\nested.xpi"), "PK");
  // A file outside the profile is still listed with its path. Whether it may be removed is a
  // separate matter, decided in the removal and tested in FireFoxRemoval.
  write(QStringLiteral("C:\\Addons\\outside.xpi"), "PK");
  // A profile whose extensions folder is a link: its files are still found.
  const QString linked = roaming + QStringLiteral("Mozilla\\Firefox\\Profiles\\ln.default\\");
  write(QStringLiteral("C:\\Elsewhere\\linked.xpi"), "PK");
  write(linked + QStringLiteral("extensions.json"),
        QStringLiteral(R"({"addons":[{"id":"linked@x","type":"extension","active":true,"path":"%1extensions\\linked.xpi",)"
                       R"("defaultLocale":{"name":"Linked"}}]})")
            .arg(QString(linked).replace(u'\\', QStringLiteral("\\\\")))
            .toUtf8());
  // The link is made after extensions.json is written, since the profile folder must exist to hold
  // it. The recorded path runs through the link to C:\Elsewhere\linked.xpi.
  ASSERT_TRUE(QFile::link(machine->hostPath(QStringLiteral("C:\\Elsewhere")), machine->hostPath(linked) + QStringLiteral("/extensions")));
  // A second profile with a broken file adds nothing and breaks nothing.
  write(roaming + QStringLiteral("Mozilla\\Firefox\\Profiles\\zz.broken\\extensions.json"), "{\"addons\":[");

  TToolBars m;
  m.Search_FireFox();
  // The profile with the broken file counts as a profile too, although it contributes no add-on.
  EXPECT_EQ(m.fFireFox_ProfileDirs.size(), 3);
  struct Case {
    const char* id;
    const char* name;
    bool deactivated;
    bool file, folder;
  };
  // active counts only when it is the JSON value true: nopath@x has no such member and wrong@x has
  // the string "yes", and both come out as deactivated. gone@x stays listed although its file is
  // missing, but with both paths empty.
  const Case cases[] = {
      {"file@x", "File Addon", false, true, false},   {"folder@x", "Folder Addon", true, false, true},
      {"nopath@x", "No Path", true, false, false},    {"gone@x", "Gone", false, false, false},
      {"theme@x", nullptr, false, false, false},      {"ddg@Search.Mozilla.Org", nullptr, false, false, false},
      {"noname@x", nullptr, false, false, false},     {"wrong@x", "Wrong type", true, false, false},
      {"case@x", "Case", false, true, false},         {"dots@x", "Dots", false, true, false},
      {"nested@x", "Nested", false, true, false},     {"outside@x", "Outside", false, true, false},
      {"linked@x", "Linked", false, true, false},
      // Firefox's own add-ons come back whatever the profile says: not offered for removal.
      {"newtab@mozilla.org", nullptr, false, false, false},  {"formautofill@mozilla.org", nullptr, false, false, false},
      {"pictureinpicture@mozilla.org", nullptr, false, false, false},  {"updated@mozilla.org", nullptr, false, false, false},
      {"shared@x", nullptr, false, false, false},     {"profile@x", "In the profile", false, false, false},
  };
  for (const Case& c : cases) {
    const TTreeData_ToolBar* d = find(m, QLatin1String(c.id), browser_FireFox);
    if (!c.name) {
      EXPECT_EQ(d, nullptr) << c.id;
      continue;
    }
    ASSERT_NE(d, nullptr) << c.id;
    EXPECT_EQ(d->DisplayName, QLatin1String(c.name));
    EXPECT_EQ(d->Deactivated, c.deactivated) << c.id;
    // A stored file fills FullPath and a stored folder fills RelevantFolder. The removal goes by
    // these fields, so the table checks each for being empty or not.
    EXPECT_EQ(!d->FullPath.isEmpty(), c.file) << c.id;
    EXPECT_EQ(!d->RelevantFolder.isEmpty(), c.folder) << c.id;
    EXPECT_TRUE(d->FireFox_ConfigFile.endsWith(QStringLiteral("\\extensions.json"))) << c.id;
  }
  const TTreeData_ToolBar* f = find(m, QStringLiteral("file@x"), browser_FireFox);
  EXPECT_EQ(f->FileCompany, QStringLiteral("Me"));
  EXPECT_EQ(f->FileDesc, QStringLiteral("A file"));
  EXPECT_EQ(f->FileVersion, QStringLiteral("1.0"));
  EXPECT_EQ(f->FireFox_ConfigFile.compare(profile + QStringLiteral("extensions.json"), Qt::CaseInsensitive), 0);
  // Eleven rows of the table have a name. The entry without an id has no row, as there is nothing
  // to look it up by, and only this count shows that it was left out.
  EXPECT_EQ(m.Items.size(), 11u);
}

// IE entries in both registry views of a win64 machine.
QString ieRegistry() {
  // A key separator is two backslashes in the registry text and so four in the C++ literal. The
  // first toolbar has its name in the value's data. The second has empty data, so its name must
  // come from its class in the 32-bit view. The first helper object stands in both views, with DLL
  // paths that differ only in case; the one ending in 9 has neither name nor class.
  return QStringLiteral(
      "[Software\\\\Microsoft\\\\Internet Explorer\\\\Toolbar] 1700000000\n"
      "\"{11111111-0000-0000-0000-000000000001}\"=\"Toolbar data name\"\n"
      "\"  \"=\"blank\"\n"
      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Internet Explorer\\\\Toolbar] 1700000000\n"
      "\"{11111111-0000-0000-0000-000000000002}\"=\"\"\n"
      "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\explorer\\\\Browser Helper Objects\\\\{22222222-0000-0000-0000-000000000001}] 1700000000\n"
      "@=\"Helper\"\n"
      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\explorer\\\\Browser Helper Objects\\\\{22222222-0000-0000-0000-000000000001}] 1700000000\n"
      "@=\"Helper\"\n"
      "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\explorer\\\\Browser Helper Objects\\\\{22222222-0000-0000-0000-000000000009}] 1700000000\n"
      "[Software\\\\Classes\\\\CLSID\\\\{22222222-0000-0000-0000-000000000001}\\\\InprocServer32] 1700000000\n"
      "@=\"C:\\\\helper.dll\"\n"
      "[Software\\\\Classes\\\\Wow6432Node\\\\CLSID\\\\{22222222-0000-0000-0000-000000000001}\\\\InprocServer32] 1700000000\n"
      "@=\"c:\\\\HELPER.dll\"\n"
      "[Software\\\\Classes\\\\Wow6432Node\\\\CLSID\\\\{11111111-0000-0000-0000-000000000002}] 1700000000\n"
      "@=\"Toolbar 32 class\"\n"
      "[Software\\\\Classes\\\\Wow6432Node\\\\CLSID\\\\{11111111-0000-0000-0000-000000000002}\\\\InprocServer32] 1700000000\n"
      "@=\"C:\\\\tb32.dll\"\n"
      "[Software\\\\Classes\\\\CLSID\\\\{33333333-0000-0000-0000-000000000001}] 1700000000\n"
      "@=\"Control\"\n"
      "[Software\\\\Classes\\\\CLSID\\\\{33333333-0000-0000-0000-000000000001}\\\\InprocServer32] 1700000000\n"
      "@=\"C:\\\\control.ocx\"\n"
      "[Software\\\\Classes\\\\CLSID\\\\{33333333-0000-0000-0000-000000000002}\\\\InprocServer32] 1700000000\n"
      "@=\"C:\\\\windows\\\\system32\\\\mshtml.dll\"\n");
}

// The ActiveX side, kept per user under Ext\Stats. Control 1 has an iexplore subkey and a second
// key under PreApproved, control 2 belongs to mshtml.dll in the machine part, and control 3 has no
// iexplore subkey.
QString ieUserRegistry() {
  const QString stats = QStringLiteral("Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Ext\\\\Stats\\\\");
  return u'[' + stats + QStringLiteral("{33333333-0000-0000-0000-000000000001}\\\\iexplore] 1700000000\n") +
         u'[' + stats + QStringLiteral("{33333333-0000-0000-0000-000000000002}\\\\iexplore] 1700000000\n") +
         u'[' + stats + QStringLiteral("{33333333-0000-0000-0000-000000000003}] 1700000000\n") +
         u'[' + stats + QStringLiteral("PreApproved\\\\{33333333-0000-0000-0000-000000000001}] 1700000000\n");
}

// Runs the full search over the registry text above, checks type, name, view and description of
// each listed entry, then repeats it on a machine with a newer build.
TEST_F(Addons, InternetExplorerEntries) {
  testkit::TestMachineOptions o;
  o.systemReg = ieRegistry();
  o.userReg = ieUserRegistry();
  make(o);
  TToolBars m;
  m.Search_all();
  struct Case {
    const char* clsid;
    TToolbarTyp type;
    const char* name;
    bool is32;
    // A reference to the message object, not a copy. The objects belong to ProjectMessages and
    // outlive the table.
    const QString& kind;
  };
  // The helper object is registered in both views but listed once, and the record kept is the
  // 32-bit one. The removal test further down relies on this.
  const Case cases[] = {
      {"{11111111-0000-0000-0000-000000000001}", typ_Toolbar, "Toolbar data name", false, ProjectMessages::MESSAGE_TOOLBARS_IETYP_TOOLBAR},
      {"{11111111-0000-0000-0000-000000000002}", typ_Toolbar, "Toolbar 32 class", true, ProjectMessages::MESSAGE_TOOLBARS_IETYP_TOOLBAR},
      {"{22222222-0000-0000-0000-000000000001}", typ_BHO, "Helper", true, ProjectMessages::MESSAGE_TOOLBARS_IETYP_BHO},
      // The control's class is registered in the 64-bit view only: the 32-bit pass finds no server.
      {"{33333333-0000-0000-0000-000000000001}", typ_ActiveX, "Control", false, ProjectMessages::MESSAGE_TOOLBARS_IETYP_ACTIVEX},
  };
  for (const Case& c : cases) {
    const TTreeData_ToolBar* d = find(m, QLatin1String(c.clsid), browser_ie);
    ASSERT_NE(d, nullptr) << c.clsid;
    EXPECT_EQ(d->TypeInfo, c.type) << c.clsid;
    EXPECT_EQ(d->DisplayName, QLatin1String(c.name)) << c.clsid;
    EXPECT_EQ(d->is_32Bit, c.is32) << c.clsid;
    EXPECT_EQ(d->FileDesc, u'[' + c.kind + QStringLiteral("] ")) << c.clsid;
  }
  const TTreeData_ToolBar* tb = find(m, QStringLiteral("{11111111-0000-0000-0000-000000000001}"), browser_ie);
  // A toolbar is a value inside a shared key, so the record needs the value's name besides the
  // key; here that name is the id itself.
  EXPECT_EQ(tb->Value, QStringLiteral("{11111111-0000-0000-0000-000000000001}"));
  EXPECT_EQ(tb->RootKey, win::HKEY_LOCAL_MACHINE);
  const TTreeData_ToolBar* ax = find(m, QStringLiteral("{33333333-0000-0000-0000-000000000001}"), browser_ie);
  // Per-user entries are addressed through HKEY_USERS and the SID, not through HKEY_CURRENT_USER.
  EXPECT_EQ(ax->RootKey, win::HKEY_USERS);
  EXPECT_TRUE(ax->Key.startsWith(Sid));
  // Listed once across views, mshtml.dll and the entry without iexplore left out, as is the
  // BHO without a name.
  EXPECT_EQ(m.Items.size(), 4u);

  // The same registry with nothing but the build number changed. No entry is listed any more, so
  // the search depends on the Windows build and not just on what the registry holds.
  testkit::TestMachineOptions w11 = o;
  w11.currentBuildNumber = QStringLiteral("22631");
  make(w11);
  TToolBars m11;
  m11.Search_all();
  EXPECT_TRUE(m11.Items.empty());
}

// Fills Items by hand instead of searching, so that each record meets one particular line of the
// ratings file.
TEST_F(Addons, CommunityRatings) {
  make();
  // In each line the first field after the equals sign is the rating and the third is the number
  // of votes: abc=4.5;1;12 gives 4.5 with 12 votes. The other lines cover a repeated id, values
  // around the limit for a bad rating, missing fields and text where numbers belong.
  write(nogui_Rating::DataFolder() + QStringLiteral("\\ratings_Plugins.dat"),
        "abc=4.5;1;12\nabc=1;3;99\nlow=2.49;3;5\nlower=2.48;3;5\nfew=1;3;2\nonly=3.5;\nbad=x;y;z\n");
  auto node = [](const char* id, TBrowser b) {
    TTreeData_ToolBar d;
    d.CLSID = QLatin1String(id);
    d.Browser = b;
    return d;
  };
  TToolBars m;
  m.Items = {node("abc", browser_Opera), node("abc", browser_Chrome), node("low", browser_Chrome),
             node("lower", browser_Chrome), node("few", browser_Chrome), node("only", browser_ie),
             node("bad", browser_ie), node("a;b=c", browser_ie)};
  m.Calc_Community_Stuff();
  struct Expect {
    float rating;
    quint32 votes;
    bool badRated;
  };
  // Rows follow the order of Items. The Opera record takes the first abc line, while the Chrome
  // record with the same id stays at 0 despite the second line. With 5 votes, 2.48 is badly rated
  // and 2.49 is not, and a rating of 1 from only 2 votes is not either. Missing votes count as 0,
  // and unreadable numbers leave the record unrated.
  const Expect expected[] = {{4.5f, 12, false}, {0, 0, false}, {2.49f, 5, false}, {2.48f, 5, true},
                             {1, 2, false},     {3.5f, 0, false}, {0, 0, false},   {0, 0, false}};
  // The loop runs over Items and indexes expected, so both lists must keep the same length, eight
  // at present.
  for (size_t i = 0; i < m.Items.size(); ++i) {
    EXPECT_FLOAT_EQ(m.Items[i].Community_Rating, expected[i].rating) << i;
    EXPECT_EQ(m.Items[i].Community_Votes, expected[i].votes) << i;
    EXPECT_EQ(nogui_Toolbars::Is_BadRated(m.Items[i]), expected[i].badRated) << i;
  }
  // The characters ; and = separate fields in the ratings file, so they are dropped from the id
  // used for the lookup: a;b=c becomes abc.
  EXPECT_EQ(m.Items[7].Community_InternalID, QStringLiteral("abc"));
}

// --- removal ---------------------------------------------------------------------------------

const QByteArray PreferencesText = R"({
   "browser": {"window_placement": {"bottom": 1050, "left": 10}},
   "extensions": {
      "install_signature": {"ids": [ "aaaa", "TARGETID", "zzzz" ], "signature": "c2ln"},
      "last_chrome_version": "120.0.6099.109",
      "opsettings": {"targetid": {"x": 1}, "targetid2": {"x": 2}},
      "toolbar": ["targetid", "other"]
   },
   "one_click_install_disabled_extensions": ["x", "targetid"],
   "profile": {"exit_type": "Normal", "id": 13346576298714235}
}
)";
// The same text with only the target taken out, spacing and line breaks included. TARGETID goes
// although its case differs, and targetid2 stays because whole names are compared. The profile id
// is an odd number above 2^53, which a double cannot hold, so parsing the file and writing it anew
// would change it.
const QByteArray PreferencesExpected = R"({
   "browser": {"window_placement": {"bottom": 1050, "left": 10}},
   "extensions": {
      "install_signature": {"ids": [ "aaaa", "zzzz" ], "signature": "c2ln"},
      "last_chrome_version": "120.0.6099.109",
      "opsettings": {"targetid2": {"x": 2}},
      "toolbar": ["other"]
   },
   "one_click_install_disabled_extensions": ["x"],
   "profile": {"exit_type": "Normal", "id": 13346576298714235}
}
)";
// The target is the last member in settings but the first in macs, so one removal has to take the
// comma before it and the other the comma after it.
const QByteArray SecureText =
    R"({"extensions":{"settings":{"keep":{"a":1},"targetid":{"path":"targetid\\1.0","state":1}}},)"
    R"("protection":{"macs":{"extensions":{"settings":{"targetid":"ABCD","keep":"EF01"}}},"super_mac":"99"}})";
// Both the setting and its entry under macs are gone, while super_mac keeps its old value.
const QByteArray SecureExpected =
    R"({"extensions":{"settings":{"keep":{"a":1}}},)"
    R"("protection":{"macs":{"extensions":{"settings":{"keep":"EF01"}}},"super_mac":"99"}})";

// Removes the same extension id from each of the three browsers on a fresh machine and checks
// files, profile edits, registry and counters, including a refused damaged record and a second
// removal.
TEST_F(Addons, ChromiumRemovalPerBrowser) {
  struct Case {
    const char* name;
    TBrowser browser;
    QString profileBase;      // below local or roaming
    bool roamingBase;
    QStringList profiles;     // profile folders edited
    QString settingsFolder;   // Local Extension Settings
  };
  // Opera has a single profile whose name is empty, because the base folder itself is the profile.
  const Case cases[] = {
      {"chrome", browser_Chrome, QStringLiteral("Google\\Chrome\\User Data\\"), false,
       {QStringLiteral("Default\\"), QStringLiteral("Profile 1\\")}, QStringLiteral("Default\\Local Extension Settings\\")},
      {"edge", browser_EdgeChrome, QStringLiteral("Microsoft\\Edge\\User Data\\"), false,
       {QStringLiteral("Default\\"), QStringLiteral("Profile 1\\")}, QStringLiteral("Default\\Local Extension Settings\\")},
      {"opera", browser_Opera, QStringLiteral("Opera Software\\Opera Stable\\"), true, {QString()},
       QStringLiteral("Local Extension Settings\\")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TestMachineOptions o;
    // Each machine gets the Chrome key and the Edge keys whichever browser is under test, so the
    // counters also show that a removal leaves the other browser's entries alone.
    o.systemReg = QStringLiteral("[Software\\\\Google\\\\Chrome\\\\Extensions\\\\targetid] 1700000000\n\"path\"=\"x\"\n");
    o.userReg = QStringLiteral("[Software\\\\Microsoft\\\\Edge\\\\Extensions\\\\targetid] 1700000000\n"
                               "[Software\\\\Microsoft\\\\Edge\\\\PreferenceMACs\\\\Default\\\\extensions.settings] 1700000000\n"
                               "\"targetid\"=\"AB\"\n\"keep\"=\"CD\"\n");
    make(o);
    const QString base = (c.roamingBase ? roaming : local) + c.profileBase;
    const QString extensions = base + c.profiles.first() + QStringLiteral("Extensions\\");
    write(extensions + QStringLiteral("targetid\\1.0_0\\manifest.json"), "{\"name\":\"T\"}");
    write(extensions + QStringLiteral("targetid\\1.0_0\\js\\a.js"), QByteArray(2000, 'a'));
    write(extensions + QStringLiteral("other\\1\\manifest.json"), "{}");
    // Stored data of the extension lies outside its own folder, so it has to be found and deleted
    // by id.
    write(base + c.settingsFolder + QStringLiteral("targetid\\000003.log"), QByteArray(100, 'l'));
    // The first profile has all files; the second has a Preferences without the arrays and
    // no Secure Preferences.
    write(base + c.profiles.first() + QStringLiteral("Preferences"), PreferencesText);
    write(base + c.profiles.first() + QStringLiteral("Secure Preferences"), SecureText);
    // The uneven spacing and the 1.0 would not survive being parsed and written again. That the
    // file comes back identical shows it was not rewritten when there was nothing to remove.
    const QByteArray plain = "{\"browser\":{\"x\":1}, \"n\": 1.0}";
    if (c.profiles.size() > 1)
      write(base + c.profiles.at(1) + QStringLiteral("Preferences"), plain);

    TToolBars m;
    m.Search_all();
    const TTreeData_ToolBar* found = find(m, QStringLiteral("targetid"), c.browser);
    ASSERT_NE(found, nullptr);
    // A copy, used for the real removal and as the base for the damaged records.
    const TTreeData_ToolBar data = *found;

    // A damaged record (the folder no longer than the Extensions folder) removes nothing.
    TTreeData_ToolBar damaged = data;
    // With the id cut from its end the path is the Extensions folder itself. Taken at its word,
    // the removal would delete every extension of the profile.
    damaged.RelevantFolder = extensions;
    qint64 files = 0, bytes = 0, keys = 0, values = 0, other = 0;
    EXPECT_FALSE(m.UninstallThis(damaged, files, bytes, keys, values, other));
    damaged = data;
    damaged.CLSID.clear();
    EXPECT_FALSE(m.UninstallThis(damaged, files, bytes, keys, values, other));
    // The counters only ever hold amounts deleted, so a sum of 0 means that both refused calls
    // left each of them at 0.
    EXPECT_EQ(files + bytes + keys + values + other, 0);
    EXPECT_EQ(read(base + c.profiles.first() + QStringLiteral("Preferences")), PreferencesText);

    ASSERT_TRUE(m.UninstallThis(data, files, bytes, keys, values, other));
    // The manifest, a.js and the stored log. Their sizes are 12, 2000 and 100 bytes, 2112 in all.
    EXPECT_EQ(files, 3);
    EXPECT_EQ(bytes, 2000 + 12 + 100);
    // Counts the profile files handled, not just those changed: Preferences and Secure Preferences
    // of the first profile, and for browsers with a second profile its Preferences too, even
    // though that text stays the same.
    EXPECT_EQ(other, c.profiles.size() > 1 ? 3 : 2);
    EXPECT_EQ(read(base + c.profiles.first() + QStringLiteral("Preferences")), PreferencesExpected);
    EXPECT_EQ(read(base + c.profiles.first() + QStringLiteral("Secure Preferences")), SecureExpected);
    if (c.profiles.size() > 1) {
      EXPECT_EQ(read(base + c.profiles.at(1) + QStringLiteral("Preferences")), plain);
      // A profile without Secure Preferences must not be given one by the edit.
      EXPECT_FALSE(exists(base + c.profiles.at(1) + QStringLiteral("Secure Preferences")));
    }
    EXPECT_FALSE(exists(extensions + QStringLiteral("targetid")));
    EXPECT_FALSE(exists(base + c.settingsFolder + QStringLiteral("targetid")));
    EXPECT_TRUE(exists(extensions + QStringLiteral("other\\1\\manifest.json")));
    // Each browser has its own registry places: one machine-wide key for Chrome, one user key and
    // one value under PreferenceMACs for Edge, and none for Opera.
    if (c.browser == browser_Chrome) {
      EXPECT_EQ(keys, 1);
      EXPECT_FALSE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Google\\Chrome\\Extensions\\targetid")));
    } else if (c.browser == browser_EdgeChrome) {
      EXPECT_EQ(keys, 1);
      EXPECT_EQ(values, 1);
      // The neighbouring value in the same key must remain, so only the value named after the id
      // goes and not the key.
      EXPECT_TRUE(quib_REG::Reg_ValueExists(win::HKEY_CURRENT_USER,
                                            QStringLiteral("Software\\Microsoft\\Edge\\PreferenceMACs\\Default\\extensions.settings"),
                                            QStringLiteral("keep")));
    } else {
      EXPECT_EQ(keys + values, 0);
    }

    // Twice: nothing left to delete, still a success.
    files = bytes = keys = values = other = 0;
    EXPECT_TRUE(m.UninstallThis(data, files, bytes, keys, values, other));
    // The sum leaves out other, as the profile files are still there and can be gone through
    // again. IE entries behave differently: their second removal returns false.
    EXPECT_EQ(files + bytes + keys + values, 0);
    EXPECT_EQ(read(base + c.profiles.first() + QStringLiteral("Preferences")), PreferencesExpected);
  }
}

// Feeds both profile edits with files they cannot or need not change, and checks the returned
// value and that the bytes stay as they were.
TEST_F(Addons, ProfileEditsLeaveBrokenFilesAlone) {
  make();
  const QString folder = local + QStringLiteral("Edits\\");
  struct Case {
    const char* name;
    QByteArray text;
    bool preferences, secure;
  };
  // The result depends on what each edit has to reach. A string in opsettings stops the
  // Preferences edit but not the Secure Preferences one, and an array in settings or a number in
  // macs does the reverse. An array of numbers is no error: it just contains no id.
  const Case cases[] = {
      {"truncated", "{\"extensions\":{\"toolbar\":[\"targetid\"", false, false},
      {"bom", "\xEF\xBB\xBF{\"extensions\":{}}", false, false},
      {"opsettings_not_object", R"({"extensions":{"opsettings":"x"}})", false, true},
      {"settings_not_object", R"({"extensions":{"settings":[1]}})", true, false},
      {"macs_not_object", R"({"protection":{"macs":7}})", true, false},
      {"array_of_numbers", R"({"extensions":{"toolbar":[1,2]}})", true, true},
  };
  TToolBars m;
  for (const Case& c : cases) {
    const QString file = folder + QLatin1String(c.name) + QStringLiteral(".json");
    write(file, c.text);
    EXPECT_EQ(m.Edit_ChromiumPreferences(file, QStringLiteral("targetid")), c.preferences) << c.name;
    // Both edits run on the same file one after the other, so the comparison below covers them
    // together.
    EXPECT_EQ(m.Edit_ChromiumSecurePreferences(file, QStringLiteral("targetid")), c.secure) << c.name;
    EXPECT_EQ(read(file), c.text) << c.name;
  }
  EXPECT_FALSE(m.Edit_ChromiumPreferences(folder + QStringLiteral("missing"), QStringLiteral("targetid")));
  EXPECT_FALSE(m.Edit_ChromiumSecurePreferences(folder + QStringLiteral("missing"), QStringLiteral("targetid")));
  // Only the new file was written: no leftovers beside the edited ones.
  EXPECT_EQ(QDir(machine->hostPath(folder)).entryList(QDir::Files).size(), int(std::size(cases)));
}

// An add-on's extensions.json entry goes only with its files: one whose file stays (outside
// its profile, or outside the machine) is left whole, and the record says why it stayed.
TEST_F(Addons, FireFoxRemoval) {
  // Decides how far the removal may go: a file in the profile is deleted, one elsewhere on the
  // machine is kept, and one outside the machine is refused by the platform layer.
  enum class Where { Profile, OutsideProfile, OutsideMachine };
  struct Case {
    const char* name;
    bool withEntry;      // the add-on is in extensions.json
    bool asFile;         // stored as a file (else as a folder, or nothing when !withFiles)
    bool withFiles;
    Where where;         // where the recorded path points
    bool result;
    bool restart;
    qint64 files;
    qint64 other;
    bool entryStays;
    const char* reason;  // of the record's refusal or keep, when the add-on stayed
  };
  // The row "nothing" returns false although its registry entries are removed and counted, so
  // these alone do not make a removal a success. The last two rows delete nothing at all, and for
  // the file outside the machine the test checks an error code instead of a text.
  const Case cases[] = {
      {"file_and_entry", true, true, true, Where::Profile, true, false, 1, 1, false, nullptr},
      {"folder_and_entry", true, false, true, Where::Profile, true, false, 2, 1, false, nullptr},
      {"entry_only", true, false, false, Where::Profile, true, false, 0, 2, false, nullptr},
      {"file_no_entry", false, true, true, Where::Profile, true, true, 1, 0, false, nullptr},
      {"nothing", false, false, false, Where::Profile, false, false, 0, 0, false, "not deleted"},
      {"file_outside_profile", true, true, true, Where::OutsideProfile, false, false, 0, 0, true,
       "outside the browser profile that lists it"},
      {"file_outside_machine", true, true, true, Where::OutsideMachine, false, false, 0, 0, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TestMachineOptions o;
    // One value in the 64-bit view and one key in the 32-bit view. A full removal therefore gives
    // exactly one value and one key.
    o.systemReg = QStringLiteral("[Software\\\\Mozilla\\\\Firefox\\\\Extensions] 1700000000\n\"t@x\"=\"C:\\\\ext\"\n"
                                 "[Software\\\\Wow6432Node\\\\Mozilla\\\\Firefox\\\\Extensions\\\\t@x] 1700000000\n");
    make(o);
    testkit::OutsideCanary canary;
    const QString profile = roaming + QStringLiteral("Mozilla\\Firefox\\Profiles\\p.default\\");
    const QString outside = QStringLiteral("C:\\Program Files\\Browser\\browser\\features\\t@x.xpi");
    // Writes a real host path as a path on drive Z:, so that /tmp/a/victim becomes
    // Z:\tmp\a\victim. canonicalFilePath() resolves links first and is empty for a file that does
    // not exist, so the canary must already have created its file.
    const QString outsideMachine =
        QStringLiteral("Z:") + QFileInfo(canary.path(QStringLiteral("victim"))).canonicalFilePath().replace(u'/', u'\\');
    QString path;
    if (c.withFiles && c.asFile) {
      path = c.where == Where::OutsideProfile   ? outside
             : c.where == Where::OutsideMachine ? outsideMachine
                                                : profile + QStringLiteral("extensions\\t@x.xpi");
      // The file outside the machine belongs to the canary, which watches it for changes, so the
      // test must not write it.
      if (c.where != Where::OutsideMachine)
        write(path, QByteArray(300, 'x'));
    } else if (c.withFiles) {
      path = profile + QStringLiteral("extensions\\t@x");
      write(path + QStringLiteral("\\manifest.json"), QByteArray(10, 'm'));
      write(path + QStringLiteral("\\sub\\b.js"), QByteArray(20, 'b'));
    }
    // The entry has the id in capitals while the record removed below uses small letters, so it is
    // found only if case is ignored.
    const QByteArray entry = QStringLiteral(R"({"id":"T@X","defaultLocale":{"name":"T"},"path":"%1"})")
                                 .arg(QString(path).replace(u'\\', QStringLiteral("\\\\")))
                                 .toUtf8();
    // The neighbour that must survive. Its long number has to come through digit for digit.
    const QByteArray keep = R"({"id":"keep@x","defaultLocale":{"name":"Keep"},"size":12345678901234})";
    // The target comes first, followed by a comma and a line break. Its removal must take both,
    // because the expected text has the neighbour right after the opening bracket.
    const QByteArray before = "{\"schemaVersion\":35,\"addons\":[" + (c.withEntry ? entry + ",\n" : QByteArray()) + keep + "]}";
    write(profile + QStringLiteral("extensions.json"), before);

    // The add-on as the search lists it.
    TToolBars m;
    TTreeData_ToolBar d;
    if (c.withEntry) {
      // Only this one profile is searched, so the record has the paths a user's choice would have.
      // The id is then put in small letters to differ from the file's.
      m.Search_FireFoxProfile(profile);
      const TTreeData_ToolBar* found = find(m, QStringLiteral("T@X"), browser_FireFox);
      ASSERT_TRUE(found);
      d = *found;
      d.CLSID = QStringLiteral("t@x");
    } else {
      // An add-on that extensions.json does not mention cannot come from the search, so its record
      // is put together by hand. With no files either, both path fields stay empty.
      d.Browser = browser_FireFox;
      d.TypeInfo = typ_FireFox;
      d.CLSID = QStringLiteral("t@x");
      d.FireFox_ConfigFile = profile + QStringLiteral("extensions.json");
      if (c.withFiles)
        (c.asFile ? d.FullPath : d.RelevantFolder) = path;
    }
    // Set to true beforehand so that a false afterwards must come from the call itself. It remains
    // true only where files were deleted without an entry to take out of extensions.json.
    m.RESULT_FIREFOX_NEED_RESTART = true;
    qint64 files = 0, bytes = 0, keys = 0, values = 0, other = 0;
    EXPECT_EQ(m.UninstallThis(d, files, bytes, keys, values, other), c.result);
    EXPECT_EQ(m.RESULT_FIREFOX_NEED_RESTART, c.restart);
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(other, c.other);
    // An add-on whose file stays keeps its registry entries too.
    EXPECT_EQ(keys, c.entryStays ? 0 : 1);
    EXPECT_EQ(values, c.entryStays ? 0 : 1);
    // The record: done once, or the add-on named with why it stayed.
    EXPECT_EQ(m.Outcome.doneCount(), c.result ? 1 : 0);
    EXPECT_EQ(m.Outcome.refusedCount() + m.Outcome.keptCount(), c.result ? 0 : 1);
    if (c.where == Where::OutsideMachine) {
      ASSERT_EQ(m.Outcome.refusals().size(), 1);
      EXPECT_EQ(m.Outcome.refusals().first().error, platform::ERROR_NOT_PICKED);
    } else if (c.reason) {
      // A reason may be kept under refusals or under keeps. The test takes whichever list has it
      // and expects exactly one.
      const QList<StepOutcome::Reason>& why = m.Outcome.refusals().isEmpty() ? m.Outcome.keeps() : m.Outcome.refusals();
      ASSERT_EQ(why.size(), 1);
      EXPECT_EQ(why.first().text, QLatin1String(c.reason));
    }
    const QByteArray after = read(profile + QStringLiteral("extensions.json"));
    if (c.entryStays)
      EXPECT_EQ(after, before);
    else
      EXPECT_EQ(after, QByteArray("{\"schemaVersion\":35,\"addons\":[" + keep + "]}"));
    if (c.where == Where::OutsideProfile)
      EXPECT_TRUE(exists(outside));
    else if (c.withFiles && c.where == Where::Profile)
      EXPECT_FALSE(exists(path));
    // Whatever path the record held, nothing may have changed outside the machine.
    EXPECT_TRUE(canary.changed().isEmpty()) << canary.changed().join(u' ').toStdString();
  }
}

// Removes one entry of each kind with a backup open, checks that the other registry view is
// untouched, reads the backup text and then tries the removals again.
TEST_F(Addons, InternetExplorerRemovalUsesTheEntrysViewAndBacksUp) {
  testkit::TestMachineOptions o;
  o.systemReg = ieRegistry();
  o.userReg = ieUserRegistry();
  make(o);
  TToolBars m;
  m.Search_all();
  // find() can return nullptr, but these four ids are exactly the ones this registry text yields.
  // They are copied so that the records no longer depend on Items.
  const TTreeData_ToolBar tb32 = *find(m, QStringLiteral("{11111111-0000-0000-0000-000000000002}"), browser_ie);
  const TTreeData_ToolBar tb64 = *find(m, QStringLiteral("{11111111-0000-0000-0000-000000000001}"), browser_ie);
  const TTreeData_ToolBar bho = *find(m, QStringLiteral("{22222222-0000-0000-0000-000000000001}"), browser_ie);
  const TTreeData_ToolBar ax = *find(m, QStringLiteral("{33333333-0000-0000-0000-000000000001}"), browser_ie);

  ASSERT_TRUE(m.Begin_RegistryBackup(QStringLiteral("IE add-ons")));
  // The file name has to be saved now, because End_RegistryBackup() clears it.
  const QString backup = m.RegistryBackupFile;
  qint64 files = 0, bytes = 0, keys = 0, values = 0, other = 0;
  EXPECT_TRUE(m.UninstallThis(tb32, files, bytes, keys, values, other));
  EXPECT_EQ(values, 1);
  // Only the 32-bit value went; the 64-bit toolbar value is still there.
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Wow6432Node\\Microsoft\\Internet Explorer\\Toolbar"), tb32.Value));
  EXPECT_TRUE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Microsoft\\Internet Explorer\\Toolbar"), tb64.Value));
  EXPECT_TRUE(m.UninstallThis(bho, files, bytes, keys, values, other));
  EXPECT_EQ(keys, 1);
  EXPECT_FALSE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects\\") + bho.CLSID));
  // The helper object is registered in both views. The record is the 32-bit one, so the key of the
  // same name in the 64-bit view stays.
  EXPECT_TRUE(quib_REG::Reg_KeyExists(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper Objects\\") + bho.CLSID));
  // Starts the count afresh, so that the 2 below belongs to the ActiveX entry alone.
  keys = 0;
  EXPECT_TRUE(m.UninstallThis(ax, files, bytes, keys, values, other));
  EXPECT_EQ(keys, 2);  // the Stats key and its PreApproved twin
  EXPECT_FALSE(quib_REG::Reg_KeyExists(win::HKEY_USERS, Sid + QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Stats\\PreApproved\\") + ax.CLSID));
  m.End_RegistryBackup();
  EXPECT_TRUE(m.RegistryBackupFile.isEmpty());
  // The backup is UTF-16 text with a two-byte order mark, so reading starts at byte 2 and the
  // length is halved: a file of 202 bytes gives 100 characters. The temporary array from read()
  // lives until the end of the statement, long enough for the pointer into it.
  const QString regText = QString::fromUtf16(reinterpret_cast<const char16_t*>(read(backup).constData() + 2), (read(backup).size() - 2) / 2);
  EXPECT_TRUE(regText.contains(QStringLiteral("Wow6432Node\\Microsoft\\Internet Explorer\\Toolbar]"), Qt::CaseInsensitive)) << qPrintable(regText);
  EXPECT_TRUE(regText.contains(bho.CLSID));
  EXPECT_TRUE(regText.contains(QStringLiteral("PreApproved\\") + ax.CLSID));

  // Twice: the entry is gone, the removal says so.
  keys = values = 0;
  EXPECT_FALSE(m.UninstallThis(tb32, files, bytes, keys, values, other));
  EXPECT_FALSE(m.UninstallThis(bho, files, bytes, keys, values, other));
  EXPECT_EQ(keys + values, 0);
  TTreeData_ToolBar noKey = tb64;
  noKey.Key.clear();
  // This toolbar is still in the registry, so the false result comes from the missing key path and
  // not from a missing entry.
  EXPECT_FALSE(m.UninstallThis(noKey, files, bytes, keys, values, other));
}

// Removal of IE and Firefox add-ons waits for the backup of their registry entries: with the
// store refusing writes nothing goes (registry, profile file and files as they were) and the
// refusal is counted for the page; with the store working, restoring the backup gives every
// entry back.
TEST_F(Addons, RemovalWaitsForItsRegistryBackupAndTheBackupGivesTheEntriesBack) {
  testkit::TestMachineOptions o;
  o.systemReg = ieRegistry() +
                QStringLiteral("[Software\\\\Mozilla\\\\Firefox\\\\Extensions] 1700000000\n\"t@x\"=\"C:\\\\ext\"\n"
                               "[Software\\\\Wow6432Node\\\\Mozilla\\\\Firefox\\\\Extensions\\\\t@x] 1700000000\n\"v\"=\"1\"\n");
  o.userReg = ieUserRegistry();
  make(o);
  const QString profile = roaming + QStringLiteral("Mozilla\\Firefox\\Profiles\\p.default\\");
  const QString xpi = profile + QStringLiteral("extensions\\t@x.xpi");
  write(xpi, QByteArray(300, 'x'));
  // The entry has only an id and a path, since the removal is given a record built by hand and
  // needs just the id to find it.
  const QByteArray json = R"({"schemaVersion":35,"addons":[{"id":"t@x","path":"x"},{"id":"keep@x"}]})";
  write(profile + QStringLiteral("extensions.json"), json);
  TToolBars m;
  m.Search_all();
  // Three IE entries, one of each type, and one Firefox add-on with a file: four removals that
  // each touch the registry.
  QList<TTreeData_ToolBar> work;
  for (const char* id : {"{11111111-0000-0000-0000-000000000002}", "{22222222-0000-0000-0000-000000000001}",
                         "{33333333-0000-0000-0000-000000000001}"})
    work << *find(m, QLatin1String(id), browser_ie);
  TTreeData_ToolBar fx;
  fx.Browser = browser_FireFox;
  fx.TypeInfo = typ_FireFox;
  fx.CLSID = QStringLiteral("t@x");
  fx.FireFox_ConfigFile = profile + QStringLiteral("extensions.json");
  fx.FullPath = xpi;
  work << fx;
  // Takes a picture of the registry as text, so that states can be compared before and after. The
  // export uses the 64-bit view, in which the 32-bit entries appear below Wow6432Node, and covers
  // the machine's Software key and all users.
  const auto registry = [] {
    QString all;
    for (const auto& [root, key] : {std::pair{win::HKEY_LOCAL_MACHINE, "Software"}, std::pair{win::HKEY_USERS, ""}}) {
      QString text;
      EXPECT_EQ(platform::RegFile::exportKey(root, QLatin1String(key), win::KEY_WOW64_64KEY, &text), win::ERROR_SUCCESS);
      all += text;
    }
    // Without the program's own key: its statistics count every backup.
    QStringList kept;
    bool own = false;
    for (const QString& line : all.split(QStringLiteral("\r\n"))) {
      // A line starting with a bracket opens a key and settles whether the value lines after it
      // are kept, until the next such line.
      if (line.startsWith(u'['))
        own = line.contains(QLatin1String("\\Vantrelle"), Qt::CaseInsensitive);
      if (!own)
        kept << line;
    }
    return kept.join(u'\n');
  };
  const QString before = registry();

  ASSERT_TRUE(m.Begin_RegistryBackup(QStringLiteral("add-ons")));
  // The fault is switched on only after the backup has begun, so it is the saving of each entry
  // that fails and not the start.
  Backup_Registry::Backup_SetFaultForTests(Backup_Registry::BackupFault::WritesFail);
  for (const TTreeData_ToolBar& d : work) {
    SCOPED_TRACE(d.CLSID.toStdString());
    qint64 files = 0, bytes = 0, keys = 0, values = 0, other = 0;
    EXPECT_FALSE(m.UninstallThis(d, files, bytes, keys, values, other));
    EXPECT_EQ(files + keys + values + other, 0);
  }
  // The fault is a setting for the whole process and must be taken back before the second round,
  // and also before other tests run.
  Backup_Registry::Backup_SetFaultForTests(Backup_Registry::BackupFault::None);
  // One failure for each add-on, four here, even where an add-on has entries in several places.
  EXPECT_EQ(m.BackupFailures, int(work.size()));
  EXPECT_TRUE(registry() == before);
  EXPECT_EQ(read(profile + QStringLiteral("extensions.json")), json);
  EXPECT_TRUE(exists(xpi));

  m.BackupFailures = 0;
  for (const TTreeData_ToolBar& d : work) {
    qint64 files = 0, bytes = 0, keys = 0, values = 0, other = 0;
    EXPECT_TRUE(m.UninstallThis(d, files, bytes, keys, values, other)) << d.CLSID.toStdString();
  }
  m.End_RegistryBackup();
  EXPECT_EQ(m.BackupFailures, 0);
  // Makes sure the removals really changed the registry. Otherwise the comparison after the
  // restore would hold without anything having been restored.
  ASSERT_NE(registry(), before);
  TBackups store;
  store.Read_Backups();
  // Selects the backups of this module and deselects all others, so that the restore touches
  // nothing else.
  for (int i = 0; i < store.RowCount(); ++i)
    store.SetSelected(i, store.Row(i).Modul == QLatin1String("TOOLBARS"));
  ASSERT_TRUE(store.Restore_Selected());
  const QString after = registry();
  // Compared as a plain condition, because EXPECT_EQ would print both complete exports. The loops
  // below name just the lines that were added or lost.
  EXPECT_TRUE(after == before);
  if (after != before) {
    const QStringList a = after.split(u'\n'), b = before.split(u'\n');
    for (const QString& l : a)
      if (!b.contains(l))
        ADD_FAILURE() << "added: " << l.toStdString();
    for (const QString& l : b)
      if (!a.contains(l))
        ADD_FAILURE() << "lost: " << l.toStdString();
  }
}

} // namespace
