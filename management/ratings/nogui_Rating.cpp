/*
 * Fetches and reads community ratings, sends the user's own votes and remembers both in the
 * registry. RatingDownload loads a file through DownloadFile into a "_new" name, and
 * ReplaceCommunityFile then puts it in place of the old one; the lookup functions and
 * ReadServicesDat work on the lines of such files. Votes are built as text, encoded by EncodeVote
 * and sent either by SendServiceVote, which waits for the answer, or by TRatingHelper::RateThis,
 * which reports later through VoteDone. A TDownloadSlot is shared between a running download and
 * whoever may abort it. An empty service address means that nothing is sent.
 */
#include "management/ratings/nogui_Rating.h"

#include "foundation/LangChoice.h"
#include "foundation/global.h"
#include "foundation/nLang3.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "platform/DataProtection.h"
#include "platform/HttpClient.h"
#include "platform/Locale.h"
#include "platform/MachineFiles.h"
#include "platform/OsInfo.h"
#include "platform/WinFileOps.h"
#include "platform/WinPath.h"

#include <QBuffer>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QLocale>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QTimer>
#include <QUuid>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

using quib_REG::Reg_ReadInteger;
using quib_REG::Reg_ReadString;
using win::HKEY_LOCAL_MACHINE;

namespace nogui_Rating {

// Atomic because it can be changed from outside; DownloadFile reads it once at its start, so a new
// value counts from the next download on.
std::atomic<int> DownloadTimeLimitMs{DefaultDownloadTimeLimitMs};

namespace {

// A download's file of the machine, written through the descriptor its confined open gave.
class FdSink : public QIODevice {
public:
  // Takes over the descriptor: m_fd closes it. Unbuffered sends each write straight to writeData,
  // so no data is left waiting in QIODevice when flush() runs.
  explicit FdSink(int fd) : m_fd(fd) { QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return true; }
  // Call it before close(), which gives up the descriptor. It is also false when an earlier write
  // failed, even if fsync itself would succeed.
  bool flush() { return m_ok && ::fsync(m_fd.get()) == 0; }
  void close() override {
    QIODevice::close();
    m_fd.reset();
  }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    qint64 done = 0;
    while (done < size) {
      const ssize_t n = ::write(m_fd.get(), data + done, std::size_t(size - done));
      // A signal came before any byte was written, so the same piece is tried again. A short write
      // is no error either: done grows by n and the loop writes the rest.
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        m_ok = false;
        setErrorString(platform::MachineFiles::errorText(errno));
        // Bytes already written are reported as a short count, and -1 is kept for a call that
        // wrote none. In both cases m_ok stays false, so flush() will fail.
        return done > 0 ? done : -1;
      }
      done += n;
    }
    return done;
  }

private:
  platform::MachineFiles::Fd m_fd;
  bool m_ok = true;
};

// The holder of the date source that Today() calls and SetTodayFunction replaces. As a local
// static it is built at first use, whatever the start order of other globals.
std::function<QDate()>& todayFunction() {
  static std::function<QDate()> f = [] { return QDate::currentDate(); };
  return f;
}

QString optionText(const QString& value) { return Reg_ReadString(HKEY_LOCAL_MACHINE, global::OptionsKey, value).trimmed(); }

const QString kCryptographyKey = QStringLiteral("SOFTWARE\\Microsoft\\Cryptography");
const QString kPreloadingKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Preloading");

// The proxy password is kept sealed (a protected blob); a text value is taken as it stands.
QString proxyPassword() {
  win::DWORD size = 0, type = 0;
  if (!quib_REG::Reg_ValueInfo(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("Edit_Passwort"), size, type))
    return {};
  if (type == win::REG_BINARY) {
    // The buffer is capped at 8192 bytes whatever size the registry reports, then cut to the count
    // really read before it is unsealed.
    QByteArray blob(int(qMin<win::DWORD>(size, 8192)), '\0');
    const int n = quib_REG::Reg_ReadBinaryTo(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("Edit_Passwort"),
                                             int(blob.size()), blob.data());
    blob.truncate(n);
    QByteArray plain;
    if (!platform::DataProtection::unprotect(blob, &plain))
      return {};
    return QString::fromUtf8(plain);
  }
  return Reg_ReadString(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("Edit_Passwort"));
}

