#pragma once
// The keys a LevelDB folder holds, as Chromium's web storage writes it: the write batches of its
// logs ("*.log") and the data blocks of its tables ("*.ldb", "*.sst", plain or Snappy-compressed).
// Read only, to tell whose data a shared store holds before the whole store is listed.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace platform::FolderWalk {
class Folder;
}

namespace nogui_IC2_LevelDB {

// Every key of the folder's logs and tables, deleted ones too (a deletion names its key). False
// when a file of them cannot be read or is not in a form this reader knows: then what the store
// holds is unknown. A log's torn last record (a crash mid-write) is no error: LevelDB drops it.
bool ReadKeys(const platform::FolderWalk::Folder& folder, QList<QByteArray>* keys);

// The same parts on bytes, for the reader above and its tests.
bool ReadLogKeys(const QByteArray& log, QList<QByteArray>* keys);
bool ReadTableKeys(const QByteArray& table, QList<QByteArray>* keys);
bool SnappyUncompress(const QByteArray& in, QByteArray* out);

// The hosts a web-storage key names: "_<storage key>\0<name>", "META:<storage key>" and
// "METAACCESS:<storage key>", the storage key an origin, or an origin and its top-level site
// ("https://a.example/^0https://b.example"). Lower case, without scheme, port or path.
QSet<QString> WebStorageHosts(const QByteArray& key);

} // namespace nogui_IC2_LevelDB
