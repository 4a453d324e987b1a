/*
 * Holds the process-wide flags and texts, redirects per-user registry access, and turns dates into
 * text and back. Flags are atomics and texts lock on each access, so threads can share them, but
 * two separate calls are not one atomic step. Writing and reading dates build their formats from
 * the same helpers, so a text reads back as long as the system locale's formats stay the same.
 */
#include "foundation/global.h"

#include "foundation/quib_REG.h"

#include <QLocale>
#include <QRegularExpression>

namespace global {

QString SharedText::get() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_text;
}

void SharedText::set(const QString& text) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_text = text;
}

void SharedText::clear() { set(QString()); }

// Copy and clear share one lock, so two callers cannot both receive the text, and a concurrent set
// is not lost between them.
QString SharedText::take() {
  std::lock_guard<std::mutex> guard(m_lock);
  QString text = m_text;
  m_text.clear();
  return text;
}

bool SharedText::isEmpty() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_text.isEmpty();
}

SharedText InteractiveUserSID;
std::atomic<qint32> LanguageId{0};
SharedText LanguageCode;
SharedText SkinFolder;
std::atomic<bool> Option_ShowAnimations{true};
std::atomic<bool> InetLibShutDown{false};
SharedText DiskSpace_StartDrive;
std::atomic<bool> CleaningInProgress{false};
std::atomic<qint32> DriveIo_LastError{0};
SharedText DriveIo_LastErrorText;
std::atomic<bool> AbortRequested{false};
std::atomic<bool> AppClosing{false};

void Redirect_CurrentUser(win::HKEY& root, QString& key) {
  if (root != win::HKEY_CURRENT_USER)
    return;
  // One copy serves both the test and the key, so a change from another thread cannot come
  // between.
  const QString sid = InteractiveUserSID.get();
  if (sid.isEmpty())
    return;
  root = win::HKEY_USERS;
  // The user's hive itself for the root key: no trailing separator.
  key = key.isEmpty() ? sid : sid + u'\\' + key;
}

void Read_ShowAnimations() {
  Option_ShowAnimations = true;
  const QString name = QStringLiteral("ShowAnimations");
  // Existence is asked first, so a missing value cannot be taken for 0 and switch animations off.
  if (quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, OptionsKey, name) &&
      quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, OptionsKey, name) == 0)
    Option_ShowAnimations = false;
}

void Write_ShowAnimations(bool on) {
  Option_ShowAnimations = on;
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, OptionsKey, QStringLiteral("ShowAnimations"),
                           on ? 1 : 0);
}

namespace {
// Locale time formats may carry a time-zone field; the stored form has none.
QString withoutTimeZone(QString format) {
  // A run of t with its blanks becomes one blank, trimmed at the ends: HH:mm:ss t gives HH:mm:ss.
  static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
  // Only strip unquoted 't' runs: formats with quoted literals keep them.
  if (format.contains(u'\''))
    return format;
  return format.replace(zone, QStringLiteral(" ")).trimmed();
}

// Years are written in full so a stored date never moves a century when read back.
QString shortDateFormat() {
  QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
  // Without this test a four-digit year would match yy twice and double in length; dd.MM.yy
  // becomes dd.MM.yyyy.
  if (!format.contains(QStringLiteral("yyyy")))
    format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  return format;
}
QString longTimeFormat() {
  return withoutTimeZone(QLocale::system().timeFormat(QLocale::LongFormat));
}
} // namespace

QString DateTimeFormat() { return shortDateFormat() + u' ' + longTimeFormat(); }

QString DateTimeToText(const QDateTime& dateTime) {
  if (!dateTime.isValid())
    return {};
  const QLocale locale = QLocale::system();
  // Midnight gives the date alone; TextToDateTime reads that through its second attempt.
  if (dateTime.time() == QTime(0, 0))
    return locale.toString(dateTime.date(), shortDateFormat());
  return locale.toString(dateTime, DateTimeFormat());
}

QDateTime TextToDateTime(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty())
    return {};
  const QLocale locale = QLocale::system();
  QDateTime result = locale.toDateTime(trimmed, DateTimeFormat());
  if (result.isValid())
    return result;
  const QDate date = locale.toDate(trimmed, shortDateFormat());
  if (date.isValid())
    return QDateTime(date, QTime(0, 0));
  return {};
}

} // namespace global
