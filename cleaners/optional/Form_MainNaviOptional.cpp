#include "cleaners/optional/Form_MainNaviOptional.h"

#include "cleaners/optional/FormFileList.h"
#include "foundation/AnimatedImage.h"
#include "foundation/Backup_Registry.h"
#include "foundation/FormDFWarning.h"
#include "foundation/FormTranslation.h"
#include "foundation/MachinePictures.h"
#include "foundation/MessageBoxes.h"
#include "foundation/HTMLabel.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/WindowSkinning.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_INI.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/WinPath.h"
#include "foundation/OptionsControls.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QDebug>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

std::function<void(QWidget*)> TForm_MainNavi_Optional::ShowDetails;

namespace {

constexpr int kLeft = 24;         // the header's left edge
constexpr int kHeaderLine = 64;   // top of the header line
constexpr int kRowStep = 64;
constexpr int kStatusWidth = 160;

int stripeIconOf(const QString& id) {
  static const QHash<QString, int> icons = {{u"windowsold"_s, 99},           {u"prefetch"_s, 159},
                                            {u"sru"_s, 166},                 {u"deliveryoptimization"_s, 52},
                                            {u"thumbcache"_s, 161},          {u"downloadedprogramfiles"_s, 141},
                                            {u"directxshadercache"_s, 215},  {u"shellbags"_s, 51}};
  return icons.value(id, -1);
}

bool saveRun() { return QCoreApplication::arguments().value(1).toUpper() == u"-SAVE"_s; }

bool onGuiThread() { return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(); }

QString skinIni() { return nogui_skinSelector::Skin_IniFile(); }

bool sectionExists(const QString& section) {
  try {
    return quib_INI::Ini_SectionExists(skinIni(), section);
  } catch (...) {
    return false;
  }
}

} // namespace

