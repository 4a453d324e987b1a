#pragma once
// What the start page knows about a one-click run and how it shows it, without windows: the
// run record, the header row for a state, the tile faces, the tile grid, the stored date of
// the last optimisation, and the small texts of the information bar.
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>

namespace nogui_StartStatus {

enum TStatus { Status_NoSearchDone, Status_Searching, Status_SearchDone, Status_Optimizing, Status_AllDone };

struct TCurrentStatus {
  TStatus Status = Status_NoSearchDone;
  void* ActiveProgressBar = nullptr;
  bool IC_enabled = false, IC_SearchDone = false;
  qint64 IC_TotalFound = 0, IC_Checked = 0, IC_CheckedMB = 0;
  bool DC_enabled = false, DC_SearchDone = false;
  qint64 DC_TotalFound = 0, DC_Checked = 0, DC_CheckedMB = 0;
  bool RC_enabled = false;
  qint64 RC_TotalFound = 0;
  bool RC_SearchDone = false;
  qint64 RC_Checked = 0;
  bool PTC_enabled = false, PTC_SearchDone = false;
  qint64 PTC_TotalFound = 0, PTC_Checked = 0, PTC_CheckedMB = 0;
  bool LNK_enabled = false, LNK_SearchDone = false;
  qint64 LNK_TotalFound = 0, LNK_Checked = 0;
  bool SM_enabled = false, SM_SearchDone = false;
  qint64 SM_TotalFound = 0, SM_Checked = 0;
  bool TW_enabled = false, TW_SearchDone = false;
  qint64 TW_Checked = 0;
  bool AS_enabled = false, AS_SearchDone = false;
  qint64 AS_TotalFound = 0, AS_Checked = 0;
  bool AS_Found_AutoShareWks = false, AS_Found_RemoteRegistry = false, AS_Found_AllowTelemetry = false,
       AS_Found_TelemetryTask = false;
  bool AS_Checked_AutoShareWks = false, AS_Checked_RemoteRegistry = false, AS_Checked_AllowTelemetry = false,
       AS_Checked_TelemetryTask = false;
  bool RECYCLEBIN_enabled = false, RECYCLEBIN_SearchDone = false;
  qint64 RECYCLEBIN_TotalFound = 0, RECYCLEBIN_Checked = 0, RECYCLEBIN_CheckedMB = 0;
};

// Ticked objects of all areas (one per ticked tweak) and the ticked bytes.
void Sum_Checked(const TCurrentStatus& s, qint64& count, qint64& bytes);

// ---- last optimisation (product key, HKLM) ----
struct TLastOptimized {
  bool dateRead = false;  // WartungsScan_LastOptimized readable
  bool timeRead = false;  // WartungsScan_LastOptimized_Time present and readable
  qint64 date = 0;        // days since 1 January of year 1, plus one
  qint64 timeMs = 0;      // milliseconds since midnight
};
TLastOptimized Read_LastOptimized();
// Writes both values for the moment Now; false when a write failed.
bool Store_LastOptimized(const QDateTime& now);
qint64 DatePart(const QDate& d);
int Days_SinceLastOptimized(const TLastOptimized& v, const QDate& today);
// Short date and short time with the year's text taken out once; empty without both values.
QString LastOptimized_Text(const TLastOptimized& v);
bool Optimized_Within24Hours(const TLastOptimized& v, const QDateTime& now);

// ---- header ----
enum class THeaderButton { Analyse, AnalyseAgain, Options, Stop, Optimize };
struct THeader {
  QString picture;   // below "\startseite\" of the skin folder
  QString text;      // with "<br>" between the two lines
  QString colorKey;  // key of section "Startpage_StatusFont"
  QList<THeaderButton> buttons;
};
// The header row for a state; ProblemPicture tells whether "status_problem.gif" exists. Left
// is what the last optimisation's record says stayed and why (StepOutcome::leftText): after a
// run it stands where the header would ask for another run, which would fail the same way.
THeader StatusHeaderFor(TStatus status, qint64 checkedCount, qint64 checkedBytes, const TLastOptimized& last,
                        const QDateTime& now, bool problemPicture, const QString& left = QString());
// Splits at the last "<br>": the part before into Line1, after into Line2.
void SplitStatusText(const QString& text, QString& line1, QString& line2);

// ---- tiles ----
struct TTileData {
  qint64 TotalFound = 0;
  qint64 Checked = 0;
  qint64 CheckedMB = 0;
  bool SearchDone = false;
  bool Enabled = false;
  bool operator==(const TTileData&) const = default;
};
enum class TTileColor { Blue, Green, Red, Yellow };
struct TTileFace {
  TTileColor color = TTileColor::Blue;
  QString count = QStringLiteral("-");
  QString size;
};
TTileFace TileFaceFor(const TTileData& d);
QString TileSizeText(qint64 bytes);
// Tile slots of a page of the given client size.
int Count_TileSlots(int clientWidth, int clientHeight, int headerHeight, int footerHeight);
// Whether a tile at NextX would run past the page's right margin: the row ends before it.
bool TileRowEnds(int clientWidth, int nextX);
constexpr int TileWidth = 208;
constexpr int TileHeight = 187;

// ---- information bar ----
QString RamText(quint64 totalPhysBytes);
QString CleanProcessorName(const QString& name);
// Position of drive row N (label); L = right edge of the drive icon.
int DriveRowX(int n, int L);
int DriveRowY(int n, int letterCount);
// Used share in percent (free for the caller against total); -1 for a total of 0.
int DriveUsedPercent(quint64 freeBytes, quint64 totalBytes);
// Left of the separator after the drive rows, relative to the drive icon's left; -1: hidden.
int WindowsBlockOffset(int barWidth, int driveRows);
// Whether drive row N shows at this bar width.
bool DriveRowShown(int n, int barWidth);
// Boot moment from now and the 64-bit millisecond tick count.
QDateTime BootTime(const QDateTime& now, quint64 tickMs);
// Install moment from the InstallDate seconds (0 gives now).
QDateTime InstallTime(const QDateTime& now, quint32 seconds);

// Background-tuning level 0..3 from the service's switches.
int AutomaticLevel(std::uint32_t kinetra, std::uint32_t rules, std::uint32_t cleanTemp, std::uint32_t cleanBrowser,
                   std::uint32_t customClean, std::uint32_t profile);
// The second line of the status text coloured with Color.
QString AutomaticStatusHtml(const QString& text, const QString& color);

} // namespace nogui_StartStatus
