/*
 * Shows the installed skins in a list widget and hands the picked one back to nogui_skinSelector.
 * Filling the list also gives it a delegate, whose paint sets brush, pen and font from the item's
 * state and leaves the drawing to SkinList_DrawItem. An item holds just the skin's name: the
 * drawing looks up texts and preview by it, and the save passes it on.
 */
#include "foundation/SkinList.h"

#include "foundation/MachinePictures.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "platform/WinPath.h"

#include <QImage>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QPainter>

namespace SkinList {

void SkinList_Fill(QListWidget* list) {
  if (!list) return;
  const QStringList names = nogui_skinSelector::Skin_InstalledNames();
  list->clear();
  // A second fill finds the delegate in place and makes no other. The list is given as its parent
  // because setItemDelegate takes no ownership.
  if (!dynamic_cast<TSkinListDelegate*>(list->itemDelegate()))
    list->setItemDelegate(new TSkinListDelegate(list));
  for (const QString& name : names) list->addItem(name);
  // The index in names is also the row, as the list was just emptied and filled in that order.
  const int active = nogui_skinSelector::Skin_ActiveIndex(names, global::SkinFolder.get());
  if (active < 0) return;
  // The skin in use is chosen without the view's change handling: that tells screen readers
  // the item took the focus, at every start, while the list is not even shown.
  QItemSelectionModel* selection = list->selectionModel();
  {
    const QSignalBlocker quiet(selection);
    selection->setCurrentIndex(list->model()->index(active, 0), QItemSelectionModel::ClearAndSelect);
  }
  // With its signals blocked the view did not learn of the new selection, so it is told to
  // repaint.
  list->viewport()->update();
}

void SkinList_DrawItem(QPainter* painter, QListWidget* list, int index, const QRect& rect) {
  if (!painter || !list || index < 0 || index >= list->count()) return;
  const QString name = list->item(index)->text();
  const nogui_skinSelector::SkinEntryTexts t = nogui_skinSelector::Skin_EntryTexts(name);
  painter->fillRect(rect, painter->brush());
  const QFontMetrics fm(painter->font());
  auto line = [&](int dy, const QString& text) {
    painter->drawText(QRect(rect.left() + 140, rect.top() + dy, rect.width() - 140, fm.height()),
                      Qt::AlignLeft | Qt::AlignTop, text);
  };
  line(20, t.title);
  line(36, t.display1);
  line(52, t.display2);
  if (!t.previewFile.isEmpty()) {
    const QImage preview = MachinePictures::Picture(platform::WinPath::toHost(t.previewFile));
    if (!preview.isNull()) painter->drawImage(rect.left() + 4, rect.top() + 4, preview);
  }
}

void SkinList_SaveChoice(QListWidget* list) {
  QString name;
  // The current item can be deselected, so being current is not enough; the name then stays empty.
  if (list && list->count() > 0 && list->currentRow() >= 0 && list->currentItem()->isSelected())
    name = list->currentItem()->text();
  nogui_skinSelector::Skin_SaveChoice(name);
}

TSkinListDelegate::TSkinListDelegate(QListWidget* list) : QStyledItemDelegate(list), m_list(list) {}

void TSkinListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The view draws its items with one painter, so what is set here must not reach the next item.
  painter->save();
  const bool selected = option.state & QStyle::State_Selected;
  painter->setBrush(option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(option.font);
  SkinList_DrawItem(painter, m_list, index.row(), option.rect);
  painter->restore();
}

QSize TSkinListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), ItemHeight};
}

} // namespace SkinList
