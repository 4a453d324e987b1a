#pragma once
// One Dhrystone 2.1 batch: the published procedures, records and main loop, with this
// program's particulars (8-bit loop locals, heap records made at every call). Working
// variables are unit-level, so one batch at a time.
#include <QString>
#include <cstdint>

namespace Benchmark_Dhrystones {

// Dhrystones per second of a batch of nint((x / 3 + 1) * 200) runs; the elapsed tick count
// below 1 ms counts as 1 ms.
double Dhrystone(double x);

// The globals and locals after the last batch, to check them against the published values.
struct EndState {
  std::int64_t runs = 0;
  int intGlob = 0;
  bool boolGlob = false;
  char ch1Glob = 0, ch2Glob = 0;
  std::int32_t arr1Glob8 = 0, arr2Glob87 = 0;
  int ptrDiscr = 0, ptrEnum = 0, ptrInt = 0;
  QString ptrStr;
  int nextDiscr = 0, nextEnum = 0, nextInt = 0;
  QString nextStr;
  bool nextPtrCompSame = false;  // Next_Ptr_Glob->Ptr_Comp equals Ptr_Glob->Ptr_Comp
  int int1Loc = 0, int2Loc = 0, int3Loc = 0, enumLoc = 0;
  QString str1Loc, str2Loc;
};
EndState LastEndState();

} // namespace Benchmark_Dhrystones
