// The settings windows on copies of fresh Wine prefixes (Windows 7 and 10) as a new user meets
// them: opened, applied with nothing changed and closed, Wine's own export of HKLM, HKCU and
// HKU stays as it was, and so do the hosts file and Firefox's prefs.js. A changed control of the
// tweaking window changes exactly its values, in the type Wine reads, and a Windows program
// under Wine sees the setting. Defaults undone through their backup give Wine's export back.
#include "drivetools/ssd/FormSSDAssistent.h"
#include "drivetools/ssd/nogui_SSDAssistent.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/RealPrefix.h"
#include "tests/testkit/WineProgram.h"
#include "tweaks/energy/FormEnergy.h"
#include "tweaks/energy/quib_PowrProf.h"
#include "tweaks/it/FormIT.h"
#include "tweaks/privacy/FormASWin10.h"
#include "tweaks/tests/TweakTestSupport.h"
#include "tweaks/framework/nogui_TweakWrites.h"
#include "tweaks/tw/FormTW.h"
#include "tweaks/tw/nogui_TweakTable.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace untouched_apply {

using testkit::PrefixVersion;

// The program's own key is its to write; Wine's services rewrite a few keys at every start-up
// (the volatile hardware tree, the mount manager's devices, the service start counter, the
// network cards, the active computer name and the devices' "Control" keys, none of them saved
// in the hive files), and an export may run before or after they did. Wine's graphics driver
// registers the display adapter and monitor (video, display class, device interfaces, hardware
// profile) when a program first draws, which a Windows program of the test may or may not have
// done before an export.
bool leftOut(const QString& section) {
  static const QLatin1String skip[] = {QLatin1String("\\Software\\Vantrelle"),
                                       QLatin1String("[HKEY_LOCAL_MACHINE\\Hardware\\"),
                                       QLatin1String("[HKEY_LOCAL_MACHINE\\Hardware]"),
                                       QLatin1String("[HKEY_LOCAL_MACHINE\\System\\MountedDevices]"),
                                       QLatin1String("\\Control\\ServiceCurrent]"),
                                       QLatin1String("\\ComputerName\\ActiveComputerName]"),
                                       QLatin1String("\\Windows NT\\CurrentVersion\\NetworkCards"),
                                       QLatin1String("\\#\\Control]"),
                                       QLatin1String("\\Control\\Video\\"),
                                       QLatin1String("\\Control\\DeviceClasses\\"),
                                       QLatin1String("\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}\\"),
                                       QLatin1String("\\Hardware Profiles\\Current\\")};
  for (const QLatin1String& k : skip)
    if (section.contains(k, Qt::CaseInsensitive))
      return true;
  return false;
}

// Wine's export of the roots as lines "[key]" and "[key] value line", the program's own key
// aside. A value's lines (hex data runs on over several) are joined into one.
QStringList exportLines(const testkit::RegistryExport& wine, const QStringList& roots) {
  QStringList out;
  for (const QString& root : roots) {
    const QString text = wine.of(root);
    EXPECT_FALSE(text.isEmpty()) << "Wine's export of " << root.toStdString();
    QString section, value;
    const auto flush = [&] {
      if (!value.isEmpty() && !leftOut(section))
        out << section + u' ' + value;
      value.clear();
    };
    for (QString line : text.split(u'\n')) {
      line = line.trimmed();
      if (!value.isEmpty() && value.endsWith(u'\\')) {
        value.chop(1);
        value += line;
        continue;
      }
      flush();
      if (line.isEmpty() || line.startsWith(QLatin1String("Windows Registry Editor")))
        continue;
      if (line.startsWith(u'[')) {
        section = line;
        if (!leftOut(section))
          out << section;
        continue;
      }
      value = line;
    }
    flush();
  }
  return out;
}


// "[key] "name"" of a value line, and the line itself.
QMap<QString, QString> valuesOf(const QStringList& lines) {
  QMap<QString, QString> values;
  for (const QString& l : lines) {
    const qsizetype end = l.indexOf(QLatin1String("] "));
    if (end < 0)
      continue;
    const QString rest = l.mid(end + 2);
    const qsizetype eq = rest.startsWith(u'"') ? rest.indexOf(QLatin1String("\"="), 1) + 1 : rest.indexOf(u'=');
    values.insert((l.left(end + 1) + u' ' + rest.left(eq)).toLower(), l);
  }
  return values;
}

