// Store apps over fixture packages in the user hive and their manifests; removal files and
// the batch file run by the layer's cmd.exe.
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "management/uninstall/FolderSize.h"
#include "management/uninstall/nogui_apps.h"
#include "foundation/ProjectMessages.h"
#include "platform/ProcessRunner.h"
#include "platform/WinFile.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/WithoutFileRights.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

namespace {

// A machine user's SID of eight dash-separated parts; make() installs it as the interactive user,
// so the searches look for packages under this user.
const QString SidApps = QStringLiteral("S-1-5-21-1111111111-2222222222-3333333333-1001");
// Each separator here is two backslashes in the string itself, because the text goes into a
// registry file where a backslash is escaped. It also ends in a pair, so that a subkey name can be
// appended directly.
const QString ModelKey =
    QStringLiteral("Software\\\\Classes\\\\Local Settings\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\AppModel\\\\");

// One fixture package. Empty strings switch parts off rather than writing empty values, which lets
// a test leave out exactly one thing that a search needs. A package with a manifest needs a root
// as well, since the manifest path is built from it.
struct Package {
  QString id;             // full name
  QString displayName;    // empty: value left out
  QString root;           // empty: value left out
  QString manifest;       // empty: no file
  bool framework = false;
};

// Escapes a value for the registry text: C:\Apps\D is written as C:\\Apps\\D. Quotes are not
// escaped, so display names and roots in these tests must not contain any.
QString escApps(QString t) {
  t.replace(u'\\', QStringLiteral("\\\\"));
  return t;
}

// Builds a small manifest with one application. Extensions go in applicationInner, beside
// VisualElements, while logo, colour and description are attributes passed as ready text in
// visualAttributes.
QString manifestXml(const QString& applicationInner, const QString& visualAttributes = {},
                    const QString& publisher = QStringLiteral("Pub Inc"), const QString& version = QStringLiteral("1.2.3.4")) {
  // All four texts go into one arg() call, so a percent sign followed by a digit inside a value is
  // not taken for another placeholder. %3 and %4 are inserted as raw XML and must already be well
  // formed.
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
             "<Package xmlns=\"http://schemas.microsoft.com/appx/manifest/foundation/windows10\" "
             "xmlns:uap=\"u\" xmlns:uap3=\"u3\" xmlns:uap5=\"u5\" xmlns:desktop=\"d\">\n"
             "<Identity Name=\"x\" Version=\"%1\"/>\n<Properties><PublisherDisplayName>%2</PublisherDisplayName></Properties>\n"
             "<Applications><Application Id=\"App\"><uap:VisualElements %3/>%4</Application></Applications></Package>\n")
      .arg(version, publisher, visualAttributes, applicationInner);
}

class Apps : public ::testing::Test {
protected:
  // Stays null until make() runs, because the user hive has to be known when the machine is
  // constructed. A test therefore calls make() before it touches the machine, even with no
  // packages.
  std::unique_ptr<testkit::TestMachine> machine;

