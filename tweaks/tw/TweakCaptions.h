#pragma once
#include <QString>

// The built-in (German) caption of a control of the tweaking window; empty when it has none.
QString TweakCaption(const QString& name);
