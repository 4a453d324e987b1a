// The peer of the start-up benchmark: a bare Qt window that says when it first painted, then
// ends. Run by bench_startup.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class Window : public QWidget {
protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::white);
    if (!m_painted) {
      m_painted = true;
      std::fputs("bare window: painted\n", stdout);
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
  }

private:
  bool m_painted = false;
};

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window w;
  w.resize(800, 600);
  w.show();
  return app.exec();
}
