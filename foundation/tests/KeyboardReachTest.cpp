// Every pressable self-drawn control within reach of the keyboard: Tab in reading order, Enter,
// Space and the arrows, a visible focus mark, the window's default button, and fields named by
// the labels beside them.
#include "foundation/HTMLabel.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/ZarnelMouseImage3State.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A shown, active window; the keyboard reaches only the active one.
std::unique_ptr<QWidget> activeWindow(QSize size = {400, 300}) {
  // Installed before any control is made, and again for each window, so the tests rely on repeated
  // calls in one process doing no harm.
  QuibAccessibility::Install();
  auto w = std::make_unique<QWidget>();
  w->resize(size);
  // Handed back unshown, so that a test can add and place its controls before showActive() brings
  // the window up.
  return w;
}

// False when the window did not become active within Qt's waiting time. Callers assert on it,
// since without an active window the focus checks after it would say nothing about the controls.
bool showActive(QWidget* w) {
  w->show();
  w->activateWindow();
  return QTest::qWaitForWindowActive(w);
}

// One kind of control to press. make builds it as a child of parent, which then owns it, and sets
// its press handler to add one to *presses, so that counter must live as long as the control can
// be pressed.
struct PressCase {
  const char* what;
  std::function<QWidget*(QWidget* parent, int* presses)> make;
};

// The list is built anew on each call and holds only makers, so every test gets fresh controls.
// The handler to hook differs by kind: OnClick with a sender, onClick or OnLinkClick without one.
QList<PressCase> pressables() {
  return {
      {"rounded button",
       [](QWidget* p, int* n) {
         auto* b = new TQuibButton2(p);
         b->setCaption(QStringLiteral("Save"));
         b->OnClick = [n](QObject*) { ++*n; };
         return b;
       }},
      {"flat button",
       [](QWidget* p, int* n) {
         auto* b = new TQuibButton(p);
         b->setCaption(QStringLiteral("Add"));
         b->OnClick = [n](QObject*) { ++*n; };
         return b;
       }},
      {"tile",
       [](QWidget* p, int* n) {
         auto* b = new TQuibUnicodeSTButton(p);
         b->Caption = QStringLiteral("Registry cleaner");
         b->OnClick = [n](QObject*) { ++*n; };
         return b;
       }},
      {"header picture button",
       [](QWidget* p, int* n) {
         auto* b = new TZarnelMouseImage3State(p);
         b->OnClick = [n](QObject*) { ++*n; };
         return b;
       }},
      {"navigation picture",
       [](QWidget* p, int* n) {
         auto* b = new TQuibNaviImage(p);
         b->OnClick = [n](QObject*) { ++*n; };
         return b;
       }},
      {"pressable label",
       [](QWidget* p, int* n) {
         auto* l = new TPressableLabel(p);
         l->setText(QStringLiteral("All modules"));
         l->onClick = [n] { ++*n; };
         return l;
       }},
      {"link label",
       [](QWidget* p, int* n) {
         auto* l = new THTMLabel(p);
         // This label reports through OnLinkClick, so its text needs an anchor for there to be a
         // link to press.
         l->setHTMLText(QStringLiteral("<a href=\"x\">Help us translate.</a>"));
         l->OnLinkClick = [n] { ++*n; };
         return l;
       }},
  };
}

// A case's control on a window below a field that comes before it by Tab; shown by the test.
struct PressScene {
  // The window owns both widgets, so the two plain pointers end with it and must not be deleted on
  // their own.
  std::unique_ptr<QWidget> window;
  QLineEdit* before = nullptr;
  QWidget* control = nullptr;
  int presses = 0;
};

// The scene lives on the heap because the control's handler keeps the address of presses. Returned
// by value and moved, the handler could count into an integer that is gone.
std::unique_ptr<PressScene> pressScene(const PressCase& c) {
  auto s = std::make_unique<PressScene>();
  s->window = activeWindow();
  // The field is both created first and placed higher (top at 10 against 50), so creation order
  // and reading order agree here. The order itself is tested further down.
  s->before = new QLineEdit(s->window.get());
  s->before->setGeometry(10, 10, 100, 24);
  s->control = c.make(s->window.get(), &s->presses);
  // One fixed size for every kind gives even the picture controls, which are made without a
  // picture, an area to focus and draw in.
  s->control->setGeometry(10, 50, 120, 32);
  return s;
}

// Turns widgets into object names, so that a failed comparison prints readable lists. A widget
// without a name shows up as an empty string.
QStringList names(const QList<QWidget*>& ws) {
  QStringList out;
  for (const QWidget* w : ws)
    out << w->objectName();
  return out;
}

} // namespace

