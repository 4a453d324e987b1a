// The context-menu manager on a real Wine prefix: a library built with the mingw-w64 cross
// compiler, with a version block, registers itself through Wine's regsvr32 as a handler of each
// kind. We list it with its maker, switch it off (read back with Wine's reg.exe), and both
// switching it on again and importing our backup with Wine's reg.exe give the first export back.
#include "tweaks/cm/nogui_ContextMenuManager.h"

#include "foundation/VirtualTreeModel.h"
#include "foundation/nogui_Backups.h"
#include "platform/Machine.h"
#include "platform/WinPath.h"
#include "tests/testkit/RealPrefix.h"
#include "tweaks/tests/TweakTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The three registrations differ in shape. One's handler key is itself the CLSID, Two's handler
// key has a name and holds the CLSID as its default value, and Three has no handler key, just a
// ShellFolder key below its CLSID. put with a NULL value creates the key and sets nothing. Two's
// CLSID key gets no name, so a name for it has to come from the handler key.
const char* kSource = R"(#include <windows.h>
#include <string.h>
static HINSTANCE self;
static void put(const char* path, const char* value) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &k, NULL) != 0) return;
  if (value) RegSetValueExA(k, NULL, 0, REG_SZ, (const BYTE*)value, (DWORD)strlen(value) + 1);
  RegCloseKey(k);
}
__declspec(dllexport) HRESULT __stdcall DllRegisterServer(void) {
  char path[MAX_PATH];
  GetModuleFileNameA(self, path, MAX_PATH);
  put("CLSID\\{C0FFEE00-0000-4000-8000-000000000001}", "Real kind one");
  put("CLSID\\{C0FFEE00-0000-4000-8000-000000000001}\\InProcServer32", path);
  put("*\\shellex\\ContextMenuHandlers\\{C0FFEE00-0000-4000-8000-000000000001}", NULL);
  put("CLSID\\{C0FFEE00-0000-4000-8000-000000000002}\\InProcServer32", path);
  put("Directory\\shellex\\ContextMenuHandlers\\RealKindTwo", "{C0FFEE00-0000-4000-8000-000000000002}");
  put("CLSID\\{C0FFEE00-0000-4000-8000-000000000003}", "Real kind three");
  put("CLSID\\{C0FFEE00-0000-4000-8000-000000000003}\\InProcServer32", path);
  put("CLSID\\{C0FFEE00-0000-4000-8000-000000000003}\\ShellFolder", NULL);
  return 0;
}
BOOL WINAPI DllMain(HINSTANCE h, DWORD reason, LPVOID r) {
  (void)r;
  if (reason == DLL_PROCESS_ATTACH) self = h;
  return TRUE;
}
)";

// CompanyName and FileDescription are compared word for word by the test, so a change here needs
// the same change there.
const char* kResource = R"(1 VERSIONINFO
FILEVERSION 1,2,0,0
PRODUCTVERSION 1,2,0,0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "CompanyName", "Quillfeather Tools\0"
      VALUE "FileDescription", "Menu helper for tests\0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
)";

// These must stay equal to the CLSIDs written out in kSource; find compares them as plain,
// case-sensitive text.
const QString kOne = u"{C0FFEE00-0000-4000-8000-000000000001}"_s;
const QString kTwo = u"{C0FFEE00-0000-4000-8000-000000000002}"_s;
const QString kThree = u"{C0FFEE00-0000-4000-8000-000000000003}"_s;
// Switching off the third kind is expected to show up here, as a value named by its CLSID.
const QString kBlocked = u"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Blocked"_s;

// True when the file opened and the write took every byte.
bool write(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Builds the library; empty with *why set when the cross compiler is missing or fails.
QString buildLibrary(const QString& dir, QString* why) {
  const QString gcc = QStandardPaths::findExecutable(u"x86_64-w64-mingw32-gcc"_s);
  const QString windres = QStandardPaths::findExecutable(u"x86_64-w64-mingw32-windres"_s);
  if (gcc.isEmpty() || windres.isEmpty()) {
    *why = u"mingw-w64 is not installed"_s;
    return {};
  }
  write(dir + u"/ext.c"_s, kSource);
  write(dir + u"/ext.rc"_s, kResource);
  // Runs a tool inside dir, so the bare file names in its arguments resolve there. On failure it
  // leaves the tool's error output in *why.
  const auto run = [&](const QString& program, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    // waitForFinished is also false when the program could not start or is still running after two
    // minutes, so the kill below ends a tool that hangs.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
      *why = program + u": "_s + QString::fromLocal8Bit(p.readAllStandardError());
      p.kill();
      p.waitForFinished();
      return false;
    }
    return true;
  };
  // windres goes first because gcc links the ext_res.o it makes. The || stops at the first
  // failure, so *why keeps that tool's message.
  if (!run(windres, {u"ext.rc"_s, u"-O"_s, u"coff"_s, u"-o"_s, u"ext_res.o"_s}) ||
      !run(gcc, {u"-shared"_s, u"-o"_s, u"realext.dll"_s, u"ext.c"_s, u"ext_res.o"_s, u"-ladvapi32"_s}))
    return {};
  return dir + u"/realext.dll"_s;
}

