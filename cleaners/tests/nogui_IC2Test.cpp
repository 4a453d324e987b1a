// The internet cleaner's engine on hand-written profiles: cookie hosts and the safe list,
// counting, where each browser's profiles are searched and what is left alone.
#include "cleaners/internet/nogui_IC2.h"
#include "cleaners/internet/nogui_IC2_FireFox.h"
#include "cleaners/tests/InternetCleanerTestKit.h"
#include "platform/tests/HeldFile.h"
#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/nogui_Backups.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_REG.h"
#include "tests/testkit/PrintQt.h"
#include "tests/testkit/TestMachine.h"
#include "platform/MachineProcesses.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;
using namespace ictest;
using nogui_IC2::Rec;

namespace {

// The three fixture classes add nothing to ICTest. They only give each group of tests a name of
// its own, so that a group can be run by itself, while the helpers all come from the base class.
class InternetCleanerHosts : public ICTest {};
class InternetCleanerCount : public ICTest {};

// The host is cut out of a storage path by the naming each browser uses. Chromium puts it between
// "https_" or "http_" and "_0.indexeddb", Firefox after "https+++" up to the next backslash.
// Internet Explorer's "example[1].xml" loses the counter and the extension and gains ".com", so
// "news.site[2].XML" gives "news.site.com". A plain bo_Cookie entry comes back as it went in, even
// when it looks like a path.
TEST_F(InternetCleanerHosts, FinalCookieHostOfPathsAndHosts) {
  TVirtualTreeModel tree;
  TInternetCleaner2 ic(&tree);
  struct Case {
    TBrowserType b;
    TObjectType k;
    QString in;
    QString out;
  } cases[] = {
      {bt_Chrome, bo_CookieHTML5, u"C:\\u\\Default\\IndexedDB\\https_www.example.com_0.indexeddb.leveldb"_s,
       u"www.example.com"_s},
      {bt_Chrome, bo_CookieHTML5, u"C:\\u\\IndexedDB\\http_shop.test_0.indexeddb.blob"_s, u"shop.test"_s},
      {bt_FireFox, bo_CookieHTML5, u"C:\\p\\storage\\default\\https+++mail.example.org\\"_s, u"mail.example.org"_s},
      {bt_FireFox, bo_CookieHTML5, u"C:\\p\\storage\\default\\https+++bücher.de\\idb\\x"_s, u"bücher.de"_s},
      {bt_ie, bo_CookieHTML5, u"C:\\DOMStore\\ABC\\example[1].xml"_s, u"example.com"_s},
      {bt_ie, bo_CookieHTML5, u"C:\\DOMStore\\ABC\\news.site[2].XML"_s, u"news.site.com"_s},
      {bt_Chrome, bo_Cookie, u"example.com"_s, u"example.com"_s},
      {bt_Chrome, bo_Cookie, u"C:\\no\\scheme\\here"_s, u"C:\\no\\scheme\\here"_s},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ic.Get_Final_Cookie(c.b, c.k, c.in), c.out) << c.in.toStdString();
}

// Cache rows of bt_ie and bt_opera get the index of their extension in the engine's list, the
// other rows get -1. Extensions are lower-cased and listed once, in the order they are met:
// "page.HTM" opens slot 0, "style.css" slot 1, and "other.htm" finds slot 0 again.
TEST_F(InternetCleanerHosts, FileTypeIconsOnlyForRowsThatShowNoBrowserIcon) {
  TVirtualTreeModel tree;
  TInternetCleaner2 ic(&tree);
  struct Case {
    TBrowserType b;
    TObjectType k;
    QString entry;
    int index;
  } cases[] = {
      {bt_ie, bo_Cache, u"page.HTM"_s, 0},       {bt_opera, bo_Cache, u"style.css"_s, 1},
      {bt_ie, bo_Cache, u"other.htm"_s, 0},      {bt_ie, bo_Session, u"session.dat"_s, -1},
      {bt_ie, bo_Other, u"index.dat"_s, -1},     {bt_Chrome, bo_Cache, u"f_000001.bin"_s, -1},
      {bt_FireFox, bo_Cache, u"entry.tmp"_s, -1}, {bt_EdgeChrome, bo_Cache, u"noextension"_s, -1},
  };
  // The header's text has an extension too, so a pass that forgot to leave headers out would add
  // "xy"-like entries to the list and give the header an index.
  TTreeData_InternetCleaner header;
  header.IsHeader = true;
  header.EntryText = u"x.y"_s;
  tree.AddChild(nullptr, header);
  for (const Case& c : cases) {
    TTreeData_InternetCleaner r;
    r.BrowserType = c.b;
    r.ObjectType = c.k;
    r.EntryText = c.entry;
    // 5 is an index no case expects, so a row the pass skips without writing -1 would fail the
    // check.
    r.ImageIndex = 5;
    tree.AddChild(nullptr, r);
  }
  ic.Add_Images_To_ImagelistInternal_afterSearch();
  EXPECT_EQ(ic.FImageList_internal, (QStringList{u"htm"_s, u"css"_s}));
  EXPECT_EQ(Rec(tree.RootNode()->children[0].get())->ImageIndex, -1);
  // The header was added first and is child 0, so case i is found at child i + 1.
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Rec(tree.RootNode()->children[i + 1].get())->ImageIndex, cases[i].index) << cases[i].entry.toStdString();
}