TForm_MainNavi_Optional::TForm_MainNavi_Optional(QWidget* parent) : QWidget(parent) {
  setObjectName(u"Form_MainNavi_Optional"_s);
  setAutoFillBackground(true);

  Label_Header = new QLabel(u"Erweiterte Analyse"_s, this);
  Label_Header->setObjectName(u"Label_Header"_s);
  QFont big = font();
  big.setPixelSize(22);
  Label_Header->setFont(big);
  FormTranslation::SetTag(Label_Header, 1);
  Shape_Header = new QFrame(this);
  Shape_Header->setObjectName(u"Shape_Header"_s);
  Shape_Header->setAutoFillBackground(true);

  Image_Animation = new QLabel(this);
  Image_Animation->setObjectName(u"Image_Animation"_s);
  Image_Animation->hide();
  Label_Progress = new QLabel(this);
  Label_Progress->setObjectName(u"Label_Progress"_s);
  Label_Progress->setAlignment(Qt::AlignCenter);
  Label_Progress->hide();
  Label_Stopped = new QLabel(this);
  Label_Stopped->setObjectName(u"Label_Stopped"_s);
  Label_Stopped->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label_Stopped->setWordWrap(true);
  Label_Stopped->hide();

  auto button = [this](TQuibButton2*& b, const QString& name, const QString& caption) {
    b = new TQuibButton2(this);
    b->setObjectName(name);
    b->setCaption(caption);
    FormTranslation::SetTag(b, 1);
  };
  button(QuibButton_Stop, u"QuibButton_Stop"_s, u"Abbrechen"_s);
  button(QuibButton_Options, u"QuibButton_Options"_s, u"Optionen"_s);
  button(QuibButton_Optimize, u"QuibButton_Optimize"_s, u"Optimieren"_s);
  QuibButton_Optimize->setActionButton(true);
  QuibButton_Stop->setEnabled(false);
  QuibButton_Options->hide();
  QuibButton_Optimize->hide();
  connect(QuibButton_Stop, &TQuibGraphicControl::clicked, this, [this] { QuibButton_StopClick(); });
  connect(QuibButton_Options, &TQuibGraphicControl::clicked, this, [this] { ModuleOptions::ShowModal(MainHost, u"TForm_MainNavi_Optional"_s); });
  connect(QuibButton_Optimize, &TQuibGraphicControl::clicked, this, [this] { QuibButton_OptimizeClick(); });

  QuibThreadTimer_Start = new QTimer(this);
  QuibThreadTimer_Start->setObjectName(u"QuibThreadTimer_Start"_s);
  QuibThreadTimer_Start->setSingleShot(true);
  QuibThreadTimer_Start->setInterval(150);
  connect(QuibThreadTimer_Start, &QTimer::timeout, this, [this] { Search_All(); });

  // Searches on this thread pump the GUI; the worker's re-searches do not.
  Analysis.ProcessMessages = [] {
    if (onGuiThread())
      QCoreApplication::processEvents();
  };
  Analysis.Debug = [](const QString& line) { qDebug().noquote() << line; };
  Analysis.BackupFolder = quib_apptools2::AppFolder + u"\\Backups"_s;

  FLAG_RECYCLEFILES = false;
  CurrentStatus = Status_Searching;
  ProjectMessages::Translate_Form(this);
  if (saveRun())
    return;

  QColor page = WindowSkinning::Skin_Color(u"MainPages"_s, u"BackgroundColor"_s);
  m_line = WindowSkinning::Skin_Color(u"MainPages"_s, u"Trenner"_s);
  setPalette(QPalette(page));
  Shape_Header->setPalette(QPalette(m_line));
  if (sectionExists(u"Optional_QX15_FontColors"_s)) {
    QPalette p = Label_Header->palette();
    p.setColor(QPalette::WindowText, WindowSkinning::Skin_Color(u"Optional_QX15_FontColors"_s, u"FontColor_BIGHeaders"_s));
    Label_Header->setPalette(p);
  }
  if (sectionExists(u"Extended_QX20"_s)) {
    m_text1 = WindowSkinning::Skin_Color(u"Extended_QX20"_s, u"FontColor_Text1"_s);
    m_text2 = WindowSkinning::Skin_Color(u"Extended_QX20"_s, u"FontColor_Text2"_s).name();
    m_nothingFound = WindowSkinning::Skin_Color(u"Extended_QX20"_s, u"FontColor_NothingFound"_s).name();
  }
  QPalette lp = Label_Progress->palette();
  lp.setColor(QPalette::WindowText, m_text1);
  Label_Progress->setPalette(lp);
  Label_Stopped->setPalette(lp);
  for (TQuibButton2* b : {QuibButton_Stop, QuibButton_Options, QuibButton_Optimize}) {
    WindowSkinning::Skin_StartpageButton(b);
    b->AutoWidth = false;
    b->setFixedSize(std::max(120, b->AutoWidthFor() + 16), 32);
  }
  if (MainHost && MainHost->Image_SizeGrip)
    WindowSkinning::Clone_ImageToFormCorner(this, MainHost->Image_SizeGrip);
  for (const QString& id : TOptionalAnalysis::ItemIds())
    AddRow(id);
  layoutPage();
  QuibThreadTimer_Start->start();
}

TForm_MainNavi_Optional::~TForm_MainNavi_Optional() { QuibThreadTimer_Start->stop(); }

void TForm_MainNavi_Optional::RegisterPage() {
  ModulePages::Register(ModulePages::OptionalPage, [](QWidget* parent) { return new TForm_MainNavi_Optional(parent); });
}

TOptionalSettings TForm_MainNavi_Optional::ReadSettings() {
  TOptionalSettings s;
  TOptionsControls* o = ModuleOptions::Ensure(MainHost);
  if (!o)
    return s;
  s.WinUpdateMinAgeOn = o->CheckBox_Extended_WinUpdateMinAge->isChecked();
  s.WinUpdateMinAge = o->AdvSpinEdit_Extended_WinUpdateMinAge->value();
  s.PrefetchAll = o->RadioButton_ExtendedQX20_Prefetch_All->isChecked();
  s.PrefetchMinDaysOn = o->RadioButton_ExtendedQX20_Prefetch_MinDays->isChecked();
  s.PrefetchMinDays = o->AdvSpinEdit_ExtendedQX20_Prefetch_MinDays->value();
  s.RecycleBin = o->CheckBox_ExtendedQX20_RecycleBin->isChecked();
  s.BackupShellBags = o->CheckBox_ExtendedQX20_BackupShellBags->isChecked();
  return s;
}

