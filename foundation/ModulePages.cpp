/*
 * Keeps two lookups for dockable windows: a registry of factories filled at run time, and a fixed
 * table pairing window classes with module codes. Windows are created only from the registry,
 * while codes and most captions come from the table, so a class can have a code and still have no
 * factory. Nothing here locks the registry, so registering and creating have to happen on one
 * thread.
 */
#include "foundation/ModulePages.h"

#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"

#include <QHash>

namespace ModulePages {

namespace {

// The local static is built on first use, so a Register call from another file's static
// initializer still finds a constructed table.
QHash<QString, Factory>& factories() {
  static QHash<QString, Factory> table;
  return table;
}

// Both lookups scan from the top and stop at the first match, so a class or code entered twice
// would hide its later row.
const char* const kClassCodes[][2] = {
    {"TForm_FW", "FW"},
    {"TForm_FA", "FA"},
    {"TForm_UNDELETE", "VEDIDAVUR"},
    {"TForm_ZQ7_Uninstall", "UNINSTALL"},
    {"TForm_FM", "FM"},
    {"TForm_CM", "CM"},
    {"TForm_IS", "IS"},
    {"TForm_DEFRAG", "DEFRAG"},
    {"TForm_IT", "IT"},
    {"TForm_TW", "TW"},
    {"TForm_SM", "SM"},
    {"TForm_BOOT", "BOOT"},
    {"TForm_IC", "IC"},
    {"TForm_PM", "PM"},
    {"TForm_DiskDoctor", "DD"},
    {"TForm_SI", "SI"},
    {"TForm_DSP", "DS"},
    {"TForm_DC", "DC"},
    {"TForm_RC", "RC"},
    {"TForm_OCO", "OCO"},
    {"TForm_RegDefrag", "REGDEFRAG"},
    {"TForm_SMART", "SMART"},
    {"TForm_RestorePoints", "RP"},
    {"TForm_LNKs", "LNKS"},
    {"TForm_DF", "DF"},
    {"TForm_RIGHTS", "RIGHTS"},
    {"TForm_BenchmarkCenter", "BENCHMARK"},
    {"TForm_ASWin10", "PRIVACY"},
    {"TForm_SSD_Assistent", "SSD"},
    {"TForm_ZQ7Toolbars", "TOOLBARS"},
    {"TForm_Energy", "ENERGY"},
    {"TForm_ADS", "ADS"},
    {"TForm_TASKPLANER", "TASKPLANER"},
    {"TForm_PTC", "PTC"},
    {"TForm_ASS", "ASS"},
    {"TForm_CA", "CA"},
};

} // namespace

// Registering a class again replaces its earlier factory.
void Register(const QString& className, Factory factory) {
  factories().insert(className, std::move(factory));
}

void Unregister(const QString& className) {
  factories().remove(className);
}

bool IsRegistered(const QString& className) {
  return factories().contains(className);
}

QStringList RegisteredClasses() {
  QStringList names = factories().keys();
  names.sort();
  return names;
}

QWidget* Create(const QString& className, QWidget* parent) {
  const auto it = factories().constFind(className);
  // Calling an empty std::function throws, so an empty factory gives null like a missing one.
  if (it == factories().constEnd() || !*it)
    return nullptr;
  return (*it)(parent);
}

QString ModuleCodeOfClass(const QString& className) {
  for (const auto& row : kClassCodes)
    if (className == QLatin1String(row[0]))
      return QLatin1String(row[1]);
  return {};
}

// "DSP" and "DS" both lead to TForm_DSP, but ModuleCodeOfClass turns that class back into "DS"
// only.
QString ClassOfModuleCode(const QString& code) {
  if (code == QLatin1String("OPTIONS"))
    return OptionsDialog;
  if (code == QLatin1String("BACKUPS"))
    return BackupsPage;
  if (code == QLatin1String("STATS"))
    return StatsPage;
  if (code == QLatin1String("DSP"))  // the disk-space explorer's own code, beside its caption's "DS"
    return QStringLiteral("TForm_DSP");
  for (const auto& row : kClassCodes)
    if (code == QLatin1String(row[1]))
      return QLatin1String(row[0]);
  return {};
}

// A code that maps to no class counts as available; "DC" does so only while TForm_DC has a
// factory.
bool ModuleAvailable(const QString& code) {
  const QString className = ClassOfModuleCode(code);
  return className.isEmpty() || IsRegistered(className);
}

QString CaptionOfClass(const QString& className) {
  QString caption = QStringLiteral("Unknown?");
  const QString code = ModuleCodeOfClass(className);
  if (!code.isEmpty())
    caption = ModuleCodes::Module_Caption(code);
  else if (className == BackupsPage)
    caption = ProjectMessages::MESSAGE_MODULE_BACKUPS;
  else if (className == StartPage)
    caption = ProjectMessages::MESSAGE_MAINMENU_NAVI1_QX20;
  else if (className == StatsPage)
    caption = ProjectMessages::MESSAGE_MODULNAME_STATS;
  return caption;
}

bool IsTopLevelPage(const QString& className) {
  return className == AllModulesPage || className == BackupsPage || className == AutomaticPage ||
         className == StartPage || className == Dashboard2 || className == Dashboard3 ||
         className == OptionalPage;
}

} // namespace ModulePages
