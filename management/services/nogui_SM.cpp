/*
 * Holds the list of Windows services in memory and changes them through the registry and the
 * service manager. READ fills Items from the service manager, adds start types and descriptions
 * from the registry, marks the needed services and merges the community votes last; filter,
 * counts, advice and sorting then work on these records. Start type changes save the old value
 * first, then write, and update the record only after success. Starting and stopping read the
 * state back afterwards. A new READ empties Items, so pointers to its records must not be kept
 * across it.
 */
#include "management/services/nogui_SM.h"

#include "foundation/Backup_Registry.h"
#include "foundation/ProjectMessages.h"
#include "foundation/quib_REG.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_services.h"
#include "foundation/RegistryChanges.h"
#include "foundation/ShownText.h"
#include "foundation/StepOutcome.h"
#include "management/ratings/nogui_Rating.h"
#include "platform/OsInfo.h"
#include "platform/ResourceStrings.h"
#include "platform/ServiceManager.h"
#include "platform/WinReg.h"

#include <QDebug>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <functional>

using namespace ProjectMessages;
using win::HKEY_LOCAL_MACHINE;

namespace {

// Relative to HKEY_LOCAL_MACHINE. The trailing backslash is needed because ServicesKey appends the
// service name directly.
const QString kServicesRoot = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\");

// Folds only a to z, independent of the locale: "Spooler" equals "SPOOLER", but "ä" and "Ä"
// differ.
bool asciiEqualsIgnoreCase(const QString& a, const QString& b) {
  if (a.size() != b.size())
    return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
    if (x >= u'a' && x <= u'z')
      x -= 32;
    if (y >= u'a' && y <= u'z')
      y -= 32;
    if (x != y)
      return false;
  }
  return true;
}

// Keeps the length and leaves characters outside a to z alone. FilterShows relies on the search
// text being folded by the same rule.
QString asciiUpper(const QString& text) {
  QString s = text;
  for (QChar& c : s)
    if (c.unicode() >= u'a' && c.unicode() <= u'z')
      c = QChar(c.unicode() - 32);
  return s;
}

// Writes a DWORD of an existing service key; 0 or the Windows error.
win::LONG writeServiceDword(const QString& regName, const QString& valueName, win::DWORD value) {
  // Opening instead of creating the key means that an unknown service name gives an error and no
  // stray key.
  win::HKEY key = 0;
  win::LONG r = win::RegOpenKeyExW(HKEY_LOCAL_MACHINE, TServiceList::ServicesKey(regName), 0,
                                   quib_REG::Reg_FullAccess(), &key);
  if (r != win::ERROR_SUCCESS)
    return r;
  // The result of the write is kept while the key is closed in either case.
  r = win::RegSetValueExW(key, valueName, win::REG_DWORD, reinterpret_cast<const win::BYTE*>(&value), sizeof value);
  win::RegCloseKey(key);
  return r;
}

// Folds the Windows states into three values: 1 for stopped or stopping, 4 for running or
// starting, 0 for anything else, such as paused. The rest of the code tests for 4 to mean running.
qint32 statusOf(win::DWORD runState) {
  switch (runState) {
  case win::SERVICE_STOPPED:
  case win::SERVICE_STOP_PENDING: return 1;
  case win::SERVICE_RUNNING:
  case win::SERVICE_START_PENDING: return 4;
  default: return 0;
  }
}

QString errorMessage(win::DWORD code) {
  return MESSAGE_SM_ERROR + u' ' + StepOutcome::shownReason(code);
}

} // namespace

// Resolves names stored as a reference to a resource, which start with "@". Callers check for that
// sign first, so plain text does not come here.
QString Load_IndirectString(const QString& text) {
  return platform::ResourceStrings::loadIndirectString(text).trimmed();
}

QString TServiceList::ServicesKey(const QString& regName) { return kServicesRoot + regName; }
QString TServiceList::NeededFile() { return quib_apptools2::AppFolder + QStringLiteral("\\data\\Services-fixed.ini"); }
QString TServiceList::ServicesDatFile() { return quib_apptools2::AppFolder + QStringLiteral("\\data\\services.dat"); }
bool TServiceList::IsWin6OrLater() { return platform::OsInfo::version().major >= 6; }

