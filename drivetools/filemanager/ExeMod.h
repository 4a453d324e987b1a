#pragma once
// Appends a named payload between two markers to an executable: "SO!#<NAME>" and the byte
// 0xB6 before it, "EO!#<NAME>" after it (the name upper-cased, ASCII letters only).
#include <QByteArray>
#include <QString>

namespace ExeMod {

QByteArray StartMarker(const QString& name);
QByteArray EndMarker(const QString& name);
// Host paths. False when a file cannot be read or written.
bool SaveBufferToFile(const QByteArray& bytes, const QString& fileName);
bool LoadFileToBuffer(const QString& fileName, QByteArray* bytes);
bool AppendPayload(const QString& name, const QString& targetFile, const QByteArray& payload);
bool AppendFileToExe(const QString& name, const QString& exeFile, const QString& payloadFile);
// The payload of a packed program (between the last start marker and the end marker at its
// end); empty when there is none.
QByteArray ExtractPayload(const QByteArray& program, const QString& name);

} // namespace ExeMod
