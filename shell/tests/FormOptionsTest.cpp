/*
 * Runs the options dialog against a test machine with its own registry and files, and checks both
 * directions: what a dialog shows for given stored data, and what a save leaves behind. Most tests
 * follow one path: prepare files or registry values, make a dialog, which loads them as it is
 * built, change its controls, call SAVE_OPTIONS, then read the store directly or make a second
 * dialog. Message boxes are answered in advance and read back from a log, and file pickers and the
 * filter editor are static hooks, so no test waits for a person. The later tests cover showing,
 * naming for screen readers, and failed file access.
 */
#include "shell/FormOptions.h"

#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/contextmenusupport.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "shell/FormQX7.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_OptionsLists.h"
#include "tests/testkit/BarLayout.h"
#include "tests/testkit/TestMachine.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QPointer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using OptionsLists::DataFile;

namespace {

const win::HKEY HKLM = win::HKEY_LOCAL_MACHINE;

// These three read the options key directly rather than through the dialog, so a mistake made
// alike in saving and loading cannot hide. Use optExists to prove that a value was not written,
// since a number read back does not say whether the value is there.
QString optStr(const QString& name) { return quib_REG::Reg_ReadString(HKLM, global::OptionsKey, name); }
qint32 optInt(const QString& name) { return quib_REG::Reg_ReadInteger(HKLM, global::OptionsKey, name); }
bool optExists(const QString& name) { return quib_REG::Reg_ValueExists(HKLM, global::OptionsKey, name); }

// Holds the machine and the answers for the pickers. Dialogs made in a test body are destroyed
// before TearDown and before the machine goes, so they may use both until the end of the test.
class OptionsDialog : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  // Answers for the folder picker, used up one per call from the front. An empty queue gives an
  // empty string, which stands for a cancelled pick.
  QStringList folders;
  // The answer for the file picker: a single call takes the whole list and leaves it empty, so it
  // has to be filled again before each pick.
  QStringList files;

  void SetUp() override {
    quib_apptools2::Detect();
    OptionsLists::EnsureDataFolder();
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    // The hook is a static member and the lambda holds this fixture's address, so it must be set
    // anew for each test; one left from an earlier fixture would point to a destroyed object.
    TForm_Options::PickFolder = [this](QWidget*, platform::MachineBounds::Purpose) { return folders.isEmpty() ? QString() : folders.takeFirst(); };
    TForm_Options::PickFiles = [this](QWidget*) { return std::exchange(files, {}); };
  }
  // Free drops the shared instance that the main window's options button works with. Dialogs from
  // make() belong to the test that made them. Answers left over are cleared so that they cannot
  // reach the next test's boxes.
  void TearDown() override {
    FormOptions::Free();
    MessageBoxes::clearAnswers();
  }
  void write(const QString& name, const QByteArray& bytes) { machine.writeFile(DataFile(name), bytes); }
  QByteArray read(const QString& name) { return machine.readFile(DataFile(name)); }
  bool exists(const QString& name) { return QFile::exists(machine.hostPath(DataFile(name))); }
  // The constructor loads the stored options, so files and registry values must be written before
  // this call. The caller owns the dialog; the delay is set to 0 so that the second save after OK
  // does not hold a test up.
  std::unique_ptr<TForm_Options> make() {
    auto f = std::make_unique<TForm_Options>();
    f->OkSecondSaveDelayMs = 0;
    return f;
  }
  QStringList items(QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
      out << l->item(i)->text();
    return out;
  }
  QStringList tabs(TForm_Options& f) {
    QStringList out;
    for (int i = 0; i < f.AdvOfficeTabSet1->count(); ++i)
      out << f.AdvOfficeTabSet1->tabText(i);
    return out;
  }
};

} // namespace

