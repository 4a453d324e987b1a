// What a keyboard and a screen reader find: search fields read by what they show, their clear
// buttons named, links in rich-text labels taken by Tab, a dialog opening on its default answer
// and a focus mark that shows on buttons with a frame of their own.
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibUnicodeSTButton.h"

#include "tests/testkit/BarLayout.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QIcon>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace focusnames {

bool showActiveWindow(QWidget* w) {
  QuibAccessibility::Install();
  w->show();
  w->activateWindow();
  return QTest::qWaitForWindowActive(w);
}

QString nameOf(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QStringLiteral("<none>");
}

// A page's top bar: a status text on the left ("Please wait..."), the search field right of it.
TEST(FocusAndNames, ASearchFieldIsReadByWhatItShowsNotByTheStatusBesideIt) {
  struct FieldCase {
    const char* what;
    QString hint;
    bool clearButton;
    QString expected;
  };
  const QString search = ProjectMessages::MESSAGE_SEARCHBOXES_EMPTYTEXT;
  const QList<FieldCase> cases{
      {"the search boxes' own hint", search, false, search},
      {"a hint and a clear button", QStringLiteral("Find a program"), true, QStringLiteral("Find a program")},
      // A hint that only shows the form of the entry is no name: the label beside it is.
      {"an example as hint", QStringLiteral("*.ext"), false, QStringLiteral("Please wait...")},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    QuibAccessibility::Install();
    QWidget window;
    window.resize(500, 80);
    auto* status = new QLabel(QStringLiteral("Please wait..."), &window);
    status->setGeometry(10, 20, 200, 20);
    auto* field = new QLineEdit(&window);
    field->setGeometry(220, 18, 200, 24);
    field->setClearButtonEnabled(c.clearButton);
    field->setPlaceholderText(c.hint);
    // A page's own button in the field (a filter menu) is not the clear button.
    QAction* menu = field->addAction(QIcon(), QLineEdit::TrailingPosition);
    menu->setObjectName(QStringLiteral("filterMenu"));
    window.show();
    EXPECT_EQ(nameOf(field), c.expected);
    if (c.clearButton) {
      int clear = 0;
      for (QToolButton* b : field->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        ASSERT_NE(b->defaultAction(), nullptr);
        const bool isClear = b->defaultAction() != menu;
        clear += isClear;
        EXPECT_EQ(nameOf(b) == ProjectMessages::MESSAGE_SEARCHBOXES_CLEAR, isClear) << "only the clear button is named so";
      }
      EXPECT_EQ(clear, 1);
    }
  }
}

TEST(FocusAndNames, ALinkInARichTextLabelIsTakenByTabAndPressedByEnter) {
  QWidget window;
  window.resize(400, 120);
  auto* before = new QLineEdit(&window);
  before->setGeometry(10, 10, 100, 24);
  auto* link = new THTMLabel(&window);
  link->setHTMLText(QStringLiteral("Your language is missing? <a href=\"x\">Help us translate.</a>"));
  link->setGeometry(10, 50, 300, 20);
  int opened = 0;
  link->OnLinkClick = [&] { ++opened; };
  auto* text = new THTMLabel(&window);
  text->setHTMLText(QStringLiteral("Only a text"));
  text->setGeometry(10, 80, 300, 20);
  ASSERT_TRUE(showActiveWindow(&window));

  EXPECT_EQ(text->focusPolicy(), Qt::NoFocus) << "a label that leads nowhere takes no focus";
  before->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_TRUE(link->hasFocus()) << "Tab reaches the link";
  QTest::keyClick(link, Qt::Key_Return);
  QTest::keyClick(link, Qt::Key_Space);
  EXPECT_EQ(opened, 2);
  QTest::mouseClick(link, Qt::LeftButton);
  EXPECT_EQ(opened, 3);

  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(link);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->role(), QAccessible::Link);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Your language is missing? Help us translate."));
  ASSERT_NE(a->actionInterface(), nullptr);
  ASSERT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(QTest::qWaitFor([&] { return opened == 4; }, 60000)) << "the bus presses it too";
  EXPECT_EQ(QAccessible::queryAccessibleInterface(text)->role(), QAccessible::StaticText);
}

