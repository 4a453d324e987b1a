#include "platform/HostFonts.h"

#include "platform/BigEndianBytes.h"
#include "platform/HostFiles.h"
#include "platform/SfntFaces.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <optional>
#include <sys/stat.h>

#ifdef TRV_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace platform::HostFonts {

namespace {

using Be = platform::BigEndianBytes;

using Sfnt::tag;

// A Windows-platform name in one language, as the face's first record of that kind has it.
QString windowsName(const Be& b, qint64 table, std::uint16_t nameId, std::uint16_t language) {
  const auto count = b.u16(table + 2), storage = b.u16(table + 4);
  if (!count || !storage) return {};
  for (int i = 0; i < *count; ++i) {
    const qint64 rec = table + 6 + qint64(i) * 12;
    if (!b.has(rec, 12)) return {};
    if (*b.u16(rec) != 3 || *b.u16(rec + 6) != nameId || *b.u16(rec + 4) != language) continue;
    const std::uint16_t encoding = *b.u16(rec + 2);
    if (encoding != 0 && encoding != 1 && encoding != 10) continue;
    const std::uint16_t length = *b.u16(rec + 8);
    const qint64 at = table + *storage + *b.u16(rec + 10);
    if (length == 0 || !b.has(at, length)) continue;
    QString s;
    s.reserve(length / 2);
    const auto* p = reinterpret_cast<const unsigned char*>(b.d.data()) + at;
    for (int k = 0; k + 1 < length; k += 2) s.append(QChar(char16_t((p[k] << 8) | p[k + 1])));
    return s;
  }
  return {};
}

// Code pages of double-byte scripts (OS/2 ulCodePageRange1 bits 17-21: Japanese, simplified
// Chinese, Korean Wansung, traditional Chinese, Johab). Wine gives a face that covers one of them
// a second, vertical-writing face named "@<name>".
constexpr std::uint32_t DoubleByteCodePages = 0x003E0000u;

struct Face {
  QString name;
  bool vertical = false;
};

// The face whose offset table starts at `at`; no name when it is not a usable sfnt face.
Face faceAt(const Be& b, qint64 at, std::uint16_t language) {
  const auto version = b.u32(at);
  const auto tables = b.u16(at + 4);
  if (!version || !tables) return {};
  if (!Sfnt::isFaceVersion(*version)) return {};
  std::optional<qint64> name, os2;
  std::uint32_t os2Length = 0;
  bool head = false, hhea = false;
  for (int i = 0; i < *tables; ++i) {
    const qint64 rec = at + 12 + qint64(i) * 16;
    if (!b.has(rec, 16)) return {};
    const std::uint32_t t = *b.u32(rec);
    const std::uint32_t offset = *b.u32(rec + 8), length = *b.u32(rec + 12);
    if (!b.has(offset, length)) return {};
    if (t == tag("name")) name = offset;
    else if (t == tag("head")) head = true;
    else if (t == tag("hhea")) hhea = true;
    else if (t == tag("OS/2")) {
      os2 = offset;
      os2Length = length;
    }
  }
  // Wine skips a face without these tables.
  if (!name || !head || !hhea || !os2) return {};
  Face face;
  // Version 0 of the OS/2 table ends before the code page ranges.
  if (os2Length >= 82 && b.u16(*os2).value_or(0) >= 1)
    face.vertical = (b.u32(*os2 + 78).value_or(0) & DoubleByteCodePages) != 0;
  for (const std::uint16_t id : {std::uint16_t(4), std::uint16_t(1)})
    for (const std::uint16_t lang : {language, std::uint16_t(0x0409)}) {
      face.name = windowsName(b, *name, id, lang);
      if (!face.name.isEmpty()) return face;
    }
  return {};
}

QList<Face> facesOf(QByteArrayView data, std::uint16_t language) {
  const Be b{data};
  QList<Face> faces;
  for (const qint64 at : Sfnt::faceOffsets(b)) {
    Face f = faceAt(b, at, language);
    if (!f.name.isEmpty()) faces << f;
  }
  return faces;
}

bool isFontFileName(const QString& name) {
  for (const char* ext : {".ttf", ".otf", ".ttc", ".otc"})
    if (name.endsWith(QLatin1String(ext), Qt::CaseInsensitive)) return true;
  return false;
}

#ifndef TRV_HAVE_FONTCONFIG
// The folders fontconfig's default configuration names.
QStringList usualFolders() {
  const QString home = HostFiles::userHome();
  const QString data = HostFiles::userDataFolder();
  QStringList folders;
  if (!data.isEmpty()) folders << data + QStringLiteral("/fonts");
  if (!home.isEmpty()) folders << home + QStringLiteral("/.fonts");
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& d : dirs.split(u':', Qt::SkipEmptyParts)) folders << d + QStringLiteral("/fonts");
  return folders;
}

