/*
 * Puts colours, pictures and fonts from the skin's settings file and folders onto existing
 * widgets. Button skinning reads one set of colours for a container and gives it to the matching
 * direct children; navigation buttons instead get three finished pictures with background,
 * overlay, icon and caption painted in. Their overlays stay in file-wide variables until
 * ResetCaches drops them, so after a skin change ResetCaches has to run before the buttons are
 * skinned again. The tab functions fill a tab bar from a page widget's captions and keep the page
 * number in each tab.
 */
#include "foundation/WindowSkinning.h"

#include "foundation/AdvOfficeTabSet.h"
#include "foundation/MachinePictures.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_INI.h"
#include "foundation/stripeskins.h"
#include "platform/IniProfile.h"
#include "platform/WinPath.h"

#include <QFontMetrics>
#include <QEvent>
#include <QLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>

namespace WindowSkinning {

namespace {

// A missing picture gives a warning and a null image, not a failure; naviButton tests for null
// before it paints.
QImage loadPicture(const QString& windowsPath) {
  QImage image = MachinePictures::Picture(platform::WinPath::toHost(windowsPath));
  if (image.isNull())
    qWarning().noquote() << QStringLiteral("*** Skin picture missing: ") + windowsPath;
  return image;
}

// Missing and unreadable colours both end as 0, which FromTColor turns into opaque black and
// Skin_ArgbColor into full transparency.
quint32 colorOf(const QString& text) {
  if (text.isEmpty())
    return 0;
  try {
    return quib_INI::Ini_StrToColor(text);
  } catch (const quib_INI::IniError&) {
    // A colour text the reader does not know counts as missing.
    return 0;
  }
}

quint32 readColor(const QString& section, const QString& key) {
  return colorOf(quib_INI::Ini_ReadString(nogui_skinSelector::Skin_IniFile(), section, key));
}

struct Button1Colors {
  QColor font, normal, hover, disabled;
};
struct Button2Colors {
  QColor border, borderHover, borderDisabled, fontEnabled, fontDisabled, fontAction, faceNormal, faceHover,
      faceDisabled, faceAction, faceActionHover;
};

Button1Colors readButton1() {
  const QString s = QStringLiteral("QuibButtons");
  // One reader object serves all keys of the set, so it is set up once and not once per colour.
  const SkinColors color;
  return {color(s, QStringLiteral("FontColor")), color(s, QStringLiteral("BorderColor_Normal")),
          color(s, QStringLiteral("BorderColor_Hover")), color(s, QStringLiteral("BorderColor_Disabled"))};
}

Button2Colors readButton2(const QString& s) {
  const SkinColors color;
  // The order has to match the fields of Button2Colors: all are QColor, so a swapped pair would
  // still compile and show only as wrong colours on screen.
  return {color(s, QStringLiteral("BorderColor")),
          color(s, QStringLiteral("BorderColor_Hover")),
          color(s, QStringLiteral("BorderColor_Disabled")),
          color(s, QStringLiteral("FontColor_NormalEnabled")),
          color(s, QStringLiteral("FontColor_NormalDisabled")),
          color(s, QStringLiteral("FontColor_ActionButton")),
          color(s, QStringLiteral("FaceColor_Normal")),
          color(s, QStringLiteral("FaceColor_Normal_Hover")),
          color(s, QStringLiteral("FaceColor_Disabled")),
          color(s, QStringLiteral("FaceColor_ActionButton")),
          color(s, QStringLiteral("FaceColor_ActionButton_Hover"))};
}

void apply1(TQuibButton* b, const Button1Colors& c) {
  b->setFontColor(c.font);
  b->BorderColor = c.normal;
  b->BorderColorHover = c.hover;
  b->BorderColorDisabled = c.disabled;
  b->update();
}

void apply2(TQuibButton2* b, const Button2Colors& c) {
  b->BorderColor = c.border;
  b->BorderColor_Hover = c.borderHover;
  b->BorderColorDisabled = c.borderDisabled;
  b->FontColor_NormalEnabled = c.fontEnabled;
  b->FontColor_NormalDisabled = c.fontDisabled;
  b->FontColor_ActionButtonEnabled = c.fontAction;
  b->FaceColor_Normal = c.faceNormal;
  b->FaceColor_Normal_Hover = c.faceHover;
  b->FaceColor_Disabled = c.faceDisabled;
  b->FaceColor_ActionButton = c.faceAction;
  b->FaceColor_ActionButton_Hover = c.faceActionHover;
  b->update();
}

// The name is raised to upper case before the comparison, so MainMenuButtonName has to be upper
// case itself. A button with a caption never counts, whatever its name.
bool isBackButton(QWidget* w, const QString& caption) {
  return caption.isEmpty() && w->objectName().toUpper() == QLatin1String(MainMenuButtonName);
}

QImage backGlyph() {
  return loadPicture(nogui_skinSelector::Skin_RootFolder() + QStringLiteral("\\back.png"));
}

void backGlyphOn(QWidget* w) {
  if (auto* b = qobject_cast<TQuibButton*>(w)) {
    if (isBackButton(b, b->Caption()))
      b->setGlyph(backGlyph());
  } else if (auto* b2 = qobject_cast<TQuibButton2*>(w)) {
    if (isBackButton(b2, b2->Caption()))
      b2->setGlyph(backGlyph());
  }
}

// Goes one level deep: buttons in a nested panel need a call for that panel. Dialogs and other
// windows that merely have the container as parent are left out.
QList<QWidget*> directChildren(QWidget* container) {
  QList<QWidget*> list;
  for (QObject* o : container->children())
    if (auto* w = qobject_cast<QWidget*>(o))
      if (!w->isWindow())
        list << w;
  return list;
}

void skinButtons(QWidget* container, bool flat, const QString& section2, bool setFont) {
  if (!container) return;
  // Without flat the set stays empty (invalid colours); the same test in the loop keeps it from
  // reaching a button.
  const Button1Colors c1 = flat ? readButton1() : Button1Colors{};
  const Button2Colors c2 = readButton2(section2);
  for (QWidget* w : directChildren(container)) {
    if (auto* b = qobject_cast<TQuibButton*>(w)) {
      if (flat) apply1(b, c1);
    } else if (auto* b2 = qobject_cast<TQuibButton2*>(w)) {
      apply2(b2, c2);
      if (setFont) {
        // Starts from the button's own font, so weight, italics and the like survive the change of
        // family and size.
        QFont f = b2->Font();
        f.setFamily(QStringLiteral("Segoe UI"));
        f.setPointSize(10);
        b2->setFont(f);
      }
    }
    backGlyphOn(w);
  }
}

// Keeps a child in the bottom-right corner of its container.
class CornerKeeper : public QObject {
public:
  // The child owns the keeper, so both go together, and Qt drops the event filter when the keeper
  // is destroyed.
  CornerKeeper(QWidget* container, QWidget* child, bool clientArea)
      : QObject(child), m_container(container), m_child(child), m_client(clientArea) {
    container->installEventFilter(this);
    place();
  }
  void place() {
    if (!m_container || !m_child) return;
    const QSize size = m_client ? m_container->contentsRect().size() : m_container->size();
    // Two pixels stay free at the right and bottom: a 16 by 16 child in a 400 by 50 container
    // lands at 382, 32.
    m_child->move(size.width() - m_child->width() - 2, size.height() - m_child->height() - 2);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == m_container && e->type() == QEvent::Resize)
      place();
    // The event is only watched; returning true would keep the container from handling its own
    // resize.
    return false;
  }

private:
  // Guarded pointers turn null once their widget is destroyed, which place() tests before it moves
  // anything.
  QPointer<QWidget> m_container;
  QPointer<QWidget> m_child;
  bool m_client;
};

// Returns a copy owned by the container, or null when either argument is null. Each call adds
// another copy and another keeper, so it is meant to run once per container.
TImage* cloneToCorner(QWidget* container, TImage* image, bool client) {
  if (!container || !image)
    return nullptr;
  auto* copy = new TImage(container);
  copy->resize(image->size());
  copy->setStretch(image->Stretch());
  copy->setPicture(image->Picture());
  copy->setCursor(image->cursor());
  if (image->OnMouseDown)
    copy->OnMouseDown = image->OnMouseDown;
  // The copy has to have its size by now, because the keeper places it at once from its width and
  // height.
  new CornerKeeper(container, copy, client);
  // A bottom bar lays its buttons out up to its right margin: where the grip reaches into that
  // row, the margin keeps the last button clear of it.
  if (QLayout* layout = container->layout(); layout && !client) {
    QMargins m = layout->contentsMargins();
    // The two pixels of CornerKeeper plus four of clearance. A copy 16 by 16 gives 22: margins of
    // 8 at the right and bottom become 22 and 8, while a bottom margin of 18 or more already lifts
    // the row above the copy.
    const int reach = copy->width() + 2 + 4;
    if (m.bottom() < copy->height() + 2 && m.right() < reach) {
      m.setRight(reach);
      layout->setContentsMargins(m);
    }
  }
  copy->setVisible(true);
  copy->raise();
  return copy;
}

// Overlays shared by all navigation buttons of a kind, loaded by the first one.
QImage g_menuActive, g_menuHover, g_optionsActive, g_optionsHover;
bool g_menuLoaded = false, g_optionsLoaded = false;

constexpr int kNaviCaptionTop = 42;  // below the 32 px icon

QFont naviCaptionFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(13);
  return font;
}