// Rebuilds everything from scratch, including both counters. The votes are merged only after the
// loop because they depend on the Untouchable marks set in it.
void TServiceList::READ() {
  Items.clear();
  RunningCount = 0;
  VotedCount = 0;
  qDebug().noquote() << QStringLiteral("SM_Read1");
  const QStringList needed = nogui_Rating::ReadCommunityLines(NeededFile());
  const bool win6 = IsWin6OrLater();
  const QList<platform::ServiceConfig> services = platform::ServiceManager::win32Services();
  Items.reserve(size_t(services.size()));
  for (const platform::ServiceConfig& c : services) {
    TTreeData_Dienst d;
    d.RegName = c.name;
    d.Name = c.displayName;
    d.Status = statusOf(platform::ServiceManager::runState(c.name));
    const QString key = ServicesKey(c.name);
    // Without a Start value the record keeps its default start type.
    if (quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, key, QStringLiteral("Start")))
      d.Autostart = quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, key, QStringLiteral("Start"));
    // 99 is the list's own code for delayed automatic start and not a registry value: Start 2 with
    // DelayedAutostart 1 becomes 99. With another Start value DelayedAutostart is ignored.
    if (win6 && d.Autostart == 2 && quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, key, QStringLiteral("DelayedAutostart")) &&
        quib_REG::Reg_ReadInteger(HKEY_LOCAL_MACHINE, key, QStringLiteral("DelayedAutostart")) == 1)
      d.Autostart = 99;
    if (quib_REG::Reg_ValueExists(HKEY_LOCAL_MACHINE, key, QStringLiteral("Description")))
      d.Beschreibung = quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, key, QStringLiteral("Description"));
    if (d.Name.startsWith(u'@'))
      d.Name = Load_IndirectString(d.Name);
    if (d.Beschreibung.startsWith(u'@'))
      d.Beschreibung = Load_IndirectString(d.Beschreibung);
    // A needed service gets the average 99, far above the 1.5 limit of is_Unneeded, so it can't be
    // proposed for deactivation; it also sorts above rated services.
    for (const QString& line : needed) {
      if (asciiEqualsIgnoreCase(line, d.RegName)) {
        d.Untouchable = true;
        d.Community_average = 99.0f;
        break;
      }
    }
    if (d.Status == 4)
      ++RunningCount;
    Items.push_back(std::move(d));
  }

  const QList<nogui_Rating::TServicesDatLine> rated = nogui_Rating::ReadServicesDat(ServicesDatFile());
  if (!rated.isEmpty()) {
    // Maps the case-folded name to positions in Items, so each line of the ratings file finds its
    // service without a search through the whole list.
    QHash<QString, QList<size_t>> byName;
    for (size_t i = 0; i < Items.size(); ++i)
      byName[Items[i].RegName.toCaseFolded()].append(i);
    for (const nogui_Rating::TServicesDatLine& line : rated) {
      const auto it = byName.constFind(line.name.toCaseFolded());
      if (it == byName.cend())
        continue;
      for (size_t i : *it) {
        TTreeData_Dienst& d = Items[i];
        // Votes must not overwrite the 99 of a needed service, and such a service does not count
        // as voted.
        if (d.Untouchable)
          continue;
        d.Community_count = line.votes;
        d.Community_average = line.average;
        ++VotedCount;
      }
    }
  }
}

// Needs automatic start, plain or delayed, an average of at most 1.5 and at least 3 votes. Start
// type 2 with average 1.5 and 3 votes qualifies; with 2 votes, or with start type 3, it does not.
bool TServiceList::is_Unneeded(const TTreeData_Dienst& data) {
  return (data.Autostart == 2 || data.Autostart == 99) && data.Community_average <= 1.5f && data.Community_count > 2;
}

// Goes by start type and votes; the run state in Status does not enter the count.
int TServiceList::Count_Running_Unneeded() const {
  int n = 0;
  for (const TTreeData_Dienst& d : Items)
    if (!d.Untouchable && is_Unneeded(d))
      ++n;
  return n;
}

