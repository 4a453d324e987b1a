// Draws the default skin: the icon stripe, skin.ini and every picture the windows load, into
// appdata/skins (shared pictures) and appdata/skins/default. All artwork is drawn here from
// shapes, gradients and DejaVu Sans glyphs; run it again after changing the art.
#include "BmpWriter.h"
#include "GifWriter.h"
#include "StripeArt.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <cmath>
#include "trv_appdata_dir.h"

namespace {

// main sets both folders once before any drawing starts. save, saveGif and writeIni build their
// paths from them, so nothing may be written earlier.
QString g_root;     // appdata/skins
QString g_default;  // appdata/skins/default

// The palette of the default skin.
const QColor Header(0x1B, 0x26, 0x33);
// The upper colour of the dark vertical gradients, which run down to Header.
const QColor HeaderLight(0x27, 0x36, 0x47);
const QColor Accent(0x1E, 0x78, 0xD2);
const QColor AccentDark(0x16, 0x5F, 0xAB);
const QColor Page(0xF3, 0xF5, 0xF8);
const QColor Ink(0x2B, 0x34, 0x40);
const QColor Muted(0x8A, 0x94, 0xA0);
const QColor Line(0xD8, 0xDE, 0xE6);
const QColor Good(0x2E, 0x9E, 0x57);
const QColor Warn(0xF2, 0xA5, 0x16);
const QColor Bad(0xD9, 0x36, 0x3E);

// The relative path may hold a subfolder such as "startseite/", so the parent folder is created
// first. inDefault picks the folder of the default skin, false the shared skins root. A failed
// write is only reported, and the run goes on with the next picture.
void save(const QImage& img, const QString& relative, bool inDefault = true) {
  const QString path = (inDefault ? g_default : g_root) + QLatin1Char('/') + relative;
  QDir().mkpath(QFileInfo(path).path());
  // The suffix alone picks the writer: ".bmp" in either case goes to WriteBmp, and for other names
  // Qt derives the format from the suffix because the format argument is null.
  const bool ok = relative.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive) ? WriteBmp(path, img) : img.save(path, nullptr, 0);  // PNG at full compression
  if (!ok) qWarning("cannot write %s", qPrintable(path));
}

// Works like save, but for a list of frames. A list with one frame gives a still GIF, as the start
// page header uses it. The delay goes to WriteGif unchanged.
void saveGif(const QList<QImage>& frames, const QString& relative, bool inDefault = true, int delay = 8) {
  const QString path = (inDefault ? g_default : g_root) + QLatin1Char('/') + relative;
  QDir().mkpath(QFileInfo(path).path());
  if (!WriteGif(path, frames, delay)) qWarning("cannot write %s", qPrintable(path));
}

// Every picture here starts from this. The fill is needed because a new QImage holds undefined
// pixels, and a painter would blend onto them. Pictures saved as BMP need an opaque fill or a
// painted background, those saved as PNG may stay transparent.
QImage canvas(int w, int h, const QColor& fill = Qt::transparent) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(fill);
  return img;
}

// The colour depends only on the row, so two pictures with the same height and colours match row
// by row whatever their widths. Equal top and bottom colours give a flat area.
QImage vertical(int w, int h, const QColor& top, const QColor& bottom) {
  QImage img = canvas(w, h);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(img.rect(), g);
  return img;
}

