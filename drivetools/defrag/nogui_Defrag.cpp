/*
 * Runs defrag.exe for fixed drives, each job as a batch file in a console of its own, and follows
 * it by reading that console's screen. Refresh_DriveList builds the nodes, and StartJob writes the
 * batch and launches it. Update_CurrentJob must then be called repeatedly: it reads and parses the
 * screen and hands an ended job to StopJob, which records the result, ends the process and deletes
 * the batch. The node carries all state between these calls, and the callbacks tell the owner what
 * to redraw.
 */
#include "drivetools/defrag/nogui_Defrag.h"

#include "foundation/BackupFiles.h"
#include "foundation/ModuleCodes.h"
#include "foundation/ProjectMessages.h"
#include "foundation/quib_apptools2.h"
#include "foundation/quib_files.h"
#include "foundation/quib_toast.h"
#include "foundation/ShownText.h"
#include "foundation/StepOutcome.h"
#include "platform/ConsoleHost.h"
#include "platform/OsInfo.h"
#include "platform/ShellInfo.h"
#include "platform/TickCount.h"
#include "platform/VolumeDevice.h"
#include "platform/Volumes.h"
#include "platform/WinFile.h"
#include "platform/WinReg.h"
#include "platform/host/Wmi.h"
#include "foundation/nogui_SSD_Detect.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QThread>

namespace PM = ProjectMessages;
using namespace quib_apptools2;
using quib_files::Drive_GetFreeSpace;
using ModuleCodes::Module_Caption;
namespace CH = platform::ConsoleHost;

namespace {

// Both overrides are global to the process, so they act on all TDefrag objects at once.
QString g_batchFolder;
std::function<qint64()> g_ticks;

void debugLine(const QString& text) {
  qDebug().noquote() << text;
}

// Queued events are handled inside this call, so their handlers can call back into the same
// TDefrag before it returns.
void pump() {
  QCoreApplication::processEvents();
}

// The text starts with the colon that completes the drive letter. Low priority is chosen by
// leaving out /H; both analyses keep /H whatever the option says.
const char* switchesOf(TDefragAction action, bool low) {
  switch (action) {
  case TDefragAction::Defrag_Analyse: return ": /A /H /U";
  case TDefragAction::Defrag_AnalyseFULL: return ": /A /H /U /V";
  case TDefragAction::Defrag_Defrag: return low ? ": /U /V" : ": /H /U /V";
  case TDefragAction::Defrag_DefragFreeSpace: return low ? ": /X /U /V" : ": /X /H /U /V";
  case TDefragAction::Defrag_Retrim: return low ? ": /L /U /V" : ": /L /H /U /V";
  default: return "";
  }
}

// Splits at the last equals sign, so "Volume size = 476.30 GB" gives "476.30 GB". A line without
// one comes back whole, because lastIndexOf returns -1 and mid then starts at 0.
QString valueAfterEquals(const QString& line) {
  return line.mid(line.lastIndexOf(u'=') + 1).trimmed();
}

// Resets what belongs to a running job. Result fields such as Error, Defrag_Done and Stopped stay,
// because StatusText shows them afterwards.
void clearJob(TTreeData_DEFRAG& node) {
  node.CurrentAction = TDefragAction::Defrag_Nothing;
  node.CurrentActionProgressString.clear();
  node.RunningProcess = {};
}

} // namespace

TDefrag::TDefrag() = default;

TDefrag::~TDefrag() = default;

qint64 TDefrag::Tick() {
  return g_ticks ? g_ticks() : qint64(platform::TickCount64());
}

void TDefrag::setTickSourceForTests(std::function<qint64()> ticks) {
  g_ticks = std::move(ticks);
}

void TDefrag::setBatchFolderForTests(const QString& windowsFolder) {
  g_batchFolder = windowsFolder;
}

// Takes the first folder that is set: the override, the user's temporary folder, then the Windows
// one. FLAG_DEBUGFILE overrules all of these with the program's folder. The result can be empty,
// which StartJob treats as a missing path.
QString TDefrag::batchFolder() const {
  QString folder = g_batchFolder;
  if (folder.isEmpty())
    folder = UserTempFolder;
  if (folder.isEmpty())
    folder = WindowsTempFolder;
  if (folder.isEmpty() || FLAG_DEBUGFILE)
    folder = AppFolder;
  return folder.trimmed();
}

