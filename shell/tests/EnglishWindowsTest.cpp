// The program in English: with the shipped en-us file chosen, the main window with the
// all-modules page and the options dialog show English texts, and the texts fit their controls.
// Screenshots go to the build folder for a look.
#include "shell/FormOptions.h"
#include "shell/FormQX7.h"
#include "shell/Form_MainNaviBackups.h"
#include "shell/Form_MainNaviModule.h"
#include "shell/Form_MainNaviStats.h"
#include "foundation/ModulePages.h"
#include "shell/QuickAccessPanel.h"

#include "foundation/FormTranslation.h"
#include "foundation/LangChoice.h"
#include "foundation/MaintenanceModes.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/nLang3.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/QuibUnicodeSTButton.h"
#include "foundation/quib_apptools2.h"
#include "foundation/stripeskins.h"
#include "platform/Machine.h"
#include "tests/testkit/BarLayout.h"
#include "tests/testkit/TestMachine.h"

#include "foundation/HTMLabel.h"
#include "foundation/QuibButton.h"
#include "foundation/QuibAccessibility.h"
#include "foundation/QuibButton2.h"
#include "foundation/TranslatorExport.h"
#include "shell/ProgramStart.h"
#include "shell/vnt_inet2.h"
#include "shell/vnt_inet2_dialogs.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QListWidget>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTreeWidget>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTabBar>
#include <QSet>
#include <QTabWidget>
#include <QTimer>
#include <QDialog>
#include <QApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The program's own registrations (shell/main.cpp, built into this test without its entry
// point): the windows that modules add there are checked here too.
void RegisterProgramSetup();

namespace {

QString normalised(QString text) {
  text.replace(u"\r\n"_s, u"\n"_s);
  return text.trimmed();
}

bool hasGermanLetters(const QString& text) {
  for (QChar c : text)
    if (QStringView(u"äöüÄÖÜß").contains(c))
      return true;
  return false;
}


// ---- every window ---------------------------------------------------------------------------

// The lines a text shows: markup dropped, one entry per line.
QStringList shownLines(QString text) {
  text.replace(QRegularExpression(u"<br\\s*/?>"_s, QRegularExpression::CaseInsensitiveOption), u"\n"_s);
  if (text.contains(u'<')) {
    QTextDocument doc;
    doc.setHtml(text);
    text = doc.toPlainText();
  }
  text.replace(u'&', QString());
  QStringList lines;
  for (const QString& line : text.split(QRegularExpression(u"[\\r\\n\\x{2029}]+"_s)))
    if (!line.trimmed().isEmpty())
      lines << line.simplified();
  return lines;
}

// Words that mark a German text whatever else it says.
bool hasGermanWord(const QString& line) {
  static const QRegularExpression words(
      u"\\b(und|oder|nicht|für|mit|werden|wird|Sie|Ihre?|eine?n?|auf|aus|bei|zum|zur|des|dem|Alle|alle|"
      "Ordner|Ordnertiefe|Datei|Dateien|Laufwerke?|Wert|Werte|Typ|Wurzel|Ort|Einstellungen|Anzahl|Funktion|"
      "Sprache|Übersetzer|gelöscht|untersucht|Schlüssel|anzeigen|Abbrechen|Speichern|Entfernen|Anwenden|"
      "Hinzufügen|Zurück|Niemals|Täglich|Wöchentlich|Monatlich|Einmalig|Kommandozeile|Assistent)\\b"_s);
  return words.match(line).hasMatch();
}

struct Shown {
  QString where;
  QString text;
};

// Every text the user can see in the window: captions, labels, buttons, headers, list rows,
// tabs, group titles, combo entries and the window's title.
QList<Shown> visibleTexts(QWidget* root) {
  QList<Shown> out;
  auto add = [&out](QObject* o, const QString& text) {
    for (const QString& line : shownLines(text))
      out.push_back({o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName(),
                     line});
  };
  if (root->isWindow())
    add(root, root->windowTitle());
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    if (w->isWindow() || !w->isVisibleTo(root))
      continue;
    if (auto* l = qobject_cast<QLabel*>(w))
      add(w, l->text());
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
      add(w, b->text());
    else if (auto* g = qobject_cast<QGroupBox*>(w))
      add(w, g->title());
    else if (auto* t = qobject_cast<QTabBar*>(w)) {
      for (int i = 0; i < t->count(); ++i)
        if (t->isTabVisible(i))
          add(w, t->tabText(i));
    } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
      if (!tree->isHeaderHidden())
        for (int c = 0; c < tree->columnCount(); ++c)
          add(w, tree->headerItem()->text(c));
      for (int i = 0; i < tree->topLevelItemCount(); ++i)
        for (int c = 0; c < tree->columnCount(); ++c)
          add(w, tree->topLevelItem(i)->text(c));
    } else if (auto* list = qobject_cast<QListWidget*>(w)) {
      for (int i = 0; i < list->count(); ++i)
        add(w, list->item(i)->text());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < combo->count(); ++i)
        add(w, combo->itemText(i));
    } else {
      add(w, FormTranslation::ComponentText(w));
    }
  }
  return out;
}

