/*
 * Holds two complete registry files as text, one with machine-wide keys and one with the keys of a
 * single user, as known input for tests. Both are raw string literals, so doubled backslashes, \0
 * and \x escapes and backslashes at line ends stay the characters a hive file holds; in an
 * ordinary literal a backslash at a line end would join the two lines. The version line follows
 * the opening parenthesis directly, because it has to be the first line of a hive. The arrays are
 * inline, so several sources can include the header and share them.
 */
#pragma once
// Hives shaped as Wine's wineboot and its server leave them in a 64-bit prefix: header,
// architecture, key lines with seconds and #time, #class, #link, str(2)/str(7) texts, hex(2)
// and hex(7) data without a closing NUL wrapped at 80 columns, escapes in names and data.
namespace prefixhives {

// The bracket number is whole Unix seconds and #time the same moment in 100 ns steps since 1601,
// cut and not rounded: (1700000000 + 11644473600) * 10000000 + 1234567 is hex 1da1747c67fd687, and
// InProcServer32, one step short of the next second, still says 1700000001. Parents such as
// Software\\Classes have no line of their own and exist through the paths below them. \x00e9 is
// written with four digits because the c after it is a hex digit too; before a blank \xe9 is
// enough. The DependOnService text ends in \0, and the implied closing NUL adds the second one
// that ends the list.
inline constexpr char kSystemReg[] = R"HIVE(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Classes\\.txt] 1700000000
#time=1da1747c67fd687
@="txtfile"
"Content Type"="text/plain"
"PerceivedType"="text"

[Software\\Classes\\CLSID\\{00021401-0000-0000-C000-000000000046}] 1700000001
#time=1da1747c7059680
@="Shortcut"

[Software\\Classes\\CLSID\\{00021401-0000-0000-C000-000000000046}\\InProcServer32] 1700000001
#time=1da1747c79e2cff
@="C:\\windows\\system32\\shell32.dll"
"ThreadingModel"="Apartment"

[Software\\Classes\\Wow6432Node\\CLSID\\{00021401-0000-0000-C000-000000000046}] 1700000002
#time=1da1747c79e2d05
@="Shortcut"

[Software\\Microsoft\\Windows\\CurrentVersion] 1700000003
#time=1da1747c836c3aa
"CommonFilesDir"="C:\\Program Files\\Common Files"
"CommonW6432Dir"=hex(2):25,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,57,00,\
  36,00,34,00,33,00,32,00,25,00,5c,00,43,00,6f,00,6d,00,6d,00,6f,00,6e,00,20,\
  00,46,00,69,00,6c,00,65,00,73,00
"DevicePath"=str(2):"%SystemRoot%\\inf"
"ProgramFilesDir"="C:\\Program Files"
"ProgramFilesPath"=str(2):"%ProgramFiles%"

[Software\\Microsoft\\Windows NT\\CurrentVersion] 1700000004
#time=1da1747c8cf7861
"CurrentBuild"="19045"
"CurrentBuildNumber"="19045"
"CurrentMajorVersionNumber"=dword:0000000a
"CurrentMinorVersionNumber"=dword:00000000
"CurrentVersion"="6.3"
"DigitalProductId"=hex:00,25,4a,6f,94,b9,de,03,28,4d,72,97,bc,e1,06,2b,50,75,\
  9a,bf,e4,09,2e,53,78,9d,c2,e7,0c,31,56,7b,a0,c5,ea,0f,34,59,7e,a3,c8,ed,12,\
  37,5c,81,a6,cb,f0,15,3a,5f,84,a9,ce,f3,18,3d,62,87,ac,d1,f6,1b,40,65,8a,af,\
  d4,f9,1e,43,68,8d,b2,d7,fc,21,46,6b,90,b5,da,ff,24,49,6e,93,b8,dd,02,27,4c,\
  71,96,bb,e0,05,2a,4f,74,99,be,e3,08,2d,52,77,9c,c1,e6,0b,30,55,7a,9f,c4,e9,\
  0e,33,58,7d,a2,c7,ec,11,36,5b,80,a5,ca,ef,14,39,5e,83,a8,cd,f2,17,3c,61,86,\
  ab,d0,f5,1a,3f,64,89,ae,d3,f8,1d,42,67,8c,b1,d6,fb,20,45,6a,8f
"InstallTime"=hex(b):00,80,3e,d5,de,b1,9d,01
"ProductName"="Windows 10 Pro"
"RegisteredOrganization"=""
"RegisteredOwner"="tester"

[Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts] 1700000005
#time=1da1747c967f083
"Arial (TrueType)"="arial.ttf"
"Caf\xe9 Sans"="cafe.ttf"
"D\x00e9cor"="decor.ttf"

[Software\\Wine\\Drives] 1700000006
#time=1da1747ca008700
"c:"="hd"

[System\\ControlSet001\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}] 1700000007
#time=1da1747ca991d81
#class="Display"
"Class"="Display"

