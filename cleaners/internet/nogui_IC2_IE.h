#pragma once
// Searchers of Internet Explorer (the interactive user only) and its typed addresses.
#include "cleaners/internet/nogui_IC2.h"

namespace nogui_IC2_IE {
int IE_Search_Cache(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int IE_Search_Cookies(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int IE_Search_History(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int IE_Add_TypedURLs(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int IE_Add_CookieFiles(TInternetCleaner2* cleaner, TVirtualNode* RootNode, const QString& folder, const QString& mask,
                       TObjectType kind);
int IE_Delete_TypedURLs(TInternetCleaner2* cleaner);
// Where the typed addresses are kept for the user cleaned.
void IE_TypedURLsKey(win::HKEY* root, QString* key);
// Saves the typed addresses into the backup and lists the backup ("IC"); false when any of
// that failed (then none may be deleted).
[[nodiscard]] bool IE_Backup_TypedURLs(const QString& backupFile);
} // namespace nogui_IC2_IE