// Widgets the user cannot reach: outside their parent (cut off by it), unless a scroll area
// holds them.
QStringList outsideTheWindow(QWidget* root) {
  QStringList found;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisibleTo(root) || w->width() <= 0 || w->height() <= 0)
      continue;
    bool scrolled = false;
    for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
      if (qobject_cast<QAbstractScrollArea*>(p))
        scrolled = true;
    if (scrolled || qobject_cast<QAbstractScrollArea*>(w->parentWidget()))
      continue;
    const QRect inParent = w->geometry();
    const QRect parent = w->parentWidget()->rect().adjusted(-1, -1, 1, 1);
    if (!parent.contains(inParent))
      found << w->objectName() + u" ("_s + QString::fromLatin1(w->metaObject()->className()) + u") at "_s +
                   QString::number(inParent.x()) + u","_s + QString::number(inParent.y()) + u" "_s +
                   QString::number(inParent.width()) + u"x"_s + QString::number(inParent.height()) + u" in "_s +
                   QString::number(parent.width() - 2) + u"x"_s + QString::number(parent.height() - 2);
  }
  return found;
}

// Combo boxes no visible label stands beside, so none can name them on the bus (Qt reads a
// combo box there only through a label): a drive, user or printer picker at the top of its
// page, a results switch, a question shown as rich text, a column of a row named by its caption.
// Any other combo box without a name is a finding.
QStringList withoutUnlabelledCombos(const QString& cls, QStringList found) {
  static const QHash<QString, QStringList> unlabelled{
      {u"TForm_SI"_s, {u"DriveComboBoxEx1"_s, u"ComboBox_User"_s, u"ComboBox_Printer"_s, u"ComboBoxEx_VideoCard"_s}},
      {u"TForm_RIGHTS"_s, {u"ComboBox_User"_s}},
      {u"TForm_DF"_s, {u"AdvComboBox_Filter"_s}},
      {u"TForm_DC"_s, {u"ComboBoxEx1"_s}},
      {u"TForm_IC"_s, {u"ComboBoxEx1"_s}},
      {u"TForm_PTC"_s, {u"ComboBoxEx1"_s}},
      {u"TForm_RC"_s, {u"ComboBoxEx1"_s}},
      {u"TForm_ASS_Ask"_s,
       {u"ComboBox_Network"_s, u"ComboBox_Remote"_s, u"ComboBox_DOS"_s, u"ComboBox_WindowsSearch"_s, u"ComboBox_Laptop"_s}},
      // Made for the export, its rows have no captions yet.
      {u"TForm_EnergyEdit"_s,
       {u"ComboBox_DefaultClose_AC"_s, u"ComboBox_DefaultClose_DC"_s, u"ComboBox_PCI_AC"_s, u"ComboBox_PCI_DC"_s,
        u"ComboBox_USB_AC"_s, u"ComboBox_USB_DC"_s, u"ComboBox_WLAN_AC"_s, u"ComboBox_WLAN_DC"_s,
        u"ComboBox_VideoPlayBack_AC"_s, u"ComboBox_VideoPlayBack_DC"_s, u"ComboBox_CPUCooling_AC"_s,
        u"ComboBox_CPUCooling_DC"_s}},
  };
  for (const QString& combo : unlabelled.value(cls))
    found.removeAll(combo + u": no name (role "_s + QString::number(int(QAccessible::ComboBox)) + u")"_s);
  return found;
}