QStringList TDefrag::BatchLines(const QString& letter, TDefragAction action, bool lowPriority,
                                bool debugMode) {
  QStringList lines;
  // Letter C with Defrag_Analyse gives "defrag.exe C: /A /H /U".
  lines << QStringLiteral("defrag.exe ") + letter + QLatin1String(switchesOf(action, lowPriority));
  // Has to come straight after the tool, since a later command could change the error level. It
  // also stands before the done marker, so a screen that shows the marker already shows the exit
  // code.
  lines << QStringLiteral("echo ErrorLevel %ERRORLEVEL%");
  if (debugMode)
    lines << QStringLiteral("pause");
  lines << QStringLiteral("echo ***VNTDEFRAG DONE***") << QStringLiteral("echo ***VNTDEFRAG DONE***");
  // Keeps the console open a little longer, so that a poll can still read the marker from the
  // screen.
  lines << QStringLiteral("timeout 2 /nobreak");
  return lines;
}

// Gets the whole visible screen on each poll, so the local flags start afresh and the same lines
// are parsed again. Node fields change just when a matching line is found; Error is not reset here
// but in StartJob.
void TDefrag::ParseConsoleLines(const QStringList& lines, TTreeData_DEFRAG& node, TAnalyseFULL* full) {
  bool marker = false, figureTaken = false;
  QStringList reportList;
  QString lastToolLine;
  for (const QString& line : lines) {
    const QString upper = line.toUpper();
    // The heading itself is not collected, so reportList[0] is the line right after it. Blank
    // lines count too, which the fixed indexes further down depend on.
    if (!marker) {
      if (upper.contains(u"POST DEFRAGMENTATION"))
        marker = true;
    } else if (full) {
      reportList << line;
    }
    // Takes the first percentage after the heading that is a whole number: "Total fragmented space
    // = 3%" stores 3. A value that toInt rejects leaves figureTaken false, so the next such line
    // gets its turn.
    if (marker && !figureTaken && line.contains(u'=') && line.contains(u'%')) {
      QString value = valueAfterEquals(line);
      value.remove(u'%');
      bool ok = false;
      const int figure = value.trimmed().toInt(&ok);
      if (ok) {
        node.FragmentationPercentage = figure;
        figureTaken = true;
      }
    }
    // Later lines overwrite earlier ones, so the newest progress on the screen wins. The text is
    // cut after the first percent sign: "45% complete..." becomes "45%".
    if (line.contains(u"...") && line.contains(u'%')) {
      debugLine(QStringLiteral("DEFRAG ; CurrentProgress=") + line);
      node.CurrentActionProgressString = line.left(line.indexOf(u'%') + 1);
    }
    // The batch echoes the tool's exit code: a failed tool is an error, not a finished job.
    if (upper.startsWith(u"ERRORLEVEL ")) {
      // The prefix is 11 characters long, so "ErrorLevel 5" leaves "5". Level 0 or an unreadable
      // number sets no error.
      bool ok = false;
      const int level = line.mid(11).trimmed().toInt(&ok);
      if (ok && level != 0) {
        node.Error = true;
        node.Error_LastError = lastToolLine;
      }
    } else if (!line.isEmpty() && !upper.contains(u"***VNTDEFRAG DONE***") &&
               !upper.startsWith(u"WAITING FOR")) {
      // Blank lines, the marker and the countdown of timeout are left out, so the error text comes
      // from output before the exit code.
      lastToolLine = line;
    }
    if (upper.contains(u"***VNTDEFRAG DONE***")) {
      debugLine(QStringLiteral("DEFRAG : Job DONE"));
      node.CurrentAction_DONESTRING_Found = true;
      // With the progress gone, StatusText falls through to its done text.
      node.CurrentActionProgressString.clear();
    }
  }
  // The highest index used is 30, so 31 lines are needed. A shorter report, such as one still
  // being printed, leaves the earlier figures untouched.
  if (full && marker && reportList.size() >= 31) {
    full->AnalyseFULL_Volume_Size = valueAfterEquals(reportList[2]);
    full->AnalyseFULL_ClusterSize = valueAfterEquals(reportList[3]);
    full->AnalyseFULL_Volume_Used = valueAfterEquals(reportList[4]);
    full->AnalyseFULL_Volume_Free = valueAfterEquals(reportList[5]);
    full->AnalyseFULL_FreeSpace_Count = valueAfterEquals(reportList[24]);
    full->AnalyseFULL_FreeSpace_Largest = valueAfterEquals(reportList[26]);
    full->AnalyseFULL_MFT_Size = valueAfterEquals(reportList[29]);
    full->AnalyseFULL_MFT_Count = valueAfterEquals(reportList[30]);
  }
}

