// The duplicate finder window over a small tree: the options' roots and criteria give the
// groups, ticking every copy warns once until the remember box is ticked, deleting a copy of
// a group of two removes the group and recycles exactly the listed file, the category and
// name filters, the report, and a picture of the groups.
#include "drivetools/duplicates/FormDF.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/VTree_Kram.h"
#include "foundation/QuibButton.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinPath.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/OutsideCanary.h"
#include "tests/testkit/TestMachine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

const QString kShotsDF = QStringLiteral(TRV_TEST_OUTPUT_DIR);

class FormDFTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  testkit::OptionsRoad road;
  TOptionsControls* options = nullptr;
  void SetUp() override {
    quib_apptools2::Detect();
    // The program folder, where the report goes, as an installed program has it.
    ASSERT_TRUE(machine.machine()->installShippedFiles());
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    global::AbortRequested = false;
    // Copies that share a name, in any case; a same-name file of another size; a lone file.
    machine.writeFile(u"C:\\dups\\a\\Photo.jpg"_s, "same picture");
    machine.writeFile(u"C:\\dups\\b\\PHOTO.JPG"_s, "same picture");
    machine.writeFile(u"C:\\dups\\c\\photo.jpg"_s, "a larger, other picture");
    machine.writeFile(u"C:\\dups\\a\\song.mp3"_s, "la la");
    machine.writeFile(u"C:\\dups\\b\\song.mp3"_s, "la la");
    machine.writeFile(u"C:\\dups\\c\\song.mp3"_s, "la la");
    machine.writeFile(u"C:\\dups\\a\\alone.txt"_s, "alone");
    machine.writeFile(u"C:\\outside\\song.mp3"_s, "la la");
    options = road.options();
    options->RadioButton_DF_SearchIn2->setChecked(true);
    options->CheckListBox_DF_SearchIn->clear();
    auto* root = new QListWidgetItem(u"C:\\dups\\"_s, options->CheckListBox_DF_SearchIn);
    root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
    root->setCheckState(Qt::Checked);
    options->RadioButton_DF_Kriterien_NameANDSIze->setChecked(true);
    options->RadioButton_DF_FileTypes1->setChecked(true);
    options->CheckBox_DF_UseMinSize->setChecked(false);
    options->CheckBox_DF_IgnoreZeroByteFiles->setChecked(false);
    options->ListView_DF_Ausnahmen->clear();
    options->Edit_DF_Audio->setText(u"mp3;wav"_s);
    quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"DF_HideAllCheckedInfo"_s, 0);
  }
  void TearDown() override {
    MessageBoxes::clearAnswers();
  }
  static QStringList groupHeaders(const TForm_DF& form) {
    QStringList out;
    for (int i = 0; i < form.VirtualDrawTree_DF->topLevelItemCount(); ++i)
      out << form.VirtualDrawTree_DF->topLevelItem(i)->text(0).toUpper();  // the header takes one copy's name
    return out;
  }
  static QTreeWidgetItem* fileItem(const TForm_DF& form, const QString& path) {
    for (QTreeWidgetItem* f : form.FileItems())
      if (f->text(0) == path)
        return f;
    return nullptr;
  }
};

QString header(const QString& name, int count) {
  return (name + u" ("_s + QString::number(count) + u" "_s + PM::MESSAGE_DF_HEADER_ADDON_DUPLICATECOUNT + u")"_s).toUpper();
}

} // namespace

