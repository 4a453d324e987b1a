/*
 * Drives the power plan window through its own click handlers and checks what comes of it in the
 * widgets, in the plan data and in the registry values below the power key. A test builds an
 * Energy fixture, which sets up the machine and binds the power library, and then calls open() to
 * create and refresh the window. Whatever the first refresh has to find, such as deleted settings,
 * copied plans or a failing library call, is prepared between these two steps. Boxes and dialogs
 * take answers queued beforehand, and static hooks stand in for typing into them. Those hooks, the
 * library's function pointers and the interface language are shared by the whole process, so they
 * are put back after use.
 */
#include "tweaks/energy/FormEnergy.h"

#include "tweaks/energy/BalloonHint.h"

#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/VirtualTree.h"
#include "foundation/global.h"
#include "foundation/quib_apptools2.h"
#include "foundation/nogui_WineUnread.h"
#include "platform/RegFile.h"
#include "platform/WinReg.h"
#include "tweaks/energy/FormEnergyEdit.h"
#include "tweaks/energy/quib_PowrProf.h"
#include "tweaks/tests/TweakGuiSupport.h"
#include "tests/testkit/BarLayout.h"
#include "tests/testkit/InterfaceLanguage.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <functional>
#include <gtest/gtest.h>

namespace PM = ProjectMessages;
using namespace Qt::StringLiterals;
using tweaktest::GuiEnvironment;
using tweaktest::State;
using win::HKEY_LOCAL_MACHINE;

namespace {

// Relative to HKEY_LOCAL_MACHINE. The plans' own values lie below \User\PowerSchemes, the
// descriptions of the settings below \PowerSettings.
const QString kStore = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Power");
// The GUIDs stand in lower case without braces because they become key names in planValue's path;
// G() turns them into the binary form the library calls take.
const QString kSaver = QStringLiteral("a1841308-3541-4fab-bc81-f71556f20b4a");
const QString kBalanced = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");
const QString kHigh = QStringLiteral("8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");

// The outcome of the parsing is not checked, so a mistyped text shows up only later, in the call
// that uses the GUID.
win::GUID G(const QString& s) {
  win::GUID g{};
  platform::PowrProf::parseGuid(s, &g);
  return g;
}

// Runs before the window so the refresh sees the library bound.
struct Energy {
  // Declared before the window and therefore destroyed after it: the window needs the machine for
  // as long as it lives.
  GuiEnvironment env;
  std::unique_ptr<TForm_Energy> w;
  // The hooks are static, so one left by an earlier test would still act here. They are cleared
  // before a window exists that could call them.
  explicit Energy(const testkit::TestMachineOptions& o = {}) : env(o) {
    quib_PowrProf::Load_PowrProf();
    TForm_Energy::AskCopyName = nullptr;
    TForm_Energy::BeforeEditDialog = nullptr;
  }
  ~Energy() {
    // The window goes first, while the environment still stands. The hooks are cleared after it
    // because tests give them lambdas that refer to their local variables, which must not be
    // called from a later test.
    w.reset();
    TForm_Energy::AskCopyName = nullptr;
    TForm_Energy::BeforeEditDialog = nullptr;
  }
  // Creates the window and fills it by the Refresh menu handler. The returned reference is good
  // until the next open() or the end of the fixture. The window is not shown here, so a test that
  // depends on visibility calls show() or grabEnergy() itself.
  TForm_Energy& open(QSize size = QSize(900, 680), bool refresh = true) {
    w = std::make_unique<TForm_Energy>();
    // With the timer off, nothing timed can run between a test's own calls when events are
    // processed.
    w->QuibThreadTimer1->setEnabled(false);
    w->SettleMs = 0;
    w->resize(size);
    if (refresh) w->MenuItem_RefreshClick();
    return *w;
  }
  // Looks the plan up by the machine's name for it, reached from the tile through its tree node,
  // and not by the name shown on the tile, which can differ by language. With two plans of the
  // same name the first tile wins.
  void select(const QString& name) {
    for (TQuibNaviImage* t : w->Tiles)
      if (static_cast<TVirtualNode*>(t->ExtraData)->Data<TTreeData_Energy>()->Name == name) {
        // Calls the click handler with the tile as sender, so no mouse event or visible window is
        // needed.
        w->QuibNaviImage_DummyClick(t);
        return;
      }
    // Marks the test as failed but lets it go on, with the selection as it was.
    ADD_FAILURE() << "no tile " << name.toStdString();
  }
  QStringList names() const {
    QStringList out;
    for (TTreeData_Energy* d : w->Plans()) out << d->Name;
    return out;
  }
  // Returns the window's own data, or null when there is no such plan, which tests use to see that
  // one was deleted or never made. Ask again after a refresh instead of keeping the pointer.
  TTreeData_Energy* plan(const QString& name) const {
    for (TTreeData_Energy* d : w->Plans())
      if (d->Name == name) return d;
    return nullptr;
  }
};

// Reads one value of a plan straight from the registry, past the window and the library. With ac
// true it is ACSettingIndex (on mains), otherwise DCSettingIndex (on battery). The result is text
// such as "dword:900", or "missing" when the plan has no value of its own.
QString planValue(const QString& plan, const char* sub, const char* setting, bool ac) {
  return State(HKEY_LOCAL_MACHINE,
               kStore + QStringLiteral("\\User\\PowerSchemes\\") + plan + u'\\' + QLatin1String(sub) + u'\\' + QLatin1String(setting),
               ac ? QStringLiteral("ACSettingIndex") : QStringLiteral("DCSettingIndex"));
}

QString ownFlag() {
  return State(HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("OwnPowerSchemeCreated"));
}

// Events are processed after show() so that the layout is done before the picture is taken. The
// widget stays shown afterwards, and later checks of scroll bars and geometry can build on that.
void grabEnergy(QWidget* w, const QString& name) {
  w->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(w->grab().save(GuiEnvironment::shotPath(name)));
}

// Has the signature of PowerDuplicateScheme so that it can take its place. It reports code 5,
// access denied, and leaves the target pointer untouched.
win::DWORD FailingDuplicate(win::HKEY, const win::GUID*, win::GUID**) { return 5; }

} // namespace