QString TForm_MainNavi_Optional::RowText(const QString& id, const TOptionalSettings& settings) {
  if (id == u"windowsold") return PM::MESSAGEHTML_OPTIONAL_WINDOWSOLD;
  if (id == u"prefetch")
    return settings.prefetchDays() <= 0
               ? PM::MESSAGEHTML_OPTIONAL_PREFETCH_ALL
               : PM::Counted(PM::MESSAGEHTML_OPTIONAL_PREFETCH_DAYS, settings.prefetchDays());
  if (id == u"sru") return PM::MESSAGEHTML_OPTIONAL_SRU;
  if (id == u"deliveryoptimization") return PM::MESSAGEHTML_OPTIONAL_DELIVERYOPTIMIZATION;
  if (id == u"thumbcache") return PM::MESSAGEHTML_OPTIONAL_THUMBCACHE;
  if (id == u"downloadedprogramfiles") return PM::MESSAGEHTML_OPTIONAL_DOWNLOADEDPROGRAMFILES;
  if (id == u"directxshadercache") return PM::MESSAGEHTML_OPTIONAL_DIRECTXSHADERCACHE;
  if (id == u"shellbags") return PM::MESSAGEHTML_OPTIONAL_SHELLBAGS;
  return {};
}

QImage TForm_MainNavi_Optional::stripe(int index, int size, float opacity) const {
  if (!MainStripe || index < 0)
    return {};
  QImage cell = MainStripe->GetOnePngImage(size, index, false, 1.0f);
  if (opacity >= 1.0f || cell.isNull())
    return cell;
  QImage faded(cell.size(), QImage::Format_ARGB32_Premultiplied);
  faded.fill(Qt::transparent);
  QPainter p(&faded);
  p.setOpacity(opacity);
  p.drawImage(0, 0, cell);
  return faded;
}

void TForm_MainNavi_Optional::AddRow(const QString& id) {
  Row row;
  row.id = id;
  row.check = new TImage(this);
  row.check->setObjectName(u"Image_Check_"_s + id);
  row.check->setFixedSize(24, 24);
  row.check->setCursor(Qt::PointingHandCursor);
  row.check->setPicture(stripe(210, 24));
  connect(row.check, &TQuibGraphicControl::clicked, this, [this, id] { Image_CheckBoxClick(id); });
  row.icon = new TImage(this);
  row.icon->setObjectName(u"Image_Icon_"_s + id);
  row.icon->setFixedSize(48, 48);
  row.icon->setPicture(stripe(stripeIconOf(id), 48));
  row.text = new THTMLabel(this);
  row.text->setObjectName(u"HTMLabel_Text_"_s + id);
  QFont f(u"Segoe UI"_s);
  f.setPointSize(10);
  row.text->setFont(f);
  row.text->setFontColor(m_text1);
  row.text->setVerticalCenter(true);
  row.status = new THTMLabel(this);
  row.status->setObjectName(u"HTMLabel_Status_"_s + id);
  row.status->setFont(f);
  row.status->setFontColor(m_text1);
  row.status->setVerticalCenter(true);
  row.details = new TQuibButton2(this);
  row.details->setObjectName(u"QuibButton_Details_"_s + id);
  row.details->setGlyph(stripe(15, 24));
  row.details->AutoWidth = false;
  row.details->setFixedSize(36, 32);
  row.details->hide();
  connect(row.details, &TQuibGraphicControl::clicked, this, [this, id] { QuibButton2_DetailsClick(id); });
  if (id != TOptionalAnalysis::ItemIds().last()) {
    row.line = new QFrame(this);
    row.line->setObjectName(u"Shape_Row_"_s + id);
    row.line->setAutoFillBackground(true);
    row.line->setPalette(QPalette(m_line));
  }
  // The title in bold, the explanation after the line break in the second colour.
  const QString text = RowText(id, ReadSettings());
  const qsizetype br = text.indexOf(u"<br>"_s, 0, Qt::CaseInsensitive);
  const QString title = br < 0 ? text : text.left(br);
  const QString rest = br < 0 ? QString() : text.mid(br + 4);
  row.text->setHTMLText(u"<b>"_s + title + u"</b>"_s +
                        (rest.isEmpty() ? QString() : u"<br><FONT color=\""_s + m_text2 + u"\">"_s + rest + u"</FONT>"_s));
  Rows.append(row);
  ResetRow(Rows.last());
}