platform::HttpProxy optionsProxy() {
  platform::HttpProxy proxy;
  // Any value but 1 gives a default HttpProxy, with none of the proxy options read.
  if (Reg_ReadInteger(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("CheckBox_UseProxy")) != 1)
    return proxy;
  proxy.host = optionText(QStringLiteral("Edit_Host"));
  // Text that is no number gives port 0.
  proxy.port = quint16(optionText(QStringLiteral("Edit_Port")).toUInt());
  if (Reg_ReadInteger(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("CheckBox_ProxyAuth")) == 1) {
    proxy.user = Reg_ReadString(HKEY_LOCAL_MACHINE, global::OptionsKey, QStringLiteral("Edit_Username"));
    proxy.password = proxyPassword();
  }
  return proxy;
}

// Splits at the first c and returns what follows it. Without c the whole text goes to *before, so
// callers detect a missing separator by comparing sizes: "a=" gives before "a" (1 of 2
// characters), "a" gives before "a" (1 of 1), though both return an empty text.
QString afterFirst(const QString& text, QChar c, QString* before) {
  const qsizetype at = text.indexOf(c);
  if (at < 0) {
    *before = text;
    return {};
  }
  *before = text.left(at);
  return text.mid(at + 1);
}

int integerOrZero(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : 0;
}

// Unreadable text becomes 0, which ParseServicesLine then treats as no rating.
float decimalOrZero(const QString& text) {
  double v = 0;
  return ParseDecimal(text, &v) ? float(v) : 0.0f;
}

} // namespace

QString Ratings_ServiceAddress() { return optionText(RatingsAddressValue); }
QString Benchmark_ServiceAddress() { return optionText(BenchmarkAddressValue); }

// An empty address gives an empty QUrl, which callers take as "no service". Trailing slashes are
// cut because the path brings its own: an address ending in "//" joined with "/rateApp" still has
// one slash between them.
QUrl ServiceUrl(const QString& address, const QString& pathAndQuery) {
  QString base = address.trimmed();
  if (base.isEmpty())
    return {};
  while (base.endsWith(u'/'))
    base.chop(1);
  return QUrl(base + pathAndQuery, QUrl::StrictMode);
}

// Counts days with 1 January of year 1 as day 1, so 1 January 2000 is 730120. The day marks in the
// registry hold this number.
qint32 DayNumber(const QDate& date) { return qint32(date.toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1); }

QDate Today() { return todayFunction()(); }

void SetTodayFunction(std::function<QDate()> today) {
  // An empty function brings back the system date, so Today() always has something to call.
  todayFunction() = today ? std::move(today) : [] { return QDate::currentDate(); };
}

// Tries the MachineGuid of Windows first, then an ID stored earlier under the Preloading key. If
// both are empty, a new GUID is made and stored there, so that the next call finds the same one
// and votes from one machine keep one id.
QString Rating_MachineID() {
  QString id = Reg_ReadString(HKEY_LOCAL_MACHINE, kCryptographyKey, QStringLiteral("MachineGuid")).trimmed();
  if (!id.isEmpty())
    return id;
  id = Reg_ReadString(HKEY_LOCAL_MACHINE, kPreloadingKey, QStringLiteral("ID")).trimmed();
  if (!id.isEmpty())
    return id;
  id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
  quib_REG::Reg_WriteString(HKEY_LOCAL_MACHINE, kPreloadingKey, QStringLiteral("ID"), id);
  return id;
}

QString DataFolder() { return quib_apptools2::AppFolder + QStringLiteral("\\data"); }

