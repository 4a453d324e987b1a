/*
 * Builds the benchmark page in code and runs two measurements from it: a system run on a worker
 * thread and a drive run on the GUI thread. A one-shot timer fills in the hardware data and the
 * last stored result, then reads the drive list. The two navigation images switch between the
 * pages, and whichever page is not hidden decides what Start and Online act on. Widget state
 * doubles as program state: an enabled Stop button means a drive run, while m_running or a shown
 * progress bar means a system run. Results go to the labels or tree nodes and to the registry, and
 * can be sent as an encoded browser address.
 */
#include "sysinfo/benchmark/FormBenchmarkCenter.h"

#include "foundation/MachinePictures.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/FormParts.h"
#include "foundation/FormTranslation.h"
#include "foundation/FormYesNo.h"
#include "foundation/HTMLabel.h"
#include "foundation/LangChoice.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/ShownText.h"
#include "foundation/VTree_Kram.h"
#include "foundation/VirtualTree.h"
#include "foundation/WindowSkinning.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/Locale.h"
#include "platform/OsInfo.h"
#include "platform/ShellExecute.h"
#include "platform/TickClock.h"
#include "platform/WinPath.h"
#include "platform/host/Wmi.h"
#include "foundation/DashboardSources.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"
#include "sysinfo/benchmark/HDDBenchmarkDiagram.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QUuid>
#include <QVBoxLayout>
#include <cmath>

namespace PM = ProjectMessages;
using namespace FormParts;
using nogui_SystemBenchmark::nint;

// Optional hook. Start_Benchmark_System calls it on the GUI thread with the fully set up run just
// before the worker starts, so it can replace the core count or the callbacks. Left empty, it is
// skipped.
std::function<void(nogui_SystemBenchmark::TSystemBenchmarkRun&)> TForm_BenchmarkCenter::PrepareSystemRun;

namespace {

// Handles waiting events from inside a running handler, so clicks and timers can re-enter the form
// here. Callers must first disable whatever must not run a second time.
void pump() { QCoreApplication::processEvents(); }

// Rounds to a whole number for display, so 1234.4 becomes "1234".
QString number(double v) { return QString::number(qint64(nint(v))); }

// The trim matters because callers test the result with isEmpty: a value of blanks alone counts as
// not set.
QString optionText(const QString& name) {
  return quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, name).trimmed();
}

QLabel* valueLabel(QWidget* parent, const char* name) {
  auto* l = named<QLabel>(parent, name);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  return l;
}

} // namespace

