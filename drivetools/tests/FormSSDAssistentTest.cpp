// The SSD assistant window on small machines, driven through its switches and buttons: what
// each row shows, Optimize with its backup, single switches, the tutorial shown once, and on a
// prefix Wine made itself the values Wine's reg.exe reads back.
#include "drivetools/ssd/FormSSDAssistent.h"

#include "foundation/FormBrowsersOpen.h"
#include "foundation/Backup_Registry.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/global.h"
#include "foundation/nogui_Backups.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "foundation/ModulePages.h"
#include "tests/testkit/BarLayout.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/TestMachine.h"

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include "tests/testkit/InterfaceLanguage.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace PM = ProjectMessages;
namespace S = nogui_SSDAssistent;
using win::HKEY_LOCAL_MACHINE;

namespace {

// The tests read through CurrentControlSet while the seeded text below goes into ControlSet001, so
// a read only finds a seeded value if the machine resolves the one to the other.
const QString kPrefetch = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management\\PrefetchParameters");
const QString kBoot = QStringLiteral("SOFTWARE\\Microsoft\\Dfrg\\BootOptimizeFunction");

// Builds one key block in the form of Wine's system.reg, where a backslash in a path is written
// twice. The start value becomes eight hex digits, so 2 reads "dword:00000002". The leading and
// closing newline let the tests join several blocks with a plain +.
QString serviceKey(const char* name, int start) {
  return QStringLiteral("\n[System\\\\ControlSet001\\\\Services\\\\%1] 1700000000\n\"Start\"=dword:%2\n\"Type\"=dword:00000020\n")
      .arg(QLatin1String(name))
      .arg(start, 8, 16, QLatin1Char('0'));
}
// The values are passed as finished lines, each with its own newline. An empty string still
// creates the key, which gives a machine that has the key but none of its values.
QString prefetchKey(const QString& values) {
  return QStringLiteral("\n[System\\\\ControlSet001\\\\Control\\\\Session Manager\\\\Memory Management\\\\PrefetchParameters] 1700000000\n") +
         values;
}
// Enable is a string here, not a dword, and its case is kept, so a test can seed "n" as well as
// "N".
QString bootKey(const char* value) {
  return QStringLiteral("\n[Software\\\\Microsoft\\\\Dfrg\\\\BootOptimizeFunction] 1700000000\n\"Enable\"=\"%1\"\n").arg(QLatin1String(value));
}
// The value counts backwards: 1 turns TRIM off, and the row then expects 'N' with '0'. On the
// Windows 10 case without this value the row expects TRIM active.
QString trimValue(int v) {
  return QStringLiteral("\n[System\\\\ControlSet001\\\\Control\\\\FileSystem] 1700000000\n\"DisableDeleteNotify\"=dword:%1\n")
      .arg(v, 8, 16, QLatin1Char('0'));
}

qint32 start(const char* service) { return quib_strings::Service_ReadStartValue(QLatin1String(service)); }

// Needs make() to have run, since the picture comes from the shipped skins it installs below
// AppFolder.
QImage skinPicture(const char* name) {
  QImage img;
  img.load(platform::WinPath::toHost(quib_apptools2::AppFolder + QStringLiteral("\\skins\\") + QLatin1String(name)));
  return img;
}

QString outputDir() {
  const QString dir = QStringLiteral(TRV_TEST_OUTPUT_DIR) + QStringLiteral("/screenshots");
  QDir().mkpath(dir);
  return dir;
}

// Fixture for one window on one made-up machine. A test seeds registry text through make(), opens
// the window with window(), clicks, and then reads the registry, the backup folder or the message
// log. The skin pointer, wait function, tutorial option and message queue are shared by the whole
// program, so make() sets them before each window and TearDown() gives back the pointer, the wait
// function and the queue.
class SSDWindow : public ::testing::Test {
protected:
  // Held by pointer so that a test looping over several machines can drop one and make the next.
  // The window on it has to go first.
  std::unique_ptr<testkit::TestMachine> machine;
  TStripeSkinner stripe;

