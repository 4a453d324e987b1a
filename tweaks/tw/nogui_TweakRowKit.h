/*
 * Builds table rows from short constants for roots, key paths and actions and a few builder
 * functions. The function row fills the fields common to the rows; the other builders call it with
 * a fixed control type and then add the number or text their read rule needs. The position of an
 * action is its meaning: off then on for a check box, the button index for a radio group, a single
 * one for an edit field. The results are plain rows, which the caller can refine further before
 * adding them to a list.
 */
#pragma once
// Short forms for writing the rows of the tweak table, one line per row.
#include "tweaks/tw/nogui_TweakTable.h"

#include <initializer_list>

namespace TweakRowKit {

using namespace TweakTable;

constexpr win::HKEY HKLM = win::HKEY_LOCAL_MACHINE;
constexpr win::HKEY HKCU = win::HKEY_CURRENT_USER;
constexpr win::HKEY HKCR = win::HKEY_CLASSES_ROOT;
constexpr win::HKEY HKU = win::HKEY_USERS;

// The paths carry no root, so a row has to name its hive beside them. PE, for example, is used
// with both HKCU and HKLM.
inline constexpr const char* WL = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
inline constexpr const char* MM = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
inline constexpr const char* FS = "SYSTEM\\CurrentControlSet\\Control\\FileSystem";
inline constexpr const char* E = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
inline constexpr const char* EA = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
inline constexpr const char* PE = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
inline constexpr const char* D = "Control Panel\\Desktop";
inline constexpr const char* SF = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char* U = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
inline constexpr const char* DWM = "Software\\Microsoft\\Windows\\DWM";
inline constexpr const char* MAIL = "Software\\Microsoft\\Windows Mail";
inline constexpr const char* ENV = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

constexpr Act None{};
constexpr Act Del{Act::Delete};
constexpr Act D0{Act::DWord, 0};
constexpr Act D1{Act::DWord, 1};
constexpr Act D2{Act::DWord, 2};
constexpr Act D3{Act::DWord, 3};
constexpr Act D4{Act::DWord, 4};
// Sp and Ed carry no operand, because the number or text comes from a control. A row using Sp
// therefore has to name its spin control through With.
constexpr Act Sp{Act::Spin};
constexpr Act Ed{Act::EditText};
constexpr Act Dw(quint32 v) { return {Act::DWord, v}; }
// The pointer is handed on as it is, so pass string literals, which live as long as the program.
constexpr Act T(const char* s) { return {Act::Text, 0, s}; }

inline TTweakRow row(const char* cat, const char* control, Ctl ctl, win::HKEY root, const char* key,
              const char* name, Read read, int def, Kind kind, std::initializer_list<Act> acts) {
  TTweakRow r;
  r.category = cat;
  r.control = control;
  r.ctl = ctl;
  r.root = root;
  r.key = key;
  r.name = name;
  r.read = read;
  r.def = def;
  r.kind = kind;
  // At most four actions are stored and further ones are dropped silently, so a radio group built
  // here can have up to four buttons with an action. Positions that are not given keep the default
  // of TTweakRow.
  int i = 0;
  for (const Act& a : acts)
    if (i < 4)
      r.acts[i++] = a;
  return r;
}

// A check box: acts are {off, on}; n is the read rule's number.
inline TTweakRow chk(const char* cat, const char* control, win::HKEY root, const char* key,
              const char* name, Read read, qint32 n, int def, Kind kind, Act off, Act on) {
  TTweakRow r = row(cat, control, Ctl::Check, root, key, name, read, def, kind, {off, on});
  r.n = n;
  return r;
}
// The same with a text operand.
inline TTweakRow chkS(const char* cat, const char* control, win::HKEY root, const char* key,
               const char* name, Read read, const char* s, int def, Kind kind, Act off, Act on) {
  TTweakRow r = row(cat, control, Ctl::Check, root, key, name, read, def, kind, {off, on});
  r.s = s;
  return r;
}
// A radio group: button i is selected when the value reads i + base; acts per button.
inline TTweakRow radio(const char* cat, const char* buttons, win::HKEY root, const char* key,
                const char* name, qint32 base, int def, Kind kind, std::initializer_list<Act> acts) {
  TTweakRow r = row(cat, buttons, Ctl::Radio, root, key, name, Read::RadioValue, def, kind, acts);
  // With base 1 a stored 3 selects button 2; with base 0 the value is the button index itself. The
  // actions must write numbers that follow the same rule, or a saved choice reads back as another
  // button.
  r.n = base;
  return r;
}
inline TTweakRow edit(const char* cat, const char* control, win::HKEY root, const char* key,
               const char* name, Read read, int def, Kind kind) {
  // The edit's text is the one thing to write, so the action list has a single entry at position
  // 0.
  return row(cat, control, Ctl::Edit, root, key, name, read, def, kind, {Ed});
}

// Takes a quint32 like Dw and does not check the range, so the caller keeps the number between 0
// and 255.
constexpr Act B(quint32 v) { return {Act::Byte, v}; }
constexpr const char* IS = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char* MN = "Software\\Microsoft\\Internet Explorer\\Main";

} // namespace TweakRowKit
