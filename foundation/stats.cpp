/*
 * Keeps usage counters in the registry under HKEY_LOCAL_MACHINE. Changes to them run under one
 * process-wide mutex, because each is a read followed by a write; plain reads take no lock. A
 * deletion record is spread over several counters through the single add function, which locks for
 * itself, so its callers must not hold the lock.
 */
#include "foundation/stats.h"

#include "foundation/global.h"
#include "foundation/StepOutcome.h"
#include "foundation/quib_REG.h"

#include <mutex>
#include <utility>

namespace stats {

namespace {
// One lock for every read-modify-write of the counters, so no addition is lost between threads.
std::mutex& counterLock() {
  static std::mutex lock;
  return lock;
}
} // namespace

QString StatsKey() { return global::ProductKey + QStringLiteral("\\Stats"); }
// This key stands beside the Stats key, not below it, so Stats_Reset leaves the module starts
// alone.
QString ModuleStartsKey() { return global::ProductKey + QStringLiteral("\\Stats_ModuleStarts"); }

bool Stats_Add(const QString& counterName, qint64 amount) {
  const QString key = StatsKey();
  std::lock_guard<std::mutex> guard(counterLock());
  // The sum is unsigned, where wrapping is well defined. A negative amount still subtracts: 5 plus
  // -1 wraps round to 4.
  quint64 value = static_cast<quint64>(amount);
  if (quib_REG::Reg_ValueExists(win::HKEY_LOCAL_MACHINE, key, counterName))
    value += static_cast<quint64>(quib_REG::Reg_ReadInt64(win::HKEY_LOCAL_MACHINE, key, counterName));
  return quib_REG::Reg_WriteQWord(win::HKEY_LOCAL_MACHINE, key, counterName, value);
}

void Stats_AddDeletion(const StepOutcome& outcome, const QString& totalCounter) {
  using Kind = StepOutcome::Kind;
  const std::pair<QString, qint64> counters[] = {
      {QStringLiteral("Files_deleted"), outcome.doneCount(Kind::File)},
      {QStringLiteral("Folders_deleted"), outcome.doneCount(Kind::Folder) + outcome.emptiedFolderCount()},
      {QStringLiteral("Registry_ValuesDeleted"), outcome.doneCount(Kind::RegistryValue)},
      {QStringLiteral("Registry_KeysDeleted"), outcome.doneCount(Kind::RegistryKey)},
      {QStringLiteral("DBEntries_deleted"), outcome.doneCount(Kind::DatabaseEntry)},
      {QStringLiteral("Deleted_Bytes"), outcome.doneBytes()},
      {totalCounter, outcome.doneCount()},
  };
  // Each counter is added under its own lock, so another thread may see some of them raised before
  // the rest.
  for (const auto& [name, amount] : counters)
    if (!name.isEmpty() && amount > 0)
      Stats_Add(name, amount);
}

qint64 Stats_Get(const QString& counterName) {
  return quib_REG::Reg_ReadInt64(win::HKEY_LOCAL_MACHINE, StatsKey(), counterName);
}

bool Stats_Reset() {
  // Without the lock, an addition under way could write its old total back after the key was
  // deleted.
  std::lock_guard<std::mutex> guard(counterLock());
  return quib_REG::Reg_DeleteKey(win::HKEY_LOCAL_MACHINE, StatsKey());
}

void Stats_CountModuleStart(const QString& moduleCode) {
  const QString key = ModuleStartsKey();
  const win::HKEY root = win::HKEY_LOCAL_MACHINE;
  std::lock_guard<std::mutex> guard(counterLock());
  const QString countName = moduleCode + QStringLiteral("_Count");
  const QString totalName = QStringLiteral("TotalStartCount");
  // A missing value reads as 0, so the first start writes 1. The cast makes the addition unsigned.
  quib_REG::Reg_WriteDWord(root, key, countName,
                           static_cast<win::DWORD>(quib_REG::Reg_ReadInteger(root, key, countName)) + 1);
  quib_REG::Reg_WriteDWord(root, key, totalName,
                           static_cast<win::DWORD>(quib_REG::Reg_ReadInteger(root, key, totalName)) + 1);
  quib_REG::Reg_WriteString(root, key, moduleCode + QStringLiteral("_Last"),
                            global::DateTimeToText(QDateTime::currentDateTime()));
}

} // namespace stats
