/*
 * Draws a set of small icons in code, each in its own 64 by 64 cell, and lays the cells side by
 * side in one wide strip. A static table maps a cell index to a background shape, a colour and a
 * glyph. For one cell the entry is looked up, the background is painted first, and the glyph goes
 * on top with the same painter, so whatever the background step leaves set on the painter is still
 * there when the glyph step begins. An index without an entry gets a dotted placeholder, and the
 * strip is built by asking for the cells in index order. The table is constant, so a call depends
 * on nothing from earlier calls.
 */
#include "StripeArt.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <cmath>

namespace {

// The shape picks the glyph's colours as well as the background: with Bare nothing is painted
// behind the glyph and it is drawn in the icon's own colour, while the other three carry a white
// glyph on a coloured body.
enum Shape { Tile, Circle, Triangle, Bare };
// Selectors for the switch in drawGlyph. They are only compared by name, never stored as numbers
// or used in arithmetic, so their order is free. A new one needs its own case there, because the
// switch has no default and would draw nothing.
enum Glyph {
  GText, GCheck, GCross, GExcl, GQuestion, GInfo, GFolder, GFolderEmpty, GFile, GFileBroken, GMagnifier, GDrive,
  GDriveWin, GGlobe, GShield, GTrash, GClock, GPlus, GMinus, GStar, GGear, GList, GMonitor, GChip, GNetwork, GUser,
  GPower, GBattery, GPlug, GBlocks, GWinFlag, GBars, GHourglass, GRefresh, GArrowDown, GEye, GCheckBoxOn,
  GCheckBoxOff, GFunnel, GGrid, GBolt, GBug, GThermo, GLink, GFiles, GPrinter, GFilm, GLayers, GSpeedo, GPie,
  GBox, GScissors, GPuzzle, GPulse, GRestore, GBulb, GCalendar, GHome, GBubble, GMoon, GWand, GDesktopGrid,
  GMenu, GCookie, GCursor, GWaves, GRam, GTower, GBoard, GStopwatch, GMic, GLock, GShredder, GUserShield,
  GDisks, GEyeSlash, GKey, GLetters, GDots, GPlay, GStop, GArrows, GTerminal, GWrench, GDish, GNote,
  GArchive, GRocket, GSplit, GJoin, GUnlock, GMail, GSignIn, GKeyboard, GMouse, GMouseWheel, GIdCard,
  GDesktopScreen, GTaskbar, GTray, GSuperbar, GThumbs, GTag, GWall, GBubbleText, GTiles, GWin11, GGamepad,
  GBook, GCube, GExplorer, GAppWindow, GLaptop, GSearchPlus, GAuto, GBroom, GToolbox
};

// A plain aggregate that the table fills by position, so reordering or inserting a field means
// changing each row of kIcons. The two strings point at literals, which live as long as the
// program; nothing here owns or frees them.
struct Icon {
  // Cell number in the strip: the cell starts at pixel 64 * index, so index 10 begins at x = 640.
  // Changing it moves the picture.
  int index;
  Shape shape;
  // Written as 0xAARRGGBB. The alpha byte matters, since the drawing code reads the value with
  // QColor::fromRgba, which keeps it; a colour without the leading FF would come out transparent.
  QRgb color;
  Glyph glyph;
  // UTF-8, decoded when drawn. The GText and GLetters cases are the ones that read it, so the
  // other rows leave it empty.
  const char* text;  // GText, or a short name
  // Returned by StripeIconName; it has no effect on the drawing.
  const char* name;
};

// Colours by family.
constexpr QRgb Green = 0xFF2E9E57, Blue = 0xFF1E78D2, Amber = 0xFFF2A516, Red = 0xFFD9363E, Gray = 0xFF7C8794,
               Slate = 0xFF4A5A6E, Teal = 0xFF159A9C, Purple = 0xFF7B4FC9, Orange = 0xFFEF7B22, Indigo = 0xFF3F51B5,
               Cyan = 0xFF1BA4D8, Pink = 0xFFD23C7E, Brown = 0xFF8D6E52, Lime = 0xFF7CB342, Navy = 0xFF24405E,
               Gold = 0xFFF5B800, Muted = 0xFF5B6B80;

// Rows need not be sorted, and they are not: 143 follows 175, and 28 follows 265. lookup takes the
// first row that matches, so a second row with the same index would never be seen. Indices may
// have gaps, which show as placeholder cells.
const Icon kIcons[] = {
    {0, Circle, Green, GCheck, "", "ok"},
    {1, Tile, Gray, GQuestion, "", "missing picture"},
    {2, Circle, Blue, GQuestion, "", "question"},
    {3, Circle, Blue, GInfo, "", "information"},
    {4, Triangle, Amber, GExcl, "", "warning"},
    {5, Circle, Red, GCross, "", "error"},
    {6, Circle, Orange, GStop, "", "hold on"},
    {7, Tile, Blue, GGrid, "", "defragment"},
    {10, Circle, Teal, GRefresh, "", "refresh"},
    {13, Circle, Slate, GArrowDown, "", "more below"},
    {14, Tile, 0xFF8A94A0, GList, "", "details view"},
    {15, Bare, 0xFF3C4650, GMagnifier, "", "search"},
    {16, Circle, Red, GMinus, "", "not possible"},
    {17, Circle, Green, GPlus, "", "add"},
    {18, Circle, Cyan, GDesktopGrid, "", "new layout"},
    {19, Tile, Navy, GTerminal, "", "command line"},
    {20, Bare, Blue, GCheckBoxOn, "", "checked"},
    {21, Bare, Gray, GCheckBoxOff, "", "unchecked"},
    {22, Tile, Gray, GDots, "", "other"},
    {23, Tile, Slate, GGear, "", "options"},
    {24, Tile, Purple, GText, "\u270E", "edit"},
    {25, Tile, Blue, GBubble, "", "tip"},
    {26, Tile, Blue, GHome, "", "main menu"},
    {27, Bare, Amber, GFolderEmpty, "", "empty folder"},
    {29, Tile, Teal, GRestore, "", "backups"},
    {30, Tile, Indigo, GGrid, "", "cluster map"},
    {31, Tile, Cyan, GGlobe, "", "online"},
    {36, Tile, Teal, GArrows, "", "receive window"},
    {37, Tile, Orange, GQuestion, "", "help"},
    {40, Tile, Indigo, GLetters, "Aa", "language"},
    {44, Circle, Blue, GArrowDown, "", "download"},
    {45, Tile, Teal, GText, "\u21EA", "export"},
    {46, Tile, Navy, GDriveWin, "", "system drive"},
    {47, Tile, Slate, GDrive, "", "drive"},
    {48, Bare, Amber, GFolder, "", "folder"},
    {49, Bare, 0xFF5B7FA6, GFile, "", "file"},
    {50, Circle, Gray, GPower, "", "switched off"},
    {51, Tile, Indigo, GStopwatch, "", "boot time"},
    {52, Tile, Brown, GUserShield, "", "user rights"},
    {55, Tile, Teal, GCalendar, "", "scheduled tasks"},
    {56, Tile, Cyan, GText, "\u2263", "indexing"},
    {57, Tile, Purple, GEye, "", "traces"},
    {58, Tile, Blue, GBlocks, "", "registry value"},
    {59, Tile, Slate, GList, "", "all entries"},
    {60, Tile, Teal, GEye, "", "visible"},
    {61, Tile, Green, GBars, "", "statistics"},
    {62, Circle, Green, GPlay, "", "enable"},
    {63, Circle, Red, GStop, "", "disable"},
    {64, Bare, Red, GFileBroken, "", "broken"},
    {66, Tile, Slate, GMenu, "", "context menu"},
    {68, Circle, Gray, GText, "\u00BB", "skipped"},
    {69, Tile, Gray, GWrench, "", "miscellaneous"},
    {70, Tile, Red, GTrash, "", "delete"},
    {71, Circle, Amber, GHourglass, "", "please wait"},
    {72, Tile, 0xFF1778D4, GWinFlag, "", "Windows"},
    {73, Circle, Gold, GBulb, "", "hint"},
    {75, Tile, Navy, GHome, "", "start"},
    {76, Tile, Pink, GText, "\u2709", "feedback"},
    {78, Tile, Purple, GMic, "", "speech input"},
    {82, Bare, Gold, GStar, "", "favourite"},
    {84, Tile, Green, GBolt, "", "one click"},
    {85, Tile, Blue, GDrive, "", "drive cleaner"},
    {86, Tile, Indigo, GBlocks, "", "registry cleaner"},
    {87, Tile, Orange, GGlobe, "", "internet cleaner"},
    {88, Tile, Cyan, GGrid, "", "defragmenter"},
    {89, Tile, 0xFF37718E, GGear, "", "services"},
    {90, Tile, Green, GPower, "", "start-up"},
    {91, Tile, Teal, GPulse, "", "processes"},
    {92, Tile, Cyan, GSpeedo, "", "internet tuner"},
    {93, Tile, Navy, GShield, "", "anti-spy"},
    {94, Tile, Red, GShredder, "", "file wiper"},
    {95, Tile, Cyan, GRestore, "", "recovery"},
    {96, Tile, Purple, GWrench, "", "tweaks"},
    {97, Tile, Cyan, GDesktopGrid, "", "icon saver"},
    {98, Tile, Indigo, GMenu, "", "context menus"},
    {99, Tile, Brown, GLink, "", "file types"},
    {100, Tile, Orange, GBox, "", "uninstall"},
    {101, Tile, Lime, GPie, "", "disk space"},
    {102, Tile, Blue, GMonitor, "", "system information"},
    {103, Tile, Red, GSpeedo, "", "benchmark"},
    {104, Tile, Green, GText, "\u271A", "disk doctor"},
    {105, Tile, Green, GRestore, "", "undelete"},
    {106, Tile, Amber, GPuzzle, "", "add-ons"},
    {111, Circle, 0xFF2F7FD8, GText, "e", "browser 1"},
    {112, Circle, Orange, GText, "F", "browser 2"},
    {113, Circle, Red, GText, "O", "browser 3"},
    {114, Circle, 0xFF2262B0, GText, "e", "browser 4"},
    {115, Circle, 0xFF3A9A48, GText, "C", "browser 5"},
    {116, Tile, Orange, GPlay, "", "media player"},
    {122, Tile, Slate, GLock, "", "form data and telemetry"},
    {123, Tile, Brown, GDisks, "", "cache"},
    {124, Circle, Brown, GCookie, "", "cookies"},
    {125, Tile, Indigo, GClock, "", "history"},
    {126, Tile, Teal, GNetwork, "", "network"},
    {127, Tile, Blue, GMenu, "", "software"},
    {128, Tile, Slate, GTower, "", "hardware"},
    {129, Tile, Gray, GText, "USB", "USB"},
    {132, Tile, Indigo, GMonitor, "", "display"},
    {133, Tile, Green, GChip, "", "processor"},
    {135, Tile, Lime, GBoard, "", "mainboard"},
    {136, Tile, Teal, GRam, "", "memory"},
    {137, Tile, Brown, GGear, "", "drivers"},
    {139, Tile, Navy, GArrows, "", "routing"},
    {140, Tile, Amber, GFolder, "", "shares"},
    {142, Tile, Slate, GText, "%", "environment"},
    {153, Tile, Blue, GUser, "", "users"},
    {154, Tile, 0xFF1778D4, GPuzzle, "", "Windows component"},
    {155, Tile, Indigo, GDriveWin, "", "Windows drive"},
    {158, Circle, Red, GPower, "", "shutdown"},
    {159, Tile, Amber, GBolt, "", "prefetch"},
    {166, Tile, Pink, GText, "\u25A3", "pictures"},
    {167, Tile, Purple, GNote, "", "music"},
    {168, Tile, Red, GFilm, "", "videos"},
    {169, Tile, Blue, GFile, "", "documents"},
    {170, Bare, Slate, GFunnel, "", "filter"},
    {172, Tile, Blue, GAppWindow, "", "application window"},
    {173, Tile, Slate, GDisks, "", "disks"},
    {175, Tile, Navy, GMoon, "", "hibernation"},
    {143, Tile, Amber, GExplorer, "", "Explorer"},
    {150, Tile, Teal, GText, "HLP", "help file"},
    {178, Tile, Teal, GBook, "", "help files"},
    {179, Tile, Brown, GText, "Tt", "font entries"},
    {180, Tile, Blue, GText, "EXE", "application paths"},
    {181, Tile, Indigo, GText, ".ext", "file types"},
    {182, Tile, Slate, GText, "DLL", "shared files"},
    {183, Circle, Teal, GText, "123", "usage counters"},
    {184, Tile, Indigo, GCube, "", "components"},
    {185, Tile, Purple, GDesktopGrid, "", "apps"},
    {186, Tile, Teal, GWaves, "", "audio"},
    {187, Tile, Gray, GTrash, "", "recycle bin"},
    {189, Circle, Blue, GCursor, "", "point at a module"},
    {196, Tile, Teal, GBlocks, "", "registry defrag"},
    {197, Tile, Red, GPulse, "", "drive health"},
    {198, Tile, Indigo, GLayers, "", "frameworks"},
    {202, Circle, Red, GThermo, "", "too hot"},
    {203, Tile, Slate, GLetters, "Aa", "fonts"},
    {204, Tile, Blue, GRestore, "", "restore points"},
    {205, Tile, Cyan, GLink, "", "shortcuts"},
    {206, Tile, Orange, GFiles, "", "duplicates"},
    {210, Bare, Slate, GCheckBoxOff, "", "off"},
    {211, Bare, Green, GCheckBoxOn, "", "on"},
    {216, Tile, Slate, GPrinter, "", "printers"},
    {217, Tile, Purple, GFilm, "", "video codecs"},
    {218, Tile, Navy, GEyeSlash, "", "privacy (old)"},
    {219, Tile, Amber, GScissors, "", "file tools"},
    {220, Circle, Purple, GText, "V", "browser 6"},
    {221, Tile, Navy, GLock, "", "privacy"},
    {222, Tile, Indigo, GChip, "", "SSD"},
    {223, Tile, Orange, GPuzzle, "", "browser extensions"},
    {224, Tile, Lime, GBattery, "", "energy"},
    {225, Tile, Slate, GPlug, "", "mains power"},
    {226, Tile, Green, GBattery, "", "battery"},
    {249, Tile, Cyan, GWaves, "", "data streams"},
    {250, Circle, Teal, GText, "e", "browser 7"},
    {253, Tile, Purple, GEyeSlash, "", "privacy traces"},
    {254, Tile, Pink, GWand, "", "assistant"},
    {265, Tile, Red, GBolt, "", "crashes"},
    // Icons named by the module pages and dialogs beyond the module table.
    {28, Tile, Teal, GArchive, "", "backups made"},
    {53, Circle, Green, GText, "A", "automatic"},
    {54, Circle, Green, GShield, "", "security"},
    {83, Tile, Orange, GRocket, "", "faster starts"},
    {107, Tile, Amber, GSplit, "", "split file"},
    {108, Tile, Green, GJoin, "", "join files"},
    {109, Tile, Red, GLock, "", "encrypt"},
    {110, Tile, Green, GUnlock, "", "decrypt"},
    {117, Tile, 0xFFD04A02, GText, "Of", "office suite"},
    {119, Tile, Blue, GMail, "", "mail client"},
    {121, Tile, Cyan, GMail, "", "Windows mail"},
    {130, Tile, Teal, GBox, "", "software panel"},
    {141, Tile, Indigo, GSignIn, "", "logon"},
    {144, Tile, Slate, GKeyboard, "", "keyboard"},
    {145, Tile, Slate, GMouse, "", "mouse"},
    {146, Circle, Purple, GEyeSlash, "", "privacy"},
    {148, Tile, Slate, GIdCard, "", "OEM information"},
    {149, Tile, Cyan, GDesktopScreen, "", "desktop"},
    {151, Tile, Navy, GTaskbar, "", "taskbar"},
    {152, Tile, Navy, GTray, "", "notification area"},
    {156, Tile, Teal, GMouseWheel, "", "mouse wheel"},
    {157, Circle, Teal, GCursor, "", "handling"},
    {160, Tile, Indigo, GSuperbar, "", "superbar"},
    {161, Tile, Pink, GThumbs, "", "thumbnail cache"},
    {164, Circle, Slate, GTag, "", "identifier"},
    {165, Tile, Red, GWall, "", "firewall"},
    {177, Tile, Green, GBubbleText, "", "messages"},
    {212, Tile, Cyan, GTiles, "", "tiles and tweaks"},
    {213, Tile, Purple, GTiles, "", "modern interface"},
    {214, Tile, Teal, GText, "http", "HTTP"},
    {215, Tile, Lime, GText, "DX", "shader cache"},
    {251, Tile, Teal, GTrash, "", "empty recycle bin"},
    {252, Tile, 0xFF1778D4, GWin11, "", "Windows 11"},
    {260, Tile, Purple, GGamepad, "", "gaming"},
    // Breadcrumb column: muted when not chosen, accent when chosen.
    {227, Tile, Muted, GLaptop, "", "computer"},
    {228, Tile, Muted, GAuto, "", "automatic page"},
    {229, Tile, Muted, GDesktopGrid, "", "all modules"},
    {230, Tile, Muted, GBroom, "", "clean-up dashboard"},
    {231, Tile, Muted, GWrench, "", "maintenance dashboard"},
    {233, Tile, Muted, GSearchPlus, "", "extended analysis"},
    {236, Tile, Muted, GArchive, "", "backups page"},
    {237, Tile, Muted, GToolbox, "", "system tools dashboard"},
    {238, Tile, Blue, GLaptop, "", "computer (chosen)"},
    {239, Tile, Blue, GAuto, "", "automatic page (chosen)"},
    {240, Tile, Blue, GDesktopGrid, "", "all modules (chosen)"},
    {241, Tile, Blue, GBroom, "", "clean-up (chosen)"},
    {242, Tile, Blue, GWrench, "", "maintenance (chosen)"},
    {244, Tile, Blue, GSearchPlus, "", "extended (chosen)"},
    {247, Tile, Blue, GArchive, "", "backups page (chosen)"},
    {248, Tile, Blue, GToolbox, "", "system tools (chosen)"},
};

// A linear scan, which lets the table stay in any order. The result points into the static table,
// so it stays valid and the caller must not free it.
const Icon* lookup(int index) {
  for (const Icon& i : kIcons)
    if (i.index == index) return &i;
  // Null means that the index has no row, negative numbers and numbers past the end included. Both
  // callers test for it before reading a field.
  return nullptr;
}

// The factor is a percentage for QColor::lighter: 125 means a quarter brighter, 100 leaves the
// colour as it is. It takes a QRgb, so callers that hold a QColor pass its rgba().
QColor lighter(QRgb c, int f) { return QColor::fromRgba(c).lighter(f); }

// All glyph drawing works in a 64-unit box centred at (32, 32).
void drawText(QPainter& p, const QString& text, const QRectF& box, const QColor& color, qreal size, bool bold = true) {
  // The family is asked for by name. Where it is not installed Qt substitutes another font, and
  // the letters and symbols then change their look from one machine to the next.
  QFont f(QStringLiteral("DejaVu Sans"));
  // Pixels rather than points, so the size follows the 64-unit cell and not the DPI of the device.
  // The cast drops any fraction.
  f.setPixelSize(int(size));
  f.setBold(bold);
  p.setFont(f);
  // This pen and the font stay set on the painter after the call, so a glyph that goes on with
  // lines after some text has to set its pen again.
  p.setPen(color);
  p.drawText(box, Qt::AlignCenter, text);
}

// Draws one glyph over whatever is already in the cell. StripeIcon passes white ink for shaped
// icons and the icon's colour for bare ones, while accent is the icon's colour in both. On a
// shaped icon a detail in accent on top of ink therefore looks cut out; on a bare one ink and
// accent are equal and such a detail would vanish. Pen and brush are left changed on return, but
// cases that move or turn the painter restore it.
void drawGlyph(QPainter& p, Glyph g, const char* text, const QColor& ink, const QColor& accent, bool bare) {
  // Round caps reach half the pen width past each end point, so a line drawn with this pen is 2.5
  // units longer at both ends than its coordinates say. Glyphs need that margin to stay inside the
  // cell.
  const QPen thick(ink, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  const QPen mid(ink, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  const QPen thin(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  // drawBackground leaves a gradient brush set. Without this reset, cases that set no brush of
  // their own, such as the globe, the clock and the open paths of the tick and the pulse, would be
  // filled with it.
  p.setBrush(Qt::NoBrush);
  // A 48-unit square with its middle at 8 + 24 = 32 on both axes, so text centred in it is centred
  // in the cell.
  const QRectF box(8, 8, 48, 48);
  switch (g) {
  case GText: {
    const QString t = QString::fromUtf8(text);
    drawText(p, t, box, ink, t.size() >= 3 ? 17 : (t.size() == 2 ? 24 : 32));
    break;
  }
  // A fixed size of 26, where GText would give a two-letter text 24.
  case GLetters: drawText(p, QString::fromUtf8(text), box, ink, 26); break;
  case GCheck: {
    p.setPen(QPen(ink, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // One path instead of two lines, so the corner at (28, 42) gets the pen's round join.
    QPainterPath path; path.moveTo(19, 33); path.lineTo(28, 42); path.lineTo(45, 22);
    p.drawPath(path);
    break;
  }
  case GCross:
    p.setPen(QPen(ink, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22, 22), QPointF(42, 42)); p.drawLine(QPointF(42, 22), QPointF(22, 42));
    break;
  case GExcl:
    p.setPen(QPen(ink, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(32, 24), QPointF(32, 38));
    // The dot is a filled circle, so the pen is switched off first; the 6-unit pen would otherwise
    // add 3 units to its radius.
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawEllipse(QPointF(32, 47), 3.5, 3.5);
    break;
  // The box starts at y = 7 instead of 8, which lifts the mark by one unit.
  case GQuestion: drawText(p, QStringLiteral("?"), QRectF(8, 7, 48, 48), ink, 36); break;
  case GInfo:
    p.setPen(Qt::NoPen); p.setBrush(ink);
    p.drawEllipse(QPointF(32, 20), 4, 4);
    p.drawRoundedRect(QRectF(28.5, 27, 7, 20), 3, 3);
    break;
  // Both folders take their colour from accent and ignore ink. They share the outline with the
  // raised tab at the left and differ only in how it is painted.
  case GFolder: case GFolderEmpty: {
    QPainterPath path;
    path.moveTo(8, 18); path.lineTo(24, 18); path.lineTo(29, 23); path.lineTo(56, 23); path.lineTo(56, 50);
    path.lineTo(8, 50); path.closeSubpath();
    if (g == GFolder) {
      // The gradient runs between the path's own top and bottom, 18 and 50, in cell coordinates,
      // so it must be changed along with the path.
      QLinearGradient grad(0, 18, 0, 50);
      grad.setColorAt(0, lighter(accent.rgba(), 125)); grad.setColorAt(1, accent);
      p.setBrush(grad); p.setPen(QPen(accent.darker(130), 1.5));
      p.drawPath(path);
      // The front panel is painted last and hides the lower part of the back, leaving the strip
      // from y = 18 to 28 with the tab visible above it. It keeps the outline pen set just before.
      p.setBrush(lighter(accent.rgba(), 140)); p.drawRect(QRectF(8, 28, 48, 22));
    } else {
      // No fill and a dashed line, so that what lies behind shows through; this is the whole
      // difference that marks the folder as empty.
      p.setBrush(Qt::NoBrush); p.setPen(QPen(accent, 3.5, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(path);
    }
    break;
  }
  case GFile: case GFileBroken: case GFiles: {
    // Draws one sheet of paper moved by (dx, dy), so that one outline serves the single file and
    // the stack. It sets its own pen and brush on each call and leaves them changed.
    auto sheet = [&](qreal dx, qreal dy, const QColor& fill) {
      QPainterPath path;
      // The step from (38, 8) to (48, 18) cuts the upper right corner by 10 units, which makes the
      // sheet read as paper.
      path.moveTo(16 + dx, 8 + dy); path.lineTo(38 + dx, 8 + dy); path.lineTo(48 + dx, 18 + dy);
      path.lineTo(48 + dx, 56 + dy); path.lineTo(16 + dx, 56 + dy); path.closeSubpath();
      // A bare sheet is filled white, so its edge needs the darker accent to be seen; on a
      // coloured body the edge is the white ink.
      p.setBrush(fill); p.setPen(QPen(bare ? accent.darker(120) : ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(path);
      p.setPen(QPen(bare ? accent : ink.darker(110), 2.5, Qt::SolidLine, Qt::RoundCap));
      // Three text lines at y = 28, 36 and 44, moved along with the sheet.
      for (int i = 0; i < 3; ++i) p.drawLine(QPointF(22 + dx, 28 + dy + i * 8), QPointF(42 + dx, 28 + dy + i * 8));
    };
    if (g == GFiles) {
      QColor c = QColor(255, 255, 255, 90);
      // Scaling comes before the translation, so the shift of 2 counts in shrunken units and moves
      // the picture by 1.6. The rear sheet goes first and fainter, and the front one covers it.
      // Its far corner (48 + 16, 56 + 12) lands at (51.2, 56), inside the cell; without the scale
      // it would touch the right edge and pass the bottom one.
      p.save(); p.scale(0.8, 0.8); p.translate(0, 2); sheet(2, 0, c); sheet(16, 12, QColor(255, 255, 255, 200)); p.restore();
      break;
    }
    // Opaque white when there is nothing behind the sheet, else a faint white veil that lets the
    // coloured body through.
    sheet(0, 0, bare ? QColor(255, 255, 255) : QColor(255, 255, 255, 60));
    if (g == GFileBroken) {
      p.setPen(QPen(Qt::white, 3)); p.setBrush(QColor(0xD9, 0x36, 0x3E));
      // The badge is painted over the finished sheet. Its white ring separates it from the sheet's
      // lines; radius 11 plus half the pen gives a right edge at 56.5 and a bottom at 58.5, still
      // inside the cell.
      p.drawEllipse(QPointF(44, 46), 11, 11);
      p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
      // The cross reaches 5 units each way from the badge's centre at (44, 46), so both must move
      // together.
      p.drawLine(QPointF(39, 41), QPointF(49, 51)); p.drawLine(QPointF(49, 41), QPointF(39, 51));
    }
    break;
  }
  case GMagnifier:
    p.setPen(QPen(accent, 6, Qt::SolidLine, Qt::RoundCap)); p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(27, 27), 14, 14);
    // The handle starts close to the ring: the circle of radius 14 around (27, 27) meets the
    // diagonal at about 27 + 9.9 = 36.9, and the handle begins at 38.
    p.setPen(QPen(accent, 8, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(38, 38), QPointF(52, 52));
    break;
  case GDrive: case GDriveWin:
    p.setPen(thin); p.setBrush(QColor(255, 255, 255, 50));
    p.drawRoundedRect(QRectF(10, 22, 44, 22), 5, 5);
    // The green light is a fixed colour that does not follow ink or accent.
    p.setPen(Qt::NoPen); p.setBrush(QColor(120, 255, 140)); p.drawEllipse(QPointF(46, 33), 3, 3);
    p.setBrush(ink); p.drawRect(QRectF(16, 31, 18, 3));
    if (g == GDriveWin) {
      p.setBrush(QColor(255, 255, 255));
      // i % 2 is the column and i / 2 the row, so i = 3 gives a pane at (31, 13). The panes end at
      // y = 19, above the drive's body, which starts at 22.
      for (int i = 0; i < 4; ++i) p.drawRect(QRectF(22 + (i % 2) * 9, 6 + (i / 2) * 7, 8, 6));
    }
    break;
  case GGlobe:
    p.setPen(mid); p.drawEllipse(QPointF(32, 32), 20, 20);
    // The narrow ellipse shares the circle's top and bottom, at y = 12 and 52, and so reads as a
    // meridian.
    p.drawEllipse(QRectF(24, 12, 16, 40)); p.drawLine(QPointF(12, 32), QPointF(52, 32));
    p.drawLine(QPointF(32, 12), QPointF(32, 52));
    break;
  case GShield: case GUserShield: {
    QPainterPath path;
    // The right side curves down to the tip at (32, 55) and the left side mirrors it about x = 32;
    // a change to one curve needs the same change to the other.
    path.moveTo(32, 10); path.lineTo(50, 17); path.cubicTo(50, 36, 44, 48, 32, 55); path.cubicTo(20, 48, 14, 36, 14, 17);
    path.closeSubpath();
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 60)); p.drawPath(path);
    // The tick belongs to the plain shield, a head and shoulders to the other. Qt counts arc and
    // chord angles in sixteenths of a degree, anticlockwise from three o'clock, so a start of 0
    // and a span of 180 * 16 gives the upper half of the ellipse.
    if (g == GShield) { p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); p.drawLine(QPointF(24, 32), QPointF(30, 38)); p.drawLine(QPointF(30, 38), QPointF(41, 26)); }
    else { p.setPen(Qt::NoPen); p.setBrush(ink); p.drawEllipse(QPointF(32, 26), 6, 6); p.drawChord(QRectF(22, 34, 20, 16), 0, 180 * 16); }
    break;
  }
  case GTrash:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 40));
    p.drawLine(QPointF(14, 18), QPointF(50, 18)); p.drawLine(QPointF(26, 18), QPointF(28, 12)); p.drawLine(QPointF(28, 12), QPointF(36, 12)); p.drawLine(QPointF(36, 12), QPointF(38, 18));
    { QPainterPath path; path.moveTo(18, 22); path.lineTo(46, 22); path.lineTo(43, 54); path.lineTo(21, 54); path.closeSubpath(); p.drawPath(path); }
    // The ribs use the thin pen, so they stay apart from the can's heavier outline.
    p.setPen(thin); p.drawLine(QPointF(28, 28), QPointF(28, 48)); p.drawLine(QPointF(36, 28), QPointF(36, 48));
    break;
  case GClock: case GStopwatch:
    // The centre sits 2 units below the cell's middle, which leaves room for the stopwatch's
    // button: the ring's top is at 34 - 18 = 16, just where the stem from y = 11 ends.
    p.setPen(mid); p.drawEllipse(QPointF(32, 34), 18, 18);
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(32, 34), QPointF(32, 22)); p.drawLine(QPointF(32, 34), QPointF(41, 38));
    if (g == GStopwatch) { p.drawLine(QPointF(28, 11), QPointF(36, 11)); p.drawLine(QPointF(32, 11), QPointF(32, 16)); }
    break;
  case GPlus: case GMinus:
    p.setPen(QPen(ink, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 32), QPointF(44, 32));
    // The minus is the plus without its upright, so the shared bar keeps both signs the same size.
    if (g == GPlus) p.drawLine(QPointF(32, 20), QPointF(32, 44));
    break;
  case GStar: {
    QPainterPath path;
    // Ten corners, 36 degrees apart, alternate between the outer radius 25 and the inner radius
    // 11. Corner 0 is at -90 degrees, which is straight up because y grows downwards, so it lands
    // at (32, 9); corner 1 has the short radius and lands near (38.5, 25.1).
    for (int i = 0; i < 10; ++i) {
      const double a = -M_PI / 2 + i * M_PI / 5;
      const double r = (i % 2) ? 11 : 25;
      // The centre is at y = 34 because a five-pointed star reaches less far down than up: its
      // lowest tips are at about 34 + 20.2 = 54.2, so the whole spans 9 to 54.2, close to the
      // middle of the cell.
      const QPointF pt(32 + r * std::cos(a), 34 + r * std::sin(a));
      if (i == 0) path.moveTo(pt); else path.lineTo(pt);
    }
    path.closeSubpath();
    QLinearGradient grad(0, 8, 0, 58); grad.setColorAt(0, lighter(accent.rgba(), 130)); grad.setColorAt(1, accent.darker(110));
    p.setPen(QPen(accent.darker(140), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); p.setBrush(grad); p.drawPath(path);
    break;
  }
  case GGear: {
    QPainterPath path;
    const int teeth = 8;
    // Each tooth takes four points, 11.25 degrees apart: the first two on radius 21, the next two
    // on radius 15. With 8 teeth that makes 32 points around the circle, and changing teeth alone
    // keeps the outline closed.
    for (int i = 0; i < teeth * 4; ++i) {
      const double a = i * 2 * M_PI / (teeth * 4);
      const double r = (i % 4 < 2) ? 21 : 15;
      const QPointF pt(32 + r * std::cos(a), 32 + r * std::sin(a));
      if (i == 0) path.moveTo(pt); else path.lineTo(pt);
    }
    path.closeSubpath();
    // A second outline in the same path. QPainterPath fills by the odd-even rule unless told
    // otherwise, so the inner circle becomes a real hole that shows the background.
    path.addEllipse(QPointF(32, 32), 7, 7);
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawPath(path);
    break;
  }
  case GList: case GMenu:
    p.setPen(QPen(ink, 4.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
      // A point drawn with a round-capped pen is a dot as wide as the pen, here 4.5 units. The
      // list's lines start further right to make room for it.
      if (g == GList) p.drawPoint(QPointF(17, 20 + i * 8));
      p.drawLine(QPointF(g == GList ? 25 : 17, 20 + i * 8), QPointF(47, 20 + i * 8));
    }
    // The pointer is painted over the finished rows. Its dark outline keeps the white arrow apart
    // from the white lines below it.
    if (g == GMenu) { p.setPen(QPen(accent.darker(150), 1)); p.setBrush(Qt::white); QPainterPath c; c.moveTo(40, 34); c.lineTo(40, 54); c.lineTo(45, 49); c.lineTo(50, 56); c.lineTo(53, 54); c.lineTo(48, 47); c.lineTo(54, 46); c.closeSubpath(); p.drawPath(c); }
    break;
  case GMonitor:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 50)); p.drawRoundedRect(QRectF(11, 14, 42, 28), 3, 3);
    p.drawLine(QPointF(32, 42), QPointF(32, 50)); p.drawLine(QPointF(22, 51), QPointF(42, 51));
    break;
  case GChip:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 50)); p.drawRoundedRect(QRectF(19, 19, 26, 26), 3, 3);
    p.setPen(thin);
    for (int i = 0; i < 3; ++i) {
      // o takes the values 25, 32 and 39, spread evenly about the middle. One value places a pin
      // on all four sides: as x for the top and bottom, as y for the left and right.
      const qreal o = 25 + i * 7;
      p.drawLine(QPointF(o, 12), QPointF(o, 18)); p.drawLine(QPointF(o, 46), QPointF(o, 52));
      p.drawLine(QPointF(12, o), QPointF(18, o)); p.drawLine(QPointF(46, o), QPointF(52, o));
    }
    break;
  case GNetwork:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 60));
    p.drawRect(QRectF(25, 12, 14, 11)); p.drawRect(QRectF(11, 41, 14, 11)); p.drawRect(QRectF(39, 41, 14, 11));
    // The stem from the upper box meets the cross line at y = 32, and two drops lead from its ends
    // to the middles of the lower boxes at x = 18 and 46.
    p.drawLine(QPointF(32, 23), QPointF(32, 32)); p.drawLine(QPointF(18, 32), QPointF(46, 32));
    p.drawLine(QPointF(18, 32), QPointF(18, 41)); p.drawLine(QPointF(46, 32), QPointF(46, 41));
    break;
  case GUser:
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawEllipse(QPointF(32, 23), 9, 9);
    // Only the upper half of the ellipse is drawn, so the shoulders reach from y = 35 to 50
    // although the rectangle goes down to 65, beyond the cell.
    p.drawChord(QRectF(14, 35, 36, 30), 0, 180 * 16);
    break;
  case GPower:
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap));
    // The arc starts at 120 degrees and runs 300 anticlockwise, ending at 420, which is 60. The
    // open 60 degrees are centred on the top, where the upright line passes through.
    p.drawArc(QRectF(16, 16, 32, 32), 120 * 16, 300 * 16); p.drawLine(QPointF(32, 12), QPointF(32, 30));
    break;
  case GBattery:
    p.setPen(mid); p.setBrush(Qt::NoBrush); p.drawRoundedRect(QRectF(10, 21, 40, 22), 3, 3);
    // The charge is a fixed picture: a bar 24 units wide in a case of 40, with no link to a real
    // battery level.
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRect(QRectF(50, 27, 5, 10)); p.drawRect(QRectF(14, 25, 24, 14));
    break;
  case GPlug:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 60)); p.drawRoundedRect(QRectF(20, 22, 24, 18), 4, 4);
    p.drawLine(QPointF(27, 14), QPointF(27, 22)); p.drawLine(QPointF(37, 14), QPointF(37, 22)); p.drawLine(QPointF(32, 40), QPointF(32, 52));
    break;
  case GBlocks:
    p.setPen(QPen(accent.darker(140), 1.5)); p.setBrush(ink);
    p.drawRoundedRect(QRectF(14, 14, 16, 16), 3, 3); p.drawRoundedRect(QRectF(34, 14, 16, 16), 3, 3);
    p.drawRoundedRect(QRectF(14, 34, 16, 16), 3, 3);
    // The fourth block is fainter than the other three, so the missing-looking piece stands out.
    p.setBrush(QColor(255, 255, 255, 110)); p.drawRoundedRect(QRectF(34, 34, 16, 16), 3, 3);
    break;
  case GWinFlag:
    p.setPen(Qt::NoPen); p.setBrush(ink);
    // Panes of 18 at a pitch of 20 leave a gap of 2, and the whole spans 13 to 51 both ways.
    for (int i = 0; i < 4; ++i) p.drawRect(QRectF(13 + (i % 2) * 20, 13 + (i / 2) * 20, 18, 18));
    break;
  case GBars:
    p.setPen(Qt::NoPen); p.setBrush(ink);
    // The bars stand on one base line: top plus height is 52 for each (34 + 18, 22 + 30, 12 + 40).
    // Change both numbers together.
    p.drawRect(QRectF(14, 34, 9, 18)); p.drawRect(QRectF(27, 22, 9, 30)); p.drawRect(QRectF(40, 12, 9, 40));
    break;
  case GHourglass: {
    p.setPen(thin); p.setBrush(QColor(255, 255, 255, 60));
    // The neck is 2 units wide, from x = 31 to 33 at y = 32, so the two halves stay joined in one
    // outline.
    QPainterPath path; path.moveTo(20, 12); path.lineTo(44, 12); path.lineTo(33, 32); path.lineTo(44, 52); path.lineTo(20, 52); path.lineTo(31, 32); path.closeSubpath();
    p.drawPath(path);
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(17, 12), QPointF(47, 12)); p.drawLine(QPointF(17, 52), QPointF(47, 52));
    p.setPen(Qt::NoPen); p.setBrush(ink); QPainterPath sand; sand.moveTo(24, 50); sand.lineTo(40, 50); sand.lineTo(32, 40); sand.closeSubpath(); p.drawPath(sand);
    break;
  }
  case GRefresh: case GRestore: {
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap));
    // Both arcs span 280 degrees and leave 80 open. They start at 60 or at 120 degrees, which
    // mirrors the starting point about the vertical axis and puts it beside the matching arrow
    // head below.
    p.drawArc(QRectF(15, 15, 34, 34), (g == GRefresh ? 60 : 120) * 16, 280 * 16);
    p.setPen(Qt::NoPen); p.setBrush(ink);
    QPainterPath head;
    // The head is a filled triangle around the arc's start: 60 degrees on radius 17 is about
    // (40.5, 17.3). The other branch has the same triangle with each x replaced by 64 - x.
    if (g == GRefresh) { head.moveTo(42, 7); head.lineTo(52, 21); head.lineTo(36, 22); }
    else { head.moveTo(22, 7); head.lineTo(12, 21); head.lineTo(28, 22); }
    head.closeSubpath(); p.drawPath(head);
    if (g == GRestore) { p.setPen(QPen(ink, 3.5, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(32, 32), QPointF(32, 23)); p.drawLine(QPointF(32, 32), QPointF(39, 36)); }
    break;
  }
  case GArrowDown:
    p.setPen(QPen(ink, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The two head strokes end at one point, (32, 45), so the round caps overlap there into a
    // clean tip.
    p.drawLine(QPointF(32, 16), QPointF(32, 44)); p.drawLine(QPointF(21, 34), QPointF(32, 45)); p.drawLine(QPointF(43, 34), QPointF(32, 45));
    break;
  case GEye: case GEyeSlash: {
    // The control points at y = 10 and 54 are not touched by the curve. Halfway along it is at 32
    // / 4 + 10 / 2 + 32 / 4 = 21, so the eye is open from y = 21 to 43.
    QPainterPath path; path.moveTo(10, 32); path.quadTo(32, 10, 54, 32); path.quadTo(32, 54, 10, 32);
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 50)); p.drawPath(path);
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawEllipse(QPointF(32, 32), 7, 7);
    // The slash is drawn twice, first 8 wide in a dark accent and then 4 wide in ink. This leaves
    // a dark border of 2 units on each side, without which the slash would melt into the pupil of
    // the same ink.
    if (g == GEyeSlash) { p.setPen(QPen(accent.darker(110), 8, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(14, 50), QPointF(50, 14)); p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(14, 50), QPointF(50, 14)); }
    break;
  }
  case GCheckBoxOn: case GCheckBoxOff:
    // Works from accent and plain white rather than ink, because on a bare icon ink equals accent
    // and a tick in ink would not show on the filled box.
    p.setPen(QPen(accent.darker(115), 3)); p.setBrush(g == GCheckBoxOn ? QBrush(accent) : QBrush(Qt::white));
    p.drawRoundedRect(QRectF(12, 12, 40, 40), 8, 8);
    if (g == GCheckBoxOn) { p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); QPainterPath c; c.moveTo(21, 33); c.lineTo(29, 41); c.lineTo(44, 23); p.drawPath(c); }
    break;
  case GFunnel: {
    QPainterPath path; path.moveTo(10, 14); path.lineTo(54, 14); path.lineTo(37, 34); path.lineTo(37, 52); path.lineTo(27, 46); path.lineTo(27, 34); path.closeSubpath();
    p.setPen(QPen(accent.darker(130), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); p.setBrush(accent); p.drawPath(path);
    break;
  }
  case GGrid: {
    p.setPen(Qt::NoPen);
    const QColor cols[3] = {ink, QColor(255, 255, 255, 120), QColor(255, 220, 120)};
    // The extra i / 4 shifts the colour sequence at each row so that the cells do not line up in
    // stripes: row 0 starts 0, 1, 2, 0 and row 1 starts 2, 0, 1, 2. The first cells of the four
    // rows use colours 0, 2, 1 and 0.
    for (int i = 0; i < 16; ++i) { p.setBrush(cols[(i * 7 + i / 4) % 3]); p.drawRect(QRectF(12 + (i % 4) * 10.5, 12 + (i / 4) * 10.5, 8.5, 8.5)); }
    break;
  }
  case GBolt: {
    QPainterPath path; path.moveTo(36, 8); path.lineTo(16, 36); path.lineTo(30, 36); path.lineTo(26, 56); path.lineTo(48, 26); path.lineTo(34, 26); path.closeSubpath();
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawPath(path);
    break;
  }
  case GBug:
    p.setPen(thin); p.setBrush(ink);
    // The crossing lines run right across the cell and are painted first; the body painted next
    // hides their middles, so only the legs remain.
    for (int i = 0; i < 3; ++i) { const qreal y = 28 + i * 8; p.drawLine(QPointF(14, y - 4), QPointF(50, y + 4)); p.drawLine(QPointF(50, y - 4), QPointF(14, y + 4)); }
    p.setPen(Qt::NoPen); p.drawEllipse(QRectF(21, 22, 22, 30)); p.drawEllipse(QPointF(32, 18), 7, 6);
    p.setBrush(accent); p.drawRect(QRectF(31, 24, 2, 26));
    break;
  case GThermo:
    p.setPen(mid); p.setBrush(Qt::NoBrush); p.drawRoundedRect(QRectF(27, 10, 10, 32), 5, 5);
    // The bulb spans y = 38 to 54 and overlaps the tube, which ends at 42, and the inner column
    // runs down to 44, so the three parts join without a gap.
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawEllipse(QPointF(32, 46), 8, 8); p.drawRect(QRectF(30, 20, 4, 24));
    break;
  case GLink:
    p.setPen(QPen(ink, 5)); p.setBrush(Qt::NoBrush);
    // The origin is moved to the cell's middle and turned, so the links can be given as upright
    // rectangles around (0, 0). Qt turns clockwise for positive angles, so -45 tilts the chain up
    // to the right.
    p.save(); p.translate(32, 32); p.rotate(-45);
    // One link covers x = -22 to 2 and the other -2 to 22; the 4 units they share make them look
    // hooked together.
    p.drawRoundedRect(QRectF(-22, -7, 24, 14), 7, 7); p.drawRoundedRect(QRectF(-2, -7, 24, 14), 7, 7);
    p.restore();
    break;
  case GPrinter:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 60));
    // The white sheet comes last because it has to lie over the lower edge of the body.
    p.drawRect(QRectF(20, 10, 24, 14)); p.drawRoundedRect(QRectF(10, 24, 44, 20), 4, 4); p.setBrush(Qt::white); p.drawRect(QRectF(20, 38, 24, 16));
    break;
  case GFilm:
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRect(QRectF(12, 14, 40, 36));
    p.setBrush(accent);
    // Four holes down each edge, at y = 17, 26, 35 and 44, painted in accent on the ink strip so
    // that they look punched.
    for (int i = 0; i < 4; ++i) { p.drawRect(QRectF(15, 17 + i * 9, 4, 5)); p.drawRect(QRectF(45, 17 + i * 9, 4, 5)); }
    p.drawRect(QRectF(22, 18, 20, 12)); p.drawRect(QRectF(22, 34, 20, 12));
    break;
  case GLayers:
    p.setPen(QPen(accent.darker(130), 1.5));
    // Counts down so that the lowest layer is painted first and the upper ones cover it. The
    // middles are at y = 40, 30 and 20.
    for (int i = 2; i >= 0; --i) {
      QPainterPath path; const qreal y = 20 + i * 10; path.moveTo(32, y - 10); path.lineTo(54, y); path.lineTo(32, y + 10); path.lineTo(10, y); path.closeSubpath();
      // The top layer is solid ink; the ones beneath have alpha 110 and 80, fading with depth.
      p.setBrush(i == 0 ? ink : QColor(255, 255, 255, 140 - i * 30)); p.drawPath(path);
    }
    break;
  case GSpeedo:
    // From -20 degrees over 220 degrees to 200, so the dial is open at the bottom and even on both
    // sides. Its rectangle is centred on (32, 36), the point where the needle and the hub start.
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap)); p.drawArc(QRectF(12, 16, 40, 40), -20 * 16, 220 * 16);
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(32, 36), QPointF(45, 24));
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawEllipse(QPointF(32, 36), 4.5, 4.5);
    break;
  case GPie:
    p.setPen(Qt::NoPen); p.setBrush(QColor(255, 255, 255, 110)); p.drawEllipse(QPointF(32, 33), 20, 20);
    // The solid part starts at the top and runs 250 degrees anticlockwise, leaving a 110-degree
    // slice where the faint full disc below shows. Disc and slice share the centre (32, 33) and
    // the radius 20.
    p.setBrush(ink); p.drawPie(QRectF(12, 13, 40, 40), 90 * 16, 250 * 16);
    break;
  case GBox:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 50));
    p.drawRect(QRectF(13, 24, 38, 28)); p.drawLine(QPointF(13, 24), QPointF(20, 14)); p.drawLine(QPointF(20, 14), QPointF(44, 14)); p.drawLine(QPointF(44, 14), QPointF(51, 24));
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(24, 38), QPointF(40, 38));
    break;
  case GScissors:
    p.setPen(mid); p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(20, 44), 7, 7); p.drawEllipse(QPointF(44, 44), 7, 7);
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(24, 38), QPointF(44, 10)); p.drawLine(QPointF(40, 38), QPointF(20, 10));
    break;
  case GPuzzle: {
    QPainterPath path;
    path.addRoundedRect(QRectF(14, 20, 30, 30), 4, 4);
    path.addEllipse(QPointF(29, 18), 6, 6); path.addEllipse(QPointF(46, 35), 6, 6);
    // simplified() merges the body and its two knobs into one outline. Under the odd-even rule the
    // places where they overlap would otherwise be left unfilled.
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawPath(path.simplified());
    break;
  }
  case GPulse: {
    QPainterPath path; path.moveTo(8, 34); path.lineTo(20, 34); path.lineTo(26, 18); path.lineTo(34, 48); path.lineTo(40, 28); path.lineTo(44, 34); path.lineTo(56, 34);
    p.setPen(QPen(ink, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); p.drawPath(path);
    break;
  }
  case GBulb:
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawEllipse(QPointF(32, 26), 13, 13);
    // The two base rings have a fixed grey so that they differ from the glass at any icon colour.
    p.drawRect(QRectF(26, 34, 12, 8)); p.setBrush(QColor(90, 90, 90)); p.drawRoundedRect(QRectF(26, 43, 12, 4), 2, 2); p.drawRoundedRect(QRectF(27, 48, 10, 4), 2, 2);
    break;
  case GCalendar:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 60)); p.drawRoundedRect(QRectF(12, 16, 40, 36), 4, 4);
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRect(QRectF(12, 16, 40, 9));
    // Six day cells in three columns and two rows: i = 4 is column 1, row 1, at (28, 40).
    for (int i = 0; i < 6; ++i) p.drawRect(QRectF(18 + (i % 3) * 10, 30 + (i / 3) * 10, 6, 6));
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(22, 11), QPointF(22, 19)); p.drawLine(QPointF(42, 11), QPointF(42, 19));
    break;
  case GHome: {
    QPainterPath path; path.moveTo(32, 12); path.lineTo(54, 32); path.lineTo(48, 32); path.lineTo(48, 52); path.lineTo(16, 52); path.lineTo(16, 32); path.lineTo(10, 32); path.closeSubpath();
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawPath(path); p.setBrush(accent); p.drawRect(QRectF(27, 38, 10, 14));
    break;
  }
  case GBubble: {
    // The tail starts at y = 40, 2 units inside the bubble, so the two shapes overlap and
    // simplified() joins them in one piece. Filling closes the open tail by itself.
    QPainterPath path; path.addRoundedRect(QRectF(10, 12, 44, 30), 8, 8); path.moveTo(20, 40); path.lineTo(18, 54); path.lineTo(32, 41);
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawPath(path.simplified());
    p.setBrush(accent); for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(22 + i * 10, 27), 3, 3);
    break;
  }
  case GMoon: {
    QPainterPath a; a.addEllipse(QPointF(30, 32), 19, 19); QPainterPath b; b.addEllipse(QPointF(40, 25), 16, 16);
    // The bite is cut out of the shape instead of being painted over in accent, so the gradient
    // behind shows through unbroken.
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawPath(a.subtracted(b));
    break;
  }
  case GWand:
    p.setPen(QPen(ink, 6, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(14, 52), QPointF(38, 28));
    // The sparkles are characters of the font, drawn in ink at two sizes; their boxes only decide
    // where each one is centred.
    drawText(p, QStringLiteral("\u2726"), QRectF(30, 6, 28, 28), ink, 24); drawText(p, QStringLiteral("\u2726"), QRectF(10, 10, 18, 18), ink, 12);
    break;
  case GDesktopGrid:
    p.setPen(Qt::NoPen); p.setBrush(ink);
    // Tiles of 10 at a pitch of 14: i = 5 is column 2, row 1, at (41, 27).
    for (int i = 0; i < 9; ++i) p.drawRoundedRect(QRectF(13 + (i % 3) * 14, 13 + (i / 3) * 14, 10, 10), 2, 2);
    break;
  case GCookie:
    // The biscuit and its chips have fixed browns, so the icon's colour changes only the
    // background.
    p.setPen(Qt::NoPen); p.setBrush(QColor(0xE8, 0xB8, 0x70)); p.drawEllipse(QPointF(32, 32), 17, 17);
    p.setBrush(QColor(0x5A, 0x38, 0x20));
    p.drawEllipse(QPointF(26, 26), 3, 3); p.drawEllipse(QPointF(38, 28), 3, 3); p.drawEllipse(QPointF(30, 39), 3, 3); p.drawEllipse(QPointF(40, 39), 2.5, 2.5);
    break;
  case GCursor: {
    QPainterPath c; c.moveTo(22, 12); c.lineTo(22, 50); c.lineTo(31, 41); c.lineTo(38, 54); c.lineTo(44, 51); c.lineTo(37, 38); c.lineTo(48, 37); c.closeSubpath();
    // The dark outline comes from accent, so the arrow keeps an edge against its own background.
    p.setPen(QPen(accent.darker(150), 2)); p.setBrush(ink); p.drawPath(c);
    break;
  }
  case GWaves: case GNote:
    if (g == GNote) {
      p.setPen(Qt::NoPen); p.setBrush(ink); p.drawEllipse(QPointF(23, 46), 7, 6); p.drawEllipse(QPointF(43, 42), 7, 6);
      p.drawRect(QRectF(27, 14, 4, 32)); p.drawRect(QRectF(47, 10, 4, 32)); p.drawPolygon(QPolygonF({QPointF(27, 14), QPointF(51, 10), QPointF(51, 17), QPointF(27, 21)}));
    } else {
      p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
      const int hs[7] = {8, 18, 28, 20, 30, 14, 8};
      // Each bar is centred on y = 32: the third, with height 28, goes from 18 to 46. Dividing by
      // 2.0 keeps this true for an odd height as well, where integer division would lose half a
      // unit.
      for (int i = 0; i < 7; ++i) p.drawLine(QPointF(14 + i * 6, 32 - hs[i] / 2.0), QPointF(14 + i * 6, 32 + hs[i] / 2.0));
    }
    break;
  case GRam:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 50)); p.drawRect(QRectF(9, 22, 46, 18));
    p.setPen(Qt::NoPen); p.setBrush(ink);
    for (int i = 0; i < 4; ++i) p.drawRect(QRectF(13 + i * 10.5, 26, 7, 10));
    // The last of the eight contacts starts at 11 + 38.5 = 49.5 and ends at 52.5, within the board
    // that spans 9 to 55.
    for (int i = 0; i < 8; ++i) p.drawRect(QRectF(11 + i * 5.5, 42, 3, 5));
    break;
  case GTower:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 50)); p.drawRoundedRect(QRectF(20, 10, 24, 44), 3, 3);
    p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(26, 18), QPointF(38, 18)); p.drawLine(QPointF(26, 24), QPointF(38, 24));
    p.setPen(Qt::NoPen); p.setBrush(QColor(120, 255, 140)); p.drawEllipse(QPointF(32, 44), 3, 3);
    break;
  case GBoard:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 40)); p.drawRect(QRectF(12, 12, 40, 40));
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRect(QRectF(18, 18, 14, 14)); p.drawRect(QRectF(36, 18, 10, 4)); p.drawRect(QRectF(36, 25, 10, 4));
    p.drawRect(QRectF(18, 38, 28, 4)); p.drawRect(QRectF(18, 45, 28, 3));
    break;
  case GMic:
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRoundedRect(QRectF(25, 10, 14, 26), 7, 7);
    // Starting at 180 degrees and running 180 anticlockwise gives the lower half of the ellipse,
    // the cradle under the microphone. It ends at y = 44, where the stand begins.
    p.setPen(QPen(ink, 3.5, Qt::SolidLine, Qt::RoundCap)); p.setBrush(Qt::NoBrush); p.drawArc(QRectF(18, 20, 28, 24), 180 * 16, 180 * 16);
    p.drawLine(QPointF(32, 44), QPointF(32, 52)); p.drawLine(QPointF(24, 53), QPointF(40, 53));
    break;
  case GLock:
    // The upper half of the ellipse ends at its middle, y = 23, which is where the two straight
    // legs take over.
    p.setPen(QPen(ink, 5)); p.setBrush(Qt::NoBrush); p.drawArc(QRectF(21, 11, 22, 24), 0, 180 * 16);
    p.drawLine(QPointF(21, 23), QPointF(21, 29)); p.drawLine(QPointF(43, 23), QPointF(43, 29));
    // Painted after the shackle so that the body, starting at y = 28, covers the ends of the legs
    // at 29.
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRoundedRect(QRectF(15, 28, 34, 25), 4, 4);
    p.setBrush(accent); p.drawEllipse(QPointF(32, 38), 4, 4); p.drawRect(QRectF(30.5, 39, 3, 8));
    break;
  case GShredder:
    p.setPen(Qt::NoPen); p.setBrush(QColor(255, 255, 255, 200)); p.drawRect(QRectF(20, 8, 24, 16));
    p.setBrush(ink); p.drawRoundedRect(QRectF(10, 24, 44, 10), 3, 3);
    // Odd strips stop 5 units earlier than even ones, at y = 49 against 54, which gives the ragged
    // lower edge.
    p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap)); for (int i = 0; i < 6; ++i) p.drawLine(QPointF(19 + i * 5.5, 38), QPointF(19 + i * 5.5, 54 - (i % 2) * 5));
    break;
  case GDisks:
    p.setPen(QPen(accent.darker(140), 1.5));
    // Painted from the lowest disk upwards, with alpha 70 and 110 and then solid ink for the top
    // one.
    for (int i = 2; i >= 0; --i) { p.setBrush(i == 0 ? ink : QColor(255, 255, 255, 150 - i * 40)); p.drawRoundedRect(QRectF(12, 14 + i * 12, 40, 12), 3, 3); }
    break;
  case GKey: break;
  case GDots:
    p.setPen(Qt::NoPen); p.setBrush(ink); for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(20 + i * 12, 32), 4.5, 4.5);
    break;
  case GPlay: {
    // The triangle is placed by its centre of gravity, not by its box: (25 + 46 + 25) / 3 = 32,
    // which looks centred in a round body.
    QPainterPath path; path.moveTo(25, 18); path.lineTo(46, 32); path.lineTo(25, 46); path.closeSubpath();
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); p.setBrush(ink); p.drawPath(path);
    break;
  }
  case GStop:
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRoundedRect(QRectF(21, 21, 22, 22), 3, 3);
    break;
  case GArrows:
    p.setPen(QPen(ink, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(14, 24), QPointF(48, 24)); p.drawLine(QPointF(40, 16), QPointF(48, 24)); p.drawLine(QPointF(40, 32), QPointF(48, 24));
    p.drawLine(QPointF(50, 42), QPointF(16, 42)); p.drawLine(QPointF(24, 34), QPointF(16, 42)); p.drawLine(QPointF(24, 50), QPointF(16, 42));
    break;
  case GTerminal:
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(16, 20), QPointF(28, 32)); p.drawLine(QPointF(28, 32), QPointF(16, 44)); p.drawLine(QPointF(32, 46), QPointF(48, 46));
    break;
  case GWrench: {
    // The tool is drawn upright around the origin and turned 45 degrees clockwise, so its head
    // ends up at the upper right.
    p.save(); p.translate(32, 32); p.rotate(45);
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRoundedRect(QRectF(-4, -6, 8, 30), 3, 3);
    // The jaw is a slot 8 units wide taken out of the round head, from above its top down to y =
    // -16. The handle starts at -6, inside the head, whose lower edge is at -2, so the two parts
    // join.
    QPainterPath head; head.addEllipse(QPointF(0, -14), 12, 12); QPainterPath cut; cut.addRect(QRectF(-4, -30, 8, 14));
    p.drawPath(head.subtracted(cut)); p.restore();
    break;
  }
  case GArchive:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 50));
    p.drawRect(QRectF(12, 14, 40, 10)); p.drawRect(QRectF(15, 24, 34, 28));
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(32, 30), QPointF(32, 45)); p.drawLine(QPointF(26, 39), QPointF(32, 45)); p.drawLine(QPointF(38, 39), QPointF(32, 45));
    break;
  case GRocket: {
    // Drawn nose up around the origin, then turned so that it flies to the upper right. All
    // coordinates up to restore() are relative to the cell's middle.
    p.save(); p.translate(32, 32); p.rotate(45);
    QPainterPath body; body.moveTo(0, -24); body.cubicTo(9, -14, 9, 4, 7, 12); body.lineTo(-7, 12); body.cubicTo(-9, 4, -9, -14, 0, -24); body.closeSubpath();
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawPath(body);
    p.drawPolygon(QPolygonF({QPointF(-7, 2), QPointF(-14, 14), QPointF(-7, 12)}));
    p.drawPolygon(QPolygonF({QPointF(7, 2), QPointF(14, 14), QPointF(7, 12)}));
    p.setBrush(accent); p.drawEllipse(QPointF(0, -8), 3.5, 3.5);
    // The flame's yellow is fixed, so it stays apart from both the ink body and the accent window.
    p.setBrush(QColor(255, 214, 90)); p.drawPolygon(QPolygonF({QPointF(-5, 14), QPointF(5, 14), QPointF(0, 25)}));
    p.restore();
    break;
  }
  case GSplit: case GJoin: {
    const bool split = g == GSplit;
    // The gap is shared out evenly: split, the halves cover x = 16 to 28 and 36 to 48; joined,
    // they meet at 32. The arrows below point outwards or inwards to match.
    const qreal gap = split ? 8 : 0;
    p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); p.setBrush(QColor(255, 255, 255, 70));
    p.drawRect(QRectF(20 - gap / 2, 14, 12, 26)); p.drawRect(QRectF(32 + gap / 2, 14, 12, 26));
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (split) {
      p.drawLine(QPointF(14, 48), QPointF(24, 48)); p.drawLine(QPointF(14, 48), QPointF(19, 44)); p.drawLine(QPointF(14, 48), QPointF(19, 52));
      p.drawLine(QPointF(40, 48), QPointF(50, 48)); p.drawLine(QPointF(50, 48), QPointF(45, 44)); p.drawLine(QPointF(50, 48), QPointF(45, 52));
    } else {
      p.drawLine(QPointF(14, 48), QPointF(27, 48)); p.drawLine(QPointF(27, 48), QPointF(22, 44)); p.drawLine(QPointF(27, 48), QPointF(22, 52));
      p.drawLine(QPointF(37, 48), QPointF(50, 48)); p.drawLine(QPointF(37, 48), QPointF(42, 44)); p.drawLine(QPointF(37, 48), QPointF(42, 52));
    }
    break;
  }
  case GUnlock:
    // Higher and further right than in the closed lock: only the right leg gets a straight piece,
    // and it comes down at x = 51, beside the body that ends at 47. The left end hangs free above
    // the body, so the lock reads as open.
    p.setPen(QPen(ink, 5)); p.setBrush(Qt::NoBrush); p.drawArc(QRectF(29, 9, 22, 24), 0, 180 * 16);
    p.drawLine(QPointF(51, 21), QPointF(51, 27));
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRoundedRect(QRectF(13, 28, 34, 25), 4, 4);
    p.setBrush(accent); p.drawEllipse(QPointF(30, 38), 4, 4); p.drawRect(QRectF(28.5, 39, 3, 8));
    break;
  case GMail:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 60)); p.drawRoundedRect(QRectF(10, 17, 44, 30), 3, 3);
    p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(12, 20), QPointF(32, 35)); p.drawLine(QPointF(32, 35), QPointF(52, 20));
    break;
  case GSignIn:
    p.setPen(mid); p.setBrush(Qt::NoBrush);
    { QPainterPath door; door.moveTo(32, 12); door.lineTo(50, 12); door.lineTo(50, 52); door.lineTo(32, 52); p.drawPath(door); }
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arrow comes in through the side of the door frame that was left open, the frame's path
    // being neither closed nor filled.
    p.drawLine(QPointF(12, 32), QPointF(38, 32)); p.drawLine(QPointF(29, 23), QPointF(38, 32)); p.drawLine(QPointF(29, 41), QPointF(38, 32));
    break;
  case GKeyboard:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 50)); p.drawRoundedRect(QRectF(8, 18, 48, 28), 4, 4);
    p.setPen(Qt::NoPen); p.setBrush(ink);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 6; ++c) p.drawRect(QRectF(13 + c * 6.6, 23 + r * 7, 4.5, 4.5));
    p.drawRect(QRectF(19, 37, 26, 4.5));
    break;
  case GMouse: case GMouseWheel:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 50)); p.drawRoundedRect(QRectF(20, 10, 24, 42), 12, 12);
    p.drawLine(QPointF(20, 28), QPointF(44, 28)); p.drawLine(QPointF(32, 10), QPointF(32, 28));
    if (g == GMouseWheel) {
      // The wheel sits on the line between the two buttons and covers part of it, so it must come
      // after that line.
      p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRoundedRect(QRectF(29, 14, 6, 11), 3, 3);
      p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawLine(QPointF(52, 16), QPointF(55, 12)); p.drawLine(QPointF(55, 12), QPointF(58, 16));
      p.drawLine(QPointF(52, 40), QPointF(55, 44)); p.drawLine(QPointF(55, 44), QPointF(58, 40));
    }
    break;
  case GIdCard:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 50)); p.drawRoundedRect(QRectF(9, 15, 46, 34), 4, 4);
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawEllipse(QPointF(22, 28), 5, 5); p.drawChord(QRectF(14, 34, 16, 14), 0, 180 * 16);
    p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(34, 26), QPointF(48, 26)); p.drawLine(QPointF(34, 33), QPointF(48, 33)); p.drawLine(QPointF(34, 40), QPointF(44, 40));
    break;
  case GDesktopScreen:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 50)); p.drawRoundedRect(QRectF(9, 12, 46, 32), 3, 3);
    p.drawLine(QPointF(32, 44), QPointF(32, 51)); p.drawLine(QPointF(22, 52), QPointF(42, 52));
    p.setPen(Qt::NoPen); p.setBrush(ink);
    for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(14, 16 + i * 8.5, 6, 6), 1.5, 1.5);
    break;
  case GTaskbar: case GTray: case GSuperbar:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 40)); p.drawRoundedRect(QRectF(8, 12, 48, 40), 3, 3);
    // The bar along the bottom of the screen is shared by the three variants; what is drawn on it
    // afterwards, in accent, tells them apart.
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRect(QRectF(9, 41, 46, 10));
    p.setBrush(accent);
    if (g == GTaskbar) { p.drawRect(QRectF(12, 43, 6, 6)); p.drawRect(QRectF(21, 43, 6, 6)); p.drawRect(QRectF(30, 43, 6, 6)); }
    else if (g == GTray) { for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(36 + i * 6, 46), 2.2, 2.2); p.setBrush(ink); p.drawRoundedRect(QRectF(34, 24, 20, 13), 3, 3); }
    else { p.drawRoundedRect(QRectF(17, 42, 8, 8), 2, 2); p.drawRoundedRect(QRectF(28, 42, 8, 8), 2, 2); p.drawRoundedRect(QRectF(39, 42, 8, 8), 2, 2); }
    break;
  case GThumbs:
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
      const QRectF r(12 + (i % 2) * 21, 12 + (i / 2) * 21, 18, 18);
      p.setBrush(ink); p.drawRoundedRect(r, 2, 2);
      // The hill is built from the tile's own corners, so it follows the tile: for i = 0 the
      // corners are (14, 28), (21, 20) and (28, 28). QRectF gives the true lower right corner,
      // without the one-pixel offset of the integer QRect.
      p.setBrush(accent); p.drawPolygon(QPolygonF({r.bottomLeft() + QPointF(2, -2), r.center() + QPointF(0, -1), r.bottomRight() + QPointF(-2, -2)}));
    }
    break;
  case GTag: {
    QPainterPath tag; tag.moveTo(12, 14); tag.lineTo(32, 14); tag.lineTo(52, 34); tag.lineTo(34, 52); tag.lineTo(12, 32); tag.closeSubpath();
    p.setPen(Qt::NoPen); p.setBrush(ink); QPainterPath hole; hole.addEllipse(QPointF(22, 24), 4, 4);
    // The hole is taken out of the tag, so the background shows through it.
    p.drawPath(tag.subtracted(hole));
    break;
  }
  case GWall:
    p.setPen(QPen(accent.darker(140), 2)); p.setBrush(ink);
    for (int r = 0; r < 4; ++r)
      for (int c = -1; c < 3; ++c) {
        // Bricks are 15 wide at a pitch of 16, and odd rows are shifted by half a pitch. Column -1
        // exists for those rows: in row 1 it starts at x = 2 and supplies the cut brick at the
        // left edge.
        const qreal x = 10 + c * 16 + (r % 2) * 8;
        QRectF b(qMax<qreal>(10, x), 12 + r * 10, 0, 9);
        // setRight moves only the right side, so the brick is trimmed to the wall from 10 to 54.
        // In row 0 the last brick would reach from 42 to 57 and is cut to 54.
        b.setRight(qMin<qreal>(54, x + 15));
        // Drops bricks that lie outside the wall or are mere slivers. In row 0 column -1 would end
        // at 9 but is held to start at 10, a width of -1, and is skipped; in row 1 it keeps a
        // width of 7 and is drawn.
        if (b.width() > 2) p.drawRect(b);
      }
    break;
  case GBubbleText: {
    QPainterPath path; path.addRoundedRect(QRectF(9, 11, 46, 32), 8, 8); path.moveTo(18, 41); path.lineTo(16, 54); path.lineTo(30, 42);
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawPath(path.simplified());
    p.setPen(QPen(accent, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(17, 21), QPointF(47, 21)); p.drawLine(QPointF(17, 28), QPointF(47, 28)); p.drawLine(QPointF(17, 35), QPointF(36, 35));
    break;
  }
  case GTiles:
    p.setPen(Qt::NoPen); p.setBrush(ink);
    p.drawRect(QRectF(10, 14, 20, 16)); p.drawRect(QRectF(33, 14, 21, 16));
    p.setBrush(QColor(255, 255, 255, 170)); p.drawRect(QRectF(10, 33, 9, 16)); p.drawRect(QRectF(21, 33, 9, 16));
    p.setBrush(ink); p.drawRect(QRectF(33, 33, 21, 16));
    break;
  case GWin11:
    p.setPen(Qt::NoPen); p.setBrush(ink);
    for (int i = 0; i < 4; ++i) p.drawRoundedRect(QRectF(14 + (i % 2) * 19, 14 + (i / 2) * 19, 17, 17), 2.5, 2.5);
    break;
  case GGamepad: {
    QPainterPath pad; pad.addRoundedRect(QRectF(8, 20, 48, 24), 12, 12);
    pad.addEllipse(QPointF(18, 42), 8, 8); pad.addEllipse(QPointF(46, 42), 8, 8);
    // Merges the body with its two grips, whose overlaps would otherwise stay unfilled under the
    // odd-even rule.
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawPath(pad.simplified());
    p.setBrush(accent); p.drawRect(QRectF(14, 30, 12, 4)); p.drawRect(QRectF(18, 26, 4, 12));
    p.drawEllipse(QPointF(42, 29), 2.6, 2.6); p.drawEllipse(QPointF(48, 35), 2.6, 2.6);
    break;
  }
  case GBook:
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRoundedRect(QRectF(15, 10, 34, 44), 3, 3);
    p.setBrush(accent.darker(115)); p.drawRect(QRectF(19, 10, 3, 44));
    drawText(p, QStringLiteral("?"), QRectF(22, 12, 26, 38), accent, 26);
    break;
  case GCube: {
    // The corners are named once and shared by the three faces, so neighbouring faces meet
    // exactly. c is the front corner where all three come together.
    const QPointF top(32, 10), l(13, 20), r(51, 20), c(32, 30), bl(13, 44), br(51, 44), b(32, 54);
    p.setPen(QPen(accent.darker(140), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink); p.drawPolygon(QPolygonF({top, r, c, l}));
    // The side faces have alpha 170 and 110 against the solid top, which gives the shading that
    // makes the shape look solid.
    p.setBrush(QColor(255, 255, 255, 170)); p.drawPolygon(QPolygonF({l, c, b, bl}));
    p.setBrush(QColor(255, 255, 255, 110)); p.drawPolygon(QPolygonF({c, r, br, b}));
    break;
  }
  case GExplorer: case GAppWindow:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 40)); p.drawRoundedRect(QRectF(9, 12, 46, 40), 3, 3);
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRect(QRectF(10, 13, 44, 8));
    if (g == GExplorer) {
      QPainterPath f; f.moveTo(19, 27); f.lineTo(27, 27); f.lineTo(30, 30); f.lineTo(45, 30); f.lineTo(45, 46); f.lineTo(19, 46); f.closeSubpath();
      p.setBrush(QColor(255, 214, 90)); p.drawPath(f);
    } else {
      p.setBrush(ink); p.drawRect(QRectF(15, 27, 12, 19)); p.drawRect(QRectF(31, 27, 18, 8)); p.drawRect(QRectF(31, 38, 18, 8));
    }
    break;
  case GLaptop:
    p.setPen(mid); p.setBrush(QColor(255, 255, 255, 50)); p.drawRoundedRect(QRectF(14, 14, 36, 24), 2.5, 2.5);
    { p.setPen(Qt::NoPen); p.setBrush(ink); QPainterPath base; base.moveTo(8, 42); base.lineTo(56, 42); base.lineTo(52, 49); base.lineTo(12, 49); base.closeSubpath(); p.drawPath(base); }
    break;
  case GSearchPlus:
    p.setPen(QPen(ink, 5, Qt::SolidLine, Qt::RoundCap)); p.setBrush(Qt::NoBrush); p.drawEllipse(QPointF(28, 28), 14, 14);
    p.setPen(QPen(ink, 7, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(39, 39), QPointF(51, 51));
    // The plus is centred on the lens at (28, 28) and reaches 7 units each way, half the lens
    // radius.
    p.setPen(QPen(ink, 3.5, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(21, 28), QPointF(35, 28)); p.drawLine(QPointF(28, 21), QPointF(28, 35));
    break;
  case GAuto:
    p.setPen(QPen(ink, 4.5, Qt::SolidLine, Qt::RoundCap)); p.setBrush(Qt::NoBrush);
    // From 30 degrees over 300 to 330, so the ring is open at the right; the arrow head that
    // follows sits at the arc's start, near (50, 21.5).
    p.drawArc(QRectF(11, 11, 42, 42), 30 * 16, 300 * 16);
    { p.setPen(Qt::NoPen); p.setBrush(ink); QPainterPath head; head.moveTo(52, 12); head.lineTo(54, 27); head.lineTo(41, 20); head.closeSubpath(); p.drawPath(head); }
    drawText(p, QStringLiteral("A"), QRectF(14, 14, 36, 36), ink, 22);
    break;
  case GBroom:
    p.save(); p.translate(32, 32); p.rotate(35);
    p.setPen(QPen(ink, 4.5, Qt::SolidLine, Qt::RoundCap)); p.drawLine(QPointF(0, -26), QPointF(0, 2));
    p.setPen(Qt::NoPen); p.setBrush(ink);
    { QPainterPath head; head.moveTo(-8, 2); head.lineTo(8, 2); head.lineTo(13, 22); head.lineTo(-13, 22); head.closeSubpath(); p.drawPath(head); }
    // Five lines in accent over the ink head, fanning out downwards: for i = 2 from x = 6.4 to
    // 9.2. They are drawn in the turned coordinates and so must come before restore().
    p.setPen(QPen(accent, 1.6)); for (int i = -2; i <= 2; ++i) p.drawLine(QPointF(i * 3.2, 8), QPointF(i * 4.6, 21));
    p.restore();
    break;
  case GToolbox:
    p.setPen(mid); p.setBrush(Qt::NoBrush); p.drawRoundedRect(QRectF(24, 12, 16, 10), 3, 3);
    p.setPen(Qt::NoPen); p.setBrush(ink); p.drawRoundedRect(QRectF(9, 20, 46, 32), 4, 4);
    p.setBrush(accent); p.drawRect(QRectF(9, 32, 46, 3)); p.drawRoundedRect(QRectF(28, 29, 8, 9), 2, 2);
    break;
  case GDish:
    p.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap)); p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(12, 18, 30, 30), 200 * 16, 180 * 16); p.drawLine(QPointF(27, 33), QPointF(40, 20));
    p.drawArc(QRectF(34, 8, 22, 22), 0, 90 * 16); p.drawArc(QRectF(38, 12, 14, 14), 0, 90 * 16);
    p.drawLine(QPointF(27, 48), QPointF(27, 54)); p.drawLine(QPointF(18, 55), QPointF(36, 55));
    break;
  }
}

