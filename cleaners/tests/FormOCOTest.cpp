// The one-click page under offscreen over scripted cleaner pages: the order of the searches
// and deletions, switched-off cleaners, totals, status lines and toasts, the automatic and the
// scheduled deletion, Stop, the cleaning dashboard with its per-cleaner Delete, a cleaner
// whose deletion partly fails, and the group icons.
#include "cleaners/oneclick/FormOCO.h"

#include "cleaners/CleanerPage.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/UnattendedRun.h"
#include "foundation/QuibImage.h"
#include "foundation/VirtualTree.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stats.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "cleaners/tests/CleanerGuiTestKit.h"
#include "foundation/ModuleHost.h"
#include "tests/testkit/BarLayout.h"
#include "tests/testkit/ModuleStandIns.h"
#include "tests/testkit/TestMachine.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

// One finding of a scripted page: its group, size, whether it is ticked, and whether its
// deletion fails.
struct Finding {
  int group = 1;
  qint64 size = 0;
  bool checked = true;
  bool fails = false;
};

struct FakeRow {
  bool header = false;
  int group = 0;
  qint64 size = 0;
  QString text;
  int stripe = -1;
  bool fails = false;
  bool deleted = false;
};

// A cleaner page whose engine is a script: its search adds the findings, its deletion removes
// the ticked ones that do not fail; both write to the shared log.
class ScriptedPage : public TCleanerPage {
public:
  ScriptedPage(const QString& code, QList<Finding> findings, QStringList* log)
      : TCleanerPage(code), m_code(code), m_findings(std::move(findings)), m_log(log) {

  }
  std::function<void()> DuringSearch;

protected:
  TCleanerRowInfo rowInfo(const TVirtualNode* node) const override {
    TCleanerRowInfo info;
    if (const auto* r = node->Data<FakeRow>()) {
      info.header = r->header;
      info.size = r->size;
      info.groupId = r->group;
      info.stripeIndex = r->stripe;
      info.headerText1 = r->text;
      info.deleted = r->deleted;
      info.searchText = r->text;
    }
    return info;
  }
  std::any headerRecord(const TCleanerGroup& g) const override {
    return FakeRow{true, g.id, 0, g.text1, g.stripeIndex};
  }
  QList<TCleanerGroup> Groups() const override {
    return {{1, m_code + u" one"_s, 20, {}}, {2, m_code + u" two"_s, 21, {}}, {3, m_code + u" three"_s, 22, {}}};
  }
  void runSearch() override {
    *m_log << m_code + u":search"_s;
    int i = 0;
    for (const Finding& f : m_findings) {
      TVirtualNode* n = ResultTree->Model()->AddChild(
          nullptr, FakeRow{false, f.group, f.size, m_code + QString::number(i++), -1, f.fails}, TCheckType::ctCheckBox);
      n->checkState = f.checked ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
    }
    if (DuringSearch)
      DuringSearch();
  }
  void runDelete() override {
    *m_log << m_code + u":delete"_s;
    qint64 count = 0, bytes = 0, errors = 0;
    for (TVirtualNode* n : ResultTree->Model()->AllNodes()) {
      auto* r = n->Data<FakeRow>();
      if (!r || r->header || n->checkState != TCheckState::csCheckedNormal)
        continue;
      if (r->fails) {
        ++errors;
        continue;
      }
      r->deleted = true;
      ++count;
      bytes += r->size;
    }
    m_last = {count, bytes, errors};
  }
  StepOutcome deleteOutcome() const override {
    StepOutcome o;
    o.done(m_last[0], m_last[1]);
    for (qint64 i = 0; i < m_last[2]; ++i)
      o.refused(u"Access is denied."_s, m_code + u" failing row"_s);
    return o;
  }
  void moveDeleted() override {
    for (TVirtualNode* n : ResultTree->Model()->AllNodes()) {
      auto* r = n->Data<FakeRow>();
      if (r && r->deleted && !r->header) {
        VirtualDrawTree_Deleted->Model()->AddChild(nullptr, *r);
        ResultTree->Model()->DeleteNode(n);
      }
    }
  }

private:
  QString m_code;
  QList<Finding> m_findings;
  QStringList* m_log;
  std::array<qint64, 3> m_last{0, 0, 0};
};

class OCOPage : public ::testing::Test {
protected:
  QTemporaryDir data;
  QByteArray previous = qgetenv("XDG_DATA_HOME");
  testkit::TestMachine machine;
  TStripeSkinner stripe;
  testkit::OptionsRoad road;
  std::unique_ptr<TForm_OCO> page;
  QStringList log;
  std::array<QList<Finding>, 4> findings;
  std::function<void()> icDuringSearch;
  QStringList args;
  int ended = 0;

