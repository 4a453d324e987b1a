#pragma once
// Searchers of the legacy store-app Edge and the assistant app's web data.
#include "cleaners/internet/nogui_IC2.h"

namespace nogui_IC2_EdgeLegacy {
int EdgeLegacy_Search_Cache(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int EdgeLegacy_Search_Cookies(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int EdgeLegacy_Search_History(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int EdgeLegacy_Search_DownloadHistory(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
int EdgeLegacy_Search_Other(TInternetCleaner2* cleaner, TVirtualNode* RootNode);
} // namespace nogui_IC2_EdgeLegacy