// Sizes are in pixels, not points, so text has the same size whatever resolution Qt assumes. The
// family is found because main registers the DejaVu files before anything is drawn.
QFont font(int px, bool bold = false) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// Scales the 64 x 64 stripe cell. Ignoring the aspect ratio distorts nothing, as both source and
// target are square.
QImage icon(int index, int size) {
  return StripeIcon(index).scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A faint diagonal texture keeps large backgrounds from looking flat.
void texture(QPainter& p, const QRect& r, const QColor& c, int step = 6) {
  // Saving and restoring the painter keeps the clip and the pen from leaking into the caller's
  // later drawing.
  p.save();
  p.setClipRect(r);
  p.setPen(QPen(c, 1));
  // Each line rises to the right by the height of the rectangle, so the first one has to start
  // that far to the left to reach the top left corner. For a 180 x 60 area x starts at -60 and
  // that line ends at x = 0 on the top row. The clip removes what lies outside.
  for (int x = r.left() - r.height(); x < r.right(); x += step) p.drawLine(x, r.bottom(), x + r.height(), r.top());
  p.restore();
}

// Dialog background: white body with a soft accent band on the left for the icon.
QImage dialogBackground(int w, int h) {
  QImage img = canvas(w, h, Qt::white);
  QPainter p(&img);
  // The gradient ends at x = 84, the same width as the filled band and the place of the dividing
  // line. The three numbers have to change together.
  QLinearGradient band(0, 0, 84, 0);
  band.setColorAt(0, QColor(0xE6, 0xF0, 0xFB));
  band.setColorAt(1, QColor(0xF7, 0xFA, 0xFE));
  p.fillRect(QRect(0, 0, 84, h), band);
  // Painted after the band so that the strip runs over the whole width. The warning pictures in
  // drawShared cover exactly these three rows with their own colour.
  p.fillRect(QRect(0, 0, w, 3), Accent);
  p.setPen(Line);
  p.drawLine(84, 3, 84, h);
  return img;
}

// Title-bar buttons: white glyph, a tinted square behind it when hovered.
QImage windowButton(const QString& kind, bool hover, bool disabled = false) {
  // The kind is matched by its text. A kind that none of the branches knows gives a picture
  // without a glyph, so a new button needs a branch here as well as a row in the table in
  // drawDefault.
  QImage img = canvas(40, 30);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The close button turns solid red on hover, the others get a thin white veil that lets the
  // title bar show through.
  if (hover) p.fillRect(img.rect(), kind == QLatin1String("close") ? Bad : QColor(255, 255, 255, 40));
  // Disabled wins over hover for the glyph: alpha is 70 when disabled, otherwise 255 when hovered
  // and 215 at rest.
  const QColor ink = disabled ? QColor(255, 255, 255, 70) : QColor(255, 255, 255, hover ? 255 : 215);
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // The centre of the 40 x 30 picture. All glyphs are placed relative to it, and drawStartpage
  // relies on it when it cuts out the gear.
  const QPointF c(20, 15);
  if (kind == QLatin1String("close")) {
    p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
    p.drawLine(c + QPointF(5, -5), c + QPointF(-5, 5));
  } else if (kind == QLatin1String("max")) {
    p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
  } else if (kind == QLatin1String("unmax")) {
    // The front window covers x 14 to 23 and y 12 to 21.
    p.drawRect(QRectF(c.x() - 6, c.y() - 3, 9, 9));
    // Only the visible edges of the rear window are drawn. The line starts on the top edge of the
    // front square at (17, 12), goes round by (17, 9), (26, 9) and (26, 18), and ends on its right
    // edge at (23, 18), so no rear line crosses the front square.
    p.drawPolyline(QPolygonF({QPointF(c.x() - 3, c.y() - 3), QPointF(c.x() - 3, c.y() - 6), QPointF(c.x() + 6, c.y() - 6), QPointF(c.x() + 6, c.y() + 3), QPointF(c.x() + 3, c.y() + 3)}));
  } else if (kind == QLatin1String("min")) {
    p.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
  } else if (kind == QLatin1String("help")) {
    p.drawEllipse(c, 7.5, 7.5);
    p.setFont(font(11, true));
    p.drawText(QRectF(c.x() - 8, c.y() - 8, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
  } else if (kind == QLatin1String("settings")) {
    QPainterPath gear;
    for (int i = 0; i < 32; ++i) {
      const double a = i * 2 * M_PI / 32;
      // Two points on the outer radius are followed by two on the inner one. The 32 points thus
      // form eight groups of four, which gives eight teeth.
      const double r = (i % 4 < 2) ? 7.5 : 5.5;
      const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
      if (i == 0) gear.moveTo(pt); else gear.lineTo(pt);
    }
    gear.closeSubpath();
    p.drawPath(gear);
    p.drawEllipse(c, 2.2, 2.2);
  } else if (kind == QLatin1String("internet")) {
    p.drawEllipse(c, 7.5, 7.5);
    p.drawEllipse(QRectF(c.x() - 3.2, c.y() - 7.5, 6.4, 15));
    p.drawLine(c + QPointF(-7.5, 0), c + QPointF(7.5, 0));
  } else if (kind == QLatin1String("feedback")) {
    QPainterPath b;
    // The bubble's lower edge lies at 4 below the centre. The two tail lines start and end on that
    // height, so they join the outline.
    b.addRoundedRect(QRectF(c.x() - 8, c.y() - 7, 16, 11), 3, 3);
    p.drawPath(b);
    p.drawLine(c + QPointF(-4, 4), c + QPointF(-5, 8));
    p.drawLine(c + QPointF(-5, 8), c + QPointF(0, 4));
  } else if (kind == QLatin1String("back")) {
    // The arrow replaces the pen with a wider one but keeps the same ink, so the disabled state
    // still shows.
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(c + QPointF(6, 0), c + QPointF(-6, 0));
    p.drawLine(c + QPointF(-6, 0), c + QPointF(-1, -5));
    p.drawLine(c + QPointF(-6, 0), c + QPointF(-1, 5));
  }
  return img;
}

// Draws the switch at any size, as knob and track are derived from w and h. Disabled replaces the
// track colour of both states, while the knob still shows on or off by its side.
QImage toggle(bool on, bool hover, bool disabled = false, int w = 52, int h = 26) {
  QImage img = canvas(w, h);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QColor track = on ? Good : QColor(0xB8, 0xC0, 0xCA);
  if (disabled) track = QColor(0xDD, 0xE1, 0xE6);
  if (hover) track = track.lighter(110);
  p.setPen(Qt::NoPen);
  p.setBrush(track);
  // A corner radius of half the track's height makes both ends full half circles.
  p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), (h - 2) / 2.0, (h - 2) / 2.0);
  p.setBrush(QColor(0, 0, 0, 40));
  // The knob is h - 6 wide and keeps 3 pixels from either end. At 52 x 26 it is 20 wide: off it
  // covers x 3 to 23, on it starts at 52 - 26 + 3 = 29 and ends at 49.
  const qreal knobX = on ? w - h + 3 : 3;
  // This is the knob's shadow, drawn one pixel lower than the white knob that covers it next.
  p.drawEllipse(QRectF(knobX, 4, h - 6, h - 6));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(knobX, 3, h - 6, h - 6));
  return img;
}

QImage roundButton(int w, int h, const QColor& face, const QColor& border, const QString& text, const QColor& ink,
                   int iconIndex = -1) {
  QImage img = canvas(w, h);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(border, 1));
  p.setBrush(face);
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
  int x = 0;
  if (iconIndex >= 0) {
    p.drawImage(QRect(8, (h - 20) / 2, 20, 20), icon(iconIndex, 20));
    x = 20;
  }
  p.setPen(ink);
  p.setFont(font(12, true));
  p.drawText(QRect(x, 0, w - x, h), Qt::AlignCenter, text);
  return img;
}

// Start-page result tile: a rounded card with a coloured top edge.
QImage resultTile(const QColor& color, const QString& state) {
  const int w = 180, h = 150;
  // The canvas is filled with the page colour because the tiles are saved as BMP. The corners
  // outside the rounded card would otherwise not match the page around them.
  QImage img = canvas(w, h, Page);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QColor face = Qt::white;
  QColor edge = color;
  if (state == QLatin1String("hover")) face = QColor(0xF7, 0xFA, 0xFE);
  if (state == QLatin1String("down")) face = QColor(0xEC, 0xF2, 0xF9);
  // Disabled also replaces the coloured edge, so the given colour has no effect in that state. A
  // state that matches none of these names is drawn like "normal".
  if (state == QLatin1String("disabled")) { face = QColor(0xF1, 0xF2, 0xF4); edge = QColor(0xC9, 0xCE, 0xD5); }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, state == QLatin1String("hover") ? 30 : 16));
  // The shadow lies slightly lower than the card, so only its lower part stays visible once the
  // card is painted over it.
  p.drawRoundedRect(QRectF(4, 6, w - 8, h - 9), 10, 10);
  p.setBrush(face);
  p.setPen(QPen(state == QLatin1String("hover") ? edge : Line, 1));
  // The half-pixel offsets put the one pixel wide outline in the middle of a pixel row. On whole
  // coordinates antialiasing would spread it over two rows.
  p.drawRoundedRect(QRectF(3.5, 3.5, w - 8, h - 10), 10, 10);
  p.setPen(Qt::NoPen);
  p.setBrush(edge);
  QPainterPath top;
  top.addRoundedRect(QRectF(4, 4, w - 9, 12), 6, 6);
  QPainterPath cut;
  // The cut removes everything from y = 9 down, so only the rounded upper part of the edge from y
  // = 4 to 9 is left.
  cut.addRect(QRectF(4, 9, w - 9, 10));
  p.drawPath(top.subtracted(cut));
  // Closes the edge with a square bottom from y = 8 to 10. It overlaps the rounded part by one row
  // so that no gap shows between them.
  p.drawRect(QRectF(4, 8, w - 9, 2));
  return img;
}

