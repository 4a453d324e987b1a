/*
 * Turns a ring of numbered binary records into HTML lines, newest first. RegistrySource bundles
 * three readers, for the newest number, one record and the ring size, and Walk reaches the data
 * only through them. Walk counts down from the newest number, wraps to the ring size after record
 * 1, and gives each record to LineFor, which decodes it by ring and passes the time stamp on from
 * line to line. Remembered holds the newest number and line budget of the last walk; while both
 * still match, Walk returns false without reading a record.
 */
#include "shell/nogui_KinetraProtocol.h"

#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/ShownText.h"
#include "shell/KinetraTypes.h"
#include "shell/Kinetra_Interface.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <cstring>

namespace nogui_KinetraProtocol {

namespace {

constexpr quib_REG::HKEY HKLM = quib_REG::HKEY(0x80000002u);
constexpr win::DWORD REG_BINARY = 3;
constexpr win::DWORD REG_NONE = 0;

// "%N" replaced at its first occurrence, ignoring case (digits have no case, the "%" neither).
QString replaceFirst(QString text, const QString& placeholder, const QString& value) {
  const qsizetype at = text.indexOf(placeholder, 0, Qt::CaseInsensitive);
  if (at >= 0)
    text.replace(at, placeholder.size(), value);
  return text;
}

// Takes the first character of the system's short date format that is no letter, space or quote: a
// dot for "dd.MM.yy", a slash for "M/d/yy". A format without such a character gives a slash.
QChar dateSeparator() {
  const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
  for (QChar c : format)
    if (!c.isLetter() && c != u' ' && c != u'\'')
      return c;
  return u'/';
}

QString profileName(std::uint32_t profile) {
  switch (profile) {
  case 0: return ProjectMessages::MESSAGE_KN3_STATUS_PROFIL_STANDARD;
  case 1: return ProjectMessages::MESSAGE_KN3_STATUS_PROFIL_GAME;
  case 2: return ProjectMessages::MESSAGE_KN3_STATUS_PROFIL_OFFICE;
  case 3: return ProjectMessages::MESSAGE_KN3_STATUS_PROFIL_CUSTOM;
  default: return QStringLiteral("%1");
  }
}

} // namespace

// The size is also the acceptance test for stored records: readRecord and Walk turn away other
// lengths, which is what lets LineFor copy a whole struct out of the bytes. If a struct changes
// size, records stored in the old size are no longer shown.
int RecordSize(Ring ring) {
  switch (ring) {
  case Ring::KN: return int(sizeof(TProtocolRecord_KN));
  case Ring::AC: return int(sizeof(TProtocolRecord_AC));
  case Ring::PB: return int(sizeof(TProtocolRecord_PB));
  }
  return 0;
}

QString RingKey(Ring ring) {
  const char16_t* name = ring == Ring::KN ? u"KN" : ring == Ring::AC ? u"AC" : u"PB";
  return global::ProductKey + QStringLiteral("\\Protocol\\") + QString::fromUtf16(name);
}

Source RegistrySource(Ring ring) {
  const QString key = RingKey(ring);
  const int size = RecordSize(ring);
  Source s;
  s.readLast = [key] { return quib_REG::Reg_ReadInteger(HKLM, key, QStringLiteral("last")); };
  // Key and size are captured by value, so the Source can outlive this call. A record is the value
  // named by its decimal number, next to "last".
  s.readRecord = [key, size](std::uint32_t n) {
    const QString name = QString::number(n);
    win::DWORD dataSize = 0;
    win::DWORD type = 0;
    if (!quib_REG::Reg_ValueInfo(HKLM, key, name, dataSize, type) || int(dataSize) != size)
      return QByteArray();
    QByteArray bytes(size, '\0');
    // The value may change between the size query and this read, so the length is checked again.
    if (quib_REG::Reg_ReadBinaryTo(HKLM, key, name, size, bytes.data()) != size)
      return QByteArray();
    (void)REG_BINARY;
    (void)REG_NONE;
    return bytes;
  };
  s.readLimit = [](std::int32_t* limit) {
    TKinetra3Options options;
    std::memset(&options, 0, sizeof options);
    if (!Kinetra_Interface::ReadOptions(options))
      return false;
    *limit = options.dw_ProtocolLimit;
    return true;
  };
  return s;
}

QString StampOf(const void* systemTime16) {
  kinetra::SYSTEMTIME16 st;
  std::memcpy(&st, systemTime16, sizeof st);
  const QDate date(st.wYear, st.wMonth, st.wDay);
  const QTime time(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
  // A SYSTEMTIME of all zeros has month 0, which is no valid date, so it yields an empty stamp.
  if (!date.isValid() || !time.isValid() || st.wYear < 1601)
    return {};
  // With a dot as separator and a 24-hour clock, 5 March, 14:07 becomes "05.03 14:07"; the year is
  // not shown.
  return QStringLiteral("%1%2%3 %4")
      .arg(st.wDay, 2, 10, QLatin1Char('0'))
      .arg(dateSeparator())
      .arg(st.wMonth, 2, 10, QLatin1Char('0'))
      .arg(QLocale::system().toString(time, QLocale::ShortFormat));
}

QString LineFor(Ring ring, const QByteArray& bytes, QString& stamp, bool* counts) {
  *counts = false;
  switch (ring) {
  case Ring::KN: {
    TProtocolRecord_KN r;
    std::memcpy(&r, bytes.constData(), sizeof r);
    // An unused record returns before the stamp is touched and with counts still false, so Walk
    // passes over it without spending budget. An unknown action in the AC ring is treated the same
    // way.
    if (r.dw_InUse == 0)
      return {};
    // A record without a valid time is shown with the stamp of the line above it, the next newer
    // one.
    const QString s = StampOf(&r.st_Time);
    if (!s.isEmpty())
      stamp = s;
    int n = 0;
    // The scan ends at 32 units, so a name that fills the field without a terminator is not read
    // past it.
    while (n < 32 && r.ws_Name[n])
      ++n;
    const QString name = QString::fromUtf16(r.ws_Name, n);
    const QString head = u'[' + stamp + QStringLiteral("] ");
    QString line;
    if (r.dw_Action == 2)
      line = head + name + u' ' + ProjectMessages::MESSAGE_KN3_PROT_KN_TERMINATED;
    else if (r.dw_Action == 3)
      line = head + name + u' ' + ProjectMessages::MESSAGE_KN3_PROT_KN_CHANGED;
    else if (r.dw_Action == 4)
      line = head + ProjectMessages::MESSAGE_KN3_PROT_KN_BOOSTED1 + u' ' + name + u' ' +
             ProjectMessages::MESSAGE_KN3_PROT_KN_BOOSTED2;
    *counts = true;
    return line + QStringLiteral("<br>");
  }
  case Ring::AC: {
    TProtocolRecord_AC r;
    std::memcpy(&r, bytes.constData(), sizeof r);
    QString message;
    if (r.dw_Action == 11)
      message = ProjectMessages::MESSAGEHTML_KN3_ACTIONDONE_TEMP;
    else if (r.dw_Action == 12)
      message = ProjectMessages::MESSAGEHTML_KN3_ACTIONDONE_CUSTOM;
    else if (r.dw_Action == 13)
      message = ProjectMessages::MESSAGEHTML_KN3_ACTIONDONE_BROWSER;
    else
      return {};
    const QString s = StampOf(&r.st_Time);
    if (!s.isEmpty())
      stamp = s;
    message = ProjectMessages::Counted(message, qint64(r.dw_Objects));
    message = replaceFirst(message, QStringLiteral("%2"), ShownText::Bytes(qint64(r.u64_Bytes)));
    if (r.dw_Action == 13) {
      QString browser;
      switch (r.dw_Browser) {
      case 21: browser = ProjectMessages::MESSAGE_IC_FILTER_BROWSER4; break;
      case 22: browser = ProjectMessages::MESSAGE_IC_FILTER_BROWSER2; break;
      case 23: browser = ProjectMessages::MESSAGE_IC_FILTER_BROWSER3; break;
      case 24: browser = ProjectMessages::MESSAGE_IC_FILTER_BROWSER7; break;
      default: break;
      }
      if (!browser.isNull())
        message = replaceFirst(message, QStringLiteral("%3"), browser);
    }
    *counts = true;
    return u'[' + stamp + QStringLiteral("] ") + message + QStringLiteral("<br>");
  }
  case Ring::PB: {
    TProtocolRecord_PB r;
    std::memcpy(&r, bytes.constData(), sizeof r);
    const QString s = StampOf(&r.st_Time);
    if (!s.isEmpty())
      stamp = s;
    QString message = ProjectMessages::MESSAGE_KN3_PROT_PB_ACTIVE;
    if (r.dw_Profile <= 3)
      message = replaceFirst(message, QStringLiteral("%1"), profileName(r.dw_Profile));
    // Added in 64 bits, so two large 32-bit counts cannot wrap around.
    message += QStringLiteral(" ; ") + QString::number(std::uint64_t(r.dw_ProcsChanged) + r.dw_ServicesChanged) + u' ' +
               ProjectMessages::MESSAGE_KN3_PROT_PB_TOTAL;
    *counts = true;
    return u'[' + stamp + QStringLiteral("] ") + message + QStringLiteral("<br>");
  }
  }
  return {};
}

bool Walk(Ring ring, const Source& source, int lineBudget, Remembered& remembered, QString* text) {
  const std::int32_t last = source.readLast ? source.readLast() : 0;
  if (last == 0) {
    *text = ProjectMessages::MESSAGE_KN3_PROT_EMPTY;
    return true;
  }
  if (last == remembered.last && lineBudget == remembered.lines)
    return false;

  QString out;
  QString stamp;
  int shown = 0;
  std::int64_t n = last;
  // Each record number is visited at most once, whatever "last" and the ring size say, so a
  // bad index can never keep the page in this loop.
  QSet<std::int64_t> visited;
  std::int32_t limit = 0;
  bool haveLimit = false;
  while (true) {
    // A negative "last" ends the walk here before the cast to an unsigned record number below.
    if (n <= 0 || visited.contains(n))
      break;
    visited.insert(n);
    const QByteArray record = source.readRecord ? source.readRecord(std::uint32_t(n)) : QByteArray();
    // The first missing or wrong-sized record ends the walk, but the lines gathered so far are
    // still returned.
    if (record.size() != RecordSize(ring))
      break;
    bool counts = false;
    out += LineFor(ring, record, stamp, &counts);
    if (counts)
      ++shown;
    --n;
    // The ring size is asked for only when the count passes record 1, so a walk that ends earlier
    // needs no answer from the service. With last 3 and limit 100 the order is 3, 2, 1, 100, 99
    // and so on down to 4, where the next number equals last and the walk stops.
    if (n == 0) {
      if (!haveLimit) {
        if (!source.readLimit || !source.readLimit(&limit))
          break;
        haveLimit = true;
      }
      if (limit <= 0)
        break;
      n = limit;
    }
    if (n == last)
      break;
    // Checked after the line is added, so even a budget of 0 reads one record.
    if (shown >= lineBudget)
      break;
  }
  *text = out;
  remembered.last = last;
  remembered.lines = lineBudget;
  return true;
}

} // namespace nogui_KinetraProtocol
