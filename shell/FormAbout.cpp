/*
 * Fills a fixed-size about box in its constructor and answers its clicks and the Enter key. The
 * controls are made first with their German design texts and are then translated and skinned as a
 * whole; whatever depends on the final texts, such as the product name, the version line and the
 * width of the OK button, is worked out after that. Both links go through openTarget, which passes
 * product, version and language along, while OK and Enter end in accept(). RegisterExport hands
 * the translators' export a factory for a box without a parent.
 */
#include "shell/FormAbout.h"

#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton2.h"
#include "foundation/TranslatorExport.h"
#include "foundation/WindowSkinning.h"
#include "foundation/LangChoice.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/global.h"
#include "foundation/nLang3.h"
#include "foundation/stripeskins.h"
#include "shell/vnt_inet2.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace {

// The product picture: the program's emblem on a soft gradient.
QImage productPicture(const QSize& size) {
  // A new QImage holds undefined pixels. The gradient fill below covers the whole picture, so no
  // separate clearing is needed as long as that fill stays first.
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, QColor(0x1E, 0x78, 0xD2));
  g.setColorAt(1, QColor(0x12, 0x3C, 0x6E));
  p.fillRect(img.rect(), g);
  if (MainStripe) {
    // The emblem is 64 px high and centred: in a picture 120 px high it starts at (120 - 64) / 2 =
    // 28. Without a stripe the picture keeps just the gradient and the name.
    const QImage emblem = MainStripe->GetOnePngImage(64, 60, false, 1.0f);
    p.drawImage(QPoint(24, (size.height() - 64) / 2), emblem);
  }
  QFont f(u"Segoe UI"_s);
  f.setPixelSize(26);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  // The name stands on the bottom of a box that ends at height / 2 + 8, which is 68 for a height
  // of 120. That leaves it just above the slogan label, which starts at y = 72.
  p.drawText(QRect(104, 0, size.width() - 110, size.height() / 2 + 8), Qt::AlignLeft | Qt::AlignBottom,
             global::ProductCaption.get());
  return img;
}

} // namespace

