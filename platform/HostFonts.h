#pragma once
// The host's TrueType and OpenType fonts as Wine's boot registers them in a new prefix: one
// value "<full name> (TrueType)" per face, its data the file's Z: path.
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace platform::HostFonts {

struct RegisteredFont {
  QString valueName;  // "DejaVu Sans Bold (TrueType)"
  QString path;       // "Z:\usr\share\fonts\...\DejaVuSans-Bold.ttf"
};

// The scalable font files the host's font configuration lists (read afresh, so HOME and the
// XDG folders of the moment count); without fontconfig in the build, the files of the usual
// font folders.
QStringList hostFontFiles();

// Full names of the faces of a TrueType/OpenType file or collection, in face order; a face
// without a full name in language (nor in US English) gives its family. Empty for other files
// and for faces lacking the tables Wine needs (name, head, hhea, OS/2).
QStringList faceNames(QByteArrayView data, std::uint16_t language = 0x0409);

// The Fonts key's values for these host files, in file order (a face covering a double-byte
// code page first under its vertical "@<name>", as Wine does); a name already taken keeps its
// first file.
QList<RegisteredFont> registeredFonts(const QStringList& hostFiles, std::uint16_t language = 0x0409);

// "/usr/share/x.ttf" -> "Z:\usr\share\x.ttf"
QString zPath(const QString& hostPath);

} // namespace platform::HostFonts
