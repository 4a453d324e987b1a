/*
 * Checks the message boxes and the text input dialog in two ways: through the calls the program
 * uses, answered from a queue, and by showing the dialogs themselves and sending them keys and
 * clicks. A queued answer stands in for the user, and each box leaves an entry in a log. Queue and
 * log are shared by the whole process, so the fixture clears them around the tests. The results
 * are plain numbers: 6 for yes, 7 for no, 99 for OK, and 0 as long as no button has ended the
 * dialog. Other tests look at geometry, the painted edge, file name rules and translated texts.
 */
#include "foundation/FormEdit.h"
#include "foundation/FormYesNo.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/stripeskins.h"
#include "shell/ProgramStart.h"
#include "tests/testkit/TestMachine.h"
#include "trv_appdata_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

class FormYesNoTest : public ::testing::Test {
protected:
  // Both stores are emptied: a waiting answer would be given to the wrong box, and old log entries
  // would upset the checks by index and size.
  void SetUp() override {
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
  }
  // An answer that a failed test left unused must not reach the next suite in the same process.
  void TearDown() override { MessageBoxes::clearAnswers(); }
};

TEST_F(FormYesNoTest, QueuedAnswersComeBackAsSixAndSeven) {
  struct Case {
    int queued;
    int expected;
  };
  for (const Case c : {Case{6, 6}, Case{7, 7}}) {
    MessageBoxes::setNextAnswer(c.queued);
    // Starts as true, so the false checked below must have been written by the call.
    bool remember = true;
    // The default given last is 6; in the second round the queued 7 must win over it.
    EXPECT_EQ(FormYesNo::AskYesNo({}, QStringLiteral("Sure?"), QStringLiteral("Cap"), QString(), false,
                                  &remember, 6),
              c.expected);
    // A hidden check box hands back false.
    EXPECT_FALSE(remember);
    MessageBoxes::setNextAnswer(c.queued);
    // The default is 7 here, so the first round shows a queued 6 winning. A null pointer is
    // accepted when the caller has no interest in the check box.
    EXPECT_EQ(FormYesNo::AskOkAbort({}, QStringLiteral("Go?"), QStringLiteral("Cap"), QString(), false,
                                    nullptr, 7),
              c.expected);
    MessageBoxes::setNextAnswer(c.queued);
    EXPECT_EQ(FormYesNo::AskCustomButtons({}, QStringLiteral("Which?"), QStringLiteral("Cap"),
                                          QStringLiteral("First"), QStringLiteral("Second"), 6),
              c.expected);
  }
  // Two rounds of three boxes use up six answers, one for each box, and leave six log entries.
  // Indexes 0 to 2 belong to the first round.
  EXPECT_EQ(MessageBoxes::queuedAnswers(), 0);
  const auto log = MessageBoxes::log();
  ASSERT_EQ(log.size(), 6);
  EXPECT_EQ(log.at(0).kind, QStringLiteral("YesNo"));
  EXPECT_EQ(log.at(1).kind, QStringLiteral("OkAbort"));
  EXPECT_EQ(log.at(2).kind, QStringLiteral("Custom"));
  EXPECT_EQ(log.at(0).caption, QStringLiteral("Cap"));
  EXPECT_EQ(log.at(0).text, QStringLiteral("Sure?"));
}

TEST_F(FormYesNoTest, RememberBoxStateIsHandedBackWhenShown) {
  // The second argument is the state the remember box is to report, as if the user had ticked it.
  MessageBoxes::setNextAnswer(7, true);
  bool remember = false;
  EXPECT_EQ(FormYesNo::AskYesNo({}, QStringLiteral("x"), QStringLiteral("c"), QStringLiteral("Don't ask"),
                                true, &remember, 6),
            7);
  EXPECT_TRUE(remember);
  // An OK box takes an entry from the queue as well; what is checked here is the tick it hands
  // back.
  MessageBoxes::setNextAnswer(6, true);
  remember = false;
  FormYesNo::ShowOk({}, QStringLiteral("x"), QStringLiteral("c"), QStringLiteral("Don't show"), true, &remember);
  EXPECT_TRUE(remember);
}

