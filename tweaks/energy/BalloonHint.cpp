/*
 * Shows a text in a rounded bubble below a control, without a window frame. ShowFor sets the text
 * and the label's width, then the bubble's size, then its place, because the place depends on the
 * final size. The layout and paintEvent share kTail, which keeps the text clear of the pointer.
 */
#include "tweaks/energy/BalloonHint.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kTail = 8;   // height of the pointer above the bubble
constexpr int kMaxWidth = 360;
}

TBalloonHint::TBalloonHint(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("BalloonHint"));
  // What paintEvent leaves unpainted, the corners and the strip beside the pointer, stays
  // see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  // Showing the bubble must not take the activation from the window the user is working in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  m_label = new QLabel(this);
  m_label->setObjectName(QStringLiteral("Label_BalloonHint"));
  m_label->setWordWrap(true);
  m_label->setTextFormat(Qt::PlainText);
  m_label->setStyleSheet(QStringLiteral("color: #404040;"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 8 + kTail, 10, 8);
  layout->addWidget(m_label);
  hide();
}

QString TBalloonHint::Text() const { return m_label->text(); }

void TBalloonHint::ShowFor(QWidget* control, const QString& text) {
  if (!control || text.isEmpty()) {
    HideHint();
    return;
  }
  m_control = control;
  m_label->setText(text);
  // One line when it fits, else wrapped at the bubble's widest.
  const bool wraps = m_label->fontMetrics().horizontalAdvance(text) > kMaxWidth;
  m_label->setWordWrap(wraps);
  m_label->setMinimumWidth(wraps ? kMaxWidth : 0);
  m_label->setMaximumWidth(wraps ? kMaxWidth : QWIDGETSIZE_MAX);
  m_label->adjustSize();
  adjustSize();
  QPoint at = control->mapToGlobal(QPoint(0, control->height()));
  // Keep the bubble on the screen the control is on.
  if (QScreen* screen = control->screen()) {
    const QRect area = screen->availableGeometry();
    // std::clamp needs a lower limit not above the upper one; std::max ensures this when the
    // bubble is wider than the screen, which then starts at the left edge.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    if (at.y() + height() > area.bottom()) at.setY(control->mapToGlobal(QPoint(0, 0)).y() - height());
  }
  move(at);
  show();
  raise();
}

void TBalloonHint::HideHint() {
  m_control = nullptr;
  hide();
}

void TBalloonHint::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixel keeps the one-pixel outline inside the widget.
  const QRectF bubble = QRectF(rect()).adjusted(0.5, kTail + 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(bubble, 6, 6);
  QPainterPath tail;
  tail.moveTo(12, kTail + 1);
  tail.lineTo(18, 0.5);
  tail.lineTo(24, kTail + 1);
  tail.closeSubpath();
  // The pointer's base reaches half a pixel into the bubble; uniting both shapes removes the line
  // between them.
  path = path.united(tail);
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.setBrush(QColor(0xFF, 0xFF, 0xE1));
  p.drawPath(path);
}