TEST_F(InternetCleanerHosts, TrustedCookieMatchesHostsAndMasks) {
  TVirtualTreeModel tree;
  TInternetCleaner2 ic(&tree);
  ic.Add_to_TrustedCookies({u"example.com"_s, u"*.bank.test"_s, u"bücher.de"_s, u"example.com"_s});
  // Four entries go in and three stay, because the second "example.com" is dropped as a duplicate.
  EXPECT_EQ(ic.LIST_COOKIES_TRUST.size(), 3);
  struct Case {
    QString host;
    bool trusted;
  } cases[] = {
      {u"example.com"_s, true},      {u"www.example.com"_s, true},  {u".example.com"_s, true},
      {u" EXAMPLE.COM/ "_s, true},   {u"mail.example.com"_s, false}, {u"a.bank.test"_s, true},
      {u"x.y.bank.test"_s, true},    {u"bank.test"_s, false},       {u"www.bank.test"_s, false},
      {u"BÜCHER.DE"_s, true},        {u"notexample.com"_s, false},  {u""_s, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ic.is_TrustedCookie(c.host), c.trusted) << c.host.toStdString();
}

// Count_Objects returns the number of rows and hands back the checked ones and their bytes through
// its last two arguments. bt_Any gives zero there, while Count_Objects_without_Headers does accept
// bt_Any.
TEST_F(InternetCleanerCount, AnyBrowserCountsNothingAndKindHeadersCountTheirChildren) {
  TVirtualTreeModel tree;
  TInternetCleaner2 ic(&tree);
  nogui_IC2::Create_Headers(&tree, true);
  // The row is put under the header its kind belongs to, not under one of its own kind:
  // HeaderKindOf decides where a bo_CookieHTML5 row goes. The headers must already be in the tree
  // when this runs, since the parent is looked up among them.
  auto add = [&](TBrowserType b, TObjectType k, qint64 size, bool checked) {
    TTreeData_InternetCleaner r;
    r.BrowserType = b;
    r.ObjectType = k;
    r.Size = size;
    r.FullPath = u"C:\\x"_s;
    TVirtualNode* n = ic.Add_Row(TInternetCleaner2::Find_RootNode_ForBrowser(&tree, b, TInternetCleaner2::HeaderKindOf(k)), r);
    n->checkState = checked ? TCheckState::csCheckedNormal : TCheckState::csUncheckedNormal;
  };
  add(bt_Chrome, bo_Cache, 100, true);
  add(bt_Chrome, bo_Cache, 50, false);
  add(bt_Chrome, bo_CookieHTML5, 7, true);
  add(bt_FireFox, bo_Cache, 1000, true);
  // Both start at 99 so that the zeros expected below prove the call writes its results even when
  // it counts nothing.
  quint32 checked = 99;
  qint64 bytes = 99;
  EXPECT_EQ(ic.Count_Objects(nullptr, bt_Any, bo_Any, checked, bytes), 0);
  EXPECT_EQ(checked, 0u);
  EXPECT_EQ(bytes, 0);
  // All three Chrome rows are counted, but only the two checked ones add their bytes: 100 + 7 =
  // 107. The unchecked 50 stays out, and so does Firefox's 1000.
  EXPECT_EQ(ic.Count_Objects(nullptr, bt_Chrome, bo_Any, checked, bytes), 3);
  EXPECT_EQ(checked, 2u);
  EXPECT_EQ(bytes, 107);
  // Passing a header as the first argument limits the count to the rows below it: two cache rows,
  // of which only the checked one gives its 100 bytes.
  TVirtualNode* cache = TInternetCleaner2::Find_RootNode_ForBrowser(&tree, bt_Chrome, bo_Cache);
  EXPECT_EQ(ic.Count_Objects(cache, bt_Chrome, bo_Any, checked, bytes), 2);
  EXPECT_EQ(bytes, 100);
  quint32 total = 0;
  // The same two rows are now summed whatever their check state, 100 + 50 = 150.
  EXPECT_EQ(ic.Count_Objects_IgnoreChecked(cache, bt_Chrome, bo_Any, total, bytes), 2);
  EXPECT_EQ(bytes, 150);
  // With true only checked rows count, so three of the four rows in the tree remain: 100, 7 and
  // 1000 bytes. The headers themselves are not among them.
  EXPECT_EQ(TInternetCleaner2::Count_Objects_without_Headers(&tree, bt_Any, true), 3u);
  EXPECT_EQ(TInternetCleaner2::Count_Objects_without_Headers(&tree, bt_FireFox, false), 1u);
}

class InternetCleanerSearch : public ICTest {};

// Without the flag only "Default" is searched, with it the numbered profiles as well. "Profile 50"
// lies beyond the last number tried and must stay out in both runs.
TEST_F(InternetCleanerSearch, ChromeProfilesFollowTheFlagAndStopAt49) {
  const QString ud = local() + u"Google\\Chrome\\User Data\\"_s;
  // Each cache file ends in the last letter of its profile's name, so an entry tells where it was
  // found: "Default" gives "data_t", "Profile 3" gives "data_3", and a "data_0" would betray
  // "Profile 50".
  for (const QString& p : {u"Default"_s, u"Profile 1"_s, u"Profile 3"_s, u"Profile 50"_s})
    file(ud + p + u"\\Cache\\data_"_s + p.right(1));
  search(bt_Chrome, bo_Cache);
  EXPECT_EQ(entries(), QStringList{u"data_t"_s});
  engine().FLAG_SEARCH_PROFILES_CHROME = true;
  search(bt_Chrome, bo_Cache);
  QStringList e = entries();
  // The order in which profiles are visited is not part of what is tested, so the names are sorted
  // before they are compared.
  e.sort();
  EXPECT_EQ(e, (QStringList{u"data_1"_s, u"data_3"_s, u"data_t"_s}));
  // Edge Chromium has a flag of its own.
  const QString edge = local() + u"Microsoft\\Edge\\User Data\\"_s;
  // Chrome's flag is still on at this point. The first Edge search nevertheless finds only "e0",
  // which shows that the two flags do not influence each other.
  file(edge + u"Default\\Cache\\e0"_s);
  file(edge + u"Profile 2\\Cache\\e2"_s);
  search(bt_EdgeChrome, bo_Cache);
  EXPECT_EQ(entries(), QStringList{u"e0"_s});
  engine().FLAG_SEARCH_PROFILES_EDGECHROME = true;
  search(bt_EdgeChrome, bo_Cache);
  EXPECT_EQ(entries().size(), 2);
}

// A file another program holds when the search looks at it is not listed, and is said as kept
// (in use) with its bytes, not dropped without a word.
TEST_F(InternetCleanerSearch, AFileHeldAtSearchTimeIsSaidAsKept) {
  const QString profile = local() + u"Google\\Chrome\\User Data\\Default\\"_s;
  file(profile + u"DownloadMetaData"_s, "12345");
  {
    // The file is held only until this block closes. The search and the checks on SearchKept have
    // to stay inside it, and the search that expects the file back has to come after it.
    testhelpers::HeldFile held(host(profile + u"DownloadMetaData"_s));
    // If the file could not be held, the search would rightly list it and the checks below would
    // mean nothing, so the test ends here.
    ASSERT_TRUE(held.holding());
    search(bt_Chrome, bo_DownloadHistory);
    EXPECT_TRUE(entries().isEmpty());
    // This has to be an ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(engine().SearchKept.keptCount(), 1);
    const StepOutcome::Reason& kept = engine().SearchKept.keeps().first();
    EXPECT_EQ(kept.said, StepOutcome::Said::InUse);
    ASSERT_EQ(kept.items.size(), 1);
    EXPECT_EQ(kept.items.first().compare(profile + u"DownloadMetaData"_s, Qt::CaseInsensitive), 0) << kept.items.first().toStdString();
    // The file was written with "12345", which is five bytes. The size is reported although the
    // file could not be listed.
    EXPECT_EQ(kept.bytes, 5);
  }
  // Let go, it is listed again and nothing is kept.
  search(bt_Chrome, bo_DownloadHistory);
  EXPECT_EQ(entries(), QStringList{u"DownloadMetaData"_s});
  EXPECT_EQ(engine().SearchKept.keptCount(), 0);
}

// Opera's files may lie in the local or the roaming folder, directly in it or in a "Default" below
// it, and all four places count. Every cache file has a name of its own, so a place that is missed
// or read twice shows in the sorted list.
TEST_F(InternetCleanerSearch, OperaFourFoldersAndHistoryOfDefaultAsOpera2024) {
  const QString L = local() + u"Opera Software\\Opera Stable\\"_s;
  const QString R = roaming() + u"Opera Software\\Opera Stable\\"_s;
  file(L + u"Cache\\l"_s);
  file(L + u"Default\\Cache\\ld"_s);
  file(R + u"Cache\\r"_s);
  file(R + u"Default\\Cache\\rd"_s);
  file(R + u"History"_s, "h1");
  file(R + u"Default\\History"_s, "h2");
  file(R + u"Current Session"_s);
  file(R + u"Default\\Current Session"_s);
  search(bt_opera, bo_Any);
  QStringList cache;
  // A search for bo_Any also brings the history and session rows, so the cache rows are picked out
  // by their kind.
  for (TVirtualNode* n : rows())
    if (Rec(n)->ObjectType == bo_Cache)
      cache << Rec(n)->EntryText;
  cache.sort();
  EXPECT_EQ(cache, (QStringList{u"l"_s, u"ld"_s, u"r"_s, u"rd"_s}));
  // Both history rows stand under the one bt_opera header, although one of them carries
  // bt_Opera2024 as its browser. Code that looks for the header of such a row has to ask for
  // bt_opera.
  TVirtualNode* historyHeader = TInternetCleaner2::Find_RootNode_ForBrowser(&results, bt_opera, bo_History);
  ASSERT_NE(historyHeader, nullptr);
  QList<TBrowserType> historyBrowsers;
  for (const auto& c : historyHeader->children)
    historyBrowsers << Rec(c.get())->BrowserType;
  EXPECT_TRUE(historyBrowsers.contains(bt_opera));
  EXPECT_TRUE(historyBrowsers.contains(bt_Opera2024));
  TVirtualNode* session = TInternetCleaner2::Find_RootNode_ForBrowser(&results, bt_opera, bo_Session);
  // One "Current Session" comes from the roaming folder itself and one from its "Default".
  EXPECT_EQ(session->children.size(), 2u);
}

// Storage of extensions is told by the scheme in the folder name, "chrome-extension" or
// "moz-extension", whatever its case, and Firefox's own add-on site is left out by host. Three
// ordinary sites remain, one row each, among them one under "temporary" whose scheme is written in
// capitals.
TEST_F(InternetCleanerSearch, ExtensionAndAddonStorageAreNeverListed) {
  const QString P = local() + u"Google\\Chrome\\User Data\\Default\\"_s;
  file(P + u"IndexedDB\\https_site.example_0.indexeddb.leveldb\\000003.log"_s);
  file(P + u"IndexedDB\\chrome-extension_abcdef_0.indexeddb.leveldb\\000003.log"_s);
  file(P + u"IndexedDB\\CHROME-EXTENSION_zz_0.indexeddb.blob\\1"_s);
  const QString F = roaming() + u"Mozilla\\Firefox\\Profiles\\abc.default\\"_s;
  file(F + u"storage\\default\\https+++news.example\\ls\\data.sqlite"_s);
  file(F + u"storage\\default\\moz-extension+++1234\\idb\\x.sqlite"_s);
  file(F + u"storage\\default\\https+++addons.mozilla.org\\ls\\data.sqlite"_s);
  file(F + u"storage\\temporary\\HTTP+++old.example\\cache\\y"_s);
  // One search over bt_Any collects the sites of both browsers, so a leak from either one would
  // show in the same list.
  search(bt_Any, bo_Cookie);
  QStringList hosts;
  for (TVirtualNode* n : rows())
    hosts << Rec(n)->CookieHost;
  hosts.sort();
  EXPECT_EQ(hosts, (QStringList{u"news.example"_s, u"old.example"_s, u"site.example"_s}));
}

// The storage's bookkeeping database names every site with storage: it goes with the site data
// once some site's storage is listed (the browser builds it anew), not when every site with
// storage is a safe one, and Chromium's stays while storage kept in buckets of their own hangs
// on the numbers it gives.
TEST_F(InternetCleanerSearch, StorageBookkeepingGoesWithTheSitesStorage) {
  const QString F = roaming() + u"Mozilla\\Firefox\\Profiles\\abc.default\\"_s;
  const QString P = local() + u"Google\\Chrome\\User Data\\Default\\"_s;
  struct Case {
    const char* what;
    TBrowserType browser;
    QStringList files;
    // This is the bookkeeping database whose row is looked for, and "listed" says whether the
    // first search must show it.
    QString book;
    bool listed;
  } cases[] = {
      {"a site's storage", bt_FireFox, {F + u"storage\\default\\http+++gone.example\\ls\\data.sqlite"_s},
       F + u"storage.sqlite"_s, true},
      {"a temporary site's storage", bt_FireFox, {F + u"storage\\temporary\\http+++gone.example\\cache\\x"_s},
       F + u"storage.sqlite"_s, true},
      {"only a safe site's storage", bt_FireFox, {F + u"storage\\default\\http+++keep.example\\ls\\data.sqlite"_s},
       F + u"storage.sqlite"_s, false},
      {"no site's storage", bt_FireFox, {F + u"storage\\permanent\\chrome\\idb\\1.sqlite"_s},
       F + u"storage.sqlite"_s, false},
      {"a site's database", bt_Chrome, {P + u"IndexedDB\\http_gone.example_0.indexeddb.leveldb\\000003.log"_s},
       P + u"WebStorage\\QuotaManager"_s, true},
      {"only a safe site's database", bt_Chrome,
       {P + u"IndexedDB\\http_keep.example_0.indexeddb.leveldb\\000003.log"_s}, P + u"WebStorage\\QuotaManager"_s, false},
      {"a site's database and a bucket", bt_Chrome,
       {P + u"IndexedDB\\http_gone.example_0.indexeddb.leveldb\\000003.log"_s,
        P + u"WebStorage\\2\\CacheStorage\\index"_s},
       P + u"WebStorage\\QuotaManager"_s, false},
  };
  folder(F);
  folder(P);
  engine().Add_to_TrustedCookies({u"keep.example"_s});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& f : c.files)
      file(f);
    // The bookkeeping file is made as a real SQLite database with a table in it, so its absence
    // from the results can't be blamed on a broken file.
    Sql(host(c.book), {u"CREATE TABLE t(x)"_s});
    // The profile folder is spelled as the engine finds it ("default" for "Default").
    const auto isBook = [&](const TTreeData_InternetCleaner& r) {
      return r.FullPath.compare(c.book, Qt::CaseInsensitive) == 0;
    };
    search(c.browser, bo_Cookie);
    const TVirtualNode* book = rowWhere(isBook);
    EXPECT_EQ(book != nullptr, c.listed);
    if (book)
      EXPECT_EQ(Rec(book)->ObjectType, bo_CookieHTML5);
    // When the options leave site data alone, the bookkeeping must disappear from the results as
    // well, even in the cases where the search before has just listed it. The flag is put back for
    // the next case.
    engine().FLAG_IGNORE_WEBSITEDATA_COOKIES = true;
    search(c.browser, bo_Cookie);
    EXPECT_EQ(rowWhere(isBook), nullptr);
    engine().FLAG_IGNORE_WEBSITEDATA_COOKIES = false;
    // Both profiles are wiped after each case. Otherwise "gone.example" from the first case would
    // still be there in the third, and the database would be listed although that case has only a
    // safe site.
    QDir(host(F)).removeRecursively();
    QDir(host(P)).removeRecursively();
  }
}

