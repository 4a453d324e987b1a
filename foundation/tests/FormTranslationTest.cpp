/*
 * Checks how window texts travel between widgets, a TLang table and the language files on disk,
 * together with the flags and the language menu. The form tests build a TestWindow with German
 * design texts, run Set_Components (table to widgets) or Get_Components (widgets to table) over
 * it, and compare captions or table lines. The Translation tests go through real files on a
 * TestMachine, using ProjectMessages and TranslatorExport, whose state is shared by the whole
 * process and is therefore reset before and after each of them.
 */
#include "foundation/FormTranslation.h"

#include "foundation/HTMLabel.h"
#include "foundation/LangMenu.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/TranslatorExport.h"
#include "foundation/global.h"
#include "foundation/nLang3.h"
#include "tests/testkit/TestMachine.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <gtest/gtest.h>
#include "trv_appdata_dir.h"

namespace {

using FormTranslation::SetTag;

// Adds nothing but a meta-object of its own: Q_OBJECT makes its class name differ from QTabBar, so
// a rule chosen by exact class name misses it, although a qobject_cast to QTabBar would succeed.
// Because the class is declared in a .cpp file, the .moc include at the end is needed.
class DerivedTabBar : public QTabBar {
  Q_OBJECT
public:
  using QTabBar::QTabBar;
};

// A small window as the designer leaves it: German texts, tagged components.
struct TestWindow : QWidget {
  // All controls hang below the window through Qt parents, so destroying the window frees them.
  // The check box sits inside the untagged group, so a walk over the window has to go on below a
  // control that it skips itself.
  TestWindow() {
    setObjectName(QStringLiteral("Form_Test"));
    ok = new QPushButton(QStringLiteral("Los"), this);
    ok->setObjectName(QStringLiteral("Button_OK"));
    // A tag other than 0 marks a component for translation. The group box gets none, which is why
    // its title is expected to stay as designed and to be left out of the export.
    SetTag(ok, 1);
    group = new QGroupBox(QStringLiteral("Gruppe"), this);
    group->setObjectName(QStringLiteral("GroupBox_Untagged"));
    check = new QCheckBox(QStringLiteral("Aktiv"), group);
    check->setObjectName(QStringLiteral("CheckBox_Active"));
    SetTag(check, 1);
    tabs = new QTabBar(this);
    tabs->setObjectName(QStringLiteral("TabSet_Main"));
    SetTag(tabs, 1);
    // Three tabs, so that a table text with just two pieces shows what the third tab gets.
    for (const char* t : {"Eins", "Zwei", "Drei"})
      tabs->addTab(QString::fromLatin1(t));
    derived = new DerivedTabBar(this);
    derived->setObjectName(QStringLiteral("TabSet_Derived"));
    SetTag(derived, 1);
    derived->addTab(QStringLiteral("Eins"));
    html = new THTMLabel(this);
    html->setObjectName(QStringLiteral("HTMLabel_Info"));
    SetTag(html, 1);
    // Set without a line break, yet the export test expects "<b>Hallo</b>" followed by CR LF in
    // the table.
    html->setHTMLText(QStringLiteral("<b>Hallo</b>"));
    navi = new TQuibUnicodeSTButton(this);
    navi->setObjectName(QStringLiteral("QuibUnicodeSTButton_Navi"));
    SetTag(navi, 1);
    navi->Caption = QStringLiteral("Start");
  }
  // Plain pointers for the tests to reach the controls; the Qt parent owns them, so they must not
  // be used once the window is gone.
  QPushButton* ok;
  QGroupBox* group;
  QCheckBox* check;
  QTabBar* tabs;
  DerivedTabBar* derived;
  THTMLabel* html;
  TQuibUnicodeSTButton* navi;
};

TEST(FormTexts, TableAppliesToTaggedComponentsByTheirExactClass) {
  TLang lang;
  // Splits at the first equals sign: section 0 to 0 is the key, section 1 to the end the value, so
  // a further equals sign would stay in the value. "Form_Test.TabSet_Main=A%CRLFB" gives the key
  // "Form_Test.TabSet_Main" and the value "A%CRLFB", which is two tab captions.
  for (const char* line : {"Form_Test.Button_OK=Go", "Form_Test.GroupBox_Untagged=Group",
                           "Form_Test.CheckBox_Active=Active", "Form_Test.TabSet_Main=A%CRLFB",
                           "Form_Test.TabSet_Derived=X%CRLFY", "Form_Test.HTMLabel_Info=<b>Hello</b>%CRLF",
                           "Form_Test.QuibUnicodeSTButton_Navi=Home"})
    lang.Translation.setValue(QString::fromLatin1(line).section(QLatin1Char('='), 0, 0),
                              QString::fromLatin1(line).section(QLatin1Char('='), 1));
  TestWindow w;
  FormTranslation::Set_Components(lang, QStringLiteral("Form_Test"), &w);
  EXPECT_EQ(w.ok->text(), QStringLiteral("Go"));
  EXPECT_EQ(w.group->title(), QStringLiteral("Gruppe"));  // tag 0: design text stays
  EXPECT_EQ(w.check->text(), QStringLiteral("Active"));   // owned by the untagged group
  EXPECT_EQ(w.tabs->tabText(0), QStringLiteral("A"));
  EXPECT_EQ(w.tabs->tabText(1), QStringLiteral("B"));
  EXPECT_EQ(w.tabs->tabText(2), QStringLiteral("B"));     // pieces ran out: the last one
  EXPECT_EQ(w.derived->tabText(0), QStringLiteral("Eins"));  // a derived class has no tab rule
  // The final %CRLF of the table value is gone again, the counterpart of the line break that the
  // export adds to HTML texts.
  EXPECT_EQ(w.html->HTMLText(), QStringLiteral("<b>Hello</b>"));
  EXPECT_EQ(w.navi->Caption, QStringLiteral("Home"));
}

// A module window docked in the main window is no top-level window, yet its title is its own
// text: translated as when it stands alone.
TEST(FormTexts, ADockedWindowTakesItsTitle) {
  TLang lang;
  // A window's title is stored under the form name and the window's own object name. Both are
  // Form_Test here, hence the doubled key.
  lang.Translation.setValue(QStringLiteral("Form_Test.Form_Test"), QStringLiteral("Assistant"));
  lang.Translation.setValue(QStringLiteral("Form_Test.Button_OK"), QStringLiteral("Go"));
  for (const bool docked : {false, true}) {
    QWidget host;
    TestWindow* w = new TestWindow;
    // Giving the window a parent clears its window flags, so isWindow() turns false. The title
    // must be translated all the same.
    if (docked)
      w->setParent(&host);
    w->setObjectName(QStringLiteral("Form_Test"));
    w->setWindowTitle(QStringLiteral("Assistent"));
    // The window needs a tag like any component, or its title would not take part.
    SetTag(w, 1);
    FormTranslation::Set_Components(lang, QStringLiteral("Form_Test"), w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Assistant")) << docked;
    EXPECT_EQ(w->ok->text(), QStringLiteral("Go")) << docked;
    // The docked window is deleted by host when the pass ends. The free one has no parent, so
    // nobody else would delete it.
    if (!docked)
      delete w;
  }
}

// Covers both ways to have no text: Button_OK has a key with an empty value, CheckBox_Active has
// no key at all. Neither may blank the German caption.
TEST(FormTexts, EmptyOrMissingTextsLeaveTheDesignText) {
  TLang lang;
  lang.Translation.setValue(QStringLiteral("Form_Test.Button_OK"), QString());
  TestWindow w;
  FormTranslation::Set_Components(lang, QStringLiteral("Form_Test"), &w);
  EXPECT_EQ(w.ok->text(), QStringLiteral("Los"));
  EXPECT_EQ(w.check->text(), QStringLiteral("Aktiv"));
}

// Exports the same window three times into one table: into an empty one, again without a change,
// and after one caption was altered. The table therefore carries over from step to step, and the
// order of the steps matters.
TEST(FormTexts, ExportWritesOnlyChangedTextsAndKeepsARecordedWidth) {
  TestWindow w;
  TLang lang;
  FormTranslation::Get_Components(lang, QStringLiteral("Form_Test"), &w, QStringLiteral("27.00.03"));
  // Tab captions are joined by CR LF with none after the last, whereas the HTML text ends with
  // one. Get_StringW returns real line breaks, not the %CRLF of the file.
  EXPECT_EQ(lang.Get_StringW(QStringLiteral("Form_Test"), QStringLiteral("TabSet_Main")),
            QStringLiteral("Eins\r\nZwei\r\nDrei"));
  EXPECT_EQ(lang.Get_StringW(QStringLiteral("Form_Test"), QStringLiteral("HTMLabel_Info")),
            QStringLiteral("<b>Hallo</b>\r\n"));
  QString version;
  int width = -1;
  // Starts as false so that the check for true proves that Read_FromIndex has set it.
  bool html = false;
  ASSERT_TRUE(lang.Read_FromIndex(QStringLiteral("Form_Test"), QStringLiteral("HTMLabel_Info"), version, width, html));
  EXPECT_TRUE(html);
  // An index of -1 means that the table has no line for the component.
  EXPECT_EQ(lang.GetStringWIndex(QStringLiteral("Form_Test"), QStringLiteral("GroupBox_Untagged")), -1);

  // Same texts again: nothing changes.
  const QStringList lines = lang.Translation.lines();
  const QStringList index = lang.Index.lines();
  // The version passed is newer than in the first export, so an unchanged index shows that a text
  // keeps its recorded version until the text itself changes.
  FormTranslation::Get_Components(lang, QStringLiteral("Form_Test"), &w, QStringLiteral("27.00.09"));
  EXPECT_EQ(lang.Translation.lines(), lines);
  EXPECT_EQ(lang.Index.lines(), index);

  // A changed button text replaces its line in place; the translator's width survives.
  lang.Save_ToIndex(QStringLiteral("Form_Test"), QStringLiteral("Button_OK"), QStringLiteral("26.00.00"), 140, false);
  // Taken before the export: a line that was removed and appended again would turn up at another
  // position.
  const int at = lang.GetStringWIndex(QStringLiteral("Form_Test"), QStringLiteral("Button_OK"));
  w.ok->setText(QStringLiteral("Starten"));
  FormTranslation::Get_Components(lang, QStringLiteral("Form_Test"), &w, QStringLiteral("27.00.09"));
  EXPECT_EQ(lang.GetStringWIndex(QStringLiteral("Form_Test"), QStringLiteral("Button_OK")), at);
  EXPECT_EQ(lang.Get_StringW(QStringLiteral("Form_Test"), QStringLiteral("Button_OK")), QStringLiteral("Starten"));
  ASSERT_TRUE(lang.Read_FromIndex(QStringLiteral("Form_Test"), QStringLiteral("Button_OK"), version, width, html));
  EXPECT_EQ(width, 140);
  EXPECT_EQ(version, QStringLiteral("27.00.09"));
}

TEST(FormTexts, ExportTakesThePopupMenusItemsButNotAnOwnedDialog) {
  TestWindow w;
  // A menu and a dialog both count as windows in Qt even when they have a parent, so isWindow()
  // alone cannot tell the menu, whose items belong to the form, from the dialog, whose controls do
  // not. The menu item is a QAction and no widget, so a search among widgets alone would miss it.
  auto* menu = new QMenu(&w);
  QAction* item = menu->addAction(QStringLiteral("Nach dem Start analysieren"));
  item->setObjectName(QStringLiteral("MenuItem_Auto"));
  SetTag(item, 1);
  auto* dialog = new QDialog(&w);
  auto* inDialog = new QPushButton(QStringLiteral("Schliessen"), dialog);
  inDialog->setObjectName(QStringLiteral("Button_Close"));
  // Tagged on purpose: with a tag of 0 the button would be left out anyway and the test would say
  // nothing about dialogs.
  SetTag(inDialog, 1);
  TLang lang;
  FormTranslation::Get_Components(lang, QStringLiteral("Form_Test"), &w, QStringLiteral("27.00.03"));
  EXPECT_EQ(lang.Get_StringW(QStringLiteral("Form_Test"), QStringLiteral("MenuItem_Auto")),
            QStringLiteral("Nach dem Start analysieren"));
  EXPECT_EQ(lang.GetStringWIndex(QStringLiteral("Form_Test"), QStringLiteral("Button_Close")), -1);
}

TEST(FormTexts, AMultiLineQtTextSurvivesExportFileAndTranslation) {
  TestWindow w;
  w.ok->setText(QStringLiteral("Zeile 1\nZeile 2"));
  TLang lang;
  FormTranslation::Get_Components(lang, QStringLiteral("Form_Test"), &w, QStringLiteral("27.00.03"));
  // One line in the file, the break written as %CRLF.
  const int at = lang.GetStringWIndex(QStringLiteral("Form_Test"), QStringLiteral("Button_OK"));
  // Stops here if the line is missing, since the index is used in at() next and -1 is out of range
  // there.
  ASSERT_GE(at, 0);
  EXPECT_EQ(lang.Translation.lines().at(at), QStringLiteral("Form_Test.Button_OK=Zeile 1%CRLFZeile 2"));
  // The same design text again is no change.
  const QStringList lines = lang.Translation.lines();
  // The widget holds a bare LF while the table holds %CRLF. Compared without converting one into
  // the other, the text would look changed at every export.
  FormTranslation::Get_Components(lang, QStringLiteral("Form_Test"), &w, QStringLiteral("27.00.03"));
  EXPECT_EQ(lang.Translation.lines(), lines);
  // Applied to a Qt button the break is Qt's own LF again.
  lang.Translation.setValue(QStringLiteral("Form_Test.Button_OK"), QStringLiteral("Line 1%CRLFLine 2"));
  TestWindow fresh;
  FormTranslation::Set_Components(lang, QStringLiteral("Form_Test"), &fresh);
  EXPECT_EQ(fresh.ok->text(), QStringLiteral("Line 1\nLine 2"));
}

TEST(FormTexts, AFinalLineBreakGivesNoEmptyTab) {
  TLang lang;
  // Split at %CRLF this gives A, B and an empty piece. The empty one must be dropped before the
  // last piece is repeated, or the third tab would lose its caption instead of showing B.
  lang.Translation.setValue(QStringLiteral("Form_Test.TabSet_Main"), QStringLiteral("A%CRLFB%CRLF"));
  TestWindow w;
  FormTranslation::Set_Components(lang, QStringLiteral("Form_Test"), &w);
  EXPECT_EQ(w.tabs->tabText(1), QStringLiteral("B"));
  EXPECT_EQ(w.tabs->tabText(2), QStringLiteral("B"));
}

// The shipped flags are the drawn ones, one for every shipped language file; each is 16 x 16
// with a white (transparent) margin and evenly tall stripes.
TEST(Flags, ShippedFlagsAreTheDrawnOnes) {
  const QString flags = QStringLiteral(TRV_APPDATA_DIR "/Flags/");
  for (const QString& file : QDir(QStringLiteral(TRV_APPDATA_DIR "/translation"))
                                 .entryList({QStringLiteral("*.nlang3")}, QDir::Files)) {
    // The part before the first dot is the language code: "de-de.nlang3" gives "de-de" and so the
    // flag "de-de.bmp".
    const QString code = file.section(QLatin1Char('.'), 0, 0);
    QImage shipped(flags + code + QStringLiteral(".bmp"));
    ASSERT_FALSE(shipped.isNull()) << qPrintable(code);
    EXPECT_EQ(shipped.size(), QSize(16, 16));
    const QImage drawn = LangMenu::DrawFlag(code);
    ASSERT_FALSE(drawn.isNull()) << qPrintable(code);
    // Images of different pixel formats do not compare equal, and a loaded BMP may have another
    // format than the drawn flag, so it is converted first.
    EXPECT_EQ(shipped.convertToFormat(QImage::Format_RGB32), drawn) << qPrintable(code);
    for (int x = 0; x < 16; ++x) {
      // The mask removes the alpha byte, which pixel() fills in, and leaves red, green and blue.
      EXPECT_EQ(drawn.pixel(x, 0) & 0xFFFFFF, 0xFFFFFFu);
      EXPECT_EQ(drawn.pixel(x, 15) & 0xFFFFFF, 0xFFFFFFu);
    }
  }
  // Black, red and gold in three stripes of the same height.
  const QImage german = LangMenu::DrawFlag(QStringLiteral("de-de"));
  // Collects the pixels of the left column that are not white, from top to bottom. With 12 of them
  // h is 4, and the stripes start at 0, 4 and 8.
  QList<QRgb> column;
  for (int y = 0; y < 16; ++y)
    if ((german.pixel(0, y) & 0xFFFFFF) != 0xFFFFFF)
      column << german.pixel(0, y);
  // A remainder would mean stripes of unequal height, and the index i * h + j below would then
  // cross from one stripe into the next.
  ASSERT_EQ(column.size() % 3, 0);
  const int h = int(column.size()) / 3;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < h; ++j)
      EXPECT_EQ(column[i * h + j], column[i * h]) << i;
  EXPECT_NE(column[0], column[h]);
  EXPECT_NE(column[h], column[2 * h]);
}

// Tests use Windows paths as the program does; machine maps them to a directory of the host. SetUp
// creates the translation folder there, so that a test can save into it at once.
class Translation : public ::testing::Test {
protected:
  void SetUp() override {
    ProjectMessages::Reset();
    TranslatorExport::ClearRegistry();
    MessageBoxes::clearLog();
    QDir().mkpath(machine.hostPath(folder));
  }
  void TearDown() override {
    ProjectMessages::Reset();
    TranslatorExport::ClearRegistry();
  }
  testkit::TestMachine machine;
  const QString folder = QStringLiteral("C:\\Program Files\\Vantrelle\\Vantrelle Trevanto 27\\translation");
};

TEST_F(Translation, AWindowTranslatesItselfFromTheLanguageFile) {
  TLang file;
  file.Add_StringW(QStringLiteral("Form_Test"), QStringLiteral("Button_OK"), QStringLiteral("Go"));
  file.Add_StringW(QStringLiteral("MESSAGES"), QStringLiteral("MESSAGE_YES"), QStringLiteral("Yes"));
  ASSERT_TRUE(file.Save_Translation(folder + QStringLiteral("\\en-us.nlang3"), folder + QStringLiteral("\\index.txt")));
  TestWindow w;
  // Besides the window this call loads the messages of the language, which is why MESSAGE_YES
  // changes too.
  ProjectMessages::Translate_Form(folder, QStringLiteral("en-us"), &w);
  EXPECT_EQ(w.ok->text(), QStringLiteral("Go"));
  EXPECT_EQ(ProjectMessages::MESSAGE_YES, QStringLiteral("Yes"));
}

TEST_F(Translation, SaveModeExportsEveryRegisteredWindowIntoTheGermanFile) {
  // Registers a function, not a window: the window comes into being when the function is called.
  TranslatorExport::RegisterWindow(QStringLiteral("TForm_Extra"), [] {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("Form_Extra"));
    auto* b = new QPushButton(QStringLiteral("Weiter"), w);
    b->setObjectName(QStringLiteral("Button_Next"));
    SetTag(b, 1);
    return w;
  });
  TranslatorExport::RegisterWindow(QStringLiteral("TForm_QX7"), [] {
    auto* w = new TestWindow;
    // Translates itself while it is being built, unlike the window above. The exported text must
    // be the German one for both.
    ProjectMessages::Translate_Form(w);
    return w;
  });
  // The list does not follow the order of registration: TForm_Extra was registered first and comes
  // second.
  EXPECT_EQ(TranslatorExport::RegisteredWindows(),
            (QStringList{QStringLiteral("TForm_QX7"), QStringLiteral("TForm_Extra")}));
  MessageBoxes::clearLog();
  const auto windows = TranslatorExport::Run_Save(folder);
  EXPECT_EQ(windows.size(), 2u);
  EXPECT_EQ(global::LanguageCode.get(), QStringLiteral("de-de"));
  EXPECT_EQ(global::LanguageId.load(), 7);
  ASSERT_FALSE(MessageBoxes::log().isEmpty());
  EXPECT_EQ(MessageBoxes::log().last().text, QStringLiteral("Translation saved..."));

