#pragma once
// Bytes of the files the tests write by hand, and of the files a test must leave alone.
#include <QByteArray>
#include <QMap>
#include <QString>

namespace testkit {

// UTF-16 little-endian with its byte-order mark, as Windows writes Unicode text files.
QByteArray utf16WithBom(const QString& text);

// Every file below a host folder (hidden ones too) with a SHA-256 of its bytes.
QMap<QString, QByteArray> folderChecksums(const QString& folder);

} // namespace testkit