TEST_F(FormYesNoTest, WithoutDesktopABoxTakesItsDefaultInsteadOfWaiting) {
  // On an interactive desktop the calls below would open real boxes and wait for someone, so the
  // test stops here in that case.
  ASSERT_FALSE(MessageBoxes::interactiveDesktop());
  EXPECT_EQ(FormYesNo::AskYesNo({}, QStringLiteral("x"), QStringLiteral("c"), QString(), false, nullptr, 6), 6);
  EXPECT_EQ(FormYesNo::AskYesNo({}, QStringLiteral("x"), QStringLiteral("c"), QString(), false, nullptr, 7), 7);
  // No default named: the safe answer.
  EXPECT_EQ(FormYesNo::AskYesNo({}, QStringLiteral("x"), QStringLiteral("c"), QString(), false, nullptr, 0), 7);
}

TEST_F(FormYesNoTest, OnlyAButtonClosesTheDialog) {
  TForm_YesNo dlg;
  dlg.show();
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.RESULT, 0u);
  // close() returns false when the dialog refuses the close event, so neither the window frame nor
  // a caller can end the question without an answer.
  EXPECT_FALSE(dlg.close());
  EXPECT_TRUE(dlg.isVisible());
  dlg.Button_Nein->click();
  EXPECT_EQ(dlg.RESULT, 7u);
  EXPECT_FALSE(dlg.isVisible());

  TForm_YesNo other;
  other.show();
  other.Button_Ok->click();
  EXPECT_EQ(other.RESULT, 99u);
  EXPECT_FALSE(other.isVisible());
}

// A box's text and its remember box keep clear of the right edge by at least the picture's
// inset from the left one: a long German note wrapped right at the frame looks cut.
TEST_F(FormYesNoTest, TextAndRememberBoxKeepClearOfTheRightEdge) {
  TForm_YesNo dlg;
  dlg.HTMLabel1->setText(ProjectMessages::MESSAGEHTML_DEFRAG_HINT_WINDOWSDEFRAG);
  dlg.CheckBox_Remember->setText(ProjectMessages::MESSAGE_REBOOT_NEEDED_CHECKBOX);
  dlg.show();
  // The picture's distance from the left edge is the unit for the room on the right.
  const int inset = dlg.Image1->x();
  // width() - 1 - right() is the number of free pixels to the right of the widget. For a text from
  // 88 with a width of 356 in a box of 460, right() is 443 and 460 - 1 - 443 = 16 px are free.
  // Twice the picture's inset is required.
  for (QWidget* w : {static_cast<QWidget*>(dlg.HTMLabel1), static_cast<QWidget*>(dlg.CheckBox_Remember)})
    EXPECT_GE(dlg.width() - 1 - w->geometry().right(), 2 * inset) << w->objectName().toStdString();
  // Ends the dialog through a button, since it refuses close().
  dlg.Button_Ja->click();
}

// A note with its OK alone ends as OK on Escape; a question does not.
TEST_F(FormYesNoTest, EscapeEndsANoteAsOk) {
  TForm_YesNo note;
  // What makes the box a note is the set of buttons left: OK is there, yes and no are hidden.
  note.Button_Ja->hide();
  note.Button_Nein->hide();
  note.Button_Ok->show();
  note.show();
  QTest::keyClick(&note, Qt::Key_Escape);
  EXPECT_EQ(note.RESULT, 99u);
  EXPECT_FALSE(note.isVisible());

  TForm_YesNo question;
  // OK is shown beside yes and no here, so the mere presence of an OK button must not let Escape
  // through.
  question.Button_Ok->show();
  question.show();
  QTest::keyClick(&question, Qt::Key_Escape);
  EXPECT_EQ(question.RESULT, 0u);
  EXPECT_TRUE(question.isVisible());
  question.Button_Ja->click();
}

