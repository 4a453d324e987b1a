// The start page on a small machine with the real module windows: header, tiles, the
// one-click analysis and optimisation with their edge cases, the settings dialog, the
// information bar and pictures of the page.
#include "shell/startpage/Form_MainStartQX16.h"

#include "cleaners/drive/FormDC.h"
#include "cleaners/internet/FormIC.h"
#include "cleaners/privacy/FormPTC.h"
#include "cleaners/registry/FormRC.h"
#include "foundation/AdvProgressBar.h"
#include "foundation/AnimatedImage.h"
#include "foundation/QuibImage.h"
#include "foundation/HTMLabel.h"
#include "foundation/LayoutReport.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/MessageBoxes.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_recyclebin.h"
#include "foundation/quib_services.h"
#include "foundation/stripeskins.h"
#include "management/services/FormSM.h"
#include "foundation/nogui_Tasks.h"
#include "platform/Machine.h"
#include "platform/ShellLink.h"
#include "platform/Trash.h"
#include "platform/tools/ExplorerExe.h"
#include "platform/ProcessRunner.h"
#include "shell/FormOptions.h"
#include "shell/KinetraTypes.h"
#include "shell/startpage/Form_MainStartQX16Tweaks.h"
#include "shell/startpage/SystemInfoDetectThread.h"
#include "shell/startpage/nogui_StartTweaks.h"
#include "tests/testkit/BarLayout.h"
#include "tests/testkit/TestMachine.h"
#include "tweaks/lnks/FormLNKs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QAccessible>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace nogui_StartStatus;
constexpr auto HKLM = win::HKEY_LOCAL_MACHINE;

namespace {

const QString kTemp = u"C:\\Users\\tester\\AppData\\Local\\Temp\\"_s;
// Written with a capital S at the end; registry key names are compared without regard to case, so
// it is the same key as SharedDLLs.
const QString kShared = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLS"_s;

// Writes one service as a section of Wine's system.reg text, where backslashes in key names are
// doubled. The start type becomes eight hex digits: service("Fax", 2) gives
// "Start"=dword:00000002. The blank line at the end lets several sections be joined.
QString service(const QString& name, quint32 start) {
  return u"[System\\\\ControlSet001\\\\Services\\\\"_s + name + u"] 1700000000\n\"DisplayName\"=\""_s + name +
         u" display\"\n\"Start\"=dword:%1\n\"Type\"=dword:00000010\n\n"_s.arg(start, 8, 16, QLatin1Char('0'));
}

// Lets time pass with the event loop running, so timers can fire. A plain sleep would hold up
// whatever the test wants to see happen or not happen.
void wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The folder comes from a macro set when the tests are built. mkpath() also succeeds when the
// folder is already there.
QString shotDir() {
  const QString dir = QStringLiteral(TRV_TEST_OUTPUT_DIR "/startpage");
  QDir().mkpath(dir);
  return dir;
}

// The pages' static hooks are pointed at the members below, so a test can see what the page wanted
// to show or start and decide what it gets back. Most tests call make() for the machine and then
// page(). Arguments, areas and hooks have to be set before page(), since the page reads them as it
// comes up.
class StartPage : public ::testing::Test {
public:
  QTemporaryDir data;
  QByteArray previous = qgetenv("XDG_DATA_HOME");
  std::unique_ptr<testkit::TestMachine> machine;
  TStripeSkinner stripe;
  QStringList args;
  // The windows handed to ShowModal, in order. Nothing is really shown modally, so the page goes
  // on at once.
  QList<QWidget*> shownModal;
  // Plays the person in front of the window. It runs inside ShowModal, before the page reads the
  // window's state back.
  std::function<void(QWidget*)> duringModal;
  QStringList backupErrors;
  // The command lines the page wanted to run; they are recorded, not started.
  QStringList started;
  int ended = 0;
  TKinetra3Status service3{};
  // While this is false the hook reports no answer and leaves the caller's record untouched,
  // whatever service3 holds.
  bool serviceAnswers = false;

