/*
 * Drives the file association window through its click handlers on a test machine and checks the
 * list, the pending counter, the status texts and the registry. Dialogs do not wait for a user:
 * message boxes and the icon picker take queued answers, and the edit dialog runs a hook that
 * fills its fields and presses a button. The usual path is open, select, mark or edit, then apply.
 * Registry effects are judged by comparing text dumps taken before and after. Answers, log and
 * hooks are global state, so they are cleared around each test.
 */
#include "management/fileassoc/FormFA.h"

#include "foundation/Backup_Registry.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_cmdline.h"
#include "management/fileassoc/FormFA_Edit.h"
#include "management/fileassoc/PickIconDlg.h"
#include "management/fileassoc/tests/FaFixture.h"
#include "platform/ShellNotify.h"
#include "platform/WinReg.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/TestMachine.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

using win::HKEY;

namespace {

// Every key and value below Key, one line each, as a comparable picture of a tree.
void dump(HKEY root, const QString& key, QStringList& out) {
  // A key that cannot be opened adds no lines, so a missing tree and an absent subkey look the
  // same: nothing in the list.
  HKEY k = 0;
  if (win::RegOpenKeyExW(root, key, 0, quib_REG::Reg_ReadAccess(), &k) != win::ERROR_SUCCESS)
    return;
  // Key names are upper-cased, so a key that comes back from a restore in other letter case still
  // compares equal. Value names keep their case.
  out.append(key.toUpper());
  // The index runs up until the enumeration reports anything but success, which is also how the
  // end of the values shows.
  for (win::DWORD i = 0;; ++i) {
    QString name;
    win::DWORD type = 0;
    QByteArray data;
    if (win::RegEnumValueW(k, i, &name, &type, &data) != win::ERROR_SUCCESS)
      break;
    // Type and raw bytes are both in the line, so a REG_EXPAND_SZ rewritten as REG_SZ shows as a
    // difference even when the text is the same.
    out.append(key.toUpper() + u'|' + name + u'|' + QString::number(type) + u'|' + QString::fromLatin1(data.toHex()));
  }
  // The subkey names are collected first and the handle is closed before descending, so only one
  // key is open at a time however deep the tree is.
  QStringList subs;
  for (win::DWORD i = 0;; ++i) {
    QString name;
    if (win::RegEnumKeyExW(k, i, &name, nullptr) != win::ERROR_SUCCESS)
      break;
    subs.append(name);
  }
  win::RegCloseKey(k);
  for (const QString& s : subs)
    dump(root, key + u'\\' + s, out);
}

// Dumps the two roots separately instead of the merged view. The lines do not name their root, so
// a key present in both appears twice, and a machine value copied into the user's classes shows up
// as one line more.
QStringList classes() {
  QStringList out;
  dump(win::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes"), out);
  dump(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Classes"), out);
  // Sorting takes the enumeration order out of the comparison; keys that are deleted and restored
  // may come back in another order.
  out.sort();
  return out;
}

// Pictures the per-user choice keys, which neither applying nor restoring may alter.
QStringList fileExts() {
  QStringList out;
  dump(win::HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts"), out);
  return out;
}

// Returns the names without their dot and sorted, so expectations do not depend on how the tree is
// sorted at the moment.
QStringList visibleExtensions(const TForm_FA& w) {
  QStringList list;
  for (TVirtualNode* node : w.VisibleNodes())
    list.append(w.NodeData(node)->Display_Endung);
  list.sort();
  return list;
}

class FormFA : public ::testing::Test {
protected:
  // Members are built in this order and destroyed in reverse, so the machine exists before the
  // options and before SetUp writes its files.
  testkit::TestMachine machine{fixture()};
  // The window reads its filter lists from the options it reaches.
  testkit::OptionsRoad road;
  void SetUp() override {
    // These two programs must exist: the commands of .mp3 and .txt point to them, and without the
    // files both types would be marked defective, giving 5 instead of the 3 that FilterEntries
    // expects.
    machine.writeFile(QStringLiteral("C:\\Program Files\\Player\\player.exe"), "MZ");
    machine.writeFile(QStringLiteral("C:\\Program Files\\Editor\\edit.exe"), "MZ");
    quib_apptools2::Detect();
    quib_cmdline::CmdLine_LoadPathFolders();
    // A queued answer left over from an earlier test would otherwise answer the first box of this
    // one, and old log entries would spoil the counts.
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    platform::ShellNotify::clearRecorded();
    TForm_FA_Edit::ShowModalHook = nullptr;
  }
  void TearDown() override {
    MessageBoxes::clearAnswers();
    TForm_FA_Edit::ShowModalHook = nullptr;
  }
  std::unique_ptr<TForm_FA> open() {
    auto w = std::make_unique<TForm_FA>();
    // The starter timer is switched off and the list is loaded by a direct refresh, so the rows
    // are there when open returns and no timer can start a load in the middle of a test.
    w->QuibThreadTimer_Starter->setEnabled(false);
    w->resize(900, 600);
    w->AdvToolBarButton_RefreshClick();
    return w;
  }
  // The edit dialog answers with these texts (or cancels).
  void answerEdit(const QString& command, const QString& icon, bool ok = true) {
    // The texts are captured by copy because the hook runs later, inside the edit click. It stays
    // installed until it is replaced or cleared, so each further edit gets the same answer.
    TForm_FA_Edit::ShowModalHook = [=](TForm_FA_Edit& d) {
      d.Edit_Command->setText(command);
      d.Edit_IconFile->setText(icon);
      ok ? d.Button_OkClick() : d.Button_CancelClick();
    };
  }
  // Takes key names with their dot, unlike visibleExtensions. The new selection replaces the old
  // one.
  void select(TForm_FA& w, const QStringList& exts) {
    QList<TVirtualNode*> nodes;
    for (const QString& e : exts)
      nodes.append(w.NodeOfExtension(e));
    w.SelectNodes(nodes);
  }
};

} // namespace

TEST_F(FormFA, FilterEntries) {
  TOptionsControls* options = road.options();
  // The spaces are deliberate: Filter removes them and upper-cases the text before splitting, so
  // this list becomes MP3, OGG and OGA.
  options->Edit_FA_Filter3->setText(QStringLiteral(" mp3, ogg,oga "));
  options->Edit_FA_Filter5->clear();
  auto w = open();
  const int all = w->VisibleNodes().size();
  // The fixture has fourteen extensions outside the skip list. The check makes sure that the later
  // comparisons with the full count are not made on an almost empty list.
  ASSERT_GT(all, 10);
  EXPECT_EQ(w->Label_FA_Total->text(), QString::number(all));
  // The three are .dw and .empty, which have no command, format or icon, and .gone, whose program
  // is missing. The program of .sysgone is not there either, but commands under System32 are
  // exempt from the check.
  EXPECT_EQ(w->Label_FA_Defekt->text(), QStringLiteral("3"));

  // The entry number selects the option field of the same number, here Edit_FA_Filter3.
  w->ComboBoxEx_Filter->setCurrentIndex(3);
  EXPECT_EQ(visibleExtensions(*w), (QStringList{QStringLiteral("mp3"), QStringLiteral("oga"), QStringLiteral("ogg")}));
  // An empty user list shows everything.
  w->ComboBoxEx_Filter->setCurrentIndex(5);
  EXPECT_EQ(w->VisibleNodes().size(), all);
  // Defective only, and a search narrows them further.
  w->ComboBoxEx_Filter->setCurrentIndex(6);
  EXPECT_EQ(visibleExtensions(*w), (QStringList{QStringLiteral("dw"), QStringLiteral("empty"), QStringLiteral("gone")}));
  // The capitals show that the search ignores case, and it works on top of the defective filter
  // instead of replacing it.
  w->CurvyEdit_Filter->setText(QStringLiteral("GONE"));
  EXPECT_EQ(visibleExtensions(*w), QStringList{QStringLiteral("gone")});
  // The search covers format and command too.
  w->ComboBoxEx_Filter->setCurrentIndex(0);
  // The word occurs only in the open command of .rtf, whose default verb, print, has no command of
  // its own.
  w->CurvyEdit_Filter->setText(QStringLiteral("wordpad"));
  EXPECT_EQ(visibleExtensions(*w), QStringList{QStringLiteral("rtf")});
  w->CurvyEdit_Filter->clear();
  EXPECT_EQ(w->VisibleNodes().size(), all);

  // A selection that the filter hides is cleared.
  select(*w, {QStringLiteral(".mp3")});
  EXPECT_TRUE(w->QuibButton_Edit->isEnabled());
  w->ComboBoxEx_Filter->setCurrentIndex(6);
  EXPECT_TRUE(w->SelectedNodes().isEmpty());
  EXPECT_FALSE(w->QuibButton_Edit->isEnabled());
  EXPECT_EQ(w->HTMLabel_Status->HTMLText(), ProjectMessages::MESSAGEHTML_FA_PLEASESELECT);

  // Changed only.
  w->ComboBoxEx_Filter->setCurrentIndex(0);
  select(*w, {QStringLiteral(".doc"), QStringLiteral(".rtf")});
  // Deleting only marks the rows; nothing is written before Apply. The mark alone makes is_Changed
  // true, which is what the next filter entry looks for.
  w->AdvGlowButton_DeleteClick();
  w->ComboBoxEx_Filter->setCurrentIndex(7);
  EXPECT_EQ(visibleExtensions(*w), (QStringList{QStringLiteral("doc"), QStringLiteral("rtf")}));
  // Entry 1 with its list.
  options->Edit_FA_Filter1->setText(QStringLiteral("xyz"));
  w->ComboBoxEx_Filter->setCurrentIndex(1);
  EXPECT_EQ(visibleExtensions(*w), QStringList{QStringLiteral("xyz")});
}

TEST_F(FormFA, RemoveUndoAndEditKeepTheCounter) {
  auto w = open();
  select(*w, {QStringLiteral(".mp3"), QStringLiteral(".doc")});
  w->AdvGlowButton_DeleteClick();
  // The counter holds rows, not actions, so a row with several changes must add one only.
  EXPECT_EQ(w->FA->Changed, 2);
  EXPECT_EQ(w->Label_FA_Changes->text(), QStringLiteral("2"));
  EXPECT_TRUE(w->QuibButton_Apply->isEnabled());
  // Removing again counts nothing twice.
  w->AdvGlowButton_DeleteClick();
  EXPECT_EQ(w->FA->Changed, 2);

  // A node marked for removal can still be edited (double-click); it stays counted once.
  select(*w, {QStringLiteral(".mp3")});
  EXPECT_FALSE(w->QuibButton_Edit->isEnabled());
  EXPECT_EQ(w->HTMLabel_Status->HTMLText(), ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_REMOVE_QX15);
  answerEdit(QStringLiteral("x.exe"), QString());
  // The handler is called directly because the button is disabled for a row marked for removal.
  // The edit goes in, but the mark stays and the total remains 2.
  w->AdvGlowButton_EditClick();
  EXPECT_EQ(w->FA->Changed, 2);
  EXPECT_TRUE(w->NodeData(w->NodeOfExtension(QStringLiteral(".mp3")))->RemoveThis);

  // Undo clears the mark and counts the node out.
  w->AdvGlowButton_ReverseClick();
  // Only .mp3 is selected, so the removal of .doc stays pending and is the 1 that the counts below
  // start from.
  EXPECT_EQ(w->FA->Changed, 1);
  // This points at the live row data, so later edits are visible through it. A refresh refills the
  // rows and must not happen while it is in use.
  const TTreeData_FA* mp3 = w->NodeData(w->NodeOfExtension(QStringLiteral(".mp3")));
  EXPECT_FALSE(mp3->RemoveThis);
  EXPECT_EQ(mp3->Command, mp3->Orginal_Command);
  EXPECT_FALSE(w->QuibButton_Reverse->isEnabled());

  // The same texts written back count as Cancel.
  answerEdit(mp3->Command.toUpper(), mp3->IconFile_FullString);
  w->AdvGlowButton_EditClick();
  EXPECT_EQ(w->FA->Changed, 1);
  // A real edit counts once; editing it back to the original counts it out.
  answerEdit(QStringLiteral("\"C:\\new.exe\" \"%1\""), mp3->IconFile_FullString);
  w->AdvGlowButton_EditClick();
  EXPECT_EQ(w->FA->Changed, 2);
  answerEdit(QStringLiteral("\"C:\\newer.exe\" \"%1\""), mp3->IconFile_FullString);
  w->AdvGlowButton_EditClick();
  EXPECT_EQ(w->FA->Changed, 2);
  EXPECT_EQ(w->HTMLabel_Status->HTMLText(), ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_CHANGED_QX15);
  answerEdit(mp3->Orginal_Command, mp3->Orginal_IconFile_FullString);
  w->AdvGlowButton_EditClick();
  EXPECT_EQ(w->FA->Changed, 1);
  // Cancel changes nothing.
  answerEdit(QStringLiteral("y.exe"), QString(), false);
  w->AdvGlowButton_EditClick();
  EXPECT_EQ(w->FA->Changed, 1);
  EXPECT_EQ(w->Label_FA_Changes->text(), QStringLiteral("1"));
}

TEST_F(FormFA, StatusTextsAndEscaping) {
  // The keys are written before the window opens, because the list is read only once, in open. The
  // System32 path keeps the type from being marked defective although no such program exists.
  ASSERT_TRUE(quib_REG::Reg_WriteString(win::HKEY_CLASSES_ROOT, QStringLiteral(".<b>x"), QString(), QStringLiteral("bx")));
  ASSERT_TRUE(quib_REG::Reg_WriteString(win::HKEY_CLASSES_ROOT, QStringLiteral("bx\\shell\\open\\command"), QString(),
                                        QStringLiteral("C:\\windows\\system32\\<i>.exe %1")));
  auto w = open();
  select(*w, {QStringLiteral(".<b>x")});
  const QString status = w->HTMLabel_Status->HTMLText();
  // Registry text is shown in a label that understands HTML, so markup in a name or command has to
  // arrive escaped and be displayed as plain characters.
  EXPECT_TRUE(status.contains(QStringLiteral(".&lt;b&gt;x"))) << qPrintable(status);
  EXPECT_TRUE(status.contains(QStringLiteral("&lt;i&gt;.exe"))) << qPrintable(status);
  EXPECT_TRUE(status.startsWith(ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_OK));

  select(*w, {QStringLiteral(".gone")});
  EXPECT_TRUE(w->HTMLabel_Status->HTMLText().startsWith(ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_MISSINGEXE));
  select(*w, {QStringLiteral(".empty")});
  EXPECT_TRUE(w->HTMLabel_Status->HTMLText().startsWith(ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_NODATA));
  // This type has a display name but no command: it is not defective, and the status shows the
  // placeholder alone.
  select(*w, {QStringLiteral(".ogg")});
  EXPECT_EQ(w->HTMLabel_Status->HTMLText(), ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_PLACEHOLDER);
  // A type of the user's own classes is not "OK": Wine does not see it.
  select(*w, {QStringLiteral(".txt")});
  EXPECT_TRUE(w->HTMLabel_Status->HTMLText().startsWith(ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_USERCLASSES))
      << qPrintable(w->HTMLabel_Status->HTMLText());
  EXPECT_FALSE(w->HTMLabel_Status->HTMLText().contains(ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_OK));
  // Both conditions meet here, a key in the user's classes and no command, so the two messages
  // appear one below the other, the user classes first.
  select(*w, {QStringLiteral(".both")});
  EXPECT_EQ(w->HTMLabel_Status->HTMLText(), ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_USERCLASSES + QStringLiteral("<br>") +
                                                ProjectMessages::MESSAGEHTML_FA_SELECTEDINFO_PLACEHOLDER);
  // With two rows selected the status gives only their number. Editing needs a single row, while
  // deleting works on several.
  select(*w, {QStringLiteral(".ogg"), QStringLiteral(".mp3")});
  EXPECT_EQ(w->HTMLabel_Status->HTMLText(), ProjectMessages::Counted(ProjectMessages::MESSAGEHTML_FA_MULTISELECT, 2));
  EXPECT_FALSE(w->QuibButton_Edit->isEnabled());
  EXPECT_TRUE(w->QuibButton_Delete->isEnabled());
}

TEST_F(FormFA, ApplyWithNothingPendingAsksNothing) {
  auto w = open();
  const QStringList before = classes();
  w->AdvGlowButton_ApplyClick();
  // An empty log shows that not even the question was asked; the checks below show that neither
  // the registry nor the shell was touched.
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(classes(), before);
  EXPECT_TRUE(platform::ShellNotify::recorded().isEmpty());
}

TEST_F(FormFA, NoBackupNoWrite) {
  // A file where the backup folder belongs: no backup can be made.
  machine.writeFile(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), "x");
  auto w = open();
  select(*w, {QStringLiteral(".mp3")});
  w->AdvGlowButton_DeleteClick();
  // Taken after the delete click, which is still pending at this point, so any difference can only
  // come from Apply.
  const QStringList before = classes();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w->AdvGlowButton_ApplyClick();
  EXPECT_EQ(classes(), before);
  // The first entry is the question answered with Yes, the second the error message.
  ASSERT_EQ(MessageBoxes::log().size(), 2);
  EXPECT_EQ(MessageBoxes::log().at(1).kind, QStringLiteral("System"));
  EXPECT_EQ(MessageBoxes::log().at(1).text,
            QStringLiteral("Error creating backup-file! Operation aborted.\r\nPossible causes:\r\n- Disk full\r\n"
                           "-Insufficient rights\r\n- Operation blocked by another Software (Security-Software)"));
  // The change stays pending after the abort, so the user's work is not lost.
  EXPECT_EQ(w->FA->Changed, 1);
}

TEST_F(FormFA, ApplyThenRestoreGivesTheRegistryBack) {
  // Both pictures are taken before the window exists, since the restore at the end has to lead
  // back to exactly this state.
  const QStringList before = classes();
  const QStringList extsBefore = fileExts();
  auto w = open();
  // A removal, a command edit (user class), an icon edit, a new format for an extension
  // without one, and an icon on an extension in both roots.
  select(*w, {QStringLiteral(".gone")});
  w->AdvGlowButton_DeleteClick();
  select(*w, {QStringLiteral(".txt")});
  // The format of .txt in the user's classes has no icon, so the empty icon text equals the
  // original and only the command changes.
  answerEdit(QStringLiteral("\"C:\\Program Files\\Other\\o.exe\" \"%1\""), QString());
  w->AdvGlowButton_EditClick();
  select(*w, {QStringLiteral(".doc")});
  // The command is passed back as it is, which leaves the icon as the only change; Write then
  // creates the DefaultIcon key below docfile.
  answerEdit(w->NodeData(w->NodeOfExtension(QStringLiteral(".doc")))->Command, QStringLiteral("C:\\icons\\d.ico,3"));
  w->AdvGlowButton_EditClick();
  select(*w, {QStringLiteral(".empty")});
  // .empty has no format key, so Write has to create one. Its name is the extension plus \"file\",
  // which gives the emptyfile checked below.
  answerEdit(QStringLiteral("e.exe \"%1\""), QStringLiteral("e.exe,0"));
  w->AdvGlowButton_EditClick();
  ASSERT_EQ(w->FA->Changed, 4);

  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w->AdvGlowButton_ApplyClick();
  EXPECT_EQ(w->FA->Changed, 0);
  EXPECT_EQ(w->Label_FA_Changes->text(), QStringLiteral("0"));
  EXPECT_EQ(MessageBoxes::log().size(), 1);  // the question only
  // One notification covers the whole run; it is not sent per row.
  EXPECT_EQ(platform::ShellNotify::recorded(), QList<win::LONG>{win::SHCNE_ASSOCCHANGED});
  // Read anew: the changes are the registry's state now.
  EXPECT_EQ(w->NodeOfExtension(QStringLiteral(".gone")), nullptr);
  EXPECT_EQ(w->NodeData(w->NodeOfExtension(QStringLiteral(".empty")))->Key_Format, QStringLiteral("emptyfile"));
  EXPECT_EQ(w->NodeData(w->NodeOfExtension(QStringLiteral(".doc")))->IconFile_FullString, QStringLiteral("C:\\icons\\d.ico,3"));
  EXPECT_NE(classes(), before);
  EXPECT_EQ(fileExts(), extsBefore);

  TBackups store;
  store.Read_Backups();
  // The four rows share one backup file, so the store lists a single entry. Its display text is
  // the number of rows written.
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row(0).Modul, QStringLiteral("FA"));
  EXPECT_EQ(store.Row(0).Action, QStringLiteral("FA_CHANGED"));
  EXPECT_EQ(store.Row(0).Display, QStringLiteral("4"));
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  const QStringList after = classes();
  // Equality also requires that what Apply added is gone again: the emptyfile key, the default
  // value of .empty and the icon key of docfile. The backup records these as absent for that
  // purpose.
  EXPECT_EQ(after, before);
  if (after != before) {
    // The lines from here on only explain a failure. The two sizes matter because the searches
    // below cannot see a line that merely occurs once more or once less.
    ADD_FAILURE() << after.size() << " lines, before " << before.size();
    for (int i = 0; i < qMin(after.size(), before.size()); ++i)
      if (after.at(i) != before.at(i)) {
        ADD_FAILURE() << "first difference: " << qPrintable(after.at(i)) << " / " << qPrintable(before.at(i));
        break;
      }
    for (const QString& l : after)
      if (!before.contains(l))
        ADD_FAILURE() << "added: " << qPrintable(l);
    for (const QString& l : before)
      if (!after.contains(l))
        ADD_FAILURE() << "lost: " << qPrintable(l);
  }
  EXPECT_EQ(fileExts(), extsBefore);
}

// A plain TEST, because the FormFA fixture always builds a writable machine. The setup and the
// final clearing of answers are therefore done by hand.
TEST(FormFAReadOnly, EveryWriteFailsIsCountedAndReported) {
  testkit::TestMachine machine(fixture(true));
  quib_apptools2::Detect();
  MessageBoxes::clearAnswers();
  MessageBoxes::clearLog();
  TForm_FA w;
  w.QuibThreadTimer_Starter->setEnabled(false);
  w.AdvToolBarButton_RefreshClick();
  w.SelectNodes({w.NodeOfExtension(QStringLiteral(".mp3")), w.NodeOfExtension(QStringLiteral(".doc")),
                 w.NodeOfExtension(QStringLiteral(".empty"))});
  w.AdvGlowButton_DeleteClick();
  // Marking works on a read-only machine too, as it changes only the rows in memory.
  ASSERT_EQ(w.FA->Changed, 3);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.AdvGlowButton_ApplyClick();
  const auto log = MessageBoxes::log();
  ASSERT_EQ(log.size(), 2);
  // The failures are gathered into one message with their number, so three failed rows give one
  // box after the question and not three.
  EXPECT_EQ(log.at(1).text, ProjectMessages::Counted(ProjectMessages::MESSAGEHTML_FA_UNABLE_TO_WRITE, 3));
  // Read again: all three are still there, nothing pending.
  EXPECT_EQ(w.FA->Changed, 0);
  EXPECT_NE(w.NodeOfExtension(QStringLiteral(".mp3")), nullptr);
  EXPECT_NE(w.NodeOfExtension(QStringLiteral(".empty")), nullptr);
  MessageBoxes::clearAnswers();
}

TEST_F(FormFA, TypeAheadSelects) {
  auto w = open();
  // Type-ahead takes the first match in the order shown, so the order has to be fixed before the
  // keys are checked.
  w->VirtualDrawTree_FA->SortTree(0, Qt::AscendingOrder);
  qint64 now = 50000;
  // The replaced clock reads the local variable by reference, so the test moves time forward by
  // changing it and never has to wait.
  w->FA->Clock = [&now] { return now; };
  // Yields an empty string unless exactly one row is selected, so a missing or multiple selection
  // fails the comparison.
  auto selected = [&] {
    const auto nodes = w->SelectedNodes();
    return nodes.size() == 1 ? w->NodeData(nodes.first())->Display_Endung : QString();
  };
  w->TypeAhead(u'm');
  // Gaps of 100 ms are below the limit of 1000, so the three keys add up to \"mp3\".
  now += 100;
  w->TypeAhead(u'p');
  now += 100;
  w->TypeAhead(u'3');
  EXPECT_EQ(selected(), QStringLiteral("mp3"));
  now += 2000;
  // After the pause the search starts anew with \"s\". Both self and sysgone match, and self comes
  // first in ascending order.
  w->TypeAhead(u's');
  EXPECT_EQ(selected(), QStringLiteral("self"));
  // Exactly 1000 ms already counts as a pause. Without the reset the search text would be \"sr\",
  // which matches no row, and self would stay selected.
  now += 1000;
  w->TypeAhead(u'r');
  EXPECT_EQ(selected(), QStringLiteral("rtf"));
}

TEST_F(FormFA, EditDialogPickers) {
  // The path of a small library with two icons, set by the build; it is empty when the library
  // could not be built, and the icon part is then skipped.
  const QString dll = QStringLiteral(TRV_FA_TWO_ICON_DLL_OR_EMPTY);
  TFA_IconCache icons;
  TForm_FA_Edit d(nullptr, &icons);
  // The picker is a static member that TearDown does not reset, so the test puts the old one back
  // itself before it can skip.
  const auto pickProgram = TForm_FA_Edit::PickProgram;
  TForm_FA_Edit::PickProgram = [](QWidget*) { return QStringLiteral("C:\\Program Files\\Player\\player.exe"); };
  d.Button_CommandClick();
  // The chosen path is put in quotes, as it may contain spaces, and the file placeholder is added
  // in quotes of its own.
  EXPECT_EQ(d.Edit_Command->text(), QStringLiteral("\"C:\\Program Files\\Player\\player.exe\" \"%1\""));
  TForm_FA_Edit::PickProgram = pickProgram;
  if (dll.isEmpty())
    GTEST_SKIP() << "no mingw-w64";
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\icons")));
  // The library is copied into the machine's drive so that it can be reached by a Windows path
  // like any other icon file.
  QFile::copy(dll, machine.hostPath(QStringLiteral("C:\\icons\\two.dll")));
  d.Edit_IconFile->setText(QStringLiteral("C:\\icons\\two.dll,0"));
  MessageBoxes::setNextAnswer(1);  // the second icon
  d.Button_IconClick();
  // The answer 1 is a row of the picker, comes back from Run as the index, and replaces the 0
  // after the comma.
  EXPECT_EQ(d.Edit_IconFile->text(), QStringLiteral("C:\\icons\\two.dll,1"));
  EXPECT_FALSE(d.Image_Icon->Picture().isNull());
  EXPECT_EQ(MessageBoxes::log().last().kind, QStringLiteral("PickIcon"));
  MessageBoxes::setNextAnswer(-1);  // cancelled
  d.Button_IconClick();
  // After a cancel Run leaves file and index alone, so the text from the first pick remains.
  EXPECT_EQ(d.Edit_IconFile->text(), QStringLiteral("C:\\icons\\two.dll,1"));
}

TEST_F(FormFA, IconsAreReadOncePerFileIndexAndSize) {
  const QString dll = QStringLiteral(TRV_FA_TWO_ICON_DLL_OR_EMPTY);
  if (dll.isEmpty())
    GTEST_SKIP() << "no mingw-w64";
  QDir().mkpath(machine.hostPath(QStringLiteral("C:\\icons")));
  QFile::copy(dll, machine.hostPath(QStringLiteral("C:\\icons\\two.dll")));
  // A negative number after the comma names an icon by its resource ID rather than its position,
  // so this also checks that such IDs go through the cache.
  ASSERT_TRUE(quib_REG::Reg_WriteString(win::HKEY_CLASSES_ROOT, QStringLiteral("mp3file\\DefaultIcon"), QString(),
                                        QStringLiteral("C:\\icons\\two.dll,-7")));
  auto w = open();
  w->show();
  QCoreApplication::processEvents();
  select(*w, {QStringLiteral(".mp3")});
  // The starting value is taken after the window was painted and the row selected, when the icon
  // has already been read; everything after this must come from the cache.
  const int reads = w->Icons.FileReads();
  EXPECT_GT(reads, 0);
  const QImage first = w->Icons.FileIcon(QStringLiteral("C:\\icons\\two.dll"), -7, 16);
  EXPECT_FALSE(first.isNull());
  // The green centre pixel tells the wanted icon from the other one in the library.
  EXPECT_EQ(first.pixelColor(8, 8), QColor(0, 255, 0));
  w->VirtualDrawTree_FA->viewport()->repaint();
  w->repaint();
  // The path differs only in letter case and has to find the same cache entry, as Windows paths
  // ignore case.
  w->Icons.FileIcon(QStringLiteral("c:\\ICONS\\two.dll"), -7, 16);
  EXPECT_EQ(w->Icons.FileReads(), reads);
}

TEST_F(FormFA, Screenshots) {
  const QString dll = QStringLiteral(TRV_FA_TWO_ICON_DLL_OR_EMPTY);
  // Without the library the pictures are still made, only without its icons.
  if (!dll.isEmpty()) {
    QDir().mkpath(machine.hostPath(QStringLiteral("C:\\icons")));
    QFile::copy(dll, machine.hostPath(QStringLiteral("C:\\icons\\two.dll")));
    quib_REG::Reg_WriteString(win::HKEY_CLASSES_ROOT, QStringLiteral("mp3file\\DefaultIcon"), QString(),
                              QStringLiteral("C:\\icons\\two.dll,1"));
    quib_REG::Reg_WriteString(win::HKEY_CLASSES_ROOT, QStringLiteral("docfile\\DefaultIcon"), QString(),
                              QStringLiteral("C:\\icons\\two.dll,0"));
  }
  auto w = open();
  w->resize(1000, 560);
  w->show();
  select(*w, {QStringLiteral(".rtf")});
  // One row marked for removal and one edited row bring both kinds of pending change into the
  // picture.
  w->AdvGlowButton_DeleteClick();
  select(*w, {QStringLiteral(".doc")});
  answerEdit(QStringLiteral("C:\\windows\\system32\\changed.exe \"%1\""), QStringLiteral("C:\\icons\\two.dll,0"));
  w->AdvGlowButton_EditClick();
  select(*w, {QStringLiteral(".mp3")});
  QCoreApplication::processEvents();
  const QString dir = QStringLiteral(TRV_FA_TEST_OUTPUT_DIR);
  EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/Form_FA.png")));

  // The dialog is filled by hand because it is shown directly and not opened from a row. It
  // borrows the window's icon cache and, being declared later, is destroyed before the window.
  TForm_FA_Edit edit(nullptr, &w->Icons);
  edit.Label_Endung->setText(QStringLiteral(".mp3"));
  edit.Label_Format->setText(QStringLiteral("MP3 Audio"));
  edit.Image_Icon->setPicture(w->Image_InfoBar->Picture());
  edit.Edit_Command->setText(QStringLiteral("\"C:\\Program Files\\Player\\player.exe\" \"%1\""));
  edit.Edit_IconFile->setText(QStringLiteral("C:\\icons\\two.dll,1"));
  edit.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(edit.grab().save(dir + QStringLiteral("/Form_FA_Edit.png")));

  TPickIconDlg pick(nullptr, &w->Icons);
  // Index 1 selects the second icon, so the picture also shows a selection other than the default.
  pick.ShowFile(QStringLiteral("C:\\icons\\two.dll"), 1);
  pick.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(pick.grab().save(dir + QStringLiteral("/PickIconDlg.png")));
}
