// Our pages read by decoders nobody here wrote: hdparm --Istdin for IDENTIFY, skdump --load for
// the S.M.A.R.T. pages. What they print must equal what we decode.
#include "AtaPages.h"
#include "drivetools/smart/nogui_SmartAta.h"
#include "drivetools/smart/nogui_SmartEval.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace drivetest;

namespace {

// Returns the program's full path, or an empty string when it is not installed, on which the tests
// skip. The sbin directories are tried second because an ordinary user's PATH often lacks them.
QString tool(const QString& name) {
  QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty()) path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
  return path;
}

// Runs a program to its end and returns its standard output. A program that fails to start or
// exceeds 30 seconds gives an empty string, as does one that prints nothing, so callers assert
// that the output is not empty. The exit code and the error output are not looked at.
QString run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
  QProcess p;
  p.start(program, args);
  p.write(input);
  // Signals end of input; a program that reads standard input to its end would otherwise wait
  // until the timeout.
  p.closeWriteChannel();
  if (!p.waitForFinished(30000)) {
    p.kill();
    // Waits for the killed process to be gone before p is destroyed.
    p.waitForFinished();
    return {};
  }
  return QString::fromLatin1(p.readAllStandardOutput());
}

// Returns the trimmed rest of the line after the first occurrence of the label, or an empty string
// when the label is absent. The label is escaped, so its characters are matched literally.
QString field(const QString& text, const QString& label) {
  const auto m = QRegularExpression(QRegularExpression::escape(label) + QStringLiteral("\\s*(.*)")).match(text);
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

} // namespace

TEST(ForeignDecoders, HdparmReadsOurIdentifyPagesAsWeDo) {
  const QString hdparm = tool(QStringLiteral("hdparm"));
  if (hdparm.isEmpty()) GTEST_SKIP() << "hdparm is not installed (scripts/test installs it)";
  for (const Identify& spec : {hddIdentify(), ssdIdentify()}) {
    const QByteArray page = identifyPage(spec);
    TTreeData_SMART d;
    // Both sides start from the same 512 bytes: ours as the raw page, hdparm's as hex words.
    std::memcpy(d.IdentifyData.data(), page.constData(), 512);
    nogui_SmartAta::Decode_IdentifyData(d);
    const QString out = run(hdparm, {QStringLiteral("--Istdin")}, identifyWords(page));
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(field(out, QStringLiteral("Model Number:")), spec.model);
    EXPECT_EQ(field(out, QStringLiteral("Serial Number:")), spec.serial);
    EXPECT_EQ(field(out, QStringLiteral("Firmware Revision:")), spec.firmware);
    // An outside confirmation of the signature and sum that the page builder writes.
    EXPECT_EQ(field(out, QStringLiteral("Checksum:")), QStringLiteral("correct"));
    // Majors: hdparm lists the supported levels; our text names the highest.
    int highest = 0;
    // Levels above 8 are passed over, so a drive that also lists newer ones is still compared as
    // ATA8-ACS. Words that are not numbers convert to 0 and change nothing.
    for (const QString& level : field(out, QStringLiteral("Supported:")).split(u' ', Qt::SkipEmptyParts))
      if (level.toInt() <= 8) highest = qMax(highest, level.toInt());
    EXPECT_TRUE(d.AtaVersion.startsWith(highest == 8 ? QStringLiteral("ATA8-ACS") : QStringLiteral("ATA/ATAPI-%1").arg(highest)))
        << highest << " / " << d.AtaVersion.toStdString();
    // Text in place of a number converts to 0, which skips the comparison. Doubling turns
    // kilobytes into 512-byte units: the HDD's word 21, 0x4000, is 16384 units or 8192 KB.
    const qint64 cacheKb = field(out, QStringLiteral("cache/buffer size  =")).section(u' ', 0, 0).toLongLong();
    if (cacheKb > 0) EXPECT_EQ(nogui_SmartAta::BufferSizeText(int(cacheKb * 2)), d.BufferSize);
    // Upper-casing makes the comparison independent of the case of hdparm's hex digits.
    if (d.HasWWN) EXPECT_EQ(field(out, QStringLiteral("Logical Unit WWN Device Identifier:")).toUpper(), d.WWN);
    if (d.AAM_Supported)
      EXPECT_TRUE(out.contains(QStringLiteral("Recommended acoustic management value: %1, current value: %2")
                                   .arg(d.AAM_Recommended).arg(d.AAM_Current)));
    // The active UDMA mode carries hdparm's star.
    if (d.UdmaActive.startsWith(u"UDMA mode "))
      EXPECT_TRUE(out.contains(QStringLiteral("*udma") + d.UdmaActive.right(1))) << out.toStdString();
  }
}

