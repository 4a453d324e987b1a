// The tweaking window's sheets by keyboard: from each sheet's first control Tab goes on
// through the sheet to the window's bottom bar, each press one control further.
#include "tweaks/tw/FormTW.h"

#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "tweaks/tests/TweakGuiSupport.h"

#include <QScrollArea>
#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using tweaktest::GuiEnvironment;

namespace tweaksheetkeys {

// Falls back to the class name for an unnamed widget and to "(none)" for null, which focusWidget()
// gives when nothing has the focus.
QString nameOf(const QWidget* w) {
  return w ? w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()
           : QStringLiteral("(none)");
}

struct Version {
  const char* what;
  testkit::TestMachineOptions options;
};

// Goes through the navigation buttons and their tabs with a fresh environment and window for each
// Windows version. A failed ASSERT ends the whole test, while a failed EXPECT lets the next sheet
// run.
TEST(TweakSheetKeys, TabFromEverySheetsFirstControlReachesApply) {
  for (const Version& v : {Version{"Windows 10", {}}, Version{"Windows 7", GuiEnvironment::windows7()}}) {
    SCOPED_TRACE(v.what);
    GuiEnvironment env(v.options);
    QuibAccessibility::Install();  // as the program does at start
    TForm_TW w;
    w.QuibThreadTimer_Starter->setEnabled(false);
    w.resize(900, 620);
    w.show();
    w.activateWindow();
    // Qt reports a focus widget only while a window of the application is active, so the key
    // presses below need this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    int sheets = 0, groupSheets = 0;
    for (TZarnelMouseImage3State* navi : w.NaviButtons) {
      if (!navi->isVisibleTo(&w))
        continue;
      // Counted apart from the tab loop, for the comparison at the end.
      groupSheets += int(w.GroupSheets(navi).size());
      navi->Click();
      for (int t = 0; t < w.AdvOfficeTabSet1->count(); ++t) {
        w.AdvOfficeTabSet1->setCurrentIndex(t);
        QWidget* sheet = w.PageControl1->currentWidget();
        SCOPED_TRACE(sheet->objectName().toStdString());
        // Taken anew for each sheet, since the controls in view change with it. The list spans the
        // whole window, so the loop below looks for the first stop that lies inside the sheet.
        const QList<QWidget*> order = QuibAccessibility::ReadingOrder(&w);
        QWidget* first = nullptr;
        for (QWidget* stop : order)
          if (sheet->isAncestorOf(stop)) {
            first = stop;
            break;
          }
        ASSERT_NE(first, nullptr) << "no control of the sheet is within the keyboard's reach";
        // The box that scrolls the sheet is no stop of its own: its controls are.
        EXPECT_EQ(qobject_cast<QScrollArea*>(first), nullptr) << nameOf(first).toStdString();
        ++sheets;
        first->setFocus(Qt::TabFocusReason);
        QStringList road{nameOf(QApplication::focusWidget())};
        // One press per stop is the limit: with 12 stops, at most 12 presses, so a focus cycle
        // that bypasses Apply ends in a failure instead of an endless loop.
        for (int i = 0; i < order.size() && QApplication::focusWidget() != w.QuibButton_Apply; ++i) {
          QWidget* before = QApplication::focusWidget();
          QTest::keyClick(before, Qt::Key_Tab);
          if (QApplication::focusWidget() == before) {
            ADD_FAILURE() << "Tab stays on " << nameOf(before).toStdString();
            break;
          }
          road << nameOf(QApplication::focusWidget());
        }
        EXPECT_EQ(QApplication::focusWidget(), w.QuibButton_Apply)
            << "Tab went " << road.join(QStringLiteral(" > ")).toStdString();
        // And back: Shift+Tab from Apply comes to the sheet's controls again.
        bool back = false;
        for (int i = 0; i < order.size() && !back; ++i) {
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
          back = sheet->isAncestorOf(QApplication::focusWidget());
        }
        EXPECT_TRUE(back) << "Shift+Tab from Apply never came back to the sheet";
      }
    }
    // A group with three sheets but only two tabs would give 2 against 3 here, which shows that
    // the tab loop missed a sheet.
    EXPECT_EQ(sheets, groupSheets);
  }
}

} // namespace tweaksheetkeys