  void SetUp() override {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    road.onLoad = cleanertest::LoadDriveCleanerLists;
    quib_apptools2::Detect();
    ASSERT_TRUE(machine.machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    global::AbortRequested = false;
    TForm_OCO::MakePage = [this](int x) {
      auto* p = new ScriptedPage(TForm_OCO::CodeOf(x), findings[x], &log);
      if (x == TForm_OCO::IC)
        p->DuringSearch = icDuringSearch;
      return p;
    };
    TForm_OCO::Arguments = [this] { return args; };
    TForm_OCO::EndProgram = [this](TForm_OCO*) { ++ended; };
    findings[TForm_OCO::IC] = {{1, 100}, {2, 50}};
    findings[TForm_OCO::DC] = {{1, 1000}, {1, 24, false}, {3, 2000}};
    findings[TForm_OCO::RC] = {{1}, {2}};
    findings[TForm_OCO::PTC] = {{1, 7}};
    options(true, true, true, true, false);
  }
  void TearDown() override {
    page.reset();
    TForm_OCO::MakePage = nullptr;
    TForm_OCO::Arguments = [] { return QCoreApplication::arguments().mid(1); };
    TForm_OCO::EndProgram = nullptr;
    TModuleHost::OCO_CleaningDashboardRequest = 0;
    MainStripe = nullptr;
    global::AbortRequested = false;
    if (previous.isEmpty())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", previous);
  }
  void options(bool ic, bool dc, bool rc, bool ptc, bool autoDelete) {
    TOptionsControls* o = road.options();
    o->CheckBox_OCO_IC->setChecked(ic);
    o->CheckBox_OCO_DC->setChecked(dc);
    o->CheckBox_OCO_RC->setChecked(rc);
    o->CheckBox_OCO_PTC->setChecked(ptc);
    (autoDelete ? o->RadioButton_OCO_Methode1_QX19 : o->RadioButton_OCO_Methode2_QX19)->setChecked(true);
  }
  // Makes the page (its timer would start the search; the tests press Search themselves).
  void make(QSize size = {1200, 760}) {
    page = std::make_unique<TForm_OCO>();
    page->QuibThreadTimer1->stop();
    page->resize(size);
    page->show();
    QCoreApplication::processEvents();
  }
  void search() { page->QuibButton_SearchClick(); }
  void removeAll() { page->QuibButton_DeleteClick(page->QuibButton_Delete); }
  // What the panel says in full (what it shows may end early, with "…").
  QString status(int x) const { return page->Panels[x].Label_Status->FullHTMLText(); }
  QImage skinPicture(const QString& name) const {
    const QImage picture(platform::WinPath::toHost(global::SkinFolder.get() + u"\\OCO\\"_s + name));
    EXPECT_FALSE(picture.isNull()) << "the skin has " << name.toStdString();
    return picture;
  }
  void grab(const QString& name) {
    QCoreApplication::processEvents();
    page->grab().save(QStringLiteral(TRV_TEST_OUTPUT_DIR "/") + name);
  }
  static QString numberHtml(const QString& n) { return u"<FONT color=\"#3494F4\">"_s + n + u"</FONT>"_s; }
  static QString fill(QString t, const QString& a, const QString& b) {
    return t.replace(u"%1"_s, a, Qt::CaseInsensitive).replace(u"%2"_s, b, Qt::CaseInsensitive);
  }
};

TEST_F(OCOPage, SearchesAndDeletesInOrderWithTotalsStatusAndToasts) {
  make({1600, 1000});
  search();
  EXPECT_EQ(log, QStringList({u"IC:search"_s, u"DC:search"_s, u"RC:search"_s, u"PTC:search"_s}));
  EXPECT_EQ(page->Status.CurrentAction, OCO_SearchDone);
  EXPECT_EQ(page->Status.Total_count, 8);
  EXPECT_EQ(page->Status.Checked_count, 7);
  EXPECT_EQ(page->Status.Total_Bytes, 150 + 3024);
  EXPECT_EQ(page->Status.Checked_Bytes, 150 + 3000 + 7);
  const QString n = numberHtml(u"7"_s), s = numberHtml(ModuleCodes::Format_Size(3157));
  EXPECT_EQ(page->HTMLabel_Status_OCO1->HTMLText(), u"<P align=\"right\">"_s + fill(PM::MESSAGEHTML_OCO_STATUS_SEARCHDONE1, n, s) + u"</P>"_s);
  EXPECT_EQ(page->HTMLabel_Status_OCO2->HTMLText(), u"<P align=\"right\">"_s + fill(PM::Counted(PM::MESSAGEHTML_OCO_STATUS_SEARCHDONE2, 7, 1, n), n, s) + u"</P>"_s);
  EXPECT_EQ(page->LastToastTitle, ModuleCodes::Module_Caption(u"OCO"_s));
  EXPECT_EQ(page->LastToastText, fill(PM::Counted(PM::MESSAGE_NC_OCO_SEARCHDONE_FOUND, 7), u"7"_s, ModuleCodes::Format_Size(3157)));
  EXPECT_EQ(status(TForm_OCO::IC), PM::MESSAGE_OCO_SEARCHDONE_IC_QX26);
  EXPECT_EQ(page->Panels[TForm_OCO::DC].Label_Count->text(), u"2"_s);
  EXPECT_TRUE(page->QuibButton_Delete->isEnabled());
  EXPECT_FALSE(page->Panels[TForm_OCO::IC].QuibButton_Details->isHidden());
  EXPECT_FALSE(page->Panels[TForm_OCO::IC].GroupIcons.isEmpty());
  EXPECT_EQ(page->Panels[TForm_OCO::IC].Image->Picture(), skinPicture(u"oco_blue_IC.bmp"_s));
  grab(u"oco_searched.png"_s);

  log.clear();
  removeAll();
  EXPECT_EQ(log, QStringList({u"IC:delete"_s, u"DC:delete"_s, u"RC:delete"_s, u"PTC:delete"_s}));
  EXPECT_EQ(page->Status.CurrentAction, OCO_Deleted);
  EXPECT_EQ(page->Status.Deleted_Total, 7);
  EXPECT_EQ(page->Status.Deleted_TotalBytes, 3157);
  EXPECT_EQ(page->Status.RC_DeleteCount, 2);
  EXPECT_EQ(page->LastToastText, PM::MESSAGE_NC_OCO_OPTIMIZEDONE);
  EXPECT_EQ(page->HTMLabel_Status_OCO1->HTMLText(),
            u"<P align=\"right\">"_s + fill(PM::MESSAGEHTML_OCO_STATUS_DELETEDONE1, n, s) + u"</P>"_s);
  for (int x = 0; x < TForm_OCO::CleanerCount; ++x)
    EXPECT_TRUE(page->Panels[x].GroupIcons.isEmpty());
  EXPECT_EQ(status(TForm_OCO::PTC), PM::MESSAGEHTML_OCO_DELETEDONE_PTC_QX26);
  EXPECT_EQ(page->Panels[TForm_OCO::PTC].Image->Picture(), skinPicture(u"oco_green_PC.bmp"_s));
  EXPECT_FALSE(page->QuibButton_Delete->isEnabled());
  grab(u"oco_deleted.png"_s);
}

TEST_F(OCOPage, SwitchedOffCleanersAreNeverMadeAndShowGrey) {
  options(false, false, false, true, false);
  make();
  search();
  EXPECT_EQ(log, QStringList({u"PTC:search"_s}));
  const char* pictures[] = {"oco_grey_IC.bmp", "oco_grey_DC.bmp", "oco_grey_RC.bmp"};
  for (int x = 0; x < 3; ++x) {
    EXPECT_TRUE(page->Pages[x].isNull());
    EXPECT_EQ(status(x), PM::MESSAGEHTML_OCO_DEACTIVATED);
    EXPECT_EQ(page->Panels[x].Image->Picture(), skinPicture(QString::fromLatin1(pictures[x])));
  }
  EXPECT_EQ(page->Status.Checked_count, 1);
}

TEST_F(OCOPage, AutomaticDeletionSkipsCleanersWithNothingTicked) {
  findings[TForm_OCO::DC] = {{1, 10, false}};
  options(true, true, true, true, true);
  make();
  EXPECT_TRUE(page->AutoDelete);
  search();
  EXPECT_EQ(log, QStringList({u"IC:search"_s, u"DC:search"_s, u"RC:search"_s, u"PTC:search"_s, u"IC:delete"_s,
                              u"RC:delete"_s, u"PTC:delete"_s}));
  EXPECT_EQ(page->Status.DC_DeleteCount, 0);
  EXPECT_EQ(status(TForm_OCO::DC), PM::MESSAGEHTML_OCO_SEARCHDONE_DC_NOTHING);
  EXPECT_EQ(page->Status.Deleted_Total, 5);

  // Off: the search alone.
  log.clear();
  page->SwitchClick();
  EXPECT_FALSE(page->AutoDelete);
  EXPECT_TRUE(road.options()->RadioButton_OCO_Methode2_QX19->isChecked());
  EXPECT_EQ(road.options()->SavesOCO, 1);
  search();
  EXPECT_EQ(log.filter(u":delete"_s), QStringList());
}

TEST_F(OCOPage, StopDuringTheInternetSearchStillDeletesItsTraces) {
  icDuringSearch = [] { global::AbortRequested = true; };
  options(true, true, true, true, true);
  make();
  search();
  EXPECT_EQ(log, QStringList({u"IC:search"_s, u"IC:delete"_s}));
  for (int x : {TForm_OCO::DC, TForm_OCO::RC, TForm_OCO::PTC})
    EXPECT_TRUE(page->Pages[x].isNull());
  EXPECT_EQ(status(TForm_OCO::DC), PM::MESSAGEHTML_OCO_SEARCHDONE_DC_NOTHING);
  EXPECT_EQ(status(TForm_OCO::RC), PM::MESSAGEHTML_OCO_SEARCHDONE_RC_NOTHING);
  EXPECT_EQ(status(TForm_OCO::PTC), PM::MESSAGEHTML_OCO_SEARCHDONE_PTC_NOTHING);
  EXPECT_EQ(page->Status.Deleted_Total, 2);
  EXPECT_FALSE(global::AbortRequested);
}

TEST_F(OCOPage, FoundButNothingTickedAgainstNothingFound) {
  struct Case {
    QList<Finding> ic;
    QString line2;
  };
  const QList<Case> cases = {{{{1, 5, false}}, PM::MESSAGEHTML_OCO_STATUS_NOTHINGFOUND2_CHECKED},
                             {{}, PM::MESSAGEHTML_OCO_STATUS_NOTHINGFOUND2_NOTHING}};
  for (const Case& c : cases) {
    findings = {c.ic, {}, {}, {}};
    make();
    search();
    EXPECT_EQ(page->HTMLabel_Status_OCO2->HTMLText(),
              u"<P align=\"right\"><FONT color=\"#3FE080\">"_s + c.line2 + u"</FONT></P>"_s);
    EXPECT_FALSE(page->QuibButton_Delete->isEnabled());
    EXPECT_EQ(page->LastToastText, PM::MESSAGE_NC_OCO_SEARCHDONE_NONE);
  }
}

TEST_F(OCOPage, PartlyFailedDeletionKeepsBluePanelAndCountsOnlyRemoved) {
  findings[TForm_OCO::DC] = {{1, 1000}, {1, 500, true, true}};
  make();
  search();
  removeAll();
  EXPECT_EQ(log.filter(u":delete"_s).size(), 4);  // the run went on after the drive cleaner
  EXPECT_EQ(page->Status.DC_DeleteCount, 1);
  EXPECT_EQ(page->Status.DC_DeleteBytes, 1000);
  EXPECT_EQ(page->Status.Deleted_Total, 2 + 1 + 2 + 1);
  EXPECT_EQ(page->Panels[TForm_OCO::DC].Image->Picture(), skinPicture(u"oco_blue_DC.bmp"_s));
  EXPECT_EQ(page->Panels[TForm_OCO::RC].Image->Picture(), skinPicture(u"oco_green_RC.bmp"_s));
}

TEST_F(OCOPage, DashboardDeletesPerCleanerWithoutToastAndCountsOnlyThisRun) {
  TOptionsControls* o = road.options();
  for (QCheckBox* c : {o->CheckBox_CleanUp_IC, o->CheckBox_CleanUp_DC, o->CheckBox_CleanUp_RC, o->CheckBox_CleanUp_PTC})
    c->setChecked(true);
  options(false, false, false, false, true);  // the one-click choice does not apply here
  TModuleHost::OCO_CleaningDashboardRequest = 1;
  make();
  EXPECT_TRUE(page->FLAG_IS_CLEANING_DASHBOARD);
  EXPECT_EQ(TModuleHost::OCO_CleaningDashboardRequest, 0);
  EXPECT_FALSE(page->AutoDelete);
  EXPECT_TRUE(page->Label_OCO_DeleteAtOnce->isHidden());
  search();
  EXPECT_EQ(log.size(), 4);  // searched, nothing deleted automatically
  EXPECT_FALSE(page->Panels[TForm_OCO::DC].QuibButton_Delete->isHidden());
  grab(u"oco_dashboard_searched.png"_s);

  const QString toast = page->LastToastText;
  log.clear();
  page->QuibButton_DeleteClick(page->Panels[TForm_OCO::DC].QuibButton_Delete);
  EXPECT_EQ(log, QStringList({u"DC:delete"_s}));
  EXPECT_EQ(page->Status.DC_DeleteCount, 2);
  EXPECT_EQ(page->LastToastText, toast);
  EXPECT_TRUE(page->QuibButton_Delete->isEnabled());

  // The full run after it: the drive cleaner deletes nothing now and adds nothing.
  log.clear();
  removeAll();
  EXPECT_EQ(log, QStringList({u"IC:delete"_s, u"RC:delete"_s, u"PTC:delete"_s}));
  EXPECT_EQ(page->Status.DC_DeleteCount, 0);
  EXPECT_EQ(page->Status.Deleted_Total, 2 + 2 + 1);
  EXPECT_EQ(page->LastToastText, PM::MESSAGE_NC_OCO_OPTIMIZEDONE);
  grab(u"oco_dashboard_deleted.png"_s);
}

// Opened from the cleaning dashboard, a cleaner's details are a module like any other: handed
// to the main window to dock under their class (never a window of their own), their back button
// (and Escape) asks for the main menu, and back on the dashboard the main window no longer offers
// the page.
TEST_F(OCOPage, DashboardDetailsAreHandedToTheMainWindow) {
  TOptionsControls* o = road.options();
  for (QCheckBox* c : {o->CheckBox_CleanUp_IC, o->CheckBox_CleanUp_DC, o->CheckBox_CleanUp_RC, o->CheckBox_CleanUp_PTC})
    c->setChecked(true);
  testkit::HostStandIn host;
  TModuleHost::OCO_CleaningDashboardRequest = 1;
  make();
  ASSERT_TRUE(page->FLAG_IS_CLEANING_DASHBOARD);
  search();
  TQuibButton2* details = page->Panels[TForm_OCO::RC].QuibButton_Details;
  ASSERT_FALSE(details->isHidden());

  // A window of its own would run its own loop here; the guard ends it so the test can fail.
  bool ownWindow = false;
  QTimer guard;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<TCleanerPage*>(top) && top->isVisible()) {
        ownWindow = true;
        top->hide();
      }
  });
  guard.start(1500);
  details->Press();
  guard.stop();
  QPointer<TCleanerPage> rc = page->Pages[TForm_OCO::RC];
  ASSERT_TRUE(rc);
  EXPECT_FALSE(ownWindow) << "the details ran as a window of their own";
  const QString cls = QString::fromLatin1(rc->metaObject()->className());
  EXPECT_EQ(host.ChangedTo, QStringList{cls});
  const auto kept = std::find_if(host.KeptLoaded.cbegin(), host.KeptLoaded.cend(),
                                 [&](const auto& k) { return k.second == rc.data(); });
  ASSERT_NE(kept, host.KeptLoaded.cend()) << "the page is not kept loaded for the main window";
  EXPECT_EQ(kept->first, cls);
  EXPECT_FALSE(global::CleaningInProgress) << "the main window's navigation stays open";
  EXPECT_TRUE(rc->QuibButton_Search->isHidden());
  EXPECT_TRUE(rc->QuibButton_Delete->isHidden());

  // Its back button says it goes back, asks for the main menu (the dashboard the main window
  // goes back to) and leaves the page to the dashboard; Escape on the page presses it.
  EXPECT_EQ(rc->QuibButton_MainMenu->Caption(), PM::MESSAGE_BACK);
  rc->show();  // where the main window would show it
  rc->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(rc));
  rc->ResultTree->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(rc->ResultTree, Qt::Key_Escape);
  EXPECT_EQ(host.MainMenuShown, 1) << "Escape did not go back";
  rc->hide();
  rc->QuibButton_MainMenu->Press();
  EXPECT_EQ(host.MainMenuShown, 2);
  ASSERT_TRUE(rc);
  page->FormActivate();
  EXPECT_TRUE(std::none_of(host.KeptLoaded.cbegin(), host.KeptLoaded.cend(),
                           [&](const auto& k) { return k.second == rc.data(); }))
      << "the page is still offered for its class";
  EXPECT_FALSE(details->isHidden());
  EXPECT_EQ(page->Status.CurrentAction, OCO_SearchDone);
  EXPECT_EQ(TModuleHost::OCO_CleaningDashboardRequest, 0);
  page.reset();
}

