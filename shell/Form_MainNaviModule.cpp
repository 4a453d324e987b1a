/*
 * Builds a page of module tiles, six headed groups in three columns, above a bar that describes
 * the tile under the mouse. The constructor makes one tile per code in groups() and keeps it in
 * m_tiles, where later steps find it by code. The view switch drives the content: it flips a
 * property, stores the view, has Init_ModuleButton fill the tiles and lays them out again. Tiles
 * carry their icon index and code as properties, which the hover and click handlers read back.
 * Layout has to follow the captions, because the number of caption lines decides a tile's height.
 */
#include "shell/Form_MainNaviModule.h"

#include "foundation/MachinePictures.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stats.h"
#include "foundation/stripeskins.h"
#include "platform/WinPath.h"
#include "shell/FormQX7.h"
#include "foundation/ModulePages.h"
#include "shell/vnt_inet2.h"

#include <QCoreApplication>
#include <QLabel>
#include <algorithm>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

namespace {

// Design size of a tile with a one-line caption. Layout_Tiles adds height for further lines, and
// resizeEvent never makes a tile wider than this.
constexpr int kTileWidth = 254;
constexpr int kTileHeight = 24;
// The three columns: the left margin, the gaps between them and what follows the last one.
constexpr int kColumnLeft = 28, kColumnGap1 = 22, kColumnGap2 = 20, kColumnRight = 46;
// Everything in the page's width that is not tile: 28 + 22 + 20 + 46 = 116. Three tiles of 254
// plus 116 give 878, the width the constructor sets for the page.
constexpr int kColumnsRoom = kColumnLeft + kColumnGap1 + kColumnGap2 + kColumnRight;

// Left edge of a column, for column 0 to 2 only, as the number indexes gaps directly. The gaps are
// cumulative: column 2 at full width starts at 28 + 2 * 254 + 42 = 578.
int columnX(int column, int tileWidth) {
  const int gaps[] = {0, kColumnGap1, kColumnGap1 + kColumnGap2};
  return kColumnLeft + column * tileWidth + gaps[column];
}

// One headed block of tiles. The header is a pointer to the message, so the text is read when the
// constructor sets the label and not when the static table is built.
struct Group {
  const QString* header;
  int column;
  bool lower;
  QStringList codes;
  QStringList hidden;  // configured, never shown
};

// The position in this list is also the index into GroupHeaders, so both must stay in the same
// order. A code may stand in one group only, because m_tiles holds a single tile per code.
const QList<Group>& groups() {
  static const QList<Group> g = {
      {&PM::MESSAGE_MAINMENU_NAVI3, 0, false, {u"OCO"_s, u"DC"_s, u"RC"_s, u"IC"_s, u"PTC"_s, u"DEFRAG"_s, u"REGDEFRAG"_s}, {}},
      {&PM::MESSAGE_MAINMENU_NAVI4, 1, false, {u"SM"_s, u"BOOT"_s, u"IT"_s, u"PM"_s, u"UNINSTALL"_s, u"SSD"_s}, {}},
      {&PM::MESSAGE_MAINMENU_NAVI5, 2, false, {u"TW"_s, u"PRIVACY"_s, u"FA"_s, u"CM"_s, u"TOOLBARS"_s}, {}},
      {&PM::MESSAGE_MAINMENU_NAVI6, 0, true, {u"SI"_s, u"DS"_s, u"BENCHMARK"_s, u"SMART"_s, u"DD"_s, u"CA"_s}, {u"FONTS"_s}},
      {&PM::MESSAGE_MAINMENU_NAVI7, 1, true, {u"FW"_s, u"FM"_s, u"VEDIDAVUR"_s, u"LNKS"_s, u"DF"_s, u"ADS"_s}, {}},
      {&PM::MESSAGE_BROTNAVI_VERWALTUNG, 2, true,
       {u"ASS"_s, u"RP"_s, u"IS"_s, u"RIGHTS"_s, u"ENERGY"_s, u"TASKPLANER"_s, u"STATS"_s}, {u"OPTIONS"_s}},
  };
  return g;
}

// The order in which a view switch configures the tiles.
const QStringList& initOrder() {
  // Holds the same 39 codes as groups(), hidden ones included. A code added there but not here
  // would get a tile without caption, icon or HelpKeyword, and a click on it would do nothing.
  static const QStringList order = {
      u"OCO"_s, u"DC"_s, u"RC"_s, u"IC"_s, u"DEFRAG"_s, u"PTC"_s, u"SM"_s, u"BOOT"_s, u"IT"_s, u"PM"_s,
      u"UNINSTALL"_s, u"SSD"_s, u"TW"_s, u"FA"_s, u"ADS"_s, u"CM"_s, u"IS"_s, u"RIGHTS"_s, u"SI"_s, u"DS"_s,
      u"DD"_s, u"FW"_s, u"VEDIDAVUR"_s, u"FM"_s, u"BENCHMARK"_s, u"LNKS"_s, u"DF"_s, u"ASS"_s, u"RP"_s,
      u"TASKPLANER"_s, u"OPTIONS"_s, u"REGDEFRAG"_s, u"SMART"_s, u"FONTS"_s, u"CA"_s, u"PRIVACY"_s, u"ENERGY"_s,
      u"TOOLBARS"_s, u"STATS"_s};
  return order;
}

// Returns a null image while MainStripe does not exist, so callers need no check of their own.
QImage icon(int index, int size, bool grey = false) {
  QImage img;
  if (MainStripe)
    MainStripe->CopyToPicture(size, img, index, grey, grey ? 0.6f : 1.0f);
  return img;
}

// The name is appended to the skin folder as it is, which is why callers start it with a
// backslash. A path that cannot be turned into a host path gives a null image.
QImage skinPicture(const QString& name) {
  QImage img;
  const QString host = platform::WinPath::toHost(global::SkinFolder.get() + name);
  if (!host.isEmpty())
    img = MachinePictures::Picture(host);
  return img;
}

QColor skinColor(const QString& section, const QString& key) { return WindowSkinning::Skin_Color(section, key); }

// True when the first program argument is -SAVE in upper or lower case. Without arguments value(1)
// is an empty string, so the result is false.
bool saveRun() { return QCoreApplication::arguments().value(1).toUpper() == u"-SAVE"_s; }

} // namespace

