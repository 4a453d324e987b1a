/*
 * Builds the language menu from nLang3's parallel lists and supplies captions and flag pictures
 * for it. For each list index Lang_BuildMenu takes the caption from LanguageName and the picture
 * from the file that FindFlagFile names, then makes the white of that picture transparent.
 * DrawFlag paints flags in the same 16 x 16 format with a pure white margin, but the menu itself
 * does not call it.
 */
#include "foundation/LangMenu.h"

#include "foundation/global.h"
#include "foundation/MachinePictures.h"
#include "foundation/ProjectMessages.h"
#include "foundation/nLang3.h"
#include "platform/Machine.h"
#include "platform/MachineFiles.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QActionGroup>
#include <QBitmap>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace LangMenu {

// For "de-at" this tries de-at.bmp, then de-de.bmp, then the first de-*.bmp in the order the
// folder is listed. The result is a Windows path, so a caller converts it with toHost before
// opening it.
QString FindFlagFile(const QString& code) {
  const QString folder = platform::Machine::appFolderWindowsPath() + QStringLiteral("\\Flags");
  const QString lang = code.section(QLatin1Char('-'), 0, 0);
  const QStringList names = {code + QStringLiteral(".bmp"),
                             lang + QLatin1Char('-') + lang + QStringLiteral(".bmp")};
  for (const QString& name : names) {
    const QString windows = folder + QLatin1Char('\\') + name;
    struct stat st {};
    if (platform::MachineFiles::statHost(platform::WinPath::toHost(windows), &st) && S_ISREG(st.st_mode))
      return windows;
  }
  QList<platform::MachineFiles::Entry> entries;
  if (!platform::MachineFiles::listHostFolder(platform::WinPath::toHost(folder), &entries))
    return {};
  const QString mask = lang + QStringLiteral("-*.bmp");
  for (const platform::MachineFiles::Entry& e : entries) {
    const QString name = QFile::decodeName(e.name);
    // The regular-file test keeps a folder whose name fits the mask from being taken for a
    // picture.
    if (S_ISREG(e.st.st_mode) && platform::FileOps::matchesMask(name, mask))
      return folder + QLatin1Char('\\') + name;
  }
  return {};
}

QImage DrawFlag(const QString& code) {
  const QString c = code.toLower();
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  // Every flag is 16 x 9 (near the 3:5 .. 10:19 shapes of the real ones), rows 4..12; the
  // pure white margin is the transparent colour, so the flags' own white is a shade darker.
  const int top = 4, height = 9;
  const QColor white(250, 250, 250);
  if (c == QLatin1String("de-de") || c == QLatin1String("de")) {
    // Three stripes of three rows each fill the nine rows exactly: 4 to 6, 7 to 9 and 10 to 12.
    const QColor stripes[] = {QColor(0, 0, 0), QColor(221, 0, 0), QColor(255, 206, 0)};
    for (int i = 0; i < 3; ++i)
      p.fillRect(0, top + 3 * i, 16, 3, stripes[i]);
  } else if (c == QLatin1String("en-us")) {
    // Nine stripes, red at top and bottom; the canton covers the upper five.
    for (int row = 0; row < height; ++row)
      p.fillRect(0, top + row, 16, 1, row % 2 == 0 ? QColor(178, 34, 52) : white);
    // Painted over the stripes, so it has to follow them. The dots sit at x 1, 3, 5 in its rows 1
    // and 3 and at x 2, 4 in row 2, which leaves columns 0 and 6 and rows 0 and 4 blue.
    p.fillRect(0, top, 7, 5, QColor(60, 59, 110));
    // Stars as single dots in staggered rows, each one ringed by blue.
    for (int y = 1; y <= 3; ++y)
      for (int x = (y % 2 == 1) ? 1 : 2; x <= 5; x += 2)
        p.fillRect(x, top + y, 1, 1, white);
  } else if (c == QLatin1String("en-gb") || c == QLatin1String("en")) {
    p.fillRect(0, top, 16, height, QColor(1, 33, 105));
    // The order makes the layers: diagonals first, then the white cross over them, then the red
    // one. The upright white bar covers x 6 to 9 and the red one x 7 to 8, so one white column
    // remains on either side.
    p.setPen(QPen(white, 2));
    p.drawLine(0, top, 15, top + height - 1);
    p.drawLine(0, top + height - 1, 15, top);
    p.setPen(Qt::NoPen);
    p.fillRect(6, top, 4, height, white);
    p.fillRect(0, top + 3, 16, 3, white);
    p.fillRect(7, top, 2, height, QColor(200, 16, 46));
    p.fillRect(0, top + 4, 16, 1, QColor(200, 16, 46));
  } else {
    return {};
  }
  // Ends painting before the image is handed out, so no painter is still active on it.
  p.end();
  return image;
}

// A blank translation counts as missing. For id 1031 the message looked up is
// MESSAGE_LANGUAGENAME_1031.
QString LanguageName(win::LANGID langId) {
  // Named in the interface's language where its file names it, else as the system names it.
  const QString* named = ProjectMessages::FindMessage(QStringLiteral("MESSAGE_LANGUAGENAME_") + QString::number(langId));
  return named && !named->trimmed().isEmpty() ? *named : nLang3::Get_LanguageDisplayName(langId);
}

} // namespace LangMenu

void Lang_BuildMenu(QMenu* parent, QList<QImage>* imageList) {
  if (!parent)
    return;
  // The menu owns the group, and exclusiveness is what turns the checkable items into radio items.
  auto* group = new QActionGroup(parent);
  group->setExclusive(true);
  for (int i = 0; i < nLang3::LangList_Codes.size(); ++i) {
    const QString code = nLang3::LangList_Codes[i];
    // toInt yields 0 for text that is not a number; such a file still gets an item, captioned with
    // its file name.
    const int id = nLang3::LangList_Ids[i].toInt();
    QString caption = id ? LangMenu::LanguageName(win::LANGID(id)) : QString();
    if (id == 0)
      caption = QStringLiteral("Unknown Language (") + nLang3::LangList_Files[i] + QLatin1Char(')');
    QAction* item = parent->addAction(caption);
    // Counting from 1 keeps the first language apart from an action without data, whose value
    // reads as 0. Subtract 1 before indexing the lists.
    item->setData(i + 1);
    item->setCheckable(true);
    item->setActionGroup(group);
    // If two files share the chosen id, the exclusive group leaves the later one checked.
    item->setChecked(id == global::LanguageId.load());

    const QString flag = LangMenu::FindFlagFile(code);
    QImage image;
    if (!flag.isEmpty())
      image = MachinePictures::Picture(platform::WinPath::toHost(flag));
    if (image.isNull() || !imageList)
      continue;
    // The format needs an alpha channel, or the 0 written below would show as black. The default
    // scaling does not blend pixels, so pure white stays exact and the comparison finds it.
    image = image.scaled(16, 16).convertToFormat(QImage::Format_ARGB32);
    // White is the transparent colour of the flag bitmaps.
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF)
          image.setPixel(x, y, 0);
    imageList->append(image);
    // The position in the image list, not in the language list: starting from an empty list, if
    // the second language has no flag, the third gets index 1.
    item->setProperty("ImageIndex", int(imageList->size()) - 1);
    item->setIcon(QIcon(QPixmap::fromImage(image)));
  }
}
