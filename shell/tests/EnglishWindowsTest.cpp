// The program in English: with the shipped en-us file chosen, the main window with the
// all-modules page and the options dialog show English texts, and the texts fit their controls.
// Screenshots go to the build folder for a look.
#include "shell/FormOptions.h"
#include "shell/FormQX7.h"
#include "shell/Form_MainNaviBackups.h"
#include "shell/Form_MainNaviModule.h"
#include "shell/Form_MainNaviStats.h"
#include "shell/ModulePages.h"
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
#include "tests/testkit/TestMachine.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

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
  EXPECT_EQ(germanLeftovers(&main).join(u"\n"_s).toStdString(), "");
  EXPECT_EQ(germanLeftovers(main.CurrentModuleForm).join(u"\n"_s).toStdString(), "");
  EXPECT_TRUE(main.grab().save(shotDir() + u"/english_main_all_modules.png"_s));
}

TEST_F(EnglishWindows, OptionsDialogEveryPage) {
  TForm_Options* options = FormOptions::Ensure(nullptr);
  options->show();
  EXPECT_EQ(options->windowTitle(), english.Get_StringW(u"Form_Options"_s, u"Form_Options"_s));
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
