#pragma once
// The skin list of the options dialog: installed skins, each entry drawn with its preview and
// the three lines of its SkinInfo section; the choice is stored as UseSkin.
#include <QStyledItemDelegate>

class QListWidget;
class QPainter;

namespace SkinList {

constexpr int ItemHeight = 92;

// Fills the list with the installed skins and selects the active one; installs the drawing.
void SkinList_Fill(QListWidget* list);
// Draws one entry into rect (the painter's brush and font are prepared by the caller).
void SkinList_DrawItem(QPainter* painter, QListWidget* list, int index, const QRect& rect);
// Deletes UseSkin, then writes the selected entry's name (nothing selected: the default skin).
void SkinList_SaveChoice(QListWidget* list);

class TSkinListDelegate : public QStyledItemDelegate {
public:
  explicit TSkinListDelegate(QListWidget* list);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  QListWidget* m_list;
};

} // namespace SkinList