TForm_MainNavi_Optional::Row* TForm_MainNavi_Optional::RowOf(const QString& id) {
  for (Row& r : Rows)
    if (r.id == id)
      return &r;
  return nullptr;
}

void TForm_MainNavi_Optional::layoutPage() {
  const int w = width();
  const int h = height();
  Label_Header->setGeometry(kLeft, 18, std::max(200, w - 2 * kLeft), 36);
  const int headerText = kLeft + Label_Header->fontMetrics().horizontalAdvance(Label_Header->text()) + 24;
  Label_Stopped->setGeometry(headerText, 14, std::max(0, w - kLeft - headerText), 44);
  Shape_Header->setGeometry(kLeft, kHeaderLine, std::max(0, w - 2 * kLeft), 1);
  const int right = w - kLeft;
  for (int i = 0; i < Rows.size(); ++i) {
    Row& r = Rows[i];
    const int top = kHeaderLine + 16 + i * kRowStep;
    r.check->move(kLeft - 4, top + 12);
    r.icon->move(kLeft + 28, top);
    r.details->move(right - r.details->width(), top + 8);
    r.status->setGeometry(r.details->x() - 8 - kStatusWidth, top, kStatusWidth, 48);
    r.text->setGeometry(kLeft + 80, top, std::max(200, r.status->x() - 8 - (kLeft + 80)), 48);
    if (r.line)
      r.line->setGeometry(kLeft, top + 56, std::max(0, w - 2 * kLeft), 1);
  }
  const int buttonsTop = h - 16 - QuibButton_Stop->height();
  const bool running = CurrentStatus == Status_Searching || CurrentStatus == Status_Optimizing;
  if (running) {
    QuibButton_Stop->move((w - QuibButton_Stop->width()) / 2, buttonsTop);
  } else {
    QuibButton_Options->move(w / 2 - 8 - QuibButton_Options->width(), buttonsTop);
    QuibButton_Optimize->move(w / 2 + 8, buttonsTop);
  }
  const QSize anim = Image_Animation->sizeHint().isValid() ? Image_Animation->sizeHint() : QSize(64, 64);
  Image_Animation->setGeometry((w - anim.width()) / 2, (h - anim.height() - 30) / 2, anim.width(), anim.height());
  Label_Progress->setGeometry(kLeft, Image_Animation->geometry().bottom() + 11, std::max(0, w - 2 * kLeft), 24);
}

void TForm_MainNavi_Optional::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (!Rows.isEmpty())
    layoutPage();
}

void TForm_MainNavi_Optional::setRowChecked(Row& row, bool on) {
  row.checked = on;
  if (!row.check->isEnabled())
    row.check->setPicture(stripe(210, 24, 0.2f));
  else
    row.check->setPicture(stripe(on ? 211 : 210, 24));
}

void TForm_MainNavi_Optional::ResetRow(Row& row) {
  row.searched = Row::NotSearched;
  row.check->hide();
  row.check->setEnabled(true);
  setRowChecked(row, false);
  for (QWidget* w : {static_cast<QWidget*>(row.icon), static_cast<QWidget*>(row.text), static_cast<QWidget*>(row.status)})
    w->show();
  if (row.line)
    row.line->show();
  row.details->hide();
  row.status->setHTMLText(u"<P align=\"right\">"_s + PM::MESSAGEHTML_OPTIONAL_STATUS_SEARCH + u"</P>"_s);
}