// An about box: links first in Tab order, OK last. Enter must be OK, not a browser.
TEST(FocusAndNames, AWindowWithNothingToTypeIntoOpensOnItsDefaultAnswer) {
  for (const bool withField : {false, true}) {
    SCOPED_TRACE(withField ? "with a field" : "links and buttons only");
    QDialog dialog;
    dialog.resize(400, 200);
    QLineEdit* field = nullptr;
    if (withField) {
      field = new QLineEdit(&dialog);
      field->setGeometry(10, 10, 120, 24);
    }
    auto* link = new TQuibUnicodeSTButton(&dialog);
    link->Caption = QStringLiteral("EULA");
    int linkPresses = 0, okPresses = 0;
    link->OnClick = [&](QObject*) { ++linkPresses; };
    link->setGeometry(10, 150, 80, 24);
    auto* ok = new TQuibButton2(&dialog);
    ok->setCaption(QStringLiteral("OK"));
    ok->OnClick = [&](QObject*) { ++okPresses; };
    ok->setGeometry(300, 150, 80, 30);
    QuibAccessibility::SetDefaultButton(ok);
    ASSERT_TRUE(showActiveWindow(&dialog));
    if (withField) {
      EXPECT_FALSE(ok->hasFocus()) << "a field to fill keeps its place first";
      continue;
    }
    ASSERT_TRUE(ok->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(okPresses, 1);
    EXPECT_EQ(linkPresses, 0);
  }
}

// A flat button draws a two-pixel frame at its edge; a mark drawn over that frame alone could
// hardly be told from it.
TEST(FocusAndNames, TheFocusMarkShowsOnAButtonWithAFrameOfItsOwn) {
  QWidget window;
  window.resize(300, 120);
  auto* field = new QLineEdit(&window);
  field->setGeometry(10, 10, 100, 24);
  auto* framed = new TQuibButton(&window);
  framed->setCaption(QStringLiteral("Restore"));
  framed->OnClick = [](QObject*) {};
  framed->setGeometry(10, 60, 140, 32);
  ASSERT_TRUE(showActiveWindow(&window));
  const QImage plain = framed->grab().toImage();
  field->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(field, Qt::Key_Tab);
  ASSERT_TRUE(framed->hasFocus());
  const QImage marked = framed->grab().toImage();
  const int midY = marked.height() / 2;
  // Each side of the frame shows the mark, and a line inside the frame shows it again.
  for (const QPoint edge : {QPoint(0, midY), QPoint(marked.width() - 1, midY), QPoint(marked.width() / 2, 0),
                            QPoint(marked.width() / 2, marked.height() - 1)})
    EXPECT_NE(marked.pixelColor(edge), plain.pixelColor(edge)) << edge.x() << "," << edge.y();
  int inside = 0;
  for (int y = 4; y < marked.height() - 4; ++y)
    inside += marked.pixelColor(4, y) != plain.pixelColor(4, y);
  EXPECT_GE(inside, (marked.height() - 8) / 4) << "a line inside the frame";
}

// A settings sheet: labels in a column on the left, each control right of its label at the
// label's top, a check box above a tall list. The label that names a control (its buddy) is
// its name, whatever stands nearer, and a name is never the window's or a neighbour's.
TEST(FocusAndNames, AControlIsNamedByTheLabelThatNamesItNotByANeighbour) {
  QuibAccessibility::Install();
  QWidget window;
  window.setWindowTitle(QStringLiteral("Tweaking"));
  window.resize(900, 600);
  auto* option = new QCheckBox(QStringLiteral("Show the drives in the list"), &window);
  option->setGeometry(8, 8, 400, 22);
  struct Row {
    const char* label;
    QWidget* control;
    int height;
  };
  const QList<Row> rows{
      {"Drives to hide:", new QListWidget(&window), 120},
      {"Blink rate:", new QSlider(Qt::Horizontal, &window), 22},
      {"Text of the notice:", new QPlainTextEdit(&window), 60},
      {"Folder types:", new QTreeWidget(&window), 120},
  };
  int y = 36;
  for (const Row& r : rows) {
    auto* label = new QLabel(QString::fromLatin1(r.label), &window);
    label->setGeometry(8, y + 2, 140, 20);
    label->setBuddy(r.control);
    // Far right of its label: beyond where a field looks for the label beside it.
    r.control->setGeometry(420, y, 320, r.height);
    y += r.height + 6;
  }
  window.show();
  QCoreApplication::processEvents();
  for (const Row& r : rows)
    EXPECT_EQ(nameOf(r.control), QString::fromLatin1(r.label).chopped(1)) << r.label;
  EXPECT_EQ(testkit::ControlsWithoutOwnName(&window).join(u'\n').toStdString(), "");
}

// Qt on Linux reads a combo box by its current value and ignores a name set on it: the check
// takes only what the bus reads, a label whose buddy it is or the titled group box around it,
// and finds a combo named by its value alone or two read alike.
TEST(FocusAndNames, AComboBoxIsNamedOnlyByALabelOrItsGroup) {
  QuibAccessibility::Install();
  struct Case {
    const char* what;
    std::function<void(QWidget*)> build;
    const char* found;  // empty: every combo has a name of its own
  };
  const auto combo = [](QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems({QStringLiteral("All"), QStringLiteral("Running")});
    parent->layout()->addWidget(c);
    return c;
  };
  const auto label = [](QWidget* parent, const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    parent->layout()->addWidget(l);
  };
  const QList<Case> cases{
      {"read by its value only", [&](QWidget* p) { combo(p, "filter"); }, "filter: no name"},
      {"an accessible name the bus ignores",
       [&](QWidget* p) { combo(p, "filter")->setAccessibleName(QStringLiteral("Filter")); }, "filter: no name"},
      {"a label beside it without the link",
       [&](QWidget* p) {
         p->layout()->addWidget(new QLabel(QStringLiteral("Filter:"), p));
         combo(p, "filter");
       },
       "filter: no name"},
      {"its label's buddy", [&](QWidget* p) { label(p, QStringLiteral("&Filter:"), combo(p, "filter")); }, ""},
      {"a label of dots", [&](QWidget* p) { label(p, QStringLiteral("..."), combo(p, "filter")); }, "filter: named"},
      {"alone in a titled group",
       [&](QWidget* p) {
         auto* group = new QGroupBox(QStringLiteral("Adapter"), p);
         group->setLayout(new QVBoxLayout);
         p->layout()->addWidget(group);
         combo(group, "adapter");
       },
       ""},
      {"two in one titled group",
       [&](QWidget* p) {
         auto* group = new QGroupBox(QStringLiteral("Adapter"), p);
         group->setLayout(new QVBoxLayout);
         p->layout()->addWidget(group);
         combo(group, "first");
         combo(group, "second");
       },
       "one name for all"},
  };
  for (const Case& c : cases) {
    QWidget window;
    window.setLayout(new QVBoxLayout);
    c.build(&window);
    window.show();
    QCoreApplication::processEvents();
    const QString found = testkit::ControlsWithoutOwnName(&window).join(u'\n');
    if (*c.found)
      EXPECT_TRUE(found.contains(QString::fromLatin1(c.found))) << c.what << ": " << found.toStdString();
    else
      EXPECT_EQ(found.toStdString(), "") << c.what;
  }
}

// A button that shows only dots ("...") says nothing to a screen reader: it is named by what it
// does, which its tooltip shows too; the check finds one left with its dots.
TEST(FocusAndNames, AButtonOfDotsIsNamedByWhatItDoes) {
  QuibAccessibility::Install();
  struct Case {
    const char* what;
    std::function<QWidget*(QWidget*)> make;
  };
  const QList<Case> cases{
      {"push button", [](QWidget* p) { return new QPushButton(QStringLiteral("..."), p); }},
      {"tool button",
       [](QWidget* p) {
         auto* b = new QToolButton(p);
         b->setText(QStringLiteral("\u2026"));
         return b;
       }},
      {"self-drawn button",
       [](QWidget* p) {
         auto* b = new TQuibButton2(p);
         b->setCaption(QStringLiteral("..."));
         b->OnClick = [](QObject*) {};
         return b;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    window.resize(300, 80);
    QWidget* button = c.make(&window);
    button->setObjectName(QStringLiteral("Button_More"));
    button->setGeometry(10, 10, 60, 30);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(testkit::ControlsWithoutOwnName(&window).join(u'\n').contains(QStringLiteral("Button_More")))
        << "the dots are no name";
    QuibAccessibility::NameHintButton(button, QStringLiteral("More functions"));
    EXPECT_EQ(nameOf(button), QStringLiteral("More functions"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("More functions"));
    EXPECT_EQ(testkit::ControlsWithoutOwnName(&window).join(u'\n').toStdString(), "");
  }
}

} // namespace focusnames