TForm_About::TForm_About(QWidget* parent) : QDialog(parent) {
  setObjectName(u"Form_About"_s);
  FormTranslation::SetTag(this, 1);
  setWindowTitle(u"Über diese Software"_s);
  setFixedSize(520, 360);
  setAutoFillBackground(true);
  setPalette(QPalette(Qt::white));

  Image2 = new TImage(this);
  Image2->setObjectName(u"Image2"_s);
  Image2->setGeometry(0, 0, width(), 120);
  Image2->setPicture(productPicture(Image2->size()));
  // The line under the product name is a text of the language file, so it lies over the picture.
  Label_Slogan = new QLabel(u"Wartung und Optimierung für Windows"_s, this);
  Label_Slogan->setObjectName(u"Label_Slogan"_s);
  FormTranslation::SetTag(Label_Slogan, 1);
  Label_Slogan->setGeometry(104, 72, width() - 110, 24);
  QFont sf(u"Segoe UI"_s);
  sf.setPixelSize(14);
  Label_Slogan->setFont(sf);
  Label_Slogan->setStyleSheet(u"color: #DDE8F4; background: transparent;"_s);

  Label_Version = new QLabel(this);
  Label_Version->setObjectName(u"Label_Version"_s);
  FormTranslation::SetTag(Label_Version, 1);
  // The translated word is the caption; the label shows it with the version number.
  Label_Version->setProperty("Caption", u"Version:"_s);
  Label_Version->setGeometry(24, 132, 470, 22);
  QFont vf(u"Segoe UI"_s);
  vf.setPixelSize(14);
  vf.setBold(true);
  Label_Version->setFont(vf);

  HTMLabel1 = new THTMLabel(this);
  HTMLabel1->setObjectName(u"HTMLabel1"_s);
  FormTranslation::SetTag(HTMLabel1, 1);
  HTMLabel1->setGeometry(24, 160, 470, 110);
  HTMLabel1->setHTMLText(u"<b>"_s + global::ProductCaption.get() + u"</b><br>© Vantrelle. Alle Rechte vorbehalten.<br><br>"
                         "Entwicklung: das Vantrelle-Team<br>Symbole und Skins: Vantrelle Design<br>"
                         "Übersetzungen: die Übersetzer der Sprachdateien"_s);

  QFont link(u"Segoe UI"_s);
  link.setPixelSize(13);
  link.setUnderline(true);
  // Makes one link-like button with the same font in both states. It captures by reference, which
  // holds because it is called only inside this constructor.
  auto makeLink = [&](const char* name, const QString& caption, int x) {
    auto* b = new TQuibUnicodeSTButton(this);
    b->setObjectName(QLatin1String(name));
    b->Caption = caption;
    b->setFont(link);
    b->setFontHOT(link);
    b->setFontColor(QColor(0x1E, 0x78, 0xD2));
    b->setFontHOTColor(QColor(0x0E, 0x4C, 0x96));
    b->setCursor(Qt::PointingHandCursor);
    b->setGeometry(x, 306, 130, 24);
    FormTranslation::SetTag(b, 1);
    return b;
  };
  QuibUnicodeSTButton_EULA = makeLink("QuibUnicodeSTButton_EULA", u"EULA"_s, 24);
  QuibUnicodeSTButton_Privacy = makeLink("QuibUnicodeSTButton_Privacy", u"Datenschutzerklärung"_s, 110);
  QuibUnicodeSTButton_EULA->OnClick = [this](QObject*) { QuibUnicodeSTButton_EULAClick(); };
  QuibUnicodeSTButton_Privacy->OnClick = [this](QObject*) { QuibUnicodeSTButton_PrivacyClick(); };

  Button_Ok = new TQuibButton2(this);
  Button_Ok->setObjectName(u"Button_Ok"_s);
  FormTranslation::SetTag(Button_Ok, 1);
  Button_Ok->setCaption(u"OK"_s);
  Button_Ok->AutoWidthMin = 100;
  Button_Ok->OnClick = [this](QObject*) { Button_OkClick(); };
  QuibAccessibility::SetDefaultButton(Button_Ok);

  // Runs once every control exists and before the texts are read back: the replacement below, the
  // version line and the button width all work on the translated texts.
  ProjectMessages::Translate_Form(this);
  // The language files carry the current release's name; the previous release shows its own.
  if (const QString text = HTMLabel1->HTMLText(); text.contains(u"Vantrelle Trevanto 27"_s))
    HTMLabel1->setHTMLText(QString(text).replace(u"Vantrelle Trevanto 27"_s, global::ProductCaption.get()));
  WindowSkinning::Skin_ButtonsOnForm(this);
  Label_Version->setText(Label_Version->property("Caption").toString() + u' ' + LangChoice::ProductVersion);
  // Measured after translation and skinning, since both can change the width. The button is then
  // set 24 px from the right edge: a width of 100 gives x = 520 - 24 - 100 = 396.
  const int okWidth = Button_Ok->AutoWidthFor();
  Button_Ok->setGeometry(width() - 24 - okWidth, 302, okWidth, 30);
}

void TForm_About::keyPressEvent(QKeyEvent* event) {
  // Enter where no control takes it (the box's text) closes the box.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Button_OkClick();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TForm_About::Button_OkClick() { accept(); }

// The target is a short key such as "eula", not an address. The language id is turned into a
// language code so that the opened page can follow the program's language.
void TForm_About::openTarget(const QString& target) {
  vnt_inet2::vnet_OpenLinkTargetInBrowser(target, LangChoice::ProductNumber, LangChoice::ProductVersion, 0,
                                          nLang3::LcidToLanguageCode(win::DWORD(global::LanguageId.load())), QString());
}

void TForm_About::QuibUnicodeSTButton_EULAClick() { openTarget(u"eula"_s); }
void TForm_About::QuibUnicodeSTButton_PrivacyClick() { openTarget(u"privacypolicy"_s); }

void TForm_About::RegisterExport() {
  TranslatorExport::RegisterWindow(u"TForm_About"_s, [] { return new TForm_About(nullptr); });
}
