// Split and join on a small machine: pieces equal to GNU split's, the info file, joins with
// and without it, garbage info files, gaps, refused inputs and nothing written elsewhere.
#include "drivetools/filemanager/FileSplitJoin.h"

#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace drivetools;

namespace {

// The caller's seed fixes the whole sequence, so one size and seed give the same bytes on each run
// and a failing case can be repeated. The array starts uninitialised, and the loop has to fill it
// to the last byte.
QByteArray randomBytes(qint64 n, quint32 seed) {
  QRandomGenerator gen(seed);
  QByteArray b(n, Qt::Uninitialized);
  for (qint64 i = 0; i < n; ++i)
    b[i] = char(gen.bounded(256));
  return b;
}

// Every file below the folder with a digest of its bytes.
std::map<QString, QByteArray> snapshot(const QString& hostRoot) {
  // Keyed by host path, so comparing two snapshots with == notices an added, a removed and a
  // changed file alike.
  std::map<QString, QByteArray> out;
  // Without Hidden, a leftover whose name begins with a dot would be skipped; System also lists
  // links that point nowhere.
  QDirIterator it(hostRoot, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    QFile f(p);
    f.open(QIODevice::ReadOnly);
    out[p] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
  }
  return out;
}

// A new fixture, and with it a new machine, is built for each test, so files do not carry over.
// The product functions take Windows paths; host() turns one into the real path that Qt's own file
// calls need.
class SplitJoinTest : public ::testing::Test {
protected:
  QString host(const QString& w) const { return machine.hostPath(w); }
  testkit::TestMachine machine;
};

TEST_F(SplitJoinTest, PiecesMatchGnuSplitAndJoinRebuildsTheFile) {
  struct Case {
    qint64 fileSize;
    qint64 pieceSize;
    int pieces;
  };
  // Twelve pieces matter for the naming: the last index is 11, past the point where hexadecimal
  // and decimal numbers part. Three pieces alone would pass with either.
  for (const Case c : {Case{3000000, SplitSizeDisk, 3}, Case{11777, SplitSizeUser(1), 12}}) {
    SCOPED_TRACE(c.fileSize);
    // Both passes use the same file name, so the pieces and info file of the first must go before
    // the second.
    QDir(host(u"C:\\s"_s)).removeRecursively();
    const QByteArray data = randomBytes(c.fileSize, quint32(c.fileSize));
    machine.writeFile(u"C:\\s\\Datei ä.bin"_s, data);
    // The blanks around the path are deliberate and must be trimmed. An empty target folder puts
    // the pieces beside the source, where they are read back below.
    const auto out = DO_SPLIT(u"  C:\\s\\Datei ä.bin "_s, QString(), c.pieceSize);
    ASSERT_EQ(out.result, FM_Result::Ok);
    ASSERT_EQ(out.pieces.size(), c.pieces);

    // This folder is not cleared between passes. That does no harm, because the first run leaves
    // x00000 to x00002 and the second writes x00000 to x0000b over them.
    QDir().mkpath(host(u"C:\\gnu"_s));
    QProcess split;
    split.setWorkingDirectory(host(u"C:\\gnu"_s));
    // -b sets the piece size, -a 5 the suffix length and -x numbers in hexadecimal from zero,
    // which gives as many digits as PieceName uses.
    split.start(u"split"_s, {u"-b"_s, QString::number(c.pieceSize), u"-a"_s, u"5"_s, u"-x"_s, host(u"C:\\s\\Datei ä.bin"_s)});
    ASSERT_TRUE(split.waitForFinished(30000));
    QByteArray joined;
    for (int i = 0; i < c.pieces; ++i) {
      const QString ours = PieceName(u"C:\\s\\Datei ä.bin"_s, i);
      // GNU split writes its hex digits in lower case, ours are upper case: index 10 is x0000a
      // there and ends in .part0000A here. Only names differ; the bytes must agree.
      const QString gnu = host(u"C:\\gnu\\x"_s + QStringLiteral("%1").arg(i, 5, 16, QLatin1Char('0')));
      QFile g(gnu);
      ASSERT_TRUE(g.open(QIODevice::ReadOnly)) << gnu.toStdString();
      const QByteArray piece = machine.readFile(ours);
      EXPECT_EQ(piece, g.readAll()) << i;
      joined += piece;
    }
    EXPECT_EQ(joined, data);  // cat of our pieces
    EXPECT_TRUE(PieceName(u"x"_s, 10).endsWith(u".part0000A"_s));

    // The info file lists names without their folder, ends lines with CRLF and has a blank line
    // between its sections. The first case must end with PartCount=3 and OrgSize=3000000.
    QString expectedInfo = u"[Parts]\r\n"_s;
    for (int i = 0; i < c.pieces; ++i)
      expectedInfo += PieceName(u"Datei ä.bin"_s, i) + u"\r\n"_s;
    expectedInfo += u"\r\n[Split]\r\nPartCount=%1\r\nOrgSize=%2\r\n"_s.arg(c.pieces).arg(c.fileSize);
    // Read as Latin-1, one byte per character: an info file written in UTF-8 would hold two bytes
    // for the ä and fail this comparison.
    EXPECT_EQ(QString::fromLatin1(machine.readFile(u"C:\\s\\Datei ä.bin.partX"_s)), expectedInfo);

    // Any piece or the info file names the same stem; joins with and without the info file.
    for (const QString& chosen : {PieceName(u"C:\\s\\Datei ä.bin"_s, 1), u"C:\\s\\Datei ä.bin.partX"_s}) {
      const JoinInfo info = ReadJoinInfo(chosen);
      EXPECT_EQ(info.stem, u"C:\\s\\Datei ä.bin"_s);
      EXPECT_EQ(info.count, c.pieces);
      EXPECT_EQ(info.orgSize, c.fileSize);
    }
    // The pass with the info file has to come first, since the other deletes it and nothing writes
    // it again.
    for (bool withInfo : {true, false}) {
      if (!withInfo)
        QFile::remove(host(u"C:\\s\\Datei ä.bin.partX"_s));
      // Without the info file, the count and size have to come from the pieces found on disk.
      const JoinInfo info = ReadJoinInfo(PieceName(u"C:\\s\\Datei ä.bin"_s, 0));
      EXPECT_EQ(info.hasInfo, withInfo);
      // The target does not exist at the first join and is two levels deep, so the join has to
      // create it. The closing backslash must be accepted too.
      const auto j = DO_JOIN(info, u"C:\\out\\deep\\"_s);
      ASSERT_EQ(j.result, FM_Result::Ok);
      EXPECT_EQ(machine.readFile(u"C:\\out\\deep\\Datei ä.bin"_s), data);
      // Removed so that the next join cannot pass on the file this one left.
      QFile::remove(host(u"C:\\out\\deep\\Datei ä.bin"_s));
    }
  }
}

TEST_F(SplitJoinTest, RefusedInputsWriteNothing) {
  machine.writeFile(u"C:\\r\\small.bin"_s, QByteArray(1000, 'x'));
  machine.writeFile(u"C:\\r\\empty.bin"_s, QByteArray());
  // Taken after the inputs are written, so any later difference comes from the refused calls.
  const auto before = snapshot(host(u"C:\\"_s));
  struct Case {
    QString file;
    qint64 piece;
    FM_Result expected;
  };
  // A bare name without a folder counts as no file at all. The empty file is smaller than its
  // piece size of 10 as well, yet must be reported as SizeZero, so that check comes first.
  const Case cases[] = {
      {u""_s, SplitSizeDisk, FM_Result::NoFile},
      {u"small.bin"_s, SplitSizeDisk, FM_Result::NoFile},
      {u"C:\\r\\missing.bin"_s, SplitSizeDisk, FM_Result::FileMissing},
      {u"C:\\r\\empty.bin"_s, 10, FM_Result::SizeZero},
      {u"C:\\r\\small.bin"_s, 1000, FM_Result::FileTooSmall},  // exactly the piece size
      {u"C:\\r\\small.bin"_s, SplitSizeDisk, FM_Result::FileTooSmall},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    EXPECT_EQ(DO_SPLIT(c.file, QString(), c.piece).result, c.expected);
  }
  EXPECT_EQ(snapshot(host(u"C:\\"_s)), before);
}

TEST_F(SplitJoinTest, MissingPiecesAndGarbageInfoFilesJoinNothing) {
  const QByteArray data = randomBytes(5000, 7);
  machine.writeFile(u"C:\\g\\f.dat"_s, data);
  // 5000 bytes in pieces of 1024 make five: indexes 0 to 3 are full and index 4 holds the last
  // 904.
  ASSERT_EQ(DO_SPLIT(u"C:\\g\\f.dat"_s, QString(), 1024).result, FM_Result::Ok);
  // Seen from C:\g, the crafted name ..\secret.txt leads to this file. It has to exist, or the
  // join would report a missing piece for the wrong reason.
  machine.writeFile(u"C:\\secret.txt"_s, "outside");

  struct Case {
    const char* name;
    QByteArray info;  // empty: no info file
    bool removeMiddle;
    FM_Result expected;
  };
  // The pieces add up to 5000 bytes, so recorded sizes of 4000 and 6000 both fail. The count
  // 99999999999 does not fit 32 bits and must end in an ordinary result. The last case has the
  // right count, leaving the size as its only error.
  const Case cases[] = {
      {"gap without info file", {}, true, FM_Result::MissingPiece},
      {"gap with info file", "[Parts]\r\nf.dat.part00000\r\nf.dat.part00001\r\nf.dat.part00002\r\n", true,
       FM_Result::MissingPiece},
      {"name leaving the folder", "[Parts]\r\n..\\secret.txt\r\n\r\n[Split]\r\nPartCount=1\r\nOrgSize=5000\r\n", false,
       FM_Result::MissingPiece},
      {"huge count, wrong size", "[Parts]\r\n\r\n[Split]\r\nPartCount=99999999999\r\nOrgSize=4000\r\n", false,
       FM_Result::SizeMismatch},
      {"size too large", "[Split]\r\nPartCount=5\r\nOrgSize=6000\r\n", false, FM_Result::SizeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The split above wrote an info file of its own, and each case its own after that; the first
    // case needs none.
    QFile::remove(host(u"C:\\g\\f.dat.partX"_s));
    if (!c.info.isEmpty())
      machine.writeFile(u"C:\\g\\f.dat.partX"_s, c.info);
    // Kept so that the piece can be put back at the end, which lets each case start with all five
    // pieces.
    const QByteArray middle = machine.readFile(PieceName(u"C:\\g\\f.dat"_s, 2));
    if (c.removeMiddle)
      QFile::remove(host(PieceName(u"C:\\g\\f.dat"_s, 2)));
    const JoinInfo info = ReadJoinInfo(PieceName(u"C:\\g\\f.dat"_s, 0));
    const auto j = DO_JOIN(info, u"C:\\joined"_s);
    EXPECT_EQ(j.result, c.expected);
    EXPECT_FALSE(QFileInfo::exists(host(u"C:\\joined\\f.dat"_s)));
    if (c.removeMiddle)
      machine.writeFile(PieceName(u"C:\\g\\f.dat"_s, 2), middle);
  }
  EXPECT_EQ(machine.readFile(u"C:\\secret.txt"_s), "outside");
}

// 5000000000 is above 4294967296, so a size cut to 32 bits would come out as 705032704. The only
// piece is one byte long: reading the info does not compare sizes, that is left to the join.
TEST_F(SplitJoinTest, LargeRecordedSizeIsReadWhole) {
  machine.writeFile(u"C:\\b\\big.part00000"_s, "x");
  machine.writeFile(u"C:\\b\\big.partX"_s, "[Parts]\r\nbig.part00000\r\n\r\n[Split]\r\nPartCount=1\r\nOrgSize=5000000000\r\n");
  const JoinInfo info = ReadJoinInfo(u"C:\\b\\big.partX"_s);
  EXPECT_EQ(info.orgSize, 5000000000LL);
  EXPECT_EQ(info.count, 1);
  EXPECT_TRUE(info.missing.isEmpty());
}

TEST_F(SplitJoinTest, AStoppedSplitKeepsItsPiecesAndTheirInfo) {
  machine.writeFile(u"C:\\a\\f.dat"_s, randomBytes(3 * FM_Step, 3));
  int steps = 0;
  // The callback returns true at its first call and false at its second. The file would make three
  // pieces of FM_Step bytes, so the two finished ones stay, and the info file must count those
  // two.
  const auto out = DO_SPLIT(u"C:\\a\\f.dat"_s, QString(), FM_Step, [&](qint64) { return ++steps < 2; });
  EXPECT_EQ(out.result, FM_Result::Aborted);
  EXPECT_EQ(out.pieces.size(), 2);
  EXPECT_TRUE(machine.readFile(u"C:\\a\\f.dat.partX"_s).contains("PartCount=2"));
}

} // namespace

namespace {

QList<QByteArray> piecesOf(const testkit::TestMachine& machine, const QString& stem, int count) {
  QList<QByteArray> out;
  for (int i = 0; i < count; ++i)
    out << machine.readFile(PieceName(stem, i));
  return out;
}

// The copy way is global state. The destructor puts Kernel back even when a failed ASSERT leaves
// the test early.
struct WayGuard {
  ~WayGuard() { SetCopyWay(CopyWay::Kernel); }
};

TEST_F(SplitJoinTest, KernelCopyAndItsPlainTwinWriteTheSameFiles) {
  WayGuard guard;
  QRandomGenerator gen(77);
  struct Case {
    qint64 fileSize;
    qint64 pieceSize;
  };
  // The smallest file that can be split, a last piece of a single byte, and a piece size that puts
  // the borders at odd places between steps.
  QList<Case> cases = {{2, 1}, {FM_Step + 1, FM_Step}, {3 * FM_Step + 17, 1000003}};
  for (int i = 0; i < 4; ++i) {
    const qint64 size = 2 + gen.bounded(5 * int(FM_Step));
    // The piece size falls between 1 and size - 1, so it is always below the file size and the
    // split is not refused as too small. With size 2 it can only be 1.
    cases.append({size, 1 + gen.bounded(int(size - 1))});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileSize) + " in pieces of " + std::to_string(c.pieceSize));
    const QByteArray data = randomBytes(c.fileSize, quint32(c.fileSize));
    machine.writeFile(u"C:\\w\\f.bin"_s, data);
    QList<QByteArray> pieces[2];
    for (CopyWay way : {CopyWay::Kernel, CopyWay::Plain}) {
      SetCopyWay(way);
      // Cleared for each way, so the second cannot pass on files written by the first.
      QDir(host(u"C:\\w\\p"_s)).removeRecursively();
      QDir(host(u"C:\\w\\j"_s)).removeRecursively();
      const auto split = DO_SPLIT(u"C:\\w\\f.bin"_s, u"C:\\w\\p"_s, c.pieceSize);
      ASSERT_EQ(split.result, FM_Result::Ok);
      pieces[int(way)] = piecesOf(machine, u"C:\\w\\p\\f.bin"_s, int(split.pieces.size()));
      const auto join = DO_JOIN(ReadJoinInfo(u"C:\\w\\p\\f.bin.partX"_s), u"C:\\w\\j"_s);
      ASSERT_EQ(join.result, FM_Result::Ok);
      EXPECT_EQ(machine.readFile(u"C:\\w\\j\\f.bin"_s), data);
    }
    EXPECT_EQ(pieces[0], pieces[1]);
    // Equal pieces could still be wrong in the same way, so they are also held against the source.
    EXPECT_EQ(pieces[0].join(), data);
  }
  // Ranges at odd offsets, straight between two files.
  machine.writeFile(u"C:\\w\\src"_s, randomBytes(3 * FM_Step, 5));
  for (int i = 0; i < 6; ++i) {
    // inOff is at most FM_Step - 1 and n at most 2 * FM_Step, so the range ends inside the source
    // of 3 * FM_Step bytes.
    const qint64 inOff = gen.bounded(int(FM_Step)), outOff = gen.bounded(4096), n = 1 + gen.bounded(2 * int(FM_Step));
    QByteArray results[2];
    for (CopyWay way : {CopyWay::Kernel, CopyWay::Plain}) {
      SetCopyWay(way);
      QFile in(host(u"C:\\w\\src"_s)), out(host(u"C:\\w\\dst"_s));
      ASSERT_TRUE(in.open(QIODevice::ReadOnly));
      ASSERT_TRUE(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
      ASSERT_TRUE(CopyBytes(in.handle(), inOff, out.handle(), outOff, n));
      out.close();
      results[int(way)] = machine.readFile(u"C:\\w\\dst"_s);
    }
    // Whole files are compared, including the gap before outOff that the copy never wrote.
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0].mid(int(outOff)), machine.readFile(u"C:\\w\\src"_s).mid(int(inOff), int(n)));
    // A source that ends early is an error both ways.
    for (CopyWay way : {CopyWay::Kernel, CopyWay::Plain}) {
      SetCopyWay(way);
      QFile in(host(u"C:\\w\\src"_s)), out(host(u"C:\\w\\dst"_s));
      ASSERT_TRUE(in.open(QIODevice::ReadOnly));
      ASSERT_TRUE(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
      // Ten bytes remain from this offset to the end of the source, and eleven are asked for.
      EXPECT_FALSE(CopyBytes(in.handle(), 3 * FM_Step - 10, out.handle(), 0, 11));
    }
  }
}

