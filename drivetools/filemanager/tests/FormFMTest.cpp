// The file tools window: navigation, split and join through the window (info label, the
// overwrite question, the join result equal to the original), refusals that never reach the
// working page, encryption and decryption with a wrong and a right password, the
// self-decrypting option only with the decryption program installed, the context start, and
// a picture of every page.
#include "drivetools/filemanager/FormFM.h"
#include "foundation/ShownText.h"
#include "drivetools/filemanager/FileSplitJoin.h"
#include "drivetools/filemanager/PathEdit.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinPath.h"
#include "tests/testkit/TestMachine.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

// The pictures are only saved here for a person to look at; no test compares them.
const QString kShotsFM = QStringLiteral(TRV_TEST_OUTPUT_DIR);

// Reproducible content without a seed: bytes 0, 1, 2 and 7 are 0, 131, 6 and 150. The i / 7 term
// stretches the repeat from 256 bytes to 1792.
QByteArray pattern(int size) {
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i)
    b[i] = char((i * 131 + i / 7) & 0xff);
  return b;
}

// An empty log gives an empty string, so a test that expects a box fails with a readable
// difference and does not reach into an empty list.
QString lastBox() { return MessageBoxes::log().isEmpty() ? QString() : MessageBoxes::log().constLast().text; }

class FormFMTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  void SetUp() override {
    // The machine is a member and therefore already stands when SetUp runs, so detection sees the
    // test's machine.
    quib_apptools2::Detect();
    // Prepared answers, the box log and the abort flag are shared by the whole process. Each is
    // reset, or what one test left would reach the next.
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    global::AbortRequested = false;
  }
  void TearDown() override { MessageBoxes::clearAnswers(); }
};

} // namespace

TEST_F(FormFMTest, NavigationSelectsOnePageAtATime) {
  TForm_FM form;
  form.resize(900, 600);
  form.show();
  // Split comes last, so it is tested as a return from another page and not merely as the page of
  // a new window.
  const struct {
    int button;
    int page;
    const char* shot;
  } cases[] = {{1, TForm_FM::PageJoin, "fm_join"}, {2, TForm_FM::PageCrypt, "fm_crypt"},
               {3, TForm_FM::PageDecrypt, "fm_decrypt"}, {0, TForm_FM::PageSplit, "fm_split"}};
  for (const auto& c : cases) {
    // click() has no effect on a disabled button. As the chosen tool's button is disabled, each
    // row has to pick a different tool from the row before.
    form.ZarnelMouseImage3State[c.button]->click();
    EXPECT_EQ(form.PageControl1->currentIndex(), c.page);
    EXPECT_EQ(form.SelectedTool(), c.page);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(form.ZarnelMouseImage3State[i]->isEnabled(), i != c.button) << c.shot << " " << i;
    form.grab().save(kShotsFM + u"/"_s + QLatin1String(c.shot) + u".png"_s);
  }
}

