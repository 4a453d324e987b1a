/*
 * Finds, lists and stores the program's skins, which are subfolders of the skins root that hold a
 * skin.ini. Skin_ResolveFolder reads the stored choice and puts the resulting folder into
 * global::SkinFolder. Skin_IniFile and Skin_FileWithFallback build their paths from that shared
 * value, so it has to be set before they are called. Skin_SaveChoice changes the registry alone: a
 * new choice takes effect at the next Skin_ResolveFolder.
 */
#include "foundation/nogui_skinSelector.h"

#include "foundation/global.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <QFile>
#include <sys/stat.h>

namespace nogui_skinSelector {

namespace {

const QString kUseSkin = QStringLiteral("UseSkin");

QString appFolder() { return platform::Machine::appFolderWindowsPath(); }

// Without a backslash the whole text is returned, so a bare skin name works as well as a full
// path.
QString afterLastBackslash(const QString& path) {
  const int pos = path.lastIndexOf(QLatin1Char('\\'));
  return pos < 0 ? path : path.mid(pos + 1);
}

} // namespace

QString Skin_RootFolder() { return appFolder() + QStringLiteral("\\skins"); }

QString Skin_ResolveFolder() {
  QString folder = Skin_RootFolder() + QStringLiteral("\\default");
  const QString choice = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kUseSkin);
  if (!choice.isEmpty() && choice.toUpper() != QStringLiteral("DEFAULT")) {
    const QString candidate = Skin_RootFolder() + QLatin1Char('\\') + choice;
    // A name with path separators would leave the skins folder.
    const bool plainName = !choice.contains(QLatin1Char('\\')) && !choice.contains(QLatin1Char('/')) &&
                           choice != QStringLiteral("..") && choice != QStringLiteral(".");
    // A chosen skin that has since been removed fails this test, and the default folder set above
    // stays in force.
    if (plainName && win::FileExists(candidate + QStringLiteral("\\skin.ini")))
      folder = candidate;
  }
  global::SkinFolder.set(folder);
  return folder;
}

QString Skin_IniFile() { return global::SkinFolder.get() + QStringLiteral("\\skin.ini"); }

QString Skin_FileWithFallback(const QString& relativeName) {
  const QString own = global::SkinFolder.get() + QLatin1Char('\\') + relativeName;
  if (win::FileExists(own))
    return own;
  // Not tested for existence: callers may get a path to a file that is not there.
  return Skin_RootFolder() + QLatin1Char('\\') + relativeName;
}

QStringList Skin_InstalledNames() {
  QStringList result;
  QList<platform::MachineFiles::Entry> entries;
  // The listing works on host paths, hence the conversion; the skin.ini test below uses the
  // Windows path again. A folder that cannot be listed gives an empty list.
  if (!platform::MachineFiles::listHostFolder(platform::WinPath::toHost(Skin_RootFolder()), &entries))
    return result;
  for (const platform::MachineFiles::Entry& entry : entries) {
    if (!S_ISDIR(entry.st.st_mode))
      continue;
    const QString name = QFile::decodeName(entry.name);
    if (win::FileExists(Skin_RootFolder() + QLatin1Char('\\') + name + QStringLiteral("\\skin.ini")))
      result << name;
  }
  return result;
}

// Only the last part of the folder counts: C:\App\skins\Blue matches "blue" in the list.
int Skin_ActiveIndex(const QStringList& names, const QString& skinFolder) {
  const QString active = afterLastBackslash(skinFolder);
  int selected = -1;
  // The last match wins, as selecting each matching entry in turn would leave it.
  for (int i = 0; i < names.size(); ++i)
    if (names.at(i).compare(active, Qt::CaseInsensitive) == 0)
      selected = i;
  return selected;
}

SkinEntryTexts Skin_EntryTexts(const QString& name) {
  SkinEntryTexts texts;
  const QString folder = Skin_RootFolder() + QLatin1Char('\\') + name;
  const QString ini = folder + QStringLiteral("\\skin.ini");
  const QString section = QStringLiteral("SkinInfo");
  // A key may carry the texts of another language as "<key>_<language code>" (Display1_en-us);
  // the plain key holds the program's base language.
  const QString code = global::LanguageCode.get().trimmed().toLower();
  // Picks the key for each text separately, so a partly translated skin mixes languages instead of
  // showing gaps. With code "en-us", Display1 becomes Display1_en-us if that key exists, else it
  // stays Display1; an empty code always gives the plain key.
  auto key = [&](const QString& base) {
    const QString local = base + QLatin1Char('_') + code;
    return !code.isEmpty() && quib_INI::Ini_ValueExists(ini, section, local) ? local : base;
  };
  texts.title = quib_INI::Ini_ValueExists(ini, section, key(QStringLiteral("DisplayName")))
                    ? quib_INI::Ini_ReadString(ini, section, key(QStringLiteral("DisplayName")))
                    : name;
  texts.display1 = quib_INI::Ini_ReadString(ini, section, key(QStringLiteral("Display1")));
  texts.display2 = quib_INI::Ini_ReadString(ini, section, key(QStringLiteral("Display2")));
  const QString preview = folder + QStringLiteral("\\preview_small.png");
  if (win::FileExists(preview))
    texts.previewFile = preview;
  return texts;
}

void Skin_SaveChoice(const QString& name) {
  // Deleting first means that an empty name leaves no value behind, which Skin_ResolveFolder reads
  // as the default skin.
  quib_REG::Reg_DeleteValue(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kUseSkin);
  if (!name.isEmpty())
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, kUseSkin, name);
}

} // namespace nogui_skinSelector
