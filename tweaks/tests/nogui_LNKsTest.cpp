// The shortcut checker's rules on a temporary machine, with shortcuts from our own writer.
#include "foundation/VirtualTreeModel.h"
#include "foundation/quib_apptools2.h"
#include "platform/ShellLink.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/lnks/nogui_LNKs.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>

using platform::ShellLink;

namespace {

// Registry text the machine starts with. The Wine Drives entry makes D: a CD-ROM rather than a
// hard disk, so CdPresent and CdMissing are skipped only when IgnoreNonHDDs is set.
testkit::TestMachineOptions options() {
  testkit::TestMachineOptions o;
  o.systemReg = QStringLiteral(
      "[Software\\\\Classes\\\\CLSID\\\\{21EC2020-3AEA-1069-A2DD-08002B30309D}] 1700000000\n"
      "@=\"Control Panel\"\n\n"
      "[Software\\\\Wine\\\\Drives] 1700000000\n"
      "\"d:\"=\"cdrom\"\n\n");
  return o;
}

// Fixture whose machine has a CD on D:, one mapped share, a small program and an empty Start Menu
// folder to scan. Google Test builds a new one for each TEST_F, so shortcuts saved by one test are
// not seen by the next. The members are destroyed in reverse order, so the directory behind D:
// outlives the machine that links to it.
class LNKsTest : public ::testing::Test {
protected:
  LNKsTest() : machine(options()) {
    tweaktest::DetectMachine();
    // D: a CD drive with one file on it.
    QDir().mkpath(cd.path() + QStringLiteral("/setup"));
    // Opening for writing is enough to create the file. It stays empty, since the CdPresent rows
    // need it only to exist.
    QFile f(cd.path() + QStringLiteral("/setup/setup.exe"));
    f.open(QIODevice::WriteOnly);
    f.close();
    // Wine finds a drive through a symbolic link named after its letter in dosdevices, so D: leads
    // to the temporary directory outside the prefix.
    QFile::link(cd.path(), machine.prefix() + QStringLiteral("/dosdevices/d:"));
    // A share that is mapped.
    QDir().mkpath(machine.prefix() + QStringLiteral("/dosdevices/unc/fileserver/public/docs"));
    // The path \\fileserver\public is looked up below dosdevices/unc. With the share's directory
    // there, a missing file on it counts as broken (UncMissing), while \\offline has no directory
    // at all and its shortcut is skipped (UncOffline).
    QFile g(machine.prefix() + QStringLiteral("/dosdevices/unc/fileserver/public/docs/plan.txt"));
    g.open(QIODevice::WriteOnly);
    g.close();
    // The tool is written below "Program Files" only. The X86 row still expects its "Program Files
    // (x86)" path to be valid with the target text unchanged, and X86Missing shows that a name
    // found in neither place is broken.
    machine.writeFile(QStringLiteral("C:\\Program Files\\Tool\\tool.exe"), "MZ");
    machine.writeFile(QStringLiteral("C:\\Program Files\\Tool\\Help\\readme.txt"), "x");
    machine.writeFile(QStringLiteral("C:\\Windows\\notepad.exe"), "MZ");
    QDir().mkpath(machine.hostPath(folder));
  }

  // Saves a shortcut in the scanned folder. An empty target leaves the path unset instead of
  // storing an empty one, which is how Empty and ArgsOnly are made. A failed ASSERT_TRUE leaves
  // only this helper, so the calling test runs on and fails later at the missing node.
  void link(const QString& name, const QString& target, const QString& arguments = QString()) {
    ShellLink l;
    if (!target.isEmpty())
      l.setPath(target);
    l.setArguments(arguments);
    ASSERT_TRUE(l.save(folder + u'\\' + name + QStringLiteral(".lnk")));
  }
  // Saves a shortcut that has no path at all, only an ID list with the CLSID as its single root
  // item.
  void idListLink(const QString& name, const QString& clsid) {
    ShellLink l;
    l.setIdList({ShellLink::rootItem(ShellLink::clsidBytes(clsid))});
    ASSERT_TRUE(l.save(folder + u'\\' + name + QStringLiteral(".lnk")));
  }

