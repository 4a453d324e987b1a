#pragma once
// Which skin is active, what a skin folder holds, and the skin list of the options dialog
// (the engine half; the list widget lives in SkinListBox).
#include <QString>
#include <QStringList>

namespace nogui_skinSelector {

// The program's skins root: AppFolder + "\skins" (a Windows path).
QString Skin_RootFolder();

// Sets global::SkinFolder from the option UseSkin and returns it. A missing, empty or "DEFAULT"
// (any case) choice, or a folder without skin.ini, gives AppFolder + "\skins\default".
QString Skin_ResolveFolder();

// SkinFolder + "\skin.ini".
QString Skin_IniFile();

// A picture of the active skin: SkinFolder + "\" + name when it exists, else the file of that
// name in the skins root.
QString Skin_FileWithFallback(const QString& relativeName);

// Names of the installed skins (subfolders of the skins root holding skin.ini), in the order
// the file system lists them.
QStringList Skin_InstalledNames();

// Index in Names of the active skin (compared ignoring case), -1 when none matches.
int Skin_ActiveIndex(const QStringList& names, const QString& skinFolder);

// Texts of one skin list entry, read from <root>\<name>\skin.ini.
struct SkinEntryTexts {
  QString title;    // SkinInfo/DisplayName when that key exists (even empty), else the name
  QString display1;
  QString display2;
  QString previewFile;  // Windows path of preview_small.png, empty when the skin has none
};
SkinEntryTexts Skin_EntryTexts(const QString& name);

// Stores the choice: deletes UseSkin, then writes Name when it is not empty.
void Skin_SaveChoice(const QString& name);

} // namespace nogui_skinSelector