  // Writes two registry keys per package, starts the machine on that hive, then puts the manifests
  // on its disk. The files come last because writeFile and hostPath need the running machine.
  void make(const QList<Package>& packages) {
    QString user;
    int n = 0;
    for (const Package& p : packages) {
      // A separate family per package (Family0, Family1 and so on) keeps the PackageFullName
      // values in different keys; in a shared key they would overwrite each other.
      const QString family = QStringLiteral("Family%1").arg(n++);
      user += u'[' + ModelKey + QStringLiteral("SystemAppData\\\\") + family + QStringLiteral("\\\\Schemas] 1700000000\n");
      user += QStringLiteral("\"PackageFullName\"=\"") + p.id + QStringLiteral("\"\n");
      // The family key above gives just the full name. The name, root and framework mark are
      // stored in this second key, which is found through that full name.
      user += u'[' + ModelKey + QStringLiteral("Repository\\\\Packages\\\\") + p.id + QStringLiteral("] 1700000000\n");
      if (!p.displayName.isEmpty())
        user += QStringLiteral("\"DisplayName\"=\"") + escApps(p.displayName) + QStringLiteral("\"\n");
      if (!p.root.isEmpty())
        user += QStringLiteral("\"PackageRootFolder\"=\"") + escApps(p.root) + QStringLiteral("\"\n");
      if (p.framework)
        user += QStringLiteral("\"Framework\"=dword:00000001\n");
    }
    testkit::TestMachineOptions o;
    o.userReg = user;
    machine = std::make_unique<testkit::TestMachine>(o);
    global::InteractiveUserSID = SidApps;
    quib_apptools2::Detect();
    // A package with a root but no manifest still gets its folder, so when a search skips it, the
    // cause is the missing manifest and not a missing folder.
    for (const Package& p : packages)
      if (!p.manifest.isEmpty())
        machine->writeFile(p.root + QStringLiteral("\\AppxManifest.xml"), p.manifest.toUtf8());
      else if (!p.root.isEmpty())
        QDir().mkpath(machine->hostPath(p.root));
  }
  // These settings are global to the process and would leak into the next test. Resetting them
  // here also covers a test that stops early at a failed ASSERT, for example while AbortRequested
  // is still true.
  void TearDown() override {
    global::InteractiveUserSID.clear();
    global::AbortRequested = false;
    platform::ProcessRunner::resetTool(QStringLiteral("PowerShell.exe"));
    platform::ProcessRunner::setWineProgram(QString());
  }
  // Looks up a package by its exact, case-sensitive full name. The pointer refers into a.Items, so
  // it is valid only while that TApps lives and its list is unchanged; it is null for a package
  // that was not listed.
  static const TTreeData_Apps* find(const TApps& a, const QString& id) {
    for (const TTreeData_Apps& d : a.Items)
      if (d.ID == id)
        return &d;
    return nullptr;
  }
  // Sorting makes the comparison independent of the order in which the registry yields the
  // packages. Expected lists must be written in sorted order too.
  static QStringList ids(const TApps& a) {
    QStringList l;
    for (const TTreeData_Apps& d : a.Items)
      l << d.ID;
    l.sort();
    return l;
  }
};

// The extension entry that makes a package count as an Edge extension: with it, the package is
// expected under the third switch of Search and no longer among the user apps.
const QString EdgeExt = QStringLiteral(
    "<Extensions><uap3:Extension Category=\"windows.appExtension\"><uap3:AppExtension Name=\"com.microsoft.edge.extension\" "
    "Id=\"e\"/></uap3:Extension></Extensions>");