TForm_BenchmarkCenter::TForm_BenchmarkCenter(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Form_BenchmarkCenter"));
  setWindowTitle(QStringLiteral("Benchmark Center"));
  resize(878, 640);
  setAutoFillBackground(true);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);

  Panel_Navi = named<QWidget>(this, "Panel_Navi");
  Panel_Navi->setFixedWidth(140);
  Image_Navi_Back = named<TImage>(Panel_Navi, "Image_Navi_Back");
  ZarnelMouseImage3State1 = named<TZarnelMouseImage3State>(Panel_Navi, "ZarnelMouseImage3State1");
  ZarnelMouseImage3State2 = named<TZarnelMouseImage3State>(Panel_Navi, "ZarnelMouseImage3State2");
  ZarnelMouseImage3State1->setGeometry(10, 20, 120, 100);
  ZarnelMouseImage3State2->setGeometry(10, 130, 120, 100);
  middle->addWidget(Panel_Navi);

  // System page.
  Panel_System = named<QWidget>(this, "Panel_System");
  auto* sys = new QGridLayout(Panel_System);
  sys->setContentsMargins(24, 16, 24, 16);
  sys->setVerticalSpacing(6);
  auto caption = [this](const char* name, const QString& text) {
    auto* l = named<QLabel>(Panel_System, name, 1);
    l->setText(text);
    return l;
  };
  auto* hardware = caption("Label_Hardware", QStringLiteral("Installierte Hardware"));
  QFont hf = hardware->font();
  hf.setPointSize(12);
  hf.setBold(true);
  hardware->setFont(hf);
  Image_Hardware = named<TImage>(Panel_System, "Image_Hardware");
  Image_Hardware->setFixedSize(64, 64);
  Image_CompareOnline = named<TImage>(Panel_System, "Image_CompareOnline");
  Image_CompareOnline->setFixedSize(64, 64);
  Label_CPU = valueLabel(Panel_System, "Label_CPU");
  Label_Cores = valueLabel(Panel_System, "Label_Cores");
  Label_RAM = valueLabel(Panel_System, "Label_RAM");
  Label_Mainboard = valueLabel(Panel_System, "Label_Mainboard");
  Label_HDD = valueLabel(Panel_System, "Label_HDD");
  Label_Dhrystones = valueLabel(Panel_System, "Label_Dhrystones");
  Label_Whetstones = valueLabel(Panel_System, "Label_Whetstones");
  Label_RAMMark = valueLabel(Panel_System, "Label_RAMMark");
  Label_Punktzahl = valueLabel(Panel_System, "Label_Punktzahl");
  Label_LastDate = valueLabel(Panel_System, "Label_LastDate");
  // Running grid row shared by both blocks. The hardware heading takes row 0 and its values rows 1
  // to 5, row 6 is the gap, the performance heading takes row 7 and its values rows 8 to 12.
  int row = 0;
  // Spans six rows: the heading and the five values beside it. An added value row needs a larger
  // span here.
  sys->addWidget(Image_Hardware, row, 0, 6, 1, Qt::AlignTop);
  sys->addWidget(hardware, row++, 1, 1, 2);
  const std::pair<const char*, QString> hw[] = {{"Label_ProzessorCaption", QStringLiteral("Prozessor:")},
                                                {"Label_CoresCaption", QStringLiteral("CPU-Kerne:")},
                                                {"Label_RAMCaption", QStringLiteral("RAM installiert:")},
                                                {"Label_MainboardCaption", QStringLiteral("Mainboard:")},
                                                {"Label_HDDCaption", QStringLiteral("Systemplatte:")}};
  // Paired with the captions above by index, so both arrays must keep the same order and length,
  // and the loop bound of 5 must follow them.
  QLabel* hwValues[] = {Label_CPU, Label_Cores, Label_RAM, Label_Mainboard, Label_HDD};
  for (int i = 0; i < 5; ++i) {
    sys->addWidget(caption(hw[i].first, hw[i].second), row, 1);
    sys->addWidget(hwValues[i], row++, 2);
  }
  sys->setRowMinimumHeight(row++, 16);
  auto* perf = caption("Label_Systemleistung", QStringLiteral("Systemleistung"));
  perf->setFont(hf);
  sys->addWidget(Image_CompareOnline, row, 0, 6, 1, Qt::AlignTop);
  sys->addWidget(perf, row++, 1, 1, 2);
  const std::pair<const char*, QString> pf[] = {{"Label_DhryCaption", QStringLiteral("Integer-Leistung (Dhrystones):")},
                                                {"Label_WhetCaption", QStringLiteral("FPU-Leistung (Whetstones):")},
                                                {"Label_RAMMarkCaption", QStringLiteral("RAM-Leistung (RAMPerf):")},
                                                {"Label_PunktzahlCaption", QStringLiteral("Zuletzt gemessene Systemleistung:")},
                                                {"Label_LastDateCaption", QStringLiteral("Datum der letzten Messung:")}};
  QLabel* pfValues[] = {Label_Dhrystones, Label_Whetstones, Label_RAMMark, Label_Punktzahl, Label_LastDate};
  for (int i = 0; i < 5; ++i) {
    sys->addWidget(caption(pf[i].first, pf[i].second), row, 1);
    sys->addWidget(pfValues[i], row++, 2);
  }
  sys->setColumnStretch(2, 1);
  // The row counter now stands at 13, an empty row that takes all spare height and keeps the rows
  // above packed at the top.
  sys->setRowStretch(row, 1);
  middle->addWidget(Panel_System, 1);

  // Drive page.
  Panel_HDD = named<QWidget>(this, "Panel_HDD");
  auto* hdd = new QVBoxLayout(Panel_HDD);
  hdd->setContentsMargins(12, 12, 12, 12);
  VirtualDrawTree_HDDS = named<TVirtualTree>(Panel_HDD, "VirtualDrawTree_HDDS", 1);
  // The column order is repeated as case numbers 0 to 6 in OnGetData further down; change both
  // together.
  VirtualDrawTree_HDDS->Model()->SetHeader({QStringLiteral("Modell"), QStringLiteral("Partitionen"), QStringLiteral("Größe"),
                                            QStringLiteral("Leseleistung"), QStringLiteral("Minimum"),
                                            QStringLiteral("Maximum"), QStringLiteral("Zugriffszeit")});
  VirtualDrawTree_HDDS->setRootIsDecorated(false);
  VirtualDrawTree_HDDS->setFixedHeight(130);
  PaintBox32_Benchmark = named<TPaintBox32>(Panel_HDD, "PaintBox32_Benchmark");
  PaintBox32_Benchmark->setMinimumHeight(200);
  hdd->addWidget(VirtualDrawTree_HDDS);
  hdd->addWidget(PaintBox32_Benchmark, 1);
  middle->addWidget(Panel_HDD, 1);
  page->addLayout(middle, 1);

  AdvSmoothPanel_InfoBar = named<QWidget>(this, "AdvSmoothPanel_InfoBar");
  AdvSmoothPanel_InfoBar->setFixedHeight(72);
  auto* info = new QHBoxLayout(AdvSmoothPanel_InfoBar);
  info->setContentsMargins(16, 8, 16, 8);
  Image_InfoBar = named<TImage>(AdvSmoothPanel_InfoBar, "Image_InfoBar");
  Image_InfoBar->setFixedSize(48, 48);
  auto* statusColumn = new QVBoxLayout;
  HTMLabel_Status = named<THTMLabel>(AdvSmoothPanel_InfoBar, "HTMLabel_Status");
  HTMLabel_Status->setMinimumHeight(36);
  ProgressBar1 = named<QProgressBar>(AdvSmoothPanel_InfoBar, "ProgressBar1");
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setFixedHeight(12);
  // Must be hidden before a page is chosen below, since ZarnelMouseImage3State1Click takes a bar
  // that is not hidden as a sign of a running benchmark and returns.
  ProgressBar1->hide();
  statusColumn->addWidget(HTMLabel_Status, 1);
  statusColumn->addWidget(ProgressBar1);
  info->addWidget(Image_InfoBar);
  info->addLayout(statusColumn, 1);
  page->addWidget(AdvSmoothPanel_InfoBar);

  Panel_Unten = named<QWidget>(this, "Panel_Unten");
  Panel_Unten->setFixedHeight(64);
  auto* bottom = new QHBoxLayout(Panel_Unten);
  bottom->setContentsMargins(16, 12, 16, 12);
  QuibButton_MainMenu = named<TQuibButton2>(Panel_Unten, "QuibButton_MainMenu");
  QuibButton_MainMenu->AutoWidth = false;  // a glyph only: drawn in the 40 px it is given
  QuibButton_MainMenu->setFixedSize(40, 40);
  QuibButton_RefreshHDDs = named<TQuibButton>(Panel_Unten, "QuibButton_RefreshHDDs", 1);
  QuibButton_RefreshHDDs->setCaption(QStringLiteral("Festplatten neu einlesen"));
  QuibButton_Online = named<TQuibButton>(Panel_Unten, "QuibButton_Online", 1);
  QuibButton_Online->setCaption(QStringLiteral("Online vergleichen"));
  QuibButton_Stop = named<TQuibButton>(Panel_Unten, "QuibButton_Stop", 1);
  QuibButton_Stop->setCaption(QStringLiteral("Stopp"));
  QuibButton_Start = named<TQuibButton>(Panel_Unten, "QuibButton_Start", 1);
  QuibButton_Start->setCaption(QStringLiteral("Benchmark starten"));
  QuibButton_Start->setActionButton(true);
  bottom->addWidget(QuibButton_MainMenu);
  bottom->addWidget(QuibButton_RefreshHDDs);
  bottom->addStretch(1);
  bottom->addWidget(QuibButton_Online);
  bottom->addWidget(QuibButton_Stop);
  bottom->addWidget(QuibButton_Start);
  page->addWidget(Panel_Unten);

  QuibThreadTimer1 = new TQuibThreadTimer(this);
  QuibThreadTimer1->setObjectName(QStringLiteral("QuibThreadTimer1"));
  QuibThreadTimer1->setInterval(150);
  QuibThreadTimer1->OnTimer = [this](QObject*) { QuibThreadTimer1Timer(); };
  QuibButton_Start->OnClick = [this](QObject*) { AdvToolBarButton_StartClick(); };
  QuibButton_Stop->OnClick = [this](QObject*) { AdvToolBarButton_StopClick(); };
  QuibButton_Online->OnClick = [this](QObject*) { AdvToolBarButton_OnlineClick(); };
  QuibButton_RefreshHDDs->OnClick = [this](QObject*) { Read_HDDs(); };
  QuibButton_MainMenu->OnClick = [](QObject*) {
    if (MainHost)
      MainHost->ShowMainmenu();
  };
  ZarnelMouseImage3State1->OnClick = [this](QObject*) { ZarnelMouseImage3State1Click(ZarnelMouseImage3State1); };
  ZarnelMouseImage3State2->OnClick = [this](QObject*) { ZarnelMouseImage3State1Click(ZarnelMouseImage3State2); };
  // A double click takes the same path as the Start button. During a drive run the tree is
  // disabled, so this cannot start a second one.
  connect(VirtualDrawTree_HDDS, &QTreeView::doubleClicked, this, [this] { AdvToolBarButton_StartClick(); });

  // FormCreate
  ProjectMessages::Translate_Form(this);
  WindowSkinning::Skin_ButtonsOnPanel(Panel_Unten);
  WindowSkinning::Skin_InfobarColor(AdvSmoothPanel_InfoBar);
  // Widths are measured only after translation and skinning, because the caption text decides
  // them. A measured width of 70 gives 102 and is raised to the minimum of 110; 100 gives 132.
  for (TQuibButton* b : {QuibButton_RefreshHDDs, QuibButton_Online, QuibButton_Stop, QuibButton_Start}) {
    b->AutoWidth = false;
    b->setFixedSize(qMax(110, b->AutoWidthFor() + 32), 36);
  }
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToPanelCorner(Panel_Unten, MainHost->Image_SizeGrip);
  QImage naviBack;
  const QString naviHost = platform::WinPath::toHost(global::SkinFolder.get() + QStringLiteral("\\navi.bmp"));
  if (!naviHost.isEmpty())
    naviBack = MachinePictures::Picture(naviHost);
  // Reached with a null image when the skin path has no host equivalent or the picture could not
  // be loaded. A plain filled image then stands in, so the button skinning below still has a
  // background to work on.
  if (naviBack.isNull()) {
    naviBack = QImage(140, 900, QImage::Format_ARGB32);
    naviBack.fill(QColor(0x2C, 0x3E, 0x50));
  }
  // Brings a skin picture of any size to the same 140 by 900 pixels as the fallback. The width
  // equals that of Panel_Navi.
  naviBack = naviBack.scaled(140, 900, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
  Image_Navi_Back->setPicture(naviBack);
  Image_Navi_Back->setGeometry(Panel_Navi->rect());
  // The picture shares its parent with the two navigation images and covers the whole panel, so it
  // has to stay at the bottom of the stack.
  Image_Navi_Back->lower();
  WindowSkinning::Skin_NaviMenuButton(naviBack, ZarnelMouseImage3State1, PM::MESSAGE_BENCHMARK_NAVI1, 128);
  WindowSkinning::Skin_NaviMenuButton(naviBack, ZarnelMouseImage3State2, PM::MESSAGE_BENCHMARK_NAVI2, 47);

  TVirtualTreeModel* model = VirtualDrawTree_HDDS->Model();
  model->OnGetData = [](const TVirtualNode* node, int column, int role) -> QVariant {
    const auto* d = node->Data<TTreeData_HDDBenchmark>();
    // Text is the only role answered; for all others an empty QVariant leaves the view its
    // defaults.
    if (!d || role != Qt::DisplayRole)
      return {};
    // An empty text stays empty, so a drive without a stored measurement shows a blank cell
    // instead of a lone unit.
    auto withUnit = [](const QString& t, const char* unit) { return t.isEmpty() ? QString() : t + QLatin1String(unit); };
    switch (column) {
    case 0: return d->Model;
    case 1: return d->Partitionen;
    // SizeMB counts decimal megabytes: 500000 becomes 500000000000 bytes.
    case 2: return ShownText::Bytes(d->SizeMB * 1000000);
    case 3: return withUnit(d->Text_avg, " MB/sec");
    case 4: return withUnit(d->Text_min, " MB/sec");
    case 5: return withUnit(d->Text_max, " MB/sec");
    case 6: return withUnit(d->Text_seek, " ms");
    default: return {};
    }
  };
  connect(VirtualDrawTree_HDDS->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { VirtualDrawTree_HDDSChange(); });

  // The form owns the engine. The paint box only gets a raw pointer to it, which the destructor
  // has to clear again.
  HDDBenchmark = std::make_unique<THDDBenchmark>();
  // The engine sees the form's own flag, so a Stop click handled while Start_Benchmark is still on
  // the call stack reaches it at once.
  HDDBenchmark->AbortRequested = &AbortRequested;
  const QString skinIni = global::SkinFolder.get() + QStringLiteral("\\skin.ini");
  auto color = [&skinIni](const char* key) {
    // A colour of the skin file (blue, green, red from the high byte down); a missing key is 0.
    quint32 c = 0;
    // A failed read is swallowed and leaves c at 0, which the line after turns into opaque black.
    try {
      c = quib_INI::Ini_ReadColor(skinIni, QStringLiteral("Clustermaps"), QLatin1String(key));
    } catch (const quib_INI::IniError&) {
    }
    // Swaps the outer bytes and sets full opacity, as QRgb has red above green above blue.
    // 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF, so the result is 0xFF4080FF.
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  };
  HDDBenchmark->BackgroundColor_From = color("ColorFrom");
  HDDBenchmark->BackgroundColor_To = color("ColorTo");
  HDDBenchmark->TextColor = color("FontColor");
  HDDBenchmark->TextColorShadow = color("FontColorShadow");
  PaintBox32_Benchmark->Engine = HDDBenchmark.get();
  // A drive run blocks the GUI thread inside Start_Benchmark. Pumping here is what lets the window
  // react and a Stop click arrive in the middle of it; the repaint then shows the curve as
  // measured so far.
  HDDBenchmark->OnSample = [this] {
    pump();
    PaintBox32_Benchmark->Repaint();
  };

  // Has to come before the page is chosen, because ZarnelMouseImage3State1Click does nothing while
  // Stop is enabled and both pages would stay shown.
  QuibButton_Stop->setEnabled(false);
  QuibButton_Online->setEnabled(false);
  // The request is good for one opening: it is cleared on use, so the next form starts on the
  // system page again.
  if (DashboardSources::Benchmark_StartOnDriveBenchmark) {
    DashboardSources::Benchmark_StartOnDriveBenchmark = false;
    ZarnelMouseImage3State1Click(ZarnelMouseImage3State2);
  } else {
    ZarnelMouseImage3State1Click(ZarnelMouseImage3State1);
  }
  Image_CompareOnline->setPicture(stripe(64, 31));
  Image_Hardware->setPicture(stripe(64, 128));
  HTMLabel_Status->setHTMLText(PM::MESSAGEHTML_SB_STARTED_QX18);
  Image_InfoBar->setPicture(stripe(48, 2));
  // Enabled last, so that the first tick finds the form complete. The slow WMI queries run from
  // that tick and not in the constructor.
  QuibThreadTimer1->setEnabled(true);
}