  // The order matters: the version options must be in place before the machine is built, Detect()
  // needs that machine, and the stripe picture can only be loaded once the shipped files are
  // installed and the skin folder is resolved.
  void make(const QString& systemReg, bool windows7 = false) {
    testkit::TestMachineOptions o;
    o.systemReg = systemReg;
    if (windows7) {
      o.currentMajorVersionNumber = QStringLiteral("6");
      o.currentMinorVersionNumber = QStringLiteral("1");
      o.currentVersion = QStringLiteral("6.1");
      o.productName = QStringLiteral("Windows 7 Professional");
      o.currentBuildNumber = QStringLiteral("7601");
    }
    machine = std::make_unique<testkit::TestMachine>(o);
    quib_apptools2::Detect();
    ASSERT_TRUE(machine->machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine->hostPath(global::SkinFolder.get() + QStringLiteral("\\stripe.png")));
    MainStripe = &stripe;
    // Replaces the waiting with nothing, so a click that would pause returns at once.
    S::SetWaitFunction([](int) {});
    // With the option on, the window's start timer would bring up the tutorial in every test. The
    // tutorial test turns it on again after make().
    S::Save_TutorialOption(false);
    MessageBoxes::clearAnswers();
    // The log outlives a test, and some tests count its entries, so it has to start empty.
    MessageBoxes::clearLog();
  }
  // Windows are locals of the test body and are gone by now, so nothing still draws with the
  // stripe when the pointer is cleared. The stripe itself dies with the fixture.
  void TearDown() override {
    MainStripe = nullptr;
    S::SetWaitFunction({});
    MessageBoxes::clearAnswers();
  }
  // A shown window that has read the states, as after its start timer.
  std::unique_ptr<TForm_SSD_Assistent> window() {
    auto w = std::make_unique<TForm_SSD_Assistent>();
    // The timer is stopped and its handler called by hand below, so the states are read once, at a
    // known moment, without an event loop. The tutorial, when it is on, also appears inside that
    // call.
    w->QuibThreadTimer1->setEnabled(false);
    w->resize(900, 640);
    w->show();
    w->QuibThreadTimer1Timer();
    return w;
  }
  // Lists what is on the host's disk. A missing folder, or a file in its place, gives an empty
  // list.
  QStringList backups() const {
    return QDir(machine->hostPath(quib_apptools2::AppFolder + QStringLiteral("\\Backups"))).entryList({QStringLiteral("SSD_*.reg")});
  }
};

// What a row shows: 'R' recommended, 'N' not recommended, '-' not available; '+' active, '0' not.
struct RowExpect {
  char state;
  // Ignored when the state is '-', as a setting that is not there is neither on nor off; the
  // tables write 0 for it.
  char active;
};

// Rows are compared by position, so the table has to follow the window's own order of settings.
// The text in "where" and the row number appear in a failure's trace.
void expectRows(TForm_SSD_Assistent& w, const std::array<RowExpect, S::SettingCount>& rows, const std::string& where) {
  for (int i = 0; i < S::SettingCount; ++i) {
    const auto& r = w.Rows[size_t(i)];
    const RowExpect e = rows[size_t(i)];
    SCOPED_TRACE(where + " row " + std::to_string(i));
    if (e.state == '-') {
      EXPECT_EQ(r.State->text(), PM::MESSAGE_SSD_ASSISTENT_NOT_AVAILABLE);
      EXPECT_EQ(TForm_SSD_Assistent::LabelColor(r.State), TForm_SSD_Assistent::ColorNotAvailable);
      EXPECT_FALSE(r.Switch->isEnabled());
      EXPECT_EQ(r.Switch->Picture(), skinPicture("switch_disabled.png"));
      continue;
    }
    EXPECT_EQ(r.State->text(), e.active == '+' ? PM::MESSAGE_ACTIVE : PM::MESSAGE_DEACTIVE);
    // The colour follows the recommendation, not whether the setting is active: TRIM is
    // recommended while on, the other rows while off.
    EXPECT_EQ(TForm_SSD_Assistent::LabelColor(r.State),
              e.state == 'R' ? TForm_SSD_Assistent::ColorRecommended : TForm_SSD_Assistent::ColorNotRecommended);
    // TRIM is only shown: its switch never enables, and shows its state faded, never drawn off
    // beside "active".
    const bool enabled = i != S::TRIM;
    EXPECT_EQ(r.Switch->isEnabled(), enabled);
    // The switch picture also means "as recommended", not "active". With defragsvc at start value
    // 3 the text says deactivated while the switch is drawn on.
    const QImage statePicture = skinPicture(e.state == 'R' ? "switch_on.png" : "switch_off.png");
    EXPECT_EQ(r.Switch->Picture(), enabled ? statePicture : TForm_SSD_Assistent::ShownOnlyPicture(statePicture));
  }
}

} // namespace