// Replaces all nodes, including their process handles and job state, and empties the selection, so
// it must not run during a job. The result counts the fixed drives found, also those left out of
// the list for want of a readable size, and can therefore be larger than the list.
int TDefrag::Refresh_DriveList() {
  Drives.clear();
  Selected.clear();
  const platform::OsInfo::Version v = platform::OsInfo::version();
  // Windows 8 reports itself as 6.2, so 6.1 fails this test and 10.0 passes. Without it the nodes
  // keep the default media type 3.
  const bool win8 = v.major > 6 || (v.major == 6 && v.minor >= 2);
  if (win8) {
    debugLine(QStringLiteral("(debug)QX18Defrag: nogui_SSD_Detect.Read_All start"));
    nogui_SSD_Detect::Read_All();
    debugLine(QStringLiteral("(debug)QX18Defrag: nogui_SSD_Detect.Read_All end"));
  }
  int count = 0;
  for (char c = 'A'; c <= 'Z'; ++c) {
    const QString letter(QChar::fromLatin1(c));
    const QString root = letter + QStringLiteral(":\\");
    if (platform::Volumes::driveType(root) != win::DRIVE_FIXED)
      continue;
    ++count;
    TTreeData_DEFRAG node;
    node.DriveChar = letter;
    if (!ReadSpace(node) || node.Size <= 0)
      continue;
    node.Name = platform::ShellInfo::displayName(root);
    if (node.Name.isEmpty())
      node.Name = root;
    node.Icon = platform::ShellInfo::icon(root, false, false);
    if (win8) {
      const int media = nogui_SSD_Detect::GetMediaType(letter[0]);
      // An undetected type falls back to 3, which MediaText shows as HDD.
      node.MediaType = media == -1 ? 3 : media;
    }
    Drives.append(node);
  }
  // The device IDs must be there first, because Update_LastDateTimes builds its registry path from
  // them and skips a drive without one.
  Read_Win32Volume_DeviceIDs();
  pump();
  Update_LastDateTimes();
  pump();
  return count;
}

void TDefrag::Read_Win32Volume_DeviceIDs() {
  platform::VolumeDevice::registerWin32Volume();
  const platform::Wmi::Table t =
      platform::Wmi::query(platform::Wmi::CIMV2, QStringLiteral("SELECT * FROM Win32_Volume"));
  if (t.isEmpty())
    return;
  // Row 0 holds the column names. The columns are looked up by name so that nothing depends on
  // their order in the result.
  int letterCol = -1, idCol = -1;
  for (int i = 0; i < t[0].size(); ++i) {
    if (t[0][i].toUpper() == u"DRIVELETTER")
      letterCol = i;
    else if (t[0][i].toUpper() == u"DEVICEID")
      idCol = i;
  }
  if (letterCol < 0 || idCol < 0)
    return;
  for (TTreeData_DEFRAG& node : Drives) {
    for (int r = 1; r < t.size(); ++r) {
      if (!t[r].value(letterCol).startsWith(node.DriveChar, Qt::CaseInsensitive))
        continue;
      QString id = t[r].value(idCol);
      if (id.endsWith(u'\\'))
        id.chop(1);
      // The registry key is named after the last part of the path, so everything before "Vol" and
      // the closing backslash go: "\\?\Volume{...}\" becomes "Volume{...}". An ID without "Vol"
      // ends up empty.
      const int vol = id.indexOf(u"Vol");
      node.DeviceID = (vol >= 0 ? id.mid(vol) : QString()).trimmed();
      break;
    }
  }
}

