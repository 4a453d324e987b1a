/*
 * Builds and drives a startup window whose pages show an overview, boot and shutdown measurements,
 * autostart entries and scheduled tasks. The constructor creates the widgets; FormCreate captions
 * them, creates the ST and TASKS managers and arms a timer that clicks Refresh.
 * AdvToolBarButton_RefreshClick reads the sources one after another behind the wait page, with the
 * disabled Refresh button serving as the busy flag for Refreshing(). Changes to entries and tasks
 * share one backup file: Start_or_continue_Backup has to succeed before the change, and
 * Finish_Backup saves and reports after it.
 */
#include "management/startup/FormBOOT.h"

#include "foundation/MachinePictures.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/WebSearch.h"
#include "foundation/Backup_Registry.h"
#include "foundation/CapacityBar.h"
#include "foundation/FormParts.h"
#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ShellIcon.h"
#include "foundation/TranslatorExport.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_strings.h"
#include "management/startup/FormPLVX_ST_NewEntry.h"
#include "management/uninstall/FormPLVX_ST_CommandLine.h"
#include "platform/NotPicked.h"
#include "platform/ShellExecute.h"
#include "platform/WinPath.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "foundation/nogui_Hibernation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QUrl>
#include <algorithm>
#include <cmath>

using namespace ProjectMessages;
using namespace FormParts;

namespace {

// These are indexes into PageControl1, so they must follow the order in which the constructor adds
// the sheets: pWait = 4 is TabSheet_Wait, the fifth one. A sheet inserted in the middle shifts all
// the later values.
enum Page { pOverview = 0, pBoot = 1, pST = 2, pTasks = 3, pWait = 4, pShutdown = 5, pNothing = 6 };
// Also the left edge of the pages: layoutWindow starts PageControl1 at this x and takes it off the
// page width.
constexpr int kNaviWidth = 200;
constexpr int kNaviStep = 64;  // the caption below the icon needs it whole
// The text and picture offsets in TBootDelegate are made for this height: two lines at y 7 and 24,
// a single line at 15, and a 32 px picture at 9 that ends at 41. Change them together.
constexpr int kRowHeight = 48;
const QColor kGrey(64, 64, 64);

// Lets repaints through during long work on the GUI thread. User input stays queued until later,
// so a click cannot start a second operation in the middle of the first.
void pump() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

QPixmap stripePixmap(int size, int index) { return QPixmap::fromImage(stripe(size, index)); }

// Asks through the main window when there is one, otherwise through a dialog of its own. Callers
// go on only when the answer equals IDYES, so a closed or failed dialog counts as a no.
int askYesNo(const QString& text) {
  if (MainHost)
    return MainHost->AskYesOrNo(text, MessageBoxes::IDNO);
  return FormYesNo::AskYesNo(stripePixmap(64, 2), text, global::ProductCaption, QString(), false, nullptr,
                             MessageBoxes::IDNO);
}

// Puts the name in place of every %1 of a message. A text without the mark comes back unchanged
// and without the warning QString::arg would log. Apply_Filter_Tasks also uses it to insert a
// number.
QString withName(const QString& text, const QString& name) {
  QString out = text;
  out.replace(QLatin1String("%1"), name, Qt::CaseInsensitive);
  return out;
}

// Takes the skin's navi.bmp, or paints a vertical gradient when the path has no host form or the
// picture does not load; both cases leave the image null. The size applies to the gradient, while
// a loaded picture keeps its own.
QImage naviBackground(const QSize& size) {
  QImage back;
  const QString host = platform::WinPath::toHost(global::SkinFolder.get() + QStringLiteral("\\navi.bmp"));
  if (!host.isEmpty())
    back = MachinePictures::Picture(host);
  if (back.isNull()) {
    back = QImage(size, QImage::Format_ARGB32);
    QPainter p(&back);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0x2C, 0x3E, 0x50));
    g.setColorAt(1, QColor(0x1B, 0x26, 0x33));
    p.fillRect(back.rect(), g);
  }
  return back;
}

// The width is held at 0 or more because a narrow column makes it negative: text starting at x 58
// in a 40 px column gives 40 - 58 - 4 = -22.
QString elided(const QPainter& p, const QString& text, int width) {
  return p.fontMetrics().elidedText(text, Qt::ElideRight, qMax(0, width));
}

// The rows of both trees: pictures and one or two text lines per cell.
class TBootDelegate : public QStyledItemDelegate {
public:
  // The tasks flag decides whether paint reads a node as TTreeData_Task or as TTreeData_Autostart,
  // so it must fit the tree the delegate is set on. The tree is the QObject parent and deletes the
  // delegate.
  TBootDelegate(TForm_BOOT* form, TVirtualTree* tree, bool tasks) : QStyledItemDelegate(tree), m_form(form), m_tree(tree), m_tasks(tasks) {}

  // The width comes from the base class and the height is fixed. Both trees use uniform row
  // heights, so the view may measure a single row and apply the result to the rest.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
  }

  // The base delegate paints first, so the selection background lies under the pictures and lines
  // drawn here. After that the origin moves to the corner of the cell, which lets paintEntry and
  // paintTask work with coordinates relative to the cell.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    plain.text.clear();
    plain.icon = QIcon();
    QStyledItemDelegate::paint(p, plain, index);
    const TVirtualNode* node = m_tree->Model()->NodeFromIndex(index);
    // Leaving here is fine for the painter state because save() has not been called yet; the save
    // and restore below must stay paired.
    if (!node)
      return;
    p->save();
    p->translate(option.rect.topLeft());
    const int w = option.rect.width();
    if (m_tasks)
      paintTask(p, *node->Data<TTreeData_Task>(), index.column(), w);
    else
      paintEntry(p, *node->Data<TTreeData_Autostart>(), index.column(), w);
    p->restore();
  }

private:
  // The y given is the top of the line; drawText wants the baseline, hence the added ascent. The w
  // given is the whole column width, from which the start x and a 4 px margin are taken before the
  // text is shortened.
  void line(QPainter* p, int x, int y, int w, const QString& text, const QColor& color) const {
    p->setPen(color);
    p->drawText(x, y + p->fontMetrics().ascent(), elided(*p, text, w - x - 4));
  }

  void paintEntry(QPainter* p, const TTreeData_Autostart& d, int column, int w) const {
    // Red marks an entry whose program file was not found. The grey second lines keep their
    // colour.
    const QColor main = d.RealFile_Exists ? QColor(Qt::black) : QColor(Qt::red);
    switch (column) {
    case 0: {
      // The index is checked against the list because the icons are emptied and refilled
      // separately from the nodes; an entry with an index outside it is drawn without a picture.
      if (d.ImageIndex >= 0 && d.ImageIndex < m_form->ImageList_ST32.size())
        p->drawImage(QRect(10, 9, 32, 32), m_form->ImageList_ST32.at(d.ImageIndex));
      // With a company the cell has two lines at y 7 and 24, without one a single line at 15,
      // roughly centred. The first line falls back to the display name when the file has no
      // description.
      const bool company = !d.FileCompany.isEmpty();
      line(p, 58, company ? 7 : 15, w, d.FileDesc.isEmpty() ? d.DisplayName : d.FileDesc, main);
      if (company)
        line(p, 58, 24, w, d.FileCompany, kGrey);
      break;
    }
    case 1:
      line(p, 0, 15, w, d.isActive ? MESSAGE_ACTIVE : MESSAGE_DEACTIVE, main);
      break;
    case 2:
      // An entry without measured CPU time leaves the cell empty, even if disk use is known,
      // instead of showing a low impact.
      if (d.CPU_Usage > 0) {
        // Either value alone can raise the class, and the limits themselves belong to the lower
        // one. 400 ms with a disk use of 100000 is medium because of the CPU time; 100 ms with
        // 4000000 is high because of the disk; exactly 300 ms with 300000 is low.
        const QString impact = d.CPU_Usage > 1000 || d.Disk_Usage > 3000000  ? MESSAGE_BOOT_IMPACT_HIGH
                               : d.CPU_Usage > 300 || d.Disk_Usage > 300000 ? MESSAGE_BOOT_IMPACT_MID
                                                                            : MESSAGE_BOOT_IMPACT_LOW;
        line(p, 0, 7, w, impact, Qt::black);
        QString second = QString::number(d.CPU_Usage) + QStringLiteral(" ms");
        if (d.Disk_Usage > 0)
          second += QStringLiteral(", ") + ModuleCodes::Format_Size(d.Disk_Usage) + QStringLiteral(" E/A");
        line(p, 0, 24, w, second, kGrey);
      }
      break;
    case 3: {
      // One number picks both the picture and the caption below: 2 for store apps, 1 for the two
      // startup folders, 0 for the rest, which is shown as registry. FormCreate fills
      // PngImageList_24 in this order.
      const int picture = d.AutostartType == atStoreApp ? 2 : (d.AutostartType == atCommonFolder || d.AutostartType == atUserFolder) ? 1 : 0;
      if (picture < m_form->PngImageList_24.size())
        p->drawImage(QRect(0, 11, 24, 24), m_form->PngImageList_24.at(picture));
      const QString text = picture == 2 ? MESSAGE_APP : picture == 1 ? MESSAGE_FOLDER : MESSAGE_REGISTRYSHORT;
      line(p, 28, 15, w, text, main);
      break;
    }
    default:
      break;
    }
  }

  void paintTask(QPainter* p, const TTreeData_Task& d, int column, int w) const {
    const QColor main = d.isLost ? QColor(Qt::red) : QColor(Qt::black);
    switch (column) {
    case 0: {
      // Variables are expanded before the quotes are looked at. For a quoted path the part between
      // the first two quotes is taken, so "C:\Tools\a.exe" /x gives C:\Tools\a.exe; an unquoted
      // path goes to the icon lookup whole.
      QString program = quib_strings::Env_Expand(d.ImagePath.trimmed());
      if (program.startsWith(QLatin1Char('"')))
        program = program.section(QLatin1Char('"'), 1, 1);
      if (!program.isEmpty())
        p->drawImage(QRect(2, 9, 32, 32), Shell_GetIcon(program, 0, 32));
      const bool desc = !d.Description.isEmpty();
      line(p, 38, desc ? 7 : 15, w, d.Name, main);
      if (desc)
        line(p, 38, 24, w, d.Description, kGrey);
      break;
    }
    case 1:
      line(p, 0, 15, w, d.isActive ? MESSAGE_ACTIVE : MESSAGE_DEACTIVE, main);
      break;
    case 2:
      // The raw ImagePath is shown here, with its variables unexpanded, followed by the arguments.
      line(p, 0, 15, w, d.ImagePath + QLatin1Char(' ') + d.Arguments, main);
      break;
    default:
      break;
    }
  }

  TForm_BOOT* m_form;
  TVirtualTree* m_tree;
  bool m_tasks;
};

// Values can be selected with the mouse so that the user can copy them; the descriptions beside
// them are plain labels.
QLabel* valueLabel(QWidget* parent, const char* name) {
  auto* l = named<QLabel>(parent, name);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return l;
}

QLabel* descLabel(QWidget* parent, const char* name, const QString& text) {
  auto* l = named<QLabel>(parent, name, 1);
  l->setText(text);
  return l;
}

} // namespace

