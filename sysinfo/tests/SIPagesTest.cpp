// The self-reading pages' texts and readers, and the layer pieces behind them (accounts by
// name, environment block, shares, printers) on small machines.
#include "foundation/ProjectMessages.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/AccountSid.h"
#include "platform/AcmDrivers.h"
#include "platform/EnvironmentBlock.h"
#include "platform/NetShares.h"
#include "platform/Printers.h"
#include "platform/ServiceManager.h"
#include "platform/host/HostRoot.h"
#include "platform/WinReg.h"
#include "platform/tests/TinyPe.h"
#include "sysinfo/nogui_SIPages.h"
#include "sysinfo/tests/PrivateScheduler.h"
#include "tests/testkit/TestMachine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QMap>
#include <gtest/gtest.h>
#include "tests/testkit/PrintQt.h"

using namespace Qt::StringLiterals;
using namespace nogui_SIPages;
using namespace ProjectMessages;

// These texts come from plain values, so the test sets up no machine. The expected strings pin
// spacing and separators exactly, stray blanks and trailing commas included; a tidied format in
// the helpers would fail here.
TEST(SIPagesTexts, PrinterStatusPaperAndTimes) {
  struct Status {
    win::DWORD flags;
    QString text;
  };
  // The prefix keeps its blank even when no flag follows, so status 0 must give exactly this text.
  // In the expected strings "paused, " ends in a comma and a blank while "low on toner" has none,
  // so separators belong to the entries and are not added by a join.
  const QString off = MESSAGE_SI_PRINTERS_STATUS_OFF + u' ';
  for (const Status& c : {Status{0, off}, Status{0x1, off + u"paused, "_s},
                          // Table order, not bit order: door open before error, out of paper after jam.
                          Status{0x1 | 0x2 | 0x400000, off + u"Door open, Error, paused, "_s},
                          Status{0x8 | 0x10 | 0x20000 | 0x40000, off + u"out of toner, paper is jammed, out of paper, low on toner"_s}})
    EXPECT_EQ(PrinterStatusText(c.flags), c.text);

  // Length and width are in tenths of a millimetre, and length comes first as in the text: 2970
  // and 2100 give "297 * 210 mm". With both zero the size is taken from the paper code and stands
  // the other way round, so code 9 gives "210 * 297 mm".
  struct Paper {
    QString form;
    int code, length, width;
    QString text;
  };
  // Both sources of a size and both fallbacks for a name are covered. A code without a known size,
  // such as 256, leaves the form name alone, with no separator behind it. In the last row 1005
  // tenths round up to 101 and 2104 round down to 210.
  const Paper papers[] = {
      {u"A4"_s, 9, 2970, 2100, u"A4 , 297 * 210 mm"_s},
      {u"A4"_s, 9, 0, 0, u"A4 , 210 * 297 mm"_s},
      {u"Letter"_s, 1, 0, 0, u"Letter , 8.5 * 11 inch"_s},
      {QString(), 9, 0, 0, u"A4 , 210 * 297 mm"_s},   // no form name: the code names it
      {QString(), 66, 0, 0, u"A2 , 420 * 594 mm"_s},
      {QString(), 1, 0, 0, u" , 8.5 * 11 inch"_s},    // no A-size for Letter
      {u"Custom"_s, 256, 0, 0, u"Custom"_s},
      {u"Odd"_s, 0, 1005, 2104, u"Odd , 101 * 210 mm"_s},  // tenths rounded
  };
  for (const Paper& p : papers) EXPECT_EQ(PaperSizeText(p.form, p.code, p.length, p.width), p.text) << p.code;

  // Times are minutes after midnight in GMT. An end of 0 gives the unrestricted text, even beside
  // a start of 480.
  EXPECT_EQ(PrinterAvailableText(0, 0), MESSAGE_SI_PRINTERS_AVAIL_ALWAYS);
  EXPECT_EQ(PrinterAvailableText(480, 0), MESSAGE_SI_PRINTERS_AVAIL_ALWAYS);
  // 485 is 8 * 60 + 5, so 08:05, and 1075 is 17 * 60 + 55, so 17:55. Hours are padded to two
  // digits.
  EXPECT_EQ(PrinterAvailableText(485, 1075), u"(GMT) 08:05 - 17:55"_s);
  EXPECT_EQ(OrientationText(2), MESSAGE_SI_PRINTERS_LANDSCAPE);
  EXPECT_EQ(OrientationText(7), u"Unknown"_s);
  // The third number is the colour mode of a DEVMODE: 2 is colour and 1 is monochrome.
  EXPECT_EQ(QualityText(600, 600, 2), u"600 * 600 dpi Color"_s);
  EXPECT_EQ(QualityText(300, 300, 1), u"300 * 300 dpi Mono"_s);
}