// Captions wider than the space their control gives them.
QStringList elidedCaptions(QWidget* root) {
  QStringList found;
  auto report = [&found](QWidget* w, const QString& text, int needed, int has) {
    if (needed > has + 1)
      found << w->objectName() + u" needs "_s + QString::number(needed) + u" has "_s + QString::number(has) +
                   u": "_s + text;
  };
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisibleTo(root) || w->width() <= 0)
      continue;
    if (auto* b = qobject_cast<TQuibUnicodeSTButton*>(w)) {
      if (b->Caption.isEmpty())
        continue;
      const int end = b->GlyphRightSide().isNull() ? b->width() : b->GlyphRightSide_OffsetX;
      // A caption that wraps needs the room of its widest line.
      int widest = 0;
      for (const QString& line : b->CaptionLines())
        widest = std::max(widest, QFontMetrics(b->Font()).horizontalAdvance(line));
      report(w, b->Caption, b->CaptionX() + widest, end);
    } else if (auto* b2 = qobject_cast<TQuibButton2*>(w)) {
      if (!b2->Caption().isEmpty())
        report(w, b2->Caption(), b2->AutoWidthFor(), b2->width());
    } else if (auto* b1 = qobject_cast<TQuibButton*>(w)) {
      if (!b1->Caption().isEmpty())
        report(w, b1->Caption(), b1->AutoWidthFor(), b1->width());
    } else if (auto* ab = qobject_cast<QAbstractButton*>(w)) {
      if (!ab->text().isEmpty() && !qobject_cast<QAbstractScrollArea*>(w->parentWidget()))
        report(w, ab->text(), ab->sizeHint().width(), ab->width());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->text().isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text()))
        continue;
      int needed = 0;
      for (const QString& line : l->text().split(u'\n'))
        needed = std::max(needed, l->fontMetrics().horizontalAdvance(line));
      report(w, l->text(), needed, l->contentsRect().width() - 2 * l->margin() - std::max(0, l->indent()));
    }
  }
  return found;
}

class EnglishWindows : public ::testing::Test {
protected:
  testkit::TestMachine machine;
  TStripeSkinner stripe;
  TLang german, english;