QByteArray fileBytes(const QString& host) {
  QFile f(host);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What the test compares: Wine's export and the two files a window may touch.
struct Snapshot {
  QStringList registry;
  QByteArray hosts;
  QByteArray prefs;
};

// One prefix copy with the layer machine and the main window open, and a Firefox profile whose
// prefs.js the Firefox rows could touch.
class Prefix {
public:
  explicit Prefix(PrefixVersion v) : p(v) {
    QString user;
    for (const QString& u : QDir(p.prefix() + QStringLiteral("/drive_c/users")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (u != QLatin1String("Public"))
        user = u;
    const QString profile =
        p.prefix() + QStringLiteral("/drive_c/users/") + user + QStringLiteral("/AppData/Roaming/Mozilla/Firefox/Profiles/t1.default");
    QDir().mkpath(profile);
    prefsFile = profile + QStringLiteral("/prefs.js");
    QFile f(prefsFile);
    if (f.open(QIODevice::WriteOnly))
      f.write("// Mozilla User Preferences\n\nuser_pref(\"browser.startup.homepage\", \"about:blank\");\n"
              "user_pref(\"network.http.max-persistent-connections-per-server\", 8);\n");
    f.close();
    hostsFile = p.prefix() + QStringLiteral("/drive_c/windows/system32/drivers/etc/hosts");
    p.waitServerEnd();
    machine = p.open();
    tweaktest::DetectMachine();
    EXPECT_TRUE(machine->installShippedFiles());
    nogui_SSDAssistent::Save_TutorialOption(false);
    MessageBoxes::clearAnswers();
    main = std::make_unique<testkit::HostStandIn>();
  }
  ~Prefix() {
    main.reset();
    MessageBoxes::clearAnswers();
  }

  // The layer's writes saved, then Wine's view; alsoInWine runs on the same Wine start-up.
  Snapshot take(const QStringList& roots = {QStringLiteral("HKLM"), QStringLiteral("HKCU"), QStringLiteral("HKU")},
                const std::function<void()>& alsoInWine = {}) {
    EXPECT_TRUE(machine->flush());
    p.waitServerEnd();
    p.startServer();
    Snapshot s{exportLines(p.exportRegistry(), roots), fileBytes(hostsFile), fileBytes(prefsFile)};
    if (alsoInWine)
      alsoInWine();
    p.stopServer();
    p.waitServerEnd();
    return s;
  }

  testkit::RealPrefix p;
  std::shared_ptr<platform::Machine> machine;
  std::unique_ptr<testkit::HostStandIn> main;
  QString hostsFile, prefsFile;
};

// The tweaking window after its first read.
std::unique_ptr<TForm_TW> tweakingWindow() {
  auto w = std::make_unique<TForm_TW>();
  w->QuibThreadTimer_Starter->setEnabled(false);
  w->QuibButton_Refresh->Click();
  return w;
}

void apply(TForm_TW& w) {
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.QuibButton_Apply->Click();
}

struct Version {
  const char* name;
  PrefixVersion v;
};
const Version kVersions[] = {{"Windows 7", PrefixVersion::Default}, {"Windows 10", PrefixVersion::Win10}};

void openPowerPlans() {
  ASSERT_TRUE(quib_PowrProf::Load_PowrProf());
  TForm_Energy w;
  w.QuibThreadTimer1->setEnabled(false);
  w.SettleMs = 0;
  w.MenuItem_RefreshClick();
  EXPECT_FALSE(w.Plans().isEmpty());
}

// Each window: opened, read, applied untouched where it has an Apply, closed.
struct WindowCase {
  const char* name;
  std::function<void()> run;
};

const WindowCase kWindows[] = {
    {"tweaking window", [] { apply(*tweakingWindow()); }},
    {"privacy manager",
     [] {
       TForm_ASWin10 w;
       w.QuibButton_Refresh->Click();
       w.QuibButton_Apply->Click();
     }},
    {"power plans", [] { openPowerPlans(); }},
    {"internet tuner",
     [] {
       TForm_IT w;
       w.QuibThreadTimer_Starter->setEnabled(false);
       w.AdvToolBarButton_Refresh->Click();
       MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
       w.AdvGlowButton_Apply_Manuell->Click();
     }},
    {"SSD assistant",
     [] {
       TForm_SSD_Assistent w;
       w.QuibThreadTimer1->setEnabled(false);
       w.QuibThreadTimer1Timer();
     }},
};


TEST(UntouchedApplyRealPrefix, EveryWindowOpenedAppliedAndClosedLeavesWinesViewAsItWas) {
  TRV_REQUIRE_WINE();
  for (const Version& v : kVersions) {
    SCOPED_TRACE(v.name);
    Prefix prefix(v.v);
    // The power plans window makes its own plan once, on its first refresh ever (with the
    // machine's plan store where Wine has none): that is its design, not an untouched Apply.
    openPowerPlans();
    Snapshot before = prefix.take();
    ASSERT_GT(before.registry.size(), 1000);
    for (const WindowCase& c : kWindows) {
      SCOPED_TRACE(c.name);
      c.run();
      const Snapshot after = prefix.take();
      EXPECT_EQ(tweaktest::LineDiff(before.registry, after.registry).toStdString(), "");
      EXPECT_EQ(after.hosts, before.hosts);
      EXPECT_EQ(after.prefs, before.prefs);
      before = after;  // the next window on what this one left
    }
  }
}


// Reads what Wine's user32 answers for the settings the input rows write.
const char* const kSpiSource = R"(#include <windows.h>
#include <stdio.h>
int main(void) {
  UINT u = 0; DWORD d = 0; BOOL b = 0;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &u, 0); printf("wheel lines %u\n", u);
  SystemParametersInfoW(SPI_GETACTIVEWINDOWTRACKING, 0, &b, 0); printf("tracking on %d\n", (int)b);
  b = 0; SystemParametersInfoW(SPI_GETACTIVEWNDTRKZORDER, 0, &b, 0); printf("tracking front %d\n", (int)b);
  SystemParametersInfoW(SPI_GETACTIVEWNDTRKTIMEOUT, 0, &d, 0); printf("tracking timeout %lu\n", d);
  d = 0; SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &d, 0); printf("caret width %lu\n", d);
  printf("mouse swap %d\n", GetSystemMetrics(SM_SWAPBUTTON));
  return 0;
}
)";

