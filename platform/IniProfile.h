#pragma once
// INI files with the semantics of the Windows profile functions, on Windows paths of the
// current machine. Sections and keys match case-insensitively; values read are trimmed of
// surrounding blanks and of one pair of enclosing quotes. Files in ANSI (Windows-1252),
// UTF-16LE with BOM and UTF-8 with BOM are read; writes keep the file's encoding, its comments
// and every line they do not change. A missing file reads as empty; a write creates it (as
// Windows does: callers that must not create files test first).
#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace win {

// The value of Section/Key, or Default when either is missing.
QString GetPrivateProfileStringW(const QString& section, const QString& key,
                                 const QString& defaultValue, const QString& fileName);
// Key names of the section, in file order (without duplicates).
QStringList GetPrivateProfileKeyNamesW(const QString& section, const QString& fileName);
// Section names in file order.
QStringList GetPrivateProfileSectionNamesW(const QString& fileName);
// Lines of the section as "key=value" (lines without "=" as they are; comments left out).
QStringList GetPrivateProfileSectionW(const QString& section, const QString& fileName);
// The value read as an unsigned decimal number (leading digits only, a leading '-' negates);
// Default when the key is missing.
DWORD GetPrivateProfileIntW(const QString& section, const QString& key, int defaultValue,
                            const QString& fileName);
// The whole text of a file, decoded as the profile functions read it (UTF-16 or UTF-8 by its
// byte-order mark, else ANSI). False with GetLastError() set when it cannot be read.
bool ReadProfileText(const QString& fileName, QString* text);
// True when the section's header is in the file.
bool ProfileSectionExists(const QString& section, const QString& fileName);

// Writes Key=Value into Section (appended at the end of the file when missing). A null Value
// deletes the key; a null Key deletes the whole section. False with GetLastError() set when the
// file cannot be written (read-only, missing folder, unmappable path).
bool WritePrivateProfileStringW(const QString& section, const QString& key, const QString& value,
                                const QString& fileName);

// Reads keep a parsed file while its identity (device, inode, size, modification and change
// times) stays the same, once it has been left alone this long (3 s): a rewrite within one tick
// of the file system's clock could keep size and times. Tests shorten it.
void SetProfileCacheSettleMs(int ms);

// A file read once for many look-ups, with the rules of the functions above (a save point of
// 500 sections would otherwise be read and parsed twice per section).
class ProfileSnapshot {
public:
  explicit ProfileSnapshot(const QString& fileName);
  ~ProfileSnapshot();
  // As GetPrivateProfileSectionNamesW.
  QStringList sectionNames() const;
  // As GetPrivateProfileStringW.
  QString value(const QString& section, const QString& key, const QString& defaultValue) const;
  // Whether the section has the key (as GetPrivateProfileKeyNamesW lists it).
  bool contains(const QString& section, const QString& key) const;

private:
  struct Data;
  std::unique_ptr<const Data> d;
};

} // namespace win
