/*
 * Drives the browser cleaner: it turns the option checkboxes into a search, fills the result tree
 * through the engine in IC, and afterwards deletes what is ticked. A search copies the options
 * into a Plan on the GUI thread and works through it in a worker, whose tree changes come back to
 * the GUI thread by blocking calls. Both search and deletion first ask about running browsers,
 * since an open browser keeps its data in use. The steps share the engine's state: runSearch
 * resets it, postSearch turns its results into icons and statistics, and beforeDelete, runDelete,
 * afterDelete and moveDeleted rely on that order. The trusted sites live both in the options' list
 * box and in the engine's list, so code that edits one must update the other.
 */
#include "cleaners/internet/FormIC.h"

#include "cleaners/drive/FormDC.h"
#include "foundation/FormBrowsersOpen.h"
#include "cleaners/internet/FormIC_SafeWebsites.h"
#include "foundation/Backup_Registry.h"
#include "foundation/HTMLabel.h"
#include "foundation/ModuleCodes.h"
#include "foundation/TranslatorExport.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton2.h"
#include "foundation/FormTranslation.h"
#include "foundation/Form_ToolTips.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stats.h"
#include "foundation/stripeskins.h"
#include "platform/Locale.h"
#include "platform/ProcessEnder.h"
#include "platform/WinFile.h"
#include "platform/WinFileOps.h"
#include "foundation/OptionsControls.h"
#include "foundation/ModuleHost.h"
#include "foundation/ModulePages.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QThread>
#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;
namespace PM = ProjectMessages;
using nogui_IC2::IsChecked;
using nogui_IC2::Rec;
using stats::Stats_Add;

namespace {

TOptionsControls* options() { return ModuleOptions::Ensure(MainHost); }

// A null checkbox counts as unticked, which lets browserOptions leave multiUser null for Internet
// Explorer.
bool on(QCheckBox* c) { return c && c->isChecked(); }

// Counts the ancestors below the invisible root, which is the node without a parent. A browser row
// gives 0, a kind row 1 and an object row 2.
int depthOf(const TVirtualNode* n) {
  int d = 0;
  for (const TVirtualNode* p = n->parent; p && p->parent; p = p->parent)
    ++d;
  return d;
}

// One browser's options: the switch for the whole browser, the kinds of data with their
// checkboxes, and the switch for searching other users' folders.
struct BrowserOptions {
  TBrowserType type;
  QCheckBox* search;
  QList<std::pair<TObjectType, QCheckBox*>> kinds;
  QCheckBox* multiUser;
};

// The options of each browser in search order; a kind's option may be shared (history).
QList<BrowserOptions> browserOptions(TOptionsControls* o) {
  // Chrome, the Chromium Edge and Opera list the same checkbox under bo_History and
  // bo_DownloadHistory, so one tick puts both kinds into the plan. Firefox and the older Edge have
  // a checkbox of their own for downloads. The order here is also the order in which runSearch
  // fills the plan.
  return {
      {bt_ie, o->CheckBox_IC_IE,
       {{bo_Cache, o->CheckBox_IC_IE_Cache},
        {bo_Cookie, o->CheckBox_IC_IE_Cookies},
        {bo_History, o->CheckBox_IC_IE_History_QX20},
        {bo_FormData, o->CheckBox_IC_IE_FormData},
        {bo_Passwords, o->CheckBox_IC_IE_Passwords},
        {bo_Other, o->CheckBox_IC_IE_Other}},
       nullptr},
      {bt_Edge, o->CheckBox_IC_Edge,
       {{bo_Cache, o->CheckBox_IC_Edge_Cache},
        {bo_Cookie, o->CheckBox_IC_Edge_Cookies},
        {bo_History, o->CheckBox_IC_Edge_History_QX20},
        {bo_DownloadHistory, o->CheckBox_IC_Edge_DownloadHistory},
        {bo_FormData, o->CheckBox_IC_Edge_FormData},
        {bo_Passwords, o->CheckBox_IC_Edge_Passwords},
        {bo_Session, o->CheckBox_IC_Edge_Session},
        {bo_Other, o->CheckBox_IC_Edge_Other_QX20}},
       o->CheckBox_IC_Edge_MultiUser},
      {bt_FireFox, o->CheckBox_IC_FireFox,
       {{bo_Cache, o->CheckBox_IC_FireFox_Cache},
        {bo_Cookie, o->CheckBox_IC_FireFox_Cookies},
        {bo_History, o->CheckBox_IC_FireFox_History_QX8},
        {bo_DownloadHistory, o->CheckBox_IC_FireFox_DownloadHistory},
        {bo_FormData, o->CheckBox_IC_FireFox_FormData},
        {bo_Passwords, o->CheckBox_IC_FireFox_Passwords},
        {bo_Session, o->CheckBox_IC_FireFox_Session_QX20},
        {bo_Other, o->CheckBox_IC_FireFox_Other}},
       o->CheckBox_IC_FireFox_MultiUser},
      {bt_Chrome, o->CheckBox_IC_Chrome,
       {{bo_Cache, o->CheckBox_IC_Chrome_Cache},
        {bo_Cookie, o->CheckBox_IC_Chrome_Cookies},
        {bo_History, o->CheckBox_IC_Chrome_History_QX26},
        {bo_DownloadHistory, o->CheckBox_IC_Chrome_History_QX26},
        {bo_FormData, o->CheckBox_IC_Chrome_FormData},
        {bo_Passwords, o->CheckBox_IC_Chrome_Passwords},
        {bo_Session, o->CheckBox_IC_Chrome_Session},
        {bo_Other, o->CheckBox_IC_Chrome_Other_QX20}},
       o->CheckBox_IC_Chrome_MultiUser},
      {bt_EdgeChrome, o->CheckBox_IC_EdgeChrome,
       {{bo_Cache, o->CheckBox_IC_EdgeChrome_Cache},
        {bo_Cookie, o->CheckBox_IC_EdgeChrome_Cookies},
        {bo_History, o->CheckBox_IC_EdgeChrome_History_QX26},
        {bo_DownloadHistory, o->CheckBox_IC_EdgeChrome_History_QX26},
        {bo_FormData, o->CheckBox_IC_EdgeChrome_FormData},
        {bo_Passwords, o->CheckBox_IC_EdgeChrome_Passwords},
        {bo_Session, o->CheckBox_IC_EdgeChrome_Session},
        {bo_Other, o->CheckBox_IC_EdgeChrome_Other_QX20}},
       o->CheckBox_IC_EdgeChrome_MultiUser},
      {bt_opera, o->CheckBox_IC_Opera,
       {{bo_Cache, o->CheckBox_IC_Opera_Cache},
        {bo_Cookie, o->CheckBox_IC_Opera_Cookies},
        {bo_History, o->CheckBox_IC_Opera_History_QX26},
        {bo_DownloadHistory, o->CheckBox_IC_Opera_History_QX26},
        {bo_FormData, o->CheckBox_IC_Opera_FormData},
        {bo_Passwords, o->CheckBox_IC_Opera_Passwords},
        {bo_Session, o->CheckBox_IC_Opera_Session},
        {bo_Other, o->CheckBox_IC_Opera_Other_QX20}},
       o->CheckBox_IC_Opera_MultiUser},
  };
}

} // namespace

