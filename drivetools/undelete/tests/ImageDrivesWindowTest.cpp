// The deleted-file and stream windows on drives added the way Wine adds them (an ntfs-3g mount
// or a FAT image): searches through the drive dialog, restores through the window's own
// handler into a folder as the folder dialog returns it, compared with the originals and with
// the file-system tools; full and read-only targets; a search after a failed one.
#include "ImageDrives.h"

#include "drivetools/undelete/FormADS.h"
#include "drivetools/undelete/FormUNDELETE.h"
#include "drivetools/undelete/nogui_Vedidavur.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/FolderWalk.h"
#include "platform/Volumes.h"
#include "platform/WinPath.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/TestEnvironment.h"
#include "tests/testkit/TestMachine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace undeletetest;
namespace PM = ProjectMessages;

namespace {

bool logged(const QString& text) {
  for (const MessageBoxes::Shown& s : MessageBoxes::log())
    if (s.text.contains(text))
      return true;
  return false;
}

QString loggedTexts() {
  QStringList texts;
  for (const MessageBoxes::Shown& s : MessageBoxes::log())
    texts << s.kind + u": "_s + s.text;
  return texts.join(u"\n"_s);
}

int dialogsShown() {
  int n = 0;
  for (const MessageBoxes::Shown& s : MessageBoxes::log())
    n += s.kind == u"Custom"_s ? 1 : 0;
  return n;
}

QStringList rowPaths(TVirtualTreeModel* list) {
  QStringList out;
  for (const auto& n : list->RootNode()->children)
    out << n->Data<TTreeData_VEDIDAVUR>()->FullPath;
  out.sort();
  return out;
}

// The layer reads the mount table of the moment: the test mounts come after the process's own.
class ImageDrivesWindow : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  testkit::OptionsRoad road;
  void SetUp() override {
    quib_apptools2::Detect();
    global::AbortRequested = false;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    platform::Volumes::setMountInfoPath(u"/proc/self/mountinfo"_s);
    platform::FolderWalk::resetMountCache();
    // Empty files are listed too.
    road.options()->CheckBox_Vedidavur_DontShowZeroBytes->setChecked(false);
  }
  void TearDown() override {
    MessageBoxes::clearAnswers();
    platform::Volumes::setMountInfoPath(testkit::TestMountTable());
    platform::FolderWalk::resetMountCache();
  }
  // The window after its first show, its automatic search held back.
  std::unique_ptr<TForm_UNDELETE> undeleteWindow() {
    auto w = std::make_unique<TForm_UNDELETE>();
    w->CommandLine = [] { return QStringList{u"QX27"_s}; };
    w->resize(900, 600);
    w->show();
    w->QuibThreadTimer1->setEnabled(false);
    return w;
  }
  std::unique_ptr<TForm_ADS> streamWindow() {
    auto w = std::make_unique<TForm_ADS>();
    w->resize(900, 600);
    w->show();
    w->QuibThreadTimer1->setEnabled(false);
    return w;
  }
  // Searches the drive through the dialog (answered with the drive selected).
  static void search(TForm_UNDELETE& w, QChar letter) {
    w.DriveComboBoxEx1->setCurrentIndex(w.DriveComboBoxEx1->findText(QString(letter) + u':'));
    MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
    w.AdvToolBarButton_RefreshClick();
  }
  static void search(TForm_ADS& w, QChar letter) {
    w.DriveComboBoxEx1->setCurrentIndex(w.DriveComboBoxEx1->findText(QString(letter) + u':'));
    MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
    w.AdvToolBarButton_RefreshClick();
  }
};

struct Deleted {
  QString path;
  QByteArray data;
};

// The original written beside the test, for cmp.
QString original(const Deleted& f) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(QString(f.path).replace(u'/', u'_'));
  QFile out(path);
  if (out.open(QIODevice::WriteOnly))
    out.write(f.data);
  return path;
}

} // namespace

