#pragma once
// Hosts written by the test: a folder with the /sys, /proc and /usr/share files the layer
// reads, made the host root while the object lives.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace sysinfotest {

// An SMBIOS table assembled structure by structure in the published layout.
struct SmbiosBuilder {
  QByteArray table;
  int handle = 0;
  // formatted: the bytes after the 4-byte header; strings: the string set (1-based).
  SmbiosBuilder& add(int type, const QByteArray& formatted, const QStringList& strings = {});
  SmbiosBuilder& end();
};

QByteArray le16(int v);
QByteArray le32(qint64 v);

class FixtureHost {
public:
  FixtureHost();
  ~FixtureHost();
  QString root() const { return m_dir.path(); }

  void write(const QString& absolute, const QByteArray& content) const;
  // A symbolic link at absolute pointing to target (relative as sysfs links are).
  void link(const QString& absolute, const QString& target) const;
  void remove(const QString& absolute) const;
  void setAddresses(const QHash<QString, QStringList>& addresses) const;

  // A desktop: SATA SSD, NVMe, USB stick, one GPU, two NICs, an SMBIOS table.
  void buildDesktop() const;
  // A virtual machine like CI's: virtio only, no DMI, display or USB, no hwdata.
  void buildVirtualMachine() const;

  static QByteArray desktopSmbios();

private:
  QTemporaryDir m_dir;
};

} // namespace sysinfotest