TEST_F(FormDFTest, SearchGroupsTheCopiesOfTheChosenRoots) {
  TForm_DF form;
  form.resize(900, 600);
  form.show();
  form.AdvToolBarButton_SearchClick();
  EXPECT_EQ(groupHeaders(form), (QStringList{header(u"Photo.jpg"_s, 2), header(u"song.mp3"_s, 3)}));
  EXPECT_EQ(form.Label_DC_Result_Found->text(), PM::Counted(PM::MESSAGE_DF_COUNT_FOUND, 5));
  EXPECT_EQ(form.HTMLabel_Status->text(), QString(PM::MESSAGEHTML_DF_INFOBAR_DONE_FOUND_QX15));
  EXPECT_NE(fileItem(form, u"C:\\dups\\b\\PHOTO.JPG"_s), nullptr);  // names kept as they are
  EXPECT_EQ(fileItem(form, u"C:\\dups\\c\\photo.jpg"_s), nullptr);
  EXPECT_TRUE(form.QuibButton_Search->isEnabled());
  EXPECT_FALSE(form.QuibButton_Stop->isEnabled());
  EXPECT_FALSE(form.QuibButton_Delete->isEnabled());
  EXPECT_TRUE(form.AdvEdit_Filter->isEnabled());
  form.grab().save(kShotsDF + u"/df_groups.png"_s);

  // Category "music" and the name filter.
  form.AdvComboBox_Filter->setCurrentIndex(1);
  EXPECT_TRUE(form.VirtualDrawTree_DF->topLevelItem(0)->isHidden());
  EXPECT_FALSE(form.VirtualDrawTree_DF->topLevelItem(1)->isHidden());
  EXPECT_EQ(form.Label_Status_Visible->text(), PM::Counted(PM::MESSAGE_DF_COUNT_VISIBLE, 3));
  form.AdvComboBox_Filter->setCurrentIndex(0);
  form.AdvEdit_Filter->setText(u"PHO"_s);
  EXPECT_FALSE(form.VirtualDrawTree_DF->topLevelItem(0)->isHidden());
  EXPECT_TRUE(form.VirtualDrawTree_DF->topLevelItem(1)->isHidden());
  form.AdvEdit_Filter->clear();

  // Nothing found: the done-nothing status.
  QFile::remove(machine.hostPath(u"C:\\dups\\b\\PHOTO.JPG"_s));
  QFile::remove(machine.hostPath(u"C:\\dups\\b\\song.mp3"_s));
  QFile::remove(machine.hostPath(u"C:\\dups\\c\\song.mp3"_s));
  form.AdvToolBarButton_SearchClick();
  EXPECT_TRUE(groupHeaders(form).isEmpty());
  EXPECT_EQ(form.HTMLabel_Status->text(), QString(PM::MESSAGEHTML_DF_INFOBAR_DONE_FOUNDNOTHING));
}

// A root the options kept from an earlier session that names a host folder through Z: is the
// machine's data: the search does not walk it, so its copies are neither listed nor deleted.
TEST_F(FormDFTest, ASavedRootOnTheHostRootIsNotSearched) {
  testkit::OutsideCanary canary;
  for (const char* copy : {"/a/x.jpg", "/b/x.jpg"}) {
    QDir().mkpath(QFileInfo(canary.path() + QString::fromLatin1(copy)).path());
    QFile f(canary.path() + QString::fromLatin1(copy));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the same picture twice");
  }
  canary.rememberNow();
  const QString outside = u"Z:"_s + QFileInfo(canary.path()).canonicalFilePath().replace(u'/', u'\\') + u'\\';
  options->CheckListBox_DF_SearchIn->item(0)->setText(outside);
  TForm_DF form;
  form.AdvToolBarButton_SearchClick();
  EXPECT_TRUE(groupHeaders(form).isEmpty());
  for (QTreeWidgetItem* f : form.FileItems())
    f->setCheckState(0, Qt::Checked);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form.AdvGlowButton_DeleteClick();
  MessageBoxes::clearAnswers();
  EXPECT_EQ(canary.changed().join(u", "_s).toStdString(), "");
}

// The "search in" choices: the first searches every fixed drive (the copy outside the listed
// folder is found), the second only the ticked drives and folders.
TEST_F(FormDFTest, EachSearchInChoiceSearchesWhatItsCaptionSays) {
  struct Case {
    QRadioButton* TOptionsControls::*choice;
    const char* name;
    bool searchesOutsideTheList;
  } cases[] = {
      {&TOptionsControls::RadioButton_DF_SearchIn1, "all fixed drives", true},
      {&TOptionsControls::RadioButton_DF_SearchIn2, "only the ticked entries", false},
  };
  for (const Case& c : cases) {
    (options->*c.choice)->setChecked(true);
    TForm_DF form;
    form.AdvToolBarButton_SearchClick();
    EXPECT_EQ(fileItem(form, u"C:\\outside\\song.mp3"_s) != nullptr, c.searchesOutsideTheList) << c.name;
    EXPECT_NE(fileItem(form, u"C:\\dups\\a\\song.mp3"_s), nullptr) << c.name;
  }
}

