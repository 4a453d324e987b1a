// The deleted-file and stream windows on a temporary machine: a search through the drive
// dialog, the labels, a restore, pictures of both windows and their drive dialogs.
#include "drivetools/undelete/FormADS.h"
#include "drivetools/undelete/FormADS_Drive.h"
#include "drivetools/undelete/FormUNDELETE.h"
#include "drivetools/undelete/FormUNDELETE_Drive.h"
#include "drivetools/undelete/nogui_Vedidavur.h"
#include "drivetools/undelete/tests/BackgroundWhenAsked.h"
#include "foundation/LangChoice.h"
#include "foundation/MaintenanceModes.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_REG.h"
#include "platform/ShellExecute.h"
#include "platform/Trash.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

#include <functional>
#include <sys/xattr.h>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

void shot(QWidget* w, const char* name) { w->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/") + QLatin1String(name)); }

class FormUndeleteTest : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  void SetUp() override {
    quib_apptools2::Detect();
    global::AbortRequested = false;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
  }
  void TearDown() override {
    global::AbortRequested = false;
    MessageBoxes::clearAnswers();
  }
};

} // namespace

TEST_F(FormUndeleteTest, SearchesTheRecycleBinAndRestoresCheckedRows) {
  for (int i = 0; i < 3; ++i) {
    const QString p = u"C:\\docs\\report %1.txt"_s.arg(i);
    machine.writeFile(p, QByteArray(1000 * (i + 1), char('a' + i)));
    ASSERT_TRUE(platform::Trash::moveToTrash(machine.hostPath(p)));
  }
  TForm_UNDELETE w;
  w.resize(900, 600);
  w.CommandLine = [] { return QStringList{u"QX27"_s}; };
  w.show();  // first show: drive list, automatic search 150 ms later (not waited for here)
  w.QuibThreadTimer1->setEnabled(false);
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);  // the drive dialog
  w.AdvToolBarButton_RefreshClick();
  TVirtualTreeModel* list = w.VirtualDrawTree_Vedidavur->Model();
  ASSERT_EQ(list->RootNodeCount(), 3);
  EXPECT_EQ(w.StatusText(), PM::MESSAGEHTML_VEDIDAVUR_SELECTFILES_QX15);
  EXPECT_TRUE(w.AdvDirectoryEdit_Filter->isEnabled());
  EXPECT_FALSE(w.QuibButton_Undelete->isEnabled());
  list->SetCheckState(list->RootNode()->children[0].get(), TCheckState::csCheckedNormal);
  EXPECT_EQ(w.Label_Status_Selected->text(), u"1"_s) << "a checked row counts at once";
  EXPECT_TRUE(w.QuibButton_Undelete->isEnabled());
  w.Mark(false, true);
  EXPECT_EQ(w.Label_Status_Selected->text(), u"3"_s);
  w.AdvDirectoryEdit_Filter->setText(u"report 1"_s);
  EXPECT_EQ(w.Label_Status_Visible->text(), u"1"_s);
  w.AdvDirectoryEdit_Filter->clear();
  shot(&w, "undelete_window.png");

  // Restoring onto the drive the files come from asks; no writes nothing.
  w.PickFolder = [](const QString&, const QString&) { return u"C:\\back"_s; };
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  w.AdvToolBarButton_UndeleteClick();
  EXPECT_FALSE(QDir(machine.hostPath(u"C:\\back"_s)).exists());
  EXPECT_EQ(list->RootNodeCount(), 3);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.AdvToolBarButton_UndeleteClick();
  EXPECT_EQ(list->RootNodeCount(), 0) << "restored rows leave the list";
  EXPECT_EQ(QDir(machine.hostPath(u"C:\\back\\$RECYCLE.BIN"_s)).entryList(QDir::Files).size(), 3);
  EXPECT_EQ(w.Vedidavur->FLastAddedFolder, u"C:\\back"_s);
}

// The test machine's C: is a plain folder: no volume whose deleted entries can be read. That
// is what the box and the status say, not that no deleted files were found.
TEST_F(FormUndeleteTest, AFolderDriveSaysItKeepsNothingFindable) {
  TForm_UNDELETE w;
  w.CommandLine = [] { return QStringList{u"QX27"_s}; };
  w.show();
  w.QuibThreadTimer1->setEnabled(false);
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  w.AdvToolBarButton_RefreshClick();
  EXPECT_EQ(w.VirtualDrawTree_Vedidavur->Model()->RootNodeCount(), 0);
  const QString text = TVedidavur::NotSearchableText(u'C', undelete::kErrorUnrecognizedVolume);
  QStringList boxes;
  for (const MessageBoxes::Shown& s : MessageBoxes::log())
    boxes << s.text;
  EXPECT_TRUE(boxes.contains(text)) << qPrintable(boxes.join(u'\n'));
  EXPECT_FALSE(boxes.contains(PM::MESSAGE_VEDIDAVUR_NOTHINGFOUND));
  EXPECT_EQ(w.StatusText(), text.toHtmlEscaped());
}