// Goes in two steps, from code to message id and from id to text. The static table keeps just the
// ids, so the text is looked up anew on each call. The lookup is case-sensitive, and a code or id
// that is not found gives an empty string.
QString TForm_MainNavi_Module::Description(const QString& code) {
  static const QHash<QString, QString> ids = {
      {u"BACKUPS"_s, u"MESSAGEHTML_MODULE_DESC_BACKUPS_QX14"_s}, {u"TASKPLANER"_s, u"MESSAGEHTML_MODULE_DESC_TASKPLANER_QX14"_s},
      {u"OPTIONS"_s, u"MESSAGEHTML_MODULE_DESC_OPTIONS_QX14"_s}, {u"OCO"_s, u"MESSAGEHTML_MODULE_DESC_OCO_QX14"_s},
      {u"DC"_s, u"MESSAGEHTML_MODULE_DESC_DC_QX14"_s},           {u"IC"_s, u"MESSAGEHTML_MODULE_DESC_IC_QX14"_s},
      {u"RC"_s, u"MESSAGEHTML_MODULE_DESC_RC_QX14"_s},           {u"DEFRAG"_s, u"MESSAGEHTML_MODULE_DESC_DEFRAG_QX14"_s},
      {u"SM"_s, u"MESSAGEHTML_MODULE_DESC_SM_QX15"_s},           {u"PM"_s, u"MESSAGEHTML_MODULE_DESC_PM_QX15"_s},
      {u"IT"_s, u"MESSAGEHTML_MODULE_DESC_IT_QX15"_s},           {u"FW"_s, u"MESSAGEHTML_MODULE_DESC_FW_QX14"_s},
      {u"TW"_s, u"MESSAGEHTML_MODULE_DESC_TW_QX14"_s},           {u"IS"_s, u"MESSAGEHTML_MODULE_DESC_IS_QX14"_s},
      {u"CM"_s, u"MESSAGEHTML_MODULE_DESC_CM_QX14"_s},           {u"FA"_s, u"MESSAGEHTML_MODULE_DESC_FA_QX14"_s},
      {u"UNINSTALL"_s, u"MESSAGEHTML_MODULE_DESC_UNINSTALL_QX26"_s}, {u"SI"_s, u"MESSAGEHTML_MODULE_DESC_SI_QX14"_s},
      {u"DS"_s, u"MESSAGEHTML_MODULE_DESC_DS_QX14"_s},           {u"DD"_s, u"MESSAGEHTML_MODULE_DESC_DD_QX14"_s},
      {u"REGDEFRAG"_s, u"MESSAGEHTML_MODULE_DESC_REGDEFRAG_QX14"_s}, {u"SMART"_s, u"MESSAGEHTML_MODULE_DESC_SMART_QX14"_s},
      {u"FONTS"_s, u"MESSAGEHTML_MODULE_DESC_FONTS_QX14"_s},     {u"LNKS"_s, u"MESSAGEHTML_MODULE_DESC_LNKS_QX14"_s},
      {u"RP"_s, u"MESSAGEHTML_MODULE_DESC_RP_QX14"_s},           {u"DF"_s, u"MESSAGEHTML_MODULE_DESC_DF_QX14"_s},
      {u"RIGHTS"_s, u"MESSAGEHTML_MODULE_DESC_RIGHTS_QX14"_s},   {u"FM"_s, u"MESSAGEHTML_MODULE_DESC_FM_QX14"_s},
      {u"BENCHMARK"_s, u"MESSAGEHTML_MODULE_DESC_BENCHMARK_QX18"_s}, {u"PRIVACY"_s, u"MESSAGEHTML_MODULE_DESC_PRIVACY"_s},
      {u"SSD"_s, u"MESSAGEHTML_MODULE_DESC_SSD_QX15"_s},         {u"ENERGY"_s, u"MESSAGEHTML_MODULE_DESC_ENERGY"_s},
      {u"TOOLBARS"_s, u"MESSAGEHTML_MODULE_DESC_TOOLBARS"_s},    {u"ADS"_s, u"MESSAGEHTML_MODULE_DESC_ADS"_s},
      {u"STATS"_s, u"MESSAGEHTML_MODULE_DESC_STATS"_s},          {u"BOOT"_s, u"MESSAGEHTML_MODULE_DESC_BOOT"_s},
      {u"PTC"_s, u"MESSAGEHTML_MODULE_DESC_PTC"_s},              {u"ASS"_s, u"MESSAGEHTML_MODULE_DESC_ASS"_s},
      {u"CA"_s, u"MESSAGEHTML_MODULE_DESC_CA"_s},                {u"VEDIDAVUR"_s, u"MESSAGEHTML_MODULE_DESC_VEDIDAVUR_QX14"_s},
  };
  const QString id = ids.value(code);
  const QString* text = id.isEmpty() ? nullptr : PM::FindMessage(id);
  return text ? *text : QString();
}