TEST_F(FormDFTest, AllCopiesTickedWarnsUntilRememberedAndDeleteRecyclesTheListedFile) {
  TForm_DF form;
  form.AdvToolBarButton_SearchClick();
  QTreeWidgetItem* a = fileItem(form, u"C:\\dups\\a\\Photo.jpg"_s);
  QTreeWidgetItem* b = fileItem(form, u"C:\\dups\\b\\PHOTO.JPG"_s);
  ASSERT_TRUE(a && b);
  a->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(form.QuibButton_Delete->isEnabled());
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK, true);  // remember: do not show again
  b->setCheckState(0, Qt::Checked);
  ASSERT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_EQ(MessageBoxes::log().constFirst().text, QString(PM::MESSAGEHTML_DF_ALLCHEDKED_INFO));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"DF_HideAllCheckedInfo"_s), 1);
  b->setCheckState(0, Qt::Unchecked);
  b->setCheckState(0, Qt::Checked);
  EXPECT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_EQ(form.Label_DC_Result_Selected->text(), PM::Counted(PM::MESSAGE_DF_COUNT_SELECTED, 2));

  // Select none, then tick one copy and delete it: the group of two goes away.
  form.AdvToolBarButton_SelectNoneClick();
  EXPECT_FALSE(form.QuibButton_Delete->isEnabled());
  fileItem(form, u"C:\\dups\\b\\PHOTO.JPG"_s)->setCheckState(0, Qt::Checked);
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  form.AdvGlowButton_DeleteClick();
  EXPECT_TRUE(QFileInfo::exists(machine.hostPath(u"C:\\dups\\b\\PHOTO.JPG"_s)));
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  form.AdvGlowButton_DeleteClick();
  EXPECT_FALSE(QFileInfo::exists(machine.hostPath(u"C:\\dups\\b\\PHOTO.JPG"_s)));
  EXPECT_EQ(machine.readFile(u"C:\\dups\\a\\Photo.jpg"_s), "same picture");
  EXPECT_EQ(groupHeaders(form), QStringList{header(u"song.mp3"_s, 3)});
  EXPECT_EQ(form.Finder.lines().size(), 4u);
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(MessageBoxes::log().constLast().text, PM::Counted(PM::MESSAGEHTML_DF_DELETE_DONE_OK, 1));
}

TEST_F(FormDFTest, FolderExceptionAndReport) {
  auto* exception = new QListWidgetItem(u"C:\\DUPS\\C\\"_s, options->ListView_DF_Ausnahmen);
  exception->setData(VTree_Kram::ImageIndexRole, 0);
  TForm_DF form;
  form.AdvToolBarButton_SearchClick();
  EXPECT_EQ(groupHeaders(form), (QStringList{header(u"Photo.jpg"_s, 2), header(u"song.mp3"_s, 2)}));
  const QString file = form.WriteReport();
  ASSERT_FALSE(file.isEmpty());
  const QString text = QString::fromLocal8Bit(machine.readFile(file));
  EXPECT_TRUE(text.startsWith(u"Report created: "_s));
  EXPECT_TRUE(text.contains(u"Duplicates found: 4\r\n"_s)) << qPrintable(text);
  const qsizetype photo = text.indexOf(u"2 Duplicates of file \"PHOTO.JPG\" (12 Bytes each) in folders:\r\n"_s, 0, Qt::CaseInsensitive);
  ASSERT_GE(photo, 0) << qPrintable(text);
  const QString folders = text.mid(photo).section(u"\r\n"_s, 1, 2);
  EXPECT_TRUE(folders == u"C:\\dups\\a\\\r\nC:\\dups\\b\\"_s || folders == u"C:\\dups\\b\\\r\nC:\\dups\\a\\"_s) << qPrintable(folders);
}
