// The crash-analysis window: rows from the machine's Application log, grouping and flat view,
// the filter and its label, the nothing-found panel, details and search online.
#include "tests/testkit/BarLayout.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/global.h"
#include "foundation/VirtualTree.h"
#include "foundation/quib_REG.h"
#include "platform/EventLog.h"
#include "platform/OsInfo.h"
#include "platform/ShellExecute.h"
#include "platform/WinPath.h"
#include "tests/testkit/OpenedDocuments.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/ModuleStandIns.h"
#include "sysinfo/FormQX4_SI_Details.h"
#include "sysinfo/crash/FormCA.h"
#include "sysinfo/crash/tests/SysinfoGuiEnvironment.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

QByteArray event(int id, int level, int record, const QStringList& data) {
  QByteArray x = "<Event xmlns=\"http://schemas.microsoft.com/win/2004/08/events/event\"><System><EventID>" +
                 QByteArray::number(id) + "</EventID><Level>" + QByteArray::number(level) +
                 "</Level><TimeCreated SystemTime=\"2026-02-0" + QByteArray::number(record % 9 + 1) +
                 "T10:00:00.000Z\"/><EventRecordID>" + QByteArray::number(record) + "</EventRecordID></System><EventData>";
  for (const QString& d : data)
    x += "<Data>" + d.toHtmlEscaped().toUtf8() + "</Data>";
  return x + "</EventData></Event>\n";
}

QByteArray crash(int record, const QString& exe, const QString& module) {
  return event(1000, 2, record, {exe, module, u"1.0"_s, u"5e"_s, u"10.0"_s, u"aa"_s, u"c0000005"_s, u"0x1"_s,
                                 u"C:\\Program Files\\Vendor\\"_s + exe});
}

QByteArray report(int record, const QString& name, const QString& exe) {
  return event(1001, 4, record, {u"0"_s, u"0"_s, name, u"n/a"_s, u"0"_s, exe, u"1.0"_s});
}

class FormCATest : public ::testing::Test {
protected:
  FormCATest() { TForm_CA::ExecDetails = [this](QDialog* d) { details = d->findChild<QPlainTextEdit*>()->toPlainText(); }; }
  ~FormCATest() override {
    TForm_CA::ExecDetails = [](QDialog* d) { d->exec(); };
    platform::Shell::setOpener({});
  }
  void writeLog(const QByteArray& events) {
    env.machine->writeFile(platform::EventLog::ChannelFile(u"Application"_s), "<Events>\n" + events + "</Events>\n");
  }
  std::unique_ptr<TForm_CA> open() {
    auto w = std::make_unique<TForm_CA>();
    w->QuibThreadTimer_Starter->setEnabled(false);
    w->resize(900, 600);
    w->show();
    w->Refresh_CA();
    QApplication::processEvents();
    return w;
  }
  void selectRow(TForm_CA& w, TVirtualNode* node) {
    w.VirtualDrawTree_CA->SetSelected(node, true);
    QApplication::processEvents();
  }

  sysinfotest::GuiEnvironment env;
  QString details;
};