  void SetUp() override {
    quib_apptools2::Detect();
    ASSERT_TRUE(machine.machine()->installShippedFiles());
    nogui_skinSelector::Skin_ResolveFolder();
    stripe.LoadFromStripeFile(machine.hostPath(global::SkinFolder.get() + u"\\stripe.png"_s));
    MainStripe = &stripe;
    MessageBoxes::clearAnswers();
    // A run of its own: nothing loaded yet, the user chose English.
    ProjectMessages::Reset();
    Lang_SetForcedLanguage(u"en-us"_s);
    MaintenanceModes::Startup_LoadLanguage();
    const QString folder = LangChoice::TranslationFolder();
    ASSERT_TRUE(german.Load_Translation(folder + u"\\de-de.nlang3"_s, folder + u"\\index.txt"_s));
    ASSERT_TRUE(english.Load_Translation(folder + u"\\en-us.nlang3"_s, QString()));
    TForm_Options::RegisterPage();
    TForm_MainNavi_Module::RegisterPage();
    TForm_MainNavi_Stats::RegisterPage();
    TForm_MainNavi_Backups::RegisterPage();
  }
  void TearDown() override {
    FormOptions::Free();
    for (const QString& page : {ModulePages::OptionsDialog, ModulePages::AllModulesPage, ModulePages::StatsPage,
                                ModulePages::BackupsPage})
      ModulePages::Unregister(page);
    MainStripe = nullptr;
    // Later tests expect the built-in German texts.
    ProjectMessages::Reset();
    global::LanguageCode.set(u"de-de"_s);
    global::LanguageId.store(1031);
  }
  // Texts of the German base file and the built-in messages; texts of the English file.
  QSet<QString> germanBase, englishTexts;
  void loadTextSets() {
    for (const QString& line : german.Translation.lines())
      for (const QString& shown : shownLines(line.mid(line.indexOf(u'=') + 1).replace(u"%CRLF"_s, u"\n"_s)))
        germanBase.insert(shown);
    for (int i = 0; i < ProjectMessages::MessageCount(); ++i)
      for (const QString& shown : shownLines(QString::fromUtf16(ProjectMessages::MessageTable()[i].builtin)))
        germanBase.insert(shown);
    for (const QString& line : english.Translation.lines())
      for (const QString& shown : shownLines(line.mid(line.indexOf(u'=') + 1).replace(u"%CRLF"_s, u"\n"_s)))
        englishTexts.insert(shown);
  }
  // Shown texts still in German: a German base text the English file does not give as well,
  // German letters, or a German word.
  QStringList germanShown(QWidget* root) {
    if (germanBase.isEmpty())
      loadTextSets();
    QStringList found;
    for (const Shown& s : visibleTexts(root)) {
      const bool base = germanBase.contains(s.text) && !englishTexts.contains(s.text);
      if (base || hasGermanLetters(s.text) || hasGermanWord(s.text))
        found << s.where + u": "_s + s.text;
    }
    found.removeDuplicates();
    return found;
  }
  // Everything a window must pass at one size.
  void checkWindow(QWidget* window, const QString& what) {
    QCoreApplication::processEvents();
    (void)window->grab();  // owner-drawn controls settle their size when painted
    EXPECT_EQ(germanShown(window).join(u"\n"_s).toStdString(), "") << qPrintable(what);
    EXPECT_EQ(outsideTheWindow(window).join(u"\n"_s).toStdString(), "") << qPrintable(what);
    EXPECT_EQ(elidedCaptions(window).join(u"\n"_s).toStdString(), "") << qPrintable(what);
    QString file = what;
    file.replace(QRegularExpression(u"[^A-Za-z0-9_]+"_s), u"_"_s);
    EXPECT_TRUE(window->grab().save(shotDir() + u"/english_"_s + file + u".png"_s));
  }

  static QString shotDir() {
    const QString dir = qEnvironmentVariable("TRV_BUILD_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    return dir;
  }

  // Tagged components of the window that still show the German text of their key although
  // the English one differs, and any text with German letters, tagged or not.
  QStringList germanLeftovers(QWidget* window) const {
    QStringList found;
    const QString section = window->objectName();
    QList<QObject*> objects{window};
    objects += window->findChildren<QObject*>();
    for (QObject* obj : objects) {
      const QString text = normalised(FormTranslation::ComponentText(obj));
      if (text.isEmpty())
        continue;
      if (FormTranslation::Tag(obj) != 0 && !obj->objectName().isEmpty()) {
        const QString de = normalised(german.Get_StringW(section, obj->objectName()));
        const QString en = normalised(english.Get_StringW(section, obj->objectName()));
        if (!de.isEmpty() && de != en && text == de)
          found << obj->objectName() + u" = "_s + text;
      }
      if (hasGermanLetters(text))
        found << obj->objectName() + u" shows "_s + text;
    }
    return found;
  }

  // Captions wider than their control (one-line labels and buttons placed by hand).
  static QStringList cutOff(QWidget* window) {
    QStringList found;
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (w->width() <= 0)
        continue;
      int needed = 0;
      if (auto* b = qobject_cast<QAbstractButton*>(w))
        needed = b->text().isEmpty() ? 0 : b->sizeHint().width();
      else if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && l->textFormat() != Qt::RichText &&
                                                     !Qt::mightBeRichText(l->text()))
        needed = l->text().isEmpty() ? 0 : l->fontMetrics().horizontalAdvance(l->text());
      if (needed > w->width() + 2)
        found << w->objectName() + u" needs "_s + QString::number(needed) + u" has "_s + QString::number(w->width()) +
                     u": "_s + (qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text()
                                                                   : qobject_cast<QLabel*>(w)->text());
    }
    return found;
  }
};

} // namespace

