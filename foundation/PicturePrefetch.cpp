/*
 * Decodes ahead, on a worker thread, the pictures named in a stored list, so that Load can hand
 * over a finished image instead of reading the file. Run reads the list and starts the worker;
 * Load records the names asked for and takes what is ready; Finish stops recording and stores the
 * names for the next start. The State's mutex guards the queue, the results and the record, while
 * g_activeMutex guards which State Load sees.
 */
#include "foundation/PicturePrefetch.h"

#include "platform/FileStamp.h"
#include "platform/Machine.h"
#include "platform/StateFolder.h"

#include <QStringList>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace PicturePrefetch {

namespace {

const QString kListName = QStringLiteral("cache/start-pictures");
constexpr int kMaxEntries = 200;
// 16 << 20 is 16777216 bytes, or 16 MiB.
constexpr qint64 kMaxFileSize = qint64(16) << 20;

struct Decoded {
  QString relative;
  platform::FileStamp stamp;
  QImage picture;
};

// A listed name the worker may read: a picture file below the machine folder, named plainly.
bool acceptable(const QString& relative) {
  if (relative.isEmpty() || relative.size() > 1024 || relative.startsWith(u'/'))
    return false;
  // An empty part also catches doubled or trailing slashes: "a//b.png" splits into "a", "" and
  // "b.png" and is refused.
  for (const QString& part : relative.split(u'/'))
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
      return false;
  const QString name = relative.section(u'/', -1);
  const qsizetype dot = name.lastIndexOf(u'.');
  const QString suffix = dot < 0 ? QString() : name.mid(dot + 1).toLower();
  return suffix == QLatin1String("png") || suffix == QLatin1String("bmp") || suffix == QLatin1String("gif") ||
         suffix == QLatin1String("jpg");
}

// The file's bytes when it is a regular file reached without a link out of the machine; the
// checks and the read are made on one descriptor.
bool readPlainFile(const QString& prefix, const QString& relative, QByteArray* bytes, platform::FileStamp* stamp) {
  return platform::StateFolder::readInPrefix(prefix, relative, bytes, kMaxFileSize, stamp);
}

QImage decoded(const QByteArray& bytes) {
  QImage picture;
  picture.loadFromData(bytes);
  return picture;
}

} // namespace

struct Run::State {
  QString prefix;
  std::mutex mutex;
  std::condition_variable changed;
  QStringList queue;  // listed files the worker has not begun
  QString current;    // the one it is reading
  std::vector<Decoded> decoded;
  bool recording = true;
  QStringList listed;  // the list this start found
  QStringList read;    // what this start read, in order
  std::thread worker;
};

namespace {
std::mutex g_activeMutex;
std::shared_ptr<Run::State> g_active;
} // namespace

Run::Run(const QString& prefix) : m_state(std::make_shared<State>()) {
  State& s = *m_state;
  s.prefix = prefix;
  QByteArray list;
  if (!prefix.isEmpty() && platform::StateFolder::read(prefix, kListName, &list, 1 << 20)) {
    for (const QByteArray& line : list.split('\n')) {
      const QString relative = QString::fromUtf8(line);
      if (acceptable(relative) && !s.listed.contains(relative) && s.listed.size() < kMaxEntries)
        s.listed << relative;
    }
  }
  s.queue = s.listed;
  {
    std::lock_guard<std::mutex> g(g_activeMutex);
    g_active = m_state;
  }
  if (s.listed.isEmpty())
    return;
  s.worker = std::thread([state = m_state] {
    for (;;) {
      Decoded d;
      {
        std::lock_guard<std::mutex> g(state->mutex);
        if (state->queue.isEmpty())
          return;
        // Leaving the queue and becoming current happen under one lock, so Load cannot find a name
        // in neither place while it is still to be read.
        d.relative = state->current = state->queue.takeFirst();
      }
      QByteArray bytes;
      if (readPlainFile(state->prefix, d.relative, &bytes, &d.stamp))
        d.picture = decoded(bytes);
      std::lock_guard<std::mutex> g(state->mutex);
      // Cleared and announced even when reading or decoding failed; otherwise a Load waiting for
      // this name would never wake.
      state->current.clear();
      if (!d.picture.isNull())
        state->decoded.push_back(std::move(d));
      state->changed.notify_all();
    }
  });
}

Run::~Run() {
  {
    std::lock_guard<std::mutex> g(g_activeMutex);
    if (g_active == m_state)
      g_active.reset();
  }
  // The worker has no stop flag, so this waits until the queue is empty.
  if (m_state->worker.joinable())
    m_state->worker.join();
}

void Run::Finish() {
  State& s = *m_state;
  QStringList read;
  {
    std::lock_guard<std::mutex> g(s.mutex);
    if (!s.recording)
      return;
    s.recording = false;
    read = s.read;
  }
  // Joined without holding the mutex, because the worker needs it to finish.
  if (m_state->worker.joinable())
    m_state->worker.join();
  {
    std::lock_guard<std::mutex> g(s.mutex);
    s.decoded.clear();
  }
  // Order counts: the same names read in another sequence are written again.
  if (!s.prefix.isEmpty() && read != s.listed)
    platform::StateFolder::write(s.prefix, kListName, read.join(u'\n').toUtf8());
}

QImage Load(const QString& hostPath) {
  std::shared_ptr<Run::State> state;
  {
    std::lock_guard<std::mutex> g(g_activeMutex);
    state = g_active;
  }
  const QString relative = state ? platform::StateFolder::relativeInside(state->prefix, hostPath) : QString();
  // Without an active run the name is empty and refused here, so state is not null inside this
  // block.
  if (acceptable(relative)) {
    std::unique_lock<std::mutex> g(state->mutex);
    if (state->recording && !state->read.contains(relative) && state->read.size() < kMaxEntries)
      state->read << relative;
    // Not begun yet: read here rather than wait behind the worker.
    if (!state->queue.removeOne(relative)) {
      state->changed.wait(g, [&] { return state->current != relative; });
      const auto it = std::find_if(state->decoded.begin(), state->decoded.end(),
                                   [&](const Decoded& d) { return d.relative == relative; });
      if (it != state->decoded.end()) {
        Decoded d = std::move(*it);
        // Each decoded picture is handed out once; a second Load of it reads the file.
        state->decoded.erase(it);
        g.unlock();
        // A stamp that differs means the file changed after the worker read it, so the picture is
        // dropped and the file read anew below.
        if (platform::stampOf(hostPath) == d.stamp)
          return d.picture;
      }
    }
  }
  // A file of the machine is read as the worker reads it; another (the program's own) as a
  // regular file at most.
  const platform::Machine* machine = platform::Machine::current();
  const QString prefix = state ? state->prefix : machine ? machine->prefix() : QString();
  const QString inside = prefix.isEmpty() ? QString() : platform::StateFolder::relativeInside(prefix, hostPath);
  QByteArray bytes;
  platform::FileStamp stamp;
  const bool read = inside.isEmpty() ? platform::readRegularFile(hostPath, false, kMaxFileSize, &bytes, &stamp)
                                     : readPlainFile(prefix, inside, &bytes, &stamp);
  return read ? decoded(bytes) : QImage();
}

} // namespace PicturePrefetch