TEST_F(SSDWindow, ShowsEachSettingAsTheMachineHasIt) {
  struct Case {
    const char* name;
    QString reg;
    bool windows7;
    bool hiberfil;
    std::array<RowExpect, S::SettingCount> rows;
    bool optimizable;
    bool trimNote;
  };
  // Row 0 is TRIM, 1 the WSearch service, 2 SysMain, 4 hibernation and 5 defragsvc; 3 and 6 come
  // from the prefetch and boot values. In the first case WSearch at 2 gives 'N' '+', defragsvc at
  // 3 gives 'R' '0', and the absent prefetch and boot values count as active.
  const Case cases[] = {
      {"Windows 10 as installed", serviceKey("WSearch", 2) + serviceKey("SysMain", 2) + serviceKey("defragsvc", 3) + prefetchKey(QString()),
       false, true,
       {{{'R', '+'}, {'N', '+'}, {'N', '+'}, {'N', '+'}, {'N', '+'}, {'R', '0'}, {'N', '+'}}}, true, true},
      {"Windows 10 optimised, boot value lower case",
       serviceKey("WSearch", 4) + serviceKey("SysMain", 4) + serviceKey("defragsvc", 4) +
           prefetchKey(QStringLiteral("\"EnablePrefetcher\"=dword:00000000\n")) + bootKey("n"),
       false, false,
       {{{'R', '+'}, {'R', '0'}, {'R', '0'}, {'R', '0'}, {'R', '0'}, {'R', '0'}, {'R', '0'}}}, false, true},
      // Only TRIM is not recommended, and its switch is off limits: nothing to optimise.
      {"Windows 10, TRIM off, no services", trimValue(1) + prefetchKey(QStringLiteral("\"EnablePrefetcher\"=dword:00000000\n")) + bootKey("N"),
       false, false,
       {{{'N', '0'}, {'-', 0}, {'-', 0}, {'R', '0'}, {'R', '0'}, {'-', 0}, {'R', '0'}}}, false, false},
      {"Windows 7 without the search service", serviceKey("SysMain", 2) + trimValue(1), true, false,
       {{{'N', '0'}, {'-', 0}, {'N', '+'}, {'N', '+'}, {'R', '0'}, {'-', 0}, {'N', '+'}}}, true, false},
  };
  for (const Case& c : cases) {
    make(c.reg, c.windows7);
    // An empty file is enough, as its presence alone makes the row active. It must exist before
    // the window reads the states.
    if (c.hiberfil)
      machine->writeFile(QStringLiteral("C:\\hiberfil.sys"), QByteArray());
    auto w = window();
    expectRows(*w, c.rows, c.name);
    EXPECT_EQ(w->QuibButton_Optimize->isEnabled(), c.optimizable) << c.name;
    const QString trim = w->Rows[S::TRIM].Description->HTMLText();
    EXPECT_EQ(trim.contains(PM::MESSAGE_SSD_ASSISTENT_TRIM_NOT_CHANGEABLE), c.trimNote) << c.name;
    // The note sits inside the title's font, once however often the states are read.
    w->READ_CURRENT_STATUS();
    EXPECT_EQ(w->Rows[S::TRIM].Description->HTMLText(), trim) << c.name;
    if (c.trimNote) {
      EXPECT_TRUE(trim.contains(u' ' + PM::MESSAGE_SSD_ASSISTENT_TRIM_NOT_CHANGEABLE + QStringLiteral("</FONT>"))) << trim.toStdString();
    }
    EXPECT_FALSE(trim.contains(QStringLiteral("<b>"))) << "titles take the font tag";
    // The loop variable is a reference into the table, so comparing addresses picks out the first
    // case and only one picture is saved.
    if (&c == &cases[0])
      w->grab().save(outputDir() + QStringLiteral("/ssd_assistent.png"));
    // The window goes before its machine, and the machine before make() builds the next. Assigning
    // over the old pointer would otherwise have two machines alive for a moment.
    w.reset();
    machine.reset();
  }
}