// Composes the three pictures from the button's present place and size, so it has to run after
// layout and again whenever the button moves or grows. The background must be in the coordinates
// of the button's parent, since the piece under the button is cut out of it.
void naviButton(const QImage& background, TZarnelMouseImage3State* button, const QString& caption, int stripeIndex,
                bool options) {
  if (!button) return;
  // The caption is painted into the pictures: screen readers get it as the button's name.
  button->setAccessibleName(caption);
  QImage* active = options ? &g_optionsActive : &g_menuActive;
  QImage* hover = options ? &g_optionsHover : &g_menuHover;
  bool& loaded = options ? g_optionsLoaded : g_menuLoaded;
  // A flag rather than a null test: a picture that is missing is then looked for and warned about
  // once, not for every button.
  if (!loaded) {
    const QString folder = global::SkinFolder.get();
    *active = loadPicture(folder + (options ? QStringLiteral("\\menu_options_active.png") : QStringLiteral("\\menu_active.png")));
    *hover = loadPicture(folder + (options ? QStringLiteral("\\menu_options_hover.png") : QStringLiteral("\\menu_hover.png")));
    loaded = true;
  }
  const QString section = options ? QStringLiteral("Navi_Options") : QStringLiteral("Navi");
  const QColor fontNormal = Skin_ArgbColor(section, QStringLiteral("Font_Normal"));
  const QColor shadowNormal = Skin_ArgbColor(section, QStringLiteral("Font_Normal_Shadow"));
  const QColor fontDown = Skin_ArgbColor(section, QStringLiteral("Font_Down"));
  const QColor shadowDown = Skin_ArgbColor(section, QStringLiteral("Font_Down_Shadow"));

  button->setCursor(Qt::PointingHandCursor);
  button->Move_If_MousePressed = false;
  const QRect under(button->x(), button->y(), button->width(), button->height());
  QImage icon;
  if (MainStripe)
    icon = MainStripe->GetOnePngImage(32, stripeIndex, false, 1.0f);
  const QFont font = naviCaptionFont();

  auto build = [&](const QImage* overlay, const QColor& text, const QColor& shadow) {
    QImage pic(under.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; clearing them keeps the picture transparent where no
    // background covers it.
    pic.fill(0);
    QPainter p(&pic);
    if (!background.isNull())
      p.drawImage(QPoint(0, 0), background, under);
    // Layers go from back to front: the overlay is stretched to the whole button and has to come
    // before icon and caption, or it would cover them.
    if (overlay && !overlay->isNull())
      p.drawImage(pic.rect(), *overlay);
    if (!icon.isNull())
      p.drawImage(QRect(8, 5, 32, 32), icon);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    p.setPen(shadow);
    // The shadow goes first, one pixel right of and below the caption. The rectangle is wider than
    // the picture, so a long caption is cut only at the picture's edge.
    p.drawText(QRect(12, kNaviCaptionTop + 1, pic.width() * 2, 40), flags, caption);
    p.setPen(text);
    p.drawText(QRect(11, kNaviCaptionTop, pic.width() * 2, 40), flags, caption);
    p.end();
    return pic;
  };
  // Hovering changes only the overlay; the font colours switch when the button is pressed.
  button->setPicture_Highlight(build(hover, fontNormal, shadowNormal));
  button->setPicture_Pressed(build(active, fontDown, shadowDown));
  button->setPicture_Normal(build(nullptr, fontNormal, shadowNormal));
}

} // namespace

