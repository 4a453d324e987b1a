#pragma once
// Icons of the association list: a file's icon by index and size, and the generic icon of a
// file type without one. Every file is read once per index and size; painting asks here.
#include <QHash>
#include <QImage>
#include <QString>

class TFA_IconCache {
public:
  // Null when the file has no such icon (or is no icon source at all).
  QImage FileIcon(const QString& windowsPath, int index, int size);
  // How many icons the file holds.
  int IconCount(const QString& windowsPath);
  // The shell's picture for files of an extension that show no icon of their own.
  QImage TypeIcon(int size);
  // How many times a file was read (for the tests of the cache).
  int FileReads() const { return m_reads; }
  void Clear();

private:
  QHash<QString, QImage> m_icons;
  QHash<int, QImage> m_types;
  int m_reads = 0;
};
