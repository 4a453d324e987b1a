/*
 * Fills the hooks and page registrations that ProgramStart::Run consults, so RegisterAll has to
 * come before Run looks up the options dialog.
 */
#include "shell/NavigationPages.h"

#include "shell/FormAbout.h"
#include "shell/FormOptions.h"
#include "shell/Form_MainNaviModule.h"
#include "shell/Form_MainNaviStats.h"
#include "shell/QuickAccessPanel.h"
#include "shell/ProgramStart.h"
#include "shell/vnt_inet2.h"
#include "shell/vnt_inet2_dialogs.h"

namespace NavigationPages {

void RegisterAll() {
  TForm_Options::RegisterPage();
  TForm_MainNavi_Module::RegisterPage();
  TForm_MainNavi_Stats::RegisterPage();
  vnt_inet2::InstallDialogs();
  TForm_About::RegisterExport();
  // finish() calls this at most once, and skips it when a maintenance mode has already set
  // InetLibShutDown.
  ProgramStart::InetLibShutdown = [] {
    vnt_inet2::vnet_Shutdown(nullptr);
    vnt_inet2::vnet_Destroy();
  };
}

void AttachToMainWindow(TForm_QX7* window) {
  // Builds the panel at once, where the start waits for the first paint.
  if (TQuickAccess* q = TQuickAccess::Attach(window))
    q->EnsureBuilt();
}

} // namespace NavigationPages
