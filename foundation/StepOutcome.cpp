/*
 * Keeps a step's result as done counters and four lists of reasons: refused, kept, skipped and
 * pending. Each entry of a list goes through note, which merges items of the same text, so the
 * lists stay short while their counts grow. Items counted as done can later move to refused or
 * pending, and pending ones to done or refused, each time capped at what is there. The text
 * methods read the lists twice over: logs take a reason's stored text, windows translate it
 * through shown.
 */
#include "foundation/StepOutcome.h"

#include "foundation/ProjectMessages.h"

#include "platform/ErrnoCodes.h"
#include "platform/NotPicked.h"
#include "platform/OsInfo.h"
#include "platform/WinReg.h"

#include <algorithm>

// The text alone decides whether two reasons are one. An error code or Said already stored stays,
// and a missing one is filled in from the newcomer. Two refusals of 10 and 20 bytes with the same
// text become one reason with count 2 and 30 bytes.
void StepOutcome::note(QList<Reason>& list, const QString& text, win::DWORD error, Said said, const QString& item,
                       qint64 bytes, qint64 count) {
  for (Reason& r : list) {
    if (r.text == text) {
      if (!r.error)
        r.error = error;  // the same words: the code they are the layer's text of
      if (r.said == Said::None)
        r.said = said;
      r.count += count;
      r.bytes += bytes;
      // Only the names stop at kItemsKept; the count goes on, and reasonsText tells from the
      // difference that names were left out.
      if (!item.isEmpty() && r.items.size() < kItemsKept)
        r.items.append(item);
      return;
    }
  }
  Reason r;
  r.text = text;
  r.error = error;
  r.said = said;
  r.count = count;
  r.bytes = bytes;
  if (!item.isEmpty())
    r.items.append(item);
  list.append(r);
}

// The total and the count of the item's kind always move together here, in undone, fromDone and
// add, so the kinds add up to m_doneCount. Kind is the array index: a new one needs kKinds raised.
void StepOutcome::done(qint64 count, qint64 bytes, Kind kind) {
  m_doneCount += count;
  m_doneBytes += bytes;
  m_doneByKind[int(kind)] += count;
}

void StepOutcome::emptiedFolders(qint64 count) { m_emptiedFolders += count; }

void StepOutcome::refused(const QString& reason, const QString& item, qint64 bytes) {
  note(m_refused, reason, 0, Said::None, item, bytes, 1);
}

// The code is stored beside its text so that a window can say it in its own language; the overload
// with bare text is shown as it stands.
void StepOutcome::refused(win::DWORD error, const QString& item, qint64 bytes) {
  note(m_refused, reasonOf(error), error, Said::None, item, bytes, 1);
}

void StepOutcome::refused(Said reason, const QString& item, qint64 bytes) {
  note(m_refused, logWords(reason), 0, reason, item, bytes, 1);
}

// If the registry's words are just the text of the code, the code is noted and stays translatable.
// Words of its own are noted without a code, since shown would otherwise replace them with the
// code's message.
void StepOutcome::refusedKey(win::HKEY root, const QString& subKey, win::LONG error, const QString& item, qint64 bytes) {
  const QString text = win::RegRefusalText(root, subKey, error);
  if (text == reasonOf(win::DWORD(error)))
    refused(win::DWORD(error), item, bytes);
  else
    refused(text, item, bytes);
}

void StepOutcome::kept(Said rule, const QString& item, qint64 bytes) {
  note(m_kept, logWords(rule), 0, rule, item, bytes, 1);
}

void StepOutcome::kept(win::DWORD error, const QString& item, qint64 bytes) {
  note(m_kept, reasonOf(error), error, Said::None, item, bytes, 1);
}

// A count of 0 adds no reason, so isEmpty and anySkipped are not changed by it. The log says why,
// a window the words of Said::NoBackup.
void StepOutcome::skipped(const QString& why, const QString& item, qint64 bytes, qint64 count) {
  if (count > 0)
    note(m_skipped, why.isEmpty() ? logWords(Said::NoBackup) : why, 0, Said::NoBackup, item, bytes, count);
}

