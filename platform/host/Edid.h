#pragma once
// The timings a monitor announces in its EDID block, and the refresh rates of the modes the
// kernel lists for a connector (its "modes" file names sizes only; the rates come from the
// monitor's own timings).
#include <QByteArray>
#include <QList>
#include <QStringList>

namespace platform::Edid {

struct Timing {
  quint32 width = 0, height = 0;
  quint32 refresh = 0;  // Hz, rounded; 0 when unknown
  bool interlaced = false;
  friend bool operator==(const Timing&, const Timing&) = default;
};

// Established, standard and detailed timings of the base block and the detailed timings and
// short video descriptors of CEA-861 extension blocks, in that order. A block that is cut or
// lacks the EDID header gives what lies before the cut, never bytes past the end.
QList<Timing> timings(const QByteArray& edid);

// One entry per kernel mode name ("1920x1080", "1920x1080i"), in the kernel's order. A size
// listed n times takes the monitor's n highest rates of that size, as the kernel lists the
// faster mode first; a size the monitor does not announce (a driver's scaled mode) takes the
// rate of the first, preferred mode; 0 when that is unknown too.
QList<Timing> kernelModes(const QStringList& names, const QByteArray& edid);

} // namespace platform::Edid