  QTemporaryDir cd;
  testkit::TestMachine machine;
  const QString folder = QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
};

// One scan of one shortcut: the two options it runs with, then what its node must hold. The name
// serves as file name, as Display and as the key to find the node.
struct Expect {
  const char* name;
  bool emptyAsInvalid;
  bool ignoreNonHDDs;
  const char* target;  // resolved target text
  bool valid;
  bool skipped;
  bool isIDList;
};

// Puts all the shortcuts in one folder, then scans that folder again for each table row, because
// the same shortcut can be judged differently under other options.
TEST_F(LNKsTest, ResolutionAndValidity) {
  link(QStringLiteral("File"), QStringLiteral("C:\\Program Files\\Tool\\tool.exe"), QStringLiteral("/start"));
  link(QStringLiteral("Folder"), QStringLiteral("C:\\Program Files\\Tool\\Help"));
  link(QStringLiteral("Missing"), QStringLiteral("C:\\Program Files\\Gone\\gone.exe"));
  link(QStringLiteral("Empty"), QString());
  idListLink(QStringLiteral("Panel"), QStringLiteral("{21EC2020-3AEA-1069-A2DD-08002B30309D}"));
  link(QStringLiteral("CdPresent"), QStringLiteral("D:\\setup\\setup.exe"));
  link(QStringLiteral("CdMissing"), QStringLiteral("D:\\setup\\gone.exe"));
  link(QStringLiteral("X86"), QStringLiteral("C:\\Program Files (x86)\\Tool\\tool.exe"));
  link(QStringLiteral("X86Missing"), QStringLiteral("C:\\Program Files (x86)\\Tool\\other.exe"));
  link(QStringLiteral("Env"), QStringLiteral("%windir%\\notepad.exe"));
  link(QStringLiteral("EnvMissing"), QStringLiteral("%windir%\\gone.exe"));
  link(QStringLiteral("Short"), QStringLiteral("C:\\PROGRA~1\\Tool\\tool.exe"));
  link(QStringLiteral("UncPresent"), QStringLiteral("\\\\fileserver\\public\\docs\\plan.txt"));
  link(QStringLiteral("UncMissing"), QStringLiteral("\\\\fileserver\\public\\docs\\gone.txt"));
  link(QStringLiteral("UncOffline"), QStringLiteral("\\\\offline\\share\\plan.txt"));
  link(QStringLiteral("NoDrive"), QStringLiteral("Q:\\tool.exe"));
  link(QStringLiteral("ArgsOnly"), QString(), QStringLiteral("rundll32.exe shell32.dll"));
  // The length must be given, because the text has zero bytes inside and would otherwise end after
  // the "L". These 11 bytes begin like a shortcut's header size, 0x4C, but stop far short of the
  // 76-byte header.
  machine.writeFile(folder + QStringLiteral("\\Broken.lnk"), QByteArray("L\0\0\0garbage", 11));

  // A skipped row is also valid: what cannot be judged is not reported as broken. CdMissing shows
  // the difference, being valid and skipped while CDs are ignored, but invalid and not skipped
  // once they are checked. NoDrive is skipped even with IgnoreNonHDDs off, since nothing is mapped
  // to Q:. ArgsOnly shows its arguments as the target and is invalid.
  const Expect table[] = {
      {"File", true, true, "C:\\Program Files\\Tool\\tool.exe", true, false, false},
      {"Folder", true, true, "C:\\Program Files\\Tool\\Help", true, false, false},
      {"Missing", true, true, "C:\\Program Files\\Gone\\gone.exe", false, false, false},
      {"Empty", true, true, "", false, false, false},
      {"Empty", false, true, "", true, false, false},
      {"Panel", true, true, "Control Panel", true, false, true},
      {"CdPresent", true, true, "D:\\setup\\setup.exe", true, true, false},
      {"CdMissing", true, true, "D:\\setup\\gone.exe", true, true, false},
      {"CdPresent", true, false, "D:\\setup\\setup.exe", true, false, false},
      {"CdMissing", true, false, "D:\\setup\\gone.exe", false, false, false},
      {"X86", true, true, "C:\\Program Files (x86)\\Tool\\tool.exe", true, false, false},
      {"X86Missing", true, true, "C:\\Program Files (x86)\\Tool\\other.exe", false, false, false},
      {"Env", true, true, "C:\\windows\\notepad.exe", true, false, false},
      {"EnvMissing", true, true, "C:\\windows\\gone.exe", false, false, false},
      {"Short", true, true, "C:\\Program Files\\Tool\\tool.exe", true, false, false},
      {"UncPresent", true, true, "\\\\fileserver\\public\\docs\\plan.txt", true, false, false},
      {"UncMissing", true, true, "\\\\fileserver\\public\\docs\\gone.txt", false, false, false},
      {"UncOffline", true, true, "\\\\offline\\share\\plan.txt", true, true, false},
      {"NoDrive", true, false, "Q:\\tool.exe", true, true, false},
      {"ArgsOnly", true, true, "rundll32.exe shell32.dll", false, false, false},
  };
  for (const Expect& e : table) {
    SCOPED_TRACE(std::string(e.name) + (e.emptyAsInvalid ? " empty-invalid" : "") + (e.ignoreNonHDDs ? " hdd-only" : ""));
    TLNKs_Options o;
    o.EmptyAsInvalid = e.emptyAsInvalid;
    o.IgnoreNonHDDs = e.ignoreNonHDDs;
    const QList<TTreeData_LNKs> nodes = nogui_LNKs::ScanFolder(folder, 0, o);
    // Points into the list above, which stays unchanged until the end of this pass.
    const TTreeData_LNKs* node = nullptr;
    for (const TTreeData_LNKs& n : nodes) {
      // An unreadable shortcut must give no node at all, not an invalid one.
      EXPECT_NE(n.Display, QStringLiteral("Broken"));
      if (n.Display == QString::fromLatin1(e.name))
        node = &n;
    }
    // Must be fatal, as the checks below go through the pointer.
    ASSERT_TRUE(node);
    // Case is ignored because an expanded variable brings its own spelling: %windir% gives
    // "C:\windows", while the fixture wrote "C:\Windows".
    EXPECT_EQ(node->Target.compare(QString::fromUtf8(e.target), Qt::CaseInsensitive), 0) << node->Target.toStdString();
    EXPECT_EQ(node->Valid, e.valid);
    EXPECT_EQ(node->Skipped, e.skipped);
    EXPECT_EQ(node->IsIDList, e.isIDList);
    EXPECT_EQ(node->FullPath, folder + u'\\' + QString::fromLatin1(e.name) + QStringLiteral(".lnk"));
    // The number passed to ScanFolder comes back in each node, which tells the nodes of several
    // folders apart.
    EXPECT_EQ(node->Location, 0);
  }
}

// Shell items as Wine's shell link object wrote them (an ID list only, or a "::{CLSID}" path
// where it had no folder path), on a machine whose classes name none of them: never broken.
// The shell's own folders show their names; what the checker cannot name is not tested.
TEST(LNKsShellItems, ShortcutsToShellItemsAreNeverBroken) {
  // Built without extra registry text, so the names expected below cannot come from class entries
  // added by this test.
  testkit::TestMachine machine;
  tweaktest::DetectMachine();
  const QString folder = QStringLiteral("C:\\Users\\Public\\Desktop");
  ASSERT_TRUE(QDir().mkpath(machine.hostPath(folder)));
  for (const char* name : {"control", "control-alone", "control-category", "trash", "unknown-folder"})
    ASSERT_TRUE(QFile::copy(QStringLiteral(TRV_SHELLLINK_FIXTURES "/") + QLatin1String(name) + QStringLiteral(".lnk"),
                            machine.hostPath(folder) + u'/' + QLatin1String(name) + QStringLiteral(".lnk")));
  // An ID list whose CLSID has no known name: the target stays empty and the shortcut is skipped,
  // not called broken.
  ShellLink unknown;
  unknown.setIdList({ShellLink::rootItem(ShellLink::clsidBytes(QStringLiteral("{0B2BC4B2-9D76-4D56-8E2A-7B8A2C8D9E01}")))});
  ASSERT_TRUE(unknown.save(folder + QStringLiteral("\\unknown-item.lnk")));
  // As Windows writes a shortcut to a Control Panel item: the category view, then the item.
  const auto cpItem = [](const char* clsid) -> QByteArray {
    // The type byte 0x71, 11 zero bytes, the CLSID from offset 12 and two more zero bytes: 1 + 11
    // + 16 + 2 = 30 bytes.
    return QByteArray(1, char(0x71)) + QByteArray(11, '\0') + ShellLink::clsidBytes(QLatin1String(clsid)) +
           QByteArray(2, '\0');
  };
  // The same CLSID gives two results. As an ID list item it is named "Control Panel"
  // (category-alone), but as the "::{...}" path in the control-category fixture it keeps its text
  // and is skipped.
  const QByteArray category = ShellLink::rootItem(ShellLink::clsidBytes(QStringLiteral("{26EE0668-A00A-44D7-9371-BEB064C98683}")));
  // The item lists to save, in order from the outermost item inwards. power-item leaves out the
  // category and must still be named by its last item.
  const struct {
    const char* name;
    QList<QByteArray> items;
  } made[] = {
      {"system-item", {category, cpItem("{BB06C0E4-D293-4F75-8A90-CB05B6477EEE}")}},
      {"power-item", {cpItem("{025A5937-A6BE-4686-A844-36FE4BEC8B6D}")}},
      {"category-alone", {category}},
      {"unnamed-item", {category, cpItem("{0B2BC4B2-9D76-4D56-8E2A-7B8A2C8D9E02}")}},
  };
  for (const auto& m : made) {
    ShellLink l;
    l.setIdList(m.items);
    ASSERT_TRUE(l.save(folder + u'\\' + QLatin1String(m.name) + QStringLiteral(".lnk")));
  }

  // Validity has no column because it must be true in each row. The skipped rows are those for
  // which no name is found: the path kind keeps its "::{...}" text as target, the ID list kind has
  // an empty one.
  const struct {
    const char* name;
    const char* target;
    bool skipped;
    bool isIDList;
  } table[] = {
      {"control", "Control Panel", false, true},
      {"control-alone", "Control Panel", false, true},
      {"trash", "Trash", false, true},
      {"control-category", "::{26ee0668-a00a-44d7-9371-beb064c98683}", true, false},
      {"unknown-folder", "::{00000000-0000-0000-0000-000000000000}", true, false},
      {"unknown-item", "", true, true},
      {"system-item", "System", false, true},
      {"power-item", "Power Options", false, true},
      {"category-alone", "Control Panel", false, true},
      {"unnamed-item", "", true, true},
  };
  // Both settings must agree here. unknown-item and unnamed-item have an empty target, yet
  // EmptyAsInvalid must not make them invalid, since their ID list does point to something.
  for (bool emptyAsInvalid : {true, false}) {
    TLNKs_Options o;
    o.EmptyAsInvalid = emptyAsInvalid;
    const QList<TTreeData_LNKs> nodes = nogui_LNKs::ScanFolder(folder, 2, o);
    // Five copied fixtures, unknown-item and the four made above are ten, as many as the table has
    // rows. An unexpected extra node would pass the lookups by name below, so it is caught here.
    ASSERT_EQ(nodes.size(), qsizetype(std::size(table)));
    for (const auto& e : table) {
      SCOPED_TRACE(std::string(e.name) + (emptyAsInvalid ? " empty-invalid" : ""));
      const auto it = std::find_if(nodes.cbegin(), nodes.cend(),
                                   [&](const TTreeData_LNKs& n) { return n.Display == QLatin1String(e.name); });
      // Fatal, because the end iterator must not be dereferenced below.
      ASSERT_NE(it, nodes.cend());
      EXPECT_EQ(it->Target, QString::fromLatin1(e.target));
      EXPECT_TRUE(it->Valid);
      EXPECT_EQ(it->Skipped, e.skipped);
      EXPECT_EQ(it->IsIDList, e.isIDList);
    }
  }
}

#ifdef TRV_LNKTOOL_EXE
// The same made live by Wine's shell link object on a real prefix, in the common desktop.
TEST(LNKsShellItems, ShellItemShortcutsWineMakesOnARealPrefixAreNeverBroken) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix real;
  const QString tools = real.prefix() + QStringLiteral("/drive_c/tools");
  // The tool is copied onto the prefix's C: drive so that Wine can start it by a Windows path.
  ASSERT_TRUE(QDir().mkpath(tools));
  ASSERT_TRUE(QFile::copy(QStringLiteral(TRV_LNKTOOL_EXE), tools + QStringLiteral("/lnktool.exe")));
  const QString desktop = QStringLiteral("C:\\users\\Public\\Desktop");
  ASSERT_TRUE(QDir().mkpath(real.prefix() + QStringLiteral("/drive_c/users/Public/Desktop")));
  const struct {
    const char* name;
    const char* parsingName;
  } links[] = {
      {"Panel", "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::{21EC2020-3AEA-1069-A2DD-08002B30309D}"},
      {"Panel alone", "::{21EC2020-3AEA-1069-A2DD-08002B30309D}"},
      {"Panel category", "::{26EE0668-A00A-44D7-9371-BEB064C98683}"},
      {"Bin", "::{645FF040-5081-101B-9F08-00AA002F954E}"},
  };
  for (const auto& l : links) {
    QByteArray out;
    // Each shortcut needs its own run of the tool, which must return 0. Its output is shown if it
    // does not.
    ASSERT_EQ(real.wine({QStringLiteral("C:\\tools\\lnktool.exe"), QStringLiteral("writeid"),
                         desktop + u'\\' + QLatin1String(l.name) + QStringLiteral(".lnk"), QLatin1String(l.parsingName)},
                        &out),
              0)
        << out.constData();
  }
  // A running wineserver holds the registry in memory and saves it at the latest when it ends, so
  // the prefix is opened only after that.
  real.waitServerEnd();
  auto machine = real.open();
  ASSERT_TRUE(machine);
  tweaktest::DetectMachine();
  const QList<TTreeData_LNKs> nodes = nogui_LNKs::ScanFolder(desktop, 2, TLNKs_Options{});
  ASSERT_EQ(nodes.size(), qsizetype(std::size(links)));
  for (const TTreeData_LNKs& n : nodes) {
    SCOPED_TRACE(n.Display.toStdString() + " -> " + n.Target.toStdString());
    EXPECT_TRUE(n.Valid);
    // "Panel category" also begins with "Panel" and has to be excluded by name. For it and for Bin
    // only validity is required, not a certain target.
    if (n.Display.startsWith(QLatin1String("Panel")) && n.Display != QLatin1String("Panel category"))
      EXPECT_EQ(n.Target, QStringLiteral("Control Panel"));
  }
}
#endif