// A file that cannot be read gives an empty list, the same as having no ratings; callers need no
// separate error path.
QStringList ReadCommunityLines(const QString& windowsPath) {
  QByteArray bytes;
  if (!platform::MachineFiles::readHostFile(platform::WinPath::toHost(windowsPath), MaxCommunityFileBytes, &bytes))
    return {};
  QStringList lines;
  TextFileEncoding encoding;
  if (!nLang3::DecodeTextFile(bytes, lines, encoding)) {
    // A broken file still gives its readable lines: decoded leniently by its byte-order mark.
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
      text = QString::fromUtf8(bytes.mid(3));
    else if (bytes.startsWith("\xFF\xFE"))
      text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    else
      text = platform::Locale::ansiToUnicode(bytes);
    // "\r\n" stands first in the pattern so that a Windows line end counts as one break and does
    // not add an empty line.
    lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  }
  return lines;
}

bool ParseDecimal(const QString& text, double* value) {
  bool ok = false;
  const double v = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(v))
    return false;
  *value = v;
  return true;
}

// Expects lines of the form name=average;votes: "Tool=4.2;10" gives average 4.2 and 10 votes for
// the id "tool", since case is ignored. Equal sizes after the first split mean that the line has
// no "=". The first line with the name decides, and no match gives a default TRatingValue.
TRatingValue LookupSoftwareRating(const QStringList& lines, const QString& id) {
  for (const QString& line : lines) {
    QString name;
    const QString value = afterFirst(line, u'=', &name);
    if (name.size() == line.size() || name.compare(id, Qt::CaseInsensitive) != 0)
      continue;
    TRatingValue r;
    QString average;
    const QString votes = afterFirst(value, u';', &average);
    if (average.size() == value.size())
      return r;  // no ";": nothing usable
    r.average = decimalOrZero(average);
    r.votes = integerOrZero(votes);
    return r;
  }
  return {};
}

// Keeps what stands before the first underscore: "Vendor.App_1.0_x64" becomes "Vendor.App". The
// characters ";" and "=" are removed because they separate the fields of a ratings line.
QString AppRatingName(const QString& packageId) {
  QString name = packageId;
  const qsizetype underscore = name.indexOf(u'_');
  if (underscore >= 0)
    name.truncate(underscore);
  name.remove(u';');
  name.remove(u'=');
  return name;
}

// Drops the two field separators of a ratings line, which could never match in LookupPluginRating.
QString AddOnRatingID(const QString& clsid) {
  QString id = clsid;
  id.remove(u';');
  id.remove(u'=');
  return id;
}

// Lines here have one field more, name=average;browser;votes: "X=4.5;2;17" asked for browser 2
// gives 4.5 and 17 votes. The first line with the id decides: if it names another browser, the
// result is the default one.
TRatingValue LookupPluginRating(const QStringList& lines, const QString& addOnId, int browser) {
  for (const QString& line : lines) {
    QString name;
    const QString value = afterFirst(line, u'=', &name);
    if (name.size() == line.size() || name.compare(addOnId, Qt::CaseInsensitive) != 0)
      continue;
    TRatingValue r;
    QString average;
    const QString rest = afterFirst(value, u';', &average);
    if (average.size() == value.size())
      return r;
    r.average = decimalOrZero(average);
    QString browserText;
    const QString votes = afterFirst(rest, u';', &browserText);
    if (browserText.size() == rest.size())
      return r;  // one ";": average only
    bool ok = false;
    int lineBrowser = browserText.trimmed().toInt(&ok);
    // A browser field that is no number becomes 999, so it does not match the browsers 1 to 4 that
    // OwnVoteKey knows.
    if (!ok)
      lineBrowser = 999;
    if (lineBrowser != browser)
      return {};
    r.votes = integerOrZero(votes);
    return r;
  }
  return {};
}