TEST_F(FormFMTest, SplitAndJoinThroughTheWindow) {
  const QByteArray original = pattern(3000000);
  machine.writeFile(u"C:\\data\\movie.bin"_s, original);
  TForm_FM form;
  form.resize(900, 600);
  form.show();
  form.AdvFileNameEdit_Split->setText(u"C:\\data\\movie.bin"_s);
  // The handler is called directly and returns only when the job is over, so results can be
  // checked on the next line without waiting for events.
  form.AdvGlowButton_StartClick();
  EXPECT_EQ(lastBox(), QString(PM::MESSAGE_FSJ_SPLITSUCCESS));
  // The window must come back from the working page to the tool it started from, with Start usable
  // again.
  EXPECT_EQ(form.PageControl1->currentIndex(), TForm_FM::PageSplit);
  EXPECT_TRUE(form.QuibButton_Start->isEnabled());
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(QFileInfo::exists(machine.hostPath(drivetools::PieceName(u"C:\\data\\movie.bin"_s, i))));

  form.ZarnelMouseImage3State[1]->click();
  // The info file and any piece name the same stem.
  for (const QString& field : {u"C:\\data\\movie.bin.partX"_s, u"C:\\data\\movie.bin.part00002"_s}) {
    // Setting the text is enough to read the join information; Start has not been pressed when the
    // JOIN_ fields are checked.
    form.AdvFileNameEdit_Join->setText(field);
    EXPECT_EQ(form.JOIN_ORGFILE, u"C:\\data\\movie.bin"_s);
    EXPECT_EQ(form.JOIN_FILECOUNT, 3);
    EXPECT_EQ(form.JOIN_ORGSIZE, 3000000);
    EXPECT_TRUE(form.HTMLabel_Join_Info->text().contains(u"movie.bin"_s));
    // The original size with its unit, written as every size.
    EXPECT_TRUE(form.HTMLabel_Join_Info->text().contains(ShownText::Bytes(3000000))) << form.HTMLabel_Join_Info->text().toStdString();
  }
  // The original is still there: "No" to the overwrite question keeps it and writes nothing.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  // Clearing the log leaves the prepared answer in place. The single entry expected below is the
  // question itself, so no success or error box may follow a "No".
  MessageBoxes::clearLog();
  form.AdvGlowButton_StartClick();
  ASSERT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_EQ(MessageBoxes::log().constFirst().kind, u"YesNo"_s);
  EXPECT_EQ(machine.readFile(u"C:\\data\\movie.bin"_s), original);

  // With the original gone there is nothing to overwrite, so this join needs no answer, and the
  // file read back can only come from the pieces.
  QFile::remove(machine.hostPath(u"C:\\data\\movie.bin"_s));
  form.AdvGlowButton_StartClick();
  EXPECT_EQ(lastBox(), QString(PM::MESSAGE_FSJ_JOIN_SUCCESS));
  EXPECT_EQ(machine.readFile(u"C:\\data\\movie.bin"_s), original);

  // A file that is no piece.
  form.AdvFileNameEdit_Join->setText(u"C:\\data\\movie.bin"_s);
  EXPECT_EQ(form.HTMLabel_Join_Info->text(), QString(PM::MESSAGE_FSJ_JOIN_INFOBOXNOFILE));
  // The stem found for the earlier pieces must not survive, or Start would still have something to
  // join.
  EXPECT_TRUE(form.JOIN_ORGFILE.isEmpty());
}

TEST_F(FormFMTest, JoinWithAMissingPieceReportsItAndWritesNothing) {
  machine.writeFile(u"C:\\data\\f.bin"_s, pattern(4000000));
  // 4000000 bytes give at least three pieces of this size, so index 1 removed below is a gap in
  // the middle and not a shorter row of pieces.
  ASSERT_EQ(drivetools::DO_SPLIT(u"C:\\data\\f.bin"_s, QString(), drivetools::SplitSizeDisk).result, drivetools::FM_Result::Ok);
  // Removed so that no overwrite question comes up and the last check proves the join wrote
  // nothing.
  QFile::remove(machine.hostPath(u"C:\\data\\f.bin"_s));
  QFile::remove(machine.hostPath(drivetools::PieceName(u"C:\\data\\f.bin"_s, 1)));
  TForm_FM form;
  form.ZarnelMouseImage3State[1]->click();
  // The chosen piece exists; the box has to name the one that is missing.
  form.AdvFileNameEdit_Join->setText(u"C:\\data\\f.bin.part00000"_s);
  form.AdvGlowButton_StartClick();
  EXPECT_TRUE(lastBox().contains(drivetools::PieceName(u"C:\\data\\f.bin"_s, 1))) << qPrintable(lastBox());
  EXPECT_FALSE(QFileInfo::exists(machine.hostPath(u"C:\\data\\f.bin"_s)));
}

