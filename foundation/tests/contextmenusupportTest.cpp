/*
 * Checks that the context-menu handler and the Recycle Bin verbs are written to a simulated
 * registry and taken out again. Each case builds a machine with a small Software\Classes tree,
 * calls the registration directly or through a maintenance switch, and reads the result back.
 * Where a whole tree must be unchanged, text dumps from before and after are compared. The last
 * case covers the switch dispatcher and its hook.
 */
#include "foundation/contextmenusupport.h"

#include "foundation/MaintenanceModes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/WinReg.h"
#include "tests/testkit/TestMachine.h"

#include <gtest/gtest.h>

namespace {

using win::HKEY_CLASSES_ROOT;
using win::HKEY_LOCAL_MACHINE;

// Must equal the test machine's application folder, because the expected library and command paths
// are built on it.
const QString kAppFolder = QStringLiteral("C:\\Program Files\\Vantrelle\\Vantrelle Trevanto 27");
const QString kClass = QStringLiteral("CLSID\\{542E1EAC-EBE5-4F77-BF38-38EEB65FCF9E}");
const QString kRecycleShell = QStringLiteral("CLSID\\{645FF040-5081-101B-9F08-00AA002F954E}\\shell");

// The keys a Windows machine has before any registration, plus a foreign handler.
testkit::TestMachineOptions windowsClasses(bool win64) {
  testkit::TestMachineOptions o;
  o.win64 = win64;
  // Backslashes are doubled in the registry text and again in the C++ literal, so four here stand
  // for one separator. Drive and Folder get empty handler keys: a removal that also deleted
  // emptied parents would show up in the comparison.
  o.systemReg = QStringLiteral(
      "[Software\\\\Classes\\\\*\\\\shellex\\\\ContextMenuHandlers\\\\Other] 1700000000\n"
      "@=\"{00000000-0000-0000-0000-000000000001}\"\n\n"
      "[Software\\\\Classes\\\\Drive\\\\shellex\\\\ContextMenuHandlers] 1700000000\n\n"
      "[Software\\\\Classes\\\\Folder\\\\shellex\\\\ContextMenuHandlers] 1700000000\n\n"
      "[Software\\\\Classes\\\\CLSID\\\\{645FF040-5081-101B-9F08-00AA002F954E}\\\\shell\\\\empty] 1700000000\n"
      "@=\"Empty Recycle Bin\"\n\n");
  return o;
}

// Every key and value below Root\Key as text lines, for before/after comparisons.
void dump(win::HKEY root, const QString& key, QStringList& out) {
  // A key that cannot be opened adds no line, so a missing tree gives an empty list instead of a
  // failure.
  win::HKEY h = 0;
  if (win::RegOpenKeyExW(root, key, 0, quib_REG::Reg_ReadAccess(), &h) != win::ERROR_SUCCESS)
    return;
  out << key;
  QString name;
  win::DWORD type = 0;
  QByteArray data;
  // The type and the bytes in hex go into the line, so a value that changes only its type is
  // noticed too.
  for (win::DWORD i = 0; win::RegEnumValueW(h, i, &name, &type, &data) == win::ERROR_SUCCESS; ++i)
    out << key + QStringLiteral(" | ") + name + QLatin1Char('=') + QString::number(type) +
               QLatin1Char(':') + QString::fromLatin1(data.toHex());
  // The names are collected and the handle closed before the recursion, so only one key is open at
  // a time however deep the tree is.
  QStringList subKeys;
  for (win::DWORD i = 0; win::RegEnumKeyExW(h, i, &name, nullptr) == win::ERROR_SUCCESS; ++i)
    subKeys << name;
  win::RegCloseKey(h);
  for (const QString& sub : subKeys)
    dump(root, key.isEmpty() ? sub : key + QLatin1Char('\\') + sub, out);
}

QStringList classesTree() {
  QStringList out;
  dump(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Classes"), out);
  // Makes the comparison independent of the order in which keys and values are enumerated.
  out.sort();
  return out;
}

QString defaultValue(const QString& key) {
  // The empty value name stands for the key's default value.
  return quib_REG::Reg_ReadString(HKEY_CLASSES_ROOT, key, QString());
}

class ContextMenuRegistration : public ::testing::Test {
protected:
  void SetUp() override {
    ProjectMessages::Reset();
    // The flag is process-wide; without this, one set by an earlier case would satisfy the checks
    // below.
    global::InetLibShutDown.store(false);
  }
  // Texts loaded by a case would otherwise stay in place for the tests that follow.
  void TearDown() override { ProjectMessages::Reset(); }
};

TEST_F(ContextMenuRegistration, SetupThenRemoveLeavesTheRegistryAsItWas) {
  testkit::TestMachine machine(windowsClasses(true));
  const QStringList before = classesTree();

  // The language has to be loaded before the set-up, since the verbs are written with the captions
  // in force at that moment.
  MaintenanceModes::Startup_LoadLanguage();
  ASSERT_TRUE(MaintenanceModes::Run(QStringLiteral("-setupcontext")));
  EXPECT_TRUE(global::InetLibShutDown.load());

  for (const char* parent : {"Drive", "Folder", "*"})
    EXPECT_TRUE(quib_REG::Reg_KeyExists(
        HKEY_CLASSES_ROOT, QString::fromLatin1(parent) +
                               QStringLiteral("\\shellex\\ContextMenuHandlers\\{542E1EAC-EBE5-4F77-BF38-38EEB65FCF9E}")))
        << parent;
  EXPECT_EQ(defaultValue(kClass), QStringLiteral("TrevantoContextHandler"));
  EXPECT_EQ(defaultValue(kClass + QStringLiteral("\\InProcServer32")),
            kAppFolder + QStringLiteral("\\TrevantoContextHandler64.dll"));
  EXPECT_EQ(quib_REG::Reg_ReadString(HKEY_CLASSES_ROOT, kClass + QStringLiteral("\\InProcServer32"),
                                     QStringLiteral("ThreadingModel")),
            QStringLiteral("Apartment"));
  // The verbs carry the translated captions after the set-up.
  EXPECT_EQ(defaultValue(kRecycleShell + QStringLiteral("\\QX_FileWiper")),
            ProjectMessages::MESSAGE_CONTEXTMENU_SHREDDER_RECYCLE);
  EXPECT_EQ(defaultValue(kRecycleShell + QStringLiteral("\\QX_Vedidavur")),
            ProjectMessages::MESSAGE_CONTEXTMENU_VEDIDAVUR_RECYCLE);
  EXPECT_EQ(defaultValue(kRecycleShell + QStringLiteral("\\QX_FileWiper\\Command")),
            QLatin1Char('"') + kAppFolder + QStringLiteral("\\QX27.exe\" -CONTEXTFWRECYCLE"));
  EXPECT_EQ(defaultValue(kRecycleShell + QStringLiteral("\\QX_Vedidavur\\Command")),
            QLatin1Char('"') + kAppFolder + QStringLiteral("\\QX27.exe\" -CONTEXTVEDIDAVURECYCLE"));
  EXPECT_TRUE(ShellExt_IsRegistered());
  // The entries are in the 64-bit view the 64-bit Explorer reads, not in the 32-bit one.
  auto opens = [](win::REGSAM view) {
    win::HKEY h = 0;
    if (win::RegOpenKeyExW(HKEY_CLASSES_ROOT, kClass, 0, win::KEY_READ | view, &h) != win::ERROR_SUCCESS)
      return false;
    win::RegCloseKey(h);
    return true;
  };
  EXPECT_TRUE(opens(win::KEY_WOW64_64KEY));
  EXPECT_FALSE(opens(win::KEY_WOW64_32KEY));

  ASSERT_TRUE(MaintenanceModes::Run(QStringLiteral("-REMOVECONTEXT")));
  EXPECT_FALSE(ShellExt_IsRegistered());
  // The whole tree is compared, so the foreign handler, the Empty verb and the empty parent keys
  // must all have survived.
  EXPECT_EQ(classesTree(), before);
}

TEST_F(ContextMenuRegistration, ThirtyTwoBitWindowsNamesThe32BitLibrary) {
  testkit::TestMachine machine(windowsClasses(false));
  ShellExt_Register();
  // The same call names the 64-bit library on a 64-bit machine; here only the machine option
  // differs.
  EXPECT_EQ(defaultValue(kClass + QStringLiteral("\\InProcServer32")),
            kAppFolder + QStringLiteral("\\TrevantoContextHandler32.dll"));
}

TEST_F(ContextMenuRegistration, RegisteringTwiceAndUnregisteringNothingAreHarmless) {
  testkit::TestMachine machine(windowsClasses(true));
  const QStringList clean = classesTree();
  // Nothing of ours is registered yet, so both calls meet missing keys and must leave the foreign
  // entries as they are.
  ShellExt_Unregister();
  RecycleVerbs_Unregister(true, true);
  EXPECT_EQ(classesTree(), clean);

  ShellExt_Register();
  const QStringList once = classesTree();
  // The second run must write the same keys and values over the first, adding nothing.
  ShellExt_Register();
  EXPECT_EQ(classesTree(), once);
}

TEST_F(ContextMenuRegistration, VerbsFollowTheirFlags) {
  testkit::TestMachine machine(windowsClasses(true));
  // The first flag stands for QX_FileWiper, the second for QX_Vedidavur; registering and
  // unregistering take them in the same order.
  RecycleVerbs_Register(false, true);
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_CLASSES_ROOT, kRecycleShell + QStringLiteral("\\QX_FileWiper")));
  // No language is loaded in this case and SetUp has reset the messages, so this is the built-in
  // English caption.
  EXPECT_EQ(defaultValue(kRecycleShell + QStringLiteral("\\QX_Vedidavur")),
            QStringLiteral("Undelete with Vantrelle Trevanto"));
  RecycleVerbs_Unregister(false, true);
  EXPECT_FALSE(quib_REG::Reg_KeyExists(HKEY_CLASSES_ROOT, kRecycleShell + QStringLiteral("\\QX_Vedidavur")));
}

TEST_F(ContextMenuRegistration, AddOcoTaskRunsOnlyTheHookedPlanner) {
  testkit::TestMachine machine(windowsClasses(true));
  int calls = 0;
  MaintenanceModes::SetAddOcoTaskHandler([&] { ++calls; });
  EXPECT_TRUE(MaintenanceModes::Run(QStringLiteral("-AddOcoTask")));
  // The handler is kept outside this case and holds a reference to the local counter, so it is
  // cleared before the counter goes out of scope.
  MaintenanceModes::SetAddOcoTaskHandler({});
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(global::InetLibShutDown.load());
  EXPECT_FALSE(MaintenanceModes::Run(QStringLiteral("-SAVE")));  // needs windows: TranslatorExport
  // Being known as a maintenance switch is a separate question from being carried out by Run: this
  // one is known, yet Run returns false for it.
  EXPECT_TRUE(MaintenanceModes::IsMaintenanceMode(QStringLiteral("-save")));
}

} // namespace
