#include "platform/EventLogChannel.h"

#include "platform/MachineFiles.h"
#include "platform/WinPath.h"

#include <QStringDecoder>
#include <QVarLengthArray>
#include <QXmlStreamReader>
#include <algorithm>

namespace platform::EventLog {
namespace {

QString decode(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xFE")) {
    const QByteArray body = bytes.mid(2);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
  }
  auto decoder = QStringDecoder(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
  return decoder.decode(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}

int digits(QStringView s, qsizetype at, int count) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    const char16_t c = s.at(at + i).unicode();
    if (c < u'0' || c > u'9')
      return -1;
    v = v * 10 + (c - u'0');
  }
  return v;
}

// The two forms the writers use, "YYYY-MM-DDThh:mm:ss.fffffffZ" (Windows) and
// "YYYY-MM-DD hh:mm:ss.ffffff" (python3-evtx), read without the general parser. Both are UTC:
// event times carry no zone of their own. Fractions round to the millisecond.
bool plainTime(QStringView s, QDateTime* out) {
  if (s.endsWith(u'Z'))
    s.chop(1);
  if (s.size() < 19 || s.at(4) != u'-' || s.at(7) != u'-' || (s.at(10) != u'T' && s.at(10) != u' ') ||
      s.at(13) != u':' || s.at(16) != u':')
    return false;
  const int y = digits(s, 0, 4), mo = digits(s, 5, 2), d = digits(s, 8, 2);
  const int h = digits(s, 11, 2), mi = digits(s, 14, 2), sec = digits(s, 17, 2);
  if (y < 0 || mo < 0 || d < 0 || h < 0 || h > 23 || mi < 0 || sec < 0)
    return false;
  int ms = 0;
  if (s.size() > 19) {
    const qsizetype n = s.size() - 20;
    if (s.at(19) != u'.' || n < 1 || n > 9)
      return false;
    const int given = digits(s, 20, int(qMin<qsizetype>(n, 4)));
    if (given < 0 || (n > 4 && digits(s, 24, int(n - 4)) < 0))
      return false;
    int scaled = given;  // tenths of a millisecond
    for (qsizetype i = n; i < 4; ++i)
      scaled *= 10;
    ms = (scaled + 5) / 10;
  }
  const QDate date(y, mo, d);
  const QTime time(h, mi, sec, ms % 1000);
  if (!date.isValid() || !time.isValid())
    return false;
  *out = QDateTime(date, time, Qt::UTC);
  if (ms == 1000)
    *out = out->addMSecs(1000);  // rounded up into the next second
  return true;
}

QDateTime parseTime(const QString& text) {
  QDateTime t;
  if (plainTime(QStringView(text).trimmed(), &t))
    return t;
  // Anything else ISO 8601 knows (offsets, 24:00).
  t = QDateTime::fromString(text, Qt::ISODateWithMs);
  return t.isValid() ? t.toUTC() : t;
}

// Reads one record from the reader standing on its start tag up to its end tag. False when the
// record is unusable (an event id that is no number) or the XML breaks.
bool readEvent(QXmlStreamReader& xml, Record* r) {
  bool inEventData = false, usable = true;
  int depth = 1;
  while (depth > 0 && !xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::EndElement) {
      --depth;
      if (xml.name() == QLatin1String("EventData"))
        inEventData = false;
      continue;
    }
    if (token != QXmlStreamReader::StartElement)
      continue;
    const auto name = xml.name();
    // Elements read whole with readElementText stand at their end tag afterwards.
    if (name == QLatin1String("EventID")) {
      bool ok = false;
      r->eventId = xml.readElementText().trimmed().toUInt(&ok);
      usable = usable && ok;
    } else if (name == QLatin1String("Level")) {
      r->level = xml.readElementText().trimmed().toInt();
    } else if (name == QLatin1String("EventRecordID")) {
      r->recordId = xml.readElementText().trimmed().toULongLong();
    } else if (inEventData && name == QLatin1String("Data")) {
      r->data.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
    } else {
      ++depth;
      if (name == QLatin1String("TimeCreated"))
        r->timeCreated = parseTime(xml.attributes().value(QLatin1String("SystemTime")).toString());
      else if (name == QLatin1String("EventData"))
        inEventData = true;
    }
  }
  return usable && depth == 0 && !xml.hasError();
}

// One record alone through the XML reader.
bool parseOne(const QString& xmlText, Record* r) {
  QXmlStreamReader xml(xmlText);
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement)
      return xml.name() == QLatin1String("Event") && readEvent(xml, r);
  }
  return false;
}

enum class Plain { Read, Unusable, Declined };

bool nameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'-' || c == u'.';
}