// Each frame draws the same twelve dots and moves the brightest one on by one place, with a fading
// tail behind it. The default of 12 frames matches the number of dots, so the last frame leads
// into the first. Another count would make the loop jump.
QList<QImage> spinnerFrames(int w, int h, const QColor& bg, const QColor& ink, int count = 12) {
  QList<QImage> frames;
  for (int f = 0; f < count; ++f) {
    QImage img = canvas(w, h, bg);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(w / 2.0, h / 2.0);
    // Ring radius and dot radius together reach 0.41 of the shorter side, so no dot touches the
    // border.
    const qreal r = qMin(w, h) * 0.34;
    for (int i = 0; i < 12; ++i) {
      const double a = 2 * M_PI * i / 12;
      QColor dot = ink;
      // The tail fades by 0.78 per place behind the leading dot, above a floor of 0.15. In frame
      // 2, dot 2 has alpha 1.0, dot 1 about 0.81, and dot 3, which is 11 places behind, about
      // 0.21. Adding 12 before the second remainder is needed because a remainder of a negative
      // number is negative in C++.
      dot.setAlphaF(0.15 + 0.85 * (((i - f) % 12 + 12) % 12 == 0 ? 1.0 : std::pow(0.78, ((f - i) % 12 + 12) % 12)));
      p.setPen(Qt::NoPen);
      p.setBrush(dot);
      p.drawEllipse(c + QPointF(r * std::cos(a), r * std::sin(a)), qMin(w, h) * 0.07, qMin(w, h) * 0.07);
    }
    frames << img;
  }
  return frames;
}

// The icon swells and shrinks along one sine wave. Frame number count would equal frame 0 and is
// not drawn, so the loop closes without a doubled frame.
QList<QImage> pulseFrames(int w, int h, const QColor& bg, int iconIndex, int count = 10) {
  QList<QImage> frames;
  for (int f = 0; f < count; ++f) {
    QImage img = canvas(w, h, bg);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale stays between 0.72 and 1.0, so the icon never takes more than 80 percent of the
    // shorter side. In a 64 pixel picture it starts at 44 pixels, and over ten frames it runs
    // between 37 and 50.
    const qreal s = 0.86 + 0.14 * std::sin(2 * M_PI * f / count);
    const int size = int(qMin(w, h) * 0.8 * s);
    p.drawImage(QRect((w - size) / 2, (h - size) / 2, size, size), icon(iconIndex, 64));
    frames << img;
  }
  return frames;
}

// Writes the colours that the windows read as text. Unlike save it creates no folder, so main has
// to make the default folder before this runs.
void writeIni() {
  QFile file(g_default + QStringLiteral("/skin.ini"));
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  QTextStream out(&file);
  // The text starts right behind the bracket, so the file begins with the comment and not with an
  // empty line. Many values repeat the palette above, such as $1E78D2 for Accent and $1B2633 for
  // Header. They are plain text, so a palette change has to be made here by hand too.
  const char* text = R"INI(; Default skin of Trevanto. Colours are "$RRGGBB" (or "$AARRGGBB" where text is drawn with
; alpha), a colour name or a number. Pictures are drawn by tools/skingen.
[SkinInfo]
DisplayName=Trevanto Default
Display1=Helle Seiten, dunkle Kopfleiste, blaue Akzente
Display2=Das Standard-Aussehen von Trevanto 27
Display1_en-us=Light pages, dark header, blue accents
Display2_en-us=The standard look of Trevanto 27

[Navi]
Font_Normal=$FF333333
Font_Normal_Shadow=$40FFFFFF
Font_Down=$FFFFFFFF
Font_Down_Shadow=$50000000

[Navi_Options]
Font_Normal=$FFC9D3DE
Font_Normal_Shadow=$40000000
Font_Down=$FFFFFFFF
Font_Down_Shadow=$50000000

[Infobar]
Color=$EAF2FB

[QuibButtons]
FontColor=$2B3440
BorderColor_Normal=$1E78D2
BorderColor_Hover=$4A97E0
BorderColor_Disabled=$C9CED5

[QuibButtons2]
BorderColor=$C9D1DB
BorderColor_Hover=$1E78D2
BorderColor_Disabled=$E1E5EA
FontColor_NormalEnabled=$2B3440
FontColor_NormalDisabled=$AEB5BE
FontColor_ActionButton=$FFFFFF
FaceColor_Normal=$FFFFFF
FaceColor_Normal_Hover=$EEF4FB
FaceColor_Disabled=$F5F6F8
FaceColor_ActionButton=$1E78D2
FaceColor_ActionButton_Hover=$165FAB

[QuibButtons2_Startpages]
BorderColor=$C9D1DB
BorderColor_Hover=$1E78D2
BorderColor_Disabled=$E1E5EA
FontColor_NormalEnabled=$2B3440
FontColor_NormalDisabled=$AEB5BE
FontColor_ActionButton=$FFFFFF
FaceColor_Normal=$FFFFFF
FaceColor_Normal_Hover=$EEF4FB
FaceColor_Disabled=$F5F6F8
FaceColor_ActionButton=$2E9E57
FaceColor_ActionButton_Hover=$25864A

[Header]
Color=$1B2633

[QuickAccess]
Color_Begin=$273647
Color_End=$1B2633
QuickAccess_FontColor=$FFFFFF
QuickAccess_OpenFontColor=$8CC4F5
QuickAccess_DisabledFontColor=$6F7C8A
QuickAccessContent_FontColor=$E6ECF2
QuickAccessContent_ShadowColor=$101820

[QX14_MainMenuButton]
FontColor=$2B3440
FontColor_Hover=$1E78D2

[BrotNavi]
FontColorNormal=$C9D3DE
FontColorDown=$FFFFFF

[Startpage]
BackgroundColor=$F3F5F8
SysInfoTextColor=$E6ECF2
KachelTextColor_Desc=$2B3440
KachelTextColor_Desc_Disabled=$AEB5BE
KachelTextColor_Disabled=$AEB5BE
KachelTextColor_Blue=$1E78D2
KachelTextColor_Green=$2E9E57
KachelTextColor_Red=$D9363E
KachelTextColor_Yellow=$F2A516
FooterPanelColor=$1B2633
FooterTextColor=$C9D3DE
FooterProgressBackColor=$334456
FooterProgressColor=$4A97E0

[Startpage_StatusFont]
TextColor_Normal=$FFFFFF
TextColor_Blue=$8CC4F5

[StartpageProgress]
BackgroundColor=$334456
Color=$4A97E0

[Modulbuttons]
FontColor_Normal=$2B3440
FontColor_Hover=$1E78D2

[MainPages]
BackgroundColor=$F3F5F8
Trenner=$D8DEE6

[Trenner]
Color=$D8DEE6

[AutomatikPage]
FontColor_VerlaufHeader=$1B2633
FontColor_Descriptions=$5B6673
FontColor_KachelnBig=$1B2633

[Optional_QX15_FontColors]
FontColor_BIGHeaders=$1B2633
FontColor_ModulePage_SwitchLabel=$5B6673
FontColor_ModulePage_InfoText=$2B3440
FontColor_ModulePage_Kategorien=$1E78D2
FontColor_AutomatikPage_Unten=$5B6673