// Every state text fits its column in both shipped languages ("Nicht verfügbar" was cut), and
// every description shows all its lines, also in the room a 1024 screen leaves (the German ones
// take a third line there).
TEST_F(SSDWindow, StateTextsFitTheirColumnInEachLanguage) {
  for (const char* language : {"de-de", "en-us"}) {
    SCOPED_TRACE(language);
    ProjectMessages::Reset();
    // Named so that it lives to the end of this pass; the window is built and measured while the
    // language is in force.
    const testkit::InterfaceLanguage shown{QLatin1String(language)};
    make(trimValue(1));
    auto w = window();
    // An empty text has no width and would pass the column check below without proving anything.
    ASSERT_FALSE(PM::MESSAGE_SSD_ASSISTENT_NOT_AVAILABLE.isEmpty());
    // All three texts are measured in every row, whatever state the row has now, since another
    // machine could show any of them there.
    for (const auto& r : w->Rows)
      for (const QString& text : {PM::MESSAGE_SSD_ASSISTENT_NOT_AVAILABLE, PM::MESSAGE_ACTIVE, PM::MESSAGE_DEACTIVE})
        EXPECT_LE(r.State->fontMetrics().horizontalAdvance(text), r.State->contentsRect().width()) << text.toStdString();
    // The first size works out to 796 by 681.
    for (const QSize room : {QSize(1024 - 228, 720 - 39), QSize(900, 640)}) {
      w->resize(room);
      // Lets the layout settle after the resize; heights measured before it could still be those
      // of the former size.
      QCoreApplication::processEvents();
      for (const auto& r : w->Rows)
        EXPECT_LE(r.Description->TextHeight(), r.Description->height())
            << room.width() << " " << r.Description->HTMLText().toStdString();
      // QRect's bottom() is the last row inside the rectangle, hence the minus one: in a window
      // 640 high the panel may end at 639 at most.
      EXPECT_LE(w->Panel_Unten->geometry().bottom(), w->height() - 1) << room.width();
    }
    w->grab().save(outputDir() + QStringLiteral("/ssd_assistent_") + QLatin1String(language) + QStringLiteral(".png"));
    w.reset();
    machine.reset();
  }
  // Comes after the loop, when the last language object is gone, so later tests start from the
  // default texts.
  ProjectMessages::Reset();
}