// With no registry values, the controls keep the states of their design. Only the default
// empty-folder file is written here, not the user's own, so the two rows in that list prove the
// fallback.
TEST_F(OptionsDialog, FreshInstallShowsDesignStatesAndBuiltInLists) {
  write(u"DC-EmptyFolders_default.txt"_s, "C:\\Temp*100\r\nC:\\Old*3\r\n");
  auto f = make();
  EXPECT_TRUE(f->CheckBox_OCO_IC->isChecked());
  EXPECT_TRUE(f->RadioButton_OCO_Methode2_QX19->isChecked());
  EXPECT_TRUE(f->RadioButton_DC_CheckInUse_Clever_QX20->isChecked());
  EXPECT_TRUE(f->RadioButton_Notifications_Show_Duration->isChecked());
  EXPECT_TRUE(f->RadioButton_ExtendedQX20_Prefetch_MinDays->isChecked());
  EXPECT_FALSE(f->CheckBox_IC_IE_Passwords->isChecked());
  EXPECT_EQ(f->AdvSpinEdit_DC_MinAge->value(), 120);
  EXPECT_EQ(f->AdvSpinEdit_Notifications_MinSecs->value(), 15);
  EXPECT_TRUE(f->Edit_FA_Filter1->text().startsWith(u"bmp,cam"_s));
  EXPECT_EQ(f->Edit_DSP_Audio->text(), u"MP3 ; OGG ; WAV ; MID ; WMA"_s);
  EXPECT_EQ(items(f->CheckListBox_DF_FileFormateExclude), QStringList({u"*.dll"_s, u"*.drv"_s, u"*.ocx"_s, u"*.sys"_s}));
  EXPECT_EQ(f->CheckListBox_DF_FileFormateInclude->count(), 11);
  EXPECT_EQ(items(f->ListView_DF_Ausnahmen).size(), 3);
  ASSERT_EQ(f->ListView_DC_EmptyFolders->topLevelItemCount(), 2);
  EXPECT_EQ(f->ListView_DC_EmptyFolders->topLevelItem(1)->text(1), u"3"_s);
  // The stored line "C:\Old*3" splits at the star: the number 3 goes to the second column, and the
  // row comes up unticked.
  EXPECT_EQ(f->ListView_DC_EmptyFolders->topLevelItem(1)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(f->VirtualDrawTree_DC_OwnFilters->Model()->RootNodeCount(), 4);
  EXPECT_EQ(f->ListView_DC_Ausnahmen->count(), 0);
}

// Changes one control of each storage form, saves, checks the raw values, and then checks that a
// second dialog shows the same states. The inner block destroys the first dialog, so nothing can
// be carried over in its controls.
TEST_F(OptionsDialog, EveryValueFormRoundTrips) {
  {
    auto f = make();
    f->CheckBox_OCO_IC->setChecked(false);
    f->CheckBox_IC_IE_Passwords->setChecked(true);
    f->CheckBox_IC_Chrome_Warning->setChecked(false);
    f->CheckBox_Overview_AutoAnalyse->setChecked(true);
    f->AdvSpinEdit_DC_MinAge->setValue(777);
    f->Edit_FA_Filter5->setText(u"xyz,abc"_s);
    f->RadioButton_DC_CheckInUse_Never_QX20->setChecked(true);
    f->RadioButton_Backups_AutoDelete_7->setChecked(true);
    f->RadioButton_OCO_Methode1_QX19->setChecked(true);
    f->CheckBox_Other_Anims_QX26->setChecked(false);
    f->CheckListBox_DF_FileFormateInclude->item(0)->setCheckState(Qt::Unchecked);
    f->SAVE_OPTIONS();
  }
  EXPECT_EQ(optInt(u"CheckBox_OCO_IC"_s), 0);
  EXPECT_EQ(optInt(u"CheckBox_IC_IE_Passwords"_s), 1);
  // The warning boxes are stored inverted and under another name: Chrome's box is unticked, so its
  // hide value is 1, while Firefox's box stays ticked and gives 0. No value may appear under the
  // box's own name.
  EXPECT_EQ(optInt(u"IC_Hide_Message_Chrome"_s), 1);
  EXPECT_EQ(optInt(u"IC_Hide_Message_FireFox"_s), 0);
  EXPECT_FALSE(optExists(u"CheckBox_IC_Chrome_Warning"_s));
  // This one box is kept in the product key instead of the options key, so it is read there, and
  // the next line checks that no copy was left under the box's name.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, global::ProductKey, u"AutoAnalyseOnStart"_s), 1);
  EXPECT_FALSE(optExists(u"CheckBox_Overview_AutoAnalyse"_s));
  EXPECT_EQ(optInt(u"AdvSpinEdit_DC_MinAge"_s), 777);
  EXPECT_EQ(optStr(u"Edit_FA_Filter5"_s), u"xyz,abc"_s);
  // A group of radio buttons is stored as one text value. Its name joins two button names of the
  // group with a hyphen, and its text is the name of the ticked button. Renaming such a button in
  // the dialog therefore breaks stored settings.
  EXPECT_EQ(optStr(u"RadioButton_DC_CheckInUse_Always_QX20-RadioButton_DC_CheckInUse_Never_QX20"_s),
            u"RadioButton_DC_CheckInUse_Never_QX20"_s);
  EXPECT_EQ(optStr(u"RadioButton_Backups_AutoDelete_30-RadioButton_Backups_AutoDelete_Never"_s),
            u"RadioButton_Backups_AutoDelete_7"_s);
  // Nobody touched this group, yet its design choice is written: a save stores the whole state,
  // not only the changes.
  EXPECT_EQ(optStr(u"RadioButton_Notifications_Show_Always-RadioButton_Notifications_Show_Duration"_s),
            u"RadioButton_Notifications_Show_Duration"_s);
  // Unlike the other groups here, this one is stored as a number: method 1 gives 1.
  EXPECT_EQ(optInt(u"OCO_Methode"_s), 1);
  EXPECT_EQ(optInt(u"ShowAnimations"_s), 0);
  // List entries with a tick box get a subkey with one value per entry, named by the pattern. The
  // first entry was unticked above, so "*.avi" reads 0.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, global::OptionsKey + u"\\DF\\FormateInclude"_s, u"*.avi"_s), 0);

  // The store is reopened before the second dialog is made, so the states checked below have to
  // come from what was saved.
  machine.reopen();
  auto f = make();
  EXPECT_FALSE(f->CheckBox_OCO_IC->isChecked());
  EXPECT_TRUE(f->CheckBox_IC_IE_Passwords->isChecked());
  EXPECT_FALSE(f->CheckBox_IC_Chrome_Warning->isChecked());
  EXPECT_TRUE(f->CheckBox_IC_Firefox_Warning->isChecked());
  EXPECT_TRUE(f->CheckBox_Overview_AutoAnalyse->isChecked());
  EXPECT_EQ(f->AdvSpinEdit_DC_MinAge->value(), 777);
  EXPECT_EQ(f->Edit_FA_Filter5->text(), u"xyz,abc"_s);
  EXPECT_TRUE(f->RadioButton_DC_CheckInUse_Never_QX20->isChecked());
  EXPECT_TRUE(f->RadioButton_Backups_AutoDelete_7->isChecked());
  EXPECT_TRUE(f->RadioButton_OCO_Methode1_QX19->isChecked());
  EXPECT_FALSE(f->CheckBox_Other_Anims_QX26->isChecked());
  EXPECT_EQ(f->CheckListBox_DF_FileFormateInclude->item(0)->checkState(), Qt::Unchecked);
}

// Each case stores one odd value and asks the new dialog how it read it. A number of -1 means that
// the text is written instead.
TEST_F(OptionsDialog, StoredValuesThatNameNothingLeaveTheDesignState) {
  struct Case {
    const char* value;
    int number;         // -1: write text
    const char* text;
    std::function<bool(TForm_Options&)> expect;
  };
  // A 2 for a tick box leaves it ticked as designed. A group value naming a button of another
  // group is ignored and does not tick that button either. Button names match without regard to
  // case. For OCO_Methode only 2 selects the second method: 0 and 3 both select the first,
  // although with no stored value at all the second is the default.
  const Case cases[] = {
      {"CheckBox_OCO_IC", 2, nullptr, [](TForm_Options& f) { return f.CheckBox_OCO_IC->isChecked(); }},
      {"RadioButton_DC_CheckInUse_Always_QX20-RadioButton_DC_CheckInUse_Never_QX20", -1, "RadioButton_Start2",
       [](TForm_Options& f) { return f.RadioButton_DC_CheckInUse_Clever_QX20->isChecked() && !f.RadioButton_Start2->isChecked(); }},
      {"RadioButton_DC_CheckInUse_Always_QX20-RadioButton_DC_CheckInUse_Never_QX20", -1,
       "radiobutton_dc_checkinuse_tempONLY_qx20",
       [](TForm_Options& f) { return f.RadioButton_DC_CheckInUse_TempOnly_QX20->isChecked(); }},
      {"OCO_Methode", 0, nullptr, [](TForm_Options& f) { return f.RadioButton_OCO_Methode1_QX19->isChecked(); }},
      {"OCO_Methode", 3, nullptr, [](TForm_Options& f) { return f.RadioButton_OCO_Methode1_QX19->isChecked(); }},
      {"OCO_Methode", 2, nullptr, [](TForm_Options& f) { return f.RadioButton_OCO_Methode2_QX19->isChecked(); }},
  };
  for (const Case& c : cases) {
    // The whole key goes before each case; otherwise the group value or method number of the case
    // before would still be there and decide the result.
    quib_REG::Reg_DeleteKey(HKLM, global::OptionsKey);
    if (c.number >= 0)
      quib_REG::Reg_WriteDWord(HKLM, global::OptionsKey, QLatin1String(c.value), win::DWORD(c.number));
    else
      quib_REG::Reg_WriteString(HKLM, global::OptionsKey, QLatin1String(c.value), QLatin1String(c.text));
    auto f = make();
    EXPECT_TRUE(c.expect(*f)) << c.value << " " << c.number;
  }
}

TEST_F(OptionsDialog, EmptyFolderListSavesAsStoredAndClearingFallsBackToTheDefault) {
  write(u"DC-EmptyFolders_default.txt"_s, "C:\\Default*100\r\n");
  // Six lines load as four rows. The second "C:\A" is an exact repeat and is dropped, so the first
  // one's 105 stays; "c:\a" differs in case and is kept; the line with the unknown variable is
  // dropped. "C:\C" has no number and is saved with 100.
  write(u"DC-EmptyFolders.txt"_s, "C:\\A*105\r\nC:\\B*5\r\nC:\\C\r\nC:\\A*100\r\nc:\\a*100\r\n%NOPE_X%\\Y*100\r\n");
  auto f = make();
  ASSERT_EQ(f->ListView_DC_EmptyFolders->topLevelItemCount(), 4);
  f->SAVE_OPTIONS();
  EXPECT_EQ(read(u"DC-EmptyFolders.txt"_s), QByteArray("C:\\A*105\r\nC:\\B*5\r\nC:\\C*100\r\nc:\\a*100\r\n"));
  // Saving an empty list deletes its file instead of writing an empty one. That is what lets the
  // next load fall back to the default file, so a user cannot keep this list empty.
  f->ListView_DC_EmptyFolders->clear();
  f->SAVE_OPTIONS();
  EXPECT_FALSE(exists(u"DC-EmptyFolders.txt"_s));
  f->LOAD_OPTIONS(true);
  ASSERT_EQ(f->ListView_DC_EmptyFolders->topLevelItemCount(), 1);
  EXPECT_EQ(f->ListView_DC_EmptyFolders->topLevelItem(0)->text(0), u"C:\\Default"_s);
}

TEST_F(OptionsDialog, ExceptionListsKeepWidePathsAndEmptyListsLeaveEmptyFiles) {
  auto f = make();
  files = {u"C:\\Users\\Дмитрий\\a.txt"_s, u"C:\\b.txt"_s};
  f->DC_Ausnahmen_AddFiles();
  folders = {u"D:\\Keep"_s};
  f->DC_Ausnahmen_AddFolder();
  // The folder above was given as "D:\Keep" and is kept with a closing backslash. This pick
  // differs from it only in case, so it adds nothing: two files and one folder make the count of
  // 3.
  folders = {u"d:\\keep\\"_s};
  f->DC_Ausnahmen_AddFolder();  // same folder in another case
  EXPECT_EQ(f->ListView_DC_Ausnahmen->count(), 3);
  f->SAVE_OPTIONS();
  EXPECT_EQ(read(u"DC-Folders2.txt"_s), QByteArray("D:\\Keep\\\r\n"));
  // The Cyrillic path makes the save start the file with a UTF-8 byte order mark. The folder list
  // above holds plain ASCII and is compared whole, so it must have none.
  EXPECT_TRUE(read(u"DC-Files2.txt"_s).startsWith("\xEF\xBB\xBF"));
  auto g = make();
  EXPECT_EQ(g->DummyDC.Ausnahmen_Files,
            QStringList({u"C:\\Users\\Дмитрий\\a.txt"_s, u"C:\\b.txt"_s}));
  g->ListView_DC_Ausnahmen->selectAll();
  g->DC_Ausnahmen_Remove();
  g->SAVE_OPTIONS();
  // An emptied exception list leaves an empty file behind, whereas the empty-folder list has its
  // file deleted. The empty file records that the user wants no exceptions.
  EXPECT_TRUE(exists(u"DC-Files2.txt"_s));
  EXPECT_TRUE(read(u"DC-Files2.txt"_s).isEmpty());
}

// A folder outside the machine that the user picked shows in every folder list as the host
// path it is, while what is saved stays the Windows path as stored, through load and save again.
TEST_F(OptionsDialog, OutsideFoldersShowAsHostPathsAndSaveAsStored) {
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  QDir().mkpath(outside.filePath(u"Keep"_s));
  const QString devices = machine.prefix() + u"/dosdevices/"_s;
  // QFile::link fails when the link name is taken, so an existing z: goes first. With z: leading
  // to the host's root, a folder outside the machine has a Windows path.
  QFile::remove(devices + u"z:"_s);
  ASSERT_TRUE(QFile::link(u"/"_s, devices + u"z:"_s));
  // The temporary folder may itself lie behind a symbolic link. The canonical path is taken so
  // that the text expected below is the one the dialog can work out from the stored path.
  const QString host = QFileInfo(outside.filePath(u"Keep"_s)).canonicalFilePath();
  // For a host folder /tmp/x/Keep the stored form is "Z:\tmp\x\Keep\" and the shown form is
  // "/tmp/x/Keep/". Both end in a separator, and the two must not be mixed up in the checks below.
  const QString stored = platform::WinPath::toWindows(host) + u'\\';
  ASSERT_TRUE(stored.startsWith(u"Z:\\"_s));
  const QString shown = host + u'/';

  auto f = make();
  // Four equal answers, one for each of the four add calls that follow.
  folders = {stored, stored, stored, stored};
  f->DC_Ausnahmen_AddFolder();
  f->DF_Ausnahmen_AddFolder();
  f->DF_SearchIn_Add();
  f->DC_EmptyFolders_Add();
  // Checks one dialog's four lists for the host path. The three plain lists are also searched for
  // entries starting with Z:, which would mean that a stored path was shown unchanged. It is used
  // for the dialog that added the folder and again for the one that loaded it.
  auto shownIn = [&](TForm_Options& g) {
    const QStringList dc = items(g.ListView_DC_Ausnahmen), df = items(g.ListView_DF_Ausnahmen),
                      in = items(g.CheckListBox_DF_SearchIn);
    EXPECT_TRUE(dc.contains(shown)) << dc.join(u',').toStdString();
    EXPECT_TRUE(df.contains(shown)) << df.join(u',').toStdString();
    EXPECT_TRUE(in.contains(shown)) << in.join(u',').toStdString();
    bool empty = false;
    for (int i = 0; i < g.ListView_DC_EmptyFolders->topLevelItemCount(); ++i)
      empty = empty || g.ListView_DC_EmptyFolders->topLevelItem(i)->text(0) == shown;
    EXPECT_TRUE(empty);
    for (const QStringList& l : {dc, df, in})
      for (const QString& t : l)
        EXPECT_FALSE(t.startsWith(u"Z:"_s, Qt::CaseInsensitive)) << t.toStdString();
  };
  shownIn(*f);
  // Added twice: the second is the same stored folder.
  EXPECT_EQ(f->ListView_DC_Ausnahmen->count(), 1);
  f->SAVE_OPTIONS();
  const QByteArray dcFolders = read(u"DC-Folders2.txt"_s);
  const QByteArray emptyFolders = read(u"DC-EmptyFolders.txt"_s);
  EXPECT_TRUE(dcFolders.contains(stored.toUtf8())) << dcFolders.constData();
  EXPECT_TRUE(emptyFolders.contains(QByteArray(stored.toUtf8() + "*"))) << emptyFolders.constData();
  const QString key = global::OptionsKey;
  // These two lists live in the registry, where the folder is the name of the value. So the stored
  // path must be among the names and the shown one must not.
  for (const QString& list : {u"\\DF\\SearchIn"_s, u"\\DF\\Ausnahmen"_s}) {
    QStringList names;
    quib_REG::Reg_GetValueNames(HKLM, key + list, names);
    EXPECT_TRUE(names.contains(stored)) << list.toStdString() << ": " << names.join(u',').toStdString();
    EXPECT_FALSE(names.contains(shown));
  }

  // Loaded again: shown the same, and saved again byte for byte.
  f.reset();
  auto g = make();
  shownIn(*g);
  g->SAVE_OPTIONS();
  EXPECT_EQ(read(u"DC-Folders2.txt"_s), dcFolders);
  EXPECT_EQ(read(u"DC-EmptyFolders.txt"_s), emptyFolders);
  // Removing the shown entry removes the stored one.
  for (int i = 0; i < g->ListView_DC_Ausnahmen->count(); ++i)
    g->ListView_DC_Ausnahmen->item(i)->setSelected(g->ListView_DC_Ausnahmen->item(i)->text() == shown);
  // The rows were selected by their shown text, while the dialog's own list holds stored paths.
  // The removal has to get from one to the other, or the folder would vanish from view and still
  // be saved.
  g->DC_Ausnahmen_Remove();
  EXPECT_FALSE(g->DummyDC.Ausnahmen_Ordner.contains(stored));
}

// The box for one entry is unticked first and the master box after it, which greys the entry's box
// but leaves its state. The save then has two jobs: unregister the extension, and still store the
// entry states for the day the menu is switched on again.
TEST_F(OptionsDialog, ContextMenuSwitchOffUnregistersButStillWritesHideValues) {
  auto f = make();
  f->CheckBox_ShowContextMenu->setChecked(true);
  f->SAVE_OPTIONS();
  EXPECT_TRUE(ShellExt_IsRegistered());
  f->CheckBox_Context_FW->setChecked(false);
  f->CheckBox_ShowContextMenu->setChecked(false);
  EXPECT_FALSE(f->CheckBox_Context_FW->isEnabled());
  f->SAVE_OPTIONS();
  EXPECT_FALSE(ShellExt_IsRegistered());
  const QString key = contextmenusupport::ContextMenusKey();
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, key, u"Hide_FW"_s), 1);
  // Only an unticked entry gets a hide value; the ticked one has none, and the second dialog below
  // reads that absence as ticked.
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKLM, key, u"Hide_DEFRAG"_s));
  EXPECT_FALSE(quib_REG::Reg_KeyExists(win::HKEY_CLASSES_ROOT, contextmenusupport::RecycleBinShellKey + u"\\QX_FileWiper"_s));
  auto g = make();
  EXPECT_FALSE(g->CheckBox_ShowContextMenu->isChecked());
  EXPECT_FALSE(g->CheckBox_Context_FW->isChecked());
  EXPECT_TRUE(g->CheckBox_Context_DEFRAG->isChecked());
}

