/*
 * Parses JSON into a flat table of nodes, looks values up by dotted path, and deletes members or
 * array elements while the remaining text keeps its original bytes. Parse must succeed first: it
 * fills m_nodes with byte offsets into m_source, and the two stay paired until the next Parse. A
 * deletion takes nothing out of the table; it marks the node and turns its ancestors dirty. Write
 * then copies clean subtrees straight from the source and reassembles dirty containers piece by
 * piece.
 */
#include "management/addons/JsonEdit.h"

#include <QStringList>

class TJsonDocument::Parser {
public:
  Parser(const QByteArray& src, std::vector<Node>& nodes) : s(src.constData()), n(int(src.size())), nodes(nodes) {}

  bool run(QString* error) {
    skipWs();
    if (!value(-1, 0, pos))
      return fail(error);
    skipWs();
    if (pos != n) {
      why = QStringLiteral("text after the value");
      return fail(error);
    }
    return true;
  }

private:
  const char* s;
  int n;
  int pos = 0;
  std::vector<Node>& nodes;
  QString why;

  bool fail(QString* error) {
    if (error)
      *error = QStringLiteral("%1 at byte %2").arg(why.isEmpty() ? QStringLiteral("syntax error") : why).arg(pos);
    return false;
  }

  void skipWs() {
    while (pos < n && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r'))
      ++pos;
  }

  bool literal(const char* word) {
    for (int i = 0; word[i]; ++i)
      if (pos + i >= n || s[pos + i] != word[i])
        return false;
    pos += int(qstrlen(word));
    return true;
  }

  int add(Type type, int parent, int itemBegin) {
    Node node;
    node.type = type;
    node.parent = parent;
    node.begin = pos;
    node.itemBegin = itemBegin;
    nodes.push_back(std::move(node));
    return int(nodes.size()) - 1;
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool hex4(char16_t* out) {
    if (pos + 4 > n)
      return false;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex(s[pos + i]);
      if (h < 0)
        return false;
      v = v * 16 + h;
    }
    pos += 4;
    *out = char16_t(v);
    return true;
  }

  // A string at pos (at its opening quote).
  bool string(QString* out) {
    ++pos;
    QString result;
    int runStart = pos;
    // Appends the plain bytes since the last escape in one piece. A run ends at a quote or
    // backslash, which never occur inside a multi-byte UTF-8 sequence, so no character is split
    // before decoding.
    auto flush = [&] {
      if (pos > runStart)
        result += QString::fromUtf8(s + runStart, pos - runStart);
    };
    while (pos < n) {
      const unsigned char c = static_cast<unsigned char>(s[pos]);
      if (c == '"') {
        flush();
        ++pos;
        *out = result;
        return true;
      }
      if (c < 0x20) {
        why = QStringLiteral("control character in a string");
        return false;
      }
      if (c != '\\') {
        ++pos;
        continue;
      }
      flush();
      if (++pos >= n)
        break;
      const char e = s[pos++];
      switch (e) {
      case '"': result += u'"'; break;
      case '\\': result += u'\\'; break;
      case '/': result += u'/'; break;
      case 'b': result += u'\b'; break;
      case 'f': result += u'\f'; break;
      case 'n': result += u'\n'; break;
      case 'r': result += u'\r'; break;
      case 't': result += u'\t'; break;
      case 'u': {
        char16_t u = 0;
        if (!hex4(&u)) {
          why = QStringLiteral("bad \\u escape");
          return false;
        }
        // One escape gives one UTF-16 unit. A character outside the basic plane comes as two
        // escapes, whose surrogates end up side by side in result.
        result += QChar(u);
        break;
      }
      default: why = QStringLiteral("bad escape"); return false;
      }
      runStart = pos;
    }
    why = QStringLiteral("unterminated string");
    return false;
  }

  bool number() {
    const int start = pos;
    if (pos < n && s[pos] == '-')
      ++pos;
    if (pos >= n)
      return false;
    // A leading zero ends the integer part: in 012 the number stops after the 0 and the caller
    // rejects the 1 as stray text.
    if (s[pos] == '0') {
      ++pos;
    } else if (s[pos] >= '1' && s[pos] <= '9') {
      while (pos < n && s[pos] >= '0' && s[pos] <= '9') ++pos;
    } else {
      return false;
    }
    if (pos < n && s[pos] == '.') {
      ++pos;
      const int d = pos;
      while (pos < n && s[pos] >= '0' && s[pos] <= '9') ++pos;
      if (pos == d)
        return false;
    }
    if (pos < n && (s[pos] == 'e' || s[pos] == 'E')) {
      ++pos;
      if (pos < n && (s[pos] == '+' || s[pos] == '-'))
        ++pos;
      const int d = pos;
      while (pos < n && s[pos] >= '0' && s[pos] <= '9') ++pos;
      if (pos == d)
        return false;
    }
    return pos > start;
  }

  // Parses one value with the whole subtree below it. itemBegin is where the item starts in its
  // container: the opening quote of the name for an object member, the value itself for an array
  // element. This lets a name be kept or dropped together with its value.
  bool value(int parent, int depth, int itemBegin) {
    if (pos >= n) {
      why = QStringLiteral("unexpected end");
      return false;
    }
    // The root has depth 0, so a depth of exactly MaxDepth is still accepted. The limit bounds the
    // recursion here and in writeNode.
    if (depth > MaxDepth) {
      why = QStringLiteral("nested too deeply");
      return false;
    }
    const char c = s[pos];
    int id = -1;
    if (c == '{') {
      id = add(Type::Object, parent, itemBegin);
      ++pos;
      skipWs();
      if (pos < n && s[pos] == '}') {
        ++pos;
      } else {
        for (;;) {
          skipWs();
          if (pos >= n || s[pos] != '"') {
            why = QStringLiteral("member name expected");
            return false;
          }
          const int keyBegin = pos;
          QString key;
          if (!string(&key))
            return false;
          skipWs();
          if (pos >= n || s[pos] != ':') {
            why = QStringLiteral("':' expected");
            return false;
          }
          ++pos;
          skipWs();
          // value() adds its own node before those of its descendants, so the table size at this
          // point is the index the child will get. Key and child link are then set by index,
          // because growing the vector may move the nodes.
          const int child = int(nodes.size());
          if (!value(id, depth + 1, keyBegin))
            return false;
          nodes[size_t(child)].key = key;
          nodes[size_t(id)].children.push_back(child);
          skipWs();
          if (pos < n && s[pos] == ',') {
            ++pos;
            continue;
          }
          if (pos < n && s[pos] == '}') {
            ++pos;
            break;
          }
          why = QStringLiteral("',' or '}' expected");
          return false;
        }
      }
    } else if (c == '[') {
      id = add(Type::Array, parent, itemBegin);
      ++pos;
      skipWs();
      if (pos < n && s[pos] == ']') {
        ++pos;
      } else {
        for (;;) {
          skipWs();
          const int child = int(nodes.size());
          if (!value(id, depth + 1, pos))
            return false;
          nodes[size_t(id)].children.push_back(child);
          skipWs();
          if (pos < n && s[pos] == ',') {
            ++pos;
            continue;
          }
          if (pos < n && s[pos] == ']') {
            ++pos;
            break;
          }
          why = QStringLiteral("',' or ']' expected");
          return false;
        }
      }
    } else if (c == '"') {
      id = add(Type::String, parent, itemBegin);
      QString text;
      if (!string(&text))
        return false;
      nodes[size_t(id)].text = text;
    } else if (c == 't' || c == 'f' || c == 'n') {
      const bool t = literal("true");
      const bool f = !t && literal("false");
      const bool nul = !t && !f && literal("null");
      if (!t && !f && !nul) {
        why = QStringLiteral("unknown literal");
        return false;
      }
      // literal() has already stepped past the word, but add() records pos as the start. For false
      // at byte 10, pos is 15, goes back to 10 for the node, then to 15 again for its end.
      pos -= t ? 4 : f ? 5 : 4;
      id = add(nul ? Type::Null : Type::Bool, parent, itemBegin);
      nodes[size_t(id)].boolean = t;
      pos += t ? 4 : f ? 5 : 4;
    } else {
      // A number keeps no converted value, just its byte range. A character that starts no other
      // kind of value also lands here and ends as "value expected".
      id = add(Type::Number, parent, itemBegin);
      if (!number()) {
        why = QStringLiteral("value expected");
        return false;
      }
    }
    nodes[size_t(id)].end = pos;
    return true;
  }
};

bool TJsonDocument::Parse(const QByteArray& utf8, QString* error) {
  m_nodes.clear();
  m_source.clear();
  m_modified = false;
  m_nodes.reserve(size_t(utf8.size() / 16) + 4);
  Parser parser(utf8, m_nodes);
  if (!parser.run(error)) {
    m_nodes.clear();
    return false;
  }
  // Stored only after success, so a failed Parse leaves an empty document, for which Write returns
  // nothing. The offsets taken from utf8 hold for this copy because the bytes are the same.
  m_source = utf8;
  return true;
}

TJsonDocument::Type TJsonDocument::TypeOf(int node) const {
  return node >= 0 && size_t(node) < m_nodes.size() ? m_nodes[size_t(node)].type : Type::Null;
}

// Searches in source order. Of duplicate names the first undeleted one is found, so deleting it
// makes the next one visible.
int TJsonDocument::Member(int objectNode, const QString& name) const {
  if (TypeOf(objectNode) != Type::Object)
    return -1;
  for (int child : m_nodes[size_t(objectNode)].children) {
    const Node& c = m_nodes[size_t(child)];
    if (!c.deleted && c.key == name)
      return child;
  }
  return -1;
}

int TJsonDocument::Find(const QString& path, bool* throughNonObject) const {
  if (throughNonObject)
    *throughNonObject = false;
  int node = Root();
  if (node < 0)
    return -1;
  // With {"a":1} the path a.b finds a, then meets a number and sets throughNonObject; the path x.b
  // just returns -1. DeleteMember turns the first case into Error and the second into Missing.
  for (const QString& part : path.split(u'.')) {
    if (TypeOf(node) != Type::Object) {
      if (throughNonObject)
        *throughNonObject = true;
      return -1;
    }
    node = Member(node, part);
    if (node < 0)
      return -1;
  }
  return node;
}

QString TJsonDocument::String(int node) const {
  return TypeOf(node) == Type::String ? m_nodes[size_t(node)].text : QString();
}

bool TJsonDocument::Bool(int node, bool fallback) const {
  return node >= 0 && TypeOf(node) == Type::Bool ? m_nodes[size_t(node)].boolean : fallback;
}

// A false result can mean false, missing or not a Bool; present tells the first from the others.
bool TJsonDocument::BoolAt(const QString& path, bool* present) const {
  const int node = Find(path);
  const bool is = node >= 0 && TypeOf(node) == Type::Bool;
  if (present)
    *present = is;
  return is && m_nodes[size_t(node)].boolean;
}

std::vector<int> TJsonDocument::Elements(int arrayNode) const {
  std::vector<int> out;
  if (TypeOf(arrayNode) != Type::Array)
    return out;
  for (int child : m_nodes[size_t(arrayNode)].children)
    if (!m_nodes[size_t(child)].deleted)
      out.push_back(child);
  return out;
}

// The node stays among its parent's children because writeNode still needs its offsets to find the
// separators around it. The dirty mark goes up to the root, whose parent is -1; a clean ancestor
// would be copied verbatim and the deletion lost.
void TJsonDocument::markDeleted(int node) {
  m_nodes[size_t(node)].deleted = true;
  for (int p = m_nodes[size_t(node)].parent; p >= 0; p = m_nodes[size_t(p)].parent)
    m_nodes[size_t(p)].dirty = true;
  m_modified = true;
}

TJsonDocument::Delete TJsonDocument::DeleteMember(const QString& path) {
  bool through = false;
  const int node = Find(path, &through);
  if (through || Root() < 0)
    return Delete::Error;
  if (node < 0)
    return Delete::Missing;
  if (node == Root())
    return Delete::Error;
  markDeleted(node);
  return Delete::Deleted;
}

bool TJsonDocument::DeleteElement(int arrayNode, int elementNode) {
  if (TypeOf(arrayNode) != Type::Array || elementNode < 0 || size_t(elementNode) >= m_nodes.size())
    return false;
  const Node& e = m_nodes[size_t(elementNode)];
  if (e.deleted || e.parent != arrayNode)
    return false;
  markDeleted(elementNode);
  return true;
}

void TJsonDocument::writeNode(int node, QByteArray& out) const {
  const Node& x = m_nodes[size_t(node)];
  // Nothing was deleted below this node, so its bytes are copied with number formats, escapes and
  // spacing intact.
  if (!x.dirty) {
    out.append(m_source.constData() + x.begin, x.end - x.begin);
    return;
  }
  // A container with deletions below: its own brackets and whitespace, the separators as
  // written before each kept item, each kept item rendered.
  const std::vector<int>& kids = x.children;
  // The source text between the previous item, or the opening bracket, and item i: whitespace and,
  // from the second item on, the comma. The previous item counts even when it is deleted.
  auto lead = [&](size_t i) {
    const int from = i == 0 ? x.begin + 1 : m_nodes[size_t(kids[i - 1])].end;
    return QByteArrayView(m_source.constData() + from, m_nodes[size_t(kids[i])].itemBegin - from);
  };
  out.append(m_source.at(x.begin));
  bool first = true;
  for (size_t i = 0; i < kids.size(); ++i) {
    const Node& c = m_nodes[size_t(kids[i])];
    if (c.deleted)
      continue;
    // The first kept item takes the lead of item 0, which holds no comma. Dropping the 1 from [1,
    // 2, 3] writes the bracket, 2, then the comma, space and 3, giving [2, 3].
    out.append(first ? lead(0) : lead(i));
    first = false;
    out.append(m_source.constData() + c.itemBegin, c.begin - c.itemBegin);
    writeNode(kids[i], out);
  }
  // Starts behind the last item even if that one was deleted, so its comma goes too: [1, 2]
  // without the 2 becomes [1].
  const int tailFrom = kids.empty() ? x.begin + 1 : m_nodes[size_t(kids.back())].end;
  out.append(m_source.constData() + tailFrom, x.end - tailFrom);
}

QByteArray TJsonDocument::Write() const {
  if (m_nodes.empty())
    return {};
  if (!m_modified)
    return m_source;
  QByteArray out;
  out.reserve(m_source.size());
  // Whitespace before and after the root value is kept as well.
  const Node& root = m_nodes.front();
  out.append(m_source.constData(), root.begin);
  writeNode(0, out);
  out.append(m_source.constData() + root.end, m_source.size() - root.end);
  return out;
}
