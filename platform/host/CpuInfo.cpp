/*
 * Builds a description of the processor from three sources that fill each other's gaps. The text
 * of /proc/cpuinfo gives name, clock and counts, and CPUID gives family, model, stepping and
 * features, with the cpuinfo values standing in when CPUID does not answer. Cache sizes come from
 * the kernel's cache folders first, and CPUID then fills only the slots still at size 0, so that
 * order matters. The CPUID source can be replaced by a function kept under a lock. A cached copy
 * is handed out until the generation of the host root changes.
 */
#include "platform/host/CpuInfo.h"

#include "platform/host/HostRoot.h"

#include <QMutex>
#include <QSet>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform::CpuInfo {
namespace {

// The values index the register array of a CPUID answer, so their order has to stay eax, ebx, ecx,
// edx.
enum Reg { EAX, EBX, ECX, EDX };
// One feature, findable in two ways: as a bit of a CPUID register, or by its flag word when there
// is no CPUID. Table order is the order of the resulting feature list.
struct Feature {
  quint32 leaf;
  Reg reg;
  int bit;
  const char* name;
  const char* flag;  // the kernel's name in /proc/cpuinfo
};

// The four sets: standard (leaf 1), extended (0x80000001), power management (0x80000007), SVM.
const Feature kFeatures[] = {
    {1, EDX, 0, "FPU", "fpu"}, {1, EDX, 1, "VME", "vme"}, {1, EDX, 2, "DE", "de"},
    {1, EDX, 3, "PSE", "pse"}, {1, EDX, 4, "TSC", "tsc"}, {1, EDX, 5, "MSR", "msr"},
    {1, EDX, 6, "PAE", "pae"}, {1, EDX, 7, "MCE", "mce"}, {1, EDX, 8, "CX8", "cx8"},
    {1, EDX, 9, "APIC", "apic"}, {1, EDX, 11, "SEP", "sep"}, {1, EDX, 12, "MTRR", "mtrr"},
    {1, EDX, 13, "PGE", "pge"}, {1, EDX, 14, "MCA", "mca"}, {1, EDX, 15, "CMOV", "cmov"},
    {1, EDX, 16, "PAT", "pat"}, {1, EDX, 17, "PSE36", "pse36"}, {1, EDX, 18, "PSN", "pn"},
    {1, EDX, 19, "CLFSH", "clflush"}, {1, EDX, 21, "DS", "dts"}, {1, EDX, 22, "ACPI", "acpi"},
    {1, EDX, 23, "MMX", "mmx"}, {1, EDX, 24, "FXSR", "fxsr"}, {1, EDX, 25, "SSE", "sse"},
    {1, EDX, 26, "SSE2", "sse2"}, {1, EDX, 27, "SS", "ss"}, {1, EDX, 28, "HTT", "ht"},
    {1, EDX, 29, "TM", "tm"}, {1, EDX, 30, "IA64", "ia64"}, {1, EDX, 31, "PBE", "pbe"},
    {1, ECX, 0, "SSE3", "pni"}, {1, ECX, 1, "PCLMULQDQ", "pclmulqdq"}, {1, ECX, 2, "DTES64", "dtes64"},
    {1, ECX, 3, "MONITOR", "monitor"}, {1, ECX, 4, "DS-CPL", "ds_cpl"}, {1, ECX, 5, "VMX", "vmx"},
    {1, ECX, 6, "SMX", "smx"}, {1, ECX, 7, "EST", "est"}, {1, ECX, 8, "TM2", "tm2"},
    {1, ECX, 9, "SSSE3", "ssse3"}, {1, ECX, 10, "CNXT-ID", "cid"}, {1, ECX, 12, "FMA", "fma"},
    {1, ECX, 13, "CX16", "cx16"}, {1, ECX, 14, "XTPR", "xtpr"}, {1, ECX, 15, "PDCM", "pdcm"},
    {1, ECX, 17, "PCID", "pcid"}, {1, ECX, 18, "DCA", "dca"}, {1, ECX, 19, "SSE4.1", "sse4_1"},
    {1, ECX, 20, "SSE4.2", "sse4_2"}, {1, ECX, 21, "X2APIC", "x2apic"}, {1, ECX, 22, "MOVBE", "movbe"},
    {1, ECX, 23, "POPCNT", "popcnt"}, {1, ECX, 24, "TSC-DEADLINE", "tsc_deadline_timer"},
    {1, ECX, 25, "AES", "aes"}, {1, ECX, 26, "XSAVE", "xsave"}, {1, ECX, 28, "AVX", "avx"},
    {1, ECX, 29, "F16C", "f16c"}, {1, ECX, 30, "RDRAND", "rdrand"}, {1, ECX, 31, "HYPERVISOR", "hypervisor"},
    {0x80000001, EDX, 11, "SYSCALL", "syscall"}, {0x80000001, EDX, 20, "NX", "nx"},
    {0x80000001, EDX, 22, "MMXEXT", "mmxext"}, {0x80000001, EDX, 25, "FFXSR", "fxsr_opt"},
    {0x80000001, EDX, 26, "PAGE1GB", "pdpe1gb"}, {0x80000001, EDX, 27, "RDTSCP", "rdtscp"},
    {0x80000001, EDX, 29, "LM", "lm"}, {0x80000001, EDX, 30, "3DNOWEXT", "3dnowext"},
    {0x80000001, EDX, 31, "3DNOW", "3dnow"}, {0x80000001, ECX, 0, "LAHF-LM", "lahf_lm"},
    {0x80000001, ECX, 1, "CMP-LEGACY", "cmp_legacy"}, {0x80000001, ECX, 2, "SVM", "svm"},
    {0x80000001, ECX, 3, "EXTAPIC", "extapic"}, {0x80000001, ECX, 4, "CR8-LEGACY", "cr8_legacy"},
    {0x80000001, ECX, 5, "ABM", "abm"}, {0x80000001, ECX, 6, "SSE4A", "sse4a"},
    {0x80000001, ECX, 7, "MISALIGNSSE", "misalignsse"}, {0x80000001, ECX, 8, "3DNOWPREFETCH", "3dnowprefetch"},
    {0x80000001, ECX, 9, "OSVW", "osvw"}, {0x80000001, ECX, 10, "IBS", "ibs"}, {0x80000001, ECX, 11, "XOP", "xop"},
    {0x80000001, ECX, 12, "SKINIT", "skinit"}, {0x80000001, ECX, 13, "WDT", "wdt"},
    {0x80000001, ECX, 15, "LWP", "lwp"}, {0x80000001, ECX, 16, "FMA4", "fma4"}, {0x80000001, ECX, 17, "TCE", "tce"},
    {0x80000001, ECX, 21, "TBM", "tbm"}, {0x80000001, ECX, 22, "TOPOEXT", "topoext"},
    {0x80000007, EDX, 0, "TS", "ts"}, {0x80000007, EDX, 1, "FID", "fid"}, {0x80000007, EDX, 2, "VID", "vid"},
    {0x80000007, EDX, 3, "TTP", "ttp"}, {0x80000007, EDX, 4, "HTC", "tm"}, {0x80000007, EDX, 5, "STC", "stc"},
    {0x80000007, EDX, 6, "100MHZSTEPS", "100mhzsteps"}, {0x80000007, EDX, 7, "HWPSTATE", "hw_pstate"},
    {0x80000007, EDX, 8, "TSC-INVARIANT", "nonstop_tsc"}, {0x80000007, EDX, 9, "CPB", "cpb"},
    {0x8000000A, EDX, 0, "NPT", "npt"}, {0x8000000A, EDX, 1, "LBRV", "lbrv"},
    {0x8000000A, EDX, 2, "SVML", "svm_lock"}, {0x8000000A, EDX, 3, "NRIPS", "nrip_save"},
    {0x8000000A, EDX, 4, "TSCRATEMSR", "tsc_scale"}, {0x8000000A, EDX, 5, "VMCBCLEAN", "vmcb_clean"},
    {0x8000000A, EDX, 6, "FLUSHBYASID", "flushbyasid"}, {0x8000000A, EDX, 7, "DECODEASSISTS", "decodeassists"},
    {0x8000000A, EDX, 10, "PAUSEFILTER", "pausefilter"}, {0x8000000A, EDX, 12, "PFTHRESHOLD", "pfthreshold"},
    {0x8000000A, EDX, 13, "AVIC", "avic"}, {0x8000000A, EDX, 16, "VGIF", "vgif"},
};

// Guards the two variables below. The function is copied out under the lock and called after its
// release, so a slow or reentrant source does not hold it.
QMutex g_lock;
CpuidFunction g_fake;
bool g_fakeSet = false;

bool realCpuid(quint32 leaf, quint32 sub, std::array<quint32, 4>& r) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // The compiler's helper first checks the leaf against the highest one the processor supports and
  // returns 0 beyond it. r is then left as it was.
  if (!__get_cpuid_count(leaf, sub, &a, &b, &c, &d))
    return false;
  r = {a, b, c, d};
  return true;
#else
  Q_UNUSED(leaf); Q_UNUSED(sub); Q_UNUSED(r);
  return false;
#endif
}