TEST_F(FormCATest, GroupedFlatAndFiltered) {
  writeLog(crash(1, u"app.exe"_s, u"ntdll.dll"_s) + crash(2, u"app.exe"_s, u"kernelbase.dll"_s) +
           report(3, u"APPCRASH"_s, u"app.exe"_s) + report(4, u"WindowsUpdateFailure"_s, u"10.0"_s) +
           report(5, u"RADAR_PRE_LEAK_64"_s, u"leaky.exe"_s) + crash(6, u"game.exe"_s, u"d3d11.dll"_s));
  auto w = open();
  TVirtualTreeModel* m = w->VirtualDrawTree_CA->Model();
  ASSERT_EQ(m->RootNodeCount(), 3);  // app.exe (3), game.exe, Windows components
  EXPECT_TRUE(w->MenuItem_Export->isEnabled());
  EXPECT_EQ(m->RootNode()->children[0]->children.size(), 3u);
  EXPECT_EQ(w->Label_Total->text(), PM::Counted(PM::MESSAGE_CA_HEADER, 5));
  // A group row says how many reports it holds, with the number.
  const QString group = m->IndexOf(m->RootNode()->children[0].get()).data(Qt::AccessibleDescriptionRole).toString();
  EXPECT_TRUE(group.contains(PM::Counted(PM::MESSAGE_COUNT_REPORTS, 3))) << group.toStdString();
  w->VirtualDrawTree_CA->expandAll();
  QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(sysinfotest::GuiEnvironment::shotPath(u"ca_grouped"_s)));

  w->CurvyEdit_Filter->setText(u"kernelbase"_s);
  EXPECT_TRUE(w->Label_Total->text().endsWith(u" ("_s + PM::Counted(PM::MESSAGE_TOOLBARS_HEADER_FILTERED, 1) + u')'));
  EXPECT_TRUE(w->Panel_NothingFound->isHidden());
  w->CurvyEdit_Filter->setText(u"no such thing"_s);
  EXPECT_FALSE(w->Panel_NothingFound->isHidden());
  EXPECT_TRUE(w->VirtualDrawTree_CA->isHidden());
  w->CurvyEdit_Filter->clear();

  // Flat, with memory-leak notes shown as their own row.
  w->MenuItem_Filter_Groups->trigger();
  w->MenuItem_Filter_Hide_Infos->trigger();
  EXPECT_EQ(m->RootNodeCount(), 6);
  EXPECT_EQ(w->Label_Total->text(), PM::Counted(PM::MESSAGE_CA_HEADER, 6));
  EXPECT_TRUE(w->grab().save(sysinfotest::GuiEnvironment::shotPath(u"ca_flat"_s)));
  w->MenuItem_Filter_ID1001->trigger();
  EXPECT_EQ(m->RootNodeCount(), 3);
}

// The bottom bar as a person sees it: every button inside it, none over another, and the back
// button drawn whole in its own area.
TEST_F(FormCATest, BottomBarEveryButtonInsideTheBackButtonWhole) {
  auto w = open();
  for (const QSize size : {QSize(900, 600), QSize(1280, 800)}) {
    w->resize(size);
    QApplication::processEvents();
    EXPECT_EQ(testkit::BarProblems(w->Panel_Unten).join(u'\n').toStdString(), "") << size.width();
    EXPECT_EQ(testkit::LopsidedPainting(w->QuibButton_MainMenu).toStdString(), "") << size.width();
  }
}

// Every control a person can press has a name for assistive tools, the glyph-only filter
// button too.
TEST_F(FormCATest, EveryPressableControlIsNamed) {
  QuibAccessibility::Install();
  writeLog(crash(1, u"app.exe"_s, u"ntdll.dll"_s));
  auto w = open();
  EXPECT_EQ(testkit::UnnamedControls(w.get()).join(u'\n').toStdString(), "");
  QAccessibleInterface* filter = QAccessible::queryAccessibleInterface(w->QuibButton2_Filter);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->role(), QAccessible::Button);
  EXPECT_EQ(filter->text(QAccessible::Name), PM::MESSAGE_FILTER_BUTTON);
}

// An empty log says no crash was reported; a machine without an application log at all (Wine
// keeps none) says so instead of reading as a machine without crashes.
TEST_F(FormCATest, EmptyLogAndNoLogShowTheirOwnPanel) {
  {
    auto w = open();
    EXPECT_FALSE(w->Panel_NothingFound->isHidden());
    EXPECT_FALSE(w->QuibButton_Details->isEnabled());
    EXPECT_FALSE(w->MenuItem_Export->isEnabled()) << "nothing to export";
    EXPECT_TRUE(w->HTMLabel_NothingFound->HTMLText().contains(PM::MESSAGEHTML_NOLOG_CA));
    EXPECT_FALSE(w->HTMLabel_NothingFound->HTMLText().contains(PM::MESSAGEHTML_NOTHINGFOUND_CA));
    // Nor does the count read as none found.
    EXPECT_NE(w->Label_Total->text(), nogui_CA::TotalText({}));
    EXPECT_TRUE(PM::MESSAGEHTML_NOLOG_CA.contains(w->Label_Total->text())) << w->Label_Total->text().toStdString();
    EXPECT_TRUE(w->grab().save(sysinfotest::GuiEnvironment::shotPath(u"ca_nolog"_s)));
  }
  writeLog({});
  auto w = open();
  EXPECT_FALSE(w->Panel_NothingFound->isHidden());
  EXPECT_FALSE(w->MenuItem_Export->isEnabled());
  EXPECT_TRUE(w->HTMLabel_NothingFound->HTMLText().contains(PM::MESSAGEHTML_NOTHINGFOUND_CA));
  EXPECT_TRUE(w->grab().save(sysinfotest::GuiEnvironment::shotPath(u"ca_empty"_s)));
}

