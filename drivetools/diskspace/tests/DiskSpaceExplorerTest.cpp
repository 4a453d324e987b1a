// The disk-space explorer's engine on a temporary machine, through the layer's own library.
#include "drivetools/diskspace/nogui_DiskSpaceExplorer.h"
#include "drivetools/diskspace/nogui_DiskSpaceScan.h"
#include "drivetools/undelete/tests/ImageDrives.h"
#include "foundation/global.h"
#include "platform/MachineBounds.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestPicks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const TTreeData_DSP* rec(const TVirtualNode* n) { return n->Data<TTreeData_DSP>(); }

// Each test gets its own machine, empty tree and engine, and reads results back through the tree.
// Errors from the callback given to the constructor and from OnError land in the same list, so an
// empty list means that neither path reported anything.
class DiskSpaceExplorerTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  QTemporaryDir outside;
  TVirtualTreeModel tree;
  QStringList errors;
  // Declared last because it takes the tree's address and its callback writes to errors. Members
  // are built in order of declaration and destroyed in reverse, so both outlive the engine.
  TDiskSpaceExplorer engine{&tree, [this](const QString& e) { errors << e; }};

  // AbortRequested belongs to the whole process and one test below sets it in the middle of a
  // scan. It is cleared before and after each test, or the next scan would start already stopped.
  DiskSpaceExplorerTest() {
    global::AbortRequested = false;
    engine.OnError = [this](const QString& e) { errors << e; };
  }
  ~DiskSpaceExplorerTest() override { global::AbortRequested = false; }

  QString host(const QString& win) const { return machine.hostPath(win); }
  // Creates missing parent folders, then writes exactly size bytes. A failed ASSERT returns from
  // this helper only, not from the test that called it.
  void file(const QString& win, qint64 size) {
    QDir().mkpath(QFileInfo(host(win)).path());
    QFile f(host(win));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
  }
  // C:\dsp with a folder link, a file link, a hard link and a file with a named stream.
  void fixture() {
    file(u"C:\\dsp\\a.bin"_s, 100);
    file(u"C:\\dsp\\one\\b.bin"_s, 20);
    file(u"C:\\dsp\\one\\two\\c.bin"_s, 3);
    file(u"C:\\dsp\\one\\two\\d.bin"_s, 4);
    file(u"C:\\dsp\\s.txt"_s, 10);
    // The colon is part of an ordinary host file name here. Its 5 bytes have to be added to the 10
    // of s.txt, which gives the 15 expected below.
    QFile stream(host(u"C:\\dsp"_s) + u"/s.txt:extra"_s);  // Wine's stream file
    ASSERT_TRUE(stream.open(QIODevice::WriteOnly));
    stream.write("12345");
    stream.close();
    // These 4000 bytes lie outside the prefix and can be reached only through the two links made
    // below. A scan that followed either link would show them in its totals.
    QFile big(outside.path() + u"/big"_s);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(4000, 'y'));
    big.close();
    // A second name for the same data, not a copy. The explorer counts names, so a.bin and
    // hard.bin add 100 bytes each.
    ASSERT_EQ(::link(QFile::encodeName(host(u"C:\\dsp\\a.bin"_s)), QFile::encodeName(host(u"C:\\dsp\\hard.bin"_s))), 0);
    // On this platform QFile::link makes symbolic links: the first leads to a folder, the next to
    // a file, because the engine counts the two kinds differently.
    ASSERT_TRUE(QFile::link(outside.path(), host(u"C:\\dsp\\one"_s) + u"/link"_s));
    ASSERT_TRUE(QFile::link(outside.path() + u"/big"_s, host(u"C:\\dsp"_s) + u"/flink"_s));
  }
  // Finds a node by kind and path together; the result is null when the tree has no such entry.
  // Tests use that null to prove that something was left out.
  const TTreeData_DSP* node(bool dir, const QString& path) const {
    const TVirtualNode* n = engine.FindNodeForThis(dir, path);
    return n ? rec(n) : nullptr;
  }
};

