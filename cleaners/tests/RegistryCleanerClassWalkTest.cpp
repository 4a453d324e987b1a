// The class keys searched in one walk against the same rules read the plain way (each key opened
// by its path for each rule, one rule over all classes after another): the same findings
// (groups, keys, values, texts, order within each group) on generated machines of every odd
// shape, a large one, and a prefix Wine made.
#include "cleaners/registry/nogui_RC2.h"

#include "bench/LargeHive.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/WinReg.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"

#include <QFile>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace class_walk_test {

// Every test here builds its machine first and then calls this, since it fills process-wide values
// from the machine in use. The SID is fetched after Detect, and the abort flag is cleared so that
// a stop left over from another test cannot end the search early.
void detect() {
  quib_apptools2::Detect();
  global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
  global::AbortRequested = false;
}

// What one way of reading found, in a form two runs can be compared by. The group set lets a test
// demand that a rule had something to find, so two empty lists do not pass for agreement.
struct Run {
  QStringList findings;  // stable by group: the order within a group is the one listed
  QSet<qint32> groups;
};

// Puts the compared fields of a finding, its icon and both description texts on one line, so that
// a difference shows up as readable text. The icon starts at -1, which remains visible if the
// description routine leaves it alone.
QString render(const TTreeData_RegCleaner& f) {
  int icon = -1;
  QString t1, t2;
  TRegistryCleaner2::Get_ItemDescription_and_Icon(f, icon, t1, t2);
  return QStringList{QString::number(f.GroupIndex), QString::number(f.ComboBoxIndex), f.DisplayName,
                     f.AdditionalInfo, f.FullPath, f.Filename, f.Folder, f.MissingKey,
                     QString::number(quintptr(f.RootKey)), f.Key, f.Value, QString::number(f.DeleteKey),
                     QString::number(f.DeleteValue), QString::number(quintptr(f.Delete_Root)), f.Delete_Key,
                     f.Delete_Value, QString::number(icon), t1, t2}
      .join(u" | "_s);
}

// Takes the findings by value because it filters and reorders them.
Run runOf(std::vector<TTreeData_RegCleaner> all) {
  // Section 2 also yields groups 50 and 51 for type libraries and interfaces, which plainFindings
  // does not reproduce, so only 40 to 46 are compared.
  std::erase_if(all, [](const auto& f) { return f.GroupIndex < 40 || f.GroupIndex > 46; });
  // The two ways visit groups in different orders, but the order inside a group must agree. A
  // stable sort turns 41, 40, 46, 41 into 40, 41, 41, 46 with both 41s still in listed order;
  // std::sort could swap them and hide or invent a difference.
  std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.GroupIndex < b.GroupIndex; });
  Run r;
  for (const auto& f : all) {
    r.findings << render(f);
    r.groups.insert(f.GroupIndex);
  }
  return r;
}

// ---- the rules read the plain way ----

const win::HKEY kHkcr = win::HKEY_CLASSES_ROOT;

// The length test comes first because at() must not go past the end. "C:\x" passes, while
// "gone.dll" and "\\server\x" fail at the second character.
bool isDrivePath(const QString& t) { return t.size() >= 3 && t.at(1) == u':' && t.at(2) == u'\\'; }
// Lists a key if it can be written or if a read-only hive file is named for it. The second half is
// what keeps the user's classes listed when user.reg has mode 0444.
bool writable(const QString& k) {
  return quib_REG::Reg_KeyWritable(kHkcr, k) || !win::RegReadOnlyHiveFile(kHkcr, k).isEmpty();
}
QString read(const QString& k) { return quib_REG::Reg_ReadString(kHkcr, k, QString()); }
QString className(const QString& classKey, const QString& C) {
  const QString n = read(classKey);
  return n.isEmpty() ? C : n;
}

