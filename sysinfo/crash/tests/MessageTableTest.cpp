/*
 * Builds small PE images in memory and checks how messages are found in them. messageBlock encodes
 * the texts, messagePe wraps one block per language in a resource section, and the bytes go either
 * straight to the platform::MessageTable calls or onto a test machine as wer.dll. In the second
 * case the crash module has to get from the registry value to the file, to the template and
 * finally to the details text. Damaged images are made by altering a good one.
 */
#include "platform/MessageTable.h"
#include "platform/WinFile.h"
#include "sysinfo/crash/nogui_CA.h"
#include "foundation/quib_REG.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// PE fields are little-endian, so the low byte goes first: 0x14C is stored as 4C 01. The array
// must already reach past the written bytes, which is why the callers size it beforehand.
void put16(QByteArray& b, int at, quint16 v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
void put32(QByteArray& b, int at, quint32 v) {
  put16(b, at, quint16(v & 0xFFFF));
  put16(b, at + 2, quint16(v >> 16));
}

// MESSAGE_RESOURCE_DATA with one block of consecutive ids from Low.
QByteArray messageBlock(quint32 low, const QStringList& texts, bool unicode = true) {
  QByteArray entries;
  for (const QString& t : texts) {
    // utf16() yields two bytes per unit, hence size() * 2; the terminator is two bytes for Unicode
    // and one for ANSI.
    QByteArray body = unicode ? QByteArray(reinterpret_cast<const char*>(t.utf16()), t.size() * 2) : t.toLatin1();
    body.append(unicode ? QByteArray(2, '\0') : QByteArray(1, '\0'));
    // Entries stay on 4-byte boundaries because a reader steps from one to the next by the stored
    // length. "text" takes 8 bytes plus 2 for the terminator, is padded to 12, and gets length 16
    // with its 4-byte header.
    while ((body.size() + 4) % 4)
      body.append('\0');
    QByteArray e(4, '\0');
    put16(e, 0, quint16(body.size() + 4));
    // Flag 1 marks UTF-16 text, 0 marks ANSI.
    put16(e, 2, unicode ? 1 : 0);
    entries += e + body;
  }
  QByteArray head(16, '\0');
  put32(head, 0, 1);
  put32(head, 4, low);
  // The high id is inclusive: two texts from 1000 give 1000 to 1001. An empty list would put it
  // below the low id, so pass at least one text.
  put32(head, 8, low + quint32(texts.size()) - 1);
  // Offset of the first entry, counted from the start of the block data: 4 bytes of block count
  // plus one 12-byte block record.
  put32(head, 12, 16);
  return head + entries;
}

// A PE32 image whose resources hold message table 1 in the given languages.
QByteArray messagePe(const QList<QPair<quint16, QByteArray>>& languages) {
  QByteArray image(0x200, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  put32(image, 0x3C, 0x40);
  // The explicit length keeps the two NULs. With only "PE" the replacement would be two bytes
  // shorter than what it replaces, and every later offset would shift.
  image.replace(0x40, 4, QByteArray("PE\0\0", 4));
  const int coff = 0x44;
  put16(image, coff, 0x14C);
  put16(image, coff + 2, 1);
  put16(image, coff + 16, 224);
  const int opt = coff + 20;
  put16(image, opt, 0x10B);
  // Number of data directories. The resource directory is the third, 8 bytes each, so it lies at
  // opt + 96 + 16.
  put32(image, opt + 92, 16);
  const int n = int(languages.size());
  // Root (type 11) at 0, names (id 1) at 0x18, languages at 0x30, data entries after them.
  const int langDir = 0x30;
  // A directory is a 16-byte header plus 8 bytes per entry, and a data entry takes 16 bytes. With
  // one language the data entry is at 0x48 and the message block at 0x58; with two they start at
  // 0x50 and 0x70.
  const int dataEntries = langDir + 16 + n * 8;
  int dataAt = dataEntries + n * 16;
  QByteArray rsrc(dataAt, '\0');
  put16(rsrc, 14, 1);
  put32(rsrc, 16, 11);
  // The high bit says that the offset leads to another directory. The language entries below leave
  // it clear, since they point at data entries.
  put32(rsrc, 20, 0x80000000u | 0x18);
  put16(rsrc, 0x18 + 14, 1);
  put32(rsrc, 0x18 + 16, 1);
  put32(rsrc, 0x18 + 20, 0x80000000u | langDir);
  put16(rsrc, langDir + 14, quint16(n));
  for (int i = 0; i < n; ++i) {
    put32(rsrc, langDir + 16 + i * 8, languages[i].first);
    put32(rsrc, langDir + 16 + i * 8 + 4, quint32(dataEntries + i * 16));
  }
  for (int i = 0; i < n; ++i) {
    while (rsrc.size() % 4)
      rsrc.append('\0');
    // Data entries hold an RVA and not an offset within the section, so the section's address
    // 0x1000 is added.
    put32(rsrc, dataEntries + i * 16, quint32(0x1000 + rsrc.size()));
    put32(rsrc, dataEntries + i * 16 + 4, quint32(languages[i].second.size()));
    rsrc += languages[i].second;
  }
  while (rsrc.size() % 4)
    rsrc.append('\0');
  put32(image, opt + 96 + 16, 0x1000);
  put32(image, opt + 96 + 20, quint32(rsrc.size()));
  const int section = opt + 224;
  image.replace(section, 5, QByteArray(".rsrc"));
  put32(image, section + 8, quint32(rsrc.size()));
  put32(image, section + 12, 0x1000);
  put32(image, section + 16, quint32(rsrc.size()));
  // The section's raw data starts at 0x200, just where the header image ends, so appending rsrc
  // puts it in the right place.
  put32(image, section + 20, 0x200);
  return image + rsrc;
}

TEST(MessageTable, FindsMessagesAndResolvesEscapes) {
  const QByteArray pe = messagePe({{0x409, messageBlock(1000, {QStringLiteral("Faulting application %1, version %2.%n100%% sure%r%0 cut"),
                                                                 QStringLiteral("Second %1!s!\r\n")})}});
  QString text;
  ASSERT_TRUE(platform::MessageTable::findMessage(pe, 1000, 0, &text));
  // %n becomes CR LF, %r a lone CR, and %0 ends the text, while %1 and %% stay for the later
  // insertion step.
  EXPECT_EQ(platform::MessageTable::resolveEscapes(text),
            QStringLiteral("Faulting application %1, version %2.\r\n100%% sure\r"));
  ASSERT_TRUE(platform::MessageTable::findMessage(pe, 1001, 0, &text));
  EXPECT_EQ(platform::MessageTable::resolveEscapes(text), QStringLiteral("Second %1!s!\r\n"));
  // A bare LF grows to CR LF, but the CR LF in the message above is not doubled.
  EXPECT_EQ(platform::MessageTable::resolveEscapes(QStringLiteral("a\nb%.")), QStringLiteral("a\r\nb%."));
  // One id past each end of the range 1000 to 1001.
  EXPECT_FALSE(platform::MessageTable::findMessage(pe, 1002, 0, &text));
  EXPECT_FALSE(platform::MessageTable::findMessage(pe, 999, 0, &text));
  // ANSI entries too.
  const QByteArray ansi = messagePe({{0x409, messageBlock(5, {QStringLiteral("plain %1")}, false)}});
  ASSERT_TRUE(platform::MessageTable::findMessage(ansi, 5, 0, &text));
  EXPECT_EQ(text, QStringLiteral("plain %1"));
}

TEST(MessageTable, LanguageZeroPrefersNeutralThenEnglish) {
  const QByteArray pe = messagePe({{0x407, messageBlock(1, {QStringLiteral("Deutsch")})},
                                   {0x409, messageBlock(1, {QStringLiteral("English")})}});
  QString text;
  // Fixes the locale for the process, so a language 0 lookup cannot depend on the host's setting.
  qputenv("LC_ALL", "en_US.UTF-8");
  // German comes first in the file, so taking simply the first language would fail here.
  ASSERT_TRUE(platform::MessageTable::findMessage(pe, 1, 0, &text));
  EXPECT_EQ(text, QStringLiteral("English"));
  ASSERT_TRUE(platform::MessageTable::findMessage(pe, 1, 0x407, &text));
  EXPECT_EQ(text, QStringLiteral("Deutsch"));
  const QByteArray neutral = messagePe({{0x407, messageBlock(1, {QStringLiteral("Deutsch")})},
                                        {0, messageBlock(1, {QStringLiteral("Neutral")})}});
  ASSERT_TRUE(platform::MessageTable::findMessage(neutral, 1, 0, &text));
  EXPECT_EQ(text, QStringLiteral("Neutral"));
  // Only a language nobody asked for: language 0 still finds it.
  const QByteArray french = messagePe({{0x40C, messageBlock(1, {QStringLiteral("Francais")})}});
  ASSERT_TRUE(platform::MessageTable::findMessage(french, 1, 0, &text));
  EXPECT_EQ(text, QStringLiteral("Francais"));
  qunsetenv("LC_ALL");
}

TEST(MessageTable, DamagedFilesFindNothing) {
  const QByteArray good = messagePe({{0x409, messageBlock(1000, {QStringLiteral("text")})}});
  QString text;
  // Every truncation and a few corrupted bytes: never a crash, never text from outside.
  for (int cut = 0; cut < good.size(); cut += 7)
    platform::MessageTable::findMessage(good.left(cut), 1000, 0, &text);
  // Overwrites one byte of the resource section at a time. The result is not checked, because a
  // changed letter can still leave a message to be found.
  for (int at = 0x200; at < good.size(); ++at) {
    QByteArray bad = good;
    bad[at] = char(0xFF);
    platform::MessageTable::findMessage(bad, 1000, 0, &text);
  }
  QByteArray hugeCount = good;
  const int block = hugeCount.indexOf(messageBlock(1000, {QStringLiteral("text")}));
  // A block that was not found would give -1, and the writes below would go to the wrong place.
  ASSERT_GT(block, 0);
  // The block count now claims far more records than the data holds. The lookup must refuse it
  // although the first record is intact and covers id 1000.
  put32(hugeCount, block, 0x7FFFFFFF);
  EXPECT_FALSE(platform::MessageTable::findMessage(hugeCount, 1000, 0, &text));
  QByteArray longEntry = good;
  // The first entry follows the 16-byte head. Its length becomes 65520 while the whole block is
  // only 32 bytes.
  put16(longEntry, block + 16, 0xFFF0);
  EXPECT_FALSE(platform::MessageTable::findMessage(longEntry, 1000, 0, &text));
}

TEST(MessageTable, TemplateFromTheMachinesMessageFile) {
  testkit::TestMachine machine;
  machine.writeFile(QStringLiteral("C:\\Windows\\System32\\wer.dll"),
                    messagePe({{0x409, messageBlock(1000, {QStringLiteral("  Faulting application name: %1, version: %2%n")})}}));
  // The path is stored with %SystemRoot%, so it must be expanded somewhere before the file can be
  // read.
  quib_REG::Reg_WriteExpandString(win::HKEY_LOCAL_MACHINE,
                                  QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Application Error"),
                                  QStringLiteral("EventMessageFile"), QStringLiteral("%SystemRoot%\\System32\\wer.dll"));
  const QString file = nogui_CA::MessageFile();
  // The leading spaces and the line break from the closing %n are trimmed off the template.
  EXPECT_EQ(nogui_CA::CA_FormatMessageTemplate(file, 1000, {}),
            QStringLiteral("Faulting application name: %1, version: %2"));
  EXPECT_TRUE(nogui_CA::CA_FormatMessageTemplate(file, 1001, {}).isEmpty());
  EXPECT_TRUE(nogui_CA::CA_FormatMessageTemplate(QStringLiteral("C:\\missing.dll"), 1000, {}).isEmpty());
  TTreeData_CA row;
  row.EventID = 1000;
  row.Values = QStringLiteral("app.exe\r1.2");
  EXPECT_EQ(nogui_CA::DetailsText(row), QStringLiteral("Faulting application name: app.exe, version: 1.2"));
  // A damaged message file gives the raw strings.
  machine.writeFile(QStringLiteral("C:\\Windows\\System32\\wer.dll"), QByteArray("MZ broken"));
  // Same row, same path, new content: a template kept from the first call would fail here. The CR
  // between the values is shown as CR LF.
  EXPECT_EQ(nogui_CA::DetailsText(row), QStringLiteral("app.exe\r\n1.2"));
}

} // namespace