// The first refresh copies the power saver, puts the preset values over the copy and sets a flag.
// The test compares the stored values with the preset and then refreshes twice more to see that
// the flag keeps a second plan from being made.
TEST(FormEnergy, FirstRefreshMakesTheOwnPlanFromThePowerSaverWithThePreset) {
  testkit::InterfaceLanguage german(QStringLiteral("de-de"));  // numbers as German writes them
  Energy e;
  TForm_Energy& w = e.open();
  // Three Windows plans are in the store from the start; the own plan is the fourth.
  ASSERT_EQ(e.names().size(), 4);
  EXPECT_EQ(w.Tiles.size(), 4);
  TTreeData_Energy* own = e.plan(TForm_Energy::OwnSchemeName);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->SavingLevel, 75);
  EXPECT_FALSE(own->IsWindowsScheme);
  EXPECT_EQ(ownFlag(), QStringLiteral("dword:1"));
  const QString g = platform::PowrProf::guidText(own->SchemeGuid);
  struct Case { const char* sub; const char* setting; const char* ac; const char* dc; };
  // Values on mains, then on battery. The fourth entry is the display time-out, 300 and 120
  // seconds; the fifth is the PCI Express setting, whose numbers are choices: 0 is off, 2 the
  // maximum savings.
  const Case preset[] = {
      {"238c9fa8-0aad-41ed-83f4-97be242c8f20", "29f6c1db-86da-48c5-9fdb-f2b67b1f44da", "dword:900", "dword:600"},
      {"238c9fa8-0aad-41ed-83f4-97be242c8f20", "9d7815a6-7ee4-497e-8888-515a05f02364", "dword:1800", "dword:1200"},
      {"0012ee47-9041-4b5d-9b77-535fba8b1442", "6738e2c4-e8a5-4a42-b16a-e040e769756e", "dword:900", "dword:300"},
      {"7516b95f-f776-4464-8c53-06167f40cc99", "3c0bc021-c8a8-4e07-a973-6b14cbcb2b7e", "dword:300", "dword:120"},
      {"501a4d13-42af-4429-9fd1-a8218c268e20", "ee12f906-d277-404b-b6da-e5fa1a576df5", "dword:0", "dword:2"},
      {"9596fb26-9850-41fd-ac3e-f7c3c00afd4b", "34c7b99f-9a6d-4b3c-8dc7-b6693b78cef4", "dword:0", "dword:2"},
      {"54533251-82be-4824-96c1-47b60b740d00", "893dee8e-2bef-41e0-89c6-b55d0929964c", "dword:20", "dword:5"},
      {"54533251-82be-4824-96c1-47b60b740d00", "bc5038f7-23e0-4960-96da-33abaf5935ec", "dword:100", "dword:100"},
      // Not in the preset: the power saver's value, copied.
      {"4f971e89-eebd-4455-a8de-9e59040e7347", "7648efa3-dd9c-4e3e-b566-50f929386280", "dword:1", "dword:1"},
  };
  for (const Case& c : preset) {
    EXPECT_EQ(planValue(g, c.sub, c.setting, true), QLatin1String(c.ac)) << c.setting;
    EXPECT_EQ(planValue(g, c.sub, c.setting, false), QLatin1String(c.dc)) << c.setting;
  }
  // The balanced plan is active and shown; the own plan is not made a second time.
  EXPECT_TRUE(e.plan(QStringLiteral("Balanced"))->IsActive);
  // The own plan and its flag both exist now, so the count has to stay at four.
  w.MenuItem_RefreshClick();
  EXPECT_EQ(e.names().size(), 4);
  // Fetched anew, since the refresh may have replaced the data the old pointer led to.
  own = e.plan(TForm_Energy::OwnSchemeName);
  ASSERT_NE(own, nullptr);
  // Deleted through the library, without the window's knowledge. The flag stays set, so the next
  // refresh must accept that the plan is gone: 4 - 1 = 3.
  ASSERT_EQ(quib_PowrProf::PowerDeleteScheme(0, &own->SchemeGuid), 0u);
  w.MenuItem_RefreshClick();
  EXPECT_EQ(e.names().size(), 3);

  e.select(QStringLiteral("Balanced"));
  // Row numbers are fixed: 0 is the power button, 1 sleep, 2 hibernate, 3 disk, 4 display, 5 PCI
  // Express, 6 USB, 7 wireless, 8 video, 9 and 10 the processor's minimum and maximum, 11 cooling.
  // The stored 1800 is shown with the German thousands point.
  EXPECT_EQ(w.Rows[1].AC->text(), QStringLiteral("1.800 Sekunden"));
  EXPECT_EQ(w.Rows[9].AC->text(), QStringLiteral("5 %"));
  EXPECT_EQ(w.Rows[0].AC->text(), QStringLiteral("Energie sparen"));
  EXPECT_EQ(w.Rows[2].AC->text(), PM::MESSAGE_ENERGY_NEVER);
  grabEnergy(&w, QStringLiteral("energy_details"));
}

