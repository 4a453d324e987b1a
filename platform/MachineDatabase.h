#pragma once
// The one way the program opens an SQLite database of the machine (a browser's cookies, its
// history). SQLite reaches its files by name: the database, and beside it its journal, its WAL
// and its shared memory. So it is handed only a name below a folder the layer holds open inside
// the prefix, reached as every file of the machine is, and nothing it opens there may be a link
// or anything but a regular file. A database whose file lies anywhere else (a profile folder
// set to Z:\, a drive that leads out) is not opened.
//
// What the file holds is the machine's data too: its schema runs no trigger on our changes and
// calls no function with side effects; no statement reaches another file by its name.
#include "platform/MachineFiles.h"

#include <QString>

struct sqlite3;

namespace platform {

class MachineDatabase {
public:
  enum class Refusal {
    None,
    Unreadable,  // missing, not a regular file, not a database, or SQLite refused it
    Outside,     // the file lies outside the machine (and no one picked it)
  };

  MachineDatabase() = default;
  ~MachineDatabase();
  MachineDatabase(const MachineDatabase&) = delete;
  MachineDatabase& operator=(const MachineDatabase&) = delete;

  // Opens the existing database at a host path of the current machine, read-only or writable (a
  // journal or WAL is then made beside it), waiting up to BusyTimeoutMs on a lock. A database is
  // never created. False with refusal() saying why.
  bool open(const QString& hostPath, bool writable, int busyTimeoutMs);
  void close();
  bool isOpen() const { return m_db != nullptr; }
  sqlite3* handle() const { return m_db; }
  Refusal refusal() const { return m_refusal; }

private:
  sqlite3* m_db = nullptr;
  // The database's folder, held while SQLite may open files in it.
  MachineFiles::Fd m_folder;
  Refusal m_refusal = Refusal::None;
};

} // namespace platform
