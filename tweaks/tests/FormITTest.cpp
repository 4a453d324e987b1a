#include "tweaks/it/FormIT.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_WineUnread.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Machine.h"
#include "tests/testkit/RealPrefix.h"
#include "tweaks/it/FormITAuto.h"
#include "tweaks/tests/TweakGuiSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QTabWidget>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include "foundation/QuibAccessibility.h"

namespace PM = ProjectMessages;
using tweaktest::GuiEnvironment;
using tweaktest::State;
using win::HKEY_LOCAL_MACHINE;

namespace {

// A function: the key names are statics of another unit.
QString ethernet() { return TITSettings::Interfaces + QStringLiteral("\\{6B1D4A2E-5C3F-4E8A-9B71-2D0C8E4F5A13}"); }

QString st(const QString& key, const char* name) { return State(HKEY_LOCAL_MACHINE, key, QLatin1String(name)); }

// A window whose starter timer is stopped, so a test presses "Automatisch optimieren" itself.
std::unique_ptr<TForm_IT> window() {
  auto w = std::make_unique<TForm_IT>();
  w->QuibThreadTimer_Starter->setEnabled(false);
  return w;
}

void grab(QWidget* w, const QString& name) {
  w->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(w->grab().save(GuiEnvironment::shotPath(name)));
}

// A scripted path for the MTU page: payloads up to Limit pass.
void scriptedPath(TForm_IT& w, int limit) {
  TMTUProbe& p = w.Probe();
  p.OpenHandle = [] { return win::HANDLE(1); };
  p.CloseHandle = [](win::HANDLE) {};
  p.Resolve = [](const QByteArray& name, TIPAddr& a) {
    a.S_addr = htonl(0x0A020002);
    return name == "probe.test";
  };
  p.Send = [limit](win::HANDLE, const TIPAddr&, int, int size) {
    TMTUProbe::Answer a;
    a.status = size <= limit ? win::IP_SUCCESS : win::IP_PACKET_TOO_BIG;
    a.roundTrip = 1;
    a.dataSize = size;
    return a;
  };
  p.Pause = [](int) {};
}

} // namespace

TEST(FormIT, OpensWithTheAutomaticDialogAndFivePages) {
  GuiEnvironment env;
  TForm_IT w;
  EXPECT_EQ(w.NaviButtons.size(), 5);
  EXPECT_EQ(w.PageControl1->count(), 5);
  EXPECT_FALSE(w.NaviButtons[0]->isEnabled());
  EXPECT_EQ(w.Memo_AutoMTU->toPlainText(), PM::MESSAGE_IT_AUTOMTU_CLICKME);
  EXPECT_TRUE(w.Edit_AutoMTU_Server->text().isEmpty());
  EXPECT_EQ(w.AdvSpinEdit_AutoMTU_TTL->value(), 48);
  EXPECT_EQ(w.ComboBox_Adapter->count(), 2);
  EXPECT_EQ(w.ComboBox_Adapter->itemText(0), PM::MESSAGE_IT_ALL_ADAPTERS);
  EXPECT_EQ(w.ComboBox_Adapter->itemText(1), QStringLiteral("Ethernet"));
  EXPECT_EQ(w.Form_IT_Auto->ComboBox_Type->count(), 16);
  EXPECT_EQ(w.Form_IT_Auto->ComboBox_Type->currentIndex(), 15);
  EXPECT_EQ(w.Form_IT_Auto->ComboBox_Adapter->count(), 2);
  EXPECT_TRUE(w.Form_IT_Auto->CheckBox_QoS->isChecked());
  // The dialog's buttons have the room they draw their captions in.
  for (TQuibButton2* b : {w.Form_IT_Auto->QuibButton2_Cancel, w.Form_IT_Auto->QuibButton_Manuell,
                          w.Form_IT_Auto->QuibButton_Auto})
    EXPECT_GE(b->width(), b->AutoWidthFor()) << b->Caption().toStdString();

  // The starter timer puts the dialog up once; "Manuell einstellen" leaves the pages as they are.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  for (int i = 0; i < 100 && w.QuibThreadTimer_Starter->Enabled(); ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  EXPECT_FALSE(w.QuibThreadTimer_Starter->Enabled());
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("Custom")).size(), 1);
  EXPECT_TRUE(env.backups().isEmpty());

  w.resize(900, 620);
  const char* names[] = {"it_page_mtu", "it_page_rwin", "it_page_ttl", "it_page_qos", "it_page_other"};
  for (int i = 0; i < 5; ++i) {
    w.NaviButtons[i]->Click();
    EXPECT_EQ(w.PageControl1->currentIndex(), i);
    EXPECT_FALSE(w.NaviButtons[i]->isEnabled());
    grab(&w, QLatin1String(names[i]));
  }
  w.Form_IT_Auto->resize(640, 420);
  grab(w.Form_IT_Auto, QStringLiteral("it_auto_dialog"));
  w.Form_IT_Auto->hide();
}

