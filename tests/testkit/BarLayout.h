#pragma once
// Checks of a row of controls as a person sees it: each visible control lies inside its bar,
// none covers another, and a control painted by hand is drawn symmetrically in its own area
// (its left and right edges alike, its picture in the middle).
#include <QStringList>

class QWidget;

namespace testkit {

// "name: what is wrong" for each visible direct child of bar that lies partly outside it, has
// no size, or overlaps a visible sibling. The window's size grip (the diagonal resize cursor) in
// the bar's corner is no control of the bar.
QStringList BarProblems(const QWidget* bar);

// Empty when the painted control looks whole: the colour of its left edge equals that of its
// right edge (a frame cut off at one side differs) and what it draws inside is centred within
// tolerance pixels. Else what differs.
QString LopsidedPainting(QWidget* control, int tolerance = 3);

// "name (role)" for each showing control of the window a person can press (button, check box,
// radio button, page tab) that offers assistive tools no name. The program's accessibility
// factory must be installed before the window's controls are first asked.
QStringList UnnamedControls(QWidget* window);

// "name: what is wrong" for each showing control of the window that Tab reaches or a person can
// press and that has no name of its own for assistive tools: none, only dots ("..."), for a list
// the title of a window or page it shares with other lists, or (for fields: lists, trees, text
// fields) the same name as another field of its kind showing with it, taken from a neighbour.
QStringList ControlsWithoutOwnName(QWidget* window);

// Every showing control's ControlsWithoutOwnName finding, with every page of every tab widget of
// the window shown in turn (pages in pages too); the tabs are left as they were.
QStringList ControlsWithoutOwnNameOnAnyPage(QWidget* window);

} // namespace testkit