// Paints the body behind the glyph, in cell coordinates. The painter comes out with whichever pen
// and brush were used last, so the next step cannot count on defaults.
void drawBackground(QPainter& p, Shape shape, QRgb color) {
  const QColor base = QColor::fromRgba(color);
  // The gradient is tied to the cell, not to the shape, so all bodies go from light to dark over
  // the same height.
  QLinearGradient grad(0, 4, 0, 60);
  grad.setColorAt(0, base.lighter(118));
  grad.setColorAt(1, base.darker(112));
  p.setPen(QPen(base.darker(135), 1.2));
  p.setBrush(grad);
  switch (shape) {
  // The rectangle ends at 59.5; with half of the 1.2 pen outside it the outline covers about 3.9
  // to 60.1, so it is not clipped at the cell's edge.
  case Tile: p.drawRoundedRect(QRectF(4.5, 4.5, 55, 55), 13, 13); break;
  case Circle: p.drawEllipse(QRectF(4.5, 4.5, 55, 55)); break;
  case Triangle: {
    // The straight sides are joined by short quadratic curves, with the control points near the
    // corners, which rounds the three tips.
    QPainterPath path; path.moveTo(32, 5); path.quadTo(35, 5, 37, 9); path.lineTo(59, 52); path.quadTo(61, 58, 55, 59);
    path.lineTo(9, 59); path.quadTo(3, 58, 5, 52); path.lineTo(27, 9); path.quadTo(29, 5, 32, 5); path.closeSubpath();
    p.drawPath(path);
    break;
  }
  // Nothing is drawn, and the highlight below is skipped too, so the cell stays transparent around
  // the glyph.
  case Bare: break;
  }
  // A soft highlight on the upper half gives the set one consistent light source.
  if (shape == Tile || shape == Circle) {
    // White fades from alpha 70 to nothing at y = 34. On a tile it fills a rounded rectangle set
    // in from the edge; on a circle it fills the chord from 20 to 160 degrees, which ends at about
    // y = 22.
    QLinearGradient gloss(0, 4, 0, 34);
    gloss.setColorAt(0, QColor(255, 255, 255, 70));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    if (shape == Tile) p.drawRoundedRect(QRectF(6, 6, 52, 28), 11, 11);
    else p.drawChord(QRectF(7, 6, 50, 50), 20 * 16, 140 * 16);
  }
}

} // namespace