// The tool's own names (pieces, the info file, the file written beside the target) are never
// followed when a link holds them: nothing outside is read into a join or written by a split.
TEST_F(SplitJoinTest, LinksInTheToolsOwnNamesLeadNowhere) {
  testkit::OutsideCanary canary;
  const QString victim = canary.path(u"victim"_s);
  const QByteArray data = randomBytes(5000, 9);
  // QFile::link does not replace an existing file, so the real one is removed first.
  auto link = [&](const QString& windowsPath, const QString& target) {
    QFile::remove(host(windowsPath));
    ASSERT_TRUE(QFile::link(target, host(windowsPath)));
  };
  // 5000 bytes at 2000 give three pieces of 2000, 2000 and 1000 bytes, indexes 0 to 2.
  auto fresh = [&] {
    QDir(host(u"C:\\k"_s)).removeRecursively();
    QDir(host(u"C:\\out"_s)).removeRecursively();
    machine.writeFile(u"C:\\k\\f.dat"_s, data);
    ASSERT_EQ(DO_SPLIT(u"C:\\k\\f.dat"_s, QString(), 2000).result, FM_Result::Ok);
  };
  struct Case {
    const char* name;
    std::function<void()> craft;
    FM_Result join;  // after the crafting
  };
  // A linked piece counts as missing. A linked info file counts as absent, and the join succeeds
  // from the pieces alone. Links on the first three temporary names must not stop the join either.
  const Case cases[] = {
      {"a listed piece", [&] { link(PieceName(u"C:\\k\\f.dat"_s, 1), victim); }, FM_Result::MissingPiece},
      {"a piece without info file",
       [&] {
         QFile::remove(host(u"C:\\k\\f.dat.partX"_s));
         link(PieceName(u"C:\\k\\f.dat"_s, 2), victim);
       },
       FM_Result::MissingPiece},
      {"the info file",
       [&] { link(u"C:\\k\\f.dat.partX"_s, canary.path(u"folder/inner"_s)); },
       FM_Result::Ok},
      {"the file beside the target",
       [&] {
         // fresh() removed this folder, and links can only be placed in one that exists.
         QDir().mkpath(host(u"C:\\out"_s));
         for (int attempt = 0; attempt < 3; ++attempt)
           link(u"C:\\out\\.f.dat.trv%1-%2.tmp"_s.arg(::getpid()).arg(attempt), victim);
       },
       FM_Result::Ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    c.craft();
    const JoinInfo info = ReadJoinInfo(PieceName(u"C:\\k\\f.dat"_s, 0));
    EXPECT_EQ(DO_JOIN(info, u"C:\\out"_s).result, c.join);
    if (c.join == FM_Result::Ok) {
      EXPECT_EQ(machine.readFile(u"C:\\out\\f.dat"_s), data);
    }
    EXPECT_EQ(canary.changed(), QStringList());
  }

  // A split whose next pieces' names are links (the pieces before them gone, so nothing took
  // them away first) writes through none of them: it ends naming the piece, its pieces removed.
  fresh();
  QFile::remove(host(PieceName(u"C:\\k\\f.dat"_s, 0)));
  link(PieceName(u"C:\\k\\f.dat"_s, 1), victim);
  link(PieceName(u"C:\\k\\f.dat"_s, 2), canary.path(u"folder/inner"_s));
  const auto split = DO_SPLIT(u"C:\\k\\f.dat"_s, QString(), 2000);
  EXPECT_EQ(split.result, FM_Result::PieceError);
  // Index 1 and not 0: the name of piece 0 is free, so that piece is written first and the split
  // stops at the next.
  EXPECT_EQ(split.detail, PieceName(u"C:\\k\\f.dat"_s, 1));
  EXPECT_FALSE(QFileInfo::exists(host(PieceName(u"C:\\k\\f.dat"_s, 0))));
  EXPECT_EQ(canary.changed(), QStringList());
}

} // namespace