TEST_F(EnglishWindows, TheChosenLanguageIsEnglish) {
  EXPECT_EQ(global::LanguageCode.get(), u"en-us"_s);
  EXPECT_EQ(ProjectMessages::MESSAGE_YES, english.Get_StringW(u"MESSAGES"_s, u"MESSAGE_YES"_s));
  EXPECT_NE(ProjectMessages::MESSAGE_YES, german.Get_StringW(u"MESSAGES"_s, u"MESSAGE_YES"_s));
}

TEST_F(EnglishWindows, MainWindowWithAllModulesPage) {
  TForm_QX7 main;
  main.Perform_EveryThingAfterOnCreate();
  TQuickAccess qa(&main);
  // Not shown: the first show starts the internet library, which is not what this looks at.
  main.resize(1100, 760);
  main.Label_BreadNavi_Big3Click();
  ASSERT_EQ(main.CurrentModuleClass, ModulePages::AllModulesPage);
  ASSERT_NE(main.CurrentModuleForm, nullptr);
  EXPECT_EQ(qa.Button(u"Stats"_s)->Caption, english.Get_StringW(u"Form_QX7"_s, u"QuibUnicodeSTButton_Stats"_s));
  EXPECT_EQ(main.windowTitle().count(u"Trevanto"_s), 1) << qPrintable(main.windowTitle());
  EXPECT_EQ(germanLeftovers(&main).join(u"\n"_s).toStdString(), "");
  EXPECT_EQ(germanLeftovers(main.CurrentModuleForm).join(u"\n"_s).toStdString(), "");
  EXPECT_TRUE(main.grab().save(shotDir() + u"/english_main_all_modules.png"_s));
}

TEST_F(EnglishWindows, OptionsDialogEveryPage) {
  TForm_Options* options = FormOptions::Ensure(nullptr);
  options->show();
  EXPECT_EQ(options->windowTitle(), english.Get_StringW(u"Form_Options"_s, u"Form_Options"_s));
  // The language in use is marked, and nothing is selected (a selection is stored on save).
  QTreeWidget* languages = options->ListView_Options_Language;
  ASSERT_GE(languages->topLevelItemCount(), 2);
  for (int i = 0; i < languages->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = languages->topLevelItem(i);
    const int index = row->data(1, Qt::UserRole).toInt();
    EXPECT_EQ(row->font(0).bold(), nLang3::LangList_Files.at(index) == u"en-us"_s) << qPrintable(row->text(0));
    EXPECT_FALSE(row->isSelected());
  }
  EXPECT_EQ(germanLeftovers(options).join(u"\n"_s).toStdString(), "");
  // Every section, so that each page is laid out as the user sees it.
  for (int section = 0;; ++section) {
    const QList<QWidget*> sheets = options->SectionSheets(section);
    if (sheets.isEmpty())
      break;
    options->SelectSection(section);
    for (QWidget* sheet : sheets) {
      options->PageControl1->setCurrentWidget(sheet);
      QCoreApplication::processEvents();
      EXPECT_EQ(cutOff(sheet).join(u"\n"_s).toStdString(), "") << qPrintable(sheet->objectName());
      EXPECT_TRUE(options->grab().save(shotDir() + u"/english_options_%1.png"_s.arg(sheet->objectName())));
    }
  }
}

TEST_F(EnglishWindows, BackupsPage) {
  TForm_MainNavi_Backups page;
  page.resize(1000, 600);
  page.show();
  EXPECT_EQ(germanLeftovers(&page).join(u"\n"_s).toStdString(), "");
  EXPECT_TRUE(page.Label_Status_Total->text().startsWith(
      english.Get_StringW(u"Form_MainNavi_Backups"_s, u"Label_Status_Total"_s)));
  EXPECT_TRUE(page.grab().save(shotDir() + u"/english_backups.png"_s));
}

