#pragma once
// What the command line asks of a run, and the checks that refuse to run, before any window.
#include <QString>
#include <QStringList>

namespace nogui_Startup {

// The switches in the order the program block tests them.
enum class Mode {
  RemovePlannedTasks,  // -REMOVEPLANNEDTASKS
  SetupKN2,            // -SETUPKN2
  AddOcoTask,          // -ADDOCOTASK
  RemoveContext,       // -REMOVECONTEXT
  SetupContext,        // -SETUPCONTEXT
  Save,                // -SAVE
  MainPage,            // none, -NOVERSION, -SHOWALLPROBLEMS
  TaskOco,             // -TASK -OCO
  TaskStartPage,       // -TASK -STARTPAGE
  TaskOther,           // -TASK with any other P2: an empty main window
  Oco,                 // -OCO
  Context,             // one of the eight Explorer switches
  Fake,                // -FAKE
  Other,               // anything else: the main window without a page
};

struct StartArgs {
  // Upper-cased; an absent argument is the empty text.
  QString P1;
  QString P2;
  QString P3;
  Mode mode = Mode::MainPage;
  // For Mode::Context: the window class the switch opens.
  QString contextModuleClass;

  // Args are the arguments after the program name.
  static StartArgs parse(const QStringList& args);

  // The run ends without entering the message loop (the maintenance modes).
  bool isMaintenance() const;
  // The main window is created (step 10 of the program block).
  bool createsMainWindow() const;
  // The mode sets InetLibShutDown (every maintenance mode except -SAVE).
  bool setsInetLibShutDown() const;
  // The main page is shown at start (none, -NOVERSION, -SHOWALLPROBLEMS).
  bool showsMainPageAtStart() const;
  // Navigation ignores clicks (P1 is -TASK).
  bool isTask() const { return P1 == QLatin1String("-TASK"); }
};

// Class of the module window an Explorer switch opens; empty for any other text.
QString ContextModuleClass(const QString& upperP1);

// The refusal texts of the checks, exactly as shown.
QString TextNeedsWindowsXP();
QString TextNeedsAdminRights();
QString TextNeedsUAC();

// Steps 5 and 6: the refusal text, or empty when the program may run. checkRightsWrite is the
// test write of CheckRights (only asked when the user is an administrator). hiveRefusal, when
// given, is asked once a rights check failed: a machine hive this user may not write is the
// reason then, said with its file and the remedy instead of the rights texts.
QString CheckRequirements(quint32 windowsMajor, bool isAdmin, bool (*checkRightsWrite)(),
                          QString (*hiveRefusal)() = nullptr);

// The registry's own words when the machine's hive (system.reg) is read-only for this user:
// its file and how to mend it (win::RegRefusalText). Empty when this user may write it.
QString SystemHiveRefusal();

// Writes the REG_DWORD CheckRights = 1 under the Options key and deletes it again; false when
// either step fails (no administrator rights in fact).
bool CheckRights_WriteAndDelete();

// Whether the Qt platform QT_QPA_PLATFORM names (empty: the desktop's own, X11 or Wayland) finds
// no display: DISPLAY and WAYLAND_DISPLAY as the environment has them. Qt aborts there.
bool DisplayMissing(const QString& qpaPlatform, const QString& display, const QString& waylandDisplay);
// The refusal of a person's start without a display.
QString TextNoDisplay();
// The refusal of a start whose environment names no machine (no WINEPREFIX, no HOME).
QString TextNoMachineNamed();

} // namespace nogui_Startup
