// A window that opens Qt's file dialog itself: the picker check refuses it.
#include <QFileDialog>

QString plantedPick(QWidget* owner) { return QFileDialog::getOpenFileName(owner); }
