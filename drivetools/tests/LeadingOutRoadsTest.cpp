// On a prefix Wine made for a home without a Desktop folder, Wine links the profile's Desktop
// to the home itself. Every road by which a person wipes or deletes what they picked (the
// wiper's add folder, add files, drops and the disk-space explorer's hand-over, the disk-space
// explorer's delete, the duplicate finder's delete) then asks with the real host path, and
// with the answer No every file of that home keeps its bytes. The disk-space explorer, which
// passes folder links by, reaches the home through a drive letter on it.
#include "drivetools/diskspace/FormDSP.h"
#include "drivetools/duplicates/FormDF.h"
#include "drivetools/wiper/FormFW.h"
#include "drivetools/wiper/nogui_FileWiper.h"

#include "foundation/DirectoryListBox.h"
#include "foundation/MessageBoxes.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "foundation/quib_folderpicker.h"
#include "platform/Machine.h"
#include "platform/MachineBounds.h"
#include "platform/WinPath.h"
#include "foundation/ModulePages.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QRadioButton>
#include <QCheckBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

void write(const QString& hostPath, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(hostPath).path());
  QFile f(hostPath);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class LeadingOutRoads : public ::testing::Test {
protected:
  void SetUp() override {
    TRV_REQUIRE_WINE();
    prefix = std::make_unique<testkit::RealPrefix>();
    home = QFileInfo(prefix->home()).canonicalFilePath();
    // The profile whose Desktop Wine linked into the home.
    const QString users = prefix->prefix() + u"/drive_c/users"_s;
    for (const QString& name : QDir(users).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (QFileInfo(users + u'/' + name + u"/Desktop"_s).isSymLink())
        user = name;
    ASSERT_FALSE(user.isEmpty());
    // A home without a Desktop folder: Wine, updating the prefix, points Desktop at the home.
    ASSERT_TRUE(QFile::remove(users + u'/' + user + u"/Desktop"_s));
    ASSERT_TRUE(QDir(prefix->home()).rmdir(u"Desktop"_s));
    ASSERT_EQ(prefix->wine({u"wineboot"_s, u"-u"_s}), 0);
    prefix->waitServerEnd();
    ASSERT_EQ(QFileInfo(users + u'/' + user + u"/Desktop"_s).canonicalFilePath(), home);

    // The program runs for the user whose home this is (a temporary folder, never the real one).
    savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home));
    write(home + u"/notes.txt"_s, "my notes");
    write(home + u"/photos/cat.jpg"_s, QByteArray(70000, 'c'));
    write(home + u"/photos/again/cat.jpg"_s, QByteArray(70000, 'c'));  // a copy the duplicate finder groups
    write(home + u"/.ssh/id"_s, "secret");
    machine = prefix->open();
    ASSERT_TRUE(machine->installShippedFiles());
    quib_apptools2::Detect();
    global::AbortRequested = false;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    desktop = u"C:\\users\\"_s + user + u"\\Desktop"_s;
    before = testkit::folderChecksums(home);
    ASSERT_EQ(before.size(), 4);
  }
  void TearDown() override {
    quib_folderpicker::BrowseForFolder_SetAnswer(nullptr);
    TForm_FW::PickFiles = nullptr;
    MessageBoxes::clearAnswers();
    if (!savedHome.isNull())
      qputenv("HOME", savedHome);
    machine.reset();
    prefix.reset();
  }
  // The boxes that asked about the home, by the host path they named.
  int asksNamingTheHome() const {
    int n = 0;
    for (const MessageBoxes::Shown& s : MessageBoxes::log())
      if (s.kind == u"YesNo"_s && s.text.contains(home.toHtmlEscaped()) && s.answer == MessageBoxes::IDNO)
        ++n;
    return n;
  }

  std::unique_ptr<testkit::RealPrefix> prefix;
  std::shared_ptr<platform::Machine> machine;
  QString home, user, desktop;
  QByteArray savedHome;
  QMap<QString, QByteArray> before;
};

const TTreeData_DSP* rec(const TVirtualNode* n) { return n->Data<TTreeData_DSP>(); }