TEST(SIPagesTexts, AccountsSharesCodecVersions) {
  // The levels are those Windows reports for a user account: 0 guest, 1 ordinary user, 2
  // administrator.
  EXPECT_EQ(PrivilegeText(2), MESSAGE_PRIV_ADMIN);
  EXPECT_EQ(PrivilegeText(0), MESSAGE_PRIV_GUEST);
  EXPECT_EQ(PrivilegeText(1), MESSAGE_PRIV_NORMAL);
  EXPECT_EQ(ShareTypeText(0), MESSAGE_FOLDER);
  EXPECT_EQ(ShareTypeText(win::STYPE_IPC | win::STYPE_SPECIAL), u"IPC"_s);  // the special bit does not hide the kind
  EXPECT_EQ(ShareTypeText(1), MESSAGE_PRINTER);
  // A kind outside the known ones must still give a text, not an empty cell.
  EXPECT_EQ(ShareTypeText(9), u"Unknown"_s);
  // The packed version holds the major number in the top byte, the minor in the next and the build
  // in the low 16 bits. 0x01020003 gives 1, 2 and 3, with the minor padded to two digits; in
  // 0x040A0000 the minor byte 0x0A is 10 and needs no padding.
  EXPECT_EQ(AcmVersionText(0x01020003), u"1.02.3"_s);
  EXPECT_EQ(AcmVersionText(0x040A0000), u"4.10.0"_s);
}

TEST(SIPagesTexts, BatteryAndJava) {
  // The locales are passed in so that the separators do not depend on the machine running the
  // test.
  const QLocale de(QLocale::German, QLocale::Germany), en(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(CapacityText(8200, de), u"8.200 mWh"_s);
  EXPECT_EQ(CapacityText(8200, en), u"8,200 mWh"_s);
  // Large capacities change unit: 8200 is still shown in mWh, while 12345 mWh becomes 12.345 Wh,
  // rounded to one decimal. The switch lies somewhere between these two values. Grouping applies
  // after it too, as 1234567 shows with "1.234,6".
  EXPECT_EQ(CapacityText(12345, de), u"12,3 Wh"_s);
  EXPECT_EQ(CapacityText(12345, en), u"12.3 Wh"_s);
  EXPECT_EQ(CapacityText(1234567, de), u"1.234,6 Wh"_s);

  // The built-in German forms: one of a unit is singular.
  EXPECT_EQ(EstimatedTimeText(120), u"120 Sekunden"_s);
  // 120 seconds are still counted in seconds, and 121 is the first value split into minutes and
  // seconds. From hours on the seconds are dropped: 7201 is 2 hours, 0 minutes and 1 second, and
  // the zero minutes stay visible.
  EXPECT_EQ(EstimatedTimeText(121), u"2 Minuten , 1 Sekunde"_s);
  EXPECT_EQ(EstimatedTimeText(7201), u"2 Stunden , 0 Minuten"_s);
  EXPECT_EQ(EstimatedTimeText(1), u"1 Sekunde"_s);

  // The number after "1." becomes the main version, the digits after the underscore the update and
  // those after "-b" the build. A string without that form, such as "11.0.2", gives an empty text
  // instead of a partly filled one.
  EXPECT_EQ(JavaVersionText(u"1.8.0_291-b10"_s), u"Version 8.0 ; Update 291 ; Build 10"_s);
  EXPECT_EQ(JavaVersionText(u"1.7.0_80-b15"_s), u"Version 7.0 ; Update 80 ; Build 15"_s);
  EXPECT_EQ(JavaVersionText(u"11.0.2"_s), QString());
}

// Entries starting with "=" are skipped and reading goes on, but an entry with no "=" at all ends
// the list. Hence "BROKEN" hides "AFTER=1", and two rows remain out of six entries.
TEST(SIPagesTexts, EnvironmentRowsSkipDriveFoldersAndStop) {
  const QStringList block = {u"=C:=C:\\Windows"_s, u"ALLUSERSPROFILE=C:\\ProgramData"_s, u"X=a=b"_s, u"=::=::\\"_s,
                             u"BROKEN"_s, u"AFTER=1"_s};
  const QList<QStringList> rows = EnvironmentRows(block);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0], (QStringList{u"ALLUSERSPROFILE"_s, u"C:\\ProgramData"_s}));
  // The split is at the first "=" after the name, so further ones stay in the value.
  EXPECT_EQ(rows[1], (QStringList{u"X"_s, u"a=b"_s}));
}

namespace {

// A REG_MULTI_SZ ends each string with a null and the list with one more. The join supplies the
// nulls between the lines; the two appended ones end the last line and the list.
QString multiSz(const QStringList& lines) { return lines.join(QChar(0)) + QChar(0) + QChar(0); }

bool writeMultiSz(const QString& key, const QString& name, const QStringList& lines) {
  const QString v = multiSz(lines);
  // The size is in bytes, two per UTF-16 unit. Both closing nulls are part of v, so its size
  // already counts them. The pointer leads into v, which therefore has to stay alive and unchanged
  // until the call returns.
  return quib_REG::Reg_WriteValue(win::HKEY_LOCAL_MACHINE, key, name, v.utf16(), win::DWORD(v.size() * 2), win::REG_MULTI_SZ);
}

// A DEVMODEW (or DEVMODEA) with the fields the pages read.
QByteArray devMode(bool wide, const QString& device, const QString& form, qint16 orientation, qint16 paper, qint16 quality,
                   qint16 color) {
  // The offsets below are those of the wide structure. Its device name takes 32 UTF-16 units, 64
  // bytes, against 32 bytes in the narrow one, so each field behind the name lies 32 bytes earlier
  // there: orientation moves from 76 to 44.
  const int shift = wide ? 0 : -32;
  // The narrow form is 64 bytes shorter, 32 for the device name and 32 for the form name. The zero
  // fill also ends both names, so callers must pass names shorter than 32 characters; the copies
  // below do not check this.
  QByteArray d(wide ? 220 : 156, '\0');
  auto put16 = [&](int at, qint16 v) { qToLittleEndian<qint16>(v, d.data() + at + shift); };
  if (wide) memcpy(d.data(), device.utf16(), size_t(device.size()) * 2);
  else memcpy(d.data(), device.toLatin1().constData(), size_t(device.size()));
  put16(64, 0x401);
  // The structure's own size field must match the buffer, since the parser is expected to turn
  // down a record that claims more than it has. The field mask at 72 stays zero, so the values set
  // here have to be read without its bits.
  put16(68, wide ? 220 : 156);
  put16(76, orientation);
  put16(78, paper);
  put16(90, quality);
  put16(92, color);
  // Offset 96 is the vertical resolution; giving it the same number as the print quality makes a
  // square resolution.
  put16(96, quality);
  // The form name starts at 102 in the wide structure, which is 70 in the narrow one after the
  // shift of 32. This copy does not go through put16, so the shift is already worked into the
  // constant.
  if (wide) memcpy(d.data() + 102, form.utf16(), size_t(form.size()) * 2);
  else memcpy(d.data() + 70, form.toLatin1().constData(), size_t(form.size()));
  return d;
}

} // namespace

