#pragma once
#include "foundation/StepOutcome.h"

#include <QList>
#include <QString>

// The registry changes of a step, each counted by the save of the hive that holds it: done in
// the step's record as the registry takes them, they reach the disk at confirm(). A hive whose
// save fails (a full disk, Wine took the registry over) did not take them as far as anyone can
// tell: its items become refusals with that save's reason, while those of a hive that saved
// stay done. A hive whose save waits for Wine's end holds its items as pending; a later
// confirm() finds them saved (done then) or failed (refused then).
class RegistryChanges {
public:
  explicit RegistryChanges(StepOutcome& outcome) : m_outcome(outcome) {}
  // Root\Key was changed (a value or the key itself deleted): Count items of Kind done, holding
  // Bytes. Returns the key's hive, for saved().
  int done(win::HKEY root, const QString& key, qint64 count = 1, qint64 bytes = 0,
           StepOutcome::Kind kind = StepOutcome::Kind::Item);
  // The store saves. True when no hive that took an item failed to save it (or none was done);
  // items of a hive held for Wine's end are pending then. The items are settled then, the
  // pending ones at a later confirm(); later ones wait for the next confirm().
  bool confirm();
  // After confirm: whether the items of that hive (done's answer) reached the disk.
  bool saved(int hive) const;
  // Items wait for Wine's end: a later confirm() settles them.
  bool waiting() const { return !m_held.isEmpty(); }
  // Drops the items not confirmed yet, for a record started anew.
  void forget() {
    m_items.clear();
    m_notSaved.clear();
    m_held.clear();
  }

private:
  struct Items {
    int hive = -1;
    StepOutcome::Kind kind = StepOutcome::Kind::Item;
    qint64 count = 0;
    qint64 bytes = 0;
  };
  StepOutcome& m_outcome;
  QList<Items> m_items;  // by hive and kind
  QList<int> m_notSaved;
  QList<Items> m_held;  // pending in the record, by hive
};
