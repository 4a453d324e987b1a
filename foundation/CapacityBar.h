#pragma once
// A horizontal bar of a total split into parts, each part a coloured segment with a legend
// entry below (caption and value); what the parts leave of the total is the free part. Values
// are shown with a printf-style format ("%.2f s").
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class TCapacityBar : public QWidget {
  Q_OBJECT
public:
  explicit TCapacityBar(QWidget* parent = nullptr);

  struct Item {
    QString caption;
    double value = 0;
    QColor color;
  };

  double TotalValue = 0;
  QString TotalCaption;
  QString FreeCaption;
  QString CapacityFormat = QStringLiteral("%.2f");
  QString FreeFormat = QStringLiteral("%.2f");
  QString LegendFormat = QStringLiteral("%.2f");
  QList<Item> Items;

  // Sets the values and repaints.
  void SetValues(double total, const QList<double>& values);
  QString FormatValue(const QString& format, double value) const;
  QSize sizeHint() const override { return {400, 96}; }

protected:
  void paintEvent(QPaintEvent* event) override;
};