// Sets the matching services to manual start (3) and returns how many changes the outcome gained
// as done. Each service passes backup, write and confirmation in this order, and a failure in the
// first two is reported and skips just that service. An empty backupFile means that no backup is
// made.
int TServiceList::Deactivate_all_unneeded(const QString& backupFile, StepOutcome& outcome) {
  // The outcome may already hold results of earlier steps, so only the difference is returned.
  const qint64 before = outcome.doneCount();
  RegistryChanges changes(outcome);
  std::vector<std::pair<TTreeData_Dienst*, int>> changed;
  for (TTreeData_Dienst& d : Items) {
    if (!is_Unneeded(d))
      continue;
    const QString key = ServicesKey(d.RegName);
    if (!backupFile.isEmpty() &&
        !Backup_Registry::Backup_RegistryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Start"), false, backupFile)) {
      // No change without its backup: the service keeps its start type, and that is said.
      outcome.skipped(Backup_Registry::Backup_ErrorText().section(QStringLiteral("\r\n"), 0, 0), d.Name);
      continue;
    }
    const win::LONG r = writeServiceDword(d.RegName, QStringLiteral("Start"), 3);
    if (r != win::ERROR_SUCCESS) {
      outcome.refusedKey(HKEY_LOCAL_MACHINE, key, r, d.Name);
      continue;
    }
    // The pointer stays valid because Items is not resized in this method. The value from done is
    // kept to ask later whether this service's change was saved.
    changed.emplace_back(&d, changes.done(HKEY_LOCAL_MACHINE, key));
  }
  // Changed is what the registry saved: a service whose hive did not save keeps its start type.
  changes.confirm();
  // Must follow confirm, as the records may change only for saved hives.
  for (const auto& [d, hive] : changed)
    if (changes.saved(hive))
      d->Autostart = 3;
  return int(outcome.doneCount() - before);
}

// Takes 2, 3, 4 or 99 as the new start type. The result is NoBackup, with the registry values
// unchanged, if the backup can't be made; errorText is filled only for WriteFailed and may be
// null.
TServiceList::TChangeResult TServiceList::ChangeAutoStartType(TTreeData_Dienst& item, int changeTo, QString* errorText) {
  // The first change creates the backup file and later ones add to it. The name is stored only
  // after its info was written, so a failed attempt is repeated with a new file next time.
  if (backupfile.isEmpty()) {
    const QString name = Backup_Registry::Backup_NewFileName(quib_apptools2::AppFolder + QStringLiteral("\\Backups"),
                                                             QStringLiteral("SM"));
    if (name.isEmpty())
      return TChangeResult::NoBackup;
    try {
      Backup_Registry::Backup_WriteInfo(name, QStringLiteral("SM"), QStringLiteral("SM_CHANGED"), QString(), true);
    } catch (const Backup_Registry::BackupError&) {
      return TChangeResult::NoBackup;
    }
    backupfile = name;
  }
  const bool win6 = IsWin6OrLater();
  const QString key = ServicesKey(item.RegName);
  // Both values are saved before either is written, since a change to or from delayed start
  // affects the two together.
  bool saved = Backup_Registry::Backup_RegistryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Start"), false, backupfile);
  if (saved && win6)
    saved = Backup_Registry::Backup_RegistryValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("DelayedAutostart"), false,
                                                  backupfile);
  Backup_Registry::Backup_UpdateInfo(backupfile);
  if (!saved)
    return TChangeResult::NoBackup;

  // 99 is not valid in the registry and becomes Start 2 with DelayedAutostart 1; 2 becomes Start 2
  // with DelayedAutostart 0, which clears an earlier delay. For 3 and 4 DelayedAutostart is left
  // as it is.
  const win::DWORD start = changeTo == 3 ? 3 : changeTo == 4 ? 4 : 2;
  win::LONG r = writeServiceDword(item.RegName, QStringLiteral("Start"), start);
  if (r == win::ERROR_SUCCESS && win6 && (changeTo == 2 || changeTo == 99))
    r = writeServiceDword(item.RegName, QStringLiteral("DelayedAutostart"), changeTo == 99 ? 1 : 0);
  if (r != win::ERROR_SUCCESS) {
    if (errorText)
      *errorText = errorMessage(win::DWORD(r));
    return TChangeResult::WriteFailed;
  }
  item.Autostart = changeTo;
  return TChangeResult::Changed;
}