TEST(SIPagesMachine, CodecsOnceAndDotNetWithoutEmptyParts) {
  testkit::TestMachine machine;
  quib_apptools2::Detect();
  const QString d32 = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32"_s;
  const QString wow = u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32"_s;
  auto hk = win::HKEY_LOCAL_MACHINE;
  quib_REG::Reg_WriteString(hk, d32, u"vidc.iv50"_s, u"ir50_32.dll"_s);
  quib_REG::Reg_WriteString(hk, wow, u"VIDC.IV50"_s, u"IR50_32.DLL"_s);  // same file, other view and case
  quib_REG::Reg_WriteString(hk, d32, u"vidc.mrle"_s, u"msrle32.dll"_s);
  quib_REG::Reg_WriteString(hk, d32, u"msacm.imaadpcm"_s, u"imaadp32.acm"_s);
  // Of the four values written, the two vidc.iv50 entries fall together because file names are
  // compared without case, and msacm.imaadpcm is no video codec. That leaves two.
  const QList<VideoCodec> codecs = VideoCodecs();
  ASSERT_EQ(codecs.size(), 2);
  EXPECT_EQ(codecs[0].file, u"IR50_32.DLL"_s);  // the 32-bit view is read first
  EXPECT_EQ(codecs[1].file, u"msrle32.dll"_s);

  // The subkeys below cover the ways a version can be incomplete: without a service pack, with a
  // service pack of 0, without a Version value, and a key with no values at all.
  const QString ndp = u"SOFTWARE\\Microsoft\\NET Framework Setup\\NDP"_s;
  quib_REG::Reg_WriteString(hk, ndp + u"\\v2.0.50727"_s, u"Version"_s, u"2.0.50727.4927"_s);
  quib_REG::Reg_WriteDWord(hk, ndp + u"\\v2.0.50727"_s, u"SP"_s, 2);
  quib_REG::Reg_WriteDWord(hk, ndp + u"\\v3.0"_s, u"Install"_s, 1);  // no Version: nothing
  quib_REG::Reg_WriteString(hk, ndp + u"\\v4\\Client"_s, u"Version"_s, u"4.8.04084"_s);
  quib_REG::Reg_WriteString(hk, ndp + u"\\v4\\Full"_s, u"Version"_s, u"4.8.04084"_s);
  quib_REG::Reg_WriteDWord(hk, ndp + u"\\v4\\Full"_s, u"SP"_s, 0);
  quib_REG::Reg_CreateKey(hk, ndp + u"\\CDF"_s);
  // Versions are cut to two parts, so 2.0.50727.4927 shows as v2.0. A service pack of 0 adds
  // nothing. v3.0 and CDF have no Version and must leave no empty item or doubled separator, and
  // Full comes before Client although the key names sort the other way.
  EXPECT_EQ(DotNetText(), u"v2.0 SP2 , v4.8 Full , v4.8 Client"_s);

  // This key has the MSI subkey but no FullVersion, so the search must go on to 1.8.0_291 and not
  // stop at the first key it finds.
  quib_REG::Reg_WriteString(hk, u"SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.8\\MSI"_s, u"Other"_s, u"x"_s);
  quib_REG::Reg_WriteString(hk, u"SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.8.0_291\\MSI"_s, u"FullVersion"_s,
                            u"1.8.0_291-b10"_s);
  EXPECT_EQ(JavaVersionUnder(u"SOFTWARE\\JavaSoft\\Java Runtime Environment"_s), u"Version 8.0 ; Update 291 ; Build 10"_s);
  // Nothing was written below this path, and the result must be empty and not borrowed from the
  // 64-bit path.
  EXPECT_EQ(JavaVersionUnder(u"SOFTWARE\\Wow6432Node\\JavaSoft\\Java Runtime Environment"_s), QString());
}

