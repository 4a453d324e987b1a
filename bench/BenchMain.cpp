// The main of every benchmark: the engines need a Qt application object to run.
#include "bench/BenchFigures.h"
#include "platform/LargePages.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
  // The engines run in the memory the program sets up first thing at its start.
  platform::LargePages::setUpHeap();
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
#ifdef TRV_TEST_BUILD
  benchmark::AddCustomContext("build", "made only to run the tests (-O1): figures not comparable");
#endif
  return bench::runAll();
}
