#pragma once
// Searchers of Firefox: per profile folder of the user being searched, roaming and local.
#include "cleaners/internet/nogui_IC2.h"

namespace nogui_IC2_FireFox {
int FireFox_Search_Cache(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int FireFox_Search_Cookies(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int FireFox_Search_History(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int FireFox_Search_DownloadHistory(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int FireFox_Search_FormData(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int FireFox_Search_Passwords(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int FireFox_Search_Session(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int FireFox_Search_Other(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int FireFox_Read_CookieDB(TInternetCleaner2* cleaner, TVirtualNode* RootNode, const QString& FileName);
int FireFox_Add_TableEntry(TInternetCleaner2* cleaner, TVirtualNode* RootNode, const QString& FileName,
                           const QString& description, const QString& title, const QString& TableName);
// The moved disk cache a prefs.js names, as a Windows folder inside the machine; empty when
// the file is missing, too large, lacks the setting or names a place outside the machine.
QString FireFox_CustomCacheFolder(const QString& prefsJs);
} // namespace nogui_IC2_FireFox