TEST(SIPagesMachine, AccountSidsByName) {
  testkit::TestMachine machine;
  QString sid, domain;
  win::DWORD error = 0;
  ASSERT_TRUE(win::LookupAccountNameW(QString(), u"tester"_s, &sid, &domain, &error));
  EXPECT_EQ(sid, u"S-1-5-21-1111111111-2222222222-3333333333-1001"_s);
  // The domain and the error may be passed as null by a caller that does not need them. The
  // built-in administrator has the fixed relative id 500, while ordinary accounts such as tester
  // are numbered from 1000 up.
  ASSERT_TRUE(win::LookupAccountNameW(QString(), u"administrator"_s, &sid, nullptr));
  EXPECT_EQ(sid, u"S-1-5-21-1111111111-2222222222-3333333333-500"_s);
  EXPECT_FALSE(win::LookupAccountNameW(QString(), u"nobody-here"_s, &sid, nullptr, &error));
  // 1332 is ERROR_NONE_MAPPED: the name was looked up and belongs to no account.
  EXPECT_EQ(error, 1332u);
  EXPECT_FALSE(win::LookupAccountNameW(u"\\\\OTHERBOX"_s, u"tester"_s, &sid, nullptr, &error));
  // 53 is ERROR_BAD_NETPATH. The account exists here, so this shows that another computer's name
  // is refused and not quietly answered from the local accounts.
  EXPECT_EQ(error, 53u);
}

TEST(SIPagesMachine, EnvironmentBlockLayersInWinesOrder) {
  testkit::TestMachine machine;
  auto hk = win::HKEY_LOCAL_MACHINE;
  const QString sm = u"System\\CurrentControlSet\\Control\\Session Manager\\Environment"_s;
  quib_REG::Reg_WriteString(hk, sm, u"OS"_s, u"Windows_NT"_s);
  // The name is written as "Shared" here, "SHARED" for the user and "shared" for the host, so that
  // the layers can replace one another only if names are compared without case.
  quib_REG::Reg_WriteString(hk, sm, u"Shared"_s, u"machine"_s);
  // The references have to be resolved while the block is built; the expected Path contains no
  // percent signs.
  quib_REG::Reg_WriteExpandString(hk, sm, u"Path"_s, u"%SystemRoot%\\system32;%SystemRoot%"_s);
  quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, u"Environment"_s, u"SHARED"_s, u"user"_s);
  quib_REG::Reg_WriteExpandString(win::HKEY_CURRENT_USER, u"Environment"_s, u"TEMP"_s, u"%USERPROFILE%\\Temp"_s);
  quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, u"Volatile Environment"_s, u"LOGONSERVER"_s, u"\\\\BOX"_s);
  QProcessEnvironment host;
  host.insert(u"LANG"_s, u"de_DE.UTF-8"_s);
  host.insert(u"USERNAME"_s, u"hostuser"_s);
  host.insert(u"shared"_s, u"host"_s);
  const QStringList block = platform::EnvironmentBlock::build(host);
  auto value = [&](const QString& name) {
    for (const QString& e : block)
      if (e.section(u'=', 0, 0).compare(name, Qt::CaseInsensitive) == 0) return e.section(u'=', 1);
    return u"<none>"_s;
  };
  EXPECT_EQ(value(u"LANG"_s), u"de_DE.UTF-8"_s);           // the host's stays
  EXPECT_EQ(value(u"USERNAME"_s), u"tester"_s);             // the logon value wins over the host's
  EXPECT_EQ(value(u"SHARED"_s), u"user"_s);                 // user after machine after host
  EXPECT_EQ(value(u"Path"_s), u"C:\\Windows\\system32;C:\\Windows"_s);
  EXPECT_EQ(value(u"TEMP"_s), value(u"USERPROFILE"_s) + u"\\Temp"_s);
  EXPECT_EQ(value(u"LOGONSERVER"_s), u"\\\\BOX"_s);
  // value() stops at the first match and would not notice a second entry, so the entries are
  // counted: a later layer must replace the earlier one, not add to it.
  int shared = 0;
  for (const QString& e : block) shared += e.section(u'=', 0, 0).compare(u"shared"_s, Qt::CaseInsensitive) == 0;
  EXPECT_EQ(shared, 1);
  // Neighbours are compared by name without case, which is enough to show that the whole block is
  // sorted. Equal names would pass here; the count above covers them for one name.
  for (int i = 1; i < block.size(); ++i)
    EXPECT_LE(block[i - 1].section(u'=', 0, 0).compare(block[i].section(u'=', 0, 0), Qt::CaseInsensitive), 0);
}