// A replaceable function, not a fixed call, so another way of opening addresses can be put in.
// Both online search handlers test that it is set before they call it, which makes an empty
// function a silent off switch.
std::function<void(const QString&)> TForm_BOOT::OpenUrl = [](const QString& url) {
  platform::Shell::execute(QStringLiteral("open"), url, QString(), QString());
};

QString TForm_BOOT::SearchAddress(const QString& text) {
  return WebSearchUrl(text);
}

// Dividing by 1000.0 keeps the fraction, so 1234 ms reaches FormatNumber as 1.234. The overview
// asks for 3 digits and 1 decimal, the detail pages for 5 and 3.
QString TForm_BOOT::SecondsText(qint64 ms, int significant, int decimals) {
  return nogui_EventLogs_BootLog::FormatNumber(ms / 1000.0, significant, decimals) + QLatin1Char(' ') + MESSAGE_SECONDS;
}

// The order matters: the sheets must exist before the build methods fill them, and FormCreate
// comes last because it touches widgets of every page as well as the navigation buttons.
TForm_BOOT::TForm_BOOT(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_BOOT"));
  setWindowTitle(QStringLiteral("Boot Center"));
  resize(960, 680);
  setAutoFillBackground(true);

  Panel_Navi = named<QWidget>(this, "Panel_Navi");
  Image_Navi_Back = named<TImage>(Panel_Navi, "Image_Navi_Back");
  Image_Navi_Back->setStretch(true);
  // The object names count from 1 but the list counts from 0. ZarnelMouseImage3State1Click chooses
  // the page by the position in NaviButtons, so the order of creation is the order of the menu.
  for (int i = 1; i <= 5; ++i) {
    auto* b = named<TZarnelMouseImage3State>(Panel_Navi, QByteArray("ZarnelMouseImage3State" + QByteArray::number(i)).constData());
    b->OnClick = [this, b](QObject*) { ZarnelMouseImage3State1Click(b); };
    NaviButtons << b;
  }

  PageControl1 = named<QStackedWidget>(this, "PageControl1");
  const char* sheets[] = {"TabSheet_Overview", "TabSheet_EventLogs", "TabSheet_ST", "TabSheet_Tasks",
                          "TabSheet_Wait", "TabSheet_Shutdown", "TabSheet_NothingFound"};
  // Pointers to the members, parallel to the names above, so that one loop creates the sheets and
  // stores them. Both arrays must keep the order of the Page values.
  QWidget** sheetVars[] = {&TabSheet_Overview, &TabSheet_EventLogs, &TabSheet_ST, &TabSheet_Tasks,
                           &TabSheet_Wait, &TabSheet_Shutdown, &TabSheet_NothingFound};
  for (int i = 0; i < 7; ++i) {
    *sheetVars[i] = named<QWidget>(PageControl1, sheets[i]);
    PageControl1->addWidget(*sheetVars[i]);
  }
  buildOverview();
  buildBootView();
  buildEntries();
  buildTasks();
  buildShutdown();
  Label_Wait = named<QLabel>(TabSheet_Wait, "Label_Wait");
  Label_Wait->setAlignment(Qt::AlignCenter);
  Image_NothingFound = named<TImage>(TabSheet_NothingFound, "Image_NothingFound");
  HTMLabel_NothingFound = named<THTMLabel>(TabSheet_NothingFound, "HTMLabel_NothingFound");

  Panel_Unten = named<QFrame>(this, "Panel_Unten");
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->AutoWidth = false;
  QuibButton_Refresh = button(Panel_Unten, "QuibButton_Refresh", QStringLiteral("Neu einlesen"));
  QuibButton_New = button(Panel_Unten, "QuibButton_New", QStringLiteral("Neu"));
  QuibButton_Edit = button(Panel_Unten, "QuibButton_Edit", QStringLiteral("Bearbeiten"));
  QuibButton_Delete = button(Panel_Unten, "QuibButton_Delete", QStringLiteral("Löschen"));
  QuibButton_Activate = button(Panel_Unten, "QuibButton_Activate", QStringLiteral("Aktivieren"));
  QuibButton_Deactivate = button(Panel_Unten, "QuibButton_Deactivate", QStringLiteral("Deaktivieren"));

  // The first reading is left to this timer, which FormCreate switches on, so the constructor
  // returns without waiting for the searches. The handler switches it off again at its first tick.
  QuibThreadTimer_Starter = new TQuibThreadTimer(this);
  QuibThreadTimer_Starter->setObjectName(QStringLiteral("QuibThreadTimer_Starter"));
  QuibThreadTimer_Starter->setInterval(150);
  QuibThreadTimer_Starter->OnTimer = [this](QObject*) { QuibThreadTimer_StarterTimer(); };

  QuibButton_Refresh->OnClick = [this](QObject*) { AdvToolBarButton_RefreshClick(); };
  QuibButton_MainMenu->OnClick = [this](QObject*) { AdvGlowButton_MainmenuClick(); };
  QuibButton_New->OnClick = [this](QObject*) { AdvToolBarButton_ST_NewClick(); };
  QuibButton_Edit->OnClick = [this](QObject*) { AdvToolBarButton_ST_EditClick(); };
  QuibButton_Delete->OnClick = [this](QObject*) { AdvToolBarButton_ST_DeleteClick(); };
  QuibButton_Activate->OnClick = [this](QObject*) { MenuItem_ST_ActivateClick(); };
  QuibButton_Deactivate->OnClick = [this](QObject*) { MenuItem_ST_DeactivateClick(); };

  FormCreate();
}

// The timer is a child object and is deleted only after the members, among them ST and TASKS, are
// gone. Stopping it first keeps a late tick from starting a refresh on a window that is being
// taken down.
TForm_BOOT::~TForm_BOOT() { QuibThreadTimer_Starter->setEnabled(false); }

// Registers a factory that makes the page on demand with the host's widget as its parent. The
// new-entry dialog is registered for the translation export separately, since it otherwise lives
// only while AdvToolBarButton_ST_NewClick runs.
void TForm_BOOT::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_BOOT"), [](QWidget* parent) { return new TForm_BOOT(parent); });
  TranslatorExport::RegisterWindow(QStringLiteral("TForm_PLVX_ST_NewEntry"), [] { return new TForm_PLVX_ST_NewEntry; });
}

// Each table row creates a description and a value label and stores the value label through the
// member's address, so a new row needs its member here, an entry in groupTop and a place in the
// width loop of layoutWindow.
void TForm_BOOT::buildOverview() {
  QWidget* s = TabSheet_Overview;
  struct Row {
    const char* desc;
    const char* descText;
    QLabel** value;
    const char* name;
  };
  const Row rows[] = {
      {"Label_Overview_LastBootTime_DESC", "Letzter Start:", &Label_Overview_LastBootTime, "Label_Overview_LastBootTime"},
      {"Label_Overview_LastBootMS_DESC", "Dauer:", &Label_Overview_LastBootMS, "Label_Overview_LastBootMS"},
      {"Label_Overview_BootAverageMS_DESC", "Durchschnitt:", &Label_Overview_BootAverageMS, "Label_Overview_BootAverageMS"},
      {"Label_Overview_BootProtsTotal_DESC", "Gemessene Starts:", &Label_Overview_BootProtsTotal, "Label_Overview_BootProtsTotal"},
      {"Label_Overview_AutostartTotal_DESC", "Autostart-Einträge:", &Label_Overview_AutostartTotal, "Label_Overview_AutostartTotal"},
      {"Label_Overview_AutostartActive_DESC", "Davon aktiv:", &Label_Overview_AutostartActive, "Label_Overview_AutostartActive"},
      {"Label_Overview_AutostartLastDelay_DESC", "Verzögerung beim letzten Start:", &Label_Overview_AutostartLastDelay,
       "Label_Overview_AutostartLastDelay"},
      {"Label_Overview_TasksTotal_DESC", "Aufgaben insgesamt:", &Label_Overview_TasksTotal, "Label_Overview_TasksTotal"},
      {"Label_Overview_TasksDaily_DESC", "Tägliche Aufgaben:", &Label_Overview_TasksDaily, "Label_Overview_TasksDaily"},
      {"Label_Overview_TasksBoot_DESC", "Beim Starten und Anmelden:", &Label_Overview_TasksBoot, "Label_Overview_TasksBoot"},
      {"Label_Overview_TasksLost_DESC", "Programm fehlt:", &Label_Overview_TasksLost, "Label_Overview_TasksLost"},
  };
  // One entry per row above, in the same order; equal values form a group.
  const int groupTop[] = {20, 20, 20, 20, 170, 170, 170, 300, 300, 300, 300};
  int index = 0;
  int previousTop = -1, y = 0;
  for (const Row& r : rows) {
    const int top = groupTop[index++];
    // A row with the same top as the one before goes 26 px lower, and a new top starts a new
    // group. The tops come out as 20, 46, 72, 98, then 170, 196, 222, then 300, 326, 352, 378. The
    // start value -1 makes the first row open a group.
    y = top == previousTop ? y + 26 : top;
    previousTop = top;
    QLabel* d = descLabel(s, r.desc, QString::fromUtf8(r.descText));
    d->setGeometry(84, y, 260, 22);
    *r.value = valueLabel(s, r.name);
    (*r.value)->setGeometry(350, y, 320, 22);
    // This description is kept as a member because Update_Overview hides it together with its
    // value when no delay was measured.
    if (QLatin1String(r.desc) == QLatin1String("Label_Overview_AutostartLastDelay_DESC"))
      Label_Overview_AutostartLastDelay_DESC = d;
  }
  // These repeat the three group tops above so that each picture stands beside the first row of
  // its group; move both together.
  const int pictureTop[] = {20, 170, 300};
  for (int i = 0; i < 3; ++i) {
    auto* img = named<TImage>(s, QByteArray("Image_Overview" + QByteArray::number(i + 1)).constData());
    img->setGeometry(20, pictureTop[i], 48, 48);
    OverviewImages << img;
  }
}