// A cleaner's details, opened from the one-click page in a window of their own: the bottom
// button says it goes back (not to the main menu), and Escape leaves the window as it leaves
// every dialog, from wherever the keyboard is in it.
TEST_F(OCOPage, DetailsInAWindowOfTheirOwnAreLeftByEscapeAndSayTheyGoBack) {
  make();
  search();
  TQuibButton2* details = page->Panels[TForm_OCO::RC].QuibButton_Details;
  ASSERT_FALSE(details->isHidden());
  QPointer<TCleanerPage> shown;
  QString caption;
  bool pressed = false, stayed = false;
  // Escape is pressed once the window shows; the details' own loop must then end.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TCleanerPage*>(top); p && p->isVisible())
        shown = p;
    if (!shown)
      return;
    watch.stop();
    caption = shown->QuibButton_MainMenu->Caption();
    shown->activateWindow();
    if (QTest::qWaitForWindowActive(shown)) {
      shown->ResultTree->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(shown->ResultTree, Qt::Key_Escape);
      pressed = true;
    }
    // A window Escape did not leave would hold the test in its loop.
    stayed = shown->isVisible();
    shown->hide();
  });
  watch.start(0);
  details->Press();
  watch.stop();
  ASSERT_TRUE(shown) << "the details showed in no window of their own";
  EXPECT_EQ(caption, PM::MESSAGE_BACK);
  EXPECT_TRUE(pressed);
  EXPECT_FALSE(stayed) << "Escape left the details open";
  EXPECT_FALSE(global::CleaningInProgress);
  EXPECT_FALSE(details->isHidden()) << "back on the one-click page, its details still offered";
}

