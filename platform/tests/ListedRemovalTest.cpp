// Removing a list of files folder by folder through one handle per folder gives the answers of
// the plain removal that finds each file's way from the searched folder anew: the same files go,
// the same ones stay for the same reasons, over random trees with links, files other processes
// hold and refusals, in the order a search lists them and shuffled.
#include "platform/ErrnoCodes.h"
#include "platform/FolderWalk.h"
#include "platform/IdentityFlags.h"
#include "platform/ListingRun.h"
#include "platform/WinFile.h"
#include "platform/tests/HeldFile.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Named, not anonymous: the tests of this folder are compiled in batches.
namespace listed_removal {

namespace FW = platform::FolderWalk;
using namespace Qt::StringLiterals;

// What becomes of a listed file between the search and its removal, and what the removal must
// answer then.
enum class Fate {
  Plain,           // removed
  ReadOnly,        // made writable and removed
  Held,            // another process has it open: stays
  Locked,          // another process holds a lock on it: stays
  LinkOut,         // the listed entry is a link to a file outside: stays, the target too
  Replaced,        // another file took its name: stays
  Gone,            // removed by someone else: counts as gone
  ThroughLinkOut,  // its folder became a link leading out: nothing outside is touched
  Refused,         // the system refuses the removal (immutable, or a folder without write right)
  Twice,           // listed twice: removed once, then known as removed earlier
  SwappedForLink,  // listed as a file, then its name taken by a link to a file outside: stays
  Pipe,            // listed as what it is, a named pipe: unlinked, never opened
};

struct FileSpec {
  QString relative;  // below the searched folder, '\' separated
  Fate fate;
};

// A tree from a seed: folders up to four deep, names with and without Unicode.
std::vector<FileSpec> randomTree(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<QString> folders = {QString()};
  const int folderCount = 3 + int(rng() % 6);
  for (int i = 0; i < folderCount; ++i) {
    const QString parent = folders.at(rng() % folders.size());
    if (parent.count(u'\\') >= 4)
      continue;
    folders.push_back(parent + (i % 3 == 1 ? u"Ordner \u00e9t\u00e9 "_s : u"dir"_s) + QString::number(i) + u'\\');
  }
  // Each fate at most a few times: held files cost a process each.
  const Fate rare[] = {Fate::Held,    Fate::Locked, Fate::LinkOut,        Fate::Replaced, Fate::Gone,
                       Fate::ThroughLinkOut, Fate::Refused, Fate::Twice, Fate::SwappedForLink, Fate::Pipe};
  std::vector<FileSpec> files;
  const int fileCount = 20 + int(rng() % 30);
  for (int i = 0; i < fileCount; ++i) {
    const QString folder = folders.at(rng() % folders.size());
    const QString name = (i % 5 == 2 ? u"r\u00e9sum\u00e9 \u6587\u4ef6 "_s : u"file"_s) + QString::number(i) + u".tmp"_s;
    Fate fate = Fate::Plain;
    const unsigned roll = rng() % 10;
    if (roll == 0)
      fate = Fate::ReadOnly;
    else if (roll == 1)
      fate = rare[rng() % std::size(rare)];
    files.push_back({folder + name, fate});
  }
  return files;
}

bool setImmutable(const QString& host, bool on) {
  const int fd = ::open(QFile::encodeName(host).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

struct Listed {
  QString fullPath;
  quint64 device = 0;
  quint64 inode = 0;
  Fate fate;
  bool regular = false;  // what the listing saw
};

struct Outcome {
  FW::Removal removal;
  win::DWORD error;
  bool operator==(const Outcome&) const = default;
};

// One copy of a tree below the machine, listed as a search lists it, then changed as each file's
// fate says. Holds the other processes and the refusals until it dies.
class Copy {
public:
  Copy(testkit::TestMachine& machine, const QString& rootWindows, const QString& outside,
       const std::vector<FileSpec>& files)
      : m_machine(machine), m_root(rootWindows) {
    for (const FileSpec& f : files)
      machine.writeFile(rootWindows + f.relative, "temporary");
    for (const FileSpec& f : files) {
      const QString host = machine.hostPath(rootWindows + f.relative);
      struct stat st {};
      EXPECT_EQ(::lstat(QFile::encodeName(host).constData(), &st), 0) << host.toStdString();
      m_listed.push_back({rootWindows + f.relative, quint64(st.st_dev), quint64(st.st_ino), f.fate, S_ISREG(st.st_mode)});
      if (f.fate == Fate::Twice)
        m_listed.push_back(m_listed.back());
    }
    int n = 0;
    for (const FileSpec& f : files)
      change(f, outside, n++);
  }

  ~Copy() {
    for (const QString& host : m_immutable)
      setImmutable(host, false);
    for (const QString& host : m_closedFolders)
      ::chmod(QFile::encodeName(host).constData(), 0755);
  }

  const std::vector<Listed>& listed() const { return m_listed; }
  void shuffle(unsigned seed) { std::shuffle(m_listed.begin(), m_listed.end(), std::mt19937(seed)); }

  // The files below the copy's root that are there now, by relative path.
  QStringList present() const {
    const QString host = m_machine.hostPath(m_root);
    QStringList out;
    QDirIterator it(host, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
      out << it.next().mid(host.size());
    out.sort();
    return out;
  }

private:
  void change(const FileSpec& f, const QString& outside, int n) {
    const QString host = m_machine.hostPath(m_root + f.relative);
    const QByteArray h = QFile::encodeName(host);
    switch (f.fate) {
    case Fate::Plain:
    case Fate::Twice:
      break;
    case Fate::ReadOnly:
      ::chmod(h.constData(), 0444);
      break;
    case Fate::Held:
    case Fate::Locked:
      m_held.push_back(std::make_unique<testhelpers::HeldFile>(
          host, f.fate == Fate::Held ? testhelpers::HeldFile::Hold::Open : testhelpers::HeldFile::Hold::Lock));
      EXPECT_TRUE(m_held.back()->holding()) << host.toStdString();
      break;
    case Fate::LinkOut: {
      const QString target = outside + u"/target"_s + QString::number(n);
      QFile::remove(host);
      QFile t(target);
      EXPECT_TRUE(t.open(QIODevice::WriteOnly));
      t.write("outside");
      t.close();
      ::symlink(QFile::encodeName(target).constData(), h.constData());
      // Listed as the link the search saw.
      struct stat st {};
      ::lstat(h.constData(), &st);
      for (Listed& l : m_listed)
        if (l.fullPath == m_root + f.relative) {
          l.device = quint64(st.st_dev);
          l.inode = quint64(st.st_ino);
          l.regular = false;
        }
      break;
    }
    case Fate::SwappedForLink: {
      const QString target = outside + u"/swapped"_s + QString::number(n);
      QFile t(target);
      EXPECT_TRUE(t.open(QIODevice::WriteOnly));
      t.write("outside");
      t.close();
      QFile::remove(host);
      ::symlink(QFile::encodeName(target).constData(), h.constData());
      break;
    }
    case Fate::Pipe: {
      QFile::remove(host);
      EXPECT_EQ(::mkfifo(h.constData(), 0644), 0);
      struct stat st {};
      ::lstat(h.constData(), &st);
      for (Listed& l : m_listed)
        if (l.fullPath == m_root + f.relative) {
          l.device = quint64(st.st_dev);
          l.inode = quint64(st.st_ino);
          l.regular = false;
        }
      break;
    }
    case Fate::Replaced: {
      // Made beside and renamed over it, so the new file cannot take the old one's inode.
      QFile n(host + u".new"_s);
      EXPECT_TRUE(n.open(QIODevice::WriteOnly));
      n.write("another file");
      n.close();
      ::rename(QFile::encodeName(host + u".new"_s).constData(), h.constData());
      break;
    }
    case Fate::Gone:
      QFile::remove(host);
      break;
    case Fate::ThroughLinkOut: {
      // A folder of its own, swapped for a link to an outside folder holding a file of that
      // name (listed with the outside file's identity, as if the search had seen it there).
      const QString folder = host.left(host.lastIndexOf(u'/')) + u"/swap"_s + QString::number(n);
      const QString name = host.mid(host.lastIndexOf(u'/') + 1);
      const QString away = outside + u"/away"_s + QString::number(n);
      QDir().mkpath(away);
      QFile::rename(host, away + u'/' + name);
      ::symlink(QFile::encodeName(away).constData(), QFile::encodeName(folder).constData());
      struct stat st {};
      ::lstat(QFile::encodeName(away + u'/' + name).constData(), &st);
      const QString windowsFolder = m_root + f.relative.left(f.relative.lastIndexOf(u'\\') + 1);
      for (Listed& l : m_listed)
        if (l.fullPath == m_root + f.relative) {
          l.fullPath = windowsFolder + u"swap"_s + QString::number(n) + u'\\' + name;
          l.device = quint64(st.st_dev);
          l.inode = quint64(st.st_ino);
        }
      break;
    }
    case Fate::Refused:
      if (setImmutable(host, true)) {
        m_immutable << host;
      } else if (::geteuid() != 0) {
        const QString folder = host.left(host.lastIndexOf(u'/')) + u"/closed"_s + QString::number(n);
        QDir().mkpath(folder);
        const QString moved = folder + u'/' + host.mid(host.lastIndexOf(u'/') + 1);
        QFile::rename(host, moved);
        ::chmod(QFile::encodeName(folder).constData(), 0555);
        m_closedFolders << folder;
        for (Listed& l : m_listed)
          if (l.fullPath == m_root + f.relative)
            l.fullPath = m_root + f.relative.left(f.relative.lastIndexOf(u'\\') + 1) + u"closed"_s +
                         QString::number(n) + u'\\' + host.mid(host.lastIndexOf(u'/') + 1);
      } else {
        m_unrefused = true;  // neither flags nor modes stop this user here: removed as plain
      }
      break;
    }
  }

  testkit::TestMachine& m_machine;
  QString m_root;
  std::vector<Listed> m_listed;
  std::vector<std::unique_ptr<testhelpers::HeldFile>> m_held;
  QStringList m_immutable;
  QStringList m_closedFolders;

public:
  bool m_unrefused = false;
};

// What each fate must come to (besides both ways agreeing).
bool expected(Fate fate, const Outcome& o, bool firstOfTwice, bool refusalPossible) {
  switch (fate) {
  case Fate::Plain:
  case Fate::ReadOnly:
    return o.removal == FW::Removal::Removed;
  case Fate::Twice:
    return o.removal == (firstOfTwice ? FW::Removal::Removed : FW::Removal::RemovedEarlier);
  case Fate::Held:
  case Fate::Locked:
    return o.removal == FW::Removal::InUse;
  case Fate::LinkOut:
  case Fate::Replaced:
  case Fate::SwappedForLink:
    return o.removal == FW::Removal::Failed && o.error == platform::ERROR_REPLACED_SINCE_LISTED;
  case Fate::Pipe:
    return o.removal == FW::Removal::Removed;
  case Fate::Gone:
    // Its inode may since belong to a file removed before in this process.
    return o.removal == FW::Removal::Gone || o.removal == FW::Removal::RemovedEarlier;
  case Fate::ThroughLinkOut:
    return o.removal == FW::Removal::Failed && o.error == win::ERROR_PATH_NOT_FOUND;
  case Fate::Refused:
    return refusalPossible ? o.removal == FW::Removal::Failed : o.removal == FW::Removal::Removed;
  }
  return false;
}

QStringList outsideState(const QString& outside) {
  QStringList out;
  QDirIterator it(outside, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    QFile f(p);
    f.open(QIODevice::ReadOnly);
    out << p.mid(outside.size()) + u'=' + QString::fromUtf8(f.readAll());
  }
  out.sort();
  return out;
}

// Folder by folder, and folder by folder with the lease kept over the removal of what the listing
// saw as a regular file (as the drive cleaner removes), both against the plain removal.
TEST(ListedRemoval, FolderByFolderRemovesAndRefusesExactlyAsFilePerFileFromTheRoot) {
  testkit::TestMachine machine;
  for (const unsigned seed : {11u, 23u, 37u, 41u, 59u, 61u, 73u, 89u}) {
    for (const bool shuffled : {false, true}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (shuffled ? " shuffled" : " as listed"));
      const std::vector<FileSpec> tree = randomTree(seed);
      const QString tag = QString::number(seed) + (shuffled ? u"s"_s : u"l"_s);
      const QStringList kinds = {u"Plain"_s, u"Fast"_s, u"Leased"_s};
      std::vector<std::unique_ptr<QTemporaryDir>> outside;
      std::vector<std::unique_ptr<Copy>> copies;
      std::vector<QStringList> outsideBefore;
      for (const QString& kind : kinds) {
        outside.push_back(std::make_unique<QTemporaryDir>());
        ASSERT_TRUE(outside.back()->isValid());
        copies.push_back(std::make_unique<Copy>(machine, u"C:\\"_s + kind + tag + u'\\', outside.back()->path(), tree));
        if (shuffled)
          copies.back()->shuffle(seed);
        outsideBefore.push_back(outsideState(outside.back()->path()));
        ASSERT_EQ(copies.back()->listed().size(), copies.front()->listed().size());
      }

      FW::ListedRemoval byFolder(false), leased(false);
      std::vector<QSet<quint64>> seen(kinds.size());
      for (size_t i = 0; i < copies.front()->listed().size(); ++i) {
        std::vector<Outcome> outcomes;
        for (size_t k = 0; k < kinds.size(); ++k) {
          const Listed& l = copies[k]->listed()[i];
          ASSERT_EQ(l.fate, copies.front()->listed()[i].fate);
          const QString root = u"C:\\"_s + kinds.at(qsizetype(k)) + tag + u'\\';
          Outcome o{};
          if (k == 0)
            o.removal = FW::removeListedFile(root, l.fullPath, l.device, l.inode, false, &o.error, !l.regular);
          else if (k == 1 || !l.regular)
            o.removal = (k == 1 ? byFolder : leased).remove(root, l.fullPath, l.device, l.inode, &o.error);
          else
            o.removal = leased.removeRegular(root, l.fullPath, l.device, l.inode, &o.error);
          bool first = false;
          if (l.fate == Fate::Twice) {
            first = !seen[k].contains(l.inode);
            seen[k].insert(l.inode);
          }
          EXPECT_TRUE(expected(l.fate, o, first, !copies[k]->m_unrefused))
              << kinds.at(qsizetype(k)).toStdString() << ": fate " << int(l.fate) << " " << l.fullPath.toStdString()
              << " came to " << int(o.removal) << "/" << o.error;
          // A gone file's inode may since belong to a file removed before: either answer is its.
          if (l.fate == Fate::Gone && o.removal == FW::Removal::RemovedEarlier)
            o.removal = FW::Removal::Gone;
          outcomes.push_back(o);
        }
        for (size_t k = 1; k < kinds.size(); ++k)
          EXPECT_EQ(outcomes[0], outcomes[k])
              << "fate " << int(copies[k]->listed()[i].fate) << " " << copies[k]->listed()[i].fullPath.toStdString()
              << ": plain " << int(outcomes[0].removal) << "/" << outcomes[0].error << ", "
              << kinds.at(qsizetype(k)).toStdString() << " " << int(outcomes[k].removal) << "/" << outcomes[k].error;
      }
      for (size_t k = 0; k < kinds.size(); ++k) {
        EXPECT_EQ(copies[k]->present(), copies.front()->present()) << kinds.at(qsizetype(k)).toStdString();
        EXPECT_EQ(outsideState(outside[k]->path()), outsideBefore[k]) << kinds.at(qsizetype(k)).toStdString();
      }
    }
  }
}

// Files of one folder follow each other in a list but their paths may be spelled in other ways
// ("..", ".", '/', a small drive letter, a trailing '\'): each is answered as the plain removal
// answers it, whichever file came before it.
TEST(ListedRemoval, OtherSpellingsOfTheSameFolderAnswerAsThePlainRemoval) {
  testkit::TestMachine machine;
  const QStringList names = {u"dir\\a.tmp"_s,  u"dir\\b.tmp"_s, u"dir\\c.tmp"_s, u"dir\\d.tmp"_s,
                             u"dir\\e.tmp"_s,  u"dir\\sub\\f.tmp"_s, u"dir\\g.tmp"_s, u"dir\\h.tmp"_s};
  // Spelling of each listed path below the searched folder, in list order.
  const QStringList spelled = {u"dir\\a.tmp"_s,        u"dir\\sub\\..\\b.tmp"_s, u"dir\\.\\c.tmp"_s,
                               u"dir/d.tmp"_s,         u"dir\\e.tmp\\"_s,        u"dir\\e.tmp\\x.tmp"_s,
                               u"dir\\sub\\f.tmp"_s,
                               u"dir\\sub\\..\\g.tmp"_s, u"dir\\\\h.tmp"_s,        u"dir\\sub\\."_s,
                               u"dir\\sub\\.."_s};
  for (const bool smallDrive : {false, true}) {
    SCOPED_TRACE(smallDrive ? "small drive letter" : "as listed");
    const QString tag = smallDrive ? u"s"_s : u"l"_s;
    auto root = [&](const QString& kind) -> QString { return (smallDrive ? u"c:\\"_s : u"C:\\"_s) + kind + tag + u'\\'; };
    QHash<QString, QPair<quint64, quint64>> ids;
    for (const QString& kind : {u"Plain"_s, u"Fast"_s}) {
      for (const QString& n : names) {
        const QString path = u"C:\\"_s + kind + tag + u'\\' + n;
        machine.writeFile(path, "x");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(machine.hostPath(path)).constData(), &st), 0);
        ids[kind + n] = {quint64(st.st_dev), quint64(st.st_ino)};
      }
    }
    FW::ListedRemoval removal(false);
    for (const QString& s : spelled) {
      SCOPED_TRACE(s.toStdString());
      // The identity of the file the spelling names, as a search would have listed it.
      QString named = s;
      named.replace(u'/', u'\\');
      named = QDir::cleanPath(QString(named).replace(u'\\', u'/')).replace(u'/', u'\\');
      const auto plainId = ids.value(u"Plain"_s + named), fastId = ids.value(u"Fast"_s + named);
      Outcome a{}, b{};
      a.removal = FW::removeListedFile(root(u"Plain"_s), root(u"Plain"_s) + s, plainId.first, plainId.second, false,
                                       &a.error);
      b.removal = removal.remove(root(u"Fast"_s), root(u"Fast"_s) + s, fastId.first, fastId.second, &b.error);
      EXPECT_EQ(a, b) << "plain " << int(a.removal) << "/" << a.error << ", by folder " << int(b.removal) << "/"
                      << b.error;
    }
    for (const QString& n : names)
      EXPECT_EQ(QFileInfo::exists(machine.hostPath(root(u"Plain"_s) + n)),
                QFileInfo::exists(machine.hostPath(root(u"Fast"_s) + n)))
          << n.toStdString();
  }
}

// The removal keeps the lease over each removal and lets the handles of removed files go a few at
// once: a file with another name is let go at once (whoever opens that name is not kept waiting),
// and no handle outlives the removal.
TEST(ListedRemoval, RemovedFilesWithAnotherNameAreLetGoAtOnceAndNoHandleOutlivesTheRemoval) {
  testkit::TestMachine machine;
  const QString root = u"C:\\Names\\"_s;
  const auto handles = [] {
    QStringList fds = QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System);
    fds.sort();
    return fds;
  };
  const QStringList before = handles();
  {
    FW::ListedRemoval removal(false);
    for (int i = 0; i < 75; ++i) {
      const QString path = root + u"f"_s + QString::number(i % 3) + u"\\"_s + QString::number(i) + u".tmp"_s;
      machine.writeFile(path, "temporary");
      const QByteArray host = QFile::encodeName(machine.hostPath(path));
      const QByteArray other = host + ".other";
      const bool twoNames = i % 10 == 4;
      if (twoNames)
        ASSERT_EQ(::link(host.constData(), other.constData()), 0);
      struct stat st {};
      ASSERT_EQ(::stat(host.constData(), &st), 0);
      win::DWORD error = 0;
      ASSERT_EQ(removal.removeRegular(root, path, quint64(st.st_dev), quint64(st.st_ino), &error), FW::Removal::Removed)
          << path.toStdString() << " " << error;
      EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(host)));
      if (twoNames) {
        // A lease still held would refuse an open that may not wait.
        const int fd = ::open(other.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd, 0) << other.constData() << ": " << std::strerror(errno);
        if (fd >= 0)
          ::close(fd);
      }
    }
  }
  EXPECT_EQ(handles(), before);
}