// An ntfs-3g mount with a deleted compressed file in a compressed folder, a deleted file with a
// Zone.Identifier stream and a deleted empty file: all five files are listed (the file-system
// tool lists the same five), and a restore into a folder the dialog returns as a host path
// gives back every byte.
TEST_F(ImageDrivesWindow, NtfsMountListsEveryDeletedFileAndRestoresThem) {
  NtfsImage img;
  if (!img.why().isEmpty())
    GTEST_SKIP() << img.why().toStdString();
  if (const QString tool = testkit::MissingTool({u"ntfsundelete"_s, u"fls"_s, u"icat"_s}); !tool.isEmpty())
    GTEST_SKIP() << tool.toStdString() << " is not installed (ntfs-3g, sleuthkit)";
  ASSERT_TRUE(img.mount());
  QByteArray text;
  for (int i = 0; i < 4000; ++i)
    text += "compress me " + QByteArray::number(i % 17) + ' ';
  const QList<Deleted> files = {{u"docs/setup.bin"_s, testkit::RandomBytes(20000, 1)},
                                {u"comp/report.txt"_s, text},
                                {u"empty.txt"_s, {}},
                                {u"small.txt"_s, "resident and small"},
                                {u"big.bin"_s, testkit::RandomBytes(300000, 2)}};
  ASSERT_TRUE(img.compressFolder(u"comp"_s));
  for (const Deleted& f : files)
    ASSERT_TRUE(img.write(f.path, f.data)) << f.path.toStdString();
  ASSERT_TRUE(img.setStream(u"docs/setup.bin"_s, u"Zone.Identifier"_s, "[ZoneTransfer]\r\nZoneId=3\r\n"));
  ASSERT_TRUE(img.write(u"keep.txt"_s, "kept"));
  img.unmount();  // written out whole before the files go
  ASSERT_TRUE(img.mount());
  for (const Deleted& f : files)
    ASSERT_TRUE(img.remove(f.path)) << f.path.toStdString();
  img.unmount();
  QByteArray listing;
  ASSERT_EQ(testkit::RunTool(u"ntfsundelete"_s, {img.image(), u"-s"_s}, &listing), 0);
  ASSERT_TRUE(img.mount());  // the user's drive, mounted as they keep it
  ASSERT_TRUE(addDrive(machine.prefix(), u'D', img.mountPoint(), img.image()));

  auto w = undeleteWindow();
  search(*w, u'D');
  EXPECT_FALSE(logged(QString(PM::MESSAGE_VEDIDAVUR_DRIVEFAILED).replace(u"%1"_s, u"D:"_s))) << loggedTexts().toStdString();
  TVirtualTreeModel* list = w->VirtualDrawTree_Vedidavur->Model();
  QStringList want;
  for (const Deleted& f : files)
    want << u"D:\\"_s + QString(f.path).replace(u'/', u'\\');
  want.sort();
  EXPECT_EQ(rowPaths(list).join(u", "_s).toStdString(), want.join(u", "_s).toStdString());
  for (const Deleted& f : files)
    EXPECT_TRUE(listing.contains(QFileInfo(f.path).fileName().toUtf8())) << f.path.toStdString() << listing.toStdString();

  // The folder dialog of the host returns a host path.
  const QString target = machine.hostPath(u"C:\\restored"_s);
  ASSERT_TRUE(QDir().mkpath(target));
  w->PickFolder = [&](const QString&, const QString&) { return target; };
  w->Mark(false, true);
  MessageBoxes::clearLog();
  w->AdvToolBarButton_UndeleteClick();
  EXPECT_TRUE(logged(PM::Counted(PM::MESSAGE_VEDIDAVUR_DONE_NOERRORS, 5).replace(u"%2"_s, u"C:\\restored"_s)))
      << loggedTexts().toStdString();
  EXPECT_EQ(list->RootNodeCount(), 0);
  EXPECT_EQ(w->Vedidavur->FLastAddedFolder, u"C:\\restored"_s);
  QByteArray fls;
  ASSERT_EQ(testkit::RunTool(u"fls"_s, {u"-r"_s, u"-d"_s, u"-p"_s, img.image()}, &fls), 0);
  for (const Deleted& f : files) {
    SCOPED_TRACE(f.path.toStdString());
    const QString restored = target + u'/' + f.path;
    EXPECT_EQ(readHost(restored), f.data);
    EXPECT_EQ(testkit::RunTool(u"cmp"_s, {restored, original(f)}), 0);
    // The forensic reader's bytes of the deleted file agree.
    for (const QByteArray& line : fls.split('\n'))
      if (line.endsWith(QByteArray(QByteArray("\t") + f.path.toUtf8())) && !f.data.isEmpty()) {
        const qsizetype star = line.indexOf('*');
        const QByteArray inode = line.mid(star + 2, line.indexOf(':', star) - star - 2);
        QByteArray icat;
        ASSERT_EQ(testkit::RunTool(u"icat"_s, {u"-r"_s, img.image(), QString::fromLatin1(inode)}, &icat), 0);
        EXPECT_EQ(icat, f.data);
      }
  }
  const QString stream = target + u"/docs/setup.bin:Zone.Identifier"_s;
  EXPECT_EQ(readHost(stream), "[ZoneTransfer]\r\nZoneId=3\r\n");
}

