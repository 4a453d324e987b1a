/*
 * Times a batch of Dhrystone runs by the tick count and turns it into runs per second. Dhrystone()
 * links two heap records, then each run drives the procedures through shared globals, so their
 * order matters: Proc_5 sets the character that Proc_2 waits for, and Proc_8 sets the Int_Glob
 * that Proc_3 and Proc_2 calculate with. The final values are copied to g_end for LastEndState
 * before the records are freed.
 */
#include "sysinfo/benchmark/Benchmark_Dhrystones.h"

#include "platform/TickClock.h"

#include <cmath>
#include <cstring>
#include <cstdint>

namespace Benchmark_Dhrystones {
namespace {

enum Enumeration : std::uint8_t { Ident_1, Ident_2, Ident_3, Ident_4, Ident_5 };
using OneToThirty = std::uint8_t;
using OneToFifty = std::uint8_t;
using Str30 = char[31];

struct Record {
  Record* Ptr_Comp;
  Enumeration Discr;
  Enumeration Enum_Comp;
  std::int32_t Int_Comp;
  Str30 Str_Comp;
};

// Unit-level working storage, as the kernel keeps it.
Record* Ptr_Glob = nullptr;
Record* Next_Ptr_Glob = nullptr;
std::int32_t Int_Glob = 0;
bool Bool_Glob = false;
char Ch_1_Glob = 0;
char Ch_2_Glob = 0;
std::int32_t Arr_1_Glob[50];
std::int32_t Arr_2_Glob[50][50];
EndState g_end;

bool Func_3(Enumeration Enum_Par_Val) { return Enum_Par_Val == Ident_3; }

// Adds both inputs plus 2 in 8 bits: 2 and 3 give 7, 10 and 5 give 17, 6 and 10 give 18.
void Proc_7(OneToFifty Int_1_Par_Val, OneToFifty Int_2_Par_Val, OneToFifty* Int_Par_Ref) {
  const OneToFifty Int_Loc = OneToFifty(Int_1_Par_Val + 2);
  *Int_Par_Ref = OneToFifty(Int_2_Par_Val + Int_Loc);
}

// The record field is 32-bit; the procedure works on the 8-bit parameter type.
void Proc_7_Int(OneToFifty a, OneToFifty b, std::int32_t* ref) {
  OneToFifty v = 0;
  Proc_7(a, b, &v);
  *ref = v;
}

void Proc_6(Enumeration Enum_Val_Par, Enumeration* Enum_Ref_Par) {
  *Enum_Ref_Par = Enum_Val_Par;
  if (!Func_3(Enum_Val_Par))
    *Enum_Ref_Par = Ident_4;
  // Every case but Ident_4 overwrites the value chosen above. Proc_1 passes Ident_3 and so gets
  // Ident_2.
  switch (Enum_Val_Par) {
  case Ident_1: *Enum_Ref_Par = Ident_1; break;
  case Ident_2: *Enum_Ref_Par = Int_Glob > 100 ? Ident_1 : Ident_4; break;
  case Ident_3: *Enum_Ref_Par = Ident_2; break;
  case Ident_4: break;
  case Ident_5: *Enum_Ref_Par = Ident_3; break;
  }
}

void Proc_3(Record** Ptr_Ref_Par) {
  if (Ptr_Glob != nullptr)
    *Ptr_Ref_Par = Ptr_Glob->Ptr_Comp;
  Proc_7_Int(10, OneToFifty(Int_Glob), &Ptr_Glob->Int_Comp);
}

// Called with Ptr_Glob, so the record copy also copies Ptr_Comp and the second record points to
// itself from then on. With Int_Glob at 5, Proc_3 leaves 17 in the first record's Int_Comp; the
// second gets 6, then 18. The copied Discr is Ident_1, which selects the first branch.
void Proc_1(Record* Ptr_Val_Par) {
  Record* Next_Record = Ptr_Val_Par->Ptr_Comp;
  *Ptr_Val_Par->Ptr_Comp = *Ptr_Glob;
  Ptr_Val_Par->Int_Comp = 5;
  Next_Record->Int_Comp = Ptr_Val_Par->Int_Comp;
  Next_Record->Ptr_Comp = Ptr_Val_Par->Ptr_Comp;
  Proc_3(&Next_Record->Ptr_Comp);
  if (Next_Record->Discr == Ident_1) {
    Next_Record->Int_Comp = 6;
    Proc_6(Ptr_Val_Par->Enum_Comp, &Next_Record->Enum_Comp);
    Next_Record->Ptr_Comp = Ptr_Glob->Ptr_Comp;
    Proc_7_Int(OneToFifty(Next_Record->Int_Comp), 10, &Next_Record->Int_Comp);
  } else {
    *Ptr_Val_Par = *Ptr_Val_Par->Ptr_Comp;
  }
}

// The loop ends only if Ch_1_Glob is 'A', which Proc_5 sets at the start of each run. Entered with
// 1 and Int_Glob at 5, Int_Loc goes from 11 to 10 and the result is 5.
void Proc_2(OneToFifty* Int_Par_Ref) {
  OneToFifty Int_Loc = OneToFifty(*Int_Par_Ref + 10);
  Enumeration Enum_Loc = Ident_2;
  do {
    if (Ch_1_Glob == 'A') {
      Int_Loc = OneToFifty(Int_Loc - 1);
      *Int_Par_Ref = OneToFifty(Int_Loc - Int_Glob);
      Enum_Loc = Ident_1;
    }
  } while (Enum_Loc != Ident_1);
}

void Proc_4() {
  const bool Bool_Loc = Ch_1_Glob == 'A';
  Bool_Glob = Bool_Loc || Bool_Glob;
  Ch_2_Glob = 'B';
}

void Proc_5() {
  Ch_1_Glob = 'A';
  Bool_Glob = false;
}

// With 3 and 7, Int_Loc is 8: elements 8 and 9 of the first array become 7 and element 38 becomes
// 8. The offset of 30 limits Int_1_Par_Val to 14 in these 50-element arrays.
void Proc_8(std::int32_t* Arr_1_Par_Ref, std::int32_t (*Arr_2_Par_Ref)[50], OneToFifty Int_1_Par_Val,
            OneToFifty Int_2_Par_Val) {
  const OneToFifty Int_Loc = OneToFifty(Int_1_Par_Val + 5);
  Arr_1_Par_Ref[Int_Loc] = Int_2_Par_Val;
  Arr_1_Par_Ref[Int_Loc + 1] = Arr_1_Par_Ref[Int_Loc];
  Arr_1_Par_Ref[Int_Loc + 30] = Int_Loc;
  for (OneToFifty Int_Index = Int_Loc; Int_Index <= Int_Loc + 1; ++Int_Index)
    Arr_2_Par_Ref[Int_Loc][Int_Index] = Int_Loc;
  // Counts the runs: Dhrystone() starts cell [8][7] at 10, so it ends at the number of runs plus
  // 10.
  Arr_2_Par_Ref[Int_Loc][Int_Loc - 1] += 1;
  Arr_2_Par_Ref[Int_Loc + 20][Int_Loc] = Arr_1_Par_Ref[Int_Loc];
  Int_Glob = 5;
}

// Ident_1 means the characters differ; only a match writes Ch_1_Glob.
Enumeration Func_1(char Ch_1_Par_Val, char Ch_2_Par_Val) {
  const char Ch_1_Loc = Ch_1_Par_Val;
  const char Ch_2_Loc = Ch_1_Loc;
  if (Ch_2_Loc != Ch_2_Par_Val)
    return Ident_1;
  Ch_1_Glob = Ch_1_Loc;
  return Ident_2;
}

bool Func_2(const Str30 Str_1_Par_Ref, const Str30 Str_2_Par_Ref) {
  OneToThirty Int_Loc = 2;
  char Ch_Loc = 0;
  // Int_Loc advances only when the two characters differ. The texts passed in have 'R' at index 2
  // and 'Y' at index 3, so one pass is enough.
  while (Int_Loc <= 2)
    if (Func_1(Str_1_Par_Ref[Int_Loc], Str_2_Par_Ref[Int_Loc + 1]) == Ident_1) {
      Ch_Loc = 'A';
      Int_Loc += 1;
    }
  if (Ch_Loc >= 'W' && Ch_Loc < 'Z')
    Int_Loc = 7;
  if (Ch_Loc == 'R')
    return true;
  if (std::strcmp(Str_1_Par_Ref, Str_2_Par_Ref) > 0) {
    Int_Loc += 7;
    Int_Glob = Int_Loc;
    return true;
  }
  return false;
}

} // namespace

double Dhrystone(double x) {
  const std::int64_t Number_Of_Runs = std::llrint((x / 3 + 1) * 200);
  Next_Ptr_Glob = new Record{};
  Ptr_Glob = new Record{};
  Ptr_Glob->Ptr_Comp = Next_Ptr_Glob;
  Ptr_Glob->Discr = Ident_1;
  Ptr_Glob->Enum_Comp = Ident_3;
  Ptr_Glob->Int_Comp = 40;
  // The texts copied into Str30 have exactly 30 characters, which leaves the last byte for the
  // terminator; a longer one would overrun it.
  std::strcpy(Ptr_Glob->Str_Comp, "DHRYSTONE PROGRAM, SOME STRING");
  Str30 Str_1_Loc, Str_2_Loc;
  std::strcpy(Str_1_Loc, "DHRYSTONE PROGRAM, 1'ST STRING");
  Arr_2_Glob[8][7] = 10;

  OneToFifty Int_1_Loc = 0, Int_2_Loc = 0, Int_3_Loc = 0;
  Enumeration Enum_Loc = Ident_1;
  const win::DWORD begin = win::GetTickCount();
  for (std::int64_t Run_Index = 1; Run_Index <= Number_Of_Runs; ++Run_Index) {
    Proc_5();
    Proc_4();
    Int_1_Loc = 2;
    Int_2_Loc = 3;
    std::strcpy(Str_2_Loc, "DHRYSTONE PROGRAM, 2'ND STRING");
    Enum_Loc = Ident_2;
    Bool_Glob = !Func_2(Str_1_Loc, Str_2_Loc);
    // Makes one pass and leaves Int_1_Loc at 3 and Int_3_Loc at 7, the values Proc_8 needs.
    while (Int_1_Loc < Int_2_Loc) {
      Int_3_Loc = OneToFifty(5 * Int_1_Loc - Int_2_Loc);
      Proc_7(Int_1_Loc, Int_2_Loc, &Int_3_Loc);
      Int_1_Loc += 1;
    }
    Proc_8(Arr_1_Glob, Arr_2_Glob, Int_1_Loc, Int_3_Loc);
    Proc_1(Ptr_Glob);
    // Tries 'A' and 'B'. Neither equals 'C', so Func_1 returns Ident_1 while Enum_Loc holds
    // Ident_2, and the body is not entered.
    for (char Ch_Index = 'A'; Ch_Index <= Ch_2_Glob; ++Ch_Index) {
      if (Enum_Loc == Func_1(Ch_Index, 'C')) {
        Proc_6(Ident_1, &Enum_Loc);
        std::strcpy(Str_2_Loc, "DHRYSTONE PROGRAM, 3'RD STRING");
        Int_2_Loc = OneToFifty(Run_Index);
        Int_Glob = std::int32_t(Run_Index);
      }
    }
    // Starting from 3, 3 and 7: 3 * 3 = 9, 9 / 7 = 1, 7 * (9 - 7) - 1 = 13. Proc_2 then turns the
    // 1 into 5.
    Int_2_Loc = OneToFifty(Int_2_Loc * Int_1_Loc);
    Int_1_Loc = OneToFifty(Int_2_Loc / Int_3_Loc);
    Int_2_Loc = OneToFifty(7 * (Int_2_Loc - Int_3_Loc) - Int_1_Loc);
    Proc_2(&Int_1_Loc);
  }
  // Unsigned subtraction keeps the difference right if the tick count wraps once during the batch.
  win::DWORD elapsed = win::GetTickCount() - begin;
  if (elapsed < 1)
    elapsed = 1;

  EndState e;
  e.runs = Number_Of_Runs;
  e.intGlob = Int_Glob;
  e.boolGlob = Bool_Glob;
  e.ch1Glob = Ch_1_Glob;
  e.ch2Glob = Ch_2_Glob;
  e.arr1Glob8 = Arr_1_Glob[8];
  e.arr2Glob87 = Arr_2_Glob[8][7];
  e.ptrDiscr = Ptr_Glob->Discr;
  e.ptrEnum = Ptr_Glob->Enum_Comp;
  e.ptrInt = Ptr_Glob->Int_Comp;
  e.ptrStr = QString::fromLatin1(Ptr_Glob->Str_Comp);
  e.nextDiscr = Next_Ptr_Glob->Discr;
  e.nextEnum = Next_Ptr_Glob->Enum_Comp;
  e.nextInt = Next_Ptr_Glob->Int_Comp;
  e.nextStr = QString::fromLatin1(Next_Ptr_Glob->Str_Comp);
  e.nextPtrCompSame = Next_Ptr_Glob->Ptr_Comp == Ptr_Glob->Ptr_Comp;
  e.int1Loc = Int_1_Loc;
  e.int2Loc = Int_2_Loc;
  e.int3Loc = Int_3_Loc;
  e.enumLoc = Enum_Loc;
  e.str1Loc = QString::fromLatin1(Str_1_Loc);
  e.str2Loc = QString::fromLatin1(Str_2_Loc);
  g_end = e;

  delete Ptr_Glob;
  delete Next_Ptr_Glob;
  Ptr_Glob = Next_Ptr_Glob = nullptr;
  // 200 runs in 4 ms give 50000.
  return (1000.0 / double(elapsed)) * double(Number_Of_Runs);
}

EndState LastEndState() { return g_end; }

} // namespace Benchmark_Dhrystones
