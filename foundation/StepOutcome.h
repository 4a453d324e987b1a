#pragma once
// What one step that changes the machine got done, as the layer confirmed it: items done,
// items the machine refused (with the reason the layer gave), items kept by a rule (in use,
// the browser open) and items left alone because their backup could not be made. A page's texts, its counts, the statistics, a run's output lines and its
// exit code are read from here, never from what the step meant to do, so no report says more
// than the machine took.
//
// One step fills its record on one thread (its worker); others read it after the step ended.
#include "platform/WinTypes.h"

#include <QList>
#include <array>
#include <QString>
#include <QStringList>

class StepOutcome {
public:
  // Reasons in the program's own words rather than the layer's: a rule that keeps an item, a
  // change the program saw fail, the registry's save that failed. The log says their English
  // words (logWords), a window its language's (shownWords).
  enum class Said {
    None,
    InUse,               // another program holds it, as Windows would refuse it too
    BrowserOpen,         // its browser runs: nothing of its profile is touched
    NoLongerEmpty,       // a folder found empty holds something now
    RegistryNotSaved,    // the save carrying the changes failed
    DatabaseNotChanged,  // a browser's database refused the change
    NotDeleted,          // still listed after a delete that ran to its end, why unknown
    NoBackup,            // its backup could not be made, so it was not touched
    NotInProfile,        // a browser's file outside the profile that lists it: not touched
  };

  // Items that share a reason (a refusal) or a rule (a keep).
  struct Reason {
    QString text;         // the layer's words, as the log says them
    win::DWORD error = 0;  // the layer's code when the reason is one, for a window's language
    Said said = Said::None;  // the program's own reason when it is one, for a window's language
    qint64 count = 0;
    qint64 bytes = 0;
    QStringList items;  // the first few, for the log
  };
  static constexpr int kItemsKept = 3;

  // What a done item was, for the statistics that count files, folders, registry values and
  // database rows apart. An item gone before its step came (as good as deleted) is a plain Item.
  enum class Kind { Item, File, Folder, RegistryValue, RegistryKey, DatabaseEntry };
  static constexpr int kKinds = 6;

  // Count items the layer confirmed as done, holding Bytes together.
  void done(qint64 count = 1, qint64 bytes = 0, Kind kind = Kind::Item);
  // An item the machine refused: Reason is the layer's word for why ("Access is denied.").
  void refused(const QString& reason, const QString& item = QString(), qint64 bytes = 0);
  // The same, with the layer's error code as the reason.
  void refused(win::DWORD error, const QString& item = QString(), qint64 bytes = 0);
  // The same, for a reason in the program's own words.
  void refused(Said reason, const QString& item = QString(), qint64 bytes = 0);
  // A change of Root\SubKey the registry refused with Error: a read-only hive or machine says
  // its own words (win::RegRefusalText), any other code is noted as that code.
  void refusedKey(win::HKEY root, const QString& subKey, win::LONG error, const QString& item = QString(),
                  qint64 bytes = 0);
  // An item left by a rule, as Windows would leave it too (in use, the browser open): no
  // failure, but said.
  void kept(Said rule, const QString& item = QString(), qint64 bytes = 0);
  // The same, kept for what the layer's error code says (another program holds the file).
  void kept(win::DWORD error, const QString& item = QString(), qint64 bytes = 0);
  // Count items not touched because their backup could not be made: the machine refused
  // nothing, the step stopped before them. Why is the backup's own words for the log.
  void skipped(const QString& why, const QString& item = QString(), qint64 bytes = 0, qint64 count = 1);
  // What this step counted as done did not reach the machine after all (the registry's save
  // carrying its changes failed): every done item becomes a refusal. Reason is what the log
  // says (the store's words); a window says the program's own (Said::RegistryNotSaved).
  void undone(const QString& reason);
  // The same for Count of the done items, holding Bytes (a save that carried only some of them).
  void undone(const QString& reason, qint64 count, qint64 bytes, Kind kind = Kind::Item);
  // Folders a step removed after its items because they were left empty: no item of its list
  // (said in no count of items), but a change the machine took, for the statistics.
  void emptiedFolders(qint64 count);
  // Count of the done items of Kind, holding Bytes, are not on the disk yet but wait there to be
  // saved (Wine holds the registry; the save follows its end): pending, neither done nor
  // refused. Reason is the holder's words.
  void pending(const QString& reason, qint64 count, qint64 bytes, Kind kind = Kind::Item);
  // Count pending items of Kind, holding Bytes, reached the disk after all: done now.
  void landed(qint64 count, qint64 bytes, Kind kind = Kind::Item);
  // The same pending items could not be saved in the end: refused with Reason.
  void notLanded(const QString& reason, qint64 count, qint64 bytes);
  // Another step's record joins this one (a run's total).
  void add(const StepOutcome& other);
  void clear();