// The automatic-deletion switch is a picture: tools hear it as a check box named by its label,
// with its state, and nothing else on the page a person can press is nameless.
TEST_F(OCOPage, TheDeletionSwitchIsACheckBoxNamedByItsLabel) {
  QuibAccessibility::Install();
  make();
  EXPECT_EQ(testkit::UnnamedControls(page.get()).join(u'\n').toStdString(), "");
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(page->ZarnelMouseImage3State_OCO_Delete);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->role(), QAccessible::CheckBox);
  EXPECT_EQ(a->text(QAccessible::Name), page->Label_OCO_DeleteAtOnce->text());
  EXPECT_FALSE(a->text(QAccessible::Name).isEmpty());
  EXPECT_EQ(a->state().checked, page->AutoDelete);
  page->SwitchClick();
  EXPECT_EQ(a->state().checked, page->AutoDelete);
}

// The switch's caption stands clear of Search and shows whole, on a second line where one does
// not fit: in the room a 1024 screen leaves and wider, with the German and the English caption.
TEST_F(OCOPage, TheDeletionSwitchsCaptionStaysClearOfTheButtons) {
  make();
  const QString german = page->Label_OCO_DeleteAtOnce->text();
  for (const QString& caption : {german, u"Delete automatically"_s}) {
    page->Label_OCO_DeleteAtOnce->setText(caption);
    for (int width : {1024 - 228, 900, 1200}) {
      SCOPED_TRACE(caption.toStdString() + " at " + std::to_string(width));
      page->resize(width, 720 - 39);
      QCoreApplication::processEvents();
      const QLabel* label = page->Label_OCO_DeleteAtOnce;
      EXPECT_LT(label->geometry().right(), page->QuibButton_Search->x());
      EXPECT_GT(label->x(), page->ZarnelMouseImage3State_OCO_Delete->geometry().right());
      EXPECT_TRUE(page->Panel_Unten->rect().contains(label->geometry()));
      const QRect need = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1000),
                                                           int(label->alignment()) | Qt::TextWordWrap, caption);
      EXPECT_LE(need.height(), label->height());
      for (const QString& word : caption.split(u' '))
        EXPECT_LE(label->fontMetrics().horizontalAdvance(word), label->width()) << word.toStdString();
    }
  }
}