// Appends the text from i up to the next '<' as the XML reader delivers it (entities and
// character references resolved, line ends made LF); false for anything it would reject or
// that is left to it.
bool plainText(QStringView s, qsizetype& i, QString* out) {
  const qsizetype n = s.size();
  while (i < n) {
    const char16_t c = s.at(i).unicode();
    if (c == u'<')
      return true;
    if (c == u'&') {
      const qsizetype semi = s.indexOf(u';', i + 1);
      if (semi < 0 || semi - i > 10)
        return false;
      const QStringView ref = s.sliced(i + 1, semi - i - 1);
      char32_t v = 0;
      if (ref == u"amp") v = u'&';
      else if (ref == u"lt") v = u'<';
      else if (ref == u"gt") v = u'>';
      else if (ref == u"quot") v = u'"';
      else if (ref == u"apos") v = u'\'';
      else if (ref.size() > 1 && ref.at(0) == u'#') {
        const bool hex = ref.at(1) == u'x';
        const QStringView number = ref.sliced(hex ? 2 : 1);
        if (number.isEmpty() || number.size() > 6)
          return false;
        for (QChar d : number) {
          const int digit = d.isDigit() ? d.unicode() - u'0'
                            : hex && d.toLower() >= u'a' && d.toLower() <= u'f' ? d.toLower().unicode() - u'a' + 10
                                                                                  : -1;
          if (digit < 0)
            return false;
          v = v * (hex ? 16 : 10) + char32_t(digit);
        }
        if (!(v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD) ||
              (v >= 0x10000 && v <= 0x10FFFF)))
          return false;
      } else {
        return false;
      }
      if (out) {
        if (v > 0xFFFF) {
          out->append(QChar::highSurrogate(v));
          out->append(QChar::lowSurrogate(v));
        } else {
          out->append(QChar(char16_t(v)));
        }
      }
      i = semi + 1;
      continue;
    }
    if (c == u'\r') {
      if (out)
        out->append(u'\n');
      i += i + 1 < n && s.at(i + 1) == u'\n' ? 2 : 1;
      continue;
    }
    if ((c < 0x20 && c != u'\t' && c != u'\n') || c >= 0xD800 || (c == u'>' && i >= 2 && s.at(i - 1) == u']' && s.at(i - 2) == u']'))
      return false;  // control characters, surrogates and the rarer planes, "]]>"
    qsizetype j = i + 1;
    while (j < n) {
      const char16_t d = s.at(j).unicode();
      if (d == u'<' || d == u'&' || d == u'\r' || d == u'>' || d < 0x20 || d >= 0xD800)
        break;
      ++j;
    }
    if (out)
      out->append(s.sliced(i, j - i));
    i = j;
  }
  return true;
}

// A record in the plain form both writers produce (elements, attributes in quotes, text with
// the named entities and character references) read without the XML reader, from its start
// tag to the end of its "</Event>"; *end is set there. Comments, CDATA, prefixes, elements
// inside values, a record inside a record and whatever else is unusual are Declined: the
// reader decides on those.
Plain plainEvent(QStringView s, Record* r, qsizetype* end) {
  const qsizetype n = s.size();
  qsizetype i = 0;
  QVarLengthArray<QStringView, 12> open;
  enum class Into { Nothing, EventId, Level, RecordId, Data } into = Into::Nothing;
  int eventDataDepth = -1;
  bool usable = true;
  QString value;
  auto skipSpace = [&] {
    while (i < n && (s.at(i) == u' ' || s.at(i) == u'\t' || s.at(i) == u'\n' || s.at(i) == u'\r'))
      ++i;
  };
  auto name = [&]() -> QStringView {
    const qsizetype from = i;
    if (i < n && (s.at(i).isDigit() || s.at(i) == u'-' || s.at(i) == u'.'))
      return {};
    while (i < n && nameChar(s.at(i).unicode()))
      ++i;
    return s.sliced(from, i - from);
  };
  auto take = [&](Into what) {
    switch (what) {
    case Into::EventId: {
      bool ok = false;
      r->eventId = QStringView(value).trimmed().toUInt(&ok);
      usable = usable && ok;
      break;
    }
    case Into::Level: r->level = QStringView(value).trimmed().toInt(); break;
    case Into::RecordId: r->recordId = QStringView(value).trimmed().toULongLong(); break;
    case Into::Data: r->data.append(value); break;
    case Into::Nothing: break;
    }
  };
  while (i < n) {
    if (s.at(i) != u'<') {
      if (open.isEmpty() || !plainText(s, i, into == Into::Nothing ? nullptr : &value))
        return Plain::Declined;
      continue;
    }
    ++i;
    if (i >= n)
      return Plain::Declined;
    if (s.at(i) == u'/') {
      ++i;
      const QStringView closing = name();
      const qsizetype named = i;
      skipSpace();
      if (open.isEmpty() || closing != open.back() || i >= n || s.at(i) != u'>' || (open.size() == 1 && i != named))
        return Plain::Declined;
      ++i;
      open.pop_back();
      if (into != Into::Nothing) {
        take(into);
        into = Into::Nothing;
      }
      if (int(open.size()) < eventDataDepth)
        eventDataDepth = -1;
      if (open.isEmpty()) {
        *end = i;
        return usable ? Plain::Read : Plain::Unusable;
      }
      continue;
    }
    const QStringView element = name();
    if (element.isEmpty() || into != Into::Nothing || (open.isEmpty() != (element == u"Event")))
      return Plain::Declined;
    QStringView attributes[4][2];
    int count = 0;
    QStringView systemTime;
    bool selfClosing = false;
    for (;;) {
      const qsizetype before = i;
      skipSpace();
      if (i >= n)
        return Plain::Declined;
      if (s.at(i) == u'>') {
        ++i;
        break;
      }
      if (s.at(i) == u'/') {
        if (i + 1 >= n || s.at(i + 1) != u'>')
          return Plain::Declined;
        i += 2;
        selfClosing = true;
        break;
      }
      const QStringView attribute = name();
      if (attribute.isEmpty() || i - attribute.size() == before)
        return Plain::Declined;  // none, or no space before it
      skipSpace();
      if (i >= n || s.at(i) != u'=')
        return Plain::Declined;
      ++i;
      skipSpace();
      if (i >= n || (s.at(i) != u'"' && s.at(i) != u'\''))
        return Plain::Declined;
      const QChar quote = s.at(i);
      const qsizetype close = s.indexOf(quote, i + 1);
      if (close < 0)
        return Plain::Declined;
      const QStringView v = s.sliced(i + 1, close - i - 1);
      for (QChar c : v)
        if (c == u'<' || c == u'&' || c.unicode() < 0x20 || c.unicode() >= 0xD800)
          return Plain::Declined;
      i = close + 1;
      if (count == 4)
        return Plain::Declined;
      for (int k = 0; k < count; ++k)
        if (attributes[k][0] == attribute)
          return Plain::Declined;
      attributes[count][0] = attribute;
      attributes[count][1] = v;
      ++count;
      if (attribute == u"SystemTime")
        systemTime = v;
    }
    if (element == u"EventID")
      into = Into::EventId;
    else if (element == u"Level")
      into = Into::Level;
    else if (element == u"EventRecordID")
      into = Into::RecordId;
    else if (element == u"Data" && eventDataDepth >= 0)
      into = Into::Data;
    else if (element == u"TimeCreated")
      r->timeCreated = parseTime(systemTime.toString());
    value.clear();
    if (selfClosing) {
      if (open.isEmpty())
        return Plain::Declined;
      take(into);
      into = Into::Nothing;
      continue;
    }
    open.push_back(element);
    if (element == u"EventData")
      eventDataDepth = int(open.size());
  }
  return Plain::Declined;
}

} // namespace

