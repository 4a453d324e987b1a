#pragma once
// The question every tool puts before it wipes, deletes or recycles an item the user picked
// that is a link or leads out of the Windows machine (platform/MachineBounds.h): the box names
// the real host path, and No is its default. Also the questions naming a drive whose folder lies
// outside the prefix and a program of the host.
#include "platform/MachineBounds.h"

#include <QString>

class QObject;

namespace MachineBoundsAsk {

// True when the item may go: at once when it stays inside the machine and is no link; else
// only after a Yes to the box naming where it leads. *ConfirmedHostPath gets the host path
// agreed to (empty for an item inside). An item that may go outside the prefix becomes the
// person's pick for a change (quib_folderpicker::Chosen), and so does the real place he agreed to,
// both held by Holder (the window that goes on to change it): the layer changes it then, and
// nothing else a look opened.
bool MayDestroy(const QString& WindowsPath, QObject* Holder, QString* ConfirmedHostPath = nullptr,
                const platform::MachineBounds::Bounds& Bounds = platform::MachineBounds::Bounds());

// The box's text for one item.
QString QuestionText(const platform::MachineBounds::Reach& Reach);

// For a path the user picked: true when its drive is the machine's own, or leads out of the
// prefix and the user agreed, this session, to the box naming the drive's host folder (asked
// once a session; No is its default and is remembered too).
bool MayUseDrive(const QString& WindowsPath);
// The box naming a drive and its host folder (No by default).
bool AskDrive(QChar Letter, const QString& HostFolder);
// The box naming a program of the host that a command line from the machine would start
// (No by default).
bool AskHostProgram(const QString& WindowsProgram, const QString& HostProgram);

// Plugs both boxes into the layer: the drive question for the user's own picks that engines
// check, and the host-program question for starts on a person's click.
void InstallQuestions();

} // namespace MachineBoundsAsk
