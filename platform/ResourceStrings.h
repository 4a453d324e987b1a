#pragma once
// String tables of Windows programs and libraries (PE files) and the indirect strings that
// point into them ("@%SystemRoot%\system32\x.dll,-101"), in place of LoadString and
// SHLoadIndirectString. Only the "@file,-id" form resolves; any other form gives empty text.
#include <QByteArray>
#include <QList>
#include <QString>

namespace platform::ResourceStrings {

// The data of resource Type/Id (first language) of a PE image in memory; false when missing.
bool findResource(const QByteArray& image, quint32 type, quint32 id, QByteArray* data);
// The same in the first of Languages the image has (0 there is the neutral language); when
// none is there, the first language only if FirstOtherwise.
bool findResource(const QByteArray& image, quint32 type, quint32 id, const QList<quint32>& languages,
                  bool firstOtherwise, QByteArray* data);
// String Id of the image's string table; empty when there is none.
QString loadString(const QByteArray& image, quint32 id);
// The same from a file of the machine (Windows path); a bare file name is looked up in the
// system folder, and System32 is read without WOW64 redirection (services are native).
QString loadStringFromFile(const QString& windowsPath, quint32 id);
// SHLoadIndirectString: the text an indirect string names; empty when it cannot be resolved.
QString loadIndirectString(const QString& text);

} // namespace platform::ResourceStrings