// The order counts. The flag is set before the join, so that the worker sees it and posts no
// result, and the join comes before any member goes away, because the thread reads m_closing
// through a pointer. A std::thread destroyed while still joinable would also end the program.
TForm_BenchmarkCenter::~TForm_BenchmarkCenter() {
  QuibThreadTimer1->setEnabled(false);
  // Closing ends a system run without storing it.
  m_closing = true;
  if (m_worker.joinable())
    m_worker.join();
  // The child widgets are deleted by the QWidget base destructor, after the members of this class.
  // Without these resets the paint box would for that time hold a pointer to an engine already
  // freed.
  VirtualDrawTree_HDDS->Model()->OnGetData = nullptr;
  PaintBox32_Benchmark->Engine = nullptr;
}

// Hands over a factory only; no form exists until the factory is called with a parent.
void TForm_BenchmarkCenter::RegisterPage() {
  ModulePages::Register(QStringLiteral("TForm_BenchmarkCenter"),
                        [](QWidget* parent) { return new TForm_BenchmarkCenter(parent); });
}

// An empty address switches the online comparison off everywhere: the Online button stays disabled
// and open() returns without doing anything. It is asked for again at each check and not kept in
// the form.
QString TForm_BenchmarkCenter::CompareAddress() { return optionText(QStringLiteral("Benchmark_CompareAddress")); }
QString TForm_BenchmarkCenter::ProductID() { return optionText(QStringLiteral("Benchmark_ProductID")); }

