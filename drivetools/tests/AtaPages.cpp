/*
 * Builds 512-byte ATA pages from small specs and repackages finished pages for other decoders. A
 * page starts zeroed, is filled through the word and text helpers and is sealed last, because the
 * checksum covers every byte before it. The repackaging functions take a finished page and change
 * only its form: hex text for one reader, tagged entries for the other. The sample drives at the
 * end are plain specs, so a test can alter a copy before a page is built from it.
 */
#include "AtaPages.h"

namespace drivetest {
namespace {

void putWord(QByteArray& page, int word, quint16 v) {
  page[word * 2] = char(v & 0xff);
  page[word * 2 + 1] = char(v >> 8);
}

// ATA strings: blank-padded, two characters per word, first one in the high byte.
void putText(QByteArray& page, int word, int words, const QString& text) {
  // Padding and cutting to exactly words * 2 characters keeps both at() calls in range. Firmware
  // "CC47" over 4 words becomes "CC47" plus four blanks and is stored as "CC74" plus four blanks.
  QByteArray t = text.toLatin1().leftJustified(words * 2, ' ', true);
  for (int i = 0; i < words; ++i) {
    page[(word + i) * 2] = t.at(i * 2 + 1);
    page[(word + i) * 2 + 1] = t.at(i * 2);
  }
}

void sealChecksum(QByteArray& page) {
  quint8 sum = 0;
  for (int i = 0; i < 511; ++i) sum = quint8(sum + quint8(page.at(i)));
  // Makes all 512 bytes add up to 0 modulo 256: a sum of 0x30 gives 0xD0, and a sum of 0 gives
  // 0x100, which the cast turns into 0. A byte changed after this breaks the page.
  page[511] = char(quint8(0x100 - sum));
}

void putBe32(QByteArray& out, quint32 v) {
  out.append(char(v >> 24));
  out.append(char(v >> 16));
  out.append(char(v >> 8));
  out.append(char(v));
}

} // namespace

QByteArray identifyPage(const Identify& spec) {
  QByteArray page(512, '\0');
  putWord(page, 0, 0x0040);
  putText(page, 10, 10, spec.serial);
  putText(page, 23, 4, spec.firmware);
  putText(page, 27, 20, spec.model);
  putWord(page, 49, 0x0300);   // DMA and LBA
  putWord(page, 53, 0x0007);
  putWord(page, 60, 0xFFFF);   // 28-bit capacity
  putWord(page, 61, 0x0FFF);
  // Runs after the defaults, so a word given in the spec replaces them, even inside the texts.
  // Keys must stay within 0 to 255; word 255 is overwritten by the signature and checksum below.
  for (auto it = spec.words.cbegin(); it != spec.words.cend(); ++it) putWord(page, it.key(), it.value());
  page[510] = char(0xA5);      // integrity word: signature, then the checksum byte
  sealChecksum(page);
  return page;
}

QByteArray smartDataPage(const QList<Attribute>& attributes) {
  QByteArray page(512, '\0');
  putWord(page, 0, 0x0010);
  // Thirty entries of 12 bytes fill bytes 2 to 361 and end just before the status bytes set below.
  // Further attributes are dropped.
  for (int k = 0; k < attributes.size() && k < 30; ++k) {
    const Attribute& a = attributes.at(k);
    const int o = 2 + k * 12;
    page[o] = char(a.id);
    page[o + 1] = char(a.flags & 0xff);
    page[o + 2] = char(a.flags >> 8);
    page[o + 3] = char(a.value);
    page[o + 4] = char(a.worst);
    // Raw values are stored lowest byte first and cut to 48 bits: 0x0100000001 puts a 1 at o + 5
    // and another at o + 9.
    for (int i = 0; i < 6; ++i) page[o + 5 + i] = char((a.raw >> (8 * i)) & 0xff);
  }
  page[362] = char(0x82);  // off-line data collection: completed
  page[367] = char(0x5B);  // off-line capability
  page[368] = char(0x03);  // S.M.A.R.T. capability word
  page[370] = char(0x01);  // error logging
  page[372] = char(2);     // short self-test minutes
  page[373] = char(120);   // extended self-test minutes
  sealChecksum(page);
  return page;
}

QByteArray thresholdsPage(const QList<Attribute>& attributes) {
  QByteArray page(512, '\0');
  putWord(page, 0, 0x0010);
  // Uses the same slot numbering as smartDataPage, so the same list gives matching ids at the same
  // offset in both pages.
  for (int k = 0; k < attributes.size() && k < 30; ++k) {
    page[2 + k * 12] = char(attributes.at(k).id);
    page[3 + k * 12] = char(attributes.at(k).threshold);
  }
  sealChecksum(page);
  return page;
}

QByteArray identifyWords(const QByteArray& page) {
  QByteArray out;
  for (int w = 0; w < 256; ++w) {
    // The quint8 casts keep bytes of 0x80 and above from being sign-extended into the high half of
    // the word.
    const quint16 v = quint16(quint8(page.at(w * 2)) | (quint8(page.at(w * 2 + 1)) << 8));
    out += QByteArray::number(v, 16).rightJustified(4, '0');
    out += (w % 8 == 7) ? '\n' : ' ';
  }
  return out;
}

QByteArray atasmartBlob(const QByteArray& identify, const QByteArray& data, const QByteArray& thresholds) {
  QByteArray out;
  const auto entry = [&](const char* tag, const QByteArray& bytes) {
    putBe32(out, quint32(quint8(tag[0])) << 24 | quint32(quint8(tag[1])) << 16 | quint32(quint8(tag[2])) << 8 | quint8(tag[3]));
    // The length counts the payload only: a 512-byte page takes 520 bytes in the blob.
    putBe32(out, quint32(bytes.size()));
    out += bytes;
  };
  entry("IDFY", identify);
  QByteArray good;
  putBe32(good, 1);
  entry("SMST", good);
  entry("SMDT", data);
  entry("SMTH", thresholds);
  return out;
}

Identify hddIdentify() {
  Identify id;
  id.model = QStringLiteral("ST1000DM003-1CH162");
  id.serial = QStringLiteral("Z1D5K3QX");
  id.firmware = QStringLiteral("CC47");
  // The map sorts by word number, so the listing order does not matter. The OR in word 86 turns
  // 0xBC41 into 0xBE41.
  id.words = {{21, 0x4000}, {80, 0x01F0}, {81, 0x0029}, {82, 0x746B}, {83, 0x7E09 | (1 << 9) | (1 << 3)},
              {84, 0x6163}, {85, 0x7469}, {86, 0xBC41 | (1 << 9)}, {87, 0x6163}, {88, 0x207F}, {91, 0x80FE},
              {94, 0x80FE}, {76, 0x150E}, {108, 0x5000}, {109, 0xC500}, {110, 0x6A4B}, {111, 0x3C21}};
  return id;
}

QList<Attribute> hddAttributes(bool failing) {
  // Fields are id, value, worst, threshold and raw; flags keep their default. Failing changes only
  // attribute 5: its value 30 falls below the threshold 36 and its raw count becomes 1800.
  return {{1, 117, 99, 6, 158000000},
          {3, 96, 96, 0, 0},
          {4, 100, 100, 20, 1234},
          {5, failing ? 30 : 100, failing ? 30 : 100, 36, failing ? 1800 : 0},
          {7, 84, 60, 30, 0x0100000001ull},
          {9, 77, 77, 0, 20452},
          {10, 100, 100, 97, 0},
          {12, 99, 99, 20, 1517},
          {194, 38, 52, 0, 38 | (14ull << 16)},
          {197, 100, 100, 0, 0},
          {199, 200, 200, 0, 0}};
}

Identify ssdIdentify() {
  Identify id;
  id.model = QStringLiteral("Samsung SSD 860 EVO 500GB");
  id.serial = QStringLiteral("S3Z1NB0K123456A");
  id.firmware = QStringLiteral("RVT04B6Q");
  id.words = {{80, 0x07F0}, {81, 0x005E}, {84, 0x4063}, {88, 0x407F}, {169, 0x0001}, {217, 0x0001}};
  return id;
}

QList<Attribute> ssdAttributes() {
  return {{5, 100, 100, 10, 0}, {9, 99, 99, 0, 3310}, {12, 99, 99, 0, 431}, {177, 99, 99, 0, 6},
          {179, 100, 100, 10, 0}, {190, 68, 52, 0, 32}, {241, 99, 99, 0, 6182384190ull}};
}

} // namespace drivetest