QMap<QString, QString> readSpi(testkit::RealPrefix& p, QString* why) {
  QMap<QString, QString> out;
  const QByteArray text = testkit::RunWindowsProgram(p, QStringLiteral("spiread"), kSpiSource, {}, why);
  for (const QByteArray& raw : text.split('\n')) {
    const QStringList words = QString::fromLatin1(raw).simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.size() == 3)
      out.insert(words[0] + u' ' + words[1], words[2]);
  }
  return out;
}

// Sets a control of the tweaking window as a user would.
void setControl(TForm_TW& w, const char* name, int value) {
  QWidget* c = w.Controls.Control(QLatin1String(name));
  ASSERT_NE(c, nullptr) << name;
  if (auto* radio = qobject_cast<QRadioButton*>(c))
    radio->setChecked(true);
  else if (auto* box = qobject_cast<QCheckBox*>(c))
    box->setChecked(value != 0);
  else if (auto* spin = qobject_cast<QSpinBox*>(c))
    spin->setValue(value);
  else if (auto* slider = qobject_cast<QSlider*>(c))
    slider->setValue(value);
  else
    FAIL() << name << " is no control this test sets";
}

struct Step {
  const char* control;
  int value;
};

struct ControlCase {
  const char* what;
  std::vector<Step> steps;
  // The values that change, as Wine exports them ("[key] "name"=type:data"): every one and no
  // other; a line ending in '*' gives only its start.
  QStringList values;
  // What the Windows program reads afterwards ("wheel lines" -> "7").
  QMap<QString, QString> spi;
};

const QString kDesk = QStringLiteral("[HKEY_CURRENT_USER\\Control Panel\\Desktop] ");
const QString kMouse = QStringLiteral("[HKEY_CURRENT_USER\\Control Panel\\Mouse] ");