// With "-CLOSE" a scheduled run ends whatever its search found; without it the page stays.
TEST_F(OCOPage, ScheduledRunsDeleteWithoutAskingAndEndWithCloseWhateverTheyFound) {
  struct Case {
    QStringList args;
    bool ticked;
    bool deletes;
    bool ends;
  };
  const QList<Case> cases = {
      {{u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s}, true, true, true},
      {{u"-task"_s, u"-oco"_s}, true, true, false},
      {{u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s}, false, false, true},
      {{u"-TASK"_s, u"-OCO"_s}, false, false, false},
  };
  for (const Case& c : cases) {
    args = c.args;
    ended = 0;
    log.clear();
    for (auto& f : findings)
      for (Finding& one : f)
        one.checked = c.ticked;
    make();
    search();
    EXPECT_EQ(!log.filter(u":delete"_s).isEmpty(), c.deletes) << c.args.join(u' ').toStdString();
    EXPECT_EQ(ended, c.ends ? 1 : 0) << c.args.join(u' ').toStdString();
  }
}

TEST_F(OCOPage, GroupIconsOnlyWhereTheyFit) {
  findings[TForm_OCO::IC] = {{1, 1}, {2, 2}, {3, 3, false}};
  make({2000, 1000});
  search();
  const auto& icons = page->Panels[TForm_OCO::IC].GroupIcons;
  ASSERT_EQ(icons.size(), 9);  // three groups, three controls each
  QStringList texts;
  for (QWidget* w : icons)
    if (auto* l = qobject_cast<QLabel*>(w))
      texts << l->text();
  EXPECT_TRUE(texts.contains(u"IC one"_s));
  EXPECT_TRUE(texts.contains(u"0 / 1 Objekt"_s)) << qPrintable(texts.join(u" | "_s));
  grab(u"oco_group_icons.png"_s);
  page->resize(800, 500);
  QCoreApplication::processEvents();
  EXPECT_TRUE(page->Panels[TForm_OCO::IC].GroupIcons.isEmpty());
}

} // namespace