// Eight packages, of which four should never be listed: the framework, and those lacking a name, a
// root or a manifest. The other four are told apart by the switches: Sys by its folder under
// C:\Windows, Ext by its manifest, Plain and Broken as user apps.
TEST_F(Apps, SkipsSystemAppsAndEdgeSwitches) {
  make({{QStringLiteral("Plain.App_1.0.0.0_x64__abc"), QStringLiteral("Plain"), QStringLiteral("C:\\Program Files\\WindowsApps\\Plain"), manifestXml({})},
        {QStringLiteral("Frame.Work_1_x64__abc"), QStringLiteral("Frame"), QStringLiteral("C:\\Program Files\\WindowsApps\\Frame"), manifestXml({}), true},
        {QStringLiteral("No.Name_1_x64__abc"), QString(), QStringLiteral("C:\\Program Files\\WindowsApps\\NoName"), manifestXml({})},
        {QStringLiteral("No.Root_1_x64__abc"), QStringLiteral("NoRoot"), QString(), {}},
        {QStringLiteral("No.Manifest_1_x64__abc"), QStringLiteral("NoManifest"), QStringLiteral("C:\\Program Files\\WindowsApps\\NoMan"), {}},
        {QStringLiteral("Sys.App_1_x64__abc"), QStringLiteral("Sys"), QStringLiteral("C:\\Windows\\SystemApps\\Sys"), manifestXml({})},
        {QStringLiteral("Edge.Ext_1_x64__abc"), QStringLiteral("Ext"), QStringLiteral("C:\\Program Files\\WindowsApps\\Ext"),
         manifestXml(EdgeExt, QStringLiteral("Description=\"An extension\""))},
        {QStringLiteral("Broken.Xml_1_x64__abc"), QStringLiteral("Broken"), QStringLiteral("C:\\Program Files\\WindowsApps\\Broken"),
         QStringLiteral("<Package><Identity Version=\"9\"")}});

  // The three switches are in the order of Search's parameters.
  struct Case {
    bool system, user, edge;
    QStringList expected;
  };
  const Case cases[] = {
      {false, true, false, {QStringLiteral("Broken.Xml_1_x64__abc"), QStringLiteral("Plain.App_1.0.0.0_x64__abc")}},
      {true, true, false, {QStringLiteral("Broken.Xml_1_x64__abc"), QStringLiteral("Plain.App_1.0.0.0_x64__abc"), QStringLiteral("Sys.App_1_x64__abc")}},
      {false, false, true, {QStringLiteral("Edge.Ext_1_x64__abc")}},
      {false, true, true, {QStringLiteral("Broken.Xml_1_x64__abc"), QStringLiteral("Edge.Ext_1_x64__abc"), QStringLiteral("Plain.App_1.0.0.0_x64__abc")}},
  };
  for (const Case& c : cases) {
    TApps apps(true);
    // Sizes play no part here; leaving them out avoids a folder walk and a cache entry for each
    // package.
    apps.FLAG_DONT_CALCULATE_SIZE = true;
    apps.Search(c.system, c.user, c.edge);
    EXPECT_EQ(ids(apps), c.expected) << c.system << c.user << c.edge;
    // The count has to agree with the list, since the count-only mode further down reports
    // TotalCount without filling Items.
    EXPECT_EQ(apps.TotalCount, c.expected.size());
  }
  TApps apps(true);
  apps.FLAG_DONT_CALCULATE_SIZE = true;
  apps.Search(false, false, true);
  // With just the Edge switch on, the list holds a single item, so index 0 is the extension. Its
  // text comes from the Description attribute of VisualElements.
  EXPECT_EQ(apps.Items[0].FileDesc, QStringLiteral("An extension"));

  // An unparsable manifest gives a package without its data.
  TApps all(true);
  all.FLAG_DONT_CALCULATE_SIZE = true;
  all.Search(false, true, false);
  const TTreeData_Apps* broken = find(all, QStringLiteral("Broken.Xml_1_x64__abc"));
  // The broken manifest does contain Version="9", but in a tag that is never closed. The version
  // must stay empty instead of taking over the half-read value.
  EXPECT_TRUE(broken->FileVersion.isEmpty());
  EXPECT_EQ(broken->Logo_BackGroundColor, 0u);
  const TTreeData_Apps* plain = find(all, QStringLiteral("Plain.App_1.0.0.0_x64__abc"));
  EXPECT_EQ(plain->FileCompany, QStringLiteral("Pub Inc"));
  EXPECT_EQ(plain->FileVersion, QStringLiteral("1.2.3.4"));
  // The internal id is the part of the full name before the first underscore, without version,
  // architecture and publisher.
  EXPECT_EQ(plain->Community_InternalID, QStringLiteral("Plain.App"));

  // Count only, no tree.
  TApps count(false);
  count.FLAG_DONT_CALCULATE_SIZE = count.FLAG_ONLY_APPCOUNT = true;
  count.Search(false, true, false);
  // Broken and Plain, the same two as in the first case of the table, but with no items built.
  EXPECT_EQ(count.TotalCount, 2);
  EXPECT_TRUE(count.Items.empty());
}

TEST_F(Apps, EmptyMachineHasNoApps) {
  // No package keys are written at all, so the search has to cope with missing AppModel keys and
  // not just with empty ones.
  make({});
  TApps count(false);
  count.FLAG_DONT_CALCULATE_SIZE = count.FLAG_ONLY_APPCOUNT = true;
  count.Search(false, true, false);
  EXPECT_EQ(count.TotalCount, 0);
}

