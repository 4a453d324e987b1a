/*
 * Links registered controls to one shared tooltip window. AddToList stores the texts under the
 * control's name and its parent's class, then points the control's enter and leave callbacks at
 * the single TToolTips instance. Entering looks the texts up, fills and places the window and
 * starts a one-shot timer that shows it; leaving cancels that timer and hides the window. The
 * window is built at the first hover that finds a tooltip, and the timer is its child, so both go
 * together.
 */
#include "foundation/Form_ToolTips.h"

#include "foundation/HTMLabel.h"
#include "foundation/MachinePictures.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/stripeskins.h"
#include "platform/WinPath.h"

#include <QLabel>
#include <QTimer>

TFormToolTips::TFormToolTips(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("FormToolTips"));
  // PositionFor calculates with the same 360 by 130, so the two places must change together.
  setFixedSize(360, 130);
  QFont base(QStringLiteral("Tahoma"));
  base.setPixelSize(11);
  setFont(base);

  // Created first, so it lies beneath the sibling widgets made after it.
  Image_Background = new TImage(this);
  Image_Background->setObjectName(QStringLiteral("Image_Background"));
  Image_Background->setStretch(true);
  Image_Background->setGeometry(0, 0, 360, 130);

  Image_Header = new TImage(this);
  Image_Header->setObjectName(QStringLiteral("Image_Header"));
  Image_Header->setStretch(true);
  Image_Header->setGeometry(4, 52, 24, 24);

  Image_Down = new TImage(this);
  Image_Down->setObjectName(QStringLiteral("Image_Down"));
  Image_Down->setStretch(true);
  Image_Down->setGeometry(168, 106, 24, 24);
  Image_Down->hide();

  Label_InfoHover_Fixed1 = new QLabel(QStringLiteral("Information"), this);
  Label_InfoHover_Fixed1->setObjectName(QStringLiteral("Label_InfoHover_Fixed1"));
  Label_InfoHover_Fixed1->setGeometry(36, 8, 316, 24);
  QFont header(QStringLiteral("Segoe UI"));
  header.setPixelSize(16);
  Label_InfoHover_Fixed1->setFont(header);
  Label_InfoHover_Fixed1->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

  HTMLabel1 = new THTMLabel(this);
  HTMLabel1->setObjectName(QStringLiteral("HTMLabel1"));
  HTMLabel1->setGeometry(36, 36, 316, 84);
  QFont body(QStringLiteral("Segoe UI"));
  body.setPixelSize(13);
  HTMLabel1->setFont(body);
  HTMLabel1->setFontColor(Qt::white);
  HTMLabel1->setVerticalCenter(true);
}

TToolTips& TToolTips::Instance() {
  static TToolTips instance;
  return instance;
}

// Returns the first entry where both keys match. The pointer leads into m_list, so don't keep it
// across an append or a clear.
const TToolTip* TToolTips::find(const QString& controlName, const QString& parentClass) const {
  for (const TToolTip& t : m_list)
    if (t.ControlName == controlName && t.ParentClassName == parentClass)
      return &t;
  return nullptr;
}

// Only the direct parent counts; without one the class name is empty. Controls of the same name
// under two parents of one class share an entry.
static QString parentClassOf(const QWidget* control) {
  const QWidget* parent = control->parentWidget();
  return parent ? QString::fromLatin1(parent->metaObject()->className()) : QString();
}

QString TToolTips::CaptionFor(const QWidget* control) const {
  if (!control || control->objectName().isEmpty())
    return {};
  const TToolTip* t = find(control->objectName(), parentClassOf(control));
  return t ? t->Caption : QString();
}

// Gives the base class through which the callbacks are set, or null for a type that takes no
// tooltips.
static TQuibGraphicControl* takesTooltips(QObject* o) {
  if (auto* b = qobject_cast<TQuibButton*>(o)) return b;
  if (auto* b2 = qobject_cast<TQuibButton2*>(o)) return b2;
  if (auto* img = qobject_cast<TImage*>(o)) return img;
  return nullptr;
}

