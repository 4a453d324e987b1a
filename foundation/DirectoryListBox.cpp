/*
 * Turns one path into an indented list without looking at the disk: the ancestors come from
 * splitting the path, the sub-folders from the owner's SubFolders callback. Each row keeps its
 * full path under Qt::UserRole. A click or activation queues SetDirectory with that path, which
 * tidies it, rebuilds the rows through Refresh and emits Changed if the folder differs. SubFolders
 * has to be set before SetDirectory for sub-folders to appear.
 */
#include "foundation/DirectoryListBox.h"

#include <QApplication>
#include <QStyle>

namespace {

// A drive root already ends in a backslash, so "C:\" and "Users" give "C:\Users", not a doubled
// separator.
QString joinPath(const QString& folder, const QString& name) {
  return folder.endsWith(u'\\') ? QString(folder + name) : QString(folder + u'\\' + name);
}

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  // The lines are rebuilt after the click's handling is over: the clicked item goes with them.
  auto go = [this](QListWidgetItem* item) {
    const QString path = item->data(Qt::UserRole).toString();
    QMetaObject::invokeMethod(this, [this, path] { SetDirectory(path); }, Qt::QueuedConnection);
  };
  // One user action may raise both signals; the second SetDirectory then finds the same folder and
  // emits no further Changed.
  connect(this, &QListWidget::itemActivated, this, go);
  connect(this, &QListWidget::itemClicked, this, go);
}

QString TDirectoryListBox::PathOfRow(int row) const {
  const QListWidgetItem* i = item(row);
  return i ? i->data(Qt::UserRole).toString() : QString();
}

void TDirectoryListBox::SetDirectory(const QString& folder) {
  QString f = folder;
  // "C:\Users\" becomes "C:\Users", while "C:\" is kept by the size check. A bare "C:" gains its
  // backslash below, because Refresh takes the first three characters as the root.
  while (f.size() > 3 && f.endsWith(u'\\'))
    f.chop(1);
  if (f.size() == 2 && f.at(1) == u':')
    f += u'\\';
  // An empty list counts as a change, so the first folder shown is reported too. Paths differing
  // only in case are not.
  const bool changed = f.compare(m_directory, Qt::CaseInsensitive) != 0 || count() == 0;
  m_directory = f;
  Refresh();
  if (changed)
    Q_EMIT Changed();
}

void TDirectoryListBox::Refresh() {
  clear();
  if (m_directory.isEmpty())
    return;
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirIcon);
  // Ancestors: "C:\", then one step per component.
  const QString root = m_directory.left(3);
  // "C:\Users\Public" gives the root at depth 0, "Users" at 1 and "Public" at 2; its sub-folders
  // then go in at depth 3.
  const QStringList parts = m_directory.mid(3).split(u'\\', Qt::SkipEmptyParts);
  QString path = root;
  int depth = 0;
  auto add = [&](const QString& text, const QString& full, const QIcon& icon, int indent) {
    auto* i = new QListWidgetItem(icon, QString(indent * 3, u' ') + text, this);
    i->setData(Qt::UserRole, full);
    return i;
  };
  QListWidgetItem* current = add(root, root, open, depth);
  for (const QString& p : parts) {
    path = joinPath(path, p);
    current = add(p, path, open, ++depth);
  }
  QFont bold = current->font();
  bold.setBold(true);
  current->setFont(bold);
  setCurrentItem(current);
  QStringList subs = SubFolders ? SubFolders(m_directory) : QStringList();
  subs.sort(Qt::CaseInsensitive);
  for (const QString& s : subs)
    add(s, joinPath(m_directory, s), closed, depth + 1);
}