// Reads name;votes;average, with the votes before the average, unlike the lookups above. *out is
// written only when the whole line is accepted, so a false result leaves it as it was.
bool ParseServicesLine(const QString& line, TServicesDatLine* out) {
  QString name;
  const QString rest = afterFirst(line, u';', &name);
  if (name.size() == line.size() || name.isEmpty())
    return false;
  QString votes;
  const QString average = afterFirst(rest, u';', &votes);
  if (votes.size() == rest.size())
    return false;
  const int count = integerOrZero(votes);
  const float avg = decimalOrZero(average);
  // At least 3 votes and an average above 0 are needed. Unreadable numbers have become 0 by now
  // and are dropped here too.
  if (count <= 2 || !(avg > 0))
    return false;
  out->name = name;
  out->votes = count;
  // Rounds to two decimals: 3.456 / 0.01 + 0.5 is about 346.1, cut to 346, which gives 3.46.
  out->average = float(std::trunc(double(avg) / 0.01 + 0.5) * 0.01);
  return true;
}

QList<TServicesDatLine> ReadServicesDat(const QString& windowsPath) {
  QList<TServicesDatLine> result;
  for (const QString& line : ReadCommunityLines(windowsPath)) {
    TServicesDatLine l;
    if (ParseServicesLine(line, &l))
      result.append(l);
  }
  return result;
}

// One "&*name=value" field per line. The browser is added for toolbars alone, the type whose
// ratings are kept per browser.
QString RatingVoteText(TRatingType type, const QString& machineId, const QString& id, int rating, int browser) {
  QString text = QStringLiteral("&*uniqueid=") + machineId + QStringLiteral("\r\n&*ID=") + id +
                 QStringLiteral("\r\n&*Rating=") + QString::number(rating);
  if (type == TRatingType::ratingType_ToolBars)
    text += QStringLiteral("\r\n&*Browser=") + QString::number(browser);
  return text;
}

QString ServiceVoteText(const TServiceVote& v) {
  return QStringLiteral("&*uniqueid=") + v.machineId + QStringLiteral("\r\n&*Version=") + LangChoice::ProductVersion.get() +
         QStringLiteral("\r\n&*Language=") + v.uiLanguage + QStringLiteral("\r\n&*SysLanguage=") + v.sysLanguage +
         QStringLiteral("\r\n&*PartnerID=") + QString::number(v.partnerId) + QStringLiteral("\r\n&*OS=") + v.osVersion +
         QStringLiteral("\r\n&*ServiceID=") + v.serviceId + QStringLiteral("\r\n&*Displayname=") + v.displayName +
         QStringLiteral("&*Rating=") + QString::number(v.rating);
}

// Fills in what concerns the machine and the program; serviceId, displayName and rating are left
// for the caller to set before SendServiceVote.
TServiceVote ServiceVoteFacts() {
  TServiceVote v;
  v.machineId = Rating_MachineID();
  v.uiLanguage = Lang_GetUILocaleTag();
  // Language "de" and country "DE" give "de-de".
  v.sysLanguage = (nLang3::Get_UserLanguageCode() + u'-' + nLang3::Get_UserCountryCode()).toLower().trimmed();
  v.partnerId = quint32(Reg_ReadInteger(HKEY_LOCAL_MACHINE, global::ProductKey, QStringLiteral("PartnerID")));
  const platform::OsInfo::Version os = platform::OsInfo::version();
  v.osVersion = QString::number(os.major) + u'.' + QString::number(os.minor);
  return v;
}

// Converts to the ANSI code page before Base64, so characters outside that code page do not
// survive in the vote.
QByteArray EncodeVote(const QString& text) { return platform::Locale::unicodeToAnsi(text).toBase64(); }

// The flag is set even if no transfer is running. RatingDownload and SendServiceVote read it after
// DownloadFile to tell an abort from a failure.
void TDownloadSlot::Abort() {
  AbortPressed = true;
  if (CURRENT_HTTP)
    CURRENT_HTTP->abort();
}

