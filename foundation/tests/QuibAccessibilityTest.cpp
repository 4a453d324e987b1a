// The self-drawn controls as assistive tools read them: role, name, state and the press action.
#include "foundation/Form_ToolTips.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibNaviImage.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// One row of the table test. An empty action list marks a control that cannot be pressed, and the
// loop then leaves out its press and disabled checks.
struct ControlCase {
  const char* what;
  // Builds the control as a child of the given parent, which deletes it, and wires its handler to
  // raise the counter. Rows that expect no press leave the counter unused.
  std::function<QWidget*(QWidget* parent, int* clicks)> make;
  QAccessible::Role role;
  QString name;
  QStringList actions;
};

// Installs again before asking, so a repeated Install has to be harmless: the tests have already
// called it themselves. Qt keeps the returned interface in its own cache, so callers must not
// delete it.
QAccessibleInterface* iface(QWidget* w) {
  QuibAccessibility::Install();
  return QAccessible::queryAccessibleInterface(w);
}

// An action may reach the control's handler only once the event loop runs, so events are processed
// here before the caller reads its counter. To act between the request and its delivery, call
// doAction directly.
void pressThrough(QAccessibleInterface* a, const QString& action) {
  a->actionInterface()->doAction(action);
  QCoreApplication::processEvents();
}

} // namespace

// Builds one control per row and checks what an assistive tool would read, then presses it once
// enabled and once disabled. The counter must go from 0 to 1 and stay there.
TEST(QuibAccessibility, EachControlShowsItsRoleNameAndPressAction) {
  QuibAccessibility::Install();  // as the program does at start, before any control exists
  const QString press = QAccessibleActionInterface::pressAction();
  const QList<ControlCase> cases{
      {"rounded button with a mnemonic",
       [](QWidget* p, int* n) {
         auto* b = new TQuibButton2(p);
         // A single ampersand marks the mnemonic and drops out of the name, while a doubled one
         // stands for a real ampersand: "&Save && close" reads "Save & close".
         b->setCaption(QStringLiteral("&Save && close"));
         // The pointer is captured by value, so it still points at the loop's counter after this
         // maker has returned.
         b->OnClick = [n](QObject*) { ++*n; };
         return b;
       },
       QAccessible::Button, QStringLiteral("Save & close"), {press}},
      {"flat button",
       [](QWidget* p, int* n) {
         auto* b = new TQuibButton(p);
         b->setCaption(QStringLiteral("Add"));
         b->OnClick = [n](QObject*) { ++*n; };
         return b;
       },
       QAccessible::Button, QStringLiteral("Add"), {press}},
      {"text button used as a tile",
       [](QWidget* p, int* n) {
         auto* b = new TQuibUnicodeSTButton(p);
         b->Caption = QStringLiteral("Broken shortcuts");
         // The connection to the signal is what makes this a button: the next row builds the same
         // class without one and expects static text with no action.
         QObject::connect(b, &TQuibGraphicControl::clicked, [n] { ++*n; });
         return b;
       },
       QAccessible::Button, QStringLiteral("Broken shortcuts"), {press}},
      {"text button nobody presses reads as text",
       [](QWidget* p, int*) {
         auto* b = new TQuibUnicodeSTButton(p);
         b->Caption = QStringLiteral("Status");
         return b;
       },
       QAccessible::StaticText, QStringLiteral("Status"), {}},
      {"picture button named by its tooltip, pressed through its mouse handlers",
       [](QWidget* p, int* n) {
         auto* b = new TZarnelMouseImage3State(p);
         // The name is the tooltip without its markup, so the tags must not be read out.
         b->setToolTip(QStringLiteral("<b>Close</b>"));
         // The comparison adds 1 for the left button and 0 for another, so a press delivered with
         // a different button would leave the counter at 0 and fail the row.
         b->OnMouseUp = [n](QObject*, Qt::MouseButton button, QPoint) { *n += button == Qt::LeftButton; };
         return b;
       },
       QAccessible::Button, QStringLiteral("Close"), {press}},
      {"back arrow named by its accessible name",
       [](QWidget* p, int* n) {
         auto* b = new TQuibNaviImage(p);
         b->setAccessibleName(QStringLiteral("Back"));
         b->OnClick = [n](QObject*) { ++*n; };
         return b;
       },
       QAccessible::Button, QStringLiteral("Back"), {press}},
      {"a module's glyph-only main-menu button",
       [](QWidget* p, int* n) {
         auto* b = new TQuibButton2(p);
         // No caption, tooltip or accessible name is set here; the object name is what the control
         // has to be recognised by, and the expected name is the program's own message text.
         b->setObjectName(QStringLiteral("QuibButton_MainMenu"));
         b->OnClick = [n](QObject*) { ++*n; };
         return b;
       },
       QAccessible::Button, ProjectMessages::MESSAGE_MODULENAME_MAINMENU, {press}},
      {"picture nobody presses",
       [](QWidget* p, int*) { return new TImage(p); },
       QAccessible::Graphic, QString(), {}},
      {"background that drags its window on a press",
       [](QWidget* p, int*) {
         auto* b = new TImage(p);
         // A mouse-down handler alone must not turn a picture into a button, or a window
         // background would be offered as something to press.
         b->OnMouseDown = [](QObject*, Qt::MouseButton, QPoint) {};
         return b;
       },
       QAccessible::Graphic, QString(), {}},
      {"picture with a click handler",
       [](QWidget* p, int* n) {
         auto* b = new TImage(p);
         b->setObjectName(QStringLiteral("Image_Help"));
         // Of the two tooltip texts the short title is the expected name, not the longer
         // description. The entry goes into a shared instance, which is why the test resets it at
         // the end.
         TToolTips::Instance().AddToList(b, QStringLiteral("Help"), QStringLiteral("Opens the help"));
         b->OnClick = [n](QObject*) { ++*n; };
         return b;
       },
       QAccessible::Button, QStringLiteral("Help"), {press}},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh parent for each row takes its control with it when the iteration ends.
    QWidget parent;
    int clicks = 0;
    QWidget* w = c.make(&parent, &clicks);
    QAccessibleInterface* a = iface(w);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), c.role);
    EXPECT_EQ(a->text(QAccessible::Name), c.name);
    // The action interface has to exist for plain texts and pictures too; theirs just lists no
    // actions.
    ASSERT_NE(a->actionInterface(), nullptr);
    EXPECT_EQ(a->actionInterface()->actionNames(), c.actions);
    if (c.actions.isEmpty())
      continue;
    EXPECT_FALSE(a->state().disabled);
    pressThrough(a, c.actions.first());
    EXPECT_EQ(clicks, 1);
    // Disabled: shown as such, and pressing does nothing.
    w->setEnabled(false);
    // The same interface is asked again, so the state has to be worked out at the time of the
    // question and not kept from the first one.
    EXPECT_TRUE(a->state().disabled);
    pressThrough(a, c.actions.first());
    EXPECT_EQ(clicks, 1);
  }
  // Comes after the loop because the help picture's name is checked while its tooltip entry is
  // still registered.
  TToolTips::Instance().Reset();
}

