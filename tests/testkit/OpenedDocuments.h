#pragma once
// Stands in for the desktop while it lives: the layer's ShellExecute asks it whether a document
// may be opened (yes) and hands it what it opens; both are recorded, and dropped again at the end.
#include "platform/ShellExecute.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <QUrl>

namespace testkit {

class OpenedDocuments {
public:
  OpenedDocuments() {
    platform::Shell::setOpenQuestion([this](const QString& hostPath) {
      asked << hostPath;
      return true;
    });
    platform::Shell::setOpener([this](const QUrl& url) {
      opened << url;
      return true;
    });
  }
  ~OpenedDocuments() {
    platform::Shell::setOpenQuestion({});
    platform::Shell::setOpener({});
  }
  OpenedDocuments(const OpenedDocuments&) = delete;
  OpenedDocuments& operator=(const OpenedDocuments&) = delete;

  // The real path of the one document asked for and opened; empty unless there was exactly one
  // and both name the same file.
  QString only() const {
    if (asked.size() != 1 || opened.size() != 1)
      return {};
    const QString real = QFileInfo(asked[0]).canonicalFilePath();
    return real == QFileInfo(opened[0].toLocalFile()).canonicalFilePath() ? real : QString();
  }

  QStringList asked;   // host paths the question named
  QList<QUrl> opened;  // what went to the desktop's opener
};

} // namespace testkit
