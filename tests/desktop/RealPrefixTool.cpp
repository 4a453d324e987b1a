// Hands a script a private copy of the cached real prefix (as the tests' RealPrefix makes it):
// prints "prefix <path>" and "home <path>", then keeps the copy until its standard input closes,
// and ends every Wine process on it and removes it.
#include "tests/testkit/RealPrefix.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (which != QLatin1String("default") && which != QLatin1String("win10")) {
    std::fputs("usage: trv_real_prefix default|win10\n", stderr);
    return 2;
  }
  try {
    testkit::RealPrefix copy(which == QLatin1String("win10") ? testkit::PrefixVersion::Win10
                                                             : testkit::PrefixVersion::Default);
    std::printf("prefix %s\nhome %s\n", qPrintable(copy.prefix()), qPrintable(copy.home()));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trv_real_prefix: %s\n", e.what());
    return 1;
  }
}
