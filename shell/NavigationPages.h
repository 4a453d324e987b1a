#pragma once
// Registers the options dialog, the all-modules page and the statistics page with the page
// factory, plugs the internet library's dialogs and shutdown into the start, and attaches the
// quick-access panel and header menus to the main window. The main window is attached when the
// start creates the options dialog for it (the options dialog is made right after the main
// window is complete), so RegisterAll is all the start has to call.
class TForm_QX7;

namespace NavigationPages {
void RegisterAll();
void AttachToMainWindow(TForm_QX7* window);
} // namespace NavigationPages