// The file system hands a freed inode to the next new file: once a cleaner lists a file of that
// identity again, the file going before its turn is gone by someone else, not removed by us.
TEST(ListedRemoval, AnIdentityListedAgainNamesANewFile) {
  testkit::TestMachine machine;
  const QString root = u"C:\\Reused\\"_s;
  machine.writeFile(root + u"old.tmp"_s, "x");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(machine.hostPath(root + u"old.tmp"_s)).constData(), &st), 0);
  const quint64 device = quint64(st.st_dev), inode = quint64(st.st_ino);
  ASSERT_EQ(FW::removeListedFile(root, root + u"old.tmp"_s, device, inode, false), FW::Removal::Removed);
  // Not listed again: a second cleaner of the run finds the file it listed removed by the first.
  EXPECT_EQ(FW::removeListedFile(root, root + u"old.tmp"_s, device, inode, false), FW::Removal::RemovedEarlier);
  for (const bool inRun : {false, true}) {
    SCOPED_TRACE(inRun ? "in a run" : "alone");
    std::unique_ptr<FW::ListingRun> run(inRun ? new FW::ListingRun : nullptr);
    // A new file with the freed identity, listed, then taken by someone else.
    EXPECT_TRUE(FW::claimForListing(device, inode));
    EXPECT_EQ(FW::removeListedFile(root, root + u"new.tmp"_s, device, inode, false), FW::Removal::Gone);
  }
}

