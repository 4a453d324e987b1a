#pragma once
// The machine's desktop as its shell shows it: the entries of the user's and the public
// Desktop folder that are not hidden (dot files are), plus the Recycle Bin unless the policy
// hides it, each with its caption and position. Wine's desktop keeps no positions, so the
// layer keeps them per item in its run folder (desktop-icons.ini, UTF-8, written atomically);
// an item without one takes the first free cell of a column-major grid.
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>

namespace platform::DesktopIcons {

struct Item {
  QString folder;   // Windows path of the Desktop folder; empty for the Recycle Bin
  QString name;     // file name; "::{645FF040-5081-101B-9F08-00AA002F954E}" for the Recycle Bin
  QString caption;  // as the shell shows it
  QPoint position;
};

// The items in list-view order (user folder, public folder, each by name; the Recycle Bin
// first). Empty when the current machine has no desktop.
QList<Item> items();
// Moves item Index; false when there is no such item or the positions cannot be written.
bool setPosition(int index, const QPoint& position);
// Several moves (index, position) in one write, as setPosition one after the other would make
// them; false when nothing was moved or the positions cannot be written.
bool setPositions(const QList<QPair<int, QPoint>>& moves);
// The same with the list items() gave just before (indexes into it), so it is not read again.
bool setPositions(const QList<Item>& shown, const QList<QPair<int, QPoint>>& moves);

// The caption the shell shows for a file name in a folder (extension hidden when its class
// has NeverShowExt, or HideFileExt is 1 and the type is registered).
QString caption(const QString& fileName, bool isFolder);
// Grid step in pixels: IconSpacing of the desktop metrics, else 75.
int gridStep();
// The first cell of the column-major grid (8 rows of gridStep()) that no position in Taken
// holds: where the desktop puts an icon that has no place of its own.
QPoint firstFreeCell(const QList<QPoint>& taken);

// The machine's shell ("explorer.exe" of the layer). Ended, the desktop is down (no items, no
// moves) until explorer.exe starts again without arguments. Kept per machine for the process.
bool shellRunning();
void endShell();
void startShell();

} // namespace platform::DesktopIcons
