/*
 * Looks up vendor and device names in the pci.ids and usb.ids text files. The first query loads
 * the file and indexes where each vendor starts; later ones jump to that line, search only its
 * block and remember the answer. The public functions take the lock and call load before any
 * lookup, and the helpers expect both to have been done. A change of the host root discards the
 * text, the index and the answers together.
 */
#include "platform/host/HwIds.h"

#include "platform/host/HostRoot.h"

#include <QHash>
#include <QMutex>

#include <cstring>

namespace platform::HwIds {
namespace {

// One ids file: its text and the answers already found in it.
struct IdsFile {
  int generation = -1;
  bool loaded = false;
  QByteArray text;
  // Offsets into text, so they are valid only as long as that text is not replaced.
  QHash<quint16, qsizetype> vendorLines;  // where each vendor's line begins
  QHash<quint32, QString> vendors;
  QHash<quint64, QString> devices;
};

QMutex g_lock;
IdsFile g_pci;
IdsFile g_usb;

int hexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// One pass over the file: the first line of each vendor, "vvvv  Name" (four lower-case hex
// digits and two spaces at the start of a line). Searching the whole file for every name took
// milliseconds each.
void indexVendors(IdsFile& f) {
  const char* const data = f.text.constData();
  const qsizetype size = f.text.size();
  qsizetype at = 0;
  while (at < size) {
    // The length check keeps the six-byte look-ahead inside the text. Device lines begin with a
    // tab and class lines like "C 03  " with a capital, so hexDigit rejects both.
    if (size - at >= 6 && data[at + 4] == ' ' && data[at + 5] == ' ') {
      int vendor = 0;
      for (int i = 0; i < 4 && vendor >= 0; ++i) {
        const int digit = hexDigit(data[at + i]);
        // "10de" builds up as 1, 16, 269, 4318. A bad digit sets -1, which also ends the loop.
        vendor = digit < 0 ? -1 : vendor * 16 + digit;
      }
      if (vendor >= 0 && !f.vendorLines.contains(quint16(vendor)))
        f.vendorLines.insert(quint16(vendor), at);
    }
    const void* end = std::memchr(data + at, '\n', std::size_t(size - at));
    if (!end)
      break;
    at = static_cast<const char*>(end) - data + 1;
  }
}

void load(IdsFile& f, const char* name) {
  const int gen = HostRoot::generation();
  if (f.loaded && f.generation == gen)
    return;
  f = IdsFile{};
  f.generation = gen;
  // Set even when neither folder has the file, so a missing file is not looked for again until the
  // root changes.
  f.loaded = true;
  for (const char* folder : {"/usr/share/hwdata/", "/usr/share/misc/"}) {
    f.text = HostRoot::readFile(QLatin1String(folder) + QLatin1String(name), 64 << 20);
    if (!f.text.isEmpty())
      break;
  }
  indexVendors(f);
}

// Position of the vendor line "vvvv  Name" at the start of a line, -1 when absent.
qsizetype findVendorLine(const IdsFile& f, quint16 vendor) {
  return f.vendorLines.value(vendor, -1);
}

QString restOfLine(const QByteArray& text, qsizetype at) {
  qsizetype end = text.indexOf('\n', at);
  if (end < 0)
    end = text.size();
  return QString::fromUtf8(text.constData() + at, end - at).trimmed();
}

QString vendorName(IdsFile& f, quint16 vendor) {
  if (auto it = f.vendors.constFind(vendor); it != f.vendors.constEnd())
    return *it;
  const qsizetype at = findVendorLine(f, vendor);
  const QString name = at < 0 ? QString() : restOfLine(f.text, at + 6);
  // An empty name is stored too, so an unknown id costs one search only.
  f.vendors.insert(vendor, name);
  return name;
}

QString deviceName(IdsFile& f, quint16 vendor, quint16 device) {
  // The vendor sits above the 16 device bits: 0x10de and 0x1234 give 0x10de1234, so no two pairs
  // share a key.
  const quint64 key = (quint64(vendor) << 16) | device;
  if (auto it = f.devices.constFind(key); it != f.devices.constEnd())
    return *it;
  QString name;
  qsizetype at = findVendorLine(f, vendor);
  if (at >= 0) {
    // Padded to the file's four digits: device 0x2f is sought as "002f  ", the six characters
    // compared below. The two spaces make sure a whole id column matches.
    const QByteArray want = QByteArray::number(device, 16).rightJustified(4, '0') + "  ";
    // Walk the vendor's block: device lines start with one tab, subsystems with two.
    at = f.text.indexOf('\n', at);
    // at stands on the newline before the line examined. The block ends at the first line that
    // starts with neither a tab nor "#", so the search cannot run into the next vendor's devices.
    while (at >= 0 && at + 1 < f.text.size() && (f.text.at(at + 1) == '\t' || f.text.at(at + 1) == '#')) {
      const qsizetype line = at + 1;
      if (f.text.at(line) == '\t' && line + 1 < f.text.size() && f.text.at(line + 1) != '\t' &&
          f.text.mid(line + 1, 6) == want) {
        // Skips the tab, the four digits and the two spaces.
        name = restOfLine(f.text, line + 7);
        break;
      }
      at = f.text.indexOf('\n', line);
    }
  }
  f.devices.insert(key, name);
  return name;
}

QString hex4(quint16 v) { return QString::number(v, 16).rightJustified(4, u'0'); }

} // namespace

QString pciVendor(quint16 vendor) {
  QMutexLocker lock(&g_lock);
  load(g_pci, "pci.ids");
  return vendorName(g_pci, vendor);
}

QString pciDevice(quint16 vendor, quint16 device) {
  QMutexLocker lock(&g_lock);
  load(g_pci, "pci.ids");
  return deviceName(g_pci, vendor, device);
}

QString usbVendor(quint16 vendor) {
  QMutexLocker lock(&g_lock);
  load(g_usb, "usb.ids");
  return vendorName(g_usb, vendor);
}

QString usbProduct(quint16 vendor, quint16 product) {
  QMutexLocker lock(&g_lock);
  load(g_usb, "usb.ids");
  return deviceName(g_usb, vendor, product);
}

static QString combine(const QString& vendorText, const QString& deviceText, quint16 vendor, quint16 device) {
  // Without a vendor name the device name is not used, and the result is like "10de:1234". With a
  // vendor but no device name it reads like "Vendor Device 1234", so it is never empty.
  if (vendorText.isEmpty())
    return hex4(vendor) + u':' + hex4(device);
  return vendorText + u' ' + (deviceText.isEmpty() ? QStringLiteral("Device ") + hex4(device) : deviceText);
}

QString pciName(quint16 vendor, quint16 device) {
  // Each of the two lookups takes and releases the lock itself. Holding it here would deadlock, as
  // the mutex is not recursive.
  return combine(pciVendor(vendor), pciDevice(vendor, device), vendor, device);
}

QString usbName(quint16 vendor, quint16 product) {
  return combine(usbVendor(vendor), usbProduct(vendor, product), vendor, product);
}

} // namespace platform::HwIds
