/*
 * Lets the user pick a file, several files or a folder by Windows path while listing the host
 * folders behind those paths. m_folder holds the folder shown, and empty means the list of drives.
 * Moving about, by the path line, the drive list, the tree or Backspace, goes through Open, which
 * checks the target, sets m_folder and has fill rebuild the tree. Tree items carry their path and
 * kind in data roles; Chosen works out the answer from them and the file name line, and the OK
 * button relies on it. NewFolder creates a folder in m_folder, then refills and selects it.
 */
#include "foundation/FormMachinePicker.h"

#include "foundation/FormEdit.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/quib_apptools2.h"
#include "foundation/StepOutcome.h"
#include "platform/DeviceNames.h"
#include "platform/MachineBounds.h"
#include "platform/MachineFiles.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "platform/WinTypes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <sys/stat.h>

namespace PM = ProjectMessages;
namespace MB = platform::MachineBounds;
using namespace Qt::StringLiterals;

namespace {

// kPathRole holds the full Windows path and kFolderRole says whether the entry can be opened.
// kUpRole marks the ".." entry, which can be opened but must not be returned as a chosen folder;
// items without it read as false.
constexpr int kPathRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;
constexpr int kUpRole = Qt::UserRole + 2;

// A drive root already ends in a backslash: "C:\" and "Data" give "C:\Data", with no doubled
// separator.
QString childOf(const QString& folder, const QString& name) {
  return folder.endsWith(u'\\') ? QString(folder + name) : QString(folder + u'\\' + name);
}

// The host folder that lists a Windows folder: where it really is, links resolved, so a
// profile folder linked into the home lists the home's folder.
QString hostFolderOf(const QString& windowsPath) {
  const MB::Reach r = MB::reach(windowsPath);
  return r.hostPath;
}

// Windows paths are judged by the host folder they resolve to; one that resolves to nothing is no
// folder.
bool isFolderAt(const QString& windowsPath) {
  const QString host = hostFolderOf(windowsPath);
  struct stat st {};
  return !host.isEmpty() && platform::MachineFiles::statHost(host, &st, true) && S_ISDIR(st.st_mode);
}

QString driveText(const MB::Drive& d) {
  const QString letter = QString(d.letter) + u':';
  // A drive that is no folder of the machine says which host folder it is.
  if (d.hostRoot || d.leadsOut)
    return letter + u"  ("_s + d.hostFolder + u')';
  return letter;
}

} // namespace