// Runs once. It switches its own timer off first, since the pump below could otherwise let it fire
// again in the middle of the work. Default texts are written before stored values, so whatever the
// registry lacks keeps its placeholder.
void TForm_BenchmarkCenter::QuibThreadTimer1Timer() {
  QuibThreadTimer1->setEnabled(false);
  ProgressBar1->setMaximum(5);
  ProgressBar1->setValue(0);
  pump();
  // At least one core, even if the query reports 0 or less.
  CPUCOUNT = quint32(qMax(1, quib_apptools2::Get_CPUCount()));
  // Bytes are rounded to whole MiB and then to whole GiB, so memory held back by the hardware does
  // not lower the figure: 17050000000 bytes are 16260 MiB, or 15.88 GiB, and give 16.
  ramsize = qint64(nint(nint(double(quib_apptools2::Get_TotalRAM()) / 1048576.0) / 1024.0));
  // A negative value is raised to 0 before the cast, as it would turn into a huge unsigned number.
  ramsize = qint64(quib_apptools2::Snap_OffByOneToMultiple(quint64(qMax<qint64>(0, ramsize)), 256, 64));
  ProgressBar1->setValue(1);
  const platform::Wmi::Table board = platform::Wmi::query(platform::Wmi::CIMV2, QStringLiteral("SELECT * FROM Win32_BaseBoard"));
  // Data rows of a Wmi table are read from index 1, so a size of 1 or less means there was no
  // answer. With both parts empty the joined text is a single blank, which is why it is trimmed
  // before KnownOr below.
  Mainboard = board.size() > 1 ? platform::Wmi::value(board, 1, QStringLiteral("Manufacturer")) + u' ' +
                                     platform::Wmi::value(board, 1, QStringLiteral("Product"))
                               : QString();
  ProgressBar1->setValue(2);
  Label_HDD->setText(PM::MESSAGE_SB_UNCHECKED);
  ProgressBar1->setValue(3);
  CPU = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, QStringLiteral("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0"),
                                 QStringLiteral("ProcessorNameString")).trimmed();
  // WMI is asked only when the registry has no processor name.
  if (CPU.isEmpty()) {
    const platform::Wmi::Table cpu = platform::Wmi::query(platform::Wmi::CIMV2, QStringLiteral("SELECT Name FROM Win32_Processor"));
    CPU = cpu.size() > 1 ? platform::Wmi::value(cpu, 1, QStringLiteral("Name")).trimmed() : QString();
  }
  ProgressBar1->setValue(4);
  Label_CPU->setText(ShownText::KnownOr(CPU));
  Label_Cores->setText(QString::number(CPUCOUNT));
  Label_Mainboard->setText(ShownText::KnownOr(Mainboard.trimmed()));
  // Shifting by 30 turns GiB back into bytes: 16 becomes 17179869184.
  Label_RAM->setText(ShownText::Bytes(ramsize << 30));
  ProgressBar1->hide();

  Label_Punktzahl->setText(PM::MESSAGE_SB_NEVER);
  Label_LastDate->setText(PM::MESSAGE_SB_NEVER);
  for (QLabel* l : {Label_Dhrystones, Label_Whetstones, Label_RAMMark})
    l->setText(PM::MESSAGE_SB_UNCHECKED);
  const auto root = win::HKEY_LOCAL_MACHINE;
  const QString& key = global::ProductKey;
  const qint32 last = quib_REG::Reg_ReadInteger(root, key, QStringLiteral("Benchmark_LastResult"));
  // Zero means that no result is stored, and the members keep their values. With a result, the
  // date label is cleared first, so a missing date shows as blank and not as "never" beside a real
  // score.
  if (last != 0) {
    Label_Punktzahl->setText(QString::number(last));
    Label_LastDate->clear();
    Complete = last;
    Dhry = quib_REG::Reg_ReadInteger(root, key, QStringLiteral("Benchmark_Last_Dhry"));
    Whet = quib_REG::Reg_ReadInteger(root, key, QStringLiteral("Benchmark_Last_Whet"));
    RamMark = quib_REG::Reg_ReadInteger(root, key, QStringLiteral("Benchmark_Last_Ram"));
    DiskMark = quib_REG::Reg_ReadInteger(root, key, QStringLiteral("Benchmark_Last_Disk"));
  }
  const QString date = quib_REG::Reg_ReadString(root, key, QStringLiteral("Benchmark_LastDate"));
  if (!date.isEmpty())
    Label_LastDate->setText(date);
  // Each part is tested by itself: a stored total with one part missing leaves just that label at
  // its placeholder.
  if (Dhry != 0)
    Label_Dhrystones->setText(number(Dhry));
  if (Whet != 0)
    Label_Whetstones->setText(number(Whet));
  if (RamMark != 0)
    Label_RAMMark->setText(number(RamMark));
  QuibButton_Online->setEnabled(Complete != 0 && Panel_System->isVisible() && !CompareAddress().isEmpty());
  // Comes last because it turns the buttons off while it reads and then sets them for the page
  // that is shown at that moment.
  Read_HDDs();
}

