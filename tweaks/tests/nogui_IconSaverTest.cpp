// The icon saver's save points against the machine's desktop: naming, content, restoring by
// caption, the list of a folder, and save points that are broken or odd.
#include "tweaks/is/nogui_IconSaver.h"

#include "foundation/VirtualTreeModel.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_services.h"
#include "platform/DesktopIcons.h"
#include "platform/OsInfo.h"
#include "platform/ServiceManager.h"
#include "platform/WinPath.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kDir = u"C:\\Saves"_s;

QString positions() {
  QStringList out;
  for (const auto& item : platform::DesktopIcons::items())
    out << u"%1@%2,%3"_s.arg(item.caption).arg(item.position.x()).arg(item.position.y());
  return out.join(u" "_s);
}

int indexOf(const QString& caption) {
  const auto items = platform::DesktopIcons::items();
  for (int i = 0; i < items.size(); ++i)
    if (items[i].caption == caption)
      return i;
  return -1;
}

class IconSaverTest : public ::testing::TestWithParam<bool> {
protected:
  IconSaverTest() : machine(options(GetParam())), saver(&model) {
    tweaktest::DetectMachine();
    user = platform::OsInfo::specialFolder(0x10);
    common = platform::OsInfo::specialFolder(0x19);
    machine.writeFile(user + u"\\Editor.lnk"_s, "L");
    machine.writeFile(user + u"\\notes.txt"_s, "n");
    machine.writeFile(user + u"\\.hidden"_s, "h");
    machine.writeFile(user + u"\\Ωmega.txt"_s, "o");
    machine.writeFile(user + u"\\?mega.txt"_s, "q");
    machine.writeFile(common + u"\\notes.txt"_s, "shared");
    TIconSaver::DesktopReachable = nullptr;
  }
  static testkit::TestMachineOptions options(bool win64) {
    testkit::TestMachineOptions o;
    o.win64 = win64;
    o.systemReg = u"[Software\\\\Classes\\\\.lnk] 1700000000\n@=\"lnkfile\"\n\n"
                  "[Software\\\\Classes\\\\lnkfile] 1700000000\n\"NeverShowExt\"=\"\"\n\n"_s;
    return o;
  }

  testkit::TestMachine machine;
  TVirtualTreeModel model;
  TIconSaver saver;
  QString user, common;
};

TEST_P(IconSaverTest, DesktopItemsAndCaptions) {
  // Recycle Bin first, the user's then the public folder's items; dot files hidden; .lnk
  // without extension; a caption twice when both folders hold the name.
  QStringList captions;
  for (const auto& item : platform::DesktopIcons::items())
    captions << item.caption;
  EXPECT_EQ(captions.join(u"|"_s).toStdString(), "Recycle Bin|?mega.txt|Editor|notes.txt|Ωmega.txt|notes.txt");
  // Distinct cells of a column-major grid.
  EXPECT_EQ(positions().toStdString(),
            "Recycle Bin@0,0 ?mega.txt@0,75 Editor@0,150 notes.txt@0,225 Ωmega.txt@0,300 notes.txt@0,375");
}

TEST_P(IconSaverTest, SavePointsAreNumberedAndRestoreByCaption) {
  QString first, second, third;
  ASSERT_TRUE(saver.CreateNewSavePoint(kDir, u"Work"_s, &first));
  ASSERT_TRUE(saver.CreateNewSavePoint(kDir, u"Work"_s, &second));
  ASSERT_TRUE(saver.CreateNewSavePoint(kDir, u"Work"_s, &third));
  EXPECT_EQ(first, kDir + u"\\Work.ini"_s);
  EXPECT_EQ(second, kDir + u"\\Work_0.ini"_s);
  EXPECT_EQ(third, kDir + u"\\Work_1.ini"_s);
  EXPECT_TRUE(TIconSaver::SavePointExists(kDir, u"Work"_s));
  // UTF-16 with a byte-order mark, so both look-alike captions keep their own section.
  QFile f(machine.hostPath(first));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().startsWith("\xFF\xFE"));
  TDesktopIconInfoArray saved;
  ASSERT_TRUE(TIconSaver::ReadSavePoint(first, &saved));
  EXPECT_EQ(saved.size(), 5);  // the doubled caption shares a section

  const QString before = positions();
  ASSERT_TRUE(platform::DesktopIcons::setPosition(indexOf(u"Editor"_s), QPoint(600, 300)));
  ASSERT_TRUE(platform::DesktopIcons::setPosition(indexOf(u"Ωmega.txt"_s), QPoint(500, 300)));
  ASSERT_TRUE(platform::DesktopIcons::setPosition(0, QPoint(900, 0)));
  EXPECT_NE(positions(), before);
  EXPECT_TRUE(saver.RestoreSavePoint(first));
  // The doubled caption moves both icons to the one stored place (the later one's).
  QString want = before;
  want.replace(u"notes.txt@0,225"_s, u"notes.txt@0,375"_s);
  EXPECT_EQ(positions().toStdString(), want.toStdString());
}

