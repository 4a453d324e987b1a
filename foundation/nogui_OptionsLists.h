#pragma once
// The list files and small formats behind the options dialog: the text lists in the data
// folder (exceptions, empty-folder roots, safe cookies), the registry-cleaner exception file,
// the user file filters, the drive-cleaner categories of dc.ini with their on/off switches, and
// the proxy password the downloads read. Until the cleaner engines take these over, this unit
// is their one implementation; the formats are those the cleaners read.
#include "platform/WinTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace OptionsLists {

// ---- text lists --------------------------------------------------------------------------

enum class ListEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// AppFolder\data and a file in it (Windows paths).
QString DataFolder();
QString DataFile(const QString& name);
// Creates the data folder when missing.
bool EnsureDataFolder();

// Reads a plain line list: UTF-8 or UTF-16 by byte-order mark, else the ANSI code page.
// A final empty line (after the last CR LF) is not a line. False when the file is missing or
// cannot be read; Lines is cleared first.
bool ReadTextList(const QString& windowsPath, QStringList* lines, ListEncoding* encoding = nullptr);
// Writes the lines with CR LF in the wanted encoding; ANSI is kept only while every line fits
// the code page, otherwise the file becomes UTF-8 with a mark, so no path is ever mangled. The
// new content replaces the old file in one step: a failed write leaves the old list.
bool WriteTextList(const QString& windowsPath, const QStringList& lines,
                   ListEncoding wanted = ListEncoding::Ansi);
// The encoding WriteTextList uses for the lines.
ListEncoding EncodingFor(const QStringList& lines, ListEncoding wanted);
QByteArray EncodeLines(const QStringList& lines, ListEncoding encoding);

// ---- empty-folder roots (DC-EmptyFolders.txt) ------------------------------------------------

struct EmptyFolderEntry {
  QString path;       // environment variables expanded
  QString depthText;  // decimal depth, or the "unlimited" text
  bool ticked = true;
};
// One line as the list shows it; false when the line is skipped (empty path, or a "%" left
// after expanding environment variables).
bool ParseEmptyFolderLine(const QString& line, const QString& unlimitedText, EmptyFolderEntry* entry);
// The stored number: the depth (0 when it is no number) plus 100 when ticked.
QString FormatEmptyFolderLine(const QString& path, const QString& depthText, bool ticked);
// The whole list file: DC-EmptyFolders.txt, else (only when that file is missing)
// DC-EmptyFolders_default.txt; entries with a caption already in the list (case-sensitive) are
// skipped. A user's list that exists but cannot be read gives no entries and *unreadable true.
QList<EmptyFolderEntry> LoadEmptyFolders(const QString& unlimitedText, bool* unreadable = nullptr);

// ---- drive-cleaner exceptions ----------------------------------------------------------------

// Appends Text unchanged when its trimmed form is not empty and no entry equals the trimmed
// text ignoring case; true when appended.
bool Add_To_Ausnahmen(const QString& text, QStringList& list);
// Clears both lists and fills each from its file when that exists.
void Load_AusnahmeListen_FromFiles(const QString& filesPath, const QString& foldersPath,
                                   QStringList& files, QStringList& folders);

// ---- registry-cleaner exceptions (rc_exceptions.txt) -----------------------------------------

struct RcException {
  bool isKey = false;
  QString root;
  QString path;
  QString value;
};
// Groups of four lines (kind "1" key / "0" value, root, key path, value name).
QList<RcException> Load_RcExceptions(const QString& windowsPath);
// Four lines per row, replacing the file in one step; no rows delete the file.
bool Save_RcExceptions(const QString& windowsPath, const QList<RcException>& rows);

// ---- user file filters (DC_OwnFilters.ini) --------------------------------------------------

struct OwnFilter {
  QString display;     // name, or for a built-in filter the message key of its caption
  bool checked = false;
  bool allHDDs = true;
  bool recurse = true;
  bool removeEmptySubDirs = false;
  bool useTranslation = false;
  QStringList filters; // masks
  QString dir;         // the folder unless all drives
};
// The four built-in filters, unticked.
QList<OwnFilter> OwnFilters_Defaults();
// The caption of a filter: for a message key its text, else the name itself.
QString OwnFilters_GetCaption(const QString& display);
// Index of the first filter named Name ignoring case; -1 for none.
int OwnFilters_Find(const QList<OwnFilter>& list, const QString& name);
// Merges the file into the list (same name: rewritten, else appended); false when the file is
// missing or has no section. Counts may be null.
bool OwnFilters_LoadFromFile(const QString& windowsPath, QList<OwnFilter>& list, int* changed, int* added);
// One section per filter, replacing the file in one step; false and no file for an empty list.
bool OwnFilters_SaveToFile(const QString& windowsPath, const QList<OwnFilter>& list);

// ---- drive-cleaner categories (dc.ini) -------------------------------------------------------

struct DcCategory {
  QString display;
  int id = 0;
  bool useTranslation = false;
  bool visible = true;
  int stripeIndex = -1;
  bool checked = true;
};
// Categories with an ID above 0 in file order, ticked unless the switch value under the key
// says 0 (997 starts unticked). Empty for a missing file; Valid false when the file lacks the
// version mark (the cleaner then refuses to run).
QList<DcCategory> Load_DcCategories(const QString& windowsPath, win::HKEY root, const QString& switchKey,
                                    bool* valid = nullptr);
// Deletes the switch key, then writes one DWORD per category named by its ID.
void Save_DcCategorySwitches(const QList<DcCategory>& list, win::HKEY root, const QString& switchKey);

// ---- proxy password ------------------------------------------------------------------------

// "Edit_Passwort" under the Options key, sealed by the data protection of the layer (binary
// value). A password stored in the clear by an earlier release is still read, and sealed the
// next time it is written.
bool Proxy_WritePassword(const QString& password);
QString Proxy_ReadPassword();

} // namespace OptionsLists
