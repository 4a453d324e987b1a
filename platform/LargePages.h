#pragma once
// The program's memory set-up, all of it in one place: large blocks kept in the heap, and memory
// filled in one go (a hive's text, the heap of a thread that parses one, the undelete search's
// mapped blocks) asked for in large pages,
// for every first touch of a small page costs a fault. What is here is what the start's paired
// benchmark (BM_StartReadsLargeHive, each start with and without it) shows is worth it.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace platform::LargePages {

// The unit of a large page.
constexpr std::uintptr_t kSize = std::uintptr_t(2) << 20;

// First thing of the program: blocks up to a window's backing picture come from the heap, which
// grows and is trimmed in large steps. Tests and tools keep the allocator's defaults.
void setUpHeap();

// Size bytes, not set. From a large page's size on they begin on a large page and are asked for
// in large pages up to the end of the last: a text that began inside a large page would leave
// that one and its last in small pages.
QByteArray bytes(qsizetype size);

// Grows the calling thread's heap in a few large steps, in large pages where the system has
// them, to hold Bytes that the thread is about to fill: a thread's own heap grows a small page at
// a time otherwise, a system call and a first touch each. For threads other than the main one.
void makeRoom(std::size_t bytes);

// Size bytes at P that the caller just mapped and is about to fill in one go: large pages over
// the whole large pages among them, and every page made present in one call rather than a fault
// each.
void fill(void* p, std::size_t size);

// For the paired benchmark, before anything else: every call above leaves the memory as the
// system and the allocator set it up by themselves.
void turnOff();

} // namespace platform::LargePages