// The flag has to be set even when no plan comes of the attempt. Both ways to fail are tried: the
// library refuses the copy, or there is no plan to copy from.
TEST(FormEnergy, OwnPlanFlagIsWrittenBeforeTheCopy) {
  struct Case {
    const char* what;
    bool failCopy;
    bool removeSources;
  };
  const Case cases[] = {{"copy fails", true, false}, {"no saver or balanced plan", false, true}};
  for (const Case& c : cases) {
    Energy e;
    // Taken after the fixture has bound the library; before that the pointer need not be the real
    // function.
    const auto saved = quib_PowrProf::PowerDuplicateScheme;
    if (c.failCopy) quib_PowrProf::PowerDuplicateScheme = &FailingDuplicate;
    if (c.removeSources) {
      const win::GUID high = G(kHigh), saver = G(kSaver), balanced = G(kBalanced);
      // Balanced is the active plan at the start, so another one is activated before Balanced is
      // deleted.
      ASSERT_EQ(quib_PowrProf::PowerSetActiveScheme(0, &high), 0u);
      ASSERT_EQ(quib_PowrProf::PowerDeleteScheme(0, &saver), 0u);
      ASSERT_EQ(quib_PowrProf::PowerDeleteScheme(0, &balanced), 0u);
    }
    e.open();
    // Put back right after the refresh and before the checks, because the pointer outlives this
    // test.
    quib_PowrProf::PowerDuplicateScheme = saved;
    EXPECT_EQ(ownFlag(), QStringLiteral("dword:1")) << c.what;
    EXPECT_EQ(e.plan(TForm_Energy::OwnSchemeName), nullptr) << c.what;
  }
}

// One window goes through all the steps, and each builds on the plans and the active plan left by
// those before it: a twin of Balanced, a copy named by the user, activation of the own plan, two
// deletions and the reset. Moving a step changes what the later ones find.
TEST(FormEnergy, TwoPlansWithTheActiveNameAndWhatMayBeCopiedOrDeleted) {
  Energy e;
  TForm_Energy& w = e.open();
  // A plan named like the active one.
  const win::GUID balanced = G(kBalanced);
  win::GUID twin = G(QStringLiteral("ffffffff-0000-0000-0000-000000000001"));
  // A target that already points to a GUID makes the library use that GUID for the copy. With a
  // null target, as in the paging test, it allocates one that the caller has to free.
  win::GUID* target = &twin;
  ASSERT_EQ(quib_PowrProf::PowerDuplicateScheme(0, &balanced, &target), 0u);
  w.MenuItem_RefreshClick();
  // Counts by adding up the flags. The copy carries the name of the active plan, and the window
  // marks both as active, hence two.
  int active = 0;
  for (TTreeData_Energy* d : w.Plans()) active += d->IsActive;
  EXPECT_EQ(active, 2);
  ASSERT_NE(w.SelectedData(), nullptr);
  // Of the two plans marked active, the selection ends on the twin.
  EXPECT_EQ(platform::PowrProf::guidText(w.SelectedData()->SchemeGuid), QStringLiteral("ffffffff-0000-0000-0000-000000000001"));

  // A Windows plan can be copied but not deleted; the own plan can be deleted but not copied.
  struct Case { const char* plan; bool resetOne, del, copy; };
  const Case cases[] = {{"High performance", true, false, true}, {"Vantrelle balanced Power-Saver", true, true, false}};
  for (const Case& c : cases) {
    e.select(QLatin1String(c.plan));
    // The popup handler sets the state of the menu entries for the selected plan, so it has to run
    // after select(). The Clone button must agree with its menu entry.
    w.AdvPopupMenu_MoreActionsPopup();
    EXPECT_EQ(w.MenuItem_ResetOne->isEnabled(), c.resetOne) << c.plan;
    EXPECT_EQ(w.MenuItem_Delete->isEnabled(), c.del) << c.plan;
    EXPECT_EQ(w.MenuItem_Clone->isEnabled(), c.copy) << c.plan;
    EXPECT_EQ(w.QuibButton_Clone->isEnabled(), c.copy) << c.plan;
  }

  // Copying a Windows plan under a name the user gives.
  e.select(QStringLiteral("High performance"));
  // Stands in for the name dialog: the name goes back through the reference, and true means it was
  // confirmed.
  TForm_Energy::AskCopyName = [](QString& name) {
    name = QStringLiteral("Mein Plan");
    return true;
  };
  // Emptied first so that last() below can only be a box shown by this click.
  MessageBoxes::clearLog();
  w.MenuItem_CloneClick();
  EXPECT_NE(e.plan(QStringLiteral("Mein Plan")), nullptr);
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(MessageBoxes::log().last().text.contains(PM::MESSAGEHTML_ENERGY_CLONE_OK));

  // Activating says that Wine does not read the active plan, as the button's tip does.
  const QString unread = WineUnread::Note({QStringLiteral("ActivePowerScheme")});
  EXPECT_EQ(w.QuibButton_Activate->toolTip(), unread);
  e.select(TForm_Energy::OwnSchemeName);
  MessageBoxes::clearLog();
  w.QuibButton_ActivateClick();
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  // The message is HTML, so both the plan's name, put in for %1, and the Wine note are escaped
  // before they are compared. The note follows after an empty line.
  EXPECT_TRUE(MessageBoxes::log().last().text.contains(
      QString(PM::MESSAGEHTML_ENERGY_ACTIVATED_UNREAD).replace(QStringLiteral("%1"), TForm_Energy::OwnSchemeName.toHtmlEscaped()) +
      QStringLiteral("<br><br>") + unread.toHtmlEscaped()))
      << MessageBoxes::log().last().text.toStdString();
  // The active own plan cannot be deleted: a warning, and it stays.
  e.select(TForm_Energy::OwnSchemeName);
  ASSERT_TRUE(w.SelectedData()->IsActive);
  MessageBoxes::clearLog();
  // No answer is queued: the last box has to be the warning, and the plan must still be there
  // afterwards.
  w.MenuItem_DeleteClick();
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(MessageBoxes::log().last().text.contains(PM::MESSAGEHTML_ENERGY_DELETE_ACTIVE));
  EXPECT_NE(e.plan(TForm_Energy::OwnSchemeName), nullptr);

  // The four kinds of tile: the active plan, a Windows plan, the own plan, a user's plan.
  for (const char* name : {"Vantrelle balanced Power-Saver", "Balanced", "Mein Plan"}) {
    const TTreeData_Energy* plan = e.plan(QLatin1String(name));
    ASSERT_NE(plan, nullptr) << name;
    // The file name takes the first four characters of the plan's name, for example
    // energy_tile_Vant or energy_tile_Mein, which keeps spaces out of it.
    EXPECT_TRUE(w.TilePicture(*plan, false).save(GuiEnvironment::shotPath(QStringLiteral("energy_tile_") + QLatin1String(name).left(4).trimmed())));
  }
  EXPECT_TRUE(w.TilePicture(*e.plan(QStringLiteral("Balanced")), true).save(GuiEnvironment::shotPath(QStringLiteral("energy_tile_hover"))));

  // Another plan is deleted after a yes.
  e.select(QStringLiteral("Mein Plan"));
  // Queued before the click, because the handler opens the question and takes the answer within
  // the call.
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.MenuItem_DeleteClick();
  EXPECT_EQ(e.plan(QStringLiteral("Mein Plan")), nullptr);
  grabEnergy(&w, QStringLiteral("energy_tiles"));

  // Restoring the defaults makes Balanced the active plan: its message says what Wine reads, as
  // Activate's does.
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  w.MenuItem_ResetAllClick();
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_TRUE(MessageBoxes::log().last().text.contains(PM::MESSAGEHTML_ENERGY_RESET_OK + QStringLiteral("<br><br>") +
                                                       unread.toHtmlEscaped()))
      << MessageBoxes::log().last().text.toStdString();
  // The plan is looked up again after the reset; the check for null has to be fatal because the
  // next line uses the pointer.
  ASSERT_NE(e.plan(QStringLiteral("Balanced")), nullptr);
  EXPECT_TRUE(e.plan(QStringLiteral("Balanced"))->IsActive);
}

