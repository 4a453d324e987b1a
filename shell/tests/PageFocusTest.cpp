// Where a page opens and where the keyboard is after a step: each page at its top left, the
// focus on the next step after a page's work, in the module a tile opened, on the About box's
// OK; the header's page name reached by Tab.
#include "shell/FormAbout.h"
#include "shell/FormQX7.h"

#include "foundation/ModulePages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/global.h"
#include "tests/testkit/TestMachine.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace pagefocus {

// A page with a search field, a Search button, a highlighted Delete and a control far to the
// right and bottom (where Tab scrolls the page on a small screen).
struct FocusPage {
  QWidget* page;
  QLineEdit* field;
  TQuibButton* search;
  TQuibButton2* remove;
  TQuibButton* far;
};

FocusPage makeFocusPage(QWidget* parent, bool withAction) {
  auto* page = new QWidget(parent);
  FocusPage p{page, new QLineEdit(page), new TQuibButton(page), new TQuibButton2(page), new TQuibButton(page)};
  p.field->setGeometry(20, 20, 160, 24);
  p.search->setCaption(QStringLiteral("Search"));
  p.search->OnClick = [](QObject*) {};
  p.search->setGeometry(20, 500, 120, 32);
  p.remove->setCaption(QStringLiteral("Delete"));
  p.remove->OnClick = [](QObject*) {};
  p.remove->setActionButton(withAction);
  p.remove->setGeometry(160, 500, 120, 32);
  p.far->setCaption(QStringLiteral("Far"));
  p.far->OnClick = [](QObject*) {};
  p.far->setGeometry(820, 700, 60, 32);
  // Larger than the room the test window gives it both ways: the page scrolls.
  page->setMinimumSize(900, 760);
  return p;
}

class PageFocusTest : public ::testing::Test {
protected:
  void SetUp() override {
    QuibAccessibility::Install();
    global::CleaningInProgress = false;
    for (const QString& cls : {ModulePages::StartPage, ModulePages::AllModulesPage, QStringLiteral("TForm_DC"),
                               QStringLiteral("TForm_SM")}) {
      ModulePages::Register(cls, [this, cls](QWidget* parent) {
        FocusPage p = makeFocusPage(parent, cls != QStringLiteral("TForm_SM"));
        p.page->setObjectName(cls.mid(1));
        pages[cls] = p;
        return p.page;
      });
      registered << cls;
    }
    window = std::make_unique<TForm_QX7>(nogui_Startup::StartArgs{});
    window->Perform_EveryThingAfterOnCreate();
  }
  void TearDown() override {
    window.reset();
    for (const QString& cls : registered)
      ModulePages::Unregister(cls);
  }
  bool showActive() {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get());
  }
  QScrollArea* scroller() const { return window->findChild<QScrollArea*>(QStringLiteral("ScrollBox_Pages")); }

  testkit::TestMachine machine;
  std::unique_ptr<TForm_QX7> window;
  std::map<QString, FocusPage> pages;
  QStringList registered;
};