// Creates all widgets first, then translates, then applies the skin, and last switches the view,
// which fills the tiles. The order matters: the switch needs the complete m_tiles and GroupHeaders
// as well as the font colours read from the skin.
TForm_MainNavi_Module::TForm_MainNavi_Module(QWidget* parent) : QWidget(parent) {
  setObjectName(u"Form_MainNavi_Module"_s);
  FormTranslation::SetTag(this, 1);
  resize(878, 640);
  setAutoFillBackground(true);

  Label_BigHeader = new QLabel(this);
  Label_BigHeader->setObjectName(u"Label_BigHeader"_s);
  QFont big(u"Segoe UI"_s);
  big.setPixelSize(27);
  Label_BigHeader->setFont(big);
  Shape2 = new QWidget(this);
  Shape2->setObjectName(u"Shape2"_s);
  Shape2->setAutoFillBackground(true);
  ZarnelMouseImage3State_Ansicht = new TZarnelMouseImage3State(this);
  ZarnelMouseImage3State_Ansicht->setObjectName(u"ZarnelMouseImage3State_Ansicht"_s);
  ZarnelMouseImage3State_Ansicht->resize(21, 12);
  ZarnelMouseImage3State_Ansicht->setCursor(Qt::PointingHandCursor);
  // The property is the page's only record of the current view; View() reads it back from here.
  ZarnelMouseImage3State_Ansicht->setProperty("HelpContext", 0);
  ZarnelMouseImage3State_Ansicht->OnClick = [this](QObject*) { QuibLabelGDIP_Ansicht1Click(); };
  Label_SwitchAnsichtDESC = new QLabel(u"Ansicht umschalten"_s, this);
  Label_SwitchAnsichtDESC->setObjectName(u"Label_SwitchAnsichtDESC"_s);
  Label_SwitchAnsichtDESC->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FormTranslation::SetTag(Label_SwitchAnsichtDESC, 1);
  // The switch is named by its label.
  Label_SwitchAnsichtDESC->setBuddy(ZarnelMouseImage3State_Ansicht);

  Panel_Content = new QWidget(this);
  Panel_Content->setObjectName(u"Panel_Content"_s);
  // Has to be set before the first Layout_Tiles call, which takes widths and column positions from
  // it.
  m_tileWidth = kTileWidth;
  Panel_Content->resize(3 * kTileWidth + kColumnsRoom, 464);
  Panel_Content->setAutoFillBackground(true);
  Image_ModulHover_Alle = new TImage(Panel_Content);
  Image_ModulHover_Alle->setObjectName(u"Image_ModulHover_Alle"_s);
  Image_ModulHover_Alle->resize(218, 26);
  Image_ModulHover_Alle->hide();
  QFont head(u"Segoe UI"_s);
  head.setPixelSize(19);
  QFont tileFont(u"Segoe UI"_s);
  tileFont.setPixelSize(13);
  int g = 0;
  // Numbers the headers from 1 for their object names and appends them in table order, which
  // Layout_Tiles relies on when it pairs group i with header i.
  for (const Group& group : groups()) {
    auto* header = new QLabel(Panel_Content);
    header->setObjectName(u"Label_Group"_s + QString::number(++g));
    header->setFont(head);
    header->setGeometry(columnX(group.column, kTileWidth), group.lower ? 232 : 0, kTileWidth, 30);
    GroupHeaders << header;
    // Hidden codes get a real tile too, so the view switch can configure them like the others and
    // Tile() finds them.
    for (const QString& code : group.codes + group.hidden) {
      auto* tile = new TQuibUnicodeSTButton(Panel_Content);
      tile->setObjectName(u"ModuleTile_"_s + code);
      tile->setGeometry(columnX(group.column, kTileWidth), 0, kTileWidth, kTileHeight);
      tile->setCursor(Qt::PointingHandCursor);
      tile->AutoWidth = false;
      tile->WordWrap = true;
      tile->setAlignment(TQuibUnicodeSTButton::taLeftJustify);
      tile->setFont(tileFont);
      tile->setFontHOT(tileFont);
      // Sets the state explicitly, because Layout_Tiles asks isHidden() and also runs before the
      // page is shown. A tile made visible here already counts as not hidden although its parent
      // is still invisible.
      tile->setVisible(!group.hidden.contains(code));
      tile->OnMouseEnter = [this, tile](QObject*) { ZarnelMouseImage3State_OCOMouseEnter(tile); };
      tile->OnMouseLeave = [this](QObject*) { ZarnelMouseImage3State_OCOMouseLeave(); };
      tile->OnMouseUp = [this, tile](QObject*, Qt::MouseButton, QPoint) { ZarnelMouseImage3State1MouseUp(tile); };
      m_tiles.insert(code, tile);
    }
  }
  // A first pass without captions, in which every tile counts as one line. It looks up tiles and
  // headers without null checks, so it may run only after the loop has made them all.
  Layout_Tiles();
  // Puts the hover picture beneath the tiles, so that it shows as a background and does not cover
  // their captions.
  Image_ModulHover_Alle->lower();

  Panel_Unten = new QWidget(this);
  Panel_Unten->setObjectName(u"Panel_Unten"_s);
  Panel_Unten->setAutoFillBackground(true);
  Shape7 = new QWidget(Panel_Unten);
  Shape7->setObjectName(u"Shape7"_s);
  Shape7->setAutoFillBackground(true);
  Image_SelectedModule = new TImage(Panel_Unten);
  Image_SelectedModule->setObjectName(u"Image_SelectedModule"_s);
  Image_SelectedModule->setGeometry(28, 9, 48, 48);
  HTMLabel_SelectedModule = new THTMLabel(Panel_Unten);
  HTMLabel_SelectedModule->setObjectName(u"HTMLabel_SelectedModule"_s);
  QFont info(u"Tahoma"_s);
  info.setPixelSize(12);
  HTMLabel_SelectedModule->setFont(info);
  HTMLabel_SelectedModule->setGeometry(88, 9, 784, 48);
  HTMLabel_SelectedModule->setVerticalCenter(true);

  PM::Translate_Form(this);
  // A -SAVE run ends here with the widgets made and translated. It skips the skin and the view
  // switch, so the tiles stay without captions and ModuleView_Last is not written.
  if (saveRun())
    return;
  if (Form_QX7 && Form_QX7->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, Form_QX7->Image_SizeGrip);
  for (int i = 0; i < GroupHeaders.size(); ++i)
    GroupHeaders.at(i)->setText(*groups().at(i).header);

  // Read before the view switch at the end of the constructor, because Init_ModuleButton copies
  // both colours into the tiles.
  FontColor_Module = skinColor(u"Modulbuttons"_s, u"FontColor_Normal"_s);
  FontColor_ModuleHOT = skinColor(u"Modulbuttons"_s, u"FontColor_Hover"_s);
  const QColor page = skinColor(u"MainPages"_s, u"BackgroundColor"_s);
  const QColor line = skinColor(u"MainPages"_s, u"Trenner"_s);
  // A palette built from one colour uses it for the window background as well, which is what
  // autoFillBackground paints. Qt derives the text colour from it, and skins without the optional
  // section below keep that one.
  for (QWidget* w : {static_cast<QWidget*>(this), Panel_Unten, Panel_Content})
    w->setPalette(QPalette(page));
  Shape2->setPalette(QPalette(line));
  Shape7->setPalette(QPalette(line));
  Image_ModulHover_Alle->setPicture(skinPicture(u"\\Module_Selector_Hover.png"_s));
  const QString ini = nogui_skinSelector::Skin_IniFile();
  if (quib_INI::Ini_SectionExists(ini, u"Optional_QX15_FontColors"_s)) {
    // Changes the text colour in a copy of the widget's palette, so the remaining roles keep their
    // values.
    auto color = [](QWidget* w, const QColor& c) {
      QPalette p = w->palette();
      p.setColor(QPalette::WindowText, c);
      w->setPalette(p);
    };
    color(Label_BigHeader, skinColor(u"Optional_QX15_FontColors"_s, u"FontColor_BIGHeaders"_s));
    color(Label_SwitchAnsichtDESC, skinColor(u"Optional_QX15_FontColors"_s, u"FontColor_ModulePage_SwitchLabel"_s));
    HTMLabel_SelectedModule->setFontColor(skinColor(u"Optional_QX15_FontColors"_s, u"FontColor_ModulePage_InfoText"_s));
    for (QLabel* h : GroupHeaders)
      color(h, skinColor(u"Optional_QX15_FontColors"_s, u"FontColor_ModulePage_Kategorien"_s));
  }
  // Puts the bottom bar into its idle state, with the neutral icon and text and no hover picture.
  ZarnelMouseImage3State_OCOMouseLeave();

  // A stored 0 opens the names view; anything else (or nothing) the task phrases.
  ZarnelMouseImage3State_Ansicht->setProperty("HelpContext", 0);
  // Existence is tested first, so that a missing value is not mistaken for a stored 0.
  if (quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"ModuleView_Last"_s) &&
      quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"ModuleView_Last"_s) == 0)
    ZarnelMouseImage3State_Ansicht->setProperty("HelpContext", 1);
  // The click handler flips the view, so the property was set to the opposite of what is wanted. A
  // stored 0 presets 1 and flips to 0; a stored 1, or no value, presets 0 and flips to 1. The call
  // also fills the tiles for the first time.
  QuibLabelGDIP_Ansicht1Click();
}

