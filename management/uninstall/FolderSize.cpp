/*
 * Adds up the files of a folder tree, depth first. Each level counts its own files before it
 * enters subfolders, and a stop request travels up through the false results.
 */
#include "management/uninstall/FolderSize.h"

#include "platform/FolderWalk.h"

#include <QPair>
#include <QSet>

namespace {

struct Walk {
  const std::function<bool()>& stop;
  TFolderSize& result;
  // Device and inode of folders already entered, so none is counted twice or walked in a circle.
  QSet<QPair<quint64, quint64>> seen;

  // False when stopped. Children are opened one at a time, so only one handle per depth is open.
  bool folder(const platform::FolderWalk::Folder& current) {
    QList<platform::FolderWalk::Entry> entries;
    if (!current.list(&entries))
      return true;  // unreadable: skipped
    for (const platform::FolderWalk::Entry& e : entries) {
      if (stop && stop())
        return false;
      if (e.isFolder() || e.isLink())
        continue;
      ++result.Files;
      result.Bytes += e.size;
    }
    for (const platform::FolderWalk::Entry& e : entries) {
      // Folders whose name starts with a dot are left out with all they contain.
      if (!e.isFolder() || e.name.startsWith(u'.'))
        continue;
      if (stop && stop())
        return false;
      std::unique_ptr<platform::FolderWalk::Folder> child = current.openChild(e.name);
      if (!child)
        continue;
      const QPair<quint64, quint64> id{child->device(), child->inode()};
      if (seen.contains(id))
        continue;
      seen.insert(id);
      if (!folder(*child))
        return false;
    }
    return true;
  }
};

} // namespace

TFolderSize FolderSize_Sum(const QString& windowsFolder, const std::function<bool()>& stop) {
  TFolderSize result;
  QString path = windowsFolder;
  // The length limit keeps the backslash of a drive root such as C:\.
  while (path.endsWith(u'\\') && path.size() > 3)
    path.chop(1);
  std::unique_ptr<platform::FolderWalk::Folder> root = platform::FolderWalk::Folder::openFollowing(path);
  // A folder that cannot be opened counts as completed with 0 bytes.
  if (!root) {
    result.Completed = true;
    return result;
  }
  Walk walk{stop, result, {}};
  walk.seen.insert({root->device(), root->inode()});
  result.Completed = walk.folder(*root);
  return result;
}
