/*
 * Draws marked-up text through a QTextDocument that is also used for measuring. Setters store the
 * text, colour or font and call rebuild, which converts the markup, fills the document and wraps
 * it at the label's width. In fitted mode, fit calls rebuild for each trial text and reads
 * TextHeight until one is low enough; m_full keeps the whole text, so a resize can start over from
 * it. With OnLinkClick set, the label also acts as a link.
 */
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
  // Without this the document's default margin would count in each measured height and width.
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
    // "<IND x=20>" becomes an img tag 20 wide and 1 high, its source being the name under which
    // the constructor stored the blank picture.
    static const QRegularExpression ind(QStringLiteral("<IND\\s+x\\s*=\\s*\"?(\\d+)\"?\\s*/?>"),
                                        QRegularExpression::CaseInsensitiveOption);
    out.replace(ind, QStringLiteral("<img src=\"") + kIndentResource + QStringLiteral("\" width=\"\\1\" height=\"1\">"));
  }
  // A font size above HTML's seven steps is a point size, as the forms write it.
  if (out.contains(QLatin1String("<font"), Qt::CaseInsensitive)) {
    static const QRegularExpression fontSize(QStringLiteral("(<font\\b[^>]*?)\\ssize\\s*=\\s*\"?(\\d+)\"?"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Replaces match by match, because the result depends on the number: size="12" becomes
    // style="font-size:12pt", while size="3" is put back as it was. The search goes on behind the
    // replacement, otherwise an unchanged tag would be found again forever.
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
  // Must run before the single newline is replaced, or the carriage return would stay in the text.
  out.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
  out.replace(u'\n', QLatin1String("<br>"));
  return out;
}

// Lays out m_text afresh. The colour sits on an enclosing div, so a font tag inside the text can
// still override it.
void THTMLabel::rebuild() {
  QFont f = font();
  m_doc->setDefaultFont(f);
  const QString style = QStringLiteral("color:") + m_color.name();
  m_doc->setHtml(QStringLiteral("<div style=\"") + style + QStringLiteral("\">") + ToRichText(m_text) +
                 QStringLiteral("</div>"));
  m_doc->setTextWidth(width());
  if (m_grows)
    updateGeometry();
  update();
}

void THTMLabel::setHTMLText(const QString& text) {
  // Ends fitted mode, so a later resize only wraps this text again and does not shorten it.
  m_fitting = false;
  m_full.clear();
  m_text = text;
  rebuild();
}

void THTMLabel::setFittedHTMLText(const QString& text, int most, int wholeLines) {
  m_fitting = true;
  m_full = text;
  m_fitMost = most;
  m_wholeLines = wholeLines;
  fit();
}

void THTMLabel::fit() {
  const int most = m_fitMost > 0 ? m_fitMost : height();
  // Each trial really replaces the label's text, as TextHeight measures only what the document
  // holds.
  const auto show = [this](const QString& text) {
    m_text = text;
    rebuild();
  };
  show(m_full);
  setToolTip(QString());
  // Only a literal "<br>" in this spelling separates lines here; a newline character stays within
  // its line.
  QStringList lines = m_full.split(QStringLiteral("<br>"));
  if (most <= 0 || lines.size() <= m_wholeLines || TextHeight() <= most)
    return;
  const QString ellipsis = QStringLiteral(" \u2026");
  // Measures with the ellipsis added, so that it cannot push the final text onto a further line.
  const auto fits = [&](const QString& text) {
    show(text + ellipsis);
    return TextHeight() <= most;
  };
  QString shown;
  // Each round removes the last line and tries it whole, then cut at a word end, then left out.
  // With four one-word lines, room for three and m_wholeLines 0, the fourth has no word end to cut
  // at, so the first three are shown with the ellipsis.
  while (lines.size() > m_wholeLines && shown.isEmpty()) {
    const QString last = lines.takeLast();
    const QString head = lines.join(QStringLiteral("<br>"));
    const QString before = lines.isEmpty() ? QString() : head + QStringLiteral("<br>");
    if (fits(before + last)) {
      shown = before + last;
      break;
    }
    // Word ends outside tags, so no tag or entity is cut.
    QList<int> ends;
    int depth = 0;
    for (int i = 0; i < last.size(); ++i) {
      if (last[i] == u'<')
        ++depth;
      else if (last[i] == u'>')
        depth = qMax(0, depth - 1);
      else if (last[i] == u' ' && depth == 0 && i > 0)
        ends << i;
    }
    int lo = 0, hi = int(ends.size());  // lo words fit (0: none)
    while (lo < hi) {
      // Rounds up, so mid is at least 1 and lo = mid always advances. With 5 word ends of which 3
      // fit, mid is 3 (fits), then 4 (does not), and lo ends at 3.
      const int mid = (lo + hi + 1) / 2;
      if (fits(before + last.left(ends[mid - 1])))
        lo = mid;
      else
        hi = mid - 1;
    }
    if (lo > 0)
      shown = before + last.left(ends[lo - 1]);
    else if (!lines.isEmpty() && (lines.size() == m_wholeLines || fits(head)))
      shown = head;
  }
  // The last trial may have been one that was too tall, so the chosen text is set once more.
  show(shown + ellipsis);
  setToolTip(ToRichText(m_full));
}

void THTMLabel::setFontColor(const QColor& color) {
  m_color = color;
  rebuild();
}

// Hides QWidget::setFont, which is not virtual: a call through a QWidget pointer changes the font
// without this rebuild.
void THTMLabel::setFont(const QFont& font) {
  QWidget::setFont(font);
  rebuild();
}

int THTMLabel::TextHeight() const { return int(std::ceil(m_doc->size().height())); }

void THTMLabel::setGrowsWithText(bool on) {
  m_grows = on;
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(on);
  setSizePolicy(policy);
  updateGeometry();
}

int THTMLabel::heightForWidth(int width) const {
  // Painting uses the same document, so the wrap width is borrowed for the measurement and then
  // put back.
  const qreal wrapAt = m_doc->textWidth();
  m_doc->setTextWidth(width);
  const int need = int(std::ceil(m_doc->size().height()));
  m_doc->setTextWidth(wrapAt);
  return need;
}

int THTMLabel::NaturalWidth() const {
  const qreal wrapAt = m_doc->textWidth();
  // A width of -1 turns wrapping off, leaving only the text's own line breaks.
  m_doc->setTextWidth(-1);
  const int natural = int(std::ceil(m_doc->idealWidth()));
  m_doc->setTextWidth(wrapAt);
  return natural;
}

bool THTMLabel::event(QEvent* e) {
  switch (e->type()) {
  case QEvent::MouseButtonRelease:
    // Acts on release inside the label, so dragging off before letting go cancels the click.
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

// The new width changes the wrapping, so a fitted text is fitted again even when its height limit
// is a fixed number.
void THTMLabel::resizeEvent(QResizeEvent*) {
  m_doc->setTextWidth(width());
  // A text fitted to the label's own size is fitted again to its new one.
  if (m_fitting)
    fit();
}

void THTMLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int h = TextHeight();
  // Text 34 high in a label of 84 starts at 25; text taller than the label starts at 0, so its
  // beginning stays visible.
  const int y = m_vcenter ? qMax(0, (height() - h) / 2) : 0;
  p.translate(0, y);
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette.setColor(QPalette::Text, m_color);
  // The clip is in document coordinates, which the translation moved down by y, so the label's top
  // edge is at -y.
  ctx.clip = QRectF(0, -y, width(), height());
  m_doc->documentLayout()->draw(&p, ctx);
}