int TForm_MainNavi_Module::View() const { return ZarnelMouseImage3State_Ansicht->property("HelpContext").toInt(); }

// Switches to the other view and rebuilds what depends on it. The new value goes into the property
// first and is then stored in the registry, so the next page opens in the same view. Tiles are
// filled before Layout_Tiles runs, since the two views have captions of different length.
void TForm_MainNavi_Module::QuibLabelGDIP_Ansicht1Click() {
  const int view = View() == 1 ? 0 : 1;
  ZarnelMouseImage3State_Ansicht->setProperty("HelpContext", view);
  Label_BigHeader->setText(view == 0 ? PM::MESSAGE_MAINNAVI_MODULE_ALL : PM::MESSAGE_MAINNAVI_MODULE_FUNCTIONS);
  const QImage normal = skinPicture(view == 0 ? u"\\startseite\\switch_inactive_normal.png"_s
                                              : u"\\startseite\\switch_active_normal.png"_s);
  const QImage hover = skinPicture(view == 0 ? u"\\startseite\\switch_inactive_hover.png"_s
                                             : u"\\startseite\\switch_active_hover.png"_s);
  ZarnelMouseImage3State_Ansicht->setPicture_Highlight(hover);
  ZarnelMouseImage3State_Ansicht->setPicture_Pressed(hover);
  ZarnelMouseImage3State_Ansicht->setPicture_Normal(normal);
  ZarnelMouseImage3State_Ansicht->setPicture(normal);
  QuibAccessibility::SetSwitch(ZarnelMouseImage3State_Ansicht, view == 1);
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, u"ModuleView_Last"_s, win::DWORD(view));
  Panel_Unten->show();
  for (const QString& code : initOrder())
    if (TQuibUnicodeSTButton* tile = m_tiles.value(code))
      Init_ModuleButton(code, view, tile);
  // Hides this tile on Windows 11. It comes before the layout, which gives a hidden tile no
  // height, so the column closes up without a hole.
  if (quib_apptools2::IsWin11)
    m_tiles.value(u"REGDEFRAG"_s)->hide();
  Layout_Tiles();
}

