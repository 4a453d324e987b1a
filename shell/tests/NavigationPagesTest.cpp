/*
 * Exercises the statistics page, the all-modules page, the about box, the quick-access panel with
 * its header menus and a few dashboard helpers by calling their handlers directly and checking
 * labels, geometry, registry values and opened links. The tests run on one fixture that prepares a
 * test machine and a skin, and collects links in a list instead of opening them. Much of the state
 * is process-wide: the skin pointer, language, options form, registered pages and stop flags, so a
 * test that changes it has to put it back for the next one. Pages read counters, favourites and
 * stored options while they are constructed, so tests write those values first or call the page's
 * refresh afterwards. Several tests also save a screenshot for a person to look at.
 */
#include "shell/FormAbout.h"
#include "shell/FormOptions.h"
#include "shell/Form_MainNaviModule.h"
#include "shell/Form_MainNaviStats.h"
#include "shell/FormQX7.h"
#include "foundation/ShownText.h"
#include "foundation/ModulePages.h"
#include "shell/QuickAccessPanel.h"
#include "foundation/nogui_Dashboards.h"
#include "shell/vnt_inet2.h"

#include "foundation/HTMLabel.h"
#include "foundation/LangChoice.h"
#include "foundation/MaintenanceModes.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/ZarnelMouseImage3State.h"
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stats.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "platform/ShellExecute.h"
#include "tests/testkit/InterfaceLanguage.h"
#include "tests/testkit/TestMachine.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QUrlQuery>
#include <QTest>
#include <QFontInfo>
#include <QFontMetrics>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const win::HKEY HKLMNavigationPages = win::HKEY_LOCAL_MACHINE;

// GoogleTest builds a new fixture object for each test. The machine is declared first and so
// destroyed last, after the skin that was loaded from its files.
class NavigationPages : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  TStripeSkinner stripe;
  QList<QUrl> opened;

  // The order matters: the shipped files must be in place before the skin folder is resolved, and
  // the stripe image is loaded from that folder. MainStripe then points at a member of this
  // fixture, so it is valid only until TearDown.
  void SetUp() override {
    quib_apptools2::Detect();
    machine.machine()->installShippedFiles();
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    MessageBoxes::clearLog();
    // Records each link and reports success, so tests can count and inspect what would have been
    // opened. The lambda holds this fixture's address and therefore must not outlive it.
    platform::Shell::setOpener([this](const QUrl& u) {
      opened << u;
      return true;
    });
  }
  // Runs after a failed ASSERT as well. The options form is freed while MainStripe still points at
  // a live skin; after that the global pointer and the opener, which both refer to this fixture,
  // are cleared.
  void TearDown() override {
    FormOptions::Free();
    MainStripe = nullptr;
    platform::Shell::setOpener(nullptr);
    vnt_inet2::vnet_Destroy();
  }
  // Screenshots go to the folder named by TRV_BUILD_DIR, or to the system's temporary folder when
  // the variable is not set.
  static QString shotDir() { return qEnvironmentVariable("TRV_BUILD_DIR", QDir::tempPath()); }
};

} // namespace

// ---- statistics page -----------------------------------------------------------------------

TEST_F(NavigationPages, StatisticsShowCountersAndSizes) {
  // Cut to 32 bits this counter would read 705032704, so the check on Registry1 also shows that
  // the whole value survives storing and reading.
  stats::Stats_Add(u"Registry_ValuesScanned"_s, 5000000000LL);  // above 2^32
  stats::Stats_Add(u"Deleted_Bytes"_s, 10485760);
  // One byte less than 10 KB: 10239 / 1024 is 9.999, which has to round to 10.0 KB at one decimal.
  // The 10485760 bytes above are exactly 10 MB.
  stats::Stats_Add(u"Wiped_Bytes"_s, 10239);
  stats::Stats_Add(u"QX_Starts"_s, 3);
  TForm_MainNavi_Stats page;
  EXPECT_EQ(page.QuibLabelGDIP_Registry1->text(), ShownText::Count(5000000000LL));
  EXPECT_EQ(page.QuibLabelGDIP_Files7->text(), ModuleCodes::Format_Size(10485760));
  // The decimal mark is taken from the interface locale, so the expected text holds whether the
  // language writes a point or a comma.
  const QString mark = ShownText::InterfaceLocale().decimalPoint();
  EXPECT_EQ(page.QuibLabelGDIP_Files7->text(), u"10"_s + mark + u"0 MB"_s);
  EXPECT_EQ(page.QuibLabelGDIP_Files8->text(), u"10"_s + mark + u"0 KB"_s);
  EXPECT_EQ(page.QuibLabelGDIP_Other1->text(), u"3"_s);
  // No backup counter was written, and a missing counter has to show as 0.
  EXPECT_EQ(page.QuibLabelGDIP_Backups1->text(), u"0"_s);
  // Skins and languages are the options dialog's list counts.
  FormOptions::Ensure(nullptr);
  // The page was built before the options form was ensured, so its numbers are read again to pick
  // up the list counts.
  page.READ_Stats();
  EXPECT_EQ(page.QuibLabelGDIP_Other2->text(), QString::number(Form_Options->ListBox_Skins->count()));
  // Keeps the comparison above from passing merely because both sides are zero.
  EXPECT_GE(Form_Options->ListBox_Skins->count(), 1);
  EXPECT_EQ(page.QuibLabelGDIP_Other3->text(), QString::number(Form_Options->ListView_Options_Language->topLevelItemCount()));
}

