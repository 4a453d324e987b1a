/*
 * Checks the lookup of modules by their short code: stripe picture, control to open, caption and
 * description, the favourite mark, and the size and duration texts. Two hand-written tables here
 * are compared with Module_Table, so a new module needs a row in the first table and belongs in
 * the second as well. Captions and descriptions come from global message strings, and opening goes
 * through one global hook. Tests that change either one put it back, because later tests in the
 * same process read the same globals.
 */
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

using namespace ModuleCodes;

TEST(ModuleCodes, EveryCodeHasItsStripeIndexAndControl) {
  struct Row {
    const char* code;
    int stripe;
    const char* control;  // null: nothing
  };
  // DS and DSP are separate codes: DS carries the picture and the control, while DSP has neither
  // and gives -1 and an empty name. RATGEBER, AS and FONTS have a picture but nothing to open.
  const Row rows[] = {
      {"OPTIONS", 23, "MenuItem_Options"}, {"BACKUPS", 29, "QuibUnicodeSTButton_Backups"}, {"RATGEBER", 40, nullptr},
      {"TASKPLANER", 55, "MenuItem_Taskplaner"}, {"OCO", 84, "QuibUnicodeSTButton_OCO"}, {"DC", 85, "QuibUnicodeSTButton_DC"},
      {"RC", 86, "QuibUnicodeSTButton_RC"}, {"IC", 87, "QuibUnicodeSTButton_IC"}, {"DEFRAG", 88, "QuibUnicodeSTButton_DEFRAG"},
      {"BOOT", 90, "QuibUnicodeSTButton_BOOT"}, {"PM", 91, "QuibUnicodeSTButton_PM"}, {"FW", 94, "QuibUnicodeSTButton_FW"},
      {"VEDIDAVUR", 105, "QuibUnicodeSTButton_UNDELETE"}, {"TW", 96, "QuibUnicodeSTButton_TW"}, {"AS", 93, nullptr},
      {"IT", 92, "QuibUnicodeSTButton_IT"}, {"IS", 97, "QuibUnicodeSTButton_IS"}, {"CM", 98, "QuibUnicodeSTButton_CM"},
      {"DS", 101, "QuibUnicodeSTButton_DSP"}, {"DSP", -1, nullptr}, {"SI", 102, "QuibUnicodeSTButton_SI"},
      {"DD", 104, "QuibUnicodeSTButton_DD"}, {"SM", 89, "QuibUnicodeSTButton_SM"}, {"FA", 99, "QuibUnicodeSTButton_FA"},
      {"UNINSTALL", 100, "QuibUnicodeSTButton_UNINSTALL"}, {"REGDEFRAG", 196, "QuibUnicodeSTButton_REGDEFRAG"},
      {"SMART", 197, "QuibUnicodeSTButton_SMART"}, {"LNKS", 205, "QuibUnicodeSTButton_LNKs"}, {"DF", 206, "QuibUnicodeSTButton_DF"},
      {"RP", 204, "QuibUnicodeSTButton_RP"}, {"FONTS", 203, nullptr}, {"RIGHTS", 52, "QuibUnicodeSTButton_RIGHTS"},
      {"FM", 219, "QuibUnicodeSTButton_FM"}, {"BENCHMARK", 103, "QuibUnicodeSTButton_BENCHMARK"},
      {"PRIVACY", 221, "QuibUnicodeSTButton_PRIVACY"}, {"SSD", 222, "QuibUnicodeSTButton_SSD"},
      {"ENERGY", 224, "QuibUnicodeSTButton_Energy"}, {"TOOLBARS", 223, "QuibUnicodeSTButton_Toolbars"},
      {"STATS", 61, "QuibUnicodeSTButton_Stats"}, {"ADS", 249, "QuibUnicodeSTButton_ADS"}, {"PTC", 253, "QuibUnicodeSTButton_PTC"},
      {"ASS", 254, "QuibUnicodeSTButton_ASS"}, {"CA", 265, "QuibUnicodeSTButton_CA"},
  };
  // Comparing the sizes catches a module added to the table without a row here, which the loop
  // alone would miss.
  EXPECT_EQ(Module_Table().size(), qsizetype(std::size(rows)));
  for (const Row& r : rows) {
    const QString code = QString::fromLatin1(r.code);
    EXPECT_EQ(Module_StripeIndex(code), r.stripe) << r.code;
    EXPECT_EQ(Module_OpenControl(code), r.control ? QString::fromLatin1(r.control) : QString()) << r.code;
  }
  // Lookup is case-sensitive, so "dc" is as unknown as "NOPE". The answer -1 does not prove a code
  // unknown, since DSP gives it too.
  EXPECT_EQ(Module_StripeIndex(QStringLiteral("dc")), -1);
  EXPECT_EQ(Module_StripeIndex(QStringLiteral("NOPE")), -1);
}