// Builds the whole window, then opens the drive list. The patterns must be read before that, since
// filling the tree filters by them.
TForm_MachinePicker::TForm_MachinePicker(QWidget* owner, Kind kind, const QString& title, const QString& filter,
                                         bool newFolder)
    : QDialog(owner), m_kind(kind) {
  setObjectName(u"TForm_MachinePicker"_s);
  setWindowTitle(!title.isEmpty() ? title : kind == Kind::Folder ? PM::MESSAGE_FOLDER : PM::MESSAGE_FILE);
  resize(640, 440);
  // "Text files (*.txt *.log)": the patterns between the brackets.
  const QRegularExpressionMatch m = QRegularExpression(u"\\(([^)]*)\\)"_s).match(filter);
  // "*" and "*.*" are dropped so that they leave no pattern, which matches() takes as everything.
  // Kept as a wildcard, "*.*" would demand a dot and hide a file called README.
  if (m.hasMatch())
    for (const QString& p : m.captured(1).split(u' ', Qt::SkipEmptyParts))
      if (p != u"*"_s && p != u"*.*"_s)
        m_patterns << p;

  auto* page = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Label_LookIn = new QLabel(PM::MESSAGE_DC_OWNFILTER_FOLDER, this);
  Label_LookIn->setObjectName(u"Label_LookIn"_s);
  Edit_Path = new QLineEdit(this);
  Edit_Path->setObjectName(u"Edit_Path"_s);
  Edit_Path->setAccessibleName(PM::MESSAGE_FOLDER);
  Label_LookIn->setBuddy(Edit_Path);
  top->addWidget(Label_LookIn);
  top->addWidget(Edit_Path, 1);
  page->addLayout(top);

  auto* middle = new QHBoxLayout;
  List_Drives = new QListWidget(this);
  List_Drives->setObjectName(u"List_Drives"_s);
  List_Drives->setAccessibleName(PM::MESSAGE_TW_NAVI3);
  List_Drives->setMaximumWidth(200);
  for (const MB::Drive& d : MB::drives()) {
    auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_DriveHDIcon), driveText(d), List_Drives);
    item->setData(kPathRole, QString(QString(d.letter) + u":\\"_s));
  }
  Tree_Items = new QTreeWidget(this);
  Tree_Items->setObjectName(u"Tree_Items"_s);
  Tree_Items->setAccessibleName(PM::MESSAGE_FOLDER);
  Tree_Items->setHeaderHidden(true);
  Tree_Items->setRootIsDecorated(false);
  Tree_Items->setSelectionMode(kind == Kind::OpenFiles ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
  middle->addWidget(List_Drives);
  middle->addWidget(Tree_Items, 1);
  page->addLayout(middle, 1);

  auto* bottom = new QGridLayout;
  Label_FileName = new QLabel(PM::MESSAGE_FILE + u':', this);
  Label_FileName->setObjectName(u"Label_FileName"_s);
  Edit_FileName = new QLineEdit(this);
  Edit_FileName->setObjectName(u"Edit_FileName"_s);
  Edit_FileName->setAccessibleName(PM::MESSAGE_FILE);
  Label_FileName->setBuddy(Edit_FileName);
  Label_Filter = new QLabel(filter, this);
  Label_Filter->setObjectName(u"Label_Filter"_s);
  bottom->addWidget(Label_FileName, 0, 0);
  bottom->addWidget(Edit_FileName, 0, 1);
  bottom->addWidget(Label_Filter, 1, 1);
  // For folders these widgets are hidden, not left out, so Chosen and the key handling can use
  // them without null tests.
  const bool files = kind != Kind::Folder;
  Label_FileName->setVisible(files);
  Edit_FileName->setVisible(files);
  Label_Filter->setVisible(files && !filter.isEmpty());
  auto* buttons = new QDialogButtonBox(this);
  // Made just for folder picking on request; elsewhere the pointer is tested before use.
  // Auto-default is off so that Enter does not start a new folder.
  if (newFolder && kind == Kind::Folder) {
    Button_NewFolder = buttons->addButton(PM::MESSAGE_FOLDER_NEW, QDialogButtonBox::ActionRole);
    Button_NewFolder->setObjectName(u"Button_NewFolder"_s);
    Button_NewFolder->setAutoDefault(false);
    connect(Button_NewFolder, &QPushButton::clicked, this, &TForm_MachinePicker::newFolderClick);
  }
  Button_Ok = buttons->addButton(PM::MESSAGE_OK, QDialogButtonBox::AcceptRole);
  Button_Ok->setObjectName(u"Button_Ok"_s);
  Button_Ok->setDefault(true);
  Button_Cancel = buttons->addButton(PM::MESSAGE_ABORT, QDialogButtonBox::RejectRole);
  Button_Cancel->setObjectName(u"Button_Cancel"_s);
  bottom->addWidget(buttons, 2, 0, 1, 2);
  page->addLayout(bottom);

  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Handled on the click rather than through the box's accepted signal, because OK does not always
  // close: a selected folder with no file name typed is opened instead, and an empty Chosen does
  // nothing.
  connect(Button_Ok, &QPushButton::clicked, this, [this] {
    // Enter on a folder opens it when a file is wanted; else what is chosen answers.
    QTreeWidgetItem* current = Tree_Items->currentItem();
    if (m_kind != Kind::Folder && current && current->isSelected() && current->data(0, kFolderRole).toBool() &&
        Edit_FileName->text().trimmed().isEmpty()) {
      enter(current);
      return;
    }
    if (!Chosen().isEmpty())
      accept();
  });
  // A path that cannot be opened is replaced by the folder still shown, so the line and the tree
  // agree again.
  connect(Edit_Path, &QLineEdit::returnPressed, this, [this] {
    if (!Open(Edit_Path->text().trimmed()))
      Edit_Path->setText(m_folder.isEmpty() ? QString() : Shown(m_folder));
  });
  connect(List_Drives, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { Open(item->data(kPathRole).toString()); });
  // itemActivated covers the keyboard; this makes a single mouse click enough to change drive.
  connect(List_Drives, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { Open(item->data(kPathRole).toString()); });
  connect(Tree_Items, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int) {
    if (item->data(0, kFolderRole).toBool())
      enter(item);
    else if (!Chosen().isEmpty())
      accept();
  });
  // A selected file fills in the name line, except when several files may be picked, where one
  // name could not stand for the selection. Selecting a folder leaves the line alone, so a name
  // typed for saving survives browsing.
  connect(Tree_Items, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (m_kind == Kind::OpenFile || m_kind == Kind::SaveFile) {
      QTreeWidgetItem* item = Tree_Items->currentItem();
      if (item && item->isSelected() && !item->data(0, kFolderRole).toBool())
        Edit_FileName->setText(item->text(0));
    }
    updateOk();
  });
  connect(Edit_FileName, &QLineEdit::textChanged, this, [this] { updateOk(); });
  // Comes after the buttons and lines exist, as fill and updateOk write to them.
  Open(QString());
  Tree_Items->setFocus();
}