TEST(SIPagesMachine, SharesFromRegistryServerAndSamba) {
  // One share of the sample may come through. The sections global and homes are not shares of
  // their own even with a path, hidden is marked as not browseable, the commented header opens no
  // section, and nopath has no folder to show.
  QList<platform::NetShares::Share> samba = platform::NetShares::sambaShares(
      u"[global]\n workgroup = X\n path = /nope\n[homes]\n path = /home\n[data]\n comment = Team & Co\n path = /srv/data\n"
      "[hidden]\n path = /srv/h\n browseable = no\n; [commented]\n[nopath]\n comment = x\n"_s);
  ASSERT_EQ(samba.size(), 1);
  EXPECT_EQ(samba[0].name, u"data"_s);
  // A host path is shown as the prefix sees it: on drive Z: and with backslashes.
  EXPECT_EQ(samba[0].path, u"Z:\\srv\\data"_s);
  EXPECT_EQ(samba[0].remark, u"Team & Co"_s);

  testkit::TestMachine machine;
  const QString shares = u"System\\CurrentControlSet\\Services\\LanmanServer\\Shares"_s;
  // The registry keeps a share as one multi-string value named after it, with "name=value" lines.
  // Path and Remark are the ones checked below.
  ASSERT_TRUE(writeMultiSz(shares, u"Docs"_s, {u"CSCFlags=0"_s, u"MaxUses=4294967295"_s, u"Path=C:\\Docs"_s,
                                                u"Permissions=0"_s, u"Remark=Shared docs"_s, u"Type=0"_s}));
  QList<platform::NetShares::Share> list;
  ASSERT_EQ(platform::NetShares::NetShareEnum(QString(), &list), 0u);
  ASSERT_EQ(list.size(), 1);  // the Server service does not run: no administrative shares
  EXPECT_EQ(list[0].path, u"C:\\Docs"_s);
  EXPECT_EQ(list[0].remark, u"Shared docs"_s);

  platform::ServiceConfig server;
  server.name = u"LanmanServer"_s;
  server.imagePath = u"%SystemRoot%\\system32\\svchost.exe -k netsvcs"_s;
  if (!platform::ServiceManager::exists(server.name)) ASSERT_EQ(platform::ServiceManager::create(server), 0u);
  machine.writeFile(u"C:\\Windows\\System32\\svchost.exe"_s, "MZ");  // the manager starts only what is there
  platform::ServiceRunner runner;
  runner.start = [](const platform::ServiceConfig&) -> win::DWORD { return 0; };
  runner.stop = [](const platform::ServiceConfig&) {};
  // The condition limits the runner to LanmanServer, so other services keep their own way of
  // starting.
  platform::ServiceManager::addRunner(u"test-server"_s, [](const platform::ServiceConfig& c) { return c.name == u"LanmanServer"_s; },
                                      runner);
  ASSERT_EQ(platform::ServiceManager::start(u"LanmanServer"_s), 0u);
  // This has to be read while the service runs, since the administrative shares depend on it. The
  // service is then stopped and the runner taken out before the names are checked, as the runner
  // is registered outside this test's own objects.
  platform::NetShares::NetShareEnum(QString(), &list);
  platform::ServiceManager::stop(u"LanmanServer"_s);
  platform::ServiceManager::removeRunner(u"test-server"_s);
  QStringList names;
  for (const auto& s : std::as_const(list)) names << s.name;
  EXPECT_TRUE(names.contains(u"IPC$"_s)) << names.join(u',').toStdString();
  EXPECT_TRUE(names.contains(u"ADMIN$"_s));
  EXPECT_TRUE(names.contains(u"C$"_s));
  EXPECT_EQ(platform::NetShares::NetShareEnum(u"\\\\ELSEWHERE"_s, &list), 53u);
}

TEST(SIPagesMachine, PrintersFromTheRegistry) {
  // No scheduler of the host takes part.
  qputenv("CUPS_SERVER", QByteArray(QDir::tempPath().toUtf8() + "/no-such-scheduler.sock"));
  // The scheduler address is set before the machine is created and before printers are listed, so
  // the two printers found below can come from the registry alone.
  testkit::TestMachine machine;
  auto hk = win::HKEY_LOCAL_MACHINE;
  const QString root = u"System\\CurrentControlSet\\Control\\Print\\Printers\\"_s;
  const QString laser = root + u"Laser <2nd floor>"_s, ink = root + u"Ink"_s;
  quib_REG::Reg_WriteString(hk, laser, u"Port"_s, u"LPT1:"_s);
  quib_REG::Reg_WriteString(hk, laser, u"Print Processor"_s, u"WinPrint"_s);
  quib_REG::Reg_WriteDWord(hk, laser, u"Priority"_s, 1);
  quib_REG::Reg_WriteDWord(hk, laser, u"Attributes"_s, 0x8);
  // 0x10 is the out-of-paper status bit. It has to come back unchanged as a number; turning it
  // into text is left to PrinterStatusText.
  quib_REG::Reg_WriteDWord(hk, laser, u"Status"_s, 0x10);
  quib_REG::Reg_WriteDWord(hk, laser, u"StartTime"_s, 480);
  quib_REG::Reg_WriteDWord(hk, laser, u"UntilTime"_s, 1020);
  const QByteArray w = devMode(true, u"Laser"_s, u"A4"_s, 1, 9, 600, 1);
  quib_REG::Reg_WriteValue(hk, laser, u"Default DevMode"_s, w.constData(), win::DWORD(w.size()), win::REG_BINARY);
  quib_REG::Reg_WriteString(hk, ink, u"Port"_s, u"CUPS:Ink"_s);
  // The narrow record carries other values than the wide one: landscape, paper code 1, 300 dpi and
  // colour. Reading it with the wide offsets would give wrong fields and not a chance match.
  const QByteArray a = devMode(false, u"Ink"_s, u"Letter"_s, 2, 1, 300, 2);
  quib_REG::Reg_WriteValue(hk, ink, u"Default DevMode"_s, a.constData(), win::DWORD(a.size()), win::REG_BINARY);
  // The Device value holds printer, driver and port separated by commas; the default printer is
  // the first part.
  quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows"_s, u"Device"_s,
                            u"Ink,winspool,CUPS:Ink"_s);

  QList<platform::Printers::PrinterInfo2> list;
  ASSERT_EQ(platform::Printers::EnumPrintersW(&list), 0u);
  ASSERT_EQ(list.size(), 2);
  // The order of the list is not part of the contract, so the two printers are picked by name.
  const auto& l = list[0].printerName == u"Ink"_s ? list[1] : list[0];
  const auto& i = list[0].printerName == u"Ink"_s ? list[0] : list[1];
  EXPECT_EQ(l.portName, u"LPT1:"_s);
  EXPECT_EQ(l.attributes, 0x8u);
  EXPECT_EQ(l.status, 0x10u);
  EXPECT_EQ(l.startTime, 480u);
  ASSERT_TRUE(l.devMode.valid);
  EXPECT_EQ(l.devMode.formName, u"A4"_s);
  EXPECT_EQ(l.devMode.paperSize, 9);
  EXPECT_EQ(l.devMode.color, 1);
  ASSERT_TRUE(i.devMode.valid);  // the narrow form, as some drivers store it
  EXPECT_EQ(i.devMode.deviceName, u"Ink"_s);
  EXPECT_EQ(i.devMode.formName, u"Letter"_s);
  EXPECT_EQ(i.devMode.orientation, 2);
  EXPECT_EQ(i.devMode.printQuality, 300);
  EXPECT_EQ(platform::Printers::defaultPrinter(), u"Ink"_s);

  // Cut records are refused, not read past their end.
  EXPECT_FALSE(platform::Printers::parseDevMode(w.left(100)).valid);
  EXPECT_FALSE(platform::Printers::parseDevMode(QByteArray()).valid);
  // Here the record is long enough for the fixed fields but claims 4000 bytes while 180 are left.
  // The parser must compare the claim with the real length before it trusts it.
  QByteArray lying = w;
  qToLittleEndian<quint16>(4000, lying.data() + 68);
  EXPECT_FALSE(platform::Printers::parseDevMode(lying.left(180)).valid);
}

