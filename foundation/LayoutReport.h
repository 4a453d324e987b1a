#pragma once
// Test-only layout report: for every visible widget of every shown top-level window its class,
// geometry in window coordinates, shown text, the width that text needs and the room it has.
// Off unless TRV_LAYOUT_REPORT names a file; the end-to-end suite asks for a report by creating
// "<file>.request" and reads "<file>" once the request is gone.
#include <QJsonArray>
#include <QJsonObject>

class QWidget;

namespace LayoutReport {

// Starts the request watch when TRV_LAYOUT_REPORT is set; does nothing otherwise.
void InstallFromEnvironment();

// One entry per visible widget of the window (tab strips and headers add one per tab or
// section), parents before their children.
QJsonArray WindowEntries(QWidget* window);
// Every visible top-level window with its entries; "busy" while the program says it works.
QJsonObject Report();
// Set true on a top-level window while it ignores navigation for a page's long work (a lock
// no visible control shows): the report counts that as busy.
inline constexpr char NavigationLockedProperty[] = "trvNavigationLocked";

// Test switch (TRV_LAYOUT_BREAK=bottombar, read only with the report on): pushes the first
// button of each visible bottom bar out of its bar, so the suite can show it catches that.
void BreakBottomBars(QWidget* window);
// Test switch (TRV_LAYOUT_BREAK=focus): the first button of each bottom bar takes no focus.
void BreakBottomBarFocus(QWidget* window);
// Test switch (TRV_LAYOUT_BREAK=shrink): each tile whose caption goes on to a second line is
// drawn on one line at a smaller size instead.
void BreakWrappedCaptions(QWidget* window);

} // namespace LayoutReport
