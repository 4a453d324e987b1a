#pragma once
// How windows dress themselves from the active skin: button colours, label and info-bar
// colours, the size-grip copy in a corner, the pictures of navigation-menu buttons and tab
// strips filled from page controls. Every routine reads skin.ini at the moment of the call.
#include "platform/IniProfile.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

class QTabBar;
class QTabWidget;
class QWidget;
class TAdvOfficeTabSet;
class TImage;
class TQuibButton2;
class TZarnelMouseImage3State;

namespace WindowSkinning {

// A skin colour: quib_INI's colour value of SkinFolder\skin.ini turned into RGB (black when
// the file, section or key is missing or the text is no colour).
QColor Skin_Color(const QString& section, const QString& key);
// The value as the 32-bit ARGB number it is (alpha in the top byte), for text drawn with alpha.
QColor Skin_ArgbColor(const QString& section, const QString& key);
// Windows colour value (0x00BBGGRR) to an opaque RGB colour.
QColor FromTColor(quint32 color);

// skin.ini read once for a group of colours (a window's dozen would be a dozen reads of the
// file). Each colour is read as Skin_Color reads it.
class SkinColors {
public:
  SkinColors();
  QColor operator()(const QString& section, const QString& key) const;
  // The value as written ("" when missing), and whether the key is there at all.
  QString text(const QString& section, const QString& key) const;
  bool has(const QString& section, const QString& key) const;

private:
  win::ProfileSnapshot m_ini;
};

void Skin_ButtonsOnPanel(QWidget* panel);
// A dialog without a caption bar: the skin's dialog background stretched over it (white when
// there is none) and a 1-px frame on all four sides, since the picture has none of its own.
void Paint_DialogBackground(QWidget* dialog, const QImage& background);
void Skin_ButtonsOnForm(QWidget* form);
void Skin_StartpageButtonsOnPanel(QWidget* panel);
void Skin_StartpageButton(TQuibButton2* button);
// The tab strip in the colours of the window buttons: the active tab as an action button.
void Skin_TabSet(TAdvOfficeTabSet* tabs);
void Skin_LabelsColorOnPanel(QWidget* panel, const QColor& color);
void Skin_InfobarColor(QWidget* panel);

// A copy of Image in the bottom-right corner of the container (2 px from the edges), kept
// there when the container resizes; a panel's layout keeps its row clear of it. Null when an
// argument is missing.
TImage* Clone_ImageToPanelCorner(QWidget* panel, TImage* image);
TImage* Clone_ImageToFormCorner(QWidget* form, TImage* image);

// The three state pictures of a navigation-menu button: the part of Background under the
// button, the skin's hover/active picture, the stripe icon at 32 px and the caption.
void Skin_NaviMenuButton(const QImage& background, TZarnelMouseImage3State* button, const QString& caption,
                         int stripeIndex);
void Skin_NaviOptionsButton(const QImage& background, TZarnelMouseImage3State* button, const QString& caption,
                            int stripeIndex);
// The height such a button needs to show its caption whole (below it the caption is cut).
int NaviButtonLeastHeight();

// One tab per page index (caption of that page, tab data = page index). An empty list changes
// nothing.
void Tabs_FromPageIndexes(QTabBar* tabs, QTabWidget* pages, const QList<int>& pageIndexes);
// One tab per sheet the page control holds (matched by object name) with a caption; then the
// first sheet of the list becomes the current page.
void Tabs_FromSheets(QTabBar* tabs, QTabWidget* pages, const QList<QWidget*>& sheets);

// Object name whose empty-caption buttons get the back glyph.
inline const char* const MainMenuButtonName = "QUIBBUTTON_MAINMENU";

// Drops the cached menu pictures (tests switch skins within one process).
void ResetCaches();

} // namespace WindowSkinning