// An event file that cannot be read as a log says so, with the file, never "no crash reports".
TEST_F(FormCATest, AnUnreadableLogIsSaidNotShownAsNoCrashes) {
  env.machine->writeFile(platform::EventLog::ChannelFile(u"Application"_s), "this is no event log <<<");
  auto w = open();
  EXPECT_FALSE(w->Panel_NothingFound->isHidden());
  const QString said = w->HTMLabel_NothingFound->HTMLText();
  EXPECT_FALSE(said.contains(PM::MESSAGEHTML_NOTHINGFOUND_CA)) << said.toStdString();
  EXPECT_TRUE(said.contains(PM::MESSAGEHTML_UNREADABLE_LOG_CA.arg(
      platform::EventLog::ChannelFile(u"Application"_s).toHtmlEscaped()))) << said.toStdString();
  EXPECT_NE(w->Label_Total->text(), nogui_CA::TotalText({}));
  EXPECT_TRUE(w->Label_Total->text().contains(platform::EventLog::ChannelFile(u"Application"_s)))
      << w->Label_Total->text().toStdString();
  EXPECT_FALSE(w->MenuItem_Export->isEnabled());
}

// The export goes to the temporary folder the environment names, made when missing, and is
// opened; when it cannot be written the user is told why.
TEST_F(FormCATest, ExportIsOpenedOrSaysWhy) {
  writeLog(crash(1, u"app.exe"_s, u"ntdll.dll"_s));
  quib_REG::Reg_WriteExpandString(win::HKEY_CURRENT_USER, u"Environment"_s, u"TEMP"_s, u"%USERPROFILE%\\Temp"_s);
  quib_apptools2::Detect();
  QList<QUrl> opened;
  platform::Shell::setOpener([&opened](const QUrl& u) { opened << u; return true; });
  platform::Shell::setOpenQuestion([](const QString&) { return true; });
  MessageBoxes::clearLog();
  auto w = open();
  w->MenuItem_ExportClick();
  const QString report = env.machine->hostPath(platform::OsInfo::profileFolder() + u"\\Temp\\report_CA.html"_s);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].toLocalFile(), report);
  EXPECT_TRUE(QFileInfo(report).isFile());
  EXPECT_TRUE(MessageBoxes::log().isEmpty());

  quib_REG::Reg_WriteExpandString(win::HKEY_CURRENT_USER, u"Environment"_s, u"TEMP"_s, u"%USERPROFILE%\\Blocked\\Temp"_s);
  env.machine->writeFile(platform::OsInfo::profileFolder() + u"\\Blocked"_s, "a file, not a folder");
  quib_apptools2::Detect();
  w->MenuItem_ExportClick();
  platform::Shell::setOpenQuestion({});
  EXPECT_EQ(opened.size(), 1);
  const QStringList errors = sysinfotest::GuiEnvironment::shown(u"Ok"_s);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith(PM::MESSAGEHTML_REPORT_NOT_CREATED.section(u"%1"_s, 0, 0))) << errors[0].toStdString();
}

TEST_F(FormCATest, DetailsAndSearchOnline) {
  writeLog(crash(1, u"app.exe"_s, u"ntdll.dll"_s));
  auto w = open();
  TVirtualNode* group = w->VirtualDrawTree_CA->Model()->RootNode()->children[0].get();
  selectRow(*w, group);
  EXPECT_FALSE(w->QuibButton_Details->isEnabled());  // a group row has no details
  w->VirtualDrawTree_CA->SetSelected(group, false);
  selectRow(*w, group->children[0].get());
  ASSERT_TRUE(w->QuibButton_Details->isEnabled());
  w->QuibButton_DetailsClick();
  // No message file on this machine: the raw strings, one a line.
  EXPECT_TRUE(details.startsWith(u"app.exe\nntdll.dll\n1.0"_s)) << details.toStdString();

  // Search online stays off without an address and opens nothing.
  QList<QUrl> opened;
  platform::Shell::setOpener([&opened](const QUrl& u) { opened << u; return true; });
  EXPECT_FALSE(w->MenuItem_SearchOnline->isEnabled());
  w->MenuItem_SearchOnlineClick();
  EXPECT_TRUE(opened.isEmpty());
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"WebSearch_Address"_s, u"http://127.0.0.1:9/"_s);
  w->VirtualDrawTree_CAChange();
  EXPECT_TRUE(w->MenuItem_SearchOnline->isEnabled());
  w->MenuItem_SearchOnlineClick();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), u"http://127.0.0.1:9/search?q=app.exe"_s);
}