// Every folder's figures against the nodes below it.
void expectCountsAgree(const TVirtualNode* folder) {
  qint64 size = 0;
  quint32 files = 0, folders = 0;
  // A std::function rather than a plain lambda, because the walk has to call itself for
  // subfolders.
  std::function<void(const TVirtualNode*)> walk = [&](const TVirtualNode* n) {
    for (const auto& c : n->children) {
      if (rec(c.get())->IsDir) {
        ++folders;
        walk(c.get());
      } else {
        ++files;
        size += rec(c.get())->Size;
      }
    }
  };
  walk(folder);
  const TTreeData_DSP* d = rec(folder);
  EXPECT_EQ(d->Size, size) << d->FullPath.toStdString();
  EXPECT_EQ(d->Files, files) << d->FullPath.toStdString();
  // Only a lower bound: a link to a folder is counted in Folders but gets no node. In the fixture
  // C:\dsp\one reports 2 folders, "two" and "link", while the walk finds just "two".
  EXPECT_GE(d->Folders, folders) << d->FullPath.toStdString();
  // Repeats the check for each subfolder, so that a wrong figure is reported at the folder that
  // holds it and not just at the top.
  for (const auto& c : folder->children)
    if (rec(c.get())->IsDir)
      expectCountsAgree(c.get());
}

} // namespace

// Checks the sums from the leaves upwards: "two" holds 3 + 4 = 7 bytes, "one" adds b.bin for 27,
// and C:\dsp adds 100 + 100 + 15 + 0 for 242.
TEST_F(DiskSpaceExplorerTest, FiguresAtEveryDepth) {
  fixture();
  engine.DO_Drive(u"C:\\"_s);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
  struct Row {
    const char16_t* path;
    bool dir;
    qint64 size;
    quint32 files, folders;
  };
  // The 3 folders of C:\dsp are "one", "two" and the link inside "one". Rows for files expect 0 in
  // both counts, since those figures describe what lies below a folder.
  const Row rows[] = {
      // a.bin, hard.bin (the same data under two names), s.txt with its stream, the file link
      // (0 bytes), b, c, d; the folder link is counted as a folder but not listed.
      {u"C:\\dsp", true, 100 + 100 + 15 + 0 + 20 + 3 + 4, 7, 3},
      {u"C:\\dsp\\one", true, 27, 3, 2},
      {u"C:\\dsp\\one\\two", true, 7, 2, 0},
      {u"C:\\dsp\\s.txt", false, 15, 0, 0},
      {u"C:\\dsp\\hard.bin", false, 100, 0, 0},
      {u"C:\\dsp\\flink", false, 0, 0, 0},
  };
  for (const Row& r : rows) {
    const QString p = QString::fromUtf16(r.path);
    SCOPED_TRACE(p.toStdString());
    const TTreeData_DSP* d = node(r.dir, p);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Size, r.size);
    EXPECT_EQ(d->Files, r.files);
    EXPECT_EQ(d->Folders, r.folders);
  }
  // Asked for as a folder and as a file, because the lookup goes by kind and a link listed under
  // the wrong one would otherwise go unnoticed.
  EXPECT_EQ(node(true, u"C:\\dsp\\one\\link"_s), nullptr);
  EXPECT_EQ(node(false, u"C:\\dsp\\one\\link"_s), nullptr);
  // The folder lookup ignores case, as Windows paths do, and has to end at the very same node as
  // the exact spelling.
  EXPECT_EQ(engine.FindRootNodeForDir(u"c:\\DSP\\ONE"_s), engine.FindNodeForThis(true, u"C:\\dsp\\one"_s));

  // The root keeps its backslash, no other folder has one; totals are the root's.
  ASSERT_EQ(tree.RootNodeCount(), 1);
  // RootNode is the invisible top of the model; the drive is its only child. The assertion before
  // it keeps front() from being called on an empty list.
  const TVirtualNode* root = tree.RootNode()->children.front().get();
  EXPECT_EQ(rec(root)->FullPath, u"C:\\"_s);
  for (const TVirtualNode* n : tree.AllNodes())
    if (n != root && rec(n)->IsDir)
      EXPECT_FALSE(rec(n)->FullPath.endsWith(u'\\')) << rec(n)->FullPath.toStdString();
  EXPECT_EQ(engine.TotalSize, rec(root)->Size);
  EXPECT_EQ(engine.TotalFiles, rec(root)->Files);
  expectCountsAgree(root);
}

