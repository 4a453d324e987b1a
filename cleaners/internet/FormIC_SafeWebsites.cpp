/*
 * Lets the user choose the web sites whose cookies stay: sites found on the machine on the left,
 * the safe list on the right. Edit is the entry point: it fills the safe list, starts a timer and
 * runs the dialog; the timer then runs Search_All_Cookies once the window is up. The search uses
 * an engine and a tree model of its own, so the page's results are untouched. Sites reach the safe
 * list from the found list, the edit field or a text file, and go back to the caller only after
 * OK.
 */
#include "cleaners/internet/FormIC_SafeWebsites.h"

#include "cleaners/internet/nogui_IC2.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/FormTranslation.h"
#include "foundation/quib_folderpicker.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/QuibImage.h"
#include "foundation/QuibThreadTimer.h"
#include "foundation/WindowSkinning.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Locale.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"
#include "foundation/OptionsControls.h"
#include "foundation/ModuleHost.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;

// Held in a replaceable function object, so a path can be supplied without opening a window. The
// handlers trim the result and take an empty one as a cancelled choice.
std::function<QString(QWidget*, bool)> TForm_IC_SafeSites::PickFile = [](QWidget* parent, bool save) {
  return quib_folderpicker::PickFile(parent, save ? quib_folderpicker::Purpose::Change : quib_folderpicker::Purpose::Look, u"txt-file (*.txt)"_s, save);
};