void TDefrag::Update_LastDateTimes() {
  bool changed = false;
  for (TTreeData_DEFRAG& node : Drives) {
    if (node.DeviceID.isEmpty())
      continue;
    win::HKEY key = 0;
    // defrag.exe is a 64-bit program: its statistics are not in the 32-bit view.
    if (win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE,
                           QStringLiteral("SOFTWARE\\Microsoft\\Dfrg\\Statistics\\") + node.DeviceID, 0,
                           win::KEY_READ | win::KEY_WOW64_64KEY, &key) != win::ERROR_SUCCESS)
      continue;
    // The value is a SYSTEMTIME of eight 16-bit words. Word 2 is the day of the week, which is why
    // the date is built from words 0, 1 and 3; the milliseconds in word 7 are not used.
    win::WORD st[8] = {};
    win::DWORD type = 0, size = 0;
    if (win::RegQueryValueExW(key, QStringLiteral("LastRunTime"), &type, nullptr, &size) ==
            win::ERROR_SUCCESS && size == 16) {
      size = sizeof st;
      if (win::RegQueryValueExW(key, QStringLiteral("LastRunTime"), &type,
                                reinterpret_cast<win::BYTE*>(st), &size) == win::ERROR_SUCCESS) {
        // The size is tested again because the value may have changed between the two queries.
        if (size == 16) {
          const QDateTime when(QDate(st[0], st[1], st[3]), QTime(st[4], st[5], st[6]));
          // A run this window saw end may be newer than what the volume's statistics say.
          if (when.isValid() && (!node.LastDefragDateTime.isValid() || when > node.LastDefragDateTime)) {
            node.LastDefragDateTime = when;
            changed = true;
          }
        } else {
          debugLine(QStringLiteral("***ERROR ReadBinary , bytes=%1").arg(size));
        }
      }
    }
    win::RegCloseKey(key);
  }
  if (changed && OnNodeChanged)
    OnNodeChanged(-1);
}

// Returns false without touching the node when a job is active or the drive has no letter. A later
// failure also returns false, but leaves its reason in Error_LastError and the node free for
// another start. DefragStart_Tick is not set here, and without it StopJob shows no toast.
bool TDefrag::StartJob(TTreeData_DEFRAG& node, TDefragAction action) {
  if (node.CurrentAction != TDefragAction::Defrag_Nothing || node.RunningProcess.hProcess ||
      node.DriveChar.isEmpty())
    return false;
  // Clears the last run's outcome so it can't show through in StatusText. The fragmentation figure
  // and the last run's date stay until something newer replaces them.
  node.CurrentActionProgressString.clear();
  node.CurrentAction_DONESTRING_Found = false;
  node.Defrag_Done = false;
  node.StoppingNow = false;
  node.Stopped = false;
  node.Error = false;
  node.Error_LastError.clear();
  node.RunningProcess = {};
  node.CurrentAction = action;
  node.CurrentAction_StartTick = Tick();

  // The log says the layer's English words, the drive's line the interface's language.
  auto fail = [&](win::DWORD code, const QString& what = QString()) {
    const QString tail = what.isEmpty() ? QString() : QStringLiteral(" ") + what;
    debugLine(QStringLiteral("***[ERROR]DEFRAG->") + StepOutcome::reasonOf(code) + tail);
    node.Error = true;
    node.Error_LastError = StepOutcome::shownReason(code) + tail;
    clearJob(node);
    return false;
  };
  const QString folder = batchFolder();
  debugLine(QStringLiteral("QX18Defrag: batfile dir=") + folder);
  // A fresh profile may not have its temporary folder yet.
  if (folder.isEmpty() || (!BackupFiles::isFolder(folder) && !BackupFiles::makeFolders(folder)))
    return fail(win::ERROR_PATH_NOT_FOUND, folder);
  const QString letter = node.DriveChar.left(1);
  const QString sep = folder.endsWith(u'\\') ? QString() : QStringLiteral("\\");
  // The drive letter is part of both file names, so jobs on different drives don't overwrite each
  // other's files.
  BackupFiles::remove(folder + sep + QStringLiteral("VNTDEFRAG_Output_") + letter + QStringLiteral(".txt"));
  const QString bat = folder + sep + QStringLiteral("temp_VNTDEFRAG_") + letter + QStringLiteral(".bat");
  debugLine(QStringLiteral("QX18Defrag: file_bat=") + bat);
  BackupFiles::remove(bat);
  const QByteArray text =
      (BatchLines(letter, action, Option_UseLowPriority, FLAG_DEBUGMODE).join(QStringLiteral("\r\n")) +
       QStringLiteral("\r\n")).toLatin1();
  auto write = [&] { return BackupFiles::write(bat, text, false); };
  if (!write()) {
    debugLine(QStringLiteral("***[ERROR]DEFRAG->FileExists(file_bat)=false???"));
    // One more try before giving up; the job fails when the second write fails too.
    if (!write())
      return fail(win::ERROR_WRITE_FAULT, bat);  // a file, not a registry key, could not be written
  }
  win::DWORD error = 0;
  CH::ProcessInformation pi;
  // The job needs a console of its own, because Read_Console attaches to it by process ID and
  // reads its screen from the top.
  if (!CH::CreateProcessInNewConsole(bat, SystemFolder, &pi, &error)) {
    debugLine(QStringLiteral("***[ERROR]DEFRAG->CreateProcess failed!"));
    BackupFiles::remove(bat);
    return fail(error);
  }
  debugLine(QStringLiteral("[Info]QX18DEFRAG: Process created, pid=%1").arg(pi.dwProcessId));
  node.Error = false;
  // Kept so that StopJob can delete the file. It has to stay on disk until then, as the command
  // processor reads a batch while running it.
  node.batFileName = bat;
  node.RunningProcess = pi;
  return true;
}