TEST_F(FormUndeleteTest, StreamWindowListsDescribesAndDeletes) {
  machine.writeFile(u"C:\\web\\setup.exe"_s, "MZ");
  machine.writeFile(u"C:\\web\\setup.exe:Zone.Identifier"_s, "[ZoneTransfer]\r\nZoneId=3\r\n");
  machine.writeFile(u"C:\\web\\notes.txt"_s, "notes");
  const QByteArray notes = QFile::encodeName(machine.hostPath(u"C:\\web\\notes.txt"_s));
  const bool attrs = ::setxattr(notes.constData(), "user.hidden", "abc", 3, 0) == 0;
  TForm_ADS w;
  w.resize(900, 600);
  w.show();
  w.QuibThreadTimer1->setEnabled(false);
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  w.AdvToolBarButton_RefreshClick();
  TVirtualTreeModel* list = w.VirtualDrawTree_ADS->Model();
  ASSERT_EQ(list->RootNodeCount(), attrs ? 2 : 1) << w.StatusText().toStdString();
  w.VirtualDrawTree_ADS->SetSelected(list->RootNode()->children[0].get(), true);
  shot(&w, "ads_window.png");
  w.CheckBox_HideKnownStreams->setChecked(true);
  EXPECT_EQ(w.Label_Status_Visible->text(), QString::number(attrs ? 1 : 0));
  w.CheckBox_HideKnownStreams->setChecked(false);
  w.VirtualDrawTree_ADS->SetSelected(list->RootNode()->children[0].get(), true);
  QList<QUrl> opened;
  platform::Shell::setOpener([&opened](const QUrl& u) { opened << u; return true; });
  w.AdvPopupMenu_ADSPopup();
  EXPECT_FALSE(w.PopUp_SearchOnline->isEnabled()) << "no search address set";
  w.PopUp_SearchOnline->trigger();
  EXPECT_TRUE(opened.isEmpty());
  // With a site set the stream's name is its query, escaped.
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"WebSearch_Address"_s, u"http://127.0.0.1:9/"_s);
  w.AdvPopupMenu_ADSPopup();
  EXPECT_TRUE(w.PopUp_SearchOnline->isEnabled());
  w.PopUp_SearchOnline->trigger();
  platform::Shell::setOpener({});
  ASSERT_EQ(opened.size(), 1);
  const QString name = w.VirtualDrawTree_ADS->Model()->RootNode()->children[0]->Data<TTreeData_ADS>()->StreamName;
  EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded),
            u"http://127.0.0.1:9/search?q="_s + QString::fromLatin1(QUrl::toPercentEncoding(name)));
  w.Mark(false, true);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_DeleteClick();
  EXPECT_EQ(list->RootNodeCount(), 0);
  // The run ends with a closing status, not with the last stream it was deleting.
  EXPECT_EQ(w.StatusText(), PM::Counted(PM::Counted(PM::MESSAGEHTML_ADS_DELETE_DONE, attrs ? 2 : 1), 0, 2));
  EXPECT_EQ(machine.readFile(u"C:\\web\\setup.exe"_s), "MZ");
  EXPECT_FALSE(QFile::exists(machine.hostPath(u"C:\\web"_s) + u"/setup.exe:Zone.Identifier"_s));
}

TEST_F(FormUndeleteTest, DriveDialogs) {
  TForm_UNDELETE_Drive u;
  TForm_ADS_Drive a;
  const std::pair<TForm_DSP_Drive*, const char*> dialogs[] = {{&u, "undelete_drive_dialog.png"},
                                                              {&a, "ads_drive_dialog.png"}};
  for (const auto& [dialog, picture] : dialogs) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    dialog->SetDrives({u"C:"_s, u"D:"_s}, u"D:"_s);
    shot(dialog, picture);
    EXPECT_EQ(dialog->ChosenDrive(), u"D:"_s);
    // Neither asks the disk-space explorer's question, nor keeps an empty line for it: the
    // picture stands beside the list, at the top.
    EXPECT_FALSE(dialog->HTMLabel_Info->isVisibleTo(dialog));
    EXPECT_EQ(dialog->DriveComboBoxEx1->y(), dialog->Image_Module->y());
    EXPECT_GT(dialog->DriveComboBoxEx1->x(), dialog->Image_Module->geometry().right());
    MessageBoxes::clearLog();
    MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
    EXPECT_TRUE(dialog->Choose());
    ASSERT_EQ(MessageBoxes::log().size(), 1);
    EXPECT_TRUE(MessageBoxes::log().first().text.isEmpty()) << MessageBoxes::log().first().text.toStdString();
  }
}

// While the drive question is out, the text behind it says nothing (beside the box it would
// speak of a search before any started); declined, the page says what to do.
TEST_F(FormUndeleteTest, TheBackgroundSaysNothingWhileTheDriveQuestionIsOut) {
  TForm_UNDELETE u;
  TForm_ADS a;
  const struct {
    QWidget* page;
    QLabel* background;
    std::function<void()> search;
  } pages[] = {{&u, u.Panel_NothingDoneYet, [&u] { u.AdvToolBarButton_RefreshClick(); }},
               {&a, a.Panel_NothingDoneYet, [&a] { a.AdvToolBarButton_RefreshClick(); }}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.page->objectName().toStdString());
    const QString whatToDo = p.background->text();
    ASSERT_FALSE(whatToDo.isEmpty());
    BackgroundWhenAsked spy(p.page, p.background);
    MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
    p.search();
    ASSERT_FALSE(spy.said.isEmpty()) << "no drive question came up";
    for (const QString& said : spy.said)
      EXPECT_EQ(said, QString());
    EXPECT_EQ(p.background->text(), whatToDo);
    EXPECT_FALSE(p.background->isHidden());
  }
}