bool ParseRecords(const QByteArray& bytes, QList<Record>* records) {
  records->clear();
  const QString text = decode(bytes);
  // The events root; a pattern search would check the whole text's encoding first.
  bool rooted = false;
  for (qsizetype at = text.indexOf(u"<Events"); at >= 0 && !rooted; at = text.indexOf(u"<Events", at + 7)) {
    const QChar after = at + 7 < text.size() ? text.at(at + 7) : QChar();
    rooted = after == u'>' || after == u'/' || after.isSpace();
  }
  if (!rooted)
    return false;
  // Each record parsed alone: a damaged one costs only itself. The starts are found by plain
  // search: a pattern search from each offset checks the rest of the text every time.
  const auto startFrom = [&text](qsizetype at) {
    for (at = text.indexOf(u'<', at); at >= 0; at = text.indexOf(u'<', at + 1)) {
      const qsizetype after = at + 6;
      if (after < text.size() && QStringView(text).sliced(at + 1, 5) == u"Event" &&
          (text.at(after) == u'>' || text.at(after).isSpace()))
        return at;
    }
    return qsizetype(-1);
  };
  QList<Record> out;
  qsizetype at = startFrom(0);
  while (at >= 0) {
    // The XML reader costs about ten times the plain reading: it reads only what the plain
    // reading leaves to it.
    Record r;
    qsizetype end = -1;
    Plain plain = plainEvent(QStringView(text).sliced(at), &r, &end);
    if (plain != Plain::Declined) {
      if (plain == Plain::Read)
        out.append(std::move(r));
      at = startFrom(at + end);
      continue;
    }
    const qsizetype next = startFrom(at + 6);
    end = text.indexOf(u"</Event>", at);
    if (end < 0 || (next >= 0 && end > next)) {
      at = next;
      continue;
    }
    end += 8;
    r = Record{};
    if (parseOne(text.mid(at, end - at), &r))
      out.append(std::move(r));
    at = next;
  }
  std::stable_sort(out.begin(), out.end(), [](const Record& a, const Record& b) {
    if (a.recordId != b.recordId)
      return a.recordId < b.recordId;
    return a.timeCreated < b.timeCreated;
  });
  *records = std::move(out);
  return true;
}

bool ReadChannel(const QString& channel, QList<Record>* records) {
  records->clear();
  const bool previous = WinPath::setFsRedirection(false);
  const QString host = WinPath::toHost(ChannelFile(channel));
  WinPath::setFsRedirection(previous);
  QByteArray bytes;
  if (host.isEmpty() || !MachineFiles::readHostFile(host, MachineFiles::Cap::Text, &bytes))
    return false;
  return ParseRecords(bytes, records);
}

} // namespace platform::EventLog