// Works in two passes, because the start of the lower groups depends on where the longest upper
// column ends. It can be repeated at any time after construction, as positions are computed from
// the top each time.
void TForm_MainNavi_Module::Layout_Tiles() {
  // Each column runs down from its header; a tile as high as its caption's lines. The lower
  // groups start below the longest upper column.
  constexpr int kHeaderHeight = 32, kGroupGap = 32, kLowerTop = 232, kMinimumHeight = 464;
  // Places one group from the given top and returns the y below its last shown tile.
  auto place = [this](const Group& group, QLabel* header, int top) {
    const int x = columnX(group.column, m_tileWidth);
    header->setGeometry(x, top, m_tileWidth, header->height());
    int y = top + kHeaderHeight;
    for (const QString& code : group.codes + group.hidden) {
      TQuibUnicodeSTButton* tile = m_tiles.value(code);
      // Width and mark offset are set before the lines are counted, because the caption wraps in
      // the room they leave.
      tile->resize(m_tileWidth, tile->height());
      tile->GlyphRightSide_OffsetX = m_tileWidth - 20;
      const int lines = std::max<int>(1, tile->CaptionLines().size());
      // An empty caption still counts as one line. With n lines the height is 24 plus n - 1 line
      // steps.
      tile->resize(m_tileWidth, kTileHeight + (lines - 1) * tile->LineStep());
      // Centres the 16 pixel mark and lifts it by 2: a 24 pixel tile gives (24 - 16) / 2 - 2 = 2.
      tile->GlyphRightSide_OffsetY = (tile->height() - 16) / 2 - 2;
      tile->move(x, y);
      // A hidden tile is placed as well but takes no room; the next one gets the same y.
      if (!tile->isHidden())
        y += tile->height();
    }
    return y;
  };
  int upperEnd = 0;
  for (int i = 0; i < groups().size(); ++i)
    if (!groups().at(i).lower)
      upperEnd = std::max(upperEnd, place(groups().at(i), GroupHeaders.at(i), 0));
  // Seven one-line tiles end at 32 + 7 * 24 = 200, and the gap of 32 gives exactly 232. Shorter
  // columns keep the lower groups at 232, while each wrapped line in the longest column pushes
  // them down.
  const int lowerTop = std::max(kLowerTop, upperEnd + kGroupGap);
  int lowerEnd = 0;
  for (int i = 0; i < groups().size(); ++i)
    if (groups().at(i).lower)
      lowerEnd = std::max(lowerEnd, place(groups().at(i), GroupHeaders.at(i), lowerTop));
  // With one-line captions the longest lower column ends at 232 + 32 + 7 * 24 = 432, and the gap
  // brings that to the minimum of 464.
  Panel_Content->resize(3 * m_tileWidth + kColumnsRoom, std::max(kMinimumHeight, lowerEnd + kGroupGap));
  placeContent();
}