// Startup tasks may be declared through the desktop or the uap5 prefix, and both must be found.
// N.App declares none and has to drop out of the list.
TEST_F(Apps, StartupTasks) {
  const QString desktop = QStringLiteral(
      "<Extensions><desktop:Extension Category=\"windows.startupTask\"><desktop:StartupTask TaskId=\"T1\" DisplayName=\"First\"/></desktop:Extension>"
      "<desktop:Extension Category=\"windows.startupTask\"><desktop:StartupTask TaskId=\"T2\"/></desktop:Extension></Extensions>");
  const QString uap5 = QStringLiteral(
      "<Extensions><uap5:Extension Category=\"windows.startupTask\"><uap5:StartupTask TaskId=\"U1\" DisplayName=\"Five\"/></uap5:Extension></Extensions>");
  make({{QStringLiteral("D.App_1_x64__a"), QStringLiteral("D"), QStringLiteral("C:\\Apps\\D"), manifestXml(desktop)},
        {QStringLiteral("U.App_1_x64__a"), QStringLiteral("U"), QStringLiteral("C:\\Apps\\U"), manifestXml(uap5)},
        {QStringLiteral("N.App_1_x64__a"), QStringLiteral("N"), QStringLiteral("C:\\Apps\\N"), manifestXml({})}});
  TApps apps(true);
  apps.FLAG_DONT_CALCULATE_SIZE = apps.FLAG_FIND_ONLY_STARTUPTASKS = true;
  apps.Search(true, true, false);
  ASSERT_EQ(ids(apps), (QStringList{QStringLiteral("D.App_1_x64__a"), QStringLiteral("U.App_1_x64__a")}));
  // A later task overwrites the id; an empty display name does not overwrite.
  EXPECT_EQ(find(apps, QStringLiteral("D.App_1_x64__a"))->UWP_StartUp_TaskID, QStringLiteral("T2"));
  EXPECT_EQ(find(apps, QStringLiteral("D.App_1_x64__a"))->UWP_StartUp_Display, QStringLiteral("First"));
  EXPECT_EQ(find(apps, QStringLiteral("U.App_1_x64__a"))->UWP_StartUp_TaskID, QStringLiteral("U1"));
  EXPECT_EQ(find(apps, QStringLiteral("U.App_1_x64__a"))->UWP_StartUp_Display, QStringLiteral("Five"));
}

// Needs no machine, because ParseColor is static and works on its arguments alone.
TEST(AppsColours, BackgroundColor) {
  struct Case {
    const char* value;
    bool missing;
    quint32 colour;
  };
  // The result holds red in the lowest byte: #102030 has red 10, green 20 and blue 30, and becomes
  // 0x302010. Text that is not a full six-digit colour gives the fallback 0xD77800, whereas an
  // empty or missing attribute gives 0.
  const Case cases[] = {{"#102030", false, 0x302010}, {"transparent", false, 0xD77800}, {"", false, 0},
                        {"", true, 0}, {"#10203", false, 0xD77800}, {"#GG2030", false, 0xD77800}};
  for (const Case& c : cases)
    EXPECT_EQ(TApps::ParseColor(QLatin1String(c.value), c.missing), c.colour) << c.value;
}

// Display names that are resource references go through the resolver, others are taken as they
// are. The four packages cover a bare resource name, a path with a leading slash, a full name
// without an underscore, and plain text.
TEST_F(Apps, LogoColourAndResolverTexts) {
  make({{QStringLiteral("Example.App_1.0.0.0_x64__abc"), QStringLiteral("ms-resource:AppName"), QStringLiteral("C:\\Apps\\Ex"),
         manifestXml({}, QStringLiteral("BackgroundColor=\"#102030\" Square44x44Logo=\"Assets\\Small.png\""))},
        {QStringLiteral("Slash.App_1_x64__abc"), QStringLiteral("ms-resource:/Res/Name"), QStringLiteral("C:\\Apps\\Sl"), manifestXml({})},
        {QStringLiteral("NoUnderscore"), QStringLiteral("ms-resource:Bare"), QStringLiteral("C:\\Apps\\Nu"), manifestXml({})},
        {QStringLiteral("Plain.Name_1_x64__abc"), QStringLiteral("Plain Name"), QStringLiteral("C:\\Apps\\Pn"), manifestXml({})}});
  // What the resolver is handed: a package resource index reference.
  EXPECT_EQ(TApps::ResourceReference(QStringLiteral("Example.App_1.0.0.0_x64__abc"), QStringLiteral("ms-resource:AppName")),
            QStringLiteral("@{Example.App_1.0.0.0_x64__abc? ms-resource://Example.App/resources/AppName}"));
  // A reference that already has the double slash is complete and is passed on unchanged.
  EXPECT_EQ(TApps::ResourceReference(QStringLiteral("A_1"), QStringLiteral("ms-resource://A/x")),
            QStringLiteral("@{A_1? ms-resource://A/x}"));
  TApps apps(true);
  apps.FLAG_DONT_CALCULATE_SIZE = true;
  apps.Search(false, true, false);
  const TTreeData_Apps* ex = find(apps, QStringLiteral("Example.App_1.0.0.0_x64__abc"));
  EXPECT_EQ(ex->Logo_BackGroundColor, 0x302010u);
  // The manifest's relative logo path is appended to the package root. The picture is not created
  // in this test, so the path must not depend on the file being there.
  EXPECT_EQ(ex->Logo_FileName, QStringLiteral("C:\\Apps\\Ex\\Assets\\Small.png"));
  // No package resource index on this machine: the reference resolves to nothing.
  EXPECT_TRUE(ex->DisplayName.isEmpty());
  EXPECT_TRUE(find(apps, QStringLiteral("Slash.App_1_x64__abc"))->DisplayName.isEmpty());
  // Without an underscore no package name can be cut from the full name, so nothing is resolved
  // and the text after "ms-resource:" is shown.
  EXPECT_EQ(find(apps, QStringLiteral("NoUnderscore"))->DisplayName, QStringLiteral("Bare"));
  EXPECT_EQ(find(apps, QStringLiteral("Plain.Name_1_x64__abc"))->DisplayName, QStringLiteral("Plain Name"));
}