void TToolTips::AddToList(QWidget* control, const QString& caption, const QString& text) {
  if (!control) return;
  // Asked at registration only: a later change of the answer leaves controls already registered as
  // they are.
  if (m_enabledHook && !m_enabledHook())
    return;
  // A known key adds no entry, but the callbacks below are still set, because a control created
  // again under the same name starts without them.
  if (!find(control->objectName(), parentClassOf(control)))
    m_list.append({parentClassOf(control), control->objectName(), caption, text});
  if (TQuibGraphicControl* c = takesTooltips(control)) {
    c->OnMouseEnter = [this](QObject* sender) { OnCustomOnMouseEnter(sender); };
    c->OnMouseLeave = [this](QObject* sender) { OnCustomOnMouseLeave(sender); };
  }
}

// Has to come before the first hover to make this the tooltip window's parent, which createForm
// sets once; PositionFor reads it at each call.
void TToolTips::SetMainWindow(QWidget* mainWindow) { m_mainWindow = mainWindow; }

void TToolTips::createForm() {
  m_form = new TFormToolTips(m_mainWindow);
  QImage background =
      MachinePictures::Picture(platform::WinPath::toHost(nogui_skinSelector::Skin_FileWithFallback(QStringLiteral("ToolTips.bmp"))));
  if (background.isNull())
    qWarning().noquote() << QStringLiteral("*** ToolTips.bmp missing");
  m_form->Image_Background->setPicture(background);
  if (MainStripe) {
    m_form->Image_Header->setPicture(MainStripe->GetOnePngImage(24, 25, false, 1.0f));
    m_form->Image_Down->setPicture(MainStripe->GetOnePngImage(24, 13, false, 1.0f));
  }
}

QPoint TToolTips::PositionFor(QWidget* control) const {
  const int tw = 360, th = 130;
  QWidget* main = m_mainWindow ? m_mainWindow.data() : control->window();
  const int bottom = main->mapToGlobal(QPoint(main->width(), main->height())).y();
  const QPoint corner = control->mapToGlobal(QPoint(0, control->height()));
  int top = corner.y() + 4;
  // Flips the window above the control when it would pass the main window's bottom edge. A control
  // 24 high at y 700 gives top 728; with the edge at 800, 800 < 130 + 728 + 4, so top becomes 728
  // - 162 = 566 and the window ends at 696, 4 above the control.
  if (bottom < th + top + 4)
    top -= th + control->height() + 8;
  const int left = corner.x() + control->width() / 2 - tw / 2;
  return {left, top};
}

void TToolTips::OnCustomOnMouseEnter(QObject* sender) {
  if (m_list.isEmpty() || !sender) return;
  auto* control = qobject_cast<QWidget*>(sender);
  if (!control || !takesTooltips(control) || control->objectName().isEmpty()) return;
  const TToolTip* tip = find(control->objectName(), parentClassOf(control));
  if (!tip) return;
  if (!m_form) createForm();
  // Position and texts are set before the delay starts, so the timer has only to show the window.
  m_form->move(PositionFor(control));
  m_form->Label_InfoHover_Fixed1->setText(tip->Caption);
  m_form->HTMLabel1->setHTMLText(tip->Text);
  // A new hover replaces the pending one; only the current delay may show the window.
  if (m_delayTimer) m_delayTimer->deleteLater();
  m_delayTimer = new QTimer(m_form);
  m_delayTimer->setSingleShot(true);
  // deleteLater leaves a replaced timer alive until the event loop runs, so it could still fire.
  // Comparing it with m_delayTimer makes such a late timeout do nothing.
  QPointer<QTimer> mine = m_delayTimer;
  QObject::connect(m_delayTimer, &QTimer::timeout, m_form, [this, mine] {
    if (m_form && mine && mine == m_delayTimer) {
      m_form->show();
      m_form->raise();
    }
  });
  m_delayTimer->start(m_delay);
}

void TToolTips::OnCustomOnMouseLeave(QObject*) {
  if (!m_form) return;
  if (m_delayTimer) {
    // Stopped first, since deletion is deferred and a timeout in between would show the window
    // after the mouse has left.
    m_delayTimer->stop();
    m_delayTimer->deleteLater();
    m_delayTimer = nullptr;
  }
  if (m_form->isVisible()) m_form->hide();
}

bool TToolTips::IsShowing() const { return m_form && m_form->isVisible(); }

// Controls keep their callbacks, which do nothing while the list is empty. The main window stays
// set.
void TToolTips::Reset() {
  m_list.clear();
  if (m_delayTimer) m_delayTimer->deleteLater();
  m_delayTimer = nullptr;
  delete m_form.data();
  m_enabledHook = nullptr;
  m_delay = 600;
}
