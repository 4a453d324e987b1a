#pragma once
// How a large hive's text lies in memory.
#include <QByteArray>

namespace platform::hive {

// Size bytes, not set. From a large page's size on they begin on a large page and are asked for
// in large pages up to the end of the last: a text that began inside a large page would leave
// that one and its last in small pages, and each share read on its own thread would begin in a
// page the share before had touched.
QByteArray largePageBytes(qsizetype size);

} // namespace platform::hive