TEST_F(InternetCleanerSearch, CookiesOfTrustedSitesAreNotListedAndDotsAreCut) {
  const QString P = local() + u"Google\\Chrome\\User Data\\Default\\"_s;
  chromiumCookies(P + u"Network\\Cookies"_s, {{u".example.com"_s, u"sid"_s, u""_s, 13300000000000001},
                                              {u"keep.example"_s, u"a"_s, u""_s, 13300000000000002},
                                              {u"www.keep.example"_s, u"b"_s, u""_s, 13300000000000003},
                                              {u"bücher.de"_s, u"k"_s, u""_s, 13300000000000004}});
  file(P + u"IndexedDB\\https_keep.example_0.indexeddb.leveldb\\1.log"_s);
  engine().Add_to_TrustedCookies({u"keep.example"_s});
  search(bt_Chrome, bo_Cookie);
  QStringList hosts;
  for (TVirtualNode* n : rows())
    hosts << Rec(n)->LocationText;
  hosts.sort();
  EXPECT_EQ(hosts, (QStringList{u"bücher.de"_s, u"example.com"_s}));
  TVirtualNode* first = rowWhere([](const auto& r) { return r.LocationText == u"example.com"_s; });
  ASSERT_NE(first, nullptr);
  // The size is worked out from the row's contents, not from the file: 11 characters of host
  // without the dot, 3 for "sid", 0 for the empty value and a fixed 21, which makes 35.
  EXPECT_EQ(Rec(first)->Size, QString(u"example.com"_s).size() + 3 + 0 + 21);
  EXPECT_EQ(Rec(first)->EntryText, u"sid"_s);  // the cookie's name, not its creation time
  // Site data of a safe site is listed once the site data option says not to keep it.
  engine().FLAG_TRUST_WEBSITEDATA = false;
  // Only the site data check changes with this flag. The safe list itself is left as it was, and
  // the IndexedDB row of "keep.example" now appears.
  search(bt_Chrome, bo_Cookie);
  EXPECT_NE(rowWhere([](const auto& r) { return r.ObjectType == bo_CookieHTML5; }), nullptr);
}