[Dashboards]
BackgroundColor=$F3F5F8
BoxStartColor=$FFFFFF
BoxEndColor=$F7F9FC
BoxGlowColor=$E3EAF2
BoxHeaderFontColor=$1B2633
ButtonColor=$C9D1DB
ButtonColorHover=$1E78D2
ButtonFontColor=$2B3440
ActionButtonColor=$1E78D2
ActionButtonColorHover=$4A97E0
ActionButtonFontColor=$FFFFFF
TextNormalColor=$2B3440
TextInfoColor=$8A94A0

[AutomaticQX27]
ShapeTop=$D8DEE6
ShapeDown=$D8DEE6
HistoryBox=$FFFFFF
StatBoxFontColor=$2B3440
HistoryBoxHeader=$1B2633
HistoryBoxFontColor=$5B6673
HistoryBox_Right=8
HeaderFontColor=$1B2633
DashboardColor=$FFFFFF

[OCO]
TextColor=$2B3440

[Extended_QX20]
FontColor_Text1=$2B3440
FontColor_Text2=$8A94A0
FontColor_NothingFound=$2E9E57

[Clustermaps]
ColorFrom=$FFFFFF
ColorTo=$E6ECF2
FontColor=$2B3440
FontColorShadow=$FFFFFF
)INI";
  // The literal is split at its line feeds and written with Windows line ends. The file is opened
  // without the Text flag, which could turn each line feed into a second carriage return.
  for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n')))
    out << line << "\r\n";
}

void drawStartpage() {
  const QString s = QStringLiteral("startseite/");
  // Header: a dark band as high as the page's header (168 px), with a soft glow behind the
  // status picture (64 px at 24, 28). No picture of its own: the status picture is the header's
  // one picture. The glow fades out before the band's left and top edges (a glow cut there
  // reads as a cut picture) and holds still: the status pictures are drawn on its pixels.
  constexpr qreal kGlowRadius = 52;
  // Builds the header picture for two uses, the saved header itself and the pixels behind the
  // status pictures. Both have to come from here with the same radius, or the status pictures
  // would show as squares on the header.
  const auto headerFrame = [](qreal glowRadius) {
    QImage img = vertical(420, 168, HeaderLight, Header);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The centre is that of the status picture: 24 + 32 = 56 and 28 + 32 = 60. With a radius of 52
    // the glow ends 4 pixels from the left edge and 8 from the top.
    QRadialGradient glow(QPointF(56, 60), glowRadius);
    glow.setColorAt(0, QColor(0x4A, 0x97, 0xE0, 110));
    glow.setColorAt(1, QColor(0x4A, 0x97, 0xE0, 0));
    // The whole band can be filled, because beyond the radius the gradient stays at its last
    // colour, which has alpha 0.
    p.fillRect(img.rect(), glow);
    return img;
  };
  saveGif({headerFrame(kGlowRadius)}, s + QStringLiteral("header_bg_animation.gif"), true, 12);
  // Same height and colours as the header band, so each row has the same colour and the strip can
  // continue the band sideways.
  save(vertical(8, 168, HeaderLight, Header), s + QStringLiteral("header_tile.bmp"));
  saveGif(spinnerFrames(48, 48, Qt::white, Accent), s + QStringLiteral("animation.gif"));
  for (const char* st : {"normal", "hover", "down"}) {
    const QString state = QString::fromLatin1(st);
    QImage img = canvas(36, 30);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // At rest the button has no background. Hover and down differ only in how strong the white
    // plate is, 35 against 60.
    if (state != QLatin1String("normal")) { p.setPen(Qt::NoPen); p.setBrush(QColor(255, 255, 255, state == QLatin1String("down") ? 60 : 35)); p.drawRoundedRect(QRectF(0, 0, 36, 30), 5, 5); }
    // Takes the gear from the title-bar button. The cut of 20 x 20 at (10, 5) is centred on the
    // glyph at (20, 15), and the gear reaches little more than 8 pixels from there, so nothing of
    // it is lost before it is scaled to 16.
    p.drawImage(QRect(4, 7, 16, 16), windowButton(QStringLiteral("settings"), false).copy(10, 5, 20, 20).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.setPen(QPen(Qt::white, 1.6)); p.drawLine(QPointF(24, 13), QPointF(27, 17)); p.drawLine(QPointF(27, 17), QPointF(30, 13));
    save(img, s + QStringLiteral("btn_settings_dropdown_") + state + QStringLiteral(".png"));
  }
  const struct { const char* name; int iconIndex; } bars[] = {{"infobar_OS_RAM.png", 72}, {"infobar_CPU_GPU.png", 133}, {"infobar_hdd.png", 47},
                                                              {"infobar_windows.png", 72}, {"infobar_network.png", 126}};
  for (const auto& b : bars) save(icon(b.iconIndex, 32), s + QString::fromLatin1(b.name));
  // The level is the number of lit bars, from 0 to 3.
  const struct { const char* name; int level; } autos[] = {{"infobar_automatic_empty.png", 0}, {"infobar_automatic_one.png", 1}, {"infobar_automatic_two.png", 2}, {"infobar_automatic_full.png", 3}};
  for (const auto& a : autos) {
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The bars grow by 7 pixels while their tops rise by 7, so all of them stand on y = 30. A bar
    // is green when its index is below the level: at level 2, bars 0 and 1 are green and bar 2
    // stays a faint white.
    for (int i = 0; i < 3; ++i) { p.setPen(Qt::NoPen); p.setBrush(i < a.level ? Good : QColor(255, 255, 255, 60)); p.drawRoundedRect(QRectF(3 + i * 9.5, 24 - i * 7, 7, 6 + i * 7), 2, 2); }
    save(img, s + QString::fromLatin1(a.name));
  }
  // CPU gauge backdrop.
  {
    QImage img = canvas(140, 140);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 40), 10, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock. The track
    // runs from -45 over 270 degrees, which leaves the opening at the bottom.
    p.drawArc(QRectF(15, 15, 110, 110), -45 * 16, 270 * 16);
    p.setPen(QPen(QColor(0x4A, 0x97, 0xE0), 10, Qt::SolidLine, Qt::RoundCap));
    // The negative span runs clockwise, from 135 degrees at the upper left over the top to 45
    // degrees at the upper right.
    p.drawArc(QRectF(15, 15, 110, 110), 135 * 16, -90 * 16);
    save(img, s + QStringLiteral("tacho.png"));
  }
  const struct { const char* prefix; QColor color; bool disabled; } tiles[] = {
      {"result_blue_", Accent, true}, {"result_green_", Good, false}, {"result_green_2_", QColor(0x15, 0x9A, 0x9C), false},
      {"result_red_", Bad, false}, {"result_yellow_", Warn, false}};
  for (const auto& t : tiles) {
    for (const char* st : {"normal", "hover", "down", "disabled"}) {
      // Only the blue tile has a disabled picture, so the five colours give 16 files: three states
      // each, and one more for blue.
      if (QLatin1String(st) == QLatin1String("disabled") && !t.disabled) continue;
      save(resultTile(t.color, QString::fromLatin1(st)), s + QString::fromLatin1(t.prefix) + QString::fromLatin1(st) + QStringLiteral(".bmp"));
    }
  }
  save(toggle(true, false, false, 44, 22), s + QStringLiteral("switch_active_normal.png"));
  save(toggle(true, true, false, 44, 22), s + QStringLiteral("switch_active_hover.png"));
  save(toggle(false, false, false, 44, 22), s + QStringLiteral("switch_inactive_normal.png"));
  save(toggle(false, true, false, 44, 22), s + QStringLiteral("switch_inactive_hover.png"));
  // Status pictures of the start page header.
  const struct { const char* name; int iconIndex; } statuses[] = {{"status_normal.gif", 3}, {"status_ok.gif", 0}, {"status_problem.gif", 4},
                                                                   {"status_search.gif", 15}, {"status_optimizing.gif", 84}};
  // Drawn on the header's own pixels where they stand (GIF has no partial transparency), so no
  // square shows around them.
  const QImage behind = headerFrame(kGlowRadius).copy(24, 28, 64, 64);
  for (const auto& st : statuses) {
    // The frames are drawn on transparent ground here, and the header pixels are put under them in
    // the next step.
    QList<QImage> frames = pulseFrames(64, 64, Qt::transparent, st.iconIndex);
    for (QImage& frame : frames) {
      // Each frame gets its own copy of the background. Painting on the copy leaves the original
      // clean for the next frame, otherwise the icons of all frames would pile up.
      QImage on = behind.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      // The painter is a temporary that ends with this statement, so the drawing is finished
      // before the picture is put back into the list.
      QPainter(&on).drawImage(0, 0, frame);
      frame = on;
    }
    saveGif(frames, s + QString::fromLatin1(st.name));
  }
}

