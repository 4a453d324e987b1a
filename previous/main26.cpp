// Program entry of QX26, the previous release: the release is chosen before anything reads a
// product text, then the same start as QX27 runs with the previous release's own pages.
#include "platform/ProductRelease.h"
#include "previous/PreviousRelease.h"
#include "shell/ProgramStart.h"
#include "shell/startpage/Form_MainStartQX16.h"

#include <cstdio>

void RegisterProgramSetup();  // shell/main.cpp

int main(int argc, char** argv) {
  if (!platform::ChooseRelease(platform::Release::QX26)) {
    std::fputs("QX26: the release was fixed before the start\n", stderr);
    return 3;
  }
  RegisterProgramSetup();
  PreviousRelease::Install();
  // The start page's timer asks the service with the old request.
  TForm_Start_QX16::GetServiceStatus = PreviousRelease::ReadStartPageStatus;
  return ProgramStart::Run(argc, argv);
}
