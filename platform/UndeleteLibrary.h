#pragma once
// The layer's own "undelete.dll": snapshots of a machine's drive (or a folder of it) read from
// the host file system. It holds the existing entries only: each file once per name (both
// names of a hard link), a link to a folder as a reparse folder without children, a link to a
// file as a 0-byte file (links are never followed), and no pseudo, network or FUSE mount below
// the root (such a folder is listed, flagged as left out, without children). A file's named
// streams are its user.* extended attributes (not Wine's user.DOSATTRIB) and the "name:stream"
// files Wine writes beside it. Host names that are not UTF-8 come out with each bad byte as
// U+FFFD and two hex digits; characters Windows names cannot hold come out as Wine shows them
// (U+F000 + the character), so a name never reads as a path of another file.
#include "platform/UndelDLL.h"

namespace platform::UndeleteLibrary {

// Registers "undelete.dll" with the library loader (done by the loader itself once).
void registerBuiltIn();

// The table UndeleteDLLEntryW returns (always the same one).
undelete::TUNDELETE_EXPORT_TABLE* table();
// UndeleteDLLGetVersion: bits 16-31 major, 8-15 minor, 0-7 build.
win::DWORD version();

// A host file name as the snapshot names it (see above).
QString nameFromHost(const char* bytes, qsizetype length);

// Test seam: false reads attributes as kernels without the fd-relative attribute calls must.
void useAttributeCallsAt(bool use);

} // namespace platform::UndeleteLibrary
