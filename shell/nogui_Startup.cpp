/*
 * Turns the command line into one start mode and decides whether the program may run at all.
 * Parsing upper-cases the first three arguments and picks the mode; the small predicates then
 * derive from that mode alone what the run creates or shows. The requirement checks return a
 * refusal text, with the empty text meaning that nothing stands in the way. They receive their
 * facts and test functions as parameters, so the order of the checks is kept apart from the
 * registry access.
 */
#include "shell/nogui_Startup.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/WinReg.h"

namespace nogui_Startup {

namespace {

// The switches must be in upper case, because they are compared exactly with the upper-cased P1.
// Several switches may open the same window class, as the four TForm_FM rows do.
const char* const kContextSwitches[][2] = {
    {"-CONTEXTDEFRAG", "TForm_DEFRAG"},   {"-CONTEXTDL", "TForm_DSP"},
    {"-CONTEXTENCRYPT", "TForm_FM"},      {"-CONTEXTDECRYPT", "TForm_FM"},
    {"-CONTEXTSPLIT", "TForm_FM"},        {"-CONTEXTJOIN", "TForm_FM"},
    {"-CONTEXTFWRECYCLE", "TForm_FW"},    {"-CONTEXTVEDIDAVURECYCLE", "TForm_UNDELETE"},
};

} // namespace

QString ContextModuleClass(const QString& upperP1) {
  for (const auto& row : kContextSwitches)
    if (upperP1 == QLatin1String(row[0]))
      return QLatin1String(row[1]);
  return {};
}

StartArgs StartArgs::parse(const QStringList& args) {
  StartArgs a;
  // Upper-casing makes the switches independent of case: "-task -oco" gives Mode::TaskOco.
  // QStringList::value returns an empty text for a missing argument, so no length check is needed.
  a.P1 = args.value(0).toUpper();
  a.P2 = args.value(1).toUpper();
  a.P3 = args.value(2).toUpper();
  const QString& p1 = a.P1;
  auto is = [&p1](const char* s) { return p1 == QLatin1String(s); };
  // The first match ends the chain. The context test also assigns contextModuleClass:
  // "-CONTEXTJOIN" stores TForm_FM and gives Mode::Context, while a switch that is not in the
  // table, such as "-FAKE", stores the empty text and goes on to the next test.
  if (is("-REMOVEPLANNEDTASKS"))
    a.mode = Mode::RemovePlannedTasks;
  else if (is("-SETUPKN2"))
    a.mode = Mode::SetupKN2;
  else if (is("-ADDOCOTASK"))
    a.mode = Mode::AddOcoTask;
  else if (is("-REMOVECONTEXT"))
    a.mode = Mode::RemoveContext;
  else if (is("-SETUPCONTEXT"))
    a.mode = Mode::SetupContext;
  else if (is("-SAVE"))
    a.mode = Mode::Save;
  else if (p1.isEmpty() || is("-NOVERSION") || is("-SHOWALLPROBLEMS"))
    a.mode = Mode::MainPage;
  else if (is("-TASK"))
    a.mode = a.P2 == QLatin1String("-OCO")         ? Mode::TaskOco
             : a.P2 == QLatin1String("-STARTPAGE") ? Mode::TaskStartPage
                                                    : Mode::TaskOther;
  else if (is("-OCO"))
    a.mode = Mode::Oco;
  else if (!(a.contextModuleClass = ContextModuleClass(p1)).isEmpty())
    a.mode = Mode::Context;
  else if (is("-FAKE"))
    a.mode = Mode::Fake;
  else
    a.mode = Mode::Other;
  return a;
}

// The other predicates build on this list. A new Mode that is not added here falls to the default
// and therefore gets a main window.
bool StartArgs::isMaintenance() const {
  switch (mode) {
  case Mode::RemovePlannedTasks:
  case Mode::SetupKN2:
  case Mode::AddOcoTask:
  case Mode::RemoveContext:
  case Mode::SetupContext:
  case Mode::Save:
    return true;
  default:
    return false;
  }
}

bool StartArgs::createsMainWindow() const {
  return !isMaintenance();
}

bool StartArgs::setsInetLibShutDown() const {
  return isMaintenance() && mode != Mode::Save;
}

bool StartArgs::showsMainPageAtStart() const {
  return mode == Mode::MainPage;
}

QString TextNeedsWindowsXP() {
  return QStringLiteral("This software requires Windows XP or higher!");
}

QString TextNeedsAdminRights() {
  return QStringLiteral(
      "This software requires full administrator-rights! Please start this software as "
      "Administrator.");
}

QString TextNeedsUAC() {
  return QStringLiteral(
      "This software requires full administrator-rights! Please enable \"User Account "
      "Control\" (UAC) and start this software as Administrator.");
}

QString CheckRequirements(quint32 windowsMajor, bool isAdmin, bool (*checkRightsWrite)(),
                          QString (*hiveRefusal)()) {
  if (windowsMajor < 5)
    return TextNeedsWindowsXP();
  // The hive's own explanation wins over the rights text. Without a hiveRefusal function, or when
  // it returns nothing, the rights text is used.
  const auto refused = [hiveRefusal](const QString& rightsText) {
    const QString why = hiveRefusal ? hiveRefusal() : QString();
    return why.isEmpty() ? rightsText : why;
  };
  if (!isAdmin)
    return refused(TextNeedsAdminRights());
  // A null checkRightsWrite skips the test write. It comes after the administrator check, so a
  // user without those rights causes no registry write.
  if (checkRightsWrite && !checkRightsWrite())
    return refused(TextNeedsUAC());
  return {};
}

QString SystemHiveRefusal() {
  // A key every machine hive holds: the store names the file of the hive it lies in.
  const QString key = QStringLiteral("SOFTWARE");
  // An empty file name means that no read-only hive was found for the key, so the cause of the
  // failure lies elsewhere and the caller keeps its rights text.
  if (win::RegReadOnlyHiveFile(win::HKEY_LOCAL_MACHINE, key).isEmpty())
    return {};
  return win::RegRefusalText(win::HKEY_LOCAL_MACHINE, key, win::ERROR_ACCESS_DENIED);
}

bool CheckRights_WriteAndDelete() {
  using namespace quib_REG;
  // Rights are tested by a real write instead of a question about the user. A failed write returns
  // at once, as there is no value to delete.
  if (!Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("CheckRights"), 1))
    return false;
  return Reg_DeleteValue(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("CheckRights"));
}

