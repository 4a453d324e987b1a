#pragma once
// Whether Windows keeps a hibernation file: the tweaking window shows it as a setting, the
// start-up tuner shows the resume time only then.

namespace nogui_Hibernation {

// The file hiberfil.sys is at the root of the system drive.
bool Is_HiberFilePresent();

} // namespace nogui_Hibernation