// Blocks its caller until the transfer ends but keeps handling events, so other code of the
// program can run meanwhile, the slot's Abort() included. A false result with code 0 and an empty
// reason covers a bad address, an abort, a timeout and the closing of the program; a timeout is
// told through onTimeout.
bool DownloadFile(const QUrl& url, const QString& fileName, QString& errorString, int& errorCode,
                  const std::shared_ptr<TDownloadSlot>& slot, const std::function<void()>& onTimeout, bool noProxy) {
  errorCode = 0;
  errorString.clear();
  if (url.isEmpty() || !url.isValid())
    return false;
  // A file of the machine: never through a link that leads out, and an old one (whatever it
  // is) goes first, so the new file is made, not written through.
  namespace MF = platform::MachineFiles;
  const MF::Place place = MF::placeOfWindows(fileName);
  // A path outside the machine's own folder tree is refused with the "cross-device" error text
  // before anything is deleted or sent.
  if (!place.inPrefix()) {
    errorString = MF::errorText(EXDEV);
    return false;
  }
  MF::removeEntry(place.root, place.relative);
  QCoreApplication::processEvents();
  // O_EXCL makes the open fail if an entry still has this name, for instance because the removal
  // above did not work.
  const int fd = MF::openBeneath(place.root, place.relative, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
  if (fd < 0) {
    errorString = MF::errorText(errno);
    return false;
  }
  // The transfer writes into this local sink, so every way out below deletes http before the
  // function returns.
  FdSink sink(fd);
  platform::HttpRequest request;
  request.url = url;
  if (!noProxy)
    request.proxy = optionsProxy();
  platform::HttpTransfer* http = platform::HttpClient::start(request, &sink, nullptr);
  slot->CURRENT_HTTP = http;
  slot->CURRENT_HTTP_DONE = false;
  // The connection holds the slot weakly, so it does not keep the slot alive by itself.
  std::weak_ptr<TDownloadSlot> weak = slot;
  QObject::connect(http, &platform::HttpTransfer::finished, http, [weak] {
    if (auto s = weak.lock())
      s->CURRENT_HTTP_DONE = true;
  });

  // Pump events until the request ends or the time is up; the page stays responsive and its
  // abort button can be pressed.
  const int limit = DownloadTimeLimitMs.load();
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QObject::connect(http, &platform::HttpTransfer::finished, &loop, &QEventLoop::quit);
  QTimer tick;
  tick.setInterval(25);
  // Time limit and program end are polled every 25 ms, since neither sends a signal that would end
  // the loop.
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (clock.elapsed() >= limit || global::AppClosing)
      loop.quit();
  });
  tick.start();
  // quit() has no effect on a loop that is not yet running, so a transfer already finished must
  // not enter exec(): it would wait there until the time limit.
  if (!http->isFinished())
    loop.exec();
  tick.stop();

  const bool timedOut = clock.elapsed() >= limit;
  if (timedOut || global::AppClosing) {
    if (timedOut && onTimeout)
      onTimeout();
    http->abort();
    sink.close();
    delete http;
    slot->CURRENT_HTTP = nullptr;
    return false;
  }
  // Flushed before close() and before the result is judged, because status 200 counts as success
  // only if the data has reached the file.
  const bool flushed = sink.flush();
  sink.close();
  bool ok = false;
  if (http->aborted()) {
    ok = false;  // the page asked for it; nothing to report
  } else if (http->failed()) {
    errorCode = http->status();
    errorString = http->reason().isEmpty() ? http->errorText() : http->reason();
  } else if (http->status() == 200 && flushed) {
    ok = true;
  } else {
    errorCode = http->status();
    errorString = http->reason();
  }
  qDebug().noquote() << QStringLiteral("Download done ; ErrorCode=") + QString::number(errorCode);
  // The slot's pointer is cleared right after the delete, so a later Abort() does not call into a
  // deleted transfer.
  delete http;
  slot->CURRENT_HTTP = nullptr;
  return ok;
}