// Opera and Chrome on the frameworks page: which of their places wins, on a 64-bit machine.
TEST(SIPagesMachine, OperaAndChromeVersionsFromTheirPlaces) {
  // Builds a small program file whose version block contains just the given FileVersion.
  auto exe = [](const QString& version) {
    return testhelpers::tinyPe(testhelpers::versionBlock(0x409, 1200, {{u"FileVersion"_s, version}}));
  };
  const QString x86 = u"C:\\Program Files (x86)\\Opera\\launcher.exe"_s, x64 = u"C:\\Program Files\\Opera\\launcher.exe"_s;
  const QString user = u"C:\\Users\\tester\\AppData\\Local\\Programs\\Opera\\"_s;
  const QString chromeUser = u"C:\\Users\\tester\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe"_s;
  const QString uninstall = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Google Chrome"_s;
  const QString uninstallWow = u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Google Chrome"_s;
  // An empty member means that the file, value or entry is not written, and for the last two that
  // no version is expected.
  struct Case {
    const char* what;
    QStringList files;       // launcher/chrome.exe paths written, each with its own version
    QString lastInstall;     // HKCU Software\Opera Software "Last Stable Install Path"
    QString uninstall64, uninstall32;  // Version of Chrome's uninstall entry in each view
    QString opera, chrome;
  };
  const Case cases[] = {
      {"nothing installed", {}, {}, {}, {}, {}, {}},
      {"32-bit Opera", {x86}, {}, {}, {}, u"1.0.1"_s, {}},
      {"the 64-bit launcher wins", {x86, x64}, {}, {}, {}, u"1.0.2"_s, {}},
      {"the program files before the user.s installation", {x86, user + u"launcher.exe"_s}, user, {}, {}, u"1.0.1"_s, {}},
      {"the user's installation", {user + u"launcher.exe"_s}, user, {}, {}, u"1.0.1"_s, {}},
      {"an install path naming no launcher", {}, user, {}, {}, {}, {}},
      {"Chrome of the user", {chromeUser}, {}, {}, u"120.0.1"_s, {}, u"1.0.1"_s},
      {"Chrome's uninstall entry, 32-bit view first", {}, {}, u"119.0.0.2"_s, u"118.0.0.3"_s, {}, u"118.0.0.3"_s},
      {"Chrome's uninstall entry of the 64-bit view", {}, {}, u"119.0.0.2"_s, {}, {}, u"119.0.0.2"_s},
  };
  for (const Case& c : cases) {
    // A new machine for each case keeps files and registry values of the previous one from
    // deciding the result, and detection runs again for it.
    testkit::TestMachine machine;
    quib_apptools2::Detect();
    int n = 0;
    // The version tells which file was read: the first path gets 1.0.1, the second 1.0.2. With
    // both Opera folders filled, 1.0.2 therefore means the 64-bit launcher, listed second, was
    // chosen.
    for (const QString& f : c.files) machine.writeFile(f, exe(u"1.0."_s + QString::number(++n)));
    if (!c.lastInstall.isEmpty())
      quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, u"Software\\Opera Software"_s, u"Last Stable Install Path"_s, c.lastInstall);
    // Opens the key in the 64-bit view for both entries, so the path alone decides where the value
    // lands; the 32-bit entry is reached through its Wow6432Node path.
    auto write64 = [](const QString& key, const QString& v) {
      win::HKEY h = 0;
      ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, key, 0, win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, &h, nullptr), 0);
      // One unit more than the length is copied, so the stored string includes its closing null.
      const QByteArray data(reinterpret_cast<const char*>(v.utf16()), (v.size() + 1) * 2);
      win::RegSetValueExW(h, u"Version"_s, win::REG_SZ, reinterpret_cast<const win::BYTE*>(data.constData()), win::DWORD(data.size()));
      win::RegCloseKey(h);
    };
    if (!c.uninstall64.isEmpty()) write64(uninstall, c.uninstall64);
    if (!c.uninstall32.isEmpty()) write64(uninstallWow, c.uninstall32);
    EXPECT_EQ(OperaVersion(), c.opera) << c.what;
    EXPECT_EQ(ChromeVersion(), c.chrome) << c.what;
  }
}

