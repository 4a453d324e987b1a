// The task store's enabled flag in every encoding a definition file comes in, byte-order marks
// doubled included: the flag is rewritten in place and everything else keeps its bytes, or
// the file is refused and left as it was.
#include "platform/TaskFolder.h"
#include "tests/testkit/TestMachine.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

// The task store finds this file as the task "Job" in the root folder "\", the names the tests
// pass.
const QString kFile = QStringLiteral("C:\\Windows\\System32\\Tasks\\Job");

// Text before the flag that is not ASCII: a two-byte, a three-byte and a four-byte character
// in UTF-8, the last a surrogate pair in UTF-16.
QString task(const QString& settings) {
  // The declaration says UTF-16 in every case, also when the text is then encoded as UTF-8, so the
  // encoding cannot be taken from the declaration.
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Task>\r\n"
                        "  <RegistrationInfo><Description>\u00dcberpr\u00fcfung \u2713 \U0001F600</Description>"
                        "</RegistrationInfo>\r\n  ") +
         settings + QStringLiteral("\r\n  <Actions><Exec><Command>a.exe</Command></Exec></Actions>\r\n</Task>\r\n");
}

// The encoder adds no byte-order mark by default; the tests put marks in front themselves.
QByteArray encoded(QStringConverter::Encoding encoding, const QString& text) {
  QStringEncoder encoder(encoding);
  return encoder.encode(text);
}

} // namespace

// Every encoding meets every change: the file is written, read, switched and then compared byte by
// byte with the same text built from the expected settings.
TEST(TaskFolder, TheFlagIsRewrittenInPlaceWhateverTheMarks) {
  struct Encoding {
    const char* name;
    QStringConverter::Encoding encoding;
    int marks;  // byte-order marks before the text
  };
  const Encoding encodings[] = {
      {"UTF-8 without a mark", QStringConverter::Utf8, 0}, {"UTF-8", QStringConverter::Utf8, 1},
      {"UTF-8 with two marks", QStringConverter::Utf8, 2}, {"UTF-16LE without a mark", QStringConverter::Utf16LE, 0},
      {"UTF-16LE", QStringConverter::Utf16LE, 1},          {"UTF-16LE with a mark and U+FEFF", QStringConverter::Utf16LE, 2},
      {"UTF-16BE", QStringConverter::Utf16BE, 1},          {"UTF-16BE with a mark and U+FEFF", QStringConverter::Utf16BE, 2},
  };
  struct Change {
    const char* before;  // Settings as written
    bool enable;
    const char* after;   // Settings once switched
  };
  // The flag is switched both ways where it exists, added as the last child where it is missing,
  // and an empty Settings element is opened up to hold it.
  const Change changes[] = {
      {"<Settings><Enabled>true</Enabled></Settings>", false, "<Settings><Enabled>false</Enabled></Settings>"},
      {"<Settings><Enabled>false</Enabled></Settings>", true, "<Settings><Enabled>true</Enabled></Settings>"},
      {"<Settings><Hidden>true</Hidden></Settings>", false,
       "<Settings><Hidden>true</Hidden><Enabled>false</Enabled></Settings>"},
      {"<Settings/>", false, "<Settings><Enabled>false</Enabled></Settings>"},
  };
  testkit::TestMachine machine;
  for (const Encoding& e : encodings) {
    // Marks are encoded like the text: two of them give EF BB BF EF BB BF in UTF-8 and FF FE FF FE
    // in UTF-16LE.
    const QByteArray head = encoded(e.encoding, QString(e.marks, QChar(0xFEFF)));
    for (const Change& c : changes) {
      const std::string what = std::string(e.name) + ": " + c.before;
      const QByteArray original = head + encoded(e.encoding, task(QString::fromLatin1(c.before)));
      machine.writeFile(kFile, original);
      bool on = !c.enable;
      ASSERT_TRUE(platform::TaskFolder::ReadEnabled(QStringLiteral("\\"), QStringLiteral("Job"), &on)) << what;
      // Where no flag is written the task counts as enabled, so the last two changes also start
      // from true.
      EXPECT_EQ(on, !c.enable) << what;
      ASSERT_TRUE(platform::TaskFolder::WriteEnabled(QStringLiteral("\\"), QStringLiteral("Job"), c.enable)) << what;
      EXPECT_EQ(machine.readFile(kFile), head + encoded(e.encoding, task(QString::fromLatin1(c.after)))) << what;
      platform::TaskFolder::TaskInfo info;
      ASSERT_TRUE(platform::TaskFolder::ReadInfo(QStringLiteral("\\"), QStringLiteral("Job"), &info)) << what;
      EXPECT_EQ(info.enabled, c.enable) << what;
      EXPECT_EQ(info.description, QStringLiteral("\u00dcberpr\u00fcfung \u2713 \U0001F600")) << what;
      EXPECT_EQ(info.command, QStringLiteral("a.exe")) << what;
    }
  }
}

// Decoding these files loses or replaces bytes, so writing the text back would change more than
// the flag. Reading and writing both refuse.
TEST(TaskFolder, AFileWhoseTextDoesNotGiveItsBytesBackIsLeftAlone) {
  const QByteArray utf16 = encoded(QStringConverter::Utf16LE, task(QStringLiteral("<Settings><Enabled>true</Enabled></Settings>")));
  const QByteArray utf8 = encoded(QStringConverter::Utf8, task(QStringLiteral("<Settings><Enabled>true</Enabled></Settings>")));
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // The trailing x leaves half a UTF-16 unit, an odd number of bytes. In the third case Ü, C3 9C
  // in UTF-8, becomes C3 28, and 28 is a plain bracket that cannot continue a character.
  const Case cases[] = {
      {"a UTF-8 mark before a UTF-16 one", QByteArray("\xEF\xBB\xBF\xFF\xFE", 5) + utf16},
      {"UTF-16 cut in the middle of a character", QByteArray("\xFF\xFE", 2) + utf16 + 'x'},
      {"a broken UTF-8 sequence", QByteArray(utf8).replace("\xC3\x9C", "\xC3(")},
      {"a UTF-8 mark spelled as UTF-16 in a UTF-8 file", QByteArray("\xEF\xBB\xBF\xFF\xFE", 5) + utf8},
  };
  testkit::TestMachine machine;
  for (const Case& c : cases) {
    machine.writeFile(kFile, c.bytes);
    bool on = false;
    EXPECT_FALSE(platform::TaskFolder::ReadEnabled(QStringLiteral("\\"), QStringLiteral("Job"), &on)) << c.name;
    EXPECT_FALSE(platform::TaskFolder::WriteEnabled(QStringLiteral("\\"), QStringLiteral("Job"), false)) << c.name;
    // The refusal has to come before anything is written.
    EXPECT_EQ(machine.readFile(kFile), c.bytes) << c.name;
  }
}
