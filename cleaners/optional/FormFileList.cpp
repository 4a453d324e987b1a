#include "cleaners/optional/FormFileList.h"

#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/ShownText.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

namespace PM = ProjectMessages;

namespace {

// Rows on demand from the list the window was given.
class FileListModel : public QAbstractTableModel {
public:
  explicit FileListModel(TForm_FileList* owner) : QAbstractTableModel(owner), m_owner(owner) {}
  void setRows(int rows) {
    beginResetModel();
    m_rows = rows;
    endResetModel();
  }
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid())
      return {};
    const QStringList texts = m_owner->RowTexts(index.row());
    return index.column() < texts.size() ? QVariant(texts.at(index.column())) : QVariant();
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
      return {};
    if (section == 0)
      return m_owner->RC_MODE ? PM::MESSAGE_RC_KEY : PM::MESSAGE_FILE;
    return PM::MESSAGE_SIZE;
  }

private:
  TForm_FileList* m_owner;
  int m_rows = 0;
};

} // namespace

TForm_FileList::TForm_FileList(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_FileList"));
  setWindowTitle(PM::MESSAGE_DETAILS);
  setSizeGripEnabled(true);
  resize(760, 480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  ListView1 = new QTreeView(this);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setRootIsDecorated(false);
  ListView1->setUniformRowHeights(true);
  ListView1->setSortingEnabled(false);
  ListView1->header()->setSectionsClickable(false);
  m_model = new FileListModel(this);
  ListView1->setModel(m_model);
  layout->addWidget(ListView1);
  UseThisList = nullptr;
  RC_MODE = false;
}

TForm_FileList::~TForm_FileList() = default;

void TForm_FileList::SetRowCount(int count) {
  static_cast<FileListModel*>(m_model)->setRows(count);
  ListView1->header()->setStretchLastSection(false);
  if (RC_MODE) {
    ListView1->setColumnHidden(1, true);
    ListView1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  } else {
    ListView1->setColumnHidden(1, false);
    ListView1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListView1->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    ListView1->header()->resizeSection(1, 110);
  }
}

QStringList TForm_FileList::RowTexts(int row) const {
  if (!UseThisList || row < 0 || row >= UseThisList->size())
    return {};
  const TListEntry_Optional& e = UseThisList->at(row);
  if (RC_MODE)
    return {e.FullPath};
  return {e.FullPath, e.Size < 10241 ? ShownText::Count(e.Size) : ModuleCodes::Format_Size(e.Size)};
}