[System\\ControlSet001\\Control\\Session Manager\\Environment] 1700000008
#time=1da1747cb31b402
"ComSpec"=str(2):"%SystemRoot%\\system32\\cmd.exe"
"PATHEXT"=hex(2):2e,00,43,00,4f,00,4d,00,3b,00,2e,00,45,00,58,00,45,00,3b,00,\
  2e,00,42,00,41,00,54,00,3b,00,2e,00,43,00,4d,00,44,00,3b,00,2e,00,56,00,42,\
  00,53,00,3b,00,2e,00,56,00,42,00,45,00,3b,00,2e,00,4a,00,53,00,3b,00,2e,00,\
  4a,00,53,00,45,00,3b,00,2e,00,57,00,53,00,46,00,3b,00,2e,00,57,00,53,00,48,\
  00,3b,00,2e,00,4d,00,53,00,43,00
"windir"=str(2):"%SystemRoot%"

[System\\ControlSet001\\Services\\Spooler] 1700000009
#time=1da1747cbca4a83
"DependOnGroup"=hex(7):4e,00,65,00,74,00,77,00,6f,00,72,00,6b,00,50,00,72,00,\
  6f,00,76,00,69,00,64,00,65,00,72,00,00,00,45,00,78,00,74,00,65,00,6e,00,64,\
  00,65,00,64,00,20,00,42,00,61,00,73,00,65,00
"DependOnService"=str(7):"RPCSS\0http\0"
"DisplayName"="Print Spooler"
"Start"=dword:00000002
"Type"=dword:00000110

[System\\CurrentControlSet] 1700000010
#time=1da1747cc62e104
#link
"SymbolicLinkValue"=hex(6):5c,00,52,00,65,00,67,00,69,00,73,00,74,00,72,00,79,\
  00,5c,00,4d,00,61,00,63,00,68,00,69,00,6e,00,65,00,5c,00,53,00,79,00,73,00,\
  74,00,65,00,6d,00,5c,00,43,00,6f,00,6e,00,74,00,72,00,6f,00,6c,00,53,00,65,\
  00,74,00,30,00,30,00,31,00

[System\\Select] 1700000011
#time=1da1747ccfb7785
"Current"=dword:00000001
)HIVE";

inline constexpr char kUserReg[] = R"HIVE(WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

#arch=win64

[Console] 1700001000
#time=1da174a1a78e40a
"ColorTable00"=dword:00000000
"FaceName"=""
"ScreenBufferSize"=dword:012c0050

[Control Panel\\Desktop] 1700001001
#time=1da174a1b117a8b
"DragFullWindows"="0"
"UserPreferencesMask"=hex:10,00,02,80,10,00,00,00
"Wallpaper"=""

[Environment] 1700001002
#time=1da174a1baa110c
"TEMP"=str(2):"%USERPROFILE%\\AppData\\Local\\Temp"
"TMP"=str(2):"%USERPROFILE%\\AppData\\Local\\Temp"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 1700001003
#time=1da174a1c42a78d
"AppData"="C:\\users\\tester\\AppData\\Roaming"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders] 1700001004
#time=1da174a1cdb3e0e
"Local AppData"=hex(2):25,00,55,00,53,00,45,00,52,00,50,00,52,00,4f,00,46,00,\
  49,00,4c,00,45,00,25,00,5c,00,41,00,70,00,70,00,44,00,61,00,74,00,61,00,5c,\
  00,4c,00,6f,00,63,00,61,00,6c,00
"My Music"=str(2):"%USERPROFILE%\\Music"

[Software\\Wine\\Explorer] 1700001005
#time=1da174a1d73d48f
"Desktop"="Default"
"Quote \"this\" \\ that"="tab\there"
)HIVE";

} // namespace prefixhives
