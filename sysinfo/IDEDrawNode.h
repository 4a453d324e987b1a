#pragma once
// The window side of the disk tree: how one node is painted, and the screen facts the model's
// Update_Monitor asks for.
#include "sysinfo/nogui_SystemInformation.h"

class QPainter;
class QRect;
class QFont;

// Paints one node of the disk tree into its cell: black text, disks bold with their size in MB,
// text wider than the cell shortened with an ellipsis to the cell width less 40 pixels.
void DefaultEvent_IDEDrawNode(QPainter& painter, const QRect& cell, const QFont& font, const TTreeData_IDE& node);

// The text the painter shows for a node (before shortening).
QString IDENodeText(const TTreeData_IDE& node);

// Lets Update_Monitor read the primary screen's mode and DPI.
void InstallScreenModeSource();