// The CPUID source for this read: a test's fake, the real instruction on the real host, or none.
CpuidFunction cpuidSource() {
  QMutexLocker lock(&g_lock);
  // An installed function wins on the real host too, so the result does not depend on the machine
  // it runs on.
  if (g_fakeSet)
    return g_fake;
  if (HostRoot::isRealHost())
    return realCpuid;
  // The empty function makes read() fall back to the flags of /proc/cpuinfo.
  return {};
}

// Leaves out what is unknown: ways of 0 drops the associativity and a line of 0 drops the line
// size. Negative ways, or 0xFFFF, mean fully associative. With 32, 8 and 64 the text is "32 KB,
// 8-way set associative, 64 byte line size".
QString cacheText(qint64 kb, int ways, int line) {
  QString text = QString::number(kb) + QStringLiteral(" KB");
  if (ways == 0xFFFF || ways < 0)
    text += QStringLiteral(", fully associative");
  else if (ways > 0)
    text += QStringLiteral(", ") + QString::number(ways) + QStringLiteral("-way set associative");
  if (line > 0)
    text += QStringLiteral(", ") + QString::number(line) + QStringLiteral(" byte line size");
  return text;
}

// A number with K or with no suffix is taken as KB, and M multiplies by 1024, so "8M" gives 8192.
// Text that is no number gives 0, which the caller treats as no cache.
qint64 sizeToKB(const QString& text) {
  // "32K", "1024K", "8M"
  if (text.isEmpty())
    return 0;
  QString t = text.trimmed();
  qint64 mul = 1;
  if (t.endsWith(u'K')) t.chop(1);
  else if (t.endsWith(u'M')) { t.chop(1); mul = 1024; }
  bool ok = false;
  const qint64 v = t.toLongLong(&ok);
  return ok ? v * mul : 0;
}