TForm_IC_SafeSites::TForm_IC_SafeSites(QWidget* parent) : QDialog(parent) {
  setObjectName(u"Form_IC_SafeSites"_s);
  setWindowTitle(u"Sichere Webseiten"_s);
  resize(800, 600);
  setMinimumSize(600, 400);
  auto* root = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  Label_Desc1 = new QLabel(u"Gefundene Webseiten mit Cookies"_s, this);
  Label_Desc1->setObjectName(u"Label_Desc1"_s);
  left->addWidget(Label_Desc1);
  ListBox_Sites = new QListWidget(this);
  ListBox_Sites->setObjectName(u"ListBox_Sites"_s);
  ListBox_Sites->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Stays hidden until the search has filled it; the wait picture and text are shown in its place.
  ListBox_Sites->hide();
  left->addWidget(ListBox_Sites, 1);
  // The wait picture and its label are in no layout, so resizeEvent has to place them by hand.
  Image_Wait = new QLabel(this);
  Image_Wait->setObjectName(u"Image_Wait"_s);
  if (MainStripe)
    Image_Wait->setPixmap(QPixmap::fromImage(MainStripe->GetOnePngImage(64, 71, false, 1.0f)));
  Label_Wait = new QLabel(PM::MESSAGE_PLEASEWAIT, this);
  Label_Wait->setObjectName(u"Label_Wait"_s);
  Label_Wait->setAlignment(Qt::AlignCenter);
  lists->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  Label_Desc2 = new QLabel(u"Sichere Webseiten (Cookies bleiben erhalten)"_s, this);
  Label_Desc2->setObjectName(u"Label_Desc2"_s);
  right->addWidget(Label_Desc2);
  ListBox_SafeCookies = new QListWidget(this);
  ListBox_SafeCookies->setObjectName(u"ListBox_SafeCookies"_s);
  ListBox_SafeCookies->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox_SafeCookies->setFixedWidth(361);
  right->addWidget(ListBox_SafeCookies, 1);
  auto* editRow = new QHBoxLayout;
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(u"Edit1"_s);
  // What is typed here joins the safe websites.
  QuibAccessibility::SetLabelledBy(Edit1, Label_Desc2);
  editRow->addWidget(Edit1, 1);
  auto* bottom = new QWidget(this);
  bottom->setObjectName(u"Panel_Bottom"_s);
  // Creates a button and stores it in the member passed by reference. The "+" button may be as
  // narrow as 32 pixels, the others at least 100.
  auto button = [&](TQuibButton2*& b, QWidget* parent, const QString& name, const QString& caption) {
    b = new TQuibButton2(parent);
    b->setObjectName(name);
    b->setCaption(caption);
    b->setMinimumSize(qMax(name == u"QuibButton_AddFromEdit"_s ? 32 : 100, b->width()), 32);
  };
  button(QuibButton_AddFromEdit, this, u"QuibButton_AddFromEdit"_s, u"+"_s);
  QuibButton_AddFromEdit->setEnabled(false);
  editRow->addWidget(QuibButton_AddFromEdit);
  right->addLayout(editRow);
  lists->addLayout(right);
  root->addLayout(lists, 1);
  auto* bl = new QHBoxLayout(bottom);
  button(QuibButton_Export, bottom, u"QuibButton_Export"_s, u"Exportieren..."_s);
  button(QuibButton_Import, bottom, u"QuibButton_Import"_s, u"Importieren..."_s);
  button(QuibButton_Remove, bottom, u"QuibButton_Remove"_s, u"Entfernen"_s);
  button(QuibButton_AddFromList, bottom, u"QuibButton_AddFromList"_s, u"Hinzufügen >>"_s);
  button(QuibButton_Ok, bottom, u"QuibButton_Ok"_s, PM::MESSAGE_OK);
  bl->addWidget(QuibButton_Export);
  bl->addWidget(QuibButton_Import);
  bl->addStretch(1);
  bl->addWidget(QuibButton_Remove);
  bl->addWidget(QuibButton_AddFromList);
  bl->addWidget(QuibButton_Ok);
  root->addWidget(bottom);
  // Nothing is selected at the start; the selection handlers below enable these buttons as soon as
  // there is something to act on.
  QuibButton_AddFromList->setEnabled(false);
  QuibButton_Remove->setEnabled(false);
  WindowSkinning::Skin_ButtonsOnPanel(bottom);
  if (MainHost && MainHost->Image_SizeGrip) {
    if (TImage* grip = WindowSkinning::Clone_ImageToPanelCorner(bottom, MainHost->Image_SizeGrip))
      grip->OnMouseDown = &TModuleHost::Image_SizeGrip_ModalWindows_MouseDown;
  }

  for (QObject* o : std::initializer_list<QObject*>{this, Label_Desc1, Label_Desc2, QuibButton_Export, QuibButton_Import,
                                                    QuibButton_Remove, QuibButton_AddFromList})
    FormTranslation::SetTag(o, 1);
  ProjectMessages::Translate_Form(this);

  QuibThreadTimer_Start = new TQuibThreadTimer(this);
  QuibThreadTimer_Start->setInterval(100);
  // Created switched off, so building the window alone starts no search; Edit switches it on.
  QuibThreadTimer_Start->setEnabled(false);
  QuibThreadTimer_Start->OnTimer = [this](QObject*) {
    // Switched off first, which makes it fire once. Search_All_Cookies processes events while it
    // works, and a running timer could call it again from there.
    QuibThreadTimer_Start->setEnabled(false);
    Search_All_Cookies();
  };
  connect(ListBox_Sites, &QListWidget::itemSelectionChanged, this,
          [this] { QuibButton_AddFromList->setEnabled(!ListBox_Sites->selectedItems().isEmpty()); });
  connect(ListBox_SafeCookies, &QListWidget::itemSelectionChanged, this,
          [this] { QuibButton_Remove->setEnabled(!ListBox_SafeCookies->selectedItems().isEmpty()); });
  connect(Edit1, &QLineEdit::textChanged, this, [this] { QuibButton_AddFromEdit->setEnabled(!Edit1->text().isEmpty()); });
  connect(QuibButton_AddFromEdit, &TQuibGraphicControl::clicked, this, &TForm_IC_SafeSites::QuibButton_AddFromEditClick);
  connect(QuibButton_AddFromList, &TQuibGraphicControl::clicked, this, &TForm_IC_SafeSites::QuibButton_AddFromListClick);
  connect(ListBox_Sites, &QListWidget::itemDoubleClicked, this, [this] { QuibButton_AddFromListClick(); });
  connect(QuibButton_Remove, &TQuibGraphicControl::clicked, this, &TForm_IC_SafeSites::QuibButton_RemoveClick);
  connect(QuibButton_Ok, &TQuibGraphicControl::clicked, this, [this] {
    // Set before accept, because Edit decides by OK whether the caller's list is replaced.
    OK = true;
    accept();
  });
  connect(QuibButton_Export, &TQuibGraphicControl::clicked, this, [this] {
    const QString f = PickFile(this, true).trimmed();
    if (!f.isEmpty())
      ExportTo(f);
  });
  connect(QuibButton_Import, &TQuibGraphicControl::clicked, this, [this] {
    const QString f = PickFile(this, false).trimmed();
    if (f.isEmpty() || !win::FileExists(f))
      return;
    // Without a main host nothing is imported, so MainHost can be used for the result message
    // below.
    if (!MainHost || MainHost->AskYesOrNo(PM::MESSAGE_SAFECOOKIES_IMPORT_ASK_SURE, 6) != 6)
      return;
    const int n = ImportFrom(f);
    MainHost->Show_Info(PM::Counted(PM::MESSAGE_SAFECOOKIES_IMPORT_DONE, n));
  });
}