std::vector<ControlCase> controlCases() {
  return {
      {"wheel: own number",
       {{"RadioButton_WheelScrollLines2", 1}, {"AdvSpinEdit_WheelScrollLines", 7}},
       {kDesk + QStringLiteral("\"WheelScrollLines\"=\"7\"")},
       {{QStringLiteral("wheel lines"), QStringLiteral("7")}}},
      {"wheel: three lines again",
       {{"RadioButton_WheelScrollLines1", 1}},
       {kDesk + QStringLiteral("\"WheelScrollLines\"=\"3\"")},
       {{QStringLiteral("wheel lines"), QStringLiteral("3")}}},
      {"mouse: activate the window under the pointer",
       {{"CheckBox_ActiveWindowTracking", 1}},
       {kMouse + QStringLiteral("\"ActiveWindowTracking\"=dword:00000001"),
        kDesk + QStringLiteral("\"UserPreferencesMask\"=hex:31,*")},
       {{QStringLiteral("tracking on"), QStringLiteral("1")}, {QStringLiteral("tracking front"), QStringLiteral("0")}}},
      {"mouse: and bring it to the front",
       {{"CheckBox_ActiveWindowTracking_BringToFront", 1}},
       {kDesk + QStringLiteral("\"UserPreferencesMask\"=hex:71,*")},
       {{QStringLiteral("tracking on"), QStringLiteral("1")}, {QStringLiteral("tracking front"), QStringLiteral("1")}}},
      {"mouse: activation delay under both names",
       {{"AdvSpinEdit_ActiveWndTrkTimeout", 250}},
       {kDesk + QStringLiteral("\"ActiveWndTrackTimeout\"=dword:000000fa"),
        kDesk + QStringLiteral("\"ActiveWndTrkTimeout\"=dword:000000fa")},
       {{QStringLiteral("tracking timeout"), QStringLiteral("250")}}},
      {"mouse: buttons swapped",
       {{"CheckBox_SwapMouseButtons", 1}},
       {kMouse + QStringLiteral("\"SwapMouseButtons\"=\"1\"")},
       {{QStringLiteral("mouse swap"), QStringLiteral("1")}}},
      {"keyboard: caret width",
       {{"AdvSpinEdit_CaretWidth", 3}},
       {kDesk + QStringLiteral("\"CaretWidth\"=dword:00000003")},
       {{QStringLiteral("caret width"), QStringLiteral("3")}}},
      {"keyboard: blink rate, a value Windows keeps as text",
       {{"TrackBar_CursorBlinkRate", 700}},
       {kDesk + QStringLiteral("\"CursorBlinkRate\"=\"700\"")},
       {}},
      {"network: no QoS reserve",
       {{"CheckBox_Network_NonBestEffortLimit", 0}},
       // Wine keeps the policies key shared between both views: its export shows it twice.
       {QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Policies\\Microsoft\\Windows\\Psched] \"NonBestEffortLimit\"=dword:00000000"),
        QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Policies\\Microsoft\\Windows\\Psched] \"NonBestEffortLimit\"=dword:00000000")},
       {}},
  };
}


// One prefix version per test, so the two run side by side.
class UntouchedApplyControls : public ::testing::TestWithParam<Version> {};

TEST_P(UntouchedApplyControls, AChangedControlWritesItsValuesInTheTypeWineReads) {
  TRV_REQUIRE_WINE();
  Prefix prefix(GetParam().v);
  const QStringList roots{QStringLiteral("HKLM"), QStringLiteral("HKCU")};
  QMap<QString, QString> before = valuesOf(prefix.take(roots).registry);
  for (const ControlCase& c : controlCases()) {
    SCOPED_TRACE(c.what);
    prefix.p.waitServerEnd();  // the Windows program's Wine has saved and gone
    {
      auto w = tweakingWindow();
      for (const Step& s : c.steps)
        setControl(*w, s.control, s.value);
      apply(*w);
    }
    // What the Windows program reads, on the same Wine start-up as the export.
    QMap<QString, QString> spi;
    QString why;
    const QMap<QString, QString> after = valuesOf(prefix.take(roots, [&] {
      if (!c.spi.isEmpty())
        spi = readSpi(prefix.p, &why);
    }).registry);
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
      if (before.value(it.key()) != it.value())
        changed << it.value();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
      if (!after.contains(it.key()))
        changed << QStringLiteral("removed: ") + it.value();
    changed.sort(Qt::CaseInsensitive);
    QStringList expected = c.values;
    expected.sort(Qt::CaseInsensitive);
    bool same = changed.size() == expected.size();
    for (int i = 0; same && i < changed.size(); ++i)
      same = expected[i].endsWith(u'*') ? changed[i].startsWith(expected[i].chopped(1), Qt::CaseInsensitive)
                                        : changed[i].compare(expected[i], Qt::CaseInsensitive) == 0;
    EXPECT_TRUE(same) << "changed:\n" << changed.join(u'\n').toStdString() << "\nexpected:\n"
                      << expected.join(u'\n').toStdString();
    if (!c.spi.isEmpty()) {
      ASSERT_FALSE(spi.isEmpty()) << why.toStdString();
      for (auto it = c.spi.cbegin(); it != c.spi.cend(); ++it)
        EXPECT_EQ(spi.value(it.key()), it.value()) << it.key().toStdString();
    }
    before = after;
  }
}

INSTANTIATE_TEST_SUITE_P(Prefixes, UntouchedApplyControls, ::testing::ValuesIn(kVersions),
                         [](const ::testing::TestParamInfo<Version>& i) {
                           return i.param.v == PrefixVersion::Default ? std::string("Windows7") : std::string("Windows10");
                         });