TEST_F(OptionsDialog, ResetAskedNoKeepsEverythingYesRemovesTheKeyAndRestoresDefaults) {
  write(u"DC-Files2.txt"_s, "mine\r\n");
  write(u"DC-Files2_default.txt"_s, "shipped\r\n");
  write(u"DC-EmptyFolders_default.txt"_s, "C:\\E*100\r\n");  // no list file: not copied
  auto f = make();
  f->CheckBox_OCO_DC->setChecked(false);
  // Clearing the list makes the save delete its file. With no list file there, the reset must not
  // create one from the default, which the last file check after the reset confirms.
  f->ListView_DC_EmptyFolders->clear();
  f->SAVE_OPTIONS();
  ASSERT_FALSE(exists(u"DC-EmptyFolders.txt"_s));
  // The answer has to be set before the click, as the question is asked inside it. No leaves the
  // key alone and the rebuild signal at 0.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  f->QuibButton_ResetClick();
  EXPECT_TRUE(quib_REG::Reg_KeyExists(HKLM, global::OptionsKey));
  EXPECT_EQ(f->SIGNAL_RECREATE_FORM, 0);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  f->QuibButton_ResetClick();
  // The dialog does not rebuild itself. It sets this signal for whoever shows it; the test of the
  // main window's button follows that path to the new window.
  EXPECT_EQ(f->SIGNAL_RECREATE_FORM, 1);
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKLM, global::OptionsKey));
  EXPECT_EQ(read(u"DC-Files2.txt"_s), QByteArray("shipped\r\n"));
  EXPECT_FALSE(exists(u"DC-EmptyFolders.txt"_s));
  // The rebuilt dialog starts from the design states; closing it without OK stores nothing.
  auto g = make();
  EXPECT_TRUE(g->CheckBox_OCO_DC->isChecked());
  // Closing without OK must not write, or the key just removed would come back filled with the
  // defaults.
  g->reject();
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKLM, global::OptionsKey));
}