void TForm_BOOT::buildBootView() {
  QWidget* s = TabSheet_EventLogs;
  ComboBoxEx_EventLogs = named<QComboBox>(s, "ComboBoxEx_EventLogs");
  ComboBoxEx_EventLogs->setGeometry(20, 16, 360, 28);
  AdvSmoothCapacityBar_BootTime = named<TCapacityBar>(s, "AdvSmoothCapacityBar_BootTime");
  struct Row {
    const char* desc;
    const char* text;
    QLabel** value;
    const char* name;
  };
  const Row rows[] = {
      {"Label_BootTime_OSLoader_DESC", "Windows-Lader:", &Label_BootTime_OSLoader, "Label_BootTime_OSLoader"},
      {"Label_BootTime_Kernel_DESC", "Kernel und Treiber:", &Label_BootTime_Kernel, "Label_BootTime_Kernel"},
      {"Label_BootTime_PNP_DESC", "Geräte:", &Label_BootTime_PNP, "Label_BootTime_PNP"},
      {"Label_BootTime_chkdsk_DESC", "Laufwerksprüfung:", &Label_BootTime_chkdsk, "Label_BootTime_chkdsk"},
      {"Label_BootTime_SMSS_DESC", "Sitzungs-Manager:", &Label_BootTime_SMSS, "Label_BootTime_SMSS"},
      {"Label_BootTime_Prefetch_DESC", "Vorladen (Prefetch):", &Label_BootTime_Prefetch, "Label_BootTime_Prefetch"},
      {"Label_BootTime_Explorer_DESC", "Explorer:", &Label_BootTime_Explorer, "Label_BootTime_Explorer"},
      {"Label_BootTime_LogOn_DESC", "Anmeldung:", &Label_BootTime_LogOn, "Label_BootTime_LogOn"},
      {"Label_BootTime_MainPath_DESC", "Bis zum Desktop:", &Label_BootTime_MainPath, "Label_BootTime_MainPath"},
      {"Label_BootTime_PostBoot_DESC", "Nach dem Start:", &Label_BootTime_PostBoot, "Label_BootTime_PostBoot"},
  };
  // The descriptions are collected in table order, and layoutWindow pairs them by index with its
  // own list of value labels. A row added or moved here has to be added or moved there too.
  for (const Row& r : rows) {
    BootDescLabels << descLabel(s, r.desc, QString::fromUtf8(r.text));
    *r.value = valueLabel(s, r.name);
  }
  Panel_InfoBar_BootTime = named<QFrame>(s, "Panel_InfoBar_BootTime");
  auto* infoImage = named<TImage>(Panel_InfoBar_BootTime, "Image_InfoBar_BootTime");
  infoImage->setGeometry(8, 8, 32, 32);
  infoImage->setPicture(stripe(32, 3));
  HTMLabel_InfoBar_BootTime = named<THTMLabel>(Panel_InfoBar_BootTime, "HTMLabel_InfoBar_BootTime");
  Panel_InfoBar_BootTime->hide();
  Panel_BootTime_Ruhezustand = named<QFrame>(s, "Panel_BootTime_Ruhezustand");
  auto* hiberImage = named<TImage>(Panel_BootTime_Ruhezustand, "Image_BootTime_Ruhezustand");
  hiberImage->setGeometry(8, 4, 48, 48);
  hiberImage->setPicture(stripe(48, 4));
  auto* hiberText = named<THTMLabel>(Panel_BootTime_Ruhezustand, "HTMLabel_BootTime_Ruhezustand");
  hiberText->setGeometry(64, 4, 600, 48);
  hiberText->setHTMLText(MESSAGEHTML_BOOT_HIBERNATION);
  Panel_BootTime_Ruhezustand->hide();
  // The handler returns for a disabled box, and the refresh blocks this signal while it fills the
  // list, so the details are computed once at the end and not for every added item.
  connect(ComboBoxEx_EventLogs, &QComboBox::currentIndexChanged, this, [this] { ComboBoxEx_EventLogsChange(); });
}

void TForm_BOOT::buildEntries() {
  VirtualDrawTree_ST = named<TVirtualTree>(TabSheet_ST, "VirtualDrawTree_ST", 1);
  VirtualDrawTree_ST->Model()->SetHeader(
      {QStringLiteral("Programm"), QStringLiteral("Status"), QStringLiteral("Startlast"), QStringLiteral("Quelle")});
  VirtualDrawTree_ST->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several entries can be selected, which deletion uses; editing, switching and the properties
  // work on the first selected one.
  VirtualDrawTree_ST->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VirtualDrawTree_ST->setRootIsDecorated(false);
  VirtualDrawTree_ST->setUniformRowHeights(true);
  VirtualDrawTree_ST->setContextMenuPolicy(Qt::CustomContextMenu);
  VirtualDrawTree_ST->setItemDelegate(new TBootDelegate(this, VirtualDrawTree_ST, false));
  Panel_InfoBar_ST = named<QFrame>(TabSheet_ST, "Panel_InfoBar_ST");
  auto* img = named<TImage>(Panel_InfoBar_ST, "Image_InfoBar_ST");
  img->setGeometry(8, 8, 32, 32);
  img->setPicture(stripe(32, 3));
  HTMLabel_Status_ST = named<THTMLabel>(Panel_InfoBar_ST, "HTMLabel_Status_ST");
  Panel_InfoBar_ST->hide();

  AdvPopupMenu_ST = new QMenu(this);
  AdvPopupMenu_ST->setObjectName(QStringLiteral("AdvPopupMenu_ST"));
  MenuItem_ST_ShowProperties = action(AdvPopupMenu_ST, "MenuItem_ST_ShowProperties", QStringLiteral("Eigenschaften"));
  MenuItem_ST_SearchOnline = action(AdvPopupMenu_ST, "MenuItem_ST_SearchOnline", QStringLiteral("Im Internet suchen"));
  AdvPopupMenu_ST->addSeparator();
  // The menu items and the buttons in the bottom panel end in the same handlers, so the checks for
  // locked entries and the backup sit there and apply to both ways in.
  MenuItem_ST_Activate = action(AdvPopupMenu_ST, "MenuItem_ST_Activate", QStringLiteral("Aktivieren"));
  MenuItem_ST_Deactivate = action(AdvPopupMenu_ST, "MenuItem_ST_Deactivate", QStringLiteral("Deaktivieren"));
  AdvPopupMenu_ST->addSeparator();
  MenuItem_ST_Delete = action(AdvPopupMenu_ST, "MenuItem_ST_Delete", QStringLiteral("Löschen"));
  MenuItem_ST_Edit = action(AdvPopupMenu_ST, "MenuItem_ST_Edit", QStringLiteral("Bearbeiten"));
  connect(MenuItem_ST_ShowProperties, &QAction::triggered, this, [this] { MenuItem_ST_ShowPropertiesClick(); });
  connect(MenuItem_ST_SearchOnline, &QAction::triggered, this, [this] { MenuItem_ST_SearchOnlineClick(); });
  connect(MenuItem_ST_Activate, &QAction::triggered, this, [this] { MenuItem_ST_ActivateClick(); });
  connect(MenuItem_ST_Deactivate, &QAction::triggered, this, [this] { MenuItem_ST_DeactivateClick(); });
  connect(MenuItem_ST_Delete, &QAction::triggered, this, [this] { AdvToolBarButton_ST_DeleteClick(); });
  connect(MenuItem_ST_Edit, &QAction::triggered, this, [this] { AdvToolBarButton_ST_EditClick(); });
  // The items are enabled just before the menu appears, because the selection and the state of the
  // entry may have changed since it was last open.
  connect(AdvPopupMenu_ST, &QMenu::aboutToShow, this, [this] { AdvPopupMenu_STPopup(); });
  // For a scroll area the position arrives in viewport coordinates, so it is mapped through the
  // viewport; mapping it through the tree would shift the menu by the height of the header.
  connect(VirtualDrawTree_ST, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { AdvPopupMenu_ST->popup(VirtualDrawTree_ST->viewport()->mapToGlobal(at)); });
  connect(VirtualDrawTree_ST, &QAbstractItemView::doubleClicked, this, [this] { MenuItem_ST_ShowPropertiesClick(); });
  // This hangs on the present selection model. Giving the tree another model replaces its
  // selection model, and the handler would no longer be called.
  connect(VirtualDrawTree_ST->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { VirtualDrawTree_STChange(); });
  TVTree_DefaultEvents::Install(VirtualDrawTree_ST);
}

void TForm_BOOT::buildTasks() {
  QWidget* s = TabSheet_Tasks;
  Panel_Tasks_oben = named<QFrame>(s, "Panel_Tasks_oben");
  Label_Total = named<QLabel>(Panel_Tasks_oben, "Label_Total");
  ComboBoxEx_Tasks = named<QComboBox>(Panel_Tasks_oben, "ComboBoxEx_Tasks");
  CurvyEdit_Filter = named<QLineEdit>(Panel_Tasks_oben, "CurvyEdit_Filter");
  CurvyEdit_Filter->setClearButtonEnabled(true);
  VirtualDrawTree_Tasks = named<TVirtualTree>(s, "VirtualDrawTree_Tasks", 1);
  VirtualDrawTree_Tasks->Model()->SetHeader({QStringLiteral("Aufgabe"), QStringLiteral("Status"), QStringLiteral("Befehlszeile")});
  VirtualDrawTree_Tasks->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Tasks are switched and deleted one at a time; unlike the entries, there is no path for several
  // of them.
  VirtualDrawTree_Tasks->setSelectionMode(QAbstractItemView::SingleSelection);
  VirtualDrawTree_Tasks->setRootIsDecorated(false);
  VirtualDrawTree_Tasks->setUniformRowHeights(true);
  VirtualDrawTree_Tasks->setContextMenuPolicy(Qt::CustomContextMenu);
  VirtualDrawTree_Tasks->setItemDelegate(new TBootDelegate(this, VirtualDrawTree_Tasks, true));
  Panel_InfoBar_Tasks = named<QFrame>(s, "Panel_InfoBar_Tasks");
  auto* img = named<TImage>(Panel_InfoBar_Tasks, "Image_InfoBar_Tasks");
  img->setGeometry(8, 8, 32, 32);
  img->setPicture(stripe(32, 3));
  HTMLabel_Status_Tasks = named<THTMLabel>(Panel_InfoBar_Tasks, "HTMLabel_Status_Tasks");
  Panel_InfoBar_Tasks->hide();
  Panel_NothingFound = named<QFrame>(s, "Panel_NothingFound");
  Image_NothingFound_Tasks = named<TImage>(Panel_NothingFound, "Image_NothingFound_Tasks");
  HTMLabel_NothingFound_Tasks = named<THTMLabel>(Panel_NothingFound, "HTMLabel_NothingFound_Tasks");
  Panel_NothingFound->hide();

  AdvPopupMenu_TASK = new QMenu(this);
  AdvPopupMenu_TASK->setObjectName(QStringLiteral("AdvPopupMenu_TASK"));
  MenuItem_TASK_SearchOnline = action(AdvPopupMenu_TASK, "MenuItem_TASK_SearchOnline", QStringLiteral("Im Internet suchen"));
  AdvPopupMenu_TASK->addSeparator();
  MenuItem_TASK_Activate = action(AdvPopupMenu_TASK, "MenuItem_TASK_Activate", QStringLiteral("Aktivieren"));
  MenuItem_TASK_Deactivate = action(AdvPopupMenu_TASK, "MenuItem_TASK_Deactivate", QStringLiteral("Deaktivieren"));
  AdvPopupMenu_TASK->addSeparator();
  MenuItem_TASK_Delete = action(AdvPopupMenu_TASK, "MenuItem_TASK_Delete", QStringLiteral("Löschen"));
  connect(MenuItem_TASK_SearchOnline, &QAction::triggered, this, [this] { MenuItem_TASK_SearchOnlineClick(); });
  // Activate, deactivate and delete go to the handlers of the entries page. Those ask
  // currentPage() whether a task or an entry is meant, so the right page has to be showing when
  // they run.
  connect(MenuItem_TASK_Activate, &QAction::triggered, this, [this] { MenuItem_ST_ActivateClick(); });
  connect(MenuItem_TASK_Deactivate, &QAction::triggered, this, [this] { MenuItem_ST_DeactivateClick(); });
  connect(MenuItem_TASK_Delete, &QAction::triggered, this, [this] { AdvToolBarButton_ST_DeleteClick(); });
  connect(AdvPopupMenu_TASK, &QMenu::aboutToShow, this, [this] { AdvPopupMenu_TASKPopup(); });
  connect(VirtualDrawTree_Tasks, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { AdvPopupMenu_TASK->popup(VirtualDrawTree_Tasks->viewport()->mapToGlobal(at)); });
  connect(VirtualDrawTree_Tasks->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { VirtualDrawTree_TasksChange(); });
  connect(ComboBoxEx_Tasks, &QComboBox::currentIndexChanged, this, [this] { ComboBoxEx_TasksChange(); });
  connect(CurvyEdit_Filter, &QLineEdit::textChanged, this, [this] { CurvyEdit_FilterChange(); });
  TVTree_DefaultEvents::Install(VirtualDrawTree_Tasks);
}

