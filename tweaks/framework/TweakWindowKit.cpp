/*
 * Builds the shared parts of the settings windows: the navigation background, tab sheets with a
 * header, check boxes and the messages after a run. AddSheet and CheckBox place a control first
 * and then hand it to FitToSheet, which stores the placed width as a property and lets one event
 * filter on the sheet refit it at every resize. Pictures come from the skin folder or the global
 * MainStripe, and a missing source yields a gradient or a null image.
 */
#include "tweaks/framework/TweakWindowKit.h"

#include "foundation/MachinePictures.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleHost.h"
#include "foundation/StepOutcome.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/HTMLabel.h"
#include "foundation/QuibImage.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/stripeskins.h"
#include "platform/WinPath.h"

#include <QCheckBox>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QTabWidget>

namespace TweakWindowKit {

namespace {

constexpr char kDesignWidth[] = "trvDesignWidth";
constexpr int kSheetMargin = 12;

// Gives each control marked for it its design width, or less where the sheet's right edge
// comes first.
class SheetWidthKeeper : public QObject {
public:
  // The sheet is both the watched object and the parent, so Qt deletes the keeper along with it.
  explicit SheetWidthKeeper(QWidget* sheet) : QObject(sheet), m_sheet(sheet) { sheet->installEventFilter(this); }
  // Starts from the stored design width, not the current one, so a control that was narrowed grows
  // back. Design 600 at x 72 gives 500 - 72 - 12 = 416 on a sheet 500 wide and the full 600 on one
  // 800 wide; a negative rest becomes 0.
  void fit() const {
    for (QWidget* w : m_sheet->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const QVariant design = w->property(kDesignWidth);
      if (design.isValid())
        w->resize(std::max(0, std::min(design.toInt(), m_sheet->width() - w->x() - kSheetMargin)), w->height());
    }
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_sheet && event->type() == QEvent::Resize)
      fit();
    // False passes the event on, so the sheet still handles its own resize.
    return false;
  }

private:
  QWidget* m_sheet;
};

} // namespace

void FitToSheet(QWidget* control) {
  QWidget* sheet = control->parentWidget();
  if (!sheet)
    return;
  // The width at this moment becomes the design width, so the geometry must be set before the
  // call.
  control->setProperty(kDesignWidth, control->width());
  SheetWidthKeeper* keeper = nullptr;
  for (QObject* child : sheet->children())
    if (auto* k = dynamic_cast<SheetWidthKeeper*>(child))
      keeper = k;
  if (!keeper)
    keeper = new SheetWidthKeeper(sheet);
  // Fits at once, since a sheet that already has its size may send no further resize.
  keeper->fit();
}

QImage NaviBackground(const QSize& size) {
  QImage back;
  const QString host = platform::WinPath::toHost(global::SkinFolder.get() + QStringLiteral("\\navi.bmp"));
  if (!host.isEmpty())
    back = MachinePictures::Picture(host);
  // Also reached when the path was found but gave no picture.
  if (back.isNull()) {
    back = QImage(size, QImage::Format_ARGB32);
    QPainter p(&back);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0x2C, 0x3E, 0x50));
    g.setColorAt(1, QColor(0x1B, 0x26, 0x33));
    p.fillRect(back.rect(), g);
  }
  return back.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32);
}

QImage StripeIcon(int size, int index, int addon) {
  if (!MainStripe)
    return {};
  QImage picture;
  // 0 is a valid addon index, so only a negative one means a plain icon.
  const bool ok = addon >= 0
                      ? MainStripe->CombineToPicture(size, picture, index, addon, false, 1.0f, 0, 0)
                      : MainStripe->CopyToPicture(size, picture, index, false, 1.0f);
  return ok ? picture : QImage();
}

QCheckBox* CheckBox(QWidget* page, const char* name, const QString& text, int x, int y, int width) {
  auto* box = Named<QCheckBox>(page, name, 1);
  box->setText(text);
  box->setGeometry(x, y, width, 24);
  FitToSheet(box);
  return box;
}

QWidget* AddSheet(QTabWidget* pages, const char* name, const QString& caption, int icon, int addon,
                  const QString& headerHtml) {
  auto* sheet = new QWidget;
  sheet->setObjectName(QLatin1String(name));
  // The tab's design text, so the translators' export finds it (the tab bar is hidden).
  sheet->setProperty("Caption", caption);
  FormTranslation::SetTag(sheet, 1);
  sheet->setAutoFillBackground(true);
  QPalette pal = sheet->palette();
  pal.setColor(QPalette::Window, Qt::white);
  sheet->setPalette(pal);
  // The sheet was made without a parent; addTab gives it to the tab widget, which then owns it.
  pages->addTab(sheet, caption);
  // "TabSheet_Energy" gives "Image_Header_Energy" and "HTMLabel_Header_Energy"; the shorter prefix
  // is cut as well.
  const QByteArray base = QByteArray(name).replace("TabSheet_", "").replace("TabShee_", "");
  auto* image = Named<TImage>(sheet, QByteArray("Image_Header_" + base).constData());
  image->setGeometry(12, 10, 48, 48);
  image->setPicture(StripeIcon(48, icon, addon));
  auto* label = Named<THTMLabel>(sheet, QByteArray("HTMLabel_Header_" + base).constData(), 1);
  label->setGeometry(72, 10, 600, 48);
  label->setHTMLText(headerHtml);
  FitToSheet(label);
  return sheet;
}

void PressNavi(const QList<TZarnelMouseImage3State*>& buttons, TZarnelMouseImage3State* clicked) {
  for (TZarnelMouseImage3State* b : buttons) {
    QuibAccessibility::SetChosen(b, b == clicked);
    b->setPicture(b == clicked ? b->Picture_Pressed() : b->Picture_Normal());
  }
}

// Refusals and waiting changes get their boxes even without a host. With two changes done and one
// refused, the error box comes first and the restart hint or doneText follows; nothingChanged
// needs all three counts at zero.
void SayOutcome(TModuleHost* host, const StepOutcome& outcome, const QString& nothingChanged, const QString& doneText) {
  if (outcome.anyRefused())
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, outcome.refusedText());
  if (outcome.pendingCount() > 0)
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption, outcome.pendingText());
  if (!host)
    return;
  if (outcome.doneCount() > 0) {
    if (doneText.isEmpty())
      host->Show_Reboot_Hinweis();
    else
      host->Show_Info(doneText);
  } else if (!outcome.anyRefused() && outcome.pendingCount() == 0 && !nothingChanged.isEmpty()) {
    host->Show_Info(nothingChanged);
  }
}

} // namespace TweakWindowKit
