/*
 * Paints rounded dashboard boxes and hands one process-wide set of skin colours to the widgets of
 * a page. LoadDashboardColors fills that set from the Dashboards section of the skin's ini file;
 * the styling functions load it when it is still empty and then copy it into forms, boxes, buttons
 * and labels. After a change of skin LoadDashboardColors has to be called again before restyling,
 * since a loaded set is not reread by itself. The switch functions keep on or off in a HelpContext
 * property, which goes to and from the registry and selects the pictures.
 */
#include "foundation/nogui_Dashboards.h"

#include "foundation/MachinePictures.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_REG.h"
#include "platform/WinPath.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

using namespace Qt::StringLiterals;

// ---- the box -------------------------------------------------------------------------------

TAdvSmoothPanel::TAdvSmoothPanel(QWidget* parent) : QWidget(parent) {
  // The size is in pixels, not points, so the caption keeps fitting the fixed HeaderHeight of 34
  // pixels at other font resolutions.
  m_captionFont = font();
  m_captionFont.setFamily(u"Segoe UI"_s);
  m_captionFont.setPixelSize(17);
}

void TAdvSmoothPanel::setCaption(const QString& caption) {
  m_caption = caption;
  update();
}

void TAdvSmoothPanel::setCaptionFont(const QFont& font) {
  m_captionFont = font;
  update();
}

void TAdvSmoothPanel::setCaptionColor(const QColor& c) {
  m_captionColor = c;
  update();
}

void TAdvSmoothPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The offset is held to 0..12 and half of it is taken off the right and bottom sides to leave
  // room for the shadow. With 8 the box ends 5 pixels before those edges; with 0 it is 1 pixel on
  // every side and the shadow loop does not run.
  const int off = std::clamp(ShadowOffset, 0, 12);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1 - off / 2.0, -1 - off / 2.0);
  // A soft shadow: a few widening rounded rectangles of fading colour.
  for (int i = off; i > 0; i -= 2) {
    QColor c = ShadowColor;
    // The widest layer comes first and is the faintest, so the narrower ones darken the middle.
    // Offset 8 gives i = 8, 6, 4, 2 with alpha 12, 18, 24, 30; the floor of 6 applies at i = 12,
    // where the formula reaches 0.
    c.setAlpha(std::max(6, 36 - i * 3));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(box.translated(off / 2.0, off / 2.0).adjusted(-i / 3.0, -i / 3.0, i / 3.0, i / 3.0), Rounding + i / 2.0,
                      Rounding + i / 2.0);
  }
  QLinearGradient g(box.topLeft(), box.bottomLeft());
  g.setColorAt(0, FillColor);
  // An invalid FillColorTo gives a flat fill in FillColor.
  g.setColorAt(1, FillColorTo.isValid() ? FillColorTo : FillColor);
  p.setBrush(g);
  // A fully transparent GlowColor means no glow; the border is then a slightly darker FillColor.
  // The line under the caption uses the same colour.
  QColor border = GlowColor.alpha() ? GlowColor : FillColor.darker(112);
  p.setPen(QPen(border, 1.2));
  p.drawRoundedRect(box, Rounding, Rounding);
  if (!m_caption.isEmpty()) {
    p.setFont(m_captionFont);
    p.setPen(m_captionColor);
    p.drawText(QRectF(box.left() + 14, box.top() + 4, box.width() - 28, HeaderHeight - 4),
               Qt::AlignLeft | Qt::AlignVCenter, m_caption);
    QColor line = border;
    line.setAlpha(110);
    p.setPen(QPen(line, 1));
    // The added half pixel puts the line in the middle of a pixel row (box top 1 + 34 + 0.5 =
    // 35.5), so antialiasing does not smear it over two rows.
    p.drawLine(QPointF(box.left() + 12, box.top() + HeaderHeight + 0.5), QPointF(box.right() - 12, box.top() + HeaderHeight + 0.5));
  }
}

// ---- colours and routines ------------------------------------------------------------------

