#pragma once
// The words of the layer's refusal of a read-only hive (win::RegRefusalText), the file at %1, in
// the program's language: the layer has no texts of its own, so the program hands them in once.
// English until it does.
#include <QString>
#include <functional>

namespace win {

void SetReadOnlyHiveText(std::function<QString()> text);

} // namespace win