// An icon the save point does not know keeps its place, unless a restored icon goes there:
// then it takes a free cell, so no two icons end on one cell.
TEST_P(IconSaverTest, IconNotInTheSavePointGivesWayToARestoredOne) {
  QString file;
  ASSERT_TRUE(saver.CreateNewSavePoint(kDir, u"Work"_s, &file));
  // Editor was at 0,150; a new icon arrives there after Editor moved away.
  ASSERT_TRUE(platform::DesktopIcons::setPosition(indexOf(u"Editor"_s), QPoint(600, 300)));
  machine.writeFile(user + u"\\Arrived.txt"_s, "a");
  ASSERT_TRUE(platform::DesktopIcons::setPosition(indexOf(u"Arrived.txt"_s), QPoint(0, 150)));
  EXPECT_TRUE(saver.RestoreSavePoint(file));
  const auto items = platform::DesktopIcons::items();
  QHash<QString, QString> cells;  // "x,y" -> caption
  for (const auto& item : items) {
    const QString cell = u"%1,%2"_s.arg(item.position.x()).arg(item.position.y());
    EXPECT_FALSE(cells.contains(cell) && cells.value(cell) != item.caption)
        << item.caption.toStdString() << " shares " << cells.value(cell).toStdString();
    cells.insert(cell, item.caption);
  }
  EXPECT_EQ(items.value(indexOf(u"Editor"_s)).position, QPoint(0, 150));
  // The first free cell of the column-major grid: the one the first notes.txt left for the
  // place the save point gives both icons of that caption.
  EXPECT_EQ(items.value(indexOf(u"Arrived.txt"_s)).position, QPoint(0, 225));
}

TEST_P(IconSaverTest, EmptyOrUnreachableDesktopWritesNoFile) {
  for (const QString& f : {u"\\Editor.lnk"_s, u"\\notes.txt"_s, u"\\Ωmega.txt"_s, u"\\?mega.txt"_s})
    QFile::remove(machine.hostPath(user + f));
  QFile::remove(machine.hostPath(common + u"\\notes.txt"_s));
  QString file = u"unchanged"_s;
  // The Recycle Bin alone is still an icon.
  ASSERT_TRUE(saver.CreateNewSavePoint(kDir, u"Bin"_s, &file));
  EXPECT_TRUE(saver.RestoreSavePoint(file));
  ASSERT_TRUE(quib_REG::Reg_WriteDWord(
      win::HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel"_s,
      u"{645FF040-5081-101B-9F08-00AA002F954E}"_s, 1));
  EXPECT_FALSE(saver.CreateNewSavePoint(kDir, u"Empty"_s, &file));
  EXPECT_TRUE(file.isEmpty());
  EXPECT_FALSE(TIconSaver::SavePointExists(kDir, u"Empty"_s));
  machine.writeFile(user + u"\\back.txt"_s, "b");
  TIconSaver::DesktopReachable = [] { return false; };
  EXPECT_FALSE(saver.CreateNewSavePoint(kDir, u"Gone"_s, &file));
  EXPECT_FALSE(TIconSaver::SavePointExists(kDir, u"Gone"_s));
  TIconSaver::DesktopReachable = nullptr;
}