// What Wine does not read of a run is named in its message, and no restart is promised for it.
TEST(FormIT, ManualApplyWritesBacksUpAndSaysWhatWineDoesNotRead) {
  GuiEnvironment env;
  auto w = window();
  w->RadioButton_MTU2->setChecked(true);
  w->SpinEdit_MTU->setValue(1492);
  w->RadioButton_RWIN2->setChecked(true);
  w->RadioButton_TTL2->setChecked(true);
  w->SpinEdit_TTL->setValue(64);
  w->RadioButton_Nagle2->setChecked(true);
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  w->AdvGlowButton_Apply_Manuell->Click();
  EXPECT_EQ(st(ethernet(), "MTU"), QStringLiteral("missing"));
  EXPECT_TRUE(env.backups().isEmpty());

  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w->AdvGlowButton_Apply_Manuell->Click();
  EXPECT_EQ(st(ethernet(), "MTU"), QStringLiteral("dword:1492"));
  EXPECT_EQ(st(TITSettings::Parameters, "TcpWindowSize"), QStringLiteral("dword:5808"));
  EXPECT_EQ(st(TITSettings::Parameters, "DefaultTTL"), QStringLiteral("dword:64"));
  EXPECT_EQ(st(ethernet(), "TcpAckFrequency"), QStringLiteral("dword:1"));
  EXPECT_EQ(env.backups().filter(QStringLiteral(".reg")).size(), 1);
  const auto saidUnread = [](const QStringList& names) {
    const QStringList ok = GuiEnvironment::shown(QStringLiteral("Ok"));
    EXPECT_TRUE(ok.filter(PM::MESSAGEHTML_REBOOT_NEEDED_V2).isEmpty());
    ASSERT_EQ(ok.size(), 1) << ok.join(u'|').toStdString();
    EXPECT_TRUE(ok.first().endsWith(QStringLiteral("<br><br>") + WineUnread::Note(names).toHtmlEscaped()))
        << ok.first().toStdString();
    EXPECT_FALSE(ok.first().contains(PM::MESSAGE_IT_AUTO_DONE.right(20)));
  };
  saidUnread({QStringLiteral("MTU"), QStringLiteral("TcpAckFrequency"), QStringLiteral("TCPNoDelay"),
              QStringLiteral("TcpWindowSize"), QStringLiteral("GlobalMaxTcpWindowSize"), QStringLiteral("DefaultTTL")});

  // Reset: Windows decides again, the rest stays; said the same way.
  MessageBoxes::clearLog();
  w->CheckBox_SackOpts->setChecked(true);  // not stored: the reset reads the values again
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w->AdvToolBarButton_SetToWindowsDefaults->Click();
  EXPECT_EQ(st(ethernet(), "MTU"), QStringLiteral("missing"));
  EXPECT_EQ(st(TITSettings::Parameters, "TcpWindowSize"), QStringLiteral("missing"));
  EXPECT_EQ(st(TITSettings::Parameters, "DefaultTTL"), QStringLiteral("missing"));
  // SACK and QoS read as Windows has them without their values, and stay without them.
  EXPECT_EQ(st(TITSettings::Parameters, "SackOpts"), QStringLiteral("missing"));
  EXPECT_EQ(st(TITSettings::Psched, "NonBestEffortLimit"), QStringLiteral("missing"));
  EXPECT_EQ(st(ethernet(), "TcpAckFrequency"), QStringLiteral("dword:1"));
  EXPECT_TRUE(w->RadioButton_MTU1->isChecked());
  EXPECT_EQ(env.backups().filter(QStringLiteral(".reg")).size(), 2);
  saidUnread({QStringLiteral("TcpWindowSize"), QStringLiteral("GlobalMaxTcpWindowSize"), QStringLiteral("DefaultTTL"),
              QStringLiteral("MTU")});
}

