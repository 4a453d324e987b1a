/*
 * Offers one search function per kind of trace. Each takes the browser's base folder, which must
 * end with a backslash, puts what it finds under RootNode and returns a count of added entries; 0
 * can also mean that the browser was running.
 */
#pragma once
// Searchers of the Chromium family (Chrome, the Chromium-based Edge, Opera): one set of
// routines over two folder layouts.
#include "cleaners/internet/nogui_IC2.h"

namespace nogui_IC2_Chromium {
// Clears list before filling it; the result is its new size and at least 1.
int Chromium_Get_Profiles(TBrowserType type, TInternetCleaner2* cleaner, const QString& base, QStringList& list);
int Chromium_Search_Cache(TBrowserType type, TInternetCleaner2* cleaner, TVirtualNode* RootNode, const QString& base);
int Chromium_Search_Cookies(TBrowserType type, TInternetCleaner2* cleaner, TVirtualNode* RootNode, const QString& base);
int Chromium_Search_History(TBrowserType type, TInternetCleaner2* cleaner, TVirtualNode* RootNode, const QString& base);
int Chromium_Search_DownloadHistory(TBrowserType type, TInternetCleaner2* cleaner, TVirtualNode* RootNode,
                                    const QString& base);
int Chromium_Search_Passwords(TBrowserType type, TInternetCleaner2* cleaner, TVirtualNode* RootNode,
                              const QString& base);
int Chromium_Search_Session(TBrowserType type, TInternetCleaner2* cleaner, TVirtualNode* RootNode, const QString& base);
int Chromium_Search_Other(TBrowserType type, TInternetCleaner2* cleaner, TVirtualNode* RootNode, const QString& base);
// The cookie search calls this only for a file that exists and that no other process has open.
int Chromium_Read_CookieDB(TBrowserType Browser, TInternetCleaner2* cleaner, TVirtualNode* RootNode,
                           const QString& TableName, const QString& FileName);
} // namespace nogui_IC2_Chromium
