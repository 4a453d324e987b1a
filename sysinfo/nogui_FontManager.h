#pragma once
// The installed fonts as the machine's fonts key registers them: one tree row per value, the
// typeface the preview draws, the count the dashboard shows, and the Windows font tools.
#include "sysinfo/FontInfo.h"

#include <QString>
#include <QStringList>
#include <functional>

class TVirtualTreeModel;
struct TVirtualNode;

struct TTreeData_Font {
  QString DisplayName;  // value name without "(TrueType)", trimmed
  QString ValueName;
  QString FileName;     // Windows path of the file
  QString TypeFace;
  int Face = 0;         // the row's face in a collection file
  TFontStyles Styles = 0;
};

class TFontManager {
public:
  // The tree to fill (may be null: counting needs none).
  explicit TFontManager(TVirtualTreeModel* tree = nullptr);

  TVirtualTreeModel* fTree;
  QString FONTS_OPTION_PREVIEWTEXT;
  int FONTS_OPTION_PREVIEWSIZE = 0;

  // Number of values under HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts; 0 when the
  // key cannot be opened.
  int GetCount() const;

  // Fills the tree with one row per registered font, sorted by value name; a bare file name
  // lies in the Windows folder's Fonts. Calls OnFirstNode with the first row when there is one.
  void ReadAll(TVirtualTreeModel* tree);
  std::function<void(TVirtualNode* first)> OnFirstNode;

  static QString Fonts_GetTypeFaceName(const QString& fileName);
  // The face of a file that a row names: in a collection, the one whose typeface is the row's
  // name (a vertical "@" face's too); else the first.
  static int FaceOf(const QStringList& typeFaces, const QString& displayName);

  // The machine's fonts folder, and one font file in the font viewer; both without waiting.
  void RunSysControl() const;
  void ViewWithWindows(const QString& fileName) const;

  // The screen's font families, asked when a file names no typeface (set by the window side).
  static std::function<QStringList()> ScreenFonts;

  // Row texts derived from a value name.
  static QString DisplayNameOf(const QString& valueName);
  static TFontStyles StylesOf(const QString& displayName);
  // The file a value's data names.
  static QString FileNameOf(const QString& data);

  static inline const QString FontsKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
};
