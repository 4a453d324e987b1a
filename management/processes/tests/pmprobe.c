/* A Windows program for the process list's tests: runs until the file named on its command
   line exists, at most 60 seconds. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)instance;
  (void)previous;
  (void)show;
  for (int i = 0; i < 600; ++i) {
    if (commandLine && *commandLine && GetFileAttributesA(commandLine) != INVALID_FILE_ATTRIBUTES)
      break;
    Sleep(100);
  }
  return 0;
}
