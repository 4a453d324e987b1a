#pragma once
// The windows the main window can dock, by class name. Pages and module windows register a
// factory as they are built; a class without one is simply not offered (its button stays
// disabled). Also the class-to-module-code table of the header caption.
#include "platform/ProductRelease.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace ModulePages {

// Creates the window as a child of parent (the main window's host panel).
using Factory = std::function<QWidget*(QWidget* parent)>;

void Register(const QString& className, Factory factory);
void Unregister(const QString& className);
bool IsRegistered(const QString& className);
// Every class with a factory, sorted.
QStringList RegisteredClasses();
// Null when no factory is registered.
QWidget* Create(const QString& className, QWidget* parent);

// The top-level pages of the breadcrumb column and the statistics page.
inline const QString StartPage = QStringLiteral("TForm_Start_QX16");
inline const QString OptionalPage = QStringLiteral("TForm_MainNavi_Optional");
// The automatic page of the release (the previous release has its own).
inline const platform::ReleaseText AutomaticPage{QStringLiteral("TForm_MainNavi_Automatic2"),
                                                 QStringLiteral("TForm_MainNavi_Automatic")};
inline const QString AllModulesPage = QStringLiteral("TForm_MainNavi_Module");
inline const QString OneClickWindow = QStringLiteral("TForm_OCO");
inline const QString Dashboard2 = QStringLiteral("TForm_MainNavi_DashBoard2");
inline const QString Dashboard3 = QStringLiteral("TForm_MainNavi_DashBoard3");
inline const QString BackupsPage = QStringLiteral("TForm_MainNavi_Backups");
inline const QString StatsPage = QStringLiteral("TForm_MainNavi_Stats");
inline const QString TaskPlanner = QStringLiteral("TForm_TASKPLANER");
inline const QString OptionsDialog = QStringLiteral("TForm_Options");

// Module code of a module window class ("TForm_DC" -> "DC"); empty for other classes.
QString ModuleCodeOfClass(const QString& className);
// Window class that opens a module code (the reverse of the table, plus the pages the
// all-modules page lists); empty when the code opens no window of its own.
QString ClassOfModuleCode(const QString& code);
// False for a module whose window this build does not have: it is not offered.
bool ModuleAvailable(const QString& code);
// The header caption for a docked class: the module's caption, the names of the backups,
// start and statistics pages, else "Unknown?".
QString CaptionOfClass(const QString& className);
// Pages on which the back arrow and the module caption are hidden (the one-click window only
// when it was made as the cleaning dashboard, which the caller checks).
bool IsTopLevelPage(const QString& className);

} // namespace ModulePages