namespace nogui_Dashboards {

namespace {

Colors g_colors;

// An IniError gives black, so one bad colour entry does not stop the loading of the others.
QColor readColor(const QString& key) {
  try {
    return WindowSkinning::FromTColor(
        quib_INI::Ini_ReadColor(nogui_skinSelector::Skin_IniFile(), u"Dashboards"_s, key));
  } catch (const quib_INI::IniError&) {
    return QColor(Qt::black);
  }
}

// Takes the raw ini text, not a QColor, and drops the first dollar sign: "$336699" becomes the
// colour "#336699". The tag stays open; the matching close tag is in Colors.
QString fontTag(const QString& key) {
  QString text = quib_INI::Ini_ReadString(nogui_skinSelector::Skin_IniFile(), u"Dashboards"_s, key);
  const qsizetype dollar = text.indexOf(u'$');
  if (dollar >= 0)
    text.remove(dollar, 1);
  return u"<FONT color=\"#"_s + text + u"\">"_s;
}

// The result is a null image when the skin path has no host path.
QImage skinPicture(const QString& name) {
  QImage img;
  const QString host = platform::WinPath::toHost(global::SkinFolder.get() + name);
  if (!host.isEmpty())
    img = MachinePictures::Picture(host);
  return img;
}

} // namespace

const Colors& DashboardColors() { return g_colors; }

// A null control or one without the property reads as 0, which the switch functions take as off.
int HelpContext(const QObject* control) { return control ? control->property("HelpContext").toInt() : 0; }
void SetHelpContext(QObject* control, int value) {
  if (control)
    control->setProperty("HelpContext", value);
}

void LoadDashboardColors() {
  Colors& c = g_colors;
  c.background = readColor(u"BackgroundColor"_s);
  c.boxStart = readColor(u"BoxStartColor"_s);
  c.boxEnd = readColor(u"BoxEndColor"_s);
  c.boxGlow = readColor(u"BoxGlowColor"_s);
  c.boxHeaderFont = readColor(u"BoxHeaderFontColor"_s);
  c.button = readColor(u"ButtonColor"_s);
  c.buttonHover = readColor(u"ButtonColorHover"_s);
  c.buttonFont = readColor(u"ButtonFontColor"_s);
  c.actionButton = readColor(u"ActionButtonColor"_s);
  c.actionButtonHover = readColor(u"ActionButtonColorHover"_s);
  c.actionButtonFont = readColor(u"ActionButtonFontColor"_s);
  c.textNormal = readColor(u"TextNormalColor"_s);
  c.textInfo = readColor(u"TextInfoColor"_s);
  c.normalOpen = fontTag(u"TextNormalColor"_s);
  c.infoOpen = fontTag(u"TextInfoColor"_s);
  c.shadow = QColor(Qt::black);
  c.shadowOffset = 8;
  if (global::SkinFolder.get().toUpper().contains(u"LIGHT"_s)) {
    c.shadow = QColor(0x80, 0x80, 0x80);
    c.shadowOffset = 4;
  }
  // Set last, so the set counts as loaded only after every entry was read.
  c.loaded = true;
}

void ApplyDashboardColors(QWidget* form) {
  if (!form)
    return;
  if (!g_colors.loaded)
    LoadDashboardColors();
  QPalette pal = form->palette();
  pal.setColor(QPalette::Window, g_colors.background);
  form->setPalette(pal);
  // Without this a child widget would not paint the palette's Window colour itself.
  form->setAutoFillBackground(true);
  // children() holds direct children only; boxes style their own contents, and widgets nested in
  // other containers are left alone.
  for (QObject* o : form->children()) {
    if (auto* box = qobject_cast<TAdvSmoothPanel*>(o)) {
      StyleDashboardBox(box);
    } else if (auto* label = qobject_cast<QLabel*>(o)) {
      // A font sized in pixels reports -1 points and one sized in points reports -1 pixels, so
      // both units are tested. A label of 14 points or 18 pixels counts as a heading; smaller ones
      // keep their colour.
      if (label->font().pointSizeF() > 13 || label->font().pixelSize() > 17) {
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, g_colors.boxHeaderFont);
        label->setPalette(lp);
        label->update();
      }
    }
  }
}

// Also sets the colours of the buttons and labels directly inside the box. The colour fields are
// plain members that do not repaint when written, hence the update at the end.
void StyleDashboardBox(TAdvSmoothPanel* box) {
  if (!box)
    return;
  if (!g_colors.loaded)
    LoadDashboardColors();
  box->FillColor = g_colors.boxStart;
  box->FillColorTo = g_colors.boxEnd;
  box->GlowColor = g_colors.boxGlow;
  box->ShadowColor = g_colors.shadow;
  box->ShadowOffset = g_colors.shadowOffset;
  box->setCaptionColor(g_colors.boxHeaderFont);
  for (QObject* o : box->children()) {
    if (auto* b = qobject_cast<TQuibButton*>(o)) {
      StyleDashboardButton(b);
    } else if (auto* b2 = qobject_cast<TQuibButton2*>(o)) {
      WindowSkinning::Skin_StartpageButton(b2);
    } else if (auto* label = qobject_cast<QLabel*>(o)) {
      // Inside a box each label gets a colour: below 14 points (or 19 pixels) the normal text
      // colour, from there on the header colour. The pixel size is asked only when the font has no
      // point size.
      const bool small = label->font().pointSizeF() > 0 ? label->font().pointSizeF() < 14 : label->font().pixelSize() < 19;
      QPalette lp = label->palette();
      lp.setColor(QPalette::WindowText, small ? g_colors.textNormal : g_colors.boxHeaderFont);
      label->setPalette(lp);
      label->update();
    }
  }
  box->update();
}

