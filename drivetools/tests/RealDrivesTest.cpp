// The host's own disks, read only. Where the host refuses (not root, a sandbox) or the disks do
// not speak ATA (virtio, NVMe), no values appear; where an ATA disk answers, its identity and
// attributes equal what smartctl reads.
#include "drivetools/smart/nogui_SmartDrives.h"
#include "drivetools/smart/nogui_SmartEval.h"
#include "drivetools/smart/nogui_SmartReport.h"
#include "foundation/quib_apptools2.h"
#include "platform/host/HostDevices.h"
#include "platform/host/HostRoot.h"

#include <QRegularExpression>

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Gives back standard output only. An empty string stands for a program that did not start or ran
// longer than 30 seconds. The exit code is not looked at, so output that came with a nonzero code
// still counts.
QString runText(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000)) {
    p.kill();
    // The second wait lets the killed child end before p is destroyed.
    p.waitForFinished();
    return {};
  }
  return QString::fromLatin1(p.readAllStandardOutput());
}

} // namespace

TEST(RealDrives, ListedWithTheirSizesAndNoValuesWithoutAnAtaAnswer) {
  // The drive list and lsblk must describe the same machine, or the sizes below could not match.
  ASSERT_TRUE(platform::HostRoot::isRealHost());
  const QString lsblk = QStandardPaths::findExecutable(QStringLiteral("lsblk"));
  if (lsblk.isEmpty()) GTEST_SKIP() << "lsblk is not installed";
  // The flag is global, so its old value is put back right after the reading, before a skip or a
  // failed assertion can leave the test.
  const bool old = quib_apptools2::IsWin8OrLater;
  quib_apptools2::IsWin8OrLater = true;
  TSmartDriveList list;
  nogui_SmartDrives::Read_AllDrives(list);
  for (auto& d : list)
    if (d.SmartInterface > dik_None && nogui_SmartDrives::Read_SmartValues(d)) nogui_SmartEval::Evaluate_Smart(d, {});
  quib_apptools2::IsWin8OrLater = old;
  // "vda 21474836480 virtio" per line
  QMap<qint64, QString> sizes;
  // Sizes in bytes, whole disks without partitions, no header line.
  for (const QString& line : runText(lsblk, {QStringLiteral("-b"), QStringLiteral("-d"), QStringLiteral("-n"), QStringLiteral("-o"),
                                             QStringLiteral("NAME,SIZE,TRAN,TYPE")}).split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.simplified().split(u' ');
    // TRAN may be blank, which leaves three fields after simplified(). The type is therefore taken
    // from the end, and three fields are enough.
    if (f.size() >= 3 && f.last() == u"disk" && !f.at(0).startsWith(u"loop") && !f.at(0).startsWith(u"zram") && !f.at(0).startsWith(u"nbd"))
      sizes.insert(f.at(1).toLongLong(), f.at(0));
  }
  if (sizes.isEmpty()) GTEST_SKIP() << "the host lists no disks";
  for (const auto& d : list) {
    bool matched = false;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
      matched |= d.SizeMB == nogui_SmartDrives::RoundHalfEven(double(it.key()) / 1e6);
    EXPECT_TRUE(matched) << d.Model.toStdString() << " " << d.SizeMB;
    if (!d.HasSmartData()) {
      EXPECT_NE(nogui_SmartReport::StatusOf(d), nogui_SmartReport::DriveStatus::Good) << "no values is never shown as good";
      // -1 means unknown for both fields; a 0 would read as a real health or temperature.
      EXPECT_EQ(d.Health, -1);
      EXPECT_EQ(d.Temperature, -1);
    }
  }
  bool anyAta = false;
  for (const auto& d : list) anyAta |= d.HasSmartData();
  if (!anyAta) GTEST_SKIP() << "no disk of this host answers ATA commands (virtio, NVMe or no rights): nothing to compare with smartctl";
  // With folders given, findExecutable looks only in them and not in PATH, which often lacks the
  // sbin folders for a normal user.
  const QString smartctl = QStandardPaths::findExecutable(QStringLiteral("smartctl"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
  if (smartctl.isEmpty()) GTEST_SKIP() << "smartctl is not installed";
  const auto disks = platform::HostDevices::blockDisks();
  for (const auto& d : list) {
    // The index points into blockDisks(), so the comparison relies on both lists having the same
    // order.
    if (!d.HasSmartData() || d.PhysicalDriveIndex < 0 || d.PhysicalDriveIndex >= disks.size()) continue;
    const auto& disk = disks.at(d.PhysicalDriveIndex);
    const QString out = runText(smartctl, {QStringLiteral("-i"), QStringLiteral("-A"), QStringLiteral("/dev/") + disk.name});
    const auto field = [&](const QString& label) {
      const auto m = QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(label) + QStringLiteral("\\s*(.*)$"),
                                        QRegularExpression::MultilineOption).match(out);
      // A label that is not printed gives an empty text, which then differs from a filled field of
      // the drive.
      return m.hasMatch() ? m.captured(1).trimmed() : QString();
    };
    EXPECT_EQ(field(QStringLiteral("Device Model:")), d.Model);
    EXPECT_EQ(field(QStringLiteral("Serial Number:")), d.SerialNumber);
    EXPECT_EQ(field(QStringLiteral("Firmware Version:")), d.Firmware);
    static const QRegularExpression row(QStringLiteral("^\\s*(\\d+)\\s+\\S+\\s+0x[0-9a-f]+\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)"),
                                        QRegularExpression::MultilineOption);
    QMap<int, QList<int>> theirs;
    for (auto it = row.globalMatch(out); it.hasNext();) {
      const auto m = it.next();
      // Value, worst and threshold under the attribute's number. A row with 5, 0x0033, 100, 100
      // and 036 becomes 5 with {100, 100, 36}, since toInt() reads decimal despite the leading
      // zero.
      theirs.insert(m.captured(1).toInt(), {m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()});
    }
    for (int k = 0; k < d.AttributeCount; ++k) {
      // Has to be an assertion: for a missing attribute value() returns an empty list, and at(2)
      // would read past its end.
      ASSERT_TRUE(theirs.contains(d.AttrId(k))) << d.AttrId(k);
      // Values move between two reads; the threshold does not.
      EXPECT_EQ(theirs.value(d.AttrId(k)).at(2), d.AttrThreshold(k));
    }
    // Our IDENTIFY equals the kernel's copy.
    const QByteArray page = platform::HostDevices::ataIdentifyPage(disk);
    // Compares bytes 120 to 509. The texts before them are rewritten in place by the decoding, and
    // the last word, the integrity word, is left out. A page of another size means there is no
    // kernel copy to compare.
    if (page.size() == 512)
      EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(d.IdentifyData.data()) + 120, 512 - 120 - 2), page.mid(120, 512 - 120 - 2));
  }
}