  qint64 doneCount() const { return m_doneCount; }
  qint64 doneBytes() const { return m_doneBytes; }
  qint64 doneCount(Kind kind) const { return m_doneByKind[int(kind)]; }
  qint64 emptiedFolderCount() const { return m_emptiedFolders; }
  qint64 refusedCount() const;
  qint64 keptCount() const;
  qint64 skippedCount() const;
  qint64 pendingCount() const;
  const QList<Reason>& pendings() const { return m_pending; }
  const QList<Reason>& refusals() const { return m_refused; }
  const QList<Reason>& keeps() const { return m_kept; }
  const QList<Reason>& skips() const { return m_skipped; }
  bool anyRefused() const { return !m_refused.isEmpty(); }
  bool anySkipped() const { return !m_skipped.isEmpty(); }
  bool isEmpty() const {
    return m_doneCount == 0 && m_refused.isEmpty() && m_kept.isEmpty() && m_skipped.isEmpty() && m_pending.isEmpty();
  }

  // For a window, in the interface's language, reasons of a code included: "2 Objekte blieben,
  // vom Rechner abgelehnt: Zugriff verweigert. (1: C:\a.tmp), ..." Empty when nothing did.
  QString refusedText() const;
  QString keptText() const;
  QString skippedText() const;
  QString pendingText() const;
  // What stayed and why, every kind of it, one after the other; empty when everything went.
  QString leftText() const;
  // The same in English, for the run's log lines, which every reader of a log shares.
  QString refusedLogText() const;
  QString keptLogText() const;
  QString skippedLogText() const;
  QString pendingLogText() const;

  // The layer's error text of a code, on one line ("Access is denied."), for logs.
  static QString reasonOf(win::DWORD error);
  // The same reason as a window says it, in the interface's language ("Zugriff verweigert.");
  // a code without a text of its own reads as the layer's. The only way a window turns an
  // error code into a shown reason.
  static QString shownReason(win::DWORD error);
  // The program's own reasons: in English for logs, and as a window says them.
  static QString logWords(Said said);
  static QString shownWords(Said said);
  // How a window says one of the record's reasons, whichever kind it is.
  static QString shown(const Reason& reason);

private:
  static void note(QList<Reason>& list, const QString& text, win::DWORD error, Said said, const QString& item,
                   qint64 bytes, qint64 count);
  // The reasons with their counts and items, for a window (Shown) or a log; Total gets their sum.
  static QString reasonsText(const QList<Reason>& list, bool shown, qint64* total);
  static QString listText(const QList<Reason>& list, const QString& text);
  // The same for a log: Total, then What, then the reasons.
  static QString logText(const QList<Reason>& list, const QString& what);
  static qint64 countOf(const QList<Reason>& list);
  // Count of the done items, holding Bytes, leave the done count for List under Reason.
  void fromDone(QList<Reason>& list, const QString& reason, Said said, qint64 count, qint64 bytes, Kind kind);
  qint64 m_doneCount = 0;
  qint64 m_doneBytes = 0;
  std::array<qint64, kKinds> m_doneByKind{};
  qint64 m_emptiedFolders = 0;
  QList<Reason> m_refused;
  QList<Reason> m_kept;
  QList<Reason> m_skipped;
  QList<Reason> m_pending;
};