// ---- running browsers ---------------------------------------------------------------------

void Check_Running_Browsers(TInternetCleaner2* cleaner, TVirtualTreeModel* Tree, bool Unattended) {
  TOptionsControls* o = options();
  if (!cleaner || !o)
    return;
  // What the warning needs to know about a browser: its member in the set, its engine type, the
  // checkboxes that make a warning worthwhile, the registry value that silences it, and its
  // program name. The kinds are a narrower choice than in browserOptions: with just Session ticked
  // for Firefox, for example, no warning appears. Internet Explorer has no row and is not asked
  // about.
  struct Row {
    TBrowser member;
    TBrowserType type;
    QCheckBox* search;
    QList<QCheckBox*> kinds;
    const char16_t* value;
    const char16_t* exe;
  };
  const Row rows[] = {
      {browser_FireFox, bt_FireFox, o->CheckBox_IC_FireFox,
       {o->CheckBox_IC_FireFox_Cache, o->CheckBox_IC_FireFox_Cookies, o->CheckBox_IC_FireFox_History_QX8,
        o->CheckBox_IC_FireFox_DownloadHistory, o->CheckBox_IC_FireFox_FormData, o->CheckBox_IC_FireFox_Passwords},
       u"IC_Hide_Message_FireFox", u"firefox.exe"},
      {browser_Opera, bt_opera, o->CheckBox_IC_Opera,
       {o->CheckBox_IC_Opera_Cache, o->CheckBox_IC_Opera_Cookies, o->CheckBox_IC_Opera_History_QX26,
        o->CheckBox_IC_Opera_Passwords},
       u"IC_Hide_Message_Opera", u"opera.exe"},
      {browser_Chrome, bt_Chrome, o->CheckBox_IC_Chrome,
       {o->CheckBox_IC_Chrome_Cache, o->CheckBox_IC_Chrome_Cookies, o->CheckBox_IC_Chrome_History_QX26,
        o->CheckBox_IC_Chrome_Other_QX20, o->CheckBox_IC_Chrome_Passwords},
       u"IC_Hide_Message_Chrome", u"chrome.exe"},
      {browser_Edge, bt_Edge, o->CheckBox_IC_Edge,
       {o->CheckBox_IC_Edge_Cache, o->CheckBox_IC_Edge_Cookies, o->CheckBox_IC_Edge_History_QX20,
        o->CheckBox_IC_Edge_Other_QX20, o->CheckBox_IC_Edge_Passwords},
       u"IC_Hide_Message_Edge", u"MicrosoftEdge.exe"},
      {browser_EdgeChrome, bt_EdgeChrome, o->CheckBox_IC_EdgeChrome,
       {o->CheckBox_IC_EdgeChrome_Cache, o->CheckBox_IC_EdgeChrome_Cookies, o->CheckBox_IC_EdgeChrome_History_QX26,
        o->CheckBox_IC_EdgeChrome_Other_QX20, o->CheckBox_IC_EdgeChrome_Passwords},
       u"IC_Hide_Message_EdgeChrome", u"msedge.exe"},
  };
  TBrowserSet set;
  for (const Row& r : rows) {
    bool anyKind = false;
    for (QCheckBox* k : r.kinds)
      anyKind = anyKind || on(k);
    if (!on(r.search) || !anyKind)
      continue;
    // A stored 1 silences this browser: it stays out of the set, so it is neither shown nor ended,
    // and an unattended run does not log it either.
    if (quib_REG::Reg_ReadInteger(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QString::fromUtf16(r.value)) == 1)
      continue;
    if (cleaner->is_Browser_running(r.type))
      set.include(r.member);
  }
  if (Tree)
    for (const Row& r : rows) {
      if (r.type == bt_Edge)
        continue;
      TVirtualNode* h = TInternetCleaner2::Find_RootNode_ForBrowser(Tree, r.type, bo_Any);
      // Leaves out a browser whose row the user has unticked. A mixed row still has ticked objects
      // below it, so its browser stays in the set, as does a browser that has no row in the tree.
      if (h && h->checkType != TCheckType::ctNone && !IsChecked(h) && h->checkState != TCheckState::csMixedNormal)
        set.exclude(r.member);
    }
  if (set.empty())
    return;
  if (Unattended) {
    // No one is there to answer: the running browsers' data are skipped by the search.
    for (const Row& r : rows)
      if (set.contains(r.member))
        qDebug().noquote() << u"!!!browser running, its data skipped: "_s + QString::fromUtf16(r.exe);
    return;
  }
  TForm_BrowsersOpen dialog(MainHost);
  dialog.HTMLabel_Top->setHTMLText(PM::MESSAGEHTML_PI_BROWSERWARN_TOP_SEARCH);
  dialog.ShowBrowsers(set);
  // A refusal ends just this function. It returns nothing, so the caller goes on with its search
  // or deletion while the browsers are still running.
  const bool repeat = TForm_BrowsersOpen::Exec(dialog);
  if (!repeat)
    return;
  for (const Row& r : rows) {
    if (!set.contains(r.member))
      continue;
    // One browser can run as many processes, so the engine is asked for the whole list by type and
    // program name.
    for (const platform::MachineProcesses::Process& p : cleaner->Browser_Processes(r.type, QString::fromUtf16(r.exe)))
      platform::ProcessEnder::terminate(p);
  }
  // Termination takes a moment to finish. The pause gives the ended processes time to let go of
  // their files before the caller opens them.
  QThread::msleep(500);
}

