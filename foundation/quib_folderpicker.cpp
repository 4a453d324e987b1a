#include "foundation/quib_folderpicker.h"

#include "foundation/FormMachinePicker.h"
#include "platform/MachineBounds.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <QLineEdit>
#include <QListWidgetItem>
#include <QMutex>
#include <QTreeWidgetItem>
#include <vector>

namespace quib_folderpicker {

// The only maker of picks besides the tests' stand-in (MachineBounds::PickKey).
struct PersonsChoice {
  static platform::MachineBounds::PickHold mark(const QString& windowsPath, Purpose purpose) {
    return platform::MachineBounds::markPicked(windowsPath, purpose, platform::MachineBounds::PickKey());
  }
};

namespace {

// A window's picks, ended with the window (a child of it).
class HeldPicks : public QObject {
public:
  explicit HeldPicks(QObject* holder) : QObject(holder) {}
  void hold(platform::MachineBounds::PickHold pick) {
    for (platform::MachineBounds::PickHold& held : m_picks) {
      if (held.hostPath() == pick.hostPath() && held.purpose() == pick.purpose()) {
        held = std::move(pick);
        return;
      }
    }
    m_picks.push_back(std::move(pick));
  }

private:
  std::vector<platform::MachineBounds::PickHold> m_picks;
};

HeldPicks* heldPicksOf(QObject* holder) {
  for (QObject* child : holder->children())
    if (auto* held = dynamic_cast<HeldPicks*>(child))
      return held;
  return new HeldPicks(holder);
}

} // namespace

void Chosen(const QString& windowsPath, Purpose purpose, QObject* holder) {
  if (!holder)
    return;
  platform::MachineBounds::PickHold pick = PersonsChoice::mark(windowsPath, purpose);
  if (pick.held())
    heldPicksOf(holder)->hold(std::move(pick));
}

namespace {

constexpr int kMaxPath = 260;

QMutex g_lock;
QString g_startFolder;
BrowseAnswer g_answer;
PickerWatcher g_watcher;

// Runs the picker (or hands it to a test) and marks what was chosen as the person's own pick.
QStringList run(QWidget* owner, Purpose purpose, TForm_MachinePicker::Kind kind, const QString& title,
                const QString& filter, const QString& startFolder, bool newFolder = false) {
  TForm_MachinePicker picker(owner, kind, title, filter, newFolder);
  if (!startFolder.trimmed().isEmpty())
    picker.Open(startFolder);
  PickerWatcher watcher;
  {
    QMutexLocker lock(&g_lock);
    watcher = g_watcher;
  }
  const int result = watcher ? watcher(picker) : picker.exec();
  if (result != QDialog::Accepted)
    return {};
  const QStringList chosen = picker.Chosen();
  // What a person chose here may lead out of the machine, after the drive's question.
  for (const QString& path : chosen)
    Chosen(path, purpose, owner);
  return chosen;
}

void browse(Purpose purpose, const QString& title, const QString& startFolder, QWidget* owner, QString& path,
            bool newFolder) {
  path.clear();
  BrowseAnswer answer;
  {
    QMutexLocker lock(&g_lock);
    g_startFolder = startFolder;
    answer = g_answer;
  }
  QString chosen;
  if (answer) {
    chosen = answer({title, startFolder, newFolder});
  } else {
    chosen = run(owner, purpose, TForm_MachinePicker::Kind::Folder, title, QString(), startFolder, newFolder).value(0);
  }
  // Only folders of the machine, and only what fits the picker's path; never a cut path.
  if (chosen.isEmpty() || chosen.size() > kMaxPath || !win::DirectoryExists(chosen))
    return;
  // Picked by a person: it may lead out of the machine, after the drive's question.
  Chosen(chosen, purpose, owner);
  path = chosen;
}

} // namespace

void BrowseForFolder(Purpose purpose, const QString& title, const QString& startFolder, QWidget* owner, QString& path) {
  browse(purpose, title, startFolder, owner, path, true);
}

void BrowseForFolder_NoNewFolder(Purpose purpose, const QString& title, const QString& startFolder, QWidget* owner,
                                 QString& path) {
  browse(purpose, title, startFolder, owner, path, false);
}

QString BrowseForFolder_StartFolder() {
  QMutexLocker lock(&g_lock);
  return g_startFolder;
}

void BrowseForFolder_SetAnswer(BrowseAnswer answer) {
  QMutexLocker lock(&g_lock);
  g_answer = std::move(answer);
}

QString PickFile(QWidget* owner, Purpose purpose, const QString& filter, bool save, const QString& windowsStartFolder,
                 const QString& title) {
  return run(owner, purpose, save ? TForm_MachinePicker::Kind::SaveFile : TForm_MachinePicker::Kind::OpenFile, title, filter,
             windowsStartFolder)
      .value(0);
}

QStringList PickFiles(QWidget* owner, Purpose purpose, const QString& filter, const QString& windowsStartFolder) {
  return run(owner, purpose, TForm_MachinePicker::Kind::OpenFiles, QString(), filter, windowsStartFolder);
}

void Picker_SetWatcher(PickerWatcher watcher) {
  QMutexLocker lock(&g_lock);
  g_watcher = std::move(watcher);
}

QString Shown(const QString& windowsPath) { return TForm_MachinePicker::Shown(windowsPath); }

QString ShownStored(const QString& stored) {
  if (!platform::WinPath::isAbsolute(stored))
    return stored;
  QString shown = Shown(stored);
  // A folder stored with its closing backslash reads as a folder on the host too.
  if (shown.startsWith(u'/') && stored.endsWith(u'\\') && !shown.endsWith(u'/'))
    shown += u'/';
  return shown;
}

QString StoredOfShown(const QString& text) { return TForm_MachinePicker::Stored(text); }

namespace {
// What the field was given and showed, so an untouched field hands the stored text back.
constexpr char kFieldStored[] = "trvStoredPath";
constexpr char kFieldShown[] = "trvShownPath";
} // namespace

void SetStoredPath(QLineEdit* edit, const QString& stored) {
  const QString shown = ShownStored(stored);
  edit->setProperty(kFieldStored, stored);
  edit->setProperty(kFieldShown, shown);
  edit->setText(shown);
}

QString StoredPath(const QLineEdit* edit) {
  const QString text = edit->text();
  const QVariant stored = edit->property(kFieldStored);
  if (stored.isValid() && text.trimmed() == edit->property(kFieldShown).toString().trimmed())
    return stored.toString();
  return StoredOfShown(text);
}

void SetStoredPath(QListWidgetItem* item, const QString& stored) {
  item->setData(StoredPathRole, stored);
  item->setText(ShownStored(stored));
}

void SetStoredPath(QTreeWidgetItem* item, int column, const QString& stored) {
  item->setData(column, StoredPathRole, stored);
  item->setText(column, ShownStored(stored));
}

QString StoredPath(const QListWidgetItem* item) {
  const QVariant stored = item->data(StoredPathRole);
  return stored.isValid() ? stored.toString() : item->text();
}

QString StoredPath(const QTreeWidgetItem* item, int column) {
  const QVariant stored = item->data(column, StoredPathRole);
  return stored.isValid() ? stored.toString() : item->text(column);
}

} // namespace quib_folderpicker
