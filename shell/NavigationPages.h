#pragma once
// Registers the options dialog, the all-modules page and the statistics page with the page
// factory and plugs the internet library's dialogs and shutdown into the start. The start attaches
// the quick-access panel and header menus itself once the main window is complete.
class TForm_QX7;

namespace NavigationPages {
void RegisterAll();
void AttachToMainWindow(TForm_QX7* window);
} // namespace NavigationPages
