#pragma once
// Reader of the SMBIOS structure table in the format DMTF publishes: the table the firmware
// hands to the kernel (/sys/firmware/dmi/tables below the host root), split into structures
// and decoded into the records Windows reports. A damaged table (lengths past the end,
// strings without terminator, structures shorter than their header) yields what can be read
// and empty fields for the rest.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace platform {

class Smbios {
public:
  struct Structure {
    int type = 0;
    int handle = 0;
    QByteArray formatted;      // the formatted area including the 4-byte header
    QList<QByteArray> strings; // string set, 1-based in the structure

    // The string a byte at offset refers to; empty when out of range.
    QString string(int offset) const;
    // -1 when the field lies past the structure's length.
    int byte(int offset) const;
    int word(int offset) const;
    qint64 dword(int offset) const;
  };

  struct Bios { QString vendor, version, releaseDate; };  // releaseDate as the table has it: mm/dd/yyyy
  struct System { QString manufacturer, product, serial; };
  struct Board { QString manufacturer, product, version, serial; };
  struct Processor {
    QString socket, manufacturer, version;
    int voltageTenths = -1;  // volts x 10; -1 unknown
    int maxSpeed = 0, currentSpeed = 0, externalClock = 0;  // MHz
    int cores = 0, threads = 0;
    bool populated = false;
  };
  struct Slot { QString designation; int type = 0, dataWidth = 0, currentUsage = 0; };
  struct OnBoardDevice { QString description; int type = 0; bool enabled = false; };
  struct PortConnector { QString internalReference, externalReference; int internalType = 0, externalType = 0, portType = 0; };
  struct MemoryDevice {
    QString locator, bankLocator, manufacturer, serial, partNumber;
    qint64 sizeMB = 0;  // 0: no module fitted
    int formFactor = 0, memoryType = 0, speed = 0, configuredSpeed = 0, dataWidth = 0, totalWidth = 0;
  };

  Smbios() = default;
  // Splits a raw table. Never fails: what cannot be read is left out.
  static Smbios parse(const QByteArray& table, int major = 3, int minor = 0);
  // The host's table, read once per host root; empty when the firmware tables are unreadable.
  static std::shared_ptr<const Smbios> host();

  bool isEmpty() const { return m_structures.isEmpty(); }
  int versionMajor() const { return m_major; }
  int versionMinor() const { return m_minor; }
  const QList<Structure>& structures() const { return m_structures; }
  QList<const Structure*> ofType(int type) const;

  Bios bios() const;
  System system() const;
  Board board() const;
  QList<Processor> processors() const;
  QList<Slot> slots() const;
  QList<OnBoardDevice> onBoardDevices() const;          // type 10
  QList<OnBoardDevice> onBoardDevicesExtended() const;  // type 41
  QList<PortConnector> portConnectors() const;
  QList<MemoryDevice> memoryDevices() const;

  // "04/15/2023" -> "20230415000000.000000+000"; empty when not a date.
  static QString cimDate(const QString& smbiosDate);

private:
  QList<Structure> m_structures;
  int m_major = 0, m_minor = 0;
};

} // namespace platform