bool DisplayMissing(const QString& qpaPlatform, const QString& display, const QString& waylandDisplay) {
  const bool x11 = !display.isEmpty();
  const bool wayland = !waylandDisplay.isEmpty();
  // With no platform named, either kind of display is enough.
  if (qpaPlatform.isEmpty())
    return !x11 && !wayland;
  // A list is tried in its order: one entry that can start is enough.
  for (const QString& entry : qpaPlatform.split(u';', Qt::SkipEmptyParts)) {
    // Options after the colon are cut off, so "xcb:option" is judged as "xcb". For "wayland;xcb"
    // with only DISPLAY set, the first entry fails and the second succeeds, so no display is
    // missing.
    const QString name = entry.section(u':', 0, 0).trimmed();
    // The prefix test also covers variants such as "wayland-egl". A platform of another name, such
    // as "offscreen", counts as able to start without a display.
    if (name.startsWith(QLatin1String("xcb")) ? x11 : name.startsWith(QLatin1String("wayland")) ? wayland : true)
      return false;
  }
  return true;
}

QString TextNoDisplay() {
  return QStringLiteral(
      "There is no display to show the program's window on (neither DISPLAY nor WAYLAND_DISPLAY is set): nothing "
      "was done. Start it on a desktop; a run without a person (-TASK) needs none.");
}

QString TextNoMachineNamed() {
  return QStringLiteral(
      "No machine to work on: neither WINEPREFIX nor HOME (nor XDG_DATA_HOME) is set to a folder, so the program "
      "has no place for its machine. Nothing was done and nothing was created; set WINEPREFIX to the machine's "
      "folder (or HOME) and start it again.");
}

} // namespace nogui_Startup
