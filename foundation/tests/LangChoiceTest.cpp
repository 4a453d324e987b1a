/*
 * Checks how the program picks its language from the translation files present, a stored choice
 * and the host's locale variables, and what follows from the pick: captions in the registry, help
 * and link addresses, and loaded message texts. The tests first put files and registry values on a
 * test machine, then set the locale, then call the function in question and read the result from
 * process-wide values or the registry. The locale must stay set during that call, so LocaleEnv is
 * a local object whose end restores it.
 */
#include "foundation/LangChoice.h"

#include "foundation/MaintenanceModes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/contextmenusupport.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"
#include "tests/testkit/TestText.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using win::HKEY_CLASSES_ROOT;
using win::HKEY_LOCAL_MACHINE;

// Sets the host locale variables for one test and puts the old ones back.
class LocaleEnv {
public:
  // All three variables are saved before any is changed. LC_ALL is removed because it would
  // override the other two; a null argument leaves its variable unset.
  LocaleEnv(const char* lang, const char* messages) {
    for (const char* name : kNames)
      m_saved.append(qgetenv(name));
    qunsetenv("LC_ALL");
    set("LANG", lang);
    set("LC_MESSAGES", messages);
  }
  // qgetenv() gives a null array for a variable that was not set, so such a one is removed again,
  // while one that was set but empty comes back empty.
  ~LocaleEnv() {
    for (int i = 0; i < 3; ++i)
      set(kNames[i], m_saved[i].isNull() ? nullptr : m_saved[i].constData());
  }

private:
  static void set(const char* name, const char* value) {
    if (value)
      qputenv(name, value);
    else
      qunsetenv(name);
  }
  // m_saved is filled in this order and read back by the same index. The destructor repeats the
  // count 3, so a new name needs a change there too.
  static constexpr const char* kNames[3] = {"LC_ALL", "LANG", "LC_MESSAGES"};
  QList<QByteArray> m_saved;
};

class LanguageChoice : public ::testing::Test {
protected:
  // The message texts are shared by the whole process, so they are reset before each test as well
  // as after it.
  void SetUp() override { ProjectMessages::Reset(); }
  void TearDown() override { ProjectMessages::Reset(); }
  // The files hold nothing but a UTF-16 byte order mark, as the choice is tested by file name
  // alone.
  void addFiles(const QStringList& names) {
    for (const QString& name : names)
      machine.writeFile(LangChoice::TranslationFolder() + QLatin1Char('\\') + name,
                        QByteArray("\xFF\xFE", 2));
  }
  testkit::TestMachine machine;
};

// The table shows the order of the choice: a stored code, then the user's locale, then the
// system's, then English. The Swiss system with a French user gives fr, but with an Italian user
// and no Italian file it falls back to de-de. A bare de file serves de_AT and still gets the id
// 1031.
TEST_F(LanguageChoice, Scenarios) {
  struct Case {
    const char* what;
    std::vector<const char*> files;
    const char* systemLocale;  // LANG
    const char* userLocale;    // LC_MESSAGES
    const char* stored;        // ForceLanguage_LCID, null for none
    const char* expectCode;
    int expectId;
  } cases[] = {
      {"German Windows", {"de-de.nlang3", "en-us.nlang3"}, "de_DE.UTF-8", nullptr, nullptr, "de-de", 1031},
      {"French Windows takes English", {"de-de.nlang3", "en-us.nlang3"}, "fr_FR.UTF-8", nullptr, nullptr, "en-us", 1033},
      {"Austrian user finds the bare language", {"de.nlang3", "en.nlang3"}, "de_AT.UTF-8", nullptr, nullptr, "de", 1031},
      {"Swiss system, French user", {"de-de.nlang3", "fr.nlang3"}, "de_CH.UTF-8", "fr_CH.UTF-8", nullptr, "fr", 1036},
      {"Swiss system, Italian user", {"de-de.nlang3", "fr-fr.nlang3"}, "de_CH.UTF-8", "it_CH.UTF-8", nullptr, "de-de", 1031},
      {"stored choice matches an upper-case file", {"DE-DE.nlang3", "en-us.nlang3"}, "fr_FR", nullptr, "de-de", "de-de", 1031},
      {"no files", {}, "de_DE", nullptr, nullptr, "", 0},
  };
  for (const Case& c : cases) {
    // A new machine for each case, so that files and a stored choice from one do not reach the
    // next. The code and id are process-wide, so the case without files also shows that they are
    // cleared to empty and 0.
    testkit::TestMachine m;
    for (const char* name : c.files)
      m.writeFile(LangChoice::TranslationFolder() + QLatin1Char('\\') + QString::fromLatin1(name),
                  QByteArray("\xFF\xFE", 2));
    if (c.stored)
      quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, global::OptionsKey,
                                QStringLiteral("ForceLanguage_LCID"), QString::fromLatin1(c.stored));
    LocaleEnv env(c.systemLocale, c.userLocale);
    Lang_ChooseUILanguage();
    EXPECT_EQ(global::LanguageCode.get(), QString::fromLatin1(c.expectCode)) << c.what;
    EXPECT_EQ(global::LanguageId.load(), c.expectId) << c.what;
  }
}

