// Where Windows paths really lead: the machine's own drive folders (C:, a drive outside the
// prefix once the user agreed to it) against links out of them, the host root behind Z: and a
// drive that hands over the host home.
#include "platform/MachineBounds.h"

#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace MachineBounds = platform::MachineBounds;

namespace {

class MachineBoundsTest : public ::testing::Test {
protected:
  void SetUp() override {
    MachineBounds::forgetDriveAnswers();
    ASSERT_TRUE(outside.isValid() && data.isValid());
    home = QFileInfo(QDir::homePath()).canonicalFilePath();
    ASSERT_FALSE(home.isEmpty());
    machine.writeFile(u"C:\\plain\\file.txt"_s, "inside");
    QDir().mkpath(outside.path() + u"/sub"_s);
    QFile canary(outside.path() + u"/sub/canary.txt"_s);
    ASSERT_TRUE(canary.open(QIODevice::WriteOnly));
    canary.write("canary");
    canary.close();
    ASSERT_TRUE(QFile::link(outside.path(), machine.hostPath(u"C:\\plain\\out"_s)));
    ASSERT_TRUE(QFile::link(machine.hostPath(u"C:\\plain\\file.txt"_s), machine.hostPath(u"C:\\plain\\alias.txt"_s)));
    ASSERT_TRUE(QFile::link(home, machine.hostPath(u"C:\\plain\\home"_s)));
    // A folder the user made drive D:, and a drive H: on the whole home.
    ASSERT_TRUE(QFile::link(data.path(), machine.prefix() + u"/dosdevices/d:"_s));
    ASSERT_TRUE(QFile::link(home, machine.prefix() + u"/dosdevices/h:"_s));
  }
  QString real(const QString& host) const { return QFileInfo(host).canonicalFilePath(); }

  testkit::TestMachine machine;
  QTemporaryDir outside;
  QTemporaryDir data;
  QString home;
};

TEST_F(MachineBoundsTest, TableOfPaths) {
  const QString outsideReal = real(outside.path());
  const QString drive = real(machine.hostPath(u"C:\\"_s));
  struct Case {
    QString path;
    QString hostPath;
    bool link, throughLink, inside;
    bool outsideDrive = false;
  };
  const Case cases[] = {
      {u"C:\\"_s, drive, false, false, true},
      {u"C:\\plain\\file.txt"_s, drive + u"/plain/file.txt"_s, false, false, true},
      {u"c:\\PLAIN\\File.TXT"_s, drive + u"/plain/file.txt"_s, false, false, true},
      {u"C:\\plain\\not-yet\\new.txt"_s, drive + u"/plain/not-yet/new.txt"_s, false, false, true},
      // A link that stays inside is still a link: nothing destroys through it unasked.
      {u"C:\\plain\\alias.txt"_s, drive + u"/plain/file.txt"_s, true, true, true},
      {u"C:\\plain\\out"_s, outsideReal, true, true, false},
      {u"C:\\plain\\out\\sub\\canary.txt"_s, outsideReal + u"/sub/canary.txt"_s, false, true, false},
      {u"C:\\plain\\home\\x"_s, home + u"/x"_s, false, true, false},
      // Z: is the host's root: outside, though no link on the way.
      {u"Z:\\"_s, u"/"_s, false, false, false},
      {u"Z:"_s + QString(outsideReal).replace(u'/', u'\\'), outsideReal, false, false, false},
      // A drive whose folder lies outside the prefix is not the machine's until the user agreed
      // to it; a drive on the home never is.
      {u"D:\\x.bin"_s, real(data.path()) + u"/x.bin"_s, false, false, false, true},
      {u"H:\\x.bin"_s, home + u"/x.bin"_s, false, false, false, true},
      {u"Q:\\x"_s, QString(), false, false, false},
      {u"\\\\server\\share\\x"_s, QString(), false, false, false},
  };
  const MachineBounds::Bounds bounds;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const MachineBounds::Reach r = bounds.reach(c.path);
    EXPECT_EQ(r.hostPath, c.hostPath);
    EXPECT_EQ(r.link, c.link);
    EXPECT_EQ(r.inside, c.inside);
    EXPECT_EQ(r.safe(), c.inside && !c.link);
    if (!c.hostPath.isEmpty()) {
      EXPECT_EQ(r.throughLink, c.throughLink);
    }
    EXPECT_EQ(r.outsideDrive, c.outsideDrive);
    // Walks without a person skip what a link or a drive leads out; Z: is named by the user.
    EXPECT_EQ(r.leadsOutThroughLink(), !c.hostPath.isEmpty() && !c.inside && (c.link || c.throughLink || c.outsideDrive));
    EXPECT_EQ(MachineBounds::reach(c.path).inside, c.inside);
  }
  EXPECT_TRUE(bounds.driveFolders().contains(drive));
  EXPECT_FALSE(bounds.driveFolders().contains(real(data.path())));
  EXPECT_FALSE(bounds.driveFolders().contains(u"/"_s));
  EXPECT_FALSE(bounds.driveFolders().contains(home));

  // Once the user agreed to D: this session it is the machine's; the home drive never is.
  MachineBounds::setDriveAnswer(MachineBounds::driveOf(u"D:"_s), true);
  MachineBounds::setDriveAnswer(MachineBounds::driveOf(u"H:"_s), true);
  const MachineBounds::Bounds agreed;
  EXPECT_TRUE(agreed.driveFolders().contains(real(data.path())));
  EXPECT_FALSE(agreed.driveFolders().contains(home));
  EXPECT_TRUE(agreed.reach(u"D:\\x.bin"_s).safe());
  EXPECT_FALSE(agreed.reach(u"D:\\x.bin"_s).outsideDrive);
  EXPECT_FALSE(agreed.reach(u"H:\\x.bin"_s).inside);
  MachineBounds::forgetDriveAnswers();
}

