/*
 * Adapts the shared start to the previous release by wrapping its window registration and
 * translating the old status words into the newer status record.
 */
#include "previous/PreviousRelease.h"

#include "previous/Form_MainNaviAutomatic.h"
#include "previous/Ludrix_Interface.h"
#include "shell/KinetraTypes.h"
#include "foundation/ModulePages.h"
#include "shell/ProgramStart.h"

namespace PreviousRelease {

void RegisterWindows() {
  // The current release's automatic page (with its profile booster) and crash analysis are not
  // part of the previous release.
  ModulePages::Unregister(QStringLiteral("TForm_MainNavi_Automatic2"));
  ModulePages::Unregister(QStringLiteral("TForm_CA"));
  TForm_MainNavi_Automatic::RegisterPage();
}

bool ReadStartPageStatus(TKinetra3Status& s) {
  TKinetra2ServiceStatus old;
  if (!Ludrix_Interface::ReadServiceStatus(old))
    return false;
  const bool service = old.dw_Words[kinetra2::WORD_SERVICE_ACTIVE] != 0;
  // Fields the old service does not report get their defaults; on failure the caller's record
  // stays untouched.
  s = TKinetra3Status{};
  // With word 1 at 0 and word 9 at 1 this gives 0, whereas the game mode below ignores word 1.
  s.dw_Active_Kinetra = service && old.dw_Words[kinetra2::WORD_PROCESS_TUNING] != 0 ? 1 : 0;
  s.dw_Active_AutoClean_Temp = service && old.dw_Words[kinetra2::WORD_AUTO_CLEANING] != 0 ? 1 : 0;
  s.dw_Active_Profile = old.dw_Words[kinetra2::WORD_GAMEMODE_ACTIVE] ? 1 : 0;
  return true;
}

void Install() {
  // Captured by value, so the wrapper calls the earlier function and not itself.
  auto shared = ProgramStart::RegisterWindows;
  ProgramStart::RegisterWindows = [shared] {
    if (shared)
      shared();
    RegisterWindows();
  };
}

} // namespace PreviousRelease