TEST(SIPagesMachine, AudioCodecsFromBothViewsAndSystemIni) {
  testkit::TestMachine machine;
  auto hk = win::HKEY_LOCAL_MACHINE;
  quib_REG::Reg_WriteString(hk, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32"_s, u"msacm.imaadpcm"_s, u"imaadp32.acm"_s);
  quib_REG::Reg_WriteString(hk, u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32"_s, u"MSACM.IMAADPCM"_s,
                            u"imaadp32.acm"_s);
  quib_REG::Reg_WriteString(hk, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32"_s, u"vidc.mrle"_s, u"msrle32.dll"_s);
  // The ini file adds one new codec, repeats one from the registry, and has a codec-like line
  // under [mci], which must be ignored because it is in the wrong section.
  machine.writeFile(u"C:\\Windows\\system.ini"_s, "[drivers32]\r\nmsacm.msgsm610=msgsm32.acm\r\nmsacm.imaadpcm=imaadp32.acm\r\n"
                                                  "[mci]\r\nmsacm.bogus=x.acm\r\n");
  // The leading 0 marks the codec as disabled; the alias follows after the comma.
  quib_REG::Reg_WriteString(win::HKEY_CURRENT_USER, u"Software\\Microsoft\\Multimedia\\Audio Compression Manager\\Priority v4.00"_s,
                            u"Priority1"_s, u"0, msacm.msgsm610"_s);
  const QList<platform::AcmDrivers::DriverDetails> all = platform::AcmDrivers::enumerate(true);
  QStringList aliases;
  for (const auto& d : all) aliases << d.alias.toLower();
  // The built-in PCM converter comes first, then the registry, then system.ini. The imaadpcm codec
  // is present in both registry views and in the ini file but is listed once, and the video entry
  // is left out.
  EXPECT_EQ(aliases, (QStringList{u"ms-pcm"_s, u"msacm.imaadpcm"_s, u"msacm.msgsm610"_s}));
  ASSERT_EQ(all.size(), 3);
  EXPECT_TRUE(all[2].support & win::ACMDRIVERDETAILS_SUPPORTF_DISABLED);
  EXPECT_FALSE(all[1].support & win::ACMDRIVERDETAILS_SUPPORTF_DISABLED);
  EXPECT_TRUE(all[0].support & win::ACMDRIVERDETAILS_SUPPORTF_CONVERTER);
  // Without the flag the disabled msgsm610 is dropped, which leaves two of the three.
  EXPECT_EQ(platform::AcmDrivers::enumerate(false).size(), 2);
}


// A codec shows what its driver's version block says; a driver without one (Wine's built-in
// drivers have none) shows its file and "unknown", never a made-up 0.00.0.
TEST(SIPagesMachine, AudioCodecsShowTheVersionBlockOrUnknown) {
  testkit::TestMachine machine;
  const QString drivers = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32"_s;
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, drivers, u"msacm.testadpcm"_s, u"testadp.acm"_s);
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, drivers, u"msacm.imaadpcm"_s, u"imaadp32.acm"_s);
  QByteArray block = testhelpers::versionBlock(0x409, 1200, {{u"FileDescription"_s, u"Test ADPCM\r\nCodec"_s},
                                                             {u"LegalCopyright"_s, u"(c) Test Makers"_s},
                                                             {u"Comments"_s, u"Compresses test sound"_s},
                                                             {u"InternalName"_s, u"TESTADP"_s}});
  // File version 5.2.1234.0 in the fixed part (after the 40 bytes of header and key).
  testhelpers::putU32(block, 40 + 8, 0x00050002u);
  // The second number holds 1234 in its high word and 0 in its low word; that last part does not
  // appear in the text, which reads 5.02.1234.
  testhelpers::putU32(block, 40 + 12, 1234u << 16);
  // The files go into both system folders, so the result does not depend on whether the 64-bit or
  // the 32-bit one is searched.
  for (const QString& folder : {u"C:\\Windows\\System32\\"_s, u"C:\\Windows\\SysWOW64\\"_s}) {
    machine.writeFile(folder + u"testadp.acm"_s, testhelpers::tinyPe(block));
    machine.writeFile(folder + u"imaadp32.acm"_s, "MZ");
  }
  QMap<QString, nogui_SIPages::AudioCodecText> shown;
  for (const auto& d : platform::AcmDrivers::enumerate(true))
    shown.insert(d.alias.toLower(), nogui_SIPages::AudioCodecTexts(d));
  ASSERT_TRUE(shown.contains(u"msacm.testadpcm"_s));
  ASSERT_TRUE(shown.contains(u"msacm.imaadpcm"_s));
  const auto& known = shown[u"msacm.testadpcm"_s];
  // The line break inside the description becomes one blank, since the title has to stay on a
  // single line.
  EXPECT_EQ(known.title, u"Test ADPCM Codec"_s);
  // The Comments string is shown as the features, and InternalName is not shown at all.
  EXPECT_EQ(known.lines, (QStringList{u"Copyright : (c) Test Makers"_s, u"Features : Compresses test sound"_s,
                                      u"Version : 5.02.1234"_s}));
  const auto& unknown = shown[u"msacm.imaadpcm"_s];
  EXPECT_EQ(unknown.title, u"imaadp32.acm"_s);
  const QString unk = ProjectMessages::MESSAGE_UNKNOWN;
  EXPECT_EQ(unknown.lines, (QStringList{u"Copyright : "_s + unk, u"Features : "_s + unk, u"Version : "_s + unk}));
  // The built-in converter has no driver file to read but does have a version of its own, so it
  // must not fall into the "unknown" case.
  EXPECT_EQ(shown[u"ms-pcm"_s].lines.last(), u"Version : 1.00.0"_s);
}