// Counts and sizes are grouped as the interface language writes them, never as bare digits.
TEST_F(NavigationPages, StatisticsGroupCountsAsTheLanguageWrites) {
  // The same counters in two notations. The size is 24103 MB, and 24103 / 1024 is 23.54, shown as
  // 23.5 GB or 23,5 GB.
  struct Case {
    QString language, count, size;
  };
  const Case cases[] = {{u"en-us"_s, u"24,103"_s, u"23.5 GB"_s}, {u"de-de"_s, u"24.103"_s, u"23,5 GB"_s}};
  stats::Stats_Add(u"Files_scanned"_s, 24103);
  stats::Stats_Add(u"Registry_KeysDeleted"_s, 24103);
  stats::Stats_Add(u"Deleted_Bytes"_s, 24103LL * 1048576);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language.toStdString());
    // Must be in force before the page is built, because the page formats its numbers during
    // construction and is not refreshed afterwards.
    const testkit::InterfaceLanguage language(c.language);
    TForm_MainNavi_Stats page;
    EXPECT_EQ(page.QuibLabelGDIP_Files1->text(), c.count);
    EXPECT_EQ(page.QuibLabelGDIP_Registry4->text(), c.count);
    EXPECT_EQ(page.QuibLabelGDIP_Files7->text(), c.size);
  }
  // The pages translated themselves into each language: the next test starts from the built-in texts.
  ProjectMessages::Reset();
}

// Sets up one value of each kind a reset treats differently: ordinary counters, the program's
// start count, the module start records and a favourite. Answering No must leave the counters as
// they were, and answering Yes clears them but keeps the key with the module starts.
TEST_F(NavigationPages, StatisticsResetKeepsModuleStartsAndCountsThisStart) {
  stats::Stats_Add(u"Files_deleted"_s, 12);
  stats::Stats_Add(u"QX_Starts"_s, 40);
  stats::Stats_CountModuleStart(u"DC"_s);
  quib_REG::Reg_WriteDWord(HKLMNavigationPages, stats::StatsKey() + u"\\Favorites"_s, u"DC"_s, 1);
  TForm_MainNavi_Stats page;
  // The answer is queued before the click because the question is asked inside the click handler.
  MessageBoxes::setNextAnswer(MessageBoxes::IDNO);
  page.QuibButton_ResetClick();
  EXPECT_EQ(page.QuibLabelGDIP_Files3->text(), u"12"_s);
  MessageBoxes::setNextAnswer(MessageBoxes::IDYES);
  page.QuibButton_ResetClick();
  EXPECT_EQ(page.QuibLabelGDIP_Files3->text(), u"0"_s);
  // Neither the old 40 nor 0: after the reset the running program itself counts as the first
  // start.
  EXPECT_EQ(page.QuibLabelGDIP_Other1->text(), u"1"_s);
  EXPECT_EQ(page.QuibLabelGDIP_Files7->text(), u"0 "_s + ProjectMessages::MESSAGE_BYTES);
  EXPECT_FALSE(ModuleCodes::Module_IsFavorite(u"DC"_s));
  EXPECT_TRUE(quib_REG::Reg_KeyExists(HKLMNavigationPages, stats::ModuleStartsKey()));
}

TEST_F(NavigationPages, StatisticsBoxesAreLaidOutInTwoCentredColumns) {
  TForm_MainNavi_Stats page;
  page.resize(900, 700);
  page.show();
  // Two columns of 400 with a gap of 16 fill 816 of the 900 pixels, which leaves 42 on the left.
  // The second column starts at 42 + 400 + 16 = 458.
  const int left = (900 - 2 * 400 - 16) / 2;
  EXPECT_EQ(page.AdvSmoothPanel_Registry->x(), left);
  EXPECT_EQ(page.AdvSmoothPanel_Software->x(), left + 416);
  // The heights add up to 630, so (700 - 630) / 2 + 8 gives 43. The box below the 180-pixel
  // registry box then starts at 43 + 180 + 16 = 239.
  const int top = (700 - (58 + 180 + 132 + 228 + 32)) / 2 + 8;
  EXPECT_EQ(page.AdvSmoothPanel_Registry->y(), top);
  EXPECT_EQ(page.AdvSmoothPanel_Folders->y(), top + 180 + 16);
  EXPECT_EQ(page.AdvSmoothPanel_DB->y(), page.AdvSmoothPanel_Folders->y());
  stats::Stats_Add(u"Files_scanned"_s, 123456);
  stats::Stats_Add(u"Registry_KeysScanned"_s, 98765);
  // The counters were added after the page was built, so it needs this call to show them in the
  // screenshot.
  page.READ_Stats();
  page.resize(1000, 720);
  EXPECT_TRUE(page.grab().save(shotDir() + u"/statistics_page.png"_s));
}

// ---- all-modules page ----------------------------------------------------------------------