// A FAT image restored into a folder outside every drive but the host's root: the dialog's host
// path becomes a Z: path, and the files come back byte for byte.
TEST_F(ImageDrivesWindow, FatImageRestoresIntoAHostFolderThroughZ) {
  FatImage img;
  if (!img.why().isEmpty())
    GTEST_SKIP() << img.why().toStdString();
  const QList<Deleted> files = {{u"DOCS/LETTER.TXT"_s, testkit::RandomBytes(5000, 3)}, {u"PHOTO.JPG"_s, testkit::RandomBytes(70000, 4)}};
  for (const Deleted& f : files)
    ASSERT_TRUE(img.put(f.path, f.data));
  for (const Deleted& f : files)
    ASSERT_TRUE(img.remove(f.path));
  QTemporaryDir empty;
  ASSERT_TRUE(addDrive(machine.prefix(), u'D', empty.path(), img.image()));
  QFile::link(u"/"_s, machine.prefix() + u"/dosdevices/z:"_s);  // the host root, as Wine links it
  auto w = undeleteWindow();
  search(*w, u'D');
  TVirtualTreeModel* list = w->VirtualDrawTree_Vedidavur->Model();
  ASSERT_EQ(list->RootNodeCount(), 2) << rowPaths(list).join(u", "_s).toStdString();
  QTemporaryDir outside;
  w->PickFolder = [&](const QString&, const QString&) { return outside.path(); };
  w->Mark(false, true);
  MessageBoxes::clearLog();
  w->AdvToolBarButton_UndeleteClick();
  EXPECT_EQ(list->RootNodeCount(), 0) << loggedTexts().toStdString();
  EXPECT_TRUE(w->Vedidavur->FLastAddedFolder.startsWith(u"Z:\\"_s, Qt::CaseInsensitive)) << w->Vedidavur->FLastAddedFolder.toStdString();
  for (const Deleted& f : files) {
    // The short names of deleted entries lose their first letter.
    QString name = f.path;
    const qsizetype slash = name.lastIndexOf(u'/');
    name[slash + 1] = u'_';
    EXPECT_EQ(testkit::RunTool(u"cmp"_s, {outside.path() + u'/' + name, original(f)}), 0) << name.toStdString();
  }
}

namespace {

// The named streams getfattr shows below a folder: "D:\path:stream" → size.
QMap<QString, qint64> attributeStreams(const QString& mount, QChar letter) {
  QByteArray out;
  testkit::RunTool(u"getfattr"_s, {u"-R"_s, u"-d"_s, u"-m"_s, u"^user\\."_s, u"-e"_s, u"hex"_s, u"--absolute-names"_s, mount}, &out);
  QMap<QString, qint64> streams;
  QString file;
  for (const QByteArray& line : out.split('\n')) {
    if (line.startsWith("# file: ")) {
      file = QString(letter) + u":\\"_s + QFile::decodeName(line.mid(8)).mid(mount.size() + 1).replace(u'/', u'\\');
    } else if (line.startsWith("user.")) {
      const qsizetype eq = line.indexOf('=');
      const QByteArray name = line.mid(5, eq < 0 ? -1 : eq - 5);
      const QByteArray hex = eq < 0 ? QByteArray() : line.mid(eq + 3);  // after "=0x"
      streams.insert(file + u':' + QString::fromUtf8(name), hex.size() / 2);
    }
  }
  return streams;
}

QMap<QString, qint64> streamRows(TForm_ADS& w) {
  QMap<QString, qint64> rows;
  for (const auto& n : w.VirtualDrawTree_ADS->Model()->RootNode()->children) {
    const auto* d = n->Data<TTreeData_ADS>();
    rows.insert(d->FullPath + u':' + d->StreamName, d->Size);
  }
  return rows;
}

QString joined(const QMap<QString, qint64>& m) {
  QStringList out;
  for (auto it = m.begin(); it != m.end(); ++it)
    out << it.key() + u'=' + QString::number(it.value());
  return out.join(u", "_s);
}

} // namespace