// The pages are larger than the test window's room: they scroll.
TEST_F(PageFocusTest, EachPageOpensAtItsTopLeftWhereverTheLastWasScrolled) {
  struct Road {
    const char* what;
    std::function<void(TForm_QX7*)> open;
  };
  const QList<Road> roads{
      {"by the navigation", [](TForm_QX7* w) { w->Label_BreadNavi_Big3Click(); }},
      {"as a module", [](TForm_QX7* w) { w->ChangeModule_Real(QStringLiteral("TForm_DC"), false); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    window->ChangeModule_Real(ModulePages::StartPage, true);
    ASSERT_TRUE(showActive());
    QScrollArea* area = scroller();
    ASSERT_NE(area, nullptr);
    // Tab to the far control scrolls the page there, as the keyboard handling does.
    FocusPage start = pages[ModulePages::StartPage];
    start.far->setFocus(Qt::TabFocusReason);
    area->ensureWidgetVisible(start.far);
    ASSERT_TRUE(start.far->hasFocus());
    ASSERT_GT(area->horizontalScrollBar()->value(), 0);
    ASSERT_GT(area->verticalScrollBar()->value(), 0);

    road.open(window.get());
    EXPECT_EQ(area->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    // The scroll box is read by the page it holds.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(area)->text(QAccessible::Name),
              ModulePages::CaptionOfClass(window->CurrentModuleClass));
  }
}

TEST_F(PageFocusTest, WhenAPagesWorkEndsTheFocusGoesToItsNextStep) {
  struct WorkCase {
    const char* what;
    QString page;
    bool pressed;  // a person's Enter on Search started the work, not the page as it opened
    std::function<QWidget*(const FocusPage&)> focusDuringWork;  // where the focus went meanwhile
    std::function<QWidget*(const FocusPage&)> expected;
  };
  const QList<WorkCase> cases{
      {"the highlighted button is the next step", QStringLiteral("TForm_DC"), true, nullptr,
       [](const FocusPage& p) { return p.remove; }},
      {"a page without one: its first control", QStringLiteral("TForm_SM"), true, nullptr,
       [](const FocusPage& p) { return p.field; }},
      {"a focus dropped on another control of the page goes on", QStringLiteral("TForm_DC"), true,
       [](const FocusPage& p) { return p.far; }, [](const FocusPage& p) { return p.remove; }},
      {"a field the person types into keeps it", QStringLiteral("TForm_DC"), true,
       [](const FocusPage& p) { return p.field; }, [](const FocusPage& p) { return p.field; }},
      {"the page's own work as it opens: its first control", QStringLiteral("TForm_DC"), false, nullptr,
       [](const FocusPage& p) { return p.field; }},
  };
  for (const WorkCase& c : cases) {
    SCOPED_TRACE(c.what);
    window->ChangeModule_Real(c.page, false);
    ASSERT_TRUE(showActive());
    FocusPage p = pages[c.page];
    p.search->setFocus(Qt::TabFocusReason);
    if (c.pressed)
      QTest::keyClick(p.search, Qt::Key_Return);
    // The page's controls lock and the focus falls out of the page.
    window->EnableDisable_Modulwechsel(false);
    for (QWidget* b : {static_cast<QWidget*>(p.field), static_cast<QWidget*>(p.search), static_cast<QWidget*>(p.remove),
                       static_cast<QWidget*>(p.far)})
      b->setEnabled(false);
    ASSERT_FALSE(p.page->isAncestorOf(QApplication::focusWidget()));
    for (QWidget* b : {static_cast<QWidget*>(p.field), static_cast<QWidget*>(p.search), static_cast<QWidget*>(p.remove),
                       static_cast<QWidget*>(p.far)})
      b->setEnabled(true);
    if (c.focusDuringWork)
      c.focusDuringWork(p)->setFocus(Qt::TabFocusReason);
    window->EnableDisable_Modulwechsel(true);
    QCoreApplication::processEvents();
    // The page sets its buttons after it unlocks: the focus follows once its handler is done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.expected(p); }, 60000))
        << qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none"));
  }
}

TEST_F(PageFocusTest, AModuleOpenedFromAPageTakesTheFocusTheNavigationKeepsIts) {
  window->Label_BreadNavi_Big3Click();
  ASSERT_TRUE(showActive());
  // Enter on a tile of the page: the page goes, the module's first control has the focus.
  pages[ModulePages::AllModulesPage].search->setFocus(Qt::TabFocusReason);
  window->ChangeModule_Real(QStringLiteral("TForm_DC"), false);
  EXPECT_EQ(QApplication::focusWidget(), pages[QStringLiteral("TForm_DC")].field);
  // Enter on a navigation entry: the person goes on along the navigation.
  window->Label_BreadNavi_Big1->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(window->Label_BreadNavi_Big1->hasFocus());
  window->Label_BreadNavi_Big1Click();
  ASSERT_EQ(window->CurrentModuleClass, ModulePages::StartPage);
  EXPECT_EQ(QApplication::focusWidget(), window->Label_BreadNavi_Big1);
}

TEST_F(PageFocusTest, ThePageNameInTheHeaderOpensTheQuickAccessByKeyboard) {
  int opened = 0;
  window->OnOpenQuickAccess = [&] { ++opened; };
  window->ChangeModule_Real(QStringLiteral("TForm_DC"), false);
  ASSERT_TRUE(showActive());
  QWidget* caption = window->QuibLabelGDIP_CurrentModule;
  EXPECT_TRUE(caption->focusPolicy() & Qt::TabFocus);
  caption->setFocus(Qt::TabFocusReason);
  QTest::keyClick(caption, Qt::Key_Return);
  EXPECT_EQ(opened, 1);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(caption);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_EQ(a->text(QAccessible::Name), ModulePages::CaptionOfClass(QStringLiteral("TForm_DC")));
  // While the page works the quick access stays shut.
  window->EnableDisable_Modulwechsel(false);
  QTest::keyClick(caption, Qt::Key_Return);
  EXPECT_EQ(opened, 1);
  window->EnableDisable_Modulwechsel(true);
}

// A screen reader started with the program keeps the name it first read until it is told of a
// new one: the header's page name is given as the control's own name on every page change, so
// the name-change event goes out with it.
TEST_F(PageFocusTest, TheHeaderGivesEachPageItsNameAsItOpens) {
  ASSERT_TRUE(showActive());
  QWidget* caption = window->QuibLabelGDIP_CurrentModule;
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(caption);
  ASSERT_NE(a, nullptr);
  for (const QString& cls : {QStringLiteral("TForm_DC"), QStringLiteral("TForm_SM"), QStringLiteral("TForm_DC")}) {
    window->ChangeModule_Real(cls, false);
    const QString expected = ModulePages::CaptionOfClass(cls);
    ASSERT_FALSE(expected.isEmpty()) << qPrintable(cls);
    EXPECT_EQ(caption->accessibleName(), expected) << qPrintable(cls) << ": no name change was sent";
    EXPECT_EQ(a->text(QAccessible::Name), expected) << qPrintable(cls);
  }
}

TEST_F(PageFocusTest, TheAboutBoxOpensOnOkSoEnterClosesIt) {
  TForm_About about(nullptr);
  about.show();
  about.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
  EXPECT_TRUE(about.Button_Ok->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(about.result(), QDialog::Accepted);
  EXPECT_FALSE(about.isVisible());
}

} // namespace pagefocus