// A process can be attached to one console at a time, so each way out after a successful attach
// goes through FreeConsole. Otherwise reading the next drive's console would fail.
void TDefrag::Read_Console(TTreeData_DEFRAG& node) {
  if (!CH::AttachConsole(node.RunningProcess.dwProcessId)) {
    debugLine(QStringLiteral("***DEFRAG: ERROR: AttachConsole failed! Error=%1").arg(win::GetLastError()));
    return;
  }
  const std::intptr_t out = CH::GetStdHandle(CH::STD_OUTPUT_HANDLE);
  if (!out) {
    debugLine(QStringLiteral("***DEFRAG: ERROR: GetStdHandle failed! Error=%1").arg(win::GetLastError()));
    CH::FreeConsole();
    return;
  }
  CH::ConsoleScreenBufferInfo info;
  if (!CH::GetConsoleScreenBufferInfo(out, &info))
    debugLine(QStringLiteral("***DEFRAG: ERROR: GetConsoleScreenBufferInfo failed! Error=%1").arg(win::GetLastError()));
  // A cursor still in row 0 means there is no finished line to parse yet.
  if (info.sizeX <= 0 || info.cursorY <= 0) {
    debugLine(QStringLiteral("***DEFRAG: ERROR: ReadConsoleOutputCharacter failed! Error=%1").arg(win::GetLastError()));
    CH::FreeConsole();
    return;
  }
  // Filled with blanks first, so cells that are not read turn into empty lines. Width 120 with the
  // cursor in row 9 reserves 1320 characters, of which rows 0 to 9 are parsed.
  QString text(info.sizeX * (info.cursorY + 2), QLatin1Char(' '));
  win::DWORD read = 0;
  CH::ReadConsoleOutputCharacterW(out, text.data(), win::DWORD(text.size()), 0, 0, &read);
  QStringList lines;
  for (int row = 0; row <= info.cursorY; ++row)
    lines << text.mid(row * info.sizeX, info.sizeX).trimmed();
  const bool full = node.CurrentAction == TDefragAction::Defrag_AnalyseFULL;
  // LastAnalyseFULL is shared by all drives and holds the latest full report. Other actions pass
  // null and leave it alone.
  ParseConsoleLines(lines, node, full ? &LastAnalyseFULL : nullptr);
  CH::FreeConsole();
}

