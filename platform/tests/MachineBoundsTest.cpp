// Where Windows paths really lead: the machine's own drive folders (C:, a folder the user made a
// drive) against links out of them, the host root behind Z: and a drive that hands over the
// host home.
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
      // A folder the user chose as a drive is the machine's; a drive on the home is not.
      {u"D:\\x.bin"_s, real(data.path()) + u"/x.bin"_s, false, false, true},
      {u"H:\\x.bin"_s, home + u"/x.bin"_s, false, false, false},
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
    // Walks without a person skip only what a link leads out; Z: and H: are named by the user.
    EXPECT_EQ(r.leadsOutThroughLink(), !c.hostPath.isEmpty() && !c.inside && (c.link || c.throughLink));
    EXPECT_EQ(MachineBounds::reach(c.path).inside, c.inside);
  }
  EXPECT_TRUE(bounds.driveFolders().contains(drive));
  EXPECT_TRUE(bounds.driveFolders().contains(real(data.path())));
  EXPECT_FALSE(bounds.driveFolders().contains(u"/"_s));
  EXPECT_FALSE(bounds.driveFolders().contains(home));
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
