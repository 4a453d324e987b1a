// Program entry of QX27: the windows the shell can dock register here, then the start runs.
#include "cleaners/drive/FormDC.h"
#include "shell/FormTASKPLANER.h"
#include "shell/Form_MainNaviAutomatic2.h"
#include "shell/Form_MainNaviBackups.h"
#include "shell/Kinetra_Interface.h"
#include "shell/NavigationPages.h"
#include "shell/ProgramStart.h"

int main(int argc, char** argv) {
  ProgramStart::RegisterWindows = [] {
    TForm_MainNavi_Backups::RegisterPage();
    NavigationPages::RegisterAll();
    TForm_MainNavi_Automatic2::RegisterPage();
    TForm_TASKPLANER::RegisterPage();
    TForm_DC::RegisterPage();
  };
  ProgramStart::SetupKN2Handler = [] { Kinetra_Interface::Setup_KN2(); };
  return ProgramStart::Run(argc, argv);
}
