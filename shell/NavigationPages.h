#pragma once
// Registers the options dialog, the all-modules page and the statistics page with the page
// factory, and attaches the quick-access panel and header menus to the main window.
class TForm_QX7;

namespace NavigationPages {
void RegisterAll();
void AttachToMainWindow(TForm_QX7* window);
} // namespace NavigationPages
