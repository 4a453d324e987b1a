#include "foundation/HTMLabel.h"
#include "foundation/QuibAccessibility.h"

#include <QAbstractTextDocumentLayout>
#include <cmath>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

namespace {
const QString kIndentResource = QStringLiteral("trv-indent");
}

THTMLabel::THTMLabel(QWidget* parent) : QWidget(parent), m_doc(new QTextDocument(this)) {
  setAttribute(Qt::WA_TranslucentBackground, true);
  m_doc->setDocumentMargin(0);
  QImage blank(1, 1, QImage::Format_ARGB32);
  blank.fill(0);
  m_doc->addResource(QTextDocument::ImageResource, QUrl(kIndentResource), blank);
}

THTMLabel::~THTMLabel() = default;

QString THTMLabel::ToRichText(const QString& text) {
  QString out = text;
  // Each pattern is made (and compiled) only for a text with its tag: most labels have none.
  // An indent is an invisible picture as wide as the offset.
  if (out.contains(QLatin1String("<IND"), Qt::CaseInsensitive)) {
    static const QRegularExpression ind(QStringLiteral("<IND\\s+x\\s*=\\s*\"?(\\d+)\"?\\s*/?>"),
                                        QRegularExpression::CaseInsensitiveOption);
    out.replace(ind, QStringLiteral("<img src=\"") + kIndentResource + QStringLiteral("\" width=\"\\1\" height=\"1\">"));
  }
  // A font size above HTML's seven steps is a point size, as the forms write it.
  if (out.contains(QLatin1String("<font"), Qt::CaseInsensitive)) {
    static const QRegularExpression fontSize(QStringLiteral("(<font\\b[^>]*?)\\ssize\\s*=\\s*\"?(\\d+)\"?"),
                                             QRegularExpression::CaseInsensitiveOption);
    for (qsizetype from = 0;;) {
      const QRegularExpressionMatch m = fontSize.match(out, from);
      if (!m.hasMatch())
        break;
      const int points = m.captured(2).toInt();
      const QString replacement =
          points > 7 ? m.captured(1) + QStringLiteral(" style=\"font-size:") + m.captured(2) + QStringLiteral("pt\"") : m.captured(0);
      out.replace(m.capturedStart(0), m.capturedLength(0), replacement);
      from = m.capturedStart(0) + replacement.size();
    }
  }
  out.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
  out.replace(u'\n', QLatin1String("<br>"));
  return out;
}

void THTMLabel::rebuild() {
  QFont f = font();
  m_doc->setDefaultFont(f);
  const QString style = QStringLiteral("color:") + m_color.name();
  m_doc->setHtml(QStringLiteral("<div style=\"") + style + QStringLiteral("\">") + ToRichText(m_text) +
                 QStringLiteral("</div>"));
  m_doc->setTextWidth(width());
  update();
}

void THTMLabel::setHTMLText(const QString& text) {
  m_text = text;
  rebuild();
}

void THTMLabel::setFontColor(const QColor& color) {
  m_color = color;
  rebuild();
}

void THTMLabel::setFont(const QFont& font) {
  QWidget::setFont(font);
  rebuild();
}

int THTMLabel::TextHeight() const { return int(std::ceil(m_doc->size().height())); }

int THTMLabel::NaturalWidth() const {
  const qreal wrapAt = m_doc->textWidth();
  m_doc->setTextWidth(-1);
  const int natural = int(std::ceil(m_doc->idealWidth()));
  m_doc->setTextWidth(wrapAt);
  return natural;
}

bool THTMLabel::event(QEvent* e) {
  switch (e->type()) {
  case QEvent::MouseButtonRelease:
    if (OnLinkClick && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
      OnLinkClick();
      return true;
    }
    break;
  case QEvent::KeyPress:
    if (OnLinkClick && QuibAccessibility::HandlePressKey(this, static_cast<QKeyEvent*>(e), [this] {
          if (OnLinkClick)
            OnLinkClick();
        }))
      return true;
    break;
  default:
    break;
  }
  return QuibAccessibility::FocusEvent(this, e, [this] { return bool(OnLinkClick); },
                                       [this](QEvent* ev) { return QWidget::event(ev); });
}

void THTMLabel::resizeEvent(QResizeEvent*) { m_doc->setTextWidth(width()); }

void THTMLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int h = TextHeight();
  const int y = m_vcenter ? qMax(0, (height() - h) / 2) : 0;
  p.translate(0, y);
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette.setColor(QPalette::Text, m_color);
  ctx.clip = QRectF(0, -y, width(), height());
  m_doc->documentLayout()->draw(&p, ctx);
}
