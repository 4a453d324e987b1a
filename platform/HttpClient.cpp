/*
 * Starts HTTP requests and reports on them through transfer objects, leaving the network work to
 * an engine in a shared library that is loaded on first need. HttpClient::start checks the address
 * and proxy, fetches the engine and hands it a Listener, which passes body chunks to the sink or
 * into memory and closes the transfer with the outcome. Refusals and load failures reach the same
 * finish(), so the caller handles one signal for success and error alike. The loopback switch and
 * the module record are process-wide, one atomic, the other under a mutex.
 */
#include "platform/HttpClient.h"

#include "platform/HostFiles.h"
#include "platform/HttpEngine.h"

#include <QFile>
#include <QIODevice>
#include <QStringList>
#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace {

std::atomic<bool> g_loopbackOnly{false};

constexpr char kHttpModuleName[] = "libtrv_http.so";

struct HttpModule {
  std::mutex mutex;
  platform::http::Engine* engine = nullptr;  // once found, kept: the module is never closed
  QString fileForTests;
};

HttpModule& httpModule() {
  static HttpModule module;
  return module;
}

// A module that fails is not closed: it may have run code already, and a handle costs nothing.
platform::http::Engine* openHttpModule(const QString& file, QString* error) {
  void* handle = platform::HostFiles::loadLibrary(QFile::encodeName(file), error);
  if (!handle)
    return nullptr;
  const auto entry = reinterpret_cast<platform::http::EntryPoint>(::dlsym(handle, platform::http::kEntryPoint));
  if (!entry) {
    *error = QString::fromLocal8Bit(::dlerror());
    return nullptr;
  }
  // The engine checks the version itself and answers null on a mismatch, so no virtual call is
  // made on a class laid out differently.
  platform::http::Engine* engine = entry(platform::http::kAbiVersion);
  if (!engine)
    *error = file + QStringLiteral(": built for another version of the program");
  return engine;
}

// Beside the program first (where it is installed), then where the build put it.
platform::http::Engine* httpEngine(QString* error) {
  HttpModule& m = httpModule();
  std::lock_guard lock(m.mutex);
  // A test file is opened anew for each request and not stored in engine, so clearing it brings
  // back the normal engine at once.
  if (!m.fileForTests.isEmpty())
    return openHttpModule(m.fileForTests, error);
  if (m.engine)
    return m.engine;
  const QString program = platform::HostFiles::realPath(QStringLiteral("/proc/self/exe"));
  const QString beside = platform::HostFiles::folderOf(program) + u'/' + QLatin1String(kHttpModuleName);
  QStringList errors;
  for (const QString& file : {beside, QStringLiteral(TRV_HTTP_MODULE)}) {
    QString e;
    // Only success is remembered; after a failure the next request tries both places again.
    if ((m.engine = openHttpModule(file, &e)))
      return m.engine;
    errors << e;
  }
  *error = QStringLiteral("the HTTP module could not be loaded: ") + errors.join(QStringLiteral("; "));
  return nullptr;
}

} // namespace

namespace platform {

// Hears the module's events for its transfer.
class HttpTransfer::Listener final : public http::Events {
public:
  explicit Listener(HttpTransfer* t) : m_t(t) {}

  bool received(const QByteArray& chunk) override {
    HttpTransfer* t = m_t;
    t->m_received += chunk.size();
    if (!t->m_sink) {
      t->m_body += chunk;
      return true;
    }
    if (t->m_sink->write(chunk) == chunk.size())
      return true;
    // The text is set before the engine stops the request, so finished() keeps it instead of the
    // engine's own error for the stop.
    t->m_sinkFailed = true;
    t->m_errorText = QStringLiteral("the answer could not be stored");
    return false;
  }

  void finished(const http::Outcome& outcome) override {
    HttpTransfer* t = m_t;
    t->m_status = outcome.status;
    t->m_reason = outcome.reason;
    if (outcome.failed) {
      t->m_failed = true;
      if (t->m_errorText.isEmpty())
        t->m_errorText = outcome.errorText;
    }
    t->finish();
  }

private:
  HttpTransfer* m_t;
};

HttpTransfer::HttpTransfer(QObject* parent) : QObject(parent) {}

// Releasing the job here, before the members are destroyed, ensures that no event reaches a
// deleted Listener.
HttpTransfer::~HttpTransfer() {
  if (m_job)
    m_job->release();
}

void HttpTransfer::abort() {
  if (m_finished)
    return;
  m_aborted = true;
  if (m_job)
    m_job->abort();  // finished follows
  else
    finish();
}

// The first call wins. If a refused transfer is aborted before its queued finish runs, abort()
// emits the signal and the queued call does nothing.
void HttpTransfer::finish() {
  if (m_finished)
    return;
  if (m_sinkFailed || m_aborted)
    m_failed = true;
  m_finished = true;
  Q_EMIT finished();
}

bool HttpClient::isLoopbackHost(const QString& host) { return http::isLoopbackHost(host); }

bool HttpClient::allowed(const QUrl& url, QString* why) { return http::allowed(url, g_loopbackOnly, why); }

void HttpClient::setLoopbackOnly(bool on) { g_loopbackOnly = on; }
bool HttpClient::loopbackOnly() { return g_loopbackOnly; }

void HttpClient::setModuleFileForTests(const QString& file) {
  HttpModule& m = httpModule();
  std::lock_guard lock(m.mutex);
  m.fileForTests = file;
}

HttpTransfer* HttpClient::start(const HttpRequest& request, QIODevice* sink, QObject* parent) {
  auto* t = new HttpTransfer(parent);
  t->m_sink = sink;
  QString why;
  bool ok = allowed(request.url, &why);
  if (ok && !request.proxy.host.isEmpty() && g_loopbackOnly && !isLoopbackHost(request.proxy.host)) {
    ok = false;
    why = QStringLiteral("only loopback proxies may be used");
  }
  http::Engine* engine = ok ? httpEngine(&why) : nullptr;
  if (!engine) {
    t->m_errorText = why;
    t->m_failed = true;
    // Queued, so the caller has the pointer and can connect before the signal comes; if the
    // transfer is deleted first, Qt drops the call.
    QMetaObject::invokeMethod(t, [t] { t->finish(); }, Qt::QueuedConnection);
    return t;
  }
  t->m_listener = std::make_unique<HttpTransfer::Listener>(t);
  t->m_job = engine->start(request, g_loopbackOnly, t->m_listener.get());
  return t;
}

} // namespace platform