// Every tile of the page, in both views and both languages, draws at the one size of the list:
// a caption too long for its tile goes on to a second line before the favourite mark, whole
// (not cut, no ellipsis), inside its tile; the tiles of a column do not overlap and the lower
// groups start below the upper ones. The German descriptions are the longest
// ("Wiederherstellungspunkte verwalten", "Gelöschte Dateien wiederherstellen").
TEST_F(NavigationPages, AllModulesTilesKeepOneSizeAndShowTheirWholeCaption) {
  // A destructor does the restoring because a failed ASSERT returns from the test at once and
  // would skip code at its end. Being declared before the loop, it runs after the pages are gone.
  struct LanguageBack {
    // Later tests expect the built-in German texts.
    ~LanguageBack() {
      ProjectMessages::Reset();
      global::LanguageCode.set(u"de-de"_s);
      global::LanguageId.store(1031);
    }
  } back;
  // Makes this module a favourite, so the tile whose German description must wrap is also one that
  // carries the mark at its right edge.
  quib_REG::Reg_WriteDWord(HKLMNavigationPages, stats::StatsKey() + u"\\Favorites"_s, u"RP"_s, 1);
  for (const QString& language : {u"de-de"_s, u"en-us"_s}) {
    // Goes back to the built-in texts before loading, so nothing from the previous language is
    // left. The forced language has to be set before the startup routine picks one.
    ProjectMessages::Reset();
    Lang_SetForcedLanguage(language);
    MaintenanceModes::Startup_LoadLanguage();
    // Stops here if another language was chosen, since the checks below would then measure the
    // wrong captions.
    ASSERT_EQ(global::LanguageCode.get(), language);
    TForm_MainNavi_Module page;
    page.resize(1000, 720);
    for (int view : {0, 1}) {
      // A new page starts in the stored view, so a flip may or may not be needed. The first page
      // starts in view 1 and flips to 0 and back, which leaves 1 stored for the page of the second
      // language.
      if (page.View() != view)
        page.QuibLabelGDIP_Ansicht1Click();
      ASSERT_EQ(page.View(), view);
      const std::string where = language.toStdString() + " view " + std::to_string(view);
      QSet<int> sizes;
      int wrapped = 0;
      QList<TQuibUnicodeSTButton*> tiles = page.Panel_Content->findChildren<TQuibUnicodeSTButton*>();
      for (TQuibUnicodeSTButton* tile : tiles) {
        // The page is never shown in this test, so isVisible() would be false for every tile;
        // isHidden() tells only whether a tile was hidden explicitly.
        if (tile->isHidden())
          continue;
        const std::string caption = where + ": " + tile->Caption.toStdString();
        // QFontInfo gives the size of the font really used, not the one requested. Normal and
        // hover fonts go into one set, so a single differing size anywhere shows up below.
        sizes << QFontInfo(tile->Font()).pixelSize() << QFontInfo(tile->FontHOT()).pixelSize();
        const QStringList lines = tile->CaptionLines();
        ASSERT_FALSE(lines.isEmpty()) << caption;
        wrapped += lines.size() > 1;
        // Joining the lines with single spaces must give back the caption exactly, so a dropped or
        // shortened word fails here.
        EXPECT_EQ(lines.join(u' '), tile->Caption) << caption;
        const QFontMetrics fm(tile->Font());
        for (const QString& line : lines) {
          EXPECT_FALSE(line.contains(QChar(0x2026))) << caption;
          // Before the favourite mark.
          EXPECT_LE(tile->CaptionX() + fm.horizontalAdvance(line), tile->GlyphRightSide_OffsetX - 2) << caption;
        }
        // The lines' block inside the tile's height.
        const int block = fm.height() + (int(lines.size()) - 1) * tile->LineStep();
        // The first line takes the font's height and each further one adds LineStep(), so a
        // two-line caption needs fm.height() + LineStep().
        EXPECT_LE(block, tile->height()) << caption;
        EXPECT_TRUE(page.Panel_Content->rect().contains(tile->geometry())) << caption;
        // Compares each visible tile with every other visible one, so an overlap is reported from
        // both sides.
        for (TQuibUnicodeSTButton* other : tiles)
          if (other != tile && !other->isHidden())
            EXPECT_FALSE(tile->geometry().intersects(other->geometry()))
                << caption << " / " << other->Caption.toStdString();
      }
      EXPECT_EQ(sizes, QSet<int>{13}) << where;
      // View 1 shows the long descriptions. Without a caption that really wraps, the checks on
      // second lines above would pass without testing anything.
      if (language == u"de-de"_s && view == 1) {
        EXPECT_GT(wrapped, 0) << where;
        EXPECT_EQ(page.Tile(u"RP"_s)->CaptionLines().size(), 2) << where;
      }
      // The six group headers form two rows of three: header g sits above header g + 3, for
      // example 0 above 3.
      for (int g = 0; g < 3; ++g)
        EXPECT_LT(page.GroupHeaders.at(g)->geometry().bottom(), page.GroupHeaders.at(g + 3)->y()) << where;
      // The hover mark covers a two-line tile.
      page.ZarnelMouseImage3State_OCOMouseEnter(page.Tile(u"RP"_s));
      EXPECT_GE(page.Image_ModulHover_Alle->height(), page.Tile(u"RP"_s)->height()) << where;
      // The pointer leaves before the picture is taken, so the screenshot shows the page without a
      // hovered tile.
      page.ZarnelMouseImage3State_OCOMouseLeave();
      EXPECT_TRUE(page.grab().save(shotDir() + u"/all_modules_"_s + language + u"_view"_s + QString::number(view) +
                                   u".png"_s));
    }
  }
}

