#pragma once
// One Whetstone batch with this program's loop counts and module bodies. Working variables are
// unit-level, so one batch at a time.
namespace Benchmark_Whetstones {

// 100 * I per second, I = nint(x / 3 + 1); an elapsed time of 0 ms counts as 1 ms.
double Whetstone(double x);

// E1[1..4] and X after the last batch (test seam: the work is not optimised away).
struct EndState {
  double e1[5] = {};
  double x11 = 0;   // X of module 11
  double z8 = 0;    // Z of module 8
  long long iterations = 0;  // I
};
EndState LastEndState();

} // namespace Benchmark_Whetstones