// ---- page ---------------------------------------------------------------------------------

std::function<bool(QWidget*)> TForm_IC::AskMakeSafe = [](QWidget*) {
  // Without a main host there is nobody to ask, and the answer counts as no, so no site becomes
  // trusted.
  return MainHost && MainHost->AskYesOrNo(PM::MESSAGE_IC_SURESAFECOOKIE, 7) == 6;
};

// A copy of the ticked options as plain values. The worker reads this instead of the checkboxes,
// because widgets may be used on the GUI thread only.
struct TForm_IC::Plan {
  struct Browser {
    TBrowserType type;
    bool multiUser;
    QList<TObjectType> kinds;
  };
  QList<Browser> browsers;
};

TForm_IC::TForm_IC(QWidget* parent) : TCleanerPage(u"IC"_s, parent) {
  setObjectName(u"Form_IC"_s);
  setWindowTitle(PM::MESSAGE_MODULNAME_IC);
  ResultTree->setObjectName(u"VirtualDrawTree_IC"_s);
  ProgressBar->setObjectName(u"ProgressBar_IC"_s);
  // The engine gets the result tree's own model and adds its rows there. That is why changes made
  // during a search have to be carried to the GUI thread, see runInWorker.
  IC = std::make_unique<TInternetCleaner2>(ResultTree->Model());
  const std::pair<TBrowserType, int> icons[] = {{bt_ie, 111},     {bt_opera, 113},     {bt_Opera2024, 113},
                                                {bt_FireFox, 112}, {bt_Chrome, 115},    {bt_Edge, 220},
                                                {bt_EdgeChrome, 250}};
  // The list is indexed by the value of TBrowserType, so its size must be larger than the highest
  // type in icons. Slots without a picture hold a null icon, which makes OnGetData fall back to
  // the file type icon.
  m_browserIcons.resize(8);
  if (MainStripe)
    for (const auto& [b, i] : icons)
      m_browserIcons[b] = QIcon(QPixmap::fromImage(MainStripe->GetOnePngImage(16, i, false, 1.0f)));
  // Both trees get the same columns and handlers, so a row looks the same after it has moved to
  // the deleted tree.
  for (TVirtualTree* t : {ResultTree, VirtualDrawTree_Deleted}) {
    t->Model()->SetHeader({u"Eintrag"_s, u"Adresse / Pfad"_s, u"Bytes"_s});
    t->header()->resizeSection(0, 200);
    t->header()->resizeSection(1, 296);
    t->header()->resizeSection(2, 88);
    installDrawHandlers(t);
  }
  CleanerQX20->HeaderOf = [this](TVirtualTree* t, TVirtualNode* n) { return headerOf(t, n); };

  QuibButton_Options_SafeWebSites = new TQuibButton2(Panel_Bottom);
  QuibButton_Options_SafeWebSites->setObjectName(u"QuibButton_Options_SafeWebSites"_s);
  QuibButton_Options_SafeWebSites->setCaption(u"Sichere Webseiten"_s);
  FormTranslation::SetTag(QuibButton_Options_SafeWebSites, 1);
  QuibButton_Options_SafeWebSites->setMinimumSize(qMax(120, QuibButton_Options_SafeWebSites->width()), 32);
  if (auto* l = qobject_cast<QHBoxLayout*>(Panel_Bottom->layout()))
    l->insertWidget(2, QuibButton_Options_SafeWebSites);
  // With the extra button the bar would be wider than a small screen leaves the page: the "..."
  // button, whose caption is short, takes the least width a skinned button has.
  QuibButton_MoreFunctions->setMinimumSize(QuibButton_MoreFunctions->AutoWidthFor(), 32);
  TToolTips::Instance().AddToList(QuibButton_Options_SafeWebSites, QuibButton_Options_SafeWebSites->Caption(),
                                  PM::MESSAGEHTML_TOOLTIPS_IC_SAFECOOKIES);
  connect(QuibButton_Options_SafeWebSites, &TQuibGraphicControl::clicked, this,
          &TForm_IC::QuibButton_Options_SafeWebSitesClick);

  PopupMenu->addSeparator();
  MenuItem_IC_MakeSafeCookies_QX20 = PopupMenu->addAction(u"Cookies dieser Webseiten behalten"_s);
  MenuItem_IC_MakeSafeCookies_QX20->setObjectName(u"MenuItem_IC_MakeSafeCookies_QX20"_s);
  FormTranslation::SetTag(MenuItem_IC_MakeSafeCookies_QX20, 1);
  connect(MenuItem_IC_MakeSafeCookies_QX20, &QAction::triggered, this,
          &TForm_IC::MenuItem_IC_MakeSafeCookies_QX20Click);
  // The reports of this page number every row.
  disconnect(MenuItem_Report_QX27, &QAction::triggered, this, nullptr);
  disconnect(MenuItem_Report_Deleted, &QAction::triggered, this, nullptr);
  // The two disconnects above drop whatever handler this page already had on the report items, so
  // a click runs just the handler connected here. The file is opened only if Write_IC_Report
  // succeeded; an empty tree gives false and nothing opens.
  connect(MenuItem_Report_QX27, &QAction::triggered, this, [this] {
    if (Write_IC_Report(reportFile(true), ResultTree, true))
      OpenWithShell(reportFile(true));
  });
  connect(MenuItem_Report_Deleted, &QAction::triggered, this, [this] {
    if (Write_IC_Report(reportFile(false), VirtualDrawTree_Deleted, false))
      OpenWithShell(reportFile(false));
  });
  // Runs after the extra button and menu item exist, so that their captions are translated
  // together with the rest of the page.
  ProjectMessages::Translate_Form(this);
  Refresh_Status();
}