TEST(QuibAccessibility, ASwitchIsACheckBoxWithItsStateAndToggles) {
  QuibAccessibility::Install();  // as the program does at start, before any control exists
  QWidget parent;
  auto* sw = new TZarnelMouseImage3State(&parent);
  auto* label = new QLabel(QStringLiteral("Automatic &cleaning"), &parent);
  // The switch has no name of its own: it comes from the label that has it as buddy, with the
  // mnemonic ampersand removed.
  label->setBuddy(sw);
  int toggles = 0;
  sw->OnClick = [&](QObject*) {
    ++toggles;
    // The handler itself reports the new state. The first toggle makes the count 1, which is odd,
    // so on; the second makes it 2, so off again.
    QuibAccessibility::SetSwitch(sw, toggles % 2 == 1);
  };
  // Even the off state has to be set once: this call marks the picture as a switch, and the same
  // class without it is a plain button in the table above.
  QuibAccessibility::SetSwitch(sw, false);
  QAccessibleInterface* a = iface(sw);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::CheckBox);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Automatic cleaning"));
  EXPECT_TRUE(a->state().checkable);
  EXPECT_FALSE(a->state().checked);
  // A switch offers toggle in place of press, so a tool that looks for the press action will not
  // find it here.
  EXPECT_EQ(a->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
  pressThrough(a, QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(a->state().checked);
  pressThrough(a, QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(a->state().checked);
}

// A picture control named by a label beside it hears the label as it shows now (a long
// description only by its title line); without the label it has no name of its own again.
TEST(QuibAccessibility, APictureIsNamedByTheLabelSetToNameIt) {
  QuibAccessibility::Install();  // as the program does at start, before any control exists
  using QuibAccessibility::LabelPart;
  QWidget parent;
  auto* picture = new TImage(&parent);
  // An empty handler is enough to make the picture count as a control; it is not pressed in this
  // test.
  picture->OnClick = [](QObject*) {};
  QAccessibleInterface* a = iface(picture);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), QString());
  auto markup = [](const QString& html) {
    // The text is captured by value because the maker runs later, in the loop, when the argument
    // passed in is long gone.
    return [html](QWidget* p) -> QWidget* {
      auto* l = new THTMLabel(p);
      l->setHTMLText(html);
      return l;
    };
  };
  // Pairs a label with the part of it that should become the name: the whole text with line breaks
  // read as spaces, or just the first line that is not empty.
  struct Case {
    const char* what;
    std::function<QWidget*(QWidget*)> make;
    LabelPart part;
    QString name;
  };
  const QList<Case> cases{
      {"plain label", [](QWidget* p) { return new QLabel(QStringLiteral("Delete at &once"), p); }, LabelPart::WholeText,
       QStringLiteral("Delete at once")},
      {"rich label", [](QWidget* p) { return new QLabel(QStringLiteral("<b>Automatic</b> is <i>on</i>"), p); },
       LabelPart::WholeText, QStringLiteral("Automatic is on")},
      {"status of two lines, whole", markup(QStringLiteral("Automatic<br><FONT color=\"#3494F4\">inactive</FONT>")),
       LabelPart::WholeText, QStringLiteral("Automatic inactive")},
      {"description by its title line",
       markup(QStringLiteral("<FONT size=\"12\">TRIM command</FONT><br>Tells the SSD which areas are free.")),
       LabelPart::TitleLine, QStringLiteral("TRIM command")},
      {"title line after an empty one", markup(QStringLiteral("<br>Hibernation<br>Writes the memory")), LabelPart::TitleLine,
       QStringLiteral("Hibernation")},
      {"plain label of two lines by its title line",
       [](QWidget* p) { return new QLabel(QStringLiteral("Hibernation\nWrites the memory"), p); }, LabelPart::TitleLine,
       QStringLiteral("Hibernation")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget* label = c.make(&parent);
    QuibAccessibility::SetLabelledBy(picture, label, c.part);
    EXPECT_EQ(a->text(QAccessible::Name), c.name);
    // Deleting a child widget also takes it off its parent, so the parent will not delete it a
    // second time. The picture must cope with its label disappearing first.
    delete label;
    EXPECT_EQ(a->text(QAccessible::Name), QString()) << "a label gone names nothing";
  }
  // Read when asked: a changed text is the new name; an own accessible name still comes first.
  auto* label = new QLabel(QStringLiteral("Off"), &parent);
  QuibAccessibility::SetLabelledBy(picture, label);
  label->setText(QStringLiteral("On"));
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("On"));
  picture->setAccessibleName(QStringLiteral("Own name"));
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Own name"));
}