// Fills one tile for the given view and can be called again at any time, since it overwrites all
// it sets. It does not change the tile's height; a new caption needs a Layout_Tiles call
// afterwards.
void TForm_MainNavi_Module::Init_ModuleButton(const QString& code, int view, TQuibUnicodeSTButton* tile) {
  // A negative index, for a code without an icon of its own, becomes 0. The hover handler reuses
  // the stored index for the large picture.
  const int index = std::max(0, ModuleCodes::Module_StripeIndex(code));
  tile->setProperty("HelpContext", index);
  tile->Caption = view == 0 ? ModuleCodes::Module_Caption(code) : ModuleCodes::Module_Description(code);
  // A module this build does not have is shown but not offered.
  const bool available = ModulePages::ModuleAvailable(code.toUpper());
  // Qt delivers no mouse press or release to a disabled widget, so such a tile cannot open its
  // module.
  tile->setEnabled(available);
  tile->setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
  tile->setGlyph(icon(index, 16, !available));
  tile->setFontColor(available ? FontColor_Module : QColor(160, 164, 172));
  tile->setFontHOTColor(FontColor_ModuleHOT);
  tile->setProperty("HelpKeyword", code);
  tile->GlyphRightSide_OffsetX = m_tileWidth - 20;
  // The null image takes away the mark of a module that is no longer a favourite.
  tile->setGlyphRightSide(ModuleCodes::Module_IsFavorite(code.toUpper()) ? icon(82, 16) : QImage());
  // A long caption (German descriptions) goes on to a second line before the favourite mark:
  // every tile of the page keeps the one size (Layout_Tiles gives it the height).
  tile->update();
}