void StepOutcome::undone(const QString& reason) {
  if (m_doneCount <= 0)
    return;
  // The refusal takes over the done totals, so it must be noted before they are set to 0.
  note(m_refused, reason, 0, Said::RegistryNotSaved, QString(), m_doneBytes, m_doneCount);
  m_doneCount = 0;
  m_doneBytes = 0;
  m_doneByKind.fill(0);
}

void StepOutcome::undone(const QString& reason, qint64 count, qint64 bytes, Kind kind) {
  fromDone(m_refused, reason, Said::RegistryNotSaved, count, bytes, kind);
}

void StepOutcome::fromDone(QList<Reason>& list, const QString& reason, Said said, qint64 count, qint64 bytes,
                           Kind kind) {
  // Count is capped by its kind, bytes only by the total, because bytes are not kept per kind.
  // With 5 files and 2 folders done, a call for 8 files moves 5 and leaves the folders; a kind
  // with nothing done moves nothing.
  count = std::min(count, m_doneByKind[int(kind)]);
  bytes = std::min(bytes, m_doneBytes);
  if (count <= 0)
    return;
  note(list, reason, 0, said, QString(), bytes, count);
  m_doneCount -= count;
  m_doneBytes -= bytes;
  m_doneByKind[int(kind)] -= count;
}

// With neither a code nor a Said, a window shows the holder's words untranslated.
void StepOutcome::pending(const QString& reason, qint64 count, qint64 bytes, Kind kind) {
  fromDone(m_pending, reason, Said::None, count, bytes, kind);
}

// Takes Count items (holding Bytes) off the pending reasons, oldest first; what was there.
static void takePending(QList<StepOutcome::Reason>& list, qint64* count, qint64* bytes) {
  // Both pointers go in as the amount wanted and come out as the amount taken, which is less when
  // fewer items were pending.
  qint64 wanted = *count, wantedBytes = *bytes;
  for (auto it = list.begin(); it != list.end() && wanted > 0;) {
    // With reasons of 2 and 4 items and 3 wanted, the first gives 2 and is erased, the second
    // gives 1 and keeps 3. Bytes are taken the same way, as many as each reason holds, not in
    // proportion to its items.
    const qint64 n = std::min(wanted, it->count);
    const qint64 b = std::min(wantedBytes, it->bytes);
    it->count -= n;
    it->bytes -= b;
    wanted -= n;
    wantedBytes -= b;
    // An emptied reason must go, since isEmpty and the texts ask whether the list has entries, not
    // what they count. erase returns the next entry, so the iterator is not advanced again.
    it = it->count == 0 ? list.erase(it) : it + 1;
  }
  *count -= wanted;
  *bytes -= wantedBytes;
}

void StepOutcome::landed(qint64 count, qint64 bytes, Kind kind) {
  // This cuts count and bytes to what was really pending, so nothing is counted as done twice. The
  // pending list stores no kind; the caller must name the one it gave to pending, or the counts by
  // kind go wrong.
  takePending(m_pending, &count, &bytes);
  done(count, bytes, kind);
}

void StepOutcome::notLanded(const QString& reason, qint64 count, qint64 bytes) {
  takePending(m_pending, &count, &bytes);
  // Nothing was pending under this count, so no refusal of 0 items is added.
  if (count > 0)
    note(m_refused, reason, 0, Said::RegistryNotSaved, QString(), bytes, count);
}

void StepOutcome::add(const StepOutcome& other) {
  m_doneCount += other.m_doneCount;
  m_doneBytes += other.m_doneBytes;
  for (int k = 0; k < kKinds; ++k)
    m_doneByKind[k] += other.m_doneByKind[k];
  m_emptiedFolders += other.m_emptiedFolders;
  const auto join = [](QList<Reason>& mine, const QList<Reason>& theirs) {
    for (const Reason& r : theirs) {
      // The item is left empty because note takes one name at a time; the names follow below, up
      // to the same limit. With 2 names here and 3 there, one more is taken.
      note(mine, r.text, r.error, r.said, QString(), r.bytes, r.count);
      // note has just merged or appended this text, so the search finds it. It is repeated for
      // each reason because an append can move the list's entries.
      Reason& into = *std::find_if(mine.begin(), mine.end(), [&](const Reason& m) { return m.text == r.text; });
      for (const QString& item : r.items)
        if (into.items.size() < kItemsKept)
          into.items.append(item);
    }
  };
  join(m_refused, other.m_refused);
  join(m_kept, other.m_kept);
  join(m_skipped, other.m_skipped);
  join(m_pending, other.m_pending);
}

