/*
 * Joins two WMI tables to learn the media type, bus type and location behind a drive letter.
 * Read_All takes the disks from one table, has LettersOfDisk find their letters in the other, and
 * stores the result in three shared arrays indexed 0 for A to 25 for Z. The getters read only
 * these arrays, so Read_All must run first.
 */
#include "foundation/nogui_SSD_Detect.h"

#include "foundation/quib_apptools2.h"
#include "platform/host/Wmi.h"

#include <QRegularExpression>
#include <array>

namespace nogui_SSD_Detect {
namespace {

std::array<int, 26> g_media;
std::array<int, 26> g_bus;
std::array<QString, 26> g_location;

// Declared after the tables so that it runs once they exist; without it the numbers would start at
// 0 instead of the unknown mark -1.
struct Init {
  Init() { ResetTables(); }
} g_init;

// Either case works: "c" and "C" give 2. Other characters give -1.
int slotOf(QChar letter) {
  if (letter.isNull() || !quib_apptools2::IsWin8OrLater)
    return -1;
  const char16_t c = letter.unicode();
  if (c >= u'a' && c <= u'z') return c - u'a';
  if (c >= u'A' && c <= u'Z') return c - u'A';
  return -1;
}

int toInt(const QString& text, bool* ok) {
  return text.trimmed().toInt(ok);
}

} // namespace

void ResetTables() {
  g_media.fill(-1);
  g_bus.fill(-1);
  g_location.fill(QString());
}

QString LettersOfDisk(const QList<QStringList>& table, int diskNumber) {
  const int ante = platform::Wmi::column(table, QStringLiteral("ANTECEDENT"));
  const int dep = platform::Wmi::column(table, QStringLiteral("DEPENDENT"));
  if (ante < 0 || dep < 0)
    return {};
  static const QRegularExpression disk(QStringLiteral("DISK #(\\d+)\\s*,"), QRegularExpression::CaseInsensitiveOption);
  QString letters;
  // Row 0 holds the column names.
  for (qsizetype r = 1; r < table.size(); ++r) {
    const auto m = disk.match(table.at(r).value(ante));
    if (!m.hasMatch() || m.captured(1).toInt() != diskNumber)
      continue;
    // Dependent: ...Win32_LogicalDisk.DeviceID="C:"
    const QString dependent = table.at(r).value(dep);
    // The path may contain an earlier colon after the namespace, so the last one is used; the
    // drive letter stands before it.
    const qsizetype colon = dependent.lastIndexOf(u':');
    if (colon <= 0)
      continue;
    const QChar letter = dependent.at(colon - 1).toUpper();
    // Read_All uses the letter as an array index without a further check, so nothing outside A to
    // Z may pass.
    if (letter >= u'A' && letter <= u'Z')
      letters += letter;
  }
  return letters;
}

int Read_All() {
  if (!quib_apptools2::IsWin8OrLater)
    return 0;
  const auto disks = platform::Wmi::query(platform::Wmi::Storage, QStringLiteral("SELECT * FROM MSFT_PhysicalDisk"));
  if (disks.size() < 2)
    return 0;
  const auto parts = platform::Wmi::query(platform::Wmi::CIMV2, QStringLiteral("SELECT * FROM Win32_LogicalDiskToPartition"));
  const int idCol = platform::Wmi::column(disks, QStringLiteral("DeviceId"));
  const int mediaCol = platform::Wmi::column(disks, QStringLiteral("MediaType"));
  const int busCol = platform::Wmi::column(disks, QStringLiteral("BusType"));
  const int locCol = platform::Wmi::column(disks, QStringLiteral("PhysicalLocation"));
  for (qsizetype r = 1; r < disks.size(); ++r) {
    const QStringList& row = disks.at(r);
    if (idCol < 0) continue;
    bool ok = false;
    const int number = toInt(row.value(idCol), &ok);
    if (!ok) continue;
    int media = mediaCol < 0 ? -1 : toInt(row.value(mediaCol), &ok);
    // A missing column or text that is no number both count as unknown.
    if (mediaCol < 0 || !ok) media = -1;
    int bus = busCol < 0 ? -1 : toInt(row.value(busCol), &ok);
    if (busCol < 0 || !ok) bus = -1;
    QString location = locCol < 0 ? QString() : row.value(locCol);
    if (location == platform::Wmi::Null) location.clear();
    // Without a media type the disk's letters keep their earlier entries, bus and location
    // included.
    if (media == -1) continue;
    // A letter found on several disks keeps the values of the last one.
    for (const QChar l : LettersOfDisk(parts, number)) {
      const int i = l.unicode() - u'A';
      g_media[i] = media;
      g_bus[i] = bus;
      g_location[i] = location;
    }
  }
  return 1;
}

int GetMediaType(QChar letter) {
  const int i = slotOf(letter);
  return i < 0 ? -1 : g_media[i];
}

int GetBusType(QChar letter) {
  const int i = slotOf(letter);
  return i < 0 ? -1 : g_bus[i];
}

QString GetPhysicalLocation(QChar letter) {
  const int i = slotOf(letter);
  return i < 0 ? QString() : g_location[i];
}

} // namespace nogui_SSD_Detect
