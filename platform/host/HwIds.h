#pragma once
// Names of PCI and USB devices from Debian's hwdata (pci.ids, usb.ids below the host root).
// Each file is read once per process (per host root) and only the asked IDs are looked up.
#include <QString>

namespace platform::HwIds {

// Vendor name; empty when unknown or the file is missing.
QString pciVendor(quint16 vendor);
QString pciDevice(quint16 vendor, quint16 device);
QString usbVendor(quint16 vendor);
QString usbProduct(quint16 vendor, quint16 product);

// A device as lspci -vmm names it: "<vendor> <device>", falling back to "Device 1234" for an
// unknown device of a known vendor, and to "8086:1234" (as lspci -n) when the vendor is unknown.
QString pciName(quint16 vendor, quint16 device);
QString usbName(quint16 vendor, quint16 product);

} // namespace platform::HwIds