// Before any search the counters read 0; the size column writes sizes as every window does.
TEST_F(FormUndeleteTest, CountersAndTheSizeColumn) {
  TForm_UNDELETE u;
  TForm_ADS a;
  for (QLabel* l : {u.Label_Status_Total, u.Label_Status_Visible, u.Label_Status_Selected, a.Label_Status_Total,
                    a.Label_Status_Visible, a.Label_Status_Selected, a.Label_Status_Unknown})
    EXPECT_EQ(l->text(), u"0"_s) << l->objectName().toStdString();
  EXPECT_EQ(u.Label_Status_SelectedMB->text(), TForm_UNDELETE::SizeText(0));
  struct Size {
    qint64 bytes;
    QString text;
  } sizes[] = {{0, u"0 Bytes"_s},         {19, u"19 Bytes"_s},      {1024, u"1.00 KB"_s},
               {9000, u"8.79 KB"_s},      {123904, u"121 KB"_s},    {12 * 1048576, u"12.0 MB"_s}};
  TVirtualTreeModel* list = u.VirtualDrawTree_Vedidavur->Model();
  for (const Size& s : sizes) {
    TTreeData_VEDIDAVUR d;
    d.FullPath = u"C:\\a.bin"_s;
    d.Size = s.bytes;
    std::vector<std::any> rows;
    rows.emplace_back(d);
    list->AddChildren(nullptr, std::move(rows));
    EXPECT_EQ(u.Vedidavur->CellText(list->RootNode()->children.back().get(), 2), s.text) << s.bytes;
    EXPECT_EQ(TADS_Scanner::SizeText(s.bytes), s.text) << s.bytes;
  }
}

// The size of the checked rows reads as a row does: one checked 26-byte stream or file shows
// the same text in its row and in the total.
TEST_F(FormUndeleteTest, TheCheckedSizeReadsAsTheRowsDo) {
  TForm_UNDELETE u;
  TForm_ADS a;
  struct Case {
    qint64 bytes;
    QString total;
  } cases[] = {
      {26, u"26 Bytes"_s},
      {5000, u"4.88 KB"_s},
      {1048576 * 3 / 2, u"1.50 MB"_s},
      {qint64(1073741824) * 2, u"2.00 GB"_s},
  };
  // One checked row of the given record as the only row of the list.
  const auto onlyCheckedRow = [](TVirtualTreeModel* list, std::any record) {
    list->Clear();
    std::vector<std::any> rows;
    rows.push_back(std::move(record));
    list->AddChildren(nullptr, std::move(rows));
    list->RootNode()->children.back()->checkState = TCheckState::csCheckedNormal;
    return list->RootNode()->children.back().get();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TTreeData_VEDIDAVUR d;
    d.FullPath = u"C:\\a.bin"_s;
    d.Size = c.bytes;
    TVirtualNode* file = onlyCheckedRow(u.VirtualDrawTree_Vedidavur->Model(), d);
    u.Update_Labels();
    EXPECT_EQ(u.Label_Status_SelectedMB->text(), c.total);
    TTreeData_ADS s;
    s.FullPath = u"C:\\a.txt"_s;
    s.StreamName = u"Zone.Identifier"_s;
    s.Size = c.bytes;
    onlyCheckedRow(a.VirtualDrawTree_ADS->Model(), s);
    a.Update_Labels();
    EXPECT_EQ(a.Label_Status_SelectedMB->text(), c.total);
    EXPECT_EQ(u.Vedidavur->CellText(file, 2), c.total);
    EXPECT_EQ(TADS_Scanner::SizeText(c.bytes), c.total);
  }
}

// With English chosen, the list headers are English.
TEST_F(FormUndeleteTest, ListHeadersInEnglish) {
  ASSERT_TRUE(machine.machine()->installShippedFiles());
  ProjectMessages::Reset();
  Lang_SetForcedLanguage(u"en-us"_s);
  MaintenanceModes::Startup_LoadLanguage();
  {
    TForm_UNDELETE u;
    TForm_ADS a;
    EXPECT_EQ(u.VirtualDrawTree_Vedidavur->Model()->Header(),
              (QStringList{u"File/folder"_s, u"Extension"_s, u"Size"_s, u"Status"_s}));
    EXPECT_EQ(a.VirtualDrawTree_ADS->Model()->Header(), (QStringList{u"Stream"_s, u"Size"_s, u"Stream is in file"_s}));
  }
  ProjectMessages::Reset();
  global::LanguageCode.set(u"de-de"_s);
  global::LanguageId.store(1031);
}