// An empty or unreadable download is turned away before the old file is touched. The new file is
// deleted only after a successful replacement; with Empty or Failed it stays.
TReplaceResult ReplaceCommunityFile(const QString& newFile, const QString& finalFile) {
  QByteArray data;
  if (!platform::FileOps::readAll(newFile, &data) || data.isEmpty())
    return TReplaceResult::Empty;
  // Written beside and renamed over the old file: a reader never sees half a file, and a
  // failure leaves the old one.
  if (!platform::FileOps::writeAll(finalFile, data))
    return TReplaceResult::Failed;
  win::DeleteFileW(newFile);
  return TReplaceResult::Replaced;
}

// "ratings_Apps.dat" becomes "ratings_Apps_new.dat"; a name without ".dat" just gets the ending
// added.
QString NewFileName(const QString& communityFileName) {
  QString name = communityFileName;
  if (name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive))
    name.chop(4);
  return name + QStringLiteral("_new.dat");
}

TRatingDownloadResult RatingDownload(const QUrl& url, const QString& communityFileName,
                                     const std::function<void()>& markDay, const std::shared_ptr<TDownloadSlot>& slot,
                                     const std::function<void()>& onTimeout) {
  TRatingDownloadResult result;
  if (url.isEmpty())
    return result;  // NotSet: no service, nothing sent
  result.newFile = DataFolder() + u'\\' + NewFileName(communityFileName);
  // Reset first, or an abort of an earlier download would make this one end as Silent.
  slot->AbortPressed = false;
  const bool ok = DownloadFile(url, result.newFile, result.reason, result.code, slot, onTimeout);
  // Checked before ok: an aborted download also returns false and would otherwise be reported as
  // Failed.
  if (slot->AbortPressed) {
    result.kind = TRatingDownloadResult::Silent;
    return result;
  }
  if (!ok) {
    result.kind = TRatingDownloadResult::Failed;
    return result;
  }
  switch (ReplaceCommunityFile(result.newFile, DataFolder() + u'\\' + communityFileName)) {
  case TReplaceResult::Empty: result.kind = TRatingDownloadResult::Empty; break;
  case TReplaceResult::Failed: result.kind = TRatingDownloadResult::ReplaceFailed; break;
  case TReplaceResult::Replaced:
    result.kind = TRatingDownloadResult::Replaced;
    // The day is marked only once the new file is in place, so after a failure or an empty answer
    // another try on the same day remains possible.
    if (markDay)
      markDay();
    break;
  }
  return result;
}

// Sends the vote as a download: the encoded text travels in the address and the server's answer
// lands in ratingfile.dat. That file is deleted beforehand, so an old answer cannot be read as the
// new one, and again at the end.
TServiceVoteResult SendServiceVote(const TServiceVote& vote, const std::shared_ptr<TDownloadSlot>& slot,
                                   const std::function<void()>& onTimeout) {
  TServiceVoteResult result;
  const QString address = Benchmark_ServiceAddress();
  if (address.isEmpty())
    return result;
  result.text = ServiceVoteText(vote);
  const QByteArray encoded = EncodeVote(result.text);
  const QUrl url = ServiceUrl(address, QStringLiteral("/services/?encoded=") + QString::fromLatin1(encoded));
  const QString answerFile = DataFolder() + QStringLiteral("\\ratingfile.dat");
  win::DeleteFileW(answerFile);
  slot->AbortPressed = false;
  const bool ok = DownloadFile(url, answerFile, result.reason, result.code, slot, onTimeout);
  if (slot->AbortPressed) {
    result.kind = TServiceVoteResult::Silent;
  } else if (!ok) {
    result.kind = TServiceVoteResult::Failed;
  } else {
    // HTTP status 200 only says that an answer came; its first line holds the verdict. A body
    // starting with "300" gives AlreadyRated, and an empty one gives Other, because value(0) is
    // then an empty text.
    const QString first = ReadCommunityLines(answerFile).value(0).trimmed().toUpper();
    result.kind = first == u"200"   ? TServiceVoteResult::Accepted
                  : first == u"300" ? TServiceVoteResult::AlreadyRated
                  : first == u"500" ? TServiceVoteResult::ServerError
                                    : TServiceVoteResult::Other;
  }
  win::DeleteFileW(answerFile);
  return result;
}