TEST(ModuleCodes, CaptionsAndDescriptionsFollowTheMessageTable) {
  namespace PM = ProjectMessages;
  EXPECT_EQ(Module_Caption(QStringLiteral("DC")), PM::MESSAGE_MODULNAME_DC);
  EXPECT_EQ(Module_Caption(QStringLiteral("DC")), QStringLiteral("Drive Cleaner"));
  EXPECT_EQ(Module_Caption(QStringLiteral("dc")), QString());
  // DS and DSP share one caption and one description, although their pictures and controls differ.
  EXPECT_EQ(Module_Caption(QStringLiteral("DS")), Module_Caption(QStringLiteral("DSP")));
  EXPECT_EQ(Module_Description(QStringLiteral("DS")), PM::MESSAGE_MODULEDESC_DSP);
  EXPECT_EQ(Module_Description(QStringLiteral("DSP")), PM::MESSAGE_MODULEDESC_DSP);
  // The two texts are independent of each other: RATGEBER has neither, while AS has a description
  // but no caption.
  EXPECT_TRUE(Module_Caption(QStringLiteral("RATGEBER")).isEmpty());
  EXPECT_TRUE(Module_Description(QStringLiteral("RATGEBER")).isEmpty());
  EXPECT_TRUE(Module_Caption(QStringLiteral("AS")).isEmpty());
  EXPECT_EQ(Module_Description(QStringLiteral("AS")), PM::MESSAGE_MODULEDESC_AS);
  // Read at the moment of the call: a changed text shows at once.
  const QString saved = PM::MESSAGE_MODULNAME_SM;
  PM::MESSAGE_MODULNAME_SM = QStringLiteral("Services");
  EXPECT_EQ(Module_Caption(QStringLiteral("SM")), QStringLiteral("Services"));
  PM::MESSAGE_MODULNAME_SM = saved;
  // Each row points at its message instead of holding a copy, and a null pointer stands for an
  // empty caption.
  for (const ModuleInfo& row : Module_Table()) {
    const QString code = QString::fromLatin1(row.code);
    EXPECT_EQ(Module_Caption(code), row.caption ? *row.caption : QString()) << row.code;
  }
}

TEST(ModuleCodes, OpenUpperCasesAndCallsTheRegisteredHook) {
  QStringList fired;
  // The hook keeps a reference to the local list, so it has to be removed before this test
  // returns.
  Module_SetOpenHook([&](const QString& control, QObject*) { fired << control; });
  // Unlike the lookups, opening accepts any letter case: "dc" becomes DC and "Taskplaner" becomes
  // TASKPLANER.
  Module_Open(QStringLiteral("dc"), nullptr);
  // FONTS is a known code without a control, so the hook is not called, just as for the unknown
  // code on the next line.
  Module_Open(QStringLiteral("FONTS"), nullptr);
  Module_Open(QStringLiteral("unknown"), nullptr);
  Module_Open(QStringLiteral("Taskplaner"), nullptr);
  Module_SetOpenHook(nullptr);
  // Opening with no hook set must do nothing, so the list ends with two entries out of five calls.
  Module_Open(QStringLiteral("DC"), nullptr);
  EXPECT_EQ(fired, (QStringList{QStringLiteral("QuibUnicodeSTButton_DC"), QStringLiteral("MenuItem_Taskplaner")}));
}