// Paths inside the machine are shown as Windows paths, places outside it by their host path. For
// display alone: the stored paths stay in Windows form.
QString TForm_MachinePicker::Shown(const QString& windowsPath) {
  if (windowsPath.isEmpty())
    return {};
  const MB::Reach r = MB::reach(windowsPath);
  return r.hostPath.isEmpty() || r.inside ? windowsPath : r.hostPath;
}

// The way back from Shown for typed text. A host path is converted, while Windows paths and
// "//server/share" pass through unchanged.
QString TForm_MachinePicker::Stored(const QString& typed) {
  const QString text = typed.trimmed();
  // One slash first names a host path; two are a share written with slashes.
  if (!text.startsWith(u'/') || text.startsWith(u"//"_s))
    return text;
  QString path = platform::WinPath::toWindows(text);
  if (path.isEmpty())
    return text;
  // The conversion may lose a closing slash, so it is put back; the bare "/" is left as converted.
  if (text.size() > 1 && text.endsWith(u'/') && !path.endsWith(u'\\'))
    path += u'\\';
  return path;
}

// An empty path is valid and shows the drives. On false neither m_folder nor the tree has changed,
// so the caller can go on from the old folder.
bool TForm_MachinePicker::Open(const QString& given) {
  // A host path named in the line is the machine's path of it.
  QString path = Stored(given);
  if (!path.isEmpty()) {
    path = platform::WinPath::normalize(path);
    // "D:" alone is not the root in Windows terms, and childOf and Parent expect a root to end in
    // a backslash, so it becomes "D:\".
    if (path.size() == 2 && path.at(1) == u':')
      path += u'\\';
    if (!platform::WinPath::isAbsolute(path) || !isFolderAt(path))
      return false;
    // Named as the machine writes it ("c:\\data" is C:\\Data), where no link changes the way.
    const MB::Reach r = MB::reach(path);
    if (r.inside && !r.link && !r.throughLink) {
      const QString real = platform::WinPath::toWindows(r.hostPath);
      // The machine's spelling is taken over only if it differs in letter case alone. Any other
      // difference would move the user to a path they did not name.
      if (real.compare(path, Qt::CaseInsensitive) == 0)
        path = real;
    }
  }
  m_folder = path;
  fill();
  return true;
}