TEST_F(OptionsDialog, OkSavesAndModulesSeeTheLiveControls) {
  auto f = make();
  f->CheckBox_CleanUp_RC->setChecked(false);
  f->ListBox_Cookies->addItem(u"example.org"_s);
  f->QuibButton_OkClick();
  EXPECT_EQ(f->result(), QDialog::Accepted);
  EXPECT_EQ(optInt(u"CheckBox_CleanUp_RC"_s), 0);
  EXPECT_EQ(read(u"SafeCookies.txt"_s), QByteArray("example.org\r\n"));
}

TEST_F(OptionsDialog, SafeCookiesKeepTheirEncoding) {
  // A UTF-16 little-endian file: 2 bytes of mark, 8 for "a.de" and 4 for the line end make 14. The
  // length is given because the text contains zero bytes, at which a plain string would end. The
  // literal is split after the mark because the letter a would otherwise be read as another hex
  // digit.
  write(u"SafeCookies.txt"_s, QByteArray("\xFF\xFE" "a\0.\0d\0e\0\r\0\n\0", 14));
  auto f = make();
  ASSERT_EQ(f->ListBox_Cookies->count(), 1);
  f->SAVE_OPTIONS();
  EXPECT_EQ(read(u"SafeCookies.txt"_s), QByteArray("\xFF\xFE" "a\0.\0d\0e\0\r\0\n\0", 14));
}

