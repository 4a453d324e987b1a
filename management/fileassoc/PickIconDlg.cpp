/*
 * Shows the icons of one file in a grid and hands back the chosen one. Run drives the rest: it
 * builds the dialog, fills it through ShowFile, lets the message-box wrapper show or answer it,
 * and then reads the result code and the current row. Throughout, a list row is the same number as
 * an icon index. The icon cache belongs to the caller and must outlive the dialog.
 */
#include "management/fileassoc/PickIconDlg.h"

#include "foundation/MessageBoxes.h"
#include "foundation/QuibButton.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "management/fileassoc/FA_IconCache.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>

TPickIconDlg::TPickIconDlg(QWidget* parent, TFA_IconCache* icons) : QDialog(parent), m_icons(icons) {
  setObjectName(QStringLiteral("PickIconDlg"));
  setWindowTitle(global::ProductCaption);
  resize(460, 360);
  auto* box = new QVBoxLayout(this);
  Edit_File = new QLineEdit(this);
  Edit_File->setObjectName(QStringLiteral("Edit_File"));
  Edit_File->setReadOnly(true);
  box->addWidget(Edit_File);
  ListView_Icons = new QListWidget(this);
  ListView_Icons->setObjectName(QStringLiteral("ListView_Icons"));
  ListView_Icons->setViewMode(QListView::IconMode);
  ListView_Icons->setIconSize(QSize(32, 32));
  ListView_Icons->setGridSize(QSize(52, 52));
  ListView_Icons->setResizeMode(QListView::Adjust);
  ListView_Icons->setMovement(QListView::Static);
  box->addWidget(ListView_Icons, 1);
  auto* buttons = new QWidget(this);
  buttons->setObjectName(QStringLiteral("Panel_Unten"));
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  Button_Ok = new TQuibButton(buttons);
  Button_Ok->setObjectName(QStringLiteral("Button_Ok"));
  Button_Ok->setCaption(QStringLiteral("OK"));
  Button_Cancel = new TQuibButton(buttons);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  Button_Cancel->setCaption(QStringLiteral("Abbrechen"));
  row->addWidget(Button_Ok);
  row->addWidget(Button_Cancel);
  box->addWidget(buttons);
  WindowSkinning::Skin_ButtonsOnPanel(buttons);
  // Each button gets a fixed width of its own need plus 16, but at least 100: a need of 70 gives
  // 100, one of 120 gives 136.
  for (TQuibButton* b : {Button_Ok, Button_Cancel}) {
    b->AutoWidth = false;
    b->setFixedSize(qMax(100, b->AutoWidthFor() + 16), 32);
  }
  // This accepts even when no icon is selected; Run turns that case into a cancel.
  Button_Ok->OnClick = [this](QObject*) { accept(); };
  Button_Cancel->OnClick = [this](QObject*) { reject(); };
  connect(ListView_Icons, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void TPickIconDlg::ShowFile(const QString& file, int index) {
  m_file = file;
  Edit_File->setText(file);
  ListView_Icons->clear();
  const int count = m_icons->IconCount(file);
  // Items are appended in index order and the list is not sorted, which keeps row and icon index
  // equal; SelectedIndex and Run depend on it.
  for (int i = 0; i < count; ++i) {
    auto* item = new QListWidgetItem(ListView_Icons);
    item->setIcon(QPixmap::fromImage(m_icons->FileIcon(file, i, 32)));
    item->setData(Qt::UserRole, i);
  }
  // An index outside the range falls back to the first icon: with two icons, 1 selects row 1,
  // while 2 or -1 selects row 0. A file without icons leaves no current item.
  if (count > 0)
    ListView_Icons->setCurrentRow(index >= 0 && index < count ? index : 0);
}

int TPickIconDlg::SelectedIndex() const {
  return ListView_Icons->currentItem() ? ListView_Icons->currentRow() : -1;
}

namespace PickIconDlg {

bool Run(QWidget* parent, TFA_IconCache* icons, QString& file, int& index) {
  TPickIconDlg dialog(parent, icons);
  dialog.ShowFile(file, index);
  MessageBoxes::Shown what;
  what.kind = QStringLiteral("PickIcon");
  what.caption = dialog.windowTitle();
  what.text = file;
  MessageBoxes::run(
      dialog, what, -1,
      [&dialog](int answer, bool) {
        // A queued answer is a row number; with two icons, 1 accepts the second, while 2 or -1
        // counts as cancelled.
        if (answer >= 0 && answer < dialog.ListView_Icons->count()) {
          dialog.ListView_Icons->setCurrentRow(answer);
          dialog.setResult(QDialog::Accepted);
        } else {
          dialog.setResult(QDialog::Rejected);
        }
      },
      [&dialog] { return dialog.result() == QDialog::Accepted ? dialog.SelectedIndex() : -1; });
  // File and index are written only past this point, so a cancelled call leaves the caller's
  // values as they were.
  if (dialog.result() != QDialog::Accepted || dialog.SelectedIndex() < 0)
    return false;
  file = dialog.File();
  index = dialog.SelectedIndex();
  return true;
}

} // namespace PickIconDlg