// The four real cleaner pages on a machine holding findings for each: the page searches them in
// turn, deletes what is ticked without asking (automatic deletion on), the files and values are
// gone, and the totals are this run's counts. The recent-documents link lies where the drive and
// the privacy cleaner both look; the drive cleaner, searching first, lists it and the privacy
// cleaner leaves it out.
TEST_F(OCOPage, RealPagesFindAndDeleteWhatEachCleanerHolds) {
  TForm_OCO::MakePage = nullptr;
  global::InteractiveUserSID = quib_apptools2::Get_InteractiveUserSID();
  const QString chrome = u"C:\\Users\\tester\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\"_s;
  const QString tempFile = u"C:\\Users\\tester\\AppData\\Local\\Temp\\left-over.tmp"_s;
  const QString cacheFile = chrome + u"Cache\\Cache_Data\\f_000001"_s;
  const QString recent = u"C:\\Users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\report.lnk"_s;
  const QString shared = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"_s;
  machine.writeFile(tempFile, "temporary");
  machine.writeFile(cacheFile, "cache entry");
  machine.writeFile(chrome + u"Cache\\Cache_Data\\index"_s, "idx");
  machine.writeFile(recent, "lnk");
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\lib%1.dll"_s.arg(i), 1));
  TOptionsControls* o = road.options();
  o->CheckBox_IC_Chrome->setChecked(true);
  o->CheckBox_IC_Chrome_Cache->setChecked(true);
  o->CheckBox_RC_Shared_QX8->setChecked(true);
  options(true, true, true, true, true);
  TCleanerPage::OpenWithShell = [](const QString&) {};
  const auto exists = [this](const QString& p) { return QFileInfo::exists(machine.hostPath(p)); };

  // The users' files, to see which really left.
  const auto userFiles = [this] {
    QSet<QString> out;
    QDirIterator it(machine.hostPath(u"C:\\Users"_s), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      out.insert(it.next());
    return out;
  };
  const QSet<QString> filesBefore = userFiles();
  const qint64 deletedBefore = stats::Stats_Get(u"Files_deleted"_s);

  make({1600, 1000});
  search();
  // One file, one count: the statistics count each file that left once, the link the two
  // cleaners both find among them.
  const qsizetype left = (filesBefore - userFiles()).size();
  EXPECT_GE(left, 3);
  EXPECT_EQ(stats::Stats_Get(u"Files_deleted"_s) - deletedBefore, left);
  for (int x = 0; x < TForm_OCO::CleanerCount; ++x) {
    ASSERT_TRUE(page->Pages[x]) << TForm_OCO::CodeOf(x).toStdString();
    EXPECT_TRUE(page->SearchDone(x)) << TForm_OCO::CodeOf(x).toStdString();
    EXPECT_TRUE(page->DeleteDone(x)) << TForm_OCO::CodeOf(x).toStdString();
  }
  for (int x : {int(TForm_OCO::IC), int(TForm_OCO::DC), int(TForm_OCO::RC)})
    EXPECT_GT(page->DeleteCount(x), 0) << TForm_OCO::CodeOf(x).toStdString() << " deleted what it found";
  EXPECT_EQ(page->Status.CurrentAction, OCO_Deleted);
  EXPECT_FALSE(exists(tempFile));
  EXPECT_FALSE(exists(cacheFile));
  EXPECT_FALSE(exists(recent));
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, shared, u"C:\\Gone\\lib%1.dll"_s.arg(i)));
  qint64 total = 0, bytes = 0;
  for (int x = 0; x < TForm_OCO::CleanerCount; ++x) {
    total += page->DeleteCount(x);
    if (qint64* b = page->DeleteBytes(x))
      bytes += *b;
  }
  EXPECT_EQ(page->Status.Deleted_Total, total);
  EXPECT_EQ(page->Status.Deleted_TotalBytes, bytes);
  EXPECT_GE(page->Status.Deleted_TotalBytes, qint64(sizeof("temporary") - 1 + sizeof("cache entry") - 1));
  EXPECT_EQ(page->LastToastText, PM::MESSAGE_NC_OCO_OPTIMIZEDONE);
  // The registry cleaner's panel is left out: this bare machine also holds an empty user
  // classes key it may not remove, so its panel rightly stays blue.
  for (auto [x, name] : {std::pair{int(TForm_OCO::IC), u"oco_green_IC.bmp"_s}, std::pair{int(TForm_OCO::DC), u"oco_green_DC.bmp"_s}})
    EXPECT_EQ(page->Panels[x].Image->Picture(), skinPicture(name)) << name.toStdString();
  grab(u"oco_real_deleted.png"_s);
}