// A cookie database the engine can't use gives no rows and stops nothing. The four kinds are: no
// database at all, a real one cut short, a "cookies" table without the expected columns, and a
// database without that table.
TEST_F(InternetCleanerSearch, BrokenDatabasesGiveNoRows) {
  const QString P = local() + u"Google\\Chrome\\User Data\\"_s;
  struct Case {
    QString profile;
    std::function<void(const QString&)> make;
  } cases[] = {
      {u"Profile 1"_s, [&](const QString& p) { file(p, QByteArray(4096, 'Z')); }},
      {u"Profile 2"_s, [&](const QString& p) {
         chromiumCookies(p, {{u"a.example"_s, u"n"_s, u""_s, 1}});
         QFile f(host(p));
         // ReadWrite keeps the contents, where WriteOnly would empty the file. The resize then
         // leaves the first 100 bytes, which is the length of SQLite's file header, so the file
         // still starts like a database but has no usable pages.
         f.open(QIODevice::ReadWrite);
         f.resize(100);
       }},
      {u"Profile 3"_s, [&](const QString& p) { Sql(host(p), {u"CREATE TABLE cookies(x)"_s, u"INSERT INTO cookies VALUES(1)"_s}); }},
      {u"Profile 4"_s, [&](const QString& p) { Sql(host(p), {u"CREATE TABLE other(x)"_s}); }},
  };
  for (const Case& c : cases)
    c.make(P + c.profile + u"\\Network\\Cookies"_s);
  folder(P + u"Default"_s);
  // The broken files lie in numbered profiles, which are searched only with this flag. Without it
  // the test would pass without opening one of them.
  engine().FLAG_SEARCH_PROFILES_CHROME = true;
  search(bt_Chrome, bo_Cookie);
  EXPECT_TRUE(rows().empty());
}