// Hives the user may not write: Apply names the file and the remedy and asks for no restart.
TEST(FormIT, ManualApplyOnReadOnlyHivesNamesTheFileAndAsksNoRestart) {
  GuiEnvironment env;
  const QStringList hives = env.readOnlyHives();
  auto w = window();
  w->RadioButton_MTU2->setChecked(true);
  w->SpinEdit_MTU->setValue(1492);
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w->AdvGlowButton_Apply_Manuell->Click();
  const QStringList errors = GuiEnvironment::shown(QStringLiteral("System"));
  ASSERT_FALSE(errors.isEmpty());
  EXPECT_TRUE(GuiEnvironment::namesReadOnlyHive(errors.last(), hives)) << errors.join(u'|').toStdString();
  EXPECT_TRUE(GuiEnvironment::shown(QStringLiteral("Ok")).filter(PM::MESSAGEHTML_REBOOT_NEEDED_V2).isEmpty());
  env.writableHives();
  EXPECT_EQ(st(ethernet(), "MTU"), QStringLiteral("missing"));
}

TEST(FormIT, AutomaticTuningCountsWritesAndRemembers) {
  GuiEnvironment env;
  auto w = window();
  w->Form_IT_Auto->ComboBox_Type->setCurrentIndex(15);
  w->Form_IT_Auto->ComboBox_Adapter->setCurrentIndex(1);
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w->AdvGlowButton_StartAuto->Click();
  // Discovery and RFC 1323 are on already. Counted are the values the registry took (both
  // window sizes, the TTL, the QoS limit switched off), not the profile's choices. The same box
  // names what Wine does not read of it, and promises nothing after a restart.
  const QString done = PM::Counted(PM::MESSAGE_IT_DONE_UNREAD, 4) + QStringLiteral("\n\n") +
                       WineUnread::Note({QStringLiteral("TcpWindowSize"), QStringLiteral("GlobalMaxTcpWindowSize"),
                                         QStringLiteral("DefaultTTL"), QStringLiteral("NonBestEffortLimit")});
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("System")), QStringList{done});
  // So do the pages of those values.
  EXPECT_EQ(w->Label_WineUnread_TTL->text(), WineUnread::Note({QStringLiteral("DefaultTTL")}));
  EXPECT_EQ(w->Label_WineUnread_RWIN->text(),
            WineUnread::Note({QStringLiteral("TcpWindowSize"), QStringLiteral("GlobalMaxTcpWindowSize")}));
  EXPECT_EQ(w->Label_WineUnread_MTU->text(), WineUnread::Note({QStringLiteral("MTU")}));
  EXPECT_EQ(w->Label_WineUnread_QoS->text(), WineUnread::Note({QStringLiteral("NonBestEffortLimit")}));
  EXPECT_EQ(w->Label_WineUnread_Misc->text(),
            WineUnread::Note({QStringLiteral("EnablePMTUDiscovery"), QStringLiteral("EnablePMTUBHDetect"),
                              QStringLiteral("SackOpts"), QStringLiteral("Tcp1323Opts"), QStringLiteral("TcpAckFrequency"),
                              QStringLiteral("TCPNoDelay")}));
  EXPECT_EQ(st(TITSettings::Parameters, "DefaultTTL"), QStringLiteral("dword:64"));
  EXPECT_EQ(st(TITSettings::Parameters, "TcpWindowSize"), QStringLiteral("dword:186880"));
  EXPECT_EQ(w->ComboBox_Adapter->currentIndex(), 1);
  EXPECT_TRUE(w->Image_Done->isVisibleTo(w.get()));
  EXPECT_EQ(env.backups().filter(QStringLiteral(".reg")).size(), 1);
  EXPECT_EQ(TITSettings::LastAutoOption(), 15);
  EXPECT_EQ(TITSettings::LastAutoAdapter(), QStringLiteral("Ethernet"));

  // The same type again on all adapters: nothing to do, no backup, but the choice is stored.
  MessageBoxes::clearLog();
  w->Form_IT_Auto->ComboBox_Adapter->setCurrentIndex(0);
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w->AdvGlowButton_StartAuto->Click();
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("System")), QStringList{PM::MESSAGE_IT_AUTO_NOTHINGDONE});
  EXPECT_EQ(env.backups().filter(QStringLiteral(".reg")).size(), 1);
  EXPECT_EQ(TITSettings::LastAutoAdapter(), PM::MESSAGE_IT_ALL_ADAPTERS);

  // A new window starts from the stored choices.
  auto again = window();
  EXPECT_EQ(again->Form_IT_Auto->ComboBox_Type->currentIndex(), 15);
  EXPECT_EQ(again->Form_IT_Auto->ComboBox_Adapter->currentIndex(), 0);
  // A stored adapter that is gone selects none.
  TITSettings::StoreLastAuto(3, QStringLiteral("WLAN von gestern"));
  auto gone = window();
  EXPECT_EQ(gone->Form_IT_Auto->ComboBox_Type->currentIndex(), 3);
  EXPECT_EQ(gone->Form_IT_Auto->ComboBox_Adapter->currentIndex(), -1);
}