// Crafted prefixes: each drive link as a downloaded prefix may hold it. A drive whose folder
// lies outside the prefix is left out of walks no one aimed at it and opens to a walk only after
// the user's Yes to the question naming its host folder, asked once a session; Wine's own z: (the
// host root) is named item by item as before, and a drive inside the prefix is the machine's.
TEST_F(MachineBoundsTest, DrivesLeadingOutOfThePrefix) {
  const QString outsideReal = real(outside.path());
  const QString devices = machine.prefix() + u"/dosdevices/"_s;
  QDir().mkpath(machine.prefix() + u"/drive_e"_s);
  ASSERT_TRUE(QFile::link(outside.path(), machine.hostPath(u"C:\\gate"_s)));
  struct Case {
    const char* name;
    QString letter;
    QString target;  // the link's text
    QString hostFolder;
    bool leadsOut, hostRoot;
  };
  const Case cases[] = {
      {"absolute", u"k"_s, outside.path(), outsideReal, true, false},
      {"relative", u"l"_s, QDir(devices).relativeFilePath(outside.path()), outsideReal, true, false},
      {"through a link in C:", u"m"_s, u"../drive_c/gate"_s, outsideReal, true, false},
      {"the prefix's parent", u"n"_s, u"../.."_s, real(machine.prefix() + u"/.."_s), true, false},
      {"a folder of the prefix", u"e"_s, u"../drive_e"_s, real(machine.prefix() + u"/drive_e"_s), false, false},
      {"the host root", u"z"_s, u"/"_s, u"/"_s, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(devices + c.letter + u':');
    ASSERT_TRUE(QFile::link(c.target, devices + c.letter + u':'));
    const QChar letter = c.letter.at(0).toUpper();
    const QString root = QString(letter) + u":\\"_s;
    const MachineBounds::Drive d = MachineBounds::driveOf(root);
    ASSERT_TRUE(d.isDrive());
    EXPECT_EQ(d.hostFolder, c.hostFolder);
    EXPECT_EQ(d.leadsOut, c.leadsOut);
    EXPECT_EQ(d.hostRoot, c.hostRoot);
    EXPECT_EQ(MachineBounds::leftOutOfDefaultWalks(letter), c.leadsOut);
    const bool named = !c.leadsOut || c.hostRoot;
    EXPECT_EQ(MachineBounds::driveOpenToWalks(root), named);

    // Without a question nothing is asked and nothing is remembered.
    EXPECT_EQ(MachineBounds::mayUseDrive(root), named);
    EXPECT_EQ(MachineBounds::driveAnswer(d), MachineBounds::DriveAnswer::NotAsked);
    for (const bool yes : {false, true}) {
      MachineBounds::forgetDriveAnswers();
      QStringList asked;
      const MachineBounds::DriveQuestion question = [&](QChar l, const QString& folder) {
        asked << QString(l) + u' ' + folder;
        return yes;
      };
      EXPECT_EQ(MachineBounds::mayUseDrive(root + u"sub\\x"_s, question), named || yes);
      EXPECT_EQ(MachineBounds::mayUseDrive(root, question), named || yes);  // asked once
      EXPECT_EQ(asked, named ? QStringList() : QStringList{QString(letter) + u' ' + c.hostFolder});
      EXPECT_EQ(MachineBounds::driveOpenToWalks(root), named || yes);
      // The walks no one aimed still leave it out.
      EXPECT_EQ(MachineBounds::leftOutOfDefaultWalks(letter), c.leadsOut);
    }
    MachineBounds::forgetDriveAnswers();
  }

  // An answer holds for the folder it named: the drive pointed elsewhere is asked about again.
  MachineBounds::setDriveAnswer(MachineBounds::driveOf(u"K:"_s), true);
  EXPECT_TRUE(MachineBounds::driveOpenToWalks(u"K:\\"_s));
  ASSERT_TRUE(QFile::remove(devices + u"k:"_s));
  ASSERT_TRUE(QFile::link(data.path(), devices + u"k:"_s));
  EXPECT_FALSE(MachineBounds::driveOpenToWalks(u"K:\\"_s));
  MachineBounds::forgetDriveAnswers();
}

TEST_F(MachineBoundsTest, ADriveOnAFolderAboveTheHomeIsNotTheMachine) {
  // /home holding the user's home, made a drive: every path through it is outside.
  const QString above = QFileInfo(home).path();
  ASSERT_TRUE(QFile::link(above, machine.prefix() + u"/dosdevices/e:"_s));
  const MachineBounds::Bounds bounds;
  EXPECT_FALSE(bounds.driveFolders().contains(above));
  EXPECT_FALSE(bounds.reach(u"E:\\"_s).inside);
}

TEST(MachineBoundsWithoutMachine, NothingIsInside) {
  const MachineBounds::Bounds bounds;
  EXPECT_TRUE(bounds.driveFolders().isEmpty());
  EXPECT_FALSE(bounds.reach(u"C:\\x"_s).inside);
  EXPECT_EQ(MachineBounds::realHostPath(QString()), QString());
}

} // namespace
