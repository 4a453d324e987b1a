#pragma once
// A seeded mutation driver for the fuzz targets, so they run as ordinary programs (in ctest for
// a fixed number of inputs, longer from scripts/fuzz) where libFuzzer is not built. A target is
// LLVMFuzzerTestOneInput: it returns 0 and aborts with a message when a property fails.
#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// The seeds a target starts from: well-formed inputs of its kind.
QList<QByteArray> seeds();

// Aborts with what failed and the input, written to the file named by TRV_FUZZ_CRASH_FILE
// (default fuzz-crash.bin in the working folder) so the case can be run again.
[[noreturn]] void fail(const char* what, const QByteArray& detail = {});

} // namespace fuzz
