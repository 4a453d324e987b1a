#include "sysinfo/benchmark/Benchmark_Whetstones.h"

#include "platform/TickClock.h"

#include <cmath>
#include <cstdint>

namespace Benchmark_Whetstones {
namespace {

constexpr double T = 0.499975;
constexpr double T1 = 0.50025;
const double T2 = 1.0 / T;  // 2.00010000500025

// Unit-level working storage.
double E1[5];
double X1, X2, X3, X4, X, Y, Z;
std::int64_t J;
std::uint8_t J8, K8, L8;
EndState g_end;

void PA(double* E) {
  for (int j = 0; j < 6; ++j) {
    E[1] = (E[1] + E[2] + E[3] - E[4]) * T;
    E[2] = (E[1] + E[2] - E[3] + E[4]) * T;
    E[3] = (E[1] - E[2] + E[3] + E[4]) * T;
    E[4] = (-E[1] + E[2] + E[3] + E[4]) / T2;
  }
}

// Both inputs arrive by value, so writing Zr cannot disturb them. The first call, with 1, 2 and Z
// = 1, gives a = 0.99995, b = 1.4999 and Z of about 1.25.
void P3(double A, double B, double* Zr) {
  const double a = T * (*Zr + A);
  const double b = T * (a + B);
  *Zr = (a + b) / 2;
}

// The indices must be 1, 2, 3 on entry. Elements 1, 2, 3 become 2, 3, 2, then 3, 2, 3, and
// alternate from there.
void P0() {
  E1[J8] = E1[K8];
  E1[K8] = E1[L8];
  E1[L8] = E1[J8];
}

} // namespace

double Whetstone(double x) {
  const std::int64_t I = std::llrint(x / 3 + 1);
  const std::int64_t N1 = 0, N2 = 2 * I, N3 = 10 * I, N4 = 14 * I, N6 = 345 * I, N7 = 0, N8 = 95 * I,
                     N9 = 32 * I, N10 = 800 * I, N11 = 616 * I, N12 = 0, N13 = 93 * I;
  (void)N1;
  (void)N7;
  const win::DWORD begin = win::GetTickCount();

  // Module 1: simple identifiers.
  X1 = 1.0; X2 = -1.0; X3 = -1.0; X4 = -1.0;
  for (std::int64_t i = 1; i <= N2; ++i) {
    X1 = (X1 + X2 + X3 - X4) * T;
    X2 = (X1 + X2 - X3 + X4) * T;
    X3 = (X1 - X2 + X3 + X4) * T;
    X4 = (-X1 + X2 + X3 + X4) * T;
  }
  // Module 2: array elements.
  E1[1] = 1.0; E1[2] = -1.0; E1[3] = -1.0; E1[4] = -1.0;
  for (std::int64_t i = 1; i <= N3; ++i) {
    E1[1] = (E1[1] + E1[2] + E1[3] - E1[4]) * T;
    E1[2] = (E1[1] + E1[2] - E1[3] + E1[4]) * T;
    E1[3] = (E1[1] - E1[2] + E1[3] + E1[4]) * T;
    E1[4] = (-E1[1] + E1[2] + E1[3] + E1[4]) * T;
  }
  // Module 3: array as parameter.
  for (std::int64_t i = 1; i <= N4; ++i)
    PA(E1);
  // Module 4: conditional jumps.
  J = 1;
  for (std::int64_t i = 1; i <= N6; ++i) {
    // J flips between 1 and 0: 1 goes 2, 1, 0, and 0 goes 3, 0, 1.
    J = J == 1 ? 2 : 3;
    J = J > 2 ? 0 : 1;
    J = J < 1 ? 1 : 0;
  }
  // Module 6: integer arithmetic, 8-bit.
  J8 = 1; K8 = 2; L8 = 3;
  for (std::int64_t i = 1; i <= N8; ++i) {
    // Starting from 1, 2, 3 the three values reproduce themselves, so elements 2 and 1 of E1 both
    // receive 6.
    J8 = std::uint8_t(J8 * (K8 - J8) * (L8 - K8));
    K8 = std::uint8_t(L8 * K8 - (L8 - J8) * K8);
    L8 = std::uint8_t((L8 - K8) * (K8 + J8));
    E1[std::uint8_t(L8 - 1) % 5] = J8 + K8 + L8;
    E1[std::uint8_t(K8 - 1) % 5] = J8 * K8 * L8;
  }
  // Module 7: trigonometric functions.
  X = 0.5; Y = 0.5;
  for (std::int64_t i = 1; i <= N9; ++i) {
    // With X equal to Y this reduces to T * 2X, so 0.5 becomes 0.499975 on the first pass.
    X = T * std::atan(2 * std::sin(X) * std::cos(X) / (std::cos(X + Y) + std::cos(X - Y) - 1.0));
    Y = T * std::atan(2 * std::sin(Y) * std::cos(Y) / (std::cos(X + Y) + std::cos(X - Y) - 1.0));
  }
  // Module 8: procedure calls.
  X = 1.0; Y = 1.0; Z = 1.0;
  for (std::int64_t i = 1; i <= N10; ++i)
    P3(double(i) * Y, Y + Z, &Z);
  g_end.z8 = Z;
  // Module 9: array references.
  J8 = 1; K8 = 2; L8 = 3;
  E1[1] = 1.0; E1[2] = 2.0; E1[3] = 3.0;
  for (std::int64_t i = 1; i <= N11; ++i)
    P0();
  // Module 10: integer arithmetic that never runs.
  std::int64_t Jm = 2, Km = 3;
  for (std::int64_t i = 1; i <= N12; ++i) {
    Jm = Jm + Km;
    Km = Jm + Km;
    Jm = Km - Jm;
    Km = Km - Jm - Jm;
  }
  // Module 11: standard functions.
  X = 0.75;
  for (std::int64_t i = 1; i <= N13; ++i)
    X = std::sqrt(std::exp(std::log(X) / T1));

  win::DWORD elapsed = win::GetTickCount() - begin;
  if (elapsed == 0)
    elapsed = 1;
  for (int k = 0; k < 5; ++k)
    g_end.e1[k] = E1[k];
  g_end.x11 = X;
  g_end.iterations = I;
  // I = 10 in 50 ms gives 1000 / 0.05 = 20000.
  return (100.0 * double(I)) / (double(elapsed) * 0.001);
}

EndState LastEndState() { return g_end; }

} // namespace Benchmark_Whetstones