// A claim holds for its listing run only (the outermost one), a removal this process made outlives
// the run: a later cleaner finds the file removed earlier, until the identity is listed again.
TEST(ListedRemoval, ClaimsLastTheirRunAndRemovalsOutliveIt) {
  testkit::TestMachine machine;
  const QString root = u"C:\\Claims\\"_s, path = root + u"a.tmp"_s;
  machine.writeFile(path, "x");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(machine.hostPath(path)).constData(), &st), 0);
  const quint64 device = quint64(st.st_dev), inode = quint64(st.st_ino);
  {
    FW::ListingRun run;
    EXPECT_TRUE(FW::claimForListing(device, inode));
    { FW::ListingRun inner; }
    EXPECT_FALSE(FW::claimForListing(device, inode));  // an inner run's end keeps the claims
    EXPECT_EQ(FW::removeListedFile(root, path, device, inode, false), FW::Removal::Removed);
  }
  EXPECT_EQ(FW::removeListedFile(root, path, device, inode, false), FW::Removal::RemovedEarlier);
  {
    FW::ListingRun run;
    EXPECT_TRUE(FW::claimForListing(device, inode));  // the last run's claim went with it
    EXPECT_EQ(FW::removeListedFile(root, path, device, inode, false), FW::Removal::Gone);
  }
  EXPECT_EQ(FW::removeListedFile(root, path, device, inode, false), FW::Removal::Gone);
}

