#pragma once
// The look the dashboard-style pages share: the skin's dashboard colours, rounded boxes with a
// gradient, glow and shadow, their buttons stacked at the right edge, the two HTML text colours
// and the on/off switch pictures whose state is kept in the Options key.
#include <QColor>
#include <QString>
#include <QWidget>

class TQuibButton;
class TZarnelMouseImage3State;

// A rounded box with a header line, filled with a vertical gradient, with a glow and a shadow.
class TAdvSmoothPanel : public QWidget {
  Q_OBJECT
  // The heading is the panel's translatable text.
  Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
public:
  explicit TAdvSmoothPanel(QWidget* parent = nullptr);

  QString Caption() const { return m_caption; }
  void setCaption(const QString& caption);
  QFont CaptionFont() const { return m_captionFont; }
  void setCaptionFont(const QFont& font);
  QColor CaptionColor() const { return m_captionColor; }
  void setCaptionColor(const QColor& c);

  QColor FillColor = QColor(Qt::white);
  QColor FillColorTo = QColor(Qt::white);
  QColor GlowColor = QColor(Qt::transparent);
  QColor ShadowColor = QColor(Qt::black);
  int ShadowOffset = 8;
  int Rounding = 10;
  // Height of the header strip the caption sits in.
  static constexpr int HeaderHeight = 34;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  QString m_caption;
  QFont m_captionFont;
  QColor m_captionColor{0x1B, 0x26, 0x33};
};

namespace nogui_Dashboards {

struct Colors {
  QColor background, boxStart, boxEnd, boxGlow, boxHeaderFont, button, buttonHover, buttonFont, actionButton,
      actionButtonHover, actionButtonFont, textNormal, textInfo;
  QColor shadow = QColor(Qt::black);
  int shadowOffset = 8;
  QString normalOpen, normalClose = QStringLiteral("</FONT>"), infoOpen, infoClose = QStringLiteral("</FONT>");
  bool loaded = false;
};
// The process-wide colours (zero until loaded).
const Colors& DashboardColors();

void LoadDashboardColors();
void ApplyDashboardColors(QWidget* form);
void StyleDashboardBox(TAdvSmoothPanel* box);
void StyleDashboardButton(TQuibButton* button);
void ArrangeBoxButtons(TAdvSmoothPanel* box);
QString DashText_Normal(const QString& text);
QString DashText_Info(const QString& text);
void Switch_SetPictures(TZarnelMouseImage3State* sw);
void Switch_LoadState(TZarnelMouseImage3State* sw);
void Switch_SaveState(TZarnelMouseImage3State* sw);

// The switch's state as kept in its HelpContext property (1 on, 0 off).
int HelpContext(const QObject* control);
void SetHelpContext(QObject* control, int value);

} // namespace nogui_Dashboards