  void SetUp() override {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    TForm_Start_QX16::Arguments = [this] { return args; };
    TForm_Start_QX16::ShowModal = [this](QWidget* w) {
      shownModal << w;
      // Windows other than the shortcuts and the services page may be shown only while
      // CleaningInProgress is set. The check sits in the hook, so it covers every window of every
      // test.
      EXPECT_TRUE(global::CleaningInProgress || qobject_cast<TForm_LNKs*>(w) || qobject_cast<TForm_SM*>(w));
      if (duringModal)
        duringModal(w);
    };
    TForm_Start_QX16::EndProgram = [this](TForm_Start_QX16*) { ++ended; };
    TForm_Start_QX16::ShowBackupError = [this](QWidget*, const QString& text) { backupErrors << text; };
    TForm_Start_QX16::GetServiceStatus = [this](TKinetra3Status& s) {
      if (serviceAnswers)
        s = service3;
      return serviceAnswers;
    };
    TForm_Start_QX16::RunNoWait = [this](const QString& c) { started << c; };
    // Replaces the pause between two looks at a service's state with nothing, so the tests do not
    // wait in real time.
    quib_services::Service_SetPollPause([](int) {});
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    global::AbortRequested = false;
  }
  void TearDown() override {
    // The probe thread first, then the windows, then the options dialog, and the machine last:
    // each is gone before the things it may still use.
    TSystemInfoDetectThread::WaitDone(30000);
    StartPageWindows::FreeAll();
    FormOptions::Free();
    MainStripe = nullptr;
    // Single tests set this hook and the next one, some with lambdas that refer to their own local
    // variables. They must not outlive the test.
    TForm_Start_QX16::MakePage = nullptr;
    TForm_Start_QX16::ShowTweaksDialog = nullptr;
    quib_services::Service_SetPollPause({});
    global::AbortRequested = false;
    global::CleaningInProgress = false;
    machine.reset();
    quib_apptools2::Detect();
    if (previous.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", previous);
  }

  // A machine with findings in every area: temporary files, registry entries of files that
  // are gone, one broken and one good shortcut, an unneeded service and the Recycle Bin.
  void make(bool findings = true, const QString& extraServices = {}) {
    // The services have to be in the options before the machine is constructed, because they are
    // part of the registry text it starts with.
    testkit::TestMachineOptions o;
    o.systemReg = service(u"Fax"_s, 2) + extraServices;
    machine = std::make_unique<testkit::TestMachine>(o);
    quib_apptools2::Detect();
    global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    writeData(u"Services-fixed.ini"_s, "Schedule\r\nEventLog\r\n");
    // Fax is on the machine from the start, and Fax2 is added by the tests that want two findings.
    // Good is listed here but make() puts no such service on the machine.
    writeData(u"services.dat"_s, "Fax;12;1.2\r\nFax2;12;1.2\r\nGood;30;4.4\r\n");
    TForm_Options* opt = FormOptions::Ensure(nullptr);
    opt->CheckBox_RC_Shared_QX8->setChecked(true);
    opt->CheckBox_Overview_AutoAnalyse->setChecked(false);
    // Ticks every area, so a test that wants fewer calls areas() again before it makes its page.
    areas(true, true, true, true, true, true, true, true);
    // Without findings the machine still has the Fax service and the data files, but no temporary
    // files, dead entries, shortcuts or bin item.
    if (!findings)
      return;
    // The two files have 4 and 8 bytes, together the 12 that the analysis test asks for as the
    // least.
    machine->writeFile(kTemp + u"a.tmp"_s, "aaaa");
    machine->writeFile(kTemp + u"b.tmp"_s, "bbbbbbbb");
    for (int i = 0; i < 3; ++i)
      quib_REG::Reg_WriteDWord(HKLM, kShared, u"C:\\Gone\\lib%1.dll"_s.arg(i), 1);
    // Only this program really exists, so the link to it is good, while the one to Gone\tool.exe
    // points at nothing.
    machine->writeFile(u"C:\\Program Files\\Editor\\editor.exe"_s, "MZ");
    link(u"Editor"_s, u"C:\\Program Files\\Editor\\editor.exe"_s);
    link(u"Gone Tool"_s, u"C:\\Program Files\\Gone\\tool.exe"_s);
    binItem(u"old.txt"_s, 300);
  }
  void writeData(const QString& name, const QByteArray& bytes) {
    machine->writeFile(quib_apptools2::AppFolder + u"\\data\\"_s + name, bytes);
  }
  QString menu() const { return quib_apptools2::Get_SpecialFolder(nullptr, 11); }
  // Takes the name and a Windows path as target and returns the link's Windows path. The folder is
  // made with the host path, because QDir knows nothing of drive letters.
  QString link(const QString& name, const QString& target) {
    QDir().mkpath(machine->hostPath(menu()));
    platform::ShellLink l;
    l.setPath(target);
    const QString file = menu() + u'\\' + name + u".lnk"_s;
    EXPECT_TRUE(l.save(file));
    return file;
  }
  // An item in the test's own trash, recycled from the machine (nothing outside it is moved).
  void binItem(const QString& name, int size) {
    // The file is created on the machine and then moved by the real trash code. The trash lies
    // below XDG_DATA_HOME, so the item ends up in this test's own folder.
    const QString host = machine->hostPath(u"C:\\"_s + name);
    QFile f(host);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    f.close();
    ASSERT_TRUE(platform::Trash::moveToTrash(host));
  }
  bool exists(const QString& p) const { return QFileInfo::exists(machine->hostPath(p)); }
  // The order of the eight values is fixed: internet, registry, drive, privacy, shortcuts,
  // services, tweaks, bin. Ensure() returns the options dialog and makes it if it is not there
  // yet.
  void areas(bool ic, bool rc, bool dc, bool ptc, bool lnk, bool sm, bool tweaks, bool bin) {
    TForm_Options* o = FormOptions::Ensure(nullptr);
    o->CheckBox_Overview_IC_QX16->setChecked(ic);
    o->CheckBox_Overview_RC_QX16->setChecked(rc);
    o->CheckBox_Overview_DC_QX16->setChecked(dc);
    o->CheckBox_Overview_PTC->setChecked(ptc);
    o->CheckBox_Overview_LNK_QX16->setChecked(lnk);
    o->CheckBox_Overview_SM_QX16->setChecked(sm);
    o->CheckBox_Overview_OptimizeTweaks_QX16->setChecked(tweaks);
    o->CheckBox_Overview_RecycleBin->setChecked(bin);
  }
  // Events are processed once after show(), so the layout is done before a test measures or clicks
  // anything.
  std::unique_ptr<TForm_Start_QX16> page(int w = 1024, int h = 700) {
    auto p = std::make_unique<TForm_Start_QX16>();
    p->resize(w, h);
    p->show();
    QCoreApplication::processEvents();
    return p;
  }
  // The code is the start of the file name: "AUTO" finds AUTO_*.reg. If the folder is missing or
  // is a file, the list is empty.
  QStringList backups(const QString& code) const {
    QDir d(machine->hostPath(quib_apptools2::AppFolder + u"\\Backups"_s));
    return d.entryList({code + u"_*.reg"_s}, QDir::Files);
  }
  // The pictures are for people to look at. Whether saving worked is not checked, so a full disk
  // does not fail a test.
  static void shot(QWidget* w, const QString& name) {
    QCoreApplication::processEvents();
    w->grab().save(shotDir() + u"/"_s + name);
  }
};

// What a tile shows, from the properties the page keeps on it.
struct Face {
  // A TTileColor as a number, or -1 when the page has no tile of that key.
  int color;
  QString count;
};
Face face(TForm_Start_QX16& p, const QString& key) {
  TQuibNaviImage* t = p.Find_Tile(key);
  if (!t)
    return {-1, {}};
  return {t->property("FaceColor").toInt(), t->property("CountText").toString()};
}

} // namespace

TEST_F(StartPage, NewPageHeaderAndTilesByStoredLastOptimisation) {
  make(false);
  const QDateTime now = QDateTime::currentDateTime();
  // store runs before the page is made and puts the last optimisation into the registry. start is
  // how the header's first line must then begin.
  struct Case {
    const char* name;
    std::function<void()> store;
    QString start;
  } cases[] = {
      {"none", [] {}, u"Ihr PC ist nicht optimiert"_s},
      {"5 minutes", [&] { Store_LastOptimized(now.addSecs(-300)); }, u"Ihr PC wurde kürzlich optimiert"_s},
      {"3 days", [&] { Store_LastOptimized(now.addDays(-3)); }, u"Letzte Optimierung am"_s},
      {"3 days, no time", [&] {
         Store_LastOptimized(now.addDays(-3));
         // Removes the time and keeps the date. The header can then no longer name the moment and
         // counts days instead.
         quib_REG::Reg_DeleteValue(HKLM, global::ProductKey, u"WartungsScan_LastOptimized_Time"_s);
       }, u"Zuletzt optimiert vor 3 Tagen"_s},
  };
  for (const Case& c : cases) {
    // Both values are removed before each case, or the first case would find what an earlier one
    // stored.
    quib_REG::Reg_DeleteValue(HKLM, global::ProductKey, u"WartungsScan_LastOptimized"_s);
    quib_REG::Reg_DeleteValue(HKLM, global::ProductKey, u"WartungsScan_LastOptimized_Time"_s);
    c.store();
    auto p = page();
    EXPECT_TRUE(p->HTMLabel_Status1->HTMLText().startsWith(c.start)) << c.name << ": " << qPrintable(p->HTMLabel_Status1->HTMLText());
    // Only the text for a run five minutes ago begins with "Ihr PC wurde", so that case alone
    // expects that nothing needs to be done. The other three ask for an analysis.
    EXPECT_EQ(p->HTMLabel_Status2->HTMLText(), QString::fromUtf8(c.start.startsWith(u"Ihr PC wurde"_s)
                                                                     ? "Eine Optimierung ist nicht nötig."
                                                                     : "Bitte Analyse starten!")) << c.name;
    // Analyse and Options from x 144, 8 px apart, on one line.
    ASSERT_EQ(p->ShownButtons, (QList<QWidget*>{static_cast<QWidget*>(p->QuibButton_Analyse), static_cast<QWidget*>(p->QuibButton_Options)})) << c.name;
    EXPECT_EQ(p->QuibButton_Analyse->x(), 144);
    // The second button's place follows from the width of the first: 144, plus that width, plus 8.
    EXPECT_EQ(p->QuibButton_Options->x(), 144 + p->QuibButton_Analyse->width() + 8);
    EXPECT_EQ(p->QuibButton_Options->y(), p->QuibButton_Analyse->y());
    EXPECT_TRUE(p->QuibButton_Stop->isHidden() && p->QuibButton_Optimize->isHidden());
    EXPECT_EQ(p->HeaderPicture, u"status_normal.gif"_s);
  }
  // Blue tiles without a count or hover, default cursor, before anything ran.
  auto p = page();
  // The header's left picture and its tile to the right are one band of the header's height.
  EXPECT_EQ(p->Image_Header_Links->height(), TForm_Start_QX16::HeaderHeight);
  EXPECT_EQ(p->Image_Header_Mitte->height(), TForm_Start_QX16::HeaderHeight);
  EXPECT_EQ(p->Image_Header_Mitte->x(), p->Image_Header_Links->width());
  TQuibNaviImage* rc = p->Find_Tile(u"RC"_s);
  ASSERT_TRUE(rc);
  EXPECT_EQ(face(*p, u"RC"_s).color, int(TTileColor::Blue));
  // The same picture for both states means the tile does not react to the mouse.
  EXPECT_EQ(rc->Picture_Hover(), rc->Picture_Normal());
  EXPECT_EQ(rc->cursor().shape(), Qt::ArrowCursor);
  EXPECT_TRUE(rc->property("SizeText").toString().isEmpty());
  // Clicks before any analysis do nothing.
  rc->OnClick(rc);
  p->Find_Tile(u"IC"_s)->OnClick(p->Find_Tile(u"IC"_s));
  // The handlers were called directly, so this shows that they decide for themselves to do nothing
  // before an analysis.
  EXPECT_TRUE(shownModal.isEmpty());
  shot(p.get(), u"start_before_analysis_1024.png"_s);
}

TEST_F(StartPage, AnalyseThenOptimiseWithTheRealPages) {
  make();
  auto p = page();
  p->QuibButton_AnalyseClick();
  // A reference to the page's own record, not a copy, so the same name shows the new values after
  // the optimisation.
  const TCurrentStatus& s = p->Current_Status;
  EXPECT_EQ(s.Status, Status_SearchDone);
  EXPECT_TRUE(s.IC_SearchDone && s.RC_SearchDone && s.DC_SearchDone && s.PTC_SearchDone && s.LNK_SearchDone &&
              s.SM_SearchDone && s.AS_SearchDone && s.TW_SearchDone && s.RECYCLEBIN_SearchDone);
  // At least two, because the cleaner may find more than the two files written by the test.
  EXPECT_GE(s.DC_Checked, 2);
  // 4 + 8 = 12 bytes. Despite its name the field counts bytes, as the bin's 300 further down also
  // shows.
  EXPECT_GE(s.DC_CheckedMB, 12);
  EXPECT_GE(s.RC_Checked, 3);
  // Two shortcuts were made, but only the one whose target is missing counts.
  EXPECT_EQ(s.LNK_Checked, 1);
  EXPECT_EQ(s.SM_Checked, 1);
  EXPECT_EQ(s.AS_TotalFound, 3);  // shares, telemetry policy, telemetry task
  EXPECT_EQ(s.RECYCLEBIN_Checked, 1);
  EXPECT_EQ(s.RECYCLEBIN_CheckedMB, 300);
  qint64 n = 0, b = 0;
  // The header and the toast must begin with the same sum over all areas that this call gives.
  p->Sum_Checked(n, b);
  EXPECT_TRUE(p->HTMLabel_Status1->HTMLText().startsWith(QString::number(n) + u" Objekte"_s)) << qPrintable(p->HTMLabel_Status1->HTMLText());
  EXPECT_EQ(p->ShownButtons, (QList<QWidget*>{static_cast<QWidget*>(p->QuibButton_Optimize), static_cast<QWidget*>(p->QuibButton_Options)}));
  EXPECT_EQ(face(*p, u"LNKS"_s).color, int(TTileColor::Red));
  EXPECT_EQ(face(*p, u"LNKS"_s).count, u"1"_s);
  EXPECT_EQ(face(*p, u"STARTPAGE-TWEAKS"_s).count, u"3"_s);
  EXPECT_EQ(face(*p, u"IC"_s).color, int(TTileColor::Green));
  EXPECT_TRUE(p->LastToastText.startsWith(u"Analyse beendet. "_s + QString::number(n) + u" Objekte"_s));
  shot(p.get(), u"start_results_1024.png"_s);
  // Enlarged for a second picture only. The old size is set again before the run goes on.
  p->resize(1280, 800);
  shot(p.get(), u"start_results_1280.png"_s);
  p->resize(1024, 700);

  p->QuibButton_OptimizeClick();
  EXPECT_EQ(s.Status, Status_AllDone);
  EXPECT_FALSE(exists(kTemp + u"a.tmp"_s));
  EXPECT_FALSE(exists(menu() + u"\\Gone Tool.lnk"_s));
  EXPECT_TRUE(exists(menu() + u"\\Editor.lnk"_s));
  // The start type went from 2 to 3. The service was written under ControlSet001, which
  // CurrentControlSet stands for.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, u"SYSTEM\\CurrentControlSet\\Services\\Fax"_s, u"Start"_s), 3);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, nogui_StartTweaks::SharesKey, u"AutoShareWks"_s), 0);
  // Starts as true, so a call that leaves it untouched cannot pass for a task that was switched
  // off.
  bool on = true;
  EXPECT_TRUE(TTasks().GetTaskStatus(nogui_StartTweaks::TelemetryTask, on));
  EXPECT_FALSE(on);
  // Starts at -1, so an unanswered query differs from an empty bin.
  qint64 items = -1, bytes = -1;
  quib_recyclebin::RecycleBin_Query(items, bytes);
  EXPECT_EQ(items, 0);
  // One backup file serves the whole run, however many settings it changed.
  EXPECT_EQ(backups(u"AUTO"_s).size(), 1);
  EXPECT_TRUE(Read_LastOptimized().dateRead);
  EXPECT_EQ(s.SM_Checked, 0);
  EXPECT_EQ(face(*p, u"SM"_s).color, int(TTileColor::Green));
  EXPECT_EQ(p->LastToastText, u"Optimierung beendet"_s);
  EXPECT_FALSE(global::CleaningInProgress);
  shot(p.get(), u"start_optimised_1024.png"_s);
  // The pages stay for review; a green cleaner tile of a page that deleted shows the hint.
  ASSERT_TRUE(StartPageWindows::Form_DC);
  EXPECT_GT(StartPageWindows::Form_DC->CurrentStatus.Deleted_Objects, 0u);
  // The tile is green only if nothing was left over, which can differ with what else the cleaner
  // found. The hint is therefore checked only in that case.
  if (face(*p, u"DC"_s).color == int(TTileColor::Green))
    EXPECT_TRUE(p->Find_Tile(u"DC"_s)->property("DeletedHint").toBool());
}

TEST_F(StartPage, EdgeRunsAsRows) {
  struct Row {
    const char* name;
    std::function<void(StartPage&)> prepare;
    std::function<void(StartPage&, TForm_Start_QX16&)> during;  // before Optimise (after Analyse)
    std::function<void(StartPage&, TForm_Start_QX16&)> check;
  };
  // Set by the row's preparation and read by its check. It stands outside the table because both
  // lambdas refer to it.
  bool pinned = false;
  const Row rows[] = {
      {"all areas off",
       [](StartPage& t) { t.areas(false, false, false, false, false, false, false, false); },
       nullptr,
       [](StartPage& t, TForm_Start_QX16& p) {
         // A run without any area still ends in the normal final state and does not hang.
         EXPECT_EQ(p.Current_Status.Status, Status_AllDone);
         // Module windows are made when an area needs them, so switched-off areas leave these
         // pointers empty.
         EXPECT_FALSE(StartPageWindows::Form_IC || StartPageWindows::Form_SM);
         EXPECT_TRUE(t.backups(u"AUTO"_s).isEmpty());
       }},
      {"the bin on another user's machine",
       [](StartPage& t) {
         // Root's run on a prefix of uid 1234: root's own trash is no part of that machine.
         if (::geteuid() == 0)
           ASSERT_EQ(::chown(QFile::encodeName(t.machine->prefix()).constData(), 1234, 1234), 0);
       },
       nullptr,
       [](StartPage& t, TForm_Start_QX16& p) {
         // Only root could give the prefix to another user, so for anyone else there is nothing to
         // check in this row.
         if (::geteuid() != 0)
           return;
         EXPECT_EQ(p.Current_Status.RECYCLEBIN_TotalFound, 0);
         // The item still lies in files, the folder where the desktop trash keeps its contents.
         EXPECT_TRUE(QFileInfo::exists(t.data.path() + u"/Trash/files/old.txt"_s));
         TQuibNaviImage* bin = p.Find_Tile(u"RECYCLEBIN"_s);
         ASSERT_TRUE(bin);
         EXPECT_TRUE(bin->toolTip().startsWith(u"The Recycle Bin is left out"_s)) << bin->toolTip().toStdString();
         EXPECT_TRUE(bin->toolTip().contains(u"uid 1234"_s));
       }},
      {"only the bin",
       [](StartPage& t) { t.areas(false, false, false, false, false, false, false, true); },
       nullptr,
       [](StartPage& t, TForm_Start_QX16& p) {
         // Emptying the bin cannot be undone from a registry file, so a run that does only this
         // makes none.
         EXPECT_TRUE(t.backups(u"AUTO"_s).isEmpty());
         qint64 items = -1, bytes = -1;
         quib_recyclebin::RecycleBin_Query(items, bytes);
         EXPECT_EQ(items, 0);
         EXPECT_EQ(p.HTMLabel_Status1->HTMLText(), u"Ihr PC wurde erfolgreich optimiert"_s);
         EXPECT_TRUE(Read_LastOptimized().dateRead);
       }},
      {"a bin item the disk keeps",
       [&pinned](StartPage& t) {
         t.areas(false, false, false, false, false, false, false, true);
         // A file marked immutable resists deletion even by root. chattr needs the rights and a
         // file system that knows the flag, so the check first looks whether this worked.
         pinned = QProcess::execute(u"chattr"_s, {u"+i"_s, t.data.path() + u"/Trash/files/old.txt"_s}) == 0;
       },
       nullptr,
       [&pinned](StartPage& t, TForm_Start_QX16& p) {
         if (!pinned)
           return;  // chattr +i is not available here
         // The flag is taken off before anything is asserted. Otherwise an early exit would leave
         // a file that neither the next row nor the temporary folder could remove.
         QProcess::execute(u"chattr"_s, {u"-i"_s, t.data.path() + u"/Trash/files/old.txt"_s});
         // The record holds what the disk answered: nothing done, the item refused and named.
         EXPECT_EQ(p.LastOptimization.doneCount(), 0);
         ASSERT_EQ(p.LastOptimization.refusedCount(), 1);
         EXPECT_EQ(p.LastOptimization.refusals().first().error, win::DWORD(win::ERROR_ACCESS_DENIED));
         qint64 items = -1, bytes = -1;
         quib_recyclebin::RecycleBin_Query(items, bytes);
         EXPECT_EQ(items, 1);
         EXPECT_EQ(p.Current_Status.RECYCLEBIN_Checked, 1);
         // The header says why it stayed instead of asking for a run that fails the same way;
         // the whole reason is the line's tooltip.
         EXPECT_TRUE(p.HTMLabel_Status1->HTMLText().startsWith(u"1 Objekt ("_s)) << p.HTMLabel_Status1->HTMLText().toStdString();
         EXPECT_FALSE(p.HTMLabel_Status2->HTMLText().contains(u"erneut starten"_s)) << p.HTMLabel_Status2->HTMLText().toStdString();
         // The page's tooltip and the record's own text must be the same, so the reason is worded
         // in one place only.
         EXPECT_EQ(p.HTMLabel_Status2->toolTip(), p.LastOptimization.leftText());
         EXPECT_TRUE(p.HTMLabel_Status2->toolTip().contains(u"Zugriff verweigert."_s)) << p.HTMLabel_Status2->toolTip().toStdString();
       }},
      {"two services",
       [](StartPage& t) { t.areas(false, false, false, false, false, true, false, false); },
       nullptr,
       [](StartPage& t, TForm_Start_QX16&) {
         const QStringList b = t.backups(u"AUTO"_s);
         ASSERT_EQ(b.size(), 1);
         // The backup consists of two files with the same name but different endings; the .ini one
         // tells how many values were saved.
         const QString ini = quib_apptools2::AppFolder + u"\\Backups\\"_s + QString(b.first()).replace(u".reg"_s, u".ini"_s);
         // Both services went into the one backup, hence 2.
         EXPECT_EQ(quib_INI::Ini_ReadString(ini, u"Backup"_s, u"SavedValues"_s), u"2"_s);
         for (const QString& svc : {u"Fax"_s, u"Fax2"_s})
           EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, u"SYSTEM\\CurrentControlSet\\Services\\"_s + svc, u"Start"_s), 3);
       }},
      {"only the telemetry task",
       [](StartPage& t) {
         t.areas(false, false, false, false, false, false, true, false);
         // This and the next value already hold what the optimisation would set. That leaves the
         // scheduled task as the only finding, and it needs no registry backup.
         quib_REG::Reg_WriteDWord(HKLM, nogui_StartTweaks::SharesKey, u"AutoShareWks"_s, 0);
         quib_REG::Reg_WriteDWord(HKLM, nogui_StartTweaks::TelemetryKey, u"AllowTelemetry"_s, 0);
       },
       nullptr,
       [](StartPage& t, TForm_Start_QX16& p) {
         EXPECT_TRUE(t.backups(u"AUTO"_s).isEmpty());
         bool on = true;
         EXPECT_TRUE(TTasks().GetTaskStatus(nogui_StartTweaks::TelemetryTask, on));
         EXPECT_FALSE(on);
         EXPECT_EQ(p.Current_Status.AS_Checked, 0);
       }},
      {"backups folder not writable",
       [](StartPage& t) {
         // A plain file takes the place of the folder, so the folder cannot be made. This works
         // for root too, whom missing write permission would not stop.
         QDir(t.machine->hostPath(quib_apptools2::AppFolder + u"\\Backups"_s)).removeRecursively();
         t.machine->writeFile(quib_apptools2::AppFolder + u"\\Backups"_s, "in the way");
       },
       nullptr,
       [](StartPage& t, TForm_Start_QX16& p) {
         ASSERT_EQ(t.backupErrors.size(), 1);
         EXPECT_TRUE(t.backupErrors.first().startsWith(u"Error creating backup-file!"_s));
         // Nothing after the backup step changed.
         EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, u"SYSTEM\\CurrentControlSet\\Services\\Fax"_s, u"Start"_s), 2);
         EXPECT_TRUE(t.exists(t.menu() + u"\\Gone Tool.lnk"_s));
         // The cleaners' own deletions are held back as well, not only the services and the
         // shortcuts.
         EXPECT_TRUE(quib_REG::Reg_ValueExists(HKLM, kShared, u"C:\\Gone\\lib0.dll"_s));
         qint64 items = 0, bytes = 0;
         quib_recyclebin::RecycleBin_Query(items, bytes);
         EXPECT_EQ(items, 1);
         // The state is the same as after a good run. Only the record and the missing date of a
         // last optimisation tell the two apart.
         EXPECT_EQ(p.Current_Status.Status, Status_AllDone);
         // A failed run is no recent optimisation.
         EXPECT_FALSE(Read_LastOptimized().dateRead);
         // What it left is said as left without a backup, not as refused by the machine, and
         // the header names it.
         EXPECT_TRUE(p.LastOptimization.anySkipped());
         EXPECT_FALSE(p.LastOptimization.anyRefused());
         EXPECT_TRUE(p.HTMLabel_Status2->toolTip().contains(p.LastOptimization.skippedText()))
             << p.HTMLabel_Status2->toolTip().toStdString();
       }},
      {"a page that cannot be made",
       [](StartPage& t) {
         // Replaces the factory of the module windows. Other classes are built as usual, so only
         // the drive cleaner is missing.
         TForm_Start_QX16::MakePage = [](const QString& cls) -> QWidget* {
           if (cls == u"TForm_DC"_s)
             return nullptr;
           if (cls == u"TForm_IC"_s) return new TForm_IC();
           if (cls == u"TForm_RC"_s) return new TForm_RC();
           if (cls == u"TForm_PTC"_s) return new TForm_PTC();
           if (cls == u"TForm_LNKs"_s) return new TForm_LNKs();
           return new TForm_SM();
         };
       },
       nullptr,
       [](StartPage& t, TForm_Start_QX16& p) {
         EXPECT_FALSE(p.Current_Status.DC_SearchDone);
         // The areas after the missing page are still searched; one window that fails does not end
         // the analysis.
         EXPECT_TRUE(p.Current_Status.PTC_SearchDone);
         EXPECT_TRUE(t.exists(kTemp + u"a.tmp"_s));
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The trash lies in the fixture's data folder, not in the machine, so a new machine alone
    // would not empty it.
    quib_recyclebin::RecycleBin_EmptySilently();  // the test's own trash, from the row before
    // Every row gets Fax2 besides Fax, which the row with two services counts on.
    make(true, service(u"Fax2"_s, 2));
    r.prepare(*this);
    {
      auto p = page();
      p->QuibButton_AnalyseClick();
      EXPECT_EQ(p->Current_Status.Status, Status_SearchDone);
      // Among these rows only "all areas off" has all four of these switched off, so the two
      // checks inside belong to that row.
      if (!p->Current_Status.IC_enabled && !p->Current_Status.RECYCLEBIN_enabled && !p->Current_Status.SM_enabled &&
          !p->Current_Status.AS_enabled) {
        // Nothing switched on: the record is reset and the page reports full performance.
        EXPECT_EQ(p->HTMLabel_Status1->HTMLText(), u"Ihr PC bringt volle Leistung"_s);
        EXPECT_TRUE(p->LastToastText.isEmpty() || p->LastToastText == u"Analyse beendet. Keine Objekte gefunden."_s);
      }
      // The inner block ends after the check, so the page is destroyed before the shared windows
      // are freed.
      p->QuibButton_OptimizeClick();
      r.check(*this, *p);
    }
    TSystemInfoDetectThread::WaitDone(30000);
    StartPageWindows::FreeAll();
    FormOptions::Free();
    // The row with the failing factory must not pass it on, and the same goes for the collected
    // backup errors below.
    TForm_Start_QX16::MakePage = nullptr;
    backupErrors.clear();
    machine.reset();
  }
}

