// The OEM information: oeminfo.ini and oemlogo.bmp in the system folder on XP, the registry's
// OEMInformation from Vista on. Defaults never reset it.
#include "tweaks/tw/nogui_TweakRowKit.h"
#include "tweaks/tw/nogui_TweakRows.h"

#include "foundation/quib_INI.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "platform/AtomicFile.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "tweaks/framework/nogui_TweakWrites.h"

namespace TW = TweakWrites;
using namespace TweakRowKit;

namespace TweakRows {

namespace {

// Moves the maker, model, support text and logo between the page's controls and the place where
// Windows keeps them. getOem and setOem both branch on the major version: below 6 they work on the
// two files, otherwise on two registry values. One row stands for all four controls, so they are
// read and applied together. The ini file is built anew from the controls alone, so getOem has to
// fill them before setOem runs, or the old texts are lost.
const QString kOemKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\OEMInformation");

QString iniFile() { return quib_apptools2::SystemFolder + QStringLiteral("\\oeminfo.ini"); }
QString logoFile() { return quib_apptools2::SystemFolder + QStringLiteral("\\oemlogo.bmp"); }

void getOem(TTweakSettings& s, const TTweakRow&, bool) {
  TTweakControl& maker = s[QStringLiteral("Edit_Oem1")];
  TTweakControl& model = s[QStringLiteral("Edit_Oem2")];
  TTweakControl& memo = s[QStringLiteral("Memo_OEM")];
  TTweakControl& logo = s[QStringLiteral("Image_Oemlogo")];
  // Emptied first because the code below assigns only what it finds and may return early. Text
  // from a previous read would otherwise stay.
  maker.text.clear();
  model.text.clear();
  memo.text.clear();
  logo.text.clear();
  const bool xp = s.major < 6;
  memo.enabled = memo.visible = logo.visible = xp;
  if (win::FileExists(logoFile()))
    logo.text = logoFile();
  if (xp) {
    if (!win::FileExists(iniFile()))
      return;
    const QString m = quib_INI::Ini_ReadString(iniFile(), QStringLiteral("General"), QStringLiteral("Manufacturer"));
    const QString n = quib_INI::Ini_ReadString(iniFile(), QStringLiteral("General"), QStringLiteral("Model"));
    if (!m.isEmpty())
      maker.text = m;
    if (!n.isEmpty())
      model.text = n;
    QStringList lines;
    // Everything after the first "=" is kept, so "Line1=a=b" gives "a=b". The key names are
    // dropped, as setOem numbers the lines again.
    for (const QString& entry : quib_INI::Ini_ReadSectionValues(iniFile(), QStringLiteral("Support Information")))
      lines << entry.section(QLatin1Char('='), 1);
    memo.text = lines.join(QLatin1Char('\n'));
    return;
  }
  const QString m = TW::Text({HKLM, kOemKey, QStringLiteral("Manufacturer")});
  const QString n = TW::Text({HKLM, kOemKey, QStringLiteral("Model")});
  if (!m.isEmpty())
    maker.text = m;
  if (!n.isEmpty())
    model.text = n;
}

void setOem(TTweakSettings& s, const TTweakRow&) {
  const QString maker = s[QStringLiteral("Edit_Oem1")].text;
  const QString model = s[QStringLiteral("Edit_Oem2")].text;
  if (s.major >= 6) {
    for (const auto& [name, text] : {std::pair{QStringLiteral("Manufacturer"), maker}, std::pair{QStringLiteral("Model"), model}})
      TW::Rewrite(s.backupfile, {HKLM, kOemKey, name}, [&](win::HKEY root, const QString& key, const QString& n) {
        // The type must be read before the value is deleted, since afterwards there is nothing
        // left to ask. An empty text ends with the deletion, so no empty value remains.
        const win::DWORD oldType = TW::TypeOf(root, key, n);
        quib_REG::Reg_DeleteValue(root, key, n);
        if (!text.isEmpty())
          TW::PutText(root, key, n, text, oldType);
      });
    return;
  }
  // The picture: a new file is copied in, none moves the old one to the Recycle Bin.
  const QString picture = s[QStringLiteral("Image_Oemlogo")].text;
  // Done before the replace or the recycling, because a read-only attribute can block either on
  // Windows.
  win::SetFileAttributesW(logoFile(), win::FILE_ATTRIBUTE_NORMAL);
  if (!picture.isEmpty()) {
    QByteArray data;
    // getOem puts the logo's own path in the control, so an unchanged picture compares equal and
    // is not copied onto itself. A picture that cannot be read leaves the old logo in place.
    if (picture.compare(logoFile(), Qt::CaseInsensitive) != 0 && platform::FileOps::readAll(picture, &data))
      platform::AtomicFile::replace(platform::WinPath::toHost(logoFile()), data, true);
  } else if (win::FileExists(logoFile())) {
    quib_files::File_Recycle(logoFile());
  }
  // Nothing to say and no file: none is made.
  if (maker.isEmpty() && model.isEmpty() && s[QStringLiteral("Memo_OEM")].text.isEmpty() && !win::FileExists(iniFile()))
    return;
  // The file is replaced as a whole, so a failed write leaves the old one.
  QByteArray ini = "[General]\r\nManufacturer=" + maker.toLocal8Bit() + "\r\nModel=" + model.toLocal8Bit() +
                   "\r\n[Support Information]\r\n";
  const QStringList lines = s[QStringLiteral("Memo_OEM")].text.split(QLatin1Char('\n'));
  // Only an empty last line is dropped: "a", "b" and a final line break give Line1 and Line2. An
  // empty line in between keeps its number, so "a", "", "b" give Line1 to Line3.
  for (int i = 0; i < lines.size(); ++i)
    if (!(i == lines.size() - 1 && lines[i].isEmpty()))
      ini += "Line" + QByteArray::number(i + 1) + '=' + lines[i].toLocal8Bit() + "\r\n";
  win::SetFileAttributesW(iniFile(), win::FILE_ATTRIBUTE_NORMAL);
  platform::AtomicFile::replace(platform::WinPath::toHost(iniFile()), ini, true);
}

} // namespace

void AddOem(QList<TTweakRow>& t) {
  // The row hangs on the maker field and names the other three controls through Uses. Key and
  // value name are empty because the data has no single place.
  t << row("OEM", "Edit_Oem1", Ctl::Edit, HKLM, "", "", Read::Custom, kRead, Kind::Custom, {}).Uses("Edit_Oem2|Memo_OEM|Image_Oemlogo").Own(getOem, setOem);
}

} // namespace TweakRows