TForm_IC::~TForm_IC() = default;

// Needs no page instance: it hands out factories that build the windows on request. It also points
// the options' hook at TForm_IC_SafeSites::Edit, so the options open the same dialog as this
// page's button.
void TForm_IC::RegisterPage() {
  ModulePages::Register(u"TForm_IC"_s, [](QWidget* parent) { return new TForm_IC(parent); });
  TOptionsControls::EditSafeCookies = TForm_IC_SafeSites::Edit;
  TranslatorExport::RegisterWindow(u"TForm_IC_SafeSites"_s, [] { return new TForm_IC_SafeSites(nullptr); });
  TranslatorExport::RegisterWindow(u"TForm_BrowsersOpen"_s, [] { return new TForm_BrowsersOpen(nullptr); });
}

void TForm_IC::installDrawHandlers(TVirtualTree* tree) {
  tree->Model()->OnCompareNodes = &TInternetCleaner2::DefaultEvent_CompareNodes;
  tree->Model()->SetColumnAlignment(2, Qt::AlignRight);
  tree->Model()->OnGetData = [this](const TVirtualNode* node, int column, int role) -> QVariant {
    const TTreeData_InternetCleaner* r = Rec(node);
    // Header rows give no cell data; their texts, counts and sizes come from headerOf.
    if (!r || r->IsHeader)
      return {};
    if (role == Qt::DisplayRole) {
      switch (column) {
      case 0: return r->EntryText;
      case 1:
        // Kept while its browser runs: said on the row, as the deletion would say it.
        return r->KeptBrowserOpen ? r->LocationText + u" ("_s + StepOutcome::shownWords(StepOutcome::Said::BrowserOpen) + u')'
                                  : r->LocationText;
      case 2: return QString::number(r->Size);
      default: return {};
      }
    }
    if (role == Qt::DecorationRole && column == 0) {
      // The browser's icon wins where one was loaded. Internet Explorer rows, and browsers with a
      // null icon, use the file type icon at ImageIndex instead. postSearch fills ImageList_Files
      // after the search, so the range check also covers rows painted before that, which simply
      // have no icon yet.
      if (r->BrowserType != bt_ie && r->BrowserType < m_browserIcons.size() && !m_browserIcons[r->BrowserType].isNull())
        return m_browserIcons[r->BrowserType];
      if (r->ImageIndex >= 0 && r->ImageIndex < ImageList_Files.size())
        return ImageList_Files.at(r->ImageIndex);
    }
    return {};
  };
}

