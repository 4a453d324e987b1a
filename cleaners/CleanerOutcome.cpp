#include "cleaners/CleanerOutcome.h"

#include "platform/Machine.h"

namespace CleanerOutcome {

QString inUseRule() { return QStringLiteral("in use"); }

QString browserOpenRule() { return QStringLiteral("browser open"); }

QString notEmptyRule() { return QStringLiteral("no longer empty"); }

bool note(StepOutcome& outcome, platform::FolderWalk::Removal removal, win::DWORD error, const QString& item,
          qint64 bytes) {
  using platform::FolderWalk::Removal;
  switch (removal) {
  case Removal::Removed:
  case Removal::Gone:
    outcome.done(1, bytes);
    return true;
  case Removal::RemovedEarlier:
    return true;
  case Removal::InUse:
    outcome.kept(inUseRule(), item, bytes);
    return false;
  case Removal::Failed:
    outcome.refused(error ? error : win::DWORD(win::ERROR_ACCESS_DENIED), item, bytes);
    return false;
  }
  return false;
}

bool confirmRegistrySave(StepOutcome& outcome) {
  platform::Machine* machine = platform::Machine::current();
  if (!machine || outcome.doneCount() == 0)
    return true;
  QString why;
  if (machine->flush(&why))
    return true;
  outcome.undone(QStringLiteral("the registry could not be saved") + (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
  return false;
}

} // namespace CleanerOutcome