// Switches pages, and is also called by the constructor to pick the first one. It refuses while
// either benchmark runs, which keeps the page, and with it the meaning of Start and Stop, fixed
// for the whole run. The state is read with isHidden, because isVisible is false for every child
// until the form itself is shown.
void TForm_BenchmarkCenter::ZarnelMouseImage3State1Click(TZarnelMouseImage3State* sender) {
  if (QuibButton_Stop->isEnabled() || !ProgressBar1->isHidden() || m_running)
    return;
  for (TZarnelMouseImage3State* image : {ZarnelMouseImage3State1, ZarnelMouseImage3State2}) {
    QuibAccessibility::SetChosen(image, image == sender);
    image->setPicture(image == sender ? image->Picture_Pressed() : image->Picture_Normal());
  }
  if (sender == ZarnelMouseImage3State1) {
    Panel_HDD->hide();
    Panel_System->show();
    QuibButton_RefreshHDDs->setEnabled(false);
    QuibButton_Stop->setEnabled(false);
    QuibButton_Start->setEnabled(true);
    QuibButton_Online->setEnabled(Complete > 0 && !CompareAddress().isEmpty());
  } else {
    Panel_System->hide();
    Panel_HDD->show();
    QuibButton_RefreshHDDs->setEnabled(true);
    // Has to follow the show() above: VirtualDrawTree_HDDSChange sets Start and Online only while
    // the drive page is not hidden.
    VirtualDrawTree_HDDSChange();
    // Lets the pending layout events give the paint box its size before it is drawn.
    pump();
    PaintBox32_Benchmark->Repaint();
  }
}

void TForm_BenchmarkCenter::AdvToolBarButton_StartClick() {
  if (!Panel_System->isHidden())
    Start_Benchmark_System();
  else if (!Panel_HDD->isHidden())
    Start_Benchmark_HDD();
}

// Only raises the flag; the engine stops by itself, and Start_Benchmark_HDD then tidies up after
// its call returns. Stop is enabled during drive runs only, so a system run cannot be ended this
// way.
void TForm_BenchmarkCenter::AdvToolBarButton_StopClick() {
  AbortRequested = 1;
  QuibButton_Stop->setEnabled(false);
  pump();
}

void TForm_BenchmarkCenter::AdvToolBarButton_OnlineClick() {
  if (!Panel_System->isHidden())
    CompareOnline_System();
  else
    CompareOnline_HDD();
}

// ---- System run ----

void TForm_BenchmarkCenter::Start_Benchmark_System() {
  // The method returns as soon as the worker has started. From then on the worker reaches the form
  // only through queued calls, and finishSystemRun undoes the disabling done here.
  if (m_running)
    return;
  const auto root = win::HKEY_LOCAL_MACHINE;
  // The reminder to close running programs appears until the value 1 has been stored.
  if (quib_REG::Reg_ReadInteger(root, global::OptionsKey, QStringLiteral("SB_Hide_Message_RunningApps")) != 1) {
    if (FormYesNo::AskerBackground().isNull())
      FormYesNo::LoadAskerBackground();
    QImage icon = stripe(64, 6);
    bool remember = false;
    const int answer = FormYesNo::AskOkAbort(QPixmap::fromImage(icon), PM::MESSAGEHTML_SB_MAKESURETOCLOSERUNNINGAPPS,
                                             global::ProductCaption, PM::MESSAGE_REBOOT_NEEDED_CHECKBOX, true, &remember, 6);
    // Any answer but 6 leaves before the form has changed. The checkbox is stored only after this
    // test, so ticking it and then aborting has no effect.
    if (answer != 6)
      return;
    if (remember)
      quib_REG::Reg_WriteDWord(root, global::OptionsKey, QStringLiteral("SB_Hide_Message_RunningApps"), 1);
  }
  HTMLabel_Status->setHTMLText(PM::MESSAGEHTML_SB_WORKING);
  Image_InfoBar->setPicture(stripe(48, 71));
  QuibButton_Online->setEnabled(false);
  QuibButton_Start->setEnabled(false);
  pump();
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  ProgressBar1->setMaximum(60);
  ProgressBar1->setValue(0);
  ProgressBar1->show();
  for (QLabel* l : {Label_Dhrystones, Label_Whetstones, Label_RAMMark, Label_Punktzahl})
    l->setText(PM::MESSAGE_SB_UNCHECKED);
  pump();
  // The old part scores go now, while Complete keeps the last total until a new run has finished.
  Dhry = Whet = RamMark = DiskMark = 0;

  // Shared ownership: the thread's lambda holds a reference, so the run outlives this method and
  // lasts until the thread is done.
  auto run = std::make_shared<nogui_SystemBenchmark::TSystemBenchmarkRun>();
  run->CPUCOUNT = CPUCOUNT;
  // A raw pointer into the form, valid because the destructor joins the worker before the members
  // are destroyed.
  run->Closing = &m_closing;
  QPointer<TForm_BenchmarkCenter> self(this);
  // Run calls back from the worker, but widgets may be touched only on the GUI thread, so the
  // value travels there as a queued call. QPointer turns null when the form is gone, and the call
  // then does nothing.
  run->OnProgress = [self](int p) {
    QMetaObject::invokeMethod(self, [self, p] {
      if (self)
        self->ProgressBar1->setValue(p);
    }, Qt::QueuedConnection);
  };
  // The points are captured by value, so the queued call shows them as they were at the end of the
  // phase, whatever the run changes afterwards.
  run->OnPhaseDone = [self](int phase, const nogui_SystemBenchmark::Points& pts) {
    QMetaObject::invokeMethod(self, [self, phase, pts] {
      if (self)
        self->showPhase(phase, pts);
    }, Qt::QueuedConnection);
  };
  if (PrepareSystemRun)
    PrepareSystemRun(*run);
  // Assigning to a std::thread that is still joinable ends the program, so an earlier thread has
  // to be joined even if its work is long over.
  if (m_worker.joinable())
    m_worker.join();
  m_running = true;
  // Captures the flag's address and not the form itself. After Run the flag is checked: when the
  // form is closing, nothing is posted and the destructor's join can return.
  m_worker = std::thread([self, run, closing = &m_closing] {
    nogui_SystemBenchmark::Points pts;
    const bool done = run->Run(&pts);
    if (closing->load())
      return;
    QMetaObject::invokeMethod(self, [self, done, pts] {
      if (self)
        self->finishSystemRun(done, pts);
    }, Qt::QueuedConnection);
  });
}

// Shows interim results in the labels only. The members and the registry change in
// finishSystemRun, so a run that does not complete leaves no stored trace. A phase other than 0 or
// 1 is taken as the memory phase.
void TForm_BenchmarkCenter::showPhase(int phase, const nogui_SystemBenchmark::Points& pts) {
  if (phase == 0)
    Label_Dhrystones->setText(number(pts.Dhry) + QStringLiteral(" (") + PM::Counted(PM::MESSAGE_SB_CORES, CPUCOUNT) + u')');
  else if (phase == 1)
    Label_Whetstones->setText(number(pts.Whet) + QStringLiteral(" (") + PM::Counted(PM::MESSAGE_SB_CORES, CPUCOUNT) + u')');
  else
    Label_RAMMark->setText(number(pts.RamMark));
}

