// Maintenance tool for the shipped translation files (run by hand, output checked in):
//   LangFilesGen langfiles <messages.txt> <messages_en.txt> <forms_en.txt> <translation folder>
//     writes the MESSAGES section of de-de.nlang3 (the built-in German texts) and of
//     en-us.nlang3 (the English catalogue) and their index entries, and the English window
//     texts into en-us.nlang3. Keys no catalogue has any more are dropped. The German window
//     texts are what the translators' export (QX27 -SAVE) writes: they are dropped from
//     de-de.nlang3 here so that the export, which runs next, writes the current design texts
//     (a window translates itself from the file before it is exported, so a kept line would
//     hide a changed design text). Widths recorded in index.txt stay.
//   LangFilesGen flags <Flags folder>
//     draws the flag bitmaps of the languages we ship.
#include "foundation/LangMenu.h"
#include "foundation/nLang3.h"
#include "platform/HostFiles.h"

#include <QApplication>
#include <QFile>
#include <QSet>
#include <cstdio>

namespace {

constexpr qint64 kMaxFile = qint64(64) << 20;

struct Catalogue {
  QStringList ids;
  QStringList texts;  // "%CRLF" kept as written
};

bool readCatalogue(const QString& path, Catalogue& out) {
  QByteArray text;
  if (!platform::HostFiles::read(path, kMaxFile, &text))
    return false;
  for (QByteArray raw : text.split('\n')) {
    if (raw.endsWith('\r'))
      raw.chop(1);
    const QString line = QString::fromUtf8(raw);
    if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
      continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0) {
      std::fprintf(stderr, "%s: not KEY=text: %s\n", qPrintable(path), qPrintable(line));
      return false;
    }
    out.ids << line.left(eq);
    out.texts << line.mid(eq + 1);
  }
  return true;
}

bool readList(const QString& path, TNameValueList& list, TextFileEncoding& enc) {
  if (!platform::HostFiles::exists(path))
    return true;
  QByteArray bytes;
  if (!platform::HostFiles::read(path, kMaxFile, &bytes))
    return false;
  QStringList lines;
  if (!nLang3::DecodeTextFile(bytes, lines, enc))
    return false;
  list.setLines(lines);
  return true;
}

bool writeList(const QString& path, const TNameValueList& list, TextFileEncoding enc) {
  return platform::HostFiles::write(path, nLang3::EncodeTextFile(list.lines(), enc), 0644);
}

int langFiles(const QString& german, const QString& english, const QString& englishForms,
              const QString& folder) {
  Catalogue de, en, forms;
  if (!readCatalogue(german, de) || !readCatalogue(english, en) || !readCatalogue(englishForms, forms)) {
    std::fprintf(stderr, "cannot read the catalogues\n");
    return 1;
  }
  TNameValueList index;
  TextFileEncoding indexEnc = TextFileEncoding::Ansi;
  if (!readList(folder + QStringLiteral("/index.txt"), index, indexEnc))
    return 1;
  const struct {
    const char* file;
    const Catalogue* catalogue;
  } targets[] = {{"de-de.nlang3", &de}, {"en-us.nlang3", &en}};
  for (const auto& t : targets) {
    TNameValueList list;
    TextFileEncoding enc = TextFileEncoding::Utf16LE;
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(t.file);
    if (!readList(path, list, enc))
      return 1;
    // Keep only what the catalogues still name (window keys of de-de: see above).
    QSet<QString> keep;
    for (const QString& id : t.catalogue->ids)
      keep.insert((QStringLiteral("MESSAGES.") + id).toLower());
    if (t.catalogue == &en)
      for (const QString& id : forms.ids)
        keep.insert(id.toLower());
    QStringList kept;
    for (const QString& line : list.lines())
      if (keep.contains(line.section(QLatin1Char('='), 0, 0).toLower()))
        kept << line;
    list.setLines(kept);
    for (int i = 0; i < t.catalogue->ids.size(); ++i)
      list.setValue(QStringLiteral("MESSAGES.") + t.catalogue->ids[i], t.catalogue->texts[i]);
    if (t.catalogue == &en)
      for (int i = 0; i < forms.ids.size(); ++i)
        list.setValue(forms.ids[i], forms.texts[i]);
    if (!writeList(path, list, TextFileEncoding::Utf16LE))
      return 1;
  }
  for (const QString& id : de.ids) {
    const QString key = QStringLiteral("MESSAGES.") + id;
    if (index.indexOfName(key) < 0)
      index.setValue(key, (id.startsWith(QLatin1String("MESSAGEHTML_")) ? QStringLiteral("HTML")
                                                                         : QStringLiteral("TEXT")) +
                              QStringLiteral(",0,27.00.03"));
  }
  return writeList(folder + QStringLiteral("/index.txt"), index, indexEnc) ? 0 : 1;
}

int flags(const QString& folder) {
  for (const char* code : {"de-de", "en-us"}) {
    const QImage image = LangMenu::DrawFlag(QString::fromLatin1(code));
    if (!image.save(folder + QLatin1Char('/') + QString::fromLatin1(code) + QStringLiteral(".bmp"),
                    "BMP"))
      return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  // Drawing needs no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 6 && args[1] == QLatin1String("langfiles"))
    return langFiles(args[2], args[3], args[4], args[5]);
  if (args.size() == 3 && args[1] == QLatin1String("flags"))
    return flags(args[2]);
  std::fprintf(stderr, "usage: LangFilesGen langfiles <de> <en> <forms_en> <folder> | flags <folder>\n");
  return 2;
}