// Named streams are data of the drive where Windows keeps them: an NTFS volume mounted by
// ntfs-3g shows them as user attributes, and the explorer counts them with their file. On the
// host's own file systems such attributes are no Windows data (Wine's DOSATTRIB, desktop tags)
// and the totals are the files' bytes, as du counts them.
TEST_F(DiskSpaceExplorerTest, StreamsOfAnNtfsMountCountAndHostAttributesDoNot) {
  undeletetest::NtfsImage ntfs;
  // A non-empty reason means the image cannot be used on this host. As root on CI that counts as a
  // failure, so the case cannot drop out of the run unnoticed; elsewhere the test is skipped.
  if (!ntfs.why().isEmpty()) {
    if (qEnvironmentVariableIsSet("CI") && ::geteuid() == 0)
      FAIL() << ntfs.why().toStdString();
    GTEST_SKIP() << ntfs.why().toStdString();
  }
  ASSERT_TRUE(ntfs.mount({u"streams_interface=xattr"_s}));
  ASSERT_TRUE(ntfs.write(u"docs/report.doc"_s, QByteArray(1000, 'r')));
  ASSERT_TRUE(ntfs.setStream(u"docs/report.doc"_s, u"Zone.Identifier"_s, QByteArray(26, 'z')));
  ASSERT_TRUE(ntfs.setStream(u"docs/report.doc"_s, u"thumbnail"_s, QByteArray(5000, 't')));
  ASSERT_TRUE(ntfs.write(u"docs/plain.txt"_s, QByteArray(300, 'p')));
  ASSERT_TRUE(undeletetest::addDrive(machine.prefix(), u'N', ntfs.mountPoint()));

  // The control on drive C: has 40 bytes of content and a 21-byte attribute. If the explorer took
  // host attributes for streams, it would show 61 instead of 40.
  file(u"C:\\dsp\\tagged.txt"_s, 40);
  const QByteArray tagged = QFile::encodeName(host(u"C:\\dsp\\tagged.txt"_s));
  // Some host file systems refuse user attributes. The test then goes on with the bare file, and
  // the message at the last check says that the attribute was not there.
  const bool hostAttributes =
      ::setxattr(tagged.constData(), "user.xdg.origin.url", "https://example.org/a", 21, 0) == 0;

  // The user chose the drive and agreed to its host folder, as the window asks.
  const platform::MachineBounds::PickHold pick = platform::MachineBounds::testing::Picks::look(u"N:\\"_s);
  platform::MachineBounds::setDriveAnswer(platform::MachineBounds::driveOf(u"N:\\"_s), true);
  engine.DO_Drive(u"N:\\"_s);
  // The answer is withdrawn as soon as the scan is over, before the checks that could end the test
  // early, so that it does not carry over into other tests.
  platform::MachineBounds::forgetDriveAnswers();
  EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
  ASSERT_NE(node(false, u"N:\\docs\\report.doc"_s), nullptr);
  EXPECT_EQ(node(false, u"N:\\docs\\report.doc"_s)->Size, 1000 + 26 + 5000);
  // The folder must include the streams of its files too: 6026 bytes for the report and 300 for
  // the plain file make 6326.
  EXPECT_EQ(node(true, u"N:\\docs"_s)->Size, 1000 + 26 + 5000 + 300);

  engine.DO_Drive(u"C:\\"_s);
  ASSERT_NE(node(false, u"C:\\dsp\\tagged.txt"_s), nullptr);
  EXPECT_EQ(node(false, u"C:\\dsp\\tagged.txt"_s)->Size, 40) << (hostAttributes ? "" : "(no user attributes here)");
}

// An interrupted scan still has to leave a consistent tree: the folders that were reached carry
// figures that match the nodes below them.
TEST_F(DiskSpaceExplorerTest, StopMidScanLeavesAPartThatAddsUp) {
  fixture();
  // The flag goes up while the scan reports C:\dsp\one. That folder already gets its node, but its
  // subfolder "two" must no longer be entered.
  engine.OnFolder = [](const QString& folder) {
    if (folder == u"C:\\dsp\\one"_s)
      global::AbortRequested = true;
  };
  engine.DO_Drive(u"C:\\"_s);
  ASSERT_NE(node(true, u"C:\\dsp\\one"_s), nullptr);
  EXPECT_EQ(node(true, u"C:\\dsp\\one\\two"_s), nullptr);
  ASSERT_EQ(tree.RootNodeCount(), 1);
  expectCountsAgree(tree.RootNode()->children.front().get());
  // The engine's total has to be the partial sum as well, not zero and not the size of the whole
  // drive.
  EXPECT_EQ(engine.TotalSize, rec(tree.RootNode()->children.front().get())->Size);
}

