#include "platform/EventLog.h"

#include "platform/WinPath.h"

#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <vector>

namespace platform::EventLog {

QString ChannelFile(const QString& channel) {
  QString name = channel;
  name.replace(QLatin1Char('/'), QLatin1String("%4"));
  return QStringLiteral("C:\\Windows\\System32\\winevt\\Logs\\") + name + QStringLiteral(".xml");
}

namespace {

QString decode(const QByteArray& bytes, bool* ok) {
  *ok = true;
  if (bytes.startsWith("\xFF\xFE")) {
    const QByteArray body = bytes.mid(2);
    if (body.size() % 2) {
      *ok = false;
      return {};
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
  }
  auto decoder = QStringDecoder(QStringConverter::Utf8);
  const QString text = decoder.decode(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
  *ok = !decoder.hasError();
  return text;
}

// A reader for the plain form the channel files have: elements, attributes, text with the
// predefined and numeric entities, comments and the XML declaration. It answers only for
// documents it can read completely; anything else (CDATA, DOCTYPE, prefixes, control
// characters, markup inside an item, a fault) goes to the full XML reader, so it never accepts
// what that reader would refuse. The full reader takes about five times as long.
class PlainEventReader {
public:
  explicit PlainEventReader(const QString& text) : m_p(text.constData()), m_end(m_p + text.size()) {}

  // False: not read here. Otherwise *sawEvents says whether any Events or Event element was seen.
  bool read(QList<Record>* out, bool* sawEvents) {
    for (const QChar* c = m_p; c < m_end; ++c) {
      const char16_t u = c->unicode();
      if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u >= 0xD800)
        return false;
    }
    bool inEvent = false, inEventData = false, rootSeen = false;
    Record current;
    std::vector<QStringView> open;
    *sawEvents = false;
    if (startsWith(u"<?")) {
      // The declaration alone, of version 1.0.
      const QChar* start = m_p;
      if (!startsWith(u"<?xml ") || !skipPast(u"?>"))
        return false;
      const QStringView declaration(start, m_p);
      if (!declaration.contains(u"version=\"1.0\"") && !declaration.contains(u"version='1.0'"))
        return false;
    }
    while (m_p < m_end) {
      if (*m_p != u'<') {
        // Text between elements: only blanks outside the root; ignored inside.
        const QChar* lt = find(u'<');
        if (open.empty() && !isBlank(m_p, lt))
          return false;
        if (!checkText(m_p, lt))
          return false;
        m_p = lt;
        continue;
      }
      if (startsWith(u"<!--")) {
        if (!skipComment())
          return false;
        continue;
      }
      if (startsWith(u"<!") || startsWith(u"<?"))
        return false;
      if (startsWith(u"</")) {
        m_p += 2;
        const QStringView name = readName();
        skipBlanks();
        if (name.isEmpty() || m_p >= m_end || *m_p != u'>' || open.empty() || open.back() != name)
          return false;
        ++m_p;
        open.pop_back();
        if (name == u"Event" && inEvent) {
          out->append(current);
          inEvent = false;
        } else if (name == u"EventData") {
          inEventData = false;
        }
        continue;
      }
      // A start tag.
      if (open.empty() && rootSeen)
        return false;
      ++m_p;
      const QStringView name = readName();
      if (name.isEmpty() || name.contains(u':'))
        return false;
      QString systemTime;
      bool empty = false;
      if (!readAttributes(name == u"TimeCreated" ? &systemTime : nullptr, &empty))
        return false;
      rootSeen = true;
      QString itemText;
      const bool item = inEvent && (name == u"EventID" || name == u"EventRecordID" || (inEventData && name == u"Data"));
      if (item && !empty && !readItemText(name, &itemText))
        return false;
      if (!empty && !item)
        open.push_back(name);
      if (name == u"Events") {
        *sawEvents = true;
      } else if (name == u"Event") {
        *sawEvents = true;
        current = Record{};
        inEvent = true;
        if (empty) {
          out->append(current);
          inEvent = false;
        }
      } else if (!inEvent) {
        continue;
      } else if (name == u"EventID") {
        current.eventId = itemText.trimmed().toUInt();
      } else if (name == u"EventRecordID") {
        current.recordId = itemText.trimmed().toULongLong();
      } else if (name == u"TimeCreated") {
        QDateTime t = QDateTime::fromString(systemTime, Qt::ISODateWithMs);
        if (t.isValid())
          t = t.toUTC();
        current.timeCreated = t;
      } else if (name == u"EventData") {
        inEventData = !empty;
      } else if (item) {
        current.data.append(itemText);
      }
    }
    return rootSeen && open.empty();
  }

private:
  static bool isBlank(const QChar* a, const QChar* b) {
    for (; a < b; ++a)
      if (*a != u' ' && *a != u'\t' && *a != u'\n' && *a != u'\r')
        return false;
    return true;
  }
  static bool isNameChar(QChar c, bool first) {
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_' || u == u':')
      return true;
    return !first && ((u >= u'0' && u <= u'9') || u == u'-' || u == u'.');
  }
  bool startsWith(QStringView what) const {
    return m_end - m_p >= what.size() && QStringView(m_p, what.size()) == what;
  }
  const QChar* find(char16_t c) const {
    const QChar* q = m_p;
    while (q < m_end && *q != c)
      ++q;
    return q;
  }
  bool skipPast(QStringView what) {
    const qsizetype at = QStringView(m_p, m_end).indexOf(what);
    if (at < 0)
      return false;
    m_p += at + what.size();
    return true;
  }
  bool skipComment() {
    m_p += 4;
    const qsizetype at = QStringView(m_p, m_end).indexOf(u"--");
    if (at < 0 || m_p + at + 2 >= m_end || m_p[at + 2] != u'>')
      return false;  // "--" only as the end
    m_p += at + 3;
    return true;
  }
  void skipBlanks() {
    while (m_p < m_end && (*m_p == u' ' || *m_p == u'\t' || *m_p == u'\n' || *m_p == u'\r'))
      ++m_p;
  }
  QStringView readName() {
    const QChar* start = m_p;
    if (m_p < m_end && isNameChar(*m_p, true))
      for (++m_p; m_p < m_end && isNameChar(*m_p, false); ++m_p) {
      }
    return QStringView(start, m_p);
  }
  // Text without markup; entities checked (and decoded into *out when given).
  static bool decodeText(const QChar* a, const QChar* b, QString* out) {
    if (QStringView(a, b).indexOf(u'&') < 0 && QStringView(a, b).indexOf(u"]]>") < 0) {
      if (out)
        *out = QString(a, b - a);
      return true;
    }
    if (out)
      out->reserve(b - a);
    for (const QChar* c = a; c < b; ++c) {
      if (*c == u']' && b - c >= 3 && c[1] == u']' && c[2] == u'>')
        return false;
      if (*c != u'&') {
        if (out)
          out->append(*c);
        continue;
      }
      const QChar* semi = c + 1;
      while (semi < b && *semi != u';' && semi - c < 12)
        ++semi;
      if (semi >= b || *semi != u';')
        return false;
      const QStringView ref(c + 1, semi);
      char32_t code = 0;
      if (ref == u"lt") code = u'<';
      else if (ref == u"gt") code = u'>';
      else if (ref == u"amp") code = u'&';
      else if (ref == u"quot") code = u'"';
      else if (ref == u"apos") code = u'\'';
      else if (ref.size() > 1 && ref.at(0) == u'#') {
        bool ok = false;
        const bool hex = ref.at(1) == u'x';
        if (hex && ref.size() < 3)
          return false;
        for (QChar d : ref.mid(hex ? 2 : 1))
          if (!(d.isDigit() || (hex && ((d >= u'a' && d <= u'f') || (d >= u'A' && d <= u'F')))) || d.unicode() > 127)
            return false;
        code = char32_t(ref.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10));
        if (!ok || !(code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code < 0xD800) || (code >= 0xE000 && code <= 0xFFFD)))
          return false;
      } else {
        return false;
      }
      if (out)
        out->append(QChar(char16_t(code)));
      c = semi;
    }
    return true;
  }
  static bool checkText(const QChar* a, const QChar* b) { return decodeText(a, b, nullptr); }
  bool readAttributes(QString* systemTime, bool* empty) {
    std::vector<QStringView> names;
    for (;;) {
      const QChar* before = m_p;
      skipBlanks();
      if (m_p >= m_end)
        return false;
      if (*m_p == u'>') {
        ++m_p;
        return true;
      }
      if (*m_p == u'/') {
        if (m_end - m_p < 2 || m_p[1] != u'>')
          return false;
        m_p += 2;
        *empty = true;
        return true;
      }
      if (m_p == before)
        return false;  // attributes are set apart by blanks
      const QStringView name = readName();
      if (name.isEmpty() || name.contains(u':'))
        return false;
      for (QStringView n : names)
        if (n == name)
          return false;
      names.push_back(name);
      skipBlanks();
      if (m_p >= m_end || *m_p != u'=')
        return false;
      ++m_p;
      skipBlanks();
      if (m_p >= m_end || (*m_p != u'"' && *m_p != u'\''))
        return false;
      const QChar quote = *m_p++;
      const QChar* close = find(quote.unicode());
      if (close >= m_end)
        return false;
      for (const QChar* c = m_p; c < close; ++c)
        if (*c == u'<' || (systemTime && name == u"SystemTime" && (*c == u'\t' || *c == u'\n' || *c == u'\r')))
          return false;  // no value normalization here
      QString value;
      if (!decodeText(m_p, close, systemTime && name == u"SystemTime" ? &value : nullptr))
        return false;
      if (systemTime && name == u"SystemTime")
        *systemTime = value;
      m_p = close + 1;
    }
  }
  // The text up to the item's end tag; markup inside (or a CR, which XML would turn into a
  // line feed) is left to the full reader.
  bool readItemText(QStringView name, QString* out) {
    const QChar* lt = find(u'<');
    for (const QChar* c = m_p; c < lt; ++c)
      if (*c == u'\r')
        return false;
    if (!decodeText(m_p, lt, out))
      return false;
    m_p = lt;
    if (!startsWith(u"</"))
      return false;
    m_p += 2;
    const QStringView end = readName();
    skipBlanks();
    if (end != name || m_p >= m_end || *m_p != u'>')
      return false;
    ++m_p;
    return true;
  }