// Looks through the top level of the tree and gives nullptr when the CLSID is not listed. The test
// searches again after each Read and keeps no node across one.
TVirtualNode* find(TVirtualTreeModel& model, const QString& clsid) {
  for (const auto& n : model.RootNode()->children)
    if (TContextMenuManager::Data(n.get())->CLSID == clsid)
      return n.get();
  return nullptr;
}

// An export without its header and without the empty Blocked key our first block leaves
// behind (a missing key exports nothing).
QString withoutEmptyBlocked(QString text) {
  // Without the header, the export of a key that exists but is empty can compare equal to the
  // empty text of a missing one.
  text.remove(u"Windows Registry Editor Version 5.00"_s);
  // The pattern is tied to the end of the text, so the key line goes only when nothing but white
  // space follows it. A Blocked key that still holds a value, such as "{...}"="", stays in the
  // text and makes the comparison fail.
  text.remove(QRegularExpression(u"\\[HKEY_LOCAL_MACHINE\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Shell Extensions\\\\Blocked\\]\\s*$"_s,
                                 QRegularExpression::CaseInsensitiveOption));
  return text.trimmed();
}

} // namespace

// Three rounds on one prefix: off through the model, on through the model, then off again and
// undone by importing the backup. The exports taken right after registration are the yardstick for
// both ways back.
TEST(ContextMenuRealPrefix, RegisteredLibraryListedSwitchedOffAndBackAsWineSeesIt) {
  TRV_REQUIRE_WINE();
  QTemporaryDir build;
  QString why;
  const QString library = buildLibrary(build.path(), &why);
  if (library.isEmpty()) {
    // A missing cross compiler skips the test on a developer's machine but fails it on CI, where a
    // silent skip would hide that nothing was tested.
    if (qEnvironmentVariableIsSet("CI"))
      FAIL() << why.toStdString();
    GTEST_SKIP() << why.toStdString();
  }
  testkit::RealPrefix p(testkit::PrefixVersion::Win10);
  // QFile::copy does not create folders. The library must lie in its final place before it
  // registers, because it writes its own path into InProcServer32.
  QDir().mkpath(p.prefix() + u"/drive_c/Tools"_s);
  ASSERT_TRUE(QFile::copy(library, p.prefix() + u"/drive_c/Tools/realext.dll"_s));
  ASSERT_EQ(p.wine({u"regsvr32"_s, u"/s"_s, u"C:\\Tools\\realext.dll"_s}), 0);
  const QStringList keys = {u"HKLM\\Software\\Classes\\*\\shellex\\ContextMenuHandlers"_s,
                            u"HKLM\\Software\\Classes\\Directory\\shellex\\ContextMenuHandlers"_s};
  QStringList before;
  for (const QString& k : keys)
    before << p.regExport(k);
  // Guards the later comparisons: without a real registration, "as before" would hold for exports
  // with nothing in them.
  ASSERT_TRUE(before[0].contains(kOne)) << before[0].toStdString();
  const QString blockedBefore = p.regExport(kBlocked);
  // The wineserver writes the registry files as it ends, so opening the prefix sooner could read
  // them without the new registrations.
  p.waitServerEnd();

  auto machine = p.open();
  tweaktest::DetectMachine();
  // Wine keeps the registry in its server while one runs: it ends before each of our writes,
  // and our files are saved before Wine reads them again.
  const auto waitForWine = [&] {
    p.startServer();
    p.stopServer();
  };
  const auto letWineGo = [&] { ASSERT_TRUE(machine->flush()); };
  TVirtualTreeModel model;
  TContextMenuManager cm(&model);
  cm.Read();
  // The expected names come from different places: for kinds 1 and 3 from the CLSID key's default
  // value, for kind 2 from the handler key's name.
  const struct {
    const QString* clsid;
    int kind;
    const char16_t* name;
  } entries[] = {{&kOne, 1, u"Real kind one"}, {&kTwo, 2, u"RealKindTwo"}, {&kThree, 3, u"Real kind three"}};
  for (const auto& e : entries) {
    TVirtualNode* n = find(model, *e.clsid);
    ASSERT_NE(n, nullptr) << e.clsid->toStdString();
    const TTreeData_CM& d = *TContextMenuManager::Data(n);
    EXPECT_EQ(d.Kind, e.kind);
    EXPECT_EQ(d.DisplayName, QString::fromUtf16(e.name));
    // The maker and description exist only in the library's version block, so a match shows that
    // the file behind InProcServer32 was found and read.
    EXPECT_EQ(d.Company, u"Quillfeather Tools"_s);
    EXPECT_EQ(d.Description, u"Menu helper for tests"_s);
    EXPECT_TRUE(TContextMenuManager::IsActive(n));
    model.SetCheckState(n, TCheckState::csUncheckedNormal);
  }
  waitForWine();
  ASSERT_EQ(cm.Apply(TBackups::BackupFolder()).done, 3);
  letWineGo();

  // Off, as Wine reads it.
  const QString star = p.regExport(keys[0]);
  // Kind 1 is switched off by its key name: {C0FFEE00-...01} becomes ?{C0FFEE00-...01}. The next
  // check makes sure the plain key is gone and not merely copied.
  EXPECT_TRUE(star.contains(u"ContextMenuHandlers\\?"_s + kOne + u"]"_s)) << star.toStdString();
  EXPECT_FALSE(star.contains(u"ContextMenuHandlers\\"_s + kOne + u"]"_s));
  // Kind 2 keeps its key name; the "?" goes in front of the CLSID in the default value.
  EXPECT_TRUE(p.regExport(keys[1]).contains(u"@=\"?"_s + kTwo + u"\""_s));
  // Kind 3 has no handler key to change, so its CLSID is entered in the Blocked key as a value
  // with empty data.
  EXPECT_TRUE(p.regExport(kBlocked).contains(u"\""_s + kThree + u"\"=\"\""_s));

  // On again through the window's model: Wine's export as before.
  cm.Read();
  for (const auto& e : entries) {
    TVirtualNode* n = find(model, *e.clsid);
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(TContextMenuManager::IsActive(n));
    model.SetCheckState(n, TCheckState::csCheckedNormal);
  }
  waitForWine();
  ASSERT_EQ(cm.Apply(TBackups::BackupFolder()).done, 3);
  letWineGo();
  // Whole exports are compared, so a leftover "?" key or value would show as well as a missing
  // entry.
  for (int i = 0; i < keys.size(); ++i)
    EXPECT_EQ(p.regExport(keys[i]).toStdString(), before[i].toStdString()) << keys[i].toStdString();
  EXPECT_EQ(withoutEmptyBlocked(p.regExport(kBlocked)).toStdString(), withoutEmptyBlocked(blockedBefore).toStdString());

  // Off once more, then our backup imported by Wine's reg.exe gives the first export back.
  cm.Read();
  for (const auto& e : entries)
    model.SetCheckState(find(model, *e.clsid), TCheckState::csUncheckedNormal);
  waitForWine();
  const auto off = cm.Apply(TBackups::BackupFolder());
  ASSERT_EQ(off.done, 3);
  letWineGo();
  // The backup's name is a Windows path and has to be turned into a host path before QFile can
  // open it.
  QFile reg(platform::WinPath::toHost(off.backupFile));
  ASSERT_TRUE(reg.open(QIODevice::ReadOnly));
  const QByteArray raw = reg.readAll();
  // FF FE is the UTF-16 little-endian byte order mark. With it, a file of 202 bytes gives (202 -
  // 2) / 2 = 100 characters; without it, nothing is skipped.
  const int skip = raw.startsWith("\xFF\xFE") ? 2 : 0;
  ASSERT_EQ(p.regImport(QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + skip),
                                           (raw.size() - skip) / 2)),
            0);
  // Importing a .reg file merges it into the registry, so equal exports also mean that the backup
  // itself removes the "?" key that switching off had made.
  for (int i = 0; i < keys.size(); ++i)
    EXPECT_EQ(p.regExport(keys[i]).toStdString(), before[i].toStdString()) << keys[i].toStdString();
}
