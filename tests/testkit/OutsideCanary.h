#pragma once
// A folder outside any test machine that nothing the program does may change: a plain file, a
// picture and a folder, each with an old time. unchanged() compares every entry by bytes, mode,
// owner and times (the change time shows a mode change too) with the state at creation.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

namespace testkit {

class OutsideCanary {
public:
  OutsideCanary() {
    QDir().mkpath(path(QStringLiteral("folder")));
    write(QStringLiteral("victim"), "canary victim\n");
    write(QStringLiteral("folder/inner"), "canary inner\n");
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 10, 10, 255));
    picture.save(path(QStringLiteral("picture.png")));
    ::chmod(QFile::encodeName(path(QStringLiteral("victim"))).constData(), 0640);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const QString& e : entries())
      ::utimensat(AT_FDCWD, QFile::encodeName(path(e)).constData(), old, AT_SYMLINK_NOFOLLOW);
    ::utimensat(AT_FDCWD, QFile::encodeName(m_dir.path()).constData(), old, 0);
    rememberNow();
  }

  QString path(const QString& name = QString()) const { return name.isEmpty() ? m_dir.path() : m_dir.path() + u'/' + name; }
  // Takes the present state as the one to keep (after a case put something of its own there).
  void rememberNow() { m_before = snapshot(); }
  // Empty when nothing changed, else the names of what did.
  QStringList changed() const {
    const QMap<QString, QByteArray> now = snapshot();
    QStringList out;
    for (auto it = m_before.cbegin(); it != m_before.cend(); ++it)
      if (now.value(it.key()) != it.value()) out << (it.key().isEmpty() ? QStringLiteral("(folder)") : it.key());
    for (auto it = now.cbegin(); it != now.cend(); ++it)
      if (!m_before.contains(it.key())) out << QStringLiteral("new: ") + it.key();
    return out;
  }

private:
  void write(const QString& name, const QByteArray& bytes) {
    QFile f(path(name));
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
  }
  QStringList entries() const {
    QStringList out;
    QDirIterator it(m_dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(m_dir.path()).relativeFilePath(it.next());
    return out;
  }
  QMap<QString, QByteArray> snapshot() const {
    QMap<QString, QByteArray> out;
    QStringList names = entries();
    names << QString();
    for (const QString& e : names) {
      struct stat st;
      if (::lstat(QFile::encodeName(path(e)).constData(), &st) != 0) continue;
      QByteArray state = QByteArray::number(st.st_mode) + ' ' + QByteArray::number(st.st_uid) + ' ' +
                         QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) +
                         ' ' + QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' +
                         QByteArray::number(qint64(st.st_ctim.tv_nsec)) + ' ';
      QFile f(path(e));
      if (S_ISREG(st.st_mode) && f.open(QIODevice::ReadOnly)) state += f.readAll();
      out.insert(e, state);
    }
    return out;
  }

  QTemporaryDir m_dir;
  QMap<QString, QByteArray> m_before;
};

} // namespace testkit
