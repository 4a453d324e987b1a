#pragma once
// The drive benchmark's diagram: speed curve and access-time points of a THDDBenchmark drawn
// into an image the size of the paint box, and the paint box that shows it.
#include <QImage>
#include <QWidget>

class THDDBenchmark;

// Draws the whole diagram into Image (nothing when it is 1 pixel high or less).
void Paint_Benchmark_Diagram(QImage& image, const THDDBenchmark& engine);

class TPaintBox32 : public QWidget {
  Q_OBJECT
public:
  explicit TPaintBox32(QWidget* parent = nullptr);
  const THDDBenchmark* Engine = nullptr;
  QImage Buffer;
  // Redraws the buffer from the engine and shows it.
  void Repaint();

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};
