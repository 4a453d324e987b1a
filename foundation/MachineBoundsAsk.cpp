#include "foundation/MachineBoundsAsk.h"

#include "foundation/FormParts.h"
#include "foundation/FormYesNo.h"
#include "foundation/ProjectMessages.h"
#include "foundation/global.h"
#include "foundation/quib_folderpicker.h"
#include "platform/ProcessRunner.h"
#include "platform/WinPath.h"

#include <QPixmap>

namespace MachineBoundsAsk {

QString QuestionText(const platform::MachineBounds::Reach& Reach) {
  // A path that names nothing on the host is shown as the Windows path; one the user named on
  // the host's root (Wine's Z:) as the host path it is, never as Z:\....
  const QString host = Reach.hostPath.isEmpty() ? Reach.windowsPath : Reach.hostPath;
  const QString named = platform::MachineBounds::driveOf(Reach.windowsPath).hostRoot && !Reach.hostPath.isEmpty()
                            ? Reach.hostPath
                            : Reach.windowsPath;
  return ProjectMessages::MESSAGEHTML_OUTSIDE_MACHINE_ASK.arg(named.toHtmlEscaped(), host.toHtmlEscaped());
}

bool MayDestroy(const QString& WindowsPath, QObject* Holder, QString* ConfirmedHostPath,
                const platform::MachineBounds::Bounds& Bounds) {
  if (ConfirmedHostPath)
    ConfirmedHostPath->clear();
  const platform::MachineBounds::Reach reach = Bounds.reach(WindowsPath);
  if (reach.safe()) {
    // On a drive leading out that the person agreed to, the item he ticked is his to change.
    if (!platform::MachineBounds::ownDrive(WindowsPath))
      quib_folderpicker::Chosen(WindowsPath, quib_folderpicker::Purpose::Change, Holder);
    return true;
  }
  if (reach.hostPath.isEmpty())
    return false;  // nothing on the host to agree to
  const int answer = FormYesNo::AskYesNo(QPixmap::fromImage(FormParts::stripe(64, 2)), QuestionText(reach),
                                         global::ProductCaption, QString(), false, nullptr, FormYesNo::ResultNo);
  if (answer != FormYesNo::ResultYes)
    return false;
  // Agreed after being shown where it really lies: this item is the person's pick to change, and
  // so is the place he was shown, which the layer's changes are resolved beneath (a path through
  // a link of the machine never leaves it). Both are held by the window that goes on to change it.
  quib_folderpicker::Chosen(WindowsPath, quib_folderpicker::Purpose::Change, Holder);
  const QString shown = platform::WinPath::toWindows(reach.hostPath);
  if (!shown.isEmpty() && shown.compare(WindowsPath, Qt::CaseInsensitive) != 0)
    quib_folderpicker::Chosen(shown, quib_folderpicker::Purpose::Change, Holder);
  if (ConfirmedHostPath)
    *ConfirmedHostPath = reach.hostPath;
  return true;
}

namespace {
bool askYesNo(const QString& text) {
  return FormYesNo::AskYesNo(QPixmap::fromImage(FormParts::stripe(64, 2)), text, global::ProductCaption, QString(), false,
                             nullptr, FormYesNo::ResultNo) == FormYesNo::ResultYes;
}
} // namespace

bool AskDrive(QChar Letter, const QString& HostFolder) {
  return askYesNo(ProjectMessages::MESSAGEHTML_OUTSIDE_DRIVE_ASK.arg(QString(Letter) + u':', HostFolder.toHtmlEscaped()));
}

bool AskHostProgram(const QString& WindowsProgram, const QString& HostProgram) {
  return askYesNo(ProjectMessages::MESSAGEHTML_HOST_PROGRAM_ASK.arg(WindowsProgram.toHtmlEscaped(), HostProgram.toHtmlEscaped()));
}

bool MayUseDrive(const QString& WindowsPath) { return platform::MachineBounds::mayUseDrive(WindowsPath, AskDrive); }

void InstallQuestions() {
  platform::MachineBounds::setDriveQuestion(AskDrive);
  platform::ProcessRunner::setHostProgramQuestion(AskHostProgram);
}

} // namespace MachineBoundsAsk
