// INI files: a snapshot read once answers every question as the profile functions that read
// the file for each one (section names, key names, values, a missing key).
#include "platform/IniProfile.h"
#include "platform/fuzz/FuzzDriver.h"
#include "tests/testkit/TestMachine.h"

#include <QFile>

#include <memory>

namespace fuzz {

QList<QByteArray> seeds() {
  const QByteArray ini = "; comment\r\n[Backup]\r\nModul=SM\r\nDisplay = \"quoted\" \r\nUser=tester\r\n"
                         "\r\n[Files]\r\nFileCount=2\r\nprefs=C:\\prefs.js\r\nnoequals\r\n[files]\r\nx=dup\r\n"
                         "[Empty]\r\n[ Spaced ]\r\n k = v \r\n=nokey\r\n";
  QByteArray utf16("\xFF\xFE", 2);
  const QString text = QString::fromLatin1(ini) + QStringLiteral("[Gr\u00fc\u00dfe]\r\n\u2713=\u263a\r\n");
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  return {ini, utf16, QByteArray("\xEF\xBB\xBF") + text.toUtf8(), QByteArray("[a]\nb=c\n[a]\nb=d\n")};
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto machine = std::make_unique<testkit::TestMachine>();
  static int n = 0;
  // A new name each time: a file rewritten within one tick of the clock could be taken for the
  // one read before.
  const QString file = QStringLiteral("C:\\fuzz%1.ini").arg(n++);
  machine->writeFile(file, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  const win::ProfileSnapshot snapshot(file);
  const QStringList sections = win::GetPrivateProfileSectionNamesW(file);
  if (snapshot.sectionNames() != sections) fuzz::fail("section names differ", sections.join(u'|').toUtf8());
  const QString none = QStringLiteral("<none>");
  for (const QString& section : sections + QStringList{QStringLiteral("no such section")}) {
    const QStringList keys = win::GetPrivateProfileKeyNamesW(section, file);
    for (const QString& key : keys + QStringList{QStringLiteral("no such key")}) {
      for (const QString& spelling : QStringList{key, key.toUpper()}) {
        const QString plain = win::GetPrivateProfileStringW(section, spelling, none, file);
        if (snapshot.value(section, spelling, none) != plain)
          fuzz::fail("values differ", (section + u'/' + spelling + u'=' + plain).toUtf8());
        if (snapshot.contains(section, spelling) != keys.contains(spelling, Qt::CaseInsensitive))
          fuzz::fail("key presence differs", (section + u'/' + spelling).toUtf8());
      }
    }
  }
  QFile::remove(machine->hostPath(file));
  return 0;
}