TEST_F(DiskSpaceExplorerTest, TheScanOnAWorkerGivesTheSameTree) {
  fixture();
  TDiskSpaceScan scan(&engine);
  int last = -1;
  // Connected without a receiver object, so Qt calls the lambda directly in the thread that emits
  // the signal. The variable last is read only after Run has returned.
  QObject::connect(&scan, &TDiskSpaceScan::Progress, [&](int position, int maximum) {
    // The scale stays at 1100 for each report, and the last position has to reach it, so the
    // progress bar ends full.
    EXPECT_EQ(maximum, 1100);
    last = position;
  });
  scan.Run(u"C:\\"_s);
  ASSERT_NE(node(true, u"C:\\dsp"_s), nullptr);
  // The same 242 bytes that the direct scan gives for C:\dsp.
  EXPECT_EQ(node(true, u"C:\\dsp"_s)->Size, 242);
  EXPECT_EQ(last, 1100);
}

// The machine has no drive Q:. The comparison with a list of one also proves that the failure is
// reported once, although two callbacks feed that list.
TEST_F(DiskSpaceExplorerTest, AVolumeThatDoesNotOpenGivesAnEmptyTreeAndABox) {
  engine.DO_Drive(u"Q:\\"_s);
  EXPECT_EQ(tree.RootNodeCount(), 0);
  EXPECT_EQ(errors, QStringList{u"Error: OpenVolume failed"_s});
  EXPECT_EQ(engine.TotalSize, 0);
}

// Takes figures off the tree and compares them with a new scan. C:\dsp goes from 242 to 242 - 7 -
// 100 = 135 bytes, from 7 files to 4 and from 3 folders to 2.
TEST_F(DiskSpaceExplorerTest, DeletedNodesComeOffEveryAncestor) {
  fixture();
  engine.DO_Drive(u"C:\\"_s);
  // Remove "two" and "a.bin" as the window does after the Recycle Bin took them.
  for (const auto& [dir, path] : {std::pair{true, u"C:\\dsp\\one\\two"_s}, std::pair{false, u"C:\\dsp\\a.bin"_s}}) {
    TVirtualNode* n = engine.FindNodeForThis(dir, path);
    ASSERT_NE(n, nullptr);
    // Has to come before DeleteNode: the subtraction needs the node's own figures and its chain of
    // parents, and n must not be used once the node is gone.
    TDiskSpaceExplorer::SubtractFromAncestors(n);
    tree.DeleteNode(n);
    // One of the two calls fits each path: the first removes a.bin, the second the folder "two".
    // The data of a.bin stays on disk under the name hard.bin, so that file keeps its 100 bytes in
    // the new scan.
    QFile::remove(host(path));
    QDir(host(path)).removeRecursively();
  }
  const TTreeData_DSP after = *node(true, u"C:\\dsp"_s);
  const TTreeData_DSP afterOne = *node(true, u"C:\\dsp\\one"_s);
  // A second tree and engine read the changed disk from the start, so the expected figures do not
  // depend on the subtraction under test.
  TVirtualTreeModel fresh;
  TDiskSpaceExplorer again(&fresh);
  again.DO_Drive(u"C:\\"_s);
  for (const auto& [path, figures] : {std::pair{u"C:\\dsp"_s, after}, std::pair{u"C:\\dsp\\one"_s, afterOne}}) {
    const TTreeData_DSP* f = rec(again.FindNodeForThis(true, path));
    EXPECT_EQ(figures.Size, f->Size) << path.toStdString();
    EXPECT_EQ(figures.Files, f->Files) << path.toStdString();
    EXPECT_EQ(figures.Folders, f->Folders) << path.toStdString();
  }
}