// Links a folder of the machine to a host directory outside it and scans it by its Windows path.
// Other's target is missing here but may exist in another prefix that shares the desktop, so it
// must be skipped, not called broken.
TEST_F(LNKsTest, ShortcutOfAHostDesktopOtherPrefixesShareIsSkippedWhenItsTargetIsMissingHere) {
  QTemporaryDir hostDesktop;
  ASSERT_TRUE(QFile::link(hostDesktop.path(), machine.hostPath(QStringLiteral("C:\\Users\\tester\\HostDesk"))));
  const QString desk = QStringLiteral("C:\\Users\\tester\\HostDesk");
  // The program writes nothing outside the machine: the files are put there as the host has them.
  auto put = [&](const char* name, const QString& target) {
    // The shortcut is serialized and written through its host path. A failed assertion leaves only
    // this lambda, and the missing file then shows in the node count below.
    ShellLink link;
    link.setPath(target);
    QFile f(hostDesktop.path() + u'/' + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(link.serialize());
  };
  put("Other.lnk", QStringLiteral("C:\\Program Files\\Other Prefix App\\app.exe"));
  put("Mine.lnk", QStringLiteral("C:\\Program Files\\Tool\\tool.exe"));
  QList<TTreeData_LNKs> nodes = nogui_LNKs::ScanFolder(desk, 3, TLNKs_Options{});
  ASSERT_EQ(nodes.size(), 2);
  // Sorting by Display puts Mine at index 0 and Other at index 1, so the checks do not depend on
  // the order of the scan.
  std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.Display < b.Display; });
  EXPECT_TRUE(nodes[0].Valid && !nodes[0].Skipped);  // Mine
  EXPECT_TRUE(nodes[1].Valid && nodes[1].Skipped);   // Other
  // Skipped for where the shortcut lies, not for its target's drive.
  EXPECT_TRUE(nodes[1].OutsideMachine);
  // Mine lies in the same shared folder, but its target exists here. It is judged as usual and
  // does not get the flag.
  EXPECT_FALSE(nodes[0].OutsideMachine);
}