// Red sits in the lowest byte: 0x0000FF gives 255, 0, 0. The top byte is ignored and the result is
// opaque.
QColor FromTColor(quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QColor Skin_Color(const QString& section, const QString& key) { return FromTColor(readColor(section, key)); }

SkinColors::SkinColors() : m_ini(nogui_skinSelector::Skin_IniFile()) {}

QColor SkinColors::operator()(const QString& section, const QString& key) const {
  return FromTColor(colorOf(text(section, key)));
}

QString SkinColors::text(const QString& section, const QString& key) const { return m_ini.value(section, key, QString()); }

// Tells a missing key from one that really says black, which the colour operator returns alike.
bool SkinColors::has(const QString& section, const QString& key) const { return m_ini.contains(section, key); }

// Here the number is read as alpha, red, green, blue from the top byte down: 0x80FF0000 is
// half-transparent red, where FromTColor would make it opaque blue.
QColor Skin_ArgbColor(const QString& section, const QString& key) {
  return QColor::fromRgba(QRgb(readColor(section, key)));
}

void Skin_ButtonsOnPanel(QWidget* panel) { skinButtons(panel, true, QStringLiteral("QuibButtons2"), true); }
// Must be called from the dialog's own paint event, as Qt lets a widget be painted only there. The
// picture is stretched to the dialog, and the grey frame goes last so that it stays on top.
void Paint_DialogBackground(QWidget* dialog, const QImage& background) {
  QPainter p(dialog);
  if (!background.isNull())
    p.drawImage(dialog->rect(), background);
  else
    p.fillRect(dialog->rect(), Qt::white);
  p.setPen(QColor(0xA0, 0xA0, 0xA0));
  p.drawRect(dialog->rect().adjusted(0, 0, -1, -1));
}

void Skin_ButtonsOnForm(QWidget* form) { skinButtons(form, true, QStringLiteral("QuibButtons2"), false); }
void Skin_StartpageButtonsOnPanel(QWidget* panel) {
  // With flat off, TQuibButton children keep their colours and can only receive the back picture.
  skinButtons(panel, false, QStringLiteral("QuibButtons2_Startpages"), false);
}

void Skin_StartpageButton(TQuibButton2* button) {
  if (!button) return;
  apply2(button, readButton2(QStringLiteral("QuibButtons2_Startpages")));
  backGlyphOn(button);
}

void Skin_TabSet(TAdvOfficeTabSet* tabs) {
  if (!tabs) return;
  // Tabs borrow the button colours: the active tab looks like an action button, the others like
  // normal ones.
  const Button2Colors c = readButton2(QStringLiteral("QuibButtons2"));
  tabs->BorderColor = c.border;
  tabs->BorderColor_Hover = c.borderHover;
  tabs->FaceColor_Normal = c.faceNormal;
  tabs->FaceColor_Hover = c.faceHover;
  tabs->FaceColor_Active = c.faceAction;
  tabs->FaceColor_Disabled = c.faceDisabled;
  tabs->FontColor_Normal = c.fontEnabled;
  tabs->FontColor_Active = c.fontAction;
  tabs->FontColor_Disabled = c.fontDisabled;
  tabs->update();
}

void Skin_LabelsColorOnPanel(QWidget* panel, const QColor& color) {
  if (!panel) return;
  for (QWidget* w : directChildren(panel)) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
      QPalette pal = label->palette();
      pal.setColor(QPalette::WindowText, color);
      label->setPalette(pal);
    }
  }
}