// Sums are computed afresh from the subtree on each call, so ticking a row needs no bookkeeping
// here; the cost grows with the number of objects below the header.
TCleanerHeader TForm_IC::headerOf(TVirtualTree* t, TVirtualNode* n) const {
  const TTreeData_InternetCleaner* h = Rec(n);
  if (!h)
    return {};
  const bool deletedTree = t == VirtualDrawTree_Deleted;
  qint64 total = 0, checked = 0, bytes = 0;
  // Descends through header rows and counts just the objects, so a browser row adds up the objects
  // of its kind rows. With three objects of 10, 20 and 30 bytes, the first two ticked, the result
  // is checked 2, bytes 30 and total 3.
  std::function<void(const TVirtualNode*)> walk = [&](const TVirtualNode* x) {
    for (const auto& c : x->children) {
      const TTreeData_InternetCleaner* cr = Rec(c.get());
      if (!cr)
        continue;
      if (cr->IsHeader) {
        walk(c.get());
        continue;
      }
      ++total;
      // Ticks do not matter in the deleted tree: each object there counts.
      if (deletedTree || IsChecked(c.get())) {
        ++checked;
        bytes += cr->Size;
      }
    }
  };
  walk(n);
  // Browser rows of the deleted tree report zero for the ticked count and the bytes and keep just
  // the total; their kind rows below still carry the full sums.
  if (deletedTree && depthOf(n) == 0) {
    checked = 0;
    bytes = 0;
  }
  return TCleanerHeader{h->StripeIndex, h->HeaderText1, h->HeaderText2, PM::MESSAGE_COUNT_OBJECTS, checked, bytes, total};
}

TCleanerRowInfo TForm_IC::rowInfo(const TVirtualNode* node) const {
  TCleanerRowInfo i;
  const TTreeData_InternetCleaner* r = Rec(node);
  if (!r)
    return i;
  i.header = r->IsHeader;
  i.deleted = r->Deleted;
  i.size = r->Size;
  // Headers report no objects, so adding up rows does not count an object again through its
  // header.
  i.objects = r->IsHeader ? 0 : r->Objects;
  // Packs browser and kind into one number: browser value 3 and kind value 2 give 3 * 16 + 2 = 50.
  // The ids stay distinct as long as the kind values remain below 16.
  i.groupId = int(r->BrowserType) * 16 + int(r->ObjectType);
  i.stripeIndex = r->StripeIndex;
  i.headerText1 = r->HeaderText1;
  i.headerText2 = r->HeaderText2;
  // Puts the longer of the two texts first, FullPath when they are equally long. The control
  // character between them keeps a search from matching across the end of one text and the start
  // of the other.
  if (!r->IsHeader)
    i.searchText = r->FullPath.size() >= r->LocationText.size() ? r->FullPath + u'\x1f' + r->LocationText
                                                                 : r->LocationText + u'\x1f' + r->FullPath;
  return i;
}

// The record is blank because this page defines no groups; its header rows are made by
// nogui_IC2::Create_Headers.
std::any TForm_IC::headerRecord(const TCleanerGroup&) const { return TTreeData_InternetCleaner{}; }

// Objects sit two levels down: the column captions only mean something once a kind row is
// open inside an open browser row.
bool TForm_IC::columnHeaderShown(TVirtualTree* tree, int) const {
  TVirtualTreeModel* m = tree->Model();
  for (const auto& browser : m->RootNode()->children) {
    const TTreeData_InternetCleaner* b = Rec(browser.get());
    if (!b || !b->IsHeader || !tree->isExpanded(m->IndexOf(browser.get())))
      continue;
    for (const auto& kind : browser->children) {
      const TTreeData_InternetCleaner* k = Rec(kind.get());
      if (k && k->IsHeader && tree->isExpanded(m->IndexOf(kind.get())))
        return true;
    }
  }
  return false;
}

QString TForm_IC::unitText(int) const { return PM::MESSAGE_COUNT_OBJECTS; }

QString TForm_IC::foundStatusText(quint32 checked, qint64 checkedBytes) const {
  QString s = PM::Counted(PM::MESSAGEHTML_IC_BIGSTATUS, checked);
  s.replace(u"%2"_s, ModuleCodes::Format_Size(checkedBytes), Qt::CaseInsensitive);
  return s;
}

QString TForm_IC::nothingFoundText() const { return PM::MESSAGEHTML_OCO_SEARCHDONE_IC_NOTHING; }

int TForm_IC::searchProgressMaximum() const {
  TOptionsControls* o = LiveOptions;
  // One step per ticked browser plus one. With Firefox and Chrome ticked the maximum is 3, and
  // Search_AllBrowsers steps twice. Without live options it stays at 1, so the range is not empty.
  int n = 1;
  if (o)
    for (QCheckBox* c : {o->CheckBox_IC_IE, o->CheckBox_IC_Edge, o->CheckBox_IC_FireFox, o->CheckBox_IC_Chrome,
                         o->CheckBox_IC_EdgeChrome, o->CheckBox_IC_Opera})
      n += on(c) ? 1 : 0;
  return n;
}