// Every page the program registers, docked in the main window at its default and its minimum
// size, and once larger: the page follows the window down to its bottom edge.
TEST_F(EnglishWindows, EveryRegisteredPageAtDefaultAndMinimumSize) {
  const QStringList before = ModulePages::RegisteredClasses();
  RegisterProgramSetup();
  ASSERT_TRUE(ProgramStart::RegisterWindows);
  ProgramStart::RegisterWindows();
  TForm_QX7 main;
  main.Perform_EveryThingAfterOnCreate();
  TQuickAccess qa(&main);
  main.ApplyConstraintsAndLayout();
  const QSize defaultSize = main.size();
  const QSize minimumSize = main.minimumSize();
  checkWindow(&main, u"main window"_s);
  // The quick-access panel over a page: fully in the window, and nothing of the page shows
  // through it (it looks the same opened over the page and over nothing).
  main.ChangeModule_Real(ModulePages::AllModulesPage, true);
  (void)main.grab();  // delivers the pending resize, which would close the panel
  qa.QuibLabelGDIP_CurrentModuleClick();
  ASSERT_TRUE(qa.PanelVisible());
  checkWindow(main.Panel_Schnellzugriff, u"quick access"_s);
  EXPECT_TRUE(main.rect().contains(main.Panel_Schnellzugriff->geometry()));
  const QImage overPage = main.Panel_Schnellzugriff->grab().toImage();
  qa.QuibLabelGDIP_CurrentModuleClick();
  main.CurrentModuleForm->hide();
  qa.QuibLabelGDIP_CurrentModuleClick();
  ASSERT_TRUE(qa.PanelVisible());
  EXPECT_EQ(main.Panel_Schnellzugriff->grab().toImage(), overPage) << "the page shows through the quick-access panel";
  main.CurrentModuleForm->show();
  qa.QuibLabelGDIP_CurrentModuleClick();

  // A page that asks at its start (the disk doctor's drive dialog) is answered with Cancel.
  QTimer closer;
  closer.setInterval(100);
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
      d->reject();
  });
  closer.start();
  int pages = 0;
  for (const QString& cls : ModulePages::RegisteredClasses()) {
    if (cls == ModulePages::OptionsDialog)
      continue;  // a dialog of its own, below
    main.resize(defaultSize);
    main.ChangeModule_Real(cls, false);
    QCoreApplication::processEvents();
    QWidget* page = main.CurrentModuleForm;
    ASSERT_NE(page, nullptr) << qPrintable(cls);
    ++pages;
    // Docked, the page is no window, yet its title names it (in its boxes, to screen readers).
    if (germanBase.isEmpty())
      loadTextSets();
    const QString title = page->windowTitle();
    EXPECT_FALSE(hasGermanLetters(title) || hasGermanWord(title) ||
                 (germanBase.contains(title) && !englishTexts.contains(title)))
        << qPrintable(cls) << ": " << qPrintable(title);
    int bottomGap = -1;
    for (const QSize& size : {defaultSize, minimumSize, defaultSize + QSize(300, 240)}) {
      main.resize(size);
      QCoreApplication::processEvents();
      EXPECT_EQ(page->size(), main.Panel1->size()) << qPrintable(cls);
      checkWindow(page, cls + u" "_s + QString::number(size.width()) + u"x"_s + QString::number(size.height()));
      int bottom = 0;
      for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(page))
          bottom = std::max(bottom, child->geometry().bottom() + 1);
      if (bottomGap < 0)
        bottomGap = page->height() - bottom;
      else
        EXPECT_EQ(page->height() - bottom, bottomGap) << qPrintable(cls) << " does not follow the window down";
    }
  }
  EXPECT_GE(pages, 4);
  main.ChangeModule_Real(ModulePages::AllModulesPage, true);
  for (const QString& cls : ModulePages::RegisteredClasses())
    if (!before.contains(cls))
      ModulePages::Unregister(cls);
}

namespace {

// The width a layout cannot squeeze a widget below.
int leastWidthOf(const QWidget* w) {
  return w->minimumWidth() > 0 ? w->minimumWidth() : std::max(0, w->minimumSizeHint().width());
}

int leastHeightOf(const QWidget* w) {
  return w->minimumHeight() > 0 ? w->minimumHeight() : std::max(0, w->minimumSizeHint().height());
}

// The widgets down from the page to the one that holds it wide (or high), each with its least
// width (height).
QString leastChain(QWidget* page, Qt::Orientation along) {
  const auto least = [along](const QWidget* w) { return along == Qt::Horizontal ? leastWidthOf(w) : leastHeightOf(w); };
  QStringList chain;
  for (QWidget* at = page; at;) {
    chain << (at->objectName().isEmpty() ? QString::fromLatin1(at->metaObject()->className()) : at->objectName()) +
                 u"="_s + QString::number(least(at));
    QWidget* widest = nullptr;
    for (QWidget* child : at->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!child->isWindow() && child->isVisibleTo(page) && (!widest || least(child) > least(widest)))
        widest = child;
    at = widest;
  }
  return chain.join(u" > "_s);
}

} // namespace