TEST_F(NavigationPages, AllModulesViewIsStoredAndFlips) {
  {
    TForm_MainNavi_Module page;  // no stored view: task phrases, and 1 stored at once
    EXPECT_EQ(page.View(), 1);
    EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLMNavigationPages, global::OptionsKey, u"ModuleView_Last"_s), 1);
    EXPECT_EQ(page.Tile(u"DC"_s)->Caption, ModuleCodes::Module_Description(u"DC"_s));
    // Each flip is written to the registry straight away, not when the page closes, so the stored
    // value can be checked while the page still exists.
    page.QuibLabelGDIP_Ansicht1Click();
    EXPECT_EQ(page.View(), 0);
    EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLMNavigationPages, global::OptionsKey, u"ModuleView_Last"_s), 0);
    EXPECT_EQ(page.Label_BigHeader->text(), ProjectMessages::MESSAGE_MAINNAVI_MODULE_ALL);
    EXPECT_EQ(page.Tile(u"DC"_s)->Caption, ModuleCodes::Module_Caption(u"DC"_s));
  }
  {
    // A second page, built after the first one is gone, has to take up the stored 0 and not the
    // default 1.
    TForm_MainNavi_Module page;
    EXPECT_EQ(page.View(), 0);
  }
  // Only 0 and 1 are views. A stored 5 must fall back to 1, and the registry value must be
  // corrected as well.
  quib_REG::Reg_WriteDWord(HKLMNavigationPages, global::OptionsKey, u"ModuleView_Last"_s, 5);
  TForm_MainNavi_Module page;
  EXPECT_EQ(page.View(), 1);
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLMNavigationPages, global::OptionsKey, u"ModuleView_Last"_s), 1);
}

TEST_F(NavigationPages, AllModulesHasATileForEveryModuleWithFavouritesAndDescriptions) {
  quib_REG::Reg_WriteDWord(HKLMNavigationPages, stats::StatsKey() + u"\\Favorites"_s, u"SM"_s, 1);
  TForm_MainNavi_Module page;
  page.resize(900, 640);
  const QStringList shown = {u"OCO"_s, u"DC"_s, u"RC"_s, u"IC"_s, u"PTC"_s, u"DEFRAG"_s, u"REGDEFRAG"_s, u"SM"_s,
                             u"BOOT"_s, u"IT"_s, u"PM"_s, u"UNINSTALL"_s, u"SSD"_s, u"TW"_s, u"PRIVACY"_s, u"FA"_s,
                             u"CM"_s, u"TOOLBARS"_s, u"SI"_s, u"DS"_s, u"BENCHMARK"_s, u"SMART"_s, u"DD"_s, u"CA"_s,
                             u"FW"_s, u"FM"_s, u"VEDIDAVUR"_s, u"LNKS"_s, u"DF"_s, u"ADS"_s, u"ASS"_s, u"RP"_s,
                             u"IS"_s, u"RIGHTS"_s, u"ENERGY"_s, u"TASKPLANER"_s, u"STATS"_s};
  for (const QString& code : shown) {
    TQuibUnicodeSTButton* tile = page.Tile(code);
    // An ASSERT, because the lines after it use the pointer.
    ASSERT_NE(tile, nullptr) << qPrintable(code);
    EXPECT_FALSE(tile->isHidden()) << qPrintable(code);
    EXPECT_FALSE(tile->Caption.isEmpty()) << qPrintable(code);
    EXPECT_FALSE(TForm_MainNavi_Module::Description(code).isEmpty()) << qPrintable(code);
    // One comparison covers both cases: the mark must be missing for each code except SM, the only
    // favourite written above.
    EXPECT_EQ(tile->GlyphRightSide().isNull(), code != u"SM"_s) << qPrintable(code);
  }
  // These two tiles exist but stay hidden, so Tile() still returns an object for them.
  EXPECT_TRUE(page.Tile(u"OPTIONS"_s)->isHidden());
  EXPECT_TRUE(page.Tile(u"FONTS"_s)->isHidden());
  // Hovering shows the description; leaving shows the hint.
  page.ZarnelMouseImage3State_OCOMouseEnter(page.Tile(u"DF"_s));
  EXPECT_EQ(page.HTMLabel_SelectedModule->HTMLText(), TForm_MainNavi_Module::Description(u"DF"_s));
  EXPECT_FALSE(page.Image_ModulHover_Alle->isHidden());
  EXPECT_TRUE(page.grab().save(shotDir() + u"/all_modules_page.png"_s));
  page.ZarnelMouseImage3State_OCOMouseLeave();
  EXPECT_EQ(page.HTMLabel_SelectedModule->HTMLText(), ProjectMessages::MESSAGEHTML_MODULE_DESC_NONE_QX14);
}

