#pragma once
// HKLM\HARDWARE\DESCRIPTION\System as Windows (and Wine) build it at boot: the processors and
// the firmware's facts, as volatile keys from the host, put into a machine when it opens and
// never saved into its hive.
namespace platform {
class RegistryStore;
}

namespace platform::HardwareDescription {

void build(RegistryStore& store);

} // namespace platform::HardwareDescription
