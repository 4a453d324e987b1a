#pragma once
// The all-modules page: every module as a text tile in six groups, with a view switch between
// module names and task phrases, a description of the tile under the mouse, favourite stars,
// and a click that opens the module.
#include <QColor>
#include <QHash>
#include <QWidget>

class QLabel;
class THTMLabel;
class TImage;
class TQuibUnicodeSTButton;
class TZarnelMouseImage3State;

class TForm_MainNavi_Module : public QWidget {
  Q_OBJECT
public:
  explicit TForm_MainNavi_Module(QWidget* parent = nullptr);

  // The current view: 0 module names, 1 task phrases (the switch's HelpContext).
  int View() const;
  void QuibLabelGDIP_Ansicht1Click();
  void Init_ModuleButton(const QString& code, int view, TQuibUnicodeSTButton* tile);
  // Places the group headers and tiles: each tile as high as its caption's lines.
  void Layout_Tiles();
  void ZarnelMouseImage3State_OCOMouseEnter(TQuibUnicodeSTButton* tile);
  void ZarnelMouseImage3State_OCOMouseLeave();
  void ZarnelMouseImage3State1MouseUp(TQuibUnicodeSTButton* tile);
  // The tile of a module code, null for none.
  TQuibUnicodeSTButton* Tile(const QString& code) const { return m_tiles.value(code); }
  // The hover description of an upper-case code (empty outside the table).
  static QString Description(const QString& code);

  QColor FontColor_Module;
  QColor FontColor_ModuleHOT;
  QLabel* Label_BigHeader;
  QWidget* Shape2;
  TZarnelMouseImage3State* ZarnelMouseImage3State_Ansicht;
  QLabel* Label_SwitchAnsichtDESC;
  QWidget* Panel_Content;
  QList<QLabel*> GroupHeaders;
  QWidget* Panel_Unten;
  QWidget* Shape7;
  TImage* Image_SelectedModule;
  THTMLabel* HTMLabel_SelectedModule;
  TImage* Image_ModulHover_Alle;

  static void RegisterPage();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void placeContent();

  QHash<QString, TQuibUnicodeSTButton*> m_tiles;
  // The tiles' width: as designed, narrower where the page is (a small screen).
  int m_tileWidth = 0;
};
