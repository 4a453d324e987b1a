#pragma once
// The user-interface language: chosen once at start from the stored choice, the user's
// locale and the available language files; the translated captions the Explorer context-menu
// handlers show; and the two web addresses that carry the language (online help, link
// targets). Settings live under HKLM\<product key> without per-user redirection.
#include "platform/ProductRelease.h"

#include <QString>

namespace LangChoice {

// Where the help and link-target addresses point; settings of this build.
inline const QString HelpBaseAddress = QStringLiteral("https://www.vantrelle.com/help/");
inline const QString LinkTargetAddress = QStringLiteral("http://link.vantrelle.com/linktarget/");
inline const QString ProductNumber = QStringLiteral("2027");
// The program's version, the one place it is written: window title, about box, link targets,
// votes and benchmark reports. The previous release has its own.
inline const platform::ReleaseText ProductVersion{QStringLiteral("27.00.03"), QStringLiteral("26.00.00")};

// The translation folder of the program: AppFolder + "\Translation".
QString TranslationFolder();

} // namespace LangChoice

// Chooses global::LanguageCode and global::LanguageId: the stored choice (ForceLanguage_LCID,
// deleted when its file is gone), then the user's language and country, the language alone,
// German for Swiss and Austrian systems, else the first English file.
void Lang_ChooseUILanguage();
// Stores the language (a file base name such as "de-de") for the next start.
void Lang_SetForcedLanguage(const QString& fileBaseName);
// Writes the context-menu captions of the current language under "contextmenus" and into the
// Recycle Bin verbs that exist (never creating them).
void ContextMenu_WriteCaptions();
// "de-de" for the chosen language (LanguageId).
QString Lang_GetUILocaleTag();
// The same for any locale; the two-letter fallbacks when the system has no ISO name.
QString Lang_LocaleTag(unsigned int lcid);

// The address of the online help page of Topic, and opening it in the browser.
QString Help_OnlineAddress(const QString& topic);
void Help_OpenOnline(const QString& topic);
// The link-target address for Target, and opening it. The values are URL-encoded.
QString Link_TargetAddress(const QString& target);
void Link_OpenTarget(const QString& target);