QString DownloadErrorText(const QString& firstLine, const QString& fileName, int code, const QString& reason,
                          bool withFileLine) {
  QString text = firstLine;
  if (withFileLine)
    text += QStringLiteral("\r\nFile: ") + fileName;
  text += QStringLiteral("\r\nCode: ") + QString::number(code) + QStringLiteral("\r\nReason: ") + reason;
  return text;
}

} // namespace nogui_Rating

// --- TRatingHelper --------------------------------------------------------------------------

using namespace nogui_Rating;

TRatingHelper::TRatingHelper(TRatingType rateThis, QObject* parent)
    : QObject(parent), fRatingType(rateThis), Slot(std::make_shared<TDownloadSlot>()) {}

// m_votes holds QPointers, which turn null when their transfer is deleted, hence the check before
// abort().
TRatingHelper::~TRatingHelper() {
  Slot->Abort();
  // Unfinished votes end with their helper.
  for (const QPointer<platform::HttpTransfer>& v : m_votes)
    if (v)
      v->abort();
}

// The registry key holding this user's votes, one value per rated id. Browser counts for toolbars
// alone: 3 leads to plugins\Chrome, an unlisted number to plugins itself.
QString TRatingHelper::OwnVoteKey(TRatingType type, int browser) {
  const QString votings = global::ProductKey + QStringLiteral("\\Votings");
  switch (type) {
  case TRatingType::ratingType_Software: return votings + QStringLiteral("\\Software");
  case TRatingType::ratingType_Apps: return votings + QStringLiteral("\\Apps");
  case TRatingType::ratingType_ToolBars: {
    const QString plugins = votings + QStringLiteral("\\plugins");
    switch (browser) {
    case 1: return plugins + QStringLiteral("\\Opera");
    case 2: return plugins + QStringLiteral("\\FireFox");
    case 3: return plugins + QStringLiteral("\\Chrome");
    case 4: return plugins + QStringLiteral("\\Edge");
    default: return plugins;
    }
  }
  default: return votings;
  }
}

// An empty name for other types makes Download_DB_DoneForToday return false and the marking do
// nothing.
QString TRatingHelper::DayMarkValue(TRatingType type) {
  switch (type) {
  case TRatingType::ratingType_Software: return QStringLiteral("LastDownload_DB_Software");
  case TRatingType::ratingType_ToolBars: return QStringLiteral("LastDownload_DB_PlugIns");
  case TRatingType::ratingType_Apps: return QStringLiteral("LastDownload_DB_Apps");
  default: return {};
  }
}

QString TRatingHelper::VotePath(TRatingType type) {
  switch (type) {
  case TRatingType::ratingType_Software: return QStringLiteral("/rateSoftware");
  case TRatingType::ratingType_ToolBars: return QStringLiteral("/rateAddOn");
  case TRatingType::ratingType_Apps: return QStringLiteral("/rateApp");
  default: return {};
  }
}

QString TRatingHelper::CommunityFile(TRatingType type) {
  switch (type) {
  case TRatingType::ratingType_Software: return QStringLiteral("ratings_Software.dat");
  case TRatingType::ratingType_ToolBars: return QStringLiteral("ratings_Plugins.dat");
  case TRatingType::ratingType_Apps: return QStringLiteral("ratings_Apps.dat");
  default: return {};
  }
}

QString TRatingHelper::DownloadPath(TRatingType type) {
  return type == TRatingType::ratingType_ToolBars ? QStringLiteral("/export/addon-ratings.dat") : QString();
}