TEST_F(LanguageChoice, AStoredChoiceWhoseFileIsGoneIsDeleted) {
  addFiles({QStringLiteral("de-de.nlang3"), QStringLiteral("en-us.nlang3")});
  // No it-it file was added, so the stored choice cannot be met. The pick goes on to the locale
  // and the value is removed, so the next start does not find it again.
  Lang_SetForcedLanguage(QStringLiteral("it-it"));
  LocaleEnv env("de_DE", nullptr);
  Lang_ChooseUILanguage();
  EXPECT_EQ(global::LanguageCode.get(), QStringLiteral("de-de"));
  EXPECT_FALSE(quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, global::OptionsKey,
                                         QStringLiteral("ForceLanguage_LCID")));
}

TEST_F(LanguageChoice, CaptionsGoToContextMenusAndOnlyIntoExistingVerbs) {
  const QString fileWiper = contextmenusupport::RecycleBinShellKey + QStringLiteral("\\QX_FileWiper");
  const QString undelete = contextmenusupport::RecycleBinShellKey + QStringLiteral("\\QX_Vedidavur");
  // Only one of the two verbs exists beforehand; the other shows what happens to a missing one.
  ASSERT_TRUE(quib_REG::Reg_CreateKey(HKEY_CLASSES_ROOT, fileWiper));
  ContextMenu_WriteCaptions();
  const QString key = contextmenusupport::ContextMenusKey();
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, key, QStringLiteral("CONTEXTMENU_DEFRAG")),
            ProjectMessages::MESSAGE_CONTEXTMENU_DEFRAG_QX8);
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, key, QStringLiteral("CONTEXTMENU_RECYCLE_UNDELETE")),
            ProjectMessages::MESSAGE_CONTEXTMENU_VEDIDAVUR_RECYCLE);
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_CLASSES_ROOT, fileWiper, QString()),
            ProjectMessages::MESSAGE_CONTEXTMENU_SHREDDER_RECYCLE);
  // The undelete caption was written to the program's own key above, but its verb must not come
  // into being through the writing of captions.
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_CLASSES_ROOT, undelete));
}

TEST_F(LanguageChoice, HelpAndLinkAddressesCarryTheLanguage) {
  // 1031 is turned back into de-de, both for the help path and for the lang part of the link
  // below.
  global::LanguageId.store(1031);
  EXPECT_EQ(Help_OnlineAddress(QStringLiteral("main")),
            LangChoice::HelpBaseAddress + LangChoice::ProductNumber + QStringLiteral("/de-de/main"));
  // The ampersand and equals sign must arrive as %26 and %3D; unescaped, the edition would add a
  // second target to the address.
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("Edition"),
                            QStringLiteral("Pro&target=evil"));
  // Makes syslang differ from lang: fr_CH.UTF-8 becomes fr-ch, while lang still follows the stored
  // id.
  LocaleEnv env("fr_CH.UTF-8", nullptr);
  EXPECT_EQ(Link_TargetAddress(QStringLiteral("translation")),
            LangChoice::LinkTargetAddress + QStringLiteral("?product=") + LangChoice::ProductNumber +
                QStringLiteral("&version=27.00.03&edition=Pro%26target%3Devil&syslang=fr-ch&lang=de-de"
                               "&target=translation"));
}

TEST_F(LanguageChoice, StartupStepLoadsTheChosenFileAndFillsTheEnglishWords) {
  const QString folder = LangChoice::TranslationFolder();
  // One word has a text and the other is empty, so the test tells a text taken from the file from
  // one filled in afterwards.
  machine.writeFile(folder + QStringLiteral("\\en-us.nlang3"),
                    testkit::utf16WithBom(QStringLiteral("MESSAGES.MESSAGE_YES=Yes\r\nMESSAGES.MESSAGE_BYTE=\r\n")));
  machine.writeFile(folder + QStringLiteral("\\index.txt"), QByteArray());
  LocaleEnv env("en_US.UTF-8", nullptr);
  MaintenanceModes::Startup_LoadLanguage();
  EXPECT_EQ(global::LanguageCode.get(), QStringLiteral("en-us"));
  EXPECT_EQ(ProjectMessages::MESSAGE_YES, QStringLiteral("Yes"));
  EXPECT_EQ(ProjectMessages::MESSAGE_BYTE, QStringLiteral("Byte"));
  // The startup step also writes the context menu captions, without a separate call here.
  EXPECT_FALSE(quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, contextmenusupport::ContextMenusKey(),
                                        QStringLiteral("EXE_FW")).isEmpty());
}

} // namespace
