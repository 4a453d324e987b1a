#pragma once
// Protection of small secrets the program keeps in the registry (in place of the system's
// CryptProtectData / CryptUnprotectData): the data is sealed with AES-256-GCM under a key that
// belongs to the user, kept in a file of the machine's run folder that only its owner may read.
// The sealed blob carries a magic, the nonce and the tag; it opens only with the same key and
// the same optional entropy.
#include <QByteArray>
#include <QString>

namespace platform::DataProtection {

// Seals Data; an empty result when the key cannot be made or read.
QByteArray protect(const QByteArray& data, const QByteArray& entropy = {});
// Opens a blob of protect(); false (and Data untouched) when it is not one, was changed or was
// sealed under another key or entropy.
bool unprotect(const QByteArray& blob, QByteArray* data, const QByteArray& entropy = {});
// True when Blob has the form protect() writes (it may still fail to open).
bool isProtectedBlob(const QByteArray& blob);

// Host path of the key file of the current machine (created on first use, mode 0600).
QString keyFilePath();

} // namespace platform::DataProtection
