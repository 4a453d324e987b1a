#include "platform/Printers.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

// The print library is not part of every start: it is loaded when queues are first asked for,
// and then has every function they need.
TEST(Printers, PrintLibraryIsLoadedWhenQueuesAreAskedFor) {
  EXPECT_EQ(::dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD), nullptr) << "loaded before it was asked for";
  if (!platform::Printers::hostQueuesReadable()) {
    void* present = ::dlopen("libcups.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!present)
      GTEST_SKIP() << "no print library on this host";
    ::dlclose(present);
    FAIL() << "the print library is there, but not every function the queues need was found";
  }
  void* loaded = ::dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_NE(loaded, nullptr);
  if (loaded)
    ::dlclose(loaded);
}