// Never returns null: an index without a row gives an empty string. The text is a literal owned by
// the program, so callers can keep the pointer but must not free it.
const char* StripeIconName(int index) {
  const Icon* i = lookup(index);
  return i ? i->name : "";
}

// Renders one cell into an image of its own. It accepts any index, because an unknown one gets the
// placeholder instead of an error.
QImage StripeIcon(int index) {
  // Premultiplied alpha is the form in which QPainter blends translucent layers most directly; the
  // result is converted to plain ARGB on the way out.
  QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels. The drawing leaves parts of the cell untouched, so they
  // have to be made transparent first.
  img.fill(0);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const Icon* icon = lookup(index);
  if (!icon) {
    // Unused cells: a quiet placeholder so a wrong index is visible but not alarming.
    p.setPen(QPen(QColor(160, 168, 178), 2, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(8, 8, 48, 48), 10, 10);
    // Painting is closed before the image is read for the conversion, here and at the normal exit.
    p.end();
    // The same format as at the normal exit, so callers need not tell a placeholder from a real
    // icon by its format.
    return img.convertToFormat(QImage::Format_ARGB32);
  }
  drawBackground(p, icon->shape, icon->color);
  const bool bare = icon->shape == Bare;
  // White would have no body to stand out from on a bare icon, so there the glyph takes the icon's
  // own colour.
  const QColor ink = bare ? QColor::fromRgba(icon->color) : QColor(Qt::white);
  // A triangle has its room at the bottom, so the glyph moves down by 4: the exclamation mark goes
  // from about 21 to 50.5 to about 25 to 54.5. It has to come after drawBackground, or the
  // triangle would move as well.
  if (icon->shape == Triangle) p.translate(0, 4);
  drawGlyph(p, icon->glyph, icon->text, ink, QColor::fromRgba(icon->color), bare);
  p.end();
  return img.convertToFormat(QImage::Format_ARGB32);
}

// Builds the whole strip afresh on each call, with the cell for index i at x = 64 * i. A row of
// the table shows up only if its index is below StripeCellCount; the highest index in use is 265.
QImage StripePicture() {
  QImage stripe(64 * StripeCellCount, 64, QImage::Format_ARGB32);
  stripe.fill(0);
  QPainter p(&stripe);
  // Source mode copies each cell's pixels, alpha included, instead of blending them with what is
  // there, so a cell in the strip matches what StripeIcon returned.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  // Runs over all cell numbers and not over the table, so the gaps between indices are filled with
  // placeholders and later cells keep their places.
  for (int i = 0; i < StripeCellCount; ++i) p.drawImage(64 * i, 0, StripeIcon(i));
  p.end();
  return stripe;
}