TEST(QuibAccessibility, AMarkupLabelReadsAsItsPlainText) {
  QuibAccessibility::Install();  // as the program does at start, before any control exists
  QWidget parent;
  auto* l = new THTMLabel(&parent);
  // The line break has to become a space, otherwise the last two words would run together as
  // "problemsfound".
  l->setHTMLText(QStringLiteral("<b>24</b> problems<br>found"));
  QAccessibleInterface* a = iface(l);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::StaticText);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("24 problems found"));
}

TEST(QuibAccessibility, AClickableLabelIsPressedThroughItsOwnHandler) {
  QuibAccessibility::Install();  // as the program does at start, before any control exists
  QWidget parent;
  auto* l = new TPressableLabel(&parent);
  l->setText(QStringLiteral("All &modules"));
  int presses = 0;
  l->onClick = [&] { ++presses; };
  QAccessibleInterface* a = iface(l);
  ASSERT_NE(a, nullptr);
  // This kind of label reads as a tab and not as a button, though it still answers to the press
  // action.
  EXPECT_EQ(a->role(), QAccessible::PageTab);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("All modules"));
  pressThrough(a, QAccessibleActionInterface::pressAction());
  EXPECT_EQ(presses, 1);
}

// Asks for a press, deletes the control and then lets events run, for three classes that keep
// their handlers in different members. A press still waiting must be dropped with its control, so
// the shared counter stays 0.
TEST(QuibAccessibility, APressForAControlGoneBeforeItRunsDoesNothing) {
  int presses = 0;
  const QList<std::function<QWidget*(QWidget*)>> makers{
      [&](QWidget* p) {
        auto* b = new TQuibButton2(p);
        b->OnClick = [&](QObject*) { ++presses; };
        return b;
      },
      [&](QWidget* p) {
        auto* l = new TPressableLabel(p);
        l->onClick = [&] { ++presses; };
        return l;
      },
      [&](QWidget* p) {
        auto* l = new THTMLabel(p);
        l->OnLinkClick = [&] { ++presses; };
        return l;
      },
  };
  for (const auto& make : makers) {
    QWidget parent;
    QWidget* control = make(&parent);
    QAccessibleInterface* a = iface(control);
    ASSERT_NE(a, nullptr);
    // Called directly because pressThrough would process the events at once and the press would
    // arrive before the deletion.
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The interface goes with its control, so it must not be used from here on.
    delete control;
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(presses, 0);
}

TEST(QuibAccessibility, ASkinnedMenuButtonIsNamedByThePaintedCaption) {
  QuibAccessibility::Install();  // as the program does at start, before any control exists
  QWidget parent;
  auto* b = new TZarnelMouseImage3State(&parent);
  b->OnClick = [](QObject*) {};
  QImage back(200, 300, QImage::Format_ARGB32);
  back.fill(Qt::white);
  // The caption is painted into the background image, where no tool can read it. Nothing else here
  // gives the button a name, so this call also has to pass the caption on to it.
  WindowSkinning::Skin_NaviMenuButton(back, b, QStringLiteral("Event logs"), 1);
  QAccessibleInterface* a = iface(b);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Button);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Event logs"));
}