// Works like the boot page: the descriptions are collected in order and paired by index with the
// value list in layoutWindow.
void TForm_BOOT::buildShutdown() {
  QWidget* s = TabSheet_Shutdown;
  ComboBoxEx_ShutdownLogs = named<QComboBox>(s, "ComboBoxEx_ShutdownLogs");
  ComboBoxEx_ShutdownLogs->setGeometry(20, 16, 360, 28);
  AdvSmoothCapacityBar_Shutdown = named<TCapacityBar>(s, "AdvSmoothCapacityBar_Shutdown");
  ShutdownDescLabels << descLabel(s, "Label_Shutdown_UserSessionTime_DESC", QStringLiteral("Programme beenden:"));
  Label_Shutdown_UserSessionTime = valueLabel(s, "Label_Shutdown_UserSessionTime");
  ShutdownDescLabels << descLabel(s, "Label_Shutdown_SystemSessionsTime_DESC", QStringLiteral("Dienste beenden:"));
  Label_Shutdown_SystemSessionsTime = valueLabel(s, "Label_Shutdown_SystemSessionsTime");
  ShutdownDescLabels << descLabel(s, "Label_Shutdown_KernelTime_DESC", QStringLiteral("Kernel und Treiber:"));
  Label_Shutdown_KernelTime = valueLabel(s, "Label_Shutdown_KernelTime");
  connect(ComboBoxEx_ShutdownLogs, &QComboBox::currentIndexChanged, this, [this] { ComboBoxEx_ShutdownLogsChange(); });
}

void TForm_BOOT::FormCreate() {
  // With -SAVE as the first argument, in any letter case, the window is built for the text export:
  // the built-in captions stay untranslated and the starter timer stays off. value(1) gives an
  // empty string when there is no argument.
  const bool exporting = QCoreApplication::arguments().value(1).toUpper() == QLatin1String("-SAVE");
  if (!exporting)
    ProjectMessages::Translate_Form(this);
  setWindowTitle(MESSAGE_MODULNAME_BOOT);

  AdvSmoothCapacityBar_BootTime->TotalCaption = MESSAGE_BOOT_CAPBAR_TOTAL;
  AdvSmoothCapacityBar_BootTime->FreeCaption = MESSAGE_BOOT_CAPBAR_POSTBOOT;
  AdvSmoothCapacityBar_BootTime->Items[0].caption = MESSAGE_BOOT_CAPBAR_MAINPATH;
  AdvSmoothCapacityBar_BootTime->Items[1].caption = MESSAGE_BOOT_CAPBAR_LOGIN;
  AdvSmoothCapacityBar_BootTime->Items[2].caption = MESSAGE_BOOT_CAPBAR_POSTBOOT;
  AdvSmoothCapacityBar_Shutdown->TotalCaption = MESSAGE_SHUTDOWN_CAPBAR_TOTAL;
  AdvSmoothCapacityBar_Shutdown->FreeCaption = MESSAGE_SHUTDOWN_CAPBAR_KERNEL;
  AdvSmoothCapacityBar_Shutdown->Items[0].caption = MESSAGE_SHUTDOWN_CAPBAR_USER;
  AdvSmoothCapacityBar_Shutdown->Items[1].caption = MESSAGE_SHUTDOWN_CAPBAR_SYSTEM;
  AdvSmoothCapacityBar_Shutdown->Items[2].caption = MESSAGE_SHUTDOWN_CAPBAR_KERNEL;
  // Both bars are fed in seconds, since their callers divide the milliseconds by 1000, so all
  // three number formats carry the seconds unit.
  for (TCapacityBar* bar : {AdvSmoothCapacityBar_BootTime, AdvSmoothCapacityBar_Shutdown}) {
    const TCapacityBar::ValueFormat format{2, MESSAGE_SECONDS};
    bar->CapacityFormat = bar->FreeFormat = bar->LegendFormat = format;
  }

  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  // The size grip exists only inside a main window, and only when that window has one; a
  // free-standing page goes without.
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  for (QFrame* panel : {Panel_InfoBar_BootTime, Panel_InfoBar_ST, Panel_InfoBar_Tasks, Panel_BootTime_Ruhezustand})
    WindowSkinning::Skin_InfobarColor(panel);
  CurvyEdit_Filter->setPlaceholderText(MESSAGE_SEARCHBOXES_EMPTYTEXT);
  Label_Wait->setText(MESSAGE_BOOT_PLEASEWAIT);
  HTMLabel_NothingFound->setHTMLText(MESSAGEHTML_BOOT_NOTHINGFOUND);
  Image_NothingFound->setPicture(stripe(64, 3));
  HTMLabel_NothingFound_Tasks->setHTMLText(QStringLiteral("<p align=\"center\">") + MESSAGEHTML_NOTHINGFOUND_TASKS +
                                          QStringLiteral("</p>"));
  Image_NothingFound_Tasks->setPicture(stripe(64, 3));

  // At least 900 px tall whatever the present height, so that the gradient used without a skin is
  // not made for a small window alone.
  const QImage back = naviBackground(QSize(kNaviWidth, qMax(height(), 900)));
  Image_Navi_Back->setPicture(back);
  // The background picture shares its parent with the navigation buttons and must lie below them,
  // or it would cover them and take their clicks.
  Image_Navi_Back->lower();
  const QString captions[] = {MESSAGE_BOOT_NAVI1, MESSAGE_BOOT_NAVI2, MESSAGE_BOOT_NAVI3, MESSAGE_BOOT_NAVI4, MESSAGE_BOOT_NAVI5};
  const int icons[] = {25, 51, 90, 55, 158};
  for (int i = 0; i < NaviButtons.size(); ++i) {
    // The buttons stand 64 px apart starting at 12, so the third one is at 12 + 2 * 64 = 140. The
    // captions and icons above are taken by the same index.
    NaviButtons[i]->setGeometry(0, 12 + i * kNaviStep, kNaviWidth, kNaviStep);
    WindowSkinning::Skin_NaviMenuButton(back, NaviButtons[i], captions[i], icons[i]);
  }
  const int overviewIcons[] = {51, 90, 55};
  for (int i = 0; i < OverviewImages.size(); ++i)
    OverviewImages[i]->setPicture(stripe(48, overviewIcons[i]));

  // The manager works directly on the model of the tree, so the tree must have been built before.
  // The two functions below leave the pictures in the hands of this window.
  ST = std::make_unique<TAutoStartManager>(VirtualDrawTree_ST->Model());
  ST->FLAG_RECYCLEFILES = true;
  // Both sizes are emptied together, because one ImageIndex is used for both lists.
  ST->ClearIcons = [this] {
    ImageList_ST.clear();
    ImageList_ST32.clear();
  };
  // Each call adds one picture to either list, so the returned index fits both: the delegate draws
  // from the 32 px list, and Dashboard_Entries takes from the 16 px one.
  ST->AddIcons = [this](const QString& file) {
    ImageList_ST << Shell_GetIcon(file, 0, 16);
    ImageList_ST32 << Shell_GetIcon(file, 0, 32);
    return int(ImageList_ST.size() - 1);
  };
  // Positions 0, 1 and 2 are what paintEntry picks for registry, folder and app.
  for (int icon : {58, 27, 185})
    PngImageList_24 << stripe(24, icon);
  VirtualDrawTree_ST->setColumnWidth(0, 380);
  VirtualDrawTree_ST->setColumnWidth(1, 110);
  VirtualDrawTree_ST->setColumnWidth(2, 170);
  VirtualDrawTree_ST->setColumnWidth(3, 110);
  VirtualDrawTree_ST->SortTree(0, Qt::AscendingOrder);

  TASKS = std::make_unique<TTasks>(VirtualDrawTree_Tasks->Model());
  VirtualDrawTree_Tasks->setColumnWidth(0, 330);
  VirtualDrawTree_Tasks->setColumnWidth(1, 100);
  VirtualDrawTree_Tasks->setColumnWidth(2, 300);
  VirtualDrawTree_Tasks->SortTree(0, Qt::AscendingOrder);
  // Filling an empty box selects its first item and would run the filter at once, hence the
  // blocked signals. The order of the items is the order of the cases in Apply_Filter_Tasks, with
  // the last one falling into its default.
  ComboBoxEx_Tasks->blockSignals(true);
  ComboBoxEx_Tasks->addItems({MESSAGE_BOOT_TASKS_COMBOBOX_DEFAULT, MESSAGE_BOOT_TASKS_COMBOBOX_DAILY,
                              MESSAGE_BOOT_TASKS_COMBOBOX_DEACTIVE, MESSAGE_BOOT_TASKS_COMBOBOX_LOST,
                              MESSAGE_BOOT_TASKS_COMBOBOX_ALL});
  ComboBoxEx_Tasks->setCurrentIndex(0);
  ComboBoxEx_Tasks->blockSignals(false);

  // The navigation handler ignores clicks on the wait page, so the overview is shown first, then
  // its button is clicked to mark it and hide the action buttons, and only then the wait page
  // comes up. The click runs Update_Overview, which needs ST and TASKS to exist already.
  showPage(pOverview);
  ZarnelMouseImage3State1Click(NaviButtons[0]);
  showPage(pWait);
  layoutWindow();
  QuibThreadTimer_Starter->setEnabled(!exporting);
}

// --- layout -------------------------------------------------------------------------------

void TForm_BOOT::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutWindow();
}

