#pragma once
// What HKEY_CLASSES_ROOT registers for one extension: its format key and name, the command that
// opens it and its icon. The file associations list and edit it; other pages show a type's icon
// from it, as the machine's Explorer would.
#include <QString>

struct TFileType {
  QString Display_Endung;   // extension without its dot
  QString Display_Format;   // display name of the format
  QString Key_Endung;       // extension key, with the dot
  QString Key_Format;       // format key (ProgID), empty when none was found
  QString Key_ToCommandLine;  // command key that was read, below HKEY_CLASSES_ROOT
  QString Command;
  QString Command_ForIcon;  // program file of Command
  QString IconFile_File;
  qint32 IconFile_Index = -1;
  QString IconFile_FullString;
};

namespace FileTypes {
// Reads the registration of an extension key (".txt"); an extension without one reads with
// empty fields.
void Read(const QString& extensionKey, TFileType& type);
// Fills the icon file, its index and the command's program from IconFile_FullString and Command.
void Update_IconInfos(TFileType& type);
} // namespace FileTypes