// Builds a node by hand, so that the rules below can be tested without files or a machine. Fields
// not set here keep their defaults.
TTreeData_LNKs node(const char* display, const char* target, int location, bool valid, bool skipped = false) {
  TTreeData_LNKs d;
  d.Display = QString::fromLatin1(display);
  d.Target = QString::fromLatin1(target);
  d.Location = location;
  d.Valid = valid;
  d.Skipped = skipped;
  return d;
}

// Column 0 must ignore case: by character code "Beta" would come before "alpha", but a is expected
// first. c differs from a only in the case of its target, so the zero result in column 1 proves
// the same for targets.
TEST(LNKsRules, CompareNodesGivesEqualKeysZeroAndOrdersEachColumn) {
  const TTreeData_LNKs a = node("alpha", "c:\\b", 1, false);
  const TTreeData_LNKs b = node("Beta", "C:\\A", 3, true);
  const TTreeData_LNKs c = node("alpha", "C:\\B", 1, false);
  struct Case {
    int column;
    int aVsB;  // sign
  } cases[] = {{0, -1}, {1, 1}, {2, 1}, {3, -1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.column);
    const int ab = nogui_LNKs::CompareNodes(a, b, k.column);
    // Reduces the result to its sign, as only that is promised: 42 gives 1 - 0 = 1, and -7 gives 0
    // - 1 = -1.
    EXPECT_EQ((ab > 0) - (ab < 0), k.aVsB);
    // Swapping the nodes must swap the sign, or a sort using this comparison would have no
    // consistent order.
    const int ba = nogui_LNKs::CompareNodes(b, a, k.column);
    EXPECT_EQ((ba > 0) - (ba < 0), -k.aVsB);
    EXPECT_EQ(nogui_LNKs::CompareNodes(a, c, k.column), 0);  // equal keys in every column
  }
}