// The disk-space explorer passes folder links by, so it reaches the home through a drive: H:
// on the home, as winecfg makes one, scanned and its root listed.
std::unique_ptr<TForm_DSP> scannedHomeDrive() {
  auto form = std::make_unique<TForm_DSP>();
  form->CommandLine = [] { return QStringList{u"QX27"_s}; };
  form->ONSHOW_DONE = true;
  form->FLAG_USE_THIS_DRIVE_ONETIME = u'H';
  // The box naming the drive's host folder (the home) first: Yes to scan it.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form->AdvToolBarButton_AnalyseClick();
  form->JvDirectoryListBox1->SetDirectory(u"H:\\"_s);
  return form;
}

TVirtualNode* row(TForm_DSP& form, const QString& path) {
  for (TVirtualNode* n : form.ListRows())
    if (rec(n)->FullPath.compare(path, Qt::CaseInsensitive) == 0)
      return n;
  return nullptr;
}

TEST_F(LeadingOutRoads, EveryRoadAsksWithTheHostPathAndNoKeepsTheHome) {
  struct Road {
    const char* what;
    std::function<void()> run;
    int asks = 1;  // boxes naming the home, answered No
  };
  const Road roads[] = {
      {"wiper: add folder, then wipe",
       [&] {
         quib_folderpicker::BrowseForFolder_SetAnswer([&](const quib_folderpicker::BrowseRequest&) { return desktop; });
         TForm_FW form;
         MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
         form.AdvToolBarButton_FW_AddFolder3Click();
         EXPECT_TRUE(form.FW->items().isEmpty());
         form.AdvToolBarButton_FW_StartClick();  // nothing listed: nothing to start
       }},
      {"wiper: add files below the link",
       [&] {
         TForm_FW::PickFiles = [&](QWidget*) { return QStringList{desktop + u"\\notes.txt"_s}; };
         TForm_FW form;
         MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
         form.AdvToolBarButton_FW_AddFiles3Click();
         EXPECT_TRUE(form.FW->items().isEmpty());
       }},
      {"wiper: a dropped folder",
       [&] {
         TForm_FW form;
         MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
         form.DropPaths({desktop});
         EXPECT_TRUE(form.FW->items().isEmpty());
       }},
      {"wiper engine: the folder item and a wipe of it",
       [&] {
         drivetools::TFileWiper wiper;
         EXPECT_EQ(wiper.Add_Folder(desktop), -1);
         int errors = 0, deleted = 0;
         EXPECT_FALSE(wiper.Wipe_Folder(desktop, &deleted, &errors));
         EXPECT_EQ(wiper.RefusedHostPaths, QStringList{home});
       },
       0},
      {"disk-space explorer: wipe (hand-over to the wiper)",
       [&] {
         auto dsp = scannedHomeDrive();
         TVirtualNode* link = row(*dsp, u"H:\\photos"_s);
         ASSERT_NE(link, nullptr);
         ModulePages::Register(u"TForm_FW"_s, [](QWidget* parent) { return new QWidget(parent); });
         dsp->VirtualDrawTree_DSP_QX16->clearSelection();
         dsp->VirtualDrawTree_DSP_QX16->SetSelected(link, true);
         dsp->PopUp_FileWiperClick();
         ModulePages::Unregister(u"TForm_FW"_s);
         MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
         TForm_FW form;  // takes the hand-over
         EXPECT_TRUE(form.FW->items().isEmpty());
       }},
      {"disk-space explorer: delete",
       [&] {
         auto dsp = scannedHomeDrive();
         TVirtualNode* link = row(*dsp, u"H:\\notes.txt"_s);
         ASSERT_NE(link, nullptr);
         dsp->VirtualDrawTree_DSP_QX16->clearSelection();
         dsp->VirtualDrawTree_DSP_QX16->SetSelected(link, true);
         QStringList recycled;
         dsp->RecyclePath = [&](const QString& path) {
           recycled << path;
           return quib_files::File_Recycle(path);
         };
         MessageBoxes::setNextAnswer(MessageBoxes::IDYES);  // "move to the Recycle Bin?"
         MessageBoxes::setNextAnswer(MessageBoxes::IDNO);   // the host path
         dsp->PopUp_DeleteClick();
         EXPECT_TRUE(recycled.isEmpty());
         EXPECT_NE(row(*dsp, u"H:\\notes.txt"_s), nullptr) << "the row stays";
       }},
      {"duplicate finder: delete",
       [&] {
         testkit::OptionsRoad optionsRoad;
         TOptionsControls* options = optionsRoad.options();
         options->RadioButton_DF_SearchIn2->setChecked(true);
         options->CheckListBox_DF_SearchIn->clear();
         auto* root = new QListWidgetItem(desktop + u'\\', options->CheckListBox_DF_SearchIn);
         root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
         root->setCheckState(Qt::Checked);
         options->RadioButton_DF_Kriterien_NameANDSIze->setChecked(true);
         options->RadioButton_DF_FileTypes1->setChecked(true);
         options->CheckBox_DF_UseMinSize->setChecked(false);
         options->ListView_DF_Ausnahmen->clear();
         {
           TForm_DF form;
           form.AdvToolBarButton_SearchClick();
           QTreeWidgetItem* copy = nullptr;
           for (QTreeWidgetItem* f : form.FileItems())
             if (f->text(0).endsWith(u"\\again\\cat.jpg"_s, Qt::CaseInsensitive))
               copy = f;
           ASSERT_NE(copy, nullptr) << "the copies in the home are found through the link";
           copy->setCheckState(0, Qt::Checked);
           MessageBoxes::setNextAnswer(MessageBoxes::IDYES);  // the finder's own warning
           MessageBoxes::setNextAnswer(MessageBoxes::IDNO);   // the host path
           form.AdvGlowButton_DeleteClick();
         }
       }},
  };
  ASSERT_TRUE(QFile::link(home, prefix->prefix() + u"/dosdevices/h:"_s));
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    platform::MachineBounds::forgetDriveAnswers();  // each road a session of its own
    road.run();
    EXPECT_EQ(asksNamingTheHome(), road.asks);
    EXPECT_EQ(MessageBoxes::queuedAnswers(), 0) << "every queued answer was asked for";
    EXPECT_EQ(testkit::folderChecksums(home), before);
  }
}