// A run lays the tiles out some twenty times; a face is painted again exactly when what it
// shows changed: counts, colour, or the state that gives it a hover face.
TEST_F(StartPage, TileFacesArePaintedAgainOnlyWhenWhatTheyShowChanged) {
  make(false);
  auto p = page();
  TQuibNaviImage* rc = p->Find_Tile(u"RC"_s);
  ASSERT_TRUE(rc);
  // Not const: the steps write results straight into the page's record, so no real search is
  // needed.
  TCurrentStatus& s = p->Current_Status;
  struct Step {
    const char* name;
    std::function<void()> change;
    bool readOptions;
    bool repainted;
    QString count;
    bool flatHover;
  } steps[] = {
      {"nothing changed", [] {}, true, false, u"-"_s, true},
      {"results", [&] {
         s.Status = Status_SearchDone;
         s.RC_SearchDone = true;
         s.RC_Checked = s.RC_TotalFound = 5;
       }, true, true, u"5"_s, false},
      {"same results again", [] {}, true, false, u"5"_s, false},
      {"same results, timer tick", [] {}, false, false, u"5"_s, false},
      {"count only", [&] { s.RC_Checked = s.RC_TotalFound = 6; }, false, true, u"6"_s, false},
      {"state only: searching again", [&] { s.Status = Status_Searching; }, true, true, u"6"_s, true},
  };
  for (const Step& step : steps) {
    // A picture's cache key changes when the picture is replaced or painted on. The same key
    // before and after therefore proves that the tile kept its face, where comparing pixels could
    // not.
    const qint64 before = rc->Picture_Normal().cacheKey();
    step.change();
    p->Update_Tiles(step.readOptions);
    EXPECT_EQ(rc->Picture_Normal().cacheKey() != before, step.repainted) << step.name;
    EXPECT_EQ(face(*p, u"RC"_s).count, step.count) << step.name;
    // Equal pictures mean that there is no hover face. Searching again takes the hover face away
    // although the count stays at 6.
    EXPECT_EQ(rc->Picture_Hover() == rc->Picture_Normal(), step.flatHover) << step.name;
  }
}

