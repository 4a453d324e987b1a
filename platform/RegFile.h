#pragma once
// Registry files in the form the Windows registry editor writes (version 5.00: UTF-16LE with
// byte-order mark; REGEDIT4 files are read too): value lines, the export of a key with its
// subtree, and the import, which parses and checks a whole file before it changes anything.
#include "platform/WinTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace platform::RegFile {

using win::DWORD;
using win::HKEY;
using win::LONG;
using win::REGSAM;

// "Windows Registry Editor Version 5.00" and two line ends.
QString headerText();
// The 82 bytes a version 5.00 file starts with: FF FE and the header text in UTF-16LE.
QByteArray headerBytes();
// UTF-16LE bytes of Text, no byte-order mark, no terminator.
QByteArray toUtf16(const QString& text);

// "\" -> "\\", then '"' -> '\"': the escaping of names and string data.
QString escape(const QString& text);

// Full root names; 0 / empty for anything else. Names are matched without case.
HKEY rootFromName(const QString& fullName);
QString rootName(HKEY root);
// Accepts the full names and the short forms reg.exe takes (HKLM, HKCU, HKCR, HKU, HKCC).
HKEY rootFromCommandLineName(const QString& name);

// "xx,yy,..." in the given case. With wrap, lines are broken after a comma once they reach 77
// columns (counting firstColumn, where the list starts) and go on after "\", a line end and
// two blanks, so no line passes 80 columns.
QString hexList(const QByteArray& data, bool upperCase, bool wrap, int firstColumn);

// True when a key or value name comes back exactly from the file form: no line break (it
// would split the line) and no NUL (it makes the file unreadable).
bool nameFits(const QString& name);

// The text of REG_SZ data when its quoted form reads back as the very same bytes: one
// terminating NUL unit at the end, none before it, no line break that would split the line.
// Every unit is kept, a leading U+FEFF too.
bool quotedStringFits(const QByteArray& data, QString* text);

// One value line as the registry editor exports it (no line end): name "@" for the default
// value; strings quoted and escaped, DWORDs as dword:, every other type (and strings that a
// quoted form would not bring back exactly) as hex: / hex(N): with wrapped lines.
QString valueLine(const QString& name, DWORD type, const QByteArray& data);

// The export text of Root\SubKey with all values and subkeys, without the header: per key its
// line "[ROOT\path]", the value lines, an empty line. View is KEY_WOW64_64KEY, KEY_WOW64_32KEY
// or 0. ERROR_FILE_NOT_FOUND when the key is missing; ERROR_INVALID_DATA when a key or value
// name in the tree would not come back exactly (see nameFits), so no partial export is taken
// for a whole one.
LONG exportKey(HKEY root, const QString& subKey, REGSAM view, QString* text);

// One change an import makes.
struct Operation {
  enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
  Kind kind = CreateKey;
  HKEY root = 0;
  QString key;        // below the root, no leading or trailing "\"
  QString valueName;  // empty: the default value
  DWORD type = 0;
  QByteArray data;
  int line = 0;       // where it stands in the file (1-based)
};

// Parses a whole file. False with a one-line reason ("Line 7: ...") for anything that is not
// a clean registry file: unknown header or encoding, a truncated UTF-16 text, a key outside
// the five roots, a value line outside a key or one that does not parse.
bool parse(const QByteArray& fileBytes, QList<Operation>* operations, QString* error);

// Carries out parsed operations in order. The first failure stops and is returned.
LONG apply(const QList<Operation>& operations, REGSAM view, QString* error);

// The same, telling Answer the registry's code for each operation (ERROR_SUCCESS when carried
// out); a false answer stops. A caller that goes on past a refusal learns which part of a file
// the machine took (a read-only hive refuses its keys, another hive takes its own).
using Answer = std::function<bool(const Operation& operation, LONG result)>;
void applyEach(const QList<Operation>& operations, REGSAM view, const Answer& answer);
// The operation's key with its root's full name ("HKEY_CURRENT_USER\Software\X").
QString fullPathOf(const Operation& operation);

} // namespace platform::RegFile