TEST_F(FormYesNoTest, EnterGivesTheFocusedOrTheDefaultAnswer) {
  QuibAccessibility::Install();  // as the program does at start
  struct Case {
    const char* what;
    int defaultButton;
    bool okOnly;
    bool focusOnBox;  // the focus moved to the remember box
    quint32 expected;
  };
  // The last case puts the focus on the check box: Enter there must still end the dialog with its
  // default, 7, instead of staying with the box.
  for (const Case c : {Case{"OK alone", FormYesNo::ResultOk, true, false, 99u},
                       Case{"yes as default", FormYesNo::ResultYes, false, false, 6u},
                       Case{"no as default", FormYesNo::ResultNo, false, false, 7u},
                       Case{"no as default, focus on the box", FormYesNo::ResultNo, false, true, 7u}}) {
    SCOPED_TRACE(c.what);
    TForm_YesNo dlg;
    dlg.Button_Ok->setVisible(c.okOnly);
    dlg.Button_Ja->setVisible(!c.okOnly);
    dlg.Button_Nein->setVisible(!c.okOnly);
    // The default is chosen after the buttons are shown or hidden and before the dialog appears,
    // so the focus is right when the window becomes active.
    dlg.focusDefault(c.defaultButton);
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    if (c.focusOnBox)
      dlg.CheckBox_Remember->setFocus(Qt::TabFocusReason);
    // The key goes to whatever widget has the focus, as from a real keyboard, so a wrong focus
    // gives a wrong RESULT.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dlg.RESULT, c.expected);
    EXPECT_FALSE(dlg.isVisible());
  }
}

TEST_F(FormYesNoTest, DesignOfTheQuestionDialog) {
  TForm_YesNo dlg;
  EXPECT_EQ(dlg.size(), QSize(460, 180));
  // The text ends 16 px short of the right edge (the design's 4 px read as a cut text).
  EXPECT_EQ(dlg.HTMLabel1->geometry(), QRect(88, 16, 356, 92));
  // The first button ends at 133 + 96 = 229, which leaves 8 px before the second one at 237. Both
  // end at 140 + 29 = 169 of the 180 px height.
  EXPECT_EQ(dlg.Button_Ja->geometry(), QRect(133, 140, 96, 29));
  EXPECT_EQ(dlg.Button_Nein->geometry(), QRect(237, 140, 96, 29));
  EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
  // No close button in the frame, in line with the rule that a button has to end the dialog.
  EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
}

// Every box has a line on all four edges, the skin's picture under it or not: the right and
// bottom edges do not vanish against a light window behind the box.
TEST_F(FormYesNoTest, EveryBoxHasALineOnAllFourEdges) {
  // A white picture of the full dialog size is the hard case: an edge pixel that is not painted
  // over it stays white and is found.
  QPixmap white(460, 180);
  white.fill(Qt::white);
  struct Case {
    const char* what;
    QSize size;
  } cases[] = {{"question or message", {460, 180}}, {"custom buttons, lower", {460, 148}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TForm_YesNo dlg;
    dlg.setBackground(white);
    // In the second case the dialog is 148 px high and the picture 180, so the lower line must
    // follow the dialog to row 147 and not the picture to row 179.
    dlg.setFixedSize(c.size);
    const QImage shot = dlg.grab().toImage();
    // The points below are dialog coordinates; with a screen scale other than 1 the picture would
    // be larger and they would hit other pixels.
    ASSERT_EQ(shot.size(), c.size);
    const int w = shot.width(), h = shot.height();
    // The middle of each edge, then the lower right corner and a point near the top of the right
    // edge.
    for (const QPoint edge : {QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h - 1),
                              QPoint(w - 1, h - 1), QPoint(w - 1, 5)})
      EXPECT_EQ(shot.pixelColor(edge), FormYesNo::EdgeColor) << edge.x() << "," << edge.y();
    // Inside the line the picture shows as before.
    EXPECT_EQ(shot.pixelColor(w - 2, h / 2), QColor(Qt::white));
  }
}