// The rooms the pages are made for, beside the navigation and under the header: a 1024x768
// screen (and a 1536x1152 one at scale 1.5, which lays out alike) gives the window 1024x737,
// 1920x1080 at scale 1.5 gives it 1280x720. Every page fits there whole, in English and in
// German, with nothing cut and no scroll either way. Every control Tab reaches on any of its tabs
// has a name of its own for a screen reader, in either language.
TEST_F(EnglishWindows, EveryRegisteredPageFitsBesideTheNavigationOfSmallAndScaledScreens) {
  QuibAccessibility::Install();  // as the program does before its first window
  const QStringList before = ModulePages::RegisteredClasses();
  RegisterProgramSetup();
  ProgramStart::RegisterWindows();
  QTimer closer;
  closer.setInterval(100);
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
      d->reject();
  });
  closer.start();
  const struct {
    QSize window;
    QSize room;
  } screens[] = {{{1024, 737}, {1024 - 228, 737 - 39}}, {{1280, 720}, {1280 - 228, 720 - 39}}};
  // English last: the fixture's language stays loaded for the tests that follow.
  for (const QString& language : {u"de-de"_s, u"en-us"_s}) {
    ProjectMessages::Reset();
    Lang_SetForcedLanguage(language);
    MaintenanceModes::Startup_LoadLanguage();
    TForm_QX7 main;
    main.Perform_EveryThingAfterOnCreate();
    main.ApplyConstraintsAndLayout();
    // Shown, the window keeps the size it is given rather than the test screen's.
    main.show();
    QWidget* room = main.Panel1->parentWidget();  // the scroll box's viewport
    for (const QString& cls : ModulePages::RegisteredClasses()) {
      if (cls == ModulePages::OptionsDialog)
        continue;
      for (const auto& screen : screens) {
        main.resize(screen.window);
        main.ChangeModule_Real(cls, false);
        // The test screen is higher than 720: the window's floor is the smallest screen's.
        main.setMinimumHeight(720);
        main.resize(screen.window);
        QCoreApplication::processEvents();
        QWidget* page = main.CurrentModuleForm;
        ASSERT_NE(page, nullptr) << qPrintable(cls);
        (void)main.grab();  // owner-drawn controls settle their size when painted
        QCoreApplication::processEvents();
        const QString what = language + u" "_s + cls + u" in "_s + QString::number(screen.window.width()) + u"x"_s +
                             QString::number(screen.window.height());
        EXPECT_EQ(room->size(), screen.room) << qPrintable(what);
        EXPECT_LE(main.Panel1->width(), room->width()) << qPrintable(what) << " scrolls sideways: "
                                                        << qPrintable(leastChain(page, Qt::Horizontal));
        EXPECT_LE(main.Panel1->height(), room->height()) << qPrintable(what) << " scrolls down: "
                                                          << qPrintable(leastChain(page, Qt::Vertical));
        EXPECT_EQ(outsideTheWindow(page).join(u"\n"_s).toStdString(), "") << qPrintable(what);
        EXPECT_EQ(elidedCaptions(page).join(u"\n"_s).toStdString(), "") << qPrintable(what);
        EXPECT_EQ(withoutUnlabelledCombos(cls, testkit::ControlsWithoutOwnNameOnAnyPage(page)).join(u"\n"_s).toStdString(), "")
            << qPrintable(what);
      }
    }
    // The main window's own controls around the page.
    EXPECT_EQ(testkit::ControlsWithoutOwnName(&main).join(u"\n"_s).toStdString(), "") << qPrintable(language);
    main.ChangeModule_Real(ModulePages::AllModulesPage, true);
  }
  for (const QString& cls : ModulePages::RegisteredClasses())
    if (!before.contains(cls))
      ModulePages::Unregister(cls);
}

