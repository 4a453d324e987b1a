#pragma once
// The browsers as the running-browser warning and the add-on model name them. The values
// differ from TBrowserType's on purpose; nothing converts one into the other by value.
#include <QtGlobal>

enum TBrowser : quint8 {
  browser_ie = 0,
  browser_Opera = 1,
  browser_FireFox = 2,
  browser_Chrome = 3,
  browser_Edge = 4,
  browser_EdgeChrome = 5,
};

// A set of browsers in one byte, bit n for value n.
struct TBrowserSet {
  quint8 bits = 0;
  void include(TBrowser b) { bits |= quint8(1u << b); }
  void exclude(TBrowser b) { bits &= quint8(~(1u << b)); }
  bool contains(TBrowser b) const { return bits & (1u << b); }
  bool empty() const { return bits == 0; }
};
