#pragma once
// Making a test's folders another user's, for runs of the program as that user.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

// Gives the tree to User without following a link in it. KeepShared leaves regular files with
// more than one name as they are: a prefix copied from the cache of prefixes shares Wine's large
// files with it, readable by everyone.
inline void giveTree(const QString& root, uid_t user, bool keepShared = false) {
  ::lchown(QFile::encodeName(root).constData(), user, user);
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QByteArray path = QFile::encodeName(it.next());
    struct stat st {};
    if (keepShared && ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
      continue;
    ::lchown(path.constData(), user, user);
  }
}

// The folders above Folder let everyone pass, so another user reaches it.
inline void letEveryonePass(const QString& folder) {
  for (QString f = QFileInfo(folder).absoluteFilePath(); !f.isEmpty() && f != QDir::rootPath(); f = QFileInfo(f).path()) {
    struct stat st {};
    const QByteArray path = QFile::encodeName(f);
    if (::stat(path.constData(), &st) == 0 && (st.st_mode & S_IXOTH) == 0)
      ::chmod(path.constData(), (st.st_mode & 07777) | S_IXGRP | S_IXOTH | S_IRGRP | S_IROTH);
  }
}