// The reference the walk is measured against. For each registry view it takes the class names
// once, then runs one rule over all of them before the next: missing files (41, 40), empty
// sub-keys (42, 44, 43), unregistered type libraries (46). The order of the groups does not
// matter, because runOf sorts them; the order of classes within a rule does.
std::vector<TTreeData_RegCleaner> plainFindings() {
  TRegistryCleaner2 rc;
  // Each of these rules deletes the whole key it names. The path is empty for the rules that
  // concern no file, and an empty function for the extra fields is allowed, hence the test before
  // the call.
  const auto add = [&](const QString& path, const QString& name, const QString& k, qint32 group,
                       const std::function<void(TTreeData_RegCleaner&)>& more) {
    rc.Add_Finding(path, name, QString(), k, kHkcr, 2, group, [&](TTreeData_RegCleaner& d) {
      d.DeleteKey = true;
      d.Delete_Root = kHkcr;
      d.Delete_Key = k;
      if (more)
        more(d);
    });
  };
  // The native view has to come first: the type library rule drops a 32-bit finding when its
  // native twin is already in the list.
  for (bool w : {false, true}) {
    if (w && !quib_REG::Reg_IsWow64())
      continue;
    const QString base = w ? u"WOW6432Node\\CLSID"_s : u"CLSID"_s;
    // A 32-bit CLSID key that links to the native one shows the same classes again, and each
    // finding would be listed twice.
    if (w && rc.isLinkedToNative(kHkcr, base))
      continue;
    QStringList L;
    quib_REG::Reg_GetSubKeyNames(kHkcr, base, L);
    for (const auto& [group, sub] : {std::pair{41, u"ToolBoxBitmap32"_s}, std::pair{40, u"InprocServer32"_s}}) {
      for (const QString& C : L) {
        // These two classes are exempt from the missing server rule alone, and the comparison is
        // exact in letter case, so the lower-case spelling that fuzzClasses can produce is not
        // exempt.
        if (group == 40 && (C == u"{09D32393-10DA-4eca-91AA-AD11C69DB966}"_s || C == u"{FD7B051A-1E54-41f8-8A87-2F4349A8CCC8}"_s))
          continue;
        const QString k = base + u'\\' + C + u'\\' + sub;
        QString S = read(k);
        // A toolbox bitmap must carry an icon index, as in "C:\Gone\x.dll, 101", and is passed
        // over without one. Server paths skip the cut altogether.
        if (S.isEmpty() || (group == 41 && !nogui_RC2::CutIconIndex(S)))
          continue;
        S = rc.Clean_FilePath(w ? S : rc.Fix_ProgramFiles_W6432(S));
        // The key is tested for writing last, after the path has proved to be a drive path whose
        // file is missing.
        if (!isDrivePath(S) || rc.Check_File(S) || !writable(k))
          continue;
        add(S, className(base + u'\\' + C, C), k, group, [&](TTreeData_RegCleaner& d) { d.Filename = S; });
      }
    }
    for (const auto& [group, sub] :
         {std::pair{42, u"InprocServer32"_s}, std::pair{44, u"InprocServer"_s}, std::pair{43, u"ToolBoxBitmap32"_s}}) {
      for (const QString& C : L) {
        const QString k = base + u'\\' + C + u'\\' + sub;
        win::DWORD values = 0, keys = 0;
        // A count that fails means there is no such key. A lone "ThreadingModel" value or a lone
        // "Below" sub-key is enough to keep a key off the list.
        if (!quib_REG::Reg_CountValuesAndKeys(kHkcr, k, values, keys) || values || keys || !writable(k))
          continue;
        add(QString(), className(base + u'\\' + C, C), k, group, {});
      }
    }
    for (const QString& C : L) {
      const QString k = base + u'\\' + C + u"\\TypeLib"_s;
      if (!quib_REG::Reg_KeyExists(kHkcr, k))
        continue;
      const QString G = read(k);
      // The text must look like a GUID, and a registration in either view counts: a 32-bit class
      // may use a library known to the native view and the other way round.
      if (!G.startsWith(u'{') || quib_REG::Reg_KeyExists(kHkcr, u"TypeLib\\"_s + G) ||
          quib_REG::Reg_KeyExists(kHkcr, u"Wow6432Node\\TypeLib\\"_s + G))
        continue;
      // A class with the same lost library in both views is reported once, under its native key. A
      // class present in the 32-bit view alone has no such twin and stays.
      if (w && rc.Has_Finding_KeyToDelete(46, kHkcr, u"CLSID\\"_s + C + u"\\TypeLib"_s))
        continue;
      const QString name = className(base + u'\\' + C, C);
      const QString up = name.toUpper();
      if (up == u"SYMDGNHC"_s || up == u"PIPELINEREGISTRAR CLASS"_s || up == u"IETOEDGE BHO"_s || !writable(k))
        continue;
      add(QString(), name, k, 46, [&](TTreeData_RegCleaner& d) { d.AdditionalInfo = u"HKEY_CLASSES_ROOT\\TypeLib\\"_s + G; });
    }
  }
  return rc.Findings();
}

