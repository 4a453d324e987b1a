#pragma once
// Community ratings: the readers of the four community files in the data folder, the own
// votes and once-a-day marks under the product key, the machine id sent with votes, the two
// vote texts, and the one download routine every page uses.
//
// Nothing leaves the machine unless the user set a service address (Options values
// Ratings_ServiceAddress and Benchmark_ServiceAddress); without one, downloads and votes are
// not attempted.
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

namespace platform { class HttpTransfer; }

enum class TRatingType { ratingType_Unknown = 0, ratingType_Software = 1, ratingType_ToolBars = 2, ratingType_Apps = 3 };

namespace nogui_Rating {

// Average and vote count of one item; 0 and 0 when the community has none.
struct TRatingValue {
  float average = 0;
  int votes = 0;
};

// One valid line of services.dat.
struct TServicesDatLine {
  QString name;
  int votes = 0;
  float average = 0;  // rounded to two decimals
};

// --- settings ---------------------------------------------------------------------------
inline const QString RatingsAddressValue = QStringLiteral("Ratings_ServiceAddress");
inline const QString BenchmarkAddressValue = QStringLiteral("Benchmark_ServiceAddress");
QString Ratings_ServiceAddress();
QString Benchmark_ServiceAddress();
// The address with the path appended; an empty URL when no address is set.
QUrl ServiceUrl(const QString& address, const QString& pathAndQuery);

// The wait of a download; tests shorten it.
extern std::atomic<int> DownloadTimeLimitMs;
constexpr int DefaultDownloadTimeLimitMs = 10000;

// --- days -------------------------------------------------------------------------------
// Days from 1 January of year 1, that day being 1 (1 January 2024 is 738886).
qint32 DayNumber(const QDate& date);
// Today's local date; tests inject another.
QDate Today();
void SetTodayFunction(std::function<QDate()> today);

// --- machine id -------------------------------------------------------------------------
// MachineGuid, else the Preloading ID, else a new GUID stored as that ID.
QString Rating_MachineID();

// --- community files --------------------------------------------------------------------
// The data folder beside the program (Windows path, no trailing backslash).
QString DataFolder();
// Lines of a community file (byte-order mark: UTF-8 or UTF-16; else ANSI); empty when the
// file is missing. Files past MaxCommunityFileBytes are not read.
QStringList ReadCommunityLines(const QString& windowsPath);
constexpr qint64 MaxCommunityFileBytes = 64 * 1024 * 1024;
// A decimal number with a point as separator, whatever the locale; false when none.
bool ParseDecimal(const QString& text, double* value);

// ratings_Software.dat / ratings_Apps.dat: "ID=average;votes", first line of the ID wins.
TRatingValue LookupSoftwareRating(const QStringList& lines, const QString& id);
// Community name of an app: its package ID up to the first "_", without ";" and "=".
QString AppRatingName(const QString& packageId);
// Community ID of an add-on: its identifier without ";" and "=".
QString AddOnRatingID(const QString& clsid);
// ratings_Plugins.dat: "ID=average;browser;votes"; another browser gives 0 and 0.
TRatingValue LookupPluginRating(const QStringList& lines, const QString& addOnId, int browser);
// services.dat: "name;votes;average"; false for a line to skip.
bool ParseServicesLine(const QString& line, TServicesDatLine* out);
QList<TServicesDatLine> ReadServicesDat(const QString& windowsPath);

// --- votes ------------------------------------------------------------------------------
// The helper's vote: "&*uniqueid=", "&*ID=", "&*Rating=" (and "&*Browser=" for add-ons).
QString RatingVoteText(TRatingType type, const QString& machineId, const QString& id, int rating, int browser);
struct TServiceVote {
  QString machineId;
  QString uiLanguage;   // language tag of the interface
  QString sysLanguage;  // "de-de" of the user default locale
  quint32 partnerId = 0;
  QString osVersion;    // "10.0"
  QString serviceId;
  QString displayName;
  int rating = 0;
};
QString ServiceVoteText(const TServiceVote& vote);
// Fills the machine's facts (machine id, languages, partner id, version) for a service vote.
TServiceVote ServiceVoteFacts();
// Standard Base64 of the text in the ANSI code page.
QByteArray EncodeVote(const QString& text);

// --- downloads --------------------------------------------------------------------------
// The request under way of one page; the page's abort button and its destruction abort it.
struct TDownloadSlot {
  QPointer<platform::HttpTransfer> CURRENT_HTTP;
  bool CURRENT_HTTP_DONE = false;
  // Set by Abort (the page's abort button): the download then ends without a message.
  bool AbortPressed = false;
  void Abort();
};

// DownloadFile: GET Url into FileName (a Windows path) within the time limit, pumping events.
// True for status 200. On a time-out: OnTimeout runs first (the services window presses its
// abort button there), then false with code 0. With a proxy from the options unless NoProxy.
bool DownloadFile(const QUrl& url, const QString& fileName, QString& errorString, int& errorCode,
                  const std::shared_ptr<TDownloadSlot>& slot, const std::function<void()>& onTimeout = {},
                  bool noProxy = false);

// Puts a downloaded file in place of the community file. The old file stays when the new one
// is empty or cannot be moved over it (the replace is atomic).
enum class TReplaceResult { Replaced, Empty, Failed };
TReplaceResult ReplaceCommunityFile(const QString& newFile, const QString& finalFile);

// The error box text of a failed download: first line, then "File: ", "Code: ", "Reason: ".
QString DownloadErrorText(const QString& firstLine, const QString& fileName, int code,
                          const QString& reason, bool withFileLine);

// The rating download of a page: DownloadFile into the "_new" twin of the community file in
// the data folder, then the replace and the day mark (MarkDay, after a replace only).
struct TRatingDownloadResult {
  enum Kind { Replaced, Empty, Failed, Silent, ReplaceFailed, NotSet } kind = NotSet;
  int code = 0;
  QString reason;
  QString newFile;
};
TRatingDownloadResult RatingDownload(const QUrl& url, const QString& communityFileName,
                                     const std::function<void()>& markDay,
                                     const std::shared_ptr<TDownloadSlot>& slot,
                                     const std::function<void()>& onTimeout = {});
// The "_new" twin: services.dat -> services_new.dat.
QString NewFileName(const QString& communityFileName);

// The services vote: GET /services/?encoded=<Base64> on the benchmark service (through the
// options' proxy) into data\ratingfile.dat, deleted before and after; the answer's first line
// decides. NotSet when no benchmark service is set (nothing is sent).
struct TServiceVoteResult {
  enum Kind { Accepted, AlreadyRated, ServerError, Other, Failed, Silent, NotSet } kind = NotSet;
  int code = 0;
  QString reason;
  QString text;  // the vote text before encoding
};
TServiceVoteResult SendServiceVote(const TServiceVote& vote, const std::shared_ptr<TDownloadSlot>& slot,
                                   const std::function<void()>& onTimeout = {});

// The request of a vote as it is sent (tests read it).
struct TVoteRequest {
  QUrl url;
  QByteArray body;
};

} // namespace nogui_Rating