  TLang saved;
  // Read back into a new table, so the checks below see what reached the disk.
  ASSERT_TRUE(saved.Load_Translation(folder + QStringLiteral("\\de-de.nlang3"), folder + QStringLiteral("\\index.txt")));
  EXPECT_EQ(saved.Get_StringW(QStringLiteral("Form_Test"), QStringLiteral("Button_OK")), QStringLiteral("Los"));
  EXPECT_EQ(saved.Get_StringW(QStringLiteral("Form_Extra"), QStringLiteral("Button_Next")), QStringLiteral("Weiter"));
  QString version;
  int width = 0;
  bool html = false;
  ASSERT_TRUE(saved.Read_FromIndex(QStringLiteral("Form_Extra"), QStringLiteral("Button_Next"), version, width, html));
  // Run_Save is given no version, so this value has to follow whatever it writes into the index.
  EXPECT_EQ(version, QStringLiteral("27.00.03"));
  EXPECT_EQ(ProjectMessages::CurrentTranslation(), nullptr);
}

TEST_F(Translation, SaveModeWritesGermanEvenWhenTheStartLoadedAnotherLanguage) {
  TLang english;
  english.Add_StringW(QStringLiteral("Form_Test"), QStringLiteral("Button_OK"), QStringLiteral("Go"));
  english.Add_StringW(QStringLiteral("MESSAGES"), QStringLiteral("MESSAGE_YES"), QStringLiteral("Yes"));
  ASSERT_TRUE(english.Save_Translation(folder + QStringLiteral("\\en-us.nlang3"), folder + QStringLiteral("\\index.txt")));
  ProjectMessages::Load_Translation_Only(folder, QStringLiteral("en-us"));
  // Confirms that English is really loaded; without that the German results below would prove
  // nothing.
  ASSERT_EQ(ProjectMessages::MESSAGE_YES, QStringLiteral("Yes"));

  // The first window of the export translates itself and shows a message text.
  TranslatorExport::RegisterWindow(QStringLiteral("TForm_MainNavi_Module"), [] {
    auto* w = new TestWindow;
    // Reads the message when the window is built, which is during Run_Save. "Ja" in the saved file
    // therefore shows that the messages were back in German before the first window was made.
    w->check->setText(ProjectMessages::MESSAGE_YES);
    ProjectMessages::Translate_Form(w);
    return w;
  });
  const auto windows = TranslatorExport::Run_Save(folder);
  ASSERT_EQ(windows.size(), 1u);
  TLang saved;
  ASSERT_TRUE(saved.Load_Translation(folder + QStringLiteral("\\de-de.nlang3"), folder + QStringLiteral("\\index.txt")));
  EXPECT_EQ(saved.Get_StringW(QStringLiteral("Form_Test"), QStringLiteral("Button_OK")), QStringLiteral("Los"));
  EXPECT_EQ(saved.Get_StringW(QStringLiteral("Form_Test"), QStringLiteral("CheckBox_Active")), QStringLiteral("Ja"));
}