TEST_F(OptionsDialog, EmptyFolderRootsRefuseSystemPlaces) {
  auto f = make();
  f->ListView_DC_EmptyFolders->clear();
  struct Case {
    const char* pick;
    bool added;
    bool warned;
  };
  // Refused with a warning: the root of C:, a folder below Windows, the default user's folder even
  // on another drive, and Defender's data folder. The root of D: and a subfolder of the default
  // user are accepted. The same subfolder in other case is skipped without a box, and so is an
  // empty pick, which means cancelled.
  const Case cases[] = {
      {"C:\\", false, true},          {"D:\\", true, false},
      {"C:\\Windows\\Temp", false, true}, {"E:\\Users\\Default", false, true},
      {"E:\\Users\\Default\\Sub", true, false}, {"e:\\users\\default\\sub\\", false, false},
      {"C:\\ProgramData\\Windows Defender", false, true}, {"", false, false},
  };
  // The rows expected so far, counted up only by accepted picks: 1 after "D:\" and 2 after the
  // subfolder. The list was cleared first, so the count starts at 0.
  int count = 0;
  for (const Case& c : cases) {
    MessageBoxes::clearLog();
    folders = {QLatin1String(c.pick)};
    f->DC_EmptyFolders_Add();
    count += c.added ? 1 : 0;
    EXPECT_EQ(f->ListView_DC_EmptyFolders->topLevelItemCount(), count) << c.pick;
    EXPECT_EQ(MessageBoxes::log().size(), c.warned ? 1 : 0) << c.pick;
  }
  EXPECT_EQ(f->ListView_DC_EmptyFolders->topLevelItem(1)->text(0), u"E:\\Users\\Default\\Sub\\"_s);
}

TEST_F(OptionsDialog, DuplicateFinderListsGuardTheirInput) {
  auto f = make();
  const int before = f->CheckListBox_DF_FileFormateInclude->count();
  // A pattern that matches everything is refused with a message box, and the list stays as it was.
  f->Edit_DF_DateiformateInclude->setText(u"*.*"_s);
  f->DF_Formate_Add(true);
  ASSERT_EQ(MessageBoxes::log().size(), 1);
  EXPECT_EQ(MessageBoxes::log().at(0).kind, u"System"_s);
  EXPECT_EQ(f->CheckListBox_DF_FileFormateInclude->count(), before);
  f->Edit_DF_DateiformateExclude->setText(u"?"_s);
  f->DF_Formate_Add(false);
  EXPECT_TRUE(MessageBoxes::log().at(1).text.startsWith(u"This would exclude"_s));
  // The blanks are trimmed and the case is ignored, so this and the "*.flac" after it are one
  // pattern, and the count rises by one only.
  f->Edit_DF_DateiformateInclude->setText(u" *.FLAC "_s);
  f->DF_Formate_Add(true);
  f->Edit_DF_DateiformateInclude->setText(u"*.flac"_s);
  f->DF_Formate_Add(true);
  EXPECT_EQ(f->CheckListBox_DF_FileFormateInclude->count(), before + 1);
  // These exceptions go by file name, not by path. Both files are called bild.jpg apart from case,
  // so one entry joins the three built-in ones, spelled as in the first pick.
  files = {u"C:\\Daten\\Bild.JPG"_s, u"D:\\x\\bild.jpg"_s};
  f->DF_Ausnahmen_AddFiles();
  EXPECT_TRUE(items(f->ListView_DF_Ausnahmen).contains(u"Bild.JPG"_s));
  EXPECT_EQ(items(f->ListView_DF_Ausnahmen).size(), 4);
  // Emptied lists are stored empty and come back with their defaults.
  f->CheckListBox_DF_FileFormateExclude->clear();
  f->SAVE_OPTIONS();
  // The key of an emptied list is still written, but without entries a load fills in the four
  // defaults again.
  EXPECT_TRUE(quib_REG::Reg_KeyExists(HKLM, global::OptionsKey + u"\\DF\\FormateExclude"_s));
  f->LOAD_OPTIONS(false);
  EXPECT_EQ(f->CheckListBox_DF_FileFormateExclude->count(), 4);
}

TEST_F(OptionsDialog, CategoryTreeFollowsItsSwitchesAndTranslatesMarkedCategories) {
  // The ThisINI section is no category, so four remain. The first is marked for translation and
  // shows a program message instead of its section name; the third is hidden from the options.
  write(u"dc.ini"_s, "[ThisINI]\r\nMinVersion=10\r\n[Temp files]\r\nID=1\r\nTranslate=1\r\n"
                     "[Old logs]\r\nID=40\r\n[Hidden one]\r\nID=41\r\nVisibleInOptions=0\r\n"
                     "[Recycle]\r\nID=997\r\n");
  quib_REG::Reg_WriteDWord(HKLM, global::OptionsKey + u"\\dc-types"_s, u"40"_s, 0);
  auto f = make();
  TVirtualTreeModel* m = f->VirtualDrawTree_DC_Types->Model();
  ASSERT_EQ(m->RootNodeCount(), 4);
  auto node = [&](int i) { return m->RootNode()->children[size_t(i)].get(); };
  auto on = [](const TVirtualNode* n) { return n->checkState == TCheckState::csCheckedNormal; };
  EXPECT_EQ(node(0)->Data<TTreeData_DC_Type>()->Display, ProjectMessages::MESSAGE_DC_FILTER_ID_1_QX16);
  EXPECT_EQ(m->data(m->IndexOf(node(1)), Qt::DisplayRole).toString(), u"Old logs"_s);
  EXPECT_TRUE(on(node(0)));
  EXPECT_FALSE(on(node(1)));      // switched off in the store
  EXPECT_FALSE(on(node(3)));      // the Recycle Bin starts unticked
  // The hidden category keeps its place in the tree, so later nodes keep their index, and the save
  // below still writes a value for it.
  EXPECT_TRUE(f->VirtualDrawTree_DC_Types->isRowHidden(2, QModelIndex()));
  // Ticking through the view is what the save writes, one value per category.
  m->setData(m->IndexOf(node(1)), Qt::Checked, Qt::CheckStateRole);
  f->SAVE_OPTIONS();
  const QString key = global::OptionsKey + u"\\dc-types"_s;
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, key, u"40"_s), 1);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, key, u"997"_s), 0);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, key, u"41"_s), 1);
  auto g = make();
  EXPECT_TRUE(on(g->VirtualDrawTree_DC_Types->Model()->RootNode()->children[1].get()));
}

