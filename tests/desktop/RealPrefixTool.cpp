// Hands a script a private copy of the cached real prefix (as the tests' RealPrefix makes it):
// prints "prefix <path>" and "home <path>", then keeps the copy until its standard input closes
// or it is asked to end (SIGTERM, SIGINT, SIGHUP), and ends every Wine process on it and removes it.
#include "tests/testkit/RealPrefix.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace {

volatile std::sig_atomic_t endAsked = 0;

void askEnd(int) { endAsked = 1; }

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (which != QLatin1String("default") && which != QLatin1String("win10")) {
    std::fputs("usage: trv_real_prefix default|win10\n", stderr);
    return 2;
  }
  // Without SA_RESTART the wait on standard input returns, so the copy is removed on a signal too.
  struct sigaction sa = {};
  sa.sa_handler = askEnd;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  try {
    testkit::RealPrefix copy(which == QLatin1String("win10") ? testkit::PrefixVersion::Win10
                                                             : testkit::PrefixVersion::Default);
    if (endAsked) return 1;
    std::printf("prefix %s\nhome %s\n", qPrintable(copy.prefix()), qPrintable(copy.home()));
    std::fflush(stdout);
    std::string line;
    while (!endAsked && std::getline(std::cin, line)) {
    }
    return endAsked ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trv_real_prefix: %s\n", e.what());
    return 1;
  }
}
