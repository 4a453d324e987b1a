// The duplicate finder, the file wiper and the file tools driven through their windows'
// handlers on a real prefix, as a person uses them: the finder's groups against jdupes on a
// tree with namesakes of other content, hard links, Unicode names and a folder reached through
// a second drive letter, and "delete all but one" keeping every content; the wiper on ext4 and
// FAT images (loop-mounted, or FAT through fusefat) read raw afterwards, and refusing links out
// of the machine; split and join, encryption and decryption, and the refusals that must leave
// an existing file as it was.
#include "drivetools/defrag/tests/ExtImage.h"
#include "drivetools/duplicates/FormDF.h"
#include "drivetools/filemanager/FileSplitJoin.h"
#include "drivetools/filemanager/FormFM.h"
#include "drivetools/filemanager/PathEdit.h"
#include "drivetools/wiper/FormFW.h"
#include "drivetools/wiper/FormFWAsk.h"
#include "drivetools/wiper/nogui_FileWiper.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "platform/MachineBounds.h"
#include "platform/WinPath.h"
#include "tests/testkit/HostTools.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestPicks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QCheckBox>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

void put(const QString& hostPath, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(hostPath).path());
  QFile f(hostPath);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray contentOf(const QString& hostPath) {
  QFile f(hostPath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray noise(int size, quint32 seed) {
  QByteArray b(size, '\0');
  QRandomGenerator gen(seed);
  gen.fillRange(reinterpret_cast<quint32*>(b.data()), size / 4);
  return b;
}

QString inodeOf(const QString& hostPath) {
  struct stat st;
  if (::stat(QFile::encodeName(hostPath).constData(), &st) != 0)
    return QString();
  return QString::number(st.st_dev) + u':' + QString::number(st.st_ino);
}

// Groups as sorted lists of the files' identities, sorted: two names of one file count twice.
using Groups = QList<QStringList>;
Groups normalised(Groups groups) {
  for (QStringList& g : groups)
    g.sort();
  std::sort(groups.begin(), groups.end(), [](const QStringList& a, const QStringList& b) { return a.join(u'|') < b.join(u'|'); });
  return groups;
}

QString lastBox() { return MessageBoxes::log().isEmpty() ? QString() : MessageBoxes::log().constLast().text; }

class ToolWindowsOnRealPrefix : public ::testing::Test {
protected:
  void SetUp() override {
    TRV_REQUIRE_WINE();
    prefix = std::make_unique<testkit::RealPrefix>();
    machine = prefix->open();
    ASSERT_TRUE(machine->installShippedFiles());
    quib_apptools2::Detect();
    global::AbortRequested = false;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
  }
  void TearDown() override {
    MessageBoxes::clearAnswers();
    TForm_FW_Ask::BeforeAsk = nullptr;
    machine.reset();
    prefix.reset();
  }
  QString host(const QString& windowsPath) const { return platform::WinPath::toHost(windowsPath); }
  // A drive letter as winecfg adds one: a link in dosdevices/.
  void addDrive(QChar letter, const QString& hostFolder) {
    ASSERT_TRUE(QFile::link(hostFolder, prefix->prefix() + u"/dosdevices/"_s + letter.toLower() + u':'));
    // Outside the prefix: the user picked it as a place to clean up and agreed to it this session.
    picks.push_back(platform::MachineBounds::testing::Picks::change(QString(letter) + u":\\"_s));
    platform::MachineBounds::setDriveAnswer(platform::MachineBounds::driveOf(QString(letter) + u':'), true);
  }

  std::unique_ptr<testkit::RealPrefix> prefix;
  std::shared_ptr<platform::Machine> machine;
  std::vector<platform::MachineBounds::PickHold> picks;
};

// The finder lists one file once however many names or roots reach it, so its content groups
// are jdupes' (which never counts a hard link as a copy), and deleting every line of a group
// but one always leaves that content on the disk.
TEST_F(ToolWindowsOnRealPrefix, DuplicateGroupsEqualJdupesAndDeletingAllButOneKeepsEveryContent) {
  QProcess probe;
  probe.start(u"jdupes"_s, {u"-v"_s});
  if (!probe.waitForFinished(10000) || probe.exitCode() != 0) {
    if (qEnvironmentVariableIsSet("CI"))
      FAIL() << "jdupes is not installed";
    GTEST_SKIP() << "jdupes is not installed";
  }
  const QString tree = host(u"C:\\dups"_s);
  const QByteArray photo = noise(40000, 1), report = noise(9000, 2), song = noise(70000, 3), solo = noise(5000, 4);
  put(tree + u"/a/photo.jpg"_s, photo);
  put(tree + u"/b/photo.jpg"_s, photo);
  put(tree + u"/d/photo.jpg"_s, noise(40000, 5));  // same name and size, other content
  const auto hardLink = [](const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).path());
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
  };
  ASSERT_TRUE(hardLink(tree + u"/a/photo.jpg"_s, tree + u"/c/photo.jpg"_s));
  put(tree + u"/a/Отчёт 日本 ü.doc"_s, report);
  put(tree + u"/b/Отчёт 日本 ü.doc"_s, report);
  put(tree + u"/a/solo.bin"_s, solo);  // two names of one file and no copy
  ASSERT_TRUE(hardLink(tree + u"/a/solo.bin"_s, tree + u"/b/solo.bin"_s));
  put(tree + u"/e/song.mp3"_s, song);
  put(tree + u"/f/song.mp3"_s, song);
  QByteArray other = song;
  other[69999] = char(other[69999] ^ 1);
  put(tree + u"/g/song.mp3"_s, other);
  addDrive(u'M', tree + u"/e"_s);  // the same folder again through M:

  QSet<QByteArray> contents;
  for (QDirIterator it(tree, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    contents.insert(QCryptographicHash::hash(contentOf(it.next()), QCryptographicHash::Sha256));

  // Search through the window with both roots, content compared.
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"DF_HideAllCheckedInfo"_s, 1);
  testkit::OptionsRoad road;
  TOptionsControls* options = road.options();
  options->RadioButton_DF_SearchIn2->setChecked(true);
  options->CheckListBox_DF_SearchIn->clear();
  for (const QString& root : {u"C:\\dups\\"_s, u"M:\\"_s}) {
    auto* item = new QListWidgetItem(root, options->CheckListBox_DF_SearchIn);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  options->RadioButton_DF_Kriterien_NameANDSizeANDContent->setChecked(true);
  options->RadioButton_DF_FileTypes1->setChecked(true);
  options->CheckBox_DF_UseMinSize->setChecked(false);
  options->CheckBox_DF_IgnoreZeroByteFiles->setChecked(false);
  options->ListView_DF_Ausnahmen->clear();
  TForm_DF form;
  form.resize(900, 600);
  form.show();
  form.AdvToolBarButton_SearchClick();

  Groups ours;
  for (int i = 0; i < form.VirtualDrawTree_DF->topLevelItemCount(); ++i) {
    QTreeWidgetItem* group = form.VirtualDrawTree_DF->topLevelItem(i);
    QStringList ids;
    for (int k = 0; k < group->childCount(); ++k)
      ids << inodeOf(host(group->child(k)->text(0)));
    ours << ids;
  }
  QProcess j;
  j.start(u"jdupes"_s, {u"-r"_s, u"-q"_s, tree});
  ASSERT_TRUE(j.waitForFinished(30000));
  Groups theirs;
  QStringList current;
  for (const QString& line : QString::fromUtf8(j.readAllStandardOutput()).split(u'\n')) {
    if (!line.trimmed().isEmpty()) {
      current << inodeOf(line);
    } else if (!current.isEmpty()) {
      theirs << current;
      current.clear();
    }
  }
  if (!current.isEmpty())
    theirs << current;
  EXPECT_EQ(theirs.size(), 3);
  EXPECT_EQ(normalised(ours), normalised(theirs));

  // Tick every line of every group but its last one, and delete.
  for (int i = 0; i < form.VirtualDrawTree_DF->topLevelItemCount(); ++i) {
    QTreeWidgetItem* group = form.VirtualDrawTree_DF->topLevelItem(i);
    for (int k = 0; k + 1 < group->childCount(); ++k)
      group->child(k)->setCheckState(0, Qt::Checked);
  }
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form.AdvGlowButton_DeleteClick();
  EXPECT_EQ(lastBox(), PM::Counted(PM::MESSAGEHTML_DF_DELETE_DONE_OK, 3));
  QSet<QByteArray> left;
  for (QDirIterator it(tree, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
    left.insert(QCryptographicHash::hash(contentOf(it.next()), QCryptographicHash::Sha256));
  EXPECT_EQ(left, contents);
  EXPECT_EQ(form.VirtualDrawTree_DF->topLevelItemCount(), 0);
}

// A FAT image mounted read-write by fusefat, kept in the foreground so the test owns the
// process: unmounting waits for it to end, and it never outlives the test.
class FuseFatMount {
public:
  FuseFatMount(const QString& image, const QString& point) : m_point(point) {
    if (const QString tool = testkit::MissingTool({u"fusefat"_s, u"fusermount"_s}); !tool.isEmpty()) {
      m_why = tool + u" is not installed (fusefat, fuse)"_s;
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      m_why = u"a FUSE mount needs /dev/fuse"_s;
      return;
    }
    QDir().mkpath(point);
    const dev_t below = deviceOf(point);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(u"fusefat"_s, {u"-f"_s, u"-o"_s, u"rw+"_s, image, point});
    m_process.waitForStarted(10000);
    for (int i = 0; i < 200 && m_process.state() == QProcess::Running; ++i) {
      if (deviceOf(point) != below)
        return;
      m_process.waitForFinished(50);
    }
    m_why = u"fusefat did not mount: "_s + QString::fromLocal8Bit(m_process.readAll());
    stop();
  }
  ~FuseFatMount() { unmount(); }
  bool mounted() const { return m_why.isEmpty(); }
  QString why() const { return m_why; }
  QString mountPoint() const { return m_point; }
  void unmount() {
    if (m_process.state() == QProcess::NotRunning)
      return;
    ::sync();
    testkit::RunTool(u"fusermount"_s, {u"-u"_s, m_point});
    if (!m_process.waitForFinished(20000))
      stop();
  }

private:
  static dev_t deviceOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
  }
  void stop() {
    if (m_process.state() == QProcess::NotRunning)
      return;
    m_process.kill();
    m_process.waitForFinished(10000);
    testkit::RunTool(u"fusermount"_s, {u"-u"_s, u"-z"_s, m_point});
  }
  QString m_point, m_why;
  QProcess m_process;
};

// The wiper's run over a file on a volume mounted from an image (by the kernel, or by fusefat
// where the kernel has no FAT driver): the file is gone, and the volume's raw bytes no longer
// hold its content anywhere.
class WiperOnImages : public ToolWindowsOnRealPrefix, public ::testing::WithParamInterface<const char*> {};

TEST_P(WiperOnImages, TheOldBytesAreGoneFromTheVolume) {
  const QString type = QString::fromLatin1(GetParam());
  const bool fat = type != u"ext4"_s;
  defragtest::ExtImage image(u"32M"_s, {u"-t"_s, u"ext4"_s});
  ASSERT_TRUE(image.ok()) << image.why().toStdString();
  if (fat) {
    ASSERT_EQ(defragtest::run(u"mkfs.vfat"_s, {image.image()}), 0);
  }
  std::unique_ptr<FuseFatMount> fuse;
  QString volume;
  if (type == u"fusefat"_s) {
    fuse = std::make_unique<FuseFatMount>(image.image(), image.folder() + u"/fuse"_s);
    if (!fuse->mounted()) {
      if (qEnvironmentVariableIsSet("CI"))
        FAIL() << fuse->why().toStdString();
      GTEST_SKIP() << fuse->why().toStdString();
    }
    volume = fuse->mountPoint();
  } else if (image.mount(type)) {
    volume = image.mountPoint();
  } else {
    // Loop mounts need root; a kernel without the file system cannot mount it anywhere (the
    // FUSE case covers FAT there).
    if (qEnvironmentVariableIsSet("CI") && ::geteuid() == 0 && !image.why().contains(u"unknown filesystem type"_s))
      FAIL() << image.why().toStdString();
    GTEST_SKIP() << image.why().toStdString();
  }
  // A secret of several blocks and a partial last block, and a small one.
  QByteArray secret;
  while (secret.size() < 300000)
    secret += "SECRET-" + QByteArray::number(secret.size()) + "-TRV|";
  const QByteArray small = "TINY-SECRET-TRV-4711";
  put(volume + u"/docs/Geheim 1.txt"_s, secret);
  put(volume + u"/docs/small.txt"_s, small);
  put(volume + u"/docs/keep.txt"_s, "KEEP-ME-TRV");
  ASSERT_EQ(defragtest::run(u"sync"_s, {}), 0);
  const auto rawHas = [&](const QByteArray& what) {
    QFile raw(image.image());
    return raw.open(QIODevice::ReadOnly) && raw.readAll().contains(what);
  };
  ASSERT_TRUE(rawHas(secret.mid(100000, 64)));
  ASSERT_TRUE(rawHas(small));
  addDrive(u'W', volume);

  TForm_FW form;
  form.show();
  form.DropPaths({u"W:\\docs\\Geheim 1.txt"_s, u"W:\\docs\\small.txt"_s});
  ASSERT_EQ(form.FW->items().size(), 2);
  TForm_FW_Ask::BeforeAsk = [](TForm_FW_Ask& ask) { ask.RadioButton_FW_Methode0->setChecked(true); };
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form.AdvToolBarButton_FW_StartClick();
  EXPECT_EQ(form.LastFilesDeleted, 2);
  EXPECT_EQ(form.LastErrors, 0);
  EXPECT_FALSE(QFileInfo::exists(volume + u"/docs/Geheim 1.txt"_s));
  EXPECT_FALSE(QFileInfo::exists(volume + u"/docs/small.txt"_s));
  EXPECT_EQ(contentOf(volume + u"/docs/keep.txt"_s), "KEEP-ME-TRV");
  if (fuse)
    fuse->unmount();
  else
    image.unmount();
  EXPECT_FALSE(rawHas(secret.mid(100000, 64)));
  EXPECT_FALSE(rawHas(secret.right(40)));  // the partial last block
  EXPECT_FALSE(rawHas(small));
  EXPECT_TRUE(rawHas("KEEP-ME-TRV"));
}

INSTANTIATE_TEST_SUITE_P(Volumes, WiperOnImages, ::testing::Values("ext4", "vfat", "fusefat"));

// The wiper through its window never reaches a file outside the machine by a link: a listed
// file that has become a link to one by the time the run starts is refused and named, and a
// link inside a listed folder goes as a link while its target keeps every byte.
TEST_F(ToolWindowsOnRealPrefix, WiperRefusesLinksToFilesOutsideTheMachine) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString canary = QFileInfo(outside.path()).canonicalFilePath() + u"/canary.txt"_s;
  put(canary, "CANARY-TRV");
  const QString folder = u"C:\\users\\Public\\Documents\\wipe ü"_s;
  put(host(folder + u"\\later.txt"_s), "LATER");
  put(host(folder + u"\\box\\inner.txt"_s), "INNER");
  ASSERT_TRUE(QFile::link(canary, host(folder + u"\\box\\out.txt"_s)));

  TForm_FW form;
  form.show();
  form.DropPaths({folder + u"\\later.txt"_s, folder + u"\\box"_s});
  ASSERT_EQ(form.FW->items().size(), 2);
  EXPECT_TRUE(MessageBoxes::log().isEmpty()) << "both lie inside the machine";
  // Between listing and the run the file is swapped for a link to the canary.
  ASSERT_TRUE(QFile::remove(host(folder + u"\\later.txt"_s)));
  ASSERT_TRUE(QFile::link(canary, host(folder + u"\\later.txt"_s)));

  TForm_FW_Ask::BeforeAsk = [](TForm_FW_Ask& ask) { ask.RadioButton_FW_Methode0->setChecked(true); };
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form.AdvToolBarButton_FW_StartClick();
  EXPECT_EQ(form.LastErrors, 1);
  EXPECT_EQ(lastBox(), QString(PM::MESSAGEHTML_OUTSIDE_MACHINE_REFUSED).replace(u"%1"_s, canary.toHtmlEscaped()));
  EXPECT_TRUE(QFileInfo(host(folder + u"\\later.txt"_s)).isSymLink()) << "the refused link stays";
  EXPECT_FALSE(QFileInfo::exists(host(folder + u"\\box\\inner.txt"_s)));
  EXPECT_FALSE(QFileInfo(host(folder + u"\\box\\out.txt"_s)).isSymLink()) << "a link inside a folder goes as a link";
  EXPECT_EQ(contentOf(canary), "CANARY-TRV");
}

// Split then join gives the file back byte for byte; encryption then decryption too. A wrong
// password, a .crypted file cut short, a missing or short piece each give their message and
// leave the file already there as it was.
TEST_F(ToolWindowsOnRealPrefix, FileToolsGiveTheFileBackAndFailuresOverwriteNothing) {
  const QString folder = u"C:\\users\\Public\\Documents\\Tools ü"_s;
  const QString movie = folder + u"\\film 日本.bin"_s;
  const QByteArray original = noise(3 * 1433600 + 777, 7);
  put(host(movie), original);
  TForm_FM form;
  form.resize(900, 600);
  form.show();

  // Split into three disk-sized pieces and one short one, then join beside them.
  form.ZarnelMouseImage3State[0]->click();
  form.AdvFileNameEdit_Split->setText(movie);
  form.RadioButton_SplitDISK->setChecked(true);
  form.AdvGlowButton_StartClick();
  ASSERT_EQ(lastBox(), QString(PM::MESSAGE_FSJ_SPLITSUCCESS));
  ASSERT_TRUE(QFile::rename(host(movie), host(movie) + u".orig"_s));
  form.ZarnelMouseImage3State[1]->click();
  form.AdvFileNameEdit_Join->setText(drivetools::PieceName(movie, 2));
  form.AdvGlowButton_StartClick();
  EXPECT_EQ(lastBox(), QString(PM::MESSAGE_FSJ_JOIN_SUCCESS));
  QProcess cmp;
  cmp.start(u"cmp"_s, {host(movie), host(movie) + u".orig"_s});
  ASSERT_TRUE(cmp.waitForFinished(30000));
  EXPECT_EQ(cmp.exitCode(), 0) << cmp.readAllStandardOutput().toStdString();

  // A file of the target's name stays as it is when a piece is short or missing.
  const QByteArray mine = "the user's own file";
  put(host(movie), mine);
  const QString piece1 = host(drivetools::PieceName(movie, 1));
  const QByteArray pieceBytes = contentOf(piece1);
  put(piece1, pieceBytes.left(1000));
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);  // replace the file there
  form.AdvFileNameEdit_Join->setText(drivetools::PieceName(movie, 0));
  form.AdvGlowButton_StartClick();
  EXPECT_EQ(lastBox(), QString(PM::MESSAGE_FSJ_JOIN_SIZEMISMATCH));
  EXPECT_EQ(contentOf(host(movie)), mine);
  QFile::remove(piece1);
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form.AdvFileNameEdit_Join->setText(drivetools::PieceName(movie, 0));
  form.AdvGlowButton_StartClick();
  EXPECT_TRUE(lastBox().contains(drivetools::PieceName(movie, 1))) << qPrintable(lastBox());
  EXPECT_EQ(contentOf(host(movie)), mine);

  // Encrypt the original, decrypt it with the wrong and then the right password.
  const QString letter = folder + u"\\Brief.doc"_s;
  const QByteArray plain = noise(250003, 9);
  put(host(letter), plain);
  form.ZarnelMouseImage3State[2]->click();
  form.AdvFileNameEdit_Crypt->setText(letter);
  form.Edit_Crypt_Passwort->setText(u"Geheimnis1"_s);
  form.Edit_Crypt_Passwort2->setText(u"Geheimnis1"_s);
  form.CheckBox_DeleteOrginal->setChecked(false);
  form.AdvGlowButton_StartClick();
  ASSERT_EQ(lastBox(), QString(PM::MESSAGE_FED_CRYPT_SUCCESS));
  const QString crypted = letter + u".crypted"_s;
  const QByteArray sealed = contentOf(host(crypted));
  ASSERT_EQ(sealed.size(), plain.size() + 32);
  put(host(letter), mine);  // a file of the output's name

  const QString cut = folder + u"\\Kurz.doc.crypted"_s;
  put(host(cut), sealed.left(sealed.size() - 5000));
  put(host(folder + u"\\Kurz.doc"_s), mine);
  const QString headerOnly = folder + u"\\Kopf.doc.crypted"_s;
  put(host(headerOnly), sealed.left(20));
  put(host(folder + u"\\Kopf.doc"_s), mine);
  const struct {
    QString file, password, box, output;
  } failures[] = {
      {crypted, u"Falsch123"_s, PM::MESSAGE_FED_DECRYPT_WRONGPASSWORD, letter},
      {cut, u"Geheimnis1"_s, PM::MESSAGE_FED_DECRYPT_WRONGPASSWORD, folder + u"\\Kurz.doc"_s},
      {headerOnly, u"Geheimnis1"_s, PM::MESSAGE_FED_DECRYPT_BADHEADER, folder + u"\\Kopf.doc"_s},
  };
  form.ZarnelMouseImage3State[3]->click();
  for (const auto& f : failures) {
    MessageBoxes::clearLog();
    MessageBoxes::setNextAnswer(MessageBoxes::IDYES);  // replace the file there
    form.AdvFileNameEdit_Decrypt->setText(f.file);
    form.Edit_Decrypt->setText(f.password);
    form.AdvGlowButton_StartClick();
    EXPECT_EQ(lastBox(), f.box) << qPrintable(f.file);
    EXPECT_EQ(contentOf(host(f.output)), mine) << qPrintable(f.output);
  }
  EXPECT_EQ(contentOf(host(crypted)), sealed);
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form.AdvFileNameEdit_Decrypt->setText(crypted);
  form.Edit_Decrypt->setText(u"Geheimnis1"_s);
  form.AdvGlowButton_StartClick();
  EXPECT_EQ(lastBox(), QString(PM::MESSAGE_FED_DECRYPT_SUCCESS));
  EXPECT_EQ(contentOf(host(letter)), plain);
}

} // namespace
