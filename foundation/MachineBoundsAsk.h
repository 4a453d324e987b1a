#pragma once
// The question every tool puts before it wipes, deletes or recycles an item the user picked
// that is a link or leads out of the Windows machine (platform/MachineBounds.h): the box names
// the real host path, and No is its default.
#include "platform/MachineBounds.h"

#include <QString>

namespace MachineBoundsAsk {

// True when the item may go: at once when it stays inside the machine and is no link; else
// only after a Yes to the box naming where it leads. *ConfirmedHostPath gets the host path
// agreed to (empty for an item inside).
bool MayDestroy(const QString& WindowsPath, QString* ConfirmedHostPath = nullptr,
                const platform::MachineBounds::Bounds& Bounds = platform::MachineBounds::Bounds());

// The box's text for one item.
QString QuestionText(const platform::MachineBounds::Reach& Reach);

} // namespace MachineBoundsAsk