TEST_F(NavigationPages, OpeningATileCountsTheStartButNotForTheOptions) {
  QStringList fired;
  // The hook receives the control name for each opened module. It refers to a local list, so it is
  // removed before the test returns.
  ModuleCodes::Module_SetOpenHook([&](const QString& control, QObject*) { fired << control; });
  // The library has to be running before the clicks for its feature counts to be checked below;
  // TearDown shuts it down.
  vnt_inet2::vnet_Init({u"2027"_s, u"T"_s, u"27.00.03"_s, u"de-de"_s, platform::Machine::appFolderWindowsPath(),
                        global::ProductKey + u"\\vnt_inet"_s});
  TForm_MainNavi_Module page;
  page.ZarnelMouseImage3State1MouseUp(page.Tile(u"DC"_s));
  page.ZarnelMouseImage3State1MouseUp(page.Tile(u"OPTIONS"_s));
  // DC is opened through its panel button, but OPTIONS through a menu entry, hence the different
  // name pattern.
  EXPECT_EQ(fired, QStringList({u"QuibUnicodeSTButton_DC"_s, u"MenuItem_Options"_s}));
  EXPECT_EQ(quib_REG::Reg_ReadInteger(HKLMNavigationPages, stats::ModuleStartsKey(), u"DC_Count"_s), 1);
  // For the options the value must not exist at all, which is stricter than a count of 0.
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKLMNavigationPages, stats::ModuleStartsKey(), u"OPTIONS_Count"_s));
  EXPECT_EQ(vnt_inet2::vnet_FeatureCount(u"QX14.DC"_s), 1);
  EXPECT_EQ(vnt_inet2::vnet_FeatureCount(u"QX14.OPTIONS"_s), 0);
  ModuleCodes::Module_SetOpenHook(nullptr);
}

// ---- about box -----------------------------------------------------------------------------

TEST_F(NavigationPages, AboutLinksOpenWithTheInterfaceLanguageAndStayOpen) {
  // Switches the process-wide language ID to German (1031), which the links are expected to carry
  // as de-de, and keeps the old ID to put back at the end.
  const qint32 language = global::LanguageId.exchange(1031);
  vnt_inet2::vnet_Init({u"2027"_s, u"T"_s, u"27.00.03"_s, u"de-de"_s, platform::Machine::appFolderWindowsPath(),
                        global::ProductKey + u"\\vnt_inet"_s});
  TForm_About about;
  EXPECT_EQ(about.Label_Version->text(), u"Version: 27.00.03"_s);
  about.show();
  // Clicked twice on purpose: a second click has to open the link again. The list then holds the
  // licence link at 0 and 1 and the privacy link at 2.
  about.QuibUnicodeSTButton_EULAClick();
  about.QuibUnicodeSTButton_EULAClick();
  about.QuibUnicodeSTButton_PrivacyClick();
  ASSERT_EQ(opened.size(), 3);
  EXPECT_EQ(QUrlQuery(opened.at(0)).queryItemValue(u"lang"_s), u"de-de"_s);
  EXPECT_EQ(QUrlQuery(opened.at(2)).queryItemValue(u"target"_s), u"privacypolicy"_s);
  EXPECT_TRUE(about.isVisible());
  about.close();
  global::LanguageId = language;
}

// ---- quick access and the internet menu -----------------------------------------------------

TEST_F(NavigationPages, QuickAccessOpensEveryRegisteredModule) {
  // The factories below write into this list through a reference, so they must be unregistered
  // before the test ends.
  QStringList created;
  const QStringList classes = {u"TForm_DC"_s, u"TForm_SM"_s, u"TForm_OCO"_s, ModulePages::StatsPage};
  for (const QString& cls : classes)
    ModulePages::Register(cls, [&created, cls](QWidget* parent) {
      // The class name is copied into the lambda because the factory runs long after the loop
      // variable is gone.
      created << cls;
      auto* w = new QWidget(parent);
      // Dropping the first letter turns TForm_DC into the object name Form_DC.
      w->setObjectName(cls.mid(1));
      return w;
    });
  {
    // The inner block destroys the panel and then the window before the factories are
    // unregistered.
    TForm_QX7 main;
    main.resize(1100, 760);
    TQuickAccess qa(&main);
    for (const QString& name : {u"DC"_s, u"SM"_s, u"OCO"_s, u"Stats"_s}) {
      TQuibUnicodeSTButton* b = qa.Button(name);
      ASSERT_NE(b, nullptr);
      b->Click();
      main.ChangeModule_Real(TQuickAccess::ButtonClass(name), name == u"OCO"_s);
      EXPECT_EQ(main.CurrentModuleClass, TQuickAccess::ButtonClass(name));
    }
    // Equal lists mean one page per module in the order of the clicks, although both Click() and
    // ChangeModule_Real() run for each of them.
    EXPECT_EQ(created, classes);
    // Every module code that Module_Open fires reaches a control of the panel or menus.
    for (const ModuleCodes::ModuleInfo& row : ModuleCodes::Module_Table()) {
      const QString control = ModuleCodes::Module_OpenControl(QLatin1String(row.code));
      // Some modules may have no control to open them; there is nothing to look up for those.
      if (control.isEmpty())
        continue;
      // Cuts the 20 characters of "QuibUnicodeSTButton_", so QuibUnicodeSTButton_DC is looked up
      // as DC. The two menu entries have no such prefix and are compared by their full names.
      const bool known = qa.Button(control.mid(20)) || control == u"MenuItem_Options"_s ||
                         control == u"MenuItem_Taskplaner"_s;
      EXPECT_TRUE(known) << qPrintable(control);
    }
    // The panel opens only while navigation is allowed.
    main.EnableDisable_Modulwechsel(false);
    // The same click handler opens and closes the panel: here it is refused, the next call opens
    // it and the last one closes it again.
    qa.QuibLabelGDIP_CurrentModuleClick();
    EXPECT_FALSE(qa.PanelVisible());
    main.EnableDisable_Modulwechsel(true);
    qa.QuibLabelGDIP_CurrentModuleClick();
    EXPECT_TRUE(qa.PanelVisible());
    EXPECT_FALSE(qa.Button(u"DC"_s)->isEnabled() == false);
    EXPECT_FALSE(qa.Button(u"FW"_s)->isEnabled());  // no such window in this build
    qa.QuibLabelGDIP_CurrentModuleClick();
    EXPECT_FALSE(qa.PanelVisible());
  }
  // Removes the factories, which would otherwise keep a reference to the local list after it is
  // gone.
  for (const QString& cls : classes)
    ModulePages::Unregister(cls);
}