TEST(FormIT, NoBackupShowsTheErrorAndChangesNothing) {
  GuiEnvironment env;
  auto w = window();
  const QString before = tweaktest::DumpRegistry();
  const QString saved = quib_apptools2::AppFolder;
  quib_apptools2::AppFolder = QStringLiteral("Q:\\nowhere");
  w->RadioButton_TTL2->setChecked(true);
  w->SpinEdit_TTL->setValue(99);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w->AdvGlowButton_Apply_Manuell->Click();
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w->AdvGlowButton_StartAuto->Click();
  quib_apptools2::AppFolder = saved;
  EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("System")),
            (QStringList{Backup_Registry::Backup_ErrorText(), Backup_Registry::Backup_ErrorText()}));
  EXPECT_EQ(tweaktest::DumpRegistry(), before);
  EXPECT_EQ(TITSettings::LastAutoOption(), -1);
}

TEST(FormIT, MeasurementFillsTheMemoAndRestoresTheButtons) {
  GuiEnvironment env;
  auto w = window();
  scriptedPath(*w, 1372);
  w->Edit_AutoMTU_Server->setText(QStringLiteral("probe.test"));
  w->Button_AutoMTU->Click();
  const QStringList lines = w->Memo_AutoMTU->toPlainText().split(QLatin1Char('\n'));
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines[lines.size() - 2], PM::Counted(PM::MESSAGE_IT_MESSUNG_PINGDONE1, 1372, 1, QStringLiteral("1372")));
  EXPECT_EQ(lines.last(), PM::Counted(PM::MESSAGE_IT_MESSUNG_PINGDONE2, 1400, 1, QStringLiteral("1400")));
  EXPECT_TRUE(w->Button_AutoMTU->isEnabled());
  EXPECT_FALSE(w->Button_AutoMTU_Stop->isEnabled());
  // The result is only shown; the server is remembered for next time.
  EXPECT_TRUE(w->RadioButton_MTU1->isChecked());
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, global::OptionsKey, TForm_IT::ServerOption),
            QStringLiteral("probe.test"));
  w->resize(900, 620);
  grab(w.get(), QStringLiteral("it_page_mtu_after_run"));

  // Nothing typed: nothing resolves and nothing is sent.
  int sent = 0;
  w->Probe().Resolve = [](const QByteArray& name, TIPAddr& a) { return ResolveHostIPv4(name, a); };
  w->Probe().Send = [&sent](win::HANDLE, const TIPAddr&, int, int) { ++sent; return TMTUProbe::Answer{}; };
  w->Edit_AutoMTU_Server->clear();
  w->Button_AutoMTU->Click();
  EXPECT_EQ(sent, 0);
  EXPECT_TRUE(w->Memo_AutoMTU->toPlainText().endsWith(PM::MESSAGE_IT_MESSUNG_PINGRESOLVEFAILED));
}

