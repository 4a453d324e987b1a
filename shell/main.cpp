// Program entry of QX27: the windows the shell can dock register here, then the start runs.
#include "shell/Form_MainNaviBackups.h"
#include "shell/ProgramStart.h"

int main(int argc, char** argv) {
  ProgramStart::RegisterWindows = [] {
    TForm_MainNavi_Backups::RegisterPage();
  };
  return ProgramStart::Run(argc, argv);
}
