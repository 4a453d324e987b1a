#pragma once
// The details list of an extended-analysis item: its files with sizes, or for the shell bags
// the keys alone. Rows are made on demand from the item's list, which the window does not own.
#include "cleaners/optional/nogui_Optional.h"

#include <QDialog>

class QTreeView;
class QAbstractItemModel;

class TForm_FileList : public QDialog {
  Q_OBJECT
public:
  explicit TForm_FileList(QWidget* parent = nullptr);
  ~TForm_FileList() override;

  QTreeView* ListView1 = nullptr;
  const TOptionalList* UseThisList = nullptr;
  bool RC_MODE = false;

  // Row count and columns after UseThisList and RC_MODE were set.
  void SetRowCount(int count);
  // The texts of a row as the list shows them (file or key, and the size cell).
  QStringList RowTexts(int row) const;

private:
  QAbstractItemModel* m_model = nullptr;
};
