/*
 * Plays the tuning service's side of the request queue, so that client code can be tested against
 * known data. start() attaches handle() to an IPC server. handle() takes the code from the first
 * four bytes, logs the request, applies the chosen mode and then reads or changes the stored
 * state. Tests prepare and inspect that state through the accessors, which take the same mutex as
 * handle(). registerAsService() lets the service manager call start() and stop() through a pointer
 * to this object, so the link must be cut before the object is destroyed.
 */
#include "shell/tests/KinetraServiceStandIn.h"

#include "foundation/global.h"
#include "foundation/quib_REG.h"
#include "platform/Ipc.h"
#include "platform/Machine.h"
#include "platform/ServiceManager.h"
#include "platform/WinPath.h"
#include "shell/IPCClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstring>

namespace testkit {

namespace {

// Reads four bytes at an offset in host byte order. A block that is too short gives 0, so a
// two-byte request has code 0 and ends in the default branch of handle() with an empty answer.
std::uint32_t word(const QByteArray& block, int at = 0) {
  std::uint32_t v = 0;
  if (block.size() >= at + 4)
    std::memcpy(&v, block.constData() + at, 4);
  return v;
}

QByteArray bytesOf(const void* p, int n) { return QByteArray(static_cast<const char*>(p), n); }

// The instance the service manager currently points to, or null. The destructor compares it with
// this, so destroying another instance leaves the registration alone.
KinetraServiceStandIn* g_asService = nullptr;

} // namespace

KinetraServiceStandIn::KinetraServiceStandIn() = default;
KinetraServiceStandIn::~KinetraServiceStandIn() {
  // The runner's callbacks hold this pointer, so they are removed before the server and the
  // members go away.
  if (g_asService == this)
    unregisterService();
  stop();
}

bool KinetraServiceStandIn::start() {
  // A second start keeps the running server. One that exists but no longer runs is replaced by a
  // new one.
  if (m_server && m_server->isRunning())
    return true;
  m_server = std::make_unique<platform::IpcServer>(
      IPCClient::QueueName, [this](const QByteArray& request, quint32 answerSize, QByteArray* answer) {
        return handle(request, answerSize, answer);
      });
  return m_server->start();
}

void KinetraServiceStandIn::stop() {
  if (m_server)
    m_server->stop();
  m_server.reset();
  // The socket file is removed even when no server was held, so a leftover from an earlier run
  // goes too.
  const QString path = platform::Ipc_SocketPath(IPCClient::QueueName);
  if (!path.isEmpty())
    QFile::remove(path);
}

bool KinetraServiceStandIn::isRunning() const { return m_server && m_server->isRunning(); }

// The delay counts for Late alone; the other modes ignore it.
void KinetraServiceStandIn::setMode(Mode mode, int lateMs) {
  QMutexLocker lock(&m_mutex);
  m_mode = mode;
  m_lateMs = lateMs;
}

void KinetraServiceStandIn::setModeCodes(QList<std::uint32_t> codes) {
  QMutexLocker lock(&m_mutex);
  m_modeCodes = std::move(codes);
}

TKinetra3Status KinetraServiceStandIn::status() const {
  QMutexLocker lock(&m_mutex);
  return m_status;
}
void KinetraServiceStandIn::setStatus(const TKinetra3Status& status) {
  QMutexLocker lock(&m_mutex);
  m_status = status;
}
TKinetra3Stats KinetraServiceStandIn::stats() const {
  QMutexLocker lock(&m_mutex);
  return m_stats;
}
void KinetraServiceStandIn::setStats(const TKinetra3Stats& stats) {
  QMutexLocker lock(&m_mutex);
  m_stats = stats;
}
void KinetraServiceStandIn::setProtocolLimit(std::int32_t limit) {
  QMutexLocker lock(&m_mutex);
  m_limit = limit;
}
void KinetraServiceStandIn::setProcessCount(const QString& exeName, std::uint32_t count) {
  QMutexLocker lock(&m_mutex);
  // Stored in lower case because request 3001 looks the name up in lower case.
  m_processCounts.insert(exeName.toLower(), count);
}
void KinetraServiceStandIn::setFailingServices(const QStringList& names) {
  QMutexLocker lock(&m_mutex);
  m_failingServices = names;
}
void KinetraServiceStandIn::setWriteRegistryCopies(bool on) {
  QMutexLocker lock(&m_mutex);
  m_writeCopies = on;
}

void KinetraServiceStandIn::setOldWord(int index, std::uint32_t value) {
  QMutexLocker lock(&m_mutex);
  // Valid indexes are 0 to 26; others are ignored here and read as 0 in oldWord().
  if (index >= 0 && index < 27)
    m_oldWords[index] = value;
}

std::uint32_t KinetraServiceStandIn::oldWord(int index) const {
  QMutexLocker lock(&m_mutex);
  return index >= 0 && index < 27 ? m_oldWords[index] : 0;
}

QByteArray KinetraServiceStandIn::oldOptions() const {
  QMutexLocker lock(&m_mutex);
  return m_oldOptions;
}

void KinetraServiceStandIn::setOldOptions(const QByteArray& record) {
  QMutexLocker lock(&m_mutex);
  // Cuts or pads with zero bytes to exactly 5424, so request 310 can hand the record out unchanged
  // at the size its reader asks for.
  m_oldOptions = record.left(kOldOptionsSize).leftJustified(kOldOptionsSize, '\0');
}

void KinetraServiceStandIn::setGameModeBusyReads(int reads) {
  QMutexLocker lock(&m_mutex);
  m_busyReads = reads;
}

QByteArray KinetraServiceStandIn::history() const {
  QMutexLocker lock(&m_mutex);
  return m_history;
}

void KinetraServiceStandIn::setHistory(const QByteArray& block) {
  QMutexLocker lock(&m_mutex);
  m_history = block.left(kHistorySize).leftJustified(kHistorySize, '\0');
}

QList<KinetraServiceStandIn::Received> KinetraServiceStandIn::received() const {
  QMutexLocker lock(&m_mutex);
  return m_received;
}

QList<std::uint32_t> KinetraServiceStandIn::codes() const {
  QMutexLocker lock(&m_mutex);
  QList<std::uint32_t> out;
  for (const Received& r : m_received)
    out.append(r.code);
  return out;
}

void KinetraServiceStandIn::clearReceived() {
  QMutexLocker lock(&m_mutex);
  m_received.clear();
}

// Carries out one registry request and returns 0 for success and 1 for failure, the reverse of the
// service requests 3011 and 3012. An unknown operation counts as a failure.
std::uint32_t KinetraServiceStandIn::registryOperation(const TKinetraRegistryRequest& r) {
  const auto root = quib_REG::HKEY(r.dw_RootKey);
  const QString key = IPCClient::FieldText(r.ws_Key, 256);
  const QString name = IPCClient::FieldText(r.ws_ValueName, 256);
  bool ok = false;
  switch (r.dw_Operation) {
  case 1:
    // The length comes from the request, so one larger than the data field fails instead of
    // reading past its end.
    if (r.dw_DataLength <= sizeof r.b_Data)
      ok = quib_REG::Reg_WriteValue(root, key, name, r.b_Data, r.dw_DataLength, r.dw_ValueType);
    break;
  case 2:
    ok = quib_REG::Reg_DeleteValue(root, key, name);
    break;
  case 3:
    ok = quib_REG::Reg_DeleteKey(root, key);
    break;
  default:
    break;
  }
  return ok ? 0u : 1u;
}

// Reads both records without locking; the caller must already hold m_mutex. Type 3 is REG_BINARY.
void KinetraServiceStandIn::writeCopies() {
  const auto hklm = quib_REG::HKEY(0x80000002u);
  quib_REG::Reg_WriteValue(hklm, global::ProductKey + QStringLiteral("\\Options\\Kinetra3"), QStringLiteral("KN3status"),
                           &m_status, sizeof m_status, 3);
  quib_REG::Reg_WriteValue(hklm, global::ProductKey + QStringLiteral("\\Stats\\Kinetra3"), QStringLiteral("KN3Stats"),
                           &m_stats, sizeof m_stats, 3);
}

bool KinetraServiceStandIn::handle(const QByteArray& request, quint32 answerSize, QByteArray* answer) {
  const std::uint32_t code = word(request);
  Mode mode;
  int lateMs;
  {
    // The log entry is made before the mode is looked at, so a request left unanswered in Silent
    // mode still shows in received(). Mode and delay are copied out here, which lets the wait
    // below run without the lock.
    QMutexLocker lock(&m_mutex);
    m_received.append({code, request, answerSize});
    const bool applies = m_modeCodes.isEmpty() || m_modeCodes.contains(code);
    mode = applies ? m_mode : Mode::Normal;
    lateMs = m_lateMs;
  }
  // Returning false leaves the answer untouched, unlike an empty answer, which returns true.
  if (mode == Mode::Silent)
    return false;
  if (mode == Mode::Late)
    QThread::msleep(lateMs);

  QByteArray out;
  QMutexLocker lock(&m_mutex);
  switch (code) {
  case 1010:
    if (request.size() == 4)
      out = bytesOf(&m_status, sizeof m_status);
    break;
  case 1011:
    // A set request is the four-byte code followed by the record, hence the copy from offset 4.
    // Any other size changes nothing, and either way the answer is empty.
    if (request.size() == 28) {
      std::memcpy(&m_status, request.constData() + 4, sizeof m_status);
      if (m_writeCopies)
        writeCopies();
    }
    break;
  case 1101:
    if (request.size() == 4)
      out = bytesOf(&m_stats, sizeof m_stats);
    break;
  case 1102:
    if (request.size() == 44) {
      std::memcpy(&m_stats, request.constData() + 4, sizeof m_stats);
      if (m_writeCopies)
        writeCopies();
    }
    break;
  case 1601: {
    const std::uint32_t zero = 0;
    out = bytesOf(&zero, 4);
    break;
  }
  case 2002: {
    std::uint32_t result = 1;
    if (request.size() == int(sizeof(TKinetraRegistryRequest))) {
      TKinetraRegistryRequest r;
      std::memcpy(&r, request.constData(), sizeof r);
      // Works on the local copy r while unlocked, so a slow registry call does not block the
      // accessors.
      lock.unlock();
      result = registryOperation(r);
      lock.relock();
    }
    out = bytesOf(&result, 4);
    break;
  }
  case 3001:
  case 3011:
  case 3012: {
    std::uint32_t result = 0;
    if (request.size() == int(sizeof(TKinetraNameRequest))) {
      TKinetraNameRequest r;
      std::memcpy(&r, request.constData(), sizeof r);
      const QString name = IPCClient::FieldText(r.ws_Name, 256);
      if (code == 3001) {
        // Gives the prepared count, or 0 for a name nobody set; no process is ended.
        result = m_processCounts.value(name.toLower(), 0);
      } else if (!m_failingServices.contains(name, Qt::CaseInsensitive)) {
        // The list of failing services has been checked by now, and no guarded member is used
        // until the lock is taken again. Starting or stopping a service may take a while.
        lock.unlock();
        const win::DWORD e = code == 3011 ? platform::ServiceManager::stop(name) : platform::ServiceManager::start(name);
        lock.relock();
        // Turns the error code round: 0 from the service manager becomes 1, while an error, a
        // failing service or a wrong request size gives 0.
        result = e == 0 ? 1u : 0u;
      }
    }
    out = bytesOf(&result, 4);
    break;
  }
  case 310: {
    // Each release reads its own record size.
    if (request.size() == 4 && answerSize == quint32(kOldOptionsSize)) {
      out = m_oldOptions;
    } else if (request.size() == 4) {
      // With any answer size other than 5424 the reader gets this record, zeroed except for the
      // protocol limit.
      TKinetra3Options options;
      std::memset(&options, 0, sizeof options);
      options.dw_ProtocolLimit = m_limit;
      out = bytesOf(&options, sizeof options);
    }
    break;
  }
  case 311:
    if (request.size() == 4 + kOldOptionsSize) {
      m_oldOptions = request.mid(4);
      const std::uint32_t zero = 0;
      out = bytesOf(&zero, 4);
    }
    break;
  case 245:
    if (request.size() == 4) {
      // Counts down the busy phase. With two busy reads set, the request for game mode puts 3
      // here: the first two reads leave 2 and 1 and still show word 7 as 1, and the third reaches
      // 0 and shows the new mode.
      if (m_busyLeft > 0 && --m_busyLeft == 0) {
        m_oldWords[0] = m_gameTarget;
        m_oldWords[7] = 0;
      }
      // Words 9 and 10 are worked out in a copy, so values given to setOldWord() for them stay in
      // place but are not what the client sees.
      std::uint32_t words[27];
      std::memcpy(words, m_oldWords, sizeof words);
      words[9] = word(m_oldOptions, 40) != 0 ? 1 : 0;
      words[10] = word(m_oldOptions, 44) != 0 ? 1 : 0;
      out = bytesOf(words, sizeof words);
    }
    break;
  case 246:
  case 247:
    if (request.size() == 4) {
      m_gameTarget = code == 246 ? 1 : 0;
      // Without a busy phase the new mode shows at once. Otherwise word 0 keeps its old value
      // until the countdown in request 245 ends.
      if (m_busyReads <= 0) {
        m_oldWords[0] = m_gameTarget;
      } else {
        m_oldWords[7] = 1;
        m_busyLeft = m_busyReads + 1;
      }
    }
    break;
  case 101:
    if (request.size() == 4)
      out = m_history;
    break;
  case 103:
    // Overwrites the bytes and keeps the length, so a later request 101 still gets a full-size
    // block.
    if (request.size() == 4)
      m_history.fill('\0');
    break;
  case 561: {
    const std::uint32_t zero = 0;
    out = bytesOf(&zero, 4);
    break;
  }
  default:
    break;
  }
  // One extra byte makes the size wrong for any request: a four-byte answer becomes five bytes, an
  // empty one becomes one.
  if (mode == Mode::WrongSize)
    out.append('\0');
  *answer = out;
  return true;
}

void KinetraServiceStandIn::registerAsService() {
  g_asService = this;
  const QString program = platform::Machine::appFolderWindowsPath() + QStringLiteral("\\KinetraService.exe");
  const QString host = platform::WinPath::toHost(program);
  QDir().mkpath(QFileInfo(host).absolutePath());
  QFile file(host);
  // A program file that is already there is kept as it is.
  if (!QFileInfo::exists(host) && file.open(QIODevice::WriteOnly))
    file.write("stand-in");
  platform::ServiceRunner runner;
  // The nonzero code tells the service manager that the start failed, which happens when the
  // server cannot listen.
  runner.start = [this](const platform::ServiceConfig&) -> win::DWORD { return start() ? 0 : 1053; };
  runner.stop = [this](const platform::ServiceConfig&) { stop(); };
  platform::ServiceManager::addRunner(
      QStringLiteral("Kinetra service stand-in"),
      [](const platform::ServiceConfig& c) { return c.name.compare(QStringLiteral("QX_KinService2"), Qt::CaseInsensitive) == 0; },
      runner);
}

// Static, so a fixture can clean up without knowing which instance, if any, was registered.
void KinetraServiceStandIn::unregisterService() {
  platform::ServiceManager::removeRunner(QStringLiteral("Kinetra service stand-in"));
  g_asService = nullptr;
}

} // namespace testkit