// Checks three nodes against each filter and search text; v, i and s say whether the valid, the
// invalid and the skipped node are shown. The skipped node is also valid, so it passes FilterValid
// as well as FilterSkipped. An empty search text hides nothing, and letter case does not matter.
TEST(LNKsRules, FilterAndSearch) {
  const TTreeData_LNKs valid = node("Editor", "C:\\Tools\\edit.exe", 1, true);
  const TTreeData_LNKs invalid = node("Old Game", "C:\\Games\\old.exe", 1, false);
  const TTreeData_LNKs skipped = node("Setup", "D:\\setup.exe", 0, true, true);
  struct Case {
    int filter;
    const char* search;
    bool v, i, s;
  } cases[] = {
      {nogui_LNKs::FilterAll, "", true, true, true},
      {nogui_LNKs::FilterInvalid, "", false, true, false},
      {nogui_LNKs::FilterValid, "", true, false, true},
      {nogui_LNKs::FilterSkipped, "", false, false, true},
      {nogui_LNKs::FilterAll, "GAME", false, true, false},     // in Display and Target
      {nogui_LNKs::FilterAll, "EDIT.EXE", true, false, false}, // in Target only
      {nogui_LNKs::FilterValid, "OLD", false, false, false},   // filter first, then search
      {nogui_LNKs::FilterInvalid, "OLD", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.filter) + c.search);
    const QString s = QString::fromLatin1(c.search);
    EXPECT_EQ(nogui_LNKs::FilterShows(valid, c.filter, s), c.v);
    EXPECT_EQ(nogui_LNKs::FilterShows(invalid, c.filter, s), c.i);
    EXPECT_EQ(nogui_LNKs::FilterShows(skipped, c.filter, s), c.s);
  }
}