TEST_F(FormFMTest, RefusalsShowTheirBoxAndNeverTheWorkingPage) {
  machine.writeFile(u"C:\\data\\small.bin"_s, pattern(1433600));
  machine.writeFile(u"C:\\data\\plain.txt"_s, "plain text");
  // One window serves all the cases, so a refusal must also leave it fit for the next start.
  TForm_FM form;
  // Three characters are too short for a password, while the unequal pair has five, so it passes
  // the length check and fails on the comparison. The last row names an encrypted file that was
  // never written, yet the password error is expected: that check comes before the look for the
  // file.
  const struct {
    int tool;
    QString file;
    QString password, password2;
    QString box;
  } cases[] = {
      {0, QString(), {}, {}, PM::MESSAGE_FSJ_SPLITNOFILE},
      {0, u"C:\\data\\missing.bin"_s, {}, {}, PM::MESSAGE_FSJ_SPLITFILEEXISTS},
      {0, u"C:\\data\\small.bin"_s, {}, {}, PM::MESSAGE_FSJ_SPLITFILETOSMALL},  // exactly one piece
      {1, QString(), {}, {}, PM::MESSAGE_FSJ_JOIN_NOFILE},
      {2, u"C:\\data\\plain.txt"_s, u"abc"_s, u"abc"_s, PM::MESSAGE_FED_CRYPT_PASSWORTLENGTH},
      {2, u"C:\\data\\plain.txt"_s, u"abcde"_s, u"abcdf"_s, PM::MESSAGE_FED_CRYPT_PASSWORDSNOTSAME},
      {3, u"C:\\data\\plain.txt"_s, u"abcde"_s, {}, PM::MESSAGE_FED_DECRYPT_WRONGFILE},
      {3, u"C:\\data\\plain.txt.crypted"_s, u"abc"_s, {}, PM::MESSAGE_FED_DECRYPT_PASSWORDERROR},
  };
  for (const auto& c : cases) {
    form.ZarnelMouseImage3State[c.tool]->click();
    // The same path goes into all four fields, since only the field of the chosen tool counts at
    // Start.
    form.AdvFileNameEdit_Split->setText(c.file);
    form.AdvFileNameEdit_Join->setText(c.file);
    form.AdvFileNameEdit_Crypt->setText(c.file);
    form.AdvFileNameEdit_Decrypt->setText(c.file);
    form.Edit_Crypt_Passwort->setText(c.password);
    form.Edit_Crypt_Passwort2->setText(c.password2);
    form.Edit_Decrypt->setText(c.password);
    MessageBoxes::clearLog();
    form.AdvGlowButton_StartClick();
    EXPECT_EQ(lastBox(), c.box) << c.tool << " " << qPrintable(c.file);
    EXPECT_NE(form.PageControl1->currentIndex(), int(TForm_FM::PageWorking));
  }
  // The two files are the inputs written above, so no refusal left a piece, an encrypted file or a
  // temporary one.
  EXPECT_EQ(QDir(machine.hostPath(u"C:\\data"_s)).entryList(QDir::Files).size(), 2);
}

TEST_F(FormFMTest, EncryptThenDecryptWithAWrongAndTheRightPassword) {
  const QByteArray plain = pattern(70001);
  machine.writeFile(u"C:\\data\\letter.doc"_s, plain);
  TForm_FM form;
  form.ZarnelMouseImage3State[2]->click();
  form.AdvFileNameEdit_Crypt->setText(u"C:\\data\\letter.doc"_s);
  form.Edit_Crypt_Passwort->setText(u"Geheimnis1"_s);
  form.Edit_Crypt_Passwort2->setText(u"Geheimnis1"_s);
  // Deleting the original also frees its name, so the decryption below meets no overwrite
  // question.
  form.CheckBox_DeleteOrginal->setChecked(true);
  form.AdvGlowButton_StartClick();
  EXPECT_EQ(lastBox(), QString(PM::MESSAGE_FED_CRYPT_SUCCESS));
  EXPECT_FALSE(QFileInfo::exists(machine.hostPath(u"C:\\data\\letter.doc"_s)));
  // The encrypted file is exactly 32 bytes longer than the plain one, 70033 for these 70001, so
  // the content is not padded to a round length.
  ASSERT_EQ(QFileInfo(machine.hostPath(u"C:\\data\\letter.doc.crypted"_s)).size(), plain.size() + 32);

  form.ZarnelMouseImage3State[3]->click();
  form.AdvFileNameEdit_Decrypt->setText(u"C:\\data\\letter.doc.crypted"_s);
  form.Edit_Decrypt->setText(u"Falsch123"_s);
  form.AdvGlowButton_StartClick();
  EXPECT_EQ(lastBox(), QString(PM::MESSAGE_FED_DECRYPT_WRONGPASSWORD));
  // The wrong password must leave no output at all, not even an unreadable one.
  EXPECT_FALSE(QFileInfo::exists(machine.hostPath(u"C:\\data\\letter.doc"_s)));
  // The password has to be entered again because the field is emptied once a job has used it.
  form.Edit_Decrypt->setText(u"Geheimnis1"_s);
  form.AdvGlowButton_StartClick();
  EXPECT_EQ(lastBox(), QString(PM::MESSAGE_FED_DECRYPT_SUCCESS));
  EXPECT_EQ(machine.readFile(u"C:\\data\\letter.doc"_s), plain);
  // Decryption keeps its source, which the next start relies on.
  EXPECT_TRUE(QFileInfo::exists(machine.hostPath(u"C:\\data\\letter.doc.crypted"_s)));
  // Again: the output exists; "No" keeps it untouched.
  form.Edit_Decrypt->setText(u"Geheimnis1"_s);
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  MessageBoxes::clearLog();
  form.AdvGlowButton_StartClick();
  // Only the question may appear. A second entry would mean the job went on after the "No".
  ASSERT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_EQ(MessageBoxes::log().constFirst().kind, u"YesNo"_s);
  EXPECT_EQ(machine.readFile(u"C:\\data\\letter.doc"_s), plain);
}