// Looks at the first logical processor only and takes its caches as those of the whole processor.
// Levels 2 and 3 are taken whatever their type, while level 1 is split into code and data.
void cachesFromSys(Processor& p) {
  const QString base = QStringLiteral("/sys/devices/system/cpu/cpu0/cache/");
  for (const QString& index : HostRoot::list(base)) {
    if (!index.startsWith(u"index"))
      continue;
    const QString dir = base + index + u'/';
    const int level = int(HostRoot::readNumber(dir + QStringLiteral("level"), 0));
    const QString type = HostRoot::readText(dir + QStringLiteral("type"));
    const qint64 kb = sizeToKB(HostRoot::readText(dir + QStringLiteral("size")));
    // Skipping an entry without a size keeps its slot at 0, which lets cachesFromCpuid fill it
    // later.
    if (kb <= 0)
      continue;
    const Cache c{kb, cacheText(kb, int(HostRoot::readNumber(dir + QStringLiteral("ways_of_associativity"), 0)),
                                int(HostRoot::readNumber(dir + QStringLiteral("coherency_line_size"), 0)))};
    if (level == 1 && type == u"Instruction") p.l1Code = c;
    else if (level == 1 && type == u"Data") p.l1Data = c;
    else if (level == 2) p.l2 = c;
    else if (level == 3) p.l3 = c;
  }
}

