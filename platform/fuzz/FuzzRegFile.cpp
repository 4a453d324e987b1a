// Registry editor files: whatever parses comes back as the very same operations when written
// out again with the export's own line forms (key lines, value lines, deletions).
#include "platform/RegFile.h"
#include "platform/fuzz/FuzzDriver.h"

using namespace platform;

namespace {

// An empty key means the root itself, so no backslash is added then: the text is the bare root
// name, while a key such as .DEFAULT\X follows it after one backslash.
QString keyText(const RegFile::Operation& op) {
  const QString root = RegFile::rootName(op.root);
  return op.key.isEmpty() ? root : root + u'\\' + op.key;
}

// Puts all six compared fields on one line for the failure message. The data goes in as hex, since
// it can hold zero bytes and line ends that would garble the text.
QByteArray describe(const RegFile::Operation& op) {
  return QByteArray::number(op.kind) + " " + keyText(op).toUtf8() + " \"" + op.valueName.toUtf8() + "\" " +
         QByteArray::number(op.type) + " " + op.data.toHex();
}

} // namespace

namespace fuzz {

QList<QByteArray> seeds() {
  const QString body = QStringLiteral(
      "[HKEY_CURRENT_USER\\Software\\Fuzz]\r\n"
      "@=\"default\"\r\n"
      "\"s\"=\"a \\\"q\\\" \\\\ b\"\r\n"
      "\"d\"=dword:0000ffff\r\n"
      "\"b\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,\\\r\n"
      "  19,1a\r\n"
      "\"e\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n"
      "\"gone\"=-\r\n"
      "; a comment\r\n"
      "\r\n"
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\New\\Deep]\r\n"
      "\"q\"=hex(b):01,00,00,00,00,00,00,80\r\n");
  // The mark character is the first one inside the quotes, so it belongs to the value's data and
  // has to survive there, unlike a mark at the start of a file.
  QString bom = QStringLiteral("[HKEY_USERS\\.DEFAULT\\X]\r\n\"t\"=\"");
  bom += QChar(0xFEFF);
  bom += QStringLiteral("lead\"\r\n");
  // One body in UTF-16, 8-bit and UTF-8 form under three kinds of header. It holds only ASCII
  // characters, so toLatin1 loses nothing.
  return {
      RegFile::headerBytes() + RegFile::toUtf16(body),
      RegFile::headerBytes() + RegFile::toUtf16(bom),
      QByteArray("REGEDIT4\r\n\r\n") + body.toLatin1(),
      QByteArray("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n") + body.toUtf8(),
  };
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  QList<RegFile::Operation> ops;
  QString error;
  // A refusal has its own contract: no operations left behind and a reason given. Malformed input
  // that keeps to it is a normal end of the run.
  if (!RegFile::parse(bytes, &ops, &error)) {
    if (!ops.isEmpty()) fuzz::fail("a refused file left operations");
    if (error.isEmpty()) fuzz::fail("a refused file gave no reason");
    return 0;
  }
  QString text = RegFile::headerText();
  for (const RegFile::Operation& op : std::as_const(ops)) {
    switch (op.kind) {
    case RegFile::Operation::CreateKey: text += u'[' + keyText(op) + QStringLiteral("]\r\n"); break;
    case RegFile::Operation::DeleteKey: text += QStringLiteral("[-") + keyText(op) + QStringLiteral("]\r\n"); break;
    case RegFile::Operation::SetValue: text += RegFile::valueLine(op.valueName, op.type, op.data) + QStringLiteral("\r\n"); break;
    // An empty name is the key's default value, written as a bare @. Other names are escaped and
    // quoted.
    case RegFile::Operation::DeleteValue:
      text += (op.valueName.isEmpty() ? QStringLiteral("@") : u'"' + RegFile::escape(op.valueName) + u'"') +
              QStringLiteral("=-\r\n");
      break;
    }
  }
  QList<RegFile::Operation> again;
  if (!RegFile::parse(QByteArray("\xFF\xFE", 2) + RegFile::toUtf16(text), &again, &error))
    fuzz::fail("the file written out again does not parse", error.toUtf8());
  // The counts are compared first because the loop below uses one index for both lists.
  if (again.size() != ops.size()) fuzz::fail("the file written out again has other operations");
  for (qsizetype i = 0; i < ops.size(); ++i) {
    const RegFile::Operation &a = ops.at(i), &b = again.at(i);
    if (a.kind != b.kind || a.root != b.root || a.key != b.key || a.valueName != b.valueName || a.type != b.type ||
        a.data != b.data)
      fuzz::fail("an operation does not come back", describe(a) + "\n" + describe(b));
  }
  return 0;
}