// A table is shown as one row that carries the number of its entries, so 1000 history entries make
// a single line and not a thousand.
TEST_F(InternetCleanerSearch, FirefoxTablesBecomeOneRowEachAndEmptyTablesNone) {
  const QString F = roaming() + u"Mozilla\\Firefox\\Profiles\\abc.default-release\\"_s;
  firefoxPlaces(F + u"places.sqlite"_s, 1000, 0, 2);
  search(bt_FireFox, bo_History);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(Rec(rows()[0])->LocationText, u"1000 "_s + ProjectMessages::MESSAGE_IC_HISTORYITEMS);
  search(bt_FireFox, bo_DownloadHistory);
  ASSERT_EQ(rows().size(), 1u);
  // DBTable names the table inside "places.sqlite" that the row stands for. History and downloads
  // share that file, so the path alone can't tell them apart.
  EXPECT_EQ(Rec(rows()[0])->DBTable, u"moz_annos"_s);
}

// The -wal and -shm files belong to a live SQLite database and are useless or harmful to remove
// alone. A journal is hot when its header is still filled in, because SQLite may need it to roll
// the database back, so "History-journal" is left out. The zeroed and the empty journal hold
// nothing to roll back and are listed.
TEST_F(InternetCleanerSearch, WalShmAndHotJournalsAreNeverListed) {
  const QString F = roaming() + u"Mozilla\\Firefox\\Profiles\\abc.default\\"_s;
  file(F + u"formhistory.sqlite"_s, "SQLite format 3");
  file(F + u"places.sqlite-wal"_s, "wal");
  file(F + u"places.sqlite-shm"_s, "shm");
  const QString ud = local() + u"Google\\Chrome\\User Data\\"_s;
  folder(ud + u"Default"_s);
  file(ud + u"Default\\History-journal"_s, QByteArray::fromHex("d9d505f920a163d7") + QByteArray(100, '\1'));
  file(ud + u"Default\\Cookies-journal"_s, QByteArray(512, '\0'));
  file(ud + u"Default\\Favicons-journal"_s, QByteArray());
  search(bt_Any, bo_Any);
  QStringList e = entries();
  e.sort();
  EXPECT_EQ(e, (QStringList{u"Cookies-journal"_s, u"Favicons-journal"_s, u"formhistory.sqlite"_s}));
}

// The folder named in "prefs.js" is taken only when it is a full path on a drive the test machine
// has. A relative path, the drive Z: and another setting with the same value give an empty result,
// and so does the right setting placed behind 4 MiB of blanks.
TEST_F(InternetCleanerSearch, PrefsCacheFolderOnlyInsideTheMachine) {
  const QString F = roaming() + u"Mozilla\\Firefox\\Profiles\\abc.default\\"_s;
  file(u"C:\\MovedCache\\Cache\\entry1"_s);
  struct Case {
    QByteArray prefs;
    bool found;
  } cases[] = {
      {"user_pref(\"browser.cache.disk.parent_directory\", \"C:\\\\MovedCache\");\n", true},
      {"user_pref(\"browser.cache.disk.parent_directory\", \"MovedCache\");\n", false},
      {"user_pref(\"browser.cache.disk.parent_directory\", \"Z:\\\\tmp\");\n", false},
      {"user_pref(\"browser.other\", \"C:\\\\MovedCache\");\n", false},
      {QByteArray(4 * 1024 * 1024, ' ') + "\nuser_pref(\"browser.cache.disk.parent_directory\", \"C:\\\\MovedCache\");\n",
       false},
  };
  for (const Case& c : cases) {
    file(F + u"prefs.js"_s, c.prefs);
    const QString got = nogui_IC2_FireFox::FireFox_CustomCacheFolder(F + u"prefs.js"_s);
    EXPECT_EQ(!got.isEmpty(), c.found) << c.prefs.left(80).toStdString();
  }
  // The loop leaves its last, rejected file behind, so the accepted one is written again before
  // the search. The engine then looks in "Cache" below the folder the setting names and finds
  // "entry1".
  file(F + u"prefs.js"_s, cases[0].prefs);
  search(bt_FireFox, bo_Cache);
  EXPECT_EQ(entries(), QStringList{u"entry1"_s});
}