// Deterministic cache parameters: leaf 4 (Intel) or 0x8000001D (AMD).
void cachesFromCpuid(Processor& p, const CpuidFunction& cpuid, bool amd) {
  const quint32 leaf = amd ? 0x8000001D : 4;
  std::array<quint32, 4> r{};
  // The basic and extended leaves each have their own maximum, reported by leaf 0 and leaf
  // 0x80000000. If the cache leaf lies beyond it, the caches stay as they are.
  if (amd) {
    if (!cpuid(0x80000000, 0, r) || r[EAX] < leaf) return;
  } else {
    if (!cpuid(0, 0, r) || r[EAX] < leaf) return;
  }
  // Each subleaf describes one cache and type 0 ends the list. The bound of 16 ends the loop even
  // for a source that never reports type 0.
  for (quint32 sub = 0; sub < 16; ++sub) {
    if (!cpuid(leaf, sub, r)) break;
    const int type = r[EAX] & 0x1F;
    if (type == 0) break;
    const int level = (r[EAX] >> 5) & 7;
    const bool fully = r[EAX] & (1u << 9);
    // These fields hold the count minus one, hence each + 1. Fields of 7 ways, 0 partitions, 63
    // line bytes and 63 sets mean 8 * 1 * 64 * 64 = 32768 bytes, or 32 KB.
    const int ways = int((r[EBX] >> 22) & 0x3FF) + 1;
    const int partitions = int((r[EBX] >> 12) & 0x3FF) + 1;
    const int line = int(r[EBX] & 0xFFF) + 1;
    const qint64 sets = qint64(r[ECX]) + 1;
    const qint64 kb = qint64(ways) * partitions * line * sets / 1024;
    const Cache c{kb, cacheText(kb, fully ? -1 : ways, line)};
    // A slot that already has a size is kept, so the kernel's figures win, and so does the first
    // of several matching subleaves.
    if (level == 1 && type == 2) { if (!p.l1Code.sizeKB) p.l1Code = c; }
    else if (level == 1 && type == 1) { if (!p.l1Data.sizeKB) p.l1Data = c; }
    else if (level == 2) { if (!p.l2.sizeKB) p.l2 = c; }
    else if (level == 3) { if (!p.l3.sizeKB) p.l3 = c; }
  }
}

} // namespace

// An empty function removes the installed one and brings back the default source. A result already
// cached by host() is not dropped here; read() sees the change at once.
void setCpuid(CpuidFunction function) {
  QMutexLocker lock(&g_lock);
  g_fake = std::move(function);
  // Tests g_fake and not the parameter, whose content has just been moved away.
  g_fakeSet = bool(g_fake);
}

