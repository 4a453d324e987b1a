/*
 * Checks how the chosen skin becomes a folder, a list entry and a picture file. The choice is the
 * UseSkin registry value; Skin_ResolveFolder turns it into a folder below skins and also stores
 * that in global::SkinFolder. A folder counts as a skin only if it holds a skin.ini, and the texts
 * of its list entry come from that file. The fixture writes a few such folders into a simulated
 * machine before each test.
 */
#include "foundation/global.h"
#include "foundation/nogui_skinSelector.h"
#include "foundation/quib_REG.h"
#include "platform/Machine.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

using namespace nogui_skinSelector;

namespace {

const QString kSkins = platform::Machine::appFolderWindowsPath() + QStringLiteral("\\skins");

class SkinSelector : public ::testing::Test {
protected:
  // The folders differ on purpose: default has a title and no preview, Dark has a preview and an
  // empty DisplayName, and Empty has no skin.ini.
  void SetUp() override {
    machine.writeFile(kSkins + QStringLiteral("\\default\\skin.ini"), "[SkinInfo]\r\nDisplayName=Standard\r\n");
    machine.writeFile(kSkins + QStringLiteral("\\Dark\\skin.ini"),
                      "[SkinInfo]\r\nDisplayName=\r\nDisplay1=Night\r\nDisplay2=Blue\r\n");
    machine.writeFile(kSkins + QStringLiteral("\\Dark\\preview_small.png"), "x");
    machine.writeFile(kSkins + QStringLiteral("\\Empty\\readme.txt"), "no skin here");
  }
  void setUseSkin(const QString& value) {
    quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("UseSkin"), value);
  }
  testkit::TestMachine machine;
};

} // namespace

TEST_F(SkinSelector, ResolvesTheChosenSkinOrFallsBackToDefault) {
  struct Case {
    const char* useSkin;  // null: value missing
    const char* folder;
  };
  // Empty exists but is no skin, and "..\\skins\\Dark" would lead to a real one but is not a plain
  // folder name, so both end at default. Other spellings of default give the folder in lower case.
  const Case cases[] = {
      {nullptr, "default"}, {"", "default"},     {"DEFAULT", "default"}, {"dEfAuLt", "default"},
      {"Dark", "Dark"},     {"Empty", "default"}, {"Missing", "default"}, {"..\\skins\\Dark", "default"},
  };
  for (const Case& c : cases) {
    // Deleted first, so the choice of the case before is gone and the null case really finds no
    // value.
    quib_REG::Reg_DeleteValue(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("UseSkin"));
    if (c.useSkin) setUseSkin(QString::fromLatin1(c.useSkin));
    const QString expected = kSkins + QLatin1Char('\\') + QString::fromLatin1(c.folder);
    EXPECT_EQ(Skin_ResolveFolder(), expected) << (c.useSkin ? c.useSkin : "(missing)");
    EXPECT_EQ(global::SkinFolder.get(), expected);
  }
}

TEST_F(SkinSelector, ListsOnlyFoldersWithSkinIniAndFindsTheActiveOneIgnoringCase) {
  QStringList names = Skin_InstalledNames();
  // The sort is case-sensitive and puts "Dark" before "default", so Dark has index 0 below.
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Dark"), QStringLiteral("default")}));
  EXPECT_EQ(Skin_ActiveIndex(names, kSkins + QStringLiteral("\\DARK")), 0);
  EXPECT_EQ(Skin_ActiveIndex(names, kSkins + QStringLiteral("\\other")), -1);
}

TEST_F(SkinSelector, EntryTextsTakeDisplayNameEvenWhenEmpty) {
  const SkinEntryTexts dark = Skin_EntryTexts(QStringLiteral("Dark"));
  // A DisplayName that is present but empty stays empty; the folder name steps in only when the
  // key is missing, as for Plain below.
  EXPECT_EQ(dark.title, QString());
  EXPECT_EQ(dark.display1, QStringLiteral("Night"));
  EXPECT_EQ(dark.display2, QStringLiteral("Blue"));
  EXPECT_FALSE(dark.previewFile.isEmpty());
  const SkinEntryTexts def = Skin_EntryTexts(QStringLiteral("default"));
  EXPECT_EQ(def.title, QStringLiteral("Standard"));
  EXPECT_TRUE(def.previewFile.isEmpty());
  machine.writeFile(kSkins + QStringLiteral("\\Plain\\skin.ini"), "[Other]\r\n");
  EXPECT_EQ(Skin_EntryTexts(QStringLiteral("Plain")).title, QStringLiteral("Plain"));
}

// The skin list speaks the program's language: a key's "_<code>" twin for that language, else
// the plain key (the base language, German).
TEST_F(SkinSelector, EntryTextsInTheChosenLanguage) {
  // The twins are written once in lower and once in upper case, and both must be found for
  // "en-us". DisplayName has no twin, so the title stays "Zwei" in every language.
  machine.writeFile(kSkins + QStringLiteral("\\Two\\skin.ini"),
                    "[SkinInfo]\r\nDisplayName=Zwei\r\nDisplay1=Helle Seiten\r\nDisplay2=Standard\r\n"
                    "Display1_en-us=Light pages\r\nDisplay2_EN-US=Standard look\r\n");
  // The language code is global and outlives this test, so it is put back at the end.
  const QString saved = global::LanguageCode.get();
  struct Case {
    const char* code;
    const char* title;
    const char* display1;
    const char* display2;
  };
  for (const Case& c : {Case{"de-de", "Zwei", "Helle Seiten", "Standard"}, Case{"en-us", "Zwei", "Light pages", "Standard look"},
                        Case{"fr-fr", "Zwei", "Helle Seiten", "Standard"}, Case{"", "Zwei", "Helle Seiten", "Standard"}}) {
    global::LanguageCode.set(QString::fromLatin1(c.code));
    const SkinEntryTexts t = Skin_EntryTexts(QStringLiteral("Two"));
    EXPECT_EQ(t.title, QString::fromLatin1(c.title)) << c.code;
    EXPECT_EQ(t.display1, QString::fromLatin1(c.display1)) << c.code;
    EXPECT_EQ(t.display2, QString::fromLatin1(c.display2)) << c.code;
  }
  global::LanguageCode.set(saved);
}

TEST_F(SkinSelector, SavingNothingDeletesTheChoice) {
  setUseSkin(QStringLiteral("Dark"));
  // An empty name removes the value instead of writing an empty text.
  Skin_SaveChoice(QString());
  EXPECT_FALSE(quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("UseSkin")));
  Skin_SaveChoice(QStringLiteral("Dark"));
  EXPECT_EQ(quib_REG::Reg_ReadString(win::HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("UseSkin")),
            QStringLiteral("Dark"));
}

TEST_F(SkinSelector, PicturesFallBackToTheSkinsRoot) {
  machine.writeFile(kSkins + QStringLiteral("\\ToolTips.bmp"), "x");
  setUseSkin(QStringLiteral("Dark"));
  // Has to run before the pictures are asked for, since it makes Dark the current skin folder.
  // ToolTips.bmp exists only in the skins root and is taken from there, while the preview is found
  // in Dark itself.
  Skin_ResolveFolder();
  EXPECT_EQ(Skin_FileWithFallback(QStringLiteral("ToolTips.bmp")), kSkins + QStringLiteral("\\ToolTips.bmp"));
  EXPECT_EQ(Skin_FileWithFallback(QStringLiteral("preview_small.png")),
            kSkins + QStringLiteral("\\Dark\\preview_small.png"));
}