// Another user's files are reached by pointing the engine's paths at that user, searching, and
// pointing them back. The list of users leaves out the current one and "Default User", and the
// folder "Default" further down Chrome's path has to survive the change of user name.
TEST_F(InternetCleanerSearch, OtherUsersPassReplacesOnlyTheFirstUserFolder) {
  file(u"C:\\Users\\anna\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Cache\\anna1"_s);
  file(u"C:\\Users\\Default User\\AppData\\Local\\Google\\Chrome\\User Data\\Default\\Cache\\nope"_s);
  TInternetCleaner2& e = engine();
  EXPECT_TRUE(e.FUserFolders.contains(u"anna"_s));
  EXPECT_FALSE(e.FUserFolders.contains(u"Default User"_s));
  EXPECT_FALSE(e.FUserFolders.contains(e.FCurrentUser));
  // Search is called directly here, because the paths must stay on the other user while it runs,
  // so the results are emptied and given their headers by hand.
  results.Clear();
  nogui_IC2::Create_Headers(&results, true);
  e.Get_LocalPaths_forUser(u"anna"_s);
  EXPECT_EQ(e.FUserDataPath_Local, u"C:\\Users\\anna\\AppData\\Local\\"_s);
  e.Search(nullptr, bt_Chrome, bo_Cache);
  // An empty name brings back the current user's paths. This has to follow the search, and the
  // last check makes sure that nothing of "anna" stays in the engine for later searches.
  e.Get_LocalPaths_forUser(QString());
  EXPECT_EQ(entries(), QStringList{u"anna1"_s});
  EXPECT_EQ(e.FUserDataPath_Local, local());
}

TEST_F(InternetCleanerSearch, TypedAddressesFromTheUsersHive) {
  // The key does not exist yet, and a missing key must give no row instead of one that says "0
  // URLs".
  search(bt_ie, bo_History);
  EXPECT_TRUE(rows().empty());
  win::HKEY root = win::HKEY_CURRENT_USER;
  const QString key = u"Software\\Microsoft\\Internet Explorer\\TypedURLs"_s;
  quib_REG::Reg_WriteString(root, key, u"url1"_s, u"http://a.example/"_s);
  quib_REG::Reg_WriteString(root, key, u"url2"_s, u"http://b.example/"_s);
  search(bt_ie, bo_History);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(Rec(rows()[0])->EntryText, u"2 URLs"_s);
  // Both values together make one row. Its 42 bytes match 4 characters of value name plus 17 of
  // address, taken twice.
  EXPECT_EQ(Rec(rows()[0])->Size, 42);
  // Registry values go only into a backup: without one nothing is deleted.
  engine().DeleteChecked(nullptr, bt_Any, bo_Any);
  EXPECT_TRUE(engine().BackupRefused);
  // The row counts as skipped, not as refused, the registry keeps both values and the row is not
  // marked as deleted, so it can still be deleted by a second call once a backup file is set.
  EXPECT_EQ(engine().DeleteOutcome.skippedCount(), 1);
  EXPECT_FALSE(engine().DeleteOutcome.anyRefused());
  EXPECT_EQ(quib_REG::Reg_CountValues(root, key), 2u);
  EXPECT_FALSE(Rec(rows()[0])->Deleted);

  // With a backup file named, the same rows are deleted without a new search. Backup_UpdateInfo
  // runs after the deletion and before the store is read, so that the backup's entry can describe
  // what went into it.
  engine().BackupFile =
      Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + u"\\Backups"_s, u"IC"_s);
  engine().DeleteChecked(nullptr, bt_Any, bo_Any);
  Backup_Registry::Backup_UpdateInfo(engine().BackupFile);
  EXPECT_FALSE(engine().BackupRefused);
  EXPECT_EQ(quib_REG::Reg_CountValues(root, key), 0u);
  EXPECT_TRUE(Rec(rows()[0])->Deleted);
  TBackups store;
  store.Read_Backups();
  ASSERT_EQ(store.RowCount(), 1);
  EXPECT_EQ(store.Row(0).Modul, u"IC"_s);
  EXPECT_EQ(TBackups::ActionText(store.Row(0)),
            ProjectMessages::Counted(ProjectMessages::MESSAGE_IC_TYPEDURLS_TEXT, 2));
  // Deleting is only half of the promise: restoring the backup has to bring the value back under
  // its old name with its old text.
  store.SetSelected(0, true);
  ASSERT_TRUE(store.Restore_Selected());
  EXPECT_EQ(quib_REG::Reg_ReadString(root, key, u"url2"_s), u"http://b.example/"_s);
}

// The old Edge keeps its cache in container folders with names like "#!001". A folder beside them
// without such a name is not searched, so "ignored.htm" must not turn up even though the path
// below it is the same.
TEST_F(InternetCleanerSearch, LegacyEdgeRowsStandUnderItsOwnHeaders) {
  const QString A = local() + u"Packages\\Microsoft.MicrosoftEdge_8wekyb3d8bbwe\\AC\\"_s;
  file(A + u"#!001\\MicrosoftEdge\\Cache\\X1\\page.htm"_s);
  file(A + u"nocontainer\\MicrosoftEdge\\Cache\\ignored.htm"_s);
  search(bt_Edge, bo_Cache);
  EXPECT_EQ(entries(), QStringList{u"page.htm"_s});
  TVirtualNode* header = TInternetCleaner2::Find_RootNode_ForBrowser(&results, bt_Edge, bo_Cache);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->children.size(), 1u);
}