// Every other window of the translators' export (dialogs, the about box) on its own at its
// default and its minimum size; every control Tab reaches on any of its tabs has a name of its
// own.
TEST_F(EnglishWindows, EveryExportedDialogAtDefaultAndMinimumSize) {
  QuibAccessibility::Install();
  const QStringList before = ModulePages::RegisteredClasses();
  RegisterProgramSetup();
  ProgramStart::RegisterWindows();
  TForm_QX7 main;
  main.Perform_EveryThingAfterOnCreate();
  int dialogs = 0;
  for (const QString& cls : TranslatorExport::RegisteredWindows()) {
    if (cls == u"TForm_QX7"_s || (ModulePages::IsRegistered(cls) && cls != ModulePages::OptionsDialog))
      continue;
    // Made as the translators' export makes it.
    std::unique_ptr<QWidget> window(TranslatorExport::MakeWindow(cls));
    ASSERT_NE(window, nullptr) << qPrintable(cls);
    ++dialogs;
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(withoutUnlabelledCombos(cls, testkit::ControlsWithoutOwnNameOnAnyPage(window.get())).join(u"\n"_s).toStdString(), "")
        << qPrintable(cls);
    const QSize defaultSize = window->size();
    QSize minimumSize = window->minimumSize();
    if (minimumSize.isEmpty() && window->layout())
      minimumSize = window->minimumSizeHint();
    for (const QSize& size : {defaultSize, minimumSize}) {
      if (size.isEmpty())
        continue;
      window->resize(size);
      if (cls == ModulePages::OptionsDialog) {
        auto* options = static_cast<TForm_Options*>(window.get());
        for (int section = 0; !options->SectionSheets(section).isEmpty(); ++section) {
          options->SelectSection(section);
          for (QWidget* sheet : options->SectionSheets(section)) {
            options->PageControl1->setCurrentWidget(sheet);
            checkWindow(options, cls + u" "_s + sheet->objectName() + u" "_s + QString::number(size.width()) + u"x"_s +
                                     QString::number(size.height()));
          }
        }
      } else {
        checkWindow(window.get(), cls + u" "_s + QString::number(size.width()) + u"x"_s + QString::number(size.height()));
      }
    }
    window->close();
  }
  EXPECT_GE(dialogs, 5);
  for (const QString& cls : ModulePages::RegisteredClasses())
    if (!before.contains(cls))
      ModulePages::Unregister(cls);
}

// The usage-statistics dialog names the counted functions as the user knows them.
TEST_F(EnglishWindows, UsageStatisticsListsModuleNamesNotIdentifiers) {
  vnt_inet2::vnet_Init({u"2027"_s, u"T"_s, u"27.00.03"_s, u"en-us"_s, platform::Machine::appFolderWindowsPath(),
                        global::ProductKey + u"\\vnt_inet"_s});
  vnt_inet2::vnet_AnalyticsManagerAddFeature(u"QX14.STATS"_s, 2);
  vnt_inet2::vnet_AnalyticsManagerAddFeature(u"QX12.OTHER.OPTIONS"_s, 1);
  TForm_InetDialog dialog(TForm_InetDialog::Kind::Analytics);
  QStringList rows;
  for (int i = 0; i < dialog.ListView_Features->topLevelItemCount(); ++i)
    rows << dialog.ListView_Features->topLevelItem(i)->text(0) + u"="_s +
                dialog.ListView_Features->topLevelItem(i)->text(1);
  rows.sort();
  QStringList expected{english.Get_StringW(u"MESSAGES"_s, u"MESSAGE_MODULNAME_STATS"_s) + u"=2"_s,
                       english.Get_StringW(u"MESSAGES"_s, u"MESSAGE_MODULE_OPTIONS"_s) + u"=1"_s};
  expected.sort();
  EXPECT_EQ(rows, expected);
  vnt_inet2::vnet_Shutdown(nullptr);
  vnt_inet2::vnet_Destroy();
}