TEST_F(OptionsDialog, OwnFiltersRefuseDuplicateNamesAndKeepBuiltInNames) {
  auto f = make();
  // The hook stands in for the filter editor: it fills in the fields, and returning true means OK.
  // The filter text is split at the semicolons and put in capitals, so "*.log;*.dmp" becomes *.LOG
  // and *.DMP.
  TForm_Options::EditOwnFilter = [](QWidget*, TOwnFilterEdit& e) {
    e.displayName = u"LOGS"_s;
    e.filter = u"*.log;*.dmp"_s;
    e.allHDDs = true;
    return true;
  };
  f->DC_OwnFilter_Add();
  auto filters = [](TForm_Options* o) { return o->VirtualDrawTree_DC_OwnFilters->Model(); };
  auto filter = [&](TForm_Options* o, int i) {
    return o->VirtualDrawTree_DC_OwnFilters->Model()->RootNode()->children[size_t(i)]->Data<TTreeData_DC_Type>();
  };
  EXPECT_EQ(filters(f.get())->RootNodeCount(), 5);
  EXPECT_EQ(filter(f.get(), 4)->Filters, QStringList({u"*.LOG"_s, u"*.DMP"_s}));
  // The name differs from the filter added above only in case, so it counts as taken: the list
  // stays at five, and one message box appears.
  TForm_Options::EditOwnFilter = [](QWidget*, TOwnFilterEdit& e) {
    e.displayName = u"logs"_s;
    e.filter = u"*.x"_s;
    return true;
  };
  f->DC_OwnFilter_Add();
  EXPECT_EQ(filters(f.get())->RootNodeCount(), 5);
  EXPECT_EQ(MessageBoxes::log().size(), 1);
  // Editing a built-in filter keeps its stored name.
  TForm_Options::EditOwnFilter = [](QWidget*, TOwnFilterEdit& e) {
    // For a built-in filter the editor gets its name field locked. The hook changes the name all
    // the same, to show that the dialog ignores it and takes over only the filter text. The stored
    // name is a message key, which a typed name would cut off from its translation.
    EXPECT_FALSE(e.nameEnabled);
    e.displayName = u"Renamed"_s;
    e.filter = u"*.tmp"_s;
    return true;
  };
  f->VirtualDrawTree_DC_OwnFilters->SetSelected(f->VirtualDrawTree_DC_OwnFilters->Model()->RootNode()->children[0].get(), true);
  EXPECT_TRUE(f->Button_DC_OwnFilter_Edit->isEnabled());
  f->DC_OwnFilter_Edit();
  EXPECT_EQ(filter(f.get(), 0)->Display, u"MESSAGE_DC_OWNFILTER_DEFAULT_TMP"_s);
  f->SAVE_OPTIONS();
  auto g = make();
  ASSERT_EQ(filters(g.get())->RootNodeCount(), 5);
  EXPECT_EQ(filter(g.get(), 0)->Filters, QStringList({u"*.TMP"_s}));
  // A static hook outlives the test, so it is taken back here.
  TForm_Options::EditOwnFilter = nullptr;
}

TEST_F(OptionsDialog, MasterBoxesGreyTheirPageAlsoWhenLoaded) {
  // The master box is stored as off before the dialog exists, so the greying has to come from
  // loading and not from a click. Opera's box shows that only the page of that master is affected.
  quib_REG::Reg_WriteDWord(HKLM, global::OptionsKey, u"CheckBox_IC_Chrome"_s, 0);
  auto f = make();
  EXPECT_FALSE(f->CheckBox_IC_Chrome_Cookies->isEnabled());
  EXPECT_TRUE(f->CheckBox_IC_Opera_Cookies->isEnabled());
  f->CheckBox_IC_Chrome->setChecked(true);
  EXPECT_TRUE(f->CheckBox_IC_Chrome_Cookies->isEnabled());
  EXPECT_TRUE(f->CheckBox_IC_Chrome_Warning->isEnabled());
}

TEST_F(OptionsDialog, InternetSectionShowsEdgeOnlyWithItsPackageFolder) {
  auto f = make();
  f->SelectSection(4);
  EXPECT_EQ(tabs(*f).size(), 6);
  EXPECT_EQ(tabs(*f).at(5), u"Sichere Cookies"_s);
  QDir().mkpath(machine.hostPath(u"C:\\Users\\"_s + quib_apptools2::Get_UserName() +
                                 u"\\AppData\\Local\\Packages\\Microsoft.MicrosoftEdge_8wekyb3d8bbwe"_s));
  // The tabs are built when a section is selected, so the section is selected again after the
  // folder is made. Edge then takes index 1 and moves the later tabs up by one.
  f->SelectSection(4);
  EXPECT_EQ(tabs(*f).size(), 7);
  EXPECT_EQ(tabs(*f).at(1), u"Edge"_s);
}