// The positions are computed by hand, without Qt layouts. Whoever shows or hides an action button
// or an info panel has to call this afterwards, or a gap or an overlap stays behind.
void TForm_BOOT::layoutWindow() {
  const int w = width(), h = height();
  const int bottom = 52;
  Panel_Navi->setGeometry(0, 0, kNaviWidth, h - bottom);
  Image_Navi_Back->setGeometry(0, 0, kNaviWidth, h - bottom);
  Panel_Unten->setGeometry(0, h - bottom, w, bottom);
  int x = 12;
  QuibButton_MainMenu->setGeometry(x, 10, 40, 32);
  x += 52;
  for (TQuibButton2* b : {QuibButton_Refresh, QuibButton_New, QuibButton_Edit, QuibButton_Delete, QuibButton_Activate,
                          QuibButton_Deactivate}) {
    // isHidden asks only whether this button was hidden itself. isVisible would also be false
    // while the whole window is not shown yet, and the buttons would then get no place. Hidden
    // buttons take no room, so the others close up.
    if (b->isHidden())
      continue;
    const int bw = qMax(b->AutoWidthFor(), 100);
    b->setGeometry(x, 10, bw, 32);
    x += bw + 8;
  }
  PageControl1->setGeometry(kNaviWidth, 0, w - kNaviWidth, h - bottom);
  const int pw = w - kNaviWidth, ph = h - bottom;

  // Boot and shutdown views: descriptions take half the width, values 12 px after them.
  const auto rows = [&](const QList<QLabel*>& descs, const QList<QLabel*>& values, int top) {
    // At a page width of 760 the description runs from 20 to 380 (760 / 2 - 20 = 360 wide) and the
    // value starts at 392 with 760 - 392 - 12 = 356. Both lists are read with one index, so values
    // must be at least as long as descs.
    for (int i = 0; i < descs.size(); ++i) {
      const int left = 20;
      const int dw = pw / 2 - left;
      descs[i]->setGeometry(left, top + i * 26, dw, 22);
      values[i]->setGeometry(left + dw + 12, top + i * 26, qMax(60, pw - (left + dw + 12) - 12), 22);
    }
  };
  // Overview values take the rest of the row: the boot durations are long texts.
  for (QLabel* v : {Label_Overview_LastBootTime, Label_Overview_LastBootMS, Label_Overview_BootAverageMS,
                    Label_Overview_BootProtsTotal, Label_Overview_AutostartTotal, Label_Overview_AutostartActive,
                    Label_Overview_AutostartLastDelay, Label_Overview_TasksTotal, Label_Overview_TasksDaily,
                    Label_Overview_TasksBoot, Label_Overview_TasksLost})
    v->setGeometry(v->x(), v->y(), qMax(120, pw - v->x() - 12), v->height());
  // Room for a second legend line when the window is narrow.
  AdvSmoothCapacityBar_BootTime->setGeometry(20, 56, pw - 40, 92);
  // Same order as the table in buildBootView. Ten rows of 26 px from 150 on end at 406, above the
  // info bar at 420.
  rows(BootDescLabels,
       {Label_BootTime_OSLoader, Label_BootTime_Kernel, Label_BootTime_PNP, Label_BootTime_chkdsk, Label_BootTime_SMSS,
        Label_BootTime_Prefetch, Label_BootTime_Explorer, Label_BootTime_LogOn, Label_BootTime_MainPath, Label_BootTime_PostBoot},
       150);
  Panel_InfoBar_BootTime->setGeometry(20, 420, pw - 40, 52);
  HTMLabel_InfoBar_BootTime->setGeometry(48, 4, pw - 100, 44);
  Panel_BootTime_Ruhezustand->setGeometry(20, ph - 70, pw - 40, 58);
  AdvSmoothCapacityBar_Shutdown->setGeometry(20, 56, pw - 40, 92);
  rows(ShutdownDescLabels, {Label_Shutdown_UserSessionTime, Label_Shutdown_SystemSessionsTime, Label_Shutdown_KernelTime}, 150);

  // Entries.
  const int infoH = Panel_InfoBar_ST->isVisibleTo(TabSheet_ST) ? 52 : 0;
  VirtualDrawTree_ST->setGeometry(0, 0, pw, ph - infoH);
  Panel_InfoBar_ST->setGeometry(0, ph - 52, pw, 52);
  HTMLabel_Status_ST->setGeometry(48, 4, pw - 60, 44);
  VTree_Kram::FitColumnsVisible(VirtualDrawTree_ST, {0});

  // Tasks.
  Panel_Tasks_oben->setGeometry(0, 0, pw, 48);
  Label_Total->setGeometry(12, 12, qMax(100, pw - 520), 24);
  ComboBoxEx_Tasks->setGeometry(pw - 500, 10, 250, 28);
  CurvyEdit_Filter->setGeometry(pw - 240, 10, 228, 28);
  // Same rule as on the entries page; here the tree also begins 48 px down, below the filter
  // panel.
  const int taskInfoH = Panel_InfoBar_Tasks->isVisibleTo(TabSheet_Tasks) ? 52 : 0;
  VirtualDrawTree_Tasks->setGeometry(0, 48, pw, ph - 48 - taskInfoH);
  Panel_InfoBar_Tasks->setGeometry(0, ph - 52, pw, 52);
  HTMLabel_Status_Tasks->setGeometry(48, 4, pw - 60, 44);
  VTree_Kram::FitColumns(VirtualDrawTree_Tasks, {0, 2});
  // Covers exactly the room below the filter panel. Apply_Filter_Tasks shows either this panel or
  // the tree, never both.
  Panel_NothingFound->setGeometry(0, 48, pw, ph - 48);
  Image_NothingFound_Tasks->setGeometry(pw / 2 - 32, (ph - 48) / 2 - 60, 64, 64);
  HTMLabel_NothingFound_Tasks->setGeometry(20, (ph - 48) / 2 + 16, pw - 40, 60);

  Label_Wait->setGeometry(0, 0, pw, ph);
  const int labelH = 60;
  // The picture and the text are placed as one block around the middle: at a page height of 628
  // the picture is at 314 - 60 - 32 = 222 and the text at 222 + 64 + 12 = 298.
  Image_NothingFound->setGeometry(pw / 2 - 32, ph / 2 - labelH - 32, 64, 64);
  HTMLabel_NothingFound->setGeometry(20, ph / 2 - labelH - 32 + 64 + 12, pw - 40, labelH);
}

// --- pages and refresh --------------------------------------------------------------------

int TForm_BOOT::currentPage() const { return PageControl1->currentIndex(); }
void TForm_BOOT::showPage(int page) { PageControl1->setCurrentIndex(page); }
// There is no separate flag for a running refresh: the disabled Refresh button is the flag.
// Disabling it for another reason would also stop the filter and the button updates.
bool TForm_BOOT::Refreshing() const { return !QuibButton_Refresh->isEnabled(); }

// Switched off before the click, because the refresh handles events while it runs and another tick
// could otherwise arrive in the middle of it.
void TForm_BOOT::QuibThreadTimer_StarterTimer() {
  QuibThreadTimer_Starter->setEnabled(false);
  QuibButton_Refresh->Click();
}

void TForm_BOOT::AdvGlowButton_MainmenuClick() {
  if (MainHost)
    MainHost->ShowMainmenu();
}

// Visibility is set for all five buttons, but disableAll only switches off and nothing here
// switches on; the selection handlers do that afterwards. The tasks page hides two of the buttons
// again after this call.
void TForm_BOOT::Set_ActionButtons(bool visible, bool disableAll) {
  for (TQuibButton2* b : {QuibButton_Deactivate, QuibButton_Activate, QuibButton_Edit, QuibButton_Delete, QuibButton_New}) {
    if (disableAll)
      b->setEnabled(false);
    b->setVisible(visible);
  }
  layoutWindow();
}

void TForm_BOOT::AdvToolBarButton_RefreshClick() {
  // Remembered before the wait page replaces it. While the wait page shows,
  // ZarnelMouseImage3State1Click ignores clicks, so the page cannot change during the reading.
  int remembered = currentPage();
  showPage(pWait);
  pump();
  Panel_BootTime_Ruhezustand->setVisible(nogui_Hibernation::Is_HiberFilePresent());
  // This frees the nodes of the entries, so a node pointer or a data pointer taken before a
  // refresh must not be used after it. That is why the change handlers refresh as their last step.
  ST->FTree->Clear();
  // From here on Refreshing() is true, and the selection and filter handlers leave the buttons and
  // the task list alone until the button is enabled again below.
  for (TQuibButton2* b : {QuibButton_Refresh, QuibButton_New, QuibButton_Delete, QuibButton_Edit})
    b->setEnabled(false);
  pump();
  qDebug().noquote() << "(debug) VuveDavaru: Search ST now";
  // The manager gets the sort order the user sees. The column may be negative when nothing is
  // sorted, and then the first one is used.
  ST->SortColumn = qMax(0, VirtualDrawTree_ST->SortColumn());
  ST->SortDescending = VirtualDrawTree_ST->SortDirection() == Qt::DescendingOrder;
  ST->Search();
  // Store apps with a startup task exist only from Windows 10 on.
  if (quib_apptools2::IsWin10OrLater) {
    qDebug().noquote() << "(debug) VuveDavaru: Search UWP_startUp now";
    ST->Search_UWP_StartUp();
  }
  pump();
  // Without boot measurements for the entries the impact column would be empty in every row, so it
  // is hidden and the rest laid out anew.
  if (ST->Check_BootLogs().isEmpty()) {
    VirtualDrawTree_ST->setColumnHidden(2, true);
    layoutWindow();
  }
  VirtualDrawTree_ST->SortTree(qMax(0, VirtualDrawTree_ST->SortColumn()), VirtualDrawTree_ST->SortDirection());
  VirtualDrawTree_STChange();

  qDebug().noquote() << "(debug) VuveDavaru: Search bootlogs now";
  // The event logs are read once and the flag is set at the end; later refreshes keep the lists
  // and the user's choice in both boxes and read only entries and tasks again.
  if (!FLAG_DONT_RELOAD_EVENTLOGS) {
    ComboBoxEx_EventLogs->setEnabled(false);
    ComboBoxEx_ShutdownLogs->setEnabled(false);
    pump();
    nogui_EventLogs_BootLog::Read_BootAndShutdownLogs(&BootItems, &ShutdownItems);
    // Signals stay blocked from the clearing until an index is set, as each step could otherwise
    // call the change handlers with half-filled lists.
    for (QComboBox* c : {ComboBoxEx_EventLogs, ComboBoxEx_ShutdownLogs}) {
      c->blockSignals(true);
      c->clear();
    }
    // The items are added in the order of BootItems, since the change handler uses the index of
    // the box as the index into that list; a sorted box would show wrong details.
    for (const auto& item : BootItems)
      ComboBoxEx_EventLogs->addItem(item.text);
    for (const auto& item : ShutdownItems)
      ComboBoxEx_ShutdownLogs->addItem(item.text);
    ComboBoxEx_EventLogs->setEnabled(true);
    ComboBoxEx_ShutdownLogs->setEnabled(true);
    pump();
    // Index 0 is chosen while signals are still blocked, so the handlers are called directly
    // below, once each. That needs the boxes enabled already, because the handlers return for a
    // disabled box.
    for (QComboBox* c : {ComboBoxEx_EventLogs, ComboBoxEx_ShutdownLogs}) {
      c->setCurrentIndex(c->count() > 0 ? 0 : -1);
      c->blockSignals(false);
    }
    if (ComboBoxEx_EventLogs->count() > 0)
      ComboBoxEx_EventLogsChange();
    if (ComboBoxEx_ShutdownLogs->count() > 0)
      ComboBoxEx_ShutdownLogsChange();
    FLAG_DONT_RELOAD_EVENTLOGS = true;
  }

  qDebug().noquote() << "(debug) VuveDavaru: Search Tasks now";
  TASKS->FTree->Clear();
  TASKS->Read();
  VirtualDrawTree_Tasks->SortTree(qMax(0, VirtualDrawTree_Tasks->SortColumn()), VirtualDrawTree_Tasks->SortDirection());

  qDebug().noquote() << "(debug) VuveDavaru: done";
  // Counting the tasks changes which of them are visible. Apply_Filter_Tasks further down brings
  // the chosen filter back and works only once the Refresh button is enabled again, so these steps
  // must keep their order.
  Update_Overview();
  layoutWindow();
  QuibButton_Refresh->setEnabled(true);
  QuibButton_New->setEnabled(true);
  Apply_Filter_Tasks();
  // The very first refresh starts from the wait page; it must not go back there, so it ends on the
  // overview.
  showPage(remembered == pWait ? pOverview : remembered);
  // Repeated because the call after the search ran while Refreshing() was true and so did not set
  // the buttons. On the tasks page the second handler follows and has the last word.
  VirtualDrawTree_STChange();
  if (currentPage() == pTasks)
    VirtualDrawTree_TasksChange();
  pump();
}