// Sizes are kept in bytes in the cache and rounded to the nearest KB in the item. The manifests
// are left out of make() because the padding is calculated from their length.
TEST_F(Apps, SizesAndTheCache) {
  make({{QStringLiteral("S1.App_1_x64__a"), QStringLiteral("S1"), QStringLiteral("C:\\Apps\\S1"), QString()},
        {QStringLiteral("S2.App_1_x64__a"), QStringLiteral("S2"), QStringLiteral("C:\\Apps\\S2"), QString()},
        {QStringLiteral("S3.App_1_x64__a"), QStringLiteral("S3"), QStringLiteral("C:\\Apps\\S3"), QString()}});
  // The manifest counts with the folder: fill up to 1535 and 1537 bytes.
  const QByteArray m = manifestXml({}).toUtf8();
  machine->writeFile(QStringLiteral("C:\\Apps\\S1\\AppxManifest.xml"), m);
  // 1535 bytes are just under one and a half KB and round down to 1. The manifest must stay
  // shorter than 1024 bytes, or the padding for S3 would have no positive length.
  machine->writeFile(QStringLiteral("C:\\Apps\\S1\\pad.bin"), QByteArray(1535 - m.size(), 'x'));
  machine->writeFile(QStringLiteral("C:\\Apps\\S2\\AppxManifest.xml"), m);
  // 1537 bytes are just over one and a half KB and round up to 2. The padding is in a subfolder,
  // so the right total also proves that the walk goes down.
  machine->writeFile(QStringLiteral("C:\\Apps\\S2\\sub\\pad.bin"), QByteArray(1537 - m.size(), 'x'));
  machine->writeFile(QStringLiteral("C:\\Apps\\S3\\AppxManifest.xml"), m);
  machine->writeFile(QStringLiteral("C:\\Apps\\S3\\pad.bin"), QByteArray(1024 - m.size(), 'x'));
  // A cached 0 is no size: counted again.
  ASSERT_TRUE(quib_REG::Reg_WriteQWord(win::HKEY_LOCAL_MACHINE, TApps::CacheKey(), QStringLiteral("C:\\Apps\\S3"), 0));

  TApps apps(true);
  apps.Search(false, true, false);
  EXPECT_EQ(find(apps, QStringLiteral("S1.App_1_x64__a"))->SizeKB, 1u);
  EXPECT_EQ(find(apps, QStringLiteral("S2.App_1_x64__a"))->SizeKB, 2u);
  EXPECT_EQ(find(apps, QStringLiteral("S3.App_1_x64__a"))->SizeKB, 1u);
  // The exact 1537 must be stored, not the rounded 2 KB.
  EXPECT_EQ(quib_REG::Reg_ReadInt64(win::HKEY_LOCAL_MACHINE, TApps::CacheKey(), QStringLiteral("C:\\Apps\\S2")), 1537);

  // The cache answers the next search without a walk.
  ASSERT_TRUE(quib_REG::Reg_WriteQWord(win::HKEY_LOCAL_MACHINE, TApps::CacheKey(), QStringLiteral("C:\\Apps\\S1"), 10240));
  TApps again(true);
  again.Search(false, true, false);
  EXPECT_EQ(find(again, QStringLiteral("S1.App_1_x64__a"))->SizeKB, 10u);
}