TEST_F(NavigationPages, InternetMenuEntriesRunAndCloseResultsEndTheProgram) {
  // Has to exist before the window is first shown, because the menu is built then. Section B has
  // neither caption nor action and must become a separator.
  machine.writeFile(platform::Machine::appFolderWindowsPath() + u"\\data\\vnt_inet2_menu.ini"_s,
                    "[A]\r\nID=1\r\nCaption=Web\r\nAction=url:https://example.org/\r\n[B]\r\nID=2\r\n"
                    "[C]\r\nID=3\r\nCaption=Update\r\nAction=update\r\n"
                    "[D]\r\nID=4\r\nCaption=Quit\r\nAction=close\r\n");
  // The library's results 7 (update) and 1 (close) both end the program.
  for (int closer : {2, 3}) {
    // Index 2 is the Update entry and index 3 is Quit; the separator at index 1 counts as a
    // position too.
    SCOPED_TRACE(closer);
    opened.clear();
    TForm_QX7 main;
    TQuickAccess qa(&main);
    main.show();  // the first show starts the library and builds the menu
    QList<QAction*> items = qa.AdvPopupMenu_IM->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items.at(1)->isSeparator());
    // An entry that opens a link must leave the window open, unlike the closing entry clicked
    // after it.
    qa.MenuItem_IM_DummyClick(items.at(0));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(main.isVisible());
    qa.MenuItem_IM_DummyClick(items.at(closer));
    EXPECT_FALSE(main.isVisible());
    // Closing the main window raised the process-wide stop flags; later cases start clear.
    global::AppClosing = false;
    global::AbortRequested = false;
  }
}