TEST_F(Translation, LanguageMenuFindsAFlagOfTheSameLanguage) {
  const QString appFolder = QStringLiteral("C:\\Program Files\\Vantrelle\\Vantrelle Trevanto 27");
  // Both files have the same content, just a UTF-16 byte order mark, so the languages can be told
  // apart by file name alone.
  for (const char* name : {"de-de.nlang3", "en-us.nlang3"})
    machine.writeFile(folder + QLatin1Char('\\') + QString::fromLatin1(name), QByteArray("\xFF\xFE", 2));
  QByteArray bmp;
  {
    QImage flag = LangMenu::DrawFlag(QStringLiteral("en-gb"));
    ASSERT_FALSE(flag.isNull());
    // The flag is stored as en-au while the language file is en-us. No en-us.bmp exists, so the
    // menu has to settle for a flag with the same language part.
    const QString host = machine.hostPath(appFolder + QStringLiteral("\\Flags\\en-au.bmp"));
    // QImage::save does not create directories, so the Flags folder must exist first.
    QDir().mkpath(QFileInfo(host).path());
    ASSERT_TRUE(flag.save(host, "BMP"));
  }
  // Has to run before Lang_BuildMenu, which is passed no folder.
  nLang3::Scan_LanguageFiles(folder);
  global::LanguageId.store(1033);
  QMenu menu;
  QList<QImage> images;
  Lang_BuildMenu(&menu, &images);
  ASSERT_EQ(menu.actions().size(), 2);
  EXPECT_EQ(images.size(), 1);  // only English has a flag, found through en-*.bmp
  // Each language is named in the interface's language, as its messages name it.
  const QString* englishName = ProjectMessages::FindMessage(QStringLiteral("MESSAGE_LANGUAGENAME_1033"));
  ASSERT_NE(englishName, nullptr);
  EXPECT_EQ(LangMenu::LanguageName(1033), *englishName);
  for (QAction* a : menu.actions()) {
    // Serves as the expected value for both entries: English is checked and has an icon, German is
    // unchecked and has none.
    const bool english = a->text() == *englishName;
    EXPECT_EQ(a->isChecked(), english) << qPrintable(a->text());
    EXPECT_EQ(a->icon().isNull(), !english) << qPrintable(a->text());
  }
}

} // namespace

#include "FormTranslationTest.moc"