// Rebuilds the tree from m_folder, so earlier item pointers and the selection are gone afterwards.
void TForm_MachinePicker::fill() {
  Tree_Items->clear();
  Edit_Path->setText(m_folder.isEmpty() ? QString() : Shown(m_folder));
  Edit_Path->setPlaceholderText(PM::MESSAGE_TW_NAVI3);
  if (m_folder.isEmpty()) {
    for (const MB::Drive& d : MB::drives()) {
      auto* item = new QTreeWidgetItem(Tree_Items, {driveText(d)});
      item->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
      item->setData(0, kPathRole, QString(QString(d.letter) + u":\\"_s));
      item->setData(0, kFolderRole, true);
    }
  } else {
    // One level up: the folder above, or the drives from a drive's root.
    auto* up = new QTreeWidgetItem(Tree_Items, {u".."_s});
    up->setIcon(0, style()->standardIcon(QStyle::SP_FileDialogToParent));
    // Parent gives an empty path at a drive's root, and opening that shows the drives.
    up->setData(0, kPathRole, Parent(m_folder));
    up->setData(0, kFolderRole, true);
    up->setData(0, kUpRole, true);
    QList<platform::MachineFiles::Entry> entries;
    platform::MachineFiles::listHostFolder(hostFolderOf(m_folder), &entries);
    QList<QPair<QString, bool>> rows;
    for (const auto& e : entries) {
      const QString name = QString::fromLocal8Bit(e.name);
      const QString child = childOf(m_folder, name);
      // A link counts as a folder when its target is one, so linked folders can be entered. Other
      // links are listed as files.
      const bool folder = S_ISDIR(e.st.st_mode) || (S_ISLNK(e.st.st_mode) && isFolderAt(child));
      // Folders skip the name filter, as otherwise "*.txt" would leave no way down the tree.
      if (!folder && (m_kind == Kind::Folder || !matches(name)))
        continue;
      rows.append({name, folder});
    }
    // Folders first, then by name without regard to case.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      if (a.second != b.second)
        return a.second;
      return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto& [name, folder] : rows) {
      auto* item = new QTreeWidgetItem(Tree_Items, {name});
      item->setIcon(0, style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
      item->setData(0, kPathRole, childOf(m_folder, name));
      item->setData(0, kFolderRole, folder);
    }
  }
  // The first entry becomes current without being selected. The keyboard gets a starting point,
  // yet Chosen still answers with the open folder rather than with whatever is listed first.
  if (Tree_Items->topLevelItemCount() > 0)
    Tree_Items->setCurrentItem(Tree_Items->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
  updateOk();
}

// "C:\Data\Sub" gives "C:\Data". For "C:\Data" the last backslash is at 2, so three characters are
// kept and the root stays "C:\". "C:\" itself trims to "C:" and gives an empty path, meaning the
// drives.
QString TForm_MachinePicker::Parent(const QString& folder) {
  const QString trimmed = folder.endsWith(u'\\') ? folder.chopped(1) : folder;
  const qsizetype cut = trimmed.lastIndexOf(u'\\');
  if (cut < 0 || trimmed.size() <= 2)
    return {};
  return trimmed.left(cut == 2 ? 3 : cut);
}

void TForm_MachinePicker::keyPressEvent(QKeyEvent* e) {
  // Enter in the folder line opens that folder, in the list the entry (a folder opens, a file
  // is chosen): what the default button would choose besides is not chosen.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && (Edit_Path->hasFocus() || Tree_Items->hasFocus()))
    return;
  // Backspace goes one level up, as in the shell's pickers.
  if (e->key() == Qt::Key_Backspace && !Edit_Path->hasFocus() && !Edit_FileName->hasFocus() && !m_folder.isEmpty()) {
    // Skipped while a text line has the focus, where Backspace edits, and among the drives, which
    // have nothing above them.
    Open(Parent(m_folder));
    return;
  }
  QDialog::keyPressEvent(e);
}

void TForm_MachinePicker::enter(QTreeWidgetItem* item) { Open(item->data(0, kPathRole).toString()); }

// The converted wildcard is anchored at both ends and ignores case: "*.txt" takes "A.TXT" but not
// "a.txt.bak". One matching pattern is enough.
bool TForm_MachinePicker::matches(const QString& name) const {
  if (m_patterns.isEmpty())
    return true;
  for (const QString& p : m_patterns) {
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p),
                                QRegularExpression::CaseInsensitiveOption);
    if (re.match(name).hasMatch())
      return true;
  }
  return false;
}

// The texts as shown, including ".." inside a folder and the drive captions at the top.
QStringList TForm_MachinePicker::ListedNames() const {
  QStringList names;
  for (int i = 0; i < Tree_Items->topLevelItemCount(); ++i)
    names << Tree_Items->topLevelItem(i)->text(0);
  return names;
}

// Compares the shown text exactly, letter case included. If nothing matches, the selection stays
// as it was.
bool TForm_MachinePicker::Select(const QString& name) {
  for (int i = 0; i < Tree_Items->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = Tree_Items->topLevelItem(i);
    if (item->text(0) == name) {
      Tree_Items->setCurrentItem(item);
      item->setSelected(true);
      return true;
    }
  }
  return false;
}

// An empty list means there is no valid answer yet. For a folder the selected one wins, and with
// none, or just "..", selected the open folder is the answer; among the drives there is none.
QStringList TForm_MachinePicker::Chosen() const {
  const QList<QTreeWidgetItem*> selected = Tree_Items->selectedItems();
  if (m_kind == Kind::Folder) {
    for (QTreeWidgetItem* item : selected)
      if (item->data(0, kFolderRole).toBool() && !item->data(0, kUpRole).toBool())
        return {item->data(0, kPathRole).toString()};
    return m_folder.isEmpty() ? QStringList() : QStringList{m_folder};
  }
  QStringList files;
  for (QTreeWidgetItem* item : selected)
    if (!item->data(0, kFolderRole).toBool())
      files << item->data(0, kPathRole).toString();
  // Several selected files outrank the name line. With one or none, a typed name takes precedence
  // over the selection.
  if (m_kind == Kind::OpenFiles && files.size() > 1)
    return files;
  // A name typed, in the folder shown or as a whole path.
  const QString typed = Edit_FileName->text().trimmed();
  if (typed.isEmpty())
    return files.mid(0, 1);
  QString path = typed.startsWith(u'/') ? platform::WinPath::toWindows(typed) : typed;
  // A bare name belongs to the folder shown, so among the drives it has no place and gives no
  // answer.
  if (!platform::WinPath::isAbsolute(path)) {
    if (m_folder.isEmpty())
      return {};
    path = childOf(m_folder, typed);
  }
  path = platform::WinPath::normalize(path);
  struct stat st {};
  const QString host = hostFolderOf(path);
  const bool exists = !host.isEmpty() && platform::MachineFiles::statHost(host, &st, true);
  // What exists must be a regular file, and what does not exist is accepted for saving alone.
  // "new.txt" typed in C:\Data gives "C:\Data\new.txt" for SaveFile but an empty list for
  // OpenFile.
  if (exists ? !S_ISREG(st.st_mode) : m_kind != Kind::SaveFile)
    return {};
  return {path};
}