TEST_F(SSDWindow, OptimizeSetsEverySettingButTrimAfterOneBackupThatRestores) {
  // The seeds differ from what Optimize writes, so each change shows. EnableSuperFetch exists and
  // has to be overwritten, while EnablePrefetcher is absent and has to be created, which gives the
  // restore both kinds to undo.
  make(serviceKey("WSearch", 2) + serviceKey("SysMain", 3) + serviceKey("defragsvc", 2) +
       prefetchKey(QStringLiteral("\"EnableSuperFetch\"=dword:00000003\n")) + bootKey("Y") + trimValue(1));
  // Must come before the window opens, or the first reading would find hibernation off.
  S::Hibernation_Set(true);
  auto w = window();
  ASSERT_TRUE(w->QuibButton_Optimize->isEnabled());
  w->QuibButton_Optimize->Click();
  expectRows(*w, {{{'N', '0'}, {'R', '0'}, {'R', '0'}, {'R', '0'}, {'R', '0'}, {'R', '0'}, {'R', '0'}}}, "after Optimize");
  // TRIM is still not recommended here, yet the button goes grey, because a setting the program
  // cannot change does not count as work left.
  EXPECT_FALSE(w->QuibButton_Optimize->isEnabled());
  EXPECT_EQ(start("WSearch"), 4);
  EXPECT_EQ(start("SysMain"), 4);
  // This service goes to 3, not to 4 like the other two, so a shared "disabled" value for all
  // services would fail here.
  EXPECT_EQ(start("defragsvc"), 3);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, kPrefetch, QStringLiteral("EnableSuperFetch")), 0);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, kPrefetch, QStringLiteral("EnablePrefetcher")), 0);
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, kBoot, QStringLiteral("Enable")), QStringLiteral("N"));
  EXPECT_FALSE(S::HiberFile_Exists());
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
                                      QStringLiteral("DisableDeleteNotify")),
            1)
      << "TRIM is left as it is";
  w->grab().save(outputDir() + QStringLiteral("/ssd_assistent_optimized.png"));
  w.reset();

  ASSERT_EQ(backups().size(), 1) << "one backup for the whole run";
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  // Restore_Selected() works on the selection, so the single row has to be selected first.
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(start("WSearch"), 2);
  EXPECT_EQ(start("SysMain"), 3);
  EXPECT_EQ(start("defragsvc"), 2);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, kPrefetch, QStringLiteral("EnableSuperFetch")), 3);
  // The value did not exist before Optimize, so restoring has to delete it and not merely write
  // some older number.
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, kPrefetch, QStringLiteral("EnablePrefetcher")));
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, kBoot, QStringLiteral("Enable")), QStringLiteral("Y"));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Power"),
                                      QStringLiteral("HibernateEnabled")),
            1);
}

TEST_F(SSDWindow, SwitchesFlipOneSettingAndLeaveMissingOnesAlone) {
  // SysMain at 4 and the prefetcher at 0 start out as recommended, the absent boot value does not,
  // so the clicks below cover both directions.
  make(serviceKey("SysMain", 4) + prefetchKey(QStringLiteral("\"EnablePrefetcher\"=dword:00000000\n")));
  auto w = window();
  // Recommended: a click moves it back.
  w->Image_Button_Prefetch->Click();
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, kPrefetch, QStringLiteral("EnablePrefetcher")), 3);
  EXPECT_EQ(w->Label_Prefetch->text(), PM::MESSAGE_ACTIVE);
  EXPECT_EQ(TForm_SSD_Assistent::LabelColor(w->Label_Prefetch), TForm_SSD_Assistent::ColorNotRecommended);
  EXPECT_TRUE(w->QuibButton_Optimize->isEnabled());
  w->Image_Button_Superfetch->Click();
  // One click moves two places together: the service's start value and EnableSuperFetch.
  EXPECT_EQ(start("SysMain"), 2);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, kPrefetch, QStringLiteral("EnableSuperFetch")), 3);
  // Not recommended: back to the recommendation.
  w->Image_Button_BootTimeDefrag->Click();
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, kBoot, QStringLiteral("Enable")), QStringLiteral("N"));
  // Three clicks in quick succession must leave three files, so each backup needs a name of its
  // own.
  EXPECT_EQ(backups().size(), 3) << "every click backs up first";
  // No service key: the click creates none. TRIM never changes.
  w->Image_Button_Indexdienst->Click();
  w->Image_Button_Defrag->Click();
  w->Image_Button_TRIM->Click();
  EXPECT_FALSE(quib_strings::Service_KeyExists(QStringLiteral("WSearch")));
  EXPECT_FALSE(quib_strings::Service_KeyExists(QStringLiteral("defragsvc")));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
                                         QStringLiteral("DisableDeleteNotify")));
  // The three clicks that changed nothing made no backup either.
  EXPECT_EQ(backups().size(), 3);
}