TEST_F(FormYesNoTest, CustomButtonsSitUnderTheTextEnds) {
  // The expected numbers fit a padding of 16: the larger width 100 + 16 = 116 serves both buttons,
  // the first starts at 88 + 16 = 104, and the second ends 16 px before 88 + 368 = 456, so it
  // starts at 456 - 16 - 116 = 324.
  const FormYesNo::CustomButtonLayout l = FormYesNo::CustomButtonsLayout(88, 368, 40, 100);
  EXPECT_EQ(l.width, 116);
  EXPECT_EQ(l.firstLeft, 104);
  EXPECT_EQ(l.secondLeft, 324);
}

TEST_F(FormYesNoTest, TextInputRefusesBlankTextButEnablesOk) {
  TForm_Edit dlg;
  dlg.show();
  EXPECT_FALSE(dlg.Button_Ok->isEnabled());
  EXPECT_EQ(dlg.Button_Ok->text(), ProjectMessages::MESSAGE_OK);
  EXPECT_EQ(dlg.Button_Abort->text(), ProjectMessages::MESSAGE_ABORT);
  // Blanks are enough to enable the button; the refusal comes when the dialog is confirmed, and
  // leaves it open with OK still false.
  QTest::keyClicks(dlg.Edit1, QStringLiteral("   "));
  EXPECT_TRUE(dlg.Button_Ok->isEnabled());
  dlg.Button_Ok->click();
  EXPECT_FALSE(dlg.OK);
  EXPECT_TRUE(dlg.isVisible());
  // Return in the field must obey the same refusal as a click on the button.
  QTest::keyClick(dlg.Edit1, Qt::Key_Return);
  EXPECT_FALSE(dlg.OK);
  EXPECT_TRUE(dlg.isVisible());
  // The field now holds three blanks and an x. One visible character is enough.
  QTest::keyClicks(dlg.Edit1, QStringLiteral("x"));
  QTest::keyClick(dlg.Edit1, Qt::Key_Return);
  EXPECT_TRUE(dlg.OK);
  EXPECT_FALSE(dlg.isVisible());
}

// The name prompt is as tall as its question: the field right under the last line, the buttons
// under the field and the reason line, nothing overlapping and no empty band, for a one-line
// question and for one of many lines.
TEST_F(FormYesNoTest, TextInputFieldFollowsItsPrompt) {
  const QString sentence = QStringLiteral("The arrangement of the desktop icons is saved under this name. ");
  const QStringList prompts{QStringLiteral("<b>Name</b>"), QStringLiteral("<b>Name of the save point</b><br>") + sentence,
                            QStringLiteral("<b>Name</b><br>") + sentence.repeated(8)};
  for (const QString& prompt : prompts) {
    TForm_Edit dlg;
    dlg.setPrompt(prompt);
    dlg.show();
    const QRect text = dlg.HTMLabel_Text->geometry();
    const QRect edit = dlg.Edit1->geometry();
    const QRect reason = dlg.Label_Reason->geometry();
    const QRect ok = dlg.Button_Ok->geometry();
    // heightForWidth() is what the wrapped text needs at this width; a smaller label would cut its
    // last lines.
    EXPECT_GE(text.height(), dlg.HTMLabel_Text->heightForWidth(text.width())) << qPrintable(prompt);
    EXPECT_GT(edit.top(), text.bottom()) << qPrintable(prompt);
    EXPECT_LE(edit.top() - text.bottom(), 16) << qPrintable(prompt);
    EXPECT_GT(reason.top(), edit.bottom()) << qPrintable(prompt);
    EXPECT_GT(ok.top(), reason.bottom()) << qPrintable(prompt);
    EXPECT_EQ(dlg.Button_Abort->y(), ok.y()) << qPrintable(prompt);
    // Bounds the room between field and buttons by the reason line plus 8 px, so that line keeps
    // its place without a gap growing around it.
    EXPECT_LE(ok.top() - edit.bottom(), reason.height() + 8) << qPrintable(prompt);
    EXPECT_TRUE(dlg.rect().contains(ok)) << qPrintable(prompt);
    // Matters most for the one-line question, where the picture may need more height than the text
    // does.
    EXPECT_TRUE(dlg.rect().contains(dlg.Image1->geometry())) << qPrintable(prompt);
    EXPECT_LE(dlg.height() - ok.bottom(), 16) << qPrintable(prompt);
    // The background has to grow with the dialog, or a long question would show an unpainted
    // strip.
    EXPECT_EQ(dlg.Image_Background->geometry(), dlg.rect()) << qPrintable(prompt);
  }
}

