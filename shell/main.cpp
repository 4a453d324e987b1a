// Program entry of QX27: the windows the shell can dock register here, then the start runs.
#include "management/services/FormSM.h"
#include "management/processes/FormPM.h"
#include "management/regdefrag/FormRegDefrag.h"
#include "management/restorepoints/FormRestorePoints.h"
#include "cleaners/drive/FormDC.h"
#include "cleaners/internet/FormIC.h"
#include "cleaners/registry/FormRC.h"
#include "cleaners/privacy/FormPTC.h"
#include "cleaners/optional/Form_MainNaviOptional.h"
#include "cleaners/oneclick/FormOCO.h"
#include "shell/FormTASKPLANER.h"
#include "shell/Form_MainNaviAutomatic2.h"
#include "shell/Form_MainNaviBackups.h"
#include "shell/Kinetra_Interface.h"
#include "shell/NavigationPages.h"
#include "shell/ProgramStart.h"
#include "management/fileassoc/FormFA.h"
#include "management/uninstall/FormUNINSTALL.h"
#include "management/addons/FormZQ7Toolbars.h"
#include "management/startup/FormBOOT.h"
#include "tweaks/privacy/FormASWin10.h"
#include "tweaks/it/FormIT.h"
#include "tweaks/energy/FormEnergy.h"
#include "tweaks/lnks/FormLNKs.h"
#include "tweaks/tw/FormTW.h"
#include "drivetools/smart/FormSMART.h"
#include "drivetools/diskspace/FormDSP.h"
#include "drivetools/defrag/FormDEFRAG.h"
#include "drivetools/undelete/FormADS.h"
#include "drivetools/undelete/FormUNDELETE.h"
#include "drivetools/defrag/FormDiskDoctor.h"
#include "drivetools/wiper/FormFW.h"
#include "drivetools/filemanager/FormFM.h"
#include "drivetools/duplicates/FormDF.h"
#include "drivetools/ssd/FormSSDAssistent.h"
#include "shell/startpage/Form_MainStartQX16.h"
#include "shell/startpage/SystemInfoDetectThread.h"
#include "tweaks/ass/FormASS.h"
#include "tweaks/rights/FormRIGHTS.h"
#include "shell/Form_MainNaviDashBoard2.h"
#include "shell/Form_MainNaviDashBoard3.h"
#include "tweaks/cm/FormCM.h"
#include "tweaks/is/FormIS.h"
#include "sysinfo/FormSI.h"
#include "sysinfo/benchmark/FormBenchmarkCenter.h"
#include "sysinfo/crash/FormCA.h"

// Also run by the window test (built without the entry point), so every window registered
// here is checked there.
void RegisterProgramSetup() {
  // Setting the hook registers nothing yet: the calls run when RegisterWindows is invoked. The
  // lambda captures nothing, so it stays valid after this function has returned. A new window
  // needs its header included above and its RegisterPage call added here; without the call it is
  // also left out of the window test, which goes by this same function.
  ProgramStart::RegisterWindows = [] {
    TForm_MainNavi_Backups::RegisterPage();
    // The one entry that is not a form class's own RegisterPage: what RegisterAll registers does
    // not appear by name in this list, so look there too before adding a page.
    NavigationPages::RegisterAll();
    TForm_MainNavi_Automatic2::RegisterPage();
    TForm_TASKPLANER::RegisterPage();
    TForm_FA::RegisterPage();
    TForm_SM::RegisterPage();
    TForm_SI::RegisterPage();
    TForm_PM::RegisterPage();
    TForm_RegDefrag::RegisterPage();
    TForm_RestorePoints::RegisterPage();
    TForm_ZQ7_Uninstall::RegisterPage();
    TForm_ZQ7Toolbars::RegisterPage();
    TForm_DC::RegisterPage();
    TForm_IC::RegisterPage();
    TForm_RC::RegisterPage();
    TForm_PTC::RegisterPage();
    TForm_MainNavi_Optional::RegisterPage();
    TForm_OCO::RegisterPage();
    TForm_ASWin10::RegisterPage();
    TForm_IT::RegisterPage();
    TForm_Energy::RegisterPage();
    TForm_LNKs::RegisterPage();
    TForm_TW::RegisterPage();
    TForm_BOOT::RegisterPage();
    TForm_SMART::RegisterPage();
    TForm_DSP::RegisterPage();
    TForm_DEFRAG::RegisterPage();
    TForm_UNDELETE::RegisterPage();
    TForm_ADS::RegisterPage();
    TForm_DiskDoctor::RegisterPage();
    TForm_FW::RegisterPage();
    TForm_FM::RegisterPage();
    TForm_DF::RegisterPage();
    TForm_SSD_Assistent::RegisterPage();
    TForm_Start_QX16::RegisterPage();
    TForm_ASS::RegisterPage();
    TForm_RIGHTS::RegisterPage();
    TForm_MainNavi_DashBoard2::RegisterPage();
    TForm_MainNavi_DashBoard3::RegisterPage();
    TForm_CM::RegisterPage();
    TForm_IS::RegisterPage();
    TForm_BenchmarkCenter::RegisterPage();
    TForm_CA::RegisterPage();
  };
  // Deferred like the window registration: Setup_KN2 runs when the hook is called, not while it is
  // being set.
  ProgramStart::SetupKN2Handler = [] { Kinetra_Interface::Setup_KN2(); };
  // A probe without a page yet: the start page attaches to it.
  ProgramStart::StartFirstPageProbe = [] { TSystemInfoDetectThread::Attach(nullptr); };
}

#if !defined(TRV_WINDOW_TEST) && !defined(TRV_NO_PROGRAM_ENTRY)
// Either macro drops main, so a test or tool can be linked with an entry point of its own.
// RegisterProgramSetup stays outside the condition and remains callable from there.
int main(int argc, char** argv) {
  // The hooks must be in place before Run, since nothing further in main executes until Run has
  // returned, and its result is the exit code of the process.
  RegisterProgramSetup();
  return ProgramStart::Run(argc, argv);
}
#endif
