#pragma once
// The user file filters of the drive cleaner in DC_OwnFilters.ini (and the background tuner's
// KN3_CustomClean.ini, of the same form): one section per filter in tree order.
#include "foundation/VirtualTreeModel.h"

#include <QString>
#include <functional>
#include <QStringList>

class TDriveCleaner;
struct TTreeData_DC_Type;

namespace nogui_DC_OwnFilters {

TVirtualNode* OwnFilters_FindNode(const QString& Name, TVirtualTreeModel* Tree);
QString OwnFilters_JoinFilters(const TTreeData_DC_Type& Record, QChar Separator);
// Replaces the file; false and no file for an empty tree.
bool OwnFilters_SaveToFile(const QString& FileName, TVirtualTreeModel* Tree);
// Merges the file into the tree: a filter of a known name is changed, others are added.
bool OwnFilters_LoadFromFile(const QString& FileName, TVirtualTreeModel* Tree, TDriveCleaner* Cleaner, int& Updated,
                             int& Added);
QString OwnFilters_GetCaption(const QString& Name);
// The two lines a filter row shows: caption and masks; where it searches and how. ShownPath
// names each stored folder as the window shows paths (unset: as stored).
void OwnFilters_DisplayLines(const TTreeData_DC_Type& Record, QString& Line1, QString& Line2,
                             const std::function<QString(const QString&)>& ShownPath = {});
bool OwnFilters_CountChecked(const QString& FileName, int& Reserved, int& Count);

// Text of a list file: ANSI while every line fits the code page, else UTF-8 with a mark, so no
// path is mangled. CR LF line ends.
QByteArray EncodeText(const QStringList& lines);

} // namespace nogui_DC_OwnFilters