void Skin_InfobarColor(QWidget* panel) {
  if (!panel) return;
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, Skin_Color(QStringLiteral("Infobar"), QStringLiteral("Color")));
  panel->setPalette(pal);
  // A plain child widget does not paint its Window colour unless this is on.
  panel->setAutoFillBackground(true);
}

TImage* Clone_ImageToPanelCorner(QWidget* panel, TImage* image) { return cloneToCorner(panel, image, false); }
TImage* Clone_ImageToFormCorner(QWidget* form, TImage* image) { return cloneToCorner(form, image, true); }

void Skin_NaviMenuButton(const QImage& background, TZarnelMouseImage3State* button, const QString& caption,
                         int stripeIndex) {
  naviButton(background, button, caption, stripeIndex, false);
}

void Skin_NaviOptionsButton(const QImage& background, TZarnelMouseImage3State* button, const QString& caption,
                            int stripeIndex) {
  naviButton(background, button, caption, stripeIndex, true);
}

int NaviButtonLeastHeight() {
  // The caption with its shadow one pixel lower.
  return kNaviCaptionTop + 1 + QFontMetrics(naviCaptionFont()).height();
}

// Tab and page numbers differ, so the page number goes into the tab's data: pages 2 and 5 become
// tabs 0 and 1 holding 2 and 5. An empty list leaves the bar as it was.
void Tabs_FromPageIndexes(QTabBar* tabs, QTabWidget* pages, const QList<int>& pageIndexes) {
  if (!tabs || !pages || pageIndexes.isEmpty()) return;
  while (tabs->count() > 0) tabs->removeTab(0);
  for (int index : pageIndexes) {
    const int t = tabs->addTab(pages->tabText(index));
    tabs->setTabData(t, index);
    tabs->setTabVisible(t, true);
  }
}