namespace {

// Acts only from the opposite settled state: start needs a stopped service, stop a running one. In
// any other state, such as already running or still starting, nothing is asked of the service and
// the result is Done.
TServiceList::TRunResult runService(TTreeData_Dienst& item, bool start, QString* message) {
  const win::DWORD state = quib_services::Service_GetState(item.RegName);
  bool ok = true;
  if (start && state == win::SERVICE_STOPPED) {
    try {
      ok = quib_services::Service_Start(item.RegName);
    } catch (...) {
      ok = false;
    }
  } else if (!start && state == win::SERVICE_RUNNING) {
    ok = quib_services::Service_Stop(item.RegName);
  }
  // The list shows the state the service manager reports now, whatever was asked.
  item.Status = statusOf(platform::ServiceManager::runState(item.RegName));
  if (ok)
    return TServiceList::TRunResult::Done;
  // Separates the two kinds of failure: a code other than 0 gives Error with the Windows reason, 0
  // gives Warning with a general explanation. The message pointer may be null.
  const qint32 code = quib_services::Service_LastExitCode;
  if (code != 0) {
    if (message)
      *message = errorMessage(win::DWORD(code));
    return TServiceList::TRunResult::Error;
  }
  if (message)
    *message = start ? QStringLiteral("This service started, but stopped immediatly. Maybe the service needs hardware "
                                      "connected to your system or an application need to be started first.")
                     : QStringLiteral("This service could not be stopped. Maybe the service is needed to operate "
                                      "connected hardware or an running application needs this service.");
  return TServiceList::TRunResult::Warning;
}

} // namespace

TServiceList::TRunResult TServiceList::StartService(TTreeData_Dienst& item, QString* message) {
  return runService(item, true, message);
}

TServiceList::TRunResult TServiceList::StopService(TTreeData_Dienst& item, QString* message) {
  return runService(item, false, message);
}

// Can return an empty text, so callers that show the result fall back to the key name.
QString TServiceList::Get_ServiceDisplayName(const QString& keyName) {
  QString name = quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, ServicesKey(keyName), QStringLiteral("DisplayName"));
  if (name.startsWith(u'@'))
    name = Load_IndirectString(name);
  return name;
}

// Collects direct and indirect dependencies as display names. If A needs B and C, and B needs C,
// the result is B, C.
QStringList TServiceList::Add_Dependencies(const QString& keyName) {
  QStringList list;
  QSet<QString> followed{keyName.toCaseFolded()};
  // Depth first; each service is followed once, so circles and shared dependencies end.
  std::function<void(const QString&)> follow = [&](const QString& name) {
    platform::ServiceConfig config;
    // A dependency without a readable configuration stays in the list, but nothing below it is
    // followed.
    if (!platform::ServiceManager::config(name, &config))
      return;
    for (const QString& dependency : config.dependencies) {
      QString shown = Get_ServiceDisplayName(dependency);
      if (shown.isEmpty())
        shown = dependency;
      // Compares the shown texts, so two services with the same display name appear once.
      if (!list.contains(shown))
        list.append(shown);
      if (!followed.contains(dependency.toCaseFolded())) {
        followed.insert(dependency.toCaseFolded());
        follow(dependency);
      }
    }
  };
  follow(keyName);
  return list;
}

QStringList TServiceList::Dependents(const QString& keyName) {
  QStringList list;
  for (const QString& name : platform::ServiceManager::dependents(keyName)) {
    const QString shown = Get_ServiceDisplayName(name);
    list.append(shown.isEmpty() ? name : shown);
  }
  return list;
}

QString TServiceList::ImagePath(const QString& keyName) {
  return quib_REG::Reg_ReadString(HKEY_LOCAL_MACHINE, ServicesKey(keyName), QStringLiteral("ImagePath"));
}

// A record must pass both the filter and the search. searchUpper has to arrive in upper case:
// "PRINT" finds "Print Spooler", while "print" would find nothing.
bool TServiceList::FilterShows(const TTreeData_Dienst& d, int filterIndex, const QString& searchUpper) {
  switch (filterIndex) {
  case 1: if (d.Status != 4) return false; break;
  case 2: if (!d.Untouchable) return false; break;
  // Filters 3 and 4 split the services that are not needed at 3 votes: 3 votes fall under filter
  // 3, 2 votes under filter 4.
  case 3: if (d.Untouchable || d.Community_count < 3) return false; break;
  case 4: if (d.Untouchable || d.Community_count > 2) return false; break;
  case 5: if (!is_Unneeded(d)) return false; break;
  default: break;
  }
  if (searchUpper.isEmpty())
    return true;
  const auto holds = [&](const QString& text) {
    return text.size() >= searchUpper.size() && asciiUpper(text).contains(searchUpper);
  };
  return holds(d.Name) || holds(d.Beschreibung);
}

