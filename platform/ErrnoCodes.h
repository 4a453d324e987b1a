#pragma once
// The Windows code for a host error: the one way the layer names why the host refused, so a
// read-only file system says "write protected" and a full disk "not enough space" on every road,
// never "Access is denied." for want of a word.
#include "platform/WinTypes.h"

namespace platform {

// Error: an errno value. Missing: the code of an absent entry where the caller stands (a file,
// or a folder on the way); an existing entry in the way of a folder's removal or making reads
// as a folder not empty when Missing is not the file's code. Other: the code of an error
// Windows has no word for.
win::DWORD codeOfErrno(int error, win::DWORD missing = win::ERROR_FILE_NOT_FOUND,
                       win::DWORD other = win::ERROR_ACCESS_DENIED);

// Codes the layer gives that Windows has no constant for here.
constexpr win::DWORD ERROR_DISK_FULL = 112;
constexpr win::DWORD ERROR_IO_DEVICE = 1117;
// An entry a search listed whose name another entry holds now (replaced, swapped for a link):
// left alone, and said so, rather than "The file exists.". An application's code (bit 29), as
// platform::ERROR_NOT_PICKED.
constexpr win::DWORD ERROR_REPLACED_SINCE_LISTED = 0x20000000u | 0x0102u;

} // namespace platform
