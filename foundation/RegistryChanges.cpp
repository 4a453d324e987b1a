/*
 * Groups registry changes by hive and kind, then settles them by what the store's flush says of
 * each hive. done() counts a change at once in the step's outcome; confirm() later lets it stand,
 * makes it pending or takes it back. Pending groups sit in m_held until a later confirm(), and
 * m_notSaved keeps the hives whose new items failed, for saved().
 */
#include "foundation/RegistryChanges.h"

#include "platform/Machine.h"
#include "platform/RegistryStore.h"

#include <algorithm>
#include <utility>

int RegistryChanges::done(win::HKEY root, const QString& key, qint64 count, qint64 bytes, StepOutcome::Kind kind) {
  platform::Machine* machine = platform::Machine::current();
  // Without a current machine the change is filed under hive -1.
  const int hive = machine ? machine->registry().hiveOfKey(root, key) : -1;
  m_outcome.done(count, bytes, kind);
  auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Items& i) { return i.hive == hive && i.kind == kind; });
  if (it == m_items.end())
    it = m_items.insert(m_items.end(), Items{hive, kind, 0, 0});
  it->count += count;
  it->bytes += bytes;
  return hive;
}

bool RegistryChanges::confirm() {
  m_notSaved.clear();
  const QList<Items> items = std::exchange(m_items, {});  // settled here, whatever the save says
  const QList<Items> held = std::exchange(m_held, {});
  platform::Machine* machine = platform::Machine::current();
  const auto any = [](const QList<Items>& list) {
    return std::any_of(list.begin(), list.end(), [](const Items& i) { return i.count > 0; });
  };
  // With no count above zero there is nothing to flush: new items stay as done() counted them, and
  // held ones are recorded as landed.
  if (!machine || (!any(items) && !any(held))) {
    for (const Items& i : held)
      m_outcome.landed(i.count, i.bytes, i.kind);
    return true;
  }
  platform::RegistryStore::SaveResults results;
  QString why;
  const bool all = machine->registry().flush(&why, &results);
  const QString words = StepOutcome::logWords(StepOutcome::Said::RegistryNotSaved);
  const auto failedWords = [&](int hive) {
    const QString reason = results.why(hive);
    return reason.isEmpty() ? words : words + QStringLiteral(": ") + reason;
  };
  // Items that waited for Wine: saved now, still waiting, or failed after all.
  for (const Items& i : held) {
    // A full success covers every hive, so the per-hive results need not be asked.
    if (all || results.saved(i.hive))
      m_outcome.landed(i.count, i.bytes, i.kind);
    else if (results.held(i.hive))
      m_held.append(i);
    else
      m_outcome.notLanded(failedWords(i.hive), i.count, i.bytes);
  }
  if (all)
    return true;
  for (const Items& i : items) {
    if (results.saved(i.hive))
      continue;
    if (results.held(i.hive)) {
      m_outcome.pending(results.why(i.hive), i.count, i.bytes, i.kind);
      m_held.append(i);
      continue;
    }
    m_outcome.undone(failedWords(i.hive), i.count, i.bytes, i.kind);
    // One hive may have failed groups of several kinds but is listed once.
    if (!m_notSaved.contains(i.hive))
      m_notSaved.append(i.hive);
  }
  return m_notSaved.isEmpty();
}

bool RegistryChanges::saved(int hive) const { return !m_notSaved.contains(hive); }