// OK is also enabled by a current item without an answer, since it may open a selected folder. The
// click handler therefore tests Chosen itself.
void TForm_MachinePicker::updateOk() {
  Button_Ok->setEnabled(!Chosen().isEmpty() || Tree_Items->currentItem());
  // A folder is made in a folder, never among the drives.
  if (Button_NewFolder)
    Button_NewFolder->setEnabled(!m_folder.isEmpty());
}

// Tries the plain text first, then adds " (2)", " (3)" and so on until no listed name equals it,
// ignoring case as Windows names do. Files are not listed while picking folders, so NewFolder
// still has to handle a name that exists.
QString TForm_MachinePicker::NewFolderName() const {
  const QStringList listed = ListedNames();
  auto taken = [&listed](const QString& name) {
    return std::any_of(listed.begin(), listed.end(),
                       [&name](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
  };
  QString name = PM::MESSAGE_FOLDER_NEW;
  for (int n = 2; taken(name); ++n)
    name = PM::MESSAGE_FOLDER_NEW + u" ("_s + QString::number(n) + u')';
  return name;
}

// Tests run from the place to the name to the permission, so the first refusal explains the
// nearest cause. reason may be null and is left untouched on success.
bool TForm_MachinePicker::NewFolder(const QString& name, QString* reason) {
  QString why;
  auto refuse = [&](const QString& text) {
    why = text;
    if (reason)
      *reason = why;
    return false;
  };
  if (m_folder.isEmpty())
    return refuse(PM::MESSAGE_FOLDER_NAME_EMPTY);
  namespace WP = platform::WinPath;
  switch (WP::nameFault(name)) {
  case WP::NameFault::Empty:
    return refuse(PM::MESSAGE_FOLDER_NAME_EMPTY);
  case WP::NameFault::Character:
    return refuse(QString(PM::MESSAGE_FOLDER_NAME_CHARACTERS).replace(u"%1"_s, QString::fromUtf16(WP::kRefusedNameCharacters)));
  case WP::NameFault::Trailing:
    return refuse(PM::MESSAGE_FOLDER_NAME_TRAILING);
  case WP::NameFault::Device:
    return refuse(QString(PM::MESSAGE_EDIT_DEVICE_NAME).replace(u"%1"_s, name));
  case WP::NameFault::None:
    break;
  }
  const QString path = childOf(m_folder, name);
  // Outside the machine only below a place the person picked this session; the layer keeps
  // to the same rule, this says it in words first.
  if (!MB::mayChange(path))
    return refuse(QString(PM::MESSAGE_FOLDER_NEW_OUTSIDE).replace(u"%1"_s, Shown(m_folder)));
  if (!win::CreateDirectoryW(path)) {
    // Fetched right after the failed call, before another call can replace the error. A name
    // already present gets its own message; other errors are shown with the path and the system's
    // reason.
    const win::DWORD error = win::GetLastError();
    if (error == win::ERROR_ALREADY_EXISTS)
      return refuse(QString(PM::MESSAGE_FOLDER_EXISTS).replace(u"%1"_s, name));
    return refuse(PM::MESSAGE_FOLDER_NEW_FAILED.arg(Shown(path), StepOutcome::shownReason(error)));
  }
  // The tree must be refilled before the new entry can be selected. Once selected it is what
  // Chosen returns, so OK picks the new folder straight away.
  fill();
  Select(name);
  Tree_Items->setFocus();
  return true;
}

// The suggestion is selected so that typing replaces it. The prompt's file name flag stays off:
// NewFolder judges the name and supplies the words for the warning.
void TForm_MachinePicker::newFolderClick() {
  if (m_folder.isEmpty())
    return;
  TForm_Edit ask(this);
  ask.setWindowTitle(PM::MESSAGE_FOLDER_NEW);
  ask.setPrompt(PM::MESSAGE_FOLDER_NEW_NAME.toHtmlEscaped());
  ask.Edit1->setText(NewFolderName());
  ask.Edit1->selectAll();
  if (!ask.execute())
    return;
  QString reason;
  if (!NewFolder(ask.Edit1->text(), &reason))
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, windowTitle(), reason);
}