// A password stays in its field only until a job has it, or until the window is left.
TEST_F(FormFMTest, PasswordFieldsEmptyOnceUsedOrLeft) {
  machine.writeFile(u"C:\\data\\letter.doc"_s, pattern(5000));
  TForm_FM form;
  form.show();
  auto fields = [&] {
    return QStringList{form.Edit_Crypt_Passwort->text(), form.Edit_Crypt_Passwort2->text(), form.Edit_Decrypt->text()};
  };
  // All three fields are filled before each case although a case uses one tool at most, so the
  // fields of the other tool must be emptied as well.
  auto type = [&] {
    form.Edit_Crypt_Passwort->setText(u"Geheimnis1"_s);
    form.Edit_Crypt_Passwort2->setText(u"Geheimnis1"_s);
    form.Edit_Decrypt->setText(u"Geheimnis1"_s);
  };
  const QStringList empty{QString(), QString(), QString()};
  // The order matters: the first case writes the encrypted file that the second opens, and the
  // third relies on the page and file field the second left behind.
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"encrypted",
       [&] {
         form.ZarnelMouseImage3State[2]->click();
         form.AdvFileNameEdit_Crypt->setText(u"C:\\data\\letter.doc"_s);
         form.AdvGlowButton_StartClick();
         EXPECT_EQ(lastBox(), QString(PM::MESSAGE_FED_CRYPT_SUCCESS));
       }},
      {"decrypted with the wrong password",
       [&] {
         // The plain file is still there from the first case. Without it no overwrite question can
         // come between the start and the password error.
         QFile::remove(machine.hostPath(u"C:\\data\\letter.doc"_s));
         form.ZarnelMouseImage3State[3]->click();
         form.AdvFileNameEdit_Decrypt->setText(u"C:\\data\\letter.doc.crypted"_s);
         // Replaces the right password that type() has just entered.
         form.Edit_Decrypt->setText(u"Falsch123"_s);
         form.AdvGlowButton_StartClick();
         EXPECT_EQ(lastBox(), QString(PM::MESSAGE_FED_DECRYPT_WRONGPASSWORD));
       }},
      {"overwrite refused",
       [&] {
         // The right password from type() is in the field this time, so the refused question alone
         // ends the job. The file's own content shows that it was not replaced.
         machine.writeFile(u"C:\\data\\letter.doc"_s, "in the way");
         MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
         form.AdvGlowButton_StartClick();
         EXPECT_EQ(machine.readFile(u"C:\\data\\letter.doc"_s), QByteArray("in the way"));
       }},
      {"back to the main menu", [&] { form.AdvGlowButton_MainmenuClick(); }},
      {"window hidden", [&] { form.hide(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed for each round, as a case may hide the window, and hiding has an effect only on one
    // that is visible.
    form.show();
    type();
    MessageBoxes::clearLog();
    c.act();
    EXPECT_EQ(fields(), empty);
  }
}

TEST_F(FormFMTest, SelfDecryptingOptionOnlyWithTheDecryptionProgram) {
  const QString stub = TForm_FM::StubPath();
  // Removed before the window is built, so its first look finds no program.
  QFile::remove(machine.hostPath(stub));
  TForm_FM form;
  form.ZarnelMouseImage3State[2]->click();
  // isVisible() is true only when the parents are shown too, so the label could not be checked in
  // a hidden window.
  form.show();
  EXPECT_FALSE(form.CheckBox_CreateEXE->isEnabled());
  EXPECT_TRUE(form.Label_StubMissing->isVisible());
  form.grab().save(kShotsFM + u"/fm_crypt_nostub.png"_s);

  // Any bytes will do here, since the program is not run, only copied to the front of the result.
  machine.writeFile(stub, QByteArray("MZ stand-in stub"));
  // The file appeared after the window was built, so the option and its label have to be brought
  // up to date by this call.
  form.UpdateStubState();
  EXPECT_TRUE(form.CheckBox_CreateEXE->isEnabled());
  EXPECT_FALSE(form.Label_StubMissing->isVisible());
  machine.writeFile(u"C:\\data\\a.txt"_s, "some plain bytes");
  form.AdvFileNameEdit_Crypt->setText(u"C:\\data\\a.txt"_s);
  // Four characters are accepted, where three are refused in the test of refusals.
  form.Edit_Crypt_Passwort->setText(u"abcd"_s);
  form.Edit_Crypt_Passwort2->setText(u"abcd"_s);
  form.CheckBox_CreateEXE->setChecked(true);
  form.AdvGlowButton_StartClick();
  EXPECT_EQ(lastBox(), QString(PM::MESSAGE_FED_CRYPT_SUCCESS));
  const QByteArray program = machine.readFile(u"C:\\data\\a.txt.exe"_s);
  // The result begins with the unchanged program and ends with a fixed mark, with whatever was
  // added for this file in between. No separate .crypted file may remain, and the original is
  // kept.
  EXPECT_TRUE(program.startsWith("MZ stand-in stub"));
  EXPECT_TRUE(program.endsWith("EO!#TARGET_QX4"));
  EXPECT_FALSE(QFileInfo::exists(machine.hostPath(u"C:\\data\\a.txt.crypted"_s)));
  EXPECT_EQ(machine.readFile(u"C:\\data\\a.txt"_s), "some plain bytes");
  QFile::remove(machine.hostPath(stub));
}

TEST_F(FormFMTest, ContextStartFillsTheFieldAndSelectsTheTool) {
  machine.writeFile(u"C:\\data\\x.bin.part00000"_s, "12345");
  // The options are written in different cases on purpose: they must be recognised regardless of
  // upper or lower case.
  const struct {
    const char* option;
    int page;
  } cases[] = {{"-contextsplit", TForm_FM::PageSplit}, {"-CONTEXTJOIN", TForm_FM::PageJoin},
               {"-ContextEncrypt", TForm_FM::PageCrypt}, {"-CONTEXTDECRYPT", TForm_FM::PageDecrypt}};
  for (const auto& c : cases) {
    TForm_FM form;
    // Starts on a tool other than the expected one, so the page can only be right if ContextStart
    // changed it: decryption before split, split before the other three.
    form.ZarnelMouseImage3State[c.page == TForm_FM::PageSplit ? 3 : 0]->click();
    // The list has the shape of a command line: program name, option, then the path.
    form.ContextStart({u"QX27"_s, QLatin1String(c.option), u"C:\\data\\x.bin.part00000"_s});
    EXPECT_EQ(form.PageControl1->currentIndex(), c.page) << c.option;
    TPathEdit* field = c.page == TForm_FM::PageSplit ? form.AdvFileNameEdit_Split
                       : c.page == TForm_FM::PageJoin ? form.AdvFileNameEdit_Join
                       : c.page == TForm_FM::PageCrypt ? form.AdvFileNameEdit_Crypt
                                                       : form.AdvFileNameEdit_Decrypt;
    EXPECT_EQ(field->text(), u"C:\\data\\x.bin.part00000"_s) << c.option;
    if (c.page == TForm_FM::PageJoin) {
      // The field must also have been read as if chosen by hand. One piece without an info file is
      // enough to give the stem.
      EXPECT_EQ(form.JOIN_ORGFILE, u"C:\\data\\x.bin"_s);
    }
  }
}

TEST(PathEdit, PickerAnswerReplacesTheTextCancelKeepsIt) {
  TPathEdit edit(TPathEdit::Kind::Folder);
  edit.setText(u"C:\\old"_s);
  // PickAnswer takes the place of the picker dialog and is handed the field that asks. It gives a
  // folder only to a field of kind Folder, so the new text also proves that the right field was
  // passed.
  TPathEdit::PickAnswer = [](const TPathEdit& e) { return e.kind() == TPathEdit::Kind::Folder ? u"D:\\new"_s : QString(); };
  edit.Browse();
  EXPECT_EQ(edit.text(), u"D:\\new"_s);
  // An empty answer stands for a cancelled dialog.
  TPathEdit::PickAnswer = [](const TPathEdit&) { return QString(); };
  edit.Browse();
  EXPECT_EQ(edit.text(), u"D:\\new"_s);
  // The hook is static and would otherwise answer for the fields of later tests.
  TPathEdit::PickAnswer = nullptr;
}

// A place outside the machine shows by its host path, whether picked, given or typed; the
// window reads the machine's path of it.
TEST_F(FormFMTest, PathFieldsShowOutsidePlacesByTheirHostPath) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString devices = machine.prefix() + u"/dosdevices/"_s;
  // QFile::link fails on an existing name, so a z: that is already there goes first. The new link
  // maps Z: to the root of the host, which gives any outside folder a Windows path.
  QFile::remove(devices + u"z:"_s);
  ASSERT_TRUE(QFile::link(u"/"_s, devices + u"z:"_s));
  // The temporary folder may itself be reached through a link, and the resolved path is the one to
  // compare with.
  const QString host = QFileInfo(outside.path()).canonicalFilePath();
  // A host folder /tmp/ab becomes Z:\tmp\ab.
  const QString z = platform::WinPath::toWindows(host);
  ASSERT_TRUE(z.startsWith(u"Z:\\"_s));
  TForm_FM form;
  struct Case {
    TPathEdit* field;
    QString picked;  // the picker's answer (empty: typed instead)
    QString typed;
    QString shown;
    QString windows;
  };
  const Case cases[] = {
      {form.AdvDirectoryEdit_Split, z, {}, host, z},
      {form.AdvDirectoryEdit_Join, {}, host + u"/"_s, host + u"/"_s, z + u"\\"_s},
      {form.AdvFileNameEdit_Crypt, z + u"\\my file.txt"_s, {}, host + u"/my file.txt"_s, z + u"\\my file.txt"_s},
      {form.AdvFileNameEdit_Decrypt, {}, u" "_s + host + u"/a b.txt.crypted"_s, u" "_s + host + u"/a b.txt.crypted"_s,
       z + u"\\a b.txt.crypted"_s},
      {form.AdvFileNameEdit_Split, {}, u"C:\\data\\x.bin"_s, u"C:\\data\\x.bin"_s, u"C:\\data\\x.bin"_s},
  };
  for (const Case& c : cases) {
    if (!c.picked.isEmpty()) {
      TPathEdit::PickAnswer = [&c](const TPathEdit&) { return c.picked; };
      c.field->Browse();
    } else {
      // Goes to the inner Edit as a user's typing would, past the field's own setText.
      c.field->Edit->setText(c.typed);
    }
    EXPECT_EQ(c.field->Edit->text(), c.shown);
    // Trimmed because the row with the leading blank compares only the path.
    EXPECT_EQ(c.field->text().trimmed(), c.windows) << c.shown.toStdString();
  }
  // The last hook refers to the loop's case and must not outlive it.
  TPathEdit::PickAnswer = nullptr;
  // Given by the context menu: the Windows path, shown as the host file it is.
  form.ContextStart({u"QX27"_s, u"-CONTEXTENCRYPT"_s, z + u"\\given.txt"_s});
  EXPECT_EQ(form.AdvFileNameEdit_Crypt->Edit->text(), host + u"/given.txt"_s);
  EXPECT_EQ(form.AdvFileNameEdit_Crypt->text(), z + u"\\given.txt"_s);
}