void drawAutomatic() {
  const QString a = QStringLiteral("auto/");
  const struct { const char* name; int iconIndex; } icons[] = {{"automatic_icon_KN", 91}, {"automatic_icon_AC", 85}, {"automatic_icon_PB", 103}};
  for (const auto& i : icons) {
    QImage normal = icon(i.iconIndex, 48);
    // The plain ARGB format keeps colour and alpha apart, so the loop can set the grey value and
    // the alpha independently. The coloured picture is not changed and is saved as the active one.
    QImage grey = normal.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y)
      for (int x = 0; x < grey.width(); ++x) {
        const QRgb c = grey.pixel(x, y);
        const int v = qGray(c);
        // Keeps the shape of the icon but at three quarters of its alpha. An opaque pixel in the
        // Accent colour becomes grey 103 with alpha 191.
        grey.setPixel(x, y, qRgba(v, v, v, qAlpha(c) * 3 / 4));
      }
    save(grey, a + QString::fromLatin1(i.name) + QStringLiteral(".png"));
    save(normal, a + QString::fromLatin1(i.name) + QStringLiteral("_active.png"));
  }
  // The names steer the drawing as well as the saving: "hover" in a name colours the ring,
  // "active" adds the dot. "radio_button_active_hover" matches both, so renaming a file can change
  // its picture.
  for (const char* st : {"radio_button_active", "radio_button_active_hover", "radio_button_normal", "radio_button_hover"}) {
    const QString n = QString::fromLatin1(st);
    QImage img = canvas(20, 20);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(n.contains(QLatin1String("hover")) ? Accent : QColor(0xB8, 0xC0, 0xCA), 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2, 2, 16, 16));
    if (n.contains(QLatin1String("active"))) { p.setPen(Qt::NoPen); p.setBrush(Accent); p.drawEllipse(QRectF(6, 6, 8, 8)); }
    save(img, a + n + QStringLiteral(".png"));
  }
  QImage glow = canvas(260, 200, Page);
  {
    // The block ends the painter before the picture is saved.
    QPainter p(&glow);
    QRadialGradient g(QPointF(130, 100), 120);
    g.setColorAt(0, QColor(0x1E, 0x78, 0xD2, 50));
    g.setColorAt(1, QColor(0x1E, 0x78, 0xD2, 0));
    p.fillRect(glow.rect(), g);
  }
  save(glow, a + QStringLiteral("automatic_glow_bg.bmp"));
  save(vertical(900, 560, Page, QColor(0xE9, 0xEE, 0xF4)), QStringLiteral("bgautomatik.bmp"));
  for (const char* n : {"automatik_ac_on.bmp", "automatik_kn_on.bmp", "automatik_lx_on.bmp"}) {
    // The BMP needs an opaque ground, so the switch is drawn on the page colour. The canvas has
    // the default size of toggle, 52 x 26.
    QImage img = canvas(52, 26, Page);
    QPainter p(&img);
    p.drawImage(0, 0, toggle(true, false));
    save(img, QString::fromLatin1(n));
  }
}