// The streams of an ntfs-3g mount that keeps them as attributes, read-write and read-only,
// are listed as getfattr shows them.
TEST_F(ImageDrivesWindow, StreamWindowListsTheStreamsOfAnNtfs3gMount) {
  NtfsImage img;
  if (!img.why().isEmpty())
    GTEST_SKIP() << img.why().toStdString();
  if (const QString tool = testkit::MissingTool({u"getfattr"_s}); !tool.isEmpty())
    GTEST_SKIP() << "getfattr is not installed (attr)";
  ASSERT_TRUE(img.mount());
  ASSERT_TRUE(img.write(u"setup.exe"_s, "MZ"));
  ASSERT_TRUE(img.setStream(u"setup.exe"_s, u"Zone.Identifier"_s, "[ZoneTransfer]\r\nZoneId=3\r\n"));
  ASSERT_TRUE(img.write(u"docs/notes.txt"_s, "notes"));
  ASSERT_TRUE(img.setStream(u"docs/notes.txt"_s, u"favicon"_s, testkit::RandomBytes(100, 5)));
  ASSERT_TRUE(img.setStream(u"docs/notes.txt"_s, u"custom data"_s, testkit::RandomBytes(5000, 6)));
  ASSERT_TRUE(img.write(u"plain.txt"_s, "no streams"));
  img.unmount();
  for (const QStringList& options : {QStringList{u"streams_interface=xattr"_s}, QStringList{u"streams_interface=xattr"_s, u"ro"_s}}) {
    SCOPED_TRACE(options.join(u',').toStdString());
    ASSERT_TRUE(img.mount(options));
    ASSERT_TRUE(addDrive(machine.prefix(), u'D', img.mountPoint(), img.image()));
    const QMap<QString, qint64> want = attributeStreams(img.mountPoint(), u'D');
    ASSERT_EQ(want.size(), 3) << joined(want).toStdString();
    auto w = streamWindow();
    search(*w, u'D');
    EXPECT_EQ(joined(streamRows(*w)).toStdString(), joined(want).toStdString()) << loggedTexts().toStdString();
    img.unmount();
  }
}

// A drive whose folder went away after the list was made: both windows say only that it could
// not be read, neither that nothing was found nor that it is no NTFS drive.
// "No deleted files were found" only where deleted files could have been found: a FAT image
// with nothing deleted says so; a drive that is a plain folder (no volume whose deleted entries
// can be read) says that instead, in the box and the status line.
TEST_F(ImageDrivesWindow, NothingFoundIsSaidOnlyWhereDeletedFilesCouldBeFound) {
  FatImage img;
  if (!img.why().isEmpty())
    GTEST_SKIP() << img.why().toStdString();
  ASSERT_TRUE(img.put(u"KEEP.TXT"_s, "kept"));
  QTemporaryDir empty, plain;
  ASSERT_TRUE(addDrive(machine.prefix(), u'D', empty.path(), img.image()));
  ASSERT_TRUE(addDrive(machine.prefix(), u'E', plain.path()));
  auto w = undeleteWindow();
  const QString notFindable = TVedidavur::NotSearchableText(u'E', undelete::kErrorUnrecognizedVolume);
  const struct {
    QChar drive;
    QString box;
    QString wrong;
  } cases[] = {
      {u'D', PM::MESSAGE_VEDIDAVUR_NOTHINGFOUND, notFindable},
      {u'E', notFindable, PM::MESSAGE_VEDIDAVUR_NOTHINGFOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString(c.drive).toStdString());
    MessageBoxes::clearLog();
    search(*w, c.drive);
    EXPECT_EQ(w->VirtualDrawTree_Vedidavur->Model()->RootNodeCount(), 0);
    EXPECT_TRUE(logged(c.box)) << loggedTexts().toStdString();
    EXPECT_FALSE(logged(c.wrong)) << loggedTexts().toStdString();
  }
  EXPECT_EQ(w->StatusText(), notFindable.toHtmlEscaped());
}