// Copies the options into the engine before the worker starts, so that the search need not look at
// the widgets. o must not be null.
void TForm_IC::takeEngineSettings(TOptionsControls* o) {
  // Emptied first, so that switching the option off, or removing a site from the list box, takes
  // effect at the next search.
  IC->LIST_COOKIES_TRUST.clear();
  if (on(o->CheckBox_KeepCookies_QX20)) {
    QStringList sites;
    for (int i = 0; i < o->ListBox_Cookies->count(); ++i)
      sites << o->ListBox_Cookies->item(i)->text();
    IC->Add_to_TrustedCookies(sites);
  }
  IC->FLAG_TRUST_WEBSITEDATA = on(o->CheckBox_KeepCookies_WebsiteData_V2);
  IC->FLAG_SEARCHOTHERUSERFOLDERS_FIREFOX = on(o->CheckBox_IC_FireFox_MultiUser);
  IC->FLAG_SEARCHOTHERUSERFOLDERS_CHROME = on(o->CheckBox_IC_Chrome_MultiUser);
  IC->FLAG_SEARCHOTHERUSERFOLDERS_OPERA = on(o->CheckBox_IC_Opera_MultiUser);
  IC->FLAG_SEARCHOTHERUSERFOLDERS_EDGE = on(o->CheckBox_IC_Edge_MultiUser);
  IC->FLAG_SEARCHOTHERUSERFOLDERS_EDGECHROME = on(o->CheckBox_IC_EdgeChrome_MultiUser);
  IC->FLAG_SEARCH_PROFILES_CHROME = on(o->CheckBox_IC_Chrome_Profiles);
  IC->FLAG_SEARCH_PROFILES_EDGECHROME = on(o->CheckBox_IC_EdgeChrome_Profiles);
}

// Runs work in a thread of its own and returns when it has finished, while the GUI thread keeps
// handling events. It must be called on the GUI thread. An exception leaving work would end the
// program, as nothing catches it in the thread.
void TForm_IC::runInWorker(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  IC->RunOnTreeThread = [this](const std::function<void()>& f) {
    // The worker waits here until the GUI thread has run f, so f may capture the worker's locals
    // by reference. Called from the GUI thread itself, this would wait for itself and hang.
    QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
  };
  std::thread worker([&] {
    work();
    done = true;
  });
  // The loop must come before the join: a worker blocked in RunOnTreeThread needs processEvents to
  // continue, so joining at once would deadlock. Because of the sleep a queued call can wait about
  // 20 ms, which favours few large calls over many small ones.
  while (!done) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  worker.join();
  // Handles events the worker posted without waiting just before it ended.
  QCoreApplication::processEvents();
  // Cleared so that later engine calls on the GUI thread do not run into the blocking call.
  IC->RunOnTreeThread = nullptr;
}

void TForm_IC::runSearch() {
  TOptionsControls* o = options();
  IC->Status_Search = true;
  IC->Status_Delete = false;
  IC->NewSearch();
  // Goes back to zero together with the engine's NewSearch; an old count would make logNotCleaned
  // skip the first entries of the new run.
  m_notCleanedLogged = 0;
  takeEngineSettings(o);
  // Comes after takeEngineSettings and before the worker starts, so the browsers the user agreed
  // to end are gone before their data are read. No tree is passed, since there are no ticks to
  // respect yet.
  Check_Running_Browsers(IC.get(), nullptr, unattendedRun());
  nogui_IC2::Create_Headers(ResultTree->Model(), true);
  IC->Get_LocalPaths_forUser(QString());
  Plan plan;
  for (const BrowserOptions& b : browserOptions(o)) {
    if (!on(b.search))
      continue;
    // A ticked browser joins the plan even if none of its kinds is ticked. It then searches
    // nothing but still makes its progress step, in line with searchProgressMaximum.
    Plan::Browser pb{b.type, on(b.multiUser), {}};
    for (const auto& [k, box] : b.kinds)
      if (on(box))
        pb.kinds << k;
    plan.browsers << pb;
  }
  QElapsedTimer took;
  took.start();
  // The plan is captured by value, so the worker has its own copy. The call returns after the
  // search is done, which is why the elapsed time can be read right after it.
  runInWorker([this, plan] { Search_AllBrowsers(plan); });
  qDebug().noquote() << u"IC-Search took ms="_s + QString::number(took.elapsed());
}

// Runs in the worker and must not touch widgets. An abort is noticed here between browsers and
// between users; a kind already being searched is left to the engine.
void TForm_IC::Search_AllBrowsers(const Plan& plan) {
  for (const Plan::Browser& b : plan.browsers) {
    if (global::AbortRequested)
      break;
    QStringList users{QString()};
    // The round without a user name comes first, and the other user folders follow when the
    // browser's multi-user option is ticked. Internet Explorer gets just the first round.
    if (b.type != bt_ie && b.multiUser)
      users += IC->FUserFolders;
    for (const QString& user : users) {
      if (global::AbortRequested)
        break;
      // The engine's paths belong to one user at a time, so they must be set before the kinds of
      // that user are searched.
      IC->Get_LocalPaths_forUser(user);
      for (TObjectType k : b.kinds)
        IC->Search(nullptr, b.type, k);
    }
    // Puts the paths back after the last user, also after an abort, so that later steps do not
    // work in another user's folders.
    IC->Get_LocalPaths_forUser(QString());
    Step_ProgressFromWorker();
  }
}