TEST_F(OptionsDialog, OpensOnTheSectionOfTheCallingPage) {
  TForm_QX7 main;
  QWidget page;
  auto f = make();
  struct Case {
    const char* cls;
    int section;
    int tab;  // -1: first
  };
  const Case cases[] = {{"TForm_DC", 2, 0}, {"TForm_RC", 3, 0}, {"TForm_DEFRAG", 6, 0}, {"TForm_DF", 10, 0},
                        {"TForm_Start_QX16", 0, 3}, {"TForm_MainNavi_Optional", 0, 4}, {"TForm_SM", 0, 4}};
  // The dialog chooses its section as it is shown, from the class of the page in the main window.
  // It is hidden after each case so that the next show chooses again.
  for (const Case& c : cases) {
    main.CurrentModuleForm = &page;
    main.CurrentModuleClass = QLatin1String(c.cls);
    f->show();
    EXPECT_EQ(f->CurrentSection(), c.section) << c.cls;
    EXPECT_EQ(f->AdvOfficeTabSet1->currentIndex(), c.tab) << c.cls;
    f->hide();
  }
  // While the page carries this mark, the dialog opens on the clean-up section with that one tab
  // alone.
  page.setProperty("FLAG_IS_CLEANING_DASHBOARD", true);
  main.CurrentModuleClass = u"TForm_OCO"_s;
  f->show();
  EXPECT_EQ(f->CurrentSection(), 5);
  EXPECT_EQ(tabs(*f), QStringList{u"Aufräumen"_s});
  f->hide();
  // A module's window shown over the start page (its details) asks for its own page; the
  // request holds for that one show.
  main.CurrentModuleClass = u"TForm_Start_QX16"_s;
  for (const Case& c : {Case{"TForm_DC", 2, 0}, Case{"TForm_IC", 4, 0}, Case{"TForm_MainNavi_Optional", 0, 4}}) {
    // The request wins over the main window's page for the next show and is then used up. The
    // second show falls back to the start page's section 0 and tab 3, which proves that nothing
    // lingers.
    f->RequestedModuleClass = QLatin1String(c.cls);
    f->show();
    EXPECT_EQ(f->CurrentSection(), c.section) << c.cls;
    EXPECT_EQ(f->AdvOfficeTabSet1->currentIndex(), c.tab) << c.cls;
    f->hide();
    f->show();
    EXPECT_EQ(f->CurrentSection(), 0) << "the start page's own section again";
    EXPECT_EQ(f->AdvOfficeTabSet1->currentIndex(), 3);
    f->hide();
  }
  // The page is a local declared after the main window and so dies before it. The pointer is
  // cleared so that the window does not keep the address of a destroyed page.
  main.CurrentModuleForm = nullptr;
}

TEST_F(OptionsDialog, TheMainWindowsButtonShowsTheOneInstanceAndRebuildsAfterReset) {
  TForm_Options::RegisterPage();
  TForm_QX7 main;
  std::unique_ptr<QWidget> atStart(ModulePages::Create(ModulePages::OptionsDialog, &main));
  ASSERT_NE(Form_Options, nullptr);
  QPointer<TForm_Options> first = Form_Options;
  // This dialog comes from the registered page and not from make(), so its delay has to be set
  // here.
  first->OkSecondSaveDelayMs = 0;
  int shown = 0;
  // The click below does not return until the dialog is closed, so the steps are queued beforehand
  // and run in the dialog's event loop. The first step resets, which ends the first window; the
  // step it queues runs when the new window is there, changes a box and presses OK. Both must have
  // run, hence the count of 2.
  QTimer::singleShot(0, [&] {
    ++shown;
    MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
    Form_Options->QuibButton_ResetClick();
    QTimer::singleShot(0, [&] {
      ++shown;
      EXPECT_TRUE(first.isNull());  // the old window is gone, a new one shows
      Form_Options->CheckBox_DC4_OCO->setChecked(true);
      Form_Options->QuibButton_OkClick();
    });
  });
  main.ZarnelMouseImage3State_OptionsClick();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(optInt(u"CheckBox_DC4_OCO"_s), 1);
  // Page creation hands out only a handle. Destroying it must leave the shared dialog alive, which
  // TearDown frees later.
  atStart.reset();
  EXPECT_NE(Form_Options, nullptr);  // the handle never frees the instance
  ModulePages::Unregister(ModulePages::OptionsDialog);
}

// The section buttons show their captions only as part of their pictures: assistive tools
// hear the captions, and nothing a person can press in the dialog is nameless.
TEST_F(OptionsDialog, SectionButtonsAreNamedByTheirCaptions) {
  QuibAccessibility::Install();
  machine.machine()->installShippedFiles();
  nogui_skinSelector::Skin_ResolveFolder();
  auto f = make();
  f->resize(900, 640);
  f->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(testkit::UnnamedControls(f.get()).join(u'\n').toStdString(), "");
  ASSERT_FALSE(f->NaviImages.isEmpty());
  QStringList names;
  for (TZarnelMouseImage3State* b : f->NaviImages)
    names << QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name);
  EXPECT_FALSE(names.contains(QString()));
  // removeDuplicates returns how many entries it took out, so 0 means that no two sections share a
  // name.
  EXPECT_EQ(names.removeDuplicates(), 0) << "each section has its own name";
}

// Every field of every page is named for a screen reader by what stands beside it; a field an
// option leads into ("older than [ ] days") stands on that option's row and takes its text.
TEST_F(OptionsDialog, EveryFieldIsNamedByWhatLeadsIntoIt) {
  QuibAccessibility::Install();
  auto f = make();
  f->resize(900, 640);
  f->show();
  QStringList unnamed;
  for (int i = 0; i < f->PageControl1->count(); ++i) {
    // Only fields that are visible are checked, and a field on a page behind another is not, so
    // each page is brought to the front first.
    f->PageControl1->setCurrentIndex(i);
    QCoreApplication::processEvents();
    for (QAbstractSpinBox* field : f->PageControl1->widget(i)->findChildren<QAbstractSpinBox*>())
      if (field->isVisible() && QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name).isEmpty())
        unnamed << field->objectName();
  }
  EXPECT_EQ(unnamed.join(u' ').toStdString(), "");
  struct Case { QSpinBox* field; QRadioButton* option; };
  const Case cases[] = {{f->AdvSpinEdit_ExtendedQX20_Prefetch_MinDays, f->RadioButton_ExtendedQX20_Prefetch_MinDays},
                        {f->AdvSpinEdit_Notifications_MinSecs, f->RadioButton_Notifications_Show_Duration}};
  for (const Case& c : cases) {
    // The field sits in a row and the row on the page, so the page is two parents up. A change to
    // that nesting in the dialog breaks this line.
    f->PageControl1->setCurrentWidget(c.field->parentWidget()->parentWidget());
    QCoreApplication::processEvents();
    EXPECT_EQ(c.field->parentWidget(), c.option->parentWidget()) << c.field->objectName().toStdString();
    // The expected name is the option's shown caption without its last character.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(c.field)->text(QAccessible::Name),
              QuibAccessibility::ShownCaption(c.option->text()).chopped(1))
        << c.field->objectName().toStdString();
  }
}

