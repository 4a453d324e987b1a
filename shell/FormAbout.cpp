#include "shell/FormAbout.h"

#include "foundation/HTMLabel.h"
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
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// The product picture: the program's emblem on a soft gradient.
QImage productPicture(const QSize& size) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, QColor(0x1E, 0x78, 0xD2));
  g.setColorAt(1, QColor(0x12, 0x3C, 0x6E));
  p.fillRect(img.rect(), g);
  if (MainStripe) {
    const QImage emblem = MainStripe->GetOnePngImage(64, 60, false, 1.0f);
    p.drawImage(QPoint(24, (size.height() - 64) / 2), emblem);
  }
  QFont f(u"Segoe UI"_s);
  f.setPixelSize(26);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(104, 0, size.width() - 110, size.height() / 2 + 8), Qt::AlignLeft | Qt::AlignBottom,
             u"Vantrelle Trevanto 27"_s);
  f.setPixelSize(14);
  f.setBold(false);
  p.setFont(f);
  p.setPen(QColor(0xDD, 0xE8, 0xF4));
  p.drawText(QRect(104, size.height() / 2 + 12, size.width() - 110, 24), Qt::AlignLeft | Qt::AlignTop,
             u"Wartung und Optimierung für Windows"_s);
  return img;
}

} // namespace

TForm_About::TForm_About(QWidget* parent) : QDialog(parent) {
  setObjectName(u"Form_About"_s);
  setWindowTitle(u"About this Software"_s);
  setFixedSize(520, 360);
  setAutoFillBackground(true);
  setPalette(QPalette(Qt::white));

  Image2 = new TImage(this);
  Image2->setObjectName(u"Image2"_s);
  Image2->setGeometry(0, 0, width(), 120);
  Image2->setPicture(productPicture(Image2->size()));

  Label_Version = new QLabel(u"Version:"_s, this);
  Label_Version->setObjectName(u"Label_Version"_s);
  Label_Version->setGeometry(24, 132, 470, 22);
  QFont vf(u"Segoe UI"_s);
  vf.setPixelSize(14);
  vf.setBold(true);
  Label_Version->setFont(vf);
  Label_Version->setText(Label_Version->text() + u' ' + LangChoice::ProductVersion);

  HTMLabel1 = new THTMLabel(this);
  HTMLabel1->setObjectName(u"HTMLabel1"_s);
  HTMLabel1->setGeometry(24, 160, 470, 110);
  HTMLabel1->setHTMLText(u"<b>Vantrelle Trevanto 27</b><br>© Vantrelle. Alle Rechte vorbehalten.<br><br>"
                         "Entwicklung: das Vantrelle-Team<br>Symbole und Skins: Vantrelle Design<br>"
                         "Übersetzungen: die Übersetzer der Sprachdateien"_s);

  QFont link(u"Segoe UI"_s);
  link.setPixelSize(13);
  link.setUnderline(true);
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
    return b;
  };
  QuibUnicodeSTButton_EULA = makeLink("QuibUnicodeSTButton_EULA", u"EULA"_s, 24);
  QuibUnicodeSTButton_Privacy = makeLink("QuibUnicodeSTButton_Privacy", u"Privacy Policy"_s, 110);
  QuibUnicodeSTButton_EULA->OnClick = [this](QObject*) { QuibUnicodeSTButton_EULAClick(); };
  QuibUnicodeSTButton_Privacy->OnClick = [this](QObject*) { QuibUnicodeSTButton_PrivacyClick(); };

  Button_Ok = new QPushButton(u"Ok"_s, this);
  Button_Ok->setObjectName(u"Button_Ok"_s);
  Button_Ok->setGeometry(width() - 124, 302, 100, 30);
  Button_Ok->setDefault(true);
  connect(Button_Ok, &QPushButton::clicked, this, [this] { Button_OkClick(); });
}

void TForm_About::Button_OkClick() { accept(); }

void TForm_About::openTarget(const QString& target) {
  vnt_inet2::vnet_OpenLinkTargetInBrowser(target, LangChoice::ProductNumber, LangChoice::ProductVersion, 0,
                                          nLang3::LcidToLanguageCode(win::DWORD(global::LanguageId.load())), QString());
}

void TForm_About::QuibUnicodeSTButton_EULAClick() { openTarget(u"eula"_s); }
void TForm_About::QuibUnicodeSTButton_PrivacyClick() { openTarget(u"privacypolicy"_s); }
