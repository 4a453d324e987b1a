// A C library call written without its namespace: the check must refuse it too.
#include <unistd.h>

bool plantedPlain(const char* path) { return unlink(path) == 0; }