TEST(ModuleCodes, FavouriteIsAnyValueNamedAfterTheCode) {
  // Has to exist before the first favourite is asked for, since the registry calls below are meant
  // for the test machine.
  testkit::TestMachine machine;
  EXPECT_FALSE(Module_IsFavorite(QStringLiteral("DC")));
  // The module code is the name of the value, and finding that name under the Favorites key is
  // what marks the module. RC has no such value and stays unmarked.
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, global::ProductKey + QStringLiteral("\\Stats\\Favorites"),
                            QStringLiteral("DC"), QString());
  EXPECT_TRUE(Module_IsFavorite(QStringLiteral("DC")));
  EXPECT_FALSE(Module_IsFavorite(QStringLiteral("RC")));
}

// A module's figures read as every other size does: three significant digits, units of 1024.
TEST(ModuleCodes, FormatSizeWritesSizesTheOneWay) {
  const QString byte = ProjectMessages::MESSAGE_BYTE, bytes = ProjectMessages::MESSAGE_BYTES;
  // 10239 / 1024 is 9.999, which rounds to 10.0 at three digits and stays in KB. 15728640 + 524288
  // is 15.5 times 1048576. Exactly one byte takes the singular, and a negative size gives the text
  // for unknown.
  const struct { qint64 n; QString text; } cases[] = {
      {0, QStringLiteral("0 ") + bytes},         {1, QStringLiteral("1 ") + byte},
      {10239, QStringLiteral("10.0 KB")},         {15728640 + 524288, QStringLiteral("15.5 MB")},
      {-5, ProjectMessages::MESSAGE_UNKNOWN},
  };
  for (const auto& c : cases) EXPECT_EQ(Format_Size(c.n), c.text) << c.n;
}

TEST(ModuleCodes, FormatDurationUnits) {
  const QString m = ProjectMessages::MESSAGE_MINUTES, h = ProjectMessages::MESSAGE_HOURS;
  // Anything below one second, negative values included, reads as one second. Below 10 minutes
  // whole seconds are shown and the rest is cut, so 599999 gives 599. From 600000 the form is
  // minutes:seconds, up to 119:59. From two hours it is hours:minutes: 90061000 is 25 h 1 min 1 s
  // and reads 25:01, with no step up to days.
  const struct { qint64 ms; QString text; } cases[] = {
      // One second is singular (the built-in German texts).
      {0, QStringLiteral("1 Sekunde")},      {999, QStringLiteral("1 Sekunde")},    {-4000, QStringLiteral("1 Sekunde")},
      {1000, QStringLiteral("1 Sekunde")},   {2000, QStringLiteral("2 Sekunden")},  {599999, QStringLiteral("599 Sekunden")},  {600000, QStringLiteral("10:00 ") + m}, {7199999, QStringLiteral("119:59 ") + m},
      {7200000, QStringLiteral("2:00 ") + h}, {90061000, QStringLiteral("25:01 ") + h},
  };
  for (const auto& c : cases) EXPECT_EQ(Format_Duration(c.ms), c.text) << c.ms;
}