// Does nothing while the wait page shows, so navigation is locked during a refresh. Otherwise it
// marks the chosen button, for accessibility as well, sets which action buttons are offered and
// switches the page.
void TForm_BOOT::ZarnelMouseImage3State1Click(TZarnelMouseImage3State* sender) {
  if (currentPage() == pWait)
    return;
  for (TZarnelMouseImage3State* b : NaviButtons) {
    QuibAccessibility::SetChosen(b, b == sender);
    b->setPicture(b == sender ? b->Picture_Pressed() : b->Picture_Normal());
  }
  switch (NaviButtons.indexOf(sender)) {
  case 0:
    Set_ActionButtons(false, false);
    showPage(pOverview);
    Update_Overview();
    break;
  case 1:
    Set_ActionButtons(false, false);
    // Without recorded boots the page would hold only empty labels, so the nothing-found page
    // takes its place; the shutdown button works the same way.
    showPage(ComboBoxEx_EventLogs->count() > 0 ? pBoot : pNothing);
    break;
  case 2:
    // All action buttons go off first, then New comes back on because it needs no selection, and
    // the selection handler enables the others if an entry is chosen.
    Set_ActionButtons(true, true);
    QuibButton_New->setEnabled(true);
    showPage(pST);
    VirtualDrawTree_STChange();
    layoutWindow();
    break;
  case 3:
    Set_ActionButtons(true, true);
    // Tasks can be switched and deleted here but neither edited nor created.
    QuibButton_Edit->setVisible(false);
    QuibButton_New->setVisible(false);
    showPage(pTasks);
    // The filter has to be applied again because Update_Overview, run by the overview button,
    // leaves the tasks filtered by its last count.
    ComboBoxEx_TasksChange();
    VirtualDrawTree_TasksChange();
    layoutWindow();
    break;
  case 4:
    Set_ActionButtons(false, false);
    showPage(ComboBoxEx_ShutdownLogs->count() > 0 ? pShutdown : pNothing);
    break;
  default:
    break;
  }
}

// Gets its task counts by setting a filter in TASKS and counting the nodes left visible, three
// times over. The list therefore ends up with the boot filter, and callers that show the tasks
// have to apply the chosen filter again.
void TForm_BOOT::Update_Overview() {
  TASKS->Set_Visible_Filter(TTasks_VisibleFilter::visible_all, false, false);
  const auto visibleCount = [this] {
    int n = 0;
    for (const TVirtualNode* node : TASKS->FTree->AllNodes())
      n += node->visible ? 1 : 0;
    return n;
  };
  Label_Overview_TasksTotal->setText(QString::number(visibleCount()));
  TASKS->Set_Visible_Filter(TTasks_VisibleFilter::visible_Daily, true, true);
  Label_Overview_TasksDaily->setText(QString::number(visibleCount()));
  TASKS->Set_Visible_Filter(TTasks_VisibleFilter::visible_Boot, true, true);
  Label_Overview_TasksBoot->setText(QString::number(visibleCount()));
  Label_Overview_TasksLost->setText(QString::number(TASKS->CountLost()));
  VirtualDrawTree_Tasks->SyncHiddenRows();

  // 0 stands for no known average; ComboBoxEx_EventLogsChange then makes no comparison. The labels
  // start with the unknown text, which stays when no boot was recorded.
  KNOWN_AVERAGE_BOOTTIME = 0;
  Label_Overview_LastBootTime->setText(MESSAGE_UNKNOWN);
  Label_Overview_LastBootMS->setText(MESSAGE_UNKNOWN);
  Label_Overview_BootAverageMS->setText(MESSAGE_UNKNOWN);
  Label_Overview_BootProtsTotal->setText(QStringLiteral("0"));
  const auto bootText = [](qint64 mainPath, qint64 total) -> QString {
    return SecondsText(mainPath, 3, 1) + QLatin1Char(' ') + MESSAGE_BOOT_UNTIL_DESKTOP + QStringLiteral(" (") +
           SecondsText(total, 3, 1) + QLatin1Char(' ') + MESSAGE_BOOT_TOTAL + QLatin1Char(')');
  };
  qint64 lastMainPath = 0;
  if (!BootItems.empty()) {
    Label_Overview_BootProtsTotal->setText(QString::number(BootItems.size()));
    const QString first = BootItems.front().text;
    // Keeps what stands before the first bracket, so "A (B)" becomes "A". Without a bracket
    // indexOf gives -1, and left(-1) returns the whole text. The first item is taken as the latest
    // boot, so the list has to come newest first.
    Label_Overview_LastBootTime->setText(first.left(first.indexOf(QLatin1Char('('))).trimmed());
    const TBootEventData& last = BootItems.front().data;
    lastMainPath = last.MainPathTime;
    Label_Overview_LastBootMS->setText(bootText(last.MainPathTime, last.TotalTime));
    qint64 total = 0, mainPath = 0;
    for (const auto& item : BootItems) {
      total += item.data.TotalTime;
      mainPath += item.data.MainPathTime;
    }
    // The list is not empty here, so n is at least 1. Two boots of 60000 and 45001 ms average
    // 52500.5, rounded to 52501.
    const qint64 n = qint64(BootItems.size());
    const qint64 avgTotal = total ? qRound64(double(total) / double(n)) : 0;
    const qint64 avgMain = mainPath ? qRound64(double(mainPath) / double(n)) : 0;
    KNOWN_AVERAGE_BOOTTIME = avgTotal;
    Label_Overview_BootAverageMS->setText(bootText(avgMain, avgTotal));
  }

  Label_Overview_AutostartTotal->setText(QString::number(ST->FTree->TotalCount()));
  Label_Overview_AutostartActive->setText(QString::number(ST->Count_Active()));
  qint64 ms = 0, bytes = 0;
  ST->Get_Total_BootDelay(ms, bytes);
  QString delay = SecondsText(ms, 4, 2);
  // A main path of 0 means no boot was recorded, so there is nothing to compare the delay with.
  // Otherwise a delay at least as long as the way to the desktop gets an added remark.
  if (lastMainPath > 0 && ms >= lastMainPath)
    delay += QLatin1Char(' ') + MESSAGE_BOOT_ST_ADDER_LONGER;
  Label_Overview_AutostartLastDelay->setText(delay);
  // Nothing measured is no delay of 0.00 seconds, on any Windows version: the line stays empty.
  const bool none = ms + bytes == 0;
  // The text is cleared as well as its description hidden, so Dashboard_Caption returns an empty
  // string for this label too.
  if (none)
    Label_Overview_AutostartLastDelay->clear();
  Label_Overview_AutostartLastDelay_DESC->setVisible(!none);
}

void TForm_BOOT::ComboBoxEx_EventLogsChange() {
  const int i = ComboBoxEx_EventLogs->currentIndex();
  // Leaves for a disabled box, for index -1 of an empty box and for an index beyond the list that
  // was read.
  if (!ComboBoxEx_EventLogs->isEnabled() || i < 0 || size_t(i) >= BootItems.size())
    return;
  // pump() handles events, and the disabled box makes a nested call return at the check above. It
  // must be enabled again at the end, or later choices would have no effect.
  ComboBoxEx_EventLogs->setEnabled(false);
  pump();
  const TBootEventData& d = BootItems[size_t(i)].data;
  const auto text = [](qint64 ms) { return SecondsText(ms, 5, 3); };
  Label_BootTime_OSLoader->setText(text(d.OSLoaderTime));
  // The first summand is widened so that the whole sum is computed in 64 bits and cannot overflow
  // in a narrower type.
  Label_BootTime_Kernel->setText(text(qint64(d.KernelInitTime) + d.DriverInitTime + d.DevicesInitTime + d.OtherKernelTime));
  Label_BootTime_PNP->setText(text(qint64(d.PnpInitTime) + d.SystemPnpTime));
  Label_BootTime_chkdsk->setText(text(d.AutoChkTime));
  Label_BootTime_SMSS->setText(text(d.SmssTime));
  Label_BootTime_Prefetch->setText(text(d.PrefetchTime) + QStringLiteral(" (") + QString::number(d.PrefetchBytes) +
                                   QLatin1Char(' ') + MESSAGE_BYTES + QLatin1Char(')'));
  Label_BootTime_Explorer->setText(text(d.ExplorerTime));
  Label_BootTime_LogOn->setText(text(qint64(d.OtherLogonTime) + d.UserLogonWaitTime));
  Label_BootTime_MainPath->setText(text(d.MainPathTime));
  Label_BootTime_PostBoot->setText(text(d.PostBootTime));
  // The way to the desktop is split where the logon begins: a main path of 30000 ms with
  // WinLogonStart at 12000 gives segments of 12 and 18 seconds. If the logon does not start before
  // the end of the main path, the first segment takes it all and the second is 0.
  double first = d.MainPathTime, second = 0;
  if (d.WinLogonStart < d.MainPathTime) {
    first = d.WinLogonStart;
    second = d.MainPathTime - d.WinLogonStart;
  }
  AdvSmoothCapacityBar_BootTime->SetValues(d.TotalTime / 1000.0, {first / 1000.0, second / 1000.0, d.PostBootTime / 1000.0});
  Panel_InfoBar_BootTime->hide();
  // There is one line for hints, so a later call replaces the earlier text: the disk check wins
  // over the long boot, and that wins over the prefetch.
  const auto hint = [this](const QString& html) {
    HTMLabel_InfoBar_BootTime->setHTMLText(html);
    Panel_InfoBar_BootTime->show();
  };
  if (d.PrefetchTime > 10000 && d.PrefetchBytes > 0)
    hint(MESSAGEHTML_BOOT_INFO_PREFETCH);
  // The hint comes from double the average on: with an average of 40000 ms a boot of 80000 ms gets
  // it and one of 79999 ms does not.
  if (KNOWN_AVERAGE_BOOTTIME != 0 && d.TotalTime >= 2 * KNOWN_AVERAGE_BOOTTIME)
    hint(MESSAGEHTML_BOOT_INFO_UPDATE);
  if (d.AutoChkTime != 0)
    hint(MESSAGEHTML_BOOT_INFO_CHKDSK);
  ComboBoxEx_EventLogs->setEnabled(true);
}

// Follows the rules of the boot box: the index leads into ShutdownItems, and the box is disabled
// during the update so that a nested call returns at once.
void TForm_BOOT::ComboBoxEx_ShutdownLogsChange() {
  const int i = ComboBoxEx_ShutdownLogs->currentIndex();
  if (!ComboBoxEx_ShutdownLogs->isEnabled() || i < 0 || size_t(i) >= ShutdownItems.size())
    return;
  ComboBoxEx_ShutdownLogs->setEnabled(false);
  pump();
  const TShutdownEventData& d = ShutdownItems[size_t(i)].data;
  Label_Shutdown_UserSessionTime->setText(SecondsText(d.UserSessionTime, 5, 3));
  Label_Shutdown_SystemSessionsTime->setText(SecondsText(d.SystemSessionsTime, 5, 3));
  Label_Shutdown_KernelTime->setText(SecondsText(d.KernelTime, 5, 3));
  AdvSmoothCapacityBar_Shutdown->SetValues(
      d.ShutdownTime / 1000.0, {d.UserSessionTime / 1000.0, d.SystemSessionsTime / 1000.0, d.KernelTime / 1000.0});
  ComboBoxEx_ShutdownLogs->setEnabled(true);
}