TEST_F(SSDWindow, WithoutABackupNothingChanges) {
  make(serviceKey("WSearch", 2) + bootKey("Y"));
  // A file where the backup folder belongs: no backup can be made.
  machine->writeFile(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), "x");
  auto w = window();
  ASSERT_TRUE(w->QuibButton_Optimize->isEnabled());
  w->QuibButton_Optimize->Click();
  w->Image_Button_BootTimeDefrag->Click();
  EXPECT_EQ(start("WSearch"), 2);
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, kBoot, QStringLiteral("Enable")), QStringLiteral("Y"));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, kPrefetch, QStringLiteral("EnablePrefetcher")));
  const auto shown = MessageBoxes::log();
  // One message for Optimize and one for the single switch: Optimize gives up at the failed backup
  // and does not report again for each setting.
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown.at(0).text, Backup_Registry::Backup_ErrorText());
  EXPECT_TRUE(w->QuibButton_Optimize->isEnabled()) << "still something to optimise";
}

// Each setting's switch is named by the title line of its description; nothing a person can
// press is nameless to assistive tools.
TEST_F(SSDWindow, SwitchesAreNamedByTheirSettingsTitle) {
  // Comes before the window is built, so its controls are made with the naming already in place.
  QuibAccessibility::Install();
  // No services are seeded, so some switches are disabled; they need a name all the same.
  make(QString());
  auto w = window();
  QCoreApplication::processEvents();
  // Compared as joined text, so a failure prints the controls that lack a name.
  EXPECT_EQ(testkit::UnnamedControls(w.get()).join(u'\n').toStdString(), "");
  for (const auto& r : w->Rows) {
    // The markup is removed first, so the name is compared with the words a person sees.
    const QString description = QuibAccessibility::PlainText(THTMLabel::ToRichText(r.Description->HTMLText()));
    const QString name = QAccessible::queryAccessibleInterface(r.Switch)->text(QAccessible::Name);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_TRUE(description.startsWith(name)) << name.toStdString();
    EXPECT_LT(name.size(), description.size()) << "the title line, not the whole description";
  }
}

TEST_F(SSDWindow, TutorialUntilTheBoxIsTicked) {
  make(QString());
  // Has to follow make(), which turns the tutorial off.
  S::Save_TutorialOption(true);
  // The replacement below captures locals by reference, so it must be gone before the test
  // returns. The checks up to that point use EXPECT, which does not leave the test, so the saved
  // one is put back even after a failure.
  const auto saved = TForm_BrowsersOpen::Exec;
  int shown = 0;
  bool tick = false;
  TForm_BrowsersOpen::Exec = [&](TForm_BrowsersOpen& box) {
    ++shown;
    EXPECT_EQ(box.Label_Top->text(), box.windowTitle());
    EXPECT_EQ(box.HTMLabel_Top->HTMLText(), PM::MESSAGEHTML_TUTORIAL_SSD_ASSISTENT);
    EXPECT_TRUE(box.Button_CloseAndRepeat->isHidden());
    EXPECT_FALSE(box.CheckBox1->isHidden());
    EXPECT_TRUE(box.CheckBox1->isChecked()) << "ticked at first";
    EXPECT_EQ(box.CheckBox1->text(), PM::MESSAGE_TUTORIALS_CHECKBOX);
    EXPECT_EQ(box.CheckBox1->x(), box.HTMLabel_Top->x());
    EXPECT_EQ(box.CheckBox1->y(), box.Button_Ok->y());
    if (shown == 1)
      box.grab().save(outputDir() + QStringLiteral("/ssd_tutorial.png"));
    // Stands for what the person leaves in the box. Ticked turns the option off, unticked leaves
    // it on.
    box.CheckBox1->setChecked(tick);
    return false;
  };
  // Unticked: shown again next time.
  window().reset();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(S::Load_TutorialOption());
  tick = true;
  {
    auto w = window();
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(w->MenuItem_ShowTutorial->isChecked());
  }
  EXPECT_FALSE(S::Load_TutorialOption());
  {
    auto w = window();
    EXPECT_EQ(shown, 2) << "not again";
    // The options menu turns it on again.
    w->MenuItem_ShowTutorial->trigger();
    EXPECT_TRUE(S::Load_TutorialOption());
  }
  TForm_BrowsersOpen::Exec = saved;
  // The dialog's own answer path: the box's state comes back as the remembered one.
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK, true);
  window().reset();
  EXPECT_FALSE(S::Load_TutorialOption());
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(MessageBoxes::log().last().caption, QStringLiteral("Assistent zur SSD-Optimierung"));
}