// The limit lies between 29 and 30 seconds. Zero is below it but means never, so it passes without
// a question.
TEST(FormEnergy, ShortTimeOutsAskFirstAndZeroDoesNot) {
  struct Case {
    int value;
    QList<int> answers;  // the dialog's answer, then the question's
    bool asked;
    const char* written;
  };
  // With 10 the question is answered No and nothing is stored, so the value stays "missing"; with
  // 29 and a Yes it is stored. 0 and 30 need one answer only, the dialog's OK.
  const Case cases[] = {
      {0, {MessageBoxes::IDOK}, false, "dword:0"},
      {10, {MessageBoxes::IDOK, MessageBoxes::IDNO}, true, "missing"},
      {29, {MessageBoxes::IDOK, MessageBoxes::IDYES}, true, "dword:29"},
      {30, {MessageBoxes::IDOK}, false, "dword:30"},
  };
  for (const Case& c : cases) {
    // A fresh machine for each case, so that a value written by one cannot be taken for the result
    // of the next.
    Energy e;
    TForm_Energy& w = e.open();
    e.select(QStringLiteral("High performance"));
    // Row 4 is the display time-out, and its battery box is the one changed. The lambda refers to
    // the loop's case, which is still there when the fixture clears the hook at the end of the
    // pass.
    TForm_Energy::BeforeEditDialog = [&c](TForm_EnergyEdit& d) { d.Rows[4].SpinDC->setValue(c.value); };
    MessageBoxes::clearLog();
    for (int a : c.answers) MessageBoxes::setNextAnswer(a);
    w.QuibButton_EditClick();
    bool asked = false;
    // Searches the whole log, since the question need not be the last box.
    for (const MessageBoxes::Shown& s : MessageBoxes::log()) asked |= s.text.contains(PM::MESSAGEHTML_ENERGY_EDIT_SURE);
    EXPECT_EQ(asked, c.asked) << c.value;
    EXPECT_EQ(planValue(kHigh, "7516b95f-f776-4464-8c53-06167f40cc99", "3c0bc021-c8a8-4e07-a973-6b14cbcb2b7e", false),
              QLatin1String(c.written))
        << c.value;
  }
}

// The edit dialog confirmed as it opened changes no plan: no value is written, not even one
// equal to what the plan takes from the defaults; one changed value is the only one written.
TEST(FormEnergy, EditConfirmedUntouchedWritesNothing) {
  Energy e;
  TForm_Energy& w = e.open();
  // Exports the whole power key as text, so that a write anywhere below it shows up in a
  // comparison, not only one to the rows of the dialog.
  const auto store = [] {
    QString text;
    // A fatal check cannot be used in a lambda that returns a value. A failed export is caught by
    // the caller, which refuses an empty text.
    EXPECT_EQ(platform::RegFile::exportKey(HKEY_LOCAL_MACHINE, kStore, win::KEY_WOW64_64KEY, &text), 0);
    return text;
  };
  for (const QString& plan : {QStringLiteral("High performance"), QStringLiteral("Power saver")}) {
    SCOPED_TRACE(plan.toStdString());
    e.select(plan);
    // Taken after open(), so the own plan made by the first refresh is already in it and does not
    // count as a change.
    const QString before = store();
    ASSERT_FALSE(before.isEmpty());
    MessageBoxes::clearLog();
    MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
    w.QuibButton_EditClick();
    EXPECT_EQ(store(), before);
    // Only the beginning of the error message is compared, because its full text depends on the
    // number of errors put into it.
    for (const MessageBoxes::Shown& s : MessageBoxes::log())
      EXPECT_FALSE(s.text.contains(QString(PM::MESSAGEHTML_ENERGY_EDIT_ERRORS).left(20))) << s.text.toStdString();
  }
  e.select(QStringLiteral("High performance"));
  const QString before = store();
  // Sixty seconds more lifts the value past the limit below which the dialog asks, so the single
  // OK that is queued is enough.
  TForm_Energy::BeforeEditDialog = [](TForm_EnergyEdit& d) { d.Rows[4].SpinDC->setValue(d.Rows[4].SpinDC->value() + 60); };
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  w.QuibButton_EditClick();
  const QString after = store();
  // In the exported text a value's line starts with a quotation mark and a key's line with a
  // bracket. Only value lines that are new or different are collected, so a key created to hold
  // the value is not counted.
  QStringList added;
  const QStringList old = before.split(u'\n');
  for (const QString& line : after.split(u'\n'))
    if (line.startsWith(u'"') && !old.contains(line))
      added << line;
  EXPECT_EQ(added.size(), 1) << added.join(u'|').toStdString();
}