void StepOutcome::clear() { *this = StepOutcome(); }

// Sums items, not reasons: two reasons with counts 2 and 3 give 5.
qint64 StepOutcome::countOf(const QList<Reason>& list) {
  qint64 n = 0;
  for (const Reason& r : list)
    n += r.count;
  return n;
}

qint64 StepOutcome::refusedCount() const { return countOf(m_refused); }

qint64 StepOutcome::keptCount() const { return countOf(m_kept); }

qint64 StepOutcome::pendingCount() const { return countOf(m_pending); }

qint64 StepOutcome::skippedCount() const { return countOf(m_skipped); }

QString StepOutcome::reasonsText(const QList<Reason>& list, bool shown, qint64* total) {
  *total = 0;
  QStringList parts;
  for (const Reason& r : list) {
    *total += r.count;
    QString part = (shown ? StepOutcome::shown(r) : r.text) + QStringLiteral(" (") + QString::number(r.count);
    // Five items with three names kept read "in use (5: a, b, c, ...)"; without names only the
    // count stands in the brackets.
    if (!r.items.isEmpty())
      part += QStringLiteral(": ") + r.items.join(QStringLiteral(", ")) + (r.count > r.items.size() ? QStringLiteral(", ...") : QString());
    parts.append(part + QLatin1Char(')'));
  }
  return parts.join(QStringLiteral("; "));
}

// Text holds the count's forms at %1 and the reasons at %2.
QString StepOutcome::listText(const QList<Reason>& list, const QString& text) {
  if (list.isEmpty())
    return QString();
  qint64 total = 0;
  // A statement of its own, as total must be filled before Counted reads it.
  const QString reasons = reasonsText(list, true, &total);
  // The reasons go in last and by replace, so a percent sign with a digit in a file name is not
  // taken for a placeholder.
  return ProjectMessages::Counted(text, total).replace(QStringLiteral("%2"), reasons);
}

QString StepOutcome::refusedText() const { return listText(m_refused, ProjectMessages::MESSAGE_OUTCOME_REFUSED); }

QString StepOutcome::keptText() const { return listText(m_kept, ProjectMessages::MESSAGE_OUTCOME_KEPT); }

QString StepOutcome::skippedText() const { return listText(m_skipped, ProjectMessages::MESSAGE_OUTCOME_SKIPPED); }

QString StepOutcome::pendingText() const {
  return listText(m_pending, ProjectMessages::MESSAGE_OUTCOME_PENDING);
}

QString StepOutcome::leftText() const {
  QStringList parts;
  // Refusals come first, then skips, then keeps; pending items are not part of this text.
  for (const QString& part : {refusedText(), skippedText(), keptText()})
    if (!part.isEmpty())
      parts << part;
  return parts.join(QLatin1Char(' '));
}

QString StepOutcome::logText(const QList<Reason>& list, const QString& what) {
  if (list.isEmpty())
    return QString();
  qint64 total = 0;
  const QString reasons = reasonsText(list, false, &total);
  // what brings its own spaces and colon: 2, " kept: " and the reasons give "2 kept: in use (2: a,
  // b)".
  return QString::number(total) + what + reasons;
}

QString StepOutcome::pendingLogText() const { return logText(m_pending, QStringLiteral(" wait to be saved: ")); }

QString StepOutcome::refusedLogText() const {
  return logText(m_refused, QStringLiteral(" stayed, refused by the machine: "));
}

QString StepOutcome::keptLogText() const { return logText(m_kept, QStringLiteral(" kept: ")); }

QString StepOutcome::skippedLogText() const { return logText(m_skipped, QStringLiteral(" skipped without a backup: ")); }

QString StepOutcome::reasonOf(win::DWORD error) {
  // This text is also the key note merges by and the one refusedKey compares with, so all of them
  // must get it here.
  return platform::OsInfo::errorText(error).trimmed();
}