void Tabs_FromSheets(QTabBar* tabs, QTabWidget* pages, const QList<QWidget*>& sheets) {
  if (!tabs || !pages || sheets.isEmpty()) return;
  while (tabs->count() > 0) tabs->removeTab(0);
  for (QWidget* sheet : sheets) {
    if (!sheet) continue;
    for (int i = 0; i < pages->count(); ++i) {
      QWidget* page = pages->widget(i);
      // Sheets are matched by object name, and the first page of that name decides: if it has no
      // caption, the sheet gets no tab.
      if (page->objectName() == sheet->objectName()) {
        if (!pages->tabText(i).isEmpty()) {
          const int t = tabs->addTab(pages->tabText(i));
          tabs->setTabData(t, i);
        }
        break;
      }
    }
  }
  // This goes by the widget itself, not its name: a first sheet that is not a page here leaves the
  // current page alone.
  if (sheets.first() && pages->indexOf(sheets.first()) >= 0)
    pages->setCurrentWidget(sheets.first());
}

void ResetCaches() {
  // Buttons already skinned keep their old pictures until the navigation functions run for them
  // again.
  g_menuLoaded = g_optionsLoaded = false;
  g_menuActive = g_menuHover = g_optionsActive = g_optionsHover = QImage();
}

} // namespace WindowSkinning
