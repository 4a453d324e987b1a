#include "platform/EventLogChannel.h"

#include "platform/WinPath.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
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

QDateTime parseTime(const QString& text) {
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) {
    // python3-evtx: "2024-03-01 10:20:30.123456", UTC.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d\\d)-(\\d\\d)[ T](\\d\\d):(\\d\\d):(\\d\\d)(?:\\.(\\d{1,9}))?Z?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
      return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int ms = m.captured(7).isEmpty() ? 0 : QString(m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime tm(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    t = QDateTime(d, tm, QTimeZone::utc());
  }
  return t.isValid() ? t.toUTC() : t;
}

bool parseOne(const QString& xmlText, Record* r) {
  QXmlStreamReader xml(xmlText);
  bool inEventData = false, sawEvent = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::EndElement) {
      if (xml.name() == QLatin1String("EventData"))
        inEventData = false;
      continue;
    }
    if (token != QXmlStreamReader::StartElement)
      continue;
    const auto name = xml.name();
    if (name == QLatin1String("Event")) {
      sawEvent = true;
    } else if (name == QLatin1String("EventID")) {
      bool ok = false;
      r->eventId = xml.readElementText().trimmed().toUInt(&ok);
      if (!ok)
        return false;
    } else if (name == QLatin1String("Level")) {
      r->level = xml.readElementText().trimmed().toInt();
    } else if (name == QLatin1String("EventRecordID")) {
      r->recordId = xml.readElementText().trimmed().toULongLong();
    } else if (name == QLatin1String("TimeCreated")) {
      r->timeCreated = parseTime(xml.attributes().value(QLatin1String("SystemTime")).toString());
    } else if (name == QLatin1String("EventData")) {
      inEventData = true;
    } else if (inEventData && name == QLatin1String("Data")) {
      r->data.append(xml.readElementText(QXmlStreamReader::IncludeChildElements));
    }
  }
  return sawEvent && !xml.hasError();
}

} // namespace

bool ParseRecords(const QByteArray& bytes, QList<Record>* records) {
  records->clear();
  const QString text = decode(bytes);
  static const QRegularExpression root(QStringLiteral("<Events[\\s>/]"));
  if (!text.contains(root))
    return false;
  // Each record parsed alone: a damaged one costs only itself. The starts are found by plain
  // search: a pattern search from each offset checks the rest of the text every time.
  const auto startFrom = [&text](qsizetype from) {
    for (qsizetype at = text.indexOf(QLatin1String("<Event"), from); at >= 0;
         at = text.indexOf(QLatin1String("<Event"), at + 6)) {
      const qsizetype after = at + 6;
      if (after < text.size() && (text.at(after) == u'>' || text.at(after).isSpace()))
        return at;
    }
    return qsizetype(-1);
  };
  QList<Record> out;
  qsizetype at = startFrom(0);
  while (at >= 0) {
    const qsizetype next = startFrom(at + 6);
    qsizetype end = text.indexOf(QLatin1String("</Event>"), at);
    if (end < 0 || (next >= 0 && end > next)) {
      at = next;
      continue;
    }
    end += 8;
    Record r;
    if (parseOne(text.mid(at, end - at), &r))
      out.append(r);
    at = next;
  }
  std::stable_sort(out.begin(), out.end(), [](const Record& a, const Record& b) {
    if (a.recordId != b.recordId)
      return a.recordId < b.recordId;
    return a.timeCreated < b.timeCreated;
  });
  *records = out;
  return true;
}

bool ReadChannel(const QString& channel, QList<Record>* records) {
  records->clear();
  const bool previous = WinPath::setFsRedirection(false);
  const QString host = WinPath::toHost(ChannelFile(channel));
  WinPath::setFsRedirection(previous);
  QFile f(host);
  if (host.isEmpty() || !f.open(QIODevice::ReadOnly))
    return false;
  return ParseRecords(f.readAll(), records);
}

} // namespace platform::EventLog