// A tile that takes a colour after a search shows that colour's skin picture, read when first
// needed.
TEST_F(StartPage, TileTakesItsColoursPictureAfterASearch) {
  make(false);
  auto p = page();
  TQuibNaviImage* rc = p->Find_Tile(u"RC"_s);
  ASSERT_TRUE(rc);
  TCurrentStatus& s = p->Current_Status;
  s.Status = Status_SearchDone;
  s.RC_SearchDone = true;
  s.RC_Checked = s.RC_TotalFound = 5;
  p->Update_Tiles(true);
  ASSERT_EQ(face(*p, u"RC"_s).color, int(TTileColor::Red));
  // The skin's pictures as the page fits them to a tile.
  const auto fitted = [](const QImage& skin) {
    // Scaled in the same way and to the same format as on the page. Any other scaling would shift
    // pixel values and spoil the exact comparison below.
    return skin.scaled(nogui_StartStatus::TileWidth, nogui_StartStatus::TileHeight, Qt::IgnoreAspectRatio,
                       Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  // Not null after Update_Tiles(), which shows that the red picture was loaded when the tile
  // needed it.
  ASSERT_FALSE(p->QuibNaviImage_KachelDefault_Red->Picture_Normal().isNull());
  const QImage red = fitted(p->QuibNaviImage_KachelDefault_Red->Picture_Normal());
  const QImage blue = fitted(p->QuibNaviImage_KachelDefault_blue->Picture_Normal());
  const QImage shown = rc->Picture_Normal();
  ASSERT_EQ(shown.size(), red.size());
  // Where the two colours' pictures differ, the face shows the red one (texts aside).
  int asRed = 0, asBlue = 0;
  // Only places where red and blue differ can tell which one is shown. Pixels covered by text
  // match neither, so a full match is not asked for.
  for (int y = 0; y < red.height(); ++y)
    for (int x = 0; x < red.width(); ++x)
      if (red.pixel(x, y) != blue.pixel(x, y)) {
        asRed += shown.pixel(x, y) == red.pixel(x, y);
        asBlue += shown.pixel(x, y) == blue.pixel(x, y);
      }
  EXPECT_GT(asRed, 1000);
  // Blue may match at fewer than a twentieth of the places where red does: with 2000 red matches,
  // 99 blue ones pass and 100 do not.
  EXPECT_LT(asBlue * 20, asRed);
}

// A disabled face is painted over the skin's disabled picture: shown by a tile whose area is
// off, and given for an enabled tile when it is asked for or the tile is switched off.
TEST_F(StartPage, DisabledTilesShowTheDisabledFace) {
  make(false);
  // Called before page(), because the page takes its switches over when it comes up.
  areas(true, false, true, true, true, true, true, true);  // registry off
  auto p = page();
  TQuibNaviImage* rc = p->Find_Tile(u"RC"_s);
  TQuibNaviImage* dc = p->Find_Tile(u"DC"_s);
  ASSERT_TRUE(rc && dc);
  ASSERT_FALSE(rc->isEnabled());
  ASSERT_TRUE(dc->isEnabled());
  const auto skin = [&](const char* name) {
    // Reads the skin's files directly and not through the page, so the comparison does not rest on
    // the pictures the page loaded.
    QImage img(machine->hostPath(global::SkinFolder.get() + u"\\startseite\\"_s + QLatin1String(name)));
    return img.scaled(nogui_StartStatus::TileWidth, nogui_StartStatus::TileHeight, Qt::IgnoreAspectRatio,
                      Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  const QImage normal = skin("result_blue_normal.bmp");
  const QImage disabled = skin("result_blue_disabled.bmp");
  ASSERT_EQ(normal.size(), disabled.size());
  // Where the two pictures differ, whether a face shows the disabled one (texts and icon aside).
  const auto showsDisabled = [&](const QImage& shown) {
    int asDisabled = 0, asNormal = 0;
    for (int y = 0; y < normal.height(); ++y)
      for (int x = 0; x < normal.width(); ++x)
        if (normal.pixel(x, y) != disabled.pixel(x, y)) {
          asDisabled += shown.pixel(x, y) == disabled.pixel(x, y);
          asNormal += shown.pixel(x, y) == normal.pixel(x, y);
        }
    // A face that matched neither picture would otherwise be judged on a handful of chance pixels.
    EXPECT_GT(asDisabled + asNormal, 1000);
    // The disabled picture must win by more than 20 to 1. With 40 matches for the normal one it
    // needs more than 800.
    return asDisabled > 20 * asNormal;
  };
  EXPECT_TRUE(showsDisabled(rc->Picture()));
  // Picture() is what the tile shows at the moment, Picture_Disabled() what it holds for the
  // disabled state.
  EXPECT_EQ(rc->Picture(), rc->Picture_Disabled());
  EXPECT_FALSE(showsDisabled(dc->Picture()));
  EXPECT_TRUE(showsDisabled(dc->Picture_Disabled()));
  // Its title is painted on it as on the normal face.
  const QImage dcNormal = dc->Picture_Normal();
  const QImage dcDisabled = dc->Picture_Disabled();
  // Counts as ink every pixel in the top 50 rows that differs from the bare skin picture. That is
  // where the title stands.
  int inkNormal = 0, inkDisabled = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < normal.width(); ++x) {
      inkNormal += dcNormal.pixel(x, y) != normal.pixel(x, y);
      inkDisabled += dcDisabled.pixel(x, y) != disabled.pixel(x, y);
    }
  EXPECT_GT(inkNormal, 100);
  // Half is enough, because the title may be drawn in another colour there and some of its pixels
  // may equal the background.
  EXPECT_GT(inkDisabled, inkNormal / 2);
  dc->setEnabled(false);
  // Switching the tile off shows the very face it gave when it was asked for while still enabled.
  EXPECT_EQ(dc->Picture(), dcDisabled);
  dc->setEnabled(true);
  EXPECT_EQ(dc->Picture(), dcNormal);
}

TEST_F(StartPage, StopDuringTheRegistrySearchSkipsTheLaterAreas) {
  make();
  auto p = page();
  // The analysis runs inside QuibButton_AnalyseClick(), which returns only at its end. A timer
  // without delay gets its turn whenever that run processes events and can press Stop from within.
  QTimer stopper;
  QObject::connect(&stopper, &QTimer::timeout, [&] {
    // The window is made during the run, so the pointer is tested first. Once the stop is
    // requested the condition is false, so Stop is pressed only once.
    if (StartPageWindows::Form_RC && StartPageWindows::Form_RC->Busy() && !global::AbortRequested)
      p->QuibButton_StopClick();
  });
  stopper.start(0);
  p->QuibButton_AnalyseClick();
  stopper.stop();
  const TCurrentStatus& s = p->Current_Status;
  // The internet area comes before the registry and was finished; the areas checked below come
  // after it and were not begun.
  EXPECT_TRUE(s.IC_SearchDone);
  EXPECT_FALSE(s.DC_SearchDone);
  EXPECT_FALSE(s.LNK_SearchDone || s.SM_SearchDone || s.RECYCLEBIN_SearchDone);
  EXPECT_EQ(face(*p, u"DC"_s).color, int(TTileColor::Blue));
  // A stopped analysis also ends in this state, so the results found so far can be used.
  EXPECT_EQ(s.Status, Status_SearchDone);
  // The request is taken back when the run ends; a flag left set would stop the next run too.
  EXPECT_FALSE(global::AbortRequested);
}

TEST_F(StartPage, ScheduledRunAnalysesOptimisesAndEndsWithoutQuestions) {
  make();
  args = {u"-TASK"_s, u"-STARTPAGE"_s, u"-CLOSE"_s};
  auto p = page();
  QElapsedTimer t;
  t.start();
  // No button is pressed; the arguments alone start the run. The loop gives up after 60 seconds,
  // and the next line then reports the missing end.
  while (ended == 0 && t.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(p->Current_Status.Status, Status_AllDone);
  EXPECT_TRUE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(backupErrors.isEmpty());
  EXPECT_FALSE(exists(menu() + u"\\Gone Tool.lnk"_s));

  // With "-OCO" first the page does not start on its own.
  args = {u"-OCO"_s};
  auto q = page();
  // Something that must not happen can only be waited for. 400 ms give a start of its own time to
  // show.
  wait(400);
  EXPECT_EQ(q->Current_Status.Status, Status_NoSearchDone);
}

TEST_F(StartPage, ScheduledRunWithoutBackupReportsToTheToastAndStillEnds) {
  make();
  QDir(machine->hostPath(quib_apptools2::AppFolder + u"\\Backups"_s)).removeRecursively();
  machine->writeFile(quib_apptools2::AppFolder + u"\\Backups"_s, "in the way");
  args = {u"-TASK"_s, u"-STARTPAGE"_s, u"-CLOSE"_s};
  auto p = page();
  QElapsedTimer t;
  t.start();
  while (ended == 0 && t.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(ended, 1);
  // The run started by a click reports this error once through the hook. The scheduled run must
  // not, since nobody is there to close a box.
  EXPECT_TRUE(backupErrors.isEmpty());
  // Still 2: the run ended, but did not change the service without a backup.
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLM, u"SYSTEM\\CurrentControlSet\\Services\\Fax"_s, u"Start"_s), 2);
}

TEST_F(StartPage, TileClicksOpenTheReviewModes) {
  make();
  auto p = page();
  p->QuibButton_AnalyseClick();
  // Calls the tile's handler as a mouse click would, with the tile as sender. A missing tile ends
  // only this lambda.
  auto click = [&](const QString& key) {
    TQuibNaviImage* t = p->Find_Tile(key);
    ASSERT_TRUE(t) << qPrintable(key);
    t->OnClick(t);
  };
  // Cleaner pages: buttons hidden while shown, back afterwards.
  duringModal = [](QWidget* w) {
    if (auto* c = qobject_cast<TCleanerPage*>(w)) {
      EXPECT_TRUE(c->MAINMENUBUTTON_IS_CLOSE);
      EXPECT_TRUE(c->QuibButton_Search->isHidden() && c->QuibButton_Delete->isHidden());
      EXPECT_TRUE(c->ComboBoxEx1->isHidden());
    } else if (auto* l = qobject_cast<TForm_LNKs*>(w)) {
      EXPECT_EQ(l->ComboBoxEx_Filter->currentIndex(), 1);
      EXPECT_TRUE(l->QuibButton_Delete->isHidden());
      // The user unticks the broken shortcut.
      for (TVirtualNode* n : l->AllNodes())
        l->VirtualDrawTree_LNKs->Model()->SetCheckState(n, TCheckState::csUncheckedNormal);
    } else if (auto* sm = qobject_cast<TForm_SM*>(w)) {
      EXPECT_EQ(sm->ComboBox_Filter_SM->currentIndex(), 5);
      EXPECT_TRUE(sm->MAINMENUBUTTON_IS_CLOSE);
    }
  };
  click(u"RC"_s);
  ASSERT_EQ(shownModal.size(), 1);
  EXPECT_EQ(shownModal.last(), StartPageWindows::Form_RC.data());
  // After the window closes its buttons are shown again, because the same window object serves the
  // next run.
  EXPECT_FALSE(StartPageWindows::Form_RC->QuibButton_Search->isHidden());
  EXPECT_FALSE(StartPageWindows::Form_RC->MAINMENUBUTTON_IS_CLOSE);
  click(u"DC"_s);
  EXPECT_EQ(shownModal.last(), StartPageWindows::Form_DC.data());
  // A green cleaner tile whose trees are empty does nothing.
  click(u"IC"_s);
  // Still 2, after the registry and the drive tile: the click on the internet tile opened nothing.
  EXPECT_EQ(shownModal.size(), 2);
  click(u"LNKS"_s);
  EXPECT_EQ(shownModal.last(), StartPageWindows::Form_LNKs.data());
  EXPECT_EQ(p->Current_Status.LNK_Checked, 0);  // read back after the review
  EXPECT_FALSE(StartPageWindows::Form_LNKs->QuibButton_Delete->isHidden());
  click(u"SM"_s);
  EXPECT_EQ(shownModal.last(), StartPageWindows::Form_SM.data());
  click(u"RECYCLEBIN"_s);
  // The bin has no window of its own. The click hands a command to RunNoWait, which only records
  // it here.
  EXPECT_EQ(started, QStringList{u"explorer.exe shell:RecycleBinFolder"_s});
  // The settings dialog: its height follows the shown panels; the user unticks one.
  int height = 0;
  TForm_Start_QX16::ShowTweaksDialog = [&](QWidget* d) {
    auto* dlg = static_cast<TForm_Start_QX16Tweaks*>(d);
    // The height is read before the resize below, which is there for the picture only.
    height = dlg->height();
    // Three panels for the three findings of the analysis. The one for remote registry has no
    // finding on this machine and stays hidden.
    EXPECT_EQ(dlg->ShownCount, 3);
    EXPECT_TRUE(dlg->AdvToolPanel_AS_RemoteRegistry->isHidden());
    dlg->CheckBox_AS_AllowTelemetry->setChecked(false);
    d->resize(640, d->height());
    shot(d, u"start_tweaks_dialog.png"_s);
  };
  click(u"STARTPAGE-TWEAKS"_s);
  // Three panels of 128 and 104 for the rest make 488.
  EXPECT_EQ(height, 128 * 3 + 104);
  EXPECT_FALSE(p->Current_Status.AS_Checked_AllowTelemetry);
  // One of the three settings was unticked, so 2 are left. Some but not all ticked is what turns
  // the tile yellow.
  EXPECT_EQ(p->Current_Status.AS_Checked, 2);
  EXPECT_EQ(face(*p, u"STARTPAGE-TWEAKS"_s).color, int(TTileColor::Yellow));

  // Services with none found: the tile stays closed.
  p->Current_Status.SM_Checked = p->Current_Status.SM_TotalFound = 0;
  p->Update_Tiles(false);
  const int before = shownModal.size();
  // Both the counts and the window's own list are emptied, so neither can give the click a reason
  // to open the window.
  StartPageWindows::Form_SM->SM.Items.clear();
  click(u"SM"_s);
  EXPECT_EQ(shownModal.size(), before);
}

// The page comes up before the options dialog is built: its area switches and the automatic
// analysis come from the store, and equal what the dialog loads from it.
TEST_F(StartPage, SwitchesBeforeTheDialogAreTheStoredOnes) {
  make(false);
  // The place in this list matches the place in each case's stored list, so index 1 is the
  // registry in both.
  const QStringList areas = {u"CheckBox_Overview_IC_QX16"_s, u"CheckBox_Overview_RC_QX16"_s, u"CheckBox_Overview_DC_QX16"_s,
                             u"CheckBox_Overview_PTC"_s, u"CheckBox_Overview_SM_QX16"_s, u"CheckBox_Overview_LNK_QX16"_s,
                             u"CheckBox_Overview_OptimizeTweaks_QX16"_s, u"CheckBox_Overview_RecycleBin"_s};
  // Per area: -1 not stored, else the stored number (values other than 0 and 1 keep the default).
  const struct {
    const char* name;
    QList<int> stored;
    int autoAnalyse;
  } cases[] = {
      {"nothing stored", {-1, -1, -1, -1, -1, -1, -1, -1}, -1},
      {"all off", {0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"mixed", {1, 0, -1, 0, 7, 1, 0, -1}, 1},
      {"others off", {0, 1, 1, 1, 1, 1, 1, 0}, 2},
  };
  using S = TCurrentStatus;
  // Nine flags come from eight switches, so this list does not run in step with the one above. It
  // is only used to compare two records field by field.
  const QList<bool S::*> flags = {&S::IC_enabled, &S::RC_enabled, &S::DC_enabled, &S::PTC_enabled, &S::SM_enabled,
                                  &S::LNK_enabled, &S::TW_enabled, &S::AS_enabled, &S::RECYCLEBIN_enabled};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // make() and the case before have built the dialog. It has to go before the values are
    // written, so that the page cannot take its switches from it.
    FormOptions::Free();
    for (int i = 0; i < areas.size(); ++i) {
      if (c.stored[i] < 0)
        quib_REG::Reg_DeleteValue(HKLM, global::OptionsKey, areas[i]);
      else
        quib_REG::Reg_WriteDWord(HKLM, global::OptionsKey, areas[i], win::DWORD(c.stored[i]));
    }
    if (c.autoAnalyse < 0)
      quib_REG::Reg_DeleteValue(HKLM, global::ProductKey, u"AutoAnalyseOnStart"_s);
    else
      quib_REG::Reg_WriteDWord(HKLM, global::ProductKey, u"AutoAnalyseOnStart"_s, win::DWORD(c.autoAnalyse));
    auto p = page();
    // Whether the timer runs tells whether the page would analyse. It is then stopped, so no
    // analysis disturbs the case.
    const bool autoAnalysing = p->QuibThreadTimer_AutoAnalyse->isActive();
    p->QuibThreadTimer_AutoAnalyse->stop();
    EXPECT_EQ(Form_Options, nullptr) << "the page builds no dialog at its size";
    // A copy on purpose: Read_EnabledScans() below fills the page's record again, this time with
    // the dialog in place.
    const TCurrentStatus stored = p->Current_Status;
    TForm_Options* o = FormOptions::Ensure(nullptr);
    EXPECT_EQ(autoAnalysing, o->CheckBox_Overview_AutoAnalyse->isChecked());
    // Only a stored 1 switches the automatic analysis on. Not stored, 0 and 2 all leave it off.
    EXPECT_EQ(autoAnalysing, c.autoAnalyse == 1);
    p->Read_EnabledScans();
    for (int i = 0; i < flags.size(); ++i)
      EXPECT_EQ(stored.*flags[i], p->Current_Status.*flags[i]) << "flag " << i;
    // Here a missing value (-1) counts as on and 0 as off: the four cases give on, off, off and
    // on.
    EXPECT_EQ(stored.RC_enabled, c.stored[1] != 0);
  }
  for (const QString& a : areas)
    quib_REG::Reg_DeleteValue(HKLM, global::OptionsKey, a);
  quib_REG::Reg_DeleteValue(HKLM, global::ProductKey, u"AutoAnalyseOnStart"_s);
}

TEST_F(StartPage, TileSlotsDecideBrowserAndCategoryTiles) {
  make(false);
  auto p = page(1024, 700);
  EXPECT_LT(p->Count_TileSlots(), 13);
  EXPECT_TRUE(p->Find_Tile(u"IC"_s) && p->Find_Tile(u"IC"_s)->isVisible());
  // The tile is not merely hidden; it does not exist yet. Browser tiles are made when there is
  // room for them.
  EXPECT_FALSE(p->Find_Tile(u"IC_FIREFOX"_s));
  // 13 slots: one tile per browser.
  p->resize(1280, 800);
  QCoreApplication::processEvents();
  ASSERT_GE(p->Count_TileSlots(), 13);
  TForm_Options* o = FormOptions::Ensure(nullptr);
  const int K = o->VirtualDrawTree_DC_Types->Model()->RootNodeCount();
  // How many tiles fit between the two limits depends on the number of categories, K. The middle
  // layout is checked only if this window really falls between them.
  if (p->Count_TileSlots() < K + 13) {
    EXPECT_FALSE(p->Find_Tile(u"IC"_s)->isVisible());
    EXPECT_TRUE(p->Find_Tile(u"IC_FIREFOX"_s) && p->Find_Tile(u"IC_FIREFOX"_s)->isVisible());
    EXPECT_TRUE(p->Find_Tile(u"DC"_s)->isVisible());
  }
  // K + 13 slots: one tile per category, never the bin, manual search or own filters.
  p->resize(1900, 1400);
  QCoreApplication::processEvents();
  ASSERT_GE(p->Count_TileSlots(), K + 13);
  EXPECT_FALSE(p->Find_Tile(u"DC"_s)->isVisible());
  EXPECT_TRUE(p->Find_Tile(u"DC_1"_s));
  for (const QString& k : {u"DC_997"_s, u"DC_998"_s, u"DC_999"_s})
    EXPECT_FALSE(p->Find_Tile(k)) << qPrintable(k);
}

TEST_F(StartPage, InformationBarRowsCacheAndAutomaticStatus) {
  make(false);
  auto p = page(1024, 700);
  // This machine has one fixed drive: one row, vertically centred.
  ASSERT_EQ(p->fSystemInfos_HDDs_inserted, 1);
  QLabel* row = p->Panel_Unten->findChild<QLabel*>(u"Label_HDD_0"_s);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->y(), 26);
  EXPECT_EQ(row->text(), u"C"_s);
  // The probe fills the slow texts once per process.
  ASSERT_TRUE(TSystemInfoDetectThread::WaitDone(30000));
  // Remembered so that the second page can be shown to fill its texts without starting another
  // probe.
  const int probes = TSystemInfoDetectThread::StartedCount();
  EXPECT_EQ(p->Label_SysInfo_OS->text(), quib_apptools2::WindowsDisplayName);
  EXPECT_TRUE(p->Label_SysInfo_RAM->text().endsWith(u" GB RAM"_s));
  EXPECT_TRUE(p->Label_SysInfo_Uninstall_Progs->text().endsWith(u"Desktop-Anwendungen"_s));
  auto second = page(1280, 700);
  EXPECT_EQ(TSystemInfoDetectThread::StartedCount(), probes);
  EXPECT_EQ(second->Label_SysInfo_OS->text(), p->Label_SysInfo_OS->text());
  EXPECT_EQ(second->Label_SysInfo_Uninstall_Progs->text(), p->Label_SysInfo_Uninstall_Progs->text());
  // Windows block by bar width with one drive row.
  second->resize(1016, 700);
  QCoreApplication::processEvents();
  EXPECT_TRUE(second->Image_InfoBar_Windows->isHidden());
  second->resize(1017, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(second->Shape_After_HDDs->x(), second->Image_InfoBar_HDD->x() + 176);
  // The hardware texts arrive before the network texts: their labels are as wide as the
  // texts at once, not at the next step's layout.
  {
    // The probe is shared by the whole process. Its texts are swapped for the test and put back
    // afterwards, for the pages that follow.
    TSystemInfoDetectThread* probe = TSystemInfoDetectThread::Instance();
    const QString os = probe->Text_OS, ram = probe->Text_RAM;
    probe->Text_OS = u"Windows 10 Pro"_s;
    probe->Text_RAM = u"128 GB RAM"_s;
    // The widths are measured right after this call, with no events processed in between, so a
    // layout done later would not be enough.
    probe->Show_Hardware();
    for (QLabel* l : {second->Label_SysInfo_OS, second->Label_SysInfo_RAM})
      EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << qPrintable(l->text());
    probe->Text_OS = os;
    probe->Text_RAM = ram;
    probe->Show_Hardware();
    // A graphics card the machine leaves blank reads "unknown" in a label as wide as that.
    const QString gfx = probe->Text_GFX;
    // An empty text and one of blanks only must both count as unknown.
    for (const QString blank : {QString(), u"  "_s}) {
      probe->Text_GFX = blank;
      probe->Show_Hardware();
      EXPECT_EQ(second->Label_SysInfo_GFX->text(), ProjectMessages::MESSAGE_UNKNOWN);
      EXPECT_GE(second->Label_SysInfo_GFX->width(),
                second->Label_SysInfo_GFX->fontMetrics().horizontalAdvance(ProjectMessages::MESSAGE_UNKNOWN));
    }
    probe->Text_GFX = gfx;
    probe->Show_Hardware();
  }
  // Automatic status against the service's answers.
  struct Case {
    bool answers;
    std::array<quint32, 6> v;
    QString picture;
    QString text;
  } cases[] = {
      {false, {}, u"infobar_automatic_empty.png"_s, u"inaktiv"_s},
      {true, {1, 0, 0, 0, 0, 0}, u"infobar_automatic_one.png"_s, u"teilweise aktiv"_s},
      {true, {1, 0, 1, 0, 0, 0}, u"infobar_automatic_two.png"_s, u"teilweise aktiv"_s},
      {true, {1, 1, 1, 1, 1, 3}, u"infobar_automatic_full.png"_s, u"aktiv"_s},
  };
  for (const Case& c : cases) {
    serviceAnswers = c.answers;
    service3 = TKinetra3Status{};
    // The order of v is the order of these six lines. The second case sets one value, the third
    // two, and the last sets all of them, with a 3 in the last place that counts as set too.
    service3.dw_Active_Kinetra = c.v[0];
    service3.dw_Active_Rules = c.v[1];
    service3.dw_Active_AutoClean_Temp = c.v[2];
    service3.dw_Active_AutoClean_Browser = c.v[3];
    service3.dw_Active_CustomClean = c.v[4];
    service3.dw_Active_Profile = c.v[5];
    p->Update_Automatik_Status();
    // All the texts end in "aktiv", also "inaktiv" and "teilweise aktiv", so it is the picture's
    // name that tells the full state from the others.
    EXPECT_EQ(p->Image_InfoBar_Automatic->property("PictureName").toString(), c.picture);
    EXPECT_TRUE(p->HTMLabel_AutomatikStatus->property("HtmlText").toString().endsWith(c.text))
        << qPrintable(p->HTMLabel_AutomatikStatus->property("HtmlText").toString());
  }
  shot(p.get(), u"start_bar_1024.png"_s);
}

// What a person can press on the page has a name for assistive tools (the settings drop-down,
// the automatic status), and no pressable control is an empty box: the automatic status is
// pressed on its picture, named by its text.
TEST_F(StartPage, PressableControlsAreNamedAndShowSomething) {
  namespace PM = ProjectMessages;
  // Comes before the page is made, so that the names are available for its controls.
  QuibAccessibility::Install();
  make(false);
  auto p = page(1024, 700);
  p->Update_Automatik_Status();
  QCoreApplication::processEvents();
  // Compared as text and not as a count, so a failure prints the controls that have no name.
  EXPECT_EQ(testkit::UnnamedControls(p.get()).join(u'\n').toStdString(), "");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(p->QuibButton_Options)->text(QAccessible::Name), PM::MESSAGE_SETTINGS);
  QAccessibleInterface* status = QAccessible::queryAccessibleInterface(p->Image_InfoBar_Automatic);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->role(), QAccessible::Button);
  // The label holds markup, while the name must be plain. The test turns the label's text into
  // plain text in the same two steps and expects the same result.
  EXPECT_EQ(status->text(QAccessible::Name),
            QuibAccessibility::PlainText(THTMLabel::ToRichText(p->HTMLabel_AutomatikStatus->HTMLText())));
  EXPECT_FALSE(status->text(QAccessible::Name).isEmpty());
  for (const QJsonValue& v : LayoutReport::WindowEntries(p.get())) {
    const QJsonObject e = v.toObject();
    const QString kind = e.value(u"kind"_s).toString();
    // Other kinds of entries may be empty. For these two a text or a picture is enough.
    if (kind == u"button"_s || kind == u"check"_s)
      EXPECT_TRUE(!e.value(u"text"_s).toString().isEmpty() || e.value(u"icon"_s).toBool())
          << qPrintable(e.value(u"name"_s).toString()) << " shows neither text nor picture";
  }
}

// The header's gauge keeps inside what a person sees: in a host that scrolls because its view is
// narrower than the page (a small or scaled screen), the gauge stands at the view's right edge,
// clear of the status texts, with the whole ring of its dial behind it and its figure labelled.
TEST_F(StartPage, HeaderGaugeStaysInViewWithItsWholeDialAndLabel) {
  make(false);
  struct Case { int page, view, scrolled; };
  // 894 - 705 = 189, so the fourth case is scrolled all the way to the right. The first and the
  // last case have a view as wide as the page and nothing to scroll.
  const Case cases[] = {{894, 894, 0}, {894, 796, 0}, {894, 705, 0}, {894, 705, 189}, {1172, 1172, 0}};
  for (const Case& c : cases) {
    QScrollArea host;
    host.setFrameShape(QFrame::NoFrame);
    host.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    host.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    host.setWidgetResizable(true);
    auto* panel = new QWidget;
    // The minimum size keeps the page wider than the view. Without it the resizable scroll area
    // would shrink the panel and never scroll.
    panel->setMinimumSize(c.page, 698);
    host.setWidget(panel);
    auto* p = new TForm_Start_QX16(panel);
    // The scroll bar's height is added because it is always shown; the view itself is meant to
    // keep the 698 of the panel.
    host.resize(c.view, 698 + host.horizontalScrollBar()->sizeHint().height());
    host.show();
    QCoreApplication::processEvents();
    p->setGeometry(panel->rect());
    host.horizontalScrollBar()->setValue(c.scrolled);
    // Lets the page react to the new scroll position before the gauge is measured.
    QCoreApplication::processEvents();
    const QString where = u"page %1 in a view of %2 scrolled %3"_s.arg(c.page).arg(c.view).arg(c.scrolled);
    // The visible part in the page's own coordinates. Scrolled by 189 in a view of 705 it begins
    // at x 189, and that is where the gauge has to be.
    const QRect view(p->mapFrom(host.viewport(), QPoint(0, 0)), host.viewport()->size());
    const QRect gauge = p->Panel_Tacho->geometry();
    EXPECT_TRUE(view.contains(gauge)) << qPrintable(where) << " gauge " << gauge.x() << "+" << gauge.width();
    EXPECT_LE(p->HTMLabel_Status1->geometry().right(), gauge.left()) << qPrintable(where);
    // The dial's drawn ring (its picture's opaque pixels) lies inside the gauge's panel.
    const QImage dial = p->Image_Tacho->Picture();
    ASSERT_FALSE(dial.isNull());
    // Starts empty and grows by each pixel that is not fully transparent, so it ends as the
    // smallest rectangle around the drawn dial. The picture's clear margin may stick out of the
    // panel.
    QRect ring;
    for (int y = 0; y < dial.height(); ++y)
      for (int x = 0; x < dial.width(); ++x)
        if (qAlpha(dial.pixel(x, y)) > 0)
          ring |= QRect(x, y, 1, 1);
    EXPECT_TRUE(gauge.contains(ring.translated(p->Image_Tacho->pos()))) << qPrintable(where);
    EXPECT_FALSE(p->Label_CPU_Caption->text().isEmpty());
    EXPECT_TRUE(p->Label_CPU_Caption->isVisible());
    // The caption's position counts from the panel's corner, so it is compared with the panel's
    // size and not with its place on the page.
    EXPECT_TRUE(QRect(QPoint(0, 0), p->Panel_Tacho->size()).contains(p->Label_CPU_Caption->geometry())) << qPrintable(where);
    EXPECT_LE(p->Label_CPU->geometry().bottom(), p->Label_CPU_Caption->geometry().top()) << qPrintable(where);
  }
}

// The blocks of the information bar are parted by a faint light line: the bar's colour with a
// fifth of white over it, a pixel wide, over the separator's whole height.
TEST_F(StartPage, InformationBarBlocksArePartedByFaintLines) {
  make(false);
  auto p = page(1280, 700);
  QCoreApplication::processEvents();
  // The picture is taken of the bar alone, so the lines' own positions can be used as pixel
  // positions in it.
  const QImage bar = p->Panel_Unten->grab().toImage();
  for (QFrame* line : {p->Shape_After_HDDs, p->Shape_Rechts}) {
    SCOPED_TRACE(line->objectName().toStdString());
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->size(), QSize(1, 52));
    for (int y : {line->y(), line->y() + 26, line->y() + 51}) {
      const QColor under = bar.pixelColor(line->x() - 1, y), drawn = bar.pixelColor(line->x(), y);
      // The pixel to the left gives the bar's colour. For a value of 100 the line must show 100 +
      // 155 * 50 / 255 = 130, give or take 1 for rounding.
      for (auto [u, d] : {std::pair{under.red(), drawn.red()}, {under.green(), drawn.green()}, {under.blue(), drawn.blue()}})
        EXPECT_NEAR(d, u + (255 - u) * 50 / 255, 1) << "at " << y;
    }
    // The pixel to the right has the bar's colour again, so the line is one pixel wide in the
    // picture too.
    EXPECT_EQ(bar.pixelColor(line->x() + 1, line->y() + 26), bar.pixelColor(line->x() - 1, line->y() + 26));
  }
}

