/*
 * Builds the controls that dashboard pages share, produces the markup for their caption and value
 * lines, and manages forms held hidden in the background. Controls are created under a parent
 * widget, which owns them, and get an object name and mostly a fixed size; some are left for the
 * caller to place. Hidden forms go from MakeHidden through KeepLoaded to FreeHidden, with the main
 * window keeping the list. The main window and the stripe may both be absent, and the functions
 * using them allow for that.
 */
#include "shell/DashboardPageKit.h"

#include "foundation/FormTranslation.h"
#include "foundation/HTMLabel.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibImage.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/stripeskins.h"
#include "shell/FormQX7.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_Dashboards.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace DashboardPageKit {

// The result is never null for a positive size: without a stripe, or if the copy yields nothing, a
// transparent square takes its place, so callers can paint or scale it unchecked.
QImage StripeIcon(int index, int size) {
  QImage img;
  if (MainStripe)
    MainStripe->CopyToPicture(size, img, index, false, 0.5f);
  if (img.isNull()) {
    img = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
  }
  return img;
}

// Draws the overlay at half size into the bottom right corner: for size 33 it is 16 wide and
// starts at 17. An overlay of 0 or less means none, so stripe image 0 cannot serve as one.
QImage StripeIconWithOverlay(int index, int overlay, int size) {
  QImage img = StripeIcon(index, size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (overlay > 0) {
    const QImage add = StripeIcon(overlay, size / 2);
    QPainter p(&img);
    p.drawImage(size - size / 2, size - size / 2, add);
  }
  return img;
}

TAdvSmoothPanel* Box(QWidget* page, const char* name, int height) {
  auto* b = new TAdvSmoothPanel(page);
  b->setObjectName(QLatin1String(name));
  b->setGeometry(24, 48, 844, height);
  return b;
}

QLabel* HeaderLabel(QWidget* page, const char* name, const QString& caption) {
  auto* l = new QLabel(caption, page);
  l->setObjectName(QLatin1String(name));
  QFont f(u"Segoe UI"_s);
  f.setPixelSize(21);
  l->setFont(f);
  l->resize(700, 30);
  return l;
}

TImage* Picture(QWidget* parent, const char* name, int stripeIndex, int size) {
  auto* i = new TImage(parent);
  i->setObjectName(QLatin1String(name));
  i->resize(size, size);
  // Here 0 is a valid index, and only a negative one leaves the picture empty.
  if (stripeIndex >= 0)
    i->setPicture(StripeIcon(stripeIndex, size));
  return i;
}

THTMLabel* Html(QWidget* parent, const char* name, int x, int y, int w, int h, int pointSize) {
  auto* l = new THTMLabel(parent);
  l->setObjectName(QLatin1String(name));
  QFont f(u"Segoe UI"_s);
  f.setPointSize(pointSize);
  l->setFont(f);
  l->setGeometry(x, y, w, h);
  return l;
}

TQuibButton* Button(TAdvSmoothPanel* box, const char* name, const QString& caption, int top) {
  auto* b = new TQuibButton(box);
  b->setObjectName(QLatin1String(name));
  b->AutoWidth = false;
  b->setCaption(caption);
  FormTranslation::SetTag(b, 1);
  // Measured from the box's right edge, so the box needs its final width first. In an 844 wide box
  // the button runs from 618 to 820, which leaves a margin of 24.
  b->setGeometry(box->width() - 226, top, 202, 33);
  return b;
}

TZarnelMouseImage3State* BoxSwitch(QWidget* page, const char* name) {
  auto* s = new TZarnelMouseImage3State(page);
  s->setObjectName(QLatin1String(name));
  s->resize(41, 20);
  s->setStretch(true);
  return s;
}

QLabel* OffText(TAdvSmoothPanel* box, const char* name) {
  auto* l = new QLabel(box);
  l->setObjectName(QLatin1String(name));
  QFont f(u"Segoe UI"_s);
  f.setPointSize(10);
  l->setFont(f);
  l->hide();
  return l;
}

void PlaceOff(TImage* offPicture, QLabel* offText, int waitLeft, int waitTop) {
  offPicture->move(waitLeft, waitTop - 16);
  offPicture->show();
  // The width is used for centring on the next line, so the label has to fit its text first. With
  // waitLeft 100, waitTop 200 and a text 90 wide, the picture goes to 100, 184 and the text to 87,
  // 252.
  offText->adjustSize();
  offText->move(offPicture->x() + 32 - offText->width() / 2, offPicture->y() + 68);
  offText->show();
}

// Gives the indent that fills the space between a caption and column x. With x 200 and a caption
// 150 wide it is 50; a caption 210 wide gets the minimum of 4 and pushes its value past the
// column. The first double colon is measured as a single one. The font here has to match the
// label's, 10 point Segoe UI, or the columns drift.
QString IndentTo(const QString& caption, int x) {
  QString shown = caption;
  const int colons = shown.indexOf(u"::"_s);
  if (colons >= 0)
    shown.remove(colons, 1);
  QFont f(u"Segoe UI"_s);
  f.setPointSize(10);
  const int used = QFontMetrics(f).horizontalAdvance(shown);
  return u"<IND x=\""_s + QString::number(qMax(4, x - used)) + u"\">"_s;
}

// The caption comes twice: captionHtml is shown, caption is only measured, so both must carry the
// same visible text. The markup arguments go in unchanged, which means plain text has to pass
// through Esc first.
QString CaptionLine(const QString& captionHtml, const QString& caption, int x, const QString& valueHtml) {
  // A hanging indent: the block sits at x and its first line starts x to the left of it.
  const QString at = QString::number(x);
  return u"<div style=\"margin-left:"_s + at + u"px; text-indent:-"_s + at + u"px\">"_s + captionHtml +
         IndentTo(caption, x) + valueHtml + u"</div>"_s;
}

QString Esc(const QString& text) { return text.toHtmlEscaped(); }

// Returns null when the class cannot be created, so callers have to check. Without a main window
// the form is created with no parent.
QWidget* MakeHidden(const QString& className) {
  QWidget* host = Form_QX7 ? Form_QX7->Panel1 : nullptr;
  QWidget* w = ModulePages::Create(className, host);
  if (w)
    w->hide();
  return w;
}

void KeepLoaded(const QString& className, QWidget* form) {
  if (Form_QX7 && form)
    Form_QX7->KeepFormLoaded_Add(className, form);
}

void FreeHidden(QPointer<QWidget>& form) {
  if (!form)
    return;
  // A form on the main window's keep list is given up through that list, so no entry remains for a
  // form deleted here. Other forms are closed and deleted directly. The caller's pointer ends up
  // null either way, which makes a second call harmless.
  if (Form_QX7 && Form_QX7->KeepFormLoaded_isKeepForm(form) >= 0) {
    Form_QX7->KeepFormLoaded_Remove(form);
  } else {
    QWidget* w = form;
    w->close();
    delete w;
  }
  form = nullptr;
}

void OpenModule(const QString& className) {
  if (Form_QX7)
    Form_QX7->ChangeModule(className, false);
}

// Looks at the first argument only and ignores case, so -save counts too. With no argument the
// value is an empty string and the result is false.
bool SaveRun() { return QCoreApplication::arguments().value(1).toUpper() == u"-SAVE"_s; }

// Handlers run inside this call and may close or delete forms, so pointers held across it need
// checking again.
void Pump() { QCoreApplication::processEvents(); }

} // namespace DashboardPageKit