TEST(KeyboardReach, EveryPressableControlTakesTabAndAnswersEnterReturnAndSpace) {
  for (const PressCase& c : pressables()) {
    SCOPED_TRACE(c.what);
    const auto scene = pressScene(c);
    QWidget* before = scene->before;
    QWidget* control = scene->control;
    ASSERT_TRUE(showActive(scene->window.get()));
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(control->hasFocus());
    // Return is the main key and Enter the one on the keypad; Qt reports them as different keys.
    // keyClick sends a press and a release, so a control acting on both would count 6 and not 3.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
      QTest::keyClick(control, key);
    EXPECT_EQ(scene->presses, 3);
    // Disabled, it is passed by.
    control->setEnabled(false);
    // Qt moves the focus on when the widget holding it is disabled, so it is put back on the field
    // to give the second Tab a known start.
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_FALSE(control->hasFocus());
  }
}

// Neither picture has an OnClick: one has no handler at all, the other only a mouse-down handler.
// The policies are read after the window is shown, so one given during showing would be noticed
// too.
TEST(KeyboardReach, APictureThatIsNotPressedTakesNoFocus) {
  auto window = activeWindow();
  auto* picture = new TImage(window.get());
  auto* grip = new TImage(window.get());
  grip->OnMouseDown = [](QObject*, Qt::MouseButton, QPoint) {};  // drags: not a button
  ASSERT_TRUE(showActive(window.get()));
  EXPECT_EQ(picture->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(grip->focusPolicy(), Qt::NoFocus);
}

TEST(KeyboardReach, TabFollowsReadingOrderNotCreationOrder) {
  auto window = activeWindow({500, 400});
  // Made in scrambled order: a second row, a panel below with its own two rows, a first row
  // whose picture sits a few pixels lower than its neighbour.
  auto named = [](QWidget* w, const char* name, QRect g) {
    w->setObjectName(QLatin1String(name));
    w->setGeometry(g);
    return w;
  };
  // AutoWidth is switched off before the geometry is set, so that the rectangles below decide the
  // layout and not the length of the captions.
  auto button = [&](QWidget* parent, const char* name, QRect g) {
    auto* b = new TQuibButton2(parent);
    b->setCaption(QLatin1String(name));
    b->AutoWidth = false;
    b->OnClick = [](QObject*) {};
    return named(b, name, g);
  };
  button(window.get(), "row2-right", {300, 80, 80, 30});
  // Children are placed relative to the panel: panel-row1-left at 10 is at 160 in the window.
  // Comparing the bare numbers would mix it with row1-left, which is also at 10. The panel itself
  // is no stop and is missing from the expected list.
  QWidget* panel = named(new QWidget(window.get()), "panel", {0, 150, 500, 200});
  button(panel, "panel-row2", {10, 60, 80, 30});
  named(new QLineEdit(panel), "panel-row1-field", {100, 10, 80, 24});
  button(panel, "panel-row1-left", {10, 10, 80, 30});
  button(window.get(), "row1-right", {200, 14, 80, 30});
  button(window.get(), "row1-left", {10, 10, 80, 30});
  button(window.get(), "row2-left", {10, 80, 80, 30});
  // Lies between row2-left (x 10) and row2-right (x 300), so it would appear in the middle of the
  // second row if hidden controls were not left out.
  auto* hidden = button(window.get(), "hidden", {100, 80, 80, 30});
  hidden->hide();
  ASSERT_TRUE(showActive(window.get()));

  const QStringList reading{u"row1-left"_s, u"row1-right"_s, u"row2-left"_s, u"row2-right"_s,
                            u"panel-row1-left"_s, u"panel-row1-field"_s, u"panel-row2"_s};
  // The computed order is checked first, then the same list by real key presses, which tells a
  // wrong order from a wrong use of it.
  EXPECT_EQ(names(QuibAccessibility::ReadingOrder(window.get())), reading);

  window->findChild<QWidget*>(QStringLiteral("row1-left"))->setFocus(Qt::OtherFocusReason);
  QStringList byTab{QApplication::focusWidget()->objectName()};
  // Seven stops and seven presses give eight names with the starting one. The last press leaves
  // panel-row2 and must land on row1-left again.
  for (int i = 0; i < reading.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    byTab << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(byTab, reading + QStringList{u"row1-left"_s});  // wraps round

  // Shift+Tab and the arrows go the same road backwards and forwards.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  // The wrap left the focus on row1-left, so one step back goes round the other way to the last
  // stop.
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("panel-row2"));
  // Up means one step back in reading order, not the nearest control above: panel-row1-left is
  // straight above panel-row2, yet the field at x 100 comes just before it in the list.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("panel-row1-field"));
  // Up ended in a line edit, where Right belongs to the text cursor, so the focus goes to a button
  // before the next arrow is tried.
  window->findChild<QWidget*>(QStringLiteral("row1-left"))->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("row1-right"));
}