TEST(ModuleCodes, EveryCaptionAndDescriptionIsTheNamedMessage) {
  namespace PM = ProjectMessages;
  struct Row {
    const char* code;
    const char* caption;  // built-in text; null: empty
    // Points at the global message itself and is not const, because the loop below overwrites the
    // text for a moment.
    QString* description;
  };
  const Row rows[] = {
      {"OPTIONS", "Einstellungen", &PM::MESSAGE_MODULEDESC_OPTIONS},
      {"BACKUPS", "Backup-Verwaltung", &PM::MESSAGE_MODULEDESC_BACKUPS},
      {"RATGEBER", nullptr, nullptr},
      {"TASKPLANER", "Aufgabenplanung", &PM::MESSAGE_MODULEDESC_TASKPLANER},
      {"OCO", "One Click Optimizer", &PM::MESSAGE_MODULEDESC_OCO},
      {"DC", "Drive Cleaner", &PM::MESSAGE_MODULEDESC_DC},
      {"RC", "Registry Optimizer", &PM::MESSAGE_MODULEDESC_RC},
      {"IC", "Internet Cleaner", &PM::MESSAGE_MODULEDESC_IC},
      {"DEFRAG", "Defrag", &PM::MESSAGE_MODULEDESC_DEFRAG},
      {"BOOT", "Boot Center", &PM::MESSAGE_MODULEDESC_BOOT},
      {"PM", "Process Manager", &PM::MESSAGE_MODULEDESC_PM},
      {"FW", "File Wiper", &PM::MESSAGE_MODULEDESC_FW},
      {"VEDIDAVUR", "Vedidavur", &PM::MESSAGE_MODULEDESC_VEDIDAVUR},
      {"TW", "Tweaking", &PM::MESSAGE_MODULEDESC_TW},
      {"AS", nullptr, &PM::MESSAGE_MODULEDESC_AS},
      {"IT", "Internet Tuner", &PM::MESSAGE_MODULEDESC_IT},
      {"IS", "Icon Saver", &PM::MESSAGE_MODULEDESC_IS},
      {"CM", "Context Menu Manager", &PM::MESSAGE_MODULEDESC_CM},
      {"DS", "DiskSpace Explorer", &PM::MESSAGE_MODULEDESC_DSP},
      {"DSP", "DiskSpace Explorer", &PM::MESSAGE_MODULEDESC_DSP},
      {"SI", "System Information", &PM::MESSAGE_MODULEDESC_SI},
      {"DD", "Disk Doctor", &PM::MESSAGE_MODULEDESC_DD},
      {"SM", "Service Manager", &PM::MESSAGE_MODULEDESC_SM},
      {"FA", "File Associator", &PM::MESSAGE_MODULEDESC_FA},
      {"UNINSTALL", "Uninstall Manager 2", &PM::MESSAGE_MODULEDESC_UNINSTALL2},
      {"REGDEFRAG", "Registry Defrag", &PM::MESSAGE_MODULEDESC_REGDEFRAG},
      {"SMART", "HDD Inspector", &PM::MESSAGE_MODULEDESC_SMART},
      {"LNKS", "Link Checker", &PM::MESSAGE_MODULEDESC_LNKS},
      {"DF", "Duplicate Finder", &PM::MESSAGE_MODULEDESC_DF},
      {"RP", "System Restore Manager", &PM::MESSAGE_MODULEDESC_RP},
      {"FONTS", "Font Manager", &PM::MESSAGE_MODULEDESC_FONTS},
      {"RIGHTS", "User-Rights Manager", &PM::MESSAGE_MODULEDESC_RIGHTS},
      {"FM", "File Manipulator", &PM::MESSAGE_MODULEDESC_FM},
      {"BENCHMARK", "Benchmark Center", &PM::MESSAGE_MODULEDESC_BENCHMARK},
      {"PRIVACY", "Privacy Manager", &PM::MESSAGE_MODULEDESC_PRIVACY},
      {"SSD", "SSD Assistent", &PM::MESSAGE_MODULEDESC_SSD},
      {"ENERGY", "Energy Manager", &PM::MESSAGE_MODULEDESC_ENERGY},
      {"TOOLBARS", "Browser Extension Manager", &PM::MESSAGE_MODULEDESC_TOOLBARS},
      {"STATS", "Statistik", &PM::MESSAGE_MODULEDESC_STATS},
      {"ADS", "ADS-Scanner", &PM::MESSAGE_MODULEDESC_ADS},
      {"PTC", "Privacy Traces Cleaner", &PM::MESSAGE_MODULEDESC_PTC},
      {"ASS", "Tuning-Assistent", &PM::MESSAGE_MODULEDESC_ASS},
      {"CA", "Crash Analyzer", &PM::MESSAGE_MODULEDESC_CA},
  };
  for (const Row& r : rows) {
    const QString code = QString::fromLatin1(r.code);
    // Compared with fixed texts, so this holds only while the built-in messages are in place; a
    // test that changes one has to restore it.
    EXPECT_EQ(Module_Caption(code), r.caption ? QString::fromUtf8(r.caption) : QString()) << r.code;
    // A marker in the named description proves the routine reads that very message.
    if (r.description) {
      // A reference, so the assignments below change the global message that Module_Description
      // reads. Each marker contains the module code, so two modules whose descriptions happened to
      // be equal could not hide a mix-up.
      QString& text = *r.description;
      const QString saved = text;
      text = QStringLiteral("marker ") + QString::fromLatin1(r.code);
      EXPECT_EQ(Module_Description(code), text) << r.code;
      // Restored before the next row, as DS and DSP use the same message. The check above does not
      // end the test when it fails, so this line is still reached.
      text = saved;
    } else {
      EXPECT_TRUE(Module_Description(code).isEmpty()) << r.code;
    }
  }
}