// Rows that write into a file class Wine's prefix lacks are off and say why, on hover and to a
// screen reader; a click leaves them as they were. A row of a class Wine has stays on, and every
// row of a file class is on exactly when the writes would take its value.
TEST(UntouchedApplyRealPrefix, RowsOfFileClassesWineLacksAreOffAndSayWhy) {
  TRV_REQUIRE_WINE();
  Prefix prefix(PrefixVersion::Win10);
  auto w = tweakingWindow();
  struct ClassRow {
    const char* control;
    const char* missing;  // the class Wine lacks; empty when the row is available
  };
  const ClassRow rows[] = {{"CheckBox_PIFs", "Piffile"},
                           {"CheckBox_CommandPrompt", "Directory"},
                           {"Edit_AudioCD", "AudioCD"},
                           {"CheckBox_AVI_QX8", ""}};
  for (const ClassRow& r : rows) {
    SCOPED_TRACE(r.control);
    QWidget* c = w->Controls.Control(QLatin1String(r.control));
    ASSERT_NE(c, nullptr);
    const QString missing = QLatin1String(r.missing);
    EXPECT_EQ(c->isEnabled(), missing.isEmpty());
    const QString why = missing.isEmpty() ? QString()
                                          : QString(ProjectMessages::MESSAGE_TW_CLASS_MISSING).replace(QStringLiteral("%1"), missing);
    EXPECT_EQ(c->toolTip(), why);
    EXPECT_EQ(c->accessibleDescription(), why);
    if (auto* box = qobject_cast<QCheckBox*>(c); box && !missing.isEmpty()) {
      const bool was = box->isChecked();
      QTest::mouseClick(box, Qt::LeftButton);
      EXPECT_EQ(box->isChecked(), was);
    }
  }
  for (const TTweakRow& row : TTweakSettings::Rows()) {
    if (row.root != win::HKEY_CLASSES_ROOT || row.gate != TweakTable::Gate::Any)
      continue;
    SCOPED_TRACE(row.control);
    QWidget* c = w->Controls.Control(TTweakSettings::Controls(row).first());
    ASSERT_NE(c, nullptr);
    if (!TweakWrites::ClassMissing(row.root, QLatin1String(row.key)))
      continue;  // a row's own read may still turn it off for a reason of its own
    EXPECT_FALSE(c->isEnabled());
    EXPECT_FALSE(c->toolTip().isEmpty());
  }
}

TEST(UntouchedApplyRealPrefix, DefaultsUndoneByTheirBackupGiveWinesExportBack) {
  TRV_REQUIRE_WINE();
  for (const Version& v : kVersions) {
    SCOPED_TRACE(v.name);
    Prefix prefix(v.v);
    // Autoplay off for drive C: Windows' default is every drive on.
    ASSERT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_CURRENT_USER,
                                         QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer"),
                                         QStringLiteral("NoDriveAutoRun"), 4));
    const Snapshot before = prefix.take();
    ASSERT_TRUE(before.registry.join(u'\n').contains(QLatin1String("\"NoDriveAutoRun\"=dword:00000004")));
    {
      auto w = tweakingWindow();
      MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
      w->QuibButton_SetToDefaults->Click();
    }
    // Set to defaults removes the autoplay mask rather than turning autoplay off everywhere.
    const Snapshot reset = prefix.take();
    for (const QString& l : reset.registry)
      EXPECT_FALSE(l.contains(QLatin1String("\"NoDriveAutoRun\""), Qt::CaseInsensitive)) << l.toStdString();
    // A file class Wine's prefix lacks is not made for one value (HKCR\Piffile, IsShortCut).
    const auto piffile = [](const Snapshot& s) {
      return s.registry.filter(QStringLiteral("\\Classes\\piffile]"), Qt::CaseInsensitive).size();
    };
    EXPECT_EQ(piffile(reset), piffile(before));
    TBackups store;
    store.Read_Backups();
    int newest = -1;
    for (int i = 0; i < store.RowCount(); ++i)
      if (store.Row(i).Action == QLatin1String("TW_RESET") &&
          (newest < 0 || store.Row(i).FullPath_regfile > store.Row(newest).FullPath_regfile))
        newest = i;
    if (newest >= 0) {
      for (int i = 0; i < store.RowCount(); ++i)
        store.SetSelected(i, i == newest);
      EXPECT_TRUE(store.Restore_Selected());
    }
    const Snapshot after = prefix.take();
    EXPECT_EQ(tweaktest::LineDiff(before.registry, after.registry).toStdString(), "");
    EXPECT_EQ(after.prefs, before.prefs);
    EXPECT_EQ(after.hosts, before.hosts);
  }
}

} // namespace untouched_apply
