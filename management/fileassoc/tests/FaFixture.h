/*
 * Describes a small registry as two hive texts and packs them into the options a test machine is
 * built from. The machine text covers names on the skip list (.exe, .lnk, .BAT), formats reached
 * through OpenWithProgIDs (.ogg, .oga), different default verbs (.doc, .rtf), a missing program
 * (.gone, .sysgone) and extensions without a usable format name (.empty, .dw). The user text
 * overrides .txt, repeats .both, and adds a UserChoice entry outside the classes. Tests compare
 * exact counts and names against these entries, so a new extension can change their expected
 * results.
 */
#pragma once
// The small machine the association tests share: machine classes and user classes with the
// cases the list has to get right.
#include "tests/testkit/TestMachine.h"

#include <QString>

namespace {

// Machine classes (HKLM\Software\Classes) of the fixture, in Wine's hive text.
const char* const kMachineClasses = R"(
[Software\\Classes\\.exe] 1700000000
@="exefile"
[Software\\Classes\\.lnk] 1700000000
@="lnkfile"
[Software\\Classes\\.BAT] 1700000000
@="batfile"
[Software\\Classes\\batfile] 1700000000
@="Batch"
[Software\\Classes\\.mp3] 1700000000
@="mp3file"
[Software\\Classes\\mp3file] 1700000000
@="MP3 Audio"
[Software\\Classes\\mp3file\\DefaultIcon] 1700000000
@=str(2):"%SystemRoot%\\system32\\imageres.dll,-102"
[Software\\Classes\\mp3file\\shell\\open\\command] 1700000000
@="\"C:\\Program Files\\Player\\player.exe\" \"%1\""
[Software\\Classes\\.ogg] 1700000000
[Software\\Classes\\.ogg\\OpenWithProgIDs] 1700000000
@="oggfile"
[Software\\Classes\\.oga] 1700000000
[Software\\Classes\\.oga\\OpenWithProgIDs] 1700000000
"oggfile"=hex(0):
[Software\\Classes\\oggfile] 1700000000
@="Ogg Vorbis"
[Software\\Classes\\.doc] 1700000000
@="docfile"
[Software\\Classes\\docfile] 1700000000
@="Document"
[Software\\Classes\\docfile\\shell] 1700000000
@="edit"
[Software\\Classes\\docfile\\shell\\edit\\command] 1700000000
@="C:\\windows\\system32\\write.exe \"%1\""
[Software\\Classes\\docfile\\shell\\open\\command] 1700000000
@="C:\\windows\\system32\\open.exe \"%1\""
[Software\\Classes\\.rtf] 1700000000
@="rtffile"
[Software\\Classes\\rtffile] 1700000000
@="Rich Text"
[Software\\Classes\\rtffile\\shell] 1700000000
@="print"
[Software\\Classes\\rtffile\\shell\\print] 1700000000
[Software\\Classes\\rtffile\\shell\\open\\command] 1700000000
@="C:\\windows\\system32\\wordpad.exe \"%1\""
[Software\\Classes\\.xyz] 1700000000
@="xyzfile"
[Software\\Classes\\xyzfile] 1700000000
@="XYZ"
[Software\\Classes\\xyzfile\\shell\\play\\command] 1700000000
@="C:\\windows\\system32\\xyz.exe %1"
[Software\\Classes\\.gone] 1700000000
@="gonefile"
[Software\\Classes\\gonefile] 1700000000
@="Gone"
[Software\\Classes\\gonefile\\shell\\open\\command] 1700000000
@="\"C:\\Program Files\\Gone\\app.exe\" \"%1\""
[Software\\Classes\\.sysgone] 1700000000
@="sysgonefile"
[Software\\Classes\\sysgonefile] 1700000000
@="Gone in System32"
[Software\\Classes\\sysgonefile\\shell\\open\\command] 1700000000
@="\"C:\\windows\\system32\\app.exe\" \"%1\""
[Software\\Classes\\.self] 1700000000
@="selffile"
[Software\\Classes\\selffile] 1700000000
@="Runs itself"
[Software\\Classes\\selffile\\shell\\open\\command] 1700000000
@="\"%1\" %*"
[Software\\Classes\\.empty] 1700000000
[Software\\Classes\\.dw] 1700000000
@=dword:00000001
[Software\\Classes\\.txt] 1700000000
@="txtfile"
[Software\\Classes\\txtfile] 1700000000
@="Text Document"
[Software\\Classes\\txtfile\\shell\\open\\command] 1700000000
@=str(2):"%SystemRoot%\\system32\\notepad.exe %1"
[Software\\Classes\\.log] 1700000000
@="txtfile"
[Software\\Classes\\.both] 1700000000
@="bothfile"
[Software\\Classes\\bothfile] 1700000000
@="Both"
)";

// User classes (HKCU\Software\Classes): they win over the machine's.
const char* const kUserClasses = R"(
[Software\\Classes\\.txt] 1700000000
@="usertext"
[Software\\Classes\\usertext] 1700000000
@="My Text"
[Software\\Classes\\usertext\\shell\\open\\command] 1700000000
@="\"C:\\Program Files\\Editor\\edit.exe\" \"%1\""
[Software\\Classes\\.both] 1700000000
@="bothfile"
[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.mp3\\UserChoice] 1700000000
"ProgId"="usermp3"
"Hash"=hex:01,02,03
)";

// Builds fresh options on each call, so tests share the texts but not a machine. The unnamed
// namespace gives each source file that includes this header its own copy of the function and the
// texts.
testkit::TestMachineOptions fixture(bool readOnly = false) {
  testkit::TestMachineOptions o;
  // The raw strings keep the hive's own escaping: a doubled backslash in the text reaches the hive
  // parser as two characters and stands for one.
  o.systemReg = QString::fromUtf8(kMachineClasses);
  o.userReg = QString::fromUtf8(kUserClasses);
  // With true the same registry content is used on a machine whose writes are meant to fail, which
  // is how the error counting is tested.
  o.readOnly = readOnly;
  return o;
}

} // namespace