TEST(DiskSpaceTexts, SizesAndSharesInTwoLocales) {
  const QLocale en(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
  struct Case {
    qint64 size;
    const char16_t* english;
    const char16_t* german;
  };
  // Sizes from 1 KB up show three significant digits: 123456789 / 1048576 is about 117.74 and
  // becomes 118, while 1536 / 1024 becomes 1.50. Below 1024 the bytes are written out with the
  // locale's thousands separator.
  const Case sizes[] = {
      {0, u"0 Bytes", u"0 Bytes"},
      {1023, u"1,023 Bytes", u"1.023 Bytes"},
      {1024, u"1.00 KB", u"1,00 KB"},
      {1536, u"1.50 KB", u"1,50 KB"},
      {1024 * 1024 - 1, u"1.00 MB", u"1,00 MB"},  // rounds up into the next unit
      {123456789, u"118 MB", u"118 MB"},
      {1024LL * 1024 * 1024, u"1.00 GB", u"1,00 GB"},
      {5LL * 1024 * 1024 * 1024 * 1024, u"5.00 TB", u"5,00 TB"},
  };
  for (const Case& c : sizes) {
    EXPECT_EQ(TDiskSpaceExplorer::SizeText(c.size, en), QString::fromUtf16(c.english)) << c.size;
    EXPECT_EQ(TDiskSpaceExplorer::SizeText(c.size, de), QString::fromUtf16(c.german)) << c.size;
  }
  struct ShareCase {
    qint64 size, reference;
    const char16_t* english;
    const char16_t* german;
  };
  // Shares are percentages rounded to two decimals but printed with three: 123456 of 1000000 is
  // 12.3456, which becomes 12.35 and then 12.350. One part in a million is 0.0001 and rounds to 0.
  const ShareCase shares[] = {
      {1, 0, u"0.000", u"0,000"},  // a reference of 0 gives 0
      {50, 100, u"50.000", u"50,000"},
      {123456, 1000000, u"12.350", u"12,350"},
      {1, 3, u"33.330", u"33,330"},
      {1, 1000000, u"0.000", u"0,000"},
      {100, 100, u"100.000", u"100,000"},
  };
  for (const ShareCase& c : shares) {
    const double s = TDiskSpaceExplorer::Share(c.size, c.reference);
    EXPECT_EQ(TDiskSpaceExplorer::ShareText(s, en), QString::fromUtf16(c.english)) << c.size << "/" << c.reference;
    EXPECT_EQ(TDiskSpaceExplorer::ShareText(s, de), QString::fromUtf16(c.german)) << c.size << "/" << c.reference;
  }
}

TEST(DiskSpaceTexts, CellsAndOrder) {
  TVirtualTreeModel tree;
  TDiskSpaceExplorer engine(&tree);
  // The records are filled by position and their figures are chosen freely, not summed from the
  // children. Reordering the struct's fields would silently change what these rows mean.
  TVirtualNode* folder = tree.AddChild(nullptr, TTreeData_DSP{u"C:\\Data"_s, 0, 2, 3, true, 0});
  TVirtualNode* big = tree.AddChild(folder, TTreeData_DSP{u"C:\\Data\\big.iso"_s, 300, 0, 0, false, 0});
  TVirtualNode* small = tree.AddChild(folder, TTreeData_DSP{u"C:\\Data\\Alpha.txt"_s, 100, 0, 0, false, 0});
  TVirtualNode* sub = tree.AddChild(folder, TTreeData_DSP{u"C:\\Data\\zeta"_s, 0, 5, 1, true, 0});
  const QLocale en(QLocale::English);
  // No totals yet: both share columns empty.
  EXPECT_EQ(engine.CellText(big, 4, en), QString());
  EXPECT_EQ(engine.CellText(big, 5, en), QString());
  // The share columns have separate references. Column 4 needs only the total, 300 of 400 being
  // 75.000; column 5 stays empty until there is a current folder.
  engine.TotalSize = 400;
  EXPECT_EQ(engine.CellText(big, 4, en), u"75.000"_s);
  EXPECT_EQ(engine.CellText(big, 5, en), QString()) << "no current folder";
  // A current folder of size 0 differs from having none: the cell then shows a share of 0.000
  // instead of staying empty, and nothing is divided by zero.
  engine.Current_RootNode = sub;  // a folder of size 0
  EXPECT_EQ(engine.CellText(big, 5, en), u"0.000"_s);
  EXPECT_EQ(engine.CellText(big, 0, en), u"big.iso"_s);
  engine.FLAG_SHOW_FULLPATH = true;
  EXPECT_EQ(engine.CellText(big, 0, en), u"C:\\Data\\big.iso"_s);
  EXPECT_EQ(engine.CellText(sub, 1, en), u"5"_s);
  EXPECT_EQ(engine.CellText(sub, 2, en), u"1"_s);

  // The tree does not know the columns; it asks the engine for each comparison. The engine is
  // captured by reference and has to exist as long as the tree is sorted.
  tree.OnCompareNodes = [&](const TVirtualNode* a, const TVirtualNode* b, int c) {
    return engine.DefaultEvent_CompareNodes(a, b, c);
  };
  // Reads the children in their present order. The mid(8) cuts off the folder prefix "C:\Data\",
  // which is 8 characters long.
  auto order = [&] {
    QStringList names;
    for (const auto& c : folder->children)
      names << rec(c.get())->FullPath.mid(8);
    return names.join(u',');
  };
  struct Sort {
    int column;
    Qt::SortOrder direction;
    const char16_t* expected;
  };
  // Both files have 0 in columns 1 and 2, so these rows also fix the order of ties. Columns 3 to 5
  // follow the size. Column 5 does so even though the current folder has size 0 and its shares are
  // therefore all 0.
  const Sort sorts[] = {
      {0, Qt::AscendingOrder, u"Alpha.txt,big.iso,zeta"},  // names ignore case
      {0, Qt::DescendingOrder, u"zeta,big.iso,Alpha.txt"},
      {1, Qt::AscendingOrder, u"zeta,big.iso,Alpha.txt"},  // larger first
      {2, Qt::AscendingOrder, u"zeta,big.iso,Alpha.txt"},
      {3, Qt::AscendingOrder, u"big.iso,Alpha.txt,zeta"},
      {4, Qt::DescendingOrder, u"zeta,Alpha.txt,big.iso"},
      {5, Qt::AscendingOrder, u"big.iso,Alpha.txt,zeta"},
  };
  for (const Sort& s : sorts) {
    tree.SortTree(s.column, s.direction);
    EXPECT_EQ(order(), QString::fromUtf16(s.expected)) << s.column << " " << int(s.direction);
  }
  Q_UNUSED(small);
}

TEST(DiskSpaceCopy, AllFilesInTreeOrder) {
  TVirtualTreeModel source, target;
  TVirtualNode* d = source.AddChild(nullptr, TTreeData_DSP{u"C:\\"_s, 6, 1, 3, true, 0});
  source.AddChild(d, TTreeData_DSP{u"C:\\x"_s, 1, 0, 0, false, 0});
  TVirtualNode* s = source.AddChild(d, TTreeData_DSP{u"C:\\s"_s, 5, 0, 2, true, 0});
  source.AddChild(s, TTreeData_DSP{u"C:\\s\\y"_s, 2, 0, 0, false, 0});
  source.AddChild(s, TTreeData_DSP{u"C:\\s\\z"_s, 3, 0, 0, false, 0});
  // An entry from an earlier fill. It must be gone afterwards, so the copy replaces the target's
  // content and does not append to it.
  target.AddChild(nullptr, TTreeData_DSP{u"old"_s});
  // Expected is a walk in depth: x first, then the contents of s. Folders are passed through but
  // not copied, which leaves a flat list.
  TDiskSpaceExplorer::Copy_All_Files(&source, &target);
  QStringList paths;
  for (const auto& c : target.RootNode()->children) {
    paths << rec(c.get())->FullPath;
    EXPECT_TRUE(c->children.empty());
  }
  EXPECT_EQ(paths, (QStringList{u"C:\\x"_s, u"C:\\s\\y"_s, u"C:\\s\\z"_s}));
  EXPECT_EQ(rec(target.RootNode()->children.back().get())->Size, 3);
}

// ---- a real prefix -------------------------------------------------------------------------------

#include "platform/UndeleteLibrary.h"
#include "tests/testkit/RealPrefix.h"

#include <QHash>
#include <QProcess>

namespace {

// Returns what the program wrote to its standard output. After two minutes it is killed and waited
// for, so no running process is left behind. The result is then empty, which callers have to
// check; the exit code is not looked at.
QByteArray run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return {};
  }
  return p.readAllStandardOutput();
}

