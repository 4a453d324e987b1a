#pragma once
// The hive parser, for the readers that take a text whole or in parts.
#include "platform/HiveFile.h"

#include <QString>

#include <atomic>
#include <vector>

namespace platform::hive {

// A hive text read whole, or in two parts at a key line: the head (with the file's first line)
// and the tail (from the key line on). A part keeps the root's time unset, and tells whether
// each of its keys came after the one before in Wine's order, as Wine writes them.
enum class Part { Whole, Head, Tail };

struct PartInfo {
  bool inOrder = true;
  RegNode* firstKey = nullptr;
  RegNode* lastKey = nullptr;
  // The keys that have a key line of their own in the part, in the order read.
  std::vector<const RegNode*> ownLines;
  // Set once either part has a line that does not read: both stop there, for the file is read
  // whole then, to say why.
  std::atomic<bool>* givenUp = nullptr;
};

// Parses [Begin, End) as Part. Blocks false is the plain twin: every string and hex list a byte
// at a time. On a line that does not read, fails with "<file>:<line>: <reason>" in *Error.
bool parsePart(const char* begin, const char* end, Part part, const QString& fileName, HiveData* out, QString* error,
               PartInfo* info, bool blocks = true);

} // namespace platform::hive