TEST(SIPagesHost, PrintQueuesOfAPrivateSchedulerAgreeWithLpstat) {
  sysinfotest::PrivateScheduler s;
  QString why;
  // A missing or unusable scheduler skips the test on a developer's machine but fails it on CI,
  // where a skip could go unnoticed.
  if (!s.start(&why)) {
    if (qEnvironmentVariableIsSet("CI")) FAIL() << why.toStdString();
    GTEST_SKIP() << why.toStdString();
  }
  int code = 0;
  // Given after -p, the -E option enables the queue and lets it accept jobs. The two queues differ
  // in sharing here, and later in default and paused state, so mixed-up queues would show.
  const QString added1 = s.tool(u"lpadmin"_s, {u"-p"_s, u"Office"_s, u"-E"_s, u"-v"_s, u"file:///dev/null"_s, u"-o"_s,
                                               u"printer-is-shared=true"_s}, &code);
  ASSERT_EQ(code, 0) << added1.toStdString();
  const QString added2 = s.tool(u"lpadmin"_s, {u"-p"_s, u"Lab"_s, u"-E"_s, u"-v"_s, u"file:///dev/null"_s, u"-o"_s,
                                               u"printer-is-shared=false"_s}, &code);
  ASSERT_EQ(code, 0) << added2.toStdString();
  s.tool(u"lpadmin"_s, {u"-d"_s, u"Lab"_s});
  s.tool(u"cupsdisable"_s, {u"Office"_s});
  const QString lpstat = s.tool(u"lpstat"_s, {u"-p"_s, u"-d"_s, u"-v"_s});

  // From here on the printer layer talks to the private scheduler. The queues must already be set
  // up and lpstat read, as both sides are compared in the same state.
  qputenv("CUPS_SERVER", s.socket.toUtf8());
  testkit::TestMachine machine;
  QList<platform::Printers::PrinterInfo2> list;
  ASSERT_EQ(platform::Printers::EnumPrintersW(&list), 0u);
  QStringList names;
  for (const auto& p : std::as_const(list)) names << p.printerName;
  names.sort();
  EXPECT_EQ(names, (QStringList{u"Lab"_s, u"Office"_s})) << lpstat.toStdString();
  // Makes sure that the scheduler itself took Lab as its default, so a failure of the next check
  // points at the layer and not at the setup.
  EXPECT_TRUE(lpstat.contains(u"system default destination: Lab"_s)) << lpstat.toStdString();
  EXPECT_EQ(platform::Printers::defaultPrinter(), u"Lab"_s);
  for (const auto& p : std::as_const(list)) {
    EXPECT_EQ(p.portName, u"CUPS:"_s + p.printerName);
    EXPECT_EQ(p.printProcessor, u"WinPrint"_s);
    const bool office = p.printerName == u"Office"_s;
    EXPECT_EQ(bool(p.attributes & platform::Printers::PRINTER_ATTRIBUTE_SHARED), office) << p.printerName.toStdString();
    // lpstat says "disabled" for the paused queue; the status shows it as paused.
    EXPECT_EQ(lpstat.contains(u"printer "_s + p.printerName + u" disabled"_s), bool(p.status & 0x1)) << lpstat.toStdString();
  }
  // A machine's own entry of the same name hides the queue.
  quib_REG::Reg_WriteString(win::HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\Print\\Printers\\office"_s, u"Port"_s,
                            u"LPT1:"_s);
  // The same list is passed again and must be replaced, not extended. The entry "office" and the
  // queue "Office" count as one printer because names are compared without case, so the total
  // stays at two.
  platform::Printers::EnumPrintersW(&list);
  EXPECT_EQ(list.size(), 2);
  // The variable belongs to the whole process; left set, it would send later tests to a scheduler
  // that ends with this one.
  qunsetenv("CUPS_SERVER");
}

TEST(SIPagesHost, SilentSchedulerIsGivenUp) {
  // A socket that accepts but never answers.
  QTemporaryDir dir;
  const QString path = dir.path() + u"/silent.sock"_s;
  QLocalServer server;
  // Nothing in the test takes the connection or replies, yet a client can connect because the
  // socket is listening. The server object has to live until the printers have been listed, or the
  // attempt would fail at once and not wait.
  ASSERT_TRUE(server.listen(path));
  qputenv("CUPS_SERVER", path.toUtf8());
  testkit::TestMachine machine;
  QElapsedTimer t;
  t.start();
  QList<platform::Printers::PrinterInfo2> list;
  // A silent scheduler counts as having no printers, not as an error, so a page can still show
  // those of the registry.
  EXPECT_EQ(platform::Printers::EnumPrintersW(&list), 0u);
  EXPECT_TRUE(list.isEmpty());
  // The limit is in milliseconds and deliberately wide: it proves that the wait ends, not how long
  // it should take.
  EXPECT_LT(t.elapsed(), 60000);  // bounded, not forever
  qunsetenv("CUPS_SERVER");
}