TEST_F(SSDWindow, OfferedAsModuleSSD) {
  make(QString());
  TForm_SSD_Assistent::RegisterPage();
  EXPECT_EQ(ModulePages::ClassOfModuleCode(QStringLiteral("SSD")), QStringLiteral("TForm_SSD_Assistent"));
  EXPECT_TRUE(ModulePages::ModuleAvailable(QStringLiteral("SSD")));
  // Created without a parent, so the unique_ptr is the sole owner.
  std::unique_ptr<QWidget> w(ModulePages::Create(QStringLiteral("TForm_SSD_Assistent"), nullptr));
  EXPECT_TRUE(qobject_cast<TForm_SSD_Assistent*>(w.get()));
  w.reset();
  // The page list is shared by the whole program, so the entry is taken out again for later tests.
  ModulePages::Unregister(QStringLiteral("TForm_SSD_Assistent"));
}

// On a prefix Wine made itself (switched to Windows 10), Optimize writes what Wine reads back.
TEST(SSDWindowRealPrefix, OptimizeReadsBackThroughWine) {
  TRV_REQUIRE_WINE();
  testkit::RealPrefix p(testkit::PrefixVersion::Win10);
  auto machine = p.open();
  quib_apptools2::Detect();
  ASSERT_TRUE(quib_apptools2::IsWin10OrLater);
  machine->installShippedFiles();
  // This test does not use the fixture, so it silences the waits and the tutorial itself.
  S::SetWaitFunction([](int) {});
  S::Save_TutorialOption(false);
  // Wine keeps the registry in its server while one runs: let it end around our writes.
  p.startServer();
  p.stopServer();
  {
    TForm_SSD_Assistent w;
    w.QuibThreadTimer1->setEnabled(false);
    w.show();
    w.QuibThreadTimer1Timer();
    ASSERT_TRUE(w.QuibButton_Optimize->isEnabled());
    w.QuibButton_Optimize->Click();
    EXPECT_EQ(TForm_SSD_Assistent::LabelColor(w.Label_Prefetch), TForm_SSD_Assistent::ColorRecommended);
    EXPECT_EQ(TForm_SSD_Assistent::LabelColor(w.Label_BootTimeDefrag), TForm_SSD_Assistent::ColorRecommended);
    // Our changes have to be on disk before Wine starts again, as it reads the registry from the
    // files there.
    ASSERT_TRUE(machine->flush());
  }
  S::SetWaitFunction({});
  // These reads go through Wine's own tool, so they compare its printed type and value: a dword 0
  // appears as "REG_DWORD 0x0", a string as "REG_SZ N".
  EXPECT_EQ(p.regValue(QStringLiteral("HKLM\\") + kPrefetch, QStringLiteral("EnablePrefetcher")), QStringLiteral("REG_DWORD 0x0"));
  EXPECT_EQ(p.regValue(QStringLiteral("HKLM\\") + kBoot, QStringLiteral("Enable")), QStringLiteral("REG_SZ N"));
}
