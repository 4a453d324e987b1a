/*
 * Turns the values of the machine's fonts registry key into tree rows and starts Windows' own font
 * tools. ReadAll drives the rest: it lists the value names, derives display name, path and styles
 * through the static helpers, reads the typefaces out of each file and hands the finished rows to
 * the tree in one call. ScreenFonts is shared by all instances and must be set before ReadAll for
 * its fallback to work.
 */
#include "sysinfo/nogui_FontManager.h"

#include "foundation/VirtualTreeModel.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/WinPath.h"

#include <QThread>
#include <algorithm>

std::function<QStringList()> TFontManager::ScreenFonts;

TFontManager::TFontManager(TVirtualTreeModel* tree) : fTree(tree) {}

int TFontManager::GetCount() const {
  QStringList names;
  if (!quib_REG::Reg_GetValueNames(win::HKEY_LOCAL_MACHINE, FontsKey, names))
    return 0;
  return int(names.size());
}

QString TFontManager::DisplayNameOf(const QString& valueName) {
  QString name = valueName;
  const qsizetype at = name.indexOf(QLatin1String("(TrueType)"), 0, Qt::CaseInsensitive);
  // 10 is the length of "(TrueType)": "Arial (TrueType)" becomes "Arial " and the trim takes the
  // blank left over.
  if (at >= 0) name.remove(at, 10);
  return name.trimmed();
}

TFontStyles TFontManager::StylesOf(const QString& displayName) {
  const QString upper = displayName.toUpper();
  TFontStyles styles = 0;
  // FETT and KURSIV are the German words for bold and italic.
  if (upper.contains(QLatin1String("BOLD")) || upper.contains(QLatin1String("FETT")))
    styles |= std::uint8_t(TFontStyle::fsBold);
  if (upper.contains(QLatin1String("ITALIC")) || upper.contains(QLatin1String("KURSIV")))
    styles |= std::uint8_t(TFontStyle::fsItalic);
  return styles;
}

QString TFontManager::FileNameOf(const QString& data) {
  if (data.contains(QLatin1String(":\\"))) return data;
  return quib_apptools2::WindowsFolder + QLatin1String("\\Fonts\\") + data;
}

QString TFontManager::Fonts_GetTypeFaceName(const QString& fileName) {
  return ReadTypeFaceName(fileName);
}

int TFontManager::FaceOf(const QStringList& typeFaces, const QString& displayName) {
  const QString name = displayName.startsWith(u'@') ? displayName.mid(1) : displayName;
  for (int i = 0; i < typeFaces.size(); ++i)
    if (typeFaces[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  // Also the answer for an empty list, so ReadAll fetches the typeface with value(), which then
  // yields an empty text.
  return 0;
}

void TFontManager::ReadAll(TVirtualTreeModel* tree) {
  if (!tree) return;
  tree->Clear();
  QStringList names;
  quib_REG::Reg_GetValueNames(win::HKEY_LOCAL_MACHINE, FontsKey, names);
  names.sort();

  QStringList screenFonts;
  bool screenAsked = false;
  std::vector<std::any> rows;
  rows.reserve(names.size());
  platform::WinPath::LookupCache cache;
  for (const QString& valueName : names) {
    if (valueName.section(u'\\', -1).toUpper() == QLatin1String("TAHOMA_1.TTF")) continue;
    TTreeData_Font row;
    row.ValueName = valueName;
    row.DisplayName = DisplayNameOf(valueName);
    row.FileName = FileNameOf(quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, FontsKey, valueName));
    const QStringList faces = ReadTypeFaceNames(row.FileName);
    row.Face = FaceOf(faces, row.DisplayName);
    row.TypeFace = faces.value(row.Face);
    if (row.TypeFace.isEmpty() && ScreenFonts) {
      if (!screenAsked) {
        screenFonts = ScreenFonts();
        screenAsked = true;
      }
      const QString upperName = row.DisplayName.toUpper();
      // The file's folder with its final backslash, the second text a screen font may match.
      const QString upperPath = row.FileName.toUpper();
      // "C:\WINDOWS\FONTS\X.TTF" loses the 5 characters of "X.TTF" and leaves "C:\WINDOWS\FONTS\".
      const QString upperFolder = upperPath.left(upperPath.size() - upperPath.section(u'\\', -1).size());
      for (const QString& font : std::as_const(screenFonts)) {
        const QString upperFont = font.toUpper();
        // Every text contains the empty string, so an empty family would match any row.
        if (upperFont.isEmpty()) continue;
        if (upperFont == upperName || upperName.contains(upperFont) || upperFont == upperFolder ||
            upperFolder.contains(upperFont)) {
          row.TypeFace = font;
          break;
        }
      }
    }
    row.Styles = StylesOf(row.DisplayName);
    rows.emplace_back(std::move(row));
  }
  tree->AddChildren(nullptr, std::move(rows));
  // Called only after AddChildren, because the callback receives a node held by the tree.
  if (tree->RootNodeCount() > 0 && OnFirstNode) OnFirstNode(tree->RootNode()->children.front().get());
}

void TFontManager::RunSysControl() const {
  quib_apptools2::Run_NoWait(QStringLiteral("Rundll32 Shell32.dll,SHHelpShortcuts_RunDLL FontsFolder"),
                             quib_apptools2::AppFolder, 5);
}

void TFontManager::ViewWithWindows(const QString& fileName) const {
  // Windows redirects a 32-bit process from System32 to SysWOW64; with redirection off the path
  // reaches the native fontview.exe.
  const bool wow64 = quib_apptools2::RunningUnderWow64;
  if (wow64) quib_apptools2::Wow64_DisableRedirection();
  quib_apptools2::Run_NoWait(quib_apptools2::SystemFolder + QLatin1String("\\fontview.exe ") + fileName,
                             quib_apptools2::AppFolder, 5);
  // Run_NoWait does not wait for the viewer, so the pause keeps redirection off a little longer
  // while it starts.
  QThread::msleep(100);
  if (wow64) quib_apptools2::Wow64_EnableRedirection();
}
