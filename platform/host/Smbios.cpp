/*
 * Splits the firmware's SMBIOS table into structures and decodes some types into records. parse()
 * walks the raw bytes once and keeps each structure's formatted area and its strings; the record
 * methods then pick structures with ofType and read fields at fixed offsets, counted from the
 * start of the 4-byte header. Fields past a structure's length read as -1 or an empty string, so
 * tables of older versions, with shorter structures, go through the same code. host() keeps the
 * parsed table of the current host root.
 */
#include "platform/host/Smbios.h"

#include "platform/host/HostRoot.h"

#include <QMutex>
#include <QRegularExpression>

namespace platform {

QString Smbios::Structure::string(int offset) const {
  // The field holds a string number, not text. 0 means no string and -1 a missing field; both give
  // an empty result, and number 1 is strings.at(0).
  const int index = byte(offset);
  if (index <= 0 || index > strings.size())
    return {};
  return QString::fromLatin1(strings.at(index - 1)).trimmed();
}

int Smbios::Structure::byte(int offset) const {
  if (offset < 0 || offset >= formatted.size())
    return -1;
  return quint8(formatted.at(offset));
}

int Smbios::Structure::word(int offset) const {
  if (offset < 0 || offset + 2 > formatted.size())
    return -1;
  // Little-endian: the bytes 34 12 give 0x1234.
  return quint8(formatted.at(offset)) | (quint8(formatted.at(offset + 1)) << 8);
}

// The 64-bit result keeps a stored 0xFFFFFFFF apart from the -1 of a missing field.
qint64 Smbios::Structure::dword(int offset) const {
  if (offset < 0 || offset + 4 > formatted.size())
    return -1;
  qint64 v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | quint8(formatted.at(offset + i));
  return v;
}

Smbios Smbios::parse(const QByteArray& table, int major, int minor) {
  Smbios s;
  s.m_major = major;
  s.m_minor = minor;
  const qsizetype n = table.size();
  qsizetype at = 0;
  while (at + 4 <= n) {
    Structure st;
    st.type = quint8(table.at(at));
    const int length = quint8(table.at(at + 1));
    st.handle = quint8(table.at(at + 2)) | (quint8(table.at(at + 3)) << 8);
    // A structure shorter than its header, or one running past the table, ends the walk:
    // nothing after it can be located reliably.
    if (length < 4 || at + length > n)
      break;
    st.formatted = table.mid(at, length);
    qsizetype p = at + length;
    // String set: NUL-terminated strings, ended by an extra NUL (two NULs when empty).
    bool terminated = false;
    // A structure without strings still ends in two NULs. This case has to be taken first, since
    // the loop below would store an empty string for it.
    if (p + 1 < n && table.at(p) == 0 && table.at(p + 1) == 0) {
      p += 2;
      terminated = true;
    } else {
      // Each pass takes one string, and a NUL right behind its terminator closes the set:
      // "ACME\0X1\0\0" gives ACME and X1, and p ends at the next structure's header.
      while (p < n) {
        const qsizetype end = table.indexOf('\0', p);
        if (end < 0)
          break;
        st.strings.append(table.mid(p, end - p));
        p = end + 1;
        if (p < n && table.at(p) == 0) {
          ++p;
          terminated = true;
          break;
        }
      }
    }
    if (!terminated) {
      // Strings without their terminator: keep the numbers, drop the unsure strings.
      st.strings.clear();
      s.m_structures.append(st);
      break;
    }
    s.m_structures.append(st);
    // Type 127 marks the end of the table; bytes after it are not parsed.
    if (st.type == 127)
      break;
    at = p;
  }
  return s;
}

// The lock is held during the read, so callers arriving together share one parse. After the host
// root changes, the next call replaces the cached table, while pointers handed out earlier keep
// the old one alive.
std::shared_ptr<const Smbios> Smbios::host() {
  static QMutex lock;
  static std::shared_ptr<const Smbios> cached;
  static int generation = -1;
  QMutexLocker g(&lock);
  if (cached && generation == HostRoot::generation())
    return cached;
  generation = HostRoot::generation();
  const QByteArray entry = HostRoot::readFile(QStringLiteral("/sys/firmware/dmi/tables/smbios_entry_point"), 64);
  int major = 0, minor = 0;
  // The two entry point formats have anchors of different length, so the version bytes are one
  // position apart. With neither anchor the version stays 0.0.
  if (entry.startsWith("_SM3_") && entry.size() >= 9) {
    major = quint8(entry.at(7));
    minor = quint8(entry.at(8));
  } else if (entry.startsWith("_SM_") && entry.size() >= 8) {
    major = quint8(entry.at(6));
    minor = quint8(entry.at(7));
  }
  const QByteArray table = HostRoot::readFile(QStringLiteral("/sys/firmware/dmi/tables/DMI"), 1 << 20);
  cached = std::make_shared<const Smbios>(parse(table, major, minor));
  return cached;
}

// The pointers lead into m_structures, so they are valid only as long as this object lives and is
// not assigned to.
QList<const Smbios::Structure*> Smbios::ofType(int type) const {
  QList<const Structure*> out;
  for (const Structure& st : m_structures)
    if (st.type == type)
      out.append(&st);
  return out;
}

Smbios::Bios Smbios::bios() const {
  Bios b;
  if (const auto list = ofType(0); !list.isEmpty()) {
    b.vendor = list.first()->string(0x04);
    b.version = list.first()->string(0x05);
    b.releaseDate = list.first()->string(0x08);
  }
  return b;
}

Smbios::System Smbios::system() const {
  System sy;
  if (const auto list = ofType(1); !list.isEmpty()) {
    sy.manufacturer = list.first()->string(0x04);
    sy.product = list.first()->string(0x05);
    sy.serial = list.first()->string(0x07);
  }
  return sy;
}

// Where the table lists several boards, the first one counts; bios() and system() choose in the
// same way.
Smbios::Board Smbios::board() const {
  Board b;
  if (const auto list = ofType(2); !list.isEmpty()) {
    b.manufacturer = list.first()->string(0x04);
    b.product = list.first()->string(0x05);
    b.version = list.first()->string(0x06);
    b.serial = list.first()->string(0x07);
  }
  return b;
}

QList<Smbios::Processor> Smbios::processors() const {
  QList<Processor> out;
  for (const Structure* st : ofType(4)) {
    Processor p;
    p.socket = st->string(0x04);
    p.manufacturer = st->string(0x07);
    p.version = st->string(0x10);
    const int voltage = st->byte(0x11);
    // With bit 7 set, the low seven bits are tenths of a volt: 0x8C is 12, or 1.2 V. Otherwise the
    // bits are flags for 5, 3.3 and 2.9 V, and the first one set in that order wins. Zero, a
    // missing byte or no known flag leaves -1.
    if (voltage > 0) {
      if (voltage & 0x80)
        p.voltageTenths = voltage & 0x7F;
      else if (voltage & 1)
        p.voltageTenths = 50;
      else if (voltage & 2)
        p.voltageTenths = 33;
      else if (voltage & 4)
        p.voltageTenths = 29;
    }
    // qMax turns the -1 of a missing field into 0, here and in the other records.
    p.externalClock = qMax(0, st->word(0x12));
    p.maxSpeed = qMax(0, st->word(0x14));
    p.currentSpeed = qMax(0, st->word(0x16));
    const int status = st->byte(0x18);
    // The sign is tested first because -1 has every bit set and would pass for a populated socket.
    p.populated = status >= 0 && (status & 0x40);
    p.cores = qMax(0, st->byte(0x23));
    p.threads = qMax(0, st->byte(0x25));
    // 0xFF says that the count does not fit one byte and stands in the 16-bit field; if the
    // structure is too short for that field, the result is 0.
    if (p.cores == 0xFF)
      p.cores = qMax(0, st->word(0x2A));
    if (p.threads == 0xFF)
      p.threads = qMax(0, st->word(0x2E));
    out.append(p);
  }
  return out;
}

QList<Smbios::Slot> Smbios::slots() const {
  QList<Slot> out;
  for (const Structure* st : ofType(9))
    out.append({st->string(0x04), qMax(0, st->byte(0x05)), qMax(0, st->byte(0x06)), qMax(0, st->byte(0x07))});
  return out;
}

QList<Smbios::OnBoardDevice> Smbios::onBoardDevices() const {
  QList<OnBoardDevice> out;
  for (const Structure* st : ofType(10)) {
    // After the header come pairs of a type byte and a string number, so a length of 8 holds two
    // devices, at offsets 4 and 6.
    const int count = (st->formatted.size() - 4) / 2;
    for (int i = 0; i < count; ++i) {
      const int type = st->byte(4 + 2 * i);
      OnBoardDevice d;
      // Bit 7 is the enabled flag and the rest the type: 0x83 is an enabled device of type 3.
      d.type = type & 0x7F;
      d.enabled = type & 0x80;
      d.description = st->string(5 + 2 * i);
      out.append(d);
    }
  }
  return out;
}

QList<Smbios::OnBoardDevice> Smbios::onBoardDevicesExtended() const {
  QList<OnBoardDevice> out;
  for (const Structure* st : ofType(41)) {
    // One device per structure here. A missing type byte is handled apart, as masking -1 would
    // give type 127, enabled.
    const int type = st->byte(0x05);
    OnBoardDevice d;
    d.description = st->string(0x04);
    d.type = type < 0 ? 0 : (type & 0x7F);
    d.enabled = type > 0 && (type & 0x80);
    out.append(d);
  }
  return out;
}

QList<Smbios::PortConnector> Smbios::portConnectors() const {
  QList<PortConnector> out;
  // The values follow the member order of PortConnector, both strings first, and not the order of
  // the offsets.
  for (const Structure* st : ofType(8))
    out.append({st->string(0x04), st->string(0x06), qMax(0, st->byte(0x05)), qMax(0, st->byte(0x07)),
                qMax(0, st->byte(0x08))});
  return out;
}

QList<Smbios::MemoryDevice> Smbios::memoryDevices() const {
  QList<MemoryDevice> out;
  for (const Structure* st : ofType(17)) {
    MemoryDevice m;
    m.totalWidth = qMax(0, st->word(0x08));
    m.dataWidth = qMax(0, st->word(0x0A));
    const int size = st->word(0x0C);
    // 0x7FFF refers to the 32-bit size field. 0xFFFF means unknown and, like 0 or a missing field,
    // leaves sizeMB at 0. Otherwise 0x4000 is 16384 MB, and 0x8400 is 1024 KB, so 1 MB.
    if (size == 0x7FFF) {
      m.sizeMB = qMax<qint64>(0, st->dword(0x1C) & 0x7FFFFFFF);
    } else if (size > 0 && size != 0xFFFF) {
      // Bit 15 set: the size is in KB.
      m.sizeMB = (size & 0x8000) ? (size & 0x7FFF) / 1024 : size;
    }
    m.formFactor = qMax(0, st->byte(0x0E));
    m.locator = st->string(0x10);
    m.bankLocator = st->string(0x11);
    m.memoryType = qMax(0, st->byte(0x12));
    int speed = st->word(0x15);
    // 0xFFFF refers to the 32-bit speed field; the configured speed below follows the same scheme
    // with its own pair of offsets.
    if (speed == 0xFFFF)
      speed = int(qMax<qint64>(0, st->dword(0x54)));
    m.speed = qMax(0, speed);
    m.manufacturer = st->string(0x17);
    m.serial = st->string(0x18);
    m.partNumber = st->string(0x1A);
    int configured = st->word(0x20);
    if (configured == 0xFFFF)
      configured = int(qMax<qint64>(0, st->dword(0x58)));
    m.configuredSpeed = qMax(0, configured);
    out.append(m);
  }
  return out;
}

QString Smbios::cimDate(const QString& smbiosDate) {
  // The groups are month, day and year, and are put together year first with zeros filled in:
  // "4/5/99" gives "19990405000000.000000+000".
  static const QRegularExpression re(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})$"));
  const auto m = re.match(smbiosDate.trimmed());
  if (!m.hasMatch())
    return {};
  QString year = m.captured(3);
  if (year.size() == 2)  // the table's older two-digit years are 19xx
    year = QStringLiteral("19") + year;
  return year + m.captured(1).rightJustified(2, u'0') + m.captured(2).rightJustified(2, u'0') +
         QStringLiteral("000000.000000+000");
}

} // namespace platform
