#pragma once
// The host's processor as the system information needs it: CPUID on x86 hosts (family, model,
// stepping, feature sets, caches), /proc/cpuinfo (name, clock, packages, cores, siblings) and
// the kernel's cache folders. What the host does not give stays empty or 0.
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace platform::CpuInfo {

struct Cache {
  qint64 sizeKB = 0;
  QString description;  // "32 KB, 8-way set associative, 64 byte line size"
};

struct Processor {
  QString name;
  QString vendor;           // "GenuineIntel", "AuthenticAMD"
  QString identifier;       // "Intel64 Family 6 Model 158 Stepping 10", as the registry names it
  int family = -1;          // display family (base + extended)
  int model = -1;           // base model
  int extendedModel = -1;   // display model (extended model folded in)
  int stepping = -1;
  QString revision;
  int mhz = 0;
  int packages = 0;
  int coresPerPackage = 0;
  int logicalPerPackage = 0;
  Cache l1Code, l1Data, l2, l3;
  qint64 cacheSizeKB = 0;  // "cache size" of /proc/cpuinfo: the kernel names no level for it
  QStringList features;  // standard, extended, power-management and SVM sets, in this order
};

// The host's processor; read once per host root (CPUID only on the real host).
Processor host();
// Reads anew (no cache).
Processor read();

// CPUID leaves: regs = eax, ebx, ecx, edx. Tests install a fake processor; an empty function
// means "no CPUID" (the default on a fixture host).
using CpuidFunction = std::function<bool(quint32 leaf, quint32 subleaf, std::array<quint32, 4>& regs)>;
void setCpuid(CpuidFunction function);

} // namespace platform::CpuInfo