bool TRatingHelper::DownloadFile(const QString& url, const QString& filename, QString& errorString, int& errorCode) {
  return nogui_Rating::DownloadFile(QUrl(url, QUrl::StrictMode), filename, errorString, errorCode, Slot);
}

bool TRatingHelper::RateThis(const QString& id, int rating, int browser) {
  const QUrl url = ServiceUrl(Ratings_ServiceAddress(), VotePath(fRatingType));
  // The path is checked as well, since with a service address set an unknown type would still give
  // a valid url, just without a path.
  if (url.isEmpty() || VotePath(fRatingType).isEmpty())
    return false;
  const QString text = RatingVoteText(fRatingType, Rating_MachineID(), id, rating, browser);
  const QByteArray encoded = EncodeVote(text);
  qDebug().noquote() << QStringLiteral("Rating ; Decoded=") + text;
  qDebug().noquote() << QStringLiteral("Rating ; Encoded=") + QString::fromLatin1(encoded);
  platform::HttpRequest request;
  request.url = url;
  request.method = "POST";
  request.body = encoded;
  // Votes never go through the proxy of the options.
  LastVote = {url, encoded};
  // Returns without waiting: true means that the request was started, not that the vote was
  // accepted. The outcome comes through VoteDone.
  platform::HttpTransfer* http = platform::HttpClient::start(request, nullptr, this);
  m_votes.append(http);
  connect(http, &platform::HttpTransfer::finished, this, [this, http] {
    qDebug().noquote() << QStringLiteral("Rating done ; ErrorCode=") + QString::number(http->failed() ? 1 : 0);
    qDebug().noquote() << QStringLiteral("Rating done ; HTTP StatusCode=") + QString::number(http->status());
    qDebug().noquote() << QStringLiteral("Rating done ; HTTP ReasonPhrase=") + http->reason();
    qDebug().noquote() << QStringLiteral("Rating done ; HTTP Respone Bytes=") + QString::number(http->bytesReceived());
    m_votes.removeAll(QPointer<platform::HttpTransfer>(http));
    Q_EMIT VoteDone(http->status());
    // Deleted later, because this code runs inside a signal of http itself.
    http->deleteLater();
  });
  return true;
}

void TRatingHelper::Rating_MarkAsRated(const QString& id, int browser, int vote) {
  // An empty value name would mean the key's default value in the registry, so an empty id is
  // refused here and in the two readers below.
  if (id.isEmpty())
    return;
  quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, OwnVoteKey(fRatingType, browser), id, win::DWORD(vote));
}

// Looks only for the value, not at its number, so a stored vote of 0 also counts as rated.
bool TRatingHelper::Rating_isAlreadyRatedByThisUser(const QString& id, int browser) {
  return !id.isEmpty() && quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, OwnVoteKey(fRatingType, browser), id);
}

qint32 TRatingHelper::Rating_ReadRatingFromThisUser(const QString& id, int browser) {
  if (id.isEmpty())
    return 0;
  return Reg_ReadInteger(HKEY_LOCAL_MACHINE, OwnVoteKey(fRatingType, browser), id);
}

bool TRatingHelper::Download_DB_DoneForToday() {
  const QString value = DayMarkValue(fRatingType);
  if (value.isEmpty() || !quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, global::ProductKey, value))
    return false;
  // Compares for equality, so a mark from any other day, even a later one after the clock was set
  // back, allows a new download.
  return Reg_ReadInteger(HKEY_LOCAL_MACHINE, global::ProductKey, value) == DayNumber(Today());
}

void TRatingHelper::Download_DB_Mark_as_DoneForToday() {
  const QString value = DayMarkValue(fRatingType);
  if (!value.isEmpty())
    quib_REG::Reg_WriteDWord(HKEY_LOCAL_MACHINE, global::ProductKey, value, win::DWORD(DayNumber(Today())));
}