// A partial sum in the cache would be served as the real size by later searches, so an aborted
// count must leave no entry behind.
TEST_F(Apps, AnInterruptedCountIsNotCached) {
  make({{QStringLiteral("S1.App_1_x64__a"), QStringLiteral("S1"), QStringLiteral("C:\\Apps\\S1"), manifestXml({})}});
  machine->writeFile(QStringLiteral("C:\\Apps\\S1\\a\\b.bin"), QByteArray(5000, 'x'));
  // Set before the search, so the count is interrupted from the start; the package itself is still
  // listed, with size 0.
  global::AbortRequested = true;
  TApps apps(true);
  apps.Search(false, true, false);
  EXPECT_EQ(apps.Items[0].SizeKB, 0u);
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, TApps::CacheKey(), QStringLiteral("C:\\Apps\\S1")));
  global::AbortRequested = false;
  TApps later(true);
  later.Search(false, true, false);
  // The 5000 bytes alone are about 4.9 KB and the manifest adds to that, so a full count ends
  // above 4.
  EXPECT_GT(later.Items[0].SizeKB, 4u);
}

// The file sizes differ so that a wrong total points to its cause: 117 would mean that the dot
// folder was counted, 113 the locked one. The expected 110 is a.bin plus b.bin.
TEST_F(Apps, FolderSizeFollowsNoLinkAndSkipsUnreadableFolders) {
  make({});
  machine->writeFile(QStringLiteral("C:\\Walk\\a.bin"), QByteArray(100, 'x'));
  machine->writeFile(QStringLiteral("C:\\Walk\\sub\\b.bin"), QByteArray(10, 'x'));
  machine->writeFile(QStringLiteral("C:\\Walk\\.hidden\\c.bin"), QByteArray(7, 'x'));
  machine->writeFile(QStringLiteral("C:\\Elsewhere\\big.bin"), QByteArray(100000, 'x'));
  machine->writeFile(QStringLiteral("C:\\Walk\\locked\\d.bin"), QByteArray(3, 'x'));
  // Following this link would add the 100000 bytes that lie outside the walked folder.
  ASSERT_TRUE(QFile::link(machine->hostPath(QStringLiteral("C:\\Elsewhere")), machine->hostPath(QStringLiteral("C:\\Walk")) + QStringLiteral("/link")));
  // This link leads back to the top of the walk, so following it would count the same files again
  // and go round in a circle.
  ASSERT_TRUE(QFile::link(machine->hostPath(QStringLiteral("C:\\Walk")), machine->hostPath(QStringLiteral("C:\\Walk\\sub")) + QStringLiteral("/loop")));
  const QString locked = machine->hostPath(QStringLiteral("C:\\Walk\\locked"));
  // The folder can be locked only after d.bin has been written into it.
  QFile::setPermissions(locked, QFileDevice::Permissions());
  TFolderSize size;
  {
    // As a user meets the folder, also in a run as root.
    const testkit::WithoutFileRights user;
    // If the rights were not really dropped, root could read the locked folder despite its
    // permissions, and the test would check nothing.
    ASSERT_TRUE(user.active());
    size = FolderSize_Sum(QStringLiteral("C:\\Walk\\"));
  }
  // Gives the owner back the rights needed to list and empty the folder, so that it can be deleted
  // afterwards.
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  // A folder skipped for lack of rights does not make the count incomplete.
  EXPECT_TRUE(size.Completed);
  EXPECT_EQ(size.Files, 2);
  EXPECT_EQ(size.Bytes, 110);
}

