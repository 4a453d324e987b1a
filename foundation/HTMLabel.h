#pragma once
// Label with the small markup the pages write: "<b>", "<br>", "<FONT color=...>",
// "<IND x=...>" (indent to x pixels) and paragraphs; drawn transparently over its parent.
#include <QWidget>
#include <functional>

class QTextDocument;

class THTMLabel : public QWidget {
  Q_OBJECT
public:
  explicit THTMLabel(QWidget* parent = nullptr);
  ~THTMLabel() override;

  QString HTMLText() const { return m_text; }
  void setHTMLText(const QString& text);
  // Shows Text in at most Most pixels of height (0: the label's own height, fitted again when
  // it changes). What does not fit gives way from the end, line by line ("<br>"), the first
  // WholeLines lines never; the last line shown keeps the words that fit, "…" says something
  // was left out, and the whole text is then the tooltip. The one way a label shortens a text.
  void setFittedHTMLText(const QString& text, int most = 0, int wholeLines = 0);
  // The whole text of the last setFittedHTMLText (HTMLText() may hold less).
  QString FullHTMLText() const { return m_fitting ? m_full : m_text; }
  QColor FontColor() const { return m_color; }
  void setFontColor(const QColor& color);
  void setFont(const QFont& font);
  bool VerticalCenter() const { return m_vcenter; }
  void setVerticalCenter(bool on) { m_vcenter = on; update(); }

  // Height the text needs at the current width.
  int TextHeight() const;
  // In a layout, the label asks for the height its text needs at the width it is given (a
  // longer translation takes more lines instead of being cut). Off by default: labels placed by
  // hand keep the height they are given.
  void setGrowsWithText(bool on);
  bool hasHeightForWidth() const override { return m_grows; }
  int heightForWidth(int width) const override;
  // Width the text needs with no line broken.
  int NaturalWidth() const;
  // The markup as Qt rich text.
  static QString ToRichText(const QString& text);

  // A label that leads somewhere ("Help us translate."): pressed by click, Enter or Space,
  // taken by Tab and offered as a link.
  std::function<void()> OnLinkClick;

protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

private:
  void rebuild();
  void fit();

  QString m_text;
  QColor m_color{Qt::black};
  bool m_vcenter = false;
  bool m_fitting = false;  // m_full is fitted into the label
  bool m_grows = false;
  QString m_full;
  int m_fitMost = 0;
  int m_wholeLines = 0;
  QTextDocument* m_doc;
};