TEST_F(StartPage, AnalysingPicture) {
  make();
  auto p = page(1280, 800);
  // Picture taken while the registry search runs.
  QTimer grab;
  // Lets the picture be taken once, although the timer fires many times during the search.
  bool taken = false;
  QObject::connect(&grab, &QTimer::timeout, [&] {
    // The checks below have to happen in the middle of the search. Before and after it the Stop
    // button is hidden.
    if (!taken && StartPageWindows::Form_RC && StartPageWindows::Form_RC->Busy()) {
      taken = true;
      EXPECT_FALSE(p->QuibButton_Stop->isHidden());
      EXPECT_FALSE(p->Label_Small_Status->text().isEmpty());
      shot(p.get(), u"start_analysing_1280.png"_s);
    }
  });
  grab.start(0);
  p->QuibButton_AnalyseClick();
  grab.stop();
  // If the timer never met a busy registry page, none of the checks inside it ran. This makes that
  // visible.
  EXPECT_TRUE(taken);
}

// A tile's text lines stay between its edges at the tile's one size: a line too wide for the
// tile goes on to the next, whole words kept, nothing cut ("on the desktop and in the Start menu").
TEST(StartTiles, TextLinesFitBetweenTheEdges) {
  QFont f(u"Segoe UI"_s);
  f.setPixelSize(13);
  // The width left for text once the margin is taken off on both sides.
  const int room = TileWidth - 2 * TForm_Start_QX16::TileTextMargin;
  struct Case {
    QString title, line2;
    // Title and second text together: three means that the title fits on one line and the second
    // text is spread over two.
    int lines;
  };
  const Case cases[] = {
      {u"Registry"_s, QString(), 1},
      {u"Broken shortcuts"_s, u"on the desktop and in the Start menu"_s, 3},
      {u"Defekte Verknüpfungen"_s, u"auf dem Desktop und im Startmenü"_s, 3},
      {u"Temporäre Dateien"_s, u"im Windows-Ordner"_s, 2},
  };
  for (const Case& c : cases) {
    // A static function that needs only a font and the two texts, so this test does without the
    // fixture, a machine or a page.
    const QStringList lines = TForm_Start_QX16::TileTextLines(f, c.title, c.line2);
    EXPECT_EQ(lines.size(), c.lines) << qPrintable(lines.join(u'|'));
    for (const QString& line : lines)
      EXPECT_LE(QFontMetrics(f).horizontalAdvance(line), room) << qPrintable(line);
    // Every word is shown whole, in order.
    EXPECT_EQ(lines.join(u' ').simplified(), QString(c.title + u' ' + c.line2).simplified());
  }
}