void TForm_IC_SafeSites::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Centred over the host list's part of the window (the list may not be laid out yet).
  const QPoint c(qMax(64, (width() - 361) / 2), height() / 2);
  // Worked out at 800 x 600: the centre is x = (800 - 361) / 2 = 219 and y = 300, where 361 is the
  // fixed width of the safe list. The picture goes to 187, 252 and the label, 300 wide, to 69,
  // 316. At the minimum width of 600 the centre is 119 and the label shrinks to 238, so it starts
  // at 0 instead of outside the window.
  Image_Wait->setGeometry(c.x() - 32, c.y() - 16 - 32, 64, 64);
  const int w = qMin(300, 2 * c.x());
  Label_Wait->setGeometry(c.x() - w / 2, c.y() + 16, w, 24);
}

// Runs on the GUI thread, so the window does not react while a browser is being searched.
void TForm_IC_SafeSites::Search_All_Cookies() {
  if (SEARCH_DONE)
    return;
  // Set before the first processEvents, so a call arriving from there returns at once.
  SEARCH_DONE = true;
  ListBox_Sites->hide();
  Image_Wait->show();
  Label_Wait->show();
  // Lets the wait picture be painted before the search blocks the thread.
  QCoreApplication::processEvents();
  // The rows go into a model that no view shows; it serves just to collect the hosts and is gone
  // when the function returns.
  TVirtualTreeModel hidden;
  TInternetCleaner2 ic(&hidden);
  ic.FLAG_IGNORE_WEBSITEDATA_COOKIES = false;
  ic.FLAG_TRUST_WEBSITEDATA = true;
  ic.Get_LocalPaths_forUser(QString());
  nogui_IC2::Create_Headers(&hidden, false);
  QElapsedTimer took;
  took.start();
  TOptionsControls* o = ModuleOptions::Ensure(MainHost);
  auto on = [](QCheckBox* c) { return c && c->isChecked(); };
  // Browsers switched off in the options are skipped, and without options nothing is searched and
  // the list stays empty. Internet Explorer is searched only on Windows versions before 8. Other
  // users' folders are not visited, as the paths are set once above.
  if (o) {
    if (!quib_apptools2::IsWin8OrLater && on(o->CheckBox_IC_IE))
      ic.Search(nullptr, bt_ie, bo_Cookie);
    if (on(o->CheckBox_IC_FireFox))
      ic.Search(nullptr, bt_FireFox, bo_Cookie);
    if (on(o->CheckBox_IC_Chrome))
      ic.Search(nullptr, bt_Chrome, bo_Cookie);
    if (on(o->CheckBox_IC_Opera))
      ic.Search(nullptr, bt_opera, bo_Cookie);
    if (on(o->CheckBox_IC_EdgeChrome))
      ic.Search(nullptr, bt_EdgeChrome, bo_Cookie);
  }
  qDebug().noquote() << u"SearchCookies took ms="_s + QString::number(took.elapsed());
  QStringList hosts;
  for (TVirtualNode* n : hidden.AllNodes()) {
    const TTreeData_InternetCleaner* r = nogui_IC2::Rec(n);
    if (!r || r->IsHeader)
      continue;
    QString h = r->CookieHost;
    if (h.startsWith(u"www."_s))
      h.remove(0, 4);
    if (!h.isEmpty())
      hosts << h;
  }
  hosts.sort();
  hosts.removeDuplicates();
  ListBox_Sites->clear();
  ListBox_Sites->addItems(hosts);
  ListBox_Sites->show();
  Image_Wait->hide();
  Label_Wait->hide();
  QCoreApplication::processEvents();
  // Appends the count to the caption it finds, which works because SEARCH_DONE lets this line run
  // once; a second pass would add a second number.
  Label_Desc1->setText(Label_Desc1->text() + u" ("_s + QString::number(hosts.size()) + u')');
}

void TForm_IC_SafeSites::QuibButton_AddFromEditClick() {
  // The button is enabled by untrimmed text, so an entry of spaces gets this far and is dropped
  // here.
  const QString t = Edit1->text().trimmed();
  if (t.isEmpty())
    return;
  ListBox_SafeCookies->addItem(t);
  Edit1->clear();
}