TEST_F(FormYesNoTest, FileNameFilterSwallowsTypedCharactersOnly) {
  struct Case {
    const char* typed;
    const char* expected;
  };
  // In the last case nine refused characters in a row, the dollar sign among them, stand between x
  // and y; the other keys still get through.
  for (const Case c : {Case{"a:b", "ab"}, Case{"a*b", "ab"}, Case{"x$/\\?\"<>|*y", "xy"}}) {
    TForm_Edit dlg;
    dlg.FLAG_MUST_BE_VALID_FOR_FILENAMES = true;
    dlg.show();
    // Sends one key event per character, which is the way the filter watches.
    QTest::keyClicks(dlg.Edit1, QString::fromLatin1(c.typed));
    EXPECT_EQ(dlg.Edit1->text(), QString::fromLatin1(c.expected)) << c.typed;
  }
  // Pasted (set) text is not filtered.
  TForm_Edit dlg;
  dlg.FLAG_MUST_BE_VALID_FOR_FILENAMES = true;
  dlg.Edit1->setText(QStringLiteral("a:b"));
  EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("a:b"));
}

// Names Windows keeps for its devices are no file names, with any extension and in any case;
// names that only begin like one are.
TEST_F(FormYesNoTest, FileNameDialogRefusesDeviceNames) {
  struct Case {
    const char* text;
    bool accepted;
  };
  // What counts is the part before the first dot, without trailing blanks: "prn .ini" gives prn
  // and is refused, "a.con" gives a and passes. The digit after com or lpt must be 1 to 9 and
  // stand alone, so com0 and com10 are ordinary names.
  const Case cases[] = {{"con", false},      {"NUL", false},       {"Com1", false},   {"lpt9", false},
                        {"aux.txt", false},  {"prn .ini", false},  {"CON.a.b", false}, {"console", true},
                        {"com10", true},     {"com0", true},       {"nul_x", true},   {"a.con", true},
                        {"Icons 2", true}};
  for (const Case& c : cases) {
    TForm_Edit dlg;
    dlg.FLAG_MUST_BE_VALID_FOR_FILENAMES = true;
    dlg.Edit1->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(dlg.Button_Ok->isEnabled(), c.accepted) << c.text;
    // A refused name says why, beside the greyed OK.
    const QString reason =
        QString(ProjectMessages::MESSAGE_EDIT_DEVICE_NAME).replace(QStringLiteral("%1"), QString::fromLatin1(c.text).trimmed());
    // isVisibleTo() asks whether the label would show if the dialog did; the dialog is not open
    // yet, so isVisible() would be false in every case.
    EXPECT_EQ(dlg.Label_Reason->isVisibleTo(&dlg), !c.accepted) << c.text;
    EXPECT_EQ(dlg.Label_Reason->toolTip(), c.accepted ? QString() : reason) << c.text;
    // The same confirming answer is queued for good and bad names, so a device name has to be
    // turned down by execute() itself.
    MessageBoxes::setNextAnswer(6);
    EXPECT_EQ(dlg.execute(), c.accepted) << c.text;
  }
  // Elsewhere the dialog takes any text.
  TForm_Edit free;
  // The file name flag is left as the dialog sets it, so a device name is ordinary text here.
  free.Edit1->setText(QStringLiteral("con"));
  EXPECT_TRUE(free.Button_Ok->isEnabled());
}