// Shows the tile's icon and description in the bottom bar and moves the one shared hover picture
// behind it. The code is put in upper case because Description compares exactly.
void TForm_MainNavi_Module::ZarnelMouseImage3State_OCOMouseEnter(TQuibUnicodeSTButton* tile) {
  const int index = tile->property("HelpContext").toInt();
  const QString code = tile->property("HelpKeyword").toString().toUpper();
  Image_SelectedModule->setPicture(icon(index, 48));
  HTMLabel_SelectedModule->setHTMLText(Description(code));
  // The skin's picture is made for a one-line tile; a taller one gets it stretched.
  Image_ModulHover_Alle->setStretch(tile->height() > kTileHeight);
  // Reaches 4 pixels to the left and 1 pixel above and below the tile, so a 24 pixel tile gets the
  // picture's 26 pixels. The picture keeps its width.
  Image_ModulHover_Alle->setGeometry(tile->x() - 4, tile->y() - 1, Image_ModulHover_Alle->width(), tile->height() + 2);
  Image_ModulHover_Alle->show();
}

void TForm_MainNavi_Module::ZarnelMouseImage3State_OCOMouseLeave() {
  Image_SelectedModule->setPicture(icon(189, 48));
  HTMLabel_SelectedModule->setHTMLText(PM::MESSAGEHTML_MODULE_DESC_NONE_QX14);
  Image_ModulHover_Alle->hide();
}