// Tells two kinds of gap apart: without the whole wireless group its row disappears, while a USB
// setting missing from a group that still exists leaves its row in place, shown as unknown.
TEST(FormEnergy, MissingWirelessGroupHidesTheRowAndAMissingSettingCountsAnError) {
  Energy e;
  quib_PowrProf::PowerEnumerate(0, nullptr, nullptr, win::ACCESS_SCHEME, 0, nullptr, nullptr);  // provisions
  win::DWORD size = 0;
  quib_PowrProf::PowerEnumerate(0, nullptr, nullptr, win::ACCESS_SCHEME, 0, nullptr, &size);
  // Deleted after the calls above have filled the store and before open(), whose refresh reads it.
  // Here the group goes with all its settings; the next call removes one setting and leaves its
  // group.
  ASSERT_EQ(win::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kStore + QStringLiteral("\\PowerSettings\\19cbb8fa-5279-450e-9fac-8a3d5fedd0c1")), 0);
  ASSERT_EQ(win::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kStore + QStringLiteral("\\PowerSettings\\2a737441-1930-4402-8d77-b2bebba308a3\\"
                                                                           "48e6b7a6-50f5-4782-a5d4-53bb8f07e226")), 0);
  TForm_Energy& w = e.open();
  e.select(QStringLiteral("High performance"));
  EXPECT_TRUE(w.Rows[7].Desc->isHidden());
  EXPECT_TRUE(w.Rows[7].AC->isHidden());
  EXPECT_FALSE(w.Rows[6].Desc->isHidden());
  EXPECT_EQ(w.Rows[6].AC->text(), PM::MESSAGE_UNKNOWN);
  // Starts as true, so that the test also fails if the hook is never run.
  bool dialogRowShown = true;
  TForm_Energy::BeforeEditDialog = [&](TForm_EnergyEdit& d) {
    dialogRowShown = d.RowVisible(7);
    // A value that could not be read must not be editable either.
    EXPECT_FALSE(d.Rows[6].AC->isEnabled());
  };
  MessageBoxes::clearLog();
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  w.QuibButton_EditClick();
  EXPECT_FALSE(dialogRowShown);
  // Confirming the dialog must not write a value for the hidden row.
  EXPECT_EQ(planValue(kHigh, "19cbb8fa-5279-450e-9fac-8a3d5fedd0c1", "12bbebe6-58d6-4636-95bb-3217ef867c1a", true),
            QStringLiteral("missing"));
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  // The hook changes no value, yet the two errors have to be reported after OK.
  EXPECT_TRUE(MessageBoxes::log().last().text.contains(
      PM::Counted(PM::MESSAGEHTML_ENERGY_EDIT_ERRORS, 2)));
  grabEnergy(&w, QStringLiteral("energy_details_without_wireless"));
}

// The place of an entry in the list and the number stored for it are different things once a
// choice is left out. The test reads one choice and writes another to check both directions.
TEST(FormEnergy, ChoicesKeepTheirNumberWhenAnEmptyNameIsSkipped) {
  Energy e;
  win::DWORD size = 0;
  // Fills the store first; the key of the choice opened below has to exist already.
  quib_PowrProf::PowerEnumerate(0, nullptr, nullptr, win::ACCESS_SCHEME, 0, nullptr, &size);
  // The PCI choice 0 has no name: the list starts with choice 1.
  const QString choice0 = kStore + QStringLiteral("\\PowerSettings\\501a4d13-42af-4429-9fd1-a8218c268e20\\"
                                                  "ee12f906-d277-404b-b6da-e5fa1a576df5\\PossibleValues\\0");
  win::HKEY h = 0;
  ASSERT_EQ(win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, choice0, 0, win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &h), 0);
  const char16_t empty[] = u"";
  // The length is in bytes and includes the end of the string: two bytes are the single UTF-16
  // zero, which makes an empty name.
  ASSERT_EQ(win::RegSetValueExW(h, QStringLiteral("FriendlyName"), win::REG_SZ, reinterpret_cast<const win::BYTE*>(empty), 2), 0);
  win::RegCloseKey(h);
  TForm_Energy& w = e.open();
  e.select(QStringLiteral("Power saver"));
  QStringList items;
  // No choice has this number, so a hook that never ran is noticed.
  int selectedAc = -2;
  TForm_Energy::BeforeEditDialog = [&](TForm_EnergyEdit& d) {
    for (int i = 0; i < d.Rows[5].AC->count(); ++i) items << d.Rows[5].AC->itemText(i);
    selectedAc = TForm_EnergyEdit::SelectedChoice(d.Rows[5].AC);
    d.Rows[5].DC->setCurrentIndex(0);  // moderate power savings, choice 1
    grabEnergy(&d, QStringLiteral("energy_edit"));
  };
  MessageBoxes::setNextAnswer(MessageBoxes::IDOK);
  w.QuibButton_EditClick();
  EXPECT_EQ(items, (QStringList{PM::MESSAGE_ENERGY_CHOICE_PCI_MODERATE, PM::MESSAGE_ENERGY_CHOICE_PCI_MAXIMUM}));
  // Maximum savings is the second entry, index 1, but its choice number is still 2.
  EXPECT_EQ(selectedAc, 2);
  // The hook picked index 0 on battery. What gets stored is the choice number 1; writing the index
  // would have switched the setting off.
  EXPECT_EQ(planValue(kSaver, "501a4d13-42af-4429-9fd1-a8218c268e20", "ee12f906-d277-404b-b6da-e5fa1a576df5", false),
            QStringLiteral("dword:1"));
}