// --- entries page ---------------------------------------------------------------------------

TVirtualNode* TForm_BOOT::FirstSelected(TVirtualTree* tree) const {
  const QList<TVirtualNode*> selected = tree->SelectedNodes();
  return selected.isEmpty() ? nullptr : selected.first();
}

// The layout must follow the showing, since the tree gives up its 52 px only once the panel counts
// as visible.
void TForm_BOOT::showStatus(QFrame* panel, THTMLabel* label, const QString& html) {
  label->setHTMLText(html);
  panel->show();
  layoutWindow();
}

// Decides which buttons the selection allows, and the popup menu copies part of the result. It
// starts by hiding the info panel, so an old message never stays beside a new selection.
void TForm_BOOT::VirtualDrawTree_STChange() {
  Panel_InfoBar_ST->hide();
  TVirtualNode* node = FirstSelected(VirtualDrawTree_ST);
  if (!Refreshing())
    for (TQuibButton2* b : {QuibButton_Edit, QuibButton_Delete, QuibButton_Activate, QuibButton_Deactivate})
      b->setEnabled(node != nullptr);
  if (VirtualDrawTree_ST->Model()->TotalCount() == 0) {
    showStatus(Panel_InfoBar_ST, HTMLabel_Status_ST, MESSAGEHTML_ST_STATUS_NONEFOUND);
    return;
  }
  if (node) {
    const TTreeData_Autostart* d = node->Data<TTreeData_Autostart>();
    // A locked entry switches off every changing button, even during a refresh, and the info panel
    // says why. showStatus has done the layout, so returning here is enough.
    if (d->isLocked) {
      for (TQuibButton2* b : {QuibButton_Edit, QuibButton_Delete, QuibButton_Activate, QuibButton_Deactivate})
        b->setEnabled(false);
      showStatus(Panel_InfoBar_ST, HTMLabel_Status_ST, MESSAGEHTML_BOOT_ST_INFO_DONTEDIT);
      return;
    }
    if (!Refreshing()) {
      // Store apps can be switched but neither edited nor deleted. The loop above has just enabled
      // both buttons for any selected entry, so this must come after it.
      if (d->AutostartType == atStoreApp) {
        QuibButton_Edit->setEnabled(false);
        QuibButton_Delete->setEnabled(false);
      }
      // Only the change that would have an effect is offered, which fits switchSelected: it
      // returns when the entry already has the wanted state.
      QuibButton_Activate->setEnabled(!d->isActive);
      QuibButton_Deactivate->setEnabled(d->isActive);
    }
  }
  // Needed also without a message, because the panel hidden at the top gives its room back to the
  // tree.
  layoutWindow();
}

void TForm_BOOT::AdvPopupMenu_STPopup() {
  for (QAction* a : {MenuItem_ST_ShowProperties, MenuItem_ST_Activate, MenuItem_ST_Deactivate, MenuItem_ST_SearchOnline})
    a->setEnabled(false);
  // Delete and edit follow the buttons, so the rules for locked entries and store apps stay in
  // VirtualDrawTree_STChange alone.
  MenuItem_ST_Delete->setEnabled(QuibButton_Delete->isEnabled());
  MenuItem_ST_Edit->setEnabled(QuibButton_Edit->isEnabled());
  TVirtualNode* node = FirstSelected(VirtualDrawTree_ST);
  if (!node)
    return;
  const TTreeData_Autostart* d = node->Data<TTreeData_Autostart>();
  if (!d->isLocked) {
    MenuItem_ST_Activate->setEnabled(!d->isActive);
    MenuItem_ST_Deactivate->setEnabled(!MenuItem_ST_Activate->isEnabled());
  }
  // The properties need a file that exists; the search needs only a known path, so a missing
  // program can still be looked up.
  MenuItem_ST_ShowProperties->setEnabled(!d->RealFile_Full.isEmpty() && d->RealFile_Exists);
  MenuItem_ST_SearchOnline->setEnabled(!d->RealFile_Full.isEmpty());
}

// The window keeps one backup file: the first change creates it and later ones add to it. On false
// the user has already been told, and the caller must give up its change, since nothing could be
// restored afterwards.
bool TForm_BOOT::Start_or_continue_Backup() {
  if (!ST->BackupFile.isEmpty())
    return true;
  ST->BackupFile = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"), QStringLiteral("ST"));
  if (!ST->BackupFile.isEmpty()) {
    try {
      Backup_Registry::Backup_WriteInfo(ST->BackupFile, QStringLiteral("ST"), QStringLiteral("ST_CHANGED"), QString(), true);
      return true;
    } catch (const Backup_Registry::BackupError&) {
      // The name is cleared again so that a file without its info is not taken for a started
      // backup; the next change tries anew.
      ST->BackupFile.clear();
    }
  }
  MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
  return false;
}

// Has to run after each attempted change, successful or not: it saves and then reports refusals,
// pending changes, failed backup entries and entries that were gone. Each collection is emptied,
// so the next change does not report the same thing again.
void TForm_BOOT::Finish_Backup() {
  Backup_Registry::Backup_UpdateInfo(ST->BackupFile);
  // What the machine refused is said with the layer's reason; done is only what was saved.
  // A change held while Wine runs is no refusal: it is saved as soon as Wine ends.
  ST->SaveChanges();
  if (ST->Outcome.anyRefused())
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, ST->Outcome.refusedText());
  if (ST->Outcome.pendingCount() > 0)
    MessageBoxes::systemBox(MessageBoxes::Icon::Information, global::ProductCaption, ST->Outcome.pendingText());
  ST->Outcome.clear();
  // What could not be backed up was left as it was; the user learns why.
  if (ST->BackupFailures > 0) {
    ST->BackupFailures = 0;
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
  }
  if (!ST->Gone.isEmpty()) {
    // The name is copied before the list is emptied, and of several missing entries the first is
    // named. A caller that wants to know whether something was gone has to look before calling
    // this.
    const QString name = ST->Gone.first();
    ST->Gone.clear();
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, withName(MESSAGE_ST_ENTRY_GONE, name));
  }
}

// The name may refer into the task's own node, which the refresh frees, so it is used before the
// refresh and not after it.
void TForm_BOOT::taskGone(const QString& name) {
  MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, withName(MESSAGE_BOOT_TASKS_GONE, name));
  QuibButton_Refresh->Click();
  Apply_Filter_Tasks();
}

void TForm_BOOT::switchSelected(bool enable) {
  if (currentPage() == pTasks) {
    TVirtualNode* node = FirstSelected(VirtualDrawTree_Tasks);
    TTreeData_Task* d = node ? node->Data<TTreeData_Task>() : nullptr;
    // Also stops when the task already has the wanted state, so no backup is started for nothing.
    if (!d || d->isLocked || d->isActive == enable)
      return;
    // The definition file goes into the window's backup first.
    if (!Start_or_continue_Backup())
      return;
    const TTaskChange result = TASKS->EnableDisableTask(ST->BackupFile, d->Path, enable);
    // TASKS reports this failure as a result, so it is counted by hand; Finish_Backup then shows
    // the backup error as it does for entries.
    if (result == TTaskChange::NotSaved)
      ++ST->BackupFailures;
    Finish_Backup();
    if (result == TTaskChange::Missing) {
      taskGone(d->Name);
      return;
    }
    // Any other result left the task as it was, so the row must not change. Unchanged passes,
    // because the task already has the wanted state and only the row is behind.
    if (result != TTaskChange::Done && result != TTaskChange::Unchanged)
      return;
    d->isActive = enable;
    VirtualDrawTree_Tasks->Model()->InvalidateNode(node);
    VirtualDrawTree_TasksChange();
    return;
  }
  TVirtualNode* node = FirstSelected(VirtualDrawTree_ST);
  const TTreeData_Autostart* d = node ? node->Data<TTreeData_Autostart>() : nullptr;
  if (!d || d->isLocked || d->isActive == enable)
    return;
  // Every change of the window goes into its backup: a switch may delete a parked copy.
  if (!Start_or_continue_Backup())
    return;
  ST->ChangeActiveStatus(node, enable);
  // Read now, because Finish_Backup empties the list.
  const bool gone = !ST->Gone.isEmpty();
  Finish_Backup();
  if (gone) {
    QuibButton_Refresh->Click();
    // The refresh has replaced the nodes, so node must not be touched any more.
    return;
  }
  VirtualDrawTree_ST->Model()->InvalidateNode(node);
  VirtualDrawTree_STChange();
}

// On the tasks page this deletes the one selected task, elsewhere all selected entries. The order
// is the same in both: check, ask, open the backup, delete, report, read again.
void TForm_BOOT::AdvToolBarButton_ST_DeleteClick() {
  if (currentPage() == pTasks) {
    TVirtualNode* node = FirstSelected(VirtualDrawTree_Tasks);
    const TTreeData_Task* d = node ? node->Data<TTreeData_Task>() : nullptr;
    if (!d || d->isLocked)
      return;
    if (askYesNo(withName(MESSAGE_BOOT_TASKS_SURETODELETE, d->Name)) != MessageBoxes::IDYES)
      return;
    if (!Start_or_continue_Backup())
      return;
    QString error;
    const TTaskChange result = TASKS->DeleteTask(ST->BackupFile, d->Path, &error);
    if (result == TTaskChange::NotSaved)
      ++ST->BackupFailures;
    Finish_Backup();
    if (result == TTaskChange::Missing) {
      taskGone(d->Name);
      return;
    }
    if (result == TTaskChange::NotSaved)
      return;
    // A failure with a text leaves the list as it is. One without a text goes on to the refresh,
    // which shows whether the task is still there.
    if (result == TTaskChange::Failed && !error.isEmpty()) {
      MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, error);
      return;
    }
    QuibButton_Refresh->Click();
    Apply_Filter_Tasks();
    return;
  }
  TVirtualNode* node = FirstSelected(VirtualDrawTree_ST);
  const TTreeData_Autostart* d = node ? node->Data<TTreeData_Autostart>() : nullptr;
  if (!d || d->isLocked)
    return;
  // The same list serves the check below and the deletion after the question, so exactly the
  // entries chosen when the button was pressed are handled.
  const QList<TVirtualNode*> selected = VirtualDrawTree_ST->SelectedNodes();
  // Entries whose files the layer will not change (outside the machine, not picked) are not
  // asked about: their refusal says why they stay.
  const bool refusedAnyway = std::all_of(selected.begin(), selected.end(), [](const TVirtualNode* n) {
    // One entry that could be changed is enough to bring the question back. An entry without a
    // file name counts as changeable, since there is no file that could be refused.
    const TTreeData_Autostart* e = n ? n->Data<TTreeData_Autostart>() : nullptr;
    return e && !e->Filename.isEmpty() && platform::NotPicked::refused(e->Filename);
  });
  if (!refusedAnyway && askYesNo(withName(MESSAGE_ST_SURETODELETE, d->DisplayName)) != MessageBoxes::IDYES)
    return;
  if (!Start_or_continue_Backup())
    return;
  ST->DeleteSelectedEntries(std::vector<TVirtualNode*>(selected.begin(), selected.end()));
  Finish_Backup();
  QuibButton_Refresh->Click();
}