// The start builds the panel and header menus after its first paint; a click that comes
// before does what it does once they are built.
TEST_F(NavigationPages, EntriesClickedBeforeTheQuickAccessIsBuiltStillWork) {
  machine.writeFile(platform::Machine::appFolderWindowsPath() + u"\\data\\vnt_inet2_menu.ini"_s,
                    "[A]\r\nID=1\r\nCaption=Web\r\nAction=url:https://example.org/\r\n");
  ModulePages::Register(u"TForm_DC"_s, [](QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(u"Form_DC"_s);
    return w;
  });
  // One early click each: a name for the failure trace, the action done before the panel is built,
  // and the condition that must become true afterwards.
  struct Case {
    const char* entry;
    std::function<void(TForm_QX7&)> click;
    std::function<bool(TForm_QX7&, TQuickAccess&)> done;
  };
  const Case cases[] = {
      {"quick-access label", [](TForm_QX7& w) { w.OnOpenQuickAccess(); },
       [](TForm_QX7&, TQuickAccess& qa) { return qa.PanelVisible() && qa.Button(u"DC"_s)->isVisible(); }},
      {"help menu", [](TForm_QX7& w) { w.ZarnelMouseImage3State_Help->OnClick(nullptr); },
       [](TForm_QX7&, TQuickAccess& qa) {
         return qa.AdvPopupMenu_Help->isVisible() && qa.MenuItem_help_Help->text() == ProjectMessages::MESSAGE_HELP;
       }},
      {"internet menu", [](TForm_QX7& w) { w.ZarnelMouseImage3State_IM->OnClick(nullptr); },
       [](TForm_QX7&, TQuickAccess& qa) {
         const QList<QAction*> items = qa.AdvPopupMenu_IM->actions();
         return qa.AdvPopupMenu_IM->isVisible() && items.size() == 1 && items.at(0)->text() == u"Web"_s;
       }},
      {"help key", [](TForm_QX7& w) { w.OnHelp(); }, [this](TForm_QX7&, TQuickAccess&) { return opened.size() == 1; }},
      {"module by code", [](TForm_QX7&) { ModuleCodes::Module_Open(u"DC"_s, nullptr); },
       [](TForm_QX7& w, TQuickAccess&) { return w.CurrentModuleClass == u"TForm_DC"_s; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    opened.clear();
    TForm_QX7 main;
    // Each case gets a new window, since a panel once built could not show how an early click
    // behaves.
    main.Perform_EveryThingAfterOnCreate();
    main.resize(1100, 760);
    auto* qa = new TQuickAccess(&main, TQuickAccess::Build::OnDemand);  // the window owns it
    main.show();
    // Checks the precondition of the test: no event loop has run since show(), so the delayed
    // build cannot have happened yet.
    ASSERT_FALSE(qa->Built());
    c.click(main);
    // Waiting runs the event loop, which lets the delayed build and the remembered click take
    // place. The 60 seconds are only an upper limit; it returns as soon as the condition holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.done(main, *qa); }, 60000));
    if (qa->Built()) {  // the help key needs neither panel nor menus
      qa->AdvPopupMenu_Help->hide();
      qa->AdvPopupMenu_IM->hide();
    }
  }
  ModulePages::Unregister(u"TForm_DC"_s);
}

TEST_F(NavigationPages, HeaderMenuIconsArePositionsOfTheMainWindowsMenuList) {
  TForm_QX7 main;
  main.Perform_EveryThingAfterOnCreate();
  // The highest position used below is 9, so the list needs at least ten images.
  ASSERT_GE(main.PngImageList_16.count(), 10);
  TQuickAccess qa(&main);
  // Sends both images through the same 16 x 16 icon rendering and pixel format, so only the
  // picture itself can differ. A null source image counts as a mismatch, so a missing image cannot
  // pass by equalling an empty icon.
  auto same = [](QAction* a, const QImage& want) {
    const QImage got = a->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage expected = QIcon(QPixmap::fromImage(want)).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    return !want.isNull() && got == expected;
  };
  const QList<QPair<QAction*, int>> rows = {{qa.MenuItem_help_Help, 4}, {qa.MenuItem_help_Stats, 9},
                                            {qa.MenuItem_help_BetaReport, 7}, {qa.MenuItem_help_About, 5},
                                            {qa.MenuItem_Options, 1}, {qa.MenuItems_vntinetStatistics, 8},
                                            {qa.MenuItem_Taskplaner, 6}};
  for (const auto& row : rows)
    EXPECT_TRUE(same(row.first, main.PngImageList_16.image(row.second))) << qPrintable(row.first->objectName());
  EXPECT_FALSE(qa.MenuItem_help_BetaReport->isVisible());
  EXPECT_FALSE(qa.MenuItems_vntinetStatistics->isVisible());
}

TEST_F(NavigationPages, QuickAccessSlidesOnlyWhenTheOptionAsks) {
  // The slide option is a check box on this form, so the form must exist before the test sets it.
  FormOptions::Ensure(nullptr);
  TForm_QX7 main;
  main.resize(1100, 760);
  main.show();
  TQuickAccess qa(&main);
  // A static value shared by later tests; the short time keeps the waits brief, and the last line
  // sets it to 200.
  TQuickAccess::SlideDurationMs = 60;
  // Off (the design state): the panel opens and closes at once.
  qa.QuibLabelGDIP_CurrentModuleClick();
  EXPECT_TRUE(qa.PanelVisible());
  EXPECT_EQ(qa.SlideOverlay(), nullptr);
  qa.Close_SchnellzugriffPanel();
  EXPECT_FALSE(qa.PanelVisible());
  EXPECT_EQ(qa.SlideOverlay(), nullptr);
  // On: the panel is open at once, a slide runs over it and ends by itself.
  Form_Options->CheckBox_Animation_QuickAccess->setChecked(true);
  // The panel's state changes immediately and the slide is only drawn over it, so callers can rely
  // on PanelVisible() without waiting for the animation.
  qa.QuibLabelGDIP_CurrentModuleClick();
  EXPECT_TRUE(qa.PanelVisible());
  ASSERT_NE(qa.SlideOverlay(), nullptr);
  EXPECT_EQ(qa.SlideOverlay()->geometry(), main.Panel_Schnellzugriff->geometry());
  EXPECT_TRUE(QTest::qWaitFor([&] { return qa.SlideOverlay() == nullptr; }, 60000));
  qa.Close_SchnellzugriffPanel();
  // Closing works the same way: the panel already counts as closed while the overlay is still
  // sliding.
  EXPECT_FALSE(qa.PanelVisible());
  EXPECT_NE(qa.SlideOverlay(), nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return qa.SlideOverlay() == nullptr; }, 60000));
  TQuickAccess::SlideDurationMs = 200;
}

TEST_F(NavigationPages, Screenshots) {
  FormOptions::Ensure(nullptr);
  stats::Stats_Add(u"QX_Starts"_s, 12);
  stats::Stats_Add(u"Files_deleted"_s, 4711);
  // 700 MB, as 700 x 1048576 is 734003200.
  stats::Stats_Add(u"Deleted_Bytes"_s, 734003200);
  stats::Stats_Add(u"Backups_Created"_s, 9);
  {
    TForm_MainNavi_Stats page;
    page.resize(1000, 720);
    page.show();
    // The options form was ensured before this page was built, so the skin count is there without
    // a second read.
    EXPECT_NE(page.QuibLabelGDIP_Other2->text(), u"0"_s);
    EXPECT_TRUE(page.grab().save(shotDir() + u"/statistics_page_full.png"_s));
  }
  {
    quib_REG::Reg_WriteDWord(HKLMNavigationPages, stats::StatsKey() + u"\\Favorites"_s, u"DC"_s, 1);
    // Stored before the page is built so that it starts with the module names instead of the task
    // phrases.
    quib_REG::Reg_WriteDWord(HKLMNavigationPages, global::OptionsKey, u"ModuleView_Last"_s, 0);
    TForm_MainNavi_Module page;
    page.resize(1000, 700);
    page.show();
    EXPECT_FALSE(page.Tile(u"DC"_s)->GlyphRightSide().isNull());
    EXPECT_TRUE(page.grab().save(shotDir() + u"/all_modules_names.png"_s));
  }
  {
    TForm_QX7 main;
    main.Perform_EveryThingAfterOnCreate();
    main.resize(1100, 760);
    main.show();
    TQuickAccess qa(&main);
    qa.QuibLabelGDIP_CurrentModuleClick();
    ASSERT_TRUE(qa.PanelVisible());
    EXPECT_TRUE(main.grab().save(shotDir() + u"/quick_access_open.png"_s));
  }
  {
    TForm_About about;
    about.setWindowTitle(u"Über Trevanto"_s);
    EXPECT_TRUE(about.grab().save(shotDir() + u"/about_box.png"_s));
  }
}