// One polling step. The call that finds the marker usually just records it, and the next call ends
// the job, so the done text can be shown in between.
void TDefrag::Update_CurrentJob(TTreeData_DEFRAG& node) {
  if (!node.RunningProcess.hProcess || node.CurrentAction == TDefragAction::Defrag_Nothing)
    return;
  // StopJob clears the node's action, but the cluster map test further down still needs to know
  // what ran.
  const TDefragAction action = node.CurrentAction;
  bool ended = false;
  if (node.CurrentAction_DONESTRING_Found) {
    StopJob(node);
    ended = true;
  } else {
    // Waits up to 20 ms; a timeout means the batch is still running.
    const win::DWORD wait = CH::WaitForSingleObject(node.RunningProcess.hProcess, 20);
    pump();
    if (wait == CH::WAIT_TIMEOUT) {
      Read_Console(node);
    } else {
      // Read what it left before the handles go.
      Read_Console(node);
      const bool done = node.CurrentAction_DONESTRING_Found;
      clearJob(node);
      // StopJob records a finished run just while the node still names its action, so the action
      // is put back after clearJob.
      node.CurrentAction = action;
      node.CurrentAction_DONESTRING_Found = done;
      node.RunningProcess.hProcess = 0;
      StopJob(node);
      ended = true;
    }
  }
  // A retrim that has shown no progress after 5 seconds is ended here: started at tick 10000, it
  // is stopped from tick 15000 on.
  if (!ended && node.CurrentAction == TDefragAction::Defrag_Retrim && !node.StoppingNow &&
      node.CurrentActionProgressString.isEmpty() && Tick() - node.CurrentAction_StartTick >= 5000) {
    StopJob(node);
    ended = true;
  }
  const int index = IndexOf(node);
  // The map shows the first selected drive, and the two defrag actions are the ones that move
  // clusters, so other endings skip this costly reread.
  if (ended && !Selected.isEmpty() && Selected.first() == index &&
      (action == TDefragAction::Defrag_Defrag || action == TDefragAction::Defrag_DefragFreeSpace) &&
      OnUpdateClusterMap)
    OnUpdateClusterMap();
  if (OnNodeChanged)
    OnNodeChanged(index);
}

// Ends a job whether it finished or not; the marker flag decides which. Results are recorded
// first, while action and flags still exist, then the process goes, then its file, and last the
// job state. Without a job it still rereads the space and notifies the owner.
void TDefrag::StopJob(TTreeData_DEFRAG& node) {
  debugLine(QStringLiteral("Defrag ; terminating Jobs for Drive=") + node.DriveChar);
  node.StoppingNow = true;
  const int index = IndexOf(node);
  if (OnNodeChanged)
    OnNodeChanged(index);
  if (node.CurrentAction_DONESTRING_Found && !node.Error &&
      (node.CurrentAction == TDefragAction::Defrag_Defrag ||
       node.CurrentAction == TDefragAction::Defrag_DefragFreeSpace)) {
    const qint64 now = Tick();
    // The toast needs a start time set elsewhere. Setting it back to 0 afterwards keeps one run
    // from being announced twice.
    if (node.DefragStart_Tick > 0 && now > node.DefragStart_Tick) {
      QString text = PM::MESSAGE_NC_DEFRAG_DONE;
      text.replace(text.indexOf(QStringLiteral("%1")), 2, node.DriveChar.left(1) + QStringLiteral(":\\"));
      quib_toast::Notify_ShowToast(Module_Caption(QStringLiteral("DEFRAG")), text, now - node.DefragStart_Tick);
    }
    node.DefragStart_Tick = 0;
    node.Defrag_Done = true;
  }
  // A run that finished is the drive's last run, also where the volume keeps no statistics.
  if (node.CurrentAction_DONESTRING_Found && !node.Error && node.CurrentAction != TDefragAction::Defrag_Nothing) {
    const QDateTime now = QDateTime::currentDateTime();
    // Cut to whole seconds like the time built in Update_LastDateTimes, so fractions don't decide
    // which of the two is newer.
    node.LastDefragDateTime = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
  }
  if (node.RunningProcess.hProcess && !node.CurrentAction_DONESTRING_Found) {
    debugLine(QStringLiteral("Defrag ; Sending CTRL+C for Drive=") + node.DriveChar);
    // A control event reaches just processes that share the sender's console, hence the attach.
    // The tool then gets up to a second to quit by itself.
    if (CH::AttachConsole(node.RunningProcess.dwProcessId)) {
      CH::GenerateConsoleCtrlEvent(CH::CTRL_C_EVENT, node.RunningProcess.dwProcessId);
      CH::FreeConsole();
      CH::WaitForSingleObject(node.RunningProcess.hProcess, 1000);
    }
  }
  if (node.RunningProcess.hProcess) {
    // Needed for a finished job too: after printing the marker the batch may still be in its
    // timeout, or in the pause of debug mode.
    CH::TerminateProcess(node.RunningProcess.hProcess, 0);
    CH::CloseHandle(node.RunningProcess.hProcess);
  }
  if (node.RunningProcess.hThread)
    CH::CloseHandle(node.RunningProcess.hThread);
  if (!node.batFileName.isEmpty()) {
    // Comes after the process has been ended, since a running batch is still being read from this
    // file.
    BackupFiles::remove(node.batFileName);
    node.batFileName.clear();
  }
  clearJob(node);
  node.CurrentAction_DONESTRING_Found = false;
  node.StoppingNow = false;
  // A run moves, trims and frees space: the list shows the drive as it is now.
  ReadSpace(node);
  if (Selected.contains(index) && OnSelectionChange)
    OnSelectionChange();
  if (OnNodeChanged)
    OnNodeChanged(index);
}