TEST_F(OptionsDialog, Screenshot) {
  machine.machine()->installShippedFiles();
  nogui_skinSelector::Skin_ResolveFolder();
  TStripeSkinner stripe;
  stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
  // MainStripe is a global pointer to a local object. The dialog is destroyed and the pointer
  // cleared at the end, before the skinner goes out of scope.
  MainStripe = &stripe;
  auto f = make();
  f->SelectSection(2);
  // Selecting a section fills the tab set anew, so the tab must be chosen after the section, here
  // and in the pictures below.
  f->AdvOfficeTabSet1->setCurrentIndex(3);
  const QString dir = qEnvironmentVariable("TRV_BUILD_DIR", QDir::tempPath());
  EXPECT_TRUE(f->grab().save(dir + u"/options_dialog.png"_s));
  f->SelectSection(0);
  f->AdvOfficeTabSet1->setCurrentIndex(3);
  EXPECT_TRUE(f->grab().save(dir + u"/options_dialog_general.png"_s));
  f->SelectSection(4);
  f->AdvOfficeTabSet1->setCurrentIndex(1);
  EXPECT_TRUE(f->grab().save(dir + u"/options_dialog_internet.png"_s));
  f->SelectSection(2);
  f->AdvOfficeTabSet1->setCurrentIndex(1);
  EXPECT_TRUE(f->grab().save(dir + u"/options_dialog_ownfilters.png"_s));
  f.reset();
  MainStripe = nullptr;
}

// The default "search in" list of the duplicate finder holds the machine's fixed drives, never
// Z: (the host's root).
TEST_F(OptionsDialog, DefaultSearchDrivesLeaveOutTheHostRoot) {
  auto f = make();
  const QStringList drives = items(f->CheckListBox_DF_SearchIn);
  EXPECT_TRUE(drives.contains(u"C:\\"_s)) << drives.join(u' ').toStdString();
  EXPECT_FALSE(drives.contains(u"Z:\\"_s)) << drives.join(u' ').toStdString();
}

// The duplicate finder's "search in" choices say what each searches: the first every fixed
// drive, the second only the drives and folders ticked in the list below it.
TEST_F(OptionsDialog, SearchInCaptionsSayWhatEachChoiceSearches) {
  auto f = make();
  const struct {
    QRadioButton* choice;
    QString caption;
  } cases[] = {
      {f->RadioButton_DF_SearchIn1, u"Alle lokalen Festplatten durchsuchen"_s},
      {f->RadioButton_DF_SearchIn2, u"Nur in folgenden Laufwerken/Ordnern suchen:"_s},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.choice->text(), c.caption);
}

// One exception file that cannot be written keeps neither the other from being written nor
// the user from hearing of it.
TEST_F(OptionsDialog, AFailedExceptionFileDoesNotSkipTheNextAndIsReported) {
  // Both files take a turn as the blocked one. Whichever the save writes first, one of the two
  // cases has the failure come before the other file.
  const struct { const char16_t* blocked; const char16_t* written; } cases[] = {
      {u"DC-Files2.txt", u"DC-Folders2.txt"}, {u"DC-Folders2.txt", u"DC-Files2.txt"}};
  for (const auto& c : cases) {
    const QString blocked = QString::fromUtf16(c.blocked);
    const QString written = QString::fromUtf16(c.written);
    SCOPED_TRACE(blocked.toStdString());
    // Removed so that its presence after the save proves that this save wrote it.
    QFile::remove(machine.hostPath(DataFile(written)));
    QFile::remove(machine.hostPath(DataFile(blocked)));  // written by the case before
    ASSERT_TRUE(QDir().mkpath(machine.hostPath(DataFile(blocked))));  // a folder where the file goes
    MessageBoxes::clearLog();
    auto f = make();
    f->SAVE_OPTIONS();
    EXPECT_TRUE(exists(written));
    ASSERT_FALSE(MessageBoxes::log().isEmpty());
    EXPECT_TRUE(MessageBoxes::log().last().text.contains(blocked)) << MessageBoxes::log().last().text.toStdString();
    // The folder has to go, as the next case expects to write a file of this very name.
    ASSERT_TRUE(QDir(machine.hostPath(DataFile(blocked))).removeRecursively());
  }
}

// The shipped empty-folder list stands in for a missing list only: a list that cannot be read
// is reported and left as it is.
TEST_F(OptionsDialog, AnUnreadableEmptyFolderListIsNotReplacedByTheDefault) {
  write(u"DC-EmptyFolders_default.txt"_s, "C:\\Default*100\r\n");
  // A socket cannot be opened as a file, even by root.
  const QString socketPath = QDir::temp().filePath(u"trv-%1.sock"_s.arg(QCoreApplication::applicationPid()));
  QFile::remove(socketPath);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(socketPath);
  // The path must be shorter than the address field, not equal to it, so that a zero byte from the
  // cleared structure still ends it.
  ASSERT_LT(size_t(name.size()), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const QString own = machine.hostPath(DataFile(u"DC-EmptyFolders.txt"_s));
  // The user's list becomes a link to the socket: the name is there, but opening it fails. That is
  // the case to tell apart from a missing list, which would bring in the default.
  ASSERT_TRUE(QFile::link(socketPath, own));

  bool unreadable = false;
  EXPECT_TRUE(OptionsLists::LoadEmptyFolders(u"unlimited"_s, &unreadable).isEmpty());
  EXPECT_TRUE(unreadable);
  {
    auto f = make();
    // The default file holds one folder, so a row here would mean that it had been used in place
    // of the unreadable list.
    EXPECT_EQ(f->ListView_DC_EmptyFolders->topLevelItemCount(), 0);
    ASSERT_FALSE(MessageBoxes::log().isEmpty());
    EXPECT_TRUE(MessageBoxes::log().last().text.contains(u"DC-EmptyFolders.txt"_s));
    // An empty list normally makes the save delete the file. After a failed read the empty rows
    // say nothing about the user's wishes, so this save must leave the file alone.
    f->SAVE_OPTIONS();
  }
  EXPECT_TRUE(QFileInfo(own).isSymLink());  // still the user's list
  ::close(fd);
  QFile::remove(socketPath);
}

// The translators' names come from the language files, read when the dialog is first shown.
TEST_F(OptionsDialog, LanguageListShowsEveryTranslatorOnceShown) {
  // The language files have to be in place before the dialog is made, because its list of
  // languages is already checked before the first show.
  machine.machine()->installShippedFiles();
  auto f = make();
  QTreeWidget* list = f->ListView_Options_Language;
  ASSERT_GE(list->topLevelItemCount(), 2);
  f->show();
  QCoreApplication::processEvents();
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    EXPECT_FALSE(list->topLevelItem(i)->text(1).isEmpty()) << qPrintable(list->topLevelItem(i)->text(0));
  f->hide();
}