// The flat identity table answers as its plain twin over QHash, over random identities (a few
// that collide often, and many that make it grow), random flags set and cleared one by one and
// everywhere at once (a run's end), and identities never set.
TEST(IdentityFlags, AnswersAsItsPlainTwin) {
  // Random inodes below Spread, or (Stride set) inodes handed out one after another Stride apart,
  // as a file system gives them to files made in a row.
  struct Case {
    quint64 spread;
    quint64 stride;
  };
  for (const Case c : {Case{40, 0}, Case{quint64(1) << 40, 0}, Case{0, 1}, Case{0, 16}, Case{0, 17}}) {
    SCOPED_TRACE(testing::Message() << c.spread << " " << c.stride);
    std::mt19937_64 rng(c.spread + c.stride);
    FW::IdentityFlags fast;
    FW::IdentityFlagsPlain plain;
    std::vector<QPair<quint64, quint64>> seen;  // asked again, so set flags are asked too
    quint64 next = 1000;
    const auto id = [&] {
      if (!seen.empty() && rng() % 2)
        return seen[rng() % seen.size()];
      seen.emplace_back(rng() % 3, c.stride ? (next += c.stride) : rng() % c.spread);
      return seen.back();
    };
    for (int step = 0; step < 60000; ++step) {
      const auto which = id();
      const quint8 bits = quint8(1u << (rng() % 3));
      switch (rng() % 8) {
      case 0: case 1: case 2:
        fast[which] |= bits;
        plain[which] |= bits;
        break;
      case 3:
        fast[which] &= quint8(~bits);
        plain[which] &= quint8(~bits);
        break;
      case 4:
        if (rng() % 500 == 0) {
          fast.clearEverywhere(bits);
          plain.clearEverywhere(bits);
        } else if (rng() % 500 == 0) {
          // Room made ahead, as a removal of many listed files makes it, large or small.
          const size_t count = rng() % 2 ? rng() % 50000 : rng() % 8;
          fast.reserve(count);
          plain.reserve(count);
        }
        break;
      default:
        ASSERT_EQ(fast.value(which.first, which.second), plain.value(which.first, which.second)) << step;
      }
      if (step % 5000 == 0)
        ASSERT_EQ(fast.size(), plain.size()) << step;
    }
    ASSERT_EQ(fast.size(), plain.size());
  }
}

} // namespace listed_removal
