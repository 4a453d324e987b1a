#include "platform/EventLog.h"

#include "platform/WinPath.h"

#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>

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

} // namespace

bool Parse(const QByteArray& bytes, QList<Record>* records) {
  records->clear();
  bool ok = false;
  const QString text = decode(bytes, &ok);
  if (!ok)
    return false;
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