TEST(KeyboardReach, TabEntersAScrolledPageAndBringsItsControlIntoView) {
  auto window = activeWindow({300, 200});
  auto* before = new QLineEdit(window.get());
  before->setGeometry(10, 10, 100, 24);
  auto* area = new QScrollArea(window.get());
  area->setGeometry(0, 50, 300, 150);
  // Made without a parent, because setWidget() below hands the page over to the scroll area, which
  // deletes it.
  auto* page = new QWidget;
  page->resize(600, 600);
  auto* far = new TQuibButton2(page);
  far->setCaption(QStringLiteral("OK"));
  far->OnClick = [](QObject*) {};
  // The area shows at most 300 by 150 of the 600 by 600 page, so the button starts out of view
  // both to the right and below, and scrolling in one direction alone is not enough.
  far->setGeometry(480, 540, 80, 30);
  area->setWidget(page);
  ASSERT_TRUE(showActive(window.get()));
  before->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(before, Qt::Key_Tab);
  if (area->hasFocus())  // the area itself may be a stop; the page's control comes next
    QTest::keyClick(area, Qt::Key_Tab);
  ASSERT_TRUE(far->hasFocus());
  // The button's corner is mapped into the viewport, so the scroll position is already counted in.
  // The whole rectangle must be inside; a button only partly in view fails.
  EXPECT_TRUE(area->viewport()->rect().contains(QRect(far->mapTo(area->viewport(), QPoint(0, 0)), far->size())))
      << "the focused control is scrolled into view";
}

// Compares pictures of the control itself, so it holds for any look of the mark. The same control
// at the same size is drawn four times: before focus, after focus by mouse, after Tab and after
// losing the focus.
TEST(KeyboardReach, TheFocusMarkShowsOnlyForKeyboardFocus) {
  for (const PressCase& c : pressables()) {
    SCOPED_TRACE(c.what);
    const auto scene = pressScene(c);
    QWidget* field = scene->before;
    QWidget* b = scene->control;
    ASSERT_TRUE(showActive(scene->window.get()));
    const QImage plain = b->grab().toImage();
    b->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(b->grab().toImage(), plain) << "a click draws no mark";
    field->setFocus(Qt::OtherFocusReason);
    // A real key press and not setFocus() with a tab reason, so that the mark is tested along the
    // way a user gets there.
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(b->hasFocus());
    const QImage marked = b->grab().toImage();
    EXPECT_NE(marked, plain);
    field->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(b->grab().toImage(), plain) << "the mark goes with the focus";
  }
}

TEST(KeyboardReach, EnterPressesTheFocusedButtonElseTheWindowsDefault) {
  QuibAccessibility::Install();
  QDialog dialog;
  dialog.resize(300, 200);
  auto* field = new QLineEdit(&dialog);
  field->setGeometry(10, 10, 100, 24);
  auto* other = new QPushButton(QStringLiteral("Other"), &dialog);
  // A push button in a dialog is auto-default unless told otherwise, and could then take Enter
  // from the field in place of the button chosen below.
  other->setAutoDefault(false);
  other->setGeometry(10, 50, 80, 30);
  int otherPresses = 0, okPresses = 0;
  QObject::connect(other, &QPushButton::clicked, [&] { ++otherPresses; });
  auto* ok = new TQuibButton(&dialog);
  ok->setCaption(QStringLiteral("Ok"));
  ok->OnClick = [&](QObject*) { ++okPresses; };
  QuibAccessibility::SetDefaultButton(ok);
  ok->setGeometry(200, 150, 80, 30);
  ASSERT_TRUE(showActive(&dialog));

  field->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(field, Qt::Key_Return);
  // The counters are not reset between the steps. okPresses reaches 1 here and must stay there,
  // first while another button has the focus and then once the default is disabled.
  EXPECT_EQ(okPresses, 1) << "Enter in a field presses the default button";
  other->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(other, Qt::Key_Return);
  EXPECT_EQ(otherPresses, 1) << "a focused push button answers Enter itself";
  EXPECT_EQ(okPresses, 1);
  ok->setEnabled(false);
  field->setFocus(Qt::OtherFocusReason);
  // The keypad's Enter this time, where the steps above used Return.
  QTest::keyClick(field, Qt::Key_Enter);
  EXPECT_EQ(okPresses, 1) << "a disabled default button is not pressed";
}

