#pragma once
// Descriptive names and the bold/italic flags of a font file with TrueType or CFF outlines, or
// of one face of a collection, read straight from its 'name' and 'OS/2' tables. Every offset
// and length is checked against the file: a damaged or cut file gives false (or an empty name),
// never a read past its end.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>

enum class TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2 };
using TFontStyles = std::uint8_t;  // TFontStyle bits
inline bool HasStyle(TFontStyles s, TFontStyle f) { return (s & std::uint8_t(f)) != 0; }

struct TFontInfoRec {
  QString Copyright;       // name id 0
  QString FontSysName;     // 1, family
  QString FontSubfamily;   // 2
  QString identifier;      // 3, unique id
  QString Fullfontname;    // 4
  QString Version;         // 5
  QString PostscriptName;  // 6
  QString Trademark;       // 7
  TFontStyles FontStyles = 0;
};

// The file is a Windows path of the current machine or a host path ("/..."); Face counts the
// faces of a collection (a single font has face 0 only). False when the file is missing, is no
// TrueType or CFF font, has no such face or any table lies outside it.
bool ReadFontInfo(const QString& fileName, std::uint16_t languageId, TFontInfoRec& info, int face = 0);
// The same over the file's bytes.
bool ReadFontInfoData(QByteArrayView data, std::uint16_t languageId, TFontInfoRec& info, int face = 0);

// Full name for previews: a Macintosh full name in the first name record, else the first
// Windows full name (low byte of each character). Empty when the file cannot be read, the
// string is empty or longer than 512 bytes, or lies outside the file.
QString ReadTypeFaceName(const QString& fileName);
QString ReadTypeFaceNameData(QByteArrayView data);
// The same for every face, in the file's order: one for a single font, one per listed face of
// a collection (empty where that face has none); no entry for an empty or unreadable file.
QStringList ReadTypeFaceNames(const QString& fileName);
QStringList ReadTypeFaceNamesData(QByteArrayView data);

// Host path the readers open for a file name (Windows path mapped, host path kept).
QString FontHostPath(const QString& fileName);

std::uint32_t SwapLong(std::uint32_t value);