TEST_P(IconSaverTest, OddSavePointsRestoreAsFarAsTheyGo) {
  const QString odd = kDir + u"\\odd.ini"_s;
  machine.writeFile(odd,
                    "garbage line\r\n[Editor]\r\nx=120\r\n[notes.txt]\r\ny=40\r\n[Unknown icon]\r\nx=1\r\ny=2\r\n"
                    "[?mega.txt]\r\nx=70000\r\ny=-40000\r\n[iconsaver_displayinfo]\r\nCount=many\r\n");
  TDesktopIconInfoArray icons;
  ASSERT_TRUE(TIconSaver::ReadSavePoint(odd, &icons));
  QStringList read;
  for (const auto& i : icons)
    read << u"%1=%2,%3"_s.arg(i.Caption).arg(i.Position.x()).arg(i.Position.y());
  EXPECT_EQ(read.join(u" "_s).toStdString(), "Editor=120,-1 notes.txt=-1,40 Unknown icon=1,2 ?mega.txt=70000,-40000");
  EXPECT_TRUE(saver.RestoreSavePoint(odd));
  const QString now = positions();
  EXPECT_TRUE(now.contains(u"Editor@120,-1"_s)) << now.toStdString();
  EXPECT_TRUE(now.contains(u"notes.txt@-1,40"_s)) << now.toStdString();
  // Two 16-bit halves: 70000 and -40000 arrive cut.
  EXPECT_TRUE(now.contains(u"?mega.txt@%1,%2"_s.arg(qint16(70000 & 0xFFFF)).arg(qint16(-40000 & 0xFFFF)))) << now.toStdString();
  // One section only: nothing to restore.
  machine.writeFile(kDir + u"\\one.ini"_s, "[Editor]\r\nx=1\r\ny=1\r\n");
  EXPECT_FALSE(saver.RestoreSavePoint(kDir + u"\\one.ini"_s));
  EXPECT_FALSE(saver.RestoreSavePoint(kDir + u"\\missing.ini"_s));
}

TEST_P(IconSaverTest, ListReadsNameCountAndDate) {
  QString file;
  ASSERT_TRUE(saver.CreateNewSavePoint(kDir, u"Home"_s, &file));
  machine.writeFile(kDir + u"\\old.ini"_s, "[A]\r\nx=1\r\ny=1\r\n[IconSaver_DisplayInfo]\r\nName=Old\r\nDate=yesterday\r\n");
  saver.Read_Tree_FromDir(kDir);
  ASSERT_EQ(model.RootNodeCount(), 2);
  QStringList rows;
  for (const auto& n : model.RootNode()->children) {
    const TTreeData_IS& d = *TIconSaver::Data(n.get());
    EXPECT_TRUE(d.Date.isValid());
    EXPECT_GT(d.Date.date().year(), 2000) << d.Name.toStdString();
    rows << d.Name + u":"_s + QString::number(d.Count);
  }
  EXPECT_EQ(rows.join(u" "_s).toStdString(), "Home:6 Old:-1");
}

// The theme service's state is the machine's: nothing on it runs "Themes", so a start the icon
// saver asks for leaves it stopped, and it is not taken for running afterwards.
TEST_P(IconSaverTest, ThemeServiceNothingRunsStaysStopped) {
  machine.writeFile(u"C:\\Windows\\System32\\svchost.exe"_s, "MZ");
  ASSERT_TRUE(platform::ServiceManager::exists(u"Themes"_s));
  const auto savedWait = TIconSaver::Wait;
  TIconSaver::Wait = [](int) {};
  quib_services::Service_SetPollPause([](int) {});
  EXPECT_FALSE(TIconSaver::ThemesServiceRunning());
  EXPECT_FALSE(TIconSaver::Start_ThemesService({}, {}));
  EXPECT_FALSE(TIconSaver::ThemesServiceRunning());
  EXPECT_EQ(platform::ServiceManager::runState(u"Themes"_s), win::SERVICE_STOPPED);
  quib_services::Service_SetPollPause({});
  TIconSaver::Wait = savedWait;
}

INSTANTIATE_TEST_SUITE_P(Machines, IconSaverTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("win64") : std::string("win32"); });

} // namespace
