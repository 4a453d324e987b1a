#pragma once
// Drive pages written from the published ATA/ACS layouts: IDENTIFY DEVICE, S.M.A.R.T. READ
// DATA and READ THRESHOLDS, each with its checksum; and the same pages in the forms two
// decoders nobody here wrote read (hex words, a tagged blob).
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace drivetest {

struct Identify {
  QString model, serial, firmware;
  QMap<int, quint16> words;  // any other word
};
QByteArray identifyPage(const Identify& spec);

struct Attribute {
  int id = 0;
  int value = 100, worst = 100, threshold = 0;
  quint64 raw = 0;
  int flags = 0x0033;
};
QByteArray smartDataPage(const QList<Attribute>& attributes);
QByteArray thresholdsPage(const QList<Attribute>& attributes);

// 256 hex words, 8 a line, as the kernel's ata_device id file and hdparm --Istdin take them.
QByteArray identifyWords(const QByteArray& page);
// IDFY, SMST (good), SMDT, SMTH entries: big-endian tag and length, then the bytes.
QByteArray atasmartBlob(const QByteArray& identify, const QByteArray& data, const QByteArray& thresholds);

// A desktop HDD, an SSD: pages that tests and benchmarks share.
Identify hddIdentify();
QList<Attribute> hddAttributes(bool failing);
Identify ssdIdentify();
QList<Attribute> ssdAttributes();

} // namespace drivetest