void drawEnergyAndOco() {
  const QString e = QStringLiteral("Energy/");
  // The plan tile is drawn at 190 x 260: icon at (8, 8), the gauge's fill copied from its bottom
  // up at x = 87 with its bottom at y = 22 + its height, the name from y = 194.
  const QRectF gauge(87, 22, 56, 150);
  {
    QImage box = canvas(190, 260, Page);
    QPainter p(&box);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 16));
    p.drawRoundedRect(QRectF(3, 5, 185, 253), 10, 10);
    p.setBrush(Qt::white);
    p.setPen(QPen(Line, 1));
    p.drawRoundedRect(QRectF(1.5, 1.5, 185, 252), 10, 10);
    // The empty gauge: a battery outline the fill rises in.
    p.setPen(QPen(QColor(0xC9, 0xCE, 0xD5), 2));
    p.setBrush(QColor(0xF1, 0xF3, 0xF6));
    // The outline lies 3 pixels outside the gauge, so the separately saved fill does not cover it.
    p.drawRoundedRect(gauge.adjusted(-3, -3, 3, 3), 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC9, 0xCE, 0xD5));
    // The cap of the battery is centred on the gauge at x = 115. It reaches from y = 12 to 18,
    // where the outline begins.
    p.drawRoundedRect(QRectF(gauge.center().x() - 12, gauge.top() - 10, 24, 6), 2, 2);
    save(box, e + QStringLiteral("box_energy_normal.bmp"));
  }
  // Icons are composed onto the tile's white: the bitmaps carry no transparency.
  for (const auto& [index, name] : {std::pair{153, "icon_user.bmp"}, {224, "icon_vnt.bmp"}, {226, "icon_default.bmp"}}) {
    QImage img = canvas(48, 48, Qt::white);
    QPainter p(&img);
    p.drawImage(0, 0, icon(index, 48));
    save(img, e + QLatin1String(name));
  }
  {
    // The fill takes its size from the same rectangle as the empty gauge, and its ground has the
    // colour of the gauge's inside. The rounded corners therefore blend in when the fill is copied
    // over the tile.
    QImage fill = canvas(int(gauge.width()), int(gauge.height()), QColor(0xF1, 0xF3, 0xF6));
    QPainter p(&fill);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, gauge.height());
    g.setColorAt(0, QColor(0x7C, 0xC8, 0x5A));
    g.setColorAt(1, Good);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 0, gauge.width() - 4, gauge.height() - 2), 4, 4);
    // Cells, so a partly filled gauge reads as a level.
    p.setPen(QPen(QColor(255, 255, 255, 150), 2));
    // Lines at 25, 50, 75, 100 and 125 cut the 150 pixels into six equal cells. The loop stops
    // before 150, so no line is drawn on the lower edge.
    for (int y = 25; y < int(gauge.height()); y += 25) p.drawLine(QPointF(2, y), QPointF(gauge.width() - 2, y));
    save(fill, e + QStringLiteral("energy_fill.bmp"));
  }
  for (const char* st : {"normal", "hover", "down", "disabled"}) {
    const QString n = QString::fromLatin1(st);
    QImage img = canvas(28, 28);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Hover and down share the darker blue, so those two pictures look the same.
    QColor c = n == QLatin1String("disabled") ? QColor(0xC9, 0xCE, 0xD5) : (n == QLatin1String("normal") ? Accent : AccentDark);
    p.setPen(Qt::NoPen); p.setBrush(c); p.drawEllipse(QRectF(1, 1, 26, 26));
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(11, 8), QPointF(17, 14)); p.drawLine(QPointF(17, 14), QPointF(11, 20));
    save(img, e + QStringLiteral("pagination_right_") + n + QStringLiteral(".png"));
    // The left arrow is the right one mirrored sideways, so a change to the drawing reaches both.
    // The circle sits in the middle of the picture and does not move.
    save(img.mirrored(true, false), e + QStringLiteral("pagination_left_") + n + QStringLiteral(".png"));
  }
  const QString o = QStringLiteral("OCO/");
  const struct { const char* name; QColor color; int iconIndex; } oco[] = {
      {"oco_blue_IC.bmp", Accent, 87}, {"oco_green_IC.bmp", Good, 87}, {"oco_grey_DC.bmp", Muted, 85},
      {"oco_grey_IC.bmp", Muted, 87}, {"oco_grey_PC.bmp", Muted, 253}, {"oco_grey_RC.bmp", Muted, 86},
      {"oco_blue_DC.bmp", Accent, 85}, {"oco_blue_RC.bmp", Accent, 86}, {"oco_blue_PC.bmp", Accent, 253},
      {"oco_green_DC.bmp", Good, 85}, {"oco_green_RC.bmp", Good, 86}, {"oco_green_PC.bmp", Good, 253}};
  for (const auto& t : oco) {
    // The tile is shrunk from 180 x 150 first, and the icon is drawn afterwards so that it keeps
    // its own 48 pixels. It is centred: (140 - 48) / 2 = 46 across and (116 - 48) / 2 = 34 down.
    QImage img = resultTile(t.color, QStringLiteral("normal")).scaled(140, 116);
    QPainter p(&img);
    p.drawImage(QRect(46, 34, 48, 48), icon(t.iconIndex, 48));
    save(img, o + QString::fromLatin1(t.name));
  }
}

// Each call here passes false for inDefault, which sends the file to the skins root. Without it
// the picture would land in the default skin instead.
void drawShared() {
  // Pictures of the skins root, shared by every skin and used as fallbacks.
  save(StripePicture(), QStringLiteral("stripe.png"), false);
  {
    QImage img = canvas(24, 24);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Ink, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(18, 12), QPointF(6, 12)); p.drawLine(QPointF(6, 12), QPointF(11, 7)); p.drawLine(QPointF(6, 12), QPointF(11, 17));
    save(img, QStringLiteral("back.png"), false);
  }
  // These are the values of HeaderLight and Header written out, so a change to the palette has to
  // be repeated here and in drawDefault.
  QImage tips = vertical(360, 130, QColor(0x27, 0x36, 0x47), QColor(0x1B, 0x26, 0x33));
  {
    QPainter p(&tips);
    p.fillRect(QRect(0, 0, 360, 2), Accent);
    p.setPen(QColor(255, 255, 255, 30));
    // A one pixel outline covers one pixel more than the size of its rectangle, so 359 x 129 ends
    // on the last column and row of the 360 x 130 picture.
    p.drawRect(QRect(0, 0, 359, 129));
  }
  save(tips, QStringLiteral("ToolTips.bmp"), false);
  save(dialogBackground(480, 220), QStringLiteral("dialog_bg.bmp"), false);
  save(dialogBackground(640, 420), QStringLiteral("dialog_big_bg.bmp"), false);
  {
    // The game mode's notice: the dialog background with a controller in its band.
    QImage img = dialogBackground(460, 180);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Accent);
    // The body is 56 wide from x = 14, so it is centred in the 84 pixel band.
    p.drawRoundedRect(QRectF(14, 70, 56, 32), 14, 14);
    p.setBrush(Qt::white);
    // The two bars of the cross share the centre (31, 85).
    p.drawRect(QRectF(24, 83, 14, 4));
    p.drawRect(QRectF(29, 78, 4, 14));
    p.drawEllipse(QRectF(52, 78, 6, 6));
    p.drawEllipse(QRectF(58, 86, 6, 6));
    save(img, QStringLiteral("Ludrix.bmp"), false);
  }
  for (const char* n : {"WARNING.bmp", "DuplicateFinder_WARNING.bmp", "FileWiper_WARNING.bmp"}) {
    QImage img = dialogBackground(520, 300);
    QPainter p(&img);
    // Covers the blue strip that dialogBackground drew in these three rows.
    p.fillRect(QRect(0, 0, 520, 3), Warn);
    save(img, QString::fromLatin1(n), false);
  }
  save(toggle(true, false), QStringLiteral("switch_on.png"), false);
  save(toggle(false, false), QStringLiteral("switch_off.png"), false);
  save(toggle(false, false, true), QStringLiteral("switch_disabled.png"), false);
  // fill is the filled share from the left, from 0 to 1. feedback only swaps the gold for the
  // accent colour.
  auto star = [](double fill, bool feedback) {
    QImage img = canvas(16, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
      // The first point stands at the top, and each step turns by 36 degrees. Even points lie on
      // the outer radius and odd ones on the inner, which gives five tips.
      const double a = -M_PI / 2 + i * M_PI / 5;
      const double r = (i % 2) ? 3.2 : 7.3;
      // The centre is a little below the middle because the lower tips reach less far than the top
      // one. The star spans about y 1.3 to 14.5 and so looks centred.
      const QPointF pt(8 + r * std::cos(a), 8.6 + r * std::sin(a));
      if (i == 0) path.moveTo(pt); else path.lineTo(pt);
    }
    path.closeSubpath();
    const QColor gold = feedback ? Accent : QColor(0xF5, 0xB8, 0x00);
    p.setPen(QPen(gold.darker(120), 1));
    // The whole star is painted white first, so the part that stays unfilled is white and not
    // transparent.
    p.setBrush(Qt::white);
    p.drawPath(path);
    if (fill > 0) {
      // The clip limits the second, coloured pass. With fill 0.5 it ends at x = 8, so the left
      // half turns gold over the white star.
      p.setClipRect(QRectF(0, 0, 16 * fill, 16));
      p.setBrush(gold);
      p.drawPath(path);
    }
    return img;
  };
  save(star(0, false), QStringLiteral("star_empty.png"), false);
  save(star(0.5, false), QStringLiteral("star_half.png"), false);
  save(star(1, false), QStringLiteral("star_full.png"), false);
  save(star(0, true).scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), QStringLiteral("feedbackstar_empty.png"), false);
  save(star(1, true).scaled(20, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), QStringLiteral("feedbackstar_full.png"), false);
  save(icon(15, 16), QStringLiteral("searchbar_icon.png"), false);
  for (const char* n : {"button_expand_normal.png", "button_collapse_normal.png"}) {
    QImage img = canvas(16, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Muted, 1)); p.setBrush(Qt::white); p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
    p.setPen(QPen(Ink, 1.5)); p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
    // Both buttons share the box and the horizontal bar. The vertical bar that makes a plus is
    // added only when the name starts with "button_expand".
    if (QLatin1String(n).startsWith(QLatin1String("button_expand"))) p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
    save(img, QString::fromLatin1(n), false);
  }
  // The search animations need a solid ground, as GIF cannot hold the half-transparent edges of
  // the dots.
  saveGif(spinnerFrames(64, 64, Qt::white, Accent), QStringLiteral("Search_DC.gif"), false);
  saveGif(spinnerFrames(64, 64, Qt::white, Accent), QStringLiteral("Search_RC.gif"), false);
  saveGif(spinnerFrames(64, 64, Qt::white, QColor(0xEF, 0x7B, 0x22)), QStringLiteral("Search_IC.gif"), false);
  saveGif(spinnerFrames(64, 64, Qt::white, QColor(0x7B, 0x4F, 0xC9)), QStringLiteral("Search_PTC.gif"), false);
  saveGif(pulseFrames(64, 64, Qt::white, 70), QStringLiteral("delete.gif"), false);
  saveGif(pulseFrames(64, 64, Qt::white, 0), QStringLiteral("success.gif"), false);
  saveGif(pulseFrames(64, 64, Qt::white, 22), QStringLiteral("Cleaner_empty.gif"), false);
}

