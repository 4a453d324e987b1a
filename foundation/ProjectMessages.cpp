#include "foundation/ProjectMessages.h"
#include "foundation/ShownText.h"

#include "foundation/nLang3.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <sys/stat.h>

#include "platform/MachineFiles.h"
#include "platform/RegRefusalWords.h"
#include "platform/WinPath.h"

namespace ProjectMessages {

namespace {

std::unique_ptr<TLang> g_current;
bool g_messagesLoaded = false;
QString g_damagedFile;

const QString kMessagesSection = QStringLiteral("MESSAGES");

QString translationFile(const QString& folder, const QString& code) {
  return folder + QLatin1Char('\\') + code + QStringLiteral(".nlang3");
}

QString indexFile(const QString& folder) {
  return folder + QStringLiteral("\\index.txt");
}

bool exists(const QString& windowsPath) {
  struct stat st {};
  return platform::MachineFiles::statHost(platform::WinPath::toHost(windowsPath), &st) && S_ISREG(st.st_mode);
}

const QHash<QString, QString*>& byId() {
  static const QHash<QString, QString*> map = [] {
    QHash<QString, QString*> m;
    const MessageDef* table = MessageTable();
    for (int i = 0; i < MessageCount(); ++i)
      m.insert(QString::fromUtf16(table[i].id).toUpper(), table[i].text);
    return m;
  }();
  return map;
}

} // namespace

QString* FindMessage(const QString& id) { return byId().value(id.toUpper(), nullptr); }

TLang* CurrentTranslation() { return g_current.get(); }

void SetCurrentTranslation(std::unique_ptr<TLang> table) { g_current = std::move(table); }

bool MessagesLoaded() { return g_messagesLoaded; }

bool Ensure_Translation(const QString& folder, const QString& code) {
  if (g_current)
    return true;
  const QString text = translationFile(folder, code);
  const QString index = indexFile(folder);
  if (!exists(text) || !exists(index))
    return false;
  auto table = std::make_unique<TLang>();
  // A damaged file still gives its readable texts; one with none keeps the program in German.
  // Either way the start reports it once. The index serves the translators' export only, which
  // reads it itself: the running program does not decode it.
  if (!table->Load_Translation(text, QString()))
    g_damagedFile = text;
  if (table->Translation.count() == 0)
    return false;
  g_current = std::move(table);
  return true;
}

QString DamagedLanguageFile() { return g_damagedFile; }

void Load_Translation_Only(const QString& folder, const QString& code) {
  QElapsedTimer timer;
  timer.start();
  // The folder is mapped to the host four times (two checks, then the load): read it once.
  const platform::WinPath::LookupCache cache;
  if (g_current) {
    g_current->Load_Translation(translationFile(folder, code), QString());
  } else if (!Ensure_Translation(folder, code)) {
    return;
  }
  Load_MessageStrings();
  qDebug().noquote() << QStringLiteral("LOAD_INTERNAL_ONLY took ") +
                            QString::number(timer.elapsed()) + QStringLiteral(" ms");
}

void Load_MessageStrings() {
  if (g_messagesLoaded || !g_current)
    return;
  g_messagesLoaded = true;
  const MessageDef* table = MessageTable();
  for (int i = 0; i < MessageCount(); ++i) {
    // Keys the file lacks keep their built-in text.
    const int at = g_current->GetStringWIndex(kMessagesSection, QStringView(table[i].id));
    if (at >= 0)
      *table[i].text = g_current->TextAt(at);
  }
}

void Apply_EnglishFallbacks() {
  const struct {
    QString* text;
    const char* english;
  } fallbacks[] = {
      {&MESSAGE_BYTE, "Byte"},
      {&MESSAGE_BYTES, "Bytes"},
      {&MESSAGE_IM_MYVANTRELLE, "MyVantrelle"},
      {&MESSAGE_IM_SOFTWAREDEALS, "Software Deals"},
      {&MESSAGE_IM_MOREDOWNLOADS, "More Downloads"},
  };
  for (const auto& f : fallbacks)
    if (f.text->isEmpty())
      *f.text = QString::fromLatin1(f.english);
}

QString Counted(const QString& text, qint64 count, int placeholder, const QString& shown) {
  const QString mark = u'%' + QString::number(placeholder);
  const QString open = u'{' + mark + u'|';
  QString out;
  out.reserve(text.size() + 16);
  qsizetype at = 0;
  // "{%N|one|many}": a group missing its second bar or its closing brace stays as written.
  for (qsizetype start; (start = text.indexOf(open, at)) >= 0;) {
    const qsizetype first = start + open.size();
    const qsizetype bar = text.indexOf(u'|', first);
    const qsizetype close = bar < 0 ? -1 : text.indexOf(u'}', bar + 1);
    if (close < 0)
      break;
    out += QStringView(text).sliced(at, start - at);
    out += count == 1 ? QStringView(text).sliced(first, bar - first)
                      : QStringView(text).sliced(bar + 1, close - bar - 1);
    at = close + 1;
  }
  out += QStringView(text).sliced(at);
  // Every "%N" that is not the start of a longer number ("%1" in "%10").
  const QString number = shown.isNull() ? ShownText::Count(count) : shown;
  QString filled;
  filled.reserve(out.size() + 16);
  at = 0;
  for (qsizetype hit; (hit = out.indexOf(mark, at)) >= 0;) {
    const qsizetype end = hit + mark.size();
    filled += QStringView(out).sliced(at, hit - at);
    if (end < out.size() && out.at(end).isDigit()) {
      filled += mark;
    } else {
      filled += number;
    }
    at = end;
  }
  filled += QStringView(out).sliced(at);
  return filled;
}

namespace {
// The layer's refusal of a read-only hive speaks the interface's language.
const bool g_hiveTextHandedIn = [] {
  win::SetReadOnlyHiveText([] { return MESSAGE_REG_HIVE_READONLY; });
  return true;
}();
} // namespace

void Reset() {
  g_current.reset();
  g_damagedFile.clear();
  g_messagesLoaded = false;
  const MessageDef* table = MessageTable();
  for (int i = 0; i < MessageCount(); ++i)
    *table[i].text = QString::fromUtf16(table[i].builtin);
}

} // namespace ProjectMessages
