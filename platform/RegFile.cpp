/*
 * Turns registry data into .reg text and such text back into registry changes. Export walks a key
 * depth first, writing one line for each value, and hands out its text only once the whole walk
 * has succeeded. Import has two stages: parse() decodes the bytes and builds a list of operations
 * without touching the registry, then applyEach() carries the list out in file order, with apply()
 * as its variant that stops at the first error. Both directions share the root table and
 * toUtf16(), and the parser's quoting and hex rules mirror those of the writer.
 */
#include "platform/RegFile.h"

#include "platform/WinReg.h"

#include <QStringList>
#include <algorithm>

namespace platform::RegFile {

using win::ERROR_SUCCESS;

namespace {

const QString kHeaderLine = QStringLiteral("Windows Registry Editor Version 5.00");
// Accepted on import, while exports carry the 5.00 header. How the bytes are decoded depends on
// the byte-order mark, not on which of the two headers follows.
const QString kRegedit4 = QStringLiteral("REGEDIT4");

struct RootName {
  HKEY root;
  const char* full;
  const char* shortName;
};

// Read in both directions: name to handle for import and the command line, handle to full name for
// export and messages.
constexpr RootName kRoots[] = {
    {win::HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "HKCR"},
    {win::HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "HKCU"},
    {win::HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "HKLM"},
    {win::HKEY_USERS, "HKEY_USERS", "HKU"},
    {win::HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", "HKCC"},
};

// Closes its handle when it goes out of scope.
class Handle {
public:
  Handle() = default;
  // A copy would close the same handle a second time.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  // Takes ownership of h after closing what was held; 0 just closes.
  void reset(HKEY h = 0) {
    if (m_h)
      win::RegCloseKey(m_h);
    m_h = h;
  }
  HKEY get() const { return m_h; }
  // For calls that write a handle through a pointer. The old handle is closed first, otherwise the
  // call would overwrite it and leak it; so after a failed call the previous key is gone too.
  HKEY* out() {
    reset();
    return &m_h;
  }

private:
  HKEY m_h = 0;
};

// UTF-16 units as they stand: QString::fromUtf16 would take a leading U+FEFF for a byte-order
// mark and drop it from the value.
QString unitsToString(const char16_t* units, qsizetype count) {
  return QString(reinterpret_cast<const QChar*>(units), count);
}

QString fullPath(HKEY root, const QString& subKey) {
  const QString r = rootName(root);
  return subKey.isEmpty() ? r : r + QLatin1Char('\\') + subKey;
}

// Appends the key and, by recursion, its subkeys. At the top, name may be a path of several parts;
// below that it is a single name relative to the open parent, while path carries the full text for
// the bracket line. On an error, out keeps what was appended so far, so the caller must drop it.
LONG exportTree(HKEY parent, const QString& name, const QString& path, REGSAM view,
                QString* out) {
  Handle key;
  const LONG rc = win::RegOpenKeyExW(parent, name, 0, win::KEY_READ | view, key.out());
  if (rc != ERROR_SUCCESS)
    return rc;

  if (!nameFits(name))
    return win::ERROR_INVALID_DATA;
  out->append(QLatin1Char('[') + path + QStringLiteral("]\r\n"));
  for (DWORD i = 0;; ++i) {
    QString valueName;
    DWORD type = 0;
    QByteArray data;
    const LONG v = win::RegEnumValueW(key.get(), i, &valueName, &type, &data);
    if (v == win::ERROR_NO_MORE_ITEMS)
      break;
    if (v != ERROR_SUCCESS)
      return v;
    if (!nameFits(valueName))
      return win::ERROR_INVALID_DATA;
    out->append(valueLine(valueName, type, data) + QStringLiteral("\r\n"));
  }
  out->append(QStringLiteral("\r\n"));

  // All names are collected before descending, because they have to be sorted first.
  QStringList subKeys;
  for (DWORD i = 0;; ++i) {
    QString subName;
    const LONG s = win::RegEnumKeyExW(key.get(), i, &subName, nullptr);
    if (s == win::ERROR_NO_MORE_ITEMS)
      break;
    if (s != ERROR_SUCCESS)
      return s;
    subKeys.append(subName);
  }
  // The registry editor lists subkeys in name order, without case.
  std::sort(subKeys.begin(), subKeys.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  for (const QString& sub : subKeys) {
    const LONG s = exportTree(key.get(), sub, path + QLatin1Char('\\') + sub, view, out);
    if (s != ERROR_SUCCESS)
      return s;
  }
  return ERROR_SUCCESS;
}

// ---- Parsing ----

struct Cursor {
  // A reference, so the text must outlive the cursor.
  const QString& s;
  int pos = 0;
  bool atEnd() const { return pos >= s.size(); }
  // Gives a null character at the end, so a comparison with a quote or "=" fails there without a
  // separate bounds check.
  QChar peek() const { return atEnd() ? QChar() : s.at(pos); }
  void skipBlanks() {
    while (!atEnd() && (s.at(pos) == u' ' || s.at(pos) == u'\t'))
      ++pos;
  }
};

// A quoted text with the escapes \\ and \"; the cursor stands on the opening quote.
bool readQuoted(Cursor& c, QString* out) {
  if (c.peek() != u'"')
    return false;
  ++c.pos;
  out->clear();
  while (!c.atEnd()) {
    const QChar ch = c.s.at(c.pos++);
    if (ch == u'"')
      return true;
    if (ch == u'\\' && !c.atEnd()) {
      const QChar next = c.s.at(c.pos);
      if (next == u'\\' || next == u'"') {
        out->append(next);
        ++c.pos;
        continue;
      }
    }
    out->append(ch);
  }
  return false;  // no closing quote
}

// Only blanks or a comment may follow a value.
bool onlyTrailer(const QString& rest) {
  const QString t = rest.trimmed();
  return t.isEmpty() || t.startsWith(QLatin1Char(';'));
}

// Reads "01,02,ff" into three bytes. An empty list is valid and gives empty data, as a zero-length
// value is exported. One trailing comma is allowed, but "01,,02" and a lone "," fail.
bool parseHexList(const QString& list, QByteArray* out) {
  out->clear();
  const QString t = list.trimmed();
  if (t.isEmpty())
    return true;
  const QStringList parts = t.split(QLatin1Char(','));
  for (int i = 0; i < parts.size(); ++i) {
    const QString p = parts.at(i).trimmed();
    if (p.isEmpty()) {
      if (i == parts.size() - 1 && i > 0)
        break;  // a trailing comma
      return false;
    }
    if (p.size() > 2)
      return false;
    bool ok = false;
    const uint b = p.toUInt(&ok, 16);
    if (!ok)
      return false;
    out->append(char(b));
  }
  return true;
}

// Each byte becomes one UTF-16 unit, the terminator included: 41 00 turns into 41 00 00 00.
QByteArray ansiToUtf16(const QByteArray& bytes) {
  return toUtf16(QString::fromLatin1(bytes));
}

} // namespace

// For example, 41 00 00 00 gives "A" and 00 00 gives an empty text. Data with no bytes at all is
// refused, since reading "" back would add a terminator that was not there. The text is left
// untouched on false.
bool quotedStringFits(const QByteArray& data, QString* text) {
  if (data.size() < 2 || data.size() % 2 != 0)
    return false;
  const int units = data.size() / 2;
  const auto* p = reinterpret_cast<const char16_t*>(data.constData());
  if (p[units - 1] != 0)
    return false;
  for (int i = 0; i < units - 1; ++i) {
    if (p[i] == 0 || p[i] == u'\r' || p[i] == u'\n')
      return false;
  }
  *text = unitsToString(p, units - 1);
  return true;
}

bool nameFits(const QString& name) {
  for (const QChar c : name) {
    if (c == u'\r' || c == u'\n' || c == u'\0')
      return false;
  }
  return true;
}

QString headerText() { return kHeaderLine + QStringLiteral("\r\n\r\n"); }

// The header has 36 characters and two line ends of two each: 40 units or 80 bytes, plus 2 for the
// mark.
QByteArray headerBytes() {
  QByteArray b("\xFF\xFE", 2);
  b += toUtf16(headerText());
  return b;
}

// Writes the low byte first by hand, so the result does not depend on the host's byte order:
// U+20AC becomes AC 20. Surrogates are copied unit by unit.
QByteArray toUtf16(const QString& text) {
  QByteArray out;
  out.resize(text.size() * 2);
  char* p = out.data();
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    *p++ = char(u & 0xFF);
    *p++ = char(u >> 8);
  }
  return out;
}

// A single pass over the input, so the backslash put before a quote is not itself doubled.
QString escape(const QString& text) {
  QString out;
  out.reserve(text.size() + 8);
  for (QChar ch : text) {
    if (ch == u'\\')
      out += QStringLiteral("\\\\");
    else if (ch == u'"')
      out += QStringLiteral("\\\"");
    else
      out += ch;
  }
  return out;
}

// Full names only: the parser uses this, so a file that says [HKLM\X] is refused.
HKEY rootFromName(const QString& fullName) {
  for (const RootName& r : kRoots) {
    if (fullName.compare(QLatin1String(r.full), Qt::CaseInsensitive) == 0)
      return r.root;
  }
  return 0;
}

// The empty result also serves exportKey() as its test for an unknown root.
QString rootName(HKEY root) {
  for (const RootName& r : kRoots) {
    if (r.root == root)
      return QLatin1String(r.full);
  }
  return {};
}

HKEY rootFromCommandLineName(const QString& name) {
  for (const RootName& r : kRoots) {
    if (name.compare(QLatin1String(r.full), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String(r.shortName), Qt::CaseInsensitive) == 0)
      return r.root;
  }
  return 0;
}

QString hexList(const QByteArray& data, bool upperCase, bool wrap, int firstColumn) {
  static const char lower[] = "0123456789abcdef";
  static const char upper[] = "0123456789ABCDEF";
  const char* digits = upperCase ? upper : lower;
  QString out;
  // Three characters a byte, plus five for each line break (backslash, CR, LF, two blanks). A
  // continued line starts at column 2 and reaches 77 after 25 bytes.
  out.reserve(data.size() * 3 + data.size() / 25 * 5);
  int column = firstColumn;
  for (int i = 0; i < data.size(); ++i) {
    const auto b = static_cast<unsigned char>(data.at(i));
    out += QLatin1Char(digits[b >> 4]);
    out += QLatin1Char(digits[b & 0xF]);
    // The last byte gets neither a comma nor a break, so a list never ends in a dangling
    // continuation.
    if (i == data.size() - 1)
      break;
    out += QLatin1Char(',');
    column += 3;
    // With a start at column 8, the break comes after 23 bytes (8 + 69 = 77). A start already past
    // the limit breaks after its first byte.
    if (wrap && column >= 77) {
      out += QStringLiteral("\\\r\n  ");
      column = 2;
    }
  }
  return out;
}

QString valueLine(const QString& name, DWORD type, const QByteArray& data) {
  const QString head = (name.isEmpty() ? QStringLiteral("@")
                                       : QLatin1Char('"') + escape(name) + QLatin1Char('"')) +
                       QLatin1Char('=');
  // A string that does not fit the quoted form falls through to the hex form below and appears as
  // hex(1):.
  if (type == win::REG_SZ) {
    QString text;
    if (quotedStringFits(data, &text))
      return head + QLatin1Char('"') + escape(text) + QLatin1Char('"');
  }
  // A DWORD of any other length is written as hex(4): so that its bytes survive.
  if (type == win::REG_DWORD && data.size() == 4) {
    DWORD v = 0;
    // The data is little-endian, so the highest byte is taken first: 01 02 00 00 gives 00000201.
    for (int i = 3; i >= 0; --i)
      v = (v << 8) | static_cast<unsigned char>(data.at(i));
    return head + QStringLiteral("dword:") + QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0'));
  }
  // The type number is written in hexadecimal, and the parser reads it back in base 16: type 11 is
  // hex(b):.
  const QString prefix = type == win::REG_BINARY
                             ? QStringLiteral("hex:")
                             : QStringLiteral("hex(%1):").arg(type, 0, 16);
  const QString start = head + prefix;
  return start + hexList(data, false, true, int(start.size()));
}

// Leading and trailing backslashes are trimmed first, so the bracket line has no empty name parts
// at its ends. An empty key exports the whole root.
LONG exportKey(HKEY root, const QString& subKey, REGSAM view, QString* text) {
  text->clear();
  QString key = subKey;
  while (key.endsWith(QLatin1Char('\\')))
    key.chop(1);
  while (key.startsWith(QLatin1Char('\\')))
    key.remove(0, 1);
  if (rootName(root).isEmpty())
    return win::ERROR_INVALID_PARAMETER;
  // Collected locally, so a walk that fails halfway leaves the caller's text empty.
  QString out;
  const LONG rc = exportTree(root, key, fullPath(root, key), view, &out);
  if (rc != ERROR_SUCCESS)
    return rc;
  *text = out;
  return ERROR_SUCCESS;
}

bool parse(const QByteArray& bytes, QList<Operation>* operations, QString* error) {
  operations->clear();
  auto fail = [&](int line, const QString& why) {
    if (error)
      *error = line > 0 ? QStringLiteral("Line %1: %2").arg(line).arg(why) : why;
    operations->clear();
    return false;
  };

  QString text;
  bool ansi = false;
  if (bytes.startsWith("\xFF\xFE")) {
    if (bytes.size() % 2 != 0)
      return fail(0, QStringLiteral("The UTF-16 text is truncated."));
    text = unitsToString(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  } else if (bytes.startsWith("\xEF\xBB\xBF")) {
    text = QString::fromUtf8(bytes.mid(3));
  } else {
    // Latin-1 maps each byte to one character and cannot fail. The flag is remembered because
    // string data in hex form then holds one byte per character.
    text = QString::fromLatin1(bytes);
    ansi = true;
  }
  // Also catches UTF-16 text without a byte-order mark, whose ASCII characters carry zero bytes.
  if (text.contains(QChar(0)))
    return fail(0, QStringLiteral("The file holds binary data, not text."));

  // Splitting at LF and dropping one CR accepts both kinds of line end.
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& l : lines) {
    if (l.endsWith(QLatin1Char('\r')))
      l.chop(1);
  }
  int first = 0;
  while (first < lines.size() && lines.at(first).trimmed().isEmpty())
    ++first;
  const QString header = first < lines.size() ? lines.at(first).trimmed() : QString();
  if (header != kHeaderLine && header != kRegedit4) {
    return fail(first + 1, QStringLiteral("Not a registry file (unknown header)."));
  }

  // Handed over at the very end, so a bad last line leaves the caller with no operations.
  QList<Operation> ops;
  bool inKey = false;
  HKEY curRoot = 0;
  QString curKey;
  for (int i = first + 1; i < lines.size(); ++i) {
    // Stays at the line where the statement starts, even when continuation lines move i on.
    const int lineNo = i + 1;
    const QString t = lines.at(i).trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
      continue;

    if (t.startsWith(QLatin1Char('['))) {
      if (!t.endsWith(QLatin1Char(']')))
        return fail(lineNo, QStringLiteral("A key line must end with \"]\"."));
      QString inner = t.mid(1, t.size() - 2);
      const bool del = inner.startsWith(QLatin1Char('-'));
      if (del)
        inner.remove(0, 1);
      while (inner.endsWith(QLatin1Char('\\')))
        inner.chop(1);
      // [-HKEY_CURRENT_USER\Software\X] has lost its "-" by now and splits into the root name and
      // Software\X.
      const int slash = inner.indexOf(QLatin1Char('\\'));
      const QString rootPart = slash < 0 ? inner : inner.left(slash);
      const QString keyPart = slash < 0 ? QString() : inner.mid(slash + 1);
      const HKEY root = rootFromName(rootPart);
      if (!root)
        return fail(lineNo, QStringLiteral("The key \"%1\" is not below one of the five root keys.")
                                .arg(inner));
      // Splitting an empty text also yields one empty part, hence the second condition: a root on
      // its own is valid.
      if (keyPart.split(QLatin1Char('\\')).contains(QString()) && !keyPart.isEmpty())
        return fail(lineNo, QStringLiteral("The key \"%1\" has an empty name part.").arg(inner));
      if (del && keyPart.isEmpty())
        return fail(lineNo, QStringLiteral("A root key cannot be deleted."));
      Operation op;
      op.kind = del ? Operation::DeleteKey : Operation::CreateKey;
      op.root = root;
      op.key = keyPart;
      op.line = lineNo;
      ops.append(op);
      // After a deleted key, value lines are refused until the next key line; they would otherwise
      // create the key again.
      inKey = !del;
      curRoot = root;
      curKey = keyPart;
      continue;
    }

    if (t.startsWith(QLatin1Char('"')) || t.startsWith(QLatin1Char('@'))) {
      if (!inKey)
        return fail(lineNo, QStringLiteral("A value stands outside a key."));
      Cursor c{t};
      QString name;
      if (t.startsWith(QLatin1Char('@'))) {
        c.pos = 1;
      } else if (!readQuoted(c, &name)) {
        return fail(lineNo, QStringLiteral("The value name has no closing quote."));
      }
      c.skipBlanks();
      if (c.peek() != u'=')
        return fail(lineNo, QStringLiteral("\"=\" is missing after the value name."));
      ++c.pos;
      c.skipBlanks();

      Operation op;
      op.root = curRoot;
      op.key = curKey;
      op.valueName = name;
      op.line = lineNo;
      const QString rest = t.mid(c.pos);
      // "name"=- removes the value, whereas "name"="-" is a string and is handled below.
      if (rest.trimmed() == QLatin1String("-")) {
        op.kind = Operation::DeleteValue;
        ops.append(op);
        continue;
      }
      op.kind = Operation::SetValue;
      if (c.peek() == u'"') {
        QString data;
        if (!readQuoted(c, &data))
          return fail(lineNo, QStringLiteral("The string has no closing quote."));
        if (!onlyTrailer(t.mid(c.pos)))
          return fail(lineNo, QStringLiteral("Unexpected text after the string."));
        op.type = win::REG_SZ;
        // The file form leaves the terminator out, so it is put back here, matching what
        // quotedStringFits() stripped.
        op.data = toUtf16(data) + QByteArray(2, '\0');
        ops.append(op);
        continue;
      }
      if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        QString digits = rest.mid(6);
        const int semi = digits.indexOf(QLatin1Char(';'));
        if (semi >= 0)
          digits.truncate(semi);
        digits = digits.trimmed();
        bool ok = false;
        const uint v = digits.toUInt(&ok, 16);
        // The number conversion accepts a sign, so signs are refused explicitly; the length limit
        // keeps the value within 32 bits.
        if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(QLatin1Char('+')) ||
            digits.startsWith(QLatin1Char('-')))
          return fail(lineNo, QStringLiteral("A dword needs 1 to 8 hexadecimal digits."));
        op.type = win::REG_DWORD;
        op.data = QByteArray(4, '\0');
        // Stored low byte first, the reverse of the loop in valueLine().
        for (int b = 0; b < 4; ++b)
          op.data[b] = char((v >> (8 * b)) & 0xFF);
        ops.append(op);
        continue;
      }
      if (rest.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        int colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0)
          return fail(lineNo, QStringLiteral("\":\" is missing after hex."));
        const QString form = rest.left(colon).trimmed();
        DWORD type = win::REG_BINARY;
        if (form.compare(QLatin1String("hex"), Qt::CaseInsensitive) != 0) {
          const QString inner = form.mid(3);
          bool ok = false;
          const uint n = inner.startsWith(QLatin1Char('(')) && inner.endsWith(QLatin1Char(')'))
                             ? inner.mid(1, inner.size() - 2).toUInt(&ok, 16)
                             : 0;
          // Three characters is the shortest form, "(1)"; ten leaves room for eight digits between
          // the parentheses.
          if (!ok || inner.size() < 3 || inner.size() > 10)
            return fail(lineNo, QStringLiteral("Unknown value form \"%1\".").arg(form));
          type = n;
        }
        QString list = rest.mid(colon + 1);
        // Continuation lines: a "\" at the end joins the next line.
        for (;;) {
          QString trimmed = list.trimmed();
          // A comment is cut off before the search for the trailing backslash, so one inside a
          // comment does not join lines.
          const int semi = trimmed.indexOf(QLatin1Char(';'));
          if (semi >= 0)
            trimmed.truncate(semi);
          trimmed = trimmed.trimmed();
          if (!trimmed.endsWith(QLatin1Char('\\'))) {
            list = trimmed;
            break;
          }
          trimmed.chop(1);
          if (i + 1 >= lines.size() || lines.at(i + 1).trimmed().isEmpty())
            return fail(lineNo, QStringLiteral("The value's continuation line is missing."));
          // Moves the outer loop's index as well, so that the joined line is not read again as a
          // statement: "01,\" followed by "  02" becomes "01,02".
          ++i;
          list = trimmed + lines.at(i).trimmed();
        }
        QByteArray data;
        if (!parseHexList(list, &data))
          return fail(lineNo, QStringLiteral("The hexadecimal bytes do not parse."));
        // Binary and other types keep their bytes as listed, and so do lists from UTF-8 and UTF-16
        // files.
        if (ansi && (type == win::REG_SZ || type == win::REG_EXPAND_SZ || type == win::REG_MULTI_SZ))
          data = ansiToUtf16(data);
        op.type = type;
        op.data = data;
        ops.append(op);
        continue;
      }
      return fail(lineNo, QStringLiteral("Unknown value form."));
    }
    return fail(lineNo, QStringLiteral("Unexpected text \"%1\".").arg(t.left(40)));
  }
  *operations = ops;
  return true;
}