QString StepOutcome::shownReason(win::DWORD error) {
  // The codes a removal, a save or the shell's open reports; the rest is rare enough to read as the layer says it.
  constexpr win::DWORD kHandleDiskFull = 39, kDiskFull = 112, kNoAssociation = 1155;
  // A drive's own answers: a write it refused, a request it did not answer in time, a failed transfer.
  constexpr win::DWORD kWriteFault = 29, kTimedOut = 121, kIoDevice = 1117;
  switch (error) {
  case win::ERROR_ACCESS_DENIED:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_ACCESS_DENIED;
  case win::ERROR_DIR_NOT_EMPTY:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_DIR_NOT_EMPTY;
  // Both codes read the same in a window, but their entries stay apart if the layer's texts
  // differ.
  case kHandleDiskFull:
  case kDiskFull:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_DISK_FULL;
  case win::ERROR_FILE_EXISTS:
  case win::ERROR_ALREADY_EXISTS:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_FILE_EXISTS;
  case win::ERROR_FILE_NOT_FOUND:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_FILE_NOT_FOUND;
  case kNoAssociation:  // a file opened by the shell that no program takes
    return ProjectMessages::MESSAGE_OUTCOME_REASON_NO_ASSOCIATION;
  case win::ERROR_PATH_NOT_FOUND:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_PATH_NOT_FOUND;
  case win::ERROR_SHARING_VIOLATION:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_SHARING_VIOLATION;
  case win::ERROR_WRITE_PROTECT:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_WRITE_PROTECT;
  case kWriteFault:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_WRITE_FAULT;
  case kTimedOut:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_TIMED_OUT;
  case kIoDevice:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_IO_DEVICE;
  case platform::ERROR_NOT_PICKED:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_NOT_PICKED;
  case platform::ERROR_REPLACED_SINCE_LISTED:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_REPLACED_SINCE_LISTED;
  default:
    return reasonOf(error);
  }
}

QString StepOutcome::logWords(Said said) {
  // These words are also note's key, so each Said needs different ones; two with the same words
  // would merge under whichever came first.
  switch (said) {
  case Said::InUse:
    return QStringLiteral("in use");
  case Said::BrowserOpen:
    return QStringLiteral("browser open");
  case Said::NoLongerEmpty:
    return QStringLiteral("no longer empty");
  case Said::RegistryNotSaved:
    return QStringLiteral("the registry could not be saved");
  case Said::DatabaseNotChanged:
    return QStringLiteral("the database could not be changed");
  case Said::NotDeleted:
    return QStringLiteral("not deleted");
  case Said::NoBackup:
    return QStringLiteral("no backup could be made");
  case Said::NotInProfile:
    return QStringLiteral("outside the browser profile that lists it");
  case Said::None:
    break;
  }
  return QString();
}

QString StepOutcome::shownWords(Said said) {
  // A new Said needs a case here and in logWords, or its reason comes out empty.
  switch (said) {
  case Said::InUse:
    return ProjectMessages::MESSAGE_OUTCOME_RULE_IN_USE;
  case Said::BrowserOpen:
    return ProjectMessages::MESSAGE_OUTCOME_RULE_BROWSER_OPEN;
  case Said::NoLongerEmpty:
    return ProjectMessages::MESSAGE_OUTCOME_RULE_NOT_EMPTY;
  case Said::RegistryNotSaved:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_REGISTRY_NOT_SAVED;
  case Said::DatabaseNotChanged:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_DATABASE_NOT_CHANGED;
  case Said::NotDeleted:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_NOT_DELETED;
  case Said::NoBackup:
    return ProjectMessages::MESSAGE_OUTCOME_REASON_NO_BACKUP;
  case Said::NotInProfile:
    return ProjectMessages::MESSAGE_OUTCOME_RULE_NOT_IN_PROFILE;
  case Said::None:
    break;
  }
  return QString();
}

QString StepOutcome::shown(const Reason& reason) {
  // Said goes before the code and the text, because a reason can carry more than one: a skip holds
  // the backup's words for the log and Said::NoBackup for the window.
  if (reason.said != Said::None)
    return shownWords(reason.said);
  if (reason.error)
    return shownReason(reason.error);
  return reason.text;
}
