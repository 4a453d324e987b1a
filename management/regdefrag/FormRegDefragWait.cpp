/*
 * Draws a frameless, topmost window that covers the screen with a darkened picture and a centred
 * message panel whose icon pulses. The owner supplies the picture and the icon; a repeating timer
 * then changes the icon's opacity and hands a freshly faded copy to the image widget. Painting
 * handles just the backdrop, while the panel's children draw themselves and are laid out again on
 * each resize.
 */
#include "management/regdefrag/FormRegDefragWait.h"

#include "foundation/FormParts.h"
#include "foundation/QuibImage.h"

#include <QLabel>
#include <QPainter>
#include <QTimer>

using namespace FormParts;

TForm_RegDefragWait::TForm_RegDefragWait(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_RegDefragWait"));
  setWindowTitle(QStringLiteral("Registry Defrag"));
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  // With this attribute Qt does not clear the widget first, so paintEvent must cover every pixel
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  Panel_Message = named<QWidget>(this, "Panel_Message");
  Image_Icon = named<TImage>(Panel_Message, "Image_Icon");
  Label_Waiter1 = named<QLabel>(Panel_Message, "Label_Waiter1");
  Label_Waiter2 = named<QLabel>(Panel_Message, "Label_Waiter2");
  for (QLabel* l : {Label_Waiter1, Label_Waiter2}) {
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: white;"));
  }
  QFont big = Label_Waiter1->font();
  big.setPointSize(big.pointSize() + 8);
  big.setBold(true);
  Label_Waiter1->setFont(big);
  Timer_Animation = new QTimer(this);
  Timer_Animation->setObjectName(QStringLiteral("Timer_Animation"));
  Timer_Animation->setInterval(75);
  connect(Timer_Animation, &QTimer::timeout, this, [this] { Timer_AnimationTimer(); });
}

void TForm_RegDefragWait::setBackground(const QImage& picture) {
  m_background = picture;
  update();
}

// Keeps the unfaded original, since each frame is faded from it and not from the last frame.
void TForm_RegDefragWait::setIcon(const QImage& icon) {
  m_icon = icon;
  Image_Icon->setPicture(icon);
}

void TForm_RegDefragWait::Timer_AnimationTimer() {
  // Starting at 255 the value falls in steps of 16 to 15, spends one tick turning, then climbs to
  // 239 and turns again. Later rounds therefore run between 15 and 239, inside 0..255.
  if (Fading) {
    if (IconOpacity > 16) IconOpacity -= 16;
    else Fading = false;
  } else {
    if (IconOpacity < 239) IconOpacity += 16;
    else Fading = true;
  }
  if (!m_icon.isNull()) {
    QImage faded(m_icon.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    QPainter p(&faded);
    p.setOpacity(IconOpacity / 255.0);
    p.drawImage(0, 0, m_icon);
    p.end();
    Image_Icon->setPicture(faded);
  }
}

void TForm_RegDefragWait::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!m_background.isNull()) {
    p.setOpacity(64 / 255.0);
    p.drawImage(rect(), m_background);
  }
}

void TForm_RegDefragWait::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int h = 200;
  // The message panel is centred vertically across the whole width.
  Panel_Message->setGeometry(0, (height() - h) / 2, width(), h);
  Image_Icon->setGeometry((width() - 64) / 2, 0, 64, 64);
  Label_Waiter1->setGeometry(20, 76, width() - 40, 48);
  Label_Waiter2->setGeometry(20, 128, width() - 40, 60);
}