// Needed, rated and unrated exclude each other and add up to total; running and unneeded are
// counted across these groups. The limits match those of FilterShows.
TServiceList::TFilterCounts TServiceList::Counts() const {
  TFilterCounts c;
  for (const TTreeData_Dienst& d : Items) {
    ++c.total;
    if (d.Status == 4)
      ++c.running;
    if (d.Untouchable)
      ++c.needed;
    else if (d.Community_count > 2)
      ++c.rated;
    else
      ++c.unrated;
    if (is_Unneeded(d))
      ++c.unneeded;
  }
  return c;
}

// Returns HTML. The needed mark is tested first because its average of 99 would otherwise land in
// the good band. Averages between 1.5 and 4.0 get the same text as too few votes.
QString TServiceList::Recommendation(const TTreeData_Dienst& d) {
  QString text;
  if (d.Untouchable) {
    text = MESSAGE_SM_BEWERTUNG_NEEDED;
  } else if (d.Community_count < 3) {
    text = MESSAGE_SM_BEWERTUNG_NONE_QX15;
  } else if (d.Community_average <= 1.5f) {
    // A badly rated service that is already on manual start or disabled gets the advice to change
    // nothing.
    text = MESSAGE_SM_BEWERTUNG_BAD + u' ' + (is_Unneeded(d) ? MESSAGE_SM_ADVISE_DEACTIVATE : MESSAGE_SM_ADVISE_DONT_CHANGE);
  } else if (d.Community_average >= 4.0f) {
    const bool active = d.Autostart == 2 || d.Autostart == 3 || d.Autostart == 99;
    text = MESSAGE_SM_BEWERTUNG_GOOD + u' ' + (active ? MESSAGE_SM_ADVISE_DONT_CHANGE : MESSAGE_SM_ADVISE_ACTIVATE);
  } else {
    text = MESSAGE_SM_BEWERTUNG_NONE_QX15;
  }
  // Shown from the first vote on, so a service with 2 votes has its average displayed although no
  // rating is drawn from it.
  if (d.Community_count > 0)
    text += QStringLiteral("<br><br>") + Counted(MESSAGE_SM_TREE_VOTES, d.Community_count) +
            QStringLiteral("<br>") + MESSAGE_SM_AVERAGE_VOTE + u' ' + ShownText::Decimal(double(d.Community_average), 2);
  return text;
}

QString TServiceList::StartTypeText(int autostart) {
  switch (autostart) {
  case 2: return MESSAGE_SM_AUTOSTART_2;
  case 3: return MESSAGE_SM_AUTOSTART_3;
  case 4: return MESSAGE_SM_AUTOSTART_4;
  case 99: return MESSAGE_SM_AUTOSTART_99;
  default: return MESSAGE_SM_AUTOSTART_0;
  }
}

// Indexes run from 0 to 4, matching the five entries of m_startTypes in the form; unknown start
// types share 0.
int TServiceList::StartTypeImageIndex(int autostart) {
  switch (autostart) {
  case 2: return 1;
  case 3: return 2;
  case 4: return 3;
  case 99: return 4;
  default: return 0;
  }
}

// Gives a negative, zero or positive value for ascending order. Start types compare as numbers,
// which puts delayed start (99) after disabled (4).
int TServiceList::CompareNodes(const TTreeData_Dienst& a, const TTreeData_Dienst& b, int column) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (column) {
  case 0: return QString::compare(a.Name.toUpper(), b.Name.toUpper());
  case 1: return cmp(a.Autostart, b.Autostart);
  case 2: return cmp(a.Status, b.Status);
  // Equal averages are ordered by votes: 4.2 from 3 votes comes before 4.2 from 10.
  case 3: {
    const int byAverage = cmp(a.Community_average, b.Community_average);
    return byAverage != 0 ? byAverage : cmp(a.Community_count, b.Community_count);
  }
  default: return 0;
  }
}