void TForm_BOOT::AdvToolBarButton_ST_EditClick() {
  if (currentPage() != pST)
    return;
  TVirtualNode* node = FirstSelected(VirtualDrawTree_ST);
  const TTreeData_Autostart* d = node ? node->Data<TTreeData_Autostart>() : nullptr;
  if (!d || d->isLocked)
    return;
  QString text;
  bool ok = false;
  {
    // The dialog lives only in this block, so it is gone before the question appears; the text and
    // the answer are copied out first.
    TForm_PLVX_ST_CommandLine dialog(this);
    dialog.Image1->setPixmap(stripePixmap(48, 19));
    dialog.Edit1->setText(d->Command);
    dialog.Ask();
    text = dialog.Edit1->text();
    ok = dialog.OK;
  }
  // An unchanged command line ends here, without a question and without a backup.
  if (!ok || text == d->Command)
    return;
  if (askYesNo(withName(MESSAGE_ST_SURETOCHANGECOMMAND, d->DisplayName)) != MessageBoxes::IDYES)
    return;
  if (!Start_or_continue_Backup())
    return;
  ST->ChangeCommandLine(node, text);  // a refusal is told by Finish_Backup
  Finish_Backup();
  // The list is read again because file, company and icon belong to the old command.
  QuibButton_Refresh->Click();
}

void TForm_BOOT::AdvToolBarButton_ST_NewClick() {
  QString command, name;
  bool allUsers = false, ok = false;
  {
    TForm_PLVX_ST_NewEntry dialog(this);
    dialog.Image1->setPixmap(stripePixmap(48, 17));
    dialog.Ask();
    command = dialog.Edit_CommandLine->text();
    name = dialog.Edit_Name->text();
    allUsers = dialog.CheckBox_AllUsers->isChecked();
    ok = dialog.OK;
  }
  // The question is asked only after the dialog was confirmed. As with editing, the backup is
  // started only when both were answered with yes.
  if (!ok || askYesNo(MESSAGE_ST_SURETOADD) != MessageBoxes::IDYES)
    return;
  win::HKEY root = allUsers ? win::HKEY_LOCAL_MACHINE : win::HKEY_CURRENT_USER;
  QString key = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
  // Root and key are handed over as variables and may come back changed, so this has to stand
  // between choosing the root and writing the entry.
  global::Redirect_CurrentUser(root, key);
  if (!Start_or_continue_Backup())
    return;
  ST->NewRunEntry(root, key, name, command);  // a refusal is told by Finish_Backup
  Finish_Backup();
  QuibButton_Refresh->Click();
}

void TForm_BOOT::MenuItem_ST_ShowPropertiesClick() {
  TVirtualNode* node = FirstSelected(VirtualDrawTree_ST);
  if (!node)
    return;
  const QString file = TAutoStartManager::PropertiesTarget(*node->Data<TTreeData_Autostart>());
  // "properties" is the shell verb that opens the property sheet of a file. An empty target, when
  // the entry leads to no file, does nothing.
  if (!file.isEmpty())
    platform::Shell::execute(QStringLiteral("properties"), file, QString(), QString());
}

void TForm_BOOT::MenuItem_ST_SearchOnlineClick() {
  TVirtualNode* node = FirstSelected(VirtualDrawTree_ST);
  if (node && !node->Data<TTreeData_Autostart>()->DisplayName.isEmpty() && OpenUrl)
    OpenUrl(SearchAddress(node->Data<TTreeData_Autostart>()->DisplayName));
}

// --- tasks page -----------------------------------------------------------------------------

void TForm_BOOT::ComboBoxEx_TasksChange() {
  if (!Refreshing())
    Apply_Filter_Tasks();
}

// Works in two steps: the box first sets the visibility of all tasks, then the search text hides
// more of them but never shows any. It must not run during a refresh, when the list is being
// rebuilt.
void TForm_BOOT::Apply_Filter_Tasks() {
  if (Refreshing())
    return;
  TVirtualTreeModel* model = VirtualDrawTree_Tasks->Model();
  switch (ComboBoxEx_Tasks->currentIndex()) {
  case 0:
    TASKS->Set_Visible_Filter(TTasks_VisibleFilter::visible_Boot, true, true);
    break;
  case 1:
    TASKS->Set_Visible_Filter(TTasks_VisibleFilter::visible_Daily, true, true);
    break;
  case 2:
  case 3:
    // These two choices are decided node by node here: index 2 shows the tasks that are not
    // enabled, index 3 those whose program is missing.
    for (TVirtualNode* node : model->AllNodes()) {
      const TTreeData_Task* d = node->Data<TTreeData_Task>();
      model->SetVisible(node, ComboBoxEx_Tasks->currentIndex() == 2 ? !d->Enabled : d->isLost);
    }
    break;
  default:
    TASKS->Set_Visible_Filter(TTasks_VisibleFilter::visible_all, false, false);
    break;
  }
  const QString search = CurvyEdit_Filter->text().toUpper();
  int visible = 0;
  for (TVirtualNode* node : model->AllNodes()) {
    if (!node->visible)
      continue;
    // Both sides are upper-cased, so letter case does not matter. A match in name, description or
    // program path is enough; the arguments are not searched. An empty text hides nothing.
    if (!search.isEmpty()) {
      const TTreeData_Task* d = node->Data<TTreeData_Task>();
      const bool match = d->Name.toUpper().contains(search) || d->Description.toUpper().contains(search) ||
                         d->ImagePath.toUpper().contains(search);
      if (!match) {
        model->SetVisible(node, false);
        continue;
      }
    }
    ++visible;
  }
  // The visibility was set in the model; this carries it over to the rows of the tree, so it has
  // to follow both steps.
  VirtualDrawTree_Tasks->SyncHiddenRows();
  const int total = model->TotalCount();
  QString header = Counted(MESSAGE_TASKS_HEADER, total);
  // The number in brackets appears only when something is hidden: with 120 tasks of which 8 match,
  // the header names 120 and adds 8.
  if (visible < total)
    header += QStringLiteral(" (") + withName(MESSAGE_TASKS_HEADER_FILTERED, QString::number(visible)) + QLatin1Char(')');
  Label_Total->setText(header);
  // "Matching" only when a search hides what there is.
  HTMLabel_NothingFound_Tasks->setHTMLText(QStringLiteral("<p align=\"center\">") +
                                           (total == 0 ? MESSAGEHTML_NOTHINGFOUND_TASKS_NONE : MESSAGEHTML_NOTHINGFOUND_TASKS) +
                                           QStringLiteral("</p>"));
  // The tree and the panel share the same place, so exactly one of them is shown.
  Panel_NothingFound->setVisible(visible == 0);
  VirtualDrawTree_Tasks->setVisible(visible != 0);
}

// The counterpart of VirtualDrawTree_STChange for tasks, using the same buttons. Edit is always
// switched off, because tasks cannot be edited here.
void TForm_BOOT::VirtualDrawTree_TasksChange() {
  Panel_InfoBar_Tasks->hide();
  TVirtualNode* node = FirstSelected(VirtualDrawTree_Tasks);
  if (!Refreshing()) {
    QuibButton_Edit->setEnabled(false);
    for (TQuibButton2* b : {QuibButton_Delete, QuibButton_Activate, QuibButton_Deactivate})
      b->setEnabled(node != nullptr);
  }
  if (node) {
    const TTreeData_Task* d = node->Data<TTreeData_Task>();
    if (d->isLocked) {
      for (TQuibButton2* b : {QuibButton_Delete, QuibButton_Activate, QuibButton_Deactivate})
        b->setEnabled(false);
      showStatus(Panel_InfoBar_Tasks, HTMLabel_Status_Tasks, MESSAGEHTML_BOOT_ST_INFO_DONTEDIT);
      return;
    }
    if (!Refreshing()) {
      QuibButton_Activate->setEnabled(!d->isActive);
      QuibButton_Deactivate->setEnabled(d->isActive);
    }
  }
  layoutWindow();
}

void TForm_BOOT::AdvPopupMenu_TASKPopup() {
  MenuItem_TASK_Activate->setEnabled(false);
  MenuItem_TASK_Deactivate->setEnabled(false);
  MenuItem_TASK_Delete->setEnabled(QuibButton_Delete->isEnabled());
  // Stays enabled without a selection; the click handler checks for a node and a name itself.
  MenuItem_TASK_SearchOnline->setEnabled(true);
  TVirtualNode* node = FirstSelected(VirtualDrawTree_Tasks);
  if (node && !node->Data<TTreeData_Task>()->isLocked) {
    MenuItem_TASK_Activate->setEnabled(!node->Data<TTreeData_Task>()->isActive);
    MenuItem_TASK_Deactivate->setEnabled(!MenuItem_TASK_Activate->isEnabled());
  }
}

void TForm_BOOT::MenuItem_TASK_SearchOnlineClick() {
  TVirtualNode* node = FirstSelected(VirtualDrawTree_Tasks);
  if (node && !node->Data<TTreeData_Task>()->Name.isEmpty() && OpenUrl)
    OpenUrl(SearchAddress(node->Data<TTreeData_Task>()->Name));
}

// Lets the caller hold back the first reading or start it: switched on, the next tick runs a
// refresh and the timer stops itself.
void TForm_BOOT::Dashboard_SetStartWork(bool on) { QuibThreadTimer_Starter->setEnabled(on); }

// Finds a value by the object name of its label, so renaming a label breaks the caller without a
// compile error. Names outside this list give an empty string, and so does a delay that was not
// measured.
QString TForm_BOOT::Dashboard_Caption(const QString& labelName) const {
  for (QLabel* l : {Label_Overview_TasksTotal, Label_Overview_TasksDaily, Label_Overview_TasksBoot,
                    Label_Overview_AutostartTotal, Label_Overview_AutostartActive, Label_Overview_AutostartLastDelay})
    if (l->objectName() == labelName)
      return l->text();
  return {};
}

// Copies the entries into plain values, so the caller holds no pointer into nodes that the next
// refresh frees. Before the first reading the result is empty.
QList<TDashboardStartupEntry> TForm_BOOT::Dashboard_Entries() const {
  QList<TDashboardStartupEntry> out;
  if (!ST || !ST->FTree)
    return out;
  TVirtualNode* root = ST->FTree->RootNode();
  for (const auto& child : root->children) {
    const auto* d = child->Data<TTreeData_Autostart>();
    if (!d)
      continue;
    TDashboardStartupEntry e;
    e.DisplayName = d->DisplayName;
    // The index is checked against the 16 px list as in the delegate. An entry that fails the
    // check, or has type 32, keeps an empty icon, and the caller can use the UWP fields copied
    // below.
    if (d->AutostartType != 32 && d->ImageIndex >= 0 && d->ImageIndex < ImageList_ST.size())
      e.Icon16 = ImageList_ST.at(d->ImageIndex);
    e.UWP_TaskID = d->UWP_TaskID;
    e.UWP_Logo_FileName = d->UWP_Logo_FileName;
    e.UWP_Logo_BackGroundColor = d->UWP_Logo_BackGroundColor;
    out.append(e);
  }
  return out;
}
