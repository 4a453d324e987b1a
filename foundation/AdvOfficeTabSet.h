#pragma once
// A strip of tabs drawn as buttons, each with an optional picture from an image list: the page
// switcher above a page control whose own tabs are hidden. It stays a QTabBar underneath, so
// keys, tab data and the change signal are those of any tab bar.
#include <QColor>
#include <QFont>
#include <QList>
#include <QTabBar>

class TPngImageList;

class TAdvOfficeTabSet : public QTabBar {
  Q_OBJECT
public:
  explicit TAdvOfficeTabSet(QWidget* parent = nullptr);

  // Pictures by image index; not owned, may be null (then no tab has a picture). The tabs take
  // their pictures when they get an index or the list is set: set it again after changing it.
  TPngImageList* Images() const { return m_images; }
  void setImages(TPngImageList* images);

  using QTabBar::addTab;
  int addTab(const QString& caption, int imageIndex);
  // -1: no picture; an index the list does not hold draws none either.
  int TabImageIndex(int tab) const { return m_imageIndexes.value(tab, -1); }
  void setTabImageIndex(int tab, int imageIndex);
  // The tab under the mouse, -1 when none.
  int HoverTab() const { return m_hover; }

  // Gap between two buttons and the radius of their corners.
  static constexpr int Spacing = 4;
  static constexpr int Rounding = 4;
  static constexpr int TabHeight = 30;

  QColor BorderColor{0xC9, 0xD1, 0xDB};
  QColor BorderColor_Hover{0x1E, 0x78, 0xD2};
  QColor FaceColor_Normal{Qt::white};
  QColor FaceColor_Hover{0xEE, 0xF4, 0xFB};
  QColor FaceColor_Active{0x1E, 0x78, 0xD2};
  QColor FaceColor_Disabled{0xF5, 0xF6, 0xF8};
  QColor FontColor_Normal{0x2B, 0x34, 0x40};
  QColor FontColor_Active{Qt::white};
  QColor FontColor_Disabled{0xAE, 0xB5, 0xBE};

  // Caption, picture and the gap to the next button. Squeezed, the strip scrolls; with an elide
  // mode set, the caption is cut first instead.
  QSize tabSizeHint(int index) const override;
  QSize minimumTabSizeHint(int index) const override;

protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void tabInserted(int index) override;
  void tabRemoved(int index) override;

private:
  void applyPicture(int tab);
  void setHover(int tab);

  TPngImageList* m_images = nullptr;
  QList<int> m_imageIndexes;  // one per tab
  int m_hover = -1;
};
