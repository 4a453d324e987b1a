/*
 * Gathers firmware and processor facts of the host and puts them into a RegistryStore as volatile
 * keys of the system hive. The firmware facts come from the SMBIOS tables, or from the kernel's
 * dmi folder when those tables are empty. Small encoders turn each fact into the raw bytes of a
 * registry value, and a fact that is empty gives no value at all. The parent key is put first,
 * then its BIOS subkey, then one numbered subkey for each logical processor.
 */
#include "platform/host/HardwareDescription.h"

#include "platform/HiveFile.h"
#include "platform/RegistryStore.h"
#include "platform/host/CpuInfo.h"
#include "platform/host/HostRoot.h"
#include "platform/host/Smbios.h"

namespace platform::HardwareDescription {
namespace {

RegValue sz(const QString& name, const QString& text) {
  // QString holds UTF-16 units of two bytes, so the byte count is twice size(). The two zero bytes
  // appended next are the terminator, which is part of the stored data.
  QByteArray data(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  data.append(2, '\0');
  return {name, win::REG_SZ, data};
}

RegValue multiSz(const QString& name, const QStringList& items) {
  QByteArray data;
  for (const QString& t : items) {
    data.append(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
    data.append(2, '\0');
  }
  // Each item already ended with its own zero unit; this further one ends the list. A single "A"
  // gives 41 00 00 00 00 00.
  data.append(2, '\0');
  return {name, win::REG_MULTI_SZ, data};
}

RegValue dword(const QString& name, win::DWORD v) {
  QByteArray data(4, '\0');
  // Shifting writes the low byte first whatever the byte order of the host: 3600 (0x0E10) becomes
  // 10 0E 00 00.
  for (int i = 0; i < 4; ++i) data[i] = char((v >> (8 * i)) & 0xFF);
  return {name, win::REG_DWORD, data};
}

} // namespace

void build(RegistryStore& store) {
  const QString base = QStringLiteral("HARDWARE\\DESCRIPTION\\System");
  const auto smbios = Smbios::host();
  Smbios::Bios bios = smbios->bios();
  Smbios::System system = smbios->system();
  Smbios::Board board = smbios->board();
  // The fallback replaces all three structures together, so facts of the two sources are never
  // mixed. The members given as {} stay empty on this path.
  if (smbios->isEmpty()) {
    const QString dmi = QStringLiteral("/sys/class/dmi/id/");
    bios = {HostRoot::readText(dmi + QStringLiteral("bios_vendor")), HostRoot::readText(dmi + QStringLiteral("bios_version")),
            HostRoot::readText(dmi + QStringLiteral("bios_date"))};
    system = {HostRoot::readText(dmi + QStringLiteral("sys_vendor")), HostRoot::readText(dmi + QStringLiteral("product_name")), {}};
    board = {HostRoot::readText(dmi + QStringLiteral("board_vendor")), HostRoot::readText(dmi + QStringLiteral("board_name")),
             HostRoot::readText(dmi + QStringLiteral("board_version")), {}};
  }
  std::vector<RegValue> top{sz(QStringLiteral("Identifier"), QStringLiteral("AT compatible"))};
  if (!bios.releaseDate.isEmpty()) top.push_back(sz(QStringLiteral("SystemBiosDate"), bios.releaseDate));
  if (!bios.version.isEmpty()) top.push_back(multiSz(QStringLiteral("SystemBiosVersion"), {bios.version}));
  store.putVolatileKey(RegistryStore::SystemHive, base, top);

  std::vector<RegValue> biosValues;
  const auto add = [&](const char* name, const QString& v) {
    if (!v.isEmpty()) biosValues.push_back(sz(QLatin1String(name), v));
  };
  add("BIOSVendor", bios.vendor);
  add("BIOSVersion", bios.version);
  add("BIOSReleaseDate", bios.releaseDate);
  add("SystemManufacturer", system.manufacturer);
  add("SystemProductName", system.product);
  add("BaseBoardManufacturer", board.manufacturer);
  add("BaseBoardProduct", board.product);
  add("BaseBoardVersion", board.version);
  store.putVolatileKey(RegistryStore::SystemHive, QString(base + QStringLiteral("\\BIOS")), biosValues);

  const CpuInfo::Processor cpu = CpuInfo::host();
  // Two packages of 8 give the subkeys 0 to 15. The lower bound of 1 still yields one key when the
  // count per package is 0, while the loop condition writes none when no package was found.
  const int logical = qMax(1, cpu.packages * cpu.logicalPerPackage);
  for (int i = 0; i < logical && cpu.packages > 0; ++i) {
    std::vector<RegValue> values;
    if (!cpu.name.isEmpty()) values.push_back(sz(QStringLiteral("ProcessorNameString"), cpu.name));
    if (!cpu.identifier.isEmpty()) values.push_back(sz(QStringLiteral("Identifier"), cpu.identifier));
    if (!cpu.vendor.isEmpty()) values.push_back(sz(QStringLiteral("VendorIdentifier"), cpu.vendor));
    if (cpu.mhz > 0) values.push_back(dword(QStringLiteral("~MHz"), win::DWORD(cpu.mhz)));
    store.putVolatileKey(RegistryStore::SystemHive,
                         QString(base + QStringLiteral("\\CentralProcessor\\") + QString::number(i)), values);
  }
}

} // namespace platform::HardwareDescription