// The rows are named, and their values, choices and units said, in the interface's language
// (loaded from the shipped language files), whatever language the machine names them in (its
// store here: English). Counts are written as the language writes them.
TEST(FormEnergy, NamesValuesAndUnitsAreInTheInterfacesLanguage) {
  const struct {
    const char* language;
    QStringList names;       // the twelve rows
    QStringList mains;       // the balanced plan on mains: sleep, hibernate, power button, USB, cooling
    QString battery;         // its sleep time-out on battery
    QStringList pciChoices;  // in the edit dialog
    QString unit;            // beside a time-out there
    QStringList plans;       // the Windows plans' tiles as the machine names them in English
  } cases[] = {
      {"de-de",
       {u"Aktion des Netzschalters"_s, u"Energie sparen nach"_s, u"Ruhezustand nach"_s, u"Festplatte ausschalten nach"_s,
        u"Bildschirm ausschalten nach"_s, u"PCI Express: Verbindungszustand-Energieverwaltung"_s,
        u"Selektives USB-Energiesparen"_s, u"Drahtlosadapter"_s, u"Videowiedergabe"_s,
        u"Minimaler Leistungszustand des Prozessors"_s, u"Maximaler Leistungszustand des Prozessors"_s,
        u"Systemkühlungsrichtlinie"_s},
       {u"1.800 Sekunden"_s, u"Nie"_s, u"Energie sparen"_s, u"Aktiviert"_s, u"Aktiv"_s},
       u"900 Sekunden"_s,
       {u"Aus"_s, u"Mittlere Energieeinsparungen"_s, u"Maximale Energieeinsparungen"_s},
       u"Sekunden"_s,
       {u"Ausbalanciert"_s, u"Höchstleistung"_s, u"Energiesparmodus"_s}},
      {"en-us",
       {u"Power button action"_s, u"Sleep after"_s, u"Hibernate after"_s, u"Turn off hard disk after"_s,
        u"Turn off display after"_s, u"PCI Express: link state power management"_s, u"USB selective suspend"_s,
        u"Wireless adapter"_s, u"Video playback"_s, u"Minimum processor state"_s, u"Maximum processor state"_s,
        u"System cooling policy"_s},
       {u"1,800 seconds"_s, u"Never"_s, u"Sleep"_s, u"Enabled"_s, u"Active"_s},
       u"900 seconds"_s,
       {u"Off"_s, u"Moderate power savings"_s, u"Maximum power savings"_s},
       u"seconds"_s,
       {u"Balanced"_s, u"High performance"_s, u"Power saver"_s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    Energy e;
    // The texts are loaded before the window is made, so it is built in the language of this case.
    // The fixture comes before them because the program's folder is taken from its environment.
    ProjectMessages::Reset();
    global::LanguageCode.set(QString::fromLatin1(c.language));
    ProjectMessages::Load_Translation_Only(quib_apptools2::AppFolder + u"\\translation"_s, QString::fromLatin1(c.language));
    TForm_Energy& w = e.open();
    // The machine's English names of the Windows plans are shown as a Windows in that language
    // names them, on the tiles and in the heading; the machine keeps its own.
    const QStringList stock = {u"Balanced"_s, u"High performance"_s, u"Power saver"_s};
    // c.plans lists the shown names in the same order as stock lists the machine's.
    for (int i = 0; i < stock.size(); ++i) {
      e.select(stock[i]);
      // One and the same tile must carry the machine's name in its data and the translated name on
      // its face; two tiles with half of it each do not count.
      bool onTile = false;
      for (TQuibNaviImage* t : w.Tiles)
        onTile = onTile || (static_cast<TVirtualNode*>(t->ExtraData)->Data<TTreeData_Energy>()->Name == stock[i] &&
                            t->accessibleName() == c.plans[i]);
      EXPECT_TRUE(onTile) << qPrintable(stock[i]);
      EXPECT_TRUE(w.Label_Down1->text().contains(u'"' + c.plans[i] + u'"')) << qPrintable(w.Label_Down1->text());
    }
    // A name the user gave a Windows plan is shown as given.
    const QString given = u"Mein Sparplan"_s;
    const win::GUID saver = G(kSaver);
    // Without a group and a setting the call names the plan itself. The size is in bytes: the 13
    // characters of the name make 26, with no terminating zero counted.
    ASSERT_EQ(quib_PowrProf::PowerWriteFriendlyName(0, &saver, nullptr, nullptr,
                                                    reinterpret_cast<win::UCHAR*>(const_cast<ushort*>(given.utf16())),
                                                    win::DWORD(given.size() * 2)),
              0u);
    w.MenuItem_RefreshClick();
    // The machine's name of the plan has now changed, so it is found by the new one.
    e.select(given);
    EXPECT_TRUE(w.Label_Down1->text().contains(u'"' + given + u'"')) << qPrintable(w.Label_Down1->text());
    // The expected values of the rows are those of Balanced, so the selection goes back to it.
    e.select(u"Balanced"_s);
    QStringList names;
    for (const auto& r : w.Rows) names << r.Desc->text();
    EXPECT_EQ(names, c.names);
    EXPECT_EQ((QStringList{w.Rows[1].AC->text(), w.Rows[2].AC->text(), w.Rows[0].AC->text(), w.Rows[6].AC->text(),
                           w.Rows[11].AC->text()}),
              c.mains);
    EXPECT_EQ(w.Rows[1].DC->text(), c.battery);
    QStringList pci;
    QString unit;
    // Only reads the list and the unit.
    TForm_Energy::BeforeEditDialog = [&](TForm_EnergyEdit& d) {
      for (int i = 0; i < d.Rows[5].AC->count(); ++i) pci << d.Rows[5].AC->itemText(i);
      unit = d.Rows[1].Unit1->text();
    };
    MessageBoxes::setNextAnswer(MessageBoxes::IDNO);  // closed without a change
    w.QuibButton_EditClick();
    EXPECT_EQ(pci, c.pciChoices);
    EXPECT_EQ(unit, c.unit);
  }
  // Texts and language belong to the process, not to the fixture. They go back to German, which
  // other tests in this file expect.
  ProjectMessages::Reset();
  global::LanguageCode.set(u"de-de"_s);
}

// The power saver is copied ten times: 3 Windows plans + 10 copies + the own plan made by the
// first refresh = 14.
TEST(FormEnergy, FourteenPlansPageInSmallWindow) {
  Energy e;
  win::DWORD size = 0;
  quib_PowrProf::PowerEnumerate(0, nullptr, nullptr, win::ACCESS_SCHEME, 0, nullptr, &size);
  const win::GUID saver = G(kSaver);
  for (int i = 0; i < 10; ++i) {
    // A null target makes the library allocate the new GUID, which then has to be released with
    // LocalFree.
    win::GUID* fresh = nullptr;
    ASSERT_EQ(quib_PowrProf::PowerDuplicateScheme(0, &saver, &fresh), 0u);
    win::LocalFree(fresh);
  }
  TForm_Energy& w = e.open(QSize(800, 600));
  ASSERT_EQ(w.Tiles.size(), 14);
  EXPECT_TRUE(w.QuibNaviImage_Next->isEnabled());
  EXPECT_FALSE(w.QuibNaviImage_Back->isEnabled());
  // Must not be zero, or the comparison with the number of shown tiles could pass with none at
  // all.
  ASSERT_GT(w.fPagination_MaxKachelnProSeite, 0);
  int shown = 0;
  // Asks isHidden() because the window has not been shown yet; isVisible() would be false for
  // every tile.
  for (TQuibNaviImage* t : w.Tiles) shown += !t->isHidden();
  EXPECT_EQ(shown, w.fPagination_MaxKachelnProSeite);
  // The details keep clear of the tiles; their rows scroll instead, every one reachable.
  for (TQuibNaviImage* t : w.Tiles)
    if (!t->isHidden()) EXPECT_LT(t->geometry().bottom(), w.Panel_Details->y());
  // Together with the next check this lets the details end exactly at the bottom panel or one
  // pixel above it, so they neither overlap nor leave a gap.
  EXPECT_GE(w.Panel_Details->y() + w.Panel_Details->height(), w.Panel_Unten->y() - 1);
  EXPECT_LE(w.Panel_Details->y() + w.Panel_Details->height(), w.Panel_Unten->y());
  grabEnergy(&w, QStringLiteral("energy_pagination"));
  EXPECT_GT(w.ScrollBox_Rows->verticalScrollBar()->maximum(), 0);
  // The scroll range has to equal the height of the rows less the visible part. A smaller range
  // would leave the last row out of reach.
  EXPECT_EQ(w.ScrollBox_Rows->widget()->height() - w.ScrollBox_Rows->viewport()->height(),
            w.ScrollBox_Rows->verticalScrollBar()->maximum());
  EXPECT_LE(w.Rows.last().DC->geometry().right(), w.ScrollBox_Rows->viewport()->width());
  w.QuibNaviImage_NextClick();
  EXPECT_EQ(w.fPagination_StartIndex, w.fPagination_MaxKachelnProSeite);
  EXPECT_TRUE(w.QuibNaviImage_Back->isEnabled());
  EXPECT_TRUE(w.Tiles.first()->isHidden());
  // One Back is enough to return from the second page. The further ones check that the start index
  // stops at zero and does not become negative.
  for (int i = 0; i < 3; ++i) w.QuibNaviImage_BackClick();
  EXPECT_EQ(w.fPagination_StartIndex, 0);
  EXPECT_FALSE(w.QuibNaviImage_Back->isEnabled());
}

// The plan pictures are named by the plan they show, the page arrows by where they lead; no
// control a person can press or reach by Tab is nameless to assistive tools (the rows' scroll
// box is no stop of its own).
TEST(FormEnergy, PlanPicturesAndArrowsAreNamed) {
  // Installed before the window is made, so that its controls are covered from the start.
  QuibAccessibility::Install();
  Energy e;
  TForm_Energy& w = e.open(QSize(800, 600));
  w.show();
  QCoreApplication::processEvents();
  // The names are joined into one text and compared with an empty one, so a failure prints which
  // controls are concerned.
  EXPECT_EQ(testkit::UnnamedControls(&w).join(u'\n').toStdString(), "");
  EXPECT_EQ(testkit::ControlsWithoutOwnName(&w).join(u'\n').toStdString(), "");
  EXPECT_FALSE(w.ScrollBox_Rows->focusPolicy() & Qt::TabFocus);
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(w.Tiles.isEmpty());
  for (TQuibNaviImage* t : w.Tiles) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(t);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), TForm_Energy::ShownName(*static_cast<TVirtualNode*>(t->ExtraData)->Data<TTreeData_Energy>()));
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w.QuibNaviImage_Back)->text(QAccessible::Name), PM::MESSAGE_PAGE_PREVIOUS);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(w.QuibNaviImage_Next)->text(QAccessible::Name), PM::MESSAGE_PAGE_NEXT);
}