// Fills the folder of the default skin: first the ini file, then the pictures for the windows, and
// last the three groups that have their own functions.
void drawDefault() {
  writeIni();
  // Skin list preview: a miniature of the main window.
  {
    QImage img = canvas(128, 84, Page);
    QPainter p(&img);
    p.fillRect(QRect(0, 0, 128, 12), Header);
    p.fillRect(QRect(0, 12, 30, 72), HeaderLight);
    for (int i = 0; i < 4; ++i) p.fillRect(QRect(4, 18 + i * 12, 22, 6), i == 0 ? Accent : QColor(255, 255, 255, 60));
    for (int i = 0; i < 6; ++i) {
      // Three columns and two rows in steps of 30. Tile 4 is in column 1 and row 1, which puts it
      // at (66, 50). The last tile ends at (122, 76), inside the 128 x 84 picture.
      const QRect r(36 + (i % 3) * 30, 20 + (i / 3) * 30, 26, 26);
      p.fillRect(r, Qt::white);
      // Taking 5 pixels off each side of the 26 pixel tile leaves 16, the size of the icon, so it
      // is not scaled again.
      p.drawImage(r.adjusted(5, 5, -5, -5), icon(85 + i, 16));
    }
    // The rectangle is one pixel smaller each way, because the outline would otherwise fall
    // outside on the right and at the bottom.
    p.setPen(Line); p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    save(img, QStringLiteral("preview_small.png"));
  }
  save(StripePicture(), QStringLiteral("stripe.png"));
  // Navigation menu of module windows: light column; hover and active overlays.
  QImage navi = vertical(220, 720, QColor(0xFA, 0xFB, 0xFD), QColor(0xEC, 0xF0, 0xF5));
  {
    QPainter p(&navi);
    // The line stands on the last column of the 220 pixel picture and divides the menu from the
    // page.
    p.setPen(Line); p.drawLine(219, 0, 219, 719);
  }
  save(navi, QStringLiteral("navi.bmp"));
  // The options dialog's section column matches the main window's dark column.
  QImage naviOptions = vertical(220, 720, HeaderLight, Header);
  {
    QPainter p(&naviOptions);
    p.setPen(Header.darker(140)); p.drawLine(219, 0, 219, 719);
  }
  save(naviOptions, QStringLiteral("navi_options.bmp"));
  // Draws one menu row. An alpha of 255 hides the menu picture behind it, a small alpha only tints
  // it, which is why the overlays are saved as PNG. The bar is a darker strip of 4 pixels on the
  // left.
  auto overlay = [](const QColor& c, int alpha, bool bar) {
    QImage img = canvas(200, 64);
    QPainter p(&img);
    QColor fill = c;
    fill.setAlpha(alpha);
    p.fillRect(img.rect(), fill);
    if (bar) p.fillRect(QRect(0, 0, 4, 64), c.darker(125));
    return img;
  };
  save(overlay(Accent, 255, true), QStringLiteral("menu_active.png"));
  save(overlay(Accent, 28, false), QStringLiteral("menu_hover.png"));
  save(overlay(Accent, 255, true), QStringLiteral("menu_options_active.png"));
  save(overlay(Qt::white, 22, false), QStringLiteral("menu_options_hover.png"));
  // The same drawing in three sizes, since the strip and the 84 pixel band keep their size
  // whatever the dialog measures.
  save(dialogBackground(460, 180), QStringLiteral("Background_Asker.bmp"));
  save(dialogBackground(480, 220), QStringLiteral("dialog_bg.bmp"));
  save(dialogBackground(640, 420), QStringLiteral("dialog_big_bg.bmp"));
  {
    QImage tips = vertical(360, 130, QColor(0x27, 0x36, 0x47), QColor(0x1B, 0x26, 0x33));
    QPainter p(&tips);
    p.fillRect(QRect(0, 0, 360, 2), Accent);
    save(tips, QStringLiteral("ToolTips.bmp"));
  }
  {
    QImage grip = canvas(16, 16);
    QPainter p(&grip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9A, 0xA4, 0xB0));
    // Of the nine squares only the six with x + y of at least 2 are drawn. They form a triangle in
    // the lower right corner.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x)
        if (x + y >= 2) p.drawRect(4 + x * 4, 4 + y * 4, 2, 2);
    save(grip, QStringLiteral("grip.png"));
  }
  // The kind has to match a branch in windowButton letter by letter, while the two names are only
  // files. The loop saves the normal and the hover picture of each row.
  const struct { const char* kind; const char* normal; const char* hover; } wb[] = {
      {"close", "but_close.png", "but_close_hover.png"}, {"max", "but_maximize.png", "but_maximize_hover.png"},
      {"unmax", "but_unmax_normal.png", "but_unmax_hover.png"}, {"min", "but_minimize.png", "but_minimize_hover.png"},
      {"help", "but_help_normal.png", "but_help_hover.png"}, {"settings", "but_settings_normal.png", "but_settings_hover.png"},
      {"internet", "but_internet_normal.png", "but_internet_hover.png"}, {"feedback", "but_feedback_normal.png", "but_feedback_hover.png"},
      {"back", "but_back_normal.png", "but_back_hover.png"}};
  for (const auto& b : wb) {
    save(windowButton(QString::fromLatin1(b.kind), false), QString::fromLatin1(b.normal));
    save(windowButton(QString::fromLatin1(b.kind), true), QString::fromLatin1(b.hover));
  }
  // Only the back button has a disabled picture, so it is drawn outside the table.
  save(windowButton(QStringLiteral("back"), false, true), QStringLiteral("but_back_disabled.png"));
  // Breadcrumb column: logo block, row highlight, column tile and bottom ornament.
  {
    // One logo per release; the previous release looks for its own first.
    for (const char* release : {"27", "26"}) {
      QImage logo = canvas(180, 110);
      QPainter p(&logo);
      p.setRenderHint(QPainter::Antialiasing);
      // The logo is saved as BMP, so the transparent canvas gets an opaque ground before anything
      // else is drawn.
      p.fillRect(logo.rect(), Header);
      p.drawImage(QRect(18, 26, 40, 40), icon(84, 40));
      p.setPen(Qt::white);
      p.setFont(font(18, true));
      p.drawText(QRect(66, 24, 110, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Trevanto"));
      p.setPen(QColor(0x8C, 0xC4, 0xF5));
      p.setFont(font(12));
      p.drawText(QRect(66, 48, 110, 20), Qt::AlignLeft | Qt::AlignVCenter, QLatin1String(release));
      p.end();
      // qstrcmp compares the characters. Comparing the two pointers would not reliably tell the
      // releases apart.
      save(logo, qstrcmp(release, "27") == 0 ? QStringLiteral("breadnavi_logo.bmp") : QStringLiteral("breadnavi_logo26.bmp"));
    }
    QImage down = canvas(180, 54, Header);
    QPainter q(&down);
    QLinearGradient g(0, 0, 180, 0);
    // The blue is laid over the opaque Header ground and fades from alpha 230 on the left to 90 on
    // the right, so the row runs out towards the dark column.
    g.setColorAt(0, QColor(0x1E, 0x78, 0xD2, 230));
    g.setColorAt(1, QColor(0x1E, 0x78, 0xD2, 90));
    q.fillRect(down.rect(), g);
    q.fillRect(QRect(0, 0, 4, 54), QColor(0x8C, 0xC4, 0xF5));
    save(down, QStringLiteral("breadnavi_down.bmp"));
    // Both colours are equal, so this is a flat strip in the colour of the column.
    save(vertical(180, 8, Header, Header), QStringLiteral("breadnavi_tile.bmp"));
    QImage bottom = canvas(180, 60);
    QPainter b(&bottom);
    // The lines are white with an alpha of only 10 on a transparent ground, so the column's colour
    // shows through.
    texture(b, bottom.rect(), QColor(255, 255, 255, 10), 7);
    save(bottom, QStringLiteral("breadnavi_bottom.png"));
  }
  {
    QImage img = canvas(218, 26);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1E, 0x78, 0xD2, 120), 1));
    p.setBrush(QColor(0x1E, 0x78, 0xD2, 30));
    p.drawRoundedRect(QRectF(0.5, 0.5, 217, 25), 5, 5);
    save(img, QStringLiteral("Module_Selector_Hover.png"));
  }
  save(toggle(true, false), QStringLiteral("switch_on_normal.png"));
  save(toggle(true, true), QStringLiteral("switch_on_hover.png"));
  save(toggle(false, false), QStringLiteral("switch_off_normal.png"));
  save(toggle(false, true), QStringLiteral("switch_off_hover.png"));
  // The counterpart of delete.gif in the skins root with the same icon. It is drawn on the dark
  // header colour because the edges of the icon have to be blended with their ground beforehand.
  saveGif(pulseFrames(64, 64, Header, 70), QStringLiteral("delete_dark.gif"));
  saveGif(spinnerFrames(96, 96, Qt::white, Good), QStringLiteral("discdoctor_animation.gif"));
  {
    QImage shot = canvas(320, 200, Page);
    QPainter p(&shot);
    p.fillRect(QRect(0, 0, 320, 24), Header);
    p.fillRect(QRect(0, 24, 70, 176), HeaderLight);
    // Six neighbouring icons from cell 96 on, three in a row, 76 pixels apart and starting 20
    // pixels right of the side column.
    for (int i = 0; i < 6; ++i) p.drawImage(QRect(90 + (i % 3) * 76, 44 + (i / 3) * 76, 48, 48), icon(96 + i, 48));
    save(shot, QStringLiteral("screenshot.bmp"));
  }
  drawStartpage();
  drawAutomatic();
  drawEnergyAndOco();
}

} // namespace

int main(int argc, char** argv) {
  // Has to come before the application object, which picks its platform plugin when it is created.
  // The offscreen plugin lets the tool run on a machine without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Fonts and text drawing need a QGuiApplication, so it has to exist before the fonts are
  // registered and the first picture is drawn.
  QGuiApplication app(argc, argv);
  // The bold weight is in a file of its own, so both are registered for font().
  for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"})
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QString::fromLatin1(f));
  // The first argument replaces the output folder. Without one the pictures go to the skins folder
  // below the path that is set at build time.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(TRV_APPDATA_DIR "/skins");
  g_root = out;
  g_default = out + QStringLiteral("/default");
  // Creates the root too, since the default folder lies inside it.
  QDir().mkpath(g_default);
  drawShared();
  drawDefault();
  return 0;
}