// Wine keeps no per-adapter TCP/IP values: on a real prefix the pages say there is no adapter,
// its choices are greyed, and an Apply writes nothing to the bare Interfaces key, which neither
// Windows nor Wine reads.
TEST(FormITRealPrefix, WinePrefixHasNoAdapterAndNothingLandsOnTheInterfacesKey) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Win10);
  auto machine = p.open();
  tweaktest::DetectMachine();
  machine->installShippedFiles();
  MessageBoxes::clearAnswers();
  MessageBoxes::clearLog();
  auto main = std::make_unique<testkit::HostStandIn>();
  QStringList subs;
  quib_REG::Reg_GetSubKeyNames(HKEY_LOCAL_MACHINE, TITSettings::Interfaces, subs);
  EXPECT_TRUE(subs.isEmpty()) << subs.join(QLatin1Char(',')).toStdString();
  {
    auto w = window();
    EXPECT_EQ(w->ComboBox_Adapter->count(), 0);
    for (QLabel* l : {w->Label_WineUnread_MTU, w->Label_WineUnread_Misc})
      EXPECT_TRUE(l->text().startsWith(PM::MESSAGE_IT_NO_ADAPTER)) << l->text().toStdString();
    EXPECT_FALSE(w->RadioButton_MTU2->isEnabled());
    EXPECT_FALSE(w->RadioButton_Nagle2->isEnabled());
    w->resize(900, 620);
    for (int page : {0, 4}) {
      w->PageControl1->setCurrentIndex(page);
      grab(w.get(), QStringLiteral("it_page_%1_without_adapter").arg(page == 0 ? QStringLiteral("mtu") : QStringLiteral("other")));
    }
    // Set by hand all the same (greyed controls still hold a value): nothing is written for them.
    w->RadioButton_MTU2->setChecked(true);
    w->SpinEdit_MTU->setValue(1400);
    w->RadioButton_Nagle2->setChecked(true);
    MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
    w->AdvGlowButton_Apply_Manuell->Click();
    EXPECT_TRUE(w->RadioButton_MTU1->isChecked());
    EXPECT_EQ(GuiEnvironment::shown(QStringLiteral("Ok")), QStringList{PM::MESSAGEHTML_TW_NOTHING_CHANGED});
  }
  main.reset();
  ASSERT_TRUE(machine->flush());
  const QString exported = p.regExport(QStringLiteral("HKLM\\") + TITSettings::Interfaces);
  EXPECT_FALSE(exported.contains(QStringLiteral("\"MTU\""))) << exported.toStdString();
  EXPECT_FALSE(exported.contains(QStringLiteral("\"TcpAckFrequency\""))) << exported.toStdString();
  EXPECT_EQ(p.regValue(QStringLiteral("HKLM\\") + TITSettings::MSMQ, QStringLiteral("TCPNoDelay")), QStringLiteral("missing"));
}

// The MTU page is walked by Tab in reading order: server, TTL, the measure button (the stop
// button is greyed until a measurement runs).
TEST(FormIT, TabWalksTheMeasurementFieldsInReadingOrder) {
  auto w = window();
  w->resize(1000, 700);
  w->show();
  QCoreApplication::processEvents();
  w->Edit_AutoMTU_Server->setFocus(Qt::MouseFocusReason);
  // The pages lie in a tab widget, which hands its own focus to its (hidden) bar.
  QWidget* at = w->Edit_AutoMTU_Server;
  for (const char* expected : {"AdvSpinEdit_AutoMTU_TTL", "Button_AutoMTU"}) {
    at = QuibAccessibility::NextInReadingOrder(at, true);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->objectName().toStdString(), expected);
  }
}
