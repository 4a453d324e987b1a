#include "foundation/RegistryChanges.h"

#include "platform/Machine.h"
#include "platform/RegistryStore.h"

#include <algorithm>
#include <utility>

int RegistryChanges::done(win::HKEY root, const QString& key, qint64 count, qint64 bytes, StepOutcome::Kind kind) {
  platform::Machine* machine = platform::Machine::current();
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
  platform::Machine* machine = platform::Machine::current();
  if (!machine || std::none_of(items.begin(), items.end(), [](const Items& i) { return i.count > 0; }))
    return true;
  platform::RegistryStore::SaveResults results;
  QString why;
  if (machine->registry().flush(&why, &results))
    return true;
  const QString words = StepOutcome::logWords(StepOutcome::Said::RegistryNotSaved);
  for (const Items& i : items) {
    if (results.saved(i.hive))
      continue;
    const QString reason = results.why(i.hive);
    m_outcome.undone(reason.isEmpty() ? words : words + QStringLiteral(": ") + reason, i.count, i.bytes, i.kind);
    if (!m_notSaved.contains(i.hive))
      m_notSaved.append(i.hive);
  }
  return m_notSaved.isEmpty();
}

bool RegistryChanges::saved(int hive) const { return !m_notSaved.contains(hive); }
