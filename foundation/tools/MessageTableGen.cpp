// Build step: turns the message catalogue (foundation/messages.txt) into the declarations and
// definitions of the ProjectMessages variables. One line per message, "IDENTIFIER=text" in
// UTF-8, line breaks written as %CRLF; blank lines and lines starting with "#" are comments.
// A broken catalogue stops the build with file and line.
#include "platform/HostFiles.h"

#include <QByteArray>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace {

constexpr qint64 kMaxFile = qint64(64) << 20;

struct Entry {
  QString id;
  QString text;
};

// A C++ UTF-16 literal: everything outside printable ASCII as \u escapes, so the generated
// file does not depend on the compiler's source character set.
QByteArray literal(const QString& text) {
  QByteArray out = "u\"";
  const QList<uint> codePoints = text.toUcs4();
  for (uint u : codePoints) {
    if (u == '\\' || u == '"') {
      out += '\\';
      out += char(u);
    } else if (u == '?') {
      out += "\\?";  // no trigraphs
    } else if (u == '\r') {
      out += "\\r";
    } else if (u == '\n') {
      out += "\\n";
    } else if (u == '\t') {
      out += "\\t";
    } else if (u >= 0x20 && u < 0x7F) {
      out += char(u);
    } else if (u < 0xA0) {
      // Control characters cannot be universal character names; a hex escape ends at the
      // closing quote.
      out += "\\x" + QByteArray::number(u, 16) + "\" u\"";
    } else if (u > 0xFFFF) {
      out += "\\U" + QByteArray::number(u, 16).rightJustified(8, '0');
    } else {
      out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
    }
  }
  out += '"';
  return out;
}

// Writes only when the content changed, so an unchanged catalogue rebuilds nothing.
bool writeIfChanged(const QString& path, const QByteArray& content) {
  QByteArray old;
  if (platform::HostFiles::read(path, kMaxFile, &old) && old == content)
    return true;
  return platform::HostFiles::write(path, content, 0644);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: MessageTableGen <catalogue> <ids.inc> <table.cpp>\n");
    return 2;
  }
  const QString catalogue = QString::fromLocal8Bit(argv[1]);
  QByteArray text;
  if (!platform::HostFiles::read(catalogue, kMaxFile, &text)) {
    std::fprintf(stderr, "%s: cannot open\n", argv[1]);
    return 1;
  }
  static const QRegularExpression idPattern(QStringLiteral("^MESSAGE(HTML)?_[A-Z0-9_]*[A-Z0-9]$"));
  QList<Entry> entries;
  QHash<QString, int> seen;
  int lineNo = 0;
  bool ok = true;
  for (QByteArray raw : text.split('\n')) {
    ++lineNo;
    if (raw.endsWith('\r'))
      raw.chop(1);
    if (lineNo == 1 && raw.startsWith("\xEF\xBB\xBF"))
      raw.remove(0, 3);
    const QString line = QString::fromUtf8(raw);
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
      continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString id = eq < 0 ? line : line.left(eq);
    if (eq < 0 || !idPattern.match(id).hasMatch()) {
      std::fprintf(stderr, "%s:%d: not IDENTIFIER=text\n", argv[1], lineNo);
      ok = false;
      continue;
    }
    if (seen.contains(id)) {
      std::fprintf(stderr, "%s:%d: %s already on line %d\n", argv[1], lineNo, qPrintable(id),
                   seen.value(id));
      ok = false;
      continue;
    }
    seen.insert(id, lineNo);
    QString text = line.mid(eq + 1);
    text.replace(QStringLiteral("%CRLF"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
    entries.append({id, text});
  }
  if (!ok)
    return 1;

  QByteArray inc = "// Generated from foundation/messages.txt. Do not edit.\n";
  for (const Entry& e : entries)
    inc += "TRV_MESSAGE(" + e.id.toLatin1() + ")\n";

  QByteArray cpp = "// Generated from foundation/messages.txt. Do not edit.\n"
                   "#include \"foundation/ProjectMessages.h\"\n\n"
                   "namespace ProjectMessages {\n\n";
  for (const Entry& e : entries)
    cpp += "QString " + e.id.toLatin1() + " = QStringLiteral(" + literal(e.text).mid(1) + ");\n";
  cpp += "\nnamespace {\nconst MessageDef table[] = {\n";
  for (const Entry& e : entries)
    cpp += "  {u\"" + e.id.toLatin1() + "\", &" + e.id.toLatin1() + ", " + literal(e.text) + "},\n";
  cpp += "};\n} // namespace\n\n"
         "const MessageDef* MessageTable() { return table; }\n"
         "int MessageCount() { return int(sizeof(table) / sizeof(table[0])); }\n\n"
         "} // namespace ProjectMessages\n";

  if (!writeIfChanged(QString::fromLocal8Bit(argv[2]), inc) ||
      !writeIfChanged(QString::fromLocal8Bit(argv[3]), cpp)) {
    std::fprintf(stderr, "cannot write the generated files\n");
    return 1;
  }
  return 0;
}