// The walk and the plain reading on the current machine; the groups found.
QSet<qint32> expectSame(const char* what) {
  // Search works in the background, so the findings are read after the wait. This engine has no
  // tree and the plain reading uses an engine of its own, so neither sees the other's findings.
  TRegistryCleaner2 rc;
  rc.Options.SearchFor = {2};
  rc.Search();
  rc.Wait_for_completion();
  const Run walk = runOf(rc.Findings());
  const Run plain = runOf(plainFindings());
  EXPECT_EQ(walk.findings.join(u'\n'), plain.findings.join(u'\n')) << what;
  EXPECT_EQ(walk.findings.size(), plain.findings.size()) << what;
  return plain.groups;
}

QString esc(const QString& s) {
  // Backslashes are doubled before quotes are escaped. In the other order the backslash put before
  // a quote would itself be doubled, and the quote would end the text early.
  QString t = s;
  return t.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
}

// Class keys of every shape the scans tell apart, below the machine's and the user's classes
// and their 32-bit views, in hive text.
struct Classes {
  QString system, user;
};

// The seed alone decides the result: std::mt19937 yields the same numbers everywhere, and a plain
// remainder is used in place of a library distribution, whose results differ between
// implementations. Adding or moving one draw changes every class after it.
Classes fuzzClasses(unsigned seed, int count) {
  std::mt19937 rng(seed);
  const auto pick = [&](const QStringList& l) { return l.at(int(rng() % unsigned(l.size()))); };
  const QStringList files = {
      u"C:\\App\\present.dll"_s,         u"C:\\App\\gone.dll"_s,
      u"C:\\Gone\\Deep\\gone.dll"_s,     u"\"C:\\Gone\\quoted.dll\" /x"_s,
      u"%ProgramFiles%\\Gone\\p.dll"_s,  u"C:\\Program Files (x86)\\Gone\\x.dll"_s,
      u"C:\\Gone\\lib.dll\\inside.dll"_s, u"D:\\Gone\\cd.dll"_s,
      u"gone.dll"_s,                     u"C:\\Gone\\*.dll"_s,
      u"C:\\App\\PRESENT.DLL"_s,         u"C:\\windows\\system32\\ole32.dll"_s,
      u"C:\\windows\\system32\\nowhere.dll"_s, u"  "_s,
      u"C:\\App\\Программа\\gone.dll"_s,  u"C:\\Gone\\icons.ico"_s,
  };
  const QStringList typeLibs = {u"{11111111-0000-0000-0000-000000000001}"_s, u"{22222222-0000-0000-0000-000000000002}"_s,
                                u"{33333333-0000-0000-0000-000000000003}"_s, u"no brace"_s, QString()};
  const QStringList names = {QString(), u"Class"_s, u"SymDgnHC"_s, u"IEToEdge BHO"_s, u"pipelineregistrar class"_s,
                             u"Klasse Ä"_s};
  QString system, user;
  // One registered type library, in either view.
  system += u"[Software\\\\Classes\\\\TypeLib\\\\{11111111-0000-0000-0000-000000000001}\\\\1.0] 1\n@=\"lib\"\n"_s;
  system += u"[Software\\\\Classes\\\\Wow6432Node\\\\TypeLib\\\\{22222222-0000-0000-0000-000000000002}\\\\1.0] 1\n@=\"lib\"\n"_s;
  // A class whose type library is registered nowhere, in both views (listed once) and in the
  // 32-bit view alone.
  const QString lost = u"@=\"{33333333-0000-0000-0000-000000000003}\"\n"_s;
  const QString both = u"{44444444-0000-0000-0000-%1}"_s.arg(seed, 12, 16, QChar(u'0'));
  const QString only32 = u"{55555555-0000-0000-0000-%1}"_s.arg(seed, 12, 16, QChar(u'0'));
  for (const QString& key :
       {u"CLSID\\\\"_s + both, u"Wow6432Node\\\\CLSID\\\\"_s + both, u"Wow6432Node\\\\CLSID\\\\"_s + only32})
    system += u"[Software\\\\Classes\\\\"_s + key + u"\\\\TypeLib] 1\n"_s + lost;
  QStringList guids;
  for (int i = 0; i < count; ++i) {
    QString guid;
    // Of twenty draws, one takes a class the server rule exempts and two repeat an earlier class,
    // which may land in another hive or view. The rest build a fresh GUID: seed 1 with i = 10
    // gives {00000001-0000-0000-0000-00000000000A}. The first class has nothing to repeat and
    // falls through to a fresh one.
    const unsigned kind = rng() % 20;
    if (kind == 0)
      guid = u"{09D32393-10DA-4eca-91AA-AD11C69DB966}"_s;
    else if (kind == 1 && !guids.isEmpty())
      guid = guids.at(int(rng() % unsigned(guids.size()))).toLower();  // the same class again, in other letters
    else if (kind == 2 && !guids.isEmpty())
      guid = guids.at(int(rng() % unsigned(guids.size())));  // the same class again, maybe in the other view
    else
      guid = u"{%1-0000-0000-0000-%2}"_s.arg(seed, 8, 16, QChar(u'0')).arg(i, 12, 16, QChar(u'0')).toUpper();
    guids << guid;
    // 0 to 5 go to the machine's hive and 6 to 9 to the user's; 5 and 9 select the 32-bit view of
    // their hive.
    const unsigned where = rng() % 10;
    QString& text = where < 6 ? system : user;
    const QString root = (where == 9 || where == 5 ? u"Software\\\\Classes\\\\Wow6432Node\\\\CLSID\\\\"_s
                                                   : u"Software\\\\Classes\\\\CLSID\\\\"_s) + guid;
    const QString name = pick(names);
    text += u"["_s + root + u"] 1\n"_s;
    if (!name.isEmpty())
      text += u"@=\""_s + esc(name) + u"\"\n"_s;
    else if (rng() % 4 == 0)
      text += u"@=dword:00000007\n"_s;
    for (const QString& sub : {u"InprocServer32"_s, u"ToolBoxBitmap32"_s, u"InprocServer"_s, u"TypeLib"_s}) {
      // 0 leaves the sub-key out, 1 leaves it empty, 2 gives it a named value alone, 3 an empty
      // default. 4 adds a bare sub-key half the time and otherwise joins 5, which stores a real
      // value.
      const unsigned shape = rng() % 6;
      if (shape == 0)
        continue;
      // The stored name in other letters now and then: the rules name it their way.
      const QString stored = rng() % 5 == 0 ? sub.toLower() : sub;
      text += u"["_s + root + u"\\\\"_s + stored + u"] 1\n"_s;
      if (shape == 1)
        continue;  // empty
      if (shape == 2) {
        text += u"\"ThreadingModel\"=\"Both\"\n"_s;  // no default value
        continue;
      }
      if (shape == 3) {
        text += u"@=\"\"\n"_s;
        continue;
      }
      if (shape == 4 && rng() % 2) {
        text += u"["_s + root + u"\\\\"_s + stored + u"\\\\Below] 1\n"_s;
        continue;
      }
      QString value = sub == u"TypeLib"_s ? pick(typeLibs) : pick(files);
      if (sub == u"ToolBoxBitmap32"_s && rng() % 2)
        value += u", 101"_s;
      if (rng() % 7 == 0)
        text += u"@=str(2):\""_s + esc(value) + u"\"\n"_s;
      else
        text += u"@=\""_s + esc(value) + u"\"\n"_s;
    }
  }
  return {system, user};
}