TEST(KeyboardReach, FieldsTakeTheNameOfTheLabelBesideThem) {
  struct FieldCase {
    const char* what;
    std::function<QWidget*(QWidget*)> make;
  };
  const QList<FieldCase> fields{
      {"edit field", [](QWidget* p) { return new QLineEdit(p); }},
      {"spin box", [](QWidget* p) { return new QSpinBox(p); }},
      {"list", [](QWidget* p) { return new QListWidget(p); }},
      {"tree", [](QWidget* p) { return new QTreeWidget(p); }},
      {"choice box", [](QWidget* p) { return new QComboBox(p); }},
  };
  // Where the label sits and the name the field should get from it. An empty expected text means
  // that the label must not be taken.
  struct Place {
    const char* what;
    QRect label;
    QString expected;
  };
  // The field below covers x 120 to 280 and y 36 to 64. The left label ends 20 pixels before it on
  // the same line, the upper one ends 2 pixels above it, and the far one is some 190 pixels lower.
  const QList<Place> places{
      {"label to the left, with a colon", {10, 42, 90, 16}, QStringLiteral("Keep backups for")},
      {"label just above", {120, 18, 150, 16}, QStringLiteral("Keep backups for")},
      {"label far away", {300, 250, 90, 16}, QString()},
  };
  for (const FieldCase& f : fields)
    for (const Place& p : places) {
      SCOPED_TRACE(std::string(f.what) + ", " + p.what);
      auto window = activeWindow();
      // The two labels 90 wide carry a shortcut mark and a colon. For the left one the expected
      // name has neither, so both must be removed on the way; the far one must give no name at
      // all.
      auto* label = new QLabel(p.label.width() == 90 ? QStringLiteral("Keep &backups for:")
                                                     : QStringLiteral("Keep backups for"),
                               window.get());
      label->setGeometry(p.label);
      QWidget* field = f.make(window.get());
      field->setGeometry(120, 36, 160, 28);
      window->show();
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->text(QAccessible::Name), p.expected);
    }
  // A picture switch is named by the text after it, as a check box is by its own.
  {
    auto window = activeWindow();
    auto* box = new TZarnelMouseImage3State(window.get());
    // The switch ends at x 26 and its text starts at 32. This is the reverse of the fields above,
    // whose label comes first.
    box->setGeometry(10, 10, 16, 16);
    auto* text = new QLabel(QStringLiteral("Thumbnail cache"), window.get());
    text->setGeometry(32, 9, 120, 18);
    window->show();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), QStringLiteral("Thumbnail cache"));
  }
  // A name given by the form stays; a search box without a label is named by its hint.
  auto window = activeWindow();
  auto* label = new QLabel(QStringLiteral("Folder:"), window.get());
  // Ends 10 pixels before the first field, near enough to name it, so the test shows that the name
  // set by hand wins. The search box is far below and has no label to take.
  label->setGeometry(10, 10, 60, 20);
  auto* named = new QLineEdit(window.get());
  named->setGeometry(80, 8, 100, 24);
  named->setAccessibleName(QStringLiteral("Target folder"));
  auto* search = new QLineEdit(window.get());
  search->setGeometry(80, 200, 100, 24);
  search->setPlaceholderText(QStringLiteral("Search"));
  window->show();
  // Read from the widgets and not through the accessibility interface, so the hint must have been
  // stored as the search box's accessible name by now.
  EXPECT_EQ(named->accessibleName(), QStringLiteral("Target folder"));
  EXPECT_EQ(search->accessibleName(), QStringLiteral("Search"));
}

TEST(KeyboardReach, TheChosenNavigationEntryIsASelectedTabNotAnUnavailableButton) {
  auto window = activeWindow();
  QList<TZarnelMouseImage3State*> entries;
  for (int i = 0; i < 3; ++i) {
    auto* e = new TZarnelMouseImage3State(window.get());
    e->setGeometry(0, i * 40, 160, 40);
    e->OnClick = [](QObject*) {};
    entries << e;
  }
  // Called for the entries that are not chosen as well, since all three must be reported as page
  // tabs and only the one at index 1 as selected.
  for (int i = 0; i < 3; ++i)
    QuibAccessibility::SetChosen(entries[i], i == 1);
  window->show();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(entries[i]);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::PageTab);
    EXPECT_EQ(a->state().selected, i == 1);
    // The chosen entry is a disabled widget, which Qt's own interface would report as unavailable.
    // The state given to a screen reader therefore has to differ from isEnabled() for this one.
    EXPECT_FALSE(a->state().disabled);
    EXPECT_EQ(entries[i]->isEnabled(), i != 1) << "the chosen one is not pressed again";
  }
}