// The kind level goes first: a browser row becomes empty only once its empty kind rows are gone.
// In the reverse order such browser rows would remain.
void TForm_IC::removeEmptyHeaders(TVirtualTree* tree) {
  CleanerQX20->CleanerTree_Remove_empty_Headers(tree, 1);
  CleanerQX20->CleanerTree_Remove_empty_Headers(tree, 0);
}

void TForm_IC::postSearch() {
  // Must run before the icons are built. ImageIndex counts in FImageList_internal, so
  // ImageList_Files has to keep the same order and length.
  IC->Add_Images_To_ImagelistInternal_afterSearch();
  ImageList_Files.clear();
  for (const QString& ext : IC->FImageList_internal)
    ImageList_Files << TForm_DC::Get_FileTypeIcon(ext);
  removeEmptyHeaders(ResultTree);
  Stats_Add(u"Files_scanned"_s, IC->Stat_ScannedFiles);
  Stats_Add(u"Folders_scanned"_s, IC->Stat_ScannedFolders);
  Stats_Add(u"Registry_ValuesScanned"_s, IC->Stat_ScannedRegValues);
  Stats_Add(u"DBEntries_scanned"_s, IC->Stat_ScannedDBEntries);
  IC->Status_Search = false;
  logNotCleaned();
  if (IC->SearchKept.keptCount() > 0)
    qWarning().noquote() << u"*** IC: "_s + IC->SearchKept.keptLogText();
}

void TForm_IC::logNotCleaned() {
  const QStringList files = IC->NotCleaned();
  // Starts after the entries already written. If the search logged two and the deletion adds a
  // third, afterDelete writes just the third. This relies on the engine's list growing at its end
  // until the next search.
  for (qsizetype i = m_notCleanedLogged; i < files.size(); ++i)
    qWarning().noquote() << u"*** IC: "_s + IC->NotCleanedLine(files.at(i));
  m_notCleanedLogged = files.size();
}

QString TForm_IC::statusNote() const {
  QStringList lines;
  // Texts are escaped one by one and joined afterwards. Escaping the joined text would turn the
  // line breaks into visible characters, and a path containing & or < would otherwise be read as
  // markup.
  if (const QString kept = IC->SearchKept.keptText(); !kept.isEmpty())
    lines << kept.toHtmlEscaped();
  for (const QString& f : IC->NotCleaned())
    lines << IC->NotCleanedLine(f).toHtmlEscaped();
  return lines.join(u"<br>"_s);
}

void TForm_IC::beforeDelete() {
  IC->Status_Search = false;
  IC->Status_Delete = true;
  IC->FLAG_RECYCLEFILES = false;
  // Passes the tree this time, so a browser whose row is unticked is not asked about.
  Check_Running_Browsers(IC.get(), ResultTree->Model(), unattendedRun());
  // Only the typed addresses (registry values) need a backup; without one the engine deletes
  // nothing.
  IC->BackupFile.clear();
  // Chooses one backup name for the whole run, at the first ticked typed address; the isEmpty test
  // keeps later ones from replacing it. That is also why the name was cleared above: one left from
  // an earlier deletion would be used again.
  for (TVirtualNode* n : ResultTree->Model()->AllNodes())
    if (const auto* r = Rec(n); r && !r->IsHeader && r->ObjectType == bo_IE_TypedURLs && IsChecked(n) &&
        IC->BackupFile.isEmpty())
      IC->BackupFile = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + u"\\Backups"_s, u"IC"_s);
  IC->OnDeleteProgress = [this] { Step_ProgressFromWorker(); };
}

void TForm_IC::runDelete() { IC->DeleteChecked(nullptr, bt_Any, bo_Any); }

void TForm_IC::afterDelete() {
  // Detached once the deletion is over, as the progress steps belong to that run alone.
  IC->OnDeleteProgress = nullptr;
  Backup_Registry::Backup_UpdateInfo(IC->BackupFile);
  QCoreApplication::processEvents();
  if (IC->BackupRefused)
    TellBackupRefused();
  logNotCleaned();
}

// The headers must exist in the deleted tree before the move, so that the nodes find their browser
// and kind rows. Headers that received nothing are removed afterwards. In the result tree only the
// kind level is tidied, so browser rows stay.
void TForm_IC::moveDeleted() {
  nogui_IC2::Create_Headers(VirtualDrawTree_Deleted->Model(), false);
  IC->MoveDeletedNodes(ResultTree->Model(), VirtualDrawTree_Deleted->Model());
  removeEmptyHeaders(VirtualDrawTree_Deleted);
  CleanerQX20->CleanerTree_Remove_empty_Headers(ResultTree, 1);
}

void TForm_IC::afterDeleteStatistics() { IC->Status_Delete = false; }

QString TForm_IC::deletedTotalCounter() const { return u"IC_TotalObjectsDeleted"_s; }

void TForm_IC::popupExtras(bool deletedView, int, bool) {
  MenuItem_IC_MakeSafeCookies_QX20->setEnabled(!deletedView && IC_Auswahl_Contains_FilterableCookies());
}

