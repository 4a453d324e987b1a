#pragma once
// A program copied with what it looks for beside itself (its shipped files, helper programs,
// loadable modules) into a folder of the test's own that every user may enter. A run as another
// user starts the copy: the build's folders may lie in a checkout only its owner can enter, and
// the checkout and its parents are the user's to keep as they are.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace testkit {

class StagedProgram {
public:
  // Beside: files and folders (copied whole, under their own names) the program finds next to
  // itself; one that is missing is left out, as the program then falls back as it would.
  StagedProgram(const QString& program, const QStringList& beside) {
    if (!m_dir.isValid() || !openToAll(m_dir.path(), 0755)) return;
    m_program = m_dir.filePath(QFileInfo(program).fileName());
    if (!copyFile(program, m_program)) {
      m_program.clear();
      return;
    }
    for (const QString& entry : beside) {
      const QFileInfo info(entry);
      const QString to = m_dir.filePath(info.fileName());
      if (info.isDir() ? !copyFolder(entry, to) : info.exists() && !copyFile(entry, to)) {
        m_program.clear();
        return;
      }
    }
  }
  // The copy to start; empty when the copy could not be made.
  QString program() const { return m_program; }

private:
  static bool openToAll(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
  }
  // Executable bits kept, read for everyone.
  static bool copyFile(const QString& from, const QString& to) {
    struct stat st {};
    if (::stat(QFile::encodeName(from).constData(), &st) != 0 || !QFile::copy(from, to)) return false;
    return openToAll(to, (st.st_mode & 0111) ? 0755 : 0644);
  }
  static bool copyFolder(const QString& from, const QString& to) {
    if (!QDir().mkpath(to) || !openToAll(to, 0755)) return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString target = to + u'/' + it.fileName();
      if (it.fileInfo().isDir() ? !copyFolder(path, target) : !copyFile(path, target)) return false;
    }
    return true;
  }

  QTemporaryDir m_dir;
  QString m_program;
};

} // namespace testkit