// Goes through idle drives as well; markStopped leaves those unmarked. It must come before
// StopJob, which clears the action it looks at.
void TDefrag::Stop_all() {
  for (TTreeData_DEFRAG& node : Drives) {
    markStopped(node);
    StopJob(node);
  }
}

void TDefrag::Stop_Selected() {
  for (int i : Selected) {
    // Skips an index that no longer fits the list.
    if (i < 0 || i >= Drives.size())
      continue;
    Drives[i].StoppingNow = true;
    markStopped(Drives[i]);
    if (OnNodeChanged)
      OnNodeChanged(i);
    StopJob(Drives[i]);
  }
  if (OnUpdateControls)
    OnUpdateControls();
}

// Compares the first letter without regard to case, so "c:\" finds drive C. If nothing matches,
// the selection stays empty and OnSelectionChange is not called.
bool TDefrag::Select_a_Drive(const QString& letter) {
  Selected.clear();
  if (letter.isEmpty())
    return false;
  for (int i = 0; i < Drives.size(); ++i)
    if (Drives[i].DriveChar.startsWith(letter.left(1), Qt::CaseInsensitive)) {
      Selected << i;
      if (OnSelectionChange)
        OnSelectionChange();
      return true;
    }
  return false;
}

// A drive that is not found, or a query without rows, also gives false, so false can mean unknown
// as well as not dirty.
bool TDefrag::isVolumeDirty(const QString& letter) {
  if (letter.isEmpty())
    return false;
  platform::VolumeDevice::registerWin32Volume();
  const platform::Wmi::Table t =
      platform::Wmi::query(platform::Wmi::CIMV2, QStringLiteral("SELECT * FROM Win32_Volume"));
  for (int r = 1; r < t.size(); ++r) {
    if (!platform::Wmi::value(t, r, QStringLiteral("DriveLetter")).startsWith(letter.left(1), Qt::CaseInsensitive))
      continue;
    const QString dirty = platform::Wmi::value(t, r, QStringLiteral("DirtyBitSet")).toUpper();
    return dirty == u"TRUE" || dirty == u"1";
  }
  return false;
}

bool TDefrag::AnyJobRunning() const {
  for (const TTreeData_DEFRAG& node : Drives)
    if (node.CurrentAction != TDefragAction::Defrag_Nothing)
      return true;
  return false;
}

// Compares addresses, not contents: a copy of a node gives -1, so callers must pass the element in
// Drives itself.
int TDefrag::IndexOf(const TTreeData_DEFRAG& node) const {
  for (int i = 0; i < Drives.size(); ++i)
    if (&Drives[i] == &node)
      return i;
  return -1;
}

