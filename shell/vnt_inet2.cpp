/*
 * Keeps the internet menu, the link targets and the local usage counts behind one state shared by
 * the whole process. vnet_Init stores the caller's information and loads the menu file; the menu
 * getters then read entries by index, while vnet_ProcessMenuItem finds one by ID and carries out
 * its action. Browser calls end in openAddress and dialogs in runDialog, both reached without
 * holding g_lock. Counting reads and writes the registry below the settings key, and only between
 * init and shutdown.
 */
#include "shell/vnt_inet2.h"

#include "foundation/quib_REG.h"
#include "platform/ShellExecute.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"
#include "foundation/nogui_OptionsLists.h"

#include <QDebug>
#include <QUrlQuery>
#include <mutex>

namespace vnt_inet2 {

namespace {

struct MenuEntry {
  int id = 0;
  QString caption;   // empty: separator
  QString icon;      // host path, empty for none
  QString action;    // "url:...", "target:...", "dialog:...", "close", "update"
};

// shutDown is separate from initialised because it only stops the counting of events; menu and
// settings key stay available until vnet_Destroy.
struct State {
  bool initialised = false;
  bool shutDown = false;
  InitInfo info;
  QList<MenuEntry> menu;
  DialogHook dialogHook;
};

// Recursive because vnet_AnalyticsManagerAddFeature holds it while calling vnet_AnalyticsEnabled
// and vnet_FeatureCount, which lock it again. A plain mutex would hang there.
std::recursive_mutex g_lock;
State& state() {
  static State s;
  return s;
}

// Reads the shared state without locking, so the caller must hold g_lock.
QString featuresKey() { return state().info.settingsKey + QStringLiteral("\\Features"); }

// The menu file: one entry per section [ItemN]: ID, Caption, Caption_<language prefix>,
// Icon (file below the data folder), Action.
QList<MenuEntry> loadMenu(const InitInfo& info) {
  QList<MenuEntry> out;
  QString folder = info.appFolder;
  // Accepts an application folder with or without trailing backslashes, so the joined path gets
  // exactly one before data.
  while (folder.endsWith(QLatin1Char('\\')))
    folder.chop(1);
  const QString data = folder + QStringLiteral("\\data\\");
  QStringList lines;
  // A file that cannot be read gives an empty menu, and vnet_Init succeeds all the same.
  if (!OptionsLists::ReadTextList(data + QStringLiteral("vnt_inet2_menu.ini"), &lines))
    return out;
  // Keeps the part before the hyphen, so de-de becomes de and matches the key Caption_de.
  const QString lang = info.languageCode.section(QLatin1Char('-'), 0, 0).toLower();
  MenuEntry* current = nullptr;
  // The localized caption waits here until its section ends, so it wins whether it stands before
  // or after the plain Caption.
  QString localized;
  // Closes a section. It has to run before the next append, while current still points to the
  // entry the caption belongs to.
  auto finish = [&] {
    if (current && !localized.isEmpty())
      current->caption = localized;
    localized.clear();
  };
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
      continue;
    if (line.startsWith(QLatin1Char('['))) {
      finish();
      out.append(MenuEntry());
      // Taken anew after each append, because growing the list may move its entries and leave an
      // older pointer invalid. The section's name is not evaluated; the order in the file is the
      // order of the menu.
      current = &out.last();
      continue;
    }
    // Splits at the first equals sign, so a value may contain more of them, as the query of an
    // address does.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Skips lines before the first section, lines without an equals sign and lines with an empty
    // key.
    if (!current || eq <= 0)
      continue;
    const QString key = line.left(eq).trimmed();
    const QString value = line.mid(eq + 1).trimmed();
    if (key.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
      current->id = value.toInt();
    else if (key.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0)
      current->caption = value;
    else if (!lang.isEmpty() && key.compare(QStringLiteral("Caption_") + lang, Qt::CaseInsensitive) == 0)
      localized = value;
    else if (key.compare(QLatin1String("Icon"), Qt::CaseInsensitive) == 0 && !value.isEmpty())
      current->icon = platform::WinPath::toHost(data + value);
    else if (key.compare(QLatin1String("Action"), Qt::CaseInsensitive) == 0)
      current->action = value;
  }
  // The last section has no header after it, so its localized caption is applied here.
  finish();
  return out;
}

// Checks menu, init and range for all the getters. The caller must hold g_lock for as long as it
// uses the pointer, which leads into the shared list.
const MenuEntry* entryAt(int menu, int index) {
  const State& s = state();
  if (menu != MenuInternet || !s.initialised || index < 0 || index >= s.menu.size())
    return nullptr;
  return &s.menu.at(index);
}

int runDialog(const QString& kind, void* window) {
  // The hook is copied under the lock and called after releasing it, so an open dialog does not
  // block other threads that use the library.
  DialogHook hook;
  {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    hook = state().dialogHook;
  }
  return hook ? hook(kind, window) : 0;
}

bool openAddress(const QString& address) {
  const platform::Shell::ExecuteResult r =
      platform::Shell::execute(QStringLiteral("open"), address, QString(), QString());
  return r.error == 0;
}

} // namespace

// A further call replaces information and menu and ends an earlier shutdown. The dialog hook is
// left as it is, so it may be set before or after.
bool vnet_Init(const InitInfo& info) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  State& s = state();
  s.info = info;
  s.menu = loadMenu(info);
  s.initialised = true;
  s.shutDown = false;
  return true;
}

