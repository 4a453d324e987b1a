#pragma once
// Our own internet library: the header's internet menu (entries from a data file in the
// program folder), link targets opened in the desktop's browser, usage events counted locally
// under the library's settings key (never sent anywhere), and its two small settings dialogs,
// which a window library plugs in. Every call is safe before vnet_Init and after vnet_Shutdown.
#include <QString>
#include <functional>

namespace vnt_inet2 {

// The menu the header shows.
constexpr int MenuInternet = 1;

// Results of vnet_ProcessMenuItem: 1 and 7 ask the program to close.
constexpr int ResultDone = 0;
constexpr int ResultClose = 1;
constexpr int ResultCloseForUpdate = 7;
constexpr int ResultUnknown = -1;

struct InitInfo {
  QString productNumber;
  QString productName;
  QString version;
  QString languageCode;  // "de-de"
  QString appFolder;     // Windows path
  QString settingsKey;   // below HKEY_LOCAL_MACHINE
};
bool vnet_Init(const InitInfo& info);
bool vnet_IsInitialised();

int vnet_GetMenuItemsCount(int menu);
int vnet_GetMenuItemsID(int menu, int index);
// The caption is owned by the library (valid until the next init); null or empty: separator.
const QString* vnet_GetMenuItemsText(int menu, int index);
// An icon handle: 0 when the entry has none. vnet_IconFile gives the picture's host path.
quintptr vnet_GetMenuItemsImage(int menu, int index);
QString vnet_IconFile(quintptr handle);
int vnet_ProcessMenuItem(void* window, int id);

int vnet_OpenLinkTargetInBrowser(const QString& target, const QString& productNumber, const QString& version,
                                 int flags, const QString& languageCode, const QString& extra);
// The address a link target opens.
QString vnet_LinkTargetAddress(const QString& target, const QString& productNumber, const QString& version,
                               const QString& languageCode);

int vnet_AnalyticsManagerAddFeature(const QString& feature, int count);
// The local count of a feature (0 when never recorded).
qint64 vnet_FeatureCount(const QString& feature);
// Usage events are recorded only while this is on (the analytics dialog's switch, default on).
bool vnet_AnalyticsEnabled();

int vnet_StartInfoChannelsConfig(void* window);
int vnet_StartAnalyticsConfig(void* window);
int vnet_ProblemReportSend(void* window);

void vnet_Shutdown(void* desktopWindow);
void vnet_Destroy();

// The library's dialogs, shown by a window library: kind is "infochannels", "analytics" or
// "problemreport"; the result is the dialog's answer (1 OK). Without a hook nothing is shown.
using DialogHook = std::function<int(const QString& kind, void* window)>;
void SetDialogHook(DialogHook hook);
// The settings key of the running library (empty before init).
QString SettingsKey();

} // namespace vnt_inet2