TEST(ForeignDecoders, SkdumpReadsOurSmartPagesAsWeDo) {
  const QString skdump = tool(QStringLiteral("skdump"));
  if (skdump.isEmpty()) GTEST_SKIP() << "skdump is not installed (libatasmart-bin; scripts/test installs it)";
  QTemporaryDir dir;
  struct Drive {
    Identify identify;
    QList<Attribute> attributes;
  };
  // The same disk twice, with attribute 5 below its threshold and then healthy, so both the large
  // and the zero sector count are compared.
  for (const Drive& drive : {Drive{hddIdentify(), hddAttributes(true)}, Drive{hddIdentify(), hddAttributes(false)}}) {
    const QByteArray data = smartDataPage(drive.attributes), thresholds = thresholdsPage(drive.attributes);
    const QString blob = dir.filePath(QStringLiteral("drive.blob"));
    QFile f(blob);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(atasmartBlob(identifyPage(drive.identify), data, thresholds));
    // Closing flushes the buffered bytes to disk before skdump opens the file. The second round
    // reuses the name, and opening for writing truncates the old blob.
    f.close();
    const QString out = run(skdump, {QStringLiteral("--load=") + blob});
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(field(out, QStringLiteral("Model:")), u'[' + drive.identify.model + u']');

    TTreeData_SMART d;
    d.Model = drive.identify.model;
    std::memcpy(d.SmartValues.data(), data.constData(), kSmartValuesSize);
    // Values and thresholds must come from the same attribute list, because the evaluation below
    // gets both pages.
    std::memcpy(d.SmartThresholds.data(), thresholds.constData(), 512);
    nogui_SmartEval::Evaluate_Smart(d, {});
    // "  5 reallocated-sector-count    100   100    36   7 sectors   0x070000000000 ..."
    static const QRegularExpression row(QStringLiteral("^\\s*(\\d+)\\s+\\S+\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s+.*0x([0-9a-f]{12})"),
                                        QRegularExpression::MultilineOption);
    int rows = 0;
    for (auto it = row.globalMatch(out); it.hasNext();) {
      const auto m = it.next();
      const int k = rows++;
      // Stops before the accessors are asked for a slot beyond our count. Rows are compared by
      // position, so skdump has to list them in page order.
      ASSERT_LT(k, d.AttributeCount);
      EXPECT_EQ(m.captured(1).toInt(), d.AttrId(k));
      EXPECT_EQ(m.captured(2).toInt(), d.AttrValue(k));
      EXPECT_EQ(m.captured(3).toInt(), d.AttrWorst(k));
      EXPECT_EQ(m.captured(4).toInt(), d.AttrThreshold(k));
      // skdump prints the six raw bytes in page order, lowest first: 1800 is 0x0708 and appears as
      // 080700000000. Turned back into bytes, they go through the same decoder as ours.
      const QByteArray rawBytes = QByteArray::fromHex(m.captured(5).toLatin1());
      EXPECT_EQ(nogui_SmartAta::Get_RawValue48(reinterpret_cast<const quint8*>(rawBytes.constData()), 5),
                nogui_SmartAta::Get_RawValue48(d.AttrRaw(k), 5));
    }
    // Catches rows that are missing from skdump's table or did not match the pattern, which the
    // loop alone would pass over.
    EXPECT_EQ(rows, d.AttributeCount);
    // skdump prints one decimal where ours is a whole number: 38 is expected as "38.0 C".
    EXPECT_EQ(field(out, QStringLiteral("Temperature:")), QStringLiteral("%1.0 C").arg(d.Temperature));
    EXPECT_EQ(field(out, QStringLiteral("Power Cycles:")), QString::number(d.PowerCycles));
    // skdump counts reallocated and pending sectors together; pending is 0 here.
    EXPECT_EQ(field(out, QStringLiteral("Bad Sectors:")).section(u' ', 0, 0).remove(QRegularExpression(QStringLiteral("\\x1b\\[[0-9;]*m"))),
              QString::number(d.ReallocatedSectors));
    // Powered on in its own unit: hours converted back must round to ours.
    const QString on = field(out, QStringLiteral("Powered On:"));
    // One decimal of a year can be off by 0.05 years, about 438 hours. 20452 hours are 2.33 years;
    // read back from 2.3 they give about 20162, which is 290 off and within the limit. Other units
    // are not compared.
    if (on.endsWith(u"years")) EXPECT_NEAR(on.section(u' ', 0, 0).toDouble() * 365.25 * 24, double(d.PowerOnHours), 0.05 * 365.25 * 24);
  }
}