// Chromium keeps every site's local storage in one LevelDB store per profile, for Chrome, Edge
// and Opera alike. It goes whole with the site data, and stays whole when a safe site's data is
// in it, or, while the safe list is in force, when whose data it holds cannot be read.
TEST_F(InternetCleanerSearch, ChromiumLocalStorageGoesWholeUnlessASafeSiteIsInIt) {
  // The two arrays run in step: stores[i] is the local storage of browsers[i]. Opera's lies under
  // the roaming folder, the other two under the local one.
  const QString stores[] = {local() + u"Google\\Chrome\\User Data\\Default\\Local Storage\\leveldb\\"_s,
                            local() + u"Microsoft\\Edge\\User Data\\Default\\Local Storage\\leveldb\\"_s,
                            roaming() + u"Opera Software\\Opera Stable\\Default\\Local Storage\\leveldb\\"_s};
  const TBrowserType browsers[] = {bt_Chrome, bt_EdgeChrome, bt_opera};
  struct Case {
    const char* what;
    QStringList origins;
    QStringList safe;
    bool keepSafeSiteData;
    bool ignoreSiteData;
    bool unreadable;
    bool listed;
  } cases[] = {
      {"no safe site in it", {u"https://news.example"_s, u"http://zebra.test:8080"_s}, {u"keep.example"_s}, true,
       false, false, true},
      {"a safe site in it", {u"https://news.example"_s, u"https://www.keep.example"_s}, {u"keep.example"_s}, true,
       false, false, false},
      {"a safe site as the top-level site of a third party",
       {u"https://widget.example/^0https://keep.example"_s}, {u"keep.example"_s}, true, false, false, false},
      {"a safe site by mask", {u"https://shop.keep.example"_s}, {u"*.keep.example"_s}, true, false, false, false},
      {"safe sites' site data not kept", {u"https://keep.example"_s}, {u"keep.example"_s}, false, false, false, true},
      {"unreadable while the safe list is in force", {u"https://news.example"_s}, {u"keep.example"_s}, true, false,
       true, false},
      {"unreadable, no safe site", {u"https://news.example"_s}, {}, true, false, true, true},
      {"site data left alone by the options", {u"https://news.example"_s}, {}, true, true, false, false},
  };
  for (const Case& c : cases) {
    for (const QString& store : stores) {
      // The store is built anew for each case. Origins of the case before, or its unreadable
      // "000005.ldb", would otherwise decide the result of this one.
      QDir(host(store)).removeRecursively();
      chromiumLocalStorage(store, c.origins);
      if (c.unreadable)
        file(store + u"000005.ldb"_s, QByteArray(300, 'Z'));
    }
    // The engine lives through all the cases, so the safe list is emptied first. A leftover
    // "keep.example" would turn the case without safe sites into one with the list in force.
    engine().LIST_COOKIES_TRUST.clear();
    engine().Add_to_TrustedCookies(c.safe);
    engine().FLAG_TRUST_WEBSITEDATA = c.keepSafeSiteData;
    engine().FLAG_IGNORE_WEBSITEDATA_COOKIES = c.ignoreSiteData;
    for (int i = 0; i < 3; ++i) {
      search(browsers[i], bo_Cookie);
      QStringList listed;
      for (TVirtualNode* n : rows()) {
        const TTreeData_InternetCleaner* r = Rec(n);
        EXPECT_EQ(r->ObjectType, bo_CookieHTML5) << c.what;
        // The rows are of kind bo_CookieHTML5 but stand under the browser's bo_Cookie header.
        EXPECT_EQ(n->parent, TInternetCleaner2::Find_RootNode_ForBrowser(&results, browsers[i], bo_Cookie)) << c.what;
        // The row names the folder without a closing backslash, so the last character of the
        // store's path is taken off before comparing.
        EXPECT_EQ(r->LocationText.compare(stores[i].chopped(1), Qt::CaseInsensitive), 0)
            << c.what << " " << r->LocationText.toStdString();
        listed << r->EntryText;
      }
      listed.sort();
      QStringList expected;
      // A listed store shows each of its files, the five that the helper writes and the extra one
      // in the unreadable cases. A store that is kept must show none, so the expected list stays
      // empty: a part of it would already be a failure.
      if (c.listed)
        expected = c.unreadable ? QStringList{u"000003.log"_s, u"000005.ldb"_s, u"CURRENT"_s, u"LOCK"_s, u"LOG"_s,
                                              u"MANIFEST-000001"_s}
                                : QStringList{u"000003.log"_s, u"CURRENT"_s, u"LOCK"_s, u"LOG"_s, u"MANIFEST-000001"_s};
      EXPECT_EQ(listed, expected) << c.what << " in " << stores[i].toStdString();
    }
  }
}