// After a search that found streams, one whose drive went away says so in the status line, not
// the last run's words.
TEST_F(ImageDrivesWindow, AFailedStreamSearchSaysSoInTheStatusLine) {
  machine.writeFile(u"C:\\web\\setup.exe"_s, "MZ");
  machine.writeFile(u"C:\\web\\setup.exe:Zone.Identifier"_s, "[ZoneTransfer]\r\nZoneId=3\r\n");
  QTemporaryDir vanishing;
  const QString e = vanishing.filePath(u"e"_s);
  ASSERT_TRUE(QDir().mkpath(e));
  ASSERT_TRUE(addDrive(machine.prefix(), u'E', e));
  auto a = streamWindow();
  search(*a, u'C');
  ASSERT_GT(a->VirtualDrawTree_ADS->Model()->RootNodeCount(), 0) << loggedTexts().toStdString();
  ASSERT_EQ(a->StatusText(), PM::MESSAGEHTML_ADS_DONE);
  ASSERT_TRUE(QDir(e).removeRecursively());
  search(*a, u'E');
  EXPECT_EQ(a->StatusText(), QString(PM::MESSAGE_VEDIDAVUR_DRIVEFAILED).replace(u"%1"_s, u"E:"_s).toHtmlEscaped());
}

TEST_F(ImageDrivesWindow, AnUnreadableDriveSaysOnlyThatItCouldNotBeRead) {
  QTemporaryDir vanishing;
  const QString e = vanishing.filePath(u"e"_s);
  ASSERT_TRUE(QDir().mkpath(e));
  ASSERT_TRUE(addDrive(machine.prefix(), u'E', e));
  auto u = undeleteWindow();
  auto a = streamWindow();
  ASSERT_TRUE(u->Drives().contains(u"E:"_s));
  ASSERT_TRUE(QDir(e).removeRecursively());
  const QString failed = QString(PM::MESSAGE_VEDIDAVUR_DRIVEFAILED).replace(u"%1"_s, u"E:"_s);
  const struct {
    const char* window;
    std::function<void()> search;
  } cases[] = {
      {"undelete", [&] { search(*u, u'E'); }},
      {"streams", [&] { search(*a, u'E'); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    MessageBoxes::clearLog();
    c.search();
    EXPECT_TRUE(logged(failed)) << loggedTexts().toStdString();
    for (const QString& wrong : {QString(PM::MESSAGE_VEDIDAVUR_NOTHINGFOUND), QString(PM::MESSAGE_ADS_NOTHINGFOUND),
                                 QString(PM::MESSAGEHTML_ADS_NO_NTFS)})
      EXPECT_FALSE(logged(wrong)) << loggedTexts().toStdString();
  }
}

// A search that failed does not spoil the next one: that one asks for its drive again and
// searches it.
TEST_F(ImageDrivesWindow, ASearchAfterAFailedOneAsksForItsDriveAndSearchesIt) {
  NtfsImage img;
  if (!img.why().isEmpty())
    GTEST_SKIP() << img.why().toStdString();
  ASSERT_TRUE(img.mount());
  ASSERT_TRUE(img.write(u"a.txt"_s, "a"));
  ASSERT_TRUE(img.setStream(u"a.txt"_s, u"Zone.Identifier"_s, "[ZoneTransfer]"));
  ASSERT_TRUE(img.setStream(u"a.txt"_s, u"other"_s, "x"));
  ASSERT_TRUE(img.write(u"gone.txt"_s, testkit::RandomBytes(3000, 7)));
  img.unmount();
  ASSERT_TRUE(img.mount());
  ASSERT_TRUE(img.remove(u"gone.txt"_s));
  img.unmount();
  ASSERT_TRUE(img.mount());
  ASSERT_TRUE(addDrive(machine.prefix(), u'D', img.mountPoint(), img.image()));
  QTemporaryDir vanishing;
  const QString e = vanishing.filePath(u"e"_s);
  ASSERT_TRUE(QDir().mkpath(e));
  ASSERT_TRUE(addDrive(machine.prefix(), u'E', e));
  auto u = undeleteWindow();
  auto a = streamWindow();
  ASSERT_TRUE(u->Drives().contains(u"E:"_s));
  ASSERT_TRUE(QDir(e).removeRecursively());  // the drive goes away before it is searched

  search(*u, u'E');
  EXPECT_TRUE(logged(QString(PM::MESSAGE_VEDIDAVUR_DRIVEFAILED).replace(u"%1"_s, u"E:"_s))) << loggedTexts().toStdString();
  MessageBoxes::clearLog();
  search(*u, u'D');
  EXPECT_EQ(dialogsShown(), 1) << loggedTexts().toStdString();
  EXPECT_EQ(rowPaths(u->VirtualDrawTree_Vedidavur->Model()), QStringList{u"D:\\gone.txt"_s}) << loggedTexts().toStdString();

  MessageBoxes::clearLog();
  search(*a, u'E');
  MessageBoxes::clearLog();
  search(*a, u'D');
  EXPECT_EQ(dialogsShown(), 1) << loggedTexts().toStdString();
  EXPECT_EQ(a->VirtualDrawTree_ADS->Model()->RootNodeCount(), 2) << loggedTexts().toStdString();
  EXPECT_FALSE(logged(PM::MESSAGE_ADS_NOTHINGFOUND)) << loggedTexts().toStdString();
}

namespace {

// A small tmpfs mounted here (root only); unmounted when the object goes.
struct SmallMount {
  QTemporaryDir dir;
  bool mounted = false;
  SmallMount(const QString& options) {
    mounted = ::geteuid() == 0 && testkit::RunTool(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, options, u"tmpfs"_s, dir.path()}) == 0;
  }
  ~SmallMount() {
    if (mounted)
      testkit::RunTool(u"umount"_s, {dir.path()});
  }
  QStringList entries() const {
    QStringList out;
    for (const QFileInfo& i : QDir(dir.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
      out << i.fileName();
    return out;
  }
};

} // namespace

// A ticked row marked lost (its clusters belong to other files now) is asked about first: No
// restores nothing; Yes writes it as the user agreed but counts it as not restored, and it stays
// listed while the good file is restored and counted.
TEST_F(ImageDrivesWindow, LostRowsAreAskedAboutAndNeverCountAsRestored) {
  FatImage img;
  if (!img.why().isEmpty())
    GTEST_SKIP() << img.why().toStdString();
  const QByteArray good = testkit::RandomBytes(3000, 11);
  ASSERT_TRUE(img.put(u"GOOD.BIN"_s, good));
  ASSERT_TRUE(img.put(u"LOST.BIN"_s, testkit::RandomBytes(3000, 12)));
  ASSERT_TRUE(img.remove(u"GOOD.BIN"_s));
  ASSERT_TRUE(img.remove(u"LOST.BIN"_s));
  QTemporaryDir empty;
  ASSERT_TRUE(addDrive(machine.prefix(), u'D', empty.path(), img.image()));
  auto w = undeleteWindow();
  const QString lostQuestion = PM::Counted(PM::MESSAGE_VEDIDAVUR_ASK_LOST, 1);
  struct Case {
    int answer;
    int restored, failed;
    QStringList rowsLeft;
  } cases[] = {
      {MessageBoxes::IDNO, 0, 0, {u"D:\\_OOD.BIN"_s, u"D:\\_OST.BIN"_s}},
      {MessageBoxes::IDYES, 1, 1, {u"D:\\_OST.BIN"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    search(*w, u'D');
    TVirtualTreeModel* list = w->VirtualDrawTree_Vedidavur->Model();
    ASSERT_EQ(rowPaths(list), (QStringList{u"D:\\_OOD.BIN"_s, u"D:\\_OST.BIN"_s}));
    for (const auto& n : list->RootNode()->children)
      if (n->Data<TTreeData_VEDIDAVUR>()->FullPath == u"D:\\_OST.BIN"_s)
        n->Data<TTreeData_VEDIDAVUR>()->Condition = TVedidavur::ConditionLost;
    QTemporaryDir target;
    w->PickFolder = [&](const QString&, const QString&) { return target.path(); };
    w->Mark(false, true);
    MessageBoxes::clearLog();
    MessageBoxes::setNextAnswer(c.answer);
    w->Vedidavur->Result_Files_Restored = w->Vedidavur->Result_Files_Failed = 0;
    w->AdvToolBarButton_UndeleteClick();
    EXPECT_TRUE(logged(lostQuestion)) << loggedTexts().toStdString();
    EXPECT_EQ(w->Vedidavur->Result_Files_Restored, c.restored);
    EXPECT_EQ(w->Vedidavur->Result_Files_Failed, c.failed);
    EXPECT_EQ(rowPaths(list), c.rowsLeft);
    if (c.restored) {
      EXPECT_EQ(testkit::RunTool(u"cmp"_s, {target.path() + u"/_OOD.BIN"_s, original({u"GOOD.BIN"_s, good})}), 0);
    } else {
      EXPECT_TRUE(QDir(target.path()).isEmpty());
    }
  }
}

// A target on a full or read-only file system: a clear message, nothing written, the rows kept.
// A file that runs out of room half-way leaves nothing of itself behind.
TEST_F(ImageDrivesWindow, FullAndReadOnlyTargetsWriteNothing) {
  FatImage img;
  if (!img.why().isEmpty())
    GTEST_SKIP() << img.why().toStdString();
  if (::geteuid() != 0)
    GTEST_SKIP() << "mounting a small file system needs root";
  const QByteArray big = testkit::RandomBytes(200000, 8);
  ASSERT_TRUE(img.put(u"DOCS/BIG.BIN"_s, big));
  ASSERT_TRUE(img.remove(u"DOCS/BIG.BIN"_s));
  QTemporaryDir empty;
  ASSERT_TRUE(addDrive(machine.prefix(), u'D', empty.path(), img.image()));
  QFile::link(u"/"_s, machine.prefix() + u"/dosdevices/z:"_s);
  auto w = undeleteWindow();
  struct Case {
    const char* options;
    QString message;
  } cases[] = {
      {"size=64k", PM::MESSAGE_VEDIDAVUR_NOTENOUGHSPACE},
      {"ro,size=1m", QString::fromLocal8Bit(::strerror(EROFS))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    SmallMount target(QString::fromLatin1(c.options));
    ASSERT_TRUE(target.mounted);
    search(*w, u'D');
    ASSERT_EQ(w->VirtualDrawTree_Vedidavur->Model()->RootNodeCount(), 1);
    w->PickFolder = [&](const QString&, const QString&) { return target.dir.path(); };
    w->Mark(false, true);
    MessageBoxes::clearLog();
    w->AdvToolBarButton_UndeleteClick();
    EXPECT_TRUE(logged(c.message)) << loggedTexts().toStdString();
    EXPECT_EQ(MessageBoxes::log().size(), 1) << "one box says it all: " << loggedTexts().toStdString();
    EXPECT_EQ(target.entries(), QStringList());
    EXPECT_EQ(w->VirtualDrawTree_Vedidavur->Model()->RootNodeCount(), 1);
  }
  // Past the window's look at the free space: the disk fills while the file is written.
  SmallMount small(u"size=128k"_s);
  ASSERT_TRUE(small.mounted);
  search(*w, u'D');
  w->Mark(false, true);
  MessageBoxes::clearLog();
  w->Vedidavur->UndeleteFiles(platform::WinPath::toWindows(small.dir.path()), false);
  EXPECT_EQ(w->Vedidavur->Result_Files_Failed, 1);
  EXPECT_TRUE(logged(u"Error while writing to targetfile (Write)"_s)) << loggedTexts().toStdString();
  EXPECT_TRUE(logged(QString::fromLocal8Bit(::strerror(ENOSPC)))) << loggedTexts().toStdString();
  EXPECT_EQ(small.entries(), QStringList()) << "neither the cut file nor the folder made for it";
}
