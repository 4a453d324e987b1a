#pragma once
// Language files: one ".nlang3" file per language with key=text lines (key: section, ".",
// component), and the shared index.txt that tells translators the kind, the width a text must
// fit and the release that last wrote it. Also the list of available languages found by
// scanning the translation folder, and the LANGID table. File names are Windows paths of the
// current machine. Applying a table to a window is in FormTranslation (widgets).
#include "platform/WinTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// An ordered list of "name=value" lines with a case-insensitive hashed name lookup. The name
// is everything before the first "="; a line without "=" has no name and is never found.
// When a name occurs twice the first line wins. The lines are spans of one text buffer (a
// loaded file's text as it was read), so a language file costs one buffer and a table of
// offsets; the editing calls append to that buffer.
class TNameValueList {
public:
  int count() const { return int(m_lines.size()); }
  // A copy of every line; for saving and the translators' tools.
  QStringList lines() const;
  QStringView line(int index) const;
  void setLines(const QStringList& lines);
  void clear();

  int indexOfName(QStringView name) const;
  QString value(int index) const;
  // Replaces the line of Name in place, else appends "name=value".
  void setValue(const QString& name, const QString& value);

  // A line of the text buffer; the name is its first nameLength characters.
  struct Line {
    qint32 start;
    qint32 length;
    qint32 nameLength;  // -1: the line has no name
  };

private:
  friend class TLang;
  // Takes a loaded text and its lines (kept in order) and builds the name lookup.
  void adopt(QString text, std::vector<Line> lines);
  QStringView nameOf(const Line& line) const {
    return QStringView(m_text).sliced(line.start, line.nameLength);
  }
  int find(QStringView name, size_t hash) const;
  void insertName(int index, size_t hash);
  void rehash(qsizetype names);

  QString m_text;
  std::vector<Line> m_lines;
  // Open addressing over line indexes (-1 empty), a power of two at most half full.
  std::vector<qint32> m_slots;
  qsizetype m_named = 0;
};

// How a text file was encoded; index.txt is written back the way it was read.
enum class TextFileEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

class TLang {
public:
  TLang() = default;

  TNameValueList Translation;
  TNameValueList Index;

  // Loads each file that exists (a load replaces the list; a missing file leaves it). A file
  // that cannot be opened or holds no readable line is reported and skipped; a file that does
  // not decode cleanly is reported and only its readable lines are loaded; false in both
  // cases. Single unreadable lines are reported and never found.
  bool Load_Translation(const QString& translationFile, const QString& indexFile);
  // Index first (in the encoding it was read in), then the language file as UTF-16LE with
  // byte-order mark and CR LF after every line. False when either write failed.
  bool Save_Translation(const QString& translationFile, const QString& indexFile) const;

  // The text of Section.Component with every "%CRLF" (any case) turned into CR LF and without
  // the tags that name files (nLang3::WithoutResourceNames); empty when the key is missing or
  // its text is empty.
  QString Get_StringW(QStringView sectionId, QStringView component) const;
  int GetStringWIndex(QStringView sectionId, QStringView component) const;
  // Get_StringW of a line GetStringWIndex found.
  QString TextAt(int index) const;
  // Stores the text with every line break (CR LF, or a lone LF or CR) written as "%CRLF"
  // (in place, else appended).
  void Add_StringW(const QString& sectionId, const QString& componentName, const QString& text);

  // The key's index entry ("TEXT,0,27.00.03"); false with the outputs untouched when the key
  // has none or its width is not a decimal number.
  bool Read_FromIndex(const QString& sectionId, const QString& componentName, QString& version,
                      int& maxWidth, bool& html) const;
  void Save_ToIndex(const QString& sectionId, const QString& componentName,
                    const QString& version, int maxWidth, bool html);

  TextFileEncoding indexEncoding() const { return m_indexEncoding; }

private:
  TextFileEncoding m_indexEncoding = TextFileEncoding::Ansi;
};

namespace nLang3 {

// The available languages, kept parallel by index: LANGID as decimal text, the file's base
// name in lower case (what is stored as the chosen language), and the language code.
extern QStringList LangList_Ids;
extern QStringList LangList_Files;
extern QStringList LangList_Codes;

// Fills the three lists from Folder\*.nlang3 (a Windows path); files whose name yields no
// LANGID are left out.
void Scan_LanguageFiles(const QString& folder);

// LANGID of a lower-case code ("de", "de-at"), 0 when the table has no such row.
win::LANGID LanguageCodeToLangId(const QString& code);
// "de-de" for 1031; LCID 1044 gives "no-no".
QString LcidToLanguageCode(win::DWORD lcid);
// ISO 639 / ISO 3166 names of the user's default locale (lower case is the caller's job),
// with the two-letter fallback on the abbreviated names; else empty.
QString Get_UserLanguageCode();
QString Get_UserCountryCode();
// The system's name of the language; empty when it has none.
QString Get_LanguageDisplayName(win::LANGID langId);

// A language file's text as a window may show it: every tag that is not plain formatting (a
// picture, a linked or embedded style sheet, any tag with a style or background attribute) is
// left out, since Qt's rich-text engine would read the file such a tag names straight from the
// host, past the layer. The text around a tag stays; a text without tags is returned as it is.
// TLang::TextAt gives every text through here.
QString WithoutResourceNames(const QString& text);

// Text files as the platform's text-file load reads them: the byte-order mark decides
// (UTF-16LE, UTF-16BE, UTF-8), else the ANSI code page; lines end at CR LF, LF or CR. False
// when the bytes do not decode in the chosen encoding.
bool DecodeTextFile(const QByteArray& bytes, QStringList& lines, TextFileEncoding& encoding);
QByteArray EncodeTextFile(const QStringList& lines, TextFileEncoding encoding);

} // namespace nLang3