// UserFileReadOnly takes write permission from user.reg, and findings are still expected.
// MachineReadOnly opens the whole machine read-only, where both ways must agree but need not find
// anything.
enum class Hives { Writable, UserFileReadOnly, MachineReadOnly };

class ClassWalk : public ::testing::TestWithParam<std::tuple<unsigned, int, bool, Hives>> {};

} // namespace class_walk_test

using class_walk_test::ClassWalk;
using class_walk_test::expectSame;
using class_walk_test::fuzzClasses;

TEST_P(ClassWalk, FindsWhatThePlainReadingFinds) {
  const auto [seed, count, win64, hives] = GetParam();
  const class_walk_test::Classes c = fuzzClasses(seed, count);
  testkit::TestMachineOptions o;
  o.win64 = win64;
  o.systemReg = c.system;
  o.userReg = c.user;
  o.readOnly = hives == class_walk_test::Hives::MachineReadOnly;
  testkit::TestMachine m(o);
  m.writeFile(u"C:\\App\\present.dll"_s, "MZ");
  m.writeFile(u"C:\\App\\Программа\\here.dll"_s, "MZ");
  if (hives == class_walk_test::Hives::UserFileReadOnly) {
    // The user's classes are listed all the same: their deletion names the file.
    ASSERT_EQ(::chmod(QFile::encodeName(m.prefix() + u"/user.reg"_s).constData(), 0444), 0);
    // The machine already holds the hive from before the chmod; opening it again makes it meet the
    // new file mode. Detection follows, so that it describes the reopened machine.
    m.reopen();
  }
  class_walk_test::detect();
  const QSet<qint32> groups = expectSame("generated classes");
  // Every rule had something to find, on a machine that lists anything.
  if (hives != class_walk_test::Hives::MachineReadOnly)
    for (qint32 g : {40, 41, 42, 43, 44, 46})
      EXPECT_TRUE(groups.contains(g)) << g;
}