// Opens the module named by the tile's HelpKeyword. A tile that Init_ModuleButton has not filled
// has no keyword and is ignored.
void TForm_MainNavi_Module::ZarnelMouseImage3State1MouseUp(TQuibUnicodeSTButton* tile) {
  const QString code = tile->property("HelpKeyword").toString();
  if (code.isEmpty())
    return;
  if (Form_QX7)
    Form_QX7->LastHelpKeyword = code.toLower();
  // OPTIONS opens without being counted as a module start or reported as a used feature.
  if (code == u"OPTIONS"_s) {
    ModuleCodes::Module_Open(code, tile);
    return;
  }
  stats::Stats_CountModuleStart(code);
  vnt_inet2::vnet_AnalyticsManagerAddFeature(u"QX14."_s + code.toUpper(), 1);
  ModuleCodes::Module_Open(code, tile);
}

// Keeps the design positions while the page is wide enough and pulls things in below that. At 878
// pixels both limits meet: the line is 822 wide and the switch stands at 828.
void TForm_MainNavi_Module::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width();
  Label_BigHeader->setGeometry(28, 8, 500, 40);
  Shape2->setGeometry(28, 52, std::min(822, w - 56), 1);
  ZarnelMouseImage3State_Ansicht->move(std::min(828, w - 50), 26);
  // Follows the switch, which therefore has to be moved first. The label ends 8 pixels to its
  // left.
  Label_SwitchAnsichtDESC->setGeometry(ZarnelMouseImage3State_Ansicht->x() - 208, 18, 200, 28);
  Panel_Unten->setGeometry(0, height() - 65, w, 65);
  Shape7->setGeometry(0, 0, w, 1);
  HTMLabel_SelectedModule->resize(std::max(0, std::min(784, w - HTMLabel_SelectedModule->x() - 12)), HTMLabel_SelectedModule->height());
  // The tile columns narrow with the page below the design width; their captions wrap.
  const int tileWidth = std::clamp((w - kColumnsRoom) / 3, 0, kTileWidth);
  // A new layout is needed only when the width changes, as tile heights do not depend on the
  // page's height. The size comparison keeps it from running before all headers exist.
  if (tileWidth != m_tileWidth && GroupHeaders.size() == groups().size()) {
    m_tileWidth = tileWidth;
    Layout_Tiles();
  }
  // Needed for a change in height alone, which does not reach Layout_Tiles.
  placeContent();
}

// For a panel of 464 on a page of 640 the centred y is 88 and stays. At 590 it would be 63 and end
// at 527, below the limit of 525, so it becomes 61. The top limit is applied last and wins on a
// shorter page.
void TForm_MainNavi_Module::placeContent() {
  // Centred on the page, but never over the header's line or the bottom bar.
  const int top = 60, bottom = height() - 65, h = Panel_Content->height();
  int y = (height() - h) / 2;
  if (y + h > bottom)
    y = bottom - h;
  Panel_Content->move((width() - Panel_Content->width()) / 2, std::max(top, y));
}

// Registers a factory, so a page is built only when one is asked for, and it belongs to the parent
// it is given.
void TForm_MainNavi_Module::RegisterPage() {
  ModulePages::Register(ModulePages::AllModulesPage, [](QWidget* parent) { return new TForm_MainNavi_Module(parent); });
}