// The zeros matter: the hash creates missing entries by default, and counting starts from them.
struct Figures {
  qint64 size = 0;
  quint32 files = 0, folders = 0;
};

} // namespace

// Rebuilds the expected figures from a listing by find and compares them folder by folder, then
// checks the grand total against du as a second, independent count.
TEST(DiskSpaceRealPrefix, EveryFolderAgreesWithFindAndTheTotalWithDu) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  prefix.open();
  const QString driveC = prefix.prefix() + u"/drive_c"_s;
  // Type, type behind a link, size, path below drive_c: one record per entry, never following.
  const QByteArray listing = run(u"find"_s, {driveC, u"-mindepth"_s, u"1"_s, u"-printf"_s, u"%y %Y %s %P\\0"_s});
  ASSERT_FALSE(listing.isEmpty());
  QHash<QString, Figures> expected;  // Windows folder path -> figures below it
  QStringList folderLinks;
  expected.insert(u"C:\\"_s, {});
  for (const QByteArray& entry : listing.split('\0')) {
    // The final zero byte leaves an empty last piece, which is dropped here. The shortest real
    // record, such as "f f 0 a", has 7 bytes.
    if (entry.size() < 6)
      continue;
    const QList<QByteArray> f = entry.split(' ');
    const char type = f.at(0).at(0), target = f.at(1).at(0);
    const qint64 size = f.at(2).toLongLong();
    // The path may contain spaces, so it is cut by length and not taken from the split: three
    // fields plus three separators. For "f f 12 my file" that is 1 + 1 + 2 + 3 = 7, which leaves
    // "my file".
    const QByteArray rel = entry.mid(f.at(0).size() + f.at(1).size() + f.at(2).size() + 3);
    QStringList parts;
    for (const QByteArray& part : rel.split('/'))
      parts << platform::UndeleteLibrary::nameFromHost(part.constData(), part.size());
    const QString path = u"C:\\"_s + parts.join(u'\\');
    // A link counts as a folder when its target is one. Other links, broken ones included, count
    // as files, and entries such as sockets and pipes do not count at all.
    const bool folder = type == 'd' || (type == 'l' && target == 'd');
    const bool counted = folder || type == 'f' || type == 'l';
    // Gives empty folders an entry too, while keeping figures that may already be there. The
    // comparison of the number of folders at the end depends on this.
    if (type == 'd')
      expected.insert(path, expected.value(path));
    if (type == 'l' && target == 'd')
      folderLinks << path;
    if (!counted)
      continue;
    // Every ancestor of the entry counts it.
    QString parent = u"C:\\"_s;
    // For Users\me\a.txt the loop visits C:\, C:\Users and C:\Users\me. The last part is the entry
    // itself and never becomes a parent.
    for (int i = 0; i < parts.size(); ++i) {
      Figures& fig = expected[parent];
      if (folder)
        ++fig.folders;
      else
        ++fig.files;
      // Only regular files bring bytes. A link to a file raises the file count but adds 0, as in
      // the fixture tests above.
      if (type == 'f')
        fig.size += size;
      // The root already ends in a backslash; the other folders need one added before the next
      // part.
      if (i + 1 < parts.size())
        parent = (parent.endsWith(u'\\') ? parent : parent + u'\\') + parts.at(i);
    }
  }

  TVirtualTreeModel tree;
  TDiskSpaceExplorer engine(&tree);
  engine.DO_Drive(u"C:\\"_s);
  int compared = 0;
  for (const TVirtualNode* n : tree.AllNodes()) {
    const TTreeData_DSP* d = rec(n);
    if (!d->IsDir)
      continue;
    SCOPED_TRACE(d->FullPath.toStdString());
    ASSERT_TRUE(expected.contains(d->FullPath));
    const Figures want = expected.value(d->FullPath);
    EXPECT_EQ(d->Size, want.size);
    EXPECT_EQ(d->Files, want.files);
    EXPECT_EQ(d->Folders, want.folders);
    ++compared;
  }
  // The loop proved that each folder in the tree is expected. Equal numbers prove the other
  // direction, that no expected folder is absent.
  EXPECT_EQ(compared, int(expected.size())) << "every folder of the drive is in the tree";
  // Without at least one link the loop below would pass without having checked anything.
  ASSERT_FALSE(folderLinks.isEmpty()) << "the profile links to the home";
  for (const QString& link : folderLinks)
    EXPECT_EQ(engine.FindRootNodeForDir(link), nullptr) << link.toStdString() << ": nothing behind a link";

  // du counts folders and links too: take their sizes off.
  const qint64 du = run(u"du"_s, {u"-sb"_s, u"-l"_s, driveC}).split('\t').value(0).toLongLong();
  qint64 notFiles = 0;
  // Unlike the first listing, this one has no minimum depth, because du includes drive_c itself.
  // The empty last line converts to 0.
  for (const QByteArray& line :
       run(u"find"_s, {driveC, u"("_s, u"-type"_s, u"d"_s, u"-o"_s, u"-type"_s, u"l"_s, u")"_s, u"-printf"_s, u"%s\\n"_s})
           .split('\n'))
    notFiles += line.toLongLong();
  ASSERT_GT(du, 0);
  EXPECT_EQ(engine.TotalSize, du - notFiles);
}
