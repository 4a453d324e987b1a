#include "drivetools/filemanager/ExeMod.h"

#include "platform/AtomicFile.h"

#include <QFile>

namespace ExeMod {

namespace {
QByteArray upperAscii(const QString& name) {
  QByteArray b = name.toLatin1();
  for (char& c : b)
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
  return b;
}
} // namespace

QByteArray StartMarker(const QString& name) { return "SO!#" + upperAscii(name) + char(0xB6); }
QByteArray EndMarker(const QString& name) { return "EO!#" + upperAscii(name); }

bool SaveBufferToFile(const QByteArray& bytes, const QString& fileName) {
  if (bytes.isEmpty())
    return true;
  QFile f(fileName);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

bool LoadFileToBuffer(const QString& fileName, QByteArray* bytes) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    return false;
  *bytes = f.readAll();
  return f.error() == QFile::NoError;
}

bool AppendPayload(const QString& name, const QString& targetFile, const QByteArray& payload) {
  if (name.isEmpty())
    return true;
  QFile f(targetFile);
  if (!f.open(QIODevice::Append))
    return false;
  const QByteArray tail = StartMarker(name) + payload + EndMarker(name);
  return f.write(tail) == tail.size() && f.flush();
}

bool AppendFileToExe(const QString& name, const QString& exeFile, const QString& payloadFile) {
  if (name.isEmpty())
    return true;
  QByteArray payload;
  return LoadFileToBuffer(payloadFile, &payload) && AppendPayload(name, exeFile, payload);
}

QByteArray ExtractPayload(const QByteArray& program, const QString& name) {
  const QByteArray start = StartMarker(name), end = EndMarker(name);
  if (!program.endsWith(end))
    return {};
  const qsizetype at = program.lastIndexOf(start, program.size() - end.size() - start.size());
  if (at < 0)
    return {};
  return program.mid(at + start.size(), program.size() - end.size() - at - start.size());
}

} // namespace ExeMod