// Inside the machine nothing changes: a plain file is wiped without a question, while a link
// in the profile to a canary beside the prefix is refused.
TEST_F(LeadingOutRoads, APlainFileInsideIsWipedAndALinkToACanaryIsNot) {
  const QString canary = prefix->prefix() + u"/../canary.txt"_s;
  write(canary, "canary");
  const QString folder = u"C:\\users\\"_s + user + u"\\Temp"_s;
  const QString hostFolder = platform::WinPath::toHost(folder);
  ASSERT_TRUE(QFile::link(canary, hostFolder + u"/canary-link.txt"_s));
  write(hostFolder + u"/plain.txt"_s, "plain");
  TForm_FW form;
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  form.DropPaths({folder + u"\\canary-link.txt"_s, folder + u"\\plain.txt"_s});
  ASSERT_EQ(form.FW->items().size(), 1);
  EXPECT_EQ(form.FW->items().constFirst().FullPath, folder + u"\\plain.txt"_s);
  ASSERT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_TRUE(MessageBoxes::log().constFirst().text.contains(QFileInfo(canary).canonicalFilePath()));
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);  // the wipe's own confirmation
  form.AdvToolBarButton_FW_StartClick();
  EXPECT_EQ(form.LastFilesDeleted, 1);
  EXPECT_FALSE(QFileInfo::exists(hostFolder + u"/plain.txt"_s));
  EXPECT_TRUE(QFileInfo(hostFolder + u"/canary-link.txt"_s).isSymLink());
  QFile c(canary);
  ASSERT_TRUE(c.open(QIODevice::ReadOnly));
  EXPECT_EQ(c.readAll(), "canary");
  EXPECT_EQ(testkit::folderChecksums(home), before);
}

} // namespace