// Runs on the GUI thread through the worker's queued call. Posting that call is the last thing the
// worker does, so the join here hardly waits.
void TForm_BenchmarkCenter::finishSystemRun(bool completed, const nogui_SystemBenchmark::Points& pts) {
  if (m_worker.joinable())
    m_worker.join();
  m_running = false;
  // Only a completed run replaces the scores and is stored; StoreResult also returns the date text
  // for the label. DiskMark becomes 0 because this run takes no disk score from the points.
  if (completed) {
    Dhry = pts.Dhry;
    Whet = pts.Whet;
    RamMark = pts.RamMark;
    DiskMark = 0;
    Complete = pts.Complete;
    Label_Punktzahl->setText(number(Complete));
    Label_LastDate->setText(nogui_SystemBenchmark::StoreResult(pts, QDateTime::currentDateTime()));
  }
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
  ProgressBar1->hide();
  // Without a comparison site the button stays off: the status says why, not that it works.
  HTMLabel_Status->setHTMLText(CompareAddress().isEmpty() ? PM::MESSAGEHTML_SB_DONE_NO_COMPARE : PM::MESSAGEHTML_SB_DONE);
  Image_InfoBar->setPicture(stripe(48, 2));
  QuibButton_Online->setEnabled(Complete != 0 && !CompareAddress().isEmpty());
  QuibButton_Start->setEnabled(true);
  pump();
}

// ---- Drives ----

void TForm_BenchmarkCenter::Read_HDDs() {
  // Rebuilds the drive list with everything disabled while the WMI queries block. Final button
  // states are decided at the end, from the shown page and the selection.
  for (QWidget* w : std::initializer_list<QWidget*>{QuibButton_Start, QuibButton_Stop, QuibButton_Online, QuibButton_RefreshHDDs})
    w->setEnabled(false);
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  TVirtualTreeModel* model = VirtualDrawTree_HDDS->Model();
  // Frees the old nodes, and with them the curves of earlier runs. Only the four result texts come
  // back, from the registry; node pointers taken before this call must not be used after it.
  model->Clear();
  // The first letter of the Windows folder, C for C:\Windows, later marks the system drive. It
  // stays null when the folder is unknown, and then no drive is matched.
  const QChar systemLetter = quib_apptools2::WindowsFolder.isEmpty() ? QChar() : quib_apptools2::WindowsFolder.at(0).toUpper();
  const platform::Wmi::Table parts =
      platform::Wmi::query(platform::Wmi::CIMV2, QStringLiteral("SELECT * FROM Win32_LogicalDiskToPartition"));
  const platform::Wmi::Table drives = platform::Wmi::query(platform::Wmi::CIMV2, QStringLiteral("SELECT * FROM Win32_DiskDrive"));
  // A copy on purpose: the stored texts are filled in before the entry goes into the model.
  for (TTreeData_HDDBenchmark n : Fill_BenchmarkDriveTree(drives, parts)) {
    // The registry key is derived from the device ID, so a drive without one has no stored results
    // to look up.
    if (!n.PNPDeviceID.isEmpty()) {
      const QString key = Get_SmartDataKey(n.PNPDeviceID);
      // The average stands for the whole set: if it exists, the other three are read without a
      // check of their own.
      if (quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("Last_Benchmarked_avg"))) {
        n.Text_avg = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("Last_Benchmarked_avg"));
        n.Text_min = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("Last_Benchmarked_min"));
        n.Text_max = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("Last_Benchmarked_max"));
        n.Text_seek = quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("Last_Benchmarked_seek"));
      }
    }
    // If several drives contain the letter, the last one in the list wins. SystemHDD also goes
    // into the online comparison text.
    if (!systemLetter.isNull() && n.Partitionen.toUpper().contains(systemLetter)) {
      SystemHDD = n.Model.trimmed();
      Label_HDD->setText(SystemHDD);
    }
    model->AddChild(nullptr, n);
  }
  QuibButton_Start->setEnabled(false);
  QuibButton_Stop->setEnabled(false);
  QuibButton_Online->setEnabled(false);
  QuibButton_RefreshHDDs->setEnabled(true);
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
  VTree_Kram::FitColumns(VirtualDrawTree_HDDS, {0});
  if (model->RootNodeCount() > 0)
    VirtualDrawTree_HDDS->SetSelected(model->RootNode()->children.front().get(), true);
  // Called directly as well, because an empty list causes no selection signal, and the diagram
  // would keep the curves of a drive no longer listed.
  VirtualDrawTree_HDDSChange();
  PaintBox32_Benchmark->Repaint();
  // The system page needs no drive, so Start is enabled here whatever the list contains.
  if (!Panel_System->isHidden()) {
    QuibButton_Start->setEnabled(true);
    QuibButton_Online->setEnabled(Complete != 0 && !CompareAddress().isEmpty());
  }
}

// Loads the curves of the selected drive into the engine, which serves both as the measuring tool
// and as the source of the diagram. Calling this during a run would overwrite the values being
// measured.
void TForm_BenchmarkCenter::VirtualDrawTree_HDDSChange() {
  const QList<TVirtualNode*> selected = VirtualDrawTree_HDDS->SelectedNodes();
  // Buttons are touched only on the drive page and outside a run; otherwise the system page or the
  // running benchmark decides their state.
  if (!Panel_HDD->isHidden() && !QuibButton_Stop->isEnabled())
    QuibButton_Start->setEnabled(!selected.isEmpty());
  if (!selected.isEmpty()) {
    const auto* d = selected.first()->Data<TTreeData_HDDBenchmark>();
    std::copy(std::begin(d->read), std::end(d->read), HDDBenchmark->read);
    std::copy(std::begin(d->accesstime), std::end(d->accesstime), HDDBenchmark->accesstime);
    std::copy(std::begin(d->accesstime_Distance), std::end(d->accesstime_Distance), HDDBenchmark->accesstime_Distance);
    HDDBenchmark->SizeMB = d->SizeMB;
    // Comparing needs a full run kept in this node. Result texts read from the registry alone do
    // not enable it.
    if (!Panel_HDD->isHidden() && !QuibButton_Stop->isEnabled())
      QuibButton_Online->setEnabled(d->Benchmark_completly_done && !CompareAddress().isEmpty());
  } else {
    // With nothing selected the arrays are zeroed, or the diagram would still show the previous
    // drive.
    std::fill(std::begin(HDDBenchmark->read), std::end(HDDBenchmark->read), 0.0f);
    std::fill(std::begin(HDDBenchmark->accesstime), std::end(HDDBenchmark->accesstime), 0.0f);
    std::fill(std::begin(HDDBenchmark->accesstime_Distance), std::end(HDDBenchmark->accesstime_Distance), 0);
  }
  PaintBox32_Benchmark->Repaint();
}