void TForm_MainNavi_Optional::ShowRowResult(Row& row) {
  const TOptionalList& list = *Analysis.ListOf(row.id);
  // An item never searched has nothing to tick; one left partway keeps what it found so far.
  const bool findings = !list.isEmpty() && row.searched != Row::NotSearched;
  row.check->show();
  row.check->setEnabled(findings);
  setRowChecked(row, findings ? row.checked : false);
  row.details->setVisible(findings);
  QString status;
  QStringList unread;
  for (const QString& line : Analysis.UnreadOf(row.id))
    unread << line.toHtmlEscaped();
  // Neither reads as a result: no "nothing found", and no size that is only part of the item's.
  if (row.searched == Row::NotSearched)
    status = PM::MESSAGEHTML_OPTIONAL_STATUS_NOTSEARCHED;
  else if (row.searched == Row::SearchStopped)
    status = PM::MESSAGEHTML_OPTIONAL_STATUS_STOPPED;
  else if (list.isEmpty() && !unread.isEmpty())
    status = unread.join(u"<br>"_s);  // not read is not found empty
  else if (list.isEmpty())
    status = u"<FONT color=\""_s + m_nothingFound + u"\">"_s + PM::MESSAGEHTML_OPTIONAL_STATUS_NOTHINGFOUND + u"</FONT>"_s;
  else if (row.id == u"shellbags")
    status = PM::Counted(PM::MESSAGE_OPTIONAL_SHELLBAGS, qint64(list.size()));
  else
    status = ModuleCodes::Format_Size(Analysis.BytesOf(row.id));
  // What was found, and beside it what could not be looked at.
  if (!list.isEmpty() && !unread.isEmpty() && row.searched == Row::SearchComplete)
    status += u"<br>"_s + unread.join(u"<br>"_s);
  row.status->setHTMLText(u"<P align=\"right\">"_s + status + u"</P>"_s);
}

void TForm_MainNavi_Optional::Search_All() {
  global::AbortRequested = false;
  CurrentStatus = Status_Searching;
  QuibButton_Stop->show();
  QuibButton_Stop->setEnabled(true);
  QuibButton_Options->hide();
  QuibButton_Optimize->hide();
  QuibButton_Optimize->setEnabled(false);
  layoutPage();
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);
  Label_Stopped->hide();
  for (Row& r : Rows)
    ResetRow(r);
  for (const QString& id : TOptionalAnalysis::ItemIds())
    Analysis.ListOf(id)->clear();
  const TOptionalSettings settings = ReadSettings();
  QPointer<TForm_MainNavi_Optional> self(this);
  bool stopped = false;
  for (const QString& id : {u"windowsold"_s, u"prefetch"_s, u"thumbcache"_s, u"sru"_s, u"deliveryoptimization"_s,
                            u"downloadedprogramfiles"_s, u"directxshadercache"_s, u"shellbags"_s}) {
    Row& row = *RowOf(id);
    if (global::AbortRequested) {
      stopped = true;
      ShowRowResult(row);
      continue;
    }
    Analysis.Search(id, settings);
    if (!self)
      return;
    // A stop seen after the search may have cut it short: its list is not taken as whole.
    stopped = stopped || global::AbortRequested;
    row.searched = global::AbortRequested ? Row::SearchStopped : Row::SearchComplete;
    ShowRowResult(row);
    QCoreApplication::processEvents();
    if (!self)
      return;
  }
  CurrentStatus = Status_SearchDone;
  QuibButton_Stop->hide();
  QuibButton_Options->show();
  QuibButton_Optimize->show();
  layoutPage();
  global::AbortRequested = false;
  for (Row& r : Rows)
    ShowRowResult(r);
  Label_Stopped->setText(PM::MESSAGEHTML_OPTIONAL_SEARCH_STOPPED);
  Label_Stopped->setVisible(stopped);
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
}

bool TForm_MainNavi_Optional::IsRowChecked(const QString& id) const {
  for (const Row& r : Rows)
    if (r.id == id)
      return r.checked && r.check->isEnabled();
  return false;
}

int TForm_MainNavi_Optional::CountCheckedRows() const {
  int n = 0;
  for (const Row& r : Rows)
    if (r.checked && r.check->isVisibleTo(this) && r.check->isEnabled())
      ++n;
  return n;
}

void TForm_MainNavi_Optional::Image_CheckBoxClick(const QString& id) {
  Row* row = RowOf(id);
  if (!row || !row->check->isEnabled() || CurrentStatus != Status_SearchDone)
    return;
  if (row->checked) {
    setRowChecked(*row, false);
  } else {
    bool ok = true;
    if (id == u"windowsold") {
      TForm_DF_Warning warning(this);
      warning.HTMLabel_oben->setHTMLText(PM::MESSAGEHTML_DF_ASKER_SURETODELETE_OBEN);
      warning.HTMLabel_Mitte->setHTMLText(PM::MESSAGEHTML_OPTIONAL_ASKER_SURETODELETE_WINDOWSOLD);
      warning.HTMLabel_unten->setHTMLText(QString());
      ok = warning.Ask();
    }
    if (ok)
      setRowChecked(*row, true);
  }
  QuibButton_Optimize->setEnabled(CountCheckedRows() > 0);
}