// Files below a host folder, links followed (as fontconfig follows them) but each folder entered
// once, dot entries left out.
void fontFilesBelow(const QString& folder, QSet<QPair<quint64, quint64>>* seen, QStringList* out) {
  struct stat st {};
  if (!HostFiles::status(folder, &st) || !S_ISDIR(st.st_mode)) return;
  const QPair<quint64, quint64> key{quint64(st.st_dev), quint64(st.st_ino)};
  if (seen->size() > 100000 || seen->contains(key)) return;
  seen->insert(key);
  for (const QString& name : HostFiles::list(folder)) {
    if (name.startsWith(u'.')) continue;
    const QString path = folder + u'/' + name;
    if (HostFiles::isFolder(path))
      fontFilesBelow(path, seen, out);
    else if (HostFiles::isFile(path))
      out->append(path);
  }
}
#endif

} // namespace

QStringList faceNames(QByteArrayView data, std::uint16_t language) {
  QStringList names;
  for (const Face& f : facesOf(data, language)) names << f.name;
  return names;
}

QString zPath(const QString& hostPath) {
  QString p = hostPath;
  p.replace(u'/', u'\\');
  return QStringLiteral("Z:") + p;
}

QList<RegisteredFont> registeredFonts(const QStringList& hostFiles, std::uint16_t language) {
  QList<RegisteredFont> out;
  QSet<QString> taken;
  for (const QString& file : hostFiles) {
    const MappedFile f(file);
    const QByteArrayView view = f.view();
    if (view.isEmpty()) continue;
    for (const Face& face : facesOf(view, language)) {
      QStringList names;
      if (face.vertical) names << u'@' + face.name;
      names << face.name;
      for (const QString& name : std::as_const(names)) {
        const QString value = name + QStringLiteral(" (TrueType)");
        // Value names compare without case, as the registry does.
        if (!taken.contains(value.toCaseFolded())) {
          taken.insert(value.toCaseFolded());
          out.append({value, zPath(file)});
        }
      }
    }
  }
  return out;
}

QStringList hostFontFiles() {
  QStringList files;
  QSet<QString> seen;
  auto add = [&](const QString& f) {
    if (isFontFileName(f) && !seen.contains(f)) {
      seen.insert(f);
      files << f;
    }
  };
#ifdef TRV_HAVE_FONTCONFIG
  // A configuration of its own, loaded now, so the folders follow the environment of the call.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return files;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, static_cast<char*>(nullptr));
  if (FcFontSet* set = FcFontList(config, pattern, objects)) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
        add(QFile::decodeName(reinterpret_cast<const char*>(file)));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  files.sort();
#else
  for (const QString& folder : usualFolders()) {
    QStringList inFolder;
    QSet<QPair<quint64, quint64>> seen;
    fontFilesBelow(folder, &seen, &inFolder);
    inFolder.sort();
    for (const QString& f : std::as_const(inFolder)) add(f);
  }
#endif
  return files;
}

} // namespace platform::HostFonts