// Measures the first selected drive and returns only when the run has ended, been stopped or
// failed. Until then the form lives on the pumping in OnSample.
void TForm_BenchmarkCenter::Start_Benchmark_HDD() {
  const QList<TVirtualNode*> selected = VirtualDrawTree_HDDS->SelectedNodes();
  if (selected.isEmpty())
    return;
  TVirtualNode* node = selected.first();
  auto* d = node->Data<TTreeData_HDDBenchmark>();
  // Clears the 1 left by an earlier Stop click, which would otherwise still stand as an abort
  // request for this run.
  AbortRequested = 0;
  qint64 frequency = 0;
  // Checked before any control is disabled, so this early return has nothing to restore.
  if (!win::QueryPerformanceFrequency(&frequency) || frequency == 0) {
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption,
                            frequency == 0 ? QStringLiteral("Error in QueryPerformanceFrequency! (Frequency=0?) Cant perform benchmark...")
                                           : QStringLiteral("Error in QueryPerformanceFrequency! Cant perform benchmark..."));
    return;
  }
  // More than looks: events are handled during the run, and a refresh would clear the model and
  // free the node and d, which are both used after it. The disabled tree likewise keeps the
  // selection, and so the engine's arrays, from changing.
  for (QWidget* w : std::initializer_list<QWidget*>{QuibButton_Start, QuibButton_Online, QuibButton_RefreshHDDs, VirtualDrawTree_HDDS})
    w->setEnabled(false);
  QuibButton_Stop->setEnabled(true);
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  HDDBenchmark->Model = d->Model;
  HDDBenchmark->PNPDeviceID = d->PNPDeviceID;
  HDDBenchmark->Partitionen = d->Partitionen;
  HDDBenchmark->DriveIndex = d->DriveIndex;
  HDDBenchmark->SizeMB = d->SizeMB;
  // Blocks until the end. A text means that the drive could not be measured; a stopped run gives
  // an empty text and is told apart by Benchmark_completly_done.
  const QString error = HDDBenchmark->Start_Benchmark();
  PaintBox32_Benchmark->Repaint();
  for (QWidget* w : std::initializer_list<QWidget*>{QuibButton_Start, QuibButton_RefreshHDDs, VirtualDrawTree_HDDS})
    w->setEnabled(true);
  QuibButton_Stop->setEnabled(false);
  QuibButton_Online->setEnabled(HDDBenchmark->Benchmark_completly_done && !CompareAddress().isEmpty());
  pump();
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
  // A disk that could not be read was never measured: its error alone, not a stop with zeros,
  // and the disk keeps the run it had (the diagram shows it again).
  if (!error.isEmpty()) {
    // Copies the node's old curves back over those of the failed attempt. It also sets Online
    // again from the node's own flag, which works only because Stop is already disabled.
    VirtualDrawTree_HDDSChange();
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, error);
    return;
  }
  const QString tMin = FormatBenchmarkNumber(HDDBenchmark->read_min);
  const QString tMax = FormatBenchmarkNumber(HDDBenchmark->read_max);
  const QString tAvg = FormatBenchmarkNumber(HDDBenchmark->read_average);
  const QString tSeek = FormatBenchmarkNumber(HDDBenchmark->accesstime_average);
  // The flag and curves are taken over even from a stopped run, so the diagram keeps the partial
  // curve when the drive is selected again, and Online stays off for it.
  d->Benchmark_completly_done = HDDBenchmark->Benchmark_completly_done;
  std::copy(std::begin(HDDBenchmark->read), std::end(HDDBenchmark->read), d->read);
  std::copy(std::begin(HDDBenchmark->accesstime), std::end(HDDBenchmark->accesstime), d->accesstime);
  std::copy(std::begin(HDDBenchmark->accesstime_Distance), std::end(HDDBenchmark->accesstime_Distance), d->accesstime_Distance);
  QString values = QString(PM::MESSAGEHTML_SMART_CURRENT_BENCHMARKS_FOUND_V3);
  // Only a full run reaches the registry and the result texts. After a stopped one the table goes
  // on showing the figures of the last full run, while the message below reports the partial ones.
  if (HDDBenchmark->Benchmark_completly_done) {
    const QString key = Get_SmartDataKey(d->PNPDeviceID);
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("Last_Benchmarked_min"), tMin);
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("Last_Benchmarked_max"), tMax);
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("Last_Benchmarked_avg"), tAvg);
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, key, QStringLiteral("Last_Benchmarked_seek"), tSeek);
    d->read_min = HDDBenchmark->read_min;
    d->read_max = HDDBenchmark->read_max;
    d->read_average = HDDBenchmark->read_average;
    d->accesstime_average = HDDBenchmark->accesstime_average;
    d->Text_min = tMin;
    d->Text_max = tMax;
    d->Text_avg = tAvg;
    d->Text_seek = tSeek;
    values = PM::MESSAGEHTML_HDDBENCHMARK_DONE_QX15 + values;
  } else {
    values = PM::MESSAGEHTML_HDDBENCHMARK_ABORTED + values;
  }
  // Done before the figures go in, so that only the template's own markup is matched.
  values.replace(QStringLiteral("x=\"80\""), QStringLiteral("x=\"120\""));
  // The inserted figures contain no percent sign, so the later placeholders cannot match inside
  // text already put in.
  values.replace(QStringLiteral("%1"), tMin + QStringLiteral(" MB/sec"));
  values.replace(QStringLiteral("%2"), tMax + QStringLiteral(" MB/sec"));
  values.replace(QStringLiteral("%3"), tAvg + QStringLiteral(" MB/sec"));
  values.replace(QStringLiteral("%4"), tSeek + QStringLiteral(" ms"));
  VirtualDrawTree_HDDS->Model()->InvalidateNode(node);
  if (MainHost) {
    if (HDDBenchmark->Benchmark_completly_done)
      MainHost->Show_Info(values);
    else
      MainHost->Show_Warning(values);
  }
}

// ---- Online comparison ----