// One selected cookie row is enough, even in a mixed selection; the click handler skips the rows
// that are not cookies.
bool TForm_IC::IC_Auswahl_Contains_FilterableCookies() const {
  for (TVirtualNode* n : ResultTree->SelectedNodes())
    if (const TTreeData_InternetCleaner* r = Rec(n); r && !r->IsHeader && r->ObjectType == bo_Cookie)
      return true;
  return false;
}

void TForm_IC::MenuItem_IC_MakeSafeCookies_QX20Click() {
  const QList<TVirtualNode*> sel = ResultTree->SelectedNodes();
  if (sel.isEmpty() || !AskMakeSafe(this))
    return;
  TOptionsControls* o = options();
  bool changed = false;
  TVirtualTreeModel* m = ResultTree->Model();
  for (TVirtualNode* n : sel) {
    const TTreeData_InternetCleaner* r = Rec(n);
    if (!r || r->IsHeader || r->ObjectType != bo_Cookie || r->CookieHost.isEmpty())
      continue;
    QString s = r->CookieHost;
    const int at = int(s.indexOf(u'@'));
    if (at >= 0)
      s = s.mid(at + 1);
    if (s.endsWith(u'\\'))
      s.chop(1);
    if (s.endsWith(u'/'))
      s.chop(1);
    s = s.trimmed();
    const QString u = s.toUpper();
    const QStringList& trust = IC->LIST_COOKIES_TRUST;
    if (!std::binary_search(trust.cbegin(), trust.cend(), u) &&
        !std::binary_search(trust.cbegin(), trust.cend(), u"WWW."_s + u)) {
      IC->Add_to_TrustedCookies({u});
      if (o)
        o->ListBox_Cookies->addItem(s);
      changed = true;
    }
    // The row is unticked even if its site was trusted already. The kind row above it becomes
    // mixed; the root is left alone.
    m->SetCheckStateDirect(n, TCheckState::csUncheckedNormal);
    if (n->parent && n->parent != m->RootNode())
      m->SetCheckStateDirect(n->parent, TCheckState::csMixedNormal);
  }
  if (changed && o)
    o->SAVE_OPTIONS();
  // Takes care of the rows that were not selected but belong to a site that has just become
  // trusted.
  IC->Uncheck_Safe_Cookies_inTree();
  ResultTree->viewport()->update();
  Refresh_Status();
}

void TForm_IC::QuibButton_Options_SafeWebSitesClick() {
  // The dialog reads the cookies of the browsers, so running ones are offered for ending here too.
  Check_Running_Browsers(IC.get(), nullptr);
  TOptionsControls* o = options();
  QStringList hosts;
  for (int i = 0; o && i < o->ListBox_Cookies->count(); ++i)
    hosts << o->ListBox_Cookies->item(i)->text();
  // Cancelling leaves hosts, the options and the engine's list as they were.
  if (!TForm_IC_SafeSites::Edit(this, hosts))
    return;
  if (o) {
    o->ListBox_Cookies->clear();
    o->ListBox_Cookies->addItems(hosts);
    o->SAVE_OPTIONS();
  }
  // Replaces the engine's list instead of adding to it, so a site removed in the dialog loses its
  // trust at once.
  IC->LIST_COOKIES_TRUST.clear();
  IC->Add_to_TrustedCookies(hosts);
  IC->Uncheck_Safe_Cookies_inTree();
  ResultTree->viewport()->update();
  Refresh_Status();
}

bool TForm_IC::Write_IC_Report(const QString& FileName, TVirtualTree* Tree, bool found) {
  // Deleted before the check for an empty tree, so that no report from an earlier run is left
  // behind when there is nothing to write.
  if (win::FileExists(FileName))
    win::DeleteFileW(FileName);
  TVirtualTreeModel* m = Tree->Model();
  if (m->RootNodeCount() == 0)
    return false;
  QStringList lines;
  lines << u"Report created: "_s + QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
  lines << (found ? u"Items found: "_s + QString::number(CurrentStatus.Found_Objects)
                  : u"Items deleted: "_s + QString::number(CurrentStatus.Deleted_Objects));
  lines << QString();
  int position = 0;
  for (TVirtualNode* n : m->AllNodes()) {
    // Headers take a number too, though they get no line. With a browser row and a kind row in
    // front, the first object is "#0003", and gaps mark the headers in between. Numbers above 9999
    // are written in full.
    ++position;
    const TTreeData_InternetCleaner* r = Rec(n);
    if (!r || r->IsHeader)
      continue;
    lines << u"#"_s + QString::number(position).rightJustified(4, u'0') + u' ' + r->EntryText + u' ' + r->LocationText;
  }
  const QString text = lines.join(u"\r\n"_s) + u"\r\n"_s;
  // ANSI while every host and path fits the code page, else UTF-8 with a mark.
  QByteArray bytes = platform::Locale::unicodeToAnsi(text);
  // A character missing from the code page comes back changed, so comparing the round trip with
  // the original shows whether anything was lost.
  if (platform::Locale::ansiToUnicode(bytes) != text)
    bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  return platform::FileOps::writeAll(FileName, bytes);
}
