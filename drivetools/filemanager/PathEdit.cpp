/*
 * Keeps a path in a line edit beside a browse button, with the edit as its holder. Reading and
 * writing both go through quib_folderpicker, which keeps the stored path apart from what the line
 * shows. The edit's change signal is passed on as it is, so its argument is the shown text and a
 * listener that wants the stored path calls text(). Browse starts from the current path and writes
 * back only a non-empty answer, so a cancelled picker changes nothing.
 */
#include "drivetools/filemanager/PathEdit.h"

#include "foundation/QuibAccessibility.h"
#include "foundation/ProjectMessages.h"
#include "foundation/quib_folderpicker.h"
#include "platform/WinFile.h"
#include "platform/WinPath.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

std::function<QString(const TPathEdit&)> TPathEdit::PickAnswer;

TPathEdit::TPathEdit(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  Edit = new QLineEdit(this);
  Edit->setObjectName(QStringLiteral("Edit"));
  Button = new QToolButton(this);
  Button->setObjectName(QStringLiteral("Button"));
  Button->setText(QStringLiteral("…"));
  QuibAccessibility::NameHintButton(Button, ProjectMessages::MESSAGE_BROWSE);
  Button->setFixedWidth(32);
  row->addWidget(Edit, 1);
  row->addWidget(Button);
  connect(Edit, &QLineEdit::textChanged, this, &TPathEdit::textChanged);
  connect(Button, &QToolButton::clicked, this, [this] { Browse(); });
}

QString TPathEdit::text() const { return quib_folderpicker::StoredPath(Edit); }

void TPathEdit::setText(const QString& text) { quib_folderpicker::SetStoredPath(Edit, text); }

void TPathEdit::Browse() {
  QString chosen;
  const QString current = text().trimmed();
  if (PickAnswer) {
    chosen = PickAnswer(*this);
  } else if (m_kind == Kind::Folder) {
    quib_folderpicker::BrowseForFolder(quib_folderpicker::Purpose::Change, DialogTitle, current, this, chosen);
  } else {
    // The folder of the file named so far, else the machine's drives.
    QString start = current;
    // "C:\docs\a.txt" has its last backslash at 7, so left(8) gives "C:\docs\"; with no backslash,
    // -1 + 1 leaves an empty start.
    if (!current.isEmpty() && !win::DirectoryExists(current))
      start = current.left(current.lastIndexOf(u'\\') + 1);
    chosen = quib_folderpicker::PickFile(this, quib_folderpicker::Purpose::Change, QString(), false, start, DialogTitle);
  }
  if (!chosen.isEmpty())
    setText(chosen);
}