// Compares the generated texts byte for byte without running them. The flags are switched on one
// after another and stay on, so later expectations include the effects of earlier ones.
TEST_F(Apps, RemovalFileBytes) {
  make({});
  TApps apps(false);
  const QString ps1 = QStringLiteral("C:\\Program Files\\Vantrelle\\Vantrelle Trevanto 27\\temp_uninstall_app.ps1");
  // The single quotes inside the double-quoted command keep the path together in PowerShell
  // despite its spaces.
  EXPECT_EQ(apps.BatchText(ps1),
            QByteArray("PowerShell.exe -NoProfile -ExecutionPolicy Bypass -Command \"& 'C:\\Program Files\\Vantrelle\\Vantrelle Trevanto 27"
                       "\\temp_uninstall_app.ps1'\"\r\n"));
  // Inside a single-quoted PowerShell string a quote is written twice, so O'Brien becomes
  // O''Brien; otherwise the name would end at the quote.
  EXPECT_EQ(apps.ScriptText(QStringLiteral("O'Brien.App_1_x64__a")), QByteArray("Remove-AppxPackage 'O''Brien.App_1_x64__a'\r\n"));
  apps.FLAG_UNINSTALL_ALLUSERS = true;
  apps.FLAG_DELETE_PROVISIONED = true;
  // Provisioned packages are matched by the name before the underscore, so the pattern *Some.App*
  // also fits other versions of the package.
  EXPECT_EQ(apps.ScriptText(QStringLiteral("Some.App_1_x64__a")),
            QByteArray("Remove-AppxPackage -AllUsers 'Some.App_1_x64__a'\r\n"
                       "Get-AppxProvisionedPackage -Online | Where-Object {$_.PackageName -like '*Some.App*'} | "
                       "Remove-AppxProvisionedPackage -Online\r\n"));
  // Too short or without a point: no provisioned line.
  EXPECT_EQ(apps.ScriptText(QStringLiteral("A.b_1")), QByteArray("Remove-AppxPackage -AllUsers 'A.b_1'\r\n"));
  // With a visible shell both files end by waiting for a key, so that the output can be read
  // before the window closes.
  apps.FLAG_SHOW_SHELL = true;
  EXPECT_TRUE(apps.BatchText(ps1).endsWith("\r\npause\r\n"));
  EXPECT_TRUE(apps.ScriptText(QStringLiteral("A.b_1"))
                  .endsWith("$error[0]|format-list -force\r\nif ($Host.Name -eq \"ConsoleHost\")\r\n{\r\n"
                            "Write-Host \"Press any key to continue...\"\r\n$Host.UI.RawUI.FlushInputBuffer()\r\n"
                            "$Host.UI.RawUI.ReadKey(\"NoEcho,IncludeKeyUp\") > $null\r\n}\r\n"));
}