bool vnet_IsInitialised() {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  return state().initialised;
}

QString SettingsKey() {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  return state().initialised ? state().info.settingsKey : QString();
}

int vnet_GetMenuItemsCount(int menu) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  return menu == MenuInternet && state().initialised ? int(state().menu.size()) : 0;
}

int vnet_GetMenuItemsID(int menu, int index) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  const MenuEntry* e = entryAt(menu, index);
  // 0 stands for an invalid index, but also for an entry without a numeric ID, so it does not
  // prove that the entry is missing.
  return e ? e->id : 0;
}

const QString* vnet_GetMenuItemsText(int menu, int index) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  const MenuEntry* e = entryAt(menu, index);
  // The pointer leads into the menu list, so vnet_Destroy ends its validity just as a new init
  // does.
  return e ? &e->caption : nullptr;
}

quintptr vnet_GetMenuItemsImage(int menu, int index) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  const MenuEntry* e = entryAt(menu, index);
  // The handle is the index plus one: the first entry gets 1, and 0 stays free to mean no icon.
  return e && !e->icon.isEmpty() ? quintptr(index + 1) : 0;
}

QString vnet_IconFile(quintptr handle) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  // Undoes the plus one. Handle 0 becomes index -1, which entryAt rejects, and the answer is an
  // empty path.
  const MenuEntry* e = entryAt(MenuInternet, int(handle) - 1);
  return e ? e->icon : QString();
}

int vnet_ProcessMenuItem(void* window, int id) {
  QString action;
  InitInfo info;
  {
    // Copies what the action needs and then releases the lock, so the browser or a dialog is
    // started without it.
    std::lock_guard<std::recursive_mutex> g(g_lock);
    const State& s = state();
    if (!s.initialised)
      return ResultUnknown;
    // Separators are passed over even if their ID fits. The loop does not stop at a match, so
    // among entries with the same ID the last one decides.
    for (const MenuEntry& e : s.menu)
      if (e.id == id && !e.caption.isEmpty())
        action = e.action;
    info = s.info;
  }
  if (action.isEmpty())
    return ResultUnknown;
  if (action.startsWith(QLatin1String("url:"), Qt::CaseInsensitive))
    return openAddress(action.mid(4)) ? ResultDone : ResultUnknown;
  if (action.startsWith(QLatin1String("target:"), Qt::CaseInsensitive))
    return vnet_OpenLinkTargetInBrowser(action.mid(7), info.productNumber, info.version, 0, info.languageCode,
                                        QString());
  if (action.startsWith(QLatin1String("dialog:"), Qt::CaseInsensitive)) {
    // The dialog's answer is dropped: a menu entry of this kind counts as done even if the user
    // cancelled or no hook is set.
    runDialog(action.mid(7).toLower(), window);
    return ResultDone;
  }
  if (action.compare(QLatin1String("close"), Qt::CaseInsensitive) == 0)
    return ResultClose;
  if (action.compare(QLatin1String("update"), Qt::CaseInsensitive) == 0)
    return ResultCloseForUpdate;
  return ResultUnknown;
}