// On a read-only machine the first refresh cannot make the own plan, and activating is refused
// with code 5. The message has to give the reason, and Balanced has to stay active.
TEST(FormEnergy, FailedActivationShowsTheCodeAndChangesNothing) {
  testkit::TestMachineOptions o;
  o.readOnly = true;
  Energy e(o);
  TForm_Energy& w = e.open();
  EXPECT_EQ(e.names().size(), 3);  // read from the shipped store, nothing written
  e.select(QStringLiteral("High performance"));
  MessageBoxes::clearLog();
  w.QuibButton_ActivateClick();
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  // The code's reason in the interface's language (German here), not the layer's English.
  const QString said = MessageBoxes::log().last().text;
  EXPECT_TRUE(said.contains(PM::MESSAGEHTML_ENERGY_ACTIVATE_ERROR + QStringLiteral("<br>Errorcode 5<br>Zugriff verweigert.")))
      << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("Access is denied."))) << said.toStdString();
  EXPECT_TRUE(e.plan(QStringLiteral("Balanced"))->IsActive);
}

namespace {

// Delivers the event directly and waits for its handling, so the test does not depend on where the
// real mouse pointer is.
void enter(QWidget* w) {
  QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(w, &e);
}
void leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(w, &e);
}

} // namespace

// The row's description comes as a balloon over its hint picture and caption, and goes when the
// mouse leaves the control, the window is deactivated or left, or the window is hidden.
TEST(FormEnergy, BalloonHintShowsTheDescriptionAndGoesWithTheMouseAndTheWindow) {
  Energy e;
  TForm_Energy& w = e.open();
  w.show();
  e.select(QStringLiteral("Balanced"));
  const TForm_Energy::Row& row = w.Rows[4];  // display off
  ASSERT_FALSE(row.HintText.isEmpty());
  EXPECT_TRUE(row.Hint->toolTip().isEmpty()) << "no second, plain tooltip";
  enter(row.Hint);
  EXPECT_TRUE(w.BalloonHint->isVisible());
  EXPECT_EQ(w.BalloonHint->Text(), row.HintText);
  grabEnergy(w.BalloonHint, QStringLiteral("energy_balloon"));
  leave(row.Hint);
  EXPECT_FALSE(w.BalloonHint->isVisible());

  // The three ways for the balloon to go without the mouse leaving the control: deactivation,
  // leaving the window and hiding it.
  const std::function<void()> ends[] = {[&] { w.FormDeactivate(); }, [&] { leave(&w); }, [&] { w.hide(); }};
  for (const auto& end : ends) {
    // Shown again in each pass, because one of the endings hides the window.
    w.show();
    // The caption this time; the hint picture was tried above. Both have to bring the balloon.
    enter(row.Desc);
    ASSERT_TRUE(w.BalloonHint->isVisible());
    end();
    EXPECT_FALSE(w.BalloonHint->isVisible());
  }
  // A row without a description shows nothing.
  TForm_Energy::Row& bare = w.Rows[0];
  bare.HintText.clear();
  // The last ending hid the window. Without showing it again the balloon could be missing for that
  // reason and not for the empty text.
  w.show();
  enter(bare.Hint);
  EXPECT_FALSE(w.BalloonHint->isVisible());
}