// A cleaner whose every ticked row stayed does not say it found nothing: its panel names what
// stayed, as much as fits with "…", and the whole text in its tooltip.
TEST_F(OCOPage, APanelWhoseStepLeftSomethingNeverSaysClean) {
  findings[TForm_OCO::DC] = {{1, 1000, true, true}, {1, 500, true, true}, {2, 70, true, true}};
  make({640, 700});
  search();
  removeAll();
  EXPECT_EQ(page->Status.DC_DeleteCount, 0);
  const THTMLabel* label = page->Panels[TForm_OCO::DC].Label_Status;
  const QString full = status(TForm_OCO::DC);
  EXPECT_FALSE(full.contains(PM::MESSAGEHTML_OCO_SEARCHDONE_DC_NOTHING)) << full.toStdString();
  EXPECT_TRUE(full.startsWith(QString(ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_REFUSED, 3))
                                  .section(u"%2"_s, 0, 0)))
      << full.toStdString();
  // Cut at the panel's edge: what shows fits and ends with "…", the tooltip holds it all.
  EXPECT_NE(label->HTMLText(), full);
  EXPECT_TRUE(label->HTMLText().endsWith(u"\u2026"_s)) << label->HTMLText().toStdString();
  EXPECT_LE(label->TextHeight(), label->height());
  EXPECT_EQ(label->toolTip(), THTMLabel::ToRichText(full));
  // Without a mouse: Tab reaches the cut status, and assistive tools read every reason whole.
  EXPECT_TRUE(label->focusPolicy() & Qt::TabFocus);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<THTMLabel*>(label));
  ASSERT_NE(a, nullptr);
  const QString description = a->text(QAccessible::Description);
  EXPECT_EQ(description, QuibAccessibility::PlainText(THTMLabel::ToRichText(full)));
  EXPECT_FALSE(description.contains(u'<')) << description.toStdString();
  for (const QString& line : full.split(u"<br>"_s))
    EXPECT_TRUE(description.contains(QuibAccessibility::PlainText(THTMLabel::ToRichText(line)).trimmed()))
        << line.toStdString();
  // The panels whose step took everything say so, with no line of what stayed, and are no stop.
  EXPECT_EQ(status(TForm_OCO::PTC), PM::MESSAGEHTML_OCO_DELETEDONE_PTC_QX26);
  EXPECT_TRUE(page->Panels[TForm_OCO::PTC].Label_Status->toolTip().isEmpty());
  EXPECT_FALSE(page->Panels[TForm_OCO::PTC].Label_Status->focusPolicy() & Qt::TabFocus);
  EXPECT_TRUE(page->Panels[TForm_OCO::PTC].Label_Status->accessibleDescription().isEmpty());
  grab(u"oco_stayed.png"_s);
}