// The helper of one rating type: downloads, votes, own votes and day marks.
class TRatingHelper : public QObject {
  Q_OBJECT
public:
  explicit TRatingHelper(TRatingType rateThis, QObject* parent = nullptr);
  ~TRatingHelper() override;

  TRatingType fRatingType;
  std::shared_ptr<nogui_Rating::TDownloadSlot> Slot;

  bool DownloadFile(const QString& url, const QString& filename, QString& errorString, int& errorCode);
  // Starts the vote; true as soon as the request is under way. False when no ratings service
  // is set (nothing is sent).
  bool RateThis(const QString& id, int rating, int browser);
  // The last vote's request (for the tests and the debug output).
  nogui_Rating::TVoteRequest LastVote;

  void Rating_MarkAsRated(const QString& id, int browser, int vote);
  bool Rating_isAlreadyRatedByThisUser(const QString& id, int browser);
  qint32 Rating_ReadRatingFromThisUser(const QString& id, int browser);
  bool Download_DB_DoneForToday();
  void Download_DB_Mark_as_DoneForToday();

  // Per-type names.
  static QString OwnVoteKey(TRatingType type, int browser);
  static QString DayMarkValue(TRatingType type);
  static QString VotePath(TRatingType type);
  static QString CommunityFile(TRatingType type);
  static QString DownloadPath(TRatingType type);

Q_SIGNALS:
  void VoteDone(int status);

private:
  QList<QPointer<platform::HttpTransfer>> m_votes;
};