// On failure the node keeps its earlier figures.
bool TDefrag::ReadSpace(TTreeData_DEFRAG& node) {
  qint64 free = 0, total = 0;
  if (node.DriveChar.isEmpty() || !Drive_GetFreeSpace(node.DriveChar[0], free, total))
    return false;
  node.Size = total;
  node.Free = free;
  return true;
}

QString TDefrag::SizeText(qint64 bytes) { return ShownText::Bytes(bytes); }

QString TDefrag::FreeText(qint64 free, qint64 size) {
  // A full drive shows its 0 bytes; only a drive that gave no figures stays blank.
  if (size <= 0 || free < 0)
    return {};
  // The percentage is worked out in floating point, so multiplying by 100 can't overflow the
  // integer. 1 of 3 bytes gives 33%.
  return ShownText::Bytes(free) + QStringLiteral(" (") + QString::number(qRound64(double(free) * 100.0 / double(size))) +
         QStringLiteral("%)");
}

// Everything except 4 and 5 counts as HDD, including the fallback value 3.
QString TDefrag::MediaText(int mediaType) {
  if (mediaType == 4)
    return QStringLiteral("SSD");
  if (mediaType == 5)
    return QStringLiteral("SCM");
  return QStringLiteral("HDD");
}

void TDefrag::markStopped(TTreeData_DEFRAG& node) {
  // A job that had not ended: its drive says it was stopped, not what it said before the start.
  if (node.CurrentAction != TDefragAction::Defrag_Nothing && !node.CurrentAction_DONESTRING_Found)
    node.Stopped = true;
}

// Later tests overwrite earlier ones, so their order is the priority. During a job, stopping beats
// done, which beats progress, which beats the action's name. Afterwards an error beats stopped,
// stopped beats a finished defrag, and that beats the fragmentation figure. A drive with none of
// these gives an empty text.
QString TDefrag::StatusText(const TTreeData_DEFRAG& node) const {
  QString s;
  if (node.CurrentAction != TDefragAction::Defrag_Nothing) {
    switch (node.CurrentAction) {
    case TDefragAction::Defrag_Analyse:
    case TDefragAction::Defrag_AnalyseFULL: s = PM::MESSAGE_DEFRAG_STATUS_ANALYSE; break;
    case TDefragAction::Defrag_Defrag: s = PM::MESSAGE_DEFRAG_STATUS_DEFRAG; break;
    case TDefragAction::Defrag_DefragFreeSpace: s = PM::MESSAGE_DEFRAG_STATUS_DEFRAGFREESPACE; break;
    case TDefragAction::Defrag_Retrim: s = PM::MESSAGE_DEFRAG_STATUS_RETRIM; break;
    default: break;
    }
    if (!node.CurrentActionProgressString.isEmpty())
      s = node.CurrentActionProgressString;
    if (node.CurrentAction_DONESTRING_Found)
      s = PM::MESSAGE_DEFRAG_STATUS_DONE;
    if (node.StoppingNow)
      s = PM::MESSAGE_DEFRAG_STATUS_STOPPING;
    return s;
  }
  if (node.FragmentationPercentage != -1) {
    // The limit itself already counts as a recommendation: with a limit of 10, a figure of 9 gets
    // the first text and 10 the second. %1 then becomes "9%" or "10%".
    s = node.FragmentationPercentage < Option_DefragEmpfehlung_Percent ? PM::MESSAGE_DEFRAG_STATUS_NO_EMPFEHLUNG
                                                                       : PM::MESSAGE_DEFRAG_STATUS_EMPFEHLUNG;
    s.replace(QStringLiteral("%1"), QString::number(node.FragmentationPercentage) + u'%');
  }
  if (node.Defrag_Done)
    s = PM::MESSAGE_DEFRAG_STATUS_DEFRAG_DONE;
  if (node.Stopped)
    s = PM::MESSAGE_DEFRAG_STATUS_STOPPED;
  if (node.Error) {
    s = PM::MESSAGE_DEFRAG_STATUS_ERROR;
    if (!node.Error_LastError.isEmpty())
      s += QStringLiteral(" (") + node.Error_LastError + u')';
  }
  return s;
}