TEST_F(FormCATest, DetailsBoxPicture) {
  writeLog(crash(1, u"app.exe"_s, u"ntdll.dll"_s));
  auto w = open();
  TVirtualNode* row = w->VirtualDrawTree_CA->Model()->RootNode()->children[0]->children[0].get();
  selectRow(*w, row);
  int shown = 0;
  TForm_CA::ExecDetails = [&shown](QDialog* d) {
    ++shown;
    // The system information window's display box: its text in place of the mode list.
    auto* box = qobject_cast<TForm_QX4_SI_Display*>(d);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), QString(global::ProductCaption));
    EXPECT_EQ(box->HTMLabel1->HTMLText(), ProjectMessages::MESSAGEHTML_CA_DETAILS_DESC);
    EXPECT_TRUE(box->isSizeGripEnabled());
    d->show();
    QApplication::processEvents();
    EXPECT_EQ(box->size(), QSize(800, 640));
    auto* memo = box->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(memo);
    EXPECT_TRUE(memo->isVisible());
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_FALSE(box->ListBox_DisplayModes->isVisible());
    EXPECT_GT(memo->height(), 400);  // it takes the list's room
    EXPECT_TRUE(box->rect().contains(box->Button_Ok->geometry()));
    EXPECT_TRUE(d->grab().save(sysinfotest::GuiEnvironment::shotPath(u"ca_details"_s)));
    box->Button_Ok->Click();
    EXPECT_FALSE(box->isVisible());
  };
  w->QuibButton_DetailsClick();
  EXPECT_EQ(shown, 1);
}

} // namespace

// On a prefix made by Debian's wine: no application log at all, which the window says; and once
// a log is there, the export lands in Wine's own temporary folder (C:\users\<user>\Temp, where
// AppData\Local\Temp does not exist) and is opened.
TEST(FormCARealPrefix, NoLogSaidAndExportWrittenAndOpened) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix prefix;
  auto machine = prefix.open();
  quib_apptools2::Detect();
  ASSERT_TRUE(machine->installShippedFiles());
  nogui_skinSelector::Skin_ResolveFolder();
  testkit::HostStandIn host;
  MessageBoxes::clearLog();
  TForm_CA::ExecDetails = [](QDialog*) {};
  {
    TForm_CA w;
    w.QuibThreadTimer_Starter->setEnabled(false);
    w.Refresh_CA();
    EXPECT_FALSE(w.Panel_NothingFound->isHidden());
    EXPECT_TRUE(w.HTMLabel_NothingFound->HTMLText().contains(PM::MESSAGEHTML_NOLOG_CA));
  }
  const QString log = platform::WinPath::toHost(platform::EventLog::ChannelFile(u"Application"_s));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(log).path()));
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<Events>\n" + crash(1, u"app.exe"_s, u"ntdll.dll"_s) + "</Events>\n");
  f.close();
  testkit::OpenedDocuments desktop;
  {
    TForm_CA w;
    w.QuibThreadTimer_Starter->setEnabled(false);
    w.Refresh_CA();
    w.MenuItem_ExportClick();
  }
  TForm_CA::ExecDetails = [](QDialog* d) { d->exec(); };
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
  const QString report = platform::WinPath::toHost(quib_apptools2::UserTempFolder + u"\\report_CA.html"_s);
  EXPECT_TRUE(quib_apptools2::UserTempFolder.endsWith(u"\\Temp"_s, Qt::CaseInsensitive));
  EXPECT_FALSE(quib_apptools2::UserTempFolder.contains(u"AppData"_s, Qt::CaseInsensitive));
  ASSERT_TRUE(QFileInfo(report).isFile()) << report.toStdString();
  EXPECT_EQ(desktop.only(), QFileInfo(report).canonicalFilePath());
}
