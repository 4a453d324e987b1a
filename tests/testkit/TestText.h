#pragma once
// Bytes of the files the tests write by hand.
#include <QByteArray>
#include <QString>

namespace testkit {

// UTF-16 little-endian with its byte-order mark, as Windows writes Unicode text files.
QByteArray utf16WithBom(const QString& text);

} // namespace testkit