void StyleDashboardButton(TQuibButton* button) {
  if (!button)
    return;
  if (button->ActionButton()) {
    button->BorderColor = g_colors.actionButton;
    button->BorderColorHover = g_colors.actionButtonHover;
    button->setActionButtonFontColor(g_colors.actionButtonFont);
  } else {
    button->BorderColor = g_colors.button;
    button->BorderColorHover = g_colors.buttonHover;
    button->setFontColor(g_colors.buttonFont);
  }
  button->update();
}

void ArrangeBoxButtons(TAdvSmoothPanel* box) {
  if (!box)
    return;
  QList<QWidget*> buttons;
  for (QObject* o : box->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // isHidden is true only for buttons hidden themselves, so the buttons of a box not yet on
    // screen are still arranged.
    if (w && (qobject_cast<TQuibButton*>(w) || qobject_cast<TQuibButton2*>(w)) && !w->isHidden())
      buttons << w;
  }
  if (buttons.isEmpty())
    return;
  // The present vertical order is kept, and buttons at the same height stay in child order, so
  // arranging again does not shuffle them.
  std::stable_sort(buttons.begin(), buttons.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
  // The topmost button's height sets the step for all. Three buttons 40 high in a box of 200 give
  // step 44 and top (200 - 132) / 2 = 34, so they land at 34, 78 and 122.
  const int step = buttons.first()->height() + 4;
  int top = (box->height() - int(buttons.size()) * step) / 2;
  for (QWidget* b : buttons) {
    b->move(box->width() - b->width() - 24, top);
    top += step;
  }
}

// Only the first "::" becomes ":". The colours must be loaded before, as the opening tag is empty
// until then and is not loaded here.
QString DashText_Normal(const QString& text) {
  QString t = text;
  const qsizetype at = t.indexOf(u"::"_s);
  if (at >= 0)
    t.replace(at, 2, u":"_s);
  return g_colors.normalOpen + t + g_colors.normalClose;
}

QString DashText_Info(const QString& text) { return g_colors.infoOpen + text + g_colors.infoClose; }

// Shows the state held in HelpContext, so call it after each change of that value; neither
// SetHelpContext nor Switch_LoadState touches the pictures.
void Switch_SetPictures(TZarnelMouseImage3State* sw) {
  if (!sw)
    return;
  const bool on = HelpContext(sw) != 0;
  const QImage normal = skinPicture(on ? u"\\switch_on_normal.png"_s : u"\\switch_off_normal.png"_s);
  const QImage hover = skinPicture(on ? u"\\switch_on_hover.png"_s : u"\\switch_off_hover.png"_s);
  sw->setPicture_Highlight(hover);
  sw->setPicture_Pressed(hover);
  sw->setPicture_Normal(normal);
  sw->setPicture(normal);
  QuibAccessibility::SetSwitch(sw, on);
}

// On is the default: a missing value leaves 1, and only a stored 0 switches off. The value's name
// is the widget's objectName, so renaming the widget loses its saved state.
void Switch_LoadState(TZarnelMouseImage3State* sw) {
  if (!sw)
    return;
  SetHelpContext(sw, 1);
  if (quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::OptionsKey, sw->objectName()) &&
      quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::OptionsKey, sw->objectName()) == 0)
    SetHelpContext(sw, 0);
}

void Switch_SaveState(TZarnelMouseImage3State* sw) {
  if (!sw)
    return;
  // Whatever HelpContext holds is stored as 1 or 0; a 7 is written as 1.
  quib_REG::Reg_WriteDWord(win::HKEY_LOCAL_MACHINE, global::OptionsKey, sw->objectName(), HelpContext(sw) != 0 ? 1 : 0);
}

} // namespace nogui_Dashboards