// The list's saving bar: 64 bars from red to green at 2-pixel steps and the marker at the
// plan's level of 128 pixels.
TEST(FormEnergy, SavingBarRunsFromRedToGreenWithTheMarkerAtTheLevel) {
  struct Case {
    int level;
    int markerX;
  };
  // The marker stands at level * 128 / 100: 50 gives 64 and 75 gives 96. A level over 100 is held
  // at the end, so 250 gives 128 as well.
  for (const Case c : {Case{0, 0}, Case{50, 64}, Case{75, 96}, Case{100, 128}, Case{250, 128}}) {
    QImage img(140, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      // The painter has its own block so that it has finished with the image before pixels are
      // read.
      QPainter p(&img);
      TForm_Energy::DrawSavingBar(p, QRect(0, 0, 140, 10), c.level);
    }
    const QRgb marker = qRgb(0x40, 0x40, 0x40);
    // The marker is two pixels wide, starting at markerX.
    EXPECT_EQ(img.pixel(c.markerX, 5), marker) << c.level;
    EXPECT_EQ(img.pixel(c.markerX + 1, 5), marker) << c.level;
    for (int x : {0, 1, 33, 62, 127, 129}) {
      // The marker covers the bar here, so there is no bar colour to compare.
      if (x == c.markerX || x == c.markerX + 1) continue;
      // Two pixels to a bar: x = 33 lies in bar 16 with red 191 and green 64. At x = 129 the
      // division gives 64, but the last bar, 63, reaches that far, hence the limit.
      const int i = std::min(x / 2, 63);
      EXPECT_EQ(img.pixel(x, 5), qRgb(255 - 4 * i, 4 * i, 0)) << "x " << x << " level " << c.level;
    }
    EXPECT_EQ(img.pixel(131, 5), qRgb(255, 255, 255)) << "nothing drawn past the last bar";
  }
}
