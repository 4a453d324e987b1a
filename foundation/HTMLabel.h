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
  QColor FontColor() const { return m_color; }
  void setFontColor(const QColor& color);
  void setFont(const QFont& font);
  bool VerticalCenter() const { return m_vcenter; }
  void setVerticalCenter(bool on) { m_vcenter = on; update(); }

  // Height the text needs at the current width.
  int TextHeight() const;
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

  QString m_text;
  QColor m_color{Qt::black};
  bool m_vcenter = false;
  QTextDocument* m_doc;
};