Processor read() {
  Processor p;
  // /proc/cpuinfo: one block per logical processor.
  const QString text = QString::fromUtf8(HostRoot::readFile(QStringLiteral("/proc/cpuinfo")));
  QSet<QString> packages;
  int logical = 0;
  QString flags;
  int cpuFamily = -1, cpuModel = -1, cpuStepping = -1;
  for (const QString& line : text.split(u'\n')) {
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0) continue;
    const QString key = line.left(colon).trimmed();
    const QString value = line.mid(colon + 1).trimmed();
    // The processor line opens each block, so logical is 1 throughout the first block. The fields
    // tied to it are taken from there only, while processors and package ids are gathered over all
    // blocks.
    if (key == u"processor") ++logical;
    else if (key == u"physical id") packages.insert(value);
    else if (logical == 1 && key == u"model name") p.name = value;
    else if (logical == 1 && key == u"vendor_id") p.vendor = value;
    else if (logical == 1 && key == u"cpu MHz") p.mhz = int(std::lround(value.toDouble()));
    else if (logical == 1 && key == u"cpu cores") p.coresPerPackage = value.toInt();
    else if (logical == 1 && key == u"siblings") p.logicalPerPackage = value.toInt();
    else if (logical == 1 && key == u"flags") flags = value;
    else if (logical == 1 && key == u"cpu family") cpuFamily = value.toInt();
    else if (logical == 1 && key == u"model") cpuModel = value.toInt();
    else if (logical == 1 && key == u"stepping") cpuStepping = value.toInt();
    else if (logical == 1 && key == u"cache size") p.cacheSizeKB = value.section(u' ', 0, 0).toLongLong();
  }
  // Without any physical id, a host that lists processors counts as one package. With no
  // processors listed the count stays 0, which also keeps the division below from running.
  p.packages = packages.isEmpty() ? (logical > 0 ? 1 : 0) : int(packages.size());
  // Assumes the logical processors are spread evenly: 8 of them in 2 packages give 4 each. If the
  // core count is missing too, every logical processor counts as a core.
  if (p.logicalPerPackage == 0 && p.packages > 0) p.logicalPerPackage = logical / p.packages;
  if (p.coresPerPackage == 0) p.coresPerPackage = p.logicalPerPackage;

  // Each leaf asked once: on a virtual machine every CPUID is a trip to the hypervisor, and the
  // feature table asks the same few leaves over a hundred times.
  const CpuidFunction source = cpuidSource();
  // An empty optional records that the source refused this leaf, so a refusal is not asked again
  // either. The subleaf is part of the key because the cache leaves answer differently for each
  // one.
  std::map<std::pair<quint32, quint32>, std::optional<std::array<quint32, 4>>> asked;
  // Captures source and asked by reference, so this function must not outlive the call to read().
  const CpuidFunction cpuid = !source ? CpuidFunction() : CpuidFunction([&](quint32 leaf, quint32 sub, std::array<quint32, 4>& regs) {
    auto [it, fresh] = asked.try_emplace({leaf, sub});
    if (fresh) {
      std::array<quint32, 4> got{};
      if (source(leaf, sub, got)) it->second = got;
    }
    if (!it->second) return false;
    regs = *it->second;
    return true;
  });
  std::array<quint32, 4> r{};
  QSet<quint32> present;  // leaf << 8 | reg << 5 | bit
  bool haveCpuid = cpuid && cpuid(1, 0, r);
  if (haveCpuid) {
    const quint32 eax = r[EAX];
    p.stepping = int(eax & 0xF);
    p.model = int((eax >> 4) & 0xF);
    const int baseFamily = int((eax >> 8) & 0xF);
    // The extended family is added only when the base family is 15: base 15 with extended 8 gives
    // 23.
    p.family = baseFamily == 0xF ? baseFamily + int((eax >> 20) & 0xFF) : baseFamily;
    // The extended model becomes the high four bits, for families 6 and 15 only. An eax of 0x906EA
    // gives stepping 10, base model 14, family 6 and extended model 9, so 9 * 16 + 14 = 158.
    p.extendedModel = (baseFamily == 6 || baseFamily == 0xF) ? (int((eax >> 16) & 0xF) << 4) + p.model : p.model;
    std::array<quint32, 4> v{};
    if (cpuid(0, 0, v) && p.vendor.isEmpty()) {
      char name[13] = {};
      // The vendor text lies in EBX, EDX, ECX, in that order. The thirteenth byte stays zero and
      // ends the string.
      memcpy(name, &v[EBX], 4); memcpy(name + 4, &v[EDX], 4); memcpy(name + 8, &v[ECX], 4);
      p.vendor = QString::fromLatin1(name);
    }
    std::array<quint32, 4> ext{};
    // A refused query gives 0, which makes the loop skip all extended leaves. Some processors
    // answer a leaf beyond their maximum with unrelated data, so it must not be read.
    const quint32 maxExt = cpuid(0x80000000, 0, ext) ? ext[EAX] : 0;
    for (const Feature& f : kFeatures) {
      if (f.leaf >= 0x80000000 && f.leaf > maxExt) continue;
      std::array<quint32, 4> regs{};
      if (!cpuid(f.leaf, 0, regs)) continue;
      // SVM leaves mean nothing without SVM.
      if (f.leaf == 0x8000000A) {
        std::array<quint32, 4> e1{};
        if (!cpuid(0x80000001, 0, e1) || !(e1[ECX] & 4)) continue;
      }
      if (regs[f.reg] & (1u << f.bit)) p.features.append(QLatin1String(f.name));
    }
  } else {
    p.family = cpuFamily;
    p.extendedModel = cpuModel;
    // The kernel's model number already has the extended part folded in, so the base model is its
    // low four bits: 158 gives 14. An unknown model stays -1.
    p.model = cpuModel < 0 ? -1 : (cpuModel & 0xF);
    p.stepping = cpuStepping;
    const QStringList have = flags.split(u' ', Qt::SkipEmptyParts);
    const QSet<QString> set(have.begin(), have.end());
    for (const Feature& f : kFeatures)
      if (set.contains(QLatin1String(f.flag))) p.features.append(QLatin1String(f.name));
  }
  p.features.removeDuplicates();

  cachesFromSys(p);
  if (haveCpuid)
    cachesFromCpuid(p, cpuid, p.vendor == u"AuthenticAMD" || p.vendor == u"HygonGenuine");

  // With no family known the identifier stays empty. Any vendor other than GenuineIntel gets the
  // AMD64 prefix.
  if (p.family >= 0) {
    const QString arch = p.vendor == u"GenuineIntel" ? QStringLiteral("Intel64") : QStringLiteral("AMD64");
    p.identifier = arch + QStringLiteral(" Family ") + QString::number(p.family) + QStringLiteral(" Model ") +
                   QString::number(p.extendedModel) + QStringLiteral(" Stepping ") + QString::number(p.stepping);
  }
  return p;
}

Processor host() {
  static QMutex lock;
  static std::unique_ptr<Processor> cached;
  static int generation = -1;
  // Held during the read as well, so callers arriving together wait for one read. They get copies,
  // which a later refresh cannot change.
  QMutexLocker g(&lock);
  if (!cached || generation != HostRoot::generation()) {
    cached = std::make_unique<Processor>(read());
    generation = HostRoot::generation();
  }
  return *cached;
}

} // namespace platform::CpuInfo