// A scheduled run records each cleaner's deletion: a row the machine refused is told with its
// reason under the cleaner's panel and makes the run's exit code "done in part"; the counts
// are what went. A run a person started records nothing.
TEST_F(OCOPage, ScheduledRunRecordsWhatEachCleanerLeft) {
  findings[TForm_OCO::DC] = {{1, 1000}, {1, 500, true, true}};
  for (bool scheduled : {false, true}) {
    SCOPED_TRACE(scheduled ? "scheduled" : "by a person");
    UnattendedRun::Reset();
    args = scheduled ? QStringList{u"-TASK"_s, u"-OCO"_s, u"-CLOSE"_s} : QStringList();
    make();
    search();
    if (!scheduled)
      removeAll();
    EXPECT_EQ(page->Status.DC_DeleteCount, 1);
    EXPECT_EQ(page->Status.Deleted_Total, 2 + 1 + 2 + 1);
    const QString stayed = ProjectMessages::Counted(ProjectMessages::MESSAGE_OUTCOME_REFUSED, 1);
    EXPECT_TRUE(status(TForm_OCO::DC).contains(QString(stayed).replace(u"%2"_s, u"Access is denied. (1: DC failing row)"_s)))
        << status(TForm_OCO::DC).toStdString();
    EXPECT_FALSE(status(TForm_OCO::IC).contains(stayed.section(u"%2"_s, 0, 0)));
    const StepOutcome total = UnattendedRun::Total();
    EXPECT_EQ(total.doneCount(), scheduled ? 6 : 0);
    EXPECT_EQ(total.refusedCount(), scheduled ? 1 : 0);
    EXPECT_EQ(UnattendedRun::ExitCode(), scheduled ? UnattendedRun::ExitPartly : UnattendedRun::ExitDone);
  }
  UnattendedRun::Reset();
}