void applyEach(const QList<Operation>& operations, REGSAM view, const Answer& answer) {
  // The key used last stays open, so a run of values below one key line opens it once.
  Handle open;
  HKEY openRoot = 0;
  QString openKey;
  bool haveOpen = false;
  auto ensureKey = [&](HKEY root, const QString& key) -> LONG {
    if (haveOpen && openRoot == root && openKey.compare(key, Qt::CaseInsensitive) == 0)
      return ERROR_SUCCESS;
    // Cleared before the call because out() closes the old handle even if the new key cannot be
    // opened.
    haveOpen = false;
    // Opens the key or creates it if missing, so value operations work without a CreateKey before
    // them; deleting a value can therefore create its key.
    const LONG rc = win::RegCreateKeyExW(root, key, win::REG_OPTION_NON_VOLATILE,
                                         win::KEY_ALL_ACCESS | view, open.out(), nullptr);
    if (rc == ERROR_SUCCESS) {
      haveOpen = true;
      openRoot = root;
      openKey = key;
    }
    return rc;
  };
  auto carryOut = [&](const Operation& op) -> LONG {
    switch (op.kind) {
    case Operation::CreateKey:
      return ensureKey(op.root, op.key);
    case Operation::SetValue: {
      LONG rc = ensureKey(op.root, op.key);
      if (rc == ERROR_SUCCESS)
        rc = win::RegSetValueExW(open.get(), op.valueName, op.type,
                                 reinterpret_cast<const win::BYTE*>(op.data.constData()),
                                 DWORD(op.data.size()));
      return rc;
    }
    case Operation::DeleteValue: {
      LONG rc = ensureKey(op.root, op.key);
      if (rc == ERROR_SUCCESS) {
        rc = win::RegDeleteValueW(open.get(), op.valueName);
        // A value that is already absent counts as deleted.
        if (rc == win::ERROR_FILE_NOT_FOUND)
          rc = ERROR_SUCCESS;
      }
      return rc;
    }
    case Operation::DeleteKey: {
      // The cached handle may lie inside the tree about to go. Forgetting it makes a later
      // operation on the same key create it afresh.
      haveOpen = false;
      open.reset();
      // Software\X\Y gives the parent Software\X and the child Y; a key directly below the root
      // has the root itself as parent. The child must not be empty, which parse() ensures by
      // refusing to delete a root.
      const int slash = op.key.lastIndexOf(QLatin1Char('\\'));
      const QString parentPath = slash < 0 ? QString() : op.key.left(slash);
      const QString child = slash < 0 ? op.key : op.key.mid(slash + 1);
      Handle parent;
      LONG rc = win::RegOpenKeyExW(op.root, parentPath, 0, win::KEY_ALL_ACCESS | view,
                                   parent.out());
      if (rc == win::ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;  // nothing to delete
      if (rc == ERROR_SUCCESS) {
        rc = win::RegDeleteTreeW(parent.get(), child);
        if (rc == win::ERROR_FILE_NOT_FOUND)
          rc = ERROR_SUCCESS;
      }
      return rc;
    }
    }
    return ERROR_SUCCESS;
  };
  // The operation runs before answer is asked, so a false answer stops the ones after it and
  // undoes nothing.
  for (const Operation& op : operations)
    if (!answer(op, carryOut(op)))
      return;
}

namespace {
// How a failed operation is said: "Line 7: writing a value of HKEY_...\\Key failed (error 5)."
QString failureText(const Operation& op, LONG error) {
  const char* what = "creating";
  switch (op.kind) {
  case Operation::CreateKey: what = "creating"; break;
  case Operation::SetValue: what = "writing a value of"; break;
  case Operation::DeleteValue: what = "deleting a value of"; break;
  case Operation::DeleteKey: what = "deleting"; break;
  }
  return QStringLiteral("Line %1: %2 %3 failed (error %4).")
      .arg(op.line)
      .arg(QLatin1String(what), fullPath(op.root, op.key))
      .arg(error);
}
} // namespace

QString fullPathOf(const Operation& op) { return fullPath(op.root, op.key); }

// Operations done before the failure stay in effect. The error text is left untouched on success.
LONG apply(const QList<Operation>& operations, REGSAM view, QString* error) {
  LONG first = ERROR_SUCCESS;
  applyEach(operations, view, [&](const Operation& op, LONG rc) {
    if (rc == ERROR_SUCCESS)
      return true;
    first = rc;
    if (error)
      *error = failureText(op, rc);
    return false;
  });
  return first;
}

} // namespace platform::RegFile