// Seed 3 runs without a 32-bit view. Seed 4 makes only 60 classes, the fewest with which every
// group in the test above must still turn up, so a change to the generator is likely to fail there
// first.
INSTANTIATE_TEST_SUITE_P(Generated, ClassWalk,
                         ::testing::Values(std::tuple{1u, 400, true, class_walk_test::Hives::Writable},
                                           std::tuple{2u, 400, true, class_walk_test::Hives::Writable},
                                           std::tuple{3u, 400, false, class_walk_test::Hives::Writable},
                                           std::tuple{4u, 60, true, class_walk_test::Hives::Writable},
                                           std::tuple{5u, 200, true, class_walk_test::Hives::UserFileReadOnly},
                                           std::tuple{6u, 200, true, class_walk_test::Hives::MachineReadOnly}));

// A machine with thousands of installers' classes, each naming a DLL that is not there.
TEST(ClassWalkLarge, ThousandsOfClassesFindTheSame) {
  int classes = 0;
  testkit::TestMachineOptions o;
  o.systemReg = QString::fromUtf8(bench::withClassesAppended({}, 8, &classes));
  testkit::TestMachine m(o);
  class_walk_test::detect();
  // Guards the premise: with few classes appended, equal results would say little about a large
  // hive.
  ASSERT_GT(classes, 1000);
  EXPECT_TRUE(expectSame("large hive").contains(40));
}

TEST(ClassWalkRealPrefix, APrefixWineMadeFindsTheSame) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Default);
  auto machine = p.open();
  class_walk_test::detect();
  machine->installShippedFiles();
  // No group is demanded, because the classes in this prefix are Wine's choice; only the agreement
  // of the two readings is checked.
  expectSame("real prefix");
}
