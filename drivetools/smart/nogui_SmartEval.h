#pragma once
// Turns the raw S.M.A.R.T. values and thresholds of a drive record into a condition and state
// per attribute, counts of failed and warning attributes, health and performance, temperature,
// reallocated sectors, power cycles, power-on hours and whether the drive is solid-state.
#include "drivetools/smart/TTreeData_SMART.h"

namespace nogui_SmartEval {

struct Settings {
  int mode = 1;       // 1 average, 2 lowest, 3 average pulled down by a low one
  int tolerance = 1;  // 1, 2, 3 (leave out) or 4 (no adjustment)
};
// From the options in the registry (absent: mode 1, tolerance 1).
Settings ReadSettings();

void Evaluate_Smart(TTreeData_SMART& drive);
void Evaluate_Smart(TTreeData_SMART& drive, const Settings& settings);
int Get_SmartAttributeClass(int id);

} // namespace nogui_SmartEval