TEST_F(Apps, UninstallRunsTheBatchFileThroughTheLayer) {
  make({{QStringLiteral("Gone.App_1_x64__a"), QStringLiteral("Gone"), QStringLiteral("C:\\Apps\\Gone"), manifestXml({})},
        {QStringLiteral("Stays.App_1_x64__a"), QStringLiteral("Stays"), QStringLiteral("C:\\Apps\\Stays"), manifestXml({})}});
  // The batch file and the script are written into this folder, so it has to exist before the
  // first call.
  QDir().mkpath(machine->hostPath(quib_apptools2::AppFolder));
  qint64 files = 0, bytes = 0, keys = 0, values = 0;
  // Empty names: nothing written.
  TApps apps(false);
  apps.FLAG_SHOW_SHELL = true;  // "pause" must not hang
  EXPECT_FALSE(apps.UninstallThis(QString(), QStringLiteral("C:\\Apps\\Gone"), files, bytes, keys, values));
  EXPECT_FALSE(win::FileExists(quib_apptools2::AppFolder + QStringLiteral("\\temp_uninstall_app.bat")));

  QStringList seen;
  // Plays PowerShell by reading the script and acting on the package named in it. It must read
  // during the call, because the script is deleted afterwards. The handler refers to local
  // variables, so it must not outlive the test; TearDown takes it out.
  platform::ProcessRunner::setTool(QStringLiteral("PowerShell.exe"), [&](platform::ToolInvocation& t) {
    seen << t.argumentText;
    QByteArray script;
    QFile f(machine->hostPath(quib_apptools2::AppFolder + QStringLiteral("\\temp_uninstall_app.ps1")));
    if (f.open(QIODevice::ReadOnly))
      script = f.readAll();
    // Deleting the manifest is enough to make the package count as gone, although its registry
    // keys remain.
    if (script.contains("'Gone.App_1_x64__a'"))
      QFile::remove(machine->hostPath(QStringLiteral("C:\\Apps\\Gone\\AppxManifest.xml")));
    // Returns 0 even if nothing was removed, so the failure expected for Stays has to come from
    // checking the package and not from the exit code.
    return 0;
  });
  QStringList shown;
  apps.StatusLabel_Uninstall = [&](const QString& text) { shown << text; };
  QString why;
  EXPECT_TRUE(apps.UninstallThis(QStringLiteral("Gone.App_1_x64__a"), QStringLiteral("C:\\Apps\\Gone"), files, bytes, keys, values, &why)) << why.toStdString();
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0], QStringLiteral("-NoProfile -ExecutionPolicy Bypass -Command \"& '") + quib_apptools2::AppFolder +
                         QStringLiteral("\\temp_uninstall_app.ps1'\""));
  // The manifest is the one file in the package folder. It is counted before the removal, as
  // afterwards there would be nothing left to count.
  EXPECT_EQ(files, 1);
  EXPECT_GT(bytes, 0);
  EXPECT_EQ(keys, 0);
  // Counting, then removing, then the label cleared.
  EXPECT_EQ(shown, (QStringList{ProjectMessages::MESSAGE_ZQ7_DOUNINSTALL_STATUS_COUNTFILES,
                                ProjectMessages::MESSAGE_ZQ7_DOUNINSTALL_STATUS_REMOVEAPP, QString()}));
  EXPECT_FALSE(win::FileExists(quib_apptools2::AppFolder + QStringLiteral("\\temp_uninstall_app.bat")));
  EXPECT_FALSE(win::FileExists(quib_apptools2::AppFolder + QStringLiteral("\\temp_uninstall_app.ps1")));

  // PowerShell removes nothing: the package stays registered.
  files = bytes = 0;
  EXPECT_FALSE(apps.UninstallThis(QStringLiteral("Stays.App_1_x64__a"), QStringLiteral("C:\\Apps\\Stays"), files, bytes, keys, values));
  EXPECT_EQ(files, 0);
  // The lookup ignores case: the id is given here in different case from the one registered.
  EXPECT_TRUE(TApps::Helper_isPackageRegistered(QStringLiteral("stays.app_1_x64__A")));

  // No PowerShell tool and no Wine: its start fails inside the batch file; nothing removed.
  platform::ProcessRunner::setTool(QStringLiteral("PowerShell.exe"), {});
  // A path that does not exist keeps a Wine installed on the test computer from stepping in for
  // the missing tool.
  platform::ProcessRunner::setWineProgram(QStringLiteral("/nonexistent/wine"));
  EXPECT_FALSE(apps.UninstallThis(QStringLiteral("Stays.App_1_x64__a"), QStringLiteral("C:\\Apps\\Stays"), files, bytes, keys, values));
}

// Checks the batch interpreter that the removal relies on: comments and blank lines do nothing,
// pause does not wait for a key, and exit /b ends the file with its code.
TEST(BatchFiles, RunLineByLineInTheLayersCmd) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  machine.writeFile(QStringLiteral("C:\\t\\run.bat"),
                    "@echo off\r\nrem comment\r\n:: other\r\necho first\r\npause\r\n\r\necho second\r\nexit /b 3\r\necho never\r\n");
  const platform::RunResult r = platform::ProcessRunner::run(QStringLiteral("C:\\t\\run.bat"), QStringLiteral("C:\\t"));
  EXPECT_TRUE(r.started);
  // The 3 comes from exit /b and must reach the caller as the exit code of the whole run.
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_TRUE(r.console.contains(QStringLiteral("first\r\n")));
  EXPECT_TRUE(r.console.contains(QStringLiteral("second\r\n")));
  // The last echo stands after exit /b and must not run.
  EXPECT_FALSE(r.console.contains(QStringLiteral("never")));
}

} // namespace
