#pragma once
// Named data streams of files on the machine ("C:\a.txt:Zone.Identifier"). On a drive whose
// folder lies on an NTFS volume mounted through ntfs-3g a stream is the file's user.<name>
// attribute (a real NTFS stream there); elsewhere it is the file "a.txt:Zone.Identifier"
// beside the file, as Wine keeps it. Deleting a stream removes whichever form exists and never
// the file itself.
#include <QByteArray>
#include <QString>

namespace platform::AltStreams {

// "C:\a.txt:name" split into file and stream; false when the last component has no ":" (a
// drive's "C:" does not count).
bool split(const QString& windowsPath, QString* file, QString* stream);

// True when the host file lies on an ntfs-3g mount (streams are attributes there).
bool keepsStreamsAsAttributes(const QString& hostFile);

// Writes a whole stream of a file (created when missing, replaced when there). Sets the last
// error on failure.
bool writeStream(const QString& windowsFile, const QString& stream, const QByteArray& data);
// Host path of Wine's sibling file of a stream.
QString siblingHostPath(const QString& hostFile, const QString& stream);

// Removes the stream; false (ERROR_FILE_NOT_FOUND) when there is no such stream.
bool deleteStream(const QString& windowsFile, const QString& stream);

} // namespace platform::AltStreams
