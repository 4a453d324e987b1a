#pragma once
// One running program per machine. The named mutex of Windows becomes a lock on a file in the
// machine's run folder, and the second start's "find the window of class X, restore it and
// bring it to the front" becomes a request over a local socket of the same name in that
// folder, which the first instance answers.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace platform {

class LocalListener;

class SingleInstance : public QObject {
  Q_OBJECT
public:
  // Requests a later start (or any local peer) can send.
  static constexpr const char* RequestRestore = "RESTORE";  // restore and raise the window
  static constexpr const char* RequestClose = "CLOSE";      // close the window as its close box does
  static constexpr const char* RequestTask = "TASK";        // a run no person waits at: take it over, or decline it
  // Answers: "OK" when the window did it, "NOWINDOW" while there is none, "BUSY" (or the word
  // setDeclined gave) for a declined one.

  // runFolder: host path of the machine's run folder; name: the mutex name.
  SingleInstance(const QString& runFolder, const QString& name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the lock and starts listening. False when another live process holds it, or when
  // the run folder cannot be written (heldByAnother() tells which).
  bool acquire();
  bool heldByAnother() const { return m_heldByAnother; }
  bool isOwner() const;

  // The window side: what to do with a request. The window sets it once it exists; until then
  // every request is answered "NOWINDOW".
  using Handler = std::function<void(const QByteArray& request)>;
  void setHandler(Handler handler);
  // Requests answered Answer and never handed to the handler (a run that takes no other); the
  // answer tells the caller what holds the machine.
  void setDeclined(const QList<QByteArray>& requests, const QByteArray& answer = "BUSY") {
    m_declined = requests;
    m_declinedAnswer = answer;
  }

  // Sends a request to the owner and waits up to timeoutMs for its answer; the answer, or an
  // empty array when no owner listens.
  static QByteArray send(const QString& runFolder, const QString& name, const QByteArray& request,
                         int timeoutMs = 3000);
  // Path of the socket, for peers: in the run folder, or for a deep one in the user's private
  // runtime or temporary folder; empty when no such folder is safe. Both ends talk only to a
  // peer of the same user.
  static QString socketPath(const QString& runFolder, const QString& name);

private:
  struct Caller;
  void onNewConnection();
  void onCallerReadable(Caller* caller);
  void drop(Caller* caller);

  QString m_runFolder;
  QString m_name;
  int m_lockFd = -1;
  std::unique_ptr<LocalListener> m_server;
  QSocketNotifier* m_serverNotifier = nullptr;
  std::vector<std::unique_ptr<Caller>> m_callers;
  Handler m_handler;
  QList<QByteArray> m_declined;
  QByteArray m_declinedAnswer = "BUSY";
  bool m_owner = false;
  bool m_heldByAnother = false;
};

} // namespace platform