void TForm_MainNavi_Optional::QuibButton2_DetailsClick(const QString& id) {
  Row* row = RowOf(id);
  const TOptionalList* list = Analysis.ListOf(id);
  if (!row || !list || list->isEmpty())
    return;
  QElapsedTimer clock;
  clock.start();
  row->details->setEnabled(false);
  auto* details = new TForm_FileList(this);
  details->UseThisList = list;
  if (id == u"shellbags")
    details->RC_MODE = true;
  details->SetRowCount(int(list->size()));
  details->setWindowTitle(details->windowTitle() + u" ("_s + PM::Counted(PM::MESSAGE_COUNT_OBJECTS, qint64(list->size())) +
                          u')');
  qDebug().noquote() << u"ms for Details = "_s + QString::number(clock.elapsed());
  if (ShowDetails)
    ShowDetails(details);
  else
    details->exec();
  delete details;
  row->details->setEnabled(true);
}

void TForm_MainNavi_Optional::QuibButton_StopClick() {
  global::AbortRequested = true;
  QuibButton_Stop->setEnabled(false);
}

void TForm_MainNavi_Optional::QuibButton_OptimizeClick() {
  CurrentStatus = Status_Optimizing;
  QuibButton_Stop->show();
  QuibButton_Stop->setEnabled(true);
  QuibButton_Options->hide();
  QuibButton_Optimize->hide();
  QSet<QString> checked;
  for (Row& r : Rows) {
    if (IsRowChecked(r.id) && r.check->isVisibleTo(this))
      checked.insert(r.id);
    for (QWidget* w : {static_cast<QWidget*>(r.check), static_cast<QWidget*>(r.icon), static_cast<QWidget*>(r.text),
                       static_cast<QWidget*>(r.status), static_cast<QWidget*>(r.details)})
      w->hide();
    if (r.line)
      r.line->hide();
  }
  const QString gif = platform::WinPath::toHost(global::SkinFolder.get() + u"\\delete_dark.gif"_s);
  if (!m_movie) {
    m_movie = MachinePictures::Movie(gif, this);
    if (!m_movie)
      m_movie = new QMovie(this);
    Image_Animation->setMovie(m_movie);
  }
  if (global::Option_ShowAnimations)
    m_movie->start();
  else
    m_movie->jumpToFrame(0);
  Image_Animation->adjustSize();
  Image_Animation->show();
  Label_Progress->setText(PM::MESSAGE_QX20_CLEANER_STATUS_DELETE);
  Label_Progress->show();
  layoutPage();
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(false);

  // The worker gets a copy of the settings; its progress comes back through the event loop.
  const TOptionalSettings settings = ReadSettings();
  FLAG_RECYCLEFILES = settings.RecycleBin;
  QPointer<QLabel> label(Label_Progress);
  Analysis.Progress = [label, settings](const QString& id) {
    QString text = RowText(id, settings);
    const qsizetype br = text.indexOf(u"<br>"_s, 0, Qt::CaseInsensitive);
    if (br >= 0)
      text = text.left(br);
    QMetaObject::invokeMethod(
        qApp, [label, text] {
          if (label)
            label->setText(text);
        },
        Qt::QueuedConnection);
  };
  std::atomic<bool> done{false};
  QThread* worker = QThread::create([this, settings, checked, &done] {
    Analysis.OptimizeNow(settings, checked);
    done = true;
  });
  worker->start();
  while (!done) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  worker->wait();
  delete worker;
  Analysis.Progress = nullptr;
  QCoreApplication::processEvents();

  global::AbortRequested = false;
  if (MainHost)
    MainHost->EnableDisable_Modulwechsel(true);
  if (m_movie)
    m_movie->stop();
  Image_Animation->hide();
  Label_Progress->hide();
  if (Analysis.ShellBagsBackupFailed)
    MessageBoxes::systemBox(MessageBoxes::Icon::Error, global::ProductCaption, Backup_Registry::Backup_ErrorText());
  else if (Analysis.ShellBagsOutcome.anyRefused())
    MessageBoxes::systemBox(MessageBoxes::Icon::Warning, global::ProductCaption, Analysis.ShellBagsOutcome.refusedText());
  CurrentStatus = Status_AllDone;
  Search_All();
}
