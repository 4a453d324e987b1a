// A file call outside the layer: the check must refuse this tree.
#include <QFile>

bool planted(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly);
}