QString vnet_LinkTargetAddress(const QString& target, const QString& productNumber, const QString& version,
                               const QString& languageCode) {
  QUrl url(QStringLiteral("https://link.vantrelle.com/linktarget/"));
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("target"), target);
  q.addQueryItem(QStringLiteral("product"), productNumber);
  q.addQueryItem(QStringLiteral("version"), version);
  q.addQueryItem(QStringLiteral("lang"), languageCode);
  url.setQuery(q);
  return url.toString(QUrl::FullyEncoded);
}

int vnet_OpenLinkTargetInBrowser(const QString& target, const QString& productNumber, const QString& version,
                                 int flags, const QString& languageCode, const QString& extra) {
  if (target.trimmed().isEmpty())
    return 0;
  return openAddress(vnet_LinkTargetAddress(target, productNumber, version, languageCode)) ? 1 : 0;
}

bool vnet_AnalyticsEnabled() {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  if (!state().initialised)
    return false;
  const QString& key = state().info.settingsKey;
  // A missing value means on, so recording works before the switch was ever stored. Before init
  // the answer is false.
  if (!quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("AnalyticsEnabled")))
    return true;
  return quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("AnalyticsEnabled")) != 0;
}

int vnet_AnalyticsManagerAddFeature(const QString& feature, int count) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  if (!state().initialised || state().shutDown || feature.isEmpty() || !vnet_AnalyticsEnabled())
    return 0;
  // Reading, adding and writing happen under one lock, so two threads cannot overwrite each
  // other's count. With 2 stored and a count of 1 the value becomes 3.
  const qint64 now = vnet_FeatureCount(feature) + count;
  return quib_REG::Reg_WriteQWord(win::HKEY_LOCAL_MACHINE, featuresKey(), feature, win::QWORD(now)) ? 1 : 0;
}

qint64 vnet_FeatureCount(const QString& feature) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  // Only init is required here: a stored count can still be read after vnet_Shutdown or with
  // recording switched off.
  if (!state().initialised)
    return 0;
  return quib_REG::Reg_ReadInt64(win::HKEY_LOCAL_MACHINE, featuresKey(), feature);
}

// These three differ just in the kind they pass. They return the hook's answer, or 0 without a
// hook, and do not ask for a prior init.
int vnet_StartInfoChannelsConfig(void* window) { return runDialog(QStringLiteral("infochannels"), window); }
int vnet_StartAnalyticsConfig(void* window) { return runDialog(QStringLiteral("analytics"), window); }
int vnet_ProblemReportSend(void* window) { return runDialog(QStringLiteral("problemreport"), window); }

void vnet_Shutdown(void* desktopWindow) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  state().shutDown = true;
}

void vnet_Destroy() {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  State& s = state();
  // Clears the menu and the init mark only. The hook stays installed, and the shutdown mark
  // remains until the next vnet_Init.
  s.menu.clear();
  s.initialised = false;
}

void SetDialogHook(DialogHook hook) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  // Replaces the previous hook. Passing nullptr leaves an empty function, which runDialog answers
  // with 0.
  state().dialogHook = std::move(hook);
}

} // namespace vnt_inet2
