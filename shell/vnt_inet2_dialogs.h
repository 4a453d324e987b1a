#pragma once
// The internet library's two settings windows (information channels, usage statistics) and its
// problem-report window, plugged into the library.
namespace vnt_inet2 {
void InstallDialogs();
} // namespace vnt_inet2
