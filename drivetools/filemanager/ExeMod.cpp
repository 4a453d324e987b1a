#include "drivetools/filemanager/ExeMod.h"

#include "platform/HostChange.h"
#include "platform/HostFiles.h"
#include "platform/MachineFiles.h"

#include <sys/stat.h>

namespace ExeMod {

namespace {
QByteArray upperAscii(const QString& name) {
  QByteArray b = name.toLatin1();
  for (char& c : b)
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
  return b;
}
// The process's file mode mask, read without changing it (other threads create files).
mode_t currentMask() {
  const QByteArray status = platform::HostFiles::readSmall(QStringLiteral("/proc/self/status"));
  const qsizetype at = status.indexOf("\nUmask:");
  bool ok = false;
  const uint mask = at < 0 ? 0 : status.mid(at + 7, status.indexOf('\n', at + 1) - at - 7).trimmed().toUInt(&ok, 8);
  return ok ? mode_t(mask) : mode_t(022);
}
} // namespace

QByteArray StartMarker(const QString& name) { return "SO!#" + upperAscii(name) + char(0xB6); }
QByteArray EndMarker(const QString& name) { return "EO!#" + upperAscii(name); }

// The files are the user's (a packed program beside the file the user chose): written as a new
// file renamed over the name, so a link in that name is replaced, never written through, and
// only beneath the machine or a pick for a change.
bool SaveBufferToFile(const QByteArray& bytes, const QString& fileName) {
  if (bytes.isEmpty())
    return true;
  return platform::HostChange::write(fileName, bytes, 0666 & ~currentMask());
}

bool LoadFileToBuffer(const QString& fileName, QByteArray* bytes) {
  return platform::HostFiles::read(fileName, platform::MachineFiles::Cap::Hive, bytes);
}

bool AppendPayload(const QString& name, const QString& targetFile, const QByteArray& payload) {
  if (name.isEmpty())
    return true;
  QByteArray bytes;
  struct stat st;
  if (!platform::HostFiles::status(targetFile, &st) || !LoadFileToBuffer(targetFile, &bytes))
    return false;
  return platform::HostChange::write(targetFile, bytes + StartMarker(name) + payload + EndMarker(name), st.st_mode & 07777);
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
