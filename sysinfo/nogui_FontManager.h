#pragma once
// The installed fonts as the machine's fonts key registers them. For now only what the
// system-tools dashboard needs: a manager without a tree that counts them.
#include <QString>

class QObject;

class TFontManager {
public:
  // The tree to fill later (may be null: counting needs none).
  explicit TFontManager(QObject* tree = nullptr);

  QObject* fTree;
  QString FONTS_OPTION_PREVIEWTEXT;
  int FONTS_OPTION_PREVIEWSIZE = 0;

  // Number of values under HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts; 0 when the
  // key cannot be opened.
  int GetCount() const;

  static inline const QString FontsKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");
};