void TForm_IC_SafeSites::QuibButton_AddFromListClick() {
  for (int i = 0; i < ListBox_Sites->count(); ++i) {
    QListWidgetItem* it = ListBox_Sites->item(i);
    if (!it->isSelected())
      continue;
    bool have = false;
    // Stops at the first match. Upper and lower case are treated alike, so "Example.com" is not
    // added beside "example.com".
    for (int j = 0; j < ListBox_SafeCookies->count() && !have; ++j)
      have = ListBox_SafeCookies->item(j)->text().compare(it->text(), Qt::CaseInsensitive) == 0;
    if (!have)
      ListBox_SafeCookies->addItem(it->text());
  }
}

void TForm_IC_SafeSites::QuibButton_RemoveClick() {
  // Deleting an item also takes it out of its list widget. selectedItems returns a separate list
  // of pointers, so the loop does not depend on the widget's shrinking contents.
  qDeleteAll(ListBox_SafeCookies->selectedItems());
  QuibButton_Remove->setEnabled(!ListBox_SafeCookies->selectedItems().isEmpty());
}

bool TForm_IC_SafeSites::ExportTo(const QString& windowsFile) {
  QStringList lines;
  for (int i = 0; i < ListBox_SafeCookies->count(); ++i)
    lines << ListBox_SafeCookies->item(i)->text();
  // One host per line, with a line end after the last one too; an empty list gives an empty file.
  const QString text = lines.join(u"\r\n"_s) + (lines.isEmpty() ? QString() : u"\r\n"_s);
  // The code page when every entry fits it, else UTF-8 with a mark, so no host is mangled.
  QByteArray bytes = platform::Locale::unicodeToAnsi(text);
  if (platform::Locale::ansiToUnicode(bytes) != text)
    bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  if (win::FileExists(windowsFile)) {
    // 0x80 is FILE_ATTRIBUTE_NORMAL. It clears a read-only mark, which would otherwise make the
    // deletion fail.
    win::SetFileAttributesW(windowsFile, 0x80);
    win::DeleteFileW(windowsFile);
  }
  return platform::FileOps::writeAll(windowsFile, bytes);
}

// Adds the file's hosts to the safe list and returns how many were added. A file that cannot be
// read gives 0, the same as one with nothing new.
int TForm_IC_SafeSites::ImportFrom(const QString& windowsFile) {
  QByteArray raw;
  if (!platform::FileOps::readAll(windowsFile, &raw))
    return 0;
  QString text;
  // The first bytes decide the encoding: the UTF-8 mark, then the little-endian UTF-16 mark, else
  // the code page, which matches what ExportTo writes. For UTF-16 the two mark bytes are skipped:
  // 12 bytes give (12 - 2) / 2 = 5 characters, and an odd byte at the end is ignored.
  if (raw.startsWith("\xEF\xBB\xBF"))
    text = QString::fromUtf8(raw.mid(3));
  else if (raw.startsWith("\xFF\xFE"))
    text = QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + 2), (raw.size() - 2) / 2);
  else
    text = platform::Locale::ansiToUnicode(raw);
  QSet<QString> before;
  for (int i = 0; i < ListBox_SafeCookies->count(); ++i)
    before.insert(ListBox_SafeCookies->item(i)->text().toUpper());
  int added = 0;
  for (QString line : text.split(u'\n')) {
    // Splitting at the line feed leaves the carriage return of a Windows line end behind; trimming
    // removes it.
    line = line.trimmed();
    if (line.isEmpty() || before.contains(line.toUpper()))
      continue;
    ListBox_SafeCookies->addItem(line);
    ++added;
  }
  return added;
}

// hosts is both input and output: it fills the safe list at the start and is replaced only when
// the user confirms. On false it is unchanged.
bool TForm_IC_SafeSites::Edit(QWidget* parent, QStringList& hosts) {
  TForm_IC_SafeSites d(parent);
  d.ListBox_SafeCookies->addItems(hosts);
  // Started before the dialog runs, but it fires from the dialog's event loop, when the window can
  // already be seen.
  d.QuibThreadTimer_Start->setEnabled(true);
  MessageBoxes::Shown what;
  what.kind = u"Custom"_s;
  what.caption = d.windowTitle();
  // The first function turns a given answer into OK, the second turns OK back into an answer, so a
  // click in the window and an answer from MessageBoxes both end in the same flag. 7 is the
  // Windows value for No.
  MessageBoxes::run(
      d, what, 7, [&d](int answer, bool) { d.OK = answer == MessageBoxes::IDYES || answer == MessageBoxes::IDOK; },
      [&d] { return d.OK ? MessageBoxes::IDOK : 7; });
  if (!d.OK)
    return false;
  hosts.clear();
  for (int i = 0; i < d.ListBox_SafeCookies->count(); ++i)
    hosts << d.ListBox_SafeCookies->item(i)->text();
  return true;
}