QString TForm_BenchmarkCenter::MachineId() {
  const auto root = win::HKEY_LOCAL_MACHINE;
  // Three sources in order: the Windows MachineGuid, an ID stored by an earlier call, and at last
  // a new GUID. The new one is written to the place the second step reads, so later calls return
  // the same ID.
  QString id = quib_REG::Reg_ReadString(root, QStringLiteral("SOFTWARE\\Microsoft\\Cryptography"), QStringLiteral("MachineGuid")).trimmed();
  const QString preloading = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Preloading");
  if (id.isEmpty())
    id = quib_REG::Reg_ReadString(root, preloading, QStringLiteral("ID")).trimmed();
  if (id.isEmpty()) {
    id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    quib_REG::Reg_WriteString(root, preloading, QStringLiteral("ID"), id);
  }
  return id;
}

QString TForm_BenchmarkCenter::PartnerId() {
  win::DWORD size = 0, type = 0;
  // Type 4 is REG_DWORD; a missing value or one of another type gives "0". The cast keeps large
  // numbers positive: a stored 0xFFFFFFFF is sent as 4294967295 and not as -1.
  if (quib_REG::Reg_ValueInfo(win::HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("PartnerID"), size, type) && type == 4)
    return QString::number(quint32(quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("PartnerID"))));
  return QStringLiteral("0");
}

// Builds the address, hands it to the shell and returns it; the result is empty, and nothing is
// opened, when no address is configured.
QString TForm_BenchmarkCenter::open(const QString& path, const QString& text) {
  QString host = CompareAddress();
  if (host.isEmpty())
    return {};
  // The paths passed in begin with a slash, so trailing ones are removed from the host to avoid a
  // double slash.
  while (host.endsWith(u'/'))
    host.chop(1);
  // The text is converted to the ANSI code page before Base64, so the receiver has to decode it as
  // ANSI and not as UTF-8.
  const QString address = host + path + QString::fromLatin1(platform::Locale::unicodeToAnsi(text).toBase64());
  platform::Shell::execute(QStringLiteral("open"), address, QString(), QString());
  return address;
}

// Writes one "&*name=value" entry per line, joined by CR LF; 16 GiB of memory gives "&*ram=16".
// The values come from the members filled by the timer, Read_HDDs and finishSystemRun.
QString TForm_BenchmarkCenter::SystemCompareText() {
  QString os;
  const auto v = platform::OsInfo::version();
  os = QString::number(v.major) + u'.' + QString::number(v.minor);
  // The order matters: Windows 11 also counts as 10 or later and carries the version number 10.0,
  // so its test has to come second to win.
  if (quib_apptools2::IsWin10OrLater)
    os = QStringLiteral("10.0");
  if (quib_apptools2::IsWin11)
    os = QStringLiteral("11.0");
  // The processor score is rounded after adding: 1200.4 and 800.3 are sent as 2001, though the two
  // labels show 1200 and 800.
  const QList<std::pair<const char*, QString>> lines = {
      {"uniqueid", MachineId()},
      {"cpu", CPU},
      {"mainboard", Mainboard},
      {"ram", QString::number(ramsize)},
      {"harddisk", SystemHDD},
      {"points_cpu", number(Dhry + Whet)},
      {"points_ram", number(RamMark)},
      {"points_hd", number(DiskMark)},
      {"points_total", number(Complete)},
      {"OS", os},
      {"QX_Version", LangChoice::ProductVersion.get()},
      {"Language", Lang_GetUILocaleTag()},
      {"PartnerID", PartnerId()},
      {"ProductID", ProductID()}};
  QStringList out;
  for (const auto& [k, v2] : lines)
    out << QStringLiteral("&*") + QLatin1String(k) + u'=' + v2;
  return out.join(QStringLiteral("\r\n"));
}

QString TForm_BenchmarkCenter::CompareOnline_System() {
  // The main window is required as well, since the consent question is asked through it. Nothing
  // is opened unless the answer is yes; each refusal returns an empty text.
  if (Complete == 0 || CompareAddress().isEmpty() || !MainHost)
    return {};
  if (MainHost->AskYesOrNo(PM::MESSAGE_SB_DATENSCHUTZ, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return {};
  return this->open(QStringLiteral("/qx7/?encoded="), SystemCompareText());
}

QString TForm_BenchmarkCenter::CompareOnline_HDD() {
  const QList<TVirtualNode*> selected = VirtualDrawTree_HDDS->SelectedNodes();
  if (selected.isEmpty() || CompareAddress().isEmpty() || !MainHost)
    return {};
  const auto* d = selected.first()->Data<TTreeData_HDDBenchmark>();
  // The model name identifies the drive in the comparison, so without one the request ends with a
  // warning.
  if (d->Model.isEmpty()) {
    MainHost->Show_Warning(QStringLiteral("Model for currently selected HDD is unavailable!"));
    return {};
  }
  // The figures sent below are written to the node only by a full run. After a stopped one they
  // would be older than the curves, or not measured at all.
  if (!d->Benchmark_completly_done) {
    MainHost->Show_Info(PM::MESSAGE_BENCHMARK_NOT_DONE_100PERCENT);
    return {};
  }
  if (MainHost->AskYesOrNo(PM::MESSAGE_SB_DATENSCHUTZ, MessageBoxes::IDYES) != MessageBoxes::IDYES)
    return {};
  // Sends a decimal comma: "123.4" becomes "123,4".
  auto num = [](double v) { return FormatBenchmarkNumber(v).replace(u'.', u','); };
  // Decimal megabytes to whole gigabytes: 500107 becomes 500. Zero or a negative size is passed on
  // unchanged.
  const qint64 size = d->SizeMB > 0 ? qint64(nint(double(d->SizeMB) / 1000.0)) : d->SizeMB;
  const QList<std::pair<const char*, QString>> lines = {{"uniqueid", MachineId()},
                                                        {"Model", d->Model},
                                                        {"Size", QString::number(size)},
                                                        {"Read_average", num(d->read_average)},
                                                        {"Read_min", num(d->read_min)},
                                                        {"Read_max", num(d->read_max)},
                                                        {"Accesstime", num(d->accesstime_average)},
                                                        {"Version", LangChoice::ProductVersion.get()},
                                                        {"Language", Lang_GetUILocaleTag()},
                                                        {"PartnerID", PartnerId()}};
  QStringList out;
  for (const auto& [k, v] : lines)
    out << QStringLiteral("&*") + QLatin1String(k) + u'=' + v;
  return this->open(QStringLiteral("/hdd/?encoded="), out.join(QStringLiteral("\r\n")));
}

void TForm_BenchmarkCenter::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The background picture is in no layout, so it has to follow the panel by hand. The children
  // used here exist by the first call, because Qt delivers the constructor's resize only when the
  // hidden form is about to be shown.
  Image_Navi_Back->setGeometry(Panel_Navi->rect());
  VTree_Kram::FitColumns(VirtualDrawTree_HDDS, {0});
  PaintBox32_Benchmark->Repaint();
}
