// Program entry of QX27.
#include "shell/ProgramStart.h"

int main(int argc, char** argv) {
  return ProgramStart::Run(argc, argv);
}