// The store goes with its every file when its browser is closed; a running browser keeps it.
TEST_F(InternetCleanerSearch, ChromiumLocalStorageIsDeletedOnlyWithItsBrowserClosed) {
  const QString P = local() + u"Google\\Chrome\\User Data\\Default\\"_s;
  const QString store = P + u"Local Storage\\leveldb\\"_s;
  chromiumLocalStorage(store, {u"https://news.example"_s});
  engine().Add_to_TrustedCookies({u"keep.example"_s});
  namespace MP = platform::MachineProcesses;
  // The process list is faked, so the outcome does not depend on a browser that happens to run on
  // the developer's machine.
  MP::setFakeProcesses(QList<MP::Process>{{101, 5, u"chrome.exe"_s}});
  search(bt_Chrome, bo_Cookie);
  EXPECT_TRUE(rows().empty());
  // The search found nothing while Chrome runs, so this call must leave the store's files alone
  // even though it is asked for every browser and kind.
  engine().DeleteChecked(nullptr, bt_Any, bo_Any);
  EXPECT_TRUE(exists(store + u"000003.log"_s));
  MP::setFakeProcesses(QList<MP::Process>{});
  // The rows of the first search are empty and don't fill up by themselves when the browser
  // closes, so a new search is needed before the deletion.
  search(bt_Chrome, bo_Cookie);
  EXPECT_EQ(rows().size(), 5u);
  engine().DeleteChecked(nullptr, bt_Any, bo_Any);
  // Hidden and system files are asked for too, so that a file left behind can't go unnoticed.
  EXPECT_TRUE(QDir(host(store)).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
      << QDir(host(store)).entryList(QDir::Files).join(u", "_s).toStdString();
}

// "Shortcuts" maps typed text to the addresses it led to, and the user data's
// "segmentation_platform\\ukm_db" keeps the addresses of the pages whose use the browser
// measures (it deletes them itself with its history): both go with the history of each Chromium
// browser, their journal or log with them.
TEST_F(InternetCleanerSearch, ChromiumShortcutsAndMeasuredAddressesGoWithTheHistory) {
  // Chrome and Edge keep the profile one level below the user data. For Opera both are the same
  // folder, which is why the two paths are given separately.
  struct Browser {
    TBrowserType type;
    QString profile;
    QString userData;
  } browsers[] = {{bt_Chrome, local() + u"Google\\Chrome\\User Data\\Default\\"_s, local() + u"Google\\Chrome\\User Data\\"_s},
                  {bt_EdgeChrome, local() + u"Microsoft\\Edge\\User Data\\Default\\"_s,
                   local() + u"Microsoft\\Edge\\User Data\\"_s},
                  {bt_opera, roaming() + u"Opera Software\\Opera Stable\\"_s, roaming() + u"Opera Software\\Opera Stable\\"_s}};
  const struct Database {
    QString name;
    QString companion;
    bool inUserData;
  } databases[] = {{u"Shortcuts"_s, u"-journal"_s, false}, {u"segmentation_platform\\ukm_db"_s, u"-wal"_s, true}};
  for (const Browser& b : browsers)
    for (const Database& d : databases) {
      const QString path = (d.inUserData ? b.userData : b.profile) + d.name;
      Sql(host(path), {u"CREATE TABLE urls(url_id INTEGER PRIMARY KEY, url TEXT)"_s,
                       u"INSERT INTO urls VALUES(1, 'http://zebra.test/')"_s});
      // An empty file is enough for the companion, since only its name ties it to the database.
      file(path + d.companion, QByteArray());
    }
  for (const Browser& b : browsers)
    for (const Database& d : databases) {
      SCOPED_TRACE(b.profile.toStdString() + " " + d.name.toStdString());
      const QString path = (d.inUserData ? b.userData : b.profile) + d.name;
      search(b.type, bo_History);
      TVirtualNode* row = rowWhere([&](const TTreeData_InternetCleaner& r) {
        return r.FullPath.compare(path, Qt::CaseInsensitive) == 0;
      });
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(Rec(row)->ObjectType, bo_History);
      // The journal or log hangs on its database's row as a companion, so that both are deleted
      // together. The count is checked first because first() needs an entry.
      ASSERT_EQ(Rec(row)->Companions.size(), 1);
      EXPECT_TRUE(Rec(row)->Companions.first().path.endsWith(d.companion));
    }
  // The loop above leaves only the rows of its last search, Opera's history. All browsers are
  // searched again so that a single deletion covers the six databases.
  search(bt_Any, bo_Any);
  engine().DeleteChecked(nullptr, bt_Any, bo_Any);
  for (const Browser& b : browsers)
    for (const Database& d : databases) {
      const QString path = (d.inUserData ? b.userData : b.profile) + d.name;
      EXPECT_FALSE(exists(path)) << path.toStdString();
      EXPECT_FALSE(exists(path + d.companion)) << path.toStdString();
    }
}

// Firefox keeps the cache of a profile it does not find below its usual folder in the profile
// itself: it goes as the cache, the folders around it stay.
TEST_F(InternetCleanerSearch, FirefoxCacheInTheProfileItselfIsListed) {
  const QString F = roaming() + u"Mozilla\\Firefox\\Profiles\\abc.default-release\\"_s;
  file(F + u"cache2\\entries\\D6ECE955CB6B649D80ACFA51FC357ACB97D0970A"_s);
  file(F + u"cache2\\index"_s);
  file(F + u"prefs.js"_s);
  search(bt_FireFox, bo_Cache);
  QStringList listed;
  for (TVirtualNode* n : rows()) {
    EXPECT_EQ(Rec(n)->ObjectType, bo_Cache);
    listed << Rec(n)->EntryText;
  }
  listed.sort();
  EXPECT_EQ(listed, (QStringList{u"D6ECE955CB6B649D80ACFA51FC357ACB97D0970A"_s, u"index"_s}));
}

// Every session file Firefox has written over the years is listed as a session file and
// deleted: today's "sessionstore.jsonlz4" of a normal close, the backups of a crash, of the
// session before and of an upgrade.
TEST_F(InternetCleanerSearch, FirefoxSessionFilesOfEveryKindAreListedAndDeleted) {
  const QString F = roaming() + u"Mozilla\\Firefox\\Profiles\\abc.default-release\\"_s;
  const QStringList session = {u"sessionstore.jsonlz4"_s,
                               u"sessionstore.js"_s,
                               u"sessionstore.bak"_s,
                               u"sessionCheckpoints.json"_s,
                               u"sessionstore-backups\\recovery.jsonlz4"_s,
                               u"sessionstore-backups\\recovery.baklz4"_s,
                               u"sessionstore-backups\\previous.jsonlz4"_s,
                               u"sessionstore-backups\\upgrade.jsonlz4-20250101000000"_s};
  // The length 8 is given because the marker ends in a zero byte, where the constructor would
  // otherwise stop reading.
  const QByteArray mozLz4 = QByteArray("mozLz40\0", 8) + QByteArray::fromHex("05000000") + "Phello";
  for (const QString& name : session)
    file(F + name, mozLz4);
  file(F + u"prefs.js"_s, "user_pref(\"a\", 1);\n");
  search(bt_FireFox, bo_Session);
  QStringList listed;
  for (TVirtualNode* n : rows()) {
    EXPECT_EQ(Rec(n)->ObjectType, bo_Session);
    // The profile's path is cut off the front, so the rest, with "sessionstore-backups\\" where it
    // applies, can be compared with the names above. The two backups named "recovery" are told
    // apart by their extension, and the upgrade file is found although a number follows its
    // extension.
    listed << Rec(n)->FullPath.mid(F.size());
  }
  listed.sort();
  QStringList expected = session;
  expected.sort();
  EXPECT_EQ(listed, expected);
  engine().DeleteChecked(nullptr, bt_Any, bo_Any);
  for (const QString& name : session)
    EXPECT_FALSE(exists(F + name)) << name.toStdString();
  // "prefs.js" lies beside the session files and serves as the counter-check: the deletion has to
  // take the listed files and not the profile around them.
  EXPECT_TRUE(exists(F + u"prefs.js"_s));
}

} // namespace