  const QChar* m_p;
  const QChar* m_end;
};

} // namespace

bool Parse(const QByteArray& bytes, QList<Record>* records) {
  records->clear();
  bool ok = false;
  const QString text = decode(bytes, &ok);
  if (!ok)
    return false;
  QList<Record> plain;
  bool plainSawEvents = false;
  if (PlainEventReader(text).read(&plain, &plainSawEvents)) {
    if (!plainSawEvents)
      return false;
    std::stable_sort(plain.begin(), plain.end(), [](const Record& a, const Record& b) {
      if (a.recordId != b.recordId)
        return a.recordId > b.recordId;
      return a.timeCreated > b.timeCreated;
    });
    *records = plain;
    return true;
  }
  QXmlStreamReader xml(text);
  QList<Record> out;
  bool sawEvents = false;
  Record current;
  bool inEvent = false, inEventData = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token != QXmlStreamReader::StartElement) {
      if (token == QXmlStreamReader::EndElement) {
        if (xml.name() == QLatin1String("Event") && inEvent) {
          out.append(current);
          inEvent = false;
        } else if (xml.name() == QLatin1String("EventData")) {
          inEventData = false;
        }
      }
      continue;
    }
    const auto name = xml.name();
    if (name == QLatin1String("Events")) {
      sawEvents = true;
    } else if (name == QLatin1String("Event")) {
      sawEvents = true;
      current = Record{};
      inEvent = true;
    } else if (!inEvent) {
      continue;
    } else if (name == QLatin1String("EventID")) {
      current.eventId = xml.readElementText().trimmed().toUInt();
    } else if (name == QLatin1String("EventRecordID")) {
      current.recordId = xml.readElementText().trimmed().toULongLong();
    } else if (name == QLatin1String("TimeCreated")) {
      QDateTime t = QDateTime::fromString(xml.attributes().value(QLatin1String("SystemTime")).toString(),
                                          Qt::ISODateWithMs);
      if (t.isValid())
        t = t.toUTC();
      current.timeCreated = t;
    } else if (name == QLatin1String("EventData")) {
      inEventData = true;
    } else if (inEventData && name == QLatin1String("Data")) {
      current.data.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
    }
  }
  if (xml.hasError() || !sawEvents)
    return false;
  std::stable_sort(out.begin(), out.end(), [](const Record& a, const Record& b) {
    if (a.recordId != b.recordId)
      return a.recordId > b.recordId;
    return a.timeCreated > b.timeCreated;
  });
  *records = out;
  return true;
}

bool Read(const QString& channel, QList<Record>* records) {
  records->clear();
  const bool previous = WinPath::setFsRedirection(false);  // the log service's own System32
  const QString host = WinPath::toHost(ChannelFile(channel));
  WinPath::setFsRedirection(previous);
  QFile f(host);
  if (host.isEmpty() || !f.open(QIODevice::ReadOnly))
    return false;
  return Parse(f.readAll(), records);
}

} // namespace platform::EventLog
