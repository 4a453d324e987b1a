/*
 * Carries out the language step of the start and the three context-menu and task switches. Run
 * matches the first argument and hands over to one function, which marks the internet library as
 * shut down before its own work.
 */
#include "foundation/MaintenanceModes.h"

#include "foundation/LangChoice.h"
#include "foundation/ProjectMessages.h"
#include "foundation/contextmenusupport.h"
#include "foundation/global.h"

namespace MaintenanceModes {

namespace {
// Built at first use, so a handler can be set at any point of the start. No lock guards it: set it
// before Run.
std::function<void()>& addOcoTaskHandler() {
  static std::function<void()> handler;
  return handler;
}
} // namespace

void Startup_LoadLanguage() {
  // The choice comes first because the load below reads LanguageCode, and the captions follow the
  // load so that they are in the new language.
  Lang_ChooseUILanguage();
  ShellExt_WritePaths();
  ProjectMessages::Load_Translation_Only(LangChoice::TranslationFolder(),
                                         global::LanguageCode.get());
  ContextMenu_WriteCaptions();
  ProjectMessages::Apply_EnglishFallbacks();
}

// True for -SAVE as well, which Run refuses with false, so the caller has to handle that switch
// itself.
bool IsMaintenanceMode(const QString& firstArgument) {
  const QString p1 = firstArgument.toUpper();
  return p1 == QLatin1String("-ADDOCOTASK") || p1 == QLatin1String("-REMOVECONTEXT") ||
         p1 == QLatin1String("-SETUPCONTEXT") || p1 == QLatin1String("-SAVE");
}

bool Run(const QString& firstArgument) {
  const QString p1 = firstArgument.toUpper();
  if (p1 == QLatin1String("-ADDOCOTASK"))
    Run_AddOcoTask();
  else if (p1 == QLatin1String("-REMOVECONTEXT"))
    Run_RemoveContext();
  else if (p1 == QLatin1String("-SETUPCONTEXT"))
    Run_SetupContext();
  else
    return false;
  return true;
}

void Run_SetupContext() {
  global::InetLibShutDown.store(true);
  ShellExt_Register();
  ContextMenu_WriteCaptions();
}

void Run_RemoveContext() {
  global::InetLibShutDown.store(true);
  ShellExt_Unregister();
  RecycleVerbs_Unregister(true, true);
}

void Run_AddOcoTask() {
  global::InetLibShutDown.store(true);
  if (addOcoTaskHandler())
    addOcoTaskHandler()();
}

void SetAddOcoTaskHandler(std::function<void()> handler) {
  addOcoTaskHandler() = std::move(handler);
}

} // namespace MaintenanceModes