TEST_F(NavigationPages, BlurAveragesNeighboursWithFaintAlpha) {
  QImage img(9, 9, QImage::Format_ARGB32);
  img.fill(Qt::black);
  img.setPixel(4, 4, qRgb(255, 255, 255));
  // Radius 3 gives a window of 7 x 7 = 49 pixels around the centre. Only one of them is white, so
  // its red value becomes 255 / 49 = 5 in integer division.
  const QImage out = TQuickAccess::BlurBitmap(img, 3);
  // The result gets a fixed alpha of 32 of 255, although the source image is opaque.
  EXPECT_EQ(qAlpha(out.pixel(0, 0)), 32);
  EXPECT_EQ(qRed(out.pixel(4, 4)), 255 / 49);
  EXPECT_EQ(qRed(out.pixel(1, 1)), 255 / 25);  // clipped at the edges: a 5 x 5 window
  // From (0, 0) the window covers columns and rows 0 to 3, while the white pixel is at 4. From (1,
  // 1) it covers 0 to 4 and just includes it, giving 255 / 25 = 10.
  EXPECT_EQ(qRed(out.pixel(0, 0)), 0);  // the window of a corner pixel does not reach the centre
}

// ---- dashboard boxes -----------------------------------------------------------------------

TEST_F(NavigationPages, DashboardTextsAndSwitchState) {
  // The colours are loaded first because the text helper puts one into its FONT tag.
  nogui_Dashboards::LoadDashboardColors();
  // A doubled colon in the source text has to come out as a single one.
  const QString normal = nogui_Dashboards::DashText_Normal(u"Status:: gut"_s);
  EXPECT_TRUE(normal.startsWith(u"<FONT color=\"#"_s));
  EXPECT_TRUE(normal.contains(u"Status: gut"_s));
  EXPECT_TRUE(normal.endsWith(u"</FONT>"_s));
  EXPECT_FALSE(normal.contains(u'$'));
  TZarnelMouseImage3State sw;
  sw.setObjectName(u"ZarnelMouseImage3State_TestSwitch"_s);
  nogui_Dashboards::Switch_LoadState(&sw);
  EXPECT_EQ(nogui_Dashboards::HelpContext(&sw), 1);  // missing value: on
  nogui_Dashboards::SetHelpContext(&sw, 0);
  nogui_Dashboards::Switch_SaveState(&sw);
  // Sets the opposite value in memory before loading, so the 0 expected below can only come from
  // the saved state.
  nogui_Dashboards::SetHelpContext(&sw, 1);
  nogui_Dashboards::Switch_LoadState(&sw);
  EXPECT_EQ(nogui_Dashboards::HelpContext(&sw), 0);
  nogui_Dashboards::Switch_SetPictures(&sw);
  EXPECT_FALSE(sw.Picture_Normal().isNull());
}

TEST_F(NavigationPages, BoxButtonsStackAtTheRightEdgeInTopOrder) {
  TAdvSmoothPanel box;
  box.resize(400, 200);
  QList<TQuibButton*> buttons;
  // Created out of order on purpose: the tops 120, 10 and 60 mean that the stacking order must be
  // buttons 1, 2 and 0.
  for (int top : {120, 10, 60}) {
    auto* b = new TQuibButton(&box);
    // Keeps the width at 100, on which the expected x position depends.
    b->AutoWidth = false;
    b->setGeometry(0, top, 100, 30);
    buttons << b;
  }
  // A hidden button must take no slot. If it counted, four slots of 34 would move the start from
  // 49 to 32.
  auto* hidden = new TQuibButton(&box);
  hidden->hide();
  nogui_Dashboards::ArrangeBoxButtons(&box);
  // Each button takes 30 pixels plus a gap of 4. Three take 102 of the 200, so the stack starts at
  // 49 and goes on at 83 and 117.
  const int start = (200 - 3 * 34) / 2;
  EXPECT_EQ(buttons.at(1)->y(), start);
  EXPECT_EQ(buttons.at(2)->y(), start + 34);
  EXPECT_EQ(buttons.at(0)->y(), start + 68);
  // The right edge keeps a margin of 24, so a button 100 wide starts at 276.
  EXPECT_EQ(buttons.at(0)->x(), 400 - 100 - 24);
}