// Nodes 0 to 3 are invalid, of which 0 and 1 are ticked and 0 and 2 selected. Node 4 is ticked and
// selected too, but valid, so it must not be counted in any case.
TEST(LNKsRules, CountInvalidFlagCombinationsCountFilteredOutNodesToo) {
  TVirtualTreeModel model;
  QList<TVirtualNode*> n;
  // invalid: ticked+selected, ticked, selected, neither; valid: ticked+selected
  const bool validity[] = {false, false, false, false, true};
  for (bool v : validity)
    n << model.AddChild(nullptr, node("x", "y", 0, v), TCheckType::ctCheckBox);
  for (int i : {0, 1, 4})
    model.SetCheckStateDirect(n[i], TCheckState::csCheckedNormal);
  // The selection is not kept in the model here; CountInvalid asks for it through this predicate.
  const QList<const TVirtualNode*> selected{n[0], n[2], n[4]};
  const auto isSelected = [&](const TVirtualNode* x) { return selected.contains(x); };
  // Hides each node before counting. A count that looked only at visible nodes would give 0 in all
  // four cases.
  for (TVirtualNode* x : n)
    model.SetVisible(x, false);  // filtered out
  // With both flags set the count is 2. Requiring both marks would give 1 (node 0) and accepting
  // either would give 3 (nodes 0, 1 and 2), so the flags are not combined: one takes precedence.
  // Either flag alone gives 2, so this case does not show which.
  struct Case {
    bool sel, checked;
    int count;
  } cases[] = {{false, false, 4}, {false, true, 2}, {true, false, 2}, {true, true, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(nogui_LNKs::CountInvalid(model, isSelected, c.sel, c.checked), c.count) << c.sel << c.checked;
}

} // namespace
