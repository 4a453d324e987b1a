#pragma once
// A horizontal bar of a total split into parts, each part a coloured segment with a legend
// entry below (caption and value); what the parts leave of the total is the free part. Values
// are shown with a number of decimals and a unit, with the interface language's marks ("1.25 s",
// "1,662 KB"; German "1,25 s", "1.662 KB"); the unit is often a translation, so it is only ever
// text put beside the number, never a format.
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

  // How a value is written: decimals, then the unit after a space (none when empty). An emptied
  // format writes no value.
  struct ValueFormat {
    int decimals = 2;
    QString unit;
    bool shown = true;
    bool bytes = false;  // the value is a number of bytes, written as every size is (unit unused)
    bool isEmpty() const { return !shown; }
    void clear() { shown = false; }
  };

  double TotalValue = 0;
  QString TotalCaption;
  QString FreeCaption;
  ValueFormat CapacityFormat;
  ValueFormat FreeFormat;
  ValueFormat LegendFormat;
  QList<Item> Items;

  // Sets the values and repaints.
  void SetValues(double total, const QList<double>& values);
  static QString FormatValue(const ValueFormat& format, double value);
  QSize sizeHint() const override { return {400, 96}; }

protected:
  void paintEvent(QPaintEvent* event) override;
};