TEST_F(FormYesNoTest, TextInputRunsThroughTheWrapper) {
  TForm_Edit dlg;
  dlg.Edit1->setText(QStringLiteral("Restore point"));
  // For the input dialog a queued 6 stands for confirming and 7 for aborting.
  MessageBoxes::setNextAnswer(6);
  EXPECT_TRUE(dlg.execute());
  TForm_Edit aborted;
  aborted.Edit1->setText(QStringLiteral("x"));
  MessageBoxes::setNextAnswer(7);
  EXPECT_FALSE(aborted.execute());
  // No desktop and no answer: nobody confirmed.
  TForm_Edit unattended;
  unattended.Edit1->setText(QStringLiteral("x"));
  // The text would be acceptable, yet execute() returns false because no answer was given. A yes
  // must not be assumed here.
  EXPECT_FALSE(unattended.execute());
}

// The question after a failed registry save stands beside the skin's question picture, as
// every question does, is answered as asked, and reads in the interface's language; the log's
// line stays English. So does the word that a held save waits for Wine.
TEST_F(FormYesNoTest, SaveFailureQuestionHasItsIconAndTheInterfaceLanguage) {
  // The stripe holds the skin's pictures and is shared by the process. One that an earlier test
  // loaded is used as it is.
  if (!MainStripe) {
    MainStripe = new TStripeSkinner;
    ASSERT_TRUE(MainStripe->LoadFromStripeFile(QStringLiteral(TRV_APPDATA_DIR "/skins/default/stripe.png")));
  }
  const QPixmap icon = ProgramStart::SaveQuestionIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSize(64, 64));
  struct Case {
    bool english;
    const char* question;
    const char* held;
  };
  // German has to come first: it is the built-in language, and the translation loaded for the
  // second case stays in force until Reset().
  const Case cases[] = {
      {false,
       "Die Änderungen an der Registrierung des Rechners konnten nicht gespeichert werden: Disk full\n\nErneut versuchen?",
       "Disk full\n\nIhre Änderungen bleiben erhalten und werden gespeichert, sobald Wine beendet ist."},
      {true, "The changes to the machine's registry could not be saved: Disk full\n\nTry again?",
       "Disk full\n\nYour changes are kept and saved as soon as Wine ends."},
  };
  testkit::TestMachine machine;
  QFile english(QStringLiteral(TRV_APPDATA_DIR "/translation/en-us.nlang3"));
  ASSERT_TRUE(english.open(QIODevice::ReadOnly));
  machine.writeFile(QStringLiteral("C:\\T\\en-us.nlang3"), english.readAll());
  machine.writeFile(QStringLiteral("C:\\T\\index.txt"), QByteArray());
  // Brings back the built-in texts in case an earlier test has loaded a translation.
  ProjectMessages::Reset();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english ? "English" : "German");
    if (c.english)
      ProjectMessages::Load_Translation_Only(QStringLiteral("C:\\T"), QStringLiteral("en-us"));
    MessageBoxes::clearLog();
    MessageBoxes::setNextAnswer(FormYesNo::ResultNo);
    // No gives false and yes gives true, so the caller can repeat the save for as long as the
    // result is true.
    EXPECT_FALSE(ProgramStart::AskSaveAgain(QStringLiteral("Disk full")));
    MessageBoxes::setNextAnswer(FormYesNo::ResultYes);
    EXPECT_TRUE(ProgramStart::AskSaveAgain(QStringLiteral("Disk full")));
    const QList<MessageBoxes::Shown> shown = MessageBoxes::log();
    ASSERT_EQ(shown.size(), 2);
    for (const MessageBoxes::Shown& s : shown)
      EXPECT_EQ(s.text, QString::fromUtf8(c.question));
    EXPECT_EQ(ProgramStart::SaveHeldText(QStringLiteral("Disk full")), QString::fromUtf8(c.held));
    // Compared with the same English line in both rounds, since the log must not follow the
    // interface's language.
    EXPECT_EQ(ProgramStart::SaveFailedText(QStringLiteral("Disk full")),
              QStringLiteral("The changes to the machine's registry could not be saved: Disk full"));
  }
  // The texts are shared by the process; later tests expect the built-in ones.
  ProjectMessages::Reset();
}
